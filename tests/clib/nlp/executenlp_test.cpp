// The instruction interpreter: entry checks, values with forward and tape
// derivatives against finite differences, intervals that enclose the row
// over a box, division and power at their singular points, the structural
// analysis with its row classes and quadratic forms, the node pool and its
// chain merges, and the power kernels.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/executenlp.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

using Words = std::vector<int32_t>;

// Shorthand for the two commonest opcodes. The word after V is a column index, and the word after
// N is an index into kNumbers or a negative reserved code.
constexpr int32_t V = EP_PUSH_VAR;
constexpr int32_t N = EP_PUSH_NUM;
// Length of the points and boxes the tests pass, and the column count SetUp gives the model. An
// index equal to it is the first one the interpreter must refuse.
constexpr int32_t kCols = 3;
// The large value a division by zero or a power outside its domain yields. Reserved number code -3
// pushes it too.
constexpr double kB = 1e30;

// Number table of the fixture: N 0 .. N 4.
const std::vector<double> kNumbers = {3.0, 0.5, 2.0, 100.0, 1.0 / 3.0};

// Builds a bare model whose instruction data is filled in by hand, so a test can run an
// instruction list without loading a problem. The helpers below differ in the mode number and in
// which output pointers they pass to QVexecuteInstruct.
class Interp : public ::testing::Test {
 protected:
  // The order matters: the model needs the environment, and model_->instr is read only after the
  // instruction data has been created. The work lists, constants and node pool are then set up on
  // that data.
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(loadnlp_new_instruction_data(model_), 0);
    d_ = model_->instr;
    ASSERT_EQ(loadnlp_new_work_lists(d_), 0);
    // These two constants return in the test of the reserved number codes, where the expected sum
    // contains 1e5 and 1e-6.
    loadnlp_set_lin_constants(d_, 1e5, 1e-6);
    ASSERT_EQ(executenlp_init_node_pool(d_, 0), 0);
    // Set directly, as no problem is loaded. Column operands and derivative columns are checked
    // against this count, and the tape gradient is as long as it is.
    d_->variables.count = kCols;
    ASSERT_EQ(mem_calloc(&d_->numbers.values, static_cast<int64_t>(kNumbers.size())), 0);
    for (size_t i = 0; i < kNumbers.size(); ++i) d_->numbers.values[i] = kNumbers[i];
    // With five numbers the valid indices are 0 to 4, so the malformed-list test uses 5 as the
    // first bad one.
    d_->numbers.count = static_cast<int32_t>(kNumbers.size());
    d_->numbers.capacity = d_->numbers.count;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Puts the rows, back to back, into a list of the model.
  void load(int list, const std::vector<Words>& rows) {
    // List 0 is the objective; a different number selects the constraints.
    CodeBuffer* b = list == 0 ? &d_->objective : &d_->constraints;
    int32_t total = 0;
    for (const Words& r : rows) total += static_cast<int32_t>(r.size());
    // The buffers are sized before words are copied. A failed ASSERT returns from this helper
    // alone and the calling test goes on, which is why the function is void.
    ASSERT_EQ(loadnlp_size_code_buffer_rows(b, static_cast<int32_t>(rows.size())), 0);
    // An empty list still asks for one word, so the size passed is never zero.
    ASSERT_EQ(loadnlp_size_code_buffer_words(b, total > 0 ? total : 1), 0);
    int32_t at = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      b->start[r] = at;
      for (int32_t w : rows[r]) b->words[at++] = w;
      // Row ranges are half-open. Rows of 8 and 4 words get start 0 and 8, end 8 and 12, and a
      // wordCount of 12.
      b->end[r] = at;
      b->length[r] = b->end[r] - b->start[r];
    }
    b->rowCount = static_cast<int32_t>(rows.size());
    b->wordCount = total;
    // QVexecuteInstruct returns 2033 while this flag is 0.
    model_->instrLoaded = 1;
  }
  // One constraint row (row 0).
  void row(const Words& w) { load(1, {w}); }

  // Mode 1 evaluates at the point x alone, so the box and the derivative and interval outputs are
  // null.
  int value(const double* x, double* v) {
    return QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, nullptr, nullptr,
                             nullptr);
  }
  // Mode 2 carries the derivative for one column along with the value, so a full gradient takes
  // one call per column.
  int forward(int col, const double* x, double* v, double* dv) {
    return QVexecuteInstruct(model_, 2, 1, 0, col, 0, 0, x, nullptr, nullptr, v, dv, nullptr,
                             nullptr);
  }
  // Mode -2 gets the whole gradient in one call. The array behind grad needs room for
  // variables.count entries, not just one.
  int tape(const double* x, double* v, double* grad) {
    return QVexecuteInstruct(model_, -2, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, grad, nullptr,
                             nullptr);
  }
  // Mode 3 takes the box in place of a point and writes the two bounds l and u.
  int box(const double* lo, const double* hi, double* l, double* u) {
    return QVexecuteInstruct(model_, 3, 1, 0, 0, 0, 0, nullptr, lo, hi, nullptr, nullptr, l, u);
  }
  // Analysis of constraint row 0 with quadratic tracking on or off; returns
  // the code, the class through *cls.
  int analyse(int quadCheck, int32_t* cls, double* v = nullptr) {
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_QUADCHK, quadCheck), 0);
    // Reset first, so that a class left by an earlier analysis cannot pass for the result of this
    // one.
    d_->constraints.nonlinear[0] = -1;
    const int rc = QVexecuteInstruct(model_, 0, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, v,
                                     nullptr, nullptr, nullptr);
    *cls = d_->constraints.nonlinear[0];
    return rc;
  }

  // The linear chain of stack entry 0 as (column, coefficient, mark).
  std::vector<std::tuple<int32_t, double, int32_t>> chain0() {
    // Reads the work lists as the last analysis left them, so call it before another evaluation. A
    // negative head or link ends the chain, and a row without columns gives an empty vector.
    std::vector<std::tuple<int32_t, double, int32_t>> out;
    for (int32_t k = d_->scratchInts[2].items[0]; k >= 0; k = d_->chainNext.items[k])
      out.emplace_back(d_->chainColumn.items[k], d_->chainCoef.items[k], d_->chainMark.items[k]);
    return out;
  }
  // The quadratic form of a chain at the point x (column -1 is the constant 1).
  double form_at(int32_t head, const double* x) {
    // In a quadratic form the mark of an outer node is not a flag but the head of an inner chain.
    // An outer node of column 1 with an inner node {0, coefficient 3} adds 3 * x1 * x0; pairs with
    // column -1 give the linear and constant terms.
    auto v = [&](int32_t c) { return c < 0 ? 1.0 : x[c]; };
    double sum = 0.0;
    for (int32_t k = head; k >= 0; k = d_->chainNext.items[k])
      for (int32_t s = d_->chainMark.items[k]; s >= 0; s = d_->chainNext.items[s])
        sum += d_->chainCoef.items[s] * v(d_->chainColumn.items[k]) * v(d_->chainColumn.items[s]);
    return sum;
  }
  // The free list is threaded through the same chainNext array as the chains. Comparing this count
  // before and after an operation shows whether nodes were lost or given back.
  int32_t free_nodes() {
    int32_t n = 0;
    for (int32_t k = d_->nodeFreeHead; k >= 0; k = d_->chainNext.items[k]) ++n;
    return n;
  }
  // A node {column, coefficient, mark 0} linked in front of `next`.
  int32_t node(int32_t column, double coef, int32_t next = -1) {
    // The node index is taken before the arrays are touched, because taking a node can enlarge the
    // pool. Nested calls build a chain from its tail, so node(3, 2.0, node(1, 1.0)) gives columns
    // 3, 1, the descending order merges expect.
    int32_t k = -1;
    EXPECT_EQ(executenlp_take_node(&k, d_), 0);
    d_->chainColumn.items[k] = column;
    d_->chainCoef.items[k] = coef;
    d_->chainMark.items[k] = 0;
    d_->chainNext.items[k] = next;
    return k;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  // Borrowed from model_->instr, a shortcut to the data the tests prepare and inspect.
  InstructionData* d_ = nullptr;
};

// ---------------------------------------------------------------- entry checks

struct EntryCase {
  const char* what;
  int mode;
  int list;
  int row;
  int col;
  // Half-open word range in the code buffer, used by the cases whose row is -1.
  int from;
  int to;
  // This flag and the four after it decide whether real pointers or nulls are passed, so a case
  // can leave out the point, the box or an output.
  bool point;
  bool withBox;
  bool wantValue;
  bool wantDeriv;
  bool wantInterval;
  int expected;
};

// Groups the refusals by code: 2025 for an index or range out of bounds, 2010 for a missing
// pointer or output, 2065 for a list that does not leave exactly one entry.
TEST_F(Interp, EntryChecksRefuseBadArgumentsWithoutOutputs) {
  // Constraint row 0: x0*x1 + x0 (8 words); row 1 leaves two entries.
  load(1, {{V, 0, V, 1, EP_MULTIPLY, V, 0, EP_PLUS}, {V, 0, V, 1}});
  load(0, {{V, 0}});
  // The two constraint rows hold 12 words together, so an end of 13 is refused, while the range 0
  // to 8 is row 0 and succeeds. The range 4 to 4 passes the bounds check but leaves the stack
  // empty, hence 2065 and not 2025.
  const EntryCase cases[] = {
      {"list 2", 1, 2, 0, 0, 0, 0, true, false, true, false, false, 2025},
      {"list -1", 1, -1, 0, 0, 0, 0, true, false, true, false, false, 2025},
      {"row -2", 1, 1, -2, 0, 0, 0, true, false, true, false, false, 2025},
      {"row at rowCount", 1, 1, 2, 0, 0, 0, true, false, true, false, false, 2025},
      {"objective row 1", 1, 0, 1, 0, 0, 0, true, false, true, false, false, 2025},
      {"range from > to", 1, 1, -1, 0, 3, 2, true, false, true, false, false, 2025},
      {"range from < 0", 1, 1, -1, 0, -1, 2, true, false, true, false, false, 2025},
      {"range beyond words", 1, 1, -1, 0, 0, 13, true, false, true, false, false, 2025},
      {"no outputs, no box", 1, 1, 0, 0, 0, 0, true, false, false, false, false, 2010},
      {"box without interval outputs", 3, 1, 0, 0, 0, 0, true, true, false, false, false, 2010},
      {"tape without a gradient output", -2, 1, 0, 0, 0, 0, true, false, true, false, false,
       2010},
      {"derivative column = n", 2, 1, 0, kCols, 0, 0, true, false, true, true, false, 2025},
      {"derivative column -1", 2, 1, 0, -1, 0, 0, true, false, true, true, false, 2025},
      {"tape checks the column too", -2, 1, 0, kCols, 0, 0, true, false, true, true, false, 2025},
      {"Taylor row at rowCount", 4, 1, 2, 1, 0, 0, true, false, true, true, false, 2025},
      {"empty range", 1, 1, -1, 0, 4, 4, true, false, true, false, false, 2065},
      {"two entries left", 1, 1, 1, 0, 0, 0, true, false, true, true, true, 2065},
      {"range of row 0", 1, 1, -1, 0, 0, 8, true, false, true, false, false, 0},
      {"analysis", 0, 1, 0, 0, 0, 0, false, false, false, false, false, 0},
      {"other mode: interval alone", 7, 1, 0, 0, 0, 0, false, true, false, false, true, 0},
  };
  const double x[kCols] = {2, 5, 1};
  const double lo[kCols] = {1, 1, 1};
  const double hi[kCols] = {2, 2, 2};
  for (const EntryCase& c : cases) {
    // No case computes -7, so an output still holding it shows that the failed call wrote nothing
    // there.
    double v = -7, dv = -7, il = -7, iu = -7;
    const int rc = QVexecuteInstruct(model_, c.mode, c.list, c.row, c.col, c.from, c.to,
                                     c.point ? x : nullptr, c.withBox ? lo : nullptr,
                                     c.withBox ? hi : nullptr, c.wantValue ? &v : nullptr,
                                     c.wantDeriv ? &dv : nullptr, c.wantInterval ? &il : nullptr,
                                     c.wantInterval ? &iu : nullptr);
    EXPECT_EQ(rc, c.expected) << c.what;
    if (c.expected != 0) {
      EXPECT_EQ(v, -7) << c.what;
      EXPECT_EQ(dv, -7) << c.what;
      EXPECT_EQ(il, -7) << c.what;
    }
  }
  double v = 0;
  EXPECT_EQ(QVexecuteInstruct(nullptr, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            2010);
  // Arguments that worked before now fail, which ties the code 2033 to this flag alone.
  model_->instrLoaded = 0;
  EXPECT_EQ(QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            2033);
}

struct ListErrorCase {
  const char* what;
  Words words;
  int expected;
};

// The errors here arise while the list is being run, after the entry checks have passed. The
// output must still be untouched, so the value is written only at the end.
TEST_F(Interp, MalformedListsAndMissingStringsEndTheCall) {
  // The lowest reserved number code is -8, so -9 is an error and not a constant. String pushes
  // give 2060 instead of 2065 because no string values have been loaded in this test.
  const ListErrorCase cases[] = {
      {"unary plus on an empty stack", {EP_POSATE}, 2065},
      {"negate on an empty stack", {EP_NEGATE}, 2065},
      {"binary step with one entry", {V, 0, EP_PLUS}, 2065},
      {"divide with one entry", {V, 0, EP_DIVIDE}, 2065},
      {"power with one entry", {V, 0, EP_POWER}, 2065},
      {"column push without its word", {V}, 2065},
      {"column at n", {V, kCols}, 2065},
      {"negative column", {V, -1}, 2065},
      {"number code -9", {N, -9}, 2065},
      {"number index at the count", {N, 5}, 2065},
      {"number push without its word", {N}, 2065},
      {"vector push of 0 numbers", {EP_VPUSH_NUM, 0}, 2065},
      {"vector push cut short", {EP_VPUSH_NUM, 2, 0}, 2065},
      {"vector column push with a bad word", {EP_VPUSH_VAR, 2, 0, -7}, 2065},
      {"vector multiply over too few entries", {V, 0, EP_VMULT, 3}, 2065},
      {"vector multiply without its count", {V, 0, EP_VMULT}, 2065},
      {"marker without its word", {V, 0, EP_USRCOD}, 2065},
      {"a word that is no opcode", {V, 0, 999}, 2065},
      {"string push, strings not built", {EP_PUSH_STR, 0}, 2060},
      {"vector string push, strings not built", {EP_VPUSH_STR, 1, 0}, 2060},
  };
  const double x[kCols] = {1, 2, 3};
  for (const ListErrorCase& c : cases) {
    row(c.words);
    double v = -7;
    EXPECT_EQ(value(x, &v), c.expected) << c.what;
    EXPECT_EQ(v, -7) << c.what;
  }
}

// ---------------------------------------------------- values and derivatives

struct RowCase {
  // Shown in failure messages, since the opcode words alone do not tell which row failed.
  const char* what;
  Words words;
};

// Rows shared by the derivative and interval tests. After N, index 0 is 3, 1 is 0.5, 2 is 2 and 3
// is 100; code -6 is 1 and -8 is 0. The 4 in the last row is built as 100 % + 3, which runs the
// percent step and a vector push of one number.
const RowCase kRows[] = {
    {"x0*x1 + x0", {V, 0, V, 1, EP_MULTIPLY, V, 0, EP_PLUS}},
    {"(x0 - x1) / x2", {V, 0, V, 1, EP_MINUS, V, 2, EP_DIVIDE}},
    {"x0 ^ 3", {V, 0, N, 0, EP_POWER}},
    {"x1 ^ x0", {V, 1, V, 0, EP_POWER}},
    {"x0 ^ 0.5", {V, 0, N, 1, EP_POWER}},
    {"x2 ^ 2 with a negative base", {V, 2, N, 2, EP_POWER}},
    {"-x2 * pi", {V, 2, EP_NEGATE, EP_PI, EP_MULTIPLY}},
    {"x0 % + x1", {V, 0, EP_PERCENT, V, 1, EP_PLUS}},
    {"vector product x0 x1 x2", {EP_VPUSH_VAR, 3, 0, 1, 2, EP_VMULT, 3}},
    {"x0 + 0 + x1 by a vector push", {EP_VPUSH_VAR, 3, 0, -8, 1, EP_PLUS, EP_PLUS}},
    {"x0 * 3 * 1", {V, 0, EP_VPUSH_NUM, 2, 0, -6, EP_MULTIPLY, EP_MULTIPLY}},
    {"+(x1 / (x0 * x0))", {V, 1, V, 0, V, 0, EP_MULTIPLY, EP_DIVIDE, EP_POSATE}},
    {"x0 - x0 * x2 with a marker", {V, 0, EP_USRCOD, 7, V, 0, V, 2, EP_MULTIPLY, EP_MINUS}},
    {"(x0 * x1) / (x1 + 4) - 2", {V, 0, V, 1, EP_MULTIPLY, V, 1, N, 3, EP_PERCENT, EP_VPUSH_NUM,
                                  1, 0, EP_PLUS, EP_PLUS, EP_DIVIDE, N, 2, EP_MINUS}},
};

// Checks three ways of getting the derivative against each other: the forward mode, the tape and a
// central difference of plain values.
TEST_F(Interp, ForwardAndTapeDerivativesMatchFiniteDifferences) {
  // x0 and x1 are positive because x1 ^ x0 and x0 ^ 0.5 need a positive base. x2 is negative to
  // exercise a negative divisor and an even power of a negative base.
  const double x[kCols] = {2.0, 5.0, -1.5};
  for (const RowCase& c : kRows) {
    row(c.words);
    double v = 0;
    ASSERT_EQ(value(x, &v), 0) << c.what;
    // The start value -9 reveals an entry the tape leaves unwritten. Columns absent from a row
    // must come out as 0, such as x1 in x0 ^ 3.
    double grad[kCols] = {-9, -9, -9};
    double vt = 0;
    ASSERT_EQ(tape(x, &vt, grad), 0) << c.what;
    // Exact equality is intended: the tape must compute the value with the same operations as mode
    // 1.
    EXPECT_EQ(vt, v) << c.what;
    for (int j = 0; j < kCols; ++j) {
      // The step grows with the size of the coordinate, 5e-6 for x1 = 5, but is not below 1e-6, so
      // that rounding does not swamp the difference.
      const double h = 1e-6 * std::fmax(1.0, std::fabs(x[j]));
      double xp[kCols] = {x[0], x[1], x[2]};
      double xm[kCols] = {x[0], x[1], x[2]};
      xp[j] += h;
      xm[j] -= h;
      double vp = 0, vm = 0;
      ASSERT_EQ(value(xp, &vp), 0);
      ASSERT_EQ(value(xm, &vm), 0);
      const double fd = (vp - vm) / (2 * h);
      double vf = 0, dv = 0;
      ASSERT_EQ(forward(j, x, &vf, &dv), 0) << c.what;
      EXPECT_EQ(vf, v) << c.what;
      // Relative for large slopes and absolute for small ones, so a true slope of 0 still has a
      // tolerance of 1e-6.
      const double tol = 1e-6 * std::fmax(1.0, std::fabs(fd));
      EXPECT_NEAR(dv, fd, tol) << c.what << " column " << j;
      EXPECT_NEAR(grad[j], fd, tol) << c.what << " column " << j;
    }
  }
}

TEST_F(Interp, ProductPlusColumnGivesItsKnownValueAndGradient) {
  row({V, 0, V, 1, EP_MULTIPLY, V, 0, EP_PLUS});
  // The gradient array below has two entries, so the column count must drop to 2 before the tape
  // runs.
  d_->variables.count = 2;
  const double x[2] = {2, 5};
  double v = 0, d0 = 0, d1 = 0, grad[2] = {0, 0};
  ASSERT_EQ(forward(0, x, &v, &d0), 0);
  ASSERT_EQ(forward(1, x, &v, &d1), 0);
  // By hand: 2 * 5 + 2 = 12, the slope along x0 is x1 + 1 = 6 and along x1 it is x0 = 2.
  EXPECT_EQ(v, 12);
  EXPECT_EQ(d0, 6);
  EXPECT_EQ(d1, 2);
  ASSERT_EQ(tape(x, &v, grad), 0);
  EXPECT_EQ(grad[0], 6);
  EXPECT_EQ(grad[1], 2);
}

TEST_F(Interp, MinusTapeRecordHoldsBothPartials) {
  row({V, 0, V, 1, EP_MINUS});
  const double x[kCols] = {5, 3, 0};
  double v = 0, grad[kCols] = {};
  ASSERT_EQ(tape(x, &v, grad), 0);
  EXPECT_EQ(v, 2);
  // The tape stores one partial per operand in operand order, 1 for x0 and -1 for x1. The backward
  // pass turns them into the gradient, and column 2, which the row does not use, gets 0.
  EXPECT_EQ(d_->scratchReals[3].items[0], 1.0);
  EXPECT_EQ(d_->scratchReals[3].items[1], -1.0);
  EXPECT_EQ(d_->tapeLinks.items[0], 0);
  EXPECT_EQ(d_->tapeLinks.items[1], 1);
  EXPECT_EQ(d_->tapeLinks.items[2], 2);
  EXPECT_EQ(grad[0], 1);
  EXPECT_EQ(grad[1], -1);
  EXPECT_EQ(grad[2], 0);
}

TEST_F(Interp, DeepTapeEvaluationGrowsItsReferenceStack) {
  // 300 pushes before the first addition: far beyond the work lists'
  // initial room of 100 entries.
  Words w;
  // Columns 0, 1, 2 take turns, so each is pushed 100 times. The 299 additions then bring 300
  // entries down to one.
  for (int i = 0; i < 300; ++i) w.insert(w.end(), {V, i % kCols});
  for (int i = 0; i < 299; ++i) w.push_back(EP_PLUS);
  row(w);
  const double x[kCols] = {1, 2, 3};
  double v = 0, grad[kCols] = {};
  ASSERT_EQ(tape(x, &v, grad), 0);
  // 100 * (1 + 2 + 3) = 600, and each column's slope is its 100 occurrences.
  EXPECT_EQ(v, 600);
  EXPECT_GE(d_->scratchInts[3].capacity, 300);
  for (int j = 0; j < kCols; ++j) EXPECT_EQ(grad[j], 100) << j;
}

// Stack entries are reused between calls. A push that sets only the value would keep the old
// derivative and spoil the next product.
TEST_F(Interp, PushesClearTheDerivativeLeftByAnEarlierCall) {
  const double x[kCols] = {2, 5, 1};
  double v = 0, dv = 0;
  // Leaves derivative 1 in entry 1.
  row({V, 0, V, 0, EP_PLUS});
  ASSERT_EQ(forward(0, x, &v, &dv), 0);
  ASSERT_EQ(dv, 2);
  // A stale derivative of 1 in entry 1 would add x0 * 1 = 2 to each result: the number case would
  // give 5 instead of 3, the other column 7 instead of 5.
  const struct {
    const char* what;
    Words words;
    double expected;
  } cases[] = {
      {"pi", {V, 0, EP_PI, EP_MULTIPLY}, 3.141592653589793},
      {"number", {V, 0, N, 0, EP_MULTIPLY}, 3},
      {"zero code of a vector column push", {EP_VPUSH_VAR, 2, 0, -8, EP_MULTIPLY}, 0},
      {"other column", {V, 0, V, 1, EP_MULTIPLY}, 5},
  };
  for (const auto& c : cases) {
    // Run again before each case, because the case before it has overwritten entry 1.
    row({V, 0, V, 0, EP_PLUS});
    ASSERT_EQ(forward(0, x, &v, &dv), 0);
    row(c.words);
    ASSERT_EQ(forward(0, x, &v, &dv), 0) << c.what;
    EXPECT_EQ(dv, c.expected) << c.what;
  }
}

// ---------------------------------------------------------- singular points

TEST_F(Interp, DivisionByZeroGivesSignedLargeValueAndCountsAnError) {
  // Here 1e-15 counts as a zero divisor. The result takes the sign of the quotient, so -3 / 1e-15
  // gives -1e30 and -3 / -1e-15 gives 1e30, while 0 / 0 gives 0. The value is written even though
  // the code is 11.
  row({V, 0, V, 1, EP_DIVIDE});
  const struct {
    double a, b, value;
    int code;
  } cases[] = {
      {-3, 1e-15, -kB, 11}, {-3, -1e-15, kB, 11}, {3, 1e-15, kB, 11}, {3, -1e-15, -kB, 11},
      {2, 0, kB, 11},       {0, 0, 0, 11},        {6, 3, 2, 0},
  };
  for (const auto& c : cases) {
    const double x[kCols] = {c.a, c.b, 0};
    double v = -7, dv = -7;
    EXPECT_EQ(value(x, &v), c.code) << c.a << " / " << c.b;
    EXPECT_EQ(v, c.value) << c.a << " / " << c.b;
    EXPECT_EQ(forward(0, x, &v, &dv), c.code) << c.a << " / " << c.b;
  }
  // Along the dividend of 2 / 0 the slope is the large value.
  const double x[kCols] = {2, 0, 0};
  double v = 0, dv = 0;
  EXPECT_EQ(forward(0, x, &v, &dv), 11);
  EXPECT_EQ(dv, kB);
  // A divisor at zero with the interval alone is no error.
  const double lo[kCols] = {1, 1, 0}, hi[kCols] = {2, 4, 0};
  double l = 0, u = 0;
  // The point still has a zero divisor, but the value pointer is null, so the point is not
  // evaluated. Over the box the quotient runs from 1 / 4 to 2 / 1.
  EXPECT_EQ(QVexecuteInstruct(model_, 3, 1, 0, 0, 0, 0, x, lo, hi, nullptr, nullptr, &l, &u), 0);
  EXPECT_LE(l, 0.25);
  EXPECT_GE(u, 2.0);
}

TEST_F(Interp, PowerOutsideItsDomainReportsAndLeavesTheStackUsable) {
  // Number 4 is 1/3 in floating point, not an exact fraction, so -8 has no real power here,
  // although its cube root would be -2.
  row({V, 0, N, 4, EP_POWER});
  const double x[kCols] = {-8, 0, 0};
  double v = 0, dv = 0;
  EXPECT_EQ(value(x, &v), 11);
  EXPECT_EQ(v, kB);
  EXPECT_EQ(forward(0, x, &v, &dv), 11);
  EXPECT_EQ(dv, kB);
  // A second, valid row shows that nothing from the failed call carries over.
  row({V, 0, V, 1, EP_MULTIPLY, V, 0, EP_PLUS});
  const double y[kCols] = {2, 5, 0};
  EXPECT_EQ(value(y, &v), 0);
  EXPECT_EQ(v, 12);
}

TEST_F(Interp, ReservedInfinityIsAnErrorOnlyInAPlainValue) {
  row({N, -3});
  const double x[kCols] = {0, 0, 0};
  double v = 0;
  EXPECT_EQ(value(x, &v), 11);
  EXPECT_EQ(v, kB);
  const double lo[kCols] = {0, 0, 0};
  double l = 0, u = 0;
  // One array serves as both bounds, a box shrunk to a point. The interval result is the large
  // value at both ends and no error.
  EXPECT_EQ(box(lo, lo, &l, &u), 0);
  EXPECT_EQ(l, kB);
  EXPECT_EQ(u, kB);
  // The other reserved codes push their numbers.
  row({EP_VPUSH_NUM, 7, -1, -2, -4, -5, -6, -7, -8, EP_VMULT, 2, EP_PLUS, EP_PLUS, EP_PLUS,
       EP_PLUS, EP_PLUS});
  // Seven pushes, then the vector multiply folds the top two, codes -7 and -8, into -1 * 0. Six
  // entries remain for the five additions.
  EXPECT_EQ(value(x, &v), 0);
  EXPECT_DOUBLE_EQ(v, 1e5 + 1e-6 + 1e15 + 5e-15 + 1 + (-1 * 0));
}

// A row whose operands include a string returns 2058, yet the number behind the string is computed
// with and written. With x0 = 1, string 0 plus x0 is 7 + 1 = 8.
TEST_F(Interp, StringResultsAreIllegalButStillWritten) {
  const double values[] = {7.0, 9.0};
  ASSERT_EQ(loadnlp_set_string_values(model_, 2, values), 0);
  const double x[kCols] = {1, 0, 0};
  const struct {
    const char* what;
    Words words;
    double value;
  } cases[] = {
      {"a string", {EP_PUSH_STR, 1}, 9},
      {"string plus number", {EP_PUSH_STR, 0, V, 0, EP_PLUS}, 8},
      {"two strings subtracted", {EP_VPUSH_STR, 2, 0, 1, EP_MINUS}, -2},
  };
  for (const auto& c : cases) {
    row(c.words);
    double v = 0;
    EXPECT_EQ(value(x, &v), 2058) << c.what;
    EXPECT_EQ(v, c.value) << c.what;
  }
  // Two strings are loaded, so index 2 is out of range. That is 2065, unlike the 2060 returned
  // when there are no strings at all.
  row({EP_PUSH_STR, 2});
  double v = 0;
  EXPECT_EQ(value(x, &v), 2065);
}

// ---------------------------------------------------------------- intervals

TEST_F(Interp, IntervalsEncloseTheRowOverTheBox) {
  // The box keeps x0 and x1 positive and x2 negative, so no divisor in kRows reaches zero and no
  // base leaves its domain.
  const double lo[kCols] = {1.0, 2.0, -3.0};
  const double hi[kCols] = {2.5, 4.0, -1.0};
  for (const RowCase& c : kRows) {
    row(c.words);
    double l = 0, u = 0;
    ASSERT_EQ(box(lo, hi, &l, &u), 0) << c.what;
    ASSERT_LE(l, u) << c.what;
    // Seven points per column, 343 per row, with the corners of the box among them, where monotone
    // rows take their extremes.
    const int steps = 6;
    for (int i = 0; i <= steps; ++i)
      for (int j = 0; j <= steps; ++j)
        for (int k = 0; k <= steps; ++k) {
          const double x[kCols] = {lo[0] + (hi[0] - lo[0]) * i / steps,
                                   lo[1] + (hi[1] - lo[1]) * j / steps,
                                   lo[2] + (hi[2] - lo[2]) * k / steps};
          double v = 0;
          ASSERT_EQ(value(x, &v), 0) << c.what;
          EXPECT_LE(l, v) << c.what;
          EXPECT_GE(u, v) << c.what;
        }
  }
}

TEST_F(Interp, IntervalAloneComputesNoValue) {
  row({V, 0, V, 1, EP_DIVIDE});
  // The point divides by zero; the interval evaluation does not look at it.
  const double x[kCols] = {1, 0, 0};
  const double lo[kCols] = {1, 1, 0}, hi[kCols] = {2, 2, 0};
  double l = 0, u = 0;
  ASSERT_EQ(QVexecuteInstruct(model_, 3, 1, 0, 0, 0, 0, x, lo, hi, nullptr, nullptr, &l, &u), 0);
  EXPECT_LE(l, 0.5);
  EXPECT_GE(u, 2.0);
  // The quotient of [1, 2] by [1, 2] is [0.5, 2]. Outward rounding may widen it slightly, but a
  // loose enclosure would fail here.
  EXPECT_LT(u, 2.0 + 1e-12);
}

TEST_F(Interp, PercentOfAnIntervalIsExact) {
  row({V, 0, EP_PERCENT});
  const double lo[kCols] = {50, 0, 0}, hi[kCols] = {300, 0, 0};
  double l = 0, u = 0;
  ASSERT_EQ(box(lo, hi, &l, &u), 0);
  // 50 / 100 and 300 / 100 are compared exactly, so the percent step must not widen its bounds.
  EXPECT_EQ(l, 0.5);
  EXPECT_EQ(u, 3.0);
}

TEST_F(Interp, RootOfAnUnboundedBaseIsClampedUnderTheGlobalMode) {
  row({V, 0, N, 1, EP_POWER});
  const double lo[kCols] = {0, 0, 0}, hi[kCols] = {1e30, 0, 0};
  // In modes 2 and -2 an upper bound of 1e30 on the base must remain 1e30 after the root.
  for (int mode : {2, -2}) {
    model_->GOPPam->opt_model_mode = mode;
    double l = -1, u = 0;
    ASSERT_EQ(box(lo, hi, &l, &u), 0) << mode;
    EXPECT_EQ(u, 1e30) << mode;
    EXPECT_LE(l, 0.0) << mode;
  }
  // In mode 0 the true root is kept: the square root of 1e30 is about 1e15, below the limit of
  // 1e16.
  model_->GOPPam->opt_model_mode = 0;
  double l = -1, u = 0;
  ASSERT_EQ(box(lo, hi, &l, &u), 0);
  EXPECT_LT(u, 1e16);
}

// ------------------------------------------------------------------ analysis

TEST_F(Interp, AnalysisClassifiesRows) {
  // Without tracking the class is 0 for linear and 1 for nonlinear. With tracking 2 means
  // quadratic and 3 the rest, so linear rows get 3 as well. (x0 * x1) ^ 2 has degree four and is
  // 3, while x0 ^ 1 counts as linear.
  const struct {
    const char* what;
    Words words;
    int32_t withoutTracking;
    int32_t withTracking;
  } cases[] = {
      {"3 x0 + x1 - 2", {N, 0, V, 0, EP_MULTIPLY, V, 1, EP_PLUS, N, 2, EP_MINUS}, 0, 3},
      {"x0 / 2", {V, 0, N, 2, EP_DIVIDE}, 0, 3},
      {"0 * x0 + 1", {N, -8, V, 0, EP_MULTIPLY, N, -6, EP_PLUS}, 0, 3},
      {"x0 * x1", {V, 0, V, 1, EP_MULTIPLY}, 1, 2},
      {"x0 ^ 2 + x1", {V, 0, N, 2, EP_POWER, V, 1, EP_PLUS}, 1, 2},
      {"x0 * x1 + x2 * x2 - x0", {V, 0, V, 1, EP_MULTIPLY, V, 2, V, 2, EP_MULTIPLY, EP_PLUS, V, 0,
                                  EP_MINUS}, 1, 2},
      {"x0 * x1 * x2", {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MULTIPLY}, 1, 3},
      {"x0 / x1", {V, 0, V, 1, EP_DIVIDE}, 1, 3},
      {"x0 * x1 / x2", {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_DIVIDE}, 1, 3},
      {"x0 ^ 3", {V, 0, N, 0, EP_POWER}, 1, 3},
      {"x0 ^ x1", {V, 0, V, 1, EP_POWER}, 1, 3},
      {"(x0 * x1) ^ 2", {V, 0, V, 1, EP_MULTIPLY, N, 2, EP_POWER}, 1, 3},
      {"x0 ^ 1", {V, 0, N, -6, EP_POWER}, 0, 3},
  };
  for (const auto& c : cases) {
    row(c.words);
    int32_t cls = -1;
    EXPECT_EQ(analyse(0, &cls), 0) << c.what;
    EXPECT_EQ(cls, c.withoutTracking) << c.what;
    EXPECT_EQ(analyse(1, &cls), 0) << c.what;
    EXPECT_EQ(cls, c.withTracking) << c.what;
  }
}

TEST_F(Interp, AnalysisGivesTheConstantAndTheLinearCoefficients) {
  // 3 x0 + x1 - 2 - (x2 / 2) % : coefficients x2 -0.005, x1 1, x0 3.
  row({N, 0, V, 0, EP_MULTIPLY, V, 1, EP_PLUS, N, 2, EP_MINUS, V, 2, N, 2, EP_DIVIDE, EP_PERCENT,
       EP_MINUS});
  int32_t cls = -1;
  double v = 0;
  // In the analysis the value output is the constant part of the row, not its value at a point.
  ASSERT_EQ(analyse(0, &cls, &v), 0);
  EXPECT_EQ(v, -2);
  const auto c = chain0();
  ASSERT_EQ(c.size(), 3u);
  // The chain runs from the highest column to the lowest. For x2, 1 / 2 / 100 = 0.005, and the
  // final minus turns it into -0.005.
  EXPECT_EQ(c[0], std::make_tuple(2, -0.005, 0));
  EXPECT_EQ(c[1], std::make_tuple(1, 1.0, 0));
  EXPECT_EQ(c[2], std::make_tuple(0, 3.0, 0));

  // x0 * x1 + x2: every column of the product marked nonlinear, the
  // opcode recorded.
  row({V, 0, V, 1, EP_MULTIPLY, V, 2, EP_PLUS});
  ASSERT_EQ(analyse(0, &cls, &v), 0);
  const auto p = chain0();
  ASSERT_EQ(p.size(), 3u);
  // x2 enters by addition only and stays unmarked, though it shares the chain with the two marked
  // factors.
  EXPECT_EQ(std::get<2>(p[0]), 0);
  EXPECT_EQ(std::get<2>(p[1]), 1);
  EXPECT_EQ(std::get<2>(p[2]), 1);
  bool recorded = false;
  // The opcode is searched for in the whole list, as its position is no part of what is tested.
  for (int32_t i = 0; i < d_->opcodesInUse.count; ++i)
    recorded = recorded || d_->opcodesInUse.items[i] == EP_MULTIPLY;
  EXPECT_TRUE(recorded);

  // x0 - x0 cancels: no chain, constant 0.
  row({V, 0, V, 0, EP_MINUS});
  ASSERT_EQ(analyse(0, &cls, &v), 0);
  EXPECT_TRUE(chain0().empty());
  EXPECT_EQ(cls, 0);

  // A division by a constant zero is a domain error here too.
  row({V, 0, N, -8, EP_DIVIDE});
  EXPECT_EQ(analyse(0, &cls, &v), 11);
}

// Evaluates the form left by the analysis and compares it with the interpreter's own value. For
// (x0 + 1)(x1 - 2) at the first point both must give 3 * 3 = 9, which the form reaches as 10 - 4 +
// 5 - 2.
TEST_F(Interp, QuadraticFormOfTheAnalysisEqualsTheRow) {
  const RowCase cases[] = {
      {"(x0 + 1)(x1 - 2)", {V, 0, N, -6, EP_PLUS, V, 1, N, 2, EP_MINUS, EP_MULTIPLY}},
      {"x0 x1 + 3 x2 - x0 x0 + 2",
       {V, 0, V, 1, EP_MULTIPLY, N, 0, V, 2, EP_MULTIPLY, EP_PLUS, V, 0, V, 0, EP_MULTIPLY,
        EP_MINUS, N, 2, EP_PLUS}},
      {"-(x0 x1) / 2 + (x2 + 1)^2 %",
       {V, 0, V, 1, EP_MULTIPLY, EP_NEGATE, N, 2, EP_DIVIDE, V, 2, N, -6, EP_PLUS, N, 2, EP_POWER,
        EP_PERCENT, EP_PLUS}},
      {"3 (x0 - x2)(x1 + x2) - x1", {N, 0, V, 0, V, 2, EP_MINUS, V, 1, V, 2, EP_PLUS, EP_MULTIPLY,
                                     EP_MULTIPLY, V, 1, EP_MINUS}},
  };
  // At the origin only the constant term is left, so the third point checks the pair of column -1
  // with itself.
  const double points[][kCols] = {{2, 5, -1.5}, {-1, 0.5, 3}, {0, 0, 0}};
  for (const RowCase& c : cases) {
    row(c.words);
    int32_t cls = -1;
    ASSERT_EQ(analyse(1, &cls), 0) << c.what;
    EXPECT_EQ(cls, 2) << c.what;
    // The head is copied before the value calls below, which run the interpreter on the same work
    // lists.
    const int32_t form = d_->scratchInts[3].items[0];
    for (const auto& x : points) {
      double v = 0;
      ASSERT_EQ(value(x, &v), 0);
      EXPECT_NEAR(form_at(form, x), v, 1e-12 * std::fmax(1.0, std::fabs(v))) << c.what;
    }
  }
}

TEST_F(Interp, ZeroFactorCancelsErrorsAndChains) {
  // 0 * (x0 + B): the product is the constant 0 without the operand's error.
  row({N, -8, V, 0, N, -3, EP_PLUS, EP_MULTIPLY});
  const double x[kCols] = {1, 2, 3};
  double v = -1;
  // Code -3 in a plain value would give 11 by itself, but the factor 0 wipes out that error along
  // with the value.
  EXPECT_EQ(value(x, &v), 0);
  EXPECT_EQ(v, 0);
  int32_t cls = -1;
  // Counted before the analysis: the chain built for x0 must be back in the pool once the zero
  // factor has dropped it.
  const int32_t before = free_nodes();
  EXPECT_EQ(analyse(0, &cls, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(chain0().empty());
  EXPECT_EQ(free_nodes(), before);
  // In the analysis a value of 0 is the constant part of an entry that
  // depends on columns, no zero factor: 3 * (x0 + (1/0 - 1/0)) keeps the
  // error of the divisions.
  row({N, 0, V, 0, N, -6, N, -8, EP_DIVIDE, N, -6, N, -8, EP_DIVIDE, EP_MINUS, EP_PLUS,
       EP_MULTIPLY});
  // 1/0 - 1/0 is 1e30 - 1e30 = 0, so the constant part is 0 although the entry holds x0. Treating
  // it as a zero factor would hide the two failed divisions.
  EXPECT_EQ(analyse(0, &cls, &v), 11);
  EXPECT_EQ(value(x, &v), 11);
}

// ------------------------------------------------------ chains and node pool

TEST_F(Interp, MergingChainsAddsCoefficientsAndReleasesCancelledNodes) {
  // {3: 2, 1: 1} + {3: -2} = {1: 1}.
  int32_t a = node(3, 2.0, node(1, 1.0));
  int32_t b = node(3, -2.0);
  // Taken after both chains exist, so the rise of 2 below is the two cancelled nodes of column 3.
  const int32_t before = free_nodes();
  int32_t f = 0;
  // The output may be the same variable as an input head, as a is here. The merge consumes both
  // chains, so b must not be used afterwards.
  ASSERT_EQ(executenlp_merge_chains(&f, &a, &b, &a, d_), 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(d_->chainColumn.items[a], 1);
  EXPECT_EQ(d_->chainCoef.items[a], 1.0);
  EXPECT_EQ(d_->chainNext.items[a], -1);
  EXPECT_EQ(free_nodes(), before + 2);

  // {5: 1} with the empty chain: unchanged, or marked nonlinear with F set.
  int32_t c = node(5, 1.0);
  int32_t empty = -1;
  int32_t out = -1;
  ASSERT_EQ(executenlp_merge_chains(&f, &c, &empty, &out, d_), 0);
  // With one chain empty the other is handed back by the same head, without a copy.
  EXPECT_EQ(out, c);
  EXPECT_EQ(d_->chainMark.items[c], 0);
  f = 1;
  ASSERT_EQ(executenlp_merge_chains(&f, &c, &empty, &out, d_), 0);
  EXPECT_EQ(out, c);
  EXPECT_EQ(d_->chainMark.items[c], 1);

  // Interleaved columns stay ordered; a bad head is refused.
  int32_t g = node(6, 1.0, node(2, 1.0));
  int32_t h = node(4, 1.0, node(0, 1.0));
  f = 0;
  ASSERT_EQ(executenlp_merge_chains(&f, &g, &h, &g, d_), 0);
  std::vector<int32_t> cols;
  for (int32_t k = g; k >= 0; k = d_->chainNext.items[k]) cols.push_back(d_->chainColumn.items[k]);
  EXPECT_EQ(cols, (std::vector<int32_t>{6, 4, 2, 0}));
  // -1 stands for an empty chain, so -2 is the first invalid head.
  int32_t bad = -2;
  EXPECT_EQ(executenlp_merge_chains(&f, &g, &bad, &g, d_), 1);
}

TEST_F(Interp, SumStepCancelsColumnsAndAddsConstants) {
  // Entries x0, -x0, 2 built by hand, then one sum over the three.
  ASSERT_EQ(executenlp_grow_stacks(d_, 0, -1, 3), 0);
  const double constants[] = {0.0, 0.0, 2.0};
  // The head -1 makes the third entry a pure constant, while the first two hold x0 and -x0 and
  // cancel.
  const int32_t heads[] = {node(0, 1.0), node(0, -1.0), -1};
  for (int i = 0; i < 3; ++i) {
    d_->scratchReals[2].items[i] = constants[i];
    d_->scratchInts[0].items[i] = 0;
    d_->scratchInts[1].items[i] = 0;
    d_->scratchInts[2].items[i] = heads[i];
    d_->scratchInts[3].items[i] = -1;
  }
  // The top is the index of the last entry, 2 for three entries. The step folds them into entry 0
  // and moves the top there, leaving an empty chain and the constant 0 + 0 + 2.
  int32_t top = 2, n = 0, q = 0, counter = -1;
  ASSERT_EQ(executenlp_sum_step(model_, 1, 0, -1, 0, 3, &top, &n, &q, &counter), 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(d_->scratchInts[2].items[0], -1);
  EXPECT_EQ(d_->scratchReals[2].items[0], 2.0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(executenlp_sum_step(model_, 2, 0, -1, 0, 1, &top, &n, &q, &counter), 2025);
}

TEST_F(Interp, NodePoolGrowsWhenExhausted) {
  // A request for 10 nodes is raised to 1000, so the pool has to run out once before it grows.
  ASSERT_EQ(executenlp_init_node_pool(d_, 10), 0);
  EXPECT_EQ(d_->chainNext.capacity, 1000);
  EXPECT_EQ(free_nodes(), 1000);
  std::vector<int32_t> taken(1001);
  // The last of these takes finds the pool empty and doubles it to 2000, which leaves 999 free.
  for (int32_t& k : taken) ASSERT_EQ(executenlp_take_node(&k, d_), 0);
  EXPECT_EQ(d_->chainNext.capacity, 2000);
  EXPECT_EQ(free_nodes(), 999);
  int32_t head = -1;
  for (int32_t k : taken) {
    // Linked only after all takes are done, with the array read through d_ so that the grown one
    // is used. The released chain thus mixes nodes from before and after the growth.
    d_->chainNext.items[k] = head;
    head = k;
  }
  executenlp_release_chain(head, &d_->nodeFreeHead, d_->chainNext.items);
  EXPECT_EQ(free_nodes(), 2000);
}

TEST_F(Interp, AddUniqueKeepsASet) {
  IntList set{};
  // A list without storage is returned unchanged and the value is dropped, not reported as an
  // error.
  EXPECT_EQ(executenlp_add_unique(&set, 5), &set);
  EXPECT_EQ(set.count, 0);
  ASSERT_EQ(growarray_create(&set, 2), 0);
  // Duplicates are skipped and first-seen order is kept: 5, 7, 9, 11. The list starts with room
  // for two, so it has to grow on the way.
  for (int32_t v : {5, 7, 5, 9, 7, 11}) executenlp_add_unique(&set, v);
  ASSERT_EQ(set.count, 4);
  EXPECT_EQ(set.items[0], 5);
  EXPECT_EQ(set.items[3], 11);
  growarray_free(&set);
}

TEST_F(Interp, HessianProductWithZeroDirectionSkipsTheRow) {
  row({V, 0, V, 1, EP_MULTIPLY});
  double x[kCols] = {1, 2, 3};
  double dir[kCols] = {0, 0, 0};
  int cols[2] = {0, 1};
  // Starts at -1 so that the zeros below prove the call wrote its result.
  double out[2] = {-1, -1};
  d_->hessEvalCount = 0;
  EXPECT_EQ(executenlp_hessian_direction(model_, nullptr, 0, x, dir, nullptr, nullptr, 0, 2, cols,
                                         out),
            0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  // The counter goes from 0 to 3 even though a zero direction needs no work on the row.
  EXPECT_EQ(d_->hessEvalCount, 3);
}

// ------------------------------------------------------------ power kernels

TEST(OpmPower, EdgeCases) {
  // The kernel gets its tolerance from this struct and not from a model, so no fixture is needed.
  LinearizationConstants k{};
  k.value[LINCONST_ZERO_TOL] = 5e-15;
  // At base 0 the slope of the root is taken at the tolerance: sqrt(5e-15) / 5e-15, about 1.4e7,
  // finite instead of infinite. For -2 ^ 3 the partial along the exponent is 0, as the logarithm
  // of a negative base does not exist. Underflow as in 0.5 ^ 2000 is a plain 0 and no error.
  const struct {
    const char* what;
    int kind;
    double x, y;
    int rc;
    double z, dzdx, dzdy;
    bool written;
  } cases[] = {
      {"0 ^ 0.5", 2, 0, 0.5, 0, 0, std::sqrt(5e-15) / 5e-15, 0, true},
      {"0 ^ 3", 2, 0, 3, 0, 0, 0, 0, true},
      {"0 ^ 0", 2, 0, 0, 11, -7, -7, -7, false},
      {"0 ^ -1", 2, 0, -1, 11, -7, -7, -7, false},
      {"-8 ^ 1/3", 2, -8, 1.0 / 3.0, 11, -7, -7, -7, false},
      {"-2 ^ 3", 2, -2, 3, 0, -8, 12, 0, true},
      {"2 ^ 3", 2, 2, 3, 0, 8, 12, 8 * std::log(2.0), true},
      {"10 ^ 400 in the analysis", 0, 10, 400, 11, 0, -7, -7, true},
      {"0.5 ^ 2000", 2, 0.5, 2000, 0, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    double z = -7, dz = -7, px = -7, py = -7;
    // The direction is 1 along the base and 0 along the exponent, so the directional derivative
    // must equal the partial dzdx. Entries of -7 in the table mean the output stays unwritten.
    EXPECT_EQ(opm_power(c.kind, c.x, c.y, 1.0, 0.0, &k, &z, &dz, &px, &py), c.rc) << c.what;
    EXPECT_DOUBLE_EQ(z, c.z) << c.what;
    EXPECT_DOUBLE_EQ(px, c.dzdx) << c.what;
    EXPECT_DOUBLE_EQ(py, c.dzdy) << c.what;
    if (c.written && c.kind == 2) {
      EXPECT_DOUBLE_EQ(dz, c.dzdx) << c.what;
    }
  }
  double z = 0;
  // On overflow kind 2 returns 11 but leaves the infinity in z, whereas kind 0 in the table writes
  // 0. The derivative outputs may be null.
  EXPECT_EQ(opm_power(2, 10, 400, 1, 0, &k, &z, nullptr, nullptr, nullptr), 11);
  EXPECT_TRUE(std::isinf(z));
  EXPECT_EQ(opm_power(2, 0.5, -2000, 1, 0, &k, &z, nullptr, nullptr, nullptr), 11);
  // Values only in kind 1: derivative outputs untouched.
  double dz = -7;
  EXPECT_EQ(opm_power(1, 3, 2, 1, 0, &k, &z, &dz, nullptr, nullptr), 0);
  EXPECT_EQ(z, 9);
  EXPECT_EQ(dz, -7);
}

TEST(OpmPower, IntegerPower) {
  EXPECT_EQ(opm_int_power(2, 0), 1);
  EXPECT_EQ(opm_int_power(0, 0), 1);
  EXPECT_EQ(opm_int_power(2, -3), 0.125);
  EXPECT_EQ(opm_int_power(-3, 3), -27);
  EXPECT_EQ(opm_int_power(-2, 11), -2048);
  // Powers of 1.5 this small are exact in a double, so the comparison needs no tolerance.
  EXPECT_EQ(opm_int_power(1.5, 7), 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5);
  // Exponents near the 32-bit limits end promptly and give the limit values.
  EXPECT_EQ(opm_int_power(-1, INT_MIN), 1);
  // INT_MIN is even and INT_MAX odd, which gives the signs. INT_MIN has no positive counterpart in
  // 32 bits, so the exponent cannot simply be negated in that type.
  EXPECT_EQ(opm_int_power(-1, INT_MAX), -1);
  EXPECT_EQ(opm_int_power(2, INT_MIN), 0);
  EXPECT_TRUE(std::isinf(opm_int_power(2, INT_MAX)));
  const double near1 = 1.0 + 1e-10;
  const double reference = std::pow(near1, static_cast<double>(INT_MAX));
  // The result is about e ^ 0.215, or 1.24. Rounding builds up over the repeated products, hence a
  // relative tolerance instead of equality.
  EXPECT_NEAR(opm_int_power(near1, INT_MAX), reference, 1e-6 * reference);
}

}  // namespace
