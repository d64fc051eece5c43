// Defaults of the global optimizer's parameter block.
#include "gop_params.h"

#include "clib/base/mem.h"
#include "clib/base/param.h"
#include "clib/base/qverr.h"

int gopbbman_default_params(GopParamBlock** out) {
  *out = nullptr;
  GopParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  // The parameters come from the parameter table; the fields without an id
  // follow.
  param_fill_defaults(p);
  p->optchk_relmag = 0.05;
  p->rep_rat = 0.6;
  p->prop_redrt = 0.9999;
  p->obj_upbnd = 1e30;
  p->obj_lobnd = -1e30;
  p->sub_method = 4;
  p->in_gop = 0;
  p->gop_runs = 0;
  p->workingModel = 0;
  p->reformCopy = 0;
  *out = p;
  return QVERR_OK;
}
