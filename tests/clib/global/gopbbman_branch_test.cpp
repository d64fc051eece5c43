// Branching variable selection: the width-based modes with their tie and
// start rules, the special operators' types and points, the root-width mode
// and the violation-weighted modes' fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_branch.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

class GopBranch : public GopModelTest {
 protected:
  // A model over n variables of the given types: min sum x_i^2 subject to
  // sum x_i <= 100.
  QuorvModel* model(const std::string& types) {
    const int n = static_cast<int>(types.size());
    Lists l;
    Words obj, row;
    for (int i = 0; i < n; ++i) {
      obj.insert(obj.end(), {V, i, V, i, MUL});
      row.insert(row.end(), {V, i});
      if (i > 0) {
        obj.push_back(ADD);
        row.push_back(ADD);
      }
    }
    const int hundred = num(l, 100);
    row.insert(row.end(), {N, hundred, SUB});
    l.objective(1, obj);
    l.row('L', row);
    std::vector<double> lo(n, -100), up(n, 100);
    return load(l, lo, up, types.c_str());
  }
  void set_operators(QuorvModel* m, const std::vector<int32_t>& ops) {
    IntList& d = m->instr->varDefOperator;
    ASSERT_EQ(growarray_create(&d, static_cast<int32_t>(ops.size())), 0);
    std::copy(ops.begin(), ops.end(), d.items);
  }
  struct Answer {
    int rc;
    int32_t dir, type;
    double point;
  };
  Answer select(QuorvModel* m, int32_t mode, const std::vector<double>& l,
                const std::vector<double>& u, const std::vector<int32_t>& flags,
                int32_t intPref = 0, std::vector<double> rootL = {},
                std::vector<double> rootU = {}, double gceil = 1e30, double floor = -1e30) {
    const int32_t n = static_cast<int32_t>(l.size());
    if (rootL.empty()) rootL.assign(n, -100);
    if (rootU.empty()) rootU.assign(n, 100);
    GopBoxStore* curr = nullptr;
    GopBoxStore* root = nullptr;
    EXPECT_EQ(gopbbman_box_store_new(&curr, 1, n), 0);
    EXPECT_EQ(gopbbman_box_store_new(&root, 1, n), 0);
    std::vector<double> x(n);
    for (int32_t i = 0; i < n; ++i) x[i] = (l[i] + u[i]) / 2;
    gopbbman_box_set(curr, n, nullptr, &floor, l.data(), u.data(), x.data(), nullptr, nullptr,
                     nullptr);
    gopbbman_box_set(root, n, nullptr, nullptr, rootL.data(), rootU.data(), x.data(), nullptr,
                     nullptr, nullptr);
    Answer a{0, -9, 0, -9};
    a.rc = gopbbman_get_branch_direction(curr, mode, root, x.data(), flags.data(), m, m, x.data(),
                                         &a.dir, &a.type, &a.point, 0, intPref, 0, gceil);
    gopbbman_box_store_free(curr);
    gopbbman_box_store_free(root);
    return a;
  }
};

TEST_F(GopBranch, NarrowBoxGivesDirectionZero) {
  QuorvModel* m = model("CCC");
  for (int32_t mode : {0, 1, 2, 3}) {
    const Answer a = select(m, mode, {0, 0, 0}, {1e-7, 1e-7, 0}, {1, 1, 1});
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.dir, 0) << mode;
    EXPECT_EQ(a.type, 0) << mode;
  }
}

TEST_F(GopBranch, WidthModesPickTheFirstOfTheBest) {
  QuorvModel* m = model("CCCC");
  struct Case {
    int32_t mode;
    std::vector<double> l, u;
    std::vector<int32_t> flags;
    int32_t expected;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}, {1, 3, 3, 2}, {1, 1, 1, 1}, 1},    // equal widths: the lower index
      {0, {0, 0, 0, 0}, {1, 3, 9, 2}, {1, 1, 0, 1}, 1},    // unflagged never chosen
      {1, {0, 0, 100, 0}, {0.5, 3, 104, 2}, {1, 1, 1, 1}, 1},  // relative width
      {2, {0, 0, 0, 0}, {1, 3, 3, 2}, {1, 1, 1, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(select(m, c.mode, c.l, c.u, c.flags).dir, c.expected);
  // Root widths: x1 spans its whole root range.
  EXPECT_EQ(select(m, 2, {0, 0, 0, 0}, {1, 3, 3, 2}, {1, 1, 1, 1}, 0, {0, 0, -50, -50},
                   {10, 3, 50, 50})
                .dir,
            1);
}

TEST_F(GopBranch, IntegerStartIndexAndNarrowDirections) {
  QuorvModel* m = model("CCCCI");
  // No candidate wider than the tolerance: the first integer variable.
  EXPECT_EQ(select(m, 0, {0, 0, 0, 0, 3}, {0, 0, 0, 0, 3}, {1, 1, 1, 1, 0}).dir, 4);
  // Only the integers are candidates; the fixed integer start index would
  // divide nothing, so the wide flagged variable is taken.
  EXPECT_EQ(select(m, 0, {0, 0, 0, 0, 3}, {0, 5, 0, 0, 3}, {1, 1, 1, 1, 0}).dir, 1);
}

TEST_F(GopBranch, SpecialOperatorsSetTypeAndPoint) {
  QuorvModel* m = model("CCC");
  set_operators(m, {0, EP_IF, 0});
  Answer a = select(m, 2, {0, -1, 0}, {1e-9, 2, 1e-9}, {1, 1, 1});
  EXPECT_EQ(a.dir, 1);
  EXPECT_EQ(a.type, GOP_BRANCH_IF);
  EXPECT_EQ(a.point, 0);
  // A fixed IF condition is not special.
  a = select(m, 0, {0, 0, 0}, {3, 0, 1}, {1, 1, 1});
  EXPECT_EQ(a.dir, 0);
  EXPECT_EQ(a.type, 0);

  set_operators(m, {0, EP_POWER, 0});
  for (double lower : {0.5, 0.0}) {
    a = select(m, 2, {0, lower, 0}, {1e-9, 3, 1e-9}, {1, 1, 1});
    EXPECT_EQ(a.dir, 1) << lower;
    EXPECT_EQ(a.type, GOP_BRANCH_AT_POINT) << lower;
    EXPECT_EQ(a.point, 1) << lower;
  }
}

TEST_F(GopBranch, RootModeSplitsAtZeroOrTheRootMiddle) {
  QuorvModel* m = model("CC");
  Answer a = select(m, GOP_BRANCHMD_ROOT_ALL, {0, 0}, {1, 2}, {0, 0}, 0, {-5, -5}, {5, 5});
  EXPECT_EQ(a.dir, 1);
  EXPECT_EQ(a.type, GOP_BRANCH_AT_POINT);
  EXPECT_EQ(a.point, 0);
  a = select(m, GOP_BRANCHMD_ROOT_ALL, {1, 1}, {2, 5}, {0, 0}, 0, {1, 1}, {5, 5});
  EXPECT_EQ(a.dir, 1);
  EXPECT_EQ(a.point, 3);
}

TEST_F(GopBranch, ViolationModeFallsBackWhenItsChoiceIsNarrowAndFarFromTheIncumbent) {
  QuorvModel* m = model("CCC");
  // Mode 5 at a point where every row holds weighs by w / w0 alone: x0
  // spans its whole (tiny) root range and wins, though it is narrower than
  // the width tolerance in the relative measure.
  const Answer plain = select(m, 5, {0, 0, 0}, {1e-5, 2, 1}, {1, 1, 1}, 0, {0, -100, -100},
                              {1e-5, 100, 100}, 1e30, -1e30);
  EXPECT_EQ(plain.dir, 0);  // w / w0 = 1 for x0
  // With an incumbent value far above the floor the narrow choice is
  // replaced by mode 2's, which here measures against the root as well.
  const Answer far = select(m, 5, {0, 0, 0}, {1e-5, 2, 1}, {1, 1, 1}, 0, {0, -100, -100},
                            {1e-5, 100, 100}, 1.0, 0.0);
  EXPECT_EQ(far.dir, 0);
  // A wider root for x0 makes mode 2 prefer x1.
  const Answer wide = select(m, 5, {0, 0, 0}, {1e-5, 2, 1}, {1, 1, 1}, 0, {-1, -100, -100},
                             {1, 100, 100}, 1.0, 0.0);
  EXPECT_EQ(wide.dir, 1);
}

}  // namespace

namespace {

using namespace goptest;

class GopViolationWeights : public GopModelTest {};

TEST_F(GopViolationWeights, DivisorOfAViolatedQuotientWeighsTenfold) {
  // x2 = x0 / x1, a defining row of the atomic form.
  Lists l;
  l.objective(1, {V, 2});
  l.row('E', {V, 0, V, 1, DIV, V, 2, SUB});
  QuorvModel* m = load(l, {1, 1, 0}, {3, 3, 10});
  m->relaxOpen = 1;
  m->relaxRowStart = 0;
  GopBoxStore* curr = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&curr, 1, 3), 0);
  const double lo[] = {1, 1, 0}, up[] = {3, 3, 10}, x[] = {2, 2, 1};
  gopbbman_box_set(curr, 3, nullptr, nullptr, lo, up, x, nullptr, nullptr, nullptr);
  const int32_t flags[] = {1, 1, 0};
  struct Case {
    double a;  // value of x2 at the evaluation point
    int32_t expected;
  };
  // Violated (1 / 1 - 0.5): x0 gains 0.5, the divisor x1 gains 5. Satisfied:
  // every weight is 1 and the first of the equal widths wins.
  const Case cases[] = {{0.5, 1}, {1.0, 0}};
  for (const Case& c : cases) {
    const double p[] = {1, 1, c.a};
    int32_t dir = -1, type = 0;
    double point = 0;
    ASSERT_EQ(gopbbman_get_branch_direction(curr, 5, curr, x, flags, m, m, p, &dir, &type, &point,
                                            0, 0, 1, 1e30),
              0);
    EXPECT_EQ(dir, c.expected) << c.a;
  }
  gopbbman_box_store_free(curr);
}

}  // namespace
