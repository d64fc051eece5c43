// Bases from outside the library: the binary basis file and its exact layout,
// a saved basis that starts the next solve at the optimum, the checks that a
// basis passes whole before any of it is taken, branching priorities and
// start points from arrays and text files, and solutions stored from outside.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clib/base/basis_io.h"
#include "clib/base/model.h"
#include "clib/base/nlp_params.h"
#include "clib/simplex/spx_work.h"

namespace {

constexpr double kInf = 1e30;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "basis_io_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const char* name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_le32(const std::string& path, const std::vector<int32_t>& values, size_t extra = 0) {
  std::string bytes;
  for (int32_t v : values) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
  }
  bytes.append(extra, '\x7f');
  write_text(path, bytes);
}

// Maximize 3 x + 5 y subject to x <= 4, 2 y <= 12, 3 x + 2 y <= 18; the
// optimum 36 lies at (2, 6) with the slack of the first row basic.
struct Lp {
  std::vector<double> lower{0.0, 0.0};
  std::vector<double> upper{kInf, kInf};
};

void load_lp(QuorvModel* m, const Lp& lp = Lp{}) {
  const double c[] = {3, 5};
  const double b[] = {4, 12, 18};
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 2, 1, 2};
  const double a[] = {1, 3, 2, 2};
  ASSERT_EQ(QVloadLPData(m, 3, 2, -1, 0.0, c, b, "LLL", 4, starts, nullptr, a, rows,
                         lp.lower.data(), lp.upper.data()),
            0);
}

void name_columns(QuorvModel* m) {
  char x[] = "x";
  char y[] = "y";
  char* names[] = {x, y};
  ASSERT_EQ(QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, names,
                           nullptr),
            0);
}

// The optimal basis: both columns basic, the first row's slack basic, the
// other two rows at their right-hand sides.
const std::vector<int> kOptCols{0, 1};
const std::vector<int> kOptRows{2, -1, -1};

int sim_iter(QuorvModel* m) {
  int iters = -1;
  EXPECT_EQ(QVgetInfo(m, QV_IINFO_SIM_ITER, &iters), 0);
  return iters;
}

class BasisIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    // The simplex's own work object and basis are the subject: models are
    // solved as given.
    ASSERT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    model_ = fresh_model();
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* fresh_model() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    return m;
  }

  void solve(QuorvModel* m, int method = 2) {
    int status = -1;
    ASSERT_EQ(QVoptimize(m, method, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    double obj = 0.0;
    ASSERT_EQ(QVgetObjective(m, &obj), 0);
    EXPECT_NEAR(obj, 36.0, 1e-9);
  }

  std::vector<int> basis_cols(QuorvModel* m) {
    std::vector<int> cols(m->numCols), rows(m->numRows);
    EXPECT_EQ(QVgetBasis(m, cols.data(), rows.data()), 0);
    return cols;
  }
  std::vector<int> basis_rows(QuorvModel* m) {
    std::vector<int> cols(m->numCols), rows(m->numRows);
    EXPECT_EQ(QVgetBasis(m, cols.data(), rows.data()), 0);
    return rows;
  }

  TempDir dir_;
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ------------------------------------------------------------ the basis file

// A solved model's basis written in format 1 is its column statuses, then
// its row statuses, as 32-bit little-endian integers and nothing else; read
// into a fresh copy of the model it starts the dual simplex at the optimum.
TEST_F(BasisIoTest, SavedBasisRestartsTheSolveAtTheOptimum) {
  load_lp(model_);
  solve(model_);
  const std::vector<int> cols = basis_cols(model_);
  const std::vector<int> rows = basis_rows(model_);
  const std::string path = dir_.file("wyndor.bas");
  ASSERT_EQ(QVwriteBasis(model_, path.c_str(), 1), 0);

  const std::vector<unsigned char> bytes = read_bytes(path);
  ASSERT_EQ(bytes.size(), 4u * (2 + 3));
  std::vector<int> stored;
  for (size_t k = 0; k < bytes.size(); k += 4) {
    const uint32_t u = bytes[k] | (bytes[k + 1] << 8) | (bytes[k + 2] << 16) |
                       (static_cast<uint32_t>(bytes[k + 3]) << 24);
    stored.push_back(static_cast<int32_t>(u));
  }
  EXPECT_EQ(std::vector<int>(stored.begin(), stored.begin() + 2), cols);
  EXPECT_EQ(std::vector<int>(stored.begin() + 2, stored.end()), rows);
  EXPECT_EQ(rows[1], -1);
  EXPECT_EQ(rows[2], -1);

  QuorvModel* copy = fresh_model();
  load_lp(copy);
  ASSERT_EQ(QVreadBasis(copy, path.c_str(), 1), 0);
  EXPECT_EQ(copy->sol->basicStatus, QV_STATUS_LOADED);
  EXPECT_EQ(basis_cols(copy), cols);
  EXPECT_EQ(basis_rows(copy), rows);
  solve(copy);
  EXPECT_EQ(sim_iter(copy), 0);
}

// A basis loaded into a model that keeps its work object from a solve goes
// straight into that object, and the next solve starts from it.
TEST_F(BasisIoTest, BasisLoadedAfterASolveStartsTheNextOne) {
  load_lp(model_);
  // A slack basis first, so that the next solve has to pivot.
  const int slackCols[] = {-1, -1};
  const int slackRows[] = {0, 1, 2};
  ASSERT_EQ(QVloadBasis(model_, slackCols, slackRows), 0);
  solve(model_);
  EXPECT_GT(sim_iter(model_), 0);
  ASSERT_NE(model_->spxWork, nullptr);

  ASSERT_EQ(QVloadBasis(model_, kOptCols.data(), kOptRows.data()), 0);
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(w->slackBasis, 0);
  EXPECT_EQ(w->recomputeDuals, 1);
  solve(model_);
  EXPECT_EQ(sim_iter(model_), 0);
}

// Format -1 takes the basis from the work object; format 4 is unknown, and a
// file that cannot be created is reported.
TEST_F(BasisIoTest, WriteFormats) {
  load_lp(model_);
  solve(model_);
  const std::string path = dir_.file("running.bas");
  ASSERT_EQ(QVwriteBasis(model_, path.c_str(), -1), 0);
  std::vector<int32_t> expected;
  for (int s : basis_cols(model_)) expected.push_back(s);
  for (int s : basis_rows(model_)) expected.push_back(s);
  const std::string check = dir_.file("check.bas");
  write_le32(check, expected);
  EXPECT_EQ(read_bytes(path), read_bytes(check));

  EXPECT_EQ(QVwriteBasis(model_, dir_.file("x.bas").c_str(), 4), 2024);
  EXPECT_EQ(QVwriteBasis(model_, dir_.file("x.bas").c_str(), -4), 2024);
  EXPECT_EQ(QVwriteBasis(model_, dir_.file("no/such/dir/x.bas").c_str(), 1), 2002);
  EXPECT_EQ(QVwriteBasis(nullptr, path.c_str(), 1), 2010);

  // Without a basis there is nothing to write.
  QuorvModel* unsolved = fresh_model();
  load_lp(unsolved);
  const std::string none = dir_.file("none.bas");
  EXPECT_EQ(QVwriteBasis(unsolved, none.c_str(), 1), 2009);
  EXPECT_FALSE(std::filesystem::exists(none));
}

// The reader takes exactly 4 x (columns + rows) bytes and ignores the rest;
// a short file, a missing file and another format are refused and leave the
// basis that was there.
TEST_F(BasisIoTest, ReadTakesExactlyTheBasisBytes) {
  load_lp(model_);
  const std::string longer = dir_.file("longer.bas");
  write_le32(longer, {0, 1, 2, -1, -1}, 7);
  ASSERT_EQ(QVreadBasis(model_, longer.c_str(), 1), 0);
  EXPECT_EQ(basis_cols(model_), kOptCols);
  EXPECT_EQ(basis_rows(model_), kOptRows);

  const std::string shorter = dir_.file("short.bas");
  write_le32(shorter, {-1, -1, 0, 1});
  EXPECT_EQ(QVreadBasis(model_, shorter.c_str(), 1), 2015);
  EXPECT_EQ(QVreadBasis(model_, dir_.file("missing.bas").c_str(), 1), 2002);
  EXPECT_EQ(QVreadBasis(model_, longer.c_str(), 2), 2024);
  EXPECT_EQ(QVreadBasis(model_, longer.c_str(), -1), 0);
  EXPECT_EQ(QVreadBasis(nullptr, longer.c_str(), 1), 2010);
  EXPECT_EQ(basis_cols(model_), kOptCols);
  EXPECT_EQ(basis_rows(model_), kOptRows);
}

// ------------------------------------------------------------ basis checks

struct BadBasis {
  const char* what;
  std::vector<int> cols;
  std::vector<int> rows;
  int codeWithoutWork;  // no simplex work object held
  int codeWithWork;     // the basis goes into the work object of a solve
};

// Column 0 has only an upper bound (10), column 1 only a lower bound (0).
const BadBasis kBadBases[] = {
    {"one basic status too many", {0, 1}, {2, 3, -1}, 2044, 2044},
    {"one basic status too few", {0, -1}, {2, -1, -1}, 2044, 2044},
    {"at lower without a lower bound", {-1, 1}, {2, 0, -1}, 2042, 2042},
    {"at upper without an upper bound", {0, -2}, {2, 1, -1}, 2042, 2042},
    {"free with a finite bound", {-3, 1}, {2, 0, -1}, 2042, 2042},
    {"column status below -4", {-5, 1}, {2, 0, -1}, 2015, 2043},
    {"row at upper", {0, 1}, {2, -2, -1}, 2015, 2045},
    {"row status below -4", {0, 1}, {2, -7, -1}, 2015, 2045},
    {"bound fault and too many", {-1, 1}, {2, 0, 1}, 2042, 2044},
};

Lp one_sided_bounds() {
  Lp lp;
  lp.lower = {-kInf, 0.0};
  lp.upper = {10.0, kInf};
  return lp;
}

// A rejected basis changes nothing: the statuses held before, the basic
// status word, and the work object with its basis stay as they were.
TEST_F(BasisIoTest, RejectedBasisLeavesTheOldOne) {
  for (const bool withWork : {false, true}) {
    for (const BadBasis& c : kBadBases) {
      SCOPED_TRACE(std::string(c.what) + (withWork ? ", after a solve" : ", before a solve"));
      QuorvModel* m = fresh_model();
      load_lp(m, one_sided_bounds());
      if (withWork)
        solve(m);
      else
        ASSERT_EQ(QVloadBasis(m, kOptCols.data(), kOptRows.data()), 0);
      const std::vector<int> cols = basis_cols(m);
      const std::vector<int> rows = basis_rows(m);
      const int32_t basic = m->sol->basicStatus;
      SimplexWork* w = m->spxWork;
      ASSERT_EQ(w != nullptr, withWork);
      std::vector<int32_t> workStatus;
      int32_t workRun = 0;
      if (w != nullptr) {
        workStatus.assign(w->basisStatus, w->basisStatus + 5);
        workRun = w->workStatus;
      }

      EXPECT_EQ(QVloadBasis(m, c.cols.data(), c.rows.data()),
                withWork ? c.codeWithWork : c.codeWithoutWork);
      EXPECT_EQ(basis_cols(m), cols);
      EXPECT_EQ(basis_rows(m), rows);
      EXPECT_EQ(m->sol->basicStatus, basic);
      ASSERT_EQ(m->spxWork, w);
      if (w != nullptr) {
        EXPECT_EQ(std::vector<int32_t>(w->basisStatus, w->basisStatus + 5), workStatus);
        EXPECT_EQ(w->workStatus, workRun);
      }
      EXPECT_EQ(QVdeleteModel(&m), 0);
    }
  }
}

// On a fresh model a rejected basis leaves the basic status at 13.
TEST_F(BasisIoTest, RejectedFirstBasisLeavesNoBasis) {
  load_lp(model_);
  const int cols[] = {0, 1};
  const int rows[] = {2, 3, -1};
  EXPECT_EQ(QVloadBasis(model_, cols, rows), 2044);
  int c[2], r[3];
  EXPECT_EQ(QVgetBasis(model_, c, r), 2009);
  EXPECT_TRUE(model_->sol == nullptr || model_->sol->basicStatus == QV_STATUS_UNLOADED);
}

// Statuses the checks accept: superbasic columns and free rows.
TEST_F(BasisIoTest, SuperbasicColumnsAndFreeRowsAreAccepted) {
  load_lp(model_, one_sided_bounds());
  const int cols[] = {-4, 1};
  const int rows[] = {2, 0, -3};
  EXPECT_EQ(QVloadBasis(model_, cols, rows), 0);
  EXPECT_EQ(model_->sol->basicStatus, QV_STATUS_LOADED);
  EXPECT_EQ(basis_cols(model_), std::vector<int>(cols, cols + 2));
  EXPECT_EQ(basis_rows(model_), std::vector<int>(rows, rows + 3));
}

// The work object takes the basis in its own convention: a column it stores
// negated goes from the upper bound to its lower one; basic variables take
// the positions in order; the fallback basis is the slack basis.
TEST_F(BasisIoTest, WorkObjectTakesTheBasisInItsConvention) {
  load_lp(model_, one_sided_bounds());
  solve(model_);
  SimplexWork* w = model_->spxWork;
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->flipFlag, nullptr);
  ASSERT_EQ(w->flipFlag[0], 1);  // only an upper bound
  const int cols[] = {-2, 1};
  const int rows[] = {2, 0, -1};
  ASSERT_EQ(QVloadBasis(model_, cols, rows), 0);
  EXPECT_EQ(w->basisStatus[0], SPX_AT_LOWER);
  EXPECT_EQ(w->basisStatus[1], 0);
  EXPECT_EQ(w->basisStatus[2], 1);
  EXPECT_EQ(w->basisStatus[3], 2);
  EXPECT_EQ(w->basisStatus[4], SPX_AT_LOWER);
  EXPECT_EQ(w->basisHead[0], 1);
  EXPECT_EQ(w->basisHead[1], 2);
  EXPECT_EQ(w->basisHead[2], 3);
  EXPECT_EQ(w->savedStatus[0], SPX_AT_LOWER);
  EXPECT_EQ(w->savedStatus[1], SPX_AT_LOWER);
  EXPECT_EQ(w->savedStatus[2], 0);
  EXPECT_EQ(w->savedStatus[3], 1);
  EXPECT_EQ(w->savedStatus[4], 2);
  solve(model_);
}

// A quadratic model solved as such may hold fewer basic statuses than rows,
// unless it is to be solved as an LP.
TEST_F(BasisIoTest, QuadraticModelAcceptsFewerBasicStatuses) {
  load_lp(model_);
  const int qrows[] = {-1};
  const int qcols[] = {0};
  const double qcoef[] = {-1.0};
  ASSERT_EQ(QVloadQCData(model_, 1, qrows, qcols, qcols, qcoef), 0);
  const int cols[] = {0, -1};
  const int rows[] = {1, -1, -1};
  EXPECT_EQ(QVloadBasis(model_, cols, rows), 0);
  EXPECT_EQ(model_->sol->basicStatus, QV_STATUS_LOADED);

  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, 1), 0);
  const int fewer[] = {0, -1};
  const int rows2[] = {1, -1, -3};
  EXPECT_EQ(QVloadBasis(model_, fewer, rows2), 2044);
}

// Null statuses forget the basis: the work object goes and an optimum is
// reported as a global one.
TEST_F(BasisIoTest, NullStatusesForgetTheBasis) {
  EXPECT_EQ(QVloadBasis(nullptr, kOptCols.data(), kOptRows.data()), 2010);
  load_lp(model_);
  solve(model_);
  ASSERT_NE(model_->spxWork, nullptr);
  EXPECT_EQ(QVloadBasis(model_, kOptCols.data(), nullptr), 0);
  EXPECT_EQ(model_->spxWork, nullptr);
  EXPECT_EQ(model_->sol->basicStatus, QV_STATUS_UNLOADED);
  EXPECT_EQ(model_->sol->primalStatus, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_EQ(model_->sol->model_status, QV_STATUS_GLOBAL_OPTIMUM);
}

// ------------------------------------------------------------ priorities

TEST_F(BasisIoTest, LoadPriorities) {
  load_lp(model_);
  const int bad[] = {3, -1};
  EXPECT_EQ(QVloadVarPriorities(model_, bad), 2012);
  ASSERT_NE(model_->priorities, nullptr);
  EXPECT_EQ(model_->priorities[0], 3);
  EXPECT_EQ(model_->priorities[1], 0);
  const int good[] = {0, 7};
  EXPECT_EQ(QVloadVarPriorities(model_, good), 0);
  EXPECT_EQ(model_->priorities[0], 0);
  EXPECT_EQ(model_->priorities[1], 7);
  EXPECT_EQ(QVloadVarPriorities(model_, nullptr), 0);
  EXPECT_EQ(model_->priorities, nullptr);
  EXPECT_EQ(QVloadVarPriorities(nullptr, good), 2010);
}

struct PriorityFile {
  const char* what;
  const char* text;
  int code;
  std::vector<int> priorities;
};

const PriorityFile kPriorityFiles[] = {
    {"two entries", "x 5\n  y\t9\n", 0, {5, 9}},
    {"zero and negative kept out", "x 0\ny -4\n", 0, {0, 0}},
    {"lines without two fields skipped", "x\n\ny 2\nnonsense\n", 0, {0, 2}},
    {"unknown name stops", "y 4\nz 3\nx 2\n", 2012, {0, 4}},
};

TEST_F(BasisIoTest, ReadPriorities) {
  load_lp(model_);
  const std::string path = dir_.file("prio.txt");
  write_text(path, "x 1\n");
  EXPECT_EQ(QVreadVarPriorities(model_, path.c_str()), 2009);  // no column names
  name_columns(model_);
  for (const PriorityFile& c : kPriorityFiles) {
    SCOPED_TRACE(c.what);
    const int earlier[] = {11, 12};
    ASSERT_EQ(QVloadVarPriorities(model_, earlier), 0);
    write_text(path, c.text);
    EXPECT_EQ(QVreadVarPriorities(model_, path.c_str()), c.code);
    EXPECT_EQ(std::vector<int>(model_->priorities, model_->priorities + 2), c.priorities);
    EXPECT_EQ(model_->colHashBuilt, 0);
  }
  EXPECT_EQ(QVreadVarPriorities(model_, dir_.file("missing.txt").c_str()), 2002);
  EXPECT_EQ(QVreadVarPriorities(model_, nullptr), 2010);
}

// ------------------------------------------------------------ start points

TEST_F(BasisIoTest, LoadAndGetStartPoint) {
  load_lp(model_);
  double out[2] = {-1, -1};
  EXPECT_EQ(QVgetVarStartPoint(model_, out), 2009);
  const double x[] = {1.5, -2.0};
  EXPECT_EQ(QVloadVarStartPoint(model_, x), 0);
  EXPECT_EQ(QVgetVarStartPoint(model_, out), 0);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], -2.0);
  EXPECT_EQ(QVloadVarStartPoint(model_, nullptr), 0);
  EXPECT_EQ(QVgetVarStartPoint(model_, out), 2009);
  EXPECT_EQ(QVloadVarStartPoint(nullptr, x), 2010);
  EXPECT_EQ(QVgetVarStartPoint(nullptr, out), 2010);
}

struct StartFile {
  const char* what;
  const char* text;
  int code;
  std::vector<double> point;  // the start point afterwards
};

// Before each file the start point is {7, 8}.
const StartFile kStartFiles[] = {
    {"values", "x 1.25\ny -3e2\n", 0, {1.25, -300.0}},
    {"third token ignored, missing column zero", "  y 2.5 extra\n", 0, {0.0, 2.5}},
    {"comments and short lines", "* comment\n   ! also\nx\ny +4\n", 0, {0.0, 4.0}},
    {"not a number reads as zero", "x abc\ny 1\n", 0, {0.0, 1.0}},
    {"unknown name", "x 1\nz 2\n", 2012, {7.0, 8.0}},
    {"blank line", "x 1\n\ny 2\n", 2002, {7.0, 8.0}},
    {"line of blanks", "x 1\n   \ny 2\n", 2002, {7.0, 8.0}},
};

TEST_F(BasisIoTest, ReadStartPoint) {
  load_lp(model_);
  name_columns(model_);
  const std::string path = dir_.file("start.txt");
  for (const StartFile& c : kStartFiles) {
    SCOPED_TRACE(c.what);
    const double earlier[] = {7.0, 8.0};
    ASSERT_EQ(QVloadVarStartPoint(model_, earlier), 0);
    write_text(path, c.text);
    EXPECT_EQ(QVreadVarStartPoint(model_, path.c_str()), c.code);
    EXPECT_EQ(std::vector<double>(model_->startPoint, model_->startPoint + 2), c.point);
    EXPECT_EQ(model_->colHashBuilt, 0);
  }
  EXPECT_EQ(QVreadVarStartPoint(model_, dir_.file("missing.txt").c_str()), 2002);
  EXPECT_EQ(QVreadVarStartPoint(model_, nullptr), 2010);
  EXPECT_EQ(QVreadVarStartPoint(nullptr, path.c_str()), 2010);
}

// A start-point file that the text reader rejects is never taken for a
// binary basis, even when it is long enough to be one and its bytes would
// read as a valid basis.
TEST_F(BasisIoTest, RejectedStartPointFileIsNotReadAsABasis) {
  load_lp(model_);
  name_columns(model_);
  const std::string path = dir_.file("start.bas");
  // 20 bytes that read as {0, 1, 2, -1, -1} in format 1: "x 1\n" would
  // not, so the basis bytes come first and the text after them.
  write_le32(path, {0, 1, 2, -1, -1});
  std::ofstream(path, std::ios::app | std::ios::binary) << "\nz 1\n";
  ASSERT_EQ(QVreadBasis(model_, path.c_str(), 1), 0);  // the bytes are a basis
  ASSERT_EQ(QVloadBasis(model_, nullptr, nullptr), 0);
  ASSERT_NE(model_->sol, nullptr);
  ASSERT_EQ(model_->sol->basicStatus, QV_STATUS_UNLOADED);

  EXPECT_NE(QVreadVarStartPoint(model_, path.c_str()), 0);
  EXPECT_EQ(model_->sol->basicStatus, QV_STATUS_UNLOADED);

  write_text(path, "x 1\nunknown 2\n" + std::string(40, ' '));
  EXPECT_EQ(QVreadVarStartPoint(model_, path.c_str()), 2012);
  EXPECT_EQ(model_->sol->basicStatus, QV_STATUS_UNLOADED);
}

// ------------------------------------------------------------ loaded solutions

// Slacks, objective and infeasibility are computed from the primal values
// when not given; status 7 is a primal status but not a dual one.
TEST_F(BasisIoTest, LoadPrimalSolution) {
  load_lp(model_);
  const double x[] = {3.0, 7.0};  // 2 y <= 12 violated by 2, 3 x + 2 y <= 18 by 5
  const int status = 7;
  ASSERT_EQ(QVloadPrimalSolution(model_, &status, nullptr, x, nullptr, nullptr), 0);
  const LpSolution* sol = model_->sol;
  EXPECT_EQ(sol->primalStatus, 7);
  EXPECT_EQ(sol->x[0], 3.0);
  EXPECT_EQ(sol->x[1], 7.0);
  EXPECT_EQ(sol->slacks[0], 1.0);
  EXPECT_EQ(sol->slacks[1], -2.0);
  EXPECT_EQ(sol->slacks[2], -5.0);
  EXPECT_EQ(sol->pobj, 44.0);
  EXPECT_EQ(sol->pinfeas, 7.0);

  const double obj = 1.0;
  const double slacks[] = {9, 9, 9};
  const double infeas = 0.5;
  const int optimum = 2;
  ASSERT_EQ(QVloadPrimalSolution(model_, &optimum, &obj, x, slacks, &infeas), 0);
  EXPECT_EQ(sol->pobj, 1.0);
  EXPECT_EQ(sol->slacks[1], 9.0);
  EXPECT_EQ(sol->pinfeas, 0.5);

  const int unloaded = 13;
  const double other[] = {-1.0, -1.0};
  ASSERT_EQ(QVloadPrimalSolution(model_, &unloaded, nullptr, other, nullptr, nullptr), 0);
  EXPECT_EQ(sol->primalStatus, 13);
  EXPECT_EQ(sol->x[0], 3.0);

  for (const int bad : {0, 8, 9, 14, -1}) {
    EXPECT_EQ(QVloadPrimalSolution(model_, &bad, nullptr, x, nullptr, nullptr), 2025) << bad;
  }
  EXPECT_EQ(QVloadPrimalSolution(model_, nullptr, nullptr, x, nullptr, nullptr), 2010);
  EXPECT_EQ(QVloadPrimalSolution(model_, &status, nullptr, nullptr, nullptr, nullptr), 2010);
}

TEST_F(BasisIoTest, LoadDualSolution) {
  load_lp(model_);
  const double duals[] = {0.0, 1.5, 1.0};
  const double red[] = {0.25, 0.5};
  const double dobj = 36.0;
  const double dinf = 0.125;
  const int status = 2;
  ASSERT_EQ(QVloadDualSolution(model_, &status, &dobj, duals, red, &dinf), 0);
  const LpSolution* sol = model_->sol;
  EXPECT_EQ(sol->dualStatus, 2);
  EXPECT_EQ(sol->duals[1], 1.5);
  EXPECT_EQ(sol->redcosts[1], 0.5);
  EXPECT_EQ(sol->dobj, 36.0);
  EXPECT_EQ(sol->dinfeas, 0.125);

  const int seven = 7;
  EXPECT_EQ(QVloadDualSolution(model_, &seven, nullptr, duals, nullptr, nullptr), 2025);
  EXPECT_EQ(sol->dualStatus, 2);
  model_->queryState = 1;
  EXPECT_EQ(QVloadDualSolution(model_, &status, nullptr, duals, nullptr, nullptr), 2015);
  model_->queryState = 0;
  EXPECT_EQ(QVloadDualSolution(model_, &status, nullptr, nullptr, nullptr, nullptr), 2010);
}

TEST_F(BasisIoTest, LoadSolutionInfo) {
  load_lp(model_);
  const int method = 3, simIter = 12, primal = 2, basic = 14;
  const double pobj = 36.0, dinf = 1e-9;
  ASSERT_EQ(QVloadSolutionInfo(model_, &method, nullptr, &simIter, nullptr, nullptr, &primal,
                               nullptr, &basic, &pobj, nullptr, nullptr, &dinf),
            0);
  const LpSolution* sol = model_->sol;
  EXPECT_EQ(sol->method, 3);
  EXPECT_EQ(sol->simIter, 12);
  EXPECT_EQ(sol->primalStatus, 2);
  EXPECT_EQ(sol->basicStatus, 14);
  EXPECT_EQ(sol->pobj, 36.0);
  EXPECT_EQ(sol->dinfeas, 1e-9);
  EXPECT_EQ(sol->barIter, 0);
  model_->queryState = -1;
  EXPECT_EQ(QVloadSolutionInfo(model_, &method, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            2015);
  model_->queryState = 0;
  EXPECT_EQ(QVloadSolutionInfo(nullptr, &method, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            2010);
}

TEST_F(BasisIoTest, SetSolutionStatus) {
  load_lp(model_);
  struct Case {
    int32_t status;
    int32_t error;
    int code;
  };
  const Case cases[] = {{1, 0, 0},       {7, 2001, 0},     {14, 2065, 0},  {8, 0, 2025},
                        {13, 0, 2025},   {2, 2000, 2025},  {2, 2066, 2025}, {0, 0, 2025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status * 10000 + c.error);
    model_->lastError = 99;
    if (model_->sol != nullptr) model_->sol->model_status = 99;
    EXPECT_EQ(load_set_solution_status(model_, &c.status, &c.error), c.code);
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_EQ(model_->lastError, c.code == 0 ? c.error : 99);
    EXPECT_EQ(model_->sol->model_status, c.code == 0 ? c.status : 99);
  }
  EXPECT_EQ(load_set_solution_status(nullptr, nullptr, nullptr), 2010);
}

}  // namespace
