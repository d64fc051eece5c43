// The MIP search's LP solve through its door (bnb/search/search_lp.h): the
// solve QVoptimize gives a model in the search, and no route around the
// frame of the model's class when the search solves with its flag off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/search/search_lp.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

int collect_log(QuorvModel*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

// Two independent blocks, named so that the decomposition can place their
// solutions: min -x0 - 2 x1 - x2 - 3 x3 with r0: x0 + x1 <= 4 and
// r1: x2 + x3 <= 6, 0 <= x <= 5. Optimum -24 at x = (0, 4, 1, 5).
class SearchLpTest : public ::testing::Test {
 protected:
  struct Outcome {
    int rc = -1;
    int status = -1;
    double objective = 0.0;
    std::vector<double> x = std::vector<double>(4, 0.0);
    int simIter = -1;
    std::string log;
  };

  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* load() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return nullptr;
    const double c[] = {-1, -2, -1, -3};
    const double b[] = {4, 6};
    const int starts[] = {0, 1, 2, 3, 4};
    const int rows[] = {0, 0, 1, 1};
    const double a[] = {1, 1, 1, 1};
    const double lo[] = {0, 0, 0, 0};
    const double up[] = {5, 5, 5, 5};
    EXPECT_EQ(QVloadLPData(m, 2, 4, 1, 0.0, c, b, "LL", 4, starts, nullptr, a, rows, lo, up), 0);
    std::string cn[] = {"x0", "x1", "x2", "x3"}, rn[] = {"r0", "r1"};
    char* cp[] = {cn[0].data(), cn[1].data(), cn[2].data(), cn[3].data()};
    char* rp[] = {rn[0].data(), rn[1].data()};
    EXPECT_EQ(QVloadNameData(m, "blocks", nullptr, nullptr, nullptr, nullptr, rp, cp, nullptr), 0);
    return m;
  }

  // A fresh model solved by `method` with the search's flag as given, once
  // through QVoptimize and once through the door.
  Outcome solve(bool door, int method, int mipActive, int decomposition) {
    Outcome o;
    QuorvModel* m = load();
    if (m == nullptr) return o;
    EXPECT_EQ(QVsetModelLogfunc(m, collect_log, &o.log), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_DECOMPOSITION_TYPE, decomposition), 0);
    m->LPPam->mipActive = mipActive;
    o.rc = door ? SearchLp(m).solve(method) : QVoptimize(m, method, nullptr);
    m->LPPam->mipActive = 0;
    EXPECT_EQ(QVgetSolutionStatus(m, &o.status), 0);
    EXPECT_EQ(QVgetObjective(m, &o.objective), 0);
    EXPECT_EQ(QVgetPrimalSolution(m, o.x.data()), 0);
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_SIM_ITER, &o.simIter), 0);
    EXPECT_EQ(QVdeleteModel(&m), 0);
    return o;
  }

  QuorvEnv* env_ = nullptr;
};

// In the search, the door's solve is QVoptimize's to the last bit, by
// either simplex.
TEST_F(SearchLpTest, InTheSearchTheDoorSolvesAsQVoptimize) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    const Outcome given = solve(false, method, 1, 1);
    const Outcome door = solve(true, method, 1, 1);
    ASSERT_EQ(given.rc, 0);
    EXPECT_EQ(given.status, QV_STATUS_OPTIMUM);
    EXPECT_DOUBLE_EQ(given.objective, -24.0);
    EXPECT_EQ(door.rc, given.rc);
    EXPECT_EQ(door.status, given.status);
    EXPECT_EQ(door.objective, given.objective);
    EXPECT_EQ(door.x, given.x);
    EXPECT_EQ(door.simIter, given.simIter);
    EXPECT_EQ(door.log, given.log);
  }
}

// With the search's flag off (its re-solve that lets the simplex switch
// method), QVoptimize would split the working model into its blocks; the
// door solves the relaxation whole.
TEST_F(SearchLpTest, TheDoorTakesNoDecomposition) {
  const Outcome given = solve(false, 0, 0, 2);
  const Outcome door = solve(true, 0, 0, 2);
  ASSERT_EQ(given.rc, 0);
  ASSERT_EQ(door.rc, 0);
  EXPECT_NE(given.log.find("\n\nSolving subproblem 2\n"), std::string::npos) << given.log;
  EXPECT_EQ(door.log.find("Solving subproblem"), std::string::npos) << door.log;
  EXPECT_EQ(door.status, QV_STATUS_OPTIMUM);
  EXPECT_DOUBLE_EQ(door.objective, -24.0);
  EXPECT_DOUBLE_EQ(door.objective, given.objective);
}

}  // namespace
