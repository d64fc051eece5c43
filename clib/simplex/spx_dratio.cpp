// One iteration of the dual simplex: the leaving row, the pivot row, the dual
// ratio test that chooses the entering variable, the FTRAN of the entering
// column with its pivot check, and the basis change with its bound flips.
//
// The pivot row is alpha_j = rho^T a_j with rho = row r of the basis inverse
// (BTRAN of e_r). It is built over the nonbasic part of the rows that rho
// touches (kept in front of each row of the row-wise copy) when that is
// cheaper than one pass over all columns, otherwise by that pass. Either way
// it leaves as a sparse record of its nonzeros (by first touch from the
// rows, by increasing variable from the columns), so that what follows never
// walks all the variables.
//
// The ratio tests collect their breakpoints {variable, or place in a sparse
// pivot row; ratio} in flipRecords as a binary min-heap and extract them in
// increasing order only as far as the pass needs. The bound-flipping tests
// of phases 1 and 2 keep only the breakpoints in front of the first one that
// surely ends the pass, usually a handful out of thousands: the heap stays
// small, and a breakpoint behind that one costs a test without a division
// and is not stored. An extracted record moves to the free tail behind the
// heap, so the first extracted lies last and the entering one lies at
// flipCandidates - flipCandidatesUsed; the bound flips of a long step are
// the extracted records behind it. All flips are applied together with one
// FTRAN.
//
// Work vectors of one iteration: rho stays in vecB until the entering column
// is solved; the entering column (less its pivot) goes to vecA for the factor
// update; tau = B^-1 rho, needed by the steepest-edge weights, goes to vecC.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/timer.h"
#include "clib/simplex/spx_log.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

// A status no variable has: as the side to turn in the pivot row, it keeps
// the signs of all entries.
constexpr int32_t kNoStatus = INT32_MIN;
// Harris tolerance of the bound-flipping tests: h = 0.995 x optTol.
constexpr double kHarrisShare = 0.995;
// The pivot row is built row-wise while the entries it reaches there, times
// this factor for the scatter and the gather, stay below the entries of a
// pass over every column.
constexpr int64_t kRowWiseCostFactor = 3;
// Smallest tolerance of the composite tests.
constexpr double kCompositeTolFloor = 1e-8;
// A composite breakpoint with a shorter range than its needed step is
// flipped only while that step stays below bndInf times this.
constexpr double kCompositeStepShare = 0.01;
// The fixed-logical fallback applies when some pivot-row entry exceeds this.
constexpr double kFallbackMinAlpha = 1e-10;
// Entries of the pivot row that count in the slope of the dual ray test.
constexpr double kRaySlopeAlpha = 1e-11;
// A free column entering at the end of phase 1 pivots on an entry of at
// least this share of its largest one (and at least pivBigTol).
constexpr double kFreeEntryShare = 0.1;
// The look-back replaces pivots at or below pivBigTol divided by this.
constexpr double kLookBackDivisor = 10.0;
// Relative margin of the test that a bound-flipping breakpoint ends the
// pass: range x |alpha| against the slope, in place of range against
// slope / |alpha|, with room for the rounding of both.
constexpr double kStopperMargin = 1e-12;
// Relative margin of the test that a ratio lies behind a bound, made on the
// numerator against bound x divisor in place of the quotient against bound.
constexpr double kQuotientMargin = 1e-14;

// Reasons of a refactorization request (wfact) set here.
constexpr int32_t kRefacRebuildsExhausted = 3;
constexpr int32_t kRefacDualsChanged = 4;
constexpr int32_t kRefacFreshFactor = 5;
constexpr int32_t kRefacPhase1Ended = 8;
// Conservative pivot threshold level after a pivot disagreement.
constexpr int32_t kSafePivotLevel = 3;

// Weight rule that needs tau = B^-1 rho.
constexpr int32_t kRuleSteepest = 1;

// Profile slots of the two FTRANs of the steepest-edge rule; the start time
// of a slot is kept 100 slots further on.
constexpr int kProfileEnteringFtran = 9;
constexpr int kProfileTauFtran = 10;
constexpr int kProfileStartOffset = 100;

// Results of getrow.
constexpr int kIterDone = 0;
constexpr int kIterFailed = 1;
constexpr int kIterRefactor = 2;

int32_t variable_count(const SimplexWork* w) { return w->numCols + w->numRows; }

bool is_movable(int32_t status) {
  return status == SPX_AT_LOWER || status == SPX_AT_UPPER || status == SPX_FREE_AT_ZERO;
}

bool in_phase1(const SimplexWork* w) { return w->phaseMode != 2 && w->phaseMode != 3; }

// The leaving variable is a structural column with equal bounds.
bool leaving_fixed_structural(const SimplexWork* w) {
  const int32_t lv = w->basisHead[w->leaveRow];
  return lv < w->numCols && w->lower[lv] == w->upper[lv];
}

// Ratio type of the dual: the model's QV_IPARAM_LP_DRATIO; without a model
// the type the driver would have written for the phase.
int32_t ratio_type(const SimplexWork* w) {
  if (w->model != nullptr && w->model->LPPam != nullptr) return w->model->LPPam->dRatio;
  return w->phaseMode == 3 ? 0 : 1;
}

// Auxiliary value of row position i in dual phases 0 and 1.
double aux_value(const SimplexWork* w, int32_t i) {
  const SpxVector& v = w->auxValues;
  if (v.value == nullptr) return 0.0;
  if (v.count < 0) return v.value[i];
  for (int32_t k = 0; k < v.count; ++k) {
    if (v.index[k] == i) return v.value[k];
  }
  return 0.0;
}

// A dense accumulator over all variables with the marks of the entries
// touched, zero between uses. It belongs to the thread, like a solve.
struct Accumulator {
  std::vector<double> value;
  std::vector<uint8_t> mark;
};

Accumulator& accumulator(int32_t size) {
  thread_local Accumulator acc;
  const size_t need = static_cast<size_t>(std::max(size, 0));
  if (acc.value.size() < need) {
    acc.value.resize(need, 0.0);
    acc.mark.resize(need, 0);
  }
  return acc;
}

// ---------------------------------------------------------------------------
// Pivot row entries and breakpoint records

// Calls f(variable, alpha, record entry) for every stored entry of the pivot
// row; the record entry is the variable of a dense row and the place of a
// sparse one.
// Calls f(j, alpha[j]) for each j < nv that keep(alpha[j]) accepts, by
// increasing j (most entries of a dense pivot row are zero, at random places).
template <typename Keep, typename F>
void for_each_dense_entry(const double* alpha, int32_t nv, Keep keep, F f) {
  spx_for_each_kept(
      nv, [&](int32_t j) { return keep(alpha[j]); }, [&](int32_t j) { f(j, alpha[j]); });
}

template <typename F>
void for_each_pivot_entry(const SimplexWork* w, F f) {
  const SpxVector& a = w->alphaVec;
  if (a.count < 0) {
    for_each_dense_entry(a.value, variable_count(w), [](double v) { return v != 0.0; },
                         [&](int32_t j, double v) { f(j, v, j); });
  } else {
    for (int32_t k = 0; k < a.count; ++k) f(a.index[k], a.value[k], k);
  }
}

// Calls f(variable, alpha, record entry) for the stored entries of the pivot
// row whose alpha keep() accepts, in the order of for_each_pivot_entry. The
// entries are listed a stretch at a time without branches first: where about
// half of the entries fail a sign test at random, testing them one by one
// costs a misprediction every other entry.
template <typename Keep, typename F>
void for_each_pivot_entry_where(const SimplexWork* w, Keep keep, F f) {
  const SpxVector& a = w->alphaVec;
  const double* value = a.value;
  if (a.count < 0) {
    spx_for_each_kept(
        variable_count(w), [&](int32_t j) { return keep(value[j]); },
        [&](int32_t j) { f(j, value[j], j); });
  } else {
    const int32_t* index = a.index;
    spx_for_each_kept(
        a.count, [&](int32_t k) { return keep(value[k]); },
        [&](int32_t k) { f(index[k], value[k], k); });
  }
}

int32_t record_variable(const SimplexWork* w, int32_t entry) {
  return w->alphaVec.count < 0 ? entry : w->alphaVec.index[entry];
}

double record_alpha(const SimplexWork* w, int32_t entry) { return w->alphaVec.value[entry]; }

// Breakpoints are ordered by ratio (composite: by its magnitude), ties by
// their record entry.
struct ByRatio {
  bool operator()(const SpxBreakpoint& a, const SpxBreakpoint& b) const {
    return a.ratio < b.ratio || (a.ratio == b.ratio && a.entry < b.entry);
  }
};

struct ByMagnitude {
  bool operator()(const SpxBreakpoint& a, const SpxBreakpoint& b) const {
    const double x = std::fabs(a.ratio);
    const double y = std::fabs(b.ratio);
    return x < y || (x == y && a.entry < b.entry);
  }
};

template <typename Less>
void sift_down(SpxBreakpoint* h, int32_t size, int32_t i, Less less) {
  for (;;) {
    const int32_t left = 2 * i + 1;
    if (left >= size) return;
    int32_t least = left;
    if (left + 1 < size && less(h[left + 1], h[left])) least = left + 1;
    if (!less(h[least], h[i])) return;
    std::swap(h[i], h[least]);
    i = least;
  }
}

template <typename Less>
void heapify(SpxBreakpoint* h, int32_t size, Less less) {
  for (int32_t i = size / 2 - 1; i >= 0; --i) sift_down(h, size, i, less);
}

// Extracts the least record of the heap h[0..*size) to h[*size - 1], the new
// end of the heap, and returns that place.
template <typename Less>
int32_t heap_pop(SpxBreakpoint* h, int32_t* size, Less less) {
  const int32_t last = --*size;
  std::swap(h[0], h[last]);
  sift_down(h, last, 0, less);
  return last;
}

// Appends a breakpoint while the record array has room (one per nonbasic
// variable at most, so it never runs out on a consistent basis).
void push_breakpoint(SimplexWork* w, int32_t* count, int32_t entry, double ratio) {
  if (*count >= w->numCols) return;
  w->flipRecords[*count] = {entry, ratio};
  ++*count;
}

// Collects the breakpoints a bound-flipping pass can reach. The pass stops at
// the latest at the first breakpoint (in ratio order, ties by entry) that
// ends it whatever was passed before (a stopper); the breakpoints behind that
// one are never extracted, so they are not kept and the heap holds only the
// records the pass may take. The entries arrive in increasing order, so a
// later breakpoint with the stopper's ratio lies behind it.
class ReachableBreakpoints {
 public:
  explicit ReachableBreakpoints(SimplexWork* w) : w_(w) {}

  // False when a breakpoint with this ratio lies behind the stopper.
  bool reachable(double ratio) const { return !stopped_ || ratio < stop_.ratio; }

  // True when the ratio num / size (size > 0) surely lies behind the stopper,
  // tested without the division: num exceeds stopper ratio x size by more
  // than the rounding of that product, so the quotient is at least the
  // stopper's ratio. False leaves the decision to reachable(). Computed
  // without branches (bound is 0 before there is a stopper).
  bool surely_behind(double num, double size) const {
    const double bound = limit_ * size;
    return stopped_ & (num > bound + std::fabs(bound) * kQuotientMargin);
  }

  // A breakpoint with ratio 0 lies behind the stopper.
  bool zero_behind() const { return stopped_ & !(0.0 < limit_); }

  void add(int32_t entry, double ratio) { push_breakpoint(w_, &count_, entry, ratio); }

  // Adds a breakpoint that ends the pass; it becomes the stopper.
  void add_stopper(int32_t entry, double ratio) {
    add(entry, ratio);
    stopped_ = true;
    stop_ = {entry, ratio};
    limit_ = ratio;
  }

  // Drops the records behind the stopper (those added before a nearer one
  // was found) and returns the count kept.
  int32_t finish() {
    if (!stopped_) return count_;
    SpxBreakpoint* rec = w_->flipRecords;
    int32_t kept = 0;
    for (int32_t k = 0; k < count_; ++k) {
      if (ByRatio()(stop_, rec[k])) continue;
      rec[kept++] = rec[k];
    }
    return kept;
  }

 private:
  SimplexWork* w_;
  int32_t count_ = 0;
  bool stopped_ = false;
  SpxBreakpoint stop_{0, 0.0};
  double limit_ = 0.0;  // the stopper's ratio, 0 before there is one
};

// Slope of the dual phase-2 objective along the ray at the start of the pass:
// the leaving row's infeasibility.
double leaving_infeasibility(const SimplexWork* w) {
  const int32_t r = w->leaveRow;
  const int32_t lv = w->basisHead[r];
  const double x = w->basicValues[r];
  return w->leaveToUpper == 1 ? x - w->upper[lv] : w->lower[lv] - x;
}

// Fixed-logical fallback: when nothing else breaks, a fixed structural column
// that leaves may let a fixed logical in, with ratio (tol + |d_j|) / |alpha_j|.
int32_t fixed_logical_breakpoints(SimplexWork* w, double tol, double largestAlpha) {
  int32_t count = 0;
  if (largestAlpha <= kFallbackMinAlpha || !leaving_fixed_structural(w)) return 0;
  const int32_t n = w->numCols;
  for_each_pivot_entry(w, [&](int32_t j, double alpha, int32_t entry) {
    if (j < n || w->basisStatus[j] != SPX_FIXED) return;
    const double a = std::fabs(alpha);
    if (a <= w->pivZeroTol) return;
    push_breakpoint(w, &count, entry, (tol + std::fabs(w->dValues[j])) / a);
  });
  return count;
}

// Largest |alpha_j| over the entries a ratio test may use: the movable
// nonbasic variables and the fixed logicals.
double largest_usable_alpha(const SimplexWork* w) {
  double largest = 0.0;
  const int32_t n = w->numCols;
  for_each_pivot_entry(w, [&](int32_t j, double alpha, int32_t) {
    const int32_t st = w->basisStatus[j];
    if (is_movable(st) || (j >= n && st == SPX_FIXED)) largest = std::max(largest, std::fabs(alpha));
  });
  return largest;
}

// The entering breakpoint is the record at place `at`: the variables of the
// records from the first extracted up to it count as passed.
void take_entering(SimplexWork* w, int32_t at, bool signedStep) {
  const SpxBreakpoint& b = w->flipRecords[at];
  w->enterVar = record_variable(w, b.entry);
  w->dualPivot = record_alpha(w, b.entry);
  w->dualStep = (signedStep && w->leaveToUpper != 1) ? -b.ratio : b.ratio;
  w->flipCandidatesUsed = w->flipCandidates - at;
}

// Pivot-size look-back of the bound-flipping tests: a tiny entering pivot is
// replaced by an earlier extracted breakpoint with a larger one.
void look_back(SimplexWork* w, int32_t at) {
  const double limit = w->pivBigTol / kLookBackDivisor;
  for (int32_t k = at + 1; k < w->flipCandidates && std::fabs(w->dualPivot) <= limit; ++k) {
    const SpxBreakpoint& b = w->flipRecords[k];
    const double alpha = record_alpha(w, b.entry);
    if (std::fabs(alpha) <= std::fabs(w->dualPivot)) continue;
    const double oldAlpha = w->dualPivot;
    const double oldStep = std::fabs(w->dualStep);
    take_entering(w, k, true);
    if (w->printLevel != 0) {
      spx_log_flushed("@iter=%6d: New pivj=%d, smax=%e (%e), mrat=%e (%e)\n", w->pivots,
                      w->enterVar, alpha, oldAlpha, b.ratio, oldStep);
    }
  }
}

// Whether the pivot row proves the LP infeasible: rho = row r of the basis
// inverse (in vecB until an entering column is solved) is the dual ray, and
// it stands only when it proves infeasibility with every bound counted, in
// the model's units (spx_rows_prove_infeasible). Entries below the pivot
// tolerance cannot enter the basis, yet on a wide or unbounded variable they
// may still close the gap (a tiny coefficient against a huge one); the row
// then proves nothing and the primal takes over.
bool row_proves_infeasible(SimplexWork* w) {
  const int32_t m = w->numRows;
  const SpxVector& rho = w->vecB;
  std::vector<double> y(static_cast<size_t>(m), 0.0);
  if (rho.count < 0) {
    std::copy(rho.value, rho.value + m, y.begin());
  } else {
    for (int32_t k = 0; k < rho.count; ++k) y[rho.index[k]] = rho.value[k];
  }
  return spx_rows_certify_infeasible(w, y.data());
}

// No entering variable in dual phases 0 to 2: a fresh factor decides; on a
// fresh factor a perturbation ends, or the dual is unbounded when the row
// proves it (else the primal takes over).
int no_entering(SimplexWork* w, bool phase1) {
  const int32_t u = spx_update_count(w);
  if (u > 0) {
    w->wfact = kRefacFreshFactor;
  } else if (w->perturbActive != 0) {
    w->wfact = kRefacFreshFactor;
    if (w->printLevel != 0) {
      if (phase1) {
        spx_log_flushed("Ending perturbation. psize_=%d, wfact=%d, stat=%d, npinf=%d, ncinf=%d\n",
                        u, kRefacFreshFactor, w->workStatus, w->npinf, w->rowCandCount);
      } else {
        spx_log_flushed("Ending perturbation. psize_=%d, wfact=%d, stat=%d, npinf=%d\n", u,
                        kRefacFreshFactor, w->workStatus, w->npinf);
      }
    }
    w->phaseMode = 0;
    w->perturbActive = 0;
  } else {
    w->workStatus =
        row_proves_infeasible(w) ? SPX_STATUS_PRIMAL_INFEASIBLE : SPX_STATUS_SWITCH_METHOD;
  }
  return 2;
}

// Fresh-factor decision of the tests without perturbation handling. A row
// that does not prove infeasibility hands over to the primal, which needs no
// pivot on the tiny entries.
int unbounded_or_refactor(SimplexWork* w) {
  if (spx_update_count(w) == 0) {
    w->workStatus =
        row_proves_infeasible(w) ? SPX_STATUS_PRIMAL_INFEASIBLE : SPX_STATUS_SWITCH_METHOD;
  } else {
    w->wfact = kRefacFreshFactor;
  }
  return 2;
}

// ---------------------------------------------------------------------------
// Basis change

// Moves the passed breakpoints of a long step to their other bounds and the
// basic values with them: xB += B^-1 (-sum (new - old) a_j), one FTRAN.
void apply_flips(SimplexWork* w) {
  const int32_t count = w->flipCandidates;
  const int32_t used = w->flipCandidatesUsed;
  if (used <= 1) return;
  const int32_t m = w->numRows;
  Accumulator& acc = accumulator(m);
  SpxVector* in = &w->vecB;
  int32_t touched = 0;
  for (int32_t k = count - 1; k >= count - used + 1; --k) {
    const int32_t j = record_variable(w, w->flipRecords[k].entry);
    int32_t& st = w->basisStatus[j];
    double change;
    if (st == SPX_AT_LOWER) {
      st = SPX_AT_UPPER;
      change = w->upper[j] - w->lower[j];
    } else if (st == SPX_AT_UPPER) {
      st = SPX_AT_LOWER;
      change = w->lower[j] - w->upper[j];
    } else {
      continue;
    }
    if (change == 0.0) continue;
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t e = 0; e < col.count; ++e) {
      const int32_t i = col.index[e];
      if (acc.mark[i] == 0) {
        acc.mark[i] = 1;
        in->index[touched++] = i;
      }
      acc.value[i] -= change * col.value[e];
    }
  }
  if (touched == 0) return;
  for (int32_t k = 0; k < touched; ++k) {
    const int32_t i = in->index[k];
    in->value[k] = acc.value[i];
    acc.value[i] = 0.0;
    acc.mark[i] = 0;
  }
  in->count = touched;
  SpxVector* out = &w->btranOut;
  // The factor has just solved the entering column, so it can solve this.
  if (spx_ftran(w, in, out, 1) != 0) return;
  // Each moved row is marked '2' (infeasible, for the list) or '1', both
  // tests made without a branch (rows turn infeasible at random); the rows
  // turned infeasible are taken off the budget at the end.
  double* x = w->basicValues;
  SpxRowRemarker remark(w);
  auto move_row = [&](int32_t i, double v) {
    x[i] += v;
    remark(i);
  };
  if (out->count < 0) {
    for_each_dense_entry(out->value, m, [](double v) { return v != 0.0; }, move_row);
  } else {
    for (int32_t k = 0; k < out->count; ++k) move_row(out->index[k], out->value[k]);
  }
  w->candBudget -= remark.turned;
}

// Takes a fixed structural column that left the basis off the driver's list
// of fixed basic columns.
void drop_fixed_basic(SimplexWork* w, int32_t* fixedBasic, int32_t var) {
  if (fixedBasic == nullptr) return;
  for (int32_t k = 0; k < w->nFixedBasic; ++k) {
    if (fixedBasic[k] != var) continue;
    fixedBasic[k] = fixedBasic[w->nFixedBasic - 1];
    w->nFixedBasic -= 1;
    return;
  }
}

void change_basis(SimplexWork* w, int32_t* fixedBasic) {
  const int32_t r = w->leaveRow;
  const int32_t q = w->enterVar;
  const double ceps = w->optTol;

  if (!in_phase1(w)) apply_flips(w);

  bool countedDegenerate = false;
  if (w->phaseMode == 3) {
    double& dq = w->dValues[q];
    if (dq <= ceps) {
      w->zeroStep += 1;
      if (w->perturbActive != 0) {
        // The step becomes exactly degenerate: the entering reduced cost
        // moves into the cost shift (its sign at the upper bound is reversed).
        if (w->perturbShift != nullptr) {
          if (w->basisStatus[q] == SPX_AT_LOWER) {
            w->perturbShift[q] -= dq;
          } else {
            w->perturbShift[q] += dq;
          }
        }
        dq = 0.0;
      }
    } else {
      w->zeroStep = 0;
    }
    if (dq < ceps) w->degenerateTotal += 1;
  } else if (std::fabs(w->dualStep) <= ceps) {
    w->zeroStep = 1;
    w->degenerateTotal += 1;
    countedDegenerate = true;
  }

  const int32_t lv = w->basisHead[r];
  w->leaveVar = lv;
  w->basisHead[r] = q;
  if (w->lower[lv] == w->upper[lv]) {
    w->basisStatus[lv] = SPX_FIXED;
    if (countedDegenerate) w->degenerateTotal -= 1;
    if (lv < w->numCols) drop_fixed_basic(w, fixedBasic, lv);
  } else {
    w->basisStatus[lv] = w->leaveToUpper == 0 ? SPX_AT_LOWER : SPX_AT_UPPER;
  }
  w->leaveBoundKind = w->basisStatus[q];
  w->basisStatus[q] = r;

  spx_row_partition_update(w);
  spx_update_redcosts(w);
  spx_dual_update(w);
}

// ---------------------------------------------------------------------------
// No leaving row

void say_ending(const SimplexWork* w, int32_t u, int32_t reason, int32_t listed) {
  if (w->printLevel == 0) return;
  spx_log_flushed("Ending perturbation. psize_=%d, wfact=%d, stat=%d, npinf=%d, ncinf=%d\n", u,
                  reason, w->workStatus, w->npinf, listed);
}

// Calls visit(j) for each free nonbasic column on the phase-1 lists of dual
// infeasibilities, at lower first, until visit answers true; whether it did.
template <typename Visit>
bool for_each_free_listed(const SimplexWork* w, Visit visit) {
  for (const SpxVector* list : {&w->dualInfAtLower, &w->dualInfAtUpper}) {
    for (int32_t k = 0; k < list->count; ++k) {
      const int32_t j = list->index[k];
      if (j >= 0 && w->basisStatus[j] == SPX_FREE_AT_ZERO && visit(j)) return true;
    }
  }
  return false;
}

// Picks the leaving row for the free column q whose FTRAN is in vecA: the
// largest |alpha_i| among rows whose basic variable can leave at a finite
// bound where its new reduced cost -d_q / alpha_i is dual feasible. Free
// basic variables stay, and so do fixed structural columns (the driver keeps
// its own list of those). Ties go to the lower row. -1 when no entry is usable.
int32_t free_entry_row(SimplexWork* w, int32_t q, int32_t* leaveToUpper) {
  const SpxVector& alpha = w->vecA;
  const int32_t m = w->numRows;
  const int32_t len = alpha.count < 0 ? m : alpha.count;
  double largest = 0.0;
  for (int32_t k = 0; k < len; ++k) largest = std::max(largest, std::fabs(alpha.value[k]));
  const double floor = std::max(w->pivBigTol, kFreeEntryShare * largest);
  int32_t best = -1;
  double bestSize = 0.0;
  for (int32_t k = 0; k < len; ++k) {
    const int32_t i = alpha.count < 0 ? k : alpha.index[k];
    const double a = alpha.value[k];
    const double size = std::fabs(a);
    if (size < floor || size < bestSize || (size == bestSize && i > best)) continue;
    const int32_t lv = w->basisHead[i];
    const bool fixed = w->lower[lv] == w->upper[lv];
    if (fixed && lv < w->numCols) continue;
    const bool toUpper = -w->dValues[q] / a < 0.0;
    const double bound = toUpper ? w->upper[lv] : w->lower[lv];
    if (!fixed && std::fabs(bound) >= MODEL_NUMBER_INFINITY) continue;
    best = i;
    bestSize = size;
    *leaveToUpper = toUpper ? 1 : 0;
  }
  return best;
}

// Phase 1 may end with free nonbasic columns whose reduced costs are still
// nonzero although the phase-1 values show no leaving row: the sum of dual
// infeasibilities is then not known to be minimal, since a free column in
// the basis has a zero reduced cost whatever the others do. Before the dual
// is called infeasible, each such column (by decreasing |d_j|, ties by
// index) is tried as the entering variable of a pivot on the largest usable
// entry of its column; the first that has one enters. True when a pivot was
// made.
bool enter_free_column(SimplexWork* w, int32_t* fixedBasic) {
  std::vector<int32_t> listed;
  for_each_free_listed(w, [&](int32_t j) {
    listed.push_back(j);
    return false;
  });
  const double* d = w->dValues;
  std::sort(listed.begin(), listed.end(), [d](int32_t a, int32_t b) {
    const double x = std::fabs(d[a]);
    const double y = std::fabs(d[b]);
    return x > y || (x == y && a < b);
  });
  for (const int32_t q : listed) {
    if (spx_ftran(w, spx_column_input(w, q), &w->vecA, 1) != 0) return false;
    int32_t toUpper = 0;
    const int32_t r = free_entry_row(w, q, &toUpper);
    if (r < 0) continue;
    w->leaveRow = r;
    w->leaveToUpper = toUpper;
    int dense = 0;
    int32_t fixedLogicals = 0;
    if (spx_pivot_row(w, &dense, &fixedLogicals) != 0) continue;
    double rowAlpha = 0.0;
    for_each_pivot_entry(w, [&](int32_t j, double a, int32_t) {
      if (j == q) rowAlpha = a;
    });
    if (std::fabs(rowAlpha) <= w->pivZeroTol) continue;
    // No ratio test: the step makes d_q zero and nothing is flipped.
    w->enterVar = q;
    w->dualPivot = rowAlpha;
    w->dualStep = d[q] / rowAlpha;
    w->flipCandidates = 1;
    w->flipCandidatesUsed = 1;
    if (spx_dual_pivot_column(w) != 0) {
      // The factor's two views of the pivot disagree: a fresh factor decides.
      w->enterVar = -1;
      w->leaveRow = -1;
      w->wfact = kRefacFreshFactor;
      return true;
    }
    w->pivots += 1;
    change_basis(w, fixedBasic);
    return true;
  }
  w->leaveRow = -1;
  w->enterVar = -1;
  return false;
}

}  // namespace

bool spx_phase1_free_listed(const SimplexWork* work) {
  return for_each_free_listed(work, [](int32_t) { return true; });
}

namespace {

void no_row_phase1(SimplexWork* w, int32_t u, bool hadRejected, int32_t* fixedBasic) {
  const bool perturbed = w->perturbActive != 0;
  // On a fresh factor without perturbation the phase would end here: a free
  // column that can still enter does so first.
  const bool deciding = u == 0 && !perturbed && spx_phase1_free_listed(w);
  if (hadRejected || w->vecD.count > 0) {
    spx_reset_rejected_rows(w);
    w->wfact = kRefacFreshFactor;
  } else if (deciding && enter_free_column(w, fixedBasic)) {
    // The pivot (or the fresh factor it asked for) carries the phase on.
  } else if (deciding) {
    w->workStatus = SPX_STATUS_DUAL_INFEASIBLE;
  } else if (w->candRebuildsLeft < 0) {
    w->wfact = kRefacRebuildsExhausted;
  } else if (w->rowCandCount == 0) {
    w->wfact = kRefacPhase1Ended;
    if (perturbed) {
      say_ending(w, u, kRefacPhase1Ended, 0);
      w->perturbActive = 0;
    }
  } else if (u == 0 && !perturbed) {
    w->workStatus = SPX_STATUS_DUAL_INFEASIBLE;
  } else if (u == 0) {
    w->wfact = kRefacFreshFactor;
    say_ending(w, 0, kRefacFreshFactor, w->rowCandCount);
    w->phaseMode = 0;
    w->perturbActive = 0;
  } else {
    w->wfact = kRefacFreshFactor;
  }
}

void no_row_phase2(SimplexWork* w, int32_t u) {
  const bool perturbed = w->perturbActive != 0;
  if (w->vecD.count > 0) {
    spx_reset_rejected_rows(w);
    if (w->printLevel != 0) {
      spx_log_flushed("rejected pivot exist. psize_=%d, wfact=%d, stat=%d, dpickrow=%d\n", u,
                      w->wfact, w->workStatus, w->dpickrow);
    }
  }
  if (w->candRebuildsLeft < 0) {
    w->wfact = kRefacRebuildsExhausted;
  } else if (u == 0 && !perturbed) {
    w->workStatus = w->npinf == 0 ? SPX_STATUS_OPTIMAL : spx_dual_infeasible_verdict(w);
  } else if (u == 0) {
    w->wfact = kRefacFreshFactor;
    say_ending(w, 0, kRefacFreshFactor, w->rowCandCount);
    w->phaseMode = 0;
    w->perturbActive = 0;
  } else {
    w->wfact = kRefacFreshFactor;
  }
}

void no_row_composite(SimplexWork* w, int32_t u, bool hadRejected) {
  // The row choice itself asks for exhausted rebuilds (3) and for a rebuilt
  // list that came out empty (4).
  if (w->wfact != 0) return;
  if (w->candRebuildsLeft < 0) {
    w->wfact = kRefacRebuildsExhausted;
  } else if (hadRejected || w->vecD.count > 0) {
    spx_reset_rejected_rows(w);
    w->wfact = kRefacFreshFactor;
  } else if (u == 0) {
    w->workStatus = w->perturbActive != 0 ? SPX_STATUS_SWITCH_METHOD : SPX_STATUS_OPTIMAL;
  } else {
    w->wfact = kRefacDualsChanged;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Pivot row

namespace {

// The nonzero entries of rho as a list of rows with their values, in the
// order rho holds them; made by one pass over rho that also sums the
// leaving row's weight. Belongs to the thread, like the accumulator.
struct RhoEntries {
  std::vector<int32_t> row;
  std::vector<double> value;
  int32_t count = 0;
};

RhoEntries& rho_entries(int32_t m) {
  thread_local RhoEntries list;
  const size_t need = static_cast<size_t>(std::max(m, 0));
  if (list.row.size() < need) {
    list.row.resize(need);
    list.value.resize(need);
  }
  return list;
}

// Lists the nonzero entries of rho and returns sum rho_i^2 in the order rho
// holds them. A slot is written for every entry and kept only for a nonzero
// one, so that the many zeros of a dense rho cost no branch; zeros add
// nothing to the sum.
double list_rho(const SpxVector& rho, int32_t m, RhoEntries* list) {
  const double* __restrict value = rho.value;
  int32_t* __restrict row = list->row.data();
  double* __restrict kept = list->value.data();
  double weight = 0.0;
  int32_t count = 0;
  if (rho.count < 0) {
    for (int32_t i = 0; i < m; ++i) {
      const double v = value[i];
      weight += v * v;
      row[count] = i;
      kept[count] = v;
      count += v != 0.0 ? 1 : 0;
    }
  } else {
    const int32_t* __restrict index = rho.index;
    for (int32_t e = 0; e < rho.count; ++e) {
      const double v = value[e];
      weight += v * v;
      row[count] = index[e];
      kept[count] = v;
      count += v != 0.0 ? 1 : 0;
    }
  }
  list->count = count;
  return weight;
}

// Adds rhoI times the entries of the movable front part of a row (its first
// len entries) into acc and lists each variable at its first touch. The list
// slot is written for every entry and kept only for a new variable, so that
// the first-touch test costs no branch.
inline int32_t scatter_row_front(const SpxMatVec& row, int32_t len, double rhoI,
                                 double* __restrict acc, uint8_t* __restrict mark,
                                 int32_t* __restrict list, int32_t listed) {
  const int32_t* __restrict column = row.index;
  const double* __restrict value = row.value;
  for (int32_t p = 0; p < len; ++p) {
    const int32_t j = column[p];
    list[listed] = j;
    listed += 1 - mark[j];
    mark[j] = 1;
    acc[j] += rhoI * value[p];
  }
  return listed;
}

// Entries of the pivot row that the rows of rho reach in their movable
// front parts (one more per row for its logical), counted only until they
// reach limit: the row-wise build reads this many entries.
int64_t row_wise_work(const RhoEntries& rho, const int32_t* activeLen, int64_t limit) {
  int64_t work = 0;
  for (int32_t e = 0; e < rho.count && work < limit; ++e) work += activeLen[rho.row[e]] + 1;
  return work;
}

// The entry v of a variable with this status as composite mode stores it:
// negated for the side flipSide names. The sign bit is flipped as an
// integer, so that the choice costs no branch (a compiler turns a product
// with +-1 back into a conditional negation); the result is the exact
// negation either way.
inline double turned(double v, int32_t status, int32_t flipSide) {
  const uint64_t sign = static_cast<uint64_t>(status == flipSide) << 63;
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^ sign);
}

// The pivot row from the rows of rho, kept sparse: entries in the order in
// which the rows first reach them, those of magnitude at most dropTol left
// out, the leaving variable's own entry 1; entries of variables with status
// flipSide change sign. Returns the fixed logical entries added (only when
// the leaving variable is a fixed structural column).
int32_t pivot_row_by_rows(SimplexWork* w, const RhoEntries& rho, bool fixedLeaving,
                          int32_t flipSide, SpxVector* row) {
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const int32_t lv = w->basisHead[w->leaveRow];
  const double dropTol = w->aijZeroTol;
  const SpxMatVec* rows = w->rowsOfMatrix->vec;
  const int32_t* activeLen = w->rowActiveLen;
  const int32_t* status = w->basisStatus;
  Accumulator& acc = accumulator(n + m);
  double* __restrict sum = acc.value.data();
  uint8_t* __restrict mark = acc.mark.data();
  int32_t* __restrict list = row->index;
  int32_t listed = 0;
  int32_t fixedLogicals = 0;

  for (int32_t e = 0; e < rho.count; ++e) {
    const int32_t i = rho.row[e];
    const double rhoI = rho.value[e];
    // The row copy also holds the row's logical, somewhere in the front
    // part when it may move; no other row reaches it. Marked beforehand, it
    // is not listed there, and what the scatter added is taken back: the
    // logical follows the row's structural entries.
    const int32_t logical = n + i;
    mark[logical] = 1;
    listed = scatter_row_front(rows[i], activeLen[i], rhoI, sum, mark, list, listed);
    mark[logical] = 0;
    sum[logical] = 0.0;
    // The row's logical moves when its status says so, or joins a fixed
    // structural column's leaving move.
    const int32_t st = status[logical];
    const bool fixedJoins = st == SPX_FIXED && fixedLeaving;
    if (!is_movable(st) && !fixedJoins) continue;
    list[listed] = logical;
    listed += 1 - mark[logical];
    mark[logical] = 1;
    sum[logical] += rhoI;
    if (fixedJoins) ++fixedLogicals;
  }
  list[listed] = lv;
  listed += 1 - mark[lv];
  mark[lv] = 1;
  sum[lv] = 1.0;

  // Gather into the record, clearing the accumulator behind; a dropped
  // entry's slot is taken by the next one kept.
  double* __restrict value = row->value;
  int32_t kept = 0;
  for (int32_t t = 0; t < listed; ++t) {
    const int32_t j = list[t];
    const double v = sum[j];
    sum[j] = 0.0;
    mark[j] = 0;
    list[kept] = j;
    value[kept] = turned(v, status[j], flipSide);
    kept += (!(std::fabs(v) <= dropTol) || j == lv) ? 1 : 0;
  }
  row->count = kept;
  return fixedLogicals;
}

// Writes the entries of the column pass into a sparse record in place: the
// record's value array holds the products by variable, and place `at` of an
// entry never lies behind its variable, so no product is overwritten before
// it is read.
struct RowCompaction {
  const int32_t* __restrict status;
  double dropTol;
  int32_t flipSide;
  int32_t* __restrict index;
  double* __restrict value;

  // Writes variable j with product v at place at; 1 when it is to be kept
  // (a nonbasic variable above dropTol), 0 when the next entry overwrites it.
  int32_t put(int32_t j, double v, int32_t at) const {
    const int32_t st = status[j];
    index[at] = j;
    value[at] = turned(v, st, flipSide);
    return static_cast<int32_t>((st < 0) & !(std::fabs(v) <= dropTol));
  }
  // The structural columns from..to-1, their products in value[from..to).
  int32_t structurals(int32_t from, int32_t to, int32_t at) const {
    for (int32_t j = from; j < to; ++j) at += put(j, value[j], at);
    return at;
  }
  // The leaving variable's own entry 1.
  int32_t leaving(int32_t lv, int32_t at) const {
    index[at] = lv;
    value[at] = 1.0;
    return at + 1;
  }
};

// The pivot row by one pass over the columns, for a rho too dense for the
// rows. The products of every column are formed (a column of a dense rho is
// rarely missed by all its rows), but the record keeps only what a dense
// row would hold nonzero, as a sparse row by increasing variable: the entry
// of every nonbasic variable of magnitude above dropTol and the leaving
// variable's 1. The ratio tests and updates behind then read the nonzeros
// alone, in the order a walk over the variables meets them. Entries of
// variables with status flipSide change sign. Returns the nonzero fixed
// logical entries when the leaving variable is a fixed structural column.
int32_t pivot_row_by_columns(SimplexWork* w, const SpxVector& rho, bool fixedLeaving,
                             int32_t flipSide, SpxVector* row) {
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const int32_t nv = n + m;
  const int32_t lv = w->basisHead[w->leaveRow];
  const double dropTol = w->aijZeroTol;
  const int32_t* __restrict status = w->basisStatus;
  const SpxMatVec* columns = w->columns->vec;
  Accumulator& acc = accumulator(nv);
  const double* rhoDense = rho.value;
  if (rho.count >= 0) {
    for (int32_t e = 0; e < rho.count; ++e) acc.value[rho.index[e]] = rho.value[e];
    rhoDense = acc.value.data();
  }
  // The products land in the record's value array; the compaction behind
  // writes place kept <= j after reading place j, so it runs in place.
  double* __restrict a = row->value;
  int32_t* __restrict index = row->index;
  const SpxLengthPack* pack = spx_matrix_length_pack(w->columns, n);
  if (pack != nullptr) {
    spx_length_pack_products(*pack, columns, rhoDense, a);
  } else {
    for (int32_t j = 0; j < n; ++j) {
      const SpxMatVec& col = columns[j];
      double sum = 0.0;
      for (int32_t e = 0; e < col.count; ++e) sum += rhoDense[col.index[e]] * col.value[e];
      a[j] = sum;
    }
  }
  // Each entry is written and kept or overwritten by the next, without a
  // branch on its status or value; the leaving variable, basic, is placed
  // between the stretches before and after it.
  const RowCompaction c{status, dropTol, flipSide, index, a};
  int32_t kept = 0;
  int32_t fixedLogicals = 0;
  const int32_t logicalFixed = fixedLeaving ? SPX_FIXED : kNoStatus;
  auto logicals = [&](int32_t from, int32_t to, int32_t at) {
    for (int32_t j = from; j < to; ++j) {
      const SpxMatVec& col = columns[j];
      double sum = 0.0;
      for (int32_t e = 0; e < col.count; ++e) sum += rhoDense[col.index[e]] * col.value[e];
      const int32_t nonzero = c.put(j, sum, at);
      at += nonzero;
      fixedLogicals += nonzero & static_cast<int32_t>(status[j] == logicalFixed);
    }
    return at;
  };
  if (lv < n) {
    kept = c.structurals(0, lv, kept);
    kept = c.leaving(lv, kept);
    kept = c.structurals(lv + 1, n, kept);
    kept = logicals(n, nv, kept);
  } else {
    kept = c.structurals(0, n, kept);
    kept = logicals(n, lv, kept);
    kept = c.leaving(lv, kept);
    kept = logicals(lv + 1, nv, kept);
  }
  row->count = kept;
  if (rho.count >= 0) {
    for (int32_t e = 0; e < rho.count; ++e) acc.value[rho.index[e]] = 0.0;
  }
  return fixedLogicals;
}

}  // namespace

int spx_pivot_row(SimplexWork* work, int* dense, int32_t* fixedLogicals) {
  SimplexWork* w = work;
  *dense = 0;
  *fixedLogicals = 0;
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const int32_t nv = n + m;
  const int32_t r = w->leaveRow;

  // rho = e_r B^-1, left in vecB.
  SpxVector* unit = &w->vecC;
  SpxVector* rho = &w->vecB;
  unit->count = 1;
  unit->index[0] = r;
  unit->value[0] = 1.0;
  if (spx_btran(w, unit, rho) != 0) return 2;

  RhoEntries& entries = rho_entries(m);
  w->leavingWeight = list_rho(*rho, m, &entries);
  if (entries.count == 0) return 1;

  const bool fixedLeaving = leaving_fixed_structural(w);
  SpxVector* row = &w->alphaVec;
  // Row-wise work is what the rows of rho actually hold in their movable
  // part, so a sparse rho never leads to a pass over all columns.
  bool rowWise = w->rowsOfMatrix != nullptr && w->rowActiveLen != nullptr;
  if (rowWise) {
    const int64_t colWork = static_cast<int64_t>(w->nnz) + nv;
    const int64_t limit = (colWork + kRowWiseCostFactor - 1) / kRowWiseCostFactor;
    rowWise = kRowWiseCostFactor * row_wise_work(entries, w->rowActiveLen, limit) < colWork;
  }
  // Composite mode measures every bounded variable away from its bound in
  // the direction of the leaving move: both builds turn those entries.
  const int32_t flipSide =
      w->phaseMode != 3 ? kNoStatus : (w->leaveToUpper == 0 ? SPX_AT_UPPER : SPX_AT_LOWER);
  if (rowWise) {
    *fixedLogicals = pivot_row_by_rows(w, entries, fixedLeaving, flipSide, row);
  } else {
    *dense = 1;
    *fixedLogicals = pivot_row_by_columns(w, *rho, fixedLeaving, flipSide, row);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Ratio test, dual phase 2

int32_t spx_dual_breakpoints_phase2(SimplexWork* work) {
  SimplexWork* w = work;
  const double ceps = w->optTol;
  const double h = kHarrisShare * ceps;
  const double tol = w->pivZeroTol;
  const double sign = w->leaveToUpper == 1 ? 1.0 : -1.0;
  const int32_t* status = w->basisStatus;
  const double* d = w->dValues;
  const double* lower = w->lower;
  const double* upper = w->upper;
  // A variable whose range exceeds |g / alpha_j| for the starting slope g
  // cannot be flipped at any later point of the pass, where the slope is
  // smaller: it enters when it is reached. The margin keeps the product test
  // on the safe side of that quotient.
  const double stopSlope = std::fabs(leaving_infeasibility(w)) * (1.0 + kStopperMargin);
  ReachableBreakpoints kept(w);
  // The tests of an entry are combined without branches on its status, its
  // sign and its place against the stopper (all vary from entry to entry);
  // only a usable breakpoint the pass may reach takes a branch. The tests
  // read the entry turned towards its bound: a variable at lower (or free
  // with beta > 0) as it is, one at upper (or free with beta < 0) with d_j
  // and beta_j negated, so that its breakpoint needs beta' > tol and lies at
  // (d' + h) / beta'. A zero entry of a dense row is not usable, so the dense
  // row is read straight through.
  auto visit = [&](int32_t j, double alpha, int32_t entry) __attribute__((always_inline)) {
    const int32_t st = status[j];
    const double beta = sign * alpha;
    const double dj = d[j];
    const bool isFree = st == SPX_FREE_AT_ZERO;
    const bool movable = (st == SPX_AT_LOWER) | (st == SPX_AT_UPPER) | isFree;
    const bool fromLower = (st == SPX_AT_LOWER) | (isFree & (beta > 0.0));
    const double turn = fromLower ? 1.0 : -1.0;
    const double dt = turn * dj;
    const double bt = turn * beta;
    // A reduced cost that is already infeasible breaks at once.
    const bool broken = (dt < -ceps) | (isFree & (dt > ceps));
    const bool candidate =
        movable & (broken ? (std::fabs(beta) > tol) & !kept.zero_behind()
                          : (bt > tol) & !kept.surely_behind(dt + h, bt));
    if (!candidate) return;
    const double ratio = broken ? 0.0 : (fromLower ? dj + h : dj - h) / beta;
    if (!kept.reachable(ratio)) return;
    if ((upper[j] - lower[j]) * std::fabs(beta) > stopSlope) {
      kept.add_stopper(entry, ratio);
    } else {
      kept.add(entry, ratio);
    }
  };
  const SpxVector& row = w->alphaVec;
  if (row.count < 0) {
    // Only an entry with |alpha_j| > tol can be a candidate.
    auto usable = [tol](double v) { return std::fabs(v) > tol; };
    for_each_dense_entry(row.value, variable_count(w), usable,
                         [&](int32_t j, double v) { visit(j, v, j); });
  } else {
    for (int32_t k = 0; k < row.count; ++k) visit(row.index[k], row.value[k], k);
  }
  int32_t count = kept.finish();
  if (count == 0) count = fixed_logical_breakpoints(w, h, largest_usable_alpha(w));
  heapify(w->flipRecords, count, ByRatio());
  return count;
}

int spx_dual_ratio_phase2(SimplexWork* work) {
  SimplexWork* w = work;
  const int32_t count = spx_dual_breakpoints_phase2(w);
  w->flipCandidates = count;
  w->flipCandidatesUsed = 0;
  w->dualStep = -w->infinity;

  double slope = leaving_infeasibility(w);

  SpxBreakpoint* rec = w->flipRecords;
  int32_t size = count;
  int32_t at = -1;
  // The first breakpoint is always taken: the row was chosen as infeasible,
  // even when rounding leaves its slope a hair below reps.
  while (size > 0 && (at < 0 || slope > w->feasTol)) {
    at = heap_pop(rec, &size, ByRatio());
    const double alpha = record_alpha(w, rec[at].entry);
    const int32_t j = record_variable(w, rec[at].entry);
    const double range = w->upper[j] - w->lower[j];
    const double needed = std::fabs(slope / alpha);
    if (range < needed || (range == needed && size > 0)) {
      slope -= range * std::fabs(alpha);
      continue;
    }
    break;
  }
  if (at < 0) return no_entering(w, false);
  take_entering(w, at, true);
  look_back(w, at);
  return 0;
}

// ---------------------------------------------------------------------------
// Ratio test, dual phases 0 and 1

int32_t spx_dual_breakpoints_phase1(SimplexWork* work) {
  SimplexWork* w = work;
  const double ceps = w->optTol;
  const double h = kHarrisShare * ceps;
  const double tol = w->pivZeroTol;
  const double sign = w->leaveToUpper == 1 ? 1.0 : -1.0;
  const int32_t* status = w->basisStatus;
  const double* dv = w->dValues;
  const double* upper = w->upper;
  // The slope starts at -|v_r| and never falls; a breakpoint whose |alpha_j|
  // raises it to -ceps from its start (a variable without an upper bound at
  // its lower bound, or a free one) ends the pass when it is reached. Without
  // a pass (|v_r| <= ceps) nothing is extracted and nothing is cut.
  const double start = -std::fabs(aux_value(w, w->leaveRow));
  const bool passes = -start > ceps;
  ReachableBreakpoints kept(w);
  for_each_pivot_entry(w, [&](int32_t j, double alpha, int32_t entry) __attribute__((always_inline)) {
    const double beta = sign * alpha;
    if (std::fabs(beta) <= tol) return;
    const int32_t st = status[j];
    if (!is_movable(st)) return;
    const double d = dv[j];
    const bool isFree = st == SPX_FREE_AT_ZERO;
    const bool freeInBand = isFree && d >= -ceps && d <= ceps;
    double ratio;
    if (beta < 0.0) {
      if (st == SPX_AT_UPPER && d <= ceps) {
        ratio = (d - h) / beta;
      } else if (st == SPX_AT_LOWER && d < -ceps) {
        ratio = (d + h) / beta;
      } else if (freeInBand) {
        ratio = (d - h) / beta;
      } else if (isFree && d < -ceps) {
        ratio = (d + h) / beta;
      } else {
        return;
      }
    } else {
      if (st == SPX_AT_LOWER && d >= -ceps) {
        ratio = (d + h) / beta;
      } else if (freeInBand) {
        ratio = (d + h) / beta;
      } else if (isFree && d > ceps) {
        ratio = (d - h) / beta;
      } else {
        return;
      }
    }
    if (!kept.reachable(ratio)) return;
    const bool raises = isFree || (st == SPX_AT_LOWER && upper[j] >= MODEL_NUMBER_INFINITY);
    if (passes && raises && start + std::fabs(alpha) >= -ceps) {
      kept.add_stopper(entry, ratio);
    } else {
      kept.add(entry, ratio);
    }
  });
  int32_t count = kept.finish();
  if (count == 0) count = fixed_logical_breakpoints(w, h, largest_usable_alpha(w));
  heapify(w->flipRecords, count, ByRatio());
  return count;
}

int spx_dual_ratio_phase1(SimplexWork* work) {
  SimplexWork* w = work;
  const int32_t count = spx_dual_breakpoints_phase1(w);
  w->flipCandidates = count;
  w->flipCandidatesUsed = 0;
  w->dualStep = -w->infinity;
  const double ceps = w->optTol;

  // The slope of the phase-1 dual objective starts at -|v_r| and rises by
  // |alpha_j| at each breakpoint that ends a variable's movement; a free
  // variable adds its |alpha| again when the pass moves beyond its ratio.
  struct PendingFree {
    int32_t at = -1;
    double ratio = 0.0;
    double alpha = 0.0;
    bool passed = false;
  } freeVar;
  int32_t enter = -1;
  const double v = aux_value(w, w->leaveRow);
  if (std::fabs(v) > ceps) {
    double slope = -std::fabs(v);
    SpxBreakpoint* rec = w->flipRecords;
    int32_t size = count;
    int32_t last = -1;
    while (size > 0) {
      const int32_t at = heap_pop(rec, &size, ByRatio());
      last = at;
      const SpxBreakpoint& b = rec[at];
      const int32_t j = record_variable(w, b.entry);
      const double alpha = record_alpha(w, b.entry);
      if (freeVar.at >= 0 && !freeVar.passed && std::fabs(b.ratio) > std::fabs(freeVar.ratio)) {
        slope += std::fabs(freeVar.alpha);
        if (slope >= -ceps) {
          enter = freeVar.at;
          break;
        }
        freeVar.passed = true;
      }
      const int32_t st = w->basisStatus[j];
      if ((st == SPX_AT_LOWER && w->upper[j] >= MODEL_NUMBER_INFINITY) ||
          (st != SPX_AT_LOWER && st != SPX_AT_UPPER)) {
        slope += std::fabs(alpha);
      }
      if (st == SPX_FREE_AT_ZERO) freeVar = {at, b.ratio, alpha, false};
      if (slope >= -ceps) {
        enter = (freeVar.at >= 0 && freeVar.passed) ? freeVar.at : at;
        break;
      }
    }
    if (enter < 0 && last >= 0) enter = (freeVar.at >= 0 && freeVar.passed) ? freeVar.at : last;
  }
  if (enter < 0) return no_entering(w, true);
  take_entering(w, enter, true);
  look_back(w, enter);
  return 0;
}

// ---------------------------------------------------------------------------
// Ratio test, composite mode (ratio types 1 and 2)

int32_t spx_dual_breakpoints_composite(SimplexWork* work) {
  SimplexWork* w = work;
  const double t = std::max(w->optTol, kCompositeTolFloor);
  const double tol = w->pivZeroTol;
  int32_t count = 0;
  auto below = [tol](double alpha) { return alpha < -tol; };
  for_each_pivot_entry_where(w, below, [&](int32_t j, double alpha, int32_t entry) {
    const int32_t st = w->basisStatus[j];
    if (!is_movable(st)) return;
    const double d = w->dValues[j];
    const double ratio = st == SPX_FREE_AT_ZERO ? (t - std::fabs(d)) / alpha : (t + d) / alpha;
    push_breakpoint(w, &count, entry, ratio);
  });
  if (count == 0) count = fixed_logical_breakpoints(w, t, largest_usable_alpha(w));
  heapify(w->flipRecords, count, ByMagnitude());
  return count;
}

int spx_dual_ratio_composite(SimplexWork* work) {
  SimplexWork* w = work;
  const int32_t count = spx_dual_breakpoints_composite(w);
  w->flipCandidates = count;
  w->flipCandidatesUsed = 0;
  w->dualStep = -w->infinity;

  const int32_t r = w->leaveRow;
  const int32_t lv = w->basisHead[r];
  const bool toLower = w->leaveToUpper == 0;
  const double stepLimit = w->bndInf * kCompositeStepShare;
  double value = w->basicValues[r];

  SpxBreakpoint* rec = w->flipRecords;
  int32_t size = count;
  int32_t enter = -1;
  while (size > 0) {
    const int32_t at = heap_pop(rec, &size, ByMagnitude());
    const double alpha = record_alpha(w, rec[at].entry);
    const int32_t j = record_variable(w, rec[at].entry);
    const double gap = toLower ? value - w->lower[lv] : w->upper[lv] - value;
    const double needed = std::fabs(gap / alpha);
    const double range = w->upper[j] - w->lower[j];
    if (size > 0 && (range == needed || (range < needed && needed < stepLimit))) {
      value += toLower ? -alpha * range : alpha * range;
      continue;
    }
    enter = at;
    break;
  }
  if (enter < 0) return unbounded_or_refactor(w);
  take_entering(w, enter, false);
  return 0;
}

// ---------------------------------------------------------------------------
// Two-pass test, composite mode (ratio types 0 and 3)

int spx_dual_minratio1(SimplexWork* work, double* theta, int32_t* count) {
  SimplexWork* w = work;
  const double ceps = w->optTol;
  const double tol = w->pivZeroTol;
  double bound = -w->infinity;
  int32_t listed = 0;
  // Pass 1 lists every entry within the running Harris bound and raises the
  // bound with its relaxed ratio.
  // Only an entry below -tol can be listed.
  auto below = [tol](double alpha) { return alpha < -tol; };
  for_each_pivot_entry_where(w, below, [&](int32_t j, double alpha, int32_t entry) {
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    if (st == SPX_AT_LOWER || st == SPX_AT_UPPER) {
      if (d < alpha * bound) {
        push_breakpoint(w, &listed, entry, d / alpha);
        bound = std::max(bound, (d + ceps) / alpha);
      }
    } else if (st == SPX_FREE_AT_ZERO) {
      if (-std::fabs(d) < alpha * bound) {
        push_breakpoint(w, &listed, entry, -std::fabs(d) / alpha);
        bound = std::max(bound, (ceps - std::fabs(d)) / alpha);
      }
    }
  });
  *theta = bound;
  *count = listed;
  w->flipCandidates = listed;
  w->flipCandidatesUsed = 0;
  if (listed == 0) {
    unbounded_or_refactor(w);
    w->enterVar = -1;
    return 2;
  }
  return 0;
}

int spx_dual_minratio2(SimplexWork* work, double theta, int32_t count) {
  SimplexWork* w = work;
  const SpxBreakpoint* rec = w->flipRecords;
  int32_t best = -1;
  double bestAlpha = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    if (!(rec[k].ratio > theta)) continue;
    const double alpha = record_alpha(w, rec[k].entry);
    if (best < 0 || alpha < bestAlpha) {
      best = k;
      bestAlpha = alpha;
    }
  }
  if (best < 0) {
    if (w->printLevel > 0) {
      spx_log_flushed("Dual min-ratio2 failed (ifixed=%d,l=%d)\n", 0, count);
      spx_log_flushed("Returning numeric error. Try rejecting pivi=%d\n", w->leaveRow);
    }
    return 1;
  }
  const int32_t q = record_variable(w, rec[best].entry);
  w->enterVar = q;
  w->dualPivot = bestAlpha;
  w->dualStep = w->dValues[q] / bestAlpha;
  w->flipCandidatesUsed = 1;
  if (-w->pivZeroTol >= bestAlpha) return 0;

  // A small pivot: unless some bound flips could still close the leaving
  // row's gap, the dual has a ray.
  const int32_t r = w->leaveRow;
  const int32_t lv = w->basisHead[r];
  const double x = w->basicValues[r];
  double slope = w->leaveToUpper == 1 ? w->upper[lv] - x : x - w->lower[lv];
  for_each_pivot_entry(w, [&](int32_t j, double alpha, int32_t) {
    const int32_t st = w->basisStatus[j];
    if (alpha < -kRaySlopeAlpha && (st == SPX_AT_LOWER || st == SPX_AT_UPPER)) {
      slope += (w->lower[j] - w->upper[j]) * alpha;
    }
  });
  const int32_t u = spx_update_count(w);
  if (slope < -w->feasTol) {
    if (u == 0) {
      w->workStatus =
          row_proves_infeasible(w) ? SPX_STATUS_PRIMAL_INFEASIBLE : SPX_STATUS_SWITCH_METHOD;
    } else {
      w->wfact = kRefacFreshFactor;
    }
    if (w->printLevel > 1) spx_log_flushed("\n A dual ray is found, primal is infeasible\n");
    w->enterVar = -1;
    return 2;
  }
  if (w->dpickrow == 0) {
    if (u > 0 || w->candCursor < w->rowCandCount) {
      w->leaveRow = -1;
      return 3;
    }
    return 0;
  }
  // Dense row choice: the row is rejected until the next reset; it joins the
  // rejected list so that the reset gives it back.
  w->basicMark[r] = SPX_MARK_REJECTED;
  SpxVector& rejected = w->vecD;
  if (rejected.count < w->numCols) rejected.index[rejected.count++] = r;
  if (w->printLevel > 1) spx_log_flushed("Reject pivi=%d to leave\n", lv);
  w->leaveRow = -1;
  return 3;
}

// ---------------------------------------------------------------------------
// Entering column

int spx_dual_pivot_column(SimplexWork* work) {
  SimplexWork* w = work;
  const int32_t u = spx_update_count(w);
  const int32_t q = w->enterVar;
  const int32_t r = w->leaveRow;
  const bool steepest = w->weightMode == kRuleSteepest;
  SpxProfile* prof = steepest ? w->logBuffer : nullptr;

  auto reject = [&]() {
    w->enterVar = -1;
    w->wfact = SPX_REFAC_UPDATE_FAILED;
    w->luPivotLevel = kSafePivotLevel;
    return 2;
  };
  auto timed_ftran = [&](int slot, SpxVector* in, SpxVector* out) {
    if (prof != nullptr) prof->seconds[slot + kProfileStartOffset] = timer_cpu_seconds();
    const int rc = spx_ftran(w, in, out, 1);
    if (prof != nullptr) {
      prof->seconds[slot] += timer_cpu_seconds() - prof->seconds[slot + kProfileStartOffset];
    }
    return rc;
  };

  // The dual never enters a column negated.
  w->enterDecrease = 0;
  SpxVector* in = spx_column_input(w, q);
  SpxVector* alpha = &w->vecA;
  if (timed_ftran(kProfileEnteringFtran, in, alpha) != 0) return reject();

  double pivot = 0.0;
  int32_t entries = 1;
  if (alpha->count < 0) {
    pivot = alpha->value[r];
    alpha->value[r] = 0.0;
    for (int32_t i = 0; i < w->numRows; ++i) {
      if (std::fabs(alpha->value[i]) > w->aijZeroTol) ++entries;
    }
  } else {
    for (int32_t k = 0; k < alpha->count; ++k) {
      if (alpha->index[k] != r) continue;
      pivot = alpha->value[k];
      alpha->index[k] = alpha->index[alpha->count - 1];
      alpha->value[k] = alpha->value[alpha->count - 1];
      alpha->count -= 1;
      break;
    }
    entries += alpha->count;
  }
  w->pivotElement = pivot;
  w->luMode = entries;

  const double size = std::fabs(pivot);
  if (size < w->pivZeroTol) {
    if (u == 0) return 1;
    return reject();
  }
  if (std::fabs(size - std::fabs(w->dualPivot)) > w->pivBigTol && u > 0) return reject();
  // tau = B^-1 rho for the steepest-edge weights.
  if (steepest && timed_ftran(kProfileTauFtran, &w->vecB, &w->vecC) != 0) return reject();
  return 0;
}

// ---------------------------------------------------------------------------
// The iteration

int getrow(SimplexWork* work, int32_t* fixedBasic) {
  SimplexWork* w = work;
  for (;;) {
    const int32_t u = spx_update_count(w);
    w->enterVar = -1;
    w->leaveRow = -1;
    const bool hadRejected = w->vecD.count > 0;

    if (in_phase1(w)) {
      w->leaveToUpper = -1;
      if (w->dpickrow != 0) {
        spx_pick_row_dense_phase1(w);
      } else {
        spx_pick_row_phase1(w);
      }
    } else if (w->phaseMode == 2) {
      spx_pick_row_phase2(w);
    } else {
      spx_pick_row_composite(w);
    }

    if (w->leaveRow < 0) {
      if (in_phase1(w)) {
        no_row_phase1(w, u, hadRejected, fixedBasic);
      } else if (w->phaseMode == 2) {
        no_row_phase2(w, u);
      } else {
        no_row_composite(w, u, hadRejected);
      }
      return kIterDone;
    }
    // A chosen row that is no longer infeasible: the values are in doubt.
    if (w->leaveToUpper == -1) {
      w->wfact = kRefacFreshFactor;
      w->leaveRow = -1;
      return kIterRefactor;
    }

    int dense = 0;
    int32_t fixedLogicals = 0;
    const int rowResult = spx_pivot_row(w, &dense, &fixedLogicals);
    if (rowResult != 0) {
      if (rowResult == 1 && u == 0) return kIterFailed;
      w->wfact = kRefacFreshFactor;
      w->leaveRow = -1;
      return kIterRefactor;
    }

    const int32_t type = ratio_type(w);
    if (type == 1 || type == 2) {
      int rc;
      if (w->phaseMode == 3) {
        rc = spx_dual_ratio_composite(w);
      } else if (w->phaseMode == 2) {
        rc = spx_dual_ratio_phase2(w);
      } else {
        rc = spx_dual_ratio_phase1(w);
      }
      if (rc == 2) return kIterRefactor;
    } else {
      double theta = 0.0;
      int32_t listed = 0;
      if (spx_dual_minratio1(w, &theta, &listed) == 2) return kIterRefactor;
      const int rc = spx_dual_minratio2(w, theta, listed);
      if (rc == 1) return kIterFailed;
      if (rc == 2) return kIterRefactor;
      if (rc == 3) {
        w->leaveRow = -1;
        return kIterDone;
      }
    }

    const int colResult = spx_dual_pivot_column(w);
    if (colResult == 2) return kIterRefactor;
    if (colResult == 1) {
      // A tiny pivot on a fresh factor: reject the row and try another.
      const int32_t r = w->leaveRow;
      w->basicMark[r] = SPX_MARK_REJECTED;
      SpxVector& rejected = w->vecD;
      if (rejected.count + 1 >= w->numCols) {
        if (w->printLevel != 0) {
          spx_log_flushed("\n too many rject=%u n=%u ", static_cast<unsigned>(rejected.count),
                          static_cast<unsigned>(w->numCols));
        }
        return kIterFailed;
      }
      rejected.index[rejected.count++] = r;
      continue;
    }

    if (w->leaveRow >= 0 && w->enterVar >= 0) {
      w->pivots += 1;
      w->flipTotal += w->flipCandidatesUsed - 1;
      change_basis(w, fixedBasic);
    }
    return kIterDone;
  }
}
