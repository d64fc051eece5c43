// gopbbman_branch (first cut: every routine answers "not supported").
#include "gopbbman_branch.h"

#include "clib/base/qverr.h"

int gopbbman_get_branch_direction(const GopBoxStore*, int32_t, const GopBoxStore*,
                                  const double*, const int32_t*,
                                  QuorvModel*, QuorvModel*,
                                  const double*, int32_t*, int32_t*,
                                  double*, int32_t, int32_t,
                                  int32_t, double) { return QVERR_NOT_SUPPORTED; }
int gopbbman_branch_box(GopBoxStore*, GopBoxStore*, int32_t, int32_t, double,
                        int32_t, double, double, double,
                        QuorvModel*, QuorvModel*, int32_t,
                        double*, const GopBoxStore*, const int32_t*,
                        double) { return QVERR_NOT_SUPPORTED; }
