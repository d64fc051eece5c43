// Basis solves, release of the solver memory, compaction of the column store
// and the infeasibility of a MIP point.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/advanced.h"
#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/hashtabl.h"
#include "clib/simplex/spx_work_link.h"
#include "pnplib/lp/genpre.h"
#include "solve/solve_frame.h"

namespace {

class AdvancedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  int listed() const {
    int n = 0;
    for (ModelListNode* node = env_->models; node != nullptr; node = node->next) ++n;
    return n;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------- basis solves

// A model of 3 rows (L, G, E) and 2 columns whose work object is the stand-in
// view: scaled, column 1 stored negated, basis {column 1, slack of row 1,
// column 0}.
class BasisSolveTest : public AdvancedTest {
 protected:
  void SetUp() override {
    AdvancedTest::SetUp();
    const double c[] = {1, 1};
    const double b[] = {4, 1, 2};
    const int starts[] = {0, 2, 4};
    const int rows[] = {0, 1, 1, 2};
    const double a[] = {1, 1, 1, 1};
    ASSERT_EQ(QVloadLPData(model_, 3, 2, 1, 0.0, c, b, "LGE", 4, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
    input_ = {-7, inIdx_, inVal_};
    output_ = {-7, outIdx_, outVal_};
    SpxBasisView view{};
    view.numRows = 3;
    view.numCols = 2;
    view.rowScale = rowScale_;
    view.colScale = colScale_;
    view.basisHead = basisHead_;
    view.flippedList = flipped_;
    view.flippedCount = 1;
    view.input = &input_;
    view.output = &output_;
    model_->spxWork = reinterpret_cast<SimplexWork*>(&fakeWork_);
    spx_work_link_set_stand_in(model_->spxWork, &view);
  }
  void TearDown() override {
    spx_work_link_set_stand_in(nullptr, nullptr);
    model_->spxWork = nullptr;
    AdvancedTest::TearDown();
  }

  int fakeWork_ = 0;
  double rowScale_[3] = {2, 3, 4};
  double colScale_[2] = {5, 7};
  int32_t basisHead_[3] = {1, 3, 0};
  int32_t flipped_[1] = {1};
  int32_t inIdx_[3] = {};
  double inVal_[3] = {};
  int32_t outIdx_[3] = {};
  double outVal_[3] = {};
  SpxVector input_{};
  SpxVector output_{};
};

using SolveFn = int (*)(QuorvModel*, int, const int*, const double*, int*, int*, double*);
const std::pair<const char*, SolveFn> kSolves[] = {{"FTRAN", QVdoFTRAN}, {"BTRAN", QVdoBTRAN}};

TEST_F(AdvancedTest, BasisSolvesWithoutWorkObject) {
  int outLen = -1;
  int idx[1];
  double val[1];
  const int in[] = {0};
  const double v[] = {1.0};
  for (const auto& [name, solve] : kSolves) {
    EXPECT_EQ(solve(nullptr, 1, in, v, &outLen, idx, val), 2010) << name;
    EXPECT_EQ(solve(model_, 1, in, v, &outLen, idx, val), 2009) << name;
    EXPECT_EQ(solve(model_, 0, nullptr, nullptr, &outLen, idx, val), 2009) << name;
  }
  EXPECT_EQ(outLen, -1);
}

// Every entry of the input is checked against the rows before anything is
// written into the work object's vectors.
TEST_F(BasisSolveTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  const struct {
    int count;
    std::vector<int> idx;
  } cases[] = {
      {-1, {}}, {4, {0, 1, 2, 0}}, {1, {3}}, {1, {-1}}, {3, {0, 2, 1000000}},
  };
  int outLen = -1;
  int idx[3];
  double val[3];
  for (const auto& [name, solve] : kSolves) {
    for (const auto& c : cases) {
      const std::vector<double> v(c.idx.size(), 1.0);
      EXPECT_EQ(solve(model_, c.count, c.idx.data(), v.data(), &outLen, idx, val), 2012)
          << name << " count " << c.count;
      EXPECT_EQ(input_.count, -7);
    }
  }
}

TEST_F(BasisSolveTest, NullArraysGive2010) {
  const int in[] = {0};
  const double v[] = {1.0};
  int outLen = 0;
  int idx[3];
  double val[3];
  for (const auto& [name, solve] : kSolves) {
    EXPECT_EQ(solve(model_, 1, nullptr, v, &outLen, idx, val), 2010) << name;
    EXPECT_EQ(solve(model_, 1, in, nullptr, &outLen, idx, val), 2010) << name;
    EXPECT_EQ(solve(model_, 1, in, v, nullptr, idx, val), 2010) << name;
    EXPECT_EQ(solve(model_, 1, in, v, &outLen, nullptr, val), 2010) << name;
    EXPECT_EQ(solve(model_, 1, in, v, &outLen, idx, nullptr), 2010) << name;
  }
}

// Without a factor the solve reports 2009, after the input has reached the
// work object in its units: FTRAN's rows scaled and a G row turned around;
// BTRAN's positions corrected for the variable basic there.
TEST_F(BasisSolveTest, InputReachesTheWorkObjectInItsUnits) {
  int outLen = -1;
  int idx[3];
  double val[3];
  const int rows[] = {0, 1, 2};
  const double v[] = {1.0, 1.0, 1.0};
  EXPECT_EQ(QVdoFTRAN(model_, 3, rows, v, &outLen, idx, val), 2009);
  ASSERT_EQ(input_.count, 3);
  EXPECT_DOUBLE_EQ(inVal_[0], 2.0);   // L row, scale 2
  EXPECT_DOUBLE_EQ(inVal_[1], -3.0);  // G row: the opposite sign of the caller's
  EXPECT_DOUBLE_EQ(inVal_[2], 4.0);   // E row

  const int positions[] = {0, 1, 2};
  const double w[] = {1.0, 6.0, 1.0};
  EXPECT_EQ(QVdoBTRAN(model_, 3, positions, w, &outLen, idx, val), 2009);
  ASSERT_EQ(input_.count, 3);
  EXPECT_DOUBLE_EQ(inVal_[0], -7.0);  // column 1: scale 7, stored negated
  EXPECT_DOUBLE_EQ(inVal_[1], 2.0);   // slack of row 1: divided by its scale 3
  EXPECT_DOUBLE_EQ(inVal_[2], 5.0);   // column 0: scale 5
  EXPECT_EQ(outLen, -1);
}

// ---------------------------------------------------------------- solver memory

TEST_F(AdvancedTest, FreeSolverMemoryOfNullModelIsZero) { EXPECT_EQ(QVfreeSolverMemory(nullptr), 0); }

TEST_F(AdvancedTest, FreeSolverMemoryReleasesWorkAreasAndKeepsTheData) {
  const double c[] = {1};
  const double b[] = {1};
  const int starts[] = {0, 1};
  const int rows[] = {0};
  const double a[] = {1};
  ASSERT_EQ(QVloadLPData(model_, 1, 1, 1, 0.0, c, b, "L", 1, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
  int code = -1;
  QuorvModel* child = QVcreateModel(env_, &code);
  QuorvModel* grandchild = QVcreateModel(env_, &code);
  ASSERT_TRUE(child && grandchild);
  solve_frame_make(child)->presolvedChild = grandchild;
  SolveFrame* frame = solve_frame_make(model_);
  ASSERT_NE(frame, nullptr);
  frame->presolvedChild = child;
  ASSERT_EQ(mem_calloc(&frame->presolveRecord, 1), 0);
  frame->presolveRecord->level_built = 3;
  ASSERT_EQ(listed(), 3);

  ASSERT_EQ(mem_calloc_ints(&model_->rowCursor, 2, "test", __LINE__), 0);
  model_->rowNnz = model_->rowCursor + 1;
  ASSERT_EQ(mem_calloc_doubles(&model_->conoptWork, 8, "test", __LINE__), 0);
  model_->conoptWorkSize = 8;
  model_->conoptRestart = 1;
  model_->rowMatrix = lmatrix_create(1, 1, 1);
  model_->qcRowVars = lmatrix_create(1, 1, 1);
  model_->qcVarRows = lmatrix_create(1, 1, 1);
  ASSERT_TRUE(model_->rowMatrix && model_->qcRowVars && model_->qcVarRows);
  hashtabl_init(&model_->rowHash);
  char** names = nullptr;
  char* pool = nullptr;
  ASSERT_EQ(hashtabl_alloc(&model_->rowHash, &names, &pool, 4), 0);
  model_->rowHashBuilt = 1;
  int kitTask = 0;
  model_->kitTask = reinterpret_cast<KitTask*>(&kitTask);

  EXPECT_EQ(QVfreeSolverMemory(model_), 0);
  EXPECT_EQ(model_->solveFrame, nullptr);
  EXPECT_EQ(listed(), 1);  // both presolved models left the environment
  EXPECT_EQ(model_->rowCursor, nullptr);
  EXPECT_EQ(model_->rowNnz, nullptr);
  EXPECT_EQ(model_->rowHashBuilt, 0);
  EXPECT_EQ(model_->rowHash.heads, nullptr);
  EXPECT_EQ(model_->rowMatrix, nullptr);
  EXPECT_EQ(model_->qcRowVars, nullptr);
  EXPECT_EQ(model_->qcVarRows, nullptr);
  EXPECT_EQ(model_->conoptWork, nullptr);
  EXPECT_EQ(model_->conoptWorkSize, 0);
  EXPECT_EQ(model_->conoptRestart, 0);
  EXPECT_EQ(model_->kitTask, nullptr);
  // The model's data stays.
  EXPECT_EQ(model_->loadState, QV_STATUS_LOADED);
  EXPECT_EQ(model_->numRows, 1);
  EXPECT_DOUBLE_EQ(model_->rhs[0], 1.0);
}

TEST_F(AdvancedTest, DeletingAModelDeletesItsPresolvedChild) {
  int code = -1;
  QuorvModel* child = QVcreateModel(env_, &code);
  ASSERT_NE(child, nullptr);
  solve_frame_make(model_)->presolvedChild = child;
  ASSERT_EQ(listed(), 2);
  EXPECT_EQ(QVdeleteModel(&model_), 0);
  EXPECT_EQ(listed(), 0);
}

// ---------------------------------------------------------------- compression

// Three columns with spare room: column j owns slots starts[j].. but uses
// only its first lens[j].
class CompressTest : public AdvancedTest {
 protected:
  void SetUp() override {
    AdvancedTest::SetUp();
    const double c[] = {1, 2, 3};
    const double b[] = {10, 20, 30};
    const int starts[] = {0, 3, 5, 9};
    const int lens[] = {2, 1, 3};
    const int rows[] = {0, 2, 0, 1, 0, 0, 1, 2, 0};
    const double a[] = {1.5, 2.5, 0, 3.5, 0, 4.5, 5.5, 6.5, 0};
    ASSERT_EQ(QVloadLPData(model_, 3, 3, 1, 0.0, c, b, "LLG", 9, starts, lens, a, rows,
                           nullptr, nullptr),
              0);
  }

  using Column = std::vector<std::pair<int32_t, double>>;
  std::vector<Column> columns() const {
    std::vector<Column> cols;
    for (int32_t j = 0; j < model_->numCols; ++j) {
      Column col;
      for (int32_t k = 0; k < model_->colLen[j]; ++k)
        col.emplace_back(model_->rowIndex[model_->colStart[j] + k],
                         model_->aValues[model_->colStart[j] + k]);
      cols.push_back(col);
    }
    return cols;
  }
  void expect_packed(const std::vector<Column>& before) {
    EXPECT_EQ(columns(), before);
    int32_t pos = 0;
    for (int32_t j = 0; j < model_->numCols; ++j) {
      EXPECT_EQ(model_->colStart[j], pos) << "column " << j;
      pos += model_->colLen[j];
    }
    EXPECT_EQ(model_->colStart[model_->numCols], pos);
    EXPECT_EQ(model_->nnzCap, pos);
  }
};

TEST_F(CompressTest, ColumnsLoseTheirSpareRoomAndKeepTheirContents) {
  const std::vector<Column> before = columns();
  ASSERT_EQ(before[0].size(), 2u);
  model_->rowMatrix = lmatrix_create(3, 3, 6);
  ASSERT_NE(model_->rowMatrix, nullptr);
  EXPECT_EQ(QVcompressModel(model_), 0);
  expect_packed(before);
  EXPECT_EQ(model_->rowMatrix, nullptr);
  EXPECT_EQ(QVcompressModel(model_), 0);  // once packed, again changes nothing
  expect_packed(before);
}

// Columns whose slots do not follow column order (column 1 stored in front
// of column 0): moving column 0 to the front in place would overwrite
// column 1 before it has moved.
TEST_F(CompressTest, ColumnsOutOfStorageOrderKeepTheirContents) {
  std::vector<Column> before = columns();
  // Rewrite the store: column 1 at slots 0.., column 0 at 3.., column 2 at 5..
  const Column c0 = before[0];
  const Column c1 = before[1];
  auto put = [&](const Column& col, int32_t at) {
    for (size_t k = 0; k < col.size(); ++k) {
      model_->rowIndex[at + k] = col[k].first;
      model_->aValues[at + k] = col[k].second;
    }
  };
  put(c1, 0);
  put(c0, 3);
  model_->colStart[1] = 0;
  model_->colStart[0] = 3;
  ASSERT_EQ(columns(), before);
  EXPECT_EQ(QVcompressModel(model_), 0);
  expect_packed(before);
}

TEST_F(CompressTest, RowArraysShrinkToTheRowsInUse) {
  // As a row deletion leaves them: two rows in use, room for three.
  model_->numRows = 2;
  model_->rowCap = 3;
  EXPECT_EQ(QVcompressModel(model_), 0);
  EXPECT_EQ(model_->rowCap, 2);
  EXPECT_DOUBLE_EQ(model_->rhs[0], 10.0);
  EXPECT_DOUBLE_EQ(model_->rhs[1], 20.0);
  EXPECT_EQ(model_->rowTypes[1], 'L');
}

TEST_F(AdvancedTest, CompressOfModelWithoutColumnsDoesNothing) {
  EXPECT_EQ(QVcompressModel(nullptr), 0);
  EXPECT_EQ(QVcompressModel(model_), 0);
}

// ---------------------------------------------------------------- MIP infeasibility

// x0 integer in [0, 10], x1 continuous in [1, 10];
// r0: x0 + x1 <= 5, r1: x0 - x1 >= -1, r2: x0 <= 0 (free row), r3: x1 = 1.
class MipInfeasTest : public AdvancedTest {
 protected:
  void SetUp() override {
    AdvancedTest::SetUp();
    const double c[] = {1, 1};
    const double b[] = {5, -1, 0, 1};
    const int starts[] = {0, 3, 6};
    const int rows[] = {0, 1, 2, 0, 1, 3};
    const double a[] = {1, 1, 1, 1, -1, 1};
    const double lo[] = {0, 1};
    const double up[] = {10, 10};
    ASSERT_EQ(QVloadLPData(model_, 4, 2, 1, 0.0, c, b, "LGNE", 6, starts, nullptr, a, rows, lo,
                           up),
              0);
    ASSERT_EQ(QVloadVarType(model_, "IC"), 0);
  }
};

TEST_F(MipInfeasTest, IntegralityAndPrimalInfeasibilityOfAPoint) {
  const struct {
    double x0, x1;
    double intInfeas, primalInfeas;
  } cases[] = {
      {2.5, 1, 0.5, 0},
      {2.4, 1, 0.4, 0},
      {-2.6, 1, 0.4, 2.6},  // x0 below its bound by 2.6; r1 violated by 2.6
      {9, -2, 0, 3},        // x1 below its bound by 3, r0 violated by 2, r3 by 3
      {2, 0, 0, 1},         // x1 below its bound by 1; r3 by 1
      {0, 3, 0, 2},         // r1 violated by 2, r3 by 2
      {1, 1.5, 0, 0.5},     // r3 by 0.5
      {1e9 + 0.5, 1, 0, 1e9 + 1.5 - 5},  // too large to test for integrality; r0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x = (" << c.x0 << ", " << c.x1 << ")");
    double x[] = {c.x0, c.x1};
    double intInfeas = -1;
    double primalInfeas = -1;
    ASSERT_EQ(QVcalinfeasMIPsolution(model_, &intInfeas, &primalInfeas, x), 0);
    EXPECT_NEAR(intInfeas, c.intInfeas, 1e-12);
    EXPECT_NEAR(primalInfeas, c.primalInfeas, 1e-6);
  }
}

TEST_F(MipInfeasTest, WithoutAPointTheIncumbentIsMeasured) {
  double intInfeas = -1;
  double primalInfeas = -1;
  EXPECT_EQ(QVcalinfeasMIPsolution(model_, &intInfeas, &primalInfeas, nullptr), 2009);
  EXPECT_EQ(intInfeas, 0.0);
  EXPECT_EQ(primalInfeas, 0.0);

  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  model_->mipsol->x[0] = 3.25;
  model_->mipsol->x[1] = 1.0;
  const struct {
    int status;
    int rc;
  } cases[] = {{QV_STATUS_GLOBAL_OPTIMUM, 0}, {QV_STATUS_OPTIMUM, 0}, {QV_STATUS_FEASIBLE, 0},
               {QV_STATUS_INFEASIBLE, 2009}, {QV_STATUS_UNKNOWN, 2009}};
  for (const auto& c : cases) {
    model_->mipsol->MIPstatus = c.status;
    EXPECT_EQ(QVcalinfeasMIPsolution(model_, &intInfeas, &primalInfeas, nullptr), c.rc)
        << "status " << c.status;
    if (c.rc == 0) {
      EXPECT_DOUBLE_EQ(intInfeas, 0.25);
    }
  }
}

TEST_F(MipInfeasTest, UnavailableModels) {
  double x[] = {1, 1};
  double i = 0;
  double p = 0;
  EXPECT_EQ(QVcalinfeasMIPsolution(nullptr, &i, &p, x), 2009);
  model_->queryState = -1;
  EXPECT_EQ(QVcalinfeasMIPsolution(model_, &i, &p, x), 2009);
  model_->queryState = 0;
  EXPECT_EQ(QVcalinfeasMIPsolution(model_, nullptr, &p, x), 2010);
  int code = -1;
  QuorvModel* empty = QVcreateModel(env_, &code);
  EXPECT_EQ(QVcalinfeasMIPsolution(empty, &i, &p, x), 2009);
}

TEST(AdvancedHooks, DoNothing) {
  EXPECT_EQ(advanced_mip_start_hook(nullptr), 0);
  EXPECT_EQ(advanced_mip_end_hook(nullptr), 0);
}

}  // namespace
