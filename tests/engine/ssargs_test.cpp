// The @OLE argument forms against a workbook made here: defaults, the
// count rules, and one range split into one column block per object group.
#include <stdlib.h>
#include <xlsxwriter.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "linkargs_fixture.h"
#include "engine/data/ssargs.h"
#include "engine/data/telvxl3.h"

namespace {

using namespace enginetest;
using namespace telvar;
namespace fs = std::filesystem;

// Each test gets its own compiled model and a workbook in a new temporary folder, which is removed
// again afterwards.
class SsArgs : public LinkArgsTest {
 protected:
  void SetUp() override {
    LinkArgsTest::SetUp();
    setModel({"MODEL:", "SETS:", " ITEMS /A, B, C/: X;", " DAYS /MO, TU/;", " PAIRS(ITEMS, DAYS);", "ENDSETS",
              "MAX = @SUM(ITEMS(i): X(i));", "END"});
    ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
    std::string pattern = (fs::temp_directory_path() / "telvss-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    book_ = folder_ + "/book.xlsx";
    lxw_workbook *wb = workbook_new(book_.c_str());
    workbook_add_worksheet(wb, "Data");
    // R3 spans columns B to D and R2 only B and C, both over rows 2 to 4, so the three columns the
    // tests ask for fit R3 but not R2.
    workbook_define_name(wb, "R3", "=Data!$B$2:$D$4");
    workbook_define_name(wb, "R2", "=Data!$B$2:$C$4");
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  void TearDown() override {
    XLXEXIT(&ctx().xlxHandle);
    fs::remove_all(folder_);
    LinkArgsTest::TearDown();
  }
  void given(std::vector<std::string> texts) {
    // The workbook path differs from run to run, so the tables write BOOK and the real path goes
    // in here.
    for (std::string &s : texts)
      if (s == "BOOK") s = book_;
    setTexts(texts);
  }

  std::string folder_, book_;
};

TEST_F(SsArgs, GroupsDefaultsAndOneRangeSplit) {
  using Texts = std::vector<std::string>;
  const int32_t items = number("ITEMS"), days = number("DAYS"), pairs = number("PAIRS"), x = number("X");
  // A derived set of dimension 2 (as EXPANDARGLIST gives it) and an attribute.
  const int32_t numbers[] = {items, days, x}, codes[] = {12, 12, 4}, owners[] = {pairs, pairs, x},
                classes[] = {5, 5, 0};
  // Three entries form two groups: ITEMS and DAYS belong to PAIRS, X stands alone. After the
  // workbook there may be no text, one per group (2), one per entry (3) or a single range cut up
  // by columns; four are refused. From R3, PAIRS takes B and C, and X takes D. A missing or empty
  // group text becomes the owner's name.
  struct Case {
    const char *what;
    int32_t direction;
    Texts texts;
    int32_t result;
    Texts expected;
  } cases[] = {
      {"no workbook open", 0, {}, kSsNoWorkbook, {}},
      {"workbook only: a range per group", 0, {"BOOK"}, kSsDone, {"BOOK", "PAIRS", "X"}},
      {"a text per group, one left empty", 0, {"BOOK", "P", ""}, kSsDone, {"BOOK", "P", "X"}},
      {"a text per entry", 0, {"BOOK", "A", "B", "C"}, kSsDone, {"BOOK", "A", "B", "C"}},
      {"one text too many", 0, {"BOOK", "A", "B", "C", "D"}, kSsBadCount, {}},
      {"one range of 3 columns", 0, {"BOOK", "R3"}, kSsDone, {"BOOK", "Data!$B$2:$C$4", "Data!$D$2:$D$4"}},
      {"one range read in", -1, {"BOOK", "R3"}, kSsDone, {"BOOK", "Data!$B$2:$C$4", "Data!$D$2:$D$4"}},
      {"one range of 2 columns", 0, {"BOOK", "R2"}, kSsColumnCount, {}},
      {"an unknown range", 0, {"BOOK", "NOSUCH"}, kSsNoRange, {}},
      {"a range text too long", 0, {"BOOK", std::string(300, 'R')}, kSsNoRange, {}},
      {"a missing workbook", 0, {folder_ + "/none.xlsx", "R3"}, kSsOpenFailed, {}},
  };
  for (const Case &c : cases) {
    given(c.texts);
    const Texts before = linkTexts(ctx(), texts_);
    int32_t groups = -1, result = -1;
    SSARGS4(ctx().work, ctx(), c.direction, 3, texts_, numbers, codes, owners, classes, groups, result);
    EXPECT_EQ(result, c.result) << c.what;
    // The group count comes back even when the arguments are refused; the -1 set above shows up if
    // a call leaves it unwritten.
    EXPECT_EQ(groups, 2) << c.what;
    Texts expected = c.expected;
    for (std::string &s : expected)
      if (s == "BOOK") s = book_;
    // A refused call must leave the texts exactly as given, so failures compare with the copy
    // taken before the call.
    EXPECT_EQ(linkTexts(ctx(), texts_), result == kSsDone ? expected : before) << c.what;
  }
  given({"BOOK", "R2"});
  int32_t groups = 0, result = 0;
  SSARGS4(ctx().work, ctx(), 0, 3, texts_, numbers, codes, owners, classes, groups, result);
  // On a column mismatch errNum2 carries the 3 columns needed, not the 2 that R2 has, and
  // errorText starts with the range's name.
  EXPECT_EQ(ctx().errNum2, 3);
  EXPECT_EQ(std::string(ctx().errorText, 2), "R2");
  // Read in through one range, a derived set after the first entry cannot
  // take its share of the columns.
  const int32_t later[] = {x, items, days}, laterCodes[] = {4, 12, 12}, laterOwners[] = {x, pairs, pairs},
                laterClasses[] = {0, 5, 5};
  given({"BOOK", "R3"});
  SSARGS4(ctx().work, ctx(), -1, 3, texts_, later, laterCodes, laterOwners, laterClasses, groups, result);
  EXPECT_EQ(result, kSsBadCount);
  // The texts are not set again, so this call relies on the refusal above leaving R3 in place.
  // With direction 0 the order X, ITEMS, DAYS is accepted: X gets column B, PAIRS gets C and D.
  SSARGS4(ctx().work, ctx(), 0, 3, texts_, later, laterCodes, laterOwners, laterClasses, groups, result);
  EXPECT_EQ(result, kSsDone);
  EXPECT_EQ(linkTexts(ctx(), texts_), (Texts{book_, "Data!$B$2:$B$4", "Data!$C$2:$D$4"}));
}

// A single set takes up to two texts after the workbook. An absent or empty first one becomes the
// set's name, the second is kept as given, a third is a bad count, and an empty list fails the
// link.
TEST_F(SsArgs, SetMembersTakeTheSetsNameOrOneRange) {
  const int32_t pairs = number("PAIRS");
  struct Case {
    std::vector<std::string> texts;
    int32_t result;
    std::vector<std::string> expected;
  } cases[] = {
      {{"BOOK"}, kSsDone, {"BOOK", "PAIRS"}},
      {{"BOOK", "R"}, kSsDone, {"BOOK", "R"}},
      {{"BOOK", "", "D"}, kSsDone, {"BOOK", "PAIRS", "D"}},
      {{"BOOK", "A", "B", "C"}, kSsBadCount, {}},
      {{}, kSsLinkFailed, {}},
  };
  for (const Case &c : cases) {
    given(c.texts);
    const std::vector<std::string> before = linkTexts(ctx(), texts_);
    int32_t result = -1;
    SSARGS(ctx().work, ctx(), 1, 0, texts_, pairs, nullptr, nullptr, 0, result);
    EXPECT_EQ(result, c.result);
    std::vector<std::string> expected = c.expected;
    for (std::string &s : expected)
      if (s == "BOOK") s = book_;
    EXPECT_EQ(linkTexts(ctx(), texts_), result == kSsDone ? expected : before);
  }
}

}  // namespace
