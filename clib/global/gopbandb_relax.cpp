// Lower bounding by convex relaxation: the relaxation model Cm built over
// the box from the atomic model, solved as a continuous or mixed-integer
// model with its re-solves and fallbacks, its outcome classified, the floor
// raised by the relaxation's optimum and the box closed, discarded or kept
// with the relaxation's point; then the cut rounds around those solves.
#include <algorithm>
#include <cmath>

#include "mipbase/bbipdata.h"
#include "clib/base/env.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/convexc.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_align.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_filter.h"
#include "clib/global/gopbbman_print.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// The MIP time without a new incumbent of speedy mode's MIP, when the
// caller left its own at the environment's value.
constexpr int32_t kSpeedyLsolTime = 300;

// A linear relaxation reported optimal counts as solved while its primal
// and dual infeasibilities stay within this many times the solver's
// tolerances (scaled by the objective); the same-method re-solve of an
// unclear answer allows ten times more.
constexpr double kOptimalInfeasFactor = 10.0;
constexpr double kResolveInfeasFactor = 100.0;

// Speedy mode's objective cut on Cm (minimization form, 1e30: none), which
// also caps the bound its MIP forwards to the caller.
void set_objective_cut(GopRunState* s, double cut) {
  s->cm_cutobj = cut;
  s->cm_forward.cap = cut;
}

bool cm_nonlinear(const QuorvModel* cm) {
  return cm->numNlpNonzeros > 0 || cm->numNlpObjNonzeros > 0 || cm->numQcNonzeros > 0;
}

int info_int(QuorvModel* m, int id) {
  int v = 0;
  QVgetInfo(m, id, &v);
  return v;
}

void model_kind_line(GopRunState* s, QuorvModel* m, const char* name) {
  const int ints = info_int(m, QV_IINFO_NUM_INT) + info_int(m, QV_IINFO_NUM_BIN);
  if (gopbandb_linearity(m) == 1)
    gopbandb_log(s, "\n%s for GOP is LINEAR with nvars=%d ncons=%d INT_vars=%d\n", name,
                 m->numCols, m->numRows, ints);
  else
    gopbandb_log(s, "\n%s for GOP is NONLINEAR with nvars=%d ncons=%d INT_vars=%d NL_vars=%d\n",
                 name, m->numCols, m->numRows, ints, info_int(m, QV_IINFO_NUM_NLP_VARS));
}

// Cm over the box and the way it is solved. kGoOn to solve. A rebuild
// within a solve (rebuilt) writes no model-kind lines.
GopStep build_relaxation(GopRunState* s, bool rebuilt) {
  if (s->Cm != nullptr) QVdeleteModel(&s->Cm);
  s->rlxstat = 0;
  set_objective_cut(s, MODEL_NUMBER_INFINITY);
  s->cm_cut_tried = 0;
  QuorvModel* from = s->cm_from_om ? s->Om : s->Am;
  double delta = 0.0;
  if (s->epsx_stage != 0) {
    QVgetModelDouParameter(s->Am, QV_DPARAM_GOP_DELTATOL, &delta);
    QVsetModelDouParameter(s->Am, QV_DPARAM_GOP_DELTATOL, s->epsx);
  }
  const bool noSubout = s->flg_entry_model && s->lgfnc_speedy == 0 && (!s->om_feas || s->repeat_box);
  const int32_t suboutAm = s->Am->GOPPam->suboutMode, suboutOm = s->Om->GOPPam->suboutMode;
  if (noSubout) s->Am->GOPPam->suboutMode = s->Om->GOPPam->suboutMode = 0;
  if (s->cm_from_om) s->Om->GOPPam->suboutMode = 0;
  int rc = convexr_build_submodel(&s->Cm, from, 2);
  s->Am->GOPPam->suboutMode = suboutAm;
  s->Om->GOPPam->suboutMode = suboutOm;
  if (s->epsx_stage != 0) QVsetModelDouParameter(s->Am, QV_DPARAM_GOP_DELTATOL, delta);
  if (rc == QVERR_NUMERIC) {
    // A relaxation that meets a numerical error bounds nothing: the box is
    // dropped and tagged.
    s->tag_error = 6;
    if (s->bestin) s->tag_mark = 17;
    return GopStep::kNextBox;
  }
  if (rc != QVERR_OK) {
    s->errorcode = rc;
    return GopStep::kEndLoop;
  }
  QuorvModel* cm = s->Cm;
  s->cm_types.assign(cm->instr->variables.types,
                     cm->instr->variables.types + cm->instr->variables.count);
  if (noSubout) QVsetModelDouParameter(cm, QV_DPARAM_SOLVER_FEASTOL, s->WIDTOL);
  if (s->saved_splex_itrlmt >= 0)
    QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT,
                           std::max(0, s->saved_splex_itrlmt -
                                           (s->sim_iter + s->ipm_iter + s->nlp_iter)));
  if (s->gop_time_limit >= 0) {
    int current = -1;
    QVgetModelIntParameter(cm, QV_IPARAM_SOLVER_TIMLMT, &current);
    const int left = gopbandb_time_left(s);
    QVsetModelIntParameter(cm, QV_IPARAM_SOLVER_TIMLMT,
                           current >= 0 && current < left ? current : left);
  }
  if (s->niter == 1 && !rebuilt && gopbandb_logs(s)) {
    model_kind_line(s, s->Imodel, "Input model");
    model_kind_line(s, s->Om, "Operation model");
    model_kind_line(s, s->Am, "Atomic model");
    model_kind_line(s, cm, "Relaxed model");
  }
  s->clinearity *= gopbandb_linearity(cm);
  if (s->opt_model_mode != 0 && !s->cm_from_om) {
    rc = gopbbman_add_objective_cuts(cm, s->obj_sign, s->gceil, s->glob_floorval, s->obj_var);
    if (rc != QVERR_OK) {
      s->errorcode = rc;
      return GopStep::kEndLoop;
    }
  }
  gopbandb_drop_rmodel(s);
  // The kind of solve.
  bool anyOp = false, allLinearizable = true;
  for (int32_t i = 0; i < cm->relaxedOpCount; ++i) {
    anyOp = true;
    allLinearizable &= linearz_is_linearizable_op(std::abs(cm->relaxedOps[i])) != 0;
  }
  s->flg_logfnc = anyOp && allLinearizable;
  if (s->heu_mode == 4) {
    s->cm_mip = 1;
  } else if (s->cm_mip == 0 && s->opt_model_mode >= 1 && bbipdata_count_integers(cm) >= 1) {
    if (s->flg_logfnc || gopbandb_linearity(s->Am) == 1)
      s->cm_mip = 1;
    else if (s->has_lin_op && (s->pure_lp_int || s->om_feas))
      ;
    else if (s->pure_lp_int)
      s->cm_mip = 1;
  }
  if (s->opt_model_mode == 2) s->cm_mip = 0;
  s->lgfnc_speedy =
      s->cm_mip && s->flg_logfnc && s->opt_model_mode != 2 && s->box_store->last == -1;
  // Tolerance switches by box width.
  double width = -MODEL_NUMBER_INFINITY;
  int32_t index = -1;
  gopbbman_box_max_relative_width_selected(s->curr_box, s->nl_var_flag.data(), &width, &index);
  double cmFeas = 0.0, omFeas = 0.0;
  QVgetModelDouParameter(cm, QV_DPARAM_SOLVER_FEASTOL, &cmFeas);
  QVgetModelDouParameter(s->Om, QV_DPARAM_NLP_FEASTOL, &omFeas);
  if (s->box_width_tol >= width) {
    if (s->WIDTOL > cmFeas) QVsetModelDouParameter(cm, QV_DPARAM_SOLVER_FEASTOL, s->WIDTOL);
    if (s->WIDTOL > omFeas) QVsetModelDouParameter(s->Om, QV_DPARAM_NLP_FEASTOL, s->WIDTOL);
  }
  if (s->flg_entry_model && !s->om_feas && s->cm_mip == 0 && s->lgfnc_speedy == 0)
    QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, 0);
  return GopStep::kGoOn;
}

// The classified status of a continuous solve, before the adjustments of
// the unboundedness-check modes. A floor comes only from a relaxation
// solved to optimality within the solver's own tolerances: an "optimal"
// answer with a larger primal or dual infeasibility is treated as a
// numerical failure, not as a bound.
int32_t classify_continuous_status(GopRunState* s, int code, double factor) {
  QuorvModel* cm = s->Cm;
  // In the unboundedness check a failed solve over a box whose floor is
  // still open counts as an unbounded relaxation.
  const bool checking = s->opt_model_mode == 2 && (s->corelevel & 2) != 0;
  const bool openFloor = checking && s->curr_box->floorval[0] <= -MODEL_NUMBER_INFINITY;
  if (code == QVERR_NUMERIC || code == QVERR_ITER_LIMIT) return openFloor ? 4 : 11;
  if (code != QVERR_OK) {
    if (!linearz_is_acceptable_error(code)) return -1;
    return openFloor ? 4 : 12;
  }
  const LpSolution* sol = cm->sol;
  if (sol == nullptr) return openFloor ? 4 : 12;
  const int32_t status = sol->model_status;
  if (status == 11) return openFloor ? 4 : 11;
  if (status == 1 || status == 2 || status == 8) {
    if (cm_nonlinear(cm)) return status;
    double feas = 1e-7, opt = 1e-7;
    QVgetModelDouParameter(cm, QV_DPARAM_SOLVER_FEASTOL, &feas);
    QVgetModelDouParameter(cm, QV_DPARAM_SOLVER_OPTTOL, &opt);
    const double scale = std::max(1.0, std::fabs(sol->pobj));
    if (sol->pinfeas <= factor * feas * scale && sol->dinfeas <= factor * opt * scale) return status;
    if (checking && std::fabs(sol->pobj) >= MODEL_NUMBER_INFINITY) return 4;
    return s->cm_resolve_left ? 11 : 6;
  }
  return status == 12 ? 6 : status;
}

// The classified status with the adjustments of the unboundedness-check
// modes: an unbounded-or-unknown answer of the confirming re-solve by the
// primal method is unbounded; in mode -2 an unclear answer, and any answer
// of the confirming re-solve, leaves the box to be split.
int32_t classify_continuous(GopRunState* s, int code, double factor) {
  int32_t status = classify_continuous_status(s, code, factor);
  if (status < 0) return status;
  if (status == 6 && s->cm_lp_method == 2 && s->cm_unbnd_resolve) status = 4;
  if (s->opt_mode_signed == -2 && (status == 6 || status == 12 || s->cm_unbnd_resolve))
    status = 14;
  return status;
}

void add_counts(GopRunState* s, const LpSolution* sol) {
  if (sol == nullptr) return;
  s->sim_iter += sol->simIter;
  s->ipm_iter += sol->barIter;
  s->nlp_iter += sol->nlpIter;
}

// The continuous relaxation with its re-solve by the other method.
GopStep solve_continuous(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  if (cm->numCols > 0 && bbipdata_count_integers(cm) >= 1) {
    std::vector<char> types(static_cast<size_t>(cm->numCols), 'C');
    QVloadVarType(cm, types.data());
  }
  QVsetModelIntParameter(cm, QV_IPARAM_NLP_ITRLMT, s->nlp_itrlmt_sub);
  QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT,
                         1000 * std::max({cm->numRows, cm->numCols, 10}));
  const double cutoff = (s->OPTTOL + s->gceil) * s->obj_sign;
  if (std::fabs(cutoff) < MODEL_NUMBER_INFINITY)
    QVsetModelDouParameter(cm, QV_DPARAM_SOLVER_CUTOFFVAL, cutoff);
  const auto solve = [s, cm]() {
    int32_t status = 0;
    int code;
    if (!cm_nonlinear(cm)) {
      s->LP_count += 1;
      code = gopbbman_optimize_submodel(cm, s->cm_lp_method, &status, s->Imodel);
    } else {
      s->NLP_count += 1;
      code = gopbbman_optimize_submodel(cm, 4, &status, s->Imodel);
    }
    add_counts(s, cm->sol);
    return code;
  };
  for (;;) {
    int code = solve();
    s->optstat = classify_continuous(s, code, kOptimalInfeasFactor);
    if ((s->optstat == 6 || s->optstat == 12) && !cm_nonlinear(cm)) {
      // An unclear answer of a linear relaxation is solved once more at
      // once by the same method, refactorizing as often as the caller's
      // simplex does and with the LP presolve switched, before the other
      // method is tried.
      int32_t refac = 0, prelevel = 0, envPrelevel = 0;
      QVgetModelIntParameter(s->Imodel, QV_IPARAM_SPLEX_REFACFRQ, &refac);
      QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_REFACFRQ, refac);
      QVgetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, &prelevel);
      QVgetEnvIntParameter(s->Imodel->env, QV_IPARAM_LP_PRELEVEL, &envPrelevel);
      QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, prelevel < 1 ? envPrelevel : 0);
      QVfreeSolverMemory(cm);
      QVfreeSolutionMemory(cm);
      gopbandb_debug(s, "  Reoptimize due to inforubn\n");
      code = solve();
      s->optstat = classify_continuous(s, code, kResolveInfeasFactor);
      if (code == QVERR_NUMERIC || (cm->sol != nullptr && cm->sol->model_status == 11))
        s->tag_error = 3;
      QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, s->cm_saved_prelevel);
    }
    if (s->optstat < 0) {
      s->errorcode = code;
      return GopStep::kEndLoop;
    }
    if (s->optstat == 1 || s->optstat == 2 || s->optstat == 8) {
      s->rlxstat = 1;
      return GopStep::kGoOn;
    }
    // An "infeasible or unbounded" answer of the first solve gets the same
    // re-solve: the other method tells the two apart.
    const bool unclear = s->optstat == 6 && s->cm_unbnd_resolve == 0;
    if ((s->optstat == 4 || unclear) && s->opt_model_mode == 2) {
      if (s->cm_resolve_left && s->cm_mip == 0 && !cm_nonlinear(cm)) {
        // An unbounded relaxation is confirmed by one more solve with
        // another method before it decides the check.
        s->cm_resolve_left = 0;
        s->cm_unbnd_resolve = 1;
        s->cm_lp_method = s->cm_lp_method != 1 ? 1 : s->Imodel->env->kitEnv != nullptr ? 3 : 2;
        QVfreeSolverMemory(cm);
        QVfreeSolutionMemory(cm);
        gopbandb_debug(s, "0Reopt LP relax due to unboundedness\n");
        continue;
      }
      if (s->optstat != 4) {
        s->rlxstat = 0;
        return GopStep::kGoOn;
      }
      s->GOPstatus = QV_STATUS_UNBOUNDED;
      gopbandb_debug(s, "888-15 Discard current box due to unbounded - box_ndx=%d\n",
                     s->box_store->last);
      return GopStep::kEndLoop;
    }
    if ((s->optstat == 3 || s->optstat == 10 || s->optstat == 12 || s->optstat == 11 ||
         s->optstat == 6) &&
        s->cm_resolve_left && s->opt_model_mode != 2 && !cm_nonlinear(cm)) {
      s->cm_resolve_left = 0;
      s->prev_fail_status = s->optstat;
      s->cm_lp_method = s->cm_lp_method == 1 ? 2 : 1;
      QVfreeSolverMemory(cm);
      QVfreeSolutionMemory(cm);
      continue;
    }
    // Only an infeasible (or cut-off) answer confirmed by the re-solve
    // counts as one; a numerical failure bounds nothing.
    // In mode -2 a box whose relaxation fails is dropped: the check looks
    // only where the relaxation is plainly unbounded.
    const bool failed = s->optstat == 3 || s->optstat == 10 || s->optstat == 12 ||
                        s->optstat == 11 || s->optstat == 6;
    s->rlxstat = (s->cm_resolve_left == 0 && (s->optstat == 3 || s->optstat == 10) &&
                  (s->prev_fail_status == 3 || s->prev_fail_status == 10)) ||
                         (failed && s->opt_mode_signed == -2)
                     ? 2
                     : 0;
    return GopStep::kGoOn;
  }
}

// The branch limit of a mixed-integer relaxation, from the integer room of
// Cm: 2 per binary and the width of each general integer, scaled by the
// model's size.
int32_t mip_branch_limit(const QuorvModel* cm) {
  const VariableTable& v = cm->instr->variables;
  double dtemp = 0.0;
  int32_t k = 0;
  for (int32_t j = 0; j < v.count; ++j) {
    if (v.types[j] == 'B') {
      dtemp += 2.0;
      ++k;
    } else if (linearz_is_integer_type(v.types[j])) {
      dtemp += v.upper[j] - v.lower[j];
      ++k;
    }
  }
  const int32_t n = cm->numCols, m = cm->numRows;
  if (n < 201 && m < 201 && k < 51)
    dtemp = std::max(dtemp, 10.0);
  else if (n >= 301 || m >= 1001 || k >= 101)
    dtemp = std::max(0.25 * dtemp, 10.0);
  else
    dtemp = std::max(10.0 * dtemp, 10.0);
  if (n >= 3000 && m >= 3000 && k >= 500) dtemp = std::min(dtemp, 100.0);
  return dtemp <= 1e6 ? static_cast<int32_t>(dtemp) : 1000000;
}

// The objective column's bounds in Cm, given in minimization form
// (lo <= obj_sign * column <= up) and rounded for an integer column; the
// instruction data's bounds follow. False, with nothing changed, when no
// integer value lies between them.
bool set_objective_range_in_cm(GopRunState* s, double lo, double up) {
  const int32_t k = s->obj_var;
  QuorvModel* cm = s->Cm;
  VariableTable& v = cm->instr->variables;
  double l = s->obj_sign > 0 ? lo : -up, u = s->obj_sign > 0 ? up : -lo;
  if (gopbbman_round_int_bounds(l, u, &l, &u, v.types[k]) != 0) return false;
  v.lower[k] = l;
  v.upper[k] = u;
  QVmodifyLowerBounds(cm, 1, &k, &l);
  QVmodifyUpperBounds(cm, 1, &k, &u);
  return true;
}

// Speedy mode's objective cut: Cm's objective column kept 10 OPTTOL below
// the incumbent, so that the MIP search looks only for points that better
// it. Once per Cm.
void cut_objective_below_incumbent(GopRunState* s) {
  const int32_t k = s->obj_var;
  QuorvModel* cm = s->Cm;
  if (s->cm_cut_tried || k < 0 || k >= cm->numCols ||
      std::fabs(s->glob_objval) >= MODEL_NUMBER_INFINITY)
    return;
  s->cm_cut_tried = 1;
  const VariableTable& v = cm->instr->variables;
  s->cm_obj_lower = s->obj_sign > 0 ? v.lower[k] : -v.upper[k];
  s->cm_obj_upper = s->obj_sign > 0 ? v.upper[k] : -v.lower[k];
  const double cut =
      s->glob_objval - 10.0 * s->OPTTOL * std::max(1.0, std::fabs(s->glob_objval));
  if (!set_objective_range_in_cm(s, s->cm_obj_lower, std::max(cut, s->cm_obj_lower))) return;
  set_objective_cut(s, cut);
  gopbandb_debug(s, "Use lgfnc speedy mode, inf branch limt and cutobj=%20.18f\n",
                 s->obj_sign * cut);
}

// A bound (minimization form) that a solve of Cm proved under the objective
// cut: it holds over the box only up to the cut, since the cut left out
// every point between it and the incumbent.
double bound_under_cut(const GopRunState* s, double bound) {
  return std::min(bound, s->cm_cutobj);
}

// A MIP under the objective cut found nothing below it: that, and only
// that, is proved, so the box's floor becomes the cut. The MIP is solved
// again over the slab between the cut and the objective's old upper end,
// where the incumbent lies, to bound the box by what it holds.
void lift_cut_to_slab(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  const double cut = s->cm_cutobj;
  set_objective_cut(s, MODEL_NUMBER_INFINITY);
  if (cut > b->floorval[0]) {
    b->floorval[0] = cut;
    s->flg_impvd_lbnd = 1;
  }
  gopbandb_debug(s, "MIP finds nothing below cutobj=%20.18f, re-solve over the slab above it\n",
                 s->obj_sign * cut);
  if (!set_objective_range_in_cm(s, std::max(cut, s->cm_obj_lower), s->cm_obj_upper))
    set_objective_range_in_cm(s, s->cm_obj_lower, s->cm_obj_upper);
}

// The limits and tolerances of a mixed-integer relaxation. In speedy mode,
// the road of a linearized logic model, the first box's MIP runs without a
// branch limit, under the caller's tolerance, with its objective cut below
// the incumbent, and its bound reaches the caller through the progress
// callback as the MIP search runs.
void mip_relaxation_settings(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  const bool limited = !s->flg_logfnc || s->opt_model_mode != 0;
  int32_t itemp = limited ? mip_branch_limit(cm) : -1;
  if (s->lgfnc_speedy && s->flg_logfnc) {
    if (s->box_store->last == -1) {
      s->cm_forward.owner = s->Imodel;
      s->cm_forward.sign = s->obj_sign;
      QVsetCallback(cm, gopbbman_forward_progress_callback, &s->cm_forward);
    }
    if (s->niter >= 1) {
      itemp = -1;
      int32_t own = 0, env = 0;
      QVgetModelIntParameter(s->Imodel, QV_IPARAM_MIP_LSOLTIMLIM, &own);
      QVgetEnvIntParameter(s->Imodel->env, QV_IPARAM_MIP_LSOLTIMLIM, &env);
      QVsetModelIntParameter(cm, QV_IPARAM_MIP_LSOLTIMLIM, own != env ? own : kSpeedyLsolTime);
      double envTol = 0.0;
      QVgetEnvDouParameter(s->Imodel->env, QV_DPARAM_GOP_OPTTOL, &envTol);
      if (s->OPTTOL > envTol) {
        for (const int id : {QV_DPARAM_MIP_ABSOPTTOL, QV_DPARAM_MIP_RELOPTTOL}) {
          double tol = 0.0;
          QVgetModelDouParameter(cm, id, &tol);
          QVsetModelDouParameter(cm, id, std::max(tol, s->OPTTOL));
        }
      }
      cut_objective_below_incumbent(s);
    }
  }
  if (limited || (s->lgfnc_speedy && s->flg_logfnc)) {
    QVsetModelIntParameter(cm, QV_IPARAM_MIP_BRANCH_LIMIT, itemp);
    gopbandb_debug(s, "Set the mip branch limit for cmodel itemp=%d\n", itemp);
  }
  if (s->flg_logfnc && s->opt_model_mode == 0) {
    int32_t t = -1;
    QVgetModelIntParameter(s->Om, QV_IPARAM_MIP_TIMLIM, &t);
    QVsetModelIntParameter(cm, QV_IPARAM_MIP_TIMLIM, t);
  }
}

// The mixed-integer relaxation's point on the input model: a point of the
// caller's model is kept as the relaxation's solution of the pass.
void mip_point_on_input_model(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  QuorvModel* m = s->Imodel;
  if (cm->mipsol == nullptr || m->instr == nullptr) return;
  std::vector<double> x(static_cast<size_t>(std::max(cm->numCols, m->instr->variables.count)),
                        0.0);
  if (QVgetMIPPrimalSolution(cm, x.data()) != QVERR_OK) return;
  if (gopbbman_point_violation_at(m, x.data(), nullptr, nullptr) != 1) return;
  s->lnz_better_sol = 1;
  gopbandb_debug(s, " MIP finds better org sol for lnz model: status=%d objval=%20.18f\n",
                 cm->mipsol->MIPstatus, cm->mipsol->MIPobjval);
}

// The floors of the box from intervals: the objective's interval over Cm's
// bounds, and the objective's own expression over the box.
void interval_floors(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  // The objective's interval over Cm's bounds is a floor in itself.
  {
    const VariableTable& cv = cm->instr->variables;
    double value = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    if (QVexecuteInstruct(cm, 3, 0, 0, 0, 0, 0, cv.start, cv.lower, cv.upper, &value, nullptr,
                          &lo, &hi) == QVERR_OK) {
      GopBoxStore* b = s->curr_box;
      b->floorval[0] = std::max(b->floorval[0], s->obj_sign > 0 ? lo : -hi);
    }
  }
  // The objective's own expression over the box bounds it too, whatever
  // becomes of the relaxation's solve. An end past the library's infinity
  // is a floor at infinity: over a box far out on an open side (a quartic
  // over [5e29, 1e30]) the objective is larger than any incumbent, and the
  // box is closed; an open lower end bounds nothing.
  if (s->obj_con >= 0) {
    const QuorvModel* om = s->Om;
    const CodeBuffer& c = om->instr->constraints;
    const VariableTable& ov = om->instr->variables;
    const GopBoxStore* b = s->curr_box;
    double value = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    if (QVexecuteInstruct(s->Om, 3, 1, -1, 0, c.start[s->obj_con], c.end[s->obj_con] - 3, ov.start,
                          b->lower, b->upper, &value, nullptr, &lo, &hi) == QVERR_OK) {
      const double bound = std::min(s->obj_sign > 0 ? lo : -hi, MODEL_NUMBER_INFINITY);
      if (bound > s->curr_box->floorval[0] && bound > -MODEL_NUMBER_INFINITY)
        s->curr_box->floorval[0] = bound;
    }
  }
}

// The mixed-integer relaxation, with its fallback to the continuous one
// (*next kContinuous), and its re-solves (*next kAgain): over the slab above
// the objective cut when nothing lies below it, or over narrower bounds of
// the nonlinear variables (Cm was built again from Am).
enum class MipNext { kDone, kContinuous, kAgain };

GopStep solve_mixed_integer(GopRunState* s, MipNext* next) {
  QuorvModel* cm = s->Cm;
  *next = MipNext::kDone;
  const double cutoff = (s->OPTTOL + s->gceil) * s->obj_sign;
  // The cutoff goes with its switch off: a MIP search that holds a cutoff
  // stops once its bound comes within its own gap tolerances of it and
  // calls the model infeasible, which near an incumbent of 1e-7 empties
  // boxes that hold better points. Without it the search's answer and bound
  // are the relaxation's own.
  if (std::fabs(cutoff) < MODEL_NUMBER_INFINITY) {
    QVsetModelDouParameter(cm, QV_DPARAM_MIP_CUTOFFOBJ, cutoff);
    QVsetModelIntParameter(cm, QV_IPARAM_MIP_USECUTOFFOBJ, 0);
  }
  gopbandb_mip_time_within_left(s, cm);
  s->MIP_count += 1;
  int code = gopbbman_solve_mip_submodel(cm, nullptr, s->Imodel);
  const MipSolution* mip = cm->mipsol;
  if (mip != nullptr) {
    s->sim_iter += mip->sim_iter;
    s->ipm_iter += mip->bar_iter;
    s->nlp_iter += mip->nlp_iter;
    s->mip_branch += mip->Branch_count;
  }
  const int32_t status = mip != nullptr ? mip->MIPstatus : 12;
  const bool speedy = s->lgfnc_speedy && s->flg_logfnc;
  GopBoxStore* b = s->curr_box;
  if (s->cm_cutobj < MODEL_NUMBER_INFINITY && code == QVERR_OK && status == 3) {
    lift_cut_to_slab(s);
    *next = MipNext::kAgain;
    return GopStep::kGoOn;
  }
  const bool limit = code == QVERR_TIME_LIMIT || code == QVERR_BRANCH_LIMIT ||
                     code == QVERR_NUMERIC || code == QVERR_INTERNAL;
  if (s->cm_mip_retry_left &&
      (limit || (code == QVERR_OK && ((status == 3 && s->bestin && !s->flg_logfnc) ||
                                      status == 12 || status == 4 || status == 11)))) {
    gopbandb_debug(s, "MIP relaxation falls back to LP: errorcode=%d MIPstatus=%d\n", code,
                   status);
    s->optstat = 0;
    s->cm_mip_retry_left = 0;
    s->cm_mip = 0;
    if (mip != nullptr && status != 3 && std::fabs(mip->bestbound) < MODEL_NUMBER_INFINITY) {
      // The search's bound holds over the box whatever stopped it.
      const double bound = bound_under_cut(s, s->obj_sign * mip->bestbound) - s->FLTTOL;
      if (s->pure_lp_int_kept == 1 && s->box_store->last == -1 &&
          gopbandb_sd(s, bound, b->floorval[0]) <= 0.05)
        s->pure_lp_int_kept = 0;
      if (bound > b->floorval[0]) {
        b->floorval[0] = bound;
        s->flg_impvd_lbnd = 1;
        gopbbman_tighten_objective_bounds(b, s->Om, s->Am, s->Cm, s->obj_var, s->obj_sign,
                                          s->gceil, b->floorval[0], GOP_OBJ_BOUND_STEP);
      }
    }
    if (mip != nullptr && s->flg_logfnc && linearz_is_status_feasible(status))
      mip_point_on_input_model(s);
    *next = MipNext::kContinuous;
    return GopStep::kGoOn;
  }
  // A linearized model whose MIP is infeasible over very wide bounds of its
  // nonlinear variables is solved once more over bounds cut to the size of
  // its values: big-M rows over such bounds can make the MIP fail.
  if (code == QVERR_OK && status == 3 && s->flg_logfnc && s->wide_bound_retry_left &&
      s->Am != nullptr) {
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(s->nl_var_flag.size()),
                                        s->Am->instr->variables.count);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    std::copy(s->incumbent.begin(),
              s->incumbent.begin() + std::min<size_t>(s->incumbent.size(), x.size()), x.begin());
    double redBnd = 0.0;
    if (gopbbman_bound_limit_check(s->Am, n, s->om_feas, s->nl_var_flag.data(), x.data(),
                                   &redBnd) == 1) {
      s->wide_bound_retry_left = 0;
      gopbbman_apply_bound_limit(s->Am, n, s->nl_var_flag.data(), redBnd);
      gopbbman_bound_defined_vars(s->Am, s->Am->relaxRowStart, s->Om->instr->variables.count, 0);
      gopbandb_debug(s,
                     "\n MIP finds Cm infeas with wide nl vars, re-opt with smaller box: "
                     "red_bnd=%20.18f\n",
                     redBnd);
      const GopStep step = build_relaxation(s, true);
      if (step != GopStep::kGoOn) return step;
      *next = MipNext::kAgain;
      return GopStep::kGoOn;
    }
  }
  if (speedy && code == QVERR_TIME_LIMIT && mip != nullptr &&
      std::fabs(mip->bestbound) < MODEL_NUMBER_INFINITY)
    b->floorval[0] = std::max(b->floorval[0], bound_under_cut(s, s->obj_sign * mip->bestbound));
  if (code == QVERR_NUMERIC || code == QVERR_INTERNAL || code == 11) {
    s->optstat = 11;
    s->tag_error = 1;
  } else if (code != QVERR_OK) {
    if (!linearz_is_acceptable_error(code)) {
      if (speedy && s->Imodel->gopsol != nullptr) {
        // The bound the MIP search gave the caller as it ran holds.
        s->glob_floorval = bound_under_cut(s, s->obj_sign * s->Imodel->gopsol->bestbound);
        b->floorval[0] = s->glob_floorval;
      }
      s->errorcode = code;
      return GopStep::kEndLoop;
    }
    s->optstat = 12;
  } else {
    s->optstat = status;
    if (speedy && (status == 1 || status == 2)) {
      gopbandb_debug(s, "\nTurn off lgfnc speedy mode: niter=%d errorcode=%d MIPstatus=%d\n",
                     s->niter, code, status);
      s->lgfnc_speedy = 0;
      s->lnz_mip_solved = 1;
    }
  }
  s->rlxstat = (s->optstat == 1 || s->optstat == 2 || s->optstat == 8) ? 1
               : (s->optstat == 3 ? 2 : 0);
  return GopStep::kGoOn;
}

// One solve of Cm.
GopStep solve_relaxation(GopRunState* s) {
  QVgetModelIntParameter(s->Cm, QV_IPARAM_LP_PRELEVEL, &s->cm_saved_prelevel);
  s->cm_lp_method = s->lp_solver_type;
  s->flg_conv_sol = 0;
  s->cm_mip_retry_left = 1;
  s->wide_bound_retry_left = 1;
  for (;;) {
    QuorvModel* cm = s->Cm;
    s->cm_resolve_left = 1;
    s->cm_unbnd_resolve = 0;
    s->prev_fail_status = 0;
    int v = 0;
    QVgetModelIntParameter(s->Am, QV_IPARAM_MIP_TIMLIM, &v);
    QVsetModelIntParameter(cm, QV_IPARAM_MIP_TIMLIM, v);
    QVgetModelIntParameter(s->Am, QV_IPARAM_MIP_BRANCH_LIMIT, &v);
    QVsetModelIntParameter(cm, QV_IPARAM_MIP_BRANCH_LIMIT, v);
    s->errorcode = gopbandb_update_record(s);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    if (s->cm_mip) mip_relaxation_settings(s);
    interval_floors(s);
    if (s->cm_mip) {
      MipNext next = MipNext::kDone;
      const GopStep step = solve_mixed_integer(s, &next);
      if (step != GopStep::kGoOn || next == MipNext::kDone) return step;
      if (next == MipNext::kAgain) continue;
      s->cm_resolve_left = 1;
      s->cm_unbnd_resolve = 0;
      s->prev_fail_status = 0;
    }
    const GopStep step = solve_continuous(s);
    QVsetModelIntParameter(s->Cm, QV_IPARAM_LP_PRELEVEL, s->cm_saved_prelevel);
    return step;
  }
}

// The relaxation's point, over Cm's variables.
void fetch_point(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  s->fetch_pt.assign(static_cast<size_t>(cm->numCols), 0.0);
  if (s->cm_mip || s->lnz_better_sol)
    QVgetMIPPrimalSolution(cm, s->fetch_pt.data());
  else
    QVgetPrimalSolution(cm, s->fetch_pt.data());
}

// Whether the middle or a corner of the box, over the caller's columns, is
// a point of the caller's model better than the incumbent: a relaxation
// that calls such a box infeasible has failed (its values are too large
// for the solver's tolerances, say), and the box must not be dropped.
bool box_holds_better_point(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  const GopBoxStore* b = s->curr_box;
  if (m->instr == nullptr) return false;
  const int32_t n = std::min(m->instr->variables.count, b->n);
  if (n <= 0) return false;
  std::vector<double> x(static_cast<size_t>(m->instr->variables.count), 0.0);
  for (int which = 0; which < 3; ++which) {
    for (int32_t j = 0; j < n; ++j) {
      const double lo = std::max(b->lower[j], -MODEL_NUMBER_INFINITY),
                   up = std::min(b->upper[j], MODEL_NUMBER_INFINITY);
      x[static_cast<size_t>(j)] = which == 0 ? 0.5 * lo + 0.5 * up : which == 1 ? lo : up;
    }
    double value = 0.0;
    if (QVexecuteInstruct(m, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &value, nullptr,
                          nullptr, nullptr) != QVERR_OK)
      continue;
    if (gopbandb_sd(s, s->glob_objval, s->obj_sign * value) > s->OPTTOL &&
        gopbbman_point_violation_at(m, x.data(), nullptr, nullptr) == 1)
      return true;
  }
  return false;
}

// The relaxation's outcome for the box and the judgement of its point.
// kGoOn keeps the box.
GopStep outcome(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  if (s->rlxstat == 2 && s->cm_cutobj < MODEL_NUMBER_INFINITY) {
    // Under the objective cut an empty relaxation proves only that nothing
    // in the box lies below the cut: the box keeps the cut as its floor.
    b->floorval[0] = std::max(b->floorval[0], s->cm_cutobj);
    s->rlxstat = 0;
    return GopStep::kGoOn;
  }
  if (s->rlxstat == 2) {
    // A relaxation is a superset of the box's feasible points: it cannot be
    // infeasible where the incumbent lies. Such an answer is a numerical
    // failure; the box keeps its floor and goes on to be split.
    if (s->bestin || (s->opt_model_mode == 1 && box_holds_better_point(s))) {
      s->rlxstat = 0;
      return GopStep::kGoOn;
    }
    return GopStep::kNextBox;
  }
  if (s->rlxstat != 1) return GopStep::kGoOn;
  s->flg_conv_sol = 1;
  if (gopbandb_sd(s, s->glob_objval, b->floorval[0]) > s->OPTTOL1000 &&
      gopbbman_point_violation(s->Cm, s->cm_mip ? GOP_POINT_MIP : GOP_POINT_LP, nullptr,
                               nullptr) != 1)
    s->flg_conv_sol = 0;
  if (s->flg_conv_sol && (s->relbrndmd & 4) != 0 &&
      gopbbman_is_point_feasible(s->Cm, s->cm_mip ? GOP_POINT_MIP : GOP_POINT_LP) != 1)
    s->flg_conv_sol = 0;
  if (s->flg_conv_sol) {
    double hi = 0.0, lo = 0.0;
    if (gopbbman_objective_interval(s->Cm, &hi, &lo, s->cm_mip ? GOP_POINT_MIP : GOP_POINT_LP,
                                    1) != QVERR_OK) {
      s->flg_conv_sol = 0;
    } else {
      double value = s->obj_sign > 0 ? lo : hi;
      if (s->obj_var >= 0) {
        const VariableTable& cv = s->Cm->instr->variables;
        value = std::min(std::max(value, cv.lower[s->obj_var]), cv.upper[s->obj_var]);
      }
      double objval = s->obj_sign * value;
      // A mixed-integer relaxation's point is optimal only within the
      // search's gap: its bound is what holds over the box.
      if (s->cm_mip && s->Cm->mipsol != nullptr &&
          std::fabs(s->Cm->mipsol->bestbound) < MODEL_NUMBER_INFINITY)
        objval = std::min(objval, s->obj_sign * s->Cm->mipsol->bestbound);
      s->objval = objval;
      if (bound_under_cut(s, objval) > b->floorval[0]) {
        b->floorval[0] = bound_under_cut(s, objval);
        s->flg_impvd_lbnd = 1;
        gopbbman_tighten_objective_bounds(b, s->Om, s->Am, s->Cm, s->obj_var, s->obj_sign,
                                          s->gceil, b->floorval[0], GOP_OBJ_BOUND_STEP);
      }
    }
  }
  const double G = gopbandb_sd(s, s->glob_objval, b->floorval[0]);
  const double C = b->mptype[0] == GOP_BOX_SOLUTION ? gopbandb_sd(s, b->ceiling[0], b->floorval[0])
                                                    : MODEL_NUMBER_INFINITY;
  if (std::fabs(G) <= s->OPTTOL && std::fabs(C) <= s->OPTTOL10 &&
      (s->opt_model_mode != 0 || b->floorval[0] <= s->OPTTOL))
    s->box_tight = 1;
  bool verdict = false;
  if (G <= -s->OPTTOL) {
    verdict = true;
  } else if (s->maxwidmd == 0 && s->om_feas && std::fabs(G) <= s->OPTTOL) {
    verdict = true;
  } else if (s->opt_model_mode == 0 && b->floorval[0] > s->OPTTOL) {
    if (s->bestin) s->tag_mark = 6;
    return GopStep::kNextBox;
  }
  if (verdict) {
    if (!s->bestin) return GopStep::kNextBox;
    if (s->opt_model_mode == 0 && b->floorval[0] > s->OPTTOL) {
      s->tag_mark = 6;
      return GopStep::kNextBox;
    }
    return gopbandb_close_box(s, 1);
  }
  // The relaxation's point becomes the box's point.
  fetch_point(s);
  if (s->flg_conv_sol) {
    s->box_pt = s->fetch_pt;
    std::copy(s->box_pt.begin(), s->box_pt.begin() + std::min<size_t>(s->box_pt.size(), b->n),
              b->point);
    b->ceiling[0] = s->objval;
    b->mptype[0] = 2;
  }
  gopbandb_refresh_floor(s);
  return GopStep::kGoOn;
}

// What follows a solve of Cm.
enum class AfterSolve {
  kSolveAgain,  // Cm gained cuts or became a mixed-integer model
  kRebuild,     // a new round with Cm built from Om
  kDone,        // the relaxation step ends
  kDiscard,     // no integer objective value fits the box
  kError,       // errorcode is set
};

// The objective variable's bound in Cm follows the floor a cut round
// starts from, a little below it so that the floor's own rounding cannot
// cut off the box's best point.
void raise_objective_bound_in_cm(GopRunState* s, double floorv) {
  const int32_t k = s->obj_var;
  QuorvModel* cm = s->Cm;
  if (k < 0 || cm == nullptr || k >= cm->numCols || std::fabs(floorv) >= MODEL_NUMBER_INFINITY)
    return;
  VariableTable& v = cm->instr->variables;
  const double b = s->obj_sign * (floorv - 10.0 * s->OPTTOL * std::max(1.0, std::fabs(floorv)));
  if (s->obj_sign > 0) {
    if (b > v.lower[k] && b <= v.upper[k]) {
      v.lower[k] = b;
      QVmodifyLowerBounds(cm, 1, &k, &b);
    }
  } else if (b < v.upper[k] && b >= v.lower[k]) {
    v.upper[k] = b;
    QVmodifyUpperBounds(cm, 1, &k, &b);
  }
}

// Whether Cm is small enough for the mixed-integer switch without an
// explicit request (or no incumbent is known yet).
bool small_relaxation(const GopRunState* s, int32_t ints) {
  const QuorvModel* cm = s->Cm;
  if (!s->om_feas) return true;
  if (s->opt_model_mode == 2) return false;
  return (cm->numCols < 201 && cm->numRows < 201 && ints < 51) ||
         (cm->numCols < 301 && cm->numRows < 1001 && ints < 101);
}

// The measures of a mixed-integer relaxation's point: it is sharp when it
// meets Cm's rows and integrality within FLTTOL.
void sharpen(GopRunState* s) {
  QuorvModel* cm = s->Cm;
  if (!s->flg_conv_sol || cm == nullptr || cm->mipsol == nullptr) return;
  std::vector<double> x(static_cast<size_t>(cm->numCols), 0.0);
  if (QVgetMIPPrimalSolution(cm, x.data()) != QVERR_OK) return;
  double largest = 0.0, intInf = 0.0;
  // A point that misses its rows only at the linearized logic (an IF's
  // result on one branch while its condition says the other, a comparison
  // result against its operands within rounding) has its logic auxiliaries,
  // the rows Am adds to Om, set to what those rows say.
  if (s->has_lin_op && s->Am != nullptr && s->Am->instr != nullptr && cm->mipsol->x != nullptr &&
      cm->numCols >= s->Am->instr->variables.count) {
    gopbbman_row_violation_stats(cm, -1, -1, x.data(), nullptr, &largest, nullptr, nullptr);
    if (largest > 0.001) {
      gopbbman_align_logical_point(s->Om, s->Am, x.data());
      std::copy(x.begin(), x.end(), cm->mipsol->x);
      if (s->fetch_pt.size() >= x.size()) std::copy(x.begin(), x.end(), s->fetch_pt.begin());
    }
  }
  double intTol = 0.0, relIntTol = 0.0;
  QVgetModelDouParameter(cm, QV_DPARAM_MIP_INTTOL, &intTol);
  QVgetModelDouParameter(cm, QV_DPARAM_MIP_RELINTTOL, &relIntTol);
  if (!(s->FLTTOL < intTol && s->FLTTOL < relIntTol)) return;
  gopbbman_row_violation_stats(cm, -1, -1, x.data(), nullptr, &largest, nullptr, nullptr);
  gopbbman_integrality_violation(cm, x.data(), &intInf, nullptr);
  if (largest <= s->FLTTOL && intInf <= s->FLTTOL) s->conv_sol_sharp = 1;
}

// The cut-round test after a solve and, when the rounds end, the switch to
// a mixed-integer relaxation, the rebuild from Om and the sharpening.
AfterSolve after_solve(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  if (s->maxwidmd == 1 && s->box_tight) {
    double width = -MODEL_NUMBER_INFINITY;
    int32_t index = -1;
    gopbbman_box_max_width_selected(b, s->nl_var_flag.data(), &width, &index);
    if (width > s->WIDTOL) s->box_tight = 0;
  }
  b->floorval[0] = std::max(b->floorval[0], s->glob_floorval);
  if (s->obj_var >= 0 && s->gceil < MODEL_NUMBER_INFINITY) {
    double lo = 0.0, up = 0.0;
    const char type = s->om_types[static_cast<size_t>(s->obj_var)];
    if (gopbbman_round_int_bounds(b->floorval[0], s->gceil, &lo, &up, type) != 0) {
      // No integer objective value lies between the floor and the ceiling.
      if (s->bestin) s->tag_mark = 19;
      return AfterSolve::kDiscard;
    }
    if (lo > b->floorval[0]) b->floorval[0] = lo;
  }
  // The cut-round test: another round only while the relaxation's point
  // moves away from the last cut point and the floor still rises.
  if (s->flg_conv_sol && s->tgc_iter <= s->tmx_tgc_iter && s->opt_model_mode != 2 &&
      (s->pure_lp_int || (s->flg_logfnc == 0 && s->Cm->mipsol == nullptr)) && s->Am != nullptr &&
      s->Am->instr != nullptr) {
    const size_t nAm = static_cast<size_t>(s->Am->instr->variables.count);
    s->fetch_pt.resize(std::max(s->fetch_pt.size(), nAm), 0.0);
    s->tgc_pt.assign(s->fetch_pt.begin(), s->fetch_pt.begin() + static_cast<long>(nAm));
    if (s->cut_pt.size() != nAm) s->cut_pt = s->tgc_pt;
    double maxWidth = 0.0;
    for (size_t j = 0; j < nAm; ++j)
      maxWidth = std::max(maxWidth, std::fabs(s->tgc_pt[j] - s->cut_pt[j]));
    const double floorv = b->floorval[0];
    const double impObjGap = gopbandb_sd(s, floorv, s->floor_before_solve);
    const double lubGap = gopbandb_sd(s, s->glob_objval, floorv);
    const double lsbGap = b->mptype[0] == GOP_BOX_SOLUTION ? gopbandb_sd(s, b->ceiling[0], floorv)
                                                           : MODEL_NUMBER_INFINITY;
    bool round = false;
    if (maxWidth > s->WIDTOL && !s->cm_from_om) {
      if (s->cm_mip == 0)
        round = (s->tgc_iter == 1 && impObjGap <= s->OPTTOL) || impObjGap >= s->WIDTOL ||
                (s->bestin && lubGap <= s->WIDTOL && impObjGap >= 0.1 * s->OPTTOL);
      else
        round = impObjGap >= 0.01;
    }
    if (round && std::fabs(lubGap) <= s->OPTTOL && std::fabs(lsbGap) <= 10.0 * s->OPTTOL)
      round = false;
    if (round) {
      gopbandb_debug(s, " Reopt with adding cuts: tgc_iter=%d CPUtime=%8.2f\n", s->tgc_iter,
                     gopbandb_cpu_seconds(s));
      if (s->bestin && lubGap <= s->WIDTOL && impObjGap >= 0.1 * s->OPTTOL &&
          s->tmx_tgc_iter < 100)
        s->tmx_tgc_iter += 1;
      s->errorcode = gopbandb_update_record(s);
      if (s->errorcode != QVERR_OK) return AfterSolve::kError;
      const int32_t mode =
          s->tgc_iter == 1 && gopbandb_sd(s, floorv, s->floor_at_fetch) <= s->OPTTOL ? 1 : 0;
      s->tgc_iter += 1;
      s->floor_before_solve = floorv;
      int32_t added = 0;
      s->errorcode =
          convexc_add_cuts(s->Cm, s->Am, s->tgc_pt.data(), s->cut_pt.data(), mode, &added);
      if (s->errorcode != QVERR_OK) return AfterSolve::kError;
      if (added > 0) {
        raise_objective_bound_in_cm(s, floorv);
        s->cut_pt = s->tgc_pt;
        return AfterSolve::kSolveAgain;
      }
    }
  }
  if (!s->flg_core_lp) {
    if (s->cm_mip) sharpen(s);
    return AfterSolve::kDone;
  }
  s->conv_sol_sharp = 0;
  // The switch to a mixed-integer relaxation ("Improving LBN").
  if (s->flg_core_dev && s->flg_conv_sol && !s->cm_from_om && s->cm_mip_retry_left &&
      s->cm_mip == 0) {
    const int32_t ints = static_cast<int32_t>(std::count_if(
        s->cm_types.begin(), s->cm_types.end(),
        [](char t) { return linearz_is_integer_type(t) != 0; }));
    const bool needsRequest =
        (s->flg_impvd_lbnd || !small_relaxation(s, ints)) && !s->has_nonsmooth_op;
    if (s->cm_switch_left && (!needsRequest || s->imp_bnd_request) && ints >= 1 &&
        s->tgc_iter <= s->tmx_tgc_iter && !(s->flg_entry_model && !s->om_feas)) {
      QVfreeSolverMemory(s->Cm);
      QVfreeSolutionMemory(s->Cm);
      QVloadVarType(s->Cm, s->cm_types.data());
      s->cm_mip = 1;
      s->cm_switch_left = 0;
      gopbandb_log(s, "\nImproving LBN (it=%d lb=%e tm=%d) ...\n", s->niter, b->floorval[0],
                   static_cast<int>(gopbandb_cpu_seconds(s)));
      s->floor_before_solve = b->floorval[0];
      return AfterSolve::kSolveAgain;
    }
    return AfterSolve::kDone;
  }
  // The rebuild from Om, for models with nonsmooth operators whose
  // mixed-integer relaxation over Am did not raise the floor.
  if (s->cm_mip && !s->cm_from_om && s->has_nonsmooth_op && !s->cm_switch_left &&
      gopbandb_sd(s, b->floorval[0], s->floor_at_fetch) <= s->OPTTOL && s->niter >= 2 &&
      !(s->lgfnc_speedy && s->flg_logfnc)) {
    gopbandb_debug(s, "\nRebuild Cm Model\n");
    s->cm_mip = 1;
    s->cm_from_om = 1;
    return AfterSolve::kRebuild;
  }
  if (s->cm_mip) sharpen(s);
  return AfterSolve::kDone;
}

// The cuts before the first solve of a round, at the incumbent when the box
// does not hold it (clipped into the box, its auxiliaries evaluated there):
// cuts valid over the box that the first solve would otherwise have to find.
int initial_cuts(GopRunState* s) {
  s->cm_switch_left = 1;
  if (s->Am == nullptr || s->Am->instr == nullptr) return QVERR_OK;
  s->tgc_pt = s->cut_pt;
  const GopBoxStore* b = s->curr_box;
  if (s->om_feas && !s->bestin) {
    const int32_t n = std::min<int32_t>(
        {b->n, static_cast<int32_t>(s->incumbent.size()), static_cast<int32_t>(s->tgc_pt.size())});
    for (int32_t j = 0; j < n; ++j) {
      const double x = s->incumbent[static_cast<size_t>(j)];
      s->tgc_pt[static_cast<size_t>(j)] =
          x < b->lower[j] || x > b->upper[j] ? 0.5 * (b->lower[j] + b->upper[j]) : x;
    }
    gopbbman_eval_defined_vars(s->Am, s->Am->relaxRowStart, s->tgc_pt.data());
  }
  // Cuts are made only where a variable moved from the last cut point.
  if (s->cm_from_om || s->tgc_pt == s->cut_pt) return QVERR_OK;
  int32_t added = 0;
  return convexc_add_cuts(s->Cm, s->Am, s->tgc_pt.data(), s->cut_pt.data(), 0, &added);
}

}  // namespace

GopStep gopbandb_relax_box(GopRunState* s) {
  if (!s->flg_core_lp) {
    s->rlxstat = 0;
    return GopStep::kGoOn;
  }
  // The cut rounds of this pass start from Am's point as the box loaded it:
  // the box's point over the model's variables, the auxiliaries' values.
  s->cut_pt.clear();
  if (s->Am != nullptr && s->Am->instr != nullptr) {
    const VariableTable& v = s->Am->instr->variables;
    s->cut_pt.assign(static_cast<size_t>(v.count), 0.0);
    for (int32_t j = 0; j < v.count; ++j) {
      if (j < s->curr_box->n) s->cut_pt[static_cast<size_t>(j)] = s->curr_box->point[j];
      else if (v.start != nullptr) s->cut_pt[static_cast<size_t>(j)] = v.start[j];
    }
  }
  bool rebuild = false;
  for (;;) {
    GopStep step = GopStep::kGoOn;
    if (rebuild || !s->box_tight || s->Cm == nullptr) step = build_relaxation(s, false);
    if (step != GopStep::kGoOn) return step;
    s->errorcode = initial_cuts(s);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    s->floor_before_solve = s->curr_box->floorval[0];
    AfterSolve next = AfterSolve::kSolveAgain;
    while (next == AfterSolve::kSolveAgain) {
      step = solve_relaxation(s);
      if (step != GopStep::kGoOn) return step;
      step = outcome(s);
      if (step != GopStep::kGoOn) return step;
      next = after_solve(s);
    }
    switch (next) {
      case AfterSolve::kRebuild:
        rebuild = true;
        continue;
      case AfterSolve::kDiscard:
        return GopStep::kNextBox;
      case AfterSolve::kError:
        return GopStep::kEndLoop;
      default:
        return GopStep::kGoOn;
    }
  }
}
