// The shared part of a doubleton-row substitution (see the header).
#include "pnplib/lp/mippresl_doubleton_plan.h"

#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

// Works in three steps that hand a DoubletonPlan along: the pick fills in the columns and
// coefficients, the check adds the implied bounds and the data of x_p's second row, and the
// rewrite applies them. The first two write nothing but the plan, so a refusal costs the caller no
// repair. The rewrite reuses matrix slots of x_p and of the doubleton row, so it belongs after
// both have left.
constexpr double kBig = 1e8;
// Largest |b| / |a| (plus one) between the kept and the eliminated column.
constexpr double kPivotRatio = 5;

bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// Linear scan that returns a position in the matrix arrays, or -1; an entry whose value was set to
// zero is still found.
int32_t entry_of(const LMatrix* mat, int32_t v, int32_t index) {
  for (int32_t k = mat->start[v]; k < mat->start[v + 1]; ++k)
    if (mat->index[k] == index) return k;
  return -1;
}

// Gives the entry at `from` of vector v the pair (index, value) and moves it
// to where v's indices stay ascending.
void move_into_order(LMatrix* mat, int32_t v, int32_t from, int32_t index, double value) {
  // The old pair at `from` is overwritten, so it must be a dead entry. At most one of the two
  // loops moves anything: indices 2 5 7 9 with 4 going into the slot of 9 become 2 4 5 7.
  int32_t k = from;
  const int32_t s = mat->start[v], e = mat->start[v + 1];
  while (k > s && mat->index[k - 1] > index) {
    mat->index[k] = mat->index[k - 1];
    mat->value[k] = mat->value[k - 1];
    --k;
  }
  while (k + 1 < e && mat->index[k + 1] < index) {
    mat->index[k] = mat->index[k + 1];
    mat->value[k] = mat->value[k + 1];
    ++k;
  }
  mat->index[k] = index;
  mat->value[k] = value;
}

}  // namespace

bool mippresl_doubleton_pick(const BbLpData* lp, const int32_t* col_nrows, const double* rhs,
                             int32_t i, DoubletonPlan* pl) {
  if (lp->row_sense[i] != BB_SENSE_E || lp->row_nnz[i] != 2) return false;
  if (lp->row_flags[i] & (BB_ROW_NONLINEAR | BB_ROW_DROPPED)) return false;
  const LMatrix* rm = lp->row_matrix;
  // The first pass looks for a column with no other row, which leaves nothing to rewrite; only if
  // there is none does the second accept a column in two rows. The plan must arrive with p at -1,
  // or the loop does not run.
  for (int32_t want = 1; want <= 2 && pl->p < 0; ++want) {
    pl->p = pl->q = -1;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      if (rm->value[k] == 0.0 || col_nrows[c] < 0 || col_nonlinear(lp, c)) continue;
      // When both columns qualify, the first becomes p and the second falls through to q.
      if (pl->p < 0 && col_nrows[c] == want) {
        pl->p = c;
        pl->a = rm->value[k];
      } else {
        pl->q = c;
        pl->b = rm->value[k];
      }
    }
  }
  if (pl->p < 0 || pl->q < 0) return false;
  pl->rhs = rhs[i];
  pl->row = i;
  // Limits the factor b/a that enters x_p = (rhs - b*x_q)/a: with a = 2, |b| may reach 11.
  return !(std::fabs(pl->b) > kPivotRatio * std::fabs(pl->a) + 1);
}

bool mippresl_doubleton_check(const BbLpData* lp, const int32_t* col_nrows, const double* lower,
                              const double* upper, double tol, bool refuse_classes,
                              DoubletonPlan* pl) {
  const int32_t p = pl->p, q = pl->q;
  const double a = pl->a, b = pl->b, rhs = pl->rhs;
  const double lpp = lower[p], upp = upper[p];
  const bool aSrc = a > 0 ? upp < BB_INF : lpp > -BB_INF;
  const bool bSrc = a > 0 ? lpp > -BB_INF : upp < BB_INF;
  // A and B are the smallest and largest b*x_q = rhs - a*x_p, and a negative b swaps their roles.
  // For 2*x_p + 4*x_q = 10 with x_p in [1, 3], A = 4 and B = 8, so x_q lies in [1, 2]. Without a
  // finite source the value is a mere 0, so L and U count only with hasL and hasU.
  const double A = aSrc ? rhs - a * (a > 0 ? upp : lpp) : 0.0;
  const double B = bSrc ? rhs - a * (a > 0 ? lpp : upp) : 0.0;
  pl->hasL = b > 0 ? aSrc : bSrc;
  pl->hasU = b > 0 ? bSrc : aSrc;
  pl->L = b > 0 ? A / b : B / b;
  pl->U = b > 0 ? B / b : A / b;
  const bool hasL = pl->hasL, hasU = pl->hasU;
  const double L = pl->L, U = pl->U;
  const double lq = lower[q], uq = upper[q];
  pl->r = -1;
  if (col_nrows[p] == 2) {
    const LMatrix* cm = lp->col_matrix;
    const LMatrix* rm = lp->row_matrix;
    for (int32_t k = cm->start[p]; k < cm->start[p + 1]; ++k) {
      const int32_t row = cm->index[k];
      if (row == pl->row || cm->value[k] == 0.0 || (lp->row_flags[row] & BB_ROW_DROPPED)) continue;
      pl->r = row;
      pl->c = cm->value[k];
      break;
    }
    const int32_t r = pl->r;
    if (r < 0 || (lp->row_flags[r] & BB_ROW_NONLINEAR)) return false;
    if (refuse_classes) {
      // Plant-location and disaggregation rows keep their form unless the
      // substitution is a pure difference.
      const uint8_t cls = lp->row_type[r];
      const bool kept = cls == RC_PLANTLOC || cls == RC_DISAGG || cls == RC_DISAGG_EXACT ||
                        cls == RC_DISAGG_LOOSE;
      // x_p - x_q = 0 passes, x_p + x_q = 0 does not.
      if (kept && (std::fabs(rhs) > tol || a * b > 0))
        return false;
    }
    const int32_t kqr = entry_of(rm, r, q);
    pl->d = kqr >= 0 && col_nrows[q] >= 0 ? rm->value[kqr] : 0.0;
    // Putting x_p = (rhs - b*x_q)/a into c*x_p + d*x_q: a = 2, b = 4, c = 3, d = 1 give -5. A
    // result below tol becomes exactly 0, which the rewrite reads as x_q leaving the row.
    pl->dn = pl->d - pl->c * b / a;
    if (std::fabs(pl->dn) < tol) pl->dn = 0.0;
    double m = 0.0;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
      if (col_nrows[rm->index[k]] > 0) m = std::max(m, std::fabs(rm->value[k]));
    if (mippresl_accept_coefficient(lp->row_nnz[r], pl->dn, m, tol, 1000 * tol, 100) == 0)
      return false;
    if ((hasL || lq > -BB_INF_SUMS) && (hasU || uq < BB_INF_SUMS)) {
      const double Lc = hasL ? std::max(L, lq) : lq;
      const double Uc = hasU ? std::min(U, uq) : uq;
      // A width up to 1000 passes outright. A wider range must stay within ten times x_p's bounds
      // or x_q's own, and never exceed 1e6.
      if (Uc - Lc > 1000 &&
          (Lc < std::max(10 * lpp, lq) || Uc > std::min(10 * upp, uq) || Uc - Lc > 1e6))
        return false;
    } else if (lq > -BB_INF_SUMS || !hasL) {
      // Here x_q stays open at one end at least, and a first finite upper bound is accepted only
      // up to 1000; the next branch does the same for a lower bound down to -1000.
      if (uq >= BB_INF_SUMS && hasU && U > 1000) return false;
    } else if (L < -1000) {
      return false;
    }
  }
  // Applies without a second row too: a bound of magnitude 1e8 or more is refused only if it would
  // really tighten x_q.
  return !((hasL && lq < L && L <= -kBig) || (hasU && uq > U && U >= kBig));
}

void mippresl_doubleton_rewrite_row(BbLpData* lp, int32_t* col_nrows, double* row_rhs,
                                    PresolveCounts* counts, const DoubletonPlan& pl,
                                    double lpp, double upp, int plf, int puf, double ql,
                                    double qu, int qlf, int quf, bool mip) {
  const int32_t r = pl.r, p = pl.p, q = pl.q, i = pl.row;
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  // The constant c*rhs/a moves to the right-hand side, and the two stored differences shift with
  // it: rhs = 10, c = 3, a = 2 take off 15.
  const double delta = pl.rhs * pl.c / pl.a;
  row_rhs[r] -= delta;
  lp->rhs_minus_max[r] -= delta;
  lp->rhs_minus_min[r] -= delta;
  // Both old terms go out with their old coefficients before x_q's new one is added, using the
  // same bounds and flags for x_q each time.
  mippresl_remove_activity_term(lp, r, pl.c, lpp, upp, plf, puf);
  mippresl_remove_activity_term(lp, r, pl.d, ql, qu, qlf, quf);
  if (mip) {
    lp->row_flags[r] &= static_cast<int16_t>(~BB_ROW_INTEGRAL);
    if (std::fabs(pl.a) < 1e-4) lp->row_flags[r] |= BB_ROW_STALE;
    lp->row_type[r] = RC_MIXED;
  }
  if (counts != nullptr) --counts->nonzeros;
  const int32_t kpc = entry_of(cm, p, r);
  if (kpc >= 0) cm->value[kpc] = 0.0;
  const int32_t kpr = entry_of(rm, r, p);
  if (kpr >= 0) rm->value[kpr] = 0.0;
  if (pl.d == 0.0) {
    if (pl.dn != 0.0 && kpr >= 0) {
      // x_q was not in row r, so it needs a slot in each matrix: x_p's dead one in the row, and
      // the dropped doubleton row's in column q.
      move_into_order(rm, r, kpr, q, pl.dn);
      const int32_t kqi = entry_of(cm, q, i);
      if (kqi >= 0) move_into_order(cm, q, kqi, r, pl.dn);
      ++col_nrows[q];
      if (counts != nullptr) ++counts->nonzeros;
      mippresl_add_activity_term(lp, r, pl.dn, ql, qu, qlf, quf);
    }
    return;
  }
  const int32_t kqr = entry_of(rm, r, q), kqc = entry_of(cm, q, r);
  if (kqr >= 0) rm->value[kqr] = pl.dn;
  if (kqc >= 0) cm->value[kqc] = pl.dn;
  // The terms cancelled, so the row loses x_q as well as x_p.
  if (pl.dn == 0.0) {
    --col_nrows[q];
    if (counts != nullptr) --counts->nonzeros;
  } else {
    mippresl_add_activity_term(lp, r, pl.dn, ql, qu, qlf, quf);
  }
}
