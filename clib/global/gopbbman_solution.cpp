// gopbbman_solution (first cut: every routine answers "not supported").
#include "gopbbman_solution.h"

#include "clib/base/qverr.h"

int gopbbman_ensure_gopsol(GopSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_resize_gopsol(GopSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_ensure_mipsol(MipSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_resize_mipsol(MipSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_ensure_lpsol(LpSolution**, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_resize_lpsol(LpSolution**, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_gopsol_from_lp(const LpSolution*, GopSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_gopsol_from_mip(const MipSolution*, GopSolution**, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_add_lp_counters(const LpSolution*, LpSolution*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_add_mip_counters(const MipSolution*, MipSolution*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_reset_counters(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_save_incumbent(QuorvModel*, QuorvModel*, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_copy_lpsol(const LpSolution*, LpSolution**, int32_t,
                        int32_t, int32_t, int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_lpsol_to_mipsol(const LpSolution*, MipSolution**, int32_t,
                             int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_copy_mipsol(const MipSolution*, MipSolution**, int32_t,
                         int32_t) { return QVERR_NOT_SUPPORTED; }
int gopbbman_confirm_gop_solution(QuorvModel*, int32_t*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_try_start_point(QuorvModel*) { return QVERR_NOT_SUPPORTED; }
int gopbbman_is_better(const QuorvModel*, double, double) { return QVERR_NOT_SUPPORTED; }
int gopbbman_slp_resolve(QuorvModel*, QuorvModel*, int32_t*, int32_t*,
                         int32_t*) { return QVERR_NOT_SUPPORTED; }
