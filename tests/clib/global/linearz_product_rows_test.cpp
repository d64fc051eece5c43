// Product rows of a working model: a linear row with a nonzero right-hand
// side times a variable whose quadratic partners it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_product_rows.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

// Source: objective x0 x1 + x0 x2 (+ x0 x1 again in the second row when
// asked), EXP(x3) <= 5 keeping the lists, and one linear row given by the
// case; the working model is a second load of the same lists.
class ProductRows : public LoadFixture {
 protected:
  struct Built {
    QuorvModel* source = nullptr;
    QuorvModel* work = nullptr;
    int rowsBefore = 0;
  };
  Built build(const Words& linear, char kind, double x0lo, double x0up, bool quadRow = false) {
    Lists l;
    l.numbers = {5};
    l.objective(1, {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD});
    l.row(kind, linear);
    l.row('L', {V, 3, EP_EXP, N, 0, SUB});
    if (quadRow) l.row('L', {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD, N, 0, SUB});
    l.numbers.push_back(4);
    const std::vector<double> lo = {x0lo, -3, -3, -3, -3}, up = {x0up, 3, 3, 3, 3};
    Built b;
    b.source = fresh_model();
    b.work = fresh_model();
    EXPECT_EQ(l.load(b.source, 5, lo, up), 0);
    EXPECT_EQ(l.load(b.work, 5, lo, up), 0);
    // The quadratic rows take their class 2 when their Hessian is first
    // asked for.
    classify(b.source);
    b.work->sourceModel = b.source;
    b.rowsBefore = b.work->instr->constraints.rowCount;
    return b;
  }
  static void classify(QuorvModel* m) {
    InstructionData* d = m->instr;
    for (int which = 0; which < 2; ++which) {
      const CodeBuffer& buf = which == 0 ? d->objective : d->constraints;
      for (int r = 0; r < buf.rowCount; ++r) {
        if (buf.nonlinear[r] == 0) continue;
        devhescal_forget_row_vars(d);
        int u = 0;
        ASSERT_EQ(devhescal_collect_row_vars(m, r, which, 0, 0, d->variables.start, &d->localIndex,
                                             &d->rowVars, &u), 0);
        d->rowVars.count = u;
        ASSERT_EQ(devhescal_quadratic_hessian(m, r, which, 0, nullptr), 0);
        devhescal_forget_row_vars(d);
      }
    }
  }
  static Words row_words(const QuorvModel* m, int r) {
    const CodeBuffer& b = m->instr->constraints;
    return Words(b.words + b.start[r], b.words + b.end[r]);
  }
  static void drop(Built& b) {
    QVdeleteModel(&b.work);
    QVdeleteModel(&b.source);
  }
};

TEST_F(ProductRows, LinearRowTimesTheSharedVariable) {
  // x1 + x2 - 4 <= 0 holds both partners of x0.
  const Words linear = {V, 1, V, 2, ADD, N, 1, SUB};
  Built b = build(linear, 'L', 0, 3);
  ASSERT_EQ(b.source->instr->objective.nonlinear[0], 2);
  const int r = 0;
  b.work->instr->constraints.aux[CODEBUF_ROW_FLAGS][r] = 0x02;
  ASSERT_EQ(linearz_add_product_rows(b.work), 0);
  const CodeBuffer& c = b.work->instr->constraints;
  ASSERT_EQ(c.rowCount, b.rowsBefore + 1);
  const int n = c.rowCount - 1;
  Words want = linear;
  want.insert(want.end(), {V, 0, MUL});
  EXPECT_EQ(row_words(b.work, n), want);
  EXPECT_EQ(c.kind[n], 'L');
  EXPECT_EQ(c.nonlinear[n], 1);
  EXPECT_EQ(c.aux[CODEBUF_ROW_FLAGS][n], 0x40 + 0x02);
  EXPECT_EQ(c.aux[CODEBUF_ROW_WORK][n], r + 2);
  drop(b);
}

TEST_F(ProductRows, RowsThatDoNotQualifyAddNothing) {
  struct Case {
    const char* what;
    Words linear;
  };
  const Case cases[] = {
      {"one partner only (x1 + x3 <= 4)", {V, 1, V, 3, ADD, N, 1, SUB}},
      {"right-hand side 0 (x1 + x2 <= 0)", {V, 1, V, 2, ADD}},
  };
  for (const Case& k : cases) {
    Built b = build(k.linear, 'L', 0, 3);
    EXPECT_EQ(linearz_add_product_rows(b.work), 0) << k.what;
    EXPECT_EQ(b.work->instr->constraints.rowCount, b.rowsBefore) << k.what;
    drop(b);
  }
  // Without a source model nothing happens either.
  Built b = build({V, 1, V, 2, ADD, N, 1, SUB}, 'L', 0, 3);
  b.work->sourceModel = nullptr;
  EXPECT_EQ(linearz_add_product_rows(b.work), 0);
  EXPECT_EQ(linearz_add_product_rows_by_row(b.work), 0);
  EXPECT_EQ(b.work->instr->constraints.rowCount, b.rowsBefore);
  drop(b);
}

// (x1 + x2 - 4) x0 <= 0 holds only while x0 >= 0: with x0 in [-2, 1] the
// point (x0, x1, x2) = (-1, 1, 1) satisfies x1 + x2 <= 4 but not the
// product, so no product row is written; with x0 <= 0 the side turns over.
TEST_F(ProductRows, AnInequalityKeepsItsSideOnlyForANonnegativeFactor) {
  struct Case {
    char kind;
    double lo, up;
    char want;  // 0: no row
  };
  const Case cases[] = {
      {'L', 0, 3, 'L'}, {'G', 0, 3, 'G'}, {'L', -2, 0, 'G'},
      {'G', -2, 0, 'L'}, {'L', -2, 1, 0},  {'E', -2, 1, 'E'},
  };
  for (const Case& k : cases) {
    Built b = build({V, 1, V, 2, ADD, N, 1, SUB}, k.kind, k.lo, k.up);
    ASSERT_EQ(linearz_add_product_rows(b.work), 0);
    const CodeBuffer& c = b.work->instr->constraints;
    const std::string what = std::string(1, k.kind) + " x0 in [" + std::to_string(k.lo) + ", " +
                             std::to_string(k.up) + "]";
    ASSERT_EQ(c.rowCount, b.rowsBefore + (k.want != 0 ? 1 : 0)) << what;
    if (k.want != 0) {
      EXPECT_EQ(c.kind[c.rowCount - 1], k.want) << what;
    }
    drop(b);
  }
}

TEST_F(ProductRows, RowByRowVariantWritesAPairOnce) {
  // The objective and a quadratic row both hold x0 x1 + x0 x2: the pair
  // (row 0, x0) is found in each and written once; the flag is or-ed in.
  Built b = build({V, 1, V, 2, ADD, N, 1, SUB}, 'L', 0, 3, true);
  b.work->instr->constraints.aux[CODEBUF_ROW_FLAGS][0] = 0x40;
  ASSERT_EQ(linearz_add_product_rows_by_row(b.work), 0);
  const CodeBuffer& c = b.work->instr->constraints;
  ASSERT_EQ(c.rowCount, b.rowsBefore + 1);
  const Words w = row_words(b.work, c.rowCount - 1);
  EXPECT_EQ(Words(w.end() - 3, w.end()), (Words{V, 0, MUL}));
  EXPECT_EQ(c.aux[CODEBUF_ROW_FLAGS][c.rowCount - 1], 0x40);
  drop(b);
}

}  // namespace
