// GUB cover cuts. For each knapsack row side the row's binaries are split
// into groups along the GUB rows, each group gets an empty-choice member so
// that every coefficient is nonnegative, a cover is chosen at the LP point
// and lifted in three stages over multiple-choice tables: the fractional
// members up, the members at one down, the members at zero up.
#include "bnb/cuts/divbandb_gub_covers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/divbandb_gub_incidence.h"

namespace {

// Groups a knapsack row may fall into and the longest row tried.
constexpr int32_t kCoverGroupLimit = 50;
// Becomes d_, which sizes the work arrays: 500 gives tables of 1001 entries, and the stack holds
// one such table for each of the 50 groups allowed.
constexpr int32_t kRowLengthLimit = 500;

// The bounds must be exactly 0 and 1, so an integer column fixed at either value does not count as
// a binary.
bool is_binary(const BbIpData* ip, const double* lower, const double* upper, int32_t j) {
  return ip->col_to_int[j] >= 0 && lower[j] == 0.0 && upper[j] == 1.0;
}
bool is_gub_class(int32_t c) { return c == RC_GUB || c == RC_GUB_REV; }
bool is_unit(double v) { return v == 1.0 || v == -1.0; }

// Literal of a knapsack row's binary: +1 the column, -1 its complement; +2
// and -2 once it stands for its group's empty choice.
struct Member {
  int32_t col;
  int32_t group;
  int32_t sign;
  int32_t status;  // kNone, kCover, kAtOne, kFrac, kZero
  double row_a;    // row coefficient times the row's multiplier
  double coef;     // knapsack weight
  double val;      // literal value at the LP point
  double lift;     // cut coefficient
  bool has_lift;
};
// kCover is provisional until the classes step of build_cut, which moves cover members at one to
// kAtOne. After it, kCover marks the fractional cover members, kFrac members outside the cover
// with a value above the tolerance, and kZero the rest.
enum { kNone = 0, kCover, kAtOne, kFrac, kZero };

// One alternative of a multiple choice: taking it adds k to the cut's left side and uses w of the
// capacity.
struct Item {
  int32_t k;  // cut coefficient
  double w;   // knapsack weight
};

// Call prepare once, then run. For each row, row_sides fills mem_ and mark_, sides_can_share
// screens the row, build_cut works on one side at a time, and clear_marks must follow before the
// next row. The work arrays are shared by these steps, so an object serves one row at a time.
class GubRun {
 public:
  GubRun(BnbState* s, CutWorkspace* ws, const double* x, double min_violation,
         int32_t group_limit, int32_t d)
      : s_(s), lp_(&s->lp), ip_(&s->ip), ws_(ws), x_(x), minv_(min_violation),
        glimit_(group_limit), d_(d), tol_(s->cuts.tol) {}

  // Builds the GUB list and incidence and carves the tables; false when
  // there is no room for them.
  bool prepare(int32_t gub_row_count) {
    // Running out of memory shows up as std::bad_alloc from the assignments, which
    // divbandb_gub_cover_cuts turns into -1.
    const int32_t n = lp_->ncols, m = lp_->nrows;
    list_.assign(static_cast<size_t>(std::max(gub_row_count, 1)), 0);
    start_.assign(static_cast<size_t>(n) + 1, 0);
    int32_t total = 0;
    // The caller's count sizes the list; the rows themselves decide it.
    int32_t gubs = 0;
    for (int32_t i = 0; i < m; ++i) gubs += is_gub_class(lp_->row_type[i]) ? 1 : 0;
    if (gubs > gub_row_count) list_.assign(static_cast<size_t>(gubs), 0);
    nlist_ = divbandb_count_gub_memberships(lp_, ip_, &total, list_.data(), start_.data(),
                                            lp_->row_type, ws_->lower, ws_->upper, 0);
    inc_.assign(static_cast<size_t>(std::max(total, 1)), 0);
    divbandb_build_gub_incidence(lp_, ip_, nlist_, inc_.data(), list_.data(), start_.data(),
                                 ws_->lower, ws_->upper);
    cnt_.assign(static_cast<size_t>(std::max(nlist_, 1)), 0);
    score_.assign(static_cast<size_t>(std::max(nlist_, 1)), 0);
    mark_.assign(static_cast<size_t>(n), 0);
    // Tables are indexed by left-hand value from 0 to 2 * d_; build_cut gives up before its top
    // index reaches 2 * d_.
    const size_t tl = 2 * static_cast<size_t>(d_) + 1;
    // One table per group is enough: lift_groups uses table 0 and pushes at most one more for each
    // listed group after the first.
    stack_.assign(static_cast<size_t>(glimit_), std::vector<double>(tl, 0.0));
    lifted_.assign(tl, 0.0);
    comb_.assign(tl, 0.0);
    // Positions run from 1, since 0 in mark_ means that the column is not in the row.
    mem_.assign(static_cast<size_t>(d_) + 1, Member{});
    order_.assign(static_cast<size_t>(d_) + 1, 0);
    gstart_.assign(static_cast<size_t>(d_) + 2, 0);
    cut_idx_.assign(static_cast<size_t>(d_) + 1, 0);
    cut_val_.assign(static_cast<size_t>(d_) + 1, 0.0);
    touched_.reserve(static_cast<size_t>(std::max(nlist_, 1)));
    items_.reserve(static_cast<size_t>(d_) + 1);
    return true;
  }

  int32_t run(int32_t capacity, int32_t* cuts_filed) {
    const LMatrix* rm = lp_->row_matrix;
    int32_t filed = 0;
    for (int32_t r = 0; r < lp_->nrows; ++r) {
      double low = 0.0, high = 0.0;
      const int32_t sides = row_sides(r, &low, &high);
      if (sides >= 1 && sides_can_share(r)) {
        const int32_t nnz = rm->start[r + 1] - rm->start[r];
        // Read only after sides_can_share, because that call may have just set the flag that makes
        // the class negative, and the loop below runs only for a negative class.
        const int32_t cls = signed_class(r);
        for (int32_t side = 0; side < 2 && cls < 0; ++side) {
          const bool le = side == 0;
          // An infinite bound on a non-binary column makes the capacity of that side infinite, and
          // such a side is passed over here.
          if (le && !((sides == 1 || sides == 3) && nnz <= d_ && std::isfinite(high))) continue;
          if (!le && !((sides == 2 || sides == 3) && nnz < d_ && std::isfinite(low))) continue;
          int32_t cnnz = 0;
          double rhs = 0.0;
          if (build_cut(le, le ? high : low, &cnnz, &rhs) != 1) continue;
          (void)divbandb_finish_cut_row(cnnz, cut_val_.data(), nullptr, &rhs, cut_idx_.data(), 1,
                                        1e-6, s_, ws_);
          const int rc = divbandb_add_cut(s_, capacity, 1, s_->zero_tol, rhs, cnnz,
                                          cut_idx_.data(), cut_val_.data(), cuts_filed, 0,
                                          ws_->row_rhs, 0, CUT_TAG_GUB);
          if (rc == 1) ++filed;
          // The pass ends at once on this result, but the marks are still cleared and the cuts
          // filed so far are still reported.
          if (rc == -1) {
            clear_marks(r);
            return filed;
          }
        }
      }
      // Needed for skipped rows too, as row_sides may have marked columns before it turned the row
      // down.
      clear_marks(r);
    }
    return filed;
  }

  // The row's binaries in position order (from 1), their knapsack
  // coefficients times the row's multiplier and the capacities of the
  // row's two sides; the sides worth trying: 1 the <= side, 2 the >= side
  // of an equality, 3 both, 0 or -1 none.
  int32_t row_sides(int32_t r, double* low, double* high) {
    const int32_t cls = lp_->row_type[r];
    npos_ = 0;
    if (cls != RC_KNAP && cls != RC_KNAP_ONE) return 0;
    const LMatrix* rm = lp_->row_matrix;
    const int32_t sense = lp_->row_sense[r];
    // A >= row is negated, so the binaries are read in <= form from here on.
    const double mult = sense == BB_SENSE_G ? -1.0 : 1.0;
    *low = *high = mult * ws_->row_rhs[r];
    double act = 0.0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e];
      const double a = mult * rm->value[e];
      if (a == 0.0) continue;
      const double l = ws_->lower[j], u = ws_->upper[j];
      if (is_binary(ip_, ws_->lower, ws_->upper, j)) {
        // mem_ has room for d_ members. The marks set so far stay valid through npos_ and are
        // cleared by run.
        if (npos_ >= d_) return 0;
        Member& mb = mem_[static_cast<size_t>(++npos_)];
        mb = Member{j, -1, 1, kNone, a, a, 0.0, 0.0, false};
        mark_[static_cast<size_t>(j)] = npos_;
        act += a * x_[j];
      } else if (l != u) {
        *low -= a >= 0.0 ? a * u : a * l;
        *high -= a >= 0.0 ? a * l : a * u;
      }
    }
    const bool equality = sense == BB_SENSE_E;
    // A side is worth trying when the LP activity lies within 0.5 of its capacity. An equality
    // with high = 8, low = 4 and act = 7.8 returns 1, as only the <= side is close; with low = 7.5
    // it returns 3.
    if (*high - act >= 0.5) return equality && act - *low < 0.5 ? 2 : -1;
    return (act - *low >= 0.5 || !equality) ? 1 : 3;
  }

 private:
  int32_t signed_class(int32_t r) const {
    const int32_t c = lp_->row_type[r];
    return (lp_->row_flags[r] & BB_ROW_GUB_SHARED) != 0 ? -c : c;
  }

  // Sets the row's shared flag when one GUB row holds two or more of its
  // columns; true when the flag is set.
  bool sides_can_share(int32_t r) {
    // A positive answer is kept in the row's flags and returned at once next time, while a
    // negative one is counted afresh. The counters in cnt_ must be zero on entry, so those touched
    // are reset before either return.
    if (signed_class(r) < 0) return true;
    const LMatrix* rm = lp_->row_matrix;
    int32_t most = 0;
    touched_.clear();
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e];
      for (int32_t k = start_[static_cast<size_t>(j)]; k < start_[static_cast<size_t>(j) + 1]; ++k) {
        const int32_t g = inc_[static_cast<size_t>(k)];
        if (cnt_[static_cast<size_t>(g)]++ == 0) touched_.push_back(g);
        most = std::max(most, cnt_[static_cast<size_t>(g)]);
      }
    }
    for (int32_t g : touched_) cnt_[static_cast<size_t>(g)] = 0;
    touched_.clear();
    if (most < 2) return false;
    lp_->row_flags[r] = static_cast<int16_t>(lp_->row_flags[r] | BB_ROW_GUB_SHARED);
    return true;
  }

  void clear_marks(int32_t r) {
    (void)r;
    for (int32_t p = 1; p <= npos_; ++p) mark_[static_cast<size_t>(mem_[static_cast<size_t>(p)].col)] = 0;
    npos_ = 0;
  }

  Member& at(int32_t p) { return mem_[static_cast<size_t>(p)]; }
  // Fractional binaries weigh five times as much as those at 0 or 1, so make_groups prefers GUB
  // rows that hold many of them.
  double near_weight(int32_t p) const {
    const double v = x_[mem_[static_cast<size_t>(p)].col];
    return (std::fabs(v) <= tol_ || std::fabs(v - 1.0) <= tol_) ? 1.0 : 5.0;
  }

  // Splits the row's binaries into groups; the number of groups, or -1 when
  // there are more than the limit.
  int32_t make_groups() {
    // Greedy split: the GUB row with the highest score among those with two or more unclaimed
    // members takes them as a group, and the claimed members are then subtracted from every GUB
    // row they lie in. A tie goes to the lower index, which keeps the result repeatable.
    const LMatrix* rm = lp_->row_matrix;
    touched_.clear();
    for (int32_t p = 1; p <= npos_; ++p) {
      const int32_t j = at(p).col;
      const double w = near_weight(p);
      for (int32_t k = start_[static_cast<size_t>(j)]; k < start_[static_cast<size_t>(j) + 1]; ++k) {
        const int32_t g = inc_[static_cast<size_t>(k)];
        if (cnt_[static_cast<size_t>(g)] == 0 && score_[static_cast<size_t>(g)] == 0.0)
          touched_.push_back(g);
        ++cnt_[static_cast<size_t>(g)];
        score_[static_cast<size_t>(g)] += w;
      }
    }
    int32_t groups = 0;
    for (;;) {
      int32_t best = -1;
      for (int32_t g : touched_) {
        if (cnt_[static_cast<size_t>(g)] < 2) continue;
        if (best < 0 || score_[static_cast<size_t>(g)] > score_[static_cast<size_t>(best)] ||
            (score_[static_cast<size_t>(g)] == score_[static_cast<size_t>(best)] && g < best))
          best = g;
      }
      if (best < 0) break;
      const int32_t row = list_[static_cast<size_t>(best)];
      const int32_t cls = lp_->row_type[row];
      for (int32_t e = rm->start[row]; e < rm->start[row + 1]; ++e) {
        const int32_t j = rm->index[e];
        const double v = rm->value[e];
        if (!is_unit(v) || !is_binary(ip_, ws_->lower, ws_->upper, j)) continue;
        const int32_t p = mark_[static_cast<size_t>(j)];
        if (p <= 0 || at(p).group >= 0) continue;
        at(p).group = groups;
        // The literals of a group are those of which at most one can be 1. In an RC_GUB row a
        // coefficient +1 gives the column and -1 its complement; in an RC_GUB_REV row it is the
        // other way round.
        at(p).sign = (cls == RC_GUB) == (v > 0.0) ? 1 : -1;
        const double w = near_weight(p);
        for (int32_t k = start_[static_cast<size_t>(j)]; k < start_[static_cast<size_t>(j) + 1]; ++k) {
          const int32_t g = inc_[static_cast<size_t>(k)];
          --cnt_[static_cast<size_t>(g)];
          score_[static_cast<size_t>(g)] -= w;
        }
      }
      ++groups;
    }
    for (int32_t g : touched_) {
      cnt_[static_cast<size_t>(g)] = 0;
      score_[static_cast<size_t>(g)] = 0.0;
    }
    touched_.clear();
    // A binary that no GUB row claimed forms a group of its own, and it counts towards the limit
    // as well.
    for (int32_t p = 1; p <= npos_; ++p)
      if (at(p).group < 0) at(p).group = groups++;
    return groups > glimit_ ? -1 : groups;
  }

  // Members of group g in order, largest coefficient first.
  int32_t gbeg(int32_t g) const { return gstart_[static_cast<size_t>(g)]; }
  int32_t gend(int32_t g) const { return gstart_[static_cast<size_t>(g) + 1]; }
  int32_t gmem(int32_t k) const { return order_[static_cast<size_t>(k)]; }

  void sort_groups(int32_t groups) {
    for (int32_t p = 1; p <= npos_; ++p) order_[static_cast<size_t>(p - 1)] = p;
    // The sort is stable, so members of equal weight stay in position order.
    std::stable_sort(order_.begin(), order_.begin() + npos_, [this](int32_t a, int32_t b) {
      const Member& ma = mem_[static_cast<size_t>(a)];
      const Member& mb = mem_[static_cast<size_t>(b)];
      if (ma.group != mb.group) return ma.group < mb.group;
      return ma.coef > mb.coef;
    });
    std::fill(gstart_.begin(), gstart_.begin() + groups + 1, 0);
    // Counts are stored one place up and then summed, so group sizes 2 and 3 give starts 0, 2, 5.
    for (int32_t p = 1; p <= npos_; ++p) ++gstart_[static_cast<size_t>(at(p).group) + 1];
    for (int32_t g = 0; g < groups; ++g) gstart_[static_cast<size_t>(g) + 1] += gstart_[static_cast<size_t>(g)];
  }

  // Table entries 0..top reach a left-hand value of at least s; the items
  // of one group enter as a multiple choice (an index below 0 reads 0).
  static void add_choice(std::vector<double>& t, int32_t top, const std::vector<Item>& items) {
    // Going down in s means that each read hits an entry this group has not yet changed, so at
    // most one of its items is used. From 0, 10, 20 an item with k = 2 and w = 7 makes 0, 7, 7.
    for (int32_t s = top; s >= 1; --s) {
      double best = t[static_cast<size_t>(s)];
      for (const Item& it : items) {
        if (it.k <= 0) continue;
        best = std::min(best, t[static_cast<size_t>(std::max(0, s - it.k))] + it.w);
      }
      t[static_cast<size_t>(s)] = best;
    }
  }
  // Entry 0 is 0 and the others start at s * b; add_choice can only lower them.
  void start_table(std::vector<double>& t, int32_t top, double b) const {
    for (int32_t s = 0; s <= top; ++s) t[static_cast<size_t>(s)] = s * b;
  }
  // The items of group g whose status passes the test, with their cut
  // coefficients.
  template <class Pick>
  const std::vector<Item>& group_items(int32_t g, Pick pick) {
    // The result is the shared items_ buffer, and the next call overwrites it. lift_groups relies
    // on this when it tests the returned list and then reads items_ directly.
    items_.clear();
    for (int32_t k = gbeg(g); k < gend(g); ++k) {
      const Member& mb = at(gmem(k));
      if (pick(mb)) items_.push_back(Item{static_cast<int32_t>(std::lround(mb.lift)), mb.coef});
    }
    return items_;
  }

  // Lifts, in the given order, the members of the listed groups that
  // `lift_me` picks against capacity cap. Table 0 is stack_[0]; a group
  // whose `fixed` members are in the inequality already pushes them for
  // the groups before it.
  template <class LiftMe, class Fixed>
  void lift_groups(const std::vector<int32_t>& gl, int32_t r, double b, double cap,
                   LiftMe lift_me, Fixed fixed) {
    // Each group must be lifted against all others but not itself. The stack is filled from the
    // last group back to the second, so its top first covers everything except group 0; popping
    // one table per step uncovers the table without the current group, while lifted_ gathers the
    // groups already done.
    int32_t depth = 1;
    const size_t tl = stack_[0].size();
    for (size_t i = gl.size(); i-- > 1;) {
      const int32_t g = gl[i];
      if (group_items(g, fixed).empty()) continue;
      std::copy(stack_[static_cast<size_t>(depth) - 1].begin(),
                stack_[static_cast<size_t>(depth) - 1].begin() + static_cast<long>(tl),
                stack_[static_cast<size_t>(depth)].begin());
      add_choice(stack_[static_cast<size_t>(depth)], r, items_);
      ++depth;
    }
    start_table(lifted_, r, b);
    for (size_t i = 0; i < gl.size(); ++i) {
      const int32_t g = gl[i];
      // Has to mirror the push above exactly. The answer is still the same as then, because
      // members of this group get their coefficients only further down.
      if (i > 0 && !group_items(g, fixed).empty()) --depth;
      const std::vector<double>& top = stack_[static_cast<size_t>(depth) - 1];
      double amax = 0.0;
      for (int32_t k = gbeg(g); k < gend(g); ++k)
        if (lift_me(at(gmem(k)))) amax = std::max(amax, at(gmem(k)).coef);
      int32_t lo = 0;
      for (int32_t s = r; s >= 0; --s) {
        double v = top[static_cast<size_t>(s)];
        if (i > 0) {
          v = s * b;
          // Splits s between the groups still to come and those already lifted, and keeps the
          // cheapest split.
          for (int32_t t = 0; t <= s; ++t)
            v = std::min(v, top[static_cast<size_t>(t)] + lifted_[static_cast<size_t>(s - t)]);
        }
        comb_[static_cast<size_t>(s)] = v;
        // The largest coefficient already fits at this s, so smaller ones do too, and entries
        // below lo are not needed by the search that follows.
        if (v < tol_ + cap - amax) {
          lo = s;
          break;
        }
      }
      for (int32_t k = gbeg(g); k < gend(g); ++k) {
        Member& mb = at(gmem(k));
        if (!lift_me(mb)) continue;
        const double a = mb.coef;
        int32_t got = r + 1;
        if (cap - a >= -tol_) {
          // The lift is r less the largest left side that still fits beside the member. With r =
          // 2, cap = 10, a = 6 and comb_ = 0, 3, 5, the room is 4, s = 1 fits, and the lift is 1.
          // A member too heavy for cap on its own gets r + 1.
          for (int32_t s = r; s >= lo; --s)
            if (comb_[static_cast<size_t>(s)] < cap - a + tol_) {
              got = r - s;
              break;
            }
        }
        mb.lift = got;
        mb.has_lift = true;
      }
      add_choice(lifted_, r, group_items(g, [](const Member& m) { return m.has_lift; }));
    }
  }

 public:
  // One cut on one side of the row whose binaries row_sides collected:
  // 1 with the cut in cut_idx_/cut_val_, 0 none, -1 a table too long.
  int build_cut(bool le, double capacity, int32_t* out_nnz, double* out_rhs) {
    // Both sides of an equality may be built in turn, so everything derived is reset and only col
    // and row_a from row_sides are kept.
    for (int32_t p = 1; p <= npos_; ++p) {
      Member& mb = at(p);
      mb.group = -1;
      mb.sign = 1;
      mb.status = kNone;
      mb.lift = 0.0;
      mb.has_lift = false;
    }
    const int32_t groups = make_groups();
    if (groups < 0) return 0;
    // Knapsack form over the literals.
    double b = le ? capacity : -capacity;
    for (int32_t p = 1; p <= npos_; ++p) {
      Member& mb = at(p);
      const double a = mb.row_a;
      mb.coef = le ? a : -a;
      // Replaces the column by one minus its literal: 5x <= 8 becomes -5y <= 3 with y = 1 - x.
      if (mb.sign < 0) {
        mb.coef = -mb.coef;
        b += mb.coef;
      }
    }
    sort_groups(groups);
    // Empty choice: the most negative member of each group.
    for (int32_t g = 0; g < groups; ++g) {
      int32_t e = -1;
      for (int32_t p = 1; p <= npos_; ++p)
        if (at(p).group == g && at(p).coef < 0.0 && (e < 0 || at(p).coef < at(e).coef)) e = p;
      if (e < 0) continue;
      // The empty choice z is 1 less the sum of the group's literals, and e is expressed through
      // it. Weights 4, -3, -1 with b = 5 give c = 3, b = 8 and weights 7, 3, 2, where the 3 now
      // belongs to z. The doubled sign records the exchange for the final step.
      const double c = -at(e).coef;
      b += c;
      for (int32_t p = 1; p <= npos_; ++p)
        if (at(p).group == g && p != e) at(p).coef += c;
      at(e).coef = c;
      at(e).sign *= 2;
    }
    // The shift changed the weights, so the order inside the groups has to be rebuilt.
    sort_groups(groups);
    if (b < -tol_) return 0;
    // Literal values.
    for (int32_t p = 1; p <= npos_; ++p) {
      Member& mb = at(p);
      const double v = x_[mb.col];
      mb.val = mb.sign > 0 ? v - ws_->lower[mb.col] : ws_->upper[mb.col] - v;
    }
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t k = gbeg(g); k < gend(g); ++k) {
        Member& mb = at(gmem(k));
        if (mb.sign != 2 && mb.sign != -2) continue;
        // The empty choice takes what the group leaves: literals at 0.3, 0.2 and 0.1 with the
        // second as e give it the value 0.4.
        double v = 1.0 - mb.val;
        for (int32_t q = gbeg(g); q < gend(g); ++q)
          if (gmem(q) != gmem(k)) v -= at(gmem(q)).val;
        mb.val = v;
      }
    // Cover.
    double weight = 0.0;
    // Literals at one enter first whatever their weight; then the largest LP values are added
    // until the weight exceeds the capacity. If the positive literals cannot exceed it, there is
    // no cover.
    for (int32_t p = 1; p <= npos_; ++p)
      if (at(p).val > 1.0 - tol_) {
        at(p).status = kCover;
        weight += at(p).coef;
      }
    while (weight < b + tol_) {
      int32_t best = -1;
      for (int32_t p = 1; p <= npos_; ++p)
        if (at(p).status != kCover && at(p).val > tol_ && (best < 0 || at(p).val > at(best).val))
          best = p;
      if (best < 0) return 0;
      at(best).status = kCover;
      weight += at(best).coef;
    }
    // Makes the cover smaller: the member with the least LP value goes as long as the rest still
    // exceeds the capacity. Literals at one are dropped only when they weigh next to nothing.
    for (;;) {
      int32_t drop = -1;
      for (int32_t p = 1; p <= npos_; ++p) {
        const Member& mb = at(p);
        if (mb.status != kCover || !(weight - mb.coef > b + tol_)) continue;
        if (!(mb.val < 1.0 - tol_ || mb.coef < tol_)) continue;
        if (drop < 0 || mb.val < at(drop).val) drop = p;
      }
      if (drop < 0) break;
      at(drop).status = kNone;
      weight -= at(drop).coef;
    }
    // Classes.
    double bp = b;
    // Ends as the number of fractional cover members less one, the right side of the cover
    // inequality while the literals at one are held at 1. bp is the capacity they leave over.
    int32_t r = -1;
    std::vector<double>& gw = fracw_;
    gw.assign(static_cast<size_t>(groups), 0.0);
    for (int32_t p = 1; p <= npos_; ++p) {
      Member& mb = at(p);
      if (mb.status == kCover) {
        if (mb.val >= 1.0 - tol_) {
          mb.status = kAtOne;
          bp -= mb.coef;
        } else {
          mb.lift = 1.0;
          mb.has_lift = true;
          ++r;
        }
      } else if (mb.val <= tol_) {
        mb.status = kZero;
      } else {
        mb.status = kFrac;
        gw[static_cast<size_t>(mb.group)] += mb.val;
      }
    }
    if (r < 0) return 0;
    const auto cover = [](const Member& m) { return m.status == kCover; };
    // Table of the cover: the groups without fractional members.
    start_table(stack_[0], r, b);
    // Groups with a fractional member outside the cover are left out here, because lift_groups
    // adds their cover members itself; counting them in both places would use a group twice.
    for (int32_t g = 0; g < groups; ++g) {
      bool frac = false;
      for (int32_t k = gbeg(g); k < gend(g); ++k) frac = frac || at(gmem(k)).status == kFrac;
      if (!frac) add_choice(stack_[0], r, group_items(g, cover));
    }
    // Fractional members, groups by falling weight.
    std::vector<int32_t>& gl = glist_;
    gl.clear();
    for (int32_t g = 0; g < groups; ++g)
      if (gw[static_cast<size_t>(g)] > tol_) gl.push_back(g);
    std::stable_sort(gl.begin(), gl.end(), [&gw](int32_t a, int32_t c) {
      return gw[static_cast<size_t>(a)] > gw[static_cast<size_t>(c)];
    });
    lift_groups(gl, r, b, bp, [](const Member& m) { return m.status == kFrac; }, cover);
    double lhs = 0.0;
    for (int32_t p = 1; p <= npos_; ++p)
      if (at(p).has_lift) lhs += at(p).lift * at(p).val;
    // Testing this early saves the remaining work. A literal at one adds about as much to the left
    // side as to r, and one at zero adds almost nothing, so the later stages hardly change the
    // violation.
    if (lhs - r < minv_) return 0;
    // Members at one, lifted down.
    const int32_t cap2d = 2 * d_;
    // Largest left side the current cut can reach, with one member per group, and so the top index
    // of the table.
    int32_t M = 0;
    for (int32_t g = 0; g < groups; ++g) {
      int32_t big = 0;
      for (int32_t k = gbeg(g); k < gend(g); ++k)
        if (at(gmem(k)).has_lift) big = std::max(big, static_cast<int32_t>(std::lround(at(gmem(k)).lift)));
      M += big;
    }
    if (M >= cap2d) return -1;
    std::vector<double>& W = lifted_;
    start_table(W, M, b);
    for (int32_t g = 0; g < groups; ++g)
      add_choice(W, M, group_items(g, [](const Member& m) { return m.has_lift; }));
    double cap = bp;
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t q = gbeg(g); q < gend(g); ++q) {
        Member& mb = at(gmem(q));
        if (mb.status != kAtOne) continue;
        const double a = mb.coef;
        // Freeing this member returns its weight to the capacity. With r = 2, cap rising from 6 to
        // 9 and W = 0, 2, 4, 7, 11, the left side can now reach 3, so k = 1 and r becomes 3.
        cap += a;
        int32_t top = -1;
        for (int32_t s = M; s >= 0; --s)
          if (W[static_cast<size_t>(s)] < cap + tol_) {
            top = s;
            break;
          }
        if (top < 0) return 0;
        // A coefficient above the least one that keeps the cut valid only
        // weakens it; it is never taken below 0.
        const int32_t k = std::max(0, top - r);
        r += k;
        const int32_t oldM = M;
        M += k;
        if (M >= cap2d) return -1;
        mb.lift = k;
        mb.has_lift = true;
        // The freed member enters W as if independent of its group, which only allows more
        // combinations. Entries above oldM have not been filled for this cut and can be reached
        // only with this member, so they are assigned, not compared.
        for (int32_t s = M; s >= 1; --s) {
          const double via = a + W[static_cast<size_t>(std::max(0, s - k))];
          if (s > oldM)
            W[static_cast<size_t>(s)] = via;
          else if (k > 0)
            W[static_cast<size_t>(s)] = std::min(W[static_cast<size_t>(s)], via);
        }
      }
    // Members at zero, lifted up against the full capacity.
    start_table(stack_[0], r, b);
    // Only members at zero still lack a coefficient. Groups without one go straight into the base
    // table, which is rebuilt because r may have grown.
    gl.clear();
    for (int32_t g = 0; g < groups; ++g) {
      bool unl = false;
      for (int32_t k = gbeg(g); k < gend(g); ++k) unl = unl || !at(gmem(k)).has_lift;
      if (unl)
        gl.push_back(g);
      else
        add_choice(stack_[0], r, group_items(g, [](const Member& m) { return m.has_lift; }));
    }
    if (!gl.empty())
      lift_groups(gl, r, b, b, [](const Member& m) { return !m.has_lift; },
                  [](const Member& m) { return m.has_lift; });
    // Final test and output.
    lhs = 0.0;
    // Repeated because r and the coefficients have changed since the first test.
    for (int32_t p = 1; p <= npos_; ++p) lhs += at(p).lift * at(p).val;
    if (lhs - r < minv_) return 0;
    double rhs = r;
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t k = gbeg(g); k < gend(g); ++k) {
        Member& e = at(gmem(k));
        if (e.sign != 2 && e.sign != -2) continue;
        // Undoes the empty choice by putting 1 less the group's literals back for z. Lifts 1 for z
        // and 2, 1 for the others with rhs 3 become -1, 1, 0 with rhs 2. This has to precede the
        // step back from complements, which works on single literals.
        const double beta = -e.lift;
        e.lift = beta;
        rhs += beta;
        for (int32_t q = gbeg(g); q < gend(g); ++q)
          if (q != k) at(gmem(q)).lift += beta;
      }
    for (int32_t p = 1; p <= npos_; ++p) {
      Member& mb = at(p);
      // Covers both -1 and -2: a coefficient on 1 - x becomes its negative on x, and the constant
      // moves to the right side.
      if (mb.sign < 0) {
        mb.lift = -mb.lift;
        rhs += mb.lift;
      }
    }
    int32_t nnz = 0;
    for (int32_t p = 1; p <= npos_; ++p) {
      if (at(p).lift == 0.0) continue;
      cut_idx_[static_cast<size_t>(nnz)] = at(p).col;
      cut_val_[static_cast<size_t>(nnz)] = at(p).lift;
      ++nnz;
    }
    if (nnz == 0) return 0;
    *out_nnz = nnz;
    *out_rhs = rhs;
    return 1;
  }

 private:
  BnbState* s_;
  BbLpData* lp_;
  const BbIpData* ip_;
  CutWorkspace* ws_;
  const double* x_;
  double minv_;
  int32_t glimit_, d_;
  double tol_;
  int32_t nlist_ = 0, npos_ = 0;
  // Kept between rows to avoid new allocations. cnt_ and score_ must be zero whenever no method is
  // using them, and mark_ must be zero between rows; the methods that fill them also reset them.
  std::vector<int32_t> list_, start_, inc_, cnt_, mark_, order_, gstart_, cut_idx_, touched_,
      glist_;
  std::vector<double> score_, lifted_, comb_, cut_val_, fracw_;
  std::vector<std::vector<double>> stack_;
  std::vector<Member> mem_;
  std::vector<Item> items_;

 public:
  const std::vector<int32_t>& cut_idx() const { return cut_idx_; }
  const std::vector<double>& cut_val() const { return cut_val_; }
};

}  // namespace

int32_t divbandb_gub_cover_cuts(BnbState* state, CutWorkspace* ws, const double* x,
                                double min_violation, int32_t cut_capacity,
                                int32_t cover_group_limit, int32_t row_length_limit,
                                int32_t* cuts_filed, int32_t gub_row_count) {
  // Without GUB rows the answer is -1, not 0, so callers should test for a positive count.
  if (gub_row_count <= 0 || cover_group_limit < 1 || row_length_limit < 1) return -1;
  if (state->lp.row_type == nullptr || state->lp.row_matrix == nullptr ||
      state->lp.row_flags == nullptr)
    return -1;
  try {
    GubRun run(state, ws, x, min_violation, cover_group_limit, row_length_limit);
    if (!run.prepare(gub_row_count)) return -1;
    return run.run(cut_capacity, cuts_filed);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int divbandb_separate_gub_covers(BnbState* state, CutPassContext* ctx, int32_t* found) {
  *found = 0;
  int32_t gubs = 0;
  if (state->lp.row_type != nullptr)
    for (int32_t i = 0; i < state->lp.nrows; ++i)
      gubs += is_gub_class(state->lp.row_type[i]) ? 1 : 0;
  // A local copy of the running total: the count advances during the call, but *ctx->added is not
  // written here.
  int32_t count = ctx->added != nullptr ? *ctx->added : 0;
  const int32_t got = divbandb_gub_cover_cuts(state, ctx->ws, ctx->x, ctx->second_tol, ctx->limit,
                                              kCoverGroupLimit, kRowLengthLimit, &count, gubs);
  // A result of -1 is treated like no cuts, so *found stays 0 and the family count is left alone.
  if (got > 0) {
    *found = got;
    if (ctx->counts != nullptr) ctx->counts->count[CUTF_GUB] += got;
  }
  return 0;
}
