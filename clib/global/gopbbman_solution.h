// The solution records of the global search: the global record filled from
// an LP or MIP answer, the three record kinds created and resized, counters
// of sub-solves added up, a working model's answer saved as another model's
// incumbent, the start point tried as a solution, and the
// successive-linearization re-solve of a working model.
#pragma once

#include <cstdint>

struct QuorvModel;
struct LpSolution;
struct MipSolution;
struct GopSolution;

// Create (when *p is null) or resize a record for n columns (LP: rows and
// columns); a new or resized record holds no answer (status 12). 0 or 2001
// (the record is released on failure).
int gopbbman_ensure_gopsol(GopSolution** p, int32_t n);
int gopbbman_resize_gopsol(GopSolution** p, int32_t n);
int gopbbman_ensure_mipsol(MipSolution** p, int32_t n);
int gopbbman_resize_mipsol(MipSolution** p, int32_t n);
int gopbbman_ensure_lpsol(LpSolution** p, int32_t rows, int32_t cols);
int gopbbman_resize_lpsol(LpSolution** p, int32_t rows, int32_t cols);

// The global record takes an LP or MIP answer for n columns. 0 or 2001.
int gopbbman_gopsol_from_lp(const LpSolution* lp, GopSolution** gop, int32_t n);
int gopbbman_gopsol_from_mip(const MipSolution* mip, GopSolution** gop, int32_t n);

// Add the iteration counters of one record to another. Return 0.
int gopbbman_add_lp_counters(const LpSolution* from, LpSolution* to);
int gopbbman_add_mip_counters(const MipSolution* from, MipSolution* to);

// Clears the counters of the model's LP, MIP and global records (null:
// nothing). Returns 0.
int gopbbman_reset_counters(QuorvModel* model);

// Hands the answer of `source` to `target` (its MIP record with `mip` set,
// else its LP record); with k >= 0 the target's objective is evaluated at
// the copied point and written to coordinate k and the record's objective.
// 0, 2001, 2015 without a source record, or the evaluation's code.
int gopbbman_save_incumbent(QuorvModel* source, QuorvModel* target, int32_t mip, int32_t k);

// Whether the point of `model`'s LP record rests on a bound of the model's
// own (a re-solve's box, a reduced bound) that lies inside the caller's
// bounds `lower` and `upper`, over the first n continuous columns both
// have. An optimum found there is one of the narrower model only.
bool gopbbman_rests_on_inner_bound(const QuorvModel* model, const double* lower,
                                   const double* upper, int32_t n);

// Lowers an optimal or locally optimal status of `model`'s LP record to
// feasible (5): its point is known to meet the rows, no more. True when it
// lowered.
bool gopbbman_lower_to_feasible(QuorvModel* model);

// A local solve reports an optimum of the model it solved. For the caller's
// model that holds only where none of the solve's narrower bounds holds the
// point: resting on one, the point is only known feasible, and an optimal
// or locally optimal status of `model`'s LP record becomes feasible (5).
// True when the status was lowered.
bool gopbbman_keep_caller_optimality(QuorvModel* model, const double* lower, const double* upper,
                                     int32_t n);

// Record copies over min(source, target) columns and rows. 0 or 2001.
int gopbbman_copy_lpsol(const LpSolution* source, LpSolution** target, int32_t sourceCols,
                        int32_t targetCols, int32_t sourceRows, int32_t targetRows);
int gopbbman_lpsol_to_mipsol(const LpSolution* source, MipSolution** target, int32_t sourceCols,
                             int32_t targetCols);
int gopbbman_copy_mipsol(const MipSolution* source, MipSolution** target, int32_t sourceCols,
                         int32_t targetCols);

// A global record with status 1, 5 or 8 whose point passes the interval
// test becomes status 5 and *flag 1; else nothing changes. Returns 0.
int gopbbman_confirm_gop_solution(QuorvModel* model, int32_t* flag);

// Tries the model's start point (or the current global point) as a
// solution and keeps it when it is feasible and better. 0 or 2001.
int gopbbman_try_start_point(QuorvModel* model);

// 1 when b is lower than a by more than half the optimality tolerance, in
// both the optimality check's measure and plainly; else 0.
int gopbbman_is_better(const QuorvModel* model, double a, double b);

// One successive-linearization step of working model w for source model s;
// adds the solve's iterations to the three totals. 0 or an error of the
// preparation.
int gopbbman_slp_resolve(QuorvModel* w, QuorvModel* s, int32_t* simTotal, int32_t* barTotal,
                         int32_t* nlpTotal);
