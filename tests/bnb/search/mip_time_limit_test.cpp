// A time limit ends a search that needs far longer with the time-limit
// code, its incumbent and a bound that holds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb_lp.h"
#include "bnb_test_model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "quorv.h"
#include "tests/support/test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A market-split model: rows sum_j a_ij x_j + p_i - q_i = floor(sum_j a_ij / 2)
// over binaries x, minimise the total deviation sum_i (p_i + q_i). With six
// rows of fifty columns no branch and bound settles it in hours.
Lp market_split(uint32_t seed, int rows, int cols) {
  testlcg::Lcg g{seed};
  Lp lp;
  for (int j = 0; j < cols; ++j) lp.cols.push_back(Col{0, 1, 0, 'I'});
  for (int i = 0; i < rows; ++i) {
    Row r{'E', 0, {}};
    double sum = 0;
    for (int j = 0; j < cols; ++j) {
      const int a = g.in(0, 99);
      if (a == 0) continue;
      r.entries.push_back({j, static_cast<double>(a)});
      sum += a;
    }
    r.rhs = std::floor(sum / 2);
    const int p = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1e30, 1, 'C'});
    lp.cols.push_back(Col{0, 1e30, 1, 'C'});
    r.entries.push_back({p, 1.0});
    r.entries.push_back({p + 1, -1.0});
    lp.rows.push_back(r);
  }
  return lp;
}

// The market-split model loaded with a time limit of two seconds.
class MipTimeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, 2), 0);
  }
  bnbtest::ModelHolder h;
  const Lp lp = market_split(7, 6, 50);
};

// A clock that moves a fixed step at every reading: the search's time is
// then a count of its readings, the same on every machine.
int64_t g_readings = 0;
constexpr int64_t kMicrosecondsPerReading = 50;
Timestamp stepping_clock() {
  ++g_readings;
  return timer_from_milliseconds(g_readings * kMicrosecondsPerReading / 1000);
}
double stepping_seconds() { return g_readings * kMicrosecondsPerReading / 1e6; }

struct ClockScope {
  ClockScope() {
    g_readings = 0;
    timer_set_clock_hook(stepping_clock);
  }
  ~ClockScope() { timer_set_clock_hook(nullptr); }
};

// Every sub-search the heuristics start ends by the caller's deadline, and
// the search stops soon after it: on the stepping clock a sub-search that
// kept its own limit, or a step that never looked at the clock, shows as
// time past the limit.
TEST_F(MipTimeLimit, SubSearchesEndByTheCallersDeadline) {
  int status = 0;
  int rc = 0;
  double took = 0;
  {
    ClockScope clock;
    rc = QVsolveMIP(h.get(), &status);
    took = stepping_seconds();
  }
  EXPECT_EQ(rc, QVERR_TIME_LIMIT);
  EXPECT_GE(took, 2.0);
  EXPECT_LT(took, 2.5);
}

TEST_F(MipTimeLimit, EndsWithTheIncumbentAndABound) {
  int status = 0;
  const int rc = QVsolveMIP(h.get(), &status);
  EXPECT_EQ(rc, QVERR_TIME_LIMIT);
  double obj = 0, bound = 0;
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj), 0);
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_BESTBOUND, &bound), 0);
  // Some split is always at hand (the rounding heuristics find one at the
  // root), the deviation is never negative, and no point beats the bound.
  EXPECT_EQ(status, QV_STATUS_FEASIBLE);
  EXPECT_GE(bound, -1e-6);
  EXPECT_LE(bound, obj + 1e-6);
  std::vector<double> x(lp.cols.size(), 0.0);
  double at = 0;
  ASSERT_EQ(QVgetMIPSolution(h.get(), &at, x.data()), 0);
  EXPECT_NEAR(at, obj, 1e-6);
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    double act = 0;
    for (const auto& e : lp.rows[i].entries) act += e.second * x[e.first];
    EXPECT_NEAR(act, lp.rows[i].rhs, 1e-6) << "row " << i;
  }
}

}  // namespace
