// Conflict-graph fixings: a fixed binary makes every literal adjacent to its
// own literal false, and the columns so fixed are followed in turn,
// breadth-first. The implications are read from the search's one conflict
// graph. Below the root each fixing is recorded on the node that owns it
// (a change entry of a [0, 1] column, the node's own branching record, or a
// record inserted above the node) so that leaving the subtree undoes it; at
// the root it changes the bounds for good. The queue grows as needed: a
// neighbour list is never written past its end.
#include <cstddef>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "mipbase/bnbgraph.h"
#include "quorv.h"

namespace {

bool other_tree(const BnbState* s, int32_t col) {
  return s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr &&
         s->tree.col_tree[col] != s->tree.current_tree + 1;
}

}  // namespace

int32_t bandb_graph_implications(BnbState* state, int32_t c, std::vector<int32_t>* queue,
                                 int32_t* status) {
  BnbState* s = state;
  const ConflictGraph* g = s->conflict_graph;
  const int32_t n = s->lp.ncols;
  const int32_t p = s->ip.col_to_int[c];
  if (g == nullptr || p < 0 || s->ip.int_lower[p] != s->ip.int_upper[p]) return 0;
  const int32_t v = s->ip.int_lower[p];
  if (v != 0 && v != 1) return 0;
  const int32_t literal = v == 1 ? c : c + n;
  int32_t count = 0;
  bnbgraph_list_neighbours(g, literal, &count, nullptr);
  if (count <= 0) return 0;
  const size_t tail = queue->size();
  queue->resize(tail + count);
  int32_t* list = queue->data() + tail;
  bnbgraph_list_neighbours(g, literal, &count, list);
  int32_t kept = 0;
  for (int32_t t = 0; t < count; ++t) {
    const int32_t L = list[t];
    const bool must_be_one = L >= n;
    const int32_t col = must_be_one ? L - n : L;
    const int32_t k = s->ip.col_to_int[col];
    if (k < 0) continue;
    if (s->ip.int_lower[k] != s->ip.int_upper[k]) {
      list[kept++] = must_be_one ? ~col : col;
      continue;
    }
    // Fixed for good: nothing to check against.
    if (s->col_lower[col] == s->col_upper[col]) continue;
    const int32_t f = s->ip.int_lower[k];
    const int32_t l = static_cast<int32_t>(s->col_lower[col]);
    if ((must_be_one && f == l) || (!must_be_one && f > l)) {
      *status = -1;
      queue->resize(tail);
      return -1;
    }
  }
  queue->resize(tail + kept);
  return kept;
}

int bandb_propagate_graph_fixing(BnbState* state, int32_t column, int32_t node,
                                 int32_t* count_out) {
  BnbState* s = state;
  *count_out = 0;
  const int32_t p0 = s->ip.col_to_int[column];
  if (p0 < 0 || s->ip.int_lower[p0] != s->ip.int_upper[p0]) return 0;
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.tree_root != nullptr;
  const int32_t root = multi ? s->tree.tree_root[s->tree.current_tree] : s->tree.root_node;
  const bool recorded = node != -1 && node != root;
  std::vector<int32_t> queue{column};
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t c = queue[head];
    const size_t tail = queue.size();
    const int32_t kept = bandb_graph_implications(s, c, &queue, count_out);
    if (kept < 0) return 0;
    for (size_t q = tail; q < tail + kept; ++q) {
      const bool up = queue[q] < 0;
      const int32_t col = up ? ~queue[q] : queue[q];
      queue[q] = col;
      if (other_tree(s, col)) continue;
      const int32_t k = s->ip.col_to_int[col];
      const int32_t lo = s->ip.int_lower[k], hi = s->ip.int_upper[k];
      ++*count_out;
      s->ip.int_flags[k] |= IP_FLAG_BRANCHED;
      const NodeBoundChange ch = up ? NodeBoundChange{NODE_TYPE_UP, col, lo, hi}
                                    : NodeBoundChange{NODE_TYPE_DOWN, col, hi, lo};
      if (!recorded) {
        ChangeRecord rec{ch.old_bound, ch.new_bound, col};
        int infeasible = 0;
        const int rc = up ? node_apply_lower_change(&rec, s, 0, 0, &infeasible)
                          : node_apply_upper_change(&rec, s, 0, 0, &infeasible);
        if (rc != 0) return rc;
        // At the root the fixing holds for the whole search.
        s->col_lower[col] = bb_int_lower_value(s->ip.int_lower[k]);
        s->col_upper[col] = bb_int_upper_value(s->ip.int_upper[k]);
      } else if (s->col_lower[col] == 0.0 && s->col_upper[col] == 1.0) {
        // Only a column binary for the whole search may become a change
        // entry, whose undo restores 0 or 1.
        if (bandb_record_entry(s, node, col, up ? 1 : 0) != 0) return QVERR_NO_MEMORY;
      } else if (bandb_record_in_own(s, node, ch, false)) {
      } else {
        int32_t r = -1;
        if (bandb_record_inserted(s, node, ch, &r, false) != 0) return QVERR_NO_MEMORY;
        node_at(&s->tree.pool, r)->frac = 0.5;
        s->tree.previous_node = r;
        node_apply_node_changes(r, s, 1, 1, 1);
      }
    }
  }
  return 0;
}
