// Candidate points: a small repair that may turn an LP point with
// fractional integer columns into a feasible integer point (rounding in the
// direction the column's rows allow, then pushing columns toward the
// objective's preferred bound), checked row by row and offered as an
// incumbent of source 4.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Works on a private copy of an LP point, its row slacks and objective, and changes one column at
// a time, so later steps test rows against what earlier steps left behind. bandb_check_candidate
// drives the sequence: fixed columns are set, listed columns rounded, linked and switch columns
// settled, then columns moved toward a better objective. The helpers share one Check and return 0
// when a column cannot be settled, which ends the attempt. Slacks behave as right side minus row
// activity, so a row of sign 1 needs a slack not below zero and a row of sign -1 one not above.
// Before the point is offered, its slacks are computed afresh.
struct Check {
  BnbState* s;
  QuorvModel* m;
  double* x;       // work point
  double* sl;      // its slacks
  double obj;      // running objective value
  double sense;
  int32_t n;
  int32_t mrows;
};

// The map stores the tree number plus one: with current_tree 2, columns marked 3 take part.
// Without trees, a chosen tree or a map, each column does.
bool takes_part(const BnbState* s, int32_t j) {
  return s->tree.ntrees == 0 || s->tree.current_tree < 0 || s->tree.col_tree == nullptr ||
         s->tree.col_tree[j] == s->tree.current_tree + 1;
}

int16_t col_class(const BnbState* s, int32_t j) {
  return s->lp.col_class != nullptr ? s->lp.col_class[j] : 0;
}

// Sign of a row for the signed tests; 2 for a free row (no test).
int row_sign(const BnbState* s, int32_t r) {
  // Model rows past the LP's own row count have no flags or sense here, so this test must come
  // before the array reads.
  if (r >= s->lp.nrows) return 2;
  const int16_t f = s->lp.row_flags[r];
  // The presolve flags outrank the stored sense. A caller multiplies a slack by the result and
  // compares with -feas_tol; a sense of 0 makes that product 0, so such a row blocks nothing in
  // the signed tests and is left to the final check.
  if (f & BB_ROW_PRESOLVE_UP) return 1;
  if (f & BB_ROW_PRESOLVE_DOWN) return -1;
  const int32_t sense = s->lp.row_sense[r];
  if (sense == BB_SENSE_FREE) return 2;
  return sense;
}

// Needs an integer column, since col_to_int is used as an index unchecked. The integer sentinel
// becomes -BB_INF so that max and min with a real value work.
double int_lo(const BnbState* s, int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  const int32_t b = s->ip.int_lower[k];
  return b == BB_INT_MINUS_INF ? -BB_INF : static_cast<double>(b);
}
double int_up(const BnbState* s, int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  const int32_t b = s->ip.int_upper[k];
  return b == BB_INT_PLUS_INF ? BB_INF : static_cast<double>(b);
}

template <typename F>
void for_entries(const QuorvModel* m, int32_t j, F f) {
  // The column's end comes from its length, not from the next column's start, so gaps between
  // columns are tolerated.
  const int32_t b = m->colStart[j], e = b + m->colLen[j];
  for (int32_t q = b; q < e; ++q) f(m->rowIndex[q], m->aValues[q]);
}

double cost(const Check& c, int32_t j) { return c.m->objCoef != nullptr ? c.m->objCoef[j] : 0.0; }

// Moves column j by -d (new value x - d): slacks and objective follow.
void shift(Check& c, int32_t j, double d) {
  // Lowering x by d takes a * d off the row activity and so adds it to the slack. With a = 2 and d
  // = 0.5 the slack grows by 1; a negative d raises the column.
  for_entries(c.m, j, [&](int32_t r, double a) { c.sl[r] += a * d; });
  c.obj -= cost(c, j) * d;
  c.x[j] -= d;
}

// Rounds toward the side the class names, but not past the integer bound. A column of another
// class keeps its value, as the shift is then by 0.
void safe_round(Check& c, int32_t j) {
  const int16_t cls = col_class(c.s, j);
  double nv = c.x[j];
  if (cls == CC_DOWN_FREE) nv = std::max(std::floor(c.x[j]), int_lo(c.s, j));
  if (cls == CC_UP_FREE) nv = std::min(std::ceil(c.x[j]), int_up(c.s, j));
  shift(c, j, c.x[j] - nv);
}

// Weighs the distance covered by rounding with the objective level. At level 2, x = 3.25 scores 3
// * 0.25 = 0.75 when rounded down and 3 * 0.75 = 2.25 when rounded up.
float level_score(const BnbState* s, int32_t j, double xj, int16_t cls) {
  double f = xj - std::trunc(xj);
  if (f < 0) f = 0;
  if (cls == CC_UP_FREE) f = 1.0 - f;
  const double lev = s->lp.obj_level != nullptr ? s->lp.obj_level[j] : 0;
  return static_cast<float>((lev + 1.0) * f);
}

// Sets a linked column to v. If lowering it costs a row signed slack, the row's other columns go
// to a bound to make room: the lower one for CC_DOWN_FREE, the upper one otherwise.
// repair_sb_columns has checked beforehand that these bounds are finite.
void move_sb_column(Check& c, int32_t j, double v) {
  const double xj = c.x[j];
  for_entries(c.m, j, [&](int32_t r, double a) {
    const int sg = row_sign(c.s, r);
    if (sg == 2) return;
    c.sl[r] += a * (xj - v);
    if (v < xj && sg * a < 0 && c.s->lp.row_matrix != nullptr && r < c.s->lp.nrows) {
      const LMatrix* R = c.s->lp.row_matrix;
      for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
        const int32_t k = R->index[q];
        if (k == j) continue;
        const double bnd = col_class(c.s, k) == CC_DOWN_FREE ? c.m->lower[k] : c.m->upper[k];
        // This nested shift changes slacks of other rows too, even ones still to come in the outer
        // walk. That is harmless to the sums, because column j's own contribution depends just on
        // xj and v, which stay fixed.
        shift(c, k, c.x[k] - bnd);
      }
    }
  });
  c.obj += cost(c, j) * (v - xj);
  c.x[j] = v;
}

// Tests the move against the current slacks without making it, so the answer holds only until the
// next column moves.
bool can_raise(const Check& c, int32_t j, double to) {
  bool ok = true;
  for_entries(c.m, j, [&](int32_t r, double a) {
    const int sg = row_sign(c.s, r);
    if (sg == 2) return;
    if (sg * (c.sl[r] + a * (c.x[j] - to)) < -c.s->feas_tol) ok = false;
  });
  return ok;
}

// Settles the fractional linked columns from both ends of a list sorted by the cost of rounding
// down: the front is lowered where it must be, the back is raised while the rows permit. Returns 0
// if a column has no usable way down.
int repair_sb_columns(Check& c, int32_t count, const int32_t* list) {
  BnbState* s = c.s;
  struct Cand {
    int32_t j;
    double score;
  };
  std::vector<Cand> cands;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = list[i];
    if (!takes_part(s, j) || col_class(s, j) != CC_LINKED) continue;
    if (std::fabs(c.x[j] - std::round(c.x[j])) <= s->feas_tol / 1000) continue;
    const double t = std::trunc(c.x[j]);
    // Starts with the column's own objective change. Cost 2 and x = 3.4 give 2 * (3 - 3.4) = -0.8;
    // the moves of its row neighbours are added below.
    double sc = cost(c, j) * (t - c.x[j]);
    bool ok = true;
    for_entries(c.m, j, [&](int32_t r, double a) {
      if (!ok) return;
      const int sg = row_sign(s, r);
      // Only rows that lose signed slack when j goes down need their neighbours moved.
      if (sg == 2 || sg * a >= 0 || s->lp.row_matrix == nullptr || r >= s->lp.nrows) return;
      const LMatrix* R = s->lp.row_matrix;
      for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
        const int32_t k = R->index[q];
        if (k == j) continue;
        const int16_t ck = col_class(s, k);
        if (ck == 3 && c.m->lower[k] > -BB_INF)
          sc += cost(c, k) * (c.m->lower[k] - c.x[k]);
        else if (ck == 4 && c.m->upper[k] < BB_INF)
          sc += cost(c, k) * (c.m->upper[k] - c.x[k]);
        else
          ok = false;
      }
    });
    if (!ok) return 0;
    cands.push_back({j, c.sense * sc});
    // Gives up when too many columns need repair: with n = 10 the limit is 4, so the fourth
    // candidate ends the attempt.
    if (static_cast<int32_t>(cands.size()) >= (c.n - 1) / 2) return 0;
  }
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Cand& a, const Cand& b) { return a.score < b.score; });
  size_t cur = 0, back = cands.size();
  // Each pass advances cur or lowers back, so the loop ends. After columns at the back were
  // raised, cur is tried again, because the slacks it was tested against have changed.
  while (cur < back) {
    const int32_t j = cands[cur].j;
    double t = std::floor(c.x[j]);
    // At the upper bound t + 1 would lie outside, so the pair of choices moves down to upper - 1
    // and upper.
    if (t == c.m->upper[j]) t -= 1;
    if (!can_raise(c, j, t + 1)) {
      move_sb_column(c, j, t);
      ++cur;
      continue;
    }
    if (cur + 1 == back) {
      move_sb_column(c, j, t + 1);
      ++cur;
      continue;
    }
    bool dropped = false;
    while (back - 1 > cur) {
      const int32_t jb = cands[back - 1].j;
      double tb = std::floor(c.x[jb]);
      if (tb == c.m->upper[jb]) tb -= 1;
      // The first column at the back that cannot be raised stops the sweep; it stays in the range
      // and is handled when cur reaches it.
      if (!can_raise(c, jb, tb + 1)) break;
      move_sb_column(c, jb, tb + 1);
      --back;
      dropped = true;
    }
    if (!dropped) {
      move_sb_column(c, j, t + 1);
      ++cur;
    }
  }
  return 1;
}

// Gives each switch column one of its two neighbouring integers, testing the rows of sign 1 and
// -1. Returns 0 when neither fits.
int round_linked_columns(Check& c, int32_t strong, const int32_t* list) {
  BnbState* s = c.s;
  for (int32_t i = 0; i < strong; ++i) {
    const int32_t j = list[i];
    if (!takes_part(s, j)) continue;
    const int16_t cls = col_class(s, j);
    if (cls != CC_SWITCH_DOWN && cls != CC_SWITCH_UP && cls != CC_TWO_WAY) continue;
    const double L = int_lo(s, j), U = int_up(s, j);
    const double g = c.sense * cost(c, j);
    double first, other;
    if (cls == CC_SWITCH_DOWN || (cls == CC_TWO_WAY && g > 0)) {
      first = std::max(std::floor(c.x[j]), L);
      // For CC_SWITCH_DOWN at 2.3, first is 2 and other is 3. At the bound both are equal, so no
      // value outside the range is tried.
      other = first >= U ? first : first + 1;
    } else {
      first = std::min(std::ceil(c.x[j]), U);
      other = first <= L ? first : first - 1;
    }
    if (c.x[j] == first) continue;
    auto fails = [&](double v) {
      bool bad = false;
      for_entries(c.m, j, [&](int32_t r, double a) {
        const int sg = row_sign(s, r);
        const double s2 = c.sl[r] + a * (c.x[j] - v);
        if (sg == 1 && s2 < -s->feas_tol) bad = true;
        if (sg == -1 && s2 > s->feas_tol) bad = true;
      });
      return bad;
    };
    double v;
    // The rounding against the class's direction is tried before the one along it; the order
    // decides the result when both fit.
    if (!fails(other))
      v = other;
    else if (!fails(first))
      v = first;
    else
      return 0;
    shift(c, j, c.x[j] - v);
  }
  return 1;
}

void push_columns(Check& c, const double* x0) {
  BnbState* s = c.s;
  const int32_t levels = s->lp.level_order != nullptr ? c.n : 0;
  // Walks the level order from its end, so columns late in that order get the free slack first.
  // Without an order, the column index serves.
  for (int32_t q = c.n - 1; q >= 0; --q) {
    const int32_t j = levels > 0 ? s->lp.level_order[q] : q;
    if (j < 0 || j >= c.n || !takes_part(s, j)) continue;
    if (s->col_lower[j] == s->col_upper[j]) continue;
    const int16_t cls = col_class(s, j);
    if (cls != CC_DOWN_FREE && cls != CC_UP_FREE) continue;
    const bool integer = s->ip.col_to_int[j] >= 0;
    if (integer) {
      const double b = cls == CC_DOWN_FREE ? int_lo(s, j) : int_up(s, j);
      // An integer column moves here only if the LP point had it at the bound its class points to;
      // x0 is that point, not the rounded copy.
      if (std::fabs(x0[j] - b) > s->int_tol) continue;
    }
    const double g = c.sense * cost(c, j);
    double d = 0;
    if (g > 0)
      d = c.x[j] - s->col_lower[j];
    else if (g < 0)
      d = c.x[j] - s->col_upper[j];
    if (!(std::fabs(d) > 1e-6) || !std::isfinite(d)) continue;
    for_entries(c.m, j, [&](int32_t r, double a) {
      const int sg = row_sign(s, r);
      if (sg == 2 || a == 0) return;
      if (sg * (c.sl[r] + a * d) < -s->feas_tol) {
        // Cuts the step to where the slack reaches zero, without letting it change sign. With sign
        // 1, a = -2, slack 3 and d = 5, the slack would be -7; t = 1.5 becomes the step.
        const double t = -c.sl[r] / a;
        if (sg * a >= 0)
          d = std::min(0.0, std::max(d, t));
        else
          d = std::max(0.0, std::min(d, t));
      }
    });
    if (integer) {
      // Integer columns move by whole units, so 1.5 becomes 1. The small addition keeps a step
      // such as 2.99999999999 from losing a unit.
      d = std::trunc(d + (d >= 0 ? 1e-10 : -1e-10));
      if (std::fabs(d) < 1) continue;
    } else if (!(std::fabs(d) > 1e-6)) {
      continue;
    }
    shift(c, j, d);
  }
}

// The slack column of a slack-column row (the first column carrying the
// slack mark), or -1.
int32_t slack_column(const BnbState* s, int32_t r, double* coef) {
  // Writes coef only when a column is found, so callers set it to 0 beforehand.
  const LMatrix* R = s->lp.row_matrix;
  if (R == nullptr || r >= R->nvec) return -1;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t k = R->index[q];
    if (s->lp.col_flags[k] & BB_COL_SLACK) {
      *coef = R->value[q];
      return k;
    }
  }
  return -1;
}

}  // namespace

// The first count - weak_count entries of list are the strong ones, the rest weak. work must hold
// n + mrows doubles, for the point and then its slacks, and pairs_area up to count ScorePairs. A
// return of 0 with found at 0 means no new incumbent, not an error.
int bandb_check_candidate(BnbState* state, const double* x, const double* slacks,
                          double objective, int32_t count, int32_t weak_count,
                          const int32_t* list, int* found, void* pairs_area, double* work) {
  *found = 0;
  BnbState* s = state;
  QuorvModel* m = s->model;
  const int32_t n = s->lp.ncols;
  const int32_t mrows = m->numRows;
  if (work == nullptr || s->work_f64_len < n + mrows || s->lp.col_class == nullptr) return 0;
  double acc_tol = std::max(s->feas_tol, 1e-6);
  if (s->lnz_feas_cap > 0) acc_tol = std::min(acc_tol, s->lnz_feas_cap);
  const double bigm_tol = bbipdata_bigm_tol(&s->ip, s->int_tol);
  const int32_t strong = count - weak_count;
  ScorePair* pairs = static_cast<ScorePair*>(pairs_area);

  int32_t n12 = 0, n1415 = 0;
  for (int32_t i = 0; i < strong; ++i) {
    const int32_t j = list[i];
    if (!takes_part(s, j)) continue;
    const int16_t cls = col_class(s, j);
    if (cls != CC_DOWN_FREE && cls != CC_UP_FREE && cls != CC_LINKED && cls != CC_SWITCH_DOWN &&
        cls != CC_SWITCH_UP)
      return 0;
    if (cls == CC_SWITCH_DOWN || cls == CC_SWITCH_UP) ++n1415;
  }
  // Linked columns are counted over the whole list, weak part included, to match the range
  // repair_sb_columns walks.
  for (int32_t i = 0; i < count; ++i)
    if (takes_part(s, list[i]) && col_class(s, list[i]) == CC_LINKED) ++n12;

  Check c{s, m, work, work + n, objective, s->lp.sense_mult, n, mrows};
  std::memcpy(c.x, x, sizeof(double) * n);
  bool changed = false;
  for (int32_t j = 0; j < n; ++j) {
    double v = c.x[j];
    if (m->colTypes != nullptr && m->colTypes[j] != 'C' && s->col_lower[j] == s->col_upper[j])
      v = s->col_lower[j];
    const int32_t k = s->ip.col_to_int[j];
    if (k >= 0 && s->ip.int_lower[k] == s->ip.int_upper[k]) v = s->ip.int_lower[k];
    // One corrected value makes the caller's slacks stale, so they are then recomputed instead of
    // copied.
    if (v != c.x[j]) {
      c.x[j] = v;
      changed = true;
    }
  }
  if (slacks == nullptr || changed) {
    int32_t errors = 0;
    QVcalSlacks(m, c.x, c.sl, &errors, 0, 0);
  } else {
    std::memcpy(c.sl, slacks, sizeof(double) * mrows);
  }
  for (int32_t r = 0; r < s->lp.nrows; ++r) {
    if (!(s->lp.row_flags[r] & (BB_ROW_PRESOLVE_UP | BB_ROW_PRESOLVE_DOWN))) continue;
    double a = 0;
    // Lends the row the room its slack column can still give, so the steps below see it as an
    // inequality. In the lower-bound case with a = 2, x = 3 and lower bound 0, the slack grows by
    // 6.
    const int32_t k = slack_column(s, r, &a);
    if (k < 0) continue;
    const bool upper_side = (s->lp.row_flags[r] & BB_ROW_PRESOLVE_UP) ? a <= 0 : a >= 0;
    c.sl[r] += upper_side ? a * (s->col_upper[k] - c.x[k]) : a * (c.x[k] - s->col_lower[k]);
  }

  for (int32_t i = 0; i < strong; ++i) {
    const int32_t j = list[i];
    if (!takes_part(s, j)) continue;
    const int16_t cls = col_class(s, j);
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) safe_round(c, j);
  }
  if (n12 > 0 && repair_sb_columns(c, count, list) == 0) return 0;
  if (n1415 > 0 && round_linked_columns(c, strong, list) == 0) return 0;

  int32_t np = 0;
  for (int32_t i = 0; i < strong; ++i) {
    const int32_t j = list[i];
    if (!takes_part(s, j)) continue;
    const int16_t cls = col_class(s, j);
    // Scores use the caller's x, since the copy is already rounded and its fraction is gone.
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) pairs[np++] = {j, level_score(s, j, x[j], cls)};
  }
  for (int32_t i = count - 1; i >= strong; --i) {
    const int32_t j = list[i];
    if (!takes_part(s, j)) continue;
    const double L = int_lo(s, j), U = int_up(s, j), v = c.x[j];
    if (!(v - L > s->zero_tol && U - v > s->zero_tol)) continue;
    double target;
    if (v < L + s->zero_tol)
      target = L;
    else if (v > U - s->zero_tol)
      target = U;
    else
      target = (v - std::floor(v) <= 0.5) ? std::floor(v) : std::ceil(v);
    target = std::clamp(target, L, U);
    const double d = v - target;
    bool allowed = true;
    for_entries(m, j, [&](int32_t r, double a) {
      if (r >= s->lp.nrows) return;
      const double s0 = c.sl[r], s1 = s0 + a * d;
      const int16_t f = s->lp.row_flags[r];
      const int32_t sense = s->lp.row_sense[r];
      const double tol = s->feas_tol;
      if (f & BB_ROW_PRESOLVE_UP) {
        // A row already violated does not forbid the move unless the move makes it worse: slack
        // -0.5 to -0.2 passes, 0.1 to -0.2 does not.
        if (s1 < -tol && (s0 > 0 || s1 < s0)) allowed = false;
      } else if (f & BB_ROW_PRESOLVE_DOWN) {
        if (s1 > tol && (s0 < 0 || s1 > s0)) allowed = false;
      } else if (sense == BB_SENSE_E) {
        if (std::fabs(s1) > tol && std::fabs(s1) > std::fabs(s0)) allowed = false;
      } else if (sense == BB_SENSE_L || sense == BB_SENSE_G) {
        if (sense * s1 < -tol && (sense * s0 > 0 || std::fabs(s1) > std::fabs(s0))) allowed = false;
      }
    });
    if (allowed) {
      shift(c, j, d);
      continue;
    }
    const int16_t cls = col_class(s, j);
    // When nearest rounding is refused, a column with a free direction can still round that way;
    // any other class ends the attempt.
    if (cls != CC_DOWN_FREE && cls != CC_UP_FREE) return 0;
    pairs[np++] = {j, level_score(s, j, x[j], cls)};
    safe_round(c, j);
  }
  std::stable_sort(pairs, pairs + np,
                   [](const ScorePair& a, const ScorePair& b) { return a.score > b.score; });
  // Tries one further unit in the improving direction, highest score first. The step is taken
  // whole or not at all, and accepted steps use up slack for the columns after it.
  for (int32_t q = 0; q < np; ++q) {
    const int32_t j = pairs[q].index;
    const double g = c.sense * cost(c, j);
    const double v = c.x[j];
    double nv = v;
    if (g > 0)
      nv = std::max(v - 1, int_lo(s, j));
    else if (g < 0)
      nv = std::min(v + 1, int_up(s, j));
    const double d = v - nv;
    if (!(std::fabs(d) > 1e-6)) continue;
    bool ok = true;
    for_entries(m, j, [&](int32_t r, double a) {
      const int sg = row_sign(s, r);
      if (sg == 2) return;
      if (sg * (c.sl[r] + a * d) < -s->feas_tol) ok = false;
    });
    if (ok) shift(c, j, d);
  }
  push_columns(c, x);
  for (int32_t r = 0; r < s->lp.nrows; ++r) {
    if (!(s->lp.row_flags[r] & (BB_ROW_PRESOLVE_UP | BB_ROW_PRESOLVE_DOWN))) continue;
    double a = 0;
    // Gives the borrowed room back by solving for the slack column. In the lower-bound case with a
    // = 2, bound 0 and 2 units of slack left, it becomes 1; a value outside its bounds rejects the
    // point.
    const int32_t k = slack_column(s, r, &a);
    if (k < 0 || a == 0) continue;
    const bool upper_side = (s->lp.row_flags[r] & BB_ROW_PRESOLVE_UP) ? a <= 0 : a >= 0;
    const double v = upper_side ? s->col_upper[k] - c.sl[r] / a : s->col_lower[k] + c.sl[r] / a;
    if (v > s->col_upper[k] + s->feas_tol || v < s->col_lower[k] - s->feas_tol) return 0;
    c.x[k] = v;
    c.sl[r] = 0;
  }
  const double sm = c.sense;
  // After multiplying by the sense, smaller is better. A tie with the incumbent is rejected, while
  // a tie with the cutoff goes on.
  if (s->status != BNB_NOTHING_KNOWN && sm * s->incumbent_obj <= sm * c.obj) return 0;
  if (s->use_cutoff_obj != 0 && sm * s->cutoff_obj < sm * c.obj) return 0;
  // Taken before the snapping below, so it judges the repaired point itself; the second
  // measurement covers the snapped one.
  const double v = mippre_max_row_violation(c.sl, &s->lp, 0);
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    // Adding 0.5 and truncating finds the nearest integer for nonnegative values only: -1.8 would
    // give -1. Hence columns with a negative lower bound are left out.
    if (!takes_part(s, j) || s->col_lower[j] < 0) continue;
    const double val = c.x[j];
    const double r = std::trunc(val + 0.5);
    const double dist = std::fabs(r - val);
    if (dist == 0) continue;
    // The relative test helps large values: 999.999 is off by 0.001, which divided by 1000.999 is
    // about 1e-6.
    bool integral = dist <= s->int_tol || dist / (std::fabs(val) + 1) <= s->rel_int_tol;
    if ((s->lp.col_flags[j] & BB_COL_BIGM) && dist > bigm_tol) integral = false;
    if (!integral) continue;
    if (cost(c, j) * s->lp.sense_mult * (r - val) >= s->zero_tol) continue;
    bool ok = true;
    // Rows are tested first and slacks changed only afterwards, so a refused snap leaves nothing
    // half done.
    for_entries(m, j, [&](int32_t row, double a) {
      if (row >= s->lp.nrows) return;
      const double s1 = c.sl[row] + a * (val - r);
      const int32_t sense = s->lp.row_sense[row];
      if (sense == BB_SENSE_E && std::fabs(s1) > s->feas_tol) ok = false;
      if (sense == BB_SENSE_L && s1 < -s->feas_tol) ok = false;
      if (sense == BB_SENSE_G && s1 > s->feas_tol) ok = false;
    });
    if (!ok) continue;
    for_entries(m, j, [&](int32_t row, double a) { c.sl[row] += a * (val - r); });
    c.x[j] = r;
  }
  int err = 0;
  if (v < acc_tol) {
    int32_t errors = 0;
    // The running slacks carry lent room and accumulated rounding, so the final verdict rests on
    // fresh ones.
    QVcalSlacks(m, c.x, c.sl, &errors, 0, 0);
    const double v2 = mippre_max_row_violation(c.sl, &s->lp, 1);
    if (v2 < acc_tol && errors == 0) {
      const int32_t before = s->incumbent_count;
      if (s->tree.ntrees == 0 || s->tree.current_tree < 0) {
        int32_t oerr = 0;
        const double o = QVcalObjective(m, c.x, &oerr);
        bandb_new_incumbent(s, c.x, o, -1, 1, 0, 0, s->has_time_limit ? s->time_limit : -1, &err, 4);
      } else {
        bandb_offer_solution(s, c.x, 4, &err, s->has_time_limit ? s->time_limit : -1, 1);
      }
      // The calls above may decline the point, so success is read from the incumbent counter.
      if (s->incumbent_count != before) *found = 1;
    }
  }
  return err;
}
