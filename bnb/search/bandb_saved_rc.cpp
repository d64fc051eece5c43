// Fixing by the reduced costs saved at the root: at every node the node
// presolve treats, a column whose move away from the bound that its saved
// reduced cost holds it at would cost more than the gap to the cutoff is
// fixed for the node's subtree (at the root: for good). The binary of an
// on/off pair is fixed when switching its partner would cost too much.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

namespace {

constexpr int32_t kPressureFree = 1000;
constexpr int32_t kPressureCapacity = 500000;


// In a split search the root of the current tree counts as well, so fixings found there are
// written straight to the bounds.
bool at_tree_root(const BnbState* s, int32_t node) {
  if (node == -1 || node == s->tree.root_node) return true;
  return s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.tree_root != nullptr &&
         node == s->tree.tree_root[s->tree.current_tree];
}

// Carries out one fixing, either directly on the bounds (node -1) or as a record for the node's
// subtree. An error comes back through rc, and crossed stays set once a direct write has emptied a
// column's range.
struct Writer {
  BnbState* s;
  int32_t node;  // -1: the bounds themselves
  int32_t* lo_marks;
  int32_t* up_marks;
  bool crossed = false;

  // Writes the fixing of column j (integer index k); the count it adds.
  int write(int32_t j, int32_t k, const NodeBoundChange& c, int* rc) {
    int32_t* il = s->ip.int_lower;
    int32_t* iu = s->ip.int_upper;
    if (node == -1) {
      int counted = 0;
      if (c.type == NODE_TYPE_DOWN) {
        const double v = std::trunc(s->col_lower[j]);
        s->col_upper[j] = v;
        if (v < iu[k]) {
          const int32_t nv = static_cast<int32_t>(v);
          // This call takes the old bound as well as the new one, so it must come before iu[k] is
          // overwritten.
          bblpdata_change_int_upper(&s->lp, j, iu[k], nv);
          iu[k] = nv;
          bnb_modify_upper_bounds(s, 1, &j, &v);
          counted = 1;
        }
      } else {
        const double v = std::trunc(s->col_upper[j]);
        s->col_lower[j] = v;
        if (v > il[k]) {
          const int32_t nv = static_cast<int32_t>(v);
          bblpdata_change_int_lower(&s->lp, j, il[k], nv);
          il[k] = nv;
          bnb_modify_lower_bounds(s, 1, &j, &v);
          counted = 1;
        }
      }
      if (il[k] > iu[k]) crossed = true;
      ++s->fixed_int_count;
      ++s->fixed_int_count_recent;
      return counted;
    }
    // An UP change raises the lower bound, hence lo_marks. A positive mark is an ancestor's number
    // plus one: 8 sends the change to node 7, and 0 means there is none.
    int32_t* marks = c.type == NODE_TYPE_UP ? lo_marks : up_marks;
    if (marks != nullptr && marks[k] > 0) {
      bandb_record_in_ancestor(s, marks[k] - 1, c);
    } else if (s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) {
      *rc = bandb_record_entry(s, node, j, c.type == NODE_TYPE_UP);
    } else if (!bandb_record_in_own(s, node, c, false)) {
      *rc = bandb_record_inserted(s, node, c, nullptr, true);
    }
    return *rc == 0 ? 1 : 0;
  }
};

}  // namespace

// Returns the number of fixings, or -1 when a direct write made bounds cross.
int bandb_saved_redcost_fixing(BnbState* state, int32_t node, int32_t* lo_marks,
                               int32_t* up_marks) {
  BnbState* s = state;
  const double* d = s->root_rc_value;
  if (d == nullptr) return 0;
  const double sg = s->lp.obj_sense;
  const bool nonlinear = s->lp.has_nonlinear != 0;
  const bool constant_obj = !nonlinear && s->lp.obj_nnz == 0;
  // Without a cutoff there is no gap to compare with, unless the objective is constant and its
  // value is known beforehand. A nonlinear model must be convex, since otherwise reduced costs
  // give no valid bound.
  if (s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0) {
    if (nonlinear && s->lp.nlp_convex == 0) return 0;
  } else if (!constant_obj) {
    return 0;
  }
  const int32_t n = s->lp.ncols;
  const int32_t* c2i = s->ip.col_to_int;
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  // Rebuilds the root's dual bound at the present bounds: the offset plus each reduced cost times
  // the bound its sign selects. Tightened bounds move z closer to the cutoff and so allow more
  // fixings than at the root. Infinite bounds add nothing.
  double z = s->root_rc_offset;
  for (int32_t j = 0; j < n; ++j) {
    const bool at_lower = sg * d[j] >= 0;
    const int32_t k = c2i[j];
    if (k >= 0) {
      const int32_t b = at_lower ? il[k] : iu[k];
      if (at_lower ? b >= BB_INT_LO_FINITE : b < BB_INT_UP_INFINITE) z += d[j] * b;
      continue;
    }
    const double b = at_lower ? s->col_lower[j] : s->col_upper[j];
    if (at_lower ? b > -BB_INF : b < BB_INF) z += d[j] * b;
  }
  double V;
  if (constant_obj)
    V = s->lp.obj_const;
  else if (s->status == BNB_HAS_INCUMBENT)
    V = sg * (s->use_cutoff_obj != 0 ? std::min(s->cutoff, sg * s->cutoff_obj) : s->cutoff);
  else
    V = s->cutoff_obj;
  const double gap = std::fabs(V - z);
  const double rel = gap / (std::fabs(V) + 1.0);
  const double tolp = std::min(1e-5 * std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)), 0.1);
  // Widens the gap against rounding. The factor lies between 1e-5 and 0.1; at 1e-5 a gap of 50
  // becomes 50.0005, and a gap of 0 still leaves 1e-5.
  const double G = gap + std::max(gap, 1.0) * tolp;
  const double R = s->redcostfix_cutoff_tree;
  double alpha = bandb_gap_fraction(rel);
  if (nonlinear) alpha -= 0.2;
  alpha = std::min(alpha, R);
  Writer w{s, at_tree_root(s, node) ? -1 : node, lo_marks, up_marks};
  int32_t count = 0;
  int rc = 0;
  for (int32_t e = 0; e < s->semicont.count; ++e) {
    const SemicontPair& pr = s->semicont.pairs[e];
    const int32_t k = c2i[pr.binary];
    if (s->col_lower[pr.column] != 0.0 || k < 0 || il[k] != 0 || iu[k] != 1) continue;
    const double v = sg * d[pr.column];
    // A positive cost rules out the binary's on state, a negative one its off state, which would
    // take the column from its upper bound to 0. With v = -3, upper bound 40 and alpha 0.5 the
    // loss counts as 60, so a G of 50 fixes the binary at 1.
    if (v > 0 && G < std::fabs(v) * alpha * pr.ratio)
      count += w.write(pr.binary, k, {NODE_TYPE_DOWN, pr.binary, 1, 0}, &rc);
    else if (v < 0 && G < std::fabs(v) * s->col_upper[pr.column] * alpha)
      count += w.write(pr.binary, k, {NODE_TYPE_UP, pr.binary, 0, 1}, &rc);
    if (rc != 0) return rc;
  }
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr;
  bool pressure = false;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const int32_t l = il[k], u = iu[k];
    const double v = sg * d[j];
    if (v == 0.0 || l == u) continue;
    // Tree numbers in col_tree start at one, while current_tree starts at zero.
    if (multi && s->tree.col_tree[j] != s->tree.current_tree + 1) continue;
    const double a = std::fabs(v);
    // An integer column moves by at least 1, so leaving its bound costs at least a. With G = 50,
    // alpha = 0.5, R = 0.9 and obj_step = 10, a = 70 fails the first test (35) but passes the
    // second (63 > 60).
    if (!(alpha > 0 && (alpha * a > G || R * a > G + s->obj_step))) continue;
    if (pressure && w.node != -1 && !(a <= G / 2)) continue;
    // A column cannot be fixed at an infinite bound.
    if (v > 0 ? l < BB_INT_LO_FINITE : u >= BB_INT_UP_INFINITE) continue;
    const NodeBoundChange c =
        v > 0 ? NodeBoundChange{NODE_TYPE_DOWN, j, u, l} : NodeBoundChange{NODE_TYPE_UP, j, l, u};
    count += w.write(j, k, c, &rc);
    if (rc != 0) return rc;
    // Both conditions must hold: few free nodes and a pool already large, above 800000 for 80000
    // columns. Fixings at a root are unaffected, as they take no records.
    if (s->tree.pool.free_count < kPressureFree &&
        s->tree.pool.capacity > std::max(10 * n, kPressureCapacity))
      pressure = true;
  }
  return w.crossed ? -1 : count;
}
