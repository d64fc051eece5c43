// @TABLE output through GO: rows and columns of a dense derived set, blocks
// of columns that fit the line, blank cells of a sparse set, and the
// refusal of sets of more than 16 index positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "engine/solve/writetable.h"

namespace {

using namespace enginetest;

// The lines from the first that starts with `first` up to the solution report.
std::vector<std::string> tableLines(const std::vector<std::string> &lines, const std::string &first, int count) {
  const int at = findLine(lines, first);
  if (at < 0) return {};
  return std::vector<std::string>(lines.begin() + at, lines.begin() + std::min<int>(at + count, lines.size()));
}

class Tables : public EngineTest {};

TEST_F(Tables, AttributeOfADenseDerivedSet) {
  const auto lines = run(
      "MODEL:\nSETS:\n R /R1..R3/;\n C /C1..C4/;\n RC(R, C): X;\nENDSETS\nDATA:\n"
      " X = 1 2 3 4 5 6 7 8 9 10 11 12.5;\nENDDATA\nMIN = Z; Z >= 1;\nDATA:\n @TEXT() = @TABLE(X);\nENDDATA\nEND\n"
      "TERSE\nGO\nQUIT\n");
  // Columns as wide as the longest value (12.5) and two blanks; labels as
  // wide as the longest row name.
  EXPECT_EQ(tableLines(lines, "         C1    C2    C3    C4", 4),
            (std::vector<std::string>{"         C1    C2    C3    C4", "   R1     1     2     3     4",
                                      "   R2     5     6     7     8", "   R3     9    10    11  12.5"}))
      << ::testing::PrintToString(lines);
}

TEST_F(Tables, ColumnsComeInBlocksThatFitTheLine) {
  std::string members;
  for (int k = 1; k <= 12; ++k) members += (k < 10 ? " COLUMNNAME0" : " COLUMNNAME") + std::to_string(k);
  const auto lines = run("MODEL:\nSETS:\n P /" + members +
                         "/;\nENDSETS\nMIN = Z; Z >= 1;\nDATA:\n @TEXT() = @TABLE(P);\nENDDATA\nEND\nTERSE\nGO\nQUIT\n");
  const std::string cell(13, ' ');  // 14 columns wide: 5 fit in 76
  const std::vector<std::string> expected = {
      "     COLUMNNAME01  COLUMNNAME02  COLUMNNAME03  COLUMNNAME04  COLUMNNAME05",
      "   " + cell + "X" + cell + "X" + cell + "X" + cell + "X" + cell + "X",
      "",
      "     COLUMNNAME06  COLUMNNAME07  COLUMNNAME08  COLUMNNAME09  COLUMNNAME10",
      "   " + cell + "X" + cell + "X" + cell + "X" + cell + "X" + cell + "X",
      "",
      "     COLUMNNAME11  COLUMNNAME12",
      "   " + cell + "X" + cell + "X"};
  EXPECT_EQ(tableLines(lines, expected[0], 8), expected) << ::testing::PrintToString(lines);
}

TEST_F(Tables, SparseMembersShowBlankCellsAndWideSetsAreRefused) {
  const auto lines = run(
      "MODEL:\nSETS:\n P /A B C/;\n L(P, P) | &1 #LT# &2;\nENDSETS\nMIN = Z; Z >= 1;\nDATA:\n @TEXT() = @TABLE(L);\n"
      "ENDDATA\nEND\nTERSE\nGO\nQUIT\n");
  EXPECT_EQ(tableLines(lines, "      A  B  C", 4),
            (std::vector<std::string>{"      A  B  C", "   A     X  X", "   B        X", "   C"}))
      << ::testing::PrintToString(lines);
  std::string parents = "P";
  for (int k = 2; k <= 17; ++k) parents += ", P";
  const auto wide = run("MODEL:\nSETS:\n P /A/;\n W(" + parents +
                        "): X;\nENDSETS\nMIN = Z; Z >= 1;\nDATA:\n @TEXT() = @TABLE(X);\n @TEXT() = @TABLE(P);\n"
                        "ENDDATA\nEND\nTERSE\nGO\nQUIT\n");
  const int refused = findLine(wide, " [Error Code:  238]");
  ASSERT_GE(refused, 0) << ::testing::PrintToString(wide);
  EXPECT_EQ(findLine(wide, "  a dimension of: 16"), refused + 3);
  EXPECT_GE(findLine(wide, "     A", refused), 0) << ::testing::PrintToString(wide);  // the run went on
}

TEST(TableSteps, OdometerStepsAndJumps) {
  // Places 1..3 of sizes 2, 3, 2 (arrays 1-based).
  const int32_t size[] = {0, 2, 3, 2};
  int32_t cur[] = {0, 1, 1, 1};
  int32_t stepped[] = {0, 1, 1, 1};
  for (int k = 1; k < 12; ++k) {
    EXPECT_TRUE(telvar::INCREMENTTUPLE(stepped, size, 3));
    int32_t jumped[] = {0, 1, 1, 1};
    EXPECT_TRUE(telvar::INCREMENTTUPLEBY(jumped, size, 3, k));
    EXPECT_EQ(std::vector<int32_t>(jumped + 1, jumped + 4), std::vector<int32_t>(stepped + 1, stepped + 4)) << k;
  }
  EXPECT_FALSE(telvar::INCREMENTTUPLE(stepped, size, 3));
  EXPECT_EQ(std::vector<int32_t>(stepped + 1, stepped + 4), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_FALSE(telvar::INCREMENTTUPLEBY(cur, size, 3, 12));
}

}  // namespace
