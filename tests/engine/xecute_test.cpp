// The model-code interpreter on hand-built code: arithmetic and text rules,
// deferred errors, set loops, the fixed limits and the write record.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyze/mathfn.h"
#include "engine/analyze/xecute.h"
#include "engine_fixture.h"

namespace {

using namespace enginetest;
using namespace telvar;

// Model code built word by word.
struct Code {
  // The words in execution order, without an end marker, which exec adds. Tests write into it
  // directly to fill in jump distances once the targets are known.
  std::vector<int32_t> w;
  // The operator is followed by the eight bytes of the double in memory order, split over two
  // words, so a number takes three words of code.
  Code &num(double x) {
    w.push_back(kCodePushn);
    int32_t two[2];
    std::memcpy(two, &x, 8);
    w.push_back(two[0]);
    w.push_back(two[1]);
    return *this;
  }
  // The operator, the length in bytes, then the bytes padded with zeros to whole words. "abcde"
  // has length 5 and (5 + 3) / 4 = 2 data words, so the instruction takes four words.
  Code &str(const std::string &s) {
    w.push_back(kCodePushStr);
    w.push_back(static_cast<int32_t>(s.size()));
    std::vector<int32_t> words((s.size() + 3) / 4, 0);
    std::memcpy(words.data(), s.data(), s.size());
    w.insert(w.end(), words.begin(), words.end());
    return *this;
  }
  Code &op(int32_t c) {
    w.push_back(c);
    return *this;
  }
  Code &op(int32_t c, int32_t a) {
    w.push_back(c);
    w.push_back(a);
    return *this;
  }
  Code &op(int32_t c, int32_t a, int32_t b) {
    w.push_back(c);
    w.push_back(a);
    w.push_back(b);
    return *this;
  }
  Code &line(int32_t n) { return op(kCodeLinemark, n); }
  // The 1-based position of the next word to be added. Since w counts from 0, w[pos()] is then the
  // first operand of the instruction added next, which is what the loop tests use to patch jumps.
  int32_t pos() const { return static_cast<int32_t>(w.size()) + 1; }
};

// What one run leaves behind: the result on the stack's top, the separate auxiliary sum, and in
// open the return value of XECUTE, which is true when the code read a variable whose status word
// leaves it open.
struct Outcome {
  int32_t status;
  double result;
  double aux;
  bool open;
};

class Interpreter : public EngineTest {
 protected:
  // The context gets a raw pointer into work_, so the vector must not be resized after this. The
  // size has to be set before INTMEM lays out the block store over it.
  void SetUp() override {
    EngineTest::SetUp();
    work_.assign(1 << 20, 0);
    ctx().work = work_.data();
    ctx().blocks.totalWords = static_cast<int32_t>(work_.size());
    INTMEM(ctx());
  }
  // The memory belongs to the fixture, so the context gives up its pointer before the base
  // teardown and before work_ is destroyed.
  void TearDown() override {
    ctx().work = nullptr;
    EngineTest::TearDown();
  }
  // Makes a block and returns its handle. The block pointer is looked up only after setblk has
  // placed it. A count of 0 still gets a block of one element, with nothing copied in.
  int32_t block(int32_t type, const void *data, int32_t count) {
    int32_t h = 0, n = count < 1 ? 1 : count, st = 0;
    setblk(type, n, ctx().work, ctx().blocks, h, st);
    EXPECT_EQ(st, 0);
    std::memcpy(CharBlock(ctx().work, ctx().blocks, h).data(), data,
                static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize(type)));
    return h;
  }
  int32_t ints(const std::vector<int32_t> &v) {
    return block(kTypeInt, v.data(), static_cast<int32_t>(v.size()));
  }
  // The code is taken by value, so the end marker goes on a copy and a test can extend the same
  // Code and run it again. Index values given here occupy the first index places, ahead of those
  // that set loops add.
  Outcome exec(Code c, const std::vector<int32_t> &index = {}, const int32_t *atx = nullptr) {
    c.op(kCodeEndRow);
    // The block of the run before is released first, so a fixture holds at most one code block,
    // and one stays allocated after each run.
    if (code_ != 0) rlsblk(ctx().blocks, code_);
    code_ = ints(c.w);
    Outcome o{};
    o.open = XECUTE(ctx().work, ctx(), code_, 1, kRunToEnd, index.data(),
                    static_cast<int32_t>(index.size()), atx, o.status, o.aux, o.result);
    return o;
  }
  // The text items of the write record in order.
  std::vector<std::string> writtenTexts() {
    // Items, kinds and indexes count from 1. Kind 1 is a text and the others are skipped; an empty
    // text still gives an entry.
    std::vector<std::string> out;
    const WriteRecord &w = ctx().writeRecord;
    for (int32_t i = 1; i <= w.itemCount; ++i) {
      if (IntBlock(ctx().work, ctx().blocks, w.itemKindBlock).get(i) != 1) continue;
      const int32_t at = IntBlock(ctx().work, ctx().blocks, w.itemIndexBlock).get(i);
      // The index is a 1-based byte place in the text block, hence the - 1, and the string is read
      // up to its zero byte.
      out.emplace_back(CharBlock(ctx().work, ctx().blocks, w.textBlock).data() + at - 1);
    }
    return out;
  }
  // Two sets: 1 primitive (A, B, C) with one attribute whose elements are
  // variables 1..3 (values 10, 20, 30); 2 derived over (1, 1) with the
  // members (A, B) and (B, C), listed without a sort order.
  void twoSets(int32_t secondAllocated = 1) {
    ModelStore &m = ctx().model;
    m.setCount = 2;
    // Starts with one closing entry: set 1 runs from 1 to 1 and so has no parents, set 2 runs from
    // 1 to 3 and has two, both set 1.
    m.setCompStart = ints({1, 1, 3});
    m.setCompList = ints({1, 1});
    m.setMemberCount = ints({3, 2});
    m.setMemberStart = ints({1, 1});
    m.tupleList = ints({1, 2, 2, 3});
    m.setSortIndex = ints({0, 0});
    m.setAttrStart = ints({1, 2, 2});
    m.setFirstVar = ints({1, 0});
    // With 0 for set 2 the set counts as not having its members yet, although the tuples are
    // there; membership then fails with status 9.
    m.setAllocated = ints({1, secondAllocated});
    // Names are fixed fields of 32 characters filled with blanks, so three members take 96.
    const char names[] = "A                               B                               "
                         "C                               ";
    m.memberNames = block(kTypeChar, names, 96);
    const double values[3] = {10, 20, 30};
    m.varValue = block(kTypeReal, values, 3);
    // Status word 4 marks variables 1 and 3 as known; variable 2 has 1 and stays open.
    m.varState = ints({4, 1, 4});
  }

  std::vector<int32_t> work_;
  int32_t code_ = 0;
};

// The result is checked for failing code too. Several domain errors leave a value that grows with
// the distance from the domain: SQRT -4 gives 1 + 4 = 5 and (-8)^(1/3) gives 1 + 8 = 9.
struct Case {
  const char *name;
  Code code;
  int32_t status;
  double result;
};

// The left operand is pushed first, so bin(1, 0, kCodeDiv) is 1/0.
Code bin(double a, double b, int32_t c) { return Code().num(a).num(b).op(c); }
Code un(double a, int32_t c) { return Code().num(a).op(c); }

// A text on the stack has its length as numeric value, so 3 * 'ab' gives 6 and 'ab' / 2 fails with
// the value 2. FLOOR cuts toward zero (-2.5 gives -2), WRAP(x, 3) falls in 1..3 (0 gives 3), and
// MOD keeps the sign of its first operand. @IF has both branches on the stack, and only the
// pending error of the one taken counts.
TEST_F(Interpreter, ArithmeticAndFunctionTable) {
  const double nan = std::nan("");
  const Case cases[] = {
      {"end marker only", Code(), 0, 0.0},
      {"1/0 reaches the result", bin(1, 0, kCodeDiv), 5, 1.0},
      {"1/1e-31", bin(1, 1e-31, kCodeDiv), 5, 1.0},
      {"1/2e-30 divides", bin(1, 2e-30, kCodeDiv), 0, 5e29},
      {"(-8)^(1/3)", bin(-8, 1.0 / 3, kCodePow), 5, 9.0},
      {"(-2)^3", bin(-2, 3, kCodePow), 0, -8.0},
      {"(-2)^3.00000001", bin(-2, 3.00000001, kCodePow2), 0, -std::pow(2.0, 3.00000001)},
      {"(-2)^2.00000001", bin(-2, 2.00000001, kCodePow), 5, 3.0},
      {"0^2", bin(0, 2, kCodePow), 0, 0.0},
      {"0^0", bin(0, 0, kCodePow), 5, 0.015625},
      {"10^400", bin(10, 400, kCodePow), 5, -400 * std::log(10.0)},
      {"0.1^400", bin(0.1, 400, kCodePow), 0, 0.0},
      {"0.1^-400 leaves the range upwards", bin(0.1, -400, kCodePow), 5, 400 * std::log(10.0)},
      {"10^-400 underflows to 0", bin(10, -400, kCodePow), 0, 0.0},
      {"EXP 800", un(800, kCodeExp), 0, 1e307},
      {"EXP -800", un(-800, kCodeExp), 0, 1e-307},
      {"LOG 1e-31", un(1e-31, kCodeLog), 5, 1.0},
      {"SQRT -4", un(-4, kCodeSqrt), 5, 5.0},
      {"FLOOR -2.5", un(-2.5, kCodeFloor), 0, -2.0},
      {"FLOOR 3e9", un(3e9, kCodeFloor), 0, 3e9},
      {"WRAP(7,3)", bin(7, 3, kCodeWrap), 0, 1.0},
      {"WRAP(0,3)", bin(0, 3, kCodeWrap), 0, 3.0},
      {"WRAP(-1,3)", bin(-1, 3, kCodeWrap), 0, 2.0},
      {"WRAP(1,0)", bin(1, 0, kCodeWrap), 5, 1.0},
      {"MOD(-7,3)", bin(-7, 3, kCodeMod), 0, -1.0},
      {"FPA(0,5)", bin(0, 5, kCodeFpa), 0, 5.0},
      {"FPL(0.1,2)", bin(0.1, 2, kCodeFpl), 0, 1 / 1.21},
      {"FPA(-0.1,2)", bin(-0.1, 2, kCodeFpa), 5, 3.1},
      {"SIGN -0.0", un(-0.0, kCodeSign), 0, 0.0},
      {"MAX", bin(2, 5, kCodeMax), 0, 5.0},
      {"MIN", bin(2, 5, kCodeMin), 0, 2.0},
      {"SQR", un(-3, kCodeSqr), 0, 9.0},
      {"NOT", un(0, kCodeNot), 0, 1.0},
      {"NEGATE", un(4, kCodeNegate), 0, -4.0},
      {"SMAX ties", Code().num(3).num(7).num(7).num(1).op(kCodeSmax, 4), 0, 7.0},
      {"SMIN of one", Code().num(4).op(kCodeSmin, 1), 0, 4.0},
      {"NORMSINV 0.5", un(0.5, kCodeNormsinv), 0, 1.4900501721371029e-08},
      {"PBN", Code().num(0.3).num(10).num(3).op(kCodePbn), 0, 0.6496107184},
      {"PBN out of domain", Code().num(1.2).num(10).num(3).op(kCodePbn), 5, -120.5},
      {"PTD n < 1", Code().num(0.5).num(1.5).op(kCodePtd), 5, -0.5},
      {"LGM 1e-9", un(1e-9, kCodeLgm), 5, 1.000000079},
      {"IF true takes x", Code().num(1).num(7).num(1).num(0).op(kCodeDiv).op(kCodeIf), 0, 7.0},
      {"IF false takes 1/0", Code().num(0).num(7).num(1).num(0).op(kCodeDiv).op(kCodeIf), 5, 1.0},
      {"compare: right error is lost", Code().num(1).num(1).num(0).op(kCodeDiv).op(kCodeCmpeq), 0, 0.0},
      {"compare: left error kept", Code().num(1).num(0).op(kCodeDiv).num(1).op(kCodeCmpeq), 5, 1.0},
      {"3 - 'ab'", Code().num(3).str("ab").op(kCodeSub), 4, 3.0},
      {"'ab' + 3", Code().str("ab").num(3).op(kCodeAdd), 15, 2.0},
      // The numeric binary operators' opening checks: a text operand is a
      // pending error 15 for / MOD ^ and status 4 at once for - WRAP MAX FPA;
      // an operand's pending error is carried to the result.
      {"'ab' / 2", Code().str("ab").num(2).op(kCodeDiv), 15, 2.0},
      {"MOD(7,'ab')", Code().num(7).str("ab").op(kCodeMod), 15, 7.0},
      {"'ab' ^ 2", Code().str("ab").num(2).op(kCodePow), 15, 2.0},
      {"WRAP('ab',3)", Code().str("ab").num(3).op(kCodeWrap), 4, 2.0},
      {"MAX(2,'ab')", Code().num(2).str("ab").op(kCodeMax), 4, 2.0},
      {"FPA('ab',2)", Code().str("ab").num(2).op(kCodeFpa), 4, 2.0},
      {"(1/0) / 2 carries", Code().num(1).num(0).op(kCodeDiv).num(2).op(kCodeDiv), 5, 1.0},
      {"MOD(3,1/0) carries", Code().num(3).num(1).num(0).op(kCodeDiv).op(kCodeMod), 5, 1.0},
      {"(1/0) - 2 carries", Code().num(1).num(0).op(kCodeDiv).num(2).op(kCodeSub), 5, 1.0},
      {"MIN(1/0,2) carries", Code().num(1).num(0).op(kCodeDiv).num(2).op(kCodeMin), 5, 1.0},
      {"'ab' * 3", Code().str("ab").num(3).op(kCodeMul), 15, 2.0},
      {"'ab' + 'cd'", Code().str("ab").str("cd").op(kCodeAdd), 0, 4.0},
      {"3 * 'ab'", Code().num(3).str("ab").op(kCodeMul), 0, 6.0},
      {"-1 * 'ab'", Code().num(-1).str("ab").op(kCodeMul), 0, 0.0},
      {"huge repetition", Code().num(1e9).str("abc").op(kCodeMul), 7, 1e9},
      {"STRLEN of a number", un(2, kCodeStrlen), 3, 2.0},
      {"ABS of a text", Code().str("x").op(kCodeAbs), 4, 1.0},
      // 1e307*1e307 - 1e307*1e307 is not a number: the kernel is not run.
      {"PPS of NaN", Code().num(1e307).num(1e307).op(kCodeMul).num(1e307).num(1e307).op(kCodeMul)
                         .op(kCodeSub).num(3).op(kCodePps), 5, nan},
      {"FORMAT two numbers", bin(1, 2, kCodeFormat), 16, 1.0},
      {"FORMAT %d", Code().num(1).str("d").op(kCodeFormat), 16, 1.0},
      {"FORMAT two conversions", Code().num(1).str("f %g").op(kCodeFormat), 16, 1.0},
  };
  for (const Case &c : cases) {
    const Outcome o = exec(c.code);
    EXPECT_EQ(o.status, c.status) << c.name;
    // A NaN compares unequal to everything, itself included, so the tolerance check below could
    // not accept it.
    if (std::isnan(c.result)) {
      EXPECT_TRUE(std::isnan(o.result)) << c.name;
    } else {
      // The relative part serves large values such as 5e29; the absolute 1e-15 gives room where 0
      // is expected and the relative part vanishes.
      EXPECT_NEAR(o.result, c.result, 1e-9 * std::fabs(c.result) + 1e-15) << c.name;
    }
  }
}

TEST_F(Interpreter, AuxiliarySumOfSignAndNormal) {
  // The expected auxiliary value is the sum of the two arguments, -3 + 0.5 = -2.5, kept apart from
  // the ordinary result.
  const Outcome o = exec(Code().num(-3).op(kCodeSign).num(0.5).op(kCodePsn).op(kCodeAdd));
  EXPECT_EQ(o.status, 0);
  EXPECT_DOUBLE_EQ(o.aux, -2.5);
  // The binomial adds its auxiliary value only on success.
  EXPECT_EQ(exec(Code().num(1.2).num(10).num(3).op(kCodePbn)).aux, 0.0);
}

TEST_F(Interpreter, TextsAndTheWriteRecord) {
  // The operand of the write is the number of stack entries to put out. Each run begins a new
  // record: the next check no longer finds this text.
  EXPECT_EQ(exec(Code().str("ab").str("cd").op(kCodeAdd).op(kCodeWrite, 1)).status, 0);
  EXPECT_EQ(writtenTexts(), std::vector<std::string>{"abcd"});
  // A count below 0 gives an empty text, not an error, and the empty text is still written as an
  // item.
  exec(Code().num(3).str("ab").op(kCodeMul).num(-1).str("xy").op(kCodeMul).op(kCodeWrite, 2));
  EXPECT_EQ(writtenTexts(), (std::vector<std::string>{"ababab", ""}));
  // FORMAT accepts value and format in either order. The width of 8 pads 3.142 with three blanks.
  exec(Code().num(3.14159).str("8.3f").op(kCodeFormat).str("8.3f").num(3.14159).op(kCodeFormat)
           .op(kCodeWrite, 2));
  EXPECT_EQ(writtenTexts(), (std::vector<std::string>{"   3.142", "   3.142"}));
  // A width beyond the scratch text is cut, never overrun.
  const Outcome wide = exec(Code().num(1).str("300.2f").op(kCodeFormat));
  EXPECT_EQ(wide.status, 0);
  // The value of a text is its length, so 239 characters are left of the 300 asked for.
  EXPECT_EQ(wide.result, 239.0);
  // The count is cut to a whole number and held to 256: 0.5 gives no line break, 3.7 gives three
  // and 1000 gives 256.
  exec(Code().num(0.5).op(kCodeNewline).num(3.7).op(kCodeNewline).num(1000).op(kCodeNewline)
           .op(kCodeWrite, 3));
  const auto nl = writtenTexts();
  ASSERT_EQ(nl.size(), 3u);
  EXPECT_EQ(nl[0], "");
  EXPECT_EQ(nl[1], "\n\n\n");
  EXPECT_EQ(nl[2], std::string(256, '\n'));

  // Layout: text, number, text; texts start on 4-byte boundaries.
  const Outcome o = exec(Code().str("abcde").num(2.5).str("xy").op(kCodeWrite, 3));
  EXPECT_EQ(o.status, 0);
  const WriteRecord &w = ctx().writeRecord;
  ASSERT_EQ(w.itemCount, 3);
  EXPECT_EQ(w.lastWriteCount, 3);
  IntBlock kinds(ctx().work, ctx().blocks, w.itemKindBlock);
  IntBlock index(ctx().work, ctx().blocks, w.itemIndexBlock);
  EXPECT_EQ(kinds.get(1), 1);
  EXPECT_EQ(kinds.get(2), 0);
  EXPECT_EQ(kinds.get(3), 1);
  EXPECT_EQ(index.get(1), 1);
  // Numbers have an index of their own: 2.5 is the second item but the first number.
  EXPECT_EQ(index.get(2), 1);
  // "abcde" and its zero byte take six bytes, rounded up to eight, so "xy" starts at 9. With its
  // own four bytes the text block is used up to 12.
  EXPECT_EQ(index.get(3), 9);
  EXPECT_EQ(RealBlock(ctx().work, ctx().blocks, w.numberBlock).get(1), 2.5);
  EXPECT_EQ(w.textUsed, 12);

  // An error entry stops the write; the items before it stay written.
  const Outcome e = exec(Code().num(7).num(1).num(0).op(kCodeDiv).num(8).op(kCodeWrite, 3));
  EXPECT_EQ(e.status, 5);
  EXPECT_EQ(ctx().writeRecord.numberCount, 1);
  // The count includes the entry at which the write stopped, so it is 2 although only the 7 was
  // stored.
  EXPECT_EQ(ctx().writeRecord.itemCount, 2);
}

TEST_F(Interpreter, TextComparisonWithWildcards) {
  // Case is ignored. The % stands for one character. The * needs at least one: "AB*" equals "abc"
  // but is greater than "ab".
  struct Cmp { const char *a, *b; int32_t op; double want; } cases[] = {
      {"AB*", "abc", kCodeCmpeq, 1}, {"AB*", "abcdef", kCodeCmpeq, 1},
      {"AB*", "ab", kCodeCmpgt, 1},  {"A%C", "abc", kCodeCmpeq, 1},
      {"A%C", "AXC", kCodeCmpeq, 1}, {"ab", "abc", kCodeCmplt, 1},
      {"abd", "ABC", kCodeCmpgt, 1}, {"Abc", "aBC", kCodeCmple, 1},
      {"ab", "ab", kCodeCmpne, 0},
  };
  for (const Cmp &c : cases) {
    const Outcome o = exec(Code().str(c.a).str(c.b).op(c.op));
    EXPECT_EQ(o.status, 0) << c.a << " " << c.b;
    EXPECT_EQ(o.result, c.want) << c.a << " " << c.b;
  }
  // A text can be compared only with a text, and AND takes no texts even when both operands are;
  // each gives 15.
  EXPECT_EQ(exec(Code().str("a").num(1).op(kCodeCmpeq)).status, 15);
  EXPECT_EQ(exec(Code().str("a").str("a").op(kCodeAnd)).status, 15);
}

TEST_F(Interpreter, LaterErrorWinsWithItsLineAndContext) {
  // Many records: the blocks grow several times and every record survives.
  Code c;
  c.line(3).num(1).num(0).op(kCodeDiv);
  // Every round adds a new failed division to a sum that already carries an error, so 101 errors
  // are recorded before the square root adds its own.
  for (int32_t k = 0; k < 100; ++k) c.line(10 + k).num(1).num(0).op(kCodeDiv).op(kCodeAdd);
  c.line(500).num(-4).op(kCodeSqrt).op(kCodeAdd);
  const Outcome o = exec(c);
  EXPECT_EQ(o.status, 5);
  // 1 + 4 from the square root of -4; a failed 1/0 would have left 1.
  EXPECT_EQ(o.result, 5.0);
  EXPECT_EQ(ctx().execLine, 500);
  // The earlier error is the one reported when the later one is dropped by
  // @IF.
  Code d;
  d.line(7).num(1).num(0).op(kCodeDiv).num(1).num(1).line(9).num(-9).op(kCodeSqrt).op(kCodeIf)
      .op(kCodeAdd);
  const Outcome e = exec(d);
  EXPECT_EQ(e.status, 5);
  EXPECT_EQ(ctx().execLine, 7);
  EXPECT_EQ(e.result, 1.0);
}

TEST_F(Interpreter, StackLimit) {
  // 511 zeros and one push: the 512th entry exists; the next instruction
  // fails with status 8.
  EXPECT_EQ(exec(Code().op(kCodePushz, 510).num(5).op(kCodeSmax, 511)).status, 0);
  const Outcome full = exec(Code().op(kCodePushz, 511).num(5).op(kCodeSmax, 512));
  EXPECT_EQ(full.status, 8);
  EXPECT_EQ(exec(Code().op(kCodePushz, 513)).status, 8);
  // A count of 0 pushes nothing and is no error.
  EXPECT_EQ(exec(Code().op(kCodePushz, 0).num(2)).result, 2.0);
}

TEST_F(Interpreter, TemporaryTextLimit) {
  Code ok;
  ok.str("a");
  // With the first "a" this pushes 256 texts, while the stack never holds more than two at once.
  for (int k = 0; k < 255; ++k) ok.str("b").op(kCodeAdd);
  const Outcome o = exec(ok);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.result, 256.0);
  // The limit counts the texts made during the run, not those still on the stack: here only the
  // joined text and "c" are there, and the run still fails.
  ok.str("c");
  EXPECT_EQ(exec(ok).status, 6);
}

TEST_F(Interpreter, SetLoopsAndMembers) {
  twoSets();
  // Sum of the primitive set's index values: 1 + 2 + 3.
  Code sum;
  sum.num(0).op(kCodeSetup, 1);
  // Jump distances count from the jump's own operand word. GETNEXT stands at 6 with its operand at
  // 7 and POPSET at 13, so the exit is 13 - 7 = 6; the operand of GOTO is at 12, so the way back
  // is 6 - 12 = -6.
  const int32_t next = sum.pos();
  sum.op(kCodeGetnext, 0).op(kCodePushx, 1).op(kCodeAdd).op(kCodeGoto, 0);
  const int32_t close = sum.pos();
  sum.op(kCodePopset);
  sum.w[next] = close - (next + 1);           // GETNEXT leaves to POPSET
  sum.w[close - 2] = next - (close - 1);      // GOTO back to GETNEXT
  EXPECT_EQ(exec(sum).result, 6.0);
  // The derived set puts two index values per member: 10*1+2 + 10*2+3.
  Code pairs;
  // The caller's value 42 holds index place 1, so the members of this loop appear in places 2 and
  // 3. (A, B) adds 12 and (B, C) adds 23, which makes 35.
  pairs.num(0).op(kCodeSetup, 2);
  const int32_t n2 = pairs.pos();
  pairs.op(kCodeGetnext, 0).op(kCodePushx, 2).num(10).op(kCodeMul).op(kCodePushx, 3).op(kCodeAdd)
      .op(kCodeAdd).op(kCodeGoto, 0);
  const int32_t c2 = pairs.pos();
  pairs.op(kCodePopset).op(kCodePushx, 3).op(kCodeSub);  // gone with its loop: reads 0
  pairs.w[n2] = c2 - (n2 + 1);
  pairs.w[c2 - 2] = n2 - (c2 - 1);
  const Outcome o = exec(pairs, {42});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.result, 35.0);

  // Attribute elements and membership.
  EXPECT_EQ(exec(Code().num(2).op(kCodePushs, 1, 1)).result, 20.0);
  const Outcome bad = exec(Code().num(4).op(kCodePushs, 1, 1));
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(ctx().errNum1, 1);
  EXPECT_EQ(ctx().errNum2, 1);
  EXPECT_TRUE(exec(Code().num(2).op(kCodePushs, 1, 1)).open);   // status word 1
  EXPECT_FALSE(exec(Code().num(3).op(kCodePushs, 1, 1)).open);  // status word 4
  // (2, 3) is the second listed member, so IN gives 1 and INDEX gives 2; (3, 1) is not listed and
  // IN gives 0 without an error.
  EXPECT_EQ(exec(Code().num(2).num(3).op(kCodeIn, 2)).result, 1.0);
  EXPECT_EQ(exec(Code().num(3).num(1).op(kCodeIn, 2)).result, 0.0);
  EXPECT_EQ(exec(Code().num(2).num(3).op(kCodeIndex, 2)).result, 2.0);
  EXPECT_EQ(exec(Code().num(1).num(2).op(kCodeIndex, 2)).result, 1.0);
  EXPECT_EQ(exec(Code().num(2).str("x").op(kCodeIn, 2)).status, 4);
  // Member names.
  exec(Code().num(2).num(3).op(kCodePushsetn, 2).num(3).op(kCodePushsetn, 1).op(kCodeWrite, 2));
  EXPECT_EQ(writtenTexts(), (std::vector<std::string>{"B   C", "C"}));
  EXPECT_EQ(exec(Code().num(9).op(kCodePushsetn, 1)).status, 10);
}

TEST_F(Interpreter, MembershipOfASetWithoutMembersYet) {
  twoSets(0);
  // The pair is in the tuple list, yet the answer is an error with the set's number, not a 0 that
  // would read as "not a member".
  const Outcome o = exec(Code().num(2).num(3).op(kCodeIn, 2));
  EXPECT_EQ(o.status, 9);
  EXPECT_EQ(ctx().errNum1, 2);
}

TEST_F(Interpreter, LoopAndIndexLimits) {
  twoSets();
  Code twenty;
  // The loops are opened and never stepped or closed: twenty levels are accepted and the
  // twenty-first fails. Their twenty index values stay well inside the index limit, so the depth
  // alone is tested.
  for (int k = 0; k < 20; ++k) twenty.op(kCodeSetup, 1);
  twenty.num(1);
  EXPECT_EQ(exec(twenty).status, 0);
  twenty.op(kCodeSetup, 1);
  EXPECT_EQ(exec(twenty).status, 8);
  // 59 caller index values and a set of dimension 2: 61 in all.
  const std::vector<int32_t> many(59, 1);
  EXPECT_EQ(exec(Code().op(kCodeSetup, 2).num(1), many).status, 8);
  // 59 + 1 = 60 is the largest total accepted. The next line shows that 61 values from the caller
  // fail without any loop.
  EXPECT_EQ(exec(Code().op(kCodeSetup, 1).num(1), many).status, 0);
  EXPECT_EQ(exec(Code().num(1), std::vector<int32_t>(61, 1)).status, 8);
}

TEST_F(Interpreter, UnknownCodeEndsTheCommand) {
  // The fault is printed on the terminal, not on a diverted output.
  ::testing::internal::CaptureStdout();
  // This run leaves a code block behind. Each run in the loop then releases one block and takes
  // one, so the free count can match exactly; without it the first round would be one short.
  exec(Code().num(1));
  for (int32_t bad : {17, 99, 111}) {
    const int32_t freeBefore = ctx().blocks.freeNumberCount;
    // The text and the error record made before the fault are released.
    EXPECT_THROW(exec(Code().str("keep").num(1).num(0).op(kCodeDiv).op(bad)), InternalError) << bad;
    EXPECT_EQ(ctx().blocks.freeNumberCount, freeBefore) << bad;
  }
  std::fflush(stdout);
  const auto lines = splitLines(::testing::internal::GetCapturedStdout());
  EXPECT_TRUE(hasLine(lines, "? FATAL ERROR - ILLEGAL OP CODE:        17"));
  EXPECT_TRUE(hasLine(lines, "? FATAL ERROR - ILLEGAL OP CODE:       111"));
}

TEST_F(Interpreter, UserWithoutArgumentsPushesItsValue) {
  ctx().userFunction = nullptr;
  // The value -1 says the answer has already been given, so no prompt is made and 2.5 is used.
  ctx().userValueSet = -1;
  ctx().userValue = 2.5;
  const Outcome o = exec(Code().num(1).op(kCodeUser, 0).op(kCodeAdd));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.result, 3.5);
  // The two arguments leave the stack and the function's value takes their place.
  EXPECT_EQ(exec(Code().num(1).num(2).op(kCodeUser, 2)).result, 2.5);
}

}  // namespace

namespace {

using namespace enginetest;
using namespace telvar;

// Member indexing over hand-made set tables: set 1 primitive with 2
// members, set 2 primitive with 3, set 3 dense over (1, 2), set 4 sorted
// explicit over (1, 2), set 5 a one-member sorted set.
class MemberIndexing : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    work_.assign(1 << 18, 0);
    ctx().work = work_.data();
    ctx().blocks.totalWords = static_cast<int32_t>(work_.size());
    INTMEM(ctx());
    ModelStore &m = ctx().model;
    m.setCount = 5;
    // Sets 1 and 2 have empty ranges and are primitive; sets 3, 4 and 5 have two parents each. The
    // last entry only closes the range of set 5.
    m.setCompStart = ints({1, 1, 1, 3, 5, 7});
    m.setCompList = ints({1, 2, 1, 2, 1, 2});
    m.setMemberCount = ints({2, 3, 6, 3, 1});
    // Members of set 4 stored out of order: (2,3), (1,1), (2,1); set 5: (1,2).
    m.setMemberStart = ints({1, 1, 1, 13, 19});
    std::vector<int32_t> tuples(20, 0);
    int32_t k = 0;
    // The second index runs fastest, the order in which the dense lookup computes member numbers:
    // (2, 1) is the fourth pair.
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 3; ++b) {
        tuples[k++] = a;
        tuples[k++] = b;
      }
    const int32_t sparse[] = {2, 3, 1, 1, 2, 1, 1, 2};
    for (int32_t v : sparse) tuples[k++] = v;
    m.tupleList = ints(tuples);
    // Member numbers in ascending order of their pairs: (1,1) is member 2, (2,1) is member 3 and
    // (2,3) is member 1. The lookup relies on this order, so a change to the pairs needs a new
    // list here.
    order4_ = ints({2, 3, 1});
    order5_ = ints({1});
    // An entry is 0 for no order, -1 for a dense set whose members are computed, or else the
    // handle of a block with the sorted order.
    m.setSortIndex = ints({0, 0, -1, order4_, order5_});
    // Only set 3 has attributes, two of them, with variables from 101 on.
    m.setAttrStart = ints({1, 1, 1, 3, 3, 3});
    m.setFirstVar = ints({0, 0, 101, 0, 0});
  }
  void TearDown() override {
    ctx().work = nullptr;
    EngineTest::TearDown();
  }
  int32_t ints(const std::vector<int32_t> &v) {
    int32_t h = 0, n = static_cast<int32_t>(v.size()), st = 0;
    setblk(kTypeInt, n, ctx().work, ctx().blocks, h, st);
    for (std::size_t i = 0; i < v.size(); ++i)
      IntBlock(ctx().work, ctx().blocks, h).put(static_cast<int32_t>(i) + 1, v[i]);
    return h;
  }
  // Returns what GETVX2 finds: a place in the tuple list for attribute 0, a variable number for
  // another attribute, -1 for no such member and -2 for an index value not known.
  int32_t lookup(int32_t attribute, int32_t set, std::vector<double> idx, int32_t check = 0,
                 std::vector<int32_t> kinds = {}) {
    // GETVX2 counts its arrays from 1, so place 0 is filler, in the kinds as well.
    std::vector<double> values(1, 0.0);
    values.insert(values.end(), idx.begin(), idx.end());
    if (kinds.empty()) kinds.assign(values.size(), KIND_NUMBER);
    else kinds.insert(kinds.begin(), 0);
    int32_t r = 0;
    GETVX2(ctx().work, ctx(), attribute, set, check, values.data(), kinds.data(),
           static_cast<int32_t>(idx.size()), r);
    return r;
  }
  std::vector<int32_t> work_;
  int32_t order4_ = 0, order5_ = 0;
};

TEST_F(MemberIndexing, Getvx2) {
  // For the dense set, (2, 1) is member (2 - 1) * 3 + 1 = 4. Attribute 0 gives word 1 + 3 * 2 = 7,
  // and attribute 1 gives variable 101 + 3 * 2 = 107. An index of -0.5 is cut to 0 and is refused,
  // as members start at 1.
  struct Case { int32_t attr, set; std::vector<double> idx; int32_t want; } cases[] = {
      {0, 3, {2, 1}, 1 + 3 * 2},        // dense: member 4, position 1 + (4-1)*2
      {1, 3, {2, 1}, 101 + 3 * 2},      // attribute 1 of member 4 (two attributes per member)
      {2, 3, {1, 1}, 102},
      {0, 3, {3, 1}, -1},
      {0, 1, {0}, -1},
      {0, 2, {2.9}, 2},                 // truncated
      {0, 2, {-0.5}, -1},
      {0, 6, {1}, 0},                   // set number beyond the sets
      {0, 4, {1, 1}, 13 + 2},           // sorted explicit: member 2
      {0, 4, {2, 1}, 13 + 4},
      {0, 4, {2, 3}, 13},
      {0, 4, {1, 2}, -1},
      {0, 4, {3, 3}, -1},
      {0, 4, {0, 0}, -1},
      {0, 5, {1, 2}, 19},               // one member: the first comparison
      {0, 5, {1, 3}, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lookup(c.attr, c.set, c.idx), c.want) << c.set << " " << c.idx[0];
  // Unknown index values: only with the check flag.
  EXPECT_EQ(lookup(0, 3, {1, 1}, 1, {KIND_NUMBER, 0}), -2);
  // Without the check flag the kind is ignored and the value 1 is used as it stands.
  EXPECT_EQ(lookup(0, 3, {1, 1}, 0, {KIND_NUMBER, 0}), 1);
  // Unsorted explicit lookup finds the same members.
  IntBlock(ctx().work, ctx().blocks, ctx().model.setSortIndex).put(4, 0);
  // (2, 1) is the third stored pair, at 13 + 2 * 2, whether the order list or a plain search finds
  // it.
  EXPECT_EQ(lookup(0, 4, {2, 1}), 13 + 4);
  EXPECT_EQ(lookup(0, 4, {1, 2}), -1);
}

TEST(Heap, HeapitAndHeapfrSortAscending) {
  // Place 0 is filler. The keys stay where they are; the heap arrays hold key numbers and only
  // those move.
  double key[] = {0, 3, 1, 2, 5, 4, 2};
  int32_t heap[] = {0, 1, 2, 3, 4, 5, 6};
  HEAPIT(3, heap, key);
  EXPECT_EQ(heap[1], 1);  // key 3 on top
  int32_t all[] = {0, 1, 2, 3, 4, 5, 6};
  HEAPIT(6, all, key);
  // Each step takes the largest key left to place n and restores the heap over the places before
  // it, so n must run downwards. At n = 2 the last two places are settled.
  for (int32_t n = 6; n >= 2; --n) HEAPFR(n, all, key);
  // Keys 3 and 6 are both 2, so neighbours may be equal.
  for (int32_t i = 1; i < 6; ++i) EXPECT_LE(key[all[i]], key[all[i + 1]]);
}

}  // namespace

namespace {

using namespace telvar;

// Rows 1..4: row name 1 over set 2 with members 1, 2, 3, then row name 2
// without index.
TEST_F(MemberIndexing, Getrx2FindsRowsFromTheLastOne) {
  ModelStore &m = ctx().model;
  ctx().rowCount = 4;
  m.rowArrays[0] = ints({1, 1, 1, 2});
  // Starts into the index list, with a closing entry: rows 1 to 3 have two words each, and row 4
  // has none.
  m.rowArrays[1] = ints({1, 3, 5, 7, 7});
  // One pair per row, the set and then the member: row 2 is member 2 of set 2.
  m.rowIndexList = ints({2, 1, 2, 2, 2, 3});
  m.rowNameDims = ints({1, 0});
  m.rowNameCount = 2;
  const int32_t sets[1] = {2};
  // Place 0 is filler; the member looked for is in place 1.
  double values[2] = {0, 2};
  int32_t row = -1;
  // The search starts from the row found last, so 0 makes the first call independent of earlier
  // ones.
  ctx().lastRowFound = 0;
  GETRX2(ctx().work, ctx(), 1, sets, values, 1, row);
  EXPECT_EQ(row, 2);
  values[1] = 3;
  GETRX2(ctx().work, ctx(), 1, sets, values, 1, row);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(ctx().lastRowFound, 3);  // one probe after the previous row
  // Row name 2 has dimension 0, so the index value still passed here does not keep row 4 from
  // being found.
  GETRX2(ctx().work, ctx(), 2, sets, values, 1, row);
  EXPECT_EQ(row, 4);
  values[1] = 9;
  GETRX2(ctx().work, ctx(), 1, sets, values, 1, row);
  // No row for member 9 gives 0, not a negative number as a missing member does in GETVX2.
  EXPECT_EQ(row, 0);
}

}  // namespace
