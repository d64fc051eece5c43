// The row translator on rows compiled by the compiler over hand-made sets:
// loops unrolled, conditions decided while translating, known values as new
// numbers, free variables by library index, @MAX/@MIN grouped by 128, the
// numeric-mode arithmetic rules and the translator's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/generate/exec.h"
#include "engine/generate/scalarlist.h"
#include "engine/analyze/xecute.h"

namespace enginetest {
namespace {

using namespace telvar;

// The words of the scalar lists in a readable form: "N2" a pushed number
// (its operand checked to be the next number's index), "V0" a library
// variable, "MAX 128" a counted operator, "U41" a user-code marker, the
// display name for the other operators.
std::string render(TlvContext &t) {
  std::string out;
  int32_t numbers = 0;
  const int32_t n = t.scalar.wordCount;
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t w = scalarWord(t, p);
    std::string item;
    if (w == kInsPushNumber) {
      const int32_t index = scalarWord(t, ++p);
      char text[40];
      std::snprintf(text, sizeof text, "N%g", scalarNumber(t, index - t.scalar.numberBase + 1));
      item = text;
      if (index != t.scalar.numberBase + numbers) item += "(index " + std::to_string(index) + ")";
      ++numbers;
    } else if (w == kInsPushVariable) {
      item = "V" + std::to_string(scalarWord(t, ++p));
    } else if (w == kInsMax || w == kInsMin || w == kInsUser) {
      item = (w == kInsMax ? "MAX " : w == kInsMin ? "MIN " : "USER ") +
             std::to_string(scalarWord(t, ++p));
    } else if (w == kInsUserCode) {
      item = "U" + std::to_string(scalarWord(t, ++p));
    } else {
      item = scalarCodeName(w);
      item.erase(item.find_last_not_of(' ') + 1);
      if (item.empty()) item = std::to_string(w);
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

// Sets S (primitive, attribute COST) and T (primitive); scalar variables
// X, Y, Z from the statements. COST(i) is variable 100 + i, known, with the
// value 10 i; X, Y and Z are free unless a case fixes them.
class RowTranslator : public CompileTest {
 protected:
  void TearDown() override {
    FREESCALARLISTS(ctx());
    CompileTest::TearDown();
  }

  // Compiles one statement; the compiler's error number (0 compiled).
  int32_t statement(const std::string &text) {
    TlvContext &t = ctx();
    ModelStore &m = t.model;
    setModel(text);
    int32_t error = 0;
    CINIT(t, error);
    INITFI(t);
    t.MODPTR = 0;
    t.textLine = 0;
    m.NUMINS = 0;
    int32_t status = 0;
    for (const char *name : {"S", "T"})
      ADD_NAME_HASH(t, m.setName, m.setCount, m.setCapacity, name, 1, m.setNameHash,
                    m.setNameHashSize, status);
    ADD_NAME_HASH(t, m.attrNames, m.attrCount, m.attrCapacity, "COST", 4, m.attrNameHash,
                  m.attrNameHashSize, status);
    IntBlock comp(t.work, t.blocks, m.setCompStart), attr(t.work, t.blocks, m.setAttrStart);
    for (int32_t s = 1; s <= 3; ++s) comp.put(s, 1);
    attr.put(1, 1);
    attr.put(2, 2);
    attr.put(3, 2);
    int32_t state = 1, pos = 0, calc = 0, sub = 0;
    CMPEXPTLV(t, state, pos, calc, sub, error);
    return error;
  }

  void resize(int32_t type, int32_t &handle, int32_t n) {
    int32_t count = n, status = 0;
    setblk(type, count, ctx().work, ctx().blocks, handle, status);
    ASSERT_EQ(status, 0);
  }

  // Members of S and T; the variables' values and status words.
  void members(int32_t s, int32_t tCount = 2) {
    TlvContext &t = ctx();
    ModelStore &m = t.model;
    resize(kTypeInt, m.setMemberCount, 3);
    resize(kTypeInt, m.setMemberStart, 3);
    resize(kTypeInt, m.setFirstVar, 3);
    IntBlock count(t.work, t.blocks, m.setMemberCount), first(t.work, t.blocks, m.setMemberStart),
        var(t.work, t.blocks, m.setFirstVar);
    count.put(1, s);
    count.put(2, tCount);
    first.put(1, 1);
    first.put(2, s + 1);
    var.put(1, 101);
    var.put(2, 0);
    resize(kTypeReal, m.varValue, kVars);
    resize(kTypeInt, m.varState, kVars);
    for (int32_t v = 1; v <= kVars; ++v) {
      RealBlock(t.work, t.blocks, m.varValue).put(v, v > 100 ? 10.0 * (v - 100) : 0.0);
      IntBlock(t.work, t.blocks, m.varState).put(v, v > 100 ? 4 : 1);
    }
  }
  void fix(int32_t v, double value) {
    RealBlock(ctx().work, ctx().blocks, ctx().model.varValue).put(v, value);
    IntBlock(ctx().work, ctx().blocks, ctx().model.varState).put(v, 4);
  }

  // Translates the row that starts after code position `start`.
  int32_t translate(int32_t start = 0, const std::vector<int32_t> &index = {}) {
    FREESCALARLISTS(ctx());
    int32_t result = -1;
    EXEC(ctx().work, ctx(), start, index.data(), static_cast<int32_t>(index.size()), result);
    return result;
  }
  // Code position of the first word equal to `code` at an instruction start
  // (the rows here hold only the instructions listed).
  int32_t positionOf(int32_t wanted) {
    IntBlock c(ctx().work, ctx().blocks, ctx().model.modelCode);
    int32_t p = 1;
    while (p <= ctx().model.NUMINS) {
      const int32_t w = c.get(p);
      if (w == wanted) return p;
      switch (w) {
        case kCodePushn: p += 3; break;
        case kCodePushs: p += 3; break;
        case -16: case -15: case -7: case 0: case kCodePushv: case kCodePushx: case kCodePushz:
        case kCodeSetup: case kCodeGetnext: case kCodeGoto: case kCodeIfgoto: case kCodeSmax:
        case kCodeSmin: case kCodeUser: case kCodeIn: case kCodeIndex:
          p += 2;
          break;
        default: p += 1; break;
      }
    }
    return 0;
  }

  // Hand-built code as the model code of the current model.
  void setCode(const std::vector<int32_t> &words) {
    ModelStore &m = ctx().model;
    resize(kTypeInt, m.modelCode, static_cast<int32_t>(words.size()));
    for (std::size_t k = 0; k < words.size(); ++k)
      IntBlock(ctx().work, ctx().blocks, m.modelCode).put(static_cast<int32_t>(k) + 1, words[k]);
    m.NUMINS = static_cast<int32_t>(words.size());
  }

  static constexpr int32_t kVars = 500;
};

// Pushes a number into hand-built code.
void number(std::vector<int32_t> &w, double x) {
  int32_t two[2];
  std::memcpy(two, &x, sizeof x);
  w.insert(w.end(), {kCodePushn, two[0], two[1]});
}

struct TranslatedRow {
  const char *text;
  int32_t sMembers;
  double xFixed;  // NAN: X stays free
  std::string words;
};

TEST_F(RowTranslator, RowsOfScalarAndSetModels) {
  const TranslatedRow cases[] = {
      {"MIN = 2*X + 3*Y;", 3, NAN, "N2 V0 MULTIPLY N3 V1 MULTIPLY PLUS"},
      // A known variable is a new number, even of a value already pushed.
      {"MIN = 2*X + 3*Y;", 3, 2.0, "N2 N2 MULTIPLY N3 V1 MULTIPLY PLUS"},
      {"X + Y >= 3;", 3, NAN, "V0 V1 PLUS N3 MINUS"},
      // A loop unrolled; COST(I) are known numbers; the closing token kept.
      {"MIN = @SUM(S(I): COST(I) * X);", 3, NAN,
       "N0 N10 V0 MULTIPLY PLUS N20 V0 MULTIPLY PLUS N30 V0 MULTIPLY PLUS U1 U41"},
      // A condition decided here: only members with COST above 15.
      {"MIN = @SUM(S(I) | COST(I) #GT# 15: COST(I) * X);", 3, NAN,
       "N0 N20 V0 MULTIPLY PLUS N30 V0 MULTIPLY PLUS U1 U41"},
      // A loop over a set without members: the body is skipped.
      {"MIN = @SUM(S(I): COST(I) * X) + Y;", 0, NAN, "N0 U1 U41 V1 PLUS"},
      {"MIN = @MAX(S(I): COST(I) * X);", 1, NAN, "N10 V0 MULTIPLY U1 U66"},
      {"MIN = @MAX(S(I): COST(I) * X);", 3, NAN,
       "N10 V0 MULTIPLY N20 V0 MULTIPLY N30 V0 MULTIPLY MAX 3 U1 U66"},
      {"MIN = @MIN(S(I): COST(I) - X);", 2, NAN, "N10 V0 MINUS N20 V0 MINUS MIN 2 U1 U66"},
      // Index names of two loops compared in numeric mode.
      {"MIN = @SUM(S(I): @SUM(T(J) | J #EQ# I: X));", 3, NAN,
       "N0 N0 V0 PLUS U1 U41 PLUS N0 V0 PLUS U1 U41 PLUS N0 U1 U41 PLUS U1 U41"},
  };
  for (const TranslatedRow &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(statement(c.text), 0);
    members(c.sMembers);
    if (!std::isnan(c.xFixed)) fix(1, c.xFixed);
    EXPECT_EQ(translate(), kExecDone);
    EXPECT_EQ(render(ctx()), c.words);
  }
}

TEST_F(RowTranslator, RowOfALoopTakesItsIndexValues) {
  ASSERT_EQ(statement("@FOR(S(I): X >= COST(I));"), 0);
  members(3);
  const int32_t begin = positionOf(-1);  // the row's BEGROW
  ASSERT_GT(begin, 0);
  EXPECT_EQ(translate(begin, {2}), kExecDone);
  EXPECT_EQ(render(ctx()), "V0 N20 MINUS");
  // Variables reach the library by their position after the fixed ones.
  void *positions = nullptr;
  ASSERT_EQ(cresizemem(positions, 4 * (kVars + 1)), 0);
  for (int32_t v = 1; v <= kVars; ++v) PUTINT(positions, v, v + 3);
  ctx().varToPosition = positions;
  ctx().fixedVarCount = 2;
  EXPECT_EQ(translate(begin, {3}), kExecDone);
  EXPECT_EQ(render(ctx()), "V1 N30 MINUS");
  ctx().varToPosition = nullptr;
  ctx().fixedVarCount = 0;
  cfreemem(positions);
}

// @MAX over 300 members: groups of 128 arguments, the combined value
// counting as the first argument of the next group.
TEST_F(RowTranslator, MaxArgumentsCombinedInGroupsOf128) {
  ASSERT_EQ(statement("MIN = @MAX(S(I): X);"), 0);
  members(300);
  EXPECT_EQ(translate(), kExecDone);
  // Each MAX with its argument count and the pushes before it: the first
  // follows the 128th push, the second the 255th, the last the 300th.
  std::vector<int32_t> counts, after;
  int32_t pushes = 0;
  for (int32_t p = 1; p <= ctx().scalar.wordCount; p += 2) {
    const int32_t w = scalarWord(ctx(), p);
    ASSERT_TRUE(w == kInsMax || w == kInsPushVariable || w == kInsUserCode) << w;
    if (w == kInsMax) {
      counts.push_back(scalarWord(ctx(), p + 1));
      after.push_back(pushes);
    }
    pushes += w == kInsPushVariable;
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{128, 128, 46}));
  EXPECT_EQ(after, (std::vector<int32_t>{128, 255, 300}));
}

TEST_F(RowTranslator, ExtremumOverAnEmptySetIsAnArithmeticError) {
  for (const char *text : {"MIN = @MAX(S(I): X);", "MIN = @MIN(S(I): X) + Y;"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(statement(text), 0);
    members(0);
    EXPECT_EQ(translate(), kExecArithmetic);
    EXPECT_EQ(IntBlock(ctx().work, ctx().blocks, ctx().model.modelCode).get(ctx().errNum3),
              kCodePopset);
  }
}

struct ConditionCase {
  const char *condition;  // decided in numeric mode
  int32_t result;
  bool holds;  // with result 0: whether the row keeps its X term
};

// The numeric rules inside a condition, seen through a one-member sum.
TEST_F(RowTranslator, NumericModeArithmetic) {
  const ConditionCase cases[] = {
      {"2 ^ 3 #EQ# 8", kExecDone, true},
      {"(-2) ^ 3 #EQ# -8", kExecDone, true},
      {"(-2) ^ 0.5 #EQ# 1", kExecArithmetic, false},
      {"0 ^ 0 #EQ# 1", kExecArithmetic, false},
      {"0 ^ 2 #EQ# 0", kExecDone, true},
      {"10 ^ 400 #EQ# 0", kExecArithmetic, false},
      {"0.1 ^ 400 #EQ# 0", kExecDone, true},
      // Out of range towards 0 by the sign of b ln a, not by the base.
      {"10 ^ -400 #EQ# 0", kExecDone, true},
      {"0.1 ^ -400 #EQ# 0", kExecArithmetic, false},
      {"@POW(2, 10) #EQ# 1024", kExecDone, true},
      {"1 / 1E-31 #GT# 0", kExecArithmetic, false},
      {"1 / 4 #EQ# 0.25", kExecDone, true},
      {"@LOG(0) #LT# 0", kExecArithmetic, false},
      {"@EXP(800) #GT# 0", kExecArithmetic, false},
      {"@EXP(-800) #GE# 0", kExecArithmetic, false},
      {"@SQRT(-1) #GE# 0", kExecArithmetic, false},
      {"@MOD(7, 0) #GE# 0", kExecArithmetic, false},
      {"@MOD(-7, 3) #EQ# -1", kExecDone, true},
      {"@FLOOR(-2.5) #EQ# -2", kExecDone, true},
      {"@FLOOR(3E9) #GT# 0", kExecArithmetic, false},
      {"@WRAP(7, 3) #EQ# 1", kExecDone, true},
      {"@WRAP(0, 3) #EQ# 3", kExecDone, true},
      {"@FPA(0, 4) #EQ# 4", kExecDone, true},
      {"@FPL(-1, 4) #GT# 0", kExecArithmetic, false},
      {"@SIGN(-3) #EQ# -1 #AND# #NOT# 0", kExecDone, true},
      {"@SMAX(1, 5, 3) - @SMIN(4, 2, 6) #EQ# 3", kExecDone, true},
      {"@IF(0, 1, 2) #EQ# 2", kExecDone, true},
      {"COST(I) #NE# 10", kExecDone, false},
      {"@IN(S, I) #AND# @INDEX(S, I) #EQ# 1", kExecDone, true},
  };
  for (const ConditionCase &c : cases) {
    SCOPED_TRACE(c.condition);
    ASSERT_EQ(statement(std::string("MIN = @SUM(S(I) | ") + c.condition + ": X);"), 0);
    members(1);
    EXPECT_EQ(translate(), c.result);
    if (c.result == kExecDone) {
      EXPECT_EQ(render(ctx()), c.holds ? "N0 V0 PLUS U1 U41" : "N0 U1 U41");
    }
  }
}

TEST_F(RowTranslator, FunctionsOutsideConditionsBecomeLibraryWords) {
  ASSERT_EQ(statement("MIN = @SMAX(X, 2) + @USER(X, Y) + @LOG(X) + X ^ 2;"), 0);
  members(1);
  EXPECT_EQ(translate(), kExecDone);
  const std::string words = render(ctx());
  EXPECT_NE(words.find("V0 N2 MAX 2"), std::string::npos) << words;
  EXPECT_NE(words.find("V0 V1 USER 2"), std::string::npos) << words;
  EXPECT_NE(words.find("V0 LN"), std::string::npos) << words;
  EXPECT_NE(words.find("V0 N2 POWER"), std::string::npos) << words;
}

// Without a user library, @USER inside a condition takes the value the user
// gave for this run.
TEST_F(RowTranslator, NumericUserTakesTheKeptValue) {
  ASSERT_EQ(statement("MIN = @SUM(S(I) | @USER(I) #EQ# 7: X);"), 0);
  members(1);
  ctx().userFunction = nullptr;
  ctx().userValueSet = -1;
  ctx().userValue = 7.0;
  EXPECT_EQ(translate(), kExecDone);
  EXPECT_EQ(render(ctx()), "N0 V0 PLUS U1 U41");
  ctx().userValue = 6.0;
  EXPECT_EQ(translate(), kExecDone);
  EXPECT_EQ(render(ctx()), "N0 U1 U41");
}

TEST_F(RowTranslator, LimitsAndInternalStops) {
  ASSERT_EQ(statement("MIN = X;"), 0);
  members(2);
  // A row that is just its end marker.
  setCode({0, 2});
  EXPECT_EQ(translate(), kExecDone);
  EXPECT_EQ(ctx().scalar.wordCount, 0);
  // Twenty nested loops are allowed, the twenty-first is not.
  std::vector<int32_t> loops;
  for (int k = 0; k < 20; ++k) loops.insert(loops.end(), {kCodeSetup, 1});
  std::vector<int32_t> deep = loops;
  deep.insert(deep.end(), {0, 2});
  setCode(deep);
  EXPECT_EQ(translate(), kExecDone);
  loops.insert(loops.end(), {kCodeSetup, 1, 0, 2});
  setCode(loops);
  EXPECT_EQ(translate(), kExecLoopsDeep);
  // 60 index values at most, on entry and when a loop adds its own.
  setCode({kCodeSetup, 1, 0, 2});
  EXPECT_EQ(translate(0, std::vector<int32_t>(59, 1)), kExecDone);
  EXPECT_EQ(translate(0, std::vector<int32_t>(60, 1)), kExecIndexFull);
  EXPECT_EQ(translate(0, std::vector<int32_t>(61, 1)), kExecIndexFull);
  // 512 numeric values at most.
  std::vector<int32_t> many{-5};
  for (int k = 0; k < 513; ++k) number(many, 1.0);
  many.insert(many.end(), {-4, 0, 2});
  setCode(many);
  EXPECT_EQ(translate(), kExecStackFull);
  // Unsupported instructions and a multiple zero push stop the command.
  for (int32_t bad : {13, 25, 47, 90, 100, 108, 154, -18}) {
    setCode({bad, 0, 0, 0});
    try {
      translate();
      ADD_FAILURE() << bad;
    } catch (const InternalError &e) {
      EXPECT_STREQ(e.what(), "UNSUPPORTED FUNCTION") << bad;
    }
  }
  setCode({kCodePushz, 2, 0, 2});
  try {
    translate();
    ADD_FAILURE();
  } catch (const InternalError &e) {
    EXPECT_STREQ(e.what(), "MULTIPLE 0 PUSH");
  }
  // A line mark is kept for the messages.
  setCode({-16, 17, 0, 2});
  EXPECT_EQ(translate(), kExecDone);
  EXPECT_EQ(ctx().execLine, 17);
}

}  // namespace
}  // namespace enginetest
