// gopbbman_reoptimize.
#include "gopbbman_reoptimize.h"

#include "clib/base/qverr.h"

int gopbbman_reoptimize(QuorvModel* /*m*/, QuorvModel* /*o*/, QuorvModel* /*r*/,
                        GopBoxStore* /*box*/, int32_t* found, int32_t* /*mipCount*/,
                        int32_t* /*simIter*/, int32_t* /*barIter*/, int32_t* /*nlpIter*/,
                        int32_t* /*mipBranch*/, int32_t* /*nlpCount*/, int32_t* /*lpCount*/,
                        double* /*objval*/, int32_t /*intFlag*/, int32_t /*k*/,
                        int32_t /*intCount*/, int32_t /*nlpMethod*/, int32_t /*lpMethod*/,
                        double /*objSign*/, int32_t /*autoDeriv*/, int32_t /*mode*/,
                        FILE* /*log*/) {
  // No re-solve runs yet, so no point is found and the objective value and
  // the counters stay as they are.
  if (found != nullptr) *found = 0;
  return QVERR_OK;
}
