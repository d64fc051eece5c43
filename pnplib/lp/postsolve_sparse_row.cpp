// The undo record of a row kept for postsolve: the live entries of one row
// (count a) or of two rows (counts a and b, the second row's count below
// them), then ints a, second row (or -1), row, 12. The LP replay moves the
// dual of a single row into its columns' reduced costs and hands the row's
// basic slot to one of its columns.
#include <cmath>

#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

void postsolve_sparse_row_lp_lengths(const int32_t* s, int32_t top, int32_t* ints,
                                     int32_t* reals) {
  const int32_t a = postsolve_int_at(s, top, 3), r2 = postsolve_int_at(s, top, 2);
  const int32_t b = r2 >= 0 ? postsolve_int_at(s, top, 4) : 0;
  *ints = r2 >= 0 ? a + b + 5 : a + 4;
  *reals = a + b;
}

namespace {

void sparse_row(LpUndo& u, int32_t ib, int32_t rb, int32_t a) {
  const int32_t r = *u.I(ib + a + 2);
  const double yr = u.arrays.y[r];
  if (!u.tracked()) return;
  for (int32_t i = 0; i < a; ++i) u.cols.d(*u.I(ib + i)) -= *u.R(rb + i) * yr;
  int32_t nS = 0, nB = 0, last = -1;
  for (int32_t i = 0; i < a; ++i) {
    const int32_t c = *u.I(ib + i), s = u.cols.s(c);
    if (s == BASTYPE_SBAS) {
      ++nS;
      last = c;
    } else if (s >= 0) {
      ++nB;
    }
  }
  if (nS == 1 && nB == 0) {
    u.cols.s(last) = BASTYPE_BAS;
    u.rs(r) = BASTYPE_ATLO;
  } else if (nS == 0 && nB == 0 && std::fabs(yr) > u.tol.d) {
    double threshold = std::fabs(yr);
    int32_t chosen = -1;
    for (int32_t i = 0; i < a; ++i) {
      const int32_t c = *u.I(ib + i);
      if (std::fabs(u.cols.d(c)) < threshold) {
        threshold = std::fabs(u.cols.d(c));
        chosen = c;
      }
    }
    if (chosen >= 0) {
      u.cols.s(chosen) = BASTYPE_BAS;
      u.rs(r) = BASTYPE_ATLO;
    }
  }
}

}  // namespace

void postsolve_sparse_row_lp_undo(LpUndo& u, const RecordAt& at) {
  if (at.below(2) < 0) sparse_row(u, at.ib, at.rb, at.below(3));
}

namespace {

void write_sparse_row(int32_t* ints, int32_t a, int32_t b, int32_t row, int32_t row2) {
  int32_t p = 0;
  if (row2 >= 0) ints[p++] = b;
  ints[p++] = a;
  ints[p++] = row2;
  ints[p++] = row;
  ints[p++] = POSTSOLVE_SPARSE_ROW;
}

}  // namespace

int postsolve_push_sparse_rows(PresolveRecord* record, int32_t row, const EntryList& entries,
                               int32_t row2, const EntryList& entries2) {
  const int32_t a = entries.count;
  const int32_t b = row2 >= 0 ? entries2.count : 0;
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, row2 >= 0 ? a + b + 5 : a + 4, a + b, &ints, &reals) == 0)
    return 0;
  EntryWriter put{ints, reals};
  entries.put(put);
  if (row2 >= 0) entries2.put(put);
  write_sparse_row(ints + put.n, a, b, row, row2);
  return 1;
}
