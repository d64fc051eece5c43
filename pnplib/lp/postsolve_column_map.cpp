// The column map, pushed last (the first replayed) when a presolve builds
// its reduced model: ints m_0 .. m_(n-1), n, 6, entry i naming the original (or
// added) column of reduced column i, or -1. The undo scatters the reduced
// point (and on the LP stack its reduced costs and statuses) and clears the
// columns no reduced column names.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

void postsolve_write_column_map(int32_t* ints, int32_t n) {
  ints[n] = n;
  ints[n + 1] = POSTSOLVE_COLUMN_MAP;
}

void postsolve_column_map_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals) {
  *ints = postsolve_int_at(s, top, 1) + 2;
  *reals = 0;
}

namespace {

void column_map(LpUndo& u, int32_t base, int32_t n) {
  const int32_t no = u.rec->orig_cols;
  for (int32_t j = 0; j < no; ++j) u.arrays.x[j] = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t mi = *u.I(base + i);
    if (mi < 0) continue;
    u.cols.x(mi) = u.arrays.rx != nullptr ? u.arrays.rx[i] : 0.0;
    u.cols.d(mi) = u.arrays.rd != nullptr ? u.arrays.rd[i] : 0.0;
    if (u.tracked() && u.arrays.rcol_status != nullptr) u.cols.s(mi) = u.arrays.rcol_status[i];
  }
}

}  // namespace

void postsolve_column_map_lp_undo(LpUndo& u, const RecordAt& at) {
  column_map(u, at.ib, at.below(1));
}

void postsolve_column_map_mip_undo(MipUndo& u, const RecordAt& at) {
  const int32_t count = at.below(1);
  for (int32_t j = 0; j < u.record->orig_cols; ++j) u.out[j] = 0.0;
  if (u.in != nullptr)
    for (int32_t i = count - 1; i >= 0; --i)
      if (at.i(i) >= 0) u.x(at.i(i)) = u.in[i];
}

void postsolve_column_map_lp_values(PointMap& map, const RecordAt& at) {
  for (int32_t j = 0; j < map.n; ++j) map.x[j] = 0.0;
  for (int32_t i = 0; i < at.below(1); ++i)
    if (at.i(i) >= 0) map.col(at.i(i)) = map.reduced_in[i];
}

void postsolve_column_map_lp_to_reduced(PointMap& map, const RecordAt& at) {
  for (int32_t i = 0; i < at.below(1); ++i) map.reduced_out[i] = map.col(at.i(i));
  map.mapped = true;
}

void postsolve_column_map_mip_to_reduced(PointMap& map, const RecordAt& at) {
  const int32_t k = at.below(1);
  for (int32_t i = 0; i < map.reduced_cols; ++i) map.reduced_out[i] = 0.0;
  for (int32_t i = 0; i < k && i < map.reduced_cols; ++i)
    if (at.i(i) >= 0) map.reduced_out[i] = map.col(at.i(i));
  map.mapped = true;
}
