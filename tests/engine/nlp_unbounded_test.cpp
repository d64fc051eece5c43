// GO on small nonlinear models whose objective falls without bound, at the
// default settings (the multistart with five local solves) and with one
// local solve: each run ends and reports what the solve found; a model with
// an optimum next to them keeps it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class NlpUnbounded : public enginetest::EngineTest {};

TEST_F(NlpUnbounded, GoEndsWithTheStatusOfTheSolve) {
  const std::string unbounded[] = {" [Error Code:   82]", "  Model is unbounded"};
  struct Case {
    const char* settings;
    const char* model;
    std::vector<std::string> lines;  // in this order
  };
  const Case cases[] = {
      // The multistart installs its feasible best trial point, at the bound
      // cap of 1e10, though every local solve ends unbounded.
      {"", "MIN = -X*X; X >= 1;",
       {"  Feasible solution found.", "  Objective value:" + std::string(28, ' ') + "-0.1000000E+21"}},
      {"SET MULTIS 1\n", "MIN = -X*X; X >= 1;", {unbounded[0], unbounded[1]}},
      {"SET GLOBAL 1\n", "MIN = -X*X; X >= 1;", {unbounded[0], unbounded[1]}},
      {"", "MAX = X*X;", {unbounded[0], unbounded[1]}},
      {"SET MULTIS 1\n", "MAX = X*X;", {unbounded[0], unbounded[1]}},
      // The global search's unboundedness check of a maximization (it had
      // capped the objective at 0 and called the model bounded, and its
      // local solves then ran at ever larger values without end).
      {"SET GLOBAL 1\n", "MAX = X*X;", {unbounded[0], unbounded[1]}},
      {"SET GLOBAL 1\n", "MAX = X*X + Y; @BND(0, Y, 1);", {unbounded[0], unbounded[1]}},
      {"", "MIN = -(X^4) + Y; @BND(-3, Y, 3); @FREE(X);", {unbounded[0], unbounded[1]}},
      {"", "MIN = (X-2)^2 + 1;",
       {"  Local optimal solution found.", "  Objective value:" + std::string(30, ' ') + "1.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.model);
    // Settings last for the engine instance: every case starts from the
    // defaults.
    const std::vector<std::string> lines = run(std::string("SET MULTIS 0\nSET GLOBAL 0\n") +
                                               c.settings + "MODEL:\n" + c.model +
                                               "\nEND\nGO\nQUIT\n");
    int at = 0;
    for (const std::string& want : c.lines) {
      at = enginetest::findLine(lines, want, at);
      EXPECT_GE(at, 0) << want << "\n" << ::testing::PrintToString(lines);
      if (at < 0) break;
    }
    // An unbounded model prints no iteration lines.
    if (c.lines[0] == unbounded[0]) {
      for (const std::string& l : lines) {
        EXPECT_EQ(l.find("Total solver iterations:"), std::string::npos) << l;
      }
    }
  }
}

}  // namespace
