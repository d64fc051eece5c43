// The duplicate-row pass of the MIP presolve ("drp"): rows whose entries
// lie in the same columns, leaving aside columns found in that row only
// (the row's singleton tail), are grouped by pattern and compared pairwise.
// A row that another makes redundant leaves; scalar-multiple rows become
// one row, one equality, or one equality with an appended bounded slack
// column, or prove the model infeasible; a scalar-multiple pair of which
// one row holds singleton columns is reduced through those columns.
//
// Every reduction here is primal: the reduced rows admit exactly the points
// of the rows they replace (or, for a removed row, every point of the row
// that made it redundant), so each feasible point maps back feasible with
// the same objective. Results: 0 nothing done, 1 or 2 done (2: a column was
// appended), 3 an undo push ran out of memory, negative the model has no
// point.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

// Two rows P and Q whose common parts are proportional (a_P = ratio * a_Q
// there), at least one with a singleton tail (tail[r] trailing entries of
// row r's vector): a tail column fixed, a row's common part replaced by the
// other row's right-hand side, or a row's common part replaced by the other
// row's tail column. *removed_row names a row the caller must remove,
// *rewritten_row one that was rewritten (each -1 when none). 0, 1, 3 or
// negative (infeasible).
PassResult mipdub_reduce_parallel_pair_singletons(MipPresolveWork* work,
                                                  const MipParamBlock* params,
                                                  PresolveCounts* stats, const int32_t* tail,
                                                  PresolveRecord* record, int32_t P, int32_t Q,
                                                  double ratio, int32_t* removed_row,
                                                  int32_t* rewritten_row);

// Whether the copy may take one more appended column with one entry, and
// the appending of a continuous column [0, upper] at cost 0 whose single
// entry (coef) sits in row P (the column-wise copy only: the caller's
// compaction rebuilds the row-wise one). false when there is no room.
bool mipdrp_can_append_slack(const MipPresolveWork* work, const PresolveRecord* record);
bool mipdrp_append_slack(MipPresolveWork* work, PresolveCounts* stats, int32_t P, double coef,
                         double upper);

// The reductions of one pattern group by row class (variable-bound rows on
// the same pair merged), before the pairwise step: `list` holds `count`
// rows and is reordered with the tail-free rows first; rows removed or
// finished are marked in it as -1-row. 0, 1 or 3.
PassResult mipdub_reduce_row_group_by_class(MipPresolveWork* work, const MipParamBlock* params,
                                            PresolveCounts* stats, int32_t count, int32_t* list,
                                            PresolveRecord* record, const int32_t* tail);

// The pairwise step over one pattern group: `list` holds `count` rows with
// the tail-free rows first and is reordered in place; range pairs are
// marked in it as -1-row on the first call (build_ranges 0) and counted in
// *range_pairs, and turned into one equality with an appended slack column
// on the second (build_ranges 1). class_buf holds `count` ints.
PassResult mipdub_reduce_parallel_rows(MipPresolveWork* work, const MipParamBlock* params,
                                       PresolveCounts* stats, PresolveRecord* record, int32_t count,
                                       int32_t* list, int32_t* class_buf, int32_t* range_pairs,
                                       int build_ranges, const int32_t* tail);

// The scratch the pass needs: int_work 2m ints; mixed_work m ints for the
// tail counts, then 2n + 5m ints for the grouping and m ints for the
// pairwise step's class buffer.
int64_t mipdub_duplicate_rows_scratch(int32_t n, int32_t m);

// The pass. 0, 1, -1 (infeasible) or 3.
PassResult mipdub_find_duplicate_rows(MipPresolveWork* work, const MipParamBlock* params,
                                      PresolveCounts* stats, int32_t* int_work, int32_t* mixed_work,
                                      PresolveRecord* record);

// "spd": columns that no row stops from moving one way are fixed at the
// bound their cost prefers (dual: an optimum is kept); continuous columns
// alone in one row make that row an equality when the cost pushes them to
// it and their bounds allow it, or get the bound the cost implies (dual);
// rows whose slack is zero at an optimum by the column locks lose it when
// one of their columns is a singleton or they hold two columns (dual).
// int_scratch: 2 max(n, m) ints; real_scratch: max(n, m) doubles. With
// keep_inequalities no row is made an equality through a singleton column.
// 0, 1, 3, -2 (a column improves the objective without limit), or a result
// of the column-singleton step outside 0..2.
PassResult mipdub_dual_reductions(MipPresolveWork* work, PresolveRecord* record,
                                  const MipParamBlock* params, PresolveCounts* stats,
                                  int32_t* int_scratch, double* real_scratch,
                                  int keep_inequalities);

// A binary j that lies in exactly two rows against the other members of
// those rows (covering or packing readings of set and plant-location
// rows): dominated members fixed, or j fixed, or a conflict edge (dual).
// mark: max(n, m) ints, zero on entry and exit. 0, 1 or 3.
PassResult mipdub_two_row_dominance(MipPresolveWork* work, int32_t j, PresolveRecord* record,
                                    const MipParamBlock* params, PresolveCounts* stats,
                                    int32_t* mark, double* slot_value, int32_t* slot_row);
