// The MPS writer and the basis files 2 and 3: the lines the writer chooses
// (layouts, names, numbers, markers, bound types, the objective sense), the
// models it refuses, and round trips through the library's reader that give
// back the same model and the same optimum.
#include "clib/io/mps_write.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/basis_io.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "mps_test_reader.h"

namespace {

constexpr double kInf = 1e30;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mps_write_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines strictly between the first line equal to `from` and the next
// line that starts a section (no leading blank).
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& from) {
  std::vector<std::string> out;
  size_t k = 0;
  while (k < lines.size() && lines[k] != from) ++k;
  for (++k; k < lines.size() && !lines[k].empty() && lines[k][0] == ' '; ++k)
    out.push_back(lines[k]);
  return out;
}

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The tokens of a free line.
std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

std::vector<std::vector<std::string>> tokens(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& l : lines) out.push_back(tokens(l));
  return out;
}

// The six fields of a fixed data line where the reader takes them (columns
// 2-3, 5-12, 15-22, 25-36, 40-47, 50-61), trailing blanks dropped. A line
// with anything between the fields, or beyond column 61, gives "shifted".
std::vector<std::string> fields(const std::string& line) {
  static const int from[] = {2, 5, 15, 25, 40, 50};
  static const int to[] = {3, 12, 22, 36, 47, 61};
  std::string padded = line;
  if (padded.size() > 61 && padded.find_first_not_of(' ', 61) != std::string::npos)
    return {"shifted"};
  padded.resize(61, ' ');
  for (int col : {1, 4, 13, 14, 23, 24, 37, 38, 39, 48, 49})
    if (padded[col - 1] != ' ') return {"shifted"};
  std::vector<std::string> out;
  for (int k = 0; k < 6; ++k) out.push_back(rtrim(padded.substr(from[k] - 1, to[k] - from[k] + 1)));
  return out;
}

std::vector<std::vector<std::string>> fields(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& l : lines) out.push_back(fields(l));
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// Everything a model holds that a file carries, read through the public
// queries. Names the model lacks are those the writer gives; in the fixed
// layout names are compared without the blanks that pad their fields.
struct Snapshot {
  int sense = 0;
  double objConst = 0;
  std::vector<double> c, b, lower, upper;
  std::string rowTypes, colTypes;
  std::vector<std::vector<std::pair<int, double>>> columns;
  std::string title, objName;
  std::vector<std::string> rowNames, colNames;
  std::string setTypes;
  std::vector<std::vector<int>> sets;
  std::vector<int> scCols;
  std::vector<double> scLower, scUpper;
  std::vector<int> qcRows, qcCols1, qcCols2;
  std::vector<double> qcCoef;
  std::string coneTypes;
  std::vector<std::vector<int>> cones;
  std::vector<std::string> coneNames;
};

Snapshot snapshot(QuorvModel* m) {
  Snapshot s;
  int n = 0, rows = 0, cones = 0, nnz = 0, qcnnz = 0;
  EXPECT_EQ(QVgetDimensions(m, &n, &rows, &cones, &nnz, &qcnnz, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  s.c.resize(n);
  s.lower.resize(n);
  s.upper.resize(n);
  s.b.resize(rows);
  s.rowTypes.assign(rows, ' ');
  std::vector<int> starts(n + 1), lengths(n + 1), rowIdx(nnz + 1);
  std::vector<double> values(nnz + 1);
  EXPECT_EQ(QVgetLPData(m, &s.sense, &s.objConst, s.c.data(), s.b.data(), s.rowTypes.data(),
                        starts.data(), lengths.data(), values.data(), rowIdx.data(), s.lower.data(),
                        s.upper.data()),
            0);
  for (int j = 0; j < n; ++j) {
    std::vector<std::pair<int, double>> col;
    for (int p = starts[j]; p < starts[j] + lengths[j]; ++p) col.emplace_back(rowIdx[p], values[p]);
    s.columns.push_back(col);
  }
  s.colTypes.assign(n, ' ');
  EXPECT_EQ(QVgetVarType(m, s.colTypes.data()), 0);

  char buf[1024];
  char buf2[1024];
  buf[0] = buf2[0] = '\0';
  QVgetNameData(m, buf, buf2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  s.title = *buf != '\0' ? rtrim(buf) : "NO_TITLE";
  s.objName = *buf2 != '\0' ? rtrim(buf2) : "OBJ";
  for (int j = 0; j < n; ++j) {
    if (QVgetVariableNamej(m, j, buf) != 0 || *buf == '\0')
      std::snprintf(buf, sizeof buf, "C%07d", j);
    s.colNames.push_back(rtrim(buf));
  }
  for (int i = 0; i < rows; ++i) {
    if (QVgetConstraintNamei(m, i, buf) != 0 || *buf == '\0')
      std::snprintf(buf, sizeof buf, "R%07d", i);
    s.rowNames.push_back(rtrim(buf));
  }

  int nsets = 0, setnnz = 0;
  if (QVgetSETSData(m, &nsets, &setnnz, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
      nsets > 0) {
    std::string types(nsets, ' ');
    std::vector<int> card(nsets), len(nsets), beg(nsets + 1), cols(setnnz + 1);
    EXPECT_EQ(QVgetSETSData(m, &nsets, &setnnz, types.data(), card.data(), len.data(), beg.data(),
                            cols.data()),
              0);
    s.setTypes = types;
    for (int k = 0; k < nsets; ++k)
      s.sets.emplace_back(cols.begin() + beg[k], cols.begin() + beg[k] + len[k]);
  }
  int nsc = 0;
  if (QVgetSemiContData(m, &nsc, nullptr, nullptr, nullptr) == 0 && nsc > 0) {
    s.scCols.resize(nsc);
    s.scLower.resize(nsc);
    s.scUpper.resize(nsc);
    EXPECT_EQ(QVgetSemiContData(m, &nsc, s.scCols.data(), s.scLower.data(), s.scUpper.data()), 0);
  }
  if (qcnnz > 0) {
    s.qcRows.resize(qcnnz);
    s.qcCols1.resize(qcnnz);
    s.qcCols2.resize(qcnnz);
    s.qcCoef.resize(qcnnz);
    EXPECT_EQ(QVgetQCData(m, s.qcRows.data(), s.qcCols1.data(), s.qcCols2.data(), s.qcCoef.data()),
              0);
  }
  for (int k = 0; k < cones; ++k) {
    char type = ' ';
    int len = 0;
    std::vector<int> members(n + 1);
    EXPECT_EQ(QVgetConeDatai(m, k, &type, &len, members.data()), 0);
    members.resize(len);
    s.coneTypes.push_back(type);
    s.cones.push_back(members);
    if (QVgetConeNamei(m, k, buf) != 0 || *buf == '\0')
      std::snprintf(buf, sizeof buf, "CONE%04d", k);
    s.coneNames.push_back(rtrim(buf));
  }
  return s;
}

// Numbers come back exactly from the free layout and to the digits that fit
// twelve columns from the fixed one.
void expect_near_value(double want, double got, bool exact, const std::string& what) {
  if (exact) {
    EXPECT_EQ(want, got) << what;
  } else {
    EXPECT_NEAR(want, got, 1e-9 * std::max(1.0, std::fabs(want))) << what;
  }
}

void expect_values(const std::vector<double>& want, const std::vector<double>& got, bool exact,
                   const std::string& what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t k = 0; k < want.size(); ++k)
    expect_near_value(want[k], got[k], exact, what + "[" + std::to_string(k) + "]");
}

void expect_same_model(const Snapshot& a, const Snapshot& b, bool exact) {
  EXPECT_EQ(a.sense, b.sense);
  expect_near_value(a.objConst, b.objConst, exact, "objective constant");
  expect_values(a.c, b.c, exact, "objective");
  expect_values(a.b, b.b, exact, "rhs");
  expect_values(a.lower, b.lower, exact, "lower");
  expect_values(a.upper, b.upper, exact, "upper");
  EXPECT_EQ(a.rowTypes, b.rowTypes);
  EXPECT_EQ(a.colTypes, b.colTypes);
  ASSERT_EQ(a.columns.size(), b.columns.size());
  for (size_t j = 0; j < a.columns.size(); ++j) {
    ASSERT_EQ(a.columns[j].size(), b.columns[j].size()) << "column " << j;
    for (size_t p = 0; p < a.columns[j].size(); ++p) {
      EXPECT_EQ(a.columns[j][p].first, b.columns[j][p].first) << "column " << j;
      expect_near_value(a.columns[j][p].second, b.columns[j][p].second, exact, "matrix entry");
    }
  }
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.objName, b.objName);
  EXPECT_EQ(a.rowNames, b.rowNames);
  EXPECT_EQ(a.colNames, b.colNames);
  EXPECT_EQ(a.setTypes, b.setTypes);
  EXPECT_EQ(a.sets, b.sets);
  EXPECT_EQ(a.scCols, b.scCols);
  expect_values(a.scLower, b.scLower, exact, "threshold");
  expect_values(a.scUpper, b.scUpper, exact, "sc upper");
  EXPECT_EQ(a.qcRows, b.qcRows);
  EXPECT_EQ(a.qcCols1, b.qcCols1);
  EXPECT_EQ(a.qcCols2, b.qcCols2);
  expect_values(a.qcCoef, b.qcCoef, exact, "quadratic");
  EXPECT_EQ(a.coneTypes, b.coneTypes);
  EXPECT_EQ(a.cones, b.cones);
  EXPECT_EQ(a.coneNames, b.coneNames);
}

// A model as the load calls take it; empty parts are not loaded.
struct TestModel {
  const char* label;
  int sense = 1;
  double objConst = 0;
  std::vector<double> c;
  std::vector<double> b;
  std::string rowTypes;
  std::vector<int> starts;  // columns + 1
  std::vector<double> values;
  std::vector<int> rows;
  std::vector<double> lower;
  std::vector<double> upper;
  std::string colTypes;
  const char* title = nullptr;
  const char* objName = nullptr;
  std::vector<std::string> rowNames;
  std::vector<std::string> colNames;
  std::string setTypes;
  std::vector<int> setStarts;
  std::vector<int> setCols;
  std::vector<int> scCols;
  std::vector<double> scLower;
  std::vector<double> scUpper;
  std::vector<int> qcRows;
  std::vector<int> qcCols1;
  std::vector<int> qcCols2;
  std::vector<double> qcCoef;
  std::string coneTypes;
  std::vector<int> coneStarts;
  std::vector<int> coneCols;
  std::vector<std::string> coneNames;
  bool solvable = false;  // a continuous LP: its optimum is compared
  bool fixedReadable = true;
};

std::vector<char*> name_ptrs(std::vector<std::string>& names) {
  std::vector<char*> ptrs;
  for (std::string& n : names) ptrs.push_back(n.data());
  return ptrs;
}

// Loads the model described; the first failing load's code, or 0.
int load_model_data(QuorvModel* m, TestModel tm) {
  const int n = static_cast<int>(tm.c.size());
  const int rows = static_cast<int>(tm.b.size());
  int rc = QVloadLPData(m, rows, n, tm.sense, tm.objConst, tm.c.data(), tm.b.data(),
                        tm.rowTypes.c_str(), static_cast<int>(tm.values.size()),
                        tm.starts.data(), nullptr, tm.values.data(), tm.rows.data(),
                        tm.lower.empty() ? nullptr : tm.lower.data(),
                        tm.upper.empty() ? nullptr : tm.upper.data());
  if (rc == 0 && !tm.colTypes.empty()) rc = QVloadVarType(m, tm.colTypes.c_str());
  if (rc == 0 && !tm.setTypes.empty()) {
    std::string types;
    for (char t : tm.setTypes) types.push_back(static_cast<char>(t - '0'));
    std::vector<int> card(types.size(), 0);
    rc = QVloadSETSData(m, static_cast<int>(types.size()), types.c_str(), card.data(),
                        tm.setStarts.data(), tm.setCols.data());
  }
  if (rc == 0 && !tm.scCols.empty())
    rc = QVloadSemiContData(m, static_cast<int>(tm.scCols.size()), tm.scCols.data(),
                            tm.scLower.data(), tm.scUpper.data());
  if (rc == 0 && !tm.qcCoef.empty())
    rc = QVloadQCData(m, static_cast<int>(tm.qcCoef.size()), tm.qcRows.data(),
                      tm.qcCols1.data(), tm.qcCols2.data(), tm.qcCoef.data());
  if (rc == 0 && !tm.coneTypes.empty())
    rc = QVloadConeData(m, static_cast<int>(tm.coneTypes.size()), tm.coneTypes.c_str(),
                        tm.coneStarts.data(), tm.coneCols.data());
  std::vector<char*> rowPtrs = name_ptrs(tm.rowNames);
  std::vector<char*> colPtrs = name_ptrs(tm.colNames);
  std::vector<char*> conePtrs = name_ptrs(tm.coneNames);
  if (rc == 0 && (tm.title != nullptr || tm.objName != nullptr || !rowPtrs.empty() ||
                  !colPtrs.empty() || !conePtrs.empty()))
    rc = QVloadNameData(m, tm.title, tm.objName, nullptr, nullptr, nullptr,
                        rowPtrs.empty() ? nullptr : rowPtrs.data(),
                        colPtrs.empty() ? nullptr : colPtrs.data(),
                        conePtrs.empty() ? nullptr : conePtrs.data());
  return rc;
}

double optimum(QuorvModel* m) {
  int status = 0;
  EXPECT_EQ(QVoptimize(m, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
  double obj = 0;
  EXPECT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &obj), 0);
  return obj;
}

// --- The models of the round trips -----------------------------------------

// min 0.1 x + y/3 - 2 z + 7 (constant) s.t. x + y + z <= 10 (cap),
// x - y >= -2.5 (bal), y + 2 z = 8 (mix); the optimum is -1 at (0, 0, 4).
TestModel lp_model() {
  TestModel s;
  s.label = "lp";
  s.objConst = 7;
  s.c = {0.1, 1.0 / 3.0, -2};
  s.b = {10, -2.5, 8};
  s.rowTypes = "LGE";
  s.starts = {0, 2, 5, 7};
  s.rows = {0, 1, 0, 1, 2, 0, 2};
  s.values = {1, 1, 1, -1, 1, 1, 2};
  s.title = "TESTLP";
  s.objName = "COST";
  s.rowNames = {"cap", "bal", "mix"};
  s.colNames = {"x", "y", "z"};
  s.solvable = true;
  return s;
}

// Maximize 3 x + 5 y s.t. x <= 4, 2 y <= 12, 3 x + 2 y <= 18 (optimum 36).
TestModel max_model() {
  TestModel s;
  s.label = "max";
  s.sense = -1;
  s.objConst = 1.5;
  s.c = {3, 5};
  s.b = {4, 12, 18};
  s.rowTypes = "LLL";
  s.starts = {0, 2, 4};
  s.rows = {0, 2, 1, 2};
  s.values = {1, 3, 2, 2};
  s.solvable = true;
  return s;
}

// One column per kind of bound, each in the one row.
TestModel bounds_model() {
  TestModel s;
  s.label = "bounds";
  s.c = {1, 1, -1, 1, -1, 1, 1, 1};
  s.b = {100};
  s.rowTypes = "L";
  s.starts = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  s.rows = {0, 0, 0, 0, 0, 0, 0, 0};
  s.values = {1, 1, 1, -1, 1, 1, 1, 1};
  s.lower = {0, 2, 0, -kInf, -kInf, 3, -2, 0.5};
  s.upper = {kInf, kInf, 5, kInf, 4, 3, 7, 1e20};
  s.colNames = {"dflt", "lo", "up", "free", "minus", "fixed", "lo_up", "big"};
  s.solvable = false;  // "free" and "minus" make it unbounded below
  return s;
}

// Ranged rows in the form the reader gives them: E rows with slack columns.
TestModel ranges_model() {
  TestModel s;
  s.label = "ranges";
  s.c = {-1, -1, 0, 0};
  s.b = {10, 10};
  s.rowTypes = "EE";
  s.starts = {0, 2, 4, 5, 6};
  s.rows = {0, 1, 0, 1, 0, 1};
  s.values = {1, 1, 1, -1, 1, -1};
  s.lower = {0, 0, 0, 0};
  s.upper = {kInf, kInf, 4, 3};
  s.colNames = {"x", "y", "slk00000", "slk00001"};
  s.rowNames = {"lrow", "grow"};
  s.solvable = true;
  return s;
}

// Integer blocks around columns 0-1 and 3-4, a binary column at the end.
TestModel integer_model() {
  TestModel s;
  s.label = "integer";
  s.c = {1, 2, 3, 4, 5, 6};
  s.b = {10};
  s.rowTypes = "L";
  s.starts = {0, 1, 2, 3, 4, 5, 6};
  s.rows = {0, 0, 0, 0, 0, 0};
  s.values = {1, 1, 1, 1, 1, 1};
  s.lower = {0, 0, 0, -3, 0, 0};
  s.upper = {kInf, 1, kInf, 8, kInf, 1};
  s.colTypes = "IICIIB";
  return s;
}

// Sets of types 1, 2 and 3 on neighbouring columns, a column between them.
TestModel sets_model() {
  TestModel s;
  s.label = "sets";
  s.c = {1, 1, 1, 1, 1, 1, 1, 1};
  s.b = {3};
  s.rowTypes = "G";
  s.starts = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  s.rows = {0, 0, 0, 0, 0, 0, 0, 0};
  s.values = {1, 1, 1, 1, 1, 1, 1, 1};
  s.upper = {1, 1, 1, 5, 2, 2, 2, 1};
  s.lower = {0, 0, 0, 0, 0, 0, 0, 0};
  s.colTypes = "CCCCCCCI";
  s.setTypes = "123";
  s.setStarts = {0, 3, 5, 7};
  s.setCols = {0, 1, 2, 4, 5, 6, 7};
  return s;
}

// Semicontinuous columns with thresholds 0, 0.5 and 2.
TestModel semicont_model() {
  TestModel s;
  s.label = "semicont";
  s.c = {1, 1, 1, 1};
  s.b = {3};
  s.rowTypes = "G";
  s.starts = {0, 1, 2, 3, 4};
  s.rows = {0, 0, 0, 0};
  s.values = {1, 1, 1, 1};
  s.scCols = {0, 1, 3};
  s.scLower = {0, 0.5, 2};
  s.scUpper = {4, 10, 6};
  return s;
}

// Quadratic terms in the objective and in the second row.
TestModel quadratic_model() {
  TestModel s;
  s.label = "quadratic";
  s.c = {1, -1, 0};
  s.b = {4, 9};
  s.rowTypes = "LL";
  s.starts = {0, 1, 2, 3};
  s.rows = {0, 0, 1};
  s.values = {1, 1, 1};
  s.rowNames = {"lin", "ball"};
  s.colNames = {"x", "y", "z"};
  s.qcRows = {-1, -1, -1, 1, 1};
  s.qcCols1 = {0, 1, 0, 0, 2};
  s.qcCols2 = {0, 1, 1, 0, 2};
  s.qcCoef = {2, 4, 0.5, 1, 1};
  return s;
}

// A quadratic and a rotated cone (read from the free layout only).
TestModel cones_model() {
  TestModel s;
  s.label = "cones";
  s.c = {1, 0, 0, 1, 1, 0};
  s.b = {1, 2};
  s.rowTypes = "EE";
  s.starts = {0, 1, 2, 3, 4, 5, 6};
  s.rows = {0, 0, 0, 1, 1, 1};
  s.values = {1, 1, 1, 1, 1, 1};
  s.lower = {0, -kInf, -kInf, 0, 0, -kInf};
  s.upper = {kInf, kInf, kInf, kInf, kInf, kInf};
  s.coneTypes = "QR";
  s.coneStarts = {0, 3, 6};
  s.coneCols = {0, 1, 2, 3, 4, 5};
  s.coneNames = {"lorentz", "rot"};
  s.fixedReadable = false;
  return s;
}

// --- Fixture -----------------------------------------------------------------

class MpsWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    for (QuorvModel*& m : models_) QVdeleteModel(&m);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }
  QuorvModel* model() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_EQ(code, 0);
    models_.push_back(m);
    return m;
  }
  QuorvModel* model(const TestModel& tm) {
    QuorvModel* m = model();
    EXPECT_EQ(load_model_data(m, tm), 0) << tm.label;
    return m;
  }
  // Writes the model and returns the file's lines.
  std::vector<std::string> write(QuorvModel* m, int format, const std::string& name = "m.mps") {
    const std::string path = dir_.file(name);
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), format), 0);
    return read_lines(path);
  }
  // Writes the model and reads the file into a new model.
  QuorvModel* round_trip(QuorvModel* m, int format) {
    const std::string path = dir_.file("rt.mps");
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), format), 0);
    QuorvModel* back = model();
    const int rc = QVreadMPSFile(back, path.c_str(), format);
    int line = 0;
    char text[512] = "";
    QVgetFileError(back, &line, text);
    EXPECT_EQ(rc, 0) << "line " << line << ": " << text;
    return back;
  }

  TempDir dir_;
  QuorvEnv* env_ = nullptr;
  std::vector<QuorvModel*> models_;
};

// --- Round trips -------------------------------------------------------------

struct RoundTripCase {
  TestModel (*make)();
  int format;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.make().label << (c.format == 0 ? " free" : " fixed");
}

class MpsRoundTripTest : public MpsWriteTest,
                         public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(MpsRoundTripTest, ReadsBackTheSameModelAndOptimum) {
  const TestModel tm = GetParam().make();
  const int format = GetParam().format;
  // A maximization model keeps its sense through an OBJSENSE section.
  ASSERT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_MPS_OBJ_WRITESTYLE, 1), 0);
  QuorvModel* m = model(tm);
  const Snapshot before = snapshot(m);
  QuorvModel* back = round_trip(m, format);
  expect_same_model(before, snapshot(back), format == 0);
  if (tm.solvable) {
    const double want = optimum(m);
    EXPECT_NEAR(optimum(back), want, 1e-9 * std::max(1.0, std::fabs(want)));
  }
  // What was read back writes the same file again.
  const std::vector<std::string> once = write(back, format, "once.mps");
  QuorvModel* again = round_trip(back, format);
  EXPECT_EQ(write(again, format, "twice.mps"), once);
}

std::vector<RoundTripCase> round_trip_cases() {
  TestModel (*makers[])() = {lp_model,   max_model,      bounds_model,    ranges_model, integer_model,
                             sets_model, semicont_model, quadratic_model, cones_model};
  std::vector<RoundTripCase> cases;
  for (auto make : makers) {
    cases.push_back({make, 0});
    if (make().fixedReadable) cases.push_back({make, 1});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, MpsRoundTripTest, ::testing::ValuesIn(round_trip_cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.make().label) +
                                  (info.param.format == 0 ? "_free" : "_fixed");
                         });

// Shared Netlib models (ranges, every bound type, objective constants) read
// by the library's reader, written in both layouts and read again: the same
// model, and the same optimum.
TEST_F(MpsWriteTest, NetlibModelsReadBackUnchanged) {
  const std::string netlib = mpstest::test_data_dir() + "/netlib";
  for (const char* name : {"afiro", "adlittle", "bore3d", "e226", "vtpbase", "stair", "seba"}) {
    const std::string path = dir_.file(std::string(name) + ".mps");
    std::string error;
    if (!mpstest::unpack_to(netlib + "/" + name + ".mps.gz", path, &error)) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << error;
      GTEST_SKIP() << "no Netlib data: " << error;
    }
    QuorvModel* original = model();
    ASSERT_EQ(QVreadMPSFile(original, path.c_str(), 1), 0) << name;
    const Snapshot want = snapshot(original);
    const double optimal = optimum(original);
    for (int format : {0, 1}) {
      SCOPED_TRACE(std::string(name) + (format == 0 ? " free" : " fixed"));
      QuorvModel* back = round_trip(original, format);
      expect_same_model(want, snapshot(back), true);
      EXPECT_NEAR(optimum(back), optimal, 1e-9 * std::max(1.0, std::fabs(optimal)));
    }
  }
}

// --- The objective sense -----------------------------------------------------

// The default style writes a maximization model as the minimization of the
// negated objective: coefficients, quadratic terms and the constant alike.
TEST_F(MpsWriteTest, MaximizationIsWrittenAsNegatedMinimization) {
  TestModel tm = max_model();
  tm.qcRows = {-1};
  tm.qcCols1 = {0};
  tm.qcCols2 = {1};
  tm.qcCoef = {0.25};
  QuorvModel* m = model(tm);
  const std::vector<std::string> lines = write(m, 0);
  const std::vector<std::string> block = {"*****************************************************",
                                          "* REMARK: Generated by QVwriteMPSFile() routine for ",
                                          "* a maximization type problem.",
                                          "*",
                                          "* The objective coefficients have flipped signs. ",
                                          "* Interpret the objective value from the solution of",
                                          "* this model accordingly.",
                                          "*****************************************************",
                                          "ROWS"};
  ASSERT_GE(lines.size(), block.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + block.size()), block);
  EXPECT_EQ(tokens(section(lines, "RHS")[0]), (std::vector<std::string>{"RHS1", "OBJ", "1.5"}));

  QuorvModel* back = round_trip(m, 0);
  const Snapshot s = snapshot(back);
  EXPECT_EQ(s.sense, 1);
  EXPECT_EQ(s.c, (std::vector<double>{-3, -5}));
  EXPECT_EQ(s.objConst, -1.5);
  EXPECT_EQ(s.qcCoef, (std::vector<double>{-0.25}));
}

TEST_F(MpsWriteTest, LinearMaximizationReadsBackWithTheNegatedOptimum) {
  QuorvModel* m = model(max_model());
  const double want = optimum(m);
  EXPECT_DOUBLE_EQ(want, 37.5);
  EXPECT_DOUBLE_EQ(optimum(round_trip(m, 1)), -want);
}

TEST_F(MpsWriteTest, WriteStyleChoosesTheSenseLines) {
  struct Case {
    int style;
    std::vector<std::string> tail;  // the lines after "*", up to ROWS
  };
  const Case cases[] = {
      {1,
       {"* If your MPS parser can't process the OBJSENSE card,",
        "* then comment out the following two lines by adding",
        "* a '*' character in front of them. This will, however,",
        "* cause the model to be treated as a minimization model.",
        "*****************************************************", "OBJSENSE", "    MAX"}},
      {0,
       {"* If your MPS parser can process the OBJSENSE card,",
        "* then uncomment the following two lines by deleting",
        "* the '*' characters in front of them, otherwise the",
        "* model will be treated as a minimization model.",
        "*****************************************************", "*OBJSENSE     ",
        "*    MAX      "}},
  };
  for (const Case& c : cases) {
    QuorvModel* m = model(max_model());
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MPS_OBJ_WRITESTYLE, c.style), 0);
    const std::vector<std::string> lines = write(m, 0);
    size_t rows = 0;
    while (rows < lines.size() && lines[rows] != "ROWS") ++rows;
    ASSERT_GE(rows, c.tail.size() + 5) << "style " << c.style;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + rows), c.tail)
        << "style " << c.style;
    // Coefficients and constant keep their signs.
    EXPECT_EQ(tokens(section(lines, "COLUMNS")[0]),
              (std::vector<std::string>{"C0000000", "OBJ", "3"}));
    EXPECT_EQ(tokens(section(lines, "RHS")[0]), (std::vector<std::string>{"RHS1", "OBJ", "-1.5"}));
  }
  // A minimization model gets no block.
  const std::vector<std::string> lines = write(model(lp_model()), 0);
  EXPECT_EQ(lines[1], "ROWS");
}

// --- Layouts, names and numbers ---------------------------------------------

TEST_F(MpsWriteTest, FormatChoosesTheLayout) {
  QuorvModel* m = model(lp_model());
  for (int format : {0, 2, 1, 5, -1}) {
    // y's first line is its objective entry.
    std::string y;
    for (const std::string& l : section(write(m, format), "COLUMNS"))
      if (y.empty() && l.rfind("    y ", 0) == 0) y = l;
    if (format == 0 || format == 2)
      EXPECT_EQ(y, "    y  COST  0.3333333333333333") << format;
    else
      EXPECT_EQ(fields(y), (std::vector<std::string>{"", "y", "COST", "0.3333333333", "", ""}))
          << format;
  }
}

// Fixed lines hold names left-aligned in columns 5-12, 15-22 and 40-47 and
// values right-aligned in 25-36 and 50-61, matrix entries two to a line.
TEST_F(MpsWriteTest, FixedLayoutPutsEveryFieldInItsColumns) {
  TestModel s;
  s.label = "five";
  s.c = {0};
  s.b = {1, 2, 3, 4, 5};
  s.rowTypes = "LLLLL";
  s.starts = {0, 5};
  s.rows = {0, 1, 2, 3, 4};
  s.values = {1, -2.5, 1e-7, 123456.75, 2.0 / 3.0};
  s.colNames = {"col"};
  s.rowNames = {"r1", "r2", "r3", "r4", "row_five"};
  s.title = "FIVE";
  const std::vector<std::string> lines = write(model(s), 1);
  // The title where the reader takes it from: columns 15-22.
  EXPECT_EQ(lines[0], "NAME          FIVE");
  const std::vector<std::string> cols = section(lines, "COLUMNS");
  EXPECT_EQ(fields(cols), (Rows{
                              {"", "col", "r1", "           1", "r2", "        -2.5"},
                              {"", "col", "r3", "       1e-07", "r4", "   123456.75"},
                              {"", "col", "row_five", "0.6666666667", "", ""},
                          }));
  EXPECT_EQ(fields(section(lines, "RHS")[4]),
            (std::vector<std::string>{"", "RHS1", "row_five", "           5", "", ""}));
  EXPECT_EQ(section(lines, "ROWS")[5], " L  row_five");
}

TEST_F(MpsWriteTest, NumbersCarryAllTheDigitsTheirLayoutAllows) {
  const double values[] = {0.1,  1.0 / 3.0, -2.0 / 3.0,     1e-300 / 3.0,       6.02214076e23,
                           1e30, -1e30,     123456789012.7, 4503599627370497.0, 5e-324};
  for (double v : values) {
    const std::string free = mpswrite_value(v, MPS_LAYOUT_FREE);
    EXPECT_EQ(std::strtod(free.c_str(), nullptr), v) << free;
    const std::string fixed = mpswrite_value(v, MPS_LAYOUT_FIXED);
    EXPECT_EQ(fixed.size(), MPS_FIXED_VALUE_WIDTH) << fixed;
    EXPECT_NEAR(std::strtod(fixed.c_str(), nullptr), v, std::fabs(v) * 1e-5) << fixed;
  }
  EXPECT_EQ(mpswrite_value(1.0 / 3.0, MPS_LAYOUT_FIXED), "0.3333333333");
  EXPECT_EQ(mpswrite_value(-2.0 / 3.0, MPS_LAYOUT_FIXED), "-0.666666667");
  EXPECT_EQ(mpswrite_value(1e-300 / 3.0, MPS_LAYOUT_FIXED), "3.33333e-301");
  EXPECT_EQ(mpswrite_value(123456789012.7, MPS_LAYOUT_FIXED), "123456789013");
  EXPECT_EQ(mpswrite_value(1e30, MPS_LAYOUT_FIXED), "       1e+30");
  EXPECT_EQ(mpswrite_value(0.1, MPS_LAYOUT_FIXED), "         0.1");
  EXPECT_EQ(mpswrite_value(1.0 / 3.0, MPS_LAYOUT_FREE), "0.3333333333333333");
}

// A name the layout cannot carry is refused before any file is made.
TEST_F(MpsWriteTest, NamesThatDoNotFitTheLayoutAreRefused) {
  struct Case {
    const char* colName;
    int format;
    int rc;
  };
  const Case cases[] = {
      {"eight_ch", 1, 0},     {"nine_char", 1, 2029}, {"nine_char", 0, 0},
      {"two words", 1, 2029}, {"two word", 1, 0},     {"two word", 0, 2029},
      {"padded   ", 1, 0},    {"tab\there", 0, 2029}, {"  lead", 0, 0},
  };
  for (const Case& c : cases) {
    TestModel s = lp_model();
    s.colNames[1] = c.colName;
    QuorvModel* m = model(s);
    const std::string path = dir_.file("names.mps");
    std::filesystem::remove(path);
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), c.format), c.rc)
        << "'" << c.colName << "' format " << c.format;
    EXPECT_EQ(std::filesystem::exists(path), c.rc == 0) << c.colName;
  }
  // Row names are held to the same rule; an objective name the layout
  // cannot carry gives way to the default one.
  TestModel s = lp_model();
  s.rowNames[2] = "long_row_name";
  EXPECT_EQ(QVwriteMPSFile(model(s), dir_.file("row.mps").c_str(), 1), 2029);
  s = lp_model();
  s.objName = "objective";
  const std::string obj = dir_.file("obj.mps");
  EXPECT_EQ(QVwriteMPSFile(model(s), obj.c_str(), 1), 0);
  EXPECT_EQ(section(read_lines(obj), "ROWS")[0], " N  OBJ");
}

TEST_F(MpsWriteTest, MissingNamesAreGenerated) {
  TestModel s = lp_model();
  s.title = nullptr;
  s.objName = nullptr;
  s.colNames.clear();
  s.rowNames.clear();
  const std::vector<std::string> fixed = write(model(s), 1);
  EXPECT_EQ(fixed[0], "NAME          NO_TITLE");
  EXPECT_EQ(section(fixed, "ROWS"),
            (std::vector<std::string>{" N  OBJ", " L  R0000000", " G  R0000001", " E  R0000002"}));
  EXPECT_EQ(fields(section(fixed, "COLUMNS")[0]),
            (std::vector<std::string>{"", "C0000000", "OBJ", "         0.1", "", ""}));
  // The free layout prints the default objective name right-aligned in 8.
  const std::vector<std::string> free = write(model(s), 0);
  EXPECT_EQ(free[0], "NAME           NO_TITLE");
  EXPECT_EQ(section(free, "ROWS")[0], " N       OBJ");
  EXPECT_EQ(tokens(section(free, "COLUMNS")[0]),
            (std::vector<std::string>{"C0000000", "OBJ", "0.1"}));
}

// --- Columns: markers and entries ---------------------------------------------

TEST_F(MpsWriteTest, IntegerColumnsAreEnclosedInNumberedMarkerBlocks) {
  TestModel s = integer_model();
  const std::vector<std::string> cols = section(write(model(s), 0), "COLUMNS");
  EXPECT_EQ(tokens(cols), (Rows{
                              {"INT0000B", "'MARKER'", "'INTORG'"},
                              {"C0000000", "OBJ", "1"},
                              {"C0000000", "R0000000", "1"},
                              {"C0000001", "OBJ", "2"},
                              {"C0000001", "R0000000", "1"},
                              {"INT0000E", "'MARKER'", "'INTEND'"},
                              {"C0000002", "OBJ", "3"},
                              {"C0000002", "R0000000", "1"},
                              {"INT0001B", "'MARKER'", "'INTORG'"},
                              {"C0000003", "OBJ", "4"},
                              {"C0000003", "R0000000", "1"},
                              {"C0000004", "OBJ", "5"},
                              {"C0000004", "R0000000", "1"},
                              {"INT0001E", "'MARKER'", "'INTEND'"},
                              {"C0000005", "OBJ", "6"},
                              {"C0000005", "R0000000", "1"},
                          }));
  EXPECT_EQ(cols[0], "    INT0000B  'MARKER'                 'INTORG'");
  // The block still open after the last column is closed.
  s.colTypes = "CCCCII";
  const std::vector<std::string> last = section(write(model(s), 1), "COLUMNS");
  EXPECT_EQ(last.back(), "    INT0000E  'MARKER'                 'INTEND'");
}

TEST_F(MpsWriteTest, SetsAreMarkedAroundTheirMembers) {
  const std::vector<std::string> cols = section(write(model(sets_model()), 1), "COLUMNS");
  std::vector<std::string> markers;
  for (const std::string& l : cols)
    if (l.find("'MARKER'") != std::string::npos) markers.push_back(l);
  EXPECT_EQ(markers, (std::vector<std::string>{
                         " S1 SET0001   'MARKER'                 'SOSORG'",
                         "    SET0001   'MARKER'                 'SOSEND'",
                         " S2 SET0002   'MARKER'                 'SOSORG'",
                         "    SET0002   'MARKER'                 'SOSEND'",
                         "    SET0003   'MARKER'                 'SOSORG'",
                         "    INT0000B  'MARKER'                 'INTORG'",
                         "    INT0000E  'MARKER'                 'INTEND'",
                         "    SET0003   'MARKER'                 'SOSEND'",
                     }));
}

// A set is read back as the columns between its markers: one whose members
// are not neighbouring columns is refused rather than written as several,
// and so is a model whose sets markers cannot tell apart, rather than
// written without them.
TEST_F(MpsWriteTest, SetsThatMarkersCannotTellAreRefused) {
  struct Case {
    const char* types;
    std::vector<int> starts;
    std::vector<int> members;
    int rc;
    bool markers;
  };
  const Case cases[] = {
      {"1", {0, 2}, {0, 2}, 2029, false},         // a gap
      {"2", {0, 3}, {3, 1, 2}, 2029, false},      // type 2 out of order
      {"2", {0, 3}, {3, 2, 1}, 0, true},          // type 2 reversed keeps its meaning
      {"1", {0, 3}, {2, 0, 1}, 0, true},          // type 1 in any order
      {"12", {0, 2, 4}, {0, 1, 1, 2}, 2029, false},  // a column in two sets
      {"4", {0, 2}, {0, 1}, 2029, false},            // cardinality sets have no markers
      {"14", {0, 2, 4}, {0, 2, 1, 3}, 2029, false},  // and cannot be left out
  };
  for (const Case& c : cases) {
    TestModel s = sets_model();
    s.setTypes = c.types;
    s.setStarts = c.starts;
    s.setCols = c.members;
    QuorvModel* m = model(s);
    const std::string path = dir_.file("sets.mps");
    std::filesystem::remove(path);
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), 0), c.rc) << c.types;
    EXPECT_EQ(std::filesystem::exists(path), c.rc == 0) << c.types;
    if (c.rc != 0) continue;
    bool markers = false;
    for (const std::string& l : read_lines(path))
      if (l.find("'SOSORG'") != std::string::npos) markers = true;
    EXPECT_EQ(markers, c.markers) << c.types;
  }
}

// --- Right-hand sides, ranges and bounds --------------------------------------

TEST_F(MpsWriteTest, RangedRowIsWrittenAsLessEqualWithItsRange) {
  // x + y in [6, 10], with x <= 3, minimizing -x - y/2.
  TestModel s;
  s.label = "R";
  s.c = {-1, -0.5};
  s.b = {10};
  s.rowTypes = "L";
  s.starts = {0, 1, 2};
  s.rows = {0, 0};
  s.values = {1, 1};
  s.lower = {0, 0};
  s.upper = {3, kInf};
  s.rowNames = {"band"};
  QuorvModel* m = model(s);
  ASSERT_EQ(mem_calloc(&m->rowRanges, 1), 0);
  m->rowTypes[0] = 'R';
  m->rowRanges[0] = 4;
  const std::vector<std::string> lines = write(m, 0);
  EXPECT_EQ(section(lines, "ROWS")[1], " L  band");
  EXPECT_EQ(tokens(section(lines, "RANGES")), (Rows{{"RNG1", "band", "4"}}));

  QuorvModel* back = round_trip(m, 0);
  const Snapshot r = snapshot(back);
  EXPECT_EQ(r.rowTypes, "E");
  ASSERT_EQ(r.colNames.size(), 3u);
  EXPECT_EQ(r.colNames[2], "slk00000");
  EXPECT_EQ(r.lower[2], 0);
  EXPECT_EQ(r.upper[2], 4);
  // The same optimum as the interval written as two rows.
  TestModel two = s;
  two.b = {10, 6};
  two.rowTypes = "LG";
  two.starts = {0, 2, 4};
  two.rows = {0, 1, 0, 1};
  two.values = {1, 1, 1, 1};
  two.rowNames.clear();
  EXPECT_DOUBLE_EQ(optimum(back), optimum(model(two)));
}

TEST_F(MpsWriteTest, BoundsAreWrittenByKind) {
  const std::vector<std::string> free = section(write(model(bounds_model()), 0), "BOUNDS");
  EXPECT_EQ(tokens(free), (Rows{
                              {"LO", "BND1", "lo", "2"},
                              {"UP", "BND1", "up", "5"},
                              {"FR", "BND1", "free"},
                              {"MI", "BND1", "minus"},
                              {"UP", "BND1", "minus", "4"},
                              {"FX", "BND1", "fixed", "3"},
                              {"LO", "BND1", "lo_up", "-2"},
                              {"UP", "BND1", "lo_up", "7"},
                              {"LO", "BND1", "big", "0.5"},
                              {"UP", "BND1", "big", "1e+20"},
                          }));
  const std::vector<std::string> fixed = section(write(model(bounds_model()), 1), "BOUNDS");
  EXPECT_EQ(fields(fixed[5]),
            (std::vector<std::string>{"FX", "BND1", "fixed", "           3", "", ""}));
  EXPECT_EQ(fields(fixed[2]), (std::vector<std::string>{"FR", "BND1", "free", "", "", ""}));
  // An integer column without an upper bound says so, for a reader that
  // gives integer columns the upper bound 1 by default.
  const std::vector<std::string> ints = section(write(model(integer_model()), 0), "BOUNDS");
  EXPECT_EQ(tokens(ints), (Rows{
                              {"PL", "BND1", "C0000000"},
                              {"UP", "BND1", "C0000001", "1"},
                              {"LO", "BND1", "C0000003", "-3"},
                              {"UP", "BND1", "C0000003", "8"},
                              {"PL", "BND1", "C0000004"},
                              {"BV", "BND1", "C0000005"},
                          }));
}

// The reader gives an SC column the threshold min(upper, 1) unless an LO
// line follows, so every threshold is written, 0 included.
TEST_F(MpsWriteTest, SemicontinuousColumnsCarryTheirThresholds) {
  const std::vector<std::string> lines = section(write(model(semicont_model()), 0), "BOUNDS");
  EXPECT_EQ(tokens(lines), (Rows{
                               {"SC", "BND1", "C0000000", "4"},
                               {"LO", "BND1", "C0000000", "0"},
                               {"SC", "BND1", "C0000001", "10"},
                               {"LO", "BND1", "C0000001", "0.5"},
                               {"SC", "BND1", "C0000003", "6"},
                               {"LO", "BND1", "C0000003", "2"},
                           }));
}

TEST_F(MpsWriteTest, ObjectiveConstantIsTheObjectiveRowsNegatedRhs) {
  const std::vector<std::string> rhs = section(write(model(lp_model()), 0), "RHS");
  EXPECT_EQ(tokens(rhs), (Rows{
                             {"RHS1", "COST", "-7"},
                             {"RHS1", "cap", "10"},
                             {"RHS1", "bal", "-2.5"},
                             {"RHS1", "mix", "8"},
                         }));
}

// --- Quadratic and cone sections -----------------------------------------------

TEST_F(MpsWriteTest, QuadraticBlocksAndConesHaveTheirSections) {
  const std::vector<std::string> q = write(model(quadratic_model()), 1);
  const size_t at = std::find(q.begin(), q.end(), "QSECTION      OBJ") - q.begin();
  ASSERT_LT(at + 6, q.size());
  EXPECT_EQ(q[at + 4], "QSECTION      ball");
  EXPECT_EQ(fields(std::vector<std::string>{q[at + 1], q[at + 2], q[at + 3], q[at + 5], q[at + 6]}),
            (Rows{
                {"", "x", "x", "           2", "", ""},
                {"", "x", "y", "         0.5", "", ""},
                {"", "y", "y", "           4", "", ""},
                {"", "x", "x", "           1", "", ""},
                {"", "z", "z", "           1", "", ""},
            }));
  const std::vector<std::string> c = write(model(cones_model()), 0);
  const size_t k = std::find(c.begin(), c.end(), "ENDATA") - c.begin();
  ASSERT_GE(k, 8u);
  const std::vector<std::string> cones(c.begin() + k - 8, c.begin() + k);
  EXPECT_EQ(tokens(cones), (Rows{
                               {"CSECTION", "lorentz", "0", "QUAD"},
                               {"C0000000"},
                               {"C0000001"},
                               {"C0000002"},
                               {"CSECTION", "rot", "0", "RQUAD"},
                               {"C0000003"},
                               {"C0000004"},
                               {"C0000005"},
                           }));
  EXPECT_EQ(cones[1], "    C0000000 ");
}

// --- Failures --------------------------------------------------------------------

TEST_F(MpsWriteTest, RefusesWhatItCannotWrite) {
  QuorvModel* m = model(lp_model());
  const std::string path = dir_.file("x.mps");
  EXPECT_EQ(QVwriteMPSFile(nullptr, path.c_str(), 0), 2010);
  EXPECT_EQ(QVwriteMPSFile(m, nullptr, 0), 2010);
  EXPECT_EQ(QVwriteMPSFile(model(), path.c_str(), 0), 2009);
  EXPECT_EQ(QVwriteMPSFile(m, dir_.file("no/such/dir/x.mps").c_str(), 0), 2002);
  m->queryState = -1;
  EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), 0), 2009);
  m->queryState = 0;
  // A row type the format has no word for ends the write; the file stays
  // as it was, and where there was none there is none.
  m->rowTypes[1] = 'X';
  EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), 0), 2004);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::ofstream(path) << "old\n";
  EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), 0), 2004);
  EXPECT_EQ(read_lines(path), (std::vector<std::string>{"old"}));
}

TEST_F(MpsWriteTest, DualWriterChecksItsArgumentsAndWritesTheDual) {
  QuorvModel* m = model(lp_model());
  const std::string path = dir_.file("dual.mps");
  EXPECT_EQ(QVwriteDualMPSFile(nullptr, path.c_str(), 0, 1), 2010);
  EXPECT_EQ(QVwriteDualMPSFile(model(), path.c_str(), 0, 1), 2009);
  EXPECT_EQ(QVwriteDualMPSFile(m, path.c_str(), 0, 0), 2007);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(QVwriteDualMPSFile(m, path.c_str(), 0, 1), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(QVwriteDualMPSFile(m, nullptr, 0, 1), 2010);
}

// --- Basis files -------------------------------------------------------------------

// max 3 x + 5 y s.t. x <= 4, 2 y <= 12, 3 x + 2 y <= 18: at the optimum 36
// x, y and the slack of the first row are basic; w, without entries or
// cost, stays at its bound.
TestModel basis_model() {
  TestModel s = max_model();
  s.objConst = 0;
  s.c = {3, 5, 0};
  s.starts = {0, 2, 4, 4};
  s.rowNames = {"lim_x", "lim_y", "mix"};
  s.colNames = {"x", "y", "w"};
  return s;
}

TEST_F(MpsWriteTest, BasisAsMpsIsTheBasisMatrixWithFreeColumns) {
  QuorvModel* m = model(basis_model());
  EXPECT_DOUBLE_EQ(optimum(m), 36);
  const std::string path = dir_.file("basis2.mps");
  ASSERT_EQ(QVwriteBasis(m, path.c_str(), 2), 0);
  const std::vector<std::string> lines = read_lines(path);
  EXPECT_EQ(section(lines, "ROWS"),
            (std::vector<std::string>{" N  OBJ", " E  lim_x", " E  lim_y", " E  mix"}));
  EXPECT_EQ(fields(section(lines, "COLUMNS")),
            (Rows{
                {"", "x", "OBJ", "           3", "", ""},
                {"", "x", "lim_x", "           1", "mix", "           3"},
                {"", "y", "OBJ", "           5", "", ""},
                {"", "y", "lim_y", "           2", "mix", "           2"},
                {"", "A0000000", "lim_x", "           1", "", ""},
            }));
  EXPECT_EQ(
      section(lines, "BOUNDS"),
      (std::vector<std::string>{" FR BND1      x", " FR BND1      y", " FR BND1      A0000000"}));

  // It reads back as a model: the basis matrix with every column free.
  QuorvModel* back = model();
  ASSERT_EQ(QVreadMPSFile(back, path.c_str(), 1), 0);
  const Snapshot b = snapshot(back);
  EXPECT_EQ(b.rowTypes, "EEE");
  EXPECT_EQ(b.colNames, (std::vector<std::string>{"x", "y", "A0000000"}));
  EXPECT_EQ(b.lower, (std::vector<double>(3, -kInf)));
  EXPECT_EQ(b.upper, (std::vector<double>(3, kInf)));
  EXPECT_EQ(b.columns[2], (std::vector<std::pair<int, double>>{{0, 1.0}}));
}

// A basic column without entries or cost is written with its objective
// entry, so that the file reads back.
TEST_F(MpsWriteTest, BasisAsMpsKeepsAnEmptyBasicColumnReadable) {
  QuorvModel* m = model(basis_model());
  EXPECT_DOUBLE_EQ(optimum(m), 36);
  m->sol->colBasis[2] = 0;  // as an outside basis may have it
  const std::string path = dir_.file("b.mps");
  ASSERT_EQ(mpswrite_basis_as_mps(m, path.c_str()), 0);
  const std::vector<std::string> cols = section(read_lines(path), "COLUMNS");
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(fields(cols[4]), (std::vector<std::string>{"", "w", "OBJ", "           0", "", ""}));
  QuorvModel* back = model();
  EXPECT_EQ(QVreadMPSFile(back, path.c_str(), 1), 0);
}

TEST_F(MpsWriteTest, BasisAsMpsRefusesAModelWithoutABasis) {
  QuorvModel* m = model(basis_model());
  EXPECT_EQ(mpswrite_basis_as_mps(m, dir_.file("nb.mps").c_str()), 2005);
  EXPECT_EQ(mpswrite_basis_as_mps(nullptr, dir_.file("nb.mps").c_str()), 2010);
  EXPECT_DOUBLE_EQ(optimum(m), 36);
  m->rowTypes[0] = 'N';
  EXPECT_EQ(mpswrite_basis_as_mps(m, dir_.file("nb.mps").c_str()), 2005);
}

// Two blanks, the name left-aligned in the name width, four blanks and the
// status word right-aligned in 22.
std::string status_line(const std::string& name, size_t width, const std::string& word) {
  return "  " + name + std::string(width - name.size(), ' ') + "    " +
         std::string(22 - word.size(), ' ') + word;
}

TEST_F(MpsWriteTest, BasisAsTextGivesEachColumnAndRowItsStatusWord) {
  QuorvModel* m = model(basis_model());
  EXPECT_DOUBLE_EQ(optimum(m), 36);
  const std::string path = dir_.file("basis3.txt");
  ASSERT_EQ(QVwriteBasis(m, path.c_str(), 3), 0);
  // Names shorter than 8 characters: a field of 13.
  EXPECT_EQ(read_lines(path), (std::vector<std::string>{
                                  status_line("x", 13, "QV_BASTYPE_BAS "),
                                  status_line("y", 13, "QV_BASTYPE_BAS "),
                                  status_line("w", 13, "QV_BASTYPE_ATLO"),
                                  status_line("lim_x", 13, "QV_BASTYPE_BAS "),
                                  status_line("lim_y", 13, "QV_BASTYPE_ATLO"),
                                  status_line("mix", 13, "QV_BASTYPE_ATLO"),
                              }));
  EXPECT_EQ(status_line("x", 13, "QV_BASTYPE_BAS "), "  x                       QV_BASTYPE_BAS ");

  // Without names: "  C%-7d" with the column's number from 1, "R%-7d" with
  // the row's number from 2.
  TestModel plain = basis_model();
  plain.rowNames.clear();
  plain.colNames.clear();
  QuorvModel* p = model(plain);
  EXPECT_DOUBLE_EQ(optimum(p), 36);
  ASSERT_EQ(QVwriteBasis(p, path.c_str(), 3), 0);
  const std::vector<std::string> lines = read_lines(path);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], status_line("  C3      ", 13, "QV_BASTYPE_ATLO"));
  EXPECT_EQ(lines[5], status_line("R4      ", 13, "QV_BASTYPE_ATLO"));
}

TEST_F(MpsWriteTest, BasisAsTextRefusesWhatItCannotDescribe) {
  const std::string path = dir_.file("t.txt");
  QuorvModel* m = model(basis_model());
  EXPECT_EQ(mpswrite_basis_as_text(m, path.c_str()), 2009);
  EXPECT_EQ(mpswrite_basis_as_text(nullptr, path.c_str()), 2010);
  EXPECT_DOUBLE_EQ(optimum(m), 36);
  // A status without a word of its own.
  m->sol->rowBasis[1] = -7;
  EXPECT_EQ(mpswrite_basis_as_text(m, path.c_str()), 2005);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A quadratic model.
  TestModel q = basis_model();
  q.qcRows = {-1};
  q.qcCols1 = {0};
  q.qcCols2 = {0};
  q.qcCoef = {-1};
  QuorvModel* qp = model(q);
  ASSERT_EQ(QVloadBasis(qp, std::vector<int>{-1, -1, -1}.data(), std::vector<int>{0, 1, 2}.data()),
            0);
  EXPECT_EQ(mpswrite_basis_as_text(qp, path.c_str()), 2015);
}

}  // namespace
