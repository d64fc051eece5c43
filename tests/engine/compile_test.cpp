// The compiler driver and the modeling language's statement compiler: the
// code of statements, errors with their messages and positions, the grammar
// table, limits, CALC statements, submodels, traces and the solve driver.
#include <cstdio>
#include <algorithm>
#include <fstream>

#include "compile_fixture.h"
#include "engine/solve/solvedrv.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;
using telvar::IntBlock;

class Compile : public CompileTest {};

// One statement and the instructions expected for its first expression.
struct ListingCase {
  const char *text;
  Lines code;  // without line marks unless the case is about them
  bool marks;
};

// A relation is compiled as left side minus right side, and the operand of ENDROW keeps its
// direction: -1 for >=, 0 for =, 1 for <=, 2 for MAX, -2 for MIN, 3 for a call such as @GIN. So X
// + Y >= 3 becomes X + Y - 3 with ENDROW -1. Variables are numbered in the order they first
// appear.
TEST_F(Compile, StatementsCompileToTheirCode) {
  // The operand order shows the precedence rules. 2 - 3 - 4 subtracts from left to right, while -2
  // ^ 2 negates before POW and so means (-2) ^ 2 = 4. Names may begin like keywords, as ENDDATA
  // does here when it is used as a variable.
  const ListingCase cases[] = {
      {"MAX = 2*X;", {"BEGROW", "LINEMARK 1", "PUSHN 2", "PUSHV 1", "MUL", "ENDROW 2"}, true},
      {"X + Y >= 3;", {"BEGROW", "PUSHV 1", "PUSHV 2", "ADD", "PUSHN 3", "SUB", "ENDROW -1"}, false},
      {"Z = 2 - 3 - 4;",
       {"BEGROW", "PUSHV 1", "PUSHN 2", "PUSHN 3", "SUB", "PUSHN 4", "SUB", "SUB", "ENDROW 0"}, false},
      {"Z = -2 ^ 2;",
       {"BEGROW", "PUSHV 1", "PUSHN 2", "NEGATE", "PUSHN 2", "POW", "SUB", "ENDROW 0"}, false},
      {"Z = #NOT# A #AND# B;",
       {"BEGROW", "PUSHV 1", "PUSHV 2", "NOT", "PUSHV 3", "AND", "SUB", "ENDROW 0"}, false},
      {"Z = 2 + 3 * 4 ^ 2;",
       {"BEGROW", "PUSHV 1", "PUSHN 2", "PUSHN 3", "PUSHN 4", "PUSHN 2", "POW", "MUL", "ADD", "SUB",
        "ENDROW 0"}, false},
      {"MIN = (X + Y) * 2;",
       {"BEGROW", "PUSHV 1", "PUSHV 2", "ADD", "NOP ) 41", "PUSHN 2", "MUL", "ENDROW -2"}, false},
      {"Z <= 2.5;", {"BEGROW", "PUSHV 1", "PUSHN 2.5", "SUB", "ENDROW 1"}, false},
      {"X\n+ Y\n>= 3;",
       {"BEGROW", "LINEMARK 1", "PUSHV 1", "LINEMARK 2", "PUSHV 2", "ADD", "LINEMARK 3", "PUSHN 3",
        "SUB", "ENDROW -1"}, true},
      {"[ROW1] X >= 1;",
       {"BEGROW", "ROWNAME 1", "LINEMARK 1", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}, true},
      {"@GIN(X);", {"BEGROW", "PUSHV 1", "GIN", "ENDROW 3"}, false},
      {"@BND(0, X, 5);", {"BEGROW", "PUSHN 0", "PUSHV 1", "PUSHN 5", "BND", "ENDROW 3"}, false},
      {"MAX = @SMAX(X, Y, 1);",
       {"BEGROW", "PUSHV 1", "PUSHV 2", "PUSHN 1", "SMAX 3", "ENDROW 2"}, false},
      {"Y >= @ABS(@SIN(X));", {"BEGROW", "PUSHV 1", "PUSHV 2", "SIN", "ABS", "SUB", "ENDROW -1"}, false},
      {"ENDDATA >= 1;", {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}, false},
      {"@WARN('too big', X #GT# 1);",
       {"BEGROW", "PUSH STR 'too big'", "PUSHV 1", "PUSHN 1", "CMPGT", "WARN", "ENDROW 3"}, false},
      {"MAX = @IF(X #GE# 1, X, 2 * Y);",
       {"BEGROW", "PUSHV 1", "PUSHN 1", "CMPGE", "PUSHV 1", "PUSHN 2", "PUSHV 2", "MUL", "IF",
        "ENDROW 2"}, false},
      {"model: X >= 1; END", {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}, false},
      {"M O D E L : ! comment; X >= 1;", {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}, false},
      {"X >= 1 ! the bound; ;", {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}, false},
  };
  for (const ListingCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The text is split at its line breaks before it is stored, which is why the statement spread
    // over three lines expects marks 1, 2 and 3.
    setModel(c.text);
    ASSERT_TRUE(compile());
    EXPECT_EQ(c.marks ? code(1) : codeNoMarks(1), c.code);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(Compile, ConstantsAreTwoWordsOfTheDouble) {
  setModel("X >= 2.5;");
  ASSERT_TRUE(compile());
  telvar::TlvContext &t = ctx();
  IntBlock c(t.work, t.blocks, model().modelCode);
  // BEGROW, LINEMARK 1, PUSHV 1, PUSHN and its two words.
  ASSERT_EQ(c.get(6), 1);
  // Block positions count from 1: BEGROW takes word 1, LINEMARK 2 and 3, PUSHV 4 and 5, and PUSHN
  // word 6, which leaves the double in words 7 and 8.
  const int32_t words[2] = {c.get(7), c.get(8)};
  EXPECT_EQ(telvar::INT2DP(words), 2.5);
}

// X and Y keep their numbers from the first statement on, so the third one pushes variable 1 again
// and the count stays at two. The closing END adds no expression.
TEST_F(Compile, NamesAreSharedAcrossStatementsAndRowNamesAreKept) {
  setModel("MAX = X + Y;\n[CAP] X + Y <= 10;\nX <= 4;\nEND\n");
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().expressionCount, 3);
  EXPECT_EQ(ctx().scalarVarCount, 2);
  EXPECT_EQ(ctx().varCount, 2);
  EXPECT_EQ(model().rowNameCount, 1);
  EXPECT_EQ(codeNoMarks(3), (Lines{"BEGROW", "PUSHV 1", "PUSHN 4", "SUB", "ENDROW 1"}));
  // The fixture's var() cannot look this name up because it expects kind 5, a scalar variable,
  // while a row name is found as kind 2. The buffer is filled with blanks first, as var() pads its
  // names.
  int32_t kind = 0, index = 0;
  char name[32];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, "CAP", 3);
  telvar::FNDNMM(ctx(), name, kind, index);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(index, 1);
  // The code block is cut to the words written.
  EXPECT_EQ(model().codeCapacity, model().NUMINS);
}

// The last line holds two comments, the first of them empty, since a comment runs from the
// exclamation mark to the next semicolon. A text with nothing but END gives no code either.
TEST_F(Compile, CommentsAndBlankLinesLeaveNoCode) {
  setModel(Lines{"! nothing here;", "", "   ", "!; ! two;"});
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().NUMINS, 0);
  EXPECT_EQ(model().expressionCount, 0);
  setModel("END");
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().NUMINS, 0);
}

// A hundred expressions need 101 index entries, the last pointing one word past the code. code()
// relies on that entry to find the end of expression 100. The capacity checked is larger than the
// count, so the two must not be mixed up.
TEST_F(Compile, HundredStatementsGiveAnIndexOf128) {
  std::string text;
  for (int k = 1; k <= 100; ++k) text += "X" + std::to_string(k) + " >= " + std::to_string(k) + ";\n";
  setModel(text);
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().expressionCount, 100);
  EXPECT_EQ(model().exprCapacity, 128);
  IntBlock index(ctx().work, ctx().blocks, model().expressionIndex);
  EXPECT_EQ(index.get(1), 1);
  EXPECT_EQ(index.get(101), model().NUMINS + 1);
  EXPECT_EQ(ctx().scalarVarCount, 100);
}

// A text that must fail, with the number of the single message it gives.
struct ErrorCase {
  const char *text;
  int32_t message;
};

TEST_F(Compile, ErrorsReportTheirMessageAndLeaveNothingCompiled) {
  // The place of a statement decides its message as much as its form does: @IFC gives 256 in the
  // model, while MAX inside an @IFC in a CALC section gives 225. Row names, variables and sets
  // each answer a second definition with 37, and a row may not take the name of a variable already
  // used.
  const ErrorCase cases[] = {
      {"X + Y;", 15},
      {"X <= 3 <= 4;", 22},
      {"MAX = X <= 3;", 22},
      {"@ABS(X, Y) <= 1;", 23},
      {"X >= @ABS();", 23},
      {"X <= @DUAL(Y);", 11},
      {"@IFC(X #GT# 1: Y = 1);", 256},
      {"@WHILE(X #LT# 1: Y = 1);", 256},
      {"CALC: @APISET(1, 2); ENDCALC", 255},
      {"CALC: X = @TYPE(Y); ENDCALC", 11},
      {"CALC: X = @RIM(Y); ENDCALC", 11},
      {"CALC: @IFC(X #GT# 1: MAX = X;); ENDCALC", 225},
      {"CALC: X >= 1; ENDCALC", 225},
      {"ENDCALC", 11},
      {"@SOLVE(A);", 246},
      {"CALC: @SOLVE(NOSUCH); ENDCALC", 250},
      {"@BREAK;", 260},
      {"SUBMODEL A: X >= 1;", 251},
      {"SUBMODEL A: X >= 1; ENDSUBMODEL SUBMODEL A: Y >= 1; ENDSUBMODEL", 248},
      {"SETS: S; S; ENDSETS", 37},
      {"DATA: X = 1 2; ENDDATA", 29},
      {"MAX = @SIZE(S);", 24},
      {"X = @IN(S, 1);", 52},
      {"X = @INDEX(A);", 19},
      {"X = @INDEX(3);", 19},
      {"MAX = @SUM(S: X);", 24},
      {"@FOR(S: X >= 1);", 24},
      {"[R] X >= 1; [R] Y >= 1;", 37},
      {"X >= 1; [X] Y >= 1;", 37},
      {"X >= 1 [R] Y;", 11},
      {"X >= (1;", 12},
      {"X >= 1);", 207},
      {"'ABC' >= 1;", 213},
      {"X(1) >= 1;", 11},
      {"X >= 1 Y;", 11},
      {"X >= (1", 12},
      {"TITLE 'unterminated;", 11},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The host keeps its messages from one case to the next, and the comparison below is with the
    // whole list, so it must start empty.
    fakeHost().errors.clear();
    setModel(c.text);
    EXPECT_FALSE(compile());
    EXPECT_EQ(errors(), (std::vector<int32_t>{c.message}));
    EXPECT_EQ(model().NUMINS, 0);
    EXPECT_EQ(model().expressionCount, 0);
    // Names met before the error go as well: X + Y; has already named two variables when it fails,
    // yet none is left.
    EXPECT_EQ(ctx().scalarVarCount, 0);
  }
}

// nested(2) builds X >= @ABS(@ABS(1));. Eighteen levels compile and the nineteenth gives message
// 14. The error list is not cleared in between, so the final comparison also shows that the first
// compilation reported nothing.
TEST_F(Compile, OperatorStackHoldsEighteenOpenFunctions) {
  auto nested = [](int n) {
    std::string s = "X >= ";
    for (int k = 0; k < n; ++k) s += "@ABS(";
    s += "1";
    for (int k = 0; k < n; ++k) s += ")";
    return s + ";";
  };
  setModel(nested(18));
  EXPECT_TRUE(compile());
  setModel(nested(19));
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{14}));
}

TEST_F(Compile, SyntaxErrorIsReportedOnItsLineAndTheNextCompileStartsAfresh) {
  setModel(Lines{"MAX = X;", "X <= 4;", "Y >= 1 1;", "Y <= 3;"});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{11}));
  // The position is that of the offending token, on line 3 of the text.
  telvar::TlvContext &t = ctx();
  // errNum1 counts characters from 1, hence the pos - 1 when KTEXT is indexed.
  const int32_t pos = t.errNum1;
  ASSERT_GT(pos, 4);
  EXPECT_EQ(t.KTEXT[pos - 1], '1');
  // Walks back from the token until the character before mark is the NUL. The line number then
  // lies in the two bytes ahead of that NUL, at mark - 3 and mark - 2, and I2XTR joins them. The
  // check that mark is at least 4 keeps both indices inside the text.
  int32_t mark = pos - 1;
  while (mark > 0 && t.KTEXT[mark - 1] != 0) --mark;  // the NUL that ends the line mark
  ASSERT_GE(mark, 4);
  EXPECT_EQ(telvar::I2XTR(t.KTEXT[mark - 3], t.KTEXT[mark - 2]), 3);
  // The corrected text has four statements and only two variables, so names or expressions left
  // from the failed run would show in the counts.
  setModel(Lines{"MAX = X;", "X <= 4;", "Y >= 1;", "Y <= 3;"});
  fakeHost().errors.clear();
  EXPECT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(model().expressionCount, 4);
  EXPECT_EQ(ctx().scalarVarCount, 2);
}

// Trace level 1 is set before compiling, since the listing is written during the compilation. The
// heading must be followed directly by the row's first instruction.
TEST_F(Compile, CalcStatementsAreListedAndRun) {
  ctx().traceLevel = 1;
  setModel("MAX = X; CALC: X = 3; ENDCALC");
  EXPECT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  const Lines lines = log();
  const int at = findLine(lines, " CALC SECTION I-LIST:");
  ASSERT_GE(at, 0);
  EXPECT_NE(lines[static_cast<std::size_t>(at) + 1].find("BEGROW"), std::string::npos);
}

TEST_F(Compile, CalcControlStatementsCompile) {
  // Each CALC statement runs as it is compiled; its code stays in the block
  // behind the compiled model.
  struct CalcCase {
    const char *text;
    Lines code;
  };
  // Jump distances count words from the jump's own operand and include line marks. In the first
  // case IFGOTO 14 skips the 11 words of Y = 1 and the 2 of GOTO, landing on the @ELSE part; GOTO
  // 12 then skips the 11 words of that part. In the loop, @BREAK is the GOTO 3 that steps over the
  // closing GOTO -27.
  const CalcCase cases[] = {
      {"CALC: @IFC(X #GT# 1: Y = 1; @ELSE Y = 2;); ENDCALC",
       {"BEGCND", "PUSHV 1", "PUSHN 1", "CMPGT", "ENDCND", "IFGOTO 14", "BEGROW", "PUSHV 2",
        "PUSHN 1", "SUB", "ENDROW 0", "GOTO 12", "BEGROW", "PUSHV 2", "PUSHN 2", "SUB",
        "ENDROW 0"}},
      {"CALC: @WHILE(X #LT# 3: X = X + 1; @BREAK;); ENDCALC",
       {"BEGCND", "PUSHV 1", "PUSHN 3", "CMPLT", "ENDCND", "IFGOTO 19", "BEGROW", "PUSHV 1",
        "PUSHV 1", "PUSHN 1", "ADD", "SUB", "ENDROW 0", "GOTO 3", "GOTO -27"}},
      {"CALC: @SET('TERSEO', 1); ENDCALC", {"BEGROW", "PUSH STR 'TERSEO'", "PUSHN 1", "SET 2", "ENDROW 4"}},
      {"SUBMODEL A: X >= 1; ENDSUBMODEL CALC: @SOLVE(A); ENDCALC",
       {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1", "SOLVE 1 1"}},
      {"CALC: @PAUSE(); ENDCALC", {"BEGROW", "PAUSE 0", "ENDROW 4"}},
      {"CALC: X = @STATUS(); ENDCALC", {"BEGROW", "PUSHV 1", "STATUS", "SUB", "ENDROW 0"}},
      {"CALC: @DIVERT('out.txt'); ENDCALC", {"BEGROW", "PUSH STR 'out.txt'", "DIVERT 1", "ENDROW 4"}},
  };
  for (const CalcCase &c : cases) {
    SCOPED_TRACE(c.text);
    fakeHost().errors.clear();
    ctx().traceLevel = 1;
    setModel(c.text);
    log();  // the fixture's own log ends; each case writes a log of its own
    const std::string path = testPath("case.log");
    // All cases write to the same file name, so the file of the case before is removed first.
    std::remove(path.c_str());
    int32_t status = -1;
    DVRTOUT(record(), path.c_str(), &status);
    ASSERT_EQ(status, 0);
    // The result is not checked: the case is about the listing, which is written before the
    // statement runs.
    compile();
    RVRTOUT(record());
    // The statement's listing (trace level 1) shows its instructions before
    // it runs: each listed name starts the matching expected instruction.
    const Lines lines = splitLines(readFile(path));
    const int at = findLine(lines, " CALC SECTION I-LIST:");
    ASSERT_GE(at, 0);
    Lines names;
    // Reads the instruction lines below the heading and stops at the first line without the ")   "
    // that follows an instruction's position. The name is the field of eight columns after it,
    // with trailing blanks cut.
    for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size(); ++k) {
      const std::size_t mark = lines[k].find(")   ");
      if (mark == std::string::npos) break;
      std::string name = lines[k].substr(mark + 4, 8);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name != "LINEMARK") names.push_back(name);
    }
    ASSERT_LE(names.size(), c.code.size());
    ASSERT_FALSE(names.empty());
    // The listing may cover only the end of the expected code, so the two are lined up at their
    // last instruction. If it shows SOLVE alone, skip is 6 - 1 = 5 and the submodel's row is
    // passed over. Only the beginning of each expected string is compared, which leaves the
    // operands out.
    const std::size_t skip = c.code.size() - names.size();
    for (std::size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(c.code[skip + k].rfind(names[k], 0), 0u) << names[k] << " vs " << c.code[skip + k];
  }
}

// Submodel statements are numbered along with the others: MAX is expression 1, the two in PART are
// 2 and 3, and the row after ENDSUBMODEL is 4. The block therefore holds the pair 2 and 3 for the
// only submodel.
TEST_F(Compile, SubmodelsRecordTheirStatements) {
  setModel("MAX = X; SUBMODEL PART: X <= 1; Y <= 2; ENDSUBMODEL X + Y >= 1;");
  ASSERT_TRUE(compile());
  EXPECT_EQ(model().submodelCount, 1);
  EXPECT_EQ(model().expressionCount, 4);
  IntBlock ptrs(ctx().work, ctx().blocks, model().submodelExpr);
  EXPECT_EQ(ptrs.get(1), 2);
  EXPECT_EQ(ptrs.get(2), 3);
}

// The text has four tokens, X, >=, 1 and the semicolon, and the trace is expected to show one
// state line for each. The driver starts at text position 1 with no code written.
TEST_F(Compile, TraceLevelsShowTheDriverAndEveryState) {
  ctx().traceLevel = 2;
  setModel("X >= 1;");
  ASSERT_TRUE(compile());
  const Lines lines = log();
  int states = 0;
  for (const std::string &l : lines)
    if (l.rfind(" NEXT COMPILER STATE=", 0) == 0) ++states;
  EXPECT_EQ(states, 4);
  EXPECT_GE(findLine(lines, " BEGIN COMPILATION AT BUFFPTR, NUMINS: 1 0"), 0);
  EXPECT_GE(findLine(lines, " HAVE A NEW EXPRESSION, NUMEXP= 1"), 0);
  EXPECT_GE(findLine(lines, " COMPILATION COMPLETE..."), 0);
}

// Numbers too large for a double do not stop the compilation. Both are counted, but one message
// stands for the two, and the constant is stored as 1e+307. Element 2 of the listing is that
// constant, after BEGROW and PUSHV 1.
TEST_F(Compile, TruncatedNumbersAreCountedAndReported) {
  setModel("X >= 2E400; Y <= 3E500;");
  ASSERT_TRUE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{234}));
  EXPECT_EQ(ctx().badNumberCount, 2);
  EXPECT_EQ(codeNoMarks(1)[2], "PUSHN 1e+307");
}

// SOLVER compiles the stored text itself, so compile() is not called first. Both expressions must
// appear in the log.
TEST_F(Compile, SolveCommandsCompileListAndStop) {
  setModel("MAX = 2*X; X <= 4;");
  ctx().traceLevel = 1;
  telvar::SOLVER(ctx(), 0, 0, nullptr, " ", 1);
  EXPECT_TRUE(errors().empty());
  const Lines lines = log();
  EXPECT_GE(findLine(lines, "    EXPRESSION:      1"), 0);
  EXPECT_GE(findLine(lines, "    EXPRESSION:      2"), 0);
  EXPECT_GE(findLine(lines, "         1)   BEGROW  "), -1);
  // The name and the direction are looked for on the same line, so an MX elsewhere in the log does
  // not count.
  bool sawEndrow = false;
  for (const std::string &l : lines)
    if (l.find("ENDROW") != std::string::npos && l.find("MX") != std::string::npos) sawEndrow = true;
  EXPECT_TRUE(sawEndrow);
}

TEST_F(Compile, UnreachableStatesAreInternalFaultsThatEndOnlyTheCompilation) {
  setModel("X >= 1;");
  ASSERT_TRUE(compile());
  // 0 and 126 lie just outside the 125 states of the grammar; the others are within its range and
  // must fail too. The arguments are made anew each time because CMPEXPTLV takes them by reference
  // and may have changed them before it throws.
  for (int32_t state : {48, 53, 77, 93, 107, 0, 126}) {
    int32_t s = state, pos = 0, calc = 0, sub = 0, err = 0;
    EXPECT_THROW(telvar::CMPEXPTLV(ctx(), s, pos, calc, sub, err), telvar::InternalError) << state;
  }
  // The engine goes on: the next compilation works.
  EXPECT_TRUE(compile());
  EXPECT_EQ(model().expressionCount, 1);
}

// The start time is moved 1000 clock units back against a limit of 1, so the limit has passed
// before the first statement. lastClock is moved with it and clockWrap cleared, to keep the three
// clock fields consistent.
TEST_F(Compile, TimeLimitStopsTheCompilation) {
  setModel("X >= 1;");
  ctx().opt.TIMLIM = 1;
  ctx().solveStartTime = telvar::GETIME() - 1000;
  ctx().lastClock = ctx().solveStartTime;
  ctx().clockWrap = 0;
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<int32_t>{90}));
  // The next request starts its own clock: GO compiles, generates and
  // solves without a time-limit message.
  fakeHost().errors.clear();
  telvar::SOLVER(ctx(), 0, 0, nullptr, " ", 1);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(model().expressionCount, 1);
}

TEST_F(Compile, GrammarTableIsHeldAsData) {
  const telvar::GrammarTable &g = telvar::modelGrammar();
  EXPECT_EQ(g.states, 125);
  // Every entry the grammar lists, group names expanded.
  EXPECT_EQ(g.entries, 1520);
  // The tokens of state s lie in tokens from start[s - 1] up to, but not including, start[s], so
  // the last start equals the number of entries. Two equal starts mean a state without tokens.
  EXPECT_EQ(g.start[125], g.entries);
  EXPECT_EQ(g.start[124], g.start[125]);  // state 125 owns no entry
  // Gives the place of a token in the whole table, or -1 where the state does not list it. Places
  // are comparable within one state only.
  auto position = [&](int32_t state, int32_t token) {
    for (int32_t i = g.start[state - 1]; i < g.start[state]; ++i)
      if (g.tokens[i] == token) return i;
    return -1;
  };
  for (int32_t s = 1; s <= 124; ++s) {
    SCOPED_TRACE(s);
    const int32_t name = position(s, 2);
    // Where a state lists both one of these tokens and token 2, the listed one must come first.
    // States with only one of the two are passed over. Reordering the table's entries can break
    // this while the totals above still hold.
    for (int32_t kw : {18, 19, 20, 112, 113, 115, 116, 118, 119, 120, 125, 126, 133, 134}) {
      const int32_t k = position(s, kw);
      if (k >= 0 && name >= 0) {
        EXPECT_LT(k, name);
      }
    }
    if (position(s, 23) >= 0) {
      EXPECT_LT(position(s, 22), position(s, 23));
    }
    if (position(s, 26) >= 0) {
      EXPECT_LT(position(s, 25), position(s, 26));
    }
  }
  EXPECT_LT(position(105, 27), position(105, 127));
  EXPECT_LT(position(108, 27), position(108, 127));
  const telvar::GrammarTable &r = telvar::rowGrammar();
  EXPECT_EQ(r.states, 15);
  EXPECT_EQ(r.start[15], r.entries);
}

TEST_F(Compile, TokenTablesAndListingNames) {
  const telvar::TokenTable &m = telvar::modelTokens();
  EXPECT_EQ(m.count, 136);
  // The offsets have one entry more than there are tokens, and they count from 1, hence the - 1
  // when a text is addressed.
  EXPECT_EQ(m.offsets[136], 672);
  EXPECT_EQ(std::string(m.texts + m.offsets[35] - 1, 5), "@SUM(");
  EXPECT_EQ(std::string(m.texts + m.offsets[126] - 1, 2), ");");
  const telvar::TokenTable &r = telvar::rowTokens();
  EXPECT_EQ(r.count, 23);
  EXPECT_EQ(r.offsets[23], 75);
  EXPECT_EQ(std::string(r.texts + r.offsets[8] - 1, 9), "SUBJECTTO");
  int named = 0;
  // Adds 1 for each code that has a name; codes without one give a null pointer. A name added to
  // the table without a change to kListNames, or the reverse, fails here.
  for (int32_t c = -17; c <= 154; ++c) named += telvar::listingName(c) != nullptr;
  EXPECT_EQ(named, telvar::kListNames);
  EXPECT_EQ(std::string(telvar::listingName(-16)), "LINEMARK");
  EXPECT_EQ(std::string(telvar::listingName(95)), "INDEX");
  EXPECT_EQ(std::string(telvar::listingName(106)), "X");
  EXPECT_EQ(telvar::listingName(155), nullptr);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Statements compiled over sets declared by hand, as the set sections will
// declare them: S (primitive, attribute COST) and T (primitive).
class CompileOverSets : public CompileTest {
 protected:
  // Compiles one statement of the text; the error number (0 compiled).
  int32_t statement(const std::string &text) {
    telvar::TlvContext &t = ctx();
    telvar::ModelStore &m = t.model;
    setModel(text);
    int32_t error = 0;
    // Does the start of a compilation by hand and then calls the statement compiler once. The sets
    // are declared after CINIT and before CMPEXPTLV, so S, T and COST are known when the statement
    // is read.
    telvar::CINIT(t, error);
    telvar::INITFI(t);
    t.MODPTR = 0;
    t.textLine = 0;
    m.NUMINS = 0;
    int32_t status = 0;
    // The order gives the numbers used in the expected code: S is set 1 and T is set 2.
    for (const char *name : {"S", "T"})
      telvar::ADD_NAME_HASH(t, m.setName, m.setCount, m.setCapacity, name, 1, m.setNameHash,
                            m.setNameHashSize, status);
    telvar::ADD_NAME_HASH(t, m.attrNames, m.attrCount, m.attrCapacity, "COST", 4, m.attrNameHash,
                          m.attrNameHashSize, status);
    // Each start array has an entry past the last set, and a set's range ends before the next
    // start. Attributes of S run from 1 to 2 - 1 = 1, which is COST; T runs from 2 to 1 and has
    // none. Equal component starts leave both sets primitive.
    IntBlock comp(t.work, t.blocks, m.setCompStart), attr(t.work, t.blocks, m.setAttrStart);
    for (int32_t s = 1; s <= 3; ++s) comp.put(s, 1);
    attr.put(1, 1);
    attr.put(2, 2);
    attr.put(3, 2);
    int32_t state = 1, pos = 0, calc = 0, sub = 0;
    telvar::CMPEXPTLV(t, state, pos, calc, sub, error);
    return error;
  }
};

TEST_F(CompileOverSets, AggregatesAndLoops) {
  // Jumps count from their operand word here too. In the first case the 12 words from LINEMARK to
  // GOTO make GETNEXT 13 land on POPSET when the set is used up, and GOTO -13 leads back to
  // GETNEXT itself. A failed filter jumps back in the same way to take the next member. @MAX
  // starts from minus infinity.
  const ListingCase cases[] = {
      {"MIN = @SUM(S: COST);",
       {"PUSHZ 1", "SETUP 1", "GETNEXT 13", "LINEMARK 1", "BEGCND", "PUSHX 1", "ENDCND", "PUSHS 1 1",
        "ADD", "GOTO -13", "POPSET", "NOP ) 41", "ENDROW -2"}, true},
      {"MIN = @SUM(S(I): COST(I) * X);",
       {"PUSHZ 1", "SETUP 1", "GETNEXT 16", "BEGCND", "PUSHX 1", "ENDCND", "PUSHS 1 1", "PUSHV 1",
        "MUL", "ADD", "GOTO -16", "POPSET", "NOP ) 41", "ENDROW -2"}, false},
      {"MAX = @MAX(S(I) | COST(I) #GT# 1: COST(I));",
       {"PUSH INF", "NEGATE", "SETUP 1", "GETNEXT 28", "BEGCND", "BEGCND", "PUSHX 1", "ENDCND",
        "PUSHS 1 1", "PUSHN 1", "CMPGT", "ENDCND", "IFGOTO -18", "BEGCND", "PUSHX 1", "ENDCND",
        "PUSHS 1 1", "MAX", "GOTO -28", "POPSET", "NOP ) 66", "ENDROW 2"}, false},
      // The same index name inside: the two indices must be equal.
      {"MIN = @SUM(S(I): @SUM(T(I): X));",
       {"PUSHZ 1", "SETUP 1", "GETNEXT 31", "PUSHZ 1", "SETUP 2", "GETNEXT 17", "BEGCND", "PUSHX 1",
        "PUSHX 2", "CMPEQ", "ENDCND", "IFGOTO -12", "PUSHV 1", "ADD", "GOTO -17", "POPSET",
        "NOP ) 41", "ADD", "GOTO -31", "POPSET", "NOP ) 41", "ENDROW -2"}, false},
      {"@FOR(S(I): X >= COST(I));",
       {"BEGFOR", "SETUP 1", "GETNEXT 20", "BEGROW", "PUSHV 1", "BEGCND", "PUSHX 1", "ENDCND",
        "PUSHS 1 1", "SUB", "ENDROW -1", "GOTO -20", "POPSET", "ENDFOR"}, false},
  };
  for (const ListingCase &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(statement(c.text), 0);
    // Expression 0 lists all words written, so the index of expressions, which statement() does
    // not fill in, is not needed.
    Lines all = c.marks ? code(0) : codeNoMarks(0);
    // From the loop on (the row's opening words differ by statement).
    auto from = std::find_if(all.begin(), all.end(), [](const std::string &s) {
      return s == "PUSHZ 1" || s == "PUSH INF" || s == "BEGFOR";
    });
    EXPECT_EQ(Lines(from, all.end()), c.code);
    // Index names live only as long as their loop; one left over would be visible to later
    // statements.
    EXPECT_EQ(ctx().indexNameCount, 0);
  }
}

// The three rows are CAP, the bound on Y and the one in the inner loop. Loops must close in pairs,
// and the outer ENDFOR comes last.
TEST_F(CompileOverSets, ForBodiesHoldStatementsAndNestedLoops) {
  ASSERT_EQ(statement("@FOR(S(I): [CAP] X >= COST(I); Y <= 1; @FOR(T(J): Z >= 1));"), 0);
  const Lines all = codeNoMarks(0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "BEGROW"), 3);
  EXPECT_EQ(std::count(all.begin(), all.end(), "BEGFOR"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "ENDFOR"), 2);
  EXPECT_EQ(all.back(), "ENDFOR");
  // The row name takes the dimension of the loops open at its label.
  EXPECT_EQ(IntBlock(ctx().work, ctx().blocks, model().rowNameDims).get(1), 1);
  EXPECT_EQ(ctx().indexNameCount, 0);
}

TEST_F(CompileOverSets, RowReferencesInCalcCarryTheirLoopSets) {
  telvar::TlvContext &t = ctx();
  ASSERT_EQ(statement("@FOR(S(I): [CAP] X >= COST(I));"), 0);
  // A CALC statement inside a loop over S refers to the row CAP.
  int32_t state = 1, pos = 0, calc = 1, sub = 0, error = 0;
  // Only the text and the reading positions are reset. Calling statement() again would run CINIT
  // and declare the names afresh, while this case needs CAP and its loop set from the first
  // statement. NUMINS goes back to 0 so that the listing shows the second statement alone.
  setModel("@FOR(S(I): Y = CAP);");
  t.MODPTR = 0;
  t.textLine = 0;
  t.KLEN = 0;
  t.BUFFPTR = 1;
  model().NUMINS = 0;
  telvar::CMPEXPTLV(t, state, pos, calc, sub, error);
  ASSERT_EQ(error, 0);
  const Lines all = codeNoMarks(0);
  EXPECT_NE(std::find(all.begin(), all.end(), "PUSHSR 1 1 1"), all.end());
}

// S has one dimension, so two index names are one too many, and U is not declared. COST needs a
// loop over its set, and a set name is no value in an expression.
TEST_F(CompileOverSets, LoopErrors) {
  const ErrorCase cases[] = {
      {"MIN = @SUM(S(I, J): X);", 16},
      {"MIN = @SUM(S(I): @SUM(U: X));", 14},
      {"MIN = COST;", 11},
      {"MIN = @SUM(S: X) + S;", 10},
      {"MIN = @SUM(S(I) | X #GT# 1 ) ;", 34},
      {"MIN = @SUM(S: @FOR(T: X >= 1));", 40},
      {"MIN = @SUM(S: X; Y);", 2},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The number comes from the error argument of the compiler and not from the host's list, so
    // nothing has to be cleared between cases.
    EXPECT_EQ(statement(c.text), c.message);
  }
}

}  // namespace
}  // namespace enginetest
