// Branching at a solved node: the reduced-cost pairs of a shallow node, the
// strong-branching decision, the candidate list with its tightening, the
// selection passes over the candidate classes and the children of the
// chosen column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Pool size up to which tightening and closed candidates ask for a re-solve.
constexpr int32_t kRecordsForResolve = 100000;
constexpr int32_t kPairDepth = 10;

struct PairList {
  BranchRcPairs list{0, nullptr};
  ~PairList() { mem_release(&list.items); }
};

// Reduced cost of integer index k for the pair list: a switching binary
// also answers for the column it switches.
double pair_cost(const BnbState* state, int32_t j, const double* rc) {
  double d = rc[j];
  const SemicontList& sc = state->semicont;
  if (state->lp.col_flags != nullptr && (state->lp.col_flags[j] & BB_COL_SWITCHING) != 0 &&
      sc.pair_of != nullptr && sc.pair_of[j] > 0) {
    const SemicontPair& pair = sc.pairs[sc.pair_of[j] - 1];
    const double sm = state->lp.sense_mult;
    if (pair.binary == j) {
      const double d2 = rc[pair.column];
      if (sm * d2 > 0.0) d = std::max(d, pair.ratio * d2 * sm);
    }
  }
  return d;
}

// Signed reduced costs of the unfixed integer columns of a shallow node,
// kept for the disjunction attempt of the child creation when one of them
// is worth a look.
void collect_rc_pairs(BnbState* state, const BnbNode* node, PairList* out) {
  if (node->depth > kPairDepth || node->parent == -1 || state->lp.has_nonlinear != 0 ||
      state->tree.ntrees != 0)
    return;
  if (!(state->is_sub_mip == 0 || state->outer_bound_mode > 1 || state->cutoff < BB_INF)) return;
  const double* rc = state->snapshot.reduced_costs;
  if (rc == nullptr) return;
  const BbIpData& ip = state->ip;
  int32_t listed = 0;
  double largest = 0.0;
  for (int32_t k = 0; k < ip.nint; ++k) {
    if (ip.int_lower[k] == ip.int_upper[k]) continue;
    const double d = pair_cost(state, ip.int_list[k], rc);
    if (std::fabs(d) > 1e-6) {
      ++listed;
      largest = std::max(largest, std::fabs(d));
    }
  }
  if (listed == 0 || largest < 0.01) return;
  // Without room the list is only skipped.
  if (mem_malloc(&out->list.items, listed) != QVERR_OK) return;
  int32_t w = 0;
  for (int32_t k = 0; k < ip.nint; ++k) {
    if (ip.int_lower[k] == ip.int_upper[k]) continue;
    const int32_t j = ip.int_list[k];
    const double d = pair_cost(state, j, rc);
    if (std::fabs(d) > 1e-6) out->list.items[w++] = {static_cast<float>(d), j};
  }
  out->list.count = w;
}

}  // namespace

void bandb_release_node_basis(BnbState* state, int32_t node) {
  BnbNode* rec = node_at(&state->tree.pool, node);
  if (rec == nullptr) return;
  if (rec->basis_slot != -1 && node_basis_refcount(&state->tree.basis_store, rec->basis_slot) == 0)
    node_basis_free_slot(&state->tree.basis_store, rec->basis_slot);
  rec->basis_slot = -1;
}

int node_branch(int32_t node, BnbState* state, int* resolve_out, int32_t second_count,
                int* infeasible_out) {
  *resolve_out = 0;
  *infeasible_out = 0;
  const BnbNode* rec = node_at(&state->tree.pool, node);
  if (rec == nullptr) return QVERR_INTERNAL;
  BbIpData& ip = state->ip;
  const BbLpData& lp = state->lp;
  const int32_t n = lp.ncols, m = lp.nrows;
  const int32_t depth = rec->depth;
  state->tree.branch_ref_bound = (state->tree.ntrees > 0 && state->tree.tree_obj_bound != nullptr &&
                                  state->tree.current_tree >= 0)
                                     ? state->tree.tree_obj_bound[state->tree.current_tree]
                                     : state->best_bound;

  // Reduced-cost pairs for the child creation.
  PairList pairs;
  collect_rc_pairs(state, rec, &pairs);
  const BranchRcPairs* pair_list = pairs.list.count > 0 ? &pairs.list : nullptr;

  // Effort mode.
  const int32_t size_limit = n > 100 * m ? 1000 : (n > 50 * m ? 500 : 250);
  int32_t mode;
  if (state->tree.sb_effort > size_limit && depth > 3) {
    mode = 0;
    state->tree.sb_effort /= 2;
  } else if (state->is_sub_mip != 0) {
    mode = 1;
  } else {
    mode = state->active_nodes > 20000 ? 5 : (state->active_nodes > 10000 ? 3 : 1);
  }

  // Strong branching or not.
  const int32_t level = state->tree.strong_branch_level;
  const int32_t records = state->tree.pool.next_unused;
  const bool considered =
      depth < mode * level ||
      (ip.frac_count <= 4 && state->status != BNB_HAS_INCUMBENT && state->use_cutoff_obj == 0) ||
      (records > 100000 && records / (state->active_nodes + 1) > 50 && mode <= 1 &&
       depth < 3 * level);
  bool strong = considered && level > 0 && (lp.has_nonlinear == 0 || lp.nlp_convex != 0);
  if (strong && n > 2 * ip.nint &&
      ((depth > level / 2 && 2 * state->branch_count < state->lp_count) ||
       (depth > level / 3 + 1 && 3 * state->branch_count < state->lp_count)))
    strong = false;

  // Candidates: the column list is frac_list itself; the integer parts go
  // into the integer work area, the fractional parts into the double one.
  const int32_t first_count = std::max(ip.frac_count, 0);
  const int32_t held = first_count + std::max(second_count, 0);
  if (held > state->work_i32_len || held > state->work_f64_len) return QVERR_INTERNAL;
  int32_t* cols = ip.frac_list;
  int32_t* floors = state->work_i32;
  double* fracs = state->work_f64;
  const double* x = state->snapshot.x;
  std::vector<int32_t> listed(cols, cols + held);
  int32_t count = first_count;
  bbipdata_branch_values(&ip, x, &count, cols, floors, fracs, strong ? 1 : 0);
  if (count == 0 && first_count > 0) {
    std::copy(listed.begin(), listed.begin() + first_count, cols);
    count = first_count;
    bbipdata_branch_values(&ip, x, &count, cols, floors, fracs, 1);
  }
  // The further candidates follow the kept ones.
  int32_t second = std::max(second_count, 0);
  if (second > 0) {
    std::copy(listed.begin() + first_count, listed.end(), cols + count);
    bbipdata_branch_values(&ip, x, &second, cols + count, floors + count, fracs + count, 1);
  }
  double S = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double a = std::fabs(fracs[i]);
    S += std::min(a, 1.0 - a);
  }

  // Tightening of the candidates at the node.
  const bool is_root =
      node == state->tree.root_node ||
      (state->tree.ntrees > 0 && state->tree.tree_root != nullptr &&
       state->tree.current_tree >= 0 && node == state->tree.tree_root[state->tree.current_tree]);
  int32_t at = is_root ? -1 : node;
  int32_t* lower_records = nullptr;
  int32_t* upper_records = nullptr;
  if (!is_root && ip.nint > ip.nbin && state->work_f64_len >= 2 * ip.nint) {
    int32_t* marks = reinterpret_cast<int32_t*>(state->work_f64 + ip.nint);
    // The up records of the chain carry the lower bounds, the down records
    // the upper bounds.
    lower_records = marks;
    upper_records = marks + ip.nint;
    bandb_collapse_chain(state, node, lower_records, upper_records, nullptr, 0, 1, 0);
  }
  int32_t* graph_work = state->work_i32 + held;
  int32_t removed_sum = 0;
  for (;;) {
    const int32_t before = count;
    int error = QVERR_OK;
    int32_t step = node_tighten_candidates(state, at, &at, &count, cols, fracs, floors,
                                           lower_records, upper_records, graph_work, &error);
    if (error != QVERR_OK) return error;
    if (step > 0 && second > 0) {
      // The further candidates close up behind the kept ones.
      std::copy(cols + before, cols + before + second, cols + count);
      std::copy(floors + before, floors + before + second, floors + count);
      std::copy(fracs + before, fracs + before + second, fracs + count);
    }
    if (step >= 0 && second > 0) {
      const int32_t step2 = node_tighten_candidates(state, at, &at, &second, cols + count,
                                                    fracs + count, floors + count, lower_records,
                                                    upper_records, graph_work, &error);
      if (error != QVERR_OK) return error;
      step = step2 < 0 ? step2 : step + step2;
    }
    if (step < 0) {
      bandb_release_node_basis(state, node);
      *infeasible_out = 1;
      return QVERR_OK;
    }
    removed_sum += step;
    if (step == 0) break;
  }
  ip.frac_count = count;
  if (count == 0 || (records < kRecordsForResolve &&
                     (removed_sum >= 21 || (removed_sum >= 2 && removed_sum > count / 4) ||
                      (strong && removed_sum >= 11)))) {
    *resolve_out = 1;
    return QVERR_OK;
  }

  // Selection passes over the candidate classes.
  const int32_t* priority = state->tree.col_priority != nullptr ? state->tree.col_priority
                            : state->model != nullptr     ? state->model->priorities
                                                          : nullptr;
  int32_t permission = 1;
  int driver_resolve = 0;
  int driver_rc = 0;
  int32_t stop = 0;
  ChosenChildBounds chosen{};
  StrongBranchResult* results = nullptr;
  std::vector<StrongBranchResult> result_store;
  if (strong) {
    result_store.resize(1);
    results = result_store.data();
    results->count = 0;
  }
  const int32_t incumbents_before = state->incumbent_count;
  int32_t position = -1;
  int32_t open = 0;
  for (int32_t pass = 0; count > 0; ++pass) {
    int32_t k = 0, fixed = 0;
    node_partition_candidates(count, cols, fracs, floors, priority, state, pass + 1, &k, &fixed);
    if (fixed > 0) {
      // A class member whose bounds met since the solve: the relaxation is
      // behind the bounds.
      *resolve_out = 1;
      return driver_rc;
    }
    if (strong && pass == 0 && k < count && k <= 5 && count <= 10) k = count;
    const int32_t base = count - k;
    int32_t kk = k;
    int32_t pos = -1;
    int32_t* int_work = state->work_i32 + held;
    const int32_t int_len = state->work_i32_len - held;
    double* f64_work = state->work_f64 + held;
    const int32_t f64_len = state->work_f64_len - held;
    if (strong && k > 0) {
      int32_t limit;
      if (at == -1 && !(state->is_sub_mip != 0 && state->use_cutoff_obj <= 1)) {
        limit = 50;
      } else {
        limit = (depth < 10 * mode && (ip.nint + m) / 100 > 10 * mode &&
                 (4 * m < n || (m < 500 && n < 10000)))
                    ? 50
                    : 12;
        if (5 * ip.nint < n && 2 * depth >= mode * level) limit /= 2;
        if (3 * state->branch_count < state->lp_count &&
            (state->active_nodes > 1000 || depth >= 5))
          limit /= 2;
        if (depth > 3 * level) limit = std::min(limit, 4);
      }
      pos = node_sb_select(state, &kk, cols + base, fracs + base, floors + base, int_work,
                           f64_work, limit, &at, &driver_rc, &permission, int_len, f64_len,
                           &driver_resolve, &chosen, results, count);
    } else if (k > 0) {
      pos = node_select_branch_candidate(state, &kk, cols + base, fracs + base, floors + base,
                                         int_work, f64_work, &at, &driver_rc, &permission,
                                         int_len, f64_len, &stop);
    }
    if (driver_rc != 0) return driver_rc;
    const bool resolve = (k > kk + 10 && kk > 1 && records < kRecordsForResolve) ||
                         (at == -1 && k > kk + 1) || kk == 0 ||
                         state->incumbent_count > incumbents_before || driver_resolve != 0;
    if (resolve) {
      *resolve_out = 1;
      return QVERR_OK;
    }
    if (kk > 0) {
      // The open candidates of the class sit at its front and nothing
      // follows the class: dropping the tail keeps them in place.
      count -= k - kk;
      open = kk;
      position = pos >= 0 ? base + pos : -1;
      break;
    }
    count -= k;
  }
  ip.frac_count = count;
  if (count == 0) {
    *resolve_out = 1;
    return QVERR_OK;
  }

  if (position < 0) {
    int32_t a, b;
    const int32_t base = count - open;
    const int32_t pick = node_pick_candidate_by_rule(open, cols + base, fracs + base,
                                                     floors + base, state->snapshot.objective,
                                                     state, &a, &b, depth);
    if (pick < 0) {
      *resolve_out = 1;
      return QVERR_OK;
    }
    position = base + pick;
  }

  if (results != nullptr && results->count > 0 &&
      (state->cuts.level_tree & MIPCUT_OBJECTIVE) != 0) {
    const int32_t acted = node_make_bobj_cut(state, results, cols[position], depth,
                                             state->snapshot.objective);
    if (acted != 0) {
      if (bandb_grow_work_arrays(state) != QVERR_OK) return QVERR_NO_MEMORY;
      *resolve_out = 1;
      return QVERR_OK;
    }
  }

  const int32_t p = at == -1 ? node : at;
  int32_t* list_area = state->work_i32 + held;
  int32_t* scratch = list_area + n;
  return node_branch_on_column(state, count, cols, S, floors, fracs, p, first_count,
                               cols[position], floors[position], fracs[position], list_area,
                               scratch, state->snapshot.objective, strong ? &chosen : nullptr,
                               pair_list);
}
