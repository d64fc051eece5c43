// Scalarization and the two loads on compiled scalar models whose generated
// rows are recorded here as the structural analyzer records them: the
// lists of the whole model (objective first, row types, placeholders), the
// instruction-list load and the row-wise load into the library, solved by
// the library, and the variable types and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genmodel_fixture.h"
#include "engine/solve/apicall.h"
#include "engine/memory/blkgrow.h"
#include "engine/generate/exec.h"
#include "engine/generate/scalarize.h"
#include "engine/generate/scalarlist.h"
#include "engine/analyze/xecute.h"

namespace enginetest {
namespace {

using namespace telvar;

using Scalarize = GeneratedModelTest;

TEST_F(Scalarize, WholeModelListsObjectiveFirstThenConstraints) {
  // The objective written last swaps places with the first row.
  generate("X + Y <= 4; X + 3*Y <= 6; [PROFIT] MAX = 2*X + 3*Y;");
  TlvContext &t = ctx();
  int32_t result = -1;
  SCALARIZEMODEL(t.work, t, result);
  ASSERT_EQ(result, 0);
  const ScalarInstructionList &s = t.scalar;
  EXPECT_EQ(s.objectiveStart, 0);
  EXPECT_EQ(s.objectiveSense, -1);
  EXPECT_EQ(words(s.objectiveStart, s.objectiveLength),
            (std::vector<int32_t>{1062, 0, 1063, 0, 1003, 1062, 1, 1063, 1, 1003, 1001}));
  EXPECT_EQ(s.rowCount, 2);
  EXPECT_EQ(rowEntry(s.rowStart, 1), 11);
  EXPECT_EQ(words(rowEntry(s.rowStart, 1), rowEntry(s.rowLength, 1)),
            (std::vector<int32_t>{1063, 0, 1062, 2, 1063, 1, 1003, 1001, 1062, 3, 1002}));
  EXPECT_EQ(rowTypeOf(1), 'L');
  EXPECT_EQ(rowTypeOf(2), 'L');
  EXPECT_EQ(t.extraVarCount, 0);
  EXPECT_EQ(s.numberCount, 5);
  EXPECT_EQ(s.wordCapacity, s.wordCount);
  EXPECT_EQ(IntBlock(t.work, t.blocks, t.model.positionToRow()).get(1), 3);
  EXPECT_EQ(IntBlock(t.work, t.blocks, t.model.rowToPosition()).get(1), 3);
  ASSERT_EQ(loadLists(), 0);
  double objective = 0.0;
  const std::vector<double> x = solve(objective);
  EXPECT_NEAR(objective, 9.0, 1e-9);
  EXPECT_NEAR(x[0], 3.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);
}

TEST_F(Scalarize, RowTypesAndSenses) {
  generate("MIN = X + Y; X + Y >= 2; X - Y = 1; X <= 5;");
  TlvContext &t = ctx();
  int32_t result = -1;
  SCALARIZEMODEL(t.work, t, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t.scalar.objectiveSense, 1);
  EXPECT_EQ(std::string({rowTypeOf(1), rowTypeOf(2), rowTypeOf(3)}), "GEL");
}

struct PlaceholderCase {
  const char *text;
  std::vector<std::pair<int32_t, int32_t>> fixed;  // (row statement, variable)
  std::vector<double> values;
  int32_t constraints;     // listed, the placeholder included
  int32_t placeholderVar;  // its library index
  double objective;        // after solving
};

// A model without constraints, one whose every variable is fixed, and one
// without objective get the placeholder row and variable; without
// objective the model minimises the constant 0.
TEST_F(Scalarize, Placeholders) {
  const PlaceholderCase cases[] = {
      {"MIN = 2*X + 3;", {}, {}, 1, 1, 3.0},
      {"MIN = Z + 1; Z = 5;", {{2, 1}}, {5.0}, 1, 0, 6.0},
      {"X + Y >= 2; X <= 1;", {}, {}, 2, -1, 0.0},
  };
  for (const PlaceholderCase &c : cases) {
    SCOPED_TRACE(c.text);
    generate(c.text, c.fixed, c.values);
    TlvContext &t = ctx();
    int32_t result = -1;
    SCALARIZEMODEL(t.work, t, result);
    ASSERT_EQ(result, 0);
    const ScalarInstructionList &s = t.scalar;
    EXPECT_EQ(s.rowCount, c.constraints);
    if (c.placeholderVar >= 0) {
      EXPECT_EQ(t.extraVarCount, 1);
      EXPECT_EQ(rowTypeOf(s.rowCount), 'E');
      EXPECT_EQ(words(rowEntry(s.rowStart, s.rowCount), rowEntry(s.rowLength, s.rowCount)),
                (std::vector<int32_t>{1063, c.placeholderVar}));
    } else {
      EXPECT_EQ(t.extraVarCount, 0);
    }
    if (t.model.objectiveRow == 0) {
      EXPECT_EQ(s.objectiveSense, 1);
      EXPECT_EQ(words(s.objectiveStart, s.objectiveLength), (std::vector<int32_t>{1062, 0}));
      EXPECT_EQ(scalarNumber(t, 1), 0.0);
    }
    ASSERT_EQ(loadLists(), 0);
    double objective = -1.0;
    solve(objective);
    EXPECT_NEAR(objective, c.objective, 1e-9);
  }
}

// A row that the translator refuses, and a request already stopped, end the
// scalarization; the lists are released.
TEST_F(Scalarize, FailuresReleaseTheLists) {
  TlvContext &t = ctx();
  int32_t result = -1;
  // The second row with 61 index values.
  generate("MIN = X; X >= 1;");
  int32_t n = 64, status = 0;
  setblk(kTypeInt, n, t.work, t.blocks, t.model.rowIndexList, status);
  IntBlock(t.work, t.blocks, t.model.rowIndexStartBlock()).put(3, 62);
  SCALARIZEMODEL(t.work, t, result);
  EXPECT_EQ(result, kExecIndexFull);
  EXPECT_EQ(t.scalar.words, nullptr);
  EXPECT_EQ(t.scalar.rowStart, nullptr);
  GENLPROWBYROW(t.work, t, result);
  EXPECT_EQ(result, kExecIndexFull);
  EXPECT_EQ(t.errNum1, 2);  // the row being loaded
  const int32_t states[3] = {1, 2, 3};
  const int32_t whole[3] = {kScalarInterrupted, kScalarTimeLimit, kScalarInterrupted};
  const int32_t rowWise[3] = {kRowLoadInterrupted, kRowLoadTimeLimit, kRowLoadIterationLimit};
  for (int k = 0; k < 3; ++k) {
    generate("MIN = X; X >= 1;");
    t.interruptFlag = states[k];
    SCALARIZEMODEL(t.work, t, result);
    EXPECT_EQ(result, whole[k]);
    EXPECT_EQ(t.scalar.words, nullptr);
    GENLPROWBYROW(t.work, t, result);
    EXPECT_EQ(result, rowWise[k]);
    t.interruptFlag = 0;
  }
}

TEST_F(Scalarize, RowByRowLoadsALinearModel) {
  const std::pair<const char *, std::vector<double>> cases[] = {
      {kM1, {4, 6}},
      // The objective swaps places with the first row.
      {"X + Y <= 4; X + 3*Y <= 6; [PROFIT] MAX = 2*X + 3*Y;", {6, 4}},
  };
  for (const auto &[text, rhs] : cases) {
    SCOPED_TRACE(text);
    generate(text);
    TlvContext &t = ctx();
    int32_t result = -1;
    GENLPROWBYROW(t.work, t, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(t.scalar.words, nullptr);
    EXPECT_EQ(t.scalar.numbers, nullptr);
    EXPECT_EQ(t.extraVarCount, 0);
    // The numbers of the second and third rows continue the table: the
    // library holds the coefficients where the rows put them.
    double a[4] = {}, b[2] = {}, c[2] = {}, lo[2] = {}, up[2] = {}, constant = 0;
    int32_t begin[3] = {}, length[2] = {}, rows[4] = {}, sense = 0;
    char types[3] = {};
    ASSERT_EQ(APIGETLPDATA(t.libModel, &sense, &constant, c, b, types, begin, length, a, rows, lo,
                           up),
              0);
    EXPECT_EQ(sense, -1);
    EXPECT_EQ(std::vector<double>(c, c + 2), (std::vector<double>{2, 3}));
    EXPECT_EQ(std::vector<double>(b, b + 2), rhs);
    // Column x holds 1 and 1, column y 1 and 3 (in the row order loaded).
    EXPECT_EQ(std::vector<double>(a, a + 4),
              rhs[0] == 4 ? (std::vector<double>{1, 1, 1, 3}) : (std::vector<double>{1, 1, 3, 1}));
    double objective = 0.0;
    const std::vector<double> x = solve(objective);
    EXPECT_NEAR(objective, 9.0, 1e-9);
    EXPECT_NEAR(x[0], 3.0, 1e-9);
  }
}

TEST_F(Scalarize, RowByRowPlaceholdersAndNoObjective) {
  // Without objective the constant 0 is the library's number 0 and the
  // first row's numbers follow it.
  generate("X + Y >= 2; X <= 1;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  double objective = -1.0;
  solve(objective);
  EXPECT_NEAR(objective, 0.0, 1e-12);
  double b[2] = {};
  ASSERT_EQ(APIGETLPDATA(t.libModel, nullptr, nullptr, nullptr, b, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(std::vector<double>(b, b + 2), (std::vector<double>{2, 1}));
  // Every variable fixed: the placeholder constraint on variable 0.
  generate("MIN = Z + 1; Z = 5;", {{2, 1}}, {5.0});
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t.extraVarCount, 1);
  int32_t n = 0, m = 0;
  QVgetInfo(t.libModel, QV_IINFO_NUM_VARS, &n);
  QVgetInfo(t.libModel, QV_IINFO_NUM_CONS, &m);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(m, 1);
  solve(objective);
  EXPECT_NEAR(objective, 6.0, 1e-9);
}

TEST_F(Scalarize, RowByRowRefusesANonlinearRowByName) {
  generate("MAX = X + Y; [CAP] X * Y <= 4; X <= 3;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  EXPECT_EQ(result, kRowLoadNonlinear);
  EXPECT_EQ(std::string(t.messageText, 3), "CAP");
  EXPECT_EQ(t.messageText[3], ' ');
  EXPECT_EQ(t.scalar.words, nullptr);
}

TEST_F(Scalarize, RowByRowReportsALibraryFailure) {
  generate(kM1);
  TlvContext &t = ctx();
  // A model that already holds a loaded LP refuses the row-wise input.
  const double c[] = {1}, b[] = {1}, a[] = {1}, lo[] = {0}, up[] = {1};
  const int begin[] = {0, 1}, rows[] = {0};
  ASSERT_EQ(QVloadLPData(t.libModel, 1, 1, 1, 0.0, c, b, "L", 1, begin, nullptr, a, rows, lo, up),
            0);
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  if (result == 0) GTEST_SKIP() << "the library accepts a second load";
  EXPECT_EQ(result, kRowLoadLibraryError);
  EXPECT_NE(t.errNum1, 0);
  EXPECT_EQ(std::string(t.messageText, 19), "QVloadLPInstRowWise");
}

struct BoundsCase {
  int32_t integer;
  double lower, upper;
  char type;
  double libLower, libUpper;
};

TEST_F(Scalarize, VariableTypesAndBounds) {
  const double inf = 1e307;
  const BoundsCase cases[] = {
      {1, 0, 1, 'B', 0, 1},
      {1, 0, 2, 'I', 0, 2},
      {0, 0, inf, 'C', 0, inf},
      {0, 0, -inf, 'C', -inf, inf},  // the free pair
      {1, 0, -inf, 'I', -inf, inf},
      {0, -3, 4, 'C', -3, 4},
  };
  generate("MIN = A + B + C + D + E + F;");
  TlvContext &t = ctx();
  for (int32_t v = 1; v <= 6; ++v) {
    const BoundsCase &c = cases[v - 1];
    IntBlock(t.work, t.blocks, t.model.varIntegerBlock).put(v, c.integer);
    RealBlock(t.work, t.blocks, t.model.varLowerBlock).put(v, c.lower);
    RealBlock(t.work, t.blocks, t.model.varUpperBlock).put(v, c.upper);
  }
  // Positions in reverse: library variable i is model variable 7 - i.
  for (int32_t p = 1; p <= 6; ++p) {
    PUTINT(t.positionToVar, p, 7 - p);
    PUTINT(t.varToPosition, 7 - p, p);
  }
  int32_t error = -1;
  BUILDVTYPEARRAY(t.work, t, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(t.integerVariableCount, 3);
  for (int32_t i = 1; i <= 7; ++i) {
    char type = 0;
    double lower = 0, upper = 0;
    GETBYTE(t.scalar.varType, i, type);
    GETDBL(t.scalar.varLowerBound, i, lower);
    GETDBL(t.scalar.varUpperBound, i, upper);
    if (i == 7) {  // the placeholder
      EXPECT_EQ(type, 'C');
      EXPECT_EQ(lower, 0.0);
      EXPECT_EQ(upper, inf);
      continue;
    }
    const BoundsCase &c = cases[7 - i - 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(lower, c.libLower);
    EXPECT_EQ(upper, c.libUpper);
  }
}

}  // namespace
}  // namespace enginetest
