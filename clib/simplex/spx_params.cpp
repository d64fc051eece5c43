// Defaults of the general, LP and simplex parameter block.
#include "spx_params.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

// Allocates a parameter block, fills in the default settings and hands it to the caller, who then
// owns it. When the allocation fails, *out is left untouched.
int spx_default_params(LpParamBlock** out) {
  LpParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  p->preLevel = 126;
  p->preElimFill = 1000;
  p->iterLimit = -1;
  p->oprFree = 1;
  p->pAlloc = 5;
  p->refacFreq = 100;
  p->spxSetting[0] = 2;
  p->spxSetting[1] = 10;
  p->spxSetting[2] = 1;
  p->spxSetting[3] = 1;
  p->spxSetting[4] = 2;
  p->scaleMode = 1;
  p->primalPricing = -1;
  p->dualPricing = -1;
  p->primalPartial = 0;
  p->dpSwitch = 1;
  p->infinity = 1e30;
  // Lies far below infinity, so a bound of 1e30 also passes a test against 1e15.
  p->bndInf = 1e15;
  p->feasTol = 1e-7;
  p->optTol = 1e-7;
  // The limits enclose the starting tolerances: 1e-7 lies between 5e-9 and 5e-5 for both feasTol
  // and optTol.
  p->feasTolMin = 5e-9;
  p->optTolMin = 5e-9;
  p->feasTolMax = 5e-5;
  p->optTolMax = 5e-5;
  p->pivZeroTolFloor = 1e-10;
  p->spxTolerance = 1e-5;
  p->pivZeroTol = 1e-8;
  p->pivBigTol = 1e-5;
  p->aijZeroTol = 1e-13;
  p->ratRange = 7;
  p->bigM = 1e6;
  p->printFlag = 0;
  p->iuSol = 0;
  p->timeLimit = -1;
  p->restart = 0;
  p->useCutoff = 0;
  // The negative of infinity, paired with useCutoff at 0.
  p->cutoff = -1e30;
  p->lpPrintLevel = 0;
  p->callbackFreq = 0.5;
  p->flagWideCostRange = 0;
  p->flagInLpFrame = 0;
  p->flagInnerModel = 0;
  p->flagInnerNlp = 0;
  p->flagDualModel = 0;
  p->allowCntrlBreak = 1;
  p->ipmSol = 0;
  p->checkForErrors = 0;
  p->barrierSolver = 4;
  p->probToSolve = 0;
  p->flagBasisUnusable = 0;
  p->dRatio = 1;
  p->mpsObjWriteStyle = 2;
  p->dualPhase = 0;
  p->spxStartMode = 1;
  p->keepPivotHistory = 1;
  p->mipActive = 0;
  *out = p;
  return QVERR_OK;
}
