// Integer models whose search cannot tell "infeasible" from "unbounded":
// the relaxation and a search for any integer point settle them.
#include "engine_fixture.h"

#include "engine/solve/solvedrv.h"

namespace enginetest {
namespace {

using MipSettle = EngineTest;

TEST_F(MipSettle, UnboundedRelaxationsAreSettledByAnIntegerPoint) {
  struct Case {
    const char *rows;
    int32_t status;
    int32_t error;
    const char *line;
  } cases[] = {
      // X = Y is an integer point and X, Y grow along X - Y <= 1.
      {"MAX = 3*X + 2*Y;\nX - Y <= 1;\n", telvar::kStatusUnbounded, 82, "  Model is unbounded"},
      // X - Y must lie strictly between two integers: no integer point,
      // although the relaxation is unbounded.
      {"MAX = X + Y;\nX - Y >= 0.2;\nX - Y <= 0.8;\n", telvar::kStatusInfeasible, 81,
       "  No feasible solution found."},
      {"MAX = X + Y;\n5*X - 5*Y >= 1;\n5*X - 5*Y <= 4;\n", telvar::kStatusInfeasible, 81,
       "  No feasible solution found."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    fakeHost().errors.clear();
    const auto lines = run(std::string("MODEL\n") + c.rows + "@GIN(X); @GIN(Y);\nEND\nGO\nQUIT\n");
    EXPECT_EQ(ctx().solverStatus, c.status);
    ASSERT_FALSE(fakeHost().errors.empty());
    EXPECT_EQ(fakeHost().errors.front().number, c.error);
    EXPECT_TRUE(hasLine(lines, c.line));
    EXPECT_FALSE(hasLine(lines, " A solution is not available for this model."));
  }
}

}  // namespace
}  // namespace enginetest
