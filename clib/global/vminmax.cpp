// Variable min/max tightening (stand-in that tightens nothing).
#include "vminmax.h"

#include "clib/base/qverr.h"

int var_minmax(QuorvModel*, QuorvModel*, GopBoxStore*, int32_t, const int32_t*, const char*,
               int32_t, int32_t, int32_t, int32_t, const double*) {
  return QVERR_OK;
}
