// Linearization through the loaders: a logical model loaded with
// QV_IPARAM_NLP_LINEARZ 3 solves as a MIP whose optimum is that of the
// original model, checked by brute force over small integer grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int GE = EP_GTOREQ;
constexpr double kBigM = 100.0;
constexpr double kDelta = 1e-2;
constexpr double kMild[2] = {kBigM, kDelta};
constexpr double kDefaults[2] = {1e5, 1e-6};

// A model over the columns x0 .. x(k-1) and y (the last column) whose one
// row is y - f(x) = 0; the objective is y, minimized or maximized.
struct Expr {
  const char* what;
  Words f;  // the words of f over the columns x0 .. x(k-1)
  std::vector<double> numbers;
};

Lists model_of(const Expr& e, int k, int sense) {
  Lists l;
  l.numbers = e.numbers;
  l.objective(sense, {V, k});
  Words row = {V, k};
  row.insert(row.end(), e.f.begin(), e.f.end());
  row.push_back(SUB);
  l.row('E', row);
  return l;
}

class Linearize : public LoadFixture {
 protected:
  // Optimum of y under `sense` with x in the given box; NAN when the MIP
  // does not end optimal.
  double solve(const Expr& e, const std::vector<double>& lo, const std::vector<double>& up,
               const std::string& types, int sense, double bigM = kBigM, double delta = kDelta,
               int* status_out = nullptr) {
    const int k = static_cast<int>(lo.size());
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 3), 0);
    EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_MIP_LBIGM, bigM), 0);
    EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_MIP_DELTA, delta), 0);
    std::vector<double> l = lo, u = up;
    l.push_back(-1000);
    u.push_back(1000);
    const std::string t = types + "C";
    const int rc = model_of(e, k, sense).load(m, k + 1, l, u, t.c_str());
    EXPECT_EQ(rc, 0) << e.what;
    double y = NAN;
    int status = -1;
    if (rc == 0 && QVsolveMIP(m, &status) == 0 && (status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM)) {
      std::vector<double> x(static_cast<size_t>(m->numCols));
      EXPECT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
      y = x[static_cast<size_t>(k)];
    }
    if (status == QV_STATUS_FEASIBLE && status_out != nullptr) {
      std::vector<double> x(static_cast<size_t>(m->numCols));
      EXPECT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
      y = x[static_cast<size_t>(k)];
    }
    if (status_out != nullptr) *status_out = status;
    QVdeleteModel(&m);
    return y;
  }
  // f at x by the interpreter on the model as given.
  double value(const Expr& e, const std::vector<double>& x) {
    const int k = static_cast<int>(x.size());
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    std::vector<double> l(static_cast<size_t>(k) + 1, -1000), u(static_cast<size_t>(k) + 1, 1000);
    EXPECT_EQ(model_of(e, k, 1).load(m, k + 1, l, u), 0) << e.what;
    std::vector<double> pt = x;
    pt.push_back(0.0);
    double v = NAN;
    // An undefined value (a lookup without a match) is NaN.
    const int rc = QVexecuteInstruct(m, 1, 1, 0, 0, 0, 0, pt.data(), nullptr, nullptr, &v,
                                     nullptr, nullptr, nullptr);
    QVdeleteModel(&m);
    return rc == 0 ? -v : NAN;
  }
};

TEST_F(Linearize, FixedArgumentsGiveTheOperatorsValues) {
  struct Case {
    Expr e;
    std::vector<double> x;
    double want;
  };
  const Case cases[] = {
      {{"FLOOR(-2.7)", {V, 0, EP_FLOOR}, {}}, {-2.7}, -2},
      {{"FLOOR(2.7)", {V, 0, EP_FLOOR}, {}}, {2.7}, 2},
      {{"ABS(-3)", {V, 0, EP_ABS}, {}}, {-3}, 3},
      {{"MIN(4, -1, 7)", {V, 0, V, 1, V, 2, EP_MIN, 3}, {}}, {4, -1, 7}, -1},
      {{"MAX(4, -1, 7)", {V, 0, V, 1, V, 2, EP_MAX, 3}, {}}, {4, -1, 7}, 7},
      {{"SIGN(0)", {V, 0, EP_SIGN}, {}}, {0}, 0},
      {{"SIGN(-5)", {V, 0, EP_SIGN}, {}}, {-5}, -1},
      {{"IF(x >= 1, 10, 20) at 0", {V, 0, N, 0, GE, N, 1, N, 2, EP_IF}, {1, 10, 20}}, {0}, 20},
      {{"IF(x >= 1, 10, 20) at 1", {V, 0, N, 0, GE, N, 1, N, 2, EP_IF}, {1, 10, 20}}, {1}, 10},
      {{"AND(x - 1, x) at 0", {V, 0, N, 0, SUB, V, 0, EP_AND}, {1}}, {0}, 0},
      {{"AND(x - 1, x) at 1", {V, 0, N, 0, SUB, V, 0, EP_AND}, {1}}, {1}, 0},
      {{"AND(x - 1, x) at 2", {V, 0, N, 0, SUB, V, 0, EP_AND}, {1}}, {2}, 1},
      {{"NOT(x) at 0", {V, 0, EP_NOT}, {}}, {0}, 1},
      {{"x = 2 at 2", {V, 0, N, 0, EP_EQUAL}, {2}}, {2}, 1},
      {{"x <> 2 at 2", {V, 0, N, 0, EP_NOT_EQUAL}, {2}}, {2}, 0},
      {{"VOR(x, x - 1, x - 2) at 0", {V, 0, V, 0, N, 0, SUB, V, 0, N, 1, SUB, EP_VOR, 3}, {1, 2}},
       {0}, 1},
      {{"VAND(x, x - 1, x - 2) at 1", {V, 0, V, 0, N, 0, SUB, V, 0, N, 1, SUB, EP_VAND, 3},
        {1, 2}}, {1}, 0},
  };
  // A big-M and a delta of a mild ratio, and the defaults, whose delta lies
  // within ten times the MIP's feasibility tolerance and whose big-M turns
  // an integrality tolerance of 1e-11 into a row change of 1e-6.
  for (const Case& c : cases) {
    const std::string types(c.x.size(), 'C');
    for (int sense : {1, -1}) {
      for (const double* s : {kMild, kDefaults})
        EXPECT_NEAR(solve(c.e, c.x, c.x, types, sense, s[0], s[1]), c.want, 1e-6)
            << c.e.what << (sense == 1 ? " min" : " max") << " with big-M " << s[0]
            << " and delta " << s[1];
      // A big-M above 1e12 times the delta is finer than the search can
      // hold: it claims neither optimality nor infeasibility, and a point
      // it gives has the operator's value.
      int status = -1;
      const double y = solve(c.e, c.x, c.x, types, sense, 1e7, 1e-6, &status);
      EXPECT_TRUE(status == QV_STATUS_FEASIBLE || status == QV_STATUS_UNKNOWN)
          << c.e.what << " status " << status;
      if (status == QV_STATUS_FEASIBLE) {
        EXPECT_NEAR(y, c.want, 1e-6) << c.e.what;
      }
    }
  }
}

TEST_F(Linearize, OptimaOverIntegerGridsMatchBruteForce) {
  // Over x0, x1 integer in [-2, 2] (x2 binary where used). Where x2 is not
  // used it stands alone, and the search runs the model as two trees: the
  // trees' points must pass the same checks as the whole model's (a near
  // integer at a big-M column the node took as integral once closed the
  // node that held the optimum: SUMIF gave 0 against 5).
  const Expr cases[] = {
      {"ABS(x0 - x1)", {V, 0, V, 1, SUB, EP_ABS}, {}},
      {"MAX(x0, x1) - MIN(x0, 2x1)", {V, 0, V, 1, EP_MAX, 2, V, 0, N, 0, V, 1, MUL, EP_MIN, 2, SUB},
       {2}},
      {"IF(x0 >= x1, x0, -x1)", {V, 0, V, 1, GE, V, 0, V, 1, NEG, EP_IF}, {}},
      {"FLOOR(x0 / 2) as FLOOR(0.5 x0) + x1", {N, 0, V, 0, MUL, EP_FLOOR, V, 1, ADD}, {0.5}},
      {"x0 < x1 OR x1 = 0", {V, 0, V, 1, EP_LTHAN, V, 1, N, 0, EP_EQUAL, EP_OR}, {0}},
      {"(x0 + x1) b", {V, 0, V, 1, ADD, V, 2, MUL}, {}},
      {"b^2 x0 - 3 b", {V, 2, N, 0, POW, V, 0, MUL, N, 1, V, 2, MUL, SUB}, {2, 3}},
      {"SIGN(x0) + 2 SIGN(x1)", {V, 0, EP_SIGN, N, 0, V, 1, EP_SIGN, MUL, ADD}, {2}},
      {"VLOOKUP exact over x0 (every key can match)",
       {V, 0, EP_VPUSH_NUM, 3, 0, 1, 2, EP_VPUSH_NUM, 3, 3, 4, 5, EP_VLOOKUP, 3, 0},
       {-1, 0, 1, 10, 20, 35}},
      {"SUMIF over the key x1", {V, 1, N, 0, N, 1, V, 0, N, 2, EP_SUMIF, 2}, {0, 1, 5}},
  };
  for (const Expr& e : cases) {
    const std::vector<double> lo = {-2, -2, 0}, up = {2, 2, 1};
    double best[2] = {1e300, -1e300};
    bool any = false;
    for (double a = -2; a <= 2; ++a)
      for (double b = -2; b <= 2; ++b)
        for (double c = 0; c <= up[2]; ++c) {
          const double v = value(e, {a, b, c});
          // A value of 1e30 (no match) cannot be reached by the MIP.
          if (std::isnan(v) || std::fabs(v) >= 1e29) continue;
          any = true;
          best[0] = std::min(best[0], v);
          best[1] = std::max(best[1], v);
        }
    ASSERT_TRUE(any) << e.what;
    // A mild big-M and delta, and the defaults.
    for (const double* s : {kMild, kDefaults}) {
      EXPECT_NEAR(solve(e, lo, up, "IIB", 1, s[0], s[1]), best[0], 1e-6)
          << e.what << " min with big-M " << s[0];
      EXPECT_NEAR(solve(e, lo, up, "IIB", -1, s[0], s[1]), best[1], 1e-6)
          << e.what << " max with big-M " << s[0];
    }
  }
}

TEST_F(Linearize, LinearizationReportCountsWhatWasAdded) {
  // ABS(x0) + MIN(x0, x1, x2) - y = 0.
  Lists l;
  l.objective(1, {V, 3});
  l.row('E', {V, 0, EP_ABS, V, 0, V, 1, V, 2, EP_MIN, 3, ADD, V, 3, SUB});
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 3), 0);
  ASSERT_EQ(l.load(model_, 4, {-5, -5, -5, -50}, {5, 5, 5, 50}), 0);
  int rowsBefore = 0, colsBefore = 0, intsBefore = 0, rows = 0, cols = 0, ints = 0;
  int objLen = -1, conLen = -1;
  int objMap[4] = {-1, -1, -1, -1}, conMap[4] = {-1, -1, -1, -1};
  ASSERT_EQ(QVgetLnzInfo(model_, &rowsBefore, &colsBefore, &intsBefore, &rows, &cols, &ints,
                         &objLen, &conLen, objMap, conMap),
            0);
  EXPECT_EQ(rowsBefore, 1);
  EXPECT_EQ(colsBefore, 4);
  EXPECT_EQ(intsBefore, 0);
  EXPECT_EQ(cols, 8);
  EXPECT_EQ(rows, 11);
  EXPECT_EQ(ints, 4);
  EXPECT_EQ(objLen, 0);
  EXPECT_EQ(conLen, 1);
  EXPECT_EQ(conMap[0], 0);
}

// A row that is the product x y alone prescribes only its sign: z, b1, b2
// and five rows replace it, and min x + y over x, y in [-2, 3] is that of
// the product's row, whether solved as a MIP or as the continuous problem
// (whose integers are the linearization's).
TEST_F(Linearize, WholeRowProductsKeepTheirSign) {
  struct Case {
    char kind;
    double best;  // min x + y with x y >= 0, <= 0 or = 0
  };
  const Case cases[] = {{'G', -4}, {'L', -2}, {'E', -2}};
  for (const Case& c : cases) {
    for (bool continuous : {false, true}) {
      QuorvModel* m = fresh_model();
      Lists l;
      l.objective(1, {V, 0, V, 1, ADD});
      l.row(c.kind, {V, 0, V, 1, MUL});
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 3), 0);
      ASSERT_EQ(l.load(m, 2, {-2, -2}, {3, 3}), 0) << c.kind;
      int rowsBefore = 0, colsBefore = 0, intsBefore = 0, rows = 0, cols = 0, ints = 0;
      ASSERT_EQ(QVgetLnzInfo(m, &rowsBefore, &colsBefore, &intsBefore, &rows, &cols, &ints,
                             nullptr, nullptr, nullptr, nullptr),
                0)
          << c.kind;
      EXPECT_EQ(rows, 5) << c.kind;
      EXPECT_EQ(cols, 3) << c.kind;
      EXPECT_EQ(ints, 2) << c.kind;
      int status = -1;
      std::vector<double> x(static_cast<size_t>(m->numCols));
      double objective = 0;
      if (continuous) {
        ASSERT_EQ(QVoptimize(m, 0, &status), 0) << c.kind;
        ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0) << c.kind;
        ASSERT_EQ(QVgetObjective(m, &objective), 0) << c.kind;
      } else {
        ASSERT_EQ(QVsolveMIP(m, &status), 0) << c.kind;
        ASSERT_EQ(QVgetMIPSolution(m, &objective, x.data()), 0) << c.kind;
      }
      EXPECT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM)
          << c.kind << " status " << status;
      EXPECT_NEAR(objective, c.best, 1e-6) << c.kind << (continuous ? " QVoptimize" : "");
      const double p = x[0] * x[1];
      if (c.kind == 'G') {
        EXPECT_GE(p, -1e-6) << c.kind;
      }
      if (c.kind == 'L') {
        EXPECT_LE(p, 1e-6) << c.kind;
      }
      if (c.kind == 'E') {
        EXPECT_NEAR(p, 0.0, 1e-6) << c.kind;
      }
      QVdeleteModel(&m);
    }
  }
}

TEST_F(Linearize, ModeOneLeavesLogicAlone) {
  // QV_IPARAM_NLP_LINEARZ 2: ABS is linearized, the comparison stays.
  Lists l;
  l.objective(1, {V, 2});
  l.row('E', {V, 0, EP_ABS, V, 0, N, 0, GE, V, 1, MUL, ADD, V, 2, SUB});
  l.numbers = {2};
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 2), 0);
  ASSERT_EQ(l.load(model_, 3, {-5, -5, -50}, {5, 5, 50}), 0);
  const CodeBuffer& b = model_->instr->constraints;
  const Words row0(b.words + b.start[0], b.words + b.end[0]);
  EXPECT_EQ(std::count(row0.begin(), row0.end(), EP_ABS), 0);
  EXPECT_EQ(std::count(row0.begin(), row0.end(), GE), 1);
  EXPECT_EQ(b.rowCount, 5);
}

}  // namespace

namespace {

using namespace loadtest;

class LinearizeRows : public LoadFixture {
 protected:
  const CodeBuffer& cons() const { return model_->instr->constraints; }
  Words row(int r) const { return Words(cons().words + cons().start[r], cons().words + cons().end[r]); }
};

// w - x y with w >= 0 as the row's only use of w: the product's sign is all
// that matters only when the row is an equality and w is unbounded above
// and nowhere else; otherwise the product stays (w - x y >= 0 with w in
// [0, 5] allows x = 1, y = -1, w = 0, which x y >= 0 would cut off).
TEST_F(LinearizeRows, ProductsWithASlackAreGivenUpOnlyWhereTheSetStaysTheSame) {
  struct Case {
    const char* what;
    char kind;
    double wUpper;
    bool objectiveUsesW;
    bool rewritten;
  };
  const Case cases[] = {
      {"'G' row, w in [0, 5]", 'G', 5, false, false},
      {"'E' row, w in [0, 5]", 'E', 5, false, false},
      {"'E' row, w unbounded above", 'E', 1e30, false, true},
      {"'E' row, w unbounded above but in the objective", 'E', 1e30, true, false},
  };
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    Lists l;
    l.numbers = {0};
    l.objective(1, c.objectiveUsesW ? Words{V, 2} : Words{V, 0, V, 1, ADD});
    l.row(c.kind, {V, 0, V, 1, MUL, N, 0, SUB, NEG, V, 2, ADD});
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 3), 0);
    ASSERT_EQ(l.load(m, 3, {-2, -2, 0}, {2, 2, c.wUpper}), 0) << c.what;
    const CodeBuffer& b = m->instr->constraints;
    const Words r0(b.words + b.start[0], b.words + b.end[0]);
    EXPECT_EQ(std::count(r0.begin(), r0.end(), MUL) == 0, c.rewritten) << c.what;
    EXPECT_EQ(m->instr->variables.count, c.rewritten ? 6 : 3) << c.what;
    QVdeleteModel(&m);
  }
}

TEST_F(LinearizeRows, RowsHoldingCopiedNonlinearCodeAreClassedNonlinear) {
  // y - ABS(SIN(x0)) = 0: the row x - P + N = 0 carries SIN(x0).
  Lists l;
  l.objective(1, {V, 1});
  l.row('E', {V, 1, V, 0, EP_SIN, EP_ABS, SUB});
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 3), 0);
  ASSERT_EQ(l.load(model_, 2, {-3, -5}, {3, 5}), 0);
  int withSin = 0;
  for (int r = 1; r < cons().rowCount; ++r) {
    const Words w = row(r);
    const bool sin = std::count(w.begin(), w.end(), EP_SIN) > 0;
    withSin += sin ? 1 : 0;
    EXPECT_EQ(cons().nonlinear[r] != 0, sin) << r;
  }
  EXPECT_EQ(withSin, 1);
}

TEST_F(LinearizeRows, ReformulationNeedsInstructionLists) {
  EXPECT_EQ(QVReformModel(nullptr), 2010);
  EXPECT_EQ(QVReformModel(model_), 2033);
  EXPECT_EQ(QVlinearizeModel(model_, 2), 2033);
  Lists l;
  l.objective(1, {V, 0, V, 0, MUL});
  l.row('L', {V, 0, N, 0, SUB});
  l.numbers = {1};
  ASSERT_EQ(l.load(model_, 1, {-3}, {3}), 0);
  EXPECT_EQ(QVReformModel(model_), 0);
}

}  // namespace
