// The direct pre-solve of the root call: a quadratic model, or an
// equation-solving one, is first solved by one local solve of a copy of
// the caller's model. The answer ends the run as the global one only when
// it is proved: a quadratic solve ended optimal by the barrier, which
// certifies convexity (it refuses a form that is not convex), or a point
// of an equation-solving model that meets every row (its objective is the
// floor 0). Any other outcome is dropped and the full search follows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_presolve.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_solution.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// Kinds of direct pre-solve.
constexpr int32_t kNone = 0;
constexpr int32_t kEquations = 1;
constexpr int32_t kQuadraticTerms = 2;
constexpr int32_t kQuadraticLists = 3;
constexpr int32_t kOneRowSubstitution = 4;

// Whether column j of the caller's model occurs in a nonlinear term.
bool nonlinear_column(const QuorvModel* m, int32_t j) {
  if (m->nlpColLen != nullptr && j < m->numCols && m->nlpColLen[j] > 0) return true;
  if (m->nlpObjCols != nullptr)
    for (int32_t k = 0; k < m->numNlpObjNonzeros; ++k)
      if (m->nlpObjCols[k] == j) return true;
  return false;
}

// The column that the one nonlinear equality row r defines: one matrix
// entry, in row r, no nonlinear occurrence, a nonzero objective
// coefficient, and bounds that hold the range the row implies for it over
// the bounds of the others. -1 when there is none; *coef takes its entry.
int32_t defined_column(GopRunState* s, int32_t r, double* coef) {
  QuorvModel* m = s->Imodel;
  const VariableTable& v = m->instr->variables;
  const int32_t n = std::min(m->numCols, v.count);
  std::vector<double> lower(v.lower, v.lower + v.count), upper(v.upper, v.upper + v.count);
  for (int32_t j = 0; j < n; ++j) {
    if (m->colLen == nullptr || m->colLen[j] != 1 || m->rowIndex[m->colStart[j]] != r) continue;
    if (nonlinear_column(m, j) || m->objCoef == nullptr || m->objCoef[j] == 0.0) continue;
    const double a = m->aValues[m->colStart[j]];
    lower[j] = 0.0;
    upper[j] = 0.0;
    double value = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    const int rc = QVexecuteInstruct(m, 3, 1, r, 0, 0, 0, v.start, lower.data(), upper.data(),
                                     &value, nullptr, &lo, &hi);
    lower[j] = v.lower[j];
    upper[j] = v.upper[j];
    if (rc != QVERR_OK) continue;
    double impliedLo = -MODEL_NUMBER_INFINITY, impliedUp = MODEL_NUMBER_INFINITY;
    if (a > 0.0) {
      impliedLo = hi >= MODEL_NUMBER_INFINITY ? -MODEL_NUMBER_INFINITY : -hi / a;
      impliedUp = lo <= -MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : -lo / a;
    } else if (a < 0.0) {
      impliedLo = lo <= -MODEL_NUMBER_INFINITY ? -MODEL_NUMBER_INFINITY : -lo / a;
      impliedUp = hi >= MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : -hi / a;
    }
    if (v.lower[j] > -MODEL_NUMBER_INFINITY && v.lower[j] > impliedLo) continue;
    if (v.upper[j] >= MODEL_NUMBER_INFINITY || v.upper[j] >= impliedUp) {
      *coef = a;
      return j;
    }
  }
  return -1;
}

// Which kind of direct pre-solve the model takes.
int32_t choose_kind(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  if (s->opt_model_mode == 0 && s->opt_mode_signed != 0) return kEquations;
  if (m->numQcNonzeros > 0) return kQuadraticTerms;
  const InstructionData* d = m->instr;
  const CodeBuffer& o = d->objective;
  const CodeBuffer& c = d->constraints;
  int32_t objectives = 0, rows = 0, row = -1;
  for (int32_t i = 0; i < o.rowCount; ++i)
    if (o.nonlinear != nullptr && o.nonlinear[i] != 0) ++objectives;
  for (int32_t i = 0; i < c.rowCount; ++i)
    if (c.nonlinear != nullptr && c.nonlinear[i] != 0) {
      ++rows;
      row = i;
    }
  if (objectives > 0 || rows >= 2) return kQuadraticLists;
  if (rows == 0) return kNone;
  if (c.kind[row] != 'E') return kQuadraticLists;
  double a = 0.0;
  const int32_t j = defined_column(s, row, &a);
  if (j < 0) return kNone;
  m->objMoveRow = row;
  m->objMoveVar = j;
  m->objMoveCoef = -m->objCoef[j] / a;
  gopbandb_debug(s, "Detecting QC model: qp_rowndx=%d qp_colndx=%d\n", row, j);
  return kOneRowSubstitution;
}

int build_rmodel(GopRunState* s, int32_t kind) {
  QuorvModel* m = s->Imodel;
  if (kind == kEquations) {
    gopbandb_debug(s, "Solving an EqnSolv problem.\n");
    return convexr_build_submodel(&s->Rmodel, m, 0);
  }
  int quadchk = 0;
  QVgetModelIntParameter(m, QV_IPARAM_NLP_QUADCHK, &quadchk);
  int rc = QVsetModelIntParameter(m, QV_IPARAM_NLP_QUADCHK, 1);
  if (rc == QVERR_OK)
    rc = convexr_build_submodel(&s->Rmodel, m, kind == kOneRowSubstitution ? -7 : -6);
  QVsetModelIntParameter(m, QV_IPARAM_NLP_QUADCHK, quadchk);
  if (rc != QVERR_OK) return rc;
  gopbandb_debug(s, kind == kQuadraticTerms ? "Solving a QP problem0.\n"
                                            : "Solving a QP problem1.\n");
  return QVsetModelIntParameter(s->Rmodel, QV_IPARAM_MIP_TOPOPT, 3);
}

// A quadratic solve proves its answer only when the barrier took the whole
// model: quadratic terms and nothing else nonlinear left.
bool purely_quadratic(const QuorvModel* r) {
  return r->numQcNonzeros > 0 && r->numNlpNonzeros == 0 && r->numNlpObjNonzeros == 0;
}

// Solves Rmodel: its code; *status its model or MIP status.
int solve_rmodel(GopRunState* s, int32_t* status) {
  QuorvModel* r = s->Rmodel;
  *status = 0;
  int rc;
  if (s->has_int) {
    QVsetModelIntParameter(r, QV_IPARAM_MIP_TIMLIM, 120);
    gopbandb_mip_time_within_left(s, r);
    s->MIP_count += 1;
    rc = gopbbman_solve_mip_submodel(r, nullptr, s->Imodel);
    if (const MipSolution* mip = r->mipsol) {
      s->sim_iter += mip->sim_iter;
      s->ipm_iter += mip->bar_iter;
      s->nlp_iter += mip->nlp_iter;
      s->mip_branch += mip->Branch_count;
      *status = mip->MIPstatus;
    }
  } else {
    s->NLP_count += 1;
    rc = gopbbman_optimize_submodel(r, 0, nullptr, s->Imodel);
    if (const LpSolution* sol = r->sol) {
      s->sim_iter += sol->simIter;
      s->ipm_iter += sol->barIter;
      s->nlp_iter += sol->nlpIter;
      *status = sol->model_status;
    }
  }
  return rc;
}

// The caller's records take Rmodel's answer. For a one-row substitution the
// defined column, which Rmodel does not solve for, is recovered from its
// row: with the column at 0 the row's list is worth g, so the column is
// -g / a. The objective is evaluated anew at the point.
int write_answer(GopRunState* s, int32_t kind, int32_t status) {
  QuorvModel* m = s->Imodel;
  QuorvModel* r = s->Rmodel;
  const int32_t n = m->numCols;
  std::vector<double> x(static_cast<size_t>(std::max(n, r->numCols)), 0.0);
  double obj = 0.0;
  int rc = s->has_int && r->mipsol != nullptr ? QVgetMIPSolution(r, &obj, x.data())
                                              : QVgetPrimalSolution(r, x.data());
  if (rc != QVERR_OK) return rc;
  const VariableTable& v = m->instr->variables;
  if (kind == kOneRowSubstitution) {
    const int32_t j = m->objMoveVar, row = m->objMoveRow;
    x[static_cast<size_t>(j)] = 0.0;
    double g = 0.0, lo = 0.0, hi = 0.0;
    rc = QVexecuteInstruct(m, 1, 1, row, 0, 0, 0, x.data(), v.lower, v.upper, &g, nullptr, &lo,
                           &hi);
    if (rc != QVERR_OK) return rc;
    x[static_cast<size_t>(j)] = -g / m->aValues[m->colStart[j]];
  }
  double lo = 0.0, hi = 0.0;
  rc = QVexecuteInstruct(m, 1, 0, 0, 0, 0, 0, x.data(), v.lower, v.upper, &obj, nullptr, &lo,
                         &hi);
  if (rc != QVERR_OK) return rc;
  if (s->has_int) {
    if (r->mipsol == nullptr) return QVERR_INTERNAL;
    rc = gopbbman_copy_mipsol(r->mipsol, &m->mipsol, r->numCols, n);
    if (rc != QVERR_OK) return rc;
    std::copy(x.begin(), x.begin() + n, m->mipsol->x);
    m->mipsol->MIPobjval = obj;
    m->mipsol->MIPstatus = status;
  } else {
    if (r->sol == nullptr) return QVERR_INTERNAL;
    rc = gopbbman_copy_lpsol(r->sol, &m->sol, r->numCols, n, r->numRows, m->numRows);
    if (rc != QVERR_OK) return rc;
    LpSolution* sol = m->sol;
    std::copy(x.begin(), x.begin() + n, sol->x);
    sol->pobj = obj;
    sol->model_status = sol->primalStatus = status;
    if (kind == kOneRowSubstitution) {
      // The row's price is the objective's rate along its right-hand side,
      // which the defined column carries alone.
      const int32_t j = m->objMoveVar, row = m->objMoveRow;
      if (sol->duals != nullptr && row < m->numRows)
        sol->duals[row] = m->objCoef[j] / m->aValues[m->colStart[j]];
      if (sol->redcosts != nullptr) sol->redcosts[j] = 0.0;
      if (sol->rowBasis != nullptr && row < m->numRows) sol->rowBasis[row] = -1;
      if (sol->colBasis != nullptr) sol->colBasis[j] = 0;
    }
    if (sol->slacks != nullptr) QVcalSlacks(m, sol->x, sol->slacks, nullptr, 0, 0);
  }
  return QVERR_OK;
}

// Fresh solution records on the caller's model after a dropped answer.
int fresh_records(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  QVfreeSolverMemory(m);
  if (s->has_int) {
    QVfreeMIPSolutionMemory(m);
    return model_ensure_mip_solution(m);
  }
  QVfreeSolutionMemory(m);
  return model_ensure_solution(m);
}

// The accepted answer becomes the global one: the run's bounds, the
// incumbent, and one closed box over the caller's variables holding it.
int declare_global(GopRunState* s, int32_t kind, int32_t status) {
  QuorvModel* m = s->Imodel;
  const int32_t n = m->instr->variables.count;
  int rc = model_ensure_gop_solution(m);
  if (rc != QVERR_OK) return rc;
  rc = s->has_int ? gopbbman_gopsol_from_mip(m->mipsol, &m->gopsol, m->numCols)
                  : gopbbman_gopsol_from_lp(m->sol, &m->gopsol, m->numCols);
  if (rc != QVERR_OK) return rc;
  const double value = s->has_int ? m->mipsol->MIPobjval : m->sol->pobj;
  s->glob_objval = s->obj_sign * value;
  s->gceil = std::min(s->gceil, s->glob_objval);
  s->root_floorval = std::max(s->root_floorval, s->glob_objval);
  s->glob_floorval = std::max(s->glob_floorval, s->glob_objval);
  m->gopsol->bestbound = s->obj_sign * s->glob_floorval;
  s->incumbent.assign(static_cast<size_t>(n), 0.0);
  const double* x = s->has_int ? m->mipsol->x : m->sol->x;
  std::copy(x, x + std::min(n, m->numCols), s->incumbent.begin());
  s->GOPstatus = status;
  s->flg_nonc_sol = 1;
  s->records_hold_incumbent = 1;
  gopbandb_debug(s, kind == kEquations ? "555-1 Find globally feasible in pre-eqnsolv\n"
                                       : "555-2 Find global qp opt in qp-eqnsolv\n");
  s->n_incumbent_sol += 1;
  s->om_feas = 1;
  s->flg_gopbandb_fin = 1;
  s->direct_solved = 1;
  for (GopBoxStore** b : {&s->curr_box, &s->best_sol_box})
    if (*b == nullptr && (rc = gopbbman_box_store_new(b, 1, n)) != QVERR_OK) return rc;
  if (s->solution_box_store == nullptr &&
      (rc = gopbbman_box_store_new(&s->solution_box_store, 1, n)) != QVERR_OK)
    return rc;
  GopBoxStore* b = s->curr_box;
  gopbbman_box_from_model(m, b);
  const double floor = s->root_floorval, ceiling = s->glob_objval, key = 0.0;
  const int32_t tag = 0, kindOfPoint = GOP_BOX_SOLUTION;
  gopbbman_box_set(b, n, &tag, &floor, b->lower, b->upper, s->incumbent.data(), &ceiling, &key,
                   &kindOfPoint);
  rc = gopbbman_box_push(s->solution_box_store, b, 0);
  if (rc != QVERR_OK) return rc;
  return gopbbman_box_copy(b, s->best_sol_box);
}

}  // namespace

int gopbandb_presolve_direct(GopRunState* s) {
  if (!s->flg_entry_model || !s->flg_pre_local) return QVERR_OK;
  gopbandb_drop_rmodel(s);
  const int32_t kind = choose_kind(s);
  if (kind == kNone) return QVERR_OK;
  int rc = build_rmodel(s, kind);
  if (rc != QVERR_OK) return rc;
  if (kind != kEquations && s->Rmodel->numQcNonzeros == 0) {
    // The quadratic recognition failed: nothing to solve directly.
    gopbandb_debug(s, "Local pre-solving for qp: no quadratic terms recognised\n");
    gopbandb_drop_rmodel(s);
    return QVERR_OK;
  }
  s->flg_nonc_sol = 0;
  int32_t status = 0;
  rc = solve_rmodel(s, &status);
  // A quadratic answer is the global one only when optimal from a solve
  // that certified convexity; an equation-solving model's verified point
  // is global whatever its status said (any point meeting the rows does).
  bool proved = rc == QVERR_OK &&
                (kind == kEquations ? (status == 1 || status == 2 || status == 5 || status == 7 ||
                                       status == 8)
                                    : (status == 1 || status == 2) && purely_quadratic(s->Rmodel));
  if (rc != QVERR_OK && !linearz_is_acceptable_error(rc)) {
    gopbandb_drop_rmodel(s);
    return rc;
  }
  int32_t row = -1;
  double amount = 0.0;
  if (proved) {
    rc = write_answer(s, kind, status);
    if (rc != QVERR_OK) return rc;
    proved = gopbbman_point_violation(s->Imodel, s->has_int ? GOP_POINT_MIP : GOP_POINT_LP, &row,
                                      &amount) == 1;
    if (!proved) rc = fresh_records(s);
    if (rc != QVERR_OK) return rc;
  }
  gopbandb_debug(s,
                 kind == kEquations
                     ? " End of eqnsolv presolving - flg_nonc_sol=%d inf_row=%d infeas=%e\n"
                     : " End of qp presolving - flg_nonc_sol=%d inf_row=%d infeas=%e\n",
                 proved ? 1 : 0, row, amount);
  if (!proved) {
    gopbandb_debug(s,
                   kind == kEquations ? "Local pre-solving for eqnsolv: optstat=%d errorcode=%d\n"
                                      : "Local pre-solving for qp: optstat=%d errorcode=%d\n",
                   status, rc);
    gopbandb_drop_rmodel(s);
    return QVERR_OK;
  }
  rc = declare_global(s, kind, status);
  gopbandb_drop_rmodel(s);
  return rc;
}
