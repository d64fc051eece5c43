// Parallel and duplicate columns of the MIP presolve copy: the merging of
// parallel singleton columns of one row, the duplicate-column pass ("dcp")
// with its continuous, set-row and integer steps, and the helpers they
// share. Results follow the presolve convention: 0 nothing changed, 1
// changed, 3 an undo record could not get memory, -2 a column that its cost
// drives without limit (a ray: the driver settles infeasible against
// unbounded on the unreduced model), -1 infeasible.
//
// Every reduction is one of two kinds, named at its code:
//   primal - every feasible point of the reduced model maps back to a
//            feasible point of the model with the same objective (merges);
//   dual   - an optimum is kept, other feasible points may be cut off
//            (dominated columns fixed or bounded).
//
// Files:
//   mipdub_compare.cpp            sort order of (key, value) records
//   mipdub_implied_bounds.cpp     bounds a column's rows imply for it
//   mipdub_merge_record.cpp       the undo record of two merged columns
//   mipdub_merge_columns.cpp      merging two parallel columns, fixing one
//   mipdub_singletons.cpp         parallel singleton columns of one row
//   mipdub_set_rows.cpp           integer duplicates in set rows
//   mipdub_pair_dominance.cpp     pairwise dominance of integer columns
//   mipdub_identical.cpp          covering rows and sum bounds of identical columns
//   mipdub_singleton_binaries.cpp duplicate binaries of one row
//   mipdub_knapsack_bound.cpp     the knapsack bound of a split free integer
//   mipdub_integer_columns.cpp    integer parallel columns
//   mipdub_duplicate_columns.cpp  the pass and its continuous step
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct MipParamBlock;

// No column is fixed at a bound this large by a dual argument: the simplex
// reads such a bound as infinite, and a value of 1e20 summed into a row's
// activity swamps every other term, so the presolve after it can call a
// feasible model infeasible. A reduction that would fix there leaves the
// model to the search instead, as for a column its cost drives without
// limit.
constexpr double MIPDUB_HUGE_FIXING = 1e15;

// Sort record of mipdub_compare_by_value: a key and a value.
struct MipdubKeyValue {
  int32_t key;
  double value;
};
// Ascending by value, values within 1e-10 counting as equal, then ascending
// by key (qsort form). Only for records whose values are spread far apart
// or equal; std::sort needs a strict order and gets one by key when values
// tie.
int mipdub_compare_by_value(const void* a, const void* b);
// The same as a strict "less" for std::sort: values are first snapped to
// tie groups, so the order stays transitive.
void mipdub_sort_by_value(MipdubKeyValue* records, int32_t count);

// The bounds column c's rows imply for it. lower_needed (upper_needed) is
// 1 when the column's lower (upper) bound is finite and no row implies it.
void mipdub_column_implied_bounds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                  const double* upper, const double* rhs,
                                  const int32_t* col_nrows, int32_t c, int32_t* lower_needed,
                                  int32_t* upper_needed, double* implied_lower,
                                  double* implied_upper);

// Merging (mipdub_merge_columns.cpp). Column t = R * column v in every live
// row (t's coefficient over v's is R); t stays and stands for
// z = R * x_t + x_v with v's coefficients and v's cost. 1 merged, 3 the
// undo record could not grow.
PassResult mipdub_merge_continuous_columns(MipPresolveWork* work, PresolveRecord* record,
                                           PresolveCounts* counts, int32_t t, int32_t v, double R);
// The same for two integer columns (|R| = 1, or R = 2 with t binary); the
// record's literal is ~t and the split gives integers.
PassResult mipdub_merge_integer_columns(MipPresolveWork* work, PresolveRecord* record,
                                        PresolveCounts* counts, int32_t t, int32_t v, double R);
// Fixes a continuous column at value (its lower or its upper bound) and
// removes it with its undo record. 1, or 3.
PassResult mipdub_fix_continuous_at_bound(MipPresolveWork* work, PresolveRecord* record,
                                          PresolveCounts* counts, int32_t col, double value);
// Fixes an integer column at value (its lower or its upper bound) and
// removes it with its undo record. 0, or 3.
PassResult mipdub_fix_integer_at_bound(int32_t col, double value, MipPresolveWork* work,
                                       PresolveRecord* record, PresolveCounts* counts);
// Lowers an integer column's upper bound (raises its lower bound) to
// value, with the activity updates. No undo record: the column stays.
void mipdub_set_integer_upper(MipPresolveWork* work, int32_t col, double value);
void mipdub_set_integer_lower(MipPresolveWork* work, int32_t col, double value);

// The dominance table of two parallel columns (column t = R * column v,
// D the min-form cost t saves over R copies of v): which column goes to
// which bound. Returns 0 when no line applies, else 1 with *fix_t set when
// t is the column to fix, and *value the bound.
struct MipdubBoundStatus {
  int32_t lower_needed;
  int32_t upper_needed;
};
int mipdub_dominance_table(const MipPresolveWork* work, int32_t t, int32_t v, double D, double R,
                           const MipdubBoundStatus& st, const MipdubBoundStatus& sv,
                           int32_t* fix_t, double* value);

// Parallel singleton columns of one row (the list is reordered in place).
int mipdub_merge_singleton_columns(MipPresolveWork* work, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int32_t count, int32_t* list);
PassResult mipdub_merge_integer_pairs(MipPresolveWork* work, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* counts,
                                      int32_t count, int32_t* list);
PassResult mipdub_merge_continuous_pairs(MipPresolveWork* work, PresolveRecord* record,
                                         const MipParamBlock* params, PresolveCounts* counts,
                                         int32_t count, int32_t* list);

// Integer members of one pattern group whose rows are all set rows.
PassResult mipdub_reduce_set_row_duplicates(MipPresolveWork* work, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t* count, int32_t* members);
// Pairwise dominance of two integer columns with the same rows: 0 (a bound
// may have moved: *changed then 1), 1 a column was fixed, 3.
PassResult mipdub_pair_dominance(int32_t t, int32_t v, MipPresolveWork* work,
                                 PresolveRecord* record, const MipParamBlock* params,
                                 PresolveCounts* counts, int32_t* changed);
// Identical integer columns: covering rows, and the bounds their rows imply
// for the sum of the first q members.
PassResult mipdub_reduce_covering_duplicates(MipPresolveWork* work, PresolveRecord* record,
                                             PresolveCounts* counts, int32_t* count,
                                             int32_t* members, int32_t* scratch);
void mipdub_identical_sum_bounds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                 const double* upper, const double* rhs,
                                 const int32_t* col_nrows, const int32_t* members, int32_t q,
                                 double* sum_lower, double* sum_upper, int32_t* has_lower,
                                 int32_t* has_upper);
PassResult mipdub_tighten_identical_sum(MipPresolveWork* work, PresolveRecord* record,
                                        const MipParamBlock* params, PresolveCounts* counts,
                                        int32_t q, int32_t* count, int32_t* members);
// The halves t, v (|R| = 1, one live row each) of a split free integer:
// the bound a knapsack over their row's other columns gives at an optimum.
// 0, 1 (bounded or fixed), 3.
PassResult mipdub_knapsack_bound(MipPresolveWork* work, PresolveRecord* record,
                                 const MipParamBlock* params, PresolveCounts* counts, int32_t t,
                                 int32_t v, double R);
// Binaries of one pattern group whose only live row is one row r.
PassResult mipdub_reduce_singleton_binaries(MipPresolveWork* work, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t count, const int32_t* list,
                                            MipdubKeyValue* records);
// The integer members of one pattern group (after the set-row step).
PassResult findDuplicateColumns(MipPresolveWork* work, PresolveRecord* record,
                                const MipParamBlock* params, PresolveCounts* counts, int32_t count,
                                int32_t* members, int32_t* scratch, int32_t round,
                                MipdubKeyValue* records);
// The continuous members of one pattern group.
PassResult mipdub_merge_parallel_continuous(MipPresolveWork* work, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t count, int32_t* members, int32_t* scratch);
// The duplicate-column pass ("dcp"). round: 0 on the first call of a
// pass-loop run. Allocates its own work space (3 when it cannot).
PassResult mipdub_find_duplicate_columns(MipPresolveWork* work, PresolveRecord* record,
                                         const MipParamBlock* params, PresolveCounts* counts,
                                         int32_t round);
