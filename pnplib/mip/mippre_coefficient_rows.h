// The row steps of the coefficient stage ("coe") and what they share: the
// row read in complemented form, the write-back of a rewritten row and the
// sort record of the cover rules.
//
// A row taken with orientation s (+1 or -1) reads sum v_j x_j <= s*r or
// >= s*r with v = s*a. Every column is shifted so that its coefficient is
// positive: y = x - l (v > 0) or y = u - x (v < 0, complemented; its record
// holds -1 - j). The row becomes sum c_k y_k (<=, >=, =) beta with c_k > 0
// and y_k >= 0. A rewritten row is stored as c'_k * s / d with its
// right-hand side recomputed from the same bounds, marked for a fresh
// activity computation (row flag 0x2) and given row class 9.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct BbLpData;
struct BbIpData;

// The complemented row of one call: records idx (column or -1 - column)
// with coefficients c, the new coefficients cn, and beta.
struct MippreCoeRow {
  int32_t* idx;
  double* c;
  double* cn;
  int32_t n;      // records
  int32_t len;    // stored entries of the row
  int32_t ncont;  // records on continuous columns
  double beta;
};

// Reads row i with orientation s into row (idx and val sized for the row's
// stored entries; val holds 2 * len doubles: c, then cn). Entries of
// removed columns and exact zeros are skipped. With integers_only a
// continuous column ends the reading. false when the row cannot be read
// (a needed bound infinite, or a continuous column with integers_only).
bool mippre_coe_read_row(const MipPresolveWork* work, int32_t i, double s, bool integers_only,
                         int32_t* idx, double* val, MippreCoeRow* row);

// Writes the new coefficients cn (divided by d) back into both matrix copies
// and recomputes the right-hand side as s * (beta_new + sum of the shifts) / d.
// Records of columns removed meanwhile are left as they are. A coefficient
// that becomes exactly 0 lowers the column's and the row's counts and the
// nonzero count.
void mippre_coe_write_row(MipPresolveWork* work, PresolveCounts* stats, int32_t i, double s,
                          double d, double beta_new, const MippreCoeRow& row);

// Fixes record k of the row at y_k = 0 (an integer column at the bound it
// was shifted from) and removes the column with its undo record. false when
// the undo stack could not grow.
bool mippre_coe_fix_at_zero(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* stats,
                            int32_t rec);

// One entry of the sorted lists of the cover and lifting rules.
struct CoeSortRecord {
  int32_t pos;   // position in the step's record list
  int32_t key;   // tie-break key: the column's live row count
  double value;  // the coefficient
};
// Ascending by value with a band of 1e-10, ties by key ascending.
int mippre_compare_weight_records(const void* a, const void* b);
// Records with a negative key first, then as mippre_compare_weight_records.
int mippre_compare_weight_records_negative_first(const void* a, const void* b);
// Sorts with mippre_compare_weight_records, the position breaking the
// remaining ties so that the order never depends on the sort.
void mippre_sort_weight_records(CoeSortRecord* records, int32_t count);

// The integer row step: an inequality row on integer columns only, read
// with orientation s, is removed when always met, rewritten with small
// integer coefficients or clamped; columns that cannot leave their bound
// are fixed and removed. idx: one int per stored entry; val: two doubles
// per stored entry. 0 nothing, 1 changed, 2 rewritten and a column fixed,
// 3 memory.
PassResult mippre_tighten_integer_row(MipPresolveWork* work, int32_t i, const MipParamBlock* params,
                                      double s, PresolveCounts* stats, PresolveRecord* record,
                                      int32_t* idx, double* val);

// The covering row step: the row read as a covering row sum c_k y_k >= beta
// (s = -sense) loses coefficients that cannot help, is removed when always
// met, scaled, or rewritten by the pair, 1-2 and cover rules. 0 nothing,
// 1 or 2 as the rule that wrote the row says, or a row removal failure.
PassResult mippre_tighten_covering_row(MipPresolveWork* work, int32_t i, BbLpData* lp, double s,
                                       BbIpData* intdata, double* rhs, const double* cost,
                                       double* lower, double* upper, int32_t* col_nrows,
                                       const MipParamBlock* params, PresolveCounts* stats,
                                       PresolveRecord* record, int32_t* idx, double* val,
                                       int32_t* iscratch);

// The packing and equality row step: the row read as sum c_k y_k <= beta
// (or = beta for an equality): the unit pattern and the gap bound rule on
// equalities, then the half, pair and lifting rules. val: four doubles per
// stored entry (the unit pattern's scratch behind the new coefficients).
// 0 nothing, 1 changed, 3 memory, -1 the equality cannot be met.
PassResult mippre_tighten_packing_row(MipPresolveWork* work, int32_t i, BbLpData* lp, double s,
                                      BbIpData* intdata, double* rhs, const double* cost,
                                      double* lower, double* upper, int32_t* col_nrows,
                                      const MipParamBlock* params, PresolveCounts* stats,
                                      PresolveRecord* record, int32_t* idx, double* val);
