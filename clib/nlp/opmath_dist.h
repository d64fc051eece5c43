// Scalar kernels of the distribution, queueing and inverse-distribution
// operators, and the random number of EP_RAND.
//
// Every kernel takes the interpreter's evaluation kind (2 is the derivative
// kind), pointers to its operand values in the operator's order, one
// direction per operand, and the value and derivative outputs. The
// derivative is the directional derivative along the given directions and is
// written in kind 2 only. Kernels return 0 or DOMAIN_ERROR (11), keep no
// state and allocate nothing.
//
// The discrete distributions are summed exactly from relative terms: the
// term at a start index near the mode is 1, its neighbours follow from the
// ratio of consecutive probabilities outward until a term falls to the
// kernel's stop threshold. Counts that are not integers (servers, trials,
// degrees of freedom, sample sizes, points) are interpolated linearly between
// the neighbouring integers, so every function is continuous. Very large
// arguments switch to normal approximations.
#pragma once

#include <cstdint>

#include "opmath.h"

// The evaluation kind in which kernels write derivatives.
inline constexpr int32_t OPM_DERIV_KIND = 2;

// The standard normal of opm_normal_cdf at z: its distribution function and
// its density (taken at |z| capped to 8), as the normal approximations use
// them.
struct OpmNormal {
  double cdf;
  double dens;
};
inline OpmNormal opm_normal_at(double z) {
  OpmNormal n{0.0, 0.0};
  opm_normal_cdf(z, &n.cdf, &n.dens, nullptr);
  return n;
}

// Erlang loss probability of load a offered to s servers (Erlang B).
int opm_pel(int32_t kind, const double* a, const double* s, const double* da, const double* ds,
            double* value, double* deriv);
// Probability that every one of s servers is busy at load a (Erlang C); a
// load at or above the servers gives 1 with derivative 0.
int opm_peb(int32_t kind, const double* a, const double* s, const double* da, const double* ds,
            double* value, double* deriv);
// Poisson distribution function P(X <= x) and linear loss E[max(0, X - x)]
// at mean a, both interpolated in x. Always 0.
int opm_pps_ppl(int32_t kind, const double* a, const double* x, const double* da,
                const double* dx, double* cdf, double* loss, double* dcdf, double* dloss);

// Inverse distribution functions. Violations of the domain return 11 with
// their sum in the value.
int opm_expoinv(int32_t kind, const double* p, const double* m, const double* dp,
                const double* dm, double* value, double* deriv);
int opm_unifinv(int32_t kind, const double* p, const double* a, const double* b,
                const double* dp, const double* da, const double* db, double* value,
                double* deriv);
int opm_triainv(int32_t kind, const double* p, const double* a, const double* h,
                const double* b, const double* dp, const double* da, const double* dh,
                const double* db, double* value, double* deriv);
// Inverse normal distribution; probabilities at or beyond 0 and 1 map to
// 8 standard deviations. No domain test.
int opm_norminv(int32_t kind, const double* p, const double* m, const double* sd,
                const double* dp, const double* dm, const double* dsd, double* value,
                double* deriv);

// Student's t and chi-square distribution functions at the point t (x) with
// v degrees of freedom: the point comes first. v below 1 gives v - 1.
int opm_ptd(int32_t kind, const double* t, const double* v, const double* dt, const double* dv,
            double* value, double* deriv);
int opm_pcx(int32_t kind, const double* x, const double* v, const double* dx, const double* dv,
            double* value, double* deriv);
// The same for an integer count df (given as a double); df at most 0
// returns 11.
int opm_ptd_core(int32_t kind, double df, double t, double dt, double dv, double* value,
                 double* deriv);
int opm_pcx_core(int32_t kind, double df, double x, double dx, double* value, double* deriv);

// Binomial distribution function of n trials of probability p at x.
int opm_pbn(int32_t kind, const double* p, const double* n, const double* x, const double* dp,
            const double* dn, const double* dx, double* value, double* deriv);
int opm_pbn_core(int32_t kind, double p, double n, double x, double dp, double dx,
                 double* value, double* deriv);

// F distribution function with df1 and df2 degrees of freedom at x.
int opm_pfd(int32_t kind, const double* df1, const double* df2, const double* x,
            const double* ddf1, const double* ddf2, const double* dx, double* value,
            double* deriv);
int opm_pfd_core(int32_t kind, int32_t df1, int32_t df2, double x, double dx, double* value,
                 double* deriv);

// Hypergeometric distribution function: population N with g good items, a
// sample of n, at x.
int opm_phg(int32_t kind, const double* N, const double* g, const double* n, const double* x,
            const double* dN, const double* dg, const double* dn, const double* dx,
            double* value, double* deriv);
int opm_phg_core(int32_t kind, double N, double n, double g, double x, double dN, double dg,
                 double dx, double* value, double* deriv);

// Expected number of customers waiting or in service in a finite-source
// queue: load A, X servers, U customers.
int opm_pfs(int32_t kind, const double* A, const double* X, const double* U, const double* dA,
            const double* dX, const double* dU, double* value, double* deriv);
// The finite-source mean for integer servers m and customers Uc, the sums
// started at index k0; along the load only.
int opm_pfs_grid(int32_t kind, double A, double m, double Uc, double k0, double dA,
                 double* value, double* deriv);

// EP_RAND: a pure function of the seed into (0, 1). The seed is reduced to
// the fraction of its absolute value, which is written back. Always 0.
int opm_rand(int32_t kind, double* seed, double* result);
