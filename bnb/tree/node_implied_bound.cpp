// Implied-bound nodes after a switching branch: once the binary j is fixed
// on one side, the single presolve-flagged row through j that binds on that
// side gives the continuous column it switches a finite bound. The bound is
// carried by a node inserted directly above the child (its own change of
// type 8 or 9 moves the column's bound in the working model only).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// An implied bound at or beyond this size is not worth a node.
constexpr double kLargestBound = 1e8;
constexpr uint8_t kTypeLpUpper = 8;
constexpr uint8_t kTypeLpLower = 9;
constexpr int32_t kNoUpper = 2147483647;
constexpr int32_t kNoLower = -2147483647 - 1;

// The first row of each orientation through j, with j's coefficient, and
// whether a second one was met.
struct RowOfKind {
  int32_t row = -1;
  double a = 0.0;
  bool ambiguous = false;
  bool single() const { return row >= 0 && !ambiguous; }
  void see(int32_t r, double coef) {
    if (row >= 0) {
      ambiguous = true;
      return;
    }
    row = r;
    a = coef;
  }
};

bool presolve_row(const BbLpData& lp, int32_t r) {
  return (lp.row_flags[r] & (BB_ROW_PRESOLVE_DOWN | BB_ROW_PRESOLVE_UP)) != 0;
}

// The implied bound's node change for row r (j's coefficient a).
struct Change {
  uint8_t type;
  int32_t column;
  int32_t old_bound;
  int32_t new_bound;
};

// kNoColumn: the row switches no column with an open bound; kRefused: it
// does, but the bound it implies is no use.
enum class Implied { kMade, kNoColumn, kRefused };

Implied implied_change(const BnbState* s, int32_t r, double a, Change* out) {
  const BbLpData& lp = s->lp;
  const LMatrix* rm = lp.row_matrix;
  if (rm == nullptr) return Implied::kNoColumn;
  int32_t m = -1;
  double l = 0.0;
  for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
    const int32_t c = bb_entry_column(rm->index[p]);
    if (lp.col_flags[c] & BB_COL_PRESOLVE) {
      m = c;
      l = rm->value[p];
      break;
    }
  }
  if (m < 0) return Implied::kNoColumn;
  if (!(s->col_lower[m] <= -BB_INF || s->col_upper[m] >= BB_INF)) return Implied::kNoColumn;
  const int16_t f = lp.row_flags[r];
  double h = std::fabs(a / l);
  if ((l > 0 && (f & BB_ROW_PRESOLVE_UP)) || (l < 0 && (f & BB_ROW_PRESOLVE_DOWN))) {
    if (s->model->upper[m] < BB_INF) return Implied::kRefused;
    h = std::max(h + s->col_lower[m], 0.0);
    if (h >= kLargestBound) return Implied::kRefused;
    int32_t b = static_cast<int32_t>(h);
    if (b < h - s->int_tol) ++b;
    *out = {kTypeLpUpper, m, kNoUpper, b};
    return Implied::kMade;
  }
  if (s->model->lower[m] > -BB_INF) return Implied::kRefused;
  h = std::min(h + s->col_upper[m], 0.0);
  if (!(h > -kLargestBound)) return Implied::kRefused;
  int32_t b = static_cast<int32_t>(h);
  if (b > h + s->int_tol) --b;
  *out = {kTypeLpLower, m, kNoLower, b};
  return Implied::kMade;
}

// A node carrying the change, linked between child x and its parent. 0, or
// -1 when no record can be had.
int insert_above(BnbState* s, int32_t x, const Change& c) {
  int32_t fresh = -1;
  if (node_pool_alloc(&s->tree.pool, &fresh) != 0) return -1;
  BnbNode* rec = node_at(&s->tree.pool, fresh);
  node_init(rec, nullptr, node_at(&s->tree.pool, x)->depth, &s->tree.pool);
  rec->flags = NODE_INSERTED;
  rec->type = c.type;
  rec->column = c.column;
  rec->old_bound = c.old_bound;
  rec->new_bound = c.new_bound;
  rec->entries = -1;
  node_insert_parent(&s->tree.pool, x, fresh);
  return 0;
}

}  // namespace

int node_add_implied_bound_node(BnbState* state, int32_t j, int32_t a_child, int32_t b_child) {
  const BbLpData& lp = state->lp;
  const QuorvModel* model = state->model;
  if (!(state->col_lower[j] > BB_INT_LO_INFINITE && state->col_upper[j] < BB_INT_UP_INFINITE))
    return 0;
  if (lp.col_flags == nullptr) return 0;
  if (!(lp.col_flags[j] & BB_COL_PRESOLVE_LOCK) || (lp.col_flags[j] & BB_COL_NONLINEAR)) return 0;

  RowOfKind pos, neg;
  for (int32_t p = model->colStart[j]; p < model->colStart[j] + model->colLen[j]; ++p) {
    const double a = model->aValues[p];
    if (a == 0.0) continue;
    const int32_t r = model->rowIndex[p];
    const int16_t f = lp.row_flags[r];
    const int32_t sense = lp.row_sense[r];
    if ((sense == BB_SENSE_E && !presolve_row(lp, r)) || (f & BB_ROW_MAKE_EQUAL)) return 0;
    if (sense == BB_SENSE_FREE) continue;
    const int32_t o = (f & BB_ROW_PRESOLVE_DOWN) ? -1 : (f & BB_ROW_PRESOLVE_UP) ? 1 : sense;
    (o * a > 0 ? pos : neg).see(r, a);
  }

  const double c = model->objCoef[j] * lp.sense_mult;
  Change change{};
  // Above the up child: the one row that binds once j is at its upper side.
  if (neg.single() && c >= state->feas_tol && presolve_row(lp, neg.row)) {
    const Implied up = implied_change(state, neg.row, neg.a, &change);
    if (up == Implied::kMade) return insert_above(state, a_child, change) == 0 ? 1 : -1;
    if (up == Implied::kRefused) return 0;
  }
  // Above the down child.
  if (!pos.single() || !(c <= -state->feas_tol) || !presolve_row(lp, pos.row)) return 0;
  if (implied_change(state, pos.row, pos.a, &change) != Implied::kMade) return 0;
  return insert_above(state, b_child, change) == 0 ? 0 : -1;
}
