// Tight rows: once the row duals of the root relaxation are saved and a
// cutoff is known, an integral knapsack-like inequality whose saved dual,
// scaled by a safety fraction, exceeds the gap between the cutoff and the
// saved objective cannot be slack in a better point (its slack moving in
// whole steps, so only from an integral right-hand side); it becomes an equality
// in the working model (for the rest of the search) and is marked in the LP
// copy, whose row sense keeps the direction it had.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

bool tight_class(uint8_t c) {
  switch (c) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15: case 22: case 23: case 25: case 28:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t bandb_fix_tight_rows(BnbState* state, const double* slacks) {
  BnbState* s = state;
  const BbLpData& lp = s->lp;
  const bool nonlinear = lp.has_nonlinear != 0;
  if (s->tree.ntrees != 0 || s->root_row_dual == nullptr || s->root_rc_saved == 0) return 0;
  if (!(s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0 ||
        (!nonlinear && lp.obj_nnz == 0)))
    return 0;
  if (nonlinear && lp.nlp_convex == 0) return 0;
  const double sg = lp.obj_sense;
  double c;
  if (!nonlinear && lp.obj_nnz == 0)
    c = lp.obj_const;
  else if (s->status == BNB_HAS_INCUMBENT)
    c = s->use_cutoff_obj != 0 ? sg * std::min(s->cutoff, sg * s->cutoff_obj) : sg * s->cutoff;
  else
    c = s->cutoff_obj;
  // The gap is taken against this reference, the cutoff in the model's
  // sense that the continuous tightening of the node switch keeps; the
  // switch alone stores the internal form, and nothing before an incumbent.
  const double G = std::fabs(c - s->root_lp_obj);
  double p = bandb_gap_fraction(G / (std::fabs(c) + 1.0));
  if (nonlinear) p -= 0.2;
  const double v = std::min(p, s->redcostfix_cutoff);
  const double f = std::min(0.1, 1e-5 * std::sqrt(std::max(1.0, s->obj_norm / (lp.ncols + 1))));
  const double T = G + std::max(1.0, G) * f;
  const char* types = s->model->rowTypes;
  int32_t count = 0;
  for (int32_t i = 0; i < lp.nrows; ++i) {
    if ((lp.row_flags[i] & BB_ROW_INTEGRAL) == 0 || !tight_class(lp.row_type[i])) continue;
    if (types[i] != 'L' && types[i] != 'G') continue;
    if (lp.row_sense[i] == 0) continue;
    // The slack of an integral row moves in whole steps only from an
    // integral right-hand side: with b = 5.5 every integer point leaves at
    // least 0.5, and the equality would cut them all off.
    const double b = s->model->rhs[i];
    if (std::fabs(b - std::round(b)) > s->zero_tol) continue;
    const double d = s->root_row_dual[i];
    if (d == 0.0) continue;
    if (slacks != nullptr && !(std::fabs(slacks[i]) > 10.0 * s->feas_tol)) continue;
    if (!(std::fabs(d) * v > T)) continue;
    s->lp.row_flags[i] |= BB_ROW_MAKE_EQUAL;
    const char e = 'E';
    QVmodifyConstraintType(s->model, 1, &i, &e);
    ++count;
  }
  return count;
}
