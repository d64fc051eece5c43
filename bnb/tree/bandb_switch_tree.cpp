// The tree switch of a search split into independent trees: which tree the
// next node comes from, and on a change the bounds of the tree left parked,
// every other tree's columns back at their root bounds, the entered tree's
// parked bounds applied, and only the entered tree's pool cuts (and those
// that belong to no tree) active.
#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"

namespace {

// A tree that has been worked to its end (its incumbent found or its
// search closed) is not preferred when another tree waits.
constexpr int32_t kTreeHasIncumbent = 3;
constexpr int32_t kTreeSolved = 4;
// Nodes a tree keeps the search while no unfinished tree waits.
constexpr int32_t kStayBranches = 400;
// Integer bounds beyond these are infinite.
constexpr int32_t kIntFiniteLimit = 2147483645;
constexpr int32_t kIntMinusInf = -2147483647 - 1;
constexpr int32_t kIntPlusInf = 2147483647;

bool finished(const BnbState* s, int32_t t) {
  return s->tree.tree_kind[t] == kTreeHasIncumbent || s->tree.tree_kind[t] == kTreeSolved;
}

bool has_nodes(const BnbState* s, int32_t t) { return !heap_is_empty(&s->tree.tree_heaps[t]); }

int32_t group_begin(const BnbState* s, int32_t t) {
  return t == 0 ? 0 : s->tree.tree_col_end[t - 1];
}

// Integer bound as a double: an infinite one reads as the column's own
// double bound.
double int_lower_value(const BnbState* s, int32_t j, int32_t k) {
  const int32_t v = s->ip.int_lower[k];
  return v >= -kIntFiniteLimit ? static_cast<double>(v) : s->col_lower[j];
}
double int_upper_value(const BnbState* s, int32_t j, int32_t k) {
  const int32_t v = s->ip.int_upper[k];
  return v <= kIntFiniteLimit ? static_cast<double>(v) : s->col_upper[j];
}

int32_t to_int_lower(double v) {
  return v > -BB_INF && v >= -kIntFiniteLimit ? static_cast<int32_t>(v) : kIntMinusInf;
}
int32_t to_int_upper(double v) {
  return v < BB_INF && v <= kIntFiniteLimit ? static_cast<int32_t>(v) : kIntPlusInf;
}

// The bound changes of one switch, sent to the LP in one call per side.
struct BoundLists {
  std::vector<int32_t> lower_cols, upper_cols;
  std::vector<double> lower_vals, upper_vals;
};

void set_lower(BnbState* s, int32_t j, double v, BoundLists* out) {
  const int32_t k = s->ip.col_to_int[j];
  if (k >= 0) {
    const int32_t iv = to_int_lower(v);
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], iv);
    s->ip.int_lower[k] = iv;
  } else {
    bblpdata_change_lower(&s->lp, j, s->col_lower[j], v);
  }
  s->col_lower[j] = v;
  out->lower_cols.push_back(j);
  out->lower_vals.push_back(v);
}

void set_upper(BnbState* s, int32_t j, double v, BoundLists* out) {
  const int32_t k = s->ip.col_to_int[j];
  if (k >= 0) {
    const int32_t iv = to_int_upper(v);
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], iv);
    s->ip.int_upper[k] = iv;
  } else {
    bblpdata_change_upper(&s->lp, j, s->col_upper[j], v);
  }
  s->col_upper[j] = v;
  out->upper_cols.push_back(j);
  out->upper_vals.push_back(v);
}

void park(BnbState* s, int32_t t, double* parked_lower, double* parked_upper) {
  for (int32_t p = group_begin(s, t); p < s->tree.tree_col_end[t]; ++p) {
    const int32_t j = s->tree.tree_cols[p];
    const int32_t k = s->ip.col_to_int[j];
    if (k >= 0) {
      s->col_lower[j] = int_lower_value(s, j, k);
      s->col_upper[j] = int_upper_value(s, j, k);
    }
    parked_lower[j] = s->col_lower[j];
    parked_upper[j] = s->col_upper[j];
  }
}

void enter(BnbState* s, int32_t t, const double* parked_lower, const double* parked_upper,
           BoundLists* out) {
  for (int32_t p = group_begin(s, t); p < s->tree.tree_col_end[t]; ++p) {
    const int32_t j = s->tree.tree_cols[p];
    if (parked_lower[j] != s->col_lower[j]) set_lower(s, j, parked_lower[j], out);
    if (parked_upper[j] != s->col_upper[j]) set_upper(s, j, parked_upper[j], out);
  }
}

void reset_to_root(BnbState* s, int32_t t, const double* root_lower, const double* root_upper,
                   BoundLists* out) {
  for (int32_t p = group_begin(s, t); p < s->tree.tree_col_end[t]; ++p) {
    const int32_t j = s->tree.tree_cols[p];
    const int32_t k = s->ip.col_to_int[j];
    const double lo = k >= 0 ? int_lower_value(s, j, k) : s->col_lower[j];
    const double up = k >= 0 ? int_upper_value(s, j, k) : s->col_upper[j];
    if (lo != root_lower[j] || s->col_lower[j] != root_lower[j]) set_lower(s, j, root_lower[j], out);
    if (up != root_upper[j] || s->col_upper[j] != root_upper[j]) set_upper(s, j, root_upper[j], out);
  }
}

// Only the entered tree's cuts made since the split, and those without a
// nonzero, stay active.
void switch_cuts(BnbState* s, int32_t t) {
  int32_t count = 0;
  if (cutpool_get_count(s->model, &count, nullptr) != 0) return;
  std::vector<int32_t> on, off;
  for (int32_t k = s->cuts.tree_count; k < count; ++k) {
    int8_t active = CUT_INACTIVE;
    const int side = divbandb_cut_tree_side(s, k, t, &active);
    if (side < 0) continue;
    const bool mine = side == 1;
    if (mine && active == CUT_INACTIVE) on.push_back(k);
    if (!mine && active != CUT_INACTIVE) off.push_back(k);
  }
  if (!on.empty()) cutpool_activate_cuts(s->model, static_cast<int32_t>(on.size()), on.data());
  if (!off.empty()) cutpool_deactivate_cuts(s->model, static_cast<int32_t>(off.size()), off.data());
}

}  // namespace

int bandb_switch_tree(BnbState* state, double* parked_lower, double* parked_upper,
                      const double* root_lower, const double* root_upper, int32_t* last_switch) {
  BnbState* s = state;
  if (s->work_f64 != nullptr) node_push_bounds_to_lp(s, s->work_f64);
  if (s->tree.pending_count > 0 || s->tree.pending_more_count > 0) return 1;

  const int32_t cur = s->tree.current_tree;
  const bool cur_nodes = has_nodes(s, cur);
  if (!finished(s, cur)) {
    if (!cur_nodes) return 0;
    return 1;
  }

  int32_t any_last = -1, open_last = -1;
  for (int32_t t = 0; t < s->tree.ntrees; ++t) {
    if (t == cur || !has_nodes(s, t)) continue;
    any_last = t;
    if (!finished(s, t)) open_last = t;
  }
  if (any_last < 0) return cur_nodes ? 1 : 0;
  if (cur_nodes && open_last < 0 && s->branch_count <= *last_switch + kStayBranches) return 1;

  // The new tree: an unfinished one ahead of the current tree in index
  // order, else the next one with nodes after it, else the first with nodes.
  int32_t next = -1;
  for (int32_t t = 0; t < cur && next < 0; ++t)
    if (has_nodes(s, t) && !finished(s, t)) next = t;
  for (int32_t t = cur + 1; t < s->tree.ntrees && next < 0; ++t)
    if (has_nodes(s, t)) next = t;
  for (int32_t t = 0; t < s->tree.ntrees && next < 0; ++t)
    if (t != cur && has_nodes(s, t)) next = t;
  if (next < 0) return cur_nodes ? 1 : 0;

  if (s->tree.current_node >= 0)
    node_path_to_root(s->tree.current_node, s->tree.tree_root[cur], s, nullptr);
  s->tree.current_node = s->tree.previous_node = -1;
  *last_switch = s->branch_count;
  s->tree.current_tree = next;
  s->tree.current_node = s->tree.previous_node = s->tree.tree_root[next];
  s->tree.pool.ref_bound = s->tree.tree_obj_bound[next];

  BoundLists lists;
  for (int32_t t = 0; t < s->tree.ntrees; ++t) {
    if (t == cur) {
      park(s, t, parked_lower, parked_upper);
      reset_to_root(s, t, root_lower, root_upper, &lists);
    } else if (t == next) {
      enter(s, t, parked_lower, parked_upper, &lists);
    } else {
      reset_to_root(s, t, root_lower, root_upper, &lists);
    }
  }
  if (!lists.lower_cols.empty())
    bnb_modify_lower_bounds(s, static_cast<int32_t>(lists.lower_cols.size()),
                            lists.lower_cols.data(), lists.lower_vals.data());
  if (!lists.upper_cols.empty())
    bnb_modify_upper_bounds(s, static_cast<int32_t>(lists.upper_cols.size()),
                            lists.upper_cols.data(), lists.upper_vals.data());
  switch_cuts(s, next);
  return 1;
}
