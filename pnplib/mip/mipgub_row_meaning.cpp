// The GUB pass's reading of a row from its live entries, and the edits its
// steps share: fixing a literal with its undo record, changing a stored
// coefficient in both matrix copies, refreshing a row's activity records.
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

// Turns a row into a bounded sum of 0-1 literals and holds the edits that keep the model's
// parallel records in step. mipgub_read_row flips a row by its orientation, counts its unit
// literals and judges it by the right-hand side that is left; the GUB test rests on that reading
// as well as on the stored row class. Fixing goes from literal to column bound to removal of the
// column. A coefficient edit leaves the row's activity alone, so the caller follows it with
// mipgub_refresh_row.
constexpr double kTol = 1e-9;

bool free_binary(const MipPresolveWork* w, int32_t j) {
  return w->intdata->col_to_int[j] >= 0 && w->col_lower[j] == 0.0 && w->col_upper[j] == 1.0;
}

}  // namespace

void mipgub_read_row(const MipPresolveWork* work, int32_t row, int32_t orient,
                     GubRowMeaning* out) {
  const BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  GubRowMeaning m{orient, 0, 0, 0, -1, 0.0, 0.0, GUB_VERDICT_NONE};
  const int32_t sense = lp->row_sense[row];
  double e = orient * work->row_rhs[row];
  for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || work->col_nrows[j] < 0) continue;
    if (!free_binary(work, j)) {
      ++m.nother;
      continue;
    }
    const double oa = orient * a;
    if (std::fabs(a) == 1.0) {
      ++m.nlits;
      if (oa < 0) {
        ++m.ncomp;
        // Since -x = (1 - x) - 1, each complemented literal moves 1 to the right-hand side: x1 -
        // x2 <= 0 reads as x1 + (1 - x2) <= 1, so e = 1.
        e += 1.0;
      }
    } else if (m.big_col < 0) {
      m.big_col = j;
      m.big = a;
      if (oa < 0) e += std::fabs(a);
    } else {
      ++m.nother;
    }
  }
  m.e = e;
  *out = m;
  // The counts are already in *out here, so nlits can be used even when the verdict stays NONE.
  if ((lp->row_flags[row] & BB_ROW_DROPPED) != 0 || m.nother > 0) return;
  // The verdicts hold for a less-or-equal reading, so a G row needs orient -1 and an L row +1; an
  // equality can be read either way.
  if ((orient > 0 && sense == BB_SENSE_G) || (orient < 0 && sense == BB_SENSE_L)) return;
  if (sense != BB_SENSE_E && sense != BB_SENSE_L && sense != BB_SENSE_G) return;
  const double n = m.nlits;
  // The order of these tests decides ties: x1 + x2 <= 1 has e = 1 = n - 1 and is reported as GUB,
  // not COVERING, and a single literal with e = 1 is GUB, not FREE.
  if (m.big_col < 0) {
    if (e < -kTol || (sense == BB_SENSE_E && e > n + kTol)) out->verdict = GUB_VERDICT_INFEASIBLE;
    else if (std::fabs(e) <= kTol) out->verdict = GUB_VERDICT_FORCING;
    else if (std::fabs(e - 1.0) <= kTol) out->verdict = GUB_VERDICT_GUB;
    else if (sense != BB_SENSE_E && e >= n - kTol) out->verdict = GUB_VERDICT_FREE;
    else if (sense != BB_SENSE_E && std::fabs(e - (n - 1)) <= kTol) out->verdict = GUB_VERDICT_COVERING;
    else out->verdict = GUB_VERDICT_PACKING;
    return;
  }
  // One big binary B: the units may be true only while its literal is
  // false, and at most |B| of them.
  const double b = std::fabs(m.big);
  // With 3y + x1 + x2 + x3 + x4 <= 3, b = e = 3 and n = 4: y true forces the units to 0, y false
  // lets three of them be 1.
  if (std::fabs(e - b) <= kTol && b <= n + kTol) out->verdict = GUB_VERDICT_PLANT;
}

int32_t mipgub_gub_orient(const MipPresolveWork* work, int32_t row) {
  return work->lp->row_type[row] == RC_GUB_REV ? -1 : 1;
}

int mipgub_is_true_gub(const MipPresolveWork* work, int32_t row) {
  const BbLpData* lp = work->lp;
  if ((lp->row_flags[row] & BB_ROW_DROPPED) != 0) return 0;
  if (lp->row_type[row] != RC_GUB && lp->row_type[row] != RC_GUB_REV) return 0;
  GubRowMeaning m;
  mipgub_read_row(work, row, mipgub_gub_orient(work, row), &m);
  return m.verdict == GUB_VERDICT_GUB && m.big_col < 0 ? 1 : 0;
}

int mipgub_fix_column(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* counts,
                      int32_t j, int at_upper) {
  if (work->col_nrows[j] < 0) return 1;
  // Room for the undo record is reserved before a bound moves, so this failure leaves the column
  // as it was.
  if (mippre_edit_reserve(record, 3, 1) == 0) return 0;
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t k = ip->col_to_int[j];
  if (k >= 0) {
    if (at_upper != 0) {
      // The change call takes both the old and the new bound, so it must run before the arrays are
      // overwritten. Integer columns keep their bounds twice, and both copies are set.
      if (ip->int_lower[k] != ip->int_upper[k])
        bblpdata_change_int_lower(lp, j, ip->int_lower[k], ip->int_upper[k]);
      ip->int_lower[k] = ip->int_upper[k];
      work->col_lower[j] = work->col_upper[j];
    } else {
      if (ip->int_lower[k] != ip->int_upper[k])
        bblpdata_change_int_upper(lp, j, ip->int_upper[k], ip->int_lower[k]);
      ip->int_upper[k] = ip->int_lower[k];
      work->col_upper[j] = work->col_lower[j];
    }
  } else if (at_upper != 0) {
    if (work->col_lower[j] != work->col_upper[j])
      bblpdata_change_lower(lp, j, work->col_lower[j], work->col_upper[j]);
    work->col_lower[j] = work->col_upper[j];
  } else {
    if (work->col_lower[j] != work->col_upper[j])
      bblpdata_change_upper(lp, j, work->col_upper[j], work->col_lower[j]);
    work->col_upper[j] = work->col_lower[j];
  }
  return mippre_edit_remove_fixed_column(work, record, counts, j);
}

int mipgub_fix_literal(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* counts,
                       int32_t j, int complemented, int value) {
  // Relies on 0-1 bounds: a plain literal set to 1, or a complemented one set to 0, puts the
  // column at its upper bound.
  const int at_upper = (complemented != 0) == (value == 0) ? 1 : 0;
  return mipgub_fix_column(work, record, counts, j, at_upper);
}

void mipgub_set_coefficient(MipPresolveWork* work, PresolveCounts* counts, int32_t r,
                            int32_t slot, double v) {
  BbLpData* lp = work->lp;
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  const int32_t j = bb_entry_column(rm->index[slot]);
  const double old = rm->value[slot];
  if (old == v) return;
  rm->value[slot] = v;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
    if (cm->index[k] == r && bb_nonzero(cm->value[k])) {
      cm->value[k] = v;
      break;
    }
  // A zeroed entry keeps its slot in both matrices and only leaves the counts, which is why loops
  // over a row test bb_nonzero.
  if (!bb_nonzero(v) && bb_nonzero(old) && work->col_nrows[j] >= 0) {
    --lp->row_nnz[r];
    --counts->nonzeros;
    --work->col_nrows[j];
  }
}

void mipgub_refresh_row(MipPresolveWork* work, int32_t r) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  // Flag and counter move together, so refreshing a row twice does not count it twice.
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) {
    lp->row_flags[r] |= BB_ROW_STALE;
    ++lp->stale_rows;
  }
  bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, ip->col_to_int,
                         ip->int_lower, ip->int_upper, r, work->col_nrows);
}

void mipgub_make_equality(MipPresolveWork* work, int32_t r) {
  work->lp->row_sense[r] = BB_SENSE_E;
  mipgub_refresh_row(work, r);
}
