// The general-integer step of the variable-bound pass, run in the pass
// loop's closing call. A general integer j >= 0 with a switch row
// j <= u*y (y binary) is tied to an integer column w by a row j <= w (or
// j = w) and by a three-entry integer row that reads, with y = 1,
// w <= j (w - j <= d*(1 - y) or the same as an equality). Then y = 1
// gives j = w, an integer, and y = 0 gives j = 0: j is integral at every
// point of the rows, and it becomes a continuous column. When w gains
// nothing from being larger than j (no row or cost of w asks for it and
// w's lower bound leaves room for every value of j) the row j <= w becomes
// j = w instead, and j stays integer. Neither change moves a point, so no
// record is pushed.
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

struct Entry {
  int32_t col;
  double a;
};

class IntegerLinkStep {
 public:
  IntegerLinkStep(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats,
                  const uint8_t* done, int32_t* mark)
      : w_(w), lp_(w->lp), ip_(w->intdata), p_(p), stats_(stats), done_(done), mark_(mark) {}

  PassResult run(int32_t j) {
    const PassResult r = visit(j);
    for (int32_t c : marked_) mark_[c] = 0;
    marked_.clear();
    return r;
  }

 private:
  int32_t slot(int32_t c) const { return ip_->col_to_int != nullptr ? ip_->col_to_int[c] : -1; }
  bool nonlinear(int32_t c) const {
    return lp_->col_flags != nullptr && (lp_->col_flags[c] & BB_COL_NONLINEAR) != 0;
  }
  bool binary(int32_t c) const {
    const int32_t q = slot(c);
    return q >= 0 && ip_->int_lower[q] == 0 && ip_->int_upper[q] == 1;
  }
  bool live_row(int32_t i) const {
    return (lp_->row_flags[i] & kRowSkip) == 0 && (done_ == nullptr || done_[i] == 0);
  }
  // The live entries of row i; false when one of them is not integer.
  bool integer_entries(int32_t i, std::vector<Entry>* out) const {
    out->clear();
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      if (rm->value[k] == 0.0 || w_->col_nrows[c] < 0) continue;
      if (slot(c) < 0) return false;
      out->push_back({c, rm->value[k]});
    }
    return true;
  }
  void set_mark(int32_t c, int32_t v) {
    if (mark_[c] == 0) marked_.push_back(c);
    mark_[c] = v;
  }
  static double coefficient(const std::vector<Entry>& e, int32_t c) {
    for (const Entry& x : e)
      if (x.col == c) return x.a;
    return 0.0;
  }

  PassResult visit(int32_t j) {
    const int32_t q = slot(j);
    if (q < 0 || binary(j) || nonlinear(j) || w_->col_nrows[j] < 2) return PASS_UNCHANGED;
    if (!(w_->col_lower[j] >= 0.0) || !(w_->col_upper[j] < BB_INF_SUMS)) return PASS_UNCHANGED;
    const int32_t m = lp_->nrows;
    const LMatrix* cm = lp_->col_matrix;
    const double tol = p_->zeroTol;
    std::vector<int32_t> pair_rows, small_rows;
    std::vector<Entry> e;
    // Switch rows j <= u_j*y, and integer rows of two or three entries.
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t i = cm->index[k];
      const double a = cm->value[k];
      if (a == 0.0 || !live_row(i)) continue;
      const int32_t s = lp_->row_sense[i];
      if (s != BB_SENSE_L && s != BB_SENSE_G && s != BB_SENSE_E) continue;
      if (!integer_entries(i, &e) || e.size() < 2 || e.size() > 3) continue;
      if (e.size() == 2 && s != BB_SENSE_E && w_->row_rhs[i] == 0.0) {
        const Entry& o = e[0].col == j ? e[1] : e[0];
        if (mark_[o.col] == 0 && binary(o.col) && a * s > 0 && o.a * s < 0 &&
            std::fabs(o.a / a + w_->col_upper[j]) < tol) {
          set_mark(o.col, 1);
          pair_rows.push_back(i);
          continue;
        }
      }
      small_rows.push_back(i);
    }
    if (pair_rows.empty() || small_rows.empty()) return PASS_UNCHANGED;
    // Two-entry rows j - w (<=, >=, =) 0 with unit coefficients: w's mark
    // names the row, -1-r for j >= w and -1-(m+r) for j <= w or j = w.
    for (int32_t i : small_rows) {
      if (!integer_entries(i, &e) || e.size() != 2 || std::fabs(w_->row_rhs[i]) >= tol) continue;
      const Entry& me = e[0].col == j ? e[0] : e[1];
      const Entry& o = e[0].col == j ? e[1] : e[0];
      if (me.col != j || std::fabs(std::fabs(me.a) - 1) >= tol ||
          std::fabs(std::fabs(o.a) - 1) >= tol || me.a * o.a >= 0 || mark_[o.col] > 0)
        continue;
      const int32_t s = lp_->row_sense[i];
      const double g = s == BB_SENSE_G || (s == BB_SENSE_E && me.a < 0) ? -1.0 : 1.0;
      const bool at_least = s != BB_SENSE_E && (me.a * g <= 0 || o.a * g >= 0);
      set_mark(o.col, at_least ? -1 - i : -1 - (m + i));
    }
    const double tsmall = std::fmin(p_->feasTol, 1e-8);
    for (int32_t i : small_rows) {
      if (!integer_entries(i, &e) || e.size() != 3) continue;
      const double rhs = w_->row_rhs[i];
      int32_t y = -1, x = -1;
      double c6 = 0.0;
      for (const Entry& t : e)
        if (t.col != j && w_->col_nrows[t.col] > 0 && mark_[t.col] > 0 &&
            std::fabs(rhs - t.a) < tsmall) {
          y = t.col;
          break;
        }
      if (y < 0) continue;
      for (const Entry& t : e)
        if (t.col != j && t.col != y && w_->col_nrows[t.col] > 0 && mark_[t.col] < -m) {
          x = t.col;
          c6 = t.a;
          break;
        }
      if (x < 0 || nonlinear(x)) continue;
      const int32_t link = -1 - mark_[x] - m;  // the row j <= x (or j = x)
      const int32_t s = lp_->row_sense[i];
      const double a = coefficient(e, j);
      const double g = s == BB_SENSE_G || (s == BB_SENSE_E && a > 0) ? -1.0 : 1.0;
      if (std::fabs(a * g + 1) >= tol || std::fabs(g * c6 - 1) >= tol) continue;
      if (tie_rows(j, x, i, link, s, rhs, tsmall)) return PASS_CHANGED;
      make_continuous(j);
      return PASS_CHANGED;
    }
    return PASS_UNCHANGED;
  }

  // Whether the row j <= x (row link) became j = x: only when x gains
  // nothing from lying above j (its cost, and every row but i and link,
  // favour smaller values or ignore x) and x's lower bound is at most j's.
  bool tie_rows(int32_t j, int32_t x, int32_t i, int32_t link, int32_t s, double rhs,
                double tsmall) {
    // An equality i would hold x to j + d*(1 - y) whatever x's cost.
    if (lp_->row_sense[link] == BB_SENSE_E || s == BB_SENSE_E) return false;
    if (lp_->obj_sense * w_->cost[x] < 0.0) return false;
    if (rhs * s <= -tsmall) return false;
    if (w_->col_lower[x] > w_->col_lower[j]) return false;
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k) {
      const int32_t r = cm->index[k];
      const double c = cm->value[k];
      if (r == i || r == link || c == 0.0 || (lp_->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      const int32_t sr = lp_->row_sense[r];
      if ((lp_->row_flags[r] & BB_ROW_NONLINEAR) != 0 || sr == BB_SENSE_E ||
          (sr != BB_SENSE_L && sr != BB_SENSE_G) || c * sr < 0)
        return false;
    }
    lp_->row_sense[link] = BB_SENSE_E;
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper, ip_->col_to_int,
                           ip_->int_lower, ip_->int_upper, link, w_->col_nrows);
    return true;
  }

  // j leaves the integer list; the last slot takes its place.
  void make_continuous(int32_t j) {
    BbIpData* ip = ip_;
    const int32_t q = ip->col_to_int[j];
    const int32_t last = ip->nint - 1;
    if (q != last) {
      const int32_t c = ip->int_list[last];
      ip->int_list[q] = c;
      ip->int_lower[q] = ip->int_lower[last];
      ip->int_upper[q] = ip->int_upper[last];
      if (ip->int_aux != nullptr) ip->int_aux[q] = ip->int_aux[last];
      if (ip->int_flags != nullptr) ip->int_flags[q] = ip->int_flags[last];
      if (ip->pc_up != nullptr) ip->pc_up[q] = ip->pc_up[last];
      if (ip->pc_down != nullptr) ip->pc_down[q] = ip->pc_down[last];
      ip->col_to_int[c] = q;
    }
    ip->int_list[last] = -1;
    ip->col_to_int[j] = -1;
    --ip->nint;
    if (stats_ != nullptr) --stats_->int_cols;
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t i = cm->index[k];
      if (cm->value[k] == 0.0 || (lp_->row_flags[i] & BB_ROW_DROPPED) != 0) continue;
      if (lp_->row_type[i] != RC_NLP && lp_->row_type[i] != RC_SWITCH) lp_->row_type[i] = RC_MIXED;
    }
  }

  MipPresolveWork* w_;
  BbLpData* lp_;
  BbIpData* ip_;
  const MipParamBlock* p_;
  PresolveCounts* stats_;
  const uint8_t* done_;
  int32_t* mark_;
  std::vector<int32_t> marked_;
};

}  // namespace

PassResult mippre_integer_link_step(MipPresolveWork* work, const MipParamBlock* params,
                                    PresolveCounts* stats, int32_t j, const uint8_t* done,
                                    int32_t* mark) {
  if (work->lp->col_matrix == nullptr || work->lp->row_matrix == nullptr) return PASS_UNCHANGED;
  return IntegerLinkStep(work, params, stats, done, mark).run(j);
}
