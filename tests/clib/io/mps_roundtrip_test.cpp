// MPS round trips: random small models (names with and without blanks,
// ranged rows, bounds of every kind, integer and binary columns, sets,
// semicontinuous columns, quadratic terms, free rows, a row named OBJ) written in both
// layouts and read back must be the same model field by field; and what the
// layouts cannot carry (names they would merge, a column in two sets, cones
// in the fixed layout, numbers beyond a double) is refused with its reason
// instead of written as a file that reads back differently.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/io/mps_read.h"
#include "clib/io/mps_write.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;
constexpr int kFree = 0;
constexpr int kFixed = 1;

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mps_roundtrip_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A name as the layout carries it: the free layout drops the blanks around
// it, the fixed layout the blanks that pad its field.
std::string carried_name(const std::string& name, int layout) {
  std::string s = rtrim(name);
  if (layout == kFree) s.erase(0, s.find_first_not_of(' '));
  return s;
}

// A number as the layout carries it: exactly in the free layout, to the
// digits that fit twelve columns in the fixed one.
double carried_value(double v, int layout) {
  if (layout == kFree) return v;
  return std::strtod(mpswrite_value(v, MPS_LAYOUT_FIXED).c_str(), nullptr);
}

// A small deterministic generator of the test's own.
class Draw {
 public:
  explicit Draw(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  double value() {
    static const double pool[] = {1,   -1,   2.5,     -0.125, 3,     1e-7, 12345.678,
                                  0.1, 1e12, -1e-300, 7.25,   -40.5, 1e20};
    switch (below(4)) {
      case 0:
        return 1.0 / (1 + below(9)) * (chance(50) ? 1 : -1);
      case 1:
        return (static_cast<double>(next()) / 16777216.0 - 0.5) * 200.0;
      default:
        return pool[below(static_cast<int>(sizeof pool / sizeof pool[0]))];
    }
  }

 private:
  uint32_t state_;
};

// A random model for one layout, as the load calls take it.
struct ModelPlan {
  int sense = 1;
  double objConst = 0;
  std::string rowTypes;
  std::vector<double> rhs;
  std::vector<double> cost, lower, upper;
  std::string colTypes;
  std::vector<int> starts, rows;
  std::vector<double> values;
  std::string title, objName;
  std::vector<std::string> rowNames, colNames;  // empty: the model has none
  std::string setTypes;                          // 1 to 3 per set
  std::vector<int> setStarts{0}, setCols;
  std::vector<int> scCols;
  std::vector<double> scLower, scUpper;
  std::vector<std::pair<int, double>> ranges;  // (row, range value)
  std::vector<int> qcRows, qcCols1, qcCols2;    // row -1: the objective
  std::vector<double> qcCoef;
};

// A name decorated with blanks the layout carries: around it in both, inside
// it in the fixed layout only.
std::string decorated(Draw& d, const std::string& base, int layout) {
  switch (d.below(layout == kFixed ? 5 : 4)) {
    case 0:
      return " " + base;
    case 1:
      return base + "  ";
    case 2:
      return "";  // a missing name: the writer gives its own
    case 4:
      return base.substr(0, 1) + " " + base.substr(1);
    default:
      return base;
  }
}

ModelPlan random_plan(uint32_t seed, int layout) {
  Draw d(seed);
  ModelPlan s;
  const int n = 1 + d.below(7);
  const int m = 1 + d.below(6);
  s.sense = d.chance(30) ? -1 : 1;
  s.objConst = d.chance(40) ? d.value() : 0.0;
  s.title = "rt" + std::to_string(seed);
  const bool rowNamed = d.chance(75);
  const bool colNamed = d.chance(75);
  // A row named OBJ, where the objective has no name of its own, or an
  // objective name that a row carries too.
  const int objCase = d.below(4);
  if (objCase == 1) s.objName = "cost";
  for (int i = 0; i < m; ++i) {
    const int t = d.below(20);
    s.rowTypes.push_back(t < 6 ? 'L' : t < 12 ? 'G' : t < 18 ? 'E' : 'N');
    s.rhs.push_back(d.chance(60) ? d.value() : 0.0);
    if (rowNamed) {
      std::string base = "r" + std::to_string(i);
      if (i == 0 && objCase >= 2) base = "OBJ";
      s.rowNames.push_back(decorated(d, base, layout));
      if (i == 0 && objCase == 3) s.objName = rtrim(s.rowNames[0]);
    }
  }
  s.starts.push_back(0);
  for (int j = 0; j < n; ++j) {
    s.cost.push_back(d.chance(70) ? d.value() : 0.0);
    for (int i = 0; i < m; ++i) {
      if (!d.chance(50)) continue;
      s.rows.push_back(i);
      s.values.push_back(d.value());
    }
    s.starts.push_back(static_cast<int>(s.rows.size()));
    const double a = std::fabs(d.value()) + 1;
    switch (d.below(8)) {
      case 0: s.lower.push_back(0); s.upper.push_back(kInf); break;
      case 1: s.lower.push_back(-a); s.upper.push_back(kInf); break;
      case 2: s.lower.push_back(0); s.upper.push_back(a); break;
      case 3: s.lower.push_back(-a); s.upper.push_back(2 * a); break;
      case 4: s.lower.push_back(-kInf); s.upper.push_back(a); break;
      case 5: s.lower.push_back(-kInf); s.upper.push_back(kInf); break;
      case 6: s.lower.push_back(a); s.upper.push_back(a); break;
      default: s.lower.push_back(0); s.upper.push_back(-a); break;
    }
    const int t = d.below(10);
    s.colTypes.push_back(t < 6 ? 'C' : t < 9 ? 'I' : 'B');
    if (s.colTypes.back() == 'B') {
      s.lower.back() = 0;
      s.upper.back() = 1;
    }
    if (colNamed) s.colNames.push_back(decorated(d, "x" + std::to_string(j), layout));
  }
  // Sets over runs of neighbouring columns, left to right, apart from each
  // other.
  for (int j = 0; j < n;) {
    const int len = 1 + d.below(3);
    if (!d.chance(30) || j + len > n) {
      ++j;
      continue;
    }
    const int type = len >= 2 ? 1 + d.below(3) : (d.chance(50) ? 1 : 3);
    s.setTypes.push_back(static_cast<char>(type));
    for (int k = 0; k < len; ++k) s.setCols.push_back(j + k);
    s.setStarts.push_back(static_cast<int>(s.setCols.size()));
    j += len + 1;
  }
  // Semicontinuous columns: continuous, lower bound 0, a finite upper bound.
  for (int j = 0; j < n; ++j) {
    if (s.colTypes[j] != 'C' || !d.chance(20)) continue;
    const double u = 1 + d.below(8);
    s.lower[j] = 0;
    s.upper[j] = u;
    s.scCols.push_back(j);
    const double thresholds[] = {0, 0.5, u / 2, 1};
    s.scLower.push_back(thresholds[d.below(4)]);
    s.scUpper.push_back(u);
  }
  for (int i = 0; i < m; ++i) {
    if (s.rowTypes[i] == 'N' || !d.chance(30)) continue;
    const double values[] = {4, -4, 2.5, 0};
    s.ranges.emplace_back(i, values[d.below(4)]);
  }
  // Quadratic terms on the objective and on rows, each pair once per row.
  if (d.chance(30)) {
    std::set<std::tuple<int, int, int>> pairs;
    for (int t = d.below(5); t >= 0; --t) {
      const int row = d.below(m + 1) - 1;
      if (row >= 0 && s.rowTypes[row] == 'N') continue;
      const int a = d.below(n);
      const int b = d.below(n);
      if (!pairs.emplace(row, std::min(a, b), std::max(a, b)).second) continue;
      s.qcRows.push_back(row);
      s.qcCols1.push_back(a);
      s.qcCols2.push_back(b);
      s.qcCoef.push_back(d.value());
    }
  }
  return s;
}

std::vector<char*> pointers(std::vector<std::string>& names) {
  std::vector<char*> p;
  for (std::string& n : names) p.push_back(n.data());
  return p;
}

// Loads the plan; ranged rows become what a read of a RANGES section makes
// of them: equality rows with slack columns.
void load(QuorvModel* m, ModelPlan s) {
  const int n = static_cast<int>(s.cost.size());
  const int rows = static_cast<int>(s.rhs.size());
  // A model without entries still passes its (empty) matrix arrays.
  s.rows.reserve(1);
  s.values.reserve(1);
  ASSERT_EQ(QVloadLPData(m, rows, n, s.sense, s.objConst, s.cost.data(), s.rhs.data(),
                         s.rowTypes.c_str(), static_cast<int>(s.values.size()), s.starts.data(),
                         nullptr, s.values.data(), s.rows.data(), s.lower.data(), s.upper.data()),
            0);
  ASSERT_EQ(QVloadVarType(m, s.colTypes.c_str()), 0);
  if (!s.setTypes.empty()) {
    std::vector<int> card(s.setTypes.size(), 0);
    ASSERT_EQ(QVloadSETSData(m, static_cast<int>(s.setTypes.size()), s.setTypes.c_str(),
                             card.data(), s.setStarts.data(), s.setCols.data()),
              0);
  }
  if (!s.scCols.empty()) {
    ASSERT_EQ(QVloadSemiContData(m, static_cast<int>(s.scCols.size()), s.scCols.data(),
                                 s.scLower.data(), s.scUpper.data()),
              0);
  }
  if (!s.qcCoef.empty()) {
    ASSERT_EQ(QVloadQCData(m, static_cast<int>(s.qcCoef.size()), s.qcRows.data(),
                           s.qcCols1.data(), s.qcCols2.data(), s.qcCoef.data()),
              0);
  }
  std::vector<char*> rowPtrs = pointers(s.rowNames);
  std::vector<char*> colPtrs = pointers(s.colNames);
  ASSERT_EQ(QVloadNameData(m, s.title.c_str(), s.objName.empty() ? nullptr : s.objName.c_str(),
                           nullptr, nullptr, nullptr, rowPtrs.empty() ? nullptr : rowPtrs.data(),
                           colPtrs.empty() ? nullptr : colPtrs.data(), nullptr),
            0);
  if (!s.ranges.empty()) {
    ASSERT_EQ(mem_calloc_doubles(&m->rowRanges, int64_t{rows} + 1, "test", __LINE__), 0);
    std::vector<int32_t> counters(static_cast<size_t>(rows) + 1, 0);
    for (const auto& [row, r] : s.ranges) {
      m->rowRanges[row] = r;
      counters[row] = 1;
    }
    ASSERT_EQ(ranges_to_slack_columns(m, counters.data()), 0);
  }
}

std::string name_of(char* const* names, int k) {
  return names != nullptr && names[k] != nullptr ? names[k] : "";
}

// The name a row or column is written with: its own, as the layout
// carries it, or the one the writer gives a missing name.
std::string expected_name(char* const* names, int k, const char* format, int layout) {
  const std::string own = name_of(names, k);
  if (!own.empty()) return carried_name(own, layout);
  char buf[32];
  std::snprintf(buf, sizeof buf, format, k);
  return buf;
}

// Field by field: the model read back against the model written. With
// `flipped` a maximization was written as the minimization of its negation.
void expect_same(const QuorvModel* a, const QuorvModel* b, int layout, bool flipped) {
  const double sign = flipped ? -1.0 : 1.0;
  ASSERT_EQ(a->numRows, b->numRows);
  ASSERT_EQ(a->numCols, b->numCols);
  EXPECT_EQ(a->nnz, b->nnz);
  EXPECT_EQ(flipped ? 1 : a->objSense, b->objSense);
  // The constant is written negated, as the objective row's right-hand side.
  EXPECT_EQ(-carried_value(-sign * a->objConst, layout), b->objConst);
  std::set<std::string> rowKeys;
  for (int i = 0; i < a->numRows; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(a->rowTypes[i], b->rowTypes[i]);
    EXPECT_EQ(carried_value(a->rhs[i], layout), b->rhs[i]);
    const std::string want = expected_name(a->rowNames, i, "R%07d", layout);
    EXPECT_EQ(want, rtrim(name_of(b->rowNames, i)));
    rowKeys.insert(want);
  }
  for (int j = 0; j < a->numCols; ++j) {
    SCOPED_TRACE("column " + std::to_string(j));
    EXPECT_EQ(carried_value(sign * a->objCoef[j], layout), b->objCoef[j]);
    EXPECT_EQ(carried_value(a->lower[j], layout), b->lower[j]);
    EXPECT_EQ(carried_value(a->upper[j], layout), b->upper[j]);
    EXPECT_EQ(a->colTypes != nullptr ? a->colTypes[j] : 'C',
              b->colTypes != nullptr ? b->colTypes[j] : 'C');
    ASSERT_EQ(a->colLen[j], b->colLen[j]);
    for (int p = 0; p < a->colLen[j]; ++p) {
      EXPECT_EQ(a->rowIndex[a->colStart[j] + p], b->rowIndex[b->colStart[j] + p]);
      EXPECT_EQ(carried_value(a->aValues[a->colStart[j] + p], layout),
                b->aValues[b->colStart[j] + p]);
    }
    EXPECT_EQ(expected_name(a->colNames, j, "C%07d", layout), rtrim(name_of(b->colNames, j)));
  }
  const std::string title = a->title != nullptr ? carried_name(a->title, layout) : "";
  EXPECT_EQ(title.empty() ? "NO_TITLE" : title, rtrim(b->title != nullptr ? b->title : ""));
  // The objective row keeps its name unless a row carries it or the model
  // has none; then it is the first of OBJ, OBJ1, ... that no row carries.
  std::string obj = a->objName != nullptr ? carried_name(a->objName, layout) : "";
  for (int k = 0; obj.empty() || rowKeys.count(obj) != 0; ++k)
    obj = k == 0 ? "OBJ" : "OBJ" + std::to_string(k);
  EXPECT_EQ(obj, rtrim(b->objName != nullptr ? b->objName : ""));

  ASSERT_EQ(a->numSets, b->numSets);
  for (int k = 0; k < a->numSets; ++k) {
    SCOPED_TRACE("set " + std::to_string(k));
    EXPECT_EQ(a->setTypes[k], b->setTypes[k]);
    ASSERT_EQ(a->setLen[k], b->setLen[k]);
    for (int p = 0; p < a->setLen[k]; ++p)
      EXPECT_EQ(a->setCols[a->setStart[k] + p], b->setCols[b->setStart[k] + p]);
  }
  ASSERT_EQ(a->numQcNonzeros, b->numQcNonzeros);
  ASSERT_EQ(a->numQcRows, b->numQcRows);
  for (int k = 0; k < a->numQcRows; ++k) {
    SCOPED_TRACE("quadratic block " + std::to_string(k));
    const int row = a->qcRowIndex[k];
    EXPECT_EQ(row, b->qcRowIndex[k]);
    ASSERT_EQ(a->qcRowLen[k], b->qcRowLen[k]);
    const double termSign = row < 0 ? sign : 1.0;
    for (int t = 0; t < a->qcRowLen[k]; ++t) {
      const int p = a->qcRowStart[k] + t;
      const int q = b->qcRowStart[k] + t;
      EXPECT_EQ(a->qcCol1[p], b->qcCol1[q]);
      EXPECT_EQ(a->qcCol2[p], b->qcCol2[q]);
      EXPECT_EQ(carried_value(termSign * a->qcCoef[p], layout), b->qcCoef[q]);
    }
  }
  ASSERT_EQ(a->numSemiCont, b->numSemiCont);
  for (int k = 0; k < a->numSemiCont; ++k) {
    EXPECT_EQ(a->scCols[k], b->scCols[k]);
    EXPECT_EQ(carried_value(a->scLower[k], layout), b->scLower[k]);
  }
}

class MpsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    for (QuorvModel*& m : models_) QVdeleteModel(&m);
    QVdeleteEnv(&env_);
  }
  QuorvModel* model() {
    int code = -1;
    models_.push_back(QVcreateModel(env_, &code));
    return models_.back();
  }
  // Reads a file into a new model, keeping free rows as rows.
  QuorvModel* read(const std::string& path, int format, int* rc) {
    QuorvModel* m = model();
    *rc = QVreadMPSFileFR(m, path.c_str(), format, 0, 1);
    return m;
  }
  std::pair<int, std::string> file_error(QuorvModel* m) {
    int line = -1;
    char text[300] = "?";
    EXPECT_EQ(QVgetFileError(m, &line, text), 0);
    return {line, text};
  }

  TempDir dir_;
  QuorvEnv* env_ = nullptr;
  std::vector<QuorvModel*> models_;
};

TEST_F(MpsRoundTrip, RandomModelsReadBackFieldByField) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    for (int layout : {kFree, kFixed}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (layout == kFree ? " free" : " fixed"));
      QuorvModel* a = model();
      load(a, random_plan(seed, layout));
      if (HasFatalFailure()) return;
      // Maximization models: every other one through an OBJSENSE section,
      // the others as the minimization of the negated objective.
      const bool flipped = a->objSense == -1 && seed % 2 == 0;
      ASSERT_EQ(QVsetModelIntParameter(a, QV_IPARAM_MPS_OBJ_WRITESTYLE, flipped ? 2 : 1), 0);
      const std::string once = dir_.file("once.mps");
      ASSERT_EQ(QVwriteMPSFile(a, once.c_str(), layout), 0) << file_error(a).second;
      int rc = -1;
      QuorvModel* b = read(once, layout, &rc);
      ASSERT_EQ(rc, 0) << file_error(b).first << ": " << file_error(b).second << "\n"
                       << slurp(once);
      expect_same(a, b, layout, flipped);
      if (HasFailure()) {
        ADD_FAILURE() << slurp(once);
        return;
      }
      // What was read back writes the same file again.
      ASSERT_EQ(QVsetModelIntParameter(b, QV_IPARAM_MPS_OBJ_WRITESTYLE, 1), 0);
      const std::string twice = dir_.file("twice.mps");
      const std::string thrice = dir_.file("thrice.mps");
      ASSERT_EQ(QVwriteMPSFile(b, twice.c_str(), layout), 0);
      QuorvModel* c = read(twice, layout, &rc);
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(QVsetModelIntParameter(c, QV_IPARAM_MPS_OBJ_WRITESTYLE, 1), 0);
      ASSERT_EQ(QVwriteMPSFile(c, thrice.c_str(), layout), 0);
      EXPECT_EQ(slurp(twice), slurp(thrice));
    }
  }
}

// A file with ranges on every kind of row reads into slack columns, and the
// model that gives writes and reads back unchanged in both layouts.
TEST_F(MpsRoundTrip, RangedRowsFromAFileReadBackUnchanged) {
  const std::string text =
      "NAME          ranged\nROWS\n N  cost\n L  lim\n G  need\n E  bal\n E  keep\n L  zero\n"
      "COLUMNS\n    x  cost  1  lim  1\n    x  need  1  bal  1\n    y  cost  -2  lim  1\n"
      "    y  keep  1  zero  1\nRHS\n    rhs  lim  10  need  2\n    rhs  bal  3  keep  1\n"
      "RANGES\n    rng  lim  4  need  -3\n    rng  bal  -2  keep  0\n    rng  zero  0\n"
      "ENDATA\n";
  const std::string path = dir_.file("ranged.mps");
  std::ofstream(path) << text;
  int rc = -1;
  QuorvModel* a = read(path, kFree, &rc);
  ASSERT_EQ(rc, 0);
  // lim, need, bal and zero are ranged; keep (E with range 0) is not.
  ASSERT_EQ(a->numCols, 6);
  for (int layout : {kFree, kFixed}) {
    SCOPED_TRACE(layout == kFree ? "free" : "fixed");
    const std::string out = dir_.file("ranged_out.mps");
    ASSERT_EQ(QVwriteMPSFile(a, out.c_str(), layout), 0);
    QuorvModel* b = read(out, layout, &rc);
    ASSERT_EQ(rc, 0);
    expect_same(a, b, layout, false);
  }
}

// Names that the layout would carry as one name are refused, with both
// names in the reason; names it keeps apart are written.
TEST_F(MpsRoundTrip, NamesTheLayoutWouldMergeAreRefused) {
  struct Case {
    const char* label;
    int layout;
    std::vector<std::string> rowNames;
    std::vector<std::string> colNames;
    int rc;
    const char* reason;  // a part of the text QVgetFileError gives
  };
  const Case cases[] = {
      {"columns X and blank X, free", kFree, {"a", "b"}, {"X", " X"}, 2029,
       "Columns 0 \"X\" and 1 \" X\" have the same name \"X\" in the free layout."},
      {"columns X and blank X, fixed", kFixed, {"a", "b"}, {"X", " X"}, 0, ""},
      {"columns X and X blank, fixed", kFixed, {"a", "b"}, {"X", "X  "}, 2029,
       "the same name \"X\" in the fixed layout"},
      {"rows X and blank X, free", kFree, {"X", " X"}, {"x", "y"}, 2029,
       "Rows 0 \"X\" and 1 \" X\""},
      {"row with a blank inside, free", kFree, {"a b", "c"}, {"x", "y"}, 2029,
       "Row 0 \"a b\" holds a blank inside in the free layout."},
      {"row with a blank inside, fixed", kFixed, {"a b", "c"}, {"x", "y"}, 0, ""},
      {"column longer than a field, fixed", kFixed, {"a", "b"}, {"x", "nine_char"}, 2029,
       "Column 1 \"nine_char\" is longer than a field in the fixed layout."},
      {"missing name against the given one", kFree, {"", "R0000000"}, {"x", "y"}, 2029,
       "Rows 0 \"R0000000\" and 1 \"R0000000\""},
      {"row named like a marker", kFree, {"'MARKER'", "b"}, {"x", "y"}, 2029,
       "would read as a marker"},
      {"tab in a name", kFixed, {"a", "b"}, {"x\ty", "y"}, 2029, "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QuorvModel* m = model();
    ModelPlan s;
    s.rowTypes = "LG";
    s.rhs = {4, 1};
    s.cost = {1, 2};
    s.starts = {0, 2, 4};
    s.rows = {0, 1, 0, 1};
    s.values = {1, 1, 1, -1};
    s.lower = {0, 0};
    s.upper = {kInf, kInf};
    s.colTypes = "CC";
    s.title = "names";
    s.rowNames = c.rowNames;
    s.colNames = c.colNames;
    load(m, s);
    const std::string path = dir_.file(std::string("names_") + std::to_string(&c - cases));
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), c.layout), c.rc);
    EXPECT_EQ(std::filesystem::exists(path), c.rc == 0);
    const auto [line, text] = file_error(m);
    EXPECT_EQ(line, 0);
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    if (c.rc != 0) continue;
    int rc = -1;
    QuorvModel* back = read(path, c.layout, &rc);
    ASSERT_EQ(rc, 0);
    expect_same(m, back, c.layout, false);
  }
}

// The objective row never shares its name with a row: the costs of a model
// with a row named OBJ come back as costs.
TEST_F(MpsRoundTrip, ObjectiveRowGetsANameNoRowHas) {
  struct Case {
    std::vector<std::string> rowNames;
    const char* objName;
    const char* written;
  };
  const Case cases[] = {
      {{"OBJ", "b"}, nullptr, "OBJ1"},
      {{"OBJ", "OBJ1"}, nullptr, "OBJ2"},
      {{"a", "b"}, "b", "OBJ"},        // the model's own name is a row's
      {{"a", "b"}, "two words", "OBJ"},  // the free layout cannot carry it
      {{"a", "b"}, "cost", "cost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    for (int layout : {kFree, kFixed}) {
      QuorvModel* m = model();
      ModelPlan s;
      s.rowTypes = "LG";
      s.rhs = {4, 1};
      s.cost = {1, 2};
      s.starts = {0, 2, 4};
      s.rows = {0, 1, 0, 1};
      s.values = {1, 1, 1, -1};
      s.lower = {0, 0};
      s.upper = {kInf, kInf};
      s.colTypes = "CC";
      s.rowNames = c.rowNames;
      s.objName = c.objName != nullptr ? c.objName : "";
      load(m, s);
      const std::string path = dir_.file("obj.mps");
      ASSERT_EQ(QVwriteMPSFile(m, path.c_str(), layout), 0);
      int rc = -1;
      QuorvModel* back = read(path, layout, &rc);
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(rtrim(back->objName), c.written);
      EXPECT_EQ(back->objCoef[0], 1.0);
      EXPECT_EQ(back->objCoef[1], 2.0);
      EXPECT_EQ(back->colLen[0], 2);
    }
  }
}

// What no file can carry is refused before a file is made, with the reason.
TEST_F(MpsRoundTrip, ModelsNoLayoutCarriesAreRefused) {
  struct Case {
    const char* label;
    int layout;
    void (*spoil)(QuorvModel*);
    const char* reason;
  };
  const Case cases[] = {
      {"column in two sets", kFree,
       [](QuorvModel* m) {
         const char types[] = {1, 1};
         const int starts[] = {0, 2, 4};
         const int cols[] = {0, 1, 1, 2};
         ASSERT_EQ(QVloadSETSData(m, 2, types, nullptr, starts, cols), 0);
       },
       "Column 1 \"x1\" is in sets 0 and 1"},
      {"cardinality set", kFixed,
       [](QuorvModel* m) {
         const char types[] = {4};
         const int card[] = {1};
         const int starts[] = {0, 2};
         const int cols[] = {0, 1};
         ASSERT_EQ(QVloadSETSData(m, 1, types, card, starts, cols), 0);
       },
       "Set 0 is of type 4"},
      {"cones in the fixed layout", kFixed,
       [](QuorvModel* m) {
         const int starts[] = {0, 2};
         const int cols[] = {0, 1};
         ASSERT_EQ(QVloadConeData(m, 1, "Q", starts, cols), 0);
       },
       "Cones are carried by the free layout only."},
      {"infinite cost", kFree, [](QuorvModel* m) { m->objCoef[2] = HUGE_VAL; },
       "Column 2 \"x2\" has a cost that is not a finite number."},
      {"NaN coefficient", kFixed,
       [](QuorvModel* m) { m->aValues[0] = std::numeric_limits<double>::quiet_NaN(); },
       "Column 0 \"x0\" has a coefficient that is not a finite number."},
      {"lower bound plus infinity", kFree, [](QuorvModel* m) { m->lower[1] = HUGE_VAL; },
       "has a bound that is not a finite number"},
      {"infinite right-hand side", kFree, [](QuorvModel* m) { m->rhs[0] = -HUGE_VAL; },
       "Row 0 \"r0\" has a right-hand side"},
      {"NaN constant", kFixed,
       [](QuorvModel* m) { m->objConst = std::numeric_limits<double>::quiet_NaN(); },
       "The objective constant is not a finite number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QuorvModel* m = model();
    ModelPlan s;
    s.rowTypes = "L";
    s.rhs = {4};
    s.cost = {1, 2, 3};
    s.starts = {0, 1, 2, 3};
    s.rows = {0, 0, 0};
    s.values = {1, 1, 1};
    s.lower = {0, 0, 0};
    s.upper = {kInf, kInf, kInf};
    s.colTypes = "CCC";
    s.rowNames = {"r0"};
    s.colNames = {"x0", "x1", "x2"};
    load(m, s);
    c.spoil(m);
    if (HasFatalFailure()) return;
    const std::string path = dir_.file("refused.mps");
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), c.layout), 2029);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(file_error(m).second.find(c.reason), std::string::npos) << file_error(m).second;
  }
}

// A refusal's reason belongs to the last file call: the next write clears
// it.
TEST_F(MpsRoundTrip, AWriteClearsTheReasonOfAnEarlierRefusal) {
  QuorvModel* m = model();
  ModelPlan s;
  s.rowTypes = "L";
  s.rhs = {4};
  s.cost = {1};
  s.starts = {0, 1};
  s.rows = {0};
  s.values = {1};
  s.lower = {0};
  s.upper = {kInf};
  s.colTypes = "C";
  s.colNames = {"long_name"};
  load(m, s);
  EXPECT_EQ(QVwriteMPSFile(m, dir_.file("a.mps").c_str(), kFixed), 2029);
  EXPECT_NE(file_error(m).second, "");
  EXPECT_EQ(QVwriteMPSFile(m, dir_.file("b.mps").c_str(), kFree), 0);
  EXPECT_EQ(file_error(m), (std::pair<int, std::string>{0, ""}));
}

// A number beyond the largest double is refused in every section that
// carries numbers, with its line.
TEST_F(MpsRoundTrip, ReaderRefusesNumbersBeyondADouble) {
  const std::string head = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n";
  struct Case {
    const char* label;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"coefficient", head + " x c 1e999\nRHS\nENDATA\n", 6},
      {"cost", head + " x obj -1e400\nRHS\nENDATA\n", 6},
      {"right-hand side", head + " x c 1\nRHS\n rhs c 1e999\nENDATA\n", 8},
      {"objective constant", head + " x c 1\nRHS\n rhs obj 1d999\nENDATA\n", 8},
      {"range", head + " x c 1\nRHS\nRANGES\n rng c 1E999\nENDATA\n", 9},
      {"bound", head + " x c 1\nRHS\nBOUNDS\n UP bnd x 1e999\nENDATA\n", 9},
      {"quadratic term", head + " x c 1\nRHS\nQMATRIX\n x x 1e999\nENDATA\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.file("big.mps");
    std::ofstream(path) << c.text;
    int rc = -1;
    QuorvModel* m = read(path, kFree, &rc);
    EXPECT_EQ(rc, 2003);
    EXPECT_EQ(file_error(m).first, c.line);
    EXPECT_EQ(m->numCols, 0);
  }
}

// Read with integer columns binary by default, integer columns come back
// with the bounds they were written with.
TEST_F(MpsRoundTrip, IntegerColumnsKeepTheirBoundsUnderTheBinaryDefault) {
  QuorvModel* m = model();
  ModelPlan s;
  s.rowTypes = "L";
  s.rhs = {10};
  s.cost = {1, 1, 1, 1};
  s.starts = {0, 1, 2, 3, 4};
  s.rows = {0, 0, 0, 0};
  s.values = {1, 1, 1, 1};
  s.lower = {0, -3, 0, -kInf};
  s.upper = {kInf, kInf, 1, kInf};
  s.colTypes = "IIIB";
  s.colNames = {"a", "b", "c", "d"};
  load(m, s);
  for (int layout : {kFree, kFixed}) {
    const std::string path = dir_.file("ints.mps");
    ASSERT_EQ(QVwriteMPSFile(m, path.c_str(), layout), 0);
    QuorvModel* back = model();
    ASSERT_EQ(QVreadMPSFile(back, path.c_str(), layout + 2), 0);
    expect_same(m, back, layout, false);
  }
}

}  // namespace
