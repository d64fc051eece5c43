// The integer rounding cut kernel: one row over bounded variables, read as
// sum a_i z_i >= beta over bound distances z_i, becomes one rounding cut.
// The kernel chooses the bound each variable is measured from, makes the
// right-hand side usable, searches a divisor, rounds the divided row, improves
// the cut and divides it by the common divisor of its integer coefficients.
// Everything works in arrays the caller lends; nothing is allocated.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Runs the kernel. negate >= 1: the row is less-or-equal and is negated
// first; negate >= 0: on return the row coefficients are negated and so is a
// found cut (coefficients, right-hand side, sense); negate < 0: neither.
// *cut_sense: 0 no cut, -1 sum cut z >= *rhs_out, +1 sum cut z <= *rhs_out.
// coef and index are changed while the kernel works and come back as they
// were (apart from the negation negate >= 0 asks for). lower may be null
// (the distance of a column is then its value); slack may be null.
void divbandb_strengthening_kernel_cut(BnbState* state, const CutWorkspace* ws, int32_t n,
                                       double beta, double* coef, const double* x,
                                       const double* slack, const double* lower, int32_t negate,
                                       const double* range, double* cut, double* rhs_out,
                                       int32_t* index, int32_t* cut_sense, double kernel_tol,
                                       double min_violation, double* work, int32_t work_size,
                                       int32_t single_pass, int32_t strict_room);

// The row the parts of the kernel share. An index below 0 (-1 - j) marks an
// entry measured from its upper end while the kernel works.
struct RoundingRow {
  BnbState* state;
  const CutWorkspace* ws;
  int32_t n;
  const double* x;
  const double* slack;
  const double* lower;
  const double* range;
  int32_t* index;
  int32_t ncol;
  double kernel_tol;
  double zero_tol;
  double feas_tol;
};

// Outputs of one separation on a complemented row.
struct RoundingResult {
  double rhs;
  double divisor;
  double scale;  // the divisor scale of the cut (1, 2, 4 or 8)
  int32_t sense;  // -1 cut found (greater-or-equal), 0 none
  int32_t pure_integer;
  int32_t tighten_possible;
};

// Numeric helpers shared by the kernel's parts.
double divbandb_fraction_tolerance(int32_t flag, double base, double value, double divisor);
double divbandb_scaled_ceiling(double* out, double value, double divisor, double magnitude,
                               double base);
int divbandb_is_fractional(int32_t flag, double* ceiling, double* gap, double value,
                           double divisor, double magnitude, double base, double base2);

// An entry's bound distance and integrality: divbandb_rounding_entry.h (inline,
// read for every entry of every pass).
// Normalised violation of sum cut z (sense) rhs at the LP point, positive
// when violated; sense -1 or 0 reads the cut as greater-or-equal.
double divbandb_rounding_violation(const RoundingRow& row, const double* cut, double rhs,
                                   int32_t sense);
// Toggles the mark of entry i and negates its coefficient; beta moves with it.
void divbandb_rounding_flip(const RoundingRow& row, double* coef, int32_t i, double* beta);

// Uncomplements a found cut and divides it by the common divisor of its
// integer coefficients when every one of them is integral (the continuous
// terms dropped first when that gains); a right-hand side in [0,
// kernel_tol] becomes 0.
void divbandb_rounding_finish(const RoundingRow& row, double* coef, double* cut, double* rhs,
                              int32_t* sense);

// Divisor search and rounding on a complemented row (coef) with the pass
// weights in cut. keep_scale builds at the divisor the candidate sequence
// reaches at scale scale_in. work may be null (work_size 0).
void divbandb_rounding_separate(const RoundingRow& row, double* coef, double* cut, double beta,
                                double max_abs_coef, int32_t noninteger_row, int32_t strict_room,
                                int32_t keep_scale, double scale_in, int32_t want_tighten,
                                int32_t bound_analysis, double* work, int32_t work_size,
                                RoundingResult* out);
double divbandb_adjust_divisor_positive_rhs(int32_t side, int32_t noninteger_row, double beta,
                                            double candidate, double magnitude,
                                            double kernel_tol);
double divbandb_adjust_divisor_negative_rhs(int32_t side, int32_t noninteger_row, double beta,
                                            double candidate, double magnitude,
                                            double kernel_tol);
// Flips single integer entries of a pure-integer cut when that raises its
// violation; 1 when a flip was kept (cut, *rhs, *divisor and beta updated).
int divbandb_rounding_improve_by_flips(const RoundingRow& row, double* coef, double* cut,
                                       double* beta, double* rhs, double* divisor, double scale,
                                       double max_abs_coef, int32_t noninteger_row,
                                       double* work, int32_t work_size);
// Tightens integer coefficients beyond the room into work[n, 2n) and
// separates the tightened row into work[0, n); out->sense -1 when it did.
void divbandb_rounding_tighten_coefficients(const RoundingRow& row, const double* coef,
                                            double beta, double max_abs_coef,
                                            int32_t noninteger_row, double* work,
                                            int32_t work_size, RoundingResult* out);
