// The integer-row cut dispatcher: the families of the cut table's row-as-given
// stage (the knapsack cover) on the row, then the row in range form (every
// variable from 0 to its range) through the families of its integer-row stage
// in the table's order, the best cut back in the row's own variables in the
// caller's candidate slot.
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_cut_families.h"

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;

// The dispatcher's part of a family's call: the row as given (d, coef,
// index, n, b and the caller's scratch) for the row-as-given stage; for the
// integer-row builders the row in range form, their scratch, and what they
// write: the cut's right-hand side and direction (0 for no cut) and whether
// the finisher runs on it.
struct IntRowCall {
  int32_t d;
  int32_t delta;
  int32_t n;
  const double* coef;
  const int32_t* index;
  double b;
  const double* x;
  const double* slack_values;
  double* cut;
  const double* ranges;
  double* scratch;
  int32_t scratch_len;
  double* dscratch;
  int32_t dscratch_len;
  int32_t* iscratch;
  int32_t iscratch_len;
  double min_violation;
  double eps;
  int32_t ncols;
  BestCutSlot* holder;
  int32_t source_row;
  bool equality_row;  // the caller's row holds with equality at every feasible point
  CutWorkspace* ws;
  double rhs;
  int32_t dir;
  bool finish;
};

// Family codes of the integer-row families (the code column of the cut table).
constexpr int32_t INTROW_LIFT = 1;
constexpr int32_t INTROW_GMRY = 2;
constexpr int32_t INTROW_COFR = 3;
constexpr int32_t INTROW_GCDC = 4;
constexpr int32_t INTROW_MIGC = 5;
constexpr int32_t INTROW_LATC = 6;

// Separates one row (direction d > 0: <=, else >=) of n entries. coef, x and
// the workspace's lower bounds are changed during the call and restored on
// every path. The double scratch holds the n ranges first and the builders'
// space after them. source_row: -1 none, -2 - r for LP row r. mode 0, 1 or 2
// selects the implication and rounding family's turns. equality_row says
// that the row holds with equality at every feasible point although it has
// no source row (a tableau row with the slacks of its rows): the
// implication and rounding family reads such a row too. Returns 1 when a
// family's cut was taken by the holder (a knapsack cover alone counts 0).
int divbandb_separate_integer_row(int32_t d, double* coef, const int32_t* index, int32_t n,
                                  double b, double* x, const double* slack_values, double* cut,
                                  double* dscratch, int32_t dscratch_len, int32_t* iscratch,
                                  int32_t iscratch_len, int32_t cut_level, double min_violation,
                                  double eps, int32_t ncols, BnbState* state, BestCutSlot* holder,
                                  int32_t mode, int32_t stop_after_strong, int32_t source_row,
                                  CutWorkspace* ws, int32_t origin, bool equality_row = false);

// Runs one family on the row in range form; the result of the scoring (1
// when the holder took the cut), 0 for no cut or no positive violation.
// *violation gets the measured violation (0 without a cut).
int divbandb_run_integer_row_family(int32_t delta, int32_t n, const double* coef,
                                    const int32_t* index, double b, const double* x,
                                    const double* slack_values, double* cut, const double* ranges,
                                    double* scratch, int32_t scratch_len, double min_violation,
                                    double eps, int32_t ncols, BnbState* state,
                                    BestCutSlot* holder, int32_t family, double* violation,
                                    int32_t source_row, CutWorkspace* ws);

// The families of the dispatcher's stages, as the cut table runs them.
CutRunResult divbandb_run_knapsack_cover(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_lifted_cover(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_lattice(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_rounding(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_implication(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_coefficient_reduction(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_build_gcd(BnbState* state, CutFamilyCall* call);
