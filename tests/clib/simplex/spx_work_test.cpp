// The simplex work object: the LP in minimisation form with its logical
// columns and flipped columns, the settings copied from the model, the
// refactorization size, the live settings behind the parameter functions, and
// the factor wrappers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "clib/base/env.h"
#include "clib/base/model.h"
#include "clib/simplex/lu_factor.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "quorv.h"

namespace {

// SmallLp marks an open bound with this value. The tests expect such bounds back as exactly this
// number while the model's own infinity setting is left alone.
constexpr double kInf = 1e30;

// Four rows L, G, E, N and four columns: a boxed one, one bounded above only
// (stored flipped), a free one whose upper bound lies beyond the infinity, and
// one bounded below.
struct SmallLp {
  // Static constants, because the array sizes below are part of the type and cannot depend on an
  // object.
  static constexpr int32_t m = 4;
  static constexpr int32_t n = 4;
  const double cost[n] = {1, 2, -1, -3};
  const double objConst = 10;
  // Column j takes the slots from colStart[j] up to, but not including, colStart[j + 1]. Column 2
  // has slots 4 and 5, so it holds 5 in row 0 and 6 in row 3; the last start, 7, is the entry
  // count.
  const int32_t colStart[n + 1] = {0, 2, 4, 6, 7};
  const int32_t rowIndex[7] = {0, 1, 1, 2, 0, 3, 2};
  const double value[7] = {1, 2, 3, -4, 5, 6, 7};
  const double rhs[m] = {4, 5, 6, 7};
  const double lower[n] = {0, -kInf, -kInf, 1};
  const double upper[n] = {10, 5, 1e40, kInf};
  // The extra element holds the terminating zero of the literal, without which the initialiser
  // would not compile.
  const char sense[m + 1] = "LGEN";
};

// Creates a fresh environment and model for each test. A work object belongs either to the fixture
// through work_ or, after attach(), to the model, and must never be held by both.
class WorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    // With scaling off, the stored coefficients, costs and bounds can be compared exactly with the
    // input numbers.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_SCALE, 0), 0);
  }
  void TearDown() override {
    // The work object is released first because it points to the model. After attach(), or after a
    // test's own release, work_ is null here.
    spx_free_work(work_);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  // A null colLen means that the columns lie back to back, so the starts alone delimit them. The
  // rowIndex argument replaces only the row indices, which lets a test spoil one of them and keep
  // everything else valid.
  SimplexWork* build(int32_t objSense = 1, const int32_t* colLen = nullptr,
                     const int32_t* rowIndex = nullptr) {
    return spx_new_work(model_, objSense, lp_.m, lp_.n, lp_.cost, lp_.objConst, lp_.colStart,
                        colLen, rowIndex != nullptr ? rowIndex : lp_.rowIndex, lp_.value, lp_.rhs,
                        lp_.lower, lp_.upper, lp_.sense);
  }

  // Hands the work object to the model, which releases it.
  void attach() {
    // Clearing work_ keeps TearDown from releasing an object that the model now owns. A test that
    // still wants to read the object must save the pointer before this call.
    model_->spxWork = work_;
    work_ = nullptr;
  }

  SmallLp lp_;
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  SimplexWork* work_ = nullptr;
};

using Column = std::vector<std::pair<int32_t, double>>;

// The untyped setter reaches every id, the LP-only ones included.
int set_int(QuorvModel* model, int id, int value) {
  // The setter receives only an address, so the value is first put into a variable of the width
  // used for integer settings.
  int32_t v = value;
  return QVsetModelParameter(model, id, &v);
}
int set_double(QuorvModel* model, int id, double value) {
  return QVsetModelParameter(model, id, &value);
}

// Returns the entries in stored order, so comparing with a literal list checks their order as well
// as their values. Indices from numCols on are the logicals: with four columns, variable 4 + i
// belongs to row i.
Column column_of(const SimplexWork* w, int32_t var) {
  const SpxMatVec& v = w->columns->vec[var];
  Column c;
  for (int32_t k = 0; k < v.count; ++k) c.emplace_back(v.index[k], v.value[k]);
  return c;
}

// ---------------------------------------------------------------- the data

TEST_F(WorkTest, HoldsTheLpInMinimisationFormWithLogicalsAndFlips) {
  // The objective sense may change only the signs of the costs and of the objective constant.
  // Matrix, bounds and right-hand side must come out the same in both rounds.
  for (int32_t sense : {1, -1}) {
    SCOPED_TRACE(sense);
    work_ = build(sense);
    ASSERT_NE(work_, nullptr);
    const SimplexWork& w = *work_;
    EXPECT_EQ(w.numRows, 4);
    EXPECT_EQ(w.numCols, 4);
    EXPECT_EQ(w.nnz, 7);
    // The 7 entries of the structural columns plus one for each of the 4 logicals.
    EXPECT_EQ(w.totalNonzeros, 11);
    EXPECT_EQ(w.objSense, sense);

    // 'G' rows are stored negated; the flipped column once more.
    EXPECT_EQ(column_of(&w, 0), (Column{{0, 1.0}, {1, -2.0}}));
    // The input entries are 3 in row 1 and -4 in row 2. Row 1 is a G row, so 3 becomes -3 and the
    // flip turns it back to 3; row 2 sees only the flip, which makes -4 into 4.
    EXPECT_EQ(column_of(&w, 1), (Column{{1, 3.0}, {2, 4.0}}));
    EXPECT_EQ(column_of(&w, 2), (Column{{0, 5.0}, {3, 6.0}}));
    EXPECT_EQ(column_of(&w, 3), (Column{{2, 7.0}}));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(column_of(&w, 4 + i), (Column{{i, 1.0}}));

    // Flipping x <= 5 gives -x >= -5, hence the bounds -5 and infinity for column 1. The logicals
    // follow the row types: L and the negated G row get [0, inf), E is fixed at 0, and N is free.
    const double lower[8] = {0, -5, -kInf, 1, 0, 0, 0, -kInf};
    const double upper[8] = {10, kInf, kInf, kInf, kInf, kInf, 0, kInf};
    const double flip[4] = {1, -1, 1, 1};
    for (int32_t j = 0; j < 8; ++j) {
      EXPECT_EQ(w.lower[j], lower[j]) << j;
      EXPECT_EQ(w.upper[j], upper[j]) << j;
      // Column 1 costs 2, so it is stored as -2 for sense 1 and as 2 for sense -1, the flip and
      // the sense each contributing a sign.
      EXPECT_EQ(w.cost[j], j < 4 ? sense * flip[j] * lp_.cost[j] : 0.0) << j;
    }
    EXPECT_EQ(w.objConst, sense * 10.0);
    const double rhs[4] = {4, -5, 6, 7};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(w.rhs[i], rhs[i]) << i;
      EXPECT_EQ(w.basicMark[i], 'N') << i;
    }
    ASSERT_EQ(w.flipCount, 1);
    EXPECT_EQ(w.flipList[0], 1);
    for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(w.flipFlag[j], j == 1 ? 1 : 0) << j;
    // Taken over absolute values: the costs 1, 2, -1, -3 give 3 whatever the sense or the flips do
    // to the signs.
    EXPECT_EQ(w.maxAbsCost, 3.0);
    spx_free_work(work_);
    // The next round overwrites work_, and TearDown would otherwise see the pointer that was just
    // released.
    work_ = nullptr;
  }
}

// A store with spare room behind its columns is read by the lengths.
TEST_F(WorkTest, ReadsColumnsByTheirLengths) {
  // Column 0 starts at 0 with length 2, so slot 2 is spare. Each spare slot carries 99 with a
  // valid row index, which means that only the entry count and the column contents can reveal a
  // wrong read.
  const int32_t starts[5] = {0, 3, 6, 9, 11};
  const int32_t lens[4] = {2, 2, 2, 1};
  const int32_t rows[11] = {0, 1, 3, 1, 2, 0, 0, 3, 1, 2, 0};
  const double vals[11] = {1, 2, 99, 3, -4, 99, 5, 6, 99, 7, 99};
  work_ = spx_new_work(model_, 1, lp_.m, lp_.n, lp_.cost, lp_.objConst, starts, lens, rows, vals,
                       lp_.rhs, lp_.lower, lp_.upper, lp_.sense);
  ASSERT_NE(work_, nullptr);
  EXPECT_EQ(work_->nnz, 7);
  EXPECT_EQ(column_of(work_, 0), (Column{{0, 1.0}, {1, -2.0}}));
  EXPECT_EQ(column_of(work_, 2), (Column{{0, 5.0}, {3, 6.0}}));
  EXPECT_EQ(column_of(work_, 3), (Column{{2, 7.0}}));
}

TEST_F(WorkTest, RefusesBadInputWithoutAnObject) {
  // The 4 in slot 5 is one past the last row, since valid row indices run from 0 to 3.
  const int32_t badRows[7] = {0, 1, 1, 2, 0, 4, 2};
  EXPECT_EQ(build(1, nullptr, badRows), nullptr);
  EXPECT_EQ(spx_new_work(nullptr, 1, lp_.m, lp_.n, lp_.cost, 0, lp_.colStart, nullptr,
                         lp_.rowIndex, lp_.value, lp_.rhs, lp_.lower, lp_.upper, lp_.sense),
            nullptr);

  // The settings step is called directly on a zeroed object, which needs no LP arrays and makes
  // its return codes visible. A missing model and a missing parameter block give different codes.
  SimplexWork w{};
  EXPECT_EQ(spx_init_work_params(&w, nullptr, 1, 1, 1, 1), 2010);
  LpParamBlock* block = model_->LPPam;
  model_->LPPam = nullptr;
  // This is an EXPECT, so a failure does not leave the test before the next line puts the
  // parameter block back into the model.
  EXPECT_EQ(spx_init_work_params(&w, model_, 1, 1, 1, 1), 2015);
  model_->LPPam = block;
}

// ---------------------------------------------------------------- settings

TEST_F(WorkTest, StartsWithTheStartingValues) {
  // The solution record has to exist before carrySimIter can be written. The 42 must reappear as
  // iterBase, which shows that a new work object goes on from the carried iteration count.
  ASSERT_EQ(model_ensure_solution(model_), 0);
  model_->sol->carrySimIter = 42;
  work_ = build();
  ASSERT_NE(work_, nullptr);
  const SimplexWork& w = *work_;
  EXPECT_EQ(w.workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(w.wfact, 1);
  EXPECT_EQ(w.slackBasis, 1);
  EXPECT_EQ(w.npinf, -1);
  EXPECT_EQ(w.stepTol, 0.0002);
  EXPECT_EQ(w.objRef, 1e30);
  EXPECT_EQ(w.primalInfeas, 1e30);
  EXPECT_EQ(w.objScale, 1.0);
  EXPECT_EQ(w.leaveRow, -1);
  EXPECT_EQ(w.enterVar, -1);
  EXPECT_EQ(w.refacFreq, 100);
  EXPECT_EQ(w.refacFreqMin, 50);
  EXPECT_EQ(w.iterBase, 42);
  EXPECT_EQ(w.model, model_);
  EXPECT_EQ(w.pivotHistory.cursor, -1);
  // Twice the refactorization frequency: 2 x 100 here, and 2 x 70 = 140 in the next test.
  EXPECT_EQ(w.pivotHistory.capacity, 200);
  EXPECT_EQ(w.pivots, 0);
  EXPECT_EQ(w.refactorCount, 0);
  EXPECT_NE(w.lu, nullptr);
  EXPECT_EQ(w.lu->etaCapacity, w.luSizeInit);
}

// Each table row ties a parameter id to the field that must receive it, by pointer to member, so
// one loop can set the values and another can check them. A new setting needs only a new row.
TEST_F(WorkTest, CopiesTheSettingsOfTheModel) {
  struct IntCase {
    int id;
    int value;
    int32_t SimplexWork::*field;
  };
  const IntCase ints[] = {
      {QV_IPARAM_SPLEX_ITRLMT, 500, &SimplexWork::iterLimit},
      {QV_IPARAM_LP_PRTFG, 3, &SimplexWork::printLevel},
      {QV_IPARAM_LP_OPRFREE, 0, &SimplexWork::oprFree},
      {QV_IPARAM_LP_PALLOC, 7, &SimplexWork::pAlloc},
      {QV_IPARAM_SPLEX_PPRICING, 1, &SimplexWork::primalPricing},
      {QV_IPARAM_SPLEX_DPRICING, 2, &SimplexWork::dualPricing},
      {QV_IPARAM_LP_PPARTIAL, 3, &SimplexWork::primalPartial},
      {QV_IPARAM_LP_DPSWITCH, 4, &SimplexWork::dpSwitch},
      {QV_IPARAM_LP_RATRANGE, 5, &SimplexWork::luPivotLevel},
      {QV_IPARAM_SOLVER_IUSOL, 1, &SimplexWork::iuSol},
      {QV_IPARAM_SOLVER_TIMLMT, 60, &SimplexWork::timeLimit},
      {QV_IPARAM_SPLEX_DUAL_PHASE, 3, &SimplexWork::phaseMode},
      {QV_IPARAM_SPLEX_REFACFRQ, 70, &SimplexWork::refacFreq},
  };
  struct DoubleCase {
    int id;
    double value;
    double SimplexWork::*field;
  };
  // The optimality tolerance is listed twice because one parameter fills two fields, optTol and
  // optTolBase.
  const DoubleCase doubles[] = {
      {QV_DPARAM_LP_INFINITY, 1e20, &SimplexWork::infinity},
      {QV_DPARAM_LP_BNDINF, 1e12, &SimplexWork::bndInf},
      {QV_DPARAM_SOLVER_FEASTOL, 1e-6, &SimplexWork::feasTol},
      {QV_DPARAM_SOLVER_OPTTOL, 2e-6, &SimplexWork::optTol},
      {QV_DPARAM_SOLVER_OPTTOL, 2e-6, &SimplexWork::optTolBase},
      {QV_DPARAM_LP_MIN_FEASTOL, 1e-9, &SimplexWork::feasTolMin},
      {QV_DPARAM_LP_MAX_FEASTOL, 1e-5, &SimplexWork::feasTolMax},
      {QV_DPARAM_LP_MIN_OPTTOL, 2e-9, &SimplexWork::optTolMin},
      {QV_DPARAM_LP_MAX_OPTTOL, 2e-5, &SimplexWork::optTolMax},
      {QV_DPARAM_LP_PIV_ZEROTOL, 1e-9, &SimplexWork::pivZeroTol},
      {QV_DPARAM_LP_PIV_BIGTOL, 1e-6, &SimplexWork::pivBigTol},
      {QV_DPARAM_LP_AIJ_ZEROTOL, 1e-14, &SimplexWork::aijZeroTol},
      {QV_DPARAM_SOLVER_CUTOFFVAL, -5.0, &SimplexWork::cutoff},
  };
  // Everything is set before build(), since the settings are copied when the work object is made
  // and this model does not hold the object.
  for (const IntCase& c : ints) ASSERT_EQ(set_int(model_, c.id, c.value), 0) << c.id;
  for (const DoubleCase& c : doubles)
    ASSERT_EQ(set_double(model_, c.id, c.value), 0) << c.id;

  work_ = build();
  ASSERT_NE(work_, nullptr);
  for (const IntCase& c : ints) EXPECT_EQ(work_->*c.field, c.value) << c.id;
  for (const DoubleCase& c : doubles) EXPECT_EQ(work_->*c.field, c.value) << c.id;
  EXPECT_EQ(work_->useCutoff, 1);  // set by the cutoff value
  EXPECT_EQ(work_->pivZeroTolFloor, 1e-10);
  EXPECT_EQ(work_->pivotHistory.capacity, 140);

  // Bounds at or beyond the LP infinity are stored as it.
  EXPECT_EQ(work_->upper[2], 1e20);
  EXPECT_EQ(work_->upper[3], 1e20);
  EXPECT_EQ(work_->lower[2], -1e20);
  // Variables 4 and 7 are the logicals of the L and N rows; their open sides use the model's
  // infinity too, not a fixed 1e30.
  EXPECT_EQ(work_->upper[4], 1e20);
  EXPECT_EQ(work_->lower[7], -1e20);
}

// k = max(20, m^0.7), r = min(frequency, m / 4), size = max(r, k).
TEST(WorkParams, DerivesTheRefactorizationSize) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  // For m = 100000, m^0.7 is about 3162.3 and r = min(100, 25000) = 100, so the size is 3162. For
  // m = 400, k is 66 and m / 4 is 100: frequency 100 gives 100, while frequency 50 gives r = 50
  // and k wins. Frequency 1000 is cut to 100 for the size only; refacFreq keeps 1000.
  const struct {
    int32_t m;
    int freq;
    int32_t size;
    int32_t refacFreq;
  } cases[] = {
      {8, 100, 20, 100},       {100000, 100, 3162, 100}, {400, 100, 100, 100},
      {400, 1000, 100, 1000},  {400, 50, 66, 50},        {0, 100, 20, 100},
      {400, 0, 66, 1},  // frequency 0 is held at one update
  };
  for (const auto& c : cases) {
    ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_SPLEX_REFACFRQ, c.freq), 0);
    SimplexWork w{};
    // Only the dimensions are passed, so a row count of 100000 costs no LP data. The 3 columns and
    // 5 entries are arbitrary apart from the total checked below.
    ASSERT_EQ(spx_init_work_params(&w, model, 1, c.m, 3, 5), 0);
    EXPECT_EQ(w.luSize, c.size) << c.m << " " << c.freq;
    EXPECT_EQ(w.luSizeInit, c.size) << c.m << " " << c.freq;
    EXPECT_EQ(w.etaLimitMax, c.size) << c.m << " " << c.freq;
    EXPECT_EQ(w.refacFreq, c.refacFreq) << c.m << " " << c.freq;
    EXPECT_EQ(w.totalNonzeros, 5 + c.m);
  }
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

// While the model holds a work object, the parameter functions read and
// write its live copies; the tolerances are then held within [1e-11, 1e-4].
TEST_F(WorkTest, ParameterFunctionsReachTheHeldWorkObject) {
  const struct {
    int id;
    double set;
    double held;  // stored with a work object
    double free;  // stored without one
  } cases[] = {
      {QV_DPARAM_SOLVER_FEASTOL, 1e-12, 1e-11, 1e-12},
      {QV_DPARAM_SOLVER_OPTTOL, 1e-12, 1e-11, 1e-12},
      {QV_DPARAM_SOLVER_FEASTOL, 1e-3, 1e-4, 1e-3},
      {QV_DPARAM_SOLVER_OPTTOL, 1e-3, 1e-4, 1e-3},
      {QV_DPARAM_SOLVER_OPTTOL, 3e-6, 3e-6, 3e-6},
  };
  // First pass, with no work object in the model: even values outside the tolerance range come
  // back unchanged.
  for (const auto& c : cases) {
    double got = 0;
    ASSERT_EQ(QVsetModelDouParameter(model_, c.id, c.set), 0);
    ASSERT_EQ(QVgetModelDouParameter(model_, c.id, &got), 0);
    EXPECT_EQ(got, c.free) << c.id << " " << c.set;
  }

  work_ = build();
  ASSERT_NE(work_, nullptr);
  // attach() clears work_, so this copy is the test's only way to look at the object afterwards.
  SimplexWork* w = work_;
  attach();
  for (const auto& c : cases) {
    double got = 0;
    ASSERT_EQ(QVsetModelDouParameter(model_, c.id, c.set), 0);
    ASSERT_EQ(QVgetModelDouParameter(model_, c.id, &got), 0);
    EXPECT_EQ(got, c.held) << c.id << " " << c.set;
    // Reads the field itself, so the getter cannot pass by answering from some other copy.
    EXPECT_EQ(c.id == QV_DPARAM_SOLVER_FEASTOL ? w->feasTol : w->optTol, c.held);
  }

  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, 77), 0);
  EXPECT_EQ(w->iterLimit, 77);
  w->iterLimit = 12;  // the getter answers from the work object
  int iters = 0;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, &iters), 0);
  EXPECT_EQ(iters, 12);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, 30), 0);
  EXPECT_EQ(w->timeLimit, 30);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_CUTOFFVAL, 8.5), 0);
  // Setting a cutoff value also switches its use on; the separate switch below turns it off again.
  EXPECT_EQ(w->useCutoff, 1);
  EXPECT_EQ(w->cutoff, 8.5);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_USECUTOFFVAL, 0), 0);
  EXPECT_EQ(w->useCutoff, 0);

  // The model releases the attached object here, so w must not be read after this call.
  EXPECT_EQ(QVfreeSolverMemory(model_), 0);
  EXPECT_EQ(model_->spxWork, nullptr);
}

TEST_F(WorkTest, BasisViewShowsTheWorkObject) {
  // Has to come before build(), because the scale arrays expected below are made with the work
  // object.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_SCALE, 1), 0);
  work_ = build();
  ASSERT_NE(work_, nullptr);
  SpxBasisView view{};
  ASSERT_TRUE(spx_work_basis_view(work_, &view));
  EXPECT_EQ(view.numRows, 4);
  EXPECT_EQ(view.numCols, 4);
  // These comparisons are between pointers: the view refers to the work object's own arrays and is
  // usable only as long as that object lives.
  EXPECT_EQ(view.rowScale, work_->rowScale);
  EXPECT_EQ(view.colScale, work_->colScale);
  EXPECT_NE(view.rowScale, nullptr);
  EXPECT_EQ(view.basisHead, work_->basisHead);
  EXPECT_EQ(view.flippedList, work_->flipList);
  EXPECT_EQ(view.flippedCount, 1);
  ASSERT_NE(view.input, nullptr);
  ASSERT_NE(view.output, nullptr);
  EXPECT_NE(view.input->index, view.output->index);
  EXPECT_FALSE(spx_work_basis_view(nullptr, &view));
}

// ---------------------------------------------------------------- the factor

// Vector records over their own arrays of m entries.
class Vec {
 public:
  explicit Vec(int32_t m) : idx_(static_cast<size_t>(m)), val_(static_cast<size_t>(m)) {
    rec.count = 0;
    rec.index = idx_.data();
    rec.value = val_.data();
  }
  // Replaces the whole content, count included, so one record can serve several solves. The list
  // must not be longer than the m given to the constructor.
  void set(const Column& entries) {
    rec.count = static_cast<int32_t>(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
      rec.index[k] = entries[k].first;
      rec.value[k] = entries[k].second;
    }
  }
  // A negative count marks a full vector whose value[i] belongs to entry i, with the indices
  // unused. Otherwise the pairs are scattered: indices {1, 3} with values {2, -1} give (0, 2, 0,
  // -1). Repeated indices add up.
  std::vector<double> dense(int32_t m) const {
    std::vector<double> d(static_cast<size_t>(m), 0.0);
    if (rec.count < 0) {
      for (int32_t i = 0; i < m; ++i) d[i] = rec.value[i];
    } else {
      for (int32_t k = 0; k < rec.count; ++k) d[rec.index[k]] += rec.value[k];
    }
    return d;
  }
  // Members are initialised in declaration order, so this record comes before the two arrays; its
  // pointers are therefore set in the constructor's body, once the arrays have their size.
  SpxVector rec{};

 private:
  std::vector<int32_t> idx_;
  std::vector<double> val_;
};

// The two products below rebuild B from basisHead and the stored columns. Solves are checked by
// multiplying back, so no test needs the solution written out.
class FactorTest : public WorkTest {
 protected:
  void SetUp() override {
    // The base step must run first, since build() needs the model.
    WorkTest::SetUp();
    work_ = build();
    ASSERT_NE(work_, nullptr);
  }
  // Position p of the basis gets the p-th variable of the list. All four positions should be
  // given, as those left out keep their former variable.
  void set_basis(std::initializer_list<int32_t> head) {
    int32_t p = 0;
    for (int32_t v : head) work_->basisHead[p++] = v;
  }
  // B x by row, x by position.
  std::vector<double> times_basis(const std::vector<double>& x) const {
    // With head {4, 0, 6, 7} and x = (1, 1, 0, 0), the logical of row 0 adds 1 to row 0 and column
    // 0 adds 1 and -2 to rows 0 and 1, giving (2, -2, 0, 0).
    std::vector<double> r(4, 0.0);
    for (int32_t p = 0; p < 4; ++p)
      for (const auto& [row, a] : column_of(work_, work_->basisHead[p])) r[row] += a * x[p];
    return r;
  }
  // y B by position, y by row.
  std::vector<double> basis_times(const std::vector<double>& y) const {
    // With the same head and y = (1, 1, 0, 0), position 0 gets 1 and position 1 gets 1 - 2 = -1.
    std::vector<double> r(4, 0.0);
    for (int32_t p = 0; p < 4; ++p)
      for (const auto& [row, a] : column_of(work_, work_->basisHead[p])) r[p] += y[row] * a;
    return r;
  }
};

TEST_F(FactorTest, SolvesWithAFactorizedBasis) {
  set_basis({0, 1, 6, 7});
  ASSERT_EQ(spx_factor_basis(work_), 0);
  // While this flag is set, the solves treat the basis as the identity and would pass over the
  // factor just computed.
  work_->slackBasis = 0;
  EXPECT_EQ(work_->lu->dropTol, work_->aijZeroTol);
  EXPECT_EQ(work_->lu->ratRange, work_->luPivotLevel);

  // Variables 2 and 3 are outside the basis and 0 is inside. For variable 2 the column is (5, 0,
  // 0, 6) and the solution (5, 10/3, -40/3, 6); for variable 0 it is the unit vector of position
  // 0.
  for (int32_t var : {2, 3, 0}) {
    Vec in(4), out(4);
    in.set(column_of(work_, var));
    // Taken before the solve, so the check does not depend on what the solve leaves in its input
    // record.
    const std::vector<double> a = in.dense(4);
    ASSERT_EQ(spx_ftran(work_, &in.rec, &out.rec, 1), 0);
    const std::vector<double> back = times_basis(out.dense(4));
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], a[i], 1e-12) << var << " row " << i;
  }
  Vec in(4), out(4);
  // Here the input is indexed by basis position and the result by row: y = (4/3, 2/3, 0, -1)
  // satisfies y B = (0, 2, 0, -1).
  in.set({{1, 2.0}, {3, -1.0}});
  ASSERT_EQ(spx_btran(work_, &in.rec, &out.rec), 0);
  const std::vector<double> back = basis_times(out.dense(4));
  const double want[4] = {0, 2, 0, -1};
  for (int32_t p = 0; p < 4; ++p) EXPECT_NEAR(back[p], want[p], 1e-12) << p;
}

// Before the first factorization the slack basis is the identity and the
// solves apply the updates alone; without that mode there is nothing to
// solve with.
TEST_F(FactorTest, SlackBasisModeSolvesWithoutAFactorization) {
  Vec in(4), out(4);
  in.set({{1, 2.0}, {2, -3.0}});
  ASSERT_EQ(spx_ftran(work_, &in.rec, &out.rec, 1), 0);
  // Exact comparison is fine because an identity basis without updates involves no arithmetic.
  EXPECT_EQ(out.dense(4), (std::vector<double>{0, 2, -3, 0}));

  work_->slackBasis = 0;
  // This status alone would admit the solves, so the refusals below come from the absence of a
  // factor.
  work_->workStatus = SPX_STATUS_OPTIMAL;
  Vec in2(4), out2(4);
  in2.set({{1, 2.0}});
  out2.rec.count = -7;
  EXPECT_NE(spx_ftran(work_, &in2.rec, &out2.rec, 1), 0);
  in2.set({{1, 2.0}});
  EXPECT_EQ(spx_ftran_if_factored(work_, &in2.rec, &out2.rec), 1);
  EXPECT_EQ(spx_btran_if_factored(work_, &in2.rec, &out2.rec), 1);
}

// The basis solves of the library run only while the status says that a
// factorized basis is held (2 to 5).
TEST_F(FactorTest, SolvesIfFactoredFollowTheStatus) {
  set_basis({0, 1, 6, 7});
  ASSERT_EQ(spx_factor_basis(work_), 0);
  work_->slackBasis = 0;
  // The factor stays in place for the whole loop and only the status changes, with values tried on
  // both sides of the accepted range.
  for (int32_t status = 1; status <= 10; ++status) {
    work_->workStatus = status;
    const bool held = status >= 2 && status <= 5;
    Vec in(4), out(4);
    in.set({{0, 1.0}});
    // A marker that a refused solve must leave alone; finding it again shows that the output was
    // not touched.
    out.rec.count = -7;
    EXPECT_EQ(spx_ftran_if_factored(work_, &in.rec, &out.rec), held ? 0 : 1) << status;
    if (held) {
      EXPECT_NEAR(times_basis(out.dense(4))[0], 1.0, 1e-12);
    } else {
      EXPECT_EQ(out.rec.count, -7) << status;
    }
    in.set({{0, 1.0}});
    out.rec.count = -7;
    EXPECT_EQ(spx_btran_if_factored(work_, &in.rec, &out.rec), held ? 0 : 1) << status;
    if (!held) {
      EXPECT_EQ(out.rec.count, -7) << status;
    }
  }
  EXPECT_EQ(spx_ftran_if_factored(nullptr, nullptr, nullptr), 1);
}

// One basis change recorded through the work object's pivot fields: column
// 0 enters at position 1 of the slack basis.
TEST_F(FactorTest, UpdatesAndCountsThroughThePivotFields) {
  set_basis({4, 5, 6, 7});
  ASSERT_EQ(spx_factor_basis(work_), 0);
  work_->slackBasis = 0;
  // The identity of order 4 leaves only its four diagonal entries in L and in U, and there are no
  // update entries yet.
  EXPECT_EQ(spx_lu_lnnz(work_), 4);
  EXPECT_EQ(spx_lu_unnz(work_), 4);
  EXPECT_EQ(spx_lu_pnnz(work_), 0);
  EXPECT_EQ(spx_update_count(work_), 0);

  // alpha = B^-1 a_0 = (1, -2, 0, 0); the pivot entry leaves the vector.
  work_->vecA.count = 1;
  work_->vecA.index[0] = 0;
  work_->vecA.value[0] = 1.0;
  work_->leaveRow = 1;
  work_->pivotElement = -2.0;
  work_->enterDecrease = 0;
  work_->luMode = 2;
  ASSERT_EQ(spx_lu_append_update(work_), 0);
  // The test changes the basis head itself, after the update is recorded. Without this line
  // times_basis would multiply by the old basis and the checks below would not match the factor.
  work_->basisHead[1] = 0;
  EXPECT_EQ(spx_update_count(work_), 1);
  EXPECT_EQ(spx_refactor_due(work_), 0);

  // The basis is now {4, 0, 6, 7}. Variable 0 gives the unit vector of position 1; variable 1,
  // with column (0, 3, 4, 0), gives (1.5, -1.5, 4, 0).
  for (int32_t var : {0, 1, 2}) {
    Vec in(4), out(4);
    in.set(column_of(work_, var));
    const std::vector<double> a = in.dense(4);
    ASSERT_EQ(spx_ftran(work_, &in.rec, &out.rec, 1), 0);
    const std::vector<double> back = times_basis(out.dense(4));
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], a[i], 1e-12) << var << " row " << i;
  }

  work_->luSize = 1;  // the update limit is reached
  EXPECT_EQ(spx_refactor_due(work_), 2);

  EXPECT_EQ(spx_lu_refresh(work_), 0);
  EXPECT_EQ(spx_update_count(work_), 0);

  // An emptied file solves nothing until the next factorization.
  spx_lu_reset(work_);
  // The status admits solves, so the refusal must come from the emptied factor; after the new
  // factorization the same call succeeds.
  work_->workStatus = SPX_STATUS_OPTIMAL;
  Vec in(4), out(4);
  in.set({{0, 1.0}});
  EXPECT_EQ(spx_ftran_if_factored(work_, &in.rec, &out.rec), 1);
  set_basis({4, 5, 6, 7});
  ASSERT_EQ(spx_factor_basis(work_), 0);
  in.set({{0, 1.0}});
  EXPECT_EQ(spx_ftran_if_factored(work_, &in.rec, &out.rec), 0);
}

TEST_F(FactorTest, ReportsASingularBasis) {
  set_basis({0, 4, 4, 7});  // the same column twice
  // Singularity is reported through the return value, so a caller has to test it before solving.
  EXPECT_EQ(spx_factor_basis(work_), 1);
}

// A threshold exponent beyond what the factor can use is handed over at
// the factor's limit.
TEST_F(FactorTest, BoundsTheThresholdExponent) {
  // Written straight into the work object, which bypasses the parameter functions and leaves the
  // bounding to the hand-over in spx_factor_basis.
  work_->luPivotLevel = 2000000000;
  set_basis({0, 1, 6, 7});
  ASSERT_EQ(spx_factor_basis(work_), 0);
  EXPECT_EQ(work_->lu->ratRange, 64);
}

}  // namespace
