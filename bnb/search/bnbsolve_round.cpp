// QVgetRoundMIPsolution: a point (given, or the MIP solution's) rounded on
// its integer columns and measured; on request the continuous columns are
// re-solved with the integers held at the rounded values. The search's
// candidates of models with nonlinear parts take the same re-solve.
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "bnb/search/mip_dual_solution.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// The rounding measures failed: the point's rows could not be evaluated.
constexpr int kNotMeasured = 11;

bool record_point_usable(const MipSolution* mip) {
  if (mip == nullptr || mip->x == nullptr) return false;
  const int32_t s = mip->MIPstatus;
  return s == QV_STATUS_GLOBAL_OPTIMUM || s == QV_STATUS_FEASIBLE || s == QV_STATUS_LOCAL_OPTIMUM;
}

int round_mip_solution(QuorvModel* m, double* x, double* objective, double* infeasibility,
                       int* status, int resolve) {
  const int32_t n = m->numCols;
  std::vector<double> own;
  double* p = x;
  if (p == nullptr && resolve != 0) {
    own.assign(static_cast<size_t>(n) + 1, 0.0);
    p = own.data();
  }
  *status = QV_STATUS_FEASIBLE;
  const double* input = x;
  if (input == nullptr) {
    if (!record_point_usable(m->mipsol)) return QVERR_NOT_AVAILABLE;
    input = m->mipsol->x;
  }
  double violation = 0.0, obj = 0.0;
  int32_t errors = 0;
  if (mippre_round_point_and_measure(m, input, p, &violation, &obj, &errors) == 0) {
    *status = kNotMeasured;
    return QVERR_NUMERIC;
  }
  *objective = obj;
  *infeasibility = violation;
  if (resolve == 0 || p == nullptr) return QVERR_OK;

  int s = QV_STATUS_UNKNOWN;
  const int rc = bnbsolve_resolve_with_fixed_integers(m, p, &s);
  *status = s;
  if (rc != QVERR_OK) return rc;
  *objective = QVcalObjective(m, p, nullptr);
  std::vector<double> slacks(static_cast<size_t>(m->numRows) + 1, 0.0);
  QVcalSlacks(m, p, slacks.data(), nullptr, 0, 0);
  *infeasibility = mippre_max_row_violation_model(m, slacks.data());
  return QVERR_OK;
}

}  // namespace

bool bnbsolve_resolve_candidate(QuorvModel* model, const double* x, double objective,
                                double sense, std::vector<double>* out, double* outObjective) {
  const int32_t n = model->numCols;
  try {
    out->assign(x, x + n);
    out->push_back(0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int status = QV_STATUS_UNKNOWN;
  if (bnbsolve_resolve_with_integers_at(model, out->data(), &status) != QVERR_OK) return false;
  if (status != QV_STATUS_GLOBAL_OPTIMUM && status != QV_STATUS_OPTIMUM &&
      status != QV_STATUS_FEASIBLE && status != QV_STATUS_LOCAL_OPTIMUM)
    return false;
  int32_t errors = 0;
  const double o = QVcalObjective(model, out->data(), &errors);
  if (errors != 0 || !std::isfinite(o)) return false;
  // A local re-solve may end in another valley: only a point at least as
  // good replaces the candidate.
  if (sense * o > sense * objective + 1e-9 * (1.0 + std::fabs(objective))) return false;
  *outObjective = o;
  return true;
}

extern "C" QV_API int QVgetRoundMIPsolution(QuorvModel* pModel, double* padPrimal, double*,
                                            double* pdObjval, double* pdInfeas, int* pnStatus,
                                            int nReSolve) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  double obj = 0.0, infeas = 0.0;
  int status = QV_STATUS_FEASIBLE;
  try {
    return round_mip_solution(pModel, padPrimal, pdObjval != nullptr ? pdObjval : &obj,
                              pdInfeas != nullptr ? pdInfeas : &infeas,
                              pnStatus != nullptr ? pnStatus : &status, nReSolve);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
