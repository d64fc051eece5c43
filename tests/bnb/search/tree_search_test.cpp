// The tree search end to end through QVsolveMIP: small models whose optimum
// needs branching, each point checked against its rows, bounds and
// integrality.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bnb_test_model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct Result {
  int rc = -1;
  int status = -1;
  double obj = 0;
  std::vector<double> x;
  int branches = 0;
  int lps = 0;
};

// Largest violation of the point against the rows, bounds and integrality.
double violation(const Lp& lp, const std::vector<double>& x) {
  double v = 0;
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    v = std::max(v, lp.cols[j].lower - x[j]);
    v = std::max(v, x[j] - lp.cols[j].upper);
    if (lp.cols[j].type != 'C') v = std::max(v, std::fabs(x[j] - std::round(x[j])));
  }
  for (const Row& r : lp.rows) {
    double a = 0;
    for (const auto& e : r.entries) a += e.second * x[e.first];
    if (r.type == 'L') v = std::max(v, a - r.rhs);
    if (r.type == 'G') v = std::max(v, r.rhs - a);
    if (r.type == 'E') v = std::max(v, std::fabs(a - r.rhs));
  }
  return v;
}

Result solve(const Lp& lp, const std::vector<std::pair<int, int>>& iparams = {}) {
  ModelHolder h;
  Result r;
  EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
  for (const auto& p : iparams) QVsetModelIntParameter(h.get(), p.first, p.second);
  r.rc = QVsolveMIP(h.get(), &r.status);
  QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &r.obj);
  r.x.assign(lp.cols.size(), 0.0);
  QVgetMIPPrimalSolution(h.get(), r.x.data());
  QVgetInfo(h.get(), QV_IINFO_MIP_BRANCHCOUNT, &r.branches);
  QVgetInfo(h.get(), QV_IINFO_MIP_LPCOUNT, &r.lps);
  return r;
}

// min 3 x1 + 7 x2 - x3 + x4 over three G rows, x2 and x3 integer; with
// x2 = y2 + shift the model is written in y2 and loses 7 x shift.
Lp samp1(int shift) {
  Lp lp;
  lp.cols = {Col{0, 4, 3, 'C'}, Col{2.0 - shift, 5.0 - shift, 7, 'I'}, Col{0, 1, -1, 'I'},
             Col{3, 8, 1, 'C'}};
  lp.rows = {Row{'G', 1.0 + shift, {{0, 2}, {1, -1}, {2, 1}, {3, -1}}},
             Row{'G', 8.0 + shift, {{0, 1}, {1, -1}, {2, -6}, {3, 4}}},
             Row{'G', 5.0 - 3.0 * shift, {{0, 5}, {1, 3}, {3, 1}}}};
  return lp;
}

TEST(TreeSearch, Samp1AndItsShifts) {
  const struct {
    int shift;
    double want;
  } cases[] = {{0, 24.333333333}, {10, -45.666666667}, {4, -3.666666667}};
  for (const auto& c : cases) {
    const Lp lp = samp1(c.shift);
    const Result r = solve(lp);
    EXPECT_EQ(r.rc, 0) << c.shift;
    EXPECT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM) << c.shift;
    EXPECT_NEAR(r.obj, c.want, 1e-6) << c.shift;
    EXPECT_LT(violation(lp, r.x), 1e-6) << c.shift;
  }
}

// 2x - 2y = 1 has no integer point, though its relaxation is feasible.
TEST(TreeSearch, ParityModelIsInfeasible) {
  Lp lp;
  lp.cols = {Col{0, 10, 0, 'I'}, Col{0, 10, 0, 'I'}};
  lp.rows = {Row{'E', 1, {{0, 2}, {1, -2}}}};
  const Result r = solve(lp);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, QV_STATUS_INFEASIBLE);
}

}  // namespace

namespace {

// A multi-knapsack of 60 binaries under 30 rows with a fractional root.
Lp knapsacks() {
  Lp lp;
  lp.sense = -1;
  uint32_t r = 7;
  auto next = [&r](int n) {
    r = r * 1103515245u + 12345u;
    return static_cast<int>((r >> 16) % n);
  };
  for (int j = 0; j < 60; ++j) lp.cols.push_back(Col{0, 1, 5.0 + next(20), 'B'});
  for (int i = 0; i < 30; ++i) {
    Row row{'L', 60.0 + next(40), {}};
    for (int j = 0; j < 60; ++j)
      if (next(3) != 0) row.entries.push_back({j, 1.0 + next(15)});
    lp.rows.push_back(row);
  }
  return lp;
}

// Children start from their parent's stored basis: a node's re-solve takes
// a few pivots, far fewer than a solve from scratch.
TEST(TreeSearch, ChildResolvesTakeFewPivots) {
  const Lp lp = knapsacks();
  int cold = 0;
  {
    ModelHolder h;
    Lp relaxed = lp;
    for (Col& c : relaxed.cols) c.type = 'C';
    ASSERT_EQ(bnbtest::load(h.get(), relaxed), 0);
    int status = 0;
    ASSERT_EQ(QVoptimize(h.get(), 0, &status), 0);
    QVgetInfo(h.get(), QV_IINFO_SIM_ITER, &cold);
  }
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 300);
  // The root's cut passes re-solve a growing LP; only the nodes are measured.
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
  int status = -1;
  EXPECT_EQ(QVsolveMIP(h.get(), &status), 2037);
  int iters = 0, lps = 0;
  QVgetInfo(h.get(), QV_IINFO_MIP_SIM_ITER, &iters);
  QVgetInfo(h.get(), QV_IINFO_MIP_LPCOUNT, &lps);
  ASSERT_GT(lps, 10);
  const double per_node = static_cast<double>(iters - cold) / (lps - 1);
  EXPECT_LT(per_node, 0.5 * cold) << "cold " << cold << " iterations " << iters << " LPs " << lps;
}

}  // namespace

namespace {

// Seeded pure-integer models against enumeration, each solved under a
// different node-selection rule, branching rule and direction: every one
// gives the enumeration's status and optimum, and a feasible point.
struct Enumerated {
  bool feasible = false;
  double best = 0;
};

Enumerated enumerate(const Lp& lp) {
  const size_t n = lp.cols.size();
  std::vector<double> x(n);
  Enumerated e;
  double best = 1e30;
  std::vector<size_t> stack;
  std::function<void(size_t)> rec = [&](size_t j) {
    if (j == n) {
      if (violation(lp, x) > 1e-9) return;
      double o = 0;
      for (size_t k = 0; k < n; ++k) o += lp.cols[k].cost * x[k];
      best = std::min(best, o * lp.sense);
      e.feasible = true;
      return;
    }
    for (double v = lp.cols[j].lower; v <= lp.cols[j].upper; v += 1) {
      x[j] = v;
      rec(j + 1);
    }
  };
  rec(0);
  e.best = best * lp.sense;
  return e;
}

TEST(TreeSearch, EveryRuleAgreesWithEnumeration) {
  uint32_t r = 20;
  auto next = [&r](int n) {
    r = r * 1103515245u + 12345u;
    return static_cast<int>((r >> 16) % n);
  };
  for (int t = 0; t < 600; ++t) {
    Lp lp;
    lp.sense = next(2) ? 1 : -1;
    const int n = 2 + next(5);
    for (int j = 0; j < n; ++j) {
      int lo = -5 + next(6), up = lo + next(6);
      if (next(4) == 0) lo = 0, up = 1;
      if (next(8) == 0) up = lo;
      lp.cols.push_back(Col{double(lo), double(up), double(next(11) - 5), next(4) ? 'I' : 'B'});
      if (lo != 0 || up != 1) lp.cols.back().type = 'I';
    }
    const int m = 1 + next(4);
    for (int i = 0; i < m; ++i) {
      Row row{"LGE"[next(3)], double(next(15) - 7), {}};
      for (int j = 0; j < n; ++j)
        if (next(3)) row.entries.push_back({j, double(next(9) - 4)});
      if (row.entries.empty()) row.entries.push_back({0, 1.0});
      lp.rows.push_back(row);
    }
    const Enumerated want = enumerate(lp);
    const Result got = solve(lp, {{QV_IPARAM_MIP_NODESELRULE, t % 7},
                                  {QV_IPARAM_MIP_BRANCHDIR, (t / 7) % 4},
                                  {QV_IPARAM_MIP_BRANCHRULE, (t / 28) % 6},
                                  {QV_IPARAM_MIP_ANODES_SWITCH_DF, t % 5 == 0 ? t % 3 : -1}});
    ASSERT_EQ(got.rc, 0) << t;
    if (!want.feasible) {
      EXPECT_EQ(got.status, QV_STATUS_INFEASIBLE) << t;
      continue;
    }
    EXPECT_EQ(got.status, QV_STATUS_GLOBAL_OPTIMUM) << t;
    EXPECT_NEAR(got.obj, want.best, 1e-6) << t;
    EXPECT_LT(violation(lp, got.x), 1e-6) << t;
  }
}

int stop_at_first(QuorvModel*, void* data, double, double*) {
  ++*static_cast<int*>(data);
  return 1;
}

// A stop asked by the MIP callback ends the solve at once, whether the
// point came from the root's candidate check or from the tree.
TEST(TreeSearch, CallbackStopEndsTheSolve) {
  for (int rule : {4, 2}) {
    const Lp lp = knapsacks();
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    int calls = 0;
    QVsetMIPCallback(h.get(), stop_at_first, &calls);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_NODESELRULE, rule);
    int status = -1;
    EXPECT_EQ(QVsolveMIP(h.get(), &status), 2023) << rule;
    EXPECT_EQ(calls, 1) << rule;
    EXPECT_EQ(status, QV_STATUS_FEASIBLE) << rule;
  }
}

}  // namespace

namespace {

TEST(TreeSearch, CutoffObjectiveAndIterationLimit) {
  struct Case {
    double cutoff;  // 0: none
    int itrlim;     // -1: none
    int rc;
    int status;
  };
  const Case cases[] = {{25.0, -1, 0, QV_STATUS_GLOBAL_OPTIMUM},
                        {24.0, -1, 0, QV_STATUS_INFEASIBLE},
                        {0, 1, 2016, -1}};
  for (const Case& c : cases) {
    const Lp lp = samp1(0);
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    if (c.cutoff != 0) QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_CUTOFFOBJ, c.cutoff);
    if (c.itrlim >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_ITRLIM, c.itrlim);
    int status = -2;
    EXPECT_EQ(QVsolveMIP(h.get(), &status), c.rc) << c.cutoff;
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << c.cutoff;
    }
    if (c.status == QV_STATUS_GLOBAL_OPTIMUM) {
      double obj = 0;
      QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, 24.333333333, 1e-6);
    }
  }
}

}  // namespace

namespace {

// min x + z + 1e6 y + 3 w with a x + y >= b and 2 z + w >= 1: the root
// branches on z, and each child's relaxation puts x just above an integer
// (b / a). The node's integrality test allows a distance that grows with
// the value, the incumbent's point check a fixed 1e-5, so the child's point
// reads integral and is refused; such a child was dropped, and the search
// proved the model infeasible. Its optimum rounds x up. With the row
// x + z <= limit the model is one component; without it the search solves
// the two parts as trees of their own, which dropped x's tree alike.
TEST(TreeSearch, RefusedIntegralPointsAreBranchedOn) {
  const struct {
    double a, b, x_upper, want;
  } cases[] = {
      {1e5, 200001.0135, 4, 4},    // x = 2.0000101
      {1e5, 200001.5, 4, 4},       // x = 2.000015
      {1e5, 2000001.3, 40, 22},    // x = 20.000013
  };
  for (const bool linked : {true, false}) {
    for (const auto& c : cases) {
      Lp lp;
      lp.cols = {Col{0, c.x_upper, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 2, 1e6, 'C'},
                 Col{0, 1, 3, 'C'}};
      lp.rows = {Row{'G', c.b, {{0, c.a}, {2, 1}}}, Row{'G', 1, {{1, 2}, {3, 1}}}};
      if (linked) lp.rows.push_back(Row{'L', c.x_upper + 1, {{0, 1}, {1, 1}}});
      const Result r = solve(lp, {{QV_IPARAM_MIP_PRELEVEL, 0},
                                  {QV_IPARAM_MIP_CUTLEVEL_TOP, 0},
                                  {QV_IPARAM_MIP_CUTLEVEL_TREE, 0},
                                  {QV_IPARAM_MIP_HEULEVEL, 0}});
      ASSERT_EQ(r.rc, 0) << c.b << (linked ? " linked" : " split");
      ASSERT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM) << c.b << (linked ? " linked" : " split");
      EXPECT_NEAR(r.obj, c.want, 1e-9) << c.b << (linked ? " linked" : " split");
      EXPECT_LE(violation(lp, r.x), 1e-6) << c.b << (linked ? " linked" : " split");
    }
  }
}

// min x + c y with 1e5 x + a y >= 200001.0135, x integer in [0, 4], y
// continuous: the root's relaxation puts x at 2.0000101, which its
// integrality test reads as integral and the incumbent's point check
// refuses. The root ended the solve there with status unknown; its
// integer points lie on either side of x, and the optimum is x = 3. With
// the cuts and heuristics off the tree's root branches on x; with them on
// (presolve on or off) the root's own rounds may settle it first. A second
// part min z + 0.4 w with 2 z + w >= 1 (z binary) reads integral at the
// root too: apart, the search splits the model into two trees; with the
// row x + z <= 5 it stays one.
TEST(TreeSearch, RefusedIntegralRootPointsGoOnToTheTree) {
  const struct {
    const char* name;
    double a, cost, y_upper;
    char row;
  } cases[] = {
      {"y dear", 1, 1e6, 2, 'G'},      // y would cover the rest at a high cost
      {"y against", -1, 1, 2, 'G'},    // y only takes from the row
      {"y surplus", -1, 0, 1e6, 'E'},  // y is the row's free surplus
  };
  const std::vector<std::pair<int, int>> plain = {{QV_IPARAM_MIP_CUTLEVEL_TOP, 0},
                                                  {QV_IPARAM_MIP_CUTLEVEL_TREE, 0},
                                                  {QV_IPARAM_MIP_HEULEVEL, 0}};
  enum Parts { kAlone, kApart, kLinked };
  for (const int pre : {0, 1}) {
    for (const bool bare : {true, false}) {
      for (const Parts parts : {kAlone, kApart, kLinked}) {
        for (const auto& c : cases) {
          Lp lp;
          lp.cols = {Col{0, 4, 1, 'I'}, Col{0, c.y_upper, c.cost, 'C'}};
          lp.rows = {Row{c.row, 200001.0135, {{0, 1e5}, {1, c.a}}}};
          double want = 3;
          if (parts != kAlone) {
            lp.cols.push_back(Col{0, 1, 1, 'I'});
            lp.cols.push_back(Col{0, 1, 0.4, 'C'});
            lp.rows.push_back(Row{'G', 1, {{2, 2}, {3, 1}}});
            want += 0.4;
          }
          if (parts == kLinked) lp.rows.push_back(Row{'L', 5, {{0, 1}, {2, 1}}});
          std::vector<std::pair<int, int>> params =
              bare ? plain : std::vector<std::pair<int, int>>{};
          if (pre == 0) params.push_back({QV_IPARAM_MIP_PRELEVEL, 0});
          const Result r = solve(lp, params);
          const std::string what = std::string(c.name) + (pre ? " presolve" : " no presolve") +
                                   (bare ? " bare" : " default") +
                                   (parts == kAlone ? "" : parts == kApart ? " apart" : " linked");
          ASSERT_EQ(r.rc, 0) << what;
          ASSERT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM) << what;
          EXPECT_NEAR(r.obj, want, 1e-9) << what;
          EXPECT_NEAR(r.x[0], 3, 1e-9) << what;
          EXPECT_LE(violation(lp, r.x), 1e-6) << what;
        }
      }
    }
  }
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// A progress line every 200 branches; node traces above print level 10.
TEST(TreeSearch, ProgressLinesAndNodeTraces) {
  for (int level : {2, 11}) {
    const Lp lp = knapsacks();
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    std::string log;
    QVsetModelLogfunc(h.get(), collect_log, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, level);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 2000);
    // Heuristic level 1: the root's restricted solves would spend the branch
    // limit inside their own searches, whose branches count for the model.
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 1);
    int status = -1;
    EXPECT_EQ(QVsolveMIP(h.get(), &status), 2037);
    // Progress lines start with the branch count; some of them are the
    // periodic lines at multiples of 200.
    int periodic = 0;
    for (size_t at = log.find("\n "); at != std::string::npos; at = log.find("\n ", at + 1)) {
      size_t k = at + 1;
      while (k < log.size() && log[k] == ' ') ++k;
      size_t e = k;
      while (e < log.size() && std::isdigit(static_cast<unsigned char>(log[e]))) ++e;
      if (e == k || e - at != 10 || e >= log.size() || log[e] != ' ') continue;
      const long count = std::stol(log.substr(k, e - k));
      if (count > 0 && count % 200 == 0) ++periodic;
    }
    EXPECT_GT(periodic, 0) << level;
    const bool traces = log.find("\n nnum=     0 pnum=    -1  j=    -1 TOP   bound=") != std::string::npos;
    EXPECT_EQ(traces, level > 10);
    if (level > 10) {
      EXPECT_NE(log.find(" dir=D bound="), std::string::npos);
    }
  }
}

}  // namespace
