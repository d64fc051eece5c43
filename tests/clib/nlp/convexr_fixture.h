// Shared by the relaxation tests: whether the relaxed model stays feasible
// with some of its columns fixed.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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
