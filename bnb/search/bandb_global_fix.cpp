// Global reduced-cost fixing: once the cutoff improves, an integer column
// whose root reduced cost says that leaving its root bound costs more than
// the gap between the cutoff and the root objective is fixed (or narrowed)
// for the whole rest of the search. Each candidate is first propagated
// through its rows, which may confirm it, sharpen it or fix the column at
// another value. The working LP is moved to the root for the work and back
// to its node afterwards; a node whose changes no longer fit the new global
// bounds is removed with its subtree.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_chain.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Reduced costs below this magnitude narrow nothing.
constexpr double kTinyRc = 1e-6;
// Rounding slack of the partial narrowing step.
constexpr double kStepSlack = 1e-5;


struct Run {
  BnbState* s;
  int32_t fixed = 0;

  // Fixes integer column j (index p) at v for good.
  void fix(int32_t j, int32_t p, int32_t v) {
    int32_t* il = s->ip.int_lower;
    int32_t* iu = s->ip.int_upper;
    const bool was_binary = il[p] == 0 && iu[p] == 1;
    const double d = v;
    if (il[p] != v) {
      bblpdata_change_int_lower(&s->lp, j, il[p], v);
      il[p] = v;
      bnb_modify_lower_bounds(s, 1, &j, &d);
    }
    if (iu[p] != v) {
      bblpdata_change_int_upper(&s->lp, j, iu[p], v);
      iu[p] = v;
      bnb_modify_upper_bounds(s, 1, &j, &d);
    }
    s->col_lower[j] = il[p];
    s->col_upper[j] = iu[p];
    if (s->tree.ntrees == 0) s->ip.int_flags[p] |= IP_FLAG_FIXED_FOR_GOOD;
    ++s->fixed_int_count;
    ++s->global_fix_count;
    ++fixed;
    if (was_binary && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      int32_t count = 0;
      bandb_propagate_graph_fixing(s, j, -1, &count);
    }
  }

  // Narrows integer column j to [lo, up] where that is tighter.
  void tighten(int32_t j, int32_t p, int32_t lo, int32_t up) {
    int32_t* il = s->ip.int_lower;
    int32_t* iu = s->ip.int_upper;
    if (up < iu[p]) {
      bblpdata_change_int_upper(&s->lp, j, iu[p], up);
      iu[p] = up;
      s->col_upper[j] = up;
      const double d = up;
      bnb_modify_upper_bounds(s, 1, &j, &d);
    }
    if (lo > il[p]) {
      bblpdata_change_int_lower(&s->lp, j, il[p], lo);
      il[p] = lo;
      s->col_lower[j] = lo;
      const double d = lo;
      bnb_modify_lower_bounds(s, 1, &j, &d);
    }
  }

  // The threshold (least nonzero value) of a switched column, 0 for others.
  double threshold(int32_t j) const {
    if ((s->lp.col_flags[j] & BB_COL_SWITCHED) == 0 || s->semicont.pair_of == nullptr ||
        s->semicont.pair_of[j] <= 0)
      return 0.0;
    return s->semicont.pairs[s->semicont.pair_of[j] - 1].ratio;
  }

  void recompute_activities() {
    bblpdata_compute_activities(&s->lp, s->model, s->work_f64, 0, s->col_lower, s->col_upper,
                                s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper);
  }

  // Acts on a propagation answer r for column j with reduced cost d; false
  // when the answer leaves the decision to the reduced cost.
  bool follow_propagation(int r, int32_t j, int32_t p, int32_t pl, int32_t pu) {
    if (r == 1 || r == 2) {
      // The rows fix the column: at the value they imply.
      fix(j, p, pl);
      return true;
    }
    if (r == 3) {
      tighten(j, p, pl, pu);
      return true;
    }
    return r == -1;
  }
};

}  // namespace

int bandb_global_redcost_fixing(BnbState* state, int32_t full, int32_t* node_removed) {
  BnbState* s = state;
  bandb_root_chain(s);
  const bool nonlinear = s->lp.has_nonlinear != 0;
  const bool constant_obj = s->lp.obj_nnz == 0 && !nonlinear;
  if (s->root_rc_saved == 0) return 0;
  if (nonlinear && s->lp.nlp_convex == 0) return 0;
  if (s->tree.tree_incumbents < 1 && s->status != BNB_HAS_INCUMBENT && s->use_cutoff_obj < 1 &&
      !constant_obj)
    return 0;
  const double sm = s->lp.sense_mult;
  bool known = true;
  double V = 0.0;
  if (constant_obj) {
    V = s->lp.obj_const;
  } else if (s->status == BNB_HAS_INCUMBENT) {
    V = s->cutoff;
    if (s->use_cutoff_obj != 0 && s->cutoff_obj * sm <= V) V = s->cutoff_obj * sm;
    V *= sm;
  } else if (s->use_cutoff_obj != 0) {
    V = s->cutoff_obj;
  } else {
    known = false;
  }
  if (known) s->redcost_cutoff = V;
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.tree_root != nullptr;
  const int32_t root = multi ? s->tree.tree_root[s->tree.current_tree] : s->tree.root_node;
  const int32_t here = s->tree.current_node;
  if (here != -1) node_path_to_root(here, root, s, nullptr);
  const int32_t n = s->lp.ncols;
  const double eps = std::min(0.1, 1e-5 * std::sqrt(std::max(1.0, s->obj_norm / (n + 1))));
  double f = std::min(s->redcostfix_cutoff, 0.99);
  double g = 0.0;
  if (known) {
    g = std::fabs(V - s->root_lp_obj);
    double f0 = bandb_gap_fraction(g / (std::fabs(V) + 1.0));
    if (nonlinear) f0 -= 0.2;
    f = std::min(f0, s->redcostfix_cutoff);
  }
  Run run{s};
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  // The current subtree of a split model against its own incumbent.
  if (s->tree.tree_incumbents >= 1 && s->tree.current_tree >= 0 && s->tree.tree_kind != nullptr &&
      (s->tree.tree_kind[s->tree.current_tree] == 3 ||
       s->tree.tree_kind[s->tree.current_tree] == 4)) {
    const int32_t t = s->tree.current_tree;
    const double gt = std::fabs(s->tree.tree_root_obj[t] - s->tree.tree_incumbent[t]);
    s->tree.tree_gap[t] = gt;
    const double rel = gt / (std::fabs(s->tree.tree_incumbent[t]) + 1.0);
    double ft = std::min(s->redcostfix_cutoff, 0.99);
    if (rel < 1e-2) ft = std::min(ft, bandb_gap_fraction(rel));
    const int32_t begin = t == 0 ? 0 : s->tree.tree_col_end[t - 1];
    for (int32_t q = begin; q < s->tree.tree_col_end[t]; ++q) {
      const int32_t j = s->tree.tree_cols[q];
      const int32_t p = s->ip.col_to_int[j];
      if (p < 0) continue;
      const double d = s->tree.tree_rc[j];
      if (d == 0.0 || il[p] == iu[p]) continue;
      if (!(gt < (static_cast<double>(iu[p]) - il[p]) * std::fabs(d))) continue;
      int32_t pl, pu, gub;
      const int r = bandb_propagate_change(s, j, d < 0, &pl, &pu, &gub);
      if (r == 1 || r == 2)
        run.fix(j, p, pl);
      else if (r == 0 && ft > 0 && std::max(gt, 1.0) * eps + gt < std::fabs(d) * ft)
        run.fix(j, p, d < 0 ? iu[p] : il[p]);
    }
  }
  run.recompute_activities();
  if (known) {
    for (int32_t p = 0; p < s->ip.nint; ++p) {
      const int32_t j = s->ip.int_list[p];
      if (multi && s->tree.col_tree != nullptr && s->tree.col_tree[j] != s->tree.current_tree + 1)
        continue;
      const double up_rc = s->root_rc_up[j], down_rc = s->root_rc_down[j];
      const double d = std::fabs(up_rc) > std::fabs(down_rc) ? up_rc : down_rc;
      const int32_t at_upper = d < 0 ? 1 : 0;
      const int32_t lo = il[p], hi = iu[p];
      if (d == 0.0 || lo == hi) continue;
      const double width = static_cast<double>(hi) - lo;
      if (std::fabs(d) * width <= g) continue;
      int32_t pl, pu, gub;
      const int r = bandb_propagate_change(s, j, at_upper, &pl, &pu, &gub);
      if (run.follow_propagation(r, j, p, pl, pu)) continue;
      const double lim = std::max(g, 1.0) * eps + g;
      const double fd = f * std::fabs(d);
      if (f > 0 && fd > lim) {
        run.fix(j, p, at_upper ? hi : lo);
        continue;
      }
      if (!(width * fd > lim && std::fabs(d) > kTinyRc)) continue;
      const double k = lim / fd;
      double st = std::trunc(k);
      if (!(st <= k - (std::fabs(k) + 1.0) * kStepSlack)) st += 1.0;
      st = std::min(st, width);
      if (!(st < width)) continue;
      const double T = run.threshold(j);
      if (at_upper) {
        double nl = hi - st;
        if (T > 0 && nl >= 1 && nl < T) nl = std::max(nl, std::trunc(T + 1e-5));
        run.tighten(j, p, static_cast<int32_t>(nl), hi);
      } else {
        double nu = lo + st;
        if (T > 0 && nu >= 1 && nu < T - 1e-5) nu = 0;
        run.tighten(j, p, lo, static_cast<int32_t>(nu));
      }
    }
  }
  if (run.fixed > 0) run.recompute_activities();
  bool infeasible = false;
  if (full != 0 && !multi) {
    const int r = bandb_tighten_bounds(s, 0);
    run.fixed += std::abs(r);
    if (r < 0) infeasible = true;
  }
  for (int32_t p = 0; p < s->ip.nint; ++p) {
    const int32_t j = s->ip.int_list[p];
    if (iu[p] < BB_INT_UP_INFINITE)
      s->col_upper[j] = std::min(s->col_upper[j], static_cast<double>(iu[p]));
    if (il[p] >= BB_INT_LO_FINITE)
      s->col_lower[j] = std::max(s->col_lower[j], static_cast<double>(il[p]));
  }
  if (here != -1) {
    int32_t bad = -1;
    node_path_to_root(root, here, s, &bad);
    if (bad != -1 && full != 0) {
      node_remove(bad, s);
      node_push_bounds_to_lp(s, s->work_f64);
      if (node_removed != nullptr) *node_removed = 1;
    }
  }
  if (run.fixed > 0 && full != 0 && s->tree.ntrees == 0) bandb_compact_integer_list(s);
  return infeasible ? -1 : run.fixed;
}

void bandb_compact_integer_list(BnbState* state) {
  BnbState* s = state;
  BbIpData& ip = s->ip;
  const int32_t nint = ip.nint;
  int32_t* removed = s->work_i32;
  int32_t nremoved = 0, kept = 0, nbin = ip.nbin;
  for (int32_t p = 0; p < nint; ++p) {
    const int32_t j = ip.int_list[p];
    if (s->col_lower[j] == s->col_upper[j] && (ip.int_flags[p] & IP_FLAG_FIXED_FOR_GOOD) &&
        nint - nremoved > 1 && nremoved < s->work_i32_len) {
      ip.col_to_int[j] = -1;
      ++ip.nint_extra;
      if (p < ip.nbin) --nbin;
      removed[nremoved++] = j;
      continue;
    }
    if (kept != p) {
      ip.int_list[kept] = j;
      ip.int_lower[kept] = ip.int_lower[p];
      ip.int_upper[kept] = ip.int_upper[p];
      if (ip.pc_down != nullptr) ip.pc_down[kept] = ip.pc_down[p];
      if (ip.pc_up != nullptr) ip.pc_up[kept] = ip.pc_up[p];
      ip.int_flags[kept] = ip.int_flags[p];
      if (ip.int_aux != nullptr) ip.int_aux[kept] = ip.int_aux[p];
      // Queued working-model writes follow their column.
      s->tree.pending_lower_flag[kept] = s->tree.pending_lower_flag[p];
      s->tree.pending_upper_flag[kept] = s->tree.pending_upper_flag[p];
      ip.col_to_int[j] = kept;
    }
    ++kept;
  }
  if (nremoved == 0) return;
  for (int32_t q = 0; q < nremoved; ++q) {
    ip.int_list[kept + q] = removed[q];
    s->tree.pending_lower_flag[kept + q] = 0;
    s->tree.pending_upper_flag[kept + q] = 0;
  }
  // The general-integer records are laid out by nint - nbin: they are read
  // before the counts change and written back in the new layout, without
  // the columns that left.
  const int32_t old_cap = ip.nint - ip.nbin;
  std::vector<int32_t> gen;
  if (s->gen_int_block != nullptr)
    for (int32_t g = 0; g < s->gen_count; ++g) {
      const int32_t j = s->gen_int_block[g];
      if (ip.col_to_int[j] < 0) continue;
      gen.insert(gen.end(), {j, s->gen_int_block[old_cap + g], s->gen_int_block[2 * old_cap + g]});
    }
  ip.nint = kept;
  ip.nbin = nbin;
  if (s->gen_int_block != nullptr) {
    const int32_t cap = ip.nint - ip.nbin;
    s->gen_count = std::min(cap, static_cast<int32_t>(gen.size() / 3));
    for (int32_t g = 0; g < s->gen_count; ++g) {
      s->gen_int_block[g] = gen[3 * g];
      s->gen_int_block[cap + g] = gen[3 * g + 1];
      s->gen_int_block[2 * cap + g] = gen[3 * g + 2];
    }
  }
}
