// The set and data sections compiled from model text: set declarations
// with parents, member lists, ranges and conditions; data statements that
// deal values to attributes, scalars and sets, values asked for at run time,
// random samples, @TEXT and @POINTER input; the output statements recorded
// in the output-operation stream; and the set tables at TRACE 1 through GO.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/memory/blkgrow.h"
#include "engine/data/linkargs.h"
#include "engine/data/linkinput.h"
#include "engine/data/sets.h"

namespace {

using namespace enginetest;
using namespace telvar;

// The helpers below read the engine's tables through block handles held in the model, so they show
// the result of the latest compile() and are meaningful only after one. Sets, attributes,
// variables and table entries are numbered from 1, which is why the loops over entries add their
// zero-based counter to a first index taken from the tables.
class Sections : public CompileTest {
 protected:
  void setLines(const std::vector<std::string> &lines) { setModel(lines); }
  // Finds the number of a name through FNDNMM, which takes a name filled with blanks to
  // kNameLength. The name must not be longer than that, since it is copied into a buffer of
  // exactly this size. The tests use kind 1 for a set, 4 for an attribute and 5 for a scalar
  // variable. A wrong kind is reported with the name but does not stop the test, and the number
  // found is still returned.
  int32_t lookup(const std::string &name, int32_t expectedKind) {
    char padded[kNameLength];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, name.data(), name.size());
    int32_t kind = 0, n = 0;
    FNDNMM(ctx(), padded, kind, n);
    EXPECT_EQ(kind, expectedKind) << name;
    return n;
  }
  // Reads entry s of any table that has one integer per set. The view is built from the handle on
  // each call, so no view is kept from one compile to the next.
  int32_t setEntry(int32_t handle, int32_t s) { return IntBlock(ctx().work, ctx().blocks, handle).get(s); }
  // The member names of a primitive set.
  std::vector<std::string> members(const std::string &set) {
    const int32_t s = lookup(set, 1);
    std::vector<std::string> out;
    const int32_t first = setEntry(model().setMemberStart, s);
    for (int32_t k = 0; k < setEntry(model().setMemberCount, s); ++k) {
      // Stored names are padded with blanks, which are cut here so that the tests can compare with
      // plain strings. For a name of blanks alone the search gives npos, and npos + 1 wraps to 0,
      // which yields an empty string.
      std::string v = NameBlock(ctx().work, ctx().blocks, model().memberNames).get(first + k);
      out.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
    }
    return out;
  }
  // The member numbers of a derived set's tuples, member by member.
  std::vector<int32_t> tuples(const std::string &set) {
    const int32_t s = lookup(set, 1);
    // The dimension is the distance between two neighbouring component starts, so the table needs
    // an entry after the last set as well. For Q(P,P) the distance is 2.
    const int32_t d = setEntry(model().setCompStart, s + 1) - setEntry(model().setCompStart, s);
    std::vector<int32_t> out;
    const int32_t first = setEntry(model().setMemberStart, s);
    // A tuple takes d consecutive words. Three members of a two-dimensional set therefore give six
    // numbers, as in 1 2 1 3 2 3 for the pairs (1,2), (1,3) and (2,3).
    for (int32_t k = 0; k < d * setEntry(model().setMemberCount, s); ++k)
      out.push_back(IntBlock(ctx().work, ctx().blocks, model().tupleList).get(first + k));
    return out;
  }
  double value(int32_t v) { return RealBlock(ctx().work, ctx().blocks, model().varValue).get(v); }
  int32_t state(int32_t v) { return IntBlock(ctx().work, ctx().blocks, model().varState).get(v); }
  // The values of an attribute, member by member.
  std::vector<double> attribute(const std::string &name) {
    const int32_t a = lookup(name, 4);
    int32_t s = 0;
    // Attribute numbers run on from set to set, so the owner is the set whose half-open range from
    // its own start to the next set's start holds the number. The loop ends as soon as s is found.
    for (int32_t k = 1; k <= model().setCount && s == 0; ++k)
      if (a >= setEntry(model().setAttrStart, k) && a < setEntry(model().setAttrStart, k + 1)) s = k;
    // The variables of a set lie member by member, with its A attributes side by side for each
    // member. For X and Y on a set of three members A is 2, so Y is found at offsets 1, 3 and 5
    // from the set's first variable.
    const int32_t A = setEntry(model().setAttrStart, s + 1) - setEntry(model().setAttrStart, s);
    const int32_t first = setEntry(model().setFirstVar, s) + a - setEntry(model().setAttrStart, s);
    std::vector<double> out;
    for (int32_t m = 0; m < setEntry(model().setMemberCount, s); ++m) out.push_back(value(first + m * A));
    return out;
  }
  double scalar(const std::string &name) { return value(lookup(name, 5)); }
  // Copies the whole output-operation stream, so that a test can compare it word for word with the
  // list it expects.
  std::vector<int32_t> stream() {
    std::vector<int32_t> out;
    for (int32_t k = 1; k <= model().outOpWordCount; ++k)
      out.push_back(IntBlock(ctx().work, ctx().blocks, model().outOpWords).get(k));
    return out;
  }
  // Spells a text as the stream holds it, with one word for each character and a closing 0. An
  // empty text is therefore a single 0, and two texts in a row stay apart.
  static std::vector<int32_t> text(const std::string &s) {
    std::vector<int32_t> w(s.begin(), s.end());
    w.push_back(0);
    return w;
  }
  static void writeFile(const std::string &name, const std::string &content) {
    // Binary mode keeps each newline as the one character written. The temporary stream closes at
    // the end of this statement, so the content is on disk before a following compile() reads it.
    std::ofstream(name, std::ios::binary) << content;
  }
};

TEST_F(Sections, DeclarationsMembersAttributesAndACondition) {
  setLines({"MODEL:", "SETS:", " P /A, B, C/: X, C1;", " Q(P,P) | &1 #LT# &2: W;", " R(Q, P);", "ENDSETS",
            "END"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(model().setCount, 3);
  EXPECT_EQ(members("P"), (std::vector<std::string>{"A", "B", "C"}));
  // Of the nine pairs of P with itself the condition keeps those whose first number is the
  // smaller, and the last component varies fastest.
  EXPECT_EQ(tuples("Q"), (std::vector<int32_t>{1, 2, 1, 3, 2, 3}));
  // A derived parent gives all its components; the product of a sparse
  // parent and a dense one stays sparse.
  EXPECT_EQ(setEntry(model().setMemberCount, 3), 9);
  // Q brings two components and P one, which makes three. The nine members counted above are Q's
  // three pairs times P's three members.
  EXPECT_EQ(setEntry(model().setCompStart, 4) - setEntry(model().setCompStart, 3), 3);
  EXPECT_GT(setEntry(model().setSortIndex, 2), 0);
  EXPECT_EQ(setEntry(model().setSortIndex, 1), -1);
  EXPECT_EQ(model().attrCount, 3);
  // Attributes are numbered in the order of their declaration across all sets: X is 1, C1 is 2 and
  // W is 3.
  EXPECT_EQ(lookup("W", 4), 3);
  // Attribute variables: 3 x 2 for P, 3 x 1 for Q; no model code is left.
  EXPECT_EQ(model().topVarCount, 9);
  // The condition on Q is code too, but it is not counted among the model's expressions.
  EXPECT_EQ(model().expressionCount, 0);
  // @SIZE( allocates the set and writes its member count.
  setLines({"SETS: P /A B C/; Q(P,P) | &1 #NE# &2; ENDSETS", "MAX = @SIZE(Q) * Y;"});
  ASSERT_TRUE(compile());
  // The size is 6 because &1 #NE# &2 removes the three diagonal pairs from 3 x 3. Y is variable 1
  // since neither set has attributes that would take numbers before it.
  EXPECT_EQ(codeNoMarks(1), (std::vector<std::string>{"BEGROW", "PUSHN 6", "PUSHV 1", "MUL", "ENDROW 2"}));
}

TEST_F(Sections, MemberListsAndRanges) {
  struct Case {
    const char *list;
    std::vector<std::string> members;
  };
  // Weekday and month ranges run on past the end of the week or year, and a month with a year
  // carries into the next year. Numbered names count down when the first number is the larger, and
  // equal ends give a single member.
  const Case cases[] = {
      {"1..5", {"1", "2", "3", "4", "5"}},
      {"FRI..MON", {"FRI", "SAT", "SUN", "MON"}},
      {"DEC2001..FEB2002", {"DEC2001", "JAN2002", "FEB2002"}},
      {"TANK1..TANK8", {"TANK1", "TANK2", "TANK3", "TANK4", "TANK5", "TANK6", "TANK7", "TANK8"}},
      {"X5..X3", {"X5", "X4", "X3"}},
      {"NOV..FEB", {"NOV", "DEC", "JAN", "FEB"}},
      {"SUN..SUN", {"SUN"}},
      // Names before a range stay members.
      {"A B C1..C3", {"A", "B", "C1", "C2", "C3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    setModel(std::string("SETS: S /") + c.list + "/; ENDSETS");
    ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
    EXPECT_EQ(members("S"), c.members);
  }
  // 1..N with N given as data (a section keyword follows ENDDATA only
  // after a statement end).
  setModel("DATA: N = 4; ENDDATA; SETS: S /1..N/; ENDSETS");
  ASSERT_TRUE(compile());
  EXPECT_EQ(members("S"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(Sections, DataDealsValuesRowByRow) {
  // The values are dealt in rows of one value per listed object: 1 2 go to X and Y of A, 3 4 to
  // those of B and 5 6 to those of C. Blanks, commas and line ends separate values alike, so the
  // layout of the lines does not matter.
  setLines({"SETS: P /A B C/: X, Y; ENDSETS", "DATA:", " X, Y = 1 2", "       3 4, 5 6;", " N = -3;",
            "ENDDATA", "INIT: N, Z = 7 8; ENDINIT"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(attribute("X"), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(attribute("Y"), (std::vector<double>{2, 4, 6}));
  // INIT leaves a value fixed by data alone and starts a free one.
  EXPECT_EQ(scalar("N"), -3.0);
  // State 6 marks N as fixed by the data section. Z, which got its value from INIT alone, keeps
  // state 0 and so remains free to change.
  EXPECT_EQ(state(lookup("N", 5)), 6);
  EXPECT_EQ(scalar("Z"), 8.0);
  EXPECT_EQ(state(lookup("Z", 5)), 0);
}

TEST_F(Sections, EmptyAndAskedForValues) {
  // The comma before the 2 leaves the first member without a value, and each question mark stands
  // for a value to be asked for at run time.
  setLines({"SETS: P /A B C/: X; ENDSETS", "DATA: X = , 2, ?; R = ?; ENDDATA", "INIT: S = ?; ENDINIT"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  const std::vector<double> x = attribute("X");
  EXPECT_EQ(x[0], kUnsetValue);
  EXPECT_EQ(x[1], 2.0);
  EXPECT_EQ(x[2], ctx().infinity);
  // The values to ask for are listed as variable numbers in the order of the statements, here X of
  // C and then R. Those of the INIT section are counted in a list of their own, so S does not
  // appear here.
  EXPECT_EQ(model().askDataCount, 2);
  EXPECT_EQ(IntBlock(ctx().work, ctx().blocks, model().askData).get(2), lookup("R", 5));
  EXPECT_EQ(model().askInitCount, 1);
  EXPECT_EQ(scalar("S"), ctx().infinity);
}

TEST_F(Sections, SetMembersGivenAsData) {
  // A set among the objects takes names from the row, as many as it has dimensions, before the
  // attribute takes its number. The 7 in P's data is thus a member name, and the rows of Q are A B
  // 5 and 7 A 6, giving the pairs (1,2) and (3,1).
  setLines({"SETS: P: C; Q(P,P): D; ENDSETS", "DATA:", " P, C = A 1 B 2 7 3;", " Q, D = A B 5  7 A 6;",
            "ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(members("P"), (std::vector<std::string>{"A", "B", "7"}));
  EXPECT_EQ(attribute("C"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(tuples("Q"), (std::vector<int32_t>{1, 2, 3, 1}));
  EXPECT_EQ(attribute("D"), (std::vector<double>{5, 6}));
}

TEST_F(Sections, RandomSamplesFillADenseAttribute) {
  setLines({"SETS: R /1..9/; C /1 2/; T(R, C): U; ENDSETS", "DATA: U = @QRAND(7); ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  const std::vector<double> u = attribute("U");
  ASSERT_EQ(u.size(), 18u);
  // Each column takes every ninth of [0, 1) once.
  for (int32_t j = 0; j < 2; ++j) {
    std::vector<int32_t> seen(9, 0);
    // The value times 9, cut to an integer, is the ninth it falls in, so 0.5 counts for ninth 4.
    // The index r * 2 + j holds because C, the last parent, varies fastest: the third row and
    // second column are element 5. A value of 1 or more would index past the nine counters, so the
    // check relies on samples below 1.
    for (int32_t r = 0; r < 9; ++r) ++seen[static_cast<std::size_t>(u[static_cast<std::size_t>(r * 2 + j)] * 9)];
    EXPECT_EQ(seen, std::vector<int32_t>(9, 1));
  }
}

TEST_F(Sections, TextFileInput) {
  // The doubled comma adds no empty value in a file, and the line ends do not follow the rows: the
  // six numbers still fill three rows of X and Y.
  writeFile("in1.txt", "1,,2   3\n4 5\n6\n");
  writeFile("many.txt", "1 2 3 4 5 6 7\n");
  writeFile("names.txt", "A B\nB C\n");
  writeFile("bad.txt", "1 2 x3\n");
  writeFile("five.txt", "1 2 3 4 5\n");
  writeFile("three.txt", "A B A\n");
  setLines({"SETS: P /A B C/: X, Y; ENDSETS", "DATA: X, Y = @TEXT('in1.txt'); ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(attribute("X"), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(attribute("Y"), (std::vector<double>{2, 4, 6}));
  setLines({"SETS: P /A B C/; Q(P,P); ENDSETS", "DATA: Q = @TEXT('names.txt'); ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(tuples("Q"), (std::vector<int32_t>{1, 2, 2, 3}));
  struct Case {
    const char *data;
    int32_t message;
  };
  // P has three members, so X and Y need six values; seven and five are refused with different
  // messages. The file in1.txt does hold an even count of entries for Q, but they are not members
  // of P, while the three names of three.txt cannot be split into pairs.
  const Case cases[] = {
      {"X, Y = @TEXT('many.txt');", 59},
      {"X, Y = @TEXT('bad.txt');", 57},
      {"X, Y = @TEXT('none.txt');", 55},
      {"X, Y = @TEXT();", 60},
      {"Q = @TEXT('in1.txt');", 159},
      {"X, Y = @TEXT('five.txt');", 29},
      {"Q = @TEXT('three.txt');", 156},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    // The fake host keeps the errors of earlier compiles, so they are cleared first. Otherwise the
    // comparison with a list of exactly one message would fail from the second case on.
    fakeHost().errors.clear();
    setLines({"SETS: P /A B C/: X, Y; Q(P,P); ENDSETS", std::string("DATA: ") + c.data + " ENDDATA"});
    EXPECT_FALSE(compile());
    EXPECT_EQ(errors(), (std::vector<int32_t>{c.message}));
  }
}

TEST_F(Sections, PointerInput) {
  // Array numbers in @POINTER( count from 1, so the second array is the single 7 for N. One array
  // shared by X and Y is read row by row, like typed data: 1 10, 2 20, 3 30.
  fakeHost().pointers = {{1, 10, 2, 20, 3, 30}, {7}, {5, 6, 7}};
  setLines({"SETS: P /A B C/: X, Y, Z; ENDSETS",
            "DATA: X, Y = @POINTER(1); N = @POINTER(2); Z = @POINTER(3); ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(attribute("X"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(attribute("Y"), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(attribute("Z"), (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(scalar("N"), 7.0);
  // One pointer per object.
  setLines({"SETS: P /A B C/: X, Y, Z; ENDSETS", "INIT: Z, N = @POINTER(3, 2); ENDINIT"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(attribute("Z"), (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(scalar("N"), 7.0);
  // N was given in INIT this time, so its value 7 is a start and does not fix it.
  EXPECT_EQ(state(lookup("N", 5)), 0);
  struct Case {
    const char *data;
    int32_t message;
  };
  // The message 16 comes from listing an attribute and a scalar together, which do not have the
  // same members to deal values to. The last case gives X its values twice in the data section.
  const Case cases[] = {
      {"X = @POINTER('1.5');", 144},
      {"X = @POINTER(9);", 144},   // no host array of that number
      {"X = @POINTER(2);", 144},   // fewer values than members
      {"X, N = @POINTER(1);", 16},
      {"X = @POINTER(3); X = @POINTER(3);", 214},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    fakeHost().errors.clear();
    setLines({"SETS: P /A B C/: X; ENDSETS", std::string("DATA: ") + c.data + " ENDDATA"});
    EXPECT_FALSE(compile());
    EXPECT_EQ(errors(), (std::vector<int32_t>{c.message}));
  }
  // With no host array registered at all the input fails the same way.
  fakeHost().pointers.clear();
  fakeHost().errors.clear();
  setLines({"SETS: P /A B C/: X; ENDSETS", "DATA: X = @POINTER(1); ENDDATA"});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{144}));
}

TEST_F(Sections, ErrorsEndTheCompilation) {
  struct Case {
    const char *text;
    int32_t message;
    int32_t n2;  // the required count shown, where the message has one
  };
  // The same mistake can have different messages depending on where it is made. An incomplete pair
  // gives 40 in a set declaration but 156 in a data statement, which also shows the dimension 2. A
  // name unknown to a primitive parent gives 39, while a pair that a derived parent lacks gives
  // 159.
  const Case cases[] = {
      {"SETS: P /A B C/: X, Y; ENDSETS DATA: X, Y = 1 2 3 4 5; ENDDATA", 29, 6},
      {"SETS: P /A B C/: X; ENDSETS DATA: X = 1 2 3 4; ENDDATA", 29, 3},
      {"SETS: P /A B/; Q(P,P) /A B, A/; ENDSETS", 40, 0},
      {"SETS: P /A B/; Q(P,P) /A C/; ENDSETS", 39, 0},
      {"SETS: P /A B/; Q(P,P) | &1 #LT# &2; R(Q) /B A/; ENDSETS", 159, 0},
      {"SETS: P /A B/; Q(P,P); ENDSETS DATA: Q = A B B; ENDDATA", 156, 2},
      {"SETS: P /A B/; Q(P,P); ENDSETS DATA: Q = A , , B; ENDDATA", 169, 0},
      {"SETS: P /A B/; Q(P,P); ENDSETS DATA: Q = A ?; ENDDATA", 169, 0},
      {"SETS: P /A B/; ENDSETS DATA: P = C; ENDDATA", 154, 0},
      {"SETS: P; ENDSETS DATA: P = A 1.5; ENDDATA", 158, 0},
      {"SETS: P; ENDSETS DATA: P = -2; ENDDATA", 158, 0},
      {"SETS: P: X; ENDSETS DATA: X = 1; ENDDATA", 124, 0},
      {"SETS: P; Q; ENDSETS DATA: P, Q = A B; ENDDATA", 160, 0},
      {"SETS: P /A/: X; Q /B/: Y; ENDSETS DATA: X, Y = 1 2; ENDDATA", 16, 0},
      {"SETS: P /A/; ENDSETS INIT: P = A; ENDINIT", 153, 0},
      {"DATA: N = 1; N = 2; ENDDATA", 214, 0},
      {"DATA: N, N = 1 2; ENDDATA", 214, 0},
      {"SETS: P /A/; P /B/; ENDSETS", 37, 0},
      {"SETS: P /A/: P; ENDSETS", 37, 0},
      {"SETS: Q(P); ENDSETS", 24, 0},
      {"SETS: S /2..5/; ENDSETS", 190, 0},
      {"SETS: S /A1..B3/; ENDSETS", 190, 0},
      {"SETS: P: X; ENDSETS DATA: P = @QRAND(); ENDDATA", 186, 0},
      {"SETS: P /A/: X, Y; ENDSETS DATA: X, Y = @QRAND(); ENDDATA", 187, 0},
      {"SETS: P /A B/: Z; Q(P,P) | &1 #LT# &2: X; ENDSETS DATA: X = @QRAND(); ENDDATA", 188, 0},
      {"SETS: P /A/: X; ENDSETS DATA: X = @QRAND(0); ENDDATA", 189, 0},
      {"SETS: P /A/: X; ENDSETS DATA: X = @OLE('b.xlsx'); ENDDATA", 48, 0},
      {"SETS: P /A/: X; ENDSETS DATA: X = @ODBC('src'); ENDDATA", 38, 0},
      {"SETS: P / @OLE('b.xlsx', 'R') /; ENDSETS", 48, 0},
      {"SETS: P /A/: X; ENDSETS DATA: X = @WKX('b.wk1'); ENDDATA", 192, 0},
      {"SETS: P /A/: X; ENDSETS DATA: @OLE() = X; ENDDATA", 226, 0},
      {"SETS: P /A/: X, Y; ENDSETS DATA: @OLE('b.xlsx', 'R') = X, Y; ENDDATA", 48, 0},
      {"SETS: P /A/: X, Y; ENDSETS DATA: @OLE('b.xlsx', 'R', 'S', 'T') = X, Y; ENDDATA", 33, 0},
      {"SETS: P /A/: X; ENDSETS INIT: @TEXT() = X; ENDINIT", 11, 0},
      {"SETS: P /A/: X; ENDSETS DATA: @TEXT() = NOSUCH; ENDDATA", 35, 0},
      {"SETS: P /A/: X; ENDSETS DATA: @POINTER(1) = @WRITE(X(1)); ENDDATA", 144, 0},
      {"SETS: P /A/: X; ENDSETS DATA: @OLE('b.xlsx') = @TABLE(X); ENDDATA", 240, 0},
      {"SETS: P /A B/; Q(P,P) | &3 #GT# 0; ENDSETS", 11, 0},
      {"X >= &1;", 11, 0},
      {"SUBMODEL M: SETS: P; ENDSETS ENDSUBMODEL", 78, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    fakeHost().errors.clear();
    setModel(c.text);
    EXPECT_FALSE(compile());
    ASSERT_FALSE(errors().empty());
    // One mistake may report more than one error, so only the last is compared. The required count
    // is checked just where the case states one, with 0 meaning that it is left alone.
    EXPECT_EQ(errors().back(), c.message);
    if (c.n2 != 0) {
      EXPECT_EQ(ctx().errNum2, c.n2);
    }
  }
}

TEST_F(Sections, LoadSetStoresMembersOfLinks) {
  setLines({"SETS: P /A B C/; Q(P,P) | &1 #NE# &2; R(P,P); S(Q); T; ENDSETS"});
  ASSERT_TRUE(compile());
  // R and S as the link finds them: declared, without members.
  for (const char *name : {"R", "S"}) {
    const int32_t s = lookup(name, 1);
    // All three entries are cleared together because LOADSET refuses a set that already has
    // members, as the first case shows with P.
    IntBlock(ctx().work, ctx().blocks, model().setMemberCount).put(s, 0);
    IntBlock(ctx().work, ctx().blocks, model().setMemberStart).put(s, 0);
    IntBlock(ctx().work, ctx().blocks, model().setAllocated).put(s, 0);
  }
  // Builds a block of names in the engine's own layout, nameUnits units for each name and numbered
  // from 1. The caller owns the block and must release it with rlsblk.
  auto names = [&](const std::vector<std::string> &v) {
    int32_t block = 0, units = static_cast<int32_t>(v.size()) * ctx().nameUnits, st = 0;
    setblk(kTypeName, units, ctx().work, ctx().blocks, block, st);
    for (std::size_t k = 0; k < v.size(); ++k) NameBlock(ctx().work, ctx().blocks, block).put(int32_t(k) + 1, v[k]);
    return block;
  };
  struct Case {
    const char *set;
    std::vector<std::string> names;
    int32_t result;
  };
  // The cases share one compiled model, so their order matters. S is refused once and then loaded,
  // which shows that a failed load leaves it without members. T has no parent, so its names need
  // not be known before.
  const Case cases[] = {
      {"P", {"D"}, 2},                 // already has members
      {"R", {"A", "B", "C"}, 3},       // not a multiple of the dimension
      {"R", {"A", "X"}, 4},            // X is not a member of P
      {"S", {"A", "B", "A", "A"}, 4},  // (A, A) is not a member of Q
      {"S", {"A", "B", "C", "A"}, 0},
      {"T", {"U", "V"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.set);
    int32_t block = names(c.names), result = -1;
    LOADSET(ctx().work, ctx(), lookup(c.set, 1), block, 1, static_cast<int32_t>(c.names.size()), result);
    EXPECT_EQ(result, c.result);
    rlsblk(ctx().blocks, block);
  }
  // A B C A is read as the pairs (A, B) and (C, A), stored as member numbers of P.
  EXPECT_EQ(tuples("S"), (std::vector<int32_t>{1, 2, 3, 1}));
  EXPECT_EQ(setEntry(model().setAllocated, lookup("S", 1)), 1);
  EXPECT_EQ(members("T"), (std::vector<std::string>{"U", "V"}));
}

TEST_F(Sections, ConditionErrorsNameTheAttributeAndTheSet) {
  // P has two members, so C(3) points past the end of the attribute while the condition is worked
  // out.
  setLines({"SETS: P /A B/: C; Q(P) | C(3) #GT# 0; ENDSETS"});
  EXPECT_FALSE(compile());
  ASSERT_EQ(errors(), (std::vector<int32_t>{70, 177}));
  // The blanks before the letter keep the search from matching a C inside a word of the message.
  EXPECT_NE(fakeHost().errors[0].text.find("   C"), std::string::npos) << fakeHost().errors[0].text;
  EXPECT_NE(fakeHost().errors[1].text.find("   Q"), std::string::npos) << fakeHost().errors[1].text;
}

TEST_F(Sections, OutputStatementsAreRecordedInTheStream) {
  setLines({"SETS: P /A B/: X; ENDSETS", "[ROW] Y >= 1;",
            "DATA:", " @TEXT('out.txt', 'a') = X, 'hi', @DUAL(Y);", " @POINTER(3) = X, Y;",
            " @POINTER(4) = @STATUS();", " @TEXT() = @WRITE('Y=', Y, @NEWLINE(1));", " @TEXT('t.txt') = @TABLE(X);",
            " @OLE('b.xlsx', 'RX') = X;", " @OLE('b.xlsx') = X, Y;", "ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  const int32_t y = lookup("Y", 5), x = lookup("X", 4);
  // A statement with listed objects is recorded as its operation code, the object count, the
  // object numbers, the kind of each object, and then its texts. The quoted 'hi' appears as text
  // literal number 1 with kind 13. For @TEXT the mode letter comes last, here the 'a' that was
  // given.
  std::vector<int32_t> want = {1, 3, x, 1, y, kLinkAttribute, 13, kLinkScalarDual};
  for (const std::vector<int32_t> &part : {text("out.txt"), std::vector<int32_t>{'a'}}) want.insert(want.end(), part.begin(), part.end());
  std::vector<int32_t> ops = {static_cast<int32_t>(want.size())};
  // The number of the pointer is stored as text, so the 3 becomes the character '3' and a closing
  // 0.
  std::vector<int32_t> second = {5, 2, x, y, kLinkAttribute, kLinkScalar};
  for (int32_t w : text("3")) second.push_back(w);
  want.insert(want.end(), second.begin(), second.end());
  // @STATUS has no objects to list, so -1 stands where the count would be and the pointer's text
  // follows at once.
  std::vector<int32_t> third = {5, -1};
  for (int32_t w : text("4")) third.push_back(w);
  want.insert(want.end(), third.begin(), third.end());
  // The code of @WRITE is kept apart, and -2 is followed by the number of its statement there, 1.
  // The empty file name leaves just its closing 0, and 'W' is recorded because no mode was given.
  std::vector<int32_t> fourth = {1, 0, -2, 1, 0, 'W'};
  want.insert(want.end(), fourth.begin(), fourth.end());
  std::vector<int32_t> fifth = {1, 0, -3, 1, 1, 1};
  for (int32_t w : text("t.txt")) fifth.push_back(w);
  fifth.push_back('W');
  want.insert(want.end(), fifth.begin(), fifth.end());
  // With one object and one range, the range text follows the file name, and the statement ends
  // with an extra 0.
  std::vector<int32_t> sixth = {2, 1, x, kLinkAttribute};
  for (int32_t w : text("b.xlsx")) sixth.push_back(w);
  for (int32_t w : text("RX")) sixth.push_back(w);
  sixth.push_back(0);
  want.insert(want.end(), sixth.begin(), sixth.end());
  // Ranges left out are named like the objects.
  std::vector<int32_t> seventh = {2, 2, x, y, kLinkAttribute, kLinkScalar};
  for (const char *t : {"b.xlsx", "X", "Y"})
    for (int32_t w : text(t)) seventh.push_back(w);
  seventh.push_back(0);
  want.insert(want.end(), seventh.begin(), seventh.end());
  EXPECT_EQ(stream(), want);
  EXPECT_EQ(model().outOpEndCount, 7);
  // The text literal, the output statement's code, and no model code left
  // behind but the row.
  EXPECT_EQ(std::string(CharBlock(ctx().work, ctx().blocks, model().textLiteralBlock).data()), "hi");
  ASSERT_EQ(model().writeCodeCount, 1);
  IntBlock starts(ctx().work, ctx().blocks, model().writeCodeStarts);
  std::vector<std::string> names;
  // The code of statement 1 ends where the next one starts, so the table of starts has an entry
  // more than there are statements.
  for (int32_t p = starts.get(1); p < starts.get(2);) {
    const int32_t c = IntBlock(ctx().work, ctx().blocks, model().writeCodeBlock).get(p);
    names.push_back(listingName(c));
    // The step must match the width of each operation, or an operand would be read as the next
    // code. A string takes its code, its length and the characters packed four to a word: 'Y=' has
    // length 2, so (2 + 3) / 4 = 1 word of text and 3 words in all.
    p += c == 13 ? 2 + (IntBlock(ctx().work, ctx().blocks, model().writeCodeBlock).get(p + 1) + 3) / 4
         : c == 1 ? 3 : (c == -16 || c == 2 || c == 94) ? 2 : 1;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LINEMARK", "PUSH STR", "PUSHV", "PUSHN", "NEWLINE", "WRITE"}));
  EXPECT_EQ(model().expressionCount, 1);
  // @WRITEFOR( to a database table: the loop's code moves out; the texts
  // follow the statement number.
  setLines({"SETS: P /A B/: X; ENDSETS", "DATA:",
            " @ODBC('src', 'tab', 'c1') = @WRITEFOR(P(I): X(I));", "ENDDATA"});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  std::vector<int32_t> op = {3, 1, -2, 1};
  for (const char *t : {"src", "tab", "c1"})
    for (int32_t w : text(t)) op.push_back(w);
  EXPECT_EQ(stream(), op);
  ASSERT_EQ(model().writeCodeCount, 1);
  // Nothing of the loop is left in the model's own code, though it was compiled from the same
  // text.
  EXPECT_EQ(model().NUMINS, 0);
  IntBlock starts2(ctx().work, ctx().blocks, model().writeCodeStarts);
  IntBlock code2(ctx().work, ctx().blocks, model().writeCodeBlock);
  bool writefor = false;
  // Only the presence of code 14 matters here, so the words are compared one by one, without the
  // operation widths that the walk above needs.
  for (int32_t p = starts2.get(1); p < starts2.get(2); ++p) writefor = writefor || code2.get(p) == 14;
  EXPECT_TRUE(writefor);
}

// These tests enter whole command sessions as text and read the printed lines, where the fixture
// above compiles a model directly and looks into its tables.
class SectionsThroughGo : public EngineTest {};

TEST_F(SectionsThroughGo, TraceOneShowsTheSetTables) {
  const std::vector<std::string> lines =
      run("MODEL:\nSETS:\n P /A, B, C/: X, C1;\n Q(P,P) | &1 #LT# &2;\nENDSETS\nMAX = @SUM(Q(I,J): X(I));\n"
          "END\nTRACE 1\nGO\nQUIT\n");
  const int q = findLine(lines, "       2)   Q              1           3         3         1         0");
  EXPECT_GE(q, 0) << ::testing::PrintToString(lines);
  const int list = findLine(lines, "    DERIVED SET ELEMENT LIST (NDRVEL)");
  ASSERT_GE(list, 0);
  std::vector<std::string> want;
  const int32_t tuple[] = {1, 2, 1, 3, 2, 3};
  for (int k = 0; k < 6; ++k) {
    char buf[32];
    // Each line of the listing numbers one component, not one pair, so Q's three pairs take six
    // lines, the first being 1) with member 1.
    std::snprintf(buf, sizeof buf, "%8d)%8d", k + 1, tuple[k]);
    want.push_back(buf);
  }
  // The entries begin two lines below the title. The title must have at least eight lines from
  // itself onward for this range to be valid.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + list + 2, lines.begin() + list + 8), want);
  // The code listing that follows shows the condition of Q.
  EXPECT_GT(findLine(lines, "    SET CONDITION ON SET:      2"), list);
}

TEST_F(Sections, StatementsAfterASetSectionBeginRows) {
  // No semicolon stands between ENDSETS and the function, so the function's name must be taken as
  // the start of a new row. Two functions are tried, and their code should have the same length
  // and differ at the function, which follows its argument.
  setLines({"SETS: P; ENDSETS @SQRT(X) <= 2;"});
  ASSERT_TRUE(compile());
  std::vector<std::string> sqrt = codeNoMarks(1);
  setLines({"SETS: P; ENDSETS @ABS(X) <= 2;"});
  ASSERT_TRUE(compile());
  std::vector<std::string> abs = codeNoMarks(1);
  ASSERT_EQ(sqrt.size(), abs.size());
  EXPECT_EQ(sqrt.front(), "BEGROW");
  EXPECT_EQ(sqrt[2], "SQRT");
  EXPECT_EQ(abs[2], "ABS");
}

}  // namespace
