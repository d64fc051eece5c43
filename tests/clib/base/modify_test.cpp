// Changing a loaded model in place: each change on a solved LP gives the
// optimum of the changed model, the calls that write into the kept simplex
// work object warm-start the next solve from its basis, the solution records
// are marked stale call by call, a rejected call changes nothing, and the
// matrix, cone and set storage moves as it must.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/modify.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTol = 1e-7;

class ModifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    // The kept simplex work object belongs to a model solved as given.
    ASSERT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    m_ = QVcreateModel(env_, &code);
    ASSERT_NE(m_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // max 3x + 5y  s.t.  x <= 4,  2y <= 12,  3x + 2y <= 18,  x, y >= 0: the
  // optimum 36 at (2, 6) with x, y and the first row's slack basic.
  void load_wyndor(double upperY = kInf, double lowerY = 0.0) {
    const double c[] = {3, 5};
    const double b[] = {4, 12, 18};
    const int starts[] = {0, 2, 4};
    const int rows[] = {0, 2, 1, 2};
    const double a[] = {1, 3, 2, 2};
    const double lo[] = {0, lowerY};
    const double up[] = {kInf, upperY};
    ASSERT_EQ(QVloadLPData(m_, 3, 2, -1, 0.0, c, b, "LLL", 4, starts, nullptr, a, rows, lo, up),
              0);
  }

  // A fresh model in place of the current one.
  void renew() {
    ASSERT_EQ(QVdeleteModel(&m_), 0);
    int code = -1;
    m_ = QVcreateModel(env_, &code);
    ASSERT_NE(m_, nullptr);
  }

  // Dual simplex unless the method is given.
  int solve(int method = 2) {
    int status = -1;
    EXPECT_EQ(QVoptimize(m_, method, &status), 0);
    return status;
  }
  double objective() {
    double v = 0.0;
    EXPECT_EQ(QVgetInfo(m_, QV_DINFO_POBJ, &v), 0);
    return v;
  }
  int iterations() {
    int v = -1;
    EXPECT_EQ(QVgetInfo(m_, QV_IINFO_SIM_ITER, &v), 0);
    return v;
  }
  void solve_wyndor(double upperY = kInf, double lowerY = 0.0) {
    load_wyndor(upperY, lowerY);
    ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
    ASSERT_NEAR(objective(), 36.0, kTol);
    ASSERT_NE(m_->spxWork, nullptr);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* m_ = nullptr;
};

// ---------------------------------------------------------------------------
// Each call on the solved LP: the new optimum, whether the work object was
// kept, and, where it was, a warm start from the kept basis.

struct WarmCase {
  const char* name;
  std::function<int(QuorvModel*)> change;
  double optimum;
  bool kept;          // the work object survives the call
  int maxIterations;  // of the solve after the call, when kept
  int method = 2;     // of that solve: the primal suits a cost change
};

const int kRow0[] = {0};
const int kRow2[] = {2};
const int kColX[] = {0};
const int kColY[] = {1};

// One-entry calls as table entries.
using Change = std::function<int(QuorvModel*)>;
Change rhs(int row, double v) {
  return [row, v](QuorvModel* m) { return QVmodifyRHS(m, 1, &row, &v); };
}
Change row_type(int row, char type) {
  return [row, type](QuorvModel* m) { return QVmodifyConstraintType(m, 1, &row, &type); };
}
Change col_type(int col, char type) {
  return [col, type](QuorvModel* m) { return QVmodifyVariableType(m, 1, &col, &type); };
}
Change upper(int col, double v) {
  return [col, v](QuorvModel* m) { return QVmodifyUpperBounds(m, 1, &col, &v); };
}
Change lower(int col, double v) {
  return [col, v](QuorvModel* m) { return QVmodifyLowerBounds(m, 1, &col, &v); };
}
Change cost(int col, double v) {
  return [col, v](QuorvModel* m) { return QVmodifyObjective(m, 1, &col, &v); };
}

Change aij(int row, int col, double v) {
  return [row, col, v](QuorvModel* m) { return QVmodifyAij(m, row, col, v); };
}
Change obj_constant(double v) {
  return [v](QuorvModel* m) { return QVmodifyObjConstant(m, v); };
}

const WarmCase kWarmCases[] = {
    // The basis stays optimal: no iteration at all.
    {"rhs_in_range", rhs(2, 19), 37.0, true, 0},
    {"rhs_second_row", rhs(1, 10), 33.0, true, 0},
    {"cost_in_range", cost(0, 4), 38.0, true, 0, 1},
    // A basis change or two from the kept basis.
    {"cost_new_vertex", cost(0, 10), 55.0, true, 1, 1},
    {"upper_cuts_basic", upper(1, 5), 33.0, true, 1},
    {"lower_cuts_basic", lower(0, 3), 31.5, true, 1},
    {"binary_type_sets_upper", col_type(0, 'B'), 33.0, true, 1},
    {"row_l_to_g", row_type(2, 'G'), 42.0, true, 2},
    // Calls that release the work object.
    {"row_l_to_e", row_type(0, 'E'), 27.0, false, 0},
    {"row_to_n", row_type(2, 'N'), 42.0, false, 0},
    {"coefficient", aij(2, 0, 1.0), 42.0, false, 0},
    {"objective_constant", obj_constant(10.0), 46.0, false, 0},
};

class ModifyWarmTest : public ModifyTest, public ::testing::WithParamInterface<WarmCase> {};

TEST_P(ModifyWarmTest, ResolvesToTheChangedOptimum) {
  const WarmCase& c = GetParam();
  solve_wyndor();
  ASSERT_EQ(c.change(m_), 0);
  if (c.kept) {
    ASSERT_NE(m_->spxWork, nullptr);
    EXPECT_EQ(m_->spxWork->workStatus, SPX_STATUS_RUNNING);
  } else {
    EXPECT_EQ(m_->spxWork, nullptr);
  }
  ASSERT_EQ(solve(c.method), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), c.optimum, kTol);
  if (c.kept) {
    EXPECT_LE(iterations(), c.maxIterations);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, ModifyWarmTest, ::testing::ValuesIn(kWarmCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same optimum as the changed model loaded and solved from scratch, and
// the warm start needs no more iterations than the cold solve.
TEST_F(ModifyTest, WarmStartAfterSeveralChangesMatchesColdSolve) {
  solve_wyndor();
  const double rhs[] = {16};
  const double cost[] = {6};
  const double up[] = {3.5};
  ASSERT_EQ(QVmodifyRHS(m_, 1, kRow2, rhs), 0);
  ASSERT_EQ(QVmodifyObjective(m_, 1, kColX, cost), 0);
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColX, up), 0);
  ASSERT_NE(m_->spxWork, nullptr);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  const double warm = objective();
  const int warmIterations = iterations();

  int code = -1;
  QuorvModel* cold = QVcreateModel(env_, &code);
  ASSERT_NE(cold, nullptr);
  const double c[] = {6, 5};
  const double b[] = {4, 12, 16};
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 2, 1, 2};
  const double a[] = {1, 3, 2, 2};
  const double lo[] = {0, 0};
  const double hi[] = {3.5, kInf};
  ASSERT_EQ(QVloadLPData(cold, 3, 2, -1, 0.0, c, b, "LLL", 4, starts, nullptr, a, rows, lo, hi), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(cold, 2, &status), 0);
  double coldObj = 0.0;
  int coldIterations = -1;
  ASSERT_EQ(QVgetInfo(cold, QV_DINFO_POBJ, &coldObj), 0);
  ASSERT_EQ(QVgetInfo(cold, QV_IINFO_SIM_ITER, &coldIterations), 0);
  EXPECT_NEAR(warm, coldObj, kTol);
  EXPECT_LE(warmIterations, coldIterations);
  EXPECT_EQ(QVdeleteModel(&cold), 0);
}

// ---------------------------------------------------------------------------
// The work object, written in place: scaled right-hand sides with the 'G'
// rows negated, costs in minimisation form, negated columns.

TEST_F(ModifyTest, RhsOfGRowIsStoredNegatedAndScaled) {
  solve_wyndor();
  ASSERT_EQ(QVmodifyConstraintType(m_, 1, kRow2, "G"), 0);
  const double v[] = {20};
  ASSERT_EQ(QVmodifyRHS(m_, 1, kRow2, v), 0);
  SimplexWork* w = m_->spxWork;
  ASSERT_NE(w, nullptr);
  const double scale = w->rowScale != nullptr ? w->rowScale[2] : 1.0;
  EXPECT_EQ(w->rhs[2], -scale * 20.0);
  EXPECT_EQ(w->recomputeDuals, 1);
  EXPECT_EQ(m_->rhs[2], 20.0);
  // 3x + 2y >= 20 with x <= 4, y <= 6: the optimum stays at (4, 6).
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 42.0, kTol);
}

// A free row that becomes an 'L' row keeps the work object: its logical gets
// the lower bound 0.
TEST_F(ModifyTest, NeutralRowBecomesBinding) {
  const double c[] = {3, 5};
  const double b[] = {4, 12, 18};
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 2, 1, 2};
  const double a[] = {1, 3, 2, 2};
  ASSERT_EQ(QVloadLPData(m_, 3, 2, -1, 0.0, c, b, "LLN", 4, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  ASSERT_NEAR(objective(), 42.0, kTol);
  SimplexWork* w = m_->spxWork;
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(QVmodifyConstraintType(m_, 1, kRow2, "L"), 0);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->lower[w->numCols + 2], 0.0);
  EXPECT_EQ(w->upper[w->numCols + 2], w->infinity);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 36.0, kTol);
}

TEST_F(ModifyTest, CostIsScaledAndTurnedForMaximisation) {
  solve_wyndor();
  const double v[] = {7};
  ASSERT_EQ(QVmodifyObjective(m_, 1, kColY, v), 0);
  SimplexWork* w = m_->spxWork;
  ASSERT_NE(w, nullptr);
  const double scale = w->colScale != nullptr ? w->colScale[1] : 1.0;
  EXPECT_EQ(w->cost[1], -7.0 * scale * w->objScale);
}

// A column bounded above only is stored negated: the lower-bound call negates
// it in place, the upper-bound call then moves its (mirrored) work lower
// bound, and one that becomes free releases the object.
TEST_F(ModifyTest, LowerBoundToMinusInfinityNegatesTheColumn) {
  solve_wyndor(10.0);
  SimplexWork* w = m_->spxWork;
  const double scale = w->colScale != nullptr ? w->colScale[1] : 1.0;
  const double before = w->columns->vec[1].value[0];
  const double minus[] = {-kInf};
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColY, minus), 0);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->flipFlag[1], 1);
  EXPECT_EQ(w->flipList[w->flipCount - 1], 1);
  EXPECT_EQ(w->lower[1], -10.0 / scale);
  EXPECT_EQ(w->upper[1], w->infinity);
  EXPECT_EQ(w->columns->vec[1].value[0], -before);
  EXPECT_EQ(w->recomputeDuals, 1);  // y is basic: its factor is made again
  EXPECT_EQ(m_->lower[1], -kInf);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 36.0, kTol);

  // A cost on the negated column is turned twice (maximisation, negation):
  // max 3x + y has its optimum 15 at (4, 3).
  const double one[] = {1};
  ASSERT_EQ(QVmodifyObjective(m_, 1, kColY, one), 0);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->cost[1], scale * w->objScale);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 15.0, kTol);
  const double back[] = {5};
  ASSERT_EQ(QVmodifyObjective(m_, 1, kColY, back), 0);

  // y <= 5 on the negated column: its work lower bound is -5.
  const double five[] = {5};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, five), 0);
  ASSERT_NE(m_->spxWork, nullptr);
  EXPECT_EQ(m_->spxWork->lower[1], -5.0 / scale);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 33.0, kTol);

  const double none[] = {kInf};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, none), 0);
  EXPECT_EQ(m_->spxWork, nullptr);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 36.0, kTol);
}

// A column free below that gains a finite upper bound, and a binding lower
// bound on a column at its upper bound: both solve to the right optimum.
TEST_F(ModifyTest, BoundsOnFreeAndNegatedColumnsGiveTheRightOptimum) {
  solve_wyndor(kInf, -kInf);
  const double three[] = {3};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, three), 0);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 27.0, kTol);  // (4, 3)
  const double lo[] = {3};
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColY, lo), 0);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), 27.0, kTol);  // y fixed at 3
}

// ---------------------------------------------------------------------------
// Invalidation, call by call

enum class Mip { kUntouched, kUnknown, kReleased };

struct InvalidationCase {
  const char* name;
  std::function<int(QuorvModel*)> change;
  int modelStatus;
  int basicStatus;
  int primalStatus;
  bool methodCleared;
  Mip mip;
  bool workKept;
  bool loadStateSet;  // loadState becomes 14
};

const InvalidationCase kInvalidationCases[] = {
    // name, call, model, basic, primal, method cleared, MIP, work kept, loadState set
    {"aij", aij(0, 0, 2.0), 14, 14, 12, true, Mip::kUnknown, false, true},
    {"rhs", rhs(0, 5), 14, 14, 12, true, Mip::kUnknown, true, true},
    {"row_type", row_type(2, 'G'), 14, 14, 14, false, Mip::kUnknown, true, true},
    {"variable_type", col_type(1, 'I'), 2, 2, 2, false, Mip::kReleased, true, false},
    {"upper_bound", upper(0, 9), 14, 14, 12, true, Mip::kUnknown, true, true},
    {"objective", cost(0, 2), 12, 14, 12, true, Mip::kReleased, true, true},
    {"objective_constant", obj_constant(1.0), 2, 2, 2, false, Mip::kUntouched, false, false},
};

class ModifyInvalidationTest : public ModifyTest,
                               public ::testing::WithParamInterface<InvalidationCase> {};

TEST_P(ModifyInvalidationTest, MarksTheRecordsAsItsCallDoes) {
  const InvalidationCase& c = GetParam();
  solve_wyndor();
  ASSERT_EQ(model_ensure_mip_solution(m_), 0);
  m_->mipsol->MIPstatus = QV_STATUS_OPTIMUM;
  m_->loadState = QV_STATUS_OPTIMUM;  // shows whether the call sets it
  LpSolution* sol = m_->sol;
  sol->method = 3;
  ASSERT_EQ(sol->model_status, QV_STATUS_OPTIMUM);

  ASSERT_EQ(c.change(m_), 0);
  EXPECT_EQ(sol->model_status, c.modelStatus);
  EXPECT_EQ(sol->basicStatus, c.basicStatus);
  EXPECT_EQ(sol->primalStatus, c.primalStatus);
  EXPECT_EQ(sol->method, c.methodCleared ? 0 : 3);
  switch (c.mip) {
    case Mip::kUntouched:
      ASSERT_NE(m_->mipsol, nullptr);
      EXPECT_EQ(m_->mipsol->MIPstatus, QV_STATUS_OPTIMUM);
      break;
    case Mip::kUnknown:
      ASSERT_NE(m_->mipsol, nullptr);
      EXPECT_EQ(m_->mipsol->MIPstatus, QV_STATUS_UNKNOWN);
      break;
    case Mip::kReleased:
      EXPECT_EQ(m_->mipsol, nullptr);
      break;
  }
  EXPECT_EQ(m_->spxWork != nullptr, c.workKept);
  EXPECT_EQ(m_->loadState, c.loadStateSet ? QV_STATUS_LOADED : QV_STATUS_OPTIMUM);
}

INSTANTIATE_TEST_SUITE_P(Calls, ModifyInvalidationTest, ::testing::ValuesIn(kInvalidationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While the branch-and-bound runs on the model its incumbent is not touched.
TEST_F(ModifyTest, IncumbentUntouchedWhileMipActive) {
  solve_wyndor();
  ASSERT_EQ(model_ensure_mip_solution(m_), 0);
  m_->mipsol->MIPstatus = QV_STATUS_OPTIMUM;
  m_->LPPam->mipActive = 1;
  const double v[] = {7};
  EXPECT_EQ(QVmodifyUpperBounds(m_, 1, kColX, v), 0);
  EXPECT_EQ(QVmodifyObjective(m_, 1, kColX, v), 0);
  ASSERT_NE(m_->mipsol, nullptr);
  EXPECT_EQ(m_->mipsol->MIPstatus, QV_STATUS_OPTIMUM);
  m_->LPPam->mipActive = 0;
}

TEST_F(ModifyTest, RebuildOnChangeReleasesInsteadOfUpdating) {
  const Change calls[] = {rhs(2, 19), row_type(2, 'G'), upper(1, 5), cost(0, 4)};
  for (const auto& call : calls) {
    renew();
    solve_wyndor();
    m_->spxWork->rebuildOnChange = 1;
    ASSERT_EQ(call(m_), 0);
    EXPECT_EQ(m_->spxWork, nullptr);
  }
}

TEST_F(ModifyTest, ObjConstantShiftsStoredObjectives) {
  solve_wyndor();
  ASSERT_EQ(model_ensure_mip_solution(m_), 0);
  m_->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
  m_->mipsol->MIPobjval = 30.0;
  ASSERT_EQ(QVmodifyObjConstant(m_, 10.0), 0);
  EXPECT_NEAR(objective(), 46.0, kTol);
  EXPECT_EQ(m_->mipsol->MIPobjval, 40.0);
  EXPECT_EQ(m_->objConst, 10.0);
}

// ---------------------------------------------------------------------------
// Rejected calls change nothing: the data, the records and the work object
// stay as they were, also when the bad entry is not the first.

struct RejectCase {
  const char* name;
  std::function<int(QuorvModel*)> call;
  int code;
};

const int kGoodThenBadRow[] = {0, 7};
const int kGoodThenBadCol[] = {0, 5};
const int kBothRows[] = {0, 1};
const int kBothCols[] = {0, 1};
const double kTwoValues[] = {1, 2};

const RejectCase kRejectCases[] = {
    {"rhs_row",
     [](QuorvModel* m) { return QVmodifyRHS(m, 2, kGoodThenBadRow, kTwoValues); },
     QVERR_INDEX_RANGE},
    {"row_type_row",
     [](QuorvModel* m) { return QVmodifyConstraintType(m, 2, kGoodThenBadRow, "GG"); },
     QVERR_INDEX_RANGE},
    {"row_type_letter",
     [](QuorvModel* m) { return QVmodifyConstraintType(m, 2, kBothRows, "GX"); },
     QVERR_PARAM_RANGE},
    // The binary type would clamp the first column's upper bound.
    {"column_type_letter",
     [](QuorvModel* m) { return QVmodifyVariableType(m, 2, kBothCols, "BQ"); },
     QVERR_PARAM_RANGE},
    {"objective_column",
     [](QuorvModel* m) { return QVmodifyObjective(m, 2, kGoodThenBadCol, kTwoValues); },
     QVERR_INDEX_RANGE},
    {"upper_column",
     [](QuorvModel* m) { return QVmodifyUpperBounds(m, 2, kGoodThenBadCol, kTwoValues); },
     QVERR_INDEX_RANGE},
    {"lower_column",
     [](QuorvModel* m) { return QVmodifyLowerBounds(m, 2, kGoodThenBadCol, kTwoValues); },
     QVERR_INDEX_RANGE},
    {"coefficient_row",
     [](QuorvModel* m) { return QVmodifyAj(m, 0, 2, kGoodThenBadRow, kTwoValues); },
     QVERR_INDEX_RANGE},
    {"coefficient_column", aij(0, 2, 1.0), QVERR_INDEX_RANGE},
    {"null_values", [](QuorvModel* m) { return QVmodifyRHS(m, 1, kRow0, nullptr); },
     QVERR_NULL_POINTER},
};

class ModifyRejectTest : public ModifyTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(ModifyRejectTest, ChangesNothing) {
  const RejectCase& c = GetParam();
  solve_wyndor();
  struct Snapshot {
    std::vector<double> rhs, lower, upper, obj, values;
    std::string rowTypes, colTypes;
    int modelStatus, basicStatus, nnz;
  };
  auto take = [&] {
    Snapshot s;
    s.rhs.assign(m_->rhs, m_->rhs + 3);
    s.lower.assign(m_->lower, m_->lower + 2);
    s.upper.assign(m_->upper, m_->upper + 2);
    s.obj.assign(m_->objCoef, m_->objCoef + 2);
    s.values.assign(m_->aValues, m_->aValues + m_->colStart[2]);
    s.rowTypes.assign(m_->rowTypes, 3);
    s.colTypes = m_->colTypes != nullptr ? std::string(m_->colTypes, 2) : "";
    s.modelStatus = m_->sol->model_status;
    s.basicStatus = m_->sol->basicStatus;
    s.nnz = m_->nnz;
    return s;
  };
  const Snapshot before = take();
  SimplexWork* work = m_->spxWork;
  const std::vector<double> workRhs(work->rhs, work->rhs + 3);
  const std::vector<double> workLower(work->lower, work->lower + 5);
  const std::vector<double> workUpper(work->upper, work->upper + 5);
  const std::vector<double> workCost(work->cost, work->cost + 5);
  EXPECT_EQ(c.call(m_), c.code);
  const Snapshot after = take();
  EXPECT_EQ(after.rhs, before.rhs);
  EXPECT_EQ(after.lower, before.lower);
  EXPECT_EQ(after.upper, before.upper);
  EXPECT_EQ(after.obj, before.obj);
  EXPECT_EQ(after.values, before.values);
  EXPECT_EQ(after.rowTypes, before.rowTypes);
  EXPECT_EQ(after.colTypes, before.colTypes);
  EXPECT_EQ(after.nnz, before.nnz);
  EXPECT_EQ(after.modelStatus, before.modelStatus);
  EXPECT_EQ(after.basicStatus, before.basicStatus);
  ASSERT_EQ(m_->spxWork, work);
  EXPECT_EQ(work->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(std::vector<double>(work->rhs, work->rhs + 3), workRhs);
  EXPECT_EQ(std::vector<double>(work->lower, work->lower + 5), workLower);
  EXPECT_EQ(std::vector<double>(work->upper, work->upper + 5), workUpper);
  EXPECT_EQ(std::vector<double>(work->cost, work->cost + 5), workCost);
}

INSTANTIATE_TEST_SUITE_P(Calls, ModifyRejectTest, ::testing::ValuesIn(kRejectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bounds

TEST_F(ModifyTest, NanBoundsAreStoredAsTheLoaderStoresThem) {
  load_wyndor(5.0, 1.0);
  const double nan[] = {std::numeric_limits<double>::quiet_NaN()};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, nan), 0);
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColY, nan), 0);
  EXPECT_EQ(m_->upper[1], kInf);
  EXPECT_EQ(m_->lower[1], -kInf);
  const double big[] = {5e30};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColX, big), 0);
  EXPECT_EQ(m_->upper[0], kInf);
}

TEST_F(ModifyTest, UnchangedBoundsKeepEverything) {
  solve_wyndor();
  SimplexWork* w = m_->spxWork;
  const int cols[] = {0, 1};
  const double up[] = {kInf, 2e30};  // both stored as 1e30 already
  ASSERT_EQ(QVmodifyUpperBounds(m_, 2, cols, up), 0);
  EXPECT_EQ(m_->sol->model_status, QV_STATUS_OPTIMUM);
  EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_OPTIMUM);
  EXPECT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
}

// Statuses of the changed columns in the solution's basis and in the work
// object.
TEST_F(ModifyTest, ColumnStatusesFollowTheBounds) {
  // min -x - y on x <= 4, y <= 6 with a loose row: both columns end at
  // their upper bounds, y (no lower bound) stored negated.
  const double c[] = {-1, -1};
  const double b[] = {100};
  const int starts[] = {0, 1, 2};
  const int rows[] = {0, 0};
  const double a[] = {1, 1};
  const double lo[] = {0, -kInf};
  const double up[] = {4, 6};
  ASSERT_EQ(QVloadLPData(m_, 1, 2, 1, 0.0, c, b, "L", 2, starts, nullptr, a, rows, lo, up), 0);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  ASSERT_EQ(m_->sol->colBasis[0], QV_BASTYPE_ATUP);
  ASSERT_EQ(m_->sol->colBasis[1], QV_BASTYPE_ATUP);
  SimplexWork* w = m_->spxWork;
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->flipFlag[1], 1);

  // x loses its upper bound: at its (finite) lower bound now.
  const double none[] = {kInf};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColX, none), 0);
  EXPECT_EQ(m_->sol->colBasis[0], QV_BASTYPE_ATLO);
  EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_LOADED);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->upper[0], w->infinity);
  EXPECT_EQ(w->basisStatus[0], SPX_AT_LOWER);
  EXPECT_EQ(w->savedStatus[0], SPX_AT_LOWER);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);

  // y, stored negated, gets a new upper bound: its mirrored work lower
  // bound moves and its status stays at that bound.
  const double five[] = {5};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, five), 0);
  const double scale = w->colScale != nullptr ? w->colScale[1] : 1.0;
  EXPECT_EQ(w->lower[1], -5.0 / scale);
  EXPECT_EQ(w->basisStatus[1], SPX_AT_LOWER);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), -100.0, kTol);

  // A finite lower bound on the negated column is its work upper bound; y
  // stays at its upper bound 5, which is the work lower bound.
  ASSERT_EQ(m_->sol->colBasis[1], QV_BASTYPE_ATUP);
  const double two[] = {2};
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColY, two), 0);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->upper[1], -2.0 / scale);
  EXPECT_EQ(w->basisStatus[1], SPX_AT_LOWER);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), -100.0, kTol);
  EXPECT_EQ(iterations(), 0);
  const double minus[] = {-kInf};
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColY, minus), 0);

  // y loses its upper bound too: free, and the work object goes.
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, none), 0);
  EXPECT_EQ(m_->spxWork, nullptr);
  const double back[] = {4};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColX, back), 0);
  const double six[] = {6};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, six), 0);
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective(), -10.0, kTol);
}

// Finite bounds written into the work object in its scaled units.
TEST_F(ModifyTest, WorkBoundsAreScaled) {
  solve_wyndor();
  SimplexWork* w = m_->spxWork;
  const double sx = w->colScale != nullptr ? w->colScale[0] : 1.0;
  const double sy = w->colScale != nullptr ? w->colScale[1] : 1.0;
  const double five[] = {5};
  const double one[] = {1};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, five), 0);
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColX, one), 0);
  ASSERT_EQ(m_->spxWork, w);
  EXPECT_EQ(w->upper[1], 5.0 / sy);
  EXPECT_EQ(w->lower[0], 1.0 / sx);
  const double none[] = {kInf};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 1, kColY, none), 0);
  EXPECT_EQ(w->upper[1], w->infinity);
}

TEST_F(ModifyTest, SemicontinuousColumnBoundsAreRefused) {
  load_wyndor(10.0);
  const int sc[] = {1};
  const double scLo[] = {1};
  const double scUp[] = {8};
  ASSERT_EQ(QVloadSemiContData(m_, 1, sc, scLo, scUp), 0);
  const double v[] = {7};
  EXPECT_EQ(QVmodifyUpperBounds(m_, 1, kColY, v), QVERR_INPUT_RANGE);
  EXPECT_EQ(QVmodifyLowerBounds(m_, 1, kColY, v), QVERR_INPUT_RANGE);
  EXPECT_EQ(m_->upper[1], 8.0);
}

TEST_F(ModifyTest, BinaryTypeClampsBounds) {
  load_wyndor(5.0, 0.0);
  ASSERT_EQ(QVmodifyVariableType(m_, 1, kColY, "B"), 0);
  EXPECT_EQ(m_->upper[1], 1.0);
  EXPECT_EQ(m_->colTypes[1], 'B');
  EXPECT_EQ(m_->colTypes[0], 'C');
  const double lo[] = {2};
  ASSERT_EQ(QVmodifyLowerBounds(m_, 1, kColX, lo), 0);
  EXPECT_EQ(QVmodifyVariableType(m_, 1, kColX, "B"), QVERR_INPUT_RANGE);
  EXPECT_EQ(m_->colTypes[0], 'C');
}

// ---------------------------------------------------------------------------
// Coefficients

// Two columns with spare room behind the first only: column 0 holds rows 0
// and 2 in slots 0..3, column 1 holds rows 0, 1, 2 in slots 4..6.
class ModifyMatrixTest : public ModifyTest {
 protected:
  void SetUp() override {
    ModifyTest::SetUp();
    const double c[] = {1, 1};
    const double b[] = {10, 10, 10};
    const int starts[] = {0, 4, 7};
    const int lens[] = {2, 3};
    const int rows[] = {0, 2, 0, 0, 0, 1, 2};
    const double a[] = {1, 3, 0, 0, 4, 5, 6};
    ASSERT_EQ(QVloadLPData(m_, 3, 2, 1, 0.0, c, b, "LLL", 7, starts, lens, a, rows, nullptr,
                           nullptr),
              0);
  }
  std::vector<std::pair<int, double>> column(int j) {
    std::vector<std::pair<int, double>> out;
    for (int k = 0; k < m_->colLen[j]; ++k)
      out.emplace_back(m_->rowIndex[m_->colStart[j] + k], m_->aValues[m_->colStart[j] + k]);
    return out;
  }
  using Column = std::vector<std::pair<int, double>>;
};

TEST_F(ModifyMatrixTest, ReplaceRemoveAndInsert) {
  ASSERT_EQ(QVmodifyAij(m_, 2, 0, 7.0), 0);
  EXPECT_EQ(column(0), (Column{{0, 1}, {2, 7}}));
  ASSERT_EQ(QVmodifyAij(m_, 0, 0, 0.0), 0);
  EXPECT_EQ(column(0), (Column{{2, 7}}));
  EXPECT_EQ(m_->nnz, 4);
  ASSERT_EQ(QVmodifyAij(m_, 1, 0, 0.0), 0);  // absent and 0: nothing
  EXPECT_EQ(m_->nnz, 4);
  ASSERT_EQ(QVmodifyAij(m_, 1, 0, 2.0), 0);
  EXPECT_EQ(column(0), (Column{{1, 2}, {2, 7}}));
  EXPECT_EQ(m_->nnz, 5);
  // Several rows at once, in any order: the spare room takes the new ones.
  const int rows[] = {2, 0, 1};
  const double v[] = {9, 8, 0};
  ASSERT_EQ(QVmodifyAj(m_, 0, 3, rows, v), 0);
  EXPECT_EQ(column(0), (Column{{0, 8}, {2, 9}}));
  EXPECT_EQ(m_->colStart[1], 4);
  EXPECT_EQ(column(1), (Column{{0, 4}, {1, 5}, {2, 6}}));
}

TEST_F(ModifyMatrixTest, InsertWithoutRoomShiftsLaterColumns) {
  // No spare room in any column, free slots behind the last one.
  ASSERT_EQ(QVcompressModel(m_), 0);
  ASSERT_EQ(QVsetProbAllocSizes(m_, -1, -1, 20), 0);
  ASSERT_EQ(m_->colStart[1], 2);
  const int rows[] = {1};
  const double v[] = {8};
  ASSERT_EQ(QVmodifyAj(m_, 0, 1, rows, v), 0);
  EXPECT_EQ(column(0), (Column{{0, 1}, {1, 8}, {2, 3}}));
  EXPECT_EQ(column(1), (Column{{0, 4}, {1, 5}, {2, 6}}));
  EXPECT_EQ(m_->colStart[1], 3);
  EXPECT_EQ(m_->colStart[2], 6);
  EXPECT_EQ(m_->nnzCap, 20);
  EXPECT_EQ(m_->nnz, 6);
}

TEST_F(ModifyMatrixTest, GrowsTheSlotsWhenTheyRunOut) {
  // No room anywhere: a model whose slots are exactly its entries.
  ASSERT_EQ(QVcompressModel(m_), 0);
  ASSERT_EQ(m_->nnzCap, 5);
  ASSERT_EQ(QVmodifyAij(m_, 1, 0, 2.0), 0);
  EXPECT_EQ(column(0), (Column{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(column(1), (Column{{0, 4}, {1, 5}, {2, 6}}));
  EXPECT_EQ(m_->nnzCap, 5 + 1 + 100);
}

TEST_F(ModifyMatrixTest, NullValuesRemoveTheListedRows) {
  const int rows[] = {2, 0};
  ASSERT_EQ(QVmodifyAj(m_, 1, 2, rows, nullptr), 0);
  EXPECT_EQ(column(1), (Column{{1, 5}}));
  EXPECT_EQ(m_->nnz, 3);
}

TEST_F(ModifyMatrixTest, RowListedTwiceTakesItsLastValue) {
  const int rows[] = {1, 1, 2, 2};
  const double v[] = {3, 0, 0, 9};
  ASSERT_EQ(QVmodifyAj(m_, 0, 4, rows, v), 0);
  EXPECT_EQ(column(0), (Column{{0, 1}, {2, 9}}));
}

TEST_F(ModifyMatrixTest, UnsortedColumnsAreSortedFirst) {
  int code = -1;
  QuorvModel* m = QVcreateModel(env_, &code);
  const double c[] = {1};
  const double b[] = {1, 1, 1};
  const int starts[] = {0, 3};
  const int rows[] = {2, 0, 1};
  const double a[] = {3, 1, 2};
  ASSERT_EQ(QVloadLPData(m, 3, 1, 1, 0.0, c, b, "LLL", 3, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
  ASSERT_EQ(QVmodifyAij(m, 1, 0, 5.0), 0);
  EXPECT_EQ(m->colsSorted, 1);
  EXPECT_EQ(std::vector<int>(m->rowIndex, m->rowIndex + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::vector<double>(m->aValues, m->aValues + 3), (std::vector<double>{1, 5, 3}));
  EXPECT_EQ(QVdeleteModel(&m), 0);
}

// The nonlinear positions of a column follow an insertion in front of them,
// and a removed nonlinear entry leaves the structure.
TEST_F(ModifyMatrixTest, NonlinearPositionsFollow) {
  const int nlStarts[] = {0, 1};
  const int nlCounts[] = {1, 0};
  const int nlRows[] = {2};
  const int objCols[] = {0};
  ASSERT_EQ(QVloadNLPData(m_, nlStarts, nlCounts, nullptr, nlRows, 0, objCols, nullptr), 0);
  ASSERT_EQ(m_->nlpPos[m_->nlpColStart[0]], 1);  // row 2 is the column's second entry
  ASSERT_EQ(QVmodifyAij(m_, 1, 0, 4.0), 0);
  EXPECT_EQ(m_->nlpPos[m_->nlpColStart[0]], 2);
  EXPECT_EQ(m_->rowIndex[m_->colStart[0] + 2], 2);
  const int rowsBefore = m_->numNlpRows;
  ASSERT_EQ(QVmodifyAij(m_, 2, 0, 0.0), 0);
  EXPECT_EQ(m_->nlpColLen[0], 0);
  EXPECT_EQ(m_->numNlpNonzeros, 0);
  EXPECT_EQ(m_->nlpRowCount[2], 0);
  EXPECT_EQ(m_->numNlpRows, rowsBefore - 1);
}

TEST_F(ModifyMatrixTest, CoefficientChangeDropsDerivedData) {
  ASSERT_EQ(solve(), QV_STATUS_OPTIMUM);
  ASSERT_NE(m_->spxWork, nullptr);
  ASSERT_EQ(model_new_block_structure(m_), 0);
  m_->cutPoolInSync = 1;
  // Setting an entry to its own value changes nothing.
  ASSERT_EQ(QVmodifyAij(m_, 0, 0, 1.0), 0);
  EXPECT_NE(m_->spxWork, nullptr);
  EXPECT_NE(m_->blocks, nullptr);
  ASSERT_EQ(QVmodifyAij(m_, 0, 0, 1.5), 0);
  EXPECT_EQ(m_->spxWork, nullptr);
  EXPECT_EQ(m_->blocks, nullptr);
  EXPECT_EQ(m_->cutPoolInSync, 0);
  EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_LOADED);
}

// ---------------------------------------------------------------------------
// Storage

TEST_F(ModifyMatrixTest, AllocSizesGrowAndShrink) {
  ASSERT_EQ(QVsetProbAllocSizes(m_, 10, 8, 50), 0);
  EXPECT_EQ(m_->colCap, 10);
  EXPECT_EQ(m_->rowCap, 8);
  EXPECT_EQ(m_->nnzCap, 50);
  EXPECT_EQ(column(1), (Column{{0, 4}, {1, 5}, {2, 6}}));
  for (int j = 2; j <= 10; ++j) EXPECT_EQ(m_->colStart[j], 7);
  EXPECT_EQ(m_->upper[9], kInf);
  // Shrinking never goes below what is in use.
  ASSERT_EQ(QVsetProbAllocSizes(m_, 1, 1, 1), 0);
  EXPECT_EQ(m_->colCap, 2);
  EXPECT_EQ(m_->rowCap, 3);
  EXPECT_EQ(m_->nnzCap, 7);
  ASSERT_EQ(QVsetProbAllocSizes(m_, -1, -1, -1), 0);
  EXPECT_EQ(m_->colCap, 2);
  EXPECT_EQ(column(0), (Column{{0, 1}, {2, 3}}));
  EXPECT_EQ(QVsetProbAllocSizes(nullptr, 1, 1, 1), QVERR_NULL_POINTER);
}

TEST_F(ModifyMatrixTest, EmptySpacesOpenExactlyTheShortfall) {
  // Column 0 has 2 spare slots, column 1 none.
  const int extra[] = {3, 2};
  ASSERT_EQ(QVaddEmptySpacesAcolumns(m_, extra), 0);
  EXPECT_EQ(m_->colStart[0], 0);
  EXPECT_EQ(m_->colStart[1], 5);
  EXPECT_EQ(m_->colStart[2], 10);
  EXPECT_GE(m_->nnzCap, 10);
  EXPECT_EQ(column(0), (Column{{0, 1}, {2, 3}}));
  EXPECT_EQ(column(1), (Column{{0, 4}, {1, 5}, {2, 6}}));
  const int none[] = {1, 0};
  const int cap = m_->nnzCap;
  ASSERT_EQ(QVaddEmptySpacesAcolumns(m_, none), 0);
  EXPECT_EQ(m_->nnzCap, cap);
  EXPECT_EQ(m_->colStart[2], 10);
}

// ---------------------------------------------------------------------------
// Cones, sets and semicontinuous columns

class ModifyStructureTest : public ModifyTest {
 protected:
  void SetUp() override {
    ModifyTest::SetUp();
    std::vector<double> c(12, 1.0);
    std::vector<int> starts(13, 0);
    ASSERT_EQ(QVloadLPData(m_, 0, 12, 1, 0.0, c.data(), nullptr, nullptr, 0, starts.data(),
                           nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
  }
  std::vector<int> cone(int k) {
    return std::vector<int>(m_->coneCols + m_->coneStart[k],
                            m_->coneCols + m_->coneStart[k] + m_->coneLen[k]);
  }
  std::vector<int> set(int k) {
    return std::vector<int>(m_->setCols + m_->setStart[k],
                            m_->setCols + m_->setStart[k] + m_->setLen[k]);
  }
};

TEST_F(ModifyStructureTest, ConeGrowthShiftsLaterCones) {
  const int begins[] = {0, 2, 4};
  const int cols[] = {0, 1, 2, 3};
  ASSERT_EQ(QVloadConeData(m_, 2, "QR", begins, cols), 0);
  const int bigger[] = {0, 1, 4, 5, 6, 7, 8};
  ASSERT_EQ(QVmodifyCone(m_, 'Q', 0, 7, bigger), 0);
  EXPECT_EQ(m_->coneStart[1], 2 + 5);
  EXPECT_EQ(cone(0), (std::vector<int>(bigger, bigger + 7)));
  EXPECT_EQ(cone(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(m_->numConeNonzeros, 9);
  EXPECT_EQ(m_->coneMark[8], 1);
  // Shrinking keeps the slot.
  const int two[] = {9, 10};
  ASSERT_EQ(QVmodifyCone(m_, 'R', 0, 2, two), 0);
  EXPECT_EQ(m_->coneStart[1], 7);
  EXPECT_EQ(m_->coneTypes[0], 'R');
  EXPECT_EQ(m_->coneMark[0], 0);
  EXPECT_EQ(m_->numConeNonzeros, 4);
}

TEST_F(ModifyStructureTest, ConeRefusals) {
  const int begins[] = {0, 2, 4};
  const int cols[] = {0, 1, 2, 3};
  ASSERT_EQ(QVloadConeData(m_, 2, "QR", begins, cols), 0);
  const int one[] = {5};
  EXPECT_EQ(QVmodifyCone(m_, 'R', 1, 1, one), QVERR_COLUMN_NNZ);
  EXPECT_EQ(QVmodifyCone(m_, 'X', 1, 1, one), QVERR_CONSTRAINT_TYPE);
  EXPECT_EQ(QVmodifyCone(m_, 'Q', 2, 1, one), QVERR_COLUMN_INDEX);
  const int taken[] = {4, 2};  // column 2 belongs to cone 1
  EXPECT_EQ(QVmodifyCone(m_, 'Q', 0, 2, taken), QVERR_COLUMN_INDEX);
  const int twice[] = {4, 4};
  EXPECT_EQ(QVmodifyCone(m_, 'Q', 0, 2, twice), QVERR_COLUMN_INDEX);
  EXPECT_EQ(cone(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(m_->coneMark[0], 1);
  EXPECT_EQ(m_->coneMark[1], 1);
  EXPECT_EQ(m_->coneMark[4], 0);
  // A cone may take its own members again.
  const int same[] = {1, 0, 4};
  EXPECT_EQ(QVmodifyCone(m_, 'Q', 0, 3, same), 0);
}

TEST_F(ModifyStructureTest, SetChanges) {
  const char types[] = {1, 2};
  const int begins[] = {0, 2, 4};
  const int cols[] = {0, 1, 2, 3};
  ASSERT_EQ(QVloadSETSData(m_, 2, types, nullptr, begins, cols), 0);
  const int twice[] = {5, 5};
  EXPECT_EQ(QVmodifySET(m_, 1, 0, 2, twice), QVERR_DUPLICATE_INDEX);
  const int one[] = {5};
  EXPECT_EQ(QVmodifySET(m_, 2, 0, 1, one), QVERR_COLUMN_NNZ);
  EXPECT_EQ(QVmodifySET(m_, 5, 0, 1, one), QVERR_CONSTRAINT_TYPE);
  const int outside[] = {12};
  EXPECT_EQ(QVmodifySET(m_, 1, 0, 1, outside), QVERR_COLUMN_INDEX);
  // The marks are cleared whatever the result: the same column twice in a
  // row of calls is accepted.
  const int grown[] = {5, 6, 7};
  ASSERT_EQ(QVmodifySET(m_, 3, 0, 3, grown), 0);
  ASSERT_EQ(QVmodifySET(m_, 3, 0, 3, grown), 0);
  EXPECT_EQ(set(0), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(set(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(m_->setStart[1], 3);
  EXPECT_EQ(m_->setTypes[0], 3);
  EXPECT_EQ(m_->numSetNonzeros, 5);
  EXPECT_GE(m_->setNnzCap, 5 + 1000);
  const int empty[] = {0};
  ASSERT_EQ(QVmodifySET(m_, 4, 1, 0, empty), 0);
  EXPECT_EQ(m_->numSetNonzeros, 3);
}

TEST_F(ModifyStructureTest, SemicontinuousChanges) {
  const int sc[] = {0};
  const double lo[] = {1};
  const double up[] = {5};
  const double v[] = {1};
  EXPECT_EQ(QVmodifySemiContVars(m_, 1, sc, v, up), QVERR_COLUMN_INDEX);  // none yet
  const double bounds[] = {10, 10, 10};
  const int cols3[] = {0, 1, 2};
  ASSERT_EQ(QVmodifyUpperBounds(m_, 3, cols3, bounds), 0);
  ASSERT_EQ(QVloadSemiContData(m_, 1, sc, lo, up), 0);

  const int cols[] = {0, 1};
  const double newLo[] = {2, 3};
  const double newUp[] = {4, 9};
  ASSERT_EQ(QVmodifySemiContVars(m_, 2, cols, newLo, newUp), 0);
  EXPECT_EQ(m_->numSemiCont, 2);
  EXPECT_EQ(m_->scCols[1], 1);
  EXPECT_EQ(m_->scLower[0], 2.0);
  EXPECT_EQ(m_->scLower[1], 3.0);
  EXPECT_EQ(m_->upper[0], 4.0);
  EXPECT_EQ(m_->upper[1], 9.0);
  EXPECT_NE(m_->scMark[1], 0);

  const int c2[] = {2};
  const double tooHigh[] = {11};
  EXPECT_EQ(QVmodifySemiContVars(m_, 1, c2, v, tooHigh), QVERR_INPUT_RANGE);
  const double negative[] = {-1};
  EXPECT_EQ(QVmodifySemiContVars(m_, 1, c2, negative, up), QVERR_INPUT_RANGE);
  const int outside[] = {12};
  EXPECT_EQ(QVmodifySemiContVars(m_, 1, outside, v, up), QVERR_COLUMN_INDEX);
  EXPECT_EQ(m_->numSemiCont, 2);
  EXPECT_EQ(m_->scMark[2], 0);
}

}  // namespace
