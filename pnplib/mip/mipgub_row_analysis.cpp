// One row analysed against the GUB rows its binaries lie in: the row's
// columns covered greedily by GUB rows (at most one literal of a group is
// true, exactly one for an equality), activity bounds derived from that
// partition, and the group reasoning, bound tightening and coefficient
// tightening run on them. GUB rows that follow from the row leave, and
// two-literal GUB rows that the row forces become equalities.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

constexpr double kInf = MIPGUB_HUGE_BOUND;
// Rebuilds of one row's context within one analysis (each follows a fixing
// or a GUB row made an equality).
constexpr int kMaxRebuilds = 8;

bool live(const BbLpData* lp, int32_t row) { return (lp->row_flags[row] & BB_ROW_DROPPED) == 0; }

struct Member {
  int32_t col;
  double e;
};

class RowAnalysis {
 public:
  RowAnalysis(GubPassState* ps, GubRowContext* cx, int32_t r, int late_mode)
      : ps_(ps), cx_(cx), w_(ps->work), lp_(ps->work->lp), r_(r), late_(late_mode) {}

  // Clears group_of over the row's positions.
  void clear() {
    for (int32_t q = 0; q < cx_->len; ++q) ps_->group_of[cx_->row_cols[q]] = 0;
  }

  // The row's context: the positions, the greedy cover and the single
  // groups. 0 go on, or a result to return (the marks cleared).
  int build(PassResult* result) {
    GubRowContext& cx = *cx_;
    const LMatrix* rm = lp_->row_matrix;
    const int32_t m = lp_->nrows;
    cx.r = r_;
    cx.len = 0;
    cx.row_cols.clear();
    cx.row_vals.clear();
    cx.row_slot.clear();
    for (int32_t k = rm->start[r_]; k < rm->start[r_ + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
      cx.row_cols.push_back(j);
      cx.row_vals.push_back(a);
      cx.row_slot.push_back(k);
    }
    cx.len = static_cast<int32_t>(cx.row_cols.size());
    cx.lit_code.assign(cx.len, 0);
    cx.min_pos.clear();
    cx.max_pos.clear();
    cx.group_gub_row.clear();
    cx.group_order.clear();
    cx.candidates.clear();
    cx.ngub = 0;
    for (int32_t q = 0; q < cx.len; ++q) ps_->group_of[cx.row_cols[q]] = -(q + 1);
    // The row itself as a GUB row: only when its entries say so.
    const int32_t rc = lp_->row_type[r_];
    const bool r_gub = mipgub_is_true_gub(w_, r_) != 0;
    // Scores.
    for (int32_t q = 0; q < cx.len; ++q) {
      const int32_t j = cx.row_cols[q];
      if (w_->col_lower[j] == w_->col_upper[j]) continue;
      for (int32_t t = ps_->col_gub_start[j]; t < ps_->col_gub_start[j + 1]; ++t) {
        const int32_t g = ps_->col_gub_index[t];
        if (!usable(g)) continue;
        if (ps_->score[g]++ == 0) cx.candidates.push_back(g);
      }
    }
    std::vector<int32_t> cands = cx.candidates;  // all touched, for clearing
    std::vector<Member> mem;
    while (true) {
      int32_t best = -1, best_score = 1;
      for (size_t i = 0; i < cands.size(); ++i) {
        const int32_t g = cands[i];
        if (ps_->score[g] > best_score) best = static_cast<int32_t>(i), best_score = ps_->score[g];
      }
      if (best < 0) break;
      const int32_t g = cands[best];
      cands[best] = cands.back();
      cands.pop_back();
      int32_t d = 1, s = -1;
      if (!members_of(g, &mem, &d, &s)) continue;
      const int32_t k = cx.ngub;
      int32_t joined = 0, agree = 0;
      for (const Member& mb : mem) {
        const int32_t c = mb.col;
        if (ps_->group_of[c] >= 0 || w_->col_lower[c] == w_->col_upper[c]) continue;
        const int32_t q = -ps_->group_of[c] - 1;
        ps_->group_of[c] = k + 1;
        cx.lit_code[q] = mb.e * d < 0 ? -1 : 1;
        if (mb.e * d * cx.row_vals[q] > 0) ++agree;
        cx.group_order.push_back(q);
        ++joined;
        for (int32_t t = ps_->col_gub_start[c]; t < ps_->col_gub_start[c + 1]; ++t) {
          const int32_t h = ps_->col_gub_index[t];
          if (ps_->score[h] > 0 && usable(h)) --ps_->score[h];
        }
      }
      if (joined == 0) continue;
      cx.min_pos.push_back(-1);
      cx.max_pos.push_back(-1);
      cx.group_gub_row.push_back(ps_->gub_row_list[g]);
      ++cx.ngub;
      if (s < 0 || joined != static_cast<int32_t>(mem.size())) continue;
      // The GUB row s lies inside r.
      auto double_codes = [&]() {
        for (int32_t q = 0; q < cx.len; ++q)
          if (ps_->group_of[cx.row_cols[q]] == k + 1) cx.lit_code[q] *= 2;
      };
      if (lp_->row_sense[s] == BB_SENSE_E) {
        double_codes();
        continue;
      }
      if (!r_gub) continue;
      const int32_t len_s = joined;
      if ((rc == RC_GUB && agree == len_s) || (rc == RC_GUB_REV && agree == 0)) {
        // s follows from r.
        ps_->gub_row_list[g] = -(s + m + 1);
        clear_scores(cx.candidates);
        clear();
        const int q = remove_row(s, late_ == 0);
        *result = pass_ends(q) ? as_pass_result(q) : PASS_CHANGED;
        return 1;
      }
      if ((rc == RC_GUB && agree == 0) || (rc == RC_GUB_REV && agree == len_s)) {
        // At most one literal and at most one complement of the same
        // columns: more than two columns cannot hold, two make an equality.
        if (len_s > 2) {
          clear_scores(cx.candidates);
          clear();
          *result = PASS_INFEASIBLE;
          return 1;
        }
        mipgub_make_equality(w_, s);
        cx.changed = 1;
        double_codes();
      }
    }
    clear_scores(cx.candidates);
    // Single-column groups.
    cx.ngroups = cx.ngub;
    for (int32_t q = 0; q < cx.len; ++q) {
      const int32_t j = cx.row_cols[q];
      if (ps_->group_of[j] >= 0) continue;
      ps_->group_of[j] = ++cx.ngroups;
      const bool integer = w_->intdata->col_to_int[j] >= 0;
      cx.lit_code[q] = !integer ? 4 : (w_->col_lower[j] == 0.0 && w_->col_upper[j] == 1.0 ? 1 : 3);
      cx.min_pos.push_back(q);
      cx.max_pos.push_back(q);
      cx.group_gub_row.push_back(-1);
    }
    cx.group_vals.assign(cx.ngroups, 0.0);
    return 0;
  }

  // The slacks: the strengthened activity.
  void slacks() {
    GubRowContext& cx = *cx_;
    double B = w_->row_rhs[r_];
    for (int32_t q = 0; q < cx.len; ++q)
      if (cx.lit_code[q] < 0) B -= cx.row_vals[q];
    std::vector<double> vmin(cx.ngub, BB_INF), vmax(cx.ngub, -BB_INF);
    for (int32_t q = 0; q < cx.len; ++q) {
      const int32_t g = ps_->group_of[cx.row_cols[q]] - 1;
      if (g < 0 || g >= cx.ngub) continue;
      const double v = gub_signed(cx, q);
      if (v < vmin[g]) vmin[g] = v, cx.min_pos[g] = q;
      if (v > vmax[g]) vmax[g] = v, cx.max_pos[g] = q;
    }
    cx.slack_min = cx.slack_max = B;
    cx.nfin_min = cx.nfin_max = 0;
    for (int32_t g = 0; g < cx.ngub; ++g) {
      if (cx.min_pos[g] < 0) continue;
      const bool one = std::abs(cx.lit_code[cx.min_pos[g]]) == 2;
      if (vmax[g] > 0 || one) cx.slack_max -= vmax[g];
      if (vmin[g] < 0 || one) cx.slack_min -= vmin[g];
    }
    for (int32_t g = cx.ngub; g < cx.ngroups; ++g) {
      const int32_t q = cx.min_pos[g];
      const int32_t j = cx.row_cols[q];
      const double v = cx.row_vals[q], l = w_->col_lower[j], u = w_->col_upper[j];
      const bool lf = l > -kInf, uf = u < kInf;
      if (v <= 0) {
        if (uf) cx.slack_min -= u * v, ++cx.nfin_min;
        if (lf) cx.slack_max -= l * v, ++cx.nfin_max;
      } else {
        if (uf) cx.slack_max -= u * v, ++cx.nfin_max;
        if (lf) cx.slack_min -= l * v, ++cx.nfin_min;
      }
    }
  }

  int remove_row(int32_t s, bool follow) {
    const int32_t n = lp_->ncols;
    if (!follow) return mippresl_remove_row(s, w_, ps_->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    return mippresl_remove_row(s, w_, ps_->counts, 1, n, ps_->merge_list.data(), &ps_->n_fixed,
                               ps_->fixed_cols.data(), 1);
  }

 private:
  // A GUB entry that the cover may use (its row's class is a pre-filter).
  bool usable(int32_t g) const {
    const int32_t m = lp_->nrows;
    const int32_t v = ps_->gub_row_list[g];
    if (v < -m) return false;
    const int32_t s = v >= 0 ? v : -(v + 1);
    if (s == r_ || !live(lp_, s)) return false;
    const int32_t c = lp_->row_type[s];
    return c == RC_GUB || c == RC_GUB_REV || c == RC_PLANTLOC || c == RC_PLANTLOC_REV;
  }

  // The members of GUB entry g with their coefficients and orientation;
  // *s the GUB row (-1 for a two-literal GUB). False when the entries no
  // longer make a GUB.
  bool members_of(int32_t g, std::vector<Member>* mem, int32_t* d, int32_t* s) {
    mem->clear();
    const LMatrix* rm = lp_->row_matrix;
    const int32_t v = ps_->gub_row_list[g];
    if (v >= 0) {
      if (mipgub_is_true_gub(w_, v) == 0) return false;
      *d = mipgub_gub_orient(w_, v);
      *s = v;
      for (int32_t k = rm->start[v]; k < rm->start[v + 1]; ++k) {
        const int32_t c = bb_entry_column(rm->index[k]);
        if (bb_nonzero(rm->value[k]) && w_->col_nrows[c] >= 0) mem->push_back({c, rm->value[k]});
      }
      return true;
    }
    // The unit column and the big column of plant-location row q: one of
    // the unit literals and the big column's literal cannot both be true.
    const int32_t q = -(v + 1);
    const int32_t u = ps_->pair_unit[g];
    *s = -1;
    *d = lp_->row_sense[q] < 0 ? -1 : 1;
    GubRowMeaning mq;
    mipgub_read_row(w_, q, *d, &mq);
    if (mq.verdict == GUB_VERDICT_NONE || mq.nother > 0 || mq.big_col < 0 || u < 0) return false;
    if (!(mq.e < std::fabs(mq.big) + 1 - 1e-9)) return false;
    double au = 0.0;
    for (int32_t k = rm->start[q]; k < rm->start[q + 1]; ++k)
      if (bb_entry_column(rm->index[k]) == u && bb_nonzero(rm->value[k])) au = rm->value[k];
    if (std::fabs(au) != 1.0 || w_->col_nrows[u] < 0) return false;
    if (w_->col_lower[u] != 0.0 || w_->col_upper[u] != 1.0) return false;
    mem->push_back({u, au});
    mem->push_back({mq.big_col, mq.big > 0 ? 1.0 : -1.0});
    return true;
  }

  void clear_scores(const std::vector<int32_t>& touched) {
    for (int32_t g : touched) ps_->score[g] = 0;
  }

  GubPassState* ps_;
  GubRowContext* cx_;
  MipPresolveWork* w_;
  BbLpData* lp_;
  int32_t r_;
  int late_;
};

// The analysis' answer from the row's context: PASS_CHANGED for a change,
// PASS_AGAIN when a coefficient also became 0 or a row left.
PassResult row_result(const GubRowContext& cx) {
  const int changes = cx.changed + (cx.dropped != 0 ? 1 : 0);
  return changes >= 2 ? PASS_AGAIN : pass_changed_if(changes > 0);
}

}  // namespace

int mipgub_reduce_row_by_gubs(GubPassState* ps, GubRowContext* cx, int32_t r, int late_mode,
                              int candidate_mode) {
  (void)candidate_mode;
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  ps->n_fixed = 0;
  cx->changed = 0;
  cx->dropped = 0;
  RowAnalysis ra(ps, cx, r, late_mode);
  const int32_t rc = lp->row_type[r];
  for (int rebuild = 0; rebuild < kMaxRebuilds; ++rebuild) {
    PassResult result = PASS_UNCHANGED;
    if (ra.build(&result) != 0) return result;
    const bool inequality = lp->row_sense[r] != BB_SENSE_E;
    if (cx->ngub == 0) {
      // Without GUB groups only the candidate sweep's knapsack-like rows go
      // on, to the pair bound.
      if (candidate_mode != 0 && inequality && cx->changed == 0 &&
          (rc == RC_KNAP || rc == RC_KNAP_ONE || rc == RC_IKNAP)) {
        ra.slacks();
        const PassResult q = mipgub_pair_bound(ps, cx);
        ra.clear();
        if (q != PASS_UNCHANGED) return q;
      } else {
        ra.clear();
      }
      return row_result(*cx);
    }
    if (rc == RC_GUB || rc == RC_GUB_REV) {
      // A GUB row split between two GUB rows: the literals they share.
      if (late_mode == 0 && inequality && cx->ngub == 2 && cx->ngroups == 2 &&
          cx->group_gub_row[0] >= 0 && cx->group_gub_row[1] >= 0 && mipgub_is_true_gub(w, r)) {
        const int32_t d = mipgub_gub_orient(w, r);
        bool plain = true;
        // Every literal of r is a literal of A or B.
        for (int32_t q = 0; q < cx->len; ++q)
          plain = plain && cx->lit_code[q] * d * cx->row_vals[q] > 0;
        if (plain) {
          const int32_t A = cx->group_gub_row[0], B = cx->group_gub_row[1];
          ra.clear();
          const PassResult q = mipgub_extend_and_absorb(ps, r, A, B);
          if (q != PASS_UNCHANGED) return q;
          result = PASS_UNCHANGED;
          if (ra.build(&result) != 0) return result;
        }
      }
      // An equality GUB row substituted into the GUB row covering most of
      // its literals.
      bool exactly_one = false;
      for (int32_t q = 0; q < cx->len; ++q)
        exactly_one = exactly_one || std::abs(cx->lit_code[q]) == 2;
      if (!exactly_one && cx->ngroups > 1 && mipgub_is_true_gub(w, r)) {
        if (mipgub_substitute_equality_gub(ps, cx, late_mode) == GUB_ROW_SUBSTITUTED)
          return GUB_ROW_SUBSTITUTED;
      }
      if (late_mode != 0) {
        ra.clear();
        return pass_changed_if(cx->changed != 0);
      }
    }
    ra.slacks();
    const int32_t fixed_before = ps->n_fixed;
    PassResult q = mipgub_reason_on_gub_groups(ps, cx);
    if (q == PASS_OUT_OF_MEMORY || q < 0 || q > PASS_CHANGED) {
      ra.clear();
      return q;
    }
    if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) {
      ra.clear();
      return PASS_CHANGED;
    }
    if (q == PASS_CHANGED) {
      // The groups have changed: the row is read afresh.
      ra.clear();
      if (ps->n_fixed == fixed_before && rebuild + 1 == kMaxRebuilds) break;
      continue;
    }
    int changed = 0, again = 0;
    q = mipgub_tighten_row_bounds_by_gubs(ps, cx, &cx->slack_min, &cx->slack_max, &cx->nfin_min,
                                          &cx->nfin_max, &changed, &again, 0);
    if (changed != 0) cx->changed = 1;
    if (q != PASS_UNCHANGED) {
      ra.clear();
      return q;
    }
    if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) {
      ra.clear();
      return PASS_CHANGED;
    }
    if (again != 0) {
      ra.clear();
      continue;
    }
    // Bounds moved without a fixing leave the slacks behind: read afresh
    // before the coefficients are judged.
    if (changed != 0) {
      ra.clear();
      continue;
    }
    mipgub_tighten_gub_coefficients_listed(ps, cx);
    if (cx->changed == 0 && inequality && rc != RC_GUB && rc != RC_GUB_REV && rc != RC_PLANTLOC) {
      const PassResult p = mipgub_pair_bound(ps, cx);
      if (p != PASS_UNCHANGED) {
        ra.clear();
        return p;
      }
    }
    ra.clear();
    return row_result(*cx);
  }
  ra.clear();
  return pass_changed_if(cx->changed != 0);
}
