// Enumeration over the linking binaries: every assignment of the few binary
// columns that alone join the model's blocks is walked depth first; each
// complete assignment is propagated and the rest of the model, which then
// falls apart into blocks, is solved as a restricted sub-MIP in place.
//
// The search settles the model (*settled = 1) only when every assignment
// was covered and every leaf was either proved infeasible by propagation or
// solved to the end: a leaf solve that stopped on a time limit, on a gap
// looser than the search's own optimality tolerances, or whose point the
// incumbent gate refused, abandons the enumeration with nothing settled.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_restricted.h"
#include "bnb/heur/tklsknap_fix_and_propagate.h"
#include "bnb/heur/tklsknap_rows.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"

// Fixes the listed columns position by position, each at one of its two values, and hands every
// complete assignment to a leaf solve. The method run ranks the columns, then loops over an
// explicit position instead of recursing: it picks a side, checks the column's rows, and goes one
// deeper, tries the other side or steps back. Bound changes go straight into the shared search
// state and its LP data, so the walk has to undo its own fixings and leaf has to undo those of its
// propagation. An early exit from the loop restores the integer bounds saved at the start.
void tklsknap_restore_integer_bounds(BnbState* state, const int32_t* saved_lower,
                                     const int32_t* saved_upper, const int32_t* lower,
                                     const int32_t* upper);

namespace {

// A position's entry in tried_ starts at 0; with both bits set (6) nothing is left to try there
// and the walk steps back.
constexpr int32_t kTriedLower = 2;
constexpr int32_t kTriedUpper = 4;
constexpr int32_t kProgressLocation = 5;
constexpr int32_t kProgressPeriod = 100;

struct ScoreRecord {
  int32_t column;
  double score;
};

// State of one walk. Listed columns at positions below the current one are fixed, those above it
// are open. order_ (position to column) and pos_ (column to position) are inverse to each other;
// pos_ is 1-based so that 0 can mark a column that is not listed.
class Enumeration {
 public:
  Enumeration(BnbState* s, int32_t deadline) : s_(s), deadline_(deadline) {}

  // Returns the error code; *settled 1 when every assignment was covered.
  int run(int32_t* settled);

 private:
  int32_t int_index(int32_t j) const { return s_->ip.col_to_int[j]; }
  double cost(int32_t j) const {
    return s_->model->objCoef != nullptr ? s_->model->objCoef[j] : 0.0;
  }
  int16_t col_class(int32_t j) const {
    return s_->lp.col_class != nullptr ? s_->lp.col_class[j] : 0;
  }
  // The LP data is told the old and the new value before the array is overwritten; in the reverse
  // order the old value would be lost.
  void set_int_lower(int32_t k, int32_t v) {
    if (s_->ip.int_lower[k] == v) return;
    bblpdata_change_int_lower(&s_->lp, s_->ip.int_list[k], s_->ip.int_lower[k], v);
    s_->ip.int_lower[k] = v;
  }
  void set_int_upper(int32_t k, int32_t v) {
    if (s_->ip.int_upper[k] == v) return;
    bblpdata_change_int_upper(&s_->lp, s_->ip.int_list[k], s_->ip.int_upper[k], v);
    s_->ip.int_upper[k] = v;
  }
  // Integer columns are enough here: the walk itself moves no continuous bound, and leaf takes
  // back its own changes through restore_bound_copies before it returns.
  void restore_all_int_bounds() {
    for (int32_t k = 0; k < s_->ip.nint; ++k) {
      set_int_lower(k, saved_lo_[k]);
      set_int_upper(k, saved_up_[k]);
    }
  }
  // The search's bound copies back as they were before a leaf: the
  // propagation at a leaf tightens continuous bounds too, and those hold
  // only under that leaf's assignment.
  void restore_bound_copies() {
    const int32_t n = s_->lp.ncols;
    for (int32_t j = 0; j < n; ++j) {
      // Integer columns are only copied, since set_int_lower and set_int_upper report their
      // changes to the LP data themselves. A continuous column has no such setter, so its change
      // is reported below, old value first.
      if (tklsknap_is_integer(s_, j)) {
        s_->col_lower[j] = leaf_lo_[j];
        s_->col_upper[j] = leaf_up_[j];
        continue;
      }
      if (s_->col_lower[j] != leaf_lo_[j]) {
        bblpdata_change_lower(&s_->lp, j, s_->col_lower[j], leaf_lo_[j]);
        s_->col_lower[j] = leaf_lo_[j];
      }
      if (s_->col_upper[j] != leaf_up_[j]) {
        bblpdata_change_upper(&s_->lp, j, s_->col_upper[j], leaf_up_[j]);
        s_->col_upper[j] = leaf_up_[j];
      }
    }
  }
  // Needs the column open: bounds 3 and 4 become 3 and 3. On a column that is already fixed it
  // changes nothing.
  void fix_lower(int32_t j) {
    const int32_t k = int_index(j);
    set_int_upper(k, s_->ip.int_lower[k]);
  }
  void fix_upper(int32_t j) {
    const int32_t k = int_index(j);
    set_int_lower(k, s_->ip.int_upper[k]);
  }
  void refresh_weights(int32_t j);
  void choose_from_row(int32_t p, int32_t row, double excess);
  // Returns the leaf's error; *done 1 when the leaf is settled (infeasible
  // or solved to the end).
  int leaf(int32_t* done);
  int progress(bool forced);

  BnbState* s_;
  int32_t deadline_;
  int32_t c_ = 0;
  const double* x_ = nullptr;
  // Index spaces differ: order_ and tried_ run by position, pos_ and the leaf_ arrays by column,
  // the saved_ and cur_ arrays by integer index.
  std::vector<int32_t> order_, tried_, pos_, saved_lo_, saved_up_, cur_lo_, cur_up_;
  std::vector<double> rhs_, weight_, leaf_lo_, leaf_up_;
  std::vector<ScoreRecord> rec_;
};

// The integer bounds are restored before the answer becomes an error code, so run can return that
// code at once. A negative answer maps to the interrupt code, a positive one to the time limit.
int Enumeration::progress(bool forced) {
  const int r = bandb_check_progress(s_, s_->model, deadline_, kProgressLocation,
                                      forced ? 1 : 0);
  if (r == 0) return 0;
  restore_all_int_bounds();
  return r < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
}

// Call it after column j was fixed: its range is then 0, so the scan below passes over it and
// finds the weight the row has without it.
void Enumeration::refresh_weights(int32_t j) {
  tklsknap_for_bound_rows(s_->lp, j, [&](int32_t i, double a) {
    const double w = weight_[i];
    // Only a row whose weight equals this column's |a| can have taken it from the column. A row of
    // weight 5 where the column has 3 keeps its 5.
    if (!(w > 0.0) || w != std::fabs(a) || !(std::fabs(a) > 1.0)) return;
    const uint8_t rc = s_->lp.row_type != nullptr ? s_->lp.row_type[i] : 0;
    if (rc == RC_PLANTLOC || rc == 23) {
      weight_[i] = 1.0;
      return;
    }
    // The largest signed coefficient among the listed columns still open.
    bool any = false;
    double best = 0.0;
    const LMatrix* rm = s_->lp.row_matrix;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t q = rm->index[e];
      if (pos_[q] == 0) continue;
      const int32_t k = int_index(q);
      if (static_cast<int64_t>(s_->ip.int_upper[k]) - s_->ip.int_lower[k] != 1) continue;
      if (!any || rm->value[e] > best) best = rm->value[e];
      any = true;
    }
    weight_[i] = any ? best : 0.0;
  });
}

// Brings an open listed column of the given row to position p. Until a column satisfies excess -
// |a| < t, a larger |a| wins and cost breaks ties; after that only a higher |cost| replaces it. A
// row whose excess is 0 or less therefore yields its most expensive open column.
void Enumeration::choose_from_row(int32_t p, int32_t row, double excess) {
  const LMatrix* rm = s_->lp.row_matrix;
  const double t = s_->feas_tol;
  int32_t chosen = -1;
  double a_star = 0.0, c_star = 0.0;
  bool met = false;
  for (int32_t e = rm->start[row]; e < rm->start[row + 1]; ++e) {
    const int32_t q = rm->index[e];
    const double a = rm->value[e];
    if (pos_[q] == 0 || a == 0.0) continue;
    const int32_t k = int_index(q);
    if (s_->ip.int_lower[k] == s_->ip.int_upper[k]) continue;
    const double ca = std::fabs(a), cq = std::fabs(cost(q));
    bool take = chosen < 0;
    if (!take) {
      if (met)
        take = cq > c_star;
      else
        take = excess - ca < t || ca > a_star + t || (std::fabs(ca - a_star) < t && cq > c_star);
    }
    if (!take) continue;
    chosen = q;
    a_star = ca;
    c_star = cq;
    if (excess - ca < t) met = true;
  }
  if (chosen < 0) return;
  const int32_t at = pos_[chosen] - 1;
  // Positions from p upward carry no tried bits at this moment, so tried_ need not be swapped
  // along. Both arrays must change together, or pos_ stops being the inverse of order_.
  if (at > p) {
    const int32_t other = order_[p];
    order_[p] = chosen;
    order_[at] = other;
    pos_[chosen] = p + 1;
    pos_[other] = at + 1;
  }
}

int Enumeration::leaf(int32_t* done) {
  *done = 0;
  const int32_t n = s_->lp.ncols;
  const int32_t nint = s_->ip.nint;
  // Taken before the propagation, which writes into these same two arrays; a later copy would
  // carry this leaf's tightenings into the next one.
  std::copy(s_->col_lower, s_->col_lower + n, leaf_lo_.begin());
  std::copy(s_->col_upper, s_->col_upper + n, leaf_up_.begin());
  int32_t count = 0;
  int answer = bandb_fix_and_propagate(s_, &count, nullptr, 0, -1, saved_lo_.data(),
                                       saved_up_.data(), s_->col_lower, s_->col_upper);
  // Reduced cost tightening runs only when propagation left the leaf alive and root values were
  // saved. A negative result settles the leaf just as a failed propagation does.
  if (answer >= 0 && s_->root_rc_saved != 0 && s_->root_rc_value != nullptr) {
    const int32_t r = bandb_node_redcost_tightening(s_, s_->root_rc_value, s_->ip.int_lower,
                                                    s_->root_lp_obj, s_->ip.int_upper,
                                                    s_->col_lower, s_->col_upper);
    answer = r < 0 ? -1 : answer + r;
  }
  int error = 0;
  if (answer < 0) {
    *done = 1;
  } else {
    std::vector<int32_t>& cur_lo = cur_lo_;
    std::vector<int32_t>& cur_up = cur_up_;
    // The propagated bounds are set aside because the two restore calls around the solve take them
    // and the saved ones as a pair, the second call with the pairs swapped.
    std::copy(s_->ip.int_lower, s_->ip.int_lower + nint, cur_lo.begin());
    std::copy(s_->ip.int_upper, s_->ip.int_upper + nint, cur_up.begin());
    tklsknap_restore_integer_bounds(s_, saved_lo_.data(), saved_up_.data(), cur_lo.data(),
                                    cur_up.data());
    const int32_t ls = s_->has_time_limit ? s_->time_limit : -1;
    int32_t err = 0, completed = 0, optimal = 0, early = 0, none = 0, better = 0;
    bnbheu_solve_restricted_in_place(s_, nullptr, deadline_, ls, 1, c_, &err, &completed,
                                     &optimal, &early, &none, &better, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr);
    tklsknap_restore_integer_bounds(s_, cur_lo.data(), cur_up.data(), saved_lo_.data(),
                                    saved_up_.data());
    error = err;
    // Proved: optimal within the leaf, or nothing better inside it.
    *done = (err == 0 && (completed == 1 || completed == 2)) ? 1 : 0;
  }
  // Every integer column that is not listed gets its bounds back; the
  // listed ones are taken back by the walk.
  for (int32_t k = 0; k < nint; ++k) {
    // Resetting a listed column here would open a position that the walk still counts as fixed.
    if (pos_[s_->ip.int_list[k]] != 0) continue;
    set_int_lower(k, saved_lo_[k]);
    set_int_upper(k, saved_up_[k]);
  }
  restore_bound_copies();
  return error;
}

// A return of 0 alone proves nothing: it is also the answer when the method does not apply or
// gives up, so the caller has to read *settled.
int Enumeration::run(int32_t* settled) {
  *settled = 0;
  BnbState* s = s_;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  c_ = s->heur.link_count;
  if (c_ <= 0 || s->heur.link_list == nullptr || s->ip.col_to_int == nullptr) return 0;
  // The sides of all m LP rows are copied from the model below, so its array must be at least that
  // long.
  if (s->model == nullptr || s->model->rhs == nullptr || m > s->model->numRows ||
      n > s->model->numCols)
    return 0;
  if (bblpdata_ensure_col_matrix(&s->lp) != 1 || bblpdata_ensure_row_matrix(&s->lp) != 1)
    return 0;
  // The work arrays are taken before the first bound changes, so running out of memory here leaves
  // the state as it was.
  try {
    order_.assign(c_, 0);
    tried_.assign(c_, 0);
    pos_.assign(n, 0);
    saved_lo_.assign(s->ip.int_lower, s->ip.int_lower + nint);
    saved_up_.assign(s->ip.int_upper, s->ip.int_upper + nint);
    rhs_.assign(s->model->rhs, s->model->rhs + m);
    weight_.assign(m, 0.0);
    leaf_lo_.assign(n, 0.0);
    leaf_up_.assign(n, 0.0);
    cur_lo_.assign(nint, 0);
    cur_up_.assign(nint, 0);
    rec_.assign(c_, ScoreRecord{0, 0.0});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Every listed column must still be an integer column of range one.
  const double* x = s->snapshot.x;
  const double* rc = (x != nullptr) ? s->snapshot.reduced_costs : nullptr;
  x_ = x;
  std::vector<ScoreRecord>& rec = rec_;
  for (int32_t i = 0; i < c_; ++i) {
    const int32_t j = s->heur.link_list[i];
    if (j < 0 || j >= n) return 0;
    const int32_t k = int_index(j);
    if (k < 0) return 0;
    // The difference is taken in 64 bits because bounds near the ends of the 32-bit range would
    // overflow. Bounds 3 and 4 pass as well as 0 and 1.
    if (static_cast<int64_t>(s->ip.int_upper[k]) - s->ip.int_lower[k] != 1) return 0;
    const double cj = std::fabs(cost(j));
    const double l = s->ip.int_lower[k];
    double score;
    if (x == nullptr) {
      const LMatrix* cm = s->lp.col_matrix;
      // Without a point the score is |cost| plus the number of column entries: cost -3 with 4
      // entries gives 7.
      score = cj + (cm->start[j + 1] - cm->start[j]);
    } else {
      // The distance to the nearer integer: x = 0.7 above a lower bound of 0 gives 0.7, then 0.3.
      double f = x[j] - l;
      f -= std::trunc(f);
      if (f > 0.5) f = 1.0 - f;
      if (rc == nullptr) {
        score = f + cj / n;
      } else {
        if ((col_class(j) == CC_DOWN_FREE && x[j] == 1.0) ||
            (col_class(j) == CC_UP_FREE && x[j] == 0.0))
          f = 1.0;
        // With f = 0.3, reduced cost 2, |cost| 10 and n = 100 this is 0.6 + 0.3 + 0.03 = 0.93. The
        // floor of 1e-8 lets reduced costs still rank columns that sit at an integer.
        score = std::max(f, 1e-8) * std::fabs(rc[j]) + f + f * cj / n;
      }
    }
    rec[i] = {j, score};
  }
  // The column breaks ties, so equal scores give the same order on each run.
  std::sort(rec.begin(), rec.end(), [](const ScoreRecord& a, const ScoreRecord& b) {
    if (a.score != b.score) return a.score < b.score;
    return a.column < b.column;
  });
  // Filled from the back: position 0, the root of the walk, gets the highest score.
  for (int32_t i = 0; i < c_; ++i) order_[c_ - 1 - i] = rec[i].column;
  for (int32_t p = 0; p < c_; ++p) pos_[order_[p]] = p + 1;
  // Row weights: the largest |a| among the listed columns.
  for (int32_t p = 0; p < c_; ++p)
    tklsknap_for_bound_rows(s->lp, order_[p], [&](int32_t i, double a) {
      weight_[i] = std::max(weight_[i], std::fabs(a));
    });

  int32_t tightest = -1;
  if (tklsknap_check_all_rows(s, rhs_.data(), &tightest) != 0) {
    // No point exists under the current bounds.
    *settled = 1;
    return 0;
  }

  const double sm = s->lp.sense_mult;
  int32_t p = 0;
  int64_t step = 0;
  // Two positions take at most four leaves: the first column on one side with the second on both,
  // a step back, then the first on its other side with the second on both again.
  for (;;) {
    const bool backtrack = tried_[p] == (kTriedLower | kTriedUpper);
    if ((step > 0 && step % kProgressPeriod == 0) || backtrack) {
      const int e = progress(true);
      if (e != 0) return e;
    }
    ++step;
    const int32_t j = order_[p];
    const int32_t k = int_index(j);
    if (backtrack) {
      set_int_lower(k, saved_lo_[k]);
      set_int_upper(k, saved_up_[k]);
      // The column is open again, so its coefficient counts once more. Weights only rank rows and
      // thereby steer the order of columns; they decide no verdict.
      tklsknap_for_bound_rows(s->lp, j, [&](int32_t i, double a) {
        if (weight_[i] > 0.0) weight_[i] = std::max(weight_[i], std::fabs(a));
      });
      tried_[p] = 0;
      // Each position has put its saved bounds back while stepping out, so the walk ends with the
      // listed columns as they were.
      if (p == 0) break;
      --p;
      continue;
    }
    bool upper;
    if (tried_[p] == kTriedLower) {
      // The first side left both bounds equal. Bounds 0 and 0 become 0 and 1 here, and fix_upper
      // then makes them 1 and 1; without this step the column would stay at 0.
      set_int_upper(k, saved_up_[k]);
      upper = true;
      tried_[p] |= kTriedUpper;
    } else if (tried_[p] == kTriedUpper) {
      set_int_lower(k, saved_lo_[k]);
      upper = false;
      tried_[p] |= kTriedLower;
    } else {
      int32_t row = -1;
      double excess = 0.0;
      const int r = tklsknap_check_column_rows(s, j, rhs_.data(), &row, &excess, weight_.data());
      if (r > 0) {
        // A positive answer counts each row of the column as settled, so the cheaper side stands
        // for both. Setting both bits makes the next visit to this position step back.
        tried_[p] = kTriedLower | kTriedUpper;
        upper = sm * cost(j) < 0.0;
      } else {
        if (row >= 0 && x == nullptr) choose_from_row(p, row, excess);
        // choose_from_row may have put another column at position p, so j and k must not be used
        // for the fixing.
        const int32_t q = order_[p];
        const int16_t cls = col_class(q);
        if (x != nullptr)
          upper = !(x[q] < 0.5);
        else if (cls == CC_UP_FREE)
          upper = true;
        else if (cls == CC_DOWN_FREE)
          upper = false;
        else
          upper = sm * cost(q) <= 0.0;
        tried_[p] = upper ? kTriedUpper : kTriedLower;
      }
    }
    const int32_t q = order_[p];
    if (upper)
      fix_upper(q);
    else
      fix_lower(q);
    const int16_t cls = col_class(q);
    if (!((upper && cls == CC_UP_FREE) || (!upper && cls == CC_DOWN_FREE))) {
      int32_t row = -1;
      double excess = 0.0;
      // The position stays the same: the next round tries its other side, or steps back when both
      // bits are set.
      if (tklsknap_check_column_rows(s, q, rhs_.data(), &row, &excess, nullptr) < 0) continue;
    }
    if (p < c_ - 1) {
      if (tried_[p] != (kTriedLower | kTriedUpper)) refresh_weights(q);
      ++p;
      continue;
    }
    int32_t done = 0;
    const int e = leaf(&done);
    // One unproved leaf breaks the coverage, so the walk stops there with *settled still 0, even
    // when the error code is 0.
    if (e != 0 || done == 0) {
      restore_all_int_bounds();
      return e;
    }
  }
  // Every assignment covered, every leaf proved.
  *settled = 1;
  return 0;
}

}  // namespace

int tklsknap_subsolve_with_fixings(BnbState* state, int32_t deadline, int32_t* settled) {
  *settled = 0;
  try {
    Enumeration e(state, deadline);
    return e.run(settled);
  } catch (const std::bad_alloc&) {
    *settled = 0;
    return 0;
  }
}
