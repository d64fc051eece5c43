// The two walks of the elimination pass that decide which columns go: over
// the ordered candidate columns and over the two-entry equality rows. Each
// try asks the pivot choice for a row, keeps an integer column's
// substitution integral (the integrality test), asks the fill test, checks
// the fill room, pushes the undo record and applies the elimination.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipeli_state.h"

namespace {

constexpr double kRelativePivot = 0.001;

// Outcomes of one try.
constexpr int kRejected = 0;
constexpr int kEliminated = 1;
// Returned before the undo record is pushed, so the model is still as it was; the next outcome
// arises only after the elimination was applied.
constexpr int kNoRoom = 2;
constexpr int kInfeasible = -1;
constexpr int kFailed = -3;

// One try's elimination: column j (loaded in A) through row r.
int attempt(EliPass* p, int32_t j, int32_t r, int32_t f, bool rows_mode) {
  mipeli_load_row(p, r, &p->B);
  double big = 0.0;
  for (int32_t e = 0; e < p->B.count; ++e) big = std::max(big, std::fabs(p->B.val[e]));
  // Eliminations only raise the stored maximum, so it is recomputed from the row as it stands.
  p->rowmax[r] = big;
  // Position 0 means the entry is absent; without it there is no pivot to divide by.
  if (p->A.pos[r] == 0 || p->B.pos[j] == 0) return kRejected;
  const double a = p->A.val[p->A.pos[r] - 1];
  // Once j is gone nothing enforces its integrality, so it must follow from the other columns of
  // the row.
  if (mipeli_integer_like(p, j) && !mipeli_integrality_test(p, r, j, a, rows_mode ? 1 : 0))
    return kRejected;
  int32_t fill = 0, needed = 0;
  const int ok = mipeli_test_fill(p, r, j, a, &fill, &needed);
  bool reject = !ok || fill > f;
  const int32_t ij = mipeli_int_index(p, j);
  // An integer column spanning at least three values may exceed a limit above 50 by a third: with
  // f = 60 a fill of 80 passes (240 <= 240) and 81 does not. The 64-bit products and difference
  // cannot overflow.
  if (ok && fill > f && !rows_mode && ij >= 0 && f > 50 && 3 * int64_t{fill} <= 4 * int64_t{f} &&
      int64_t{p->ip->int_upper[ij]} - p->ip->int_lower[ij] >= 2)
    reject = false;
  if (reject) {
    // A column that only exceeds the limit keeps its fill as an estimate, while one refused by the
    // test itself is marked rejected. Applying an elimination clears these marks on the partner
    // columns.
    p->pflag[j] |= ELI_ESTIMATE;
    if (!ok)
      p->pflag[j] |= ELI_REJECTED;
    else
      p->estimate[j] = fill;
    return kRejected;
  }
  // The test counts entries above zeroTol, whereas only those above ten times that are appended,
  // so needed is never too small.
  if (p->fcap - p->fused <= needed) return kNoRoom;
  const SparseVec row{p->B.count, p->B.idx, p->B.val};
  // Must precede the elimination, while the row, its right-hand side and the bounds still have the
  // values to be restored.
  if (mippresl_push_eliminated_row(p->w, p->record, p->lower, p->upper, p->rhs[r], &row, j, a) == 0)
    return kFailed;
  int32_t fixed[1] = {-1};
  int32_t nfixed = 0;
  const PassResult status = mipeli_apply_elimination(p, j, r, a, fixed, &nfixed);
  // The counters are updated before the status is looked at, because even a failing status comes
  // after j and r have left.
  ++p->elims;
  --p->counts->rows;
  --p->counts->cols;
  if (ij >= 0) {
    --p->counts->int_cols;
    if (p->w->col_flag != nullptr && p->w->col_flag[j] != 0) {
      p->w->col_flag[j] = 0;
      --p->counts->bin_cols;
    }
  }
  if (status > PASS_AGAIN) return kFailed;
  if (status < 0) {
    *p->infeasible = 1;
    return kInfeasible;
  }
  // Processing singleton rows may already have removed the partner, which its negative count
  // shows.
  for (int32_t q = 0; q < nfixed; ++q)
    if (p->nrows[fixed[q]] >= 0 && mipeli_fix_column(p, fixed[q]) == 0) return kFailed;
  return kEliminated;
}

// The walk's answer for the outcome of a try after `changed`.
int walk_result(int outcome, bool changed) {
  switch (outcome) {
    case kNoRoom: return changed ? ELI_WALK_NO_ROOM_CHANGED : ELI_WALK_NO_ROOM;
    case kFailed: return changed ? ELI_WALK_FAILED_CHANGED : ELI_WALK_FAILED;
    default: return ELI_WALK_CHANGED;  // infeasible after an elimination
  }
}

}  // namespace

// Decides whether x_j = (rhs - sum of b_k x_k) / a comes out integral by itself. B must hold row
// r. The row is sorted into a kind: 0 is refused, 1 leans on implied-integer marks or has uneven
// coefficients, 2 has only integer columns with coefficients that are multiples of s, and 3 has j
// as its one marked continuous column.
int mipeli_integrality_test(EliPass* p, int32_t r, int32_t j, double a, int doubleton_mode) {
  const double ztol = p->mip->zeroTol;
  const double q = std::fabs(p->rhs[r] / a);
  // The negated comparison also refuses a quotient that is not a number.
  if (!(q < 1e8) || std::fabs(q - std::floor(q + 0.5)) > std::min(p->mip->intTol, p->mip->feasTol))
    return 0;
  if (mipeli_quadratic_row(p, r)) return 0;
  const EliVector& B = p->B;
  double s = 1.0;
  int32_t e = 0, ni = 0, nc = 0;
  for (int32_t k = 0; k < B.count; ++k) {
    const int32_t col = B.idx[k];
    const double v = std::fabs(B.val[k]);
    if (v > 1e8) return 0;
    s = std::min(s, v);
    ++e;
    const bool integer = mipeli_int_index(p, col) >= 0;
    // j counts as integer whatever its own kind, since the question is about the others.
    if (integer || col == j) ++ni;
    if (!integer && p->imark != nullptr && p->imark[col] != 0) ++nc;
  }
  const bool j_marked_cont =
      mipeli_int_index(p, j) < 0 && p->imark != nullptr && p->imark[j] != 0;
  int kind;
  if (e == 0 || e != ni) {
    // A marked continuous j is in both ni and nc, hence the -1: j, one integer and one marked
    // column give ni = 2, nc = 2 and e = 3.
    kind = (j_marked_cont && e == ni - 1 + nc) || nc == e ? 1 : 0;
    s = 1.0;
  } else if (nc == 1) {
    kind = 3;
    s = 1.0;
  } else {
    kind = 2;
    for (int32_t k = 0; k < B.count; ++k) {
      const double ratio = std::fabs(B.val[k] / s);
      const double near = std::floor(ratio + 0.5);
      if (ratio > 1e8 || std::fabs(ratio - near) > (near + 1) * ztol) {
        kind = 1;
        break;
      }
    }
  }
  if (kind == 0) return 0;
  // The pivot must be the smallest unit, so that division leaves whole factors: with coefficients
  // 0.5 and 1.5, s is 0.5 and only a pivot of 0.5 passes, giving x_j a factor of 3.
  const bool scale_ok = std::fabs(std::fabs(s) - std::fabs(a)) < ztol;
  if (doubleton_mode) return (kind == 2 && scale_ok) || kind == 3;
  return (kind == 2 || kind == 3 || (kind == 1 && std::fabs(a) == 1.0)) && (kind == 3 || scale_ok);
}

int mipeli_eliminate_candidates(EliPass* p, const int32_t* list, int32_t count, int32_t v,
                                int32_t f) {
  bool changed = false;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t j = list[c];
    // Ends the walk instead of skipping, which relies on shorter columns coming first in the list.
    // The counts are current ones, including changes by earlier eliminations.
    if (p->nrows[j] > v) break;
    if (p->nrows[j] < 1 || mipeli_quadratic_column(p, j)) continue;
    mipeli_load_column(p, j, &p->A);
    int32_t r = -1, implied = 0, len = 0;
    const int res = mipeli_choose_pivot_row(p, j, p->n, 2 * f, kRelativePivot, &r, &implied, &len);
    if (res == ELI_PIVOT_NONE) continue;
    if (res == ELI_PIVOT_FIXED) {
      changed = true;
      continue;
    }
    // Infeasibility is reported through the flag with an ordinary walk answer; other negative
    // results are passed on as they are.
    if (res < 0) return *p->infeasible ? (changed ? ELI_WALK_CHANGED : ELI_WALK_UNCHANGED) : res;
    const int out = attempt(p, j, r, f, false);
    if (out == kRejected) continue;
    if (out == kEliminated) {
      changed = true;
      continue;
    }
    return walk_result(out, changed);
  }
  mipeli_clear_vector(&p->A);
  mipeli_clear_vector(&p->B);
  return changed ? ELI_WALK_CHANGED : ELI_WALK_UNCHANGED;
}

int mipeli_eliminate_doubleton_rows(EliPass* p, int32_t f) {
  BbLpData* lp = p->lp;
  bool changed = false;
  // The end is read afresh on each turn because eliminations append newly shortened rows to the
  // list.
  for (int32_t at = 0; at < p->dcount;) {
    const int32_t d = p->dlist[at];
    if ((lp->row_flags[d] & BB_ROW_DROPPED) || lp->row_sense[d] != BB_SENSE_E ||
        mipeli_row_length_at_most(p, d, 2) != 2) {
      // The last entry takes the freed place, so the index stays put to examine it next. Clearing
      // the flag lets the row be listed again later.
      p->dlist[at] = p->dlist[--p->dcount];
      lp->row_flags[d] &= static_cast<int16_t>(~ELI_ROW_LISTED);
      continue;
    }
    ++at;
    mipeli_load_row(p, d, &p->B);
    // Copied out because attempt reloads B for the second column.
    const int32_t cols[2] = {p->B.idx[0], p->B.idx[1]};
    for (int32_t t = 0; t < 2; ++t) {
      const int32_t j = cols[t];
      if (p->nrows[j] < 1 || mipeli_quadratic_column(p, j)) continue;
      mipeli_load_column(p, j, &p->A);
      int32_t r = -1, implied = 0, len = 0;
      const int res = mipeli_choose_pivot_row(p, j, 2, 4 * f, kRelativePivot, &r, &implied, &len);
      if (res == ELI_PIVOT_NONE) continue;
      if (res == ELI_PIVOT_FIXED) {
        changed = true;
        // The row no longer has the two columns read above, so the other one is not tried.
        break;
      }
      if (res < 0) return *p->infeasible ? (changed ? ELI_WALK_CHANGED : ELI_WALK_UNCHANGED) : res;
      const int out = attempt(p, j, r, f, true);
      if (out == kRejected) continue;
      if (out == kEliminated) {
        changed = true;
        break;
      }
      return walk_result(out, changed || out == kInfeasible);
    }
  }
  mipeli_clear_vector(&p->A);
  mipeli_clear_vector(&p->B);
  return changed ? ELI_WALK_CHANGED : ELI_WALK_UNCHANGED;
}
