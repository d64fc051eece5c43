// The small work routines: MPS-style name compaction, coefficient lines and
// the chain of coefficient slots with its free list.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/generate/lfslot.h"

namespace {

using namespace enginetest;
using namespace telvar;

// LCMPTX rewrites a name in place within its old length and pads the rest with blanks. Blanks and
// the closing parenthesis go first, without setting the flag. If more than 8 characters remain,
// separators are dropped from the left only as far as needed: "AB(1,2,3,4" has 10, so the
// parenthesis and the first comma go, giving "AB12,3,4" and flag 1. If that is not enough, the end
// is cut, as in COSTWARE.
TEST(WorkRoutines, CompactNames) {
  struct Case {
    const char *in;
    const char *out;
    int32_t truncated;
  };
  const Case cases[] = {
      {"X( A, B)    ", "X(A,B       ", 0},
      {"COST(WAREHOUSE1, CUST2)", "COSTWARE               ", 1},
      {"AB(1,2,3,4)", "AB12,3,4   ", 1},
      {"ABCDEFGH)", "ABCDEFGH ", 0},
      {"        ", "        ", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    int32_t truncated = -1;
    LCMPTX(s.data(), static_cast<int32_t>(s.size()), truncated);
    EXPECT_EQ(s, c.out);
    EXPECT_EQ(truncated, c.truncated);
  }
}

class WorkRoutineLines : public CompileTest {};

TEST_F(WorkRoutineLines, CoefficientLinesAndSlots) {
  char line[80];
  LOTMPS(ctx(), line, ctx().currentOutput, "UP", "X0000001", "BND     ", 1234.5, 0);
  LOTMPS(ctx(), line, ctx().currentOutput, "LO", "X0000002", "BND     ", 2.5e6, 0);
  LOTMPS(ctx(), line, ctx().currentOutput, "FX", "X0000003", "BND     ", 0.25, 0);
  // Only the last argument differs from the line before: with 3 instead of 0 a question mark is
  // printed in place of the value.
  LOTMPS(ctx(), line, ctx().currentOutput, "FX", "X0000004", "BND     ", 0.25, 3);
  std::vector<double> coef(4);
  // The extra array starts at 9 so that the zeros checked below must come from LFINIT.
  std::vector<int32_t> var(4), next(4), extra(4, 9);
  LFINIT(ctx(), 4, coef.data(), var.data(), next.data(), extra.data());
  // Each free slot holds the number of the next one, counted from 1, and 0 ends the chain.
  EXPECT_EQ(next, (std::vector<int32_t>{2, 3, 4, 0}));
  EXPECT_EQ(extra, (std::vector<int32_t>(4, 0)));
  int32_t a = 0, b = 0, c = 0;
  LFGTSP(ctx(), a, next.data());
  LFGTSP(ctx(), b, next.data());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  LFRTSP(ctx(), a, next.data());
  LFGTSP(ctx(), c, next.data());
  // A returned slot goes to the head of the free list, so 1 is handed out again before 3.
  EXPECT_EQ(c, 1);
  coef[0] = -1.5;
  var[0] = 7;
  int32_t d = 0, e = 0, f = -1;
  LFGTSP(ctx(), d, next.data());
  LFGTSP(ctx(), e, next.data());
  LFGTSP(ctx(), f, next.data());
  EXPECT_EQ(d, 3);
  EXPECT_EQ(e, 4);
  // All four slots are taken, and 0 reports that none is left.
  EXPECT_EQ(f, 0);
  LFDUMP(ctx(), coef.data(), var.data(), next.data());
  const std::vector<std::string> lines = log();
  const std::vector<std::string> want = {
      " UP X0000001  BND          1234.5000",
      " LO X0000002  BND            2500000",
      " FX X0000003  BND        0.250000000",
      " FX X0000004  BND       ?",
      "  INDEX       COEFFICIENT        VAR ID     NEXT SLOT",
      "      1   -0.15000000E+01             7             0",
      "      2    0.00000000E+00             0             0",
      "      3    0.00000000E+00             0             0",
      "      4    0.00000000E+00             0             0",
      " NEXT FREE SLOT:     0",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
