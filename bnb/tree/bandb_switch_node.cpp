// Re-aligning the working state with the node in process: the working LP's
// bounds, and with a rebuild the row activity sums recomputed from the
// current bounds, then the bound tightening of the node.
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"

int bandb_switch_node(BnbState* state, int32_t rebuild, int32_t* dead) {
  if (dead != nullptr) *dead = 0;
  if (state->work_f64 == nullptr) return 0;
  node_push_bounds_to_lp(state, state->work_f64);
  if (rebuild != 0 && state->ip.nint > 0)
    bblpdata_compute_activities(&state->lp, state->model, state->work_f64, 0, state->col_lower,
                                state->col_upper, state->ip.col_to_int, state->ip.int_lower,
                                state->ip.int_upper);
  state->tree.switch_cutoff = state->cutoff;
  // A tree of the multi-tree search is tightened by its own switch.
  if (state->tree.ntrees != 0 && state->tree.current_tree >= 0) return 0;
  return bandb_tighten_bounds(state, 1);
}
