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
