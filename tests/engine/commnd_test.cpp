// The command loop: matching words against the command table, the errors of
// unknown and ambiguous words and their count, hidden-model refusals, the
// number-setting commands, TIME, COM and CAT, echo, TAKE and DIVERT.
#include "engine_fixture.h"

#include <fstream>
#include <regex>

#include "engine/shell/commands.h"

namespace enginetest {
namespace {

struct MatchCase {
  const char *word;
  int32_t command;  // 0 none, -1 ambiguous
};

TEST(CommandTable, WordsSelectCommandsByNameOrAbbreviation) {
  const MatchCase cases[] = {
      {"DIVERT X.TXT", 11}, {"DI", 11},    {"G", -1},      {"GE", -1},     {"GO", 7},
      {"GEN", 20},          {"GENL", 19},  {"FREEZE", 43}, {"FREE", 55},   {"FRE", -1},
      {"TERSE", 25},        {"PAUSE", 32}, {"QUIT", 3},    {"Q", 3},       {"MEM", 28},
      {"FOO", 0},           {"X", 0},      {"APISET", 58}, {"SMPI", 52},   {"H", -1},
      {"HI", 39},           {"DBP", 50},   {"S", -1}};
  for (const MatchCase &c : cases) {
    const std::string line = c.word;
    EXPECT_EQ(telvar::matchCommand(line.c_str(), 1, static_cast<int32_t>(line.size())), c.command)
        << c.word;
  }
}

TEST(CommandTable, CountsNamesAndCategories) {
  EXPECT_EQ(telvar::kCommandCount, 58);
  EXPECT_EQ(telvar::commandName(1), "MODEL");
  EXPECT_EQ(telvar::commandName(31), "x");
  EXPECT_EQ(telvar::commandName(58), "APISET");
  int listed[10] = {};
  for (int32_t k = 1; k <= telvar::kCommandCount; ++k) ++listed[telvar::kCommandCategory[k - 1]];
  const int want[10] = {20, 4, 4, 6, 5, 5, 3, 1, 9, 1};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(listed[c], want[c]) << c;
  EXPECT_EQ(telvar::categoryName(8), "System Parameters   ");
}

using Commands = EngineTest;

TEST_F(Commands, UnknownAndAmbiguousWords) {
  const auto lines = run("FOO\nG\nGE NOW\n! a comment\n   \nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{117, 118, 118}));
  EXPECT_TRUE(hasLine(lines, " Ambiguous command: G"));
  EXPECT_TRUE(hasLine(lines, " Ambiguous command: GE NOW"));
}

TEST_F(Commands, SixErrorsInATakeFileRevertToTheHost) {
  {
    std::ofstream f("bad.txt");
    f << "A1\nA2\nA3\nA4\nA5\nA6\nA7\n";
  }
  run("TAKE bad.txt\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{117, 117, 117, 117, 117, 117, 8}));
  EXPECT_EQ(ctx().takeCount, 0);
}

TEST_F(Commands, SixErrorsAtTheBaseLevelAreCountedAgain) {
  run("A1\nA2\nA3\nA4\nA5\nA6\nA7\nQUIT\n");
  EXPECT_EQ(errorNumbers(), std::vector<int32_t>(7, 117));
}

TEST_F(Commands, BatchModeStopsAfterSixErrors) {
  int32_t result = 0;
  run("BAT\nA1\nA2\nA3\nA4\nA5\nA6\nMEM\n", &result);
  EXPECT_EQ(result, 1);
  std::vector<int32_t> want(6, 117);
  want.push_back(119);
  EXPECT_EQ(errorNumbers(), want);
}

TEST_F(Commands, HiddenModelRefusesSomeCommands) {
  ctx().hiddenModel = 1;
  run("LOOK 1\nTRACE 2\nCLRMEM\nMEM\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{111, 111, 111}));
  EXPECT_EQ(ctx().traceLevel, 0);
}

// Every command that needs a model says so; RMPS names the file it cannot
// find (7).
TEST_F(Commands, CommandsThatNeedAModelOrAreNotBuiltYet) {
  run("LOOK ALL\nDEL 1\nSOLU\nHIDE\nGO\nGEN\nSTATS\nRANGE\nDEBUG\nEXT\nALT 1 'a'b'\nINT X\n"
      "RMPS x\nEDIT\nGENL\nQUIT\n");
  EXPECT_EQ(errorNumbers(),
            (std::vector<int32_t>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 152, 61}));
}

// A model whose only row fixes its variable generates an empty model: every
// command of the solve side says what it can of it.
TEST_F(Commands, SolveSideWithModelTextCannotGenerate) {
  // X = 1 fixes X: GO solves an empty generated model, GEN shows nothing;
  // STATS finds no generated rows or variables (104); PICTURE draws an empty
  // matrix; SMPS and SMPI find no library model data to name (191,
  // QVgetDimensions with 2009) and write no file; DEBUG finds nothing to
  // debug in an empty generated model (123); RANGE needs range
  // analysis on (122); SMPI generated again, so SOLU and NONZ warn that the
  // solution may not belong to the model (92).
  run("MODEL\nX = 1;\nEND\nGO\nGEN\nSTATS\nPICTURE\nSMPS out.mps\nSMPI out.mpi\nDEBUG\nRANGE\n"
      "SOLU\nNONZ\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{104, 191, 191, 123, 122, 92, 92}));
}

// A quadratic objective kept as instruction lists (USEQPR 0) cannot be
// written as MPS: the library refuses it before a file exists, and the
// command names the routine. Recognised as quadratic it is written whole.
TEST_F(Commands, SmpsOfInstructionListsIsRefusedNotWrittenWithoutTheObjective) {
  const std::string model = "MODEL\nMIN = X^2 + X*Y + Y^2 - X;\nX + Y >= 1;\nEND\n";
  const auto lines = run(model + "SMPS nl.mps\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{191}));
  EXPECT_TRUE(hasLine(lines, "  The QUORV API returned the following error code: 2029"));
  EXPECT_TRUE(hasLine(lines, "  QUORV API routine: QVwriteMPSFile"));
  EXPECT_FALSE(std::ifstream("nl.mps").good());
  fakeHost().errors.clear();
  run(model + "SET USEQPR 1\nSMPS qp.mps\nQUIT\n");
  EXPECT_TRUE(errorNumbers().empty());
  std::ifstream in("qp.mps");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("QSECTION"), std::string::npos);
  EXPECT_NE(text.find("    X  1                -1"), std::string::npos) << text;
}

// DEBUG generates with MREGEN 2 and analyses at the level DBGLVL; both
// options are as they were afterwards, on the path that analyses and on
// those that refuse.
TEST_F(Commands, DebugLeavesItsOptionsAsItFoundThem) {
  const char *models[] = {"MODEL\nMAX = X;\nX <= 1;\nEND\n", "MODEL\nMIN = X;\nX >= 2;\nX <= 1;\nEND\n"};
  for (const char *model : models) {
    SCOPED_TRACE(model);
    run(std::string(model) + "SET MREGEN 1\nSET DBGLVL 7\nDEBUG\nQUIT\n");
    EXPECT_EQ(ctx().opt.MREGEN, 1);
    EXPECT_EQ(ctx().opt.DBGLVL, 7);
  }
}

TEST_F(Commands, SolutionReportsTakeTheNameFilterAndTheQuotedHeader) {
  // SOLU "TEXT" NAME: the bare word filters the names, the quoted text
  // heads a report of values alone.
  const std::string model = "MODEL:\nMAX = 2*X + 3*XB + Y;\nX + XB + Y <= 4;\nXB <= 1;\nY <= 2;\nEND\nGO\n";
  const std::string x = std::string(30, ' ') + "X        3.000000           0.0000000";
  const std::string xb = std::string(29, ' ') + "XB        1.000000           0.0000000";
  const std::string y = std::string(30, ' ') + "Y       0.0000000            1.000000";
  struct Case {
    const char *command;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {"SOLU X", {x}, {xb, y, " X"}},
      {"NONZ XB", {xb}, {x, y, " XB"}},
      {"SOLU 'TEXT' X", {" TEXT", "         3.000000"}, {x, " X", "         1.000000"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    const auto lines = run("TERS\n" + model + c.command + "\nQUIT\n");
    EXPECT_TRUE(errorNumbers().empty());
    for (const std::string &want : c.shown) EXPECT_TRUE(hasLine(lines, want)) << want;
    for (const std::string &not_ : c.hidden) EXPECT_FALSE(hasLine(lines, not_)) << not_;
  }
}

TEST_F(Commands, HelpWithAnUnknownWordIs117) {
  run("HELP NOSUCH\nHELP G\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{117, 118}));
}

struct NumberCase {
  const char *script;
  int32_t error;  // 0 accepted
};

TEST_F(Commands, NumberSettingCommands) {
  const NumberCase cases[] = {{"WIDTH 63", 106}, {"WIDTH 201", 106}, {"WIDTH 200", 0},
                              {"WIDTH", 106},    {"PAGE -1", 61},    {"PAGE 40", 0},
                              {"IPTOL 2", 61},   {"IPTOL 0.5", 0},   {"TRACE 9", 0}};
  std::string script;
  std::vector<int32_t> want;
  for (const NumberCase &c : cases) {
    script += std::string(c.script) + "\n";
    if (std::string(c.script) == "WIDTH") script += "X\n";
    if (c.error != 0) want.push_back(c.error);
  }
  const auto lines = run(script + "QUIT\n");
  EXPECT_EQ(errorNumbers(), want);
  EXPECT_EQ(ctx().opt.LINLEN, 200);
  EXPECT_EQ(ctx().opt.LENPAG, 40);
  EXPECT_EQ(ctx().opt.IPTOLR, 0.5);
  EXPECT_EQ(ctx().traceLevel, 5);
  EXPECT_TRUE(hasLine(lines, " Old value:      76"));
  EXPECT_TRUE(hasLine(lines, " New value:     200"));
  EXPECT_TRUE(hasLine(lines, " New value:      0.50000000"));
}

TEST_F(Commands, TimeReportsTheElapsedClock) {
  const auto lines = run("TIME\nQUIT\n");
  bool found = false;
  for (const auto &l : lines) {
    if (std::regex_match(l, std::regex("  Cumulative HR:MIN:SEC = {3}\\d: ?\\d:[ \\d]\\d\\.\\d\\d"))) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(Commands, ComListsCommandsByCategory) {
  const auto lines = run("COM\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, " TELVAR commands by category.  For information on a specific command, type:"));
  EXPECT_TRUE(hasLine(lines, " 'HELP command-name'."));
  EXPECT_TRUE(hasLine(lines, "   1) Information"));
  EXPECT_TRUE(hasLine(lines, "      COM     CAT     HELP    MEM"));
  EXPECT_TRUE(hasLine(lines, "   8) System Parameters"));
  EXPECT_TRUE(hasLine(lines, "      PAGE    TERS    VERB    WIDTH   SET     FREEZE  DBUID   DBPWD"));
  EXPECT_TRUE(hasLine(lines, "      APISET"));
  EXPECT_TRUE(hasLine(lines, "      TIME"));
}

TEST_F(Commands, NarrowLinesBreakTheListingEarlier) {
  ctx().opt.LINLEN = 64;
  const auto lines = run("COM\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "      PAGE    TERS    VERB    WIDTH   SET     FREEZE  DBUID"));
  EXPECT_TRUE(hasLine(lines, "      DBPWD   APISET"));
}

TEST_F(Commands, CatAsksForACategory) {
  const auto lines = run("CAT\n3.9\n10\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, " Which category is of interest (1 to  9)?"));
  EXPECT_TRUE(hasLine(lines, " The commands in this category are:"));
  EXPECT_TRUE(hasLine(lines, "      LOOK    GEN     PAUS    HIDE    STATS   PICTURE"));
  EXPECT_TRUE(fakeHost().errors.empty());
}

TEST_F(Commands, EchoShowsThePromptAndHidesPasswords) {
  const auto lines = run("SET ECHOIN 1\nMEM\nDBPWD secret\nDBUID\nuser1\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, ": MEM"));
  EXPECT_TRUE(hasLine(lines, ": DBPWD"));
  EXPECT_TRUE(hasLine(lines, "user1"));
  for (const auto &l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
  EXPECT_EQ(std::string(ctx().dbPassword), "secret");
  EXPECT_EQ(ctx().dbPasswordLen, 6);
  EXPECT_EQ(std::string(ctx().dbUserId), "user1");
}

TEST_F(Commands, TakeNestsTenLevels) {
  for (int k = 1; k <= 11; ++k) {
    std::ofstream f("t" + std::to_string(k) + ".txt");
    if (k < 11) f << "TAKE t" << k + 1 << ".txt\n";
    f << "MEM\n";
  }
  const auto lines = run("TAKE t1.txt\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{6}));
  int mems = 0;
  for (const auto &l : lines) mems += l == "  Total handles                            480";
  EXPECT_EQ(mems, 10);
}

TEST_F(Commands, DivertAndRevert) {
  const auto lines = run("DIVERT x.txt\nMEM\nRVRT\nRVRT\nDIV\ny.txt\nTIME\nREV\nQUIT\n");
  EXPECT_TRUE(fakeHost().errors.empty());
  EXPECT_TRUE(hasLine(splitLines(readFile("x.txt")), "  Total handles                            480"));
  EXPECT_FALSE(hasLine(lines, "  Total handles                            480"));
  EXPECT_NE(readFile("y.txt").find("Cumulative"), std::string::npos);
  EXPECT_EQ(ctx().divertDepth, 0);
}

TEST_F(Commands, DivertBeyondTenLevelsAndUnopenableFiles) {
  std::string script;
  for (int k = 1; k <= 11; ++k) script += "DIVERT d" + std::to_string(k) + ".txt\n";
  script += "DIVERT no/such/dir/f.txt\nQUIT\n";
  run(script);
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{138, 138}));
}

TEST_F(Commands, BipSetsOrClearsTheHurdle) {
  run("BIP -5\nBIP 5X\nQUIT\n");
  EXPECT_EQ(ctx().opt.HURDLESET, 1);
  EXPECT_EQ(ctx().opt.HURDLE, -5.0);
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{61}));
  const auto lines = run("BIP NONE\nQUIT\n");
  EXPECT_EQ(ctx().opt.HURDLESET, 0);
  EXPECT_TRUE(hasLine(lines, " Bound on integer solution: NONE"));
}

TEST_F(Commands, PauseReadsOneLineFromTheHost) {
  const auto lines = run("PAUSE now\nFOO\nMEM\nQUIT\n");
  EXPECT_TRUE(fakeHost().errors.empty());
  EXPECT_TRUE(hasLine(lines, "  Total handles                            480"));
}

TEST_F(Commands, TerseVerboseAndBatchToggles) {
  run("TERSE\nBAT\nBAT\nQUIT\n");
  EXPECT_EQ(ctx().opt.TERSEO, 1);
  EXPECT_EQ(ctx().batchMode, 0);
  run("VERB\nQUIT\n");
  EXPECT_EQ(ctx().opt.TERSEO, 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// HIDE needs model text, which a run's fresh work array never holds yet: the
// command loop runs on its own with a model line count set.
TEST_F(Commands, HideChecksThePasswordLengthAndItsVerification) {
  ctx().modelLines = 1;
  ctx().opt.ECHOIN = 1;
  fakeHost().script =
      "HIDE\nabcdefghi\nsecret\nsecret\nLOOK 1\nHIDE\nwrong\nHIDE\nsecret\nHIDE\nabc\nabd\nQUIT\n";
  void *handle = nullptr;
  const std::string log = testPath("hide.log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  COMMND(nullptr, record(), &handle);
  RVRTOUT(record());
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{110, 111, 112, 114}));
  EXPECT_EQ(ctx().hiddenModel, 0);
  const auto lines = splitLines(readFile(log));
  EXPECT_TRUE(hasLine(lines, " Model is now hidden."));
  EXPECT_TRUE(hasLine(lines, " Model is no longer hidden."));
  EXPECT_TRUE(hasLine(lines, ": HIDE"));
  EXPECT_TRUE(hasLine(lines, "Password?"));
  for (const auto &l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

}  // namespace
}  // namespace enginetest
