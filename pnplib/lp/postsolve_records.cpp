// The record table: each undo record's code, its name, and where its
// lengths and undo live on the LP and on the MIP stack. The replays, the
// walker and the point maps find every record through it.
#include "pnplib/lp/postsolve_records.h"

#include <array>

const RecordKind kPostsolveRecords[] = {
    {POSTSOLVE_ROW_REMOVED, "row removed", postsolve_row_removed_lp_lengths,
     postsolve_row_removed_mip_lengths, postsolve_row_removed_lp_undo,
     postsolve_row_removed_mip_undo},
    {POSTSOLVE_FIX_VALUE, "fixed column", postsolve_fix_value_lp_lengths,
     postsolve_fix_value_mip_lengths, postsolve_fix_value_lp_undo, postsolve_fix_value_mip_undo},
    {POSTSOLVE_FIX_INT, "fixed integer column", nullptr, postsolve_fix_int_mip_lengths, nullptr,
     postsolve_fix_int_mip_undo},
    {POSTSOLVE_SUBSTITUTE, "substituted column", postsolve_substitute_lp_lengths,
     postsolve_substitute_mip_lengths, postsolve_substitute_lp_undo,
     postsolve_substitute_mip_undo},
    {POSTSOLVE_COLUMN_MAP, "column map", postsolve_column_map_lengths,
     postsolve_column_map_lengths, postsolve_column_map_lp_undo, postsolve_column_map_mip_undo},
    {POSTSOLVE_BOUND, "bound", nullptr, postsolve_bound_mip_lengths, nullptr,
     postsolve_bound_mip_undo},
    {POSTSOLVE_MERGED_COLUMNS, "merged columns", postsolve_merged_columns_lp_lengths,
     postsolve_merged_columns_mip_lengths, postsolve_merged_columns_lp_undo,
     postsolve_merged_columns_mip_undo},
    {POSTSOLVE_SHIFT, "shifted column", nullptr, postsolve_shift_mip_lengths, nullptr,
     postsolve_shift_mip_undo},
    {POSTSOLVE_SCALE_SHIFT, "scaled and shifted column", nullptr,
     postsolve_scale_shift_mip_lengths, nullptr, postsolve_scale_shift_mip_undo},
    {POSTSOLVE_ROW_MAP, "row map", postsolve_row_map_lp_lengths, nullptr,
     postsolve_row_map_lp_undo, nullptr},
    {POSTSOLVE_SCALE, "scaled column", nullptr, postsolve_scale_mip_lengths, nullptr,
     postsolve_scale_mip_undo},
    {POSTSOLVE_SPARSE_ROW, "row kept for postsolve", postsolve_sparse_row_lp_lengths, nullptr,
     postsolve_sparse_row_lp_undo, nullptr},
    {POSTSOLVE_DUPLICATE_ROWS, "duplicate rows", postsolve_duplicate_rows_lp_lengths, nullptr,
     postsolve_duplicate_rows_lp_undo, nullptr},
    {POSTSOLVE_LITERAL, "literal", nullptr, postsolve_literal_mip_lengths, nullptr,
     postsolve_literal_mip_undo},
    {POSTSOLVE_SLACK_COLUMN, "slack column", postsolve_slack_column_lp_lengths, nullptr,
     postsolve_slack_column_lp_undo, nullptr},
    {POSTSOLVE_SLACK_FOLDED, "slack folded", postsolve_slack_folded_lp_lengths, nullptr,
     postsolve_slack_folded_lp_undo, nullptr},
    {POSTSOLVE_SPQ, "quadratic coupling", postsolve_spq_lp_lengths, nullptr,
     postsolve_spq_lp_undo, nullptr},
};

const int32_t kPostsolveRecordCount =
    static_cast<int32_t>(sizeof kPostsolveRecords / sizeof kPostsolveRecords[0]);

namespace {

constexpr int32_t kCodeLimit = 32;

// Per stack, the row of each code, built once from the table.
struct KindIndex {
  std::array<const RecordKind*, kCodeLimit> lp{};
  std::array<const RecordKind*, kCodeLimit> mip{};
  KindIndex() {
    for (int32_t k = 0; k < kPostsolveRecordCount; ++k) {
      const RecordKind& r = kPostsolveRecords[k];
      if (r.lp_lengths != nullptr) lp[r.code] = &r;
      if (r.mip_lengths != nullptr) mip[r.code] = &r;
    }
  }
};

}  // namespace

const RecordKind* postsolve_record_kind(int lp, int32_t code) {
  static const KindIndex index;
  if (code < 0 || code >= kCodeLimit) return nullptr;
  return lp ? index.lp[code] : index.mip[code];
}
