// The MPS reader: every section in both layouts, the errors with the line
// that causes them, the slack columns of ranged rows, the layout of lines
// and blocks, the reader's work vectors, and the shared Netlib models read
// and solved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/model.h"
#include "clib/io/mps_read.h"
#include "clib/io/reader_work.h"
#include "mps_test_reader.h"
#include "quorv.h"

namespace {

constexpr double INF = 1e30;

// One fixed-column line: field 1 in columns 2-3, field 2 in 5-12, field 3 in
// 15-22, field 4 right-aligned in 25-36, field 5 in 40-47, field 6
// right-aligned in 50-61.
std::string fx(const std::string& f1, const std::string& f2, const std::string& f3 = "",
               const std::string& f4 = "", const std::string& f5 = "",
               const std::string& f6 = "") {
  std::string s(61, ' ');
  auto put = [&](size_t at, const std::string& v) { s.replace(at, v.size(), v); };
  auto right = [&](size_t end, const std::string& v) { s.replace(end - v.size(), v.size(), v); };
  put(1, f1);
  put(4, f2);
  put(14, f3);
  right(36, f4);
  put(39, f5);
  right(61, f6);
  s.erase(s.find_last_not_of(' ') + 1);
  return s + "\n";
}

// A section line of the fixed layout with a name in columns 15 to 22.
std::string fxs(const std::string& keyword, const std::string& name = "") {
  std::string s = keyword;
  if (!name.empty()) {
    s.resize(14, ' ');
    s += name;
  }
  return s + "\n";
}

// A name as the fixed layout keeps it: its eight columns, blanks included.
std::string f8(const std::string& name) {
  std::string s = name;
  s.resize(8, ' ');
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

class MpsReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr) << code;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr) << code;
  }
  void TearDown() override {
    if (model_ != nullptr) QVdeleteModel(&model_);
    for (const std::string& p : files_) std::remove(p.c_str());
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }

  std::string write_file(const std::string& text) {
    const std::string path =
        ::testing::TempDir() + "mps_read_" + std::to_string(files_.size()) + "_" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mps";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    files_.push_back(path);
    return path;
  }

  // Reads the text into a fresh model.
  int read(const std::string& text, int format, int objRow = -1, int keepFree = 0) {
    if (model_ != nullptr) QVdeleteModel(&model_);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    const std::string path = write_file(text);
    if (objRow < 0) return QVreadMPSFile(model_, path.c_str(), format);
    return QVreadMPSFileFR(model_, path.c_str(), format, objRow, keepFree);
  }

  int rows() const { return model_->numRows; }
  int cols() const { return model_->numCols; }

  std::string col_name(int j) {
    char buf[300] = {};
    EXPECT_EQ(QVgetVariableNamej(model_, j, buf), 0);
    return buf;
  }
  std::string row_name(int i) {
    char buf[300] = {};
    EXPECT_EQ(QVgetConstraintNamei(model_, i, buf), 0);
    return buf;
  }
  int col_index(const std::string& name) {
    int j = -1;
    EXPECT_EQ(QVgetVariableIndex(model_, name.c_str(), &j), 0) << name;
    return j;
  }
  int row_index(const std::string& name) {
    int i = -1;
    EXPECT_EQ(QVgetConstraintIndex(model_, name.c_str(), &i), 0) << name;
    return i;
  }
  std::string types() {
    std::string t(static_cast<size_t>(cols()), '?');
    EXPECT_EQ(QVgetVarType(model_, t.data()), 0);
    return t;
  }
  std::string row_types() { return std::string(model_->rowTypes, model_->rowTypes + rows()); }
  // Column j's entries as (row, value), in stored order.
  std::vector<std::pair<int, double>> column(int j) {
    std::vector<std::pair<int, double>> out;
    for (int k = 0; k < model_->colLen[j]; ++k)
      out.emplace_back(model_->rowIndex[model_->colStart[j] + k],
                       model_->aValues[model_->colStart[j] + k]);
    return out;
  }
  int sense() {
    int s = 0;
    EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_OBJSENSE, &s), 0);
    return s;
  }
  std::pair<int, std::string> file_error() {
    int line = -7;
    char text[300] = "junk";
    EXPECT_EQ(QVgetFileError(model_, &line, text), 0);
    return {line, text};
  }
  double solve() {
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    int status = -1;
    EXPECT_EQ(QVoptimize(model_, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    double obj = NAN;
    EXPECT_EQ(QVgetObjective(model_, &obj), 0);
    return obj;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::vector<std::string> files_;
};

// ---------------------------------------------------------------------------
// Every section in the fixed layout.

// Rows: PROFIT the objective, SPARE a second N row (dropped), LIM1 (L, range
// 2), LIM2 (G, range 3), BAL1 (E, range 4), BAL2 (E, range -1), LIM3 (L,
// named in RANGES with 0). X2 and X3 stand between integer markers, X4 and
// X5 in an S1 set, X7 in a plain set; X1 names LIM1 twice (the first value
// stays) and SPARE once (skipped). BOUNDS makes X8. The quadratic section
// gives LIM3 one term and the objective another; its row names stand in
// columns 15-22, where the writer puts them.
std::string every_section_fixed() {
  std::string t = "* every section\nNAME          ALLSECT\nOBJSENSE\n    MAX\nROWS\n";
  t += fx("N", "PROFIT") + fx("N", "SPARE") + fx("L", "LIM1") + fx("G", "LIM2") +
       fx("E", "BAL1") + fx("E", "BAL2") + fx("L", "LIM3");
  t += "COLUMNS\n";
  t += fx("", "X1", "PROFIT", "1", "LIM1", "1") + fx("", "X1", "SPARE", "9") +
       fx("", "X1", "LIM1", "5");
  t += fx("", "MARKER", "'MARKER'", "", "'INTORG'");
  t += fx("", "X2", "PROFIT", "2", "LIM2", "1") + fx("", "X3", "LIM2", "1", "BAL1", "1");
  t += fx("", "MARKER", "'MARKER'", "", "'INTEND'");
  t += fx("S1", "SOS1", "'MARKER'", "", "'SOSORG'");
  t += fx("", "X4", "BAL1", "1") + fx("", "X5", "BAL2", "1", "LIM3", "1");
  t += fx("S1", "SOS1", "'MARKER'", "", "'SOSEND'");
  t += fx("", "X6", "BAL2", "1");
  t += fx("", "SET2", "'MARKER'", "", "'SOSORG'");
  t += fx("", "X7", "LIM3", "1");
  t += fx("", "SET2", "'MARKER'", "", "'SOSEND'");
  t += "RHS\n";
  t += fx("", "RHS", "PROFIT", "-2.5", "LIM1", "4") + fx("", "RHS", "LIM2", "1", "BAL1", "2");
  t += fx("", "RHS", "BAL2", "3") + fx("", "OTHER", "LIM1", "100");
  t += "RANGES\n";
  t += fx("", "RNG", "LIM1", "2", "LIM2", "3") + fx("", "RNG", "BAL1", "4", "BAL2", "-1");
  t += fx("", "RNG", "LIM3", "0");
  t += "BOUNDS\n";
  t += fx("UP", "BND", "X1", "8") + fx("LI", "BND", "X2", "1.5") + fx("UI", "BND", "X2", "7.5");
  t += fx("BV", "BND", "X3") + fx("SC", "BND", "X4", "5") + fx("LO", "BND", "X4", "2");
  t += fx("FR", "BND", "X5") + fx("MI", "BND", "X6") + fx("UP", "BND", "X6", "4");
  t += fx("FX", "BND", "X7", "3") + fx("PL", "BND", "X8") + fx("LO", "BND", "X8", "-1");
  t += fx("UP", "BND2", "X1", "99");
  t += fxs("QSECTION", "LIM3") + fx("", "X1", "X2", "1.5");
  t += fxs("QSECTION", "PROFIT") + fx("", "X1", "X1", "2");
  t += "ENDATA\n";
  return t;
}

TEST_F(MpsReadTest, FixedLayoutEverySection) {
  ASSERT_EQ(read(every_section_fixed(), 1), 0) << file_error().second;
  ASSERT_EQ(rows(), 5);
  ASSERT_EQ(cols(), 13);
  EXPECT_EQ(model_->numFileCols, 8);
  EXPECT_EQ(model_->loadState, QV_STATUS_LOADED);
  EXPECT_EQ(sense(), -1);

  // Names keep the blanks of their fields.
  char title[300], obj[300], rhs[300], rng[300], bnd[300];
  ASSERT_EQ(QVgetNameData(model_, title, obj, rhs, rng, bnd, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_STREQ(title, "ALLSECT ");
  EXPECT_STREQ(obj, "PROFIT  ");
  EXPECT_STREQ(rhs, "RHS     ");
  EXPECT_STREQ(rng, "RNG     ");
  EXPECT_STREQ(bnd, "BND     ");
  const char* rowNames[] = {"LIM1", "LIM2", "BAL1", "BAL2", "LIM3"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row_name(i), f8(rowNames[i]));
  for (int j = 0; j < 8; ++j) EXPECT_EQ(col_name(j), f8("X" + std::to_string(j + 1)));
  for (int k = 0; k < 5; ++k) {
    char want[16];
    std::snprintf(want, sizeof want, "slk%05d", k);
    EXPECT_EQ(col_name(8 + k), want);
  }

  // Every ranged row is an equality now.
  EXPECT_EQ(row_types(), "EEEEE");
  double objConst = 0.0;
  std::vector<double> c(13), b(5), lo(13), up(13);
  int s = 0;
  ASSERT_EQ(QVgetLPData(model_, &s, &objConst, c.data(), b.data(), nullptr, nullptr, nullptr,
                        nullptr, nullptr, lo.data(), up.data()),
            0);
  EXPECT_EQ(objConst, 2.5);
  EXPECT_EQ(c, (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b, (std::vector<double>{4, 1, 2, 3, 0}));
  EXPECT_EQ(std::vector<double>(model_->rowRanges, model_->rowRanges + 5),
            (std::vector<double>{2, 3, 4, -1, 0}));
  EXPECT_EQ(lo, (std::vector<double>{0, 2, 0, 0, -INF, -INF, 3, -1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(up, (std::vector<double>{8, 7, 1, 5, INF, 4, 3, INF, 2, 3, 4, 1, 0}));
  EXPECT_EQ(types(), "CIBCCCCCCCCCC");

  // X1 keeps its first LIM1 entry; its second slot stays spare.
  using E = std::vector<std::pair<int, double>>;
  EXPECT_EQ(column(0), (E{{0, 1}}));
  EXPECT_EQ(model_->colStart[1] - model_->colStart[0], 2);
  EXPECT_EQ(column(1), (E{{1, 1}}));
  EXPECT_EQ(column(2), (E{{1, 1}, {2, 1}}));
  EXPECT_EQ(column(3), (E{{2, 1}}));
  EXPECT_EQ(column(4), (E{{3, 1}, {4, 1}}));
  EXPECT_EQ(column(6), (E{{4, 1}}));
  EXPECT_EQ(column(7), (E{}));
  // Slacks: L +1, G -1, E with 4 -1, E with -1 +1, L with 0 +1 (fixed at 0).
  EXPECT_EQ(column(8), (E{{0, 1}}));
  EXPECT_EQ(column(9), (E{{1, -1}}));
  EXPECT_EQ(column(10), (E{{2, -1}}));
  EXPECT_EQ(column(11), (E{{3, 1}}));
  EXPECT_EQ(column(12), (E{{4, 1}}));
  EXPECT_EQ(model_->nnz, 14);

  // Sets: the S1 set over X4 and X5, the plain set (type 3) over X7.
  int nsets = 0, ntnz = 0;
  char setTypes[4] = {};
  int card[4], nnz[4], beg[5], members[8];
  ASSERT_EQ(QVgetSETSData(model_, &nsets, &ntnz, setTypes, card, nnz, beg, members), 0);
  ASSERT_EQ(nsets, 2);
  EXPECT_EQ(setTypes[0], 1);
  EXPECT_EQ(setTypes[1], 3);
  EXPECT_EQ(std::vector<int>(members, members + ntnz), (std::vector<int>{3, 4, 6}));

  // X4 is semicontinuous: 0 or between its threshold 2 and 5.
  int nsc = 0, scCols[4];
  double scLo[4], scUp[4];
  ASSERT_EQ(QVgetSemiContData(model_, &nsc, scCols, scLo, scUp), 0);
  ASSERT_EQ(nsc, 1);
  EXPECT_EQ(scCols[0], 3);
  EXPECT_EQ(scLo[0], 2.0);
  EXPECT_EQ(scUp[0], 5.0);

  // The constraint's term stays on LIM3; the objective's on the objective.
  int qrows[4], q1[4], q2[4];
  double qv[4];
  ASSERT_EQ(QVgetQCData(model_, qrows, q1, q2, qv), 0);
  std::set<std::tuple<int, int, int, double>> terms;
  for (int k = 0; k < model_->numQcNonzeros; ++k)
    terms.insert({qrows[k], std::min(q1[k], q2[k]), std::max(q1[k], q2[k]), qv[k]});
  EXPECT_EQ(terms, (std::set<std::tuple<int, int, int, double>>{{-1, 0, 0, 2.0}, {4, 0, 1, 1.5}}));
  int linearity = -1;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_LINEARITY, &linearity), 0);
  EXPECT_EQ(linearity, 0);

  // The file's folder and name.
  char name[300] = {};
  ASSERT_EQ(QVgetInfo(model_, QV_SINFO_MODEL_NAME, name), 0);
  EXPECT_EQ(std::string(name), std::string("mps_read_0_fixedlayouteverysection.mps"));
}

// ---------------------------------------------------------------------------
// Every section in the free layout, with cones.

TEST_F(MpsReadTest, FreeLayoutEverySectionWithCones) {
  const std::string text =
      "NAME  conic model\n"
      "OBJSENSE MAXIMIZE\n"
      "ROWS\n"
      " N obj\n"
      " L c1\n"
      " G c2\n"
      " E c3\n"
      "COLUMNS\n"
      " x1 obj 1 c1 1\n"
      " m1 'MARKER' 'INTORG'\n"
      " x2 obj 2.5d0\n"
      " x2 c2 1\n"
      " m1 'MARKER' 'INTEND'\n"
      " S2 s9 'MARKER' 'SOSORG'\n"
      " x3 c3 -1e1 c1 2\n"
      " x4 c3 1\n"
      " S2 s9 'MARKER' 'SOSEND'\n"
      "RHS\n"
      " rhs obj 7 c1 10\n"
      " c2 1\n"
      "RANGES\n"
      " c1 4\n"
      " rng c2 2\n"
      "BOUNDS\n"
      " UP x1 5\n"
      " SC x4 0.5\n"
      " FR x3\n"
      " UP bnd x3 1\n"  // another vector: the first line had no name
      " BV x5\n"
      "CSECTION k1 0 QUAD\n"
      " t\n"
      " x1\n"
      " x2\n"
      "CSECTION k2 0.0 RQUAD\n"
      " y1\n"
      " y2\n"
      " y3\n"
      "ENDATA\n";
  ASSERT_EQ(read(text, 0), 0) << file_error().second;
  EXPECT_EQ(sense(), -1);
  char title[300];
  ASSERT_EQ(QVgetNameData(model_, title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            0);
  EXPECT_STREQ(title, "conic");
  // Columns x1..x4, x5 from BOUNDS, t, y1..y3 from the cones, one slack (c1:
  // its range vector has no name, so "rng c2 2" belongs to another vector).
  ASSERT_EQ(cols(), 10);
  EXPECT_EQ(model_->numFileCols, 9);
  EXPECT_EQ(col_name(9), "slk00000");
  EXPECT_EQ(row_types(), "EGE");
  EXPECT_EQ(types(), "CICCBCCCCC");
  EXPECT_EQ(model_->objConst, -7.0);
  EXPECT_EQ(model_->objCoef[1], 2.5);
  EXPECT_EQ(model_->lower[2], -INF);
  EXPECT_EQ(model_->upper[0], 5.0);
  EXPECT_EQ(model_->upper[3], 0.5);
  EXPECT_EQ(model_->scLower[0], 0.5);
  EXPECT_EQ(col_index("y3"), 8);

  int nsets = 0, ntnz = 0, card[2], nnz[2], beg[3], members[4];
  char setTypes[2];
  ASSERT_EQ(QVgetSETSData(model_, &nsets, &ntnz, setTypes, card, nnz, beg, members), 0);
  ASSERT_EQ(nsets, 1);
  EXPECT_EQ(setTypes[0], 2);
  EXPECT_EQ(std::vector<int>(members, members + ntnz), (std::vector<int>{2, 3}));

  ASSERT_EQ(model_->numCones, 2);
  char type = 0;
  int n = 0, members1[4];
  ASSERT_EQ(QVgetConeDatai(model_, 0, &type, &n, members1), 0);
  EXPECT_EQ(type, 'Q');
  EXPECT_EQ(std::vector<int>(members1, members1 + n), (std::vector<int>{5, 0, 1}));
  ASSERT_EQ(QVgetConeDatai(model_, 1, &type, &n, members1), 0);
  EXPECT_EQ(type, 'R');
  EXPECT_EQ(std::vector<int>(members1, members1 + n), (std::vector<int>{6, 7, 8}));
  char coneName[300];
  ASSERT_EQ(QVgetConeNamei(model_, 1, coneName), 0);
  EXPECT_STREQ(coneName, "k2");
}

// ---------------------------------------------------------------------------
// A read model solves: ranges, free and fixed columns, the objective
// constant, a dropped free row and a repeated entry whose first value counts.

TEST_F(MpsReadTest, ReadModelSolvesToItsOptimum) {
  // min x1 - x2 - x3 + x4 + 2 x5 - x6 - 10 with
  //   R1: x1 in [2, 6] (L with range 4), R2: x2 in [-3, 0] (G with range 3),
  //   R3: 0.5 x5 + x6 in [1, 3] (E with range 2; the second x5 entry is
  //   dropped), R4: x3 + x4 in [1, 3] (E with range -2);
  //   x1 free, x2 <= 5, x3 in [0, 1], x4 = 2, x5 in [-1, 3], x6 >= 0.
  // Optimum x = (2, 0, 1, 2, -1, 3.5): 2 - 0 - 1 + 2 - 2 - 3.5 - 10 = -12.5.
  std::string t = "NAME          SOLVE\nROWS\n";
  t += fx("N", "COST") + fx("N", "FREE") + fx("L", "R1") + fx("G", "R2") + fx("E", "R3") +
       fx("E", "R4");
  t += "COLUMNS\n";
  t += fx("", "X1", "COST", "1", "R1", "1") + fx("", "X1", "FREE", "7");
  t += fx("", "X2", "COST", "-1", "R2", "1") + fx("", "X3", "COST", "-1", "R4", "1");
  t += fx("", "X4", "COST", "1", "R4", "1");
  t += fx("", "X5", "COST", "2", "R3", "0.5") + fx("", "X5", "R3", "100");
  t += fx("", "X6", "COST", "-1", "R3", "1");
  t += "RHS\n";
  t += fx("", "RHS", "COST", "10", "R1", "6") + fx("", "RHS", "R2", "-3", "R3", "1");
  t += fx("", "RHS", "R4", "3", "FREE", "99");
  t += "RANGES\n";
  t += fx("", "RNG", "R1", "4", "R2", "-3") + fx("", "RNG", "R3", "2", "R4", "-2");
  t += "BOUNDS\n";
  t += fx("FR", "BND", "X1") + fx("UP", "BND", "X2", "5") + fx("UP", "BND", "X3", "1");
  t += fx("FX", "BND", "X4", "2") + fx("LO", "BND", "X5", "-1") + fx("UP", "BND", "X5", "3");
  t += "ENDATA\n";
  ASSERT_EQ(read(t, 1), 0) << file_error().second;
  EXPECT_NEAR(solve(), -12.5, 1e-9);
  std::vector<double> x(static_cast<size_t>(cols()));
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  const double want[] = {2, 0, 1, 2, -1, 3.5};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(x[j], want[j], 1e-9) << j;
}

// ---------------------------------------------------------------------------
// Ranged rows: one row of each kind, its slack and the activity it allows.

struct RangeCase {
  const char* type;
  double range;
  bool named;       // RANGES names the row
  char typeAfter;   // the row's type afterwards
  int slacks;       // slack columns made
  double coef;      // the slack's coefficient
  double upper;     // the slack's upper bound
};

TEST_F(MpsReadTest, RangedRowsBecomeEqualitiesWithSlacks) {
  const RangeCase cases[] = {
      {"L", 4, true, 'E', 1, 1, 4},   {"L", -4, true, 'E', 1, 1, 4},
      {"G", 4, true, 'E', 1, -1, 4},  {"G", -4, true, 'E', 1, -1, 4},
      {"E", 4, true, 'E', 1, -1, 4},  {"E", -4, true, 'E', 1, 1, 4},
      {"E", 0, true, 'E', 0, 0, 0},   {"L", 0, true, 'E', 1, 1, 0},
      {"G", 0, false, 'G', 0, 0, 0},
  };
  for (const RangeCase& rc : cases) {
    SCOPED_TRACE(std::string(rc.type) + " " + std::to_string(rc.range));
    std::string t = "NAME\nROWS\n" + fx("N", "OBJ") + fx(rc.type, "ROW") + "COLUMNS\n";
    t += fx("", "X", "OBJ", "1", "ROW", "1") + "RHS\n" + fx("", "RHS", "ROW", "10");
    if (rc.named) {
      char value[32];
      std::snprintf(value, sizeof value, "%g", rc.range);
      t += "RANGES\n" + fx("", "RNG", "ROW", value);
    }
    t += "ENDATA\n";
    ASSERT_EQ(read(t, 1), 0) << file_error().second;
    EXPECT_EQ(model_->rowTypes[0], rc.typeAfter);
    EXPECT_EQ(model_->rhs[0], 10.0);
    ASSERT_EQ(cols(), 1 + rc.slacks);
    EXPECT_EQ(model_->numFileCols, 1);
    if (rc.slacks == 1) {
      EXPECT_EQ(col_name(1), "slk00000");
      EXPECT_EQ(column(1), (std::vector<std::pair<int, double>>{{0, rc.coef}}));
      EXPECT_EQ(model_->lower[1], 0.0);
      EXPECT_EQ(model_->upper[1], rc.upper);
      EXPECT_EQ(model_->objCoef[1], 0.0);
    }
  }
}

// A range on a free row that is kept gives it no bound: the row stays free.
TEST_F(MpsReadTest, RangeOnKeptFreeRowLeavesItFree) {
  std::string t = "NAME\nROWS\n" + fx("N", "OBJ") + fx("N", "SPARE") + fx("L", "R1");
  t += "COLUMNS\n" + fx("", "X", "OBJ", "1", "SPARE", "1") + fx("", "X", "R1", "1");
  t += "RHS\n" + fx("", "RHS", "R1", "4") + "RANGES\n" + fx("", "RNG", "SPARE", "3", "R1", "2");
  t += "ENDATA\n";
  ASSERT_EQ(read(t, 1, 0, 1), 0) << file_error().second;
  ASSERT_EQ(rows(), 2);
  EXPECT_EQ(row_types(), "NE");
  ASSERT_EQ(cols(), 2);  // one slack, for R1
  EXPECT_EQ(column(1), (std::vector<std::pair<int, double>>{{1, 1}}));
  EXPECT_EQ(model_->rowRanges[0], 3.0);
}

// ---------------------------------------------------------------------------
// Objective rows, free rows and the objective sense.

TEST_F(MpsReadTest, ObjectiveRowAndKeptFreeRows) {
  std::string t = "NAME\nROWS\n" + fx("N", "FIRST") + fx("N", "SECOND") + fx("E", "R1");
  t += "COLUMNS\n" + fx("", "X", "FIRST", "1", "SECOND", "2") + fx("", "X", "R1", "1");
  t += "RHS\n" + fx("", "RHS", "FIRST", "5", "SECOND", "6") + "ENDATA\n";

  // The first N row is the objective; the second is dropped with its entries.
  ASSERT_EQ(read(t, 1), 0);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(model_->objCoef[0], 1.0);
  EXPECT_EQ(model_->objConst, -5.0);

  // The second N row as the objective, the first kept as a free row.
  ASSERT_EQ(read(t, 1, 1, 1), 0);
  ASSERT_EQ(rows(), 2);
  EXPECT_EQ(row_types(), "NE");
  EXPECT_EQ(row_name(0), f8("FIRST"));
  EXPECT_EQ(model_->objCoef[0], 2.0);
  EXPECT_EQ(model_->objConst, -6.0);
  EXPECT_EQ(model_->rhs[0], 5.0);
  EXPECT_EQ(column(0), (std::vector<std::pair<int, double>>{{0, 1}, {1, 1}}));
}

TEST_F(MpsReadTest, ObjectiveSense) {
  const std::string body = "ROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nRHS\nENDATA\n";
  struct Case {
    const char* head;
    int format;
    int sense;
  };
  const Case cases[] = {
      {"NAME\n", 0, 1},
      {"NAME\nOBJSENSE\n    MAX\n", 0, -1},
      {"NAME\nOBJSENSE\n    MAXIMIZE\n", 0, -1},
      {"NAME\nOBJSENSE\n    MAX\n    MIN\n", 0, 1},
      // The sense on the OBJSENSE line itself.
      {"NAME\nOBJSENSE MAX\n", 0, -1},
      {"NAME\nOBJSENSE    MAXIMIZE\n", 1, -1},
      {"NAME\nOBJSENSE MIN\n", 0, 1},
      {"NAME\nOBJSENSE\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    std::string text = std::string(c.head) + body;
    if (c.format == 1) {
      text = std::string(c.head) + "ROWS\n" + fx("N", "OBJ") + fx("L", "C") + "COLUMNS\n" +
             fx("", "X", "OBJ", "1", "C", "1") + "RHS\nENDATA\n";
    }
    ASSERT_EQ(read(text, c.format), 0) << file_error().second;
    EXPECT_EQ(sense(), c.sense);
  }

  // OBJSENSE without a sense keeps the model's sense; ROWS right after NAME
  // sets minimization.
  for (const auto& [head, want] : {std::pair{"NAME\nOBJSENSE\n", -1}, std::pair{"NAME\n", 1}}) {
    QVdeleteModel(&model_);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, -1), 0);
    const std::string path = write_file(std::string(head) + body);
    ASSERT_EQ(QVreadMPSFile(model_, path.c_str(), 0), 0);
    EXPECT_EQ(sense(), want) << head;
  }
}

// ---------------------------------------------------------------------------
// Integer columns, bounds and sets.

TEST_F(MpsReadTest, IntegerColumnsAndTheBinaryDefault) {
  // Formats 0 and 1 make marked columns integer with bounds 0 and 1e30;
  // formats 2 and 3 make them binary unless a bound says otherwise.
  std::string t = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n m 'MARKER' 'INTORG'\n";
  t += " a obj 1 c 1\n b obj 1 c 1\n c obj 1 c 1\n m 'MARKER' 'INTEND'\n d c 1\n";
  t += " S1 s 'MARKER' 'SOSORG'\n e c 1\n S1 s 'MARKER' 'SOSEND'\n";
  t += " p 'MARKER' 'SOSORG'\n f c 1\n p 'MARKER' 'SOSEND'\n";
  t += "RHS\nBOUNDS\n UP bnd b 5\n UP bnd c 1\nENDATA\n";

  ASSERT_EQ(read(t, 0), 0) << file_error().second;
  EXPECT_EQ(types(), "IIICCC");
  EXPECT_EQ(model_->upper[0], INF);
  EXPECT_EQ(model_->setTypes[1], 3);

  ASSERT_EQ(read(t, 2), 0) << file_error().second;
  EXPECT_EQ(types(), "BIICCC");
  EXPECT_EQ(std::vector<double>(model_->upper, model_->upper + 3), (std::vector<double>{1, 5, 1}));
  EXPECT_EQ(model_->setTypes[0], 1);
  EXPECT_EQ(model_->setTypes[1], 1);
}

struct BoundCase {
  const char* line;  // free layout
  double lower, upper;
  char type;
  double threshold;  // -1: not semicontinuous
};

TEST_F(MpsReadTest, BoundTypes) {
  const BoundCase cases[] = {
      {" UP bnd x 4", 0, 4, 'C', -1},      {" UP bnd x -5", 0, -5, 'C', -1},
      {" UP bnd x 1e29", 0, INF, 'C', -1}, {" LO bnd x -2", -2, INF, 'C', -1},
      {" FX bnd x 3", 3, 3, 'C', -1},      {" FR bnd x", -INF, INF, 'C', -1},
      {" MI bnd x", -INF, INF, 'C', -1},   {" PL bnd x", 0, INF, 'C', -1},
      {" BV bnd x", 0, 1, 'B', -1},        {" SC bnd x 0", 0, 0, 'C', -1},
      {" SC bnd x 4", 0, 4, 'C', 1},       {" SC bnd x 0.5", 0, 0.5, 'C', 0.5},
      {" XX bnd x 7", 0, INF, 'C', -1},
      // Integer bounds round inward and never loosen the bound.
      {" LI bnd x 2.5", 2.5 + 0.5, INF, 'I', -1}, {" UI bnd x 2.5", 0, 2, 'I', -1},
      {" LI bnd x -2.5", -2, INF, 'I', -1},       {" UI bnd x -2.5", 0, -3, 'I', -1},
      {" LI bnd x 3", 3, INF, 'I', -1},           {" UI bnd x 3", 0, 3, 'I', -1},
  };
  for (const BoundCase& b : cases) {
    SCOPED_TRACE(b.line);
    const std::string t = std::string("NAME\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\n") +
                          "RHS\nBOUNDS\n" + b.line + "\nENDATA\n";
    ASSERT_EQ(read(t, 0), 0) << file_error().second;
    EXPECT_EQ(model_->lower[0], b.lower);
    EXPECT_EQ(model_->upper[0], b.upper);
    EXPECT_EQ(types()[0], b.type);
    if (b.threshold < 0) {
      EXPECT_EQ(model_->numSemiCont, 0);
    } else {
      ASSERT_EQ(model_->numSemiCont, 1);
      EXPECT_EQ(model_->scLower[0], b.threshold);
    }
  }

  // A later LO sets the threshold of a semicontinuous column; LI rounds it
  // up.
  for (const auto& [line, threshold] :
       {std::pair{" LO bnd x 2", 2.0}, std::pair{" LI bnd x 1.2", 2.0}}) {
    const std::string t = std::string("NAME\nROWS\n N obj\nCOLUMNS\n x obj 1\n") +
                          "RHS\nBOUNDS\n SC bnd x 4\n" + line + "\nENDATA\n";
    ASSERT_EQ(read(t, 0), 0) << file_error().second;
    ASSERT_EQ(model_->numSemiCont, 1);
    EXPECT_EQ(model_->scLower[0], threshold) << line;
    EXPECT_EQ(model_->upper[0], 4.0);
  }
}

// A set written as several marker blocks of one name, because its members
// are not adjacent columns, reads back as one set.
TEST_F(MpsReadTest, SetInSeveralMarkerBlocksIsOneSet) {
  std::string t = "NAME\nROWS\n" + fx("N", "OBJ") + fx("L", "C") + "COLUMNS\n";
  t += fx("S2", "SET0001", "'MARKER'", "", "'SOSORG'") + fx("", "X1", "C", "1");
  t += fx("", "SET0001", "'MARKER'", "", "'SOSEND'");
  t += fx("S1", "SET0002", "'MARKER'", "", "'SOSORG'") + fx("", "X2", "C", "1");
  t += fx("", "SET0002", "'MARKER'", "", "'SOSEND'");
  t += fx("S2", "SET0001", "'MARKER'", "", "'SOSORG'") + fx("", "X3", "C", "1") +
       fx("", "X4", "C", "1");
  t += fx("", "SET0001", "'MARKER'", "", "'SOSEND'");
  // The same name with another type is another set.
  t += fx("S1", "SET0001", "'MARKER'", "", "'SOSORG'") + fx("", "X5", "C", "1");
  t += fx("", "SET0001", "'MARKER'", "", "'SOSEND'");
  t += "RHS\nENDATA\n";
  ASSERT_EQ(read(t, 1), 0) << file_error().second;
  int nsets = 0, ntnz = 0, card[4], nnz[4], beg[5], members[8];
  char setTypes[4];
  ASSERT_EQ(QVgetSETSData(model_, &nsets, &ntnz, setTypes, card, nnz, beg, members), 0);
  ASSERT_EQ(nsets, 3);
  EXPECT_EQ(std::string(setTypes, setTypes + 3), std::string("\2\1\1"));
  EXPECT_EQ(std::vector<int>(members, members + ntnz), (std::vector<int>{0, 2, 3, 1, 4}));
  EXPECT_EQ(std::vector<int>(beg, beg + 3), (std::vector<int>{0, 3, 4}));
}

// ---------------------------------------------------------------------------
// Quadratic sections.

TEST_F(MpsReadTest, QuadraticSections) {
  struct Case {
    const char* name;
    std::string text;
    int format;
    std::set<std::tuple<int, int, int, double>> terms;  // row, smaller, larger column, value
  };
  const std::string head = "NAME\nROWS\n N obj\n N spare\n L c1\n L c2\nCOLUMNS\n x1 obj 1 c1 1\n"
                           " x2 c2 1\nRHS\n";
  const std::string fixedHead = "NAME\nROWS\n" + fx("N", "OBJ") + fx("L", "C1") + fx("L", "C2") +
                                "COLUMNS\n" + fx("", "X1", "OBJ", "1", "C1", "1") +
                                fx("", "X2", "C2", "1") + "RHS\n";
  const Case cases[] = {
      {"free rows by name", head + "QSECTION c2\n x1 x2 3.5\nQSECTION obj\n x1 x1 1\n"
       "QSECTION spare\n x2 x2 9\nQSECTION c1\n x2 x1 4\nENDATA\n", 0,
       {{1, 0, 1, 3.5}, {-1, 0, 0, 1}, {0, 0, 1, 4}}},
      {"QMATRIX and a new column", head + "QMATRIX\n x2 x1 3.5\n x1 x3 2\nENDATA\n", 0,
       {{-1, 0, 1, 3.5}, {-1, 0, 2, 2}}},
      {"QUADOBJ after RHS, ending at BOUNDS",
       head + "QUADOBJ\n x1 x1 2\n QSECTION\nBOUNDS\n UP bnd x1 4\nENDATA\n", 0,
       {{-1, 0, 0, 2}}},
      {"a lone QSECTION inside keeps the row", head + "QSECTION c1\n x1 x1 2\nQSECTION\n"
       " x2 x2 3\nENDATA\n", 0, {{0, 0, 0, 2}, {0, 1, 1, 3}}},
      {"fixed layout: row names in columns 15-22",
       fixedHead + fxs("QSECTION", "C2") + fx("", "X1", "X2", "3.5") + fxs("QSECTION", "C1") +
           fx("", "X1", "X1", "2") + fxs("QSECTION", "OBJ") + fx("", "X2", "X2", "1") + "ENDATA\n",
       1, {{1, 0, 1, 3.5}, {0, 0, 0, 2}, {-1, 1, 1, 1}}},
      {"fixed layout: QMATRIX with a row", fixedHead + fxs("QMATRIX", "C1") +
       fx("", "X2", "X1", "1.5") + "ENDATA\n", 1, {{0, 0, 1, 1.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(c.text, c.format), 0) << file_error().first << ": " << file_error().second;
    const int n = model_->numQcNonzeros;
    std::vector<int> r(n + 1), a(n + 1), b(n + 1);
    std::vector<double> v(n + 1);
    ASSERT_EQ(QVgetQCData(model_, r.data(), a.data(), b.data(), v.data()), 0);
    std::set<std::tuple<int, int, int, double>> got;
    for (int k = 0; k < n; ++k)
      got.insert({r[k], std::min(a[k], b[k]), std::max(a[k], b[k]), v[k]});
    EXPECT_EQ(got, c.terms);
  }
}

// A fixed line whose last field starts in its columns and ends before their
// end (the rest of the line left out or blank) reads as the line with that
// field right-aligned.
TEST_F(MpsReadTest, FixedLayoutShortLinesReadAsAligned) {
  const std::vector<std::string> aligned = {
      "NAME          SHORT\n",
      "ROWS\n",
      fx("N", "COST"),
      fx("L", "LIM1"),
      fx("G", "LIM2"),
      "COLUMNS\n",
      fx("", "X01", "COST", "3.", "LIM1", "1."),
      fx("", "X01", "LIM2", "-1.5"),
      fx("", "X02", "COST", "2."),
      fx("", "X02", "LIM1", "1."),
      "RHS\n",
      fx("", "RHS", "LIM1", "4.", "LIM2", "-2"),
      "RANGES\n",
      fx("", "RNG", "LIM1", "2.5"),
      "BOUNDS\n",
      fx("UP", "BND", "X01", "4."),
      fx("MI", "BND", "X02"),
      fx("UP", "BND", "X02", "1e1"),
      "ENDATA\n",
  };
  struct Case {
    const char* name;
    size_t line;  // the line of the aligned model that the short one replaces
    std::string text;
  };
  // A line of fields put at their 1-based starting columns, with its end.
  auto at = [](std::initializer_list<std::pair<size_t, std::string>> fields,
               const std::string& end = "\n") {
    std::string t;
    for (const auto& [column, text] : fields) {
      t.resize(column - 1, ' ');
      t += text;
    }
    return t + end;
  };
  const Case cases[] = {
      {"value in columns 25-26", 8, at({{5, "X02"}, {15, "COST"}, {25, "2."}})},
      {"value inside its columns, blanks after", 8,
       at({{5, "X02"}, {15, "COST"}, {28, "2."}}, "   \n")},
      {"value ended by a carriage return", 8, at({{5, "X02"}, {15, "COST"}, {25, "2."}}, "\r\n")},
      {"value with sign and exponent", 7, at({{5, "X01"}, {15, "LIM2"}, {25, "-1.5e0"}})},
      {"both values of a pair left-aligned", 6,
       at({{5, "X01"}, {15, "COST"}, {25, "3."}, {40, "LIM1"}, {50, "1."}})},
      {"first value of a pair short", 6,
       at({{5, "X01"}, {15, "COST"}, {25, "3."}, {40, "LIM1"}, {60, "1."}})},
      {"RHS pair", 11, at({{5, "RHS"}, {15, "LIM1"}, {25, "4."}, {40, "LIM2"}, {50, "-2"}})},
      {"RANGES value", 13, at({{5, "RNG"}, {15, "LIM1"}, {25, "2.5"}})},
      {"UP bound", 15, at({{2, "UP"}, {5, "BND"}, {15, "X01"}, {25, "4."}})},
      {"UP bound with exponent", 17, at({{2, "UP"}, {5, "BND"}, {15, "X02"}, {25, "1e1"}})},
  };
  auto join = [](const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l;
    return t;
  };
  struct Lp {
    int sense = 0;
    double objConst = 0;
    std::vector<double> cost, rhs, lower, upper, values;
    std::vector<char> types;
    std::vector<int> start, index;
    bool operator==(const Lp&) const = default;
  };
  auto lp = [&]() {
    Lp d;
    const int m = rows();
    const int n = cols();
    int nnz = 0;
    EXPECT_EQ(QVgetInfo(model_, QV_IINFO_NUM_NONZ, &nnz), 0);
    d.cost.resize(n);
    d.rhs.resize(m);
    d.lower.resize(n);
    d.upper.resize(n);
    d.values.resize(nnz);
    d.types.resize(m + 1);
    d.start.resize(n + 1);
    d.index.resize(nnz);
    EXPECT_EQ(QVgetLPData(model_, &d.sense, &d.objConst, d.cost.data(), d.rhs.data(),
                          d.types.data(), d.start.data(), nullptr, d.values.data(),
                          d.index.data(), d.lower.data(), d.upper.data()),
              0);
    return d;
  };
  ASSERT_EQ(read(join(aligned), 1), 0) << file_error().first << ": " << file_error().second;
  const Lp want = lp();
  ASSERT_EQ(want.cost.size(), 3u);  // the range adds a slack column
  for (const Case& c : cases) {
    std::vector<std::string> lines = aligned;
    ASSERT_LT(c.line, lines.size());
    lines[c.line] = c.text;
    ASSERT_EQ(read(join(lines), 1), 0)
        << c.name << ": " << file_error().first << ": " << file_error().second;
    EXPECT_EQ(lp(), want) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Errors, each with the line that causes it.

struct ErrorCase {
  const char* name;
  std::string text;
  int format;
  int code;
  int line;  // 0: no line recorded
};

std::vector<ErrorCase> error_cases() {
  const std::string rows = "ROWS\n N obj\n N spare\n L c1\n";
  const std::string lp = "NAME\n" + rows + "COLUMNS\n x1 obj 1 c1 1\nRHS\n";
  const std::string fixedLp = "NAME\nROWS\n" + fx("N", "OBJ") + fx("L", "C1") + "COLUMNS\n" +
                              fx("", "X1", "OBJ", "1", "C1", "1") + "RHS\n";
  // lp has 8 lines, fixedLp 7.
  std::vector<ErrorCase> v = {
      // Sections and their order.
      {"first line not NAME", "* comment\nROWS\n", 0, 2003, 2},
      {"after NAME", "NAME\nCOLUMNS\n", 0, 2003, 2},
      {"data line before NAME", " x\n", 0, 2003, 1},
      {"OBJSENSE data", "NAME\nOBJSENSE\n    UP\nROWS\n", 0, 2003, 3},
      {"OBJSENSE word", "NAME\nOBJSENSE SIDEWAYS\nROWS\n", 0, 2003, 2},
      {"RANGES after COLUMNS", "NAME\n" + rows + "COLUMNS\n x1 obj 1\nRANGES\n", 0, 2003, 8},
      {"BOUNDS after COLUMNS", "NAME\n" + rows + "COLUMNS\n x1 obj 1\nBOUNDS\n", 0, 2003, 8},
      {"ENDATA after COLUMNS", "NAME\n" + rows + "COLUMNS\n x1 obj 1\nENDATA\n", 0, 2003, 8},
      {"unknown section after RHS", lp + "FOO\nENDATA\n", 0, 2003, 9},
      {"RHS after RANGES", lp + "RANGES\n r c1 1\nRHS\n r c1 2\nENDATA\n", 0, 2003, 11},
      {"QUADS after RANGES", lp + "RANGES\nQUADS\n x1 x1 1\nENDATA\n", 0, 2003, 10},
      {"QUADS after BOUNDS", lp + "BOUNDS\nQUADS\nENDATA\n", 0, 2003, 10},
      {"end of file before ENDATA", lp + " rhs c1 1\n* trailing comment\n", 0, 2003, 9},
      {"empty file", "", 0, 2003, 0},
      {"free: entry from column 1", "NAME\n" + rows + "COLUMNS\nx1 obj 1\n", 0, 2003, 7},
      {"free: line over 255 characters", lp + " rhs c1 " + std::string(260, '1') + "\n", 0,
       2003, 9},
      // ROWS.
      {"row line with one field", "NAME\nROWS\n N\n", 0, 2003, 3},
      {"row line with three fields", "NAME\nROWS\n L c1 c2\n", 0, 2003, 3},
      {"row type", "NAME\nROWS\n X c1\n", 0, 2003, 3},
      {"row named twice", "NAME\nROWS\n L c1\n G c1\n", 0, 2003, 4},
      {"free row named twice", "NAME\nROWS\n N o\n N f\n N f\n", 0, 2003, 5},
      // COLUMNS.
      {"column split", "NAME\n" + rows + "COLUMNS\n x1 c1 1\n x2 c1 1\n x1 obj 1\n", 0, 2003, 9},
      {"unknown row", "NAME\n" + rows + "COLUMNS\n x1 c9 1\n", 0, 2003, 7},
      {"value not a number", "NAME\n" + rows + "COLUMNS\n x1 c1 1x\n", 0, 2003, 7},
      {"entry without value", "NAME\n" + rows + "COLUMNS\n x1 c1\n", 0, 2003, 7},
      {"fixed: lone field 5",
       "NAME\nROWS\n" + fx("N", "OBJ") + fx("L", "C1") + "COLUMNS\n" +
           fx("", "X1", "OBJ", "1", "C1"),
       1, 2003, 6},
      {"fixed: blank inside a value",
       "NAME\nROWS\n" + fx("N", "OBJ") + "COLUMNS\n    X1        OBJ       1.5 2\n", 1, 2003, 5},
      {"S1 marker keyword", "NAME\n" + rows + "COLUMNS\n S1 s 'MARKER' 'SOSXXX'\n", 0, 2003, 7},
      {"SOSEND without SOSORG", "NAME\n" + rows + "COLUMNS\n x1 c1 1\n m 'MARKER' 'SOSEND'\n", 0,
       2003, 8},
      // RHS.
      {"RHS unknown row", lp + " rhs c9 1\n", 0, 2003, 9},
      {"RHS lone field 5", fixedLp + fx("", "RHS", "C1", "1", "C1"), 1, 2003, 8},
      {"RHS bad value", lp + " rhs c1 1.2.3e\n c1 1.2x\nENDATA\n", 0, 2003, 10},
      // RANGES.
      {"range on the objective", lp + "RANGES\n r obj 1\n", 0, 2003, 10},
      {"range on a dropped free row", lp + "RANGES\n r spare 1\n", 0, 2003, 10},
      {"range on an unknown row", lp + "RANGES\n r c9 1\n", 0, 2003, 10},
      // BOUNDS.
      {"SC below 0", lp + "BOUNDS\n SC b x1 -1\n", 0, 2003, 10},
      {"LO below 0 on SC", lp + "BOUNDS\n SC b x1 2\n LO b x1 -1\n", 0, 2003, 11},
      {"UP on SC", lp + "BOUNDS\n SC b x1 2\n UP b x1 1\n", 0, 2003, 11},
      {"FX on SC", lp + "BOUNDS\n SC b x1 2\n FX b x1 1\n", 0, 2003, 11},
      {"BV on SC", lp + "BOUNDS\n SC b x1 2\n BV b x1\n", 0, 2003, 11},
      {"UI on SC", lp + "BOUNDS\n SC b x1 2\n UI b x1 3\n", 0, 2003, 11},
      {"bound value", lp + "BOUNDS\n UP b x1 abc\n", 0, 2003, 10},
      // Quadratic sections.
      {"QSECTION without row", lp + "QSECTION\n", 0, 2003, 9},
      {"QSECTION with two names", lp + "QSECTION c1 c1\n", 0, 2003, 9},
      {"QSECTION unknown row", lp + "QSECTION c9\n", 0, 2003, 9},
      {"quadratic state entered twice", lp + "QMATRIX\n x1 x1 1\nRANGES\nQSECTION c1\n", 0, 2003,
       12},
      {"term without second column", lp + "QMATRIX\n x1\n", 0, 2003, 10},
      {"term with four tokens", lp + "QMATRIX\n x1 x1 1 2\n", 0, 2003, 10},
      {"term value", lp + "QMATRIX\n x1 x1 one\n", 0, 2003, 10},
      {"CSECTION inside quadratic", lp + "QMATRIX\n x1 x1 1\nCSECTION k 0 QUAD\n", 0, 2003, 11},
      {"unknown section inside quadratic", lp + "QMATRIX\nCOLUMNS\n", 0, 2003, 10},
      // Cones.
      {"CSECTION in the fixed layout", fixedLp + fxs("CSECTION", "K1") + " X1\nENDATA\n", 1, 2003,
       8},
      {"CSECTION fields", lp + "CSECTION k 0\n", 0, 2003, 9},
      {"cone type", lp + "CSECTION k 0 CUBE\n", 0, 2003, 9},
      {"cone named twice", lp + "CSECTION k 0 QUAD\n x1\nCSECTION k 0 QUAD\n", 0, 2003, 11},
      {"rotated cone with one member", lp + "CSECTION k 0 RQUAD\n x1\nENDATA\n", 0, 2003, 11},
      {"quadratic cone without member", lp + "CSECTION k 0 QUAD\nCSECTION j 0 QUAD\n", 0, 2003,
       10},
      {"column in two cones", lp + "CSECTION k 0 QUAD\n x1\nCSECTION j 0 QUAD\n x1\nENDATA\n", 0,
       2003, 13},
      {"QMATRIX after cones", lp + "CSECTION k 0 QUAD\n x1\nQMATRIX\n", 0, 2003, 11},
      {"cone line with two tokens", lp + "CSECTION k 0 QUAD\n x1 x2\n", 0, 2003, 10},
      // Cones and quadratic terms in one file: read to ENDATA, then refused.
      {"cones and quadratic terms",
       lp + "CSECTION k 0 QUAD\n x1\nRANGES\nQMATRIX\n x1 x1 1\nENDATA\n", 0, 2030, 0},
  };
  return v;
}

TEST_F(MpsReadTest, ErrorsNameTheirLine) {
  for (const ErrorCase& e : error_cases()) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(read(e.text, e.format), e.code);
    const auto [line, text] = file_error();
    EXPECT_EQ(line, e.line);
    const std::vector<std::string> all = lines_of(e.text);
    if (e.line > 0) {
      ASSERT_LE(e.line, static_cast<int>(all.size()));
      EXPECT_EQ(text, all[e.line - 1].substr(0, MPS_LINE_CAP));
    } else {
      EXPECT_EQ(text, "");
    }
    // The model is left without data; a read that got past opening its file
    // leaves it refusing a further read.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(cols(), 0);
    EXPECT_EQ(model_->loadState, QV_STATUS_UNLOADED);
    EXPECT_EQ(QVreadMPSFile(model_, write_file(e.text).c_str(), e.format), 2030);
  }
}

TEST_F(MpsReadTest, CallErrors) {
  const std::string ok = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nRHS\nENDATA\n";
  const std::string path = write_file(ok);
  EXPECT_EQ(QVreadMPSFile(nullptr, path.c_str(), 0), 2010);
  // A read that fails part way leaves a model that refuses a second read,
  // also of a sound file, and keeps the line of the first failure.
  EXPECT_EQ(read("NAME\nJUNK\n", 0), 2003);
  EXPECT_EQ(file_error().first, 2);
  EXPECT_EQ(QVreadMPSFile(model_, path.c_str(), 0), 2030);
  EXPECT_EQ(QVreadMPSFile(model_, (path + ".none").c_str(), 0), 2030);
  EXPECT_EQ(file_error(), (std::pair<int, std::string>{2, "JUNK"}));
  EXPECT_EQ(rows(), 0);
  // A file that cannot be opened changes nothing: the next read is a first
  // one. A file error of an earlier read is cleared by it.
  ASSERT_EQ(read("NAME\nJUNK\n", 0), 2003);
  QVdeleteModel(&model_);
  int code = -1;
  model_ = QVcreateModel(env_, &code);
  EXPECT_EQ(QVreadMPSFile(model_, (path + ".none").c_str(), 0), 2002);
  EXPECT_EQ(file_error(), (std::pair<int, std::string>{0, ""}));
  ASSERT_EQ(QVreadMPSFile(model_, path.c_str(), 0), 0);
  // A loaded model is refused before the file is opened.
  EXPECT_EQ(QVreadMPSFile(model_, (path + ".none").c_str(), 0), 2030);
  EXPECT_EQ(rows(), 1);
}

// ---------------------------------------------------------------------------
// Lines and blocks.

TEST_F(MpsReadTest, LineEndsCommentsAndTokens) {
  const std::string base =
      "* head\nNAME  t\nROWS\n N obj\n* between\n L c\nCOLUMNS\n x obj 1 c 2 extra tokens\n"
      "   \nRHS\n rhs c 3\nENDATA";
  std::string crlf;
  for (char ch : base) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const std::string& text : {base, base + "\n", crlf, crlf + "\r\n"}) {
    ASSERT_EQ(read(text, 0), 0) << file_error().first << " " << file_error().second;
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(model_->aValues[0], 2.0);
    EXPECT_EQ(model_->rhs[0], 3.0);
    EXPECT_EQ(col_name(0), "x");
  }
  // A '*' after leading blanks is not a comment.
  EXPECT_EQ(read("NAME\nROWS\n * c\n", 0), 2003);
  // The carriage return of a failing line is not part of its text.
  EXPECT_EQ(read("NAME\r\nJUNK here\r\n", 0), 2003);
  EXPECT_EQ(file_error(), (std::pair<int, std::string>{2, "JUNK here"}));
}

// Lines that cross the boundary of a read block, and a last line without a
// line end at the very end of a block.
TEST_F(MpsReadTest, LinesAcrossReadBlocks) {
  const std::string head = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n";
  const std::string entry = " x obj 1 c 2\n";
  for (int shift : {-7, -1, 0, 1, 5}) {
    SCOPED_TRACE(shift);
    std::string text = head;
    // Comments fill the block up to where the entry line should start.
    const int target = MPS_BLOCK_BYTES + shift - 3;
    while (static_cast<int>(text.size()) + 80 < target) text += "*" + std::string(78, '-') + "\n";
    text += "*" + std::string(static_cast<size_t>(target - text.size() - 2), '=') + "\n";
    text += entry + "RHS\n rhs c 3\nENDATA";
    ASSERT_EQ(read(text, 0), 0) << file_error().first;
    EXPECT_EQ(model_->aValues[0], 2.0);
    EXPECT_EQ(model_->rhs[0], 3.0);
  }
  // The last line ends exactly at the end of the first block.
  std::string text = head + entry + "RHS\n";
  const std::string tail = "ENDATA";
  while (text.size() + 80 + tail.size() < static_cast<size_t>(MPS_BLOCK_BYTES))
    text += "*" + std::string(78, '-') + "\n";
  text += "*" + std::string(MPS_BLOCK_BYTES - text.size() - tail.size() - 2, '=') + "\n" + tail;
  ASSERT_EQ(text.size(), static_cast<size_t>(MPS_BLOCK_BYTES));
  ASSERT_EQ(read(text, 0), 0) << file_error().first;
  // The error line of a read across blocks counts every line.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  text.resize(text.size() - tail.size());
  text += "ENDOFIT\n";
  ASSERT_EQ(read(text, 0), 2003);
  EXPECT_EQ(file_error(), (std::pair<int, std::string>{lines + 1, "ENDOFIT"}));
}

TEST_F(MpsReadTest, LinesLongerThanABlock) {
  const std::string head = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 2\n";
  const std::string tail = " y obj 1 c 1\nRHS\n rhs c 3\nENDATA\n";
  // A comment of any length is read over.
  for (size_t length : {1024u, 300u * 1024u, 2u * MPS_BLOCK_BYTES + 5u}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(read(head + "*" + std::string(length, 'c') + "\n" + tail, 0), 0)
        << file_error().first;
    EXPECT_EQ(rows(), 1);  // the objective and c
    EXPECT_EQ(cols(), 2);
    EXPECT_EQ(model_->rhs[0], 3.0);
  }
  // A long data line is refused as its own line, however long it is.
  for (size_t length : {1024u, 300u * 1024u}) {
    SCOPED_TRACE(length);
    const std::string data = " y obj 1 c " + std::string(length, '1');
    EXPECT_EQ(read(head + data + "\n" + tail, 0), 2003);
    EXPECT_EQ(file_error(), (std::pair<int, std::string>{7, data.substr(0, MPS_LINE_CAP)}));
  }
}

// Numbers read the same in any locale and with the exponent letters d and D.
TEST(MpsReadNumbers, ParseFields) {
  struct Case {
    const char* text;
    int code;
    double value;
  };
  const Case cases[] = {
      {"1.5", 0, 1.5},      {"   -2", 0, -2},       {"+3.25", 0, 3.25},  {"1e3", 0, 1000},
      {"1d3", 0, 1000},     {"2.5D-1", 0, 0.25},    {"1.", 0, 1},        {".5", 0, 0.5},
      {"1e400", 2003, 0},   {"-1e999", 2003, 0},    {"1e-400", 0, 0},
      {"1.5-3", 0, 1.5},    {"-", 0, 0},            {"1.5 ", 0, 1.5},    {" 2.  ", 0, 2},
      {"1.5 2", 2003, 0},   {"1 .5", 2003, 0},
      {"1,5", 2003, 0},     {"0x10", 2003, 0},      {"inf", 2003, 0},    {"12a", 2003, 0},
  };
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string restore = saved != nullptr ? saved : "C";
  // A locale with a decimal comma, when the machine has one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const Case& c : cases) {
    double v = -99.0;
    EXPECT_EQ(mpsread_parse_number(c.text, &v), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::setlocale(LC_NUMERIC, restore.c_str());
}

// ---------------------------------------------------------------------------
// The reader's work vectors.

TEST(ReaderWork, SparseVectorAndTermList) {
  SparseVector v;
  linalg_spvec_init(&v);
  EXPECT_EQ(linalg_spvec_free(&v), 0);  // freeing a cleared vector is harmless
  ASSERT_EQ(linalg_spvec_resize(&v, 10000), 0);
  EXPECT_EQ(v.capacity, 10000);
  EXPECT_EQ(v.count, 0);
  ASSERT_NE(v.indices, nullptr);
  ASSERT_NE(v.values, nullptr);
  v.indices[9999] = 7;
  v.values[9999] = 2.5;
  v.count = 3;
  int32_t* before = v.indices;
  ASSERT_EQ(linalg_spvec_resize(&v, 10000), 0);  // same size: nothing changes
  EXPECT_EQ(v.indices, before);
  ASSERT_EQ(linalg_spvec_resize(&v, 20000), 0);
  EXPECT_EQ(v.indices[9999], 7);
  EXPECT_EQ(v.values[9999], 2.5);
  EXPECT_EQ(v.count, 3);
  ASSERT_EQ(linalg_spvec_resize(&v, 0), 0);
  EXPECT_EQ(v.indices, nullptr);
  EXPECT_EQ(v.values, nullptr);
  EXPECT_EQ(linalg_spvec_free(&v), 0);
  EXPECT_EQ(v.capacity, 0);

  QuadTermList q;
  quadterms_clear(&q);
  q.currentRow = 4;
  EXPECT_EQ(quadterms_free(&q), 0);
  EXPECT_EQ(q.currentRow, 4);  // the current row survives clearing
  for (int k = 0; k < 5; ++k) ASSERT_EQ(quadterms_append(&q, k, 0, 0.5 * k, 2), 0);
  EXPECT_EQ(q.count, 5);
  EXPECT_EQ(q.capacity, 8);
  EXPECT_EQ(q.row[4], 4);
  EXPECT_EQ(q.col1[4], 4);
  EXPECT_EQ(q.value[4], 2.0);
  ASSERT_EQ(quadterms_trim(&q), 0);
  EXPECT_EQ(q.capacity, 5);
  EXPECT_EQ(quadterms_free(&q), 0);
  EXPECT_EQ(q.row, nullptr);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.capacity, 0);
}

// ---------------------------------------------------------------------------
// The shared Netlib models through the library's reader.

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string netlib_dir() { return mpstest::test_data_dir() + "/netlib"; }

// Unpacks a model into the test's temporary folder; returns its path.
std::string unpack(const std::string& model) {
  const std::string to = ::testing::TempDir() + "mps_read_netlib_" + model + ".mps";
  std::string error;
  if (!mpstest::unpack_to(netlib_dir() + "/" + model + ".mps.gz", to, &error)) return "";
  return to;
}

TEST(MpsReadNetlib, AfiroCounts) {
  const std::string path = unpack("afiro");
  if (path.empty() && !in_ci()) GTEST_SKIP() << "no Netlib data in " << netlib_dir();
  ASSERT_FALSE(path.empty());
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(QVreadMPSFile(model, path.c_str(), 1), 0);
  int n = 0, m = 0, nz = 0;
  ASSERT_EQ(QVgetInfo(model, QV_IINFO_NUM_CONS, &m), 0);
  ASSERT_EQ(QVgetInfo(model, QV_IINFO_NUM_VARS, &n), 0);
  ASSERT_EQ(QVgetInfo(model, QV_IINFO_NUM_NONZ, &nz), 0);
  EXPECT_EQ(m, 27);
  EXPECT_EQ(n, 32);
  EXPECT_EQ(nz, 83);
  QVdeleteEnv(&env);
  std::remove(path.c_str());
}

}  // namespace

namespace {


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

class MpsReadNetlib : public ::testing::TestWithParam<NetlibModel> {};

// Each model reads in the fixed layout. (The Netlib solve tests read the
// models through the same call and solve them.)
TEST_P(MpsReadNetlib, Reads) {
  const NetlibModel& nm = GetParam();
  const std::string path = unpack(nm.name);
  ASSERT_FALSE(path.empty()) << nm.name;
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  const int rc = QVreadMPSFile(model, path.c_str(), 1);
  int line = 0;
  char text[300] = {};
  QVgetFileError(model, &line, text);
  std::remove(path.c_str());
  ASSERT_EQ(rc, 0) << "line " << line << ": " << text;
  int rows = 0, cols = 0;
  ASSERT_EQ(QVgetInfo(model, QV_IINFO_NUM_CONS, &rows), 0);
  ASSERT_EQ(QVgetInfo(model, QV_IINFO_NUM_VARS, &cols), 0);
  EXPECT_GT(rows, 0);
  EXPECT_GT(cols, 0);
  QVdeleteEnv(&env);
}

INSTANTIATE_TEST_SUITE_P(Netlib, MpsReadNetlib, ::testing::ValuesIn(netlib_models()),
                         [](const ::testing::TestParamInfo<NetlibModel>& info) {
                           std::string s = info.param.name;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MpsReadNetlib);

}  // namespace
