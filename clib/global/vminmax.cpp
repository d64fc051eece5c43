// Variable min/max tightening over the linear relaxation of a box.
#include "vminmax.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/gop_params.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "gop_tol.h"
#include "gopbbman_box_measure.h"
#include "gopbbman_box_store.h"
#include "gopbbman_bounds.h"
#include "gopbbman_feasible.h"
#include "gopbbman_solve.h"
#include "quorv.h"

namespace {

// A solve whose reported infeasibility passes these is solved once more
// from scratch, and after that no longer trusted.
constexpr double kRetryInfeas = 100.0;
// Tested only after the second solve. A residual between 100 and 1000 keeps its status there, but
// an LP answer must still pass within_tolerances before its value is used.
constexpr double kDropInfeas = 1000.0;
constexpr int32_t kMipSecondsPerSolve = 100;
constexpr int32_t kShapeSize = 2000;

// Nonlinear constraint terms, nonlinear objective terms or quadratic terms each count. For such a
// relaxation var_minmax returns before it has changed any parameter, bound or objective of cm.
bool nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 || m->numQcNonzeros > 0;
}

// Cm's parameters that the sub-solves change, put back on every way out.
struct SavedParams {
  // Must be built before the first parameter of cm is changed, since the constructor reads the
  // values that the destructor writes back.
  QuorvModel* m;
  int scale = 0, restart = 0, itrlmt = 0, timlmt = 0;
  double feastol = 0.0, cutoff = 0.0, mipCutoff = 0.0;
  explicit SavedParams(QuorvModel* model) : m(model) {
    QVgetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, &scale);
    QVgetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, &restart);
    QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &feastol);
    QVgetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT, &itrlmt);
    QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &timlmt);
    QVgetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, &cutoff);
    QVgetModelDouParameter(m, QV_DPARAM_MIP_CUTOFFOBJ, &mipCutoff);
  }
  ~SavedParams() {
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, scale);
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, restart);
    QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, feastol);
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT, itrlmt);
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, timlmt);
    QVsetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, cutoff);
    QVsetModelDouParameter(m, QV_DPARAM_MIP_CUTOFFOBJ, mipCutoff);
  }
};

// Drops both the solution and the solver's working data, so the next solve has no earlier basis to
// start from.
void free_solve(QuorvModel* m) {
  QVfreeSolutionMemory(m);
  QVfreeSolverMemory(m);
}

// One run of the tightening.
struct MinMax {
  QuorvModel* cm;
  QuorvModel* input;
  GopBoxStore* box;
  VarMinmaxRun* run;
  // Points at a local of var_minmax, which is declared before the MinMax and so outlives it.
  // extreme reads the caller's scaling and restart settings from it.
  const SavedParams* saved;
  int32_t mip;
  int32_t method;
  int32_t limit;
  int32_t mode;
  // The feasibility and optimality tolerances of cm and the fltTol of its GOP parameters. feas
  // both judges an answer and widens the bound taken from it.
  double feas, opt, fltTol;
  // The point of the latest accepted solve, one entry per column of cm; kept here so its storage
  // is reused between solves.
  std::vector<double> x;

  // Overwrites the global record with the run's totals instead of adding to it, so the totals in
  // run must already include what the record held before.
  void copy_counts() {
    GopSolution* g = input->gopsol;
    if (g == nullptr) return;
    g->sim_iter = run->sim_iter;
    g->ipm_iter = run->ipm_iter;
    g->nlp_iter = run->nlp_iter;
    if (mip) g->mip_branch = run->mip_branch;
  }

  // One solve of Cm; its status (12 for none), or *rc an error.
  int32_t solve(int* rc) {
    int32_t status = 12;
    if (!mip) {
      run->LP_count += 1;
      *rc = gopbbman_optimize_submodel(cm, method, &status, input);
      // The status stored with the solution replaces the one the call returned. Without a solution
      // object the result is 12, whatever the call reported.
      if (const LpSolution* sol = cm->sol) {
        run->sim_iter += sol->simIter;
        run->ipm_iter += sol->barIter;
        run->nlp_iter += sol->nlpIter;
        status = sol->model_status;
      } else {
        status = 12;
      }
    } else {
      run->MIP_count += 1;
      *rc = gopbbman_solve_mip_submodel(cm, &status, input);
      if (const MipSolution* sol = cm->mipsol) {
        run->sim_iter += sol->sim_iter;
        run->ipm_iter += sol->bar_iter;
        run->nlp_iter += sol->nlp_iter;
        run->mip_branch += sol->Branch_count;
      }
      // Stays 12 when the query fails without writing a value.
      int s = 12;
      QVgetInfo(cm, QV_IINFO_MIP_STATUS, &s);
      status = s;
    }
    // Done before the error is looked at, so the work of a failed solve is counted too.
    copy_counts();
    // An acceptable error is cleared and the caller then judges the solve by its status alone; any
    // other error ends the whole run.
    if (*rc != QVERR_OK && linearz_is_acceptable_error(*rc)) *rc = QVERR_OK;
    return status;
  }

  // Whether a linear solve's answer is optimal within the solver's
  // tolerances.
  bool within_tolerances() const {
    const LpSolution* sol = cm->sol;
    if (sol == nullptr) return false;
    // The residual limits grow with the objective, which is x_j or -x_j here. With feas 1e-7 and
    // an optimum of 50 the primal limit is 10 * 1e-7 * 50 = 5e-5; below an optimum of 1 it stays
    // at 1e-6.
    const double scale = std::max(1.0, std::fabs(sol->pobj));
    return sol->pinfeas <= 10.0 * feas * scale && sol->dinfeas <= 10.0 * opt * scale;
  }

  // The optimum of x_j (maximized when upper), or false when the solve
  // proves nothing; *rc an error.
  bool extreme(int32_t j, bool upper, double* value, int* rc) {
    // A sub-solve may have changed these two settings, so each variable starts again from the
    // caller's values.
    QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_SCALE, saved->scale);
    QVsetModelIntParameter(cm, QV_IPARAM_SOLVER_RESTART, saved->restart);
    if (!mip) {
      QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT, limit);
      QVsetModelIntParameter(cm, QV_IPARAM_SOLVER_TIMLMT, -1);
    } else {
      QVsetModelIntParameter(cm, QV_IPARAM_MIP_TIMLIM, kMipSecondsPerSolve);
    }
    QVfreeSolverMemory(cm);
    // Old statuses are wiped so that a solve which stores no new one cannot pass off the previous
    // variable's optimum as its own.
    if (cm->sol != nullptr) cm->sol->model_status = 12;
    if (cm->mipsol != nullptr) cm->mipsol->MIPstatus = 12;
    QuorvModel* root = input->gopRoot != nullptr ? input->gopRoot : input;
    if (runctl_check_progress(root, run->callback_start, -1, CB_LOC_GOP, 0) < 0) {
      *rc = QVERR_INTERRUPT;
      return false;
    }
    // The objective sense is fixed to minimize, so a maximum of x_j is found as the minimum of
    // -x_j. The other coefficients are zero at this point.
    const double coef = upper ? -1.0 : 1.0;
    const int idx = j;
    *rc = QVmodifyObjective(cm, 1, &idx, &coef);
    if (*rc != QVERR_OK) return false;
    const VariableTable& vt = cm->instr->variables;
    // The worst objective value the current bounds allow. For x_j in [2, 5] it is -2 when
    // maximizing (minimizing -x_j) and 5 when minimizing.
    const double cutoff = upper ? -vt.lower[j] : vt.upper[j];
    if (std::fabs(cutoff) < MODEL_NUMBER_INFINITY)
      QVsetModelDouParameter(cm, mip ? QV_DPARAM_MIP_CUTOFFOBJ : QV_DPARAM_SOLVER_CUTOFFVAL,
                             cutoff);
    int32_t status = solve(rc);
    if (*rc != QVERR_OK) return false;
    // Huge residuals on a solve reported as optimal call for one cold restart; MIP solves are not
    // repeated.
    if (!mip && (status == 1 || status == 2 || status == 8) && cm->sol != nullptr &&
        (cm->sol->pinfeas > kRetryInfeas || cm->sol->dinfeas > kRetryInfeas)) {
      free_solve(cm);
      status = solve(rc);
      if (*rc != QVERR_OK) return false;
      if (cm->sol != nullptr &&
          (cm->sol->pinfeas > kDropInfeas || cm->sol->dinfeas > kDropInfeas)) {
        status = 12;
        free_solve(cm);
      }
    }
    // Status 2 is accepted for an LP only, and the residual test applies to an LP only.
    const bool usable = mip ? (status == 1 || status == 8)
                            : ((status == 1 || status == 2 || status == 8) && within_tolerances());
    if (!usable) return false;
    const int32_t selector = mip ? GOP_POINT_MIP : GOP_POINT_LP;
    if (gopbbman_point_violation(cm, selector, nullptr, nullptr) != 1) return false;
    // Bit 4 of mode asks for this additional feasibility test of the point.
    if ((mode & 4) != 0 && gopbbman_is_point_feasible(cm, selector) != 1) return false;
    x.assign(static_cast<size_t>(std::max(cm->numCols, 1)), 0.0);
    double obj = 0.0;
    if ((mip ? QVgetMIPSolution(cm, &obj, x.data()) : QVgetPrimalSolution(cm, x.data())) !=
            QVERR_OK ||
        !std::isfinite(x[static_cast<size_t>(j)]))
      return false;
    // The solve is trusted up to its feasibility tolerance.
    const double v = x[static_cast<size_t>(j)];
    *value = upper ? v + feas * std::max(1.0, std::fabs(v)) : v - feas * std::max(1.0, std::fabs(v));
    return true;
  }

  // Writes bound j (upper or lower) into Cm, its variable list and the box.
  int set_bound(int32_t j, bool upper, double v) {
    const int idx = j;
    // The model is changed first: if that fails, the variable list and the box keep their old
    // bound. On success all three agree, and the next solve already works on the smaller region.
    const int rc = upper ? QVmodifyUpperBounds(cm, 1, &idx, &v) : QVmodifyLowerBounds(cm, 1, &idx, &v);
    if (rc != QVERR_OK) return rc;
    VariableTable& vt = cm->instr->variables;
    (upper ? vt.upper : vt.lower)[j] = v;
    (upper ? box->upper : box->lower)[j] = v;
    return QVERR_OK;
  }
};

}  // namespace

// Prepares cm as a linear minimization with a zero objective, then solves for one bound at a time.
// Each accepted bound goes into cm at once, so later variables profit from earlier ones and the
// order of the loops affects the result. An error return leaves the bounds moved so far in place.
int var_minmax(QuorvModel* relaxed, QuorvModel* input, GopBoxStore* box, int32_t n,
               const int32_t* nonlinearFlags, const char* types, int32_t mode, int32_t mip,
               int32_t iteration, int32_t bestin, const double* incumbent, VarMinmaxRun* run) {
  if (relaxed == nullptr || input == nullptr || box == nullptr || relaxed->instr == nullptr)
    return QVERR_OK;
  QuorvModel* cm = relaxed;
  VarMinmaxRun own;
  if (run == nullptr) {
    if (const GopSolution* g = input->gopsol) {
      // Seeded from the global record because copy_counts overwrites that record with these
      // totals.
      own.sim_iter = g->sim_iter;
      own.ipm_iter = g->ipm_iter;
      own.nlp_iter = g->nlp_iter;
      own.mip_branch = g->mip_branch;
    }
    own.callback_start = timer_now();
    run = &own;
  }
  // The iteration limit; only a linear relaxation.
  int32_t limit = 10 * std::max({1000, input->numCols, input->numRows});
  int cmLimit = -1;
  QVgetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT, &cmLimit);
  // The smaller limit wins, and a negative one in cm is ignored. For 300 columns and 4000 rows the
  // limit is 40000, or 5000 if cm already asks for 5000.
  if (cmLimit >= 0 && cmLimit < limit) limit = cmLimit;
  if (nonlinear(cm)) return QVERR_OK;
  double feas = 1e-7, opt = 1e-7;
  QVgetModelDouParameter(cm, QV_DPARAM_SOLVER_FEASTOL, &feas);
  QVgetModelDouParameter(cm, QV_DPARAM_SOLVER_OPTTOL, &opt);
  // The last solution is the warm start only when it is feasible.
  if (mip) {
    free_solve(cm);
  } else {
    double amount = 0.0;
    if (cm->sol == nullptr || gopbbman_point_violation(cm, GOP_POINT_LP, nullptr, &amount) != 1 ||
        std::fabs(amount) > feas)
      free_solve(cm);
  }
  // The saved parameters, the method by the model's shape.
  const SavedParams saved(cm);
  QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT, limit);
  QVsetModelIntParameter(cm, QV_IPARAM_SOLVER_TIMLMT, -1);
  int method = 0;
  QVgetModelIntParameter(cm, QV_IPARAM_GOP_LPSOPT, &method);
  if (cm->numCols >= kShapeSize || cm->numRows >= kShapeSize) {
    // Only models with at least 2000 rows or columns switch method. 3000 rows by 2000 columns
    // gives 1.5 and turns method 2 into 1; 600 by 2000 gives 0.3 and turns 1 into 2. Ratios from
    // 0.5 to 1.2 keep the choice.
    const double r = static_cast<double>(cm->numRows) / std::max(cm->numCols, 1);
    if (r > 1.2 && method == 2)
      method = 1;
    else if (r < 0.5 && method == 1)
      method = 2;
  }
  // A mixed-integer relaxation with integer variables is solved as its
  // continuous relaxation.
  VariableTable& vt = cm->instr->variables;
  // Dropping integrality only enlarges the feasible set, so the bounds found remain valid. The
  // variable list and the model's column types are changed together, and clearing mip sends the
  // solves down the LP path.
  if (mip && vt.integerCount > 0) {
    std::fill(vt.types, vt.types + vt.count, 'C');
    vt.integerCount = 0;
    const std::string letters(static_cast<size_t>(std::max(cm->numCols, 0)), 'C');
    QVloadVarType(cm, letters.c_str());
    mip = 0;
  }
  // A zero objective, minimized.
  {
    // extreme sets a single coefficient per solve and relies on all others being zero.
    std::vector<int> idx(static_cast<size_t>(cm->numCols));
    for (int j = 0; j < cm->numCols; ++j) idx[static_cast<size_t>(j)] = j;
    const std::vector<double> zero(static_cast<size_t>(cm->numCols), 0.0);
    int rc = cm->numCols > 0 ? QVmodifyObjective(cm, cm->numCols, idx.data(), zero.data())
                             : QVERR_OK;
    if (rc == QVERR_OK) rc = QVmodifyObjConstant(cm, 0.0);
    if (rc == QVERR_OK) rc = QVsetModelIntParameter(cm, QV_IPARAM_OBJSENSE, 1);
    if (rc != QVERR_OK) return rc;
  }
  MinMax mm{cm, input, box, run, &saved, mip, method, limit, mode, feas, opt,
            cm->GOPPam->fltTol, {}};
  const double boxTol = cm->GOPPam->boxTol;
  const int32_t count = std::min(n, std::min(box->n, cm->numCols));
  // Sweep 0 takes the variables whose type is not 'C', sweep 1 the continuous ones; without types
  // all count as continuous. Within a sweep all upper bounds come before the lower ones.
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (const bool upper : {true, false}) {
      for (int32_t j = 0; j < count; ++j) {
        const bool integer = types != nullptr && types[j] != 'C';
        if (integer != (sweep == 0)) continue;
        const bool nl = nonlinearFlags != nullptr && nonlinearFlags[j] != 0;
        // A variable without the nonlinear flag is worth a solve only if it is integer, and then
        // only in passes below 2 or when pure_lp_int is 0.
        if (!nl && !(integer && (iteration < 2 || run->pure_lp_int == 0))) continue;
        const double bl = box->lower[j], bu = box->upper[j];
        if (std::fabs(gopbbman_scaled_diff(2, bu, bl, mm.fltTol)) < boxTol) continue;
        // A bound on which the incumbent already sits cannot move, as the result is clamped to the
        // incumbent below; the test that follows saves that solve.
        const double xs = bestin && incumbent != nullptr ? incumbent[j] : 0.0;
        if (bestin && incumbent != nullptr &&
            std::fabs(gopbbman_scaled_diff(2, upper ? bu : xs, upper ? xs : bl, mm.fltTol)) <= 0.0)
          continue;
        double v = 0.0;
        int rc = QVERR_OK;
        const bool found = mm.extreme(j, upper, &v, &rc);
        if (rc != QVERR_OK) return rc;
        if (found) {
          // Rounding follows the widening in extreme. With feas 1e-7 a returned maximum of
          // 3.9999999 arrives here as about 4.0000003, so the small shortfall does not cost the
          // value 4.
          if (integer) {
            double r = v;
            if (upper)
              gopbbman_round_int_bounds(-MODEL_NUMBER_INFINITY, v, nullptr, &r, types[j]);
            else
              gopbbman_round_int_bounds(v, MODEL_NUMBER_INFINITY, &r, nullptr, types[j]);
            v = r;
          }
          // The incumbent stays in the box.
          if (bestin && incumbent != nullptr) v = upper ? std::max(v, xs) : std::min(v, xs);
          const double lo = vt.lower[j], up = vt.upper[j];
          double nb = 0.0;
          bool change = false;
          if (upper) {
            // A maximum below the lower bound fixes the variable there instead of emptying the
            // box. With bounds [2, 5], v = 1.9 gives an upper bound of 2, v = 4 gives 4, and v = 6
            // changes nothing.
            if (v < lo || (v <= lo && !integer)) {
              nb = box->lower[j];
              change = true;
            } else if (v < up) {
              nb = v;
              change = true;
            }
          } else {
            // The mirror case: a minimum above the upper bound puts the lower bound on the upper
            // one.
            if (v > up || (v >= up && !integer)) {
              nb = box->upper[j];
              change = true;
            } else if (v > lo) {
              nb = v;
              change = true;
            }
          }
          if (change) {
            rc = mm.set_bound(j, upper, nb);
            if (rc != QVERR_OK) return rc;
          }
        }
        // Only the first solve runs with the presolve level cm came with; those after it use level
        // 0.
        QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, 0);
        const double zero = 0.0;
        const int idx = j;
        // Takes x_j out of the objective again; otherwise the next solve would optimize a sum of
        // two variables.
        if (QVmodifyObjective(cm, 1, &idx, &zero) != QVERR_OK) return QVERR_OK;
      }
    }
  }
  // Comes after the last bound change, since the moved bounds may have left the box's point
  // outside.
  gopbbman_point_into_box(box);
  return QVERR_OK;
}
