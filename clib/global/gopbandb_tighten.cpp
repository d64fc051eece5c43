// Bound tightening in a box: propagation over Om's linear rows with the
// objective cut, integer rounding, the objective variable's bounds, the box
// loaded into Om and Am with interval bounds for Am's auxiliary variables,
// and propagation over Am's defining rows. A box that held the incumbent is
// widened back whenever a step would cut the incumbent off.
#include <algorithm>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_filter.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// After a propagation into model m: an empty box that held the incumbent is
// widened back; an empty box otherwise, or an empty integer rounding, is
// discarded (tag `emptyTag` when it held the incumbent); a box that lost the
// incumbent is widened back (tag `lostTag` when even that fails).
GopStep after_propagation(GopRunState* s, QuorvModel* m, int32_t infeasible, int32_t emptyTag,
                          int32_t lostTag) {
  const auto rounding_empties = [&]() {
    return s->has_int &&
           gopbbman_box_round_int(s->curr_box, s->om_types.data(), s->om_int_count) == 3;
  };
  if (s->bestin && (infeasible || rounding_empties())) {
    s->errorcode = gopbandb_widen_to_incumbent(s, s->Am, 1);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    gopbbman_bound_defined_vars(s->Am, s->Am->relaxRowStart, s->Om->instr->variables.count, 0);
    infeasible = 0;
  }
  if (infeasible) return GopStep::kNextBox;
  if (rounding_empties()) {
    if (s->bestin) s->tag_mark = emptyTag;
    return GopStep::kNextBox;
  }
  if (s->bestin && !gopbandb_incumbent_in_box(s)) {
    s->errorcode = gopbandb_widen_to_incumbent(s, m, 1);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    if (!gopbandb_incumbent_in_box(s)) s->tag_mark = lostTag;
  }
  s->bestin = gopbandb_incumbent_in_box(s);
  return GopStep::kGoOn;
}

int load_box(GopRunState* s) {
  int rc = gopbbman_load_box(s->Om, s->curr_box, s->om_types.data(), s->om_int_count, 1);
  if (rc == QVERR_OK) rc = gopbbman_load_box(s->Am, s->curr_box, nullptr, -1, 1);
  return rc;
}

// Whether every integer variable of Om enters only linear rows.
bool integers_only_linear(const GopRunState* s) {
  const QuorvModel* om = s->Om;
  const VariableTable& v = om->instr->variables;
  const CodeBuffer& c = om->instr->constraints;
  for (int32_t j = 0; j < v.count && j < om->numCols; ++j) {
    if (v.types[j] == 'C') continue;
    if (s->nl_var_flag[static_cast<size_t>(j)]) return false;
    if (om->colStart == nullptr || om->rowIndex == nullptr) continue;
    const int32_t end = om->colStart[j] + (om->colLen != nullptr ? om->colLen[j]
                                                                 : om->colStart[j + 1] - om->colStart[j]);
    for (int32_t k = om->colStart[j]; k < end; ++k) {
      const int32_t r = om->rowIndex[k];
      if (r >= 0 && r < c.rowCount && c.nonlinear != nullptr && c.nonlinear[r] != 0) return false;
    }
  }
  return true;
}

void pure_lp_integers(GopRunState* s) {
  if (s->om_int_count < 1) return;
  const bool empty = s->box_store->last == -1;
  if (empty && s->pure_lp_int_kept == 0) s->pure_lp_int = integers_only_linear(s);
  if (empty) s->pure_lp_int_kept = std::max(s->pure_lp_int_kept, s->pure_lp_int);
  if (s->pure_lp_int_kept == 1) s->pure_lp_int = 1;
  if (s->pure_lp_int && s->niter >= 2 &&
      gopbandb_sd(s, s->curr_box->floorval[0], s->root_floorval) > s->WIDTOL) {
    s->pure_lp_int = 0;
    s->imp_bnd_request = 1;
  }
}

}  // namespace

GopStep gopbandb_tighten_box(GopRunState* s) {
  // Propagation over the linear rows (the second one; the first ran on
  // the root box).
  if (s->cons_prop_LP_mode == 2 && !(gopbandb_root_propagated(s) && s->niter == 1)) {
    const int32_t flag = s->niter == 1 && !gopbandb_root_propagated(s) ? 1 : 0;
    int32_t infeasible = 0;
    s->errorcode = consprop_propagate_lp(s->Om, s->Imodel, s->curr_box, s->om_obj_coef.data(),
                                         s->om_mat_coef.data(), s->obj_sign, &s->gceil,
                                         &infeasible, s->box_width_tol, s->callback_start, flag);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    const GopStep step = after_propagation(s, s->Om, infeasible, 14, 4);
    if (step != GopStep::kGoOn) return step;
  }
  // The objective variable between the floor and the ceiling.
  GopBoxStore* b = s->curr_box;
  gopbbman_tighten_objective_bounds(b, s->Om, s->Am, s->Cm, s->obj_var, s->obj_sign, s->gceil,
                                    b->floorval[0], GOP_OBJ_BOUND_STEP);
  // The box into Om and Am, Am's auxiliaries bounded by their rows.
  s->errorcode = load_box(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  const int32_t n = s->Om->instr->variables.count;
  gopbbman_bound_defined_vars(s->Am, s->Am->relaxRowStart, n,
                              s->flg_entry_model && s->niter == 1 ? 1 : 0);
  // Propagation over Am's defining rows.
  if (s->cons_prop_NL_mode && gopbandb_linearity(s->Am) == 0 &&
      (!gopbandb_root_propagated(s) || s->niter >= 2 || (s->has_lin_op && s->has_nl_op))) {
    int32_t flag = 0;
    if (s->niter == 1 && s->opt_model_mode != 2) {
      if (s->maxwidmd == 0) {
        s->errorcode = consprop_bound_range_ops(s->Am, b);
        if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
      }
      flag = s->has_lin_op && !s->has_nl_op ? 0 : 1;
    }
    int32_t infeasible = 0;
    s->errorcode = consprop_propagate_nl(s->Am, s->Imodel, b, n, s->obj_sign, &s->gceil,
                                         &infeasible, s->box_width_tol, s->callback_start, flag);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    const GopStep step = after_propagation(s, s->Am, infeasible, 15, 13);
    if (step != GopStep::kGoOn) return step;
    s->errorcode = gopbbman_load_box(s->Om, b, s->om_types.data(), s->om_int_count, 1);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  }
  // Om's solver work and solution no longer fit its bounds.
  QVfreeSolverMemory(s->Om);
  QVfreeSolutionMemory(s->Om);
  // The objective range of the unboundedness check.
  if (s->opt_model_mode == 2 && s->niter == 1 && s->obj_var >= 0) {
    s->obj_lbn = b->lower[s->obj_var];
    s->obj_ubn = b->upper[s->obj_var];
  }
  // Integer variables that enter only linear rows ("pure LP integers").
  pure_lp_integers(s);
  return GopStep::kGoOn;
}
