// The fix-and-propagate search and its row checks, column listing and
// point completion (see tklsknap_fix_and_propagate.h).
#include "bnb/heur/tklsknap_fix_and_propagate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Bits of a position's tried byte.
constexpr int32_t kTriedLower = 2;
// With both bits set the position is exhausted, and the search gives its column back and steps
// out.
constexpr int32_t kTriedUpper = 4;
// The progress check runs every this many steps.
constexpr int32_t kProgressSteps = 100;
// A step (one fixing and its propagation) on the work clock, in nominal
// nanoseconds.
constexpr int64_t kNsPerStep = 2000;
// Bounds of the optimistic objective bound that count as finite.

// Rows of the LP copy that are the model's own (cut rows stand after them).
int32_t search_rows(const BnbState* s) {
  const QuorvModel* m = s->model;
  int32_t rows = m->numRows;
  // With 120 rows in the model and 20 of them in the cut pool, the first 100 are the model's own.
  // The clamp below keeps the result inside the rows the LP copy has.
  if (m->cutRowsAttached != 0 && m->cutPool != nullptr) rows -= m->cutPool->count;
  return std::max<int32_t>(0, std::min(rows, s->lp.nrows));
}

// The row checks and the completion work on linear activity sums, so the column listing and the
// search answer 0 for a model where this holds.
bool model_has_curvature(const BnbState* s) {
  return s->nonlinear != 0 || s->lp.has_nonlinear != 0 || s->lp.qc_rows > 0 ||
         s->lp.nonlinear_obj_terms > 0 || s->lp.cone_members > 0;
}

// A column's current bounds: integer bounds for integer columns (infinite
// beyond the finite marks), the search's double bounds otherwise.
void column_bounds(const BnbState* s, int32_t j, double* lo, double* up) {
  // Integer columns must be read from the integer arrays: the search moves those and leaves
  // col_lower and col_upper untouched, so the latter may lag behind for them.
  const int32_t k = s->ip.col_to_int[j];
  if (k >= 0) {
    const int32_t l = s->ip.int_lower[k], u = s->ip.int_upper[k];
    *lo = l < BB_INT_LO_FINITE ? -BB_INF : static_cast<double>(l);
    *up = u > BB_INT_UP_INFINITE ? BB_INF : static_cast<double>(u);
  } else {
    *lo = s->col_lower[j];
    *up = s->col_upper[j];
  }
}

// The subtraction is done in 64 bits so that bounds near the ends of the 32-bit range do not
// overflow.
bool unit_range(const BnbState* s, int32_t k) {
  return static_cast<int64_t>(s->ip.int_upper[k]) - s->ip.int_lower[k] == 1;
}

bool column_fixed(const BnbState* s, int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  if (k >= 0) return s->ip.int_lower[k] == s->ip.int_upper[k];
  return s->col_lower[j] == s->col_upper[j];
}

// The entries of column j in the model's own rows: from the LP copy's
// column-wise matrix, else the working model's arrays.
template <typename F>
void for_rows_of(const BnbState* s, int32_t j, int32_t rows, F f) {
  const LMatrix* cm = s->lp.col_matrix;
  if (cm != nullptr) {
    if (j >= cm->nvec) return;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      // Rows at or beyond the limit, such as the cut rows standing last, are passed over.
      if (r >= 0 && r < rows) f(r, cm->value[e]);
    }
    return;
  }
  const QuorvModel* m = s->model;
  if (m->colStart == nullptr || j >= m->numCols) return;
  const int32_t start = m->colStart[j];
  // When there is a length array the columns may have gaps between them, so the next column's
  // start serves as the end only without one.
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - start;
  for (int32_t e = start; e < start + len; ++e) {
    const int32_t r = m->rowIndex[e];
    if (r >= 0 && r < rows) f(r, m->aValues[e]);
  }
}

int32_t column_length(const BnbState* s, int32_t j) {
  int32_t len = 0;
  // The limit is the full row count of the LP copy, so entries in cut rows count towards the
  // length too.
  for_rows_of(s, j, s->lp.nrows, [&](int32_t, double) { ++len; });
  return len;
}

template <typename F>
void for_cols_of(const BnbState* s, int32_t r, F f) {
  const LMatrix* rm = s->lp.row_matrix;
  // Without a row matrix the callback is not called at all, and the row looks empty to the caller.
  if (rm == nullptr || r >= rm->nvec) return;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    f(bb_entry_column(rm->index[e]), rm->value[e]);
}

bool bnb_nonzero_coef(double a) { return a != 0.0 && std::isfinite(a); }

// kSkipped is kept apart from kSettled: a row that was not judged must not help a column towards
// the answer that all its rows are settled.
enum class Verdict { kOpen, kSettled, kInfeasible, kSkipped };

// One row on its activity sums; *tight receives its tightness when it has one.
Verdict judge_row(BnbState* s, int32_t r, const double* rhs, double t, double* tight,
                  bool* has_tight) {
  BbLpData& lp = s->lp;
  *has_tight = false;
  // A free or dropped row restricts nothing, so it counts as settled for the column check.
  if (lp.row_sense[r] == BB_SENSE_FREE || (lp.row_flags[r] & BB_ROW_DROPPED))
    return Verdict::kSettled;
  if (lp.row_flags[r] & BB_ROW_NONLINEAR) return Verdict::kSkipped;
  // The sums are read just below, so a stale row is recomputed first; otherwise the verdict would
  // rest on older bounds.
  if (lp.row_flags[r] & BB_ROW_STALE)
    bblpdata_recompute_row(&lp, rhs, s->col_lower, s->col_upper, s->ip.col_to_int,
                           s->ip.int_lower, s->ip.int_upper, r, nullptr);
  const int32_t nnz = lp.row_nnz[r];
  const bool min_all = lp.min_finite[r] == nnz, max_all = lp.max_finite[r] == nnz;
  const double dmin = lp.rhs_minus_min[r], dmax = lp.rhs_minus_max[r];
  const int32_t sense = lp.row_sense[r];
  // Tightness is minus the remaining slack: a <= row with side 6 and minimum activity 4 gives -2,
  // and a value above 0 means the side is already passed. It exists only when the activity end
  // used has no infinite term.
  if ((sense == BB_SENSE_G || sense == BB_SENSE_E) && max_all) {
    *tight = dmax;
    *has_tight = true;
  }
  if ((sense == BB_SENSE_L || sense == BB_SENSE_E) && min_all) {
    // An equality has two ends; the larger value is the tighter one and is kept.
    if (!*has_tight || -dmin > *tight) *tight = -dmin;
    *has_tight = true;
  }
  if (sense == BB_SENSE_E) {
    // With side 5 and activity between 6 and 9, dmin is -1, so the row cannot be met. An equality
    // is not reported as settled, so a column in a live equality gets no positive answer from the
    // column check.
    if (min_all && max_all && (dmin < dmax - t || dmin < -t || dmax > t)) return Verdict::kInfeasible;
    return Verdict::kOpen;
  }
  if (sense == BB_SENSE_L) {
    const bool one_open = lp.max_finite[r] == nnz - 1;
    if (min_all && (dmin < -t || (one_open && dmin < dmax - t * (std::fabs(dmax) + 1.0))))
      return Verdict::kInfeasible;
    return one_open && dmax > -t / 10.0 ? Verdict::kSettled : Verdict::kOpen;
  }
  const bool one_open = lp.min_finite[r] == nnz - 1;
  if (max_all && (dmax > t || (one_open && dmin < dmax - t * (std::fabs(dmax) + 1.0))))
    return Verdict::kInfeasible;
  return one_open && dmin < t / 10.0 ? Verdict::kSettled : Verdict::kOpen;
}

// The interval a listed column may take from its bounds and its rows, at
// the values of the assigned columns and the bounds of the others.
bool column_interval(BnbState* s, int32_t j, const double* point, const uint8_t* assigned,
                     const double* rhs, int32_t rows, double* lo, double* up) {
  column_bounds(s, j, lo, up);
  bool ok = true;
  for_rows_of(s, j, rows, [&](int32_t r, double a) {
    const int32_t sense = s->lp.row_sense[r];
    if (sense == BB_SENSE_FREE || !ok || !bnb_nonzero_coef(a)) return;
    double rest_min = 0.0, rest_max = 0.0;
    bool min_inf = false, max_inf = false;
    for_cols_of(s, r, [&](int32_t k, double ak) {
      if (k == j) return;
      // An assigned column adds the same amount to both sums; one still open adds its range.
      if (assigned[k]) {
        rest_min += ak * point[k];
        rest_max += ak * point[k];
        return;
      }
      double l = 0, u = 0;
      column_bounds(s, k, &l, &u);
      const double lo_term = ak > 0 ? l : u, up_term = ak > 0 ? u : l;
      // An infinite term is flagged and left out of the sum. That end of the row's activity then
      // gives no limit at all, as the guards below require.
      if (std::fabs(lo_term) >= BB_INF_SUMS) min_inf = true; else rest_min += ak * lo_term;
      if (std::fabs(up_term) >= BB_INF_SUMS) max_inf = true; else rest_max += ak * up_term;
    });
    const double b = rhs[r];
    // a x <= b - rest_min (L, E) and a x >= b - rest_max (G, E).
    if ((sense == BB_SENSE_L || sense == BB_SENSE_E) && !min_inf) {
      // Dividing by a negative coefficient turns the inequality round: for -2x <= 4 the limit is
      // -2 and becomes a lower bound.
      const double lim = (b - rest_min) / a;
      if (a > 0) *up = std::min(*up, lim); else *lo = std::max(*lo, lim);
    }
    if ((sense == BB_SENSE_G || sense == BB_SENSE_E) && !max_inf) {
      const double lim = (b - rest_max) / a;
      if (a > 0) *lo = std::max(*lo, lim); else *up = std::min(*up, lim);
    }
    if (!std::isfinite(*lo) && *lo > 0) ok = false;
  });
  return ok;
}

}  // namespace

// Judges the rows of one column. A negative result is -1 - r for an infeasible row r, so row 0
// gives -1 and stays distinct from 0. A positive result is 1 plus the number of rows when all of
// them are settled, which makes it 1 for a column without rows. The answer 0 leaves the matter
// open.
int tklsknap_check_column_rows(BnbState* s, int32_t column, const double* rhs, int32_t* tightest,
                               double* excess, const double* weights) {
  const int32_t rows = search_rows(s);
  const double t = s->feas_tol;
  *tightest = -1;
  *excess = 0.0;
  double best = 0.0;
  int32_t count = 0, settled = 0, infeasible = -1;
  for_rows_of(s, column, rows, [&](int32_t r, double) {
    // The row walk cannot be left early, so after an infeasible row the remaining calls do
    // nothing.
    if (infeasible >= 0) return;
    ++count;
    double tight = 0;
    bool has = false;
    const Verdict v = judge_row(s, r, rhs, t, &tight, &has);
    if (v == Verdict::kInfeasible) {
      infeasible = r;
      return;
    }
    if (v == Verdict::kSettled) ++settled;
    if (has && v == Verdict::kOpen) {
      // The weight turns slack into a forecast: tightness -2 with a largest open coefficient of 5
      // scores 3, ahead of tightness -1 with coefficient 1, which scores 0. *excess receives the
      // plain tightness without the weight.
      const double score = tight + (weights != nullptr ? weights[r] : 0.0);
      if (*tightest < 0 || score > best) {
        best = score;
        *tightest = r;
        *excess = tight;
      }
    }
  });
  if (infeasible >= 0) return -1 - infeasible;
  return settled == count ? 1 + count : 0;
}

// An answer of 0 only says that no row was found infeasible; skipped rows pass too, and open rows
// may still fail later.
int tklsknap_check_all_rows(BnbState* s, const double* rhs, int32_t* tightest) {
  const int32_t rows = search_rows(s);
  const double t = s->feas_tol;
  *tightest = -1;
  double best = 0.0;
  for (int32_t r = 0; r < rows; ++r) {
    double tight = 0;
    bool has = false;
    const Verdict v = judge_row(s, r, rhs, t, &tight, &has);
    if (v == Verdict::kInfeasible) return -1 - r;
    if (has && v == Verdict::kOpen && (*tightest < 0 || tight > best)) {
      best = tight;
      *tightest = r;
    }
  }
  return 0;
}

// Lists the columns that tklsknap_complete_point has to fill in once the two-valued columns are
// fixed, in the order it must take them. Returns 0 when one column at a time would not do.
// row_count needs room for each of the model's own rows, and list for each column that may be left
// over.
int tklsknap_collect_unfixed_columns(BnbState* s, int32_t* row_count, int32_t* list,
                                     int32_t* count) {
  *count = 0;
  const int32_t n = s->lp.ncols, rows = search_rows(s);
  if (model_has_curvature(s) || s->lp.row_matrix == nullptr || s->model->colStart == nullptr)
    return 0;
  std::vector<int32_t> nrows_of;
  std::vector<uint8_t> counted;
  try {
    nrows_of.assign(static_cast<size_t>(n), 0);
    counted.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::fill(row_count, row_count + rows, 0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = s->ip.col_to_int[j];
    // Fixed columns and integer columns of range one have their values by the time the point is
    // completed, so they count as known from the start.
    const bool settled_col = column_fixed(s, j) || (k >= 0 && unit_range(s, k));
    for_rows_of(s, j, rows, [&](int32_t r, double) {
      if (s->lp.row_sense[r] == BB_SENSE_FREE) return;
      ++nrows_of[j];
      if (settled_col) ++row_count[r];
    });
    if (settled_col) counted[j] = 1;
  }
  auto row_length = [&](int32_t r) {
    const LMatrix* rm = s->lp.row_matrix;
    return rm != nullptr && r < rm->nvec ? rm->start[r + 1] - rm->start[r] : 0;
  };
  // Multi-row columns (in no row or in several) must be peeled off
  // equality rows where they are the only uncounted column.
  int32_t multi = 0;
  for (int32_t j = 0; j < n; ++j)
    if (!counted[j] && nrows_of[j] != 1) ++multi;
  int32_t ordered = 0;
  bool progress = multi > 0;
  // One peeled column can leave another equality with a single uncounted column, possibly in a row
  // already passed, so the sweep repeats. Each repeat needs at least one newly peeled column,
  // which bounds the number of sweeps.
  while (progress) {
    progress = false;
    for (int32_t r = 0; r < rows; ++r) {
      if (s->lp.row_sense[r] != BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_NONLINEAR)) continue;
      // The difference is the number of columns in the row whose value is not yet known; at 1 the
      // equality determines that column.
      if (row_length(r) - row_count[r] != 1) continue;
      int32_t only = -1;
      for_cols_of(s, r, [&](int32_t j, double) {
        if (!counted[j]) only = j;
      });
      if (only < 0 || nrows_of[only] == 1) continue;
      list[ordered++] = only;
      counted[only] = 1;
      // The peeled column counts as known in all its rows, which is what may bring a further
      // equality down to one unknown.
      for_rows_of(s, only, rows, [&](int32_t rr, double) {
        if (s->lp.row_sense[rr] != BB_SENSE_FREE) ++row_count[rr];
      });
      progress = true;
    }
  }
  // A column left over here, including one that stands in no row, cannot be placed by this scheme,
  // so the whole listing is given up.
  if (ordered != multi) return 0;
  // Single-row columns: at most one per row.
  int32_t total = ordered;
  for (int32_t j = 0; j < n; ++j) {
    if (counted[j] || nrows_of[j] != 1) continue;
    list[total++] = j;
  }
  for (int32_t r = 0; r < rows; ++r) {
    if (s->lp.row_sense[r] == BB_SENSE_FREE) continue;
    // Two unknown columns in one row would share its slack, and the value chosen for the first
    // would decide what the second may take.
    if (row_length(r) - row_count[r] >= 2) return 0;
  }
  *count = total;
  return 1;
}

// Fills the listed columns of the point one at a time. Returns 1 when all have a value, 0 when
// some column is left without one, and -1 when the method cannot decide. The other entries of the
// point must be set beforehand, since they are taken as given.
int tklsknap_complete_point(BnbState* s, double* point, const int32_t* list, int32_t count,
                            const double* rhs) {
  const int32_t n = s->lp.ncols, rows = search_rows(s);
  const double t = s->feas_tol;
  std::vector<uint8_t> assigned;
  try {
    assigned.assign(static_cast<size_t>(n), 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) assigned[list[i]] = 0;
  const double sm = s->lp.sense_mult;
  // The order of the list matters. A column peeled off an equality finds the rest of that row
  // assigned, so the row pins it down: x + 3y = 11 with x = 2 leaves y = 3.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = list[i];
    double lo = 0, up = 0;
    column_interval(s, j, point, assigned.data(), rhs, rows, &lo, &up);
    // The tolerance grows with the size of the bound, so a small crossing caused by rounding still
    // counts as a meeting interval.
    if (up < lo - t * (std::fabs(lo) + 1.0)) return 0;
    const double c = bblpdata_objective_coef(&s->lp, j);
    const bool want_up = sm * c < 0;
    double v;
    if (want_up && up < BB_INF_SUMS)
      v = up;
    else if (lo > -BB_INF_SUMS)
      v = lo;
    else if (up < BB_INF_SUMS && !(std::fabs(c) > s->zero_tol))
      v = up;
    else if (!(std::fabs(c) > s->zero_tol))
      v = 0.0;
    else
      return -1;  // the objective runs off to infinity along this column
    if (s->ip.col_to_int[j] >= 0) {
      const double end = v;
      // The chosen end is rounded into the interval: 3.7 as upper end becomes 3. If the lower end
      // is 3.2, that 3 lies outside and the next test finds no integer value.
      v = v == up ? std::floor(up + t) : std::ceil(lo - t);
      if (v < lo - t * (std::fabs(end) + 10.0) || v > up + t * (std::fabs(end) + 10.0)) return 0;
    }
    point[j] = v;
    // From here on the column enters the intervals of later columns with its value instead of its
    // bounds.
    assigned[j] = 1;
  }
  return 1;
}

// ---------------------------------------------------------------------------

namespace {

// The point against the current bounds, integrality and every row at its
// own values (feasibility tolerance times 1 + |rhs|).
bool point_keeps_rows(BnbState* s, const double* x, const double* rhs) {
  const int32_t n = s->lp.ncols, rows = search_rows(s);
  const double t = s->feas_tol;
  for (int32_t j = 0; j < n; ++j) {
    double lo = 0, up = 0;
    column_bounds(s, j, &lo, &up);
    if (!std::isfinite(x[j]) || x[j] < lo - t * (1.0 + std::fabs(lo)) ||
        x[j] > up + t * (1.0 + std::fabs(up)))
      return false;
    if (s->ip.col_to_int[j] >= 0 && std::fabs(x[j] - std::round(x[j])) > s->int_tol) return false;
  }
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t sense = s->lp.row_sense[r];
    if (sense == BB_SENSE_FREE) continue;
    double act = 0;
    // The activity is summed from the point itself and not read from the running sums, so this
    // test does not depend on how those were updated.
    for_cols_of(s, r, [&](int32_t j, double a) { act += a * x[j]; });
    // With side 99 and tolerance 1e-6 the row may be missed by 1e-4.
    const double allow = t * (1.0 + std::fabs(rhs[r]));
    if ((sense == BB_SENSE_L || sense == BB_SENSE_E) && act > rhs[r] + allow) return false;
    if ((sense == BB_SENSE_G || sense == BB_SENSE_E) && act < rhs[r] - allow) return false;
  }
  return true;
}

// Working state of one search. The arrays belong to the caller's iwork and dwork and are not freed
// here. F_, open_cand_ and open_other_ together give the objective bound, so a candidate's bounds
// have to change through fix and unfix, which move its cost between the sums.
class FixPropSearch {
 public:
  FixPropSearch(BnbState* s, const double* rhs) : s_(s), rhs_(rhs) {}

  BnbState* s_;
  const double* rhs_;
  int32_t ncand_ = 0;
  int32_t* cand_ = nullptr;      // column per position
  int32_t* tried_ = nullptr;     // tried byte per position
  int32_t* saved_lo_ = nullptr;  // state's integer bounds at the start
  int32_t* saved_up_ = nullptr;
  double* point_ = nullptr;
  double* weight_ = nullptr;
  double F_ = 0.0;          // objective of the fixed part
  double open_cand_ = 0.0;  // preferred bounds times costs of unfixed candidates
  double open_other_ = 0.0; // the same for the other unfixed columns
  // Turns false when a listed column with a cost has no finite preferred bound, as the bound then
  // has no finite value.
  bool bound_usable_ = true;

  double cost(int32_t j) const { return bblpdata_objective_coef(&s_->lp, j); }
  // The side that is better for the objective: sense_mult times the objective is the quantity
  // being made small, so a negative product asks for the upper bound.
  double preferred(int32_t j, double lo, double up) const {
    return s_->lp.sense_mult * cost(j) < 0 ? up : lo;
  }
  // What the objective would be if each open column took its preferred bound. It is in the model's
  // own sense and must be multiplied by sense_mult before it is compared with the cutoff.
  double B() const { return F_ + open_cand_ + open_other_; }

  // Fixes the candidate at position p at its lower (0) or upper (1) value.
  void fix(int32_t p, int32_t upper_side) {
    // Expects the candidate open at its saved bounds; fixing it twice would count its cost twice.
    const int32_t j = cand_[p], k = s_->ip.col_to_int[j];
    const int32_t l = saved_lo_[k];
    const double c = cost(j);
    if (upper_side) {
      bblpdata_change_int_lower(&s_->lp, j, s_->ip.int_lower[k], l + 1);
      s_->ip.int_lower[k] = l + 1;
    } else {
      bblpdata_change_int_upper(&s_->lp, j, s_->ip.int_upper[k], l);
      s_->ip.int_upper[k] = l;
    }
    const double v = l + upper_side;
    F_ += v * c;
    // With sense_mult 1 and cost 4 on bounds 0 and 1, the open sum holds 0. Fixing at 1 adds 4 to
    // F_, so the bound rises by 4; fixing at 0 leaves it as it was. The worse side always costs
    // |c|.
    open_cand_ -= c * preferred(j, l, l + 1.0);
    point_[j] = v;
  }
  // Gives the candidate at p its saved bounds back, when it is fixed.
  void unfix(int32_t p) {
    const int32_t j = cand_[p], k = s_->ip.col_to_int[j];
    // An open candidate has nothing booked in F_, so taking it back again would spoil the sums.
    if (s_->ip.int_lower[k] != s_->ip.int_upper[k]) return;
    // The value is read before the bounds are restored, because afterwards they no longer tell
    // which side was taken.
    const double v = s_->ip.int_lower[k];
    const double c = cost(j);
    if (s_->ip.int_lower[k] != saved_lo_[k]) {
      bblpdata_change_int_lower(&s_->lp, j, s_->ip.int_lower[k], saved_lo_[k]);
      s_->ip.int_lower[k] = saved_lo_[k];
    }
    if (s_->ip.int_upper[k] != saved_up_[k]) {
      bblpdata_change_int_upper(&s_->lp, j, s_->ip.int_upper[k], saved_up_[k]);
      s_->ip.int_upper[k] = saved_up_[k];
    }
    F_ -= v * c;
    open_cand_ += c * preferred(j, saved_lo_[k], saved_lo_[k] + 1.0);
  }
  // Restores the bounds but not the objective sums, so it is meant for leaving the search and not
  // for going on with it.
  void restore_all() {
    for (int32_t k = 0; k < s_->ip.nint; ++k) {
      const int32_t j = s_->ip.int_list[k];
      if (s_->ip.int_lower[k] != saved_lo_[k]) {
        bblpdata_change_int_lower(&s_->lp, j, s_->ip.int_lower[k], saved_lo_[k]);
        s_->ip.int_lower[k] = saved_lo_[k];
      }
      if (s_->ip.int_upper[k] != saved_up_[k]) {
        bblpdata_change_int_upper(&s_->lp, j, s_->ip.int_upper[k], saved_up_[k]);
        s_->ip.int_upper[k] = saved_up_[k];
      }
    }
  }
  // Per-row weights after the column at p was fixed: a row whose weight
  // came from this column takes the next candidate's.
  void refresh_weights(int32_t j) {
    const int32_t rows = search_rows(s_);
    for_rows_of(s_, j, rows, [&](int32_t r, double a) {
      const double w = std::fabs(a);
      // Only a weight equal to this column's |a| can have come from it; other rows keep theirs.
      if (!(w > 1.0) || weight_[r] != w) return;
      const uint8_t cls = s_->lp.row_type[r];
      if (cls == RC_PLANTLOC || cls == RC_KNAP_ONE) {
        weight_[r] = 1.0;
        return;
      }
      double best = 0.0;
      for_cols_of(s_, r, [&](int32_t q, double aq) {
        const int32_t kq = s_->ip.col_to_int[q];
        // The column just fixed has range 0 and drops out of this scan without a test of its own.
        if (kq >= 0 && unit_range(s_, kq)) best = std::max(best, std::fabs(aq));
      });
      weight_[r] = best;
    });
  }
  // The counterpart for a column that is open again. Weights only rank rows in
  // tklsknap_check_column_rows, so they influence which candidate comes next and not whether a
  // branch is dropped.
  void grow_weights(int32_t j) {
    const int32_t rows = search_rows(s_);
    for_rows_of(s_, j, rows, [&](int32_t r, double a) {
      if (weight_[r] > 0) weight_[r] = std::max(weight_[r], std::fabs(a));
    });
  }
};

}  // namespace

// Walks both values of each candidate depth first and completes each full assignment with the
// listed columns. The function's return value is an error code. *status ends at 1 only when a
// point was taken, the walk ran to its end and nothing was left in doubt; stopping at the first
// point leaves it 0. With no_cutoff set, found, best_value and best_point are written and must not
// be null.
int tklsknap_fix_and_propagate_search(BnbState* s, const double* x, const double* rc,
                                      int32_t* status, int32_t* iwork, int32_t iwork_len,
                                      double* dwork, int32_t dwork_len, int32_t stop_at_first,
                                      int32_t no_cutoff, int32_t* found, const double* rhs,
                                      double* best_value, double* best_point) {
  *status = 0;
  if (found != nullptr) *found = 0;
  const int32_t n = s->lp.ncols, rows = search_rows(s), nint = s->ip.nint;
  QuorvModel* model = s->model;
  double cutoff = no_cutoff ? 1e30 : s->cutoff;
  if (model_has_curvature(s)) return 0;
  // The sums are taken in 64 bits because they could pass the 32-bit range for a large model.
  if (static_cast<int64_t>(iwork_len) < static_cast<int64_t>(n) + s->lp.nrows ||
      static_cast<int64_t>(dwork_len) < static_cast<int64_t>(n) + std::max(rows, 2 * nint))
    return 0;
  if (s->lp.row_matrix == nullptr || model->colStart == nullptr) return 0;
  // The other unfixed columns: row counters in iwork[0, rows), the list
  // after them, then moved to the front.
  int32_t other = 0;
  if (!tklsknap_collect_unfixed_columns(s, iwork, iwork + rows, &other)) return 0;
  // The list sits right behind the counters and may overlap its new place, hence memmove and not
  // memcpy. The counters are not needed after this.
  std::memmove(iwork, iwork + rows, sizeof(int32_t) * static_cast<size_t>(other));
  if (static_cast<int64_t>(iwork_len) < static_cast<int64_t>(nint) + other + n) return 0;
  const int32_t* other_list = iwork;

  FixPropSearch fp(s, rhs);
  fp.point_ = dwork;
  const double sm = s->lp.sense_mult;
  // Fixed columns and candidates.
  fp.F_ = s->lp.obj_const;
  // The same stretch of dwork later holds the row weights, so the sorting must be finished before
  // those are written.
  double* score = dwork + n;  // scores while sorting (nint doubles of room)
  std::vector<int32_t> cands;
  try {
    cands.reserve(static_cast<size_t>(nint));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = s->ip.col_to_int[j];
    double lo = 0, up = 0;
    column_bounds(s, j, &lo, &up);
    const double c = fp.cost(j);
    if (column_fixed(s, j)) {
      dwork[j] = lo;
      fp.F_ += c * lo;
      continue;
    }
    // An unfixed column that is not an integer of range one is not branched on; it is among those
    // collected in other_list.
    if (k < 0 || !unit_range(s, k)) continue;
    double sc;
    const double f_raw = x != nullptr ? x[j] - lo : 0.0;
    double f = std::fabs(f_raw - std::round(f_raw));
    if (x == nullptr) {
      sc = std::fabs(c) + column_length(s, j);
    } else if (rc == nullptr) {
      sc = f + std::fabs(c) / n;
    } else {
      const int16_t cls = s->lp.col_class[j];
      if ((cls == CC_DOWN_FREE && x[j] == 1.0) || (cls == CC_UP_FREE && x[j] == 0.0)) f = 1.0;
      // For f = 0.3, |cost| 10, n = 100 and reduced cost 2 this is 0.03 + 0.6 + 0.3 = 0.93. The
      // floor of 1e-8 keeps reduced costs in play for columns at an integer.
      sc = f * std::fabs(c) / n + std::max(f, 1e-8) * std::fabs(rc[j]) + f;
    }
    score[cands.size()] = sc;
    cands.push_back(j);
    dwork[j] = s->lp.col_class[j] == CC_UP_FREE ? up : lo;
    fp.open_cand_ += c * fp.preferred(j, lo, up);
  }
  // The other columns' preferred bounds.
  for (int32_t i = 0; i < other; ++i) {
    const int32_t j = other_list[i];
    double lo = 0, up = 0;
    column_bounds(s, j, &lo, &up);
    const double b = fp.preferred(j, lo, up);
    const double c = fp.cost(j);
    // A column without cost adds nothing to the bound, so its infinite bounds must not make the
    // bound unusable.
    if (!(std::fabs(c) > s->zero_tol)) continue;
    const bool finite = s->ip.col_to_int[j] >= 0 ? std::fabs(b) < BB_INT_UP_INFINITE
                                                   : (b < BB_INT_UP_INFINITE && b > -BB_INF_SUMS);
    if (!finite) {
      fp.bound_usable_ = false;
      continue;
    }
    fp.open_other_ += c * b;
  }
  const int32_t ncand = static_cast<int32_t>(cands.size());
  // bound_usable_ can only have turned false through a column in other_list, so beyond this line
  // the objective bound is usable.
  if (ncand == 0 || (!fp.bound_usable_ && other > 0)) return 0;
  // The exact need is known only now: the list, two arrays of integer bounds, and the candidates
  // with their tried bytes. They are laid out in iwork in that order below.
  if (static_cast<int64_t>(iwork_len) <
      static_cast<int64_t>(other) + 2LL * nint + 2LL * ncand)
    return 0;
  // Ascending by score, ties by column; placed from the end so that
  // position 0 holds the highest score.
  std::vector<int32_t> order(static_cast<size_t>(ncand));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (score[a] != score[b]) return score[a] < score[b];
    return cands[a] < cands[b];
  });
  fp.saved_lo_ = iwork + other;
  fp.saved_up_ = fp.saved_lo_ + nint;
  fp.cand_ = fp.saved_up_ + nint;
  fp.tried_ = fp.cand_ + ncand;
  fp.ncand_ = ncand;
  for (int32_t i = 0; i < ncand; ++i) fp.cand_[ncand - 1 - i] = cands[order[i]];

  // Right-hand sides, row weights, the first row check, the saved bounds.
  if (rhs == nullptr) rhs = model->rhs;
  fp.rhs_ = rhs;
  fp.weight_ = dwork + n;
  // This overwrites the scores. The order has been taken from them already.
  std::fill(fp.weight_, fp.weight_ + rows, 0.0);
  for (int32_t p = 0; p < ncand; ++p)
    for_rows_of(s, fp.cand_[p], rows, [&](int32_t r, double a) {
      fp.weight_[r] = std::max(fp.weight_[r], std::fabs(a));
    });
  int32_t tightest = -1;
  // No bound has been changed yet, so this return needs no restoring.
  if (tklsknap_check_all_rows(s, rhs, &tightest) < 0) return 0;
  std::memcpy(fp.saved_lo_, s->ip.int_lower, sizeof(int32_t) * static_cast<size_t>(nint));
  std::memcpy(fp.saved_up_, s->ip.int_upper, sizeof(int32_t) * static_cast<size_t>(nint));
  std::fill(fp.tried_, fp.tried_ + ncand, 0);

  const double t = s->feas_tol;
  // A point refused by the final check although the search's own tests
  // passed it leaves the search without proof.
  bool doubt = false;
  int32_t p = 0;
  int64_t steps = 0, steps_counted = 0;
  for (;;) {
    const bool backtrack = (fp.tried_[p] & (kTriedLower | kTriedUpper)) ==
                           (kTriedLower | kTriedUpper);
    if ((steps > 0 && steps % kProgressSteps == 0) || backtrack) {
      // The work clock counts the steps since the last check.
      timer_work_add_ns(kNsPerStep * (steps - steps_counted));
      steps_counted = steps;
      const int answer = bandb_check_progress(s, model, s->time_limit, 5, 1);
      if (answer != 0) {
        // Bounds go back before the error leaves, since the caller continues with the same state.
        fp.restore_all();
        *status = 0;
        return answer < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
      }
    }
    ++steps;
    if (backtrack) {
      // unfix comes first and the tried byte is cleared last, so a later visit to this position
      // finds an open column and starts with a fresh choice.
      fp.unfix(p);
      fp.grow_weights(fp.cand_[p]);
      fp.tried_[p] = 0;
      if (p == 0) break;
      --p;
      continue;
    }
    int32_t side;
    if (fp.tried_[p] == 0) {
      double excess = 0;
      int32_t row = -1;
      const int32_t chk = tklsknap_check_column_rows(s, fp.cand_[p], rhs, &row, &excess, fp.weight_);
      if (chk <= 0) {
        int32_t q = -1;
        if (fp.bound_usable_) {
          // Looks for a candidate whose worse side is already cut off. With sense_mult 1, bound 90
          // and cutoff 100, a cost of 12 reaches 102 there, so taking this column next leaves one
          // side to explore.
          for (int32_t i = p; i < ncand && q < 0; ++i)
            if (sm * fp.B() + std::fabs(fp.cost(fp.cand_[i])) >= cutoff) q = i;
        }
        // The row decides only when there is no point to follow and the bound named no candidate.
        if (q < 0 && x == nullptr && row >= 0) {
          double a_best = 0, c_best = 0;
          bool excess_met = false;
          int32_t chosen = -1;
          for_cols_of(s, row, [&](int32_t j, double a) {
            const int32_t k = s->ip.col_to_int[j];
            if (k < 0 || !bnb_nonzero_coef(a) || s->ip.int_lower[k] == s->ip.int_upper[k]) return;
            if (!unit_range(s, k)) return;
            const double aa = std::fabs(a), cc = std::fabs(fp.cost(j));
            bool take = chosen < 0;
            if (!take) {
              // Before some column satisfies excess - |a| < t the larger |a| wins, with cost
              // breaking ties; afterwards only a higher |cost| counts.
              if (excess_met)
                take = cc > c_best;
              else
                take = excess - aa < t || aa > a_best + t ||
                       (std::fabs(aa - a_best) <= t && cc > c_best);
            }
            if (take) {
              chosen = j;
              a_best = aa;
              c_best = cc;
              if (excess - aa < t) excess_met = true;
            }
          });
          if (chosen >= 0)
            for (int32_t i = p; i < ncand; ++i)
              if (fp.cand_[i] == chosen) q = i;
        }
        // Positions from p on have no tried bits yet, so swapping the columns alone is enough.
        if (q > p) std::swap(fp.cand_[p], fp.cand_[q]);
      }
      const int32_t j = fp.cand_[p], k = s->ip.col_to_int[j];
      const int16_t cls = s->lp.col_class[j];
      if (x != nullptr) {
        // The distance from the saved lower bound picks the nearer value; exactly 0.5 goes to the
        // upper one.
        const double f = x[j] - fp.saved_lo_[k];
        side = f < 0.5 ? 0 : 1;
      } else if (cls == CC_UP_FREE) {
        side = 1;
      } else if (cls == CC_DOWN_FREE) {
        side = 0;
      } else {
        side = sm * fp.cost(j) <= 0 ? 1 : 0;
      }
    } else {
      // fix expects an open column, so the first side is taken back, with its share of the
      // objective sums, before the other is set.
      fp.unfix(p);
      side = (fp.tried_[p] & kTriedLower) ? 1 : 0;
    }
    fp.tried_[p] |= side ? kTriedUpper : kTriedLower;
    fp.fix(p, side);
    const int32_t j = fp.cand_[p];
    // Equality is dropped as well, since only a strictly better point is wanted. With sense_mult
    // -1 and cutoff -50, a bound of 50 or less ends the branch. The position stays, so its other
    // side or the step back follows.
    if (fp.bound_usable_ && cutoff <= sm * fp.B()) continue;
    const int16_t cls = s->lp.col_class[j];
    // A move in the direction that the column's class marks as free needs no look at its rows.
    if (!((side == 1 && cls == CC_UP_FREE) || (side == 0 && cls == CC_DOWN_FREE))) {
      double excess = 0;
      int32_t row = -1;
      if (tklsknap_check_column_rows(s, j, rhs, &row, &excess, nullptr) < 0) continue;
    }
    if (p < ncand - 1) {
      fp.refresh_weights(j);
      ++p;
      continue;
    }
    // A complete assignment.
    const int done = tklsknap_complete_point(s, dwork, other_list, other, rhs);
    // A completion that could not be decided is not a proof that the assignment is empty, so it
    // costs the search its claim to have covered everything.
    if (done < 0) doubt = true;
    if (done != 1) continue;
    int errors = 0;
    // The value is computed afresh from the point, as the running sums carry preferred bounds for
    // the listed columns and not the values they were given.
    const double v = SearchLp(model).objective_at(dwork, &errors);
    if (errors != 0 || !std::isfinite(v)) {
      doubt = true;
      continue;
    }
    // The incumbent's objective is compared only in the states that say there is one.
    const bool has_incumbent = s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL ||
                               s->status == BNB_STOPPED;
    if (!no_cutoff && has_incumbent && sm * v >= sm * s->incumbent_obj) continue;
    if (tklsknap_check_all_rows(s, rhs, &tightest) < 0) continue;
    int err = 0;
    bool taken = false;
    if (!no_cutoff) {
      // Both counters are read before the offer, because the changes in them tell whether the
      // point was taken or refused.
      const int32_t before = s->incumbent_count, refused = s->refused_points;
      int32_t accepted = 0;
      err = bnbheu_offer_incumbent(s, dwork, v, TKLS_SOURCE_SEARCH, -1, &accepted);
      if (s->refused_points != refused) doubt = true;
      taken = s->incumbent_count != before;
      // Accepting a point may have moved the state's cutoff, so the local copy is renewed and
      // later branches are held to it.
      if (taken) cutoff = s->cutoff;
    } else {
      // Without the cutoff the search may stand for one component (the
      // other columns at 0 and their rows' sides at 0 in rhs): the point
      // is checked row by row at its own values against those sides.
      if (!point_keeps_rows(s, dwork, rhs)) {
        doubt = true;
        continue;
      }
      if (*found == 0 || sm * v < sm * *best_value) {
        std::memcpy(best_point, dwork, sizeof(double) * static_cast<size_t>(n));
        *best_value = v;
        *found = 1;
      }
      cutoff = sm * v;
      taken = true;
    }
    if (taken) *status = 1;
    if (err != 0 || stop_at_first) {
      *status = 0;
      // Stopping here leaves part of the tree unwalked, so *status is 0 even though a point may
      // have been taken.
      fp.restore_all();
      return err;
    }
  }
  // The walk has already reopened each position by now; this also covers integer columns that were
  // not candidates.
  fp.restore_all();
  if (doubt) *status = 0;
  return 0;
}
