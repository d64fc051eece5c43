// Loading quadratic terms, cones, sets, semicontinuous columns and the
// nonlinear structure into a small linear model, read back through the
// model queries: what each loader stores, each rejection with the model
// left as it was, and the exclusions between the kinds of data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"

namespace {

using Term = std::tuple<int, int, int, double>;  // row, column 1, column 2, coefficient

constexpr double INF = 1e30;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Three rows (L, G, E) and four columns; column 1 has a spare slot and
// column 2 lists its rows out of order. Column 3 has lower bound 1.
class LoadExtraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    new_model();
  }

  // Makes model_ a new model of the environment holding the linear data.
  void new_model() {
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 2, 3, 4};
    const double b[] = {4, 5, 6};
    const int starts[] = {0, 2, 4, 6, 7};
    const int lens[] = {2, 1, 2, 1};
    const int rows[] = {0, 2, 1, 0, 2, 0, 1};
    const double values[] = {1, 2, 3, 0, 4, 5, 6};
    const double lower[] = {0, 0, 0, 1};
    const double upper[] = {10, 10, INF, 5};
    ASSERT_EQ(QVloadLPData(model_, 3, 4, 1, 0.0, c, b, "LGE", 7, starts, lens, values, rows,
                           lower, upper),
              0);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  std::vector<Term> qc_terms() {
    int n = 0;
    EXPECT_EQ(QVgetDimensions(model_, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<int> r(n + 1), c1(n + 1), c2(n + 1);
    std::vector<double> v(n + 1);
    EXPECT_EQ(QVgetQCData(model_, r.data(), c1.data(), c2.data(), v.data()), 0);
    std::vector<Term> out;
    for (int k = 0; k < n; ++k) out.emplace_back(r[k], c1[k], c2[k], v[k]);
    return out;
  }

  int load_terms(const std::vector<Term>& terms) {
    std::vector<int> r, c1, c2;
    std::vector<double> v;
    for (const auto& [row, i, j, c] : terms) {
      r.push_back(row);
      c1.push_back(i);
      c2.push_back(j);
      v.push_back(c);
    }
    return QVloadQCData(model_, static_cast<int>(terms.size()), r.data(), c1.data(), c2.data(),
                        v.data());
  }

  int nlp_convex() {
    int v = -1;
    EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_CONVEX, &v), 0);
    return v;
  }

  struct Cone {
    char type;
    std::vector<int> cols;
    bool operator==(const Cone&) const = default;
  };

  std::vector<Cone> cones() {
    int n = 0;
    EXPECT_EQ(QVgetDimensions(model_, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<Cone> out;
    for (int k = 0; k < n; ++k) {
      Cone cone{};
      int len = 0;
      std::vector<int> cols(8);
      EXPECT_EQ(QVgetConeDatai(model_, k, &cone.type, &len, cols.data()), 0);
      cone.cols.assign(cols.begin(), cols.begin() + len);
      out.push_back(cone);
    }
    return out;
  }

  struct Set {
    int type;
    int count;
    std::vector<int> cols;
    bool operator==(const Set&) const = default;
  };

  std::vector<Set> sets() {
    int n = 0, total = 0;
    EXPECT_EQ(QVgetSETSData(model_, &n, &total, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    std::vector<char> types(n + 1);
    std::vector<int> card(n + 1), len(n + 1), begin(n + 1), cols(total + 1);
    EXPECT_EQ(QVgetSETSData(model_, &n, &total, types.data(), card.data(), len.data(),
                            begin.data(), cols.data()),
              0);
    std::vector<Set> out;
    for (int k = 0; k < n; ++k)
      out.push_back({types[k], card[k],
                     std::vector<int>(cols.begin() + begin[k], cols.begin() + begin[k] + len[k])});
    return out;
  }

  std::vector<double> uppers() {
    std::vector<double> u(4);
    EXPECT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, u.data()),
              0);
    return u;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------------------
// Quadratic terms

struct QcCase {
  const char* name;
  std::vector<Term> in;
  std::vector<Term> stored;
  int convex;
  int columnsUsed;
};

TEST_F(LoadExtraTest, QuadraticTermsAreStoredByRowMergedAndReadBack) {
  const std::vector<QcCase> cases = {
      {"rows ascending with the objective first, columns ordered",
       {{1, 3, 0, 1.5}, {-1, 2, 2, 4.0}, {0, 1, 2, -1.0}},
       {{-1, 2, 2, 4.0}, {0, 1, 2, -1.0}, {1, 0, 3, 1.5}},
       1,
       4},
      {"a pair given both ways keeps the average",
       {{0, 2, 1, 4.0}, {0, 1, 2, 2.0}},
       {{0, 1, 2, 3.0}},
       1,
       2},
      {"three copies of a square term average",
       {{-1, 3, 3, 1.0}, {-1, 3, 3, 2.0}, {-1, 3, 3, 6.0}},
       {{-1, 3, 3, 3.0}},
       1,
       1},
      {"opposite values cancel and the row goes",
       {{0, 2, 1, 4.0}, {0, 1, 2, -4.0}, {1, 0, 0, 2.0}},
       {{1, 0, 0, 2.0}},
       1,
       1},
      {"terms group by their first column in order of appearance",
       {{0, 3, 1, 1.0}, {0, 0, 2, 2.0}, {0, 1, 1, 5.0}, {0, 2, 0, 4.0}},
       {{0, 1, 3, 1.0}, {0, 1, 1, 5.0}, {0, 0, 2, 3.0}},
       1,
       4},
      {"zero coefficients are skipped",
       {{0, 0, 1, 0.0}, {1, 1, 1, 2.0}},
       {{1, 1, 1, 2.0}},
       1,
       1},
      {"a term in an equality row makes the model nonconvex",
       {{2, 0, 1, 1.0}, {-1, 0, 0, 1.0}},
       {{-1, 0, 0, 1.0}, {2, 0, 1, 1.0}},
       0,
       2},
  };
  for (const QcCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    ASSERT_EQ(load_terms(tc.in), 0);
    EXPECT_EQ(qc_terms(), tc.stored);
    EXPECT_EQ(nlp_convex(), tc.convex);
    EXPECT_EQ(model_->numNlpCols, tc.columnsUsed);
    // The rows are also found one by one.
    for (const auto& [row, i, j, c] : tc.stored) {
      int n = 0;
      std::vector<int> c1(8), c2(8);
      std::vector<double> v(8);
      ASSERT_EQ(QVgetQCDatai(model_, row, &n, c1.data(), c2.data(), v.data()), 0);
      bool found = false;
      for (int k = 0; k < n; ++k) found |= c1[k] == i && c2[k] == j && v[k] == c;
      EXPECT_TRUE(found) << "row " << row << " (" << i << ", " << j << ")";
    }
  }
}

TEST_F(LoadExtraTest, RejectedQuadraticTermsKeepTheEarlierOnes) {
  const std::vector<Term> earlier = {{-1, 0, 1, 2.0}, {1, 2, 2, 1.0}};
  ASSERT_EQ(load_terms(earlier), 0);
  const std::vector<Term> stored = qc_terms();

  struct Bad {
    const char* name;
    std::vector<Term> in;
    int code;
  };
  const std::vector<Bad> bad = {
      {"row below the objective", {{0, 0, 1, 1.0}, {-2, 0, 1, 1.0}}, 2052},
      {"row beyond the rows", {{3, 0, 1, 1.0}}, 2052},
      {"negative column", {{0, -1, 1, 1.0}}, 2049},
      {"column beyond the columns", {{0, 1, 4, 1.0}}, 2049},
      {"bad column with a zero coefficient", {{0, 1, 4, 0.0}}, 2049},
  };
  for (const Bad& tc : bad) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(load_terms(tc.in), tc.code);
    EXPECT_EQ(qc_terms(), stored);
  }
  const int i[] = {0};
  const double v[] = {1.0};
  EXPECT_EQ(QVloadQCData(model_, 1, nullptr, i, i, v), 2010);
  EXPECT_EQ(QVloadQCData(model_, 1, i, i, i, nullptr), 2010);
  EXPECT_EQ(QVloadQCData(nullptr, 1, i, i, i, v), 2010);
  EXPECT_EQ(QVloadQCData(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(qc_terms(), stored);

  // A second load replaces the terms.
  ASSERT_EQ(load_terms({{0, 3, 3, 1.0}}), 0);
  EXPECT_EQ(qc_terms(), (std::vector<Term>{{0, 3, 3, 1.0}}));
}

// ---------------------------------------------------------------------------
// Cones

TEST_F(LoadExtraTest, ConesAreStoredContiguouslyAndReadBack) {
  // The starts need not begin at 0.
  const int starts[] = {2, 4, 6};
  const int members[] = {9, 9, 0, 3, 1, 2};
  ASSERT_EQ(QVloadConeData(model_, 2, "QR", starts, members), 0);
  EXPECT_EQ(cones(), (std::vector<Cone>{{'Q', {0, 3}}, {'R', {1, 2}}}));
  EXPECT_EQ(model_->coneStart[0], 0);
  EXPECT_EQ(model_->coneStart[2], 4);
  EXPECT_EQ(model_->coneNnzCap, 4);
  for (int j : {0, 1, 2, 3}) EXPECT_EQ(model_->coneMark[j], 1);

  // A second load replaces them.
  const int s2[] = {0, 1};
  const int m2[] = {2};
  ASSERT_EQ(QVloadConeData(model_, 1, "Q", s2, m2), 0);
  EXPECT_EQ(cones(), (std::vector<Cone>{{'Q', {2}}}));
  EXPECT_EQ(model_->coneMark[0], 0);
  EXPECT_EQ(model_->coneMark[2], 1);
}

TEST_F(LoadExtraTest, RejectedConesKeepTheEarlierOnes) {
  const int s0[] = {0, 2};
  const int m0[] = {1, 3};
  ASSERT_EQ(QVloadConeData(model_, 1, "R", s0, m0), 0);
  const std::vector<Cone> earlier = cones();

  struct Bad {
    const char* name;
    std::string types;
    std::vector<int> starts;
    std::vector<int> members;
    int code;
  };
  const std::vector<Bad> bad = {
      {"unknown type", "QX", {0, 1, 2}, {0, 1}, 2004},
      {"rotated cone with one member", "R", {0, 1}, {0}, 2050},
      {"quadratic cone without members", "QQ", {0, 1, 1}, {0}, 2050},
      {"column in two cones", "QQ", {0, 2, 3}, {0, 1, 1}, 2049},
      {"column twice in one cone", "Q", {0, 2}, {2, 2}, 2049},
      {"column beyond the columns", "Q", {0, 1}, {4}, 2049},
      {"negative column", "Q", {0, 1}, {-1}, 2049},
  };
  for (const Bad& tc : bad) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(QVloadConeData(model_, static_cast<int>(tc.types.size()), tc.types.c_str(),
                             tc.starts.data(), tc.members.data()),
              tc.code);
    EXPECT_EQ(cones(), earlier);
    EXPECT_EQ(model_->coneMark[0], 0);
    EXPECT_EQ(model_->coneMark[1], 1);
  }
  EXPECT_EQ(QVloadConeData(model_, 1, nullptr, s0, m0), 2010);
  EXPECT_EQ(QVloadConeData(model_, 1, "Q", s0, nullptr), 2010);
  EXPECT_EQ(cones(), earlier);
}

// ---------------------------------------------------------------------------
// Exclusions between quadratic terms, cones and nonlinear structure

TEST_F(LoadExtraTest, QuadraticConicAndNonlinearDataExcludeEachOther) {
  const int s[] = {0, 1};
  const int m[] = {0};
  const int zeros[] = {0, 0, 0, 0};
  const int noRows[] = {0};

  ASSERT_EQ(load_terms({{0, 0, 1, 1.0}}), 0);
  EXPECT_EQ(QVloadConeData(model_, 1, "Q", s, m), 2030);
  EXPECT_EQ(QVloadNLPData(model_, zeros, zeros, nullptr, noRows, 0, noRows, nullptr), 2030);
  EXPECT_EQ(qc_terms().size(), 1u);
  EXPECT_EQ(model_->numRows, 3);  // the linear data stay

  // Remove the terms by loading only cancelling ones, then load a cone.
  ASSERT_EQ(load_terms({{0, 0, 1, 1.0}, {0, 1, 0, -1.0}}), 0);
  EXPECT_EQ(qc_terms().size(), 0u);
  ASSERT_EQ(QVloadConeData(model_, 1, "Q", s, m), 0);
  EXPECT_EQ(load_terms({{0, 0, 1, 1.0}}), 2030);
  EXPECT_EQ(QVloadNLPData(model_, zeros, zeros, nullptr, noRows, 0, noRows, nullptr), 2030);
  EXPECT_EQ(cones().size(), 1u);
  EXPECT_EQ(model_->numRows, 3);
  EXPECT_EQ(model_->numCols, 4);
}

// ---------------------------------------------------------------------------
// Sets

TEST_F(LoadExtraTest, SetsAreStoredAndReadBack) {
  const char types[] = {1, 2, 3, 4};
  const int card[] = {0, 0, 0, 2};
  const int starts[] = {0, 2, 4, 5, 5};
  const int members[] = {0, 1, 1, 2, 3};
  ASSERT_EQ(QVloadSETSData(model_, 4, types, card, starts, members), 0);
  // The count beside a set: 1 for type 1, the cardinality for type 4.
  EXPECT_EQ(sets(), (std::vector<Set>{{1, 1, {0, 1}}, {2, 0, {1, 2}}, {3, 0, {3}}, {4, 2, {}}}));
  EXPECT_EQ(model_->setNnzCap, 5);

  // Sets are extended by other calls, not loaded twice.
  EXPECT_EQ(QVloadSETSData(model_, 4, types, card, starts, members), 2030);
}

TEST_F(LoadExtraTest, SetsWithoutCardinalitySetsKeepNoCardinalities) {
  const char types[] = {2};
  const int card[] = {7};
  const int starts[] = {1, 3};
  const int members[] = {9, 3, 0};
  ASSERT_EQ(QVloadSETSData(model_, 1, types, card, starts, members), 0);
  EXPECT_EQ(sets(), (std::vector<Set>{{2, 0, {3, 0}}}));
  EXPECT_EQ(model_->setCard, nullptr);
}

TEST_F(LoadExtraTest, RejectedSetsLeaveTheModelWithoutSets) {
  struct Bad {
    const char* name;
    std::vector<char> types;
    bool withCard;
    std::vector<int> card;
    std::vector<int> starts;
    std::vector<int> members;
    int code;
  };
  const std::vector<Bad> bad = {
      {"cardinality set without cardinalities", {1, 4}, false, {}, {0, 1, 2}, {0, 1}, 2010},
      {"negative cardinality", {4}, true, {-1}, {0, 1}, {0}, 2047},
      {"type 2 with one member", {2}, true, {0}, {0, 1}, {0}, 2050},
      {"type 1 without members", {1}, true, {0}, {0, 0}, {0}, 2050},
      {"unknown type", {1, 5}, true, {0, 0}, {0, 1, 2}, {0, 1}, 2004},
      {"column twice in one set", {3}, true, {0}, {0, 2}, {2, 2}, 2049},
      {"column beyond the columns", {1}, true, {0}, {0, 1}, {4}, 2049},
  };
  for (const Bad& tc : bad) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(QVloadSETSData(model_, static_cast<int>(tc.types.size()), tc.types.data(),
                             tc.withCard ? tc.card.data() : nullptr, tc.starts.data(),
                             tc.members.data()),
              tc.code);
    EXPECT_TRUE(sets().empty());
  }
  // A column may belong to several sets.
  const char types[] = {1, 1};
  const int starts[] = {0, 2, 4};
  const int members[] = {0, 1, 1, 0};
  EXPECT_EQ(QVloadSETSData(model_, 2, types, nullptr, starts, members), 0);
  EXPECT_EQ(sets().size(), 2u);
}

// ---------------------------------------------------------------------------
// Semicontinuous columns

TEST_F(LoadExtraTest, SemicontinuousColumnsTakeTheirUpperValuesAsBounds) {
  const int cols[] = {2, 0};
  const double lo[] = {1.5, 2.0};
  const double up[] = {8.0, 7.0};
  ASSERT_EQ(QVloadSemiContData(model_, 2, cols, lo, up), 0);
  int n = 0;
  int idx[2];
  double c[2], d[2];
  ASSERT_EQ(QVgetSemiContData(model_, &n, idx, c, d), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::vector<int>(idx, idx + 2), (std::vector<int>{2, 0}));
  EXPECT_EQ(std::vector<double>(c, c + 2), (std::vector<double>{1.5, 2.0}));
  EXPECT_EQ(std::vector<double>(d, d + 2), (std::vector<double>{8.0, 7.0}));
  EXPECT_EQ(uppers(), (std::vector<double>{7.0, 10.0, 8.0, 5.0}));
  EXPECT_EQ(model_->scMark[2], 1);
  EXPECT_EQ(model_->scMark[0], 2);
  EXPECT_EQ(model_->scMark[1], 0);

  EXPECT_EQ(QVloadSemiContData(model_, 2, cols, lo, up), 2030);
}

TEST_F(LoadExtraTest, RejectedSemicontinuousColumnsChangeNothing) {
  struct Bad {
    const char* name;
    std::vector<int> cols;
    std::vector<double> up;
    int code;
  };
  const std::vector<Bad> bad = {
      {"lower bound not 0", {0, 3}, {5, 5}, 2047},
      {"upper value above the upper bound", {0, 1}, {5, 11}, 2047},
      {"missing upper value on a bounded column", {0, 1}, {5, NaN}, 2047},
      {"column listed twice", {1, 1}, {5, 5}, 2032},
      {"column beyond the columns", {1, 4}, {5, 5}, 2049},
      {"negative column", {-1}, {5}, 2049},
  };
  const std::vector<double> before = uppers();
  for (const Bad& tc : bad) {
    SCOPED_TRACE(tc.name);
    const std::vector<double> lo(tc.cols.size(), 1.0);
    EXPECT_EQ(QVloadSemiContData(model_, static_cast<int>(tc.cols.size()), tc.cols.data(),
                                 lo.data(), tc.up.data()),
              tc.code);
    int n = -1;
    ASSERT_EQ(QVgetSemiContData(model_, &n, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(model_->scMark, nullptr);
    EXPECT_EQ(uppers(), before);
  }
}

TEST_F(LoadExtraTest, MissingSemicontinuousValuesAreStoredAsTheLoaderStoresBounds) {
  // A missing upper value on an unbounded column is no bound (1e30); a
  // missing lower value is -1e30.
  const int cols[] = {2};
  const double lo[] = {NaN};
  const double up[] = {NaN};
  ASSERT_EQ(QVloadSemiContData(model_, 1, cols, lo, up), 0);
  double c = 0, d = 0;
  int n = 0;
  ASSERT_EQ(QVgetSemiContData(model_, &n, nullptr, &c, &d), 0);
  EXPECT_EQ(c, -INF);
  EXPECT_EQ(d, INF);
  EXPECT_EQ(uppers()[2], INF);
}

// ---------------------------------------------------------------------------
// Nonlinear structure

TEST_F(LoadExtraTest, NonlinearStructureInsertsMissingRowsAndReadsBack) {
  // Column 0: rows 2 (present) and 1 (missing); column 2: row 1 (missing);
  // column 3: row 1 (present). Objective: columns 3 and 0.
  const int starts[] = {0, 2, 2, 3};
  const int counts[] = {2, 0, 1, 1};
  const int rows[] = {2, 1, 1, 1};
  const double coef[] = {7, 8, 9, 10};
  const int obj[] = {3, 0};
  const double objCoef[] = {11, 12};
  ASSERT_EQ(QVloadNLPData(model_, starts, counts, coef, rows, 2, obj, objCoef), 0);

  int cols[5], lens[4], nlRows[4], objCols[2], nObj = 0;
  double values[4], objValues[2];
  char isNlp[3];
  ASSERT_EQ(QVgetNLPData(model_, cols, lens, values, nlRows, &nObj, objCols, objValues, isNlp),
            0);
  EXPECT_EQ(std::vector<int>(cols, cols + 5), (std::vector<int>{0, 2, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(lens, lens + 4), (std::vector<int>{2, 0, 1, 1}));
  // Each column's nonlinear rows come in ascending order.
  EXPECT_EQ(std::vector<int>(nlRows, nlRows + 4), (std::vector<int>{1, 2, 1, 1}));
  EXPECT_EQ(std::vector<double>(values, values + 4), (std::vector<double>{8, 7, 9, 10}));
  EXPECT_EQ(nObj, 2);
  EXPECT_EQ(std::vector<int>(objCols, objCols + 2), (std::vector<int>{0, 3}));
  EXPECT_EQ(std::vector<double>(objValues, objValues + 2), (std::vector<double>{12, 11}));
  EXPECT_EQ(std::vector<char>(isNlp, isNlp + 3), (std::vector<char>{0, 1, 1}));

  int n = 0;
  int vars[4];
  double a[4];
  ASSERT_EQ(QVgetNLPConstraintDatai(model_, 1, &n, vars, a), 0);
  EXPECT_EQ(std::vector<int>(vars, vars + n), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(std::vector<double>(a, a + n), (std::vector<double>{8, 9, 10}));

  // The matrix holds the inserted rows, every column ascending.
  int mStart[5], mLen[4], mRow[16];
  double mVal[16];
  ASSERT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, mStart, mLen, mVal,
                        mRow, nullptr, nullptr),
            0);
  EXPECT_EQ(mStart[4], 8);
  EXPECT_EQ(std::vector<int>(mRow, mRow + 8), (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1}));
  EXPECT_EQ(std::vector<double>(mVal, mVal + 8), (std::vector<double>{1, 8, 7, 3, 5, 9, 4, 10}));

  EXPECT_EQ(model_->numNlpNonzeros, 4);
  EXPECT_EQ(model_->numNlpObjNonzeros, 2);
  EXPECT_EQ(model_->numNlpCols, 3);
  EXPECT_EQ(model_->numNlpRows, 3);  // rows 1 and 2 and the objective
  EXPECT_EQ(nlp_convex(), 0);
}

TEST_F(LoadExtraTest, NonlinearStructureWithoutInitialValuesKeepsTheCoefficients) {
  const int starts[] = {0, 0, 0, 0};
  const int counts[] = {1, 0, 0, 0};
  const int rows[] = {2};
  const int obj[] = {1};
  ASSERT_EQ(QVloadNLPData(model_, starts, counts, nullptr, rows, 1, obj, nullptr), 0);
  int n = 0, r = -1, nObj = 0, j = -1;
  double a = 0, c = 0;
  ASSERT_EQ(QVgetNLPVariableDataj(model_, 0, &n, &r, &a), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(a, 2.0);
  ASSERT_EQ(QVgetNLPObjectiveData(model_, &nObj, &j, &c), 0);
  EXPECT_EQ(nObj, 1);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(c, 2.0);
  // An objective column without nonlinear rows counts as a nonlinear column.
  EXPECT_EQ(model_->numNlpCols, 2);

  // A second load replaces the structure.
  const int counts2[] = {0, 0, 0, 0};
  ASSERT_EQ(QVloadNLPData(model_, starts, counts2, nullptr, rows, 0, obj, nullptr), 0);
  EXPECT_EQ(model_->numNlpNonzeros, 0);
  EXPECT_EQ(model_->numNlpObjNonzeros, 0);
  EXPECT_EQ(model_->numNlpRows, 0);
  char isNlp = 9;
  ASSERT_EQ(QVgetConstraintDatai(model_, 2, nullptr, &isNlp, nullptr), 0);
  EXPECT_EQ(isNlp, 0);
}

TEST_F(LoadExtraTest, RejectedNonlinearStructureLeavesTheModelAsItWas) {
  struct Bad {
    const char* name;
    std::vector<int> counts;
    std::vector<int> rows;
    std::vector<int> obj;
    int code;
  };
  const std::vector<Bad> bad = {
      {"row beyond the rows", {1, 0, 0, 0}, {3}, {}, 2012},
      {"negative row", {0, 1, 0, 0}, {-1}, {}, 2012},
      {"row twice in a column", {2, 0, 0, 0}, {1, 1}, {}, 2032},
      {"objective column beyond the columns", {0, 0, 0, 0}, {0}, {4}, 2012},
      {"objective column twice", {0, 0, 0, 0}, {0}, {2, 2}, 2032},
  };
  const int convex = nlp_convex();
  for (const Bad& tc : bad) {
    SCOPED_TRACE(tc.name);
    const std::vector<int> starts = {0, tc.counts[0], tc.counts[0] + tc.counts[1],
                                     tc.counts[0] + tc.counts[1] + tc.counts[2]};
    std::vector<int> obj = tc.obj;
    obj.push_back(0);  // never read beyond the count; keeps the array non-empty
    EXPECT_EQ(QVloadNLPData(model_, starts.data(), tc.counts.data(), nullptr, tc.rows.data(),
                            static_cast<int>(tc.obj.size()), obj.data(), nullptr),
              tc.code);
    EXPECT_EQ(model_->numRows, 3);
    EXPECT_EQ(model_->numCols, 4);
    EXPECT_EQ(model_->nnz, 6);
    EXPECT_EQ(model_->numNlpNonzeros, 0);
    EXPECT_EQ(model_->numNlpObjNonzeros, 0);
    EXPECT_EQ(nlp_convex(), convex);
  }
  const int zeros[] = {0, 0, 0, 0};
  EXPECT_EQ(QVloadNLPData(model_, zeros, zeros, nullptr, zeros, 0, nullptr, nullptr), 2010);
  EXPECT_EQ(QVloadNLPData(model_, nullptr, zeros, nullptr, zeros, 0, zeros, nullptr), 2010);
  EXPECT_EQ(QVloadNLPData(nullptr, zeros, zeros, nullptr, zeros, 0, zeros, nullptr), 2010);
  EXPECT_EQ(model_->numCols, 4);

  // Cones exclude the nonlinear structure: refused, and the model keeps its
  // linear data and its cones.
  const int s[] = {0, 1};
  const int m[] = {0};
  ASSERT_EQ(QVloadConeData(model_, 1, "Q", s, m), 0);
  EXPECT_EQ(QVloadNLPData(model_, zeros, zeros, nullptr, zeros, 0, zeros, nullptr), 2030);
  EXPECT_EQ(model_->numRows, 3);
  EXPECT_EQ(model_->loadState, QV_STATUS_LOADED);
  EXPECT_EQ(cones().size(), 1u);
}

// ---------------------------------------------------------------------------
// Completion step

TEST_F(LoadExtraTest, LoadingAfterASolveMarksTheSolutionStale) {
  const int s[] = {0, 1};
  const int m[] = {1};
  const char t1[] = {1};
  const int sc[] = {2};
  const double lo[] = {1.0};
  const double up[] = {9.0};
  const int starts[] = {0, 0, 0, 0};
  const int counts[] = {0, 1, 0, 0};
  const int rows[] = {0};
  struct Step {
    const char* name;
    std::function<int()> load;
  };
  const std::vector<Step> steps = {
      {"quadratic terms", [&] { return load_terms({{-1, 0, 0, 1.0}}); }},
      {"cones", [&] { return QVloadConeData(model_, 1, "Q", s, m); }},
      {"sets", [&] { return QVloadSETSData(model_, 1, t1, nullptr, s, m); }},
      {"semicontinuous columns", [&] { return QVloadSemiContData(model_, 1, sc, lo, up); }},
      // The nonlinear structure changes the matrix: a kept basis would
      // describe another model.
      {"nonlinear structure",
       [&] { return QVloadNLPData(model_, starts, counts, nullptr, rows, 0, rows, nullptr); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    new_model();
    int status = 0;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    ASSERT_NE(model_->sol, nullptr);
    ASSERT_EQ(step.load(), 0);
    EXPECT_EQ(model_->sol->model_status, QV_STATUS_LOADED);
    EXPECT_EQ(model_->spxWork, nullptr);
  }
}

}  // namespace
