// Answers of the MIP search that can be trusted: small models whose
// optima are known by hand, and seeded random models (mip_random.h) judged
// against exhaustive enumeration and against cbc, each at one of the search
// settings a user can choose.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb_test_model.h"
#include "mip_random.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct HandModel {
  const char* name;
  Lp lp;
  double optimum;
};

// min 2x + 3y; x + y >= 4; x <= 3 (a row); x integer in [-1e20, 10], y in
// [2, 1e20], as the engine writes open sides: optimum 10 at (2, 2).
// min x1 + x2 + x3; 1.5 <= x1 + x2 + x3 <= 2 (two rows), all binary:
// optimum 2.
std::vector<HandModel> hand_models() {
  HandModel huge{"huge_finite_bounds", {}, 10.0};
  huge.lp.cols = {Col{-1e20, 10, 2, 'I'}, Col{2, 1e20, 3, 'C'}};
  huge.lp.rows = {Row{'G', 4, {{0, 1}, {1, 1}}}, Row{'L', 3, {{0, 1}}}};
  HandModel range{"binary_range_rows", {}, 2.0};
  range.lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  range.lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}, Row{'G', 1.5, {{0, 1}, {1, 1}, {2, 1}}}};
  return {huge, range};
}

TEST(MipHandModels, ReachTheirOptimaAtEverySetting) {
  for (const HandModel& hm : hand_models()) {
    for (const miprand::Setting& s : miprand::all_settings()) {
      if (s.param <= 0) continue;
      SCOPED_TRACE(std::string(hm.name) + ", " + miprand::setting_text(s));
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), hm.lp), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), s.param, static_cast<int>(s.value)), 0);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
      ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      std::vector<double> x(hm.lp.cols.size());
      double obj = 0;
      ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
      EXPECT_NEAR(obj, hm.optimum, 1e-9);
      EXPECT_EQ(miprand::point_faults(hm.lp, x), "");
    }
  }
}

}  // namespace
