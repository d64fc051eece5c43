// The choice of the next node: the search dives into the children of the
// node just branched (held outside the heap), keeps a sibling at hand, sets
// nodes aside in a small reserve while the pool is small, and pops the heap
// only when no dive child is left.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"

namespace {

// The node-pool size from which set-aside nodes go straight into the heap.
constexpr int32_t kReserveBypass = 100000;

// The heap and ref_bound must come from the same tree, since nodes are ranked by the one and
// protected by the other. The methods that move a node do not take it off the list it came from;
// the caller does that.
struct Chooser {
  BnbState* s;
  NodeHeap* heap;
  double ref_bound;  // best bound of the search or the current tree

  BnbNode* at(int32_t i) const { return node_at(&s->tree.pool, i); }
  bool ranks_above(int32_t p, int32_t q) const {
    return heap->better(at(p), at(q), &s->tree.pool) != 0;
  }
  // The list flag goes before the insert, so a node in the heap does not still count as listed.
  int to_heap(int32_t node) {
    at(node)->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
    return heap_insert(heap, node, &s->tree.pool) != 0 ? QVERR_NO_MEMORY : 0;
  }
  // Keeps at most one unprotected node (besides one at the best bound) in
  // the reserve before a new one is appended.
  int trim_reserve() {
    // Slot 0 is protected when its bound is within 1e-7 of ref_bound; the newest entry stays as
    // well. With four entries and slot 0 protected, r[1] and r[2] go to the heap, r[3] slides into
    // slot 1 and the count becomes 2.
    int32_t* r = s->tree.pending_more;
    const int32_t r0 =
        (s->tree.pending_more_count > 0 && std::fabs(at(r[0])->bound - ref_bound) <= 1e-7) ? 1 : 0;
    if (s->tree.pending_more_count < r0 + 2) return 0;
    const int32_t movable = s->tree.pending_more_count - r0 - 1;
    for (int32_t q = 0; q < movable; ++q)
      if (to_heap(r[r0 + q]) != 0) return QVERR_NO_MEMORY;
    for (int32_t q = r0; q + movable < s->tree.pending_more_count; ++q) r[q] = r[q + movable];
    s->tree.pending_more_count -= movable;
    return 0;
  }
  // Trimming comes before the append, so the reserve holds at most three nodes afterwards: a
  // protected one, the newest earlier one and this one.
  int demote(int32_t node) {
    if (s->tree.pool.next_unused < kReserveBypass) {
      if (trim_reserve() != 0) return QVERR_NO_MEMORY;
      s->tree.pending_more[s->tree.pending_more_count++] = node;
      return 0;
    }
    return to_heap(node);
  }
};

}  // namespace

// The choice is left in tree.current_node; *load_basis tells the caller whether a basis must be
// loaded for it. A failed heap insert returns QVERR_NO_MEMORY, and an empty heap with nothing else
// waiting returns QVERR_INTERNAL.
int bandb_choose_next_node(BnbState* state, int32_t dive_over, int32_t* load_basis) {
  BnbState* s = state;
  // Read before basis_state is cleared below; the decision at the end needs the old value.
  const int32_t prev_state = s->basis_state;
  *load_basis = 0;
  const bool multi =
      s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0;
  Chooser ch{s, multi ? &s->tree.tree_heaps[s->tree.current_tree] : &s->tree.heap,
             multi ? s->tree.tree_obj_bound[s->tree.current_tree] : s->best_bound};
  s->basis_state = 0;
  s->tree.previous_node = s->tree.current_node;
  const double sm = s->lp.sense_mult;

  if (dive_over) {
    for (int32_t i = 0; i < s->tree.pending_count; ++i)
      if (ch.to_heap(s->tree.pending_children[i]) != 0) return QVERR_NO_MEMORY;
    s->tree.pending_count = 0;
    // Reserve nodes stay only if their bound lies within one percent of the way from ref_bound to
    // the incumbent. With sm = 1, a bound of 100 and an incumbent of 200, thr is 101: a node at
    // 100.4 stays and one at 101.5 goes to the heap.
    const double inc = multi ? s->tree.tree_incumbent[s->tree.current_tree] : s->incumbent_obj;
    const double thr = 0.01 * inc * sm + 0.99 * ch.ref_bound;
    int32_t kept = 0;
    for (int32_t i = 0; i < s->tree.pending_more_count; ++i) {
      const int32_t node = s->tree.pending_more[i];
      if (ch.at(node)->bound >= thr) {
        if (ch.to_heap(node) != 0) return QVERR_NO_MEMORY;
      } else {
        s->tree.pending_more[kept++] = node;
      }
    }
    s->tree.pending_more_count = kept;
  }

  int32_t chosen = -1;
  bool from_heap = false;
  bool among_dive = false;
  int32_t* c = s->tree.pending_children;
  int32_t k = s->tree.pending_count;
  // Four are cut to three. c[0] survives only if it outranks the rest and its bound differs from
  // that of c[1] by over 0.1 percent; then the lower ranked of c[2] and c[3] leaves. Otherwise
  // c[0] itself leaves.
  if (k == 4) {
    const double b0 = ch.at(c[0])->bound;
    if (ch.ranks_above(c[0], c[1]) && ch.ranks_above(c[0], c[2]) && ch.ranks_above(c[0], c[3]) &&
        std::fabs(b0 - ch.at(c[1])->bound) > 0.001 * std::fabs(b0)) {
      const int32_t pos = ch.ranks_above(c[2], c[3]) ? 3 : 2;
      if (ch.demote(c[pos]) != 0) return QVERR_NO_MEMORY;
      if (pos == 2) c[2] = c[3];
    } else {
      if (ch.demote(c[0]) != 0) return QVERR_NO_MEMORY;
      c[0] = c[1];
      c[1] = c[2];
      c[2] = c[3];
    }
    k = 3;
    s->tree.pending_count = 3;
  }
  bool pick_pair = false;
  if (k == 3) {
    const BnbNode* n0 = ch.at(c[0]);
    const BnbNode* n1 = ch.at(c[1]);
    const double gap01 = std::fabs(n0->bound - n1->bound);
    bool back = false;
    if (ch.ranks_above(c[0], c[1]) && ch.ranks_above(c[0], c[2])) {
      if (multi) {
        back = gap01 > 0.001 * std::fabs(n0->bound);
      } else if (s->cutoff >= 1e30) {
        back = gap01 > 0.001 * std::fabs(n0->bound) && n0->nfrac <= n1->nfrac + 5;
      } else {
        // Either gap test is enough. With n0 at 10000 and the cutoff at 10004, the first asks for
        // a gap above 2.5 and the second above 10, so a gap of 3 passes.
        back = ((std::fabs(n0->bound - s->cutoff) + 1) * 0.5 < gap01 ||
                0.001 * std::fabs(n0->bound) < gap01) &&
               n0->nfrac <= n1->nfrac + 100;
      }
    }
    if (back) {
      const int32_t c0 = c[0], c1 = c[1], c2 = c[2];
      s->tree.pending_count = 0;
      if (s->tree.pool.next_unused >= kReserveBypass) {
        if (ch.to_heap(c1) != 0 || ch.to_heap(c2) != 0) return QVERR_NO_MEMORY;
      } else {
        // One trim serves both appends; c2 goes in last and is therefore the first to be taken out
        // again.
        if (ch.trim_reserve() != 0) return QVERR_NO_MEMORY;
        s->tree.pending_more[s->tree.pending_more_count++] = c1;
        s->tree.pending_more[s->tree.pending_more_count++] = c2;
      }
      chosen = c0;
      // Here from_heap means that c0 has a basis slot of its own, which forces *load_basis at the
      // end.
      from_heap = ch.at(c0)->basis_slot != -1;
    } else {
      // k stays 3, so pick_pair alone leads to the choice between the two nodes left.
      if (ch.demote(c[0]) != 0) return QVERR_NO_MEMORY;
      c[0] = c[1];
      c[1] = c[2];
      s->tree.pending_count = 2;
      pick_pair = true;
    }
  }
  if (chosen < 0 && pick_pair) {
    // Between two new children: the key row of their column may say which
    // side keeps the row easy.
    const BnbNode* a = ch.at(c[0]);
    const BnbNode* b = ch.at(c[1]);
    int32_t pick = -1;
    if (!multi && (a->type == 1 || a->type == 2) && (b->type == 1 || b->type == 2) &&
        a->column == b->column && a->column >= 0 && s->tree.col_key_row != nullptr &&
        s->tree.branch_rule != 2) {
      const int32_t j = a->column;
      const int32_t r = s->tree.col_key_row[j];
      // Key rows are numbered from 1, hence the r - 1 below; a number out of range leaves pick at
      // -1 and the ranking decides.
      if (r >= 1 && r <= s->lp.nrows && s->lp.row_matrix != nullptr) {
        const LMatrix* R = s->lp.row_matrix;
        double coef = 0;
        bool in_row = false;
        for (int32_t q = R->start[r - 1]; q < R->start[r]; ++q)
          if (R->index[q] == j) {
            coef = R->value[q];
            in_row = true;
          }
        const double sg = s->lp.row_type[r - 1] == RC_GUB_REV ? -1.0 : 1.0;
        // Type 1 lowers the column's upper bound and type 2 raises its lower bound; the wanted
        // side is the one that pushes sg * coef * x down. A coefficient of 3 asks for type 1, but
        // for type 2 in an RC_GUB_REV row.
        const uint8_t want = (!in_row || sg * coef > 0) ? 1 : 2;
        pick = a->type == want ? 0 : 1;
      }
    }
    if (pick < 0) pick = ch.ranks_above(c[0], c[1]) ? 0 : 1;
    chosen = c[pick];
    // The node not taken moves to slot 0 and stays pending, where the next call finds it.
    c[0] = c[1 - pick];
    s->tree.pending_count = 1;
    among_dive = true;
  } else if (chosen < 0 && k == 2) {
    const int32_t pick = ch.ranks_above(c[0], c[1]) ? 0 : 1;
    chosen = c[pick];
    c[0] = c[1 - pick];
    s->tree.pending_count = 1;
    among_dive = true;
  } else if (chosen < 0 && k == 1) {
    chosen = c[0];
    s->tree.pending_count = 0;
    among_dive = true;
  } else if (chosen < 0 && k == 0) {
    s->tree.dive_length = 1;
    from_heap = true;
    if (s->tree.pending_more_count > 0) {
      // The reserve is emptied from its newest end before the heap is touched. from_heap is true
      // for these nodes too, so they do not continue from the LP's present basis merely because
      // prev_state is 4.
      chosen = s->tree.pending_more[--s->tree.pending_more_count];
    } else if (heap_pop_best(ch.heap, &chosen, &s->tree.pool) != 0) {
      s->tree.current_node = -1;
      return QVERR_INTERNAL;
    }
  }
  BnbNode* node = ch.at(chosen);
  node->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
  // A return to c[0] of three neither lengthens the dive nor resets it.
  if (among_dive) ++s->tree.dive_length;
  s->tree.current_node = chosen;
  // Exactly one of the two outcomes is set. A node without a parent may skip the load even when it
  // came from the heap, and for it the old states 1 and 2 are enough as well as 4.
  if ((!from_heap && prev_state == 4) ||
      (node->parent < 0 && (prev_state == 4 || prev_state == 1 || prev_state == 2)))
    s->basis_state = 2;
  else
    *load_basis = 1;
  return 0;
}
