// The older local solver's link: its routines in 1-based numbering, the
// option walk and progress lines, the work array (the link's own, kept in the
// model's slot only during a solve, or the host's), and the host entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/conopt_model.h"
#include "clib/nlpsolve/conopt_solve.h"
#include "quorv.h"

namespace {

using namespace loadtest;

// Bounds of this size mean no bound; the matrix handed to the solver carries 1e20 in their place.
constexpr double kInf = 1e30;

// min (x0 - 1)^2 + 2 x1 subject to x0 + x1 >= 3 (numbers 1, 2, 3): optimum
// 3 at (2, 1).
Lists shifted_square() {
  Lists l;
  l.numbers = {1.0, 2.0, 3.0};
  // The list is postfix: V pushes a column, N an entry of numbers, and an operator works on what
  // stands before it. At (2, 1) it gives (2 - 1)^2 + 2 * 1 = 3.
  l.objective(1, {V, 0, N, 0, SUB, EP_SQR, N, 1, V, 1, MUL, ADD});
  // The right-hand side is part of the list, so the row reads x0 + x1 - 3 >= 0.
  l.row('G', {V, 0, V, 1, ADD, N, 2, SUB});
  return l;
}

// The data pointer must be a std::string. Pieces are appended without a break, so a search can
// match text that arrived over several calls.
int log_into(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// What the host routines saw, in call order.
struct HostLog {
  // Must point at a loaded model before a solve with host_status installed, which reads through it
  // unchecked.
  QuorvModel* model = nullptr;
  std::vector<std::string> calls;
  std::vector<int32_t> statusSeen;  // the model status when the host was called
  std::vector<bool> slotFilled;     // whether the model's work slot held an array
  void* userData = nullptr;
  int columns = -1, rows = -1;
};
// Global because host_solution gets no pointer of the test's own and the user data of host_status
// is itself under test. SetUp resets it for each test.
HostLog g_host;

int host_status(int* modsta, int*, int*, double*, void* userData) {
  g_host.calls.push_back("status " + std::to_string(*modsta));
  // Read at the moment of the call, so it shows whether the library has already stored its result.
  g_host.statusSeen.push_back(g_host.model->sol->model_status);
  g_host.slotFilled.push_back(g_host.model->conoptWork != nullptr);
  g_host.userData = userData;
  return 0;
}

int host_solution(const double*, const double*, const int*, const int*, const double*,
                  const double*, const int*, const int*, const int* n, const int* m, void*) {
  g_host.calls.push_back("solution");
  // Both counts arrive by address; the rows include the objective, so the one-row model reports 2.
  g_host.columns = *n;
  g_host.rows = *m;
  return 0;
}

class ConoptLinkTest : public LoadFixture {
 protected:
  // The base set-up runs first, since model_ is read here.
  void SetUp() override {
    LoadFixture::SetUp();
    g_host = HostLog{};
    g_host.model = model_;
  }
  void TearDown() override {
    // The installation names no model, so it would outlive this one; it is taken back before the
    // next test runs.
    install_conopt2(nullptr, nullptr);
    LoadFixture::TearDown();
  }
  // A failed ASSERT in this helper, as in expect_optimum, leaves only the helper; the calling test
  // goes on.
  void load(const std::vector<double>& lo = {0, 0}, const std::vector<double>& up = {10, 10}) {
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    // Version 2 selects the older link; tests that want the other one change this after loading.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_CONOPT_VER, 2), 0);
    // The start breaks the row (0 + 0 - 3 < 0), so the solver has to move to reach even a feasible
    // point.
    const double start[] = {0, 0};
    ASSERT_EQ(shifted_square().load(model_, 2, lo, up, nullptr, start), 0);
  }
  int host_solve(int workSize, double* work) {
    int heur = -1, attempt = -1, row = -1;
    return tv_NSLP2CON(&model_, &workSize, work, &heur, &attempt, &row);
  }
  void expect_optimum() {
    double x[2] = {0, 0};
    ASSERT_EQ(QVgetPrimalSolution(model_, x), 0);
    EXPECT_NEAR(x[0], 2.0, 1e-6);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_EQ(model_->sol->model_status, QV_STATUS_LOCAL_OPTIMUM);
  }
};

TEST_F(ConoptLinkTest, ModelIsHandedOverInOneBasedNumbering) {
  // One open bound on each side makes the replacement of 1e30 by 1e20 visible in both signs.
  load({-kInf, 0}, {10, kInf});
  // The routines take the address of a model pointer as their last argument, as the solver would
  // pass it back.
  QuorvModel* handle = model_;
  int ints[kCompInts];
  double reals[kCompReals];
  ASSERT_EQ(conopt_cb_sizes(ints, reals, &handle), 0);
  // Two columns; the objective and one row; entries: x0 and x1 in both.
  const int wantInts[] = {2, 2, 4, 3, 1, -1, 1, 20000, 10, 1, 1, 0, 0, 0, 1, 1, 0, 2};
  for (size_t k = 0; k < sizeof wantInts / sizeof wantInts[0]; ++k)
    EXPECT_EQ(ints[k], wantInts[k]) << "int " << k;
  EXPECT_EQ(ints[30], 1);
  EXPECT_EQ(ints[31], 1);
  EXPECT_EQ(reals[0], 1e20);
  EXPECT_EQ(reals[1], -1e20);
  EXPECT_EQ(reals[2], 1e21);

  // The 7s here and below are markers: a 0 found afterwards was written by the routine and is not
  // left over from the set-up.
  std::vector<double> lower(2), curr(2), upper(2), rhs(2), rowValue(2, 7.0);
  std::vector<int> vsta(2, 7), type(2), rowStatus(2, 7), colsta(3), rowno(4), nlflag(4);
  std::vector<double> value(4);
  ASSERT_EQ(conopt_cb_readmatrix(lower.data(), curr.data(), upper.data(), vsta.data(), type.data(),
                                 rhs.data(), rowValue.data(), rowStatus.data(), colsta.data(),
                                 rowno.data(), value.data(), nlflag.data(), &handle),
            0);
  EXPECT_EQ(lower, (std::vector<double>{-1e20, 0}));
  EXPECT_EQ(upper, (std::vector<double>{10, 1e20}));
  // Column j's entries run from colsta[j] up to, but not including, the next start: 1 to 2 for x0,
  // 3 to 4 for x1. The last element is one past the end, hence three starts for two columns.
  EXPECT_EQ(colsta, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(rowno, (std::vector<int>{1, 2, 1, 2}));
  // Only x0 in the objective is nonlinear, through its square; 2 x1 and both entries of the row
  // are linear.
  EXPECT_EQ(nlflag, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(vsta, (std::vector<int>{0, 0}));
  EXPECT_EQ(rowValue, (std::vector<double>{0, 0}));
  EXPECT_EQ(rowStatus, (std::vector<int>{0, 0}));
  // The objective row has type 3, the 'G' row type 1.
  EXPECT_EQ(type, (std::vector<int>{3, 1}));

  // Row 1 is the objective, row 2 the model's first row.
  const double x[] = {4, 1};
  const int cols[] = {1, 2};
  double g = 0.0, jac[2] = {0, 0};
  // Mode 3 asks for the value and the derivatives in one call.
  int errors = 0, mode = 3, newPoint = 1, n = 2, nj = 1, row = 1;
  ASSERT_EQ(conopt_cb_fdeval(x, &g, jac, &row, cols, &mode, &errors, &newPoint, &n, &nj, &handle),
            0);
  EXPECT_EQ(errors, 0);
  // At (4, 1) the square gives (4 - 1)^2 = 9 and the linear term 2 * 1 = 2, so the value covers
  // the linear part too.
  EXPECT_NEAR(g, 9.0 + 2.0, 1e-12);
  // The derivative for x0 is 2 * (4 - 1) = 6.
  EXPECT_NEAR(jac[0], 6.0, 1e-5);

  int echo = 0, column = 1;
  double lo = 0, cur = 0, up = 0;
  ASSERT_EQ(conopt_cb_column_data(&column, &echo, &lo, &cur, &up, &handle), 0);
  EXPECT_EQ(echo, 1);
  // This routine reports the model's own bound, -1e30, where the matrix above had -1e20.
  EXPECT_EQ(lo, -kInf);
  EXPECT_EQ(up, 10);
  int count = 0, unused = 0;
  ASSERT_EQ(conopt_cb_column_count(&unused, &count, &handle), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(ConoptLinkTest, OptionWalkHandsOutTwelveOptionsWithoutScaling) {
  load();
  QuorvModel* handle = model_;
  const char* want[] = {"LFSTAL", "LSPOST", "RTREDG", "LSESLP", "LSANRM", "LSTCRS",
                        "RTOBJR", "RTNWMA", "RTNWMI", "LFILOG", "RTMAXJ", "RTMAXV"};
  // The second pass shows that the walk starts over once it has handed out its blank name.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : want) {
      // Eight characters padded with blanks, plus the terminating zero that the comparison as a
      // string relies on.
      char got[9];
      double r = 0;
      int i = 0, l = 0;
      ASSERT_EQ(conopt_cb_option(got, &r, &i, &l, &handle), 0);
      std::string padded(name);
      padded.resize(8, ' ');
      EXPECT_EQ(std::string(got), padded) << "pass " << pass;
      if (std::strcmp(name, "RTNWMA") == 0) {
        // Follows the model's feasibility tolerance: a tolerance of 1e-6 would give 1e-5.
        EXPECT_DOUBLE_EQ(r, 10 * model_->NLPPam->NLP_FEASTOL);
      }
      if (std::strcmp(name, "LFILOG") == 0) {
        EXPECT_EQ(i, 1);
      }
    }
    // After the twelfth option a name of eight blanks marks the end of the list.
    char blank[9];
    double r = 0;
    int i = 0, l = 0;
    ASSERT_EQ(conopt_cb_option(blank, &r, &i, &l, &handle), 0);
    EXPECT_EQ(std::string(blank), "        ");
  }
}

TEST_F(ConoptLinkTest, ProgressLinesHaveNoPhaseColumn) {
  load();
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, log_into, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_PRINTLEVEL, 1), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  expect_optimum();
  // The header is compared blank for blank, so a change in column widths fails here too.
  EXPECT_NE(log.find("\n Iter    ninf   objval             suminf             rgmax "),
            std::string::npos)
      << log;
  // The other link's header has " Iter phase"; finding no "phase" shows that its lines were not
  // used.
  EXPECT_EQ(log.find("phase"), std::string::npos);
}

// The link's own work array sits in the model's slot while the solver runs
// and is gone after; a host's array is used as it is, with no array of the
// link's own.
TEST_F(ConoptLinkTest, WorkArrayIsTheLinksOwnOnlyDuringTheSolveOrTheHosts) {
  load();
  install_conopt2(host_status, host_solution);
  // Size 0 with a null array makes the link provide its own work array.
  ASSERT_EQ(host_solve(0, nullptr), 0);
  expect_optimum();
  // Stops the test if the host was never called, since back() on an empty vector is undefined.
  ASSERT_FALSE(g_host.slotFilled.empty());
  EXPECT_TRUE(g_host.slotFilled.back());
  EXPECT_EQ(model_->conoptWork, nullptr);
  EXPECT_EQ(model_->conoptWorkSize, 0);
  EXPECT_EQ(model_->conoptRestart, 0);

  // Without this, back() below could still show the first solve's entry.
  g_host.slotFilled.clear();
  std::vector<double> hostWork(5000, 0.0);
  ASSERT_EQ(host_solve(5000, hostWork.data()), 0);
  expect_optimum();
  ASSERT_FALSE(g_host.slotFilled.empty());
  // The host's array goes to the solver without passing through the model's slot, so the slot is
  // empty even during the solve.
  EXPECT_FALSE(g_host.slotFilled.back());
  EXPECT_EQ(model_->conoptWork, nullptr);
}

TEST_F(ConoptLinkTest, HostRoutinesSeeEachReportBeforeTheLibrary) {
  load();
  int userData = 0;
  // Installs the routine already in place again, changing only its data pointer. It has to follow
  // load(), which sets up the model's evaluation.
  ASSERT_EQ(QVsetFDECallback(model_, model_->fdeFunc, &userData), 0);
  install_conopt2(host_status, host_solution);
  ASSERT_EQ(host_solve(0, nullptr), 0);
  expect_optimum();
  // Guards the index size() - 2 below, which would wrap around for fewer than two calls.
  ASSERT_GE(g_host.calls.size(), 2u);
  // Only the last two calls are checked, as earlier reports may come before them: the status
  // first, then the solution.
  EXPECT_EQ(g_host.calls[g_host.calls.size() - 2], "status 2");
  EXPECT_EQ(g_host.calls.back(), "solution");
  // The model's status is still unknown here although expect_optimum found a local optimum after
  // the solve, so the host was called before the library stored it.
  EXPECT_EQ(g_host.statusSeen.back(), QV_STATUS_UNKNOWN);
  // The pointer set with the derivative callback is the one the host's status routine receives.
  EXPECT_EQ(g_host.userData, &userData);
  EXPECT_EQ(g_host.columns, 2);
  EXPECT_EQ(g_host.rows, 2);

  // Switched off, the library alone handles the reports.
  install_conopt2(nullptr, nullptr);
  g_host.calls.clear();
  ASSERT_EQ(host_solve(0, nullptr), 0);
  expect_optimum();
  EXPECT_TRUE(g_host.calls.empty());
}

TEST_F(ConoptLinkTest, HostSolveRefusesAMissingModelAndRunsTheLinkItsVersionNames) {
  int size = 0, heur = 0, attempt = 0, row = 0;
  // A null address and the address of a null model are separate cases with the same code.
  QuorvModel* none = nullptr;
  EXPECT_EQ(tv_NSLP2CON(nullptr, &size, nullptr, &heur, &attempt, &row), 2010);
  EXPECT_EQ(tv_NSLP2CON(&none, &size, nullptr, &heur, &attempt, &row), 2010);

  load();
  // Replaces the version 2 set by load().
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_CONOPT_VER, 3), 0);
  install_conopt2(host_status, host_solution);
  // The current link ignores the work arguments and the host routines.
  ASSERT_EQ(host_solve(5000, nullptr), 0);
  // The call above claimed 5000 doubles but gave a null array; reaching the optimum shows that
  // neither was needed.
  expect_optimum();
  EXPECT_TRUE(g_host.calls.empty());
}

// An invalid row type is a fault of the model handed over: the solve ends
// with the internal-error code and the reasons in the log.
TEST_F(ConoptLinkTest, InvalidRowTypeEndsTheSolveWithItsReasonsLogged) {
  load();
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, log_into, &log), 0);
  // Written straight into the loaded model, so the bad type is met only when the solve hands the
  // rows over.
  model_->rowTypes[0] = 'X';
  int heur = 0, attempt = 0, row = 0;
  EXPECT_EQ(conopt_solve(model_, 0, nullptr, &heur, &attempt, &row), 2015);
  EXPECT_NE(log.find("\n fault in model in call from CONOPT\n not a valid row type\n Contact "
                     "your system provider"),
            std::string::npos)
      << log;
  // The slot must be empty after a failed solve as well.
  EXPECT_EQ(model_->conoptWork, nullptr);
  // Restored so that the tear-down meets the model as it was loaded.
  model_->rowTypes[0] = 'G';
}

TEST(ConoptHost, RecordTakesItsValuesInTheHostsWordOrder) {
  void* record[32];
  // Each word first points at itself, so a word the call leaves alone can be told from one it
  // sets.
  for (int k = 0; k < 32; ++k) record[k] = &record[k];
  // Only the addresses are used; the values are never read.
  int v[29];
  tv_CSETPTR(record, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
             &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19],
             &v[20], &v[21], &v[22], &v[23], &v[24], &v[25], &v[26], &v[27], &v[28]);
  // Entry k is the word that takes value k. The order breaks at value 22, which goes to word 2,
  // and at the end, where values 27 and 28 go to words 31 and 30.
  const int word[29] = {0,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                        16, 17, 18, 19, 20, 21, 22, 2,  23, 24, 25, 26, 31, 30};
  for (int k = 0; k < 29; ++k) EXPECT_EQ(record[word[k]], &v[k]) << "value " << k;
  // The 29 values fill 29 of the 32 words; these three must keep their self-pointers.
  for (int w : {27, 28, 29}) EXPECT_EQ(record[w], &record[w]) << "word " << w;
  // A missing record is left alone.
  tv_CSETPTR(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr);
  // Nothing is checked afterwards; the call only has to return.
  install_conopt(1, 2, 3);
}

}  // namespace
