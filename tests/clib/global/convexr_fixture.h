// Shared by the relaxation tests: the relaxed model solved with some of its
// columns fixed.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "quorv.h"

// Fixes each column of `fix` at its value and solves; true when the model
// is still feasible (an optimum is found).
inline bool feasible(QuorvModel* m, const std::vector<std::pair<int, double>>& fix) {
  for (const auto& [j, v] : fix) {
    EXPECT_EQ(QVmodifyLowerBounds(m, 1, &j, &v), 0);
    EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &v), 0);
  }
  int status = -1;
  EXPECT_EQ(QVsolveMIP(m, &status), 0);
  return status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM;
}

// Solves with the columns in `fix` fixed; the solution, or empty when the
// solve found no optimum.
inline std::vector<double> solve_fixed(QuorvModel* m,
                                       const std::vector<std::pair<int, double>>& fix) {
  for (const auto& [j, v] : fix) {
    EXPECT_EQ(QVmodifyLowerBounds(m, 1, &j, &v), 0);
    EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &v), 0);
  }
  int status = -1;
  if (QVsolveMIP(m, &status) != 0 ||
      (status != QV_STATUS_OPTIMUM && status != QV_STATUS_GLOBAL_OPTIMUM))
    return {};
  std::vector<double> x(static_cast<size_t>(m->numCols));
  EXPECT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
  return x;
}
