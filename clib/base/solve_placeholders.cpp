// Entry points whose solvers and writers are not part of the library yet.
// Each answers 2029 ("Specified feature is not yet supported.") and touches
// neither the model nor its outputs, so a caller never takes a partial
// answer for a result. The global optimizer replaces them.
#include "quorv.h"
#include "qverr.h"

// The global optimizer's entry.
extern "C" int QVsolveGOP(QuorvModel * /*model*/, int * /*status*/) {
  return QVERR_NOT_SUPPORTED;
}

