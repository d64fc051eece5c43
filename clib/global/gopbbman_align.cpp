// gopbbman_align_logical_point.
#include "gopbbman_align.h"

#include "clib/base/qverr.h"

int gopbbman_align_logical_point(QuorvModel* /*s*/, QuorvModel* /*w*/, double* /*x*/) {
  // The point is taken as the relaxation or the local solve left it.
  return QVERR_OK;
}
