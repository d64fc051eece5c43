// Two small passes of the pass loop that move columns to convenient ranges
// and clean up tiny coefficients.
//
// The scale pass shifts a continuous column with a large lower bound L to
// start at 0 (x = L + x') when its entries times L stay moderate, or scales
// it by L (x = L x') when they do not; rows made only of very small
// coefficients are multiplied by a power of two; negligible entries leave.
// An entry leaves only when it cannot move its row by more than a tenth of
// the feasibility tolerance over the column's range: a tiny coefficient of
// a column with a huge range still matters.
//
// The unit-range shift turns an integer column on [g, g + 1] into a binary.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kShiftFrom = 1e3;     // lower bounds above this are moved
constexpr double kLargeProduct = 1e6;  // |a| L beyond this asks for a scale
constexpr double kRowRhsLimit = 100.0; // rows with |rhs| below this may be scaled
constexpr double kTinyEntry = 1e-14;
constexpr double kSmallEntry = 1e-8;
constexpr double kRowTarget = 100.0;
constexpr double kMinRowMax = 1e-12;
constexpr double kRhsFloor = 0.1;
// A shift may round a row by at most this share of the feasibility tolerance.
constexpr double kShiftSlack = 1e-3;

bool row_gone(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & BB_ROW_DROPPED) != 0 || lp->row_type[r] == RC_REDUNDANT;
}
bool row_free(const BbLpData* lp, int32_t r) { return lp->row_sense[r] == BB_SENSE_FREE; }
bool row_nonlinear(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0;
}
bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR) != 0;
}
bool is_integer(const BbIpData* ip, int32_t j) {
  return ip != nullptr && ip->col_to_int != nullptr && ip->col_to_int[j] >= 0;
}

class ScalePass {
 public:
  ScalePass(MipPresolveWork* w, PresolveRecord* record, PresolveCounts* stats,
            const MipParamBlock* params)
      : w_(w), lp_(w->lp), record_(record), stats_(stats), params_(params) {}

  PassResult run() {
    if (columns() != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
    if (lp_->row_matrix != nullptr) {
      scale_rows();
      drop_small_entries();
    }
    if (changed_ || removed_) mippresl_compact_rows(lp_, w_->col_nrows, 1);
    return removed_ ? PASS_AGAIN : pass_changed_if(changed_);
  }

 private:
  // Shifts or scales the continuous columns with a large lower bound.
  PassResult columns() {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t c = 0; c < lp_->ncols; ++c) {
      const double L = w_->col_lower[c];
      if (w_->col_nrows[c] < 1 || is_integer(w_->intdata, c) || !(L > kShiftFrom) ||
          col_nonlinear(lp_, c))
        continue;
      double P = 0.0;
      bool entries = false;
      for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k) {
        const int32_t r = cm->index[k];
        const double a = cm->value[k];
        if (a == 0.0 || row_gone(lp_, r) || row_free(lp_, r)) continue;
        entries = true;
        P = std::max(P, std::fabs(a) * L);
        if (row_nonlinear(lp_, r)) break;
      }
      double shift = 0.0, factor = 1.0;
      if (!entries || (L >= P && P <= kLargeProduct)) {
        if (!shift_is_tight(c, L)) continue;
        shift = L;
      } else if (L < P && L < kLargeProduct && P < kLargeProduct) {
        continue;
      } else if (std::fabs(L) > 1.0) {
        factor = power_of_two_below(std::fabs(L));
      } else {
        continue;
      }
      if (mippresl_scale_shift_column(w_, c, shift, factor, lp_, w_->intdata, w_->row_rhs,
                                      w_->cost, w_->col_lower, w_->col_upper, w_->col_nrows,
                                      params_, record_) != 0)
        return PASS_OUT_OF_MEMORY;
      changed_ = true;
    }
    return PASS_UNCHANGED;
  }

  // The scale factor for a column whose lower bound is l > 1: the largest
  // power of two at or below l. Scaling by l itself rounds the coefficients,
  // the bounds and the mapped-back point, and rows that were tight at a
  // point of exactly representable values turn infeasible by a unit in the
  // last place, which at magnitudes of 1e10 exceeds the feasibility
  // tolerance. A power of two moves the column to [1, 2) just as well and
  // every product and quotient stays exact.
  static double power_of_two_below(double l) {
    int e = 0;
    std::frexp(l, &e);  // l = m 2^e with m in [0.5, 1)
    return std::ldexp(1.0, e - 1);
  }

  // Whether shifting column c by L keeps every rounding it makes far below
  // the feasibility tolerance: the products a L, the right-hand sides less
  // them, the new upper bound and the value mapped back (x' + L, off by up
  // to half a unit of x) as seen through each coefficient. The errors of the
  // first three are measured exactly; for the last the bound is used.
  bool shift_is_tight(int32_t c, double L) const {
    const double tol = params_->feasTol * kShiftSlack;
    const double u = w_->col_upper[c];
    const double reach = std::max(std::fabs(L), u < BB_INF_SUMS ? std::fabs(u) : 0.0);
    const double value_error = std::numeric_limits<double>::epsilon() * reach;
    double bound_error = 0.0;
    if (u < BB_INF_SUMS) bound_error = std::fabs(difference_error(u, L));
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k) {
      const int32_t r = cm->index[k];
      const double a = cm->value[k];
      if (a == 0.0 || (lp_->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      const double p = a * L;
      const double product_error = std::fabs(std::fma(a, L, -p));
      const double rhs_error = std::fabs(difference_error(w_->row_rhs[r], p));
      if (!(product_error + rhs_error <= tol)) return false;
      if (!(std::fabs(a) * (bound_error + value_error) <= tol)) return false;
    }
    return true;
  }

  // The rounding error of the difference x - y (exact, by two-sum).
  static double difference_error(double x, double y) {
    const double s = x - y;
    const double yy = s - x;
    return (x - (s - yy)) + (-y - yy);
  }

  bool fixed(int32_t j) const { return w_->col_lower[j] == w_->col_upper[j]; }

  // Whether entry a of column j can leave row r: the largest change of the
  // row's activity over the column's range stays below feas_tol / 10.
  bool negligible(int32_t j, double a) const {
    const double reach = std::max(std::fabs(w_->col_lower[j]), std::fabs(w_->col_upper[j]));
    return std::fabs(a) * reach <= params_->feasTol / 10.0;
  }

  void remove_entry(int32_t r, int32_t p, int32_t j) {
    lp_->row_matrix->value[p] = 0.0;
    if (lp_->row_nnz != nullptr) --lp_->row_nnz[r];
    --w_->col_nrows[j];
    if (stats_ != nullptr) --stats_->nonzeros;
    mark_stale(r);
    removed_ = true;
  }

  void mark_stale(int32_t r) {
    if ((lp_->row_flags[r] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
    lp_->row_flags[r] |= BB_ROW_STALE;
  }

  bool row_open(int32_t r) const {
    return !row_free(lp_, r) && !row_nonlinear(lp_, r) && !row_gone(lp_, r);
  }

  void scale_rows() {
    LMatrix* rm = lp_->row_matrix;
    for (int32_t r = 0; r < lp_->nrows; ++r) {
      if (!(std::fabs(w_->row_rhs[r]) < kRowRhsLimit) || !row_open(r)) continue;
      double amax = 0.0, amin = HUGE_VAL;
      int32_t counted = 0;
      for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
        const double a = rm->value[p];
        if (a == 0.0) continue;
        const int32_t j = bb_entry_column(rm->index[p]);
        if (w_->col_nrows[j] < 0) continue;
        if (std::fabs(a) < kTinyEntry && !fixed(j) && negligible(j, a)) {
          remove_entry(r, p, j);
          continue;
        }
        if (fixed(j)) continue;
        amax = std::max(amax, std::fabs(a));
        amin = std::min(amin, std::fabs(a));
        ++counted;
      }
      if (counted == 0 || amin >= kSmallEntry) continue;
      if (!(amax < kRowTarget && amax > kMinRowMax)) continue;
      double f = kRowTarget / amax;
      const double rhs = std::fabs(w_->row_rhs[r]);
      if (rhs >= kRhsFloor) f = std::max(f, kRowTarget / rhs);
      double s = 2.0;
      while (s < f) s *= 2.0;
      for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) rm->value[p] *= s;
      w_->row_rhs[r] *= s;
      mark_stale(r);
      changed_ = true;
    }
  }

  void drop_small_entries() {
    LMatrix* rm = lp_->row_matrix;
    const double zt = params_->zeroTol;
    for (int32_t r = 0; r < lp_->nrows; ++r) {
      if (!row_open(r)) continue;
      for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
        const double a = rm->value[p];
        if (a == 0.0 || std::fabs(a) > zt) continue;
        const int32_t j = bb_entry_column(rm->index[p]);
        if (w_->col_nrows[j] < 0 || fixed(j) || !negligible(j, a)) continue;
        remove_entry(r, p, j);
      }
    }
  }

  MipPresolveWork* w_;
  BbLpData* lp_;
  PresolveRecord* record_;
  PresolveCounts* stats_;
  const MipParamBlock* params_;
  bool changed_ = false;
  bool removed_ = false;
};

}  // namespace

PassResult mippre_scale_pass(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* stats,
                             const MipParamBlock* params) {
  ScalePass pass(work, record, stats, params);
  return pass.run();
}

PassResult mippre_shift_unit_range_integers(MipPresolveWork* work, const MipParamBlock* /*params*/,
                                            PresolveRecord* record, PresolveCounts* stats) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  if (ip == nullptr) return PASS_UNCHANGED;
  const LMatrix* cm = lp->col_matrix;
  PassResult result = PASS_UNCHANGED;
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t c = ip->int_list[k];
    if (c < 0 || work->col_nrows[c] < 0 || col_nonlinear(lp, c)) continue;
    // Infinite integer bounds sit at the ends of the int32 range.
    const int64_t g = ip->int_lower[k], h = ip->int_upper[k];
    if (g <= INT32_MIN + 2 || h >= INT32_MAX - 2 || h - g != 1 || g == 0) continue;
    const double gd = static_cast<double>(g);
    if (mippresl_push_shift_column(c, gd, record) == 0) return PASS_OUT_OF_MEMORY;
    if (work->col_flag[c] == 0) {
      work->col_flag[c] = 1;
      if (stats != nullptr) ++stats->bin_cols;
    }
    for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
      const int32_t r = cm->index[e];
      if (cm->value[e] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      work->row_rhs[r] -= gd * cm->value[e];
    }
    if (work->graph != nullptr) bnbgraph_clear_node(work->graph, c, 1);
    lp->obj_const += work->cost[c] * gd;
    work->col_lower[c] = 0.0;
    work->col_upper[c] = 1.0;
    ip->int_lower[k] = 0;
    ip->int_upper[k] = 1;
    result = PASS_CHANGED;
  }
  return result;
}
