// Defaults of the general, LP and simplex parameter block.
#include "spx_params.h"

#include "clib/base/mem.h"
#include "clib/base/param.h"
#include "clib/base/qverr.h"

int spx_default_params(LpParamBlock** out) {
  LpParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  // The parameters come from the parameter table; the fields without an id
  // follow.
  param_fill_defaults(p);
  p->spxSetting[0] = 2;
  p->spxSetting[1] = 10;
  p->spxSetting[2] = 1;
  p->spxSetting[3] = 1;
  p->spxSetting[4] = 2;
  p->pivZeroTolFloor = 1e-10;
  p->spxTolerance = 1e-5;
  p->flagWideCostRange = 0;
  p->flagInLpFrame = 0;
  p->flagInnerModel = 0;
  p->flagInnerNlp = 0;
  p->flagDualModel = 0;
  p->flagBasisUnusable = 0;
  p->spxStartMode = 1;
  p->keepPivotHistory = 1;
  p->mipActive = 0;
  p->barFeasScale = 1.0;
  *out = p;
  return QVERR_OK;
}
