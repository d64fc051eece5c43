// The two heavy steps of the elastic road: the row-violation reduction,
// which moves the columns of the worst rows along trial steps, and the
// successive linear phase, which solves the linearized elastic model inside
// boxes away from the bounds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// Row-violation reduction.
constexpr double kListFactor = 1000.0;  // rows beyond 1000 eps are repaired
constexpr double kEdgeFactor = 10.0;    // 10 eps keeps trials off the bounds
constexpr double kUnitStep = 5e-4;
constexpr double kLargeX = 1e5;
constexpr double kColumnRange = 1e8;
constexpr int kFirstTrialLimit = 4;
constexpr int kMaxTrialLimit = 100;
constexpr double kBigGain = 100.0;
constexpr int kObjectiveBase = 1;
constexpr double kLinearThreshold = 1e-5;

// Linear phase.
constexpr double kHugePenaltyCost = 1e4;
constexpr double kBigViolation = 1e4;
constexpr double kPerturbBase = 1.2345678, kPerturbStep = 0.012345;
constexpr double kPerturbBaseNoRows = 3.45678, kPerturbStepNoRows = 1.2345;
constexpr double kPerturbBaseLimit = 10.0;
constexpr double kFiniteBound = 1e28;
constexpr double kMeritAccept = 1e7;
constexpr double kRoundMeritAccept = 1e10;
constexpr double kFirstMargin = 0.25;
constexpr double kMarginDivisor = 100.0;
constexpr double kLastMargin = 1e-10;
constexpr double kLonelyMargin = 11.23;
constexpr double kLonelyShare = 0.45;
constexpr double kCostless = 1e-8;
constexpr double kFreeBound = 1e16;
constexpr double kFreeBoxLow = 1.567, kFreeBoxHigh = 234.56;
constexpr double kBoxCap = 1e11;
constexpr double kShiftViolation = 1000.0;

// Takes activity minus right-hand side. Types other than 'E', 'L' and 'G' count as never violated,
// so such rows are not listed for repair and add nothing to the total.
double kill_violation(char type, double s) {
  switch (type) {
    case 'E': return std::fabs(s);
    case 'L': return std::max(s, 0.0);
    case 'G': return std::max(-s, 0.0);
    default: return 0.0;
  }
}

double current_feastol(QuorvModel* m) {
  double eps = 0.0;
  (void)QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &eps);
  return eps;
}

// The violation is the one at listing time and serves only for sorting. Moves made for earlier
// rows can change it, so it is computed again before a row is worked on.
struct ListedRow {
  int32_t row;
  double violation;
};

// The effect of moving column j from x0 to x[j] on its rows.
struct TrialEffect {
  bool failed = false;
  double nonlinear = 0.0;  // change of the nonlinear rows' violation
  double linear = 0.0;     // change of the linear rows' violation
};

// Expects x[j] to be moved already and res to hold the residuals at x0. New residuals go to trial
// for the rows of column j only, and res is left untouched so that a rejected move costs nothing
// to undo. Negative changes are improvements.
TrialEffect measure_trial(const CrashContext& ctx, double* x, int32_t j, double x0,
                          const double* res, double* trial) {
  QuorvModel* m = ctx.model;
  TrialEffect e;
  // For a column marked in the objective only the objective's evaluation is tested. Both changes
  // stay 0, and since the caller accepts strict decreases only, such a move is not kept.
  if ((ctx.marks[j] & CRASH_MARK_OBJECTIVE) != 0) {
    double v = 0.0;
    int errors = 0;
    if (m->fdeFunc == nullptr) return TrialEffect{true, 0.0, 0.0};
    m->fdeFunc(m, m->fdeData, kObjectiveBase, 0, 1, x, 1, nullptr, 0, &v,
               nullptr, &errors);
    e.failed = errors != 0;
    return e;
  }
  int newPoint = 1;
  for (int32_t t = 0; t < m->colLen[j]; ++t) {
    const int32_t r = m->rowIndex[m->colStart[j] + t];
    const char type = m->rowTypes[r];
    if (ctrylle_slot_is_nonlinear(m, j, t)) {
      // Starts at 1 so that a model without a callback counts as a failed evaluation.
      int errors = 1;
      if (m->fdeFunc != nullptr) trial[r] = -nlp_callback_row_slack(m, x, r, newPoint, &errors);
      newPoint = 0;
      if (errors != 0) {
        e.failed = true;
        return e;
      }
      e.nonlinear += kill_violation(type, trial[r]) - kill_violation(type, res[r]);
    } else {
      // Linear rows are updated by the difference alone: residual 2, coefficient 3 and a move of
      // 0.5 give 3.5, which adds 1.5 to the violation of an 'L' row.
      trial[r] = res[r] + (x[j] - x0) * m->aValues[m->colStart[j] + t];
      e.linear += kill_violation(type, trial[r]) - kill_violation(type, res[r]);
    }
  }
  return e;
}

}  // namespace

// A greedy search along single columns, worst row first. res must be the residuals of x over the
// model's own columns, as the record holds them from entry 1 on; accepted moves update x and res
// together. *total is replaced only when the search runs to its end.
int ctrylle_kill_infeasibility(const CrashContext& ctx, double* x, double* res, double* total) {
  QuorvModel* m = ctx.model;
  if (m->NLPPam->NLP_USE_QUORV_CRASH == 2) return QVERR_OK;
  const double eps = current_feastol(m);
  const int32_t rows = m->numRows;
  const int32_t own = std::max(m->numCols - ctx.elastic, 0);
  std::vector<ListedRow> list;
  for (int32_t r = 0; r < rows; ++r) {
    // Before the first repeat attempt only nonlinear rows are worked on; linear rows join from
    // attempt 1.
    if (ctx.attempt < 1 && !ctrylle_row_is_nonlinear(m, r)) continue;
    const double v = kill_violation(m->rowTypes[r], res[r]);
    if (v > kListFactor * eps) list.push_back({r, v});
  }
  if (list.empty()) return QVERR_OK;
  std::sort(list.begin(), list.end(), [](const ListedRow& a, const ListedRow& b) {
    // Ties are broken by row number, which makes the order, and so the resulting point,
    // repeatable.
    return a.violation != b.violation ? a.violation > b.violation : a.row < b.row;
  });
  int err = QVERR_OK;
  // The model stores columns, so a row-wise copy is needed to find the columns of a row. It has to
  // be freed on every way out below.
  LMatrix* byRow = lmatrix_from_model(m, 0, 0, 0, 0.0, 0, &err);
  if (byRow == nullptr) return QVERR_NO_MEMORY;
  int timeLimit = -1;
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &timeLimit);
  std::vector<double> trial(static_cast<size_t>(rows), 0.0);
  const double entryTotal = *total;
  // Shared by all columns: once a large gain raises it, later columns get the longer search too.
  int limit = kFirstTrialLimit;
  const double edge = kEdgeFactor * eps;

  for (const ListedRow& item : list) {
    // Moves made for a worse row may already have brought this one within tolerance.
    if (kill_violation(m->rowTypes[item.row], res[item.row]) <= kListFactor * eps) continue;
    for (int32_t q = byRow->start[item.row]; q < byRow->start[item.row + 1]; ++q) {
      const int32_t j = byRow->index[q];
      if (j >= own) continue;
      if (ctx.attempt == 0 && (ctx.marks[j] & (CRASH_MARK_ROW | CRASH_MARK_OBJECTIVE)) == 0)
        continue;
      const double l = ctx.lower[static_cast<size_t>(j)], u = ctx.upper[static_cast<size_t>(j)];
      if (l >= u || l >= kColumnRange) continue;
      double x0 = x[j];
      bool progress = false;
      // Relative steps: x = 1 gives 5e-4 * 2 = 0.001. Above 1e5 the factor follows the tolerance:
      // with eps 1e-6, x = 2e5 gives about 1e-5 * 2e5 = 2.
      const double d = std::fabs(x0) > kLargeX ? edge * (std::fabs(x0) + 1.0)
                                                : kUnitStep * (std::fabs(x0) + 1.0);
      const double hi = std::min(u, kColumnRange), lo = std::max(l, -kColumnRange);
      // The first trial goes up, unless x0 already lies at the upper bound within a relative edge;
      // then it goes down.
      const double first = x0 < u - edge * (std::fabs(u) + 1.0) ? std::min(x0 + d, hi)
                                                                 : std::max(x0 - d, lo);
      double s = first - x0;
      // The count starts at -1 to mark the first trial. With limit 4 and no bonus a column gets
      // five trials, since the count reaches 4 after the fifth.
      for (int count = -1;;) {
        const bool firstTrial = count == -1;
        const double tv = x0 + s;
        if (tv >= hi - edge) {
          if (!firstTrial && hi - x0 < edge) break;
          // A long step that would hit the bound is cut to a tenth of the room left: from x0 = 0
          // with hi = 50, a step of 80 becomes 5. A short one turns around if there is room below.
          // The lower bound is treated the same way in mirror image.
          if (s > 1.0 && hi - x0 > kUnitStep) {
            s = (hi - x0) / 10.0;
          } else {
            if (x0 - lo <= kUnitStep) break;
            s = -std::min((x0 - lo) / 10.0, s / 10.0);
          }
        } else if (tv < lo + edge) {
          if (!firstTrial && x0 - lo < edge) break;
          if (s < -1.0 && x0 - lo > kUnitStep) {
            s = -(x0 - lo) / 10.0;
          } else {
            if (hi - x0 <= kUnitStep) break;
            s = std::min((hi - x0) / 10.0, -s / 10.0);
          }
        }
        x[j] = x0 + s;
        const TrialEffect e = measure_trial(ctx, x, j, x0, res, trial.data());
        LpSolution* sol = m->sol;
        if (sol != nullptr) {
          sol->nlpProgressObj = std::fabs(std::max(e.linear, e.nonlinear));
          const int stop = runctl_check_progress(m, sol->startTime, timeLimit, CB_LOC_NLP, 0);
          if (stop != 0) {
            // A stop withdraws the pending trial only. Moves accepted earlier remain in x and res,
            // while *total keeps its entry value. Without a solution record there is no polling.
            x[j] = x0;
            lmatrix_free(&byRow);
            return stop < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
          }
        }
        // Nonlinear rows may not get worse and the sum must fall. Linear rows may lose at most a
        // tenth of the nonlinear gain: with a nonlinear change of -5, a linear change of 0.4 is
        // accepted and one of 0.6 is not.
        const bool accept = !e.failed && e.nonlinear <= 0.0 && e.nonlinear + e.linear < 0.0 &&
                            !(e.linear > 0.0 && e.linear > -e.nonlinear / 10.0);
        bool neutral = false;
        if (accept) {
          // Only rows of column j can have changed. They must be current before the next trial,
          // which measures from the new x[j].
          for (int32_t t = 0; t < m->colLen[j]; ++t) {
            const int32_t r = m->rowIndex[m->colStart[j] + t];
            res[r] = trial[r];
          }
          progress = true;
          // A gain above 100 that also helps linear rows buys more trials. If the linear share
          // exceeds a thousandth, this trial is not counted; otherwise the limit rises by one, up
          // to 100.
          if (-e.nonlinear > kBigGain && e.linear < 0.0) {
            if (std::fabs(e.linear) > 0.001 * std::fabs(e.nonlinear)) --count;
            else if (limit < kMaxTrialLimit) ++limit;
          }
        } else {
          x[j] = x0;
          neutral = !e.failed && e.nonlinear + e.linear == 0.0;
        }
        const auto grow = [&] {
          // Once a move changes the nonlinear violation by at least a tenth of the entry total,
          // steps are halved; before that they grow, 0.5 becoming 3 and -0.5 becoming -3. If x[j]
          // sits on an end of its range, the step turns around at a hundredth of its size.
          if (entryTotal <= 10.0 * std::fabs(e.nonlinear)) s /= 2.0;
          else s = s < 0.0 ? 4.0 * s - 1.0 : 4.0 * s + 1.0;
          if (!(lo < x[j] && x[j] < hi)) s = -s / 100.0;
        };
        if (accept) {
          grow();
        } else if (progress) {
          // The first rejection after a success retries the same direction with a far shorter
          // step, 200 becoming 0.2 and 3 becoming 0.03. Clearing progress means a second rejection
          // in a row ends the column.
          s = s >= 100.0 ? s / 1000.0 : s / 100.0;
          progress = false;
        } else if (firstTrial && neutral) {
          grow();
        } else if (firstTrial) {
          // A first trial that made things worse is mirrored; one that could not be evaluated is
          // also cut to a tenth, staying closer to the last good value.
          s = e.failed ? -s / 10.0 : -s;
        } else {
          break;
        }
        if (++count >= limit) break;
        x0 = x[j];
      }
    }
  }
  double sum = 0.0;
  // A plain sum over all rows, so the extra weight that a mode 3 evaluation gives linear rows is
  // gone from *total afterwards.
  for (int32_t r = 0; r < rows; ++r) sum += kill_violation(m->rowTypes[r], res[r]);
  *total = sum;
  lmatrix_free(&byRow);
  return QVERR_OK;
}

namespace {

// Bounds and right-hand sides written for one round, and their undoing.
class RoundBounds {
 public:
  // Restoring in the destructor covers the error returns between writing and solving. restore()
  // can also be called earlier and then leaves nothing for the destructor to do. Copying is
  // disabled because two objects would both try to restore the same model.
  explicit RoundBounds(QuorvModel* m) : m_(m) {}
  ~RoundBounds() { restore(); }
  RoundBounds(const RoundBounds&) = delete;
  RoundBounds& operator=(const RoundBounds&) = delete;

  // Writes lo and hi as box bounds: beyond 1e16 as 1e30 with its sign,
  // others capped at 1e11; values equal to the current bound are skipped.
  int write(const std::vector<double>& lo, const std::vector<double>& hi) {
    const int32_t n = m_->numCols;
    // The whole bound vectors are saved, so write() may be called once per object or after a
    // restore; a second call in between would save the boxes as if they were the originals.
    savedLower_.assign(m_->lower, m_->lower + n);
    savedUpper_.assign(m_->upper, m_->upper + n);
    boundsSaved_ = true;
    std::vector<int> lc, uc;
    std::vector<double> lv, uv;
    for (int32_t j = 0; j < n; ++j) {
      const double l = box_value(lo[static_cast<size_t>(j)]);
      const double u = box_value(hi[static_cast<size_t>(j)]);
      if (l != m_->lower[j]) {
        lc.push_back(j);
        lv.push_back(l);
      }
      if (u != m_->upper[j]) {
        uc.push_back(j);
        uv.push_back(u);
      }
    }
    (void)QVsetModelIntParameter(m_, QV_IPARAM_SOLVER_RESTART, 1);
    int rc = QVERR_OK;
    if (!lc.empty()) rc = QVmodifyLowerBounds(m_, static_cast<int>(lc.size()), lc.data(), lv.data());
    if (rc == QVERR_OK && !uc.empty())
      rc = QVmodifyUpperBounds(m_, static_cast<int>(uc.size()), uc.data(), uv.data());
    (void)QVsetModelIntParameter(m_, QV_IPARAM_SOLVER_RESTART, 0);
    return rc;
  }

  // Lowers the right-hand sides of the listed rows by `margin`.
  int shift(const std::vector<int>& rows, double margin) {
    if (rows.empty()) return QVERR_OK;
    // Recorded before the model is changed, so restore() also undoes a call that fails partway.
    shiftedRows_ = rows;
    shiftedRhs_.resize(rows.size());
    std::vector<double> lowered(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      shiftedRhs_[i] = m_->rhs[rows[i]];
      // The old values are kept rather than recomputed later, since subtracting a margin and
      // adding it back can differ in the last bits.
      lowered[i] = shiftedRhs_[i] - margin;
    }
    return QVmodifyRHS(m_, static_cast<int>(rows.size()), shiftedRows_.data(), lowered.data());
  }

  // Puts back every bound and right-hand side written, exactly.
  void restore() {
    if (!shiftedRows_.empty()) {
      (void)QVmodifyRHS(m_, static_cast<int>(shiftedRows_.size()), shiftedRows_.data(),
                        shiftedRhs_.data());
      shiftedRows_.clear();
    }
    if (boundsSaved_) {
      // Guards the saved vectors against a column count that has changed since they were taken.
      const int32_t n = std::min<int32_t>(m_->numCols, static_cast<int32_t>(savedLower_.size()));
      std::vector<int> lc, uc;
      std::vector<double> lv, uv;
      for (int32_t j = 0; j < n; ++j) {
        // The comparison is with what the model holds now, so a bound that was capped, such as
        // 5e12 written as 1e11, is found and put back too.
        if (m_->lower[j] != savedLower_[static_cast<size_t>(j)]) {
          lc.push_back(j);
          lv.push_back(savedLower_[static_cast<size_t>(j)]);
        }
        if (m_->upper[j] != savedUpper_[static_cast<size_t>(j)]) {
          uc.push_back(j);
          uv.push_back(savedUpper_[static_cast<size_t>(j)]);
        }
      }
      if (!lc.empty()) (void)QVmodifyLowerBounds(m_, static_cast<int>(lc.size()), lc.data(), lv.data());
      if (!uc.empty()) (void)QVmodifyUpperBounds(m_, static_cast<int>(uc.size()), uc.data(), uv.data());
      boundsSaved_ = false;
    }
  }

 private:
  static double box_value(double v) {
    // For example 2e17 becomes infinite, while 5e12 is cut to 1e11.
    if (std::fabs(v) > kFreeBound) return v > 0 ? MODEL_NUMBER_INFINITY : -MODEL_NUMBER_INFINITY;
    return std::clamp(v, -kBoxCap, kBoxCap);
  }

  QuorvModel* m_;
  bool boundsSaved_ = false;
  std::vector<double> savedLower_, savedUpper_;
  std::vector<int> shiftedRows_;
  std::vector<double> shiftedRhs_;
};

// Column bounds tightened by propagation over the linear rows, for points
// at which rows fail to evaluate. Leaves the given bounds when the copy
// cannot be built.
void propagate_bounds(QuorvModel* m, double eps, std::vector<double>* lower,
                      std::vector<double>* upper) {
  BbLpData lp{};
  if (bblpdata_build(m, 1, 1, &lp, 0, 0, 0, 0.0, 0, 0) != QVERR_OK) return;
  const int32_t n = m->numCols, rows = m->numRows;
  std::vector<double> scratch(2 * static_cast<size_t>(n) + static_cast<size_t>(rows) + 1);
  std::vector<double> rhs(static_cast<size_t>(rows) + 1);
  // This call reports success with a nonzero value, unlike the QVERR codes around it.
  if (bblpdata_init_activities(&lp, m, scratch.data(), 0, nullptr, nullptr, nullptr) != 0 &&
      QVgetLPData(m, nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr) == QVERR_OK) {
    // Tightening works on copies. It repeats while the call returns 1, and only a final 0 lets the
    // result reach the caller's vectors; with another code the given bounds stand.
    std::vector<double> wl(lower->begin(), lower->begin() + n);
    std::vector<double> wu(upper->begin(), upper->begin() + n);
    const double tol = std::max(eps, 1e-8);
    int changed = 1;
    while (changed == 1)
      changed = bblpdata_tighten_column_bounds(&lp, wl.data(), wu.data(), rhs.data(), 0, 0.0,
                                               nullptr, nullptr, nullptr, 0, 0, tol, tol, nullptr);
    if (changed == 0) {
      std::copy(wl.begin(), wl.end(), lower->begin());
      std::copy(wu.begin(), wu.end(), upper->begin());
    }
  }
  bblpdata_free(&lp);
}

}  // namespace

// Without linear rows there is nothing to solve, and the point is only shifted and reduced.
// Otherwise each round boxes the nonlinear columns away from their bounds, solves the linear part,
// puts the model back and measures x. The margin shrinks from round to round until a point is good
// enough. *penalty and the elastic costs are changed together, so the solver and the merit weigh
// violations alike.
int ctrylle_linear_phase(CrashContext& ctx, double* x, CrashEval* e, double* merit,
                         double* penalty, double errorWeight) {
  QuorvModel* m = ctx.model;
  const double eps = current_feastol(m);
  const int32_t n = m->numCols, rows = m->numRows;
  const int32_t own = std::max(n - ctx.elastic, 0);
  const double sigma = ctrylle_objective_sense(m);
  // Stays true for a model without rows, which therefore also takes the shifting road.
  bool allNonlinear = true;
  for (int32_t r = 0; r < rows && allNonlinear; ++r) allNonlinear = ctrylle_row_is_nonlinear(m, r);

  const auto phase_merit = [&] {
    // With errors the term is added to the previous merit, so repeated failures pile up: 2 errors,
    // weight 1000 and an old merit of 5 give 3005.
    if (e->errors > 0) return (e->errors + 1) * errorWeight + *merit;
    return std::fabs(*penalty) * e->violation + sigma * e->record[0];
  };
  const auto reduce = [&] {
    return ctrylle_kill_infeasibility(ctx, x, e->record.data() + 1, &e->violation);
  };
  const auto failing = [&] {
    return static_cast<int>(std::count_if(e->weights.begin(), e->weights.end(),
                                          [](double w) { return w > 0.0; }));
  };
  // Repair of the evaluation errors left after the prelude or the rounds.
  const auto repair = [&]() -> int {
    // Counts failing positions before and after one repair. With none left the point is measured
    // again in mode 1 and reduced; partial success earns one more repair; no success returns OK
    // with the weights still set.
    const int before = failing();
    int rc = ctrylle_repair_evaluation_errors(ctx, x, e);
    if (rc != QVERR_OK) return rc;
    const int after = failing();
    if (after == 0) {
      ctrylle_evaluate_point(ctx, e, kLinearThreshold, 1, x);
      *merit = phase_merit();
      return reduce();
    }
    if (after < before) return ctrylle_repair_evaluation_errors(ctx, x, e);
    return QVERR_OK;
  };

  if (rows > 0) {
    double largest = 0.0;
    for (int32_t j = 0; j < own; ++j) {
      if ((ctx.marks[j] & CRASH_MARK_OBJECTIVE) != 0) continue;
      // A linear cost above 1e4 replaces the penalty, keeping its sign, so that the objective does
      // not outweigh the rows. Otherwise a penalty of 100 becomes 200, or 300 when the violation
      // is at least 1e4.
      largest = std::max(largest, std::fabs(m->objCoef[j]));
    }
    if (largest > kHugePenaltyCost) {
      *penalty = *penalty < 0 ? -largest : largest;
    } else {
      *penalty *= 2.0;
      if (e->violation >= kBigViolation) *penalty *= 1.5;
    }
    const int rc = ctrylle_set_elastic_costs(ctx, *penalty);
    if (rc != QVERR_OK) return rc;
  }

  if (allNonlinear) {
    double b = rows > 0 ? kPerturbBase : kPerturbBaseNoRows;
    const double t = rows > 0 ? kPerturbStep : kPerturbStepNoRows;
    for (;;) {
      for (int32_t i = 0; i < own; ++i) {
        const double l = ctx.lower[static_cast<size_t>(i)], u = ctx.upper[static_cast<size_t>(i)];
        // The shift grows with the column number, so columns starting at equal values move apart:
        // with rows, column 10 gets 1.2345678 + 0.12345 = 1.3580178. In a finite box it is at most
        // a tenth of the width.
        double d = b + t * i;
        if (std::fabs(l) < kFiniteBound && std::fabs(u) < kFiniteBound && (u - l) / 10.0 < d)
          d = (u - l) / 10.0;
        x[i] += d;
        if (x[i] <= l) x[i] = l + d;
        if (x[i] >= u) x[i] = u - d;
        // Takes precedence over the shift for columns that can be negative: they start at a
        // positive value no higher than half the upper bound. With u = 2 and b = 1.2345678 that is
        // 1.
        if ((x[i] <= 0.0 || l < 0.0) && u > 0.0) x[i] = std::min(b, u / 2.0);
      }
      ctrylle_evaluate_point(ctx, e, kLinearThreshold, 3, x);
      *merit = phase_merit();
      if (e->errors == 0 && e->violation > 1.0) {
        const int rc = reduce();
        if (rc != QVERR_OK) return rc;
        ctrylle_evaluate_point(ctx, e, kLinearThreshold, 1, x);
      }
      // b grows by 1 per pass until it reaches 10, so there are at most ten passes with rows
      // (1.2345678 up to 10.2345678) and eight without.
      if (*merit <= kMeritAccept || b >= kPerturbBaseLimit) break;
      b += 1.0;
    }
    return e->errors > 0 ? repair() : QVERR_OK;
  }

  double delta = kFirstMargin;
  bool lastRound = false;
  bool firstSolve = true;
  bool settled = false;
  for (;;) {
    // Noted before the solve, because e is overwritten when the new point is measured.
    const bool hadErrors = e->errors > 0;
    std::vector<double> lo(ctx.lower.begin(), ctx.lower.begin() + n);
    std::vector<double> hi(ctx.upper.begin(), ctx.upper.begin() + n);
    RoundBounds written(m);
    if (!lastRound) {
      std::vector<double> baseLower = lo, baseUpper = hi;
      if (hadErrors) propagate_bounds(m, eps, &baseLower, &baseUpper);
      double margin = delta;
      for (int32_t i = 0; i < own; ++i) {
        // Columns without nonlinear use keep their full bounds; the linear solver handles them
        // exactly.
        if ((ctx.marks[i] & (CRASH_MARK_ROW | CRASH_MARK_OBJECTIVE)) == 0) continue;
        const size_t k = static_cast<size_t>(i);
        const double l = ctx.lower[k], u = ctx.upper[k];
        double di = delta;
        // A column in no row has nothing but its box to hold it, so it gets a wide margin. Without
        // errors, column 0 with bounds 0 and 10 gets min(11.23, 4.5) = 4.5 and thus the box 4.5 to
        // 5.5.
        if (m->colLen[i] == 0 &&
            ((ctx.marks[i] & CRASH_MARK_OBJECTIVE) != 0 || std::fabs(m->objCoef[i]) < kCostless)) {
          di = hadErrors ? std::min(0.1, 0.1 * (u - l))
                         : std::min(i + kLonelyMargin, kLonelyShare * (u - l));
        }
        // A free column has no bound to keep away from, so it gets a fixed positive box that does
        // not change with delta.
        if (l <= -kFreeBound && u >= kFreeBound && !hadErrors) {
          lo[k] = kFreeBoxLow;
          hi[k] = kFreeBoxHigh;
        } else {
          lo[k] = baseLower[k] + di;
          if (lo[k] > u) lo[k] = 0.75 * l + 0.25 * u;
          hi[k] = baseUpper[k] - di;
          // Repairs a box that the margins have turned inside out. Bounds 0 and 0.4 with margin
          // 0.25 give lo = 0.25 and hi = 0.15, and hi is then set to 0.3.
          if (hi[k] < lo[k]) hi[k] = 0.25 * l + 0.75 * u;
        }
        margin = di;
      }
      // The shift follows the margin of the last column boxed.
      std::vector<int> shifted;
      for (int32_t r = 0; r < rows; ++r) {
        const char type = m->rowTypes[r];
        // Equality rows, free rows and nonlinear rows keep their right-hand sides.
        if (!ctrylle_row_is_nonlinear(m, r) && type != 'E' && type != 'N') shifted.push_back(r);
      }
      int rc = written.shift(shifted, margin);
      if (rc == QVERR_OK) rc = written.write(lo, hi);
      if (rc != QVERR_OK) return rc;
    } else {
      // The last round solves within the plain column bounds, with no margins and no shift.
      const int rc = written.write(lo, hi);
      if (rc != QVERR_OK) return rc;
    }

    int status = QV_STATUS_LOADED;
    const int mode = firstSolve || ctx.attempt == 0 ? 1 : 0;
    firstSolve = false;
    const int rc = ctrylle_solve_linear_part(m, &status, mode, ctx.elastic, x, *ctx.secondSolve);
    *ctx.outcome = rc != QVERR_OK || (status >= 1 && status <= 14)
                       ? ctrylle_map_solve_outcome(rc, status)
                       : CRASH_FAILED;
    written.restore();
    if (rc != QVERR_OK) return rc;

    bool next = false;
    // Other statuses leave the new point unmeasured: the phase goes on with a smaller margin, or
    // ends with OK after a second solve or the last round, and *ctx.outcome tells the caller what
    // happened.
    if (status == 1 || status == 2 || status == 7) {
      ctrylle_evaluate_point(ctx, e, kLinearThreshold, 3, x);
      *merit = phase_merit();
      if (e->errors == 0 && e->violation > 1.0) {
        const double before = e->violation;
        int r = reduce();
        // A second reduction is worth its cost only after a better than tenfold fall: from 50 to 4
        // it runs again, from 50 to 6 it does not.
        if (r == QVERR_OK && e->violation < 0.1 * before) r = reduce();
        if (r != QVERR_OK) return r;
      }
      // The objective is left out, so the test below judges the violation alone: with a penalty of
      // 1e4, violations up to 1e6 pass. A point that has just got rid of its evaluation errors is
      // taken regardless.
      if (e->errors == 0) *merit = e->violation * std::fabs(*penalty);
      if (e->errors > 0) {
        if (lastRound) return repair();
        // The errors stay in e, so the next round tightens its bounds by propagation.
        next = true;
      } else if (*merit <= kRoundMeritAccept || hadErrors || lastRound) {
        settled = true;
      } else {
        next = true;
      }
    } else {
      if (*ctx.secondSolve != 0 || lastRound) return QVERR_OK;
      next = true;
    }
    if (settled || !next) break;
    // The margins run 0.25, 2.5e-3, 2.5e-5 and so on to 2.5e-11, six boxed rounds, and then comes
    // the last one. That round always returns or settles, so the loop ends after seven at most.
    if (delta > kLastMargin) delta /= kMarginDivisor;
    else lastRound = true;
  }

  // The record already holds the residuals of x against the model's own
  // right-hand sides (the point was evaluated after they were put back), so
  // no shift is needed here.
  if (e->violation >= kShiftViolation) {
    *merit += e->violation * std::fabs(*penalty);
    *penalty *= 2.0;
    return ctrylle_set_elastic_costs(ctx, *penalty);
  }
  return QVERR_OK;
}
