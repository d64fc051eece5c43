// Distribution, queueing and inverse-distribution kernels and the random
// number: the documented edge values, values on grids that cross every
// switch to a normal approximation (against Boost.Math and independent
// recursions), and the derivative kind against central differences.
#include <gtest/gtest.h>

#include <array>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clib/global/linearz_int.h"
#include "clib/nlp/opmath.h"
#include "clib/nlp/opmath_dist.h"

namespace {

namespace bm = boost::math;
using Ops = std::array<double, 4>;
// Kind codes passed as the first argument of the kernels. With kValue the wrappers may be handed a
// null derivative pointer, as value_of does; kDeriv writes both the value and the derivative along
// the given directions.
constexpr int kValue = 1;
constexpr int kDeriv = 2;

// One kernel behind a uniform face: operands, directions, value and
// derivative out; the kernel's code back.
using Kernel = std::function<int(int kind, const Ops& x, const Ops& dx, double* v, double* d)>;

// The first `arity` entries of an Ops are the operands; the rest are padding that the wrapper does
// not read. The derivative test also uses `arity` to bound its loop over directions.
struct Named {
  const char* name;
  int arity;
  Kernel f;
};

// The table is a function-local static, built on first use, so the references that kernel()
// returns stay valid for the whole run. A new kernel needs only a row here to be reachable by name
// from every table below.
const std::vector<Named>& kernels() {
  static const std::vector<Named> k = {
      {"pel", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_pel(kd, &x[0], &x[1], &d[0], &d[1], v, dv);
       }},
      {"peb", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_peb(kd, &x[0], &x[1], &d[0], &d[1], v, dv);
       }},
      {"pps", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         // One call yields two results, so this row and the next each keep one and drop the other
         // into locals. Both value slots get a real address in either kind.
         double l = 0, dl = 0;
         return opm_pps_ppl(kd, &x[0], &x[1], &d[0], &d[1], v, &l, dv, &dl);
       }},
      {"ppl", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         double c = 0, dc = 0;
         return opm_pps_ppl(kd, &x[0], &x[1], &d[0], &d[1], &c, v, &dc, dv);
       }},
      {"expoinv", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_expoinv(kd, &x[0], &x[1], &d[0], &d[1], v, dv);
       }},
      {"unifinv", 3, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_unifinv(kd, &x[0], &x[1], &x[2], &d[0], &d[1], &d[2], v, dv);
       }},
      {"triainv", 4, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_triainv(kd, &x[0], &x[1], &x[2], &x[3], &d[0], &d[1], &d[2], &d[3], v, dv);
       }},
      {"norminv", 3, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_norminv(kd, &x[0], &x[1], &x[2], &d[0], &d[1], &d[2], v, dv);
       }},
      // The operators' order: degrees of freedom first.
      {"ptd", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         // The kernel takes the point first, so operands and directions are swapped together.
         // Swapping only the operands would make direction i differentiate the wrong operand in
         // the derivative test.
         return opm_ptd(kd, &x[1], &x[0], &d[1], &d[0], v, dv);
       }},
      {"pcx", 2, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_pcx(kd, &x[1], &x[0], &d[1], &d[0], v, dv);
       }},
      {"pbn", 3, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_pbn(kd, &x[0], &x[1], &x[2], &d[0], &d[1], &d[2], v, dv);
       }},
      {"pfd", 3, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_pfd(kd, &x[0], &x[1], &x[2], &d[0], &d[1], &d[2], v, dv);
       }},
      {"phg", 4, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_phg(kd, &x[0], &x[1], &x[2], &x[3], &d[0], &d[1], &d[2], &d[3], v, dv);
       }},
      {"pfs", 3, [](int kd, const Ops& x, const Ops& d, double* v, double* dv) {
         return opm_pfs(kd, &x[0], &x[1], &x[2], &d[0], &d[1], &d[2], v, dv);
       }},
  };
  return k;
}

// The comparison is by content, since one side is a std::string. An unknown name throws, so a
// misspelt table entry fails its test instead of being skipped.
const Named& kernel(const std::string& name) {
  for (const Named& k : kernels())
    if (name == k.name) return k;
  throw std::runtime_error("no kernel " + name);
}

// The start value -12345 makes a kernel that returns without writing its result fail the
// comparison. Callers that pass no `code` judge the value alone; the edge table checks the code
// too.
double value_of(const std::string& name, Ops x, int* code = nullptr) {
  double v = -12345.0;
  const int rc = kernel(name).f(kValue, x, Ops{}, &v, nullptr);
  if (code != nullptr) *code = rc;
  return v;
}

// ---------------------------------------------------------------- edges

struct Edge {
  const char* kernel;
  // Entries left out of the braces are zero, so {2, 1} is stored as {2, 1, 0, 0}.
  Ops x;
  double value;
  // Absolute tolerance; 0.0 demands the exact double, used for fixed results such as 0, 1 or -8.
  double tol;
  int code;
};

TEST(OpmDistribution, DocumentedEdgeValues) {
  // Probability of zero for a Poisson mean of 2. P(X <= 1) is (1 + 2) * e2 and P(X <= 2) is (1 + 2
  // + 2) * e2, which gives the 3 and 5 in the rows below; the row at 1.5 is their mean.
  const double e2 = std::exp(-2.0);
  const Edge cases[] = {
      {"pel", {2, 1}, 2.0 / 3.0, 1e-14, 0},
      {"pel", {2, 2}, 0.4, 1e-14, 0},
      {"pel", {2, 1.5}, (2.0 / 3.0 + 0.4) / 2.0, 1e-14, 0},
      {"pel", {0, 3}, 0.0, 0.0, 0},
      {"pel", {2, 0}, 1.0, 0.0, 0},
      {"pel", {-1, 2}, 0.0, 0.0, 11},
      {"peb", {1, 2}, 1.0 / 3.0, 1e-14, 0},
      {"peb", {2, 3}, 4.0 / 9.0, 1e-14, 0},
      // A load at or above the servers keeps them all busy.
      {"peb", {3, 3}, 1.0, 0.0, 0},
      {"peb", {5, 2.5}, 1.0, 0.0, 0},
      // The sums end at a + 6 sqrt(a) (PoissonAgainstBoost checks them
      // exactly); to five digits these are the untruncated values.
      {"pps", {2, 1}, 3.0 * e2, 5e-6, 0},
      {"ppl", {2, 1}, 1.0 + e2, 5e-6, 0},
      {"pps", {2, 1.5}, (3.0 * e2 + 5.0 * e2) / 2.0, 5e-6, 0},
      {"pps", {-1, 1}, -1000.5, 0.0, 0},
      {"ppl", {-1, 1}, -1000.5, 0.0, 0},
      {"expoinv", {1, 2}, -2.0 * std::log(1e-11), 1e-12, 0},
      {"unifinv", {0.25, 2, 6}, 3.0, 0.0, 0},
      {"unifinv", {0.5, 6, 2}, -4.0, 0.0, 11},
      {"triainv", {0.5, 0, 1, 2}, 1.0, 1e-15, 0},
      {"triainv", {0.5, 3, 1, 4}, 2.0, 0.0, 11},
      {"norminv", {0.975, 0, 1}, 1.959963985, 1e-6, 0},
      {"norminv", {0, 0, 1}, -8.0, 0.0, 0},
      {"norminv", {1.2, 0, 1}, 8.0, 0.0, 0},
      {"norminv", {0.975, 10, 2}, 10 + 2 * 1.959963985, 2e-6, 0},
      {"ptd", {1, 1}, 0.75, 1e-15, 0},
      {"ptd", {2, 1}, 0.5 + 0.5 / std::sqrt(3.0), 1e-14, 0},
      {"ptd", {0.5, 1}, -0.5, 0.0, 0},
      {"pcx", {2, 2}, 1.0 - std::exp(-1.0), 1e-14, 0},
      {"pcx", {10, 18.307}, 0.95, 1e-5, 0},
      {"pcx", {0.5, 3}, -0.5, 0.0, 0},
      {"pbn", {0.5, 2, 1}, 0.75, 1e-15, 0},
      {"pbn", {1, 7, 0.3}, 1.0, 0.0, 0},
      {"phg", {10, 5, 2, 0}, 10.0 / 45.0, 1e-15, 0},
      {"pfd", {2, 2, 1}, 0.5, 1e-15, 0},
      {"pfd", {4, 6, 4.534}, 0.95, 1e-4, 0},
      {"pfd", {4, 6, 0}, 0.0, 0.0, 0},
      {"pfd", {4, 6, -3}, 0.0, 0.0, 0},
      {"pfs", {2, 5, 4}, 2.0 * 4.0 / 6.0, 1e-15, 0},
  };
  // The value is compared even where the code is 11, so what a refused call leaves in the output
  // is part of the tested behaviour.
  for (const Edge& c : cases) {
    int code = -1;
    const double v = value_of(c.kernel, c.x, &code);
    EXPECT_EQ(code, c.code) << c.kernel << "(" << c.x[0] << ", " << c.x[1] << ", " << c.x[2] << ")";
    EXPECT_NEAR(v, c.value, c.tol) << c.kernel << "(" << c.x[0] << ", " << c.x[1] << ", "
                                   << c.x[2] << ", " << c.x[3] << ")";
  }
}

// The cores are stricter than the kernels around them: ptd and pcx answer 0.5 degrees of freedom
// with code 0 in the edge table, while the cores return 11 at zero or below.
TEST(OpmDistribution, CoresRefuseDegreesOfFreedomAtMostZero) {
  double v = 0, d = 0;
  EXPECT_EQ(opm_ptd_core(kDeriv, 0.0, 1.0, 1.0, 0.0, &v, &d), 11);
  EXPECT_EQ(opm_pcx_core(kDeriv, -1.0, 1.0, 1.0, &v, &d), 11);
}

// ---------------------------------------------------------------- grids

// Erlang B by its recursion in long double, for integer servers.
double erlang_b(double a, int s) {
  // Starts at B(0) = 1 and adds one server per step. For a = 2 it runs 1, 2 / (1 + 2) = 2/3, then
  // (4/3) / (2 + 4/3) = 0.4. All terms are positive, so nothing cancels even over thousands of
  // servers.
  long double b = 1.0L;
  for (int k = 1; k <= s; ++k) b = a * b / (k + a * b);
  return static_cast<double>(b);
}
// Waiting probability derived from the blocking probability; meant for a < s only, which the
// caller checks. For a = 2, s = 3: B = 4/19, so C = (12/19) / (3 - 30/19) = 12/27 = 4/9, the value
// in the edge table.
double erlang_c(double a, int s) {
  const double b = erlang_b(a, s);
  return s * b / (s - a * (1.0 - b));
}

TEST(OpmDistribution, ErlangAgainstTheRecursion) {
  const double loads[] = {0.3, 2.5, 17.0, 240.0, 5000.0};
  for (double a : loads) {
    for (double f : {0.5, 0.9, 1.0, 1.2, 1.6}) {
      // Truncation can reach zero servers, hence the floor of 1: a = 0.3 gives s = 1 for every
      // factor. Factors below 1 overload the queue, those above leave it spare capacity.
      const int s = std::max(1, static_cast<int>(a * f));
      const double ref = erlang_b(a, s);
      // The relative part covers ordinary probabilities, the absolute part those so small at 1.6
      // times the load that a purely relative bound would be too strict.
      EXPECT_NEAR(value_of("pel", {a, static_cast<double>(s)}), ref, 1e-11 + 1e-10 * ref)
          << "a=" << a << " s=" << s;
      // Halfway between two server counts: the mean of both.
      const double half = value_of("pel", {a, s + 0.5});
      EXPECT_NEAR(half, (ref + erlang_b(a, s + 1)) / 2.0, 1e-10) << "a=" << a << " s=" << s;
      // With the load at or above the servers the formula for waiting no longer applies; the
      // kernel's fixed answer of 1 there is covered by the edge table.
      if (s > a) {
        const double c = erlang_c(a, s);
        EXPECT_NEAR(value_of("peb", {a, static_cast<double>(s)}), c, 1e-11 + 1e-10 * c)
            << "a=" << a << " s=" << s;
      }
    }
  }
  // Either side of the switch to the normal approximation.
  const double big = 2147483645.0;
  // Blocking at equal load and servers is near sqrt(2 / (pi * a)), about 1.7e-5 here, so the two
  // sides are compared as a ratio; an absolute bound of 1e-3 would accept nearly anything. Two
  // more servers in two billion change the true value far less than the tolerance.
  const double exact = value_of("pel", {big, big});
  const double approx = value_of("pel", {big + 2.0, big + 2.0});
  EXPECT_GT(exact, 0.0);
  EXPECT_NEAR(approx / exact, 1.0, 1e-3);
  // Both calls keep the same 20000 spare servers, 2147483645 against 2147483625 - 19980 and so on,
  // so the true values are practically equal and any gap comes from the change of method.
  const double peb1 = value_of("peb", {big - 20000.0, big});
  const double peb2 = value_of("peb", {big - 19998.0, big + 2.0});
  EXPECT_NEAR(peb1, peb2, 2e-3);
}

TEST(OpmDistribution, PoissonAgainstBoost) {
  // Means around the switch a + 6 sqrt(a) = 2^20 and far below it. The exact
  // sums run up to K = int(a + 6 sqrt(a)): the kernel gives the distribution
  // conditioned on X <= K, which is what it is compared with.
  const double means[] = {0.4, 3.0, 45.5, 2000.0, 1.0e6, 1042421.0, 1042430.0, 4.0e6};
  for (double a : means) {
    const bm::poisson_distribution<double> pd(a);
    const double sd = std::sqrt(a);
    // Must mirror the kernel's own condition, since it picks both the reference and the tolerance.
    // a = 1042430 gives about 1048556 and is summed exactly; a = 4.0e6 gives 4012000 and is
    // approximated, with no truncation to correct for.
    const bool exact = a + 6.0 * sd <= 1048576.0;
    const double kept = exact ? bm::cdf(pd, std::floor(a + 6.0 * sd)) : 1.0;
    for (double z : {-4.0, -1.5, -0.2, 0.7, 2.0, 4.5}) {
      const double x = std::floor(a + z * sd);
      // Small means put the low points below zero: a = 0.4 with z = -4 gives floor(-2.13) = -3.
      if (x < 0.0) continue;
      const double ref = bm::cdf(pd, x) / kept;
      const double tol = exact ? 1e-9 : 2e-3;
      EXPECT_NEAR(value_of("pps", {a, x}), ref, tol) << "a=" << a << " x=" << x;
      // The loss E[max(0, X - x)] = (a - x) + E[max(0, x - X)].
      double below = 0.0;
      // Terms more than 12 standard deviations below the mean are negligible. Starting there keeps
      // a = 4.0e6 to some tens of thousands of terms instead of millions.
      for (double j = std::max(0.0, std::floor(a - 12 * sd - 20)); j <= x; j += 1.0)
        below += bm::pdf(pd, j) * (x - j);
      // Only the finite sum is rescaled to the truncated distribution; the mean in a - x stays the
      // untruncated one.
      const double refLoss = (a - x) + below / kept;
      EXPECT_NEAR(value_of("ppl", {a, x}), refLoss, exact ? 1e-8 * std::max(1.0, sd) : 0.05 * sd)
          << "a=" << a << " x=" << x;
    }
  }
}

TEST(OpmDistribution, BinomialAgainstBoost) {
  struct Case {
    double p, n;
  };
  // mu + 5 sd crosses 2^20 between the last two.
  const Case cases[] = {{0.3, 7}, {0.5, 40}, {0.02, 900}, {0.7, 50000}, {0.5, 2.0e6}, {0.9, 1.2e6}};
  for (const Case& c : cases) {
    const bm::binomial_distribution<double> bd(c.n, c.p);
    const double mu = c.n * c.p;
    const double sd = std::sqrt(mu * (1 - c.p));
    // The limit is the one for Poisson, but with 5 standard deviations instead of 6. n = 2.0e6 at
    // p = 0.5 gives 1000000 + 3536 and stays exact; n = 1.2e6 at p = 0.9 starts from 1080000 and
    // does not.
    const bool exact = 5 * sd + mu <= 1048576.0;
    for (double z : {-3.0, -1.0, 0.0, 0.5, 2.5}) {
      const double x = std::floor(mu + z * sd);
      if (x < 0.0 || x > c.n) continue;
      EXPECT_NEAR(value_of("pbn", {c.p, c.n, x}), bm::cdf(bd, x), exact ? 2e-7 : 2e-3)
          << "p=" << c.p << " n=" << c.n << " x=" << x;
    }
  }
}

TEST(OpmDistribution, HypergeometricAgainstBoost) {
  struct Case {
    unsigned N, g, n;
  };
  const Case cases[] = {{10, 5, 2}, {50, 20, 30}, {1000, 40, 600}, {500, 450, 400}, {60, 59, 3}};
  for (const Case& c : cases) {
    // Boost takes the marked items, the sample size and then the population, while the kernel
    // takes the population first.
    const bm::hypergeometric_distribution<double> hd(c.g, c.n, c.N);
    const unsigned lo = static_cast<unsigned>(bm::support(hd).first);
    const unsigned hi = static_cast<unsigned>(bm::support(hd).second);
    // The step must be at least 1: for {10, 5, 2} the support is 0 to 2 and 2 / 7 is 0, which
    // would loop forever. For {500, 450, 400} the support is 350 to 400, visited in steps of 7.
    for (unsigned x = lo; x <= hi; x += std::max(1u, (hi - lo) / 7)) {
      const double ref = bm::cdf(hd, x);
      EXPECT_NEAR(value_of("phg", {double(c.N), double(c.g), double(c.n), double(x)}), ref, 1e-9)
          << "N=" << c.N << " g=" << c.g << " n=" << c.n << " x=" << x;
    }
  }
}

TEST(OpmDistribution, StudentTAgainstBoost) {
  // The core switches to the normal at 100000 degrees of freedom, the kernel
  // at 214748000.
  const double dfs[] = {1, 2, 3, 4, 7, 30, 99999, 100000, 3.0e8};
  for (double v : dfs) {
    const bm::students_t_distribution<double> td(v);
    for (double t : {-6.0, -1.3, -0.01, 0.0, 0.4, 2.2, 9.0}) {
      const double tol = v < 100000 ? 1e-12 : 1e-5;
      EXPECT_NEAR(value_of("ptd", {v, t}), bm::cdf(td, t), tol) << "v=" << v << " t=" << t;
    }
  }
}

TEST(OpmDistribution, ChiSquareAgainstBoost) {
  // Odd counts use the normal polynomial (error below 1e-7); from 200 on the
  // kernel is a normal approximation.
  const double dfs[] = {1, 2, 3, 6, 25, 81, 140, 199, 200, 800};
  for (double v : dfs) {
    const bm::chi_squared_distribution<double> cd(v);
    const double sd = std::sqrt(2 * v);
    for (double z : {-2.0, -0.8, 0.0, 0.9, 2.0}) {
      const double x = v + z * sd;
      // A low count puts v + z * sd below zero, for example 1 - 0.8 * 1.41, where Boost's cdf
      // rejects the argument.
      if (x <= 0.0) continue;
      const double tol = v >= 200 ? 0.02 : 3e-7;
      EXPECT_NEAR(value_of("pcx", {v, x}), bm::cdf(cd, x), tol) << "v=" << v << " x=" << x;
    }
  }
  // Points beyond 40 sum their terms in logarithms.
  const bm::chi_squared_distribution<double> cd(60);
  for (double x : {39.0, 41.0, 55.0, 80.0})
    EXPECT_NEAR(value_of("pcx", {60, x}), bm::cdf(cd, x), 1e-8) << x;
}

TEST(OpmDistribution, FDistributionAgainstBoost) {
  struct Case {
    double d1, d2, tol;
  };
  const Case cases[] = {
      {1, 1, 1e-9}, {1, 2, 1e-9}, {2, 1, 1e-9}, {2, 2, 1e-9}, {3, 8, 1e-9}, {9, 4, 1e-9},
      {40, 60, 1e-9}, {499, 700, 1e-8},
      {500, 500, 2e-2},      // both at least 500: the normal approximation
      {2, 1600, 2e-3},       // df2 >= 750 df1: chi-square in df1
      {1600, 2, 2e-3},       // df1 >= 750 df2: the mirror
  };
  // The tolerance belongs to the case because the counts choose the method: {2, 1600} passes 750 *
  // 2 = 1500 and uses the chi-square form, while {499, 700} stays just under the normal
  // approximation and is held to 1e-8.
  for (const Case& c : cases) {
    const bm::fisher_f_distribution<double> fd(c.d1, c.d2);
    for (double x : {0.05, 0.3, 0.9, 1.0, 1.2, 2.5, 7.0}) {
      EXPECT_NEAR(value_of("pfd", {c.d1, c.d2, x}), bm::cdf(fd, x), c.tol)
          << "df1=" << c.d1 << " df2=" << c.d2 << " x=" << x;
    }
  }
}

TEST(OpmDistribution, NormalQuantileAgainstBoost) {
  const bm::normal_distribution<double> nd;
  // The result -8 at p = 0 is a fixed edge value, not a lower limit: at 1e-17 the kernel has to
  // follow the true quantile, about -8.49.
  for (double p : {1e-17, 1e-9, 0.001, 0.1, 0.3, 0.5, 0.77, 0.999, 1 - 1e-12}) {
    const double ref = bm::quantile(nd, p);
    EXPECT_NEAR(value_of("norminv", {p, 0, 1}), ref, 2e-6 * std::max(1.0, std::fabs(ref))) << p;
  }
}

// The finite-source mean by the full sum over every number of customers in
// the system (per-customer load A / U, m servers).
double finite_source_mean(double A, int m, int U) {
  // T is the weight of a state relative to the empty system, so dividing M by S removes the
  // unknown probability of being empty. For A = 2, m = 5, U = 4 the weights are 1, 2, 1.5, 0.5,
  // 0.0625; M / S = 6.75 / 5.0625 = 4/3, as in the edge table.
  long double T = 1, S = 1, M = 0;
  for (int k = 0; k < U; ++k) {
    // From k to k + 1 customers: the U - k still outside arrive at A / U each, and at most m of
    // the k + 1 inside are being served.
    T *= (U - k) * (A / U) / std::min(k + 1, m);
    S += T;
    M += (k + 1) * T;
  }
  return static_cast<double>(M / S);
}

TEST(OpmDistribution, FiniteSourceQueueAgainstTheFullSum) {
  struct Case {
    double A;
    int m, U;
  };
  const Case cases[] = {{3, 2, 10}, {8, 3, 12}, {20, 5, 40}, {60, 30, 100}, {5, 4, 400}};
  for (const Case& c : cases) {
    const double ref = finite_source_mean(c.A, c.m, c.U);
    EXPECT_NEAR(value_of("pfs", {c.A, double(c.m), double(c.U)}), ref, 1e-9 * std::max(1.0, ref))
        << c.A << " " << c.m << " " << c.U;
    // Inside a grid cell the value interpolates the corners linearly.
    const double mid = value_of("pfs", {c.A, c.m + 0.5, double(c.U)});
    const double ref2 = finite_source_mean(c.A, c.m + 1, c.U);
    EXPECT_NEAR(mid, (ref + ref2) / 2.0, 1e-9 * std::max(1.0, ref));
  }
}

// ---------------------------------------------------------------- derivatives

struct DerivCase {
  const char* kernel;
  Ops x;
  // Entries left out are false. A direction is left out in several cases where its count is whole,
  // such as n = 80.0 in pbn: a value interpolated between whole counts can have a corner there,
  // and a central difference would average the two slopes.
  std::array<bool, 4> check;  // the operand directions compared
  // Relative tolerance; the normal approximations differentiate the cdf
  // polynomial by the exact density, which agree to about 1e-4.
  double tol = 1e-5;
};

TEST(OpmDistribution, DerivativeKindAgainstCentralDifferences) {
  const DerivCase cases[] = {
      // Load direction only for the Erlang kernels.
      {"pel", {2.3, 1.6, 0, 0}, {true, false}},
      {"pel", {7.7, 9.0, 0, 0}, {true, false}},
      {"pel", {40.5, 52.4, 0, 0}, {true, false}},
      {"peb", {1.3, 2.6, 0, 0}, {true, false}},
      {"peb", {30.2, 37.5, 0, 0}, {true, false}},
      {"pps", {2.4, 1.7, 0, 0}, {true, true}},
      {"pps", {150.3, 140.6, 0, 0}, {true, true}},
      {"pps", {1.5e6, 1.5e6 + 300.4, 0, 0}, {true, true}, 2e-4},
      {"ppl", {2.4, 1.7, 0, 0}, {true, true}},
      {"ppl", {30.1, 33.3, 0, 0}, {true, true}},
      {"ppl", {5.0, -2.0, 0, 0}, {true, true}},
      {"ppl", {1.5e6, 1.5e6 + 300.4, 0, 0}, {true, true}, 2e-4},
      {"expoinv", {0.3, 2.5, 0, 0}, {true, true}},
      {"unifinv", {0.3, -1.0, 4.0, 0}, {true, true, true}},
      {"triainv", {0.2, 1.0, 3.0, 4.0}, {true, true, true, true}},
      {"triainv", {0.9, 1.0, 3.0, 4.0}, {true, true, true, true}},
      {"norminv", {0.2, 1.0, 3.0, 0}, {true, true, true}},
      {"norminv", {0.93, 1.0, 3.0, 0}, {true, true, true}},
      {"ptd", {3.4, 0.8, 0, 0}, {false, true}},
      {"ptd", {6.0, -1.9, 0, 0}, {false, true}},
      {"pcx", {3.4, 2.9, 0, 0}, {true, true}},
      {"pcx", {60.6, 70.2, 0, 0}, {true, true}},
      {"pcx", {250.0, 240.0, 0, 0}, {true, true}, 2e-4},
      {"pbn", {0.3, 12.4, 4.6, 0}, {true, true, true}},
      {"pbn", {0.6, 80.0, 50.5, 0}, {true, false, true}},
      {"pbn", {0.5, 4.0e6, 2.0e6 + 900.5, 0}, {true, true, true}, 2e-4},
      {"pfd", {3.3, 7.4, 1.3, 0}, {true, true, true}},   // grid, f1 + f2 > 1
      {"pfd", {3.2, 7.3, 0.8, 0}, {true, true, true}},   // grid, f1 + f2 < 1
      {"pfd", {3.0, 7.0, 2.1, 0}, {false, false, true}},  // integer counts
      {"pfd", {600.0, 700.0, 1.05, 0}, {true, true, true}, 2e-4},
      {"pfd", {2.5, 2000.0, 1.3, 0}, {true, true, true}},
      {"pfd", {2000.0, 2.5, 1.3, 0}, {true, true, true}},
      {"phg", {50.0, 20.0, 30.4, 11.3}, {true, true, true, true}},
      {"phg", {200.0, 60.0, 45.0, 15.6}, {true, true, false, true}},
      {"pfs", {3.0, 2.3, 10.6, 0}, {true, true, true}},
      {"pfs", {8.0, 3.7, 12.2, 0}, {true, true, true}},
  };
  for (const DerivCase& c : cases) {
    const Named& k = kernel(c.kernel);
    for (int i = 0; i < k.arity; ++i) {
      if (!c.check[i]) continue;
      // With a single 1 in the direction vector, the directional derivative is the partial
      // derivative for operand i.
      Ops dir{};
      dir[i] = 1.0;
      double v = 0, d = 0;
      ASSERT_EQ(k.f(kDeriv, c.x, dir, &v, &d), 0) << c.kernel;
      // The step grows with the operand. At 1.5e6 it is 15; a step of 1e-5 there would change the
      // value by less than rounding lets the difference resolve.
      const double h = 1e-5 * std::max(1.0, std::fabs(c.x[i]));
      Ops up = c.x, dn = c.x;
      up[i] += h;
      dn[i] -= h;
      double vu = 0, vd = 0;
      k.f(kValue, up, Ops{}, &vu, nullptr);
      k.f(kValue, dn, Ops{}, &vd, nullptr);
      const double fd = (vu - vd) / (2 * h);
      // The bound is relative for slopes above 1 in size and absolute below, so slopes near zero
      // do not need impossible precision.
      EXPECT_NEAR(d, fd, c.tol * std::max(1.0, std::fabs(fd)))
          << c.kernel << " operand " << i << " at (" << c.x[0] << ", " << c.x[1] << ", "
          << c.x[2] << ", " << c.x[3] << ")";
      // The value of the derivative kind is the value kind's.
      double v1 = 0;
      // Compared without tolerance: both kinds must reach the value through the same arithmetic,
      // or a caller switching between them would see it jump.
      k.f(kValue, c.x, Ops{}, &v1, nullptr);
      EXPECT_EQ(v, v1) << c.kernel;
    }
  }
}

// ---------------------------------------------------------------- counts, random

TEST(OpmDistribution, IntegerCountOfAnOperand) {
  // Truncates, except that a value just under a whole number counts as that number: 1e-10 short of
  // 3 gives 3, 1e-8 short gives 2. Anything too large for 32 bits, and NaN, gives the largest
  // int32_t.
  const struct {
    double x;
    int32_t n;
  } cases[] = {{0.0, 0}, {2.5, 2}, {2.9999999999, 3}, {2.99999999, 2}, {7.0, 7},
               {2147483646.2, 2147483646}, {2147483647.0, 2147483647}, {1e300, 2147483647},
               {NAN, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(linearz_to_int_tol(c.x), c.n) << c.x;
}

TEST(OpmRandom, PureFunctionOfTheSeedFraction) {
  // `s` is set again before each call because the call overwrites it with the reduced seed.
  double r0 = 0, r1 = 0, r7 = 0, tiny = 0;
  double s = 0.0;
  opm_rand(1, &s, &r0);
  s = 1.0;
  opm_rand(1, &s, &r1);
  EXPECT_EQ(s, 0.0);  // the reduced seed is written back
  s = 7.0;
  opm_rand(1, &s, &r7);
  s = 1e-12;
  opm_rand(1, &s, &tiny);
  // s = 1 -> 21309 -> 742938285.
  EXPECT_EQ(r0, 0.34595759818330407);
  // Whole seeds reduce to fraction 0, and 1e-12 is too small to change the result. Exact equality
  // is fair: the expected number is 742938285 / 2^31, which a double holds exactly.
  EXPECT_EQ(r1, r0);
  EXPECT_EQ(r7, r0);
  EXPECT_EQ(tiny, r0);

  // Kinds 1 and 2 give the same number, 1.25 keeps only its 0.25, and the sign is dropped:
  // reducing -0.25 with floor would give 0.75 and a different result.
  double a = 0, b = 0, c = 0;
  s = 0.25;
  opm_rand(2, &s, &a);
  s = 1.25;
  opm_rand(1, &s, &b);
  s = -0.25;
  opm_rand(1, &s, &c);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_NE(a, r0);

  // A chained stream stays strictly inside (0, 1).
  double v = 0.123;
  // Each output seeds the next call. The copy is needed because the seed is written back while `v`
  // receives the result. ASSERT stops at the first bad number, since everything after it would
  // depend on it.
  for (int i = 0; i < 20000; ++i) {
    double seed = v;
    opm_rand(1, &seed, &v);
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

}  // namespace
