// HELP: the general help, the topics of the commands with their line counts,
// the options listing of SET, the APISET topic's settings, and help while
// output is diverted.
#include "engine_fixture.h"
#include "engine/shell/commands.h"

namespace enginetest {
namespace {

using Help = EngineTest;
using V = std::vector<std::string>;

// The lines HELP prints for a topic.
V helpLines(Help &test, TLVTYPE *record, int32_t topic) {
  // The counter gives each call its own log file, so two calls inside one comparison, such as
  // topics 13 and 12, cannot overwrite each other whichever runs first.
  static int count = 0;
  const std::string log = testPath("help" + std::to_string(++count) + ".log");
  int32_t status = -1;
  DVRTOUT(record, log.c_str(), &status);
  telvar::HELP(*telvar::contextOf(record), topic, telvar::contextOf(record)->screenOutput);
  // The diversion ends before the file is read back, so the next call starts undiverted with a log
  // of its own.
  RVRTOUT(record);
  (void)test;
  return splitLines(readFile(log));
}

TEST_F(Help, StatsTopic) {
  const auto lines = run("HELP STATS\nQUIT\n");
  const int at = findLine(lines, "  STATS command:");
  // The slice below starts one line above the heading to take in the opening blank line, so a
  // heading at index 0 would put its start before the vector.
  ASSERT_GE(at, 1);
  EXPECT_EQ(V(lines.begin() + at - 1, lines.begin() + at + 5),
            (V{"", "  STATS command:", "", "  The STATS  command displays summary statistics regarding the",
               "  properties of the generated model.", ""}));
}

TEST_F(Help, GeneralHelp) {
  EXPECT_EQ(helpLines(*this, record(), 0),
            (V{"", "  TELVAR solves  mathematical  models entered in  natural form.",
               "  TELVAR's solvers can handle both linear and nonlinear models,",
               "  as well as integer variables.", "",
               "  To  learn  the  available  commands type \"COMMANDS\".  To get",
               "  help for a particular command, type \"HELP name\" where \"name\"",
               "  is  the  command   name.   for  more  help  on   entering  a",
               "  formulation, type \"HELP MODEL\".", "", ""}));
}

TEST_F(Help, EveryTopicHasItsLineCount) {
  // Text lines of each topic (0: none); the no-help topics print a blank
  // line and one text line.
  const int32_t counts[telvar::kCommandCount + 1] = {
      0,  73, 5,  3,  3,  4,  6,  3,  12, 4,  13, 5,  5,  5, 2,  13, 14, 14, 4,  9,
      8,  5,  7,  5,  9,  6,  4,  5,  6,  2,  8,  11, 5,  3, 20, 20, 8,  8,  2,  14,
      139 - 2, 21, 19, 8, 0, 4, 29, 5,  6,  8,  8,  14, 8,  2, 2,  2,  2,  2,  12};
  // Entry 0 of the table only lets the topic number serve as the index. The 2 subtracted is the
  // opening and the closing blank line: topic 14 prints four lines, so its count is 2. A count of
  // 0 still demands exactly those two blank lines, which front() and back() rely on.
  for (int32_t n = 1; n <= telvar::kCommandCount; ++n) {
    const V lines = helpLines(*this, record(), n);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(static_cast<int32_t>(lines.size()) - 2, counts[n]) << "topic " << n;
    EXPECT_EQ(lines.front(), "") << n;
    EXPECT_EQ(lines.back(), "") << n;
  }
}

TEST_F(Help, TopicsWithoutTextAndSharedTexts) {
  EXPECT_EQ(helpLines(*this, record(), 14), (V{"", "", "  No help available on this command", ""}));
  EXPECT_EQ(helpLines(*this, record(), 59), (V{"", "", "  No help available on this command", ""}));
  // Topics 12 and 13 must print the same text, heading included, and so must 34 and 35; a change
  // to one of a pair has to reach the other.
  EXPECT_EQ(helpLines(*this, record(), 13), helpLines(*this, record(), 12));
  EXPECT_EQ(helpLines(*this, record(), 13)[1], "  RVRT command:");
  EXPECT_EQ(helpLines(*this, record(), 35), helpLines(*this, record(), 34));
  EXPECT_EQ(helpLines(*this, record(), 15)[1],
            "  Switches  TELVAR  to full  screen  edit  mode.   Cursor keys,");
}

TEST_F(Help, SetListsEveryOptionWithItsCurrentValue) {
  auto lines = run("HELP SET\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "    22   LINLEN           76   Terminal page width (0:none)"));
  EXPECT_TRUE(hasLine(lines, "     1   ILFTOL     0.30E-05   Initial linear feasibility tolerance"));
  EXPECT_TRUE(hasLine(lines, "   101   BIGMVL      0.1E+09   Big M coef magnitude for integer programs"));
  EXPECT_TRUE(hasLine(lines, "    16   HURDLE         NONE   IP hurdle value"));
  EXPECT_TRUE(hasLine(lines, "    23   TERSEO            0   Output level (0:verb,1:terse,2:errors,3:none)"));
  EXPECT_TRUE(hasLine(lines, "   Index   Name        Value   Description"));
  EXPECT_TRUE(hasLine(lines, "     SET DEFAULT"));
  // Both changes are made in the run that lists them. Setting the hurdle alters its description as
  // well as its value: the hint about 'NONE' appears only in this second listing.
  lines = run("SET TERSEO 1\nBIP 5\nHELP SET\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "    23   TERSEO            1   Output level (0:verb,1:terse,2:errors,3:none)"));
  EXPECT_TRUE(hasLine(lines, "    16   HURDLE     0.50E+01   IP hurdle value (use 'NONE' to disable)"));
}

TEST_F(Help, ApisetTopicEndsWithTheSettings) {
  const auto lines = run("APISET 12 INT 3\nHELP APISET\nQUIT\n");
  const int at = findLine(lines, "  APISET command:");
  ASSERT_GE(at, 0);
  // The search starts at the heading, and the row must be exactly 15 lines below it, so adding or
  // removing a line of the topic's text means changing this number too.
  EXPECT_EQ(findLine(lines, "       12    int          3", at), at + 15);
}

TEST_F(Help, DivertedHelpGoesToTheFileAndTheScreen) {
  const std::string file = testPath("div.txt");
  const auto lines = run("DIVERT " + file + "\nHELP GO\nRVRT\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "  GO command:"));
  // The file must hold the topic and nothing else, whereas on the screen only the heading is
  // looked for.
  EXPECT_EQ(splitLines(readFile(file)), (V{"", "  GO command:", "", "  Solves the current model.", ""}));
}

}  // namespace
}  // namespace enginetest
