// The engine's linear solver choice 3 reaches the library's barrier, with
// and without the vertex crossover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class BarrierSolve : public enginetest::EngineTest {};

TEST_F(BarrierSolve, SolverChoiceThreeSolvesTheLpWithAndWithoutCrossover) {
  for (const char* cross : {"1", "0"}) {
    SCOPED_TRACE(std::string("BCROSS ") + cross);
    const std::vector<std::string> lines =
        run(std::string("MODEL:\nMAX = 3*X + 2*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nX <= 3;\nEND\n"
                        "SET SOLVEL 3\nSET BCROSS ") +
            cross + "\nGO\nQUIT\n");
    EXPECT_GE(enginetest::findLine(lines, "  Global optimal solution found."), 0)
        << ::testing::PrintToString(lines);
    EXPECT_GE(enginetest::findLine(lines, "  Objective value:" + std::string(30, ' ') + "11.00000"),
              0)
        << ::testing::PrintToString(lines);
  }
}

}  // namespace

namespace {

class QuadraticSolve : public enginetest::EngineTest {};

// With quadratic recognition a continuous quadratic model goes to the
// library as quadratic terms and the barrier solves it; a form that is not
// convex ends with error 198.
TEST_F(QuadraticSolve, RecognisedQuadraticModelsReachTheBarrier) {
  const std::vector<std::string> lines = run(
      "MODEL:\nMIN = X^2 + Y^2;\nX + Y >= 1;\nEND\nSET USEQPR 1\nGO\nQUIT\n");
  EXPECT_GE(enginetest::findLine(lines, "  Global optimal solution found."), 0)
      << ::testing::PrintToString(lines);
  EXPECT_GE(enginetest::findLine(lines, " Model is quadratic."), 0)
      << ::testing::PrintToString(lines);
  bool objective = false;
  for (const std::string& l : lines)
    if (l.rfind("  Objective value:", 0) == 0 && l.size() >= 9 && l.substr(l.size() - 9) == "0.5000000")
      objective = true;
  EXPECT_TRUE(objective) << ::testing::PrintToString(lines);

  const std::vector<std::string> nonconvex = run(
      "MODEL:\nMIN = X*Y;\nX + Y >= 1;\nX <= 2;\nY <= 2;\nEND\nSET USEQPR 1\nGO\nQUIT\n");
  EXPECT_GE(enginetest::findLine(nonconvex, " [Error Code:  198]"), 0)
      << ::testing::PrintToString(nonconvex);
  EXPECT_GE(enginetest::findLine(nonconvex, "  Quadratic model is not convex.  Please verify model is"),
            0)
      << ::testing::PrintToString(nonconvex);
  EXPECT_LT(enginetest::findLine(nonconvex, "  Global optimal solution found."), 0);
}

}  // namespace
