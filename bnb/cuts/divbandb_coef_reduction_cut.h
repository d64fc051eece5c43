// Coefficient-reduction cuts on one row in range form (tag "COFR").
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Every integer coefficient at least the right-hand side is cut down to it,
// after the terms the point holds at a bound leave the row; a covering cut
// when the small terms can never reach the right-hand side, a rounded cut
// when they share one magnitude, and the facet of a two-variable hull.
// delta >= 0 reads the row as <=. Writes cut/cut_rhs with *cut_dir -1 (>=)
// or +1 (<=), 0 for none.
void divbandb_coefficient_reduction_cut(const BnbState* state, int32_t n, const double* a,
                                        const double* x, const double* slack_values,
                                        const double* lower, double b, int32_t delta,
                                        const double* ranges, double* cut, double* cut_rhs,
                                        const int32_t* index, int32_t* cut_dir,
                                        const CutWorkspace* ws, double bound_tol);
