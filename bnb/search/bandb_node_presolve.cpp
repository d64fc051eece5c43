// The node presolve driver: before a node's relaxation, the integer bounds
// are checked, the node's branching decision is followed through its GUB
// and plant-location rows and the conflict graph, the rows are checked and
// marked, saved reduced costs fix columns, and the node presolve pass runs
// while it keeps finding changes. Changes below the root are recorded in
// the tree for the node's subtree; at the root they go into the bounds.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr int32_t kPrelevelMask =
    MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_DUPLICATES | MIPPRE_LEVEL_GUB;
constexpr int32_t kMaxPasses = 11;

int32_t tree_root_of(const BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0)
    return s->tree.tree_root[s->tree.current_tree];
  return s->tree.root_node;
}

bool pool_flooded(const BnbState* s) {
  const int64_t used = s->tree.pool.entries_used;
  return used >= 1000000 && used / (int64_t{s->active_nodes} + 1) >= 100;
}

// Whether row r is out of reach for every value of its other columns once
// column u is at v and column k at w, from the row itself under the
// current bounds. A row's class may have been found below the root with
// fixed columns folded into its right-hand side, where u, already fixed,
// was no member of the GUB the class names; the fixing stands only where
// the row really forces it.
bool row_excludes(const BnbState* s, int32_t r, int32_t u, double v, int32_t k, double w) {
  const LMatrix* R = s->lp.row_matrix;
  if (R == nullptr || r >= R->nvec || s->model->rhs == nullptr) return false;
  double lo = 0.0, hi = 0.0;
  for (int32_t p = R->start[r]; p < R->start[r + 1]; ++p) {
    const int32_t j = R->index[p];
    const double a = R->value[p];
    if (j == u || j == k) {
      lo += a * (j == u ? v : w);
      hi += a * (j == u ? v : w);
      continue;
    }
    const int32_t ij = s->ip.col_to_int[j];
    const double l = ij >= 0 ? s->ip.int_lower[ij] : s->col_lower[j];
    const double h = ij >= 0 ? s->ip.int_upper[ij] : s->col_upper[j];
    const bool lf = ij >= 0 ? s->ip.int_lower[ij] >= BB_INT_LO_FINITE : l > -BB_INF_SUMS;
    const bool hf = ij >= 0 ? s->ip.int_upper[ij] < BB_INT_UP_INFINITE : h < BB_INF_SUMS;
    const double least = a > 0 ? (lf ? a * l : -HUGE_VAL) : (hf ? a * h : -HUGE_VAL);
    const double most = a > 0 ? (hf ? a * h : HUGE_VAL) : (lf ? a * l : HUGE_VAL);
    lo += least;
    hi += most;
  }
  const double b = s->model->rhs[r];
  const double tol = s->feas_tol * (1.0 + std::fabs(b));
  const int32_t sense = s->lp.row_sense[r];
  if (sense != BB_SENSE_G && lo > b + tol) return true;
  if (sense != BB_SENSE_L && hi < b - tol) return true;
  return false;
}

}  // namespace

int bandb_gub_fixings(BnbState* state, int32_t u, int32_t node_index, int32_t* count_out) {
  *count_out = 0;
  BnbState* s = state;
  const int32_t ku = s->ip.col_to_int[u];
  if (ku < 0 || s->ip.int_lower[ku] != s->ip.int_upper[ku]) return 0;
  const int32_t v = s->ip.int_lower[ku];
  const QuorvModel* m = s->model;
  const int32_t cb = m->colStart[u], ce = cb + m->colLen[u];
  for (int32_t q = cb; q < ce; ++q) {
    const int32_t r = m->rowIndex[q];
    if (r >= s->lp.nrows) continue;
    const double a = m->aValues[q];
    const uint8_t cls = s->lp.row_type[r];
    const bool gub = (cls == RC_GUB_REV || cls == RC_GUB) && std::fabs(a) == 1.0;
    const bool plant = (cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV) && std::fabs(a) > 1.0;
    if (!gub && !plant) continue;
    const bool reversed = cls == RC_GUB_REV || cls == RC_PLANTLOC_REV;
    const double sg = (s->lp.row_sense[r] == BB_SENSE_G || reversed) ? -1.0 : 1.0;
    if (!((v == 1 && a * sg > 0) || (v == 0 && a * sg < 0))) continue;
    const LMatrix* R = s->lp.row_matrix;
    if (R == nullptr) continue;
    for (int32_t p = R->start[r]; p < R->start[r + 1]; ++p) {
      const int32_t k = R->index[p];
      if (k == u) continue;
      const int32_t ik = s->ip.col_to_int[k];
      if (ik < 0 || s->ip.int_lower[ik] != 0 || s->ip.int_upper[ik] != 1) continue;
      // Below the root a fixing becomes a change entry, whose undo restores
      // 0 or 1: a general integer that only sits in [0, 1] here is left.
      if (node_index != -1 && (s->col_lower[k] != 0.0 || s->col_upper[k] != 1.0)) continue;
      const bool at_one = sg * R->value[p] <= 0;
      if (!row_excludes(s, r, u, v, k, at_one ? 0.0 : 1.0)) continue;
      if (node_index != -1) {
        int32_t e = -1;
        if (node_entry_alloc(&s->tree.pool, &e) != 0) return QVERR_NO_MEMORY;
        BnbNode* n = node_at(&s->tree.pool, node_index);
        s->tree.pool.entries[e].code = at_one ? k : -1 - k;
        s->tree.pool.entries[e].next = n->entries;
        n->entries = e;
      }
      int infeasible = 0;
      if (at_one) {
        ChangeRecord rec{0, 1, k};
        node_apply_lower_change(&rec, s, 1, 0, &infeasible);
        if (node_index == -1) s->col_lower[k] = s->ip.int_lower[ik];
      } else {
        ChangeRecord rec{1, 0, k};
        node_apply_upper_change(&rec, s, 1, 0, &infeasible);
        if (node_index == -1) s->col_upper[k] = s->ip.int_upper[ik];
      }
      ++*count_out;
    }
  }
  return 0;
}

int bandb_node_presolve_driver(BnbState* state, int32_t work_limit, int32_t force,
                               int* stop_out) {
  BnbState* s = state;
  *stop_out = 0;
  for (int32_t k = 0; k < s->ip.nint; ++k)
    if (s->ip.int_upper[k] < s->ip.int_lower[k]) return -1;
  if ((s->prelevel_tree & kPrelevelMask) == 0) return 0;
  const int32_t m = s->lp.nrows;
  const int32_t n = s->lp.ncols;
  const int32_t c = s->tree.dive_length;
  const int32_t cur = s->tree.current_node;
  const int32_t root = tree_root_of(s);
  auto node = [&]() { return node_at(&s->tree.pool, cur); };
  const bool eligible = node() != nullptr && (force != 0 || node()->depth < 10 || c % 50 == 0);
  int32_t result = 0;
  if (node() != nullptr && eligible && !pool_flooded(s) &&
      (node()->type == NODE_TYPE_DOWN || node()->type == NODE_TYPE_UP)) {
    const int32_t u = node()->column;
    if ((s->lp.col_flags[u] & BB_COL_IN_PACKING) && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      *stop_out = bandb_gub_fixings(s, u, cur == root ? -1 : cur, &result);
    }
    if (*stop_out == 0 && s->col_lower[u] == 0.0 && s->col_upper[u] == 1.0 && result >= 0 &&
        (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
      *stop_out = bandb_propagate_graph_fixing(s, u, cur, &result);
    }
    if (*stop_out != 0 || result < 0) return std::min(result, 0);
  }
  int32_t* row_marks = s->work_i32;
  auto row_check = [&]() {
    return bandb_check_rows(s, &s->lp, row_marks, s->feas_tol, s->zero_tol, s->col_lower,
                            s->col_upper);
  };
  const bool main_part = c == 1 || force != 0 || result > 0 ||
                         (node() != nullptr && node()->depth < 10) || c % 50 == 0;
  if (!main_part) return row_check();
  const int64_t used = s->tree.pool.next_unused;
  if ((used >= 500000 && used / (int64_t{s->active_nodes} + 1) >= 50) || pool_flooded(s))
    return row_check();
  const int32_t pool_large = used > work_limit ? 1 : 0;
  const int32_t record = (cur == root) ? -1 : cur;
  int rc = row_check();
  if (rc < 0) return rc;
  int32_t* lo_marks = nullptr;
  int32_t* up_marks = nullptr;
  int32_t* colwork = row_marks + m;
  if (s->ip.nint > s->ip.nbin && record != -1) {
    lo_marks = row_marks + m;
    up_marks = lo_marks + s->ip.nint;
    colwork = up_marks + s->ip.nint;
    bandb_collapse_chain(s, cur, lo_marks, up_marks, reinterpret_cast<int32_t*>(s->work_f64),
                         2 * s->work_f64_len, 1, 0);
  }
  (void)n;
  if (s->root_rc_saved != 0) {
    const int r = bandb_saved_redcost_fixing(s, record, lo_marks, up_marks);
    if (r < 0) return r;
  }
  int32_t changes = bandb_node_presolve(s, record, pool_large, nullptr, row_marks, colwork,
                                        s->col_lower, s->col_upper, 1, lo_marks, up_marks);
  int32_t passes = 1;
  while (changes > 0) {
    if (changes > std::max(50, m / 10)) s->basis_state = 0;
    rc = row_check();
    if (rc < 0) return rc;
    if (s->root_rc_saved != 0) {
      const int r = bandb_saved_redcost_fixing(s, record, lo_marks, up_marks);
      if (r < 0) return r;
    }
    if (passes >= kMaxPasses) break;
    changes = bandb_node_presolve(s, record, pool_large, nullptr, row_marks, colwork, s->col_lower,
                                  s->col_upper, 1, lo_marks, up_marks);
    ++passes;
  }
  if (changes < 0) return -1;
  return row_check();
}
