// Entries for modeling hosts that drive the local nonlinear solve directly:
// the host's status and solution routines for the older solver link, the
// solve of a model with either link, and the host's record of values.
#include <cstddef>

#include "clib/base/api_guard.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlpsolve/conopt3_solve.h"
#include "clib/nlpsolve/conopt_model.h"
#include "clib/nlpsolve/conopt_solve.h"
#include "quorv.h"

namespace {

// Exported C entries pass a host's requests on to the solver links. A solve first picks the link
// from a model parameter, then lets that link report through the caller's three integers. Host
// routines are stored outside any model, so once installed they hear the older link's reports for
// whichever model is solved. The record filler stands apart and touches only the caller's array.
constexpr int kCurrentLink = 3;
constexpr int kRecordValues = 29;
// Record word of each value, in argument order.
constexpr int kRecordWord[kRecordValues] = {0,  1,  3,  4,  5,  6,  7,  8,  9,  10,
                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                            21, 22, 2,  23, 24, 25, 26, 31, 30};

}  // namespace

extern "C" {

QV_API void install_conopt(int, int, int) {}

QV_API void install_conopt2(QV_CONOPT_STATUS_FUNC pfStatus, QV_CONOPT_SOLUTION_FUNC pfSolution) {
  conopt_set_host_routines(pfStatus, pfSolution);
}

QV_API int tv_NSLP2CON(QuorvModel** pModel, int* pnWorkSize, double* padWork, int* pnHeurStatus,
                       int* pnAttempt, int* pnHeurRow) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr || *pModel == nullptr || pnAttempt == nullptr ||
        pnHeurStatus == nullptr || pnHeurRow == nullptr)
      return QVERR_NULL_POINTER;
    QuorvModel* m = *pModel;
    *pnAttempt = 0;
    // Preset so that a parameter read that leaves it unwritten selects the current link; a value
    // other than 3 selects the older one.
    int version = kCurrentLink;
    (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_CONOPT_VER, &version);
    if (version == kCurrentLink) return conopt3_solve(m, 0, 0, pnHeurStatus, pnAttempt, pnHeurRow);
    // A null size counts as 0, which makes the older link allocate its own array and ignore
    // padWork.
    const int workSize = pnWorkSize != nullptr ? *pnWorkSize : 0;
    return conopt_solve(m, workSize, padWork, pnHeurStatus, pnAttempt, pnHeurRow);
  });
}

QV_API void tv_CSETPTR(void** papRecord, void* p1, void* p2, void* p3, void* p4, void* p5,
                       void* p6, void* p7, void* p8, void* p9, void* p10, void* p11, void* p12,
                       void* p13, void* p14, void* p15, void* p16, void* p17, void* p18,
                       void* p19, void* p20, void* p21, void* p22, void* p23, void* p24,
                       void* p25, void* p26, void* p27, void* p28, void* p29) {
  if (papRecord == nullptr) return;
  void* const values[kRecordValues] = {p1,  p2,  p3,  p4,  p5,  p6,  p7,  p8,  p9,  p10,
                                       p11, p12, p13, p14, p15, p16, p17, p18, p19, p20,
                                       p21, p22, p23, p24, p25, p26, p27, p28, p29};
  // Arguments do not land in plain sequence: p3 goes to word 3, p23 to word 2 and p28 to word 31.
  // Words 27 to 29 keep their contents, and the array needs room for 32 pointers.
  for (int k = 0; k < kRecordValues; ++k) papRecord[kRecordWord[k]] = values[k];
}

}  // extern "C"
