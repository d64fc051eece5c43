// The box store: set-up, one-box instances, the three selections with their
// tie rules and order-keeping removal, pushes with growth and point repair,
// containment tests and the global floor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"

namespace {

// A store of boxes over n variables whose floors, keys and tags are given;
// box i has bounds [i, i + 1] in every coordinate, so its slot can be read
// back from its bounds.
struct Store {
  GopBoxStore* s = nullptr;
  GopBoxStore* one = nullptr;
  explicit Store(int32_t n, int32_t cap = 4) {
    EXPECT_EQ(gopbbman_box_store_new(&s, cap, n), 0);
    EXPECT_EQ(gopbbman_box_store_new(&one, 1, n), 0);
  }
  ~Store() {
    gopbbman_box_store_free(s);
    gopbbman_box_store_free(one);
  }
  void push(double floor, double key) {
    const int32_t n = s->n;
    std::vector<double> l(n, s->last + 1.0), u(n, s->last + 2.0), p(n, s->last + 1.5);
    gopbbman_box_set(one, n, nullptr, &floor, l.data(), u.data(), p.data(), nullptr, &key,
                     nullptr);
    ASSERT_EQ(gopbbman_box_push(s, one, 1), 0);
  }
  // Slot a box came from, read from its lower bound.
  static int32_t origin(const GopBoxStore* b, int32_t slot) {
    return static_cast<int32_t>(b->lower[static_cast<int64_t>(slot) * b->n]);
  }
  std::vector<int32_t> order() const {
    std::vector<int32_t> o;
    for (int32_t i = 0; i <= s->last; ++i) o.push_back(origin(s, i));
    return o;
  }
};

TEST(GopBoxStore, InitialisedStoreIsEmpty) {
  GopBoxStore* s = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&s, 3, 2), 0);
  EXPECT_EQ(s->capacity, 3);
  EXPECT_EQ(s->last, -1);
  EXPECT_EQ(s->tagCount, 0);
  EXPECT_EQ(s->max_depth, 0);
  EXPECT_EQ(gopbbman_box_store_free(s), 0);
  EXPECT_EQ(gopbbman_box_store_free(nullptr), 0);
}

TEST(GopBoxStore, SetWithoutOptionalValuesGivesDefaults) {
  Store st(2);
  const double l[] = {0, 1}, u[] = {2, 3};
  st.one->point[0] = 7;
  st.one->point[1] = 8;
  gopbbman_box_set(st.one, 2, nullptr, nullptr, l, u, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(st.one->tag[0], 0);
  EXPECT_EQ(st.one->floorval[0], -1e30);
  EXPECT_EQ(st.one->ceiling[0], 1e30);
  EXPECT_EQ(st.one->selkey[0], 1e30);
  EXPECT_EQ(st.one->mptype[0], 0);
  EXPECT_EQ(st.one->tagCount, 1);
  EXPECT_EQ(st.one->max_depth, 1);
  EXPECT_EQ(st.one->point[0], 7);  // no point given: the old one stays
  EXPECT_EQ(st.one->upper[1], 3);
}

struct PopCase {
  const char* name;
  int mode;  // 0 last, 1 lowest, 2 highest
  std::vector<double> floors;
  std::vector<double> keys;
  int32_t taken;
  std::vector<int32_t> remaining;
};

class GopBoxPop : public ::testing::TestWithParam<PopCase> {};

TEST_P(GopBoxPop, TakesTheRightBoxAndKeepsTheOrder) {
  const PopCase& c = GetParam();
  Store st(2, 2);
  for (size_t i = 0; i < c.floors.size(); ++i) st.push(c.floors[i], c.keys[i]);
  if (c.mode == 0) gopbbman_box_pop_last(st.s, st.one);
  if (c.mode == 1) gopbbman_box_pop_lowest(st.s, st.one);
  if (c.mode == 2) gopbbman_box_pop_highest(st.s, st.one);
  EXPECT_EQ(Store::origin(st.one, 0), c.taken) << c.name;
  EXPECT_EQ(st.order(), c.remaining) << c.name;
  EXPECT_EQ(st.one->last, 0);
  EXPECT_EQ(st.one->capacity, 1);
  EXPECT_EQ(st.one->floorval[0], c.floors[static_cast<size_t>(c.taken)]);
  EXPECT_EQ(st.one->tag[0], c.taken + 1);
  EXPECT_GE(st.one->selkey[0], 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, GopBoxPop,
    ::testing::Values(
        PopCase{"last", 0, {5, 3, 4}, {0, 0, 0}, 2, {0, 1}},
        PopCase{"lowest, floors tied within 1e-10", 1, {5, 3, 3 + 5e-11}, {0, 0, 0}, 1, {0, 2}},
        PopCase{"lowest, a clear winner later", 1, {5, 3, 2}, {0, 0, 0}, 2, {0, 1}},
        PopCase{"lowest, tie broken by the smaller key", 1, {3, 3, 3}, {0.5, 0.2, 0.3}, 1, {0, 2}},
        PopCase{"lowest, negated keys compare by magnitude", 1, {3, 3}, {-0.1, 0.2}, 0, {1}},
        PopCase{"lowest, keys above the cap tie on slot", 1, {1, 1}, {2e4, 3e4}, 0, {1}},
        PopCase{"highest, floors tied", 2, {1, 7, 7}, {0, 0, 0}, 1, {0, 2}},
        PopCase{"highest, tie broken by the smaller key", 2, {7, 7}, {0.5, 0.1}, 1, {0}}),
    [](const ::testing::TestParamInfo<PopCase>& i) { return "case" + std::to_string(i.index); });

TEST(GopBoxStore, BestFirstMarksTiedBoxesByNegatingTheirKeys) {
  Store st(1);
  st.push(3, 0.2);
  st.push(3, 0.2);
  st.push(9, 0.2);
  gopbbman_box_pop_lowest(st.s, st.one);
  EXPECT_EQ(Store::origin(st.one, 0), 0);
  // The tied box (same floor, same key) is marked; the box with the higher
  // floor is not.
  EXPECT_EQ(st.s->selkey[0], -0.2);
  EXPECT_EQ(st.s->selkey[1], 0.2);
}

TEST(GopBoxStore, TakeMovesTheGivenSlot) {
  Store st(1);
  st.push(1, 0);
  st.push(2, 0);
  st.push(3, 0);
  gopbbman_box_take(st.s, st.one, 1);
  EXPECT_EQ(Store::origin(st.one, 0), 1);
  EXPECT_EQ(st.order(), (std::vector<int32_t>{0, 2}));
}

TEST(GopBoxStore, PushIntoAFullStoreDoublesAndKeepsEveryBox) {
  Store st(3, 1);
  for (int i = 0; i < 9; ++i) st.push(10.0 - i, i);
  EXPECT_GE(st.s->capacity, 10);
  EXPECT_EQ(st.s->last, 8);
  EXPECT_EQ(st.s->tagCount, 9);
  EXPECT_EQ(st.s->max_depth, 9);
  for (int32_t i = 0; i <= st.s->last; ++i) {
    EXPECT_EQ(st.s->tag[i], i + 1);
    EXPECT_EQ(st.s->floorval[i], 10.0 - i);
    EXPECT_EQ(st.s->selkey[i], i);
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(st.s->lower[i * 3 + j], i);
      EXPECT_EQ(st.s->point[i * 3 + j], i + 0.5);
    }
  }
  // The high-water mark stays when boxes leave.
  gopbbman_box_pop_last(st.s, st.one);
  st.push(0, 0);
  EXPECT_EQ(st.s->max_depth, 9);
  EXPECT_EQ(st.s->tagCount, 10);
}

struct RepairCase {
  double p;
  int32_t status;
  double expectedPoint;
  int32_t expectedStatus;
};

TEST(GopBoxStore, PushRepairsThePointOfTheCopyOnly) {
  const RepairCase cases[] = {
      {-5e-11, 4, 0.0, 4},  // within 1e-10 below: snaps, keeps the status
      {1 + 5e-11, 2, 1.0, 2},
      {-1e-9, 4, 0.5, 3},  // farther out: the middle, 4 becomes 3
      {2.0, 2, 0.5, 1},
      {3.0, 5, 0.5, 5},  // other kinds stay
      {0.25, 4, 0.25, 4},
  };
  for (const RepairCase& c : cases) {
    Store st(1);
    const double l = 0, u = 1;
    gopbbman_box_set(st.one, 1, nullptr, nullptr, &l, &u, &c.p, nullptr, nullptr, &c.status);
    ASSERT_EQ(gopbbman_box_push(st.s, st.one, 1), 0);
    EXPECT_EQ(st.s->point[0], c.expectedPoint) << c.p;
    EXPECT_EQ(st.s->mptype[0], c.expectedStatus) << c.p;
    EXPECT_EQ(st.one->point[0], c.p);  // the box pushed is not changed
    ASSERT_EQ(gopbbman_box_push(st.s, st.one, 0), 0);
    EXPECT_EQ(st.s->point[1], c.p);  // no repair asked
  }
}

TEST(GopBoxStore, ContainmentWithAndWithoutTolerance) {
  Store st(2);
  // A small upper bound, so that 1e-16 above it is a different number.
  const double l[] = {0, 0}, u[] = {1, 1e-3};
  gopbbman_box_set(st.one, 2, nullptr, nullptr, l, u, nullptr, nullptr, nullptr, nullptr);
  const double x[] = {0.5, 1e-3 + 1e-16};
  int32_t at = 99;
  EXPECT_EQ(gopbbman_box_contains_tol(st.one, x, &at), 1);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(gopbbman_box_contains(st.one, x, &at), 0);
  EXPECT_EQ(at, 1);
  const double y[] = {-1e-14, 5e-4};
  EXPECT_EQ(gopbbman_box_contains_tol(st.one, y, &at), 0);
  EXPECT_EQ(at, 0);
}

// The model's own column bounds, exactly, over the first min(k, columns)
// coordinates: the first coordinate outside is named.
TEST(GopBoxStore, PointInModelBoundsOverTheFirstColumns) {
  QuorvModel m;
  std::memset(&m, 0, sizeof m);
  double lo[] = {0, -1, 2}, up[] = {1, 1, 2};
  m.numCols = 3;
  m.lower = lo;
  m.upper = up;
  const struct {
    std::vector<double> x;
    int32_t k;
    int in, at;
  } cases[] = {
      {{1, -1, 2}, 3, 1, -1},          // on the bounds
      {{0.5, 0, 2 + 1e-15}, 3, 0, 2},  // no tolerance
      {{0.5, 0, 3}, 2, 1, -1},         // the third coordinate is not looked at
      {{2, 5, 3}, 3, 0, 0},            // the first outside
      {{0.5, 0, 2, 9}, 9, 1, -1},      // k past the columns
      {{-1e-300, 0, 2}, 3, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t at = 99;
    EXPECT_EQ(gopbbman_point_in_model_bounds(&m, c.k, c.x.data(), &at), c.in) << c.x[0];
    EXPECT_EQ(at, c.at) << c.x[0];
  }
  EXPECT_EQ(gopbbman_point_in_model_bounds(&m, 0, lo, nullptr), 1);
}

TEST(GopBoxStore, ExtendWidensToThePoint) {
  Store st(2);
  const double l[] = {0, 0}, u[] = {1, 1};
  gopbbman_box_set(st.one, 2, nullptr, nullptr, l, u, nullptr, nullptr, nullptr, nullptr);
  const double x[] = {3, -2};
  gopbbman_box_extend(st.one, x);
  gopbbman_box_extend(st.one, nullptr);
  EXPECT_EQ(st.one->upper[0], 3);
  EXPECT_EQ(st.one->lower[0], 0);
  EXPECT_EQ(st.one->lower[1], -2);
  EXPECT_EQ(st.one->upper[1], 1);
}

TEST(GopBoxStore, GlobalFloorNeverDecreases) {
  struct Case {
    double g;
    double expected;
  };
  const Case cases[] = {{10, 10}, {2, 4}};
  for (const Case& c : cases) {
    Store st(1);
    st.push(6, 0);
    st.push(8, 0);
    const double l = 0, u = 1, f = 4;
    gopbbman_box_set(st.one, 1, nullptr, &f, &l, &u, nullptr, nullptr, nullptr, nullptr);
    double g = c.g;
    gopbbman_store_floor(st.s, st.one, &g);
    EXPECT_EQ(g, c.expected);
  }
  Store empty(1);
  const double l = 0, u = 1, f = 4;
  gopbbman_box_set(empty.one, 1, nullptr, &f, &l, &u, nullptr, nullptr, nullptr, nullptr);
  double g = -1e30;
  gopbbman_store_floor(empty.s, empty.one, &g);
  EXPECT_EQ(g, 4);
}

TEST(GopBoxStore, CopyCarriesHeaderAndBox) {
  Store st(2);
  const double l[] = {1, 2}, u[] = {3, 4}, p[] = {2, 3}, f = 5, c = 6, k = 0.5;
  const int32_t tag = 7, status = 4;
  gopbbman_box_set(st.one, 2, &tag, &f, l, u, p, &c, &k, &status);
  GopBoxStore* copy = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&copy, 1, 2), 0);
  gopbbman_box_copy(st.one, copy);
  EXPECT_EQ(copy->tag[0], 7);
  EXPECT_EQ(copy->floorval[0], 5);
  EXPECT_EQ(copy->ceiling[0], 6);
  EXPECT_EQ(copy->selkey[0], 0.5);
  EXPECT_EQ(copy->mptype[0], 4);
  EXPECT_EQ(copy->upper[1], 4);
  EXPECT_EQ(copy->point[0], 2);
  EXPECT_EQ(copy->last, 0);
  gopbbman_box_store_free(copy);
}

}  // namespace
