// Propagation over the pool's cuts and the bounds they imply.
#include "bnb/cuts/divbandb_pool_propagate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

constexpr double kTinyCoef = 1e-8;      // coefficients at or below this imply no bound
constexpr double kFreeBound = 1e8;      // an implied bound for an infinite one must lie inside
constexpr double kMergeWidth = 1e-5;    // nearly equal continuous bounds merge within this
constexpr double kBigCost = 1e8;        // objective coefficients from here on block a merge
constexpr double kCoefHuge = 1e8;       // strengthening limits
constexpr double kCoefSame = 0.001;
constexpr uint8_t kSkipFlags = CUT_FLAG_KEPT | CUT_FLAG_OBJECTIVE | CUT_FLAG_CLIQUE;

bool integer_like(const BnbState* s, int32_t j) {
  if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
  return s->lp.col_flags != nullptr && (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
}

double objective_coef(const BnbState* s, int32_t j) {
  const QuorvModel* m = s->model;
  return m != nullptr && m->objCoef != nullptr ? m->objCoef[j] : 0.0;
}

// A cut read as sg a x <= sg R: the residuals R' less the least and the
// largest activity of the unfixed columns (finite parts), and the counts.
struct Residuals {
  double rmin = 0.0, rmax = 0.0;
  int32_t unfixed = 0, fin_min = 0, fin_max = 0;
};

Residuals residuals(const BnbState* s, int32_t nnz, const int32_t* cols, const double* coef,
                    double rhs, double sg) {
  Residuals r;
  r.rmin = r.rmax = sg * rhs;
  for (int32_t e = 0; e < nnz; ++e) {
    const int32_t j = cols[e];
    const double a = sg * coef[e];
    const double l = s->col_lower[j], u = s->col_upper[j];
    if (l == u) {
      r.rmin -= a * l;
      r.rmax -= a * l;
      continue;
    }
    ++r.unfixed;
    // A bound of 1e8 or more (-1e20, say) counts as none: summed into the
    // residual it would swamp the cut's own constants in rounding, and the
    // bound implied for another column would come out of that rounding.
    const double bmin = a > 0.0 ? l : u, bmax = a > 0.0 ? u : l;
    if (std::fabs(bmin) < kFreeBound) {
      r.rmin -= a * bmin;
      ++r.fin_min;
    }
    if (std::fabs(bmax) < kFreeBound) {
      r.rmax -= a * bmax;
      ++r.fin_max;
    }
  }
  return r;
}

}  // namespace

int divbandb_apply_cut_bound(BnbState* s, int32_t r, double t, int32_t fix_binaries,
                             int32_t* changed) {
  *changed = 0;
  const bool upper = r >= 0;
  const int32_t j = upper ? r : -1 - r;
  double& own = upper ? s->col_upper[j] : s->col_lower[j];
  const double other = upper ? s->col_lower[j] : s->col_upper[j];
  if (integer_like(s, j) && s->ip.col_to_int != nullptr && s->ip.col_to_int[j] >= 0) {
    if (upper ? (t < other || t >= own) : (t > other || t <= own)) return 1;
    const bool was_binary = s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0;
    ChangeRecord rec{0, static_cast<int32_t>(std::trunc(t)), j};
    const int32_t p = s->ip.col_to_int[j];
    rec.old_bound = upper ? s->ip.int_upper[p] : s->ip.int_lower[p];
    int infeasible = 0;
    if (upper) {
      node_apply_upper_change(&rec, s, 1, 1, &infeasible);
    } else {
      node_apply_lower_change(&rec, s, 1, 1, &infeasible);
    }
    *changed = 1;
    own = t;
    if (s->col_lower[j] == s->col_upper[j]) {
      ++s->cut_fix_count;
      if (was_binary && fix_binaries != 0) {
        int32_t count = 0;
        (void)bandb_propagate_graph_fixing(s, j, -1, &count);
      }
    }
    return 1;
  }
  if (t == own) return 1;
  const double c = std::fabs(objective_coef(s, j));
  const double old_lower = s->col_lower[j], old_upper = s->col_upper[j];
  bool fixed_now = false;
  if (t == 0.0 && c > kBigCost && std::fabs(other) < std::min(s->feas_tol, 1e-7) &&
      (upper ? other >= 0.0 : other <= 0.0)) {
    s->col_lower[j] = s->col_upper[j] = 0.0;
    fixed_now = true;
  } else if (std::fabs(other - t) <= (std::fabs(t) + 1.0) * std::min(s->zero_tol, 1e-8) &&
             std::fabs(other - t) <= kMergeWidth && c < kBigCost) {
    s->col_lower[j] = s->col_upper[j] = 0.5 * (other + t);
    fixed_now = true;
  }
  if (fixed_now) {
    bblpdata_change_lower(&s->lp, j, old_lower, s->col_lower[j]);
    bblpdata_change_upper(&s->lp, j, old_upper, s->col_upper[j]);
    const double v = s->col_lower[j];
    (void)bnb_modify_lower_bounds(s, 1, &j, &v);
    (void)bnb_modify_upper_bounds(s, 1, &j, &v);
    *changed = 1;
    return 1;
  }
  const double step = std::max(s->feas_tol, 1e-5);
  if (upper ? t < own - step : t > own + step) {
    if (upper) {
      bblpdata_change_upper(&s->lp, j, own, t);
    } else {
      bblpdata_change_lower(&s->lp, j, own, t);
    }
    own = t;
  }
  return 1;
}

int divbandb_propagate_pool_cuts(BnbState* s, int32_t delete_flag, int32_t tighten_flag,
                                 int32_t* word, int32_t* room) {
  *word = 0;
  QuorvModel* model = s->model;
  int32_t count = 0;
  if (cutpool_get_count(model, &count, nullptr) != 0 || count == 0) return 0;
  const double ef = s->feas_tol;
  const double f = std::max(1e-8, ef);
  const double ez = s->zero_tol;
  const double ei = std::max(s->int_tol, 1e-5);
  int result = 0;
  bool zeroed = false;
  std::vector<int32_t> slack;
  for (int32_t k = 0; k < count; ++k) {
    uint8_t flags = 0;
    (void)cutpool_get_cut_flags(model, 1, &k, &flags);
    int8_t active = 0;
    char sense = 0;
    uint8_t type = 0;
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0.0;
    (void)cutpool_get_cut_row(model, k, &active, &sense, &type, &nnz, &cols, &coef, &rhs);
    if ((flags & kSkipFlags) != 0 || type == CUT_POOL_OBJECTIVE) continue;
    if (sense != 'L' && sense != 'G') continue;
    const double sg = sense == 'L' ? 1.0 : -1.0;
    Residuals r = residuals(s, nnz, cols, coef, rhs, sg);
    if (r.fin_min == r.unfixed && r.rmin < -ef) return -1;
    if (r.fin_max == r.unfixed && (std::fabs(r.rmin - r.rmax) < ez || r.rmax > ef)) {
      slack.push_back(k);
      continue;
    }
    // Bounds the cut implies.
    if (tighten_flag != 0 && r.fin_min == r.unfixed) {
      for (int32_t e = 0; e < nnz; ++e) {
        const int32_t j = cols[e];
        const double a = sg * coef[e];
        const double l = s->col_lower[j], u = s->col_upper[j];
        if (l == u || std::fabs(a) <= kTinyCoef) continue;
        const double own = a * (a > 0.0 ? l : u);
        double t = (r.rmin + own) / a;
        const bool is_upper = a > 0.0;
        if (integer_like(s, j)) {
          double v = std::trunc(is_upper ? (t > 0.0 ? t - ei : t) : (t < 0.0 ? t + ei : t));
          if (is_upper) {
            if (v < t) v += 1.0;
            if (v - f >= t) v -= 1.0;
          } else {
            if (v > t) v -= 1.0;
            if (v + f <= t) v += 1.0;
          }
          t = v;
        }
        const bool tighter =
            is_upper ? (u >= BB_INF_SUMS && t < kFreeBound) || t < u - (std::fabs(u) + 1.0) * ef
                     : (l <= -BB_INF_SUMS && t > -kFreeBound) || t > l + (std::fabs(l) + 1.0) * ef;
        if (!tighter) continue;
        if (is_upper ? t < l - (std::fabs(t) + 1.0) * f : t > u + (std::fabs(t) + 1.0) * f)
          return -1;
        int32_t changed = 0;
        (void)divbandb_apply_cut_bound(s, is_upper ? j : -1 - j, t, 1, &changed);
        result = 1;
        r = residuals(s, nnz, cols, coef, rhs, sg);
      }
    }
    // Stronger coefficients of integer columns.
    if (r.fin_max != r.unfixed) continue;
    bool cut_changed = false;
    for (int32_t e = 0; e < nnz; ++e) {
      const int32_t j = cols[e];
      const double l = s->col_lower[j], u = s->col_upper[j];
      if (!integer_like(s, j) || l == u || std::fabs(l) >= BB_INF_SUMS ||
          std::fabs(u) >= BB_INF_SUMS)
        continue;
      const double a = sg * coef[e];
      double d = r.rmax + a * (a > 0.0 ? u : l) - a * l;
      if (!(a < d)) continue;
      if (a >= 0.0) {
        if (!(a * (u - l) < d)) continue;
        d = std::max(d / (u - l), a);
      } else {
        d = std::min(d, 0.0);
      }
      if (std::fabs(d) >= kCoefHuge && std::fabs(a) <= 10.0 * std::fabs(d)) continue;
      if (std::fabs(std::fabs(d) - std::fabs(a)) <= (std::fabs(d) + 1.0) * kCoefSame) continue;
      if (std::fabs(d) < ez) d = 0.0;
      if (d != 0.0 && std::fabs(d) < 1000.0 * ez) continue;
      const double new_rhs = rhs + sg * (d - a) * l;
      if (cutpool_set_cut_coefficient(model, k, j, sg * d) != 0) continue;
      (void)cutpool_set_cut_rhs(model, 1, &k, &new_rhs);
      // The row is read in place: refresh the view and the residuals.
      (void)cutpool_get_cut_row(model, k, &active, &sense, &type, &nnz, &cols, &coef, &rhs);
      r = residuals(s, nnz, cols, coef, rhs, sg);
      if (d == 0.0) zeroed = true;
      cut_changed = true;
    }
    if (cut_changed) {
      (void)cutpool_refresh_max_coef(model, k);
      result = 1;
    }
  }
  if (!slack.empty() && delete_flag != 0) {
    int32_t added = static_cast<int32_t>(slack.size());
    if (divbandb_remove_slack_cuts(s, 0.0, &added, room, s->snapshot.x, slack.data(),
                                   static_cast<int32_t>(slack.size())) > 0) {
      *word = 0;
      result = 1;
    }
  }
  if (zeroed && s->work_i32 != nullptr &&
      s->work_i32_len >= s->lp.ncols + s->lp.nrows + count &&
      SearchLp(model).get_basis(s->work_i32, s->work_i32 + s->lp.ncols) == 0)
    (void)cutpool_drop_fixed_columns(model, count, s->col_lower, s->col_upper, s->work_i32, -1);
  return result;
}

int32_t divbandb_remove_slack_cuts(BnbState* s, double tol, int32_t* added, int32_t* room,
                                   const double* x, const int32_t* cuts, int32_t count,
                                   int* relax_status) {
  QuorvModel* model = s->model;
  std::vector<int32_t> removal;
  for (int32_t i = 0; i < count; ++i)
    if (cutpool_is_cut_slack(model, x, s->col_lower, s->col_upper, cuts[i], 1, tol, 0.0) != 0)
      removal.push_back(cuts[i]);
  if (removal.empty()) return 0;
  int32_t pool_count = 0;
  cutpool_get_count(model, &pool_count, nullptr);
  std::vector<int32_t> map(static_cast<size_t>(pool_count), -1);
  if (cutpool_delete_cuts(model, static_cast<int32_t>(removal.size()), removal.data(),
                          map.data()) != 0)
    return 0;
  // Tree records that switch a pool cut on in their subtree follow it.
  node_renumber_cut_rows(&s->pool, s->lp.ncols, s->lp.nrows, map.data(), pool_count);
  // The kept cuts move down in order: their stored row statuses and the
  // integer index of their slacks go with them. Positions only fall, so one
  // ascending walk moves each entry before its new place is overwritten.
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  LpSolution* sol = model->sol;
  const bool basis = s->basis_state != 0 && sol != nullptr && sol->rowBasis != nullptr;
  int32_t kept = 0;
  for (int32_t k = 0; k < pool_count; ++k) {
    const int32_t to = map[k];
    if (to < 0) continue;
    kept = to + 1;
    if (basis && model->numRows + k < sol->rowCap)
      sol->rowBasis[model->numRows + to] = sol->rowBasis[model->numRows + k];
    if (n + m + k < s->ip.map_cap) {
      const int32_t index = s->ip.col_to_int[n + m + k];
      s->ip.col_to_int[n + m + to] = index < 0 ? -1 : to;
    }
  }
  for (int32_t k = kept; k < pool_count; ++k)
    if (n + m + k < s->ip.map_cap) s->ip.col_to_int[n + m + k] = -1;
  if (basis) s->basis_state = 1;
  const int32_t removed = static_cast<int32_t>(removal.size());
  int status = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(s, &status, s->has_time_limit ? s->time_limit : -1, 10, s->work_f64, 0,
                         &doubtful, 0);
  if (relax_status != nullptr) *relax_status = status;
  *added -= removed;
  *room += removed;
  return removed;
}
