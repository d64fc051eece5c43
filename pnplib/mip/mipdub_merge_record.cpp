// The undo record of two merged columns a and b: the reduced model keeps
// one column (the literal) whose value postsolve splits back into a and b
// within their bounds as they were when merged.
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_passes.h"

int mipdub_push_merge_columns(int32_t a, int32_t b, int32_t literal, int complemented,
                              double factor, const double* lower, const double* upper,
                              PresolveRecord* record) {
  int32_t* ints = mippresl_reserve_ints(record, 4);
  if (ints == nullptr) return 0;
  double* reals = mippresl_reserve_reals(record, 5);
  if (reals == nullptr) return 0;
  ints[0] = a;
  ints[1] = b;
  ints[2] = complemented != 0 ? ~literal : literal;
  ints[3] = POSTSOLVE_MERGED_COLUMNS;
  reals[0] = lower[a];
  reals[1] = upper[a];
  reals[2] = lower[b];
  reals[3] = upper[b];
  reals[4] = factor;
  if (record->col_flags != nullptr) {
    record->col_flags[a] |= PRESOLVE_COL_RECORDED;
    record->col_flags[b] |= PRESOLVE_COL_RECORDED;
  }
  return 1;
}
