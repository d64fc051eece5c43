// Column tests of the row aggregations (the aggregation of rows along
// continuous columns and the flow paths): whether a column counts as
// integer, whether it is fixed in the workspace, and its variable-bound
// links.
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

namespace divbandb_agg {

// Flag of a continuous column that every feasible point makes whole.

inline bool is_integer(const BnbState* s, int32_t j) {
  if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
  return s->lp.col_flags != nullptr && (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
}
inline bool is_fixed(const CutWorkspace* ws, int32_t j) { return ws->lower[j] == ws->upper[j]; }
inline int32_t upper_link(const CutWorkspace* ws, int32_t j) {
  return ws->vub_link != nullptr ? ws->vub_link[j] : 0;
}
inline int32_t lower_link(const CutWorkspace* ws, int32_t j) {
  return ws->var_bound_link != nullptr ? ws->var_bound_link[j] : 0;
}

}  // namespace divbandb_agg
