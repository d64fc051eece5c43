// Pairs of parallel columns: two columns whose coefficients are proportional
// (a_j = r * a_k in every row they share) either merge into one column, when
// their costs stand in the same proportion, or one dominates the other, which
// is then fixed at a bound. The parallel singletons of one row and the
// duplicate-column step share these rules; only how each finds its pairs and
// how a merge updates the row activities differs.
#pragma once

#include <cstdint>

#include "pnplib/lp/genpre.h"

// Sets a column bound, keeping the rows' activity sums in step.
void genpre_set_col_lower(LpPresolveWork* work, int32_t col, double v);
void genpre_set_col_upper(LpPresolveWork* work, int32_t col, double v);

// Whether each finite bound of a column is needed: a bound is not needed
// when one of the column's rows implies a bound at least as tight. The
// implied bounds start at the column's own.
void genpre_column_implied_bounds(LpPresolveWork* work, int32_t col, int32_t* lower_needed,
                                  int32_t* upper_needed, double* implied_lower,
                                  double* implied_upper);

// One walk over a list of parallel columns. `ratio(j, k)` gives a_j / a_k;
// `merge_rows(j, k, old bounds of k)` moves the row activities after column
// j merged into k; `proportional_zero_rule` switches on the rule that the
// parallel singletons apply to nearly zero proportional costs.
struct ColumnPairWalk {
  LpPresolveWork* work;
  PresolveRecord* record;
  PresolveCounts* counts;
  int32_t* list;
  int32_t count;
  bool proportional_zero_rule;
  double (*ratio)(const LpPresolveWork* work, int32_t j, int32_t k, void* data);
  void (*merge_rows)(LpPresolveWork* work, int32_t j, int32_t k, double r, double lk,
                     double uk, void* data);
  void* data;
};

// Runs the pair rules over the list: 0 nothing changed, 1 changed, -2 a
// column must go to a missing bound, 3 an undo reservation failed. The list
// loses the columns fixed as the second member of a pair (`count` shrinks).
int genpre_reduce_column_pairs(ColumnPairWalk* walk);
