// The alignment of IF and comparison results in a point: rows the working
// model adds beyond its source are repaired in place, the shared ones never.
#include <gtest/gtest.h>

#include <vector>

#include "clib/global/gopbbman_align.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;

// Columns: 0 the compared variable, 1 a comparison's result, 2 an IF's
// condition, 3 its result, 4 and 5 the variable and result of the row the
// source shares with the working model.
class GopAlign : public goptest::GopModelTest {
 protected:
  const std::vector<double> lo_ = std::vector<double>(6, -10.0);
  const std::vector<double> up_ = std::vector<double>(6, 10.0);

  // The rows as written: no linearization at the load.
  QuorvModel* load_plain(const Lists& l) {
    QuorvModel* m = empty_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(m, 6, lo_, up_), 0);
    return m;
  }
  // The shared row: x4 <= 3 with result x5.
  static void shared_row(Lists& l) {
    l.row('E', {V, 4, N, num(l, 3.0), EP_LTOREQ, V, 5, EP_MINUS});
  }
  QuorvModel* source() {
    Lists l;
    l.objective(1, {V, 0});
    shared_row(l);
    return load_plain(l);
  }
};

TEST_F(GopAlign, ComparisonResultsDecideTheComparedVariable) {
  struct Case {
    int op;
    bool left;  // the variable is the left operand
    double number, result, value, want;
  };
  const Case cases[] = {
      {EP_LTOREQ, true, 3, 1, 3.2, 3},
      {EP_LTOREQ, true, 3, 0, 2.9, 3.000003},
      {EP_LTOREQ, true, 3, 0, 3, 3.000003},
      {EP_LTOREQ, true, 3, 0, 4, 4},
      {EP_LTOREQ, true, 3, 0.5, 3.2, 3.2},  // a result near neither 0 nor 1
      {EP_EQUAL, false, 4, 0, 4, 4.000004},
      {EP_EQUAL, false, 4, 0, 4.5, 4.5},
      {EP_EQUAL, true, 4, 1, 4.00001, 4},
      {EP_NOT_EQUAL, true, 1, 1, 1, 1.000001},
      {EP_GTHAN, true, 3, 1, 3, 3.000003},
      {EP_GTHAN, true, 3, 0, 3.5, 3},
      {EP_GTOREQ, true, 5, 1, 4.9, 5},
      {EP_GTOREQ, false, 5, 1, 5.2, 5},  // 5 >= y
      {EP_LTHAN, false, 2, 1, 2, 2.000002},  // 2 < y
      {EP_LTHAN, true, 2, 1, 2, 1.999998},
      {EP_LTHAN, true, 2, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.op << " left " << c.left << " " << c.number
                                      << " result " << c.result << " at " << c.value);
    QuorvModel* s = source();
    Lists l;
    l.objective(1, {V, 0});
    shared_row(l);
    const int k = num(l, c.number);
    l.row('E', c.left ? std::vector<int>{V, 0, N, k, c.op, V, 1, EP_MINUS}
                      : std::vector<int>{N, k, V, 0, c.op, V, 1, EP_MINUS});
    QuorvModel* w = load_plain(l);
    std::vector<double> x = {c.value, c.result, 0.5, 0.0, 3.2, 1.0};
    ASSERT_EQ(gopbbman_align_logical_point(s, w, x.data()), 0);
    EXPECT_NEAR(x[0], c.want, 1e-12);
    // The row the source has is left as it is.
    EXPECT_EQ(x[4], 3.2);
  }
}

TEST_F(GopAlign, IfResultsSetTheirCondition) {
  struct Case {
    double a, b, value, wantCond, wantValue;
  };
  const Case cases[] = {
      {5, 7, 5.0000000001, 1, 5},
      {5, 7, 6.9999999999, 0, 7},
      {5, 5, 5.0000000001, 0.5, 5.0000000001},  // both branches match
      {5, 7, 6, 0.5, 6},                        // neither does
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " at " << c.value);
    Lists l;
    l.objective(1, {V, 0});
    shared_row(l);
    l.row('E', {V, 2, N, num(l, c.a), N, num(l, c.b), EP_IF, V, 3, EP_MINUS});
    QuorvModel* w = load_plain(l);
    std::vector<double> x = {0.0, 0.0, 0.5, c.value, 3.2, 1.0};
    ASSERT_EQ(gopbbman_align_logical_point(source(), w, x.data()), 0);
    EXPECT_EQ(x[2], c.wantCond);
    EXPECT_EQ(x[3], c.wantValue);
  }
}

// A condition the IF row sets is the result a comparison row then reads.
TEST_F(GopAlign, ComparisonsSeeTheIfRowsChanges) {
  Lists l;
  l.objective(1, {V, 0});
  shared_row(l);
  l.row('E', {V, 2, N, num(l, 5.0), N, num(l, 7.0), EP_IF, V, 3, EP_MINUS});
  l.row('E', {V, 0, N, num(l, 3.0), EP_LTOREQ, V, 2, EP_MINUS});
  QuorvModel* w = load_plain(l);
  std::vector<double> x = {3.5, 0.0, 0.5, 5.0, 3.2, 1.0};
  ASSERT_EQ(gopbbman_align_logical_point(source(), w, x.data()), 0);
  EXPECT_EQ(x[2], 1.0);
  EXPECT_EQ(x[0], 3.0);
}

}  // namespace
