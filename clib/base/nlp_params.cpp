// Defaults of the nonlinear parameter block.
#include "nlp_params.h"

#include "clib/base/mem.h"
#include "clib/base/param.h"
#include "clib/base/qverr.h"

int nlp_default_params(void* /*reserved*/, NlpParamBlock** out) {
  *out = nullptr;
  NlpParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  // The parameters come from the parameter table; the fields without an id
  // follow.
  param_fill_defaults(p);
  p->NLP_ERRLIM_FACTOR = 5;
  p->NLP_RESERVED_1 = 0;
  p->NLP_RESERVED_2 = 2;
  p->NLP_RESERVED_3 = 0;
  p->NLP_RESERVED_4 = 0;
  p->NLP_RESERVED_5 = 0;
  p->NLP_RESLIM = 2147483647;
  p->NLP_RESERVED_6 = 1e11;
  p->NLP_CRASH_PENALTY = 256.0;
  p->NLP_BOUND_INF = 1e20;
  p->NLP_ZERO_COEF_TOL = 1e-10;
  p->NLP_CRASH_MODE = 2;
  p->NLP_MAXPASS = 5;
  p->NLP_OPTION_COUNTER = 12;
  p->NLP_OPTION_COUNT = 12;
  p->NLP_OBJ_RELTOL = 1e-8;
  *out = p;
  return QVERR_OK;
}
