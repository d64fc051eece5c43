// gopbbman_reopt_box (first cut: every routine answers "not supported").
#include "gopbbman_reopt_box.h"

#include "clib/base/qverr.h"

int gopbbman_reopt_box(QuorvModel*, GopBoxStore*, int32_t, double, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_load_box(QuorvModel*, GopBoxStore*, const char*, int32_t,
                      int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_objective_interval(QuorvModel*, double*, double*, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_add_objective_cuts(QuorvModel*, double, double, double, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_clamp_binary_bounds(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_open_infinite_bounds(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_intersect_model_bounds(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
