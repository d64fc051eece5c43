// Exact solve of small pure-integer models (or components) whose integer
// columns have tiny ranges: a dynamic programme over the integer columns in
// a band order, whose states carry the partial activities of the rows that
// are open (touched by a column taken and by one still to come).
#pragma once

#include <cstdint>
#include <vector>

struct BnbState;

// Outcome of the programme (the status word).
constexpr int32_t FRONTIER_SOLVED = 0;       // the point and the objective are valid
constexpr int32_t FRONTIER_NO_SLOT = 1;      // more rows open at once than there are slots
constexpr int32_t FRONTIER_STORE_FULL = 2;   // the state store overflowed
constexpr int32_t FRONTIER_UNSUITED = 3;     // unsuitable model, history full, or no memory
constexpr int32_t FRONTIER_INFEASIBLE = 7;   // no state survived: no feasible choice

// Row label of a row that binds nothing (a free row, or one made free by a
// free slack column).
constexpr int32_t FRONTIER_ROW_FREE = INT32_MIN;

// Store sizes per unit of the factor f.
constexpr int32_t FRONTIER_STATES_PER_F = 15000;
constexpr int32_t FRONTIER_HISTORY_PER_F = 25000;
constexpr int32_t FRONTIER_SLOTS_PER_V = 16;

// Sort record of the band order: a column and its key.
struct FrontierKey {
  int32_t column;
  int32_t key;
};

// What the preparation leaves for the programme.
struct FrontierPrep {
  std::vector<int32_t> int_cols;    // unfixed integer columns, in band order
  std::vector<int32_t> slack_cols;  // per row: its slack column, or -1
  std::vector<int32_t> labels;      // per row: sense times (row + 1), +-(slack + 1), or free
  std::vector<int32_t> row_counts;  // per row: unfixed integer columns in it
  double obj_const = 0.0;           // cost of the fixed columns at their bounds
};

// Checks that the model suits the programme and prepares it: row labels,
// slacks (rhs is moved in place by each slack's finite bound), the integer
// column list in band order. lower/upper/rhs/obj are over the working
// model's columns and rows, rhs net of fixed columns. Returns 1 when the
// model suits the method, else 0.
int tklsknap_frontier_dp_prepare(const BnbState* state, const double* lower, const double* upper,
                                 double* rhs, const double* obj, int32_t f, FrontierPrep* prep);

// Sorts the listed integer columns into the band order: sparse columns by
// ascending key (those touching GUB or plant-location rows first), columns
// with more than 5 entries last in list order. keys holds count records.
void tklsknap_order_frontier_columns(const BnbState* state, const int32_t* row_counts,
                                     int32_t* columns, int32_t count, FrontierKey* keys);

// Solves the model (or the component that the bounds leave unfixed) exactly.
// rhs is net of the fixed columns. On status 0, x holds every column's value
// and *objective the sum of obj_j x_j over all columns. f is 1, or 10 for
// the larger stores. time_limit is the progress check's (-1 none; -2 skips
// the check). Returns 0, 2001 (status 3), 2017 or 2023.
int tklsknap_row_frontier_dp(BnbState* state, const double* lower, const double* upper,
                             const double* rhs, const double* obj, double* x, double* objective,
                             int32_t f, int32_t* status, int32_t time_limit);
