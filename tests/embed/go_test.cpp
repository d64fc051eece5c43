// GO end to end through telvd10, as a host runs it: the model in a file,
// the planner's script ("SET ECHOIN 1", "take", "GO", "QUIT"), @POINTER
// results in the host's doubles, and the summary and solution report in the
// log byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "embed_files.h"
#include "include/telvd10.h"

namespace {

using embedtest::hasLine;
using embedtest::kM1;
using embedtest::readText;
using embedtest::splitText;
using embedtest::testFile;

// The line whose text after its leading blanks starts with `name` and a
// blank; empty when none.
std::string lineOf(const std::vector<std::string> &ls, const std::string &name) {
  for (const auto &l : ls) {
    const std::size_t p = l.find_first_not_of(' ');
    if (p != std::string::npos && l.compare(p, name.size() + 1, name + " ") == 0) return l;
  }
  return {};
}

// The numbers of a report line after its name.
std::vector<double> numbersOf(const std::string &line) {
  std::vector<double> v;
  std::stringstream s(line);
  std::string word;
  s >> word;
  for (double x; s >> x;) v.push_back(x);
  return v;
}

struct GoRun {
  int rc = -1;
  std::vector<double> pointers;
  std::vector<std::string> log;
  std::vector<int> errors;
};

int recordError(TlvEnv *, void *data, int number, const char *) {
  static_cast<std::vector<int> *>(data)->push_back(number);
  return 0;
}

// The numbers and texts of the errors the engine reports.
struct ErrorLog {
  std::vector<int> numbers;
  std::string texts;
};

int recordErrorText(TlvEnv *, void *data, int number, const char *text) {
  auto *log = static_cast<ErrorLog *>(data);
  log->numbers.push_back(number);
  log->texts += text;
  return 0;
}

// Writes the model to a file and runs the planner's script on it, with
// `before` ahead of the take and `pointerCount` host doubles (-1 before).
GoRun runGo(const std::string &model, int pointerCount, const std::string &before = "",
            const std::string &after = "") {
  GoRun r;
  const std::string modelPath = testFile("tlv");
  const std::string logPath = testFile("log");
  std::ofstream(modelPath) << model;
  std::remove(logPath.c_str());
  TlvEnv *env = QVcreateEnvTlv();
  if (env == nullptr) return r;
  QVopenLogFileTlv(env, logPath.c_str());
  r.pointers.assign(static_cast<std::size_t>(pointerCount), -1.0);
  int registered = 0;
  for (double &d : r.pointers) QVsetPointerTlv(env, &d, &registered);
  QVsetCallbackErrorTlv(env, recordError, &r.errors);
  const std::string script = "SET ECHOIN 1\n" + before + "take " + modelPath + "\nGO\n" + after + "QUIT\n";
  r.rc = QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  r.log = splitText(readText(logPath));
  return r;
}

TEST(Go, M1ReachesTheHostsDoublesAndTheLogByteForByte) {
  for (const char *load : {"", "SET LINEAR 1\n"}) {
    SCOPED_TRACE(load[0] == 0 ? "instruction lists" : "row by row");
    const GoRun r = runGo(kM1, 3, load);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.pointers, (std::vector<double>{3.0, 1.0, 9.0}));
    EXPECT_TRUE(hasLine(r.log, "  Global optimal solution found."));
    EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(30, ' ') + "9.000000"));
    bool iterations = false;
    for (const std::string &l : r.log)
      if (l.rfind("  Total solver iterations:", 0) == 0) iterations = l.size() == 56;
    EXPECT_TRUE(iterations);
    EXPECT_TRUE(hasLine(r.log, std::string(30, ' ') + "X        3.000000           0.0000000"));
    EXPECT_TRUE(hasLine(r.log, std::string(30, ' ') + "3       0.0000000           0.5000000"));
    EXPECT_TRUE(r.errors.empty());
  }
}

// Host arrays registered with their length: a model that reads or writes
// more doubles than an array holds is told which pointer, how many values it
// needs and how long the array is; the host's array and the memory after it
// are neither read nor written.
TEST(Go, PointerTransfersPastARegisteredLengthAreRefused) {
  const std::string modelPath = testFile("tlv");
  std::ofstream(modelPath) << "MODEL:\nSETS:\nS /1..3/: V, C;\nENDSETS\nMIN = @SUM(S: V);\n"
                              "@FOR(S(I): V(I) >= C(I));\nDATA:\nC = @POINTER(1);\n"
                              "@POINTER(2) = V;\nENDDATA\nEND\n";
  struct Case {
    const char *name;
    int inLength, outLength;
    std::vector<int> errors;
    std::vector<double> out;  // the output array and the double after it
    const char *text;
  } cases[] = {
      {"both arrays long enough", 3, 3, {}, {1, 2, 3, -1}, ""},
      {"a read past the input", 2, 3, {264}, {-1, -1, -1, -1},
       "pointer 1, values needed 3, array length 2."},
      {"a write past the output", 3, 2, {264}, {-1, -1, -1, -1},
       "pointer 2, values needed 3, array length 2."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The input's fourth double lies beyond every length given.
    std::vector<double> in = {1, 2, 3, 99}, out(4, -1.0);
    ErrorLog errors;
    TlvEnv *env = QVcreateEnvTlv();
    ASSERT_NE(env, nullptr);
    int count = 0;
    ASSERT_EQ(QVsetPointerLenTlv(env, in.data(), c.inLength, &count), 0);
    ASSERT_EQ(QVsetPointerLenTlv(env, out.data(), c.outLength, &count), 0);
    QVsetCallbackErrorTlv(env, recordErrorText, &errors);
    const std::string script = "take " + modelPath + "\nGO\nQUIT\n";
    EXPECT_EQ(QVexecuteScriptTlv(env, script.c_str()), 0);
    QVdeleteEnvTlv(env);
    EXPECT_EQ(errors.numbers, c.errors);
    EXPECT_NE(errors.texts.find(c.text), std::string::npos) << errors.texts;
    EXPECT_EQ(out, c.out);
  }
}

// The generated model shows a right-hand side as a magnitude after its
// sign token: a row whose right-hand side is -0 reads ">= 0".
TEST(Go, GenPrintsNoNegativeZero) {
  const GoRun r = runGo("MODEL:\nMIN = X + Y;\nX + Y >= -0;\nEND\n", 0, "", "GEN\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(hasLine(r.log, "   [_2] X + Y >= 0 ;"));
  for (const std::string &line : r.log) EXPECT_EQ(line.find("-0 ;"), std::string::npos) << line;
}

// An undefined operation in a calculation is error 69 with its text, which
// reaches the host's error callback.
TEST(Go, UndefinedArithmeticIsReportedWithItsText) {
  const std::string modelPath = testFile("tlv");
  std::ofstream(modelPath) << "MODEL:\nCALC:\nZ = 0;\nA = 1 / Z;\nENDCALC\nEND\n";
  ErrorLog errors;
  TlvEnv *env = QVcreateEnvTlv();
  ASSERT_NE(env, nullptr);
  QVsetCallbackErrorTlv(env, recordErrorText, &errors);
  const std::string script = "take " + modelPath + "\nGO\nQUIT\n";
  EXPECT_EQ(QVexecuteScriptTlv(env, script.c_str()), 0);
  QVdeleteEnvTlv(env);
  EXPECT_EQ(errors.numbers, std::vector<int>{69});
  EXPECT_NE(errors.texts.find(" Undefined arithmetic operation in expression:       1."),
            std::string::npos)
      << errors.texts;
}

// A nonlinear model goes to the library's local solver: a local optimum,
// min (X-3)^2 + (Y+1)^2 + X*Y over X + Y >= 1 with Y free, at X = 14/3,
// Y = -10/3 (the row slack).
TEST(Go, NonlinearModelReachesALocalOptimum) {
  const GoRun r = runGo("MODEL:\nMIN = (X-3)^2 + (Y+1)^2 + X*Y;\nX + Y >= 1;\n@FREE(Y);\nEND\n", 0,
                        "SET MULTIS 1\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  EXPECT_TRUE(hasLine(r.log, "  Local optimal solution found."));
  EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(29, ' ') + "-7.333333"));
  const std::vector<double> x = numbersOf(lineOf(r.log, "X"));
  const std::vector<double> y = numbersOf(lineOf(r.log, "Y"));
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(x[0], 14.0 / 3.0, 1e-5);
  EXPECT_NEAR(y[0], -10.0 / 3.0, 1e-5);
}

// With default options the same model goes to the multistart search (five
// local solves for a model this small) and reports its extended steps.
TEST(Go, NonlinearModelWithDefaultOptionsRunsTheMultistart) {
  const GoRun r = runGo("MODEL:\nMIN = (X-3)^2 + (Y+1)^2 + X*Y;\nX + Y >= 1;\n@FREE(Y);\nEND\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  EXPECT_TRUE(hasLine(r.log, "  Local optimal solution found."));
  EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(29, ' ') + "-7.333333"));
  const auto steps = std::find_if(r.log.begin(), r.log.end(), [](const std::string &l) {
    return l.rfind("  Extended solver steps:", 0) == 0;
  });
  ASSERT_NE(steps, r.log.end()) << ::testing::PrintToString(r.log);
  // The extended steps are the search's local solves.
  EXPECT_EQ(std::stoi(steps->substr(steps->find(':') + 1)), 5) << *steps;
  const std::vector<double> x = numbersOf(lineOf(r.log, "X"));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 14.0 / 3.0, 1e-5);
}

// An integer column in a nonlinear row: the search solves its relaxations as
// nonlinear models. For X fixed the best Y is 3/X, so X + 2.2*Y is 7.6,
// 5.3, 5.2, 5.65, ... at X = 1, 2, 3, 4: the answer is X = 3, Y = 1.
TEST(Go, IntegerColumnInANonlinearRow) {
  const GoRun r = runGo(
      "MODEL:\nMIN = X + 2.2*Y;\nX*Y >= 3;\n@BND(1, X, 6);\n@BND(0, Y, 10);\n@GIN(X);\nEND\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(30, ' ') + "5.200000"))
      << ::testing::PrintToString(r.log);
  const std::vector<double> x = numbersOf(lineOf(r.log, "X"));
  const std::vector<double> y = numbersOf(lineOf(r.log, "Y"));
  ASSERT_GE(x.size(), 1u);
  ASSERT_GE(y.size(), 1u);
  EXPECT_NEAR(x[0], 3.0, 1e-6);
  EXPECT_NEAR(y[0], 1.0, 1e-5);
}

// Binaries switching a product's factors: the relaxation's point has Y
// fractional, and a point that rounds Y and keeps the relaxation's X
// (-1.248264 at X = (2.4583, 2.5417)) is not the answer; with Y held at
// (1, 1) the rest reaches -1.25 at X = (2.5, 2.5).
TEST(Go, IntegerCandidateIsSolvedWithItsIntegersHeld) {
  const GoRun r = runGo(
      "MODEL:\nMIN = -1*X1*X2 + 3*Y1 + 2*Y2;\nX1 <= 4*Y1;\nX2 <= 3*Y2;\nX1 + X2 <= 5;\n"
      "X1^2 + X2 <= 10;\n@BIN(Y1); @BIN(Y2);\nINIT:\nX1 = 0.5; X2 = 0.5;\nENDINIT\nEND\n",
      0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  const std::string line = lineOf(r.log, "Objective value:");
  ASSERT_FALSE(line.empty()) << ::testing::PrintToString(r.log);
  EXPECT_NEAR(std::stod(line.substr(line.find(':') + 1)), -1.25, 1e-6);
  const double want[] = {2.5, 2.5, 1, 1};
  const char *names[] = {"X1", "X2", "Y1", "Y2"};
  for (int j = 0; j < 4; ++j) {
    const std::vector<double> v = numbersOf(lineOf(r.log, names[j]));
    ASSERT_GE(v.size(), 1u) << names[j];
    EXPECT_NEAR(v[0], want[j], 1e-6) << names[j];
  }
}

TEST(Go, NonlinearRowLoadedRowByRowNamesItsRow) {
  const GoRun r = runGo("MODEL:\nMAX = X + Y;\n[CAP] X * Y <= 4;\nX <= 3;\nEND\n", 0, "SET LINEAR 1\n");
  EXPECT_EQ(r.errors, (std::vector<int>{235}));
  EXPECT_TRUE(hasLine(r.log, "     CAP"));
}

TEST(Go, FixedVariableLeavesTheLibraryAndGetsItsRowsDual) {
  const GoRun r = runGo("MODEL:\nMIN = 2*X + 3*Y + Z;\nX + Y >= 2;\nZ = 5;\nEND\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::vector<double> y = numbersOf(lineOf(r.log, "Y"));
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[1], 1.0, 1e-9);
  const std::vector<double> row1 = numbersOf(lineOf(r.log, "1"));
  const std::vector<double> row2 = numbersOf(lineOf(r.log, "2"));
  const std::vector<double> row3 = numbersOf(lineOf(r.log, "3"));
  ASSERT_EQ(row1.size(), 2u);
  ASSERT_EQ(row2.size(), 2u);
  ASSERT_EQ(row3.size(), 2u);
  EXPECT_NEAR(row1[1], -1.0, 1e-9);
  EXPECT_NEAR(row2[1], -2.0, 1e-9);
  EXPECT_NEAR(row3[1], -1.0, 1e-9);
  EXPECT_NEAR(row1[0], 9.0, 1e-9);
}

// The fixing rows' prices equal the library's prices for the same model
// solved with nothing substituted out.
TEST(Go, FixingRowPricesMatchTheLibrarysWhenRowsChain) {
  const char *model = "MODEL:\nMAX = B + X;\nX <= 1;\nB = 2*A;\nA = 3;\nEND\n";
  const GoRun fixed = runGo(model, 0);
  const GoRun whole = runGo(model, 0, "SET SUBOUT 0\n");
  for (const char *row : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(row);
    const std::vector<double> a = numbersOf(lineOf(fixed.log, row));
    const std::vector<double> b = numbersOf(lineOf(whole.log, row));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(a[1], b[1], 1e-9);
  }
  EXPECT_NEAR(numbersOf(lineOf(fixed.log, "4"))[1], 2.0, 1e-9);
}

// An integer model's report shows the rows at the incumbent: slacks from its
// point, prices from the continuous model left with Y held at 2.
TEST(Go, IntegerModelReportsSlacksAndPricesAtTheIncumbent) {
  const GoRun r = runGo("MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4.5;\nX + 3*Y <= 8.2;\n@GIN(Y);\nEND\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::vector<double> x = numbersOf(lineOf(r.log, "X"));
  const std::vector<double> y = numbersOf(lineOf(r.log, "Y"));
  ASSERT_GE(x.size(), 1u);
  ASSERT_GE(y.size(), 1u);
  EXPECT_NEAR(x[0], 2.2, 1e-9);
  EXPECT_NEAR(y[0], 2.0, 1e-9);
  // Reduced costs of the re-solve with Y held at 2 (one per column; the
  // dual prices, one per row, must not stand in for them): X is basic, Y
  // gives up 3 - 3 * 2 per unit.
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(x[1], 0.0, 1e-9);
  EXPECT_NEAR(y[1], 3.0, 1e-9);
  const std::vector<double> loose = numbersOf(lineOf(r.log, "2"));
  const std::vector<double> tight = numbersOf(lineOf(r.log, "3"));
  ASSERT_EQ(loose.size(), 2u);
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_NEAR(loose[0], 0.3, 1e-9);
  EXPECT_NEAR(loose[1], 0.0, 1e-9);
  EXPECT_NEAR(tight[0], 0.0, 1e-9);
  EXPECT_NEAR(tight[1], 2.0, 1e-9);
}

// Open sides written as +-1e20 (finite to the library, whose infinity is
// 1e30) on an integer model: the optimum, 10 at X = 2, Y = 2, with every
// row kept.
TEST(Go, IntegerModelWithHugeBoundsReachesItsOptimum) {
  const GoRun r = runGo(
      "MODEL:\nMIN = 2*X + 3*Y;\nX + Y > 4;\nX < 3;\n@BND(2, Y, 1E20);\n@BND(-1E20, X, 10);\n"
      "@GIN(X);\nDATA:\n@POINTER(1) = X;\n@POINTER(2) = Y;\nENDDATA\nEND\n",
      2);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(hasLine(r.log, "  Global optimal solution found."));
  EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(30, ' ') + "10.00000"));
  ASSERT_EQ(r.pointers.size(), 2u);
  EXPECT_NEAR(r.pointers[0], 2.0, 1e-9);
  EXPECT_NEAR(r.pointers[1], 2.0, 1e-9);
  // Both rows hold: no negative slack in the row report.
  for (const char* row : {"2", "3"}) {
    const std::vector<double> v = numbersOf(lineOf(r.log, row));
    ASSERT_GE(v.size(), 1u) << row;
    EXPECT_GE(v[0], -1e-9) << row;
  }
}

TEST(Go, EmptyGeneratedModelIsFeasibleWithNoIterations) {
  // Every row fixes its variable: nothing goes to the library.
  const GoRun r = runGo("MODEL:\nX = 1;\nEND\n", 0);
  EXPECT_TRUE(hasLine(r.log, "  Feasible solution found."));
  EXPECT_TRUE(hasLine(r.log, "  Total solver iterations:" + std::string(29, ' ') + "0"));
}

// The model taken a second time in one script is generated and solved
// again: the second GO reports its objective and fills the host's doubles.
TEST(Go, TheSameModelTakenTwiceInOneScriptSolvesTwice) {
  const GoRun r = runGo(kM1, 3, "", "take " + testFile("tlv") + "\nGO\nSOLU\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.pointers, (std::vector<double>{3.0, 1.0, 9.0}));
  const std::string objective = "  Objective value:" + std::string(30, ' ') + "9.000000";
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), objective), 3);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(),
                       std::string(30, ' ') + "X        3.000000           0.0000000"),
            3);
}

// An integer search that ends unbounded leaves no point: the report shows
// the values at 0 and the rows' slacks at those values, a row of kind >= or =
// as the reports show them for a point.
TEST(Go, AnUnboundedIntegerModelShowsTheSlacksOfItsValues) {
  const GoRun r = runGo("MODEL:\nMAX = X + Y;\nX - Y <= 1;\nX + Y >= 1;\nX - Y + 2 = 0;\n"
                        "@GIN(X); @GIN(Y);\nEND\n",
                        0, "SET DUALCO 0\n");
  EXPECT_NE(std::find(r.errors.begin(), r.errors.end(), 82), r.errors.end());
  const std::string lead(50, ' ');
  EXPECT_TRUE(hasLine(r.log, lead + "X       0.0000000"));
  EXPECT_TRUE(hasLine(r.log, lead + "2        1.000000"));
  EXPECT_TRUE(hasLine(r.log, lead + "3       -1.000000"));
  EXPECT_TRUE(hasLine(r.log, lead + "4       -2.000000"));
}

TEST(Go, TextOutputOfZeroAndTwoOperationsOnOneFile) {
  const std::string file = testFile("out.txt");
  std::remove(file.c_str());
  const std::string model = "MODEL:\nMIN = X + Z;\nX >= 2;\nDATA:\n@TEXT() = Z;\n@TEXT('" + file +
                            "') = X;\n@TEXT('" + file + "', 'w') = Z;\nENDDATA\nEND\n";
  const GoRun r = runGo(model, 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(hasLine(r.log, "   0.00000000"));
  EXPECT_EQ(readText(file), "    2.0000000\n   0.00000000\n");
}

TEST(Go, RangesReachTextOutputOnlyWithRangeAnalysis) {
  const char *model =
      "MODEL:\n[PROFIT] MAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\n"
      "DATA:\n@TEXT() = @RANGEU(X), @RANGED(X);\nENDDATA\nEND\n";
  // X's cost may move between 1 and 3 before the basis changes.
  const GoRun ranged = runGo(model, 0, "SET DUALCO 2\n");
  EXPECT_TRUE(ranged.errors.empty());
  EXPECT_TRUE(hasLine(ranged.log, "    1.0000000        1.0000000"));
  const GoRun plain = runGo(model, 0);
  EXPECT_EQ(plain.errors, (std::vector<int>{184}));
}

struct SolverTurns {
  int turns = 0;
  int stopAt = -1;  // answer "stop" from this turn on
  int vars = 0, cons = 0;  // the largest counts the host's slots held
};

int countTurn(TlvEnv *env, int, void *data) {
  SolverTurns &s = *static_cast<SolverTurns *>(data);
  ++s.turns;
  int vars = 0, cons = 0;
  QVgetCallbackInfoTlv(env, TLV_INFO_VARS, &vars);
  QVgetCallbackInfoTlv(env, TLV_INFO_CONS, &cons);
  s.vars = std::max(s.vars, vars);
  s.cons = std::max(s.cons, cons);
  return s.stopAt >= 0 && s.turns >= s.stopAt ? 1 : 0;
}

TEST(Go, HostSeesTheModelCountsAndItsSolverCallbackCanStop) {
  const std::string modelPath = testFile("tlv");
  std::ofstream(modelPath) << kM1;
  for (int stopAt : {-1, 1}) {
    SCOPED_TRACE(stopAt);
    TlvEnv *env = QVcreateEnvTlv();
    ASSERT_NE(env, nullptr);
    SolverTurns turns;
    turns.stopAt = stopAt;
    std::vector<int> errors;
    QVsetCallbackSolverTlv(env, countTurn, &turns);
    QVsetCallbackErrorTlv(env, recordError, &errors);
    const std::string script = "take " + modelPath + "\nGO\nQUIT\n";
    EXPECT_EQ(QVexecuteScriptTlv(env, script.c_str()), 0);
    // The generated model's counts reach the host's slots while it runs
    // (a stop at the first turn ends the request before all of them).
    if (stopAt < 0) {
      EXPECT_EQ(turns.vars, 2);
      EXPECT_EQ(turns.cons, 3);
    }
    EXPECT_GT(turns.turns, 0);
    if (stopAt > 0) EXPECT_EQ(errors, (std::vector<int>{73}));
    else EXPECT_TRUE(errors.empty());
    QVdeleteEnvTlv(env);
  }
}

}  // namespace

namespace {

// The objective value of the report, or NaN without one.
double objectiveOf(const std::vector<std::string> &ls) {
  const std::string head = "  Objective value:";
  for (const auto &l : ls)
    if (l.rfind(head, 0) == 0) return std::strtod(l.c_str() + head.size(), nullptr);
  return std::nan("");
}

// The first number after a variable's name in the solution report.
double valueOf(const std::vector<std::string> &ls, const std::string &name) {
  const std::vector<double> v = numbersOf(lineOf(ls, name));
  return v.empty() ? std::nan("") : v[0];
}

bool hasPrefix(const std::vector<std::string> &ls, const std::string &prefix) {
  return std::any_of(ls.begin(), ls.end(),
                     [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

// GO with the global solver: each model is proved at its optimum, with the
// search's steps reported; a model the solver cannot relax proves nothing
// and says why.
TEST(Go, TheGlobalSolverProvesItsModelsAndSaysWhenItCannot) {
  struct Case {
    const char *model;
    double objective;
    const char *variable;
    double value;
  };
  const Case cases[] = {
      {"MIN = X^4 - 4*X^2 + X; @BND(-3, X, 3);\n", -5.444192, "X", -1.472998},
      {"MAX = X + Y; X*Y <= 4; @BND(0, X, 6); @BND(0, Y, 4);\n", 6.666667, "X", 6.0},
      {"MIN = (X - 2.4)^2 - X*Y; @GIN(X); @BND(0, X, 5); @BND(0, Y, 3);\n", -9.44, "Y", 3.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    const GoRun r = runGo(std::string("MODEL:\n") + c.model + "END\n", 0, "SET GLOBAL 1\n");
    ASSERT_EQ(r.rc, 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(hasLine(r.log, "  Global optimal solution found."));
    EXPECT_NEAR(objectiveOf(r.log), c.objective, 1e-5);
    EXPECT_NEAR(valueOf(r.log, c.variable), c.value, 1e-5);
    EXPECT_TRUE(hasPrefix(r.log, "  Extended solver steps:"));
  }
  ErrorLog errors;
  {
    const std::string modelPath = testFile("tlv");
    const std::string logPath = testFile("log");
    std::ofstream(modelPath) << "MODEL:\nMIN = @PTD(3, X) + X^2; @BND(-2, X, 2);\nEND\n";
    std::remove(logPath.c_str());
    TlvEnv *env = QVcreateEnvTlv();
    ASSERT_NE(env, nullptr);
    QVopenLogFileTlv(env, logPath.c_str());
    QVsetCallbackErrorTlv(env, recordErrorText, &errors);
    QVexecuteScriptTlv(env, ("SET ECHOIN 1\nSET GLOBAL 1\ntake " + modelPath + "\nGO\nQUIT\n").c_str());
    QVcloseLogFileTlv(env);
    QVdeleteEnvTlv(env);
    const std::vector<std::string> log = splitText(readText(logPath));
    EXPECT_FALSE(hasLine(log, "  Global optimal solution found."));
  }
  EXPECT_NE(errors.texts.find("unsupported function for global solver"), std::string::npos)
      << errors.texts;
}

}  // namespace

namespace {

// GO with the global solver on objectives that fall without bound along a
// ray of the rows: the run ends and reports the model unbounded (each had
// run for many minutes, still solving, before it was stopped).
TEST(Go, TheGlobalSolverEndsUnboundedModelsAsUnbounded) {
  const char *const models[] = {
      "MIN = -X*X; X >= 1;\n",
      "MAX = X*Y; X + Y >= 1; @FREE(X);\n",
      "MIN = X*Y; X >= 1; @FREE(Y);\n",
  };
  for (const char *model : models) {
    SCOPED_TRACE(model);
    const GoRun r = runGo(std::string("MODEL:\n") + model + "END\n", 0, "SET GLOBAL 1\n");
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(std::find(r.errors.begin(), r.errors.end(), 82), r.errors.end());
    EXPECT_TRUE(hasLine(r.log, "  Model is unbounded"));
    EXPECT_FALSE(hasLine(r.log, "  Global optimal solution found."));
  }
}

}  // namespace
