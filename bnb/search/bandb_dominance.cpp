// Dual and dominance fixing: a column that no remaining row keeps from
// moving the way its objective prefers goes to that bound, and among
// binaries sharing their only remaining row of a set, bound or
// plant-location class the one with the worse objective is switched off.
// The single-row rules serve the bound-tightening driver and, with the
// differences of its own, the node presolve pass.
#include "bnb/search/bandb_dominance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

bool gub_class(uint8_t c) { return c == RC_GUB || c == RC_GUB_REV; }
bool glb_class(uint8_t c) { return c == RC_GLB || c == RC_GLB_REV; }
// Room of a set row (net of its fixed columns) within this of one.
constexpr double kSetRowTol = 1e-9;
bool no_greedy_class(uint8_t c) {
  return c == RC_GUB || c == RC_GLB || c == RC_PLANTLOC || c == RC_GUB_REV || c == RC_GLB_REV;
}

}  // namespace

bool DominanceRules::int_fixed(int32_t k) const {
  return s->ip.int_lower[k] == s->ip.int_upper[k];
}

bool DominanceRules::col_fixed(int32_t j) const {
  const int32_t k = s->ip.col_to_int[j];
  if (k >= 0) return int_fixed(k);
  return lower[j] == upper[j];
}

double DominanceRules::cost(int32_t j) const {
  const QuorvModel* m = s->model;
  return m->objCoef != nullptr ? m->objCoef[j] : 0.0;
}

int32_t DominanceRules::count_active_rows(int32_t j) {
  const QuorvModel* m = s->model;
  const int32_t b = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
  int32_t c = 0;
  for (int32_t q = b; q < b + len; ++q) {
    const int32_t r = m->rowIndex[q];
    if (r < s->lp.nrows && marks[r] <= 0) ++c;
  }
  count[j] = c;
  return c;
}

void DominanceRules::fix_to(int32_t j, int32_t value) {
  const int32_t k = s->ip.col_to_int[j];
  const int32_t l = s->ip.int_lower[k], u = s->ip.int_upper[k];
  if (value <= l)
    fix(j, k, {NODE_TYPE_DOWN, j, u, l});
  else
    fix(j, k, {NODE_TYPE_UP, j, l, u});
}

void DominanceRules::fix_lower(int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  if (s->ip.int_lower[k] >= BB_INT_LO_FINITE)
    fix(j, k, {NODE_TYPE_DOWN, j, s->ip.int_upper[k], s->ip.int_lower[k]});
}

void DominanceRules::fix_upper(int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  if (s->ip.int_upper[k] < BB_INT_UP_INFINITE)
    fix(j, k, {NODE_TYPE_UP, j, s->ip.int_lower[k], s->ip.int_upper[k]});
}

bool DominanceRules::single_row(int32_t j, int32_t r, double aj) {
  const BbLpData& lp = s->lp;
  const LMatrix* R = lp.row_matrix;
  const QuorvModel* m = s->model;
  const uint8_t cls = lp.row_type[r];
  const double sg = lp.obj_sense;
  int32_t sense = lp.row_sense[r];
  const bool made_equal = (lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0;
  if (node_pass ? m->rowTypes[r] == 'E' : made_equal) sense = 0;
  // Row summary.
  double rhs_net = rhs[r];
  int32_t free = 0, pos = 0, single = 0;
  double sum = 0.0;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t k = R->index[q] < 0 ? ~R->index[q] : R->index[q];
    const double a = R->value[q];
    const int32_t p = s->ip.col_to_int[k];
    if (col_fixed(k)) {
      rhs_net -= a * (p >= 0 ? static_cast<double>(s->ip.int_lower[p]) : lower[k]);
      continue;
    }
    ++free;
    if (a > 0 && (p < 0 || s->ip.int_lower[p] >= 0)) ++pos;
    if (p >= 0 && count[k] == 1) {
      ++single;
      if (s->ip.int_upper[p] < BB_INT_UP_INFINITE) sum += a * s->ip.int_upper[p];
    }
  }
  // Transformed costs of the structured classes.
  double sign = 0.0;
  if (gub_class(cls))
    sign = cls == RC_GUB_REV ? -1.0 : 1.0;
  else if (glb_class(cls))
    sign = cls == RC_GLB_REV ? -1.0 : 1.0;
  else if (cls == RC_PLANTLOC)
    sign = lp.row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
  const double cj = cost(j);
  const double cjt = (sign == 0.0 || aj * sign >= 0) ? cj : -cj;
  // The objective's direction.
  if (sense * aj > 0 && cj * sg >= 0) {
    fix_lower(j);
    return true;
  }
  if (sense * aj < 0 && cj * sg <= 0) {
    fix_upper(j);
    return true;
  }
  if (single <= 1) return false;
  const bool greedy_ok =
      node_pass ? (lp.row_sense[r] != 0 && m->rowTypes[r] != 'E' && greedy_allowed)
                : made_equal;
  if (greedy_ok && sum > rhs_net && free == pos && handled[r] == 0 && !no_greedy_class(cls)) {
    greedy(r, rhs_net, sum);
    return true;
  }
  // The pair rules rest on the row's class, given when the rows were
  // classified; under the current bounds a set row may have room for more
  // than one column, and a plant-location row may have lost columns.
  if ((gub_class(cls) || glb_class(cls)) && !still_set_row(r, sign, rhs_net)) return true;
  if (cls == RC_PLANTLOC && free != R->start[r + 1] - R->start[r]) return true;
  pair_rule(j, r, aj, sign, cjt);
  return true;
}

bool DominanceRules::still_set_row(int32_t r, double sign, double rhs_net) const {
  const LMatrix* R = s->lp.row_matrix;
  int32_t plus = 0, minus = 0;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t k = R->index[q] < 0 ? ~R->index[q] : R->index[q];
    if (col_fixed(k)) continue;
    const int32_t p = s->ip.col_to_int[k];
    if (p < 0 || s->ip.int_lower[p] != 0 || s->ip.int_upper[p] != 1) return false;
    const double a = R->value[q];
    if (a == 1.0)
      ++plus;
    else if (a == -1.0)
      ++minus;
    else
      return false;
  }
  // Complementing the columns whose coefficient has the other sign moves
  // one unit each to the right-hand side.
  const double room = sign * rhs_net + (sign > 0 ? minus : plus);
  return std::fabs(room - 1.0) <= kSetRowTol;
}

void DominanceRules::pair_rule(int32_t j, int32_t r, double aj, double sign, double cjt) {
  const BbLpData& lp = s->lp;
  const LMatrix* R = lp.row_matrix;
  const uint8_t cls = lp.row_type[r];
  const double sg = lp.obj_sense;
  const double tol_b = std::min(s->feas_tol, 1e-8);
  const double ajs = aj * sign;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t k = R->index[q] < 0 ? ~R->index[q] : R->index[q];
    const double ak = R->value[q];
    const int32_t p = s->ip.col_to_int[k];
    if (k == j || count[k] != 1 || ak == 0.0 || p < 0 || int_fixed(p)) continue;
    const double sk = ak * sign;
    const double ckt = sk >= 0 ? cost(k) : -cost(k);
    if (gub_class(cls)) {
      if (ckt * sg >= cjt * sg) {
        fix_to(k, sk < 0 ? 1 : 0);
        continue;
      }
      fix_to(j, ajs < 0 ? 1 : 0);
      return;
    }
    if (glb_class(cls)) {
      if (ckt * sg >= cjt * sg) {
        if ((ckt * sg >= 0 && sk > 0) || (ckt * sg <= 0 && sk < 0)) fix_to(k, sk >= 0 ? 0 : 1);
        continue;
      }
      if ((cjt * sg >= 0 && ajs > 0) || (cjt * sg <= 0 && ajs < 0)) {
        fix_to(j, ajs >= 0 ? 0 : 1);
        return;
      }
      continue;
    }
    if (cls == RC_PLANTLOC) {
      const double A = std::fabs(aj), B = std::fabs(ak);
      const double b = node_pass ? std::fabs(rhs[r]) - s->feas_tol : std::fabs(rhs[r]) - tol_b;
      const double ck = cost(k);
      const int32_t pj = s->ip.col_to_int[j];
      if (A > 1 && cjt * sg >= ck * sg && B > b) {
        fix_to(k, sk > 0 ? 1 : 0);
        if (!int_fixed(pj)) fix_to(j, ajs >= 0 ? 0 : 1);
        return;
      }
      if (B > 1 && cjt * sg <= ck * sg && B > b) {
        fix_to(k, sk >= 0 ? 0 : 1);
        if (!int_fixed(pj)) fix_to(j, ajs > 0 ? 0 : 1);
        return;
      }
      continue;
    }
    return;  // other classes: no pair rule
  }
}

void DominanceRules::greedy(int32_t r, double rhs_net, double sum) {
  const BbLpData& lp = s->lp;
  const LMatrix* R = lp.row_matrix;
  const double sg = lp.obj_sense;
  handled[r] = 1;
  struct Item {
    int32_t k;
    double a;
  };
  std::vector<Item> items;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t k = R->index[q] < 0 ? ~R->index[q] : R->index[q];
    const int32_t p = s->ip.col_to_int[k];
    if (p < 0 || int_fixed(p) || count[k] != 1) continue;
    items.push_back({k, R->value[q]});
  }
  std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
    return x.a != y.a ? x.a < y.a : x.k < y.k;
  });
  const bool l_row = lp.row_sense[r] == BB_SENSE_L;
  const double stop_at = rhs_net + (node_pass ? s->feas_tol : std::max(1e-6, s->feas_tol));
  const int32_t cnt = static_cast<int32_t>(items.size());
  for (int32_t t = 0; t < cnt; ++t) {
    const Item& it = items[l_row ? cnt - 1 - t : t];
    sum -= it.a;
    if (sum < stop_at) return;
    const int32_t p = s->ip.col_to_int[it.k];
    if (s->ip.int_upper[p] != 1) return;
    const double ck = cost(it.k);
    // Switching k off is safe only by a swap: any point with k at 1 has a
    // column not yet taken below its upper bound (the others alone overfill
    // an L row), and that column, lighter in an L row and heavier in a G
    // row, can take k's unit without hurting the row. The swap must not
    // worsen the objective, so every column not yet taken must cost no more
    // than k; a G row the others fill without k may also just drop k, which
    // must not cost either.
    if (lp.row_sense[r] == BB_SENSE_G && ck * sg < 0) return;
    for (int32_t u = t + 1; u < cnt; ++u)
      if (cost(items[l_row ? cnt - 1 - u : u].k) * sg > ck * sg) return;
    fix_to(it.k, 0);
  }
}

bool DominanceRules::dual_direction(int32_t j, double* d) const {
  const QuorvModel* m = s->model;
  const double cj = cost(j);
  const int32_t b = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
  if (std::fabs(cj) > s->zero_tol) {
    *d = cj * s->lp.obj_sense >= 0 ? 1.0 : -1.0;
  } else {
    bool found = false;
    for (int32_t q = b; q < b + len && !found; ++q) {
      const int32_t r = m->rowIndex[q];
      if (r >= s->lp.nrows || marks[r] > 0) continue;
      *d = m->aValues[q] >= 0 ? s->lp.row_sense[r] : -s->lp.row_sense[r];
      found = true;
    }
    if (!found) return false;
  }
  for (int32_t q = b; q < b + len; ++q) {
    const int32_t r = m->rowIndex[q];
    if (r >= s->lp.nrows || marks[r] > 0) continue;
    if (s->lp.row_flags[r] & (BB_ROW_NONLINEAR | BB_ROW_MAKE_EQUAL)) return false;
    if (!(m->aValues[q] * s->lp.row_sense[r] * *d > 0)) return false;
  }
  return true;
}

void DominanceRules::dual_fix(int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  if (s->lp.col_class[j] == CC_DOWN_FREE || s->lp.col_class[j] == CC_UP_FREE || int_fixed(k))
    return;
  double d = 0.0;
  if (!dual_direction(j, &d)) return;
  if (d > 0)
    fix_lower(j);
  else
    fix_upper(j);
}

void DominanceRules::column_rules(int32_t j, bool any_cost) {
  const QuorvModel* m = s->model;
  const int32_t active = count_active_rows(j);
  const int32_t b = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
  if (active == 1 && len >= 2 && (any_cost || std::fabs(cost(j)) > s->zero_tol)) {
    for (int32_t q = b; q < b + len; ++q) {
      const int32_t r = m->rowIndex[q];
      if (r >= s->lp.nrows || marks[r] > 0) continue;
      if ((s->lp.row_flags[r] & BB_ROW_NONLINEAR) == 0) single_row(j, r, m->aValues[q]);
      break;
    }
  }
  // The node pass makes no dual fixing: made in the same pass after its
  // implied bounds, it cut every point off sample models held near an
  // optimum. The dominance fixing over the driver's copies makes it.
  if (!node_pass) dual_fix(j);
}

int32_t bandb_dominance_fixing(BnbState* state, int32_t* marks, int32_t* work, double* lower,
                               double* upper, const double* rhs) {
  BnbState* s = state;
  const int32_t m = s->lp.nrows, n = s->lp.ncols;
  std::fill(work, work + m + n, 0);
  int32_t fixed = 0;
  DominanceRules rules{s, marks, work, work + m, lower, upper, rhs, false, true, {}};
  rules.fix = [&](int32_t j, int32_t k, const NodeBoundChange& c) {
    const bool binary = lower[j] == 0.0 && upper[j] == 1.0;
    if (c.type == NODE_TYPE_DOWN) {
      bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], c.new_bound);
      s->ip.int_upper[k] = c.new_bound;
    } else {
      bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], c.new_bound);
      s->ip.int_lower[k] = c.new_bound;
    }
    lower[j] = s->ip.int_lower[k];
    upper[j] = s->ip.int_upper[k];
    ++fixed;
    if (binary && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      int32_t st = 0;
      bandb_propagate_graph_fixing(s, j, -1, &st);
    }
  };
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr;
  auto outside = [&](int32_t j) {
    return multi && s->tree.col_tree[j] != s->tree.current_tree + 1;
  };
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    if (rules.int_fixed(k) || (s->lp.col_flags[j] & BB_COL_NONLINEAR) || outside(j)) continue;
    rules.column_rules(j, false);
  }
  for (int32_t j = 0; j < n; ++j) {
    if (s->ip.col_to_int[j] >= 0 || lower[j] == upper[j]) continue;
    if ((s->lp.col_flags[j] & BB_COL_NONLINEAR) || outside(j)) continue;
    if (s->lp.col_class[j] == CC_DOWN_FREE || s->lp.col_class[j] == CC_UP_FREE) continue;
    double d = 0.0;
    if (!rules.dual_direction(j, &d)) continue;
    if (d > 0 && lower[j] > -BB_INF_SUMS) {
      bblpdata_change_upper(&s->lp, j, upper[j], lower[j]);
      upper[j] = lower[j];
      ++fixed;
    } else if (d < 0 && upper[j] < BB_INF_SUMS) {
      bblpdata_change_lower(&s->lp, j, lower[j], upper[j]);
      lower[j] = upper[j];
      ++fixed;
    }
  }
  return fixed > 0 ? 1 : 0;
}
