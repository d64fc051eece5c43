// One-binary cuts (tag "ONEBIN"): from one row with a binary y and other
// columns, cuts that say how far the other columns must move when y sits
// at the value that costs the row most.
#pragma once

#include <cstdint>

struct BnbState;

// The row is read as sum (sign * coefs) x <= sign * rhs over its unfixed
// columns. out (nnz doubles) takes the coefficients of cuts over the whole
// row. lower/upper are the current column bounds, x the LP point, threshold
// the least violation of a filed cut; added and room go to the filing door
// (a cut is filed while *added + 1 <= room). dscratch and iscratch, each
// longer than the row, hold the sort list of the covering form; shorter
// ones leave that list out. Returns 1 when a cut was filed, else 0.
int divbandb_separate_onebin(BnbState* state, double rhs, int32_t nnz, const int32_t* cols,
                             const double* coefs, double sign, double* out, const double* lower,
                             const double* upper, const double* x, double threshold,
                             int32_t* added, int32_t room, double* row_rhs, double* dscratch,
                             int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len);
