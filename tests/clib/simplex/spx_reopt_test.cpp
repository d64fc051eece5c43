// Warm start from the work object kept on a model: an unchanged optimal
// model takes no iteration, a run stopped by the iteration limit goes on
// with its method, a changed model re-optimizes from the kept basis, and the
// outcome reaches the model's status, error word and solution.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "quorv.h"

namespace {

constexpr double INF = 1e30;

// min -x1 - x2, x1 + 2 x2 <= 4, 3 x1 + x2 <= 6, x >= 0: -2.8 at (1.6, 1.2).
struct TwoRowLp {
  std::vector<double> c{-1, -1};
  std::vector<double> b{4, 6};
  std::string types = "LL";
  std::vector<int> start{0, 2, 4};
  std::vector<int> rows{0, 1, 0, 1};
  std::vector<double> a{1, 3, 2, 1};
  std::vector<double> lower{0, 0};
  std::vector<double> upper{INF, INF};
};

class ReoptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    TwoRowLp lp;
    ASSERT_EQ(QVloadLPData(model_, 2, 2, 1, 0.0, lp.c.data(), lp.b.data(), lp.types.c_str(), 4,
                           lp.start.data(), nullptr, lp.a.data(), lp.rows.data(), lp.lower.data(),
                           lp.upper.data()),
              0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Solves from scratch with the given method (output captured).
  int cold(int method, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const int r = spx_solve_lp(model_, method);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return r;
  }
  // The warm start as the LP frame calls it.
  int warm(int method, std::string* out = nullptr) {
    SimplexWork* w = model_->spxWork;
    if (w != nullptr) {
      w->pivots = 0;
      w->iterBase = 0;
    }
    testing::internal::CaptureStdout();
    const int r = spx_reoptimize(model_, method);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return r;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST_F(ReoptTest, UnchangedOptimalModelTakesNoIteration) {
  for (int method : {2, 1}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(cold(2), 0);
    SimplexWork* kept = model_->spxWork;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->workStatus, SPX_STATUS_OPTIMAL);
    model_->sol->model_status = QV_STATUS_UNKNOWN;

    EXPECT_EQ(warm(method), 0);
    EXPECT_EQ(model_->spxWork, kept);  // the same object, not rebuilt
    EXPECT_EQ(kept->workStatus, SPX_STATUS_OPTIMAL);
    EXPECT_EQ(kept->pivots, 0);
    EXPECT_EQ(kept->dualMode, method == 1 ? 0 : 1);
    EXPECT_EQ(model_->sol->model_status, QV_STATUS_OPTIMUM);
    EXPECT_EQ(model_->lastError, 0);
    EXPECT_NEAR(model_->sol->pobj, -2.8, 1e-9);
    EXPECT_NEAR(model_->sol->x[0], 1.6, 1e-9);
    EXPECT_NEAR(model_->sol->x[1], 1.2, 1e-9);
  }
}

// Through the public call: the second solve of each method starts from the
// object the first one left and takes no iteration.
TEST_F(ReoptTest, OptimizeWarmStartsAnUnchangedModel) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, method, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    const SimplexWork* kept = model_->spxWork;
    ASSERT_NE(kept, nullptr);
    status = -1;
    ASSERT_EQ(QVoptimize(model_, method, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    EXPECT_EQ(model_->spxWork, kept);
    int iterations = -1;
    ASSERT_EQ(QVgetInfo(model_, QV_IINFO_SIM_ITER, &iterations), 0);
    EXPECT_EQ(iterations, 0);
    double objective = 0.0;
    ASSERT_EQ(QVgetObjective(model_, &objective), 0);
    EXPECT_NEAR(objective, -2.8, 1e-9);
  }
}

TEST_F(ReoptTest, IterationLimitResumesTheSameMethod) {
  // The primal needs two exchanges from the slack basis; it stops after one.
  model_->LPPam->iterLimit = 1;
  ASSERT_EQ(cold(1), QVERR_ITER_LIMIT);
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->workStatus, SPX_STATUS_ITER_LIMIT);
  ASSERT_EQ(w->dualMode, 0);
  EXPECT_EQ(model_->sol->model_status, QV_STATUS_LOADED);

  // Still limited: the iterations of the earlier solve count against it.
  w->iterBase = w->pivots;
  testing::internal::CaptureStdout();
  EXPECT_EQ(spx_reoptimize(model_, 2), QVERR_ITER_LIMIT);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(model_->lastError, QVERR_ITER_LIMIT);
  EXPECT_EQ(model_->sol->model_status, QV_STATUS_LOADED);
  EXPECT_EQ(w->dualMode, 0);

  // The limit lifted: the primal goes on although the dual is asked for.
  w->iterLimit = -1;
  EXPECT_EQ(warm(2), 0);
  EXPECT_EQ(w->dualMode, 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(model_->sol->model_status, QV_STATUS_OPTIMUM);
  EXPECT_NEAR(model_->sol->pobj, -2.8, 1e-9);
}

TEST_F(ReoptTest, ChangedCostsReoptimizeFromTheKeptBasis) {
  for (int method : {2, 1}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(cold(2), 0);
    SimplexWork* w = model_->spxWork;
    ASSERT_NE(w, nullptr);
    // min -x1 - 3 x2 on the kept object: the optimum moves to (0, 2), -6,
    // one exchange away from the kept basis.
    w->cost[1] *= 3.0;
    EXPECT_EQ(warm(method), 0);
    EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
    EXPECT_GE(w->pivots, 1);
    EXPECT_LE(w->pivots, 2);
    EXPECT_NEAR(w->objValue, -6.0, 1e-9);
    EXPECT_NEAR(model_->sol->x[0], 0.0, 1e-9);
    EXPECT_NEAR(model_->sol->x[1], 2.0, 1e-9);
  }
}

TEST_F(ReoptTest, ExitLineAtPrintLevelTwo) {
  ASSERT_EQ(cold(2), 0);
  model_->LPPam->printFlag = 2;
  model_->spxWork->printLevel = 0;  // the run itself stays quiet
  std::string out;
  EXPECT_EQ(warm(2, &out), 0);
  EXPECT_EQ(out, "Reopt exit status=2, (#pivots=0)\n\n");

  model_->LPPam->printFlag = 1;
  EXPECT_EQ(warm(2, &out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(ReoptTest, KeptObjectIsResetBeforeTheRun) {
  ASSERT_EQ(cold(2), 0);
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  w->primalPricing = -1;
  w->dualPricing = -1;
  w->dpSwitch = 5;
  w->badnum = 7;
  EXPECT_EQ(warm(2), 0);
  // No automatic scheme switches during a warm start; the recovery count
  // starts from 0.
  EXPECT_EQ(w->primalPricing, 0);
  EXPECT_EQ(w->dualPricing, 0);
  EXPECT_EQ(w->dpSwitch, 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
}

TEST_F(ReoptTest, TimeLimitCountsFromThisSolve) {
  ASSERT_EQ(cold(2), 0);
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  // The kept object was made long ago; this solve starts now.
  w->startTime = Timestamp{0, 0};
  w->timeLimit = 100;
  model_->sol->startTime = timer_now();
  for (int method : {2, 1}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(warm(method), 0);
    EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  }
}

TEST_F(ReoptTest, FailedDualIsAnsweredByARebuiltObjectAndThePrimal) {
  ASSERT_EQ(cold(2), 0);
  SimplexWork* kept = model_->spxWork;
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->rowsOfMatrix, nullptr);
  // A broken cross position in the kept object's matrix makes the dual fail
  // outright.
  kept->columns->vec[0].pos[0] = 999;
  EXPECT_EQ(warm(2), 0);
  // A new object (it may reuse the old one's memory): its matrix is whole.
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->columns->vec[0].pos[0], 999);
  EXPECT_EQ(w->dualMode, 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(model_->sol->model_status, QV_STATUS_OPTIMUM);
  EXPECT_NEAR(model_->sol->pobj, -2.8, 1e-9);
}

TEST_F(ReoptTest, NothingToWarmStartFrom) {
  EXPECT_EQ(spx_reoptimize(nullptr, 2), QVERR_NULL_POINTER);
  ASSERT_EQ(model_->spxWork, nullptr);
  EXPECT_EQ(spx_reoptimize(model_, 2), QVERR_NOT_AVAILABLE);
}

// ---------------------------------------------------------------------------
// The row-wise copy across re-solves

// The first way in which the work object's row-wise copy fails to be the
// column store seen by rows (every column entry, logicals included, at the
// place its cross position names, with its value, and nothing else), or
// its rows' front parts fail to hold exactly the entries of the nonbasic
// variables that may move; empty when both hold.
std::string row_copy_fault(const SimplexWork* w) {
  const SpxMatrix* rows = w->rowsOfMatrix;
  if (rows == nullptr) return "no row copy";
  if (rows->numVec != w->numRows) return "row count " + std::to_string(rows->numVec);
  int64_t entries = 0;
  for (int32_t j = 0; j < w->numCols + w->numRows; ++j) {
    const SpxMatVec& col = w->columns->vec[j];
    entries += col.count;
    for (int32_t k = 0; k < col.count; ++k) {
      const int32_t i = col.index[k];
      const int32_t p = col.pos[k];
      const std::string at = "column " + std::to_string(j) + " row " + std::to_string(i);
      if (i < 0 || i >= w->numRows) return at + ": row out of range";
      const SpxMatVec& row = rows->vec[i];
      if (p < 0 || p >= row.count) return at + ": no place in the row";
      if (row.index[p] != j || row.pos[p] != k) return at + ": row entry of another column";
      if (row.value[p] != col.value[k]) return at + ": value differs";
    }
  }
  int64_t rowEntries = 0;
  for (int32_t i = 0; i < w->numRows; ++i) {
    const SpxMatVec& row = rows->vec[i];
    rowEntries += row.count;
    for (int32_t p = 0; p < row.count; ++p) {
      const int32_t s = w->basisStatus[row.index[p]];
      const bool movable = s == SPX_AT_LOWER || s == SPX_AT_UPPER || s == SPX_FREE_AT_ZERO;
      if (movable != (p < w->rowActiveLen[i]))
        return "row " + std::to_string(i) + " place " + std::to_string(p) + ": partition";
    }
  }
  if (rowEntries != entries) return "row copy holds " + std::to_string(rowEntries) + " entries";
  return "";
}

// Five columns (one fixed, one free, two bounded) and three rows of every
// type; cut rows are added and rows deleted between dual solves.
struct CutLp {
  std::vector<double> c{-1, -2, 1, -1, 0.5};
  std::vector<double> b{10, 2, 3};
  std::string types = "LGE";
  std::vector<int> start{0, 2, 5, 7, 9, 11};
  std::vector<int> rows{0, 1, 0, 1, 2, 0, 2, 0, 1, 0, 2};
  std::vector<double> a{1, 2, 1, -1, 1, 1, 2, 1, 3, 1, -1};
  std::vector<double> lower{0, 0, -INF, 1, 0};
  std::vector<double> upper{4, INF, INF, 1, 6};
};

// Two cut rows: x0 + x1 <= 6 and x1 - x2 + x4 <= 5.
struct Cuts {
  std::vector<int> start{0, 2, 5};
  std::vector<int> cols{0, 1, 1, 2, 4};
  std::vector<double> a{1, 1, 1, -1, 1};
  std::vector<double> b{6, 5};
  std::string types = "LL";
};

QuorvModel* load_cut_lp(QuorvEnv* env) {
  int code = -1;
  QuorvModel* m = QVcreateModel(env, &code);
  if (m == nullptr) return nullptr;
  CutLp lp;
  if (QVloadLPData(m, 3, 5, 1, 0.0, lp.c.data(), lp.b.data(), lp.types.c_str(), 11,
                   lp.start.data(), nullptr, lp.a.data(), lp.rows.data(), lp.lower.data(),
                   lp.upper.data()) != 0 ||
      QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0) != 0)
    return nullptr;
  return m;
}

// The model changes of one step, applied to the solved model and to a
// fresh copy that is solved once from scratch for the objective.
struct RowStep {
  const char* name;
  int (*apply)(QuorvModel*);
  bool keepsRowCopy;  // the change leaves the matrix as it was
};

int tighten_bound(QuorvModel* m) {
  const int j[] = {4};
  const double u[] = {0.5};
  return QVmodifyUpperBounds(m, 1, j, u);
}
int add_cuts(QuorvModel* m) {
  Cuts cuts;
  return QVaddConstraints(m, 2, cuts.types.c_str(), nullptr, cuts.start.data(), cuts.a.data(),
                          cuts.cols.data(), cuts.b.data());
}
int delete_rows(QuorvModel* m) {
  const int rows[] = {1, 3};  // a model row and the first cut
  return QVdeleteConstraints(m, 2, rows);
}
int no_change(QuorvModel*) { return 0; }

// Each dual re-solve works on a row copy that is the matrix of the model as
// it stands: kept while only bounds change or nothing does (and then with
// its partition following the new basis), built anew once rows are added or
// deleted; and the re-solve ends where a solve of the changed model from
// scratch ends.
TEST_F(ReoptTest, DualResolvesUseARowCopyOfTheMatrixAsItStands) {
  const RowStep steps[] = {
      {"first solve", no_change, false},
      {"nothing changed", no_change, true},
      {"bound tightened", tighten_bound, true},
      {"cuts added", add_cuts, false},
      {"rows deleted", delete_rows, false},
  };
  QuorvModel* m = load_cut_lp(env_);
  ASSERT_NE(m, nullptr);
  QuorvModel* fresh = nullptr;
  const SpxMatrix* lastCopy = nullptr;
  for (const RowStep& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(step.apply(m), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 2, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    const SimplexWork* w = m->spxWork;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->numRows, m->numRows);
    EXPECT_EQ(row_copy_fault(w), "");
    if (step.keepsRowCopy) {
      EXPECT_EQ(w->rowsOfMatrix, lastCopy);
    }
    lastCopy = w->rowsOfMatrix;

    // The same model built by the same changes and solved once.
    if (fresh != nullptr) {
      ASSERT_EQ(QVdeleteModel(&fresh), 0);
    }
    fresh = load_cut_lp(env_);
    ASSERT_NE(fresh, nullptr);
    for (const RowStep& s : steps) {
      ASSERT_EQ(s.apply(fresh), 0);
      if (&s == &step) break;
    }
    ASSERT_EQ(QVoptimize(fresh, 2, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    double objective = 0.0;
    double expected = 0.0;
    ASSERT_EQ(QVgetObjective(m, &objective), 0);
    ASSERT_EQ(QVgetObjective(fresh, &expected), 0);
    EXPECT_NEAR(objective, expected, 1e-9);
  }
  EXPECT_EQ(QVdeleteModel(&fresh), 0);
  EXPECT_EQ(QVdeleteModel(&m), 0);
}


// Warm re-solves after bound changes that fix a basic column away from the
// value its row needs. The LP, over x, y, w, z, v:
//   r0: 2 x + a w = 1,  r1: x + y <= 2,  r2: z + b v <= 3,
//   min w - y + z,  x in [0, 1], the others >= 0.
// Its optimum has x basic at 1/2 and w = z = v = 0. Fixing x at 0 leaves x
// basic off its value at the warm start, and row r0 then reads a w = 1;
// raising z to 5 makes row r2 read b v <= -2, which the dual takes up
// first (its infeasibility is the larger). Raised to 3 exactly, row r2 is
// met with no slack at all, and raised by half the feasibility tolerance it
// is met within the tolerance; raised by 1e-5, it is not met.
struct FixedBasicCase {
  const char* name;
  double a, b;
  double zLower;   // the new lower bound of z (0: left as it is)
  int method;      // of the warm re-solve
  int32_t status;  // of the model afterwards
};

void PrintTo(const FixedBasicCase& c, std::ostream* os) { *os << c.name; }

class FixedBasicWarmStart : public ::testing::TestWithParam<FixedBasicCase> {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // A fresh model of the case, scaled or not (unscaled, the tiny
  // coefficients stay tiny in the simplex's own units).
  QuorvModel* load(bool scale) {
    const FixedBasicCase& p = GetParam();
    int code = -1;
    QuorvModel* model = QVcreateModel(env_, &code);
    if (model == nullptr) return nullptr;
    const std::vector<double> c{0, -1, 1, 1, 0}, b{1, 2, 3};
    const std::vector<double> lower(5, 0.0), upper{1, INF, INF, INF, INF};
    // Columns x, y, w, z, v; a zero coefficient is no entry.
    std::vector<int> start{0}, rows;
    std::vector<double> values;
    auto entry = [&](int row, double v) {
      if (v == 0.0) return;
      rows.push_back(row);
      values.push_back(v);
    };
    auto next_column = [&] { start.push_back(static_cast<int>(rows.size())); };
    entry(0, 2), entry(1, 1), next_column();
    entry(1, 1), next_column();
    entry(0, p.a), next_column();
    entry(2, 1), next_column();
    entry(2, p.b), next_column();
    if (QVloadLPData(model, 3, 5, 1, 0.0, c.data(), b.data(), "ELL",
                     static_cast<int>(values.size()), start.data(), nullptr, values.data(),
                     rows.data(), lower.data(), upper.data()) != 0) {
      return nullptr;
    }
    QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_SCALE, scale ? 1 : 0);
    return model;
  }

  // Solves the case's model to its optimum with x basic, then fixes x at 0
  // and moves z. With `loadBasis` the work object goes and the optimal
  // basis is loaded after the bound changes, as the search's node solves
  // do; otherwise the kept work object follows the changes.
  void prepare(QuorvModel* model, bool loadBasis) {
    const FixedBasicCase& c = GetParam();
    int status = 0;
    ASSERT_EQ(QVoptimize(model, 2, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    SimplexWork* kept = model->spxWork;
    ASSERT_NE(kept, nullptr);
    ASSERT_GE(kept->basisStatus[0], 0);  // x is basic
    int cols[5] = {}, rows[3] = {};
    ASSERT_EQ(QVgetBasis(model, cols, rows), 0);
    ASSERT_GE(cols[0], 0);
    if (loadBasis) {
      ASSERT_EQ(QVfreeSolverMemory(model), 0);
      ASSERT_EQ(model->spxWork, nullptr);
    }

    const int x = 0, z = 3;
    const double zero = 0.0;
    ASSERT_EQ(QVmodifyUpperBounds(model, 1, &x, &zero), 0);
    if (c.zLower != 0.0) {
      ASSERT_EQ(QVmodifyLowerBounds(model, 1, &z, &c.zLower), 0);
    }
    if (loadBasis) {
      ASSERT_EQ(QVloadBasis(model, cols, rows), 0);
    } else {
      ASSERT_EQ(model->spxWork, kept);  // the warm start follows
    }
  }

  // Re-solves with the case's method and checks the outcome: a proved
  // verdict from one run of that method alone, or the optimum.
  void expect_outcome(QuorvModel* model) {
    const FixedBasicCase& c = GetParam();
    SimplexWork* before = model->spxWork;
    const int32_t dualRuns = spx_dual_run_count;
    const int32_t dualPivots = spx_dual_pivot_count;
    int status = 0;
    EXPECT_EQ(QVoptimize(model, c.method, &status), 0);
    EXPECT_EQ(status, c.status);
    int iterations = -1;
    ASSERT_EQ(QVgetInfo(model, QV_IINFO_SIM_ITER, &iterations), 0);
    SimplexWork* w = model->spxWork;
    ASSERT_NE(w, nullptr);
    if (c.status == QV_STATUS_INFEASIBLE) {
      // Not rebuilt after a numeric failure.
      if (before != nullptr) {
        EXPECT_EQ(w, before);
      }
      const double* proof = spx_work_infeasibility_proof(w);
      ASSERT_NE(proof, nullptr);
      EXPECT_NE(proof[c.zLower > 3.0 ? 2 : 0], 0.0);
      if (c.method == 2) {
        // One dual run and no iteration of any other method.
        EXPECT_EQ(spx_dual_run_count - dualRuns, 1);
        EXPECT_EQ(iterations, spx_dual_pivot_count - dualPivots);
        EXPECT_LE(iterations, 2);
        EXPECT_EQ(w->dualMode, 1);
      } else {
        EXPECT_EQ(spx_dual_run_count, dualRuns);
        EXPECT_EQ(w->dualMode, 0);
      }
    } else {
      double p[5] = {-1, -1, -1, -1, -1};
      ASSERT_EQ(QVgetPrimalSolution(model, p), 0);
      EXPECT_NEAR(p[0], 0.0, 1e-9);
      EXPECT_NEAR(p[1], 2.0, 1e-7);
      EXPECT_NEAR(c.a * p[2], 1.0, 1e-7);
      EXPECT_NEAR(p[3], c.zLower, 1e-7);
      EXPECT_LE(p[3] + c.b * p[4], 3.0 + 1e-7);
    }
  }

  QuorvEnv* env_ = nullptr;
};

// A proved infeasibility stands, whichever method proved it: the fixed
// column off its value is one of the infeasibilities, not a doubt about
// the end, and the other method (which would refuse the end the same way)
// does not run. Where a row only looks infeasible (a tiny coefficient of
// the right sign meets it with a huge value, or the row is met exactly)
// the LP ends optimal. Both ways in: the kept work object, and a basis
// loaded into a new one, the way the search re-solves a node from its
// parent's basis.
TEST_P(FixedBasicWarmStart, ProvedVerdictStandsAndAnEdgeEndsOptimal) {
  for (bool loadBasis : {false, true}) {
    for (bool scale : {true, false}) {
      SCOPED_TRACE(std::string(loadBasis ? "loaded basis, " : "kept work, ") +
                   (scale ? "scaled" : "unscaled"));
      QuorvModel* model = load(scale);
      ASSERT_NE(model, nullptr);
      prepare(model, loadBasis);
      expect_outcome(model);
      QVdeleteModel(&model);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedBasicWarmStart,
    ::testing::Values(
        FixedBasicCase{"OwnRowDual", 0.0, 0.0, 0.0, 2, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OtherRowDual", 0.0, 0.0, 5.0, 2, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OtherRowTinyDual", -1e-9, 1e-9, 5.0, 2, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OtherRowJustPastDual", 1.0, 0.0, 3.0 + 1e-5, 2, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OwnRowPrimal", 0.0, 0.0, 0.0, 1, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OwnRowTinyPrimal", -1e-9, 0.0, 0.0, 1, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OtherRowPrimal", 0.0, 0.0, 5.0, 1, QV_STATUS_INFEASIBLE},
        FixedBasicCase{"OwnRowEdgeDual", 1e-9, 0.0, 0.0, 2, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowEdgeDual", 1.0, -1e-9, 5.0, 2, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowEdgePrimal", 1.0, -1e-9, 5.0, 1, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowMetExactlyDual", 1.0, 0.0, 3.0, 2, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowMetExactlyPrimal", 1.0, 0.0, 3.0, 1, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowWithinToleranceDual", 1.0, 0.0, 3.0 + 5e-8, 2, QV_STATUS_OPTIMUM},
        FixedBasicCase{"OtherRowWithinTolerancePrimal", 1.0, 0.0, 3.0 + 5e-8, 1, QV_STATUS_OPTIMUM},
        FixedBasicCase{"PlainDual", 1.0, 0.0, 0.0, 2, QV_STATUS_OPTIMUM}),
    [](const ::testing::TestParamInfo<FixedBasicCase>& info) { return info.param.name; });

}  // namespace
