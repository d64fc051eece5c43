// The held-row step of the variable-bound pass for a binary y: a column x
// that y switches through several of its rows needs only one of them to
// hold it at 0. Over y's rows, a bound row x <= u*y (u the upper bound of
// x) or an exact disaggregation row c*x + ... <= B*y is redundant at the
// literal's 1 side, so x may leave it while a kept row of the same
// literal, a disaggregation row or a loose row with a zero right-hand
// side, still forces x to 0 at the literal's 0 side. A bound row that
// loses x loses y with it and empties; a disaggregation row keeps the
// rest with B lowered by c*u. The tallies of the rows that hold x for
// each literal decide which column is worth it; before a row loses x the
// step reads both rows again from the copy: the kept one must force x to
// 0 where the other did, and the other must be slack at its literal's 1
// side, so stale row classes and rows over the other literal change
// nothing. The point of the model stays as it is: nothing is recorded.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

// How row i stands to y: a bound row of a switched column over y
// (kForward); a bound row or a disaggregation row over 1 - y (kReverse);
// any other row of y, disaggregation rows over y among them (kSeen).
enum RowState : int8_t { kNone = 0, kSeen = 1, kForward = 2, kReverse = -2 };

bool inequality(const BbLpData* lp, int32_t i) {
  return lp->row_sense[i] == BB_SENSE_L || lp->row_sense[i] == BB_SENSE_G;
}

bool finite(double v) { return v > -BB_INF_SUMS && v < BB_INF_SUMS; }

class HeldRows {
 public:
  HeldRows(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats, int32_t y,
           const uint8_t* done)
      : w_(w), lp_(w->lp), stats_(stats), y_(y), done_(done), tol_(p->zeroTol) {}

  PassResult run() {
    scan_switch_rows();
    if (sharing_.empty()) return PASS_UNCHANGED;
    bool changed = false;
    for (const int32_t x : sharing_)
      if (x != y_ && !marked(x) && w_->col_nrows[x] >= 2) changed = column(x) || changed;
    return changed ? PASS_AGAIN : PASS_UNCHANGED;
  }

 private:
  bool usable(int32_t i) const {
    return (lp_->row_flags[i] & kRowSkip) == 0 && (done_ == nullptr || done_[i] == 0);
  }
  // The first live column of row i other than y, with its coefficient.
  int32_t other_column(int32_t i, double* b) const {
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      if (c == y_ || rm->value[k] == 0.0 || w_->col_nrows[c] < 0) continue;
      *b = rm->value[k];
      return c;
    }
    return -1;
  }

  RowState state_of(int32_t i) const {
    const auto it =
        std::lower_bound(states_.begin(), states_.end(), i,
                         [](const std::pair<int32_t, RowState>& e, int32_t r) { return e.first < r; });
    return it != states_.end() && it->first == i ? it->second : kNone;
  }
  bool marked(int32_t x) const {
    return std::find(marks_.begin(), marks_.end(), x) != marks_.end();
  }

  // The states of y's rows, the columns its bound rows switch (marked while
  // they are two or more) and, in order of first sight, the columns its
  // disaggregation rows and loose rows of zero right-hand side push up.
  void scan_switch_rows() {
    const LMatrix* cm = lp_->col_matrix;
    const LMatrix* rm = lp_->row_matrix;
    std::vector<int32_t> seen;
    for (int32_t k = cm->start[y_]; k < cm->start[y_ + 1]; ++k) {
      const int32_t i = cm->index[k];
      const double a = cm->value[k];
      if (a == 0.0 || !usable(i)) continue;
      const int32_t s = lp_->row_sense[i];
      const uint8_t cls = lp_->row_type[i];
      const double rhs = w_->row_rhs[i];
      RowState st = kSeen;
      if (cls == RC_SWITCH && inequality(lp_, i)) {
        double b = 0.0;
        const int32_t x = other_column(i, &b);
        if (x >= 0 && !marked(x)) {
          const double u = w_->col_upper[x], l = w_->col_lower[x];
          if (rhs == 0.0 && a * s < 0 && b * s > 0 && u < BB_INF_SUMS && l >= 0 &&
              std::fabs(a / b + u) < tol_) {
            st = kForward;
            marks_.push_back(x);
          } else if (a * s > 0 && b * s > 0 && !integer(x) && u < BB_INF_SUMS && l > -100 &&
                     std::fabs(rhs - a) < tol_ && std::fabs(u - rhs / b) < tol_) {
            st = kReverse;
          }
        }
      } else if (cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE ||
                 (cls == RC_BIN_MIN_TIGHT && std::fabs(rhs) < tol_)) {
        st = s * a <= 0 ? kSeen : kReverse;
        for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
          const int32_t c = rm->index[q];
          if (c != y_ && w_->col_nrows[c] >= 2 && s * rm->value[q] > 0) seen.push_back(c);
        }
      }
      states_.emplace_back(i, st);
    }
    std::sort(states_.begin(), states_.end());
    // One bound row alone does not make its column one of y's switched set.
    if (marks_.size() == 1) marks_.clear();
    std::vector<std::pair<int32_t, int32_t>> first;  // (column, first sight)
    for (size_t q = 0; q < seen.size(); ++q) first.emplace_back(seen[q], static_cast<int32_t>(q));
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end(),
                            [](const auto& l, const auto& r) { return l.first == r.first; }),
                first.end());
    std::sort(first.begin(), first.end(),
              [](const auto& l, const auto& r) { return l.second < r.second; });
    for (const auto& f : first) sharing_.push_back(f.first);
  }

  bool integer(int32_t c) const {
    const BbIpData* ip = w_->intdata;
    return ip != nullptr && ip->col_to_int != nullptr && ip->col_to_int[c] >= 0;
  }

  // x's rows shared with y, tallied: the rows that hold x over y (P) and
  // over 1 - y (N), the disaggregation rows among them (Cpos, Cneg), the
  // last disaggregation row C and the loose row K. The kept row R is K when
  // a row over y holds x besides it, else C.
  bool column(int32_t x) {
    const LMatrix* cm = lp_->col_matrix;
    int32_t P = 0, N = 0, cpos = 0, cneg = 0, C = -1, K = -1;
    for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k) {
      const int32_t i = cm->index[k];
      const RowState st = state_of(i);
      if (cm->value[k] == 0.0 || st == kNone || !usable(i) || !inequality(lp_, i)) continue;
      const uint8_t cls = lp_->row_type[i];
      if (cls == RC_DISAGG_EXACT) {
        C = i;
        if (st > 0) {
          ++P;
          ++cpos;
        } else {
          ++N;
          ++cneg;
        }
      } else if ((cls == RC_BIN_MIN_TIGHT || cls == RC_DISAGG_LOOSE) &&
                 std::fabs(w_->row_rhs[i]) < tol_) {
        K = i;
      } else if (cls == RC_SWITCH && st == kForward) {
        ++P;
      } else if (cls == RC_SWITCH && st == kReverse) {
        ++N;
      }
    }
    int32_t R = C;
    if (K >= 0 && P >= 1) {
      R = K;
      ++P;
      cneg = 0;
    }
    if (R < 0 || !((P > 1 && cneg == 0) || (N > 1 && cpos == 0))) return false;
    bool changed = false;
    for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k) {
      const int32_t i = cm->index[k];
      const RowState st = state_of(i);
      if (i == R || cm->value[k] == 0.0 || st == kNone || !usable(i) || !inequality(lp_, i))
        continue;
      const uint8_t cls = lp_->row_type[i];
      if (!((cls == RC_SWITCH && st == kForward) || cls == RC_DISAGG_EXACT)) continue;
      changed = take_out(i, x, cm->value[k], R) || changed;
    }
    return changed;
  }

  // Row i read in its <= orientation with y at yv: the least activity of
  // its columns other than x and y (false when one is unbounded that way),
  // x's coefficient and the right-hand side left for them.
  bool read_at(int32_t i, int32_t x, double yv, double* rest_min, double* rest_max, double* ox,
               double* room) const {
    const LMatrix* rm = lp_->row_matrix;
    const double o = lp_->row_sense[i] == BB_SENSE_G ? -1.0 : 1.0;
    *rest_min = *rest_max = *ox = 0.0;
    *room = o * w_->row_rhs[i];
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      const double a = o * rm->value[k];
      if (a == 0.0 || w_->col_nrows[c] < 0) continue;
      if (c == y_) {
        *room -= a * yv;
        continue;
      }
      const double l = w_->col_lower[c], u = w_->col_upper[c];
      if (!finite(l) || !finite(u)) return false;
      if (c == x) {
        *ox = a;
        continue;
      }
      *rest_min += std::fmin(a * l, a * u);
      *rest_max += std::fmax(a * l, a * u);
    }
    return true;
  }

  // Row R forces x to 0 (or below) when y is at yv.
  bool forces_zero(int32_t R, int32_t x, double yv) const {
    double lo = 0, hi = 0, ox = 0, room = 0;
    if (!read_at(R, x, yv, &lo, &hi, &ox, &room) || !(ox > 0)) return false;
    return (room - lo) / ox <= tol_;
  }

  // Row i is slack at every point of the bounds when y is at yv.
  bool slack_at(int32_t i, int32_t x, double yv) const {
    double lo = 0, hi = 0, ox = 0, room = 0;
    if (!read_at(i, x, yv, &lo, &hi, &ox, &room)) return false;
    const double u = w_->col_upper[x], l = w_->col_lower[x];
    return hi + std::fmax(ox * l, ox * u) <= room + tol_ * std::fmax(1.0, std::fabs(room));
  }

  // x (coefficient d) leaves row i of y, whose own coefficient v moves by
  // u*d so that the row reads the same at both values of y: over y (v and
  // d of opposite signs) the right-hand side stays, over 1 - y it moves
  // with v. A bound row loses y as well and empties.
  bool take_out(int32_t i, int32_t x, double d, int32_t R) {
    const LMatrix* rm = lp_->row_matrix;
    const bool bound_row = lp_->row_type[i] == RC_SWITCH;
    double v = 0.0;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t c = rm->index[k];
      if (c == y_) v = rm->value[k];
      // A bound row empties: it must hold x and y alone.
      if (bound_row && c != x && c != y_ && rm->value[k] != 0.0 && w_->col_nrows[c] >= 0)
        return false;
    }
    if (!(std::fabs(v) > tol_)) return false;
    const bool over_y = v * d < 0;
    const double zero_side = over_y ? 0.0 : 1.0;
    if (!forces_zero(R, x, zero_side) || !slack_at(i, x, 1.0 - zero_side)) return false;
    const double u = w_->col_upper[x];
    const double v2 = over_y ? v + u * d : v - u * d;
    drop_entry(i, x);
    if (!over_y) w_->row_rhs[i] += v2 - v;
    if (bound_row || std::fabs(v2) < tol_) {
      drop_entry(i, y_);
      if (bound_row) {
        w_->row_rhs[i] = 0.0;
        lp_->row_type[i] = RC_REDUNDANT;
      }
    } else {
      mippre_set_coefficient(lp_, i, y_, v2);
    }
    if ((lp_->row_flags[i] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
    lp_->row_flags[i] |= BB_ROW_STALE;
    return true;
  }

  void drop_entry(int32_t i, int32_t c) {
    mippre_set_coefficient(lp_, i, c, 0.0);
    --w_->col_nrows[c];
    --lp_->row_nnz[i];
    if (stats_ != nullptr) --stats_->nonzeros;
  }

  MipPresolveWork* w_;
  BbLpData* lp_;
  PresolveCounts* stats_;
  int32_t y_;
  const uint8_t* done_;
  double tol_;
  std::vector<std::pair<int32_t, RowState>> states_;  // y's rows, by row
  std::vector<int32_t> marks_;                         // columns of y's bound rows
  std::vector<int32_t> sharing_;
};

}  // namespace

PassResult mippre_empty_held_bound_rows(MipPresolveWork* work, const MipParamBlock* params,
                                        PresolveCounts* stats, int32_t y, const uint8_t* done) {
  const BbLpData* lp = work->lp;
  if (lp->col_flags != nullptr && (lp->col_flags[y] & BB_COL_NONLINEAR) != 0)
    return PASS_UNCHANGED;
  return HeldRows(work, params, stats, y, done).run();
}
