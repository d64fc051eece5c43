// Defaults of the global optimizer's parameter block.
#include "gop_params.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

// Stores the block in *out only once it is filled, so a failed allocation leaves the caller with
// null and QVERR_NO_MEMORY.
int gopbbman_default_params(GopParamBlock** out) {
  *out = nullptr;
  GopParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  p->optTol = 1e-6;
  p->fltTol = 1e-10;
  p->optchk_relmag = 0.05;
  p->boxTol = 1e-6;
  p->widTol = 1e-4;
  p->deltaTol = 1e-7;
  p->rep_rat = 0.6;
  p->prop_redrt = 0.9999;
  p->bndLim = 1e10;
  p->useBndLim = 2;
  p->obj_upbnd = 1e30;
  p->obj_lobnd = -1e30;
  // A negative value drops out when enter() picks the smaller time limit, so -1 adds none.
  p->timLim = -1;
  p->branchLimit = -1;
  p->printLevel = 1;
  p->opt_model_mode = 1;
  p->optChkMd = 2;
  p->branchMd = 5;
  p->maxWidMd = 0;
  // 1022 sets bits 2 to 512, so set_switches starts with cons_prop_LP_mode at 2.
  p->preLevel = 1022;
  p->coreLevel = 30;
  p->postLevel = 6;
  p->bbSrchMd = 1;
  p->decompPtMd = 1;
  p->algReformMd = 18;
  p->relBrndMd = 0;
  p->lpsOpt = 2;
  p->sub_method = 4;
  p->in_gop = 0;
  p->gop_runs = 0;
  p->heuMode = 0;
  p->suboutMode = 1;
  p->useNlpSolve = 1;
  p->lsolBranLim = -1;
  p->workingModel = 0;
  p->reformCopy = 0;
  *out = p;
  return QVERR_OK;
}
