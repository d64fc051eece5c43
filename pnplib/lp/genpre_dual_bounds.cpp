// The "sdb" step: bounds on the row duals from column singletons with an
// infinite bound, then the range of every linear column's reduced cost under
// those bounds. A column whose reduced cost keeps one sign goes to the bound
// that sign asks for; when that bound is missing the LP has no finite
// optimum.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_column_pairs.h"
#include "pnplib/lp/genpre_passes.h"

namespace {


bool lower_infinite(double l) { return l <= -BB_INF; }
bool upper_infinite(double u) { return u >= BB_INF; }

bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

bool row_live(const BbLpData* lp, int32_t i) {
  return i >= 0 && !(lp->row_flags[i] & BB_ROW_DROPPED);
}

// The column that a one-entry row still holds: the first entry of a live
// column, or the column of the first zero entry met before one.
int32_t remaining_column(const LpPresolveWork* w, int32_t i) {
  const LMatrix* rm = w->lp->row_matrix;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (rm->value[e] == 0.0) return c;
    if (w->col_nrows[c] >= 0) return c;
  }
  return -1;
}

}  // namespace

int genpre_dual_bounds(LpPresolveWork* w, PresolveRecord* record, PassEnv* env) {
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const int32_t n = lp->ncols, m = lp->nrows;
  const double s = lp->sense_mult;
  const double opttol = w->params->optTol;
  const double tol = std::max(opttol, w->params->feasTol);
  double* ylo = env->point;
  double* yhi = env->point + m;
  int32_t* mark = env->list;

  for (int32_t i = 0; i < m; ++i) {
    ylo[i] = -BB_INF;
    yhi[i] = BB_INF;
  }
  for (int32_t j = 0; j < n; ++j)
    mark[j] = col_nonlinear(lp, j) ? -1 : (w->col_nrows[j] == 1 ? 1 : 0);

  // A. Dual bounds from singleton columns with an infinite bound.
  bool anyBound = false;
  for (int32_t j = 0; j < n; ++j) {
    if (mark[j] != 1) continue;
    int32_t i = -1;
    double a = 0.0;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      if (cm->value[e] != 0.0 && row_live(lp, cm->index[e])) {
        i = cm->index[e];
        a = cm->value[e];
        break;
      }
    }
    if (i < 0) continue;
    const bool lInf = lower_infinite(w->col_lower[j]), uInf = upper_infinite(w->col_upper[j]);
    if (!lInf && !uInf) continue;
    const double t = s * w->cost[j] / a;
    if (lInf && uInf) {
      // d_j = 0 is needed: the row's dual is t.
      const double tf = (std::fabs(t) + 1) * tol;
      if (t < ylo[i] - tf || t > yhi[i] + tf) return -2;
      ylo[i] = yhi[i] = t;
      anyBound = true;
      continue;
    }
    // d_j >= 0 needed (only the lower bound finite) or d_j <= 0 needed.
    const bool capAbove = lInf ? a < 0 : a > 0;
    if (capAbove) {
      if (t < yhi[i]) {
        yhi[i] = t;
        anyBound = true;
      }
    } else if (t > ylo[i]) {
      ylo[i] = t;
      anyBound = true;
    }
  }
  if (!anyBound) return 0;
  for (int32_t i = 0; i < m; ++i)
    if (ylo[i] > -BB_INF && yhi[i] < BB_INF && yhi[i] < ylo[i] - (std::fabs(ylo[i]) + 1) * tol)
      return -2;

  // B. The reduced-cost range of every linear column.
  int changed = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (w->col_nrows[j] <= 0 || mark[j] < 0) continue;
    double dmin = s * w->cost[j], dmax = dmin;
    bool minOk = true, maxOk = true;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1] && (minOk || maxOk); ++e) {
      const double a = cm->value[e];
      const int32_t i = cm->index[e];
      if (a == 0.0 || !row_live(lp, i)) continue;
      const double forMin = a > 0 ? yhi[i] : ylo[i];
      const double forMax = a > 0 ? ylo[i] : yhi[i];
      if (forMin <= -BB_INF || forMin >= BB_INF) minOk = false;
      else dmin -= a * forMin;
      if (forMax <= -BB_INF || forMax >= BB_INF) maxOk = false;
      else dmax -= a * forMax;
    }
    if (!minOk && !maxOk) continue;
    const double l = w->col_lower[j], u = w->col_upper[j];
    const bool bothFinite = !lower_infinite(l) && !upper_infinite(u);
    const bool keep = (w->start_basis != nullptr && w->start_basis[j] >= 0) ||
                      (w->int_marks != nullptr && w->int_marks[j] != 0);
    bool fixed = false;
    if (minOk) {
      const bool pass = mark[j] == 1
                            ? dmin > opttol
                            : dmin >= 0 || (dmin > -opttol && bothFinite && (u - l) * dmin > -opttol);
      if (pass) {
        if (lower_infinite(l) && dmin > tol) return -2;
        if (!keep && !lower_infinite(l)) {
          genpre_set_col_upper(w, j, l);
          fixed = true;
        }
      }
    }
    if (maxOk) {
      const double l2 = w->col_lower[j], u2 = w->col_upper[j];
      const bool both2 = !lower_infinite(l2) && !upper_infinite(u2);
      const bool pass = mark[j] == 1
                            ? dmax < -opttol
                            : dmax <= 0 || (dmax < opttol && both2 && (u2 - l2) * dmax < opttol);
      if (pass) {
        if (upper_infinite(u2) && dmax < -tol) return -2;
        if (!keep && !upper_infinite(u2)) {
          genpre_set_col_lower(w, j, u2);
          fixed = true;
        }
      }
    }
    if (!fixed) continue;
    changed = 1;
    int32_t r = -1;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t i = cm->index[e];
      if (cm->value[e] != 0.0 && row_live(lp, i) && lp->row_nnz[i] == 1) {
        r = i;
        break;
      }
    }
    if (genpre_remove_fixed_column_from_matrix(w, record, j, env->counts, r, r, l, u, 0, -1) == 0)
      return PASS_OUT_OF_MEMORY;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t i = cm->index[e];
      if (cm->value[e] == 0.0 || !row_live(lp, i) || (lp->row_flags[i] & BB_ROW_NONLINEAR) ||
          lp->row_nnz[i] != 1)
        continue;
      const int32_t c = remaining_column(w, i);
      if (c < 0) continue;
      const int res = genpre_process_single_column(c, w, record, w->params, env->counts);
      if (res < 0 || res > 2) return res;
    }
  }
  return changed;
}
