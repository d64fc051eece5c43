// The routine a test installs in place of the re-solve at the MIP incumbent
// that the cached MIP queries call (null: the real re-solve,
// bnb/search/mip_dual_solution.cpp).
#include "query_links.h"

namespace {
MipDualSolver g_mipDualSolver = nullptr;
}  // namespace

void query_links_set_mip_dual_solver(MipDualSolver solver) { g_mipDualSolver = solver; }

MipDualSolver query_links_mip_dual_solver() { return g_mipDualSolver; }
