// The bound propagation of the global search (stand-ins that narrow
// nothing).
#include "consprop.h"

#include "clib/base/qverr.h"

int consprop_bound_range_ops(QuorvModel*, GopBoxStore*) { return QVERR_OK; }

