// Bound tightening of the branching candidates of a node before one is
// chosen: the bounds the rows imply for each fractional candidate are
// recorded for the node's subtree (a change entry for a [0, 1] column, a
// record above the node for a general integer, the global bounds at the
// root), and the candidates that became fixed or left their fractional
// interval are dropped.
#include <algorithm>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/tree/branching.h"
#include "clib/base/qverr.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Candidates whose fractional part is this small get no conflict-graph step.
constexpr double kGraphFracTol = 1e-4;

bool is_binary(const BnbState* s, int32_t c) {
  return s->col_lower[c] == 0.0 && s->col_upper[c] == 1.0;
}

// One recorded tightening: side_lower raises the lower bound to `value`,
// else the upper bound falls to it. `records` (may be null) names per
// integer index 1 + a record on the node's path that carries the side's
// bound. Returns 0, 2001, or -1 when the conflict graph proves the node
// infeasible; *graph_count gathers the conflict-graph fixings.
int record_tightening(BnbState* s, int32_t node, int32_t c, bool side_lower, int32_t value,
                      const int32_t* records, bool graph_step, int32_t* graph_count) {
  const int32_t p = s->ip.col_to_int[c];
  if (is_binary(s, c)) {
    int32_t e = -1;
    if (node >= 0 && node_entry_alloc(&s->tree.pool, &e) != QVERR_OK) return QVERR_NO_MEMORY;
    if (s->col_lower[c] != s->col_upper[c]) {
      ChangeRecord rec = side_lower ? ChangeRecord{0, 1, c} : ChangeRecord{1, 0, c};
      int infeasible = 0;
      if (side_lower)
        node_apply_lower_change(&rec, s, 0, 1, &infeasible);
      else
        node_apply_upper_change(&rec, s, 0, 1, &infeasible);
    }
    if (node < 0) {
      // At the root the fixing is global; no entry stays behind.
      if (side_lower)
        s->col_lower[c] = 1.0;
      else
        s->col_upper[c] = 0.0;
    } else {
      s->tree.pool.entries[e].code = side_lower ? c : ~c;
      BnbNode* N = node_at(&s->tree.pool, node);
      s->tree.pool.entries[e].next = N->entries;
      N->entries = e;
    }
    if (graph_step && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      int32_t k = 0;
      if (bandb_propagate_graph_fixing(s, c, node, &k) != QVERR_OK) return QVERR_NO_MEMORY;
      if (k < 0) return -1;
      *graph_count += k;
    }
    return 0;
  }
  const uint8_t type = side_lower ? NODE_TYPE_UP : NODE_TYPE_DOWN;
  if (records != nullptr && node >= 0 && records[p] > 0) {
    const int32_t R = records[p] - 1;
    BnbNode* r = node_at(&s->tree.pool, R);
    // Only a record that carries this column's bound of this side is
    // rewritten; anything else gets a record of its own below.
    if (r != nullptr && r->column == c && r->type == type) {
      const int32_t kept_old = r->old_bound;
      r->old_bound = side_lower ? s->ip.int_lower[p] : s->ip.int_upper[p];
      r->new_bound = value;
      node_apply_node_changes(R, s, 0, 0, 0);
      node_at(&s->tree.pool, R)->old_bound = kept_old;
      return 0;
    }
  }
  int32_t r = -1;
  if (node_add_bound_child(node, side_lower ? 0 : 1, c, value, s, &r, 1, 0, 1, node != -1) !=
      QVERR_OK)
    return QVERR_NO_MEMORY;
  if (node < 0) {
    // The temporary record goes; its change stays applied and the global
    // bound takes it.
    node_release(&s->tree.pool, node_at(&s->tree.pool, r));
    if (side_lower)
      s->col_lower[c] = std::max(s->col_lower[c], static_cast<double>(value));
    else
      s->col_upper[c] = std::min(s->col_upper[c], static_cast<double>(value));
  }
  return 0;
}

}  // namespace

int32_t node_tighten_candidates(BnbState* state, int32_t node, int32_t* out_node, int32_t* count,
                                int32_t* cols, double* fracs, int32_t* floors,
                                int32_t* lower_records, int32_t* upper_records,
                                int32_t* graph_work, int* error) {
  (void)graph_work;
  BnbState* s = state;
  *error = QVERR_OK;
  *out_node = node;
  const int32_t K = *count;
  int32_t k = K;
  int32_t graph_fixings = 0;
  const int32_t* lo_map = lower_records;
  const int32_t* up_map = lower_records != nullptr ? upper_records : nullptr;
  auto remove = [&](int32_t i) {
    --k;
    cols[i] = cols[k];
    fracs[i] = fracs[k];
    floors[i] = floors[k];
  };
  auto fixed = [&](int32_t p) { return s->ip.int_lower[p] == s->ip.int_upper[p]; };
  for (int32_t i = 0; i < k;) {
    const int32_t c = cols[i];
    const int32_t p = s->ip.col_to_int[c];
    const double f = fracs[i];
    if (fixed(p)) {
      remove(i);
      continue;
    }
    int32_t L = 0, U = 0, gub = 0;
    const int r = bandb_propagate_change(s, c, 0, &L, &U, &gub);
    if (fixed(p)) {
      remove(i);
      continue;
    }
    if (r == 0) {
      ++i;
      continue;
    }
    if (r == -1) return -1;
    if (r == 1 || r == 2) {
      remove(i);
    } else if (r == 3) {
      const bool outside = floors[i] < L || floors[i] >= U;
      if (k >= 2 && outside) {
        remove(i);
      } else {
        if (outside) {
          if (L < U) {
            floors[i] = floors[i] < U ? L : U - 1;
          } else {
            L = s->ip.int_lower[p];
            U = s->ip.int_upper[p];
          }
        }
        ++i;
      }
    } else {
      ++i;
      continue;
    }
    const bool graph_step = std::abs(f) > kGraphFracTol;
    if (L != s->ip.int_lower[p]) {
      const int rc = record_tightening(s, node, c, true, L, lo_map, graph_step, &graph_fixings);
      if (rc == -1) return -1;
      if (rc != 0) {
        *error = rc;
        *count = k;
        return K - k;
      }
    }
    if (U != s->ip.int_upper[p]) {
      const int rc = record_tightening(s, node, c, false, U, up_map, graph_step, &graph_fixings);
      if (rc == -1) return -1;
      if (rc != 0) {
        *error = rc;
        *count = k;
        return K - k;
      }
    }
  }
  if (graph_fixings > 0) {
    for (int32_t i = 0; i < k;) {
      if (fixed(s->ip.col_to_int[cols[i]]))
        remove(i);
      else
        ++i;
    }
  }
  *count = k;
  return K - k;
}

int32_t node_tighten_int_bounds(BnbState* state, int32_t count, const int32_t* ints,
                                const int32_t* bounds, int32_t node, int32_t* graph_work,
                                int* error) {
  (void)graph_work;
  BnbState* s = state;
  *error = QVERR_OK;
  int32_t done = 0, graph_fixings = 0;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t p = ints[j];
    const int32_t c = s->ip.int_list[p];
    const int32_t L = std::max(bounds[2 * j], s->ip.int_lower[p]);
    if (L != s->ip.int_lower[p]) {
      ++done;
      const int rc = record_tightening(s, node, c, true, L, nullptr, true, &graph_fixings);
      if (rc == -1) return -1;
      if (rc != 0) {
        *error = rc;
        return done + graph_fixings;
      }
    }
    const int32_t U = std::min(bounds[2 * j + 1], s->ip.int_upper[p]);
    if (U < s->ip.int_upper[p]) {
      ++done;
      const int rc = record_tightening(s, node, c, false, U, nullptr, true, &graph_fixings);
      if (rc == -1) return -1;
      if (rc != 0) {
        *error = rc;
        return done + graph_fixings;
      }
    }
  }
  return done + graph_fixings;
}
