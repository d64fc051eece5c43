// Dual pricing: the choice of the leaving row of each dual simplex iteration.
//
// A row is a candidate when its basic variable violates a bound (dual phase 2
// and composite mode) or when its phase-1 auxiliary value is nonzero (dual
// phases 0 and 1); the best candidate has the largest squared infeasibility
// over its pricing weight. The pricing keeps a sorted candidate list of such
// rows (candRows), a mark per row position (basicMark), the weights
// (rowWeights) and the basic or auxiliary values. After every factorization
// the set-up refreshes all of them; after every pivot the update moves them
// along, re-marking the rows whose value crossed the tolerance band and
// rebuilding the list when too many rows turned infeasible. Once the entering
// columns become dense the list gives way to a full scan of the rows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/rng.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"

namespace {

// Weight rules of the dual pricing (weightMode while the dual runs).
constexpr int32_t kRulePlain = 0;       // all weights 1: largest infeasibility
constexpr int32_t kRuleSteepest = 1;    // dual steepest edge
constexpr int32_t kRuleBounded = 3;     // weights only grow
constexpr int32_t kRuleRowCount = 4;    // row nonzero counts, growing

// Candidate-list rebuilds granted after each factorization.
constexpr int32_t kRebuildsPerFactor = 40;
// Floors of the updated weights.
constexpr double kWeightFloor = 1e-8;
constexpr double kBoundedWeightReset = 1.00000001;
// The row choice turns to a dense scan once m < this x mean pivot column.
constexpr double kDenseSwitchRatio = 10.0;
// The phase-1 right-hand side change sorts the rows it touched while they
// are fewer than m / this; more are collected by a scan of all rows.
constexpr int32_t kSortTouchedShare = 8;

bool in_phase1(const SimplexWork* w) { return w->phaseMode == 0 || w->phaseMode == 1; }

// The phase-1 auxiliary values get their record on first use. Without it the
// dual cannot run phase 1 and hands the work object to the primal simplex.
bool aux_values_held(SimplexWork* w) {
  if (w->auxValues.value != nullptr) return true;
  if (spx_vector_init(&w->auxValues, w->numRows + 1) == 0) return true;
  w->workStatus = SPX_STATUS_SWITCH_METHOD;
  return false;
}

// Value a nonbasic variable holds: its lower bound at lower or fixed, its
// upper bound at upper, 0 when free.
double nonbasic_value(const SimplexWork* w, int32_t j, int32_t status) {
  if (status == SPX_AT_LOWER || status == SPX_FIXED) return w->lower[j];
  if (status == SPX_AT_UPPER) return w->upper[j];
  return 0.0;
}

// Infeasibility of row position i in phase 2 and composite mode: the amount
// by which its basic value lies beyond the tolerance band, side 1 above the
// upper bound, 0 below the lower; 0 amount and side -1 inside the band.
struct RowViolation {
  double amount;
  int32_t side;
};

RowViolation row_violation(const SimplexWork* w, int32_t i) {
  const int32_t k = w->basisHead[i];
  const double x = w->basicValues[i];
  if (x >= w->upper[k] + w->feasTol) return {x - w->upper[k], 1};
  if (x <= w->lower[k] - w->feasTol) return {w->lower[k] - x, 0};
  return {0.0, -1};
}

// Phase-1 candidate test and side of row position i: the auxiliary value
// must push the basic variable against a bound it has.
int32_t phase1_side(const SimplexWork* w, int32_t i) {
  const int32_t k = w->basisHead[i];
  const double v = w->auxValues.value[i];
  const double ceps = w->optTol;
  if (w->lower[k] == w->upper[k]) {
    if (v >= ceps) return 0;
    if (v <= -ceps) return 1;
    return -1;
  }
  if (v > ceps && w->lower[k] > -MODEL_NUMBER_INFINITY) return 0;
  if (v < -ceps && w->upper[k] < MODEL_NUMBER_INFINITY) return 1;
  return -1;
}

bool phase1_candidate(const SimplexWork* w, int32_t i) {
  const int32_t k = w->basisHead[i];
  const double v = w->auxValues.value[i];
  const double ceps = w->optTol;
  if (w->lower[k] == w->upper[k] && std::fabs(v) > ceps) return true;
  if (w->upper[k] < MODEL_NUMBER_INFINITY && v < -ceps) return true;
  return w->lower[k] > -MODEL_NUMBER_INFINITY && v > ceps;
}

// Row marks after a value change.
void mark_row_phase2(SimplexWork* w, int32_t i) {
  if (row_violation(w, i).side >= 0) {
    w->basicMark[i] = SPX_MARK_INFEASIBLE;
    w->candBudget -= 1;
  } else {
    w->basicMark[i] = SPX_MARK_FEASIBLE;
  }
}

void mark_row_phase1(SimplexWork* w, int32_t i) {
  if (std::fabs(w->auxValues.value[i]) >= w->optTol) {
    w->basicMark[i] = SPX_MARK_INFEASIBLE;
    w->candBudget -= 1;
  } else {
    w->basicMark[i] = SPX_MARK_FEASIBLE;
  }
}

// Calls f(i, alpha_i) for every entry of the entering column other than
// position r: every stored entry of a sparse column, the entries above the
// drop tolerance of a dense one.
// A dense column is listed a stretch at a time without branches first: its
// entries are nonzero at random, so testing them one by one before the work
// costs a misprediction every few entries.
template <typename F>
void for_each_alpha(const SimplexWork* w, int32_t r, F f) {
  const SpxVector& a = w->vecA;
  if (a.count < 0) {
    const double tol = w->aijZeroTol;
    const double* value = a.value;
    spx_for_each_kept(
        w->numRows, [&](int32_t i) { return (std::fabs(value[i]) > tol) & (i != r); },
        [&](int32_t i) { f(i, value[i]); });
  } else {
    for (int32_t k = 0; k < a.count; ++k) {
      if (a.index[k] != r) f(a.index[k], a.value[k]);
    }
  }
}

// Entries of the entering column, for the running mean of the pivot columns:
// the record's count, or for a dense column the entries above the drop
// tolerance (composite mode counts a dense column as m/2).
int32_t alpha_nonzeros(const SimplexWork* w, bool composite) {
  const SpxVector& a = w->vecA;
  if (a.count >= 0) return a.count;
  if (composite) return w->numRows / 2;
  int32_t count = 0;
  for (int32_t i = 0; i < w->numRows; ++i) {
    if (std::fabs(a.value[i]) > w->aijZeroTol) ++count;
  }
  return count;
}

void update_pivot_column_mean(SimplexWork* w, bool composite) {
  if (w->dpickrow != 0) return;
  const double u = static_cast<double>(spx_update_count(w));
  w->avgPivotColNnz = (u * w->avgPivotColNnz + alpha_nonzeros(w, composite)) / (u + 1.0);
}

// A solve with the pricing's scratch record `in` into `out`, whose result is
// handed to `take` (count and arrays as the solve leaves them). The solves
// may exchange the arrays of the two records; they are given back to their
// owners afterwards so that every record keeps arrays of its own size.
template <typename Take>
int solve_and_take(SimplexWork* w, bool ftran, SpxVector* in, SpxVector* out, Take take) {
  const int32_t* inIndex = in->index;
  const int rc = ftran ? spx_ftran(w, in, out, 0) : spx_btran(w, in, out);
  if (rc == 0) take(*out);
  if (in->index != inIndex) spx_vector_swap(in, out);
  return rc;
}

// Writes a solve result densely into dst[0..m).
void store_dense(const SpxVector& v, int32_t m, double* dst) {
  if (v.count < 0) {
    std::memcpy(dst, v.value, sizeof(double) * static_cast<size_t>(m));
    return;
  }
  std::fill(dst, dst + m, 0.0);
  for (int32_t k = 0; k < v.count; ++k) dst[v.index[k]] = v.value[k];
}

// The pricing's all-zero scratch of m entries; whoever writes entries into
// it clears them again. A work object made without it (the unit tests' own)
// lends the value array of `fallback` cleared in full.
double* zero_scratch(SimplexWork* w, SpxVector* fallback) {
  if (w->priceZero != nullptr) return w->priceZero;
  std::fill(fallback->value, fallback->value + w->numRows, 0.0);
  return fallback->value;
}

// tau_i of the steepest-edge update, read densely. A sparse tau is scattered
// into the zero scratch, which clear_tau empties again: the update costs the
// entries of tau and alpha, not m.
const double* dense_tau(SimplexWork* w) {
  const SpxVector& t = w->vecC;
  if (t.count < 0) return t.value;
  double* d = zero_scratch(w, &w->vecB);
  for (int32_t k = 0; k < t.count; ++k) d[t.index[k]] = t.value[k];
  return d;
}

void clear_tau(SimplexWork* w, const double* tau) {
  const SpxVector& t = w->vecC;
  if (t.count < 0) return;
  double* d = const_cast<double*>(tau);
  for (int32_t k = 0; k < t.count; ++k) d[t.index[k]] = 0.0;
}

// The weight update of one pivot under rule `rule`.
void update_weights(SimplexWork* w, int32_t rule) {
  const int32_t r = w->leaveRow;
  const double ar = w->pivotElement;
  if (r < 0 || r >= w->numRows || ar == 0.0 || w->rowWeights == nullptr) return;
  double* wt = w->rowWeights;
  const double beta = w->leavingWeight;
  const double ratio = beta / (ar * ar);
  switch (rule) {
    case kRuleSteepest: {
      const double* tau = dense_tau(w);
      wt[r] = ratio;
      for_each_alpha(w, r, [&](int32_t i, double ai) {
        const double kappa = ai / ar;
        double v = std::max(wt[i] - 2.0 * kappa * tau[i] + kappa * kappa * beta,
                            1.0 + kappa * kappa);
        wt[i] = std::max(v, kWeightFloor);
      });
      clear_tau(w, tau);
      break;
    }
    case kRuleBounded:
      wt[r] = std::max(ratio, 1.0);
      for_each_alpha(w, r, [&](int32_t i, double ai) {
        const double kappa = ai / ar;
        double v = std::max(wt[i], beta * kappa * kappa);
        wt[i] = v < kWeightFloor ? kBoundedWeightReset : v;
      });
      break;
    case kRuleRowCount:
      wt[r] = std::max(wt[r], ratio);
      for_each_alpha(w, r, [&](int32_t i, double ai) {
        const double kappa = ai / ar;
        wt[i] = std::max(wt[i], beta * kappa * kappa - 2.0 * ai * ai);
      });
      break;
    case kRulePlain:
    default:
      break;
  }
}

void weights_all_one(SimplexWork* w) {
  std::fill(w->rowWeights, w->rowWeights + w->numRows, 1.0);
}

// Rule 4 weights: the nonzeros of each row of the structural matrix. An empty
// row gets 1, as a zero weight would make its score infinite.
void weights_row_counts(SimplexWork* w) {
  double* wt = w->rowWeights;
  std::fill(wt, wt + w->numRows, 0.0);
  for (int32_t j = 0; j < w->numCols; ++j) {
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) wt[col.index[k]] += 1.0;
  }
  for (int32_t i = 0; i < w->numRows; ++i) wt[i] = std::max(wt[i], 1.0);
}

// Fresh weights at the start of a run (wfact 1), or in phase 2 also after
// dual phase 1 ended (wfact 8), where rule 1 applies the last pivot's update
// again instead of computing exact weights.
void set_weights(SimplexWork* w, bool lastPivotUpdate) {
  if (w->rowWeights == nullptr) return;
  if (w->slackBasis != 0) {
    weights_all_one(w);
    return;
  }
  switch (w->weightMode) {
    case kRuleSteepest:
      if (!lastPivotUpdate) {
        spx_dse_weights_init(w);
      } else if (w->enterVar >= 0) {
        update_weights(w, kRuleSteepest);
      }
      break;
    case kRuleRowCount:
      weights_row_counts(w);
      break;
    default:
      weights_all_one(w);
      break;
  }
}

// The candidate-list builders' keys: all zero on entry, and the builders
// clear every key they set. Their buffer of m is vecB.index.
double* builder_keys(SimplexWork* w) { return zero_scratch(w, &w->vecB); }

void build_list(SimplexWork* w) {
  spx_cand_build(w->numRows, w->feasTol, w->candRows, w->basicMark, w->basicValues,
                 w->rowWeights, w->basisHead, w->lower, w->upper, builder_keys(w),
                 &w->rowCandCount);
}

void rebuild_list(SimplexWork* w) {
  spx_cand_rebuild(w->numRows, w->feasTol, w->candRows, w->basicMark, w->basicValues,
                   w->rowWeights, w->basisHead, w->lower, w->upper, builder_keys(w),
                   w->vecB.index, &w->rowCandCount);
}

void build_list_phase1(SimplexWork* w) {
  spx_cand_build_phase1(w->numRows, w->optTol, w->candRows, w->basicMark, w->auxValues.value,
                        w->rowWeights, builder_keys(w), &w->rowCandCount);
}

void rebuild_list_phase1(SimplexWork* w) {
  spx_cand_rebuild_phase1(w->numRows, w->optTol, w->candRows, w->basicMark,
                          w->auxValues.value, w->rowWeights, builder_keys(w), w->vecB.index,
                          &w->rowCandCount);
}

// Rows strictly outside their tolerance band, for the dense row choice.
int32_t count_infeasible_rows(const SimplexWork* w) {
  int32_t count = 0;
  for (int32_t i = 0; i < w->numRows; ++i) {
    const int32_t k = w->basisHead[i];
    const double x = w->basicValues[i];
    if (x < w->lower[k] - w->feasTol || x > w->upper[k] + w->feasTol) ++count;
  }
  return count;
}

int32_t count_infeasible_rows_phase1(const SimplexWork* w) {
  int32_t count = 0;
  for (int32_t i = 0; i < w->numRows; ++i) {
    if (std::fabs(w->auxValues.value[i]) > w->optTol) ++count;
  }
  return count;
}

// Turns the row choice to a dense scan once the pivot columns are dense: the
// scan costs no more than the columns then, and the factor gets a shorter
// update limit. `cap` bounds that limit (phase 2 and composite mode).
bool dense_switch_due(const SimplexWork* w) {
  return w->dpickrow == 0 &&
         static_cast<double>(w->numRows) < kDenseSwitchRatio * w->avgPivotColNnz;
}

void switch_to_dense(SimplexWork* w, bool cap) {
  w->dpickrow = 1;
  int32_t limit = std::max<int32_t>(
      20, static_cast<int32_t>(std::floor(std::pow(static_cast<double>(w->numRows), 0.6))));
  if (cap) limit = std::min(limit, w->etaLimitMax);
  w->luSize = limit;
  w->luSizeInit = limit;
}

// Next unused list entry from the cursor on that `accept` takes, or -1.
template <typename Accept>
int32_t take_from_list(SimplexWork* w, Accept accept) {
  while (w->candCursor < w->rowCandCount) {
    const int32_t i = w->candRows[w->candCursor++];
    if (w->basicMark[i] == SPX_MARK_LISTED && accept(i)) return i;
  }
  return -1;
}

// Score multiplier of the randomized scan (dpickrow 2 and more), drawn once
// per scored row.
double scan_factor(const SimplexWork* w) {
  if (w->dpickrow < 2) return 1.0;
  return 1.0 + static_cast<double>(qv_rand() % 100) * w->dpickrow / 200.0;
}

// Dense scan of phase 2 and composite mode over the rows not rejected. The
// scan runs every iteration once the pivot columns are dense, so it reads the
// arrays directly; the tests are those of row_violation.
void pick_dense_bounds(SimplexWork* w) {
  const int32_t m = w->numRows;
  const char* mark = w->basicMark;
  const int32_t* head = w->basisHead;
  const double* x = w->basicValues;
  const double* lower = w->lower;
  const double* upper = w->upper;
  const double* weight = w->rowWeights;
  const double tol = w->feasTol;
  const bool randomized = w->dpickrow >= 2;
  int32_t best = -1;
  int32_t bestSide = -1;
  double bestScore = -w->infinity;
  // The infeasible rows not rejected are listed a stretch at a time without
  // branches first, then scored in row order: which rows are infeasible
  // varies at random from row to row.
  auto kept = [&](int32_t i) {
    const int32_t k = head[i];
    const double xi = x[i];
    const bool infeasible = (xi >= upper[k] + tol) | (xi <= lower[k] - tol);
    return infeasible & (mark[i] != SPX_MARK_REJECTED);
  };
  spx_for_each_kept(m, kept, [&](int32_t i) {
    const int32_t k = head[i];
    const double xi = x[i];
    const double up = upper[k];
    const bool above = xi >= up + tol;
    const double amount = above ? xi - up : lower[k] - xi;
    const double factor = randomized ? scan_factor(w) : 1.0;
    const double score = factor * amount * amount / weight[i];
    if (score > bestScore) {
      bestScore = score;
      best = i;
      bestSide = above ? 1 : 0;
    }
  });
  w->leaveRow = best;
  w->leaveToUpper = best >= 0 ? bestSide : -1;
}

// Row choice from the list of phase 2 and composite mode. *exhausted tells
// that the list was used up with no rebuild left, *rebuilt that a rebuild
// happened.
void pick_list_bounds(SimplexWork* w, bool* exhausted, bool* rebuilt) {
  *exhausted = false;
  *rebuilt = false;
  auto any = [](int32_t) { return true; };
  int32_t r = take_from_list(w, any);
  if (r < 0) {
    w->candRebuildsLeft -= 1;
    if (w->candRebuildsLeft < 0) {
      *exhausted = true;
    } else {
      w->candCursor = 0;
      w->candBudget = w->luSize;
      rebuild_list(w);
      *rebuilt = true;
      r = take_from_list(w, any);
    }
  }
  w->leaveRow = r;
  w->leaveToUpper = r >= 0 ? row_violation(w, r).side : -1;
}

// Values of the basic variables from the nonbasic ones: B xB = rhs - N xN.
// `in` receives the right-hand side densely.
int solve_basic_values(SimplexWork* w) {
  const int32_t m = w->numRows;
  const int32_t nv = w->numCols + m;
  SpxVector* in = &w->vecB;
  double* r = in->value;
  std::memcpy(r, w->rhs, sizeof(double) * static_cast<size_t>(m));
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t s = w->basisStatus[j];
    if (s >= 0 || s == SPX_FREE_AT_ZERO) continue;
    const double v = nonbasic_value(w, j, s);
    if (v == 0.0) continue;
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) r[col.index[k]] -= v * col.value[k];
  }
  in->count = SPX_VECTOR_DENSE;
  return solve_and_take(w, true, in, &w->btranOut,
                        [&](const SpxVector& x) { store_dense(x, m, w->basicValues); });
}

// One column added into a dense accumulator with sign s.
void add_column(const SimplexWork* w, int32_t j, double s, double* acc) {
  const SpxMatVec& col = w->columns->vec[j];
  for (int32_t k = 0; k < col.count; ++k) acc[col.index[k]] += s * col.value[k];
}

// The objective and primal infeasibility sums after a factorization;
// `composite` reads reduced costs at the upper bound with the opposite sign.
void price_stats(SimplexWork* w, bool composite) {
  const int32_t nv = w->numCols + w->numRows;
  const double ceps = w->optTol;
  const double reps = w->feasTol;
  const bool perturbed = w->perturbActive != 0;
  const double* shift = w->perturbShift;
  double sum = 0.0;
  double pertSum = 0.0;
  w->pinfSum = 0.0;
  w->npinf = 0;
  w->ndualAtFlip = 0;
  w->bigShiftCount = 0;
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t s = w->basisStatus[j];
    double v;
    if (s >= 0) {
      v = w->basicValues[s];
      if (v < w->lower[j] - reps) {
        w->pinfSum += w->lower[j] - v;
        w->npinf += 1;
      } else if (v > w->upper[j] + reps) {
        w->pinfSum += v - w->upper[j];
        w->npinf += 1;
      }
    } else {
      v = nonbasic_value(w, j, s);
    }
    sum += v * w->cost[j];
    if (!perturbed) continue;
    const double sh = shift != nullptr ? shift[j] : 0.0;
    pertSum += v * (w->cost[j] + sh);
    if (w->ndual != 0) continue;
    const double d = w->dValues[j];
    bool infeasible = false;
    if (s == SPX_AT_LOWER) {
      infeasible = d - sh < -ceps;
    } else if (s == SPX_AT_UPPER) {
      infeasible = composite ? d + sh < -ceps : d - sh > ceps;
    } else if (s == SPX_FREE_AT_ZERO) {
      infeasible = std::fabs(d) > ceps;
    } else if (s >= 0) {
      const bool bigShift = std::fabs(sh) > ceps / 100.0;
      infeasible = std::fabs(d) > ceps || bigShift;
      if (bigShift) w->bigShiftCount += 1;
    }
    if (infeasible) w->ndualAtFlip += 1;
  }
  w->curObj = sum / w->objScale + w->objConst;
  w->objCheckValue = perturbed ? pertSum / w->objScale + w->objConst : w->curObj;
  w->objUser = w->objSense * w->curObj;
}

void warn_empty_list(const SimplexWork* w) {
  if (w->printLevel > 0) {
    spx_log("Warning: pivot row candidate list is empty (%d)\n", w->phaseMode);
  }
}

// The primal step of the phase-2 and composite updates over the basic values,
// re-marking the rows it moved. The entering
// variable held `enterOld` before it became basic.
void step_basic_values(SimplexWork* w, double enterOld) {
  const int32_t r = w->leaveRow;
  const int32_t leaving = w->leaveVar;
  const int32_t ls = w->basisStatus[leaving];
  const double bound =
      (ls == SPX_AT_LOWER || ls == SPX_FIXED) ? w->lower[leaving] : w->upper[leaving];
  double* x = w->basicValues;
  const double theta = (x[r] - bound) / w->pivotElement;
  x[r] = enterOld + theta;
  // mark_row_phase2 over the arrays read directly; the rows turned
  // infeasible are taken off the budget at the end.
  SpxRowRemarker remark(w);
  remark(r);
  for_each_alpha(w, r, [&](int32_t i, double ai) {
    x[i] -= theta * ai;
    remark(i);
  });
  w->candBudget -= remark.turned;
}

// The list rebuild: too many rows turned infeasible for the list to stay
// useful.
void rebuild_if_over_budget(SimplexWork* w, bool phase1) {
  if (w->dpickrow != 0 || w->candBudget >= 0) return;
  w->candRebuildsLeft -= 1;
  if (w->candRebuildsLeft < 0) {
    w->wfact = 3;
    return;
  }
  w->candCursor = 0;
  w->candBudget = w->luSize;
  if (phase1) {
    rebuild_list_phase1(w);
  } else {
    rebuild_list(w);
  }
}

bool pivot_pending(const SimplexWork* w) {
  return w->leaveRow >= 0 && w->leaveRow < w->numRows && w->enterVar >= 0 &&
         w->pivotElement != 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up after a factorization

void spx_price_select_row(SimplexWork* work) {
  if (in_phase1(work)) {
    spx_price_setup_phase1(work);
  } else if (work->phaseMode == 3) {
    spx_price_setup_composite(work);
  } else {
    spx_price_setup_phase2(work);
  }
}

void spx_price_setup_phase2(SimplexWork* work) {
  if (dense_switch_due(work)) {
    if (work->printLevel > 1) {
      spx_log("Switch to DENSE selection of row (pcolal = %f, m=%d)\n", work->avgPivotColNnz,
              work->numRows);
    }
    switch_to_dense(work, true);
  }
  spx_compute_basic_values(work);
  work->candRebuildsLeft = kRebuildsPerFactor;
  work->candBudget = work->luSize;
  if (work->wfact == 1 || work->wfact == 8) {
    set_weights(work, work->wfact == 8);
    if (work->dpickrow == 0) {
      build_list(work);
    } else {
      work->rowCandCount = count_infeasible_rows(work);
    }
  } else if (work->dpickrow == 0) {
    rebuild_list(work);
  } else {
    work->rowCandCount = count_infeasible_rows(work);
  }
  work->candCursor = 0;
}

void spx_price_setup_phase1(SimplexWork* work) {
  if (dense_switch_due(work)) {
    if (work->printLevel > 1) {
      spx_log("Switch to DENSE selection of row (pcolal = %f, m=%d)\n", work->avgPivotColNnz,
              work->numRows);
    }
    switch_to_dense(work, false);
  }
  if (spx_phase1_values(work) != 0 && work->auxValues.value == nullptr) {
    work->rowCandCount = 0;
    return;
  }
  work->candRebuildsLeft = kRebuildsPerFactor;
  work->candBudget = work->luSize;
  if (work->wfact == 1 || work->wfact == 8) {
    if (work->wfact == 1) set_weights(work, false);
    if (work->dpickrow == 0) {
      build_list_phase1(work);
    } else if (work->wfact != 1) {
      work->rowCandCount = count_infeasible_rows_phase1(work);
    }
  } else if (work->dpickrow == 0) {
    rebuild_list_phase1(work);
  } else {
    work->rowCandCount = count_infeasible_rows_phase1(work);
  }
  if (work->rowCandCount == 0) warn_empty_list(work);
  work->candCursor = 0;
}

void spx_price_setup_composite(SimplexWork* work) {
  if (dense_switch_due(work)) {
    if (work->printLevel > 1) {
      spx_log("Switch to DENSE selection of row psize_=%u\n",
              static_cast<unsigned>(spx_update_count(work)));
    }
    switch_to_dense(work, true);
  }
  spx_compute_basic_values(work);
  work->candRebuildsLeft = kRebuildsPerFactor;
  work->candBudget = work->luSize;
  if (work->wfact == 1 || work->wfact == 8) {
    if (work->wfact == 1) set_weights(work, false);
    if (work->dpickrow == 0) {
      build_list(work);
    } else {
      work->rowCandCount = count_infeasible_rows(work);
    }
  } else if (work->dpickrow == 0) {
    rebuild_list(work);
  } else {
    work->rowCandCount = count_infeasible_rows(work);
  }
  if (work->wfact == 4 && work->rowCandCount > 0) work->workStatus = SPX_STATUS_SWITCH_METHOD;
  work->wfact = 0;
  work->candCursor = 0;
}

// ---------------------------------------------------------------------------
// Statistics after a factorization

void spx_price_update(SimplexWork* work) {
  if (work->phaseMode == 2) {
    spx_price_stats(work);
  } else if (work->phaseMode == 3) {
    spx_price_stats_composite(work);
  } else {
    work->wfact = 0;
  }
}

void spx_price_stats(SimplexWork* work) {
  price_stats(work, false);
  if (work->rowCandCount == 0 && work->npinf > 0) warn_empty_list(work);
  work->wfact = 0;
}

void spx_price_stats_composite(SimplexWork* work) { price_stats(work, true); }

// ---------------------------------------------------------------------------
// Update after a pivot

void spx_dual_update(SimplexWork* work) {
  if (in_phase1(work)) {
    spx_dual_update_phase1(work);
  } else if (work->phaseMode == 3) {
    spx_dual_update_composite(work);
  } else {
    spx_dual_update_phase2(work);
  }
}

void spx_dual_update_phase2(SimplexWork* work) {
  if (!pivot_pending(work)) return;
  update_weights(work, work->weightMode);
  const int32_t q = work->enterVar;
  step_basic_values(work, nonbasic_value(work, q, work->leaveBoundKind));
  update_pivot_column_mean(work, false);
  spx_reset_rejected_rows(work);
  rebuild_if_over_budget(work, false);
}

void spx_dual_update_composite(SimplexWork* work) {
  if (!pivot_pending(work)) return;
  const int32_t q = work->enterVar;
  const double enterOld =
      work->leaveBoundKind == SPX_AT_LOWER ? work->lower[q] : work->upper[q];
  step_basic_values(work, enterOld);
  update_pivot_column_mean(work, true);
  spx_reset_rejected_rows(work);
  update_weights(work, work->weightMode);
  rebuild_if_over_budget(work, false);
}

void spx_dual_update_phase1(SimplexWork* work) {
  if (!pivot_pending(work) || work->auxValues.value == nullptr) return;
  update_weights(work, work->weightMode);
  spx_phase1_rhs_change(work);
  const int32_t r = work->leaveRow;
  double* v = work->auxValues.value;
  const double theta = v[r] / work->pivotElement;
  v[r] = theta;
  mark_row_phase1(work, r);
  update_pivot_column_mean(work, false);
  for_each_alpha(work, r, [&](int32_t i, double ai) {
    v[i] -= theta * ai;
    mark_row_phase1(work, i);
  });
  spx_reset_rejected_rows(work);
  rebuild_if_over_budget(work, true);
}

int spx_phase1_rhs_change(SimplexWork* work) {
  const SpxVector& lo = work->dualInfAtLower;
  const SpxVector& up = work->dualInfAtUpper;
  if (lo.count <= 0 && up.count <= 0) return 0;
  const int32_t m = work->numRows;
  // The change of the phase-1 right-hand side, accumulated densely in the
  // zero scratch and gathered sparsely, by position, into the input.
  SpxVector* in = &work->vecB;
  SpxVector* out = &work->btranOut;
  double* acc = zero_scratch(work, out);
  uint8_t* mark = work->priceZero != nullptr ? work->priceMark : nullptr;
  int32_t touched = 0;
  // A variable that joined the list at lower adds its column, one that left
  // it takes it away; the list at upper enters with the opposite sign.
  auto add = [&](int32_t j, double sign) {
    const SpxMatVec& col = work->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) {
      const int32_t i = col.index[k];
      acc[i] += sign * col.value[k];
      if (mark != nullptr && mark[i] == 0) {
        mark[i] = 1;
        in->index[touched++] = i;
      }
    }
  };
  for (int32_t k = 0; k < lo.count; ++k) {
    const int32_t e = lo.index[k];
    if (e >= 0) {
      add(e, 1.0);
    } else {
      add(-1 - e, -1.0);
    }
  }
  for (int32_t k = 0; k < up.count; ++k) {
    const int32_t e = up.index[k];
    if (e >= 0) {
      add(e, -1.0);
    } else {
      add(-1 - e, 1.0);
    }
  }
  int32_t count = 0;
  if (mark != nullptr && touched < m / kSortTouchedShare) {
    // Few rows touched: their positions sorted, so that the solve sees the
    // same input as from a scan of all rows.
    std::sort(in->index, in->index + touched);
    for (int32_t k = 0; k < touched; ++k) {
      const int32_t i = in->index[k];
      const double a = acc[i];
      acc[i] = 0.0;
      mark[i] = 0;
      if (std::fabs(a) > work->optTol) {
        in->index[count] = i;
        in->value[count] = a;
        ++count;
      }
    }
  } else {
    if (mark != nullptr) {
      for (int32_t k = 0; k < touched; ++k) mark[in->index[k]] = 0;
    }
    for (int32_t i = 0; i < m; ++i) {
      const double a = acc[i];
      if (a == 0.0) continue;
      acc[i] = 0.0;
      if (std::fabs(a) > work->optTol) {
        in->index[count] = i;
        in->value[count] = a;
        ++count;
      }
    }
  }
  in->count = count;
  if (count == 0) return 0;
  double* v = work->auxValues.value;
  return solve_and_take(work, true, in, out, [&](const SpxVector& x) {
    if (x.count < 0) {
      for (int32_t i = 0; i < m; ++i) {
        if (x.value[i] != 0.0) {
          v[i] += x.value[i];
          mark_row_phase1(work, i);
        }
      }
    } else {
      for (int32_t k = 0; k < x.count; ++k) {
        v[x.index[k]] += x.value[k];
        mark_row_phase1(work, x.index[k]);
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Row choice

void spx_pick_row_phase2(SimplexWork* work) {
  if (work->dpickrow != 0) {
    spx_pick_row_dense_phase2(work);
  } else {
    bool exhausted = false;
    bool rebuilt = false;
    pick_list_bounds(work, &exhausted, &rebuilt);
  }
  if (work->leaveRow < 0 && work->vecD.count > 0) {
    spx_reset_rejected_rows(work);
    if (work->printLevel != 0) {
      spx_log("rejected pivot exist. psize_=%d, wfact=%d, stat=%d, dpickrow=%d\n",
              spx_update_count(work), work->wfact, work->workStatus, work->dpickrow);
    }
  }
}

void spx_pick_row_dense_phase2(SimplexWork* work) { pick_dense_bounds(work); }

void spx_pick_row_composite(SimplexWork* work) {
  if (work->dpickrow != 0) {
    pick_dense_bounds(work);
    return;
  }
  bool exhausted = false;
  bool rebuilt = false;
  pick_list_bounds(work, &exhausted, &rebuilt);
  if (exhausted) {
    work->wfact = 3;
  } else if (rebuilt && work->rowCandCount == 0) {
    work->wfact = 4;
  }
}

void spx_pick_row_phase1(SimplexWork* work) {
  if (work->auxValues.value == nullptr) {
    work->leaveRow = -1;
    work->leaveToUpper = -1;
    return;
  }
  auto candidate = [&](int32_t i) { return phase1_candidate(work, i); };
  int32_t r = take_from_list(work, candidate);
  if (r < 0) {
    work->candRebuildsLeft -= 1;
    if (work->candRebuildsLeft >= 0) {
      work->candCursor = 0;
      work->candBudget = work->luSize;
      rebuild_list_phase1(work);
      r = take_from_list(work, candidate);
    }
  }
  work->leaveRow = r;
  work->leaveToUpper = r >= 0 ? phase1_side(work, r) : -1;
}

void spx_pick_row_dense_phase1(SimplexWork* work) {
  if (work->auxValues.value == nullptr) {
    work->leaveRow = -1;
    work->leaveToUpper = -1;
    return;
  }
  int32_t best = -1;
  double bestScore = -work->infinity;
  const double* v = work->auxValues.value;
  const double ceps = work->optTol;
  const bool randomized = work->dpickrow >= 2;
  for (int32_t i = 0; i < work->numRows; ++i) {
    // Rows with |v| <= ceps are never candidates (phase1_candidate).
    if (!(std::fabs(v[i]) > ceps)) continue;
    if (work->basicMark[i] == SPX_MARK_REJECTED || !phase1_candidate(work, i)) continue;
    const double factor = randomized ? scan_factor(work) : 1.0;
    const double score = factor * v[i] * v[i] / work->rowWeights[i];
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  work->leaveRow = best;
  work->leaveToUpper = best >= 0 ? phase1_side(work, best) : -1;
}

void spx_reset_rejected_rows(SimplexWork* work) {
  SpxVector& rej = work->vecD;
  const int32_t k = rej.count;
  if (k <= 0) return;
  if (work->printLevel != 0) {
    spx_log("Warning:  reseting %d rejected pivot row(s) .\n", k);
  }
  const bool phase1 = in_phase1(work) && work->auxValues.value != nullptr;
  for (int32_t e = 0; e < k; ++e) {
    const int32_t i = rej.index[e];
    if (work->dpickrow != 0) {
      work->basicMark[i] = SPX_MARK_LISTED;
    } else if (phase1) {
      mark_row_phase1(work, i);
    } else {
      mark_row_phase2(work, i);
    }
  }
  rej.count = 0;
}

// ---------------------------------------------------------------------------
// Weights and values from the factor

int spx_dse_weights_init(SimplexWork* work) {
  const int32_t m = work->numRows;
  SpxVector* in = &work->vecB;
  int result = 0;
  for (int32_t i = 0; i < m; ++i) {
    in->count = 1;
    in->index[0] = i;
    in->value[0] = 1.0;
    double sum = 0.0;
    const int rc = solve_and_take(work, false, in, &work->btranOut, [&](const SpxVector& y) {
      const int32_t len = y.count < 0 ? m : y.count;
      for (int32_t k = 0; k < len; ++k) sum += y.value[k] * y.value[k];
    });
    if (rc != 0) {
      // Without a usable factor the weights stay neutral.
      result = rc;
      sum = 1.0;
    }
    work->rowWeights[i] = sum;
  }
  return result;
}

int spx_compute_basic_values(SimplexWork* work) {
  work->basicShifted = 0;
  return solve_basic_values(work);
}

int spx_phase1_values(SimplexWork* work) {
  const int32_t m = work->numRows;
  if (!aux_values_held(work)) return QVERR_NO_MEMORY;
  SpxVector* in = &work->vecB;
  double* r = in->value;
  std::fill(r, r + m, 0.0);
  const SpxVector& lo = work->dualInfAtLower;
  const SpxVector& up = work->dualInfAtUpper;
  for (int32_t k = 0; k < lo.count; ++k) add_column(work, lo.index[k], 1.0, r);
  for (int32_t k = 0; k < up.count; ++k) add_column(work, up.index[k], -1.0, r);
  in->count = SPX_VECTOR_DENSE;
  work->auxValues.count = SPX_VECTOR_DENSE;
  return solve_and_take(work, true, in, &work->btranOut,
                        [&](const SpxVector& x) { store_dense(x, m, work->auxValues.value); });
}
