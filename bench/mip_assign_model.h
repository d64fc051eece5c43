// A generated assignment-like MIP whose columns come in groups of identical
// patterns, for timing the presolve's grouping of duplicate columns: every
// task is given to exactly one resource, every resource has a weight
// capacity, and each (task, resource) pair is offered by `copies`
// interchangeable binary columns (same rows, same coefficients, same cost).
#pragma once

#include "quorv.h"

#include <vector>

struct AssignModel {
  int tasks = 0, resources = 0, copies = 0;
  int rows = 0, cols = 0;
  // Column-wise: column j has its entries at start[j] .. start[j + 1] - 1.
  std::vector<int> start, index;
  std::vector<double> value, cost, rhs;
  std::vector<char> row_type;
};

// About `columns` columns: 5 resources, 10 copies, columns / 50 tasks (at
// least one). Task weights 1..20, costs 1..100 per pair, from the library's
// generator with a fixed seed; each resource may carry 40% of all weight,
// so that the cheapest choice of most tasks stays open.
AssignModel make_assign_model(int columns);

// Loads it into an empty model as a minimization with binary columns;
// 0 or the library's error code.
int load_assign_model(QuorvModel* model, const AssignModel& a);

// A set-partitioning model of about `rows` rows (a multiple of 4): the rows
// come in blocks of four, each block offered every column pattern over its
// own rows (the whole block, the pairs, the singletons) with costs 1..100,
// plus one column over two neighbouring blocks per block; every row is
// covered exactly once.
AssignModel make_set_partition_model(int rows);

// A facility-location model of about `rows` rows: `rows` / 11 facilities,
// ten customers per facility, each customer served by exactly one of five
// facilities it may use (binary assignment columns, costs 1..100); every
// facility has an open column (cost 1..50) and a row allowing its
// assignments only when it is open (at most 25 customers).
AssignModel make_facility_model(int rows);

// A wide multidimensional knapsack: `rows` capacity rows over `per_row` x
// (rows + 1) binary columns (so that columns / (rows + 1) = per_row), each
// column in every row with chance 1/2 at weight 1..30, its value 1..100 as a
// cost of minus that; each row may carry 30% of its weight. Every row is
// built afresh from one fixed seed per size.
AssignModel make_wide_knapsack_model(int rows, int per_row);
