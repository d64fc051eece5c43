// How each relaxation of the search is solved: the solver family and the
// simplex or barrier preference, the LP parameters written for the solve,
// and the first branching scores taken from the root reduced costs.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work_link.h"
#include "quorv.h"

namespace {

// Shapes for which the barrier or the steepest-edge dual pricing pays.
bool size_rule(int64_t n, int64_t m) {
  const int64_t r = n / (m + 1);
  return (r > 10 && m <= 1000) || r > 100 || (10 * n < m && n <= 2000);
}

// The simplex's wide-cost flag: raised while its objective scaling had to
// apply the further factor 1e4 for a cost range that stays wide. Ordinary
// objective scaling (any power of two) leaves it down; reading the scale
// factor itself sent nearly every leaf solve to the primal simplex.
bool objective_scaled(const BnbState* s) {
  return s->model != nullptr && s->model->LPPam != nullptr &&
         s->model->LPPam->flagWideCostRange == 1;
}

bool has_quadratic_or_cones(const BnbState* s) {
  return s->lp.qc_nnz > 0 || s->lp.ncones > 0 || s->lp.cone_members > 0;
}

// A warm solve continues from the basis the LP holds. Where the work object
// that held it is gone by the time the simplex runs (released here for
// scaling, by cut rows switched on or off, or by the solve's own attach of
// a changed cut pool), the optimal basis the last solve stored is that
// basis: it is marked loaded, so that the solve installs it instead of
// starting from the slack basis. A kept work object still takes precedence.
// The cut pool keeps the stored statuses of its rows in step with the rows
// (a new cut row starts basic).
void load_stored_basis(QuorvModel* model) {
  LpSolution* sol = model->sol;
  if (sol != nullptr && sol->basicStatus == QV_STATUS_OPTIMUM && sol->colBasis != nullptr &&
      sol->rowBasis != nullptr)
    sol->basicStatus = QV_STATUS_LOADED;
}

}  // namespace

void bandb_choose_node_lp_method(BnbState* state, int32_t* dual_out, int32_t* barrier_io,
                                 int32_t* barrier_out, int32_t* family_out, int32_t* nlp_out) {
  const int64_t n = state->lp.ncols;
  const int64_t m = state->lp.nrows;
  const int64_t z = state->lp.nnz;
  const int64_t r = n / (m + 1);
  const int32_t bl = state->basis_state;
  const int32_t t = state->top_opt;
  if (bl == 0 || bl == 1 || bl == 5) {
    if (t == 2 || (t != 1 && t != 2 && state->root_dual_pref == 2)) *dual_out = 1;
    // Wide models, dense wide ones and mostly binary ones with many columns
    // per row factor cheaply in the barrier and pivot long in the simplex.
    const bool shape = size_rule(n, m) ||
                       (n > 3 * m && 40 * m < z && state->switchfac_sim_ipm == -1) ||
                       (m < 500 && 2 * int64_t{state->ip.nbin} > n && r > 7);
    const bool candidate = t == 3 || (t == 0 && shape);
    // A root-level basis in the LP is worth more than a fresh barrier solve,
    // unless the leaves are prescribed the barrier too.
    if (candidate && (bl != 1 || state->re_opt == 3)) *barrier_io = 1;
  } else {
    if (state->re_opt != 1 && !objective_scaled(state)) *dual_out = 1;
    if (state->re_opt == 3) *barrier_io = 1;
  }
  // Quadratic terms (in a row or in the objective) and cones leave the
  // relaxation to the barrier, whatever the basis.
  if (has_quadratic_or_cones(state)) *barrier_io = 1;
  *barrier_out = *barrier_io;
  const bool nlp = state->nonlinear && state->lp.ncones == 0 &&
                   !(state->lp.qc_nnz > 0 && state->lp.nlp_convex);
  *family_out = nlp ? 4 : 1;
  if (nlp) *nlp_out = 1;
  if (state->model != nullptr) spx_mark_start_time(state->model);
}

void bandb_set_node_lp_params(BnbState* state, int32_t dual, int32_t barrier,
                              int32_t* method_io, int32_t* warm_out, int32_t repeat_pass) {
  QuorvModel* model = state->model;
  int32_t method = 1;
  int32_t warm = 0;
  QVsetModelIntParameter(model, QV_IPARAM_SOLVER_RESTART, 0);
  QVsetModelIntParameter(model, QV_IPARAM_SPLEX_PREP, 0);
  QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
  if (state->node_scale_mode != 2) {
    const int32_t t = state->scale_trouble_count;
    const int32_t c = state->node_solve_count;
    if (2 * t > std::max(c, 20) || 3 * t > std::max(c, 500)) state->node_scale_mode = 2;
  }
  if (state->node_scale_mode == 0 && repeat_pass == 0) {
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_SCALE, 1);
  } else if (state->node_scale_mode == 1 && repeat_pass == 0) {
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_SCALE, 2);
  } else {
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_SCALE, 0);
    QVfreeSolverMemory(model);
  }
  if (state->basis_state != 0 && state->basis_state != 5) {
    warm = 1;
    if (dual) method = 2;
    load_stored_basis(model);
  } else {
    if (dual) method = 2;
    QVsetModelIntParameter(model, QV_IPARAM_SOLVER_RESTART, 1);
  }
  if (method == 2) {
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_DPRICING, -1);
    if (size_rule(state->lp.ncols, state->lp.nrows))
      QVsetModelIntParameter(model, QV_IPARAM_SPLEX_DPRICING, 2);
  } else {
    QVsetModelIntParameter(model, QV_IPARAM_SPLEX_PPRICING, -1);
  }
  if (barrier) method = 3;
  *method_io = method;
  *warm_out = warm;
}

void bandb_init_branch_scores_saved(BnbState* state) {
  if (state->root_rc_saved == 0) return;
  for (int32_t k = 0; k < state->ip.nint; ++k) {
    const int32_t j = state->ip.int_list[k];
    state->ip.pc_up[k] = std::fabs(state->root_rc_down[j]);
    state->ip.pc_down[k] = std::fabs(state->root_rc_up[j]);
  }
}

void bandb_init_branch_scores(BnbState* state) {
  if (state->ip.pc_up == nullptr || state->ip.pc_down == nullptr) return;
  if (state->root_rc_saved != 0) {
    bandb_init_branch_scores_saved(state);
    return;
  }
  if (state->snapshot.reduced_costs == nullptr) return;
  for (int32_t k = 0; k < state->ip.nint; ++k) {
    const int32_t j = state->ip.int_list[k];
    const float v = static_cast<float>(std::fabs(state->snapshot.reduced_costs[j]));
    state->ip.pc_up[k] = v;
    state->ip.pc_down[k] = v;
  }
}
