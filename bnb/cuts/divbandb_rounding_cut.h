// The rounding builder of the implication and rounding family: the Gomory
// mixed-integer cut of a row that holds with equality at every feasible
// point, after complementing entries to move the right-hand side's
// fractional part away from an integer, and the finishing both builders of
// the family share.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Whether column j (j < ncols; slack indices are not) is integer or implied
// integral in the search's data.
bool divbandb_column_is_integral(const BnbState* state, int32_t j, int32_t ncols);

// Writes sum cut z >= *rhs_out over the row's entries in range form
// (*dir -1) or nothing (*dir 0). The row, its indices and x are not changed;
// scratch holds at least n reals (2 n for the complement candidates).
int divbandb_rounding_cut(int32_t n, const int32_t* index, const double* coef, double b,
                          double* cut, const double* x, const double* slack_values,
                          const double* lower, const double* ranges, double* rhs_out,
                          int32_t* dir, double* scratch, int32_t scratch_len, int32_t ncols,
                          double zero_tol, double cut_tol, BnbState* state,
                          const CutWorkspace* ws);

// Fractional part with a rounding slack of 1e-6 (0 when not positive).
double divbandb_rounding_frac(double q);

// The finishing of a cut sum cut z >= *rhs over integral entries: values
// near 1 become 1, tiny terms are dropped when the rest can carry the cut,
// and a cut with a small smallest coefficient is scaled to integers.
void divbandb_finish_rounding_cut(int32_t n, double* cut, double* rhs, const double* ranges,
                                  double cut_tol);

// The implication builder: the rounding cut of the row read as the tableau
// row of its one fractional binary x_k, without the entries that a value of
// x_k forces to their bound, or the fixing of x_k when every entry of one
// side is forced. scratch holds ncols + nrows + n reals. *dir -1 or 0.
int divbandb_implication_cut(BnbState* state, int32_t n, const int32_t* index, const double* coef,
                             double* cut, const double* x, const double* slack_values,
                             const double* lower, const double* ranges, double b,
                             double* rhs_out, int32_t* dir, double* scratch, int32_t scratch_len,
                             int32_t ncols, double zero_tol, double cut_tol, int32_t source_row);
// What the values of binary column k force: per column (and per LP row, for
// its slack) 1 when x_k = 1 forces it to 0, -1 to 1, 2 when x_k = 0 forces it
// to 0, -2 to 1. The caller clears the marks.
void divbandb_mark_implied_columns(BnbState* state, int32_t k, double* col_marks,
                                   double* row_marks);
