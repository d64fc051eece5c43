// Defaults of the MIP parameter block.
#include "bnbsolve_params.h"

#include "clib/base/mem.h"
#include "clib/base/param.h"
#include "clib/base/qverr.h"

int bnbsolve_set_mip_defaults(MipParamBlock** out) {
  *out = nullptr;
  MipParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  // The parameters come from the parameter table; the fields without an id
  // follow.
  param_fill_defaults(p);
  p->zeroTol = 1e-10;
  p->feasTol = 1e-7;
  p->pseudoCostFactor = 0.5;
  p->cutTol = 1e-6;
  p->nodePoolCapacity = 32000;
  p->topOptAux = 1;
  p->reOptAux = 2;
  p->pivotTolerance = 1e-7;
  *out = p;
  return QVERR_OK;
}
