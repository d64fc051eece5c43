// Rmodel, the re-optimization model of a call, and the settings switched
// for one round of local searches.
#include "clib/global/gopbandb_rmodel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_reoptimize.h"
#include "clib/global/gopbbman_solution.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

// Builds Rmodel, re-solves it, turns its point into the run's incumbent, and switches settings on
// the caller's model and Om for a round of searches. GopRunState carries everything between the
// steps: gopbandb_prepare_rmodel must have filled Rmodel before gopbandb_reopt or
// gopbandb_store_incumbent uses it. The solves add their iterations to the run's counters, and the
// next prepared Rmodel gets its iteration limit from what those counters leave. For a switched
// setting, gopbandb_switch_save has to run before gopbandb_switch_put, or the old values are lost.
int gopbandb_prepare_rmodel(GopRunState* s, QuorvModel* source, int32_t loadCode) {
  gopbandb_drop_rmodel(s);
  int rc = convexr_build_submodel(&s->Rmodel, source, loadCode);
  if (rc != QVERR_OK) return rc;
  // A negative saved limit sets nothing here. Otherwise simplex, barrier and nonlinear iterations
  // share one budget: with a limit of 1000 and 300 + 50 + 150 used, Rmodel gets 500. The clamp at
  // 0 matters because a counter can overshoot the limit, and a negative value would not mean "none
  // left".
  if (s->saved_splex_itrlmt >= 0)
    QVsetModelIntParameter(s->Rmodel, QV_IPARAM_SPLEX_ITRLMT,
                           std::max(0, s->saved_splex_itrlmt -
                                           (s->sim_iter + s->ipm_iter + s->nlp_iter)));
  gopbandb_give_time_left(s, s->Rmodel);
  for (int id : {QV_IPARAM_LP_PRINTLEVEL, QV_IPARAM_NLP_PRINTLEVEL, QV_IPARAM_MIP_PRINTLEVEL,
                 QV_IPARAM_MIP_PREPRINTLEVEL})
    QVsetModelIntParameter(s->Rmodel, id, 0);
  return QVERR_OK;
}

void gopbandb_search_settings(GopRunState* s, QuorvModel* r) {
  int mipTime = 0;
  QVgetModelIntParameter(s->Imodel, QV_IPARAM_MIP_TIMLIM, &mipTime);
  QVsetModelIntParameter(r, QV_IPARAM_MIP_TIMLIM, mipTime);
  // Subtracting 2 clears exactly that bit because it is known to be set: level 3 becomes 1.
  // Without the bit, r keeps the print level it already has.
  if ((s->print_level & 2) != 0)
    QVsetModelIntParameter(r, QV_IPARAM_GOP_PRINTLEVEL, s->print_level - 2);
}

// The struct holds pointers into s, so sub-solves count directly in the run's totals and s must
// outlive it.
GopReoptCounters gopbandb_reopt_counters(GopRunState* s) {
  return {&s->MIP_count,  &s->sim_iter,  &s->ipm_iter, &s->nlp_iter,
          &s->mip_branch, &s->NLP_count, &s->LP_count};
}

int gopbandb_reopt(GopRunState* s, GopBoxStore* box, double* slot, int32_t intFlag,
                   int32_t mode, int32_t nearFloor) {
  int32_t found = 0;
  const int rc = gopbbman_reoptimize({.current = s->Imodel,
                                      .operation = s->Om,
                                      .working = s->Rmodel,
                                      .box = box,
                                      .found = &found,
                                      .counters = gopbandb_reopt_counters(s),
                                      .objval = slot,
                                      .intFlag = intFlag,
                                      .k = s->obj_var,
                                      .intCount = s->om_int_count,
                                      .nlpMethod = s->nlp_method,
                                      .lpMethod = s->cm_lp_method,
                                      .objSign = s->obj_sign,
                                      .autoDeriv = nearFloor,
                                      .mode = mode,
                                      .log = s->debug_file,
                                      .timeLeft = gopbandb_time_left(s),
                                      .callerBounds = s->input_box});
  // Stored before the code is returned, so a failing re-solve also overwrites the flag, with 0 if
  // it never wrote a verdict.
  s->flg_nonc_sol = found;
  return rc;
}

void gopbandb_keep_caller_optimality(GopRunState* s, QuorvModel* w) {
  const GopBoxStore* b = s->input_box;
  if (b != nullptr) gopbbman_keep_caller_optimality(w, b->lower, b->upper, b->n);
}

double gopbandb_answer_infeasibility(const QuorvModel* m, int32_t mip) {
  // With mip set there is no fallback to the LP record: a missing MIP record gives infinity, which
  // fails any finite tolerance test.
  if (mip) return m->mipsol != nullptr ? m->mipsol->PFEAS : MODEL_NUMBER_INFINITY;
  return m->sol != nullptr ? m->sol->pinfeas : MODEL_NUMBER_INFINITY;
}

double gopbandb_largest_answer_coordinate(const QuorvModel* r) {
  double m = 0.0;
  const LpSolution* sol = r->sol;
  // A point without a final status is ignored, so 0 can mean either no usable answer or a point at
  // the origin.
  if (sol != nullptr && sol->x != nullptr && linearz_is_status_final(sol->model_status))
    for (int32_t j = 0; j < r->numCols; ++j) m = std::max(m, std::fabs(sol->x[j]));
  return m;
}

namespace {

// The incumbent takes Rmodel's point; the records of the caller's model
// take Rmodel's answer (a local solve's "optimal" is a local optimum there).
int take_incumbent(GopRunState* s, int32_t mip) {
  QuorvModel* im = s->Imodel;
  QuorvModel* r = s->Rmodel;
  // In equation solving (mode 0) a point whose objective is still away from the floor becomes the
  // incumbent, yet the caller's records are left untouched.
  const bool due = s->opt_model_mode != 0 || gopbandb_sd(s, s->glob_objval, s->known_floorval) <
                                                 s->OPTTOL;
  std::vector<double> x(static_cast<size_t>(r->numCols), 0.0);
  int rc = QVERR_OK;
  double robj = 0.0;
  if (r->mipsol != nullptr && mip) {
    // The status is lowered on Rmodel's own record before the copy, so the caller's copy inherits
    // it; it is lowered even when nothing is copied, since gopbandb_store_incumbent may read it
    // from Rmodel.
    if (r->mipsol->MIPstatus == 1 || r->mipsol->MIPstatus == 2) r->mipsol->MIPstatus = 8;
    if (due) rc = gopbbman_copy_mipsol(r->mipsol, &im->mipsol, r->numCols, im->numCols);
    if (rc == QVERR_OK) rc = QVgetMIPSolution(r, &robj, x.data());
  } else {
    if (r->sol == nullptr) return QVERR_INTERNAL;
    if (r->sol->model_status == 1 || r->sol->model_status == 2) r->sol->model_status = 8;
    if (r->sol->primalStatus == 1 || r->sol->primalStatus == 2) r->sol->primalStatus = 8;
    // A model with integers is answered through its MIP record, so a continuous re-solve is first
    // converted within Rmodel, at Rmodel's own width, and then copied to the caller's width.
    if (due && s->has_int) {
      rc = gopbbman_lpsol_to_mipsol(r->sol, &r->mipsol, r->numCols, r->numCols);
      if (rc == QVERR_OK && r->mipsol->MIPstatus == 1) r->mipsol->MIPstatus = 8;
      if (rc == QVERR_OK)
        rc = gopbbman_copy_mipsol(r->mipsol, &im->mipsol, r->numCols, im->numCols);
    } else if (due) {
      rc = gopbbman_copy_lpsol(r->sol, &im->sol, r->numCols, im->numCols, r->numRows,
                               im->numRows);
    }
    robj = r->sol->pobj;
    if (rc == QVERR_OK) rc = QVgetPrimalSolution(r, x.data());
  }
  if (rc != QVERR_OK) return rc;
  // Set once the copies and the point have succeeded; gopbandb_store_incumbent uses it to choose
  // the record it reads the status from.
  s->records_hold_incumbent = due ? 1 : 0;
  std::copy(x.begin(), x.begin() + std::min(x.size(), s->incumbent.size()), s->incumbent.begin());
  // Rmodel may lack Om's last column, the objective variable. With 6 columns in Om, obj_var 5 and
  // 5 columns in Rmodel, the copy fills entries 0 to 4 and entry 5 takes the objective value;
  // otherwise it would keep the previous incumbent's value.
  if (r->numCols == s->Om->numCols - 1 && s->obj_var == s->Om->numCols - 1)
    s->incumbent[static_cast<size_t>(s->obj_var)] = robj;
  return QVERR_OK;
}

}  // namespace

int gopbandb_store_incumbent(GopRunState* s, int32_t mip) {
  int rc = take_incumbent(s, mip);
  if (rc != QVERR_OK) return rc;
  // The status of the answer: a local optimum at best. It is read from the
  // caller's record when the acceptance wrote it, else from the re-solve
  // that verified the point (an equation-solving run whose objective is not
  // yet at its floor leaves the caller's record as it was, possibly empty).
  QuorvModel* im = s->Imodel;
  const QuorvModel* from = s->records_hold_incumbent || s->Rmodel == nullptr ? im : s->Rmodel;
  // The caller's MIP record wins whenever it exists, whatever mip says; Rmodel's is read only when
  // mip is set as well.
  const bool fromMip = from == im ? im->mipsol != nullptr : mip && from->mipsol != nullptr;
  const int32_t st = fromMip                 ? from->mipsol->MIPstatus
                     : from->sol != nullptr  ? from->sol->model_status
                                             : 0;
  // Status 2 counts as optimal only for a continuous answer. Statuses 1 and 8 give 8, 5 stays 5,
  // and anything else, including 0 for no record, gives 12.
  const bool opt = st == 1 || st == 8 || (!mip && st == 2);
  s->GOPstatus = opt ? 8 : (st == 5 ? 5 : 12);
  if (model_ensure_gop_solution(im) != QVERR_OK) return QVERR_NO_MEMORY;
  GopSolution* g = im->gopsol;
  // Columns past the incumbent's end read 0, and variables Om has beyond the caller's columns are
  // not copied.
  std::fill(g->x, g->x + im->numCols, 0.0);
  std::copy(s->incumbent.begin(),
            s->incumbent.begin() + std::min<size_t>(s->incumbent.size(), im->numCols), g->x);
  // glob_objval is in minimization form; the sign restores the caller's sense, so -7 with obj_sign
  // -1 is reported as 7.
  g->bestobj = s->obj_sign * s->glob_objval;
  return QVERR_OK;
}

// The caller fills id and isDouble first. An int survives the trip through a double exactly, so
// both kinds share the same two fields.
void gopbandb_switch_save(GopRunState* s, GopSwitched* w) {
  if (w->isDouble) {
    QVgetModelDouParameter(s->Imodel, w->id, &w->im);
    QVgetModelDouParameter(s->Om, w->id, &w->om);
  } else {
    int a = 0, b = 0;
    QVgetModelIntParameter(s->Imodel, w->id, &a);
    QVgetModelIntParameter(s->Om, w->id, &b);
    w->im = a;
    w->om = b;
  }
}

// Takes the values separately from w, so one function both applies a switch and, given w.im and
// w.om, undoes it.
void gopbandb_switch_put(GopRunState* s, const GopSwitched& w, double im, double om) {
  if (w.isDouble) {
    QVsetModelDouParameter(s->Imodel, w.id, im);
    QVsetModelDouParameter(s->Om, w.id, om);
  } else {
    QVsetModelIntParameter(s->Imodel, w.id, static_cast<int>(im));
    QVsetModelIntParameter(s->Om, w.id, static_cast<int>(om));
  }
}

void gopbandb_fresh_om(GopRunState* s) {
  QVfreeSolverMemory(s->Om);
  QVfreeSolutionMemory(s->Om);
}

// Whether the objective can move little: equation solving, or an
// objective variable whose bounds are narrow.
bool gopbandb_objective_range_flag(GopRunState* s) {
  if (s->opt_model_mode == 0 || s->opt_mode_signed == 0) return true;
  if (s->obj_var < 0) return false;
  const VariableTable& v = s->Om->instr->variables;
  const int32_t k = s->obj_var;
  if (gopbandb_sd(s, v.upper[k], v.lower[k]) <= s->BOXTOL) return true;
  const VariableTable& iv = s->Imodel->instr->variables;
  // The objective variable may exist in Om alone, hence the index check before the caller's bound
  // copies are read.
  return k < iv.count && iv.lowerCopy != nullptr && iv.upperCopy != nullptr &&
         gopbandb_sd(s, iv.upperCopy[k], iv.lowerCopy[k]) <= s->BOXTOL;
}

int gopbandb_solve_om_mip(GopRunState* s) {
  gopbandb_give_time_left(s, s->Om);
  gopbandb_mip_time_within_left(s, s->Om);
  // Counted before the solve, so a failed solve still counts.
  s->MIP_count += 1;
  const int rc = gopbbman_solve_mip_submodel(s->Om, nullptr, s->Imodel);
  if (const MipSolution* mip = s->Om->mipsol) {
    s->sim_iter += mip->sim_iter;
    s->ipm_iter += mip->bar_iter;
    s->nlp_iter += mip->nlp_iter;
    s->mip_branch += mip->Branch_count;
  }
  return rc;
}

int gopbandb_solve_without_nlp_presolve(GopRunState* s, QuorvModel* r) {
  int prelevel = 0;
  QVgetModelIntParameter(r, QV_IPARAM_NLP_PRELEVEL, &prelevel);
  QVsetModelIntParameter(r, QV_IPARAM_NLP_PRELEVEL, 0);
  int32_t status = 0;
  s->NLP_count += 1;
  const int rc = gopbbman_optimize_submodel(r, s->nlp_method, &status, s->Imodel);
  // Put back before the code is examined, so a failed solve does not leave r without its presolve
  // level.
  QVsetModelIntParameter(r, QV_IPARAM_NLP_PRELEVEL, prelevel);
  if (const LpSolution* sol = r->sol) {
    s->sim_iter += sol->simIter;
    s->ipm_iter += sol->barIter;
    s->nlp_iter += sol->nlpIter;
  }
  return rc;
}

int32_t gopbandb_rmodel_point(const GopRunState* s, int32_t mip) {
  // Must stay the same test as the one choosing the record in take_incumbent, or the point
  // measured would differ from the one stored.
  return mip && s->Rmodel != nullptr && s->Rmodel->mipsol != nullptr ? GOP_POINT_MIP
                                                                      : GOP_POINT_LP;
}
