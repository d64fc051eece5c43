// Placeholders of the solver records that the queries read, until the
// solvers that own them are part of the library: no model holds a kit task
// yet. Each answer is the one the queries treat as "nothing to read". (The
// simplex work object and the instruction data answer from their own
// folders.)
#include "query_links.h"

#include "clib/dazor/msk_env.h"
#include "qverr.h"

int MSK_getnaintinf(KitTask* /*task*/, const char* /*name*/, int32_t* /*value*/) {
  return MSK_RES_ERR_NULL_ARGUMENT;
}

int MSK_getnadouinf(KitTask* /*task*/, const char* /*name*/, double* /*value*/) {
  return MSK_RES_ERR_NULL_ARGUMENT;
}

namespace {
MipDualSolver g_mipDualSolver = nullptr;
}  // namespace

void query_links_set_mip_dual_solver(MipDualSolver solver) { g_mipDualSolver = solver; }

MipDualSolver query_links_mip_dual_solver() { return g_mipDualSolver; }
