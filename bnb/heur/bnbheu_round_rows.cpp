// The second half of the rounding heuristic: the point D built row by row.
// Every row keeps the range its activity can still reach while the
// unrounded integer columns may go to either neighbouring integer; a ring
// of rows drives the rounding, each column's direction chosen by how badly
// the other direction would break its rows; what is left is rounded in list
// order (the fill). Then at most 11 repair passes move columns into
// violated rows, one-sided columns are pushed towards a better objective,
// and D is taken only when every row holds and every integer column is
// integral.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_rounding.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"
#include "quorv.h"

namespace {

// Marks an integer column in D that has no value yet. It is compared for equality, so it has to be
// stored exactly as it is, and each marked entry must be replaced before bnbheu_rounding_final
// multiplies D into the rows.
constexpr double kUnrounded = 1e30;
constexpr int kRepairPasses = 11;
// The objective push moves one column by one unit per sweep; a column whose
// rows hardly bind it would keep it sweeping, so the sweeps are bounded.
constexpr int kPushSweeps = 10000;

bool one_sided(int16_t c) { return c == CC_DOWN_FREE || c == CC_UP_FREE; }

// U becomes the right-hand side less the smallest activity the columns that are not fixed can
// give, L the same with the largest. A row with right-hand side 10 and one entry 3 on an integer
// column at 1.5 gets U = 10 - 3 * 1 = 7 and L = 10 - 3 * 2 = 4. D is filled on the way, which
// destroys the sort scores kept there.
void ranges(BnbheuRounding& w) {
  for (int32_t i = 0; i < w.m; ++i) w.U[i] = w.L[i] = w.rhs[i];
  for (int32_t j = 0; j < w.n; ++j) {
    double lo = 0.0, hi = 0.0;
    if (w.fixed(j)) {
      w.D[j] = w.lower[j];
      continue;
    }
    if (!w.is_int(j)) {
      w.D[j] = w.x[j];
      lo = hi = w.x[j];
    } else {
      w.D[j] = kUnrounded;
      const double k = std::trunc(w.x[j]);
      // An integer column of a one-sided class enters at a single value, its relieving bound, so
      // it adds no width to the range.
      if (w.cls[j] == CC_DOWN_FREE) {
        lo = hi = w.lower[j];
      } else if (w.cls[j] == CC_UP_FREE) {
        lo = hi = w.upper[j];
      } else if (w.lower[j] < k && k < w.upper[j]) {
        // trunc goes towards zero, so k lies above a negative fractional x: -1.5 gives k = -1 and
        // the pair -2, -1. A value of exactly 2 gives 2, 3.
        if (k <= w.x[j]) {
          lo = k;
          hi = k + 1.0;
        } else {
          lo = k - 1.0;
          hi = k;
        }
      } else if (w.lower[j] < k) {
        lo = w.upper[j] - 1.0;
        hi = w.upper[j];
      } else {
        lo = w.lower[j];
        hi = w.lower[j] + 1.0;
      }
    }
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
      const int32_t i = w.row_index[q];
      // Once either side is infinite the row is left out of further updates, and round_column
      // skips it by the same test.
      if (i >= w.m || w.U[i] == BB_INF || w.L[i] == -BB_INF) continue;
      const double a = w.value[q];
      if (a <= 0) {
        if (lo < -BB_INF_SUMS) {
          w.L[i] = -BB_INF;
        } else if (hi > BB_INF_SUMS) {
          w.U[i] = BB_INF;
        } else {
          w.L[i] -= a * lo;
          w.U[i] -= a * hi;
        }
      } else {
        if (lo < -BB_INF_SUMS) {
          w.U[i] = BB_INF;
        } else if (hi > BB_INF_SUMS) {
          w.L[i] = -BB_INF;
        } else {
          w.U[i] -= a * lo;
          w.L[i] -= a * hi;
        }
      }
    }
  }
}

// The first unrounded integer entry of row i from position `from`, or -1.
int32_t next_open(const BnbheuRounding& w, int32_t i, int32_t from) {
  for (int32_t p = from; p < w.row_int_count(i); ++p)
    if (w.D[w.row_int_cols[w.row_int_start[i] + p]] == kUnrounded) return p;
  return -1;
}

// A tail of -1 means an empty ring, and the first row then goes into slot 0, so head must be 0 at
// that moment. The queued flag holds a row to one place at a time, which is why m slots are
// enough.
void enqueue(BnbheuRounding& w, int32_t i) {
  w.tail = w.tail == -1 ? 0 : (w.tail + 1) % w.m;
  w.queue[w.tail] = i;
  w.queued[i] = 1;
  w.row_pos[i] = w.row_int_count(i) > 0 ? 0 : -1;
}

// Rounds column j down (d = 0) or up (d = 1) and keeps the ranges and the
// ring current.
void round_column(BnbheuRounding& w, int32_t j, int d) {
  // This repeats the choice of the lower neighbour made in ranges. The two must agree, because the
  // update below assumes a column that could take v or v + 1 and now has one of them.
  const double k = std::trunc(w.x[j]);
  double v = 0.0;
  if (w.lower[j] < k)
    v = k < w.upper[j] ? (k <= w.x[j] ? k : k - 1.0) : w.upper[j] - 1.0;
  else
    v = w.lower[j];
  w.D[j] = v + d;
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    if (i >= w.m || w.U[i] == BB_INF || w.L[i] == -BB_INF) continue;
    const double a = w.value[q];
    const int32_t rs = w.row_sense[i];
    // Which side of the range the move uses, and whether the row is tested.
    const bool upper_side = (a <= 0) == (d == 0);
    const bool tested = upper_side ? rs >= 0 : rs <= 0;
    if (tested) {
      const bool holds =
          upper_side ? w.tol + w.U[i] >= std::fabs(a) : w.tol - w.L[i] >= std::fabs(a);
      // Nothing in the loop sets feasible back to true. From here on no row is queued; the rows
      // already in the ring are worked off and the remaining columns get their values from the
      // fill, with the final repair to mend what it can.
      if (!holds) w.feasible = false;
      if (w.queued[i] == 0 && w.feasible) enqueue(w, i);
    }
    if (upper_side) {
      if (w.U[i] < BB_INF) w.U[i] += a <= 0 ? a : -a;
    } else {
      if (w.L[i] > -BB_INF) w.L[i] -= a <= 0 ? a : -a;
    }
  }
}

// The reduced cost decides first: positive in the minimising sense means down, negative up. Only
// at zero does the nearest integer count, and an exact half then goes towards zero, 1.5 to 1 and
// -1.5 to -1, unless a bound or a one-sided class settles it.
int fill_direction(const BnbheuRounding& w, int32_t j) {
  const double g = w.rc[j] * w.sense;
  if (g > 0) return 0;
  if (g < 0) return 1;
  const double k = std::trunc(w.x[j]);
  int d = 0;
  if (k <= w.lower[j])
    d = 0;
  else if (k >= w.upper[j])
    d = 1;
  else if (k > w.x[j])
    d = k - w.x[j] <= 0.5 ? 1 : 0;
  else
    d = w.x[j] - k > 0.5 ? 1 : 0;
  if (w.cls[j] == CC_UP_FREE) d = 1;
  if (w.cls[j] == CC_DOWN_FREE) d = 0;
  return d;
}

// The ring is emptied before the fill goes on. The fill stops as soon as one of its roundings
// queues a row, so the effects of that column are followed through before the next one is chosen.
void rounding_loop(BnbheuRounding& w) {
  const BnbState* s = w.state;
  int32_t fill = 0;
  for (;;) {
    if (w.tail != -1) {
      const int32_t r = w.queue[w.head];
      while (w.row_pos[r] >= 0) {
        const int32_t k = w.row_int_cols[w.row_int_start[r] + w.row_pos[r]];
        // One-sided columns are passed over here and wait for the fill, as do columns for which
        // bnbheu_need_direction returns -1.
        if (!w.fixed(k) && w.D[k] == kUnrounded && !one_sided(w.cls[k])) {
          const int d = bnbheu_need_direction(w, k);
          if (d >= 0) round_column(w, k, d);
        }
        if (++w.row_pos[r] >= w.row_int_count(r)) w.row_pos[r] = -1;
      }
      // The flag is cleared only after the row has been walked, so roundings made during the walk
      // cannot queue the same row a second time.
      w.queued[r] = 0;
      if (w.head == w.tail)
        w.tail = -1;
      else
        w.head = (w.head + 1) % w.m;
      continue;
    }
    bool queued_rows = false;
    while (fill < w.nint_free) {
      const int32_t j = w.free_list[fill++];
      if (w.D[j] != kUnrounded) continue;
      if (std::fabs(std::trunc(w.x[j]) - w.x[j]) <= s->int_tol) {
        w.D[j] = w.x[j];
        continue;
      }
      // The ring is empty at this point; head goes back to 0 to match the slot that enqueue uses
      // first.
      w.head = 0;
      round_column(w, j, fill_direction(w, j));
      if (w.tail != -1) {
        queued_rows = true;
        break;
      }
    }
    if (!queued_rows) break;
  }
}

// Largest violation among column j's rows.
double worst_of(const BnbheuRounding& w, int32_t j) {
  // Rows that hold within the tolerance are skipped, so 0 means column j touches no violated row.
  double worst = 0.0;
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    if (i >= w.m || !bnbheu_row_violated(w, i, w.S[i])) continue;
    const double v = w.S[i];
    worst = std::max(worst, w.row_sense[i] == 0 ? std::fabs(v) : w.row_sense[i] == 1 ? -v : v);
  }
  return worst;
}

// Moves D_j by t; true when a row went from violated to kept.
bool shift(BnbheuRounding& w, int32_t j, double t) {
  // S must stay equal to the right-hand side minus the activity of D, so D and S change together
  // here. The result reports a mended row, not a move: a column may have moved although false is
  // returned.
  bool mended = false;
  w.D[j] += t;
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    if (i >= w.m) continue;
    const bool before = bnbheu_row_violated(w, i, w.S[i]);
    w.S[i] -= w.value[q] * t;
    if (before && !bnbheu_row_violated(w, i, w.S[i])) mended = true;
  }
  return mended;
}

bool any_violated(const BnbheuRounding& w) {
  for (int32_t i = 0; i < w.m; ++i)
    if (bnbheu_row_violated(w, i, w.S[i])) return true;
  return false;
}

bool repair_integer(BnbheuRounding& w, int32_t j) {
  const double d = w.D[j];
  const double lo = w.lower[j], up = w.upper[j];
  double t = 0.0;
  if (w.cls[j] == CC_DOWN_FREE && d > lo) {
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
      const int32_t i = w.row_index[q];
      const double a = w.value[q];
      if (i >= w.m) continue;
      // The test includes the move found so far, so a later row changes t only if it is still
      // violated after it. With a = -2 and S = 3 the step is trunc(1.5 + 0.99) = 2, t = -2 and S
      // becomes -1.
      if ((a < 0 && w.S[i] - a * t > 0) || (a > 0 && w.S[i] - a * t < 0)) {
        t = -std::trunc(-w.S[i] / a + 0.99);
        if (t < lo - d) t = lo - d;
      }
    }
  } else if (w.cls[j] == CC_UP_FREE && d < up) {
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
      const int32_t i = w.row_index[q];
      const double a = w.value[q];
      if (i >= w.m) continue;
      if ((a < 0 && w.S[i] - a * t < 0) || (a > 0 && w.S[i] - a * t > 0)) {
        t = std::trunc(w.S[i] / a + 0.99);
        if (t > up - d) t = up - d;
      }
    }
  } else {
    // Each row limits how far the column can go before that row breaks, and the direction with
    // more room is taken in whole units. At D = 4 with lower bound 0, a violated <= row (a = 1, S
    // = -2) sets room_up to 0, a >= row (a = 1, S = -3) sets room_down to 3, and t = -3 mends the
    // first row.
    double room_up = std::max(up - d, 0.0), room_down = std::max(d - lo, 0.0);
    const double worst = worst_of(w, j);
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
      const int32_t i = w.row_index[q];
      const double a = w.value[q];
      if (i >= w.m || a == 0.0) continue;
      const int32_t rs = w.row_sense[i];
      const double si = w.S[i];
      if (rs == 0) {
        room_up = std::min(room_up, std::max(si / a, 0.0));
        room_down = std::min(room_down, std::max(-si / a, 0.0));
      } else if (a > 0) {
        if (rs == 1)
          room_up = std::min(room_up, std::max(si / a, 0.0));
        else
          room_down = std::min(room_down, std::max(-si / a, 0.0));
      } else {
        if (rs == 1)
          room_down = std::min(room_down, std::max(-si / a, 0.0));
        else
          room_up = std::min(room_up, std::max(si / a, 0.0));
      }
    }
    if (worst < w.tol) room_up = room_down = 0.0;
    if (room_up <= room_down) {
      t = -std::trunc(room_down);
      if (t < lo - d) t = lo - d;
    } else {
      t = std::trunc(room_up);
    }
  }
  return t != 0.0 && shift(w, j, t);
}

// Works like the last case of repair_integer, but the limits let each row go as far as its
// tolerance and the step is not cut to whole units.
bool repair_continuous(BnbheuRounding& w, int32_t j) {
  const double d = w.D[j];
  double room_up = std::max(w.upper[j] - d, 0.0), room_down = std::max(d - w.lower[j], 0.0);
  bool up_limited = false, down_limited = false;
  const double worst = worst_of(w, j);
  const double tol = w.tol;
  auto limit_up = [&](double v) {
    room_up = std::min(room_up, std::max(v, 0.0));
    up_limited = true;
  };
  auto limit_down = [&](double v) {
    room_down = std::min(room_down, std::max(v, 0.0));
    down_limited = true;
  };
  for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q) {
    const int32_t i = w.row_index[q];
    const double a = w.value[q];
    if (i >= w.m || a == 0.0) continue;
    const int32_t rs = w.row_sense[i];
    const double si = w.S[i];
    const bool l_or_e = rs == 1 || rs == 0;
    const bool g_free_or_e = rs != 1;
    if (a < 0) {
      if (g_free_or_e) limit_up((si - tol) / a);
      if (l_or_e) limit_down(-(si + tol) / a);
    } else {
      if (l_or_e) limit_up((si + tol) / a);
      if (g_free_or_e) limit_down((tol - si) / a);
    }
  }
  // A direction that no row limits counts as having no room, whatever distance the bound leaves.
  if (!up_limited) room_up = 0.0;
  if (!down_limited) room_down = 0.0;
  if (!(worst > 0) || !(std::max(room_up, room_down) > 0)) return false;
  return shift(w, j, room_up > room_down ? room_up : -room_down);
}

void objective_push(BnbheuRounding& w, const std::vector<double>& c) {
  if (w.n_class3 + w.n_class4 == 0) return;
  std::vector<int32_t> cols(w.free_list.begin(), w.free_list.begin() + w.nint_free);
  std::vector<double> key(static_cast<size_t>(w.n), 0.0);
  for (const int32_t j : cols)
    key[j] = w.cls[j] == CC_UP_FREE ? -c[j] * w.sense : c[j] * w.sense;
  cut_heap_sort_by_value(static_cast<int32_t>(cols.size()), cols.data(), key.data());
  for (int sweep = 0; sweep < kPushSweeps; ++sweep) {
    bool moved = false;
    for (const int32_t j : cols) {
      if (!(key[j] < 0)) continue;
      const bool up = w.cls[j] == CC_DOWN_FREE && w.D[j] < w.upper[j];
      const bool down = w.cls[j] == CC_UP_FREE && w.D[j] > w.lower[j];
      if (!up && !down) continue;
      bool blocked = false;
      for (int32_t q = w.col_start[j]; q < w.col_end(j) && !blocked; ++q) {
        const int32_t i = w.row_index[q];
        const double a = w.value[q];
        if (i >= w.m) continue;
        // A full unit is tested against zero rather than the tolerance, even if the bound later
        // shortens the step. With a = 2 and S = 1.5 a move up is refused.
        if (up)
          blocked = (a > 0 && w.S[i] - a < 0) || (a < 0 && w.S[i] - a > 0);
        else
          blocked = (a < 0 && w.S[i] + a < 0) || (a > 0 && w.S[i] + a > 0);
      }
      if (blocked) continue;
      const double t =
          up ? std::min(1.0, w.upper[j] - w.D[j]) : -std::min(1.0, w.D[j] - w.lower[j]);
      if (t == 0.0) continue;
      shift(w, j, t);
      moved = true;
    }
    if (!moved) break;
  }
}

}  // namespace

// P collects the harm of rounding up, Q the harm of rounding down, both in multiples of the entry
// so that rows of different scale compare. A <= row with a = 4 and U = 1 has room for a quarter of
// the step and records P = 0.75. The larger harm is avoided, a tie goes down, and -1 means no row
// objects.
int bnbheu_need_direction(const BnbheuRounding& w, int32_t k) {
  bool has_p = false, has_q = false;
  double P = 0.0, Q = 0.0;
  auto rec_p = [&](double v) {
    P = has_p ? std::max(P, v) : v;
    has_p = true;
  };
  auto rec_q = [&](double v) {
    Q = has_q ? std::max(Q, v) : v;
    has_q = true;
  };
  const double tol = w.tol;
  for (int32_t q = w.col_start[k]; q < w.col_end(k); ++q) {
    const int32_t i = w.row_index[q];
    const double a = w.value[q];
    if (i >= w.m || a == 0.0) continue;
    const int32_t rs = w.row_sense[i];
    const double Ui = w.U[i], Li = w.L[i];
    if (rs == 1 && Ui != BB_INF) {
      if (a > 0) {
        if (Ui / a < 1 - tol) rec_p(1 - Ui / a);
      } else {
        const double v = Ui / a - 1;
        if (v > tol) rec_q(v);
      }
    } else if (rs < 0 && Li != -BB_INF) {
      if (a > 0) {
        const double v = Li / a - 1;
        if (v > tol) rec_q(v);
      } else {
        // The test reads L, and so does the measure (U may be infinite).
        if (Li / a < 1 - tol) rec_p(1 - Li / a);
      }
    } else {
      const double p1 = a > 0 ? Ui / a : Li / a;
      const double p2 = a > 0 ? Li / a - 1 : Ui / a - 1;
      if (p1 < 1 - tol && p2 < tol)
        rec_p(1 - p1);
      else if (p1 > 1 - tol && tol < p2 && p2 < 1 - tol)
        rec_q(p2);
    }
  }
  if (has_q && (!has_p || Q > P)) return 1;
  if (has_p) return 0;
  return -1;
}

// Needs a value in every entry of D: either a copy of x, when that is integral enough, or the
// result of rounding_loop. S is computed afresh, since the pre-passes kept it for x and not for D.
int bnbheu_rounding_final(BnbheuRounding& w) {
  for (int32_t i = 0; i < w.m; ++i) w.S[i] = w.rhs[i];
  for (int32_t j = 0; j < w.n; ++j)
    for (int32_t q = w.col_start[j]; q < w.col_end(j); ++q)
      if (w.row_index[q] < w.m) w.S[w.row_index[q]] -= w.value[q] * w.D[j];
  bool changed = true;
  for (int pass = 0; pass < kRepairPasses && changed; ++pass) {
    changed = false;
    for (int32_t p = 0; p < w.nint_free; ++p)
      if (repair_integer(w, w.free_list[p])) changed = true;
    // Integer columns occupy the first nint_free places of the free list and continuous ones the
    // rest, which are walked from the back after the integers have moved.
    for (int32_t p = w.nfree - 1; p >= w.nint_free; --p)
      if (repair_continuous(w, w.free_list[p])) changed = true;
  }
  if (any_violated(w)) return 0;
  std::vector<double> c(static_cast<size_t>(w.n) + 1, 0.0);
  if (SearchLp(w.model).objective_coefs(c.data()) != 0)
    return 0;
  // The push starts from a point whose rows all hold; they are tested again afterwards because it
  // changes D and S.
  objective_push(w, c);
  if (any_violated(w)) return 0;
  const BnbState* s = w.state;
  int32_t count = 0;
  if (bbipdata_check_point_count(&s->ip, w.D.data(), s->int_tol, s->rel_int_tol, &count) != 1)
    return 0;
  // D reaches x only after every test has passed. On a failure x keeps what the pre-passes left in
  // it.
  std::copy(w.D.begin(), w.D.end(), w.x);
  return 1;
}

// ranges has to run first, as next_open looks for the marks it puts into D. All rows start in the
// ring, which is then full with tail at m - 1; with no rows tail is -1 and the loop goes straight
// to the fill.
int bnbheu_round_rows(BnbheuRounding& w) {
  ranges(w);
  w.head = 0;
  w.tail = w.m > 0 ? w.m - 1 : -1;
  for (int32_t i = 0; i < w.m; ++i) {
    w.queue[i] = i;
    w.queued[i] = 1;
    w.row_pos[i] = next_open(w, i, 0);
  }
  w.feasible = true;
  rounding_loop(w);
  return bnbheu_rounding_final(w);
}
