// Bound distances of the columns at the node.
#include "bnb/cuts/divbandb_bound_distances.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kNone = 1e30;
constexpr double kFractional = 1e-5;  // a link value this far from an integer counts as fractional

// The last unfixed column of LP row r other than j, -1 when none.
int32_t other_column(const BnbState* s, const CutWorkspace* ws, int32_t r, int32_t j) {
  const LMatrix* rm = s->lp.row_matrix;
  int32_t o = -1;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t c = rm->index[e];
    // A column counts as unfixed when its workspace bounds differ. If several others qualify, the
    // later entry overwrites the earlier one.
    if (c != j && ws->lower[c] != ws->upper[c]) o = c;
  }
  return o;
}

}  // namespace

void divbandb_bound_distances(const BnbState* s, const CutWorkspace* ws, const double* x,
                              double* out) {
  const int32_t n = s->lp.ncols;
  // The tolerance for sitting at a bound never drops below 1e-5, even when the feasibility
  // tolerance is tighter.
  const double T = std::max(s->feas_tol, 1e-5);
  for (int32_t j = 0; j < n; ++j) {
    const double l = ws->lower[j], u = ws->upper[j], v = x[j];
    if (l == u) {
      out[j] = 0.0;
      continue;
    }
    const bool integer =
        (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) ||
        (s->lp.col_flags != nullptr && (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0);
    if (integer) {
      out[j] = std::fabs(v - std::floor(v + 0.5));
      continue;
    }
    // Links are signed and offset by one so that zero can mean none: k > 0 names binary literal k
    // - 1, k < 0 names LP row -k - 1.
    const int32_t ku = ws->vub_link != nullptr ? ws->vub_link[j] : 0;
    const int32_t kl = ws->var_bound_link != nullptr ? ws->var_bound_link[j] : 0;
    if (ku == 0 && kl == 0) {
      // With both bounds infinite, d keeps 1e30.
      double d = kNone;
      if (l > -BB_INF_SUMS) d = v - l;
      if (u < BB_INF_SUMS) d = std::min(d, u - v);
      out[j] = d;
      continue;
    }
    // The value of a binary link and how fractional it is.
    auto link_fraction = [&](int32_t k) {
      // Literals from n up are complements: with n = 10, link 13 gives literal 12 and reads 1 -
      // x[2].
      const double y = k - 1 >= n ? 1.0 - x[k - 1 - n] : x[k - 1];
      return std::fabs(y - std::trunc(y + 0.5));
    };
    double up;
    if (ku > 0) {
      const double f = link_fraction(ku);
      // An integral link leaves only a yes or no: 0 when v is within T of the bound, otherwise 1.
      up = f >= kFractional ? f : (v >= u - T ? 0.0 : 1.0);
    } else if (ku < 0) {
      const int32_t o = other_column(s, ws, -ku - 1, j);
      if (o < 0) {
        up = u - v;
      } else {
        // Adding 0.999 rounds up, unlike the lower side's nearest integer: x[o] = 0.3 gives 0.7
        // here but 0.3 there.
        const double f = std::fabs(x[o] - std::trunc(x[o] + 0.999));
        up = f >= kFractional ? f : 0.0;
      }
    } else {
      up = u >= BB_INF_SUMS ? kNone : (v >= u - T ? 0.0 : 1.0);
    }
    double low;
    if (kl > 0) {
      const double f = link_fraction(kl);
      low = f >= kFractional ? f : (v <= l + T ? 0.0 : 1.0);
    } else if (kl < 0) {
      const int32_t o = other_column(s, ws, -kl - 1, j);
      if (o < 0) {
        low = v - l;
      } else {
        const double f = std::fabs(x[o] - std::trunc(x[o] + 0.5));
        low = f >= kFractional ? f : (v <= l + T ? 0.0 : 1.0);
      }
    } else {
      // Without a lower link, the simple lower bound is ignored and the upper side alone decides
      // the minimum.
      low = kNone;
    }
    out[j] = std::min(up, low);
  }
}
