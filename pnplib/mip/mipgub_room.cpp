// Room for a row that a GUB rewrite makes longer, taken in place from a
// removed row or from the free space after the last row, and the writing of
// a rewritten row into both matrix copies.
#include <algorithm>
#include <cstring>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Rows lie back to back in the matrix arrays, so a row grows by shifting its neighbours over slots
// of a dropped row or over the free tail. A caller can ask beforehand whether a row and its
// columns have room, counting rows that are about to leave. Writing a row then makes the room,
// fills the row copy, and enters each coefficient in the column copy.
int32_t stored(const LMatrix* m, int32_t v) { return m->start[v + 1] - m->start[v]; }

// The first removed row other than b with at least d slots, or -1.
int32_t donor_row(const BbLpData* lp, int32_t b, int32_t d) {
  const LMatrix* rm = lp->row_matrix;
  // One donor must supply all d slots; smaller dropped rows are not pooled.
  for (int32_t h = 0; h < lp->nrows && h < rm->nvec; ++h)
    if (h != b && (lp->row_flags[h] & BB_ROW_DROPPED) != 0 && stored(rm, h) >= d) return h;
  return -1;
}

}  // namespace

int32_t mipgub_free_slots(const LMatrix* m) { return m->nnz_cap - m->start[m->nvec]; }

// Changes nothing. Rows in leaving count as donors though not yet flagged as dropped, so the
// answer relies on their removal before the row is written.
int mipgub_room_possible(const BbLpData* lp, int32_t b, int32_t need, const int32_t* leaving,
                         int32_t nleaving) {
  const LMatrix* rm = lp->row_matrix;
  const int32_t d = need - stored(rm, b);
  if (d <= 0) return 1;
  if (donor_row(lp, b, d) >= 0 || mipgub_free_slots(rm) >= d) return 1;
  for (int32_t t = 0; t < nleaving; ++t)
    if (leaving[t] != b && stored(rm, leaving[t]) >= d) return 1;
  return 0;
}

int mipgub_make_room_in_row(BbLpData* lp, int32_t b, int32_t need) {
  LMatrix* rm = lp->row_matrix;
  const int32_t M = rm->nvec;
  int32_t len = stored(rm, b);
  if (len < need) {
    const int32_t d = need - len;
    int32_t h = donor_row(lp, b, d);
    if (h < 0) {
      // The free space after the last row: never past the capacity.
      if (mipgub_free_slots(rm) < d) return 0;
      h = M;
    }
    // The rows between b and the donor slide by d, and the donor shrinks by as much. With starts
    // 0, 2, 5, 9, b = 0, need = 4 and donor 2, slots 2..4 move to 4..6 and the starts become 0, 4,
    // 7, 9. Slot numbers taken earlier no longer hold.
    if (h > b) {
      const int32_t from = rm->start[b + 1], to = rm->start[h];
      std::memmove(rm->index + from + d, rm->index + from, sizeof(int32_t) * (to - from));
      std::memmove(rm->value + from + d, rm->value + from, sizeof(double) * (to - from));
      for (int32_t i = b + 1; i <= h; ++i) rm->start[i] += d;
    } else {
      const int32_t from = rm->start[h + 1], to = rm->start[b + 1];
      std::memmove(rm->index + from - d, rm->index + from, sizeof(int32_t) * (to - from));
      std::memmove(rm->value + from - d, rm->value + from, sizeof(double) * (to - from));
      for (int32_t i = h + 1; i <= b; ++i) rm->start[i] -= d;
    }
    len = need;
    // The d gained slots are now the last of row b and still hold old entries.
    for (int32_t k = rm->start[b + 1] - d; k < rm->start[b + 1]; ++k) {
      rm->index[k] = 0;
      rm->value[k] = 0.0;
    }
  }
  // Only slots past need are cleared; the first ones keep old entries, so the caller must
  // overwrite them all.
  for (int32_t k = rm->start[b] + need; k < rm->start[b + 1]; ++k) {
    rm->index[k] = 0;
    rm->value[k] = 0.0;
  }
  return 1;
}

int mipgub_column_takes_entry(const MipPresolveWork* w, int32_t col, int32_t row,
                              const int32_t* leaving, int32_t nleaving) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[col]; k < cm->start[col + 1]; ++k) {
    const int32_t r = cm->index[k];
    if (r == row || !bb_nonzero(cm->value[k]) || (lp->row_flags[r] & BB_ROW_DROPPED) != 0)
      return 1;
    for (int32_t t = 0; t < nleaving; ++t)
      if (leaving[t] == r) return 1;
  }
  return 0;
}

// Returns 0 when the entry existed and was overwritten, 1 when a zero or dropped-row slot was
// reused, 2 when the column grew, -1 when there was no place. The counts rise only for 1 and 2.
int mipgub_put_column_entry(MipPresolveWork* w, PresolveCounts* counts, int32_t col, int32_t row,
                            double v, int allow_insert) {
  BbLpData* lp = w->lp;
  LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[col]; k < cm->start[col + 1]; ++k)
    if (cm->index[k] == row && bb_nonzero(cm->value[k])) {
      cm->value[k] = v;
      return 0;
    }
  int32_t slot = -1;
  for (int32_t k = cm->start[col]; k < cm->start[col + 1] && slot < 0; ++k)
    if (!bb_nonzero(cm->value[k]) || (lp->row_flags[cm->index[k]] & BB_ROW_DROPPED) != 0)
      slot = k;
  int res = 1;
  if (slot < 0) {
    if (allow_insert == 0 || mipgub_free_slots(cm) < 1) return -1;
    // A new last entry of the column: the later columns move up one place.
    slot = cm->start[col + 1];
    const int32_t end = cm->start[cm->nvec];
    std::memmove(cm->index + slot + 1, cm->index + slot, sizeof(int32_t) * (end - slot));
    std::memmove(cm->value + slot + 1, cm->value + slot, sizeof(double) * (end - slot));
    // The start after the last column moves too, since free space is measured from it.
    for (int32_t i = col + 1; i <= cm->nvec; ++i) ++cm->start[i];
    res = 2;
  }
  cm->index[slot] = row;
  cm->value[slot] = v;
  ++w->col_nrows[col];
  ++counts->nonzeros;
  return res;
}

int mipgub_write_row(MipPresolveWork* w, PresolveCounts* counts, int32_t r,
                     const std::vector<std::pair<int32_t, double>>& entries, int allow_insert,
                     int* inserted) {
  BbLpData* lp = w->lp;
  LMatrix* rm = lp->row_matrix;
  const int32_t k = static_cast<int32_t>(entries.size());
  if (mipgub_make_room_in_row(lp, r, k) == 0) return 0;
  // Read only after making room, which may have moved the row.
  int32_t p = rm->start[r];
  for (const auto& [c, v] : entries) {
    rm->index[p] = c;
    rm->value[p++] = v;
    if (mipgub_put_column_entry(w, counts, c, r, v, allow_insert) == 2 && inserted != nullptr)
      *inserted = 1;
  }
  // An inequality counts its slack as one more entry.
  lp->row_nnz[r] = k + (lp->row_sense[r] == BB_SENSE_E ? 0 : 1);
  mipgub_refresh_row(w, r);
  return 1;
}
