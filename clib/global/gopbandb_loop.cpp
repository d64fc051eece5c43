// The box loop: the spatial branch-and-bound over boxes. Each pass takes a
// box, tests it against the incumbent, tightens it, bounds the objective
// from below by a convex relaxation, searches it for better points, and
// closes, discards, repeats or splits it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_log.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

GopStep gopbandb_close_box(GopRunState* s, int32_t withIncumbent) {
  if (withIncumbent) gopbandb_put_incumbent_in_box(s);
  GopBoxStore* b = s->curr_box;
  s->tag_close = 1;
  s->n_incumbent_sol += 1;
  s->errorcode = gopbbman_box_push(s->solution_box_store, b, 0);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  if (s->om_feas && s->bestin) {
    s->opt_gap = std::min(s->opt_gap, gopbandb_sd(s, b->ceiling[0], b->floorval[0]));
    if (s->Imodel->gopsol != nullptr) s->Imodel->gopsol->opt_gap = s->opt_gap;
  }
  return GopStep::kNextBox;
}

void gopbandb_refresh_floor(GopRunState* s) {
  gopbbman_store_floor(s->box_store, s->curr_box, &s->glob_floorval);
  // The boxes set aside as solution boxes keep their floors: the bound of
  // the search is never above the lowest of them.
  const GopBoxStore* sol = s->solution_box_store;
  for (int32_t k = 0; sol != nullptr && k <= sol->last; ++k)
    s->glob_floorval = std::min(s->glob_floorval, sol->floorval[k]);
}

void gopbandb_offer_log_line(GopRunState* s) {
  if (s->niter < 1) return;
  char line[GOP_LOG_LINE_CAP], tags[GOP_LOG_TAG_CAP];
  gopbbman_log_line(s->Imodel, s->curr_box, s->niter, GOP_LOG_PERIOD, s->print_level,
                    GOP_LOG_HEADER_FACTOR, s->tag_close, s->tag_new, s->tag_error, s->tag_mark, 0,
                    s->elapsed_secs, line, tags, s->obj_sign, s->gceil, s->glob_floorval);
}

namespace {

// The pruning test at the start of a pass.
GopStep prune(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  const double gap = gopbandb_sd(s, s->glob_objval, b->floorval[0]);
  if (gap <= -s->OPTTOL) {
    if (s->bestin) s->tag_mark = 3;
    return GopStep::kNextBox;
  }
  if (s->maxwidmd == 0 && s->om_feas && std::fabs(gap) <= s->OPTTOL)
    return s->bestin ? gopbandb_close_box(s, 1) : GopStep::kNextBox;
  if (s->opt_model_mode == 0 && b->floorval[0] > s->OPTTOL) {
    if (s->bestin) s->tag_mark = 3;
    return GopStep::kNextBox;
  }
  return GopStep::kGoOn;
}

// The floor of a box whose objective variable's bound says more.
void floor_from_objective_var(GopRunState* s) {
  if (s->obj_var < 0) return;
  GopBoxStore* b = s->curr_box;
  const double bound =
      s->obj_sign > 0 ? b->lower[s->obj_var] : s->obj_sign * b->upper[s->obj_var];
  b->floorval[0] = std::max(b->floorval[0], bound);
}

void reset_pass(GopRunState* s) {
  s->tgc_iter = 1;
  s->tmx_tgc_iter = 10;
  s->flg_conv_sol = s->flg_impvd_lbnd = s->flg_nonc_sol = s->flg_imp_conv_sol = 0;
  s->found_nonc_sol = s->incumbent_is_candidate = 0;
  s->pure_lp_int = 0;
  s->cm_from_om = 0;
  s->cm_resolve_left = s->cm_mip_retry_left = s->wide_bound_retry_left = s->cm_switch_left = 1;
  s->cm_lp_method = s->lp_solver_type;
  s->rebuild_om = 0;
  s->box_tight = 0;
  s->lnz_mip_solved = s->lnz_better_sol = 0;
  s->rlxstat = 0;
  s->objval = MODEL_NUMBER_INFINITY;
  s->pfeas = MODEL_NUMBER_INFINITY;
  s->cm_mip = s->cm_mip_init;
  s->om_mip = s->has_int;
  s->imp_bnd_request = 0;
}

// One pass over the current box; kRepeat to process it again.
GopStep pass(GopRunState* s, bool& rebuildOm) {
  s->tag_close = s->tag_new = s->tag_error = s->tag_mark = 0;
  s->bestin = gopbandb_incumbent_in_box(s);
  floor_from_objective_var(s);
  GopStep step = prune(s);
  if (step != GopStep::kGoOn) return step;
  if (rebuildOm) {
    // A local solve of an earlier pass left Om in numerical trouble.
    QuorvModel* fresh = nullptr;
    s->errorcode = convexr_build_submodel(&fresh, s->Om, 0);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    QVdeleteModel(&s->Om);
    s->Om = fresh;
    rebuildOm = false;
  }
  s->niter += 1;
  reset_pass(s);
  s->bestin = gopbandb_incumbent_in_box(s);
  s->floor_at_fetch = s->curr_box->floorval[0];
  if (s->flg_entry_model) QVsetModelIntParameter(s->Om, QV_IPARAM_NLP_USE_QUORV_CRASH, 0);
  QVsetModelDouParameter(s->Om, QV_DPARAM_NLP_FEASTOL, s->om_nlp_feastol);
  if (s->bestin) gopbandb_put_incumbent_in_box(s);
  // The unboundedness tests of the unboundedness-check modes: a finite
  // floor proves the objective bounded (over the whole model in mode 2,
  // over the box in mode -2, where the box is dropped).
  if ((s->corelevel & 2) != 0) {
    const double floor = s->curr_box->floorval[0];
    if (s->opt_mode_signed == 2 && floor > -1e29) {
      s->GOPstatus = QV_STATUS_INFEASIBLE;
      return GopStep::kEndLoop;
    }
    if (s->opt_mode_signed == -2 && floor > -9.999e29) {
      s->GOPstatus = QV_STATUS_INFEASIBLE;
      return GopStep::kNextBox;
    }
  }
  gopbandb_refresh_floor(s);
  if (s->opt_model_mode == 2 && s->obj_var >= 0 && s->niter >= 2) {
    const bool bounded =
        s->obj_sign > 0 ? gopbandb_sd(s, s->obj_sign * s->glob_floorval, s->obj_lbn) > s->FLTTOL
                        : gopbandb_sd(s, s->obj_ubn, s->obj_sign * s->glob_floorval) > s->FLTTOL;
    if (bounded) {
      s->GOPstatus = QV_STATUS_INFEASIBLE;
      return GopStep::kEndLoop;
    }
    if (s->repeat_box) {
      s->GOPstatus = QV_STATUS_UNBOUNDED;
      return GopStep::kEndLoop;
    }
  }
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  s->pass_decompptmd = s->maxwidmd == 1 ? 0 : s->decompptmd;

  using Phase = GopStep (*)(GopRunState*);
  const Phase phases[] = {gopbandb_tighten_box,    gopbandb_relax_box,
                          gopbandb_reopt_relaxed_point, gopbandb_local_search,
                          gopbandb_check_closure,  gopbandb_post_process,
                          gopbandb_branch};
  for (Phase phase : phases) {
    step = phase(s);
    if (step != GopStep::kGoOn) break;
  }
  if (s->rebuild_om) rebuildOm = true;
  return step == GopStep::kGoOn ? GopStep::kNextBox : step;
}

}  // namespace

void gopbandb_box_loop(GopRunState* s) {
  s->flg_gopbandb_fin = 0;
  bool rebuildOm = false;
  for (;;) {
    // The debug file starts afresh every 10000 iterations.
    if (s->debug_file != nullptr && s->niter >= 2 && s->niter % 10000 == 0 &&
        s->debug_reset_iter != s->niter) {
      s->debug_reset_iter = s->niter;
      std::fclose(s->debug_file);
      const char* name = s->opt_model_mode == 1   ? "gopopt.log"
                         : s->opt_model_mode == 2 ? "gopunb.log"
                                                  : "gopeqn.log";
      s->debug_file = std::fopen(name, "w");
    }
    const Timestamp elapsed = timer_diff(timer_now(), s->wall_start);
    s->elapsed_secs = elapsed.seconds;
    if (s->gop_time_limit >= 0 && s->gop_time_limit < s->elapsed_secs) {
      s->time_expired = 1;
      s->errorcode = QVERR_TIME_LIMIT;
      return;
    }
    if (s->saved_splex_itrlmt >= 0 &&
        s->saved_splex_itrlmt < s->sim_iter + s->ipm_iter + s->nlp_iter) {
      s->iter_expired = 1;
      s->errorcode = QVERR_ITER_LIMIT;
      return;
    }
    gopbandb_refresh_floor(s);
    gopbandb_offer_log_line(s);
    if (s->opt_model_mode == 0 && s->om_feas && s->OPTTOL > s->gceil) {
      s->opt_gap = std::min(s->opt_gap, s->gceil);
      if (s->Imodel->gopsol != nullptr) s->Imodel->gopsol->opt_gap = s->opt_gap;
      s->box_store->last = -1;
    }
    if (s->box_store->last == -1) {
      if (s->errorcode == QVERR_OK) s->flg_gopbandb_fin = 1;
      return;
    }
    switch (s->bbsrchmd) {
      case 0:
        s->errorcode = gopbbman_box_pop_last(s->box_store, s->curr_box);
        break;
      case 2:
        s->errorcode = gopbbman_box_pop_highest(s->box_store, s->curr_box);
        break;
      default:
        // Modes other than 0 and 2 take the default, best-first.
        s->errorcode = gopbbman_box_pop_lowest(s->box_store, s->curr_box);
        break;
    }
    if (s->errorcode != QVERR_OK) return;
    s->repeat_box = 0;
    s->lub_repeat = 0;
    s->repeat_count = 0;
    GopStep step;
    do {
      step = pass(s, rebuildOm);
      if (step == GopStep::kRepeat) {
        // The repeated box's log line carries this pass's tags but no
        // closure tag.
        s->tag_close = 0;
        gopbandb_offer_log_line(s);
      }
    } while (step == GopStep::kRepeat);
    if (step == GopStep::kEndLoop) return;
  }
}
