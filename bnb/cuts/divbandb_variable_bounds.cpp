// Collection of the columns' variable bounds.
#include "bnb/cuts/divbandb_variable_bounds.h"

#include <cmath>
#include <initializer_list>

#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kTieLow = 0.001;   // a link value below this counts as nearly 0
constexpr double kTieHigh = 0.999;  // above this as nearly 1

struct Collector {
  const BnbState* s;
  CutWorkspace* ws;
  const double* x;
  int32_t n;

  bool integer(int32_t j) const {
    return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
  }
  bool binary(int32_t j) const {
    return integer(j) && ws->lower[j] == 0.0 && ws->upper[j] == 1.0;
  }
  bool fixed(int32_t j) const { return ws->lower[j] == ws->upper[j]; }
  double value(int32_t k) const { return k - 1 >= n ? 1.0 - x[k - 1 - n] : x[k - 1]; }
  // Plain offer: an empty link takes it; a set one only for a smaller value.
  void offer(int32_t* link, int32_t k, double q) const {
    if (*link < 1 || value(*link) > q) *link = k;
  }
  // Tie rule: prefers links whose binary is fractional and smaller.
  void offer_tie(int32_t* link, int32_t k, double q) const {
    if (*link < 1) {
      *link = k;
      return;
    }
    const double p = value(*link);
    if ((p < kTieLow && p < q && q < kTieHigh) ||
        (p >= kTieLow && q < p && (q > kTieLow || p > kTieHigh)))
      *link = k;
  }
};

}  // namespace

void divbandb_collect_variable_bounds(const BnbState* s, CutWorkspace* ws, const double* x) {
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  Collector c{s, ws, x, n};
  const double T = s->cuts.tol;
  const double z = s->zero_tol;
  // 1. Links whose binary became fixed go.
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t* link : {&ws->vub_link[j], &ws->var_bound_link[j]}) {
      if (*link <= 0) continue;
      const int32_t y = *link - 1 >= n ? *link - 1 - n : *link - 1;
      if (c.fixed(y)) *link = 0;
    }
  }
  const LMatrix* rm = s->lp.row_matrix;
  for (int32_t i = 0; i < m && s->lp.row_type != nullptr; ++i) {
    const uint8_t cls = s->lp.row_type[i];
    if (cls != RC_SWITCH && cls != RC_INT_CONT && cls != RC_DISAGG_EXACT &&
        cls != RC_BIN_MIN_TIGHT && cls != RC_DISAGG_LOOSE)
      continue;
    int32_t cols[2] = {-1, -1};
    double vals[2] = {0, 0};
    int32_t unfixed = 0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      if (c.fixed(rm->index[e])) continue;
      if (unfixed < 2) {
        cols[unfixed] = rm->index[e];
        vals[unfixed] = rm->value[e];
      }
      ++unfixed;
    }
    if (unfixed < 2) continue;
    const int32_t sense = s->lp.row_sense[i];
    const double sg = sense == BB_SENSE_G ? -1.0 : 1.0;
    const double r = ws->row_rhs[i];
    const int32_t row_code = -1 - i;
    if (cls == RC_SWITCH || cls == RC_INT_CONT) {
      // The pair bounds x only when nothing else moves in the row.
      if (unfixed != 2) continue;
      // y the first of the pair when it qualifies, else the second.
      const bool first_y = cls == RC_SWITCH ? c.binary(cols[0]) : c.integer(cols[0]);
      const int32_t yi = first_y ? 0 : 1;
      const int32_t y = cols[yi], xc = cols[1 - yi];
      if (cls == RC_SWITCH ? !c.binary(y) : !c.integer(y)) continue;
      const double d = vals[yi], k = vals[1 - yi];
      const double Ux = ws->upper[xc], Lx = ws->lower[xc];
      const double Uy = ws->upper[y], Ly = ws->lower[y];
      int32_t* vub = &ws->vub_link[xc];
      int32_t* vlb = &ws->var_bound_link[xc];
      if (cls == RC_SWITCH) {
        const bool cont = !c.integer(xc);
        if (std::fabs(r) <= T && sg * d < 0 && sg * k > 0 && Ux < kBig && (d - r) / k + Ux < z) {
          c.offer(vub, y + 1, x[y]);
        } else if (std::fabs(r - d) <= T && sg * d > 0 && sg * k > 0 && Ux < kBig &&
                   Ux - r / k < z) {
          if (*vub < 1 || c.value(*vub) > 1.0 - x[y]) *vub = n + y + 1;
        } else if (r == 0.0 && sg * d > 0 && sg * k < 0 && Ly > -BB_INF_SUMS &&
                   (r - d * Ly) / k >= Lx) {
          if (Ly == 0.0 && ws->var_bound_coef != nullptr) {
            ws->var_bound_coef[xc] = -d / k;
            *vlb = y + 1;
          } else {
            *vlb = row_code;
          }
        } else if (cont && sg * d < 0 && sg * k > 0 && Uy < kBig &&
                   Ux >= (r - T) - Uy * d / k) {
          if (*vub < 1) *vub = row_code;
        } else if (cont && sg * d > 0 && sg * k < 0 && Ly > -BB_INF_SUMS &&
                   (r - Ly * d) / k >= Lx) {
          *vlb = row_code;
        } else if (cont && sg * d < 0 && sg * k > 0) {
          if (*vub < 1) *vub = row_code;
        } else if (cont && sg * d > 0 && sg * k < 0) {
          *vlb = row_code;
        } else if (cont && sg * d < 0 && sg * k < 0 && Ly == 0.0 && Ux == 1.0 &&
                   std::fabs(r - d) < z && ws->var_bound_coef != nullptr) {
          // s (k x + d y) <= s d with s k < 0: x >= (d / k) (1 - y).
          *vlb = n + y + 1;
          ws->var_bound_coef[xc] = r / k;
        }
      } else if (sg * d < 0 && sg * k > 0 && Uy < kBig && r / k - (d / k) * Uy <= Ux) {
        // x <= (r - d y) / k; as a binary link only for a binary y with the
        // row giving x <= 0 at y = 0.
        if (r != 0.0 || std::fabs(Ux - (d / k) * Uy) > z || !c.binary(y)) {
          if (*vub < 1) *vub = row_code;
        } else {
          c.offer_tie(vub, y + 1, x[y]);
        }
      } else if (sg * d > 0 && sg * k < 0 && Ly > -BB_INF_SUMS && Lx <= (r - Ly * d) / k) {
        *vlb = row_code;
      }
      continue;
    }
    // Disaggregation rows: inequality rows with a binary.
    if (sense == BB_SENSE_E) continue;
    int32_t y = -1;
    double a = 0.0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1] && y < 0; ++e)
      if (c.binary(rm->index[e])) {
        y = rm->index[e];
        a = rm->value[e];
      }
    if (y < 0) continue;
    const bool off = sg * a <= 0 && std::fabs(r) < z;
    const bool on = sg * a > 0 && std::fabs(sg * r - sg * a) < z;
    if (!off && !on) continue;
    // With the binary off the row leaves its other terms at most 0; that
    // forces each column to 0 only when no term can go below 0.
    bool forcing = true;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1] && forcing; ++e) {
      const int32_t xc = rm->index[e];
      if (xc == y || c.fixed(xc)) continue;
      if (sg * rm->value[e] <= 0.0 || ws->lower[xc] < 0.0) forcing = false;
    }
    if (!forcing) continue;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t xc = rm->index[e];
      if (xc == y || c.fixed(xc) || ws->upper[xc] >= kBig) continue;
      if (off) {
        c.offer_tie(&ws->vub_link[xc], y + 1, x[y]);
      } else if (ws->vub_link[xc] < 1 || c.value(ws->vub_link[xc]) > x[y]) {
        ws->vub_link[xc] = n + y + 1;
      }
    }
  }
  // 6. Binaries keep no links.
  for (int32_t j = 0; j < n; ++j)
    if (c.binary(j)) ws->vub_link[j] = ws->var_bound_link[j] = 0;
  if (ws->bound_distance != nullptr) divbandb_bound_distances(s, ws, x, ws->bound_distance);
}
