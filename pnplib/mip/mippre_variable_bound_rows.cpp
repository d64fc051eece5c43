// The first coefficient step of the coefficient stage. Switched columns
// first (a column x that a binary y holds at 0 or within [L, U]): their
// coefficients in their other rows, and y's, as SemicontinuousCoefficients
// below says. Then coefficients of
// integer columns in inequality rows shrink to the value at which the row
// still cuts the same integer points. A row that binds only while the
// column sits at one of its bounds (at the next integer value the other
// terms can no longer break it) keeps that bound's case and drops the rest:
// the coefficient becomes the row's slack at that bound, and the
// right-hand side moves with it. Equality rows are never changed, and no
// undo record is needed: the integer points stay the same.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kLargeCoef = 1e8;       // coefficients beyond this are taken down only far
constexpr double kSignificant = 1000.0;  // a change must exceed this many tolerances
constexpr double kSignificantSwitch = 100.0;  // ... in a switch row

// Row classes the integer rules leave: knapsacks on integers, GUB and GLB
// rows and their reversed forms, invariant rows.
bool skipped_class(int32_t rc) {
  return rc == RC_IKNAP || rc == RC_GUB || rc == RC_GLB || rc == RC_GUB_REV || rc == RC_GLB_REV ||
         rc == RC_GINVAR;
}

// The edits both steps share: the significance test and the write of one
// changed coefficient into both copies with its right-hand-side shift.
class CoefficientEdits {
 protected:
  CoefficientEdits(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats)
      : w_(w), lp_(w->lp), ip_(w->intdata), stats_(stats),
        tol_(std::max(p->feasTol, 1e-6)), zeroTol_(p->zeroTol) {}

  void recompute(int32_t r) {
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper, ip_->col_to_int,
                           ip_->int_lower, ip_->int_upper, r, w_->col_nrows);
  }

  bool significant(int32_t r, double a, double an) const {
    const double d = std::fabs(std::fabs(an) - std::fabs(a));
    return ((std::fabs(an) < kLargeCoef || std::fabs(a) > 10 * std::fabs(an)) &&
            d > kSignificant * tol_ * (std::fabs(an) + 1)) ||
           (lp_->row_type[r] == RC_SWITCH && d > kSignificantSwitch * tol_ * (std::fabs(an) + 1));
  }

  // Replaces a by an in row r at column j (column-wise position pos), the
  // right-hand side moving by (an - a) * at; false when the change is not made.
  bool apply(int32_t r, int32_t j, int32_t pos, double a, double an, double at) {
    if (lp_->row_sense[r] == 0 || !significant(r, a, an)) return false;
    if (std::fabs(an) < zeroTol_) an = 0.0;
    if (an != 0.0 && std::fabs(an) < std::max(10 * tol_, 1e-6)) return false;
    w_->row_rhs[r] += (an - a) * at;
    lp_->col_matrix->value[pos] = an;
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p)
      if (bb_entry_column(rm->index[p]) == j) rm->value[p] = an;
    if (an == 0.0) {
      --w_->col_nrows[j];
      --stats_->nonzeros;
      zeroed_ = 1;
    }
    recompute(r);
    changed_ = 1;
    return true;
  }

  // PASS_AGAIN when a coefficient became 0, PASS_CHANGED when one changed.
  PassResult result() const { return zeroed_ != 0 ? PASS_AGAIN : pass_changed_if(changed_); }

  MipPresolveWork* w_;
  BbLpData* lp_;
  BbIpData* ip_;
  PresolveCounts* stats_;
  double tol_, zeroTol_;
  int changed_ = 0, zeroed_ = 0;
};

class IntegerCoefficients : CoefficientEdits {
 public:
  IntegerCoefficients(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats)
      : CoefficientEdits(w, p, stats) {}

  PassResult run() {
    for (int32_t k = 0; k < ip_->nint; ++k) column(ip_->int_list[k]);
    return result();
  }

 private:
  struct Side {
    double rest;      // b minus the finite part of the other terms' activity
    int32_t finite;   // the other terms' finite contributions
  };

  bool row_usable(int32_t r) {
    if ((lp_->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) return false;
    if (skipped_class(lp_->row_type[r])) return false;
    if (lp_->row_flags[r] & BB_ROW_STALE) recompute(r);
    return true;
  }
  // The other terms of row r without column j's contributions (a on [lo, up]).
  Side min_side(int32_t r, double a, double lo, double up, bool lf, bool uf) const {
    Side s{lp_->rhs_minus_min[r], lp_->min_finite[r]};
    if (a > 0 && lf) s.rest += a * lo, --s.finite;
    if (a < 0 && uf) s.rest += a * up, --s.finite;
    return s;
  }
  Side max_side(int32_t r, double a, double lo, double up, bool lf, bool uf) const {
    Side s{lp_->rhs_minus_max[r], lp_->max_finite[r]};
    if (a > 0 && uf) s.rest += a * up, --s.finite;
    if (a < 0 && lf) s.rest += a * lo, --s.finite;
    return s;
  }

  void column(int32_t j) {
    if (w_->col_nrows[j] < 0) return;
    const int32_t q = ip_->col_to_int[j];
    const bool lf = ip_->int_lower[q] >= BB_INT_LO_FINITE;
    const bool uf = ip_->int_upper[q] < BB_INT_UP_INFINITE;
    const double lo = ip_->int_lower[q], up = ip_->int_upper[q];
    if (lo == up) return;
    const LMatrix* cm = lp_->col_matrix;
    bool anyRow = !lf;
    if (lf) {
      for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
        const int32_t r = cm->index[p];
        const double a = cm->value[p];
        if (a == 0.0 || !row_usable(r)) continue;
        anyRow = true;
        const int32_t sense = lp_->row_sense[r];
        const int32_t others = lp_->row_nnz[r] - 1 - std::abs(sense);
        // The row at x = lo binds; from lo + 1 on it holds whatever the
        // other terms are. The coefficient becomes the row's slack at lo.
        const Side mx = max_side(r, a, lo, up, lf, uf);
        if (sense >= 0 && mx.finite == others) {
          const double d = mx.rest - a * lo;
          double an = a;
          if (d > a) {
            if (a < 0) an = std::min(d, 0.0);
            else if (uf && d > a * (up - lo)) an = std::max(d / (up - lo), a);
          }
          if (an != a && apply(r, j, p, a, an, lo)) continue;
          if (an != a || sense == 1) continue;
        }
        const Side mn = min_side(r, a, lo, up, lf, uf);
        if (sense <= 0 && mn.finite == others) {
          const double d = mn.rest - a * lo;
          double an = a;
          if (d < a) {
            if (a > 0) an = std::max(d, 0.0);
            else if (uf && a * (up - lo) > d) an = std::min(d / (up - lo), a);
          }
          if (an != a) apply(r, j, p, a, an, lo);
        }
      }
    }
    if (!uf || !anyRow || w_->col_nrows[j] < 0) return;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
      const int32_t r = cm->index[p];
      const double a = cm->value[p];
      if (a == 0.0 || !row_usable(r)) continue;
      const int32_t sense = lp_->row_sense[r];
      const int32_t others = lp_->row_nnz[r] - 2;
      // The row at x = up binds; below it holds whatever the others are.
      if (sense == 1) {
        const Side mx = max_side(r, a, lo, up, lf, uf);
        if (mx.finite != others) continue;
        const double e = a * up - mx.rest;
        if (!(e < a)) continue;
        double an = a;
        if (a > 0) an = std::max(e, 0.0);
        else if (lf && a * (up - lo) > e) an = std::min(e / (up - lo), a);
        if (an != a) apply(r, j, p, a, an, up);
      } else if (sense == -1) {
        const Side mn = min_side(r, a, lo, up, lf, uf);
        if (mn.finite != others) continue;
        const double f = a * up - mn.rest;
        if (!(f > a)) continue;
        double an = a;
        if (a < 0) an = std::min(f, 0.0);
        else if (lf && f > a * (up - lo)) an = std::max(f / (up - lo), a);
        if (an != a) apply(r, j, p, a, an, up);
      }
    }
  }

};

// A switched column x (0 when its binary y is 0, within [L, U] when y is 1)
// meets its other rows only at 0 or from L on. In a >= row whose other
// terms reach at least b - MINo, x's coefficient a > 0 need not exceed
// MINo / L: from x = L on the row holds either way (S1); when the other
// terms alone always meet the row (MINo < 0), y's coefficient can take up
// the slack, which changes nothing at y = 1 and leaves a row that holds
// anyway at y = 0 (S2). The <= rows mirror them (S3, S4).
class SemicontinuousCoefficients : CoefficientEdits {
 public:
  SemicontinuousCoefficients(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats)
      : CoefficientEdits(w, p, stats) {}

  PassResult run() {
    SemicontList* list = w_->semicont;
    for (int32_t k = 0; k < list->count; ++k) {
      if (bblpdata_check_link_row(k, lp_, ip_, w_->col_lower, w_->col_upper, w_->row_rhs, list,
                                  w_->col_nrows) == 0)
        continue;
      pair(list->pairs[k]);
    }
    return result();
  }

 private:
  double coefficient(int32_t r, int32_t c) const {
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p)
      if (bb_entry_column(rm->index[p]) == c && bb_nonzero(rm->value[p])) return rm->value[p];
    return 0.0;
  }

  // The link rows must tie x and y with non-zero coefficients of the
  // expected signs; a row that lost one of them links nothing.
  bool links(const SemicontPair& pr) const {
    const auto sigma = [&](int32_t r) { return lp_->row_sense[r] == BB_SENSE_G ? -1.0 : 1.0; };
    const int32_t up = pr.upper_row, lo = pr.lower_row;
    return sigma(up) * coefficient(up, pr.column) > 0 && sigma(up) * coefficient(up, pr.binary) < 0 &&
           sigma(lo) * coefficient(lo, pr.column) < 0 && sigma(lo) * coefficient(lo, pr.binary) > 0 &&
           std::isfinite(pr.ratio) && pr.ratio > 0;
  }

  // b minus the extreme activity (minimum when low) of row r without x; false
  // when a term is unbounded on that side.
  bool rest(int32_t r, int32_t x, bool low, double* out) const {
    const BbBounds bnd{w_->col_lower, w_->col_upper, ip_->col_to_int, ip_->int_lower,
                       ip_->int_upper};
    const LMatrix* rm = lp_->row_matrix;
    double sum = 0.0;
    for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
      const int32_t c = bb_entry_column(rm->index[p]);
      const double e = rm->value[p];
      if (c == x || !bb_nonzero(e) || w_->col_nrows[c] < 0) continue;
      const BbBound b = bnd.of(c);
      if ((e > 0) == low) {
        if (!b.lf) return false;
        sum += e * b.l;
      } else {
        if (!b.uf) return false;
        sum += e * b.u;
      }
    }
    *out = w_->row_rhs[r] - sum;
    return true;
  }

  int32_t position(int32_t c, int32_t r) const {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t p = cm->start[c]; p < cm->start[c + 1]; ++p)
      if (cm->index[p] == r && bb_nonzero(cm->value[p])) return p;
    return -1;
  }

  void pair(const SemicontPair& pr) {
    if (!links(pr)) return;
    const int32_t y = pr.binary, x = pr.column;
    const double L = pr.ratio;
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t p = cm->start[x]; p < cm->start[x + 1]; ++p) {
      const int32_t r = cm->index[p];
      const double a = cm->value[p];
      if (!bb_nonzero(a) || r == pr.lower_row || r == pr.upper_row) continue;
      if ((lp_->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
      const int32_t s = lp_->row_sense[r];
      if (s != BB_SENSE_L && s != BB_SENSE_G) continue;
      if (lp_->row_flags[r] & BB_ROW_STALE) recompute(r);
      const int32_t py = position(y, r);
      const double ay = py >= 0 ? cm->value[py] : 0.0;
      double o = 0.0;
      if (s == BB_SENSE_G) {
        if (!rest(r, x, true, &o)) continue;
        if (a > 0 && o >= 0) {  // S1
          const double an = o / L;
          if (an + 1e-5 < a) apply(r, x, p, a, std::clamp(an, 0.0, a), 0.0);
          continue;
        }
        if (o < -1e-5 && py >= 0) {  // S2
          const double an = ay <= 0 ? std::min(ay - o, 0.0) : ay - o;
          if (an != ay) apply(r, y, py, ay, an, 1.0);
        }
      } else {
        if (!rest(r, x, false, &o)) continue;
        if (a < 0 && o <= 0) {  // S3
          const double an = o / L;
          if (a < an - 1e-5) apply(r, x, p, a, std::clamp(an, a, 0.0), 0.0);
          continue;
        }
        if (o > 1e-5 && py >= 0) {  // S4
          const double an = ay >= 0 ? std::max(ay - o, 0.0) : ay - o;
          if (an != ay) apply(r, y, py, ay, an, 1.0);
        }
      }
    }
  }
};

}  // namespace

PassResult mippre_tighten_semicontinuous_rows(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats) {
  if (work->semicont == nullptr || work->semicont->count == 0 || work->intdata == nullptr ||
      work->lp->col_matrix == nullptr || work->lp->row_matrix == nullptr)
    return PASS_UNCHANGED;
  return SemicontinuousCoefficients(work, params, stats).run();
}

PassResult mippre_tighten_variable_bound_rows(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats, int32_t, int32_t*) {
  int changed = 0, zeroed = 0;
  const PassResult sc = mippre_tighten_semicontinuous_rows(work, params, stats);
  if (sc > PASS_UNCHANGED) changed = 1;
  if (sc > PASS_CHANGED) zeroed = 1;
  if (work->intdata == nullptr || work->lp->col_matrix == nullptr)
    return zeroed != 0 ? PASS_AGAIN : pass_changed_if(changed);
  IntegerCoefficients step(work, params, stats);
  const PassResult r = step.run();
  if (r > PASS_UNCHANGED) changed = 1;
  if (r > PASS_CHANGED) zeroed = 1;
  return zeroed != 0 ? PASS_AGAIN : pass_changed_if(changed);
}
