// The iteration log with its header and tags, opcode names, the operator
// kinds of defining rows, the phase clock and the integer comparator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_log.h"
#include "clib/base/mem.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

int capture(QuorvModel*, char* text, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(text);
  return 0;
}

const char* const kHeader = "\n\n  #ITERs    TIME(s)    LOWER BOUND     UPPER BOUND    BOXES\n\n";

class GopLog : public GopModelTest {
 protected:
  void SetUp() override {
    GopModelTest::SetUp();
    m_ = empty_model();
    QVsetModelLogfunc(m_, capture, &lines_);
    ASSERT_EQ(gopbbman_box_store_new(&box_, 1, 1), 0);
    box_->tag[0] = 17;
  }
  void TearDown() override {
    gopbbman_box_store_free(box_);
    GopModelTest::TearDown();
  }
  void log(int32_t iter, int32_t level, int32_t i = 0, int32_t n = 0, int32_t e = 0,
           int32_t mtag = 0, double sign = 1, double best = 2, double floor = 1) {
    char line[GOP_LOG_LINE_CAP];
    char tags[GOP_LOG_TAG_CAP];
    gopbbman_log_line(m_, box_, iter, GOP_LOG_PERIOD, level, GOP_LOG_HEADER_FACTOR, i, n, e, mtag,
                      0, 3, line, tags, sign, best, floor);
  }
  QuorvModel* m_ = nullptr;
  GopBoxStore* box_ = nullptr;
  std::vector<std::string> lines_;
};

TEST_F(GopLog, LinesComeAtThePeriodWithHeadersEvery4000) {
  struct Case {
    int32_t iter, level, tagN;
    std::vector<bool> expected;  // header written, line written
  };
  const Case cases[] = {
      {1, 1, 0, {false, false}},  // print level 1: nothing
      {1, 2, 0, {true, true}},    {2, 2, 0, {false, false}}, {2, 2, 1, {false, true}},
      {100, 2, 0, {false, true}}, {4000, 2, 0, {true, true}}, {0, 2, 1, {false, false}},
  };
  for (const Case& c : cases) {
    lines_.clear();
    log(c.iter, c.level, 0, c.tagN);
    const size_t want = (c.expected[0] ? 1u : 0u) + (c.expected[1] ? 1u : 0u);
    ASSERT_EQ(lines_.size(), want) << c.iter;
    if (c.expected[0]) {
      EXPECT_EQ(lines_[0], kHeader);
    }
  }
  lines_.clear();
  log(100, 2);
  EXPECT_EQ(lines_[0], "      100         3  +1.000000e+00   +2.000000e+00       17  \n");
}

TEST_F(GopLog, MaximizationShowsTheBoundsInTheUsersSense) {
  log(100, 2, 0, 0, 0, 0, -1, -12.5, -20);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("+1.250000e+01   +2.000000e+01"), std::string::npos) << lines_[0];
}

TEST_F(GopLog, TagsInTheirOrderWithoutSeparators) {
  log(7, 2, 1, 1, 0, 3);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(" (*I)(*N)(*M3) \n"), std::string::npos) << lines_[0];
  lines_.clear();
  log(7, 2, 4, 0, 6, 19);  // M 19 has no text but forces the line
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(" (*WM)(*ERX) \n"), std::string::npos) << lines_[0];
}

TEST(GopOpcodeName, AppendsNamesWithBlanks) {
  char buf[64] = "x";
  gopbbman_opcode_name(buf, sizeof buf, EP_PLUS);
  gopbbman_opcode_name(buf, sizeof buf, 1099);
  gopbbman_opcode_name(buf, sizeof buf, 0);
  EXPECT_STREQ(buf, "x EP_PLUS  ??????  EP_NO_OP ");
  char sumif[32] = "";
  gopbbman_opcode_name(sumif, sizeof sumif, EP_SUMIF);
  EXPECT_STREQ(sumif, " EP_SUMIF   ");
  char tiny[6] = "ab";
  gopbbman_opcode_name(tiny, sizeof tiny, EP_PLUS);  // cut, never past the room
  EXPECT_EQ(std::strlen(tiny), 5u);
}

TEST(GopPhaseTimer, StartStopAndTypes) {
  GopPhaseTimes t{};
  t.n = 2;
  EXPECT_EQ(gopbbman_phase_timer(nullptr, &t, 1, 1, nullptr, nullptr), QVERR_INTERNAL);
  EXPECT_EQ(gopbbman_phase_timer(nullptr, &t, 11, 0, nullptr, nullptr), QVERR_INPUT);
  const double l0[] = {0, 0}, u0[] = {4, 1e-12};
  EXPECT_EQ(gopbbman_phase_timer(nullptr, &t, 2, 0, l0, u0), 0);
  EXPECT_EQ(gopbbman_phase_timer(nullptr, &t, 2, 0, l0, u0), QVERR_INTERNAL);
  const double l1[] = {1, 0}, u1[] = {2, 1e-12};
  EXPECT_EQ(gopbbman_phase_timer(nullptr, &t, 2, 1, l1, u1), 0);
  EXPECT_DOUBLE_EQ(t.reduction[2], 0.75);  // (4 - 1) / 4; the narrow one skipped
  EXPECT_DOUBLE_EQ(t.groupAReduction, 0.75);
  mem_release(&t.savedLower);
  mem_release(&t.savedUpper);
  int32_t a = 1, b = 2;
  EXPECT_EQ(gopbbman_compare_int(&a, &b), -1);
  EXPECT_EQ(gopbbman_compare_int(&b, &a), 1);
  EXPECT_EQ(gopbbman_compare_int(&a, &a), 0);
}

class GopOperatorKinds : public GopModelTest {};

TEST_F(GopOperatorKinds, DefiningRowsAndUseCounts) {
  // x2 = x0 ^ x1 (a power row), x3 = x0 * x1; x0 pushed three times.
  Lists l;
  l.objective(1, {V, 2, V, 3, ADD});
  l.row('E', {V, 0, V, 1, EP_POWER, V, 2, SUB});
  l.row('E', {V, 0, V, 1, MUL, V, 3, SUB});
  l.row('L', {V, 0, V, 3, ADD});
  QuorvModel* m = load(l, {1, 1, 0, 0}, {2, 2, 10, 10});
  m->relaxOpen = 1;
  m->relaxRowStart = 0;
  ASSERT_EQ(gopbbman_operator_kinds(m), 0);
  const InstructionData& d = *m->instr;
  EXPECT_EQ(d.varUseCount.items[0], 3);
  EXPECT_EQ(d.varUseCount.items[3], 3);
  EXPECT_EQ(d.varDefRow.items[2], 0);
  EXPECT_EQ(d.varDefRow.items[3], 1);
  EXPECT_EQ(d.varDefRow.items[0], -1);
  EXPECT_EQ(d.varDefOperator.items[2], EP_POWER);
  EXPECT_EQ(d.varDefOperator.items[3], EP_MULTIPLY);
  EXPECT_EQ(d.varOperatorKind.items[1], EP_POWER);  // the exponent's kind
  EXPECT_EQ(d.rowOperator.items[1], EP_MULTIPLY);
}

}  // namespace

class GopRowHessians : public GopModelTest {};

// The row preparation numbers each nonlinear row's own variables, however
// the work record was left, classifies the row and caches the constant
// Hessian of a quadratic one; linear rows are left alone and no row's
// numbering is left behind.
TEST_F(GopRowHessians, ClassifiesNonlinearRowsAndCachesQuadraticHessians) {
  Lists l;
  const int three = num(l, 3.0), two = num(l, 2.0), five = num(l, 5.0);
  // objective 3 x0 x1 + 2 x0 x0; row 0 exp(x1) - x2 <= 0; row 1 linear;
  // row 2 x1 x2 <= 5.
  l.objective(1, {N, three, V, 0, MUL, V, 1, MUL, N, two, V, 0, MUL, V, 0, MUL, ADD});
  l.row('L', {V, 1, EP_EXP, V, 2, SUB});
  l.row('L', {V, 0, V, 1, ADD, N, five, SUB});
  l.row('L', {V, 1, V, 2, MUL, N, five, SUB});
  QuorvModel* m = load(l, {-2, -2, -2}, {2, 2, 2});
  InstructionData& d = *m->instr;
  ASSERT_NE(d.constraints.nonlinear, nullptr);
  ASSERT_EQ(d.constraints.nonlinear[1], 0);
  // A Taylor evaluation of row 0 (one variable) leaves its numbering in
  // the work record.
  std::vector<double> x = {0.5, 0.25, 1.0}, grad(3);
  double value = 0;
  ASSERT_EQ(QVexecuteInstruct(m, 4, 1, 0, 0, 0, 0, x.data(), nullptr, nullptr, &value, grad.data(),
                              nullptr, nullptr),
            0);
  ASSERT_EQ(d.rowVars.count, 1);

  ASSERT_EQ(gopbbman_prepare_row_hessians(m), 0);
  EXPECT_EQ(d.objective.nonlinear[0], 2);
  EXPECT_EQ(d.constraints.nonlinear[0], 3);
  EXPECT_EQ(d.constraints.nonlinear[1], 0);
  EXPECT_EQ(d.constraints.nonlinear[2], 2);
  ASSERT_NE(d.quadCache.slots, nullptr);
  // Slot layout: state, value, u gradient places, then the lower triangle.
  const double* obj = d.quadCache.slots[0];
  ASSERT_NE(obj, nullptr);
  const std::vector<double> objExpected = {0, 0, 0, 0, 4.0, 3.0, 0.0};  // u = 2
  EXPECT_EQ(std::vector<double>(obj, obj + objExpected.size()), objExpected);
  const double* row2 = d.quadCache.slots[3];
  ASSERT_NE(row2, nullptr);
  const std::vector<double> row2Expected = {0, 0, 0, 0, 0.0, 1.0, 0.0};
  EXPECT_EQ(std::vector<double>(row2, row2 + row2Expected.size()), row2Expected);
  EXPECT_EQ(d.quadCache.slots[1], nullptr);  // not quadratic
  EXPECT_EQ(d.rowVars.count, 0);
  EXPECT_EQ(d.rowVarsOwner, INSTR_NO_ROW_VARS);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(d.localIndex.items[j], -1) << j;

  // A second preparation finds the rows classified and changes nothing.
  ASSERT_EQ(gopbbman_prepare_row_hessians(m), 0);
  EXPECT_EQ(std::vector<double>(obj, obj + objExpected.size()), objExpected);
  EXPECT_EQ(d.constraints.nonlinear[0], 3);
}
