// Entry points whose solvers and writers are not part of the library yet.
// Each answers 2029 ("Specified feature is not yet supported.") and touches
// neither the model nor its outputs, so a caller never takes a partial
// answer for a result. The global optimizer and the reports of the infeasibility and
// unboundedness analyses replace them.
#include "quorv.h"
#include "qverr.h"

// The global optimizer's entry.
extern "C" int QVsolveGOP(QuorvModel * /*model*/, int * /*status*/) {
  return QVERR_NOT_SUPPORTED;
}

// The reports of the infeasibility and unboundedness analyses.
extern "C" int QVwriteIIS(QuorvModel * /*model*/, const char * /*fileName*/) {
  return QVERR_NOT_SUPPORTED;
}
extern "C" int QVwriteIUS(QuorvModel * /*model*/, const char * /*fileName*/) {
  return QVERR_NOT_SUPPORTED;
}
extern "C" int QVwriteIIS_ref(QuorvModel **model, const char *fileName) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVwriteIIS(*model, fileName);
}
extern "C" int QVwriteIUS_ref(QuorvModel **model, const char *fileName) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVwriteIUS(*model, fileName);
}
