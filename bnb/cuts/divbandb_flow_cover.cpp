// Lifted flow cover cuts: the flow set of one row, the cover choice, the
// cover coefficients, the lifting of the items outside the cover, and the
// cut written over the row's columns and binaries.
#include "bnb/cuts/divbandb_flow_cover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kUnbounded = 1e8;         // capacities at and above count as none
constexpr double kTinyCoef = 1e-10;        // left out of the violation
constexpr double kFlowTol = 1e-6;          // tolerance of the cover and lifting steps
constexpr int32_t kInCover = 1;
constexpr int32_t kInL2 = 2;

// Sorts the items idx[0..count) by key (descending when down, ascending
// otherwise), ties by item: the order in which repeated scans for the first
// best key would pick them. False, with idx in some order, when a key is not
// a number (the scans' comparisons would not give an order).
bool sort_by_key(int32_t* idx, int32_t count, const double* key, bool down) {
  for (int32_t i = 0; i < count; ++i)
    if (std::isnan(key[idx[i]])) return false;
  std::sort(idx, idx + count, [key, down](int32_t p, int32_t q) {
    if (key[p] != key[q]) return down ? key[p] > key[q] : key[p] < key[q];
    return p < q;
  });
  return true;
}

// Whether the keys of the items idx[0..count), sorted by descending key,
// are equal or more than tol apart, neighbour by neighbour (and so every
// pair, the rounded sums being monotone).
bool apart_by(const int32_t* idx, int32_t count, const double* key, double tol) {
  for (int32_t i = 1; i < count; ++i) {
    const double hi = key[idx[i - 1]], lo = key[idx[i]];
    if (hi != lo && !(hi > lo + tol)) return false;
  }
  return true;
}

bool is_binary(const BnbState* s, const CutWorkspace* ws, int32_t j) {
  return divbandb_flow_is_binary(s, ws, j);
}

double slack_upper(BnbState* s, int32_t idx) { return divbandb_flow_slack_upper(s, idx); }

double node_value(const BnbState* s, const double* x, const double* slacks, int32_t idx) {
  return divbandb_flow_node_value(s, x, slacks, idx);
}

// x <= d + e y from the two-column row r of column j (shifted by l when l is
// not 0): true with the binary y, d and e. The row's sense decides which side
// it bounds; d must not be positive, so that x - d stays nonnegative.
bool row_upper_bound(const BnbState* s, const CutWorkspace* ws, int32_t r, int32_t j, double l,
                     double width, double b, int32_t* y_out, double* d_out, double* e_out) {
  if (r < 0 || r >= s->lp.nrows || s->lp.row_matrix == nullptr) return false;
  const LMatrix* rm = s->lp.row_matrix;
  double alpha = 0.0, beta = 0.0;
  int32_t y = -1, unfixed = 0;
  bool own = false;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (ws->lower[c] == ws->upper[c]) continue;
    ++unfixed;
    if (c == j) {
      alpha = rm->value[e];
      own = true;
    } else {
      y = c;
      beta = rm->value[e];
    }
  }
  if (unfixed != 2 || !own || alpha == 0.0 || !is_binary(s, ws, y)) return false;
  const int32_t sense = s->lp.row_sense[r];
  const bool bounds_above = sense == BB_SENSE_E || (sense == BB_SENSE_L && alpha > 0.0) ||
                            (sense == BB_SENSE_G && alpha < 0.0);
  if (!bounds_above) return false;
  const double rhs = ws->row_rhs[r] - l * alpha;
  const double d = rhs / alpha;
  const double e = -beta / alpha;
  if (!(e > 0.0) || d > 0.0) return false;
  if (!(std::fabs(d) < 10.0 * s->cuts.tol * (std::fabs(b) + 1.0))) return false;
  if (!((width - d) - e < s->zero_tol)) return false;
  *y_out = y;
  *d_out = d;
  *e_out = e;
  return true;
}

}  // namespace

bool divbandb_flow_is_binary(const BnbState* s, const CutWorkspace* ws, int32_t j) {
  return j >= 0 && j < s->lp.ncols && s->ip.col_to_int != nullptr && j < s->ip.map_cap &&
         s->ip.col_to_int[j] >= 0 && ws->lower[j] == 0.0 && ws->upper[j] == 1.0;
}

// Upper bound of the nonnegative slack of LP row or pool cut idx - n.
double divbandb_flow_slack_upper(BnbState* s, int32_t idx) {
  const int32_t r = idx - s->lp.ncols;
  if (r < s->lp.nrows) {
    if (s->lp.row_sense[r] == BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0)
      return 0.0;
    return s->row_slack_range != nullptr ? s->row_slack_range[r] : BB_INF;
  }
  return cutpool_get_cut_bound(s->model, r - s->lp.nrows);
}

double divbandb_flow_node_value(const BnbState* s, const double* x, const double* slacks,
                                int32_t idx) {
  const int32_t n = s->lp.ncols;
  if (idx < n) return x[idx];
  return slacks != nullptr ? std::fabs(slacks[idx - n]) : 0.0;
}

bool divbandb_flow_items_carve(FlowItems* it, int32_t cap, double* dscratch,
                               int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len) {
  if (cap < 1 || dscratch == nullptr || iscratch == nullptr ||
      static_cast<int64_t>(dscratch_len) < int64_t{kFlowItemDoubles} * cap ||
      static_cast<int64_t>(iscratch_len) < int64_t{kFlowItemInts} * cap)
    return false;
  it->cap = cap;
  double** darr[kFlowItemDoubles] = {&it->a,     &it->u,    &it->f,     &it->ystar, &it->d,
                                     &it->ratio, &it->beta, &it->alpha, &it->lift,  &it->kappa};
  for (int32_t k = 0; k < kFlowItemDoubles; ++k) *darr[k] = dscratch + k * cap;
  int32_t** iarr[kFlowItemInts] = {&it->column, &it->type,  &it->partner,
                                   &it->status, &it->flags, &it->order};
  for (int32_t k = 0; k < kFlowItemInts; ++k) *iarr[k] = iscratch + k * cap;
  return true;
}

int divbandb_implied_column_bounds(const BnbState* state, const double* lower,
                                   const double* upper, int32_t j, double* implied_lower,
                                   double* implied_upper) {
  // The rule of the presolve's implied bounds, over the model's column-wise
  // matrix (the search keeps no column copy of its LP) and the activity
  // sums of the search's rows.
  const double l = lower[j], u = upper[j];
  *implied_lower = l;
  *implied_upper = u;
  const BbLpData& lp = state->lp;
  const QuorvModel* model = lp.model_back != nullptr ? lp.model_back : state->model;
  if (model == nullptr || model->colStart == nullptr || lp.row_flags == nullptr ||
      lp.min_finite == nullptr || lp.max_finite == nullptr || lp.row_nnz == nullptr ||
      lp.rhs_minus_min == nullptr || lp.rhs_minus_max == nullptr)
    return 0;
  bool lfin = l > -BB_INF_SUMS, ufin = u < BB_INF_SUMS;
  if (state->ip.col_to_int != nullptr && j < state->ip.map_cap && state->ip.col_to_int[j] >= 0) {
    const int32_t k = state->ip.col_to_int[j];
    if (state->ip.int_lower[k] < BB_INT_LO_INFINITE) lfin = false;
    if (state->ip.int_upper[k] > BB_INT_UP_INFINITE) ufin = false;
  }
  double best_u = u, best_l = l;
  const int32_t start = model->colStart[j];
  const int32_t len =
      model->colLen != nullptr ? model->colLen[j] : model->colStart[j + 1] - start;
  for (int32_t e = start; e < start + len; ++e) {
    const int32_t r = model->rowIndex[e];
    const double a = model->aValues[e];
    if (r < 0 || r >= lp.nrows || a == 0.0 || lp.row_sense[r] == BB_SENSE_FREE) continue;
    if ((lp.row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_STALE)) != 0) continue;
    int32_t cmin = lp.min_finite[r], cmax = lp.max_finite[r];
    const int32_t terms = lp.row_nnz[r];
    if (terms < 1) continue;  // no sums for this row
    double smin = lp.rhs_minus_min[r], smax = lp.rhs_minus_max[r];
    if (a > 0.0) {
      if (ufin) {
        smax += a * u;
        --cmax;
      }
      if (lfin) {
        smin += a * l;
        --cmin;
      }
      if (cmin == terms - 1) best_u = std::min(best_u, smin / a);
      if (cmax == terms - 1) best_l = std::max(best_l, smax / a);
    } else {
      if (ufin) {
        smin += a * u;
        --cmin;
      }
      if (lfin) {
        smax += a * l;
        --cmax;
      }
      if (cmax == terms - 1) best_u = std::min(best_u, smax / a);
      if (cmin == terms - 1) best_l = std::max(best_l, smin / a);
    }
  }
  int result = 0;
  if (u > best_u + 1e-6) {
    *implied_upper = best_u;
    result |= 4;
  }
  if (l < best_l - 1e-6) {
    *implied_lower = best_l;
    result |= 2;
  }
  return result;
}

void divbandb_lifted_flow_cover(BnbState* state, CutWorkspace* ws, int32_t* nnz, int32_t* cols,
                                double* coefs, double* rhs, const double* x,
                                const double* slacks, FlowItems* it, int32_t with_partners) {
  const int32_t n = state->lp.ncols;
  const int32_t len = *nnz;
  const double zt = state->zero_tol;
  const double eps = kFlowTol;
  *nnz = 0;
  if (len > it->cap) return;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  double b = *rhs;
  int32_t k = 0;
  bool has_binary_item = false, has_linked = false;

  // B. The flow set.
  for (int32_t i = 0; i < len; ++i) {
    const int32_t j = cols[i];
    double a = std::fabs(coefs[i]) < zt ? 0.0 : coefs[i];
    double l = 0.0, u = 0.0;
    bool shifted = false;
    if (j < n) {
      l = lower[j];
      u = upper[j];
      // A lower bound of -1e8 or less (not only one beyond -1e28) counts as
      // none here, as an upper bound of 1e8 or more does: moved into b it
      // would swamp the row's own constants in rounding, and the unshift of
      // the cut would not give them back.
      if (l < 0.0) {
        if (l <= -kUnbounded || ws->vub_link[j] > 0) return;
        b -= a * l;
        shifted = true;
      }
    } else {
      u = slack_upper(state, j);
    }
    if (u >= kUnbounded) {
      bool bounded = false;
      if (j < n) {
        double il = 0.0, iu = 0.0;
        if ((divbandb_implied_column_bounds(state, lower, upper, j, &il, &iu) & 4) != 0 &&
            iu < kUnbounded) {
          u = iu;
          bounded = true;
        }
      }
      if (!bounded && a > 0.0) {
        if (!shifted && l > 0.0) {
          if (l >= kUnbounded) return;  // as a huge negative lower bound above
          b -= a * l;
        }
        continue;
      }
    }
    if (a == 0.0) continue;
    const double aa = std::fabs(a);
    const bool binary = is_binary(state, ws, j);
    const double width = shifted ? u - l : u;
    const double value = node_value(state, x, slacks, j) - (shifted ? l : 0.0);
    it->column[k] = j;
    it->a[k] = a;
    it->type[k] = (binary ? 2 : 1) * (a > 0.0 ? 1 : -1);
    it->u[k] = u >= kUnbounded ? BB_INF : aa * width;
    it->f[k] = aa * value;
    it->ystar[k] = 1.0;
    it->partner[k] = -1;
    it->d[k] = 0.0;
    if (binary) {
      it->ystar[k] = x[j];
      has_binary_item = true;
    } else if (j < n) {
      const int32_t link = ws->vub_link[j];
      if (link < 0 && with_partners != 0 && u < kUnbounded) {
        int32_t y = -1;
        double d = 0.0, e = 0.0;
        if (row_upper_bound(state, ws, -link - 1, j, shifted ? l : 0.0, width, b, &y, &d, &e)) {
          // x' = x - d lies in [0, min(width - d, e) y].
          b -= a * d;
          it->f[k] = aa * std::max(value - d, 0.0);
          it->u[k] = aa * std::min(width - d, e);
          it->ystar[k] = x[y];
          it->partner[k] = y;
          it->d[k] = d;
          has_linked = true;
        }
      } else if (link > 0) {
        const int32_t y = link - 1 >= n ? link - 1 - n : link - 1;
        if (is_binary(state, ws, y)) {
          it->ystar[k] = link - 1 >= n ? 1.0 - x[y] : x[y];
          has_linked = true;
        }
      }
    }
    ++k;
  }
  if (k == 0) return;
  if (!(has_binary_item && has_linked)) {
    bool fractional = false;
    for (int32_t t = 0; t < k && !fractional; ++t)
      fractional = it->ystar[t] >= eps && it->ystar[t] < 1.0 - eps;
    if (!fractional) return;
  }

  // C. The cover. Bounded outflows not chosen form C2; their capacities
  // join the right-hand side.
  const double big_out = (1.0 - eps) * kUnbounded;
  double bbar = b;
  for (int32_t t = 0; t < k; ++t)
    if (it->type[t] < 1 && it->u[t] < big_out) bbar += it->u[t];
  double S = 0.0;
  for (int32_t t = 0; t < k; ++t) {
    it->status[t] = 0;
    it->flags[t] = 0;
    it->ratio[t] = 0.0;
    it->beta[t] = 0.0;
    it->alpha[t] = 0.0;
    const double u = it->u[t];
    if (it->type[t] < 1) {
      if (u < big_out && it->f[t] < u && u > 0.0) {
        it->status[t] = 1;
        it->ratio[t] = it->ystar[t] / u;
      }
    } else if (it->f[t] > eps) {
      if (u >= BB_INF) return;
      if (u <= 0.0) continue;
      it->ratio[t] = (1.0 - it->ystar[t]) / u;
      it->status[t] = it->f[t] <= u * it->ystar[t] - eps ? 2 : 1;
    }
    if (it->status[t] == 1) S += u;
  }
  while (S < bbar + eps) {
    int32_t best = -1;
    double least = 0.0;
    for (int32_t t = 0; t < k; ++t) {
      if (it->status[t] != 2 || it->u[t] >= BB_INF) continue;
      const double v = it->u[t] * it->ystar[t] - it->f[t];
      if (best < 0 || v < least) {
        best = t;
        least = v;
      }
    }
    if (best < 0 || least >= big_out) return;
    it->status[best] = 1;
    S += it->u[best];
  }
  double T = 0.0;
  for (int32_t t = 0; t < k; ++t)
    if (it->status[t] == 1 && it->ratio[t] < eps) {
      it->flags[t] |= kInCover;
      T += it->u[t];
    }
  if (T < bbar + eps) {
    // The cover grows by the smallest ratio left, the first item of it on a
    // tie: the candidates in that order once, in place of a scan per pick
    // (a long row would make that quadratic).
    int32_t nc = 0;
    for (int32_t t = 0; t < k; ++t)
      if (it->status[t] == 1 && (it->flags[t] & kInCover) == 0) it->order[nc++] = t;
    if (!sort_by_key(it->order, nc, it->ratio, false)) {
      while (T < bbar + eps) {
        int32_t best = -1;
        for (int32_t t = 0; t < k; ++t) {
          if (it->status[t] != 1 || (it->flags[t] & kInCover) != 0) continue;
          if (best < 0 || it->ratio[t] < it->ratio[best]) best = t;
        }
        if (best < 0) return;
        it->flags[best] |= kInCover;
        T += it->u[best];
      }
    } else {
      int32_t next = 0;
      while (T < bbar + eps) {
        if (next == nc) return;
        const int32_t best = it->order[next++];
        it->flags[best] |= kInCover;
        T += it->u[best];
      }
    }
  }
  // Reduction: members of zero ratio leave, smallest capacity first, while
  // the cover stays a cover.
  const double keep = bbar + (std::fabs(bbar) + 1.0) * eps;
  int32_t nred = 0;
  for (int32_t t = 0; t < k; ++t)
    if ((it->flags[t] & kInCover) != 0 && it->ratio[t] < eps && T - it->u[t] > keep)
      it->order[nred++] = t;
  std::sort(it->order, it->order + nred, [&](int32_t p, int32_t q) {
    return it->u[p] != it->u[q] ? it->u[p] < it->u[q] : p < q;
  });
  for (int32_t r = 0; r < nred; ++r) {
    const int32_t t = it->order[r];
    if (T - it->u[t] > keep) {
      it->flags[t] &= ~kInCover;
      T -= it->u[t];
    }
  }
  const double lambda = T - bbar;
  auto in_c1 = [&](int32_t t) { return it->type[t] > 0 && (it->flags[t] & kInCover) != 0; };
  auto in_c2 = [&](int32_t t) {
    return it->type[t] < 0 && it->u[t] < big_out && (it->flags[t] & kInCover) == 0;
  };

  // D. Cover coefficients.
  double rho = b, B = b, small_sum = 0.0, ubar = kUnbounded, ell = kUnbounded;
  for (int32_t t = 0; t < k; ++t)
    if (in_c2(t)) {
      rho += it->u[t];
      B += it->u[t];
    }
  for (int32_t t = 0; t < k; ++t) {
    if (!in_c1(t)) continue;
    it->beta[t] = 1.0;
    if (it->u[t] <= lambda + eps) {
      it->alpha[t] = 0.0;
      small_sum += it->u[t];
    } else {
      it->alpha[t] = lambda - it->u[t];
      rho += lambda - it->u[t];
      ubar = std::min(ubar, it->u[t]);
    }
  }
  for (int32_t t = 0; t < k; ++t) {
    if (it->type[t] >= 0 || in_c2(t)) continue;
    B += it->u[t];
    if (it->f[t] < it->ystar[t] * lambda) {
      it->beta[t] = -1.0;
      it->alpha[t] = 0.0;
      small_sum += it->u[t];
    } else {
      it->beta[t] = 0.0;
      it->alpha[t] = -lambda;
      it->flags[t] |= kInL2;
      ell = std::min(ell, it->u[t]);
    }
  }

  // E. Lifting. M: the capacities of C1 and L2 above lambda, largest first.
  double* M = it->lift;
  double* kappa = it->kappa;
  int32_t r = 0;
  int32_t nm = 0;
  for (int32_t t = 0; t < k; ++t) {
    it->status[t] = (in_c1(t) || (it->flags[t] & kInL2) != 0) && it->u[t] > lambda + eps ? 1 : 0;
    if (it->status[t] == 1) it->order[nm++] = t;
  }
  // Each pick takes the first item left that no later one exceeds by more
  // than eps. Where the capacities differ pairwise by more than eps (or not
  // at all), that is the first item of the largest capacity, and one sort
  // gives the whole sequence; otherwise the picks scan the items.
  if (sort_by_key(it->order, nm, it->u, true) && apart_by(it->order, nm, it->u, eps)) {
    for (; r < nm; ++r) {
      M[r] = it->u[it->order[r]];
      kappa[r] = 0.0;
    }
  } else {
    for (;;) {
      int32_t best = -1;
      for (int32_t t = 0; t < k; ++t) {
        if (it->status[t] != 1) continue;
        if (best < 0 || it->u[t] > it->u[best] + eps) best = t;
      }
      if (best < 0) break;
      it->status[best] = 0;
      M[r] = it->u[best];
      kappa[r] = 0.0;
      ++r;
    }
  }
  if (r == 0) return;
  if (ell < ubar && small_sum < lambda) {
    int32_t i = 0;
    while (i < r && !(M[i] < ubar)) ++i;
    if (i == r) return;
    if (i < r - 1) {
      const double cap = std::min(lambda, lambda - small_sum);
      if (i > 0) kappa[i - 1] = std::min(ubar - M[i], cap);
      for (int32_t t = i; t <= r - 2; ++t)
        kappa[t] = std::min(M[t] - M[t + 1] + (t > 0 ? kappa[t - 1] : 0.0), cap);
    }
  }
  for (int32_t t = 1; t < r; ++t) M[t] += M[t - 1];
  const double last = M[r - 1];
  auto lift_binary = [&](double u) {
    if (u > B) return last - r * lambda - B;
    if (u > last - lambda) return (last - u) - r * lambda;
    int32_t i = 0;
    while (i < r - 1 && !(u < M[i] + eps - kappa[i])) ++i;
    return u <= M[i] - lambda ? -i * lambda : (M[i] - u) - (i + 1) * lambda;
  };
  for (int32_t t = 0; t < k; ++t) {
    const double u = it->u[t];
    if (it->type[t] == 1 && !in_c1(t)) {
      bool set = false;
      double g = 0.0;
      if (u <= last - lambda + eps) {
        int32_t i = 0;
        while (i < r - 1 && !(u <= M[i])) ++i;
        if (M[i] - lambda < u) {
          g = M[i] - (i + 1) * lambda;
          set = true;
        }
      } else if (u < B - eps) {
        g = last - r * lambda;
        set = true;
      }
      if (set && it->f[t] - it->ystar[t] * g > 0.0) {
        it->beta[t] = 1.0;
        it->alpha[t] = -g;
      } else {
        it->beta[t] = 0.0;
        it->alpha[t] = 0.0;
      }
    } else if (it->type[t] == 2 && !in_c1(t)) {
      const double g = lift_binary(u);
      it->beta[t] = 0.0;
      it->alpha[t] = -g >= eps ? -g : 0.0;
    } else if (in_c2(t)) {
      const double g = lift_binary(u);
      it->beta[t] = 0.0;
      it->alpha[t] = 0.0;
      if (-g >= eps) {
        it->alpha[t] = g;
        rho += g;
      }
    }
  }

  // F. The cut. A binary's position in the cut is marked in its vub_link
  // as 2n + position; binaries carry no link otherwise.
  const int32_t mark0 = 2 * n;
  int32_t out = 0;
  auto add_binary = [&](int32_t y, double c) {
    if (ws->vub_link[y] > mark0) {
      coefs[ws->vub_link[y] - mark0 - 1] += c;
    } else {
      cols[out] = y;
      coefs[out] = c;
      ++out;
      ws->vub_link[y] = mark0 + out;
    }
  };
  for (int32_t t = 0; t < k; ++t) {
    const int32_t j = it->column[t];
    const double aa = std::fabs(it->a[t]);
    const double beta = it->beta[t], alpha = it->alpha[t];
    if (it->type[t] == 1 || it->type[t] == -1) {
      if (std::fabs(beta) > eps) {
        const double c = aa * beta;
        cols[out] = j;
        coefs[out] = c;
        ++out;
        if (it->partner[t] >= 0) rho += c * it->d[t];
      }
      if (std::fabs(alpha) > eps) {
        int32_t y = -1;
        bool complemented = false;
        if (it->partner[t] >= 0) {
          y = it->partner[t];
        } else if (j < n && ws->vub_link[j] > 0 && ws->vub_link[j] <= mark0) {
          y = ws->vub_link[j] - 1;
          if (y >= n) {
            y -= n;
            complemented = true;
          }
        }
        if (y >= 0 && is_binary(state, ws, y) &&
            (ws->vub_link[y] == 0 || ws->vub_link[y] > mark0)) {
          if (complemented) {
            add_binary(y, -alpha);
            rho -= alpha;
          } else {
            add_binary(y, alpha);
          }
        } else {
          rho -= alpha;  // the binary is the constant 1
        }
      }
    } else if (std::fabs(beta) > eps || std::fabs(alpha) > eps) {
      add_binary(j, aa * beta + alpha);
    }
  }
  for (int32_t e = 0; e < out; ++e) {
    const int32_t j = cols[e];
    if (j >= n) continue;
    if (lower[j] < 0.0) rho += coefs[e] * lower[j];
    if (ws->vub_link[j] > mark0) ws->vub_link[j] = 0;
  }
  *nnz = out;
  *rhs = rho;
}

int divbandb_build_flow_cover(BnbState* state, CutWorkspace* ws, int32_t D, int32_t nnz,
                              const int32_t* cols, const double* coefs, double rhs,
                              const double* x, const double* slacks, double* dscratch,
                              int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len,
                              int32_t* pos_map, double min_violation, BestCutSlot* holder,
                              int32_t substitute_slacks) {
  if (state == nullptr || ws == nullptr || holder == nullptr || nnz < 1 || ws->vub_link == nullptr)
    return 0;
  const int32_t n = state->lp.ncols;
  // 1. Rows of binaries alone are left to the integer-row cuts.
  bool all_binary = true;
  for (int32_t i = 0; i < nnz && all_binary; ++i) all_binary = is_binary(state, ws, cols[i]);
  if (all_binary) return 0;
  // The cut's arrays (room for two entries per row entry) first, the items
  // after them.
  const int32_t room = 2 * nnz + 1;
  if (dscratch_len < room || iscratch_len < room) return 0;
  int32_t* ccols = iscratch;
  double* ccoefs = dscratch;
  FlowItems items{};
  if (!divbandb_flow_items_carve(&items, nnz, dscratch + room, dscratch_len - room,
                                 iscratch + room, iscratch_len - room))
    return 0;
  // 2. The row in direction D.
  const double sign = D < 0 ? -1.0 : 1.0;
  for (int32_t i = 0; i < nnz; ++i) {
    ccols[i] = cols[i];
    ccoefs[i] = sign * coefs[i];
  }
  double crhs = sign * rhs;
  int32_t cnnz = nnz;
  // 3. The cut.
  divbandb_lifted_flow_cover(state, ws, &cnnz, ccols, ccoefs, &crhs, x, slacks, &items, 1);
  if (cnnz == 0) return 0;
  // 4. Its violation at the node.
  auto violation = [&]() {
    double v = -crhs;
    for (int32_t e = 0; e < cnnz; ++e)
      if (std::fabs(ccoefs[e]) > kTinyCoef) v += ccoefs[e] * node_value(state, x, slacks, ccols[e]);
    return v;
  };
  double viol = violation();
  if (!(viol > 0.25 * min_violation)) return 0;
  // 6. Slacks rewritten in structural columns, or kept for the caller.
  bool has_slack = false;
  for (int32_t e = 0; e < cnnz && !has_slack; ++e) has_slack = ccols[e] >= n;
  if (has_slack && substitute_slacks != 0) {
    // The items are done with: the cut may grow over the whole scratch.
    const int32_t capacity = std::min(dscratch_len, iscratch_len);
    if (pos_map == nullptr || capacity < 3 * nnz) return 0;
    std::memset(pos_map, 0, sizeof(int32_t) * static_cast<size_t>(n));
    if (divbandb_substitute_slacks(state, ws, &cnnz, ccols, ccoefs, &crhs, 1, capacity,
                                   pos_map) == 0)
      return 0;
    viol = violation();
  }
  // 8. Scored into the holder.
  return divbandb_score_cut(holder, 1, cnnz, crhs, ccols, ccoefs, CUT_TAG_FLOW, viol, min_violation,
                            state->zero_tol, state->int_tol, ws->lower, ws->upper, x, nullptr, n,
                            1, state);
}
