// gopbbman_box_store (first cut: every routine answers "not supported").
#include "gopbbman_box_store.h"

#include "clib/base/qverr.h"

int gopbbman_box_store_init(GopBoxStore*, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_store_free(GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_store_new(GopBoxStore** out, int32_t, int32_t) { *out = nullptr; return QVERR_NOT_SUPPORTED; }
int gopbbman_box_set(GopBoxStore*, int32_t, const int32_t*, const double*,
                     const double*, const double*, const double*,
                     const double*, const double*, const int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_copy(const GopBoxStore*, GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_from_model(const QuorvModel*, GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_pop_last(GopBoxStore*, GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_pop_lowest(GopBoxStore*, GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_pop_highest(GopBoxStore*, GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_take(GopBoxStore*, GopBoxStore*, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_contains_tol(const GopBoxStore*, const double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_contains(const GopBoxStore*, const double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_point_in_model_bounds(const QuorvModel*, int32_t, const double*,
                                   int32_t*) { return QVERR_NOT_SUPPORTED; }
void gopbbman_box_extend(GopBoxStore*, const double*) {}
void gopbbman_store_floor(const GopBoxStore*, const GopBoxStore*, double*) {}
int gopbbman_box_push(GopBoxStore*, const GopBoxStore*, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_store_grow(GopBoxStore*, int32_t) { return QVERR_NOT_SUPPORTED; }
