// The reports and tools of the engine run through telvd10 as a host runs
// them: the range report, the matrix statistics and picture, the display
// of the generated model, the debugger, and MPS files written and read.
// Each case takes a small model from a file, runs a script and checks the
// log line by line (trailing blanks cut) and the numbered errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "embed_files.h"
#include "include/telvd10.h"

namespace {

using embedtest::hasLine;
using embedtest::readText;
using embedtest::splitText;
using embedtest::testFile;

struct ScriptRun {
  int rc = -1;
  std::vector<std::string> log;
  std::vector<int> errors;
};

int recordError(TlvEnv *, void *data, int number, const char *) {
  static_cast<std::vector<int> *>(data)->push_back(number);
  return 0;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Takes the model (when not empty) from a file, then runs the commands.
ScriptRun runScript(const std::string &model, const std::string &commands) {
  ScriptRun r;
  const std::string modelPath = testFile("tlv");
  const std::string logPath = testFile("log");
  std::remove(logPath.c_str());
  std::string script = "SET ECHOIN 1\n";
  if (!model.empty()) {
    std::ofstream(modelPath) << model;
    script += "take " + modelPath + "\n";
  }
  script += commands + "QUIT\n";
  TlvEnv *env = QVcreateEnvTlv();
  if (env == nullptr) return r;
  QVopenLogFileTlv(env, logPath.c_str());
  QVsetCallbackErrorTlv(env, recordError, &r.errors);
  r.rc = QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  for (const std::string &l : splitText(readText(logPath))) r.log.push_back(rtrim(l));
  return r;
}

// The lines that follow the first line equal to `head`, up to (without)
// the next empty line.
std::vector<std::string> blockAfter(const std::vector<std::string> &log, const std::string &head) {
  std::vector<std::string> out;
  auto it = std::find(log.begin(), log.end(), head);
  if (it == log.end()) return out;
  for (++it; it != log.end() && !it->empty(); ++it) out.push_back(*it);
  return out;
}

// The n lines from the first line equal to `first`; fewer at the log's end,
// none when no line equals it.
std::vector<std::string> linesFrom(const std::vector<std::string> &log, const std::string &first,
                                   std::size_t n) {
  auto it = std::find(log.begin(), log.end(), first);
  const std::size_t left = static_cast<std::size_t>(log.end() - it);
  return std::vector<std::string>(it, it + static_cast<std::ptrdiff_t>(std::min(n, left)));
}

bool hasError(const ScriptRun &r, int number) {
  return std::find(r.errors.begin(), r.errors.end(), number) != r.errors.end();
}

const char *const kTwoRows =
    "MODEL:\n"
    "MAX = 2*X + 3*Y;\n"
    "X + Y <= 4;\n"
    "X + 3*Y <= 6;\n"
    "END\n";

// ---- the range report ----

// The numbers stand in general fields of 17 (fixed point with its four
// trailing blanks, cut at the line's end), the words right-justified.
TEST(Range, ReportsCoefficientAndRightHandSideRanges) {
  const ScriptRun r = runScript(std::string(kTwoRows).insert(std::strlen(kTwoRows) - 4, "X <= 10;\n"),
                                "SET DUALCO 2\nGO\nRANGE\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::string lead(16, ' ');
  const std::string name(23, ' ');
  const std::vector<std::string> want = {
      lead + "                      Objective Coefficient Ranges",
      lead + "                  Current        Allowable        Allowable",
      lead + "Variable      Coefficient         Increase         Decrease",
      name + "X     2.000000         1.000000         1.000000",
      name + "Y     3.000000         3.000000         1.000000",
  };
  const std::vector<std::string> report = linesFrom(r.log, " Ranges in which the basis is unchanged:", 7);
  ASSERT_EQ(report.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(report.begin() + 2, report.end()), want);
  EXPECT_EQ(report[5].substr(24), "     2.000000    " "     1.000000    " "     1.000000");
  // Row 2 (X + Y <= 4) may rise by 2 and fall by 2; row 3 (X + 3Y <= 6)
  // may rise by 6 and fall by 2; row 4 (X <= 10) rises without end.
  const std::vector<std::string> rows = blockAfter(r.log, lead + "                      RHS         Increase         Decrease");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], name + "2     4.000000         2.000000         2.000000");
  EXPECT_EQ(rows[1], name + "3     6.000000         6.000000         2.000000");
  EXPECT_EQ(rows[2], name + "4     10.00000             INFINITY     7.000000");
}

TEST(Range, RefusesWhatCannotBeReported) {
  struct Case {
    const char *name;
    const char *model;
    const char *commands;
    int error;
  } cases[] = {
      {"no model", "", "RANGE\n", 5},
      {"ranges off", kTwoRows, "GO\nRANGE\n", 122},
      {"integer model", "MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4.5;\n@GIN(X);\nEND\n",
       "SET DUALCO 2\nGEN\nRANGE\n", 121},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptRun r = runScript(c.model, c.commands);
    EXPECT_TRUE(hasError(r, c.error));
    EXPECT_FALSE(hasLine(r.log, " Ranges in which the basis is unchanged:"));
  }
}

TEST(Range, LanguageFunctionsReadTheSameRanges) {
  const std::string model =
      "MODEL:\n"
      "MAX = 2*X + 3*Y;\n"
      "[CAP] X + Y <= 4;\n"
      "X + 3*Y <= 6;\n"
      "DATA:\n"
      "@TEXT() = @WRITE( @RANGEU( X), ' ', @RANGED( Y), ' ', @RANGEU( CAP), @NEWLINE( 1));\n"
      "ENDDATA\n"
      "END\n";
  const ScriptRun r = runScript(model, "SET DUALCO 2\nGO\n");
  EXPECT_TRUE(hasLine(r.log, "1 1 2"));
}

}  // namespace

namespace {

// ---- the matrix statistics ----

// Entries: two objective costs, X + Y and X + 3Y, and two right-hand
// sides; each column conflicts in one pair of rows, so one row covers it.
TEST(Stats, LinearModelLines) {
  const ScriptRun r = runScript(kTwoRows, "STATS\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::vector<std::string> want = {
      " Rows=       3 Vars=       2 No. integer vars=      0  ( all are linear)",
      " Nonzeros=        8 Const nonz=        4(        3 are +- 1) Density= 0.889",
      " Smallest and largest elements in abs value=    1.00000        6.00000",
      " No. < :       2 No. =:       0 No. > :       0, Obj= MAX, GUBs <=       1",
      " Single cols=    0",
  };
  EXPECT_EQ(linesFrom(r.log, want[0], want.size()), want);
}

// X and Y occur nonlinearly in the objective and in C1; the GUB bound is
// not shown for a nonlinear model.
TEST(Stats, NonlinearModelLines) {
  const ScriptRun r =
      runScript("MODEL:\nMIN = X*Y + Z;\n[C1] X*X + Y >= 2;\nX + Y + Z <= 10;\nEND\n", "STATS\n");
  EXPECT_TRUE(r.errors.empty());
  const std::vector<std::string> want = {
      " Rows=       3 Vars=       3 No. integer vars=       0",
      " Nonl rows=       2 Nonl vars=       2 Nonl constraints=       1",
      " Nonzeros=       10 Constraint nonz=        5 Density=0.833",
      " No. < :       1 No. =:       0 No. > :       1, Obj= MIN Single cols=    0",
  };
  EXPECT_EQ(linesFrom(r.log, want[0], want.size()), want);
}

TEST(Stats, ScalingWarningAndObjectiveDirection) {
  struct Case {
    const char *name;
    const char *model;
    bool poorlyScaled;
    const char *objective;
  } cases[] = {
      {"1e-4 to 1e3", "MODEL:\nMIN = X + Y;\n0.0001*X + 1000*Y >= 1;\nEND\n", true, "Obj= MIN"},
      {"1 to 1e5", "MODEL:\nMIN = X + Y;\nX + 100000*Y >= 1;\nEND\n", false, "Obj= MIN"},
      {"no objective", "MODEL:\nX + 2*Y >= 1;\nX - Y <= 3;\nEND\n", false, "Obj= N/A"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptRun r = runScript(c.model, "STATS\n");
    EXPECT_EQ(hasError(r, 205), c.poorlyScaled);
    bool found = false;
    for (const std::string &l : r.log)
      if (l.rfind(" No. < :", 0) == 0) found = l.find(c.objective) != std::string::npos;
    EXPECT_TRUE(found);
  }
}

}  // namespace

namespace {

// ---- the matrix picture ----

TEST(Picture, CellsRelationsAndTheMaximisedObjective) {
  const ScriptRun r = runScript(
      "MODEL:\nMAX = X + 2.5*Y - 0.03*Z;\n[R1] 2000*X - 30000000*Z >= 0;\n[R2] X + Y <= -7;\n"
      "[R3] X * Z <= 5;\nEND\n",
      "PICTURE\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  // The cell character stands under the name's character with a minus sign
  // before it; the objective's coefficients are shown as written; rows
  // whose number is a multiple of 3 have the finer background.
  const std::vector<std::string> want = {
      "      X Y Z",
      "",
      "  1:  1 A-U' MAX",
      " R1:  D  -G' > 0",
      " R2:  1 1  ' <-7",
      " R3:  ?   ?' < 5",
  };
  EXPECT_EQ(linesFrom(r.log, want[0], want.size()), want);
}

TEST(Picture, PanelsOfThirtyTwoColumns) {
  // 100 variables, row names of 8 characters: panels of 32, 32, 32 and 4.
  std::string model = "MODEL:\nMIN = @SUM( V( I): X( I));\n[ROWNAME8] @SUM( V( I): X( I)) >= 1;\n";
  model = "MODEL:\nSETS:\nV /1..100/: X;\nENDSETS\n" + model.substr(7) + "END\n";
  const ScriptRun r = runScript(model, "PICTURE\n");
  // Every X has the coefficient 1: the digits after the name count the
  // panel's columns, and the last panel ends in ">" and the right-hand side 1.
  std::vector<std::size_t> ones;
  std::vector<std::string> lines;
  for (const std::string &l : r.log)
    if (l.rfind(" ROWNAME8: ", 0) == 0) {
      ones.push_back(static_cast<std::size_t>(std::count(l.begin() + 11, l.end(), '1')));
      lines.push_back(l);
    }
  EXPECT_EQ(ones, (std::vector<std::size_t>{32, 32, 32, 5}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 75u);
  EXPECT_EQ(lines[3], " ROWNAME8:  1 1 1'1  > 1");
}

}  // namespace

namespace {

// ---- the generated model in the modeling language ----

// The statements between " MODEL:" and " END" of the first display.
std::vector<std::string> displayedModel(const std::vector<std::string> &log) {
  std::vector<std::string> out;
  auto it = std::find(log.begin(), log.end(), " MODEL:");
  if (it == log.end()) return out;
  for (++it; it != log.end() && *it != " END"; ++it) out.push_back(*it);
  return out;
}

TEST(Gen, RowsAndDeclarations) {
  const ScriptRun r = runScript(
      "MODEL:\nTITLE Small;\nMAX = 3*X + 5;\n[ROW3] 2*X - Y >= -3;\n[A] (0 + X) * Y <= 1;\n"
      "[B] (1 * X) * Y <= 2;\n@GIN(Y); @FREE(Z); @BIN(W); @BND(-5, V, 7);\nZ + W + V <= 9;\nEND\n",
      "GEN\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::vector<std::string> want = {
      " TITLE Small;",
      "   [_1] MAX= 3 * X + 5 ;",
      "   [ROW3] 2 * X - Y >= - 3 ;",
      "   [A] ( X ) * Y <= 1 ;",
      "   [B] ( X ) * Y <= 2 ;",
      "   [_5] Z + W + V <= 9 ;",
      "   @GIN( Y); @FREE( Z); @BIN( W); @BND( -5, V, 7) ;",
  };
  EXPECT_EQ(displayedModel(r.log), want);
}

TEST(Gen, LongRowsWrapBetweenTokens) {
  const ScriptRun r = runScript(
      "MODEL:\n[C] X*Y + X*Z + X*W + Y*Z + Y*W + Z*W + X*X + Y*Y + Z*Z + W*W + X*Y*Z + Y*Z*W >= 1;\nEND\n",
      "WIDTH 64\nGEN\n");
  const std::vector<std::string> shown = displayedModel(r.log);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0].rfind("   [C] X * Y + ", 0), 0u);
  std::string joined;
  for (const std::string &l : shown) {
    EXPECT_LE(l.size(), 64u - 12u) << l;
    if (&l != &shown[0]) {
      EXPECT_EQ(l.rfind("      ", 0), 0u) << l;
    }
    joined += l.substr(l.find_first_not_of(' ')) + " ";
  }
  EXPECT_EQ(joined, "[C] X * Y + X * Z + X * W + Y * Z + Y * W + Z * W + X * X + Y * Y + Z * Z + W * W + "
                    "X * Y * Z + Y * Z * W >= 1 ; ");
}

// @GEN and @PIC of a CALC section show the model that the section generates.
TEST(Gen, CalcSectionDisplays) {
  const ScriptRun r = runScript(
      "MODEL:\nMAX = 2*X + 3*Y;\n[CAP] X + Y <= 4;\nCALC:\n@GEN();\n@PIC();\nENDCALC\nEND\n", "GO\n");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(displayedModel(r.log), (std::vector<std::string>{"   [_1] MAX= 2 * X + 3 * Y ;", "   [CAP] X + Y <= 4 ;"}));
  EXPECT_TRUE(hasLine(r.log, " CAP:  1 1  < 4"));
}

// A function of 300 arguments keeps 300 fragments pending at once: every one
// of them is shown.
TEST(Gen, RowWithMorePendingFragmentsThanTheFirstStackHolds) {
  std::string row = "[BIG] @SMAX( X1";
  for (int i = 2; i <= 300; ++i) row += (i % 10 == 1 ? ",\n" : ", ") + std::string("X") + std::to_string(i);
  const ScriptRun r = runScript("MODEL:\n" + row + ") <= 5;\nEND\n", "GEN\n");
  EXPECT_TRUE(r.errors.empty());
  std::string joined;
  for (const std::string &l : displayedModel(r.log)) joined += l + " ";
  for (int i = 1; i <= 300; ++i) {
    const std::string name = " X" + std::to_string(i) + " ";
    EXPECT_NE(joined.find(name), std::string::npos) << name;
  }
  EXPECT_NE(joined.find(" X300 <= 5 ;"), std::string::npos);
}

}  // namespace

namespace {

// ---- the debugger ----

TEST(Debug, SaysWhyAModelCannotBeDebugged) {
  struct Case {
    const char *name;
    const char *model;
    int error;
  } cases[] = {
      {"no model", "", 5},
      {"feasible", "MODEL:\nMAX = X + Y;\nX + Y <= 1;\nEND\n", 123},
      // The integer search answers "infeasible or unbounded" for it.
      {"unbounded integer", "MODEL:\nMAX = X + Y;\nX - Y <= 1;\n@GIN(X);\nEND\n", 125},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptRun r = runScript(c.model, "DEBUG\n");
    EXPECT_EQ(r.errors, std::vector<int>{c.error});
  }
}

TEST(Debug, InfeasibleModelListsTheLibrarysSetWithTheEnginesNames) {
  const ScriptRun r = runScript("MODEL:\nMIN = X + Y;\n[C1] X + Y >= 5;\n[C2] X + Y <= 3;\nEND\n", "DEBUG\n");
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  EXPECT_TRUE(hasLine(r.log, " Constraints and bounds that cause an infeasibility:"));
  EXPECT_TRUE(hasLine(r.log, " Sufficient Rows:"));
  EXPECT_TRUE(hasLine(r.log, "   [C1] X + Y >= 5 ;"));
  EXPECT_TRUE(hasLine(r.log, "   [C2] X + Y <= 3 ;"));
}

}  // namespace

namespace {

// ---- MPS files read as model text ----

// Writes an MPS file for the test; its path.
std::string mpsFile(const std::string &name, const std::string &text) {
  const std::string path = testFile(name);
  std::ofstream(path) << text;
  return path;
}

// The model lines as LOOK lists them, without their numbers.
std::vector<std::string> listedModel(const std::vector<std::string> &log) {
  std::vector<std::string> out;
  auto it = std::find(log.begin(), log.end(), "  MODEL:");
  if (it == log.end()) return out;
  for (++it; it != log.end() && *it != "  END"; ++it) out.push_back(it->substr(it->find(']') + 1));
  return out;
}

const char *const kFreeMps =
    "NAME          SMALL;ONE\n"
    "ROWS\n"
    " N  COST\n"
    " G  C1\n"
    " L  LIM\n"
    "COLUMNS\n"
    "    X         COST      1.0        C1        2.0\n"
    "    X         LIM       1.0\n"
    "    Y         COST      1.5        C1        -1.0\n"
    "    Y         LIM       1.0\n"
    "RHS\n"
    "    RHS       C1        -3.0       LIM       0.000015\n"
    "BOUNDS\n"
    " LO BND       Y         -5\n"
    "ENDATA\n";

TEST(Mps, FreeFileBecomesModelTextThatSolves) {
  const std::string path = mpsFile("mps", kFreeMps);
  const ScriptRun r = runScript("", "FRMPS " + path + "\nLOOK ALL\nGO\n");
  EXPECT_TRUE(r.errors.empty());
  const std::vector<std::string> want = {
      " TITLE SMALL-ONE;",
      " [ COST] MIN =  X + 1.5 * Y;",
      " [ C1] 2 * X -  Y >= - 3;",
      " [ LIM]  X +  Y <= 0.15E-04;",
      " @BND( -5, Y, 0.1E+31);",
  };
  EXPECT_EQ(listedModel(r.log), want);
  EXPECT_TRUE(hasLine(r.log, "  Global optimal solution found."));
}

TEST(Mps, GeneratedNamesWithRcmpsn) {
  std::string rows = "NAME\nROWS\n N  OBJ\n", columns = "COLUMNS\n    X         OBJ       1\n";
  for (int i = 1; i <= 12; ++i) {
    rows += " L  ROW" + std::to_string(i) + "\n";
    columns += "    X         ROW" + std::to_string(i) + "      1\n";
  }
  const std::string path = mpsFile("mps", rows + columns + "RHS\nENDATA\n");
  const ScriptRun r = runScript("", "SET RCMPSN 1\nFRMPS " + path + "\nLOOK ALL\n");
  const std::vector<std::string> model = listedModel(r.log);
  ASSERT_EQ(model.size(), 13u);
  EXPECT_EQ(model[0], " [ ROBJ] MIN =  C1;");
  EXPECT_EQ(model[1], " [ R01]  C1 <= 0;");
  EXPECT_EQ(model[12], " [ R12]  C1 <= 0;");
}

TEST(Mps, PatchedNamesThatWouldCollideStayApart) {
  // A/B becomes A_B, the name of the next column; both stay variables.
  const std::string path = mpsFile("mps",
                                   "NAME\nROWS\n N  OBJ\n L  C\nCOLUMNS\n"
                                   "    A/B       OBJ       1          C         1\n"
                                   "    A_B       OBJ       2          C         1\n"
                                   "    1X        OBJ       3          C         1\n"
                                   "RHS\n    RHS       C         4\nBOUNDS\n UP BND       A/B       1\nENDATA\n");
  const ScriptRun r = runScript("", "FRMPS " + path + "\nLOOK ALL\nGO\n");
  EXPECT_EQ(r.errors, std::vector<int>{179});
  EXPECT_TRUE(hasLine(r.log, "     var names patched: 3"));
  EXPECT_TRUE(hasLine(r.log, "     row names patched: 0"));
  const std::vector<std::string> model = listedModel(r.log);
  ASSERT_GE(model.size(), 2u);
  EXPECT_EQ(model[0], " [ OBJ] MIN =  A_B + 2 * A_B_1 + 3 * _1X;");
  EXPECT_TRUE(hasLine(r.log, "  Global optimal solution found."));
}

TEST(Mps, FailuresLeaveTheModelText) {
  const std::string bad = mpsFile("bad", "NAME\nROWS\n N  OBJ\nCOLUMNS\n    X         NOROW     1\nENDATA\n");
  struct Case {
    const char *name;
    std::string file;
    int error;
  } cases[] = {
      {"missing file", testFile("none.mps"), 7},
      {"error in the file", bad, 182},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptRun r = runScript(kTwoRows, "FRMPS " + c.file + "\nGO\n");
    EXPECT_EQ(r.errors, std::vector<int>{c.error});
    EXPECT_TRUE(hasLine(r.log, "  Objective value:" + std::string(30, ' ') + "9.000000"));
  }
  const ScriptRun r = runScript("", "FRMPS " + bad + "\n");
  EXPECT_TRUE(hasLine(r.log, " Error in MPS file on line number: 5"));
  EXPECT_TRUE(hasLine(r.log, "    X         NOROW     1"));
}

}  // namespace

namespace {

// ---- the generated model written as a file ----

// The value column of a variable's line in the solution report.
std::string valueOf(const std::vector<std::string> &log, const std::string &name) {
  std::string found;
  for (const std::string &l : log) {
    const std::size_t p = l.find_first_not_of(' ');
    if (p != std::string::npos && p > 20 && l.compare(p, name.size() + 1, name + " ") == 0)
      found = l.substr(p + name.size());
  }
  const std::size_t a = found.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : found.substr(a, found.find(' ', a) - a);
}

TEST(Smps, WrittenModelReadsBackToTheSameSolution) {
  const std::string path = testFile("mps");
  std::remove(path.c_str());
  const ScriptRun first = runScript(kTwoRows, "GO\nSMPS " + path + "\n");
  EXPECT_TRUE(first.errors.empty());
  const ScriptRun second = runScript("", "FRMPS " + path + "\nGO\n");
  EXPECT_TRUE(hasLine(second.log, "  Global optimal solution found."));
  for (const char *v : {"X", "Y"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(valueOf(second.log, v), valueOf(first.log, v));
    EXPECT_FALSE(valueOf(first.log, v).empty());
  }
}

// SMPI and @SMPI write the library's instruction-list file; where the writer
// refuses the model (a row named like an instruction, which the file's reader
// would take for one) the command says so and leaves no file behind, nor
// changes one that was there.
TEST(Smps, MpiFilesWrittenOrRefusedWithoutAHalfFile) {
  const std::string fresh = testFile("fresh.mpi"), kept = testFile("kept.mpi");
  struct Case {
    const char *name;
    std::string model, commands;
    bool written;
  } cases[] = {
      {"SMPI", kTwoRows, "SMPI " + fresh + "\nSMPI " + kept + "\n", true},
      {"@SMPI", std::string("MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nCALC:\n@SMPI( '") + fresh +
                    "');\n@SMPI( '" + kept + "');\nENDCALC\nEND\n",
       "GO\n", true},
      {"SMPI refused", "MODEL:\nMAX = 2*X + 3*Y;\n[EP_PUSH_VAR] X + Y <= 4;\nEND\n",
       "SMPI " + fresh + "\nSMPI " + kept + "\n", false},
      {"@SMPI refused", std::string("MODEL:\nMAX = 2*X + 3*Y;\n[EP_PUSH_VAR] X + Y <= 4;\nCALC:\n@SMPI( '") +
                    fresh + "');\n@SMPI( '" + kept + "');\nENDCALC\nEND\n",
       "GO\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(fresh.c_str());
    std::ofstream(kept) << "earlier contents\n";
    const ScriptRun r = runScript(c.model, c.commands);
    if (c.written) {
      EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
      for (const std::string &f : {fresh, kept}) {
        const std::string text = readText(f);
        EXPECT_EQ(text.rfind("BEGINMODEL", 0), 0u) << f;
        EXPECT_NE(text.find("ENDMODEL"), std::string::npos) << f;
      }
    } else {
      EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), 191), 2);
      EXPECT_TRUE(hasLine(r.log, "  QUORV API routine: QVwriteMPIFile"));
      EXPECT_FALSE(std::ifstream(fresh).good());
      EXPECT_EQ(readText(kept), "earlier contents\n");
    }
  }
}

TEST(Smps, UnwritableFileIsRefusedBeforeGeneration) {
  const ScriptRun r = runScript(kTwoRows, "SMPS " + testFile("no/such/folder.mps") + "\n");
  EXPECT_EQ(r.errors, std::vector<int>{7});
  EXPECT_FALSE(hasLine(r.log, " Compiling model ..."));
}

}  // namespace
