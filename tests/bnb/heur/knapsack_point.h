// What the tests of the knapsack-shaped solves share: the outcome of a
// solve, the model's bounds, costs and right-hand sides as the callers pass
// them, and a row check of the reported point in the model's own terms.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb_test_model.h"

namespace bnbtest {

struct KnapsackOutcome {
  int rc = -1;
  int32_t status = -1;
  double obj = 0.0;
  std::vector<double> x;
};

// Column bounds and costs of the model.
struct ColumnData {
  std::vector<double> lower, upper, cost;
  explicit ColumnData(const Lp& lp) {
    for (const Col& col : lp.cols)
      lower.push_back(col.lower), upper.push_back(col.upper), cost.push_back(col.cost);
  }
};

// Right-hand sides net of the fixed columns, as the callers pass them.
inline std::vector<double> net_rhs(const Lp& lp) {
  std::vector<double> b;
  for (const Row& r : lp.rows) {
    double v = r.rhs;
    for (const auto& [j, a] : r.entries)
      if (lp.cols[j].lower == lp.cols[j].upper) v -= a * lp.cols[j].lower;
    b.push_back(v);
  }
  return b;
}

// Whether x holds the row within 1e-7 scaled by 1 + |rhs|; a free row
// always holds.
inline bool row_holds(const Row& r, const std::vector<double>& x) {
  double act = 0.0;
  for (const auto& [j, a] : r.entries) act += a * x[j];
  const double tol = 1e-7 * (1.0 + std::fabs(r.rhs));
  if (r.type == 'L') return act <= r.rhs + tol;
  if (r.type == 'G') return act >= r.rhs - tol;
  if (r.type == 'E') return std::fabs(act - r.rhs) <= tol;
  return true;
}

}  // namespace bnbtest
