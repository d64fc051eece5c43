// The feasibility measures of a MIP point over the model's rows, nonlinear
// rows included.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "clib/base/model.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/lp/mippresl_record.h"

int mippre_solution_infeasibilities(QuorvModel* model, const double* x, double* pfeas,
                                    double* intfeas) {
  *pfeas = 0;
  *intfeas = 0;
  std::vector<double> slacks(static_cast<size_t>(model->numRows) + 1, 0.0);
  int32_t errors = 0;
  // Nonlinear rows are measured with their nonlinear parts: without them
  // their slacks say nothing about the point.
  const int rc = QVcalSlacks(model, x, slacks.data(), &errors, 0, 0);
  if (rc != 0) return rc;
  if (errors != 0) return 2015;
  mippre_clear_rounding_noise(model, x, slacks.data());
  double v = mippre_max_row_violation_model(model, slacks.data());
  double worst = 0.0;
  for (int32_t j = 0; j < model->numCols; ++j) {
    v = std::max(v, model->lower[j] - x[j]);
    v = std::max(v, x[j] - model->upper[j]);
    if (model->colTypes != nullptr && model->colTypes[j] != 'C' && std::fabs(x[j]) < 1e8)
      worst = std::max(worst, std::fabs(x[j] - std::round(x[j])));
  }
  *pfeas = v;
  *intfeas = worst;
  return 0;
}
