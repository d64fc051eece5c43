// Branching on a disjunction at a shallow node: from the weights that hold
// integer columns at their bounds (the node's reduced-cost pairs, or the
// reduced costs saved at the root), a set of columns is listed whose
// release should cost more than the chosen column's branching. Child A
// keeps every listed column at its bound; child B carries the "BRANCH" row
// saying that at least one of them leaves its bound.
//
// The row holds only inside B's subtree. It enters the pool inactive and
// flagged as kept (never slack-tested, deactivated or reactivated by the
// pool's own scans), and B's own change is that row: the node switch
// activates it on entering B's subtree and deactivates it on leaving, so
// no other part of the tree ever sees it.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

constexpr int32_t kMaxNfrac = 32767;
constexpr int32_t kPendingCap = 4;
constexpr double kTinyWeight = 1e-5;

struct Weighted {
  int32_t index;  // pair index (inner node) or column (root)
  float weight;
};

bool is_tree_root(const BnbState* s, int32_t node) {
  if (node == s->tree.root_node) return true;
  return s->tree.ntrees > 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0 &&
         node == s->tree.tree_root[s->tree.current_tree];
}

NodeHeap* current_heap(BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0)
    return &s->tree.tree_heaps[s->tree.current_tree];
  return &s->tree.heap;
}

int16_t clamp_nfrac(int32_t nfrac) {
  return static_cast<int16_t>(std::min(std::max(nfrac, 0), kMaxNfrac));
}

bool incumbent_known(const BnbState* s) {
  const QuorvModel* m = s->model;
  return m != nullptr && m->mipsol != nullptr && m->mipsol->MIPstatus == QV_STATUS_FEASIBLE;
}

// The least rise of the node's relaxation when one listed column leaves its
// bound by one, from the node's own reduced costs: each entry's cost of one
// step away from the bound it is held at (0 when the sign gives none). A
// bound for child B that holds whatever the weights were made of.
double least_release_cost(const BnbState* s, int32_t count, const int32_t* list) {
  const double* rc = s->snapshot.reduced_costs;
  if (rc == nullptr || count <= 0) return 0.0;
  const double sm = s->lp.sense_mult;
  double least = HUGE_VAL;
  for (int32_t i = 0; i < count; ++i) {
    const bool at_lower = list[i] >= 0;
    const int32_t c = at_lower ? list[i] : -1 - list[i];
    if (c < 0 || c >= s->lp.ncols) return 0.0;
    const double d = sm * rc[c];
    least = std::min(least, std::max(at_lower ? d : -d, 0.0));
  }
  return least < HUGE_VAL ? least : 0.0;
}

}  // namespace

void node_collect_disjunction_columns(BnbState* state, int32_t* out_count, int32_t* list,
                                      int32_t j, int32_t floor, double L,
                                      const ChosenChildBounds* cb, const BranchRcPairs* pairs,
                                      int32_t* scratch, int32_t root, double* out_obj) {
  (void)floor;
  (void)scratch;
  BnbState* s = state;
  *out_count = 0;
  const double sm = s->lp.sense_mult;
  if (out_obj != nullptr) *out_obj = sm * L;
  const BbIpData& ip = s->ip;
  const int32_t k = j >= 0 && j < s->lp.ncols ? ip.col_to_int[j] : -1;
  if (k < 0) return;
  if (root == 0 && (pairs == nullptr || pairs->count <= 0)) return;
  if (root != 0 && (s->root_rc_saved == 0 || s->root_rc_up == nullptr ||
                    s->root_rc_down == nullptr))
    return;

  // 2. The reference: the incumbent, a user cutoff, or the dive limit.
  double R = s->tree.dive_limit;
  bool inc = false;
  if (incumbent_known(s)) {
    R = s->cutoff;
    inc = true;
  }
  if (s->use_cutoff_obj != 0 && s->cutoff_obj * sm < R) {
    R = s->cutoff_obj * sm;
    inc = true;
  }
  const double gap = std::fabs(R - sm * L);
  const double scale = inc ? gap : std::fabs(L);

  // 3. What branching on j is expected to cost.
  const double dn = cb != nullptr && cb->down_done ? std::fabs(cb->down_obj - L)
                                                   : (ip.pc_down != nullptr ? ip.pc_down[k] : 0.0);
  const double up = cb != nullptr && cb->up_done ? std::fabs(cb->up_obj - L)
                                                 : (ip.pc_up != nullptr ? ip.pc_up[k] : 0.0);
  const double hi = std::max(dn, up), lo = std::min(dn, up);

  try {
    // 4. Early exits of an inner node.
    if (root == 0) {
      double largest = 0.0;
      for (int32_t i = 0; i < pairs->count; ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(pairs->items[i].d)));
      if (largest < hi || lo >= 0.01 * scale || (!inc && 10.0 * largest < scale)) return;
    }

    // 5. Weights at or above the chosen column's cost.
    const double thr = std::max(hi, kTinyWeight);
    std::vector<Weighted> kept;
    int32_t open = 0;
    if (root == 0) {
      // The columns the pair list left out (weights of at most 1e-6) are open too.
      int32_t unfixed = 0;
      for (int32_t q = 0; q < ip.nint; ++q)
        if (ip.int_lower[q] != ip.int_upper[q]) ++unfixed;
      int32_t listed_open = 0;
      for (int32_t i = 0; i < pairs->count; ++i) {
        const int32_t c = pairs->items[i].column;
        const int32_t q = c >= 0 && c < s->lp.ncols ? ip.col_to_int[c] : -1;
        if (q < 0 || ip.int_lower[q] == ip.int_upper[q]) continue;
        ++listed_open;
        const double w = std::fabs(static_cast<double>(pairs->items[i].d));
        if (c != j && w >= thr) kept.push_back({i, static_cast<float>(w)});
      }
      open = std::max(unfixed - listed_open, 0) + listed_open;
    } else {
      for (int32_t q = 0; q < ip.nint; ++q) {
        if (ip.int_lower[q] == ip.int_upper[q]) continue;
        ++open;
        const int32_t c = ip.int_list[q];
        const double w = std::max(-static_cast<double>(s->root_rc_down[c]),
                                  static_cast<double>(s->root_rc_up[c]));
        if (c != j && w >= thr) kept.push_back({c, static_cast<float>(w)});
      }
    }
    const int32_t nkept = static_cast<int32_t>(kept.size());
    if (nkept < 2) return;

    // 6. Largest first; ties by index so the order never depends on the sort.
    std::sort(kept.begin(), kept.end(), [](const Weighted& a, const Weighted& b) {
      if (a.weight != b.weight) return a.weight > b.weight;
      return a.index < b.index;
    });
    const double w0 = kept[0].weight;
    if (w0 <= hi) return;

    // 7. The threshold.
    double T;
    if (!inc) {
      T = 4.0 * hi;
    } else {
      const double a = std::min(hi, std::max(std::min(scale / 10.0, hi), 2.0 * lo));
      const double b = std::max(lo, scale / 50.0);
      T = b < 2.0 * a ? 2.0 * b : 4.0 * a;
    }

    // 8. The scan.
    const double step = s->obj_step_divisor;
    int32_t t = 0;
    for (int32_t i = 0; i < nkept; ++i) {
      const double w = kept[i].weight;
      if (!(w >= T)) break;
      enum { kTake, kStop, kTestX, kTestY } next;
      if (inc) {
        if (2.9 * w < scale) break;
        if (step > 0)
          next = w >= 0.01 * scale ? kTake : kTestX;
        else
          next = kTestY;
      } else if (step > 0) {
        if (w < 10.0 * step || (open < 2 * i && (w < 100.0 * step || 10.0 * w < w0)) ||
            (w < 1e-4 * scale && nkept < 10 * i))
          next = kTestX;
        else
          next = kTake;
      } else {
        next = kTestY;
      }
      if (next == kTestX) {
        if (10 * i <= open)
          next = kTake;
        else if (2 * i <= nkept)
          next = w < 1e-4 * scale ? kStop : kTake;
        else
          next = kStop;
      } else if (next == kTestY) {
        next = kTake;
        if (w >= 1e-4 * std::fabs(scale)) {
          if (inc) {
            if (w >= 0.01 * gap) next = kTake;
          } else if (w0 <= 2.0 * w || w >= 0.001 * scale) {
            next = kTake;
          }
        }
        if (open < 10 * i && (nkept < 2 * i || w < 1e-4 * scale)) next = kStop;
      }
      if (next == kStop) break;
      t = i + 1;
    }
    if (t == 0) return;
    double last = kept[t - 1].weight;

    // 9. Minimum size.
    if (root == 0 || lo >= 0.01 * scale) {
      if (t < std::max(std::min(open / 10, 100), nkept / 10)) return;
      if (lo >= 0.01 * scale && t < nkept / 4) return;
    }

    // 10. Cut-back of a long list of small weights.
    if ((!inc || 10.0 * last < scale) && 2 * t >= open && 10.0 * last < scale && nkept > 10) {
      const int32_t s0 = std::min(nkept, open / 2);
      const int32_t e = std::min(t, nkept - 1);
      const double ref = kept[std::min(s0, nkept - 1)].weight;
      int32_t i = s0;
      while (i < e && 2.0 * kept[i + 1].weight <= ref) ++i;
      if (i >= 1 && i < t) {
        t = i;
        last = kept[t - 1].weight;
      }
    }

    // 11. The list. The side a column is held at is read from the node's
    // point, not from the weight's sign (a switching binary's weight takes
    // its column's cost, and a side read wrongly leaves the point inside
    // the second child, which then splits the same way again and again);
    // a column off its bounds is held at neither. Every listed column sits
    // at its listed bound in the point, so the second child's row cuts the
    // point off.
    const double* x = s->snapshot.x;
    if (x == nullptr) return;
    const double tol = std::max(s->int_tol, 1e-9);
    int32_t w = 0;
    for (int32_t i = 0; i < t; ++i) {
      const int32_t c = root == 0 ? pairs->items[kept[i].index].column : kept[i].index;
      const int32_t q = ip.col_to_int[c];
      if (std::fabs(x[c] - ip.int_lower[q]) <= tol)
        list[w++] = c;
      else if (std::fabs(x[c] - ip.int_upper[q]) <= tol)
        list[w++] = -1 - c;
    }
    if (w < 2) return;
    t = w;
    *out_count = t;
    // Child B's bound: the node's relaxation plus the least cost of one
    // listed column leaving its bound, read from the node's own reduced
    // costs (the weights may include what a switched column adds).
    if (root == 0 && out_obj != nullptr) *out_obj = sm * L + least_release_cost(s, t, list);
  } catch (const std::bad_alloc&) {
    *out_count = 0;
  }
}

int node_add_branch_cut(BnbState* state, int32_t k, const int32_t* list, int32_t* index_area,
                        double* value_area, int32_t* cut) {
  BnbState* s = state;
  *cut = -1;
  double rhs = 1.0;
  int32_t nnz = 0;
  for (int32_t i = 0; i < k; ++i) {
    const bool at_lower = list[i] >= 0;
    const int32_t c = at_lower ? list[i] : -1 - list[i];
    const int32_t q = c >= 0 && c < s->lp.ncols ? s->ip.col_to_int[c] : -1;
    if (q < 0) return 0;
    index_area[nnz] = c;
    if (at_lower) {
      value_area[nnz] = 1.0;
      rhs += s->ip.int_lower[q];
    } else {
      value_area[nnz] = -1.0;
      rhs -= s->ip.int_upper[q];
    }
    ++nnz;
  }
  if (nnz == 0) return 0;
  // The pool wants its rows ordered by column.
  std::vector<int32_t> order(static_cast<size_t>(nnz));
  for (int32_t i = 0; i < nnz; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return index_area[a] < index_area[b]; });
  std::vector<int32_t> idx(static_cast<size_t>(nnz));
  std::vector<double> val(static_cast<size_t>(nnz));
  for (int32_t i = 0; i < nnz; ++i) {
    idx[i] = index_area[order[i]];
    val[i] = value_area[order[i]];
  }
  int32_t added = 0;
  // No right-hand side array: a single entry is never taken as a global bound.
  if (divbandb_add_cut(s, 1, -1, s->zero_tol, rhs, nnz, idx.data(), val.data(), &added, 0,
                       nullptr, 0, CUT_TAG_BRANCH) != 1)
    return 0;
  int32_t count = 0;
  cutpool_get_count(s->model, &count, nullptr);
  const int32_t pos = count - 1;
  const uint8_t kept = CUT_FLAG_KEPT;
  cutpool_set_cut_flags(s->model, 1, &pos, &kept);
  cutpool_deactivate_cuts(s->model, 1, &pos);
  *cut = pos;
  return 1;
}

int node_branch_on_disjunction(BnbState* state, int32_t p, int32_t nfrac, double f, int32_t j,
                               int32_t k, const int32_t* list, int32_t* made,
                               int32_t* j_not_listed, int32_t* out_a, int32_t* out_b,
                               double obj) {
  BnbState* s = state;
  NodePool* pool = &s->tree.pool;
  BbIpData& ip = s->ip;
  *made = 1;
  *j_not_listed = 0;
  *out_a = -1;
  *out_b = -1;
  try {
    // The list lies in the state's work area, which filing the row may move.
    const int32_t count = k;
    const std::vector<int32_t> entries(list, list + std::max(count, 0));
    list = entries.data();
    std::vector<int32_t> index(static_cast<size_t>(std::max(count, 1)));
    std::vector<double> value(static_cast<size_t>(std::max(count, 1)));
    int32_t cut = -1;
    if (node_add_branch_cut(s, count, list, index.data(), value.data(), &cut) == 0) {
      *made = 0;
      return QVERR_OK;
    }
    int32_t a = -1, b = -1;
    if (node_pool_alloc(pool, &a) != QVERR_OK || node_pool_alloc(pool, &b) != QVERR_OK)
      return QVERR_NO_MEMORY;
    BnbNode* parent = node_at(pool, p);
    BnbNode* A = node_at(pool, a);
    BnbNode* B = node_at(pool, b);
    node_init(A, parent, parent->depth + 1, pool);
    node_init(B, parent, parent->depth + 1, pool);
    const double sm = s->lp.sense_mult;
    double limit = s->tree.dive_limit;
    if (s->use_cutoff_obj != 0 && s->cutoff_obj * sm > limit) limit = s->cutoff_obj * sm;
    s->branch_count += 2;
    s->active_nodes += 2;
    parent->flags |= NODE_CHILD1 | NODE_CHILD2;
    parent->child1 = a;
    parent->child2 = b;
    const double mt = s->tree.ntrees > 0 ? bnb_multitree_bound_sum(s, s->tree.current_tree) : 0.0;
    const double parent_bound = parent->bound;

    if (!is_tree_root(s, p) && parent->parent != -1) B->bound = std::max(B->bound, obj);
    if (s->nonlinear == 0) {
      if (A->basis_slot >= 0) node_basis_ref(&s->tree.basis_store, A->basis_slot);
      if (B->basis_slot >= 0) node_basis_ref(&s->tree.basis_store, B->basis_slot);
    }
    A->nfrac = clamp_nfrac(nfrac);
    B->nfrac = clamp_nfrac(nfrac);
    A->type = 0;
    A->column = -1;
    B->type = 7;
    B->column = s->lp.nrows + cut;
    *j_not_listed = 1;

    bool own_used = false;
    for (int32_t i = 0; i < count; ++i) {
      const bool at_upper = list[i] < 0;
      const int32_t c = at_upper ? -1 - list[i] : list[i];
      const int32_t q = ip.col_to_int[c];
      if (q < 0 || ip.int_lower[q] == ip.int_upper[q]) continue;
      ip.int_flags[q] |= IP_FLAG_BRANCHED;
      A = node_at(pool, a);
      B = node_at(pool, b);
      if (c == j) {
        *j_not_listed = 0;
        const double pu = ip.pc_up != nullptr ? ip.pc_up[q] : 0.0;
        const double pd = ip.pc_down != nullptr ? ip.pc_down[q] : 0.0;
        if (at_upper) {
          A->estimate = static_cast<float>(std::fabs(1.0 - f) * pu);
          B->estimate = static_cast<float>(std::fabs(f) * pd);
        } else {
          B->estimate = static_cast<float>(std::fabs(1.0 - f) * pu);
          A->estimate = static_cast<float>(std::fabs(f) * pd);
        }
      }
      if (s->col_lower[c] == 0.0 && s->col_upper[c] == 1.0) {
        int32_t e = -1;
        if (node_entry_alloc(pool, &e) != QVERR_OK) return QVERR_NO_MEMORY;
        A = node_at(pool, a);
        pool->entries[e].code = at_upper ? c : ~c;
        pool->entries[e].next = A->entries;
        A->entries = e;
        continue;
      }
      if (!own_used) {
        own_used = true;
        A->column = c;
        A->frac = 0.5f;
        if (at_upper) {
          A->type = NODE_TYPE_UP;
          A->old_bound = ip.int_lower[q];
          A->new_bound = ip.int_upper[q];
        } else {
          A->type = NODE_TYPE_DOWN;
          A->old_bound = ip.int_upper[q];
          A->new_bound = ip.int_lower[q];
        }
        continue;
      }
      // A further general integer: a single-child record above A.
      int32_t r = -1;
      if (node_pool_alloc(pool, &r) != QVERR_OK) return QVERR_NO_MEMORY;
      BnbNode* R = node_at(pool, r);
      parent = node_at(pool, p);
      node_init(R, parent, parent->depth + 1, pool);
      R->basis_slot = -1;
      R->entries = -1;
      node_insert_parent(pool, parent->child1, r);
      R = node_at(pool, r);
      R->flags |= NODE_INSERTED | NODE_CHILD1;
      R->column = c;
      R->frac = 0.5f;
      if (at_upper) {
        R->type = NODE_TYPE_UP;
        R->old_bound = ip.int_lower[q];
        R->new_bound = ip.int_upper[q];
      } else {
        R->type = NODE_TYPE_DOWN;
        R->old_bound = ip.int_upper[q];
        R->new_bound = ip.int_lower[q];
      }
    }
    *out_a = a;
    *out_b = b;

    if (heap_insert(current_heap(s), b, pool) != QVERR_OK) return QVERR_NO_MEMORY;
    if (*j_not_listed == 0) {
      const bool dive = mt + parent_bound <= limit || limit <= s->best_bound ||
                        s->status == BNB_HAS_INCUMBENT;
      if (dive && s->tree.pending_count + 1 <= kPendingCap) {
        s->tree.pending_children[s->tree.pending_count++] = a;
        node_at(pool, a)->flags |= NODE_ON_LIST;
      } else if (heap_insert(current_heap(s), a, pool) != QVERR_OK) {
        return QVERR_NO_MEMORY;
      }
      return bandb_grow_work_arrays(s);
    }
    // The caller branches A on j at once: A is no node of its own to solve.
    A = node_at(pool, a);
    A->flags |= NODE_INSERTED;
    if (s->nonlinear == 0 && A->basis_slot >= 0)
      node_basis_unref(&s->tree.basis_store, A->basis_slot);
    --s->branch_count;
    --s->active_nodes;
    return QVERR_OK;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
