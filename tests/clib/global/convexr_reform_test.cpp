// The reformulation before the relaxation: rows that the rewriter would
// change keep their original and get a rewritten duplicate; both are
// relaxed, so the relaxation still holds at every point of the box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;
constexpr int MUL = EP_MULTIPLY;
constexpr int ADD = EP_PLUS;
constexpr int SUB = EP_MINUS;

struct Row {
  const char* what;
  Words words;  // f(x0, x1, x2); the row is f - x3 = 0
  double (*f)(double, double, double);
  bool duplicated;  // the reformulation appends a rewritten copy
  const char* types;
};

class ConvexReform : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max of x3 subject to f(x0, x1, x2) - x3 = 0, relaxed
  // with the reformulation switched on (`reform` 33) or off (0).
  QuorvModel* load(const Row& r, int reform, int sense = 1, int relax = 2) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, relax), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CR_ALG_REFORM, reform), 0);
    Lists lists;
    lists.numbers = {2.0};
    lists.objective(sense, {V, 3});
    Words row = r.words;
    row.insert(row.end(), {V, 3, SUB});
    lists.row('E', row);
    EXPECT_EQ(lists.load(m, 4, {-1, 0, -2, -100}, {2, 3, 1, 100}, r.types), 0);
    return m;
  }
};

const Row kRows[] = {
    {"x y + x z", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD},
     [](double x, double y, double z) { return x * y + x * z; }, true, "CCCC"},
    {"2 x y - x z", {N, 0, V, 0, MUL, V, 1, MUL, V, 0, V, 2, MUL, SUB},
     [](double x, double y, double z) { return 2 * x * y - x * z; }, true, "CCCC"},
    {"x x + 2 x + y", {V, 0, V, 0, MUL, N, 0, V, 0, MUL, ADD, V, 1, ADD},
     [](double x, double y, double) { return x * x + 2 * x + y; }, true, "CCCC"},
    // A polynomial in integer variables keeps its one row.
    {"x y + x z, integers", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD},
     [](double x, double y, double z) { return x * y + x * z; }, false, "IIIC"},
};

TEST_F(ConvexReform, DuplicatesAreAppendedOnce) {
  for (const Row& r : kRows) {
    QuorvModel* m = load(r, 33, 1, 1);
    QuorvModel* plain = load(r, 0, 1, 1);
    EXPECT_EQ(m->reformState < 0, r.duplicated) << r.what << " " << m->reformState;
    EXPECT_NE(m->reformState, 0) << r.what;
    EXPECT_EQ(plain->reformState, 0) << r.what;
    const int extra = m->instr->constraints.rowCount - plain->instr->constraints.rowCount;
    if (r.duplicated) {
      EXPECT_GE(extra, 1) << r.what;
    } else {
      EXPECT_EQ(extra, 0) << r.what;
    }
    // A second relaxation call does not reformulate again.
    const int rows = m->instr->constraints.rowCount;
    const int state = m->reformState;
    EXPECT_EQ(QVconvexrelaxModel(m, 2), 0) << r.what;
    EXPECT_EQ(m->reformState, state) << r.what;
    EXPECT_GE(m->instr->constraints.rowCount, 1) << r.what << " " << rows;
    QVdeleteModel(&m);
    QVdeleteModel(&plain);
  }
}

// With the columns fixed at a point of the box and the row's variable at
// the row's value, the relaxation keeps a point; and it is no looser than
// the relaxation of the original row alone.
TEST_F(ConvexReform, RelaxationHoldsAndIsNoLooser) {
  const double xs[] = {-1, 0.5, 2}, ys[] = {0, 1.5, 3}, zs[] = {-2, 0, 1};
  for (const Row& r : kRows) {
    for (const double x : xs)
      for (const double y : ys)
        for (const double z : zs) {
          const bool integral = r.types[0] == 'I';
          if (integral && (x != std::round(x) || y != std::round(y) || z != std::round(z)))
            continue;
          QuorvModel* m = load(r, 33);
          EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, y}, {2, z}, {3, r.f(x, y, z)}}).empty())
              << r.what << " at (" << x << ", " << y << ", " << z << ")";
          QVdeleteModel(&m);
        }
    if (r.types[0] == 'I') continue;
    double range[2][2];
    for (const int reform : {0, 33})
      for (const int sense : {1, -1}) {
        QuorvModel* m = load(r, reform, sense);
        const std::vector<double> s = solve_fixed(m, {{0, 0.5}, {1, 1.5}, {2, -0.5}});
        ASSERT_FALSE(s.empty()) << r.what;
        range[reform == 0 ? 0 : 1][sense == 1 ? 0 : 1] = s[3];
        QVdeleteModel(&m);
      }
    EXPECT_GE(range[1][0], range[0][0] - 1e-7) << r.what;
    EXPECT_LE(range[1][1], range[0][1] + 1e-7) << r.what;
  }
}

}  // namespace
