// Branching after a solved node relaxation: the node's bound, the integral
// case (a candidate incumbent, or a branch on the columns the point check
// reads as off their integers), the cutoff test, the preparation of the
// branching (pseudo-costs, reduced-cost fixing, the occasional release of
// the dive list, the basis kept for the children, the candidate clean-up)
// and the three signals for the loop: re-solve, hand over, dive over.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/model.h"
#include "clib/base/rng.h"

namespace {

// The node is kept as an index and node() looks its record up at each use, so no pointer is held
// across calls that work on the pool.
struct Ctx {
  BnbState* s;
  int32_t cur;
  bool multi;
  bool is_root;
  BnbNode* node() const { return node_at(&s->tree.pool, cur); }
};

// The reference is given up while the slot number is still known; setting it to -1 first would
// lose it.
void drop_basis(const Ctx& c) {
  if (c.s->tree.no_basis == 0) {
    node_basis_unref(&c.s->tree.basis_store, c.node()->basis_slot);
    bandb_release_node_basis(c.s, c.cur);
  }
  c.node()->basis_slot = -1;
}

// When the bound update reports the top of a chain of dead nodes, the whole chain is removed from
// there; otherwise only the current node is fathomed.
int fathom_through_parent(const Ctx& c) {
  int32_t top = -1;
  node_propagate_bound_up(c.s, c.cur, &top);
  const int32_t root = c.multi ? c.s->tree.tree_root[c.s->tree.current_tree] : c.s->tree.root_node;
  // A dead chain that reaches the root leaves the root itself in place.
  if (top != -1 && top != root) return node_remove(top, c.s);
  return node_fathom(c.cur, c.s);
}

// The sum is in the model's sense, so callers multiply it by sense_mult. It needs a current tree
// of 0 or more, since t indexes tree_col_end.
double tree_part(const BnbState* s, const double* x) {
  const QuorvModel* m = s->model;
  double v = 0;
  const int32_t t = s->tree.current_tree;
  const int32_t from = t > 0 ? s->tree.tree_col_end[t - 1] : 0;
  for (int32_t q = from; q < s->tree.tree_col_end[t]; ++q) {
    const int32_t j = s->tree.tree_cols[q];
    v += m->objCoef[j] * x[j];
  }
  return v;
}

// col_tree holds the tree number plus one, so columns of tree 0 carry 1.
bool in_tree(const BnbState* s, int32_t j) {
  return s->tree.col_tree[j] == s->tree.current_tree + 1;
}

// The columns to branch on when the point check refuses x (0 when it takes
// x, or refuses it for its rows alone).
int32_t refused_columns(BnbState* s, const double* x, int32_t* list) {
  double pfeas = 0.0, intfeas = 0.0;
  if (bandb_point_passes(s, x, &pfeas, &intfeas)) return 0;
  return bandb_off_integer_columns(s, x, list, false);
}

// Removes from list[from, from + *count) the columns that are no longer
// integer or are fixed: each hole takes the group's last entry.
int32_t clean_group(BnbState* s, int32_t* list, int32_t count) {
  int32_t k = 0;
  while (k < count) {
    const int32_t j = list[k];
    const int32_t p = s->ip.col_to_int[j];
    if (p < 0 || s->ip.int_lower[p] == s->ip.int_upper[p]) {
      // k stays put so that the entry moved in is tested next: if 7 is fixed in 7, 8, 9, the list
      // becomes 9, 8 and 9 is looked at. The order of the list is not kept.
      list[k] = list[count - 1];
      --count;
    } else {
      ++k;
    }
  }
  return count;
}

// Judges whether the dive has stopped paying off, from the objective and from the strong
// fractional count n against the previous one d, where -1 means none. If so, it moves listed nodes
// to the heap, where they compete with the other open nodes.
int dive_release(const Ctx& c, NodeLoopArgs* a, int32_t n, int32_t d) {
  BnbState* s = c.s;
  if (n <= 2 || (s->tree.anodes_switch_df >= 0 && s->active_nodes > s->tree.anodes_switch_df))
    return 0;
  const double sm = s->lp.sense_mult;
  double C, B, V;
  const bool tree3 = c.multi && s->tree.tree_kind[s->tree.current_tree] == 3;
  // A tree of kind 3 is measured against its own cutoff and bound; any other case uses the global
  // pair.
  if (!tree3) {
    C = s->cutoff;
    B = s->best_bound;
    V = s->snapshot.objective * sm;
  } else {
    C = s->tree.tree_cutoff[s->tree.current_tree];
    B = s->tree.tree_obj_bound[s->tree.current_tree];
    V = sm * tree_part(s, s->snapshot.x);
  }
  // With C = 100, obj_step = 1 and B = 90, T is 102 and G = 12 / 103, about 0.117. A weight w of
  // 0.1 then gives U = 0.9 * 90 + 0.1 * 102 = 91.2, while U2 is about 101.99.
  const double T = C + 2 * s->obj_step;
  const double G = std::fabs(B - T) / (std::fabs(T) + 1);
  const int32_t A = s->active_nodes;
  double w;
  if (G > 1e-4)
    w = A > 5000 ? 0.1 : s->dive_fraction;
  else if (G >= 1e-6)
    w = A > 10000 ? (G == 1e-4 ? 0.99 : 0.0) : 0.99;
  else
    w = 0.0;
  const double U = (1 - w) * B + w * T;
  const double U2 = 0.001 * B + 0.999 * T;
  const bool near = std::fabs(B - C) < s->obj_step;
  // An objective beyond U2 is enough alone. Beyond U, or close to the cutoff on a dive longer than
  // 4, the fractional count must also have failed to drop clearly: n = 12 after d = 14 counts as
  // no progress, because 12 is at least 14 - 3.
  const bool tried =
      s->tree.node_sel_rule != 1 &&
      (U2 < V || ((U < V || (near && s->tree.dive_length > 4)) &&
                  ((d != -1 && d <= n) || (n > 10 && ((d != -1 && n >= d - 3) || (d == -1 && n > 20))))));
  if (!tried) return 0;
  // The draw keeps the release from being automatic: away from the cutoff it is skipped when r is
  // at most 0.01, and near the cutoff it happens only when r exceeds 0.99.
  const double r = static_cast<double>(qv_rand()) / 32767.0;
  int form = 0;
  if (!near) {
    if (r > 0.01 && (!c.multi || tree3)) form = 1;
  } else if (r > 0.99) {
    form = 2;
  }
  if (form == 0) return 0;
  NodeHeap* heap = c.multi ? &s->tree.tree_heaps[s->tree.current_tree] : &s->tree.heap;
  // Filters a list in place, the kept nodes sliding down in order. A released node loses its list
  // flag before it enters the heap, so it is not taken for being in both places.
  auto release = [&](int32_t* list, int32_t* count, auto goes) -> int {
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
      const int32_t node = list[i];
      BnbNode* rec = node_at(&s->tree.pool, node);
      if (goes(rec)) {
        rec->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
        if (heap_insert(heap, node, &s->tree.pool) != 0) return QVERR_NO_MEMORY;
      } else {
        list[kept++] = node;
      }
    }
    *count = kept;
    return 0;
  };
  int rc;
  if (form == 1) {
    // Nodes with clearly fewer fractional columns stay on the list even with a poor bound: for d =
    // 10, those with 6 or fewer are kept.
    rc = release(s->tree.pending_children, &s->tree.pending_count, [&](const BnbNode* x) {
      return (x->bound >= U || x->bound > (B + U) / 2) && x->nfrac >= d - 3;
    });
    if (rc == 0)
      rc = release(s->tree.pending_more, &s->tree.pending_more_count,
                   [&](const BnbNode* x) { return x->bound > B; });
  } else {
    rc = release(s->tree.pending_children, &s->tree.pending_count,
                 [&](const BnbNode* x) { return x->nfrac >= d - 3; });
    if (rc == 0)
      rc = release(s->tree.pending_more, &s->tree.pending_more_count,
                   [&](const BnbNode* x) { return x->nfrac > d - 2; });
  }
  if (rc != 0) return rc;
  // With both lists empty the dive has no node left to go on with.
  if (s->tree.pending_count == 0 && s->tree.pending_more_count == 0) a->dive_over = 1;
  return 0;
}

void restart_test_a(const Ctx& c, NodeLoopArgs* a) {
  BnbState* s = c.s;
  if (c.multi) return;
  // Taking the larger of cutoff and bound makes the gap 0, and so bars a restart, once the bound
  // has reached the cutoff.
  const double M = std::max(s->cutoff, s->best_bound);
  const double G = std::fabs(s->best_bound - M) / (std::fabs(M) + 1);
  // The hand-over needs the sub-MIP heuristic; it is only asked for where
  // the loop allows a restart.
  if (a->allow_restart == 0) return;
  // More than half of the integers are fixed and the gap is still above 10%. The second case is
  // for the root of the outermost search, where a fifth is enough if more than 5 integers remain.
  if (s->ip.nint < 2 * s->fixed_int_count &&
      (s->active_nodes < 1000 || s->active_nodes > 5000) && s->own_lp_count < 1000 && G > 0.1) {
    a->submip_restart = 1;
  } else if (s->inner_depth == 0 && c.cur == s->tree.root_node && s->active_nodes <= 1 &&
             s->ip.nint < 5 * s->fixed_int_count &&
             s->ip.nint - s->fixed_int_count_recent > 5 && G > 1e-5) {
    a->submip_restart = 1;
  }
}

}  // namespace

// The node is first given its bound and counted out of the active ones. It then leaves as an
// incumbent or fathomed, is branched on, or is counted back in with a->resolve at 1 so that the
// loop solves it again.
int bandb_branch_node(BnbState* state, NodeLoopArgs* a, int32_t* stop, int* status) {
  BnbState* s = state;
  a->resolve = 0;
  const double sm = s->lp.sense_mult;
  Ctx c{s, s->tree.current_node, s->tree.ntrees != 0, false};
  c.is_root = c.cur == (c.multi ? s->tree.tree_root[s->tree.current_tree] : s->tree.root_node);
  BbIpData& ip = s->ip;
  const double obj = s->snapshot.objective;

  // The objective of a doubtful relaxation proves nothing, so the node keeps the bound it came
  // with.
  if (*status != BNB_RELAX_DOUBTFUL) {
    double b;
    if (!c.multi) {
      const double v = obj * sm;
      const double r = bnb_round_bound_to_grid(s, v);
      // The rounded value is taken where it lets the node be cut off, or where the raw value lies
      // below the global bound; otherwise the raw value stands.
      b = (r >= s->cutoff || v < s->best_bound) ? r : v;
    } else {
      b = sm * tree_part(s, s->snapshot.x);
    }
    c.node()->bound = std::clamp(b, -1e30, 1e30);
  }
  // The point reads integral but breaks rows by more than ten tolerances, so the integral group is
  // promoted to branching candidates. It follows the fractional entries in frac_list, so with none
  // of those it already starts at 0 and only the counts change.
  if (ip.frac_count == 0 && s->lp_pinfeas > 10 * s->feas_tol && s->nonlinear == 0) {
    ip.frac_count = a->integral_count;
    a->integral_count = 0;
  }
  // Taken before the tree filter, which can itself bring frac_count to 0; the later whole-point
  // check must not confuse the two cases.
  const bool integral_at_entry = ip.frac_count == 0;
  c.node()->flags |= NODE_INSERTED;
  drop_basis(c);
  --s->active_nodes;

  // frac_list holds the strong, weak and integral groups in that order, and frac_count covers the
  // first two. Only the current tree's columns are kept, compacted in place; out never passes i,
  // so no unread entry is overwritten.
  if (c.multi && ip.frac_count > 0) {
    int32_t* L = ip.frac_list;
    const int32_t strong = ip.frac_count - a->weak_count;
    int32_t k1 = 0, kw = 0, ki = 0, out = 0;
    std::vector<int32_t> third;
    for (int32_t i = 0; i < ip.frac_count + a->integral_count; ++i) {
      const int32_t j = L[i];
      if (!in_tree(s, j)) continue;
      if (i < strong)
        ++k1, L[out++] = j;
      else if (i < ip.frac_count)
        ++kw, L[out++] = j;
      else
        ++ki, third.push_back(j);
    }
    for (int32_t j : third) L[out++] = j;
    a->weak_count = kw;
    a->integral_count = ki;
    ip.frac_count = k1 + kw;
    if (ip.frac_count == 0) {
      if (s->lp_pinfeas > 10 * s->feas_tol && s->nonlinear == 0) {
        ip.frac_count = a->integral_count;
        a->integral_count = 0;
      }
      // The tree's part reads integral; columns the point check would read
      // as off their integers still divide its integer points.
      if (ip.frac_count == 0) {
        ip.frac_count = bandb_off_integer_columns(s, s->snapshot.x, L, true);
        if (ip.frac_count > 0) a->integral_count = 0;
      }
      if (ip.frac_count == 0) return fathom_through_parent(c);
    }
  }
  // Likewise a relaxation that reads integral as a whole.
  if (c.multi && integral_at_entry) {
    const int32_t off = bandb_off_integer_columns(s, s->snapshot.x, ip.frac_list, true);
    if (off > 0) {
      // The off-integer columns have overwritten the start of the list, so the old weak and
      // integral counts no longer describe it.
      ip.frac_count = off;
      a->weak_count = 0;
      a->integral_count = 0;
    }
  }

  if (ip.frac_count == 0) {
    node_update_pseudocost(c.cur, s, 1);
    const bool better =
        !c.multi && (s->status == BNB_NOTHING_KNOWN || s->incumbent_obj * sm > obj * sm);
    // A point the incumbent's check refuses does not settle the node: its
    // integer points lie on either side of the columns the check read as
    // off their integers, so the node is branched on them.
    const int32_t off = better ? refused_columns(s, s->snapshot.x, ip.frac_list) : 0;
    if (off > 0) {
      ++s->refused_points;
      ip.frac_count = off;
      a->weak_count = 0;
      a->integral_count = 0;
    } else {
      if (better) {
        int err = 0;
        bandb_new_incumbent(s, s->snapshot.x, obj, c.cur, 1, 1, 1, a->time_limit, &err, 1);
        a->iter_count = 0;
        if (err != 0) return err;
      } else {
        // Reached by an integral point that does not improve the incumbent, and by every integral
        // point in the multi-tree case.
        const int rc = fathom_through_parent(c);
        if (rc != 0) {
          *stop = 1;
          return rc;
        }
      }
      restart_test_a(c, a);
      return 0;
    }
  }

  if (bnb_relax_optimal(*status) && c.is_root) bandb_reduced_cost_fixing(s, 1);
  node_update_pseudocost(c.cur, s, 0);
  double b = c.node()->bound;
  // A node's bound covers its own tree only, so the share of the other trees is added before the
  // comparison with the global cutoff.
  if (c.multi) b += bnb_multitree_bound_sum(s, s->tree.current_tree);
  if (b >= s->cutoff || (s->use_cutoff_obj != 0 && b > s->cutoff_obj * sm)) {
    // Counts only the nodes that the user's cutoff value removed and the search's own cutoff would
    // have kept.
    if (b < s->cutoff) ++s->tree.user_cutoff_prunes;
    const int rc = fathom_through_parent(c);
    if (rc != 0) *stop = 1;
    return rc;
  }
  s->tree.node_bound = c.node()->bound;
  node_update_ancestor_bounds(s, c.cur, c.node()->bound, nullptr);
  if (*status != BNB_RELAX_DOUBTFUL) {
    // Infeasibility shows as a negative count; error codes stop the search.
    // Answers from 2000 up are the library's error codes, below it counts.
    constexpr int kErrorCodesFrom = 2000;
    const int rc = bandb_node_redcost_fixing(s, c.cur, s->work_i32);
    if (rc >= kErrorCodesFrom) {
      *stop = 1;
      return rc;
    }
  }
  // Read before the field is overwritten below, because dive_release compares the previous count
  // with the new one.
  const int32_t d = a->last_strong_count;
  const int32_t n_strong = ip.frac_count - a->weak_count;
  // Needs an incumbent or a strong enough cutoff setting, and every twentieth pass leaves the dive
  // alone.
  if ((s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 1) && a->pass_count % 20 != 0 &&
      (a->sel_mode == 3 || a->sel_mode == 5)) {
    const int rc = dive_release(c, a, n_strong, d);
    if (rc != 0) return rc;
  }
  a->last_strong_count = n_strong != 0 ? n_strong : -1;

  bandb_save_node_basis(s, c.cur, s->work_i32);
  // The root holds one extra reference, which is given back if the root is solved again.
  if (c.is_root) node_basis_ref(&s->tree.basis_store, c.node()->basis_slot);

  // Weak columns are set aside when at least one strong one exists. They lie right before the
  // integral group, so moving the boundary is enough: frac_count 12, weak 7 and integral 4 become
  // 5 and 11.
  if (ip.frac_count > a->weak_count && ip.frac_count > 5 && a->weak_count > 5) {
    ip.frac_count -= a->weak_count;
    a->integral_count += a->weak_count;
  }
  {
    int32_t* L = ip.frac_list;
    // Copied out because cleaning the first group can shorten it, and the integral group must then
    // follow directly behind its new end.
    std::vector<int32_t> third(L + ip.frac_count, L + ip.frac_count + a->integral_count);
    a->integral_count = clean_group(s, third.data(), static_cast<int32_t>(third.size()));
    const int32_t j = clean_group(s, L, ip.frac_count);
    // The fixings above can have settled some candidates. If none is left, or integral columns are
    // listed too, the relaxation is solved again rather than branched on from an outdated point.
    if (j < ip.frac_count) {
      if (j == 0 || a->integral_count != 0) a->resolve = 1;
      ip.frac_count = j;
    }
    for (int32_t q = 0; q < a->integral_count; ++q) L[ip.frac_count + q] = third[q];
  }
  if (a->resolve == 0) {
    int resolve = 0, done = 0;
    const int rc = node_branch(c.cur, s, &resolve, a->integral_count, &done);
    if (rc != 0) {
      *stop = 1;
      return rc;
    }
    a->resolve = resolve;
    // Branching settled the node without leaving anything to explore, so its bound is passed up
    // before it is fathomed and the status tells the loop it is infeasible.
    if (resolve == 0 && done != 0 && !c.is_root) {
      node_propagate_bound_up(s, c.cur, nullptr);
      *status = BNB_RELAX_INFEASIBLE;
      const int r2 = node_fathom(c.cur, s);
      if (r2 != 0) {
        *stop = 1;
        return r2;
      }
      if (s->tree.current_node != -1) bandb_merge_single_child(s, s->tree.current_node);
    }
  }
  if (s->prune_pending != 0 && (a->resolve == 0 || s->tree.pending_count < 3) && !c.is_root &&
      s->active_nodes > 5) {
    // A node still waiting for its re-solve goes on the pending list, with a basis reference and
    // counted as active, before the pruning runs. It is picked up from there later, hence resolve
    // is cleared.
    if (a->resolve == 1) {
      node_basis_ref(&s->tree.basis_store, c.node()->basis_slot);
      s->tree.pending_children[s->tree.pending_count++] = c.cur;
      c.node()->flags |= NODE_ON_LIST;
      c.node()->flags &= static_cast<uint8_t>(~NODE_INSERTED);
      ++s->active_nodes;
    }
    bandb_prune_active_nodes(s);
    s->prune_pending = 0;
    if (s->tree.no_basis == 0) bandb_switch_node(s, 1, nullptr);
    a->resolve = 0;
  } else if (a->resolve == 1) {
    const double R = c.multi ? s->tree.tree_cutoff[s->tree.current_tree] : s->cutoff;
    // Fixings or branching may have lifted the bound to the cutoff, and then another solve would
    // be wasted.
    if (R <= c.node()->bound) {
      const int rc = node_fathom(c.cur, s);
      a->resolve = 0;
      if (rc != 0) {
        *stop = 1;
        return rc;
      }
    } else {
      // Undoes the decrement made on entry, since the node is open again.
      ++s->active_nodes;
      s->basis_state = 2;
      if (s->tree.no_basis == 0) {
        if (c.is_root) {
          node_basis_unref(&s->tree.basis_store, c.node()->basis_slot);
          int32_t dead = 0;
          bandb_switch_node(s, 1, &dead);
          // The switch found the root dead, so there is nothing left to solve again.
          if (dead != 0) {
            a->resolve = 0;
            return 0;
          }
        }
        bandb_release_node_basis(s, c.cur);
      }
      c.node()->basis_slot = -1;
      // Clears the flag set on entry, so the re-solved node comes back here as a fresh one.
      c.node()->flags &= static_cast<uint8_t>(~NODE_INSERTED);
    }
  }
  // Catches a pruning request the earlier block passed over, as at the root or with 5 or fewer
  // active nodes. The gap is measured only after the pruning.
  if (s->prune_pending != 0 && a->resolve == 0) {
    bandb_prune_active_nodes(s);
    s->prune_pending = 0;
    double g = 0;
    int32_t secs = -1;
    bandb_gap_check(s, &g, &secs);
    if (!c.multi && g > 0.0005 && 2 * s->fixed_int_count > ip.nint && s->fixed_int_count > 50 &&
        s->active_nodes < 1000 && s->own_lp_count < 1000 && a->allow_restart != 0)
      a->submip_restart = 1;
  }
  return 0;
}
