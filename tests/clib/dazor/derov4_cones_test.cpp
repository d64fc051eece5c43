// The cone forms of quadratic rows, one row per form in one model.
#include <gtest/gtest.h>

#include <vector>

#include "clib/base/model.h"
#include "clib/dazor/derov4.h"
#include "quorv.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

struct Term {
  int row, i, j;
  double c;
};

TEST(Derov4Cones, QuadraticRowsGetTheirConeKinds) {
  struct Case {
    const char* form;
    std::vector<Term> terms;  // over columns x0..x5; x5 has linear entries
    bool linear;              // the row also has a linear entry
    int kind;
  };
  // A square term (i, i, c) stands for c xi²/2, a product (i, j, c) for c xi xj.
  const std::vector<Case> cases = {
      {"x² + y² − z² ≤ 0", {{0, 0, 0, 2}, {0, 1, 1, 2}, {0, 2, 2, -2}}, false, -4},
      {"x² + y² − 2uv ≤ 0", {{0, 0, 0, 2}, {0, 1, 1, 2}, {0, 3, 4, -2}}, false, -5},
      {"x² + 3y² − z² ≤ 0", {{0, 0, 0, 2}, {0, 1, 1, 6}, {0, 2, 2, -2}}, false, 4},
      {"x² + y² ≤ w", {{0, 0, 0, 2}, {0, 1, 1, 2}}, true, -2},
      {"x² + 2y² ≤ 1", {{0, 0, 0, 2}, {0, 1, 1, 4}}, false, 1},
      {"x² − y² − z² ≤ 0", {{0, 0, 0, 2}, {0, 1, 1, -2}, {0, 2, 2, -2}}, false, 0},
      {"x² + 2uv ≤ 0", {{0, 0, 0, 2}, {0, 3, 4, 2}}, false, 0},
      {"x² − 2uv ≤ w", {{0, 0, 0, 2}, {0, 3, 4, -2}}, true, 0},
      {"x² − y² − 2uv ≤ 0", {{0, 0, 0, 2}, {0, 1, 1, -2}, {0, 3, 4, -2}}, false, 0},
      {"x² − 2uv − 2xy ≤ 0", {{0, 0, 0, 2}, {0, 3, 4, -2}, {0, 0, 1, -2}}, false, 0},
  };
  int expectedCount = 0;
  for (const Case& c : cases)
    if (c.kind != 0) ++expectedCount;

  int rc = -1;
  QuorvEnv* env = QVcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &rc);
  // One row per case; column 5 enters the rows whose form has linear entries.
  TinyLp lp;
  std::vector<std::pair<int, double>> linearEntries;
  for (size_t r = 0; r < cases.size(); ++r) {
    lp.row('L', 0);
    if (cases[r].linear) linearEntries.push_back({static_cast<int>(r), -1.0});
  }
  for (int j = 0; j < 5; ++j) lp.col(0, -kInf, kInf, {});
  lp.col(0, 0, kInf, linearEntries);
  ASSERT_EQ(tiny_lp_load(model, lp), 0);
  std::vector<int> rows, cols1, cols2;
  std::vector<double> coef;
  for (size_t r = 0; r < cases.size(); ++r) {
    for (const Term& t : cases[r].terms) {
      rows.push_back(static_cast<int>(r));
      cols1.push_back(t.i);
      cols2.push_back(t.j);
      coef.push_back(t.c);
    }
  }
  ASSERT_EQ(QVloadQCData(model, static_cast<int>(coef.size()), rows.data(), cols1.data(),
                         cols2.data(), coef.data()),
            0);
  derov4_classify_qc_cones(model);
  ASSERT_EQ(model->numQcRows, static_cast<int>(cases.size()));
  for (size_t r = 0; r < cases.size(); ++r)
    EXPECT_EQ(model->qcConeKinds[r], cases[r].kind) << cases[r].form;
  EXPECT_EQ(model->qcConeRows, expectedCount);

  // The classification runs once per store; a new store is classified anew.
  model->qcConeKinds[0] = 99;
  derov4_classify_qc_cones(model);
  EXPECT_EQ(model->qcConeKinds[0], 99);
  const int row0[] = {0};
  const int col0[] = {0};
  const double plus[] = {2};
  ASSERT_EQ(QVloadQCData(model, 1, row0, col0, col0, plus), 0);
  derov4_classify_qc_cones(model);
  EXPECT_EQ(model->qcConeKinds[0], -1);
  EXPECT_EQ(model->qcConeRows, 1);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
}

}  // namespace
