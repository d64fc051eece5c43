// The undo records of the presolve, one row of one table each. A record is
// a block of integers whose last entry is its code, and a block of reals
// pushed with it; each record's file holds its layout (a struct that reads
// it), its pushers, its lengths and its undo on the LP and on the MIP stack.
// The replays find a record's lengths and undo through the table, so a code
// means one record on each stack.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct LpUndo;  // the LP replay's state, pnplib/lp/genpre_replay.h

// One record on its stack: the first int and the first real it holds, and
// how many of each.
struct RecordAt {
  const int32_t* I;  // the whole int stack
  const double* R;   // the whole real stack
  int32_t ib;
  int32_t rb;
  int32_t ni;
  int32_t nr;
  int32_t type() const { return I[ib + ni - 1]; }
  // The int k places below the code word (0 is the code itself).
  int32_t below(int32_t k) const { return I[ib + ni - 1 - k]; }
  int32_t i(int32_t k) const { return I[ib + k]; }
  double r(int32_t k) const { return R[rb + k]; }
};

// The MIP replay's view of one point: primal values only, original columns
// in `out`, columns added beyond them in the record.
struct MipUndo {
  PresolveRecord* record;
  QuorvModel* user_model;  // receives the bounds of bound records; may be absent
  double* out;
  const double* in;  // the reduced model's point; may be absent
  double& x(int32_t j) const {
    return j < record->orig_cols ? out[j] : record->added_slack_values[j - record->orig_cols];
  }
};

// A primal point carried through the records without duals or statuses:
// the original columns in x, the added ones in `added`; the undo reads the
// reduced model's point and keeps the row values (LP), the forward map
// writes the reduced point from the original point and its row slacks.
struct PointMap {
  double* x;
  double* added;
  int32_t n;             // original columns
  int32_t reduced_cols;  // columns of the reduced model
  double* rows = nullptr;  // undo: per original row
  const double* reduced_in = nullptr;
  double* reduced_out = nullptr;
  const double* slacks = nullptr;  // forward: per original row
  bool mapped = false;             // forward: the column map was met
  double& col(int32_t j) const { return j < n ? x[j] : added[j - n]; }
};

// Lengths of the record whose code stands at s[top]; an int below the
// bottom of the stack reads as 0.
using RecordLengths = void (*)(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);

// One row of the record table. A record missing from one stack has no
// lengths there.
struct RecordKind {
  int32_t code;
  const char* name;
  RecordLengths lp_lengths = nullptr;
  RecordLengths mip_lengths = nullptr;
  void (*lp_undo)(LpUndo& undo, const RecordAt& at) = nullptr;
  void (*mip_undo)(MipUndo& undo, const RecordAt& at) = nullptr;
  // The primal values alone of the LP undo, for the evaluation callbacks of
  // a reduced nonlinear model; null: the record changes no value.
  void (*lp_values)(PointMap& map, const RecordAt& at) = nullptr;
  // Forward, oldest record first: an original point into the reduced
  // model's columns (start points); null: the record keeps the values.
  void (*lp_to_reduced)(PointMap& map, const RecordAt& at) = nullptr;
  void (*mip_to_reduced)(PointMap& map, const RecordAt& at) = nullptr;
  // What a MIP-stack record wrote into the caller's model, given back (the
  // library's error code); null: the record left the caller's model alone.
  int (*give_back)(QuorvModel* model, const RecordAt& at) = nullptr;
  // A MIP-stack record that rewrote a column in terms of a new one (shift,
  // scale): that column. Quadratic and cone terms of the column still speak
  // of it as it was. Null: the record rewrites no column.
  int32_t (*moved_column)(const RecordAt& at) = nullptr;
};

// The column of a shift or scale record: its first int (-1 - j stands for j).
inline int32_t postsolve_moved_column(const RecordAt& at) {
  const int32_t col = at.i(0);
  return col >= 0 ? col : -1 - col;
}

// The table, in code order; a code holds two rows when its records on the
// two stacks are different reductions.
extern const RecordKind kPostsolveRecords[];
extern const int32_t kPostsolveRecordCount;

// The row of code `code` on the LP (lp 1) or MIP (lp 0) stack, or null.
const RecordKind* postsolve_record_kind(int lp, int32_t code);

// The int at s[top - back], or 0 below the bottom of the stack.
inline int32_t postsolve_int_at(const int32_t* s, int32_t top, int32_t back) {
  return top - back >= 0 ? s[top - back] : 0;
}

// Marks a column as occurring in an undo record (PRESOLVE_COL_RECORDED).
inline void postsolve_mark_recorded(PresolveRecord* record, int32_t col) {
  if (record->col_flags != nullptr && col >= 0) record->col_flags[col] |= PRESOLVE_COL_RECORDED;
}

// Writes list entries side by side onto a record's integer and real blocks.
struct EntryWriter {
  int32_t* ints;
  double* reals;
  int32_t n = 0;
  void operator()(int32_t index, double value) {
    ints[n] = index;
    reals[n] = value;
    ++n;
  }
};

// One entry list of a record: `count` (index, value) entries that `write`
// puts onto the record's blocks in the order the undo reads them. The
// pusher of each record takes its lists as these, so its file alone sizes
// and lays out the record; the caller says where the entries come from.
struct EntryList {
  int32_t count = 0;
  const void* source = nullptr;
  void (*write)(const void* source, EntryWriter& put) = nullptr;
  void put(EntryWriter& w) const {
    if (write != nullptr) write(source, w);
  }
};

// The list that walk(f) yields, f(index, value) once per entry, the same
// entries on every walk; the walk must outlive the list.
template <typename Walk>
EntryList postsolve_entry_list(const Walk& walk) {
  EntryList l;
  walk([&l](int32_t, double) { ++l.count; });
  l.source = &walk;
  l.write = [](const void* s, EntryWriter& put) { (*static_cast<const Walk*>(s))(put); };
  return l;
}

// ---------------------------------------------------------------------------
// The records, by code. Each struct reads its record from the stack.

// Two columns merged into one. On the LP stack (ints c1, c2, 8; reals cost
// of c1, l1, u1, l2, u2, factor) c2 keeps the merged value c2 + factor * c1;
// on the MIP stack (ints c1, c2, literal or its complement, 8; reals l1, u1,
// l2, u2, factor) the literal keeps factor * c1 + c2, judged by the integer
// limits when complemented.
struct MergedColumnsRecord {
  int32_t c1;
  int32_t c2;
  int32_t literal;  // the column holding the merged value
  bool integer;     // MIP: the merge of two integer columns
  double cost1;     // LP: c1's cost
  double l1, u1, l2, u2;
  double factor;
  static MergedColumnsRecord read_lp(const RecordAt& at);
  static MergedColumnsRecord read_mip(const RecordAt& at);
};
// The MIP pusher: columns a and b merged into one (the literal, or its
// complement when complemented is set) as b + factor*a; the bounds are those
// of a and b at the time. 1, or 0 when the record cannot grow.
int mipdub_push_merge_columns(int32_t a, int32_t b, int32_t literal, int complemented,
                              double factor, const double* lower, const double* upper,
                              PresolveRecord* record);
// The LP pusher: 1, or 0 when a reservation failed.
int postsolve_push_merged_columns_lp(PresolveRecord* record, int32_t c1, int32_t c2, double cost1,
                                     double l1, double u1, double l2, double u2, double factor);

// A removed row: ints row, 2 on the LP stack, the code alone on the MIP one.
int postsolve_push_row_removed(PresolveRecord* record, int32_t row);

// A fixed column (layout in postsolve_fix_value.cpp).
struct FixValueRecord {
  int32_t col;
  int32_t entries;     // LP: live entries listed before the tail
  int32_t count_word;  // LP: entries, complemented when the column left with its singleton row
  int32_t row_a;       // LP: rows whose duals settle the column's reduced cost, or -1
  int32_t row_b;
  int32_t extra_row;  // LP: a row whose term enters the reduced cost, or -1
  double lower, upper, cost;
  double value;
  static FixValueRecord read_lp(const RecordAt& at);
  static FixValueRecord read_mip(const RecordAt& at);
};
// The LP pusher: the column's entries (the rows whose right-hand sides took
// its value), then the tail. count_word is entries.count, complemented when
// the column left with its singleton row. 1, or 0 when the record cannot
// grow (nothing pushed).
int postsolve_push_fix_value_lp(PresolveRecord* record, const EntryList& entries, int32_t col,
                                int32_t a, int32_t b, int32_t count_word, int32_t extra,
                                double lo, double up, double cost, double value);
// Writes the LP tail after the n entries already written at ints, reals.
void postsolve_write_fix_value_lp(int32_t* ints, double* reals, int32_t n, int32_t col,
                                  int32_t a, int32_t b, int32_t count_word, int32_t extra,
                                  double lo, double up, double cost, double value);
int postsolve_push_fix_value_mip(PresolveRecord* record, int32_t col, double value);

// An integer column fixed by the MIP presolve: ints value, column, 4.
int postsolve_push_fix_int(PresolveRecord* record, int32_t col, int32_t value);

// A column substituted out through a row, as the MIP stack holds it (the LP
// layout in postsolve_substitute.cpp).
struct SubstituteMipRecord {
  int32_t col;
  int32_t count;     // the row's other entries, first in the record
  int32_t rounding;  // nonzero: a fractional value within (0, 1) rounds to 1 (-1) or 0 (1)
  double pivot, rhs, lower, upper;
  static SubstituteMipRecord read(const RecordAt& at);
};

// The LP tail after the entries: with a partner k (or -1) its count nk and
// cost, upper and lower bound, then j's counts, cost, row's rhs and bounds.
struct SubstituteLpTail {
  int32_t a, nj, j, k, nk, row;
  double partner_cost, partner_upper, partner_lower;
  double cost, rhs, upper, lower;
};
// The LP pusher of column t.j substituted out through row t.row: the row's
// live entries, then j's entries in its other rows, then (with a partner
// t.k >= 0) the partner's in its other rows, then the tail; t's counts a,
// nj and nk are the lists'. 1, or 0 when the record cannot grow (nothing
// pushed).
int postsolve_push_substitute_lp(PresolveRecord* record, const EntryList& row,
                                 const EntryList& col, const EntryList& partner,
                                 SubstituteLpTail t);

// The "spq" record's tail after the entries.
struct SpqTail {
  int32_t a, nj, j, second, row;
  double q, cost, rhs, upper, lower;
};
// The pusher: the row's live entries, j's entries in its other rows, then
// the tail, whose counts a and nj are the lists'. 1, or 0 when the record
// cannot grow (nothing pushed).
int postsolve_push_spq(PresolveRecord* record, const EntryList& row, const EntryList& col,
                       SpqTail t);

// A row kept for postsolve, with its entries (and, with row2 >= 0, a second
// row's). 1, or 0 when the record cannot grow (nothing pushed).
int postsolve_push_sparse_rows(PresolveRecord* record, int32_t row, const EntryList& entries,
                               int32_t row2, const EntryList& entries2);

// Writes the MIP tail after the k entries already written at ints, reals.
void postsolve_write_substitute_mip(int32_t* ints, double* reals, int32_t k, int32_t rounding,
                                    int32_t col, double pivot, double rhs, double lower,
                                    double upper);

// The column and row maps: the two-int tails after n map entries.
void postsolve_write_column_map(int32_t* ints, int32_t n);
void postsolve_write_row_map(int32_t* ints, int32_t m);

// A bound of the caller's model changed (upper nonzero: its upper bound),
// with its old value; all or nothing. postsolve_give_bound_back writes the
// old bound into the model: the library's error code.
int postsolve_push_bound(PresolveRecord* record, int32_t col, int upper, double old_bound);
int postsolve_give_bound_back(QuorvModel* model, const RecordAt& at);

// Explicit slack columns of the LP presolve and their fold-back.
int postsolve_push_slack_column(PresolveRecord* record, int32_t sense, int32_t row, int32_t col);
int postsolve_push_slack_folded(PresolveRecord* record, int32_t sense, int32_t row, int32_t col,
                                double a, double b);

// Per record: its lengths on the stacks that hold it and its undo there.
void postsolve_row_removed_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_row_removed_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_fix_value_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_fix_value_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_fix_int_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_substitute_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_substitute_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_column_map_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_bound_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_merged_columns_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_merged_columns_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_shift_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_scale_shift_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_row_map_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_scale_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_sparse_row_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_duplicate_rows_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_literal_mip_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_slack_column_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_slack_folded_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);
void postsolve_spq_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals);

void postsolve_row_removed_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_row_removed_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_fix_value_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_fix_value_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_fix_int_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_substitute_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_substitute_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_column_map_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_column_map_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_bound_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_merged_columns_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_merged_columns_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_shift_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_scale_shift_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_row_map_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_scale_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_sparse_row_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_duplicate_rows_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_literal_mip_undo(MipUndo& undo, const RecordAt& at);
void postsolve_slack_column_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_slack_folded_lp_undo(LpUndo& undo, const RecordAt& at);
void postsolve_spq_lp_undo(LpUndo& undo, const RecordAt& at);

void postsolve_row_removed_lp_values(PointMap& map, const RecordAt& at);
void postsolve_fix_value_lp_values(PointMap& map, const RecordAt& at);
// Also the "spq" record's: its layout starts as the substitution's.
void postsolve_substitute_lp_values(PointMap& map, const RecordAt& at);
void postsolve_column_map_lp_values(PointMap& map, const RecordAt& at);
void postsolve_merged_columns_lp_values(PointMap& map, const RecordAt& at);
void postsolve_slack_column_lp_values(PointMap& map, const RecordAt& at);
void postsolve_slack_folded_lp_values(PointMap& map, const RecordAt& at);

void postsolve_column_map_lp_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_merged_columns_lp_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_slack_column_lp_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_column_map_mip_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_merged_columns_mip_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_shift_mip_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_scale_shift_mip_to_reduced(PointMap& map, const RecordAt& at);
void postsolve_scale_mip_to_reduced(PointMap& map, const RecordAt& at);
