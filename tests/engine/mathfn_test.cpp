// The kernels of the language's numerical functions: every value the
// functions are known to give, to seven significant digits (the generator and
// the inverse normal to the last bits), their domain codes and their guards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/analyze/mathfn.h"

namespace {

using namespace telvar;

// Seven significant digits.
void expectNear7(double want, double got, const std::string &what) {
  const double tol = want == 0 ? 1e-7 : 5e-8 * std::fabs(want) + 1e-12;
  EXPECT_NEAR(got, want, tol) << what;
}

TEST(Randlf, ValuesAndSeedWriteBack) {
  double seed = 0.0, r = 0.0;
  RANDLF(seed, r);
  EXPECT_NEAR(r, 0.34595759818330407, 1e-15);
  EXPECT_EQ(r, 742938285.0 / 2147483648.0);
  for (double s : {0.5, 1.5, -0.5}) {
    double sd = s;
    RANDLF(sd, r);
    EXPECT_NEAR(r, 0.6729787988588214, 1e-15) << s;
    EXPECT_EQ(sd, 0.5) << s;
  }
}

TEST(Randlf, StaysInsideTheOpenInterval) {
  // Seeds that scale to 0, to the modulus and beyond, and seeds that are not
  // finite all start the sequence at 1 rather than leaving (0, 1) or
  // converting an unrepresentable value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double s : {0.0, 1.0 - 1e-16, 2147483646.5 / 2147483648.0, nan, inf, -inf, 1e300}) {
    double sd = s, r = -1.0;
    RANDLF(sd, r);
    EXPECT_GT(r, 0.0) << s;
    EXPECT_LT(r, 1.0) << s;
  }
  double a = 0.0, b = 0.0, sd = 0.0, s2 = nan;
  RANDLF(sd, a);
  RANDLF(s2, b);
  EXPECT_EQ(a, b);  // not a number counts as x = 1, as 0 does
}

TEST(Cnormsinv, Values) {
  struct Case { double p, want; } cases[] = {
      {0.5, 1.4900501721371029e-08}, {0.0, -8.0}, {1.0, 8.0}, {1.2, 8.0}, {-0.3, -8.0},
      {0.975, 1.9599639986264121}, {0.025, -1.9599639986264128}, {1e-10, -6.361340890194051},
  };
  for (const auto &c : cases) EXPECT_NEAR(CNORMSINV(c.p), c.want, 1e-15) << c.p;
  EXPECT_EQ(CNORMSINV(std::numeric_limits<double>::quiet_NaN()), -8.0);
  double r = 0.0;
  EXPECT_EQ(CNORMINV(0.975, 10.0, 2.0, r), 0);
  EXPECT_NEAR(r, 10.0 + 2.0 * 1.9599639986264121, 1e-14);
}

TEST(Status, CodesOfEverySolverStatus) {
  const int32_t want[] = {3, 0, 3, 1, 2, 4, 5, 3, 6, 7, 8, 9, 3, 3};  // solverStatus 0..13
  TlvContext t;
  for (int32_t s = 0; s <= 13; ++s) {
    t.solverStatus = s;
    int32_t code = -1;
    STATUS(t, code);
    EXPECT_EQ(code, want[s]) << s;
  }
}

TEST(TextRoutines, IsnanAndLoadstr) {
  EXPECT_EQ(ISNAN(std::numeric_limits<double>::quiet_NaN()), -1);
  EXPECT_EQ(ISNAN(1.5), 0);
  char target[4] = {'x', 'x', 'x', 'x'};
  LOADSTR("abcd", 0, target);
  EXPECT_EQ(target[0], 'x');
  LOADSTR("abcd", 3, target);
  EXPECT_EQ(std::string(target, 4), "abcx");
}

// ---- probability and special functions ----

struct Expect {
  const char *name;
  std::function<double()> value;
  double want;
};

double psn(double x) { double r, a; PSNRML(x, r, a); return r; }
double pps(double a, double x) { double d, l, u; CUMPOI(a, x, d, l, u); return d; }
double ppl(double a, double x) { double d, l, u; CUMPOI(a, x, d, l, u); return l; }
double pel(double a, double x) { double r, u; ERLNGL(a, x, r, u); return r; }
double peb(double a, double x) { double r, u; ERLNGB(a, x, r, u); return r; }
double pbn(double p, double n, double x) { double r, u; CUMBIN(n, p, x, r, u); return r; }
double phg(double pop, double g, double n, double x) { double r, u; CUMHYG(pop, g, n, x, r, u); return r; }
double pfs(double a, double x, double c) { double r, u; FINSRC(x, c, a, r, u); return r; }
double ptd(double n, double x) { double r, u = 0; QVRPTD(x, n, r, u); return r; }
double pcx(double n, double x) { double r, u; QVRPCX(n, x, r, u); return r; }
double pfd(double n, double d, double x) { double r, u; QVRPFD(n, d, x, r, u); return r; }
double lgm(double x) { double r, v; LOGAMA(x, r, v); return r; }

TEST(ProbabilityFunctions, KnownValues) {
  const std::vector<Expect> cases = {
      {"PSN(0)", [] { return psn(0); }, 0.5},
      {"PPS(2,3)", [] { return pps(2, 3); }, 0.85712346},
      {"PPS(2,3.5)", [] { return pps(2, 3.5); }, 0.90223522},
      {"PPL(2,0)", [] { return ppl(2, 0); }, 2.0},
      {"PPL(3,2.2)", [] { return ppl(3, 2.2); }, 1.1335734},
      {"PPS(0,3)", [] { return pps(0, 3); }, 1.0},
      {"PPL(0,3)", [] { return ppl(0, 3); }, 0.0},
      {"PPS(-1,2)", [] { return pps(-1, 2); }, -1000.5},
      {"PPL(-1,2)", [] { return ppl(-1, 2); }, -1000.5},
      {"PEL(2,3)", [] { return pel(2, 3); }, 4.0 / 19.0},
      {"PEL(2,3.5)", [] { return pel(2, 3.5); }, 0.15288221},
      {"PEL(0,3)", [] { return pel(0, 3); }, 0.0},
      {"PEL(2,-1)", [] { return pel(2, -1); }, -10.0},
      {"PEB(2,3)", [] { return peb(2, 3); }, 4.0 / 9.0},
      {"PEB(2,3.5)", [] { return peb(2, 3.5); }, 0.30136986},
      {"PEB(5,5)", [] { return peb(5, 5); }, 1.0},
      {"PBN(0.3,10,3)", [] { return pbn(0.3, 10, 3); }, 0.6496107184},
      {"PBN(0.3,10,3.5)", [] { return pbn(0.3, 10, 3.5); }, 0.7496711929},
      {"PBN(0.3,10.5,3)", [] { return pbn(0.3, 10.5, 3); }, 0.6095865286},
      {"PBN(0,10,3)", [] { return pbn(0, 10, 3); }, 1.0},
      {"PBN(1,10,3)", [] { return pbn(1, 10, 3); }, 0.0},
      {"PBN(1.2,10,3)", [] { return pbn(1.2, 10, 3); }, -120.5},
      {"PHG(20,8,5,2)", [] { return phg(20, 8, 5, 2); }, 0.70381837},
      {"PHG(100,30,40,10)", [] { return phg(100, 30, 40, 10); }, 0.25333107},
      {"PFS(3,2,10)", [] { return pfs(3, 2, 10); }, 3.9008479},
      {"PFS(3,12,10)", [] { return pfs(3, 12, 10); }, 30.0 / 13.0},
      {"PFS(50,3,100)", [] { return pfs(50, 3, 100); }, 94.0},
      {"PFS(3,0.5,10)", [] { return pfs(3, 0.5, 10); }, -51.0},
      {"PTD(10,2)", [] { return ptd(10, 2); }, 0.96330598},
      {"PTD(1,1)", [] { return ptd(1, 1); }, 0.75},
      {"PTD(2,1)", [] { return ptd(2, 1); }, 0.78867513},
      {"PTD(0.5,1.5)", [] { return ptd(0.5, 1.5); }, -0.5},
      {"PCX(10,12)", [] { return pcx(10, 12); }, 0.71494350},
      {"PCX(2,1)", [] { return pcx(2, 1); }, 0.39346934},
      {"PCX(7,60)", [] { return pcx(7, 60); }, 1.0},
      {"PFD(5,10,2)", [] { return pfd(5, 10, 2); }, 0.83580505},
      {"PFD(4,6,1.5)", [] { return pfd(4, 6, 1.5); }, 0.6875},
      {"PFD(3,4,0)", [] { return pfd(3, 4, 0); }, 0.0},
      {"LGM(0.5)", [] { return lgm(0.5); }, 0.57236494},
      {"LGM(10)", [] { return lgm(10); }, 12.80182748},
      {"LGM(1e-9)", [] { return lgm(1e-9); }, 16.635549545288086},
  };
  for (const auto &c : cases) expectNear7(c.want, c.value(), c.name);
}

TEST(ProbabilityFunctions, NormalSymmetryAndClamp) {
  EXPECT_NEAR(psn(0), 0.5, 1e-9);
  EXPECT_EQ(psn(9), psn(8));
  for (double x : {0.1, 0.7, 1.3, 2.9, 5.0, 12.0}) EXPECT_EQ(psn(-x), 1.0 - psn(x)) << x;
}

TEST(ProbabilityFunctions, AuxiliaryValues) {
  double r = 0, u = 0;
  FINSRC(12, 10, 3, r, u);  // servers not below customers
  EXPECT_EQ(u, 2.0);
  QVRPFD(3, 4, 0, r, u);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(u, -7.0);
  QVRPTD(1.5, 0.5, r, u);
  EXPECT_EQ(u, 0.5);
  LOGAMA(1e-9, r, u);
  EXPECT_NEAR(u, 1.000000079, 1e-12);
  LOGAMA(0.5, r, u);
  EXPECT_EQ(u, 0.0);
  // The Poisson auxiliary value: 0 in the body, x - a once every term lies at
  // or below x.
  double d = 0, l = 0;
  CUMPOI(2, 3, d, l, u);
  EXPECT_EQ(u, 0.0);
  CUMPOI(2, 40, d, l, u);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(u, 38.0);
  // Far tails of the t distribution report where x lies.
  QVRPTD(-4, 5, r, u);
  EXPECT_EQ(u, -4.0);
}

TEST(ProbabilityFunctions, InterpolatedAndApproximatedRegions) {
  // The cumulative functions are kinked linear in x between integers.
  expectNear7((pps(2, 3) + pps(2, 4)) / 2, pps(2, 3.5), "PPS midpoint");
  expectNear7(0.25 * pbn(0.3, 10, 3) + 0.75 * pbn(0.3, 10, 4), pbn(0.3, 10, 3.75), "PBN 3.75");
  // Degrees of freedom interpolate too.
  expectNear7((ptd(4, 1.2) + ptd(5, 1.2)) / 2, ptd(4.5, 1.2), "PTD 4.5");
  expectNear7((pcx(4, 3) + pcx(5, 3)) / 2, pcx(4.5, 3), "PCX 4.5");
  // Switches to the normal approximation keep the values in [0, 1] and near
  // the centre of the distribution.
  EXPECT_NEAR(pps(4e9, 4e9), 0.5, 1e-3);
  EXPECT_NEAR(pbn(0.5, 4e9, 2e9), 0.5, 1e-3);
  EXPECT_NEAR(pfd(600, 600, 1.0), 0.5, 1e-6);
  EXPECT_NEAR(ptd(3e8, 1.0), psn(1.0), 0);
}

// Every kernel returns for arguments that are not finite (the evaluators
// report those before calling, but a kernel must never walk forever or turn
// such a value into an integer); the sanitizer build checks the conversions.
TEST(ProbabilityFunctions, ArgumentsThatAreNotFiniteNeverLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bad[] = {nan, inf, -inf};
  for (double v : bad) {
    double r = 0, u = 0, l = 0;
    CUMPOI(v, 3, r, l, u);
    CUMPOI(3, v, r, l, u);
    ERLNGL(v, 3, r, u);
    ERLNGB(3, v, r, u);
    CUMBIN(v, 0.3, 3, r, u);
    CUMHYG(20, 8, v, 2, r, u);
    FINSRC(v, 10, 3, r, u);
    QVRPTD(1, v, r, u);
    QVRPCX(v, 1, r, u);
    QVRPFD(v, 3, 1, r, u);
    LOGAMA(v, r, u);
  }
  double r = 0, u = 0;
  CUMBIN(10, nan, 3, r, u);
  EXPECT_TRUE(std::isnan(r));
  FINSRC(2, 10, inf, r, u);
  EXPECT_TRUE(std::isnan(r));
}

}  // namespace
