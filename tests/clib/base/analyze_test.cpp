// The block structure finder: independent components, the k-way partition
// with its automatic block count, the checks; the sub-model builder of one
// block; and an LP solved block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "clib/base/bnbdec_build.h"
#include "clib/base/model.h"
#include "clib/base/rng.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// A matrix pattern given as the rows of each column.
struct Pattern {
  int rows;
  std::vector<std::vector<int>> cols;
};

class AnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override { QVdeleteEnv(&env_); }

  // Loads the pattern (all coefficients 1, 'L' rows with right-hand side 10,
  // costs -1 - j % 3, bounds [0, 5]), with names when asked. `spare` leaves
  // that much room after every column.
  void load(QuorvModel* m, const Pattern& p, bool names, int spare = 0) {
    const int n = static_cast<int>(p.cols.size());
    std::vector<int> start, len, idx;
    std::vector<double> val;
    for (const auto& c : p.cols) {
      start.push_back(static_cast<int>(idx.size()));
      len.push_back(static_cast<int>(c.size()));
      for (int i : c) {
        idx.push_back(i);
        val.push_back(1.0);
      }
      for (int s = 0; s < spare; ++s) {
        idx.push_back(0);
        val.push_back(0.0);
      }
    }
    start.push_back(static_cast<int>(idx.size()));
    std::vector<double> cost(n), lo(n, 0.0), up(n, 5.0), rhs(p.rows, 10.0);
    for (int j = 0; j < n; ++j) cost[j] = -1.0 - j % 3;
    std::string types(p.rows, 'L');
    ASSERT_EQ(QVloadLPData(m, p.rows, n, 1, 0.0, cost.data(), rhs.data(), types.c_str(),
                           static_cast<int>(idx.size()), start.data(),
                           spare > 0 ? len.data() : nullptr, val.data(), idx.data(), lo.data(),
                           up.data()),
              0);
    if (!names) return;
    std::vector<std::string> cn, rn;
    for (int j = 0; j < n; ++j) cn.push_back("x" + std::to_string(j));
    for (int i = 0; i < p.rows; ++i) rn.push_back("r" + std::to_string(i));
    std::vector<char*> cp, rp;
    for (auto& s : cn) cp.push_back(s.data());
    for (auto& s : rn) rp.push_back(s.data());
    ASSERT_EQ(QVloadNameData(m, "blocks", nullptr, nullptr, nullptr, nullptr, rp.data(),
                             cp.data(), nullptr),
              0);
  }

  struct Blocks {
    int count = 0, type = 0;
    std::vector<int> rows, cols;
  };
  Blocks blocks(QuorvModel* m) {
    Blocks b;
    b.rows.assign(m->numRows, -9);
    b.cols.assign(m->numCols, -9);
    EXPECT_EQ(QVgetBlockStructure(m, &b.count, b.rows.data(), b.cols.data(), &b.type), 0);
    return b;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// Two blocks: rows 0-1 with columns 0-2, rows 2-4 with columns 3-4; column 5
// and row 5 are empty.
Pattern two_blocks() { return Pattern{6, {{0, 1}, {1}, {0}, {2, 3}, {3, 4}, {}}}; }

int collect_log(QuorvModel*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

TEST_F(AnalyzeTest, IndependentComponents) {
  load(model_, two_blocks(), false);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 0), 0);
  Blocks b = blocks(model_);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.rows, (std::vector<int>{1, 1, 2, 2, 2, 0}));
  EXPECT_EQ(b.cols, (std::vector<int>{1, 1, 1, 2, 2, 0}));

  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, collect_log, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
  // Type 2 takes any block count, 1 included.
  ASSERT_EQ(QVfindBlockStructure(model_, 1, 2), 0);
  EXPECT_EQ(log, "\nModel is decomposable into 2 independent subproblems\n");
  b = blocks(model_);
  EXPECT_EQ(b.type, 2);
  EXPECT_EQ(b.rows, (std::vector<int>{1, 1, 2, 2, 2, 0}));
  EXPECT_EQ(b.cols, (std::vector<int>{1, 1, 1, 2, 2, 0}));
}

TEST_F(AnalyzeTest, Checks) {
  EXPECT_EQ(QVfindBlockStructure(nullptr, 2, 0), 2010);
  EXPECT_EQ(QVfindBlockStructure(model_, 2, 0), 2031);
  load(model_, two_blocks(), false);
  EXPECT_EQ(QVfindBlockStructure(model_, 2, 6), 2040);
  EXPECT_EQ(QVfindBlockStructure(model_, 2, -1), 2040);
  EXPECT_EQ(QVfindBlockStructure(model_, 1, 1), 2025);
  EXPECT_EQ(QVfindBlockStructure(model_, 1, 3), 2025);
  EXPECT_EQ(QVfindBlockStructure(model_, 2, 5), 2009);
  // More blocks than rows cannot be balanced.
  EXPECT_EQ(QVfindBlockStructure(model_, 7, 3), 2015);
  model_->blockNumber = 1;
  EXPECT_EQ(QVfindBlockStructure(model_, 2, 0), 2046);
  model_->blockNumber = 0;
}

TEST_F(AnalyzeTest, SingleBlockLeavesTheArraysAlone) {
  load(model_, two_blocks(), false);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 0), 0);
  ASSERT_EQ(QVfindBlockStructure(model_, 7, 1), 0);
  const Blocks b = blocks(model_);
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.rows, (std::vector<int>{1, 1, 2, 2, 2, 0}));
}

// A chain: row i meets rows i-1 and i+1 through the columns, so the model is
// one component.
Pattern chain(int rows, int cols) {
  Pattern p{rows, {}};
  for (int j = 0; j < cols; ++j) p.cols.push_back({j % rows, (j + 1) % rows});
  return p;
}

TEST_F(AnalyzeTest, AutomaticBlockCount) {
  const struct {
    int rows, cols, blocks;
  } cases[] = {{20, 30, 2}, {1000, 5000, 3}, {30, 20, 2}};
  for (const auto& c : cases) {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    load(m, chain(c.rows, c.cols), false);
    qv_srand(1);
    ASSERT_EQ(QVfindBlockStructure(m, 2, 0), 0) << c.rows;
    const Blocks b = blocks(m);
    EXPECT_EQ(b.count, c.blocks) << c.rows;
    EXPECT_EQ(b.type, 0);
    // The smaller dimension holds the vertices: none of them links.
    const std::vector<int>& vertices = c.rows <= c.cols ? b.rows : b.cols;
    for (int v : vertices) {
      EXPECT_GE(v, 1);
      EXPECT_LE(v, c.blocks);
    }
    QVdeleteModel(&m);
  }
}

// Two clusters of five rows each, every pair of rows in a cluster shares a
// column, joined by one bridge column: the partition cuts only the bridge.
Pattern clusters() {
  Pattern p{10, {}};
  for (int base : {0, 5})
    for (int a = 0; a < 5; ++a)
      for (int b = a + 1; b < 5; ++b) p.cols.push_back({base + a, base + b});
  p.cols.push_back({4, 5});
  return p;
}

TEST_F(AnalyzeTest, PartitionCutsOnlyTheBridge) {
  load(model_, clusters(), false);
  for (unsigned seed : {1u, 7u, 12345u}) {
    qv_srand(seed);
    ASSERT_EQ(QVfindBlockStructure(model_, 2, 3), 0);
    const Blocks b = blocks(model_);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.type, 3);
    const std::set<int> first(b.rows.begin(), b.rows.begin() + 5);
    const std::set<int> second(b.rows.begin() + 5, b.rows.end());
    ASSERT_EQ(first.size(), 1u) << seed;
    ASSERT_EQ(second.size(), 1u) << seed;
    EXPECT_NE(*first.begin(), *second.begin());
    const int linking = static_cast<int>(std::count(b.cols.begin(), b.cols.end(), 0));
    EXPECT_EQ(linking, 1) << seed;
    EXPECT_EQ(b.cols.back(), 0);
  }
  // The same seed gives the same partition.
  qv_srand(3);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 3), 0);
  const Blocks once = blocks(model_);
  qv_srand(3);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 3), 0);
  EXPECT_EQ(blocks(model_).rows, once.rows);
}

TEST_F(AnalyzeTest, ColumnPartitionAndSpareRoom) {
  // Columns as vertices; every column has spare room in the store, which
  // the pin count must not take for entries.
  load(model_, clusters(), false, 3);
  qv_srand(1);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 4), 0);
  const Blocks b = blocks(model_);
  EXPECT_EQ(b.count, 2);
  for (int c : b.cols) {
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 2);
  }
  // Balance: 21 columns in two blocks within the first tolerance.
  const int first = static_cast<int>(std::count(b.cols.begin(), b.cols.end(), 1));
  EXPECT_GE(first, 8);
  EXPECT_LE(first, 13);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 3), 0);
}

TEST_F(AnalyzeTest, EmptyRowsAndColumnsUnderAPartition) {
  load(model_, two_blocks(), false);
  qv_srand(1);
  ASSERT_EQ(QVfindBlockStructure(model_, 2, 3), 0);
  const Blocks b = blocks(model_);
  // An empty column has all its (no) pins in the first block.
  EXPECT_EQ(b.cols[5], 1);
  EXPECT_GE(b.rows[5], 1);
}

TEST_F(AnalyzeTest, BlockModelBuilder) {
  // Block 1: rows 0 and 2 with columns 0 and 2; block 2: row 1 with column
  // 1; column 3 links and has entries in rows 0 and 1.
  load(model_, Pattern{3, {{2, 0}, {1}, {0}, {0, 1}}}, true);
  const int rowBlock[] = {1, 2, 1};
  const int colBlock[] = {1, 2, 1, 0};
  ASSERT_EQ(QVloadBlockStructure(model_, 2, rowBlock, colBlock, 3), 0);
  int rc = -1;
  QuorvModel* part = QVcreateModel(env_, &rc);
  ASSERT_EQ(bnbdec_build_block_model(model_, part, 1, 1), 0);
  ASSERT_EQ(part->numRows, 2);
  ASSERT_EQ(part->numCols, 3);
  char name[32];
  // Rows by first use in the column walk: row 2 (column 0's first entry),
  // then row 0.
  ASSERT_EQ(QVgetConstraintNamei(part, 0, name), 0);
  EXPECT_STREQ(name, "r2");
  ASSERT_EQ(QVgetConstraintNamei(part, 1, name), 0);
  EXPECT_STREQ(name, "r0");
  EXPECT_EQ(part->blockNumber, 1);
  ASSERT_NE(part->blocks, nullptr);
  EXPECT_EQ(part->blocks->numBlocks, 0);
  EXPECT_EQ(part->blocks->decompType, 1);
  EXPECT_EQ(std::vector<int>(part->blocks->rowBlock, part->blocks->rowBlock + 2),
            (std::vector<int>{2, 0}));
  EXPECT_EQ(std::vector<int>(part->blocks->colBlock, part->blocks->colBlock + 3),
            (std::vector<int>{0, 2, ~3}));
  EXPECT_EQ(QVfindBlockStructure(part, 2, 0), 2046);

  // Without the linking columns.
  QuorvModel* bare = QVcreateModel(env_, &rc);
  ASSERT_EQ(bnbdec_build_block_model(model_, bare, 2, 0), 0);
  EXPECT_EQ(bare->numCols, 1);
  EXPECT_EQ(bare->numRows, 1);

  QuorvModel* other = QVcreateModel(env_, &rc);
  EXPECT_EQ(bnbdec_build_block_model(nullptr, other, 1, 1), 2010);
  EXPECT_EQ(bnbdec_build_block_model(model_, other, 3, 1), 2025);
  EXPECT_EQ(bnbdec_build_block_model(model_, other, 1, 2), 2025);
  QuorvModel* unnamed = QVcreateModel(env_, &rc);
  load(unnamed, two_blocks(), false);
  ASSERT_EQ(QVfindBlockStructure(unnamed, 2, 2), 0);
  EXPECT_EQ(bnbdec_build_block_model(unnamed, other, 1, 1), 2009);
}

// Three independent blocks of an LP, solved block by block and as a whole.
Pattern three_blocks() {
  return Pattern{7, {{0, 1}, {0}, {1, 2}, {3}, {3, 4}, {4}, {5, 6}, {5}, {6}, {}}};
}

TEST_F(AnalyzeTest, DecomposedLpReachesTheWholeOptimum) {
  load(model_, three_blocks(), true);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  ASSERT_EQ(status, 2);
  double whole = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &whole), 0);

  int rc = -1;
  QuorvModel* m = QVcreateModel(env_, &rc);
  load(m, three_blocks(), true);
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(m, collect_log, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
  status = 0;
  ASSERT_EQ(QVoptimize(m, 0, &status), 0);
  EXPECT_EQ(status, 2);
  double viaBlocks = 0;
  ASSERT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &viaBlocks), 0);
  EXPECT_NEAR(viaBlocks, whole, 1e-9);
  EXPECT_NE(log.find("\n\nSolving subproblem 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\nBuilding solution for the original model.\n\n"), std::string::npos);
  int type = 0;
  ASSERT_EQ(QVgetModelIntParameter(m, QV_IPARAM_DECOMPOSITION_TYPE, &type), 0);
  EXPECT_EQ(type, 2);
  std::vector<double> x(10), y(10);
  ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
  ASSERT_EQ(QVgetPrimalSolution(model_, y.data()), 0);
  double cx = 0, cy = 0;
  for (int j = 0; j < 10; ++j) {
    cx += (-1.0 - j % 3) * x[j];
    cy += (-1.0 - j % 3) * y[j];
  }
  EXPECT_NEAR(cx, cy, 1e-9);
}

TEST_F(AnalyzeTest, ModelsThatAreNotDecomposedAreSolvedWhole) {
  // One component, and a model without names: both solved as they are.
  for (bool names : {true, false}) {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    load(m, names ? chain(4, 6) : three_blocks(), names);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_DECOMPOSITION_TYPE, 2), 0);
    int status = 0;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, 2) << names;
    QVdeleteModel(&m);
  }
}

TEST_F(AnalyzeTest, InfeasibleBlockSettlesTheModel) {
  load(model_, three_blocks(), true);
  // Row 3 of the second block asks for more than its columns can give.
  const int row = 3;
  const char g = 'G';
  const double big = 100.0;
  ASSERT_EQ(QVmodifyConstraintType(model_, 1, &row, &g), 0);
  ASSERT_EQ(QVmodifyRHS(model_, 1, &row, &big), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, 3);
}

}  // namespace
