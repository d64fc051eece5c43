// The LP-solution snapshot of the branch-and-bound.
#include "bnb/search/lp_snapshot.h"

#include <cmath>
#include <cstring>

#include "clib/base/cutpool.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// Reduced costs of the wrong sign below this size are noise.
constexpr double kTinyReducedCost = 1e-6;
// Barrier status values that mean no barrier solution exists.
constexpr int32_t kIpmNone1 = 13;
constexpr int32_t kIpmNone2 = 14;
// Basis status of a column at its upper and lower bound.
constexpr int32_t kAtLower = -1;
constexpr int32_t kAtUpper = -2;

// Chooses by the point itself and zeroes tiny costs strictly between the bounds or of the wrong
// sign at one. With sign 1, -3e-7 at the lower bound becomes 0, while +3e-7 there is kept.
void clean_by_bounds(LpSnapshot* s, QuorvModel* model, double sign) {
  double t = 0.0;
  QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &t);
  for (int32_t j = 0; j < s->n; ++j) {
    const double d = s->reduced_costs[j];
    if (!(std::fabs(sign * d) < kTinyReducedCost)) continue;
    const double v = s->x[j], l = model->lower[j], u = model->upper[j];
    if ((v > l + t && v < u - t) || (v >= u - t && sign * d > 0) || (v <= l + t && sign * d < 0))
      s->reduced_costs[j] = 0.0;
  }
}

void clean_by_status(LpSnapshot* s, QuorvModel* model, const int32_t* status, double sign) {
  for (int32_t j = 0; j < s->n; ++j) {
    // A fixed column keeps its reduced cost: either sign is valid when both bounds coincide, and
    // rc_bound gets the same term from either one.
    if (model->lower[j] == model->upper[j]) continue;
    const double d = s->reduced_costs[j];
    if (!(std::fabs(sign * d) < kTinyReducedCost)) continue;
    const int32_t st = status[j];
    // A status of 0 or more means basic, where the reduced cost should be zero. The last test also
    // clears columns whose status is neither of the two bounds.
    if (st >= 0 || (st == kAtUpper && sign * d > 0) || (st == kAtLower && sign * d < 0) ||
        (st != kAtUpper && st != kAtLower))
      s->reduced_costs[j] = 0.0;
  }
}

}  // namespace

// Only the main block is made here. The barrier pointers are left untouched, yet lp_snapshot_take
// tests ipm_x for null and lp_snapshot_free releases them, so the struct must start zeroed.
int lp_snapshot_alloc(LpSnapshot* s, int32_t n, int32_t m, int32_t with_duals, int32_t with_ipm) {
  s->n = n;
  s->m = m;
  s->with_ipm = with_ipm;
  // With n = 3, m = 2 and duals the block holds 10 values: x from 0, slacks from 3, reduced costs
  // from 5, duals from 8. The extra entry keeps the request nonzero for an empty model.
  const int64_t size = 2 * int64_t{n} + m + (with_duals > 0 ? m : 0);
  if (mem_calloc(&s->x, size + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  s->slacks = s->x + n;
  s->reduced_costs = s->x + n + m;
  s->duals = with_duals > 0 ? s->x + 2 * n + m : nullptr;
  return QVERR_OK;
}

int lp_snapshot_alloc_ipm(LpSnapshot* s, QuorvModel* model) {
  s->ncuts = model != nullptr ? cutpool_num_rows(model->cutPool) : 0;
  if (mem_calloc(&s->ipm_x, 2 * int64_t{s->n} + s->m + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  if (mem_calloc(&s->ipm_duals, int64_t{s->m} + s->ncuts + 1) != QVERR_OK) {
    // Both barrier arrays are obtained or neither is kept.
    mem_release(&s->ipm_x);
    return QVERR_NO_MEMORY;
  }
  s->ipm_slacks = s->ipm_x + s->n;
  s->ipm_reduced_costs = s->ipm_x + s->n + s->m;
  return QVERR_OK;
}

// An early QVERR_INTERNAL leaves the snapshot partly overwritten, with ipm_valid still from the
// previous take. A basis error is only remembered, and the rest is still filled.
int lp_snapshot_take(LpSnapshot* s, QuorvModel* model, int32_t with_reduced_costs,
                     int32_t* basis_work) {
  if (QVgetObjective(model, &s->objective) != QVERR_OK) return QVERR_INTERNAL;
  if (QVgetPrimalSolution(model, s->x) != QVERR_OK) return QVERR_INTERNAL;
  const LpSolution* sol = model->sol;
  if (s->slacks != nullptr && sol != nullptr && sol->slacks != nullptr)
    std::memcpy(s->slacks, sol->slacks, sizeof(double) * s->m);
  QVgetSolutionInfo(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, &s->pinfeas, &s->dinfeas);
  int32_t sense = 1;
  QVgetModelIntParameter(model, QV_IPARAM_OBJSENSE, &sense);
  // Multiplying by sign turns a maximization into a minimization, so one set of sign tests serves
  // both senses.
  const double sign = sense == -1 ? -1.0 : 1.0;
  int result = QVERR_OK;
  if (with_reduced_costs && s->reduced_costs != nullptr) {
    if (QVgetReducedCosts(model, s->reduced_costs) != QVERR_OK) return QVERR_INTERNAL;
    // Without basis_work the reduced costs stay as the solver gave them. When given, it needs room
    // for at least n statuses.
    if (basis_work != nullptr) {
      int32_t nqc = 0, ncone = 0, nnl = 0, nnl_obj = 0;
      QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &nqc, &ncone, &nnl, &nnl_obj,
                      nullptr, nullptr, nullptr);
      if (nqc != 0 || ncone != 0 || nnl != 0 || nnl_obj != 0) {
        clean_by_bounds(s, model, sign);
      } else {
        const int rc = QVgetBasis(model, basis_work, nullptr);
        if (rc == QVERR_OK) {
          clean_by_status(s, model, basis_work, sign);
        } else {
          clean_by_bounds(s, model, sign);
          result = rc;
        }
      }
    }
    // The bound's constant from the cleaned reduced costs: a basic column's
    // round-off (1e-16 at a bound of 1e20) would otherwise stay in it.
    s->rc_bound = s->objective;
    // Each cost is paired with the bound it pushes towards; infinite bounds add no term.
    // Minimizing with objective 10, cost 2 at lower bound 1 and cost -3 at upper bound 4 gives 10
    // - 2 + 12 = 20.
    for (int32_t j = 0; j < s->n; ++j) {
      const double d = s->reduced_costs[j];
      if (sign * d >= 0 && model->lower[j] > -QV_INFINITY)
        s->rc_bound -= d * model->lower[j];
      else if (sign * d < 0 && model->upper[j] < QV_INFINITY)
        s->rc_bound -= d * model->upper[j];
    }
    if (s->duals != nullptr) {
      for (int32_t i = 0; i < s->m; ++i) {
        // Without a row basis every row counts as basic, so all duals become 0.
        const bool nonbasic = sol != nullptr && sol->rowBasis != nullptr && sol->rowBasis[i] < 0;
        s->duals[i] = nonbasic && sol->duals != nullptr ? sol->duals[i] : 0.0;
      }
    }
  }
  if (s->with_ipm) {
    int32_t status = kIpmNone2;
    if (QVgetInfo(model, QV_IINFO_IPM_STATUS, &status) != QVERR_OK) status = kIpmNone2;
    if (status != kIpmNone1 && status != kIpmNone2) {
      // The arrays are made at the first barrier solution and reused later. If memory runs out,
      // barrier copies are switched off for later takes too, and the call still returns its LP
      // result.
      if (s->ipm_x == nullptr && lp_snapshot_alloc_ipm(s, model) != QVERR_OK) {
        s->with_ipm = 0;
      } else {
        s->ipm_status = status;
        QVgetInfo(model, QV_DINFO_IPM_POBJ, &s->ipm_pobj);
        QVgetInfo(model, QV_DINFO_IPM_DOBJ, &s->ipm_dobj);
        QVgetInfo(model, QV_DINFO_IPM_PINFEAS, &s->ipm_pinfeas);
        QVgetInfo(model, QV_DINFO_IPM_DINFEAS, &s->ipm_dinfeas);
        QVgetSolution(model, 15, s->ipm_x);
        QVgetSolution(model, 18, s->ipm_reduced_costs);
        double sum = 0.0;
        for (int32_t j = 0; j < s->n; ++j) {
          const double d = s->ipm_x[j] - s->x[j];
          sum += d * d;
        }
        s->ipm_distance = std::sqrt(sum);
        QVgetSolution(model, 17, s->ipm_slacks);
        QVgetSolution(model, 16, s->ipm_duals);
        s->ipm_valid = 1;
        return result;
      }
    }
  }
  // Marks barrier values left from an earlier take as not belonging to this solve.
  s->ipm_valid = 0;
  return result;
}

// Only the three block heads are released; the other pointers are views into those blocks and are
// just cleared.
void lp_snapshot_free(LpSnapshot* s) {
  if (s == nullptr) return;
  mem_release(&s->x);
  mem_release(&s->ipm_x);
  mem_release(&s->ipm_duals);
  s->slacks = s->reduced_costs = s->duals = nullptr;
  s->ipm_slacks = s->ipm_reduced_costs = nullptr;
}
