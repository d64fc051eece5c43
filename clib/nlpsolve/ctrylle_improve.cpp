// The elastic road's improvement loop: the point is measured by a penalty
// merit, moved off places where rows cannot be evaluated, its largest row
// violations reduced, and handed to the successive linear phase.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "quorv.h"

namespace {

constexpr int kObjectiveBase = 1;
constexpr int kModeValue = 1;
// Keeps the weight of a failed position above zero even when its linear part is exactly 0, since a
// positive weight is what marks a position as failing.
constexpr double kWeightFloor = 1e-6;
constexpr int kRepairRounds = 4;
constexpr double kRepairStep = 5e-4;
constexpr double kRepairStepLarge = 1e-6;
constexpr double kLargeValue = 1e5;
constexpr double kLinearThreshold = 1e-5;
constexpr double kPerturbedThreshold = 1e-4;
constexpr double kSmallViolation = 0.01;
constexpr double kPerturbViolation = 0.2;
constexpr double kPerturbAcceptViolation = 1e6;
constexpr int kFirstPerturbedAttempt = 3;
constexpr int kBoundPerturbAttempt = 4;
constexpr double kPerturbRange = 1e6;
constexpr int kLastAttempt = 5;
constexpr double kNearZero = 1e-10;
constexpr double kZeroReplacement = 0.001;
constexpr double kFarBound = 1e16;
constexpr double kNearBound = 1e-5;

// The value of position `pos` (0 the objective, i row i - 1) from the
// evaluation callback, as the record holds it; false when it fails.
bool evaluate_position(const QuorvModel* cm, const double* x, int32_t pos, int newPoint,
                       double* value) {
  // The row callback returns a slack, which is negated because the record stores activity minus
  // right-hand side. *value is written even when errors are reported, so a caller must test the
  // result before using it.
  QuorvModel* m = const_cast<QuorvModel*>(cm);
  if (m->fdeFunc == nullptr) return false;
  int errors = 0;
  if (pos == 0) {
    double v = 0.0;
    m->fdeFunc(m, m->fdeData, kObjectiveBase, 0, kModeValue, const_cast<double*>(x), newPoint,
               nullptr, 0, &v, nullptr, &errors);
    *value = nlp_objective_value_holds_constant(m) ? v : v + m->objConst;
  } else {
    *value = -nlp_callback_row_slack(m, x, pos - 1, newPoint, &errors);
  }
  return errors == 0;
}

bool position_is_nonlinear(const QuorvModel* m, int32_t pos) {
  return pos == 0 ? m->numNlpObjNonzeros > 0 : ctrylle_row_is_nonlinear(m, pos - 1);
}

// Lower is better. With evaluation errors the objective and violation are ignored and only bigM
// scaled by the error sum counts. Otherwise, with sense 1, objective 3, penalty -100 and violation
// 0.5, the merit is 3 + 100 * 0.5 = 53; the sign of the penalty does not matter.
double loop_merit(const CrashContext& ctx, const CrashEval& e) {
  if (e.errors > 0) return ctx.bigM * (1.0 + e.errorSum);
  return ctrylle_objective_sense(ctx.model) * e.record[0] + std::fabs(ctx.penalty) * e.violation;
}

// The elastic columns are the last ctx.elastic columns of the model: with 10 columns and 3 elastic
// ones the costs go to columns 7, 8 and 9. The cost carries the objective sense, so using an
// elastic column worsens the objective whichever way it is optimized.
int set_elastic_costs(const CrashContext& ctx, double penalty) {
  QuorvModel* m = ctx.model;
  if (ctx.elastic <= 0) return QVERR_OK;
  std::vector<int> cols(static_cast<size_t>(ctx.elastic));
  std::vector<double> costs(cols.size(), ctrylle_objective_sense(m) * std::fabs(penalty));
  for (int32_t i = 0; i < ctx.elastic; ++i) cols[static_cast<size_t>(i)] = m->numCols - ctx.elastic + i;
  LpSolution* sol = m->sol;
  m->sol = nullptr;  // the cost change must not discard the solution
  const int rc = QVmodifyObjective(m, ctx.elastic, cols.data(), costs.data());
  m->sol = sol;
  return rc;
}

}  // namespace

int ctrylle_set_elastic_costs(const CrashContext& ctx, double penalty) {
  return set_elastic_costs(ctx, penalty);
}

// Here s is activity minus right-hand side, the sign used in CrashEval::record. An 'L' row with s
// = 2 is violated by 2, and with s = -2 by nothing.
double ctrylle_row_violation(char type, double s) {
  switch (type) {
    case 'E': return std::fabs(s);
    case 'L': return std::max(s, 0.0);
    default: return std::max(-s, 0.0);
  }
}

// Mode 1 visits every position, counts the failures and sums the sizes of their linear parts. The
// other modes stop at the first failure and leave errorSum at 0, so loop_merit then yields bigM
// alone. Mode 3 also weighs linear rows more heavily. Failures are reported in e, not by the
// return value.
int ctrylle_evaluate_point(const CrashContext& ctx, CrashEval* e, double threshold, int mode,
                           const double* x) {
  const QuorvModel* m = ctx.model;
  const int32_t rows = m->numRows;
  // Elastic columns are left out of the activities, so the record shows how far the model's own
  // columns miss the rows, without the relief the elastic columns give.
  const int32_t own = std::max(m->numCols - ctx.elastic, 0);
  e->record.assign(static_cast<size_t>(rows) + 1, 0.0);
  e->weights.assign(static_cast<size_t>(rows) + 1, 0.0);
  e->violation = 0.0;
  e->errors = 0;
  e->errorSum = 0.0;
  double* rec = e->record.data();
  for (int32_t i = 0; i < rows; ++i) rec[i + 1] = -m->rhs[i];
  for (int32_t j = 0; j < own; ++j) {
    rec[0] += m->objCoef[j] * x[j];
    for (int32_t t = m->colStart[j]; t < m->colStart[j] + m->colLen[j]; ++t)
      rec[m->rowIndex[t] + 1] += m->aValues[t] * x[j];
  }
  int newPoint = 1;
  for (int32_t pos = 0; pos <= rows; ++pos) {
    if (!position_is_nonlinear(m, pos)) continue;
    double value = 0.0;
    const bool ok = evaluate_position(m, x, pos, newPoint, &value);
    newPoint = 0;
    if (ok) {
      rec[pos] = value;
      continue;
    }
    e->weights[static_cast<size_t>(pos)] = std::fabs(rec[pos]) + kWeightFloor;
    if (mode == 1) {
      ++e->errors;
      e->errorSum += std::fabs(rec[pos]);
      continue;
    }
    // Stores the position plus one, so a failing objective at position 0 still gives a nonzero
    // value; a failure at position 5 gives 6. Later positions keep their linear sums and zero
    // weights.
    e->errors = pos + 1;
    break;
  }
  double linear = 0.0;
  for (int32_t i = 0; i < rows; ++i) {
    const double v = ctrylle_row_violation(m->rowTypes[i], rec[i + 1]);
    e->violation += v;
    if (!ctrylle_row_is_nonlinear(m, i)) linear += v;
  }
  // Counts the linear part a second time: a total of 0.5 of which 0.3 is linear becomes 0.8.
  if (mode == 3 && linear > threshold) e->violation += linear;
  return QVERR_OK;
}

// The positive weights are the worklist. Columns that enter a failing position nonlinearly are
// nudged, and a position that evaluates again gets weight 0 and a fresh record entry. Moves are
// kept even when they cure nothing. Neither e->errors nor e->violation is updated, and positions
// that were not failing are not rechecked, so callers evaluate the point again.
int ctrylle_repair_evaluation_errors(const CrashContext& ctx, double* x, CrashEval* e) {
  const QuorvModel* m = ctx.model;
  const int32_t rows = m->numRows;
  const int32_t own = std::max(m->numCols - ctx.elastic, 0);
  std::vector<double>& w = e->weights;
  const auto failing = [&] {
    return std::any_of(w.begin(), w.end(), [](double v) { return v > 0.0; });
  };
  for (int round = 0; round < kRepairRounds && failing(); ++round) {
    for (int32_t j = 0; j < own && failing(); ++j) {
      const double l = ctx.lower[static_cast<size_t>(j)], u = ctx.upper[static_cast<size_t>(j)];
      if (l >= u || (ctx.marks[j] & (CRASH_MARK_ROW | CRASH_MARK_OBJECTIVE)) == 0) continue;
      bool involved = w[0] > 0.0 && (ctx.marks[j] & CRASH_MARK_OBJECTIVE) != 0;
      for (int32_t r = 0; r < rows && !involved; ++r)
        involved = w[static_cast<size_t>(r) + 1] > 0.0 && ctrylle_nonlinear_in(m, j, r);
      if (!involved) continue;
      // The step is relative to the value: x = 1 moves by 2 * 5e-4 = 0.001, while x = 1e6 uses the
      // smaller factor and moves by about 1.
      const double d = (std::fabs(x[j]) + 1.0) * (x[j] > kLargeValue ? kRepairStepLarge : kRepairStep);
      // Steps up unless that would cross the upper bound, then down; the clamp covers boxes
      // narrower than the step.
      x[j] = x[j] + d <= u ? x[j] + d : x[j] - d;
      x[j] = std::clamp(x[j], l, u);
      int newPoint = 1;
      for (int32_t pos = 0; pos <= rows; ++pos) {
        if (w[static_cast<size_t>(pos)] <= 0.0) continue;
        double value = 0.0;
        if (evaluate_position(m, x, pos, newPoint, &value)) {
          w[static_cast<size_t>(pos)] = 0.0;
          e->record[static_cast<size_t>(pos)] = value;
        }
        newPoint = 0;
      }
    }
  }
  return QVERR_OK;
}

// Values of magnitude 1 or more stay as they are. On attempt 4 the others are placed one unit from
// a bound nearer than 1e6, the lower one first: a lower bound of -5 gives -4, and a column without
// such bounds gets 1. On other attempts they move up by 1.
void ctrylle_perturb_point(const CrashContext& ctx, const double* x, double* y) {
  const int32_t n = ctx.model->numCols;
  std::copy(x, x + n, y);
  for (int32_t j = 0; j < n; ++j) {
    if (std::fabs(x[j]) >= 1.0) continue;
    const double l = ctx.lower[static_cast<size_t>(j)], u = ctx.upper[static_cast<size_t>(j)];
    if (ctx.attempt == kBoundPerturbAttempt) {
      if (l > -kPerturbRange) y[j] = l + 1.0;
      else if (u < kPerturbRange) y[j] = u - 1.0;
      else y[j] = 1.0;
    } else {
      y[j] = x[j] + 1.0;
    }
  }
}

// The move is at most half the box when the opposite bound is within 1e16. With bounds 0 and 10, x
// = 0 and w = 1000 the result is min(5, 1000) = 5; without an upper bound it is 1000.
void ctrylle_push_off_bounds(const CrashContext& ctx, double* x, double w) {
  for (int32_t j = 0; j < ctx.model->numCols; ++j) {
    const double l = ctx.lower[static_cast<size_t>(j)], u = ctx.upper[static_cast<size_t>(j)];
    if (x[j] < l + kNearBound) {
      x[j] = u <= kFarBound ? std::min(x[j] + (u - l) / 2.0, x[j] + w) : x[j] + w;
    } else if (x[j] > u - kNearBound) {
      x[j] = l >= -kFarBound ? std::max(x[j] - (u - l) / 2.0, x[j] - w) : x[j] - w;
    }
  }
}

// Asks whether the reduction fell short. A fall from 400 to 50 still needs the phase, since 500 >=
// 400, but a fall from 600 to 50 does not, except on attempt 0, where a violation of 1 suffices.
bool ctrylle_phase_needed(double violation, double before, int attempt) {
  return (violation >= 10.0 && 10.0 * violation >= before) || (violation >= 1.0 && attempt == 0);
}

// Works on x in place and uses y as a second candidate and as scratch. An evaluation error or a
// large remaining violation leads to the linear phase; otherwise the point is settled as
// CRASH_SOLVED if it is not practically all zero.
int ctrylle_improve_point(CrashContext& ctx, double* x, double* y) {
  QuorvModel* m = ctx.model;
  const int32_t n = m->numCols;
  const int32_t own = std::max(n - ctx.elastic, 0);
  int result = set_elastic_costs(ctx, ctx.penalty);

  CrashEval ex;
  ctrylle_evaluate_point(ctx, &ex, kLinearThreshold, 3, x);
  double merit = loop_merit(ctx, ex);
  double remembered = ex.violation;
  if (ex.errors > 0) {
    result = ctrylle_repair_evaluation_errors(ctx, x, &ex);
    // The repair changes x and clears weights without refreshing the error count or violation, so
    // the point is measured anew before deciding whether errors remain.
    ctrylle_evaluate_point(ctx, &ex, kLinearThreshold, 3, x);
    merit = loop_merit(ctx, ex);
    if (ex.errors > 0) {
      // The record is passed from entry 1 on because entry 0 is the objective. The call updates x,
      // the residuals and the violation together.
      const int rc = ctrylle_kill_infeasibility(ctx, x, ex.record.data() + 1, &ex.violation);
      if (rc != QVERR_OK) return rc;
    }
  }

  // On attempt 0 only, y competes with x. With equal error values it must have less than half the
  // violation, and x must violate by more than 0.01: against 1.0 in x, 0.4 wins and 0.6 does not.
  if (ctx.attempt == 0) {
    CrashEval ey;
    ctrylle_evaluate_point(ctx, &ey, kLinearThreshold, 3, y);
    const double meritY = loop_merit(ctx, ey);
    const bool better =
        (ey.errors < ex.errors && (ex.violation > kSmallViolation || ex.violation > ey.violation)) ||
        (ey.errors == ex.errors && 0.5 * ex.violation > ey.violation &&
         ex.violation > kSmallViolation);
    if (better) {
      std::copy(y, y + n, x);
      ex = ey;
      merit = meritY;
    } else {
      // x may have been moved by the reduction above, so its errors and merit are taken again.
      ctrylle_evaluate_point(ctx, &ex, kLinearThreshold, 3, x);
      merit = loop_merit(ctx, ex);
    }
  }
  if (*ctx.solved != 0) return result;

  bool runPhase = ex.errors > 0;
  bool settled = false;
  if (!runPhase) {
    if (ex.violation > kSmallViolation) {
      remembered = ex.violation;
      const int rc = ctrylle_kill_infeasibility(ctx, x, ex.record.data() + 1, &ex.violation);
      if (rc != QVERR_OK) return rc;
      // From attempt 3 on, a reduction that changed the violation by less than 10 and left more
      // than 0.2 counts as stuck, and a perturbed copy is tried in y.
      if (ex.violation > kPerturbViolation && std::fabs(ex.violation - remembered) < 10.0 &&
          ctx.attempt >= kFirstPerturbedAttempt) {
        ctrylle_perturb_point(ctx, x, y);
        CrashEval ey;
        ctrylle_evaluate_point(ctx, &ey, kPerturbedThreshold, 3, y);
        // The last attempt takes the perturbed point whatever its violation.
        if (ey.violation < kPerturbAcceptViolation || ctx.attempt == kLastAttempt) {
          std::copy(y, y + n, x);
          ex = ey;
          merit = loop_merit(ctx, ey);
          runPhase = ex.errors > 0;
        }
      }
    }
    if (!runPhase) {
      const double v = ex.violation;
      if (ctrylle_phase_needed(v, remembered, ctx.attempt)) {
        runPhase = true;
      } else {
        // With elastic columns present the point is always settled here.
        bool nonzero = ctx.elastic > 0;
        for (int32_t j = 0; j < own && !nonzero; ++j)
          nonzero = std::fabs(x[j]) > m->NLPPam->NLP_ZERO_COEF_TOL;
        settled = nonzero;
        runPhase = !settled;
      }
    }
  }

  if (settled) {
    *ctx.outcome = CRASH_SOLVED;
  } else if (runPhase) {
    // The phase runs on y, so x stays available as a fallback, and on a local penalty, so
    // ctx.penalty keeps its value. The elastic costs the phase leaves in the model are rewritten
    // at the start of the next call.
    std::copy(x, x + n, y);
    const int errorsBefore = ex.errors;
    const double violationBefore = ex.violation;
    CrashEval ey = ex;
    double penalty = ctx.penalty;
    const int rc = ctrylle_linear_phase(ctx, y, &ey, &merit, &penalty, ctx.bigM);
    if (rc != QVERR_OK) return rc;
    const int outcome = *ctx.outcome;
    if (ey.errors > 0 || (outcome != 0 && outcome != CRASH_SOLVED)) {
      // After an unsuccessful phase y replaces x only if it improves both the error value and the
      // violation. Entries of x within 1e-10 of zero then become 0.001, whichever point was kept.
      if (ey.errors < errorsBefore && violationBefore > ey.violation) std::copy(y, y + n, x);
      for (int32_t j = 0; j < n; ++j)
        if (std::fabs(x[j]) < kNearZero) x[j] = kZeroReplacement;
    } else if (ctx.attempt != 1 && ctx.attempt != 2) {
      std::copy(y, y + n, x);
    } else if (10.0 * ey.violation < violationBefore) {
      // Attempts 1 and 2 want a better than tenfold fall, for example from 50 to below 5. Failing
      // that, x is kept and pushed away from its bounds instead.
      std::copy(y, y + n, x);
    } else {
      ctrylle_push_off_bounds(ctx, x, ctx.attempt == 1 ? 1e3 : 1e4);
    }
  }

  const int outcome = *ctx.outcome;
  if (outcome == CRASH_INFEASIBLE || outcome == CRASH_FAILED || outcome == CRASH_NO_MEMORY ||
      outcome == CRASH_INTERRUPTED || *ctx.solved <= 0)
    return result;
  CrashEval last;
  // Mode 2 is enough here because only the presence of a failure matters, and it overrides an
  // otherwise good outcome.
  ctrylle_evaluate_point(ctx, &last, kLinearThreshold, 2, x);
  if (last.errors > 0) *ctx.outcome = CRASH_FAILED;
  return result;
}
