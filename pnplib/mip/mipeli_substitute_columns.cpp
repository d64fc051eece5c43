// The substitution through link rows is not part of the library yet: every
// link row is left pending and no column is substituted.
#include "pnplib/mip/mipeli.h"

int mipeli_substitute_columns(MipPresolveWork*, BbLpData*, BbIpData*, double*, double*, double*,
                              double*, int32_t*, int32_t*, double*, const MipParamBlock*,
                              PresolveRecord*, PresolveCounts*, int32_t) {
  return 0;
}
