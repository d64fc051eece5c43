// The local solver's reports into the library: options, status words, the
// progress log and stop mark, message lines, and the basis of the solution.
#include "clib/nlpsolve/conopt3_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/coi_layer.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

// Each call becomes one element, so a test can check how the text is split into calls as well as
// what it says. The user pointer must be the address of a vector of strings that outlives the
// registration.
int collect_log(QuorvModel*, char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(text);
  return 0;
}

class ReportTest : public loadtest::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // min x0 + 2 x1, x0 + x1 <= 4, x0 - x1 >= -1.
    nlpsolvetest::load_two_column_model(model_, {1, 2}, {4, -1}, "LG", {1, 1, 1, -1});
    // The tests write to and read from model_->sol directly, so it has to exist before any of them
    // starts.
    ASSERT_EQ(model_ensure_solution(model_), 0);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Calls are numbered from 1, and the bound of 20 ends the walk even if the blank name never
    // comes.
    for (int call = 1; call <= 20; ++call) {
      char name[9];
      double r = 0;
      int i = 0, l = 0;
      conopt3_option(call, &r, &i, &l, model_, name);
      // Exactly eight characters are taken, padding included, so the comparison doesn't depend on
      // a terminator.
      out.emplace_back(name, 8);
      // The blank is stored before the loop ends, so thirteen options give a list of fourteen
      // names.
      if (out.back() == "        ") break;
    }
    return out;
  }
};

TEST_F(ReportTest, EverySolveWalksTheSameThirteenOptionsThenABlank) {
  const std::vector<std::string> want = {"LFSTAL  ", "LSSCAL  ", "LSPOST  ", "RTREDG  ", "LSESLP  ",
                                         "LSANRM  ", "LSTCRS  ", "RTOBJR  ", "RTNWMA  ", "RTNWMI  ",
                                         "LFILOG  ", "RTMAXJ  ", "RTMAXV  ", "        "};
  EXPECT_EQ(names(), want);
  EXPECT_EQ(names(), want) << "a second solve starts at the top again";
}

struct StatusCase {
  const char* name;
  int modsta, solsta;
  int wantModel, wantPrimal, wantError;  // wantPrimal -1: left as it was
};

class StatusTest : public ReportTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, MapsSolverAndModelStatus) {
  const StatusCase& c = GetParam();
  // A nonnegative count is no stop mark, so the 17 passed below replaces it; a negative one would
  // stay, as the time limit test shows.
  model_->sol->nlpIter = 3;
  const int primalBefore = model_->sol->primalStatus;
  ASSERT_EQ(conopt3_status(c.modsta, c.solsta, 17, 42.5, model_), 0);
  EXPECT_EQ(model_->sol->model_status, c.wantModel);
  EXPECT_EQ(model_->sol->primalStatus, c.wantPrimal < 0 ? primalBefore : c.wantPrimal);
  EXPECT_EQ(model_->lastError, c.wantError);
  EXPECT_EQ(model_->sol->localStatus, c.wantModel);
  EXPECT_EQ(model_->sol->nlpIter, 17);
  EXPECT_EQ(model_->sol->pobj, 42.5);
}

// Neither status word decides alone: model status 7 gives 5 without an error when the solver
// status is 4, but 14 with error 2016 when it is 2. Likewise 6 gives 14 with solver status 8 and
// 11 with 5.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusTest,
    ::testing::Values(StatusCase{"optimal", 1, 1, 1, 1, 0}, StatusCase{"local", 2, 1, 8, 8, 0},
                      StatusCase{"unbounded", 3, 1, 4, 4, 0},
                      StatusCase{"infeasible", 4, 1, 3, 3, 0},
                      StatusCase{"local_infeasible", 5, 1, 9, 9, 0},
                      StatusCase{"stopped_feasible", 7, 4, 5, 5, 0},
                      StatusCase{"iteration_limit_feasible", 7, 2, 14, 12, 2016},
                      StatusCase{"interrupt", 6, 8, 14, -1, 2023},
                      StatusCase{"memory", 13, 3, 14, -1, 2001},
                      StatusCase{"evaluation_errors", 6, 5, 11, 11, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, TimeLimitMarkSurvivesTheStatusAndAnInterruptKeepsTheTimeLimit) {
  // Set before the call because the same pair (6, 8) otherwise records 2023, as the interrupt case
  // in the table does.
  model_->lastError = 2017;
  // The mark is -(4 + 1); the extra one lets a stop at iteration 0 be told from a plain count of
  // 0.
  model_->sol->nlpIter = -5;  // stopped at iteration 4
  ASSERT_EQ(conopt3_status(6, 8, 4, 0.0, model_), 0);
  EXPECT_EQ(model_->lastError, 2017);
  EXPECT_EQ(model_->sol->nlpIter, -5) << "the attempt turns the mark back";
}

TEST_F(ReportTest, PrintLevelOneLogsProgressButNotSolverMessages) {
  std::vector<std::string> log;
  ASSERT_EQ(QVsetModelLogfunc(model_, collect_log, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_PRINTLEVEL, 1), 0);
  const int ints[] = {0, 1, 2};
  // The order is not that of the printed columns: the sum of infeasibilities 0.5 comes first and
  // the objective 3.25 second, while the log line shows the objective first. Distinct values make
  // a swap visible.
  const double reals[] = {0.5, 3.25, 1e-3};
  const double x[] = {0, 0};
  EXPECT_EQ(conopt3_progress(3, ints, 3, reals, x, model_), 0);
  char record[kCoiMessageRecord] = "solver text";
  // The length of "solver text", passed separately from the fixed-size record that holds it.
  const int len = 11;
  conopt3_message(1, 1, 1, &len, model_, record);
  conopt3_errmsg(2, -1, 0, 5, model_, "error");
  // The heading and the progress line are one call each, so a count of two also proves that both
  // messages were held back.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "\n Iter phase     ninf   objval             suminf             rgmax  ");
  EXPECT_EQ(log[1], "\n     0   1        2     3.25000000e+00     5.00000000e-01     1.00000000e-03");
  EXPECT_EQ(model_->sol->nlpInfeasRows, 2);
  EXPECT_EQ(model_->sol->pinfeas, 0.5);
  log.clear();
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_PRINTLEVEL, 2), 0);
  conopt3_message(1, 1, 1, &len, model_, record);
  conopt3_errmsg(2, -1, 0, 5, model_, "error");
  // One error message arrives as two calls, its place and then its text, with the equation index 2
  // printed as passed.
  const std::vector<std::string> want = {"\nsolver text", "\nEquation 2 : ", "\nerror"};
  EXPECT_EQ(log, want);
}

TEST_F(ReportTest, SolutionTakesPointPricesAndBasis) {
  // x = (1.5, 2.5): row 0 (L) at its bound 4 with slack 0, row 1 (G)
  // activity -1 at its bound.
  const double x[] = {1.5, 2.5}, xmar[] = {0, 0};
  // Both columns use the first two entries of sta and the three rows use all of it.
  const int xbas[] = {2, 2}, sta[] = {0, 0, 0};
  // Entry 0 belongs to the objective, so the model's row r is read at r + 1: duals[0] is ymar[1],
  // -1.5, and slacks[0] is 4 - 4 = 0.
  const double yval[] = {0, 4, -1}, ymar[] = {1, -1.5, 0.5};
  const int ybas[] = {2, 1, 0};
  ASSERT_EQ(conopt3_solution(x, xmar, xbas, sta, yval, ymar, ybas, sta, 2, 3, model_), 0);
  LpSolution* s = model_->sol;
  EXPECT_EQ(s->x[0], 1.5);
  EXPECT_EQ(s->slacks[0], 0.0);
  EXPECT_EQ(s->slacks[1], 0.0);
  EXPECT_EQ(s->duals[0], -1.5);
  EXPECT_EQ(s->duals[1], 0.5);
  // Both columns come in with code 2 yet end as 0 and 1, so the stored basis is not a copy of the
  // solver's codes.
  EXPECT_EQ(s->colBasis[0], 0);
  EXPECT_EQ(s->colBasis[1], 1);
  EXPECT_EQ(s->rowBasis[0], -1) << "an L row at its bound with slack 0";
  EXPECT_EQ(s->rowBasis[1], -1);
  EXPECT_EQ(s->pinfeas, 0.0);
}

}  // namespace
