// The undo record of a bound the MIP presolve wrote into the caller's
// model: ints column (lower bound) or -1 - column (upper bound), 7 and the
// old bound. The undo writes the old bound back when it is given the model.
#include "pnplib/lp/postsolve_records.h"
#include "quorv.h"

int postsolve_push_bound(PresolveRecord* record, int32_t col, int upper, double old_bound) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 2, 1, &ints, &reals) == 0) return 0;
  ints[0] = upper ? -1 - col : col;
  ints[1] = POSTSOLVE_BOUND;
  reals[0] = old_bound;
  return 1;
}

void postsolve_bound_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 2;
  *reals = 1;
}

int postsolve_give_bound_back(QuorvModel* model, const RecordAt& at) {
  const int32_t c = at.i(0);
  const int idx = c >= 0 ? c : ~c;
  const double b = at.r(0);
  return c >= 0 ? QVmodifyLowerBounds(model, 1, &idx, &b) : QVmodifyUpperBounds(model, 1, &idx, &b);
}

void postsolve_bound_mip_undo(MipUndo& u, const RecordAt& at) {
  if (u.user_model != nullptr) (void)postsolve_give_bound_back(u.user_model, at);
}
