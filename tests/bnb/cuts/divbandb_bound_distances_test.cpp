// Bound distances: fixed, integer and unlinked columns, and links through
// binaries and through bound rows on either side.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Columns: 0 fixed at 2, 1 free continuous, 2 integer [0, 5], 3 continuous
// [0, 10] (the linked column), 4 binary y, 5 continuous [0, 4] (the
// partner in the bound row x3 - 2 x5 <= 0).
TEST(BoundDistances, ByKindOfColumn) {
  struct DistCase {
    const char* name;
    int32_t vub, lvb;
    double x3, y, x5;
    double want3;
  };
  const std::vector<DistCase> cases = {
      {"no link: the nearer bound", 0, 0, 3, 0.5, 1, 3},
      {"upper binary link, fractional", 5, 0, 3, 0.4, 1, 0.4},
      {"upper binary link at 1, column at its bound", 5, 0, 10, 1, 1, 0},
      {"upper binary link at 1, column inside", 5, 0, 3, 1, 1, 1},
      {"complemented upper link", 5 + 6, 0, 3, 0.75, 1, 0.25},
      {"lower binary link at 0, column at its bound", 0, 5, 0, 0, 1, 0},
      {"upper link through the row", -1, 0, 3, 0.5, 1.5, 0.5},
      {"upper link through the row, partner integral", -1, 0, 3, 0.5, 2, 0},
  };
  Lp lp;
  lp.cols = {Col{2, 2, 0, 'C'}, Col{-1e30, 1e30, 0, 'C'}, Col{0, 5, 0, 'I'},
             Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 4, 0, 'C'}};
  lp.rows = {Row{'L', 0, {{3, 1}, {5, -2}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  for (const DistCase& c : cases) {
    SCOPED_TRACE(c.name);
    t.ws.vub_link[3] = c.vub;
    t.ws.var_bound_link[3] = c.lvb;
    const std::vector<double> x = {2, 7, 2.3, c.x3, c.y, c.x5};
    std::vector<double> d(6, -1);
    divbandb_bound_distances(&t.s, &t.ws, x.data(), d.data());
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 1e30);
    EXPECT_NEAR(d[2], 0.3, 1e-12);
    EXPECT_NEAR(d[3], c.want3, 1e-12);
  }
}

}  // namespace
