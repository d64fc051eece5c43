// The relaxation solve of the search: method, limits and cutoff around the
// library's solve, recovery solves, the accuracy check with a dual bound that
// does not trust the LP's own dual feasibility, up to three attempts, and the
// mapping of the outcome onto a relaxation status.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/timer.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Process-wide hook that takes the place of the built-in solve. While it is null, run_optimize
// goes through SearchLp. The data pointer is handed back on each call and never freed here, so it
// must stay valid as long as the hook is set.
BnbOptimizeFn g_optimize = nullptr;
void* g_optimize_data = nullptr;

int run_optimize(QuorvModel* model, int method) {
  if (g_optimize != nullptr) return g_optimize(model, method, g_optimize_data);
  return SearchLp(model).solve(method);
}

int get_int_param(QuorvModel* m, int id) {
  int v = 0;
  QVgetModelIntParameter(m, id, &v);
  return v;
}

int32_t total_iters(const BnbState* s) { return s->sim_iter + s->bar_iter + s->nlp_iter; }

// Whole seconds since the search started, read from the search's own clock. Deadlines in
// bandb_solve_relaxation are measured on this same scale.
int32_t elapsed_seconds(const BnbState* s) { return timer_diff(bandb_clock(s), s->start_time).seconds; }

constexpr int kPrimalSimplex = 1;
constexpr int kDualSimplex = 2;

bool relaxation_infeasible(int model_status) {
  return model_status == QV_STATUS_INFEASIBLE || model_status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
}

// The model status is returned only when it is 3 or 4. For other values the primal status
// overwrites it, so callers then see the state of the primal point. A failed query gives
// QV_STATUS_UNLOADED, which bandb_relaxation_status maps to BNB_RELAX_UNRELIABLE through its
// default case.
int read_model_status(QuorvModel* m) {
  int st = 0;
  if (QVgetInfo(m, QV_IINFO_MODEL_STATUS, &st) != 0) return QV_STATUS_UNLOADED;
  if (st != 3 && st != 4) {
    if (QVgetInfo(m, QV_IINFO_PRIMAL_STATUS, &st) != 0) return QV_STATUS_UNLOADED;
  }
  return st;
}

// Copies the latest solve's primal and dual infeasibility into the state. The figures go stale
// with the next solve, so this has to run again before they are judged.
void read_infeasibilities(BnbState* s) {
  double p = 0, d = 0;
  QVgetSolutionInfo(s->model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, &p, &d);
  s->lp_pinfeas = p;
  s->lp_dinfeas = d;
}

double model_objective(QuorvModel* m) {
  double v = 0;
  QVgetObjective(m, &v);
  return v;
}

bool is_nonlinear(const BnbState* s) { return s->nonlinear != 0; }

// Objective of the current subtree's columns at the LP point, minimisation form.
double tree_value(const BnbState* s) {
  // tree_col_end holds running end positions into tree_cols: with ends {3, 7}, tree 1 owns
  // positions 3 to 6. A current_tree below zero would index before the array, so both callers test
  // it first.
  const int32_t t = s->tree.current_tree;
  const int32_t begin = t == 0 ? 0 : s->tree.tree_col_end[t - 1];
  std::vector<double> x(static_cast<size_t>(s->lp.ncols));
  QVgetPrimalSolution(s->model, x.data());
  double v = 0;
  for (int32_t k = begin; k < s->tree.tree_col_end[t]; ++k) {
    const int32_t j = s->tree.tree_cols[k];
    v += bblpdata_objective_coef(&s->lp, j) * x[j];
  }
  return s->lp.sense_mult * v;
}

void publish_iterations(BnbState* s, QuorvModel* m) {
  // The state's running totals are copied, not added, so publishing twice to the same model does
  // no harm. A model without a mipsol is skipped.
  if (m == nullptr || m->mipsol == nullptr) return;
  m->mipsol->sim_iter = s->sim_iter;
  m->mipsol->bar_iter = s->bar_iter;
  m->mipsol->nlp_iter = s->nlp_iter;
}

// Largest violation of the LP point: bounds of the LP copy, then rows.
double point_violation(BnbState* s) {
  // The result starts at zero and only grows, so a point inside its bounds adds nothing. Columns
  // are skipped if either bound array is null, and rows are skipped if the slacks cannot be
  // computed.
  const int32_t n = s->lp.ncols;
  std::vector<double> x(static_cast<size_t>(n));
  QVgetPrimalSolution(s->model, x.data());
  double viol = 0.0;
  if (s->lp.lower != nullptr && s->lp.upper != nullptr) {
    for (int32_t j = 0; j < n; ++j) {
      viol = std::max(viol, s->lp.lower[j] - x[j]);
      viol = std::max(viol, x[j] - s->lp.upper[j]);
    }
  }
  // Sized for the larger of the two row counts, because the slack call works on the model while
  // the row check below reads lp.nrows entries.
  std::vector<double> slacks(static_cast<size_t>(std::max(s->lp.nrows, s->model->numRows)), 0.0);
  int32_t errors = 0;
  if (QVcalSlacks(s->model, x.data(), slacks.data(), &errors, 0, 1) == 0)
    viol = std::max(viol, mippre_max_row_violation(slacks.data(), &s->lp, 1));
  return viol;
}

// Pool cuts left inactive that the LP point violates go back into the LP:
// 1 when some did, 0 when none, -1 when their activation failed (its code in
// *rc).
int reactivate_cuts(BnbState* s, int* rc) {
  // With an empty pool this returns before any allocation or query. *rc is written only on the -1
  // path, so on 0 and 1 the caller's code stays as it was.
  int32_t pool = 0;
  cutpool_get_count(s->model, &pool, nullptr);
  if (pool <= 0) return 0;
  std::vector<double> x(static_cast<size_t>(s->lp.ncols));
  std::vector<int32_t> listed(static_cast<size_t>(pool) + 1);
  QVgetPrimalSolution(s->model, x.data());
  int err = 0;
  const int taken = divbandb_reactivate_violated_cuts(s, x.data(), &err, listed.data(), pool);
  if (err != 0) {
    *rc = err;
    return -1;
  }
  return taken > 0 ? 1 : 0;
}

}  // namespace

void bandb_set_optimize_hook(BnbOptimizeFn fn, void* data) {
  // Takes effect for all later solves of the process; passing a null function brings the built-in
  // solve back.
  g_optimize = fn;
  g_optimize_data = data;
}

double mippre_max_row_violation(const double* slacks, const BbLpData* lp, int) {
  // Slack is taken as right-hand side minus activity: an L row with slack -0.5 is violated by 0.5,
  // a G row with slack -1 is satisfied, and an E row counts either sign. Row senses outside these
  // three add nothing, and the result is 0 when no row is violated.
  double v = 0.0;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    const double s = slacks[i];
    switch (lp->row_sense[i]) {
      case BB_SENSE_L: v = std::max(v, -s); break;
      case BB_SENSE_G: v = std::max(v, s); break;
      case BB_SENSE_E: v = std::max(v, std::fabs(s)); break;
      default: break;
    }
  }
  return v;
}

int bandb_solve_lp(BnbState* state, int method) {
  // The solves in this part of the search all pass through here, so that iteration totals, the
  // work clock and the one-shot restart flag stay consistent. Calling run_optimize directly would
  // leave those iterations out of the limits.
  QuorvModel* m = state->model;
  const int rc = run_optimize(m, method);
  // The restart request holds for one solve only. A caller that wants a fresh start must set it
  // again before each call.
  QVsetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, 0);
  if (rc == 0) {
    // The change counters are cleared only after success; after a failure the changes still count
    // as not yet solved.
    state->coef_change_count = 0;
    state->row_change_count = 0;
  }
  // This runs even when the solve failed, since an interrupted or limited run has still spent
  // iterations that count towards the limits.
  if (m->sol != nullptr) {
    // The work clock: a barrier iteration factors the whole matrix, about
    // what twenty simplex iterations touch.
    const int64_t size = static_cast<int64_t>(m->numRows) + m->numCols + m->nnz;
    timer_work_add_lp(1, static_cast<int64_t>(m->sol->simIter) + 20LL * m->sol->barIter, size);
    state->sim_iter += m->sol->simIter;
    state->bar_iter += m->sol->barIter;
    state->nlp_iter += m->sol->nlpIter;
    publish_iterations(state, m);
    publish_iterations(state, state->user_model);
    m->sol->carryNlpIter = 0;
    m->sol->carryBarIter = 0;
    m->sol->carrySimIter = 0;
  }
  return rc;
}

void bandb_relaxation_status(BnbState* state, int model_status, int rc, double cutoff_value,
                             int* status, int cutoff_used) {
  // A return code outranks the model status. Codes that another attempt cannot cure pass through
  // unchanged and end the caller's loop; other failures become BNB_RELAX_UNRELIABLE, which asks
  // for a retry.
  if (rc != 0) {
    // A solver the process cannot load (2029) fails every relaxation alike:
    // it ends the search as running out of memory does.
    *status = (rc == QVERR_INTERRUPT || rc == QVERR_TIME_LIMIT || rc == QVERR_NO_MEMORY ||
               rc == QVERR_NOT_SUPPORTED)
                  ? rc
                  : BNB_RELAX_UNRELIABLE;
    return;
  }
  // Set only where the solve left a point whose objective can be used. Only those outcomes go on
  // to the cutoff tests and the basis mark below.
  bool solved = false;
  switch (model_status) {
    case QV_STATUS_GLOBAL_OPTIMUM: *status = 1; solved = true; break;
    case QV_STATUS_LOCAL_OPTIMUM:
      // A relaxation solved only to a local optimum bounds nothing for
      // certain: the search's answer is a local optimum too.
      if (state->model != nullptr && state->model->mipsol != nullptr)
        state->model->mipsol->localFlag = 1;
      *status = 1;
      solved = true;
      break;
    case QV_STATUS_OPTIMUM: *status = 2; solved = true; break;
    // A merely feasible point is accepted only for a general nonlinear relaxation: no cones, and
    // not a quadratically constrained one marked convex. For a linear model it is no proof of a
    // bound and becomes unreliable.
    case QV_STATUS_FEASIBLE: {
      const bool general_nlp = is_nonlinear(state) &&
                               !(state->lp.qc_nnz > 0 && state->lp.nlp_convex != 0) &&
                               state->lp.ncones == 0;
      if (general_nlp) {
        *status = 1;
        solved = true;
      } else {
        *status = BNB_RELAX_UNRELIABLE;
      }
      break;
    }
    case QV_STATUS_INFEASIBLE_OR_UNBOUNDED:
      // The dual simplex says 6 also for an unbounded relaxation: it reads as
      // infeasible only once a finite bound exists.
      *status = state->best_bound > -BB_INF ? BNB_RELAX_INFEASIBLE : BNB_RELAX_UNRELIABLE;
      break;
    case QV_STATUS_INFEASIBLE:
    case QV_STATUS_SOLVER_ERROR:
    case QV_STATUS_LOCAL_INFEASIBLE: *status = BNB_RELAX_INFEASIBLE; break;
    case QV_STATUS_UNBOUNDED: *status = BNB_RELAX_UNBOUNDED; break;
    case QV_STATUS_CUTOFF: *status = BNB_RELAX_CUTOFF; break;
    default: *status = BNB_RELAX_UNRELIABLE; break;
  }
  if (!solved) return;
  const double sm = state->lp.sense_mult;
  // cutoff_value is in the model's own sense, so the factor brings both sides to minimisation
  // form. Maximising with cutoff 50 and objective 48 compares -48 >= -50, which cuts the node off.
  // Equality also counts as cut off.
  if (cutoff_used && sm * model_objective(state->model) >= sm * cutoff_value) {
    *status = BNB_RELAX_CUTOFF;
    return;
  }
  // A subtree of kind 3 has its own cutoff, tested against the objective of its columns alone. The
  // node can therefore be cut off here although the whole objective passed the test above.
  if (state->tree.ntrees > 0 && state->tree.current_tree >= 0 &&
      state->tree.tree_kind[state->tree.current_tree] == 3 &&
      tree_value(state) >= state->tree.tree_cutoff[state->tree.current_tree]) {
    *status = BNB_RELAX_CUTOFF;
    return;
  }
  // Reached only by a solved relaxation that was not cut off; the other outcomes leave the
  // previous basis_state in place.
  state->basis_state = 4;
}

// Rebuilds a bound from the reduced costs and row duals by weak duality. A gathers the bound in
// minimisation form, B the largest dual value whose sign would drive it to minus infinity. It
// returns 1 only if B is below the tolerance and the bound either agrees with the LP objective or
// reaches the cutoff by itself. A failed query or a missing basis gives 0, meaning not proven.
int bandb_safe_dual_bound(BnbState* state, double cutoff_value, int cutoff_used) {
  const double tol = std::min(state->feas_tol, 1e-7);
  if (state->tree.no_basis != 0) return 0;
  QuorvModel* m = state->model;
  const int32_t n = state->lp.ncols;
  const int32_t rows = m->numRows;
  // The duals cover the pool's cut rows too while they are in the LP.
  const int32_t all_rows = std::max(rows, query_solution_rows(m));
  const double sm = state->lp.sense_mult;
  std::vector<double> d(static_cast<size_t>(n)), y(static_cast<size_t>(all_rows) + 1);
  if (QVgetReducedCosts(m, d.data()) != 0) return 0;
  double A = 0.0, B = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    // Reduced costs within the tolerance are taken as zero and add neither to the bound nor to the
    // violation.
    if (!(std::fabs(d[j]) > tol)) continue;
    const double r = sm * d[j];
    const double lo = m->lower[j];
    const double up = m->upper[j];
    const bool lf = lo > -BB_INF;
    const bool uf = up < BB_INF;
    // With both bounds finite, either sign is allowed, and the term is the smallest value r * x
    // can take. On [1, 5], r = 2 gives 2 and r = -3 gives -15.
    if (lf && uf) {
      A += r >= 0 ? r * lo : r * up;
    } else if (lf) {
      // With only a lower bound, a negative r would let r * x fall without end, so it goes into B
      // instead of A. The branch for a lone upper bound mirrors this.
      if (r >= 0)
        A += r * lo;
      else
        B = std::max(B, std::fabs(r));
    } else if (uf) {
      if (r <= 0)
        A += r * up;
      else
        B = std::max(B, r);
    } else {
      // A free column has no finite end to rest on, so a reduced cost of either sign is a
      // violation.
      B = std::max(B, std::fabs(r));
    }
  }
  // If the columns already break the tolerance, the answer is 0 whatever the rows say, so the row
  // duals are not fetched.
  if (B <= tol && rows > 0) {
    if (QVgetDualSolution(m, y.data()) != 0) return 0;
    for (int32_t i = 0; i < rows; ++i) {
      const double yp = sm * y[i];
      A += yp * m->rhs[i];
      const char t = m->rowTypes[i];
      // In minimisation form a 'L' row needs a dual of at most zero and a 'G' row one of at least
      // zero. The wrong sign is a violation; other row types may carry either.
      if (t == 'L' && yp > tol) B = std::max(B, yp);
      if (t == 'G' && yp < -tol) B = std::max(B, -yp);
    }
    int32_t pool_count = 0;
    cutpool_get_count(m, &pool_count, nullptr);
    // Duals past the model's own rows belong to pool cuts in pool order: with 10 rows and 12
    // duals, entries 10 and 11 are cuts 0 and 1. More such duals than cuts means this mapping
    // cannot hold, so nothing is proven.
    if (all_rows - rows > pool_count) return 0;
    for (int32_t i = rows; i < all_rows; ++i) {
      int8_t active = 0;
      char t = 0;
      uint8_t type = 0;
      int32_t nnz = 0;
      const int32_t* cols = nullptr;
      const double* coef = nullptr;
      double rhs = 0.0;
      if (cutpool_get_cut_row(m, i - rows, &active, &t, &type, &nnz, &cols, &coef, &rhs) != 0)
        return 0;
      const double yp = sm * y[i];
      if (active == 0) rhs = 0.0;  // an inactive cut is an empty row
      A += yp * rhs;
      if (t == 'L' && yp > tol) B = std::max(B, yp);
      if (t == 'G' && yp < -tol) B = std::max(B, -yp);
    }
  }
  // The bound goes back to the model's sense and takes in the objective constant, so that it can
  // be compared with the reported objective.
  const double bound = sm * A + state->lp.obj_const;
  if (B >= tol) return 0;
  const double obj = model_objective(m);
  // The match is relative with a floor of one: with a tolerance of 1e-6 and an objective of 1000,
  // a difference up to about 0.001 passes.
  if (std::fabs(bound - obj) <= state->rel_opt_tol * (std::fabs(obj) + 1.0)) return 1;
  if (!cutoff_used) return 0;
  // Even if bound and objective differ, a bound at or past the cutoff is enough to prune.
  // Minimising with cutoff 50, a bound of 51 returns 1 and a bound of 49 returns 0.
  return sm * cutoff_value <= sm * bound ? 1 : 0;
}

int bandb_check_relaxation_accuracy(BnbState* state, int* status, int* rc, int32_t* doubtful,
                                    int method, int model_status, int accept_doubt,
                                    int* dual_verified) {
  // Applies only to an optimal claim from the primal (1) or dual (2) simplex. Returning 1 means
  // *status is final; 0 lets the caller go on, perhaps after a further solve whose code is in *rc.
  if (!(bnb_relax_optimal(model_status) && (method == 1 || method == 2))) return 0;
  *dual_verified = 0;
  const double tol = state->feas_tol;
  // Only the dual side is out of tolerance here, so an independent bound can settle it. The call
  // passes no cutoff, which leaves agreement with the LP objective as the only way to pass.
  if (state->lp_dinfeas > tol && state->lp_pinfeas <= tol) {
    if (bandb_safe_dual_bound(state, 0.0, 0) == 1) {
      *dual_verified = 1;
      return 0;
    }
  }
  if (state->node_scale_mode >= 2) return 0;
  // Between one and ten times the tolerance the result is let through. With feas_tol 1e-6, an
  // infeasibility of 5e-6 passes while 2e-5 marks the solve doubtful.
  if (state->lp_dinfeas > 10 * tol || state->lp_pinfeas > 10 * tol) {
    *doubtful = 1;
    // With a finite bound in hand and a caller that accepts doubt, the result is handed back
    // marked as doubtful and the extra solve is saved.
    if (state->best_bound > -BB_INF && accept_doubt == 1) {
      *status = BNB_RELAX_DOUBTFUL;
      return 1;
    }
    QuorvModel* m = state->model;
    // Solves again with scaling off and the solver's memory dropped, then restores the setting.
    // The model status is not refreshed here, so the caller has to read it again.
    const int scale = get_int_param(m, QV_IPARAM_SPLEX_SCALE);
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, 0);
    QVfreeSolverMemory(m);
    *rc = bandb_solve_lp(state, method);
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, scale);
  }
  return 0;
}

int bandb_recover_relaxation(BnbState* state, int method, int use_barrier, int itr_mark,
                             int accept_doubt, int* model_status, int32_t where, int* rc,
                             int* status, int32_t* doubtful, int* dual_verified) {
  // The repairs run in a fixed order, each looking at the code the one before left in *rc.
  // Returning 1 means *status is already set and the attempt loop must end; 0 means the outcome
  // still has to be mapped.
  QuorvModel* m = state->model;
  read_infeasibilities(state);
  // An optimal claim from a method other than the simplex is not believed when its primal
  // infeasibility exceeds 1e-6 and its objective lies below the proven bound, or when where is 4.
  // Calling it unknown opens the way to the simplex solve below.
  if (*model_status == 2 && method != 1 && method != 2) {
    if ((state->lp.sense_mult * model_objective(m) < state->best_bound || where == 4) &&
        state->lp_pinfeas > 1e-6)
      *model_status = QV_STATUS_UNKNOWN;
  }
  read_infeasibilities(state);
  // Tracks the method of the latest solve. The accuracy check needs it, since it judges only
  // simplex results and repeats the solve with that same method.
  int last = method;
  if (use_barrier == 1 && (*model_status == QV_STATUS_UNKNOWN || *rc == QVERR_NUMERIC)) {
    *rc = bandb_solve_lp(state, 1);
    last = 1;
    *model_status = read_model_status(m);
    if (*rc == QVERR_INTERRUPT) {
      *status = QVERR_INTERRUPT;
      return 1;
    }
  }
  // An iteration limit met under a cap set by the caller gets one primal simplex run with a looser
  // tolerance. With a solver tolerance of 1e-7 and int_tol 1e-5 the run uses 1e-5; a smaller
  // int_tol changes nothing. The old value is restored before any return.
  if (*rc == QVERR_ITER_LIMIT && itr_mark != 0) {
    double f = 0;
    QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &f);
    QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, std::max(f, state->int_tol));
    *rc = bandb_solve_lp(state, 1);
    last = 1;
    QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, f);
    if (*rc == QVERR_INTERRUPT) {
      *status = QVERR_INTERRUPT;
      return 1;
    }
  }
  if (*rc == QVERR_NUMERIC && (last == 1 || last == 2) && m->LPPam != nullptr &&
      m->LPPam->mipActive != 0) {
    // While the search runs, the simplex gives up on a failed pivot row
    // instead of switching method, so another simplex solve under the same
    // flag fails the same way and an infeasible relaxation would end as a
    // solver failure. Solve once more with the flag off so the simplex may
    // switch, then put the flag back.
    const int32_t flag = m->LPPam->mipActive;
    m->LPPam->mipActive = 0;
    *rc = bandb_solve_lp(state, last);
    m->LPPam->mipActive = flag;
    *model_status = read_model_status(m);
    if (*rc == QVERR_INTERRUPT) {
      *status = QVERR_INTERRUPT;
      return 1;
    }
  }
  if (bandb_check_relaxation_accuracy(state, status, rc, doubtful, last, *model_status,
                                      accept_doubt, dual_verified))
    return 1;
  // The accuracy check may itself have solved again, so an interrupt can first show up here.
  if (*rc == QVERR_INTERRUPT) {
    *status = QVERR_INTERRUPT;
    return 1;
  }
  return 0;
}

void bandb_solve_relaxation(BnbState* state, int* status, int32_t time_limit, int32_t where,
                            double* work, int32_t accept_doubt, int32_t* doubtful,
                            int32_t check_bound) {
  QuorvModel* model = state->model;
  MipSolution* mip = model->mipsol;
  *doubtful = 0;
  // Rows plus cuts measure the LP's size. This is compared with lp_time_rows to tell whether
  // earlier timings still fit.
  const int32_t R = bandb_cut_count(state) + state->lp.nrows;
  if (work != nullptr ||
      (state->tree.pending_lower_count == 0 && state->tree.pending_upper_count == 0))
    node_push_bounds_to_lp(state, work);
  ++state->lp_count;
  ++state->own_lp_count;
  if (mip != nullptr) {
    mip->newIpSol = where;
    mip->LP_count = state->lp_count;
    mip->Branch_count = state->branch_count;
    mip->sim_iter = state->sim_iter;
    mip->bar_iter = state->bar_iter;
    mip->nlp_iter = state->nlp_iter;
  }
  const int32_t itr_limit = state->itr_limit;
  if (itr_limit >= 0 && itr_limit < total_iters(state)) *status = QVERR_ITER_LIMIT;
  const Timestamp t_call = timer_now();
  QVsetModelIntParameter(model, QV_IPARAM_SOLVER_IUSOL, 0);
  // Both limits are changed freely during the attempts and must be put back on each way out,
  // including the early exit at the deadline.
  const int saved_itrlmt = get_int_param(model, QV_IPARAM_SPLEX_ITRLMT);
  const int saved_timlmt = get_int_param(model, QV_IPARAM_SOLVER_TIMLMT);
  // The NLP solver gets what is left of the search's budget: with a limit of 5000 and 4200 used,
  // 800. A negative limit means none and becomes 1000000 per solve.
  QVsetModelIntParameter(model, QV_IPARAM_NLP_ITRLMT,
                         itr_limit < 0 ? 1000000 : std::max(0, itr_limit - total_iters(state)));

  int32_t use_dual = 0, use_barrier = 0, barrier_out = 0, family = 1, nlp = 0;
  bandb_choose_node_lp_method(state, &use_dual, &use_barrier, &barrier_out, &family, &nlp);
  // Retries overwrite use_barrier, and the choice made for the third attempt depends on this first
  // value.
  const int32_t barrier_at_start = use_barrier;
  // Method 4 stays fixed for the attempts. The 1 is only a starting value, replaced by
  // bandb_set_node_lp_params before the first solve.
  int method = family == 4 ? 4 : 1;
  const bool nonlinear = is_nonlinear(state);

  bool skip_end = false;  // straight to the last step
  bool pre = false;
  // Combinations of prescribed method and model that cannot work are refused here. The refusal
  // only sets *status: no solve runs, and the timing and counting at the end are skipped.
  if (method == 4 && state->top_opt != 0 && state->top_opt != 4) {
    *status = state->top_opt == 3 ? BNB_RELAX_NOT_CONVEX : BNB_RELAX_METHOD_UNUSABLE;
    pre = true;
  } else if (nonlinear && (state->top_opt == 1 || state->top_opt == 2)) {
    *status = BNB_RELAX_METHOD_UNUSABLE;
    pre = true;
  } else if (nonlinear && (state->re_opt == 1 || state->re_opt == 2) && state->basis_state != 0 &&
             state->basis_state != 1 && state->basis_state != 5) {
    *status = BNB_RELAX_UNRELIABLE;
    pre = true;
  }

  int pass = 0;
  int doubt = 0;
  int itr_mark = 0;
  int cutoff_used = 0;
  int dual_verified = 0;
  bool first = false;
  double cutoff_value = 0.0;
  int rc = 0;
  const double sm = state->lp.sense_mult;
  const int32_t m = state->lp.nrows;
  const int32_t n = state->lp.ncols;

  if (!pre) {
    // pass counts the attempts that change method, at most three. Two kinds of repeat leave it
    // alone: one after cuts were put back, and one after doubt first arose. Each round sets its
    // limits, cutoff and parameters anew, because the round before altered them.
    for (;;) {
      // One attempt.
      const int doubt_at_top = doubt;
      dual_verified = 0;
      int cuts_reactivated = 0;
      double gap = 0;
      int32_t secs_left = -1;
      bandb_gap_check(state, &gap, &secs_left);
      if (mip != nullptr) mip->timeToStop = secs_left;
      int32_t elapsed = elapsed_seconds(state);
      if (state->deadline_pending != 0) {
        // The first solve under a deadline just given counts from the
        // reading that gave it.
        if (pass == 0 && time_limit == state->deadline_value)
          elapsed = std::min(elapsed, state->deadline_elapsed);
        state->deadline_pending = 0;
      }
      int32_t deadline = time_limit;
      if (secs_left >= 0) {
        // secs_left counts from now while time_limit counts from the start, so the elapsed time is
        // added before taking the smaller. With 40 elapsed, 20 left and a limit of 50, the
        // deadline is 50 and the solve gets 10 seconds.
        const int32_t a = secs_left + elapsed;
        deadline = deadline < 0 ? a : std::min(deadline, a);
      }
      if (deadline >= 0) {
        const int32_t remaining = deadline - elapsed;
        if (remaining <= 0) {
          *status = QVERR_TIME_LIMIT;
          // The end step that restores the limits is skipped on this path, so the time limit is
          // put back here.
          QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, saved_timlmt);
          skip_end = true;
          break;
        }
        QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, remaining);
      } else {
        QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, -1);
      }

      int32_t warm = 0;
      if (method == 4) {
        int32_t sub = 1;
        bandb_set_node_lp_params(state, use_dual, use_barrier, &sub, &warm, 0);
        QVsetModelIntParameter(model, QV_IPARAM_NLP_SUBSOLVER, sub);
      } else {
        int32_t chosen = 1;
        bandb_set_node_lp_params(state, use_dual, use_barrier, &chosen, &warm, doubt);
        method = chosen;
      }

      QVsetModelIntParameter(model, QV_IPARAM_SOLVER_USECUTOFFVAL, 0);
      cutoff_value = sm * state->cutoff;
      // cutoff is in minimisation form and cutoff_obj in the model's sense. Maximising with cutoff
      // -50 and cutoff_obj 60 takes min(-50, -60) and gives a cutoff value of 60.
      if (state->use_cutoff_obj > 0)
        cutoff_value = sm * std::min(state->cutoff, sm * state->cutoff_obj);
      if (state->status == BNB_HAS_INCUMBENT || state->use_cutoff_obj > 0) {
        QVsetModelDouParameter(model, QV_DPARAM_SOLVER_CUTOFFVAL, cutoff_value);
        cutoff_used = 1;
      } else {
        cutoff_value = sm * BB_INF;
        cutoff_used = 0;
      }

      // A nonzero mark means that a timeout is not final but leads to a second solve: 1 after the
      // limit was lowered here, 2 when the barrier is to take over.
      int time_mark = 0;
      const int T = get_int_param(model, QV_IPARAM_SOLVER_TIMLMT);
      const int32_t s = state->lp_time_max.seconds;
      const int32_t h = timer_hundredths(state->lp_time_max);
      if (state->node_lp_method == -1) {
        first = true;
        state->node_lp_method = method;
        if (method == 3) state->node_scale_mode = 2;
      } else if (state->node_lp_method == 3) {
        // The search prefers the barrier but this attempt uses the simplex, so it gets a trial
        // period based on the longest earlier solve. With s = 5, h = 500 and T = 60 that is 11
        // seconds. If the LP has over ten times the rows it becomes 44, and as 60 is not above 88,
        // the whole 60 is used.
        if (pass == 0 && method != 3 && state->tree.no_basis == 0 && (T < 0 || 4 * s + 5 < T / 2)) {
          int32_t d = s > 2 ? (2 * h + 100) / 100 : (2 * h + 50) / 50;
          if (R > 10 * state->lp_time_rows)
            d *= 4;
          else if (R > 2 * state->lp_time_rows)
            d *= 2;
          if (T > 2 * d)
            d = std::min(d, T / 2);
          else if (T != -1)
            d = T;
          QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, d);
          time_mark = 1;
        }
      } else if (pass == 0 && !nonlinear && method != 3 &&
                 !(state->basis_state == 0 && method == state->node_lp_method) &&
                 (T < 0 || 10 * s + 11 < T / 2)) {
        time_mark = 2;
      }

      itr_mark = 0;
      // Caps the first relaxation's simplex run so that the barrier can take over. A negative
      // factor picks the cap from the shape: 1000 rows, 5000 columns and 20000 nonzeros give 15000
      // iterations, while 100000 nonzeros give 3000.
      if (first && method != 3 && !nonlinear && state->switchfac_sim_ipm != 0 && m > 0 &&
          pass == 0) {
        int64_t lim;
        if (state->switchfac_sim_ipm > 0)
          lim = static_cast<int64_t>(state->switchfac_sim_ipm) * m;
        else
          lim = 40LL * m > state->lp.nnz ? std::max(3LL * m, 3LL * n) : 3LL * m;
        QVsetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT,
                               static_cast<int>(std::min<int64_t>(lim, INT32_MAX)));
        itr_mark = 1;
      }
      Timestamp t_solve = timer_work_now();
      const int32_t base = state->node_itr_base;
      // Later solves are capped relative to node_itr_base: a base of 400 allows 1800 iterations, a
      // base of 20000 allows 30000. The cap doubles once the LP has more than twice the rows of
      // the timed one. It never replaces the first relaxation's cap.
      if ((method == 1 || method == 2) && itr_mark == 0 &&
          (base > 0 || (base == -1 && 3LL * m < n && 40LL * m < state->lp.nnz))) {
        int64_t lim;
        if (base < 0)
          lim = std::max<int64_t>(2LL * m + 2LL * (m > 0 ? n / m : 0), 1000) + 100;
        else if (base < 10000)
          lim = 2LL * base + 1000;
        else
          lim = (3LL * base) / 2;
        if (2LL * state->lp_time_rows < R) lim *= 2;
        QVsetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT,
                               static_cast<int>(std::min<int64_t>(lim, INT32_MAX)));
        itr_mark = 2;
      }

      rc = bandb_solve_lp(state, method);
      if (first) {
        // first stays set for the whole call, so a retry of the first relaxation records its own
        // count over the earlier one.
        state->node_itr_base = method == 3 ? -1 : (model->sol != nullptr ? model->sol->simIter : 0);
      }
      QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, T);

      // Hitting the lowered cap is recast as a timeout so that the next branch starts the barrier,
      // which the search prefers from now on. The base grows to make later caps looser: 400
      // becomes 1300, and the next cap 3600 instead of 1800.
      if (itr_mark != 0 && rc == QVERR_ITER_LIMIT) {
        QVsetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT, saved_itrlmt);
        rc = QVERR_TIME_LIMIT;
        state->node_lp_method = 3;
        time_mark = 2;
        if (state->node_itr_base >= 10000 || itr_mark == 1)
          state->node_itr_base += 5000;
        else
          state->node_itr_base = 2 * state->node_itr_base + 500;
      }
      if (rc == QVERR_TIME_LIMIT && time_mark != 0) {
        // The lowered limit stopped the simplex: the barrier takes over
        // when the search prefers it or the method strayed from the
        // search's own; a simplex solve starts afresh.
        method = time_mark == 2 ? 3 : state->node_lp_method;
        if (method != 3) QVsetModelIntParameter(model, QV_IPARAM_SOLVER_RESTART, 1);
        t_solve = timer_work_now();
        rc = bandb_solve_lp(state, method);
        state->lp_time_max = timer_later(timer_diff(timer_work_now(), t_solve), state->lp_time_max);
        state->lp_time_rows = R;
      } else if (rc != QVERR_TIME_LIMIT && state->lp_time_rows < R && time_mark != 0 && pass == 0 &&
                 state->basis_state != 1) {
        const int32_t s0 = state->lp_time_max.seconds;
        state->lp_time_max = timer_later(timer_diff(timer_work_now(), t_solve), state->lp_time_max);
        if (state->lp_time_max.seconds > s0 + 1) state->lp_time_rows = R;
      }
      if (rc == QVERR_INTERRUPT) {
        *status = QVERR_INTERRUPT;
        break;
      }
      if (method == 3 && nonlinear && (rc == QVERR_NOT_CONVEX || rc == QVERR_NUMERIC)) {
        // The barrier cannot take this nonlinear relaxation: with no
        // prescribed top method it goes to the general NLP solver, and
        // after the search's first relaxation all later ones do too.
        const int barrier_rc = rc;
        if (state->top_opt == 0) {
          method = 4;
          if (first) state->lp.nlp_convex = 0;
        }
        if (state->print_level >= 1 && model->logDispatch != nullptr && where == 2 &&
            barrier_rc == QVERR_NOT_CONVEX) {
          bb_log_text(model, "\nBarrier method have found TOP relaxtion not convex \n\n\n");
          if (method == 4) bb_log_text(model, "Switching to general NLP method \n\n\n");
        }
        if (method == 4) {
          rc = bandb_solve_lp(state, 4);
        } else if (where == 2) {
          *status = BNB_RELAX_NOT_CONVEX;
          break;
        }
        if (rc == QVERR_INTERRUPT) {
          *status = QVERR_INTERRUPT;
          break;
        }
      }
      if (itr_mark != 0) QVsetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT, saved_itrlmt);

      int model_status = read_model_status(model);
      if (rc == 0 && model_status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED &&
          state->best_bound <= -BB_INF && where == 2 && method != 1) {
        // At the root, tell an unbounded relaxation from an infeasible one.
        rc = bandb_solve_lp(state, 1);
        model_status = read_model_status(model);
        if (rc == 0 && model_status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED)
          model_status = QV_STATUS_INFEASIBLE;
      }
      if (rc == 0 && state->lnz_delta > 0 && relaxation_infeasible(model_status)) {
        // The rows of a linearized model mix the delta with the big-M, and a
        // simplex run from a stored basis can end "infeasible" on such a
        // relaxation although it has points. The verdict prunes the node,
        // so solves from scratch confirm it: the dual simplex, then the
        // primal one.
        for (int confirm : {kDualSimplex, kPrimalSimplex}) {
          QVfreeSolverMemory(model);
          QVsetModelIntParameter(model, QV_IPARAM_SOLVER_RESTART, 1);
          rc = bandb_solve_lp(state, confirm);
          model_status = read_model_status(model);
          if (rc != 0 || !relaxation_infeasible(model_status)) break;
        }
      }
      if (bandb_recover_relaxation(state, method, use_barrier, itr_mark, accept_doubt,
                                   &model_status, where, &rc, status, doubtful, &dual_verified))
        break;
      // Recovery may have solved again, so the status is read afresh before it is mapped.
      model_status = read_model_status(model);
      bandb_relaxation_status(state, model_status, rc, cutoff_value, status, cutoff_used);

      // A relaxation should not come out better than the bound already proven for it. This tests
      // the claim, in minimisation form, for linear models on the first pass without the barrier.
      if (bnb_relax_optimal(*status) && use_barrier == 0 && pass == 0 && !nonlinear &&
          check_bound == 1) {
        double value, reference;
        if (state->tree.ntrees > 0 && state->tree.current_tree >= 0) {
          reference = state->tree.tree_obj_bound[state->tree.current_tree];
          value = tree_value(state);
        } else {
          reference = state->best_bound;
          value = bnb_round_bound_to_grid(state, sm * model_objective(model));
        }
        // The margin scales with the value: at 100 with a tolerance of 1e-6 it is 0.0001, so a
        // reference of 100.5 raises suspicion. The floor of 1e-5 keeps some margin for values near
        // zero.
        if (value + (state->rel_opt_tol + 1e-16) * std::max(std::fabs(value), 1e-5) < reference) {
          const double viol = point_violation(state);
          bool mark_doubt = true;
          // A point that breaks its own bounds or rows by far more than the solver reported is a
          // bad solve, not a sign of missing cuts, so no cuts are looked for.
          if (viol > 10 * std::max(state->lp_pinfeas, state->feas_tol)) {
            *status = BNB_RELAX_UNRELIABLE;
          } else if (work != nullptr) {
            // A claim below the proven bound often means that cuts the
            // bound rests on were left out of this LP: the violated ones
            // come back and the same relaxation is solved again.
            const int taken = reactivate_cuts(state, &rc);
            if (taken < 0) {
              *status = rc;
              break;
            }
            if (taken > 0) {
              cuts_reactivated = 1;
              mark_doubt = false;
            }
          }
          if (mark_doubt) {
            *doubtful = 1;
            // A caller that refuses doubt gets an unreliable status, which repeats the round with
            // doubt passed to the parameters. Otherwise the first doubt is only noted, and a
            // second one turns a still usable status into BNB_RELAX_DOUBTFUL.
            if (accept_doubt == 0) {
              *status = BNB_RELAX_UNRELIABLE;
              doubt = 1;
            } else if (doubt == 0) {
              doubt = 1;
            } else if (*status != BNB_RELAX_UNRELIABLE) {
              *status = BNB_RELAX_DOUBTFUL;
            }
          }
        }
      }

      bool retry = false;
      if (*status == QVERR_TIME_LIMIT || *status == QVERR_NO_MEMORY ||
          *status == QVERR_NOT_SUPPORTED)
        break;
      if (cuts_reactivated) {
        // Repeats without raising pass, so the same method choices meet the LP with its cuts back.
        if (pass < 3) continue;
        break;
      }
      if (*status == BNB_RELAX_CUTOFF) {
        if (nonlinear) break;
        const double lim =
            std::max(std::sqrt((state->lp.obj_max_abs + state->lp.obj_last_abs) * 0.5), 1.0) *
            state->feas_tol;
        // A cutoff prunes the node, so it is accepted at once only with small dual infeasibility.
        // The limit grows with the objective: obj_max_abs 150 and obj_last_abs 50 give a factor of
        // 10, so feas_tol 1e-8 allows 1e-7. The fixed 1e-6 applies as well.
        if (state->lp_dinfeas <= 1e-6 && state->lp_dinfeas <= lim) break;
        if (method == 3) break;
        if (bandb_safe_dual_bound(state, cutoff_value, cutoff_used) == 1) {
          dual_verified = 1;
          retry = true;
        } else if (method == 2) {
          *status = BNB_RELAX_UNRELIABLE;
          retry = true;
        } else {
          *status = BNB_RELAX_DOUBTFUL;
          break;
        }
      } else if (*status == BNB_RELAX_UNRELIABLE) {
        retry = true;
      } else if (*status == BNB_RELAX_UNBOUNDED) {
        // With no finite bound yet, unbounded is a possible answer and ends the loop. Once a
        // finite bound exists the claim contradicts it, so another attempt is made unless the
        // barrier flag is already on.
        if (use_barrier == 1 || state->best_bound == -BB_INF) break;
        retry = true;
      } else {
        break;
      }
      if (!retry) break;
      if (doubt != doubt_at_top) {
        // Same choices again; only the parameters see the doubt.
      } else {
        // The next attempt swaps primal and dual. Starting with the dual and no barrier, the
        // rounds ask for dual, primal, then dual with the barrier flag on. Without that flag
        // basis_state is cleared, and a nonlinear relaxation gets no second attempt.
        ++pass;
        use_barrier = 0;
        if (pass == 2 && barrier_at_start == 0) use_barrier = 1;
        use_dual = 1 - use_dual;
        if (use_barrier == 0) state->basis_state = 0;
        if (nonlinear) break;
      }
      if (pass >= 3) break;
    }
  } else {
    skip_end = true;  // refused without a solve
  }

  if (!skip_end) {
    // Several breaks leave the loop before the restore inside it, so the iteration limit is put
    // back again here.
    if (itr_mark != 0) QVsetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT, saved_itrlmt);
    QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, saved_timlmt);
    QVsetModelIntParameter(model, QV_IPARAM_SOLVER_USECUTOFFVAL, 0);
    const Timestamp d = timer_diff(timer_now(), t_call);
    state->lp_time_total = timer_add(state->lp_time_total, d);
    if (mip != nullptr) mip->opttime = timer_add(mip->opttime, d);
    if (itr_limit >= 0 && total_iters(state) > itr_limit) *status = QVERR_ITER_LIMIT;
    if (*doubtful == 1) ++state->scale_trouble_count;
    ++state->node_solve_count;
    read_infeasibilities(state);
    // Has to follow the read above, which would overwrite it. A result proven by
    // bandb_safe_dual_bound then carries a small dual infeasibility in place of the solver's own
    // figure.
    if (dual_verified) state->lp_dinfeas = 1e-8;
  }
  // These two resets run on each way out, also after a refusal or a passed deadline, so the next
  // caller finds neither a stale mark nor a pending restart.
  if (mip != nullptr) mip->newIpSol = 0;
  QVsetModelIntParameter(model, QV_IPARAM_SOLVER_RESTART, 0);
}
