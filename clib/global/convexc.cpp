// The convex cut generator (stand-in that adds no row).
#include "convexc.h"

#include "clib/base/qverr.h"

int convexc_add_cuts(QuorvModel*, QuorvModel*, const double*, const double*, int32_t,
                     int32_t* added) {
  *added = 0;
  return QVERR_OK;
}
