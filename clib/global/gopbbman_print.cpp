// gopbbman_print (first cut: every routine answers "not supported").
#include "gopbbman_print.h"

#include "clib/base/qverr.h"

int gopbbman_print_solution(QuorvModel*, FILE*, double, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_log_to_debug_file(QuorvModel*, char*, void*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_forward_progress_callback(QuorvModel*, int, void*) { return QVERR_NOT_SUPPORTED; }
