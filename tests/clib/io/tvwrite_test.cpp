// The Telvar text writer: the whole text of a small model, the names the
// engine reads as one (cut to 8 characters, any case) made unique, bounds,
// types, quadratic blocks, numbers that the six-decimal form would change,
// an objective without terms, and the codes of the refused calls.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "quorv.h"

namespace {

// Bounds of plus or minus this size stand for "no bound"; BoundsAndTypes expects the open side of
// a @BND line to be written as 1 followed by 20 zeros, not as 1e30.
constexpr double kInf = 1e30;

// Each test owns an environment, a model and a fresh directory. The usual path is to fill a
// ModelData, pass it to load() once, then compare what write() returns.
class TelvarWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "tvwrite_XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and dir_ can
    // be set only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
    // With an error_code the removal reports a failure instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A model of one row per entry of `rows` (each a list of column, value),
  // objective c, bounds and names as given.
  struct ModelData {
    int sense = 1;
    std::vector<double> c;
    std::vector<std::vector<std::pair<int, double>>> rows;
    std::string types;  // row types
    std::vector<double> rhs;
    std::vector<double> lower, upper;
    std::vector<std::string> colNames, rowNames;
    std::string colTypes;
    double constant = 0.0;
  };
  // Turns the row lists into the column-wise arrays of QVloadLPData by scanning all rows once per
  // column. For rows {x + y} and {} this gives begin {0, 1, 2}, index {0, 0} and values {1, 1};
  // the empty row exists only through m, its type and its right-hand side.
  void load(const ModelData &s) {
    const int n = static_cast<int>(s.c.size());
    const int m = static_cast<int>(s.rows.size());
    // The leading 0 plus one push per column gives n + 1 entries: column j occupies
    // index[begin[j]] up to, but not including, index[begin[j + 1]].
    std::vector<int> begin(1, 0), index;
    std::vector<double> values;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        for (const auto &[col, v] : s.rows[i])
          if (col == j) {
            index.push_back(i);
            values.push_back(v);
          }
      begin.push_back(static_cast<int>(index.size()));
    }
    ASSERT_EQ(QVloadLPData(model_, m, n, s.sense, s.constant, s.c.data(), s.rhs.data(),
                           s.types.c_str(), static_cast<int>(index.size()), begin.data(), nullptr,
                           values.data(), index.data(), s.lower.empty() ? nullptr : s.lower.data(),
                           s.upper.empty() ? nullptr : s.upper.data()),
              0);
    std::vector<char *> cols, rows;
    // The pointers refer to the strings inside s, which the caller keeps alive during the call;
    // the cast only satisfies the char * parameter.
    for (const std::string &name : s.colNames) cols.push_back(const_cast<char *>(name.c_str()));
    for (const std::string &name : s.rowNames) rows.push_back(const_cast<char *>(name.c_str()));
    if (!cols.empty() || !rows.empty()) {
      ASSERT_EQ(QVloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr,
                               rows.empty() ? nullptr : rows.data(),
                               cols.empty() ? nullptr : cols.data(), nullptr),
                0);
    }
    // Must come after the columns are loaded, with one letter per column.
    if (!s.colTypes.empty()) {
      ASSERT_EQ(QVloadVarType(model_, s.colTypes.c_str()), 0);
    }
  }
  // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value; after a
  // failed write the test goes on with whatever text could be read.
  std::string write() {
    const std::string path = dir_ + "/model.ltx";
    EXPECT_EQ(QVwriteTelvarFile(model_, path.c_str()), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Matches whole lines only. The newline put in front lets the first line match too, and `line`
  // may itself hold several lines joined by newlines.
  static bool has(const std::string &text, const std::string &line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }

  QuorvEnv *env_ = nullptr;
  QuorvModel *model_ = nullptr;
  std::string dir_;
};

// The row "empty" has a right-hand side but no entries, and the expected text has no trace of it.
// The comparison is exact, so a change of a single space in the layout fails here.
TEST_F(TelvarWriter, ASmallModelsWholeText) {
  ModelData s;
  s.c = {2, 3};
  s.rows = {{{0, 1.0}, {1, 1.0}}, {}};
  s.types = "LG";
  s.rhs = {4, 1};
  s.colNames = {"x", "y"};
  s.rowNames = {"c1", "empty"};
  load(s);
  EXPECT_EQ(write(),
            "model:\n"
            "[OBJ] min=\n"
            "   +2.000000 * x\n"
            "   +3.000000 * y\n"
            ";\n"
            "[c1]   +1.000000 * x\n"
            "   +1.000000 * y\n"
            "   < 4.000000;\n"
            "\n"
            "end\n");
}

// A replaced name is the letter C or R and the zero-based index in seven digits. Both flow rates
// shorten to flow_rat, so the second becomes C0000001; "A" equals "a" without case and becomes
// C0000003; "2x" starts with a digit. Column 7 already owns C0000008, so the unnamed column 8 gets
// that name with an underscore. The row "obj" would clash with the label [OBJ].
TEST_F(TelvarWriter, NamesTheEngineWouldMergeOrMisreadAreMadeUnique) {
  ModelData s;
  s.colNames = {"flow rate 1", "flow rate 2", "a", "A", "x-y", "2x", "ok_name", "C0000008", ""};
  s.c.assign(s.colNames.size(), 1.0);
  s.rows = {{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}};
  s.types = "LLL";
  s.rhs = {1, 1, 1};
  s.rowNames = {"obj", "r one", "R ONE"};
  load(s);
  const std::string text = write();
  for (const char *name : {"flow_rat", "C0000001", "a", "C0000003", "x_y", "C0000005", "ok_name",
                           "C0000008", "C0000008_"})
    EXPECT_TRUE(has(text, std::string("   +1.000000 * ") + name)) << name << "\n" << text;
  EXPECT_NE(text.find("[R0000000]   +1.000000 * flow_rat\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[r_one]   +1.000000 * C0000001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[R0000002]   +1.000000 * a\n"), std::string::npos) << text;
}

// A given row name shares its line with the first term, as the tests above show; a generated label
// does not. The second write() runs only when the check fails.
TEST_F(TelvarWriter, RowsWithoutNamesGetGeneratedLabelsOnTheirOwnLine) {
  ModelData s;
  s.c = {1};
  s.rows = {{{0, 1.0}}};
  s.types = "E";
  s.rhs = {2};
  load(s);
  EXPECT_TRUE(has(write(), "[R0000000]\n   +1.000000 * C0000000\n   = 2.000000;")) << write();
}

// Column names are right-aligned to eight characters. "plain" has the default bounds 0 and
// infinity and must get no marker line, while the integer column int01 is written as @BIN because
// its bounds are 0 and 1.
TEST_F(TelvarWriter, BoundsAndTypes) {
  ModelData s;
  s.colNames = {"free", "plain", "low", "up", "bin", "int01", "int05"};
  s.c.assign(s.colNames.size(), 1.0);
  s.rows = {{{0, 1.0}}};
  s.types = "G";
  s.rhs = {0};
  s.lower = {-kInf, 0, 2, -kInf, 0, 0, 0};
  s.upper = {kInf, kInf, kInf, 5, 1, 1, 5};
  s.colTypes = "CCCCBII";
  load(s);
  const std::string text = write();
  const std::vector<std::string> expected = {
      "@FREE (    free);",
      "@BND  (2.000000,     low,100000000000000000000.000000);",
      "@BND  (-100000000000000000000.000000,      up,5.000000);",
      "@BND  (0.000000,     bin,1.000000);",
      "@BND  (0.000000,   int01,1.000000);",
      "@BND  (0.000000,   int05,5.000000);",
      "@BIN (     bin);",
      "@BIN (   int01);",
      "@GIN (   int05);",
  };
  for (const std::string &line : expected) EXPECT_TRUE(has(text, line)) << line << "\n" << text;
  EXPECT_EQ(text.find("plain)"), std::string::npos) << text;
}

TEST_F(TelvarWriter, QuadraticBlocksDoubleTermsOffTheDiagonal) {
  ModelData s;
  s.c = {1, 0};
  s.rows = {{{0, 1.0}, {1, 1.0}}};
  s.types = "L";
  s.rhs = {4};
  s.colNames = {"x", "y"};
  s.rowNames = {"cap"};
  load(s);
  // Row -1 is the objective. A coefficient c off the diagonal means c·x·y, on it c·x²/2. The text
  // puts 0.5 before the block, so 3 is written as 6 (0.5 · 6 = 3) and the diagonal 4 stays 4.
  const int rows[] = {-1, -1, 0};
  const int cols1[] = {0, 0, 1};
  const int cols2[] = {1, 0, 1};
  const double coef[] = {3, 4, 5};
  ASSERT_EQ(QVloadQCData(model_, 3, rows, cols1, cols2, coef), 0);
  const std::string text = write();
  EXPECT_NE(text.find("[OBJ] min=\n"
                      "   +1.000000 * x\n"
                      "   +0.500000 * (\n"
                      "   +6.000000 * x *y\n"
                      "   +4.000000 * x *x\n"
                      "  ) ;\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[cap]   +1.000000 * x\n"
                      "   +1.000000 * y\n"
                      "   +0.500000 * (\n"
                      "   +5.000000 * y *y\n"
                      "  )    < 4.000000;\n"),
            std::string::npos)
      << text;
}

// Six decimals would turn 1e-7 into 0 and shorten 1/3, so these get more digits, still without an
// exponent; 2.5 and -0.25 survive six decimals and keep the short form. The right-hand side
// follows the same rule.
TEST_F(TelvarWriter, NumbersTheSixDecimalFormWouldChangeKeepTheirDigits) {
  ModelData s;
  s.c = {1e-7, 1.0 / 3.0, 2.5, -0.25};
  s.rows = {{{0, 1.0}}};
  s.types = "L";
  s.rhs = {1.0 / 3.0};
  s.colNames = {"a", "b", "c", "d"};
  s.rowNames = {"r"};
  load(s);
  const std::string text = write();
  for (const char *line : {"   +0.0000001 * a", "   +0.3333333333333333 * b", "   +2.500000 * c",
                           "   -0.250000 * d", "   < 0.3333333333333333;"})
    EXPECT_TRUE(has(text, line)) << line << "\n" << text;
}

// The zero coefficient yields no term line, so a constant zero fills the space between "min=" and
// ";".
TEST_F(TelvarWriter, AnObjectiveWithoutTermsIsWrittenAsZero) {
  ModelData s;
  s.c = {0};
  s.rows = {{{0, 1.0}}};
  s.types = "L";
  s.rhs = {1};
  s.colNames = {"x"};
  load(s);
  EXPECT_NE(write().find("[OBJ] min=\n+0.000000\n;\n"), std::string::npos) << write();
}

TEST_F(TelvarWriter, RefusedCallsAndTheirCodes) {
  const std::string path = dir_ + "/refused.ltx";
  EXPECT_EQ(QVwriteTelvarFile(nullptr, path.c_str()), 2010);
  EXPECT_EQ(QVwriteTelvarFile_ref(nullptr, path.c_str()), 2010);
  // Must run before load(): 2009 is the answer for a model that holds no data yet.
  EXPECT_EQ(QVwriteTelvarFile(model_, path.c_str()), 2009);
  EXPECT_FALSE(std::filesystem::exists(path));

  ModelData s;
  s.c = {1};
  s.rows = {{{0, 1.0}}, {{0, 2.0}}};
  // The N row causes the refusal with 2004. It comes second so that a writable row precedes it,
  // which would show up in a partly written file.
  s.types = "LN";
  s.rhs = {1, 0};
  s.colNames = {"x"};
  s.rowNames = {"keep", "free_row"};
  load(s);
  // A null path returns 0 and a missing folder 2002, although this model also has the refused row:
  // both answers take precedence over 2004.
  EXPECT_EQ(QVwriteTelvarFile(model_, nullptr), 0);
  EXPECT_EQ(QVwriteTelvarFile(model_, (dir_ + "/no/such/folder.ltx").c_str()), 2002);
  // A refused row leaves no file where there was none, and an existing
  // one as it was: nothing of the rows before it.
  EXPECT_EQ(QVwriteTelvarFile_ref(&model_, path.c_str()), 2004);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::ofstream(path) << "old\n";
  EXPECT_EQ(QVwriteTelvarFile_ref(&model_, path.c_str()), 2004);
  // Set directly in the struct, since 0 is neither minimize nor maximize. The N row is still
  // there, so 2007 also shows that the sense is judged before the rows.
  model_->objSense = 0;
  EXPECT_EQ(QVwriteTelvarFile(model_, path.c_str()), 2007);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "old\n");
  // Exactly one entry, the old file, may remain: a refused write leaves no temporary file beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

}  // namespace
