// Formatted information: the built-in layouts, the parameter listing and a
// caller's layout file, whose formats reach printf only when they fit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "clib/base/fmtinfo.h"
#include "quorv.h"

namespace {

class FmtInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_EQ(rc, 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "fmtinfo_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    QVdeleteEnv(&env_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A layout file with the given text; returns its path.
  std::string layout_file(const std::string& text) {
    const std::string path = dir_ + "/layout.txt";
    std::ofstream(path) << text;
    return path;
  }

  // A model with two rows and two columns, solved to optimality.
  void load_small_lp() {
    const double c[] = {1, 2};
    const double b[] = {4, 1};
    const int begin[] = {0, 2, 4};
    const int rows[] = {0, 1, 0, 1};
    const double a[] = {1, 1, 1, -1};
    ASSERT_EQ(QVloadLPData(model_, 2, 2, 1, 0.0, c, b, "GG", 4, begin, nullptr, a, rows, nullptr,
                           nullptr),
              0);
    int status = 0;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    ASSERT_EQ(status, 2);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::string dir_;
  char labels_[8192] = {};
  char values_[8192] = {};
};

TEST_F(FmtInfoTest, FreshModelLayout14ReadsTheHeadAndStopsAtTheAnalysisItems) {
  EXPECT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 14), 2009);
  EXPECT_STREQ(labels_, " sNAME ,nMAJ,nMIN,nBLD,nREV,nERR,");
  EXPECT_STREQ(values_, "  ,4,1,1,135,0,");
}

TEST_F(FmtInfoTest, LabelsTakeTheWidthPrecisionAndPunctuationOfTheValueFormat) {
  load_small_lp();
  EXPECT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 0), 0);
  // "pobj" with "%21.12s," and the last item "%5d " without a comma.
  EXPECT_STREQ(labels_,
               "  n_cons,  n_vars,    nonz,                 pobj,   sim_iter,   bar_iter,"
               "   nlp_iter,      etime,method,status, nerr ");
  char expect[512];
  double pobj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &pobj), 0);
  int iter = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_SIM_ITER, &iter), 0);
  int etime = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_ELAPSED_TIME, &etime), 0);
  int method = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_METHOD, &method), 0);
  std::snprintf(expect, sizeof expect, "%8d,%8d,%8d,%21.12e,%11d,%11d,%11d,%11d,%5d,%5d,%5d ", 2, 2,
                4, pobj, iter, 0, 0, etime, method, 2, 0);
  EXPECT_STREQ(values_, expect);
  EXPECT_DOUBLE_EQ(pobj, 4.0);
}

TEST_F(FmtInfoTest, EveryBuiltInLayoutPrintsAndTwelveRepeatsEleven) {
  load_small_lp();
  for (int layout : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
    labels_[0] = 'x';
    values_[0] = 'x';
    const int rc = QVgetFormattedInfo(model_, nullptr, labels_, values_, layout);
    EXPECT_TRUE(rc == 0 || rc == 2009) << layout << " " << rc;
    EXPECT_NE(labels_[0], 'x') << layout;
    EXPECT_NE(values_[0], 'x') << layout;
  }
  char labels11[8192];
  char values11[8192];
  ASSERT_EQ(QVgetFormattedInfo(model_, nullptr, labels11, values11, 11), 0);
  ASSERT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 12), 0);
  EXPECT_STREQ(labels_, labels11);
  EXPECT_STREQ(values_, values11);
  EXPECT_STREQ(labels11,
               " sNAME , sSOURCE ,nCONS,nCONS_NL,nVARS,nVARS_GI,nVARS_BI,nVARS_NL,nCONES,nNNZ_LP,"
               "nNNZ_NL,nNNZ_NLO,nNNZ_QC,nNNZ_CONE");
  // Layout 9 labels the LP count "nNLP_TOT"; layout 5 ends without a comma.
  ASSERT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 5), 0);
  EXPECT_STREQ(labels_,
               " sNAME ,nMAJ,nMIN,nBLD,nREV,nSTAT,nERR,nMETH,dBEST_OBJ,dPFEAS,dDFEAS,fTIME_TOT,"
               "nSIM_ITER,nBAR_ITER");
}

TEST_F(FmtInfoTest, LayoutIndexAndModelErrors) {
  EXPECT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 15), 2024);
  EXPECT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, -1), 2024);
  EXPECT_EQ(QVgetFormattedInfo(nullptr, nullptr, labels_, values_, 0), 2010);
  EXPECT_EQ(QVgetFormattedInfo(model_, (dir_ + "/none").c_str(), labels_, values_, 0), 2002);
  EXPECT_EQ(fmtinfo_print_layout(model_, nullptr, labels_, values_), 2010);
}

TEST_F(FmtInfoTest, ParameterListingIsCutAtItsLastComma) {
  ASSERT_EQ(QVgetFormattedInfo(model_, nullptr, labels_, values_, 10), 0);
  const std::string labels(labels_);
  const std::string values(values_);
  EXPECT_EQ(labels.rfind("QV_IPARAM_DECOMPOSITION_TYPE, QV_IPARAM_SPLEX_PREP, ", 0), 0u) << labels;
  EXPECT_NE(labels.back(), ' ');
  EXPECT_NE(labels.back(), ',');
  EXPECT_NE(labels.find("QV_IPARAM_LP_PRELEVEL"), std::string::npos);
  size_t nl = 0, nv = 0;
  for (char c : labels) nl += c == ',';
  for (char c : values) nv += c == ',';
  EXPECT_EQ(nl, nv);
  // Either text may be left out.
  EXPECT_EQ(QVgetFormattedInfo(model_, nullptr, nullptr, values_, 10), 0);
  EXPECT_EQ(std::string(values_), values);
}

TEST_F(FmtInfoTest, CallerLayoutFiles) {
  load_small_lp();
  const struct {
    const char* text;
    int rc;
    const char* labels;
    const char* values;
  } cases[] = {
      // An empty first line: an empty layout.
      {"\ncons %d QV_IINFO_NUM_CONS\n", 0, "", ""},
      // Tokens split at blanks, tabs, commas and semicolons; the label takes
      // the value's width and precision ("%.1s" prints one character).
      {"cons\t%3d;QV_IINFO_NUM_CONS\nobj %.1f QV_DINFO_POBJ\n", 0, "conso", "  24.0"},
      // A parameter by name is not in the information table: its id stays 0,
      // which the getter refuses.
      {"lvl %d QV_IPARAM_LP_PRELEVEL\n", 2024, "", ""},
      // A name without a kind word is skipped and reads nothing.
      {"x %d SOMETHING\ncons %d QV_IINFO_NUM_CONS\n", 0, "cons", "2"},
      // More than three tokens on a line.
      {"cons %d QV_IINFO_NUM_CONS extra\n", 2015, nullptr, nullptr},
      // Formats that do not fit their items are skipped with 2025; the
      // others still print.
      {"obj %d QV_DINFO_POBJ\ncons %d QV_IINFO_NUM_CONS\n", 2025, "cons", "2"},
      {"cons %s QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons %d%d QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons %n QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons %*d QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons %ld QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons plain QV_IINFO_NUM_CONS\n", 2025, "", ""},
      // The label's format would print the label with %d.
      {"cons a%d QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons [%%%x] QV_IINFO_NUM_CONS\n", 0, "[%cons]", "[%2]"},
      // A width or precision that would print more than an item's 268
      // characters refuses the whole line before anything is printed.
      {"Rows %9000000d QV_IINFO_NUM_CONS\ncons %d QV_IINFO_NUM_CONS\n", 2025, "", ""},
      {"cons %d QV_IINFO_NUM_CONS\nobj %.300e QV_DINFO_POBJ\n", 2025, "", ""},
      {"obj %269f QV_DINFO_POBJ\n", 2025, "", ""},
      {"Rows %8d QV_IINFO_NUM_CONS\n", 0, "    Rows", "       2"},
      // Over-long tokens are cut to their fields: the label to 31 characters,
      // the format to 11.
      {"labellabellabellabellabellabellabellabel %-40.35g---- QV_DINFO_POBJ\n", 0,
       "labellabellabellabellabellabell         ---", nullptr},
  };
  for (const auto& c : cases) {
    std::string path = layout_file(c.text);
    labels_[0] = values_[0] = 'x';
    EXPECT_EQ(QVgetFormattedInfo(model_, path.c_str(), labels_, values_, 99), c.rc) << c.text;
    if (c.labels != nullptr) {
      EXPECT_STREQ(labels_, c.labels) << c.text;
    }
    if (c.values != nullptr) {
      EXPECT_STREQ(values_, c.values) << c.text;
    }
  }
}

TEST_F(FmtInfoTest, LongLayoutFilesStopAt150Items) {
  load_small_lp();
  std::string text;
  for (int k = 0; k < 400; ++k) text += "c %d QV_IINFO_NUM_CONS\n";
  const std::string path = layout_file(text);
  std::string labels(4096, '\0');
  std::string values(4096, '\0');
  EXPECT_EQ(QVgetFormattedInfo(model_, path.c_str(), labels.data(), values.data(), 0), 0);
  EXPECT_EQ(std::string(labels.c_str()).size(), 150u);
  EXPECT_EQ(std::string(values.c_str()), std::string(150, '2'));
}

}  // namespace
