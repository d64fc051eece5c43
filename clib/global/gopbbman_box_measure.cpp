// gopbbman_box_measure (first cut: every routine answers "not supported").
#include "gopbbman_box_measure.h"

#include "clib/base/qverr.h"

int gopbbman_box_mean_width(const GopBoxStore*, double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_min_width(const GopBoxStore*, double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_max_width(const GopBoxStore*, double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_min_width_selected(const GopBoxStore*, const int32_t*, double*,
                                    int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_max_width_selected(const GopBoxStore*, const int32_t*, double*,
                                    int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_max_relative_width_selected(const GopBoxStore*, const int32_t*,
                                             double*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_box_width_ratio_mean(const QuorvModel*, const GopBoxStore*,
                                  const int32_t*, double*) { return QVERR_NOT_SUPPORTED; }
void gopbbman_row_violation_stats(QuorvModel*, int32_t, int32_t, double*,
                                  double*, double*, int32_t*,
                                  double*) {}
void gopbbman_integrality_violation(const QuorvModel*, const double*, double*,
                                    int32_t*) {}
void gopbbman_vector_distance(const double*, const double*, int32_t, double*,
                              double*) {}
void gopbbman_scaled_infeasibility(QuorvModel*, QuorvModel*, const GopBoxStore*,
                                   const int32_t*, const double*, double*) {}
int gopbbman_point_into_box(GopBoxStore*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_memory_probe(int32_t) { return QVERR_NOT_SUPPORTED; }
