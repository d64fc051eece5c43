// The coefficient stage of the MIP presolve ("coe": the semicontinuous and
// integer coefficient step and the coefficient tightening dispatch) is not
// part of the library yet: both steps change nothing.
#include "pnplib/mip/mippre_passes.h"

int mippre_tighten_variable_bound_rows(MipPresolveWork*, const MipParamBlock*, PresolveCounts*,
                                       int32_t, int32_t*) {
  return 0;
}

int mippre_coefficient_tightening(MipPresolveWork*, const MipParamBlock*, PresolveCounts*,
                                  PresolveRecord*, int32_t*, double*) {
  return 0;
}
