// Power-of-two scaling of the simplex work object: the factors of the
// geometric and equilibration passes, their stop rules and log lines, the
// integer column floor of the solvers' working models, the objective scale
// and the big-M that follows the costs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// A dense LP, row-major; zeros are not stored.
struct DenseLp {
  int32_t m = 0;
  int32_t n = 0;
  std::vector<double> a;
  std::vector<double> cost;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> rhs;
  std::string sense;

  std::vector<int32_t> starts;
  std::vector<int32_t> rows;
  std::vector<double> values;

  void pack() {
    starts = {0};
    rows.clear();
    values.clear();
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < m; ++i) {
        const double v = a[static_cast<size_t>(i) * n + j];
        if (v == 0.0) continue;
        rows.push_back(i);
        values.push_back(v);
      }
      starts.push_back(static_cast<int32_t>(rows.size()));
    }
    if (lower.empty()) lower.assign(static_cast<size_t>(n), 0.0);
    if (upper.empty()) upper.assign(static_cast<size_t>(n), kInf);
    if (rhs.empty()) rhs.assign(static_cast<size_t>(m), 1.0);
    if (cost.empty()) cost.assign(static_cast<size_t>(n), 1.0);
    if (sense.empty()) sense.assign(static_cast<size_t>(m), 'L');
  }
};

// One row of the given entries, rows only or columns only.
DenseLp one_row(std::vector<double> entries) {
  DenseLp lp;
  lp.m = 1;
  lp.n = static_cast<int32_t>(entries.size());
  lp.a = std::move(entries);
  lp.pack();
  return lp;
}

// The column store of a dense LP, released at the end of the scope.
class Store {
 public:
  explicit Store(const DenseLp& lp) {
    EXPECT_EQ(spx_cols_build(&m_, lp.m, lp.n, lp.starts.data(), lp.rows.data(),
                             lp.values.data()),
              0);
  }
  ~Store() { spx_matrix_free(&m_); }
  SpxMatrix* get() { return m_; }
  double at(int32_t j, int32_t k) const { return m_->vec[j].value[k]; }

 private:
  SpxMatrix* m_ = nullptr;
};

bool power_of_two(double x) {
  int e = 0;
  return x > 0 && std::frexp(x, &e) == 0.5;
}

class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Runs spx_scale_matrix on a copy of the LP's data.
  struct Result {
    int rc = 0;
    double* rowScale = nullptr;
    double* colScale = nullptr;
    double objScale = 0.0;
    double ratio = 0.0;
    std::vector<double> lower, upper, rhs, cost;
    std::string out;
    ~Result() {
      mem_release(&rowScale);
      mem_release(&colScale);
    }
  };
  void scale(DenseLp& lp, Store& store, int rows, int cols, Result* r, int printLevel = 0) {
    r->lower = lp.lower;
    r->upper = lp.upper;
    r->rhs = lp.rhs;
    r->cost = lp.cost;
    testing::internal::CaptureStdout();
    r->rc = spx_scale_matrix(lp.m, lp.n, store.get(), r->lower.data(), r->upper.data(),
                             r->rhs.data(), r->cost.data(), &r->rowScale, &r->colScale,
                             &r->objScale, kInf, printLevel, rows, cols, &r->ratio, model_);
    r->out = testing::internal::GetCapturedStdout();
  }

  SimplexWork* build(const DenseLp& lp, int scaleMode) {
    int32_t mode = scaleMode;
    EXPECT_EQ(QVsetModelParameter(model_, QV_IPARAM_SPLEX_SCALE, &mode), 0);
    return spx_new_work(model_, 1, lp.m, lp.n, lp.cost.data(), 0.0, lp.starts.data(), nullptr,
                        lp.rows.data(), lp.values.data(), lp.rhs.data(), lp.lower.data(),
                        lp.upper.data(), lp.sense.c_str());
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------- factors

// A row's geometric factor brings sqrt(max x min) near 1; its equilibration
// factor then brings the largest magnitude into [1, 2].
TEST_F(ScaleTest, RowFactors) {
  const struct {
    std::vector<double> row;
    double scale;
  } cases[] = {
      {{1000, 1000}, 2.0 / 1024},  // sqrt(p) = 1000: factor 2/1024
      {{-1000, 1000}, 2.0 / 1024},
      {{0.001, 0.001}, 1024},
      {{3, 3}, 0.5},
      {{5, 5}, 0.25},
      {{2, 2}, 1},
      {{1, 1}, 1},
      {{0.5, 0.5}, 2},
      {{0.3, 0.3}, 4},
      {{1, 4}, 0.5},     // geometric 1, equilibration 1/2
      {{1, 16}, 0.125},  // geometric 1/2, equilibration 1/4
  };
  for (const auto& c : cases) {
    DenseLp lp = one_row(c.row);
    Store store(lp);
    Result r;
    scale(lp, store, 1, 0, &r);
    ASSERT_EQ(r.rc, 0);
    ASSERT_NE(r.rowScale, nullptr);
    EXPECT_EQ(r.colScale, nullptr);
    EXPECT_EQ(r.rowScale[0], c.scale) << c.row[0] << " " << c.row[1];
    for (int32_t j = 0; j < lp.n; ++j) EXPECT_EQ(store.at(j, 0), c.row[j] * c.scale);
    EXPECT_EQ(r.rhs[0], c.scale);
  }
}

// The passes and their log lines: one geometric line per pass begun, then
// the equilibration line; nothing at print level 0.
TEST_F(ScaleTest, PassesAndLogLines) {
  const std::string ones = "scaling (geometric): maxc / minc = 1.000e+00\n";
  const std::string eqOnes = "scaling (equilibra): maxc / minc = 1.000e+00\n\n";
  const struct {
    const char* name;
    int32_t m, n;
    std::vector<double> a;
    int rows, cols, print;
    std::string out;
    double ratio;
  } cases[] = {
      // No factor other than 1: the first pass changes nothing and ends.
      {"all ones", 2, 2, {1, 1, 1, 1}, 1, 1, 1, ones + eqOnes, 1},
      // Every row changes; the second pass finds no gain and ends.
      {"all 1000", 2, 2, {1000, 1000, 1000, 1000}, 1, 1, 1, ones + ones + eqOnes, 1},
      // Rows only: a single pass.
      {"rows only", 2, 2, {1000, 1000, 1000, 1000}, 1, 0, 1, ones + eqOnes, 1},
      // Row factor 1/8, column factors 1 and 1/8 leave (1, 1.5625); the second
      // pass changes nothing more.
      {"ratio 100", 1, 2, {1, 100}, 1, 1, 1,
       "scaling (geometric): maxc / minc = 1.000e+02\n"
       "scaling (geometric): maxc / minc = 1.562e+00\n"
       "scaling (equilibra): maxc / minc = 1.562e+00\n\n",
       100},
      {"silent", 1, 2, {1, 100}, 1, 1, 0, "", 100},
  };
  for (const auto& c : cases) {
    DenseLp lp;
    lp.m = c.m;
    lp.n = c.n;
    lp.a = c.a;
    lp.pack();
    Store store(lp);
    Result r;
    scale(lp, store, c.rows, c.cols, &r, c.print);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.ratio, c.ratio) << c.name;
  }
}

// On the MIP search's working models an integer column of short range is not
// scaled below 1/64; a column of entries 1000 would otherwise get 1/512.
TEST_F(ScaleTest, IntegerColumnFloorOnWorkingModels) {
  const double c1[] = {1};
  const double b1[] = {1};
  const int s1[] = {0, 1};
  const int r1[] = {0};
  const double a1[] = {1};
  ASSERT_EQ(QVloadLPData(model_, 1, 1, 1, 0.0, c1, b1, "L", 1, s1, nullptr, a1, r1, nullptr,
                         nullptr),
            0);
  const struct {
    int inner;
    char type;
    double lo, up;
    int bound;
    double scale;
  } cases[] = {
      {1, 'I', 0, 10, 10000, 1.0 / 64}, {1, 'B', 0, 1, 10000, 1.0 / 64},
      {0, 'I', 0, 10, 10000, 1.0 / 512}, {1, 'C', 0, 10, 10000, 1.0 / 512},
      {1, 'I', 0, kInf, 10000, 1.0 / 512}, {1, 'I', 0, 20000, 10000, 1.0 / 512},
      {1, 'I', 0, 10, -1, 1.0 / 512},
  };
  for (const auto& c : cases) {
    const char types[2] = {c.type, 0};
    ASSERT_EQ(QVloadVarType(model_, types), 0);
    model_->LPPam->flagInnerModel = c.inner;
    model_->MIPPam->scalingBound = c.bound;
    DenseLp lp = one_row({1000});
    lp.lower = {c.lo};
    lp.upper = {c.up};
    Store store(lp);
    Result r;
    scale(lp, store, 0, 1, &r);
    EXPECT_EQ(r.rowScale, nullptr);
    ASSERT_NE(r.colScale, nullptr);
    EXPECT_EQ(r.colScale[0], c.scale) << c.inner << c.type << " " << c.up << " " << c.bound;
    EXPECT_EQ(store.at(0, 0), 1000 * c.scale);
    if (c.up < kInf) {
      EXPECT_EQ(r.upper[0], c.up / c.scale);
    }
  }
}

// The objective's own factor: the equilibration factor of the largest cost,
// not applied at 1e-6 or below, and left to the caller (result 1) when the
// costs span more than 1e8.
TEST_F(ScaleTest, ObjectiveFactor) {
  const struct {
    std::vector<double> cost;
    int rc;
    double objScale;
  } cases[] = {
      {{3, 3}, 0, 0.5},  {{0.1, 0.05}, 0, 16}, {{0, 0}, 0, 1},
      {{1e7, 1}, 0, 1},  // 2/2^24 is below 1e-6
      {{1, 1e-9}, 1, 1},
  };
  for (const auto& c : cases) {
    DenseLp lp = one_row(std::vector<double>(c.cost.size(), 1.0));
    lp.cost = c.cost;
    Store store(lp);
    Result r;
    scale(lp, store, 1, 1, &r);
    EXPECT_EQ(r.rc, c.rc) << c.cost[0];
    EXPECT_EQ(r.objScale, c.objScale) << c.cost[0];
    for (size_t j = 0; j < c.cost.size(); ++j) EXPECT_EQ(r.cost[j], c.cost[j] * c.objScale);
  }
}

// ---------------------------------------------------------------- the work object

// Whatever the mode, the work object holds a_ij' = r_i a_ij c_j, bounds / c_j,
// rhs x r_i and costs x objScale x c_j, every factor a power of two, the
// logical columns untouched; the last equilibrated dimension ends with its
// largest magnitudes in [1, 2].
TEST_F(ScaleTest, WorkObjectHoldsTheScaledLp) {
  DenseLp lp;
  lp.m = 3;
  lp.n = 4;
  lp.a = {2e3, 0, 3e-2, 7,  //
          0, 5e-3, 4e1, 0,  //
          6e2, 9e-1, 0, 1e4};
  lp.cost = {3, -7e2, 0, 0.25};
  lp.lower = {0, -5, -kInf, 1};
  lp.upper = {10, kInf, kInf, 2e3};
  lp.rhs = {1, -40, 3e3};
  lp.sense = "LGE";
  lp.pack();
  SimplexWork* raw = build(lp, 0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->rowScale, nullptr);
  EXPECT_EQ(raw->colScale, nullptr);

  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    SimplexWork* w = build(lp, mode);
    ASSERT_NE(w, nullptr);
    const bool rows = mode != 3;
    const bool cols = mode != 2;
    ASSERT_EQ(w->rowScale != nullptr, rows);
    ASSERT_EQ(w->colScale != nullptr, cols);
    auto rs = [&](int32_t i) { return rows ? w->rowScale[i] : 1.0; };
    auto cs = [&](int32_t j) { return cols ? w->colScale[j] : 1.0; };
    EXPECT_EQ(w->scaleRatio, 1e4 / 5e-3);
    EXPECT_TRUE(power_of_two(w->objScale));

    std::vector<double> rowMax(3, 0.0);
    for (int32_t j = 0; j < lp.n; ++j) {
      EXPECT_TRUE(power_of_two(cs(j)));
      const SpxMatVec& a = w->columns->vec[j];
      const SpxMatVec& b = raw->columns->vec[j];
      ASSERT_EQ(a.count, b.count);
      double colMax = 0.0;
      for (int32_t k = 0; k < a.count; ++k) {
        EXPECT_EQ(a.value[k], rs(a.index[k]) * b.value[k] * cs(j));
        colMax = std::max(colMax, std::fabs(a.value[k]));
        rowMax[a.index[k]] = std::max(rowMax[a.index[k]], std::fabs(a.value[k]));
      }
      if (cols) {
        EXPECT_GE(colMax, 1.0);
        EXPECT_LE(colMax, 2.0);
      }
      EXPECT_EQ(w->lower[j], raw->lower[j] > -kInf ? raw->lower[j] / cs(j) : -kInf);
      EXPECT_EQ(w->upper[j], raw->upper[j] < kInf ? raw->upper[j] / cs(j) : kInf);
      EXPECT_EQ(w->cost[j], raw->cost[j] * cs(j) * w->objScale);
    }
    for (int32_t i = 0; i < lp.m; ++i) {
      EXPECT_TRUE(power_of_two(rs(i)));
      EXPECT_EQ(w->rhs[i], raw->rhs[i] * rs(i));
      if (mode == 2) {
        EXPECT_GE(rowMax[i], 1.0);
        EXPECT_LE(rowMax[i], 2.0);
      }
      const SpxMatVec& logical = w->columns->vec[lp.n + i];
      ASSERT_EQ(logical.count, 1);
      EXPECT_EQ(logical.value[0], 1.0);
      EXPECT_EQ(w->lower[lp.n + i], raw->lower[lp.n + i]);
      EXPECT_EQ(w->upper[lp.n + i], raw->upper[lp.n + i]);
    }
    spx_free_work(w);
  }
  spx_free_work(raw);
}

// The objective scale and big-M of the work object by the cost range; the
// wide-range flag of the LP block is written only when the costs are left
// for the work object to scale.
TEST_F(ScaleTest, ObjectiveScaleAndBigM) {
  const double wideG = 1.0 / std::sqrt(1e4 * 1e-5);
  const struct {
    const char* name;
    std::vector<double> cost;
    int mode;
    double objScale;
    double bigM;
    int flag;  // -1: left as it was
    double optTolBase;
    double maxAbsCost;
  } cases[] = {
      {"zero costs unscaled", {0, 0}, 0, 1, 1e4, -1, 1e-7, 0},
      {"zero costs scaled", {0, 0}, 1, 1, 1e4, -1, 1e-7, 0},
      {"power of two", {3, 3}, 1, 0.5, 1.5e6, -1, 1e-7, 1.5},
      {"unscaled", {3, 3}, 0, 1, 3e6, -1, 1e-7, 3},
      {"spread unscaled", {100, 1e-4}, 0, 1, 1e11, -1, 1e-7, 100},
      {"wide, centred", {1e4, 1e-5}, 1, wideG, 1e4 * wideG * 1e6 * 100, 0, 1e-7, 1e4 * wideG},
      // The tiny cost does not count against the largest: the range is
      // narrow once it is left out, but stays wide in the flag.
      {"wide, to one", {1, 1e-12, 1e-8}, 1, 1, 1e10, 1, 1e-9, 1},
  };
  for (const auto& c : cases) {
    DenseLp lp = one_row(std::vector<double>(c.cost.size(), 1.0));
    lp.cost = c.cost;
    model_->LPPam->flagWideCostRange = -1;
    SimplexWork* w = build(lp, c.mode);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(w->objScale, c.objScale) << c.name;
    EXPECT_DOUBLE_EQ(w->bigM, c.bigM) << c.name;
    EXPECT_EQ(model_->LPPam->flagWideCostRange, c.flag) << c.name;
    EXPECT_DOUBLE_EQ(w->optTolBase, c.optTolBase) << c.name;
    EXPECT_EQ(w->optTol, 1e-7) << c.name;
    EXPECT_DOUBLE_EQ(w->maxAbsCost, c.maxAbsCost) << c.name;
    spx_free_work(w);
  }
}

// A scale factor of the objective is raised by tens to at least 1e-6.
TEST_F(ScaleTest, ObjectiveScaleIsAtLeastOneMillionth) {
  DenseLp lp = one_row({1, 1});
  lp.cost = {1e20, 1e-2};
  SimplexWork* w = build(lp, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->objScale, 1e-6);
  EXPECT_LT(w->objScale, 1e-5 * (1 + 1e-9));
  EXPECT_EQ(model_->LPPam->flagWideCostRange, 0);
  spx_free_work(w);
}

}  // namespace
