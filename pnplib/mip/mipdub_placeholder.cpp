// The MIP presolve's duplicate-column pass is not part of the library yet:
// the parallel singletons of a row that the column-singleton routine hands
// on are left as they are.
#include "pnplib/lp/mippresl_reduce.h"

int mipdub_merge_singleton_columns(MipPresolveWork*, PresolveRecord*, const MipParamBlock*,
                                   PresolveCounts*, int32_t, int32_t*) {
  return 0;
}
