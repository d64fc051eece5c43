// Defaults of the infeasibility and unboundedness analysis parameters.
#include "iisius_params.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

int iisius_default_params(IisParamBlock** out) {
  *out = nullptr;
  IisParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  p->topOpt = 0;
  p->reOpt = 0;
  p->printLevel = 2;
  p->useSFilter = 1;
  p->useEFilter = 0;
  p->infeasNorm = 0;
  p->iterLimit = -1;  // no limit; the setter accepts only values from 0
  p->timeLimit = -1;  // as above
  p->iisAnalyzeLevel = 1;
  p->iusAnalyzeLevel = 2;
  p->method = 0;
  p->useGop = 0;
  *out = p;
  return QVERR_OK;
}
