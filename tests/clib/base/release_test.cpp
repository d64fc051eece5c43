// Memory release and log functions: the solution records and name tables
// given back without deleting the model, the quadratic store's packing, the
// log forwarder's query state, and the Java handles kept on the owner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_release.h"
#include "solve/solve_frame.h"

namespace {

// Each test starts from a fresh environment and model, puts data on the model through library
// calls or by writing its fields, calls a release or log function, and then reads the model's
// fields to see what was cleared and what was kept. The fixture deletes only the environment, so
// every test must leave the model in a state that this delete can handle. QcStoreTest builds on
// the same fixture and fills a small quadratic store by hand. LogSeen carries what the log
// callback observed back to the test.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Two rows and two columns, an entry in each.
  void load_small() {
    const double c[] = {1, 1}, b[] = {1, 1};
    // Column j owns the entries from starts[j] up to starts[j+1], so column 0 holds row 0 and
    // column 1 holds row 1. The array therefore needs one element more than there are columns.
    const int starts[] = {0, 1, 2}, rows[] = {0, 1};
    const double values[] = {1, 1};
    ASSERT_EQ(QVloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 2, starts, nullptr, values, rows,
                           nullptr, nullptr),
              0);
  }

  // Builds a name table the way the name lookups do.
  static void build_table(NameHashTable* table, int32_t* built,
                          const std::vector<const char*>& names) {
    // A failed ASSERT leaves only this helper, not the calling test. The built flag is set after
    // the allocation succeeds, so a failed allocation leaves it unchanged.
    hashtabl_init(table);
    ASSERT_EQ(hashtabl_alloc(table, &table->names, &table->pool,
                             static_cast<uint32_t>(names.size())),
              0);
    *built = 1;
    // Each name is stored with its position as the value, so {"x", "y"} gives x the value 0 and y
    // the value 1.
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_GE(hashtabl_insert(table, names[i], static_cast<int32_t>(i), &table->names,
                                &table->pool),
                0);
  }

  // Compares the whole struct byte by byte, padding included, so a release passes only if it
  // zeroes the entire table and not just its pointers. The reference object is filled with memset
  // because an initializer need not set padding bytes.
  static bool cleared(const NameHashTable& table) {
    NameHashTable zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&table, &zero, sizeof zero) == 0;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST_F(ReleaseTest, SolutionRecordsOnFreshAndLoadedModels) {
  using FreeFn = int (*)(QuorvModel*);
  const FreeFn frees[] = {QVfreeSolutionMemory, QVfreeMIPSolutionMemory,
                          QVfreeGOPSolutionMemory, QVfreeHashMemory};
  for (FreeFn f : frees) {
    // A null model counts as nothing to release and gives 0, unlike the log and handle setters
    // below, which return 2010 for null.
    EXPECT_EQ(f(nullptr), 0);
    EXPECT_EQ(f(model_), 0);  // nothing was made yet
  }
  load_small();
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  ASSERT_EQ(model_ensure_gop_solution(model_), 0);

  // The records go one at a time, and the next one is checked before its own turn, which shows
  // that a release does not take its neighbour with it.
  EXPECT_EQ(QVfreeSolutionMemory(model_), 0);
  EXPECT_EQ(model_->sol, nullptr);
  EXPECT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(QVfreeMIPSolutionMemory(model_), 0);
  EXPECT_EQ(model_->mipsol, nullptr);
  EXPECT_NE(model_->gopsol, nullptr);
  EXPECT_EQ(QVfreeGOPSolutionMemory(model_), 0);
  EXPECT_EQ(model_->gopsol, nullptr);
  // Released records are made again on need.
  ASSERT_EQ(model_ensure_solution(model_), 0);
  // The new record is sized from the loaded model, which still has its two rows.
  EXPECT_EQ(model_->sol->rowsHeld, 2);
}

TEST_F(ReleaseTest, HashMemoryReleasesEveryBuiltTable) {
  load_small();
  build_table(&model_->colHash, &model_->colHashBuilt, {"x", "y"});
  build_table(&model_->rowHash, &model_->rowHashBuilt, {"r1", "r2"});
  build_table(&model_->coneHash, &model_->coneHashBuilt, {"k"});
  // One call has to clear all three tables, both the built flag and the contents of each.
  EXPECT_EQ(QVfreeHashMemory(model_), 0);
  EXPECT_EQ(model_->colHashBuilt, 0);
  EXPECT_EQ(model_->rowHashBuilt, 0);
  EXPECT_EQ(model_->coneHashBuilt, 0);
  EXPECT_TRUE(cleared(model_->colHash));
  EXPECT_TRUE(cleared(model_->rowHash));
  EXPECT_TRUE(cleared(model_->coneHash));
  // A released table is built again on the next lookup.
  build_table(&model_->colHash, &model_->colHashBuilt, {"x", "y"});
  // Starts at -1, which build_table never stores, so the 1 found for "y" must come from the table.
  int32_t value = -1;
  EXPECT_GE(hashtabl_find(&model_->colHash, "y", &value), 0);
  EXPECT_EQ(value, 1);
  // Only the column table is built at this point; the row and cone tables are already zeroed and
  // must be accepted as they are.
  EXPECT_EQ(QVfreeHashMemory(model_), 0);
}

TEST_F(ReleaseTest, SingleTableReleasesLeaveTheOthers) {
  build_table(&model_->colHash, &model_->colHashBuilt, {"x"});
  build_table(&model_->coneHash, &model_->coneHashBuilt, {"k"});
  // The cone table goes first while the column table is still built, so the flag check that
  // follows would catch a release that clears too much.
  query_free_cone_name_hash(model_);
  EXPECT_EQ(model_->coneHashBuilt, 0);
  EXPECT_TRUE(cleared(model_->coneHash));
  EXPECT_EQ(model_->colHashBuilt, 1);
  query_free_col_name_hash(model_);
  EXPECT_EQ(model_->colHashBuilt, 0);
  EXPECT_TRUE(cleared(model_->colHash));
  query_free_col_name_hash(nullptr);
  query_free_cone_name_hash(nullptr);
}

// What the log function saw of its model while it ran.
struct LogSeen {
  int calls = 0;
  // Neither case expects 99, so it remains only if the log function never ran.
  int queryState = 99;
  std::string text;
  QuorvModel* model = nullptr;
};

// Runs inside the forwarder, the only time the temporary query state can be seen. It copies the
// text, and returns 17 so that the test can tell its result is passed back through the dispatcher.
int record_log(QuorvModel* model, char* text, void* userData) {
  auto* seen = static_cast<LogSeen*>(userData);
  ++seen->calls;
  seen->queryState = model->queryState;
  seen->text = text;
  seen->model = model;
  return 17;
}

TEST_F(ReleaseTest, ForwarderSetsTheQueryStateWhileTheLogFunctionRuns) {
  LogSeen seen;
  EXPECT_EQ(QVsetModelLogfunc(nullptr, record_log, &seen), 2010);
  ASSERT_EQ(QVsetModelLogfunc(model_, record_log, &seen), 0);
  // The caller's function and data are stored as given, while logDispatch points to the library's
  // forwarder. A message sent through logDispatch thus reaches record_log by way of
  // query_log_forward.
  EXPECT_EQ(model_->logFunc, record_log);
  EXPECT_EQ(model_->logData, &seen);
  ASSERT_EQ(model_->logDispatch, query_log_forward);

  char text[] = "iteration 5";
  for (int cbState : {0, -1}) {  // the caller's model, a working model
    SCOPED_TRACE(cbState);
    // The forwarder takes the state for the duration of the call from this field. With -1 here,
    // record_log sees a queryState of -1, and the field reads 0 again once the call returns.
    model_->cbQueryState = cbState;
    // Reset on each pass, so that a call count of 1 refers to this pass alone.
    seen = LogSeen{};
    EXPECT_EQ(model_->logDispatch(model_, text, model_->logData), 17);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.queryState, cbState);
    EXPECT_EQ(seen.text, "iteration 5");
    EXPECT_EQ(seen.model, model_);
    EXPECT_EQ(model_->queryState, 0);
  }

  ASSERT_EQ(QVsetModelLogfunc(model_, nullptr, nullptr), 0);
  EXPECT_EQ(model_->logDispatch, nullptr);
  EXPECT_EQ(model_->logFunc, nullptr);
  // Without a log function the forwarder still restores the query state.
  model_->queryState = -1;
  // Called directly because logDispatch is now null. The state was set to -1 beforehand so that
  // the return to 0 is visible.
  EXPECT_EQ(query_log_forward(model_, text, nullptr), 0);
  EXPECT_EQ(model_->queryState, 0);
}

// Never called; the test only compares its address.
int env_log(QuorvEnv*, char*, void*) { return 0; }

TEST_F(ReleaseTest, EnvironmentLogFunction) {
  int data = 0;
  EXPECT_EQ(QVsetEnvLogfunc(nullptr, env_log, &data), 2010);
  ASSERT_EQ(QVsetEnvLogfunc(env_, env_log, &data), 0);
  EXPECT_EQ(env_->logFunc, env_log);
  EXPECT_EQ(env_->logData, &data);
  ASSERT_EQ(QVsetEnvLogfunc(env_, nullptr, nullptr), 0);
  EXPECT_EQ(env_->logFunc, nullptr);
}

TEST_F(ReleaseTest, JavaHandlesLiveOnTheCallersModel) {
  int h[8] = {0};
  EXPECT_EQ(QVsetModelJavaHandles(nullptr, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6],
                                  &h[7]),
            2010);
  EXPECT_EQ(QVgetModelJavaHandles(nullptr, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6],
                                  &h[7]),
            2010);
  // A valid model on which no handles were set gives 2009, distinct from the 2010 for a null
  // model.
  EXPECT_EQ(QVgetModelJavaHandles(model_, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6],
                                  &h[7]),
            2009);

  int code = 0;
  QuorvModel* work = QVcreateModel(env_, &code);
  ASSERT_NE(work, nullptr);
  // Ties work to model_ as its owner, so the handle calls made on work below act on model_.
  model_make_working(work, model_);

  int set[8] = {11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_EQ(QVsetModelJavaHandles(work, &set[0], &set[1], &set[2], nullptr, &set[4], &set[5],
                                  &set[6], &set[7]),
            0);
  EXPECT_EQ(work->javaHandles, nullptr);
  ASSERT_NE(model_->javaHandles, nullptr);
  // The fourth pointer was null, so set[3] = 14 was never passed and the word stays 0.
  EXPECT_EQ(model_->javaHandles->words[3], 0);  // skipped
  EXPECT_EQ(model_->javaHandles->words[7], 18);

  // Filled with -1 to show which outputs are written: got[1] keeps -1 because its pointer is null,
  // while got[3] becomes 0, the value of the word skipped when setting.
  int got[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(QVgetModelJavaHandles(work, &got[0], nullptr, &got[2], &got[3], &got[4], &got[5],
                                  &got[6], &got[7]),
            0);
  EXPECT_EQ(std::vector<int>(got, got + 8),
            (std::vector<int>{11, -1, 13, 0, 15, 16, 17, 18}));
  // The same handles are read from the caller's model.
  int first = 0;
  ASSERT_EQ(QVgetModelJavaHandles(model_, &first, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
            0);
  EXPECT_EQ(first, 11);
  EXPECT_EQ(QVdeleteModel(&work), 0);
}

// Rows 0 and 2 hold terms, row 1 was emptied in place.
class QcStoreTest : public ReleaseTest {
 protected:
  void SetUp() override {
    // Must come first, since it creates the model that the rest of this method fills.
    ReleaseTest::SetUp();
    QuorvModel* m = model_;
    m->numQcRows = 3;
    m->numQcNonzeros = 5;
    // One block of nine ints holds three arrays of three. qcRowIndex and qcRowStart point into it,
    // so only qcRowLen may be freed.
    ASSERT_EQ(mem_calloc_ints(&m->qcRowLen, 3 * 3, "test", __LINE__), 0);
    m->qcRowIndex = m->qcRowLen + 3;
    m->qcRowStart = m->qcRowLen + 6;
    // Row k owns qcRowLen[k] terms from qcRowStart[k]. Row 1 has length 0 but starts at 2 while
    // row 2 starts at 3, so slot 2 is a leftover that numQcNonzeros = 5 still counts.
    const int32_t len[] = {2, 0, 2}, index[] = {-1, 1, 4}, start[] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
      m->qcRowLen[k] = len[k];
      m->qcRowIndex[k] = index[k];
      m->qcRowStart[k] = start[k];
    }
    // Each term repeats the index of its row: slots 0 and 1 carry -1, slot 2 carries 1, and slots
    // 3 and 4 carry 4. The leftover is the term with coefficient 3.
    const int32_t row[] = {-1, -1, 1, 4, 4}, col1[] = {0, 0, 1, 1, 0}, col2[] = {0, 1, 1, 2, 2};
    const double coef[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(mem_malloc_ints(&m->qcRow, 5, "test", __LINE__), 0);
    ASSERT_EQ(mem_malloc_ints(&m->qcCol1, 5, "test", __LINE__), 0);
    ASSERT_EQ(mem_malloc_ints(&m->qcCol2, 5, "test", __LINE__), 0);
    ASSERT_EQ(mem_malloc_doubles(&m->qcCoef, 5, "test", __LINE__), 0);
    std::memcpy(m->qcRow, row, sizeof row);
    std::memcpy(m->qcCol1, col1, sizeof col1);
    std::memcpy(m->qcCol2, col2, sizeof col2);
    std::memcpy(m->qcCoef, coef, sizeof coef);
    // Both fields start nonzero so that the compaction test can see them return to 0.
    m->qcStoreDirty = 1;
    m->qcConeRows = 2;
  }
};

TEST_F(QcStoreTest, CompactingDropsEmptyRowsAndPacksTheTerms) {
  const QuorvModel& m = *model_;
  // The result is the number of rows left, here 2 of 3.
  EXPECT_EQ(model_compact_qc_store(model_), 2);
  EXPECT_EQ(m.numQcRows, 2);
  EXPECT_EQ(m.numQcNonzeros, 4);
  EXPECT_EQ(m.qcStoreDirty, 0);
  EXPECT_EQ(m.qcConeRows, 0);
  EXPECT_EQ(std::vector<int>(m.qcRowIndex, m.qcRowIndex + 2), (std::vector<int>{-1, 4}));
  // The second remaining row moves from start 3 to start 2, closing the gap left by the emptied
  // row.
  EXPECT_EQ(std::vector<int>(m.qcRowStart, m.qcRowStart + 2), (std::vector<int>{0, 2}));
  EXPECT_EQ(std::vector<int>(m.qcRowLen, m.qcRowLen + 2), (std::vector<int>{2, 2}));
  EXPECT_EQ(std::vector<int>(m.qcRow, m.qcRow + 4), (std::vector<int>{-1, -1, 4, 4}));
  EXPECT_EQ(std::vector<int>(m.qcCol1, m.qcCol1 + 4), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(std::vector<int>(m.qcCol2, m.qcCol2 + 4), (std::vector<int>{0, 1, 2, 2}));
  // Coefficient 3 is gone, and 4 and 5 have each moved down one slot.
  EXPECT_EQ(std::vector<double>(m.qcCoef, m.qcCoef + 4), (std::vector<double>{1, 2, 4, 5}));
  // A packed store stays as it is.
  EXPECT_EQ(model_compact_qc_store(model_), 2);
  EXPECT_EQ(std::vector<double>(m.qcCoef, m.qcCoef + 4), (std::vector<double>{1, 2, 4, 5}));
}

TEST_F(QcStoreTest, FreeingTheQuadraticDataLeavesTheCounts) {
  query_free_qc_data(model_);
  const QuorvModel& m = *model_;
  EXPECT_EQ(m.qcRowLen, nullptr);
  EXPECT_EQ(m.qcRowIndex, nullptr);
  EXPECT_EQ(m.qcRowStart, nullptr);
  EXPECT_EQ(m.qcRow, nullptr);
  EXPECT_EQ(m.qcCol1, nullptr);
  EXPECT_EQ(m.qcCol2, nullptr);
  EXPECT_EQ(m.qcCoef, nullptr);
  EXPECT_EQ(m.rowMatrix, nullptr);
  // The counts outlive the arrays, so a nonzero count does not prove that the store exists; check
  // the pointers before reading it.
  EXPECT_EQ(m.numQcRows, 3);
  EXPECT_EQ(m.numQcNonzeros, 5);
  query_free_qc_data(nullptr);
}

TEST_F(ReleaseTest, SolverWorkGoesWithThePresolvedModel) {
  load_small();
  int code = 0;
  QuorvModel* child = QVcreateModel(env_, &code);
  ASSERT_NE(child, nullptr);
  // The frame now holds the child, and the release below takes it away, so the test must not use
  // or delete child afterwards.
  solve_frame_make(model_)->presolvedChild = child;
  int task = 0;
  // Points at a local int, so the release may only drop this pointer; freeing it would be invalid.
  model_->kitTask = reinterpret_cast<KitTask*>(&task);
  query_free_solver_work(model_);
  EXPECT_EQ(model_->solveFrame, nullptr);
  EXPECT_EQ(model_->kitTask, nullptr);
  EXPECT_EQ(model_->spxWork, nullptr);
  // The child left the environment's list: only the model is in it.
  ASSERT_NE(env_->models, nullptr);
  EXPECT_EQ(env_->models->model, model_);
  EXPECT_EQ(env_->models->next, nullptr);
  // Unlike the full release it keeps the loaded matrix and its caches alone.
  EXPECT_NE(model_->colStart, nullptr);
  query_free_solver_work(nullptr);
}

}  // namespace
