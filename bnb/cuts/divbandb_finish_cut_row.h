// The finisher every cut family passes its candidate rows through, and the
// filing of a finished row counted under its family.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;
struct CutFamilyCounts;

// Cleans and strengthens a candidate row in place: tiny coefficients leave
// with their contribution at a finite bound, integer coefficients beyond
// what the row can need shrink, rows that leave little room record implied
// bounds in the state's bound-change list, and all-integer rows get their
// right-hand side rounded. sense > 0 reads <=, < 0 >=; 0 returns at once.
// ranges (may be null) gives each entry's range when the caller measured
// every variable from its lower bound. Returns 1 when the row changed.
int divbandb_finish_cut_row(int32_t n, double* coef, const double* ranges, double* rhs,
                            const int32_t* index, int32_t sense, double eps, BnbState* state,
                            const CutWorkspace* ws);

// divbandb_add_cut with the state's zero tolerance, counted under the
// tag's family when the pool took it.
int divbandb_add_counted_cut(BnbState* state, int32_t limit, int32_t sense, double rhs,
                             int32_t nnz, const int32_t* index, const double* value,
                             int32_t* count, double* row_rhs, const char* tag,
                             CutFamilyCounts* counts);
