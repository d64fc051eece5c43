// Probing of integer columns in the MIP presolve copy: the orders of
// literals and keyed candidates, and the per-row slack thresholds that let a
// probe side pass over rows whose slack cannot tighten any of their columns.
#pragma once

#include <cstdint>

struct BbLpData;
struct BbIpData;

// qsort order of ints that name literals: an entry x < 0 stands for the
// complement of column -x-1 and sorts as that column; ascending, the two
// literals of one column compare equal. Also applied to records whose first
// field is such an int.
int compare_literals_by_column(const void* a, const void* b);

// qsort order of {index, key} int pairs: key ascending, ties by index
// ascending.
int compare_pairs_by_key(const void* a, const void* b);

// For every row of the copy, how far the slack of its less-or-equal reading
// (le_slack_threshold) and of its greater-or-equal reading
// (ge_slack_threshold) may shrink before the row can tighten a bound of one
// of its unfixed columns: 0 when a column's bound on the side the row would
// bound is infinite, 1e30 when the row can bound nothing on that side (two
// or more infinite contributions, removed rows, rows with nonlinear terms).
// Integer columns take their bounds from the integer data. Stale rows are
// recomputed first.
void probe_row_slack_thresholds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                const double* upper, const double* row_rhs,
                                double* ge_slack_threshold, double* le_slack_threshold,
                                const int32_t* col_nrows);
