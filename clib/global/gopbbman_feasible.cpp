// gopbbman_feasible (first cut: every routine answers "not supported").
#include "gopbbman_feasible.h"

#include "clib/base/qverr.h"

int gopbbman_is_point_feasible(QuorvModel*, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_point_violation(QuorvModel*, int32_t, int32_t*, double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_point_box_feasible(QuorvModel*, const double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_rows_feasible(QuorvModel*, const double*, const double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_bounds_moderate(const QuorvModel*, int32_t, const double*,
                             const double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_magnitude_range(int32_t, const double*, double*, double*) { return QVERR_NOT_SUPPORTED; }
double gopbbman_rms_rel_diff(int32_t, const double*, const double*) { return 0.0; }
