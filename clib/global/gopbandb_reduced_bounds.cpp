// The reduced-bound pre-solve: the search runs itself once on the model in
// its reduced-bound mode (propagation over the root box, one box, no local
// search) and the bounds that run leaves behind become the model's for the
// building of the working models; its bound raises the root's floor, and a
// run that finds the model infeasible ends the call. After Om is built the
// caller's model gets its own bounds back, and Om keeps the reduced bounds
// only of the variables the run fixed; the root box is cut to the reduced
// bounds as it is set up.
#include <algorithm>


#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbandb_nested_run.h"
#include "clib/global/gopbandb_presolve.h"
#include "clib/global/gopbandb_state.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// The bound arrays left behind become the model's current bounds.
void take_saved_bounds(QuorvModel* m) {
  VariableTable& v = m->instr->variables;
  if (v.lowerCopy == nullptr || v.upperCopy == nullptr) return;
  std::copy(v.lowerCopy, v.lowerCopy + v.count, v.lower);
  std::copy(v.upperCopy, v.upperCopy + v.count, v.upper);
}

void set(QuorvModel* m, int id, int value) { QVsetModelIntParameter(m, id, value); }

}  // namespace

int gopbandb_presolve_reduced_bounds(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  if (s->subout_mode == 0 || s->opt_model_mode == 3) return QVERR_OK;
  gopbandb_debug(s, "Pre-solve current model for reduced bnd\n");
  take_saved_bounds(m);
  GopNestedRun run;
  gopbandb_nested_begin(s, &run,
                        {QV_IPARAM_GOP_OPT_MODE, QV_IPARAM_GOP_PRINTLEVEL, QV_IPARAM_GOP_SUBOUT_MODE,
                         QV_IPARAM_GOP_PRELEVEL, QV_IPARAM_GOP_CORELEVEL, QV_IPARAM_GOP_POSTLEVEL,
                         QV_IPARAM_GOP_BRANCH_LIMIT, QV_IPARAM_LP_PRELEVEL,
                         QV_IPARAM_SPLEX_ITRLMT, QV_IPARAM_SOLVER_TIMLMT});
  set(m, QV_IPARAM_GOP_OPT_MODE, 3);
  set(m, QV_IPARAM_GOP_SUBOUT_MODE, 0);
  set(m, QV_IPARAM_GOP_PRELEVEL, 28);
  set(m, QV_IPARAM_GOP_CORELEVEL, 0);
  set(m, QV_IPARAM_GOP_POSTLEVEL, 0);
  set(m, QV_IPARAM_GOP_BRANCH_LIMIT, 1);
  set(m, QV_IPARAM_LP_PRELEVEL, 0);
  int status = 0;
  const int c = gopbandb_nested_solve(s, &status);
  gopbandb_nested_end(s, run);
  if (c != QVERR_OK && !linearz_is_acceptable_error(c)) return c;
  // Infeasible only on a run that ended normally.
  if (c != QVERR_OK && status == QV_STATUS_INFEASIBLE) status = 12;
  if (const GopSolution* g = m->gopsol; g != nullptr && status != QV_STATUS_INFEASIBLE) {
    const double b = s->obj_sign * g->bestbound;
    if (b > -MODEL_NUMBER_INFINITY && b < MODEL_NUMBER_INFINITY) {
      s->root_floorval = std::max(s->root_floorval, b);
      s->glob_floorval = std::max(s->glob_floorval, b);
    }
  }
  const int rc = gopbandb_fresh_records(s);
  if (rc != QVERR_OK) return rc;
  VariableTable& v = m->instr->variables;
  s->caller_lower.assign(v.lower, v.lower + v.count);
  s->caller_upper.assign(v.upper, v.upper + v.count);
  take_saved_bounds(m);
  s->flg_red_bnds = 1;
  s->red_bnds_cut = s->gceil < MODEL_NUMBER_INFINITY ? 1 : 0;
  if (status == QV_STATUS_INFEASIBLE) {
    s->flg_nonc_sol = 0;
    s->GOPstatus = QV_STATUS_INFEASIBLE;
    gopbandb_debug(s, "888-27 Reduce current model to infeasible\n");
  }
  return QVERR_OK;
}

void gopbandb_restore_caller_bounds(GopRunState* s) {
  if (s->caller_lower.empty()) return;
  VariableTable& iv = s->Imodel->instr->variables;
  const size_t n = std::min(s->caller_lower.size(), static_cast<size_t>(iv.count));
  std::copy(s->caller_lower.begin(), s->caller_lower.begin() + n, iv.lower);
  std::copy(s->caller_upper.begin(), s->caller_upper.begin() + n, iv.upper);
  s->caller_lower.clear();
  s->caller_upper.clear();
}

void gopbandb_apply_reduced_bounds(GopRunState* s) {
  if (!s->flg_red_bnds || s->caller_lower.empty()) return;
  QuorvModel* om = s->Om;
  VariableTable& ov = om->instr->variables;
  const int32_t n = std::min({static_cast<int32_t>(s->caller_lower.size()), ov.count, om->numCols});
  for (int32_t j = 0; j < n; ++j) {
    if (gopbbman_scaled_diff(2, ov.upper[j], ov.lower[j], s->FLTTOL) > s->FLTTOL) {
      ov.lower[j] = s->caller_lower[static_cast<size_t>(j)];
      ov.upper[j] = s->caller_upper[static_cast<size_t>(j)];
    }
    if (om->lower[j] != ov.lower[j]) QVmodifyLowerBounds(om, 1, &j, &ov.lower[j]);
    if (om->upper[j] != ov.upper[j]) QVmodifyUpperBounds(om, 1, &j, &ov.upper[j]);
  }
  gopbandb_restore_caller_bounds(s);
}
