// The multistart's trial points, their repair and ranking, and the store of
// local solutions, on small models evaluated through the library's own
// slack and objective routines.
#include "clib/nlpsolve/mswquest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

// Serves both as an infinite column bound and as a worst possible number: a best objective that
// has yet to be set starts from it, and a trial point whose evaluation failed is expected to carry
// it as merit and violation.
constexpr double kInf = 1e30;

// min x0 + x1 subject to x0 + x1 >= 4 (a single row).
void load_one_row(QuorvModel* m, double lo1, double up1, const char* type = "G") {
  const double c[] = {1, 1};
  const double b[] = {4};
  // Column-wise storage: the entries of column j run from starts[j] up to, but not including,
  // starts[j + 1]. Both columns have one entry, in row 0.
  const int starts[] = {0, 1, 2};
  const int rows[] = {0, 0};
  const double a[] = {1, 1};
  const double lo[] = {0, lo1};
  const double up[] = {10, up1};
  ASSERT_EQ(QVloadLPData(m, 1, 2, 1, 0.0, c, b, type, 2, starts, nullptr, a, rows, lo, up), 0);
}

class MswTest : public loadtest::LoadFixture {
 protected:
  // The search and the store are released while the model they were built from still exists, so
  // the base fixture's teardown has to come last. A test that built neither or just one of them
  // passes null here.
  void TearDown() override {
    mswquest_free_search(search_);
    mswquest_free_store(store_);
    LoadFixture::TearDown();
  }
  // Needs a loaded model. The last size argument leaves room for four combined points from each of
  // the h(h-1)/2 pairs of reference points: h = 5 gives 10 pairs and 40 places. The default of 0
  // candidates leaves that number to the library. The pointer in search_ is overwritten, so a test
  // that wants a second search must free the first one before calling this again.
  MswSearch* make_search(int32_t h, int32_t candidates = 0) {
    // Starts at a value other than success, so a constructor that never writes its code is caught
    // by the check below.
    int code = -1;
    search_ = mswquest_new_search(model_, h, candidates, 2 * h * (h - 1), &code);
    EXPECT_EQ(code, 0);
    return search_;
  }
  // The search's row order over working bounds lo and up.
  void order_rows(const double* lo, const double* up) {
    // The results go straight into the search's own arrays, which the later evaluation reads to
    // decide which column repairs which row. The search must therefore exist already, and this
    // must run before a point is evaluated if a repair is expected.
    ASSERT_EQ(mswquest_order_rows(model_, lo, up, search_->rowOrder.data(),
                                  search_->designatedCol.data(), search_->designatedRow.data(),
                                  &search_->designatedCount),
              0);
  }
  // The store is sized by the model's row count, since it keeps a weight per row, so the model has
  // to be loaded first.
  MswSolutionStore* make_store() {
    int code = -1;
    store_ = mswquest_new_store(model_->numRows, &code);
    EXPECT_EQ(code, 0);
    return store_;
  }
  MswSearch* search_ = nullptr;
  MswSolutionStore* store_ = nullptr;
};

TEST(MswGenerator, DrawsFollowTheTwoStepRecurrenceFromTheLoadState) {
  // In a process of its own (as the test runner starts each test) the
  // generator still holds its load-time state.
  if (mswquest_random_state() == 1109) {
    // 1109 * 742938285 = 823918558065, which leaves 1432321264 modulo 2^31 - 1; times
    // 4.656612875e-10 that is 0.66697656. The check is conditional because an earlier draw in the
    // same process would have moved the state on.
    EXPECT_NEAR(mswquest_draw_uniform(), 0.6669765639, 1e-10);
    EXPECT_EQ(mswquest_random_state(), 1432321264u);
    EXPECT_NEAR(mswquest_draw_uniform(), 0.5510598014, 1e-10);
  }
  // The two Schrage steps equal one multiplication modulo 2^31 - 1.
  for (int k = 0; k < 2000; ++k) {
    // The state has to be read before the draw, which replaces it.
    const uint64_t before = mswquest_random_state();
    const double u = mswquest_draw_uniform();
    // The state is below 2^31 and the multiplier below 2^30, so the product stays below 2^61 and
    // the 64-bit arithmetic is exact.
    const uint64_t want = before * 742938285ull % 2147483647ull;
    ASSERT_EQ(mswquest_random_state(), want) << "draw " << k;
    ASSERT_DOUBLE_EQ(u, static_cast<double>(want) * 4.656612875e-10);
    // Zero can't occur: the modulus is prime and the multiplier is not a multiple of it, so a
    // nonzero state stays nonzero. One can't occur either, because the scale factor is slightly
    // below 1 / (2^31 - 1).
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(MswSeeds, SeedsSitJustInsideFiniteBoundsAndAtRootNOtherwise) {
  struct Case {
    double lo, up, centre;
    // Permitted ranges for the first and the last seed. Where both ends are equal, as for the -2
    // or 2 of an infinite bound, the value must be exact; a finite bound allows up to 1e-5 inward.
    double seed0Lo, seed0Up, seed2Lo, seed2Up;
  };
  // Four columns, so that an infinite bound stands at -2 or 2.
  const Case cases[] = {
      {0.0, 5.0, 2.5, 0.0, 1e-5, 5.0 - 1e-5, 5.0},
      {-kInf, kInf, 0.0, -2.0, -2.0, 2.0, 2.0},
      {-kInf, 3.0, 1.0, -2.0, -2.0, 3.0 - 1e-5, 3.0},
      {-7.0, kInf, 0.0, -7.0, -7.0 + 1e-5, 2.0, 2.0},
  };
  double lo[4], up[4], centre[4], s0[4], s1[4], s2[4];
  for (int j = 0; j < 4; ++j) {
    lo[j] = cases[j].lo;
    up[j] = cases[j].up;
    centre[j] = cases[j].centre;
  }
  int32_t count = 0;
  ASSERT_EQ(mswquest_make_seed_points(s0, s1, s2, &count, lo, up, centre, 4), 0);
  EXPECT_EQ(count, 3);
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    EXPECT_GE(s0[j], cases[j].seed0Lo);
    EXPECT_LE(s0[j], cases[j].seed0Up);
    // The middle seed is the given centre itself, with no shift, even for the column with two
    // infinite bounds.
    EXPECT_EQ(s1[j], cases[j].centre);
    EXPECT_GE(s2[j], cases[j].seed2Lo);
    EXPECT_LE(s2[j], cases[j].seed2Up);
  }
}

// Three columns: x0 in [0, 10], x1 in [-1, 1], x2 owned by the row repair.
class MswDiversifyTest : public MswTest {
 protected:
  void SetUp() override {
    MswTest::SetUp();
    // One row, x0 <= 10, so that the model loads.
    const double c[] = {0, 0, 0};
    const double b[] = {10};
    // Columns 1 and 2 have no entries, so the row touches x0 alone. The boxes that matter for
    // sampling are lo_ and up_ below, which the tests pass explicitly.
    const int starts[] = {0, 1, 1, 1};
    const int rows[] = {0};
    const double a[] = {1};
    ASSERT_EQ(QVloadLPData(model_, 1, 3, 1, 0.0, c, b, "L", 1, starts, nullptr, a, rows, nullptr,
                           nullptr),
              0);
    make_search(5);
    // Marked by hand because the row ordering doesn't run in this fixture. Column 2 has infinite
    // bounds and could not be scaled to a unit interval, so sampling has to leave it out.
    search_->designatedRow[2] = MSW_NO_ENTRY_ROW;
  }
  // Builds the three seeds from the current lo_, up_ and centre_, then lets the library fill the
  // rest of the reference set. The bounds are members so that a test can change them before
  // calling. With h = 5, two points are chosen in addition to the seeds.
  int diversify() {
    int32_t count = 0;
    std::vector<double> s0(3), s1(3), s2(3);
    mswquest_make_seed_points(s0.data(), s1.data(), s2.data(), &count, lo_, up_, centre_, 3);
    double* seeds[] = {s0.data(), s1.data(), s2.data()};
    return mswquest_diversify(search_, seeds, count, lo_, up_);
  }
  double lo_[3] = {0, -1, -kInf};
  double up_[3] = {10, 1, kInf};
  double centre_[3] = {5, 0, 0};
};

TEST_F(MswDiversifyTest, ReferencePointsSpreadInsideTheBoxAndLeaveRepairedColumnsAtZero) {
  ASSERT_EQ(diversify(), 0);
  const auto& ref = search_->ref;
  ASSERT_EQ(ref.count, 5);
  // The search was made with 0 candidates, so this lower limit is the library's own choice.
  EXPECT_GE(ref.candidates, 125);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(ref.points[k][0], 0.0);
    EXPECT_LE(ref.points[k][0], 10.0);
    EXPECT_GE(ref.points[k][1], -1.0);
    EXPECT_LE(ref.points[k][1], 1.0);
    // Infinite bounds put the outer seeds of this column at minus and plus the square root of 3,
    // so a zero here shows that even the seeds are cleared in a repaired column.
    EXPECT_EQ(ref.points[k][2], 0.0);
    for (int l = 0; l < k; ++l) EXPECT_NE(ref.points[k], ref.points[l]);
  }
  // The seeds keep their place (through the normalization and back).
  EXPECT_NEAR(ref.points[1][0], 5.0, 1e-12);
  EXPECT_NEAR(ref.points[1][1], 0.0, 1e-12);

  int32_t poolCount = 0;
  // Works on the reference set filled just above. Five points form 10 pairs, and a pair gives at
  // most four points, so the count must lie above 10 and within the 40 places reserved.
  ASSERT_EQ(mswquest_combine_reference_set(search_, lo_, up_, &poolCount), 0);
  EXPECT_GT(poolCount, 10);
  EXPECT_LE(poolCount, search_->pool.capacity);
  for (int k = 0; k < poolCount; ++k) {
    SCOPED_TRACE(k);
    const auto& p = search_->pool.points[k];
    EXPECT_EQ(p[2], 0.0);
    EXPECT_GE(p[0], 0.0);
    EXPECT_LE(p[0], 10.0);
  }
}

// The reference set is the max-min choice over the candidates drawn, the
// first candidate on ties, whatever shortcut the choice takes: replayed here
// from the generator's state (x <- 742938285 x mod 2^31 - 1) by a recount of
// every distance in every round.
TEST_F(MswDiversifyTest, ReferenceSetIsTheMaxMinChoiceOfARecount) {
  struct Case {
    int32_t h, candidates;
  };
  const Case cases[] = {{5, 0}, {25, 0}, {12, 3000}, {40, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << ", candidates " << c.candidates);
    // make_search overwrites the pointer, so the search from SetUp or from the previous case is
    // released first. The new search also needs its mark on column 2 set again.
    mswquest_free_search(search_);
    make_search(c.h, c.candidates);
    search_->designatedRow[2] = MSW_NO_ENTRY_ROW;
    int32_t count = 0;
    std::vector<double> s0(3), s1(3), s2(3);
    mswquest_make_seed_points(s0.data(), s1.data(), s2.data(), &count, lo_, up_, centre_, 3);
    double* seeds[] = {s0.data(), s1.data(), s2.data()};
    // Taken after the seeds are made and right before the library draws, so the replay starts at
    // the same place in the sequence.
    uint64_t state = mswquest_random_state();
    ASSERT_EQ(mswquest_diversify(search_, seeds, count, lo_, up_), 0);

    const int32_t total = search_->ref.candidates;
    std::vector<std::vector<double>> cand(total, std::vector<double>(3, 0.0));
    // The order of the loops matters: the draws go point by point and, within a point, column by
    // column. Column 2 takes no draw, so one candidate uses up exactly two numbers.
    for (auto& p : cand)
      for (int j = 0; j < 2; ++j) {
        state = state * 742938285u % 2147483647u;
        p[j] = static_cast<double>(state) * 4.656612875e-10;
      }
    std::vector<std::vector<double>> set;
    for (const std::vector<double>* seed : {&s0, &s1, &s2}) {
      std::vector<double> p(3, 0.0);
      // Distances are measured in the unit box, so the seeds are scaled to it: x0 = 5 in [0, 10]
      // becomes 0.5. Column 2 stays 0 in both seeds and candidates and adds nothing to a distance.
      for (int j = 0; j < 2; ++j) p[j] = ((*seed)[j] - lo_[j]) / (up_[j] - lo_[j]);
      set.push_back(p);
    }
    std::vector<char> used(total, 0);
    while (static_cast<int32_t>(set.size()) < c.h) {
      int32_t pick = -1;
      // Below any distance, so that a candidate lying exactly on a chosen point can still be
      // picked and pick never stays -1 while an unused candidate is left.
      double far = -1.0;
      for (int32_t k = 0; k < total; ++k) {
        if (used[k]) continue;
        double nearest = HUGE_VAL;
        for (const auto& q : set) {
          double sum = 0.0;
          for (int j = 0; j < 3; ++j) sum += (cand[k][j] - q[j]) * (cand[k][j] - q[j]);
          nearest = std::min(nearest, std::sqrt(sum));
        }
        // Strictly greater, so the earliest candidate wins a tie. With >= the replay would take
        // the last one and could part from the library's choice.
        if (nearest > far) {
          far = nearest;
          pick = k;
        }
      }
      used[pick] = 1;
      set.push_back(cand[pick]);
    }
    for (int32_t k = 0; k < c.h; ++k) {
      SCOPED_TRACE(k);
      // Scales back by the bounds: 0.75 in the second column gives -1 + 2 * 0.75 = 0.5. The
      // comparison is exact, so the library must get the same doubles, not just close ones.
      const std::vector<double> expected = {lo_[0] + (up_[0] - lo_[0]) * set[k][0],
                                            lo_[1] + (up_[1] - lo_[1]) * set[k][1], 0.0};
      EXPECT_EQ(search_->ref.points[k], expected);
    }
  }
}

TEST_F(MswDiversifyTest, EveryColumnFixedAnswersMinusOne) {
  // Equal bounds give every column zero width, so there is nothing to sample. The answer is -1,
  // the same value that a pair of identical points gives when combined.
  for (int j = 0; j < 3; ++j) lo_[j] = up_[j] = centre_[j] = 1.0;
  EXPECT_EQ(diversify(), -1);
}

TEST_F(MswDiversifyTest, IdenticalReferencePointsCombineToNothing) {
  // The same point is passed as both partners, so the step between them is zero and no stretch
  // exists to draw from. The pool must be left as it was.
  const double x[] = {2, 0.5, 0};
  const size_t before = static_cast<size_t>(search_->pool.count);
  EXPECT_EQ(mswquest_combine_pair(&search_->pool, x, x, lo_, up_, search_->designatedRow.data(),
                                  3),
            -1);
  EXPECT_EQ(static_cast<size_t>(search_->pool.count), before);
  // A whole reference set of one point gives too few new points.
  for (int k = 0; k < 5; ++k) search_->ref.points[k].assign(x, x + 3);
  int32_t poolCount = -1;
  EXPECT_EQ(mswquest_combine_reference_set(search_, lo_, up_, &poolCount), 2023);
}

TEST_F(MswDiversifyTest, PairCombinationsFallInTheFourStretchesAlongThePair) {
  const double x[] = {2, -0.5, 0};
  const double y[] = {4, 0.5, 0};
  // Restarts the pool so that the four points land at indices 0 to 3, which the checks below rely
  // on.
  search_->pool.count = 0;
  ASSERT_EQ(mswquest_combine_pair(&search_->pool, x, y, lo_, up_, search_->designatedRow.data(),
                                  3),
            0);
  // d = (1, 0.5, 0); c1 = (1, -1), c2 = (3, 0), c3 = (5, 1) all lie in the
  // box, so four points come, each column drawn within its stretch:
  // [c1, x], [x, c2], [c2, c3], [y, c3].
  ASSERT_EQ(search_->pool.count, 4);
  // Lower ends of the four stretches, per column. Their lengths equal d, 1 in x0 and 0.5 in x1, so
  // the third point has x0 in [3, 4] and x1 in [0, 0.5].
  const double from0[] = {1, 2, 3, 4}, from1[] = {-1, -0.5, 0, 0.5};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto& p = search_->pool.points[k];
    EXPECT_GE(p[0], from0[k]);
    EXPECT_LE(p[0], from0[k] + 1.0);
    EXPECT_GE(p[1], from1[k]);
    EXPECT_LE(p[1], from1[k] + 0.5);
    EXPECT_EQ(p[2], 0.0);
  }
  // With y at the upper corner c3 leaves the box and its point is not made.
  const double yCorner[] = {10, 1, 0};
  // Here d = (1, 0.5) again, which puts c3 at (11, 1.5), outside both boxes, while c1 = (7, -0.5)
  // and c2 = (9, 0.5) stay inside.
  const double xMid[] = {8, 0, 0};
  search_->pool.count = 0;
  ASSERT_EQ(mswquest_combine_pair(&search_->pool, xMid, yCorner, lo_, up_,
                                  search_->designatedRow.data(), 3),
            0);
  EXPECT_EQ(search_->pool.count, 3);
}

TEST_F(MswTest, RowOrderDesignatesFreeColumnsAndPlacesEveryRowOnce) {
  // Rows 0 and 1 hold free columns a (0) and b (1); row 2 only a; row 3 no
  // free column. Row 2 takes a, then row 0 takes b; row 1 lost both.
  const double c[] = {0, 0, 0};
  const double b[] = {1, 1, 1, 1};
  const int starts[] = {0, 3, 5, 6};
  const int rows[] = {0, 1, 2, 0, 1, 3};
  const double a[] = {1, 1, 1, 1, 1, 1};
  const double lo[] = {-kInf, -kInf, 0};
  const double up[] = {kInf, kInf, 1};
  ASSERT_EQ(QVloadLPData(model_, 4, 3, 1, 0.0, c, b, "GGGG", 6, starts, nullptr, a, rows, lo, up),
            0);
  // The arrays have one slot more than the model has rows or columns. order and dcol are read by
  // position in the order, not by row number: dcol[1] belongs to row order[1].
  std::vector<int32_t> order(5), dcol(5), drow(4);
  int32_t count = -1;
  ASSERT_EQ(mswquest_order_rows(model_, lo, up, order.data(), dcol.data(), drow.data(), &count),
            0);
  // Counts the rows that received a column, here rows 2 and 0. Row 2 goes first because a is its
  // one free column; had row 0 taken a, row 2 would have none left.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(dcol[0], -1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(dcol[1], 0);
  EXPECT_EQ(order[2], 0);
  EXPECT_EQ(dcol[2], 1);
  // Row 1 is priced too, and no row twice.
  EXPECT_EQ(order[3], 1);
  EXPECT_EQ(dcol[3], -1);
  // Not the inverse of the pairing above: b was taken by row 0, yet its entry is 1. The expected
  // values agree with the last row listed in each column, 2 for a and 1 for b. The boxed column
  // keeps the mark for sampling.
  EXPECT_EQ(drow[0], 2);
  EXPECT_EQ(drow[1], 1);
  EXPECT_EQ(drow[2], MSW_SAMPLED);
}

TEST_F(MswTest, ColumnBoxedExactlyAtTheCapIsRepairedNotSampled) {
  double cap = 0;
  // The limit is read from the model, not written out, so the box below hits it exactly. The case
  // guards the boundary itself: bounds equal to the cap already count as free.
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_GOP_BNDLIM, &cap), 0);
  load_one_row(model_, -cap, cap);
  const double lo[] = {0, -cap}, up[] = {10, cap};
  std::vector<int32_t> order(2), dcol(2), drow(3);
  int32_t count = 0;
  ASSERT_EQ(mswquest_order_rows(model_, lo, up, order.data(), dcol.data(), drow.data(), &count),
            0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(drow[1], 0);
  EXPECT_EQ(drow[0], MSW_SAMPLED);
  EXPECT_EQ(dcol[0], 1);
}

// x0 + x1 >= 4 with x1 repaired, evaluated at (1, 0).
class MswRepairTest : public MswTest {
 protected:
  // The steps depend on each other: the search needs the model, the ordering writes into the
  // search, and the point goes into the pool last. With x0 = 1 the row is met exactly at x1 = 3.
  void prepare(const char* type, double point1) {
    load_one_row(model_, -kInf, kInf, type);
    make_search(3);
    const double lo[] = {0, -kInf}, up[] = {10, kInf};
    order_rows(lo, up);
    search_->pool.points[0] = {1.0, point1};
    search_->pool.count = 1;
  }
};

TEST_F(MswRepairTest, ViolatedRowIsMetByItsDesignatedColumn) {
  struct Case {
    const char* type;
    double x1, wantX1, wantMerit;
  };
  const Case cases[] = {
      {"G", 0.0, 3.0, 4.0},    // raised to meet the row: no penalty
      {"G", 5.0, 5.0, 6.0},    // already met: untouched
      {"L", 5.0, 3.0, 4.0},    // lowered
      {"E", -2.0, 3.0, 4.0},   // moved onto the row
      {"N", 0.0, 0.0, 1.0},    // a free row is never repaired
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case loads another row type, so the whole fixture is rebuilt. The framework's own final
    // TearDown then releases what the last case made.
    TearDown();
    SetUp();
    prepare(c.type, c.x1);
    ASSERT_EQ(mswquest_evaluate_trial_point(search_, 0), 0);
    EXPECT_DOUBLE_EQ(search_->pool.points[0][1], c.wantX1);
    // One expected number serves as both merit and objective, because after a repair no violation
    // remains to be priced. For the first case it is 1 + 3 = 4.
    EXPECT_DOUBLE_EQ(search_->pool.merit[0].penalty, c.wantMerit);
    EXPECT_DOUBLE_EQ(search_->pool.maxViolation[0], 0.0);
    EXPECT_DOUBLE_EQ(search_->pool.objective[0], c.wantMerit);
    EXPECT_EQ(search_->best.evaluations, 1);
  }
}

TEST_F(MswTest, RowsWithoutRepairArePricedAndTheirWeightSquaresWhileTheBestStaysInfeasible) {
  load_one_row(model_, 0, 10);  // nothing free: x0 + x1 >= 4 is only priced
  make_search(3);
  const double lo[] = {0, 0}, up[] = {10, 10};
  order_rows(lo, up);
  EXPECT_EQ(search_->penaltyWeight, 2560.0);
  search_->pool.points[0] = {1.0, 1.0};
  search_->pool.count = 1;
  ASSERT_EQ(mswquest_evaluate_trial_point(search_, 0), 0);
  // The point sums to 2 and misses the row by 2, so the merit is 2560 * 2 plus the objective 2,
  // which is 5122.
  EXPECT_DOUBLE_EQ(search_->pool.merit[0].penalty, 2560.0 * 2 + 2);
  EXPECT_DOUBLE_EQ(search_->pool.maxViolation[0], 2.0);

  // Every improvement of an infeasible best point squares W.
  const double wantW[] = {6553600.0, 42949672960000.0, 42949672960000.0 * 42949672960000.0};
  const double merits[] = {100.0, 50.0, 10.0};
  for (int round = 0; round < 3; ++round) {
    search_->pool.count = 1;
    // Overwrites just the merit. The violation of 2 from the evaluation above stays in the pool,
    // so each new best point still counts as infeasible and its value is the merit.
    search_->pool.merit[0] = MswMeritEntry{0, merits[round], kInf};
    ASSERT_EQ(mswquest_update_best_point(search_), 0);
    EXPECT_EQ(search_->penaltyWeight, wantW[round]) << round;
    EXPECT_EQ(search_->best.value, merits[round]);
  }
  // No improvement: W stays.
  search_->pool.count = 1;
  // 20 is worse than the 10 reached before, so neither the best value nor the weight may move.
  search_->pool.merit[0] = MswMeritEntry{0, 20.0, kInf};
  ASSERT_EQ(mswquest_update_best_point(search_), 0);
  EXPECT_EQ(search_->best.value, 10.0);
  EXPECT_EQ(search_->penaltyWeight, wantW[2]);
}

TEST_F(MswTest, BestPointTakesTheLowestMeritAndReferenceRefreshTakesTheRanking) {
  load_one_row(model_, 0, 10);
  make_search(2);
  // (1, 1) has the lowest objective, 2, but misses the row by 2 and is priced at 5122, so it must
  // rank last. The merits of the others are 8, 4 and 6. With h = 2 the pool has exactly four
  // places.
  const double points[][2] = {{4, 4}, {2, 2}, {1, 1}, {3, 3}};
  for (int k = 0; k < 4; ++k) search_->pool.points[k] = {points[k][0], points[k][1]};
  search_->pool.count = 4;
  for (int k = 0; k < 4; ++k) ASSERT_EQ(mswquest_evaluate_trial_point(search_, k), 0);
  ASSERT_EQ(mswquest_update_best_point(search_), 0);
  // (2, 2) is feasible with objective 4; the best value is that objective.
  EXPECT_EQ(search_->best.index, 1);
  EXPECT_EQ(search_->best.value, 4.0);
  EXPECT_EQ(search_->best.point, (std::vector<double>{2, 2}));
  EXPECT_EQ(search_->penaltyWeight, 2560.0);
  double avg = 0;
  // The refresh empties the pool, so the best point has to be taken before it. The average is that
  // of the merits kept, 4 and 6.
  ASSERT_EQ(mswquest_refresh_reference_set(search_, &avg), 0);
  EXPECT_EQ(search_->pool.count, 0);
  EXPECT_EQ(search_->ref.points[0], (std::vector<double>{2, 2}));
  EXPECT_EQ(search_->ref.points[1], (std::vector<double>{3, 3}));
  EXPECT_DOUBLE_EQ(avg, (4.0 + 6.0) / 2);
}

// The refresh takes the h best pool points by merit, ties by pool index and
// unordered merits last, from a pool far larger than h.
TEST_F(MswTest, ReferenceRefreshTakesTheBestOfALargePoolInRankOrder) {
  load_one_row(model_, 0, 10);
  make_search(5);
  const double nan = std::nan("");
  // Holds ties at 1, 2 and 3 and two values that compare with nothing. A plain "less than"
  // comparison on NaN breaks the ordering a sort relies on, so these need a rule of their own.
  const double merits[] = {7, 3, nan, 3, 9, 1, 8, 3, nan, 2, 6, 1, 5, 4, 3, 0.5, 12, 2, 11, 10};
  const int32_t count = static_cast<int32_t>(std::size(merits));
  ASSERT_LE(count, search_->pool.capacity);
  for (int32_t k = 0; k < count; ++k) {
    // The first coordinate carries the pool index, so the reference points show afterwards which
    // pool entries were chosen and in what order.
    search_->pool.points[k] = {static_cast<double>(k), 0.0};
    search_->pool.merit[k] = MswMeritEntry{k, merits[k], kInf};
    search_->pool.maxViolation[k] = 1.0;  // infeasible: the best value is the merit
  }
  search_->pool.count = count;
  ASSERT_EQ(mswquest_update_best_point(search_), 0);
  EXPECT_EQ(search_->best.index, 15);
  EXPECT_EQ(search_->best.value, 0.5);
  double avg = 0;
  ASSERT_EQ(mswquest_refresh_reference_set(search_, &avg), 0);
  const int32_t want[] = {15, 5, 11, 9, 17};  // 0.5, 1, 1, 2, 2
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(search_->ref.points[k], (std::vector<double>{static_cast<double>(want[k]), 0.0})) << k;
  EXPECT_DOUBLE_EQ(avg, (0.5 + 1 + 1 + 2 + 2) / 5);

  // With h above the count of ordered merits the unordered ones come last,
  // by pool index, after the ties of 3 in pool order.
  mswquest_free_search(search_);
  // h now equals the number of pool points, so the refresh has to return the complete ranking,
  // including the two unordered entries.
  make_search(20);
  for (int32_t k = 0; k < count; ++k) {
    search_->pool.points[k] = {static_cast<double>(k), 0.0};
    search_->pool.merit[k] = MswMeritEntry{k, merits[k], kInf};
  }
  search_->pool.count = count;
  ASSERT_EQ(mswquest_update_best_point(search_), 0);
  ASSERT_EQ(mswquest_refresh_reference_set(search_, &avg), 0);
  const int32_t all[] = {15, 5, 11, 9, 17, 1, 3, 7, 14, 13, 12, 10, 0, 6, 4, 19, 18, 16, 2, 8};
  for (int k = 0; k < count; ++k)
    EXPECT_EQ(search_->ref.points[k][0], all[k]) << k;
}

// Row 0 of the two-column model is nonlinear; the routine fails on demand.
struct NlRoutine {
  bool fail = false;
};
// The callback gets no user data in this test and finds its switch here. The object lives on the
// test's stack, so the pointer is cleared at the end.
NlRoutine* g_routine = nullptr;
// A negative row asks for the objective, x0 squared; other rows get x0 * x1. Failure is reported
// for rows alone, so the objective still evaluates when the switch is on.
int nl_funcalc(QuorvModel*, void*, int row, double* x, int, double, double* value, void*) {
  *value = row < 0 ? x[0] * x[0] : x[0] * x[1];
  return row >= 0 && g_routine->fail ? 1 : 0;
}

TEST_F(MswTest, FailedRowEvaluationPricesThePointOut) {
  NlRoutine routine;
  g_routine = &routine;
  nlpsolvetest::load_two_column_model(model_, {0, 0}, {4, -1}, "LG", {1, 1, 1, -1});
  const int nlStarts[] = {0, 1, 2};
  const int nlCounts[] = {1, 1};
  const double nlCoef[] = {1, 1};
  const int nlRows[] = {0, 0};
  const int objCols[] = {0};
  const double objCoef[] = {1};
  ASSERT_EQ(QVloadNLPData(model_, nlStarts, nlCounts, nlCoef, nlRows, 1, objCols, objCoef), 0);
  ASSERT_EQ(QVsetFuncalc(model_, nl_funcalc, nullptr), 0);
  make_search(3);
  search_->pool.points[0] = {1.0, 2.0};
  search_->pool.count = 1;
  // A successful evaluation comes first, so the infinite merit seen later can't be a leftover from
  // setup. The objective at (1, 2) is 1 squared.
  ASSERT_EQ(mswquest_evaluate_trial_point(search_, 0), 0);
  EXPECT_DOUBLE_EQ(search_->pool.objective[0], 1.0);
  routine.fail = true;
  EXPECT_EQ(mswquest_evaluate_trial_point(search_, 0), 2019);
  EXPECT_EQ(search_->pool.merit[0].penalty, kInf);
  EXPECT_EQ(search_->pool.maxViolation[0], kInf);
  const double weights[] = {1, 1};
  // The filter merit is computed on its own path and must report the same failure and price the
  // point out as well.
  EXPECT_EQ(mswquest_compute_filter_merit(search_, 0, weights), 2019);
  EXPECT_GE(search_->pool.merit[0].filter, kInf);
  g_routine = nullptr;
}

TEST_F(MswTest, FilterMeritPricesViolationsAtTheRowWeights) {
  load_one_row(model_, 0, 10);
  make_search(3);
  const double lo[] = {0, 0}, up[] = {10, 10};
  order_rows(lo, up);
  search_->pool.points[0] = {1.0, 0.5};
  const double weights[] = {3.0};
  ASSERT_EQ(mswquest_compute_filter_merit(search_, 0, weights), 0);
  // The point sums to 1.5 and misses the row by 2.5. The violation is priced at the caller's
  // weight of 3, not at the search's penalty weight: 1.5 + 7.5 = 9.
  EXPECT_DOUBLE_EQ(search_->pool.merit[0].filter, 1.5 + 3.0 * 2.5);
}

// A model with solution arrays; the tests write the local solver's result.
class MswStoreTest : public MswTest {
 protected:
  void SetUp() override {
    MswTest::SetUp();
    load_one_row(model_, 0, 10);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    make_store();
    // The worst value for a minimization, so the first result that is stored becomes the best. A
    // maximizing test must replace it with -kInf.
    model_->sol->mswPobj = kInf;
  }
  // Writes the fields a local solve would leave behind. The store judges feasibility by pinfeas as
  // given here, so a test can declare a point feasible whatever the row says.
  void result(double x0, double x1, double f, double pinfeas, double dual = 0.0) {
    LpSolution* s = model_->sol;
    s->x[0] = x0;
    s->x[1] = x1;
    s->pobj = f;
    s->pinfeas = pinfeas;
    s->duals[0] = dual;
    s->primalStatus = 8;
  }
};

TEST_F(MswStoreTest, NearbySolutionOnlyRaisesItsHitCountAndRadius) {
  const double start[] = {0.0, 0.0};
  // The radius is the distance from the start point to the solution found, so the start has to be
  // loaded before the result is stored: (0, 0) to (3, 4) gives 5.
  ASSERT_EQ(QVloadVarStartPoint(model_, start), 0);
  result(3, 4, 7, 0, -2.5);
  ASSERT_EQ(mswquest_store_local_solution(store_, model_), 0);
  EXPECT_EQ(store_->count, 1);
  EXPECT_EQ(store_->best, 0);
  EXPECT_DOUBLE_EQ(store_->radius[0], 5.0);
  EXPECT_EQ(model_->sol->mswPobj, 7.0);
  EXPECT_EQ(model_->sol->mswNsol, 1);
  // The weight is the size of the row's dual value, without its sign.
  EXPECT_EQ(store_->rowWeight[0], 2.5);

  // Offset by (6, 8) from the second result, so the distance is 10 and the radius grows from 5 to
  // 10.
  const double farStart[] = {3.0 + 1e-6 + 6.0, 4.0 + 8.0};
  ASSERT_EQ(QVloadVarStartPoint(model_, farStart), 0);
  // Only 1e-6 away from the stored solution, so it counts as the same one. Its better objective of
  // 6 and its larger dual are both ignored.
  result(3 + 1e-6, 4, 6, 0, 9.0);
  ASSERT_EQ(mswquest_store_local_solution(store_, model_), 0);
  EXPECT_EQ(store_->count, 1);
  EXPECT_EQ(model_->sol->mswNsol, 1);
  EXPECT_EQ(store_->hits[0], 2);
  EXPECT_NEAR(store_->radius[0], 10.0, 1e-9);
  EXPECT_EQ(model_->sol->mswPobj, 7.0);
  EXPECT_EQ(store_->rowWeight[0], 2.5);
}

TEST_F(MswStoreTest, InfeasibleResultsArePricedBeforeTheyAreStored) {
  struct Case {
    int sense;
    double pobjBest, f, pinfeas;
    bool stored;
  };
  // 0.002 at 123.4: a = 3, b = -2, k = -2, e = 0, so the price is 0.002.
  const Case cases[] = {
      {1, 123.4021, 123.4, 0.002, true},
      {1, 123.4019, 123.4, 0.002, false},
      {-1, 123.3979, 123.4, 0.002, true},
      {-1, 123.3981, 123.4, 0.002, false},
      {1, 123.0, 123.4, 0.001, true},   // small infeasibility is not priced
      {1, 1e30, 0.0, 0.5, false},       // objective 0: no digits, never stored
      {1, 1e30, 5e6, 0.5, true},        // a capped at 6: price 0.5 * 10^3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pobjBest);
    model_->objSense = c.sense;
    // A fresh store for each case keeps an earlier solution at the same point from turning the
    // next one into a mere repeat hit.
    mswquest_free_store(store_);
    make_store();
    model_->sol->mswPobj = c.pobjBest;
    result(1, 2, c.f, c.pinfeas);
    ASSERT_EQ(mswquest_store_local_solution(store_, model_), 0);
    EXPECT_EQ(store_->count, c.stored ? 1 : 0);
  }
}

TEST_F(MswStoreTest, StoreGrowsByTenAndNamesTheBestSolution) {
  model_->objSense = -1;
  // The sense is maximization here, so the starting best must be the lowest value instead of the
  // one set by the fixture.
  model_->sol->mswPobj = -kInf;
  for (int k = 0; k < 12; ++k) {
    // The points lie 1 apart in x0, far enough not to be merged. The best comes in the middle, so
    // four later and lower results must leave it in place.
    result(k, 0, k == 7 ? 100.0 : k, 0);
    ASSERT_EQ(mswquest_store_local_solution(store_, model_), 0);
  }
  EXPECT_EQ(store_->count, 12);
  // Ten places are full after k = 9, so the eleventh result forces one growth step.
  EXPECT_EQ(store_->capacity, 20);
  EXPECT_EQ(store_->best, 7);
  EXPECT_EQ(store_->solutions[7]->x[0], 7.0);
  EXPECT_EQ(model_->sol->mswPobj, 100.0);
  EXPECT_EQ(model_->sol->mswNsol, 12);
}

TEST_F(MswStoreTest, FeasibleTrialPointsAreStoredOnceAndOnlyWhenFeasible) {
  double t = 0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_NLP_FEASTOL, &t), 0);
  // Switched after loading to make the row an equality, so that exceeding 4 by more than the
  // tolerance would also be a violation.
  model_->rowTypes[0] = 'E';
  model_->sol->method = 3;
  const double off[] = {1.0, 2.0};                // 3 < 4: violated
  const double within[] = {1.0, 3.0 + t / 2};     // equality met within t
  // Rejecting an infeasible point is a normal outcome: the call returns 0 and the store stays
  // empty.
  EXPECT_EQ(mswquest_store_feasible_point(store_, model_, off), 0);
  EXPECT_EQ(store_->count, 0);
  ASSERT_EQ(mswquest_store_feasible_point(store_, model_, within), 0);
  ASSERT_EQ(store_->count, 1);
  const MswStoredSolution& s = *store_->solutions[0];
  EXPECT_DOUBLE_EQ(s.words.pobj, 4.0 + t / 2);
  EXPECT_EQ(s.words.primalStatus, 5);
  EXPECT_EQ(s.words.dualStatus, 12);
  EXPECT_EQ(s.words.method, 3);
  // The slack is the right-hand side minus the row's activity, so a sum above 4 gives a negative
  // value.
  EXPECT_NEAR(s.slacks[0], -t / 2, 1e-12);
  EXPECT_EQ(store_->best, 0);
  EXPECT_DOUBLE_EQ(model_->sol->mswPobj, 4.0 + t / 2);
  EXPECT_EQ(model_->sol->mswNsol, 1);
  // Offering the same point again succeeds but adds no second entry.
  ASSERT_EQ(mswquest_store_feasible_point(store_, model_, within), 0);
  EXPECT_EQ(store_->count, 1);
}

TEST_F(MswTest, SummaryReportIsWrittenInItsFixedForm) {
  load_one_row(model_, 0, 10);
  make_search(3);
  search_->best.point = {1.0, 2.5};
  search_->best.value = 3.5;
  search_->best.evaluations = 42;
  const std::string path = ::testing::TempDir() + "msw_summary.txt";
  ASSERT_EQ(mswquest_write_summary(search_, path.c_str()), 0);
  // Opened in binary so that the text is compared byte for byte, without line-end translation.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string b5(5, ' ');
  // The best point sums to 3.5, so the constraint value, 4 - 3.5, and the maximal violation are
  // both 0.5. The widths and blank runs are part of the expected form.
  const std::string want =
      "\n\n\n" + std::string(22, ' ') + "Summary of Optimization Results\n" + "\n\n" + b5 +
      "Total number of function evaluations" + std::string(20, ' ') + "             42" +
      "\n\n" + b5 + "Objective function value     " + "        3.5000000000" + "\n\n" + b5 +
      "Estimated optimal solution vector (components)" + "\n" + b5 + "1     " + "   " +
      "Variable 0          " + "        1.0000000000" + "\n" + b5 + "2     " + "   " +
      "Variable 1          " + "        2.5000000000" + "\n\n" + b5 +
      "Constraint function (component) values at optimum estimate" + "\n" + b5 + "1     " +
      "   " + "Constraint 0        " + "        0.5000000000" + "\n" + "\n\n" + b5 +
      "Infeasible solution: maximal constraint violation" + std::string(8, ' ') +
      "        0.5000000000" + "\n\n";
  EXPECT_EQ(text.str(), want);
  std::remove(path.c_str());

  // 1 + 3 meets the row exactly, which switches the closing message. Here just that sentence is
  // looked up, since the layout was compared above.
  search_->best.point = {1.0, 3.0};
  ASSERT_EQ(mswquest_write_summary(search_, path.c_str()), 0);
  std::ifstream again(path, std::ios::binary);
  std::stringstream met;
  met << again.rdbuf();
  EXPECT_NE(met.str().find("All stated constraints are met within tolerance"), std::string::npos);
  std::remove(path.c_str());
  // A file that can't be opened gives 1, distinct from the 2010 that reports a missing search or
  // best point.
  EXPECT_EQ(mswquest_write_summary(search_, "/nonexistent-dir/x/summary.txt"), 1);
  // Without a best point there is nothing to report.
  mswquest_clear_best_point(&search_->best);
  EXPECT_EQ(mswquest_write_summary(search_, path.c_str()), 2010);
  EXPECT_EQ(mswquest_write_summary(nullptr, path.c_str()), 2010);
}

TEST_F(MswTest, AccessorsCopyThePoolAndBestPoints) {
  load_one_row(model_, 0, 10);
  make_search(3);
  // Index 2 is filled while places 0 and 1 are not, so the accessor has to use the index it is
  // given.
  search_->pool.points[2] = {1.0, 1.0};
  search_->pool.count = 3;
  ASSERT_EQ(mswquest_evaluate_trial_point(search_, 2), 0);
  double point[2] = {}, obj = 0, merit = 0, slacks[1] = {};
  ASSERT_EQ(mswquest_get_pool_point(search_, 2, point, &obj, &merit, slacks), 0);
  EXPECT_EQ(point[1], 1.0);
  EXPECT_EQ(obj, 2.0);
  EXPECT_DOUBLE_EQ(merit, 2.0 + 2560.0 * 2);
  // 4 - (1 + 1) = 2. For this >= row a positive slack means that the row is violated by that
  // amount.
  EXPECT_EQ(slacks[0], 2.0);
  EXPECT_EQ(mswquest_get_pool_point(nullptr, 0, point, nullptr, nullptr, nullptr), 2010);
  search_->best.point = {7, 8};
  search_->best.value = 15;
  search_->best.index = 4;
  // viol starts at -1 so that the expected 0 proves the accessor wrote it; (7, 8) sums to 15 and
  // meets the row.
  double bp[2] = {}, value = 0, viol = -1;
  int32_t index = -1;
  ASSERT_EQ(mswquest_get_best_point(search_, bp, &value, &viol, &index), 0);
  EXPECT_EQ(bp[1], 8.0);
  EXPECT_EQ(value, 15.0);
  EXPECT_EQ(viol, 0.0);
  EXPECT_EQ(index, 4);
}

}  // namespace
