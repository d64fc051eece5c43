// The exported entries of the MIP search and of the global search: each
// catches at the library's border and hands the model to its search
// (bnb/search/bnbsolve_entry.cpp, clib/global/gopbandb_entry.cpp).
#include "bnb/search/bnbsolve_entry.h"
#include "clib/base/api_guard.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_entry.h"
#include "quorv.h"

extern "C" QV_API int QVsolveMIP(QuorvModel* pModel, int* pnStatus) {
  return api_guarded([&] { return bnbsolve_run(pModel, pnStatus); });
}

extern "C" QV_API int QVbnbSolve(QuorvModel* pModel, const char* pszFname) {
  try {
    const int rc = QVsolveMIP(pModel, nullptr);
    if (rc != 0) return rc;
    return QVwriteSolution(pModel, pszFname);
  } catch (...) {
    return QVERR_INTERNAL;
  }
}

extern "C" QV_API int QVsolveGOP(QuorvModel* pModel, int* pnStatus) {
  return api_guarded([&] { return gopbandb_solve(pModel, pnStatus); });
}

extern "C" QV_API int QVsolveGOP_ref(QuorvModel** pModel, int* pnStatus) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVsolveGOP(*pModel, pnStatus);
}
