// Output of the console build: paging with MORE, the @WARN box and the
// error-code line.
#include <string>
#include <vector>

#include "consolefixture.h"

namespace {

struct PageCase {
  const char *command;
  int lines;  // console lines between pauses; 0 none
};

class Paging : public ConsoleRun, public ::testing::WithParamInterface<PageCase> {};

TEST_P(Paging, MoreComesBeforeTheLineAfterAFullPage) {
  // HELP SET writes well over a hundred lines.
  run({GetParam().command, "HELP SET"});
  const std::size_t start = host.eventAt.at(1);
  const std::size_t end = host.eventAt.at(2);
  ASSERT_GT(end - start, 100u);
  if (GetParam().lines == 0) {
    EXPECT_TRUE(host.moreAt.empty());
    return;
  }
  ASSERT_FALSE(host.moreAt.empty());
  std::size_t previous = start;
  for (std::size_t at : host.moreAt) {
    EXPECT_EQ(at - previous, static_cast<std::size_t>(GetParam().lines));
    previous = at;
  }
  EXPECT_LE(end - previous, static_cast<std::size_t>(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Paging,
                         ::testing::Values(PageCase{"PAGE 20", 20}, PageCase{"PAGE 7", 7},
                                           PageCase{"PAGE 0", 0}, PageCase{"MEM", 0}));

TEST_F(ConsoleRun, ListingsCountEachLineOnceForThePager) {
  std::vector<std::string> lines = {"PAGE 20", "MODEL:"};
  for (int k = 1; k <= 60; ++k) lines.push_back("X" + std::to_string(k) + " = " + std::to_string(k) + ";");
  lines.insert(lines.end(), {"END", "LOOK ALL"});
  run(lines);
  const std::size_t start = host.eventAt.at(lines.size() - 1);
  const std::size_t end = host.eventAt.at(lines.size());
  ASSERT_GT(end - start, 60u);
  ASSERT_FALSE(host.moreAt.empty());
  std::size_t previous = start;
  for (std::size_t at : host.moreAt) {
    if (at <= start) continue;
    EXPECT_EQ(at - previous, 20u);
    previous = at;
  }
  EXPECT_LE(end - previous, 20u);
}

// The user ends a listing at a pause: nothing more of that command shows,
// and the next command lists again.
TEST_F(ConsoleRun, TheUserEndsAListingAtThePause) {
  host.moreAnswer = 1;
  run({"PAGE 10", "HELP SET", "MODEL:", "MAX = 2*X + 3*Y;", "X + Y <= 4;", "X + 3*Y <= 6;", "END",
       "GO"});
  ASSERT_GE(host.moreAt.size(), 2u);
  // HELP SET stopped at its first pause.
  EXPECT_EQ(host.moreAt[0] - host.eventAt.at(1), 10u);
  EXPECT_EQ(host.eventAt.at(2), host.moreAt[0]);
  // GO's report, paged as well, lists its first page.
  EXPECT_TRUE(host.printed("Objective value:                              9.000000")) << host.text();
}

TEST_F(ConsoleRun, NoPagingInBatchModeOrWhileACommandFileRuns) {
  writeFile("help.ltx", "HELP SET\n");
  run({"PAGE 20", "TAKE help.ltx", "BATCH", "HELP SET"});
  EXPECT_TRUE(host.moreAt.empty()) << host.moreAt.size();
}

struct WarnCase {
  std::string text;
  std::string shown;
};

class WarnBox : public ConsoleRun, public ::testing::WithParamInterface<WarnCase> {};

TEST_P(WarnBox, TheModelsWarningGoesToTheHostsBox) {
  run({"MODEL:", "MIN = X;", "X >= 1;", "@WARN('" + GetParam().text + "', 1 #GT# 0);", "END",
       "GO"});
  ASSERT_EQ(host.warnings.size(), 1u) << host.text();
  EXPECT_EQ(host.warnings[0], GetParam().shown);
  // OK lets the solve go on.
  EXPECT_TRUE(host.printed("Objective value:")) << host.text();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WarnBox,
    ::testing::Values(
        WarnCase{"", "TELVAR has encountered an @WARN function in the model. Please press the "
                     "OK button to continue, or press Cancel to halt the solver."},
        WarnCase{"Check the data", "Check the data"},
        // Cut to the output line width (76) less one.
        WarnCase{std::string(100, 'w'), std::string(75, 'w')}));

TEST_F(ConsoleRun, TheErrorCodeLineStandsBetweenBlankLines) {
  int32_t code = 12;
  ERRMSH(nullptr, record, &code);
  ASSERT_GE(host.out.size(), 3u);
  EXPECT_EQ(host.out[0], "");
  EXPECT_EQ(host.out[1], " [Error Code:   12]");
  EXPECT_EQ(host.out[2], "");
}

}  // namespace
