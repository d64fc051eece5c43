// "spg": in a set row whose members cost exactly what they weigh in it, the
// objective part of those members equals the row's right-hand side on an
// equality, so it moves into the objective constant and the members cost
// nothing. A row of binaries that sums to at most one first becomes an
// equality with a binary slack (slack = 1 - sum), which then carries the
// cost the members no longer do. Larger rows go first; a column folds with
// one row only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_late_steps.h"

namespace {

bool set_row_class(int32_t cls) { return cls == RC_GUB || cls == RC_GUB_REV; }

// Every live entry of the row has a live column whose cost equals its
// coefficient within tol, and (with marks) no column folded already.
bool costs_match(const MipPresolveWork* work, int32_t row, double tol, const int32_t* marks,
                 int32_t* count) {
  const BbLpData* lp = work->lp;
  if (lp->row_flags[row] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return false;
  const LMatrix* rm = lp->row_matrix;
  int32_t k = 0;
  for (int32_t t = rm->start[row]; t < rm->start[row + 1]; ++t) {
    const int32_t j = rm->index[t];
    const double a = rm->value[t];
    if (work->col_nrows[j] <= 0 || a == 0.0) return false;
    if (!(std::fabs(a - work->cost[j]) <= tol)) return false;
    if (marks != nullptr && marks[j] != 0) return false;
    ++k;
  }
  *count = k;
  return k > 0;
}

// The inequality reads sum x <= 1 over binaries (+1 entries of a <= row or
// -1 entries of a >= row with right-hand side -1): only then is its slack a
// binary.
bool unit_set_inequality(const MipPresolveWork* work, int32_t row, double sigma) {
  const BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  if (work->row_rhs[row] != sigma) return false;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t t = rm->start[row]; t < rm->start[row + 1]; ++t) {
    const int32_t j = rm->index[t];
    if (rm->value[t] != sigma) return false;
    const int32_t q = j <= ip->map_cap ? ip->col_to_int[j] : -1;
    if (q < 0 || ip->int_lower[q] < 0 || ip->int_upper[q] > 1) return false;
    if (work->col_lower[j] < 0.0 || work->col_upper[j] > 1.0) return false;
  }
  return true;
}

// Appends the binary slack of an inequality set row (entry sigma, cost
// -sigma); the row becomes an equality. 1 appended, 0 no room.
int append_binary_slack(MipPresolveWork* work, PresolveCounts* stats, int32_t row, double sigma,
                        int32_t column_capacity) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  LMatrix* cm = lp->col_matrix;
  const int32_t c = lp->ncols;
  if (c >= column_capacity || ip->int_spare <= 0 || c > ip->map_cap) return 0;
  if (cm->start[c] + 1 > cm->nnz_cap) return 0;
  if (cm->start[c] + 1 > lp->row_matrix->nnz_cap) return 0;
  if (lmatrix_extend_vectors(cm, c + 1) == 0) return 0;
  const int32_t s = cm->start[c];
  cm->index[s] = row;
  cm->value[s] = sigma;
  cm->start[c + 1] = s + 1;
  const int32_t q = ip->nint;
  ip->int_list[q] = c;
  ip->col_to_int[c] = q;
  ip->int_lower[q] = 0;
  ip->int_upper[q] = 1;
  if (ip->int_aux != nullptr) ip->int_aux[q] = 0;
  if (ip->int_flags != nullptr) ip->int_flags[q] = 0;
  ++ip->nint;
  --ip->int_spare;
  work->col_nrows[c] = 1;
  work->cost[c] = -sigma;
  work->col_lower[c] = 0.0;
  work->col_upper[c] = 1.0;
  if (work->col_mark != nullptr) work->col_mark[c] = 1;
  if (work->col_flag != nullptr) work->col_flag[c] = 1;
  if (lp->col_class != nullptr) lp->col_class[c] = CC_UNCLASSIFIED;
  if (lp->col_flags != nullptr) lp->col_flags[c] = 0;
  lp->ncols = c + 1;
  lp->row_sense[row] = BB_SENSE_E;
  if (!(lp->row_flags[row] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[row] |= BB_ROW_STALE;
  ++stats->cols;
  ++stats->nonzeros;
  ++stats->int_cols;
  return 1;
}

}  // namespace

PassResult mippre_fold_gub_objective(MipPresolveWork* work, const MipParamBlock* mip,
                                     PresolveCounts* stats, int32_t* col_marks, int32_t* pairs,
                                     int32_t column_capacity) {
  BbLpData* lp = work->lp;
  for (int32_t j = 0; j < lp->ncols; ++j) col_marks[j] = 0;
  if (work->intdata == nullptr || lp->row_matrix == nullptr) return PASS_UNCHANGED;
  const double tol = mip->zeroTol;
  int32_t records = 0;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    int32_t count = 0;
    if (!set_row_class(lp->row_type[i]) || !costs_match(work, i, tol, nullptr, &count)) continue;
    pairs[2 * records] = i;
    pairs[2 * records + 1] = count;
    ++records;
  }
  if (records == 0) return PASS_UNCHANGED;
  // Larger rows first; equal counts by row number.
  std::vector<int32_t> order;
  try {
    order.resize(records);
  } catch (...) {
    return PASS_UNCHANGED;
  }
  for (int32_t r = 0; r < records; ++r) order[r] = r;
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    if (pairs[2 * x + 1] != pairs[2 * y + 1]) return pairs[2 * x + 1] > pairs[2 * y + 1];
    return pairs[2 * x] < pairs[2 * y];
  });
  PassResult result = PASS_UNCHANGED;
  bool appended = false;
  for (int32_t r : order) {
    const int32_t i = pairs[2 * r];
    int32_t count = 0;
    if (!set_row_class(lp->row_type[i]) || !costs_match(work, i, tol, col_marks, &count)) continue;
    if (lp->row_sense[i] != BB_SENSE_E) {
      const double sigma = lp->row_sense[i] == BB_SENSE_L ? 1.0 : -1.0;
      if (lp->row_sense[i] == BB_SENSE_FREE || !unit_set_inequality(work, i, sigma)) continue;
      if (append_binary_slack(work, stats, i, sigma, column_capacity) == 0) continue;
      appended = true;
    }
    // sum a_j x_j = rhs on every point of the row: the members' objective
    // part is the constant rhs.
    pairs[2 * r] = -1 - i;
    const LMatrix* rm = lp->row_matrix;
    for (int32_t t = rm->start[i]; t < rm->start[i + 1]; ++t) {
      const int32_t j = rm->index[t];
      work->cost[j] = 0.0;
      col_marks[j] = i + 1;
    }
    lp->obj_const += work->row_rhs[i];
    result = PASS_CHANGED;
  }
  if (appended) lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  return result;
}
