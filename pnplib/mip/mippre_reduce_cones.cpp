// "spc": the cones of a model after the passes fixed and removed some of
// their members. A cone of fixed members only is checked and left out; a
// quadratic cone (t, x) with x fixed becomes the bound t >= |x|; a cone
// whose head is fixed at 0 forces its other members to 0 (and a rotated
// cone's other head to stay nonnegative); any other cone keeps its fixed
// members, which come back as columns of no row with their equal bounds so
// that the reduced model's cone can still name them.
//
// Type Q: x0 >= sqrt(sum xi^2, i >= 1). Type R: 2 x0 x1 >= sum xi^2, i >= 2,
// with x0, x1 >= 0. A head fixed below 0 (beyond the feasibility tolerance)
// breaks the cone whatever its other members are: comparing squares alone
// would let a head at -3 pass.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "quorv.h"

namespace {

struct ConeStep {
  MipPresolveWork* work;
  PresolveCounts* stats;
  PresolveRecord* record;
  double eps0, eps1, int_tol;

  int32_t int_slot(int32_t j) const {
    const BbIpData* ip = work->intdata;
    if (ip == nullptr || ip->col_to_int == nullptr || j > ip->map_cap) return -1;
    return ip->col_to_int[j];
  }
  // The value of a removed member, or false when the passes took it out
  // otherwise than at one fixed value (then the cone cannot be judged).
  bool fixed_value(int32_t j, double* v) const {
    const int32_t q = int_slot(j);
    if (q >= 0) {
      const BbIpData* ip = work->intdata;
      if (ip->int_lower[q] != ip->int_upper[q] || std::abs(ip->int_lower[q]) > BB_INT_UP_INFINITE)
        return false;
      *v = ip->int_lower[q];
      return true;
    }
    if (work->col_lower[j] != work->col_upper[j]) return false;
    *v = work->col_lower[j];
    return true;
  }
  void bounds(int32_t j, double* lo, double* up) const {
    *lo = work->col_lower[j];
    *up = work->col_upper[j];
    const int32_t q = int_slot(j);
    if (q < 0) return;
    const BbIpData* ip = work->intdata;
    if (ip->int_lower[q] > -BB_INT_UP_INFINITE) *lo = std::fmax(*lo, ip->int_lower[q]);
    if (ip->int_upper[q] < BB_INT_UP_INFINITE) *up = std::fmin(*up, ip->int_upper[q]);
  }
  // Raises the lower bound of live column j to v (rounded up for an integer
  // column); removes the column when its bounds then meet. 0, or 3.
  PassResult raise_lower(int32_t j, double v) {
    BbLpData* lp = work->lp;
    const int32_t q = int_slot(j);
    if (q >= 0) {
      BbIpData* ip = work->intdata;
      const double f = std::floor(v);
      const double r = v - int_tol > f ? f + 1 : f;
      if (std::fabs(r) > BB_INT_UP_INFINITE) return PASS_UNCHANGED;
      const int32_t nv = static_cast<int32_t>(r);
      if (nv <= ip->int_lower[q]) return PASS_UNCHANGED;
      bblpdata_change_int_lower(lp, j, ip->int_lower[q], nv);
      ip->int_lower[q] = nv;
      work->col_lower[j] = nv;
      if (ip->int_lower[q] == ip->int_upper[q])
        return mippresl_remove_column(work, record, j, stats, 1) == 0 ? PASS_OUT_OF_MEMORY
                                                                      : PASS_UNCHANGED;
      return PASS_UNCHANGED;
    }
    if (!(v > work->col_lower[j])) return PASS_UNCHANGED;
    bblpdata_change_lower(lp, j, work->col_lower[j], v);
    work->col_lower[j] = v;
    if (work->col_lower[j] == work->col_upper[j])
      return mippresl_push_column_removed(work, record, j, stats) == 0 ? PASS_OUT_OF_MEMORY
                                                                       : PASS_UNCHANGED;
    return PASS_UNCHANGED;
  }
  PassResult lower_upper(int32_t j, double u) {
    BbLpData* lp = work->lp;
    const int32_t q = int_slot(j);
    if (q >= 0) {
      BbIpData* ip = work->intdata;
      const double f = std::floor(u);
      const double r = f + 1 < u + int_tol ? f + 1 : f;
      if (std::fabs(r) > BB_INT_UP_INFINITE) return PASS_UNCHANGED;
      const int32_t nv = static_cast<int32_t>(r);
      if (nv >= ip->int_upper[q]) return PASS_UNCHANGED;
      bblpdata_change_int_upper(lp, j, ip->int_upper[q], nv);
      ip->int_upper[q] = nv;
      work->col_upper[j] = nv;
      if (ip->int_lower[q] == ip->int_upper[q])
        return mippresl_remove_column(work, record, j, stats, 1) == 0 ? PASS_OUT_OF_MEMORY
                                                                      : PASS_UNCHANGED;
      return PASS_UNCHANGED;
    }
    if (!(u < work->col_upper[j])) return PASS_UNCHANGED;
    bblpdata_change_upper(lp, j, work->col_upper[j], u);
    work->col_upper[j] = u;
    if (work->col_lower[j] == work->col_upper[j])
      return mippresl_push_column_removed(work, record, j, stats) == 0 ? PASS_OUT_OF_MEMORY
                                                                       : PASS_UNCHANGED;
    return PASS_UNCHANGED;
  }
};

}  // namespace

PassResult mippre_reduce_cones(MipPresolveWork* work, QuorvModel* model, PresolveCounts* stats,
                               PresolveRecord* record, int32_t* cone_keep, int32_t* members,
                               const MipParamBlock* mip) {
  const int32_t ncones = work->lp->ncones;
  ConeStep st{work, stats, record, mip->zeroTol, mip->feasTol, mip->intTol};
  bool changed = false;
  for (int32_t c = 0; c < ncones; ++c) {
    cone_keep[c] = 0;
    char type = 0;
    int count = 0;
    if (QVgetConeDatai(model, c, &type, &count, members) != QVERR_OK ||
        (type != 'Q' && type != 'R')) {
      cone_keep[c] = -1;
      continue;
    }
    const int heads = type == 'Q' ? 1 : 2;
    int32_t nf = 0, nh = 0;
    double P = 2.0, S = 0.0;
    bool headFixed = false;
    for (int k = 0; k < count; ++k) {
      const int32_t j = members[k];
      if (work->col_nrows[j] >= 0) continue;
      double v = 0;
      // A member the passes removed without fixing it: the cone cannot be
      // carried; the presolve is not to be used.
      if (!st.fixed_value(j, &v)) return PASS_UNBOUNDED;
      ++nf;
      if (k < heads) {
        ++nh;
        headFixed = true;
        if (v < -st.eps1) return PASS_INFEASIBLE;
        if (type == 'Q') P = v * v;
        else P *= v;
      } else {
        S += v * v;
      }
    }
    // Every member fixed (a cone without members counts as such).
    if (nf == count) {
      if (S > P + st.eps1) return PASS_INFEASIBLE;
      cone_keep[c] = -1;
      changed = true;
      continue;
    }
    const int32_t head = members[0];
    // t >= |x| with x fixed: a lower bound on the live head.
    if (type == 'Q' && count == 2 && nf == 1 && work->col_nrows[head] >= 0) {
      cone_keep[c] = -1;
      changed = true;
      const double r = std::sqrt(S);
      double lo = 0, up = 0;
      st.bounds(head, &lo, &up);
      if (r > up + st.eps1) return PASS_INFEASIBLE;
      if (r > lo) {
        const PassResult rc = st.raise_lower(head, std::fmin(r, up));
        if (rc != PASS_UNCHANGED) return rc;
        st.bounds(head, &lo, &up);
        if (lo > up + st.eps1) return PASS_INFEASIBLE;
      }
      continue;
    }
    if (headFixed && std::fabs(P) < st.eps0) {
      // A head at 0: every other member is 0, and a rotated cone's other
      // head stays nonnegative once the cone is gone.
      for (int k = 0; k < count; ++k) {
        const int32_t j = members[k];
        const bool isHead = k < heads;
        if (work->col_nrows[j] < 0) {
          double v = 0;
          st.fixed_value(j, &v);
          if (!isHead && std::fabs(v) > st.eps1) return PASS_INFEASIBLE;
          continue;
        }
        double lo = 0, up = 0;
        st.bounds(j, &lo, &up);
        const double wantLo = std::fmax(lo, 0.0);
        const double wantUp = isHead ? up : std::fmin(up, 0.0);
        if (wantLo > wantUp + st.eps1) return PASS_INFEASIBLE;
        if (wantLo > lo) {
          const PassResult rc = st.raise_lower(j, std::fmin(wantLo, wantUp));
          if (rc != PASS_UNCHANGED) return rc;
          changed = true;
        }
        if (work->col_nrows[j] >= 0 && wantUp < up) {
          const PassResult rc = st.lower_upper(j, std::fmax(wantUp, work->col_lower[j]));
          if (rc != PASS_UNCHANGED) return rc;
          changed = true;
        }
      }
      cone_keep[c] = -1;
      continue;
    }
    // The cone stays: its fixed heads and nonzero fixed members come back.
    for (int k = 0; k < count; ++k) {
      const int32_t j = members[k];
      if (work->col_nrows[j] >= 0) continue;
      double v = 0;
      st.fixed_value(j, &v);
      if (k >= heads && v == 0.0) continue;
      work->col_nrows[j] = 0;
      work->cost[j] = 0.0;
      ++stats->cols;
      changed = true;
    }
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}
