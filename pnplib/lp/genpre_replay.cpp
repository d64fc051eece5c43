// The LP undo replay: turns a solution of the reduced model into one of the
// original model, with primal values, slacks, duals, reduced costs and, when
// the record tracks a basis, the basis status of every column and row. Every
// reduction gives its rows and columns back with values that keep the point
// primal feasible and, as far as the stored data allow, dual feasible, and
// with one basic entry per row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/nlp_params.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/simplex/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "quorv.h"

namespace {


bool lfin(double l) { return l > -BB_INF; }
bool ufin(double u) { return u < BB_INF; }

// The replay's view of the columns: original ones in the model's arrays,
// added ones in the record's.
struct Cols {
  PresolveRecord* rec;
  const LpReplayArrays* a;
  int32_t n;
  bool tracked;
  double dummy = 0.0;
  int32_t dummy_status = -1;

  double& x(int32_t j) {
    return j < n ? a->x[j] : rec->added_slack_values[j - n];
  }
  double& d(int32_t j) {
    return j < n ? a->d[j] : rec->added_slack_values[rec->n_added_slacks + j - n];
  }
  int32_t& s(int32_t j) {
    if (j < n) return a->col_status[j];
    if (rec->added_slack_basis == nullptr) return dummy_status;
    return rec->added_slack_basis[j - n];
  }
};

struct Tolerances {
  double p;
  double d;
};

Tolerances replay_tolerances(const PresolveRecord* rec, QuorvModel* model) {
  Tolerances t{1e-7, 1e-7};
  if (model->LPPam != nullptr) {
    t.p = model->LPPam->feasTol;
    t.d = model->LPPam->optTol;
  }
  if (rec->no_dims == 0) {
    int32_t nl = 0, nlobj = 0;
    if (QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nl, &nlobj,
                        nullptr, nullptr, nullptr) == 0 &&
        (nl != 0 || nlobj != 0) && model->NLPPam != nullptr) {
      t.p = model->NLPPam->NLP_FEASTOL;
      t.d = model->NLPPam->NLP_REDGTOL;
    }
  }
  return t;
}

// Status of a column from its value within [l, u] as the merge rule reads it.
int32_t status_from_value(double x, double l, double u, double tol) {
  if (x < u - tol || x == l) {
    if (x <= l + tol) return BASTYPE_ATLO;
    if (std::fabs(x) <= tol && l <= -BB_INF && u >= BB_INF) return BASTYPE_FNUL;
    return BASTYPE_SBAS;
  }
  return BASTYPE_ATUP;
}

class Replay {
 public:
  Replay(PresolveRecord* rec, QuorvModel* model, const LpReplayArrays& a)
      : rec_(rec), model_(model), a_(a),
        cols_{rec, &a, rec->orig_cols, a.col_status != nullptr && rec->track_basis != 0},
        tol_(replay_tolerances(rec, model)), sigma_(rec->obj_sense < 0 ? -1.0 : 1.0) {}

  int run();

 private:
  const int32_t* I(int32_t k) const { return rec_->int_stack + k; }
  const double* R(int32_t k) const { return rec_->real_stack + k; }
  bool tracked() const { return cols_.tracked; }
  int32_t& rs(int32_t r) { return a_.row_status[r]; }

  void column_map(int32_t base, int32_t n);
  void row_map(int32_t base, int32_t n);
  void fixed_column(int32_t ib, int32_t rb, int32_t m, int32_t n_word);
  void substitution(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t k, int32_t nk);
  void spq(int32_t ib, int32_t rb, int32_t a, int32_t nj);
  void merged(int32_t ib, int32_t rb);
  // Column j substituted through a row whose a entries start at ib (ints)
  // and rb (reals), its nj - 1 other rows following: the reduced cost d'
  // without the row, j's coefficient a_rj, and x_j from the row clamped into
  // [lj, uj], written with d_j = 0.
  struct Substituted {
    double dp;
    double arj;
    double xj;
  };
  Substituted substitute(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t j, double cj,
                         double br, double lj, double uj);
  void sparse_row(int32_t ib, int32_t rb, int32_t a);
  void finish();
  void add_quadratic_gradients();

  PresolveRecord* rec_;
  QuorvModel* model_;
  const LpReplayArrays& a_;
  Cols cols_;
  Tolerances tol_;
  double sigma_;
};

void Replay::column_map(int32_t base, int32_t n) {
  const int32_t no = rec_->orig_cols;
  for (int32_t j = 0; j < no; ++j) a_.x[j] = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t mi = *I(base + i);
    if (mi < 0) continue;
    cols_.x(mi) = a_.rx != nullptr ? a_.rx[i] : 0.0;
    cols_.d(mi) = a_.rd != nullptr ? a_.rd[i] : 0.0;
    if (tracked() && a_.rcol_status != nullptr) cols_.s(mi) = a_.rcol_status[i];
  }
}

void Replay::row_map(int32_t base, int32_t n) {
  for (int32_t i = 0; i < rec_->orig_rows; ++i) a_.y[i] = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t r = *I(base + i);
    a_.y[r] = a_.ry != nullptr ? a_.ry[i] : 0.0;
    a_.slacks[r] = a_.rslacks != nullptr ? a_.rslacks[i] : 0.0;
    if (tracked() && a_.rrow_status != nullptr) rs(r) = a_.rrow_status[i];
  }
}

void Replay::fixed_column(int32_t ib, int32_t rb, int32_t m, int32_t n_word) {
  const int32_t r2 = *I(ib + m), r1 = *I(ib + m + 1), r0 = *I(ib + m + 3), j = *I(ib + m + 4);
  const double lo = *R(rb + m), up = *R(rb + m + 1), cj = *R(rb + m + 2), v = *R(rb + m + 3);
  cols_.x(j) = v;
  double dp = cj, a1 = 0.0, a2 = 0.0, a0 = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t q = *I(ib + i);
    const double e = *R(rb + i);
    if (q == r1) a1 = e;
    if (q == r2) a2 = e;
    if (q == r0) a0 = e;
    if (q != r1 && q != r2) dp -= e * a_.y[q];
  }
  double d;
  if (r1 < 0 && r2 < 0) {
    d = dp;
  } else if (r1 == r2) {
    a_.y[r1] = dp / a1;
    d = 0.0;
  } else if (r1 < 0) {
    double y2 = a_.y[r2];
    if (sigma_ * dp < 0) {
      if ((a2 <= 0 && y2 * sigma_ < sigma_ * dp / a2) || (a2 > 0 && sigma_ * dp / a2 < y2 * sigma_))
        y2 = dp / a2;
    }
    if ((dp - y2 * a2) * sigma_ < 0) y2 = sigma_ * dp <= 0 ? dp / a2 : 0.0;
    a_.y[r2] = y2;
    d = dp - y2 * a2;
  } else if (r2 < 0) {
    const double y1 = a_.y[r1];
    if ((dp - a1 * y1) * sigma_ >= 0) {
      a_.y[r1] = dp / a1;
      d = 0.0;
    } else {
      d = dp - y1 * a1;
    }
  } else {
    const double y1 = a_.y[r1], y2 = a_.y[r2];
    const double e = dp - a2 * y2 - a1 * y1;
    if (std::fabs(e) >= (std::fabs(dp) + 1) * tol_.d) {
      if (e * sigma_ >= 0)
        a_.y[r1] = (dp - a2 * y2) / a1;
      else
        a_.y[r2] = (dp - a1 * y1) / a2;
      d = 0.0;
    } else {
      d = e;
    }
  }
  const double dd = d;
  cols_.d(j) = d + (r0 >= 0 ? a0 * a_.y[r0] : 0.0);
  if (!tracked()) return;
  int32_t s = v <= lo + tol_.p ? BASTYPE_ATLO : BASTYPE_SBAS;
  if (v < up - tol_.p) {
    if (n_word >= 0) {
      if (s == BASTYPE_SBAS && std::fabs(v) <= tol_.p && lo <= -BB_INF && up >= BB_INF)
        s = BASTYPE_FNUL;
      cols_.s(j) = s;
    } else if (s == BASTYPE_SBAS || std::fabs(dd) < tol_.d) {
      cols_.s(j) = BASTYPE_BAS;
      rs(r1) = BASTYPE_ATLO;
    } else {
      cols_.s(j) = s;
    }
  } else {
    if (sigma_ * dd <= 0 || s == BASTYPE_SBAS) s = BASTYPE_ATUP;
    if (n_word >= 0 || std::fabs(dd) >= tol_.d) {
      cols_.s(j) = s;
    } else {
      cols_.s(j) = BASTYPE_BAS;
      rs(r1) = BASTYPE_ATLO;
    }
  }
}

Replay::Substituted Replay::substitute(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t j,
                                       double cj, double br, double lj, double uj) {
  Substituted s{cj, 0.0, 0.0};
  for (int32_t i = 0; i < nj - 1; ++i) s.dp -= *R(rb + a + i) * a_.y[*I(ib + a + i)];
  double beta = br;
  for (int32_t i = 0; i < a; ++i) {
    const int32_t p = *I(ib + i);
    if (p == j) {
      s.arj = *R(rb + i);
      continue;
    }
    beta -= *R(rb + i) * cols_.x(p);
  }
  s.xj = beta / s.arj;
  if (s.xj >= uj) s.xj = uj;
  if (s.xj <= lj) s.xj = lj;
  cols_.x(j) = s.xj;
  cols_.d(j) = 0.0;
  return s;
}

void Replay::substitution(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t k,
                          int32_t nk) {
  const int32_t top = ib + (k >= 0 ? a + nj + nk + 5 : a + nj + 5) - 1;
  const int32_t r = *I(top - 1), j = *I(top - 3);
  const int32_t rtop = rb + (k >= 0 ? a + nj + nk + 5 : a + nj + 3) - 1;
  const double lj = *R(rtop), uj = *R(rtop - 1), br = *R(rtop - 2), cj = *R(rtop - 3);
  // The dual yJ makes j's reduced cost 0.
  const Substituted sj = substitute(ib, rb, a, nj, j, cj, br, lj, uj);
  const double arj = sj.arj, xj = sj.xj;
  const double yJ = sj.dp / arj;
  a_.y[r] = yJ;
  if (tracked()) rs(r) = BASTYPE_ATLO;
  if (k < 0) {
    if (tracked()) cols_.s(j) = BASTYPE_BAS;
    return;
  }
  // The doubleton partner k stays in the model.
  const int32_t first = *I(ib), ark_pos = first != j ? 0 : 1;
  const double ark = *R(rb + ark_pos);
  const int32_t tb = ib + a + nj - 1, trb = rb + a + nj - 1;
  const double ck = *R(trb + nk - 1), uk = *R(trb + nk), lk = *R(trb + nk + 1);
  double dpk = ck;
  for (int32_t i = 0; i < nk - 1; ++i) dpk -= *R(trb + i) * a_.y[*I(tb + i)];
  const double yK = dpk / ark;
  const double xk = cols_.x(k);
  const double dJ = arj * (yJ - yK), dK = ark * (yK - yJ);
  const double D = sigma_ * dJ, P = sigma_ * dK;
  auto outcome_j = [&] {
    a_.y[r] = yJ;
    cols_.d(j) = 0.0;
    cols_.d(k) = dK;
  };
  auto outcome_y = [&] {
    a_.y[r] = yK;
    cols_.d(k) = 0.0;
    cols_.d(j) = dJ;
  };
  // Candidate comparison: true chooses Outcome J.
  auto compare = [&] {
    double vY = sigma_ * br * yK, iY = 0.0;
    if (D > 0) {
      if (lfin(lj)) vY += D * lj;
      else if (ufin(uj)) iY = D;
    } else {
      if (ufin(uj)) vY += D * uj;
      else if (lfin(lj)) iY = -D;
    }
    double vJ = sigma_ * br * yJ, iJ = 0.0;
    if (P > 0) {
      if (lfin(lk)) vJ += P * lk;
      else if (ufin(uk)) iJ = P;
    } else {
      if (ufin(uk)) vJ += P * uk;
      else if (lfin(lk)) iJ = -P;
    }
    return (vJ > vY && iJ < 1e-10 && iY < 1e-10) || (iY > 1e-10 && iJ < iY);
  };
  const bool jfree = !lfin(lj) && !ufin(uj), kfree = !lfin(lk) && !ufin(uk);
  if (tracked()) {
    int32_t& sk = cols_.s(k);
    int32_t& sj = cols_.s(j);
    auto j_basic = [&] {
      outcome_j();
      sj = BASTYPE_BAS;
    };
    auto off_bound = [&](int32_t t) {
      const double ml = (std::fabs(lk) + 1) * tol_.p / 10, mu = (std::fabs(uk) + 1) * tol_.p / 10;
      const bool wrong_side = (t == BASTYPE_ATLO && D < 0) || (t == BASTYPE_ATUP && D > 0);
      bool k_basic;
      int32_t stay;
      if (xk > lk + ml && xk < uk - mu) {
        k_basic = true;
        stay = sk;
      } else if (xk > lk + ml) {
        k_basic = wrong_side ? P > tol_.d && std::fabs(dK) >= std::fabs(dJ) : P > tol_.d;
        stay = BASTYPE_ATUP;
      } else {
        k_basic = wrong_side ? P < 0 && std::fabs(dK) >= std::fabs(dJ) : P < tol_.d;
        stay = BASTYPE_ATLO;
      }
      if (k_basic) {
        outcome_y();
        sk = BASTYPE_BAS;
        sj = t;
      } else {
        j_basic();
        sk = stay;
      }
    };
    if (sk >= 0) {
      a_.y[r] = yK;
      sj = BASTYPE_BAS;
      cols_.d(j) = 0.0;
      cols_.d(k) = 0.0;
    } else if (sk == BASTYPE_FNUL || sk == BASTYPE_SBAS) {
      const bool bJ = (lfin(lj) && xj < lj + tol_.p) || (ufin(uj) && xj > uj - tol_.p);
      const bool bK = (lfin(lk) && xk < lk + tol_.p) || (ufin(uk) && xk > uk - tol_.p);
      // The column that is at a bound (within tol_p) takes that bound's
      // status; bJ and bK say one of its bounds is finite and near.
      if (bJ && !bK) {
        outcome_y();
        sk = BASTYPE_BAS;
        sj = lfin(lj) && xj < lj + tol_.p ? BASTYPE_ATLO : BASTYPE_ATUP;
      } else if (bK && !bJ) {
        j_basic();
        sk = lfin(lk) && xk < lk + tol_.p ? BASTYPE_ATLO : BASTYPE_ATUP;
      } else if (compare()) {
        j_basic();
        sk = kfree && std::fabs(xk) < tol_.p ? BASTYPE_FNUL : BASTYPE_SBAS;
      } else {
        outcome_y();
        sk = BASTYPE_BAS;
        sj = jfree && std::fabs(xj) < tol_.p ? BASTYPE_FNUL : BASTYPE_SBAS;
      }
    } else if (sk == BASTYPE_ATLO) {
      if (xk <= lk + tol_.p) j_basic();
      else off_bound(ark / arj > 0 ? BASTYPE_ATUP : BASTYPE_ATLO);
    } else if (sk == BASTYPE_ATUP) {
      if (xk >= uk - tol_.p) j_basic();
      else off_bound(ark / arj < 0 ? BASTYPE_ATUP : BASTYPE_ATLO);
    } else {
      j_basic();
    }
    return;
  }
  // Untracked: choose from the bounds the two columns are at.
  auto near_bound = [&](double x, double l, double u) {
    return (lfin(l) && x < l + std::max(std::fabs(l), 1.0) * tol_.p) ||
           (ufin(u) && x > u - std::max(std::fabs(u), 1.0) * tol_.p);
  };
  auto M = [](double b) { return std::max(std::fabs(b), 1.0) * 1e-4; };
  // Prefer-Y rule; with `swap` the prefer-J rule. True chooses Outcome J.
  auto prefer = [&](bool swap) {
    const double Dv = swap ? P : D, Pv = swap ? D : P;
    const double lo1 = swap ? lk : lj, up1 = swap ? uk : uj;  // the column preferred out
    const double lo2 = swap ? lj : lk, up2 = swap ? uj : uk, x2 = swap ? xj : xk;
    // Returns true for the preferred outcome (Y for prefer-Y).
    auto decide = [&]() -> bool {
      (void)lo1;
      if (Dv >= 0 || ufin(up1)) return true;
      int step = 0;
      if (Pv > 0 && !lfin(lo2)) step = 'e';
      if (step == 0 && lfin(lo2) && (Pv > 0 || std::fabs(Pv) < 10 * std::fabs(Dv))) {
        if (x2 < lo2 + M(lo2)) return false;
        step = 'd';
      }
      if (step == 0 || step == 'd') step = Pv < 0 ? 'f' : 'e';
      if (step == 'e' && 10 * std::fabs(Dv) <= std::fabs(Pv)) return true;
      return !ufin(up2) || x2 <= up2 - M(up2);
    };
    const bool preferred = decide();
    return swap ? preferred : !preferred;
  };
  const bool bJ = near_bound(xj, lj, uj), bK = near_bound(xk, lk, uk);
  bool choose_j;
  if (!bK && (bJ || kfree))
    choose_j = prefer(false);
  else if (bK && !bJ)
    choose_j = prefer(true);
  else
    choose_j = jfree ? prefer(true) : compare();
  if (choose_j) outcome_j();
  else outcome_y();
}

void Replay::spq(int32_t ib, int32_t rb, int32_t a, int32_t nj) {
  const int32_t top = ib + a + nj + 4;
  const int32_t r = *I(top - 1), k = *I(top - 2), j = *I(top - 3);
  const int32_t rtop = rb + a + nj + 3;
  const double lj = *R(rtop), uj = *R(rtop - 1), br = *R(rtop - 2), cj = *R(rtop - 3),
               q = *R(rtop - 4);
  const Substituted s = substitute(ib, rb, a, nj, j, cj, br, lj, uj);
  const int32_t kc = k >= 0 ? k : ~k;
  a_.y[r] = (cols_.x(kc) * q + s.dp) / s.arj;
}

}  // namespace

double genpre_split_merged_value(double y, double f, double lr, double ur, double lk, double uk) {
  // A column at -1e20 with its partner at 1e20 would lose y to rounding.
  constexpr double kHuge = 1e15;
  double L, U;
  if (f <= 0) {
    U = ur >= kHuge ? BB_INF : y - ur * f;
    L = lr <= -kHuge ? -BB_INF : y - lr * f;
  } else {
    L = ur >= kHuge ? -BB_INF : y - ur * f;
    U = lr <= -kHuge ? BB_INF : y - lr * f;
  }
  if (std::fabs(uk - lk) < 1e-9 && L < lk && U <= lk + 1e-9 && lk > -kHuge) return lk;
  if (U < kHuge && U <= uk + 1e-6) return U;
  if (L > lk) return L;
  if (lk > -kHuge) return lk;
  if (U < uk) return U;
  if (uk < kHuge) return uk;
  return 0.0;
}

namespace {

void Replay::merged(int32_t ib, int32_t rb) {
  const int32_t c1 = *I(ib), c2 = *I(ib + 1);
  const double l1 = *R(rb + 1), u1 = *R(rb + 2), l2 = *R(rb + 3), u2 = *R(rb + 4), f = *R(rb + 5);
  const double y = cols_.x(c2), dy = cols_.d(c2);
  const double x2 = genpre_split_merged_value(y, f, l1, u1, l2, u2);
  const double x1 = (y - x2) / f;
  cols_.x(c1) = x1;
  cols_.x(c2) = x2;
  cols_.d(c1) = dy * f;
  if (!tracked()) return;
  const int32_t s2 = status_from_value(x2, l2, u2, tol_.p);
  int32_t s = cols_.s(c2);
  const bool c1free = l1 <= -BB_INF && u1 >= BB_INF;
  if (s2 == BASTYPE_SBAS && s >= 0) {
    cols_.s(c2) = BASTYPE_BAS;
    int32_t s1;
    if (!(x1 < u1 - tol_.p || x1 == l1)) s1 = BASTYPE_ATUP;
    else if (x1 <= l1 + tol_.p) s1 = BASTYPE_ATLO;
    else if (std::fabs(x1) <= tol_.p && c1free) s1 = BASTYPE_FNUL;
    else s1 = s;
    cols_.s(c1) = s1;
    return;
  }
  cols_.s(c2) = s2;
  auto below_upper = [&] {
    if (x1 < u1 - tol_.p) s = x1 < l1 + tol_.p ? BASTYPE_ATLO : BASTYPE_SBAS;
  };
  if (s == BASTYPE_ATLO) {
    if (x1 > l1 + tol_.p) s = x1 > u1 - tol_.p ? BASTYPE_ATUP : BASTYPE_SBAS;
  } else if (s == BASTYPE_SBAS) {
    if (x1 > l1 + tol_.p) s = x1 > u1 - tol_.p ? BASTYPE_ATUP : BASTYPE_SBAS;
    else below_upper();
  } else if (s == BASTYPE_ATUP) {
    below_upper();
  }
  cols_.s(c1) = s;
}

void Replay::sparse_row(int32_t ib, int32_t rb, int32_t a) {
  const int32_t r = *I(ib + a + 2);
  const double yr = a_.y[r];
  if (!tracked()) return;
  for (int32_t i = 0; i < a; ++i) cols_.d(*I(ib + i)) -= *R(rb + i) * yr;
  int32_t nS = 0, nB = 0, last = -1;
  for (int32_t i = 0; i < a; ++i) {
    const int32_t c = *I(ib + i), s = cols_.s(c);
    if (s == BASTYPE_SBAS) {
      ++nS;
      last = c;
    } else if (s >= 0) {
      ++nB;
    }
  }
  if (nS == 1 && nB == 0) {
    cols_.s(last) = BASTYPE_BAS;
    rs(r) = BASTYPE_ATLO;
  } else if (nS == 0 && nB == 0 && std::fabs(yr) > tol_.d) {
    double threshold = std::fabs(yr);
    int32_t chosen = -1;
    for (int32_t i = 0; i < a; ++i) {
      const int32_t c = *I(ib + i);
      if (std::fabs(cols_.d(c)) < threshold) {
        threshold = std::fabs(cols_.d(c));
        chosen = c;
      }
    }
    if (chosen >= 0) {
      cols_.s(chosen) = BASTYPE_BAS;
      rs(r) = BASTYPE_ATLO;
    }
  }
}

void Replay::finish() {
  QuorvModel* m = model_;
  const int32_t n = rec_->orig_cols;
  if (tracked()) {
    for (int32_t j = 0; j < n; ++j) {
      if (a_.col_status[j] == BASTYPE_ATLO && m->lower[j] > -BB_INF) a_.x[j] = m->lower[j];
      else if (a_.col_status[j] == BASTYPE_ATUP && m->upper[j] < BB_INF) a_.x[j] = m->upper[j];
    }
  }
  int32_t errors = 0;
  QVcalSlacks(m, a_.x, a_.slacks, &errors, 0, rec_->no_dims ? 1 : 0);
  // The LP frame's record treats the model as linear.
  const bool quadratic = rec_->no_dims == 0 && m->numQcNonzeros != 0;
  const bool nonlinear =
      rec_->no_dims == 0 && (m->numNlpNonzeros != 0 || m->numNlpObjNonzeros != 0);
  // A model with nonlinear terms and no quadratic ones takes its reduced
  // costs from the derivatives; when they cannot be had the records' values
  // stand.
  if (nonlinear && !quadratic) {
    (void)genpre_nlp_reduced_costs(m, a_.x, a_.d, a_.y);
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    double d = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
    const int32_t s = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - s;
    for (int32_t k = s; k < s + len; ++k) d -= m->aValues[k] * a_.y[m->rowIndex[k]];
    a_.d[j] = d;
  }
  if (quadratic) add_quadratic_gradients();
}

// Each quadratic block adds w Q x to the reduced costs, w = 1 for the
// objective's block and -y_r for the block of row r; a block stores each
// symmetric pair once, so an off-diagonal term counts in both directions.
void Replay::add_quadratic_gradients() {
  const QuorvModel* m = model_;
  if (m->qcRowIndex == nullptr || m->qcRowStart == nullptr || m->qcRowLen == nullptr) return;
  for (int32_t b = 0; b < m->numQcRows; ++b) {
    const int32_t row = m->qcRowIndex[b];
    if (row >= m->numRows) continue;
    const double w = row < 0 ? 1.0 : -a_.y[row];
    if (w == 0.0) continue;
    const int32_t first = m->qcRowStart[b];
    for (int32_t t = first; t < first + m->qcRowLen[b]; ++t) {
      const int32_t i = m->qcCol1[t], j = m->qcCol2[t];
      const double c = w * m->qcCoef[t];
      a_.d[i] += c * a_.x[j];
      if (i != j) a_.d[j] += c * a_.x[i];
    }
  }
}

int Replay::run() {
  int32_t ic = rec_->int_count, rc = rec_->real_count;
  if (tracked()) {
    for (int32_t j = 0; j < rec_->orig_cols; ++j) a_.col_status[j] = BASTYPE_ATLO;
    for (int32_t i = 0; i < rec_->orig_rows; ++i) a_.row_status[i] = BASTYPE_ATLO;
    if (rec_->added_slack_basis != nullptr)
      for (int32_t k = 0; k < rec_->n_added_slacks; ++k) rec_->added_slack_basis[k] = BASTYPE_ATLO;
  }
  int result = 1;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(rec_, ic - 1, 1, &ni, &nr) == 0 || ni > ic || nr > rc) {
      result = 0;
      break;
    }
    const int32_t type = *I(ic - 1);
    const int32_t ib = ic - ni, rb = rc - nr;
    switch (type) {
      case POSTSOLVE_COLUMN_MAP: column_map(ib, *I(ic - 2)); break;
      case POSTSOLVE_SCALE: row_map(ib, *I(ic - 2)); break;
      case POSTSOLVE_ROW_REMOVED: {
        const int32_t r = *I(ib);
        a_.y[r] = 0.0;
        a_.slacks[r] = 0.0;
        if (tracked()) rs(r) = BASTYPE_BAS;
        break;
      }
      case POSTSOLVE_SLACK_COLUMN: {
        const int32_t sg = *I(ib), r = *I(ib + 1), j = *I(ib + 2);
        a_.slacks[r] = sg >= 0 ? cols_.x(j) : -cols_.x(j);
        if (tracked()) {
          const int32_t s = cols_.s(j);
          if (j < rec_->orig_cols) {
            rs(r) = s >= 0 || s == BASTYPE_SBAS ? s : BASTYPE_ATLO;
          } else if (rs(r) < 0) {
            if (s < 0 && s != BASTYPE_SBAS) {
              rs(r) = BASTYPE_ATLO;
            } else {
              rs(r) = s;
              cols_.s(j) = BASTYPE_ATLO;
            }
          }
        }
        break;
      }
      case POSTSOLVE_SLACK_FOLDED: {
        const int32_t sg = *I(ib), r = *I(ib + 1), j = *I(ib + 2);
        const double f = *R(rb), g = *R(rb + 1);
        cols_.x(j) = (g * f + a_.slacks[r]) / f;
        if (tracked()) {
          const int32_t sr = rs(r);
          const int32_t b = (sg < 0 && f > 0) || (sg > 0 && f < 0) ? BASTYPE_ATUP : BASTYPE_ATLO;
          if (j >= rec_->orig_cols) {
            if (sr >= 0 || sr == BASTYPE_SBAS) {
              if (std::fabs(a_.y[r]) > tol_.d || std::fabs(a_.slacks[r]) > tol_.p) {
                cols_.s(j) = sr;
                rs(r) = BASTYPE_ATLO;
              } else {
                cols_.s(j) = b;
              }
            } else {
              cols_.s(j) = b;
            }
          } else if (sr < 0 && sr != BASTYPE_SBAS) {
            cols_.s(j) = b;
          } else {
            cols_.s(j) = sr;
            rs(r) = BASTYPE_ATLO;
          }
        }
        break;
      }
      case POSTSOLVE_LITERAL: {
        const int32_t n = *I(ic - 5), r1 = *I(ic - 4), r2 = *I(ic - 3);
        const double f = *R(rb);
        const double y2 = a_.y[r2];
        a_.y[r1] += y2;
        a_.y[r2] = -f * y2;
        if (tracked()) {
          int32_t basic = 0;
          for (int32_t i = 0; i < n; ++i)
            if (cols_.s(*I(ib + i)) >= 0) ++basic;
          if (basic > 0 && rs(r1) >= 0 && rs(r2) < 0) {
            rs(r2) = rs(r1);
            rs(r1) = BASTYPE_ATLO;
          }
        }
        break;
      }
      case POSTSOLVE_SPARSE_ROW: {
        if (*I(ic - 3) < 0) sparse_row(ib, rb, *I(ic - 4));
        break;
      }
      case POSTSOLVE_FIX_VALUE: {
        const int32_t n_word = *I(ic - 4);
        fixed_column(ib, rb, n_word >= 0 ? n_word : ~n_word, n_word);
        break;
      }
      case POSTSOLVE_SUBSTITUTE: {
        const int32_t a = *I(ic - 6), nj = *I(ic - 5), k = *I(ic - 3);
        substitution(ib, rb, a, nj, k, k >= 0 ? *I(ic - 7) : 0);
        break;
      }
      case POSTSOLVE_SPQ: spq(ib, rb, *I(ic - 6), *I(ic - 5)); break;
      case POSTSOLVE_MERGED_COLUMNS: merged(ib, rb); break;
      default: result = 0; break;
    }
    if (result == 0) break;
    ic -= ni;
    rc -= nr;
  }
  finish();
  return result;
}

}  // namespace

int genpre_replay_lp_stack(PresolveRecord* record, QuorvModel* model, const LpReplayArrays& a) {
  Replay replay(record, model, a);
  return replay.run();
}
