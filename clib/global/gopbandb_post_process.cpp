// Post-processing of an open box after its optimality check, before it is
// branched: the best bounds of the relaxation's propagation, the min/max
// tightening over the relaxation (var_minmax) when the pass calls for it,
// the objective variable bounded by the incumbent and the floor, and the
// floor raised to that variable's bound. A box that held the incumbent
// never loses it: a tightening that would cut it off is taken back for the
// variable concerned, a numerical failure rather than a proof.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_filter.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/global/vminmax.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// A relaxation whose last solve took more simplex iterations than this is
// built afresh before the min/max solves, which then start cold.
constexpr int32_t kSlowRelaxationIterations = 50000;
// The least move of the gap or the floor that makes a box worth tightening.
constexpr double kStallTol = 1e-5;

// After a tightening written into model m: a box that held the incumbent
// and lost it is widened back (tag `lostTag` when even that fails).
GopStep keep_incumbent(GopRunState* s, QuorvModel* m, int32_t rounding, int32_t lostTag) {
  if (s->bestin && !gopbandb_incumbent_in_box(s)) {
    s->errorcode = gopbandb_widen_to_incumbent(s, m, rounding);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    if (!gopbandb_incumbent_in_box(s)) s->tag_mark = lostTag;
  }
  s->bestin = s->om_feas && gopbandb_incumbent_in_box(s);
  return GopStep::kGoOn;
}

bool rounding_empties(GopRunState* s) {
  return s->om_int_count > 0 &&
         gopbbman_box_round_int(s->curr_box, s->om_types.data(), s->om_int_count) == 3;
}

// The best bounds of the relaxation's own propagation, over the box's
// variables wider than the width tolerance.
GopStep best_bounds(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  QuorvModel* cm = s->Cm;
  const VariableTable& cv = cm->instr->variables;
  std::vector<double> lower(cv.lower, cv.lower + cv.count), upper(cv.upper, cv.upper + cv.count);
  s->errorcode = QVgetBestBounds(cm, lower.data(), upper.data());
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  const int32_t n = std::min(b->n, cv.count);
  for (int32_t i = 0; i < n; ++i) {
    if (b->upper[i] - b->lower[i] < s->box_width_tol) continue;
    double lo = lower[static_cast<size_t>(i)], up = upper[static_cast<size_t>(i)];
    if (s->bestin) {
      lo = std::min(lo, b->point[i]);
      up = std::max(up, b->point[i]);
    }
    lo = std::max(b->lower[i], lo);
    up = std::min(b->upper[i], up);
    // Bounds that cross around the incumbent are a numerical failure of the
    // propagation: the variable keeps its interval.
    if (lo > up && s->bestin) continue;
    if (lo > up) return GopStep::kNextBox;
    b->lower[i] = lo;
    b->upper[i] = up;
  }
  if (rounding_empties(s)) {
    if (s->bestin) s->tag_mark = 8;
    return GopStep::kNextBox;
  }
  gopbbman_point_into_box(b);
  s->errorcode = gopbbman_load_box(cm, b, nullptr, -1, 0);
  if (s->errorcode == QVERR_OK)
    s->errorcode = gopbbman_load_box(s->Om, b, s->om_types.data(), s->om_int_count, 1);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  return keep_incumbent(s, cm, 1, 9);
}

// Whether the pass calls for the min/max tightening: POSTLEVEL bit 2 (or an
// improved lower bound on a model of linearizable operators only), outside
// optimization mode 0 or in the root's first pass of a model with a
// nonsmooth operator; not for a tight box, nor for a stalled one (gap and
// floor as they were when it was fetched, unless the box is repeated), nor,
// but in that first pass, on a continuous model whose Om has no feasible
// point yet.
bool minmax_due(const GopRunState* s) {
  const GopBoxStore* b = s->curr_box;
  const bool firstRootPass = s->niter == 1 && s->flg_entry_model && s->has_nonsmooth_op;
  if (s->opt_model_mode == 0 && !firstRootPass) return false;
  if (!s->flg_post_bit2 && !(s->flg_impvd_lbnd && s->only_linearizable_ops)) return false;
  if (!s->om_feas && s->Imodel->instr->variables.integerCount == 0 && !firstRootPass)
    return false;
  if (s->box_tight) return false;
  if (!s->lub_repeat && gopbandb_sd(s, s->glob_objval, b->floorval[0]) <= kStallTol &&
      gopbandb_sd(s, b->floorval[0], s->floor_at_fetch) <= kStallTol)
    return false;
  return true;
}

GopStep min_max(GopRunState* s) {
  if (s->tgc_iter >= 2 && !s->cm_mip && s->Cm->sol != nullptr &&
      s->Cm->sol->simIter > kSlowRelaxationIterations) {
    QVdeleteModel(&s->Cm);
    s->errorcode = convexr_build_submodel(&s->Cm, s->Am, 2);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  }
  QuorvModel* cm = s->Cm;
  QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, s->cm_saved_prelevel);
  // Rows that only carry their auxiliaries bound nothing the box needs.
  const CodeBuffer& c = cm->instr->constraints;
  const int32_t* flags = c.aux[CODEBUF_ROW_FLAGS];
  if (flags != nullptr && c.rowCount == cm->numRows) {
    for (int32_t r = 0; r < c.rowCount; ++r) {
      if ((flags[r] & 2) == 0 || cm->rowTypes[r] == 'N') continue;
      const char free = 'N';
      s->errorcode = QVmodifyConstraintType(cm, 1, &r, &free);
      if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    }
  }
  VarMinmaxRun run;
  run.LP_count = s->LP_count;
  run.NLP_count = s->NLP_count;
  run.MIP_count = s->MIP_count;
  run.sim_iter = s->sim_iter;
  run.ipm_iter = s->ipm_iter;
  run.nlp_iter = s->nlp_iter;
  run.mip_branch = s->mip_branch;
  run.callback_start = s->callback_start;
  run.pure_lp_int = s->pure_lp_int;
  s->errorcode = var_minmax(cm, s->Imodel, s->curr_box, s->curr_box->n, s->nl_var_flag.data(),
                            s->om_types.data(), s->relbrndmd, s->cm_mip, s->niter, s->bestin,
                            s->incumbent.data(), &run);
  s->LP_count = run.LP_count;
  s->NLP_count = run.NLP_count;
  s->MIP_count = run.MIP_count;
  s->sim_iter = run.sim_iter;
  s->ipm_iter = run.ipm_iter;
  s->nlp_iter = run.nlp_iter;
  s->mip_branch = run.mip_branch;
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  if (rounding_empties(s)) {
    if (s->bestin) s->tag_mark = 10;
    return GopStep::kNextBox;
  }
  return keep_incumbent(s, cm, 0, 11);
}

}  // namespace

GopStep gopbandb_post_process(GopRunState* s) {
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  GopBoxStore* b = s->curr_box;
  if (s->rlxstat == 1 && s->opt_model_mode != 2 && s->Cm != nullptr) {
    s->bestin = s->om_feas && gopbandb_incumbent_in_box(s);
    // The best bounds: POSTLEVEL bit 1, or the fast mode of a relaxation
    // solved as a MIP over linearizable operators only.
    if (s->flg_post_bit1 || (s->lgfnc_speedy && s->flg_logfnc)) {
      const GopStep step = best_bounds(s);
      if (step != GopStep::kGoOn) return step;
    }
    if (minmax_due(s)) {
      const GopStep step = min_max(s);
      if (step != GopStep::kGoOn) return step;
    }
  }
  // The objective variable, bounded by the ceiling and the floor.
  s->errorcode = gopbbman_tighten_objective_bounds(b, s->Om, s->Am, s->Cm, s->obj_var,
                                                   s->obj_sign, s->gceil, b->floorval[0],
                                                   GOP_OBJ_BOUND_STEP);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  const int32_t k = s->obj_var;
  if (k < 0 || k >= b->n) return GopStep::kGoOn;
  // The unboundedness check's objective bounds are the objective
  // variable's own bounds after the first propagation (in the model's own
  // sense, as the variable is): the box's interval is intersected with them.
  if (s->opt_model_mode == 2 && s->niter == 1) {
    const double lo = std::max(b->lower[k], s->obj_lbn), up = std::min(b->upper[k], s->obj_ubn);
    if (lo > up) return GopStep::kNextBox;
    b->lower[k] = lo;
    b->upper[k] = up;
  }
  const double bound = s->obj_sign > 0 ? b->lower[k] : s->obj_sign * b->upper[k];
  b->floorval[0] = std::max(b->floorval[0], bound);
  return GopStep::kGoOn;
}
