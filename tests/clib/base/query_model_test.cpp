// Model data queries: the linear data as a whole and by row and column, the
// names and their tables, the quadratic, cone, set, semicontinuous and
// nonlinear parts, the block structure, environments and version texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/env.h"
#include "clib/base/load.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"

namespace {

// Stands in outputs that a call must leave alone. It converts exactly to double, so one constant
// serves int and double buffers.
constexpr int kUntouched = -77;
using Counts = std::vector<int32_t>;

// Three rows, four columns. The columns hold spare room and their rows are
// not sorted: column 0 {row 2: 1, row 0: 2} in 3 slots, column 1 {row 1: 3}
// in 2 slots, column 2 empty in 1 slot, column 3 {0: 4, 1: 5, 2: 6}.
struct SpareModel {
  std::array<double, 4> obj{1, 2, 3, 4};
  std::array<double, 3> rhs{10, 20, 30};
  std::array<char, 3> types{'L', 'G', 'E'};
  // Slot ranges run from starts[j] to starts[j + 1], but lengths[j] says how many are used: column
  // 0 owns slots 0 to 2 and uses two. Nine slots hold six entries, so a reader that goes by starts
  // alone picks up filler.
  std::array<int, 5> starts{0, 3, 5, 6, 9};
  std::array<int, 4> lengths{2, 1, 0, 3};
  // The zeros in unused slots look like valid row 0 entries, so reading too far gives a wrong
  // result and no crash.
  std::array<int, 9> rows{2, 0, 0, 1, 0, 0, 0, 1, 2};
  std::array<double, 9> values{1, 2, 0, 3, 0, 0, 4, 5, 6};
  // The negative lower bound of column 1 matters in ColumnDataAndTypes, where making the column
  // binary raises it to 0.
  std::array<double, 4> lower{0, -1, -2, -3};
  std::array<double, 4> upper{5, 6, 7, 8};
};

// The rows of SpareModel as a row walk must give them.
struct RowEntries {
  std::vector<int> cols;
  std::vector<double> values;
};
// Collected across the columns by hand: row 0 has 2 from column 0 and 4 from column 3, row 1 has 3
// and 5 from columns 1 and 3, row 2 has 1 and 6 from columns 0 and 3. Must be kept in step with
// SpareModel.
const std::array<RowEntries, 3> kRows{{{{0, 3}, {2, 4}}, {{1, 3}, {3, 5}}, {{0, 3}, {1, 6}}}};

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    // The name tables are freed through the model, so this comes before the environment and its
    // model are deleted.
    QVfreeHashMemory(model_);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  void loadSpare() {
    // d is gone when this method returns, so the tests that follow read the model's own copy of
    // the data.
    SpareModel d;
    ASSERT_EQ(QVloadLPData(model_, 3, 4, 1, 0.5, d.obj.data(), d.rhs.data(), d.types.data(), 9,
                           d.starts.data(), d.lengths.data(), d.values.data(), d.rows.data(),
                           d.lower.data(), d.upper.data()),
              0);
  }

  // Asks in two steps, as a caller without known sizes would: first the count with null buffers,
  // then the entries into buffers of that size. Both calls walk the same row, so the walk must be
  // repeatable. i has to be a valid row, since n sizes the vectors.
  RowEntries row(int i) {
    int n = kUntouched;
    EXPECT_EQ(QVgetLPConstraintDatai(model_, i, nullptr, nullptr, &n, nullptr, nullptr), 0);
    RowEntries e{std::vector<int>(n, kUntouched), std::vector<double>(n, kUntouched)};
    EXPECT_EQ(
        QVgetLPConstraintDatai(model_, i, nullptr, nullptr, nullptr, e.cols.data(), e.values.data()),
        0);
    return e;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------- linear data

TEST_F(QueryTest, LpDataComesPackedFromColumnsWithSpareRoom) {
  loadSpare();
  int annz = -1;
  // The fourth output is the nonzero count. It gives 6, the used entries, and not the 9 slots that
  // were loaded, and it sizes the buffers below.
  ASSERT_EQ(QVgetDimensions(model_, nullptr, nullptr, nullptr, &annz, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(annz, 6);

  int sense = 0;
  double constant = 0;
  std::vector<double> obj(4), rhs(3), lo(4), up(4), val(annz);
  std::vector<char> types(3);
  std::vector<int> starts(5), lens(4), rows(annz);
  ASSERT_EQ(QVgetLPData(model_, &sense, &constant, obj.data(), rhs.data(), types.data(),
                        starts.data(), lens.data(), val.data(), rows.data(), lo.data(), up.data()),
            0);
  EXPECT_EQ(sense, 1);
  EXPECT_EQ(constant, 0.5);
  // Renumbered from the lengths 2, 1, 0 and 3. The empty column 2 shows as two equal starts, and
  // the fifth entry closes the last column at 6.
  EXPECT_EQ(starts, (std::vector<int>{0, 2, 3, 3, 6}));
  EXPECT_EQ(starts.back(), annz);
  EXPECT_EQ(lens, (std::vector<int>{2, 1, 0, 3}));
  // Column 0 still lists row 2 before row 0: this query packs the entries but does not sort them.
  EXPECT_EQ(rows, (std::vector<int>{2, 0, 1, 0, 1, 2}));
  EXPECT_EQ(val, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(obj, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(rhs, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(types, (std::vector<char>{'L', 'G', 'E'}));
  EXPECT_EQ(lo, (std::vector<double>{0, -1, -2, -3}));
  EXPECT_EQ(up, (std::vector<double>{5, 6, 7, 8}));

  // Without starts the values still go to their packed places.
  std::vector<double> val2(annz, kUntouched);
  ASSERT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        val2.data(), nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(val2, val);
}

TEST_F(QueryTest, RowWalkGivesAscendingColumnsInAnyOrderAndRepeatably) {
  loadSpare();
  // Ascending, then a row asked twice, then descending (the cursors restart).
  for (int i : {0, 1, 1, 2, 2, 1, 0}) {
    SCOPED_TRACE(i);
    RowEntries e = row(i);
    EXPECT_EQ(e.cols, kRows[i].cols);
    EXPECT_EQ(e.values, kRows[i].values);
  }
  // The walk sorted the columns in place; the packed matrix follows.
  EXPECT_EQ(model_->colsSorted, 1);
  std::vector<int> rows(6);
  ASSERT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, rows.data(), nullptr, nullptr),
            0);
  // Column 0 now reads 0, 2 where it read 2, 0 before the walk. A caller who needs the loaded
  // order has to fetch the matrix before asking for rows.
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 1, 0, 1, 2}));
}

TEST_F(QueryTest, RowWalkGivesTypeAndRightHandSideAndOnlyTheBuffersAsked) {
  loadSpare();
  char type = 0;
  double rhs = 0;
  // Sized for the two entries of row 2. The count and the column buffer are passed as null, and
  // the values must still arrive in column order.
  std::vector<double> values(2, kUntouched);
  ASSERT_EQ(QVgetLPConstraintDatai(model_, 2, &type, &rhs, nullptr, nullptr, values.data()), 0);
  EXPECT_EQ(type, 'E');
  EXPECT_EQ(rhs, 30);
  EXPECT_EQ(values, (std::vector<double>{1, 6}));
}

TEST_F(QueryTest, RowsWithoutColumnsHaveNoEntries) {
  std::array<double, 3> rhs{1, 2, 3};
  std::array<char, 3> types{'L', 'L', 'G'};
  // Without columns the start array shrinks to its closing entry, and the other column arrays may
  // be null.
  std::array<int, 1> starts{0};
  ASSERT_EQ(QVloadLPData(model_, 3, 0, 1, 0, nullptr, rhs.data(), types.data(), 0, starts.data(),
                         nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  for (int i = 0; i < 3; ++i) {
    // The count is written as 0, while the entry buffers must stay untouched because there is
    // nothing to put in them.
    int n = kUntouched, col = kUntouched;
    double value = kUntouched;
    ASSERT_EQ(QVgetLPConstraintDatai(model_, i, nullptr, nullptr, &n, &col, &value), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(col, kUntouched);
    EXPECT_EQ(value, kUntouched);
  }
  // One int is enough as a buffer here, since zero columns give one start.
  int start = kUntouched;
  ASSERT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, &start, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(start, 0);
}

TEST_F(QueryTest, ColumnDataAndTypes) {
  loadSpare();
  char type = 0;
  double c = 0, l = 0, u = 0;
  int n = 0;
  std::vector<int> rows(3);
  std::vector<double> values(3);
  // Column 3 is the last one and has no spare slots, so its entries come out as loaded.
  ASSERT_EQ(QVgetLPVariableDataj(model_, 3, &type, &c, &l, &u, &n, rows.data(), values.data()), 0);
  EXPECT_EQ(type, 'C');  // the model has no column types
  EXPECT_EQ(c, 4);
  EXPECT_EQ(l, -3);
  EXPECT_EQ(u, 8);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(values, (std::vector<double>{4, 5, 6}));

  // One letter per column is written, so four characters are enough for the four columns.
  std::string all(4, '?');
  ASSERT_EQ(QVgetVarType(model_, all.data()), 0);
  EXPECT_EQ(all, "CCCC");
  EXPECT_EQ(QVgetVarType(model_, nullptr), 0);
  // The outputs run continuous, binary, integer. Without loaded types the four columns all count
  // as continuous; after "CBIC" the counts are 2, 1 and 1.
  int32_t nc = -1, nb = -1, ni = -1;
  ASSERT_EQ(query_count_var_types(model_, &nc, &nb, &ni), 0);
  EXPECT_EQ(Counts({nc, nb, ni}), Counts({4, 0, 0}));

  ASSERT_EQ(QVloadVarType(model_, "CBIC"), 0);
  ASSERT_EQ(QVgetVarType(model_, all.data()), 0);
  EXPECT_EQ(all, "CBIC");
  ASSERT_EQ(QVgetLPVariableDataj(model_, 2, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
            0);
  EXPECT_EQ(type, 'I');
  ASSERT_EQ(query_count_var_types(model_, &nc, &nb, &ni), 0);
  EXPECT_EQ(Counts({nc, nb, ni}), Counts({2, 1, 1}));

  double value = 0;
  ASSERT_EQ(query_get_var_lower_bound(model_, 1, &value), 0);
  EXPECT_EQ(value, 0);  // a binary column's negative lower bound became 0
  // The loaded upper bound was 6, so the change to binary cut it to 1 as it raised the lower one
  // from -1. The getter shows the bounds now in force and not those passed to the load.
  ASSERT_EQ(query_get_var_upper_bound(model_, 1, &value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(query_get_obj_coef(model_, 2, &value), 0);
  EXPECT_EQ(value, 3);
}

TEST_F(QueryTest, ConstraintDataAndBlockStructure) {
  loadSpare();
  // nlp starts at 5, so reading 0 shows that the flag was written for a linear row.
  char type = 0, nlp = 5;
  double rhs = 0;
  ASSERT_EQ(QVgetConstraintDatai(model_, 1, &type, &nlp, &rhs), 0);
  EXPECT_EQ(type, 'G');
  EXPECT_EQ(nlp, 0);
  EXPECT_EQ(rhs, 20);

  int blocks = 0, kind = 0;
  std::array<int, 3> rowBlock{};
  std::array<int, 4> colBlock{};
  // Loaded linear data is not enough: until a block structure is given the query answers 2009.
  EXPECT_EQ(QVgetBlockStructure(model_, &blocks, rowBlock.data(), colBlock.data(), &kind), 2009);
  std::array<int, 3> r{1, 2, 0};
  std::array<int, 4> c{1, 1, 2, 0};
  // The last argument, 3, comes back as the kind, and the row and column arrays come back
  // unchanged.
  ASSERT_EQ(QVloadBlockStructure(model_, 2, r.data(), c.data(), 3), 0);
  ASSERT_EQ(QVgetBlockStructure(model_, &blocks, rowBlock.data(), colBlock.data(), &kind), 0);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(rowBlock, r);
  EXPECT_EQ(colBlock, c);
}

// ------------------------------------------------------- guards and ranges

// Every query that opens with the common guard, called with harmless outputs.
std::vector<std::pair<const char*, std::function<int(QuorvModel*)>>> guardedQueries() {
  // Static buffers can be used in the lambdas without a capture and are still there after the
  // function returns. One buffer serves several outputs of a call, so what they hold afterwards
  // means nothing; the tests look at the return codes alone.
  static int i[64];
  static double d[64];
  static char c[256];
  static char* p[8];
  return {
      {"QVgetDimensions",
       [](QuorvModel* m) {
         return QVgetDimensions(m, i, i, i, i, i, i, i, i, i, i, i);
       }},
      {"QVgetNameData", [](QuorvModel* m) { return QVgetNameData(m, c, c, c, c, c, p, c, p, c); }},
      {"QVgetLPData",
       [](QuorvModel* m) { return QVgetLPData(m, i, d, d, d, c, i, i, d, i, d, d); }},
      {"QVgetLPVariableDataj",
       [](QuorvModel* m) { return QVgetLPVariableDataj(m, 0, c, d, d, d, i, i, d); }},
      {"QVgetLPConstraintDatai",
       [](QuorvModel* m) { return QVgetLPConstraintDatai(m, 0, c, d, i, i, d); }},
      {"QVgetConstraintDatai", [](QuorvModel* m) { return QVgetConstraintDatai(m, 0, c, c, d); }},
      {"QVgetNLPConstraintDatai",
       [](QuorvModel* m) { return QVgetNLPConstraintDatai(m, 0, i, i, d); }},
      {"QVgetNLPVariableDataj", [](QuorvModel* m) { return QVgetNLPVariableDataj(m, 0, i, i, d); }},
      {"QVgetNLPObjectiveData", [](QuorvModel* m) { return QVgetNLPObjectiveData(m, i, i, d); }},
      {"QVgetNLPData", [](QuorvModel* m) { return QVgetNLPData(m, i, i, d, i, i, i, d, c); }},
      {"QVgetVarType", [](QuorvModel* m) { return QVgetVarType(m, c); }},
      {"QVgetQCData", [](QuorvModel* m) { return QVgetQCData(m, i, i, i, d); }},
      {"QVgetQCDatai", [](QuorvModel* m) { return QVgetQCDatai(m, -1, i, i, i, d); }},
      {"QVgetConeDatai", [](QuorvModel* m) { return QVgetConeDatai(m, 0, c, i, i); }},
      {"QVgetBlockStructure", [](QuorvModel* m) { return QVgetBlockStructure(m, i, i, i, i); }},
      {"query_get_var_lower_bound",
       [](QuorvModel* m) { return query_get_var_lower_bound(m, 0, d); }},
      {"query_get_var_upper_bound",
       [](QuorvModel* m) { return query_get_var_upper_bound(m, 0, d); }},
      {"query_get_obj_coef", [](QuorvModel* m) { return query_get_obj_coef(m, 0, d); }},
      {"query_count_var_types",
       [](QuorvModel* m) { return query_count_var_types(m, i, i, i); }},
  };
}

TEST_F(QueryTest, GuardedQueriesRefuseNullUnloadedAndBlockedModels) {
  // A null model must be caught before its state is read. On the empty model, index 0 is out of
  // range too, yet 2009 is expected, so the data test comes before the range test.
  for (auto& [name, call] : guardedQueries()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(nullptr), 2010);
    EXPECT_EQ(call(model_), 2009);  // no data yet
  }
  loadSpare();
  model_->queryState = -1;  // as inside a working model's callback
  for (auto& [name, call] : guardedQueries()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(model_), 2009);
  }
  // The state goes back to 0, and the first entry, QVgetDimensions, must then succeed. This shows
  // that the refusals above came from queryState and not from the loaded data.
  model_->queryState = 0;
  EXPECT_EQ(guardedQueries()[0].second(model_), 0);
}

TEST_F(QueryTest, IndexOutsideItsRangeGives2012AndWritesNothing) {
  loadSpare();
  int n = kUntouched, idx = kUntouched;
  double value = kUntouched;
  char letter = 'z';
  // The lambdas write through references to the four variables above, some of them used for
  // several outputs at once. That works because a refused call must write nothing, and one stray
  // write anywhere would be noticed. Quadratic rows start at -1, which names the objective, so
  // their first bad index is -2.
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"row -1", [&] { return QVgetLPConstraintDatai(model_, -1, &letter, &value, &n, &idx, &value); }},
      {"row 3", [&] { return QVgetLPConstraintDatai(model_, 3, &letter, &value, &n, &idx, &value); }},
      {"constraint 3", [&] { return QVgetConstraintDatai(model_, 3, &letter, &letter, &value); }},
      {"nlp row 3", [&] { return QVgetNLPConstraintDatai(model_, 3, &n, &idx, &value); }},
      {"column -1",
       [&] { return QVgetLPVariableDataj(model_, -1, &letter, &value, &value, &value, &n, &idx, &value); }},
      {"column 4",
       [&] { return QVgetLPVariableDataj(model_, 4, &letter, &value, &value, &value, &n, &idx, &value); }},
      {"nlp column 4", [&] { return QVgetNLPVariableDataj(model_, 4, &n, &idx, &value); }},
      {"quadratic row -2", [&] { return QVgetQCDatai(model_, -2, &n, &idx, &idx, &value); }},
      {"quadratic row 3", [&] { return QVgetQCDatai(model_, 3, &n, &idx, &idx, &value); }},
      {"cone 0 of none", [&] { return QVgetConeDatai(model_, 0, &letter, &n, &idx); }},
      {"set 0 of none", [&] { return QVgetSETSDatai(model_, 0, &letter, &n, &n, &idx); }},
      {"lower bound 4", [&] { return query_get_var_lower_bound(model_, 4, &value); }},
      {"upper bound -1", [&] { return query_get_var_upper_bound(model_, -1, &value); }},
      {"objective 4", [&] { return query_get_obj_coef(model_, 4, &value); }},
  };
  for (auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), 2012);
    EXPECT_EQ(n, kUntouched);
    EXPECT_EQ(idx, kUntouched);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(letter, 'z');
  }
  // The bad row numbers must be refused before the row walk sets up its cursors, so none may exist
  // after these calls.
  EXPECT_EQ(model_->rowCursor, nullptr);
}

// ---------------------------------------------------------------- names

class NameQueryTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // Names are read for the rows and columns of a model, so the data has to be loaded first.
    loadSpare();
  }
  // rows needs three names and cols four, because the loader takes the counts from the model and
  // not from these vectors. The range name is left null, which
  // NameDataCopiesPoolsAndPointsIntoTheCallersCopy expects back as an empty text.
  void loadNames(std::vector<const char*> rows, std::vector<const char*> cols) {
    ASSERT_EQ(QVloadNameData(model_, "model", "cost", "rhs", nullptr, "bnd",
                             const_cast<char**>(rows.data()), const_cast<char**>(cols.data()),
                             nullptr),
              0);
  }
};

TEST_F(NameQueryTest, LookupsFindNamesAndRebuildAfterTheTablesAreFreed) {
  loadNames({"cap", "demand", "flow"}, {"x", "y", "z", "w"});
  struct Case {
    const char* name;
    bool column;
    int rc;
    int index;
  };
  // "x" is a column name, so looking it up as a row must fail: the two tables are separate. An
  // empty or null name is answered like an unknown one, with 2012.
  const Case cases[] = {{"x", true, 0, 0},      {"w", true, 0, 3},     {"cap", false, 0, 0},
                        {"flow", false, 0, 2},  {"q", true, 2012, -1}, {"x", false, 2012, -1},
                        {"", true, 2012, -1},   {nullptr, false, 2012, -1}};
  // The second round starts with freed tables, so the same answers prove that the lookups build
  // them again.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + (c.column ? " col" : " row"));
      // Starts at a value that no case expects, so the -1 of a failed lookup is known to be
      // written.
      int index = 99;
      int rc = c.column ? QVgetVariableIndex(model_, c.name, &index)
                        : QVgetConstraintIndex(model_, c.name, &index);
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(index, c.index);
    }
    EXPECT_EQ(model_->colHashBuilt, 1);
    EXPECT_EQ(model_->rowHashBuilt, 1);
    ASSERT_EQ(QVfreeHashMemory(model_), 0);
    EXPECT_EQ(model_->colHashBuilt, 0);
  }
}

TEST_F(NameQueryTest, DuplicateNameKeepsItsFirstIndexAndLaterNamesAreFound) {
  loadNames({"r", "r", "r"}, {"x", "y", "x", "z"});
  // "x" stands at columns 0 and 2 and must lead to 0. "z" must still be 3: the skipped duplicate
  // takes no table entry, as the count of 3 shows, but the indices of later names do not move up.
  const std::pair<const char*, int> cols[] = {{"x", 0}, {"y", 1}, {"z", 3}};
  for (auto [name, want] : cols) {
    int index = -5;
    EXPECT_EQ(QVgetVariableIndex(model_, name, &index), 0) << name;
    EXPECT_EQ(index, want) << name;
  }
  EXPECT_EQ(model_->colHash.count, 3);
  int index = -5;
  EXPECT_EQ(QVgetConstraintIndex(model_, "r", &index), 0);
  EXPECT_EQ(index, 0);
}

TEST_F(NameQueryTest, NameByIndex) {
  char buffer[32];
  std::strcpy(buffer, "junk");
  EXPECT_EQ(QVgetVariableNamej(model_, 0, buffer), 2009);  // no names yet
  // The buffer is emptied even on a refusal, so a caller never prints what was in it before.
  EXPECT_STREQ(buffer, "");
  loadNames({"cap", "demand", "flow"}, {"x", "", "z", "w"});

  // An empty name is legal: column 1 gives code 0 and an empty text, the same text as the failed
  // calls, so the code has to tell them apart. A null model is answered with 2009 here, while the
  // data queries above give 2010.
  const std::vector<std::tuple<std::function<int(int, char*)>, int, int, const char*>> cases = {
      {[&](int k, char* b) { return QVgetVariableNamej(model_, k, b); }, 2, 0, "z"},
      {[&](int k, char* b) { return QVgetVariableNamej(model_, k, b); }, 1, 0, ""},
      {[&](int k, char* b) { return QVgetVariableNamej(model_, k, b); }, 4, 2012, ""},
      {[&](int k, char* b) { return QVgetConstraintNamei(model_, k, b); }, 1, 0, "demand"},
      {[&](int k, char* b) { return QVgetConstraintNamei(model_, k, b); }, -1, 2012, ""},
      {[&](int k, char* b) { return QVgetConeNamei(model_, k, b); }, 0, 2009, ""},
      {[](int k, char* b) { return QVgetVariableNamej(nullptr, k, b); }, 0, 2009, ""},
  };
  for (const auto& [call, k, rc, want] : cases) {
    SCOPED_TRACE(k);
    std::strcpy(buffer, "junk");
    EXPECT_EQ(call(k, buffer), rc);
    EXPECT_STREQ(buffer, want);
  }
  // Another negative value than the -1 used elsewhere, and it blocks the name queries as well.
  model_->queryState = -2;
  EXPECT_EQ(QVgetConstraintNamei(model_, 0, buffer), 2009);
  int index = 7;
  EXPECT_EQ(QVgetConstraintIndex(model_, "cap", &index), 2009);
  EXPECT_EQ(index, -1);
}

TEST_F(NameQueryTest, NameDataCopiesPoolsAndPointsIntoTheCallersCopy) {
  loadNames({"cap", "demand", "flow"}, {"x", "yy", "", "w"});
  int varLen = 0, conLen = 0, coneLen = -1;
  ASSERT_EQ(QVgetDimensions(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &varLen, &conLen, &coneLen),
            0);
  // Each name counts with its terminator, so the empty third name still takes one character. These
  // lengths size the text buffers below exactly.
  EXPECT_EQ(varLen, 2 + 3 + 1 + 2);
  EXPECT_EQ(conLen, 4 + 7 + 5);
  EXPECT_EQ(coneLen, 0);

  char title[16], obj[16], rhs[16], rng[16] = "junk", bnd[16];
  std::vector<char*> rowPtrs(3), colPtrs(4);
  std::vector<char> rowText(conLen), colText(varLen);
  ASSERT_EQ(QVgetNameData(model_, title, obj, rhs, rng, bnd, rowPtrs.data(), rowText.data(),
                          colPtrs.data(), colText.data()),
            0);
  EXPECT_STREQ(title, "model");
  EXPECT_STREQ(obj, "cost");
  EXPECT_STREQ(rhs, "rhs");
  EXPECT_STREQ(rng, "");
  EXPECT_STREQ(bnd, "bnd");
  const char* rowsWant[] = {"cap", "demand", "flow"};
  for (int i = 0; i < 3; ++i) {
    // The pointers have to lie inside the caller's text and not in the model's own names, so that
    // they stay valid when the model changes or is deleted.
    ASSERT_GE(rowPtrs[i], rowText.data());
    ASSERT_LT(rowPtrs[i], rowText.data() + conLen);
    EXPECT_STREQ(rowPtrs[i], rowsWant[i]);
  }
  const char* colsWant[] = {"x", "yy", "", "w"};
  for (int j = 0; j < 4; ++j) {
    ASSERT_GE(colPtrs[j], colText.data());
    ASSERT_LT(colPtrs[j], colText.data() + varLen);
    EXPECT_STREQ(colPtrs[j], colsWant[j]);
  }
}

TEST_F(NameQueryTest, NameDataWithoutNamesGivesEmptyTextsAndLeavesPointersAlone) {
  char title[8] = "junk", obj[8] = "junk", rhs[8] = "junk", rng[8] = "junk", bnd[8] = "junk";
  // Its address fills the pointer arrays, so an overwritten pointer can be recognised. Without
  // names the arrays must stay as they were, while the five single texts are set to empty.
  char sentinel = 0;
  std::vector<char*> rowPtrs(3, &sentinel), colPtrs(4, &sentinel);
  char rowText[4] = "abc", colText[4] = "abc";
  ASSERT_EQ(QVgetNameData(model_, title, obj, rhs, rng, bnd, rowPtrs.data(), rowText,
                          colPtrs.data(), colText),
            0);
  for (const char* text : {title, obj, rhs, rng, bnd}) EXPECT_STREQ(text, "");
  for (char* p : rowPtrs) EXPECT_EQ(p, &sentinel);
  for (char* p : colPtrs) EXPECT_EQ(p, &sentinel);
  int varLen = -1;
  ASSERT_EQ(QVgetDimensions(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &varLen, nullptr, nullptr),
            0);
  EXPECT_EQ(varLen, 0);
}

// -------------------------------------- parts whose loaders come later

// Fills the model's arrays for quadratic terms, cones, sets, semicontinuous
// columns and nonlinear structure directly, as their loaders will leave them.
class StructureQueryTest : public QueryTest {
 protected:
  // The linear data comes first, because the nonlinear positions and the semicontinuous upper
  // bounds refer to it.
  void SetUp() override {
    QueryTest::SetUp();
    loadSpare();
  }

  // Builds an array from a value list with the library's own allocator. The pointer is hung on the
  // model and nothing in these tests frees it, so it must not come from new or from a local array.
  template <typename T>
  T* filled(std::initializer_list<T> values) {
    T* p = nullptr;
    EXPECT_EQ(mem_calloc(&p, static_cast<int64_t>(values.size())), 0);
    std::copy(values.begin(), values.end(), p);
    return p;
  }

  // Objective: x0*x1 (2), x2^2 (3); row 1: x0*x3 (-1); row 2: x1*x1 (5).
  void fillQuadratic() {
    QuorvModel& m = *model_;
    m.numQcRows = 3;
    // One block of nine words holds three arrays of three: lengths {2, 1, 1}, rows {-1, 1, 2} and
    // starts {0, 2, 3}. The two pointers below point into it, so just qcRowLen is an allocation of
    // its own. Row 1, for example, has one term at place 2.
    m.qcRowLen = filled<int32_t>({2, 1, 1, -1, 1, 2, 0, 2, 3});
    m.qcRowIndex = m.qcRowLen + 3;
    m.qcRowStart = m.qcRowLen + 6;
    // Has to equal the sum of the row lengths, 2 + 1 + 1; the query tests this.
    m.numQcNonzeros = 4;
    m.qcRow = filled<int32_t>({-1, -1, 1, 2});
    m.qcCol1 = filled<int32_t>({0, 2, 0, 1});
    m.qcCol2 = filled<int32_t>({1, 2, 3, 1});
    m.qcCoef = filled<double>({2, 3, -1, 5});
  }

  // Column 0 nonlinear in row 2, column 3 in rows 0 and 2; the objective
  // nonlinear in column 1. The columns are sorted first, as the loader does.
  void fillNonlinear() {
    QuorvModel& m = *model_;
    // nlpPos holds positions inside a column, so the order of the entries gives them their
    // meaning. Sorted, position 1 of column 0 is row 2; in the loaded order it would be row 0.
    ASSERT_EQ(load_sort_matrix_columns(&m), 0);
    m.nlpColStart = filled<int32_t>({0, 1, 1, 1, 3});
    m.nlpColLen = filled<int32_t>({1, 0, 0, 2});
    m.nlpPos = filled<int32_t>({1, 0, 2});
    // Counts the nonlinear columns of each row: column 3 in row 0, none in row 1, columns 0 and 3
    // in row 2. It must agree with nlpColStart and nlpPos.
    m.nlpRowCount = filled<int32_t>({1, 0, 2});
    m.nlpObjCols = filled<int32_t>({1});
    m.numNlpNonzeros = 3;
    m.numNlpObjNonzeros = 1;
  }
};

TEST_F(StructureQueryTest, QuadraticTermsAllAndByRow) {
  fillQuadratic();
  std::vector<int> rows(4), c1(4), c2(4);
  std::vector<double> coef(4);
  ASSERT_EQ(QVgetQCData(model_, rows.data(), c1.data(), c2.data(), coef.data()), 0);
  EXPECT_EQ(rows, (std::vector<int>{-1, -1, 1, 2}));
  EXPECT_EQ(c1, (std::vector<int>{0, 2, 0, 1}));
  EXPECT_EQ(c2, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(coef, (std::vector<double>{2, 3, -1, 5}));

  struct Want {
    int row;
    std::vector<int> c1, c2;
    std::vector<double> coef;
  };
  // Rows are asked out of order and repeated, so an answer must not depend on the call before it.
  // Row 0 is a valid row without quadratic terms and gives a count of 0, not an error.
  const std::vector<Want> wants = {
      {-1, {0, 2}, {1, 2}, {2, 3}}, {0, {}, {}, {}}, {1, {0}, {3}, {-1}},
      {2, {1}, {1}, {5}},           {-1, {0, 2}, {1, 2}, {2, 3}}, {1, {0}, {3}, {-1}},
      {0, {}, {}, {}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.row);
    int n = kUntouched;
    std::vector<int> a(2, kUntouched), b(2, kUntouched);
    std::vector<double> v(2, kUntouched);
    ASSERT_EQ(QVgetQCDatai(model_, w.row, &n, a.data(), b.data(), v.data()), 0);
    // Stops the test on a wrong count, since the next lines resize the vectors by n.
    ASSERT_EQ(n, static_cast<int>(w.c1.size()));
    a.resize(n);
    b.resize(n);
    v.resize(n);
    EXPECT_EQ(a, w.c1);
    EXPECT_EQ(b, w.c2);
    EXPECT_EQ(v, w.coef);
  }
}

TEST_F(StructureQueryTest, QuadraticStoreThatDisagreesWithItsCountGives2015) {
  fillQuadratic();
  // The stored terms still add up to 4, so the query must notice the difference and return before
  // it writes to any buffer.
  model_->numQcNonzeros = 3;  // one term fewer than the rows hold
  std::vector<int> rows(4, kUntouched);
  EXPECT_EQ(QVgetQCData(model_, rows.data(), nullptr, nullptr, nullptr), 2015);
  EXPECT_EQ(rows, std::vector<int>(4, kUntouched));
}

TEST_F(StructureQueryTest, Cones) {
  QuorvModel& m = *model_;
  m.numCones = 2;
  m.numConeNonzeros = 4;
  m.coneTypes = filled<char>({'Q', 'R'});
  // Cone 1 takes three entries from place 1 on: columns 0, 1 and 3.
  m.coneStart = filled<int32_t>({0, 1, 4});
  m.coneLen = filled<int32_t>({1, 3});
  m.coneCols = filled<int32_t>({2, 0, 1, 3});
  char type = 0;
  int n = 0;
  std::vector<int> cols(3);
  ASSERT_EQ(QVgetConeDatai(model_, 1, &type, &n, cols.data()), 0);
  EXPECT_EQ(type, 'R');
  EXPECT_EQ(n, 3);
  EXPECT_EQ(cols, (std::vector<int>{0, 1, 3}));
  // With two cones the valid indices are 0 and 1, so the count itself is already out of range.
  EXPECT_EQ(QVgetConeDatai(model_, 2, &type, &n, cols.data()), 2012);

  int cones = 0, coneNnz = 0, coneLen = 0;
  ASSERT_EQ(QVgetDimensions(model_, nullptr, nullptr, &cones, nullptr, nullptr, &coneNnz,
                            nullptr, nullptr, nullptr, nullptr, &coneLen),
            0);
  EXPECT_EQ(cones, 2);
  EXPECT_EQ(coneNnz, 4);
  // The cones have no names yet, so their text length is 0 although two cones exist.
  EXPECT_EQ(coneLen, 0);

  // Cone names, their getter and the lookup that builds the cone table.
  const char* names[] = {"soc", "rot"};
  ASSERT_EQ(QVloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           const_cast<char**>(names)),
            0);
  char buffer[8];
  ASSERT_EQ(QVgetConeNamei(model_, 1, buffer), 0);
  EXPECT_STREQ(buffer, "rot");
  int32_t index = 9;
  ASSERT_EQ(query_get_cone_index(model_, "rot", &index), 0);
  EXPECT_EQ(index, 1);
  // A failed lookup sets the index to -1, so the 1 from the call before does not remain in it.
  EXPECT_EQ(query_get_cone_index(model_, "lin", &index), 2012);
  EXPECT_EQ(index, -1);
}

TEST_F(StructureQueryTest, SetsWholeAndOneByOne) {
  QuorvModel& m = *model_;
  m.numSets = 3;
  m.numSetNonzeros = 6;
  m.setTypes = filled<char>({2, 1, 4});
  // The cardinality is not passed on as stored in every case: the middle set, of type 1, holds 0
  // and is expected as 1, while the first, of type 2, keeps its 0.
  m.setCard = filled<int32_t>({0, 0, 2});
  // Stored with a gap behind the first set: starts are renumbered on output.
  m.setStart = filled<int32_t>({0, 4, 5, 7});
  m.setLen = filled<int32_t>({3, 1, 2});
  // The -9 fills the gap in slot 3 and must not appear in any output. Sets 0, 1 and 2 use slots 0
  // to 2, slot 4 and slots 5 to 6, so the packed starts are 0, 3 and 4.
  m.setCols = filled<int32_t>({3, 0, 2, -9, 1, 0, 3});

  int sets = 0, total = 0;
  std::vector<char> types(3);
  std::vector<int> card(3), lens(3), starts(3), members(6);
  ASSERT_EQ(QVgetSETSData(model_, &sets, &total, types.data(), card.data(), lens.data(),
                          starts.data(), members.data()),
            0);
  EXPECT_EQ(sets, 3);
  EXPECT_EQ(total, 6);
  EXPECT_EQ(types, (std::vector<char>{2, 1, 4}));
  EXPECT_EQ(card, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lens, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(members, (std::vector<int>{3, 0, 2, 1, 0, 3}));

  char type = 0;
  int count = -1, n = -1;
  std::vector<int> one(3);
  // Reads set 0 by its own start and length, so it must stop before the gap behind it.
  ASSERT_EQ(QVgetSETSDatai(model_, 0, &type, &count, &n, one.data()), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(one, (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(QVgetSETSDatai(model_, 3, &type, &count, &n, one.data()), 2012);
  EXPECT_EQ(QVgetSETSData(nullptr, &sets, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            2010);
}

TEST_F(StructureQueryTest, SemicontinuousColumnsCarryTheirUpperBounds) {
  QuorvModel& m = *model_;
  m.numSemiCont = 2;
  // Listed in an order of their own, not ascending, and the outputs must keep it.
  m.scCols = filled<int32_t>({3, 1});
  m.scLower = filled<double>({1.5, 0.25});
  int n = 0;
  std::vector<int> cols(2);
  std::vector<double> lo(2), up(2);
  ASSERT_EQ(QVgetSemiContData(model_, &n, cols.data(), lo.data(), up.data()), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cols, (std::vector<int>{3, 1}));
  EXPECT_EQ(lo, (std::vector<double>{1.5, 0.25}));
  // The upper bounds are those of the columns themselves, 8 for column 3 and 6 for column 1. The
  // lower values come from scLower and not from the columns' lower bounds of -3 and -1.
  EXPECT_EQ(up, (std::vector<double>{8, 6}));
  EXPECT_EQ(QVgetSemiContData(nullptr, &n, nullptr, nullptr, nullptr), 2010);
}

TEST_F(StructureQueryTest, NonlinearStructureByColumnRowAndWhole) {
  fillNonlinear();
  // Column 3 is nonlinear at its positions 0 and 2: rows 0 and 2.
  int n = 0;
  std::vector<int> rows(2);
  std::vector<double> coef(2);
  // The coefficients are the linear matrix values at those positions: 4 in row 0 and 6 in row 2,
  // skipping the 5 in row 1.
  ASSERT_EQ(QVgetNLPVariableDataj(model_, 3, &n, rows.data(), coef.data()), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(coef, (std::vector<double>{4, 6}));
  // The count output is required in this query, whereas the linear row walk accepts null for it.
  EXPECT_EQ(QVgetNLPVariableDataj(model_, 3, nullptr, nullptr, nullptr), 2010);

  // Row 2 holds columns 0 and 3 nonlinearly; row 1 none.
  for (int pass = 0; pass < 2; ++pass) {
    int count = -1;
    std::vector<int> cols(2, kUntouched);
    std::vector<double> vals(2, kUntouched);
    ASSERT_EQ(QVgetNLPConstraintDatai(model_, 2, &count, cols.data(), vals.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cols, (std::vector<int>{0, 3}));
    EXPECT_EQ(vals, (std::vector<double>{1, 6}));
    ASSERT_EQ(QVgetNLPConstraintDatai(model_, 1, &count, cols.data(), vals.data()), 0);
    EXPECT_EQ(count, 0);
  }
  char flag = 9;
  ASSERT_EQ(QVgetConstraintDatai(model_, 0, nullptr, &flag, nullptr), 0);
  // A flag and not a count; the same holds for flags below, where row 2 has two nonlinear columns
  // and still reads 1.
  EXPECT_EQ(flag, 1);

  std::vector<int> starts(5), lens(4), nrows(3), objCols(1);
  std::vector<double> vals(3), objCoef(1);
  std::vector<char> flags(3);
  int nObj = 0;
  ASSERT_EQ(QVgetNLPData(model_, starts.data(), lens.data(), vals.data(), nrows.data(), &nObj,
                         objCols.data(), objCoef.data(), flags.data()),
            0);
  EXPECT_EQ(starts, (std::vector<int>{0, 1, 1, 1, 3}));
  EXPECT_EQ(lens, (std::vector<int>{1, 0, 0, 2}));
  // Rows {2, 0, 2} are the stored positions {1, 0, 2} translated through the sorted columns.
  EXPECT_EQ(nrows, (std::vector<int>{2, 0, 2}));
  EXPECT_EQ(vals, (std::vector<double>{1, 4, 6}));
  EXPECT_EQ(nObj, 1);
  EXPECT_EQ(objCols, (std::vector<int>{1}));
  // The linear objective coefficient of column 1, taken from the loaded data.
  EXPECT_EQ(objCoef, (std::vector<double>{2}));
  EXPECT_EQ(flags, (std::vector<char>{1, 0, 1}));

  ASSERT_EQ(QVgetNLPObjectiveData(model_, &nObj, objCols.data(), objCoef.data()), 0);
  EXPECT_EQ(nObj, 1);
  EXPECT_EQ(objCols[0], 1);
}

TEST_F(StructureQueryTest, LinearModelHasNoNonlinearParts) {
  int n = -1;
  ASSERT_EQ(QVgetNLPVariableDataj(model_, 0, &n, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(QVgetNLPObjectiveData(model_, &n, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0);
  // The buffers are filled first, so the zeros below are known to be written: a linear model still
  // gets its five starts, four lengths and three flags.
  std::vector<int> starts(5, kUntouched), lens(4, kUntouched);
  std::vector<char> flags(3, 7);
  ASSERT_EQ(QVgetNLPData(model_, starts.data(), lens.data(), nullptr, nullptr, &n, nullptr,
                         nullptr, flags.data()),
            0);
  EXPECT_EQ(starts, std::vector<int>(5, 0));
  EXPECT_EQ(lens, std::vector<int>(4, 0));
  EXPECT_EQ(flags, std::vector<char>(3, 0));
  EXPECT_EQ(n, 0);
  int q = -1;
  // Row -1 is valid without quadratic data as well and answers with zero terms.
  ASSERT_EQ(QVgetQCDatai(model_, -1, &q, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(q, 0);
}

// -------------------------------------------- environments and the version

TEST_F(QueryTest, EnvironmentListsItsModelsNewestFirst) {
  int code = 0;
  QuorvModel* second = QVcreateModel(env_, &code);
  QuorvModel* third = QVcreateModel(env_, &code);
  int count = 0;
  ASSERT_EQ(QVgetEnvModelCount(env_, &count), 0);
  // The count sizes the list that is filled next, so it must be right before the list is asked
  // for.
  ASSERT_EQ(count, 3);
  std::vector<QuorvModel*> list(count);
  ASSERT_EQ(QVgetEnvModelList(env_, list.data()), 0);
  // Newest first means that a model's position moves whenever another one is created, so positions
  // should not be kept.
  EXPECT_EQ(list, (std::vector<QuorvModel*>{third, second, model_}));
  QuorvEnv* owner = nullptr;
  ASSERT_EQ(QVgetModelEnv(second, &owner), 0);
  EXPECT_EQ(owner, env_);

  // A null model or environment gives 2009 and a null output 2010, unlike the data queries, where
  // a null model gives 2010.
  EXPECT_EQ(QVgetModelEnv(nullptr, &owner), 2009);
  EXPECT_EQ(QVgetEnvModelList(nullptr, list.data()), 2009);
  EXPECT_EQ(QVgetEnvModelList(env_, nullptr), 2010);
  EXPECT_EQ(QVgetEnvModelCount(nullptr, &count), 2009);
  EXPECT_EQ(QVgetEnvModelCount(env_, nullptr), 2010);

  // An environment without models is valid: the count is written as 0 over the -1 set before.
  QuorvEnv* empty = QVcreateEnv(&code, nullptr);
  ASSERT_NE(empty, nullptr);
  count = -1;
  EXPECT_EQ(QVgetEnvModelCount(empty, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QVdeleteEnv(&empty), 0);
}

TEST(QueryVersion, VersionAndBuildTexts) {
  char version[32] = "junk", build[32] = "junk";
  QVgetVersionInfo(version, build);
  // Fixed text, so this line has to change together with the library's version.
  EXPECT_STREQ(version, "4.01.135");
  // "Mmm dd yyyy hh:mm:ss": the date and time of this build.
  ASSERT_EQ(std::strlen(build), 20u);
  EXPECT_EQ(build[11], ' ');
  EXPECT_EQ(build[14], ':');
  EXPECT_EQ(build[17], ':');
  // Both outputs may be null; the test passes if the call returns.
  QVgetVersionInfo(nullptr, nullptr);
}

}  // namespace
