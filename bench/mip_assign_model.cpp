/*
 * Builds synthetic binary programs for the benchmark and loads them into the solver. The builders
 * fill an AssignModel column by column: a column's offset into `index` is pushed first, then its
 * entries and its cost, and one last offset closes the matrix. Random draws come from a generator
 * local to each call, so equal arguments give equal models, and reordering draws changes every
 * later number. The loader passes the finished arrays on and then marks the columns binary.
 */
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
  // Integer division rounds down: 1049 columns give 20 tasks and so 1000 columns, while 30 would
  // give 0 tasks and is raised to 1, which makes 50 columns.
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
  // The share is cut to a whole number before 1 is added, so a total weight of 101 gives 40.4,
  // then 40, then a capacity of 41.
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
      // Drawn once per (task, resource) pair, outside the loop over copies. A draw inside that
      // loop would give the copies different costs, and they would no longer be identical columns.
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
  // The closing offset: column j ends where start[j + 1] begins, so the last column needs this
  // entry too.
  a.start.push_back(static_cast<int>(a.index.size()));
  return a;
}

// Expects a finished model, with cols + 1 offsets in `start`. The column types are set only once
// the matrix has loaded; a failure there is returned at once.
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

namespace {

// Appends a binary column with entries `rows` (coefficient `values`, or 1).
void add_column(AssignModel* a, const std::vector<int>& rows, const std::vector<double>& values,
                double cost) {
  // Must run before the entries are pushed, since it records where they begin. The closing offset
  // is left to the caller, to be added once after the last column.
  a->start.push_back(static_cast<int>(a->index.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    a->index.push_back(rows[k]);
    // A non-empty `values` must be at least as long as `rows`, as both are read at the same
    // position.
    a->value.push_back(values.empty() ? 1.0 : values[k]);
  }
  a->cost.push_back(cost);
  ++a->cols;
}

// The patterns and the linking columns below spell out row offsets 0 to 3, so this value cannot
// change without them.
constexpr int kBlock = 4;
constexpr int kChoices = 5;
constexpr int kCustomersPerFacility = 10;
constexpr int kFacilityLimit = 25;
constexpr int kMaxOpenCost = 50;

}  // namespace

AssignModel make_set_partition_model(int rows) {
  AssignModel a;
  const int blocks = rows / kBlock < 1 ? 1 : rows / kBlock;
  a.rows = blocks * kBlock;
  a.rhs.assign(static_cast<size_t>(a.rows), 1.0);
  a.row_type.assign(static_cast<size_t>(a.rows), 'E');
  BenchRng rng;
  // The four singletons alone can cover a block, so the model has a solution whatever the costs.
  const std::vector<std::vector<int>> patterns = {{0, 1, 2, 3}, {0, 1}, {2, 3}, {0, 2}, {1, 3},
                                                  {0}, {1}, {2}, {3}};
  for (int b = 0; b < blocks; ++b) {
    const int first = b * kBlock;
    for (const std::vector<int>& p : patterns) {
      std::vector<int> at;
      for (int k : p) at.push_back(first + k);
      add_column(&a, at, {}, 1 + rng.below(kMaxCost));
    }
    // With a single block the neighbour would be the block itself, and the column would only
    // repeat the whole-block pattern.
    if (blocks > 1) {
      // The last block wraps round to the first: with 3 blocks, block 2 links its rows 10 and 11
      // to rows 0 and 1.
      const int next = ((b + 1) % blocks) * kBlock;
      add_column(&a, {first + 2, first + 3, next, next + 1}, {}, 1 + rng.below(kMaxCost));
    }
  }
  a.start.push_back(static_cast<int>(a.index.size()));
  return a;
}

AssignModel make_facility_model(int rows) {
  AssignModel a;
  const int facilities = rows / (kCustomersPerFacility + 1) < 1 ? 1 : rows / (kCustomersPerFacility + 1);
  const int customers = facilities * kCustomersPerFacility;
  a.tasks = customers;
  a.resources = facilities;
  a.rows = customers + facilities;
  // Rows 0 .. customers-1: each customer once; then per facility
  // "assigned - limit * open <= 0".
  a.rhs.assign(static_cast<size_t>(a.rows), 1.0);
  a.row_type.assign(static_cast<size_t>(a.rows), 'E');
  for (int f = 0; f < facilities; ++f) {
    a.rhs[static_cast<size_t>(customers + f)] = 0.0;
    a.row_type[static_cast<size_t>(customers + f)] = 'L';
  }
  BenchRng rng;
  for (int c = 0; c < customers; ++c) {
    // Its own facility and four more nearby ones, all different.
    const int home = c / kCustomersPerFacility;
    // With fewer than five facilities there are only that many to choose from.
    const int choices = facilities < kChoices ? facilities : kChoices;
    for (int k = 0; k < choices; ++k) {
      const int f = (home + k * (1 + static_cast<int>(rng.below(3)))) % facilities;
      bool seen = false;
      for (int j = a.start.empty() ? 0 : static_cast<int>(a.start.size()) - k; j < static_cast<int>(a.start.size()); ++j)
        seen = seen || a.index[static_cast<size_t>(a.start[static_cast<size_t>(j)] + 1)] == customers + f;
      if (seen) continue;
      add_column(&a, {c, customers + f}, {1.0, 1.0}, 1 + rng.below(kMaxCost));
    }
  }
  // The limit sits on the left side as -25: a closed facility leaves "assigned <= 0", an open one
  // "assigned <= 25". These columns follow all the assignment columns.
  for (int f = 0; f < facilities; ++f)
    add_column(&a, {customers + f}, {-static_cast<double>(kFacilityLimit)}, 1 + rng.below(kMaxOpenCost));
  a.start.push_back(static_cast<int>(a.index.size()));
  return a;
}

AssignModel make_wide_knapsack_model(int rows, int per_row) {
  constexpr int kWideMaxWeight = 30;
  constexpr double kWideCapacityShare = 0.3;
  AssignModel a;
  a.rows = rows;
  a.cols = per_row * (rows + 1);
  BenchRng rng;
  // Replaces the generator's starting state with one made from the size, so each size gets its own
  // repeatable numbers: 2 rows at 128 per row give 15966.
  rng.state = static_cast<uint32_t>(rows * 7919 + per_row);
  std::vector<double> total(static_cast<size_t>(rows), 0.0);
  for (int j = 0; j < a.cols; ++j) {
    a.start.push_back(static_cast<int>(a.index.size()));
    for (int i = 0; i < rows; ++i) {
      // A column may miss every row. It then has no entries and its offset equals the next one,
      // but it still gets a cost.
      if (rng.below(2) == 0) continue;
      const double w = 1 + rng.below(kWideMaxWeight);
      a.index.push_back(i);
      a.value.push_back(w);
      total[static_cast<size_t>(i)] += w;
    }
    a.cost.push_back(-(1.0 + rng.below(kMaxCost)));
  }
  a.start.push_back(static_cast<int>(a.index.size()));
  a.row_type.assign(static_cast<size_t>(rows), 'L');
  // Capacities wait until all columns exist, because they depend on the row totals. A total of 101
  // gives 30.3, then 30, then 30.5; as weights are whole numbers, no binary point can meet a row
  // with equality.
  for (int i = 0; i < rows; ++i)
    a.rhs.push_back(static_cast<double>(static_cast<long>(kWideCapacityShare * total[static_cast<size_t>(i)])) + 0.5);
  return a;
}
