// The phases of QVsolveGOP between its entry and the root box: the banner
// and the census of the model's nonlinear operators, the classification
// steps that later work adds, the working models Om (operation model) and
// Am (atomic model) with the objective variable, the box stores and the
// work arrays (the initial solution search is gopbandb_initial_search.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mipbase/bbipdata.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbandb_presolve.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_log.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// The names of the model's nonlinear operator kinds, five to a line.
void census(GopRunState* s) {
  const InstructionData* d = s->Imodel->instr;
  const int32_t k = d->opcodesInUse.count;
  if (k < 1 || (!gopbandb_logs(s) && s->debug_file == nullptr)) return;
  const char* head = k == 1 ? "\nThe model contains %d kind of nonlinear function/operator:\n"
                            : "\nThe model contains %d kinds of nonlinear function/operator:\n";
  gopbandb_log(s, head, k);
  gopbandb_debug(s, head, k);
  char line[GOP_LOG_LINE_CAP] = "";
  std::vector<int32_t> codes(d->opcodesInUse.items, d->opcodesInUse.items + k);
  for (int32_t i = 0; i < k; ++i) {
    gopbbman_opcode_name(line, sizeof line, codes[static_cast<size_t>(i)]);
    if ((i + 1) % 5 == 0 || i + 1 == k) {
      gopbandb_log(s, "%s\n", line);
      gopbandb_debug(s, "%s\n", line);
      line[0] = '\0';
    }
  }
}

// The operator census of the relaxation's operator list, and the
// automatic-derivative mode that follows from it.
int operator_census(GopRunState* s) {
  QuorvModel* cm = nullptr;
  int rc = convexr_build_submodel(&cm, s->Imodel, 3);
  if (rc != QVERR_OK) return rc;
  for (int32_t i = 0; i < cm->relaxedOpCount; ++i) {
    const int32_t op = std::abs(cm->relaxedOps[i]);
    s->has_nl_op |= linearz_is_nonlinear_op(op) != 0 && linearz_is_linearizable_op(op) == 0;
    s->has_lin_op |= linearz_is_linearizable_op(op) != 0;
    s->has_nonsmooth_op |= linearz_is_nonsmooth_op(op) != 0;
    s->has_pel_op |= linearz_is_pel_peb_pps_op(op) != 0;
  }
  // Operators the relaxation writes no rows for count by the model's own set.
  const InstructionData* d = s->Imodel->instr;
  for (int32_t i = 0; i < d->opcodesInUse.count; ++i) {
    const int32_t op = d->opcodesInUse.items[i];
    s->has_nl_op |= linearz_is_nonlinear_op(op) != 0 && linearz_is_linearizable_op(op) == 0;
    s->has_lin_op |= linearz_is_linearizable_op(op) != 0;
    s->has_nonsmooth_op |= linearz_is_nonsmooth_op(op) != 0;
    s->has_pel_op |= linearz_is_pel_peb_pps_op(op) != 0;
  }
  QVdeleteModel(&cm);
  int autoderiv = 0;
  QVgetModelIntParameter(s->Imodel, QV_IPARAM_NLP_AUTODERIV, &autoderiv);
  if (s->has_pel_op && autoderiv == 2)
    QVsetModelIntParameter(s->Imodel, QV_IPARAM_NLP_AUTODERIV, 0);
  else if (s->has_lin_op)
    QVsetModelIntParameter(s->Imodel, QV_IPARAM_NLP_AUTODERIV, 2);
  s->only_linearizable_ops = s->has_lin_op && !s->has_nl_op;
  return QVERR_OK;
}

// The objective variable of Om: its objective list is one push of a column
// whose defining row reads expr - x = 0.
void objective_variable(GopRunState* s) {
  const InstructionData* d = s->Om->instr;
  const CodeBuffer& o = d->objective;
  s->obj_var = -1;
  s->obj_con = -1;
  if (o.rowCount < 1 || o.end[0] - o.start[0] != 2 || o.words[o.start[0]] != EP_PUSH_VAR) return;
  s->obj_var = o.words[o.start[0] + 1];
  const CodeBuffer& c = d->constraints;
  for (int32_t r = 0; r < c.rowCount; ++r) {
    const int32_t b = c.start[r], e = c.end[r];
    if (c.kind[r] != 'E' || e - b < 4) continue;
    if (c.words[e - 3] == EP_PUSH_VAR && c.words[e - 2] == s->obj_var &&
        c.words[e - 1] == EP_MINUS) {
      s->obj_con = r;
      break;
    }
  }
  // The objective is one of the user's own columns when the caller's own
  // objective is that same single push.
  const CodeBuffer& io = s->Imodel->instr->objective;
  if (s->opt_model_mode != 0 && io.rowCount > 0 && io.end[0] - io.start[0] == 2 &&
      io.words[io.start[0]] == EP_PUSH_VAR && io.words[io.start[0] + 1] == s->obj_var)
    s->obj_var_is_aux = 0;
}

int set_limits(GopRunState* s, QuorvModel* w) {
  if (s->saved_splex_itrlmt >= 0)
    QVsetModelIntParameter(w, QV_IPARAM_SPLEX_ITRLMT,
                           std::max(0, s->saved_splex_itrlmt -
                                           (s->sim_iter + s->ipm_iter + s->nlp_iter)));
  gopbandb_give_time_left(s, w);
  return QVERR_OK;
}

}  // namespace

// Bit 8 of the relaxed-bound mode solves Om to the search's own feasibility
// tolerance; bit 2 also to its optimality and nonlinear feasibility.
void gopbandb_om_tolerances(QuorvModel* om, int32_t relbrndmd, double flttol) {
  if ((relbrndmd & 8) != 0) QVsetModelDouParameter(om, QV_DPARAM_SOLVER_FEASTOL, flttol);
  if ((relbrndmd & 2) != 0) {
    QVsetModelDouParameter(om, QV_DPARAM_SOLVER_OPTTOL, flttol);
    QVsetModelDouParameter(om, QV_DPARAM_NLP_FEASTOL, flttol);
  }
}

// Bit 2 also turns Om's presolves off (they would move its points by more
// than that tolerance) and makes a value integer only within it.
void gopbandb_om_presolve(QuorvModel* om, int32_t relbrndmd, double flttol) {
  if ((relbrndmd & 2) == 0) return;
  for (int id : {QV_IPARAM_LP_PRELEVEL, QV_IPARAM_NLP_PRELEVEL, QV_IPARAM_MIP_PRELEVEL})
    QVsetModelIntParameter(om, id, 0);
  QVsetModelDouParameter(om, QV_DPARAM_MIP_INTTOL, flttol);
  QVsetModelDouParameter(om, QV_DPARAM_MIP_RELINTTOL, flttol);
}

namespace {

int prepare_om(GopRunState* s) {
  QuorvModel* om = s->Om;
  InstructionData* d = om->instr;
  VariableTable& v = d->variables;
  const VariableTable& iv = s->Imodel->instr->variables;
  // Om's types as the caller gave them.
  s->om_types_before.assign(v.types, v.types + v.count);
  for (int32_t j = 0; j < std::min(v.count, iv.count); ++j) {
    if (v.types[j] != iv.types[j]) {
      // A binary column that the reduced bounds fixed stays an integer
      // column with those bounds (the loader takes a binary only over [0, 1]).
      const bool fixed = j < om->numCols && (om->lower[j] > 0.0 || om->upper[j] < 1.0);
      const char t = iv.types[j] == 'B' && fixed ? 'I' : iv.types[j];
      if (t == v.types[j]) continue;
      const int rc = QVmodifyVariableType(om, 1, &j, &t);
      if (rc != QVERR_OK) return rc;
    }
  }
  // The bounds after the reduced-bound pre-solve.
  gopbandb_apply_reduced_bounds(s);
  // Om's start point inside its bounds.
  s->om_nnz_saved = om->nnz;
  for (int32_t j = 0; j < v.count; ++j)
    v.start[j] = std::min(std::max(v.start[j], v.lower[j]), v.upper[j]);
  objective_variable(s);
  if (s->maxwidmd == 1) {
    s->box_width_tol = s->WIDTOL;
    s->decompptmd = 0;
  }
  set_limits(s, om);
  QVfreeSolverMemory(om);
  QVfreeSolutionMemory(om);
  s->om_int_count = v.integerCount;
  // The bound limit of mode 1.
  if (s->usebndlim == 1) {
    for (int32_t j = 0; j < v.count; ++j) {
      if (j == s->obj_var && s->obj_var_is_aux) continue;
      double lo = v.lower[j], up = v.upper[j];
      if (lo < -s->BNDLIM && up >= -s->BNDLIM) lo = -s->BNDLIM;
      if (up > s->BNDLIM && lo <= s->BNDLIM) up = s->BNDLIM;
      if (lo != v.lower[j]) QVmodifyLowerBounds(om, 1, &j, &lo);
      if (up != v.upper[j]) QVmodifyUpperBounds(om, 1, &j, &up);
      v.lower[j] = lo;
      v.upper[j] = up;
    }
  }
  // The local searches of the run are single local solves. A
  // multistart search on Om would run its local solves from starts spread
  // over the whole box, with no bound of the run on them.
  QuorvModel* im = s->Imodel;
  QVgetModelIntParameter(im, QV_IPARAM_NLP_SOLVER, &s->saved_nlp_solver);
  s->saved_msw_active = im->sol != nullptr ? im->sol->mswActive : 0;
  int omSolver = 0;
  QVgetModelIntParameter(om, QV_IPARAM_NLP_SOLVER, &omSolver);
  if (omSolver == kGopMultistartSolver) {
    for (QuorvModel* w : {om, im}) {
      QVsetModelIntParameter(w, QV_IPARAM_NLP_SOLVER, kGopLocalSolver);
      if (w->sol != nullptr) w->sol->mswActive = 0;
    }
  }
  gopbandb_om_tolerances(om, s->relbrndmd, s->FLTTOL);
  QVsetModelIntParameter(om, QV_IPARAM_NLP_CR_ALG_REFORM, s->algreformmd);
  QVsetModelIntParameter(om, QV_IPARAM_NLP_LINEARZ, 1);
  gopbandb_om_presolve(om, s->relbrndmd, s->FLTTOL);
  for (int id : {QV_IPARAM_LP_PRINTLEVEL, QV_IPARAM_NLP_PRINTLEVEL, QV_IPARAM_MIP_PRINTLEVEL,
                 QV_IPARAM_MIP_PREPRINTLEVEL})
    QVsetModelIntParameter(om, id, 0);
  // The work arrays.
  s->om_types.assign(v.types, v.types + v.count);
  s->om_start.assign(v.start, v.start + v.count);
  s->om_obj_coef.assign(om->objCoef, om->objCoef + om->numCols);
  s->om_mat_coef.assign(om->aValues, om->aValues + om->nnz);
  s->nl_var_flag.assign(static_cast<size_t>(v.count), 0);
  s->incumbent.assign(static_cast<size_t>(v.count), 0.0);
  s->om_setup_done = 1;
  // Om's nonlinear rows numbered and classified once, their constant
  // Hessians cached for the second derivatives of its local solves.
  return gopbbman_prepare_row_hessians(om);
}

// Auxiliaries of Am whose expressions take only whole values become
// integer; Om's type copy follows Am for the variables the two share.
int adjust_integer_types(GopRunState* s) {
  const VariableTable& av = s->Am->instr->variables;
  if (av.integerCount < 1) return QVERR_OK;
  const int32_t before = av.integerCount;
  int32_t gained = 0;
  const int rc = consprop_adjust_int_vars(s->Am, &gained);
  if (rc != QVERR_OK) return rc;
  const int32_t n = std::min<int32_t>(av.count, static_cast<int32_t>(s->om_types.size()));
  for (int32_t j = 0; j < n; ++j) {
    char& t = s->om_types[static_cast<size_t>(j)];
    if (av.types[j] == 'B')
      t = 'B';
    else if (av.types[j] == 'I' && t == 'C')
      t = 'I';
  }
  gopbandb_debug(s, "Adjust/Propogate INT vars from %d to %d, gaining=%d\n", before,
                 av.integerCount, gained);
  return QVERR_OK;
}

}  // namespace

void gopbandb_classify(GopRunState* s) {
  census(s);
  s->errorcode = gopbandb_presolve_direct(s);
  if (s->direct_solved) return;
  if (s->errorcode == QVERR_OK) s->errorcode = gopbandb_precheck_unbounded(s);
  if (s->errorcode == QVERR_OK) s->errorcode = operator_census(s);
  if (s->errorcode == QVERR_OK) s->errorcode = gopbandb_presolve_reduced_bounds(s);
  // The objective over the reduced bounds.
  if (s->errorcode == QVERR_OK && s->flg_red_bnds && s->opt_model_mode != 2 &&
      s->GOPstatus != 3) {
    const int32_t mode = s->opt_model_mode;
    gopbandb_constant_objective(s);
    if (mode != 0 && s->opt_model_mode == 0) {
      s->root_floorval = std::max(s->root_floorval, s->known_floorval);
      gopbandb_debug(s, "1Conclude current model to be eqnsolv\n");
    }
  }
  if (s->errorcode == QVERR_OK && s->opt_model_mode == 0 && (s->algreformmd & 32) != 0) {
    s->Imodel->GOPPam->algReformMd &= ~32;
    s->algreformmd &= ~32;
  }
}

void gopbandb_build_working_models(GopRunState* s) {
  QuorvModel* im = s->Imodel;
  // Om: the atomic form of the caller's model (its objective as one
  // variable defined by a row).
  int rc = convexr_build_submodel(&s->Om, im, s->opt_model_mode != 0 || !s->only_linearizable_ops
                                                  ? -1
                                                  : 0);
  if (rc == QVERR_OK) rc = prepare_om(s);
  if (rc == QVERR_OK) {
    // Am: one defining row per operator.
    int reform = 0;
    QVgetModelIntParameter(s->Om, QV_IPARAM_NLP_CR_ALG_REFORM, &reform);
    if (s->flg_core_lp && reform >= 1 && (reform & 128) == 0)
      QVsetModelIntParameter(s->Om, QV_IPARAM_NLP_CR_ALG_REFORM, reform | 128);
    rc = convexr_build_submodel(&s->Am, s->Om, 1);
    QVsetModelIntParameter(s->Om, QV_IPARAM_NLP_CR_ALG_REFORM, reform);
  }
  if (rc == QVERR_OK && s->has_lin_op) rc = adjust_integer_types(s);
  if (rc == QVERR_OK) {
    set_limits(s, s->Am);
    const int32_t n = s->Om->instr->variables.count;
    const int32_t na = s->Am->instr->variables.count;
    s->work_a.assign(static_cast<size_t>(std::max(n, na)), 0.0);
    s->work_b.assign(static_cast<size_t>(std::max(n, na)), 0.0);
    rc = gopbbman_operator_kinds(s->Am);
  }
  if (rc == QVERR_OK) rc = gopbandb_update_record(s);
  if (rc == QVERR_OK) {
    const int32_t n = s->Om->instr->variables.count;
    for (GopBoxStore** b : {&s->orig_box, &s->curr_box, &s->best_sol_box, &s->scratch_box})
      if (rc == QVERR_OK) rc = gopbbman_box_store_new(b, 1, n);
    if (rc == QVERR_OK) rc = gopbbman_box_store_new(&s->solution_box_store, 2, n);
    if (rc == QVERR_OK) rc = gopbbman_box_store_new(&s->box_store, std::max(1, 100000 / std::max(n, 1)), n);
  }
  if (rc == QVERR_OK) {
    if (s->has_int)
      QVsetModelIntParameter(s->Om, QV_IPARAM_MIP_TIMLIM, 120);
    else
      QVsetModelIntParameter(s->Om, QV_IPARAM_SPLEX_ITRLMT, s->splex_itrlmt_sub);
  }
  s->errorcode = rc;
}
