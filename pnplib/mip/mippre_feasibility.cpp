// The feasibility measures of a MIP point over the model's rows, nonlinear
// rows included, and the final point's rounding: values into their bounds
// and integer values onto their integers, kept only when no row gets worse
// than the point's own violation and the objective gets no worse.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/lp/mippresl_record.h"

namespace {

// The point's largest row violation from its slacks, the rounding noise of
// linear rows cleared. 0, or an error code when the rows cannot be
// evaluated there.
int row_violation_at(QuorvModel* model, const double* x, std::vector<double>* slacks,
                     double* violation) {
  int32_t errors = 0;
  // Nonlinear rows are measured with their nonlinear parts: without them
  // their slacks say nothing about the point.
  const int rc = QVcalSlacks(model, x, slacks->data(), &errors, 0, 0);
  if (rc != 0) return rc;
  if (errors != 0) return 2015;
  mippre_clear_rounding_noise(model, x, slacks->data());
  *violation = mippre_max_row_violation_model(model, slacks->data());
  return 0;
}

}  // namespace

int mippre_solution_infeasibilities(QuorvModel* model, double* x, double* pfeas, double* intfeas,
                                    double* objval) {
  *pfeas = 0;
  *intfeas = 0;
  const int32_t n = model->numCols;
  std::vector<double> slacks(static_cast<size_t>(model->numRows) + 1, 0.0);
  double v = 0.0;
  const int rc = row_violation_at(model, x, &slacks, &v);
  if (rc != 0) return rc;
  // The rounding: each value into its bounds, an integer value below 1e8
  // onto the nearest integer within its integer bounds.
  const MipParamBlock* mp = model->MIPPam;
  const double zero_tol = mp != nullptr ? mp->zeroTol : 1e-10;
  BbIpData ip{};
  const bool integers = model->colTypes != nullptr &&
                        bbipdata_build(model, nullptr, 0, 0, 0, zero_tol,
                                       mp != nullptr ? mp->intTol : 1e-6, &ip, 1, nullptr) == 0;
  std::vector<double> rounded(x, x + n);
  bool changed = false;
  for (int32_t j = 0; j < n; ++j) {
    double r = x[j];
    if (x[j] < model->lower[j]) {
      v = std::max(v, model->lower[j] - x[j]);
      r = model->lower[j];
    } else if (x[j] > model->upper[j]) {
      v = std::max(v, x[j] - model->upper[j]);
      r = model->upper[j];
    }
    const int32_t k = integers ? ip.col_to_int[j] : -1;
    if (k >= 0 && std::fabs(x[j]) < 1e8) {
      r = mippre_round_value(x[j]);
      if (ip.int_lower[k] != BB_INT_MINUS_INF) r = std::max(r, static_cast<double>(ip.int_lower[k]));
      if (ip.int_upper[k] != BB_INT_PLUS_INF) r = std::min(r, static_cast<double>(ip.int_upper[k]));
    }
    rounded[j] = r;
    changed = changed || r != x[j];
  }
  if (integers) bbipdata_free(&ip);
  if (changed) {
    // The rounded point replaces x only when its rows are no worse than
    // x's largest violation and its objective is no worse either.
    int32_t errs = 0;
    const double obj = QVcalObjective(model, x, &errs);
    const double obj2 = errs == 0 ? QVcalObjective(model, rounded.data(), &errs) : 0.0;
    double v2 = 0.0;
    if (errs == 0 && row_violation_at(model, rounded.data(), &slacks, &v2) == 0) {
      const double sense = model->objSense == -1 ? -1.0 : 1.0;
      if (v2 <= v && sense * obj2 < sense * obj + std::fabs(obj) * zero_tol) {
        std::copy(rounded.begin(), rounded.end(), x);
        if (objval != nullptr) *objval = obj2;
        v = v2;
      }
    }
  }
  double worst = 0.0;
  if (model->colTypes != nullptr)
    for (int32_t j = 0; j < n; ++j)
      if (model->colTypes[j] != 'C' && std::fabs(x[j]) < 1e8)
        worst = std::max(worst, std::fabs(x[j] - mippre_round_value(x[j])));
  *pfeas = v;
  *intfeas = worst;
  return 0;
}
