// The row map of the LP stack, pushed with the column map when the reduced
// model is built: ints r_0 .. r_(m-1), m, 11, entry i naming the original
// row of reduced row i. The undo scatters the reduced duals, slacks and row
// statuses and clears the rows no reduced row names.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

void postsolve_write_row_map(int32_t* ints, int32_t m) {
  ints[m] = m;
  ints[m + 1] = POSTSOLVE_ROW_MAP;
}

void postsolve_row_map_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals) {
  *ints = postsolve_int_at(s, top, 1) + 2;
  *reals = 0;
}

namespace {

void row_map(LpUndo& u, int32_t base, int32_t n) {
  for (int32_t i = 0; i < u.rec->orig_rows; ++i) u.arrays.y[i] = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t r = *u.I(base + i);
    u.arrays.y[r] = u.arrays.ry != nullptr ? u.arrays.ry[i] : 0.0;
    u.arrays.slacks[r] = u.arrays.rslacks != nullptr ? u.arrays.rslacks[i] : 0.0;
    if (u.tracked() && u.arrays.rrow_status != nullptr) u.rs(r) = u.arrays.rrow_status[i];
  }
}

}  // namespace

void postsolve_row_map_lp_undo(LpUndo& u, const RecordAt& at) { row_map(u, at.ib, at.below(1)); }
