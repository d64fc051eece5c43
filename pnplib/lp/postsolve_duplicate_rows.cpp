// The undo record of two duplicate rows on the LP stack, row r2 folded into
// r1 by the factor f: the n columns of the rows, then ints n, r1, r2, z, 13
// and the factor. The undo splits r1's dual back between the two and hands
// r1's basic status to r2 when one of the columns is basic.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

int genpre_record_duplicate_rows(LpPresolveWork* /*w*/, PresolveRecord* record, int32_t r1,
                                 int32_t r2, int32_t z, double f, int32_t n,
                                 const int32_t* cols) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, n + 5, 1, &ints, &reals) == 0) return 0;
  for (int32_t k = 0; k < n; ++k) ints[k] = cols[k];
  ints[n] = n;
  ints[n + 1] = r1;
  ints[n + 2] = r2;
  ints[n + 3] = z;
  ints[n + 4] = POSTSOLVE_DUPLICATE_ROWS;
  reals[0] = f;
  return 1;
}

void postsolve_duplicate_rows_lp_lengths(const int32_t* s, int32_t top, int32_t* ints,
                                         int32_t* reals) {
  *ints = postsolve_int_at(s, top, 4) + 5;
  *reals = 1;
}

void postsolve_duplicate_rows_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t n = at.below(4), r1 = at.below(3), r2 = at.below(2);
  const double f = *u.R(at.rb);
  const double y2 = u.arrays.y[r2];
  u.arrays.y[r1] += y2;
  u.arrays.y[r2] = -f * y2;
  if (u.tracked()) {
    int32_t basic = 0;
    for (int32_t i = 0; i < n; ++i)
      if (u.cols.s(*u.I(at.ib + i)) >= 0) ++basic;
    if (basic > 0 && u.rs(r1) >= 0 && u.rs(r2) < 0) {
      u.rs(r2) = u.rs(r1);
      u.rs(r1) = BASTYPE_ATLO;
    }
  }
}
