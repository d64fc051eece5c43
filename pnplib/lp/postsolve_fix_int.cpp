// The undo record of an integer column fixed and removed by the MIP
// presolve: ints value, column, 4 (the value held as an integer).
#include "pnplib/lp/postsolve_records.h"

int postsolve_push_fix_int(PresolveRecord* record, int32_t col, int32_t value) {
  int32_t* ints = mippresl_reserve_ints(record, 3);
  if (ints == nullptr) return 0;
  ints[0] = value;
  ints[1] = col;
  ints[2] = POSTSOLVE_FIX_INT;
  return 1;
}

void postsolve_fix_int_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 3;
  *reals = 0;
}

void postsolve_fix_int_mip_undo(MipUndo& u, const RecordAt& at) {
  u.x(at.i(1)) = static_cast<double>(at.i(0));
}
