// Solution records of the global search and the incumbent save.
#include "gopbbman_solution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "gopbbman_feasible.h"
#include "gopbbman_solve.h"
#include "gopbbman_reopt_box.h"
#include "quorv.h"

namespace {

// Gates gopbbman_confirm_gop_solution and gopbbman_try_start_point: a global record's point counts
// as an incumbent only under one of these codes. Code 5 is feasible. Code 2 is refused here,
// although answer_status further down accepts it.
bool solution_status(int32_t s) { return s == 1 || s == 5 || s == 8; }

// Distance to a bound, relative to the bound, within which a point rests on
// it; a local solver stops that close to a bound that holds its point.
constexpr double kAtBoundTol = 1e-6;

// Shared failure exit of the create and resize functions. It releases the half-built record with
// the release function of its kind and nulls the caller's pointer, so a later ensure call builds a
// new record instead of touching freed memory.
template <typename R>
int fail(R** p, void (*release)(R*)) {
  release(*p);
  *p = nullptr;
  return QVERR_NO_MEMORY;
}

// The null check is needed because fail also runs when the record itself could not be allocated.
// The point goes first, since its pointer lives in the record.
void release_gop(GopSolution* g) {
  if (g == nullptr) return;
  mem_free(g->x);
  mem_free(g);
}

void release_mip(MipSolution* m) {
  if (m == nullptr) return;
  mem_free(m->rowBasis);
  mem_free(m->colBasis);
  mem_free(m->x);
  mem_free(m->duals);
  mem_free(m->redcosts);
  mem_free(m);
}

// Copies min(a, b) values when the source has them.
void copy_values(double* to, const double* from, int32_t a, int32_t b) {
  // The shorter side decides: a = 5 and b = 3 copy three values, and target entries past them keep
  // what they held. The k > 0 test also keeps a negative count from turning into a huge size_t.
  const int32_t k = std::min(a, b);
  if (to != nullptr && from != nullptr && k > 0)
    std::memcpy(to, from, sizeof(double) * static_cast<size_t>(k));
}

void copy_ints(int32_t* to, const int32_t* from, int32_t a, int32_t b) {
  const int32_t k = std::min(a, b);
  if (to != nullptr && from != nullptr && k > 0)
    std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(k));
}

// The search fields of a record filled from one direct solve: no gap, no
// boxes, a new solution, the infeasibilities and the solve's time.
void set_direct_answer(GopSolution* g, double pinfeas, double intfeas, Timestamp time) {
  // The gap is zero because both callers store one objective value as bestobj and as bestbound.
  // Status, point and objective are the caller's to set.
  g->opt_gap = 0.0;
  g->value1667 = pinfeas;
  g->value1668 = intfeas;
  g->gop_iter = 0;
  g->gop_box = 0;
  g->active_boxes = 0;
  g->new_gop_sol_flag = 1;
  g->best_iter = 0;
  g->max_depth = 0;
  g->GOPtotaltime = timer_copy(time);
}

}  // namespace

// Ensure and resize hand over to each other, and their opposite null tests end that after one hop.
// Callers may therefore use either one without knowing whether the record exists.
int gopbbman_ensure_gopsol(GopSolution** p, int32_t n) {
  if (*p != nullptr) return gopbbman_resize_gopsol(p, n);
  if (mem_calloc(p, 1) != QVERR_OK || *p == nullptr ||
      mem_calloc_doubles(&(*p)->x, n, "gopbbman", __LINE__) != QVERR_OK)
    return fail(p, release_gop);
  (*p)->GOPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

// Only the point's length and the status change; objective, bound and counters keep their old
// values until a caller overwrites them. On failure the whole record is gone, earlier answer
// included, and *p is null.
int gopbbman_resize_gopsol(GopSolution** p, int32_t n) {
  if (*p == nullptr) return gopbbman_ensure_gopsol(p, n);
  if (mem_realloc_doubles(&(*p)->x, n, "gopbbman", __LINE__) != QVERR_OK)
    return fail(p, release_gop);
  (*p)->GOPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

// The two -1 settings are made at creation only. A record that already exists goes through the
// resize, which leaves those fields as they are.
int gopbbman_ensure_mipsol(MipSolution** p, int32_t n) {
  if (*p != nullptr) return gopbbman_resize_mipsol(p, n);
  if (mem_calloc(p, 1) != QVERR_OK || *p == nullptr ||
      mem_calloc_doubles(&(*p)->x, n, "gopbbman", __LINE__) != QVERR_OK)
    return fail(p, release_mip);
  (*p)->timeToStop = -1;
  (*p)->lastBranchStatus = -1;
  (*p)->MIPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int gopbbman_resize_mipsol(MipSolution** p, int32_t n) {
  if (*p == nullptr) return gopbbman_ensure_mipsol(p, n);
  MipSolution* mip = *p;
  // Duals, reduced costs and basis computed on demand belong to the old shape.
  mem_release(&mip->duals);
  mem_release(&mip->redcosts);
  mem_release(&mip->rowBasis);
  mem_release(&mip->colBasis);
  if (mem_realloc_doubles(&mip->x, n, "gopbbman", __LINE__) != QVERR_OK)
    return fail(p, release_mip);
  mip->MIPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

// A new record gets all six statuses set here, whereas the resize resets only the model and dual
// status. Code that needs the other four fresh cannot rely on a resize.
int gopbbman_ensure_lpsol(LpSolution** p, int32_t rows, int32_t cols) {
  if (*p != nullptr) return gopbbman_resize_lpsol(p, rows, cols);
  if (mem_calloc(p, 1) != QVERR_OK || *p == nullptr) return fail(p, model_lpsol_free);
  if (model_lpsol_reserve(*p, rows, cols) != QVERR_OK) return fail(p, model_lpsol_free);
  LpSolution* s = *p;
  s->rowsHeld = rows;
  s->colsHeld = cols;
  s->model_status = QV_STATUS_UNKNOWN;
  s->dualStatus = QV_STATUS_UNKNOWN;
  s->localStatus = QV_STATUS_UNKNOWN;
  s->primalStatus = QV_STATUS_UNLOADED;
  s->basicStatus = QV_STATUS_UNLOADED;
  s->ipmStatus = QV_STATUS_UNLOADED;
  return QVERR_OK;
}

int gopbbman_resize_lpsol(LpSolution** p, int32_t rows, int32_t cols) {
  if (*p == nullptr) return gopbbman_ensure_lpsol(p, rows, cols);
  if (model_lpsol_reserve(*p, rows, cols) != QVERR_OK) return fail(p, model_lpsol_free);
  (*p)->rowsHeld = rows;
  (*p)->colsHeld = cols;
  (*p)->model_status = QV_STATUS_UNKNOWN;
  (*p)->dualStatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int gopbbman_gopsol_from_lp(const LpSolution* lp, GopSolution** gop, int32_t n) {
  if (gopbbman_ensure_gopsol(gop, n) != QVERR_OK) return QVERR_NO_MEMORY;
  GopSolution* g = *gop;
  // Clipped to the LP record's column capacity, so an n larger than colCap does not read past its
  // arrays; the remaining entries of g->x stay as they were.
  copy_values(g->x, lp->x, n, std::min(n, lp->colCap));
  g->bestobj = lp->pobj;
  g->bestbound = lp->pobj;
  g->GOPstatus = lp->model_status;
  g->sim_iter = lp->simIter;
  g->ipm_iter = lp->barIter;
  g->nlp_iter = lp->nlpIter;
  // The LP path passes 0.0 as the integer infeasibility, where the MIP path passes INTFEAS. It
  // leaves LP_count and mip_branch of the global record untouched.
  set_direct_answer(g, lp->pinfeas, 0.0, lp->elapsed);
  return QVERR_OK;
}

int gopbbman_gopsol_from_mip(const MipSolution* mip, GopSolution** gop, int32_t n) {
  if (gopbbman_ensure_gopsol(gop, n) != QVERR_OK) return QVERR_NO_MEMORY;
  GopSolution* g = *gop;
  // No capacity clips this copy, unlike the LP variant, so the MIP record's point must hold at
  // least n values.
  copy_values(g->x, mip->x, n, n);
  g->bestobj = mip->MIPobjval;
  g->bestbound = mip->MIPobjval;
  g->GOPstatus = mip->MIPstatus;
  g->LP_count = mip->LP_count;
  g->sim_iter = mip->sim_iter;
  g->ipm_iter = mip->bar_iter;
  g->nlp_iter = mip->nlp_iter;
  g->mip_branch = mip->Branch_count;
  set_direct_answer(g, mip->PFEAS, mip->INTFEAS, mip->tottime);
  return QVERR_OK;
}

// Current and carried counts are summed separately, so neither kind leaks into the other. Both
// records must exist.
int gopbbman_add_lp_counters(const LpSolution* from, LpSolution* to) {
  to->barIter += from->barIter;
  to->simIter += from->simIter;
  to->nlpIter += from->nlpIter;
  to->carryNlpIter += from->carryNlpIter;
  to->carryBarIter += from->carryBarIter;
  to->carrySimIter += from->carrySimIter;
  return QVERR_OK;
}

int gopbbman_add_mip_counters(const MipSolution* from, MipSolution* to) {
  to->LP_count += from->LP_count;
  to->Branch_count += from->Branch_count;
  to->activeNodes += from->activeNodes;
  to->sim_iter += from->sim_iter;
  to->bar_iter += from->bar_iter;
  to->nlp_iter += from->nlp_iter;
  to->tottime = timer_add(to->tottime, from->tottime);
  to->opttime = timer_add(to->opttime, from->opttime);
  // A limit of 0 means the target has none yet, so count and limit are taken over as a pair rather
  // than summed. Once the target holds a nonzero limit, later sources leave both alone.
  if (to->heuSubsolveLimit == 0) {
    to->heuSubsolves = from->heuSubsolves;
    to->heuSubsolveLimit = from->heuSubsolveLimit;
  }
  return QVERR_OK;
}

// Points, objectives and statuses survive; a model can be reset between solves without losing its
// answer. Each record is optional and is skipped when null.
int gopbbman_reset_counters(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  if (LpSolution* s = model->sol) {
    s->barIter = s->simIter = s->nlpIter = 0;
    s->carryNlpIter = s->carryBarIter = s->carrySimIter = 0;
    s->errorRow = -2;
  }
  if (MipSolution* m = model->mipsol) {
    m->LP_count = m->Branch_count = m->activeNodes = 0;
    m->sim_iter = m->bar_iter = m->nlp_iter = 0;
  }
  if (GopSolution* g = model->gopsol) {
    g->LP_count = g->NLP_count = g->MIP_count = 0;
    g->sim_iter = g->ipm_iter = g->nlp_iter = g->mip_branch = 0;
    g->gop_iter = g->gop_box = g->active_boxes = 0;
    g->best_iter = g->max_depth = g->GOPtotaltime = 0;
  }
  return QVERR_OK;
}

int gopbbman_copy_lpsol(const LpSolution* source, LpSolution** target, int32_t sourceCols,
                        int32_t targetCols, int32_t sourceRows, int32_t targetRows) {
  // The resize has to come first: it sets the target's status to unknown, and the source's
  // statuses are written over that further down.
  if (gopbbman_resize_lpsol(target, targetRows, targetCols) != QVERR_OK) return QVERR_NO_MEMORY;
  LpSolution* t = *target;
  // Counts are limited by the source's capacity here and by the target's size in each copy. With
  // sourceCols 8, colCap 6 and targetCols 5, five columns are copied.
  const int32_t sc = std::min(sourceCols, source->colCap);
  const int32_t sr = std::min(sourceRows, source->rowCap);
  copy_values(t->x, source->x, sc, targetCols);
  copy_values(t->redcosts, source->redcosts, sc, targetCols);
  copy_ints(t->colBasis, source->colBasis, sc, targetCols);
  copy_values(t->duals, source->duals, sr, targetRows);
  copy_values(t->slacks, source->slacks, sr, targetRows);
  copy_ints(t->rowBasis, source->rowBasis, sr, targetRows);
  t->pobj = source->pobj;
  t->dobj = source->dobj;
  t->pinfeas = source->pinfeas;
  t->dinfeas = source->dinfeas;
  t->model_status = source->model_status;
  t->dualStatus = source->dualStatus;
  t->primalStatus = source->primalStatus;
  t->localStatus = source->localStatus;
  t->ipmStatus = source->ipmStatus;
  t->elapsed = source->elapsed;
  t->startTime = source->startTime;
  // Set rather than copied from the source: the basis arrays have just been filled from another
  // record.
  t->basicStatus = QV_STATUS_LOADED;
  return QVERR_OK;
}

int gopbbman_lpsol_to_mipsol(const LpSolution* source, MipSolution** target, int32_t sourceCols,
                             int32_t targetCols) {
  if (gopbbman_resize_mipsol(target, targetCols) != QVERR_OK) return QVERR_NO_MEMORY;
  MipSolution* t = *target;
  copy_values(t->x, source->x, std::min(sourceCols, source->colCap), targetCols);
  t->MIPobjval = source->pobj;
  t->bestbound = source->pobj;
  const int32_t s = source->model_status;
  // Codes 1 and 2 both become 1, and others pass through, so 5 stays 5. This matters later,
  // because gopbbman_gopsol_from_mip hands the status on to the global record, where
  // solution_status accepts 1 but not 2.
  t->MIPstatus = (s == 1 || s == 2) ? 1 : s;
  t->newIpSol = 1;
  t->activeNodes = 0;
  t->lastLpType = 5;
  // The resized record may still carry cut and incumbent counts of an earlier MIP answer, which do
  // not belong to a point taken from an LP record.
  std::memset(t->cutCounts, 0, sizeof t->cutCounts);
  t->cutPassCount = 0;
  t->incumbentCount = 0;
  return QVERR_OK;
}

int gopbbman_copy_mipsol(const MipSolution* source, MipSolution** target, int32_t sourceCols,
                         int32_t targetCols) {
  if (gopbbman_resize_mipsol(target, targetCols) != QVERR_OK) return QVERR_NO_MEMORY;
  MipSolution* t = *target;
  // MipSolution is copied without a capacity check, so sourceCols must not exceed the length of
  // the source's point.
  copy_values(t->x, source->x, sourceCols, targetCols);
  t->MIPobjval = source->MIPobjval;
  t->bestbound = source->bestbound;
  t->MIPstatus = source->MIPstatus;
  t->activeNodes = source->activeNodes;
  t->newIpSol = source->newIpSol;
  t->lastLpType = source->lastLpType;
  t->PFEAS = source->PFEAS;
  t->INTFEAS = source->INTFEAS;
  std::memcpy(t->cutCounts, source->cutCounts, sizeof t->cutCounts);
  t->cutPassCount = source->cutPassCount;
  // The larger count wins, so a copy never lowers the target's: 4 in the target and 2 in the
  // source leave 4.
  t->incumbentCount = std::max(t->incumbentCount, source->incumbentCount);
  return QVERR_OK;
}

// Copies the record first, then makes the objective agree with the target model. With mip set, a
// source that has only an LP record is converted, so an LP answer can become a MIP incumbent.
int gopbbman_save_incumbent(QuorvModel* source, QuorvModel* target, int32_t mip, int32_t k) {
  int rc = QVERR_OK;
  double* x = nullptr;
  if (mip != 0) {
    if (source->mipsol == nullptr && source->sol == nullptr) return QVERR_INTERNAL;
    if (target->mipsol == nullptr && (rc = model_ensure_mip_solution(target)) != QVERR_OK)
      return rc;
    rc = source->mipsol != nullptr
             ? gopbbman_copy_mipsol(source->mipsol, &target->mipsol, source->numCols,
                                    target->numCols)
             : gopbbman_lpsol_to_mipsol(source->sol, &target->mipsol, source->numCols,
                                        target->numCols);
    if (rc != QVERR_OK) return rc;
    // Taken only after the copy, since resizing may have moved the array.
    x = target->mipsol->x;
  } else {
    if (source->sol == nullptr) return QVERR_INTERNAL;
    if (target->sol == nullptr && (rc = model_ensure_solution(target)) != QVERR_OK) return rc;
    rc = gopbbman_copy_lpsol(source->sol, &target->sol, source->numCols, target->numCols,
                             source->numRows, target->numRows);
    if (rc != QVERR_OK) return rc;
    x = target->sol->x;
  }
  // Without a valid objective column the copied record keeps the objective value of the source.
  if (k < 0 || k >= target->numCols) return QVERR_OK;
  double value = 0.0;
  // Evaluates the target's objective at the copied point, before coordinate k is overwritten. If
  // this fails, the error is returned with the copy already in place and still carrying the
  // source's objective.
  rc = QVexecuteInstruct(target, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &value, nullptr, nullptr,
                         nullptr);
  if (rc != QVERR_OK) return rc;
  x[k] = value;
  if (mip != 0)
    target->mipsol->MIPobjval = value;
  else
    target->sol->pobj = value;
  return QVERR_OK;
}

// A bound counts when it is clearly tighter than the caller's and the point lies on it. Both
// comparisons use a tolerance relative to the bound, but at least 1e-6 absolute.
bool gopbbman_rests_on_inner_bound(const QuorvModel* model, const double* lower,
                                   const double* upper, int32_t n) {
  const LpSolution* sol = model->sol;
  // Without a point or without the caller's bounds the answer is no, which leaves an optimal
  // status standing in gopbbman_keep_caller_optimality.
  if (sol == nullptr || sol->x == nullptr || lower == nullptr || upper == nullptr) return false;
  const int32_t k = std::min(n, model->numCols);
  for (int32_t j = 0; j < k; ++j) {
    // Integer columns are passed over; without column types every column is treated as continuous.
    if (model->colTypes != nullptr && model->colTypes[j] != 'C') continue;
    const double x = sol->x[j], l = model->lower[j], u = model->upper[j];
    // With a caller's bound of 0, a model bound of 2 and x = 2.000001, the bound is tighter and x
    // is within 2e-6 of it, so the point rests on it. A model bound of 5e-7 would count as the
    // caller's own.
    if (l > lower[j] + kAtBoundTol * std::max(1.0, std::fabs(lower[j])) &&
        x <= l + kAtBoundTol * std::max(1.0, std::fabs(l)))
      return true;
    // Mirror case for upper bounds: caller 10, model 4 and x = 3.999997 give true, since x is not
    // below 3.999996.
    if (u < upper[j] - kAtBoundTol * std::max(1.0, std::fabs(upper[j])) &&
        x >= u - kAtBoundTol * std::max(1.0, std::fabs(u)))
      return true;
  }
  return false;
}

bool gopbbman_lower_to_feasible(QuorvModel* model) {
  LpSolution* sol = model->sol;
  if (sol == nullptr) return false;
  // Statuses other than the three optimal ones are left alone, so an infeasible or unknown answer
  // is never raised to feasible.
  const int32_t st = sol->model_status;
  if (st != QV_STATUS_GLOBAL_OPTIMUM && st != QV_STATUS_OPTIMUM && st != QV_STATUS_LOCAL_OPTIMUM)
    return false;
  sol->model_status = QV_STATUS_FEASIBLE;
  sol->primalStatus = QV_STATUS_FEASIBLE;
  return true;
}

bool gopbbman_keep_caller_optimality(QuorvModel* model, const double* lower, const double* upper,
                                     int32_t n) {
  // The bound test must stand on the left: the right side changes the status, and may run only
  // when the point rests on an inner bound.
  return gopbbman_rests_on_inner_bound(model, lower, upper, n) &&
         gopbbman_lower_to_feasible(model);
}

// Expects both values in minimization form. The plain difference gives the direction; the scaled
// one applies the model's chosen measure. With optTol 1e-6 the threshold is 5e-7, so equal values,
// or a b lower by only 1e-7, give 0.
int gopbbman_is_better(const QuorvModel* model, double a, double b) {
  const GopParamBlock* p = model->GOPPam;
  const double t = p->optTol / 2;
  return gopbbman_scaled_diff(p->optChkMd, a, b, p->fltTol) > t && a - b > t ? 1 : 0;
}

// The interval test establishes feasibility and not optimality, so codes 1 and 8 also drop to
// feasible. *flag is written only on success; the caller has to initialize it.
int gopbbman_confirm_gop_solution(QuorvModel* model, int32_t* flag) {
  GopSolution* g = model->gopsol;
  if (g == nullptr || !solution_status(g->GOPstatus)) return QVERR_OK;
  if (gopbbman_is_point_feasible(model, GOP_POINT_GOP) != 1) return QVERR_OK;
  g->GOPstatus = QV_STATUS_FEASIBLE;
  if (flag != nullptr) *flag = 1;
  return QVERR_OK;
}

// The candidate is written straight into the global record, because the feasibility test and the
// objective enclosure are asked for the point held there. The earlier incumbent is therefore saved
// first and put back on each rejection.
int gopbbman_try_start_point(QuorvModel* model) {
  GopSolution* g = model->gopsol;
  if (g == nullptr) return QVERR_OK;
  const double s = model->objSense == -1 ? -1.0 : 1.0;
  const int32_t n = model->numCols;
  const bool previous = solution_status(g->GOPstatus);
  std::vector<double> kept;
  double keptObj = 0.0;
  if (previous) {
    kept.assign(g->x, g->x + n);
    keptObj = g->bestobj;
  }
  if (model->startPoint != nullptr) std::memcpy(g->x, model->startPoint, sizeof(double) * n);
  const auto restore = [&] {
    // Without an earlier incumbent there is nothing to put back. The rejected point stays in g->x,
    // but the status is unchanged, so it does not count as a solution.
    if (!previous) return;
    std::memcpy(g->x, kept.data(), sizeof(double) * n);
    g->bestobj = keptObj;
  };
  if (gopbbman_is_point_feasible(model, GOP_POINT_GOP) != 1) {
    restore();
    return QVERR_OK;
  }
  double hi = 0.0;
  double lo = 0.0;
  // An objective that cannot be enclosed only drops the candidate; the error code is not passed
  // on.
  if (gopbbman_objective_interval(model, &hi, &lo, GOP_POINT_GOP, 1) != QVERR_OK) {
    restore();
    return QVERR_OK;
  }
  // An incumbent stands for a value the objective reaches at most (at least
  // for a maximization), so it takes the end of the enclosure that the true
  // value cannot pass.
  const double value = s > 0 ? hi : lo;
  // Multiplying by s turns both values into minimization form. For a maximization with 10 kept and
  // 12 found, -10 is compared with -12, and the new point wins. A tie keeps the old incumbent.
  if (previous && gopbbman_is_better(model, s * keptObj, s * value) != 1) {
    restore();
    return QVERR_OK;
  }
  g->bestobj = value;
  g->GOPstatus = QV_STATUS_FEASIBLE;
  return QVERR_OK;
}

namespace {

// Reduced costs, duals and basis statuses of w's answer into s's record.
void copy_duals(const QuorvModel* w, QuorvModel* s) {
  const LpSolution* a = w->sol;
  LpSolution* b = s->sol;
  // Limited by the capacities of both records, as the two may have been reserved at different
  // sizes. Both models must have an LP record.
  const int32_t cols = std::min({w->numCols, a->colCap, b->colCap});
  const int32_t rows = std::min({w->numRows, a->rowCap, b->rowCap});
  copy_values(b->redcosts, a->redcosts, cols, cols);
  copy_ints(b->colBasis, a->colBasis, cols, cols);
  copy_values(b->duals, a->duals, rows, rows);
  copy_ints(b->rowBasis, a->rowBasis, rows, rows);
}

// Used for the statuses of an LP record; it accepts 2 in addition to the codes of solution_status.
bool answer_status(int32_t st) { return st == 1 || st == 2 || st == 5 || st == 8; }

// The partial derivative of a row (list 0 the objective) at x along column j.
bool partial(QuorvModel* m, int list, int32_t row, const double* x, int32_t j, double* out) {
  double value = 0.0;
  double d = 0.0;
  // A failed evaluation or a NaN leaves *out alone, and the caller then keeps the coefficient it
  // already had.
  if (QVexecuteInstruct(m, 2, list, row, j, 0, 0, x, nullptr, nullptr, &value, &d, nullptr,
                        nullptr) != 0 ||
      std::isnan(d))
    return false;
  *out = d;
  return true;
}

}  // namespace

// Linearizes at w's point, gives w the bounds and start of s, solves w again and hands duals and
// iteration counts back to s. The models must agree in rows and columns; otherwise, or without a
// point in w, nothing happens and the result is still 0.
int gopbbman_slp_resolve(QuorvModel* w, QuorvModel* s, int32_t* simTotal, int32_t* barTotal,
                         int32_t* nlpTotal) {
  if (w->numCols != s->numCols || w->numRows != s->numRows || w->sol == nullptr ||
      w->sol->x == nullptr)
    return QVERR_OK;
  const int32_t n = w->numCols;
  // Slots computed from w's matrix are also used to write into s, so matrix values are touched
  // only when the nonzero counts agree.
  const bool sameMatrix = w->nnz == s->nnz;
  std::vector<double> x(w->sol->x, w->sol->x + n);
  // All coefficients are copied before the linearization, which then overwrites just the nonlinear
  // ones in both models.
  std::copy(w->objCoef, w->objCoef + n, s->objCoef);
  if (sameMatrix && w->nnz > 0) std::copy(w->aValues, w->aValues + w->nnz, s->aValues);
  if (s->sol != nullptr && answer_status(w->sol->dualStatus)) copy_duals(w, s);

  // Linearize at x: the objective's gradient over its nonlinear columns and
  // the rows' partials at their nonlinear entries.
  for (int32_t t = 0; t < w->numNlpObjNonzeros && w->nlpObjCols != nullptr; ++t) {
    const int32_t j = w->nlpObjCols[t];
    double d = 0.0;
    if (j < 0 || j >= n || !partial(w, 0, 0, x.data(), j, &d)) continue;
    w->objCoef[j] = d;
    s->objCoef[j] = d;
  }
  if (sameMatrix && w->nlpColStart != nullptr && w->nlpColLen != nullptr && w->nlpPos != nullptr) {
    for (int32_t j = 0; j < n; ++j) {
      // Without explicit column lengths the next column's start marks the end: starts 4 and 7 give
      // length 3.
      const int32_t len = w->colLen != nullptr ? w->colLen[j] : w->colStart[j + 1] - w->colStart[j];
      for (int32_t t = 0; t < w->nlpColLen[j]; ++t) {
        // nlpPos holds a position within the column, not a matrix slot. Position 2 in a column
        // starting at 4 is slot 6; positions outside the column are skipped.
        const int32_t pos = w->nlpPos[w->nlpColStart[j] + t];
        if (pos < 0 || pos >= len) continue;
        const int64_t slot = static_cast<int64_t>(w->colStart[j]) + pos;
        const int32_t row = w->rowIndex[slot];
        double d = 0.0;
        if (row < 0 || row >= w->instr->constraints.rowCount ||
            !partial(w, 1, row, x.data(), j, &d))
          continue;
        w->aValues[slot] = d;
        s->aValues[slot] = d;
      }
    }
  }

  std::vector<int> cols(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) cols[static_cast<size_t>(j)] = j;
  int rc = QVmodifyLowerBounds(w, n, cols.data(), s->lower);
  if (rc == QVERR_OK) rc = QVmodifyUpperBounds(w, n, cols.data(), s->upper);
  if (rc != QVERR_OK) return rc;
  w->NLPPam->NLP_SOLVE_AS_LP = 0;
  // Prefers the point s already holds and falls back to the point of linearization.
  rc = QVloadVarStartPoint(w, s->sol != nullptr && s->sol->x != nullptr ? s->sol->x : x.data());
  if (rc != QVERR_OK) return rc;
  // Drops w's earlier solver state and answer. What is needed of them, the point and the duals,
  // was taken above.
  QVfreeSolverMemory(w);
  QVfreeSolutionMemory(w);
  NlpParamBlock* np = w->NLPPam;
  const int32_t cap = 10 * n;
  // A negative limit is replaced by the cap, and others can only shrink. For n = 50 the cap is
  // 500: -1 and 2000 become 500, while 200 stays.
  np->NLP_ITRLMT = np->NLP_ITRLMT >= 0 ? std::min(np->NLP_ITRLMT, cap) : cap;
  np->NLP_FEASTOL = s->NLPPam->NLP_FEASTOL;

  // A failing solve is not returned as an error. Its iterations are still counted if w has a
  // record afterwards, but its duals are not taken.
  const int solved = gopbbman_optimize_submodel(w, 0, nullptr, s);
  if (w->sol == nullptr) return QVERR_OK;
  // If only the dual status tells of an answer, it becomes the model status as well, so readers of
  // either field see one.
  if (!answer_status(w->sol->model_status) && answer_status(w->sol->dualStatus))
    w->sol->model_status = w->sol->dualStatus;
  *simTotal += w->sol->simIter;
  *barTotal += w->sol->barIter;
  *nlpTotal += w->sol->nlpIter;
  // The totals already include earlier solves, so they are assigned here, while s's LP record
  // below adds this solve's counts alone. A total of 100 plus 20 new iterations puts 120 in the
  // global record and adds 20 to the LP record.
  if (s->gopsol != nullptr) {
    s->gopsol->sim_iter = *simTotal;
    s->gopsol->ipm_iter = *barTotal;
    s->gopsol->nlp_iter = *nlpTotal;
  }
  if (s->sol != nullptr) gopbbman_add_lp_counters(w->sol, s->sol);
  // Only duals, reduced costs and basis go back; s keeps its own point and objective value.
  if (solved == QVERR_OK && s->sol != nullptr && answer_status(w->sol->dualStatus))
    copy_duals(w, s);
  return QVERR_OK;
}
