// The lexer (tokens across blanks and lines, end tokens, text literals,
// included files), the name tables and their hashes, and the conversions
// between names, numbers and texts.
#include <fstream>

#include "compile_fixture.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;
using telvar::IntBlock;

class Lexer : public CompileTest {
 protected:
  // Binary mode writes the CR and LF bytes exactly as given, which the include test relies on.
  void writeFile(const std::string &name, const std::string &text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
  }
};

TEST_F(Lexer, TokensIgnoreBlanksAndLineEnds) {
  setModel(Lines{"MAX", " = 3 * X;", "@ SUM (S: X);"});
  EXPECT_FALSE(compile());
  // MAX = reads as the token MAX=; "@ SUM (" as @SUM( with its set unknown.
  EXPECT_EQ(errors(), (std::vector<int32_t>{24}));
  setModel(Lines{"MAX = 3 * X;"});
  ASSERT_TRUE(compile());
  EXPECT_EQ(codeNoMarks(1).back(), "ENDROW 2");
  // Here the keyword SUBJECT TO is split over two lines and has to be joined again; the second
  // argument of setModel selects this other way of writing a model.
  setModel(Lines{"MAX 3 X", "SUBJECT", "  TO", "X <= 2", "END"}, 1);
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().expressionCount, 3);
}

TEST_F(Lexer, TextLiteralsUpTo200Characters) {
  setModel("TITLE '" + std::string(200, 'T') + "';");
  ASSERT_TRUE(compile()) << (errors().empty() ? 0 : errors()[0]);
  EXPECT_EQ(model().titleLen, 200);
  setModel("TITLE '" + std::string(201, 'T') + "';");
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{11}));
  // An empty quoted text matches with length 0; unquoted text runs to ";".
  setModel("TITLE '';");
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().titleLen, 0);
  setModel("TITLE blend plan;");
  ASSERT_TRUE(compile());
  // The blank inside counts and the semicolon does not: 5 + 1 + 4 = 10.
  EXPECT_EQ(model().titleLen, 10);
}

TEST_F(Lexer, QuotedTextKeepsItsFirstLineAndCommentsInQuotesAreText) {
  ctx().traceLevel = 0;
  // Outside quotes the exclamation mark opens a comment; here it has to reach the pushed string
  // unchanged.
  setModel(Lines{"CALC: @SET('TER!SEO', 1); ENDCALC"});
  // No option has that name: the statement is refused as it runs.
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{257}));
  ctx().model.NUMINS = ctx().model.codeCapacity;
  EXPECT_EQ(codeNoMarks(0)[1], "PUSH STR 'TER!SEO'");
  // The literal is broken by a line end. What stood before the break is kept as TERS, and EO from
  // the next line is not joined to it.
  setModel(Lines{"CALC: @SET('TERS", "EO', 1); ENDCALC"});
  EXPECT_FALSE(compile());
  ctx().model.NUMINS = ctx().model.codeCapacity;
  EXPECT_EQ(codeNoMarks(0)[1], "PUSH STR 'TERS'");
}

TEST_F(Lexer, ModelEndingInsideACommentEndsCleanly) {
  // The comment has no closing semicolon, so it runs to the end of the model text; the row before
  // it must survive without a message.
  setModel(Lines{"X >= 1;", "! no end"});
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().expressionCount, 1);
  EXPECT_TRUE(errors().empty());
}

TEST_F(Lexer, IncludedFilesAreReadSectionBySection) {
  // The tildes divide the file into three sections, and each @FILE statement reads the next one: X
  // >= 1, then Y >= 2, then Z >= 3. The comment in the second section ends at its own semicolon,
  // before the tilde. The sections carry no statement end of their own; the semicolon after each
  // @FILE supplies it.
  writeFile("part.txt", "X >= 1\r\n~ Y\t>= 2 ! rest; ~\nZ >= 3\n");
  // Quoted or not, and in either case of the keyword, the name means the same open file; otherwise
  // the second statement would start again at X.
  setModel(Lines{"@FILE( 'part.txt' );", "@file(part.txt);", "@FILE(part.txt);"});
  ASSERT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  ASSERT_EQ(model().expressionCount, 3);
  // A row is coded as left side minus right side, closed by -1 for >=. The line mark is the line
  // of the @FILE statement in the model, not a line of the included file.
  EXPECT_EQ(code(1), (Lines{"BEGROW", "LINEMARK 1", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}));
  EXPECT_EQ(code(2), (Lines{"BEGROW", "LINEMARK 2", "PUSHV 2", "PUSHN 2", "SUB", "ENDROW -1"}));
  EXPECT_EQ(code(3), (Lines{"BEGROW", "LINEMARK 3", "PUSHV 3", "PUSHN 3", "SUB", "ENDROW -1"}));
  EXPECT_EQ(ctx().outsideRefCount, 3);
  // Every include file is closed when the compilation ends.
  EXPECT_EQ(ctx().openFileHead, 0);
  EXPECT_EQ(ctx().openFileLast, 0);
}

TEST_F(Lexer, IncludeFaultsAreFileMessages) {
  setModel("@FILE(nosuch.txt);");
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{48}));
  setModel("@FILE('" + std::string(300, 'a') + "');");
  EXPECT_FALSE(compile());
  // The messages add up over the compilations of one test, so each expected list repeats the
  // earlier ones and only its last number is new. A name of 300 characters gives 46, not the 48 of
  // a file that cannot be found.
  EXPECT_EQ(errors(), (std::vector<int32_t>{48, 46}));
  setModel("@FILE('part.txt' x);");
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{48, 46, 46}));
}

TEST_F(Lexer, HashNamesAndPrimeSizes) {
  int32_t h = 0;
  telvar::HASHNAME("A", 67, h);
  EXPECT_EQ(h, 13);
  telvar::HASHNAME("ABC", 67, h);
  EXPECT_EQ(h, 62);
  const std::string longName(200, 'Z');
  telvar::HASHNAME(longName.c_str(), 67, h);
  // The hash is a slot number counted from 1, so it must lie in 1 to 67 even for a name far longer
  // than the 32 characters of an entry.
  EXPECT_GE(h, 1);
  EXPECT_LE(h, 67);
  // Each pair is a number and the smallest prime not below it: 64 skips 65 and 66 to reach 67,
  // while the primes 2 and 3 come back unchanged.
  const int32_t primes[][2] = {{64, 67}, {134, 137}, {2, 2}, {9, 11}, {274, 277}, {3, 3}};
  for (const auto &p : primes) EXPECT_EQ(telvar::FPRIME(p[0]), p[1]) << p[0];
}

TEST_F(Lexer, NameTablesGrowAtHalfFull) {
  telvar::TlvContext &t = ctx();
  int32_t block = 0, count = 0, capacity = 0, hash = 0, size = 0, status = 0;
  // Block, counts and table are captured by reference, so every call extends the same table. A
  // failed ASSERT leaves only the lambda, not the test.
  auto add = [&](const std::string &n) {
    telvar::ADD_NAME_HASH(t, block, count, capacity, n.data(), static_cast<int32_t>(n.size()), hash,
                          size, status);
    ASSERT_EQ(status, 0);
  };
  add("A");
  EXPECT_EQ(capacity, 64);
  EXPECT_EQ(size, 67);
  // With 33 names, twice the count is 66 and still fits the 67 slots. The 34th makes 68, so the
  // table is rebuilt with the prime from 2 * 67 = 134, which is 137.
  for (int k = 2; k <= 33; ++k) add("N" + std::to_string(k));
  EXPECT_EQ(size, 67);
  add("N34");
  EXPECT_EQ(size, 137);
  // Twice 69 is 138, above 137, so the table grows to the prime from 274, which is 277. The name
  // block doubles separately, to 128, because 69 names exceed its 64 entries.
  for (int k = 35; k <= 69; ++k) add("N" + std::to_string(k));
  EXPECT_EQ(size, 277);
  EXPECT_EQ(capacity, 128);
  int32_t index = 0;
  telvar::FIND_NAME_HASH(t, block, "N50", 3, hash, size, index);
  // A name's index is its place in the order of adding: A is 1, and Nk was added as number k.
  EXPECT_EQ(index, 50);
  telvar::FIND_NAME_HASH(t, block, "N5", 2, hash, size, index);
  EXPECT_EQ(index, 5);
  // Absent: the negative of the free slot where probing stopped.
  telvar::FIND_NAME_HASH(t, block, "NONE", 4, hash, size, index);
  EXPECT_LT(index, 0);
  EXPECT_EQ(IntBlock(t.work, t.blocks, hash).get(-index), 0);
  // A three-letter name does not match a stored four-letter one.
  telvar::FIND_NAME_HASH(t, block, "N6", 2, hash, size, index);
  EXPECT_EQ(index, 6);
  // N50 is in the table, but its index 50 lies outside the range 1 to 40, so it must not be
  // reported as found.
  telvar::FIND_NAME_RNG_HASH(t, block, "N50", 3, hash, size, 1, 40, index);
  EXPECT_LE(index, 0);
  const int32_t none = 0;
  telvar::FIND_NAME_HASH(t, block, "A", 1, none, 0, index);
  // Without a table the answer is plain 0, as there is no free slot to name. Callers that negate
  // the result to get a slot must therefore treat 0 apart.
  EXPECT_EQ(index, 0);
}

TEST_F(Lexer, FailedTableRebuildLeavesNoTable) {
  telvar::TlvContext &t = ctx();
  // Room for the 64-entry name block but not for its 67-slot table.
  t.blocks.totalWords = 560;
  telvar::INTMEM(t);
  int32_t block = 0, count = 0, capacity = 0, hash = 0, size = 0, status = 0;
  telvar::ADD_NAME_HASH(t, block, count, capacity, "A", 1, hash, size, status);
  // The failure clears both handle and size, so the pair stays consistent and a later lookup takes
  // the path for no table. Index starts at -5 to show that the lookup really writes its 0.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(hash, 0);
  EXPECT_EQ(size, 0);
  int32_t index = -5;
  telvar::FIND_NAME_HASH(t, block, "A", 1, hash, size, index);
  EXPECT_EQ(index, 0);
}

TEST_F(Lexer, NameKindsAndIndexNames) {
  telvar::TlvContext &t = ctx();
  setModel("[R1] X >= 1;");
  ASSERT_TRUE(compile());
  char name[32];
  // FNDNMM receives no length, so the name is padded with blanks to the full 32 characters first.
  // The kinds seen here are 5 for a variable, 2 for a row, 3 for an index name and 0 for an
  // unknown name.
  auto kindOf = [&](const char *n, int32_t &index) {
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, n, std::strlen(n));
    int32_t kind = 0;
    telvar::FNDNMM(t, name, kind, index);
    return kind;
  };
  int32_t index = 0;
  EXPECT_EQ(kindOf("X", index), 5);
  EXPECT_EQ(kindOf("R1", index), 2);
  EXPECT_EQ(kindOf("Y", index), 0);
  // Two equal index names: the later one wins, and it hides a variable.
  std::memset(t.indexNames, ' ', sizeof t.indexNames);
  std::memcpy(t.indexNames[0], "X", 1);
  std::memcpy(t.indexNames[1], "I", 1);
  std::memcpy(t.indexNames[2], "X", 1);
  t.indexNameCount = 3;
  EXPECT_EQ(kindOf("X", index), 3);
  EXPECT_EQ(index, 3);
  t.indexNameCount = 0;
  // A name filling all 32 characters matches an equal entry.
  const std::string full(32, 'Q');
  char table[64];
  std::memset(table, ' ', sizeof table);
  std::memcpy(table + 32, full.data(), 32);
  telvar::NDXFN2(full.data(), table, 32, 2, index);
  EXPECT_EQ(index, 2);
  telvar::NDXFN2(full.data(), table, 32, 0, index);
  // With a count of 0 the answer is 1 although nothing was compared. An index above the count
  // therefore means not found, and the caller has to compare the two.
  EXPECT_EQ(index, 1);
}

TEST_F(Lexer, NameEntriesAreBlankPaddedAndKeepTheirLength) {
  char block[3 * 8];
  // The second entry is written first, so the test also shows that filling entry 1 does not spill
  // into its neighbour. Ten characters are cut to the entry width of 8.
  telvar::PUTNM2(block, 2, "ABCDEFGHIJ", 10, 8);
  telvar::PUTNM2(block, 1, "XY", 2, 8);
  char text[8];
  int32_t len = -1;
  telvar::GETNAM2(block, 2, 8, text, len);
  EXPECT_EQ(std::string(text, 8), "ABCDEFGH");
  EXPECT_EQ(len, 8);
  telvar::GETNAM2(block, 1, 8, text, len);
  EXPECT_EQ(std::string(text, 8), "XY      ");
  // The length comes back without the padding, although the text is returned at full width.
  EXPECT_EQ(len, 2);
  char names[64];
  telvar::PUTNAM(names, 2, "COST", 4);
  EXPECT_EQ(std::string(names + 32, 32), "COST" + std::string(28, ' '));
  char c = 0;
  telvar::KSHIFT(c, 'q');
  EXPECT_EQ(c, 'Q');
  telvar::KSHIFT(c, '#');
  EXPECT_EQ(c, '#');
}

TEST_F(Lexer, NameReaderAndNameFixing) {
  telvar::TlvContext &t = ctx();
  char name[32];
  int32_t n = 0, pos = 0;
  telvar::ENKODY(t, "abc_1+2", pos, 7, name, n);
  EXPECT_EQ(std::string(name, 5), "ABC_1");
  EXPECT_EQ(n, 5);
  // The position counts the characters consumed from 0, so it now points at the plus sign that
  // ended the name.
  EXPECT_EQ(pos, 5);
  pos = 0;
  telvar::ENKODY(t, "9A", pos, 2, name, n);
  EXPECT_EQ(n, 0);
  // When no name is read the position does not move, so the same characters can still be read as
  // something else.
  EXPECT_EQ(pos, 0);
  t.digitStartAllowed = 1;
  telvar::ENKODY(t, "9A", pos, 2, name, n);
  EXPECT_EQ(n, 2);
  t.digitStartAllowed = 0;
  // A name of 32 characters is read whole; a longer one is no name (it is
  // not cut into two) and is kept for the message.
  const std::string fullName(32, 'c');
  pos = 0;
  telvar::ENKODY(t, (fullName + "+").c_str(), pos, 33, name, n);
  EXPECT_EQ(n, 32);
  EXPECT_EQ(pos, 32);
  EXPECT_EQ(t.longNameSeen, 0);
  const std::string longName(40, 'b');
  pos = 0;
  telvar::ENKODY(t, longName.c_str(), pos, 40, name, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(t.longNameSeen, 1);
  // The message text keeps the 40 letters as typed, in lower case, unlike a name that was
  // accepted.
  EXPECT_EQ(std::string(t.errorText, 40), longName);
  t.longNameSeen = 0;

  struct FixCase {
    std::string in;
    bool digitFlag;
    std::string out;
    bool ok;
  };
  // Dropping leading blanks and changing to capitals leave ok true; cutting to 32 characters,
  // putting an underscore before a digit and replacing a character set it to false. In "9lives "
  // the trailing blank makes room for the underscore, so the length stays 7.
  const FixCase cases[] = {
      {"  abc", false, "ABC", true},
      {std::string(33, 'x'), false, std::string(32, 'X'), false},
      {"9lives ", true, "_9LIVES", false},
      {"a-b", false, "A_B", false},
      {"   ", false, "   ", true},
  };
  for (const FixCase &c : cases) {
    std::string text = c.in;
    int32_t len = static_cast<int32_t>(text.size());
    bool ok = true;
    telvar::FIXANAME(text.data(), len, c.digitFlag, ok);
    // FIXANAME updates len, and only that many characters are the result: "  abc" goes in with 5
    // and comes out with 3.
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(len)), c.out) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
}

TEST_F(Lexer, ConversionsOfNumbersAndNames) {
  telvar::TlvContext &t = ctx();
  int32_t v = 99;
  EXPECT_FALSE(telvar::DOUBLETOINT(1e10, v));
  EXPECT_EQ(v, 99);
  EXPECT_TRUE(telvar::DOUBLETOINT(-7.0, v));
  EXPECT_EQ(v, -7);
  // False does not mean that v is untouched: here it receives -6, the value cut towards zero,
  // while 1e10, which no 32-bit integer holds, left the 99 alone.
  EXPECT_FALSE(telvar::DOUBLETOINT(-6.9999999999, v));
  EXPECT_EQ(v, -6);
  EXPECT_TRUE(telvar::DOUBLETOINT(3.000000001, v));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(telvar::WRTRCNAM("R", 5, 12), "R0012");
  // The width 5 is a minimum that includes the letter; a longer number widens the name rather than
  // losing digits.
  EXPECT_EQ(telvar::WRTRCNAM("R", 5, 123456), "R123456");
  char nm[8];
  telvar::NDX2NM("R", 1, 12, nm);
  EXPECT_EQ(std::string(nm, 8), "R0000012");
  // A second point ends the number before it.
  int32_t pos = 0, status = -1;
  double x = 0;
  telvar::TXT2NM(t, "1.2.3", pos, 5, status, x);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(x, 1.2);
  EXPECT_EQ(pos, 3);
  pos = 0;
  // In row syntax the E is no exponent: the number is 2 and E1 stays unread, with the position at
  // 1.
  t.rowSyntax = 1;
  telvar::TXT2NM(t, "2E1", pos, 3, status, x);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(pos, 1);
  t.rowSyntax = 0;

  // Display names: scalar variables cut to the room, generated names.
  setModel("LONGERNAME >= 1; Y >= 2;");
  ASSERT_TRUE(compile());
  t.genVarNameWidth = 6;
  t.genRowNameWidth = 6;
  EXPECT_EQ(telvar::VDX2NH(t, 1, 6), "LONGER");
  EXPECT_EQ(telvar::VDX2NH(t, 2, 10), "Y");
  // Indices above the two scalar variables are counted on from there, so 4 is generated variable
  // 2; width 6 leaves four digits after _C. Rows work alike: 23 with rowCount 20 is _R0003.
  EXPECT_EQ(telvar::VDX2NH(t, 4, 10), "_C0002");
  t.rowCount = 20;
  EXPECT_EQ(telvar::RDX2NH(t, 23, 10), "_R0003");
  EXPECT_EQ(telvar::RDX2NH(t, 0, 10), "");
}

TEST_F(Lexer, DisplayNameOfAnAttributeElementIsCutToItsRoom) {
  // One derived set LINK of two primitive sets PLANT and MONTH, with the
  // attribute COST; its second member is (PLANT1, JAN).
  telvar::TlvContext &t = ctx();
  telvar::ModelStore &m = t.model;
  auto ints = [&](int32_t &handle, const std::vector<int32_t> &values) {
    int32_t n = static_cast<int32_t>(values.size()), st = 0;
    telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, handle, st);
    for (std::size_t k = 0; k < values.size(); ++k)
      IntBlock(t.work, t.blocks, handle).put(static_cast<int32_t>(k) + 1, values[k]);
  };
  auto names = [&](int32_t &handle, const std::vector<std::string> &values) {
    // A name entry takes four units of the block's count, so the request is four times the number
    // of names.
    int32_t n = static_cast<int32_t>(values.size()) * 4, st = 0;
    telvar::setblk(telvar::kTypeName, n, t.work, t.blocks, handle, st);
    for (std::size_t k = 0; k < values.size(); ++k)
      telvar::NameBlock(t.work, t.blocks, handle).put(static_cast<int32_t>(k) + 1, values[k]);
  };
  m.setCount = 3;  // PLANT, MONTH, LINK
  // Set k owns the list entries from start k up to start k + 1. The two primitive sets own none,
  // and LINK owns entries 1 and 2, which name PLANT and MONTH.
  ints(m.setCompStart, {1, 1, 1, 3});
  ints(m.setCompList, {1, 2});
  // For PLANT and MONTH the start points into memberNames, at 1 and 3; for LINK it points into the
  // tuple list.
  ints(m.setMemberStart, {1, 3, 1});
  ints(m.setMemberCount, {2, 2, 2});
  ints(m.setAttrStart, {1, 1, 1, 2});
  ints(m.setFirstVar, {0, 0, 1});
  // The tuples are stored member by member: (2, 2) is (PLANT2, FEB) and (1, 1) is (PLANT1, JAN).
  // As LINK's variables begin at 1, variable 2 belongs to the second tuple.
  ints(m.tupleList, {2, 2, 1, 1});
  names(m.memberNames, {"PLANT1", "PLANT2", "JAN", "FEB"});
  names(m.attrNames, {"COST"});
  t.scalarVarCount = 0;
  t.varCount = 2;
  EXPECT_EQ(telvar::VDX2NH(t, 2, 40), "COST( PLANT1, JAN)");
  EXPECT_EQ(telvar::VDX2NH(t, 2, 10), "COST( PLAN");
  EXPECT_EQ(telvar::VDX2NH(t, 1, 40), "COST( PLANT2, FEB)");
}

}  // namespace
}  // namespace enginetest
