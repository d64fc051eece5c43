#pragma once

#include <string>
#include <vector>

#include "p0548_optimum.h"

// The columns at 1 in an optimal point of p0033 (objective 3089) and of
// lseu (1120), as cbc reports them; all others are 0.
inline constexpr int kP0033OptimalOnes[] = {0,  6,  7,  9,  13, 17, 18, 21,
                                            23, 24, 25, 26, 27, 28, 29};
inline constexpr int kLseuOptimalOnes[] = {0, 1, 6, 13, 26, 33, 38, 43, 50, 52, 63, 65, 85};

// The optimal point of a sample of n columns, empty for an unknown name.
inline std::vector<double> sample_optimal_point(const std::string& name, int n) {
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  auto set = [&](const auto& ones) {
    for (int j : ones) x[static_cast<size_t>(j)] = 1.0;
  };
  if (name == "p0033") set(kP0033OptimalOnes);
  else if (name == "lseu") set(kLseuOptimalOnes);
  else if (name == "p0548") set(kP0548OptimalOnes);
  else x.clear();
  return x;
}
