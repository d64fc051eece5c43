// Entry points whose solvers and writers are not part of the library yet.
// Each answers 2029 ("Specified feature is not yet supported.") and touches
// neither the model nor its outputs, so a caller never takes a partial
// answer for a result. The global optimizer and the infeasibility and
// unboundedness analyses replace them.
#include "quorv.h"
#include "qverr.h"

// The global optimizer's entry.
extern "C" int QVsolveGOP(QuorvModel * /*model*/, int * /*status*/) {
  return QVERR_NOT_SUPPORTED;
}

// The infeasibility analysis's search for an irreducible infeasible set.
extern "C" int QVfindIIS(QuorvModel * /*model*/, int /*level*/) { return QVERR_NOT_SUPPORTED; }

// The search for an irreducible unbounded set.
extern "C" int QVfindIUS(QuorvModel * /*model*/, int /*level*/) { return QVERR_NOT_SUPPORTED; }
