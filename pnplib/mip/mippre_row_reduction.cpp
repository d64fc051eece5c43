// The basic row pass of the MIP presolve: one walk over the rows of the
// working copy, acting on each row from its activity records.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// What became of a singleton row.
enum class Singleton { kNothing, kRowLeft, kColumnLeft, kInfeasible, kNoMemory };

// What the activity records say about row i.
struct RowView {
  // The row's sense as stored in the working copy; it decides which of the sums below can prove
  // anything.
  int32_t sense;
  int32_t k;  // structural terms
  // Tells whether every structural term has a finite bound on the minimum side. Without it s_min
  // covers only part of the row and proves nothing, so the tests ask for this flag first;
  // max_complete does the same for s_max.
  bool min_complete;
  bool max_complete;
  // Right-hand side less the smallest activity; s_max is the same with the largest. For x + y <=
  // 10 with both columns in [0, 4], s_min is 10 and s_max is 10 - 8 = 2.
  double s_min;
  double s_max;
  // The smallest activity exceeds the largest by more than F, which only contradictory column
  // bounds can cause. It means something only when both sums are complete.
  bool crossing;
};

// An inequality counts one term more in row_nnz than it has structural terms, and that term is not
// finite on the side the sense leaves open. A <= row with three structural terms has row_nnz 4, so
// its minimum is complete at 4 finite terms and its maximum already at 3.
RowView view_row(const BbLpData* lp, int32_t i, double F) {
  RowView v{};
  v.sense = lp->row_sense[i];
  const int32_t nnz = lp->row_nnz[i];
  v.k = v.sense != BB_SENSE_E ? nnz - 1 : nnz;
  v.min_complete = lp->min_finite[i] == (v.sense == BB_SENSE_G ? nnz - 1 : nnz);
  v.max_complete = lp->max_finite[i] == (v.sense == BB_SENSE_L ? nnz - 1 : nnz);
  v.s_min = lp->rhs_minus_min[i];
  v.s_max = lp->rhs_minus_max[i];
  v.crossing = v.s_min < v.s_max - F;
  return v;
}

// The looser test: every row the decisive tests act on is first recomputed.
bool quick_test_fires(const RowView& v, double Z, double F) {
  const bool both = v.min_complete && v.max_complete;
  const bool flat = both && std::fabs(v.s_min - v.s_max) < Z;
  switch (v.sense) {
    case BB_SENSE_E: return both && (v.crossing || std::fabs(v.s_min - v.s_max) < Z);
    case BB_SENSE_L:
      // The redundancy threshold is wider here than in decisive_test: with F = 1e-6 a row fires
      // from s_max > -1e-7, while its removal needs s_max > -1e-8. A row near the limit is thus
      // judged on fresh sums.
      return (both && v.crossing) || (v.min_complete && v.s_min < -F) || flat ||
             (v.max_complete && v.s_max > -F / 10);
    case BB_SENSE_G:
      return (both && v.crossing) || (v.max_complete && v.s_max > F) || flat ||
             (v.min_complete && v.s_min < F / 10);
    default: return false;
  }
}

struct Tolerances {
  double Z, F, C, B, A, T;
};

// The row's sums alone decide: -1 infeasible, 1 redundant, 0 neither.
int decisive_test(const RowView& v, double rhs, const Tolerances& t) {
  const bool both = v.min_complete && v.max_complete;
  const bool flat = both && std::fabs(v.s_min - v.s_max) < t.Z;
  // With no structural term left the row compares 0 with its right-hand side, so the sums are not
  // needed: 0 <= -1 is infeasible, 0 <= 5 is redundant.
  if (v.k == 0) {
    const bool bad = (v.sense == BB_SENSE_E && std::fabs(rhs) > t.F) ||
                     (v.sense == BB_SENSE_L && rhs < -t.F) || (v.sense == BB_SENSE_G && rhs > t.F);
    return bad ? -1 : 1;
  }
  switch (v.sense) {
    case BB_SENSE_E:
      // An equality needs 0 to lie between s_max and s_min. It is never called redundant here
      // while it still has terms.
      if (both && (v.crossing || v.s_min < -t.F || v.s_max > t.F)) return -1;
      return 0;
    case BB_SENSE_L:
      if ((both && v.crossing) || (v.min_complete && v.s_min < -t.F)) return -1;
      // The infeasible cases have returned above, so a flat row, whose activity can hardly move,
      // holds everywhere. In x + y <= 10 with both columns in [0, 4], s_max = 2 shows that even
      // the largest activity fits.
      return flat || (v.max_complete && v.s_max > -t.C) ? 1 : 0;
    case BB_SENSE_G:
      if ((both && v.crossing) || (v.max_complete && v.s_max > t.F)) return -1;
      return flat || (v.min_complete && v.s_min < t.C) ? 1 : 0;
    default: return 0;
  }
}

// Holds the steps that change the model for one walk over the rows. Bounds, row flags, counts and
// activity sums live in the shared working copy, so a change made at one row is seen by the rows
// after it.
class RowReduction {
 public:
  RowReduction(MipPresolveWork* w, PresolveRecord* rec, const MipParamBlock* mip,
               PresolveCounts* stats, double* lower_copy, double* upper_copy)
      : w_(w), rec_(rec), stats_(stats), lp_(w->lp), lower_copy_(lower_copy),
        upper_copy_(upper_copy) {
    const double Z = mip->zeroTol, F = mip->feasTol;
    // In the order Z, F, C, B, A, T. With a feasTol of 1e-6, C is 1e-8 (redundancy) and B is 1e-6
    // (row residual of a rounded integer value).
    tol_ = {Z, F, std::min(F / 10, 1e-8), std::max(1e-6, F), std::max(Z, 1e-10), mip->intTol};
    const BbIpData* ip = w->intdata;
    // Without integer data the three pointers stay null and every column is handled as continuous.
    if (ip != nullptr) {
      col_to_int_ = ip->col_to_int;
      int_lower_ = ip->int_lower;
      int_upper_ = ip->int_upper;
    }
  }
  // The object owns the pattern that linearize builds, hence no copies: two owners would free it
  // twice.
  ~RowReduction() { lmatrix_free(&nl_pattern_); }
  RowReduction(const RowReduction&) = delete;
  RowReduction& operator=(const RowReduction&) = delete;

  const Tolerances& tol() const { return tol_; }

  void recompute(int32_t i) {
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper, col_to_int_,
                           int_lower_, int_upper_, i, w_->col_nrows);
  }

  // Row i is nonlinear only in columns that have left at fixed values: its
  // function at those values moves into the right-hand side. PASS_CHANGED
  // done, PASS_UNCHANGED not applicable, PASS_OUT_OF_MEMORY no pattern,
  // PASS_INFEASIBLE the evaluation failed.
  PassResult linearize(int32_t i, double* eval_point) {
    QuorvModel* model = rec_->nl_model;
    if (eval_point == nullptr || !(lp_->row_flags[i] & BB_ROW_NONLINEAR) ||
        rec_->nl_row_counts == nullptr || rec_->nl_row_counts[i] != 0 || model == nullptr ||
        model->fdeFunc == nullptr)
      return PASS_UNCHANGED;
    // Built at the first row that needs it and kept for the rest of the walk.
    if (nl_pattern_ == nullptr) {
      nl_pattern_ = lmatrix_from_model_nlp(model, 0);
      if (nl_pattern_ == nullptr) return PASS_OUT_OF_MEMORY;
    }
    std::fill(eval_point, eval_point + lp_->ncols, 0.0);
    if (i < nl_pattern_->nvec)
      for (int32_t e = nl_pattern_->start[i]; e < nl_pattern_->start[i + 1]; ++e) {
        const int32_t j = nl_pattern_->index[e];
        // A negative col_nrows marks a column that has left; its lower bound still holds the fixed
        // value. Live columns stay at 0, as the row does not depend on them nonlinearly. The
        // buffer needs room for ncols values.
        if (j >= 0 && j < lp_->ncols) eval_point[j] = w_->col_nrows[j] < 0 ? w_->col_lower[j] : 0.0;
      }
    double value = 0.0;
    int error = 0;
    model->fdeFunc(model, model->fdeData, 0, i, 1, eval_point, 1, nullptr, 0, &value, nullptr,
                   &error);
    if (error != 0) return PASS_INFEASIBLE;
    // With f = 4 at the fixed values, f(x) + 2y <= 10 becomes 2y <= 6. The sums are relative to
    // the right-hand side, so they must be recomputed before the row is viewed; with its flag
    // cleared it goes on through this same walk as a linear row.
    w_->row_rhs[i] -= value;
    lp_->row_flags[i] &= static_cast<int16_t>(~BB_ROW_NONLINEAR);
    if (lp_->row_nonlinear != nullptr)
      lp_->row_nonlinear[i] &= static_cast<uint8_t>(~BB_ROW_NONLINEAR);
    recompute(i);
    return PASS_CHANGED;
  }

  // A row with one structural term becomes a bound on its column and leaves.
  Singleton singleton(int32_t i, const RowView& v) {
    const LMatrix* rm = lp_->row_matrix;
    int32_t j = -1;
    double a = 0.0;
    // The row matrix can still hold zeroed entries and entries of columns that have left, so the
    // live one has to be searched for.
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      if (w_->col_nrows[c] >= 0 && rm->value[e] != 0.0) {
        j = c;
        a = rm->value[e];
        break;
      }
    }
    if (j < 0) return Singleton::kNothing;
    const double rhs = w_->row_rhs[i];
    double val = rhs / a;
    // The old bounds are saved before the setters overwrite them: the update calls at the end need
    // both old and new values.
    const double lo = w_->col_lower[j], up = w_->col_upper[j];
    const int32_t q = col_to_int_ != nullptr ? col_to_int_[j] : -1;
    const int32_t old_il = q >= 0 ? int_lower_[q] : 0, old_iu = q >= 0 ? int_upper_[q] : 0;
    const double F = tol_.F, T = tol_.T, B = tol_.B;
    if (v.sense == BB_SENSE_E) {
      if (val < lo - F || val > up + F) return Singleton::kInfeasible;
      val = std::min(std::max(val, lo), up);
      if (q >= 0 && std::fabs(val) < BB_INT_UP_INFINITE) {
        // Rounds to an integer within T, then checks the row itself, since a large coefficient
        // magnifies the rounding. With T = B = 1e-6, 2.9999999 becomes 3 for a = 1, but for a =
        // 1e6 the residual is 0.1 and the row is infeasible.
        const double r = val >= -T ? std::trunc(val + T) : std::trunc(val - T);
        if (std::fabs(r - val) > T || std::fabs(rhs - a * r) > B)
          return Singleton::kInfeasible;
        val = r;
        int_lower_[q] = int_upper_[q] = static_cast<int32_t>(r);
      }
      set_lower(j, val);
      set_upper(j, val);
    } else {
      // The sign s turns a >= row into a <= row, so s * a > 0 means an upper bound. For -2x >= -6,
      // s * a = 2 and the bound is x <= 3.
      const double s = v.sense == BB_SENSE_L ? 1.0 : -1.0;
      if (s * a > 0) {
        if (val < up) {
          if (val < lo - (std::fabs(lo) + 1) * F) return Singleton::kInfeasible;
          val = std::max(val, lo);
          if (q >= 0 && val < BB_INT_UP_INFINITE) {
            double r = std::floor(val);
            // An upper bound rounds down unless the next integer is within T and breaks the row by
            // less than B: with a = 1 and both at 1e-6, 2.9999999 gives 3 and 2.9 gives 2.
            if (val + T > r + 1 && s * (a * (r + 1) - rhs) < B) r += 1;
            int_upper_[q] = static_cast<int32_t>(r);
            val = r;
          }
          set_upper(j, val);
        }
      } else if (val > lo) {
        if (val > up + F) return Singleton::kInfeasible;
        val = std::min(val, up);
        if (q >= 0 && val > BB_INT_LO_INFINITE) {
          double r = std::floor(val);
          // A lower bound starts from the floor and moves up when that integer breaks the row or
          // lies more than T below the value: 2.4 gives 3, while 2.0000001 with a = -1 stays at 2.
          if (s * (a * r - rhs) > B || val - T > r) r += 1;
          int_lower_[q] = static_cast<int32_t>(r);
          val = r;
        }
        set_lower(j, val);
      }
    }
    // The row goes, also when no bound changed.
    --w_->col_nrows[j];
    lp_->row_flags[i] |= BB_ROW_DROPPED;
    --stats_->rows;
    --stats_->nonzeros;
    if (q >= 0) {
      if (w_->col_lower[j] != lo) bblpdata_change_int_lower(lp_, j, old_il, int_lower_[q]);
      if (w_->col_upper[j] != up) bblpdata_change_int_upper(lp_, j, old_iu, int_upper_[q]);
    } else {
      if (w_->col_lower[j] != lo) bblpdata_change_lower(lp_, j, lo, w_->col_lower[j]);
      if (w_->col_upper[j] != up) bblpdata_change_upper(lp_, j, up, w_->col_upper[j]);
    }
    // The bounds have met, so the column leaves too. This comes after the activity updates, which
    // still refer to it as a live column.
    if (std::fabs(w_->col_lower[j] - w_->col_upper[j]) < tol_.Z) {
      const int ok = q >= 0 ? mippresl_remove_column(w_, rec_, j, stats_, 1)
                            : mippresl_push_column_removed(w_, rec_, j, stats_);
      return ok == 0 ? Singleton::kNoMemory : Singleton::kColumnLeft;
    }
    return Singleton::kRowLeft;
  }

  // Lists the columns of row i that no other row holds and that are not
  // fixed or nonlinear; returns how many.
  int32_t own_columns(int32_t i, int32_t* list) const {
    const LMatrix* rm = lp_->row_matrix;
    int32_t count = 0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      if (rm->value[e] == 0.0 || w_->col_nrows[c] != 1) continue;
      if (!(std::fabs(w_->col_lower[c] - w_->col_upper[c]) > tol_.A)) continue;
      if (lp_->col_flags != nullptr && (lp_->col_flags[c] & BB_COL_NONLINEAR)) continue;
      list[count++] = c;
    }
    return count;
  }

 private:
  // Bounds are written through these two setters so that the caller's optional copies stay equal
  // to the working copy.
  void set_lower(int32_t j, double v) {
    w_->col_lower[j] = v;
    if (lower_copy_ != nullptr) lower_copy_[j] = v;
  }
  void set_upper(int32_t j, double v) {
    w_->col_upper[j] = v;
    if (upper_copy_ != nullptr) upper_copy_[j] = v;
  }

  MipPresolveWork* w_;
  PresolveRecord* rec_;
  PresolveCounts* stats_;
  BbLpData* lp_;
  double* lower_copy_;
  double* upper_copy_;
  Tolerances tol_{};
  const int32_t* col_to_int_ = nullptr;
  int32_t* int_lower_ = nullptr;
  int32_t* int_upper_ = nullptr;
  LMatrix* nl_pattern_ = nullptr;
};

}  // namespace

// Tries the steps from cheap to costly and stops at the first infeasible row, whose number goes
// into the result. A null eval_point turns linearization off; a nonzero probing leaves out
// doubletons and column merging.
PassResult mippre_row_reduction_pass(MipPresolveWork* work, PresolveRecord* record,
                                     const MipParamBlock* mip, PresolveCounts* stats,
                                     double* eval_point, int32_t* list_buffer, int probing,
                                     int allow_doubletons, double* lower_copy, double* upper_copy) {
  BbLpData* lp = work->lp;
  RowReduction pass(work, record, mip, stats, lower_copy, upper_copy);
  const Tolerances& tol = pass.tol();
  const int32_t m = lp->nrows;
  int changed = 0, removed = 0;
  for (int32_t i = 0; i < m; ++i) {
    const PassResult nl = pass.linearize(i, eval_point);
    if (nl == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (nl < 0) return pass_row_infeasible(i);
    if (nl == PASS_CHANGED) changed = 1;
    if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    // A free row bounds nothing: it leaves first.
    if (lp->row_sense[i] == BB_SENSE_FREE) {
      mippresl_remove_row(i, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      changed = 1;
      continue;
    }
    RowView v = view_row(lp, i, tol.F);
    // Stale sums may hide or fake a verdict, so they are refreshed first. The view is a copy of
    // the records and has to be taken again after that.
    if ((lp->row_flags[i] & BB_ROW_STALE) || quick_test_fires(v, tol.Z, tol.F)) {
      pass.recompute(i);
      v = view_row(lp, i, tol.F);
    }
    const int verdict = decisive_test(v, work->row_rhs[i], tol);
    if (verdict < 0) return pass_row_infeasible(i);
    if (verdict > 0) {
      mippresl_remove_row(i, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      changed = 1;
      continue;
    }
    if (v.k == 1) {
      switch (pass.singleton(i, v)) {
        case Singleton::kInfeasible: return pass_row_infeasible(i);
        case Singleton::kNoMemory: return PASS_OUT_OF_MEMORY;
        case Singleton::kColumnLeft: changed = removed = 1; break;
        case Singleton::kRowLeft: changed = 1; break;
        case Singleton::kNothing: break;
      }
      continue;
    }
    // A doubleton that was processed ends the work on this row; one left unchanged still goes on
    // to the merge step below.
    if (!probing && allow_doubletons && v.sense == BB_SENSE_E && v.k == 2 &&
        (work->level & MIPPRE_LEVEL_ELIMINATION)) {
      const int r = mippresl_process_doubleton_row(work, record, mip, stats, i, nullptr, nullptr);
      if (pass_ends(r)) return as_pass_result(r);
      if (r > PASS_UNCHANGED) {
        changed = removed = 1;
        continue;
      }
    }
    if (!probing && v.k >= 2) {
      const int32_t count = pass.own_columns(i, list_buffer);
      // Merging needs at least a pair of columns that occur in this row alone.
      if (count >= 2) {
        const int r = mipdub_merge_singleton_columns(work, record, mip, stats, count, list_buffer);
        // A ray of two columns (-2) proves no infeasibility, and this pass
        // reports every negative result as an infeasible row: the pair
        // stays for the search.
        if (r == PASS_UNBOUNDED) continue;
        if (pass_ends(r)) return as_pass_result(r);
        if (r != PASS_UNCHANGED) changed = removed = 1;
      }
    }
  }
  // A column that left through its row counts on top of the change.
  if (removed != 0) return PASS_AGAIN;
  return pass_changed_if(changed);
}
