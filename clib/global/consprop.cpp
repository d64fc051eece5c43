// The bound propagation of the global search (stand-ins that narrow
// nothing).
#include "consprop.h"

#include "clib/base/qverr.h"

int consprop_propagate_lp(QuorvModel*, QuorvModel*, GopBoxStore*, const double*, const double*,
                          double, double*, int32_t* infeasible, double, Timestamp, int32_t) {
  *infeasible = 0;
  return QVERR_OK;
}

int consprop_bound_range_ops(QuorvModel*, GopBoxStore*) { return QVERR_OK; }

