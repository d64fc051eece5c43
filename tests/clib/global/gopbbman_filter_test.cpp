// The solution-box filter and the objective variable's bounds.
#include <gtest/gtest.h>

#include <vector>

#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_filter.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

// Runs small box stores through the solution-box filter, and moves the bound of a single-variable
// objective towards an incumbent. Each entry is written into a one-slot scratch store and pushed
// from there onto the store under test. The filter works in place, so count, last index and
// ceilings are read back from that same store.
struct Entry {
  double floor, ceiling;
  int32_t status;
  double p;
};

// The caller must free the returned store. Entries differ only in floor, ceiling, status and the
// first coordinate of their point.
GopBoxStore* store_of(const std::vector<Entry>& es) {
  GopBoxStore* s = nullptr;
  EXPECT_EQ(gopbbman_box_store_new(&s, 2, 2), 0);
  GopBoxStore* one = nullptr;
  EXPECT_EQ(gopbbman_box_store_new(&one, 1, 2), 0);
  for (const Entry& e : es) {
    const double l[] = {0, 0}, u[] = {10, 10}, p[] = {e.p, 1};
    gopbbman_box_set(one, 2, nullptr, &e.floor, l, u, p, &e.ceiling, nullptr, &e.status);
    EXPECT_EQ(gopbbman_box_push(s, one, 0), 0);
  }
  gopbbman_box_store_free(one);
  return s;
}

TEST(GopSolutionFilter, KeepsNearSolutionsAndDropsTheWorseOfTwins) {
  struct Case {
    const char* name;
    std::vector<Entry> boxes;
    std::vector<double> keptCeilings;
  };
  // The filter is called with 4 and tolerances of 1e-6. Points 2 and 2 + 2e-9 merge, while 2 and 7
  // stay apart although their ceilings are almost equal.
  const Case cases[] = {
      {"twins: the lower ceiling stays, moved to slot 0",
       {{4, 5, 4, 2}, {4, 4, 4, 2 + 2e-9}},
       {4}},
      {"a box with status 3 goes", {{4, 4, 3, 2}, {4, 4, 4, 5}}, {4}},
      {"far floors go", {{1, 4, 4, 2}, {4, 4, 4, 5}}, {4}},
      {"distinct points both stay", {{4, 4, 4, 2}, {4, 4.000001, 4, 7}}, {4, 4.000001}},
      {"none near", {{0, 0, 4, 2}}, {}},
  };
  for (const Case& c : cases) {
    GopBoxStore* s = store_of(c.boxes);
    int32_t count = s->last + 1;
    EXPECT_EQ(gopbbman_filter_solution_boxes(s, &count, 4, 2, 1e-6, 1e-6, 0.05), 0);
    // Stops on a wrong count, because the loop below uses it to index the expected ceilings.
    ASSERT_EQ(count, static_cast<int32_t>(c.keptCeilings.size())) << c.name;
    EXPECT_EQ(s->last, count - 1) << c.name;
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(s->ceiling[i], c.keptCeilings[i]) << c.name;
    gopbbman_box_store_free(s);
  }
}

class GopObjectiveBounds : public GopModelTest {};

TEST_F(GopObjectiveBounds, MoveToTheIncumbentNeverPastTheOtherBound) {
  struct Case {
    double modelLower;
    double expectedUpper;
  };
  const Case cases[] = {{0, 10.0000000001}, {12, 12}};
  for (const Case& c : cases) {
    Lists l;
    l.objective(1, {V, 0});
    l.row('L', {V, 0, V, 1, MUL});
    QuorvModel* m = load(l, {c.modelLower, 0}, {50, 1});
    GopBoxStore* box = nullptr;
    ASSERT_EQ(gopbbman_box_store_new(&box, 1, 2), 0);
    // The box's lower bound stays 0 in both cases, so its upper bound drops to just above 10 even
    // when the model's lower bound of 12 holds the model's upper bound at 12.
    const double bl[] = {0, 0}, bu[] = {50, 1}, fl = -1e30;
    gopbbman_box_set(box, 2, nullptr, &fl, bl, bu, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(gopbbman_tighten_objective_bounds(box, m, nullptr, nullptr, 0, 1, 10, -1e30,
                                                GOP_OBJ_BOUND_STEP),
              0);
    EXPECT_DOUBLE_EQ(m->upper[0], c.expectedUpper) << c.modelLower;
    EXPECT_DOUBLE_EQ(m->instr->variables.upper[0], c.expectedUpper);
    EXPECT_DOUBLE_EQ(box->upper[0], 10.0000000001);
    // k = -1 changes nothing.
    EXPECT_EQ(gopbbman_tighten_objective_bounds(box, m, nullptr, nullptr, -1, 1, 0, 0, 1e-4), 0);
    EXPECT_DOUBLE_EQ(m->upper[0], c.expectedUpper);
    gopbbman_box_store_free(box);
  }
}

}  // namespace
