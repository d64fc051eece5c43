// The optimality check of a box after its relaxation and local search:
// close it (it holds the incumbent, or its floor and value meet), discard
// it, or pass it on to the post-processing (gopbandb_post_process.cpp).
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_solution.h"
#include "quorv.h"

GopStep gopbandb_check_closure(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  s->Om->createTime = s->om_time_origin;
  // Advance the epsx stages. A floor is never set to the incumbent's value
  // by decree: a box whose linearized relaxation or cut rounds stall is
  // branched like any other, and only a floor within the tolerance closes it.
  if (s->lnz_mip_solved && (s->lnz_better_sol || s->cm_mip) && s->tag_new == 0 && s->obj_var >= 0) {
    if (s->epsx_stage == 0) {
      s->epsx = 0.0;
      s->epsx_stage = 1;
    } else if (s->epsx_stage == 1) {
      QVgetEnvDouParameter(s->Imodel->env, QV_DPARAM_GOP_DELTATOL, &s->epsx);
      s->epsx_stage = 2;
    } else if (s->epsx <= 100.0) {
      s->epsx *= 10.0;
    }
  }
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;

  // The gap tests.
  auto gaps = [&](double* G, double* C) {
    *G = gopbandb_sd(s, s->glob_objval, b->floorval[0]);
    *C = b->mptype[0] == GOP_BOX_SOLUTION ? gopbandb_sd(s, b->ceiling[0], b->floorval[0])
                                          : MODEL_NUMBER_INFINITY;
  };
  double G = 0.0, C = 0.0;
  gaps(&G, &C);
  bool tightNow = false;
  if (std::fabs(G) <= s->OPTTOL && std::fabs(C) <= s->OPTTOL10) {
    s->box_tight = 1;
    tightNow = true;
  } else if (G <= -s->OPTTOL || (s->maxwidmd == 0 && s->om_feas && std::fabs(G) <= s->OPTTOL)) {
    return s->bestin ? gopbandb_close_box(s, 1) : GopStep::kNextBox;
  } else if (s->opt_model_mode == 0 && b->floorval[0] > s->OPTTOL) {
    return GopStep::kNextBox;
  }
  (void)tightNow;

  // The box's best value and the tight box.
  if (!s->flg_nonc_sol && s->bestin) {
    s->objval = s->glob_objval;
    s->flg_nonc_sol = 1;
  }
  if (s->flg_nonc_sol) {
    gaps(&G, &C);
    if (std::fabs(G) <= s->OPTTOL && std::fabs(C) <= s->OPTTOL10) s->box_tight = 1;
    const double own = gopbandb_sd(s, s->objval, b->floorval[0]);
    if (s->om_feas && s->bestin) {
      const bool inBest = gopbbman_box_contains_tol(s->best_sol_box, s->incumbent.data(), nullptr) == 1;
      if ((inBest && own <= s->opt_gap) ||
          (!inBest && gopbbman_is_better(s->Imodel, s->glob_objval, s->objval))) {
        gopbbman_box_copy(b, s->best_sol_box);
        s->opt_gap = own;
      }
    } else if (!s->om_feas) {
      gopbbman_box_copy(b, s->best_sol_box);
      s->opt_gap = own;
    }
    bool close = s->box_tight != 0;
    if (close && s->maxwidmd == 1) {
      double width = -MODEL_NUMBER_INFINITY;
      int32_t index = -1;
      gopbbman_box_max_width_selected(b, s->nl_var_flag.data(), &width, &index);
      if (width > s->WIDTOL) {
        s->box_tight = 0;
        close = false;
      }
    }
    // A tight box is closed; one that holds the incumbent takes it as its
    // point first.
    if (close) return gopbandb_close_box(s, s->bestin);
  }

  // A converged relaxation.
  if (s->om_feas && s->bestin && s->Imodel->gopsol != nullptr)
    s->Imodel->gopsol->opt_gap = s->opt_gap;
  G = gopbandb_sd(s, s->glob_objval, b->floorval[0]);
  if (s->maxwidmd == 0 && s->flg_conv_sol) {
    if (std::fabs(G) <= s->OPTTOL) {
      if (s->opt_model_mode == 0 || (s->opt_model_mode == 1 && s->n_incumbent_sol > 0))
        return GopStep::kNextBox;
    } else if (s->opt_model_mode == 0 && b->floorval[0] > s->OPTTOL) {
      return GopStep::kNextBox;
    }
  }
  // Log the starting bounds, after the first pass.
  if (s->niter == 1) {
    const double up = s->obj_sign > 0 ? s->gceil : -s->glob_floorval;
    const double lo = s->obj_sign > 0 ? s->glob_floorval : -s->gceil;
    gopbandb_log(s, " Starting upper bound on global obj: %+8.6e \n", up);
    gopbandb_log(s, " Starting lower bound on global obj: %+8.6e \n", lo);
  }
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  // The objective variable's bound raises the floor.
  if (s->obj_var >= 0) {
    const double bound =
        s->obj_sign > 0 ? b->lower[s->obj_var] : s->obj_sign * b->upper[s->obj_var];
    b->floorval[0] = std::max(b->floorval[0], bound);
  }
  return GopStep::kGoOn;
}
