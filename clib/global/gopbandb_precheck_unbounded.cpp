// The unboundedness pre-check of an optimization model whose objective is
// unbounded over the variable bounds in the direction of optimization: the
// search runs itself on the model in its unboundedness mode, a second time
// with more branches when the first run points that way. The model is
// reported unbounded when the two runs say so and a point of the model,
// verified row by row, has an objective past 1e29 in the direction of
// optimization: an inner run's own point, or one of the region that the
// second run leaves open. A run that stops at its branch limit, or whose
// relaxations are unbounded over open boxes, proves nothing by itself;
// without such a point the full search follows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbandb_nested_run.h"
#include "clib/global/gopbandb_presolve.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// Whether the inner run left a verified point of the model whose objective
// passes the unbounded threshold.
bool verified_unbounded_point(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  const GopSolution* g = m->gopsol;
  if (g == nullptr || g->x == nullptr) return false;
  if (!(s->obj_sign * g->bestobj <= -kGopUnboundedObjective)) return false;
  return gopbbman_point_violation(m, GOP_POINT_GOP, nullptr, nullptr) == 1;
}

// Whether x, a point of the model's variables, is a verified point past
// the unbounded threshold: its objective passes it and it meets the
// model's bounds and rows.
bool unbounded_witness(GopRunState* s, std::vector<double>& x) {
  QuorvModel* m = s->Imodel;
  double value = 0.0;
  if (QVexecuteInstruct(m, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &value, nullptr, nullptr,
                        nullptr) != QVERR_OK ||
      !(s->obj_sign * value <= -kGopUnboundedObjective))
    return false;
  return gopbbman_point_violation_at(m, x.data(), nullptr, nullptr) == 1;
}

// A verified point in the region that the second run left open: the bounds
// it leaves behind are the hull of the boxes whose relaxations stayed
// unbounded; their middle and their two corners, within the model's own
// bounds, are tried.
bool open_region_point(GopRunState* s) {
  const VariableTable& v = s->Imodel->instr->variables;
  if (v.lowerCopy == nullptr || v.upperCopy == nullptr) return false;
  const size_t n = static_cast<size_t>(v.count);
  std::vector<double> lo(n), up(n), x(n);
  for (size_t j = 0; j < n; ++j) {
    lo[j] = std::max({v.lowerCopy[j], v.lower[j], -MODEL_NUMBER_INFINITY});
    up[j] = std::min({v.upperCopy[j], v.upper[j], MODEL_NUMBER_INFINITY});
    if (lo[j] > up[j]) return false;
  }
  for (int which = 0; which < 3; ++which) {
    for (size_t j = 0; j < n; ++j)
      x[j] = which == 0 ? 0.5 * lo[j] + 0.5 * up[j] : which == 1 ? lo[j] : up[j];
    if (unbounded_witness(s, x)) return true;
  }
  return false;
}

void set(QuorvModel* m, int id, int value) { QVsetModelIntParameter(m, id, value); }

}  // namespace

int gopbandb_precheck_unbounded(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  const bool open = s->obj_sign > 0 ? s->obj_range_lo <= -MODEL_NUMBER_INFINITY
                                    : s->obj_range_hi >= MODEL_NUMBER_INFINITY;
  if (s->opt_model_mode != 1 || !s->flg_pre_unbnd || !s->obj_range_ok || !open)
    return QVERR_OK;
  gopbandb_debug(s, "Pre-check current model for unboundedness\n");
  VariableTable& v = m->instr->variables;
  // The bounds the inner runs leave behind are theirs: the second run drops
  // every box whose floor is finite, so its bounds may leave out feasible
  // points. The model's own are put back after the check.
  std::vector<double> lowerCopy, upperCopy;
  const bool hadCopy = v.lowerCopy != nullptr && v.upperCopy != nullptr;
  if (hadCopy) {
    lowerCopy.assign(v.lowerCopy, v.lowerCopy + v.count);
    upperCopy.assign(v.upperCopy, v.upperCopy + v.count);
  }
  GopNestedRun run;
  gopbandb_nested_begin(s, &run,
                        {QV_IPARAM_GOP_OPT_MODE, QV_IPARAM_GOP_PRINTLEVEL, QV_IPARAM_GOP_USEBNDLIM,
                         QV_IPARAM_GOP_PRELEVEL, QV_IPARAM_GOP_CORELEVEL, QV_IPARAM_GOP_POSTLEVEL,
                         QV_IPARAM_GOP_BRANCH_LIMIT, QV_IPARAM_LP_PRELEVEL, QV_IPARAM_SPLEX_PREP,
                         QV_IPARAM_SPLEX_ITRLMT, QV_IPARAM_SOLVER_TIMLMT});
  set(m, QV_IPARAM_GOP_OPT_MODE, 2);
  set(m, QV_IPARAM_GOP_USEBNDLIM, 0);
  set(m, QV_IPARAM_GOP_PRELEVEL, 28);
  set(m, QV_IPARAM_GOP_CORELEVEL, 18);
  set(m, QV_IPARAM_GOP_POSTLEVEL, 0);
  set(m, QV_IPARAM_GOP_BRANCH_LIMIT, 1);
  set(m, QV_IPARAM_SPLEX_PREP, 0);
  set(m, QV_IPARAM_LP_PRELEVEL, 0);
  int s1 = 0, s2 = 0, c2 = 0;
  const int c1 = gopbandb_nested_solve(s, &s1);
  bool point = verified_unbounded_point(s);
  int rc = linearz_is_acceptable_error(c1) || c1 == QVERR_OK ? QVERR_OK : c1;
  if (rc == QVERR_OK && ((c1 == QVERR_OK && s1 == QV_STATUS_UNBOUNDED) || c1 == QVERR_NUMERIC)) {
    const int32_t blim = std::min(8000, std::max(4000, 100 * m->numNlpCols));
    gopbandb_log(s, "\nChecking unboundedness ...\n");
    gopbandb_debug(s, "Second pre-check current model for unboundedness: gop_blim_unbnd=%d\n",
                   blim);
    int32_t moderate = 0;
    if (v.lowerCopy != nullptr && v.upperCopy != nullptr)
      gopbbman_bounds_moderate(m, -1, v.lowerCopy, v.upperCopy, &moderate);
    if (moderate) {
      gopbandb_debug(s, "Unbnd: var inbnd, apply LP\n");
      set(m, QV_IPARAM_GOP_PRELEVEL, 926);
      set(m, QV_IPARAM_GOP_CORELEVEL, 26);
      set(m, QV_IPARAM_GOP_POSTLEVEL, 6);
    } else {
      set(m, QV_IPARAM_GOP_CORELEVEL, 8);
    }
    set(m, QV_IPARAM_GOP_BRANCH_LIMIT, blim);
    // The boxes whose floors are finite are dropped: the run looks only
    // where the objective may fall without bound.
    m->GOPPam->opt_model_mode = -2;
    model_free_solution(m);
    c2 = gopbandb_nested_solve(s, &s2);
    point = point || verified_unbounded_point(s) || open_region_point(s);
    if (!linearz_is_acceptable_error(c2) && c2 != QVERR_OK) rc = c2;
    if (s2 == QV_STATUS_INFEASIBLE) s1 = 12;
  }
  gopbandb_nested_end(s, run);
  if (hadCopy) {
    std::copy(lowerCopy.begin(), lowerCopy.end(), v.lowerCopy);
    std::copy(upperCopy.begin(), upperCopy.end(), v.upperCopy);
  } else {
    mem_release(&v.lowerCopy);
    mem_release(&v.upperCopy);
  }
  if (rc == QVERR_OK) rc = gopbandb_fresh_records(s);
  if (rc != QVERR_OK) return rc;
  const bool verdict = (c2 == QVERR_OK && s1 == QV_STATUS_UNBOUNDED) || c2 == QVERR_GOP_BRANCH_LIMIT;
  if (verdict && point) {
    s->flg_nonc_sol = 0;
    s->GOPstatus = QV_STATUS_UNBOUNDED;
    gopbandb_debug(s, "888-16 Pre-check current model to be unbounded\n");
  }
  return QVERR_OK;
}
