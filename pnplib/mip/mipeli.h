// Column substitution through link rows: other MIP presolve passes (probing,
// the conflict-graph pass) state that one column is an affine function of
// another as a two-entry link row behind the live rows of the row-wise copy
// (kept column a with coefficient c first, substituted column b second,
// c*x_a - x_b = rhs, row_sense 0 = pending) and hand them all at once.
#pragma once

#include <cstdint>

struct MipPresolveWork;
struct BbLpData;
struct BbIpData;
struct MipParamBlock;
struct PresolveRecord;
struct PresolveCounts;

// Writes link row k (row m + k of the row-wise copy, right after link row
// k - 1): c*x_a - x_b = rhs, pending. 1, or 0 when the copy has no row slot
// or fewer than three free entry slots for it (nothing written).
int mipeli_write_link_row(BbLpData* lp, double* row_rhs, int32_t k, int32_t a, double c,
                          int32_t b, double rhs);

// Replaces the second column of every pending link row by the first in the
// whole copy, pushes one undo record per substituted column and compacts the
// matrices. A link is refused (its columns stay) when c is 0, a is b, b is
// integer unless a is integer and c and rhs are whole numbers, b carries
// nonlinear data, a finite bound of b does not follow from a's bounds, or
// b's entries might not fit the matrix's spare room. Integer scratch of
// 2n + count, double scratch of 2m. Answers MIPELI_NOTHING_SUBSTITUTED,
// MIPELI_SUBSTITUTED when a column was, MIPELI_SUBSTITUTION_NO_MEMORY when an
// undo record could not be pushed.
constexpr int MIPELI_NOTHING_SUBSTITUTED = 0;
constexpr int MIPELI_SUBSTITUTED = 1;
constexpr int MIPELI_SUBSTITUTION_NO_MEMORY = 2;
int mipeli_substitute_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip, double* col_lower,
                              double* col_upper, double* cost, double* row_rhs, int32_t* col_nrows,
                              int32_t* int_scratch, double* dbl_scratch, const MipParamBlock* mip,
                              PresolveRecord* record, PresolveCounts* counts, int32_t count);

// The elimination pass "eli": substitutes free and implied-free columns,
// and columns of two-entry equality rows, out through equality rows under
// the fill limit, with one undo record per eliminated column. loop_mark is
// the pass loop's per-row mark (may be null), implied_int the
// implied-integer marks (may be null). Answers 0 when nothing was
// eliminated (also without spare matrix room or work memory), 1 when the
// model changed, 3 when an undo record could not be pushed; sets
// *infeasible_out when a step proved the model infeasible.
PassResult mipeli_eliminate_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip,
                                    double* col_lower, double* col_upper, double* cost,
                                    double* row_rhs, int32_t* col_nrows, int32_t* int_scratch,
                                    double* dbl_scratch, const MipParamBlock* mip,
                                    PresolveRecord* record, PresolveCounts* counts,
                                    const int32_t* loop_mark, const uint8_t* implied_int,
                                    int allow_vub_rows, int singletons_only, int compact_first,
                                    int32_t fill_limit, int32_t* infeasible_out);
