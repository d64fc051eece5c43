// bnbheu_rounding_heuristic: the LP point rounded to an integral point that
// keeps every row, without a further LP. This half holds the entry (rows
// ordered for the rounding, the point offered through the incumbent gate),
// the set-up of the rounding and its two pre-passes on structured columns:
// the class-12 pass (round up, or round down and move the row's other
// columns to their relieving bounds) and the step pass on class-3 and
// class-4 columns. The row-driven rounding is in bnbheu_round_rows.cpp.
#include "bnb/heur/bnbheu_rounding.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/cut_arith.h"
#include "quorv.h"

namespace {

// If no integer column is further than this from an integer, the row-driven rounding is skipped
// and x goes directly to the final repair and checks.
constexpr double kFracLimit = 1e-5;
constexpr int32_t kIncumbentKnown = 3;
constexpr int32_t kRoundingSource = 4;

// Each row's integer columns in rounding order: continuous entries moved
// behind by swapping from the back, then, unless every integer coefficient
// is +-1 or there is one, by decreasing |coefficient| in single precision.
// The row-wise matrix itself is left as it is.
void order_rows(BnbheuRounding& w, const LMatrix* rows) {
  w.row_int_start.assign(static_cast<size_t>(w.m) + 1, 0);
  w.row_int_cols.clear();
  std::vector<int32_t> cols;
  std::vector<double> vals;
  std::vector<std::pair<float, int32_t>> recs;
  for (int32_t i = 0; i < w.m; ++i) {
    cols.clear();
    vals.clear();
    for (int32_t p = rows->start[i]; p < rows->start[i + 1]; ++p) {
      cols.push_back(bb_entry_column(rows->index[p]));
      vals.push_back(rows->value != nullptr ? rows->value[p] : 0.0);
    }
    int32_t k = 0, e = static_cast<int32_t>(cols.size());
    while (e > 0 && !w.is_int(cols[e - 1])) --e;
    int32_t count = 0;
    // Entries from e onwards are continuous. A swap brings an unseen entry to k, so k stays put
    // and that entry is examined next. Columns c1, i1, c2, i2 end with i2, i1 in front, so the
    // integer order can change even without the sort.
    while (k < e) {
      if (!w.is_int(cols[k])) {
        std::swap(cols[k], cols[e - 1]);
        std::swap(vals[k], vals[e - 1]);
        --e;
      } else {
        ++k;
        ++count;
      }
    }
    int32_t units = 0;
    recs.clear();
    for (int32_t q = 0; q < count; ++q) {
      const float a = static_cast<float>(vals[q]);
      if (std::fabs(a) == 1.0f) ++units;
      recs.push_back({a, cols[q]});
    }
    // Large coefficients come first because they are hardest to fit once the row is nearly used
    // up. The sort is stable, so entries of equal size keep the order left by the swaps.
    if (count > 1 && units < count)
      std::stable_sort(recs.begin(), recs.end(), [](const auto& a, const auto& b) {
        return std::fabs(a.first) > std::fabs(b.first);
      });
    for (const auto& r : recs) w.row_int_cols.push_back(r.second);
    w.row_int_start[i + 1] = static_cast<int32_t>(w.row_int_cols.size());
  }
}

// The free columns with their scores in D and the largest integer distance.
void build_free_list(BnbheuRounding& w, bool count_classes) {
  // Called once before the pre-passes and again if they may have changed x. The second call leaves
  // the class counts alone, since they depend on classes and bounds and not on x.
  w.free_list.clear();
  w.max_frac = 0.0;
  if (count_classes) w.n_class3 = w.n_class4 = w.n_class12 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t j = 0; j < w.n; ++j) {
      if (w.is_int(j) != (pass == 0)) continue;
      if (w.fixed(j)) {
        // Fixed columns are set exactly to their bound and stay out of the list.
        w.x[j] = w.lower[j];
        continue;
      }
      w.free_list.push_back(j);
      if (pass == 0) {
        // The distance is to the nearer integer: 2.7 leaves 0.7 and scores 0.3.
        const double t = std::fabs(w.x[j] - std::trunc(w.x[j]));
        const double f = t > 0.5 ? 1.0 - t : t;
        w.D[j] = f;
        w.max_frac = std::max(w.max_frac, f);
      } else {
        // An integer column scores at most 0.5 and a continuous one at least 1, so sorting by D
        // keeps the integer columns in the first nint_free places on which the later loops rely.
        w.D[j] = std::fabs(w.rc[j]) + 1.0;
      }
      if (count_classes) {
        if (w.cls[j] == CC_DOWN_FREE) ++w.n_class3;
        if (w.cls[j] == CC_UP_FREE) ++w.n_class4;
        if (w.cls[j] == CC_LINKED) ++w.n_class12;
      }
    }
    if (pass == 0) w.nint_free = static_cast<int32_t>(w.free_list.size());
  }
  w.nfree = static_cast<int32_t>(w.free_list.size());
}

// Moves column k to v, keeping the slacks current.
void move_to(BnbheuRounding& w, int32_t k, double v) {
  // S is the right-hand side minus the activity of x, so the old x is needed here and is
  // overwritten last. Moving from 1.5 to 2 with entry 2 lowers S by 1.
  for (int32_t q = w.col_start[k]; q < w.col_end(k); ++q)
    if (w.row_index[q] < w.m) w.S[w.row_index[q]] += (w.x[k] - v) * w.value[q];
  w.x[k] = v;
}

// Tests the slack the row would have with column j at ce, without changing anything. The row sense
// turns <= (1) and >= (-1) into one comparison.
bool can_round_up(const BnbheuRounding& w, int32_t j, double ce) {
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    if (i >= w.m) continue;
    if (w.row_sense[i] * (w.value[q] * (w.x[j] - ce) + w.S[i]) < -w.tol) return false;
  }
  return true;
}

// Steps down once more for negative fractions, so -1.5 gives -2, and at the upper bound, so that
// the result plus one does not pass it: 3 with upper bound 3 gives 2.
double floor_of(const BnbheuRounding& w, int32_t j) {
  double fl = std::trunc(w.x[j]);
  if (w.x[j] < fl || fl == w.upper[j]) fl -= 1.0;
  return fl;
}

// Class-12 pre-pass; true when it changed x.
bool class12_pass(BnbheuRounding& w, const LMatrix* rows) {
  // Collects linked columns that can be lowered with the help of their rows, sorts them by score,
  // then settles them from both ends of the list. The final repair and checks still judge the
  // resulting point.
  const double* c = w.cost;
  const int32_t limit = (w.n - 1) / 2;
  std::vector<std::pair<float, int32_t>> cand;
  for (int32_t p = 0; p < w.nint_free; ++p) {
    const int32_t j = w.free_list[p];
    if (w.cls[j] != CC_LINKED) continue;
    const double t = std::trunc(w.x[j]);
    const double nearest = w.x[j] > t + 0.5 ? t + 1.0 : t;
    if (!(std::fabs(w.x[j] - nearest) > w.tol / 1000.0)) continue;
    double score = -(w.x[j] - t) * c[j];
    bool ok = true;
    for (int32_t q = w.col_start[j]; q < w.col_end(j) && ok; ++q) {
      const int32_t i = w.row_index[q];
      // Only rows that lowering column j would hurt matter. In such a row every other column must
      // be one-sided with a finite relieving bound; a single exception drops j, and the downward
      // branch below depends on that.
      if (i >= w.m || !(w.row_sense[i] * w.value[q] < 0)) continue;
      for (int32_t r = rows->start[i]; r < rows->start[i + 1]; ++r) {
        const int32_t k = bb_entry_column(rows->index[r]);
        if (k == j) continue;
        if (w.cls[k] == CC_DOWN_FREE && w.lower[k] > -1e30) {
          score += -c[k] * (w.x[k] - w.lower[k]);
        } else if (w.cls[k] == CC_UP_FREE && w.upper[k] < 1e30) {
          score += -c[k] * (w.upper[k] - w.x[k]);
        } else {
          ok = false;
          break;
        }
      }
    }
    if (!ok) continue;
    cand.push_back({static_cast<float>(score * w.sense), j});
    if (static_cast<int32_t>(cand.size()) == limit) break;
  }
  if (cand.empty()) return false;
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Candidates from f up to e are still open. Each turn either advances f or shrinks e, so the
  // loop ends.
  size_t f = 0, e = cand.size();
  auto round_up = [&](int32_t j) { move_to(w, j, floor_of(w, j) + 1.0); };
  while (f < e) {
    const int32_t j = cand[f].second;
    const double fl = floor_of(w, j);
    if (!can_round_up(w, j, fl + 1.0)) {
      // Down, with the rows that lowering hurts relieved by their other columns.
      const double xj = w.x[j];
      for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
        const int32_t i = w.row_index[q];
        if (i >= w.m) continue;
        const double a = w.value[q];
        w.S[i] += (xj - fl) * a;
        if (!(fl < xj && w.row_sense[i] * a < 0)) continue;
        for (int32_t r = rows->start[i]; r < rows->start[i + 1]; ++r) {
          const int32_t k = bb_entry_column(rows->index[r]);
          if (k == j) continue;
          // The candidate test admitted only the two one-sided classes here, so whatever is not
          // CC_DOWN_FREE goes to its upper bound. A column met again in a later row is already
          // there and moves by zero.
          move_to(w, k, w.cls[k] == CC_DOWN_FREE ? w.lower[k] : w.upper[k]);
        }
      }
      w.x[j] = fl;
      ++f;
      continue;
    }
    if (f + 1 == e) {
      round_up(j);
      ++f;
      continue;
    }
    bool rounded = false;
    // Columns are rounded up from the back until one no longer fits. If the very last one fails,
    // the front column, known to fit, goes up instead; otherwise the front is tested again against
    // the slacks that are left.
    for (size_t p = e; p-- > f;) {
      const int32_t k = cand[p].second;
      if (can_round_up(w, k, floor_of(w, k) + 1.0)) {
        round_up(k);
        e = p;
        rounded = true;
        if (p == f) break;
      } else {
        if (!rounded) {
          round_up(j);
          ++f;
        }
        break;
      }
    }
  }
  return true;
}

// Moves a fractional class-3 or class-4 integer column by one step where
// its rows allow it.
void step_column(BnbheuRounding& w, int32_t j) {
  if (w.cls[j] != CC_DOWN_FREE && w.cls[j] != CC_UP_FREE) return;
  const BnbState* s = w.state;
  const int32_t k = w.col_to_int[j];
  const double ilo = s->ip.int_lower[k], iup = s->ip.int_upper[k];
  const double g = w.cost[j] * w.sense;
  const double xj = w.x[j];
  const double below = std::max(ilo, std::trunc(xj - 1.0));
  const double above = std::min(iup, std::trunc(xj + 1.0));
  double da = 0.0, db = 0.0;
  if (g > 0) {
    da = xj - below;
    db = xj - above;
  } else if (g < 0) {
    da = xj - above;
    db = xj - below;
  }
  // A column without cost keeps da = 0 and is left where it is.
  if (std::fabs(da) <= 1e-6) return;
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    if (i >= w.m) continue;
    const double a = w.value[q];
    if (a == 0.0) continue;
    // S + da * a is the slack after x has moved to x - da. A step that breaks a row is set to
    // zero, and the scan ends when neither is left.
    if (w.row_sense[i] * (w.S[i] + da * a) < -w.tol) da = 0.0;
    if (w.row_sense[i] * (w.S[i] + db * a) < -w.tol) db = 0.0;
    if (da == 0.0 && db == 0.0) break;
  }
  if (std::fabs(db) > 1e-6) move_to(w, j, xj - db);
}

int rounding_core(BnbheuRounding& w, const LMatrix* rows) {
  // Reduced costs that point towards an infinite bound say nothing.
  for (int32_t j = 0; j < w.n; ++j) {
    // rc points into the snapshot, so the zeros are written there. With a zero fill_direction
    // falls back on the nearest integer.
    if (w.fixed(j)) continue;
    if ((w.lower[j] <= -1e30 && w.rc[j] * w.sense > 0) ||
        (w.upper[j] >= 1e30 && w.rc[j] * w.sense < 0))
      w.rc[j] = 0.0;
  }
  build_free_list(w, true);
  if (w.max_frac < kFracLimit) {
    std::copy(w.x, w.x + w.n, w.D.begin());
    return bnbheu_rounding_final(w);
  }
  // Both pre-passes read these slacks and move_to keeps them current, so they have to be built
  // from x before either pass runs.
  for (int32_t i = 0; i < w.m; ++i) w.S[i] = w.rhs[i];
  for (int32_t j = 0; j < w.n; ++j)
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q)
      if (w.row_index[q] < w.m) w.S[w.row_index[q]] -= w.value[q] * w.x[j];
  bool changed = false;
  if (w.n_class12 > 0) changed = class12_pass(w, rows);
  if (bnbheu_step_pass(w)) changed = true;
  // The pre-passes can make x integral, so scores and max_frac are renewed before deciding whether
  // any rounding remains.
  if (changed) build_free_list(w, false);
  if (w.max_frac >= kFracLimit) {
    // The scores have to be used now, because bnbheu_round_rows overwrites D at its start.
    cut_heap_sort_by_value(w.nfree, w.free_list.data(), w.D.data());
    return bnbheu_round_rows(w);
  }
  std::copy(w.x, w.x + w.n, w.D.begin());
  return bnbheu_rounding_final(w);
}

}  // namespace

// Returns true once two or more columns were collected, even if none of them could move; the
// caller then merely rebuilds its list.
bool bnbheu_step_pass(BnbheuRounding& w) {
  const BnbState* s = w.state;
  std::vector<std::pair<float, int32_t>> recs;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const double g = w.x[j] - std::trunc(w.x[j]);
    const double a = std::fabs(g);
    const double b = a > 0.5 ? 1.0 - a : a;
    // Both the distance and the distance relative to |x| + 1 must exceed their tolerances, except
    // that an exact half counts at any size. At 999.01 the distance is 0.01 and the relative one
    // about 0.00001.
    const bool fractional =
        b == 0.5 || (b > s->int_tol && b / (std::fabs(w.x[j]) + 1.0) > s->rel_int_tol);
    if (!fractional) continue;
    if (w.cls[j] == CC_DOWN_FREE)
      recs.push_back({static_cast<float>(a), j});
    else if (w.cls[j] == CC_UP_FREE)
      recs.push_back({static_cast<float>(1.0 - a), j});
    else
      break;
  }
  if (recs.size() < 2) return false;
  std::stable_sort(recs.begin(), recs.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& r : recs) step_column(w, r.second);
  return true;
}

// v is the right-hand side minus the activity: a <= row (1) breaks when it is negative, a >= row
// (-1) when it is positive, an equality (0) either way. Other senses count as kept.
bool bnbheu_row_violated(const BnbheuRounding& w, int32_t i, double v) {
  switch (w.row_sense[i]) {
    case 0:
      return std::fabs(v) > w.tol;
    case 1:
      return v < -w.tol;
    case -1:
      return v > w.tol;
    default:
      return false;
  }
}

// Returns 1 when a point was found, whether or not it was offered or accepted as incumbent, and 0
// otherwise. The snapshot's x and reduced costs are worked on in place, so they can be changed
// even when 0 comes back.
int bnbheu_rounding_heuristic(BnbState* s, double tol) {
  QuorvModel* model = s->model;
  BbLpData& lp = s->lp;
  const int32_t n = lp.ncols;
  // Rows from m onwards are ignored throughout; that is what the row index tests against w.m in
  // the column loops are for.
  const int32_t m = std::min(lp.nrows, model->numRows);
  if (n <= 0 || s->snapshot.x == nullptr || s->snapshot.reduced_costs == nullptr ||
      lp.row_matrix == nullptr || lp.row_matrix->nvec < m || lp.col_class == nullptr ||
      lp.row_sense == nullptr || s->col_lower == nullptr || s->col_upper == nullptr ||
      s->ip.col_to_int == nullptr)
    return 0;
  // Rows with quadratic, conic or other nonlinear terms are not rounded.
  if (lp.qc_rows > 0 || lp.ncones > 0) return 0;
  if (lp.row_flags != nullptr)
    for (int32_t i = 0; i < m; ++i)
      if (lp.row_flags[i] & BB_ROW_NONLINEAR) return 0;
  // Running out of memory in any of the vectors counts as finding nothing and does not leave this
  // function as an exception.
  try {
    BnbheuRounding w;
    w.state = s;
    w.model = model;
    w.n = n;
    w.m = m;
    w.tol = tol;
    w.sense = lp.sense_mult;
    w.x = s->snapshot.x;
    w.rc = s->snapshot.reduced_costs;
    w.lower = s->col_lower;
    w.upper = s->col_upper;
    w.rhs = model->rhs;
    w.cost = model->objCoef;
    w.cls = lp.col_class;
    w.row_sense = lp.row_sense;
    w.col_to_int = s->ip.col_to_int;
    w.col_start = model->colStart;
    w.col_len = model->colLen;
    w.row_index = model->rowIndex;
    w.value = model->aValues;
    w.D.assign(static_cast<size_t>(n), 0.0);
    w.S.assign(static_cast<size_t>(m), 0.0);
    w.U.assign(static_cast<size_t>(m), 0.0);
    w.L.assign(static_cast<size_t>(m), 0.0);
    w.queue.assign(static_cast<size_t>(m), 0);
    w.queued.assign(static_cast<size_t>(m), 0);
    w.row_pos.assign(static_cast<size_t>(m), -1);
    order_rows(w, lp.row_matrix);
    const int found = rounding_core(w, lp.row_matrix);
    if (found != 1) return 0;
    int err = 0;
    const double obj = SearchLp(model).objective_at(s->snapshot.x, &err);
    const double sm = w.sense;
    // Multiplying by the sense lets one comparison serve both minimising and maximising. An equal
    // objective is not offered against a known incumbent, nor against the cutoff below.
    const bool better =
        s->status == 0 || (s->status == kIncumbentKnown && obj * sm < s->incumbent_obj * sm);
    const bool under_cutoff = s->use_cutoff_obj == 0 || obj * sm < s->cutoff_obj * sm;
    if (err == 0 && better && under_cutoff) {
      int32_t accepted = 0;
      (void)bnbheu_offer_incumbent(s, s->snapshot.x, obj, kRoundingSource, -1, &accepted);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
