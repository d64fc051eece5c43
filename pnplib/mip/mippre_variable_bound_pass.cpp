// The variable-bound pass ("sp3"): visits the columns of the copy in index
// order, the binaries and the continuous columns in every call and the
// general integers in the pass loop's closing call, and reads the rows each
// shares with one other column. A two-column equality a*y + b*x = rhs with
// y binary and x a general integer leaves x only the two values rhs/b
// (y = 0) and (rhs - a)/b (y = 1): x's bounds close on them, a value that
// is fractional or out of bounds fixes x at the other one, neither value
// proves the model infeasible, and two values further apart than 1 make x
// an offset plus a multiple of a new 0-1 column. The row scan of a binary
// (mippre_vbound_scan.cpp) finds its bound rows x_k <= u_k*y (x_k in
// [0, u_k]) and the columns its disaggregation rows push up; a column that
// two of its rows hold at 0 at the same side of y leaves one of them
// (mippre_disaggregation_step.cpp). When that changed nothing, two or more
// bound rows are folded into one row x_0 + x_1 + ... <= (u_0 + u_1 + ...)*y
// when the level word asks for it (with y = 0 every x_k is 0 either way,
// with y = 1 the bounds hold anyway); a binary in two or more
// plant-location rows has them compared pairwise
// (mippre_plant_location_step.cpp), and a binary that switches another
// column on through a bound row bounds that column from its other rows
// (mippre_switch_steps.cpp). The general integers go to the
// general-integer step (mippre_integer_link_step.cpp).
// Rows rewritten here are marked done for the rest of the pass: the
// row-wise copy of a folded row is rebuilt only when the pass ends.
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

class VariableBoundPass {
 public:
  VariableBoundPass(MipPresolveWork* w, PresolveRecord* rec, const MipParamBlock* p,
                    PresolveCounts* stats, int general_integers)
      : w_(w), lp_(w->lp), ip_(w->intdata), rec_(rec), p_(p), stats_(stats),
        tint_(std::fmax(p->intTol, 1e-6)), general_integers_(general_integers != 0) {}

  PassResult run() {
    try {
      done_.assign(static_cast<size_t>(lp_->nrows), 0);
      mippre_vbound_scan_size(&scan_, lp_->nrows, lp_->ncols);
      if (general_integers_) marks_.assign(static_cast<size_t>(lp_->ncols), 0);
    } catch (const std::bad_alloc&) {
      return PASS_OUT_OF_MEMORY;
    }
    PassResult r = PASS_UNCHANGED;
    for (int32_t j = 0; j < lp_->ncols && r == PASS_UNCHANGED; ++j) {
      if (w_->col_nrows[j] < 2 || scan_.col_mark[j] != 0) continue;
      if (binary(j)) {
        r = column(j);
      } else if (slot(j) < 0) {
        continuous(j);
      } else if (general_integers_) {
        if (mippre_integer_link_step(w_, p_, stats_, j, done_.data(), marks_.data()) !=
            PASS_UNCHANGED)
          changed_ = true;
      }
    }
    if (folded_) {
      // Folded rows hold entries the row-wise copy does not have yet.
      mippresl_compact_columns(lp_, w_->col_nrows, 1);
      lmatrix_transpose(lp_->row_matrix, lp_->col_matrix);
    }
    if (r != PASS_UNCHANGED) return r;
    return changed_ ? PASS_CHANGED : PASS_UNCHANGED;
  }

 private:
  bool nonlinear(int32_t j) const {
    return lp_->col_flags != nullptr && (lp_->col_flags[j] & BB_COL_NONLINEAR) != 0;
  }
  int32_t slot(int32_t j) const { return ip_->col_to_int != nullptr ? ip_->col_to_int[j] : -1; }
  bool binary(int32_t j) const {
    const int32_t q = slot(j);
    return q >= 0 && ip_->int_lower[q] == 0 && ip_->int_upper[q] == 1;
  }

  void set_int_lower(int32_t x, int32_t v) {
    const int32_t q = slot(x);
    bblpdata_change_int_lower(lp_, x, ip_->int_lower[q], v);
    ip_->int_lower[q] = v;
    w_->col_lower[x] = v;
  }
  void set_int_upper(int32_t x, int32_t v) {
    const int32_t q = slot(x);
    bblpdata_change_int_upper(lp_, x, ip_->int_upper[q], v);
    ip_->int_upper[q] = v;
    w_->col_upper[x] = v;
  }

  // Two-column equality a*y + b*x = rhs (row i) of the binary y and the
  // general integer x: 0, -1 infeasible, 3 memory.
  PassResult equality(int32_t i, int32_t y, double a, int32_t x, double b) {
    const int32_t q = slot(x);
    if (q < 0 || nonlinear(x)) return PASS_UNCHANGED;
    const int64_t il = ip_->int_lower[q], iu = ip_->int_upper[q];
    if (iu - il <= 1) return PASS_UNCHANGED;
    const double rhs = w_->row_rhs[i];
    const double v0 = rhs / b, v1 = (rhs - a) / b;
    const double lo = std::fmin(v0, v1), hi = std::fmax(v0, v1);
    // Values beyond the integer range are left alone.
    if (!(lo > BB_INT_LO_INFINITE && hi < BB_INT_UP_INFINITE)) return PASS_UNCHANGED;
    int64_t newlo = static_cast<int64_t>(std::floor(lo));
    if (static_cast<double>(newlo) < lo - p_->intTol) ++newlo;
    int64_t newup = static_cast<int64_t>(std::floor(hi));
    if (static_cast<double>(newup + 1) < hi + p_->intTol) ++newup;
    const bool bad_lo = std::fabs(lo - static_cast<double>(newlo)) > tint_ || newlo < il;
    const bool bad_hi = std::fabs(hi - static_cast<double>(newup)) > tint_ || newup > iu;
    if (bad_lo && bad_hi) return PASS_INFEASIBLE;
    if (newlo > il) {
      set_int_lower(x, static_cast<int32_t>(newlo));
      changed_ = true;
    }
    if (newup < iu) {
      set_int_upper(x, static_cast<int32_t>(newup));
      changed_ = true;
    }
    if (bad_lo || bad_hi) {
      const int32_t v = static_cast<int32_t>(bad_lo ? newup : newlo);
      if (ip_->int_lower[q] != v) set_int_lower(x, v);
      if (ip_->int_upper[q] != v) set_int_upper(x, v);
      changed_ = true;
      return mippresl_remove_column(w_, rec_, x, stats_, 1) == 0 ? PASS_OUT_OF_MEMORY
                                                                 : PASS_UNCHANGED;
    }
    if (newup - newlo > 1) {
      if ((lp_->row_flags[i] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
      lp_->row_flags[i] |= BB_ROW_STALE;
      if (mippresl_scale_shift_column(w_, x, static_cast<double>(newlo),
                                      static_cast<double>(newup - newlo), lp_, ip_, w_->row_rhs,
                                      w_->cost, w_->col_lower, w_->col_upper, w_->col_nrows, p_,
                                      rec_) != 0)
        return PASS_OUT_OF_MEMORY;
      changed_ = true;
    }
    return PASS_UNCHANGED;
  }

  // Position of row i in column c's entries, or -1.
  int32_t entry(int32_t c, int32_t i) const {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
      if (cm->index[k] == i && cm->value[k] != 0.0) return k;
    return -1;
  }
  void write_row_entry(int32_t i, int32_t c, double v) {
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
      if (rm->index[k] == c) rm->value[k] = v;
  }

  // The bound rows (r_k, x_k) of the binary y become the one row
  // x_0 + x_1 + ... - U*y <= 0 in r_0 (U the sum of the x_k's upper bounds);
  // the other rows leave and their x_k entries move to r_0 in the
  // column-wise copy.
  void fold(int32_t y, const std::vector<std::pair<int32_t, int32_t>>& pairs, double U) {
    const int32_t r0 = pairs[0].first;
    const int32_t py = entry(y, r0), px = entry(pairs[0].second, r0);
    if (py < 0 || px < 0) return;
    LMatrix* cm = lp_->col_matrix;
    for (size_t k = 1; k < pairs.size(); ++k) {
      const int32_t r = pairs[k].first, x = pairs[k].second;
      const int32_t p = entry(x, r);
      if (p < 0) continue;
      mippresl_remove_row(r, w_, stats_, 0, 0, nullptr, nullptr, nullptr, 0);
      cm->index[p] = r0;
      cm->value[p] = 1.0;
      ++w_->col_nrows[x];
      ++stats_->nonzeros;
      ++lp_->row_nnz[r0];
      done_[r] = 1;
    }
    cm->value[px] = 1.0;
    write_row_entry(r0, pairs[0].second, 1.0);
    cm->value[py] = -U;
    write_row_entry(r0, y, -U);
    w_->row_rhs[r0] = 0.0;
    lp_->row_sense[r0] = BB_SENSE_L;
    lp_->row_type[r0] = RC_MIXED;
    if ((lp_->row_flags[r0] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
    lp_->row_flags[r0] |= BB_ROW_STALE;
    done_[r0] = 1;
    folded_ = true;
    changed_ = true;
  }

  // A binary j: its two-column equalities with general integers, the row
  // scan, the disaggregation substitution, and when that changed nothing
  // the fold of two or more bound rows, the plant-location step or the
  // switch step.
  PassResult column(int32_t j) {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t i = cm->index[k];
      const double a = cm->value[k];
      if (a == 0.0 || (lp_->row_flags[i] & kRowSkip) != 0 || done_[i] != 0) continue;
      if (lp_->row_type[i] != RC_SWITCH || lp_->row_sense[i] != BB_SENSE_E) continue;
      double b = 0.0;
      const int32_t x = mippre_row_partner(w_, i, j, &b);
      if (x < 0 || binary(x)) continue;
      const PassResult r = equality(i, j, a, x, b);
      if (r != PASS_UNCHANGED) return r;
      if (w_->col_nrows[j] < 0) break;
    }
    if (w_->col_nrows[j] < 2 || !binary(j)) return PASS_UNCHANGED;
    mippre_vbound_scan(w_, p_, j, done_.data(), &scan_);
    PassResult r = PASS_UNCHANGED;
    if (mippre_disaggregation_substitution(w_, p_, stats_, scan_, w_->level, done_.data()) !=
        PASS_UNCHANGED) {
      folded_ = true;  // entries set to 0 leave at the compaction
      changed_ = true;
    } else if (scan_.pairs.size() >= 2) {
      // Two or more bound rows belong to their aggregation.
      if ((w_->level & MIPPRE_LEVEL_TWO_RUNS) != 0) fold(j, scan_.pairs, scan_.U);
    } else if ((w_->level & MIPPRE_LEVEL_GUB) != 0 &&
               (scan_.plant_rows >= 2 || scan_.knapsack_rows >= 2)) {
      if (scan_.plant_rows >= 2 &&
          mippre_plant_location_step(w_, p_, j, done_.data(), stats_) != PASS_UNCHANGED) {
        folded_ = true;  // entries set to 0 leave at the compaction
        changed_ = true;
      }
    } else if (scan_.switch_rows >= 1) {
      r = mippre_switch_bound_step(w_, p_, j, done_.data(), stats_);
      if (r == PASS_AGAIN) folded_ = true;  // a row-wise copy to rebuild
      if (r != PASS_UNCHANGED && r != PASS_OUT_OF_MEMORY) changed_ = true;
      if (r != PASS_OUT_OF_MEMORY) r = PASS_UNCHANGED;
    }
    mippre_vbound_scan_clear(&scan_);
    return r;
  }

  // A continuous j: every row is only seen, and of the steps after the
  // scan only the plant-location step takes a column that is not binary;
  // it asks for two plant-location rows.
  void continuous(int32_t j) {
    if ((w_->level & MIPPRE_LEVEL_GUB) == 0) return;
    const LMatrix* cm = lp_->col_matrix;
    int32_t plant = 0;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t i = cm->index[k];
      if (cm->value[k] == 0.0 || (lp_->row_flags[i] & kRowSkip) != 0 || done_[i] != 0) continue;
      plant += lp_->row_type[i] == RC_PLANTLOC;
    }
    if (plant >= 2 &&
        mippre_plant_location_step(w_, p_, j, done_.data(), stats_) != PASS_UNCHANGED) {
      folded_ = true;
      changed_ = true;
    }
  }

  MipPresolveWork* w_;
  BbLpData* lp_;
  BbIpData* ip_;
  PresolveRecord* rec_;
  const MipParamBlock* p_;
  PresolveCounts* stats_;
  double tint_;
  bool general_integers_;
  std::vector<int32_t> marks_;  // the general-integer step's column marks, all 0 between columns
  VboundScan scan_;              // a binary's row scan, all 0 between columns
  bool changed_ = false;
  bool folded_ = false;
  std::vector<uint8_t> done_;  // rows rewritten in this pass: not used again
};

}  // namespace

PassResult mippre_variable_bound_pass(MipPresolveWork* work, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* stats,
                                      int general_integers) {
  if (work->lp->col_matrix == nullptr || work->lp->row_matrix == nullptr) return PASS_UNCHANGED;
  return VariableBoundPass(work, record, params, stats, general_integers).run();
}
