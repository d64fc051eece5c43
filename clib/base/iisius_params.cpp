// Defaults of the infeasibility and unboundedness analysis parameters.
#include "iisius_params.h"

#include "clib/base/mem.h"
#include "clib/base/param.h"
#include "clib/base/qverr.h"

int iisius_default_params(IisParamBlock** out) {
  *out = nullptr;
  IisParamBlock* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK || p == nullptr) return QVERR_NO_MEMORY;
  // Every field is a parameter. The iteration and time limits start at -1 (no
  // limit), although the setters accept only values from 0.
  param_fill_defaults(p);
  *out = p;
  return QVERR_OK;
}
