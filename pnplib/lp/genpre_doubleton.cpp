// Doubleton equality rows a*x_p + b*x_q = rhs of the LP presolve: x_p is
// expressed through x_q, its bounds move onto x_q, and the row and x_p leave
// the copy; a second row of x_p is rewritten in terms of x_q.
#include <algorithm>
#include <cmath>

#include "bnb/data/bblpdata.h"
#include "clib/base/lmatrix.h"
#include "clib/simplex/spx_params.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kInfSums = 1e28;

bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

bool integral_ratio(double r, double tol) {
  return std::fabs(r) <= 1e8 && std::fabs(r - std::trunc(r + 0.5)) <= tol;
}

// Moves the entry at position `from` of vector v of `mat` to the place that
// keeps v's indices ascending, giving it (index, value).
void place_sorted(LMatrix* mat, int32_t v, int32_t from, int32_t index, double value) {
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

int32_t find_entry(const LMatrix* mat, int32_t v, int32_t index) {
  for (int32_t k = mat->start[v]; k < mat->start[v + 1]; ++k)
    if (mat->index[k] == index) return k;
  return -1;
}

}  // namespace

int genpre_process_doubleton_row(LpPresolveWork* w, const LpParamBlock* params,
                                 PresolveCounts* counts, PresolveRecord* record, int32_t i) {
  BbLpData* lp = w->lp;
  const double tol = params->aijZeroTol;
  const double feastol = params->feasTol;
  if (lp->row_sense[i] != BB_SENSE_E || lp->row_nnz[i] != 2) return 0;
  if (lp->row_flags[i] & (BB_ROW_NONLINEAR | BB_ROW_DROPPED)) return 0;
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  int32_t p = -1, q = -1;
  double a = 0.0, b = 0.0;
  for (int32_t want = 1; want <= 2 && p < 0; ++want) {
    p = q = -1;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      if (rm->value[k] == 0.0 || w->col_nrows[c] < 0 || col_nonlinear(lp, c)) continue;
      if (p < 0 && w->col_nrows[c] == want) {
        p = c;
        a = rm->value[k];
      } else {
        q = c;
        b = rm->value[k];
      }
    }
  }
  if (p < 0 || q < 0) return 0;
  if (std::fabs(b) > 5 * std::fabs(a) + 1) return 0;
  const double rhs = w->row_rhs[i];
  if (w->int_marks != nullptr && w->int_marks[p]) {
    if (!w->int_marks[q] || !integral_ratio(b / a, tol) || !integral_ratio(rhs / a, tol))
      return 0;
  }
  // Bounds of x_q implied by those of x_p.
  const double lp_ = w->col_lower[p], up_ = w->col_upper[p];
  const bool a_src = a > 0 ? up_ < kInf : lp_ > -kInf;
  const bool b_src = a > 0 ? lp_ > -kInf : up_ < kInf;
  const double A = a_src ? rhs - a * (a > 0 ? up_ : lp_) : 0.0;
  const double B = b_src ? rhs - a * (a > 0 ? lp_ : up_) : 0.0;
  bool hasL, hasU;
  double L = 0.0, U = 0.0;
  if (b > 0) {
    hasL = a_src; L = A / b;
    hasU = b_src; U = B / b;
  } else {
    hasL = b_src; L = B / b;
    hasU = a_src; U = A / b;
  }
  const double lq = w->col_lower[q], uq = w->col_upper[q];
  int32_t r = -1;
  double c = 0.0, d = 0.0, dn = 0.0;
  if (w->col_nrows[p] == 2) {
    for (int32_t k = cm->start[p]; k < cm->start[p + 1]; ++k) {
      const int32_t row = cm->index[k];
      if (row == i || cm->value[k] == 0.0 || (lp->row_flags[row] & BB_ROW_DROPPED)) continue;
      r = row;
      c = cm->value[k];
      break;
    }
    if (r < 0 || (lp->row_flags[r] & BB_ROW_NONLINEAR)) return 0;
    const int32_t kq = find_entry(rm, r, q);
    d = kq >= 0 && w->col_nrows[q] >= 0 ? rm->value[kq] : 0.0;
    dn = d - c * b / a;
    if (std::fabs(dn) < tol) dn = 0.0;
    double m = 0.0;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
      if (w->col_nrows[rm->index[k]] > 0) m = std::max(m, std::fabs(rm->value[k]));
    if (mippresl_accept_coefficient(lp->row_nnz[r], dn, m, tol, 1000 * tol, 100) == 0) return 0;
    if ((hasL || lq > -kInfSums) && (hasU || uq < kInfSums)) {
      const double Lc = hasL ? std::max(L, lq) : lq;
      const double Uc = hasU ? std::min(U, uq) : uq;
      if (Uc - Lc > 1000 &&
          (Lc < std::max(10 * lp_, lq) || Uc > std::min(10 * up_, uq) || Uc - Lc > 1e6))
        return 0;
    } else if (lq > -kInfSums || !hasL) {
      if (uq >= kInfSums && hasU && U > 1000) return 0;
    } else if (L < -1000) {
      return 0;
    }
  }
  if ((hasL && lq < L && L <= -1e8) || (hasU && uq > U && U >= 1e8)) return 0;

  if (genpre_record_substitution_from_matrix(w, record, i, p, q) == 0) return 3;
  int32_t* ints = mippresl_reserve_ints(record, 2);
  if (ints == nullptr) return 3;
  ints[0] = i;
  ints[1] = POSTSOLVE_ROW_REMOVED;
  genpre_drop_row(w, i, counts);
  genpre_carry_start_basis(w, p, q, i, a, b);
  if (hasL && lq < L) {
    bblpdata_change_lower(lp, q, lq, L);
    w->col_lower[q] = L;
  }
  if (hasU && U < uq) {
    bblpdata_change_upper(lp, q, uq, U);
    w->col_upper[q] = U;
  }
  const double y = -w->cost[p] / a;
  if (counts != nullptr) --counts->cols;
  w->col_nrows[p] = -1;
  w->cost[q] += b * y;
  lp->obj_const += -rhs * y;

  if (r >= 0) {
    const double delta = rhs * c / a;
    w->row_rhs[r] -= delta;
    lp->rhs_minus_max[r] -= delta;
    lp->rhs_minus_min[r] -= delta;
    auto fin = [](double l, double u, int* lf, int* uf) {
      *lf = l > -kInfSums;
      *uf = u < kInfSums;
    };
    int lf, uf;
    fin(lp_, up_, &lf, &uf);
    mippresl_remove_activity_term(lp, r, c, lp_, up_, lf, uf);
    const double ql = w->col_lower[q], qu = w->col_upper[q];
    fin(ql, qu, &lf, &uf);
    mippresl_remove_activity_term(lp, r, d, ql, qu, lf, uf);
    if (counts != nullptr) --counts->nonzeros;
    const int32_t kpc = find_entry(cm, p, r);
    if (kpc >= 0) cm->value[kpc] = 0.0;
    const int32_t kpr = find_entry(rm, r, p);
    if (d == 0.0) {
      if (kpr >= 0) rm->value[kpr] = 0.0;
      if (dn != 0.0 && kpr >= 0) {
        place_sorted(rm, r, kpr, q, dn);
        const int32_t kqi = find_entry(cm, q, i);
        if (kqi >= 0) place_sorted(cm, q, kqi, r, dn);
        ++w->col_nrows[q];
        if (counts != nullptr) ++counts->nonzeros;
        mippresl_add_activity_term(lp, r, dn, ql, qu, lf, uf);
      }
    } else {
      if (kpr >= 0) rm->value[kpr] = 0.0;
      const int32_t kqr = find_entry(rm, r, q), kqc = find_entry(cm, q, r);
      if (kqr >= 0) rm->value[kqr] = dn;
      if (kqc >= 0) cm->value[kqc] = dn;
      if (dn == 0.0) {
        --w->col_nrows[q];
        if (counts != nullptr) --counts->nonzeros;
      } else {
        mippresl_add_activity_term(lp, r, dn, ql, qu, lf, uf);
      }
    }
  }
  if (w->col_lower[q] > w->col_upper[q] + feastol) return -1;
  return 2;
}
