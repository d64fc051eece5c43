// The record table: each undo record's code, its name, and where its
// lengths and undo live on the LP and on the MIP stack. The replays, the
// walker and the point maps find every record through it.
#include "pnplib/lp/postsolve_records.h"

#include <array>

// A null hook means the record has no such step on that stack. One code may have different layouts
// on the two stacks: a fixed column takes 2 ints on the MIP stack but m + 6 on the LP stack. Two
// rows may even share a code if one is LP only and the other MIP only, as duplicate rows and
// literal do with 13. The order of the rows does not matter to the lookup, which goes by code. The
// quadratic coupling borrows the substituted column's lp_values, so a change to that function
// affects both records.
const RecordKind kPostsolveRecords[] = {
    {.code = POSTSOLVE_ROW_REMOVED,
     .name = "row removed",
     .lp_lengths = postsolve_row_removed_lp_lengths,
     .mip_lengths = postsolve_row_removed_mip_lengths,
     .lp_undo = postsolve_row_removed_lp_undo,
     .mip_undo = postsolve_row_removed_mip_undo,
     .lp_values = postsolve_row_removed_lp_values},
    {.code = POSTSOLVE_FIX_VALUE,
     .name = "fixed column",
     .lp_lengths = postsolve_fix_value_lp_lengths,
     .mip_lengths = postsolve_fix_value_mip_lengths,
     .lp_undo = postsolve_fix_value_lp_undo,
     .mip_undo = postsolve_fix_value_mip_undo,
     .lp_values = postsolve_fix_value_lp_values},
    {.code = POSTSOLVE_FIX_INT,
     .name = "fixed integer column",
     .mip_lengths = postsolve_fix_int_mip_lengths,
     .mip_undo = postsolve_fix_int_mip_undo},
    {.code = POSTSOLVE_SUBSTITUTE,
     .name = "substituted column",
     .lp_lengths = postsolve_substitute_lp_lengths,
     .mip_lengths = postsolve_substitute_mip_lengths,
     .lp_undo = postsolve_substitute_lp_undo,
     .mip_undo = postsolve_substitute_mip_undo,
     .lp_values = postsolve_substitute_lp_values},
    {.code = POSTSOLVE_COLUMN_MAP,
     .name = "column map",
     .lp_lengths = postsolve_column_map_lengths,
     .mip_lengths = postsolve_column_map_lengths,
     .lp_undo = postsolve_column_map_lp_undo,
     .mip_undo = postsolve_column_map_mip_undo,
     .lp_values = postsolve_column_map_lp_values,
     .lp_to_reduced = postsolve_column_map_lp_to_reduced,
     .mip_to_reduced = postsolve_column_map_mip_to_reduced},
    {.code = POSTSOLVE_BOUND,
     .name = "bound",
     .mip_lengths = postsolve_bound_mip_lengths,
     .mip_undo = postsolve_bound_mip_undo,
     .give_back = postsolve_give_bound_back},
    {.code = POSTSOLVE_MERGED_COLUMNS,
     .name = "merged columns",
     .lp_lengths = postsolve_merged_columns_lp_lengths,
     .mip_lengths = postsolve_merged_columns_mip_lengths,
     .lp_undo = postsolve_merged_columns_lp_undo,
     .mip_undo = postsolve_merged_columns_mip_undo,
     .lp_values = postsolve_merged_columns_lp_values,
     .lp_to_reduced = postsolve_merged_columns_lp_to_reduced,
     .mip_to_reduced = postsolve_merged_columns_mip_to_reduced},
    {.code = POSTSOLVE_SHIFT,
     .name = "shifted column",
     .mip_lengths = postsolve_shift_mip_lengths,
     .mip_undo = postsolve_shift_mip_undo,
     .mip_to_reduced = postsolve_shift_mip_to_reduced,
     .moved_column = postsolve_moved_column},
    {.code = POSTSOLVE_SCALE_SHIFT,
     .name = "scaled and shifted column",
     .mip_lengths = postsolve_scale_shift_mip_lengths,
     .mip_undo = postsolve_scale_shift_mip_undo,
     .mip_to_reduced = postsolve_scale_shift_mip_to_reduced,
     .moved_column = postsolve_moved_column},
    {.code = POSTSOLVE_ROW_MAP,
     .name = "row map",
     .lp_lengths = postsolve_row_map_lp_lengths,
     .lp_undo = postsolve_row_map_lp_undo},
    {.code = POSTSOLVE_SCALE,
     .name = "scaled column",
     .mip_lengths = postsolve_scale_mip_lengths,
     .mip_undo = postsolve_scale_mip_undo,
     .mip_to_reduced = postsolve_scale_mip_to_reduced,
     .moved_column = postsolve_moved_column},
    {.code = POSTSOLVE_SPARSE_ROW,
     .name = "row kept for postsolve",
     .lp_lengths = postsolve_sparse_row_lp_lengths,
     .lp_undo = postsolve_sparse_row_lp_undo},
    {.code = POSTSOLVE_DUPLICATE_ROWS,
     .name = "duplicate rows",
     .lp_lengths = postsolve_duplicate_rows_lp_lengths,
     .lp_undo = postsolve_duplicate_rows_lp_undo},
    {.code = POSTSOLVE_LITERAL,
     .name = "literal",
     .mip_lengths = postsolve_literal_mip_lengths,
     .mip_undo = postsolve_literal_mip_undo},
    {.code = POSTSOLVE_SLACK_COLUMN,
     .name = "slack column",
     .lp_lengths = postsolve_slack_column_lp_lengths,
     .lp_undo = postsolve_slack_column_lp_undo,
     .lp_values = postsolve_slack_column_lp_values,
     .lp_to_reduced = postsolve_slack_column_lp_to_reduced},
    {.code = POSTSOLVE_SLACK_FOLDED,
     .name = "slack folded",
     .lp_lengths = postsolve_slack_folded_lp_lengths,
     .lp_undo = postsolve_slack_folded_lp_undo,
     .lp_values = postsolve_slack_folded_lp_values},
    {.code = POSTSOLVE_SPQ,
     .name = "quadratic coupling",
     .lp_lengths = postsolve_spq_lp_lengths,
     .lp_undo = postsolve_spq_lp_undo,
     .lp_values = postsolve_substitute_lp_values},
};

// Taken from the array's size, so a new row is counted without further edits; it has to stay below
// the table, where that size is known.
const int32_t kPostsolveRecordCount =
    static_cast<int32_t>(sizeof kPostsolveRecords / sizeof kPostsolveRecords[0]);

namespace {

// Codes index arrays of this size, so each code in the table must lie in 0 to 31. The constructor
// stores by code without a range check; raise this limit before adding a larger code.
constexpr int32_t kCodeLimit = 32;

// Per stack, the row of each code, built once from the table.
struct KindIndex {
  // The braces set every slot to null, which is how a code without a record on this stack is later
  // told apart.
  std::array<const RecordKind*, kCodeLimit> lp{};
  std::array<const RecordKind*, kCodeLimit> mip{};
  KindIndex() {
    for (int32_t k = 0; k < kPostsolveRecordCount; ++k) {
      const RecordKind& r = kPostsolveRecords[k];
      // The lengths function alone decides whether a record exists on a stack. A row given an undo
      // but no lengths would not be found there, and a fixed integer column, having only MIP
      // lengths, stays null in lp. Should two rows have the same code and both have lengths for
      // one stack, the later row would replace the earlier.
      if (r.lp_lengths != nullptr) lp[r.code] = &r;
      if (r.mip_lengths != nullptr) mip[r.code] = &r;
    }
  }
};

}  // namespace

// Finds the table row for a code on the LP stack (lp nonzero) or the MIP stack (lp 0). The result
// points into the static table, so the caller must not free it. It is null for a code the chosen
// stack does not use, even when the other stack does: the bound record is found with lp 0 but not
// with lp 1.
const RecordKind* postsolve_record_kind(int lp, int32_t code) {
  // Built on the first call and then reused; C++ guarantees that a local static is initialised
  // once even when several threads arrive together.
  static const KindIndex index;
  // The range test has to come before the array access, since a code such as -1 or 32 would index
  // outside the arrays.
  if (code < 0 || code >= kCodeLimit) return nullptr;
  return lp ? index.lp[code] : index.mip[code];
}
