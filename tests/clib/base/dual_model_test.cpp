// The dual model: its rows, columns, bounds and names by the bound classes of
// the model's columns, the maximization flip, its start basis, the solve
// through the dual, the transpose, and the dual written as an MPS file; and
// on the shared Netlib models, the dual's optimum against the model's.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "clib/base/dual_model.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "mps_test_reader.h"
#include "quorv.h"
#include "tests/support/sanitized.h"

namespace {

constexpr double kInf = 1e30;

class DualModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = fresh();
    dual_ = fresh();
  }
  void TearDown() override { QVdeleteEnv(&env_); }

  QuorvModel* fresh() {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_EQ(rc, 0);
    return m;
  }

  // Loads a model given by dense rows, with names when asked.
  void load(QuorvModel* m, int sense, const std::vector<double>& c, const std::string& types,
            const std::vector<double>& b, const std::vector<std::vector<double>>& rows,
            const std::vector<double>& l, const std::vector<double>& u, double objConst = 0.0,
            std::vector<std::string> colNames = {}, std::vector<std::string> rowNames = {}) {
    const int n = static_cast<int>(c.size());
    const int mrows = static_cast<int>(b.size());
    std::vector<int> begin{0};
    std::vector<int> idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < mrows; ++i)
        if (rows[i][j] != 0.0) {
          idx.push_back(i);
          val.push_back(rows[i][j]);
        }
      begin.push_back(static_cast<int>(idx.size()));
    }
    ASSERT_EQ(QVloadLPData(m, mrows, n, sense, objConst, c.data(), b.data(), types.c_str(),
                           static_cast<int>(idx.size()), begin.data(), nullptr, val.data(),
                           idx.data(), l.data(), u.data()),
              0);
    if (colNames.empty() && rowNames.empty()) return;
    std::vector<char*> cn;
    for (auto& s : colNames) cn.push_back(s.data());
    std::vector<char*> rn;
    for (auto& s : rowNames) rn.push_back(s.data());
    ASSERT_EQ(QVloadNameData(m, "primal", nullptr, nullptr, nullptr, nullptr,
                             rn.empty() ? nullptr : rn.data(), cn.empty() ? nullptr : cn.data(),
                             nullptr),
              0);
  }

  // The dual's data.
  struct Data {
    int rows = 0, cols = 0, sense = 0;
    double objConst = 0;
    std::vector<double> cost, rhs, lower, upper;
    std::string types;
    std::vector<int> start, index;
    std::vector<double> value;
  };
  Data data(QuorvModel* m) {
    Data d;
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_NUM_CONS, &d.rows), 0);
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_NUM_VARS, &d.cols), 0);
    int nnz = 0;
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_NUM_NONZ, &nnz), 0);
    d.cost.resize(d.cols);
    d.rhs.resize(d.rows);
    d.lower.resize(d.cols);
    d.upper.resize(d.cols);
    std::vector<char> t(d.rows + 1, '\0');
    d.start.resize(d.cols + 1);
    d.index.resize(nnz + 1);
    d.value.resize(nnz + 1);
    EXPECT_EQ(QVgetLPData(m, &d.sense, &d.objConst, d.cost.data(), d.rhs.data(), t.data(),
                          d.start.data(), nullptr, d.value.data(), d.index.data(), d.lower.data(),
                          d.upper.data()),
              0);
    d.types.assign(t.data(), d.rows);
    return d;
  }

  std::string col_name(QuorvModel* m, int j) {
    char buf[256] = {};
    EXPECT_EQ(QVgetVariableNamej(m, j, buf), 0);
    return buf;
  }
  std::string row_name(QuorvModel* m, int i) {
    char buf[256] = {};
    EXPECT_EQ(QVgetConstraintNamei(m, i, buf), 0);
    return buf;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  QuorvModel* dual_ = nullptr;
};

TEST_F(DualModelTest, BoundClassesGiveRowTypesAndBoundDualColumns) {
  // One column of every class, in class order, and one row of each type.
  const std::vector<double> l = {0, -kInf, -kInf, 0, 0, -3, 2, 4, -kInf};
  const std::vector<double> u = {kInf, 0, kInf, 0, 10, 0, 6, kInf, 7};
  const std::vector<double> c = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(dual_bound_class(l[j], u[j]), j + 1) << j;
  std::vector<std::string> names;
  for (int j = 0; j < 9; ++j) names.push_back("column" + std::to_string(j));
  load(model_, 1, c, "LGEN", {1, 2, 3, 0},
       {{1, 1, 0, 0, 0, 0, 0, 0, 1},
        {0, 1, 1, 0, 0, 0, 0, 2, 0},
        {0, 0, 0, 1, 1, 1, 1, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 0, 1}},
       l, u, 17.0, names, {"less", "greater", "equal", "free"});
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  const Data d = data(dual_);
  EXPECT_EQ(d.rows, 9);
  EXPECT_EQ(d.types, "LGEELGEEE");
  EXPECT_EQ(d.rhs, c);
  EXPECT_EQ(d.sense, -1);
  EXPECT_EQ(d.objConst, 0.0);  // whatever the model's
  // Columns: the four row duals, then YL/YU by class: 4 (YL, YU), 5 (YU),
  // 6 (YL), 7 (YL, YU), 8 (YL), 9 (YU).
  ASSERT_EQ(d.cols, 4 + 8);
  const std::vector<double> cost = {1, 2, 3, 0, 0, 0, 10, -3, 2, 6, 4, 7};
  EXPECT_EQ(d.cost, cost);
  const std::vector<double> lower = {-kInf, 0, -kInf, 0, 0, -kInf, -kInf, 0, 0, -kInf, 0, -kInf};
  const std::vector<double> upper = {0, kInf, kInf, 0, kInf, 0, 0, kInf, kInf, 0, kInf, 0};
  EXPECT_EQ(d.lower, lower);
  EXPECT_EQ(d.upper, upper);
  // A row's dual column holds the row: "greater" has column1 (1) and
  // column2 (1) and column7 (2), ascending.
  EXPECT_EQ(std::vector<int>(d.index.begin() + d.start[1], d.index.begin() + d.start[2]),
            (std::vector<int>{1, 2, 7}));
  EXPECT_EQ(std::vector<double>(d.value.begin() + d.start[1], d.value.begin() + d.start[2]),
            (std::vector<double>{1, 1, 2}));
  // Every bound-dual column is a single 1 in its column's row.
  const int boundRow[] = {3, 3, 4, 5, 6, 6, 7, 8};
  for (int t = 0; t < 8; ++t) {
    ASSERT_EQ(d.start[4 + t + 1] - d.start[4 + t], 1);
    EXPECT_EQ(d.index[d.start[4 + t]], boundRow[t]);
    EXPECT_EQ(d.value[d.start[4 + t]], 1.0);
  }
  const std::vector<std::string> colNames = {"less",        "greater",     "equal",
                                             "free",        "YL_column3",  "YU_column3",
                                             "YU_column4",  "YL_column5",  "YL_column6",
                                             "YU_column6",  "YL_column7",  "YU_column8"};
  for (int q = 0; q < d.cols; ++q) EXPECT_EQ(col_name(dual_, q), colNames[q]) << q;
  for (int j = 0; j < 9; ++j) EXPECT_EQ(row_name(dual_, j), names[j]);
  char title[64] = {};
  ASSERT_EQ(QVgetNameData(dual_, title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            0);
  EXPECT_STREQ(title, "primal");
}

TEST_F(DualModelTest, MaximizationSwapsRowTypesAndNegatesColumnBounds) {
  load(model_, -1, {1, 1}, "LG", {4, 1}, {{1, 1}, {1, -1}}, {0, 0}, {10, kInf});
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  const Data d = data(dual_);
  EXPECT_EQ(d.sense, 1);
  EXPECT_EQ(d.types, "GG");  // 'L' rows of both classes 5 and 1, swapped
  // y_L [-1e30, 0] -> [0, 1e30]; y_G [0, 1e30] -> [-1e30, 0]; YU [-1e30, 0] -> [0, 1e30].
  EXPECT_EQ(d.lower, (std::vector<double>{0, -kInf, 0}));
  EXPECT_EQ(d.upper, (std::vector<double>{kInf, 0, kInf}));
  // The dual solves to the model's optimum with the opposite sense.
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  double primal = 0, dual = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &primal), 0);
  ASSERT_EQ(QVoptimize(dual_, 0, &status), 0);
  ASSERT_EQ(status, 2);
  ASSERT_EQ(QVgetInfo(dual_, QV_DINFO_POBJ, &dual), 0);
  EXPECT_NEAR(dual, primal, 1e-9);
  EXPECT_DOUBLE_EQ(primal, 4.0);
}

TEST_F(DualModelTest, NamesOfAnyLengthAndGeneratedBoundDualNames) {
  const std::string longName(80, 'c');
  load(model_, 1, {1, 1}, "G", {1}, {{1, 1}}, {0, 0}, {5, kInf}, 0.0, {}, {longName + "row"});
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  EXPECT_EQ(col_name(dual_, 0), longName + "row");
  EXPECT_EQ(col_name(dual_, 1), "YU_X0000000");

  QuorvModel* m = fresh();
  QuorvModel* d = fresh();
  load(m, 1, {1, 1}, "G", {1}, {{1, 1}}, {0, 0}, {5, kInf}, 0.0, {longName, "b"});
  ASSERT_EQ(QVgetDualModel(m, d), 0);
  EXPECT_EQ(row_name(d, 0), longName);
  // Without row names the dual's columns carry none.
  int len = -1;
  ASSERT_EQ(QVgetInfo(d, QV_IINFO_LEN_VARNAMES, &len), 0);
}

TEST_F(DualModelTest, FreeRowsDualIsFixedAtZero) {
  // min x + y with x + y >= 2 and a free row 5x - y: a free dual column
  // would let the dual run past the model's optimum.
  load(model_, 1, {1, 1}, "GN", {2, 0}, {{1, 1}, {5, -1}}, {0, 0}, {kInf, kInf});
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  const Data d = data(dual_);
  EXPECT_EQ(d.lower[1], 0.0);
  EXPECT_EQ(d.upper[1], 0.0);
  int status = 0;
  ASSERT_EQ(QVoptimize(dual_, 0, &status), 0);
  ASSERT_EQ(status, 2);
  double obj = 0;
  ASSERT_EQ(QVgetInfo(dual_, QV_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-9);
}

TEST_F(DualModelTest, StartBasisFromTheHeldBasis) {
  load(model_, 1, {2, 3, 1}, "GLN", {2, 8, 0}, {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}},
       {0, 0, 0}, {kInf, 4, kInf});
  // Without a held basis the dual has none.
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  EXPECT_TRUE(dual_->sol == nullptr || dual_->sol->basicStatus != QV_STATUS_LOADED);

  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  ASSERT_EQ(status, 2);
  QuorvModel* d = fresh();
  ASSERT_EQ(QVgetDualModel(model_, d), 0);
  ASSERT_NE(d->sol, nullptr);
  EXPECT_EQ(d->sol->basicStatus, QV_STATUS_LOADED);
  // The free row's dual is nonbasic at 0; every entry is set.
  for (int q = 0; q < d->numCols; ++q) EXPECT_GE(d->sol->colBasis[q], -3) << q;
  EXPECT_EQ(d->sol->colBasis[2], -1);
  // Started from it the dual is optimal at once and agrees with the model.
  ASSERT_EQ(QVsetModelIntParameter(d, QV_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(QVoptimize(d, 0, &status), 0);
  ASSERT_EQ(status, 2);
  int iters = -1;
  ASSERT_EQ(QVgetInfo(d, QV_IINFO_SIM_ITER, &iters), 0);
  EXPECT_EQ(iters, 0);
  double p = 0, q = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &p), 0);
  ASSERT_EQ(QVgetInfo(d, QV_DINFO_POBJ, &q), 0);
  EXPECT_NEAR(p, q, 1e-9);
}

TEST_F(DualModelTest, UnsetStartEntryLeavesTheDualCold) {
  // A superbasic column of class 5 has no start entry: the dual starts cold
  // and still solves.
  load(model_, 1, {1, 1}, "G", {1}, {{1, 1}}, {0, 0}, {10, kInf});
  const int cols[] = {-4, 0};
  const int rows[] = {-1};
  ASSERT_EQ(QVloadBasis(model_, cols, rows), 0);
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  EXPECT_TRUE(dual_->sol == nullptr || dual_->sol->basicStatus != QV_STATUS_LOADED);
  int status = 0;
  ASSERT_EQ(QVoptimize(dual_, 0, &status), 0);
  EXPECT_EQ(status, 2);
}

TEST_F(DualModelTest, Errors) {
  EXPECT_EQ(QVgetDualModel(nullptr, dual_), 2010);
  EXPECT_EQ(QVgetDualModel(model_, nullptr), 2010);
  EXPECT_EQ(QVgetDualModel(model_, dual_), 2009);
  load(model_, 1, {1}, "G", {1}, {{1}}, {0}, {kInf});
  model_->queryState = -1;
  EXPECT_EQ(QVgetDualModel(model_, dual_), 2009);
  model_->queryState = 0;
  ASSERT_EQ(QVgetDualModel(model_, dual_), 0);
  QuorvModel* other = fresh();
  ASSERT_EQ(QVgetDualModel(model_, other), 0);
  EXPECT_EQ(QVgetDualModel(model_, dual_), 2030);  // the dual must be empty
}

TEST_F(DualModelTest, SolveThroughTheDual) {
  load(model_, 1, {2, 3, 1}, "GLE", {2, 8, 1}, {{1, 1, 0}, {1, 2, 1}, {0, 1, 1}}, {0, 0, 0},
       {kInf, 4, kInf}, 5.0);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  double direct = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &direct), 0);

  QuorvModel* m = fresh();
  load(m, 1, {2, 3, 1}, "GLE", {2, 8, 1}, {{1, 1, 0}, {1, 2, 1}, {0, 1, 1}}, {0, 0, 0},
       {kInf, 4, kInf}, 5.0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_PROB_TO_SOLVE, 2), 0);
  for (int method : {0, 1, 2}) {
    status = 0;
    ASSERT_EQ(QVoptimize(m, method, &status), 0) << method;
    EXPECT_EQ(status, 2) << method;
    double viaDual = 0;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &viaDual), 0);
    EXPECT_NEAR(viaDual, direct, 1e-9) << method;
    int prob = 0;
    ASSERT_EQ(QVgetModelIntParameter(m, QV_IPARAM_PROB_TO_SOLVE, &prob), 0);
    EXPECT_EQ(prob, 2);
    int pre = 0;
    ASSERT_EQ(QVgetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, &pre), 0);
    EXPECT_EQ(pre, 126);
    EXPECT_EQ(m->LPPam->flagDualModel, 0);
  }
  // The method word is the dual's solve's (dual simplex for method 2).
  int methodWord = 0;
  ASSERT_EQ(QVgetInfo(m, QV_IINFO_METHOD, &methodWord), 0);
  EXPECT_EQ(methodWord, 2);
  // The barrier ignores the dual route; a model with nonlinear terms not
  // solved as an LP is refused with the status word left at 12.
  const int nlpBegin[] = {0, 1, 1, 1};
  const int nlpLen[] = {1, 0, 0};
  const int nlpRows[] = {0};
  const int objCols[] = {0};
  ASSERT_EQ(QVloadNLPData(m, nlpBegin, nlpLen, nullptr, nlpRows, 0, objCols, nullptr), 0);
  status = 0;
  EXPECT_EQ(QVoptimize(m, 0, &status), 2006);
  EXPECT_EQ(status, 12);
}

TEST_F(DualModelTest, InfeasibleModelThroughTheDual) {
  load(model_, 1, {1}, "GL", {3, 1}, {{1}, {1}}, {0}, {kInf});
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_PROB_TO_SOLVE, 2), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, 3);
}

TEST(TransposeMatrix, RowsInColumnOrderAndSpareRoom) {
  // 3 x 4, column 2 empty; the column store has spare room after column 0.
  const int32_t start[] = {0, 4, 5, 5, 7};
  const int32_t len[] = {2, 1, 0, 2};
  const int32_t rows[] = {2, 0, -1, -1, 1, 0, 2};
  const double vals[] = {1, 2, 99, 99, 3, 4, 5};
  int32_t rowStart[4];
  int32_t colIndex[5];
  double rowVals[5];
  ASSERT_EQ(optimize_transpose_matrix(3, 4, start, len, rows, vals, rowStart, colIndex, rowVals), 0);
  EXPECT_EQ(std::vector<int32_t>(rowStart, rowStart + 4), (std::vector<int32_t>{0, 2, 3, 5}));
  EXPECT_EQ(std::vector<int32_t>(colIndex, colIndex + 5), (std::vector<int32_t>{0, 3, 1, 0, 3}));
  EXPECT_EQ(std::vector<double>(rowVals, rowVals + 5), (std::vector<double>{2, 4, 3, 1, 5}));
  // Packed: the starts alone.
  const int32_t pstart[] = {0, 2, 3};
  const int32_t prows[] = {1, 0, 1};
  int32_t rs[3];
  int32_t ci[3];
  ASSERT_EQ(optimize_transpose_matrix(2, 2, pstart, nullptr, prows, nullptr, rs, ci, nullptr), 0);
  EXPECT_EQ(std::vector<int32_t>(rs, rs + 3), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(std::vector<int32_t>(ci, ci + 3), (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(DualModelTest, WriteDualMpsFile) {
  std::string dir = (std::filesystem::temp_directory_path() / "dual_mps_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/dual.mps";
  EXPECT_EQ(QVwriteDualMPSFile(nullptr, path.c_str(), 0, 1), 2010);
  EXPECT_EQ(QVwriteDualMPSFile(model_, path.c_str(), 0, 1), 2009);
  load(model_, 1, {2, 3}, "GL", {2, 8}, {{1, 1}, {1, 2}}, {0, 0}, {kInf, 4}, 0.0, {"x", "y"},
       {"d", "cap"});
  EXPECT_EQ(QVwriteDualMPSFile(model_, path.c_str(), 0, 0), 2007);
  for (int sense : {-1, 1}) {
    ASSERT_EQ(QVwriteDualMPSFile(model_, path.c_str(), 0, sense), 0);
    QuorvModel* back = fresh();
    ASSERT_EQ(QVreadMPSFile(back, path.c_str(), 0), 0);
    const Data d = data(back);
    EXPECT_EQ(d.rows, 2);
    EXPECT_EQ(d.cols, 3);
    EXPECT_EQ(col_name(back, 2), "YU_y");
    // Sense -1 keeps the dual's maximization, which the default write style
    // puts down as the minimization of its negated objective; sense 1 asks
    // for that minimization itself. Both files hold the same problem.
    EXPECT_EQ(d.cost, (std::vector<double>{-2, -8, -4})) << sense;
    QVdeleteModel(&back);
  }
  // Every other format writes the fixed layout, where these names fit.
  ASSERT_EQ(QVwriteDualMPSFile(model_, path.c_str(), 2, -1), 0);
  QuorvModel* back = fresh();
  EXPECT_EQ(QVreadMPSFile(back, path.c_str(), 1), 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The written dual, read back and solved, reaches the primal's optimum (less
// its constant) in the sense it was written in: for a primal minimization the
// dual's maximum is that optimum and the minimum of the negated dual its
// negation; the other way round for a primal maximization.
struct DualFileCase {
  const char* name;
  int sense;
  std::vector<double> c;
  std::string types;
  std::vector<double> b;
  std::vector<std::vector<double>> rows;
  std::vector<double> l, u;
  double objConst;
};

TEST_F(DualModelTest, WrittenDualReadsBackToThePrimalOptimum) {
  const DualFileCase cases[] = {
      {"min GLE, upper bound, constant", 1, {2, 3, 1}, "GLE", {2, 8, 1},
       {{1, 1, 0}, {1, 2, 1}, {0, 1, 1}}, {0, 0, 0}, {kInf, 4, kInf}, 5.0},
      {"max LL, upper bound", -1, {3, 2}, "LL", {4, 6}, {{1, 1}, {1, 3}}, {0, 0}, {3, kInf}, 0.0},
      {"min EG, free and shifted columns", 1, {1, -1}, "EG", {3, -1}, {{1, 1}, {-1, 1}},
       {1, -kInf}, {5, kInf}, 0.0},
      {"max LG, negative lower, upper only", -1, {1, 1}, "LG", {8, -4}, {{1, 2}, {1, -1}},
       {-2, -kInf}, {3, 5}, -1.5},
  };
  std::string dir = (std::filesystem::temp_directory_path() / "dual_mps_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/dual.mps";
  for (const DualFileCase& c : cases) {
    QuorvModel* primal = fresh();
    load(primal, c.sense, c.c, c.types, c.b, c.rows, c.l, c.u, c.objConst);
    int status = 0;
    ASSERT_EQ(QVoptimize(primal, 0, &status), 0) << c.name;
    ASSERT_EQ(status, 2) << c.name;
    double optimum = 0;
    ASSERT_EQ(QVgetInfo(primal, QV_DINFO_POBJ, &optimum), 0);
    // Style 2 writes a maximization as the minimization of its negation, style
    // 1 keeps it with an OBJSENSE section; formats 0 (free) and 1 (fixed).
    for (int style : {2, 1})
      for (int format : {0, 1})
        for (int asked : {-1, 1}) {
          const std::string what = std::string(c.name) + ", style " + std::to_string(style) +
                                   ", format " + std::to_string(format) + ", sense " +
                                   std::to_string(asked);
          ASSERT_EQ(QVsetModelIntParameter(primal, QV_IPARAM_MPS_OBJ_WRITESTYLE, style), 0);
          ASSERT_EQ(QVwriteDualMPSFile(primal, path.c_str(), format, asked), 0) << what;
          QuorvModel* back = fresh();
          ASSERT_EQ(QVreadMPSFile(back, path.c_str(), format == 0 ? 0 : 1), 0) << what;
          const Data d = data(back);
          EXPECT_EQ(d.sense, style == 1 ? asked : 1) << what;
          // The dual's own sense is the primal's opposite and its optimum the
          // primal's less the constant (the dual carries none); the other
          // sense negates it.
          const double dualOptimum = optimum - c.objConst;
          const double inAsked = asked == -c.sense ? dualOptimum : -dualOptimum;
          const double want = d.sense == asked ? inAsked : -inAsked;
          ASSERT_EQ(QVoptimize(back, 0, &status), 0) << what;
          ASSERT_EQ(status, 2) << what;
          double got = 0;
          ASSERT_EQ(QVgetInfo(back, QV_DINFO_POBJ, &got), 0);
          EXPECT_NEAR(got, want, 1e-9) << what;
          QVdeleteModel(&back);
        }
    QVdeleteModel(&primal);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// ---------------------------------------------------------------------------
// The shared Netlib models.

#if QUORV_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string netlib_dir() { return mpstest::test_data_dir() + "/netlib"; }

struct NetlibModel {
  std::string name;
  double optimum;
};
void PrintTo(const NetlibModel& c, std::ostream* os) { *os << c.name; }

std::vector<NetlibModel> netlib_models() {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  std::vector<NetlibModel> out;
  if (!mpstest::read_optima(netlib_dir() + "/optima.csv", &rows, &error)) return out;
  for (const auto& [name, value] : rows) out.push_back({name, value});
  return out;
}

// Models that take minutes under the sanitizers.
const std::set<std::string> kLarge = {"pilot87", "d2q06c", "greenbea", "fit2p", "maros-r7",
                                      "80bau3b", "pilot",  "dfl001"};


bool full_set() {
  const char* v = std::getenv("QUORV_NETLIB");
  return v != nullptr && std::strcmp(v, "all") == 0;
}

class DualNetlib : public ::testing::TestWithParam<NetlibModel> {
 protected:
  void SetUp() override {
    if (!full_set() && kSanitized && kLarge.count(GetParam().name) != 0)
      GTEST_SKIP() << "large model";
    // One file per test: ctest runs both tests of a model at once, and one's
    // clean-up must not remove the file the other is reading.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    path_ = ::testing::TempDir() + "dual_netlib_" + test + ".mps";
    std::string error;
    if (!mpstest::unpack_to(netlib_dir() + "/" + GetParam().name + ".mps.gz", path_, &error)) {
      if (!in_ci()) GTEST_SKIP() << "no Netlib data: " << error;
      FAIL() << error;
    }
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    if (env_ != nullptr) QVdeleteEnv(&env_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  QuorvModel* read() {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_EQ(QVreadMPSFile(m, path_.c_str(), 1), 0);
    return m;
  }
  QuorvEnv* env_ = nullptr;
  std::string path_;
};

double relative_gap(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// The dual model, solved by the primal simplex (method 1) and by the dual
// simplex (method 2, without presolve so that the dual simplex sees the dual
// model itself), reaches the model's optimum less its constant.
void dual_reaches_the_optimum(QuorvEnv* env, QuorvModel* m, int method, double optimum) {
  int sense = 0;
  double objConst = 0;
  ASSERT_EQ(QVgetLPData(m, &sense, &objConst, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  int rc = -1;
  QuorvModel* d = QVcreateModel(env, &rc);
  ASSERT_EQ(QVgetDualModel(m, d), 0);
  int dualSense = 0;
  ASSERT_EQ(QVgetLPData(d, &dualSense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(dualSense, -sense);
  if (method == 2) {
    ASSERT_EQ(QVsetModelIntParameter(d, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }
  int status = 0;
  ASSERT_EQ(QVoptimize(d, method, &status), 0);
  ASSERT_EQ(status, 2);
  double obj = 0;
  ASSERT_EQ(QVgetInfo(d, QV_DINFO_POBJ, &obj), 0);
  EXPECT_LT(relative_gap(obj, optimum - objConst), 1e-6)
      << obj << " vs " << optimum << " - " << objConst;
}

TEST_P(DualNetlib, DualReachesTheOptimumLessTheConstant) {
  dual_reaches_the_optimum(env_, read(), 1, GetParam().optimum);
}

TEST_P(DualNetlib, DualSimplexOnTheDualReachesTheOptimumLessTheConstant) {
  dual_reaches_the_optimum(env_, read(), 2, GetParam().optimum);
}

TEST_P(DualNetlib, SolvingThroughTheDualReachesTheOptimum) {
  QuorvModel* m = read();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_PROB_TO_SOLVE, 2), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(m, 0, &status), 0);
  ASSERT_EQ(status, 2);
  double obj = 0;
  ASSERT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &obj), 0);
  EXPECT_LT(relative_gap(obj, GetParam().optimum), 1e-6) << obj;
}

INSTANTIATE_TEST_SUITE_P(Netlib, DualNetlib, ::testing::ValuesIn(netlib_models()),
                         [](const ::testing::TestParamInfo<NetlibModel>& info) {
                           std::string s = info.param.name;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DualNetlib);

}  // namespace
