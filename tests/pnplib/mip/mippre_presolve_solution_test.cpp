// The presolve's try at solving a MIP whose columns are all locked one way:
// when it applies, the point it installs, its cutoff and log line (top level
// or inside a sub-MIP), and the candidates it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::MipWork;
using presolvetest::WorkLp;

int log_sink(QuorvModel*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

int count_calls(QuorvModel*, void* data, double, double*) {
  ++*static_cast<int*>(data);
  return 0;
}

// max 5a + 4b + 3c over 2a + 3b + c <= 4, binaries: the best point is
// a = c = 1 with objective 8.
WorkLp knapsack() {
  return {-1, "L", {4}, {{5, 0, 1, {{0, 2}}}, {4, 0, 1, {{0, 3}}}, {3, 0, 1, {{0, 1}}}}};
}

struct Try {
  int rc = -99;
  int32_t flag = 0;
  double cutoff = 0.0;
  std::string log;
  int callbacks = 0;
};

Try run(MipWork& m, int32_t top_level, int32_t flag = 0, double cutoff = 0.0) {
  Try t;
  t.flag = flag;
  t.cutoff = cutoff;
  QuorvModel* model = m.pw.model();
  BbLpData& lp = m.pw.lp_;
  EXPECT_EQ(bblpdata_classify_columns(model, &lp, lp.col_class, nullptr, m.w.intdata->col_to_int,
                                      nullptr, m.w.col_lower, m.w.col_upper, 0, m.w.row_rhs,
                                      nullptr),
            0);
  QVsetModelLogfunc(model, log_sink, &t.log);
  QVsetMIPCallback(model, count_calls, &t.callbacks);
  m.w.top_level = top_level;
  t.rc = mippre_try_presolve_solution(&m.w, &m.params_, 1, model, &t.flag, &t.cutoff, -1,
                                      timer_now());
  QVsetModelLogfunc(model, nullptr, nullptr);
  return t;
}

TEST(MipPresolveSolution, KnapsackSolvedAtTopLevel) {
  MipWork m(knapsack(), {0, 1, 2});
  const Try t = run(m, 1);
  EXPECT_EQ(t.rc, 0);
  const MipSolution* mip = m.pw.model()->mipsol;
  ASSERT_NE(mip, nullptr);
  EXPECT_EQ(mip->MIPstatus, QV_STATUS_FEASIBLE);
  EXPECT_EQ(mip->MIPobjval, 8);
  EXPECT_EQ(std::vector<double>(mip->x, mip->x + 3), (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(t.flag, 1);
  EXPECT_EQ(t.cutoff, 8);
  EXPECT_EQ(t.callbacks, 1);
  EXPECT_EQ(t.log, "\nFOUND MIP solution in presolve   Objvalue  : 8.000000e+00  (*P)");
  // The model's own cutoff is not touched: it would prune a later solve.
  EXPECT_EQ(m.pw.model()->MIPPam->useCutoffObj, 0);
}

TEST(MipPresolveSolution, InsideASubMip) {
  MipWork m(knapsack(), {0, 1, 2});
  const Try t = run(m, 0);
  EXPECT_EQ(t.rc, 0);
  EXPECT_EQ(t.callbacks, 0);
  EXPECT_NE(t.log.find("(*P-)"), std::string::npos);
}

TEST(MipPresolveSolution, CandidatesRefused) {
  struct Case {
    const char* name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int32_t flag;
    double cutoff;
    double incumbent;  // installed first when not 0
  };
  const std::vector<Case> cases = {
      {"no integer column", {-1, "L", {4}, {{5, 0, 1, {{0, 2}}}}}, {}, 0, 0, 0},
      {"a column locked both ways", {-1, "LG", {4, 1}, {{5, 0, 1, {{0, 2}, {1, 1}}}}}, {0}, 0, 0,
       0},
      {"a column improving without limit", {1, "L", {4}, {{5, -kInf, 1, {{0, 2}}}}}, {0}, 0, 0,
       0},
      {"no better than the cutoff", knapsack(), {0, 1, 2}, 1, 8, 0},
      {"no better than the incumbent", knapsack(), {0, 1, 2}, 0, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    QuorvModel* model = m.pw.model();
    ASSERT_EQ(model_ensure_mip_solution(model), 0);
    MipSolution* mip = model->mipsol;
    const int32_t n = model->numCols;
    if (c.incumbent != 0) {
      mip->MIPstatus = QV_STATUS_FEASIBLE;
      mip->MIPobjval = c.incumbent;
      for (int32_t j = 0; j < n; ++j) mip->x[j] = 0.25;
    }
    const int32_t status = mip->MIPstatus;
    const Try t = run(m, 1, c.flag, c.cutoff);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.flag, c.flag);
    EXPECT_EQ(t.log, "");
    EXPECT_EQ(mip->MIPstatus, status);
    if (c.incumbent != 0) {
      EXPECT_EQ(mip->MIPobjval, c.incumbent);
      for (int32_t j = 0; j < n; ++j) EXPECT_EQ(mip->x[j], 0.25);
    }
  }
}

// Ten thousand binaries with fractional costs under one row that takes all
// but 50 of them: too many to sort, so all start at 1 and the row is
// repaired by moving back the cheapest columns.
TEST(MipPresolveSolution, LargeModelRepaired) {
  constexpr int kCols = 10000;
  std::vector<presolvetest::Col> cols;
  std::vector<int32_t> ints;
  double total = 0;
  for (int j = 0; j < kCols; ++j) {
    const double c = 1.5 + (j % 4 == 0 ? 0 : 1);
    cols.push_back({c, 0, 1, {{0, 1}}});
    ints.push_back(j);
    total += c;
  }
  MipWork m(WorkLp{-1, "L", {kCols - 50}, cols}, ints);
  const Try t = run(m, 1);
  EXPECT_EQ(t.rc, 0);
  const MipSolution* mip = m.pw.model()->mipsol;
  ASSERT_EQ(mip->MIPstatus, QV_STATUS_FEASIBLE);
  double taken = 0;
  for (int j = 0; j < kCols; ++j) taken += mip->x[j];
  EXPECT_EQ(taken, kCols - 50);
  EXPECT_EQ(mip->MIPobjval, total - 50 * 1.5);
}

}  // namespace
