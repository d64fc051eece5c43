// gopbbman_filter (first cut: every routine answers "not supported").
#include "gopbbman_filter.h"

#include "clib/base/qverr.h"

int gopbbman_filter_solution_boxes(GopBoxStore*, int32_t*, double, int32_t,
                                   double, double, double) { return QVERR_NOT_SUPPORTED; }
int gopbbman_tighten_objective_bounds(GopBoxStore*, QuorvModel*, QuorvModel*,
                                      QuorvModel*, int32_t, double, double, double,
                                      double) { return QVERR_NOT_SUPPORTED; }
