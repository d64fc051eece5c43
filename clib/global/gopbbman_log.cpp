// gopbbman_log (first cut: every routine answers "not supported").
#include "gopbbman_log.h"

#include "clib/base/qverr.h"

void gopbbman_log_line(QuorvModel*, const GopBoxStore*, int32_t,
                       int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t, int32_t, int32_t,
                       char*, char*, double, double, double) {}
void gopbbman_opcode_name(char*, size_t, int32_t) {}
int gopbbman_operator_kinds(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_prepare_row_hessians(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_phase_timer(QuorvModel*, GopPhaseTimes*, int32_t, int32_t,
                         const double*, const double*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_compare_int(const int32_t*, const int32_t*) { return QVERR_NOT_SUPPORTED; }
