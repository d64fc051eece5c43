// Widths of boxes, violations and distances of points, and the scaled
// infeasibility that scores children.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

// Runs the width, distance, repair and violation measures on inputs small enough to check by hand.
// Pure box measures need only a Box, which owns a one-box store from constructor to destructor and
// starts with its point on the lower bounds. Measures that also need rows, column types or root
// bounds take a model from the GopPointMeasures fixture. Output variables are reused from call to
// call, so each expectation must directly follow the call it checks.
struct Box {
  GopBoxStore* b = nullptr;
  Box(const std::vector<double>& l, const std::vector<double>& u) {
    EXPECT_EQ(gopbbman_box_store_new(&b, 1, static_cast<int32_t>(l.size())), 0);
    // The store must exist first, because n is read back from it.
    gopbbman_box_set(b, b->n, nullptr, nullptr, l.data(), u.data(), l.data(), nullptr, nullptr,
                     nullptr);
  }
  ~Box() { gopbbman_box_store_free(b); }
};

TEST(GopBoxWidths, SearchesOverAllAndSelectedCoordinates) {
  Box box({0, 0, 0, 100}, {2, 0, 2, 101});  // widths 2, 0, 2, 1
  const int32_t all[] = {1, 1, 1, 1};
  const int32_t some[] = {0, 1, 1, 0};
  double w = 0;
  int32_t k = -7;
  gopbbman_box_min_width(box.b, &w, &k);
  // Coordinate 1 has width 0 and is passed over, leaving 1 at index 3 as the smallest.
  EXPECT_EQ(w, 1);
  EXPECT_EQ(k, 3);
  gopbbman_box_max_width(box.b, &w, &k);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(k, 0);  // the first of equal widths
  gopbbman_box_max_width_selected(box.b, some, &w, &k);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(k, 2);
  gopbbman_box_min_width_selected(box.b, all, &w, &k);
  EXPECT_EQ(k, 3);
  gopbbman_box_max_relative_width_selected(box.b, all, &w, &k);
  EXPECT_EQ(k, 0);  // 1/101 relative for the last one
  EXPECT_DOUBLE_EQ(w, 1.0);
  gopbbman_box_mean_width(box.b, &w);
  // Zero widths do count here: (2 + 0 + 2 + 1) / 4.
  EXPECT_EQ(w, 1.25);
}

TEST(GopBoxWidths, ZeroWidthsQualifyForNoSearch) {
  Box box({1, 2}, {1, 2});
  const int32_t all[] = {1, 1};
  double w = 0;
  // Set once and checked after the last search, so an index written by an earlier call would show
  // too.
  int32_t k = -7;
  gopbbman_box_min_width(box.b, &w, &k);
  EXPECT_EQ(w, 1e30);
  gopbbman_box_min_width_selected(box.b, all, &w, &k);
  EXPECT_EQ(w, 1e30);
  gopbbman_box_max_width(box.b, &w, &k);
  // Only this search reports 0 when nothing qualifies; the selected and relative maxima keep their
  // -1e30 start value.
  EXPECT_EQ(w, 0);
  gopbbman_box_max_width_selected(box.b, all, &w, &k);
  EXPECT_EQ(w, -1e30);
  gopbbman_box_max_relative_width_selected(box.b, all, &w, &k);
  EXPECT_EQ(w, -1e30);
  EXPECT_EQ(k, -7);  // no index written
}

TEST(GopPointDistance, RmsAndLargest) {
  const double a[] = {1, 2, 3, 4}, b[] = {1, 4, 3, 4};
  double rms = 0, big = 0;
  gopbbman_vector_distance(a, b, 4, &rms, &big);
  // The differences are 0, 2, 0, 0, so the root of 4 / 4 is 1.
  EXPECT_EQ(rms, 1);
  EXPECT_EQ(big, 2);
  gopbbman_vector_distance(a, b, 4, nullptr, nullptr);
}

TEST(GopPointRepair, SnapsOrGoesToTheMiddle) {
  struct Case {
    double p;
    int32_t status;
    double ep;
    int32_t es;
  };
  // Within 1e-10 of a bound the point snaps and keeps its status; farther out it moves to the
  // middle, and status 4 becomes 3, 2 becomes 1. NAN compares false with everything, so the repair
  // has to catch it by failing an inside test.
  const Case cases[] = {{-5e-11, 4, 0, 4}, {-1e-9, 4, 1, 3}, {2 + 5e-11, 2, 2, 2},
                        {3, 2, 1, 1},      {0.7, 4, 0.7, 4}, {NAN, 4, 1, 3}};
  for (const Case& c : cases) {
    Box box({0}, {2});
    box.b->point[0] = c.p;
    box.b->mptype[0] = c.status;
    gopbbman_point_into_box(box.b);
    EXPECT_EQ(box.b->point[0], c.ep) << c.p;
    EXPECT_EQ(box.b->mptype[0], c.es) << c.p;
  }
}

TEST(GopMemoryProbe, SmallProbeSucceeds) { EXPECT_EQ(gopbbman_memory_probe(10), 0); }

class GopPointMeasures : public GopModelTest {
 protected:
  // min x0 + x1 + x2 subject to x0 + x1 <= 2 (row 0), x0 - x1 = 0 (row 1),
  // x0 * x2 >= 1 (row 2).
  QuorvModel* model(const char* types = nullptr) {
    Lists l;
    l.objective(1, {V, 0, V, 1, ADD, V, 2, ADD});
    const int two = num(l, 2), one = num(l, 1);
    // Rows are in postfix order with the right-hand side subtracted, so a row's value is compared
    // with 0.
    l.row('L', {V, 0, V, 1, ADD, N, two, SUB});
    l.row('E', {V, 0, V, 1, SUB});
    l.row('G', {V, 0, V, 2, MUL, N, one, SUB});
    return load(l, {0, 0, 0}, {4, 4, 4}, types);
  }
};

TEST_F(GopPointMeasures, RowViolationStatistics) {
  QuorvModel* m = model();
  double x[] = {3, 1, 0.1};  // row 0: +2, row 1: +2, row 2: -0.7
  double mean = 0, big = 0, designated = 0;
  int32_t row = 0;
  // With column 2 and no designated row, every row counts and the last output is x[2] itself.
  gopbbman_row_violation_stats(m, 3 - 1, -1, x, &mean, &big, &row, &designated);
  EXPECT_DOUBLE_EQ(mean, (2 + 2 + 0.7) / 3);
  EXPECT_EQ(big, 2);
  EXPECT_EQ(row, 0);  // strict: the first of equals
  EXPECT_EQ(designated, 0.1);
  // The designated row is evaluated with x[column] = 0 and never counted.
  gopbbman_row_violation_stats(m, 2, 2, x, &mean, &big, &row, &designated);
  EXPECT_DOUBLE_EQ(designated, -1);
  // The divisor stays 3 although the designated row adds nothing.
  EXPECT_DOUBLE_EQ(mean, 4.0 / 3);
  EXPECT_EQ(x[2], 0.1);  // restored
  // Column -1 with a designated row: the row is skipped, no value.
  gopbbman_row_violation_stats(m, -1, 2, x, &mean, &big, &row, &designated);
  EXPECT_EQ(designated, -1e30);
  const double ok[] = {1, 1, 1};
  // The array parameter is not const because x[column] is set to 0 for a while; column -1 names no
  // entry to change. All rows hold here, two of them exactly at 0.
  gopbbman_row_violation_stats(m, -1, -1, const_cast<double*>(ok), &mean, &big, &row, nullptr);
  EXPECT_EQ(big, 0);
  EXPECT_EQ(row, -1);
}

TEST_F(GopPointMeasures, IntegralityViolation) {
  QuorvModel* m = model("ICI");
  const double x[] = {2.4, 0.5, 2.6};
  double big = 0;
  int32_t col = 0;
  gopbbman_integrality_violation(m, x, &big, &col);
  EXPECT_NEAR(big, 0.4, 1e-15);
  EXPECT_EQ(col, 0);  // the first of equals
  const double y[] = {4.5, 0.5, 1};
  gopbbman_integrality_violation(m, y, &big, &col);
  EXPECT_EQ(big, 0.5);  // 4.5 measured against 4
  // Without column types no column is integer, so the fractional x yields no index.
  QuorvModel* c = model();
  gopbbman_integrality_violation(c, x, &big, &col);
  EXPECT_EQ(col, -1);
}

TEST_F(GopPointMeasures, WidthRatioMeanAndScaledInfeasibility) {
  QuorvModel* m = model();
  Box box({0, 0, 1}, {1, 4, 1});  // width ratios 1/4, 1, and 0 (skipped)
  const int32_t all[] = {1, 1, 1};
  double r = 0;
  gopbbman_box_width_ratio_mean(m, box.b, all, &r);
  // The mean is geometric: sqrt(1/4 * 1) = 0.5, where the arithmetic one would give 0.625. A zero
  // ratio would wipe out the product, hence the skip.
  EXPECT_DOUBLE_EQ(r, 0.5);
  const int32_t none[] = {0, 0, 0};
  gopbbman_box_width_ratio_mean(m, box.b, none, &r);
  // An empty selection gives the neutral factor 1, which leaves the score below unscaled.
  EXPECT_EQ(r, 1);

  // At x row 0 is violated by 3, row 1 by 1, row 2 is satisfied.
  const double x[] = {3, 2, 1};
  double s = 0;
  gopbbman_scaled_infeasibility(m, m, box.b, none, x, &s);
  // The violations are summed, 3 + 1 = 4; a root of squares would give sqrt(10).
  EXPECT_DOUBLE_EQ(s, std::sqrt(16.0));
  const int32_t first[] = {1, 0, 0};
  gopbbman_scaled_infeasibility(m, m, box.b, first, x, &s);
  // Selecting only x0 scales the same sum by its width ratio 1/4, giving 1.
  EXPECT_DOUBLE_EQ(s, 4.0 * 0.25);
}

}  // namespace
