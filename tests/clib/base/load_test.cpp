// Loading the linear model: the stored matrix, bounds and row data of small
// models, every rejection of QVloadLPData with the model left empty and
// usable, the column sort, column types, names, block structure and the
// completion step of the other loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clib/base/env.h"
#include "clib/base/load.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

// Stored bounds are compared against this value; an input beyond it in either direction, such as
// 2e30 or -1e40, is expected to come back as 1e30 or -1e30.
constexpr double INF = 1e30;
// Used as a bound that is not a number: the load turns it into -INF when given as a lower bound
// and into INF when given as an upper bound.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Arguments of QVloadLPData; an empty optional passes null.
struct LpInput {
  int rows = 0;
  int cols = 0;
  int sense = 1;
  double objConst = 0.0;
  std::optional<std::vector<double>> c;
  std::optional<std::vector<double>> b;
  std::optional<std::string> types;
  int nz = 0;
  // Holds cols + 1 entries: column j owns the slots from starts[j] up to starts[j + 1], and the
  // last entry equals nz in an accepted load.
  std::optional<std::vector<int>> starts;
  // When absent, each column fills its whole span; when present, lens[j] may be shorter than the
  // span and the slots left over are spare room.
  std::optional<std::vector<int>> lens;
  std::optional<std::vector<double>> values;
  std::optional<std::vector<int>> rowIdx;
  std::optional<std::vector<double>> lower;
  std::optional<std::vector<double>> upper;
};

// The pointer is borrowed from the vector, so the LpInput must stay alive and unresized while the
// callee reads it.
template <typename T>
const T* data_or_null(const std::optional<std::vector<T>>& v) {
  return v ? v->data() : nullptr;
}

// The row types are handled apart from the other arrays because they sit in a string, which
// data_or_null does not accept.
int load(QuorvModel* model, const LpInput& in) {
  return QVloadLPData(model, in.rows, in.cols, in.sense, in.objConst, data_or_null(in.c),
                      data_or_null(in.b), in.types ? in.types->c_str() : nullptr, in.nz,
                      data_or_null(in.starts), data_or_null(in.lens), data_or_null(in.values),
                      data_or_null(in.rowIdx), data_or_null(in.lower), data_or_null(in.upper));
}

// Three rows, two columns, with a repeated row in column 1 and bounds.
LpInput small_model() {
  // Column 0 holds rows 2 and 0 with values 1 and 2. Column 1 holds rows 1, 2, 1 with values 3, 4,
  // 5, so row 1 sums to 3 + 5 = 8 and the stored count is 4 although nz is 5. Tests below rely on
  // these numbers.
  LpInput in;
  in.rows = 3;
  in.cols = 2;
  in.sense = -1;
  in.objConst = 2.5;
  in.c = std::vector<double>{1.0, -2.0};
  in.b = std::vector<double>{4.0, 5.0, 6.0};
  in.types = "ELG";
  in.nz = 5;
  in.starts = std::vector<int>{0, 2, 5};
  in.values = std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0};
  in.rowIdx = std::vector<int>{2, 0, 1, 2, 1};
  in.lower = std::vector<double>{-1.0, 0.0};
  in.upper = std::vector<double>{10.0, 20.0};
  return in;
}

// The entries in use of column j, as stored.
std::vector<std::pair<int, double>> column(const QuorvModel* m, int j) {
  std::vector<std::pair<int, double>> out;
  // The end comes from colLen and not from the next colStart, because merged repeats and explicit
  // lengths leave unused slots at the end of a span.
  for (int k = m->colStart[j]; k < m->colStart[j] + m->colLen[j]; ++k)
    out.emplace_back(m->rowIndex[k], m->aValues[k]);
  return out;
}

using Column = std::vector<std::pair<int, double>>;

// Gives each test a fresh environment with one unloaded model. Teardown deletes just the
// environment and expects success with the model still attached to it.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Checks the counts and the load state as well as the array pointers, so a rejected load that
  // kept a partly filled array would show up here.
  void expect_empty() const {
    const QuorvModel& m = *model_;
    EXPECT_EQ(m.numRows, 0);
    EXPECT_EQ(m.numCols, 0);
    EXPECT_EQ(m.nnz, 0);
    EXPECT_EQ(m.loadState, QV_STATUS_UNLOADED);
    EXPECT_EQ(m.colStart, nullptr);
    EXPECT_EQ(m.rowIndex, nullptr);
    EXPECT_EQ(m.aValues, nullptr);
    EXPECT_EQ(m.objCoef, nullptr);
    EXPECT_EQ(m.rhs, nullptr);
    EXPECT_EQ(m.lower, nullptr);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// One accepted input with the state expected after loading. The columns are listed in stored
// order, which is the order of first appearance in the input and not ascending by row.
struct StoredCase {
  const char* name;
  LpInput in;
  // Equals the column count, except that a model without columns still gets one slot.
  int colCap;
  // Counts the slots claimed by the last start, whereas nnz counts the entries in use after
  // repeats are merged and spare room is left out.
  int nnzCap;
  int nnz;
  std::vector<Column> columns;
  std::vector<double> lower;
  std::vector<double> upper;
};

std::vector<StoredCase> stored_cases() {
  std::vector<StoredCase> cases;

  {
    // Mixes bounds past the infinity limit, NaN bounds and one finite pair: column 0 becomes free,
    // column 1 too, and column 2 keeps [-7, 8].
    LpInput in;
    in.rows = 4;
    in.cols = 3;
    in.c = std::vector<double>{1, 2, 3};
    in.b = std::vector<double>{1, 2, 3, 4};
    in.types = "ELGN";
    in.nz = 4;
    in.starts = std::vector<int>{0, 2, 3, 4};
    in.values = std::vector<double>{1, 2, 3, 4};
    in.rowIdx = std::vector<int>{3, 0, 1, 2};
    in.lower = std::vector<double>{-1e40, NaN, -7.0};
    in.upper = std::vector<double>{NaN, 2e30, 8.0};
    cases.push_back({"every row type, infinite bounds", in, 3, 4, 4,
                     {{{3, 1.0}, {0, 2.0}}, {{1, 3.0}}, {{2, 4.0}}},
                     {-INF, -INF, -7.0}, {INF, INF, 8.0}});
  }
  {
    // The equal starts 2, 2 make column 1 empty. With both bound arrays null, the columns default
    // to [0, INF].
    LpInput in;
    in.rows = 2;
    in.cols = 3;
    in.c = std::vector<double>{0, 0, 0};
    in.b = std::vector<double>{0, 0};
    in.types = "LL";
    in.nz = 3;
    in.starts = std::vector<int>{0, 2, 2, 3};
    in.values = std::vector<double>{1, 2, 3};
    in.rowIdx = std::vector<int>{0, 1, 1};
    cases.push_back({"no bounds, an empty column", in, 3, 3, 3,
                     {{{0, 1.0}, {1, 2.0}}, {}, {{1, 3.0}}},
                     {0, 0, 0}, {INF, INF, INF}});
  }
  {
    // The objective may be null here since there is no column to read it for, but the starts still
    // need their single entry 0.
    LpInput in;
    in.rows = 2;
    in.cols = 0;
    in.b = std::vector<double>{1, 2};
    in.types = "GE";
    in.starts = std::vector<int>{0};
    cases.push_back({"no columns", in, 1, 0, 0, {}, {}, {}});
  }
  {
    // In column 0 row 2 appears three times with 1, 3 and 4, giving 8 at the position of its first
    // appearance, ahead of row 0. Column 1 gives 5 + 6 = 11. Three entries remain in six slots.
    LpInput in;
    in.rows = 3;
    in.cols = 2;
    in.c = std::vector<double>{0, 0};
    in.b = std::vector<double>{0, 0, 0};
    in.types = "EEE";
    in.nz = 6;
    in.starts = std::vector<int>{0, 4, 6};
    in.values = std::vector<double>{1, 2, 3, 4, 5, 6};
    in.rowIdx = std::vector<int>{2, 0, 2, 2, 1, 1};
    cases.push_back({"repeated rows are summed", in, 2, 6, 3,
                     {{{2, 8.0}, {0, 2.0}}, {{1, 11.0}}}, {0, 0}, {INF, INF}});
  }
  {
    // Column 0 owns slots 0 to 2 but uses one. The rows 7 and -3 lie in its spare slots, so they
    // must not be checked or stored. The nonzero count is 5, the sum of the spans, not the 3
    // entries in use.
    LpInput in;
    in.rows = 2;
    in.cols = 2;
    in.c = std::vector<double>{0, 0};
    in.b = std::vector<double>{0, 0};
    in.types = "NL";
    in.nz = 5;
    in.starts = std::vector<int>{0, 3, 5};
    in.lens = std::vector<int>{1, 2};
    in.values = std::vector<double>{1, 99, 99, 2, 3};
    in.rowIdx = std::vector<int>{1, 7, -3, 0, 1};
    cases.push_back({"spare room with explicit lengths", in, 2, 5, 3,
                     {{{1, 1.0}}, {{0, 2.0}, {1, 3.0}}}, {0, 0}, {INF, INF}});
  }
  {
    // With no rows and no nonzeros, the right-hand sides, row types, values and row indices may
    // all be null.
    LpInput in;
    in.rows = 0;
    in.cols = 2;
    in.c = std::vector<double>{5, 6};
    in.starts = std::vector<int>{0, 0, 0};
    cases.push_back({"no rows, no matrix arrays", in, 2, 0, 0, {{}, {}}, {0, 0}, {INF, INF}});
  }
  return cases;
}

TEST_F(LoadTest, StoresEachSmallModel) {
  for (const StoredCase& tc : stored_cases()) {
    SCOPED_TRACE(tc.name);
    ASSERT_EQ(load(model_, tc.in), 0);
    const QuorvModel& m = *model_;
    EXPECT_EQ(m.loadState, QV_STATUS_LOADED);
    EXPECT_EQ(m.numRows, tc.in.rows);
    EXPECT_EQ(m.numCols, tc.in.cols);
    EXPECT_EQ(m.rowCap, tc.in.rows);
    EXPECT_EQ(m.colCap, tc.colCap);
    EXPECT_EQ(m.nnzCap, tc.nnzCap);
    EXPECT_EQ(m.nnz, tc.nnz);
    // A load leaves the flag at 0 even when the columns happen to arrive in ascending order, as in
    // the empty column case.
    EXPECT_EQ(m.colsSorted, 0);
    EXPECT_EQ(m.objSense, tc.in.sense);
    ASSERT_NE(m.colStart, nullptr);
    // The starts are kept as given, so merging repeats shortens colLen without moving later
    // columns.
    for (int j = 0; j <= tc.in.cols; ++j) EXPECT_EQ(m.colStart[j], (*tc.in.starts)[j]);
    // Room for colCap columns: the slot past the last column ends where it does.
    EXPECT_EQ(m.colStart[tc.colCap], tc.nnzCap);
    for (int j = 0; j < tc.in.cols; ++j) {
      SCOPED_TRACE(j);
      // The comparison is exact and includes the order, so it also catches a load that sorts the
      // entries or merges a repeat at its last position.
      EXPECT_EQ(column(&m, j), tc.columns[j]);
      EXPECT_EQ(m.lower[j], tc.lower[j]);
      EXPECT_EQ(m.upper[j], tc.upper[j]);
      EXPECT_EQ(m.objCoef[j], (*tc.in.c)[j]);
    }
    for (int i = 0; i < tc.in.rows; ++i) {
      EXPECT_EQ(m.rhs[i], (*tc.in.b)[i]);
      EXPECT_EQ(m.rowTypes[i], (*tc.in.types)[i]);
    }
    ASSERT_NE(m.objCoef, nullptr);  // at least one column slot
    ASSERT_NE(m.upper, nullptr);
    // The cases share one model and a loaded model refuses another load, so it must be emptied
    // before the next case.
    EXPECT_EQ(model_reset(model_), 0);
  }
}

TEST_F(LoadTest, CallerArraysAreCopied) {
  LpInput in = small_model();
  ASSERT_EQ(load(model_, in), 0);
  // Overwrites the caller's arrays after the load; a model that kept pointers to them would now
  // read -1.
  std::fill(in.values->begin(), in.values->end(), -1.0);
  std::fill(in.c->begin(), in.c->end(), -1.0);
  EXPECT_EQ(column(model_, 0), (Column{{2, 1.0}, {0, 2.0}}));
  EXPECT_EQ(column(model_, 1), (Column{{1, 8.0}, {2, 4.0}}));
  EXPECT_EQ(model_->objCoef[1], -2.0);
  EXPECT_EQ(model_->objConst, 2.5);
  EXPECT_EQ(model_->nnz, 4);
}

// Each case applies one change to a fresh small_model, so the expected code can be tied to that
// fault alone.
struct RejectCase {
  const char* name;
  void (*spoil)(LpInput&);
  int code;
};

// The baseline has 3 rows, starts 0, 2, 5 and nz 5. That makes 4 and 6 both wrong as nonzero
// counts, 3 a length too long for the two-slot span of column 0, and 3 the first row index past
// the end.
const RejectCase kRejections[] = {
    {"null objective", [](LpInput& in) { in.c.reset(); }, 2010},
    {"null right-hand sides", [](LpInput& in) { in.b.reset(); }, 2010},
    {"null row types", [](LpInput& in) { in.types.reset(); }, 2010},
    {"null starts", [](LpInput& in) { in.starts.reset(); }, 2010},
    {"null row indices", [](LpInput& in) { in.rowIdx.reset(); }, 2010},
    {"null coefficients", [](LpInput& in) { in.values.reset(); }, 2010},
    {"negative rows", [](LpInput& in) { in.rows = -1; }, 2025},
    {"negative columns", [](LpInput& in) { in.cols = -2; }, 2025},
    {"negative nonzeros", [](LpInput& in) { in.nz = -5; }, 2025},
    {"negative first start", [](LpInput& in) { *in.starts = {-1, 2, 5}; }, 2048},
    // The last start would claim far more slots than the arrays hold.
    {"decreasing starts", [](LpInput& in) { *in.starts = {0, 1000000, 5}; }, 2048},
    {"nonzeros beyond the last start", [](LpInput& in) { in.nz = 6; }, 2053},
    {"nonzeros below the spans", [](LpInput& in) { in.nz = 4; }, 2053},
    {"nonzeros counting lengths, not spans",
     [](LpInput& in) {
       // The lengths add up to 3 and agree with nz, yet the load is refused because the spans
       // cover 5 slots and nz is measured against those.
       in.lens = std::vector<int>{1, 2};
       in.nz = 3;
     },
     2053},
    {"objective sense 0", [](LpInput& in) { in.sense = 0; }, 2007},
    {"bad row type", [](LpInput& in) { in.types = "ELX"; }, 2004},
    {"negative length", [](LpInput& in) { in.lens = std::vector<int>{-1, 3}; }, 2050},
    {"length beyond its span", [](LpInput& in) { in.lens = std::vector<int>{3, 3}; }, 2050},
    {"row index past the rows", [](LpInput& in) { (*in.rowIdx)[3] = 3; }, 2012},
    {"negative row index", [](LpInput& in) { (*in.rowIdx)[0] = -1; }, 2012},
    {"row index out of range after a repeat", [](LpInput& in) { (*in.rowIdx)[4] = 9; }, 2012},
};

TEST_F(LoadTest, RejectedLoadLeavesAnEmptyUsableModel) {
  // Set before any load so that the loop can tell whether failed loads, and the resets between
  // cases, keep the parameter.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, 77), 0);
  int logCalls = 0;
  // A lambda without captures converts to a plain function pointer, so the counter is reached
  // through the data argument.
  auto logFn = [](QuorvModel*, char*, void* data) {
    ++*static_cast<int*>(data);
    return 0;
  };
  model_->logFunc = logFn;
  model_->logData = &logCalls;
  for (const RejectCase& tc : kRejections) {
    SCOPED_TRACE(tc.name);
    LpInput in = small_model();
    tc.spoil(in);
    EXPECT_EQ(load(model_, in), tc.code);
    // The emptiness check must come before the good load further down, which fills the model
    // again.
    expect_empty();
    // Parameters and callbacks outlive the failed load.
    int limit = 0;
    EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, &limit), 0);
    EXPECT_EQ(limit, 77);
    EXPECT_EQ(model_->logData, &logCalls);
    // The model takes the next load.
    ASSERT_EQ(load(model_, small_model()), 0);
    EXPECT_EQ(model_->numRows, 3);
    EXPECT_EQ(model_->nnz, 4);
    // Besides making room for the next case, this means the parameter and callback checks of later
    // rounds also cover survival across a reset.
    EXPECT_EQ(model_reset(model_), 0);
  }
}

TEST_F(LoadTest, LoadedModelRefusesASecondLoad) {
  // A null model is reported by code and not dereferenced.
  EXPECT_EQ(load(nullptr, small_model()), 2010);
  ASSERT_EQ(load(model_, small_model()), 0);
  LpInput other = small_model();
  // The second input differs in its objective, so the value 1.0 read afterwards proves that the
  // refused load wrote nothing over the first one.
  other.c = std::vector<double>{7.0, 7.0};
  EXPECT_EQ(load(model_, other), 2030);
  EXPECT_EQ(model_->loadState, QV_STATUS_LOADED);
  EXPECT_EQ(model_->objCoef[0], 1.0);
  EXPECT_EQ(model_->nnz, 4);
}

// Values must move together with their rows: column 0 goes from rows 3, 1, 2 with 30, 10, 20 to
// rows 1, 2, 3 with 10, 20, 30. Slots 3 and 4 are spare, and their row index 0 must not enter the
// result.
TEST_F(LoadTest, SortOrdersEveryColumnAndKeepsSpareRoom) {
  LpInput in;
  in.rows = 4;
  in.cols = 3;
  in.c = std::vector<double>{0, 0, 0};
  in.b = std::vector<double>{0, 0, 0, 0};
  in.types = "EEEE";
  in.nz = 8;
  in.starts = std::vector<int>{0, 4, 5, 8};
  in.lens = std::vector<int>{3, 0, 3};
  in.values = std::vector<double>{30, 10, 20, 0, 0, 5, 6, 4};
  in.rowIdx = std::vector<int>{3, 1, 2, 0, 0, 2, 3, 0};
  ASSERT_EQ(load(model_, in), 0);
  ASSERT_EQ(load_sort_matrix_columns(model_), 0);
  EXPECT_EQ(model_->colsSorted, 1);
  EXPECT_EQ(column(model_, 0), (Column{{1, 10.0}, {2, 20.0}, {3, 30.0}}));
  EXPECT_EQ(column(model_, 1), Column{});
  EXPECT_EQ(column(model_, 2), (Column{{0, 4.0}, {2, 5.0}, {3, 6.0}}));
  // Sorting works inside each column's used entries, so the spans and their spare slots stay where
  // they were.
  for (int j = 0; j <= 3; ++j) EXPECT_EQ(model_->colStart[j], (*in.starts)[j]);
  // The pool is optional at this point; if one exists, the sort has to mark it as out of step with
  // the matrix.
  if (model_->cutPool != nullptr) {
    EXPECT_EQ(model_->cutPoolInSync, 0);
  }
}

// Success is returned, but the sorted flag stays 0 because the sort leaves early.
TEST_F(LoadTest, SortWithoutRowsDoesNothing) {
  LpInput in;
  in.cols = 1;
  in.c = std::vector<double>{1};
  in.starts = std::vector<int>{0, 0};
  ASSERT_EQ(load(model_, in), 0);
  EXPECT_EQ(load_sort_matrix_columns(model_), 0);
  EXPECT_EQ(model_->colsSorted, 0);
}

TEST_F(LoadTest, SortRefusesARowIndexOutsideTheRows) {
  ASSERT_EQ(load(model_, small_model()), 0);
  // Written straight into the stored matrix, because a load would already refuse row 3 of a
  // three-row model. The sort reports it with its own code, 2015, where the load uses 2012.
  model_->rowIndex[0] = 3;
  EXPECT_EQ(load_sort_matrix_columns(model_), 2015);
}

// Column 0 on [-5, 10], column 1 on [0.5, 10], column 2 on [0, 0.5].
class VarTypeTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    prepare();
  }
  // Loads the columns afresh, with an incumbent to be dropped.
  void prepare() {
    // The reset lets this run on a new model as well as on one that an earlier case has loaded.
    ASSERT_EQ(model_reset(model_), 0);
    LpInput in;
    in.cols = 3;
    in.c = std::vector<double>{0, 0, 0};
    in.starts = std::vector<int>{0, 0, 0, 0};
    in.lower = std::vector<double>{-5.0, 0.5, 0.0};
    in.upper = std::vector<double>{10.0, 10.0, 0.5};
    ASSERT_EQ(load(model_, in), 0);
    // Creates the incumbent, so that a null mipsol afterwards shows that the call dropped it.
    ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  }
  // Flattens the bounds to lower, upper, lower, upper and so on, the layout used by the expected
  // lists.
  std::vector<double> bounds() const {
    std::vector<double> out;
    for (int j = 0; j < 3; ++j) {
      out.push_back(model_->lower[j]);
      out.push_back(model_->upper[j]);
    }
    return out;
  }
};

TEST_F(VarTypeTest, TypesAndTheBoundsOfBinaryColumns) {
  // In these cases a binary column is accepted when its bounds contain both 0 and 1, and is then
  // tightened to [0, 1]. Column 0 on [-5, 10] passes; column 1 starts at 0.5 and column 2 ends at
  // 0.5, so either one as B gives 2047.
  struct Case {
    const char* types;
    int code;
    std::vector<double> bounds;
  };
  const std::vector<double> original = {-5, 10, 0.5, 10, 0, 0.5};
  const Case cases[] = {
      {"BIC", 0, {0, 1, 0.5, 10, 0, 0.5}},
      {"CCC", 0, original},
      {"IIC", 0, original},
      {"CBC", 2047, original},
      {"CCB", 2047, original},
      {"CCX", 2041, original},
      // A rejected call leaves the bounds of the columns before the fault.
      {"BCX", 2041, original},
      {"BBC", 2047, original},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.types);
    // Needed for each case: an accepted B changes the bounds, accepted types stay stored, and the
    // call drops the incumbent.
    prepare();
    EXPECT_EQ(QVloadVarType(model_, tc.types), tc.code);
    EXPECT_EQ(bounds(), tc.bounds);
    EXPECT_EQ(model_->mipsol, nullptr);  // dropped either way
    if (tc.code == 0) {
      ASSERT_NE(model_->colTypes, nullptr);
      // The length is passed explicitly, so the check does not depend on a terminator after the
      // three types.
      EXPECT_EQ(std::string(model_->colTypes, 3), tc.types);
    } else {
      // The types of earlier accepted cases were cleared by prepare, so null here shows that the
      // rejected call stored none of its own.
      EXPECT_EQ(model_->colTypes, nullptr);
    }
  }
}

TEST_F(VarTypeTest, NullTypesChangeNothing) {
  EXPECT_EQ(QVloadVarType(nullptr, "CCC"), 2010);
  EXPECT_EQ(QVloadVarType(model_, nullptr), 0);
  // Unlike a rejected type string, a null one returns success before the incumbent is touched.
  EXPECT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(model_->colTypes, nullptr);
}

TEST_F(LoadTest, BlockStructureStoresValidNumbersAndReportsTheRest) {
  ASSERT_EQ(load(model_, small_model()), 0);
  // With two blocks the valid numbers run from 0 to 2. Row entry 3 and column entry -1 are
  // outside, so both are stored as 0 and the call returns 2012 while still keeping the structure.
  const int rowBlock[] = {0, 2, 3};
  const int colBlock[] = {-1, 1};
  EXPECT_EQ(QVloadBlockStructure(model_, 2, rowBlock, colBlock, 3), 2012);
  const BlockStructure* b = model_->blocks;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->numBlocks, 2);
  EXPECT_EQ(b->decompType, 3);
  EXPECT_EQ(std::vector<int>(b->rowBlock, b->rowBlock + 3), (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(std::vector<int>(b->colBlock, b->colBlock + 2), (std::vector<int>{0, 1}));

  const int rowsOk[] = {1, 2, 2};
  const int colsOk[] = {0, 2};
  // A later call replaces the stored structure: row 0 moves from block 0 to block 1.
  EXPECT_EQ(QVloadBlockStructure(model_, 2, rowsOk, colsOk, 1), 0);
  EXPECT_EQ(model_->blocks->rowBlock[0], 1);

  // A negative block count is an error that also discards the structure stored by the previous
  // call.
  EXPECT_EQ(QVloadBlockStructure(model_, -1, rowsOk, colsOk, 1), 2025);
  EXPECT_EQ(model_->blocks, nullptr);
  EXPECT_EQ(QVloadBlockStructure(model_, 2, nullptr, colsOk, 1), 2010);
  EXPECT_EQ(QVloadBlockStructure(nullptr, 2, rowsOk, colsOk, 1), 2010);
}

// Copies the C strings so that names are compared by content and not by pointer.
std::vector<std::string> names_of(char** names, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(names[i]);
  return out;
}

TEST_F(LoadTest, NamesAreStoredBackToBack) {
  ASSERT_EQ(load(model_, small_model()), 0);
  model_->numCones = 1;  // shape only: the names need the count
  char r0[] = "R0", r1[] = "row_one", c0[] = "X", c1[] = "Y1", k0[] = "K";
  // The null third name is accepted and stored as an empty string, so the row table still has one
  // readable entry per row.
  char* rows[] = {r0, r1, nullptr};
  char* cols[] = {c0, c1};
  char* cones[] = {k0};
  ASSERT_EQ(QVloadNameData(model_, "title", "obj", nullptr, "rng", "bnd", rows, cols, cones), 0);
  EXPECT_STREQ(model_->title, "title");
  EXPECT_STREQ(model_->objName, "obj");
  EXPECT_EQ(model_->rhsName, nullptr);
  EXPECT_STREQ(model_->rangeName, "rng");
  EXPECT_STREQ(model_->boundName, "bnd");
  EXPECT_EQ(names_of(model_->rowNames, 3), (std::vector<std::string>{"R0", "row_one", ""}));
  // The table has one extra slot after the last row, holding null.
  EXPECT_EQ(model_->rowNames[3], nullptr);
  EXPECT_EQ(model_->rowNames[0], model_->rowNameText);
  // Offsets include the terminators: "R0" takes 3 bytes, and "row_one" takes 8 more, which puts
  // the third name at 11.
  EXPECT_EQ(model_->rowNames[1], model_->rowNameText + 3);
  EXPECT_EQ(model_->rowNames[2], model_->rowNameText + 11);
  EXPECT_EQ(names_of(model_->colNames, 2), (std::vector<std::string>{"X", "Y1"}));
  EXPECT_EQ(model_->colNames[1], model_->colNameText + 2);
  EXPECT_STREQ(model_->coneNames[0], "K");

  // A second call replaces what it is given and keeps the rest.
  char d0[] = "A", d1[] = "B";
  char* cols2[] = {d0, d1};
  // Passes just a title and column names; a null argument means keep what is stored, not clear it.
  ASSERT_EQ(QVloadNameData(model_, "other", nullptr, nullptr, nullptr, nullptr, nullptr, cols2,
                           nullptr),
            0);
  EXPECT_STREQ(model_->title, "other");
  EXPECT_STREQ(model_->objName, "obj");
  EXPECT_EQ(names_of(model_->colNames, 2), (std::vector<std::string>{"A", "B"}));
  EXPECT_STREQ(model_->rowNames[1], "row_one");
  EXPECT_EQ(QVloadNameData(nullptr, "t", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            2010);
}

TEST_F(LoadTest, NewNamesDropTheTableBuiltFromTheOldOnes) {
  ASSERT_EQ(load(model_, small_model()), 0);
  char a[] = "a", b[] = "b";
  char* cols[] = {a, b};
  ASSERT_EQ(QVloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cols,
                           nullptr),
            0);
  // Builds the lookup table by hand from the stored names, in the order init, allocate, insert,
  // and sets the built flag so that the next name load finds a table to discard.
  NameHashTable* table = &model_->colHash;
  hashtabl_init(table);
  ASSERT_EQ(hashtabl_alloc(table, &table->names, &table->pool, 2), 0);
  model_->colHashBuilt = 1;
  for (int j = 0; j < 2; ++j)
    ASSERT_GE(hashtabl_insert(table, model_->colNames[j], j, &table->names, &table->pool), 0);

  // The same two names in swapped order: the old table would still map "a" to column 0 although it
  // now names column 1.
  char* swapped[] = {b, a};
  ASSERT_EQ(QVloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, swapped,
                           nullptr),
            0);
  // Both the flag and the table's storage must be cleared, so that no lookup can use indices from
  // the old order.
  EXPECT_EQ(model_->colHashBuilt, 0);
  EXPECT_EQ(model_->colHash.heads, nullptr);
  EXPECT_EQ(model_->colHash.names, nullptr);
}

TEST_F(LoadTest, CompletionStepResetsTheSolutionAndDropsTheIncumbent) {
  ASSERT_EQ(load(model_, small_model()), 0);
  // With mipActive off the incumbent is dropped, with it on the incumbent is kept; the solution is
  // reset in both rounds.
  for (bool mipActive : {false, true}) {
    SCOPED_TRACE(mipActive);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    // Repeated in each round because the first one ends with mipsol dropped.
    ASSERT_EQ(model_ensure_mip_solution(model_), 0);
    // Sets values that differ from the expected reset state, so the checks below cannot pass on
    // untouched fields.
    model_->sol->model_status = QV_STATUS_OPTIMUM;
    model_->sol->primalStatus = QV_STATUS_OPTIMUM;
    model_->sol->method = 2;
    model_->LPPam->mipActive = mipActive;
    EXPECT_EQ(load_complete_change(model_), 0);
    EXPECT_EQ(model_->sol->model_status, QV_STATUS_LOADED);
    EXPECT_EQ(model_->sol->primalStatus, QV_STATUS_UNKNOWN);
    EXPECT_EQ(model_->sol->method, 0);
    // The solution is sized to the loaded model, 3 rows and 2 columns.
    EXPECT_EQ(model_->sol->rowsHeld, 3);
    EXPECT_EQ(model_->sol->colsHeld, 2);
    EXPECT_EQ(model_->mipsol != nullptr, mipActive);
    EXPECT_EQ(model_->spxWork, nullptr);
  }
  // The last round leaves the flag on, so it is cleared before teardown deletes the environment.
  model_->LPPam->mipActive = 0;
}

}  // namespace
