// Fill and stability test of one elimination: how many nonzeros eliminating
// column j through pivot row r adds and how many fill entries it needs, and
// whether it would create tiny but not vanishing coefficients, blow
// coefficients up, touch nonlinear data, break the sign structure of special
// rows or move an unbounded partner column's bounds too far.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipeli_state.h"

namespace {


bool special_class(uint8_t t) {
  return t == RC_PLANTLOC || t == RC_DISAGG || t == RC_DISAGG_EXACT || t == RC_BIN_MAX_TIGHT ||
         t == RC_DISAGG_LOOSE;
}

// 1 acceptable, 0 vanishing, -1 refused: a new coefficient w in row i.
int judge(const EliPass* p, int32_t i, double w) {
  const double z = p->mip->zeroTol, R = p->rowmax[i];
  if (w < std::min(1.0, std::sqrt(z) * R) * z) return 0;
  if (w < std::min(R, 1.0) * 1000 * z) return -1;
  if (w < 100 * std::max(R, 10.0)) return 1;
  const int32_t structural = p->lp->row_nnz[i] - std::abs(p->lp->row_sense[i]);
  return structural < 4 && w <= 1e8 ? 1 : -1;
}

}  // namespace

int mipeli_test_fill(EliPass* p, int32_t r, int32_t j, double a, int32_t* fill,
                     int32_t* needed) {
  const BbLpData* lp = p->lp;
  const EliVector& A = p->A;
  const EliVector& B = p->B;
  const double z = p->mip->zeroTol;
  *fill = 1 - (B.count + A.count);
  *needed = 0;
  bool special = false;
  for (int32_t e = 0; e < A.count; ++e)
    if (A.idx[e] != r && special_class(lp->row_type[A.idx[e]])) special = true;
  for (int32_t b = 0; b < B.count; ++b) {
    const int32_t k = B.idx[b];
    if (k == j) continue;
    // A column with quadratic or cone data keeps its cost: the objective's
    // nonlinear part is evaluated beside the linear costs. Its entries in
    // the rows of j may change (those rows are linear: the pivot choice
    // keeps columns of quadratic rows), and so may its bounds.
    if (mipeli_quadratic_column(p, k) && p->cost[j] != 0.0) return 0;
    const double t = B.val[b] / a;
    mipeli_load_column(p, k, &p->C);
    for (int32_t e = 0; e < p->C.count; ++e) {
      const int32_t i = p->C.idx[e];
      if (i == r || A.pos[i] == 0) continue;
      if (p->C.loc[e] < 0 && lp->row_type[i] == RC_BIN_MIN_TIGHT) special = true;
      const double w = std::fabs(p->C.val[e] - t * A.val[A.pos[i] - 1]);
      const int v = judge(p, i, w);
      if (v < 0) {
        mipeli_clear_vector(&p->C);
        return 0;
      }
      if (v == 0) --*fill;
    }
    for (int32_t e = 0; e < A.count; ++e) {
      const int32_t i = A.idx[e];
      if (i == r || p->C.pos[i] != 0) continue;
      const double w = std::fabs(t * A.val[e]);
      if (w > z) ++*needed;
      const int v = judge(p, i, w);
      if (v < 0) {
        mipeli_clear_vector(&p->C);
        return 0;
      }
      if (v > 0) ++*fill;
    }
    mipeli_clear_vector(&p->C);
  }
  if (special) {
    if (std::fabs(p->rhs[r]) >= z) return 0;
    for (int32_t b = 0; b < B.count; ++b) {
      if (B.idx[b] == j) continue;
      if (a < 0 && !(B.val[b] > 0)) return 0;
      if (a > 0 && B.val[b] > 0) return 0;
    }
  }
  if (B.count == 2) {
    const int32_t k = B.idx[0] == j ? B.idx[1] : B.idx[0];
    const double bk = B.val[B.pos[k] - 1];
    const double lk = p->lower[k], uk = p->upper[k], lj = p->lower[j], uj = p->upper[j];
    if (lk <= -BB_INF_SUMS || uk >= BB_INF_SUMS) {
      bool has_lo = false, has_hi = false;
      double lo = 0.0, hi = 0.0;
      auto side = [&](double bound) { return (p->rhs[r] - a * bound) / bk; };
      const bool down = a * bk > 0;  // x_k falls as x_j rises
      if (lj > -BB_INF_SUMS) {
        if (down) has_hi = true, hi = side(lj);
        else has_lo = true, lo = side(lj);
      }
      if (uj < BB_INF_SUMS) {
        if (down) has_lo = true, lo = side(uj);
        else has_hi = true, hi = side(uj);
      }
      if (has_lo && lk > -BB_INF_SUMS) lo = std::max(lo, lk);
      if (has_hi && uk < BB_INF_SUMS) hi = std::min(hi, uk);
      if (has_lo && has_hi) {
        if (hi - lo > 1000 && !(lo >= std::max(lk, 10 * lj) && hi <= std::min(uk, 10 * uj) &&
                                hi - lo <= 1e6))
          return 0;
      } else if (has_lo || has_hi) {
        if (uk >= BB_INF_SUMS && has_hi && hi > 1000) return 0;
        if (lk <= -BB_INF_SUMS && has_lo && lo < -1000) return 0;
      }
    }
  }
  return 1;
}
