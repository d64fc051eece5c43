// The reverse-mode derivative tape: its stores and their growth, the records
// of one- and two-operand operations, the backward sweep over hand-built
// tapes (shared subtrees, constants, records of many operands, overflowing
// adjoints, malformed tapes) and tape gradients of whole rows evaluated by
// the interpreter, against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/devhescal_tape.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Exercises the derivative tape at three levels that share one instruction data: the stores that
// write a position, the append of whole records, and the sweep that turns a tape into a gradient.
// A tape is a run of records in postfix order, each made of its operand entries followed by a
// header with their number, so it is read from its last position backwards. Entry 0 of the operand
// stack tells what the result is and has to be set before a sweep. The last fixture loads
// instruction rows, so that there the interpreter fills the tape itself.
constexpr int32_t kCols = 3;
// An entry with this reference takes part in its record but adds nothing to the gradient: x0 * 3
// is written as (3, 0), (x0, C), (0, 2) and gives (3, 0, 0).
constexpr int32_t C = -2;  // reference of a constant operand
// When two operands of one record both carry it, the later one means the record directly before,
// and the earlier one the record that ends in front of that operand's whole subtree.
constexpr int32_t R = -1;  // reference of the result of the record before
constexpr int kNumericalError = 11;

// One tape entry: a partial and its reference (a header is (0, operands)).
using Entry = std::pair<double, int32_t>;
using Tape = std::vector<Entry>;

// Each test gets its own environment, model and instruction data. The pointer d_ is borrowed from
// the model; TearDown deletes only the environment and expects that to succeed with the model
// still in it.
class TapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(loadnlp_new_instruction_data(model_), 0);
    d_ = model_->instr;
    ASSERT_EQ(loadnlp_new_work_lists(d_), 0);
    // No model is loaded here, so the column count is set by hand. It bounds the references a
    // sweep accepts: 0, 1 and 2 are columns, 3 is refused.
    d_->variables.count = kCols;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Writes the entries from position 0 on, marks entry 0 of the stack as a
  // computed result and returns the last position.
  int32_t write(const Tape& tape) {
    // Starting at -1 makes the return value of an empty tape -1, which is also how the sweep is
    // told that there are no records.
    int32_t pos = -1;
    for (const Entry& e : tape) {
      ++pos;
      EXPECT_EQ(devhescal_tape_put_double(&d_->scratchReals[3], pos, e.first), 0);
      EXPECT_EQ(devhescal_tape_put_int(&d_->tapeLinks, pos, e.second), 0);
    }
    // This overwrites the result entry on each call, so a test that wants a column or a constant
    // as the result has to set it after write, not before.
    d_->scratchInts[3].items[0] = R;
    return pos;
  }

  // Returns the code of the gradient call, not of the writes; a failed write shows up through the
  // expectations inside write.
  int sweep(const Tape& tape, double* grad) {
    const int32_t last = write(tape);
    return devhescal_tape_gradient(model_, last, grad);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  InstructionData* d_ = nullptr;
};

// ---------------------------------------------------------------------------
// Stores and records

TEST_F(TapeTest, StoresDoubleTheListUntilThePositionAndOneMoreFit) {
  DoubleList values{};
  IntList refs{};
  ASSERT_EQ(growarray_create(&values, 4), 0);
  ASSERT_EQ(growarray_create(&refs, 4), 0);
  // The capacity doubles until position + 2 fits. Position 2 needs 4 and leaves the list alone,
  // position 3 needs 5 and gives 8, position 7 needs 9 and gives 16, and position 40 needs 42,
  // which takes two doublings to 64.
  const struct {
    int32_t position;
    int32_t capacity;  // afterwards
  } steps[] = {{0, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 16}, {40, 64}};
  for (const auto& s : steps) {
    ASSERT_EQ(devhescal_tape_put_double(&values, s.position, s.position + 0.5), 0);
    ASSERT_EQ(devhescal_tape_put_int(&refs, s.position, -s.position), 0);
    EXPECT_EQ(values.capacity, s.capacity) << s.position;
    EXPECT_EQ(refs.capacity, s.capacity) << s.position;
  }
  // Growth keeps what was stored.
  for (const auto& s : steps) {
    EXPECT_EQ(values.items[s.position], s.position + 0.5);
    EXPECT_EQ(refs.items[s.position], -s.position);
  }
  // A negative position is refused before any growth, hence the unchanged capacity of 64 below.
  EXPECT_EQ(devhescal_tape_put_double(&values, -1, 9.0), QVERR_INTERNAL);
  EXPECT_EQ(devhescal_tape_put_int(&refs, -1, 9), QVERR_INTERNAL);
  EXPECT_EQ(values.capacity, 64);

  // A list without storage grows as well.
  DoubleList empty{};
  ASSERT_EQ(devhescal_tape_put_double(&empty, 5, 1.0), 0);
  // Only a lower bound is checked, because the first size given to a list without storage is left
  // open: position 5 plus one spare place makes 7.
  EXPECT_GE(empty.capacity, 7);
  EXPECT_EQ(empty.items[5], 1.0);
  growarray_free(&values);
  growarray_free(&refs);
  growarray_free(&empty);
}

TEST_F(TapeTest, AppendWritesOperandEntriesAndHeaderAndMarksTheResult) {
  int32_t* slot = d_->scratchInts[3].items;
  slot[0] = 1;  // x1
  slot[1] = C;  // a pushed number
  slot[2] = 0;  // x0
  // The counter holds the last written position, not the number of entries, so an empty tape is -1
  // and the first record of two operands ends at 2.
  int32_t counter = -1;
  // x1 * 4, then the negation of x0 in entry 2.
  ASSERT_EQ(devhescal_tape_push_op(model_, 2, 0, &counter, 4.0, 7.0), 0);
  EXPECT_EQ(counter, 2);
  // With one operand the second partial is ignored: 99.0 appears nowhere in the expected tape, and
  // the counter moves by two, one entry and one header.
  ASSERT_EQ(devhescal_tape_push_op(model_, 1, 2, &counter, -1.0, 99.0), 0);
  EXPECT_EQ(counter, 4);
  const Tape expected = {{4.0, 1}, {7.0, C}, {0.0, 2}, {-1.0, 0}, {0.0, 1}};
  for (int32_t p = 0; p <= counter; ++p) {
    EXPECT_EQ(d_->scratchReals[3].items[p], expected[p].first) << p;
    EXPECT_EQ(d_->tapeLinks.items[p], expected[p].second) << p;
  }
  EXPECT_EQ(slot[0], R);
  EXPECT_EQ(slot[1], C);  // the second operand's entry is not the result
  EXPECT_EQ(slot[2], R);

  // Operand counts outside 1 .. 2 and operands outside the stack write
  // nothing.
  const struct {
    int32_t a;
    int32_t index;
  } refused[] = {{0, 0}, {3, 0}, {-1, 0}, {2, -1}, {2, d_->scratchInts[3].capacity - 1}};
  // The last case passes a start index that is itself valid, but its second operand would lie one
  // place past the end of the stack. The counter has to stay at 4 in each case, since a caller
  // would otherwise sweep a half-written record.
  for (const auto& r : refused) {
    EXPECT_EQ(devhescal_tape_push_op(model_, r.a, r.index, &counter, 1.0, 1.0), QVERR_INTERNAL)
        << r.a << " " << r.index;
    EXPECT_EQ(counter, 4);
  }
}

TEST_F(TapeTest, AppendGrowsTheTapeBeyondItsFirstRoom) {
  // Two places are too few even for the first record, whose header at position 1 already asks for
  // a capacity of 3.
  ASSERT_EQ(growarray_create(&d_->scratchReals[3], 2), 0);
  ASSERT_EQ(growarray_create(&d_->tapeLinks, 2), 0);
  d_->scratchInts[3].items[0] = 0;
  int32_t counter = -1;
  // x0 * 2 * 2 * ... : 200 one-operand records.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(devhescal_tape_push_op(model_, 1, 0, &counter, 2.0, 0), 0);
  EXPECT_EQ(counter, 399);
  // The last position is 399, and the stores keep one more place than they need, so 401 is the
  // smallest capacity that can result.
  EXPECT_GE(d_->tapeLinks.capacity, 401);
  double grad[kCols] = {};
  ASSERT_EQ(devhescal_tape_gradient(model_, counter, grad), 0);
  // The sweep multiplies 200 partials of 2.0 along the chain of R references. Powers of two are
  // exact in a double, so equality can be asked for.
  EXPECT_EQ(grad[0], std::ldexp(1.0, 200));
}

// ---------------------------------------------------------------------------
// The sweep

struct SweepCase {
  const char* what;
  // Written by hand in the order the interpreter would append it, with partials already evaluated
  // at the point of the test.
  Tape tape;
  std::vector<double> gradient;
};

TEST_F(TapeTest, SweepAddsTheProductsOfThePartialsAlongEveryPath) {
  const double x0 = 2.0, x1 = 5.0, x2 = -1.5;
  const double c = std::cos(x0 * x1);
  // In (x0 x1)(x1 + 4) the last record holds 9 for the product and 10 for the sum. The sum's
  // record comes directly before it and gives x1 the 10; the product's record then gives x0 9 * 5
  // = 45 and x1 9 * 2 = 18, so x1 ends at 28.
  const SweepCase cases[] = {
      {"x0 x1 + x0",
       {{x1, 0}, {x0, 1}, {0, 2}, {1, R}, {1, 0}, {0, 2}},
       {x1 + 1, x0, 0}},
      {"sin(x0 x1)", {{x1, 0}, {x0, 1}, {0, 2}, {c, R}, {0, 1}}, {c * x1, c * x0, 0}},
      {"(x0 x1)(x1 + 4)",
       {{x1, 0}, {x0, 1}, {0, 2}, {1, 1}, {1, C}, {0, 2}, {x1 + 4, R}, {x0 * x1, R}, {0, 2}},
       {(x1 + 4) * x1, (x1 + 4) * x0 + x0 * x1, 0}},
      {"x0 x0", {{x0, 0}, {x0, 0}, {0, 2}}, {2 * x0, 0, 0}},
      {"x0 * 3", {{3, 0}, {x0, C}, {0, 2}}, {3, 0, 0}},
      {"sum(x0, x1 x2, x2)",
       {{x2, 1}, {x1, 2}, {0, 2}, {1, 0}, {1, R}, {1, 2}, {0, 3}},
       {1, x2, 1 + x1}},
      {"x0 x1 - x1 x2",
       {{x1, 0}, {x0, 1}, {0, 2}, {x2, 1}, {x1, 2}, {0, 2}, {1, R}, {-1, R}, {0, 2}},
       {x1, x0 - x2, -x1}},
      {"prod(x0, x1 + x2, x2 x2)",
       {{1, 1}, {1, 2}, {0, 2}, {x2, 2}, {x2, 2}, {0, 2},
        {(x1 + x2) * x2 * x2, 0}, {x0 * x2 * x2, R}, {x0 * (x1 + x2), R}, {0, 3}},
       {(x1 + x2) * x2 * x2, x0 * x2 * x2, x0 * x2 * x2 + 2 * x0 * (x1 + x2) * x2}},
      // A record whose result the row dropped lies before the result's tree:
      // nothing of it reaches the gradient.
      {"dropped 5 x2, then 2 x0", {{5, 2}, {0, 1}, {2, 0}, {0, 1}}, {2, 0, 0}},
  };
  for (const SweepCase& s : cases) {
    // The start value -7 shows that the sweep clears the gradient itself before it adds to it.
    double grad[kCols] = {-7, -7, -7};
    ASSERT_EQ(sweep(s.tape, grad), 0) << s.what;
    for (int j = 0; j < kCols; ++j) EXPECT_DOUBLE_EQ(grad[j], s.gradient[j]) << s.what << " " << j;
  }
}

TEST_F(TapeTest, TheResultEntryDecidesBeforeTheTapeIsRead) {
  const struct {
    const char* what;
    int32_t result;
    int32_t counter;
    std::vector<double> gradient;
  } cases[] = {
      {"empty tape", R, -1, {0, 0, 0}},
      {"a constant", C, -1, {0, 0, 0}},
      {"a single column", 1, -1, {0, 1, 0}},
      // Records left by the operations of a row whose result is a column
      // (an operation that passed its operand on) are not the result's.
      {"a column after records", 2, 2, {0, 0, 1}},
      {"a constant after records", C, 2, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The same record is on the tape in each case. Read by mistake it would add 4 to column 0 and
    // 3 to column 1, which none of the expected gradients contains.
    write({{4.0, 0}, {3.0, 1}, {0, 2}});
    d_->scratchInts[3].items[0] = c.result;
    double grad[kCols] = {-7, -7, -7};
    ASSERT_EQ(devhescal_tape_gradient(model_, c.counter, grad), 0) << c.what;
    for (int j = 0; j < kCols; ++j) EXPECT_EQ(grad[j], c.gradient[j]) << c.what << " " << j;
  }
}

TEST_F(TapeTest, AnUnsoundAdjointIsReportedAndTheSweepCompletes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    Tape tape;
    double g0;  // the unsound path
  } cases[] = {
      // x1 + 1e200 (1e200 x0): the product of the partials overflows.
      {"overflow", {{1e200, 0}, {0, 1}, {1, 1}, {1e200, R}, {0, 2}}, inf},
      {"negative overflow", {{-1e200, 0}, {0, 1}, {1, 1}, {1e200, R}, {0, 2}}, -inf},
      {"NaN partial", {{nan, 0}, {0, 1}, {1, 1}, {1, R}, {0, 2}}, nan},
      // 2^600 (2^600 x0 + 2^-600 x1): the unsound adjoint waits on the
      // pending stack.
      {"pending overflow",
       {{std::ldexp(1.0, 600), 0}, {std::ldexp(1.0, -600), 1}, {0, 2}, {std::ldexp(1.0, 600), R},
        {0, 1}},
       inf},
  };
  // In the first case the adjoint 1e200 times the partial 1e200 exceeds the largest double, about
  // 1.8e308, and becomes infinite. The code reports that, yet the gradient is complete: the finite
  // path to x1 still delivers its 1.
  for (const auto& c : cases) {
    double grad[kCols] = {-7, -7, -7};
    EXPECT_EQ(sweep(c.tape, grad), kNumericalError) << c.what;
    // A NaN compares unequal to itself, so it needs its own test.
    if (std::isnan(c.g0))
      EXPECT_TRUE(std::isnan(grad[0])) << c.what;
    else
      EXPECT_EQ(grad[0], c.g0) << c.what;
    // In the pending case this is 2^600 * 2^-600, which is exactly 1 because both factors are
    // powers of two.
    EXPECT_EQ(grad[1], 1) << c.what;
    EXPECT_EQ(grad[2], 0) << c.what;
  }
  // The largest finite adjoint is sound.
  double grad[kCols] = {};
  // The limit itself is not an overflow: 1 * max stays finite and the code has to be 0.
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(sweep({{big, 0}, {0, 1}}, grad), 0);
  EXPECT_EQ(grad[0], big);
}

TEST_F(TapeTest, PendingOperandsGrowTheirWorkStacks) {
  // x0 + (x1 + (x2 + (x0 + ...))): every record leaves its first operand
  // pending until the innermost one is reached.
  constexpr int kDepth = 250;
  // The innermost record, x0 + x1, stands first because an operand's record precedes the record
  // that uses it.
  Tape tape = {{1, 0}, {1, 1}, {0, 2}};
  for (int i = 2; i < kDepth; ++i) {
    tape.push_back({1, i % kCols});
    tape.push_back({1, R});
    tape.push_back({0, 2});
  }
  // Both work lists start with a single place, so the capacities checked after the sweep can only
  // come from its own growth. The list scratchInts[3] holds the result entry at the start and the
  // pending references during the sweep.
  ASSERT_EQ(growarray_create(&d_->scratchReals[2], 1), 0);
  ASSERT_EQ(growarray_create(&d_->scratchInts[3], 1), 0);
  double grad[kCols] = {};
  ASSERT_EQ(sweep(tape, grad), 0);
  // The tape has 249 records, and each leaves one operand waiting at the deepest point.
  EXPECT_GE(d_->scratchInts[3].capacity, kDepth - 1);
  EXPECT_GE(d_->scratchReals[2].capacity, kDepth - 1);
  double expected[kCols] = {};
  for (int i = 0; i < kDepth; ++i) expected[i % kCols] += 1;
  for (int j = 0; j < kCols; ++j) EXPECT_EQ(grad[j], expected[j]) << j;
}

TEST_F(TapeTest, MalformedTapesAreRefusedWithoutReadingOutside) {
  const struct {
    const char* what;
    Tape tape;
  } cases[] = {
      {"header of no operands", {{1, 0}, {0, 0}}},
      {"header of more operands than entries", {{1, 0}, {0, 2}}},
      {"column beyond the model", {{1, kCols}, {0, 1}}},
  };
  // With three columns the reference 3 is the first one out of range. The header of two operands
  // has only one entry before it and would lead the sweep to position -1.
  for (const auto& c : cases) {
    double grad[kCols] = {};
    EXPECT_EQ(sweep(c.tape, grad), QVERR_INTERNAL) << c.what;
  }
  write({{1, 0}, {0, 1}});
  EXPECT_EQ(devhescal_tape_gradient(model_, 1, nullptr), QVERR_NULL_POINTER);
  double grad[kCols] = {};
  // The result entry is still R here, so the tape has to be read, and the given last position is
  // one past the end of the list.
  EXPECT_EQ(devhescal_tape_gradient(model_, d_->tapeLinks.capacity, grad), QVERR_INTERNAL);
  // A result that names a column is checked against the column count too, even with an empty tape.
  d_->scratchInts[3].items[0] = kCols;
  EXPECT_EQ(devhescal_tape_gradient(model_, -1, grad), QVERR_INTERNAL);
}

// ---------------------------------------------------------------------------
// Whole rows through the interpreter

constexpr int32_t V = EP_PUSH_VAR;
constexpr int32_t N = EP_PUSH_NUM;

// Puts one row straight into the constraint buffer, bypassing the loader, and evaluates it with
// and without the tape. In the rows, N 0 stands for 4.0 and N 1 for 0.5.
class TapeRows : public TapeTest {
 protected:
  void SetUp() override {
    TapeTest::SetUp();
    ASSERT_EQ(mem_calloc(&d_->numbers.values, 2), 0);
    d_->numbers.values[0] = 4.0;
    d_->numbers.values[1] = 0.5;
    d_->numbers.count = 2;
    d_->numbers.capacity = 2;
  }
  void row(const std::vector<int32_t>& words) {
    CodeBuffer* b = &d_->constraints;
    const auto n = static_cast<int32_t>(words.size());
    ASSERT_EQ(loadnlp_size_code_buffer_rows(b, 1), 0);
    ASSERT_EQ(loadnlp_size_code_buffer_words(b, n), 0);
    for (int32_t i = 0; i < n; ++i) b->words[i] = words[i];
    // The end is exclusive: a row of n words runs from 0 to n.
    b->start[0] = 0;
    b->end[0] = n;
    b->length[0] = n;
    b->rowCount = 1;
    b->wordCount = n;
    // Set by hand because no load call has done it; the evaluation calls below go through the
    // public entry point.
    model_->instrLoaded = 1;
  }
  int value(const double* x, double* v) {
    return QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, nullptr, nullptr,
                             nullptr);
  }
  // Mode -2 evaluates the row, records the tape and sweeps it in one call; mode 1 above yields
  // only the value.
  int tape(const double* x, double* v, double* grad) {
    return QVexecuteInstruct(model_, -2, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, grad, nullptr,
                             nullptr);
  }
};

TEST_F(TapeRows, GradientsOfRowsMatchTheirKnownValuesAndFiniteDifferences) {
  const double x[kCols] = {2.0, 5.0, -1.5};
  const struct {
    const char* what;
    std::vector<int32_t> words;
    std::vector<double> gradient;
  } cases[] = {
      {"x0 x1 + x0", {V, 0, V, 1, EP_MULTIPLY, V, 0, EP_PLUS}, {6, 2, 0}},
      {"x1", {V, 1}, {0, 1, 0}},
      {"+x2", {V, 2, EP_POSATE}, {0, 0, 1}},
      {"4", {N, 0}, {0, 0, 0}},
      {"x0 x0", {V, 0, V, 0, EP_MULTIPLY}, {4, 0, 0}},
      {"(x0 x1)(x1 + 4)", {V, 0, V, 1, EP_MULTIPLY, V, 1, N, 0, EP_PLUS, EP_MULTIPLY}, {45, 28, 0}},
      {"x2 - x0 / x1", {V, 2, V, 0, V, 1, EP_DIVIDE, EP_MINUS}, {-0.2, 0.08, 1}},
      {"-(x0 ^ 0.5) * x2", {V, 0, N, 1, EP_POWER, EP_NEGATE, V, 2, EP_MULTIPLY},
       {1.5 * 0.5 / std::sqrt(2.0), 0, -std::sqrt(2.0)}},
  };
  for (const auto& c : cases) {
    row(c.words);
    double v = 0, vt = 0;
    double grad[kCols] = {-7, -7, -7};
    ASSERT_EQ(value(x, &v), 0) << c.what;
    ASSERT_EQ(tape(x, &vt, grad), 0) << c.what;
    // Recording must not change the value, so both modes have to agree to the last bit.
    EXPECT_EQ(vt, v) << c.what;
    for (int j = 0; j < kCols; ++j) {
      EXPECT_NEAR(grad[j], c.gradient[j], 1e-12) << c.what << " column " << j;
      // The step grows with the size of the coordinate: 5e-6 for x1 = 5, 1e-6 for x2 = -1.5 only
      // after scaling to 1.5e-6.
      const double h = 1e-6 * std::fmax(1.0, std::fabs(x[j]));
      double xp[kCols] = {x[0], x[1], x[2]};
      double xm[kCols] = {x[0], x[1], x[2]};
      xp[j] += h;
      xm[j] -= h;
      double vp = 0, vm = 0;
      ASSERT_EQ(value(xp, &vp), 0);
      ASSERT_EQ(value(xm, &vm), 0);
      const double fd = (vp - vm) / (2 * h);
      EXPECT_NEAR(grad[j], fd, 1e-6 * std::fmax(1.0, std::fabs(fd))) << c.what << " column " << j;
    }
  }
}

TEST_F(TapeRows, ARowOfOneColumnAfterAComputedRowHasItsUnitVector) {
  // The evaluation before leaves records and a computed result behind.
  const double x[kCols] = {3.0, 1.0, 2.0};
  double v = 0, grad[kCols] = {};
  row({V, 0, V, 2, EP_MULTIPLY});
  ASSERT_EQ(tape(x, &v, grad), 0);
  EXPECT_EQ(grad[0], 2);
  EXPECT_EQ(grad[2], 3);
  // This row has no operation and appends no record. Its gradient has to come from the result
  // entry, or the 2 and 3 of the product before would show up again.
  row({V, 1});
  ASSERT_EQ(tape(x, &v, grad), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(grad[0], 0);
  EXPECT_EQ(grad[1], 1);
  EXPECT_EQ(grad[2], 0);
}

}  // namespace
