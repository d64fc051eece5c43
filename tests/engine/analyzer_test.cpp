// The structural analyzer on compiled models: the rows it generates, the
// variables it fixes and the orders it leaves; the row executor and the
// CALC statements as the compiler runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/memory/blkmem.h"
#include "engine/generate/lfslot.h"
#include "engine/analyze/lincheck.h"
#include "engine/analyze/symxec.h"
#include "engine/shell/tlverror.h"
#include "engine/analyze/xecutes.h"
#include "engine/analyze/struck.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;

class Analyzer : public CompileTest {
 protected:
  // Compiles the model and runs the analyzer over it; the analyzer's result.
  int32_t analyse(const std::string &text) {
    setModel(text);
    EXPECT_TRUE(compile());
    int32_t result = -1;
    telvar::STRUCK(ctx().work, ctx(), 0, nullptr, result);
    return result;
  }
  int32_t rowInt(int32_t &handle, int32_t i) {
    return telvar::IntBlock(ctx().work, ctx().blocks, handle).get(i);
  }
  int32_t positionToVar(int32_t c) {
    int32_t v = 0;
    telvar::GETINT(ctx().positionToVar, c, v);
    return v;
  }
  // The variables of generated row r.
  std::vector<int32_t> rowVars(int32_t r) {
    std::vector<int32_t> v;
    for (int32_t p = rowInt(model().rowVarStartBlock(), r); p < rowInt(model().rowVarStartBlock(), r + 1); ++p)
      v.push_back(rowInt(model().rowVarBlock, p));
    return v;
  }
};

TEST_F(Analyzer, EqualityFixingAVariableStandsFirst) {
  ASSERT_EQ(analyse("MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;"), 0);
  telvar::TlvContext &t = ctx();
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(model().objectiveRow, 1);
  EXPECT_EQ(t.fixedVarCount, 1);
  EXPECT_DOUBLE_EQ(value("Z"), 5.0);
  EXPECT_EQ(status("Z"), 4);
  // The fixing row and the fixed variable in front; the rest in index order.
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 3);
  EXPECT_EQ(rowInt(model().positionToRow(), 2), 1);
  EXPECT_EQ(rowInt(model().positionToRow(), 3), 2);
  EXPECT_EQ(positionToVar(1), var("Z"));
  EXPECT_EQ(positionToVar(2), var("X"));
  EXPECT_EQ(positionToVar(3), var("Y"));
  EXPECT_EQ(rowInt(model().rowKindBlock(), 2), -1);
  EXPECT_EQ(rowVars(1), (std::vector<int32_t>{var("X"), var("Y"), var("Z")}));
}

// The library row of a generated row: the fixing row has none, the others
// follow the fixing rows, one further on when there is no objective row.
TEST_F(Analyzer, LibraryRowNumbersFollowTheFixingRows) {
  struct Case {
    const char *model;
    std::vector<int32_t> want;  // rows 0 .. rowCount + 1
  };
  const Case cases[] = {
      {"MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;", {-1, 1, 2, -1, -1}},
      {"X + Y = 3; X - Y = 1;", {-1, 2, 3, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(analyse(c.model), 0);
    std::vector<int32_t> got;
    for (int32_t r = 0; r <= ctx().rowCount + 1; ++r) got.push_back(telvar::MOD2LP(ctx().work, ctx(), r));
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(Analyzer, ChainIsSolvedLinkByLinkInOnePass) {
  ASSERT_EQ(analyse("S1 = 3; S2 = S1 + 1; S3 = S2 + 4; S4 = S3 + 1; S5 = S4 + 5;"), 0);
  EXPECT_EQ(ctx().fixedVarCount, 5);
  const char *names[] = {"S1", "S2", "S3", "S4", "S5"};
  const double want[] = {3, 4, 8, 9, 14};
  for (int k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(value(names[k]), want[k]) << names[k];
    EXPECT_EQ(positionToVar(k + 1), var(names[k]));
    EXPECT_EQ(rowInt(model().positionToRow(), k + 1), k + 1);
    EXPECT_EQ(telvar::IntBlock(ctx().work, ctx().blocks, model().varPassBlock).get(var(names[k])), 1);
  }
}

TEST_F(Analyzer, TwoRowCycleGoesToTheLibrary) {
  ASSERT_EQ(analyse("X + Y = 3; X - Y = 1;"), 0);
  EXPECT_EQ(ctx().fixedVarCount, 0);
  EXPECT_LT(status("X"), 4);
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 1);
  EXPECT_EQ(rowInt(model().positionToRow(), 2), 2);
}

TEST_F(Analyzer, WarningWaitsForTheFixedValueAndRunsOnceMore) {
  ctx().traceLevel = 1;
  ASSERT_EQ(analyse("@WARN('Z is large', Z #GT# 1); Z = 5;"), 0);
  const Lines lines = log();
  EXPECT_EQ(findLine(lines, "BEGIN S.A. PASS:     3"), -1);
  const int second = findLine(lines, "BEGIN S.A. PASS:     2");
  ASSERT_GE(second, 0);
  EXPECT_GE(findLine(lines, " Z is large", second), 0);
  EXPECT_EQ(findLine(lines, " Z is large"), findLine(lines, " Z is large", second));
}

TEST_F(Analyzer, FailuresEndTheAnalysisWithTheirResult) {
  struct Case {
    const char *model;
    int32_t subout;
    int32_t result;
    int32_t message;  // the message for an executor failure (result c + 2)
  };
  const Case cases[] = {
      {"MIN = X; MAX = Y;", 3, 7, 68},              // a second objective
      {"@BND(5, X, 3); X + Y >= 1;", 3, 14, 75},   // conflicting bounds
      {"@BND(0, X, 1E306 * 20); X + Y >= 1;", 3, 13, 74},
      {"@GIN(X); X = 2.5;", 3, 11, 0},             // an integer root that is not integral
      {"X * X = -4;", 1, 11, 0},                   // no root
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ctx().opt.SUBOUT = c.subout;
    EXPECT_EQ(analyse(c.model), c.result);
    if (c.message != 0) {
      EXPECT_EQ(telvar::symxecMessage(c.result - 2), c.message);
    }
  }
  // Nothing was stored for the conflicting bounds.
  ctx().opt.SUBOUT = 3;
  analyse("@BND(5, X, 3); X + Y >= 1;");
  EXPECT_EQ(telvar::RealBlock(ctx().work, ctx().blocks, model().varLowerBlock).get(var("X")), 0.0);
}

TEST_F(Analyzer, NonUniqueRootsAreListed) {
  ctx().opt.SUBOUT = 1;
  ASSERT_EQ(analyse("MIN = X + Y; X * 0 = 0; Y - Y = 0;"), 5);
  EXPECT_EQ(model().nonUniqueCount, 2);
  telvar::IntBlock pairs(ctx().work, ctx().blocks, model().nonUniquePairs);
  EXPECT_EQ(pairs.get(1), 2);
  EXPECT_EQ(pairs.get(2), var("X"));
  EXPECT_EQ(pairs.get(3), 3);
  EXPECT_EQ(pairs.get(4), var("Y"));
}

TEST_F(Analyzer, DomainStatementsSetBoundsAndMarks) {
  ASSERT_EQ(analyse("@BIN(B); @BND(0, F, 10); @FREE(F); @FREE(G); MIN = B + F + G;"), 0);
  telvar::RealBlock lo(ctx().work, ctx().blocks, model().varLowerBlock),
      up(ctx().work, ctx().blocks, model().varUpperBlock);
  telvar::IntBlock integer(ctx().work, ctx().blocks, model().varIntegerBlock);
  EXPECT_EQ(lo.get(var("B")), 0.0);
  EXPECT_EQ(up.get(var("B")), 1.0);
  EXPECT_EQ(integer.get(var("B")), 1);
  // Bounds only tighten once set: @FREE keeps (0, 10).
  EXPECT_EQ(lo.get(var("F")), 0.0);
  EXPECT_EQ(up.get(var("F")), 10.0);
  // An untouched variable made free holds the free pair and status 1.
  EXPECT_EQ(lo.get(var("G")), 0.0);
  EXPECT_EQ(up.get(var("G")), -ctx().infinity);
  EXPECT_EQ(status("G"), 1);
  EXPECT_EQ(integer.get(var("F")), 0);
  // Only the objective is a row.
  EXPECT_EQ(ctx().rowCount, 1);
}

// The solver on compiled rows. Rows compile as left side minus right side:
// 5 = X is 5 - X, which the direct trial at X = 0 solves at once, while
// X = 5 (X - 5) needs the root search.
TEST_F(Analyzer, FixedVariableSolverOnCompiledRows) {
  struct Case {
    const char *model;
    double start;
    int32_t result;
    double root;  // magnitude
    bool search;  // the root search ran
  };
  const Case cases[] = {
      {"5 = X;", 1.0, 0, 5.0, false},
      {"X = 5;", 1.0, 0, 5.0, true},
      {"X * X = 4;", 1.0, 0, 2.0, true},
      {"X * 0 = 0;", 3.0, -1, 3.0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ctx().opt.SUBOUT = 0;
    ASSERT_EQ(analyse(c.model), 0);
    log();  // the compilation's log ends; the solver's trace goes to a log of its own
    const std::string path = testPath("solver.log");
    std::remove(path.c_str());
    int32_t st = -1;
    DVRTOUT(record(), path.c_str(), &st);
    ctx().traceLevel = 3;
    telvar::RealBlock(ctx().work, ctx().blocks, model().varValue).put(var("X"), c.start);
    int32_t errors = 0, result = 9;
    telvar::SECSLV(ctx().work, ctx(), 1, var("X"), errors, result);
    ctx().traceLevel = 0;
    RVRTOUT(record());
    EXPECT_EQ(result, c.result);
    EXPECT_NEAR(std::fabs(value("X")), c.root, 1e-9);
    EXPECT_EQ(errors, 0);
    const Lines lines = splitLines(readFile(path));
    EXPECT_EQ(findLine(lines, " AFTER ROOTER, I, X, F( X), ISFZ:") >= 0, c.search);
    EXPECT_GE(findLine(lines, " EXIT SECSLV, NOSOLN, X, F(X):"), 0);
  }
}

TEST_F(Analyzer, PassWithoutAnyPairStillBuildsTheFinalOrder) {
  // X * X = 4 is nonlinear in X: the assignment finds no pair, and the rows
  // still end in index order (not the assignment's grouping).
  ASSERT_EQ(analyse("MIN = Y; X * X = 4;"), 0);
  EXPECT_EQ(ctx().fixedVarCount, 0);
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 1);
  EXPECT_EQ(rowInt(model().positionToRow(), 2), 2);
  EXPECT_EQ(rowInt(model().rowToPosition(), 2), 2);
  EXPECT_EQ(positionToVar(1), var("Y"));
}

TEST_F(Analyzer, ListedSubmodelsAreAnalysedAndAnEmptyOneSkipped) {
  setModel("MIN = X; SUBMODEL A: X >= 1; ENDSUBMODEL SUBMODEL B: ENDSUBMODEL "
           "SUBMODEL C: Y >= 2; ENDSUBMODEL");
  ASSERT_TRUE(compile());
  int32_t result = -1;
  // The whole model leaves the submodels out.
  telvar::STRUCK(ctx().work, ctx(), 0, nullptr, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ctx().rowCount, 1);
  const int32_t list[] = {1, 2, 3};
  telvar::STRUCK(ctx().work, ctx(), 3, list, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ctx().rowCount, 2);
}

TEST_F(Analyzer, LinearityRefusesRowsWithTooManyIndexValues) {
  ctx().opt.SUBOUT = 0;
  ASSERT_EQ(analyse("2 * X = 4;"), 0);
  // Give row 1 a list of 61 index values.
  int32_t n = 64, st = 0;
  telvar::setblk(telvar::kTypeInt, n, ctx().work, ctx().blocks, model().rowIndexList, st);
  ASSERT_EQ(st, 0);
  telvar::IntBlock starts(ctx().work, ctx().blocks, model().rowIndexStartBlock());
  starts.put(1, 1);
  starts.put(2, 62);
  int32_t result = -1;
  telvar::XECUTE_LINCHECK(ctx().work, ctx(), 1, var("X"), result);
  EXPECT_EQ(result, 11);
  starts.put(2, 61);
  telvar::XECUTE_LINCHECK(ctx().work, ctx(), 1, var("X"), result);
  EXPECT_EQ(result, 0);
}

TEST_F(Analyzer, ChainOverASetIsFixedInOnePass) {
  ASSERT_EQ(analyse("SETS: T /1..5/: S, D; ENDSETS DATA: D = 3 1 4 1 5; ENDDATA "
                    "S(1) = D(1); @FOR(T(I) | I #GT# 1: S(I) = S(I - 1) + D(I));"),
            0);
  EXPECT_EQ(ctx().rowCount, 5);
  EXPECT_EQ(ctx().fixedVarCount, 5);
  const double want[] = {3, 4, 8, 9, 14};
  for (int k = 1; k <= 5; ++k) {
    const int32_t v = positionToVar(k);
    EXPECT_DOUBLE_EQ(telvar::RealBlock(ctx().work, ctx().blocks, model().varValue).get(v), want[k - 1]);
    EXPECT_EQ(telvar::IntBlock(ctx().work, ctx().blocks, model().varPassBlock).get(v), 1);
  }
}

TEST_F(Analyzer, RowsWaitingForAFixedValueComeInTheNextPass) {
  ctx().traceLevel = 1;
  ASSERT_EQ(analyse("SETS: P /1..4/: X; ENDSETS N = 2; "
                    "@FOR(P(I) | I #LE# N: X(I) >= I);"),
            0);
  // N = 2 is fixed in pass 1; the two rows it admits come in pass 2.
  EXPECT_EQ(ctx().rowCount, 3);
  const Lines lines = log();
  const int second = findLine(lines, "BEGIN S.A. PASS:     2");
  ASSERT_GE(second, 0);
  EXPECT_EQ(findLine(lines, "BEGIN S.A. PASS:     3"), -1);
  EXPECT_GE(findLine(lines, " NUMBER OF NEW ROWS DEFINED:     2   TOTAL ROWS DEFINED:     3", second), 0);
  EXPECT_GE(findLine(lines, " NUMBER OF NEW ROWS DEFINED:     1   TOTAL ROWS DEFINED:     1"), 0);
}

TEST_F(Analyzer, ModelWaitingForAValueNeverKnownIsIllDefined) {
  // N is only bounded, never fixed: the @FOR's rows can never be decided.
  EXPECT_EQ(analyse("SETS: P /1..4/: X; ENDSETS N >= 1; "
                    "@FOR(P(I) | I #LE# N: X(I) >= I);"),
            2);
  EXPECT_EQ(ctx().errNum1, 2);  // the expression
  EXPECT_EQ(ctx().rowCount, 1);
}

TEST_F(Analyzer, SubscriptOutOfRangeIsReportedWithItsMessage) {
  // D(6) names no member: the executor's code 2, the analyzer's 7, message 70.
  EXPECT_EQ(analyse("SETS: T /1..5/: D, X; ENDSETS DATA: D = 1 2 3 4 5; ENDDATA "
                    "@FOR(T(I): X(I) >= D(I + 1));"),
            9);
  EXPECT_EQ(telvar::symxecMessage(7), 70);
}

TEST_F(Analyzer, NamedRowsKeepTheirIndexSetsAndValues) {
  ASSERT_EQ(analyse("SETS: P /A B/: X; Q /U V W/; L(P, Q): Y; ENDSETS "
                    "@FOR(P(I): [CAP] X(I) <= 5); @FOR(L(I, J): [LNK] Y(I, J) <= X(I));"),
            0);
  ASSERT_EQ(ctx().rowCount, 8);
  EXPECT_EQ(telvar::RDX2NH(ctx(), 2, 60), "CAP( B)");
  EXPECT_EQ(telvar::RDX2NH(ctx(), 6, 60), "LNK( B, U)");
  // Row 6: the index sets P and Q, then the members 2 and 1.
  const int32_t first = rowInt(model().rowIndexStartBlock(), 6);
  EXPECT_EQ(rowInt(model().rowIndexStartBlock(), 7) - first, 4);
  EXPECT_EQ(rowInt(model().rowIndexList, first + 2), 2);
  EXPECT_EQ(rowInt(model().rowIndexList, first + 3), 1);
}

TEST_F(Analyzer, NoReductionWithSuboutZero) {
  ctx().opt.SUBOUT = 0;
  ASSERT_EQ(analyse("MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;"), 0);
  EXPECT_EQ(ctx().fixedVarCount, 0);
  EXPECT_NE(status("Z"), 4);
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 1);
}

// The linearity class of a row in a variable, over compiled rows; known
// values are set after the analysis recorded the rows (SUBOUT 0 fixes
// nothing). kind 0 in a case means the entry's kind is not looked at.
TEST_F(Analyzer, LinearityOfRowsInOneVariable) {
  struct Known {
    const char *name;
    double value;
  };
  struct Case {
    const char *model;
    const char *target;
    std::vector<Known> known;
    int32_t kind;
    double value, coefficient;
    int32_t result;
  };
  using telvar::LIN_CONSTANT;
  using telvar::LIN_TARGET;
  const Case cases[] = {
      {"2*X + 3*Y = 7; Z >= 0;", "X", {{"Y", 1.0}}, LIN_TARGET, -4.0, 2.0, 0},
      {"2*X + 3*Y = 7; Z >= 0;", "X", {}, telvar::LIN_MIXED, 0, 0, 1},
      {"2*X + 3*Y = 7; Z >= 0;", "Z", {}, 0, 0, 0, 4},
      {"2*X + 3*Y = 7; Z >= 0;", "Z", {{"X", 1.0}, {"Y", 1.0}}, LIN_CONSTANT, -2.0, 0, 4},
      {"X - X = 0;", "X", {}, LIN_CONSTANT, 0, 0, 4},
      {"X * 0 = 0;", "X", {}, LIN_CONSTANT, 0, 0, 4},
      {"X * 1E-31 = 0;", "X", {}, LIN_TARGET, 0, 1e-31, 4},
      {"X ^ 1 = 2;", "X", {}, LIN_TARGET, -2.0, 1.0, 0},
      {"X ^ 2 = 2;", "X", {}, telvar::LIN_NONLINEAR, 0, 0, 3},
      {"X * X = 4;", "X", {}, 0, 0, 0, 3},
      {"X / X = 1;", "X", {}, 0, 0, 0, 3},
      {"1 / X = 1;", "X", {}, 0, 0, 0, 3},
      {"@EXP(X) = 1;", "X", {}, 0, 0, 0, 3},
      {"@ABS(X) = 1;", "X", {}, 0, 0, 0, 3},
      {"@IF(X #GT# 0, 1, 2) = Y;", "X", {}, 0, 0, 0, 3},
      {"X / Y = 1;", "X", {{"Y", 4.0}}, LIN_TARGET, -1.0, 0.25, 0},
      {"X / Y = 1;", "X", {{"Y", 1e-31}}, telvar::LIN_UNDEFINED, 0, 0, 5},
      {"@LOG(Y) + X = 1;", "X", {{"Y", -1.0}}, 0, 0, 0, 5},
      {"@PBN(0.5, 10, X) = 0.3;", "X", {}, 0, 0, 0, 3},
      {"@PBN(P, 10, Y) + 0 * X = 0.3;", "X", {}, telvar::LIN_OTHER, 0, 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.model) + " in " + c.target);
    ctx().opt.SUBOUT = 0;
    ASSERT_EQ(analyse(c.model), 0);
    telvar::IntBlock st(ctx().work, ctx().blocks, model().varState);
    telvar::RealBlock val(ctx().work, ctx().blocks, model().varValue);
    for (const Known &k : c.known) {
      st.put(var(k.name), 4);
      val.put(var(k.name), k.value);
    }
    int32_t result = -1;
    telvar::LincheckEntry top;
    telvar::XECUTE_LINCHECK(ctx().work, ctx(), 1, var(c.target), result, &top);
    EXPECT_EQ(result, c.result);
    if (c.kind != 0) {
      EXPECT_EQ(top.kind, c.kind);
    }
    // Only constants and linear entries carry a meaningful value.
    if (c.kind == LIN_CONSTANT || c.kind == LIN_TARGET) {
      EXPECT_DOUBLE_EQ(top.value, c.value);
      EXPECT_DOUBLE_EQ(top.coefficient, c.coefficient);
    }
  }
}

// Conditions and subscripts inside a row. K, Z and Y are data while the
// rows are recorded (a row whose condition waits on a value never known is
// never recorded) and are then made unknown for the check.
TEST_F(Analyzer, LinearityWithConditionsAndSubscripts) {
  struct Case {
    const char *row;
    const char *target;
    int32_t result;
  };
  const Case cases[] = {
      {"@SUM(T(I) | D(I) #GT# 2: D(I) * Y) = 1;", "Y", 0},  // condition on data
      {"@SUM(T(I) | Z #GT# 0: D(I)) + Y = 1;", "Y", 2},     // on another unknown
      {"@SUM(T(I) | Y #GT# 0: D(I)) + Y = 1;", "Y", 3},     // on the target
      {"D(K) + Y = 1;", "Y", 5},                            // subscript on an unknown
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    ctx().opt.SUBOUT = 0;
    ASSERT_EQ(analyse(std::string("SETS: T /1..3/: D; ENDSETS DATA: D = 1 2 3; K = 2; Z = 1; "
                                  "Y = 1; ENDDATA ") + c.row),
              0);
    telvar::IntBlock st(ctx().work, ctx().blocks, model().varState);
    st.put(var("K"), 0);
    st.put(var("Z"), 0);
    st.put(var("Y"), 0);
    int32_t result = -1;
    telvar::XECUTE_LINCHECK(ctx().work, ctx(), 1, var(c.target), result);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(Analyzer, SymbolicStackMerge) {
  // Kinds 1-based: the largest, raised from 3 to 4 beside a 2.
  const int32_t kinds[] = {0, 1, 3, 2, 1};
  int32_t largest = 0;
  bool target = false;
  EXPECT_EQ(telvar::CHECK_SYMBOLIC_STACK(3, kinds, 4, largest, target), telvar::LIN_MIXED);
  EXPECT_TRUE(target);
  EXPECT_EQ(telvar::CHECK_SYMBOLIC_STACK(1, kinds, 4, largest, target), telvar::LIN_CONSTANT);
  EXPECT_FALSE(target);
  EXPECT_EQ(telvar::CHECK_SYMBOLIC_STACK(2, kinds, 2, largest, target), telvar::LIN_TARGET);
  const int32_t corrupt[] = {0, 7};
  EXPECT_THROW(telvar::CHECK_SYMBOLIC_STACK(1, corrupt, 1, largest, target), telvar::InternalError);
}

}  // namespace
}  // namespace enginetest
