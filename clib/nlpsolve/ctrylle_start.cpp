// The start-point heuristic's driver: the defined-column road (one linear
// program and back substitution) or the elastic road (elastic columns, the
// improvement loop and, without rows, the unboundedness probe), then the
// finishing steps that leave the point in the solution record.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/advanced.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/ctrylle_linearize.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "quorv.h"

namespace {

constexpr double kNoStartValue = 1.333;
constexpr double kHugeDerivative = 1e20;
constexpr double kNearBound = 1e-4;
constexpr double kSmallNudge = 0.1234;
// The probe for an objective that falls without bound.
constexpr double kSteepGradient = 1e5;
constexpr double kProbeStep = 0.2;
constexpr int kProbeSteps = 100;
constexpr double kUnboundedValue = MODEL_NUMBER_INFINITY;
constexpr double kProbeStartLimit = 1e10;
constexpr double kFarValue = 1e20;

bool ends_road(int outcome) {
  return outcome == CRASH_ITERATION_LIMIT || outcome == CRASH_FAILED ||
         outcome == CRASH_NO_MEMORY || outcome == CRASH_INTERRUPTED ||
         outcome == CRASH_TIME_LIMIT;
}

// Right-hand sides changed for the defined road, with the solution record
// detached while they are written so that the change does not drop it.
int write_rhs(QuorvModel* m, const std::vector<int>& rows, const std::vector<double>& values) {
  if (rows.empty()) return QVERR_OK;
  LpSolution* sol = m->sol;
  m->sol = nullptr;
  const int rc = QVmodifyRHS(m, static_cast<int>(rows.size()), rows.data(), values.data());
  m->sol = sol;
  return rc;
}

// Deletes the last k columns with the start point, the MIP solution and the
// nonlinear row pattern kept out of the deletion.
void delete_elastic(QuorvModel* m, int32_t k) {
  if (k <= 0) return;
  std::vector<int> cols(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) cols[static_cast<size_t>(i)] = m->numCols - k + i;
  double* start = m->startPoint;
  MipSolution* mip = m->mipsol;
  LMatrix* pattern = m->rowMatrix;
  m->startPoint = nullptr;
  m->mipsol = nullptr;
  m->rowMatrix = nullptr;
  (void)QVdeleteVariables(m, k, cols.data());
  m->startPoint = start;
  m->mipsol = mip;
  m->rowMatrix = pattern;
}

// Steps x_j along the objective's steep directions while the objective
// keeps falling; true when it fell beyond -1e30 (in the objective's sense).
bool probe_unbounded(QuorvModel* m, std::vector<double>& x, double* objective) {
  const double s = ctrylle_objective_sense(m);
  int errors = 0;
  double f = QVcalObjective(m, x.data(), &errors);
  if (errors != 0) return false;
  if (s * f <= -kUnboundedValue) {
    *objective = f;
    return true;
  }
  if (s * f >= kProbeStartLimit) return false;
  const int32_t n = m->numCols;
  std::vector<double> values(static_cast<size_t>(std::max(n, 1)));
  std::vector<int> columns(static_cast<size_t>(std::max(n, 1)));
  int linErrors = 0;
  (void)ctrylle_linearize_at_point(m, x.data(), nullptr, &linErrors, values.data(),
                                   columns.data(), nullptr, nullptr);
  for (int32_t j = 0; j < n && s * f > -kUnboundedValue; ++j) {
    const double g = s * m->objCoef[j];
    const double dir = g < -kSteepGradient ? 1.0 : (g > kSteepGradient ? -1.0 : 0.0);
    if (dir == 0.0 || dir * x[j] >= kFarValue) continue;
    const double bound = dir > 0 ? m->upper[j] : m->lower[j];
    double t = dir * kProbeStep;
    for (int step = 0; step < kProbeSteps && s * f > -kUnboundedValue; ++step) {
      const double xj = x[j];
      double trial = xj + t;
      if (std::fabs(bound) < kUnboundedValue && dir * (trial - bound) >= 0.0) {
        t = (bound - xj) / 2.0;
        trial = xj + t;
      }
      x[j] = trial;
      int e = 0;
      const double next = QVcalObjective(m, x.data(), &e);
      if (e != 0 || s * next >= s * f) {
        x[j] = xj;
        break;
      }
      f = next;
      t *= 2.0;
      if (dir * x[j] >= kFarValue) break;
    }
  }
  *objective = f;
  return s * f <= -kUnboundedValue;
}

// The finishing steps of both roads: the point moved into its bounds, the
// slacks computed, and x, or the user's start point where the derivatives
// at x are unusable, left as the solution's primal values.
void finish(QuorvModel* m, std::vector<double>& x, const double* start, int* outcome) {
  const int32_t n = m->numCols;
  const int o = *outcome;
  if (o == CRASH_SOLVED || o == 0 || o == CRASH_UNFINISHED || o == CRASH_ITERATION_LIMIT ||
      o == CRASH_FAILED)
    ctrylle_move_into_bounds(m, x.data());
  int errors = 0;
  const double f = QVcalObjective(m, x.data(), &errors);
  if (errors != 0) return;
  if (QVcalSlacks(m, x.data(), m->sol->slacks, nullptr, 0, 0) != QVERR_OK) return;
  std::vector<double> values(static_cast<size_t>(std::max(n, 1)));
  std::vector<int> columns(static_cast<size_t>(std::max(n, 1)));
  double largest = 0.0;
  int objErrors = 0;
  (void)ctrylle_linearize_at_point(m, x.data(), nullptr, &objErrors, values.data(),
                                   columns.data(), &largest, nullptr);
  bool failed = objErrors != 0;
  if (!failed && (largest >= kHugeDerivative || std::fabs(f) >= kHugeDerivative)) {
    for (int32_t j = 0; j < n; ++j) {
      const double l = m->lower[j], u = m->upper[j];
      if (largest >= kHugeDerivative) {
        if (x[j] <= l + kNearBound) x[j] = std::min(x[j] + 1.0, u);
        if (x[j] >= u - kNearBound) x[j] = std::max(x[j] - 1.0, l);
      } else if (x[j] <= l + kNearBound) {
        x[j] = std::min(x[j] + kSmallNudge, u);
      }
    }
    (void)ctrylle_linearize_at_point(m, x.data(), nullptr, &objErrors, values.data(),
                                     columns.data(), &largest, nullptr);
    failed = objErrors != 0;
  }
  LpSolution* sol = m->sol;
  if (!failed && (largest < kHugeDerivative || start == nullptr)) {
    std::copy(x.begin(), x.begin() + n, sol->x);
  } else if (start != nullptr) {
    std::copy(start, start + n, sol->x);
    *outcome = CRASH_START_RESTORED;
  } else {
    std::copy(x.begin(), x.begin() + n, sol->x);
  }
}

int defined_road(QuorvModel* m, const CrashPairs& pairs, int* outcome, int* solved, int* badRow) {
  const int32_t n = m->numCols, rows = m->numRows;
  if (m->numQcNonzeros == 0) {
    (void)ctrylle_reset_nlp_coefficients(m);
    query_free_solver_work(m);
  }
  std::vector<double> x(static_cast<size_t>(n) + 1, 0.0);
  // Per row: its non-fixed nonlinear columns counted, and the slots of its
  // fixed nonlinear columns.
  std::vector<int32_t> open(static_cast<size_t>(rows), 0);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> fixedSlots(static_cast<size_t>(rows));
  for (int32_t j = 0; j < n && m->nlpColLen != nullptr; ++j) {
    for (int32_t t = 0; t < m->nlpColLen[j]; ++t) {
      const int32_t k = m->colStart[j] + m->nlpPos[m->nlpColStart[j] + t];
      const size_t r = static_cast<size_t>(m->rowIndex[k]);
      if (m->lower[j] >= m->upper[j]) fixedSlots[r].emplace_back(j, k);
      else ++open[r];
    }
  }
  if (rows > 0 && m->rowMatrix == nullptr) m->rowMatrix = lmatrix_from_model_nlp(m, 0);

  // Rows whose nonlinear columns are all fixed: their nonlinear part is a
  // constant, moved into the right-hand side. The fixed columns' slots
  // (1.0) stay in the linear program, so their share is added back.
  std::vector<int> changedRows;
  std::vector<double> savedRhs, newRhs;
  for (int32_t r = 0; r < rows; ++r) {
    if (!ctrylle_row_is_nonlinear(m, r) || open[static_cast<size_t>(r)] != 0) continue;
    double slotShare = 0.0;
    std::vector<int32_t> fixed;
    for (const auto& [j, k] : fixedSlots[static_cast<size_t>(r)]) {
      fixed.push_back(j);
      x[static_cast<size_t>(j)] = m->lower[j];
      slotShare += m->aValues[k] * m->lower[j];
    }
    // A model with nonlinear data but no evaluation routine cannot have
    // its rows evaluated.
    int errors = 1;
    double v = 0.0;
    if (m->fdeFunc != nullptr) v = -nlp_callback_row_slack(m, x.data(), r, 1, &errors);
    for (int32_t j : fixed) x[static_cast<size_t>(j)] = 0.0;
    if (errors != 0) {
      (void)write_rhs(m, changedRows, savedRhs);
      *badRow = r + 1;
      *outcome = CRASH_FAILED;
      advanced_drop_presolved_model(m);
      return QVERR_OK;
    }
    if (v != 0.0) {
      changedRows.push_back(r);
      savedRhs.push_back(m->rhs[r]);
      newRhs.push_back(-v + slotShare);
    }
  }
  // The right-hand sides come back on every way out, an exception's too.
  struct RhsUndo {
    QuorvModel* m;
    const std::vector<int>& rows;
    const std::vector<double>& saved;
    bool active = true;
    void undo() {
      if (active) (void)write_rhs(m, rows, saved);
      active = false;
    }
    ~RhsUndo() { undo(); }
  } rhsUndo{m, changedRows, savedRhs};
  int rc = write_rhs(m, changedRows, newRhs);
  if (rc != QVERR_OK) return rc;
  for (int32_t j = 0; j < n; ++j) x[static_cast<size_t>(j)] = m->lower[j] >= m->upper[j] ? m->lower[j] : 0.0;
  *solved = 1;
  int status = QV_STATUS_LOADED;
  rc = ctrylle_solve_linear_part(m, &status, 0, 0, x.data(), 0);
  *outcome = ctrylle_map_solve_outcome(rc, status);
  rhsUndo.undo();
  if (ends_road(*outcome)) {
    advanced_drop_presolved_model(m);
    return rc;
  }
  (void)QVgetPrimalSolution(m, x.data());
  if (*outcome == CRASH_UNBOUNDED || *outcome == CRASH_INFEASIBLE) {
    advanced_drop_presolved_model(m);
    return QVERR_OK;
  }
  if (pairs.count > 0) {
    int result = 0;
    rc = ctrylle_back_substitute_defined(m, x.data(), pairs, &result);
    if (rc != QVERR_OK) return rc;
    if (result != 0) {
      *outcome = CRASH_FAILED;
      // A defined column that cannot be computed leaves no answer: the
      // local solver must run.
      if (result == 1) *solved = 0;
      else *badRow = result - 2;
      advanced_drop_presolved_model(m);
      return QVERR_OK;
    }
    LpSolution* sol = m->sol;
    for (int32_t i = 0; i < pairs.count; ++i) {
      const int32_t r = pairs.rowList[static_cast<size_t>(i)] - 1;
      sol->duals[r] = 0.0;
      sol->slacks[r] = 0.0;
    }
  }
  if (*outcome == CRASH_SOLVED) {
    LpSolution* sol = m->sol;
    std::copy(x.begin(), x.begin() + n, sol->x);
    (void)QVcalSlacks(m, x.data(), sol->slacks, nullptr, 0, 0);
    sol->primalStatus = QV_STATUS_GLOBAL_OPTIMUM;
    advanced_drop_presolved_model(m);
    return QVERR_OK;
  }
  *solved = 0;
  *outcome = CRASH_SOLVED;
  finish(m, x, m->startPoint, outcome);
  advanced_drop_presolved_model(m);
  return QVERR_OK;
}

int elastic_road(QuorvModel* m, const std::vector<uint8_t>& marks, int32_t nonlinearRows,
                 int* outcome, int* solved, int attempt) {
  const NlpParamBlock* p = m->NLPPam;
  const int32_t n0 = m->numCols, rows = m->numRows;
  double* start = m->startPoint;
  int32_t k = 0;
  // Everything the road added goes on every way out, an exception's too.
  struct Undo {
    QuorvModel* m;
    int32_t* k;
    double* start;
    ~Undo() {
      delete_elastic(m, *k);
      *k = 0;
      m->startPoint = start;
    }
  } undo{m, &k, start};
  m->startPoint = nullptr;
  int rc = ctrylle_add_elastic_columns(m, p->NLP_CRASH_PENALTY, &k);
  const auto leave = [&](int code) {
    delete_elastic(m, k);
    k = 0;
    m->startPoint = start;
    advanced_drop_presolved_model(m);
    return code;
  };
  if (rc != QVERR_OK) return leave(rc);
  const int32_t n = m->numCols;

  CrashContext ctx;
  ctx.model = m;
  ctx.elastic = k;
  std::vector<uint8_t> allMarks(marks);
  allMarks.resize(static_cast<size_t>(n), 0);
  ctx.marks = allMarks.data();
  ctx.lower.assign(m->lower, m->lower + n);
  ctx.upper.assign(m->upper, m->upper + n);
  ctx.attempt = attempt;
  ctx.outcome = outcome;
  ctx.solved = solved;
  int second = 0;
  ctx.secondSolve = &second;
  ctx.penalty = p->NLP_CRASH_PENALTY;
  (void)QVgetModelDouParameter(m, QV_DPARAM_LP_BIGM, &ctx.bigM);

  std::vector<double> x(static_cast<size_t>(n) + 1, 0.0), y(static_cast<size_t>(n) + 1, 0.0);
  if (!(start != nullptr && rows <= nonlinearRows)) {
    int status = QV_STATUS_LOADED;
    rc = ctrylle_solve_linear_part(m, &status, -1, k, y.data(), 0);
    if (rc == QVERR_OK &&
        (status == QV_STATUS_UNBOUNDED || status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED)) {
      rc = ctrylle_solve_linear_part(m, &status, -1, k, y.data(), 1);
      second = 1;
    }
    *outcome = ctrylle_map_solve_outcome(rc, status);
    if (ends_road(*outcome)) {
      *solved = 1;
      return leave(rc);
    }
    if (*outcome == CRASH_INFEASIBLE) {
      *solved = 1;
      leave(QVERR_OK);
      LpSolution* sol = m->sol;
      for (int32_t r = 0; r < rows; ++r)
        if (ctrylle_row_is_nonlinear(m, r)) sol->slacks[r] = 0.0;
      return QVERR_OK;
    }
  }

  for (int32_t j = 0; j < n; ++j) {
    double v = start != nullptr ? (j < n0 ? start[j] : 0.0) : kNoStartValue;
    if (v < ctx.lower[static_cast<size_t>(j)]) v = ctx.lower[static_cast<size_t>(j)];
    else if (v > ctx.upper[static_cast<size_t>(j)]) v = ctx.upper[static_cast<size_t>(j)];
    x[static_cast<size_t>(j)] = v;
  }
  rc = ctrylle_improve_point(ctx, x.data(), y.data());
  if (rc != QVERR_OK) return leave(rc);

  if (rows == 0) {
    double objective = 0.0;
    if (probe_unbounded(m, x, &objective)) {
      m->sol->pobj = objective;
      *solved = 1;
      *outcome = CRASH_UNBOUNDED;
    }
  }
  delete_elastic(m, k);
  k = 0;
  m->startPoint = start;
  finish(m, x, start, outcome);
  return leave(QVERR_OK);
}

}  // namespace

void ctrylle_move_into_bounds(const QuorvModel* m, double* x) {
  for (int32_t j = 0; j < m->numCols; ++j) {
    const double l = m->lower[j], u = m->upper[j], mid = (l + u) / 2.0;
    if (x[j] > u) x[j] = std::max(mid, u - 1.0);
    else if (x[j] < l) x[j] = std::min(mid, l + 1.0);
  }
}

int ctrylle_map_solve_outcome(int code, int status) {
  switch (code) {
    case QVERR_OK:
      switch (status) {
        case 1: case 2: case 7: return CRASH_SOLVED;
        case 3: case 6: case 10: return CRASH_INFEASIBLE;
        case 4: return CRASH_UNBOUNDED;
        case 5: case 12: case 14: return CRASH_UNFINISHED;
        default: return CRASH_FAILED;
      }
    case QVERR_NO_MEMORY: return CRASH_NO_MEMORY;
    case QVERR_ITER_LIMIT: return CRASH_ITERATION_LIMIT;
    case QVERR_TIME_LIMIT: return CRASH_TIME_LIMIT;
    case QVERR_NUMERIC: case QVERR_NO_STEP: return CRASH_UNFINISHED;
    case QVERR_INTERRUPT: return CRASH_INTERRUPTED;
    default: return CRASH_FAILED;
  }
}

int ctrylle_get_start_point(QuorvModel* m, int* outcome, int* solved, int* badRow, int attempt) {
  if (m == nullptr || outcome == nullptr || solved == nullptr || badRow == nullptr)
    return QVERR_NULL_POINTER;
  if (m->NLPPam == nullptr) return QVERR_INTERNAL;
  *badRow = 0;
  int rc = model_ensure_solution(m);
  if (rc != QVERR_OK) return rc;
  // The roads add columns and take them off again, which clears the method
  // word: it belongs to the solve that asked for the point, and stays.
  struct KeepMethod {
    QuorvModel* m;
    int32_t method;
    ~KeepMethod() {
      if (m->sol != nullptr) m->sol->method = method;
    }
  } keepMethod{m, m->sol->method};
  *solved = 0;
  *outcome = CRASH_FAILED;
  if (m->numNlpObjNonzeros == 0 && m->numNlpNonzeros == 0) {
    *solved = -1;
    advanced_drop_presolved_model(m);
    return QVERR_OK;
  }
  const int32_t n = m->numCols, rows = m->numRows;
  std::vector<uint8_t> marks(static_cast<size_t>(n) + 1, 0);
  for (int32_t j = 0; j < n; ++j)
    if (m->nlpColLen != nullptr && m->nlpColLen[j] > 0) marks[static_cast<size_t>(j)] |= CRASH_MARK_ROW;
  for (int32_t i = 0; i < m->numNlpObjNonzeros && m->nlpObjCols != nullptr; ++i)
    marks[static_cast<size_t>(m->nlpObjCols[i])] |= CRASH_MARK_OBJECTIVE;
  int32_t nonlinearRows = 0;
  for (int32_t r = 0; r < rows; ++r)
    if (ctrylle_row_is_nonlinear(m, r)) ++nonlinearRows;

  CrashPairs pairs;
  int covered = 0;
  rc = ctrylle_find_defined_columns(m, 0, &pairs, &covered, marks.data());
  if (rc != QVERR_OK) return rc;
  try {
    if (covered != 0) return defined_road(m, pairs, outcome, solved, badRow);
    return elastic_road(m, marks, nonlinearRows, outcome, solved, attempt);
  } catch (const std::bad_alloc&) {
    // The roads' own records undo their changes on the way out.
    *outcome = CRASH_NO_MEMORY;
    return QVERR_NO_MEMORY;
  }
}
