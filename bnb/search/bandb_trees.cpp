// A search split into independent trees: the component layout taken into
// the state, the columns outside the trees fixed at the root, and the
// per-tree points combined into the incumbent.
#include "bnb/search/bandb_trees.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

ComponentSeam bandb_component_seam = nullptr;

namespace {

// Integer values beyond this magnitude are not measured for integrality.
constexpr double kIntRange = 2147483646.0;
// Integer values from this magnitude on are not rounded by the point check.
constexpr double kRoundRange = 1e8;
// Row allowance of a tree part: that of the final point check.
constexpr double kRowShare = 100.0;
constexpr double kRowFloor = 1e-6;

template <typename T>
T* take(size_t n) {
  return static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
}

int32_t group_begin(const BnbState* s, int32_t t) {
  return t == 0 ? 0 : s->tree.tree_col_end[t - 1];
}

// Sum of c_j x_j over tree t's columns.
double tree_part(const BnbState* s, int32_t t, const double* x) {
  const double* c = s->model->objCoef;
  if (c == nullptr) return 0.0;
  double v = 0.0;
  for (int32_t q = group_begin(s, t); q < s->tree.tree_col_end[t]; ++q) {
    const int32_t j = s->tree.tree_cols[q];
    v += c[j] * x[j];
  }
  return v;
}

// Whether the integer columns of tree t are integral at x as the incumbent
// check reads a point (within its integrality allowance, inside their
// bounds). The tree's parts pass the same tests the combined point meets
// at the end: a part that check would refuse must not become the tree's
// best, and a part it takes must not be lost (a node whose relaxation the
// candidate lists read as integral closes with its point).
bool tree_integral(const BnbState* s, int32_t t, const double* x) {
  for (int32_t q = group_begin(s, t); q < s->tree.tree_col_end[t]; ++q) {
    const int32_t j = s->tree.tree_cols[q];
    const int32_t k = s->ip.col_to_int[j];
    if (k < 0) continue;
    const double v = x[j];
    if (std::fabs(v) > kIntRange) continue;
    if (v < s->ip.int_lower[k] - s->int_tol || v > s->ip.int_upper[k] + s->int_tol) return false;
    if (std::fabs(v) < kRoundRange &&
        !bandb_point_within(0.0, std::fabs(v - std::round(v)), s->feas_tol, s->int_tol))
      return false;
  }
  return true;
}

// Whether tree t's rows hold at x, within the allowance of the final point
// check; in a linearized model also within its row cap, at x and with the
// integers rounded. A tree part that breaks its rows must not become the
// tree's best: its cutoff would prune the tree's true points, and the
// combined point would be refused at the end anyway.
struct TreeRows {
  std::vector<int32_t> tree;  // per row, its tree (-1 none)
  std::vector<double> slacks, rounded_slacks;
  bool ready = false, usable = false;

  static bool slacks_at(QuorvModel* m, const double* x, std::vector<double>* out) {
    int32_t errors = 0;
    QVcalSlacks(m, x, out->data(), &errors, 0, 0);
    if (errors != 0) return false;
    mippre_clear_rounding_noise(m, x, out->data());
    return true;
  }

  void prepare(BnbState* s, const double* x) {
    ready = true;
    QuorvModel* m = s->model;
    const LMatrix* R = s->lp.row_matrix;
    const int32_t rows = std::min(m->numRows, s->lp.nrows);
    if (R == nullptr || m->rowTypes == nullptr) return;
    std::vector<double> rounded;
    const size_t width = static_cast<size_t>(std::max(m->numRows, s->lp.nrows)) + 1;
    try {
      tree.assign(static_cast<size_t>(rows), -1);
      slacks.assign(width, 0.0);
      if (s->lnz_delta > 0) {
        rounded_slacks.assign(width, 0.0);
        rounded.assign(static_cast<size_t>(m->numCols) + 1, 0.0);
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t q = R->start[i]; q < R->start[i + 1] && tree[i] < 0; ++q)
        if (s->tree.col_tree[R->index[q]] > 0) tree[i] = s->tree.col_tree[R->index[q]] - 1;
    usable = slacks_at(m, x, &slacks);
    if (usable && s->lnz_delta > 0) {
      int32_t errors = 0;
      usable = mippre_round_point_and_measure(m, x, rounded.data(), nullptr, nullptr, &errors) ==
                   1 &&
               errors == 0 && slacks_at(m, rounded.data(), &rounded_slacks);
    }
  }

  static double violation(char type, double sl) {
    if (type == 'L') return -sl;
    if (type == 'G') return sl;
    if (type == 'E') return std::fabs(sl);
    return 0.0;
  }

  bool hold(BnbState* s, int32_t t, const double* x) {
    if (!ready) prepare(s, x);
    if (!usable) return false;
    double allow = std::max(kRowShare * s->feas_tol, kRowFloor);
    const bool linearized = s->lnz_delta > 0;
    const double cap = linearized ? bandb_linearized_feas_cap(s->lnz_delta) : 0.0;
    if (linearized) allow = std::min(allow, cap);
    const char* type = s->model->rowTypes;
    for (size_t i = 0; i < tree.size(); ++i) {
      if (tree[i] != t) continue;
      if (violation(type[i], slacks[i]) > allow) return false;
      if (linearized && violation(type[i], rounded_slacks[i]) > cap) return false;
    }
    return true;
  }
};

void release_trees(BnbState* s) {
  std::free(s->tree.col_tree);
  std::free(s->tree.tree_cols);
  std::free(s->tree.tree_col_end);
  std::free(s->tree.fixed_value);
  std::free(s->tree.tree_incumbent);
  std::free(s->tree.tree_cutoff);
  std::free(s->tree.tree_obj_bound);
  std::free(s->tree.tree_root_obj);
  std::free(s->tree.tree_gap);
  std::free(s->tree.tree_rc);
  std::free(s->tree.tree_kind);
  std::free(s->tree.tree_root);
  std::free(s->tree.tree_heaps);
  s->tree.col_tree = s->tree.tree_cols = s->tree.tree_col_end = s->tree.tree_kind =
      s->tree.tree_root = nullptr;
  s->tree.fixed_value = s->tree.tree_incumbent = s->tree.tree_cutoff = s->tree.tree_obj_bound =
      nullptr;
  s->tree.tree_root_obj = s->tree.tree_gap = s->tree.tree_rc = nullptr;
  s->tree.tree_heaps = nullptr;
  s->tree.ntrees = 0;
  s->tree.trees_required = 0;
}

}  // namespace

int bandb_adopt_components(BnbState* state, const ComponentLayout& L) {
  BnbState* s = state;
  const int32_t n = s->lp.ncols;
  const int32_t k = L.count;
  if (k < 2 || s->tree.ntrees != 0) return 0;
  if (L.component == nullptr || L.members == nullptr || L.end == nullptr ||
      L.fixed_value == nullptr)
    return QVERR_INTERNAL;
  for (int32_t t = 0; t < k; ++t)
    if (L.end[t] < (t == 0 ? 0 : L.end[t - 1]) || L.end[t] > n) return QVERR_INTERNAL;
  for (int32_t q = 0; q < L.end[k - 1]; ++q)
    if (L.members[q] < 0 || L.members[q] >= n) return QVERR_INTERNAL;
  for (int32_t j = 0; j < n; ++j)
    if (L.component[j] < -1 || L.component[j] == 0 || L.component[j] > k) return QVERR_INTERNAL;

  const size_t nn = static_cast<size_t>(n), kk = static_cast<size_t>(k);
  s->tree.col_tree = take<int32_t>(nn);
  s->tree.tree_cols = take<int32_t>(static_cast<size_t>(L.end[k - 1]));
  s->tree.tree_col_end = take<int32_t>(kk);
  s->tree.fixed_value = take<double>(nn);
  s->tree.tree_incumbent = take<double>(kk);
  s->tree.tree_cutoff = take<double>(kk);
  s->tree.tree_obj_bound = take<double>(kk);
  s->tree.tree_root_obj = take<double>(kk);
  s->tree.tree_gap = take<double>(kk);
  s->tree.tree_rc = take<double>(nn);
  s->tree.tree_kind = take<int32_t>(kk);
  s->tree.tree_root = take<int32_t>(kk);
  s->tree.tree_heaps = take<NodeHeap>(kk);
  if (s->tree.col_tree == nullptr || s->tree.tree_cols == nullptr ||
      s->tree.tree_col_end == nullptr || s->tree.fixed_value == nullptr ||
      s->tree.tree_incumbent == nullptr || s->tree.tree_cutoff == nullptr ||
      s->tree.tree_obj_bound == nullptr || s->tree.tree_root_obj == nullptr ||
      s->tree.tree_gap == nullptr || s->tree.tree_rc == nullptr || s->tree.tree_kind == nullptr ||
      s->tree.tree_root == nullptr || s->tree.tree_heaps == nullptr) {
    release_trees(s);
    return QVERR_NO_MEMORY;
  }
  std::memcpy(s->tree.col_tree, L.component, sizeof(int32_t) * nn);
  std::memcpy(s->tree.tree_cols, L.members, sizeof(int32_t) * static_cast<size_t>(L.end[k - 1]));
  std::memcpy(s->tree.tree_col_end, L.end, sizeof(int32_t) * kk);
  std::memcpy(s->tree.fixed_value, L.fixed_value, sizeof(double) * nn);
  const double sm = s->lp.sense_mult;
  for (int32_t t = 0; t < k; ++t) {
    s->tree.tree_incumbent[t] = sm * 1e30;
    s->tree.tree_obj_bound[t] = -1e30;
    s->tree.tree_cutoff[t] = 1e30;
    s->tree.tree_kind[t] = 0;
    s->tree.tree_root[t] = -1;
  }
  s->tree.ntrees = k;
  s->tree.trees_required = L.unsolved - L.continuous_only;
  if (s->tree.trees_required < 1 || s->tree.trees_required > k) s->tree.trees_required = k;
  s->tree.tree_incumbents = 0;
  s->tree.fixed_obj_sum = 0.0;
  s->tree.tree_point_obj = 0.0;
  s->tree.current_tree = -1;
  return 0;
}

void bandb_fix_columns_outside_trees(BnbState* state) {
  BnbState* s = state;
  if (s->tree.ntrees == 0 || s->tree.col_tree == nullptr) return;
  const double* c = s->model->objCoef;
  const double* x = s->snapshot.x;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    if (s->tree.col_tree[j] != -1) continue;
    if (s->col_lower[j] != s->col_upper[j] && x != nullptr) {
      const double v = std::clamp(x[j], s->col_lower[j], s->col_upper[j]);
      bblpdata_change_upper(&s->lp, j, s->col_upper[j], v);
      bblpdata_change_lower(&s->lp, j, s->col_lower[j], v);
      s->col_lower[j] = s->col_upper[j] = v;
      bnb_modify_upper_bounds(s, 1, &j, &v);
      bnb_modify_lower_bounds(s, 1, &j, &v);
      s->tree.fixed_value[j] = v;
    }
    if (s->col_lower[j] == s->col_upper[j] && c != nullptr)
      s->tree.fixed_obj_sum += c[j] * s->col_lower[j];
  }
}

int bandb_offer_solution(BnbState* state, const double* x, int32_t code, int* err,
                         int32_t time_limit, int32_t log_it) {
  BnbState* s = state;
  if (s->tree.ntrees == 0 || s->ip.nint == 0 || s->tree.tree_kind == nullptr)
    return BNB_OFFER_NOTHING;
  *err = 0;
  const double sm = s->lp.sense_mult;
  int result = BNB_OFFER_NOTHING;
  bool kept = false;
  TreeRows rows;
  for (int32_t t = 0; t < s->tree.ntrees; ++t) {
    if (s->tree.tree_kind[t] == 4) continue;
    const double part = tree_part(s, t, x);
    const bool has_point = s->tree.tree_kind[t] != 0;
    if (has_point && sm * part >= s->tree.tree_cutoff[t] && t == s->tree.current_tree)
      result = BNB_OFFER_TREE_AT_CUTOFF;
    if (!tree_integral(s, t, x)) continue;
    if (has_point && sm * s->tree.tree_incumbent[t] <= sm * part) continue;
    if (!rows.hold(s, t, x)) continue;
    if (!has_point) ++s->tree.tree_incumbents;
    s->tree.tree_incumbent[t] = part;
    s->tree.tree_kind[t] = 3;
    const double a = std::fabs(part) + 1.0;
    if (s->tree.current_tree < 0)
      s->tree.tree_cutoff[t] = sm * part + std::max(s->rel_opt_tol, 1e-6) * a;
    else
      s->tree.tree_cutoff[t] =
          std::min(sm * part - std::min(s->rel_opt_tol, 1e-10) * a, sm * part - s->obj_step);
    for (int32_t q = group_begin(s, t); q < s->tree.tree_col_end[t]; ++q) {
      const int32_t j = s->tree.tree_cols[q];
      s->tree.fixed_value[j] = x[j];
    }
    kept = true;
  }
  if (!kept) return result;
  for (int32_t t = 0; t < s->tree.trees_required; ++t)
    if (s->tree.tree_kind[t] != 3 && s->tree.tree_kind[t] != 4) return result;
  int32_t errors = 0;
  s->tree.tree_point_obj = QVcalObjective(s->model, s->tree.fixed_value, &errors);
  if (errors != 0) return result;
  // Moved 100 away from 0 so that the combined point is not routed back
  // here.
  const int32_t combined = code >= 0 ? code + 100 : code - 100;
  bandb_new_incumbent(s, s->tree.fixed_value, s->tree.tree_point_obj, -1, log_it, 0, 0, time_limit,
                      err, combined);
  return BNB_OFFER_COMBINED;
}
