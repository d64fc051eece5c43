// GCD cuts on one row in range form (tag "GCDC"): the mixed-integer
// rounding of the row divided by a common divisor of its integer
// coefficients.
#pragma once

#include <cstdint>

struct BnbState;

// delta >= 0 reads the row as <=, else >=. Writes the cut over the row's
// entries into cut/cut_rhs with *cut_dir -1 (>=) or +1 (<=), 0 for none.
// x, slack_values (may be null) and lower give the point values.
void divbandb_gcd_cut(const BnbState* state, int32_t n, const double* a, double b, int32_t delta,
                      const double* ranges, double* cut, double* cut_rhs, const int32_t* index,
                      int32_t* cut_dir, const double* x, const double* slack_values,
                      const double* lower, int32_t ncols);
