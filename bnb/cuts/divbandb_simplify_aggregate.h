// Simplification of a path aggregate: continuous columns that can only
// loosen it give way to their lower bounds, and the integer coefficients
// are tightened against the room the remaining columns leave.
#pragma once

#include <cstdint>

struct BnbState;

constexpr int32_t SIMPLIFY_ALL = 0;       // drop every column the rules allow
constexpr int32_t SIMPLIFY_AT_LOWER = 2;  // only columns within tol of their lower bound

// The aggregate dir * sum coef x <= dir * *rhs over nnz entries (structural
// columns below n, n + r the nonnegative slack of LP row r) is rewritten in
// place so that every point of the box [lower, upper] (integer columns
// integral, slacks within the row's slack range) that satisfies it still
// satisfies it:
// - a continuous column with dir * coef > 0 and a lower bound of at least 0
//   is dropped (its coefficient becomes 0, coef * lower moves to the
//   right-hand side); a slack with dir * coef > 0 and no finite range is
//   dropped the same way (its lower bound is 0);
// - the coefficient c (read as dir * coef) of an integer column is pulled
//   to the room R (dir * rhs less the largest activity of the row) when
//   c < R <= 0, and from c to -R at its upper side when -c < R <= 0.
// In SIMPLIFY_AT_LOWER mode only columns whose value x is within tol of
// their lower bound (slacks: whose |slack| is below tol) are dropped. pos_map
// (may be null) gets -1 at a dropped structural column. Returns the number
// of entries dropped plus coefficients tightened, 0 when nothing was
// changed (also when the room cannot be measured: a column that can rise
// without bound against the row and may not be dropped, or a pool-cut
// slack); *dropped (may be null) gets the drops alone.
int32_t divbandb_simplify_aggregate(const BnbState* state, const double* lower,
                                    const double* upper, const double* x, const double* slacks,
                                    int32_t dir, int32_t nnz, const int32_t* index, double* coef,
                                    double* rhs, int32_t* pos_map, int32_t* dropped, int32_t mode,
                                    double tol);
