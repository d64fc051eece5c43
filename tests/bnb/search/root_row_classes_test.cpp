// The classes the search's root classification gives to the switching rows
// that the plant-location and disaggregation cuts read.
#include <gtest/gtest.h>

#include <vector>

#include "bnb_state_fixture.h"
#include "mipbase/bblpdata.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

const Col BIN{0, 1, 0, 'B'};

struct RootClassCase {
  const char* what;
  std::vector<Col> cols;
  Row row;
  int code;
};

TEST(RootRowClasses, SwitchingRowsAtTheRoot) {
  const RootClassCase cases[] = {
      {"plant location over binaries", {BIN, BIN, BIN, BIN, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, -4}}}, 6},
      {"plant location, capacity beyond the flows", {BIN, BIN, BIN, BIN, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, -5}}}, 23},
      {"plant location written as >=", {BIN, BIN, BIN, BIN},
       {'G', 0, {{0, -1}, {1, -1}, {2, -1}, {3, 3}}}, 6},
      {"exact disaggregation over [0,1] columns", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, -4}}}, 19},
      {"disaggregation, bound above the sum", {{0, 4}, {0, 4}, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 7},
      {"loose disaggregation", {{0, 8}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 27},
      {"exact disaggregation", {{0, 4}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 19},
      {"binary with a tight minimum", {{0, 4}, {0, 6}, BIN},
       {'L', -16, {{0, 1}, {1, -1}, {2, -10}}}, 20},
  };
  for (const RootClassCase& cs : cases) {
    Lp lp;
    lp.cols = cs.cols;
    // A cost on every column keeps the search's set-up from taking the
    // model for a feasibility problem; the classes do not read it.
    for (Col& c : lp.cols) c.cost = -1;
    lp.rows = {cs.row};
    StateFixture f(lp, false);
    EXPECT_EQ(f.s.lp.row_type[0], cs.code) << cs.what;
  }
}

}  // namespace
