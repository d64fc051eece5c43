// Knapsack cover cuts (tag "COV"): a row read as a 0-1 knapsack over its
// binaries, a cover the point violates or almost violates found greedily,
// by the ratio rule or by the exact knapsack, made minimal, extended by
// heavy items and by other knapsack rows, and offered to the candidate slot.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;

// The scratch the caller lends; nothing is allocated. weights holds one
// entry per row entry; ints_a at least twice the row length plus 100;
// ints_b n + m for the extension by knapsack rows (and the exact search);
// reals_a and reals_b four entries per fractional binary beyond the row
// length, reals_b longer than the row length plus 100 for the extension.
struct KnapCoverScratch {
  double* weights;
  int32_t weights_len;
  int32_t* ints_a;
  int32_t ints_a_len;
  int32_t* ints_b;
  int32_t ints_b_len;
  double* reals_a;
  int32_t reals_a_len;
  double* reals_b;
  int32_t reals_b_len;
};

// Separates one row sum coef x (sense_sign > 0: <=, < 0: >=) b over the
// cut-row index space (columns, then LP row slacks, then pool cut slacks).
// The cut goes to the holder only. Returns 0, or the nonzero code of the
// exact knapsack search, which ends the separation without a cut.
int divbandb_separate_knapsack_cover(BnbState* state, const double* x, const CutWorkspace* ws,
                                     int32_t nnz, int32_t sense_sign, const int32_t* index,
                                     const double* coef, double b, KnapCoverScratch* scratch,
                                     double eps, double min_violation, BestCutSlot* holder,
                                     int32_t source_row);

// Writes the cut over the items in the cut (front zone marks 1.0 and 0.99,
// end zone marks 0 and -1): coefficient -1 for a complemented column (code
// -1 - j), else +1; the right-hand side gains entries - complemented - 1 and
// coefficient times lower bound. Columns stay coded until the caller decodes
// them. *abs_sum gets the input row's absolute coefficients of the counted
// items: the cover without item flags, else every unflagged item in the cut.
void divbandb_build_cover_cut(int32_t k, int32_t front, const int32_t* item_col,
                              const double* item_cost, const double* mark, const double* lower,
                              const int32_t* row_index, const double* row_coef, int32_t row_nnz,
                              const int32_t* item_flag, int32_t* cut_nnz, int32_t* cut_col,
                              double* cut_coef, double* cut_rhs, double* abs_sum);

// Extends a plain cover cut by the other knapsack rows the cover covers (or
// almost covers), flagging each row used in row_used (may be null). The cut
// is read only when it has no extended entries: an entry added by one row
// is not covered by the next, so after the first row that adds entries the
// step ends. Returns 1 when it added entries or used a row, else 0.
int divbandb_extend_cover_by_knapsack_rows(BnbState* state, const double* lower,
                                           const double* upper, int32_t source_row,
                                           int32_t* cut_nnz, int32_t* cut_col, double* cut_coef,
                                           double* cut_rhs, int32_t* iwork, int32_t iwork_len,
                                           uint8_t* row_used, int32_t room);
