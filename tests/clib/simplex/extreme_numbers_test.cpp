// Linear programs whose numbers span the whole range of doubles: every solve
// returns, and an optimum reported holds in the model's own units.
//
// One row a x1 + x2 <= 15 over the unit box, min -x1 - x2, with a from the
// smallest denormal to the largest double: scaling such a row must end in a
// bounded number of steps and keep every scaled number a double, and the
// answer is -2 where the row allows x1 = 1 and about -1 where it does not.
// Then seeded random models with coefficients, costs, bounds and right-hand
// sides from 1e-300 to 1e300 (QUORV_EXTREME_SEEDS sets how many; the script
// scripts/extreme-lp runs many more), checked against the model as given
// and, where the clp program is installed, against its optimum.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "dense_columns.h"
#include "quorv.h"

namespace {

constexpr double INF = QV_INFINITY;
// The library's error for a solve that cannot reach its tolerances.
constexpr int QVERR_NUMERIC_CODE = 2019;

class ExtremeNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr) << code;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvEnv* env_ = nullptr;
};

// A dense LP by rows.
struct Lp {
  std::vector<double> c;
  std::string types;
  std::vector<double> b;
  std::vector<std::vector<double>> a;
  std::vector<double> lower, upper;
};

QuorvModel* load(QuorvEnv* env, const Lp& lp, int preLevel) {
  int code = -1;
  QuorvModel* model = QVcreateModel(env, &code);
  if (model == nullptr) return nullptr;
  const int m = static_cast<int>(lp.b.size());
  const int n = static_cast<int>(lp.c.size());
  const DenseColumns a(lp.a, m, n);
  EXPECT_EQ(QVloadLPData(model, m, n, 1, 0.0, lp.c.data(), lp.b.data(), lp.types.c_str(),
                         a.count(), a.start.data(), nullptr, a.values.data(), a.rows.data(),
                         lp.lower.data(), lp.upper.data()),
            0);
  EXPECT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, preLevel), 0);
  return model;
}

// The largest violation of the model's bounds and rows by x, each measured
// beyond a share of the magnitudes that meet in it (rounding in the sums).
double violation(const Lp& lp, const std::vector<double>& x) {
  double worst = 0.0;
  auto count = [&](double v, double size) {
    if (std::isnan(v)) v = HUGE_VAL;
    if (v > 1e-6 * (1.0 + size)) worst = std::max(worst, v);
  };
  for (size_t j = 0; j < x.size(); ++j) {
    if (!std::isfinite(x[j])) count(HUGE_VAL, 0.0);
    if (lp.lower[j] > -INF) count(lp.lower[j] - x[j], std::fabs(lp.lower[j]));
    if (lp.upper[j] < INF) count(x[j] - lp.upper[j], std::fabs(lp.upper[j]));
  }
  for (size_t i = 0; i < lp.b.size(); ++i) {
    double activity = 0.0, size = std::fabs(lp.b[i]);
    for (size_t j = 0; j < x.size(); ++j) {
      activity += lp.a[i][j] * x[j];
      size += std::fabs(lp.a[i][j] * x[j]);
    }
    const double r = activity - lp.b[i];
    if (lp.types[i] != 'G') count(r, size);
    if (lp.types[i] != 'L') count(-r, size);
  }
  return worst;
}

struct Outcome {
  int rc = -1;
  int status = -1;
  double obj = 0.0;
  double violation = 0.0;
};

Outcome solve(QuorvEnv* env, const Lp& lp, int method, int preLevel) {
  Outcome out;
  QuorvModel* model = load(env, lp, preLevel);
  if (model == nullptr) return out;
  out.rc = QVoptimize(model, method, &out.status);
  if (out.status == QV_STATUS_OPTIMUM) {
    std::vector<double> x(lp.c.size());
    EXPECT_EQ(QVgetPrimalSolution(model, x.data()), 0);
    EXPECT_EQ(QVgetObjective(model, &out.obj), 0);
    out.violation = violation(lp, x);
  }
  QVdeleteModel(&model);
  return out;
}

// a x1 + x2 <= 15, 0 <= x <= 1, min -x1 - x2, by both simplex methods, with
// and without presolve.
TEST_F(ExtremeNumbers, OneRowOverTheWholeRange) {
  struct Case {
    double a;
    double obj;
  };
  const double largest = std::numeric_limits<double>::max();
  const double denormal = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {{1e300, -1.0},  {1e-300, -2.0}, {1e308, -1.0},  {largest, -1.0},
                        {-1e308, -2.0}, {1e-308, -2.0}, {denormal, -2.0}, {1e150, -1.0},
                        {-1e-300, -2.0}, {20.0, -1.7}};
  for (const Case& k : cases) {
    const Lp lp{{-1, -1}, "L", {15}, {{k.a, 1}}, {0, 0}, {1, 1}};
    for (int method : {1, 2}) {
      for (int pre : {0, 126}) {
        SCOPED_TRACE(testing::Message() << "a " << k.a << " method " << method << " presolve "
                                        << pre);
        const Outcome out = solve(env_, lp, method, pre);
        EXPECT_EQ(out.rc, 0);
        ASSERT_EQ(out.status, QV_STATUS_OPTIMUM);
        EXPECT_NEAR(out.obj, k.obj, 1e-9);
        EXPECT_EQ(out.violation, 0.0);
      }
    }
  }
}

// min -1e307 x1 + x2 over x1 <= 30, x1 + x2 <= 40: the optimum's objective,
// -3e308, is beyond the largest double. No optimum can be reported; the solve
// ends with the numerical failure instead.
TEST_F(ExtremeNumbers, ObjectiveBeyondTheLargestDoubleIsRefused) {
  const Lp lp{{-1e307, 1}, "L", {40}, {{1, 1}}, {0, 0}, {30, INF}};
  for (int method : {1, 2}) {
    for (int pre : {0, 126}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " presolve " << pre);
      const Outcome out = solve(env_, lp, method, pre);
      EXPECT_EQ(out.rc, QVERR_NUMERIC_CODE);
      EXPECT_EQ(out.status, QV_STATUS_UNKNOWN);
    }
  }
}

// The tests' own generator (the library's recurrence), so that the models
// repeat on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fff);
  }
  double unit() { return next() / 32768.0; }
  int below(int n) { return next() % n; }
  // A magnitude: half of the time anywhere from 1e-300 to 1e300, else near 1.
  double magnitude() {
    const double e = below(2) == 0 ? -300.0 + 600.0 * unit() : -2.0 + 4.0 * unit();
    return std::pow(10.0, e);
  }
  double signedMagnitude() { return below(2) == 0 ? magnitude() : -magnitude(); }

 private:
  uint32_t state_;
};

Lp random_lp(uint32_t seed) {
  Lcg g(seed);
  Lp lp;
  const int m = 2 + g.below(4);
  const int n = 2 + g.below(5);
  lp.a.assign(m, std::vector<double>(n, 0.0));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      if (g.below(10) < 6 || j == i % n) lp.a[i][j] = g.signedMagnitude();
  std::vector<double> x0(n);
  for (int j = 0; j < n; ++j) {
    lp.c.push_back(g.below(6) == 0 ? 0.0 : g.signedMagnitude());
    double lo = 0.0, up = INF;
    switch (g.below(5)) {
      case 0: lo = -INF; break;
      case 1: lo = -g.magnitude(); break;
      case 2: lo = g.magnitude(); break;
      default: break;
    }
    if (g.below(3) != 0) up = (lo > -INF ? lo : 0.0) + g.magnitude();
    if (lo <= -INF && up >= INF && g.below(2) == 0) up = g.signedMagnitude();
    lp.lower.push_back(lo);
    lp.upper.push_back(up);
    // A point inside the bounds that the rows will admit.
    if (lo > -INF) {
      x0[j] = up < INF ? lo + (up - lo) * g.unit() : lo + g.magnitude();
    } else {
      x0[j] = up < INF ? up - g.magnitude() : g.signedMagnitude();
    }
  }
  for (int i = 0; i < m; ++i) {
    double activity = 0.0;
    for (int j = 0; j < n; ++j) activity += lp.a[i][j] * x0[j];
    if (!std::isfinite(activity)) activity = 0.0;
    const int t = g.below(3);
    lp.types += t == 0 ? 'L' : t == 1 ? 'G' : 'E';
    const double room = g.below(2) == 0 ? 0.0 : g.magnitude();
    double b = t == 0 ? activity + room : t == 1 ? activity - room : activity;
    if (!std::isfinite(b)) b = activity;
    lp.b.push_back(b);
  }
  return lp;
}

// The optimum clp finds for the model written as an MPS file; NaN when clp
// reports anything else, and no value at all when clp is not installed.
bool clp_installed() { return std::system("command -v clp >/dev/null 2>&1") == 0; }

double clp_optimum(QuorvEnv* env, const Lp& lp, const std::string& path) {
  QuorvModel* model = load(env, lp, 0);
  EXPECT_EQ(QVwriteMPSFile(model, path.c_str(), 0), 0);
  QVdeleteModel(&model);
  const std::string command = "clp " + path + " -solve 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nan("");
  char line[512];
  double obj = std::nan("");
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    double v = 0.0;
    if (std::sscanf(line, "Optimal - objective value %lf", &v) == 1) obj = v;
  }
  pclose(pipe);
  if (std::getenv("KEEPMPS") == nullptr) std::remove(path.c_str());
  return obj;
}

TEST_F(ExtremeNumbers, RandomModelsOverTheWholeRange) {
  const char* env = std::getenv("QUORV_EXTREME_SEEDS");
  const int seeds = env != nullptr ? std::atoi(env) : 24;
  const bool withClp = clp_installed();
  if (!withClp) std::printf("clp is not installed: the optima are not compared with it\n");
  const std::string path = "extreme_" + std::to_string(getpid()) + ".mps";
  int optima = 0, refused = 0, agreed = 0, compared = 0;
  // Beyond the first seeds, models that once showed a fault: 920's clean-up
  // run in the model's units handed over to the dual, which the driver
  // reported as an internal error.
  std::vector<int> list;
  for (int seed = 1; seed <= seeds; ++seed) list.push_back(seed);
  if (seeds < 920) list.push_back(920);
  for (int seed : list) {
    const Lp lp = random_lp(static_cast<uint32_t>(seed));
    const double peer = withClp ? clp_optimum(env_, lp, path) : std::nan("");
    for (int method : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " method " << method);
      const Outcome out = solve(env_, lp, method, 0);
      // An error is a refusal to answer (numerical trouble), never a wrong
      // answer; an optimum must hold in the model's units.
      if (out.rc != 0) {
        EXPECT_EQ(out.rc, QVERR_NUMERIC_CODE);
        EXPECT_NE(out.status, QV_STATUS_OPTIMUM);
        ++refused;
      }
      if (out.status != QV_STATUS_OPTIMUM) continue;
      ++optima;
      EXPECT_EQ(out.violation, 0.0);
      // Where the data span the range of doubles, an absolute tolerance
      // lets a peer move along rows whose coefficients are tiny: its optimum
      // may lie beyond ours without either breaking the model. The
      // comparison is reported, not required.
      if (std::isnan(peer)) continue;
      ++compared;
      if (std::fabs(out.obj - peer) <= 1e-6 * (1.0 + std::fabs(peer)))
        ++agreed;
      else
        std::printf("seed %d method %d: objective %.10g, clp %.10g\n", seed, method, out.obj,
                    peer);
    }
  }
  std::printf("%d of %d solves optimal, %d refused; %d of %d agree with clp\n", optima,
              2 * static_cast<int>(list.size()), refused, agreed, compared);
}

}  // namespace
