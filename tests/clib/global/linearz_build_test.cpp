// Builders of instruction lists, integer parts and the operator, status and
// row predicates of linearization.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_compact.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

// A stand-alone code buffer released at the end of the test.
struct Buffer {
  // Each wrapper is the sole owner of its CodeBuffer. Tests pass the raw pointer b to the builders
  // and leave the wrapper in place, so the buffer is freed once, even when an ASSERT leaves the
  // test early.
  CodeBuffer* b = nullptr;
  explicit Buffer(int32_t rows) { EXPECT_EQ(loadnlp_new_code_buffer(&b, rows), 0); }
  ~Buffer() { loadnlp_free_code_buffer(&b); }
  // Copies the used words only; capacity beyond wordCount holds nothing a test may compare.
  std::vector<int32_t> words() const { return {b->words, b->words + b->wordCount}; }
};

// Starts with no storage, so the first number added has to allocate the values array that the
// destructor releases.
struct Numbers {
  NumberTable t{};
  Numbers() { t.capacity = 0; }
  ~Numbers() { mem_release(&t.values); }
};

// The arrays are released one by one, so an array added to VariableTable needs its own release
// here.
struct Variables {
  VariableTable v{};
  ~Variables() {
    mem_release(&v.map);
    mem_release(&v.lower);
    mem_release(&v.upper);
    mem_release(&v.start);
    mem_release(&v.work);
    mem_release(&v.types);
  }
};

// The operand 7 given with EP_PLUS is dropped, so the count goes to 1, and the pair for
// EP_PUSH_VAR brings it to 3. The two table operations are refused before anything is written,
// which the final comparison of the words proves.
TEST(LinearzBuild, AppendWritesOperandWordsOnlyForOperandOpcodes) {
  Buffer buf(4);
  EXPECT_EQ(linearz_list_append(buf.b, EP_PLUS, 7), 0);
  EXPECT_EQ(buf.b->wordCount, 1);
  EXPECT_EQ(linearz_list_append(buf.b, EP_PUSH_VAR, 7), 0);
  EXPECT_EQ(buf.b->wordCount, 3);
  EXPECT_EQ(linearz_list_append(buf.b, EP_SUMPROD, 3), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(linearz_list_append(buf.b, EP_VLOOKUP, 3), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(buf.words(), (std::vector<int32_t>{EP_PLUS, EP_PUSH_VAR, 7}));
}

// Walks the whole opcode range, so an opcode added inside it must be placed in one of these sets
// or the test fails. mult_arg_ok must accept exactly the union of the one-operand and the table
// operations.
TEST(LinearzBuild, OperandSetsAgreeWithTheOperandWordsOfEveryOpcode) {
  for (int32_t op = EP_PLUS; op <= EP_VPUSH_STR; ++op) {
    const bool table = op == EP_SUMPROD || op == EP_VLOOKUP;
    const bool one = op == EP_USER || op == EP_SUM || op == EP_AVG || op == EP_MIN ||
                     op == EP_MAX || op == EP_NPV || op == EP_VAND || op == EP_VOR ||
                     op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_MULTINV ||
                     op == EP_USRCOD || op == EP_SUMIF || op == EP_VMULT || op == EP_PUSH_STR;
    EXPECT_EQ(linearz_op_has_operand(op), one) << op;
    EXPECT_EQ(linearz_is_table_op(op), table) << op;
    EXPECT_EQ(mult_arg_ok(op), one || table ? 1 : 0) << op;
    EXPECT_EQ(linearz_is_vector_push(op),
              op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR)
        << op;
  }
  EXPECT_EQ(mult_arg_ok(EP_NO_OP), 0);
}

// Row ends are exclusive and each row starts where the previous one ended. The first row takes
// words 0 and 1, so it ends at 2, and a second close without new words gives a row with start and
// end both 2.
TEST(LinearzBuild, RowsCloseOverTheWordsSinceTheLastCloseAndGrowTheirArrays) {
  Buffer buf(2);
  ASSERT_EQ(linearz_list_append(buf.b, EP_PUSH_VAR, 0), 0);
  ASSERT_EQ(linearz_end_row(buf.b, 'G'), 0);
  ASSERT_EQ(linearz_end_row(buf.b, 'L'), 0);  // an empty row
  for (int k = 0; k < 5; ++k) ASSERT_EQ(linearz_end_row(buf.b, 'E'), 0);
  EXPECT_EQ(buf.b->rowCount, 7);
  EXPECT_EQ(buf.b->rowsAdded, 7);
  // Seven rows in a buffer made for two force the row arrays to grow, and at least two spare
  // places must remain after the last row.
  EXPECT_GE(buf.b->rowCapacity, 9);
  EXPECT_EQ(buf.b->start[0], 0);
  EXPECT_EQ(buf.b->end[0], 2);
  EXPECT_EQ(buf.b->length[0], 2);
  EXPECT_EQ(buf.b->kind[0], 'G');
  EXPECT_EQ(buf.b->start[1], 2);
  EXPECT_EQ(buf.b->end[1], 2);
  EXPECT_EQ(buf.b->length[1], 0);
  EXPECT_EQ(buf.b->kind[6], 'E');
  EXPECT_EQ(buf.b->nonlinear[6], 0);
  EXPECT_EQ(buf.b->aux[CODEBUF_ROW_FLAGS][6], 0);
}

TEST(LinearzBuild, CopyKeepsOperandPairsWholeAndStopsAtTableOperations) {
  Buffer src(2);
  // By index: the variable push is at 0, the number push at 2, EP_PLUS at 4 and EP_VLOOKUP at 5.
  // The range [0, 3) therefore ends right after the opcode at 2, and the word at 3 is its operand.
  for (int32_t w : {EP_PUSH_VAR, 4, EP_PUSH_NUM, -6, EP_PLUS, EP_VLOOKUP, 1, 0, EP_MINUS})
    ASSERT_EQ(linearz_push_word(src.b, w), 0);
  Buffer dst(2);
  // The range ends between an opcode and its operand: the operand comes too.
  EXPECT_EQ(linearz_list_copy_range(src.b, dst.b, 0, 3), 0);
  EXPECT_EQ(dst.words(), (std::vector<int32_t>{EP_PUSH_VAR, 4, EP_PUSH_NUM, -6}));
  Buffer dst2(2);
  // A failed copy is not rolled back: the five words before EP_VLOOKUP stay in the target, and
  // EP_MINUS after it is never reached. A caller that goes on after the error has to discard them.
  EXPECT_EQ(linearz_list_copy_range(src.b, dst2.b, 0, 9), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(dst2.words(), (std::vector<int32_t>{EP_PUSH_VAR, 4, EP_PUSH_NUM, -6, EP_PLUS}));
  // Copying within one buffer survives the growth of its words.
  Buffer same(1);
  for (int k = 0; k < 4; ++k) ASSERT_EQ(linearz_list_append(same.b, EP_PUSH_VAR, k), 0);
  // The end of the range is fixed at 8, so the copy stops before the words it has just appended,
  // and eight words become sixteen.
  ASSERT_EQ(linearz_list_copy_range(same.b, same.b, 0, 8), 0);
  EXPECT_EQ(same.words(), (std::vector<int32_t>{EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PUSH_VAR, 2,
                                                EP_PUSH_VAR, 3, EP_PUSH_VAR, 0, EP_PUSH_VAR, 1,
                                                EP_PUSH_VAR, 2, EP_PUSH_VAR, 3}));
}

// Below 100000 words a raw push doubles the capacity, 99999 to 199998; from there on it adds a
// tenth, 100000 to 110000. Appending an instruction still doubles at 100000, so the two ways of
// writing must not be taken to share one growth rule.
TEST(LinearzBuild, WordCapacityGrowsByATenthFromOneHundredThousandRawWords) {
  struct Case {
    int32_t capacity;
    bool raw;
    int32_t grown;
  };
  const Case cases[] = {{99999, true, 199998},
                        {100000, true, 110000},
                        {100000, false, 200000},
                        {110000, true, 121000}};
  for (const Case& c : cases) {
    Buffer buf(1);
    ASSERT_EQ(mem_realloc_ints(&buf.b->words, c.capacity, "test", __LINE__), 0);
    buf.b->wordCapacity = c.capacity;
    // Three places are still free, and yet the next write must grow the buffer: room is made
    // before the array is full.
    buf.b->wordCount = c.capacity - 3;
    if (c.raw)
      ASSERT_EQ(linearz_push_word(buf.b, EP_PLUS), 0);
    else
      ASSERT_EQ(linearz_list_append(buf.b, EP_PLUS, 0), 0);
    EXPECT_EQ(buf.b->wordCapacity, c.grown) << c.capacity << " raw " << c.raw;
    EXPECT_EQ(buf.b->words[c.capacity - 3], EP_PLUS);
  }
}

TEST(LinearzBuild, NumbersTakeReservedCodesOnlyWhenAnOperandIsAsked) {
  Numbers n;
  // These five values stand behind the codes -1 to -5. The codes -6, -7 and -8 mean 1, -1 and 0
  // and need no entry here.
  LinearizationConstants reserved{{1e5, 1e-4, 1e30, 1e15, 5e-15}};
  struct Case {
    double value;
    int32_t operand;  // -100: a new index
  };
  // The match is exact, without a tolerance: the next double above 1 gets an entry of its own.
  // Minus zero compares equal to zero and shares its code, while NaN equals nothing and is stored
  // as new.
  const Case cases[] = {{1.0, -6}, {-1.0, -7}, {0.0, -8}, {-0.0, -8}, {2.0, -100},
                        {1.0 + std::ldexp(1.0, -52), -100}, {std::nan(""), -100}};
  for (const Case& c : cases) {
    const int32_t before = n.t.count;
    int32_t op = 99;
    ASSERT_EQ(linearz_number_operand(&n.t, c.value, &op), 0);
    if (c.operand == -100) {
      EXPECT_EQ(op, before);
      EXPECT_EQ(n.t.count, before + 1);
    } else {
      EXPECT_EQ(op, c.operand);
      EXPECT_EQ(n.t.count, before);
    }
  }
  // Without an out argument every value gets an entry of its own.
  const int32_t before = n.t.count;
  // Three entries exist by now: 2, the value just above 1, and NaN. Without a place to return a
  // code, 1.0 cannot be answered with -6, so it is stored at index 3.
  ASSERT_EQ(linearz_number_operand(&n.t, 1.0, nullptr), 0);
  EXPECT_EQ(n.t.count, before + 1);
  EXPECT_EQ(n.t.added, n.t.count);
  // The values of the reserved codes and of an index.
  const double expect[] = {1e5, 1e-4, 1e30, 1e15, 5e-15, 1.0, -1.0, 0.0};
  // Code c is found at position -c - 1 of the expected values, so -1 maps to the first and -8 to
  // the last.
  for (int32_t code = -1; code >= -8; --code)
    EXPECT_EQ(linearz_operand_value(&n.t, &reserved, code), expect[-code - 1]) << code;
  EXPECT_EQ(linearz_operand_value(&n.t, &reserved, 0), 2.0);
  // A pushed number is always a new entry, also 0.
  Buffer buf(1);
  // The 0 goes to index 4, which is before + 1, since the call above already took index 3.
  ASSERT_EQ(linearz_push_number(buf.b, &n.t, 0.0), 0);
  EXPECT_EQ(buf.words(), (std::vector<int32_t>{EP_PUSH_NUM, before + 1}));
  EXPECT_EQ(n.t.values[before + 1], 0.0);
}

// The serial is raised before it is used: from 40 the first variable gets 41 and is mapped to -41,
// and after six variables the last is mapped to -46. The start value is the middle of the bounds,
// 3 for [2, 4].
TEST(LinearzBuild, AuxiliaryVariablesCarryMinusTheirSerialAndCountIntegers) {
  Variables vars;
  vars.v.serial = 40;
  int32_t k = -1;
  ASSERT_EQ(linearz_add_aux_var(&vars.v, 2.0, 4.0, 'B', &k), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(vars.v.map[0], -41);
  EXPECT_EQ(vars.v.start[0], 3.0);
  EXPECT_EQ(vars.v.integerCount, 1);
  // Only 'B' and 'I' raise the integer count, so the five variables added here contribute one and
  // the total becomes 2.
  for (char t : {'C', 'I', 'C', 'C', 'C'}) ASSERT_EQ(linearz_add_aux_var(&vars.v, -1, 1, t, &k), 0);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(vars.v.count, 6);
  EXPECT_EQ(vars.v.serial, 46);
  EXPECT_EQ(vars.v.integerCount, 2);
  EXPECT_EQ(vars.v.types[2], 'I');
  EXPECT_EQ(vars.v.map[5], -46);
}

// The caller owns the top index and the stack keeps only values and capacity. That is why the test
// can set top by hand. An empty stack has top -1, and a push raises top before it writes.
TEST(LinearzBuild, StackBlankingAndClamping) {
  WorkStack s{};
  ASSERT_EQ(linearz_stack_create(&s, 100), 0);
  int32_t top = -1;
  ASSERT_EQ(linearz_stack_push(&s, &top, 5), 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(s.values[0], 5);
  top = 98;
  // The push lands in slot 99, the last of 100, and the capacity doubles already then, not on the
  // push after it. The value in slot 0 must survive the move.
  ASSERT_EQ(linearz_stack_push(&s, &top, 6), 0);
  EXPECT_EQ(s.capacity, 200);
  EXPECT_EQ(s.values[99], 6);
  EXPECT_EQ(s.values[0], 5);
  linearz_stack_free(&s);
  EXPECT_EQ(linearz_stack_push(nullptr, &top, 1), 0);

  Buffer buf(1);
  for (int k = 0; k < 12; ++k) ASSERT_EQ(linearz_push_word(buf.b, EP_PLUS), 0);
  // The range is half open: [5, 5) changes nothing and [5, 12) blanks seven words. The blanks are
  // counted in noOpCount and the word count stays as it is, so positions held elsewhere remain
  // valid until the lists are compacted.
  linearz_list_fill_zeros(buf.b, 5, 5);
  EXPECT_EQ(buf.b->noOpCount, 0);
  linearz_list_fill_zeros(buf.b, 5, 12);
  EXPECT_EQ(buf.b->noOpCount, 7);
  EXPECT_EQ(buf.b->words[4], EP_PLUS);
  EXPECT_EQ(buf.b->words[5], EP_NO_OP);
  EXPECT_EQ(buf.b->words[11], EP_NO_OP);

  // Values beyond 1e30 in size are pulled back to 1e30 with their sign, whereas NaN passes through
  // unchanged, so a caller cannot rely on the clamp to remove it.
  double v[] = {2e30, -std::numeric_limits<double>::infinity(), 5.0, std::nan("")};
  for (double& x : v) linearz_clamp_infinite(&x);
  EXPECT_EQ(v[0], 1e30);
  EXPECT_EQ(v[1], -1e30);
  EXPECT_EQ(v[2], 5.0);
  EXPECT_TRUE(std::isnan(v[3]));
  linearz_clamp_infinite(nullptr);
}

// The fraction is cut towards zero unless the value lies within the tolerance of the next integer
// away from zero. With 0.3, 6.75 is 0.25 short of 7 and becomes 7, and 2.5 with 1e-10 becomes 2. A
// value that is already whole stays put even with a tolerance of 0.9, as -12 does.
TEST(LinearzInt, IntegerPartsWithinATolerance) {
  struct Case {
    double x, tol, want;
  };
  const Case cases[] = {{2.5, 1e-10, 2},         {2.9999999999999, 1e-10, 3},
                        {-0.99999999999, 1e-10, -1}, {-2.5, 1e-10, -2},
                        {7, 0.3, 7},             {6.75, 0.3, 7},
                        {-6.75, 0.3, -7},        {3.99999999999, 1e-10, 4},
                        {-3.99999999999, 1e-10, -4}, {-12, 0.9, -12}};
  for (const Case& c : cases) EXPECT_EQ(linearz_int_part_tol(c.x, c.tol), c.want) << c.x;
  EXPECT_EQ(linearz_is_integer_type('B'), 1);
  EXPECT_EQ(linearz_is_integer_type('I'), 1);
  EXPECT_EQ(linearz_is_integer_type('b'), 0);
  EXPECT_EQ(linearz_is_integer_type('C'), 0);
}

TEST(LinearzInt, IntegerCountsSaturateWithTheValuesSign) {
  struct Case {
    double x;
    int32_t want;
  };
  const Case cases[] = {{-3.0e9, -2147483647}, {3.0e9, 2147483647},  {2.99999999999, 3},
                        {2.5, 2},              {-2.99999999999, -3}, {-2.5, -2},
                        {2147483646.5, 2147483646}};
  for (const Case& c : cases) EXPECT_EQ(linearz_to_int_tol(c.x), c.want) << c.x;
}

TEST(LinearzPredicates, OperatorSetsHaveTheirMembers) {
  int nonlinear = 0, linearizable = 0, nonsmooth = 0;
  // The walk starts at -1003 because that code belongs to the linearizable set; starting at the
  // ordinary opcodes would make that total one short.
  for (int32_t op = -1003; op <= EP_VPUSH_STR; ++op) {
    nonlinear += linearz_is_nonlinear_op(op);
    linearizable += linearz_is_linearizable_op(op);
    nonsmooth += linearz_is_nonsmooth_op(op);
  }
  // The totals catch an opcode that slips into or out of a set, which the few single checks below
  // would miss.
  EXPECT_EQ(nonlinear, 52);
  EXPECT_EQ(linearizable, 19);
  EXPECT_EQ(nonsmooth, 19);
  EXPECT_EQ(linearz_is_nonlinear_op(EP_EXP), 0);
  for (int32_t op : {EP_SQRT, EP_LOG, EP_LN}) EXPECT_EQ(linearz_is_nonlinear_op(op), 1);
  EXPECT_EQ(linearz_is_linearizable_op(-1003), 1);
  EXPECT_EQ(linearz_is_nonsmooth_op(-1003), 0);
  EXPECT_EQ(linearz_is_nonsmooth_op(EP_ABS), 0);
  EXPECT_EQ(linearz_is_nonsmooth_op(EP_PEB), 1);
  EXPECT_EQ(linearz_is_acceptable_error(2020), 0);
  EXPECT_EQ(linearz_is_acceptable_error(2038), 1);
  EXPECT_EQ(linearz_is_status_optimal_or_local(8), 1);
  EXPECT_EQ(linearz_is_status_optimal_or_local(3), 0);
  EXPECT_EQ(linearz_is_status_final(9), 1);
  EXPECT_EQ(linearz_is_status_feasible(3), 0);
  EXPECT_EQ(linearz_abs_in_range(-3, 1, 4), 1);
  EXPECT_EQ(linearz_abs_in_range(-5, 1, 4), 0);
  EXPECT_EQ(linearz_abs_in_range(0.5, 1, 4), 0);
  // NaN is reported as in range, so code that must keep it out needs a check of its own.
  EXPECT_EQ(linearz_abs_in_range(std::nan(""), 1, 4), 1);
}

class RowIntegerCheck : public LoadFixture {};

// Columns x (continuous, bounds given) and y (integer); the row under test
// is constraint 0, a second nonlinear row keeps the lists.
TEST_F(RowIntegerCheck, OnlyACoefficientDividingTheRestMakesTheColumnIntegral) {
  // Each row reads a * x + b * y - c, and x is integral when a divides both b and c. From 2x + 4y
  // - 6 = 0 follows x = 3 - 2y, but 2x + y - 4 = 0 allows x = 1.5. An inequality does not fix x,
  // so kind 'G' is refused even with whole numbers. With bounds [0, 1] the type is 'B' instead of
  // 'I'.
  struct Case {
    const char* what;
    std::vector<double> numbers;  // x coefficient, y coefficient, constant
    char kind;
    double xUpper;
    int want;
    char type;
  };
  const Case cases[] = {
      {"x - 2y - 4", {1, -2, 4}, 'E', 10, 1, 'I'},
      {"-x + 3y", {-1, 3, 0}, 'E', 1, 1, 'B'},
      {"2x + 4y - 6", {2, 4, 6}, 'E', 10, 1, 'I'},
      {"2x + y - 4 (x = 1.5 at y = 1)", {2, 1, 4}, 'E', 10, 0, ' '},
      {"2x + 2.5y - 4", {2, 2.5, 4}, 'E', 10, 0, ' '},
      {"x + y - 4.5", {1, 1, 4.5}, 'E', 10, 0, ' '},
      {"x + y - 4 as G", {1, 1, 4}, 'G', 10, 0, ' '},
  };
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    Lists l;
    l.numbers = c.numbers;
    l.objective(1, {V, 0, V, 0, MUL});
    l.row(c.kind, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD, N, 2, SUB});
    l.row('L', {V, 0, V, 0, MUL, V, 1, SUB});
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(l.load(m, 2, {0, 0}, {c.xUpper, 10}, "CI"), 0) << c.what;
    int32_t col = -1;
    char type = ' ';
    EXPECT_EQ(linearz_row_integer_check(m, 0, &col, &type), c.want) << c.what;
    // The column and type are meaningful only after a result of 1, so they are not compared for
    // refused rows.
    if (c.want == 1) {
      EXPECT_EQ(col, 0) << c.what;
      EXPECT_EQ(type, c.type) << c.what;
    }
    // The check borrows this scratch list and must leave its first entry at -1 on acceptance and
    // refusal alike, since the next check on the model uses the same list.
    EXPECT_EQ(m->instr->scratchInts[2].items[0], -1);
    // A row with a nonlinear term, and a row with two continuous columns.
    EXPECT_EQ(linearz_row_integer_check(m, 1, &col, &type), 0);
    QVdeleteModel(&m);
  }
}

}  // namespace

namespace {

// The load sets up three rows of kinds 'L', 'G' and 'E', and set_rows then writes other words
// under them. Row count and kinds stay from the load, so a test passes three word lists, one for
// each row.
class Compact : public LoadFixture {
 protected:
  // A model whose two constraint rows are replaced by the given words.
  void set_rows(const std::vector<std::vector<int32_t>>& rows) {
    Lists l;
    l.objective(1, {V, 0, V, 1, MUL});
    l.row('L', {V, 0, V, 1, MUL});
    l.row('G', {V, 0, V, 1, MUL});
    l.row('E', {V, 0, V, 1, MUL});
    if (m_ != nullptr) QVdeleteModel(&m_);
    m_ = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m_, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(l.load(m_, 4, {1, 1, 1, 1}, {2, 2, 2, 2}), 0);
    CodeBuffer* b = &m_->instr->constraints;
    // Setting the count back to 0 makes the pushes overwrite the loaded words from the front;
    // start and end are then set again to match.
    b->wordCount = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      b->start[r] = b->wordCount;
      for (int32_t w : rows[r]) ASSERT_EQ(linearz_push_word(b, w), 0);
      b->end[r] = b->wordCount;
      // The values 10, 11 and 12 differ per row, so a row that moves without its value is noticed.
      b->rowValue[r] = 10.0 + static_cast<double>(r);
    }
  }
  std::vector<int32_t> row(int32_t r) const {
    const CodeBuffer& b = m_->instr->constraints;
    return {b.words + b.start[r], b.words + b.end[r]};
  }
  QuorvModel* m_ = nullptr;
};

TEST_F(Compact, LogarithmsFuseOnlyOverDecodedInstructions) {
  struct Case {
    std::vector<int32_t> in, out;
  };
  // A product of x and its logarithm fuses in either order, but only if both pushes name the same
  // variable: 3 with 3 fuses, 3 with 2 does not. In the last case the pair EP_USRCOD, 7 and the
  // blank disappear, while the words 3, 0, 1, 2 after EP_VPUSH_VAR are its count and columns and
  // must be kept whole.
  const Case cases[] = {
      {{V, 3, V, 3, EP_LN, MUL}, {V, 3, EP_LNX}},
      {{V, 3, EP_LOG, V, 3, MUL}, {V, 3, EP_LOGX}},
      {{V, 3, V, 2, EP_LN, MUL}, {V, 3, V, 2, EP_LN, MUL}},
      // 1063 here is a number operand, not a push of a variable.
      {{N, 1063 - 1063, EP_SQRT, V, 1, EP_LN, MUL}, {N, 0, EP_SQRT, V, 1, EP_LN, MUL}},
      {{EP_USRCOD, 7, V, 1, EP_NO_OP, EP_VPUSH_VAR, 3, 0, 1, 2, EP_SUM, 4, ADD},
       {V, 1, EP_VPUSH_VAR, 3, 0, 1, 2, EP_SUM, 4, ADD}},
  };
  for (const Case& c : cases) {
    set_rows({c.in, {EP_NO_OP, EP_NO_OP}, {V, 1}});
    // With 0 as second argument a row that becomes empty keeps its place, so row numbers held
    // elsewhere still fit. With 1, as in the next test, such rows are removed and the later ones
    // move up.
    ASSERT_EQ(linearz_compact_lists(m_, 0), 0);
    EXPECT_EQ(row(0), c.out);
    EXPECT_EQ(m_->instr->constraints.rowCount, 3);
    EXPECT_TRUE(row(1).empty());
  }
}

TEST_F(Compact, DroppedRowsTakeTheirValuesAlongAndEmptyBuffersKeepAZeroRow) {
  set_rows({{EP_NO_OP}, {V, 1, V, 2, ADD}, {EP_NO_OP, EP_NO_OP}});
  ASSERT_EQ(linearz_compact_lists(m_, 1), 0);
  const CodeBuffer& b = m_->instr->constraints;
  ASSERT_EQ(b.rowCount, 1);
  EXPECT_EQ(row(0), (std::vector<int32_t>{V, 1, V, 2, ADD}));
  // The survivor was row 1, so it brings kind 'G' and value 11 with it to index 0.
  EXPECT_EQ(b.kind[0], 'G');
  EXPECT_EQ(b.rowValue[0], 11.0);
  // The word array is cut to its exact size, so the next write has to grow it first. The start
  // entry after the last row marks the end of the words.
  EXPECT_EQ(b.wordCapacity, b.wordCount);
  EXPECT_EQ(b.start[1], b.wordCount);

  set_rows({{EP_NO_OP}, {EP_NO_OP}, {EP_NO_OP}});
  ASSERT_EQ(linearz_compact_lists(m_, 1), 0);
  ASSERT_EQ(m_->instr->constraints.rowCount, 1);
  // The code -8 stands for 0, so the remaining row says 0 = 0 and constrains nothing, while the
  // buffer still has one row.
  EXPECT_EQ(row(0), (std::vector<int32_t>{N, -8}));
  EXPECT_EQ(m_->instr->constraints.kind[0], 'E');
}

}  // namespace
