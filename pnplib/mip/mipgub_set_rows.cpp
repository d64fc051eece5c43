// "sg3": the set-row pass. Covering rows (at least one literal true) are
// compared with the covering rows that share a column with them: dominated
// rows go, rows that differ in one clashing literal are resolved, and a row
// with its pair rows (the same literals but one) and at most one near row
// becomes one 0-1 knapsack row with exactly their 0-1 points.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Shrinks the set of covering rows by comparing one pivot row at a time with its neighbours. The
// driver collects the candidates and runs Merge on each, first in mode 0 and, if that changed
// nothing at all, in mode 1, which also joins a pivot with a single near row. Merge marks the
// pivot's columns and the rows it meets in a scratch shared by all pivots, classifies each
// neighbour by agreeing and clashing literals, and then removes, resolves or rewrites rows. The
// marks must be zero again before the next pivot starts.
constexpr int32_t kMaxPivotLength = 20;

bool cover_class(const BbLpData* lp, int32_t r) {
  return lp->row_type[r] == RC_GLB || lp->row_type[r] == RC_GLB_REV;
}

// Orientation sign of a covering row: +1 greater-or-equal form (class 4),
// -1 less-or-equal form (class 22).
double cover_sign(const BbLpData* lp, int32_t r) { return lp->row_type[r] == RC_GLB ? 1.0 : -1.0; }

class Merge {
 public:
  // The scratch must arrive all zero. While a pivot runs, row_mark is 2 for the pivot, 1 for a
  // neighbour to compare and -1 for one ruled out; col_sign holds a literal's sign and col_mark
  // tells which part of the pivot a column belongs to.
  Merge(GubPassState* ps, GubSetRowScratch* sc, int32_t r, int mode)
      : ps_(ps), sc_(sc), w_(ps->work), lp_(ps->work->lp), r_(r), mode_(mode) {}

  bool live(int32_t j, double a) const {
    return bb_nonzero(a) && w_->col_nrows[j] > 0 && w_->col_lower[j] != w_->col_upper[j];
  }
  // Gives the literal's sign in covering form whichever way the row is stored: x1 - x2 >= 0 and
  // -x1 + x2 <= 0 both yield +1 for x1 and -1 for x2.
  int lit(int32_t i, double a) const { return a * cover_sign(lp_, i) >= 0 ? 1 : -1; }

  // Resets just the entries listed while marking, so the cost follows the pivot's neighbourhood
  // and not the model size. Running it twice is harmless.
  void cleanup() {
    for (int32_t j : cols_) sc_->col_sign[j] = 0;
    for (int32_t i : queue_) sc_->row_mark[i] = 0;
    for (int32_t j : pivot_cols_) sc_->col_mark[j] = 0;
  }

  // PASS_UNCHANGED here means the removal went through; any other value ends the pass and has to
  // be handed up.
  PassResult remove(int32_t i) {
    const int q = mippresl_remove_row(i, w_, ps_->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    return pass_ends(q) ? as_pass_result(q) : PASS_UNCHANGED;
  }

  // Rewrites row `keep` as a knapsack row in greater-or-equal form: the
  // columns of the common part (col_mark == common) weigh K, its other live
  // entries v, and the columns `join` (signs in col_sign, weights in jw)
  // join it. The rows in `leaving` go first. 0 when there is no room
  // (nothing changed), else 1.
  int rewrite(int32_t keep, int32_t common, double K, double v,
              const std::vector<std::pair<int32_t, double>>& join,
              const std::vector<int32_t>& leaving) {
    const LMatrix* rm = lp_->row_matrix;
    std::vector<std::pair<int32_t, double>> entries;
    const double s = cover_sign(lp_, keep);
    for (int32_t k = rm->start[keep]; k < rm->start[keep + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
      const double sa = a * s;  // +1 or -1: the literal's sign
      // Reads col_mark, so the marks must still stand when this is called; cleanup comes
      // afterwards.
      entries.push_back({j, sc_->col_mark[j] == common ? (sa > 0 ? K : -K) : sa * v});
    }
    for (const auto& e : join) entries.push_back(e);
    std::sort(entries.begin(), entries.end());
    const int32_t need = static_cast<int32_t>(entries.size());
    // Both room checks come before the first removal, so a 0 leaves the model untouched. They are
    // given the leaving rows because those go before the new row is written.
    if (mipgub_room_possible(lp_, keep, need, leaving.data(),
                             static_cast<int32_t>(leaving.size())) == 0)
      return 0;
    for (const auto& e : join)
      if (mipgub_column_takes_entry(w_, e.first, keep, leaving.data(),
                                    static_cast<int32_t>(leaving.size())) == 0)
        return 0;
    for (int32_t i : leaving) remove(i);
    double rhs = K;
    // A weight w on a complemented literal is w(1 - x) = w - wx, so the constant w goes to the
    // right: 2x1 + 2(1 - x2) >= 2 is stored as 2x1 - 2x2 >= 0.
    for (const auto& e : entries) rhs += e.second < 0 ? e.second : 0.0;
    lp_->row_sense[keep] = BB_SENSE_G;
    // The new class takes the row out of cover_class, so it is neither a pivot nor a neighbour for
    // the rest of the pass.
    lp_->row_type[keep] = RC_KNAP;
    w_->row_rhs[keep] = rhs;
    mipgub_write_row(w_, ps_->counts, keep, entries, 0, nullptr);
    return 1;
  }

  PassResult run() {
    const LMatrix* rm = lp_->row_matrix;
    const LMatrix* cm = lp_->col_matrix;
    if (lp_->row_sense[r_] == BB_SENSE_E || mipgub_true_cover(w_, r_) == 0) return PASS_UNCHANGED;
    // Both early returns come before any mark is set, so they need no cleanup.
    const int32_t Lr = mipgub_cover_length(w_, r_);
    if (Lr <= 1) return PASS_UNCHANGED;
    sc_->row_mark[r_] = 2;
    queue_.push_back(r_);
    for (int32_t k = rm->start[r_]; k < rm->start[r_ + 1]; ++k) {
      const int32_t c = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || w_->col_nrows[c] < 0 || w_->col_lower[c] == w_->col_upper[c]) continue;
      sc_->col_sign[c] = lit(r_, a);
      sc_->col_mark[c] = 1;
      cols_.push_back(c);
      pivot_cols_.push_back(c);
      for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
        const int32_t i = cm->index[e];
        if (!bb_nonzero(cm->value[e]) || (lp_->row_flags[i] & BB_ROW_DROPPED) != 0) continue;
        if (sc_->row_mark[i] != 0 || !cover_class(lp_, i) || lp_->row_sense[i] == BB_SENSE_E)
          continue;
        // The class is a pre-filter: a neighbour must still be a covering
        // row by its entries (no literal fixed true since).
        sc_->row_mark[i] = mipgub_true_cover(w_, i) != 0 ? 1 : -1;
        queue_.push_back(i);
      }
    }
    std::vector<int32_t> pairs, nears;
    int32_t best_near = -1, best_score = -1;
    for (size_t p = 1; p < queue_.size(); ++p) {
      const int32_t i = queue_[p];
      if (sc_->row_mark[i] <= 0) continue;
      int32_t U = 0, A = 0, D = 0, common = -1, slot = -1;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!live(j, a)) continue;
        // Literals are sorted against the pivot: A counts those with the same sign in both rows, D
        // those of opposite sign, whose position is kept in slot.
        if (sc_->col_sign[j] == 0) {
          ++U;
        } else if (sc_->col_sign[j] == lit(i, a)) {
          ++A;
          common = j;
        } else {
          if (D == 0) sc_->row_mark[i] = -1;
          ++D;
          slot = k;
        }
      }
      const int32_t Li = mipgub_cover_length(w_, i);
      // The row with fewer literals implies the one that contains it: x1 + x2 >= 1 makes x1 + x2 +
      // x3 >= 1 redundant. Identical rows meet the first test, so the pivot stays and the
      // neighbour goes.
      if (D == 0 && A > 0 && A == Lr) return finish(remove(i), PASS_CHANGED);
      if (D == 0 && A > 0 && A == Li) return finish(remove(r_), PASS_CHANGED);
      // Same length and all but one literal shared: a pair row. If the lengths differ and one row
      // has a single literal outside the other, it is a near row; the one giving the longest row
      // is remembered, the first found on ties.
      if (D == 0 && A == Lr - 1 && A == Li - 1) {
        pairs.push_back(i);
        continue;
      }
      if (D == 0 && (A == Lr - 1 || A == Li - 1)) {
        nears.push_back(i);
        const int32_t score = std::max(Lr, Li) - 1;
        if (best_near < 0 || score > best_score) best_near = i, best_score = score;
        continue;
      }
      if (D == 1 && A > 0 && A + 1 == Lr && Lr == Li) {
        if (A == 1) {
          // (c or x) and (c or not x): c is true.
          const LMatrix* rmi = rm;
          int at_upper = 1;
          for (int32_t k = rmi->start[i]; k < rmi->start[i + 1]; ++k)
            if (bb_entry_column(rmi->index[k]) == common && bb_nonzero(rmi->value[k]))
              at_upper = lit(i, rmi->value[k]) > 0 ? 1 : 0;
          // This branch returns without going through finish, so the marks are cleared here. With
          // the common literal fixed true both rows hold, and both can go.
          cleanup();
          if (mipgub_fix_column(w_, ps_->record, ps_->counts, common, at_upper) == 0)
            return PASS_OUT_OF_MEMORY;
          const PassResult q = remove(i);
          if (q != PASS_UNCHANGED) return q;
          const PassResult q2 = remove(r_);
          return q2 != PASS_UNCHANGED ? q2 : PASS_CHANGED;
        }
        // (C or x) and (C or not x): C holds; i keeps it.
        const PassResult q = remove(r_);
        if (q != PASS_UNCHANGED) return finish(q, q);
        const double a = rm->value[slot];
        // Dropping a complemented literal takes its constant along: x1 + x2 - x3 >= 0 becomes x1 +
        // x2 >= 1. In less-or-equal form the right-hand side falls by 1 instead. The activity is
        // refreshed only after both edits.
        if (lit(i, a) < 0) w_->row_rhs[i] += cover_sign(lp_, i);
        mipgub_set_coefficient(w_, ps_->counts, i, slot, 0.0);
        mipgub_refresh_row(w_, i);
        return finish(PASS_UNCHANGED, PASS_CHANGED);
      }
    }
    if (!pairs.empty()) {
      const PassResult res = aggregate_pairs(pairs, nears, Lr);
      if (res != PASS_UNCHANGED) return finish(PASS_UNCHANGED, res);
    }
    // Needs merged_ == 0 because aggregate_pairs raises col_mark, while one_near expects the
    // pivot's columns still at 1.
    if (mode_ == 1 && merged_ == 0 && best_near >= 0)
      return finish(PASS_UNCHANGED, one_near(best_near, Lr));
    return finish(PASS_UNCHANGED, PASS_UNCHANGED);
  }

 private:
  PassResult finish(PassResult failure, PassResult res) {
    cleanup();
    return failure != PASS_UNCHANGED ? failure : res;
  }

  PassResult aggregate_pairs(const std::vector<int32_t>& pairs, const std::vector<int32_t>& nears,
                             int32_t Lr) {
    const LMatrix* rm = lp_->row_matrix;
    // Columns marked g are the part shared by the pivot and every row merged so far. The first
    // merged pair raises all pivot columns but one to 2; a later pair is taken only if it leaves
    // out that same pivot literal.
    int32_t g = 1;
    std::vector<int32_t> merged, repeats;
    std::vector<std::pair<int32_t, int>> bs;  // the merged rows' own literals
    for (int32_t i : pairs) {
      int32_t N1 = 0, R1 = 0;
      bool reject = false;
      int32_t bcol = -1;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1] && !reject; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
        if (sc_->col_mark[j] == 0 && sc_->col_sign[j] == 0) {
          ++N1;
          bcol = j;
        } else if (sc_->col_mark[j] == 0) {
          if (sc_->col_sign[j] == lit(i, a)) ++R1;
          else reject = true;
        } else if (sc_->col_mark[j] != g) {
          reject = true;
        }
      }
      if (reject) continue;
      if (R1 == 0 && N1 == 1) {
        for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
          const int32_t j = bb_entry_column(rm->index[k]);
          if (!bb_nonzero(rm->value[k]) || w_->col_nrows[j] < 0) continue;
          if (sc_->col_mark[j] != 0) ++sc_->col_mark[j];
        }
        // The new literal gets a sign but no col_mark, which is how a later pair with the same
        // literal is recognised as a repeat. Listing it in cols_ lets cleanup reset it.
        sc_->col_sign[bcol] = sign_in(i, bcol);
        cols_.push_back(bcol);
        bs.push_back({bcol, sc_->col_sign[bcol]});
        merged.push_back(i);
        ++merged_;
        ++g;
      } else if (R1 > 0 && N1 == 0) {
        repeats.push_back(i);
      }
    }
    // A repeat has the same literals as a row already merged, so it can go even if the rewrite
    // below finds no room.
    for (int32_t i : repeats) {
      const PassResult q = remove(i);
      if (q != PASS_UNCHANGED) return q;
    }
    if (g < 2) return pass_changed_if(!repeats.empty());
    const int32_t k = g - 1;
    // The near row that holds the whole common part and literals of its own.
    int32_t qrow = -1, W = 0;
    for (int32_t i : nears) {
      int32_t common = 0, own = 0;
      bool ok = true;
      for (int32_t x = rm->start[i]; x < rm->start[i + 1] && ok; ++x) {
        const int32_t j = bb_entry_column(rm->index[x]);
        const double a = rm->value[x];
        if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
        if (sc_->col_mark[j] == g) {
          common += sc_->col_sign[j] == lit(i, a) ? 1 : 0;
          ok = sc_->col_sign[j] == lit(i, a);
        } else if (sc_->col_mark[j] != 0 || sc_->col_sign[j] != 0) {
          ok = false;
        } else {
          ++own;
        }
      }
      // A usable near row holds the whole common part and neither the pivot's left-out literal nor
      // a merged row's own one; the one with most literals of its own wins.
      if (ok && common == Lr - 1 && own > W) qrow = i, W = own;
    }
    std::vector<std::pair<int32_t, double>> join;
    std::vector<int32_t> leaving = merged;
    const double v = qrow >= 0 ? W : 1.0;
    // With common part C, left-out literal a and own literals b, the rows say: C, or a and all b.
    // For k = 1 that is 2C + a + b >= 2. A near row with W = 2 literals q gives 5C + 2a + 2b + q1
    // + q2 >= 5: a, b and one q reach 5, while a and both q stop at 4.
    const double K = qrow >= 0 ? W * (k + 1.0) + 1.0 : k + 1.0;
    for (const auto& [j, sg] : bs) join.push_back({j, sg > 0 ? v : -v});
    if (qrow >= 0) {
      leaving.push_back(qrow);
      for (int32_t x = rm->start[qrow]; x < rm->start[qrow + 1]; ++x) {
        const int32_t j = bb_entry_column(rm->index[x]);
        const double a = rm->value[x];
        if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
        if (sc_->col_mark[j] == 0 && sc_->col_sign[j] == 0)
          join.push_back({j, static_cast<double>(lit(qrow, a))});
      }
    }
    return rewrite(r_, g, K, v, join, leaving) != 0 ? PASS_AGAIN
                                                     : pass_changed_if(!repeats.empty());
  }

  int sign_in(int32_t i, int32_t j) const {
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
      if (bb_entry_column(rm->index[k]) == j && bb_nonzero(rm->value[k])) return lit(i, rm->value[k]);
    return 1;
  }

  // Mode 1: the pivot and its best near row as one knapsack row.
  PassResult one_near(int32_t i, int32_t Lr) {
    const LMatrix* rm = lp_->row_matrix;
    int32_t A = 0;
    for (int32_t x = rm->start[i]; x < rm->start[i + 1]; ++x) {
      const int32_t j = bb_entry_column(rm->index[x]);
      const double a = rm->value[x];
      if (live(j, a) && sc_->col_sign[j] == lit(i, a) && sc_->col_mark[j] == 1) ++A;
    }
    // The row to keep is the one with several literals outside the common part; the dropped row
    // has just one, x. If the neighbour holds all but one of the pivot's literals, the pivot is
    // the one dropped.
    const bool keep_i = A == Lr - 1;
    const int32_t keep = keep_i ? i : r_, drop = keep_i ? r_ : i;
    for (int32_t x = rm->start[i]; x < rm->start[i + 1]; ++x) {
      const int32_t j = bb_entry_column(rm->index[x]);
      const double a = rm->value[x];
      // Mark 2 singles out the common part for rewrite. The other literals of the kept row have
      // mark 0 or 1, depending on which row is kept, and get weight 1.
      if (live(j, a) && sc_->col_mark[j] == 1 && sc_->col_sign[j] == lit(i, a))
        sc_->col_mark[j] = 2;
    }
    int32_t xcol = -1;
    for (int32_t y = rm->start[drop]; y < rm->start[drop + 1] && xcol < 0; ++y) {
      const int32_t j = bb_entry_column(rm->index[y]);
      if (live(j, rm->value[y]) && sc_->col_mark[j] != 2) xcol = j;
    }
    if (xcol < 0) return PASS_UNCHANGED;
    const int xs = sign_in(drop, xcol);
    const int32_t t = mipgub_cover_length(w_, keep) - A;
    if (t < 1) return PASS_UNCHANGED;
    std::vector<std::pair<int32_t, double>> join = {{xcol, xs > 0 ? t : -t}};
    const std::vector<int32_t> leaving = {drop};
    // From x1 + x2 >= 1 and x1 + x3 + x4 >= 1, t = 2 gives 3x1 + 2x2 + x3 + x4 >= 3: without x1,
    // x2 needs at least one of x3 and x4, and those two alone reach only 2.
    return rewrite(keep, 2, t + 1.0, 1.0, join, leaving) != 0 ? PASS_AGAIN
                                                                : PASS_UNCHANGED;
  }

  GubPassState* ps_;
  GubSetRowScratch* sc_;
  MipPresolveWork* w_;
  BbLpData* lp_;
  int32_t r_;
  int mode_;
  int32_t merged_ = 0;
  std::vector<int32_t> queue_, cols_, pivot_cols_;
};

}  // namespace

int mipgub_true_cover(const MipPresolveWork* work, int32_t r) {
  const BbLpData* lp = work->lp;
  if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0 || !cover_class(lp, r))
    return 0;
  if (lp->row_sense[r] == BB_SENSE_E) return 0;
  GubRowMeaning m;
  // Read as less-or-equal, a covering row is a sum of the complements of its literals: x1 + x2 +
  // x3 >= 1 turns into three complements <= 2.
  mipgub_read_row(work, r, lp->row_type[r] == RC_GLB ? -1 : 1, &m);
  if (m.verdict == GUB_VERDICT_NONE || m.verdict == GUB_VERDICT_INFEASIBLE) return 0;
  if (m.big_col >= 0 || m.nother > 0 || m.nlits < 1) return 0;
  // Compares e itself and not the verdict, since a covering row of two literals has e = 1 and is
  // reported as GUB, and one of a single literal as FORCING.
  return std::fabs(m.e - (m.nlits - 1)) <= 1e-9 ? 1 : 0;
}

int32_t mipgub_cover_length(const MipPresolveWork* work, int32_t r) {
  GubRowMeaning m;
  mipgub_read_row(work, r, work->lp->row_type[r] == RC_GLB ? -1 : 1, &m);
  return m.nlits;
}

PassResult mipgub_merge_set_row(GubPassState* ps, GubSetRowScratch* sc, int32_t r, int mode) {
  Merge merge(ps, sc, r, mode);
  return merge.run();
}

int mipgub_set_row_marks_clear(const GubSetRowScratch* sc) {
  for (const std::vector<int32_t>* v : {&sc->col_sign, &sc->row_mark, &sc->col_mark})
    for (int32_t x : *v)
      if (x != 0) return 0;
  return 1;
}

PassResult mipgub_reduce_by_set_rows(MipPresolveWork* work, PresolveRecord* record,
                                     const MipParamBlock* mip, PresolveCounts* counts,
                                     int classify_first, int /*level_flag*/) {
  BbLpData* lp = work->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  try {
    if (classify_first != 0 && mipgub_classify_rows(work, mip) < 0) return PASS_INFEASIBLE;
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < m; ++r) {
      if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) {
        lp->row_type[r] = RC_REDUNDANT;
        continue;
      }
      if (cover_class(lp, r)) rows.push_back(r);
    }
    if (rows.empty()) return PASS_UNCHANGED;
    // Per column, the covering rows it lies in as a unit binary.
    const LMatrix* rm = lp->row_matrix;
    const BbIpData* ip = work->intdata;
    // Counted once and not updated as rows go, so a count may be too high later; it only screens
    // out pivots without neighbours, and Merge looks at the live entries again.
    std::vector<int32_t> members(n, 0);
    for (int32_t r : rows)
      for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (std::fabs(a) == 1.0 && ip->col_to_int[j] >= 0 && work->col_lower[j] == 0.0 &&
            work->col_upper[j] == 1.0)
          ++members[j];
      }
    GubPassState ps;
    mipgub_begin_pass(&ps, work, record, mip, counts);
    GubSetRowScratch sc;
    sc.col_sign.assign(n, 0);
    sc.row_mark.assign(m, 0);
    sc.col_mark.assign(n, 0);
    int changed = 0;
    for (int mode = 0; mode < 2 && changed == 0; ++mode)
      for (int32_t r : rows) {
        // An earlier pivot may have dropped this row or made it a knapsack row. The length limit
        // applies to pivots only; longer rows still serve as neighbours.
        if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0 || lp->row_nnz[r] > kMaxPivotLength ||
            !cover_class(lp, r))
          continue;
        int32_t most = 0;
        for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
          const int32_t j = bb_entry_column(rm->index[k]);
          if (bb_nonzero(rm->value[k]) && work->col_nrows[j] >= 0) most = std::max(most, members[j]);
        }
        if (most <= 1) continue;
        const PassResult q = mipgub_merge_set_row(&ps, &sc, r, mode);
        if (q < 0) return PASS_INFEASIBLE;
        if (q == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (q != PASS_UNCHANGED) changed = 1;
      }
    // Every pivot clears the marks it set.
    assert(mipgub_set_row_marks_clear(&sc));
    if (changed == 0) return PASS_UNCHANGED;
    // Reached once, after all pivots, and only if something changed; the returns for infeasibility
    // and lack of memory skip it.
    mippresl_compact_columns(lp, work->col_nrows, 1);
    lmatrix_transpose(lp->row_matrix, lp->col_matrix);
    return PASS_AGAIN;
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
