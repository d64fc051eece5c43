#include "mip_assign_model.h"

#include "bench_rng.h"

#include <cstddef>

namespace {

constexpr int kResources = 5;
constexpr int kCopies = 10;
constexpr int kMaxWeight = 20;
constexpr int kMaxCost = 100;
constexpr double kCapacityShare = 0.4;

}  // namespace

AssignModel make_assign_model(int columns) {
  AssignModel a;
  a.resources = kResources;
  a.copies = kCopies;
  a.tasks = columns / (kResources * kCopies);
  if (a.tasks < 1) a.tasks = 1;
  a.rows = a.tasks + a.resources;
  a.cols = a.tasks * a.resources * a.copies;
  BenchRng rng;
  std::vector<double> weight(static_cast<size_t>(a.tasks));
  double total = 0;
  for (double& w : weight) {
    w = 1 + rng.below(kMaxWeight);
    total += w;
  }
  // Rows 0 .. tasks-1: each task once; then one capacity row per resource.
  a.rhs.assign(static_cast<size_t>(a.rows), 1.0);
  a.row_type.assign(static_cast<size_t>(a.rows), 'E');
  const double capacity = static_cast<double>(static_cast<long>(kCapacityShare * total) + 1);
  for (int r = 0; r < a.resources; ++r) {
    a.rhs[static_cast<size_t>(a.tasks + r)] = capacity;
    a.row_type[static_cast<size_t>(a.tasks + r)] = 'L';
  }
  a.start.reserve(static_cast<size_t>(a.cols) + 1);
  a.index.reserve(2 * static_cast<size_t>(a.cols));
  a.value.reserve(2 * static_cast<size_t>(a.cols));
  a.cost.reserve(static_cast<size_t>(a.cols));
  for (int t = 0; t < a.tasks; ++t)
    for (int r = 0; r < a.resources; ++r) {
      const double c = 1 + rng.below(kMaxCost);
      for (int k = 0; k < a.copies; ++k) {
        a.start.push_back(static_cast<int>(a.index.size()));
        a.index.push_back(t);
        a.value.push_back(1.0);
        a.index.push_back(a.tasks + r);
        a.value.push_back(weight[static_cast<size_t>(t)]);
        a.cost.push_back(c);
      }
    }
  a.start.push_back(static_cast<int>(a.index.size()));
  return a;
}

int load_assign_model(QuorvModel* model, const AssignModel& a) {
  std::vector<double> lower(static_cast<size_t>(a.cols), 0.0), upper(static_cast<size_t>(a.cols), 1.0);
  std::vector<char> types = a.row_type;
  const int rc = QVloadLPData(model, a.rows, a.cols, 1, 0.0, a.cost.data(), a.rhs.data(),
                              types.data(), static_cast<int>(a.index.size()), a.start.data(),
                              nullptr, a.value.data(), a.index.data(), lower.data(), upper.data());
  if (rc != 0) return rc;
  std::vector<char> vt(static_cast<size_t>(a.cols), 'B');
  return QVloadVarType(model, vt.data());
}
