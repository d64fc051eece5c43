// Defaults of the MIP parameter block.
#include "bnbsolve_params.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

int bnbsolve_set_mip_defaults(MipParamBlock** out) {
  *out = nullptr;
  MipParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  p->timLim = -1;
  p->preLevel = 1022;
  p->preElimFill = 100;
  p->preLevelTree = 686;
  p->nodeSelRule = 4;
  p->intTol = 1e-6;
  p->relIntTol = 8e-6;
  p->relOptTol = 1e-6;
  p->absOptTol = 0.0;
  p->minAbsObjStep = 0.0;
  p->perOptTol = 1e-5;
  p->zeroTol = 1e-10;
  p->feasTol = 1e-7;
  p->pseudoCostFactor = 0.5;
  p->pseudoCostWeight = 6.25;
  p->cutTol = 1e-6;
  p->redCostFixCutoff = 0.99;
  p->redCostFixCutoffTree = 0.9;
  p->bigMForIntTol = 1e8;
  p->pseudoCostRule = 0;
  p->aoptTimLim = 100;
  p->lsolTimLim = -1;
  p->nodePoolCapacity = 32000;
  p->maxCutPassTop = 100;
  p->maxCutPassTree = 2;
  p->makeCutInactiveCount = 10;
  p->addCutPer = 0.75;
  p->addCutPerTree = 0.75;
  p->addCutObjTol = 1.5625e-5;
  p->topOpt = 0;
  p->topOptAux = 1;
  p->reOpt = 0;
  p->reOptAux = 2;
  p->cutLevelTop = 22526;
  p->cutLevelTree = 20478;
  p->cutDepth = 5;
  p->cutFreq = 10;
  p->aggCutLimTop = -1;
  p->aggCutLimTree = 3;
  p->cutoffObj = 0.0;
  p->useCutoffObj = 0;
  p->branchDir = 0;
  p->strongBranchLevel = 10;
  p->strongBranchDoNum = 3;
  p->treeReorderLevel = 10;
  p->heuLevel = 3;
  p->useEnumHeu = 4;
  p->useCutsHeu = -1;
  p->branchRule = 0;
  p->printLevel = 2;
  p->prePrintLevel = 0;
  p->solverType = 0;
  p->heuMinTimLim = 0;
  p->maxNonImpCutPass = 3;
  p->cutTimLim = -1;
  p->branchPrio = 0;
  p->branchLimit = -1;
  p->itrLim = -1;
  p->scalingBound = 10000;
  p->keepInMem = 1;
  p->nlpConvex = 1;
  p->lBigM = 1e5;
  p->delta = 1e-6;
  p->dualSolution = 0;
  p->switchFacSimIpm = -1;
  p->anodesSwitchDf = 50000;
  p->useIntZeroTol = 0;
  p->pivotTolerance = 1e-7;
  *out = p;
  return QVERR_OK;
}
