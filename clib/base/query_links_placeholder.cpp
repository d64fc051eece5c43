// The re-solve at the MIP incumbent that the cached MIP queries call, and
// its stand-in for tests. (The simplex work object, the instruction data and
// the kit task answer from their own folders.)
#include "query_links.h"

namespace {
MipDualSolver g_mipDualSolver = nullptr;
}  // namespace

void query_links_set_mip_dual_solver(MipDualSolver solver) { g_mipDualSolver = solver; }

MipDualSolver query_links_mip_dual_solver() { return g_mipDualSolver; }
