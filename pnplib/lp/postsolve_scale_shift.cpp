// The undo record of a column scaled and shifted by the MIP presolve,
// x = factor * x' + shift: ints column, 10 and reals shift, factor.
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/postsolve_records.h"

int mippresl_push_scale_shift(int32_t col, double shift, double factor, PresolveRecord* record) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 2, 2, &ints, &reals) == 0) return 0;
  ints[0] = col;
  ints[1] = POSTSOLVE_SCALE_SHIFT;
  reals[0] = shift;
  reals[1] = factor;
  postsolve_mark_recorded(record, col);
  return 1;
}

void postsolve_scale_shift_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 2;
}

void postsolve_scale_shift_mip_undo(MipUndo& u, const RecordAt& at) {
  u.x(at.i(0)) = at.r(1) * u.x(at.i(0)) + at.r(0);
}

void postsolve_scale_shift_mip_to_reduced(PointMap& map, const RecordAt& at) {
  const int32_t j = at.i(0) >= 0 ? at.i(0) : -1 - at.i(0);
  map.col(j) = (map.col(j) - at.r(0)) / at.r(1);
}
