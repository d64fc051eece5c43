// Set-row re-branching under branching rule 2: right after a binary column j
// has been branched on, one of its fresh children may be branched again on a
// GUB row through j. The row's unfixed binaries are split into two groups and
// each of the two new children fixes one group; at most one binary of the row
// can be one, so every point of the parent lies in one of the children.
//
// A GUB row of class 3 reads sum <= 1 once the binaries with coefficient -1
// are complemented; a class-15 row is stored with the opposite sign, so its
// coefficients are read as -a. "At zero" below means the complemented value.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// A row with fewer unfixed binaries besides j is not worth two children.
constexpr int32_t kMinRowBinaries = 5;
// A row with this many more unfixed binaries wins a tie in candidates.
constexpr int32_t kTotalMargin = 10;
constexpr int32_t kMaxNfrac = 32767;

int32_t orientation(uint8_t row_class) {
  if (row_class == RC_GUB) return 1;
  if (row_class == RC_GUB_REV) return -1;
  return 0;
}

bool unfixed_binary(const BnbState* s, int32_t c) {
  const int32_t k = s->ip.col_to_int[c];
  return k >= 0 && s->ip.int_lower[k] == 0 && s->ip.int_upper[k] == 1;
}

// The row may be made an equality in one child: it binds as an inequality
// and the model holds it as one.
bool row_may_tighten(const BnbState* s, int32_t r) {
  if (s->lp.row_sense[r] == BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0)
    return false;
  const char* types = s->model != nullptr ? s->model->rowTypes : nullptr;
  return types == nullptr || types[r] != 'E';
}

// Candidate counts of one row through j.
struct RowScore {
  int32_t row = -1;
  int32_t total = 0;  // unfixed binaries other than j
  int32_t cand = 0;   // those among the branching candidates
  double lo = 0.0;    // least and largest distance from the candidates' zero
  double hi = 0.0;    // side, over the candidates from the second one on
};

RowScore score_row(const BnbState* s, int32_t r, int32_t j, const int32_t* scratch,
                   const double* values) {
  const LMatrix* rm = s->lp.row_matrix;
  const int32_t sigma = orientation(s->lp.row_type[r]);
  RowScore out;
  out.row = r;
  for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
    const int32_t c = bb_entry_column(rm->index[p]);
    if (c == j || !unfixed_binary(s, c)) continue;
    ++out.total;
    if (scratch[c] <= 0) continue;
    ++out.cand;
    const double x = values[scratch[c] - 1];
    const double d = sigma * rm->value[p] >= 0.0 ? x : 1.0 - x;
    if (out.cand == 2) {
      out.lo = d;
      out.hi = d;
    } else if (out.cand > 2) {
      out.lo = std::min(out.lo, d);
      out.hi = std::max(out.hi, d);
    }
  }
  return out;
}

bool better_row(const RowScore& r, const RowScore& kept) {
  if (r.cand <= 1) return false;
  if (kept.row < 0 || r.cand > kept.cand) return true;
  if (r.cand != kept.cand) return false;
  return (r.hi < kept.hi && r.lo > kept.lo) || kept.total < r.total - kTotalMargin;
}

// Score order, larger first; equal scores keep the row's entry order so
// that the split repeats on every machine.
bool pair_before(const ScorePair& a, const ScorePair& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.index < b.index;
}

NodeHeap* current_heap(BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0)
    return &s->tree.tree_heaps[s->tree.current_tree];
  return &s->tree.heap;
}

// Pushes a change entry with `code` at the head of the node's chain. 0 or 2001.
int push_entry(BnbState* s, int32_t node, int32_t code) {
  int32_t e = -1;
  if (node_entry_alloc(&s->tree.pool, &e) != QVERR_OK) return QVERR_NO_MEMORY;
  BnbNode* rec = node_at(&s->tree.pool, node);
  s->tree.pool.entries[e].code = code;
  s->tree.pool.entries[e].next = rec->entries;
  rec->entries = e;
  return QVERR_OK;
}

}  // namespace

int32_t node_set_branch_row(BnbState* state, int32_t j, int32_t* scratch, ScorePair* out_pairs,
                            int32_t count, const int32_t* columns, const double* values,
                            int32_t* out_row_side, int32_t* out_j_side) {
  *out_row_side = 0;
  *out_j_side = 0;
  const int32_t n = state->lp.ncols;
  const LMatrix* rm = state->lp.row_matrix;
  const QuorvModel* model = state->model;
  if (state->tree.set_map == nullptr || state->tree.branch_side == nullptr || rm == nullptr ||
      model == nullptr || state->lp.row_type == nullptr)
    return -1;
  if (j < 0 || j >= n || !unfixed_binary(state, j) || state->tree.set_map[j] <= 0) return -1;

  std::memset(scratch, 0, static_cast<size_t>(n) * sizeof(int32_t));
  for (int32_t i = 0; i < count; ++i) scratch[columns[i]] = i + 1;

  RowScore kept;
  for (int32_t q = model->colStart[j]; q < model->colStart[j] + model->colLen[j]; ++q) {
    const int32_t r = model->rowIndex[q];
    if (orientation(state->lp.row_type[r]) == 0) continue;
    const RowScore row = score_row(state, r, j, scratch, values);
    if (better_row(row, kept)) kept = row;
  }
  if (kept.row < 0 || kept.cand < 2 || kept.total < kMinRowBinaries) return -1;

  const int32_t r = kept.row;
  const int32_t sigma = orientation(state->lp.row_type[r]);
  const int32_t first = rm->start[r];
  const int32_t len = rm->start[r + 1] - first;
  if (len > n) return -1;
  int32_t* side = state->tree.branch_side;
  int32_t k = 0;
  for (int32_t p = 0; p < len; ++p) {
    side[p] = 0;
    const int32_t c = bb_entry_column(rm->index[first + p]);
    const double a = sigma * rm->value[first + p];
    if (c == j) {
      *out_j_side = a > 0.0 ? 1 : 0;
      continue;
    }
    if (!unfixed_binary(state, c) || scratch[c] <= 0) continue;
    const double x = values[scratch[c] - 1];
    out_pairs[k++] = {p, static_cast<float>(std::min(x, 1.0 - x))};
  }
  std::sort(out_pairs, out_pairs + k, pair_before);

  const int32_t total = kept.total;
  int32_t s1 = 1, s2 = 1;
  // With every unfixed binary a candidate the two groups are balanced;
  // otherwise the candidates form the first group and the rest the second.
  for (int32_t i = 0; i < k; ++i) {
    int32_t& entry = side[out_pairs[i].index];
    if (i == 0) {
      entry = 1;
    } else if (i == 1) {
      entry = k < total ? 1 : -1;
    } else if (s1 < s2 || k < total) {
      entry = 1;
      ++s1;
    } else {
      entry = -1;
      ++s2;
    }
  }
  for (int32_t p = 0; p < len; ++p) {
    const int32_t c = bb_entry_column(rm->index[first + p]);
    if (c == j || !unfixed_binary(state, c) || scratch[c] > 0) continue;
    if (s1 < s2 && total <= k) {
      side[p] = 1;
      ++s1;
    } else {
      side[p] = -1;
      ++s2;
    }
  }
  if (row_may_tighten(state, r)) *out_row_side = (s1 < s2 && total <= k) ? 1 : -1;
  return r;
}

int node_set_branch_children(BnbState* state, int32_t p, int32_t nfrac, int32_t j, int32_t r,
                             double estimate_first, double estimate_second, int32_t row_side) {
  NodePool* pool = &state->tree.pool;
  const int32_t n = state->lp.ncols, m = state->lp.nrows;
  const LMatrix* rm = state->lp.row_matrix;
  if (rm == nullptr || state->tree.branch_side == nullptr || r < 0 || r >= m) return QVERR_INTERNAL;

  int32_t a = -1, b = -1;
  if (node_pool_alloc(pool, &a) != QVERR_OK) return QVERR_NO_MEMORY;
  if (node_pool_alloc(pool, &b) != QVERR_OK) {
    node_release(pool, node_at(pool, a));
    return QVERR_NO_MEMORY;
  }
  BnbNode* parent = node_at(pool, p);
  node_init(node_at(pool, a), parent, parent->depth + 1, pool);
  node_init(node_at(pool, b), parent, parent->depth + 1, pool);
  state->active_nodes += 2;
  parent->flags |= NODE_CHILD1 | NODE_CHILD2;
  parent->child1 = a;
  parent->child2 = b;

  if (state->nonlinear == 0 && parent->basis_slot >= 0) {
    node_basis_ref(&state->tree.basis_store, parent->basis_slot);
    node_basis_ref(&state->tree.basis_store, parent->basis_slot);
  }

  const int16_t nf = static_cast<int16_t>(std::min(std::max(nfrac, 0), kMaxNfrac));
  BnbNode* first = node_at(pool, a);
  BnbNode* second = node_at(pool, b);
  first->estimate = static_cast<float>(estimate_first);
  second->estimate = static_cast<float>(estimate_second);
  first->frac = second->frac = 0.5f;
  first->nfrac = second->nfrac = nf;
  first->type = second->type = NODE_TYPE_SET_SIDE;
  first->column = ~r;
  second->column = ~(m + r);
  first->old_bound = first->new_bound = 0;
  second->old_bound = second->new_bound = 0;

  const int32_t sigma = orientation(state->lp.row_type[r]);
  const int32_t start = rm->start[r];
  for (int32_t q = start; q < rm->start[r + 1]; ++q) {
    const int32_t c = bb_entry_column(rm->index[q]);
    if (c == j || !unfixed_binary(state, c)) continue;
    // A binary read with a nonpositive coefficient is complemented: its
    // zero side is one.
    const int32_t code = sigma * rm->value[q] <= 0.0 ? c : ~c;
    const int32_t target = state->tree.branch_side[q - start] == 1 ? a : b;
    if (push_entry(state, target, code) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  if (row_side != 0 && row_may_tighten(state, r)) {
    if (push_entry(state, row_side > 0 ? a : b, n + r) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  // Queued once the records are complete: the heap orders by them.
  const double sm = state->lp.sense_mult;
  double limit = state->tree.dive_limit;
  if (state->use_cutoff_obj != 0 && state->cutoff_obj * sm > limit) limit = state->cutoff_obj * sm;
  const double mt = bnb_multitree_bound_sum(state, state->tree.current_tree);
  const bool to_heap =
      (limit < mt + node_at(pool, p)->bound && state->best_bound < limit &&
       state->status != BNB_HAS_INCUMBENT) ||
      state->tree.pending_count > 2;
  if (to_heap) {
    NodeHeap* heap = current_heap(state);
    if (heap_insert(heap, a, pool) != QVERR_OK || heap_insert(heap, b, pool) != QVERR_OK)
      return QVERR_NO_MEMORY;
  } else {
    for (const int32_t c : {a, b}) {
      state->tree.pending_children[state->tree.pending_count++] = c;
      node_at(pool, c)->flags |= NODE_ON_LIST;
    }
  }

  return QVERR_OK;
}
