// The model record: creation, deletion, reset, the solution records, the
// block structure and the analysis records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/iisius_params.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "solve/solve_frame.h"

namespace {

// Fixture that gives each test a fresh environment holding one model. Only the environment is
// deleted at the end, so a test must leave each model either already deleted or still linked in
// the environment's list.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting at -1 makes the later check for 0 meaningful: a creation call that never wrote the
    // code would leave -1 behind.
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(code, 0);
  }
  // Takes the handle by address and expects 0 even when the test has already deleted its model and
  // the list is empty.
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Gives the model a shape without loading data.
  void shape(int32_t rows, int32_t cols) {
    // Only the two counts change and no array is allocated. The solution, block and analysis
    // helpers size their arrays from these counts, so shape() has to run before them.
    model_->numRows = rows;
    model_->numCols = cols;
  }

  // Walks the environment's linked list from its head. New models are put at the head, so the
  // result runs from newest to oldest.
  std::vector<QuorvModel*> listed() const {
    std::vector<QuorvModel*> models;
    for (ModelListNode* n = env_->models; n != nullptr; n = n->next) models.push_back(n->model);
    return models;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST(ModelCreate, NullEnvironmentGives2010) {
  // Seeded with 0, so that 2010 can only come from the call itself.
  int code = 0;
  EXPECT_EQ(QVcreateModel(nullptr, &code), nullptr);
  EXPECT_EQ(code, 2010);
  // The code pointer is optional: with both arguments null the call still has to return null
  // rather than write through the pointer.
  EXPECT_EQ(QVcreateModel(nullptr, nullptr), nullptr);
}

TEST_F(ModelTest, NewModelHasItsInitialValues) {
  const QuorvModel& m = *model_;
  EXPECT_EQ(m.env, env_);
  // The new model sits at the head of the environment's list.
  EXPECT_EQ(env_->models->model, model_);
  EXPECT_EQ(m.loadState, QV_STATUS_UNLOADED);
  EXPECT_EQ(m.objSense, 1);
  EXPECT_EQ(m.stringLenLmt, 20);
  EXPECT_EQ(m.useNameData, 1);
  EXPECT_EQ(m.solverTimLmt, -1);
  EXPECT_EQ(m.objPrintMul, 1.0);
  EXPECT_EQ(m.decompositionType, 1);
  // Together with the next check this is an empty range, with the minimum above the maximum. The
  // values differ from those model_free_all leaves behind, where the maximum is -1e30 and the
  // index is -1 rather than -2.
  EXPECT_EQ(m.minCoefValue, 1e30);
  EXPECT_EQ(m.maxCoefValue, 0.0);
  for (int32_t index : {m.minCoefVar, m.minCoefRow, m.maxCoefVar, m.maxCoefRow})
    EXPECT_EQ(index, -2);
  for (int32_t word : {m.openSet, m.objMoveRow, m.objMoveVar, m.instrState}) EXPECT_EQ(word, -1);
  EXPECT_EQ(m.cutPoolInSync, 1);
  EXPECT_EQ(m.cbQueryState, 0);
  EXPECT_EQ(m.owner, nullptr);
  EXPECT_EQ(m.sol, nullptr);
  EXPECT_EQ(m.numRows, 0);
  ASSERT_NE(m.iterCounters, nullptr);
  for (int i = 0; i < ITER_COUNTER_WORDS; ++i) EXPECT_EQ(m.iterCounters[i], 0);

  // Private copies, word for word.
  EXPECT_NE(m.LPPam, env_->LPPam);
  // Compares raw bytes, so the block has to be copied whole, including any padding between fields.
  // The pointer check before it rules out a block shared with the environment.
  EXPECT_EQ(std::memcmp(m.LPPam, env_->LPPam, sizeof(LpParamBlock)), 0);
  EXPECT_EQ(std::memcmp(m.MIPPam, env_->MIPPam, sizeof(MipParamBlock)), 0);
  EXPECT_EQ(std::memcmp(m.NLPPam, env_->NLPPam, sizeof(NlpParamBlock)), 0);
  EXPECT_EQ(std::memcmp(m.GOPPam, env_->GOPPam, sizeof(GopParamBlock)), 0);
  EXPECT_EQ(std::memcmp(m.IISPam, env_->IISPam, sizeof(IisParamBlock)), 0);
}

TEST_F(ModelTest, TwoModelsHoldIndependentParameters) {
  int code = -1;
  QuorvModel* other = QVcreateModel(env_, &code);
  ASSERT_NE(other, nullptr);
  int before = 0;
  ASSERT_EQ(QVgetModelIntParameter(other, QV_IPARAM_SPLEX_ITRLMT, &before), 0);
  // The new value is derived from the one read, so it differs from the default whatever that is. A
  // parameter block shared with the other model or the environment would then show before + 7 in
  // the reads below.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, before + 7), 0);
  int value = 0;
  ASSERT_EQ(QVgetModelIntParameter(other, QV_IPARAM_SPLEX_ITRLMT, &value), 0);
  EXPECT_EQ(value, before);
  ASSERT_EQ(QVgetEnvIntParameter(env_, QV_IPARAM_SPLEX_ITRLMT, &value), 0);
  EXPECT_EQ(value, before);
}

TEST_F(ModelTest, DeleteOfNullChangesNothing) {
  // Both forms of nothing are accepted with 0: a null handle address, and a valid address that
  // holds a null model.
  EXPECT_EQ(QVdeleteModel(nullptr), 0);
  QuorvModel* none = nullptr;
  EXPECT_EQ(QVdeleteModel(&none), 0);
  EXPECT_EQ(listed(), std::vector<QuorvModel*>{model_});
}

TEST_F(ModelTest, DeleteInEveryOrderKeepsTheListNewestFirst) {
  // Removes the fixture's model, so that the list holds just the three models made in each round
  // and must end up empty.
  ASSERT_EQ(QVdeleteModel(&model_), 0);
  // Has to start sorted: next_permutation stops after the last ordering, so an ascending start is
  // what makes the loop visit all six.
  std::array<int, 3> order = {0, 1, 2};
  do {
    int code = -1;
    std::vector<QuorvModel*> made;
    for (int i = 0; i < 3; ++i) made.push_back(QVcreateModel(env_, &code));
    // Reverse creation order is the expected list. For models 0, 1, 2 the list reads 2, 1, 0;
    // deleting in the order 1, 0, 2 leaves 2, 0, then 2, then nothing. The six orders together
    // unlink from the head, the middle and the tail.
    std::vector<QuorvModel*> expected(made.rbegin(), made.rend());
    ASSERT_EQ(listed(), expected);
    for (int i : order) {
      // Saved first because a successful delete sets made[i] to null, and the old value is still
      // needed to find the entry in the expected list.
      QuorvModel* victim = made[i];
      ASSERT_EQ(QVdeleteModel(&made[i]), 0);
      EXPECT_EQ(made[i], nullptr);
      expected.erase(std::find(expected.begin(), expected.end(), victim));
      EXPECT_EQ(listed(), expected);
    }
    EXPECT_EQ(env_->models, nullptr);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ModelTest, ModelMissingFromItsListIsKeptWith2015) {
  ModelListNode* node = env_->models;
  ASSERT_EQ(node->model, model_);
  env_->models = node->next;  // unlink by hand

  // A copy of the handle, so that the checks can show the refusal left it unchanged while model_
  // stays usable for the relink.
  QuorvModel* handle = model_;
  EXPECT_EQ(QVdeleteModel(&handle), 2015);
  EXPECT_EQ(handle, model_);
  // The parameter block is still there, so the list lookup has to come before anything is
  // released; a refused delete must not leave a half-freed model.
  EXPECT_NE(model_->LPPam, nullptr);

  env_->models = node;  // relink so that the environment deletes it
}

TEST_F(ModelTest, ResetKeepsParametersCallbacksAndSettings) {
  struct IntParam {
    int id;
    int value;
  };
  // Touches integer parameters of the LP, MIP, NLP, GOP and IIS groups as well as settings of the
  // model itself, so a reset that restored just one group to its defaults would be noticed.
  const IntParam ints[] = {
      {QV_IPARAM_SPLEX_ITRLMT, 4321},   {QV_IPARAM_MIP_ITRLIM, 99},
      {QV_IPARAM_NLP_ITRLMT, 77},       {QV_IPARAM_GOP_TIMLIM, 55},
      {QV_IPARAM_IIS_PRINT_LEVEL, 3},   {QV_IPARAM_STRING_LENLMT, 12},
      {QV_IPARAM_DECOMPOSITION_TYPE, 3},
  };
  for (const IntParam& p : ints)
    ASSERT_EQ(QVsetModelIntParameter(model_, p.id, p.value), 0) << p.id;
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_GOP_OPTTOL, 1e-4), 0);

  // Only its address matters, as a recognisable value for the two callback data pointers. The same
  // goes for cb, which is kept in a variable so that it can be compared after the reset.
  static int marker;
  QvCallback cb = [](QuorvModel*, int, void*) { return 0; };
  model_->callback = cb;
  model_->callbackData = &marker;
  model_->mipCallbackData = &marker;
  ASSERT_EQ(model_new_handle_record(model_), 0);
  model_->javaHandles->words[0] = 5;
  // Remembers the address as well as a value in the block. After the reset both must match, so the
  // counters may be neither reallocated nor zeroed.
  int32_t* counters = model_->iterCounters;
  counters[4] = 8;
  LpParamBlock* lp = model_->LPPam;

  // Data of a load that failed halfway.
  shape(3, 2);
  model_->loadState = QV_STATUS_LOADED;
  // Three entries are the column starts for two columns, one more than the column count.
  ASSERT_EQ(mem_calloc_ints(&model_->colStart, 3, "test", __LINE__), 0);
  ASSERT_EQ(mem_calloc_doubles(&model_->objCoef, 2, "test", __LINE__), 0);
  ASSERT_EQ(mem_calloc_bytes(&model_->title, 8, "test", __LINE__), 0);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  ASSERT_EQ(model_new_block_structure(model_), 0);
  ASSERT_EQ(model_new_iis_record(model_), 0);
  // Moves the field away from its initial -1, so the check after the reset shows that it was
  // really restored.
  model_->openSet = 0;

  EXPECT_EQ(model_reset(model_), 0);

  EXPECT_EQ(model_->loadState, QV_STATUS_UNLOADED);
  EXPECT_EQ(model_->numRows, 0);
  EXPECT_EQ(model_->colStart, nullptr);
  EXPECT_EQ(model_->objCoef, nullptr);
  EXPECT_EQ(model_->title, nullptr);
  EXPECT_EQ(model_->sol, nullptr);
  EXPECT_EQ(model_->mipsol, nullptr);
  EXPECT_EQ(model_->blocks, nullptr);
  EXPECT_EQ(model_->iisResult, nullptr);
  EXPECT_EQ(model_->openSet, -1);
  EXPECT_EQ(model_->cutPoolInSync, 1);

  EXPECT_EQ(model_->env, env_);
  // The same block, not an equal copy: a reset must not free and recreate parameters, since the
  // values set above live there.
  EXPECT_EQ(model_->LPPam, lp);
  EXPECT_EQ(model_->iterCounters, counters);
  EXPECT_EQ(counters[4], 8);
  EXPECT_EQ(model_->callback, cb);
  EXPECT_EQ(model_->callbackData, &marker);
  EXPECT_EQ(model_->mipCallbackData, &marker);
  ASSERT_NE(model_->javaHandles, nullptr);
  EXPECT_EQ(model_->javaHandles->words[0], 5);

  // Reads the values back through the public getters, which also shows that the model is still
  // accepted as a valid handle after the reset.
  for (const IntParam& p : ints) {
    int value = 0;
    ASSERT_EQ(QVgetModelIntParameter(model_, p.id, &value), 0) << p.id;
    EXPECT_EQ(value, p.value) << p.id;
  }
  double tol = 0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_GOP_OPTTOL, &tol), 0);
  EXPECT_EQ(tol, 1e-4);
  // And the parameters can still be changed.
  for (const IntParam& p : ints)
    EXPECT_EQ(QVsetModelIntParameter(model_, p.id, p.value - 1), 0) << p.id;
}

TEST_F(ModelTest, FreeAllReleasesEverythingAndKeepsOnlyTheEnvironment) {
  shape(2, 2);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_EQ(model_new_ius_record(model_), 0);
  model_->callback = [](QuorvModel*, int, void*) { return 0; };
  EXPECT_EQ(model_free_all(model_), 0);
  // The environment pointer has to survive, because deleting the model later still needs it to
  // reach the list the model is in.
  EXPECT_EQ(model_->env, env_);
  EXPECT_EQ(model_->LPPam, nullptr);
  EXPECT_EQ(model_->iterCounters, nullptr);
  EXPECT_EQ(model_->callback, nullptr);
  EXPECT_EQ(model_->sol, nullptr);
  EXPECT_EQ(model_->iusResult, nullptr);
  EXPECT_EQ(model_->loadState, QV_STATUS_UNLOADED);
  // The emptied state is not the same as that of a new model, which has 0.0 here and -2 in
  // minCoefVar. Code that tells the two apart by these fields depends on this.
  EXPECT_EQ(model_->maxCoefValue, -1e30);
  EXPECT_EQ(model_->minCoefVar, -1);
  EXPECT_EQ(model_->objMoveVar, -1);
  EXPECT_EQ(model_free_all(nullptr), 0);
  // Deletion still finds and releases the emptied model.
}

TEST_F(ModelTest, DeletingAModelDeletesItsPresolvedChild) {
  int code = -1;
  QuorvModel* child = QVcreateModel(env_, &code);
  ASSERT_NE(child, nullptr);
  model_make_working(child, model_);
  // The child hangs on the parent's solve frame, and this link is how deleting the parent gets to
  // it. The test never deletes the child itself.
  solve_frame_make(model_)->presolvedChild = child;
  ASSERT_EQ(QVdeleteModel(&model_), 0);
  // Both models were created in this environment, so an empty list shows that neither is left in
  // it.
  EXPECT_EQ(env_->models, nullptr);
}

// --- Solution records -------------------------------------------------------

struct Shape {
  // Either count may be zero; the matching arrays must then be null rather than empty allocations.
  int32_t rows;
  int32_t cols;
};

class SolutionShapeTest : public ModelTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(SolutionShapeTest, EnsureSizesTheArraysToTheModel) {
  Shape s = GetParam();
  shape(s.rows, s.cols);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  const LpSolution* sol = model_->sol;
  ASSERT_NE(sol, nullptr);
  EXPECT_EQ(sol->model_status, QV_STATUS_UNKNOWN);
  EXPECT_EQ(sol->localStatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(sol->primalStatus, QV_STATUS_UNLOADED);
  EXPECT_EQ(sol->basicStatus, QV_STATUS_UNLOADED);
  EXPECT_EQ(sol->ipmStatus, QV_STATUS_UNLOADED);
  EXPECT_EQ(sol->rowCap, s.rows);
  EXPECT_EQ(sol->rowsHeld, s.rows);
  EXPECT_EQ(sol->colCap, s.cols);
  EXPECT_EQ(sol->colsHeld, s.cols);
  // Compares two truth values, so it fails both when an array is missing for existing rows and
  // when one is allocated for none.
  EXPECT_EQ(sol->rowBasis != nullptr, s.rows > 0);
  EXPECT_EQ(sol->slacks != nullptr, s.rows > 0);
  EXPECT_EQ(sol->ipmSlacks != nullptr, s.rows > 0);
  EXPECT_EQ(sol->colBasis != nullptr, s.cols > 0);
  EXPECT_EQ(sol->redcosts != nullptr, s.cols > 0);
  EXPECT_EQ(sol->ipmRedcosts != nullptr, s.cols > 0);
  EXPECT_EQ(sol->coneRedcosts, nullptr);
  if (s.rows > 0) {
    // Slacks and duals share one allocation of twice the row count, with the duals in the second
    // half. With 4 rows the duals start at slacks + 4 and the loop below covers entries 0 to 7.
    // Only the first pointer owns the memory.
    EXPECT_EQ(sol->duals, sol->slacks + s.rows);
    EXPECT_EQ(sol->ipmDuals, sol->ipmSlacks + s.rows);
    for (int32_t i = 0; i < 2 * s.rows; ++i) EXPECT_EQ(sol->slacks[i], 0.0);
  }
  if (s.cols > 0) {
    // The column arrays follow the same layout: reduced costs in the first half, x in the second.
    EXPECT_EQ(sol->x, sol->redcosts + s.cols);
    EXPECT_EQ(sol->ipmX, sol->ipmRedcosts + s.cols);
    for (int32_t j = 0; j < 2 * s.cols; ++j) EXPECT_EQ(sol->redcosts[j], 0.0);
  }
  EXPECT_EQ(model_free_solution(model_), 0);
  EXPECT_EQ(model_->sol, nullptr);
  // Freeing again without a record is accepted and returns 0.
  EXPECT_EQ(model_free_solution(model_), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SolutionShapeTest,
                         ::testing::Values(Shape{0, 0}, Shape{0, 3}, Shape{4, 0}, Shape{4, 3}));

// A solution with known values in every row and column entry.
void fill_solution(LpSolution* sol, int32_t rows, int32_t cols) {
  // In each paired array the first half is positive and the second half negative, so values that
  // end up in the wrong half after a resize are noticed. The halves such as 1.5 are exact in
  // binary, which allows comparison with EXPECT_EQ.
  for (int32_t i = 0; i < rows; ++i) {
    sol->rowBasis[i] = 10 + i;
    sol->slacks[i] = 1.5 + i;
    sol->duals[i] = -2.5 - i;
    sol->ipmSlacks[i] = 3.5 + i;
    sol->ipmDuals[i] = -4.5 - i;
  }
  for (int32_t j = 0; j < cols; ++j) {
    sol->colBasis[j] = 20 + j;
    sol->redcosts[j] = 5.5 + j;
    sol->x[j] = -6.5 - j;
    sol->ipmRedcosts[j] = 7.5 + j;
    sol->ipmX[j] = -8.5 - j;
  }
}

void expect_filled(const LpSolution* sol, int32_t rows, int32_t cols) {
  // These formulas must stay identical to the ones in fill_solution. The counts are those of the
  // filled part, not of the current model.
  for (int32_t i = 0; i < rows; ++i) {
    EXPECT_EQ(sol->rowBasis[i], 10 + i);
    EXPECT_EQ(sol->slacks[i], 1.5 + i);
    EXPECT_EQ(sol->duals[i], -2.5 - i);
    EXPECT_EQ(sol->ipmSlacks[i], 3.5 + i);
    EXPECT_EQ(sol->ipmDuals[i], -4.5 - i);
  }
  for (int32_t j = 0; j < cols; ++j) {
    EXPECT_EQ(sol->colBasis[j], 20 + j);
    EXPECT_EQ(sol->redcosts[j], 5.5 + j);
    EXPECT_EQ(sol->x[j], -6.5 - j);
    EXPECT_EQ(sol->ipmRedcosts[j], 7.5 + j);
    EXPECT_EQ(sol->ipmX[j], -8.5 - j);
  }
}

struct Growth {
  // In the cases below the wanted capacity is the largest of the old capacity, the new count and
  // the room of the model's own arrays. Starting at 3 rows, adding 2 gives 5, with room for 8 it
  // gives 8, and removing one leaves 3 because capacity does not shrink.
  int32_t addRows, addCols;
  int32_t modelRowCap, modelColCap;  // room the model's own arrays have
  int32_t wantRowCap, wantColCap;
};

class SolutionGrowthTest : public ModelTest, public ::testing::WithParamInterface<Growth> {};

TEST_P(SolutionGrowthTest, ResizeKeepsStoredValuesAndZeroesNewEntries) {
  Growth g = GetParam();
  shape(3, 2);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  fill_solution(model_->sol, 3, 2);
  model_->sol->model_status = QV_STATUS_OPTIMUM;
  model_->sol->primalStatus = QV_STATUS_OPTIMUM;

  shape(3 + g.addRows, 2 + g.addCols);
  model_->rowCap = g.modelRowCap;
  model_->colCap = g.modelColCap;
  ASSERT_EQ(model_resize_solution(model_), 0);
  const LpSolution* sol = model_->sol;
  ASSERT_NE(sol, nullptr);
  // Checks the original 3 rows and 2 columns even in the case that deletes one of each, since the
  // arrays are then left at their old size.
  expect_filled(sol, 3, 2);
  EXPECT_EQ(sol->rowCap, g.wantRowCap);
  EXPECT_EQ(sol->colCap, g.wantColCap);
  EXPECT_EQ(sol->rowsHeld, 3 + g.addRows);
  EXPECT_EQ(sol->colsHeld, 2 + g.addCols);
  // The second half starts at the capacity, not at the row count. When the capacity goes from 3 to
  // 8, the duals have to move from slacks + 3 to slacks + 8; copying the block as it was would
  // leave them in the slack part.
  EXPECT_EQ(sol->duals, sol->slacks + sol->rowCap);
  EXPECT_EQ(sol->x, sol->redcosts + sol->colCap);
  // The status is dropped in all the cases, including the one where neither count changes.
  EXPECT_EQ(sol->primalStatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(sol->model_status, QV_STATUS_OPTIMUM);  // only ensure resets it
  // Runs to the capacity rather than the row count, so spare room has to be zero as well. With 5
  // rows and a capacity of 8, entries 3 to 7 are checked; when nothing grew the loop is empty.
  for (int32_t i = 3; i < sol->rowCap; ++i) {
    EXPECT_EQ(sol->rowBasis[i], 0);
    EXPECT_EQ(sol->slacks[i], 0.0);
    EXPECT_EQ(sol->duals[i], 0.0);
  }
  for (int32_t j = 2; j < sol->colCap; ++j) {
    EXPECT_EQ(sol->colBasis[j], 0);
    EXPECT_EQ(sol->x[j], 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SolutionGrowthTest,
                         ::testing::Values(Growth{2, 0, 0, 0, 5, 2},   // two added rows
                                           Growth{2, 0, 8, 0, 8, 2},   // room for more
                                           Growth{0, 3, 0, 6, 3, 6},   // added columns
                                           Growth{1, 1, 0, 0, 4, 3},   // both
                                           Growth{0, 0, 0, 0, 3, 2},   // nothing moved
                                           Growth{-1, -1, 0, 0, 3, 2}  // deleted ones
                                           ));

TEST_F(ModelTest, ResizeDropsTheRowQueryBlockWhenTheRowCountMoves) {
  shape(2, 2);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_EQ(mem_calloc_ints(&model_->rowCursor, 4, "test", __LINE__), 0);
  // rowNnz points into the second half of the rowCursor block and owns nothing, so both pointers
  // have to be cleared together when the block is freed.
  model_->rowNnz = model_->rowCursor + 2;
  // The row count is unchanged here, so the block must be kept.
  ASSERT_EQ(model_resize_solution(model_), 0);
  EXPECT_NE(model_->rowCursor, nullptr);
  shape(3, 2);
  ASSERT_EQ(model_resize_solution(model_), 0);
  EXPECT_EQ(model_->rowCursor, nullptr);
  EXPECT_EQ(model_->rowNnz, nullptr);
}

TEST_F(ModelTest, ConeReducedCostsFollowTheCones) {
  shape(1, 3);
  // A cone count above zero is what makes the solution carry coneRedcosts; the shape test above,
  // without cones, expects null.
  model_->numCones = 1;
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_NE(model_->sol->coneRedcosts, nullptr);
  model_->sol->coneRedcosts[2] = 9.0;
  shape(1, 5);
  ASSERT_EQ(model_resize_solution(model_), 0);
  EXPECT_EQ(model_->sol->coneRedcosts[2], 9.0);
  EXPECT_EQ(model_->sol->coneRedcosts[4], 0.0);

  // Cones that arrive later get their array whether or not columns moved.
  for (int32_t cols : {5, 4}) {
    mem_release(&model_->sol->coneRedcosts);
    shape(1, cols);
    ASSERT_EQ(model_resize_solution(model_), 0);
    ASSERT_NE(model_->sol->coneRedcosts, nullptr) << cols;
    // Entry 4 exists in both passes: the column capacity reached 5 earlier and stays there when
    // the model drops to 4 columns.
    EXPECT_EQ(model_->sol->coneRedcosts[4], 0.0);
  }
}

TEST_F(ModelTest, MipSolutionIsMadeAndResized) {
  shape(2, 3);
  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  MipSolution* mip = model_->mipsol;
  ASSERT_NE(mip, nullptr);
  EXPECT_EQ(mip->MIPstatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(mip->timeToStop, -1);
  EXPECT_EQ(mip->lastBranchStatus, -1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(mip->x[j], 0.0);
  mip->x[0] = 1.0;
  mip->x[2] = 3.0;
  mip->MIPstatus = QV_STATUS_OPTIMUM;
  // The on-demand duals belong to the old shape.
  ASSERT_EQ(mem_calloc_doubles(&mip->duals, 2, "test", __LINE__), 0);
  ASSERT_EQ(mem_calloc_doubles(&mip->redcosts, 3, "test", __LINE__), 0);
  ASSERT_EQ(mem_calloc_ints(&mip->rowBasis, 2, "test", __LINE__), 0);
  ASSERT_EQ(mem_calloc_ints(&mip->colBasis, 3, "test", __LINE__), 0);

  shape(2, 4);
  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  // A second ensure keeps the record and resizes its arrays, so pointers to the record stay valid
  // while pointers to its arrays may not.
  EXPECT_EQ(model_->mipsol, mip);
  EXPECT_EQ(mip->MIPstatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(mip->x[0], 1.0);
  EXPECT_EQ(mip->x[2], 3.0);
  // Rather than being resized, the four on-demand arrays are freed and set to null, although the
  // row count stayed at 2.
  EXPECT_EQ(mip->duals, nullptr);
  EXPECT_EQ(mip->redcosts, nullptr);
  EXPECT_EQ(mip->rowBasis, nullptr);
  EXPECT_EQ(mip->colBasis, nullptr);

  EXPECT_EQ(model_free_mip_solution(model_), 0);
  EXPECT_EQ(model_->mipsol, nullptr);
  ASSERT_EQ(model_resize_mip_solution(model_), 0);  // without a record: made
  EXPECT_NE(model_->mipsol, nullptr);
}

TEST_F(ModelTest, GopSolutionIsMadeAndResized) {
  shape(0, 2);
  ASSERT_EQ(model_ensure_gop_solution(model_), 0);
  GopSolution* gop = model_->gopsol;
  ASSERT_NE(gop, nullptr);
  EXPECT_EQ(gop->GOPstatus, QV_STATUS_UNKNOWN);
  gop->x[1] = 4.0;
  gop->GOPstatus = QV_STATUS_FEASIBLE;
  shape(0, 3);
  ASSERT_EQ(model_resize_gop_solution(model_), 0);
  // Read through the pointer taken before the resize, so the record itself has to stay in place;
  // only its x array may move.
  EXPECT_EQ(gop->GOPstatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(model_->gopsol->x[1], 4.0);
  EXPECT_EQ(model_free_gop_solution(model_), 0);
  EXPECT_EQ(model_->gopsol, nullptr);
}

// --- Block structure --------------------------------------------------------

class BlockTest : public ModelTest {
 protected:
  // Five columns with 2, 1, 2, 1 and 2 nonzeros, four rows; columns 1 and 3
  // form block 1, columns 0 and 4 block 2, column 2 block 3; row 1 links.
  void SetUp() override {
    // The base fixture has to run first, as it creates the model that the rest of this method
    // fills.
    ModelTest::SetUp();
    shape(4, 5);
    // One entry more than there are columns; column j has starts[j + 1] - starts[j] nonzeros, so
    // column 2 has 5 - 3 = 2.
    const int32_t starts[] = {0, 2, 3, 5, 6, 8};
    ASSERT_EQ(mem_malloc_ints(&model_->colStart, 6, "test", __LINE__), 0);
    std::copy(std::begin(starts), std::end(starts), model_->colStart);
    ASSERT_EQ(model_new_block_structure(model_), 0);
    BlockStructure* b = model_->blocks;
    // Indexed by column, with the block number as value: the 2 at positions 0 and 4 puts those
    // columns in block 2. In the row array, 0 marks a linking row.
    const int32_t cols[] = {2, 1, 3, 1, 2};
    const int32_t rows[] = {3, 0, 2, 1};
    std::copy(std::begin(cols), std::end(cols), b->colBlock);
    std::copy(std::begin(rows), std::end(rows), b->rowBlock);
    // Set by hand because a new structure starts with 0 blocks, and the list builder refuses block
    // numbers above this count.
    b->numBlocks = 3;
  }
};

TEST_F(BlockTest, NewStructureIsEmptyWithDecompositionTypeOne) {
  // Called while the filled structure from SetUp is still attached, so the old one has to be
  // replaced and none of its block numbers may show through.
  ASSERT_EQ(model_new_block_structure(model_), 0);
  const BlockStructure* b = model_->blocks;
  EXPECT_EQ(b->numBlocks, 0);
  EXPECT_EQ(b->decompType, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->rowBlock[i], 0);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(b->colBlock[j], 0);
  // The work array has one entry for each row and each column, 4 + 5 = 9.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(b->rowColWork[k], 0);
  EXPECT_EQ(b->blockColList, nullptr);
}

TEST_F(BlockTest, ListsHoldEachBlocksRowsAndColumnsAscending) {
  ASSERT_EQ(model_build_block_lists(model_), 0);
  const BlockStructure* b = model_->blocks;
  // Position 0 is the linking group and positions 1 to 3 are the blocks, so there is one list more
  // than numBlocks. Here the linking group has row 1 and no columns.
  const std::vector<std::vector<int32_t>> wantCols = {{}, {1, 3}, {0, 4}, {2}};
  const std::vector<std::vector<int32_t>> wantRows = {{1}, {3}, {2}, {0}};
  // Sums of column lengths: block 1 has 1 + 1, block 2 has 2 + 2 and block 3 has 2. The linking
  // row's entries are not split off, as the counts come from whole columns.
  const int32_t wantNnz[] = {0, 2, 4, 2};
  for (int k = 0; k <= 3; ++k) {
    ASSERT_EQ(b->blockCols[k], static_cast<int32_t>(wantCols[k].size())) << k;
    ASSERT_EQ(b->blockRows[k], static_cast<int32_t>(wantRows[k].size())) << k;
    EXPECT_EQ(std::vector<int32_t>(b->blockColList[k], b->blockColList[k] + b->blockCols[k]),
              wantCols[k]) << k;
    EXPECT_EQ(std::vector<int32_t>(b->blockRowList[k], b->blockRowList[k] + b->blockRows[k]),
              wantRows[k]) << k;
    EXPECT_EQ(b->blockNnz[k], wantNnz[k]) << k;
  }
  EXPECT_EQ(b->blockRows[0], 1);
  EXPECT_EQ(b->blockColList[0], nullptr);  // no list for an empty block

  // Column lengths, when the model has them, count instead of the starts;
  // building again replaces the lists.
  ASSERT_EQ(mem_malloc_ints(&model_->colLen, 5, "test", __LINE__), 0);
  const int32_t lens[] = {1, 1, 1, 1, 0};
  std::copy(std::begin(lens), std::end(lens), model_->colLen);
  ASSERT_EQ(model_build_block_lists(model_), 0);
  // Block 2 holds columns 0 and 4, so the lengths give 1 + 0 = 1 where the starts gave 4. This is
  // the check that tells the two sources apart; block 1 gives 2 either way.
  EXPECT_EQ(model_->blocks->blockNnz[2], 1);
  EXPECT_EQ(model_->blocks->blockNnz[1], 2);
}

TEST_F(BlockTest, ListsNeedAStructureAndBlockNumbersInRange) {
  model_->blocks->colBlock[4] = 4;
  EXPECT_EQ(model_build_block_lists(model_), 2015);
  // Restored so that the next refusal can only come from the row number. The two cases cover a
  // number above numBlocks, 4 against 3, and one below 0.
  model_->blocks->colBlock[4] = 2;
  model_->blocks->rowBlock[0] = -1;
  EXPECT_EQ(model_build_block_lists(model_), 2015);

  EXPECT_EQ(model_free_block_structure(&model_->blocks), 0);
  EXPECT_EQ(model_->blocks, nullptr);
  // Without a structure the builder reports the same code as for a number out of range.
  EXPECT_EQ(model_build_block_lists(model_), 2015);
  EXPECT_EQ(model_free_block_structure(&model_->blocks), 0);
}

// --- Analysis and handle records --------------------------------------------

TEST_F(ModelTest, AnalysisAndHandleRecordsStartEmpty) {
  shape(3, 2);
  ASSERT_EQ(model_new_iis_record(model_), 0);
  const IisResult* iis = model_->iisResult;
  ASSERT_NE(iis, nullptr);
  EXPECT_EQ(iis->numSufRows + iis->numIisRows + iis->numSufBounds + iis->numIisBounds, 0);
  ASSERT_TRUE(iis->iisRows && iis->iisBoundCols && iis->iisBoundTypes);
  // The last valid entry: row lists are sized by the 3 rows, while the bound arrays checked next
  // are read at index 1, the last of 2 columns.
  EXPECT_EQ(iis->iisRows[2], 0);
  EXPECT_EQ(iis->iisBoundTypes[1], 0);
  ASSERT_EQ(model_new_iis_record(model_), 0);  // replaces the old one

  ASSERT_EQ(model_new_ius_record(model_), 0);
  const IusResult* ius = model_->iusResult;
  ASSERT_NE(ius, nullptr);
  EXPECT_EQ(ius->analyzeLevel, 551);
  EXPECT_EQ(ius->numSufCols + ius->numIusCols, 0);
  ASSERT_NE(ius->iusCols, nullptr);
  EXPECT_EQ(ius->iusCols[1], 0);

  ASSERT_EQ(model_new_handle_record(model_), 0);
  for (int32_t word : model_->javaHandles->words) EXPECT_EQ(word, 0);

  // The free functions take the address of the model's pointer so that they can clear it, which
  // keeps a later free or model deletion from releasing the record twice.
  EXPECT_EQ(model_free_iis_record(&model_->iisResult), 0);
  EXPECT_EQ(model_free_ius_record(&model_->iusResult), 0);
  EXPECT_EQ(model_free_small_record(&model_->javaHandles), 0);
  EXPECT_EQ(model_->iisResult, nullptr);
  EXPECT_EQ(model_->iusResult, nullptr);
  EXPECT_EQ(model_->javaHandles, nullptr);
  // Accepts a pointer that is already null, and the next call accepts a null address; both return
  // 0.
  EXPECT_EQ(model_free_iis_record(&model_->iisResult), 0);
  EXPECT_EQ(model_free_ius_record(nullptr), 0);
}

}  // namespace
