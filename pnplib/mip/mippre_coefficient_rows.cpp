// What the row steps of the coefficient stage share: reading a row in
// complemented form, writing a rewritten row back, fixing a record's column
// at its shifted zero, and the order of the cover rules' sorted lists.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_coefficient_rows.h"

namespace {

constexpr double kWeightBand = 1e-10;    // weights closer than this sort by key

// Sets the coefficient of row i in column j's list of the column-wise copy.
void set_column_entry(BbLpData* lp, int32_t j, int32_t i, double v) {
  const LMatrix* cm = lp->col_matrix;
  if (cm == nullptr) return;
  const int32_t* b = cm->index + cm->start[j];
  const int32_t* e = cm->index + cm->start[j + 1];
  const int32_t* p = std::lower_bound(b, e, i);
  if (p != e && *p == i) cm->value[p - cm->index] = v;
}

}  // namespace

// Multiplies the row by s and measures each column from a bound so that every coefficient kept is
// positive. A positive one shifts from the lower bound, a negative one from the upper and is
// recorded as -1 - j, which stays distinct even for column 0. With s = 1, 3x - 2y <= 4, x in [1,
// 5] and y in [0, 3] become 3x' + 2y' <= 7, as 4 - 3 + 6 = 7. On false the output is only partly
// filled.
bool mippre_coe_read_row(const MipPresolveWork* work, int32_t i, double s, bool integers_only,
                         int32_t* idx, double* val, MippreCoeRow* row) {
  const BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t* colToInt = work->intdata->col_to_int;
  const int32_t b = rm->start[i], e = rm->start[i + 1];
  row->idx = idx;
  row->c = val;
  row->len = e - b;
  // The second half of val holds the rewritten coefficients, so val needs room for twice the
  // stored row length. They are not set here.
  row->cn = val + row->len;
  row->n = 0;
  row->ncont = 0;
  row->beta = s * work->row_rhs[i];
  for (int32_t p = b; p < e; ++p) {
    const int32_t j = bb_entry_column(rm->index[p]);
    const double v = s * rm->value[p];
    // Zeros that mippre_coe_write_row leaves in the matrix are skipped here, as are removed
    // columns.
    if (work->col_nrows[j] < 0 || v == 0.0) continue;
    const bool integer = colToInt[j] >= 0;
    if (!integer) {
      if (integers_only) return false;
      ++row->ncont;
    }
    if (v > 0 && work->col_lower[j] > -BB_INF_SUMS) {
      idx[row->n] = j;
      val[row->n] = v;
      row->beta -= work->col_lower[j] * v;
    } else if (v < 0 && work->col_upper[j] < BB_INF_SUMS) {
      idx[row->n] = -1 - j;
      val[row->n] = -v;
      row->beta -= work->col_upper[j] * v;
    } else {
      return false;
    }
    ++row->n;
  }
  return true;
}

// Undoes the shift using the current bounds, so those of the kept columns must be the ones the row
// was read with. Multiplying by s reverses the reading only for s = 1 or -1, and d must be
// nonzero. With s = 1, d = 2, new coefficients 2 and 2 on the x' and y' of x in [1, 5], y in [0,
// 3], and beta_new = 6, T = 6 + 2 - 6 = 2 and the stored row is x - y <= 1.
void mippre_coe_write_row(MipPresolveWork* work, PresolveCounts* stats, int32_t i, double s,
                          double d, double beta_new, const MippreCoeRow& row) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t b = rm->start[i], len = rm->start[i + 1] - b;
  double T = beta_new;
  int32_t at = 0;  // records follow the row's order: each search goes on from the last
  for (int32_t k = 0; k < row.n; ++k) {
    const bool complemented = row.idx[k] < 0;
    const int32_t j = complemented ? -1 - row.idx[k] : row.idx[k];
    // A column removed by this step has left the row with its value
    // folded into the right-hand side.
    if (work->col_nrows[j] < 0) continue;
    const double c = complemented ? -row.cn[k] : row.cn[k];
    T += (complemented ? work->col_upper[j] : work->col_lower[j]) * c;
    // The search wraps round at the row's end and has no exit for a miss, so each kept record must
    // name a column stored in this row.
    int32_t p = at;
    for (int32_t t = 0; t < len && bb_entry_column(rm->index[b + p]) != j; ++t)
      p = p + 1 < len ? p + 1 : 0;
    at = p;
    const double stored = c * s / d;
    const double old = rm->value[b + p];
    rm->value[b + p] = stored;
    set_column_entry(lp, j, i, stored);
    // The entry keeps its slot with value zero; only the counts drop, and only on the change from
    // nonzero to zero, so rewriting a zero does not count twice.
    if (stored == 0.0 && old != 0.0) {
      --work->col_nrows[j];
      --lp->row_nnz[i];
      --stats->nonzeros;
    }
  }
  work->row_rhs[i] = s * T / d;
  // The row is counted once, when its flag is first set, however often it is rewritten.
  if ((lp->row_flags[i] & BB_ROW_STALE) == 0) ++lp->stale_rows;
  lp->row_flags[i] |= BB_ROW_STALE;
  lp->row_type[i] = RC_MIXED;
}

// Takes integer columns only, because col_to_int[j] is used as an index unchecked. Shifted zero is
// the upper bound for a complemented record and the lower bound otherwise. The bounds are already
// closed on that value when the removal runs, and stay so if it reports failure.
bool mippre_coe_fix_at_zero(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* stats,
                            int32_t rec) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const bool complemented = rec < 0;
  const int32_t j = complemented ? -1 - rec : rec;
  const int32_t q = ip->col_to_int[j];
  if (complemented) {
    // Goes before the assignments below, since it is passed both the old and the new bound.
    bblpdata_change_int_lower(lp, j, ip->int_lower[q], ip->int_upper[q]);
    work->col_lower[j] = work->col_upper[j];
    ip->int_lower[q] = ip->int_upper[q];
  } else {
    bblpdata_change_int_upper(lp, j, ip->int_upper[q], ip->int_lower[q]);
    work->col_upper[j] = work->col_lower[j];
    ip->int_upper[q] = ip->int_lower[q];
  }
  return mippresl_remove_column(work, record, j, stats, 1) != 0;
}

// Ascending by weight, then by key: 0.5 and 0.5 + 5e-11 count as equal weights, so the smaller key
// goes first.
int mippre_compare_weight_records(const void* a, const void* b) {
  const CoeSortRecord* x = static_cast<const CoeSortRecord*>(a);
  const CoeSortRecord* y = static_cast<const CoeSortRecord*>(b);
  if (x->value > y->value + kWeightBand) return 1;
  if (x->value < y->value - kWeightBand) return -1;
  return x->key > y->key ? 1 : (x->key == y->key ? 0 : -1);
}

// The sign of the key outranks the weight: key -1 with weight 0.9 precedes key 2 with weight 0.1.
int mippre_compare_weight_records_negative_first(const void* a, const void* b) {
  const bool na = static_cast<const CoeSortRecord*>(a)->key < 0;
  const bool nb = static_cast<const CoeSortRecord*>(b)->key < 0;
  if (na != nb) return na ? -1 : 1;
  return mippre_compare_weight_records(a, b);
}

namespace {
// qsort does not keep equal elements in order, so pos settles what weight and key leave tied.
int compare_with_position(const void* a, const void* b) {
  const int r = mippre_compare_weight_records(a, b);
  if (r != 0) return r;
  const int32_t pa = static_cast<const CoeSortRecord*>(a)->pos;
  const int32_t pb = static_cast<const CoeSortRecord*>(b)->pos;
  return pa > pb ? 1 : (pa == pb ? 0 : -1);
}
}  // namespace

// Each record's pos must be set beforehand. The count test also keeps a negative count from
// turning into a huge size_t.
void mippre_sort_weight_records(CoeSortRecord* records, int32_t count) {
  if (count > 1) std::qsort(records, static_cast<size_t>(count), sizeof(CoeSortRecord),
                            compare_with_position);
}
