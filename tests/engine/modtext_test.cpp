// The model text store: reading model lines (end lines, the listing prefix,
// the row-oriented syntax, the host's script ending early, memory running
// out), LOOK and its width limit, DEL, ALT, the line inserter, the
// compile-error display and the model line of execution errors.
#include <filesystem>
#include <fstream>

#include "textstore_fixture.h"

namespace enginetest {
namespace {

using ModelText = TextStoreTest;
using V = std::vector<std::string>;

TEST_F(ModelText, LookAllListsTheFramedNumberedModel) {
  const auto lines =
      commands("MODEL\nMAX = 2*X + 3*Y;\n12]X + Y <= 4;\nEND\nLOOK ALL\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"MAX = 2*X + 3*Y;", "X + Y <= 4;"}));
  EXPECT_EQ(ctx().rowSyntax, 0);
  const int at = findLine(lines, "  MODEL:");
  ASSERT_GE(at, 1);
  EXPECT_EQ(lines[at - 1], "");
  EXPECT_EQ(V(lines.begin() + at + 1, lines.begin() + at + 5),
            (V{"   1]MAX = 2*X + 3*Y;", "   2]X + Y <= 4;", "  END", ""}));
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(ModelText, PartialRangesAreNotFramedAndNumbersTakeTheWidthOfTheLast) {
  std::string script = "MODEL\n";
  for (int k = 1; k <= 12; ++k) script += "L" + std::to_string(k) + ";\n";
  script += "END\nLOOK 9 10\nQUIT\n";
  const auto lines = commands(script);
  EXPECT_FALSE(hasLine(lines, "  MODEL:"));
  EXPECT_TRUE(hasLine(lines, "    9]L9;"));
  EXPECT_TRUE(hasLine(lines, "   10]L10;"));
  EXPECT_FALSE(hasLine(lines, "  END"));
}

struct EndCase {
  const char *line;
  bool ends;
};

TEST_F(ModelText, EndLinesInAnyCaseAndSpacing) {
  const EndCase cases[] = {{"end", true},   {"  End  ", true}, {"E N D", true},  {"e nD", true},
                           {"END X", false}, {"ENDX", false},  {"END;", false}, {"EN", false}};
  for (const EndCase &c : cases) {
    fakeHost().errors.clear();
    commands(std::string("MODEL\nA;\n") + c.line + "\nB;\nEND\nQUIT\n");
    if (c.ends) {
      EXPECT_EQ(modelText(), (V{"A;"})) << c.line;
      // The lines after it are commands now: "B;" and "END" are not.
      EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{117, 117})) << c.line;
    } else {
      EXPECT_EQ(modelText(), (V{"A;", c.line, "B;"})) << c.line;
      EXPECT_TRUE(errorNumbers().empty()) << c.line;
    }
  }
}

struct PrefixCase {
  const char *typed;
  const char *stored;
};

TEST_F(ModelText, TheListingNumberPrefixIsDropped) {
  const PrefixCase cases[] = {{"12]X = 1;", "X = 1;"},
                              {"  7]  Y = 2;", "  Y = 2;"},
                              {"3*X + 2*Y >= 1;", "3*X + 2*Y >= 1;"},
                              {"]X = 1;", "]X = 1;"},
                              {"1 2]X;", "1 2]X;"},
                              {"A1]X;", "A1]X;"},
                              {"12]", ""},
                              {" 5]   ", ""}};
  for (const PrefixCase &c : cases) {
    commands(std::string("MODEL\n") + c.typed + "\nEND\nQUIT\n");
    EXPECT_EQ(modelText(), (V{c.stored})) << c.typed;
  }
}

TEST_F(ModelText, RowSyntaxKeepsTheCommandLineAndEndAndListsWithoutNumbers) {
  const auto lines = commands("MAX 2X + 3Y\nST\nX < 4\nend\nINT X\nLOOK ALL\nQUIT\n");
  EXPECT_EQ(ctx().rowSyntax, 1);
  EXPECT_EQ(modelText(), (V{"MAX 2X + 3Y", "ST", "X < 4", "end", "INT X"}));
  EXPECT_FALSE(hasLine(lines, "  MODEL:"));
  EXPECT_FALSE(hasLine(lines, "  END"));
  EXPECT_TRUE(hasLine(lines, " MAX 2X + 3Y"));
  EXPECT_TRUE(hasLine(lines, " INT X"));
  // Extending a row-oriented model stores no end line; MODEL starts over in
  // the modeling language.
  commands("EXT\nY < 2\nEND\nQUIT\n");
  EXPECT_EQ(modelText().back(), "Y < 2");
  commands("MODEL: MAX = X;\nEND\nQUIT\n");
  EXPECT_EQ(ctx().rowSyntax, 0);
  EXPECT_EQ(modelText(), (V{"MODEL: MAX = X;"}));
}

TEST_F(ModelText, TheHostsScriptEndingEndsTheModelWithTheLinesRead) {
  commands("MODEL\nA;\nB;\n");
  EXPECT_EQ(modelText(), (V{"A;", "B;"}));
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(ModelText, EmptyLinesFromAFileAreStoredAndHandedToTheHost) {
  std::ofstream(testPath("m.txt")) << "MODEL:\n\n\n\nEND\n";
  commands("TAKE " + testPath("m.txt") + "\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"", "", ""}));
  int32_t size = 0;
  GETMODELSIZE(nullptr, record(), &size);
  EXPECT_EQ(size, 7);
  char buffer[16];
  GETMODEL(nullptr, record(), buffer);
  EXPECT_EQ(std::string(buffer, 7), std::string("\r\n\r\n\r\n") + '\0');
}

TEST_F(ModelText, SavedListingsReadBackWithTake) {
  const std::string file = testPath("plain.tlv");
  commands("MODEL\nA = 1;\n  B = 2;\n12]\nEND\nSAVE " + file + "\nQUIT\n");
  EXPECT_EQ(splitLines(readFile(file)), (V{"  MODEL:", "   1]A = 1;", "   2]  B = 2;", "   3]", "  END"}));
  commands("MODEL\nZ;\nEND\nTAKE " + file + "\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"A = 1;", "  B = 2;", ""}));
  // A row-oriented model is saved without frame and numbers.
  const std::string rows = testPath("rows.tlv");
  commands("MIN X\nST\nX > 1\nEND\nSAVE " + rows + "\nQUIT\n");
  EXPECT_EQ(splitLines(readFile(rows)), (V{" MIN X", " ST", " X > 1", " END"}));
  // Its lines come back with the blank of the listing in front.
  commands("TAKE " + rows + "\nQUIT\n");
  EXPECT_EQ(modelText(), (V{" MIN X", " ST", " X > 1", "END"}));
  EXPECT_EQ(ctx().rowSyntax, 1);
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(ModelText, SaveWritesLinesWiderThanTheTerminalWhole) {
  // A comment wider than the default terminal (76 columns) is written whole,
  // and no message text goes into the file.
  const std::string comment = "! " + std::string(102, 'c');
  const std::string file = testPath("wide.tlv");
  commands("MODEL\nMAX = 3*X;\n" + comment + "\nX <= 700;\nEND\nSAVE " + file + "\nQUIT\n");
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_EQ(splitLines(readFile(file)),
            (V{"  MODEL:", "   1]MAX = 3*X;", "   2]" + comment, "   3]X <= 700;", "  END"}));
  commands("MODEL\nZ;\nEND\nTAKE " + file + "\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"MAX = 3*X;", comment, "X <= 700;"}));
}

TEST_F(ModelText, ARefusedSaveLeavesTheExistingFileAsItWas) {
  // A hidden model's line must fit the scrambler's buffer: the refusal is
  // shown on the screen and the file keeps its old text.
  const std::string file = testPath("kept.tlv");
  std::ofstream(file) << "old text\n";
  const auto lines = commands("MODEL\nA = 1;\n! " + std::string(196, 'w') +
                              "\nEND\nHIDE pw1\npw1\nSAVE " + file + "\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{113}));
  EXPECT_TRUE(hasLine(lines, " LOOK/SAVE failed ... the following line is too long:       2"));
  EXPECT_EQ(readFile(file), "old text\n");
  // Nothing of the attempt is left beside it.
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::absolute(file).parent_path()))
    entries += e.path().filename().string().rfind(file, 0) == 0 ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(ModelText, OverlengthLinesAreRefusedWholeNotReadInPieces) {
  // A file line may hold 200 characters (a CR before the line end aside),
  // a line of the host's script 202: a longer one is refused with error 3
  // and reading goes on after it, never with its pieces as lines.
  const std::string fits(200, 'f');
  const std::string member = std::string(195, 'x') + " ABCDEFGH";
  std::ofstream(testPath("long.tlv")) << "MODEL:\n" << fits << "\r\n" << member << "\nB;\nEND\n";
  commands("TAKE " + testPath("long.tlv") + "\nQUIT\n");
  EXPECT_EQ(modelText(), (V{fits, "B;"}));
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{3}));
  fakeHost().errors.clear();
  commands("MODEL\nA;\n" + std::string(202, 'h') + "\n" + std::string(240, 'o') + "\nC;\nEND\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"A;", std::string(202, 'h'), "C;"}));
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{3}));
}

TEST_F(ModelText, ManyLinesGrowBothBlocksAndEveryCommandCutsThem) {
  std::string script = "MODEL\n";
  for (int k = 1; k <= 600; ++k) script += "ROW" + std::to_string(k) + " = " + std::to_string(k) + ";\n";
  commands(script + "END\nQUIT\n");
  ASSERT_EQ(ctx().modelLines, 600);
  EXPECT_EQ(modelText()[599], "ROW600 = 600;");
  const int32_t end = telvar::IntBlock(work_.data(), ctx().blocks, ctx().lineIndexBlock).get(601);
  EXPECT_GE(ctx().textSize, end);
  EXPECT_LT(ctx().textSize, end + 8);
  EXPECT_GE(ctx().indexSize, 602);
  EXPECT_LT(ctx().indexSize, 604);
}

TEST_F(ModelText, RunningOutOfMemoryKeepsTheLinesStored) {
  resizeWork(4000);
  std::string script = "MODEL\n";
  for (int k = 1; k <= 400; ++k) script += std::string(60, 'A') + ";\n";
  commands(script + "END\nQUIT\n");
  ASSERT_FALSE(errorNumbers().empty());
  EXPECT_EQ(errorNumbers().front(), 0);
  EXPECT_GT(ctx().modelLines, 10);
  EXPECT_LT(ctx().modelLines, 400);
  EXPECT_EQ(modelText()[0], std::string(60, 'A') + ";");
}

TEST_F(ModelText, LinesWiderThanTheTerminalStopLook) {
  // With LINLEN 76 a line number field of 4 leaves 71 characters.
  const std::string fits(71, 'F');
  const std::string wide(72, 'W');
  auto lines = commands("MODEL\n" + fits + "\n" + wide + "\nEND\nLOOK 1\nLOOK ALL\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, "   1]" + fits));
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{113}));
  EXPECT_TRUE(hasLine(lines, " LOOK/SAVE failed ... the following line is too long:       2"));
  EXPECT_FALSE(hasLine(lines, "  END"));
  fakeHost().errors.clear();
  lines = commands("WIDTH 200\nLOOK ALL\nQUIT\n");
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_TRUE(hasLine(lines, "   2]" + wide));
}

TEST_F(ModelText, DelRemovesARangeAndClampsIt) {
  std::string script = "MODEL\n";
  for (int k = 1; k <= 10; ++k) script += "L" + std::to_string(k) + "\n";
  commands(script + "END\nDEL 3 5\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"L1", "L2", "L6", "L7", "L8", "L9", "L10"}));
  commands("DEL 6 7\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"L1", "L2", "L6", "L7", "L8"}));
  commands("DEL 1\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"L2", "L6", "L7", "L8"}));
  // A first line beyond the last is refused by the range reader (error 4);
  // a second one beyond it leaves the range at its first line.
  commands("DEL 8 20\n");
  EXPECT_EQ(errorNumbers().front(), 4);
  EXPECT_EQ(ctx().modelLines, 4);
  commands("DEL 4 20\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"L2", "L6", "L7"}));
  telvar::DELINE(ctx(), 3, 20);
  EXPECT_EQ(modelText(), (V{"L2", "L6"}));
  const int32_t end = telvar::IntBlock(work_.data(), ctx().blocks, ctx().lineIndexBlock).get(3);
  EXPECT_EQ(end, 5);
  EXPECT_LT(ctx().textSize, 16);
}

TEST_F(ModelText, AltReplacesEveryOccurrenceWithoutRegardToCase) {
  commands("MODEL\nx + X = 1;\nabYAB;\nq\nz;\nEND\nQUIT\n");
  auto lines = commands("ALT 1 3 'x'y'\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"y + y = 1;", "abYAB;", "q", "z;"}));
  const int at = findLine(lines, "   1]y + y = 1;");
  ASSERT_GE(at, 1);
  EXPECT_EQ(lines[at - 1], "");
  EXPECT_EQ(lines[at + 1], "");
  commands("ALT 2 'ab''\nALT 3 'Q''\nALT 4 \"z\"w'z\"\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"y + y = 1;", "Y;", "q", "w'z;"}));
  EXPECT_TRUE(errorNumbers().empty());
  // Lines keep their text when the change would not fit the work space.
  commands("MODEL\n" + std::string(150, 'a') + "\nEND\nALT 1 'a'aa'\nQUIT\n");
  EXPECT_EQ(modelText(), (V{std::string(150, 'a')}));
}

TEST_F(ModelText, MalformedAltArgumentsAreDisregarded) {
  const char *const cases[] = {"ALT 1 'x'y\n", "ALT 1 ''y'\n", "ALT 1 x y\n", "ALT 1 'x\n"};
  for (const char *c : cases) {
    fakeHost().errors.clear();
    commands(std::string("MODEL\nx;\nEND\n") + c + "QUIT\n");
    EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{61})) << c;
    EXPECT_EQ(modelText(), (V{"x;"})) << c;
  }
}

TEST_F(ModelText, InsertedLinesShiftTheRestOrAppend) {
  commands("MODEL\nBB\nCC\nEND\nQUIT\n");
  int32_t result = -1;
  telvar::INSRTL(ctx(), "AAA", 3, 1, result);
  EXPECT_EQ(result, 0);
  // The line index was cut to one free entry, which the first insertion used.
  telvar::INSRTL(ctx(), "D", 1, 4, result);
  EXPECT_EQ(result, 2);
  int32_t entries = ctx().modelLines + 2, status = 0;
  telvar::setblk(telvar::kTypeInt, entries, work_.data(), ctx().blocks, ctx().lineIndexBlock, status);
  ctx().indexSize = entries;
  telvar::INSRTL(ctx(), "D", 1, 4, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(modelText(), (V{"AAA", "BB", "CC", "D"}));
  const struct {
    int32_t n, k, want;
  } bad[] = {{0, 1, 1}, {1, 0, 1}, {1, 6, 1}};
  for (const auto &b : bad) {
    telvar::INSRTL(ctx(), "X", b.n, b.k, result);
    EXPECT_EQ(result, b.want);
  }
  EXPECT_EQ(modelText(), (V{"AAA", "BB", "CC", "D"}));
}

TEST_F(ModelText, CompileErrorDisplayPointsAtTheColumn) {
  const std::string buffer = std::string("\0\x05\x00\0", 4) + " X = 1 +;" + std::string("\0\x06\x00\0", 4) + " Y = 2;";
  std::memcpy(ctx().KTEXT, buffer.data(), buffer.size());
  ctx().KLEN = static_cast<int32_t>(buffer.size());
  const std::string log = testPath("pt.log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  // Column of the "+" of line 5 and of the "Y" of line 6.
  telvar::PT2ERR(ctx(), ctx().screenOutput, 12);
  telvar::PT2ERR(ctx(), ctx().screenOutput, 19);
  ctx().hiddenModel = 1;
  telvar::PT2ERR(ctx(), ctx().screenOutput, 12);
  RVRTOUT(record());
  EXPECT_EQ(splitLines(readFile(log)), (V{"      5]  X = 1 +;", std::string(16, ' ') + "^",
                                          "      6]  Y = 2;", std::string(10, ' ') + "^"}));
}

TEST_F(ModelText, CompileErrorDisplayCutsLongLinesAroundTheColumn) {
  std::string text;
  for (int k = 0; k < 100; ++k) text += static_cast<char>('a' + k % 26);
  const std::string buffer = std::string("\0\x01\x00\0", 4) + " " + text;
  std::memcpy(ctx().KTEXT, buffer.data(), buffer.size());
  ctx().KLEN = static_cast<int32_t>(buffer.size());
  ctx().opt.LINLEN = 64;
  const std::string log = testPath("cut.log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  telvar::PT2ERR(ctx(), ctx().screenOutput, 60);
  // Without a line mark before the column the current line number is shown.
  ctx().KLEN = 4;
  std::memcpy(ctx().KTEXT, "ABCD", 4);
  ctx().lexLine = 42;
  telvar::PT2ERR(ctx(), ctx().screenOutput, 3);
  RVRTOUT(record());
  // Columns 35 to 85 of the buffer are shown, the caret under column 60.
  EXPECT_EQ(splitLines(readFile(log)),
            (V{"      1] " + buffer.substr(34, 51), std::string(34, ' ') + "^", "     42] ABCD",
               std::string(11, ' ') + "^"}));
}

TEST_F(ModelText, ExecutionErrorsShowTheirModelLine) {
  commands("MODEL\nA = 1;\nB = 2 / 0;\nEND\nQUIT\n");
  const std::string log = testPath("x.log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  ctx().execLine = 2;
  telvar::ERRMSH(ctx(), 85);
  ctx().hiddenModel = 1;
  telvar::ERRMSH(ctx(), 85);
  RVRTOUT(record());
  const auto lines = splitLines(readFile(log));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  The error occurred on or near the following line:"), 1);
  EXPECT_TRUE(hasLine(lines, "   2]B = 2 / 0;"));
}

}  // namespace
}  // namespace enginetest
