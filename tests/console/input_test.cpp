// Command input of the console build: the host's quit request, prompts and
// the host's response box, command files and the host's memory as input
// levels, the file dialog, and the echo of input lines.
#include <cstring>
#include <string>
#include <vector>

#include "consolefixture.h"

namespace {

const std::vector<std::string> kModelLines = {"MODEL:", "MAX = X;", "X <= 3;", "END"};

TEST_F(ConsoleRun, AQuitRequestEndsTheRunAtTheCommandPrompt) {
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(host.eventCalls, 1);
  EXPECT_EQ(host.prompts, std::vector<std::string>{": "});
}

TEST_F(ConsoleRun, AQuitRequestWhileAModelIsTypedEndsTheRun) {
  // The request answers the model reader as QUIT once; the reads after it
  // get the end of input instead of asking the host again.
  EXPECT_EQ(run({"MODEL:", "MAX = X;"}), 1);
  EXPECT_EQ(host.eventCalls, 3);
}

struct PromptCase {
  const char *typed;
  bool runsGo;
};

class TypedPrompt : public ConsoleRun, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(TypedPrompt, AnEchoedPromptIsStrippedFromTheLine) {
  std::vector<std::string> lines = kModelLines;
  lines.push_back(GetParam().typed);
  run(lines);
  EXPECT_EQ(host.printed("Objective value:"), GetParam().runsGo) << host.text();
  EXPECT_EQ(host.printed("[Error Code:  117]"), !GetParam().runsGo) << host.text();
}

INSTANTIATE_TEST_SUITE_P(Lines, TypedPrompt,
                         ::testing::Values(PromptCase{": GO", true}, PromptCase{":GO", true},
                                           PromptCase{"GO", true}, PromptCase{"  : GO", true},
                                           PromptCase{"x: GO", false},
                                           PromptCase{"::GO", false}));

TEST_F(ConsoleRun, AWindowedHostAnswersPromptsInItsResponseBox) {
  WNDPARAM(record);
  host.responses = {"SET ECHOIN 1", "QUIT"};
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(host.eventCalls, 0);
  EXPECT_EQ(host.responseCalls, 2);
  EXPECT_EQ(host.responsePrompts, (std::vector<std::string>{": ", ": "}));
}

// A command file without a final line feed, named on the TAKE line or in
// the host's file dialog.
struct TakeCase {
  const char *command;
  bool dialog;
};

class CommandFile : public ConsoleRun, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(CommandFile, ItsLastLineRunsAndInputReturnsToTheConsole) {
  writeFile("last_line.ltx", "MODEL:\nMAX = X;\nX <= 3;\nEND\nGO");
  if (GetParam().dialog) host.fileNames = {"last_line.ltx"};
  EXPECT_EQ(run({GetParam().command, "QUIT"}), 1);
  EXPECT_TRUE(host.printed("Objective value:                              3.000000"))
      << host.text();
  EXPECT_EQ(host.eventCalls, 2);
  if (GetParam().dialog) {
    EXPECT_EQ(host.fileModes, std::vector<int32_t>{1});
    EXPECT_EQ(host.fileRooms, std::vector<int32_t>{199});
  } else {
    EXPECT_TRUE(host.fileModes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, CommandFile,
                         ::testing::Values(TakeCase{"TAKE last_line.ltx", false},
                                           TakeCase{"TAKE", true}, TakeCase{"TAKE   ", true}));

TEST_F(ConsoleRun, AFileThatCannotBeOpenedGivesError7WithItsName) {
  run({"TAKE nosuchfile.ltx", "DIVERT no/such/folder/out.txt"});
  EXPECT_TRUE(host.printed("[Error Code:    7]\n\n Unable to open file:\n nosuchfile.ltx"))
      << host.text();
  EXPECT_TRUE(host.printed(" no/such/folder/out.txt")) << host.text();
}

TEST_F(ConsoleRun, ACommandFileThatCannotBeReadEndsItsLevelOnly) {
  // A folder opens as a file but every read of it fails.
  ASSERT_EQ(system("mkdir -p unreadable.ltx"), 0);
  writeFile("outer.ltx", "TAKE unreadable.ltx\nMEM\n");
  EXPECT_EQ(run({"TAKE outer.ltx", "QUIT"}), 1);
  EXPECT_TRUE(host.printed("[Error Code: 9999]")) << host.text();
  // The outer file goes on (MEM) and then the console (QUIT).
  EXPECT_TRUE(host.printed("Total generator memory")) << host.text();
  EXPECT_EQ(host.eventCalls, 2);
}

TEST_F(ConsoleRun, TakeOpensALevelAndRefusesTheEleventh) {
  writeFile("mem.ltx", "MEM\n");
  host.atEvent[1] = [&] {
    for (int k = 0; k < 11; ++k) TAKE(record, "mem.ltx");
  };
  // The files are read after the line that the call hands over.
  run({"", "QUIT"});
  EXPECT_TRUE(host.printed("[Error Code:    6]")) << host.text();
  // The ten files ran, then the console's line.
  std::size_t reports = 0;
  for (std::size_t p = host.text().find("Total generator memory"); p != std::string::npos;
       p = host.text().find("Total generator memory", p + 1))
    ++reports;
  EXPECT_GE(reports, 10u);
  EXPECT_EQ(host.eventCalls, 2);
}

TEST_F(ConsoleRun, TakeReadsANameOnlyUpToItsNul) {
  // The name's buffer ends with its NUL: nothing after it is read.
  writeFile("mem.ltx", "MEM\n");
  const std::string name = "mem.ltx";
  std::vector<char> exact(name.begin(), name.end());
  exact.push_back(0);
  host.atEvent[1] = [&] { TAKE(record, exact.data()); };
  run({"", "QUIT"});
  EXPECT_FALSE(host.printed("[Error Code:")) << host.text();
  EXPECT_TRUE(host.printed("Total generator memory")) << host.text();
}

TEST_F(ConsoleRun, TakeCutsANameWithoutNulAtTwoHundredCharacters) {
  std::vector<char> name(200, 'n');
  host.atEvent[1] = [&] { TAKE(record, name.data()); };
  run({"QUIT"});
  EXPECT_TRUE(host.printed("[Error Code:    7]\n\n Unable to open file:\n nnnn")) << host.text();
}

TEST_F(ConsoleRun, MemoryLevelsTakeLinesWithoutPromptUpToTheLimit) {
  std::vector<int32_t> results;
  host.atEvent[1] = [&] {
    for (int k = 0; k < 11; ++k) {
      int32_t result = -1;
      DOMEMTAKE(record, &result);
      results.push_back(result);
    }
  };
  host.atEvent[3] = [&] {
    for (int k = 0; k < 10; ++k) UNDOMEMTAKE(record);
  };
  run({"MEM", "MEM", "", "QUIT"});
  std::vector<int32_t> expected(10, 0);
  expected.push_back(1);
  EXPECT_EQ(results, expected);
  EXPECT_TRUE(host.printed("[Error Code:    6]")) << host.text();
  // Prompts for the first and the last line only: the two between came from
  // the host's memory.
  EXPECT_EQ(host.prompts.size(), 2u);
  EXPECT_EQ(host.eventCalls, 4);
}

// The echo shows what was typed, but never a password.
TEST_F(ConsoleRun, TheEchoLeavesPasswordsOut) {
  std::vector<std::string> lines = kModelLines;
  lines.insert(lines.end(), {"SET ECHOIN 1", "DBUID someone", "DBPWD secret1", "HIDE",
                             "secret2", "secret2", "HIDE secret3"});
  run(lines);
  const std::string all = host.text();
  EXPECT_NE(all.find(": DBUID someone"), std::string::npos) << all;
  EXPECT_NE(all.find(": DBPWD\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Password?"), std::string::npos) << all;
  EXPECT_NE(all.find(": HIDE\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("secret"), std::string::npos) << all;
  EXPECT_NE(all.find("Model is now hidden."), std::string::npos) << all;
}

TEST_F(ConsoleRun, OpenDataValuesAreAskedForByNameInTheResponseBox) {
  struct Case {
    std::vector<std::string> responses;
    int asked;
    const char *printed;
  } cases[] = {
      {{"5"}, 1, "Objective value:                              15.00000"},
      {{"  2.5e0 "}, 1, "Objective value:                              7.500000"},
      // A word is no number: the value is asked again.
      {{"abc", "5"}, 2, "Objective value:                              15.00000"},
      {{"many", "+", "1e400", "4"}, 4, "Objective value:                              12.00000"},
      // Nothing typed: the request stops, as the user's cancel would.
      {{"many", ""}, 2, " A user interrupt occurred."},
      {{}, 1, " A user interrupt occurred."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    host = FakeHost{};
    host.responses.assign(c.responses.begin(), c.responses.end());
    run({"MODEL:", "MAX = 3*X;", "X <= CAP;", "DATA:", "CAP = ?;", "ENDDATA", "END", "GO"});
    ASSERT_EQ(host.responsePrompts.size(), static_cast<std::size_t>(c.asked));
    for (const std::string &prompt : host.responsePrompts) EXPECT_EQ(prompt.substr(0, 4), "CAP?");
    EXPECT_TRUE(host.printed(c.printed)) << host.text();
  }
}

}  // namespace
