// The quadratic singleton substitution ("spq") of a quadratic model presolved
// as such: which columns qualify, the reduced model's costs, constant and
// quadratic terms, the extra terms' normalisation and their merge into the
// reduced model's terms, and the name of each substitution in the log only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/model.h"
#include "column_lp.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_passes.h"
#include "quorv.h"

namespace {

using presolvetest::Col;
using presolvetest::load_columns;
using presolvetest::Term;

constexpr double kInf = 1e30;

// A quadratic term of the reduced model's objective, its pair ordered.
using Pair = std::tuple<int, int, double>;

int log_into(QuorvModel*, char* text, void* user) {
  *static_cast<std::string*>(user) += text;
  return 0;
}

// One presolve of a quadratic model with the substitution switched on (or
// left dormant).
class QuadraticSingletons : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    genpre_set_initial_change_flags(0);
    if (child_ != nullptr) QVdeleteModel(&child_);
    mippresl_free_record(&record_);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }
  void load(int sense, const char* types, const std::vector<double>& b, const std::vector<Col>& cols,
            const std::vector<Term>& terms) {
    ASSERT_EQ(load_columns(model_, sense, types, b, cols), 0);
    ASSERT_EQ(presolvetest::load_terms(model_, terms), 0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    ASSERT_EQ(QVsetModelLogfunc(model_, log_into, &log_), 0);
  }
  void presolve(bool raise = true) {
    genpre_set_initial_change_flags(raise ? GENPRE_CHANGE_SPQ : 0);
    GenpreArgs args{model_, &child_, &record_, 126, 1000, 1, -1, &status_, 1, 0, 0};
    ASSERT_EQ(genpre_presolve_lp(args), 0);
    genpre_set_initial_change_flags(0);
  }
  // The child's objective terms, each pair ordered, sorted.
  std::vector<Pair> child_objective_terms() {
    int nqc = 0;
    EXPECT_EQ(QVgetQCDatai(child_, -1, &nqc, nullptr, nullptr, nullptr), 0);
    std::vector<int> c1(nqc + 1), c2(nqc + 1);
    std::vector<double> q(nqc + 1);
    EXPECT_EQ(QVgetQCDatai(child_, -1, &nqc, c1.data(), c2.data(), q.data()), 0);
    std::vector<Pair> out;
    for (int t = 0; t < nqc; ++t) out.emplace_back(std::min(c1[t], c2[t]), std::max(c1[t], c2[t]), q[t]);
    std::sort(out.begin(), out.end());
    return out;
  }
  int child_columns() {
    int n = 0;
    EXPECT_EQ(QVgetDimensions(child_, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              0);
    return n;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  QuorvModel* child_ = nullptr;
  PresolveRecord record_{};
  int32_t status_ = -9;
  std::string log_;
};

// Row 0: x0 - 2 x1 + x2 = 4, row 1: x1 + x2 >= 1; objective 3 x0 + x1 +
// x0 x1 + x1^2 + x2^2. x0 = 4 + 2 x1 - x2 lies in [-6, 24], inside its
// bounds, and enters the objective only through x0 x1.
const std::vector<Col> kCols = {{3, -100, 100, {{0, 1}}},
                                {1, 0, 10, {{0, -2}, {1, 1}}},
                                {0, 0, 10, {{0, 1}, {1, 1}}}};
const std::vector<Term> kTerms = {{-1, 0, 1, 1}, {-1, 1, 1, 2}, {-1, 2, 2, 2}};

TEST_F(QuadraticSingletons, SubstitutionRewritesCostsConstantAndObjectiveTerms) {
  load(1, "EG", {4, 1}, kCols, kTerms);
  testing::internal::CaptureStdout();
  presolve();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
  ASSERT_NE(child_, nullptr);
  ASSERT_EQ(child_columns(), 2);
  EXPECT_NE(log_.find("\n j=0 j2=1 "), std::string::npos) << log_;
  EXPECT_NE(log_.find("\n spq "), std::string::npos) << log_;
  double c[2] = {};
  ASSERT_EQ(QVgetLPData(child_, nullptr, nullptr, c, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
            0);
  // 3 x0 + x1 + x0 x1 with x0 = 4 + 2 x1 - x2:
  // 12 + 11 x1 - 3 x2 + 2 x1^2 - x1 x2, and x1^2 + x2^2 as before.
  EXPECT_DOUBLE_EQ(c[0], 11);
  EXPECT_DOUBLE_EQ(c[1], -3);
  EXPECT_DOUBLE_EQ(child_->objConst, 12);
  // The new diagonal term of x1 is added to the one it had.
  EXPECT_EQ(child_objective_terms(), (std::vector<Pair>{{0, 0, 6}, {0, 1, -1}, {1, 1, 2}}));
}

TEST_F(QuadraticSingletons, DormantWithoutTheChangeFlag) {
  load(1, "EG", {4, 1}, kCols, kTerms);
  presolve(false);
  EXPECT_EQ(log_.find(" j="), std::string::npos);
  EXPECT_EQ(log_.find("\n spq "), std::string::npos);
  if (child_ != nullptr) {
    EXPECT_EQ(child_columns(), 3);
  }
}

// Which columns qualify. Row 0 holds x0 + a1 x1 + x2 = 4 (x1 and x2 also in
// row 1); the objective has the cross term x0 x1 and whatever the case adds.
struct Qualify {
  const char* name;
  int sense;
  double a1;        // x1's coefficient in row 0 (0: none)
  double x0Lower;   // x0's lower bound (upper: none)
  double x2Upper;
  std::vector<Term> extra;
  bool eliminated;
};

TEST_F(QuadraticSingletons, OnlyConvexSubstitutionsOfImpliedFreeSingletonsWithOneCrossTerm) {
  const Qualify cases[] = {
      {"minimise, a_p = -2: new diagonal 4 > 0", 1, -2, -100, 10, {}, true},
      {"minimise, a_p = 2: new diagonal -4 < 0", 1, 2, -100, 10, {}, false},
      {"maximise, a_p = 2: new diagonal -4 < 0", -1, 2, -100, 10, {}, true},
      {"maximise, a_p = -2", -1, -2, -100, 10, {}, false},
      {"partner without an entry in the row", 1, 0, -100, 10, {}, false},
      {"a diagonal term of the column itself", 1, -2, -100, 10, {{-1, 0, 0, 1}}, false},
      {"a second cross term of the column", 1, -2, -100, 10, {{-1, 0, 2, 1}}, false},
      {"a quadratic constraint term of the column", 1, -2, -100, 10, {{1, 0, 0, 1}}, false},
      // x0 >= 4 - 2 x1... its implied lower bound is 4 - 0 - x2Upper.
      {"implied lower -5e8 beyond 1e8 and 1e10/1e8", 1, -2, -1e10, 5e8 + 4, {}, false},
      {"implied lower -5e7 within 1e8", 1, -2, -1e10, 5e7 + 4, {}, true},
  };
  for (const Qualify& cs : cases) {
    SCOPED_TRACE(cs.name);
    TearDown();
    log_.clear();
    status_ = -9;
    record_ = PresolveRecord{};
    SetUp();
    std::vector<Col> cols = {{0, cs.x0Lower, kInf, {{0, 1}}},
                             {1, 0, 10, {{1, 1}}},
                             {0, 0, cs.x2Upper, {{0, 1}, {1, 1}}}};
    if (cs.a1 != 0) cols[1].e.insert(cols[1].e.begin(), {0, cs.a1});
    std::vector<Term> terms = {{-1, 0, 1, 1}, {-1, 2, 2, cs.sense > 0 ? 2.0 : -2.0}};
    terms.insert(terms.end(), cs.extra.begin(), cs.extra.end());
    load(cs.sense, "EG", {4, 1}, cols, terms);
    presolve();
    EXPECT_EQ(log_.find(" j=0 j2=1 ") != std::string::npos, cs.eliminated) << log_;
  }
}

// x0 and x3 stand in rows 0 and 1 with the same partner x1 and the same
// third column x2; x4 shares row 0 and is a candidate too.
TEST_F(QuadraticSingletons, OneSubstitutionPerRowAndSharedPairsSummed) {
  struct Case {
    const char* name;
    double x2InRow1;
    std::vector<Pair> expect;
  };
  for (const Case& cs : {Case{"pairs (x1, x2) cancel", -1, {{0, 0, 8}}},
                         Case{"pairs (x1, x2) add up", 1, {{0, 0, 8}, {0, 1, -2}}}}) {
    SCOPED_TRACE(cs.name);
    TearDown();
    log_.clear();
    record_ = PresolveRecord{};
    SetUp();
    // Row 0: x0 - 2 x1 + x2 + x4 = 4; row 1: x3 - 2 x1 + s x2 = 2; row 2:
    // x1 + x2 >= 1. Objective x0 x1 + x3 x1 + 3 x4 x1; x4 qualifies too but
    // is met after x0, whose substitution removes row 0.
    load(1, "EEG", {4, 2, 1},
         {{0, -kInf, kInf, {{0, 1}}},
          {0, 0, 10, {{0, -2}, {1, -2}, {2, 1}}},
          {0, 0, 10, {{0, 1}, {1, cs.x2InRow1}, {2, 1}}},
          {0, -kInf, kInf, {{1, 1}}},
          {0, -kInf, kInf, {{0, 1}}}},
         {{-1, 0, 1, 1}, {-1, 1, 3, 1}, {-1, 1, 4, 3}});
    presolve();
    ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
    EXPECT_NE(log_.find(" j=0 j2=1 "), std::string::npos) << log_;
    EXPECT_NE(log_.find(" j=3 j2=1 "), std::string::npos) << log_;
    EXPECT_EQ(log_.find(" j=4 "), std::string::npos) << log_;
    // x1, x2 and x4 stay. Row 0 gives (x1, x1) 4, (x1, x2) -1, (x1, x4) -1;
    // row 1 gives (x1, x1) 4 and (x1, x2) -s; x4's own cross term 3 with x1
    // takes the -1.
    std::vector<Pair> expect = cs.expect;
    expect.emplace_back(0, 2, 2.0);
    std::sort(expect.begin(), expect.end());
    std::vector<Pair> got = child_objective_terms();
    EXPECT_EQ(got, expect);
  }
}

TEST(QuadTermList, NormalisationGroupsByFirstColumnAndSumsPairs) {
  struct Case {
    const char* name;
    std::vector<Pair> in;
    std::vector<Pair> out;
  };
  const Case cases[] = {
      {"groups in order of first occurrence, terms in order",
       {{2, 3, 1}, {0, 1, 2}, {2, 2, 3}, {0, 0, 4}},
       {{2, 3, 1}, {2, 2, 3}, {0, 1, 2}, {0, 0, 4}}},
      {"a repeated pair is summed into the first",
       {{1, 2, 1}, {0, 1, 5}, {1, 2, 2.5}},
       {{1, 2, 3.5}, {0, 1, 5}}},
      {"a pair summed to 0 goes", {{1, 2, 1}, {1, 2, -1}, {0, 1, 5}}, {{0, 1, 5}}},
      {"a zero term stays when nothing merged", {{1, 2, 0}, {0, 1, 5}}, {{1, 2, 0}, {0, 1, 5}}},
      {"empty", {}, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<int32_t> f, s;
    std::vector<double> v;
    for (const auto& [a, b, q] : cs.in) {
      f.push_back(a);
      s.push_back(b);
      v.push_back(q);
    }
    QuadTermList list{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), nullptr,
                      f.data(), s.data(), v.data()};
    ASSERT_EQ(genpre_normalize_quad_terms(&list, 4), 1);
    std::vector<Pair> got;
    for (int32_t t = 0; t < list.count; ++t) got.emplace_back(f[t], s[t], v[t]);
    EXPECT_EQ(got, cs.out);
  }
}

TEST(QuadTermList, MergeIntoTheReducedModelsTerms) {
  // Copy columns 0..3; column 1 removed.
  const int32_t colMap[] = {0, -1, 1, 2};
  struct Case {
    const char* name;
    std::vector<Term> main;
    std::vector<Pair> extra;  // copy columns
    int result;
    std::vector<Term> merged;
  };
  const Case cases[] = {
      {"an existing pair takes the sum, a new one goes behind the objective's",
       {{-1, 0, 1, 1}, {-1, 2, 2, 2}, {0, 0, 0, 5}},
       {{0, 2, 3}, {0, 0, 7}},
       1,
       {{-1, 0, 1, 4}, {-1, 2, 2, 2}, {-1, 0, 0, 7}, {0, 0, 0, 5}}},
      {"without objective terms the extras come first",
       {{0, 0, 1, 5}, {1, 2, 2, 1}},
       {{2, 3, -1}},
       1,
       {{-1, 1, 2, -1}, {0, 0, 1, 5}, {1, 2, 2, 1}}},
      {"an extra term of a removed column merges nothing",
       {{-1, 0, 1, 1}},
       {{0, 3, 1}, {1, 2, 1}},
       0,
       {{-1, 0, 1, 1}}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<int> rows, c1, c2;
    std::vector<double> v;
    for (const Term& t : cs.main) {
      rows.push_back(t.row);
      c1.push_back(t.c1);
      c2.push_back(t.c2);
      v.push_back(t.q);
    }
    std::vector<int32_t> f, s;
    std::vector<double> q;
    for (const auto& [a, b, value] : cs.extra) {
      f.push_back(a);
      s.push_back(b);
      q.push_back(value);
    }
    QuadTermList list{static_cast<int32_t>(q.size()), static_cast<int32_t>(q.size()), nullptr,
                      f.data(), s.data(), q.data()};
    EXPECT_EQ(genpre_merge_extra_objective_terms(&rows, &c1, &c2, &v, &list, colMap), cs.result);
    ASSERT_EQ(v.size(), cs.merged.size());
    for (size_t t = 0; t < v.size(); ++t) {
      EXPECT_EQ(rows[t], cs.merged[t].row) << t;
      EXPECT_EQ(c1[t], cs.merged[t].c1) << t;
      EXPECT_EQ(c2[t], cs.merged[t].c2) << t;
      EXPECT_DOUBLE_EQ(v[t], cs.merged[t].q) << t;
    }
  }
}

}  // namespace
