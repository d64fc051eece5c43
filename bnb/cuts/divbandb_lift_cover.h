// Lifted cover cuts on rows over binaries (tag "LIFT").
#pragma once

#include <cstdint>

struct CutState;

// Builds a minimal cover from the point and lifts it sequentially: up the
// fractional items outside the cover, down the items at 1, then up the rest,
// each by the exact value read from the table T of least weights (T[h]: the
// least weight of a set whose lifted coefficients sum to h). items lists
// the k item positions in the caller's order; weight, value and alpha are
// indexed by position. Writes sum alpha x <= *beta and *violation, or
// *violation 0 for no cut. table holds table_cap doubles.
void divbandb_lift_cover(int32_t k, int32_t* items, double* weight, double* value, double b,
                         double* alpha, double* beta, double* table, int32_t table_cap,
                         double* violation, double min_violation, double eps);

// The lifted cover cut of one row in range form: n entries with indices,
// coefficients a and ranges, right-hand side b, direction delta (>= 1: the
// row reads <=, else >=). Items are the entries of range exactly 1. The cut
// goes to cut/cut_rhs with *cut_dir +1 (<=) or -1 (>=), 0 for none.
// scratch holds scratch_len doubles. The cut part (null: none) gives the
// least violation a cut must reach. Returns 1 when the lifting ran.
int divbandb_lifted_cover_cut(const CutState* cuts, int32_t n, const int32_t* index, double b,
                              const double* a, double* cut, double* cut_rhs, int32_t* cut_dir,
                              const double* x, const double* slack_values, const double* lower,
                              const double* ranges, double* violation, double* scratch,
                              int32_t scratch_len, int32_t delta, int32_t ncols);
