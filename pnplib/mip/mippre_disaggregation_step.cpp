// The disaggregation step of the variable-bound pass for a binary y. Read
// over the literal l (y, or 1 - y for a row that switches its columns off
// at y = 1), a row
//   c_1*x_1 + ... + c_k*x_k <= B*l,   c_i > 0, x_i in [0, u_i],
// holds every x_i at 0 when l = 0; it is exact when B is at least
// c_1*u_1 + ... + c_k*u_k, so that l = 1 leaves it redundant. A bound row
// x <= u*l (u the column's upper bound) is the exact row of one column. A
// column x_i of an exact row of two or more columns that another such row
// of the same literal also holds leaves the exact row, whose B falls by
// c_i*u_i: with l = 0 the other row holds x_i at 0, with l = 1 the exact
// row is redundant before and after. The rows are taken in turn and a
// column leaves only while another row still holds it, so one row always
// does; rows whose B is below the sum (x1 + x2 <= 6y beside x1 <= 5y)
// never lose a column, as the rest would then be held too low
// (x2 <= y). A row over the other literal would not do: with it, l = 1
// no longer holds x_i at 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

struct Member {
  int32_t col;
  double c;  // the coefficient in the row's <= orientation
};

struct ForcingRow {
  int32_t row = -1;
  int32_t L = 1;       // +1 for a <= row, -1 for a >= row
  int32_t literal = 1;  // +1: l = y, -1: l = 1 - y
  double B = 0.0;
  bool exact = false;  // B at least the sum of c_i*u_i
  std::vector<Member> members;
};

// Row i read as a forcing row of y; false when it is not one.
bool read_forcing_row(const MipPresolveWork* w, int32_t i, int32_t y, double tol,
                      ForcingRow* out) {
  const BbLpData* lp = w->lp;
  const int32_t s = lp->row_sense[i];
  if (s != BB_SENSE_L && s != BB_SENSE_G) return false;
  ForcingRow f;
  f.row = i;
  f.L = s == BB_SENSE_L ? 1 : -1;
  double oy = 0.0, sum = 0.0;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double a = rm->value[k];
    if (a == 0.0 || w->col_nrows[c] < 0) continue;
    if (c == y) {
      oy = f.L * a;
      continue;
    }
    const double o = f.L * a;
    if (!(o > 0) || w->col_lower[c] != 0.0 || !(w->col_upper[c] < BB_INF_SUMS)) return false;
    if (lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0) return false;
    f.members.push_back({c, o});
    sum += o * w->col_upper[c];
  }
  if (oy == 0.0 || f.members.empty()) return false;
  const double rho = f.L * w->row_rhs[i];
  // o_y < 0: sum <= rho + |o_y|*y, l = y; o_y > 0: sum <= (rho - o_y) + o_y*(1 - y).
  f.literal = oy < 0 ? 1 : -1;
  const double rest = oy < 0 ? rho : rho - oy;
  f.B = std::fabs(oy);
  if (std::fabs(rest) > tol) return false;
  f.exact = f.B >= sum - tol * std::fmax(1.0, f.B);
  *out = std::move(f);
  return true;
}

// Whether row i, read as read_forcing_row reads it, can be an exact forcing
// row of y with two or more columns: only such a row ever changes. With y's
// coefficient a_y in it, the sum of the other columns' c*u only grows (c > 0,
// u >= 0 = the lower bound) and exactness wants B = |a_y| at least that sum,
// so the reading stops once the sum is past B or a column disqualifies the
// row. On a wide model's long rows that is a few entries, not the row.
bool may_be_exact_row(const MipPresolveWork* w, int32_t i, int32_t y, double a_y, double tol) {
  const BbLpData* lp = w->lp;
  const int32_t s = lp->row_sense[i];
  if (s != BB_SENSE_L && s != BB_SENSE_G) return false;
  const int32_t L = s == BB_SENSE_L ? 1 : -1;
  const double B = std::fabs(a_y);
  const double limit = tol * std::fmax(1.0, B);
  double sum = 0.0;
  int32_t members = 0;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double a = rm->value[k];
    if (a == 0.0 || w->col_nrows[c] < 0 || c == y) continue;
    const double o = L * a;
    if (!(o > 0) || w->col_lower[c] != 0.0 || !(w->col_upper[c] < BB_INF_SUMS)) return false;
    if (lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0) return false;
    ++members;
    sum += o * w->col_upper[c];
    if (!(B >= sum - limit)) return false;
  }
  return members >= 2;
}

}  // namespace

void mippre_set_coefficient(BbLpData* lp, int32_t r, int32_t c, double v) {
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == c) rm->value[k] = v;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
    if (cm->index[k] == r) cm->value[k] = v;
}

PassResult mippre_substitute_disaggregation_rows(MipPresolveWork* w, const MipParamBlock* params,
                                                 PresolveCounts* stats, int32_t y,
                                                 const uint8_t* done) {
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  if (lp->col_flags != nullptr && (lp->col_flags[y] & BB_COL_NONLINEAR) != 0) return PASS_UNCHANGED;
  const double tol = params->zeroTol;
  bool any = false;
  for (int32_t k = cm->start[y]; k < cm->start[y + 1] && !any; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & kRowSkip) != 0) continue;
    if (done != nullptr && done[i] != 0) continue;
    any = may_be_exact_row(w, i, y, cm->value[k], tol);
  }
  if (!any) return PASS_UNCHANGED;
  std::vector<ForcingRow> rows;
  for (int32_t k = cm->start[y]; k < cm->start[y + 1]; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & kRowSkip) != 0) continue;
    if (done != nullptr && done[i] != 0) continue;
    ForcingRow f;
    if (read_forcing_row(w, i, y, tol, &f)) rows.push_back(std::move(f));
  }
  // How many of the rows over each literal hold a column now, by the sorted
  // keys (column, literal).
  auto key = [](int32_t x, int32_t literal) { return 2 * static_cast<int64_t>(x) + (literal > 0); };
  std::vector<int64_t> keys;
  for (const ForcingRow& f : rows)
    for (const Member& m : f.members) keys.push_back(key(m.col, f.literal));
  std::sort(keys.begin(), keys.end());
  std::vector<int32_t> count_of(keys.size(), 0);
  for (const int64_t kv : keys)
    ++count_of[std::lower_bound(keys.begin(), keys.end(), kv) - keys.begin()];
  auto holders = [&](int64_t kv) -> int32_t& {
    return count_of[std::lower_bound(keys.begin(), keys.end(), kv) - keys.begin()];
  };
  int changed = 0;
  for (ForcingRow& f : rows) {
    if (f.members.size() < 2 || !f.exact) continue;
    std::vector<Member> kept;
    double B = f.B;
    for (const Member& m : f.members) {
      int32_t& held = holders(key(m.col, f.literal));
      if (held < 2) {
        kept.push_back(m);
        continue;
      }
      --held;
      B -= m.c * w->col_upper[m.col];
      mippre_set_coefficient(lp, f.row, m.col, 0.0);
      --w->col_nrows[m.col];
      --lp->row_nnz[f.row];
      if (stats != nullptr) --stats->nonzeros;
    }
    if (kept.size() == f.members.size()) continue;
    // What is left reads sum <= B*l again: y's coefficient and the
    // right-hand side in the row's own orientation.
    if (kept.empty() || B <= tol) {
      B = 0.0;
      mippre_set_coefficient(lp, f.row, y, 0.0);
      --w->col_nrows[y];
      --lp->row_nnz[f.row];
      if (stats != nullptr) --stats->nonzeros;
    } else {
      mippre_set_coefficient(lp, f.row, y, f.L * (f.literal > 0 ? -B : B));
    }
    w->row_rhs[f.row] = f.L * (f.literal > 0 ? 0.0 : B);
    f.members = kept;
    f.B = B;
    if ((lp->row_flags[f.row] & BB_ROW_STALE) == 0) ++lp->stale_rows;
    lp->row_flags[f.row] |= BB_ROW_STALE;
    lp->row_type[f.row] = RC_MIXED;
    changed = 1;
  }
  return changed != 0 ? PASS_AGAIN : PASS_UNCHANGED;
}
