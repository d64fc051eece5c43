// The disaggregation substitution of the variable-bound pass for a binary
// y, from the pass's row scan of y (mippre_vbound_scan.cpp). A column x
// that two of y's rows hold at 0 at the same side of y needs only one of
// them: it leaves the other, whose y coefficient moves by u*d (u the upper
// bound of x, d its coefficient there) so that the row reads the same at
// both values of y.
//
// First form, when y switches two or more columns through bound rows: for
// each switched column x that y's disaggregation rows push up, R is the
// first exact disaggregation row (class 19) of y that holds x; with R and
// x's bound row both holding x over y (or both over 1 - y beside a reverse
// bound row), x leaves R, its bound row keeping it at 0. One substitution
// per column.
//
// Second form, when the first did not run or changed nothing: for each
// column x on the sharing list that is not switched through two or more
// bound rows, the row kept is a loose row of zero right-hand side that
// holds x over y (class 20 or 27) when a row over y holds it besides, else
// the last exact row; x leaves every other bound row over y and exact row
// of y that holds it, a bound row emptying with it.
//
// y's coefficient v in a row losing x moves to v + u*d when the row holds
// x over y (v and d of opposite signs: the right-hand side stays) and to
// v - u*d over 1 - y (the right-hand side moves with v): the same for <=
// and >= rows. Before a row loses x both rows are read again from the
// copy, so that a stale row class changes nothing: the kept row must force
// x to 0 where the other did, and the other must be slack at its literal's
// 1 side. The point of the model stays as it is: nothing is recorded.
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
constexpr int8_t kForward = 2, kReverse = -2;

bool inequality(const BbLpData* lp, int32_t i) {
  return lp->row_sense[i] == BB_SENSE_L || lp->row_sense[i] == BB_SENSE_G;
}

bool finite(double v) { return v > -BB_INF_SUMS && v < BB_INF_SUMS; }

class Substitution {
 public:
  Substitution(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats,
               const VboundScan& scan, const uint8_t* done)
      : w_(w), lp_(w->lp), stats_(stats), scan_(scan), y_(scan.y), done_(done), tol_(p->zeroTol) {}

  PassResult run(int32_t level) {
    bool first_ran = false, changed = false;
    if (!scan_.pairs.empty() && (level & MIPPRE_LEVEL_TWO_RUNS) == 0 && scan_.disagg_rows > 0 &&
        !scan_.sharing.empty()) {
      first_ran = true;
      for (const int32_t x : scan_.sharing)
        if (x != y_ && scan_.col_mark[x] != 0) changed = first_form(x) || changed;
    }
    if (!scan_.sharing.empty() && (!first_ran || !changed))
      for (const int32_t x : scan_.sharing)
        if (x != y_ && scan_.col_mark[x] == 0) changed = second_form(x) || changed;
    return changed ? PASS_AGAIN : PASS_UNCHANGED;
  }

 private:
  // A row of x that the scan saw as one of y's, still live and an
  // inequality: its state, else 0.
  int8_t state(int32_t i, double a) const {
    if (a == 0.0 || (lp_->row_flags[i] & kRowSkip) != 0) return 0;
    if (done_ != nullptr && done_[i] != 0) return 0;
    if (!inequality(lp_, i)) return 0;
    return scan_.row_state[i];
  }

  // f(row, state, class, x's coefficient) for each row of x with a state.
  template <class F>
  void each_row(int32_t x, F f) const {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k) {
      const int32_t i = cm->index[k];
      const int8_t st = state(i, cm->value[k]);
      if (st != 0) f(i, st, lp_->row_type[i], cm->value[k]);
    }
  }

  // P counts the rows that hold a column over y, N those over 1 - y: its
  // exact rows by their state, its bound rows forward or reverse.
  static void tally(uint8_t cls, int8_t st, int32_t* P, int32_t* N) {
    if (cls == RC_DISAGG_EXACT || (cls == RC_SWITCH && (st == kForward || st == kReverse)))
      ++(st > 0 ? *P : *N);
  }

  bool first_form(int32_t x) {
    const LMatrix* cm = lp_->col_matrix;
    int32_t R = -1, P = 0, N = 0;
    double dR = 0.0;
    int8_t sR = 0;
    each_row(x, [&](int32_t i, int8_t st, uint8_t cls, double d) {
      if (cls == RC_DISAGG_EXACT) {
        // Further exact rows are not counted.
        if (R >= 0) return;
        R = i;
        dR = d;
        sR = st;
      }
      tally(cls, st, &P, &N);
    });
    if (R < 0 || !((P > 1 && sR > 0) || (N > 1 && sR < 0))) return false;
    for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k) {
      const int32_t i = cm->index[k];
      if (i == R || lp_->row_type[i] != RC_SWITCH || state(i, cm->value[k]) != kForward) continue;
      return take_out(R, x, dR, i);
    }
    return false;
  }

  bool second_form(int32_t x) {
    int32_t P = 0, N = 0, cpos = 0, cneg = 0, C = -1, K = -1;
    each_row(x, [&](int32_t i, int8_t st, uint8_t cls, double) {
      if (cls == RC_DISAGG_EXACT) {
        C = i;
        ++(st > 0 ? cpos : cneg);
      } else if ((cls == RC_BIN_MIN_TIGHT || cls == RC_DISAGG_LOOSE) &&
                 std::fabs(w_->row_rhs[i]) < tol_) {
        K = i;
      }
      tally(cls, st, &P, &N);
    });
    int32_t R = C;
    if (K >= 0 && P >= 1) {
      R = K;
      ++P;
      cneg = 0;
    }
    if (R < 0 || !((P > 1 && cneg == 0) || (N > 1 && cpos == 0))) return false;
    bool changed = false;
    each_row(x, [&](int32_t i, int8_t st, uint8_t cls, double d) {
      if (i == R || !((cls == RC_SWITCH && st == kForward) || cls == RC_DISAGG_EXACT)) return;
      changed = take_out(i, x, d, R) || changed;
    });
    return changed;
  }

  // Row i read in its <= orientation with y at yv: the least and largest
  // activity of its columns other than x and y (false when a column is
  // unbounded), x's coefficient and the right-hand side left for them.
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

  // Row R holds x, whose lower bound is 0, at 0 when y is at yv.
  bool forces_zero(int32_t R, int32_t x, double yv) const {
    if (w_->col_lower[x] != 0.0) return false;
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

  // x (coefficient d) leaves row i of y while row R keeps holding it. A
  // bound row loses y as well and empties.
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
  const VboundScan& scan_;
  int32_t y_;
  const uint8_t* done_;
  double tol_;
};

}  // namespace

void mippre_set_coefficient(BbLpData* lp, int32_t r, int32_t c, double v) {
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == c) rm->value[k] = v;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
    if (cm->index[k] == r) cm->value[k] = v;
}

PassResult mippre_disaggregation_substitution(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats, const VboundScan& scan,
                                              int32_t level, const uint8_t* done) {
  const BbLpData* lp = work->lp;
  if (lp->col_flags != nullptr && (lp->col_flags[scan.y] & BB_COL_NONLINEAR) != 0)
    return PASS_UNCHANGED;
  return Substitution(work, params, stats, scan, done).run(level);
}
