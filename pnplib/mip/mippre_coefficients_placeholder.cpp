// The semicontinuous and integer coefficient step of the coefficient stage
// is not part of the library yet: it changes nothing.
#include "pnplib/mip/mippre_passes.h"

int mippre_tighten_variable_bound_rows(MipPresolveWork*, const MipParamBlock*, PresolveCounts*,
                                       int32_t, int32_t*) {
  return 0;
}
