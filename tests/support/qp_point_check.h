// The check of a quadratic model's point in the model's own data, for the
// tests and the benchmarks: read back through the public calls, the largest
// violation of a row or a bound (each relative to max(1, |bound|)) and the
// objective ½xᵀQx + cᵀx + c₀ computed afresh.
#pragma once

#include <vector>

struct QuorvModel;

namespace mpstest {

struct PointCheck {
  bool read = false;       // the model's data and the point could be read
  double violation = 0.0;  // largest relative row or bound violation
  double objective = 0.0;  // in the model's sense and units
};

PointCheck check_qp_point(QuorvModel* model, const std::vector<double>& x);

}  // namespace mpstest
