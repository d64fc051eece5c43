// The cone step of the MIP presolve on small copies whose cone members the
// passes fixed and removed: the verdict per cone, the bounds it writes, the
// members it brings back, and the infeasible cones, among them heads fixed
// below zero whose squares alone would pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "column_lp.h"
#include "late_copy.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "quorv.h"

namespace {

using presolvetest::Col;
using presolvetest::LateCopy;

// In a Q cone the square of member 0 must be at least the sum of the other squares, with member 0
// nonnegative. In an R cone 2 x0 x1 takes the place of that square, and both heads must be
// nonnegative. A result of 1 means something changed, 0 nothing and -1 infeasible.
struct ConeCase {
  const char* name;
  char type;
  std::vector<std::pair<double, double>> bounds;  // per member
  std::vector<bool> integer;                      // per member (empty: all continuous)
  std::vector<std::pair<int32_t, double>> fixed;  // members removed at a value
  int result;
  // -1 when the cone is left out, 0 when it stays as the first cone. Not compared for infeasible
  // cases.
  int32_t keep;                                      // cone_keep afterwards
  std::vector<std::pair<double, double>> after;      // live members' bounds afterwards
  std::vector<int32_t> revived;                      // members brought back
};

TEST(MipReduceCones, VerdictsBoundsAndRevivals) {
  // In the four-member case, the member fixed at 0 adds nothing to the sum of squares and stays
  // out, while the one at 1.5 adds 2.25 and has to return for the cone to remain correct.
  const ConeCase cases[] = {
      {"Q fixed at 3, 2, 2: 8 <= 9, left out", 'Q', {{0, 5}, {-5, 5}, {-5, 5}}, {},
       {{0, 3}, {1, 2}, {2, 2}}, 1, -1, {}, {}},
      {"Q fixed at 2, 2, 2: 8 > 4", 'Q', {{0, 5}, {-5, 5}, {-5, 5}}, {}, {{0, 2}, {1, 2}, {2, 2}},
       -1, 0, {}, {}},
      {"Q with its head fixed at -3: squares alone would pass", 'Q', {{-5, 5}, {-5, 5}, {-5, 5}},
       {}, {{0, -3}, {1, 2}, {2, 2}}, -1, 0, {}, {}},
      {"R with both heads fixed at -1: 2 x0 x1 = 2 >= 1 is no proof", 'R',
       {{-5, 5}, {-5, 5}, {-5, 5}}, {}, {{0, -1}, {1, -1}, {2, 1}}, -1, 0, {}, {}},
      {"Q (t, x) with x fixed at -4: t >= 4", 'Q', {{0, 10}, {-5, 5}}, {}, {{1, -4}}, 1, -1,
       {{4, 10}, {-4, -4}}, {}},
      {"Q (t, x) with x fixed at -4 and t <= 3", 'Q', {{0, 3}, {-5, 5}}, {}, {{1, -4}}, -1, 0, {},
       {}},
      {"Q (t, x), t integer, x fixed at 2.5: t >= 3", 'Q', {{0, 10}, {-5, 5}}, {true, false},
       {{1, 2.5}}, 1, -1, {{3, 10}, {2.5, 2.5}}, {}},
      {"R with x0 fixed at 0: the other members go to 0, x1 stays >= 0", 'R',
       {{0, 5}, {-2, 5}, {-3, 4}, {-1, 1}}, {}, {{0, 0}}, 1, -1,
       {{0, 0}, {0, 5}, {0, 0}, {0, 0}}, {}},
      {"R with x0 fixed at 0 and a member in [1, 5]", 'R', {{0, 5}, {0, 5}, {1, 5}}, {}, {{0, 0}},
       -1, 0, {}, {}},
      {"R with x0 fixed at 0 and a member fixed at -3", 'R', {{0, 5}, {0, 5}, {-5, 5}, {-5, 5}},
       {}, {{0, 0}, {2, -3}}, -1, 0, {}, {}},
      {"R with x0 fixed at 2: x0 comes back, the cone stays", 'R', {{0, 5}, {0, 5}, {-5, 5}}, {},
       {{0, 2}}, 1, 0, {{2, 2}, {0, 5}, {-5, 5}}, {0}},
      {"Q of four with one member fixed at 0 and one at 1.5", 'Q',
       {{0, 5}, {-5, 5}, {-5, 5}, {-5, 5}}, {}, {{1, 0}, {2, 1.5}}, 1, 0,
       {{0, 5}, {0, 0}, {1.5, 1.5}, {-5, 5}}, {2}},
      {"nothing fixed", 'Q', {{0, 5}, {-5, 5}}, {}, {}, 0, 0, {{0, 5}, {-5, 5}}, {}},
  };
  for (const ConeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.bounds.size());
    std::vector<Col> cols;
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) {
      // The costs start nonzero, so the later check that a revived column costs 0 cannot pass
      // merely because it began that way.
      cols.push_back(Col{1.0 + j, c.bounds[j].first, c.bounds[j].second, {{0, 1}}});
      if (!c.integer.empty() && c.integer[j]) ints.push_back(j);
    }
    const char type = c.type;
    LateCopy s(1, "L", {100}, cols, ints, n, 0, {RC_CONT}, [n, type](QuorvModel* m) {
      // The single cone takes the members from 0 up to n in column order, so member j is column j
      // and the heads come first.
      std::vector<int> begin{0, n}, members;
      for (int j = 0; j < n; ++j) members.push_back(j);
      const char types[2] = {type, 0};
      EXPECT_EQ(QVloadConeData(m, 1, types, begin.data(), members.data()), 0);
    });
    ASSERT_EQ(s.lp_.ncones, 1);
    for (auto [j, v] : c.fixed) s.fix_removed(j, v);
    // Counted after the fixings above, so the difference checked at the end shows only what the
    // step itself did.
    const int32_t cols_before = s.stats.cols;
    int32_t keep = 99;
    std::vector<int32_t> members(n + 1);
    EXPECT_EQ(mippre_reduce_cones(&s.w, s.model(), &s.stats, &s.record_, &keep, members.data(),
                                  &s.params),
              c.result);
    // An infeasible verdict ends the case: bounds and counts are not compared after it.
    if (c.result < 0) continue;
    EXPECT_EQ(keep, c.keep);
    // Indexed by original column, so removed members are checked too, such as the one held at [-4,
    // -4]. An empty list skips the comparison.
    for (int32_t j = 0; j < static_cast<int32_t>(c.after.size()); ++j) {
      EXPECT_DOUBLE_EQ(s.lower_[j], c.after[j].first) << j;
      EXPECT_DOUBLE_EQ(s.upper_[j], c.after[j].second) << j;
      // Columns with a map_ entry have their bounds stored a second time in ilo_ and iup_, and
      // both copies must agree after the step.
      if (s.map_[j] >= 0) {
        EXPECT_EQ(s.ilo_[s.map_[j]], c.after[j].first) << j;
        EXPECT_EQ(s.iup_[s.map_[j]], c.after[j].second) << j;
      }
    }
    // A revived column is live again, as its row count is no longer negative, but it has no row
    // entries and no cost.
    for (int32_t j : c.revived) {
      EXPECT_EQ(s.nrows_[j], 0) << j;
      EXPECT_EQ(s.cost_[j], 0.0) << j;
    }
    // The live column count must rise by one for each revived member and fall by one for each
    // member the step removed. With x0 of an R cone fixed at 2, one member returns, so the count
    // rises by 1 if the step removes none.
    EXPECT_EQ(s.stats.cols - cols_before,
              static_cast<int32_t>(c.revived.size()) -
                  [&] {  // members the step fixed and removed itself
                    int32_t k = 0;
                    for (int32_t j = 0; j < n; ++j) {
                      bool was = false;
                      // Members fixed beforehand were already gone when cols_before was taken, so
                      // they must not be counted as removals by the step.
                      for (auto [f, v] : c.fixed) was = was || f == j;
                      k += !was && s.nrows_[j] < 0;
                    }
                    return k;
                  }());
  }
}

// A member the passes took out without fixing it (its bounds differ): the
// cone cannot be judged, and the step says so rather than guess.
TEST(MipReduceCones, MemberRemovedWithoutAValue) {
  LateCopy s(1, "L", {100}, {Col{0, 0, 5, {{0, 1}}}, Col{0, -5, 5, {{0, 1}}}}, {}, 2, 0,
             {RC_CONT}, [](QuorvModel* m) {
               const int begin[2] = {0, 2}, members[2] = {0, 1};
               EXPECT_EQ(QVloadConeData(m, 1, "Q", begin, members), 0);
             });
  // Marks the column as removed without going through fix_removed, so its bounds stay at -5 and 5
  // and give no single value to put into the cone.
  s.nrows_[1] = -1;
  int32_t keep = 0;
  std::vector<int32_t> members(3);
  // -2 is kept apart from the -1 of an infeasible cone, since nothing has been proved about the
  // model here.
  EXPECT_EQ(mippre_reduce_cones(&s.w, s.model(), &s.stats, &s.record_, &keep, members.data(),
                                &s.params),
            -2);
}

}  // namespace
