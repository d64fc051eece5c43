// Brute force over the integer boxes of a small copy, for the tests of
// reductions that keep an optimum but not every point, and the seeded
// generator those tests draw their models from.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "presolve_work.h"

namespace presolvetest {

// The least min-form cost over the integer points of the box [lo, up]
// that hold every row and set no pair of literals joined by one of
// `edges` (literal j: column j at 1, j + n: column j at 0); NaN when no
// point does.
inline double brute_optimum(const WorkLp& lp, const std::vector<double>& lo,
                            const std::vector<double>& up,
                            const std::vector<std::pair<int32_t, int32_t>>& edges = {}) {
  const size_t n = lp.cols.size();
  std::vector<double> x(lo);
  double best = std::nan("");
  auto holds = [&](int32_t lit) {
    const size_t j = static_cast<size_t>(lit) % n;
    return lit < static_cast<int32_t>(n) ? x[j] == 1.0 : x[j] == 0.0;
  };
  while (true) {
    bool ok = true;
    for (size_t i = 0; i < lp.b.size() && ok; ++i) {
      double act = 0;
      for (size_t j = 0; j < n; ++j)
        for (const auto& e : lp.cols[j].e)
          if (e.first == static_cast<int>(i)) act += e.second * x[j];
      const char t = lp.types[i];
      ok = t == 'L' ? act <= lp.b[i] + 1e-9
                    : t == 'G' ? act >= lp.b[i] - 1e-9 : std::fabs(act - lp.b[i]) <= 1e-9;
    }
    for (const auto& e : edges)
      if (ok && holds(e.first) && holds(e.second)) ok = false;
    if (ok) {
      double z = 0;
      for (size_t j = 0; j < n; ++j) z += lp.sense * lp.cols[j].c * x[j];
      if (std::isnan(best) || z < best) best = z;
    }
    size_t j = 0;
    for (; j < n; ++j) {
      if (x[j] + 1 <= up[j]) {
        x[j] += 1;
        break;
      }
      x[j] = lo[j];
    }
    if (j == n) break;
  }
  return best;
}

inline double brute_optimum(const WorkLp& lp) {
  std::vector<double> lo, up;
  for (const Col& c : lp.cols) lo.push_back(c.l), up.push_back(c.u);
  return brute_optimum(lp, lo, up);
}

// The library's generator (state * 214013 + 2531011, bits 16 to 30): an
// integer in [lo, hi].
struct SeededInts {
  uint32_t state;
  int32_t operator()(int32_t lo, int32_t hi) {
    state = state * 214013u + 2531011u;
    return lo + static_cast<int32_t>((state >> 16) & 0x7fff) % (hi - lo + 1);
  }
};

}  // namespace presolvetest
