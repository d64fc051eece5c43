// Root box tightening: the incumbent published, the nonlinear-variable
// flags, the bound limit, the root box built and checked against the bounds
// an earlier call left behind, the first propagation, and the root box
// closed or stored as the first box of the search.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

int32_t gopbandb_incumbent_in_box(GopRunState* s) {
  return s->om_feas && gopbbman_box_contains_tol(s->curr_box, s->incumbent.data(), nullptr) == 1;
}

void gopbandb_put_incumbent_in_box(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  std::copy(s->incumbent.begin(), s->incumbent.begin() + b->n, b->point);
  b->ceiling[0] = s->glob_objval;
  b->mptype[0] = GOP_BOX_SOLUTION;
  b->selkey[0] = 0.0;
}

int gopbandb_widen_to_incumbent(GopRunState* s, QuorvModel* m, int32_t rounding) {
  gopbbman_box_extend(s->curr_box, s->incumbent.data());
  return gopbbman_load_box(m, s->curr_box, s->om_types.data(), s->om_int_count, rounding);
}

namespace {

// 1 for a variable of Om that occurs in a nonlinear term.
void nonlinear_flags(GopRunState* s) {
  const QuorvModel* om = s->Om;
  const int32_t n = om->instr->variables.count;
  for (int32_t j = 0; j < n && j < om->numCols; ++j) {
    int32_t count = om->nlpColLen != nullptr ? om->nlpColLen[j] : 0;
    if (count == 0 && om->nlpObjCols != nullptr)
      for (int32_t k = 0; k < om->numNlpObjNonzeros; ++k)
        if (om->nlpObjCols[k] == j) count = 1;
    s->nl_var_flag[static_cast<size_t>(j)] = count > 0;
  }
}

void limit_bound(GopRunState* s, int32_t j, double limit, bool lowerOk, bool upperOk) {
  VariableTable& v = s->Om->instr->variables;
  double lo = v.lower[j], up = v.upper[j];
  if (lowerOk && lo < -limit && -limit <= up) lo = -limit;
  if (upperOk && up > limit && limit >= lo) up = limit;
  if (lo != v.lower[j]) QVmodifyLowerBounds(s->Om, 1, &j, &lo);
  if (up != v.upper[j]) QVmodifyUpperBounds(s->Om, 1, &j, &up);
  v.lower[j] = lo;
  v.upper[j] = up;
}

// The bound limit of mode 2.
void bound_limit(GopRunState* s) {
  if (s->usebndlim != 2) return;
  // An equation-solving model is limited only when its largest list
  // coefficient is within the limit and belongs to a variable: a larger one
  // may need a root beyond it.
  const QuorvModel* im = s->Imodel;
  if (s->opt_model_mode == 0 && !(im->maxCoefValue <= s->BNDLIM && im->maxCoefVar >= 0)) return;
  const VariableTable& v = s->Om->instr->variables;
  for (int32_t j = 0; j < v.count; ++j) {
    if (j == s->obj_var && s->obj_var_is_aux) continue;
    const bool integer = linearz_is_integer_type(v.types[j]) != 0;
    const bool nl = s->nl_var_flag[static_cast<size_t>(j)] != 0;
    if (s->opt_model_mode != 0 && s->om_feas) {
      const double x = s->incumbent[static_cast<size_t>(j)];
      if (nl) limit_bound(s, j, s->BNDLIM, x > -s->BNDLIM, x < s->BNDLIM);
    } else if (s->opt_model_mode == 0 || s->has_int) {
      const double limit =
          integer && s->flg_pre_reopt ? std::min(s->BNDLIM, 1e6) : s->BNDLIM;
      if (integer || nl) limit_bound(s, j, limit, true, true);
    }
  }
}

}  // namespace

bool gopbandb_root_box(GopRunState* s) {
  s->flg_gopbandb_fin = 1;
  s->best_box = 0;
  gopbandb_drop_rmodel(s);
  nonlinear_flags(s);
  bound_limit(s);
  if (s->cm_mip_init && s->cm_variant == 0) {
    bool intNonlinear = false;
    const VariableTable& v = s->Om->instr->variables;
    for (int32_t j = 0; j < v.count; ++j)
      intNonlinear |= s->nl_var_flag[static_cast<size_t>(j)] && linearz_is_integer_type(v.types[j]);
    s->cm_mip_init = intNonlinear;
  }
  // The root box of Om's bounds.
  const VariableTable& v = s->Om->instr->variables;
  const int32_t n = v.count;
  const double ceiling = s->glob_objval;
  const double zero = 0.0;
  if (s->om_feas) {
    const int32_t kind = GOP_BOX_SOLUTION;
    gopbbman_box_set(s->orig_box, n, nullptr, &s->root_floorval, v.lower, v.upper,
                     s->incumbent.data(), &ceiling, &zero, &kind);
    gopbbman_box_extend(s->orig_box, s->incumbent.data());
    gopbbman_box_copy(s->orig_box, s->best_sol_box);
  } else {
    const int32_t kind = GOP_BOX_FRESH;
    gopbbman_box_set(s->orig_box, n, nullptr, &s->root_floorval, v.lower, v.upper, v.start,
                     &ceiling, &zero, &kind);
  }
  gopbbman_box_copy(s->orig_box, s->curr_box);

  // Cut by the bounds an earlier call left behind. With an incumbent an
  // empty intersection is widened back to it: a feasible point is never
  // cut off, and a model with a known point is never called infeasible.
  const VariableTable& iv = s->Imodel->instr->variables;
  if (s->subout_mode != 0 && s->opt_model_mode != 3 && iv.lowerCopy != nullptr &&
      iv.upperCopy != nullptr) {
    GopBoxStore* b = s->curr_box;
    for (int32_t j = 0; j < std::min(iv.count, n); ++j) {
      double lo = std::max(b->lower[j], iv.lowerCopy[j]);
      double up = std::min(b->upper[j], iv.upperCopy[j]);
      if (std::fabs(lo - up) <= GOP_ROUND_TOL) up = lo;
      if (lo > up) {
        if (!s->om_feas) return false;  // the model is infeasible
        const double x = s->incumbent[static_cast<size_t>(j)];
        lo = std::min(b->lower[j], x);
        up = std::max(b->upper[j], x);
      }
      b->lower[j] = lo;
      b->upper[j] = up;
      if (b->point[j] < lo - s->FLTTOL || b->point[j] > up + s->FLTTOL)
        b->point[j] = 0.5 * (lo + up);
    }
  }

  // The first propagation.
  if (s->cons_prop_LP_mode >= 1 && !gopbandb_root_propagated(s)) {
    s->flg_gopbandb_fin = 0;
    int32_t infeasible = 0;
    s->errorcode = consprop_propagate_lp(s->Om, s->Imodel, s->curr_box, s->om_obj_coef.data(),
                                         s->om_mat_coef.data(), s->obj_sign, &s->gceil,
                                         &infeasible, s->BOXTOL, s->callback_start, 1);
    if (s->errorcode != QVERR_OK) return false;
    const auto empty_after_rounding = [&]() {
      return s->has_int &&
             gopbbman_box_round_int(s->curr_box, s->om_types.data(), s->om_int_count) == 3;
    };
    if (s->om_feas && (infeasible || empty_after_rounding())) {
      gopbbman_box_extend(s->curr_box, s->incumbent.data());
      infeasible = 0;
    }
    s->flg_gopbandb_fin = 1;
    if (infeasible || empty_after_rounding()) return false;
    if (s->om_feas && !gopbandb_incumbent_in_box(s)) {
      s->errorcode = gopbandb_widen_to_incumbent(s, s->Om, 1);
      if (s->errorcode != QVERR_OK) return false;
      if (!gopbandb_incumbent_in_box(s)) s->tag_mark = 2;
    }
  }
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return false;
  if (s->om_feas && !gopbandb_incumbent_in_box(s)) {
    s->errorcode = gopbandb_widen_to_incumbent(s, s->Om, 1);
    if (s->errorcode != QVERR_OK) return false;
  }
  // An equation-solving model already solved closes its root box.
  if (s->opt_model_mode == 0 && s->om_feas && s->gceil < s->OPTTOL) {
    s->n_incumbent_sol += 1;
    s->curr_box->floorval[0] = 0.0;
    s->tag_close = 1;
    s->errorcode = gopbbman_box_push(s->solution_box_store, s->curr_box, 0);
    s->opt_gap = std::min(s->gceil, MODEL_NUMBER_INFINITY);
    if (s->Imodel->gopsol != nullptr) s->Imodel->gopsol->opt_gap = s->opt_gap;
  } else {
    s->errorcode = gopbbman_box_push(s->box_store, s->curr_box, 1);
  }
  QVgetModelDouParameter(s->Om, QV_DPARAM_NLP_FEASTOL, &s->om_nlp_feastol);
  return s->errorcode == QVERR_OK;
}
