// Tolerances of a model whose rows came from the linearization of logical
// and nonsmooth operators. Those rows tell true from false by the delta d
// (x >= d against x = 0) and switch their parts on and off by the big-M M
// (u <= M z). A row accepted with a violation near d, or a binary accepted
// at a distance t from 0 or 1 with M t near d, reads a condition the wrong
// way: SIGN(0) comes out -1. The search therefore keeps the points of such
// a model within d / 10 of every row, integers rounded, and branches on an
// integer column until it is within d / (100 A) of a whole number (A the
// largest coefficient of an integer column), so that rounding it moves no
// row by more than d / 100.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mippre.h"

namespace {

constexpr double kRowShare = 0.1;
constexpr double kRoundShare = 0.01;
// Beyond this ratio of big-M to delta the integrality tolerance above falls
// under 1e-14, finer than a relaxation's values near 1 are known: the search
// can then no longer tell a binary from one that lets a row through.
constexpr double kTrustedRatio = 1e12;

}  // namespace

double bandb_linearized_delta(const QuorvModel* model, const MipParamBlock* params) {
  if (model == nullptr || params == nullptr) return 0.0;
  if (model->lnzRowsAdded <= 0 && model->lnzColsAdded <= 0) return 0.0;
  return params->delta > 0 ? params->delta : 0.0;
}

double bandb_linearized_feas_cap(double delta) { return delta > 0 ? kRowShare * delta : 0.0; }

void bandb_linearized_tolerances(BnbState* state, const QuorvModel* user,
                                 const MipParamBlock* params) {
  state->lnz_delta = bandb_linearized_delta(user, params);
  state->lnz_feas_cap = bandb_linearized_feas_cap(state->lnz_delta);
}

void bandb_mark_linearized_columns(BnbState* state) {
  if (state->lnz_delta <= 0 || state->lp.col_flags == nullptr) return;
  const LMatrix* rm = state->lp.row_matrix;
  double A = 1.0;
  if (rm != nullptr) {
    for (int32_t i = 0; i < rm->nvec && i < state->lp.nrows; ++i)
      for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
        const int32_t j = bb_entry_column(rm->index[q]);
        if (j >= 0 && j < state->lp.ncols && state->ip.col_to_int[j] >= 0)
          A = std::max(A, std::fabs(rm->value[q]));
      }
  }
  for (int32_t k = 0; k < state->ip.nint; ++k)
    state->lp.col_flags[state->ip.int_list[k]] |= BB_COL_BIGM;
  state->ip.bigm_tol_cap = kRoundShare * state->lnz_delta / A;
}

bool bandb_linearized_beyond_precision(const QuorvModel* model, const MipParamBlock* params) {
  const double delta = bandb_linearized_delta(model, params);
  return delta > 0 && params->lBigM > kTrustedRatio * delta;
}

bool bandb_linearized_point_ok(QuorvModel* model, const double* x, double delta, double pfeas) {
  if (delta <= 0) return true;
  const double cap = bandb_linearized_feas_cap(delta);
  if (pfeas > cap) return false;
  double rounded_violation = 0.0;
  int32_t errors = 0;
  if (mippre_round_point_and_measure(model, x, nullptr, &rounded_violation, nullptr, &errors) != 1)
    return false;
  return errors == 0 && rounded_violation <= cap;
}
