// The row and statement executor: CALC statements as the compiler runs
// them, and the executor's limits and markers on hand-made code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/memory/blkgrow.h"
#include "engine/memory/blkmem.h"
#include "engine/compile/compiler.h"
#include "engine/analyze/symxec.h"
#include "engine/shell/tlverror.h"
#include "engine/analyze/xecute.h"
#include "engine/analyze/xecutes.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;

class Calc : public CompileTest {};

TEST_F(Calc, AssignmentsStoreValuesAtOnce) {
  setModel("MIN = B; CALC: A = 3; B = A * 2 + 1; ENDCALC");
  ASSERT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  EXPECT_DOUBLE_EQ(value("B"), 7.0);
  EXPECT_EQ(status("A"), 6);
  EXPECT_EQ(status("B"), 6);
  EXPECT_EQ(ctx().calcAssignCount, 2);
  EXPECT_EQ(telvar::IntBlock(ctx().work, ctx().blocks, model().varPassBlock).get(var("B")), 0);
}

TEST_F(Calc, StatementsThatFailGiveTheirMessage) {
  struct Case {
    const char *text;
    int32_t message;
  };
  const Case cases[] = {
      {"CALC: X + 1 = 3; ENDCALC", 225},  // not a simple assignment
      {"CALC: @WARN('no', X #GT# 1); ENDCALC", 225},
      {"CALC: @GIN(X); ENDCALC", 225},
      {"CALC: @STOP(); ENDCALC", 258},
      {"CALC: @APISET(55, 'float', 1); ENDCALC", 262},
      {"CALC: @RELEASE(3); ENDCALC", 261},
      {"CALC: @SET('NOSUCH', 1); ENDCALC", 257},
      {"CALC: @DIVERT(3); ENDCALC", 216},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    fakeHost().errors.clear();
    setModel(c.text);
    EXPECT_FALSE(compile());
    EXPECT_EQ(errors(), (std::vector<int32_t>{c.message}));
  }
}

TEST_F(Calc, StopStoresItsMessage) {
  setModel("CALC: @STOP(); ENDCALC");
  EXPECT_FALSE(compile());
  EXPECT_EQ(std::string(ctx().stopMessage, 200), std::string(200, ' '));
  setModel("CALC: @STOP('halt at ', 2); ENDCALC");
  EXPECT_FALSE(compile());
  EXPECT_EQ(std::string(ctx().stopMessage, 10), "halt at 2 ");
}

TEST_F(Calc, OptionsParametersAndReleases) {
  setModel("CALC: @SET('TERSEO', 1); @APISET(55, 'double', 0.5); X = 2; @RELEASE(X); ENDCALC");
  ASSERT_TRUE(compile());
  EXPECT_EQ(ctx().opt.TERSEO, 1);
  EXPECT_EQ(ctx().apisetCount, 1);
  EXPECT_EQ(status("X"), 2);
  setModel("CALC: @APISET(55, 'int', 3); @APISET('default'); ENDCALC");
  ASSERT_TRUE(compile());
  EXPECT_EQ(ctx().apisetCount, 0);
}

TEST_F(Calc, DivertAppendsOrWrites) {
  // The compiler returns to the output it had after each CALC statement;
  // what stays is how the file was opened.
  const std::string path = "calc_out.txt";
  {
    std::ofstream f(path);
    f << "old\n";
  }
  setModel("CALC: @DIVERT('calc_out.txt', 'A'); ENDCALC");
  ASSERT_TRUE(compile());
  EXPECT_NE(readFile(path).find("old"), std::string::npos);
  setModel("CALC: @DIVERT('calc_out.txt', 'app'); ENDCALC");
  ASSERT_TRUE(compile());
  EXPECT_EQ(readFile(path).find("old"), std::string::npos);
}

TEST_F(Calc, WritePrintsAtOnce) {
  setModel("CALC: X = 2.5; @WRITE('X=', X, ' twice=', 2 * X); ENDCALC");
  ASSERT_TRUE(compile());
  bool found = false;
  for (const std::string &l : log())
    if (l.find("X=2.5 twice=5") != std::string::npos) found = true;
  EXPECT_TRUE(found);
}

TEST_F(Calc, SetTakesTheOptionByNumberWithinItsSlack) {
  struct Case {
    const char *text;
    bool ok;
  };
  const Case cases[] = {
      {"CALC: @SET(23.000001, 1); ENDCALC", true},
      {"CALC: @SET(23.01, 1); ENDCALC", false},
      {"CALC: @SET(102, 1); ENDCALC", false},
      {"CALC: @SET(0); ENDCALC", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    fakeHost().errors.clear();
    ctx().opt.TERSEO = 0;
    setModel(c.text);
    EXPECT_EQ(compile(), c.ok);
    if (c.ok && std::string(c.text).find("23.") != std::string::npos) {
      EXPECT_EQ(ctx().opt.TERSEO, 1);
    }
    if (!c.ok) {
      EXPECT_EQ(errors(), (std::vector<int32_t>{257}));
    }
  }
}

TEST_F(Calc, SolveRunsTheSolveDriverOnTheSubmodel) {
  setModel("SUBMODEL A: X >= 1; ENDSUBMODEL CALC: @SOLVE(A); ENDCALC");
  EXPECT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(ctx().calcSolveCount, 1);
  // A submodel without objective solves as a feasibility model.
  EXPECT_TRUE(enginetest::hasLine(log(), "  Feasible solution found."));
}

TEST_F(Calc, SubmodelListsHoldOnlyTheirCountAndOperands) {
  // However the statement is laid over lines, the code of SOLVE, GEN and
  // PICTURE is the operator, the count and the submodel numbers (SMPI has
  // its file name ahead of them), and the named submodel is what runs.
  const char *const kFirst = "SUBMODEL FIRST: MAX = X; X <= 3; ENDSUBMODEL\nCALC:\n";
  struct Case {
    const char *statement;
    const char *op;
  };
  const Case cases[] = {
      {"@SOLVE( FIRST);", "SOLVE"},
      {"@SOLVE(\n FIRST\n );", "SOLVE"},
      {"Y = 1; @SOLVE(\nFIRST);", "SOLVE"},
      {"@GEN( FIRST);", "GEN"},
      {"@PIC(\n FIRST);", "PICTURE"},
      {"@SMPI(\n 'first.mpi',\n FIRST);", "SMPI"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    fakeHost().errors.clear();
    ctx().traceLevel = 1;
    setModel(std::string(kFirst) + c.statement + "\nENDCALC");
    log();  // each case writes a log of its own
    const std::string path = testPath("list.log");
    std::remove(path.c_str());
    int32_t status = -1;
    DVRTOUT(record(), path.c_str(), &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(compile());
    RVRTOUT(record());
    const bool solve = std::strcmp(c.op, "SOLVE") == 0;
    // The generated model's displays and writers answer on their own.
    if (solve) {
      EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
    }
    // The statement's listing: the operator, then its list of one submodel,
    // then the next instruction.
    const Lines lines = splitLines(readFile(path));
    int at = -1;
    for (std::size_t k = 0; k < lines.size() && at < 0; ++k) {
      const std::size_t mark = lines[k].find(")   ");
      if (mark != std::string::npos && lines[k].compare(mark + 4, std::strlen(c.op), c.op) == 0)
        at = static_cast<int>(k);
    }
    ASSERT_GE(at, 0);
    const auto list = std::find(lines.begin() + at, lines.end(), std::string(16, ' ') + "SUBMODEL LIST:");
    ASSERT_NE(list, lines.end());
    ASSERT_GE(lines.end() - list, 3);
    EXPECT_EQ(list[1], std::string(23, ' ') + "1");
    EXPECT_TRUE(list[2].empty() || list[2].find(")   ") != std::string::npos) << list[2];
    if (solve) {
      EXPECT_TRUE(hasLine(lines, "  Global optimal solution found."));
      EXPECT_DOUBLE_EQ(value("X"), 3.0);
    }
  }
}

// Hand-made code in the model-code block, run by the executor directly.
class Executor : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    setModel("X + Y + Z >= 1;");
    ASSERT_TRUE(compile());
    int32_t st = 0;
    telvar::GRWROW(ctx(), 256, st);
    ASSERT_EQ(st, 0);
  }
  // Code words; reals take two words.
  void code(const std::vector<int32_t> &words) {
    int32_t n = static_cast<int32_t>(words.size()) + 1, st = 0;
    telvar::setblk(telvar::kTypeInt, n, ctx().work, ctx().blocks, model().modelCode, st);
    ASSERT_EQ(st, 0);
    telvar::IntBlock b(ctx().work, ctx().blocks, model().modelCode);
    for (std::size_t k = 0; k < words.size(); ++k) b.put(static_cast<int32_t>(k) + 1, words[k]);
    length_ = static_cast<int32_t>(words.size());
  }
  static void real(std::vector<int32_t> &w, double v) {
    int32_t two[2];
    telvar::DP2INT(v, two);
    w.push_back(two[0]);
    w.push_back(two[1]);
  }
  telvar::XecutesArgs run(bool calc) {
    telvar::XecutesArgs a;
    a.calc = calc;
    a.definedRows = &rows_;
    telvar::IntBlock(ctx().work, ctx().blocks, model().rowVarStartBlock()).put(1, 1);
    telvar::IntBlock(ctx().work, ctx().blocks, model().rowIndexStartBlock()).put(1, 1);
    telvar::XECUTES(ctx().work, ctx(), 1, length_, a);
    return a;
  }
  int32_t length_ = 0;
  int32_t rows_ = 0;
};

TEST_F(Executor, UndefinedArithmeticIsDeferredOnlyInCalcMode) {
  std::vector<int32_t> w = {telvar::kCodePushn};
  real(w, 6.0);
  w.push_back(telvar::kCodePushn);
  real(w, 1e-31);
  w.push_back(telvar::kCodeDiv);
  code(w);
  telvar::XecutesArgs a = run(false);
  EXPECT_EQ(a.resultCode, 0);
  EXPECT_EQ(a.resultValue, 6.0);
  // In calc mode the row's end reports it.
  w.insert(w.begin(), -1);  // BEGROW
  w.push_back(0);
  w.push_back(0);  // ENDROW 0
  code(w);
  a = run(true);
  EXPECT_EQ(a.resultCode, 5);
}

TEST_F(Executor, LimitsOfLevelsAndStack) {
  code(std::vector<int32_t>(33, -3));  // 33 nested BEGFOR
  EXPECT_EQ(run(false).resultCode, 13);
  code(std::vector<int32_t>(32, -3));
  EXPECT_EQ(run(false).resultCode, 0);
  code({telvar::kCodePushz, 513});
  EXPECT_EQ(run(false).resultCode, 8);
  EXPECT_EQ(errors().back(), 85);
}

TEST_F(Executor, EndRowOfKindThreeRecordsNothing) {
  std::vector<int32_t> w = {-1, telvar::kCodePushn};
  real(w, 4.0);
  w.push_back(0);
  w.push_back(3);
  code(w);
  const telvar::XecutesArgs a = run(false);
  EXPECT_EQ(a.resultCode, 0);
  EXPECT_EQ(a.resultValue, 4.0);
  EXPECT_EQ(rows_, 0);
}

TEST_F(Executor, RowsRecordTheirVariablesOnceAndClearTheMarks) {
  // Z + X + X + Y - 1 = 0: Z and X once each, in order of appearance.
  std::vector<int32_t> w = {-1, telvar::kCodePushv, 3, telvar::kCodePushv, 1, telvar::kCodeAdd,
                            telvar::kCodePushv, 1, telvar::kCodeAdd, telvar::kCodePushv, 2,
                            telvar::kCodeAdd, telvar::kCodePushn};
  real(w, 1.0);
  w.push_back(telvar::kCodeSub);
  w.push_back(0);
  w.push_back(0);
  code(w);
  int32_t seen = 0, list = 0, n = 8, st = 0;
  telvar::getblk(telvar::kTypeInt, n, ctx().work, ctx().blocks, seen, st);
  n = 8;
  telvar::getblk(telvar::kTypeInt, n, ctx().work, ctx().blocks, list, st);
  telvar::IntBlock seenFlags(ctx().work, ctx().blocks, seen);
  for (int32_t v = 1; v <= 8; ++v) seenFlags.put(v, 0);
  // Y is a parameter (status 5): it is not listed.
  telvar::IntBlock(ctx().work, ctx().blocks, model().varState).put(2, 5);
  model().rowVarCapacity = 0;
  telvar::XecutesArgs a;
  a.definedRows = &rows_;
  a.seenBlock = seen;
  a.listBlock = list;
  telvar::IntBlock(ctx().work, ctx().blocks, model().rowVarStartBlock()).put(1, 1);
  telvar::IntBlock(ctx().work, ctx().blocks, model().rowIndexStartBlock()).put(1, 1);
  telvar::XECUTES(ctx().work, ctx(), 1, length_, a);
  EXPECT_EQ(a.resultCode, 0);
  ASSERT_EQ(rows_, 1);
  telvar::IntBlock vars(ctx().work, ctx().blocks, model().rowVarBlock);
  EXPECT_EQ(telvar::IntBlock(ctx().work, ctx().blocks, model().rowVarStartBlock()).get(2), 3);
  EXPECT_EQ(vars.get(1), 3);
  EXPECT_EQ(vars.get(2), 1);
  for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(seenFlags.get(k), 0);
}

// A condition outside any row on a variable: undecidable while the value is
// unknown; once known (fixed in pass 1), the guarded row is new in pass 2
// and in no other pass.
TEST_F(Executor, ConditionsDecideInThePassAfterTheirValuesAreFixed) {
  std::vector<int32_t> w = {-5, telvar::kCodePushv, 1, telvar::kCodePushn};
  real(w, 0.0);
  w.insert(w.end(), {telvar::kCodeCmpgt, -4, telvar::kCodeIfgoto, 0});
  const std::size_t jump = w.size() - 1;
  w.insert(w.end(), {-1, telvar::kCodePushv, 2, telvar::kCodePushn});
  real(w, 1.0);
  w.insert(w.end(), {telvar::kCodeSub, 0, -1});
  w[jump] = static_cast<int32_t>(w.size() - jump);  // past the row
  code(w);
  telvar::IntBlock st(ctx().work, ctx().blocks, model().varState),
      pass(ctx().work, ctx().blocks, model().varPassBlock);
  // Never known: undecided, nothing recorded.
  pass.put(1, telvar::kNeverKnown);
  telvar::XecutesArgs a = run(false);
  EXPECT_EQ(a.undecided, -1);
  EXPECT_EQ(rows_, 0);
  // Fixed in pass 1 at 3: recorded in pass 2 only.
  st.put(1, 4);
  pass.put(1, 1);
  telvar::RealBlock(ctx().work, ctx().blocks, model().varValue).put(1, 3.0);
  for (int32_t p = 1; p <= 3; ++p) {
    telvar::XecutesArgs b;
    b.definedRows = &rows_;
    b.pass = p;
    telvar::XECUTES(ctx().work, ctx(), 1, length_, b);
    EXPECT_EQ(b.undecided, 0);
    EXPECT_EQ(rows_, p >= 2 ? 1 : 0) << "pass " << p;
  }
}

// BOUNDS on variable 1, one step after another (each starts from the bounds
// the previous steps left).
TEST_F(Executor, BoundsTightenOnceSetAndKeepTheFreePair) {
  const double inf = ctx().infinity;
  struct Step {
    double lower, upper;
    int32_t result;
    double storedLower, storedUpper;
  };
  const Step steps[] = {
      {-inf, inf, 0, 0.0, -inf},      // defaults made free: the free pair
      {2.0, 8.0, 0, 2.0, 8.0},        // a free variable takes any bounds
      {0.0, -inf, 0, 2.0, 8.0},       // @FREE now keeps (2, 8)
      {5.0, 20.0, 0, 5.0, 8.0},       // intersected
      {9.0, 10.0, 2, 5.0, 8.0},       // crossing: nothing stored
      {0.0, inf * 1.5, 1, 5.0, 8.0},  // beyond the infinity value
  };
  telvar::RealBlock lo(ctx().work, ctx().blocks, model().varLowerBlock),
      up(ctx().work, ctx().blocks, model().varUpperBlock),
      value(ctx().work, ctx().blocks, model().varValue);
  telvar::IntBlock st(ctx().work, ctx().blocks, model().varState);
  lo.put(1, 0.0);
  up.put(1, inf);
  st.put(1, 0);
  value.put(1, 100.0);
  int k = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(k++);
    int32_t result = -1;
    telvar::BOUNDS(ctx().work, ctx(), -1, s.lower, s.upper, result);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(lo.get(1), s.storedLower);
    EXPECT_EQ(up.get(1), s.storedUpper);
    if (k == 1) {
      EXPECT_EQ(st.get(1), 1);
    }
  }
  // The value of a variable not yet known moved into its bounds.
  EXPECT_EQ(value.get(1), 8.0);
}

TEST_F(Executor, IllegalCodeStopsTheCommandAndIsNotASuccess) {
  code({telvar::kCodePushAtx, 1});
  telvar::XecutesArgs a;
  a.definedRows = &rows_;
  testing::internal::CaptureStdout();
  EXPECT_THROW(telvar::XECUTES(ctx().work, ctx(), 1, length_, a), telvar::InternalError);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.resultCode, 9);
  EXPECT_NE(out.find("? FATAL ERROR - ILLEGAL OP CODE:        12"), std::string::npos);
}

}  // namespace
}  // namespace enginetest
