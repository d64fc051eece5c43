// The bound-tightening pass of the MIP presolve over a list of rows: a
// one-column row becomes a bound and leaves, a two-column equality goes to
// the doubleton routine, a row of at most ten columns tightens its columns'
// bounds from its activity range, and every row is tested for redundancy and
// infeasibility. With out arrays (probing) it only propagates and reports.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"

namespace {

// Walks a list of rows and draws from each one bounds for its columns, writing them into the
// shared work copy at once so that later rows build on them. The method row chooses the path by
// the number of columns without the slack: singleton_row, the doubleton routine or general, with
// test_row for rows that are still live. The setters keep the work bounds, their int32 copies and
// the cached row sums in step, so a bound must change through them. Out arrays turn off the row
// test and the follow-up of singletons.
constexpr double kBig = 1e8;
// Bounds a continuous column may take from the special cases of a row.
constexpr double kSpecialBound = 1e5;
// Columns with a coefficient up to this size get no bound from the row, as dividing by it would
// magnify rounding errors.
constexpr double kTinyCoef = 1e-8;
// Rows with more column terms are only tested.
constexpr int32_t kMaxTightenTerms = 10;

// One object serves a whole pass. It borrows the caller's pointers and gathers in changed whether
// a bound moved or a row left.
class Tighten {
 public:
  Tighten(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* params,
          PresolveCounts* counts, double* out_lower, double* out_upper, int32_t* out_count,
          int32_t* out_list, int32_t* merge_list, int32_t list_capacity, int mark)
      : w_(w), lp_(w->lp), ip_(w->intdata), rec_(record), par_(params), counts_(counts),
        outL_(out_lower), outU_(out_upper), outCount_(out_count), outList_(out_list),
        merge_(merge_list), cap_(list_capacity), mark_(mark) {
    inttol_ = params->intTol;
    feas_ = params->feasTol;
    zero_ = params->zeroTol;
    // Integer rounding and the row violation it may cause are judged with at least 1e-5, even when
    // the parameters are tighter.
    itol_ = std::max(inttol_, 1e-5);
    ftol_ = std::max(feas_, 1e-5);
  }

  int row(int32_t i);
  bool changed = false;

 private:
  int32_t int_index(int32_t j) const {
    return ip_ != nullptr && ip_->col_to_int != nullptr ? ip_->col_to_int[j] : -1;
  }
  // Integer columns are measured against the int32 limits, so a bound at such a limit counts as
  // infinite although it is an ordinary double.
  bool lfin(int32_t j) const {
    return int_index(j) >= 0 ? w_->col_lower[j] > BB_INT_LO_INFINITE
                             : w_->col_lower[j] > -BB_INF_SUMS;
  }
  bool ufin(int32_t j) const {
    return int_index(j) >= 0 ? w_->col_upper[j] < BB_INT_UP_INFINITE
                             : w_->col_upper[j] < BB_INF_SUMS;
  }
  // The cached sums are told the old bound, read from the work copy, so that call must come before
  // the overwrite.
  void set_lower(int32_t j, double v) {
    bblpdata_change_lower(lp_, j, w_->col_lower[j], v);
    w_->col_lower[j] = v;
  }
  void set_upper(int32_t j, double v) {
    bblpdata_change_upper(lp_, j, w_->col_upper[j], v);
    w_->col_upper[j] = v;
  }
  // Both copies of an integer bound are written together; otherwise the int32 tests and the double
  // comparisons would disagree.
  void set_int_lower(int32_t j, int32_t v) {
    const int32_t k = int_index(j);
    bblpdata_change_int_lower(lp_, j, ip_->int_lower[k], v);
    ip_->int_lower[k] = v;
    w_->col_lower[j] = v;
  }
  void set_int_upper(int32_t j, int32_t v) {
    const int32_t k = int_index(j);
    bblpdata_change_int_upper(lp_, j, ip_->int_upper[k], v);
    ip_->int_upper[k] = v;
    w_->col_upper[j] = v;
  }
  // A continuous column fixed at its lower bound leaves with its value.
  int remove_fixed_continuous(int32_t j) {
    mippresl_append_out(outCount_, outList_, j, mark_);
    return mippresl_push_column_removed(w_, rec_, j, counts_) == 0 ? 3 : 0;
  }
  int fix_if_fixed(int32_t j);
  int remove_row(int32_t i);
  int singleton_row(int32_t i, bool* toTest);
  int general(int32_t i);
  int test_row(int32_t i);

  MipPresolveWork* w_;
  BbLpData* lp_;
  BbIpData* ip_;
  PresolveRecord* rec_;
  const MipParamBlock* par_;
  PresolveCounts* counts_;
  double* outL_;
  double* outU_;
  int32_t* outCount_;
  int32_t* outList_;
  int32_t* merge_;
  int32_t cap_;
  int mark_;
  double inttol_, feas_, zero_, itol_, ftol_;
};

// Removes column j when its bounds met.
int Tighten::fix_if_fixed(int32_t j) {
  // A column that is already gone is left alone, so the call may follow a step that could have
  // removed it.
  if (w_->col_nrows[j] < 0 || !(std::fabs(w_->col_lower[j] - w_->col_upper[j]) < zero_)) return 0;
  if (int_index(j) >= 0) {
    if (mippresl_remove_column(w_, rec_, j, counts_, 1) == 0) return 3;
    mippresl_append_out(outCount_, outList_, j, mark_);
    return 0;
  }
  // Closes a gap below zeroTol, so that the column leaves with one exact value.
  set_upper(j, w_->col_lower[j]);
  return remove_fixed_continuous(j);
}

// A redundant row leaves; without out arrays its columns left with one row
// are followed up.
int Tighten::remove_row(int32_t i) {
  const int r = mippresl_remove_row(i, w_, counts_, outL_ == nullptr ? 1 : 0, cap_, merge_,
                                    outCount_, outList_, mark_);
  changed = true;
  return r;
}

// The row leaves when its content has passed wholly into the bounds of its column. It stays, with
// toTest set, when its bound is too large to take over or when the rounded integer bound still
// violates it by more than feasTol.
int Tighten::singleton_row(int32_t i, bool* toTest) {
  *toTest = false;
  const LMatrix* rm = lp_->row_matrix;
  int32_t j = -1;
  double a = 0.0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    if (w_->col_nrows[rm->index[e]] >= 0 && rm->value[e] != 0.0) {
      j = rm->index[e];
      a = rm->value[e];
      break;
    }
  }
  if (j < 0) return 0;
  const double l = w_->col_lower[j], u = w_->col_upper[j];
  const double b = w_->row_rhs[i], x = b / a;
  const int32_t s = lp_->row_sense[i];
  const bool integer = int_index(j) >= 0;
  bool redundant = true;
  if (s == BB_SENSE_E) {
    if (x > u + feas_ || x < l - feas_) return -1;
    // A value outside the bounds by no more than feasTol is moved onto the nearer bound.
    const double v = std::min(std::max(x, l), u);
    if (!integer) {
      set_upper(j, v);
      set_lower(j, v);
    } else {
      // For 2x = 7 the value 3.5 truncates to 3, and the gap of 0.5 proves an integer column
      // infeasible. The residual of the row is checked too, because a large coefficient turns a
      // small gap into a large violation.
      const double wv = v >= 0 ? std::trunc(v + inttol_) : std::trunc(v - inttol_);
      const int32_t k = int_index(j);
      if (std::fabs(wv - v) > inttol_ || std::fabs(b - a * wv) > feas_ || wv < ip_->int_lower[k] ||
          wv > ip_->int_upper[k])
        return -1;
      set_int_upper(j, static_cast<int32_t>(wv));
      set_int_lower(j, static_cast<int32_t>(wv));
    }
  } else if (a * s > 0) {
    // The row bounds x_j from above.
    if (l <= x && x < u && std::fabs(x) > kBig) {
      const int r = fix_if_fixed(j);
      if (r != 0) return r;
      *toTest = true;
      return 0;
    }
    if (x < l - feas_) return -1;
    if (!(x >= u - zero_)) {
      const double v = std::max(l, x);
      if (!integer) {
        set_upper(j, v);
      } else {
        double wv = std::floor(v);
        // Rounds down, but accepts the next integer when v is just short of it and the row nearly
        // holds there: 3x <= 8.999999 gives 2.9999997, and x = 3 violates the row by only 1e-6, so
        // the bound is 3.
        if (v + itol_ > wv + 1 && s * (a * (wv + 1) - b) < ftol_) wv += 1;
        // The looser rounding may exceed feasTol, and then the bound alone does not replace the
        // row.
        redundant = s * (a * wv - b) <= feas_;
        if (wv < ip_->int_upper[int_index(j)]) set_int_upper(j, static_cast<int32_t>(wv));
      }
    }
  } else {
    // The row bounds x_j from below.
    if (l < x && x <= u && std::fabs(x) > kBig) {
      const int r = fix_if_fixed(j);
      if (r != 0) return r;
      *toTest = true;
      return 0;
    }
    if (x > u + feas_) return -1;
    if (!(x <= l + zero_)) {
      const double v = std::min(u, x);
      if (!integer) {
        set_lower(j, v);
      } else {
        // Rounds up with the same tolerance, then lets the row correct the result. With both
        // tolerances at 1e-5, 1000x >= 3000.005 gives 3.000005, which first becomes 3; the row is
        // violated there by 0.005, so the bound is raised to 4.
        double wv = std::floor(v);
        if (v - itol_ > wv) wv += 1;
        double viol = s * (a * wv - b);
        if (viol > ftol_) {
          wv += 1;
          viol = s * (a * wv - b);
        }
        redundant = viol <= feas_;
        if (wv > ip_->int_lower[int_index(j)]) set_int_lower(j, static_cast<int32_t>(wv));
      }
    }
  }
  const int r = fix_if_fixed(j);
  if (r != 0) return r;
  if (!redundant) {
    *toTest = true;
    return 0;
  }
  const int rr = remove_row(i);
  if (rr < 0 || rr > 2) return rr;
  if (outL_ != nullptr) {
    // Reached only when the row has left, so a row that stays reports nothing here.
    outL_[j] = w_->col_lower[j];
    outU_[j] = w_->col_upper[j];
  }
  return 0;
}

// Each column is limited by what the right-hand side leaves after the extreme activity of the
// others. For 3x + 2y <= 13 with integer x, y >= 1, smin is 13 - 5 = 8; adding back the 3 of x
// gives 11, and 11 / 3 = 3.67 becomes x <= 3.
int Tighten::general(int32_t i) {
  if (lp_->row_flags[i] & BB_ROW_STALE)
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper,
                           ip_ != nullptr ? ip_->col_to_int : nullptr,
                           ip_ != nullptr ? ip_->int_lower : nullptr,
                           ip_ != nullptr ? ip_->int_upper : nullptr, i, w_->col_nrows);
  const int32_t n = lp_->row_nnz[i], s = lp_->row_sense[i];
  // A side is of use with at most one infinite term, since the column owning that term can still
  // be bounded by the rest. With two, each column faces an infinite rest.
  const bool fromMin = s >= 0 && lp_->min_finite[i] >= n - 1;
  const bool fromMax = s <= 0 && lp_->max_finite[i] >= n - 1;
  if (!fromMin && !fromMax) return 0;
  // These copies are not renewed while the loop moves bounds. They stay valid because bounds only
  // tighten here, so older sums merely give weaker limits, and they match the bounds a column
  // still has when its turn comes.
  const int32_t cmin = lp_->min_finite[i], cmax = lp_->max_finite[i];
  const double smin = lp_->rhs_minus_min[i], smax = lp_->rhs_minus_max[i];
  const LMatrix* rm = lp_->row_matrix;
  int32_t nInt = 0, nBin = 0, nCont = 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t j = rm->index[e];
    if (w_->col_nrows[j] == -1 || w_->col_lower[j] == w_->col_upper[j]) continue;
    if (int_index(j) >= 0) {
      ++nInt;
      if (w_->col_lower[j] == 0.0 && w_->col_upper[j] == 1.0) ++nBin;
    } else {
      ++nCont;
    }
  }
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t j = rm->index[e];
    const double a = rm->value[e];
    if (w_->col_nrows[j] <= 0 || !(std::fabs(a) > kTinyCoef)) continue;
    if (w_->col_lower[j] == w_->col_upper[j]) continue;
    const double l = w_->col_lower[j], u = w_->col_upper[j];
    const bool lf = lfin(j), uf = ufin(j);
    int32_t cmn = cmin, cmx = cmax;
    double smn = smin, smx = smax;
    if (lf) {
      // The sums have the column's finite terms subtracted, so adding a term back yields the sum
      // of the others. An infinite bound was not counted and needs no correction.
      if (a > 0) { smn += a * l; --cmn; } else { smx += a * l; --cmx; }
    }
    if (uf) {
      if (a > 0) { smx += a * u; --cmx; } else { smn += a * u; --cmn; }
    }
    // Taking a huge finite term of the column back out of the stored sums
    // leaves rounding noise of its size where the other terms were (a bound
    // of 1e20 is finite in the sums): the other terms are summed afresh.
    if ((lf && std::fabs(a * l) >= kBig) || (uf && std::fabs(a * u) >= kBig)) {
      int32_t terms = 0, maxf = 0, minf = 0;
      double fmax = 0.0, fmin = 0.0, coef = 0.0;
      bblpdata_row_activity_sums(lp_, w_->row_rhs, w_->col_lower, w_->col_upper,
                                 ip_ != nullptr ? ip_->col_to_int : nullptr,
                                 ip_ != nullptr ? ip_->int_lower : nullptr,
                                 ip_ != nullptr ? ip_->int_upper : nullptr, i, w_->col_nrows, j,
                                 &terms, &maxf, &minf, &fmax, &fmin, &coef);
      smn = fmin;
      smx = fmax;
      // The tests below ask only whether all other terms are finite, so the fresh counts become n
      // - 1 for yes and -1, which cannot match, for no.
      cmn = minf == terms ? n - 1 : -1;
      cmx = maxf == terms ? n - 1 : -1;
    }
    // Dividing by a negative a turns the inequality round, so the upper limit then comes from the
    // maximum side: -2x + y = 4 with y <= 10 gives smx = -6 and x <= 3.
    const double up = a > 0 ? smn / a : smx / a;
    const double lo = a > 0 ? smx / a : smn / a;
    // The slack is among the counted terms, and its infinite end blocks the direction in which an
    // inequality implies nothing. A limit for a column without a bound must also stay within 1e8.
    const bool upOk = (a > 0 ? cmn : cmx) == n - 1 && (uf ? up <= u : up < kBig);
    const bool loOk = (a > 0 ? cmx : cmn) == n - 1 && (lf ? lo >= l : lo > -kBig);
    const bool integer = int_index(j) >= 0;
    // Used for continuous columns: either j is the row's only unfixed continuous column and has no
    // other row, or the row's single unfixed integer column is binary.
    const bool special = (nCont == 1 && w_->col_nrows[j] == 1) || (nInt == 1 && nBin == 1);
    if (loOk && lo > l + feas_) {
      if (integer) {
        double wv = std::floor(lo);
        // Rounds up unless lo exceeds an integer by no more than itol_: 2.000001 stays at 2, while
        // 2.3 becomes 3.
        if (lo - itol_ > wv) wv += 1;
        const int32_t k = int_index(j);
        if (wv > ip_->int_lower[k]) {
          set_int_lower(j, static_cast<int32_t>(wv));
          changed = true;
          if (ip_->int_lower[k] == ip_->int_upper[k]) {
            if (mippresl_remove_column(w_, rec_, j, counts_, 1) == 0) return 3;
            mippresl_append_out(outCount_, outList_, j, mark_);
            continue;
          }
        }
      } else if ((lf && std::fabs(lo - u) < feas_) || (lo > -kSpecialBound && special)) {
        // A continuous column takes the limit only if it meets the opposite bound, which fixes the
        // column, or in the special case when it lies above -1e5. Taking it ends the scan of this
        // row.
        set_lower(j, lo);
        if (std::fabs(lo - u) < feas_ && remove_fixed_continuous(j) != 0) return 3;
        changed = true;
        return 0;
      }
    }
    if (w_->col_nrows[j] < 0) continue;
    // The bounds are read again, because the step above may have raised the lower one.
    const double l2 = w_->col_lower[j], u2 = w_->col_upper[j];
    if (upOk && up < u2 - feas_) {
      if (integer) {
        double wv = std::floor(up);
        // The mirror of the rounding above: 4.999999 becomes 5, while 4.7 becomes 4.
        if (wv + 1 < up + itol_) wv += 1;
        const int32_t k = int_index(j);
        if (wv < ip_->int_upper[k]) {
          set_int_upper(j, static_cast<int32_t>(wv));
          changed = true;
          if (ip_->int_lower[k] == ip_->int_upper[k]) {
            if (mippresl_remove_column(w_, rec_, j, counts_, 1) == 0) return 3;
            mippresl_append_out(outCount_, outList_, j, mark_);
          }
        }
      } else if ((lf && std::fabs(up - l2) < feas_) || (up < kSpecialBound && special)) {
        set_upper(j, up);
        if (std::fabs(up - l2) < feas_) {
          set_upper(j, w_->col_lower[j]);
          if (remove_fixed_continuous(j) != 0) return 3;
        }
        changed = true;
      }
    }
  }
  return 0;
}

int Tighten::test_row(int32_t i) {
  if (outL_ != nullptr || (lp_->row_flags[i] & BB_ROW_DROPPED)) return 0;
  // The activity check relies on the cached sums, so a stale row is renewed first.
  if (lp_->row_flags[i] & BB_ROW_STALE)
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper,
                           ip_ != nullptr ? ip_->col_to_int : nullptr,
                           ip_ != nullptr ? ip_->int_lower : nullptr,
                           ip_ != nullptr ? ip_->int_upper : nullptr, i, w_->col_nrows);
  const int t = mippresl_check_row_activity(lp_, i, feas_, zero_);
  if (t < 0) return -1;
  if (t == 1) return remove_row(i);
  return 0;
}

int Tighten::row(int32_t i) {
  if (lp_->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return 0;
  const int32_t n = lp_->row_nnz[i], s = lp_->row_sense[i];
  // row_nnz includes the slack of an inequality, which is taken off here: x + y <= 4 has n = 3 and
  // k = 2.
  const int32_t k = n - std::abs(s);
  int r = 0;
  if (k == 1) {
    bool toTest = false;
    r = singleton_row(i, &toTest);
    // A one-column row that has left needs no test; one that must stay goes on to test_row.
    if (r != 0 || !toTest) return r;
  } else if (s == BB_SENSE_E && n == 2) {
    r = mippresl_process_doubleton_row(w_, rec_, par_, counts_, i, outL_, outU_);
    if (r < 0 || r > 2) return r;
    // A two-column equality that the doubleton routine left alone is tightened like any other
    // short row.
    if (r == 0 && k <= kMaxTightenTerms) r = general(i);
    else changed = true;
  } else if (k <= kMaxTightenTerms) {
    r = general(i);
  }
  if (r != 0) return r;
  return test_row(i);
}

}  // namespace

int mippresl_tighten_bounds_pass(MipPresolveWork* work, PresolveRecord* record,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t row_count, const int32_t* rows, double* out_lower,
                                 double* out_upper, int32_t* out_count, int32_t* out_list,
                                 int32_t* merge_list, int32_t list_capacity, int mark) {
  Tighten pass(work, record, params, counts, out_lower, out_upper, out_count, out_list,
               merge_list, list_capacity, mark);
  // Rows are taken in list order on live data, so the order can influence which bounds are found.
  // A row dropped by an earlier one is skipped in row.
  for (int32_t t = 0; t < row_count; ++t) {
    const int r = pass.row(rows[t]);
    if (r != 0) return r;
  }
  return pass.changed ? 1 : 0;
}
