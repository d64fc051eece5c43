// The LP presolve on small models: its undo records, its sweeps' edge cases,
// its log and progress items, and solutions through QVoptimize that match
// the unpresolved optimum with the original model's duals, reduced costs and
// basis.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "column_lp.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"
#include "solve/solve_frame.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::Col;

struct Lp {
  int sense;
  std::string types;
  std::vector<double> b;
  std::vector<Col> cols;
};

int load(QuorvModel* m, const Lp& lp) {
  return presolvetest::load_columns(m, lp.sense, lp.types.c_str(), lp.b, lp.cols);
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

class Presolve : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    if (child_ != nullptr) QVdeleteModel(&child_);
    mippresl_free_record(&record_);
    QVdeleteEnv(&env_);
  }
  QuorvModel* model(const Lp& lp) {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(load(m, lp), 0);
    EXPECT_EQ(model_ensure_solution(m), 0);
    return m;
  }
  // Runs the LP frame's presolve on m; returns its code, status in status_.
  int presolve(QuorvModel* m, int level = 126, int printLevel = 0) {
    mippresl_free_record(&record_);
    if (child_ != nullptr) QVdeleteModel(&child_);
    GenpreArgs args{m, &child_, &record_, level, 1000, printLevel, -1, &status_, 0, 0, 1};
    return genpre_presolve_lp(args);
  }
  // The records on the integer stack from the bottom, as (type, ints).
  std::vector<std::vector<int32_t>> records() {
    std::vector<std::vector<int32_t>> out;
    int32_t ic = record_.int_count;
    while (ic > 0) {
      int32_t ni = 0, nr = 0;
      if (mippresl_record_lengths(&record_, ic - 1, 1, &ni, &nr) == 0) break;
      out.insert(out.begin(), std::vector<int32_t>(record_.int_stack + ic - ni,
                                                   record_.int_stack + ic));
      ic -= ni;
    }
    return out;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* child_ = nullptr;
  PresolveRecord record_{};
  int32_t status_ = -9;
};

TEST_F(Presolve, SlackColumnOfAnUntouchedRowFoldsBack) {
  // r0: 2x + y + w <= 4 with w fixed at 1 (removed, so the model is reduced);
  // r1: x - y >= -8 keeps x and y out of singleton reductions.
  QuorvModel* m = model({1, "LG", {4, -8},
                         {{-1, 0, 10, {{0, 2}, {1, 1}}},
                          {-1, 0, 10, {{0, 1}, {1, -1}}},
                          {0, 1, 1, {{0, 1}}}}});
  ASSERT_EQ(presolve(m), 0);
  ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
  const auto recs = records();
  ASSERT_GE(recs.size(), 4u);
  // The slack columns are the columns after the model's three.
  EXPECT_EQ(recs[0], (std::vector<int32_t>{1, 0, 3, 14}));
  EXPECT_EQ(recs[1], (std::vector<int32_t>{-1, 1, 4, 14}));
  bool folded = false;
  for (size_t k = 0; k < recs.size(); ++k) {
    if (recs[k].back() != POSTSOLVE_SLACK_FOLDED || recs[k][1] != 0) continue;
    folded = true;
    EXPECT_EQ(recs[k], (std::vector<int32_t>{1, 0, 3, 15}));
  }
  EXPECT_TRUE(folded);
  // The real stack's top entries below the maps are the fold's [1, 0].
  int32_t ic = record_.int_count, rc = record_.real_count;
  bool sawReals = false;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    ASSERT_EQ(mippresl_record_lengths(&record_, ic - 1, 1, &ni, &nr), 1);
    const int32_t* top = record_.int_stack + ic - 1;
    if (*top == POSTSOLVE_SLACK_FOLDED && top[-2] == 0) {
      EXPECT_EQ(record_.real_stack[rc - 2], 1.0);
      EXPECT_EQ(record_.real_stack[rc - 1], 0.0);
      sawReals = true;
    }
    ic -= ni;
    rc -= nr;
  }
  EXPECT_TRUE(sawReals);
  QVdeleteModel(&m);
}

// Row 0: x0^2 + x1 <= 5, row 1: x2^2 + x3 = 0, from the evaluation callback
// of a nonlinear model; it may fail on row 0.
int rows_fde(QuorvModel*, void* user, int, int row, int, double* x, int, int*, int,
             double* value, double*, int* errors) {
  if (row == 0 && *static_cast<bool*>(user)) ++*errors;
  *value = row == 0 ? x[0] * x[0] + x[1] : x[2] * x[2] + x[3];
  return 0;
}

// Row 0 and 1 as the passes left them, before the slack columns fold back.
struct RowState {
  int16_t flags[2];
  int32_t sense[2];
  double rhs0;
  int32_t slack0;
};
RowState g_rows{};
void keep_rows(const LpPresolveWork* w, const char* label) {
  if (std::string(label) != "last rows") return;
  for (int i = 0; i < 2; ++i) {
    g_rows.flags[i] = w->lp->row_flags[i];
    g_rows.sense[i] = w->lp->row_sense[i];
  }
  g_rows.rhs0 = w->row_rhs[0];
  g_rows.slack0 = w->row_slack_col[0];
}

TEST_F(Presolve, NonlinearRowsWithFixedNonlinearColumnsBecomeLinear) {
  // x0 fixed at 2 leaves row 0 with its value 4 as a constant: x1 + s = 1
  // with a slack column s. Row 1 keeps x2 and loses its lower side, as the
  // free singleton x3 with cost 1 pushes the row down to it. A failing
  // evaluation at the fixed point makes the model infeasible.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    QuorvModel* m = model({1, "LE", {5, 0},
                           {{0, 2, 2, {{0, 1}}},
                            {-1, 0, 10, {{0, 1}}},
                            {0, 0, 10, {{1, 1}}},
                            {1, -kInf, kInf, {{1, 1}}}}});
    const int nlStarts[] = {0, 1, 1, 2, 2}, nlCounts[] = {1, 0, 1, 0}, nlRows[] = {0, 1};
    const double nlCoef[] = {1, 1};
    const int noObjCols[] = {0};
    ASSERT_EQ(QVloadNLPData(m, nlStarts, nlCounts, nlCoef, nlRows, 0, noObjCols, nullptr), 0);
    bool failing = fails;
    ASSERT_EQ(QVsetFDECallback(m, rows_fde, &failing), 0);
    g_rows = RowState{};
    genpre_set_pass_hook(keep_rows);
    mippresl_free_record(&record_);
    GenpreArgs args{m, &child_, &record_, 126, 1000, 0, -1, &status_, 1, 0, 0};
    (void)genpre_presolve_lp(args);
    genpre_set_pass_hook(nullptr);
    if (fails) {
      EXPECT_EQ(status_, PRESOLVE_INFEASIBLE);
    } else {
      EXPECT_EQ(g_rows.flags[0] & BB_ROW_NONLINEAR, 0);
      EXPECT_EQ(g_rows.sense[0], BB_SENSE_E);
      EXPECT_GT(g_rows.slack0, 0);
      EXPECT_DOUBLE_EQ(g_rows.rhs0, 1);
      EXPECT_NE(g_rows.flags[1] & BB_ROW_NONLINEAR, 0);
      EXPECT_EQ(g_rows.sense[1], BB_SENSE_G);
    }
    if (child_ != nullptr) QVdeleteModel(&child_);
    QVdeleteModel(&m);
  }
}

TEST_F(Presolve, QuadraticTermsOfAFixedColumnFoldIntoTheReducedModel) {
  // min x1 + 2 x2 + 2 x0^2 + x0 x2 + 5 x1 x2 with x0 fixed at 3;
  // row 0: x1 + x2 + 2 x0 x1 >= 1, row 1: x1 - x2 + x0^2 <= 5.
  QuorvModel* m = model({1, "GL", {1, 5},
                         {{0, 3, 3, {}},
                          {1, 0, 10, {{0, 1}, {1, 1}}},
                          {2, 0, 10, {{0, 1}, {1, -1}}}}});
  const int rows[] = {-1, -1, -1, 0, 1}, c1[] = {0, 0, 1, 0, 0}, c2[] = {0, 2, 2, 1, 0};
  const double q[] = {4, 1, 5, 2, 2};
  ASSERT_EQ(QVloadQCData(m, 5, rows, c1, c2, q), 0);
  GenpreArgs args{m, &child_, &record_, 126, 1000, 0, -1, &status_, 1, 0, 0};
  ASSERT_EQ(genpre_presolve_lp(args), 0);
  ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
  ASSERT_NE(child_, nullptr);
  int n = 0, rowsLeft = 0, nnz = 0, nqc = 0;
  ASSERT_EQ(QVgetDimensions(child_, &n, &rowsLeft, nullptr, &nnz, &nqc, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(rowsLeft, 2);
  int sense = 0;
  double constant = 0;
  std::vector<double> c(2), b(2), a(nnz + 1), l(2), u(2);
  std::vector<int> starts(3), idx(nnz + 1);
  char types[3] = {};
  ASSERT_EQ(QVgetLPData(child_, &sense, &constant, c.data(), b.data(), types, starts.data(),
                        nullptr, a.data(), idx.data(), l.data(), u.data()),
            0);
  // x0^2 of the objective: 0.5 * 4 * 9; x0 x2: 3 on x2's cost; x0 x1 in
  // row 0: 6 on x1's coefficient; x0^2 in row 1: 9 off its right-hand side.
  EXPECT_DOUBLE_EQ(constant, 18);
  EXPECT_DOUBLE_EQ(c[0], 1);
  EXPECT_DOUBLE_EQ(c[1], 5);
  EXPECT_EQ(std::string(types, 2), "GL");
  EXPECT_DOUBLE_EQ(b[0], 1);
  EXPECT_DOUBLE_EQ(b[1], -4);
  ASSERT_EQ(starts[1] - starts[0], 2);
  EXPECT_EQ(idx[starts[0]], 0);
  EXPECT_DOUBLE_EQ(a[starts[0]], 7);
  // The product of the two surviving columns stays, renumbered.
  ASSERT_EQ(nqc, 1);
  int qr = 9, q1 = 9, q2 = 9;
  double qv = 0;
  ASSERT_EQ(QVgetQCData(child_, &qr, &q1, &q2, &qv), 0);
  EXPECT_EQ(qr, -1);
  EXPECT_EQ(q1, 0);
  EXPECT_EQ(q2, 1);
  EXPECT_DOUBLE_EQ(qv, 5);

  QVdeleteModel(&m);
}

TEST_F(Presolve, ReducedQuadraticOptimumMapsBackWithItsReducedCosts) {
  // min x1 + 2 x2 + 2 x0^2 + x0 x2 + x1^2 + x1 x2 + x2^2 with x0 fixed at 3,
  // x1 + x2 >= 1 and x1 - x2 <= 0.5: solved reduced and postsolved, and
  // solved as it is.
  const Lp lp{1, "GL", {1, 0.5},
              {{0, 3, 3, {}}, {1, 0, 10, {{0, 1}, {1, 1}}}, {2, 0, 10, {{0, 1}, {1, -1}}}}};
  const int rows[] = {-1, -1, -1, -1, -1}, c1[] = {0, 0, 1, 1, 2}, c2[] = {0, 2, 1, 2, 2};
  const double q[] = {4, 1, 2, 1, 2};
  QuorvModel* m = model(lp);
  ASSERT_EQ(QVloadQCData(m, 5, rows, c1, c2, q), 0);
  GenpreArgs args{m, &child_, &record_, 126, 1000, 0, -1, &status_, 1, 0, 0};
  ASSERT_EQ(genpre_presolve_lp(args), 0);
  ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
  int st = 0;
  ASSERT_EQ(QVoptimize(child_, 0, &st), 0);
  ASSERT_EQ(genpre_postsolve_lp(child_, m, &record_, 0), 0);
  std::vector<double> x(3), d(3);
  ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(m, d.data()), 0);

  QuorvModel* plain = model(lp);
  ASSERT_EQ(QVloadQCData(plain, 5, rows, c1, c2, q), 0);
  ASSERT_EQ(QVsetModelIntParameter(plain, QV_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(QVoptimize(plain, 0, &st), 0);
  std::vector<double> px(3), pd(3);
  ASSERT_EQ(QVgetPrimalSolution(plain, px.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(plain, pd.data()), 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(x[j], px[j], 1e-6) << j;
    EXPECT_NEAR(d[j], pd[j], 1e-5) << j;
  }
  QVdeleteModel(&plain);
  QVdeleteModel(&m);
}

TEST_F(Presolve, EmptyEqualityRowWithinTheToleranceIsRemovedBeyondItInfeasible) {
  const struct {
    double rhs;
    int32_t status;
  } cases[] = {{5e-8, PRESOLVE_SOLVED}, {-5e-8, PRESOLVE_SOLVED}, {2e-7, PRESOLVE_INFEASIBLE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rhs);
    // 0 x = rhs, x in [0, 1] with cost 1.
    QuorvModel* m = model({1, "E", {c.rhs}, {{1, 0, 1, {{0, 0.0}}}}});
    ASSERT_EQ(presolve(m), 0);
    EXPECT_EQ(status_, c.status);
    QVdeleteModel(&m);
  }
}

TEST_F(Presolve, ForcingRowFixesItsColumnsAtTheirBounds) {
  // r0: x + y <= 2 with x in [1, 5] forces x = y = 1; r1 and r2 keep both
  // columns in rows that stay (their slacks' lower bounds are needed, so
  // x and y never become parallel singletons of r0). With y in [0.5, 5]
  // nothing is forced.
  for (double ylo : {1.0, 0.5}) {
    SCOPED_TRACE(ylo);
    const Lp lp{1, "LGG", {2, -3, -14},
                {{1, 1, 5, {{0, 1}, {1, 1}, {2, -1}}}, {2, ylo, 5, {{0, 1}, {1, -1}, {2, -2}}}}};
    QuorvModel* m = model(lp);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect_log, &log), 0);
    ASSERT_EQ(presolve(m, 126, 1), 0);
    const bool forcing = ylo == 1.0;
    EXPECT_EQ(log.find("\n spb") != std::string::npos, forcing) << log;
    EXPECT_NE(log.find("tpre       ncons      nvars"), std::string::npos);
    if (forcing) {
      bool sawRow = false;
      for (const auto& r : records())
        if (r.back() == POSTSOLVE_SPARSE_ROW && r[r.size() - 2] == 0) sawRow = true;
      EXPECT_TRUE(sawRow);
    }
    QVdeleteModel(&m);
    // Through QVoptimize the forced point is the optimum.
    m = model(lp);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    double x[2];
    ASSERT_EQ(QVgetPrimalSolution(m, x), 0);
    EXPECT_NEAR(x[0], 1, 1e-9);
    EXPECT_NEAR(x[1], ylo, 1e-9);
    QVdeleteModel(&m);
  }
}

TEST_F(Presolve, DoubletonSubstitutionGivesTheOriginalDualsAndBasis) {
  // min 2x + 3y (or max -2x - 3y), x + y = 10, x in [0, 4], y in [0, 100]:
  // x = 4 at its upper bound, y = 6 basic, row dual 3 (-3 in the max form),
  // reduced costs -1 and 0 (1 and 0).
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    QuorvModel* m =
        model({sense, "E", {10}, {{2.0 * sense, 0, 4, {{0, 1}}}, {3.0 * sense, 0, 100, {{0, 1}}}}});
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    double x[2], d[2], y[1];
    int cs[2], rs[1];
    ASSERT_EQ(QVgetPrimalSolution(m, x), 0);
    ASSERT_EQ(QVgetDualSolution(m, y), 0);
    ASSERT_EQ(QVgetReducedCosts(m, d), 0);
    ASSERT_EQ(QVgetBasis(m, cs, rs), 0);
    EXPECT_NEAR(x[0], 4, 1e-9);
    EXPECT_NEAR(x[1], 6, 1e-9);
    EXPECT_NEAR(y[0], 3 * sense, 1e-9);
    EXPECT_NEAR(d[0], -1 * sense, 1e-9);
    EXPECT_NEAR(d[1], 0, 1e-9);
    EXPECT_EQ(cs[0], -2);
    EXPECT_GE(cs[1], 0);
    EXPECT_LT(rs[0], 0);
    QVdeleteModel(&m);
  }
}

// A bound of -1e20 is infinite to the solvers: the split of a column merged
// with its row's slack never puts the column there (its partner would sit at
// 1e20 and the row's value would be lost to rounding).
TEST_F(Presolve, MergedSingletonsStayOffHugeBounds) {
  const Lp lp{1, "L", {-4}, {{0, -1e20, -1, {{0, 1}}}}};
  for (int level : {0, 2, 126}) {
    SCOPED_TRACE(level);
    QuorvModel* m = model(lp);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, level), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    double x = NAN, s = NAN;
    ASSERT_EQ(QVgetPrimalSolution(m, &x), 0);
    ASSERT_EQ(QVgetSlacks(m, &s), 0);
    EXPECT_LE(x, -4 + 1e-9);
    EXPECT_GT(x, -1e15);
    EXPECT_NEAR(s, -4 - x, 1e-9);
    QVdeleteModel(&m);
  }
}

// Small LPs with every row type and free, fixed and bounded-slack ("range")
// columns agree at presolve levels 0, 2 and 126: same optimum, a point that
// satisfies the model, reduced costs that are c - A'y, one basic entry per
// row.
TEST_F(Presolve, SmallModelsAgreeAcrossLevels) {
  const Lp cases[] = {
      // every row type; a free column; a fixed column
      {1, "LGEN", {8, 2, 3, 0},
       {{1, 0, 10, {{0, 1}, {1, 1}, {3, 1}}},
        {-1, -kInf, kInf, {{0, 1}, {2, 1}, {3, 5}}},
        {2, 1, 1, {{1, 1}, {2, 1}}},
        {0.5, 0, 3, {{0, 2}, {1, -1}}}}},
      // a ranged row as the MPS reader writes it: E row with a bounded slack
      {-1, "EL", {4, 6},
       {{3, 0, kInf, {{0, 1}, {1, 1}}},
        {2, 0, kInf, {{0, 1}, {1, 2}}},
        {0, -2, 0, {{0, 1}}}}},
      // a doubleton equality with a column singleton and a second row
      {1, "EGL", {10, 3, 12},
       {{2, 0, 4, {{0, 1}}},
        {3, 0, 100, {{0, 1}, {1, 1}, {2, 1}}},
        {1, 0, kInf, {{1, 1}, {2, 1}}}}},
      // an implied-free column singleton in an inequality row
      {1, "LG", {10, 2},
       {{-1, 0, kInf, {{0, 1}, {1, 1}}}, {1, 0, 5, {{0, 1}, {1, -1}}}, {0, 0, 1, {{1, 1}}}}},
  };
  int index = 0;
  for (const Lp& lp : cases) {
    SCOPED_TRACE(index++);
    double reference = NAN;
    for (int level : {0, 2, 126}) {
      SCOPED_TRACE(level);
      QuorvModel* m = model(lp);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, level), 0);
      int status = -1;
      ASSERT_EQ(QVoptimize(m, 0, &status), 0);
      ASSERT_EQ(status, QV_STATUS_OPTIMUM);
      double obj = NAN;
      ASSERT_EQ(QVgetObjective(m, &obj), 0);
      if (level == 0) reference = obj;
      EXPECT_NEAR(obj, reference, 1e-7 * (1 + std::fabs(reference)));
      const int n = static_cast<int>(lp.cols.size()), rows = static_cast<int>(lp.b.size());
      std::vector<double> x(n), d(n), y(rows), s(rows);
      std::vector<int> cs(n), rs(rows);
      ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
      ASSERT_EQ(QVgetReducedCosts(m, d.data()), 0);
      ASSERT_EQ(QVgetDualSolution(m, y.data()), 0);
      ASSERT_EQ(QVgetSlacks(m, s.data()), 0);
      ASSERT_EQ(QVgetBasis(m, cs.data(), rs.data()), 0);
      std::vector<double> act(rows, 0.0);
      int basics = 0;
      for (int j = 0; j < n; ++j) {
        const Col& c = lp.cols[j];
        EXPECT_GE(x[j], c.l - 1e-9);
        EXPECT_LE(x[j], c.u + 1e-9);
        double dj = c.c;
        for (auto [r, v] : c.e) {
          act[r] += v * x[j];
          dj -= v * y[r];
        }
        EXPECT_NEAR(d[j], dj, 1e-9) << j;
        if (cs[j] >= 0) ++basics;
      }
      for (int i = 0; i < rows; ++i) {
        const double r = lp.b[i] - act[i];
        EXPECT_NEAR(s[i], r, 1e-9) << i;
        const double lowest = lp.types[i] == 'L' ? -1e-9 : -kInf;
        const double highest = lp.types[i] == 'G' ? 1e-9 : kInf;
        EXPECT_GE(r, lp.types[i] == 'E' ? -1e-9 : lowest) << i;
        EXPECT_LE(r, lp.types[i] == 'E' ? 1e-9 : highest) << i;
        if (rs[i] >= 0) ++basics;
      }
      EXPECT_EQ(basics, rows);
      QVdeleteModel(&m);
    }
  }
}

// A model solved once and changed carries its basis into the next presolve:
// the second solve reaches the optimum of the changed model, as a solve
// without presolve does.
TEST_F(Presolve, ChangedModelIsPresolvedAgainFromItsBasis) {
  const Lp lp{1, "EGL", {10, 3, 12},
              {{2, 0, 4, {{0, 1}}},
               {3, 0, 100, {{0, 1}, {1, 1}, {2, 1}}},
               {1, 0, kInf, {{1, 1}, {2, 1}}}}};
  for (double rhs : {11.0, 9.0, 5.0}) {
    SCOPED_TRACE(rhs);
    double objective[2] = {NAN, NAN};
    for (int level : {0, 126}) {
      QuorvModel* m = model(lp);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, level), 0);
      int status = -1;
      ASSERT_EQ(QVoptimize(m, 0, &status), 0);
      const int row = 0;
      ASSERT_EQ(QVmodifyRHS(m, 1, &row, &rhs), 0);
      ASSERT_EQ(QVoptimize(m, 0, &status), 0);
      ASSERT_EQ(status, QV_STATUS_OPTIMUM);
      ASSERT_EQ(QVgetObjective(m, &objective[level == 0 ? 0 : 1]), 0);
      QVdeleteModel(&m);
    }
    EXPECT_NEAR(objective[1], objective[0], 1e-9);
  }
}

// While the presolve runs, a progress callback at location 12 reads its
// counts (items 1900 to 1905); a callback that asks to stop there ends the
// solve with 2023, a time limit reached there with 2017.
struct Progress {
  int calls = 0;
  int rows = -1, cols = -1, passes = -1;
  int stop = 0;
};
int progress_cb(QuorvModel* m, int location, void* data) {
  auto* p = static_cast<Progress*>(data);
  if (location != 12) return 0;
  if (++p->calls > 1) return p->stop;
  // The first call comes with the "ini" line, before any pass.
  QVgetCallbackInfo(m, 12, 1900, &p->passes);
  QVgetCallbackInfo(m, 12, 1902, &p->rows);
  QVgetCallbackInfo(m, 12, 1903, &p->cols);
  return p->stop;
}

TEST_F(Presolve, ProgressItemsAStopAndATimeLimitAtLocationTwelve) {
  const Lp lp{1, "E", {10}, {{2, 0, 4, {{0, 1}}}, {3, 0, 100, {{0, 1}}}}};
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop);
    QuorvModel* m = model(lp);
    Progress p;
    p.stop = stop;
    ASSERT_EQ(QVsetCallback(m, progress_cb, &p), 0);
    int status = -1;
    const int rc = QVoptimize(m, 0, &status);
    EXPECT_GT(p.calls, 0);
    EXPECT_EQ(p.passes, 0);
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(p.cols, 2);
    EXPECT_EQ(rc, stop ? 2023 : 0);
    int item = -1;
    EXPECT_EQ(QVgetCallbackInfo(m, 12, 1900, &item), 2009);  // only while presolve runs
    QVdeleteModel(&m);
  }
  // A time limit of 0 seconds is reached at the first line of the log.
  QuorvModel* m = model(lp);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, 0), 0);
  int status = -1;
  EXPECT_EQ(QVoptimize(m, 0, &status), 2017);
  EXPECT_EQ(solve_frame_presolve_record(m), nullptr);
  QVdeleteModel(&m);
}

}  // namespace

namespace {

// How far the substitutions of a record can magnify the child's errors: a
// column singleton x1 = 1e5 x2 + x5 leaves with its row and brings its
// row's coefficients along; a second one stacked on the first multiplies.
TEST_F(Presolve, SubstitutionGainFollowsTheRestoredColumns) {
  struct Case {
    const char* name;
    Lp lp;
    double gain;
  };
  const Case cases[] = {
      {"nothing substituted",
       {1, "LG", {4, -8},
        {{-1, 0, 10, {{0, 2}, {1, 1}}}, {-1, 0, 10, {{0, 1}, {1, -1}}}, {0, 1, 1, {{0, 1}}}}},
       1.0},
      // r0: x1 − 1e5 x2 − x5 = 0; r1: x2 + x5 ≥ 1 keeps x2 and x5.
      {"one large multiplier",
       {1, "EG", {0, 1},
        {{0, 0, kInf, {{0, 1}}},
         {1, 0, 10, {{0, -1e5}, {1, 1}}},
         {2, 0, 10, {{0, -1}, {1, 1}}}}},
       1.0 + 1e5 + 1.0},
      // r0: x1 − 100 x2 − x5 = 0 and r1: x2 − 100 x3 − x5 = 0; x1 leaves
      // first and x2 after it, so x1 takes x2's gain a hundred times.
      {"a chain",
       {1, "EEG", {0, 0, 1},
        {{0, 0, kInf, {{0, 1}}},
         {0, 0, kInf, {{0, -100}, {1, 1}}},
         {1, 0, 10, {{1, -100}, {2, 1}}},
         {2, 0, 10, {{0, -1}, {1, -1}, {2, 1}}}}},
       1.0 + 100.0 * (1.0 + 100.0 + 1.0) + 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvModel* m = model(c.lp);
    ASSERT_EQ(presolve(m), 0);
    EXPECT_NEAR(genpre_substitution_gain(&record_), c.gain, 1e-9 * c.gain);
    QVdeleteModel(&m);
  }
  EXPECT_EQ(genpre_substitution_gain(nullptr), 1.0);
}

}  // namespace
