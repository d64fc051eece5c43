// The undo record of a column shifted by the MIP presolve, x = x' + shift:
// ints column, 9 and the shift.
#include "pnplib/lp/postsolve_records.h"

int mippresl_push_shift_column(int32_t col, double shift, PresolveRecord* record) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 2, 1, &ints, &reals) == 0) return 0;
  ints[0] = col;
  ints[1] = POSTSOLVE_SHIFT;
  reals[0] = shift;
  postsolve_mark_recorded(record, col);
  return 1;
}

void postsolve_shift_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 1;
}

void postsolve_shift_mip_undo(MipUndo& u, const RecordAt& at) { u.x(at.i(0)) += at.r(0); }

void postsolve_shift_mip_to_reduced(PointMap& map, const RecordAt& at) {
  const int32_t j = at.i(0) >= 0 ? at.i(0) : -1 - at.i(0);
  map.col(j) -= at.r(0);
}
