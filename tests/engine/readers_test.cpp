// Readers of the command line and of text: numbers, signs, characters, name
// filters, the next word, integers and reals with their acceptance rules,
// numbers written as text, the tuple heap, and the calendar.
#include "engine_fixture.h"

#include <cstring>

namespace enginetest {
namespace {

// Calls the engine's text readers directly and checks both the value and the read position each
// one leaves. The tests built on the fixture write a command line into the context record, where
// readPos counts from 1, and the reader moves it on. The conversion tests pass their own text with
// a position counted from 0. The heap and calendar tests need no text at all.
class Readers : public EngineTest {
 protected:
  // Puts the text on the input line with the read position at `pos`.
  void line(const std::string &text, int32_t pos = 1) {
    telvar::TlvContext &t = ctx();
    // Blanks the whole buffer first, because a test sets several lines in turn and the tail of a
    // longer one must not follow a shorter one.
    std::memset(t.inputLine, ' ', telvar::kLineBuffer);
    std::memcpy(t.inputLine, text.data(), text.size());
    std::memcpy(t.inputLineOrig, t.inputLine, telvar::kLineBuffer);
    t.lineLength = static_cast<int32_t>(text.size());
    t.readPos = pos;
  }
};

TEST_F(Readers, NumbersSignsAndCharacters) {
  int32_t flag = -1;
  line("12.5 X");
  EXPECT_EQ(telvar::GETNUM(ctx(), flag), 12.5);
  EXPECT_EQ(flag, 0);
  // A number leaves the position on its last character, here the 5 in column 4, not on the one
  // after it.
  EXPECT_EQ(ctx().readPos, 4);
  line("X");
  telvar::GETNUM(ctx(), flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ctx().readPos, 1);
  // A number too large gives 1e307 with flag 2, and the position stays put. TXT2NM below moves
  // past the same text.
  line("2E400");
  EXPECT_EQ(telvar::GETNUM(ctx(), flag), 1e307);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(ctx().readPos, 1);
  line("  -3");
  EXPECT_EQ(telvar::GETSGN(ctx()), -1.0);
  EXPECT_EQ(ctx().readPos, 4);
  line("3");
  // No sign gives 0.0, not 1.0, so a caller can tell a missing sign from a written one.
  EXPECT_EQ(telvar::GETSGN(ctx()), 0.0);
  EXPECT_EQ(ctx().readPos, 1);
  // GETCH steps forward before it reads: from column 2 it returns the blank in column 3, not the
  // B.
  line("AB", 2);
  EXPECT_EQ(telvar::GETCH(ctx()), ' ');
  EXPECT_EQ(ctx().readPos, 3);
  line("A  B", 1);
  EXPECT_EQ(telvar::GETCH(ctx()), 'B');
  EXPECT_EQ(ctx().readPos, 4);
}

TEST_F(Readers, NameFilters) {
  char text[256];
  int32_t n = -1;
  line("SOLU X Y ! Z");
  telvar::GETCVN(ctx(), text, n);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "XY");
  // The position ends on the blank after SOLU, not past the names that were collected.
  EXPECT_EQ(ctx().readPos, 5);
  line("SOLU 'AB C' X");
  telvar::GETCST(ctx(), text, n);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "AB C");
  // Column 11 is the closing quote. Without one, as in the next line, the length is 0 and the
  // position does not move.
  EXPECT_EQ(ctx().readPos, 11);
  line("SOLU 'AB C X");
  telvar::GETCST(ctx(), text, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ctx().readPos, 1);
}

TEST_F(Readers, WordsAndBlanks) {
  char word[32];
  line("APISET 12 INT 5", 8);
  telvar::GETTOKEN(ctx(), word);
  // The word is filled with blanks to 32 characters and has no terminator, hence the explicit
  // length.
  EXPECT_EQ(std::string(word, 32), "12" + std::string(30, ' '));
  EXPECT_EQ(ctx().readPos, 10);
  line("MODEL X", 1);
  telvar::NXBLNK(ctx(), false);
  EXPECT_EQ(ctx().readPos, 1);
  telvar::NXBLNK(ctx(), true);
  EXPECT_EQ(ctx().readPos, 6);
  line("ABC", 1);
  telvar::NXBLNK(ctx(), true);
  EXPECT_EQ(ctx().readPos, 4);
}

TEST_F(Readers, TokenBufferSkipsCommentsAndLineMarks) {
  // A line mark for line 258 (0x0102), a blank, a comment through ';', X.
  const char buf[] = {0, 2, 1, 0, ' ', '!', 'c', ';', ' ', 'X', ' '};
  int32_t pos = 0;
  EXPECT_EQ(telvar::GETKX2(ctx(), '!', buf, pos, 11), 'X');
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(ctx().lexLine, 258);
  EXPECT_EQ(telvar::GETKX2(ctx(), '!', buf, pos, 11), ' ');
  EXPECT_EQ(pos, 11);
  // A negative position is accepted and reads from the start. With a blank as the comment
  // character, '!' is an ordinary character and is returned.
  pos = -4;
  EXPECT_EQ(telvar::GETKX2(ctx(), ' ', buf, pos, 11), '!');
}

// Status 0 means a number was read, 1 that there is none (value 0, position unmoved), 2 that it
// was too large.
struct RealCase {
  const char *text;
  int32_t status;
  double value;
  int32_t pos;  // position after the call
};

TEST(TextConversion, RealNumbers) {
  // In "3E " the E has no digits and stays unread, so the position is 1. "1.2.3" stops at its
  // second point, while "1..5" is refused outright.
  const RealCase cases[] = {
      {".5", 0, 0.5, 2},      {"1.5E-2", 0, 0.015, 6}, {"2E400", 2, 1e307, 5}, {"1..5", 1, 0.0, 0},
      {"3E ", 0, 3.0, 1},     {"  42 ", 0, 42.0, 4},   {"   ", 1, 0.0, 0},     {"X1", 1, 0.0, 0},
      {"12.5X", 0, 12.5, 4},  {"1e+3", 0, 1000.0, 4},  {"7.", 0, 7.0, 2},      {"+5", 1, 0.0, 0},
      {"1.2.3", 0, 1.2, 3}};
  telvar::TlvContext t;
  for (const RealCase &c : cases) {
    int32_t pos = 0, status = -1;
    double value = -1.0;
    telvar::TXT2NM(t, c.text, pos, static_cast<int32_t>(std::strlen(c.text)), status, value);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
  // Row-oriented text takes no exponent: 2E1 is 2 followed by a name.
  t.rowSyntax = 1;
  int32_t pos = 0, status = -1;
  double value = 0.0;
  telvar::TXT2NM(t, "2E1", pos, 3, status, value);
  EXPECT_EQ(value, 2.0);
  EXPECT_EQ(pos, 1);
  // More than 128 digits is no number.
  const std::string many(129, '1');
  pos = 0;
  telvar::TXT2NM(t, many.c_str(), pos, 129, status, value);
  EXPECT_EQ(status, 1);
}

TEST(TextConversion, Integers) {
  // A digit is taken only while the value stays at or below 2147483640. For 2147483641 the last
  // digit is left unread, giving 214748364 at position 9 with status still 0.
  struct IntCase {
    const char *text;
    int32_t status, value, pos;
  } cases[] = {{"99999999999", 0, 999999999, 9},
               {"2147483640", 0, 2147483640, 10},
               {"2147483641", 0, 214748364, 9},
               {"  17x", 0, 17, 4},
               {"-3", 1, 0, 0},
               {"", 1, 0, 0}};
  for (const IntCase &c : cases) {
    int32_t pos = 0, status = -1, value = -1;
    telvar::TXT2INT(c.text, pos, static_cast<int32_t>(std::strlen(c.text)), status, value);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(TextConversion, NumbersAsText) {
  char field[16];
  std::memset(field, '#', 16);
  int32_t n = 0;
  telvar::NM2TXT(-2.5, field, n);
  EXPECT_EQ(n, 3);
  // The text ends at index 14 and carries no sign. The '#' on either side shows that neighbouring
  // bytes are untouched.
  EXPECT_EQ(std::string(field + 12, 3), "2.5");
  EXPECT_EQ(field[11], '#');
  EXPECT_EQ(field[15], '#');
  telvar::NM2TXT(123456789.0, field, n);
  EXPECT_EQ(std::string(field + 15 - n, static_cast<std::size_t>(n)), "1.2345679e+08");
  char text[10];
  int32_t width = 0;
  telvar::INT2TXT(-42, text, width);
  EXPECT_EQ(std::string(text, 10), "42        ");
  EXPECT_EQ(width, 2);
}

TEST(TupleHeap, SortsTuplesIncreasing) {
  const int32_t tuples[] = {1, 2, 1, 1, 0, 5};
  // The heap holds positions counted from 1 of each tuple's first element: 1 is (1,2), 3 is (1,1)
  // and 5 is (0,5). GHEPIT must come first, then GHEPFR with a shrinking count.
  int32_t heap[] = {1, 3, 5};
  telvar::GHEPIT(3, 2, heap, tuples);
  for (int32_t count = 3; count >= 2; --count) telvar::GHEPFR(count, 2, heap, tuples);
  EXPECT_EQ(heap[0], 5);
  EXPECT_EQ(heap[1], 3);
  EXPECT_EQ(heap[2], 1);
  EXPECT_EQ(telvar::CMPTUP(tuples, 1, tuples, 3, 2), 1);
  EXPECT_EQ(telvar::CMPTUP(tuples, 5, tuples, 3, 2), -1);
  EXPECT_EQ(telvar::CMPTUP(tuples, 1, tuples, 1, 2), 0);
}

TEST(Calendar, DayNumbersAndWeekDays) {
  struct DateCase {
    // Day 1 is 1 March 1800, so 1 January, 59 days earlier, is -58. A date that does not exist, or
    // one in 1799, gives 0.
    int32_t d, m, y, day, week;
  } cases[] = {{1, 3, 1800, 1, 6},        {1, 1, 1800, -58, 0},   {1, 1, 2000, 72990, 6},
               {29, 2, 2000, 73049, 2},   {29, 2, 1900, 0, 0},    {31, 4, 2000, 0, 0},
               {1, 13, 2000, 0, 0},       {1, 1, 1799, 0, 0},     {29, 2, 2004, 74510, 0}};
  for (const DateCase &c : cases) {
    int32_t day = -1, week = -1;
    telvar::DMY2D(c.d, c.m, c.y, day, week);
    EXPECT_EQ(day, c.day) << c.d << "/" << c.m << "/" << c.y;
    // A week of 0 in the table means the weekday is not compared.
    if (c.week != 0) {
      EXPECT_EQ(week, c.week) << c.d << "/" << c.m << "/" << c.y;
    }
  }
  const double s = telvar::CUMTIM();
  EXPECT_GE(s, 0.0);
  EXPECT_LT(s, 86400.0);
  EXPECT_GT(telvar::QVGTDT(), 80000);
}

}  // namespace
}  // namespace enginetest
