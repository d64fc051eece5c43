// gopbbman_bounds (first cut: every routine answers "not supported").
#include "gopbbman_bounds.h"

#include "clib/base/qverr.h"

int gopbbman_round_int_bounds(double, double, double*, double*, char) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_round_int(GopBoxStore*, const char*, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_round_int_values(double*, const char*, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
double gopbbman_round_half_away(double) { return 0.0; }
void gopbbman_clamp_interval(double, double, double*, double*) {}
int gopbbman_bound_defined_vars(QuorvModel*, int32_t, int32_t,
                                int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_eval_defined_vars(QuorvModel*, int32_t, double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_bound_limit_check(QuorvModel*, int32_t, int32_t,
                               const int32_t*, const double*, double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_apply_bound_limit(QuorvModel*, int32_t, const int32_t*,
                               double) { return QVERR_NOT_SUPPORTED; }
int gopbbman_interval_hull(int32_t, const double*, const double*, const double*,
                           const double*, double*, double*) { return QVERR_NOT_SUPPORTED; }
