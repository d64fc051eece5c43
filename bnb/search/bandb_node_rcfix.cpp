// Reduced-cost fixing at a tree node: before a node is branched, the
// reduced costs of its relaxation and the distance to the incumbent (or the
// cutoff objective) fix or narrow integer columns for the node's subtree,
// confirmed or sharpened by the bounds the rows imply. At the root the
// integer bounds change directly.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Once fewer than this many pool entries are free and the pool has outgrown its limit, the loop
// records only a narrow kind of fixing.
constexpr int32_t kPressureFree = 1000;
constexpr int32_t kPressureCapacity = 500000;
constexpr double kStepSlack = 1e-5;

// The fraction of a reduced cost the test trusts, from the relative gap.
double node_fraction(double rel) {
  // The closer the gap is to zero, the less of a reduced cost is believed: at 0.01 a fixing by
  // cost needs a reduced cost above 100 times the padded gap A.
  if (rel < 1e-6) return 0.01;
  if (rel < 1e-5) return 0.05;
  return bandb_gap_fraction(rel);
}

// A root here is also the root of the current tree when the model is split into several; all of
// them are mapped to -1 by the caller.
bool at_tree_root(const BnbState* s, int32_t node) {
  if (node == -1 || node == s->tree.root_node) return true;
  return s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.tree_root != nullptr &&
         node == s->tree.tree_root[s->tree.current_tree];
}

}  // namespace

// Returns 0 also when the test does not apply; the one error is QVERR_NO_MEMORY. work may be null,
// otherwise it must hold 2 * nint entries. Changes made for one column can alter the bounds of
// later ones, so each column's bounds are read inside the loop.
int bandb_node_redcost_fixing(BnbState* state, int32_t node, int32_t* work) {
  BnbState* s = state;
  const bool nonlinear = s->lp.has_nonlinear != 0;
  const bool multi = s->tree.ntrees != 0 && s->tree.current_tree >= 0;
  const bool tree_done =
      multi && s->tree.tree_kind != nullptr && s->tree.tree_kind[s->tree.current_tree] == 3;
  // Without an incumbent or a cutoff there is no value to measure against, so only a linear model
  // with no objective terms goes on.
  if (tree_done || s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj != 0) {
    if (nonlinear && s->lp.nlp_convex == 0) return 0;
  } else if (nonlinear || s->lp.obj_nnz != 0) {
    return 0;
  }
  if (!(s->redcostfix_cutoff_tree > 0)) return 0;
  const LpSnapshot& snap = s->snapshot;
  if (snap.reduced_costs == nullptr || snap.x == nullptr) return 0;
  if (at_tree_root(s, node)) node = -1;
  const int32_t nint = s->ip.nint;
  int32_t* lo_marks = nullptr;
  int32_t* up_marks = nullptr;
  // Marks are needed only when general integers exist. A positive mark is the index plus one of
  // the chain node that already holds a record for that bound. If the chain cannot be collapsed,
  // the node is simply left without fixings.
  if (node != -1 && nint > s->ip.nbin && work != nullptr) {
    lo_marks = work;
    up_marks = work + nint;
    if (bandb_collapse_chain(s, node, lo_marks, up_marks, reinterpret_cast<int32_t*>(s->work_f64),
                             2 * s->work_f64_len, 1, 0) < 0)
      return 0;
  }
  const int32_t n = s->lp.ncols;
  const double sg = s->lp.obj_sense;
  const bool constant_obj = s->lp.obj_nnz == 0 && !nonlinear;
  double R, L;
  // R is the value to beat and L the relaxation's value. With several trees both refer to the
  // current tree alone, since its columns cannot make up for another tree's gap.
  if (!multi) {
    R = constant_obj ? s->lp.obj_const
                     : (s->status == BNB_HAS_INCUMBENT ? s->incumbent_obj : s->cutoff_obj);
    L = constant_obj ? 0.0 : snap.objective;
  } else {
    R = constant_obj ? s->lp.obj_const : s->tree.tree_incumbent[s->tree.current_tree];
    L = bbipdata_tree_objective(s->model->objCoef, s->tree.tree_cols, s->tree.tree_col_end,
                                s->tree.ntrees, s->tree.current_tree, snap.x);
  }
  const double gap = std::fabs(L - R);
  const double rel = gap / (std::fabs(R) + 1.0);
  double w = node_fraction(rel);
  // This can make w, and so f, negative: 0.05 becomes -0.15. Neither cost test below then passes,
  // and only bounds implied by the rows remain.
  if (nonlinear) w -= 0.2;
  const double f = std::min(s->redcostfix_cutoff_tree, w);
  const double e = std::min(1e-4 * std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)), 0.1);
  // The padding keeps A positive even at gap 0. With gap 50 and e = 1e-4, A is 50.005.
  const double A = gap + std::max(gap, 1.0) * e;
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  const SemicontList& sc = s->semicont;
  bool pressure = false;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const int32_t l = il[k], u = iu[k];
    const bool lf = l >= BB_INT_LO_FINITE, uf = u < BB_INT_UP_INFINITE;
    // After the sense factor, a positive d prices moves up from the lower bound and a negative d
    // moves down from the upper one.
    double d = sg * snap.reduced_costs[j];
    bool upper_side = d < 0;
    const SemicontPair* pair =
        (sc.count != 0 && sc.pair_of != nullptr && sc.pair_of[j] > 0) ? &sc.pairs[sc.pair_of[j] - 1]
                                                                      : nullptr;
    // A switching binary at 0 or 1 may take over the reduced cost of its paired column, scaled by
    // the ratio, when that is stronger. With d = 3, a column cost of 0.5 and ratio 100, d becomes
    // 50.
    if (pair != nullptr && (s->lp.col_flags[j] & BB_COL_SWITCHING) && pair->binary == j) {
      const double d2 = sg * snap.reduced_costs[pair->column] * pair->ratio;
      if (d >= 0 && snap.x[j] < s->zero_tol && d2 > d) d = d2;
      if (d <= 0 && snap.x[j] > 1 - s->zero_tol && d2 < d) {
        d = d2;
        upper_side = true;
      }
    }
    const double a = std::fabs(d);
    if (a == 0.0 || l == u) continue;
    if (multi && s->tree.col_tree != nullptr && s->tree.col_tree[j] != s->tree.current_tree + 1)
      continue;
    if ((d > 0 && !lf) || (upper_side && !uf)) continue;
    const double width = static_cast<double>(u) - l;
    // Even a move across the whole range costs no more than the gap, so no value can be excluded.
    if (gap >= a * width) continue;
    // The change: a fixing at a side, or new bounds [nl, nu].
    int code = 0;
    int32_t nl = l, nu = u;
    bool side_flag = false;
    if (s->prelevel_tree & MIPPRE_LEVEL_INT_ROWS) {
      int32_t pl, pu, gub;
      // With the gub flag set, the row bounds are not used and the cost test decides; -1 drops the
      // column.
      const int r = bandb_propagate_change(s, j, upper_side, &pl, &pu, &gub);
      side_flag = gub != 0;
      if (r == -1) continue;
      if (!side_flag && r >= 1) {
        code = r == 3 ? 3 : 1;
        nl = pl;
        nu = pu;
      }
    }
    if (code == 0) {
      // One unit away from the bound already costs more than A, so the column is fixed there.
      if (f > 0 && f * a > A && !nonlinear) {
        code = 1;
        nl = nu = upper_side ? u : l;
      } else if (width * f * a > A) {
        // t is the number of units the gap can pay for. With A = 7, f = 0.5 and a = 4, t is 3.5,
        // and a column in [0, 10] at its lower side shrinks to [0, 3].
        const double t = A / (f * a);
        double steps = std::trunc(t);
        // A t at or barely above a whole number gets one more step, so rounding cannot cut off a
        // value on the edge: 3.00001 gives 4, while 3.4 gives 3.
        if (steps > t - (std::fabs(t) + 1.0) * kStepSlack) steps += 1.0;
        steps = std::min(steps, width);
        if (!(steps < width)) continue;
        code = 3;
        const bool paired = sc.count != 0 && (s->lp.col_flags[j] & BB_COL_SWITCHED) &&
                            pair != nullptr;
        const double on = paired ? pair->ratio : 0.0;
        if (upper_side) {
          double v = u - steps;
          // Values strictly between 0 and the ratio are treated as not taken. With ratio 5, a new
          // lower bound of 3 rises to 5, and below a new upper bound of 3 drops to 0.
          if (paired && v > 0 && v < on) v = std::max(v, std::trunc(on + kStepSlack));
          nl = static_cast<int32_t>(v);
        } else {
          double v = l + steps;
          if (paired && d > 0 && v > 0 && v < on - kStepSlack) v = 0;
          nu = static_cast<int32_t>(v);
        }
      } else {
        continue;
      }
    }
    // The root changes bounds directly and uses no pool entries, so pressure does not restrict it.
    if (pressure && node != -1 && !(code == 1 && !side_flag && a <= A / 2)) continue;
    const bool was_binary = l == 0 && u == 1;
    // Each side that really tightens becomes a record.
    const NodeBoundChange changes[2] = {{NODE_TYPE_UP, j, l, nl}, {NODE_TYPE_DOWN, j, u, nu}};
    const bool fixing = nl == nu;
    for (const NodeBoundChange& c : changes) {
      if (c.old_bound == c.new_bound) continue;
      if (node == -1) {
        ChangeRecord rec{c.old_bound, c.new_bound, j};
        int infeasible = 0;
        if (c.type == NODE_TYPE_UP) {
          node_apply_lower_change(&rec, s, 1, 0, &infeasible);
          // The root change holds for the whole search, so the column bounds must follow the
          // integer bounds.
          s->col_lower[j] = il[k];
        } else {
          node_apply_upper_change(&rec, s, 1, 0, &infeasible);
          s->col_upper[j] = iu[k];
        }
      } else {
        int32_t* marks = c.type == NODE_TYPE_UP ? lo_marks : up_marks;
        // An existing record in the chain is reused first, then one of the node itself; new
        // storage is the last resort.
        if (marks != nullptr && marks[k] > 0) {
          bandb_record_in_ancestor(s, marks[k] - 1, c);
        } else if (bandb_record_in_own(s, node, c, true)) {
        } else if (fixing && s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) {
          // A change entry stands for a [0, 1] column: undoing it restores
          // 0 or 1, which is the bound before the node only for a column
          // that is binary for the whole search, wherever the entry moves.
          if (bandb_record_entry(s, node, j, c.type == NODE_TYPE_UP) != 0) return QVERR_NO_MEMORY;
        } else if (bandb_record_inserted(s, node, c, nullptr, true) != 0) {
          return QVERR_NO_MEMORY;
        }
      }
    }
    s->ip.int_flags[k] |= IP_FLAG_BRANCHED;
    // Only a column that was 0-1 and is now really fixed has implications to follow in the
    // conflict graph.
    if (was_binary && il[k] == iu[k] && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      int32_t count = 0;
      bandb_propagate_graph_fixing(s, j, node, &count);
    }
    if (s->tree.pool.free_count < kPressureFree &&
        s->tree.pool.capacity > std::max(10 * n, kPressureCapacity))
      pressure = true;
  }
  return 0;
}
