// Conflict-graph upkeep at the start of a probing pass.
#include <cstdint>

#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

// A node stays when its column is live with bounds exactly 0 and 1, the reading probe_begin_side
// gives to neighbours. Columns beyond the graph's size have no node to clear.
void probe_clear_nonbinary_nodes(MipPresolveWork* work) {
  ConflictGraph* g = work->graph;
  if (g == nullptr) return;
  const int32_t n = work->lp->ncols < g->n ? work->lp->ncols : g->n;
  for (int32_t j = 0; j < n; ++j) {
    const bool unit = work->col_nrows[j] >= 0 && work->col_lower[j] == 0.0 &&
                      work->col_upper[j] == 1.0;
    if (!unit) bnbgraph_clear_node(g, j, 1);
  }
}
