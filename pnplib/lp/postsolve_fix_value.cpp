// The undo record of a column fixed and removed. On the LP stack the record
// lists the column's live entries (rows, then values) followed by ints B, A,
// count word, extra row, column, 3 and reals lower, upper, cost and value:
// the dual of rows A and B (and the extra row's term) settle the column's
// reduced cost, and a complemented count word says the column left with its
// singleton row. On the MIP stack it is ints column, 3 and the value.
#include <cmath>

#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

// The count word is the only field at a fixed distance from the top, so it is read first and m
// locates the rest. It is m itself or ~m: 3 and -4 both mean three entries, and since ~0 is -1,
// even an empty column can carry the mark. fixed_column reads the same offsets directly, so a
// layout change must reach both.
FixValueRecord FixValueRecord::read_lp(const RecordAt& at) {
  const int32_t word = at.below(3);
  const int32_t m = word >= 0 ? word : ~word;
  return FixValueRecord{at.i(m + 4), m, word, at.i(m + 1), at.i(m), at.i(m + 3), at.r(m),
                        at.r(m + 1), at.r(m + 2), at.r(m + 3)};
}

// The MIP stack keeps only column and value; rows of -1 mean none, and the zero bounds and cost
// are fillers, not recorded data.
FixValueRecord FixValueRecord::read_mip(const RecordAt& at) {
  return FixValueRecord{at.i(0), 0, 0, -1, -1, -1, 0.0, 0.0, 0.0, at.r(0)};
}

void postsolve_fix_value_lp_lengths(const int32_t* s, int32_t top, int32_t* ints,
                                    int32_t* reals) {
  // Must agree with what the push reserved: a count word of 3 or -4 gives 9 ints and 7 reals.
  const int32_t n = postsolve_int_at(s, top, 3), m = n >= 0 ? n : ~n;
  *ints = m + 6;
  *reals = m + 4;
}

void postsolve_fix_value_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 1;
}

// Fills only the tail from index n on; the entries in front are put there separately. count_word
// has to be n or ~n, because the lengths are later worked out from it alone.
void postsolve_write_fix_value_lp(int32_t* ints, double* reals, int32_t n, int32_t col,
                                  int32_t a, int32_t b, int32_t count_word, int32_t extra,
                                  double lo, double up, double cost, double value) {
  // B goes before A, the reverse of the parameter order.
  ints[n] = b;
  ints[n + 1] = a;
  ints[n + 2] = count_word;
  ints[n + 3] = extra;
  ints[n + 4] = col;
  ints[n + 5] = POSTSOLVE_FIX_VALUE;
  reals[n] = lo;
  reals[n + 1] = up;
  reals[n + 2] = cost;
  reals[n + 3] = value;
}

int postsolve_push_fix_value_mip(PresolveRecord* record, int32_t col, double value) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 2, 1, &ints, &reals) == 0) return 0;
  ints[0] = col;
  ints[1] = POSTSOLVE_FIX_VALUE;
  reals[0] = value;
  return 1;
}

void postsolve_fix_value_mip_undo(MipUndo& u, const RecordAt& at) {
  const FixValueRecord f = FixValueRecord::read_mip(at);
  u.x(f.col) = f.value;
}

namespace {

void fixed_column(LpUndo& u, int32_t ib, int32_t rb, int32_t m, int32_t n_word) {
  const int32_t r2 = *u.I(ib + m), r1 = *u.I(ib + m + 1), r0 = *u.I(ib + m + 3), j = *u.I(ib + m + 4);
  const double lo = *u.R(rb + m), up = *u.R(rb + m + 1), cj = *u.R(rb + m + 2),
               v = *u.R(rb + m + 3);
  u.cols.x(j) = v;
  double dp = cj, a1 = 0.0, a2 = 0.0, a0 = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t q = *u.I(ib + i);
    const double e = *u.R(rb + i);
    if (q == r1) a1 = e;
    if (q == r2) a2 = e;
    if (q == r0) a0 = e;
    // Rows A and B stay out of dp because their duals may still change below; dp is the cost less
    // the terms of the other listed rows.
    if (q != r1 && q != r2) dp -= e * u.arrays.y[q];
  }
  double d;
  if (r1 < 0 && r2 < 0) {
    d = dp;
  } else if (r1 == r2) {
    // One row holds both roles, so its dual takes the whole remainder: dp 3 with coefficient 2
    // gives 1.5 and a reduced cost of 0.
    u.arrays.y[r1] = dp / a1;
    d = 0.0;
  } else if (r1 < 0) {
    double y2 = u.arrays.y[r2];
    // With B alone, its dual moves only when sigma * d would be negative. For sigma 1 and a2 1, dp
    // -2 and y2 0 give y2 -2 and d 0, while dp 3 and y2 5 give y2 0 and d 3.
    if (u.sigma * dp < 0) {
      if ((a2 <= 0 && y2 * u.sigma < u.sigma * dp / a2) || (a2 > 0 && u.sigma * dp / a2 < y2 * u.sigma))
        y2 = dp / a2;
    }
    if ((dp - y2 * a2) * u.sigma < 0) y2 = u.sigma * dp <= 0 ? dp / a2 : 0.0;
    u.arrays.y[r2] = y2;
    d = dp - y2 * a2;
  } else if (r2 < 0) {
    const double y1 = u.arrays.y[r1];
    // With A alone the test is the opposite one: a remainder of sigma's sign goes into A's dual,
    // any other stays as the reduced cost.
    if ((dp - a1 * y1) * u.sigma >= 0) {
      u.arrays.y[r1] = dp / a1;
      d = 0.0;
    } else {
      d = dp - y1 * a1;
    }
  } else {
    const double y1 = u.arrays.y[r1], y2 = u.arrays.y[r2];
    const double e = dp - a2 * y2 - a1 * y1;
    // A remainder below this relative tolerance leaves both duals alone. A larger one goes to A or
    // B by its sign: dp 6, a1 2, a2 3, y1 1, y2 0 and sigma 1 leave 4, so y1 becomes 3.
    if (std::fabs(e) >= (std::fabs(dp) + 1) * u.tol.d) {
      if (e * u.sigma >= 0)
        u.arrays.y[r1] = (dp - a2 * y2) / a1;
      else
        u.arrays.y[r2] = (dp - a1 * y1) / a2;
      d = 0.0;
    } else {
      d = e;
    }
  }
  // The status tests below use d without the extra row's term, which only the stored reduced cost
  // receives.
  const double dd = d;
  u.cols.d(j) = d + (r0 >= 0 ? a0 * u.arrays.y[r0] : 0.0);
  if (!u.tracked()) return;
  int32_t s = v <= lo + u.tol.p ? BASTYPE_ATLO : BASTYPE_SBAS;
  if (v < up - u.tol.p) {
    if (n_word >= 0) {
      if (s == BASTYPE_SBAS && std::fabs(v) <= u.tol.p && lo <= -BB_INF && up >= BB_INF)
        s = BASTYPE_FNUL;
      // A complemented word brings row A back too, so either the column or that row has to be
      // basic: the column is when it lies between its bounds or its reduced cost is about 0, and A
      // then goes to its lower status.
      u.cols.s(j) = s;
    } else if (s == BASTYPE_SBAS || std::fabs(dd) < u.tol.d) {
      u.cols.s(j) = BASTYPE_BAS;
      u.rs(r1) = BASTYPE_ATLO;
    } else {
      u.cols.s(j) = s;
    }
  } else {
    // When both bounds meet at v, the sign of dd decides: sigma * dd above 0 keeps the lower
    // status, otherwise the upper one is taken.
    if (u.sigma * dd <= 0 || s == BASTYPE_SBAS) s = BASTYPE_ATUP;
    if (n_word >= 0 || std::fabs(dd) >= u.tol.d) {
      u.cols.s(j) = s;
    } else {
      u.cols.s(j) = BASTYPE_BAS;
      u.rs(r1) = BASTYPE_ATLO;
    }
  }
}

}  // namespace

void postsolve_fix_value_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t n_word = at.below(3);
  fixed_column(u, at.ib, at.rb, n_word >= 0 ? n_word : ~n_word, n_word);
}

void postsolve_fix_value_lp_values(PointMap& map, const RecordAt& at) {
  // The value is the last real whatever the entry count, so no count word has to be decoded.
  map.col(at.below(1)) = at.r(at.nr - 1);
}

int postsolve_push_fix_value_lp(PresolveRecord* record, const EntryList& entries, int32_t col,
                                int32_t a, int32_t b, int32_t count_word, int32_t extra,
                                double lo, double up, double cost, double value) {
  const int32_t n = entries.count;
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, n + 6, n + 4, &ints, &reals) == 0) return 0;
  EntryWriter put{ints, reals};
  entries.put(put);
  postsolve_write_fix_value_lp(ints, reals, n, col, a, b, count_word, extra, lo, up, cost, value);
  return 1;
}
