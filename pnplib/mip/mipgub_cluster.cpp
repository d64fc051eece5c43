// Rule B of the GUB membership pass: around a short GUB row r0, GUB rows
// whose literals lie inside one another are reduced (the implied row goes,
// after fixings when the inner row is an equality), and a cluster of GUB
// rows is grown until every literal of it lies in the same number t of its
// rows, for the rewrites of mipgub_cluster_rewrite.cpp.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Tested before a newly reached column is expanded, not per row pushed, so the last column let in
// may carry the list past 100. The columns of r0 are expanded whatever the length.
constexpr int32_t kListLimit = 100;

// Grows one cluster around r0 and prunes it. run drives the work: list_rows_of collects
// candidates, the growth loop either ends in contain or moves chosen rows to the front of the
// list, and rows that spoil the balance are stripped before the rewrite. The absolute value of
// col_mark[j] counts the chosen rows holding j; its sign tells j from its complement. row_mark is
// 0 for unlisted, 1 for usable, -1 for ruled out and 2 for r0. The marks live in the caller's
// scratch, so once set they must be cleared on every exit.
class Cluster {
 public:
  Cluster(GubPassState* ps, GubClusterScratch* sc, int32_t r0)
      : ps_(ps), sc_(sc), w_(ps->work), lp_(ps->work->lp), r0_(r0) {}

  bool live(int32_t j, double a) const {
    return bb_nonzero(a) && w_->col_nrows[j] > 0 && w_->col_lower[j] != w_->col_upper[j];
  }
  bool present(int32_t j, double a) const { return bb_nonzero(a) && w_->col_nrows[j] >= 0; }
  int32_t live_count(int32_t r) const {
    GubRowMeaning m;
    mipgub_read_row(w_, r, mipgub_gub_orient(w_, r), &m);
    return m.nlits;
  }

  // Rows failing the true-GUB test are listed too, with mark -1: the mark spares a second test
  // when another column reaches the row, and the listing lets reset find it.
  void list_rows_of(int32_t j) {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      if (!bb_nonzero(cm->value[e]) || (lp_->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      if (sc_->row_mark[r] != 0) continue;
      if (lp_->row_type[r] != RC_GUB && lp_->row_type[r] != RC_GUB_REV) continue;
      sc_->row_mark[r] = mipgub_is_true_gub(w_, r) != 0 ? 1 : -1;
      sc_->cluster_rows.push_back(r);
    }
  }

  // Clears only what the two lists name, so a row or column must not leave its list while its mark
  // is nonzero.
  void reset() {
    for (int32_t j : sc_->cluster_columns) sc_->col_mark[j] = 0;
    for (int32_t r : sc_->cluster_rows) sc_->row_mark[r] = 0;
    clear_positions();
  }
  void clear_positions() {
    for (int32_t j : seed_) sc_->start_position[j] = 0;
    seed_.clear();
  }

  // Fixes column j so that its literal (sign: +1 itself, -1 complemented)
  // is false; the GUB and plant rows in which that makes a literal true are
  // told so by their class. 1, or 0 when the undo record cannot be pushed.
  int fix_false(int32_t j, int sign) {
    const LMatrix* cm = lp_->col_matrix;
    const int value = sign > 0 ? 0 : 1;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      const double a = cm->value[e];
      if (!bb_nonzero(a) || (lp_->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      const int32_t c = lp_->row_type[r];
      if (c != RC_GUB && c != RC_GUB_REV && c != RC_PLANTLOC) continue;
      const double d = c == RC_GUB_REV || (c == RC_PLANTLOC && lp_->row_sense[r] < 0) ? -1 : 1;
      // With sign +1 the value is 0; where d * a < 0 the row's literal is the complement of j and
      // becomes true, so the row loses its class. Where the literal becomes false the class is
      // kept.
      if ((d * a > 0 && value == 1) || (d * a < 0 && value == 0)) lp_->row_type[r] = RC_IKNAP;
    }
    return mipgub_fix_column(w_, ps_->record, ps_->counts, j, value);
  }

  PassResult remove_with_follow_up(int32_t r) {
    ps_->n_fixed = 0;
    const int q = mippresl_remove_row(r, w_, ps_->counts, 1, lp_->ncols, ps_->merge_list.data(),
                                      &ps_->n_fixed, ps_->fixed_cols.data(), 1);
    ps_->n_fixed = 0;
    return as_pass_result(q);
  }

  // rr and r0 with one inside the other. PASS_CHANGED, or a failure result.
  PassResult contain(int32_t rr, int32_t in0, int32_t live0, int32_t liverr) {
    // With x1 + x2 = 1 inside x1 + x2 + x3 <= 1, x3 is fixed at 0 and the outer row then adds
    // nothing. If both rows hold the same literals there is nothing to fix, and an equality is the
    // one that stays.
    int32_t outer = -1, inner = -1;
    if (lp_->row_sense[rr] == BB_SENSE_E && in0 == liverr) outer = r0_, inner = rr;
    else if (lp_->row_sense[r0_] == BB_SENSE_E && in0 == live0) outer = rr, inner = r0_;
    if (outer >= 0) {
      // Exactly one literal of the inner row is true: the outer row's
      // other literals are false.
      const LMatrix* rm = lp_->row_matrix;
      std::vector<int32_t> inner_cols;
      for (int32_t k = rm->start[inner]; k < rm->start[inner + 1]; ++k)
        if (present(bb_entry_column(rm->index[k]), rm->value[k]))
          inner_cols.push_back(bb_entry_column(rm->index[k]));
      const double d = mipgub_gub_orient(w_, outer);
      std::vector<std::pair<int32_t, int>> fix;
      for (int32_t k = rm->start[outer]; k < rm->start[outer + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        if (!present(j, rm->value[k])) continue;
        if (std::find(inner_cols.begin(), inner_cols.end(), j) != inner_cols.end()) continue;
        fix.push_back({j, d * rm->value[k] > 0 ? 1 : -1});
      }
      // The marks are cleared first because the fixings below can return early.
      reset();
      for (const auto& [j, sign] : fix)
        if (w_->col_nrows[j] >= 0 && fix_false(j, sign) == 0) return PASS_OUT_OF_MEMORY;
      const PassResult q = remove_with_follow_up(outer);
      if (pass_ends(q)) return q;
      return PASS_CHANGED;
    }
    // The inner row is an inequality here, as an inner equality was handled above: x1 + x2 <= 1
    // follows from x1 + x2 + x3 <= 1 without any fixing. Of two inequalities with the same
    // literals, r0 goes.
    inner = in0 == live0 ? r0_ : rr;
    reset();
    const PassResult q = remove_with_follow_up(inner);
    if (pass_ends(q)) return q;
    return PASS_CHANGED;
  }

  PassResult run(int32_t floor) {
    const LMatrix* rm = lp_->row_matrix;
    if (mipgub_is_true_gub(w_, r0_) == 0) return PASS_UNCHANGED;
    const int32_t live0 = live_count(r0_);
    if (live0 <= 1) return PASS_UNCHANGED;
    std::vector<int32_t>& cols = sc_->cluster_columns;
    std::vector<int32_t>& rows = sc_->cluster_rows;
    cols.clear();
    rows.clear();
    sc_->row_mark[r0_] = 2;
    rows.push_back(r0_);
    const double d0 = mipgub_gub_orient(w_, r0_);
    for (int32_t k = rm->start[r0_]; k < rm->start[r0_ + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!(present(j, a) && w_->col_lower[j] != w_->col_upper[j])) continue;
      sc_->col_mark[j] = d0 * a >= 0 ? 1 : -1;
      // Counted from 1, so that 0 can mean that the column is not in r0.
      sc_->start_position[j] = k - rm->start[r0_] + 1;
      seed_.push_back(j);
      cols.push_back(j);
      list_rows_of(j);
    }
    // rows[0..l) are chosen, the rest are candidates; maxmul is the largest count in col_mark.
    // From {x1, x2}, adding {x2, x3} gives the counts 1, 2, 1 and maxmul 2. {x1, x3} then has low
    // = 2 and fresh = 0; adding it gives 2, 2, 2, and growth stops with l = 3.
    int32_t l = 1, maxmul = 1;
    while (static_cast<int32_t>(rows.size()) > l) {
      int32_t best = -1, bn = 0, bl = 0, bh = 0;
      for (int32_t p = l; p < static_cast<int32_t>(rows.size()); ++p) {
        const int32_t rr = rows[p];
        if (sc_->row_mark[rr] <= 0) continue;
        const double d = mipgub_gub_orient(w_, rr);
        int32_t fresh = 0, low = 0, high = 0, in0 = 0, opp0 = 0;
        bool to_end = true;
        for (int32_t k = rm->start[rr]; k < rm->start[rr + 1]; ++k) {
          const int32_t j = bb_entry_column(rm->index[k]);
          const double a = rm->value[k];
          if (!live(j, a)) continue;
          const int32_t mk = sc_->col_mark[j];
          if (mk == 0) {
            ++fresh;
            continue;
          }
          // A literal of opposite sense bars the row from the cluster for good. The scan still
          // goes on until a literal of r0 has been matched, because a clash on a column outside r0
          // does not rule out containment between the two rows.
          if ((mk > 0) != (d * a > 0)) {
            sc_->row_mark[rr] = -1;
            if (sc_->start_position[j] != 0) ++opp0;
            if (in0 > 0) {
              to_end = false;
              break;
            }
            continue;
          }
          if (std::abs(mk) < maxmul) ++low;
          else ++high;
          if (sc_->start_position[j] != 0) ++in0;
        }
        if (opp0 > 0) continue;
        if (to_end && in0 > 0) {
          const int32_t liverr = live_count(rr);
          if (in0 == live0 || in0 == liverr) return contain(rr, in0, live0, liverr);
        }
        if (sc_->row_mark[rr] <= 0) continue;
        bool take = false;
        if (best < 0) {
          take = true;
        } else {
          // A row with more fresh literals can still win on balance: a best of fresh 2, low 1,
          // high 1 loses to 3, 3, 1, since 0 > -1 and high is no larger. While maxmul is below
          // floor, more low literals win despite more high ones, provided fresh does not grow. On
          // a full tie the later row is taken.
          const bool last = low - fresh > bl - bn && high <= bh;
          if (fresh <= bn && low == bl) take = high <= bh;
          else if (fresh <= bn && low > bl) take = high <= bh || maxmul < floor || last;
          else take = last;
        }
        if (take) best = p, bn = fresh, bl = low, bh = high;
      }
      if (best < 0) break;
      const int32_t rb = rows[best];
      const double d = mipgub_gub_orient(w_, rb);
      for (int32_t k = rm->start[rb]; k < rm->start[rb + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!live(j, a)) continue;
        int32_t& mk = sc_->col_mark[j];
        if (mk != 0) {
          mk += mk > 0 ? 1 : -1;
          maxmul = std::max(maxmul, std::abs(mk));
          continue;
        }
        mk = d * a >= 0 ? 1 : -1;
        cols.push_back(j);
        if (static_cast<int32_t>(rows.size()) < kListLimit) list_rows_of(j);
      }
      std::swap(rows[best], rows[l]);
      ++l;
      int32_t mn = maxmul;
      for (int32_t j : cols) mn = std::min(mn, std::abs(sc_->col_mark[j]));
      if (mn == maxmul) break;
    }
    PassResult res = PASS_UNCHANGED;
    if (maxmul >= 2) {
      int32_t mn = 0, mx = 0;
      // Strips chosen rows holding a literal counted once, until the counts are uniform or the
      // smallest is above 1. With {x1, x2}, {x2, x3}, {x1, x3}, {x3, x4} the counts are 2, 2, 3,
      // 1; dropping the last row leaves 2, 2, 2, 0, and zeros are ignored. r0 itself may be
      // dropped.
      for (;;) {
        mn = 0, mx = 0;
        for (int32_t j : cols) {
          const int32_t v = std::abs(sc_->col_mark[j]);
          if (v == 0) continue;
          mn = mn == 0 ? v : std::min(mn, v);
          mx = std::max(mx, v);
        }
        if (mn != 1 || mn == mx || l == 0) break;
        for (int32_t p = 0; p < l;) {
          const int32_t r = rows[p];
          bool single = false;
          for (int32_t k = rm->start[r]; k < rm->start[r + 1] && !single; ++k) {
            const int32_t j = bb_entry_column(rm->index[k]);
            single = present(j, rm->value[k]) && std::abs(sc_->col_mark[j]) == 1;
          }
          if (!single) {
            ++p;
            continue;
          }
          for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
            const int32_t j = bb_entry_column(rm->index[k]);
            int32_t& mk = sc_->col_mark[j];
            if (present(j, rm->value[k]) && mk != 0) mk -= mk > 0 ? 1 : -1;
          }
          // The dropped row stays listed behind l, where reset still finds its mark. p is not
          // advanced, because the row swapped in has yet to be checked.
          std::swap(rows[p], rows[l - 1]);
          --l;
        }
      }
      // The rewrites may move r0's slots: its positions are cleared first.
      clear_positions();
      // The rewrite reads the marks, so they are cleared only after it. It may take columns off
      // the list, but just those whose mark is 0, so the reset below still reaches every nonzero
      // one.
      if (mn == mx && l >= 2 && mn >= 2) res = mipgub_rewrite_gub_cluster(ps_, sc_, l, mn);
    }
    reset();
    return res;
  }

 private:
  GubPassState* ps_;
  GubClusterScratch* sc_;
  MipPresolveWork* w_;
  BbLpData* lp_;
  int32_t r0_;
  std::vector<int32_t> seed_;
};

}  // namespace

// Expects the scratch marks and positions to be zero on entry. PASS_INFEASIBLE can come back from
// the rewrite: three equalities with each literal in two of them would need twice the sum to be 3.
PassResult mipgub_reduce_gub_cluster(GubPassState* ps, GubClusterScratch* sc, int32_t r0,
                                     int32_t floor) {
  Cluster c(ps, sc, r0);
  return c.run(floor);
}
