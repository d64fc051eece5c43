// Solution reports and MPS-style solution files: afiro's LP solution in both
// forms, a small MIP through QVbnbSolve, the labels and numbers of the
// report, and the calls that must write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_file_util.h"
#include "mps_test_reader.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class SolutionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
  ModelHolder models_;
};

TEST_F(SolutionFileTest, AfiroReportAndSolutionFile) {
  const std::string mps = dir_.file("afiro.mps");
  std::string error;
  if (!mpstest::unpack_to(mpstest::test_data_dir() + "/netlib/afiro.mps.gz", mps, &error)) {
    if (!in_ci()) GTEST_SKIP() << "no Netlib data: " << error;
    FAIL() << error;
  }
  QuorvModel* m = models_.fresh();
  ASSERT_EQ(QVreadMPSFile(m, mps.c_str(), 1), 0);
  const std::string report = dir_.file("afiro.rep");
  EXPECT_EQ(QVwriteSolutionOfType(m, report.c_str(), 0), 2009);  // nothing solved yet
  EXPECT_FALSE(exists(report));
  int status = 0;
  ASSERT_EQ(QVoptimize(m, 0, &status), 0);

  ASSERT_EQ(QVwriteSolutionOfType(m, report.c_str(), 0), 0);
  const std::vector<std::string> r = lines_of(slurp(report));
  ASSERT_GT(r.size(), 70u);
  EXPECT_EQ(r[0].substr(0, 22), "PROBLEM NAME     AFIRO");
  EXPECT_EQ(r[2], " LP OPTIMUM FOUND");
  EXPECT_EQ(r[4].substr(0, 32), " ITERATIONS BY SIMPLEX METHOD = ");
  EXPECT_EQ(r[7].substr(0, 32), " TIME ELAPSED (s)             = ");
  EXPECT_EQ(r[9], " OBJECTIVE FUNCTION VALUE");
  EXPECT_EQ(r[11], "  1)      " + std::string(8, ' ') + "-464.753142857");
  // Labels are 8 + 5 wide after two blanks; then the three columns.
  EXPECT_EQ(r[13], "  VARIABLES    " + std::string(18, ' ') + "VALUE" + std::string(13, ' ') +
                       "REDUCED COST" + std::string(13, ' ') + "BASIS STATUS");
  EXPECT_EQ(r[15].substr(0, 16), "  X01" + std::string(11, ' '));
  EXPECT_EQ(r.back(), "END OF REPORT");
  int columns = 0;
  size_t k = 15;
  for (; k < r.size() && !r[k].empty(); ++k) ++columns;
  EXPECT_EQ(columns, 32);
  EXPECT_EQ(r[k + 1].substr(0, 13), "  CONSTRAINTS");

  const std::string sol = dir_.file("afiro.sol");
  ASSERT_EQ(QVwriteSolutionOfType(m, sol.c_str(), 3), 0);
  const std::vector<std::string> s = lines_of(slurp(sol));
  ASSERT_EQ(s.size(), 6u + 32u);
  EXPECT_EQ(s[0], "SOLUTION LP (OPTIMAL)");
  EXPECT_EQ(s[1].substr(0, 25), "PROBLEM NAME        AFIRO");
  EXPECT_EQ(s[2], "OBJECTIVE VALUE     -4.6475314286e+02");
  EXPECT_EQ(s[5], "NUMBER  ......COLUMNS...... AT ...ACTIVITY...");
  EXPECT_EQ(s[6].substr(0, 8), "    27  ");  // the first column's number is the row count
  EXPECT_EQ(s[6].size(), 8u + 20 + 2 + 3 + 16);

  // Type 7 writes nothing; the MIP forms need a MIP solution.
  const std::string none = dir_.file("none");
  EXPECT_EQ(QVwriteSolutionOfType(m, none.c_str(), 7), 0);
  EXPECT_EQ(QVwriteSolutionOfType(m, none.c_str(), 4), 2009);
  EXPECT_EQ(QVwriteSolutionOfType(m, none.c_str(), 1), 2009);
  EXPECT_FALSE(exists(none));
  EXPECT_EQ(QVwriteSolution(nullptr, none.c_str()), 2010);
}

TEST_F(SolutionFileTest, LabelsAndNumbers) {
  // max 2e11 x + y, x + y <= 1, y <= 0.5: x = 0.5, y = 0.5 without names.
  TinyLp lp;
  lp.objSense = -1;
  lp.row('L', 1).row('L', 0.5);
  lp.col(2e11, 0, kInf, {{0, 1}}).col(1, 0, kInf, {{0, 1}, {1, 1}});
  QuorvModel* m = models_.fresh();
  ASSERT_EQ(tiny_lp_load(m, lp), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(m, 0, &status), 0);
  const std::string path = dir_.file("small.rep");
  ASSERT_EQ(QVwriteSolution(m, path.c_str()), 0);
  const std::vector<std::string> r = lines_of(slurp(path));
  EXPECT_EQ(r[0], "PROBLEM NAME");
  EXPECT_EQ(r[11], "  1)        2.00000000000000e+11");
  EXPECT_EQ(r[15].substr(0, 15), "  V1           ");
  EXPECT_EQ(r[15].substr(15, 23), "            1.000000000");
  const std::string row2 = r[20];
  EXPECT_EQ(row2.substr(0, 15), "  R2           ");
  EXPECT_EQ(r[21].substr(0, 15), "  R3           ");
}

TEST_F(SolutionFileTest, MipThroughBnbSolve) {
  // min -x - 2y, 3x + 2y <= 7, x integer in [0, 10], y in [0, 1.5];
  // a long column name is cut to 12 characters in the solution file.
  TinyLp lp;
  lp.row('L', 7);
  lp.col(-1, 0, 10, {{0, 3}}).col(-2, 0, 1.5, {{0, 2}});
  struct Case {
    int style;
    const char* first;
  };
  for (const Case c : {Case{0, "PROBLEM NAME"}, Case{1, "SOLUTION MIP (OPTIMAL)"}}) {
    QuorvModel* m = models_.fresh();
    ASSERT_EQ(tiny_lp_load(m, lp), 0);
    ASSERT_EQ(QVloadVarType(m, "IC"), 0);
    std::string a = "a_very_long_column_name", b = "y";
    char* cols[] = {a.data(), b.data()};
    ASSERT_EQ(QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cols, nullptr),
              0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOL_REPORT_STYLE, c.style), 0);
    const std::string path = dir_.file("mip.sol");
    ASSERT_EQ(QVbnbSolve(m, path.c_str()), 0);
    const std::vector<std::string> r = lines_of(slurp(path));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], c.first);
    if (c.style == 0) {
      EXPECT_EQ(r[2], " MILP OPTIMUM FOUND");
      EXPECT_EQ(r[21], " TOTAL NUMBER OF CUTS GENERATED  =           0");
      EXPECT_EQ(r.back(), "END OF REPORT");
    } else {
      // x = 1 (integer: EQ), y = 1.5 at its upper bound (UL).
      ASSERT_EQ(r.size(), 8u);
      EXPECT_EQ(r[2], "OBJECTIVE VALUE     -4.0000000000e+00");
      EXPECT_EQ(r[6], "     1  a_very_long_        EQ   1.0000000000e+00");
      EXPECT_EQ(r[7], "     2  y                   UL   1.5000000000e+00");
    }
  }
}

}  // namespace
