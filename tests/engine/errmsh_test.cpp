// Numbered messages on a fake host: the code line, the texts, the host's
// error service told once without the code line, the once-per-solve codes,
// 83 reported as 70, codes of 9999 and above, the silent output level and
// the second copy while output is diverted.
#include "engine_fixture.h"

#include <cstring>

namespace enginetest {
namespace {

// Raises message codes directly through ERRMSH and checks both places they reach: the lines of a
// diverted log and the calls recorded by the fake host. Each raise() writes a log of its own, but
// the recorded errors and the context's fields carry over from one raise() to the next within a
// test. Tests therefore set fields such as errNum1 beforehand and count host errors cumulatively.
// One test goes through run() instead, so that a script can divert the output.
class Messages : public EngineTest {
 protected:
  // Raises the codes with the log as the output; the log's lines.
  std::vector<std::string> raise(std::initializer_list<int32_t> codes) {
    const std::string log = testPath("msg" + std::to_string(++count_) + ".log");
    int32_t status = -1;
    DVRTOUT(record(), log.c_str(), &status);
    EXPECT_EQ(status, 0);
    for (int32_t code : codes) telvar::ERRMSH(ctx(), code);
    RVRTOUT(record());
    return splitLines(readFile(log));
  }
  int count_ = 0;
};

TEST_F(Messages, InvalidCommandLinesAndTheHostsCopy) {
  telvar::setTextArg(ctx().messageText, "FOO");
  const auto lines = raise({117});
  // A blank line comes first, so the code line is at index 1 and the text starts at index 3; later
  // tests index the log by these positions.
  const std::vector<std::string> want = {"", " [Error Code:  117]", "", " Invalid command: FOO",
                                         " Type 'COM' to see valid commands.", "", ""};
  EXPECT_EQ(lines, want);
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 117);
  EXPECT_EQ(fakeHost().errors[0].text,
            " Invalid command: FOO\r\n Type 'COM' to see valid commands.\r\n\r\n\r\n");
}

TEST_F(Messages, Code83IsReportedAs70) {
  const auto lines = raise({83});
  EXPECT_EQ(lines[1], " [Error Code:   70]");
  EXPECT_EQ(lines[3], " Subscript out of range on attribute:");
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 70);
}

TEST_F(Messages, SeriousErrorsAndCodesWithoutText) {
  const auto lines = raise({10000, 123456, 265, -5, 9});
  EXPECT_EQ(findLine(lines, " [Error Code:10000]"), 1);
  // The code field is five characters wide: 10000 just fills it, while 123456 does not fit and is
  // shown as asterisks. The host still receives the full number.
  EXPECT_TRUE(hasLine(lines, " [Error Code:*****]"));
  EXPECT_TRUE(hasLine(lines, " [Error Code:  265]"));
  EXPECT_TRUE(hasLine(lines, " [Error Code:   -5]"));
  ASSERT_EQ(fakeHost().errors.size(), 5u);
  EXPECT_EQ(fakeHost().errors[0].number, 10000);
  EXPECT_EQ(fakeHost().errors[1].number, 123456);
  EXPECT_EQ(fakeHost().errors[1].text, fakeHost().errors[0].text);
  EXPECT_NE(fakeHost().errors[0].text.find("serious error"), std::string::npos);
  // Entries 2 to 4 belong to 265, -5 and 9: a code without text is still reported to the host,
  // with an empty string.
  for (int k = 2; k < 5; ++k) EXPECT_EQ(fakeHost().errors[static_cast<std::size_t>(k)].text, "");
  // A code without text: the code line between its blank lines only.
  const int at = findLine(lines, " [Error Code:    9]");
  ASSERT_GE(at, 0);
  // With the code line at index `at`, a size of at + 2 leaves room for exactly one more line, the
  // closing blank one.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(at + 2));
}

TEST_F(Messages, SilentOutputLevelTellsNobody) {
  // Level 3 silences even 9999, in the log and towards the host alike; level 2 still lets a
  // message through to both.
  ctx().opt.TERSEO = 3;
  EXPECT_TRUE(raise({5, 117, 9999}).empty());
  EXPECT_TRUE(fakeHost().errors.empty());
  ctx().opt.TERSEO = 2;
  EXPECT_FALSE(raise({5}).empty());
  EXPECT_EQ(fakeHost().errors.size(), 1u);
}

TEST_F(Messages, OncePerSolveCodes) {
  // The codes share one allowance: the first 73 uses it up, so the second 73 and the 90 are
  // dropped. Clearing onceCount lets one more through, which brings the total to 2.
  raise({73, 73, 90});
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 73);
  ctx().onceCount = 0;  // a new solve begins
  raise({73});
  EXPECT_EQ(fakeHost().errors.size(), 2u);
  // 69 with a negative argument shows 172's text and is not limited.
  ctx().errNum1 = -1;
  const auto lines = raise({69, 69});
  // Both 69s are reported, taking the total from 2 to 4.
  EXPECT_EQ(fakeHost().errors.size(), 4u);
  EXPECT_TRUE(hasLine(lines, "  Internal solver error.  Contact QUORV Systems."));
}

TEST_F(Messages, DivertedOutputGetsTheMessageTwiceAndTheHostOnce) {
  fakeHost().script = "DIVERT x.txt\nZZ\nQUIT\n";
  const auto lines = run(fakeHost().script);
  // The script's relative file name resolves in the folder that SetUp changed into, so the test
  // can open it by the same name.
  const auto diverted = splitLines(readFile("x.txt"));
  EXPECT_TRUE(hasLine(diverted, " Invalid command: ZZ"));
  EXPECT_TRUE(hasLine(lines, " Invalid command: ZZ"));
  EXPECT_EQ(fakeHost().errors.size(), 1u);
}

TEST_F(Messages, FieldsTextsAndArguments) {
  ctx().errNum1 = 64;
  ctx().errNum2 = 200;
  ctx().modelLines = 7;
  ctx().errNum2 = 12;
  auto lines = raise({54, 4});
  EXPECT_TRUE(hasLine(lines, " Error (*) reading spreadsheet."));
  EXPECT_TRUE(hasLine(lines, " Valid lines are 1 to     7. Type 'ALL' to reference all lines."));
  ctx().modelLines = 0;
  ctx().errNum1 = 64;
  ctx().errNum2 = 200;
  lines = raise({106, 5, 128});
  EXPECT_TRUE(hasLine(lines, " Minimum and maximum values for width are:   64  200"));
  EXPECT_TRUE(hasLine(lines, "  There is no current model."));
  // hasLine compares whole lines, so spacing counts: here 200 follows "and" with no space between.
  EXPECT_TRUE(hasLine(lines, " The parameter index must be between 1 and200."));
  // errNum1 decides the function part of 222: 0 leaves it out, 2 names @RANGEU(), and 5 keeps the
  // heading without that name.
  ctx().errNum1 = 0;
  lines = raise({222});
  EXPECT_TRUE(hasLine(lines, "  A variable or row reference argument was expected"));
  EXPECT_FALSE(hasLine(lines, "  for the following function:"));
  ctx().errNum1 = 2;
  lines = raise({222});
  EXPECT_TRUE(hasLine(lines, "     @RANGEU()"));
  ctx().errNum1 = 5;
  lines = raise({222});
  EXPECT_TRUE(hasLine(lines, "  for the following function:"));
  EXPECT_FALSE(hasLine(lines, "     @RANGEU()"));
  lines = raise({77});
  EXPECT_TRUE(hasLine(lines, " Arithmetic error generating model."));
  ctx().badNumberCount = 3;
  lines = raise({234});
  EXPECT_TRUE(hasLine(lines, "3 large number(s) were truncated to a value of: 1e+307"));
}

TEST_F(Messages, ExecutionErrorsPointAtTheirLine) {
  // The pointer to the line needs a nonzero execLine and a model that is not hidden; the two
  // raises after the first each break one of these conditions.
  ctx().execLine = 12;
  auto lines = raise({85});
  EXPECT_TRUE(hasLine(lines, "  The error occurred on or near the following line:"));
  ctx().hiddenModel = 1;
  lines = raise({85});
  EXPECT_FALSE(hasLine(lines, "  The error occurred on or near the following line:"));
  ctx().hiddenModel = 0;
  ctx().execLine = 0;
  lines = raise({85});
  EXPECT_FALSE(hasLine(lines, "  The error occurred on or near the following line:"));
  // Entry 0 is from the first raise, the only one of the three made with the pointer text.
  EXPECT_EQ(fakeHost().errors[0].text, " Stack overflow. Expression too complex.\r\n\r\n"
                                       "  The error occurred on or near the following line:\r\n\r\n");
}

TEST_F(Messages, OptionRangesOfCode129) {
  // errNum1 picks the option whose range is shown: 22 has both bounds, 10 has no upper limit, and
  // 1 switches to the wording for decimal values.
  ctx().errNum1 = 22;  // LINLEN
  auto lines = raise({129});
  EXPECT_TRUE(hasLine(lines, "  The parameter value is not valid."));
  EXPECT_TRUE(hasLine(lines, "  An integer value was expected in the range of:"));
  EXPECT_TRUE(hasLine(lines, " 64 to 200"));
  ctx().errNum1 = 10;  // TIMLIM
  lines = raise({129});
  EXPECT_TRUE(hasLine(lines, " 0 to +inf."));
  ctx().errNum1 = 1;  // ILFTOL
  lines = raise({129});
  EXPECT_TRUE(hasLine(lines, "  A decimal value was expected in the range of:"));
  EXPECT_TRUE(hasLine(lines, "    1e-16 to +inf."));
}

TEST_F(Messages, EveryCodePrintsItsCodeLine) {
  for (int32_t code = 0; code <= 263; ++code) {
    const auto lines = raise({code});
    // onceCount is not cleared between the raises, so 73 spends the shared allowance on the way up
    // and these three later codes write nothing at all.
    if (code == 90 || code == 109 || code == 172) {  // 73 came first
      EXPECT_TRUE(lines.empty()) << code;
      continue;
    }
    char want[32];
    std::snprintf(want, sizeof want, " [Error Code:%5d]", code == 83 ? 70 : code);
    ASSERT_GE(lines.size(), 3u) << code;
    EXPECT_EQ(lines[1], want);
  }
  // Codes 0 to 263 make 264 raises; less the three silent ones, the host is told 261 times, codes
  // without text included.
  EXPECT_EQ(fakeHost().errors.size(), 264u - 3u);  // 73, 90 and 109 after the first of the four
}

}  // namespace
}  // namespace enginetest
