// Solution queries on hand-filled solution records: the refusals, the copies
// and their lengths, arrays a solver did not make, the solution types, the
// summaries, the MIP incumbent with its duals computed once, and the sets of
// the analyses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/query_links.h"
#include "clib/base/query_solution.h"
#include "clib/base/spx_params.h"

namespace {

// Marks output entries no query has written: no expected value is -99, so an entry still holding
// it was left alone.
constexpr double FILL = -99.0;

// Each test gets its own environment and model from a fresh fixture object, so flags and records
// changed by one test do not reach the next. Only the hook for the MIP dual solver lives outside
// the model, which is why TearDown resets it.
class SolutionTest : public ::testing::Test {
 protected:
  static constexpr int ROWS = 2;
  static constexpr int COLS = 3;

  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 2, 3};
    const double b[] = {4, 5};
    // Column starts have one more entry than there are columns. Column 0 owns entries 0 and 1
    // (rows 0 and 1), column 1 owns entry 2 (row 0) and column 2 owns entry 3 (row 1), so row 0
    // reads x0 + 3 x1 and row 1 reads 2 x0 + 4 x2.
    const int starts[] = {0, 2, 3, 4};
    const int rows[] = {0, 1, 0, 1};
    const double a[] = {1, 2, 3, 4};
    ASSERT_EQ(QVloadLPData(model_, ROWS, COLS, 1, 0.0, c, b, "LG", 4, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
  }
  void TearDown() override {
    query_links_set_mip_dual_solver(nullptr);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  // A solved LP: values i + 0.1 × kind, statuses of an optimal basic solve.
  LpSolution& solve() {
    // EXPECT rather than ASSERT, because the fatal macros need a function returning void. Calling
    // this again rewrites the arrays, pobj and the four statuses below, but not loadState,
    // queryState or any other field a test has set.
    EXPECT_EQ(model_ensure_solution(model_), 0);
    LpSolution& s = *model_->sol;
    // Each array starts at its own multiple of ten, so the first value of a copy tells which array
    // it came from: 10 is x, 30 is ipmX, 50 is duals, 80 is ipmSlacks.
    for (int j = 0; j < COLS; ++j) {
      s.x[j] = 10 + j;
      s.redcosts[j] = 20 + j;
      s.ipmX[j] = 30 + j;
      s.ipmRedcosts[j] = 40 + j;
      // Column statuses run -1, -2, -3 and row statuses 0, 1, so a swap of the two basis halves
      // shows.
      s.colBasis[j] = -1 - j;
    }
    for (int i = 0; i < ROWS; ++i) {
      s.duals[i] = 50 + i;
      s.slacks[i] = 60 + i;
      s.ipmDuals[i] = 70 + i;
      s.ipmSlacks[i] = 80 + i;
      s.rowBasis[i] = i;
    }
    s.pobj = 1.25;
    s.model_status = QV_STATUS_OPTIMUM;
    s.primalStatus = QV_STATUS_OPTIMUM;
    s.dualStatus = QV_STATUS_OPTIMUM;
    s.basicStatus = QV_STATUS_OPTIMUM;
    return s;
  }

  // A MIP incumbent with values 1, 2, 3.
  MipSolution& incumbent() {
    EXPECT_EQ(model_ensure_mip_solution(model_), 0);
    MipSolution& s = *model_->mipsol;
    for (int j = 0; j < COLS; ++j) s.x[j] = 1 + j;
    s.MIPobjval = 6.5;
    s.MIPstatus = QV_STATUS_OPTIMUM;
    return s;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// The vector queries of the continuous solution, with the entries each copies.
struct VectorQuery {
  const char* name;
  std::function<int(QuorvModel*, double*)> call;
  int length;
  // The value solve() puts at index 0; entry k is expected to be first + k.
  double first;
};

// The lengths follow the model's shape, 3 for a value per column and 2 for a value per row, and
// have to change together with COLS, ROWS and the bases used in solve().
std::vector<VectorQuery> vector_queries() {
  return {
      {"primal", QVgetPrimalSolution, 3, 10},
      {"dual", QVgetDualSolution, 2, 50},
      {"slacks", QVgetSlacks, 2, 60},
      {"redcosts", QVgetReducedCosts, 3, 20},
  };
}

TEST_F(SolutionTest, CopiesTheContinuousSolution) {
  solve();
  for (const VectorQuery& q : vector_queries()) {
    // Five entries are more than any of the queries fills, which leaves room to see an overrun:
    // the duals must give 50, 51 and then three untouched entries.
    std::vector<double> out(5, FILL);
    EXPECT_EQ(q.call(model_, out.data()), 0) << q.name;
    for (int k = 0; k < q.length; ++k) EXPECT_EQ(out[k], q.first + k) << q.name;
    for (int k = q.length; k < 5; ++k) EXPECT_EQ(out[k], FILL) << q.name << " wrote past its end";
  }
  double obj = 0;
  EXPECT_EQ(QVgetObjective(model_, &obj), 0);
  EXPECT_EQ(obj, 1.25);
  int status = 0;
  EXPECT_EQ(QVgetSolutionStatus(model_, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
}

// The common refusal, state by state, for every query of the continuous
// solution; the objective skips the primal-status test and the status query
// makes only the null, blocked and no-record tests.
TEST_F(SolutionTest, RefusalsOfTheContinuousSolution) {
  // One way to spoil a solved model, with the code expected from each group of queries. `vectors`
  // also covers the cone reduced costs and solution type 11.
  struct State {
    const char* what;
    std::function<void(QuorvModel*)> apply;
    int vectors, objective, status;
  };
  const State states[] = {
      {"solved", [](QuorvModel*) {}, 0, 0, 0},
      {"infeasible or unbounded",
       [](QuorvModel* m) { m->sol->model_status = QV_STATUS_INFEASIBLE_OR_UNBOUNDED; }, 2009,
       2009, 0},
      {"no primal solution", [](QuorvModel* m) { m->sol->primalStatus = QV_STATUS_UNLOADED; },
       2009, 0, 0},
      {"no data", [](QuorvModel* m) { m->loadState = QV_STATUS_UNLOADED; }, 2009, 2009, 0},
      {"queries blocked", [](QuorvModel* m) { m->queryState = -1; }, 2009, 2009, 2009},
  };
  for (const State& st : states) {
    solve();
    // solve() repairs the statuses a previous state changed in the record, but these two fields
    // belong to the model. Without the reset, the "no data" state would carry over into the one
    // after it.
    model_->loadState = QV_STATUS_LOADED;
    model_->queryState = 0;
    st.apply(model_);
    double out[5];
    for (const VectorQuery& q : vector_queries())
      EXPECT_EQ(q.call(model_, out), st.vectors) << st.what << ", " << q.name;
    EXPECT_EQ(QVgetReducedCostsCone(model_, out), st.vectors) << st.what;
    EXPECT_EQ(QVgetSolution(model_, 11, out), st.vectors) << st.what;
    EXPECT_EQ(QVgetObjective(model_, out), st.objective) << st.what;
    int status = 0;
    EXPECT_EQ(QVgetSolutionStatus(model_, &status), st.status) << st.what;
  }
  model_->loadState = QV_STATUS_LOADED;
  model_->queryState = 0;
}

// Neither solve() nor incumbent() is called, so the model has no record of either kind, and no
// analysis record either. One buffer can stand in for several outputs here because only the return
// codes are checked.
TEST_F(SolutionTest, WithoutASolveEveryQueryRefuses) {
  double d[5];
  int n[5];
  for (const VectorQuery& q : vector_queries()) EXPECT_EQ(q.call(model_, d), 2009) << q.name;
  EXPECT_EQ(QVgetObjective(model_, d), 2009);
  EXPECT_EQ(QVgetReducedCostsCone(model_, d), 2009);
  EXPECT_EQ(QVgetSolutionStatus(model_, n), 2009);
  EXPECT_EQ(QVgetBasis(model_, n, n), 2009);
  EXPECT_EQ(QVgetErrorRowIndex(model_, n), 2009);
  EXPECT_EQ(QVgetSolution(model_, 11, d), 2009);
  EXPECT_EQ(QVgetSolutionInfo(model_, n, n, n, n, n, n, n, n, d, d, d, d), 2009);
  EXPECT_EQ(QVgetMIPSolution(model_, d, d), 2009);
  EXPECT_EQ(QVgetMIPPrimalSolution(model_, d), 2009);
  EXPECT_EQ(QVgetMIPSolutionStatus(model_, n), 2009);
  EXPECT_EQ(QVgetMIPDualSolution(model_, d), 2009);
  EXPECT_EQ(QVgetMIPReducedCosts(model_, d), 2009);
  EXPECT_EQ(QVgetMIPBasis(model_, n, n), 2009);
  EXPECT_EQ(QVgetIIS(model_, n, n, n, n, n, n, n), 2009);
  EXPECT_EQ(QVgetIUS(model_, n, n, n), 2009);
  EXPECT_EQ(QVgetCurrentMIPSolutionInfo(model_, n, d, d, n, n, n, n, n, n, n, n, n, n, n, n, n,
                                        n, n, n, n, n, n, n, n, n),
            2009);
}

TEST_F(SolutionTest, NullArgumentsGive2010) {
  // With a solved record in place, the 2010 for a null output of a continuous query cannot be
  // confused with the 2009 for a missing solution.
  solve();
  double d[5];
  int n[5];
  for (const VectorQuery& q : vector_queries()) {
    EXPECT_EQ(q.call(nullptr, d), 2010) << q.name;
    EXPECT_EQ(q.call(model_, nullptr), 2010) << q.name;
  }
  EXPECT_EQ(QVgetObjective(model_, nullptr), 2010);
  EXPECT_EQ(QVgetSolutionStatus(model_, nullptr), 2010);
  EXPECT_EQ(QVgetBasis(nullptr, n, n), 2010);
  EXPECT_EQ(QVgetSolution(model_, 11, nullptr), 2010);
  EXPECT_EQ(QVgetSolution(nullptr, 11, d), 2010);
  // No incumbent exists here, so 2010 instead of 2009 shows that the null test comes before the
  // test for a record.
  EXPECT_EQ(QVgetMIPPrimalSolution(model_, nullptr), 2010);
  EXPECT_EQ(QVgetMIPBasis(model_, nullptr, nullptr), 2010);
  EXPECT_EQ(QVgetIIS(nullptr, n, n, n, n, n, n, n), 2010);
  EXPECT_EQ(QVgetIUS(nullptr, n, n, n), 2010);
  EXPECT_EQ(QVgetSolutionInfo(nullptr, n, n, n, n, n, n, n, n, d, d, d, d), 2010);
}

// A record whose arrays are missing or shorter than the model (rows or
// columns added after the solve) is refused, never read.
TEST_F(SolutionTest, ArraysTheSolverDidNotMakeAreNotRead) {
  LpSolution& s = solve();
  double out[8];
  // The pointers are kept so that each array can be put back after its check; otherwise a later
  // refusal could come from an array removed earlier, and the record would not leave the test as
  // it was made.
  double* slacks = s.slacks;
  double* duals = s.duals;
  double* x = s.x;
  double* redcosts = s.redcosts;
  s.duals = nullptr;
  EXPECT_EQ(QVgetDualSolution(model_, out), 2009);
  s.slacks = nullptr;
  EXPECT_EQ(QVgetSlacks(model_, out), 2009);
  s.slacks = slacks;
  s.duals = duals;
  s.x = nullptr;
  EXPECT_EQ(QVgetPrimalSolution(model_, out), 2009);
  s.x = x;
  s.redcosts = nullptr;
  EXPECT_EQ(QVgetReducedCosts(model_, out), 2009);
  // Without cones this query would answer with zeros, yet it still refuses when the plain reduced
  // costs are missing.
  EXPECT_EQ(QVgetReducedCostsCone(model_, out), 2009);
  s.redcosts = redcosts;

  const int32_t colCap = s.colCap;
  const int32_t rowCap = s.rowCap;
  // The arrays are all present again; only their stated room is one short, 2 for 3 columns and 1
  // for 2 rows, so the refusals below come from the capacity test alone.
  s.colCap = COLS - 1;
  s.rowCap = ROWS - 1;
  EXPECT_EQ(QVgetPrimalSolution(model_, out), 2009);
  EXPECT_EQ(QVgetReducedCosts(model_, out), 2009);
  EXPECT_EQ(QVgetDualSolution(model_, out), 2009);
  EXPECT_EQ(QVgetSlacks(model_, out), 2009);
  for (int type = 11; type <= 18; ++type) {
    // Types 15 to 18 are available when ipmSol is set, and types 11 to 14 only when it is not.
    // Switching it per type keeps the 2009 from meaning merely that the type is unavailable.
    model_->LPPam->ipmSol = type >= 15;
    EXPECT_EQ(QVgetSolution(model_, type, out), 2009) << type;
  }
  model_->LPPam->ipmSol = 0;
  int cols[4], rows[4];
  // Asking for one half of the basis at a time tests colCap and rowCap separately.
  EXPECT_EQ(QVgetBasis(model_, cols, nullptr), 2009);
  EXPECT_EQ(QVgetBasis(model_, nullptr, rows), 2009);
  s.colCap = colCap;
  s.rowCap = rowCap;
}

// While the branch-and-bound runs on the model, the dual row vector is sized
// by the model's rows and the pool's cut rows; the slacks by the model's rows.
TEST_F(SolutionTest, RowVectorsDuringTheMipSearch) {
  solve();
  model_->LPPam->mipActive = 1;
  std::vector<double> out(5, FILL);
  // The count depends on the cut pool, so the test takes it from the library. It must stay below
  // 5, the size of `out`, for the check of out[rows] to be inside the buffer.
  int32_t rows = query_solution_rows(model_);
  EXPECT_GE(rows, ROWS);
  EXPECT_EQ(QVgetDualSolution(model_, out.data()), 0);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[ROWS - 1], 50 + ROWS - 1);
  EXPECT_EQ(out[rows], FILL);
  std::fill(out.begin(), out.end(), FILL);
  EXPECT_EQ(QVgetSlacks(model_, out.data()), 0);
  // The slacks end at the model's own 2 rows whatever query_solution_rows returned.
  EXPECT_EQ(out[ROWS], FILL);
  model_->LPPam->mipActive = 0;
}

TEST_F(SolutionTest, ConeReducedCosts) {
  LpSolution& s = solve();
  std::vector<double> out(COLS, FILL);
  // With no cones the query writes zeros over the fill values; it does not leave the output alone
  // or copy the plain reduced costs, which start at 20.
  EXPECT_EQ(QVgetReducedCostsCone(model_, out.data()), 0);
  EXPECT_EQ(out, std::vector<double>(COLS, 0.0));
  // Cones added after the solve: the record has no cone reduced costs.
  model_->numCones = 1;
  // Stops the test if the array exists already, since the refusal on the next line would then have
  // nothing to do with its absence.
  ASSERT_EQ(s.coneRedcosts, nullptr);
  EXPECT_EQ(QVgetReducedCostsCone(model_, out.data()), 2009);
  // Resizing with numCones at 1 creates the missing array. Only entry 1 is set afterwards, so the
  // zeros expected around 7.5 also show that new entries start at zero.
  ASSERT_EQ(model_resize_solution(model_), 0);
  ASSERT_NE(model_->sol->coneRedcosts, nullptr);
  model_->sol->coneRedcosts[1] = 7.5;
  EXPECT_EQ(QVgetReducedCostsCone(model_, out.data()), 0);
  EXPECT_EQ(out, (std::vector<double>{0.0, 7.5, 0.0}));
  model_->numCones = 0;
}

TEST_F(SolutionTest, Basis) {
  LpSolution& s = solve();
  // Each buffer has one entry more than the basis half it receives; the 9 at the end must survive.
  int cols[COLS + 1] = {9, 9, 9, 9};
  int rows[ROWS + 1] = {9, 9, 9};
  EXPECT_EQ(QVgetBasis(model_, cols, rows), 0);
  EXPECT_EQ(std::vector<int>(cols, cols + 4), (std::vector<int>{-1, -2, -3, 9}));
  EXPECT_EQ(std::vector<int>(rows, rows + 3), (std::vector<int>{0, 1, 9}));
  // Both outputs are optional here, unlike in QVgetMIPBasis, which answers 2010 when both are
  // null.
  EXPECT_EQ(QVgetBasis(model_, nullptr, nullptr), 0);
  // A missing row basis refuses before the columns are written.
  int32_t* rowBasis = s.rowBasis;
  s.rowBasis = nullptr;
  int fresh[COLS] = {5, 5, 5};
  EXPECT_EQ(QVgetBasis(model_, fresh, rows), 2009);
  EXPECT_EQ(fresh[0], 5);
  // The row basis is still missing, but only the halves asked for are required, so the columns
  // alone can be read.
  EXPECT_EQ(QVgetBasis(model_, fresh, nullptr), 0);
  s.rowBasis = rowBasis;
  // Both arrays are back in place, so this refusal comes from the status of the basic solution
  // alone.
  s.basicStatus = QV_STATUS_UNLOADED;
  EXPECT_EQ(QVgetBasis(model_, cols, rows), 2009);
}

// The error row is readable after a solver error, also once the failed load
// that caused it has left the model without data.
TEST_F(SolutionTest, ErrorRowIndex) {
  LpSolution& s = solve();
  s.errorRow = 1;
  int row = -5;
  // errorRow is already 1, but the record's model_status still says optimum. The status decides
  // whether the field may be read, not the field's value.
  EXPECT_EQ(QVgetErrorRowIndex(model_, &row), 2009);
  s.model_status = QV_STATUS_SOLVER_ERROR;
  EXPECT_EQ(QVgetErrorRowIndex(model_, &row), 0);
  EXPECT_EQ(row, 1);
  s.primalStatus = QV_STATUS_UNLOADED;
  model_->loadState = QV_STATUS_UNLOADED;
  // -1 is handed out as an ordinary value with code 0. The start value -5 of `row` differs from
  // both expected answers, so a call that wrote nothing would show.
  s.errorRow = -1;
  EXPECT_EQ(QVgetErrorRowIndex(model_, &row), 0);
  EXPECT_EQ(row, -1);
  // The blocked test still applies, although the primal status and the load state are ignored for
  // this query.
  model_->queryState = -1;
  EXPECT_EQ(QVgetErrorRowIndex(model_, &row), 2009);
  model_->queryState = 0;
  model_->loadState = QV_STATUS_LOADED;
}

// The eight solution types: which are available and where each reads from.
TEST_F(SolutionTest, SolutionTypes) {
  LpSolution& s = solve();
  // ipmSol and qc go into the model, basic and ipm into the two statuses of the record. For a
  // refused type the length is 0, so all five output entries must still hold the fill value.
  struct Case {
    const char* what;
    int ipmSol;
    int32_t qc;
    int32_t basic;
    int32_t ipm;
    int type;
    int code;
    int length;
    double first;
  };
  // Types 11 to 14 are x, duals, slacks and reduced costs of the basic solution, and 15 to 18 the
  // same four of the interior one. An interior solution kept beside the basic one is read from the
  // ipm arrays, so type 15 starts at 30. With ipmSol set, or with quadratic nonzeros, it is read
  // from the main arrays and starts at 10, even when ipmStatus is 13. Types 10 and 19 are tried
  // with both solutions present, so only the number can cause their refusal.
  const Case cases[] = {
      {"basic x", 0, 0, 2, 13, 11, 0, 3, 10},
      {"basic duals", 0, 0, 2, 13, 12, 0, 2, 50},
      {"basic slacks", 0, 0, 2, 13, 13, 0, 2, 60},
      {"basic redcosts", 0, 0, 2, 13, 14, 0, 3, 20},
      {"no interior solution", 0, 0, 2, 13, 15, 2009, 0, 0},
      {"kept before crossover", 0, 0, 2, 2, 15, 0, 3, 30},
      {"kept duals", 0, 0, 2, 2, 16, 0, 2, 70},
      {"kept slacks", 0, 0, 2, 2, 17, 0, 2, 80},
      {"kept redcosts", 0, 0, 2, 2, 18, 0, 3, 40},
      {"IPMSOL: main x", 1, 0, 2, 13, 15, 0, 3, 10},
      {"IPMSOL: main duals", 1, 0, 2, 2, 16, 0, 2, 50},
      {"IPMSOL: no basic solution", 1, 0, 2, 2, 11, 2009, 0, 0},
      {"quadratic: main redcosts", 0, 5, 2, 13, 18, 0, 3, 20},
      {"no basis", 0, 0, 13, 2, 11, 2009, 0, 0},
      {"unknown type", 0, 0, 2, 2, 10, 2009, 0, 0},
      {"unknown type", 0, 0, 2, 2, 19, 2009, 0, 0},
  };
  for (const Case& c : cases) {
    model_->LPPam->ipmSol = c.ipmSol;
    model_->numQcNonzeros = c.qc;
    s.basicStatus = c.basic;
    s.ipmStatus = c.ipm;
    std::vector<double> out(5, FILL);
    EXPECT_EQ(QVgetSolution(model_, c.type, out.data()), c.code) << c.what;
    for (int k = 0; k < c.length; ++k) EXPECT_EQ(out[k], c.first + k) << c.what;
    for (int k = c.length; k < 5; ++k) EXPECT_EQ(out[k], FILL) << c.what;
  }
  model_->LPPam->ipmSol = 0;
  model_->numQcNonzeros = 0;
}

TEST_F(SolutionTest, SolutionInfo) {
  LpSolution& s = solve();
  s.method = 2;
  // Only the first of the two numbers is reported: the expected time is 4, and 600 leaves no trace
  // in it.
  s.elapsed = {4, 600};
  s.simIter = 7;
  s.barIter = 8;
  s.nlpIter = 9;
  // The dual and basic statuses differ from the primal one, which is reported as 2, so the ending
  // 2, 3, 5 of the integer list proves the order of the three outputs.
  s.dualStatus = 3;
  s.basicStatus = 5;
  s.dobj = 2.5;
  s.pinfeas = 3.5;
  s.dinfeas = 4.5;
  int n[8];
  double d[4];
  EXPECT_EQ(QVgetSolutionInfo(model_, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7],
                              &d[0], &d[1], &d[2], &d[3]),
            0);
  EXPECT_EQ(std::vector<int>(n, n + 8), (std::vector<int>{1, 4, 7, 8, 9, 2, 3, 5}));
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{1.25, 2.5, 3.5, 4.5}));
  // Every output may be null; the query then still returns its code.
  EXPECT_EQ(QVgetSolutionInfo(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);

  // Presolve settled the model: method -1, no iterations, statuses 13.
  s.primalStatus = QV_STATUS_UNLOADED;
  s.method = -1;
  EXPECT_EQ(QVgetSolutionInfo(model_, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7],
                              &d[0], &d[1], &d[2], &d[3]),
            0);
  // The record still holds iterations 7, 8, 9, statuses 3 and 5 and the four values from 1.25 to
  // 4.5. The query masks them all for a model settled by presolve and passes on only the elapsed
  // time.
  EXPECT_EQ(std::vector<int>(n, n + 8), (std::vector<int>{-1, 4, 0, 0, 0, 13, 13, 13}));
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{0, 0, 0, 0}));

  // The method word less 1, never below -1.
  const struct {
    int32_t primal, method;
    // `reported` counts only where code is 0. A stored method 1 gives 0, 0 gives -1, and -3 would
    // give -4 but is held at -1. Primal status 12 is accepted with method 1 and refused with
    // method 0; status 13, accepted above with method -1, is refused with method 0.
    int code, reported;
  } cases[] = {{13, 0, 2009, 0}, {14, 1, 2009, 0}, {12, 0, 2009, 0},
               {12, 1, 0, 0},    {2, 0, 0, -1},    {2, -3, 0, -1}};
  for (const auto& c : cases) {
    s.primalStatus = c.primal;
    s.method = c.method;
    EXPECT_EQ(QVgetSolutionInfo(model_, &n[0], nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              c.code)
        << c.primal << "/" << c.method;
    if (c.code == 0) {
      EXPECT_EQ(n[0], c.reported);
    }
  }
}

TEST_F(SolutionTest, MipIncumbent) {
  MipSolution& s = incumbent();
  double obj = 0;
  std::vector<double> x(4, FILL);
  EXPECT_EQ(QVgetMIPSolution(model_, &obj, x.data()), 0);
  EXPECT_EQ(obj, 6.5);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, FILL}));
  // Either output may be left out here, whereas QVgetMIPPrimalSolution answers 2010 to a null
  // output.
  EXPECT_EQ(QVgetMIPSolution(model_, nullptr, nullptr), 0);
  std::fill(x.begin(), x.end(), FILL);
  EXPECT_EQ(QVgetMIPPrimalSolution(model_, x.data()), 0);
  EXPECT_EQ(x[2], 3);
  EXPECT_EQ(query_mip_objective(model_, &obj), 0);
  // Cleared so that the 6.5 checked below must come from the second query and not be left over
  // from the first.
  obj = 0;
  EXPECT_EQ(query_mip_objective_current(model_, &obj), 0);
  EXPECT_EQ(obj, 6.5);

  const struct {
    int32_t status, incumbents, altFlag, altStatus;
    int code;
  } cases[] = {{1, 0, 0, 0, 0},  {5, 0, 0, 0, 0},  {8, 0, 0, 0, 0},  {3, 0, 0, 0, 2009},
               {12, 0, 0, 0, 2009}, {3, 2, 0, 0, 0}, {2, 0, 1, 4, 2009}, {3, 0, 1, 8, 0}};
  for (const auto& c : cases) {
    s.MIPstatus = c.status;
    s.incumbentCount = c.incumbents;
    s.altFlag = c.altFlag;
    s.altStatus = c.altStatus;
    EXPECT_EQ(QVgetMIPSolution(model_, &obj, x.data()), c.code) << c.status;
    EXPECT_EQ(QVgetMIPPrimalSolution(model_, x.data()), c.code) << c.status;
    // The first accepted record fills the caches; the later ones answer from them.
    EXPECT_EQ(QVgetMIPDualSolution(model_, x.data()), c.code) << c.status;
  }
  s.MIPstatus = 2;
  s.incumbentCount = 0;
  s.altFlag = 0;
  // The record is back at an accepted status, so the refusals below come from the blocked state
  // alone.
  model_->queryState = -1;
  EXPECT_EQ(QVgetMIPSolution(model_, &obj, x.data()), 2009);
  EXPECT_EQ(query_mip_objective(model_, &obj), 2009);
  int status = 0;
  EXPECT_EQ(QVgetMIPSolutionStatus(model_, &status), 0);  // no blocked test
  EXPECT_EQ(QVgetMIPSolutionStatus(model_, nullptr), 0);
  model_->queryState = 0;
}

// A stand-in for the re-solve at the incumbent: counts its calls and fills
// the four arrays with recognisable values, or fails with `failWith`.
struct DualSolve {
  // `run` is installed as a plain function with no object behind it, so the counter and the
  // failure code are static. They outlive a test, and each test that uses them sets both first.
  static int calls;
  static int failWith;
  static int run(QuorvModel* m, double* primal, double* duals, double* redcosts, int* colStatus,
                 int* rowStatus) {
    ++calls;
    // The re-solve is asked for no primal values, only for duals, reduced costs and the two halves
    // of the basis.
    EXPECT_EQ(primal, nullptr);
    // Failing calls are counted too, but write nothing.
    if (failWith != 0) return failWith;
    for (int i = 0; i < m->numRows; ++i) {
      duals[i] = 100 + i;
      rowStatus[i] = i;
    }
    for (int j = 0; j < m->numCols; ++j) {
      redcosts[j] = 200 + j;
      colStatus[j] = -1 - j;
    }
    return 0;
  }
};
int DualSolve::calls = 0;
int DualSolve::failWith = 0;

TEST_F(SolutionTest, MipDualsAreComputedOnceAndKept) {
  incumbent();
  DualSolve::calls = 0;
  DualSolve::failWith = 0;
  query_links_set_mip_dual_solver(DualSolve::run);
  std::vector<double> duals(ROWS + 1, FILL);
  EXPECT_EQ(QVgetMIPDualSolution(model_, duals.data()), 0);
  EXPECT_EQ(duals, (std::vector<double>{100, 101, FILL}));
  EXPECT_EQ(QVgetMIPDualSolution(model_, duals.data()), 0);
  std::vector<double> red(COLS + 1, FILL);
  // The reduced costs were never asked for before, yet they come from the solve made for the
  // duals, which filled all four caches.
  EXPECT_EQ(QVgetMIPReducedCosts(model_, red.data()), 0);
  EXPECT_EQ(red, (std::vector<double>{200, 201, 202, FILL}));
  int cols[COLS + 1] = {9, 9, 9, 9};
  int rows[ROWS + 1] = {9, 9, 9};
  EXPECT_EQ(QVgetMIPBasis(model_, cols, rows), 0);
  EXPECT_EQ(std::vector<int>(cols, cols + 4), (std::vector<int>{-1, -2, -3, 9}));
  EXPECT_EQ(std::vector<int>(rows, rows + 3), (std::vector<int>{0, 1, 9}));
  EXPECT_EQ(QVgetMIPBasis(model_, nullptr, rows), 0);
  // Five queries of three kinds needed a single solve.
  EXPECT_EQ(DualSolve::calls, 1);

  // Caches made for another shape of the model are not copied from.
  model_->mipsol->cacheRows = ROWS - 1;
  // cacheRows says 1 while the model has 2 rows, so the caches do not fit. They are computed
  // again, which raises the count to 2 and sets cacheRows back to 2.
  EXPECT_EQ(QVgetMIPDualSolution(model_, duals.data()), 0);
  EXPECT_EQ(DualSolve::calls, 2);
  EXPECT_EQ(model_->mipsol->cacheRows, ROWS);

  // A changed incumbent drops the caches with the rest of the old shape.
  ASSERT_EQ(model_resize_mip_solution(model_), 0);
  // Gives the resized record an accepted status, so that the query goes on to the solver instead
  // of being refused.
  model_->mipsol->MIPstatus = QV_STATUS_OPTIMUM;
  EXPECT_EQ(QVgetMIPReducedCosts(model_, red.data()), 0);
  EXPECT_EQ(DualSolve::calls, 3);
}

TEST_F(SolutionTest, FailingMipDualSolveReleasesTheCaches) {
  incumbent();
  DualSolve::calls = 0;
  // The solver's own code must come back unchanged from the query; it is not turned into 2009.
  DualSolve::failWith = 2019;
  query_links_set_mip_dual_solver(DualSolve::run);
  std::vector<double> duals(ROWS, FILL);
  EXPECT_EQ(QVgetMIPDualSolution(model_, duals.data()), 2019);
  EXPECT_EQ(duals[0], FILL);
  const MipSolution& s = *model_->mipsol;
  // All four caches have to go together: the queries for duals, reduced costs and basis share
  // them, and one left behind could be taken for a finished result.
  EXPECT_EQ(s.duals, nullptr);
  EXPECT_EQ(s.redcosts, nullptr);
  EXPECT_EQ(s.rowBasis, nullptr);
  EXPECT_EQ(s.colBasis, nullptr);
  int cols[COLS];
  EXPECT_EQ(QVgetMIPBasis(model_, cols, nullptr), 2019);
  // The failure is not remembered: the basis query tried the solve again and got 2019 a second
  // time.
  EXPECT_EQ(DualSolve::calls, 2);
  // The re-solve itself takes only a record of status 1, 5 or 8.
  query_links_set_mip_dual_solver(nullptr);
  // incumbent() set the optimum status, which QVgetSolutionInfo reports as 2. The other MIP
  // queries accept it, but it is not among the statuses the re-solve takes, hence 2009.
  EXPECT_EQ(QVgetMIPReducedCosts(model_, duals.data()), 2009);
  DualSolve::failWith = 0;
}

TEST_F(SolutionTest, CurrentMipSolutionInfo) {
  MipSolution& s = incumbent();
  // The counters get 1 to 10 in the order in which the query returns them, so two swapped outputs
  // would show in the expected list.
  s.bestbound = 5.5;
  s.sim_iter = 1;
  s.bar_iter = 2;
  s.nlp_iter = 3;
  s.LP_count = 4;
  s.Branch_count = 5;
  s.activeNodes = 6;
  s.rdCons = 7;
  s.rdVars = 8;
  s.rdNonz = 9;
  s.rdInt = 10;
  // Each word holds its own information id, since the ids start at 1313 for word 0. The expected
  // list can therefore name the id constants, and each one proves which word its output was read
  // from.
  for (int k = 0; k < MIP_CUT_COUNT_WORDS; ++k) s.cutCounts[k] = 1313 + k;
  int n[24];
  double obj = 0, bound = 0;
  // Also answers while queries are blocked, as inside the search's callbacks.
  model_->queryState = -1;
  EXPECT_EQ(QVgetCurrentMIPSolutionInfo(model_, &n[0], &obj, &bound, &n[1], &n[2], &n[3], &n[4],
                                        &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11],
                                        &n[12], &n[13], &n[14], &n[15], &n[16], &n[17], &n[18],
                                        &n[19], &n[20], &n[21], &n[22]),
            0);
  model_->queryState = 0;
  EXPECT_EQ(obj, 6.5);
  EXPECT_EQ(bound, 5.5);
  EXPECT_EQ(std::vector<int>(n, n + 23),
            (std::vector<int>{QV_STATUS_OPTIMUM, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                              QV_IINFO_MIP_CONTRA_CUTS, QV_IINFO_MIP_OBJ_CUT,
                              QV_IINFO_MIP_GUB_COVER_CUTS, QV_IINFO_MIP_LIFT_CUTS,
                              QV_IINFO_MIP_FLOW_COVER_CUTS, QV_IINFO_MIP_GOMORY_CUTS,
                              QV_IINFO_MIP_GCD_CUTS, QV_IINFO_MIP_CLIQUE_CUTS,
                              QV_IINFO_MIP_DISAGG_CUTS, QV_IINFO_MIP_PLAN_LOC_CUTS,
                              QV_IINFO_MIP_LATTICE_CUTS, QV_IINFO_MIP_COEF_REDC_CUTS}));
  // With altFlag set, the current objective is taken from altObjval, 9.25, and no longer from
  // MIPobjval, 6.5.
  s.altFlag = 1;
  s.altObjval = 9.25;
  EXPECT_EQ(query_mip_objective_current(model_, &obj), 0);
  EXPECT_EQ(obj, 9.25);
  model_->loadState = QV_STATUS_UNLOADED;
  EXPECT_EQ(query_mip_objective_current(model_, &obj), 2009);
  model_->loadState = QV_STATUS_LOADED;
}

TEST_F(SolutionTest, CutCountsAndReducedSizes) {
  int32_t v = -1;
  // Without a MIP record even the total is refused.
  EXPECT_EQ(query_cut_count(model_, -1, &v), 2009);
  int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(query_reduced_sizes(model_, &a, &b, &c, &d), 2009);
  LpSolution& lp = solve();
  lp.rdCons = 1;
  lp.rdVars = 2;
  lp.rdNonz = 3;
  // Preset to a value other than 0 to show that the query writes the integer count as well: the
  // continuous record has none, so 0 is returned.
  d = 9;
  EXPECT_EQ(query_reduced_sizes(model_, &a, &b, &c, &d), 0);
  // The outputs are variables, constraints, nonzeros and integers in that order, so rdVars = 2
  // comes before rdCons = 1.
  EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), (std::vector<int32_t>{2, 1, 3, 0}));
  MipSolution& s = incumbent();
  s.rdCons = 11;
  s.rdVars = 12;
  s.rdNonz = 13;
  s.rdInt = 14;
  // Both records exist now, and the sizes of the MIP record win.
  EXPECT_EQ(query_reduced_sizes(model_, &a, &b, &c, &d), 0);
  EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), (std::vector<int32_t>{12, 11, 13, 14}));
  // One bit per word makes a sum show exactly which words went into it.
  for (int k = 0; k < MIP_CUT_COUNT_WORDS; ++k) s.cutCounts[k] = 1 << k;
  const struct {
    int32_t id;
    int code;
    // An id from 1313 to 1327 selects word id - 1313, so 1320 gives word 7, or 128. Id -1 asks for
    // the total of words 0 to 14 without word 11: 32767 - 2048 = 30719. Word 11 also reads as 0
    // through its own id, 1324. A refused id leaves the output at -5.
    int32_t value;
  } cases[] = {{-1, 0, 0x7fff - (1 << 11)}, {1313, 0, 1}, {1320, 0, 1 << 7}, {1324, 0, 0},
               {1327, 0, 1 << 14},        {1312, 2009, -5}, {1328, 2009, -5}, {0, 2009, -5}};
  for (const auto& cs : cases) {
    v = -5;
    EXPECT_EQ(query_cut_count(model_, cs.id, &v), cs.code) << cs.id;
    EXPECT_EQ(v, cs.value) << cs.id;
  }
}

TEST_F(SolutionTest, SetsOfTheAnalyses) {
  ASSERT_EQ(model_new_iis_record(model_), 0);
  ASSERT_EQ(model_new_ius_record(model_), 0);
  IisResult& i = *model_->iisResult;
  i.numSufRows = 1;
  i.numIisRows = 2;
  // The rows are stored as 1, 0 and must come back in that order, not sorted. Two are copied
  // because numIisRows is 2; numSufRows is reported but does not limit the copy.
  i.iisRows[0] = 1;
  i.iisRows[1] = 0;
  i.numSufBounds = 0;
  i.numIisBounds = 1;
  i.iisBoundCols[0] = 2;
  i.iisBoundTypes[0] = -1;
  IusResult& u = *model_->iusResult;
  u.numSufCols = 1;
  u.numIusCols = 2;
  u.iusCols[0] = 2;
  u.iusCols[1] = 0;

  int n[4] = {-5, -5, -5, -5};
  int rows[3] = {9, 9, 9}, cols[3] = {9, 9, 9}, types[3] = {9, 9, 9};
  EXPECT_EQ(QVgetIIS(model_, &n[0], &n[1], rows, &n[2], &n[3], cols, types), 0);
  EXPECT_EQ(std::vector<int>(n, n + 4), (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(std::vector<int>(rows, rows + 3), (std::vector<int>{1, 0, 9}));
  EXPECT_EQ(std::vector<int>(cols, cols + 2), (std::vector<int>{2, 9}));
  EXPECT_EQ(types[0], -1);
  // Every output of this query is optional; only a null model gives 2010.
  EXPECT_EQ(QVgetIIS(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  int ucols[3] = {9, 9, 9};
  EXPECT_EQ(QVgetIUS(model_, &n[0], &n[1], ucols), 0);
  EXPECT_EQ(std::vector<int>(ucols, ucols + 3), (std::vector<int>{2, 0, 9}));

  // Counts beyond the lists' room (rows or columns deleted since) are refused.
  i.numIisRows = ROWS + 1;
  EXPECT_EQ(QVgetIIS(model_, &n[0], &n[1], rows, &n[2], &n[3], cols, types), 2009);
  // Each count is put right before the next is spoiled, so every refusal has one cause. Negative
  // counts are refused like those that are too large.
  i.numIisRows = 2;
  i.numIisBounds = -1;
  EXPECT_EQ(QVgetIIS(model_, &n[0], &n[1], rows, &n[2], &n[3], cols, types), 2009);
  i.numIisBounds = 1;
  u.numIusCols = COLS + 1;
  EXPECT_EQ(QVgetIUS(model_, &n[0], &n[1], ucols), 2009);
  u.numIusCols = 2;
  model_->queryState = -1;
  EXPECT_EQ(QVgetIIS(model_, &n[0], &n[1], rows, &n[2], &n[3], cols, types), 2009);
  EXPECT_EQ(QVgetIUS(model_, &n[0], &n[1], ucols), 2009);
  model_->queryState = 0;
}

TEST_F(SolutionTest, IndexListValidators) {
  const int ok[] = {0, 1};
  const int badRow[] = {0, ROWS};
  const int badCol[] = {-1};
  EXPECT_EQ(query_check_row_list(model_, ok, 1), 0);
  // Only the first entry is looked at, because the count is 1; the 2 behind it is outside the
  // model's rows but is never reached.
  EXPECT_EQ(query_check_row_list(model_, badRow, 1), 0);
  // The count is tested before the entries: 2 entries for 2 rows give 2025, although the list also
  // holds a row index that would give 2052.
  EXPECT_EQ(query_check_row_list(model_, badRow, ROWS - 0), 2025);  // not below the row count
  EXPECT_EQ(query_check_row_list(model_, ok, -1), 2025);
  EXPECT_EQ(query_check_row_list(nullptr, ok, 1), 2010);
  EXPECT_EQ(query_check_row_list(model_, nullptr, 1), 2010);
  EXPECT_EQ(query_check_col_list(model_, ok, 2), 0);
  // A bad entry has its own code for each kind of list: 2049 for a column index, here one below
  // zero, and 2052 for a row index, below with 2 in a model of 2 rows.
  EXPECT_EQ(query_check_col_list(model_, badCol, 1), 2049);
  const int badRows2[] = {ROWS};
  EXPECT_EQ(query_check_row_list(model_, badRows2, 1), 2052);
}

}  // namespace
