// Data values at the ends of the range of doubles, through GO: a knapsack
// with a weight of 1e308 (read as the engine's largest number, 1e307, with
// its warning) solves, the item that heavy left out, and a
// transport model whose cost overflows a double is read as the largest
// number the engine holds with its warning, after which the solve refuses an
// objective no double can hold instead of running for ever or calling it
// optimal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using enginetest::EngineTest;
using enginetest::fakeHost;
using enginetest::findLine;
using enginetest::hasLine;

class ExtremeData : public EngineTest {
 protected:
  std::vector<int32_t> errorNumbers() const {
    std::vector<int32_t> n;
    for (const enginetest::ErrorCall &e : fakeHost().errors) n.push_back(e.number);
    return n;
  }
};

TEST_F(ExtremeData, KnapsackWithAWeightOf1e308Solves) {
  const std::vector<std::string> lines = run(
      "MODEL:\nSETS:\nITEMS / A, B, C, D /: W, V, X;\nENDSETS\nDATA:\nW = 1e308 3 4 5;\n"
      "V = 5 4 3 2;\nENDDATA\nMAX = @SUM(ITEMS: V * X);\n@SUM(ITEMS: W * X) <= 10;\n"
      "@FOR(ITEMS: @BIN(X));\nEND\nGO\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "  Objective value:" + std::string(30, ' ') + "7.000000"))
      << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, std::string(26, ' ') + "X( A)       0.0000000           -5.000000"), 0);
  EXPECT_TRUE(hasLine(lines, "1 large number(s) were truncated to a value of: 1e+307"));
  EXPECT_EQ(errorNumbers(), std::vector<int32_t>{234});
}

TEST_F(ExtremeData, CostBeyondADoubleIsTruncatedAndTheSolveRefused) {
  const std::vector<std::string> lines = run(
      "MODEL:\nSETS:\nPLANT / P1, P2 /: CAP;\nCUST / C1, C2 /: DEM;\nROUTES(PLANT, CUST): COST, "
      "VOL;\nENDSETS\nDATA:\nCAP = 30 25;\nDEM = 20 15;\nCOST = 6 -1e3082 6 7;\nENDDATA\n"
      "MIN = @SUM(ROUTES: COST * VOL);\n@FOR(PLANT(I): @SUM(CUST(J): VOL(I, J)) <= CAP(I));\n"
      "@FOR(CUST(J): @SUM(PLANT(I): VOL(I, J)) >= DEM(J));\nEND\nGO\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "1 large number(s) were truncated to a value of: 1e+307"))
      << ::testing::PrintToString(lines);
  // -1e307 x 30 is beyond the largest double: no optimum to report.
  EXPECT_TRUE(hasLine(lines, "  The QUORV API returned the following error code: 2019"));
  EXPECT_FALSE(hasLine(lines, "  Global optimal solution found."));
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{234, 191}));
}

}  // namespace
