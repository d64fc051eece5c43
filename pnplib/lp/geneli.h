// The LP presolve's elimination step ("eli"): continuous columns leave the
// model by Gaussian substitution through equality rows. A column x_j with
// pivot p in equality row i is replaced everywhere by
// (b_i - sum_{k != j} a_ik x_k) / p; row i and column j leave, and the other
// columns of row i gain multiples of column j's coefficients (fill-in).
//
// During one call the fill-in lives in a linked store beside the column-wise
// matrix, whose free tail bounds it, and the row-wise matrix is read through
// a map into the column-wise one; the store merges into the matrix when the
// call ends, so no substitution reallocates or shifts the matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "pnplib/lp/genpre_passes.h"

// Marks of a column during one elimination call.
constexpr uint8_t ELI_REJECTED = 0x10;    // the substitution test failed
constexpr uint8_t ELI_POSTPONED = 0x08;   // its fill estimate exceeded the bound
constexpr uint8_t ELI_TESTED = 0x04;      // the implied-free test was made
constexpr uint8_t ELI_IMPLIED_FREE = 0x02;

// One live entry of a gathered row (index = column) or column (index = row).
struct EliEntry {
  int32_t index;
  double value;
};

// The fill-in of one call and the bookkeeping around it.
struct FillStore {
  int32_t capacity = 0;  // free slots of the column-wise matrix
  int32_t used = 0;
  std::vector<int32_t> row_head, col_head;  // newest entry, -1 none
  std::vector<int32_t> entry_row, entry_col, next_in_row, next_in_col;
  std::vector<double> entry_value;          // 0.0 once cancelled
  // Per row-wise entry: its position in the column-wise matrix, -1 once
  // deleted; and the way back from a column-wise position.
  std::vector<int32_t> position_map, back_map;
  // Per column: the end of its live column-wise entries (deleted ones are
  // moved behind it).
  std::vector<int32_t> col_end;
  std::vector<uint8_t> col_marks;
  std::vector<int32_t> fill_estimate, score;
};

// The state of one elimination call.
struct EliPass {
  LpPresolveWork* w;
  PresolveRecord* record;
  PresolveCounts* counts;
  BbLpData* lp;
  FillStore store;
  std::vector<double> rowmax;
  // Position notes of the gathered lists: entry position plus one.
  std::vector<int32_t> row_note, col_note;
  // Rows met while walking one column (stamped with a running number).
  std::vector<int32_t> row_met;
  int32_t met_stamp = 0;
  std::vector<int32_t> candidates;  // equality rows with one or two live entries
  std::vector<uint8_t> in_candidates;
  double feas_tol;
  double tol;  // the zero tolerance
  bool quick;
  bool nonlinear_data;  // the copy holds quadratic, cone or nonlinear data
  int32_t eliminated = 0;
  bool changed = false;  // a column or row left the copy
  bool infeasible = false;
};

// Gathers the live entries of column j (row i), noting each entry's position
// plus one in row_note by row (col_note by column). The caller clears the
// notes.
void geneli_gather_column(EliPass* pass, int32_t j, std::vector<EliEntry>* out);
void geneli_gather_row(EliPass* pass, int32_t i, std::vector<EliEntry>* out);
void geneli_clear_column_notes(EliPass* pass, const std::vector<EliEntry>& list);
void geneli_clear_row_notes(EliPass* pass, const std::vector<EliEntry>& list);

// The pivot row of column j (-1 none), whether j is implied free and the
// row's live count, under the row-length limit R, count threshold T and fill
// bound B. True when the choice succeeded.
bool geneli_choose_pivot_row(EliPass* pass, int32_t j, const std::vector<EliEntry>& col,
                             int32_t R, int32_t T, int32_t B, int32_t* row, bool* implied_free,
                             int32_t* row_count, double* pivot);
// Tests substituting j through row i: pass or fail, the net change of live
// entries and the number of new fill entries. The row's and the column's
// notes must be set.
bool geneli_check_substitution(EliPass* pass, int32_t i, const std::vector<EliEntry>& row,
                               int32_t j, const std::vector<EliEntry>& col, double p,
                               bool implied_free, int32_t* estimate, int32_t* new_entries);
// Substitutes j out through row i: a column whose bounds the substitution
// made (nearly) equal, or -1.
int32_t geneli_substitute_column(EliPass* pass, int32_t i, const std::vector<EliEntry>& row,
                                 int32_t j, const std::vector<EliEntry>& col, double p,
                                 bool implied_free);
// Moves column k's terms in its live rows from the old to the new bounds.
void geneli_move_bounds(EliPass* pass, int32_t k, double lo0, double up0, double lo1,
                        double up1);
