// The undo record of a row removed from the model: ints row, 2 on the LP
// stack, where the row comes back basic with a zero dual and slack; the
// code alone on the MIP stack, where a row gives no value back.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

int postsolve_push_row_removed(PresolveRecord* record, int32_t row) {
  int32_t* ints = mippresl_reserve_ints(record, 2);
  if (ints == nullptr) return 0;
  ints[0] = row;
  ints[1] = POSTSOLVE_ROW_REMOVED;
  return 1;
}

void postsolve_row_removed_lp_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 0;
}

void postsolve_row_removed_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 1;
  *reals = 0;
}

void postsolve_row_removed_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t r = *u.I(at.ib);
  u.arrays.y[r] = 0.0;
  u.arrays.slacks[r] = 0.0;
  if (u.tracked()) u.rs(r) = BASTYPE_BAS;}

void postsolve_row_removed_mip_undo(MipUndo&, const RecordAt&) {}

void postsolve_row_removed_lp_values(PointMap& map, const RecordAt& at) { map.rows[at.i(0)] = 0.0; }
