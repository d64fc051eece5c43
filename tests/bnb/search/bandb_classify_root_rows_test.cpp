// The root classification of the rows: a row's slack counts as integral only
// when its coefficients are integral and its right-hand side, less the
// fixed columns, is integral too. Rounding cuts trust that mark: a slack
// taken for integral where it moves in steps of 0.5 off the integers made
// them cut off feasible points.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct SlackCase {
  const char* name;
  char sense;
  double rhs;
  std::vector<std::pair<int, double>> entries;
  bool integral;
};

TEST(RootRowClasses, SlackIsIntegralOnlyWithAnIntegralRightHandSide) {
  // x0..x3 binary, x4 integer in [0, 3], x5 integer fixed at 1.
  const SlackCase cases[] = {
      // The largest coefficient (9) is integral, the right-hand side is not.
      {"fractional rhs", 'L', 11.5, {{0, 7}, {1, 8}, {4, -3}, {2, 9}, {3, 4}}, false},
      {"fractional rhs, G row", 'G', 2.5, {{0, -3}, {1, 3}, {4, 3}, {2, -3}}, false},
      {"integral rhs", 'L', 11, {{0, 7}, {1, 8}, {4, -3}, {2, 9}, {3, 4}}, true},
      // The fixed column moves the right-hand side to 4.5 and to 4.
      {"fixed column, fractional rest", 'L', 6.5, {{0, 2}, {1, 3}, {5, 2}}, false},
      {"fixed column, integral rest", 'L', 6, {{0, 2}, {1, 3}, {5, 2}}, true},
      {"fractional coefficient", 'L', 4, {{0, 2.5}, {1, 3}}, false},
  };
  for (const SlackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 1, -1, 'B'});
    lp.cols.push_back(Col{0, 3, -1, 'I'});
    lp.cols.push_back(Col{1, 1, -1, 'I'});
    lp.rows = {Row{c.sense, c.rhs, c.entries}};
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    BnbState s{};
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    ASSERT_EQ(bandb_classify_root_rows(&s), 0);
    const int32_t slack = s.lp.ncols;
    ASSERT_LT(slack, s.ip.map_cap);
    EXPECT_EQ(s.ip.col_to_int[slack] >= 0, c.integral);
    bandb_state_free(&s);
  }
}

}  // namespace
