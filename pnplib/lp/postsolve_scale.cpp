// The undo record of a column scaled on the MIP stack, x = factor * x':
// ints column, 11 and the factor.
#include "pnplib/lp/postsolve_records.h"

void postsolve_scale_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 1;
}

void postsolve_scale_mip_undo(MipUndo& u, const RecordAt& at) {
  u.x(at.i(0)) = at.r(0) * u.x(at.i(0));
}

void postsolve_scale_mip_to_reduced(PointMap& map, const RecordAt& at) {
  const int32_t j = at.i(0) >= 0 ? at.i(0) : -1 - at.i(0);
  map.col(j) /= at.r(0);
}
