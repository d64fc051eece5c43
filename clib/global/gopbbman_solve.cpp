// gopbbman_solve (first cut: every routine answers "not supported").
#include "gopbbman_solve.h"

#include "clib/base/qverr.h"

int gopbbman_solve_lp(QuorvModel*, int32_t, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_solve_gop(QuorvModel*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_solve_mip(QuorvModel*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_optimize_submodel(QuorvModel*, int32_t, int32_t*, QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_solve_mip_submodel(QuorvModel*, int32_t*, QuorvModel*) { return QVERR_NOT_SUPPORTED; }
void gopbbman_solve_gop_submodel(QuorvModel*, int32_t*, QuorvModel*) {}
int gopbbman_update_progress(QuorvModel*, const GopBoxStore*, const GopProgress*,
                             int32_t*, int32_t*,
                             int32_t*, int32_t*) { return QVERR_NOT_SUPPORTED; }
