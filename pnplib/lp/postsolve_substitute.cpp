// The undo record of a column substituted out through a row. On the LP
// stack: the row's a entries, the column's nj - 1 other rows, with a
// doubleton partner k its nk - 1 other rows and ints nk, reals cost, upper,
// lower of k; then ints a, nj, j, k (or -1), row, 5 and reals cost, rhs,
// upper, lower of j. On the MIP stack: the row's k other entries, then ints
// k, rounding flag, column, 5 and reals pivot, rhs, lower, upper.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

void postsolve_substitute_lp_lengths(const int32_t* s, int32_t top, int32_t* ints,
                                     int32_t* reals) {
  const int32_t a = postsolve_int_at(s, top, 5), nj = postsolve_int_at(s, top, 4),
                k = postsolve_int_at(s, top, 2);
  if (k >= 0) {
    const int32_t nk = postsolve_int_at(s, top, 6);
    *ints = *reals = a + nj + nk + 5;
  } else {
    *ints = a + nj + 5;
    *reals = a + nj + 3;
  }
}

void postsolve_substitute_mip_lengths(const int32_t* s, int32_t top, int32_t* ints,
                                      int32_t* reals) {
  *ints = *reals = postsolve_int_at(s, top, 3) + 4;
}

void postsolve_write_substitute_mip(int32_t* ints, double* reals, int32_t k, int32_t rounding,
                                    int32_t col, double pivot, double rhs, double lower,
                                    double upper) {
  ints[k] = k;
  ints[k + 1] = rounding;
  ints[k + 2] = col;
  ints[k + 3] = POSTSOLVE_SUBSTITUTE;
  reals[k] = pivot;
  reals[k + 1] = rhs;
  reals[k + 2] = lower;
  reals[k + 3] = upper;
}

SubstituteMipRecord SubstituteMipRecord::read(const RecordAt& at) {
  const int32_t k = at.below(3);
  return SubstituteMipRecord{at.below(1), k,           at.below(2), at.r(k),
                             at.r(k + 1), at.r(k + 2), at.r(k + 3)};
}

void postsolve_substitute_mip_undo(MipUndo& u, const RecordAt& at) {
  const SubstituteMipRecord sub = SubstituteMipRecord::read(at);
  double s = sub.rhs;
  for (int32_t i = 0; i < sub.count; ++i) s -= at.r(i) * u.x(at.i(i));
  double v = s / sub.pivot;
  v = std::max(v, sub.lower);
  v = std::min(v, sub.upper);
  if (sub.rounding != 0 && v > 0 && v < 1) {
    const double t = std::trunc(v + 1e-6);
    if (std::fabs(v - t) > 1e-6) v = sub.rounding < 0 ? 1.0 : 0.0;
  }
  u.x(sub.col) = v;
}

namespace {

void substitution(LpUndo& u, int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t k,
                  int32_t nk) {
  const int32_t top = ib + (k >= 0 ? a + nj + nk + 5 : a + nj + 5) - 1;
  const int32_t r = *u.I(top - 1), j = *u.I(top - 3);
  const int32_t rtop = rb + (k >= 0 ? a + nj + nk + 5 : a + nj + 3) - 1;
  const double lj = *u.R(rtop), uj = *u.R(rtop - 1), br = *u.R(rtop - 2), cj = *u.R(rtop - 3);
  // The dual yJ makes j's reduced cost 0.
  const LpUndo::Substituted sj = u.substitute(ib, rb, a, nj, j, cj, br, lj, uj);
  const double arj = sj.arj, xj = sj.xj;
  const double yJ = sj.dp / arj;
  u.arrays.y[r] = yJ;
  if (u.tracked()) u.rs(r) = BASTYPE_ATLO;
  if (k < 0) {
    if (u.tracked()) u.cols.s(j) = BASTYPE_BAS;
    return;
  }
  // The doubleton partner k stays in the model.
  const int32_t first = *u.I(ib), ark_pos = first != j ? 0 : 1;
  const double ark = *u.R(rb + ark_pos);
  const int32_t tb = ib + a + nj - 1, trb = rb + a + nj - 1;
  const double ck = *u.R(trb + nk - 1), uk = *u.R(trb + nk), lk = *u.R(trb + nk + 1);
  double dpk = ck;
  for (int32_t i = 0; i < nk - 1; ++i) dpk -= *u.R(trb + i) * u.arrays.y[*u.I(tb + i)];
  const double yK = dpk / ark;
  const double xk = u.cols.x(k);
  const double dJ = arj * (yJ - yK), dK = ark * (yK - yJ);
  const double D = u.sigma * dJ, P = u.sigma * dK;
  auto outcome_j = [&] {
    u.arrays.y[r] = yJ;
    u.cols.d(j) = 0.0;
    u.cols.d(k) = dK;
  };
  auto outcome_y = [&] {
    u.arrays.y[r] = yK;
    u.cols.d(k) = 0.0;
    u.cols.d(j) = dJ;
  };
  // Candidate comparison: true chooses Outcome J.
  auto compare = [&] {
    double vY = u.sigma * br * yK, iY = 0.0;
    if (D > 0) {
      if (genpre_lfin(lj)) vY += D * lj;
      else if (genpre_ufin(uj)) iY = D;
    } else {
      if (genpre_ufin(uj)) vY += D * uj;
      else if (genpre_lfin(lj)) iY = -D;
    }
    double vJ = u.sigma * br * yJ, iJ = 0.0;
    if (P > 0) {
      if (genpre_lfin(lk)) vJ += P * lk;
      else if (genpre_ufin(uk)) iJ = P;
    } else {
      if (genpre_ufin(uk)) vJ += P * uk;
      else if (genpre_lfin(lk)) iJ = -P;
    }
    return (vJ > vY && iJ < 1e-10 && iY < 1e-10) || (iY > 1e-10 && iJ < iY);
  };
  const bool jfree = !genpre_lfin(lj) && !genpre_ufin(uj), kfree = !genpre_lfin(lk) && !genpre_ufin(uk);
  if (u.tracked()) {
    int32_t& sk = u.cols.s(k);
    int32_t& sj = u.cols.s(j);
    auto j_basic = [&] {
      outcome_j();
      sj = BASTYPE_BAS;
    };
    auto off_bound = [&](int32_t t) {
      const double ml = (std::fabs(lk) + 1) * u.tol.p / 10, mu = (std::fabs(uk) + 1) * u.tol.p / 10;
      const bool wrong_side = (t == BASTYPE_ATLO && D < 0) || (t == BASTYPE_ATUP && D > 0);
      bool k_basic;
      int32_t stay;
      if (xk > lk + ml && xk < uk - mu) {
        k_basic = true;
        stay = sk;
      } else if (xk > lk + ml) {
        k_basic = wrong_side ? P > u.tol.d && std::fabs(dK) >= std::fabs(dJ) : P > u.tol.d;
        stay = BASTYPE_ATUP;
      } else {
        k_basic = wrong_side ? P < 0 && std::fabs(dK) >= std::fabs(dJ) : P < u.tol.d;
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
      u.arrays.y[r] = yK;
      sj = BASTYPE_BAS;
      u.cols.d(j) = 0.0;
      u.cols.d(k) = 0.0;
    } else if (sk == BASTYPE_FNUL || sk == BASTYPE_SBAS) {
      const bool bJ = (genpre_lfin(lj) && xj < lj + u.tol.p) || (genpre_ufin(uj) && xj > uj - u.tol.p);
      const bool bK = (genpre_lfin(lk) && xk < lk + u.tol.p) || (genpre_ufin(uk) && xk > uk - u.tol.p);
      // The column that is at a bound (within tol_p) takes that bound's
      // status; bJ and bK say one of its bounds is finite and near.
      if (bJ && !bK) {
        outcome_y();
        sk = BASTYPE_BAS;
        sj = genpre_lfin(lj) && xj < lj + u.tol.p ? BASTYPE_ATLO : BASTYPE_ATUP;
      } else if (bK && !bJ) {
        j_basic();
        sk = genpre_lfin(lk) && xk < lk + u.tol.p ? BASTYPE_ATLO : BASTYPE_ATUP;
      } else if (compare()) {
        j_basic();
        sk = kfree && std::fabs(xk) < u.tol.p ? BASTYPE_FNUL : BASTYPE_SBAS;
      } else {
        outcome_y();
        sk = BASTYPE_BAS;
        sj = jfree && std::fabs(xj) < u.tol.p ? BASTYPE_FNUL : BASTYPE_SBAS;
      }
    } else if (sk == BASTYPE_ATLO) {
      if (xk <= lk + u.tol.p) j_basic();
      else off_bound(ark / arj > 0 ? BASTYPE_ATUP : BASTYPE_ATLO);
    } else if (sk == BASTYPE_ATUP) {
      if (xk >= uk - u.tol.p) j_basic();
      else off_bound(ark / arj < 0 ? BASTYPE_ATUP : BASTYPE_ATLO);
    } else {
      j_basic();
    }
    return;
  }
  // Untracked: choose from the bounds the two columns are at.
  auto near_bound = [&](double x, double lo, double up) {
    return (genpre_lfin(lo) && x < lo + std::max(std::fabs(lo), 1.0) * u.tol.p) ||
           (genpre_ufin(up) && x > up - std::max(std::fabs(up), 1.0) * u.tol.p);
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
      if (Dv >= 0 || genpre_ufin(up1)) return true;
      int step = 0;
      if (Pv > 0 && !genpre_lfin(lo2)) step = 'e';
      if (step == 0 && genpre_lfin(lo2) && (Pv > 0 || std::fabs(Pv) < 10 * std::fabs(Dv))) {
        if (x2 < lo2 + M(lo2)) return false;
        step = 'd';
      }
      if (step == 0 || step == 'd') step = Pv < 0 ? 'f' : 'e';
      if (step == 'e' && 10 * std::fabs(Dv) <= std::fabs(Pv)) return true;
      return !genpre_ufin(up2) || x2 <= up2 - M(up2);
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

}  // namespace

void postsolve_substitute_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t a = at.below(5), nj = at.below(4), k = at.below(2);
  substitution(u, at.ib, at.rb, a, nj, k, k >= 0 ? at.below(6) : 0);
}

// The column from its row, clamped into its bounds: the row's entries lie
// first in the record (count five places below the code, the column among
// them), the right-hand side, upper and lower bound are the last reals.
void postsolve_substitute_lp_values(PointMap& map, const RecordAt& at) {
  const int32_t j = at.below(3), count = at.below(5);
  double sum = at.r(at.nr - 3), pivot = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t c = at.i(k);
    if (c == j) pivot = at.r(k);
    else sum -= at.r(k) * map.col(c);
  }
  map.col(j) = std::max(std::min(sum / pivot, at.r(at.nr - 2)), at.r(at.nr - 1));
}

namespace {

void write_substitute_lp(int32_t* ints, double* reals, const SubstituteLpTail& t) {
  int32_t p = 0, q = 0;
  if (t.k >= 0) {
    reals[q++] = t.partner_cost;
    reals[q++] = t.partner_upper;
    reals[q++] = t.partner_lower;
    ints[p++] = t.nk;
  }
  ints[p++] = t.a;
  ints[p++] = t.nj;
  ints[p++] = t.j;
  ints[p++] = t.k;
  ints[p++] = t.row;
  ints[p++] = POSTSOLVE_SUBSTITUTE;
  reals[q++] = t.cost;
  reals[q++] = t.rhs;
  reals[q++] = t.upper;
  reals[q++] = t.lower;
}

}  // namespace

int postsolve_push_substitute_lp(PresolveRecord* record, const EntryList& row,
                                 const EntryList& col, const EntryList& partner,
                                 SubstituteLpTail t) {
  const bool paired = t.k >= 0;
  t.a = row.count;
  t.nj = col.count + 1;
  t.nk = paired ? partner.count + 1 : 1;
  const int32_t ni = paired ? t.a + t.nj + t.nk + 5 : t.a + t.nj + 5;
  const int32_t nr = paired ? t.a + t.nj + t.nk + 5 : t.a + t.nj + 3;
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, ni, nr, &ints, &reals) == 0) return 0;
  EntryWriter put{ints, reals};
  row.put(put);
  col.put(put);
  if (paired) partner.put(put);
  write_substitute_lp(ints + put.n, reals + put.n, t);
  return 1;
}

double genpre_substitution_gain(const PresolveRecord* record) {
  if (record == nullptr || record->int_stack == nullptr) return 1.0;
  // Walked from the top, the order of the replay: the other columns of a
  // substitution's row are restored before the column it takes out.
  std::vector<double> gain(static_cast<size_t>(record->orig_cols + record->n_added_slacks), 1.0);
  double worst = 1.0;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, 1, &ni, &nr) == 0 || ni <= 0 || ni > ic ||
        nr > rc)
      break;
    ic -= ni;
    rc -= nr;
    const RecordAt at{record->int_stack, record->real_stack, ic, rc, ni, nr};
    if (at.type() != POSTSOLVE_SUBSTITUTE) continue;
    const int32_t a = at.below(5), j = at.below(3);
    double pivot = 0.0, sum = 1.0;
    for (int32_t i = 0; i < a; ++i) {
      const int32_t p = at.i(i);
      if (p < 0 || p >= static_cast<int32_t>(gain.size())) continue;
      if (p == j) pivot = std::fabs(at.r(i));
      else sum += std::fabs(at.r(i)) * gain[p];
    }
    if (pivot == 0.0 || j < 0 || j >= static_cast<int32_t>(gain.size())) continue;
    gain[j] = sum / pivot;
    worst = std::max(worst, gain[j]);
  }
  return worst;
}
