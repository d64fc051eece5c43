// Integrality tools of the MIP presolve copy: row divisor tests, the
// integral-row step ("sp0", "spi" of the MIP presolve log) and the affine
// column substitution x = factor * x' + shift.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

// Whether the live entries of row i (column `excluded` left out) over
// integer columns are integer multiples of their smallest magnitude d
// (never above 1): 2 all equal d, 1 multiples, 0 not (or a continuous
// column, an empty row, a coefficient above 1e8: divisor 1).
int mippresl_row_coefficient_multiples(const BbLpData* lp, const BbIpData* intdata,
                                       const int32_t* col_nrows, double* divisor, int32_t row,
                                       int32_t excluded, double t, double o);
// The integer and real gcd of row i's coefficients and its count of
// continuous columns (integer marks may declare continuous columns
// integral): 1 every column integer-like with integral coefficients, -1 an
// integer-like column with a fractional one, 0 otherwise.
int mippresl_row_integer_scale(const BbLpData* lp, const BbIpData* intdata,
                               const int32_t* col_nrows, int32_t* int_gcd, double* real_gcd,
                               int32_t row, double t, double o, int32_t* continuous,
                               const uint8_t* int_marks);
// The integral-row step: marks (n column bytes, then m row-slack bytes) of
// columns and slacks integral in every integer solution, scaling a column or
// a row where allowed. 0, 1 found some, 2 also scaled a column, 3 out of
// memory.
int mippresl_integralize_rows(MipPresolveWork* work, PresolveRecord* record,
                              const MipParamBlock* params, uint8_t* marks, int32_t* row_counts,
                              int32_t* work_area, int scaling);
// Its second stage over continuous columns with unit coefficients: the
// number of columns found integral, or 3 when a scaling ran out of memory.
int mippresl_integralize_network_columns(MipPresolveWork* work, PresolveRecord* record,
                                         const MipParamBlock* params, uint8_t* marks,
                                         int32_t* row_counts, int32_t* work_area, int scaling,
                                         int32_t* changed);
// x_j = factor * x'_j + shift throughout the copy, recorded for postsolve:
// 0, or 3 when the undo push failed (nothing changed).
int mippresl_scale_shift_column(MipPresolveWork* work, int32_t col, double shift, double factor,
                                BbLpData* lp, BbIpData* intdata, double* row_rhs, double* cost,
                                double* lower, double* upper, const int32_t* col_nrows,
                                const MipParamBlock* params, PresolveRecord* record);
// Pushes the type 10 record of a column transformation: 1, or 0.
int mippresl_push_scale_shift(int32_t col, double shift, double factor, PresolveRecord* record);
