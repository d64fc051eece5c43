// Defaults of the nonlinear parameter block.
#include "nlp_params.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

// Allocates one parameter block, stores a fixed starting value in its fields and hands it over
// through out. *out is cleared first and receives the block only after the last field is set, so a
// failed allocation leaves the caller with null and QVERR_NO_MEMORY, never with a half-filled
// block.
int nlp_default_params(void* /*reserved*/, NlpParamBlock** out) {
  *out = nullptr;
  NlpParamBlock* p = nullptr;
  // Both the return code and the pointer are tested, so that no assignment below can write through
  // null.
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  p->NLP_ITRLMT = 20000;
  p->NLP_ERRLIM_FACTOR = 5;
  p->NLP_RESERVED_1 = 0;
  p->NLP_RESERVED_2 = 2;
  p->NLP_RESERVED_3 = 0;
  p->NLP_RESERVED_4 = 0;
  p->NLP_RESERVED_5 = 0;
  p->NLP_SOLVER = 7;
  p->NLP_RESLIM = 2147483647;
  p->NLP_PRINTLEVEL = 1;
  p->NLP_SOLVE_AS_LP = 0;
  p->NLP_PRELEVEL = 0;
  p->NLP_RESERVED_6 = 1e11;
  p->NLP_CRASH_PENALTY = 256.0;
  p->NLP_BOUND_INF = 1e20;
  p->NLP_PSTEP_FINITEDIFF = 5e-7;
  p->NLP_ZERO_COEF_TOL = 1e-10;
  p->NLP_DERIV_DIFFTYPE = 0;
  p->NLP_CRASH_MODE = 2;
  p->NLP_MAXPASS = 5;
  p->NLP_SUBSOLVER = 0;
  p->NLP_USE_QUORV_CRASH = 1;
  p->NLP_OPTION_COUNTER = 12;
  p->NLP_OPTION_COUNT = 12;
  p->NLP_FEASTOL = 1e-6;
  p->NLP_REDGTOL = 1e-7;
  p->NLP_OBJ_RELTOL = 1e-8;
  p->NLP_STALL_ITRLMT = 100;
  p->NLP_USE_CRASH = 0;
  p->NLP_USE_STEEPEDGE = 0;
  p->NLP_USE_SLP = 0;
  p->NLP_USE_SELCONEVAL = 0;
  p->NLP_LINEARZ = 0;
  p->NLP_LINEARITY = 0;
  p->NLP_AUTODERIV = 0;
  p->NLP_AUTOHESS = 0;
  p->NLP_QUADCHK = 0;
  p->NLP_STARTPOINT = 1;
  p->NLP_CONVEXRELAX = 0;
  p->NLP_CR_ALG_REFORM = 0;
  p->NLP_MAXLOCALSEARCH = 5;
  p->NLP_CONOPT_VER = 3;
  *out = p;
  return QVERR_OK;
}
