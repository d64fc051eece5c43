// GO with SET GLOBAL 1 on small models whose optimum the presolving step
// already holds: the search proves it and says so. A checked point a
// rounding below the root's floor had taken the claim away at any
// difference, so each of these ended "Local optimal solution found." at its
// optimum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class GlobalClaim : public enginetest::EngineTest {};

TEST_F(GlobalClaim, AnOptimumTheFirstPointHoldsIsProved) {
  struct Case {
    const char* model;
    const char* objective;  // the report's objective line, as printed
  };
  const Case cases[] = {
      // The optimum where the row meets Y's upper bound.
      {"MIN = 1.859*X^4 + 1.589*Y^4 + 0.654*@ABS(X - (0.859)) + 0.976*X^2 - 0.064*X^2 + "
       "0.253*X^3 - 0.854*X*Y;\n@FREE(X);\n@BND(-2.174, Y, -0.349);\n"
       "0.845*X + 0.664*Y >= 0.593;",
       "3.182006"},
      // The optimum on the row, inside both boxes' bounds.
      {"MIN = 0.547*X^4 + 1.953*Y^4 + 0.989*Y^3 + 0.033*@ABS(Y - (-1.369)) + 0.579*@SIN(2*X);\n"
       "@BND(-1.28, X, 2.307);\n@BND(0.108, Y, 3.735);\n-0.42*X + -0.992*Y >= 0.24;",
       "-0.2715274"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::vector<std::string> lines =
        run(std::string("SET GLOBAL 1\nMODEL:\n") + c.model + "\nEND\nGO\nQUIT\n");
    const int at = enginetest::findLine(lines, "  Global optimal solution found.", 0);
    ASSERT_GE(at, 0) << ::testing::PrintToString(lines);
    ASSERT_LT(static_cast<size_t>(at) + 1, lines.size());
    const std::string& value = lines[static_cast<size_t>(at) + 1];
    EXPECT_EQ(value.rfind("  Objective value:", 0), 0u) << value;
    EXPECT_EQ(value.substr(value.find_last_of(' ') + 1), c.objective) << value;
  }
}

}  // namespace
