// Two-column conflict cuts from single rows: "BINROW" from rows of binaries
// and "PLANLOC" from plant-location rows. Both file their pairs at once
// through divbandb_add_cut (sense <=, entries by column index).
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;
struct CutPassContext;

// A row of k entries read in direction sigma as sigma * row <= sigma * b.
// With every unfixed column binary, pairs of a heavy (|a| >= capacity) and
// a light binary whose literals exceed one by more than v are filed; when
// some coefficient exceeds the capacity, the bounds it implies go to the
// holder's bound list instead and no cut is filed. Columns of a filed pair
// get column flag BB_COL_USED_IN_CUT; a violated pair of two such columns sets
// row_mark[source_row]. scratch holds 2k ints. 0 when no cut was tried,
// else the answer of the last divbandb_add_cut.
int divbandb_binary_row_cuts(BnbState* state, const CutWorkspace* ws, int32_t k, double b,
                             const int32_t* cols, const double* coefs, int32_t sigma,
                             const double* x, int32_t* count, int32_t limit, int32_t* scratch,
                             BestCutSlot* holder, int32_t source_row, double v,
                             uint8_t* row_mark);

// A plant-location row (unit flows, one capacity binary) read in direction
// sigma: every flow whose literal with the capacity literal exceeds 1 + t
// gets the pair cut (x_j <= y for the usual row). 1 when a cut was filed, 0
// when none, or the first answer of divbandb_add_cut other than 1.
int divbandb_plant_location_cuts(BnbState* state, const CutWorkspace* ws, int32_t limit,
                                 int32_t k, double t, const int32_t* cols, const double* coefs,
                                 double b, const double* x, int32_t* count, int32_t sigma);

// The row families of separation stage A on row v (its unfixed columns and
// its right-hand side net of the fixed ones, as the row stands): *found
// gets the cuts filed. Always 0.
int divbandb_separate_binary_row(BnbState* state, CutPassContext* ctx, int32_t v, int32_t nnz,
                                 const int32_t* cols, const double* coefs, double rhs,
                                 int32_t* found);
int divbandb_separate_plant_location(BnbState* state, CutPassContext* ctx, int32_t v,
                                     int32_t nnz, const int32_t* cols, const double* coefs,
                                     double rhs, int32_t* found);
