// One node presolve pass over the integer columns: bounds implied by the
// rows and the cutoff, rounded to integers; then, when those found nothing,
// the single-row dominance rules and the dual fixing. Below the root every
// tightened bound is recorded in the tree for the node's subtree; at the
// root it goes into the working bounds.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_dominance.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"

namespace {

struct Pass {
  BnbState* s;
  int32_t node;  // -1: the working bounds
  int32_t pool_large;
  double* lower;
  double* upper;
  int32_t* lo_marks;
  int32_t* up_marks;
  int32_t status = 0;

  bool node_inserted() const {
    return node != -1 && (node_at(&s->tree.pool, node)->flags & NODE_INSERTED) != 0;
  }

  // Records one side of column j's tightened bounds (the change c) against
  // the real-valued implied bound `ref`.
  void record(int32_t j, int32_t k, const NodeBoundChange& c, double ref) {
    const bool raise = c.type == NODE_TYPE_UP;
    if (node == -1) {
      ChangeRecord rec{c.old_bound, c.new_bound, j};
      int infeasible = 0;
      if (raise) {
        node_apply_lower_change(&rec, s, 1, 0, &infeasible);
        lower[j] = s->ip.int_lower[k];
      } else {
        node_apply_upper_change(&rec, s, 1, 0, &infeasible);
        upper[j] = s->ip.int_upper[k];
      }
      status = std::max(status, 1);
      return;
    }
    s->ip.int_flags[k] |= IP_FLAG_BRANCHED;
    const double tol = s->int_tol;
    if (pool_large && (raise ? c.new_bound <= ref + tol : c.new_bound >= ref - tol)) return;
    if (s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) {
      bandb_record_entry(s, node, j, raise);
      return;
    }
    BnbNode* own = node_at(&s->tree.pool, node);
    int32_t* marks = raise ? lo_marks : up_marks;
    if (marks == nullptr && !node_inserted()) return;
    if (own->column == j && own->type == c.type) {
      // The node's own record already moves this bound: it takes the
      // tighter bound itself. A record inserted above it would be undone
      // after the node's own one and leave the node's bound behind in the
      // working bounds of the next subtree.
      if (node == s->tree.current_node) {
        bandb_record_in_own(s, node, c, true);
      } else if (raise) {
        own->new_bound = std::max(own->new_bound, c.new_bound);
      } else {
        own->new_bound = std::min(own->new_bound, c.new_bound);
      }
    } else if (marks != nullptr) {
      if (marks[k] > 0) {
        bandb_record_in_ancestor(s, marks[k] - 1, c);
      } else {
        int32_t r = -1;
        if (bandb_record_inserted(s, node, c, &r, node == s->tree.current_node) != 0) return;
        marks[k] = r + 1;
      }
    } else {
      // A record made for one bound change holds its subtree only: the
      // change gets a record of its own above it.
      if (bandb_record_inserted(s, node, c, nullptr, node == s->tree.current_node) != 0) return;
    }
    const bool sharpened = raise ? c.new_bound > ref + tol : c.new_bound < ref - tol;
    status = sharpened ? std::max(status + 1, 2) : std::max(status, 1);
  }

  // Both sides of column j: lower bound nl where one was found (above L, or
  // any on an infinite side), upper nu likewise. A side without a found
  // bound records nothing: a "change" from an infinite bound to itself
  // counted as progress and kept the root rounds turning.
  void record_bounds(int32_t j, int32_t k, int32_t L, int32_t U, bool lf, bool uf, bool lo_found,
                     bool up_found, int32_t nl, int32_t nu, double ref_lo, double ref_up) {
    if (lo_found && (!lf || nl > L)) record(j, k, {NODE_TYPE_UP, j, L, nl}, ref_lo);
    if (up_found && (!uf || nu < U)) record(j, k, {NODE_TYPE_DOWN, j, U, nu}, ref_up);
  }
};

}  // namespace

int bandb_node_presolve(BnbState* state, int32_t node, int32_t pool_large, const double* rhs,
                        int32_t* marks, int32_t* colwork, double* col_lower, double* col_upper,
                        int32_t use_pairs, int32_t* lo_marks, int32_t* up_marks) {
  BnbState* s = state;
  const QuorvModel* m = s->model;
  const int32_t n = s->lp.ncols, rows = s->lp.nrows;
  if (node != -1 && node_at(&s->tree.pool, node)->parent == -1) node = -1;
  if (rhs == nullptr) rhs = m->rhs;
  const double tol = std::max(10.0 * s->int_tol, 1e-4);
  double C;
  const bool cutoff = bandb_propagation_cutoff(s, &C);
  std::fill(colwork, colwork + n, -1);
  Pass pass{s, node, pool_large, col_lower, col_upper, lo_marks, up_marks};
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr;
  auto outside = [&](int32_t j) {
    return multi && s->tree.col_tree[j] != s->tree.current_tree + 1;
  };
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  const double sg = s->lp.obj_sense;
  int32_t graph_count = 0;
  const bool obj_ok = s->lp.nonlinear_obj_terms == 0 ||
                      (s->lp.nlp_convex != 0 && s->lp.qc_nnz != 0 && s->lp.ncones != 0);
  if (s->prelevel_tree & MIPPRE_LEVEL_INT_ROWS) {
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (il[k] == iu[k] || outside(j)) continue;
      const int32_t L = il[k], U = iu[k];
      const bool lf = L > BB_INT_LO_INFINITE, uf = U < BB_INT_UP_INFINITE;
      const double cj = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
      const bool obj_row = cutoff && std::fabs(cj) > s->zero_tol && obj_ok;
      const int32_t b = m->colStart[j];
      const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
      if (marks != nullptr) {
        int32_t active = 0;
        for (int32_t q = b; q < b + len; ++q)
          if (m->rowIndex[q] < rows && marks[m->rowIndex[q]] <= 0) ++active;
        colwork[j] = active;
        const bool preferred_finite = sg * cj < 0 ? uf : lf;
        if (active == 0 && preferred_finite) continue;
      }
      if (len == 0 && !obj_row) continue;
      ImpliedBounds ib{};
      bandb_row_implied_bounds(s, obj_row ? -1 : 0, C, cj, col_lower, col_upper, rhs, len,
                               m->rowIndex + b, m->aValues + b, lf, uf, L, U, &ib);
      bandb_recheck_implied_bounds(s, col_lower, col_upper, L, U, C, cj, rhs, j, lf, uf, &ib);
      bool lo_found = ib.lo_found && !(lf && ib.lb <= L);
      bool up_found = ib.up_found && !(uf && ib.ub >= U);
      double nl = L, nu = U;
      if (lo_found) {
        nl = std::floor(ib.lb);
        if (nl < ib.lb - (std::fabs(ib.lb) + 1.0) * tol) nl += 1.0;
        // A bound past the integer range on either side cannot be stored:
        // the column keeps the one it has.
        if (nl < BB_INT_LO_INFINITE || nl > BB_INT_UP_INFINITE) lo_found = false;
      }
      if (up_found) {
        const double f = std::floor(ib.ub);
        nu = f + 1.0 < ib.ub + (std::fabs(ib.ub) + 1.0) * tol ? f + 1.0 : f;
        if (nu > BB_INT_UP_INFINITE || nu < BB_INT_LO_INFINITE) up_found = false;
      }
      if (!lo_found) nl = L;
      if (!up_found) nu = U;
      if ((lo_found || lf) && (up_found || uf) && nu < nl) return -1;
      pass.record_bounds(j, k, L, U, lf, uf, lo_found, up_found, static_cast<int32_t>(nl),
                         static_cast<int32_t>(nu), ib.lb, ib.ub);
      if (il[k] == iu[k] && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
        int32_t count = 0;
        bandb_propagate_graph_fixing(s, j, node, &count);
        if (count < 0) return -1;
        graph_count += count;
      }
    }
  }
  if (marks != nullptr && pass.status == 0 && (s->prelevel_tree & MIPPRE_LEVEL_DUPLICATES)) {
    int32_t* handled = colwork + n;
    std::fill(handled, handled + rows, 0);
    DominanceRules rules{s, marks, handled, colwork, col_lower, col_upper, rhs, true,
                         use_pairs != 0, {}};
    rules.fix = [&](int32_t j, int32_t k, const NodeBoundChange& c) {
      pass.record(j, k, c, c.new_bound);
    };
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (il[k] == iu[k] || outside(j) || (s->lp.col_flags[j] & BB_COL_NONLINEAR)) continue;
      rules.column_rules(j, true);
    }
  }
  return pass.status + graph_count;
}
