// Filed cuts checked over the continuous part of a mixed model: for every
// assignment of the integer columns an LP pushes the continuous columns
// against the cut; a cut that the LP can violate cuts off a feasible point.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bnb_lp.h"
#include "bnb_test_model.h"
#include "quorv.h"

namespace bnbtest {

// Every cut filed while the recorder is installed.
struct FiledCut {
  std::string tag;
  int32_t sense;
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};
struct Recorder {
  std::vector<FiledCut> cuts;
};
inline void record_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
                const int32_t* index, const double* value) {
  auto* r = static_cast<Recorder*>(user);
  r->cuts.push_back(FiledCut{tag != nullptr ? tag : "?", sense, rhs,
                             std::vector<int32_t>(index, index + nnz),
                             std::vector<double>(value, value + nnz)});
}
inline void record_bound(void*, int32_t, int32_t, double) {}

// The largest violation of the cut over the model's points whose integer
// columns take the values of `ints` (continuous columns free in their
// bounds): an LP over the continuous part. -1e30 when the assignment has no
// feasible point.
inline double worst_violation(const Lp& lp, const std::vector<double>& ints, const FiledCut& c) {
  Lp fixed = lp;
  for (auto& col : fixed.cols) col.cost = 0.0;
  size_t k = 0;
  for (auto& col : fixed.cols) {
    if (col.type == 'C') continue;
    col.lower = col.upper = ints[k++];
    col.type = 'C';
  }
  // Minimise -sense * (a x): the cut's activity pushed against it.
  const double sg = c.sense < 0 ? -1.0 : 1.0;
  for (size_t e = 0; e < c.index.size(); ++e) {
    if (c.index[e] >= static_cast<int32_t>(fixed.cols.size())) return 1e30;  // not structural
    fixed.cols[c.index[e]].cost -= sg * c.value[e];
  }
  bnbtest::ModelHolder h;
  if (bnbtest::load(h.get(), fixed) != 0) return 1e30;
  int status = 0;
  if (QVoptimize(h.get(), 0, &status) != 0) return 1e30;
  if (status == QV_STATUS_INFEASIBLE) return -1e30;
  if (status != QV_STATUS_OPTIMUM && status != QV_STATUS_GLOBAL_OPTIMUM) return 1e30;
  double obj = 0.0;
  QVgetInfo(h.get(), QV_DINFO_POBJ, &obj);
  return -obj - sg * c.rhs;
}

// Every integer assignment of the model's grid (binaries and small integers).
inline std::vector<std::vector<double>> integer_grid(const Lp& lp) {
  std::vector<std::pair<double, double>> range;
  for (const Col& c : lp.cols)
    if (c.type != 'C') range.push_back({c.lower, c.upper});
  std::vector<std::vector<double>> out;
  std::vector<double> at(range.size());
  for (size_t i = 0; i < range.size(); ++i) at[i] = range[i].first;
  for (;;) {
    out.push_back(at);
    size_t i = 0;
    while (i < range.size() && ++at[i] > range[i].second) {
      at[i] = range[i].first;
      ++i;
    }
    if (i == range.size()) break;
  }
  return out;
}

// The first filed cut that cuts off a feasible point, or "".
inline std::string first_invalid(const Lp& lp, const Recorder& rec) {
  const auto grid = integer_grid(lp);
  for (const FiledCut& c : rec.cuts)
    for (const auto& ints : grid) {
      const double v = worst_violation(lp, ints, c);
      if (v > 1e-6 * (1.0 + std::fabs(c.rhs))) {
        std::string p;
        for (double d : ints) p += std::to_string(static_cast<int>(d)) + " ";
        return c.tag + " cut cuts off a point with integers " + p;
      }
    }
  return "";
}

}  // namespace bnbtest
