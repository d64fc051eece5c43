// Row-wise linear input: the LP data it builds from rows given as instruction
// lists (and the solve of that LP), the refusals with their codes, refused
// rows that leave the input as it was, column types, numbers, the implied
// integer column, and the grouping of terms by column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_classify.h"
#include "quorv.h"

namespace {

using Words = std::vector<int>;

constexpr int V = EP_PUSH_VAR;
constexpr int N = EP_PUSH_NUM;
constexpr int ADD = EP_PLUS;
constexpr int SUB = EP_MINUS;
constexpr int MUL = EP_MULTIPLY;
constexpr int DIV = EP_DIVIDE;

// One column of the built matrix: (row, coefficient) sorted by row.
using Column = std::vector<std::pair<int, double>>;

struct LpData {
  int sense = 0;
  double objConst = 0.0;
  std::vector<double> c, b, lower, upper;
  std::string types;
  std::vector<Column> columns;
};

class RowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Opens the input with n columns bounded by [0, 10].
  void open(int m, int n, const char* types = nullptr) {
    const std::vector<double> lo(n, 0.0), up(n, 10.0);
    ASSERT_EQ(QVloadLPInstRowWise(model_, m, 1, n, types, nullptr, nullptr, lo.data(), up.data()),
              0);
  }
  int numbers(const std::vector<double>& values, std::vector<int>* indices = nullptr) {
    if (indices != nullptr) indices->assign(values.size(), -1);
    return QVaddLRWNumbers(model_, static_cast<int>(values.size()), values.data(),
                           indices != nullptr ? indices->data() : nullptr);
  }
  int objective(int sense, const Words& w, int* index = nullptr) {
    return QVaddLRWobjective(model_, sense, static_cast<int>(w.size()), w.data(), index);
  }
  int constraint(char type, const Words& w, int* index = nullptr) {
    return QVaddLRWconstraint(model_, type, static_cast<int>(w.size()), w.data(), index);
  }

  LpData lp_data() {
    LpData d;
    int m = 0, n = 0, nnz = 0;
    EXPECT_EQ(QVgetDimensions(model_, &n, &m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              0);
    d.c.resize(n);
    d.b.resize(m);
    d.lower.resize(n);
    d.upper.resize(n);
    std::string rowTypes(m, ' ');
    std::vector<int> starts(n + 1), rows(nnz + 1);
    std::vector<double> values(nnz + 1);
    EXPECT_EQ(QVgetLPData(model_, &d.sense, &d.objConst, d.c.data(), d.b.data(), rowTypes.data(),
                          starts.data(), nullptr, values.data(), rows.data(), d.lower.data(),
                          d.upper.data()),
              0);
    d.types = rowTypes;
    for (int j = 0; j < n; ++j) {
      Column col;
      for (int k = starts[j]; k < starts[j + 1]; ++k) col.emplace_back(rows[k], values[k]);
      std::sort(col.begin(), col.end());
      d.columns.push_back(col);
    }
    return d;
  }
  std::string var_types() {
    std::string t(model_->numCols, ' ');
    EXPECT_EQ(QVgetVarType(model_, t.data()), 0);
    return t;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// max 3x0 + 2x1 subject to x0 + x1 <= 4 and x0 <= 3, as the engine drives
// the input: open, numbers, objective, numbers, constraints, build.
TEST_F(RowInput, BuildsTheLpDataOfItsRowsAndTheLpSolves) {
  open(2, 2);
  std::vector<int> idx;
  ASSERT_EQ(numbers({3.0, 2.0}, &idx), 0);
  EXPECT_EQ(idx, (std::vector<int>{0, 1}));
  int row = -1;
  ASSERT_EQ(objective(-1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD}, &row), 0);
  EXPECT_EQ(row, 0);
  ASSERT_EQ(numbers({4.0, 3.0}, &idx), 0);
  EXPECT_EQ(idx, (std::vector<int>{2, 3}));
  ASSERT_EQ(constraint('L', {V, 0, V, 1, ADD, N, 2, SUB}, &row), 0);
  EXPECT_EQ(row, 0);
  ASSERT_EQ(constraint('L', {V, 0, N, 3, SUB}, &row), 0);
  EXPECT_EQ(row, 1);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);

  const LpData d = lp_data();
  EXPECT_EQ(d.sense, -1);
  EXPECT_EQ(d.objConst, 0.0);
  EXPECT_EQ(d.c, (std::vector<double>{3.0, 2.0}));
  EXPECT_EQ(d.b, (std::vector<double>{4.0, 3.0}));
  EXPECT_EQ(d.types, "LL");
  EXPECT_EQ(d.columns, (std::vector<Column>{{{0, 1.0}, {1, 1.0}}, {{0, 1.0}}}));
  EXPECT_EQ(d.lower, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(d.upper, (std::vector<double>{10.0, 10.0}));
  EXPECT_EQ(var_types(), "CC");

  // The lists are not kept: the model is an ordinary LP, and the input is
  // closed.
  EXPECT_EQ(model_->instrLoaded, 0);
  EXPECT_EQ(model_->rowWiseOpen, 0);
  ASSERT_NE(model_->instr, nullptr);
  EXPECT_EQ(model_->instr->objective.words, nullptr);
  EXPECT_EQ(model_->instr->constraints.words, nullptr);
  EXPECT_EQ(constraint('L', {V, 0}), QVERR_ALREADY_LOADED);
  EXPECT_EQ(QVbuildLRWModel(model_), QVERR_ALREADY_LOADED);

  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
  double obj = 0.0;
  double x[2] = {-1.0, -1.0};
  ASSERT_EQ(QVgetObjective(model_, &obj), 0);
  ASSERT_EQ(QVgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(obj, 11.0, 1e-9);
  EXPECT_NEAR(x[0], 3.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);
}

// Each constraint row f(x) <type> 0 becomes its linear coefficients and the
// right-hand side minus its constant, however the row is written.
TEST_F(RowInput, RowsBecomeCoefficientsAndRightHandSides) {
  // Numbers: 0: 4, 1: 2, 2: 3, 3: 0.25.
  struct Case {
    const char* what;
    Words row;
    std::vector<std::pair<int, double>> entries;  // (column, coefficient)
    double rhs;
  };
  const std::vector<Case> cases = {
      {"x0 + x1 - 4", {V, 0, V, 1, ADD, N, 0, SUB}, {{0, 1.0}, {1, 1.0}}, 4.0},
      {"4 - x0", {N, 0, V, 0, SUB}, {{0, -1.0}}, -4.0},
      {"2 (x0 - x1) + x1", {N, 1, V, 0, V, 1, SUB, MUL, V, 1, ADD}, {{0, 2.0}, {1, -1.0}}, 0.0},
      {"x0 - x0 + 3", {V, 0, V, 0, SUB, N, 2, ADD}, {}, -3.0},
      {"x1 / 4 + x2 * 0.25", {V, 1, N, 0, DIV, V, 2, N, 3, MUL, ADD}, {{1, 0.25}, {2, 0.25}}, 0.0},
      {"-(x2) with reserved -1", {N, -7, V, 2, MUL}, {{2, -1.0}}, 0.0},
  };
  const int m = static_cast<int>(cases.size());
  open(m, 3);
  ASSERT_EQ(numbers({4.0, 2.0, 3.0, 0.25}), 0);
  ASSERT_EQ(objective(1, {V, 0, N, 2, ADD}), 0);
  for (const Case& c : cases) ASSERT_EQ(constraint('G', c.row), 0) << c.what;
  ASSERT_EQ(QVbuildLRWModel(model_), 0);

  const LpData d = lp_data();
  EXPECT_EQ(d.sense, 1);
  EXPECT_EQ(d.objConst, 3.0);  // the objective keeps its constant's own sign
  EXPECT_EQ(d.c, (std::vector<double>{1.0, 0.0, 0.0}));
  for (int r = 0; r < m; ++r) {
    EXPECT_EQ(d.b[r], cases[r].rhs) << cases[r].what;
    EXPECT_EQ(d.types[r], 'G');
    for (int j = 0; j < 3; ++j) {
      double want = 0.0, got = 0.0;
      for (const auto& [col, v] : cases[r].entries)
        if (col == j) want = v;
      for (const auto& [row, v] : d.columns[j])
        if (row == r) got = v;
      EXPECT_EQ(got, want) << cases[r].what << ", column " << j;
    }
  }
}

// Every refusal, each with its code; a refused call leaves the input open
// and able to go on.
TEST_F(RowInput, RefusesBadCallsWithTheirCodes) {
  const double lo[] = {0.0, 0.0};
  const double up[] = {10.0, 10.0};
  const Words row = {V, 0};

  // Nothing open yet.
  EXPECT_EQ(QVloadLPInstRowWise(nullptr, 1, 1, 2, nullptr, nullptr, nullptr, lo, up),
            QVERR_NULL_POINTER);
  EXPECT_EQ(numbers({1.0}), QVERR_NOT_LOADED);
  EXPECT_EQ(objective(1, row), QVERR_NOT_LOADED);
  EXPECT_EQ(constraint('L', row), QVERR_NOT_LOADED);
  EXPECT_EQ(QVbuildLRWModel(model_), QVERR_NOT_LOADED);
  EXPECT_EQ(QVaddLRWNumbers(nullptr, 1, lo, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVaddLRWobjective(nullptr, 1, 2, row.data(), nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVaddLRWconstraint(nullptr, 'L', 2, row.data(), nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVbuildLRWModel(nullptr), QVERR_NULL_POINTER);

  // Counts of the open are checked before anything is allocated.
  for (const auto& [m, objs, n] :
       {std::tuple{1, 2, 2}, std::tuple{1, 0, 2}, std::tuple{0, 1, 2}, std::tuple{1, 1, 0}}) {
    EXPECT_EQ(QVloadLPInstRowWise(model_, m, objs, n, nullptr, nullptr, nullptr, lo, up),
              QVERR_INSTRUCT_COUNT);
    EXPECT_EQ(model_->instr, nullptr);
  }
  // Conflicting bounds: refused, the instruction data released.
  const double badUp[] = {10.0, -1.0};
  EXPECT_EQ(QVloadLPInstRowWise(model_, 1, 1, 2, nullptr, nullptr, nullptr, lo, badUp),
            QVERR_INSTRUCT_BOUNDS);
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->rowWiseOpen, 0);
  EXPECT_EQ(numbers({1.0}), QVERR_NOT_LOADED);

  open(1, 2);
  EXPECT_EQ(QVaddLRWNumbers(model_, 0, lo, nullptr), QVERR_INSTRUCT_COUNT);
  EXPECT_EQ(QVaddLRWNumbers(model_, 1, nullptr, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVaddLRWobjective(model_, 1, 0, row.data(), nullptr), QVERR_INSTRUCT_COUNT);
  EXPECT_EQ(QVaddLRWobjective(model_, 1, 2, nullptr, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVaddLRWconstraint(model_, 'L', 0, row.data(), nullptr), QVERR_INSTRUCT_COUNT);
  EXPECT_EQ(QVaddLRWconstraint(model_, 'L', 2, nullptr, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(objective(0, row), QVERR_OBJSENSE);
  EXPECT_EQ(objective(1, {V, 0, V, 0, MUL}), QVERR_NOT_LINEAR);
  EXPECT_EQ(objective(1, {V, 0, ADD}), QVERR_INSTRUCT_SYNTAX);   // stack underflow
  EXPECT_EQ(objective(1, {V, 0, V, 1}), QVERR_INSTRUCT_SYNTAX);  // two values left
  EXPECT_EQ(objective(1, {V, 2}), QVERR_INSTRUCT_SYNTAX);        // no such column
  EXPECT_EQ(objective(1, {N, 0}), QVERR_INSTRUCT_SYNTAX);        // no such number
  ASSERT_EQ(objective(1, row), 0);
  EXPECT_EQ(objective(1, row), QVERR_INSTRUCT_COUNT);  // a second objective
  EXPECT_EQ(constraint('X', row), QVERR_CONSTRAINT_TYPE);
  EXPECT_EQ(constraint('L', {V, 0, V, 1, DIV}), QVERR_NOT_LINEAR);
  ASSERT_EQ(numbers({1.0, 0.0}), 0);
  // A domain error among the row's constants, reported as the loaders do.
  EXPECT_EQ(constraint('L', {V, 0, N, 0, N, 1, DIV, ADD}), QVERR_NUMERIC);
  ASSERT_EQ(constraint('L', row), 0);
  EXPECT_EQ(constraint('L', row), QVERR_INSTRUCT_COUNT);  // an (m + 1)-th row
  ASSERT_EQ(QVbuildLRWModel(model_), 0);

  // Built: every call finds the model loaded, the open too.
  EXPECT_EQ(numbers({1.0}), QVERR_ALREADY_LOADED);
  EXPECT_EQ(objective(1, row), QVERR_ALREADY_LOADED);
  EXPECT_EQ(QVloadLPInstRowWise(model_, 1, 1, 2, nullptr, nullptr, nullptr, lo, up),
            QVERR_ALREADY_LOADED);
}

// The build refuses an input whose rows are not all there, and a failed
// build closes the input and leaves the model empty.
TEST_F(RowInput, BuildNeedsTheObjectiveAndEveryConstraint) {
  const Words row = {V, 0};
  open(2, 2);
  ASSERT_EQ(objective(1, row), 0);
  ASSERT_EQ(constraint('L', row), 0);
  EXPECT_EQ(QVbuildLRWModel(model_), QVERR_INCONSISTENT);  // one constraint short
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->rowWiseOpen, 0);
  EXPECT_EQ(model_->numRows, 0);
  EXPECT_EQ(constraint('L', row), QVERR_NOT_LOADED);

  open(1, 2);
  ASSERT_EQ(constraint('L', row), 0);
  EXPECT_EQ(QVbuildLRWModel(model_), QVERR_INCONSISTENT);  // no objective

  open(1, 2);
  ASSERT_EQ(objective(1, row), 0);
  EXPECT_EQ(QVbuildLRWModel(model_), QVERR_INCONSISTENT);  // no constraint
}

int stop_at_row(QuorvModel*, int location, void* data) {
  return location == 8 && *static_cast<int*>(data) != 0 ? 1 : 0;
}
int stop_at_start(QuorvModel*, int location, void*) { return location == 7 ? 1 : 0; }

// A progress callback that asks to stop ends the call with 2023.
TEST_F(RowInput, ProgressCallbackStopsTheInput) {
  ASSERT_EQ(QVsetCallback(model_, stop_at_start, nullptr), 0);
  const double lo[] = {0.0};
  EXPECT_EQ(QVloadLPInstRowWise(model_, 1, 1, 1, nullptr, nullptr, nullptr, lo, nullptr),
            QVERR_INTERRUPT);
  EXPECT_EQ(model_->instr, nullptr);

  int stop = 0;
  ASSERT_EQ(QVsetCallback(model_, stop_at_row, &stop), 0);
  open(1, 1);
  ASSERT_EQ(objective(1, {V, 0}), 0);
  stop = 1;
  EXPECT_EQ(constraint('L', {V, 0}), QVERR_INTERRUPT);
  stop = 0;
  // The interrupted row did not take the only slot.
  ASSERT_EQ(constraint('L', {V, 0}), 0);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);
  EXPECT_EQ(model_->numRows, 1);
  EXPECT_EQ(model_->genNonzTotal, 2);
  EXPECT_EQ(model_->genPercent, 100.0);
}

// A refused row, whatever the reason, takes no row slot and leaves none of
// its terms behind: the model is that of the accepted rows alone.
TEST_F(RowInput, RefusedRowsLeaveTheInputAsItWas) {
  open(2, 2);
  ASSERT_EQ(numbers({5.0, 2.0}), 0);
  EXPECT_EQ(objective(0, {V, 1}), QVERR_OBJSENSE);
  EXPECT_EQ(objective(-1, {V, 0, V, 1, MUL, N, 0, V, 1, MUL, ADD}), QVERR_NOT_LINEAR);
  ASSERT_EQ(objective(-1, {V, 0, N, 1, ADD}), 0);

  EXPECT_EQ(constraint('X', {V, 0}), QVERR_CONSTRAINT_TYPE);
  // x0 x1 + 5 x1 - 2: its linear term of x1 must not stay in the matrix.
  EXPECT_EQ(constraint('L', {V, 0, V, 1, MUL, N, 0, V, 1, MUL, ADD, N, 1, SUB}),
            QVERR_NOT_LINEAR);
  EXPECT_EQ(constraint('L', {V, 0, EP_PLUS}), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(model_->genNonzNl, 0);
  EXPECT_EQ(model_->numNlpCols, 0);
  EXPECT_EQ(model_->numNlpRows, 0);

  int row = -1;
  ASSERT_EQ(constraint('G', {V, 1, N, 1, SUB}, &row), 0);
  EXPECT_EQ(row, 0);
  ASSERT_EQ(constraint('E', {V, 0, V, 1, ADD, N, 0, SUB}, &row), 0);
  EXPECT_EQ(row, 1);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);

  const LpData d = lp_data();
  EXPECT_EQ(d.sense, -1);
  EXPECT_EQ(d.objConst, 2.0);
  EXPECT_EQ(d.c, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(d.b, (std::vector<double>{2.0, 5.0}));
  EXPECT_EQ(d.types, "GE");
  EXPECT_EQ(d.columns, (std::vector<Column>{{{1, 1.0}}, {{0, 1.0}, {1, 1.0}}}));
  EXPECT_EQ(model_->genNonzTotal, 4);
}

// Column types: given or continuous; a binary column whose bounds are not
// exactly 0 and 1 is loaded as integer. Columns without bounds are free.
TEST_F(RowInput, ColumnTypesAndBounds) {
  const double lo[] = {0.0, 0.0, 0.0, -1e30};
  const double up[] = {1.0, 2.0, 5.0, 1e30};
  ASSERT_EQ(QVloadLPInstRowWise(model_, 1, 1, 4, "BBIC", nullptr, nullptr, lo, up), 0);
  EXPECT_EQ(model_->instr->variables.integerCount, 3);
  ASSERT_EQ(objective(1, {V, 0, V, 1, ADD, V, 2, ADD, V, 3, ADD}), 0);
  ASSERT_EQ(constraint('N', {V, 3}), 0);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);
  EXPECT_EQ(var_types(), "BIIC");
  EXPECT_EQ(lp_data().upper[1], 2.0);

  // Without bounds and types: free continuous columns.
  QuorvModel* free = QVcreateModel(env_, nullptr);
  ASSERT_NE(free, nullptr);
  ASSERT_EQ(QVloadLPInstRowWise(free, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const Words row = {V, 0};
  ASSERT_EQ(QVaddLRWobjective(free, 1, 2, row.data(), nullptr), 0);
  ASSERT_EQ(QVaddLRWconstraint(free, 'L', 2, row.data(), nullptr), 0);
  ASSERT_EQ(QVbuildLRWModel(free), 0);
  double l = 0.0, u = 0.0;
  ASSERT_EQ(QVgetLPData(free, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &l, &u),
            0);
  EXPECT_EQ(l, -1e30);
  EXPECT_EQ(u, 1e30);
  char t = ' ';
  ASSERT_EQ(QVgetVarType(free, &t), 0);
  EXPECT_EQ(t, 'C');
  EXPECT_EQ(QVdeleteModel(&free), 0);
}

// Numbers: a null index array appends silently; the table grows past its
// first room and rows may use any number appended before them.
TEST_F(RowInput, NumbersGrowTheTable) {
  open(1, 1);
  ASSERT_EQ(numbers({7.0}), 0);
  std::vector<double> many(150);
  for (int i = 0; i < 150; ++i) many[i] = 100.0 + i;
  std::vector<int> idx;
  ASSERT_EQ(numbers(many, &idx), 0);
  for (int i = 0; i < 150; ++i) ASSERT_EQ(idx[i], i + 1);
  EXPECT_EQ(model_->instr->numbers.count, 151);
  EXPECT_EQ(model_->instr->numbers.added, 151);
  ASSERT_EQ(objective(1, {N, 150, V, 0, MUL, N, 0, ADD}), 0);
  ASSERT_EQ(constraint('L', {V, 0, N, 1, SUB}), 0);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);
  const LpData d = lp_data();
  EXPECT_EQ(d.c[0], 249.0);
  EXPECT_EQ(d.objConst, 7.0);
  EXPECT_EQ(d.b[0], 100.0);
}

// Columns that come before the first matrix entry (here one that only the
// objective uses) are loaded as empty columns.
TEST_F(RowInput, ColumnsBeforeTheFirstEntryAreEmpty) {
  open(1, 3);
  ASSERT_EQ(objective(1, {V, 0, V, 2, ADD}), 0);
  ASSERT_EQ(constraint('L', {V, 2}), 0);
  ASSERT_EQ(QVbuildLRWModel(model_), 0);
  const LpData d = lp_data();
  EXPECT_EQ(d.columns, (std::vector<Column>{{}, {}, {{0, 1.0}}}));
  EXPECT_EQ(d.c, (std::vector<double>{1.0, 0.0, 1.0}));
}

// With convex relaxation at -1 an 'E' row of integer data with one
// continuous column makes that column integer.
TEST_F(RowInput, ImpliedIntegerColumnOfAnEqualityRow) {
  struct Case {
    const char* what;
    Words row;
    char type;
    char yType;
  };
  // x integer (column 0), y and w continuous (columns 1, 2). Numbers: 0: 3,
  // 1: 2, 2: 2.5.
  const std::vector<Case> cases = {
      {"x + y = 3", {V, 0, V, 1, ADD, N, 0, SUB}, 'E', 'I'},
      // y = 1.5 with x = 0 satisfies the row: y may take fractions.
      {"x + 2y = 3", {V, 0, N, 1, V, 1, MUL, ADD, N, 0, SUB}, 'E', 'C'},
      {"x - y = 3", {V, 0, V, 1, SUB, N, 0, SUB}, 'E', 'I'},
      {"x + y = 2.5", {V, 0, V, 1, ADD, N, 2, SUB}, 'E', 'C'},
      {"2x + y = 3", {N, 1, V, 0, MUL, V, 1, ADD, N, 0, SUB}, 'E', 'C'},
      {"x + y + w = 3", {V, 0, V, 1, ADD, V, 2, ADD, N, 0, SUB}, 'E', 'C'},
      {"x + y <= 3", {V, 0, V, 1, ADD, N, 0, SUB}, 'L', 'C'},
  };
  for (const Case& c : cases) {
    QuorvModel* m = QVcreateModel(env_, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, -1), 0);
    const double lo[] = {0.0, 0.0, 0.0};
    const double up[] = {9.0, 9.0, 9.0};
    ASSERT_EQ(QVloadLPInstRowWise(m, 1, 1, 3, "ICC", nullptr, nullptr, lo, up), 0);
    const std::vector<double> nums = {3.0, 2.0, 2.5};
    ASSERT_EQ(QVaddLRWNumbers(m, 3, nums.data(), nullptr), 0);
    const Words obj = {V, 0};
    ASSERT_EQ(QVaddLRWobjective(m, 1, 2, obj.data(), nullptr), 0);
    ASSERT_EQ(QVaddLRWconstraint(m, c.type, static_cast<int>(c.row.size()), c.row.data(), nullptr),
              0);
    ASSERT_EQ(QVbuildLRWModel(m), 0);
    char types[4] = {};
    ASSERT_EQ(QVgetVarType(m, types), 0);
    EXPECT_EQ(types[1], c.yType) << c.what;
    EXPECT_EQ(types[2], 'C') << c.what;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// Grouping by column: every term lands in its column's range with its row,
// value and flag, and the starts follow the running count (-1 for the
// columns before the first term).
TEST(GroupByColumn, MovesEveryTermIntoItsColumn) {
  struct Term {
    int32_t key, row;
    double value;
    int32_t flag;
  };
  auto check = [](int32_t n, const std::vector<Term>& terms, const std::vector<int32_t>& want) {
    const int32_t count = static_cast<int32_t>(terms.size());
    std::vector<int32_t> keys, rows, flags;
    std::vector<double> values;
    for (const Term& t : terms) {
      keys.push_back(t.key);
      rows.push_back(t.row);
      values.push_back(t.value);
      flags.push_back(t.flag);
    }
    std::vector<int32_t> starts(n + 1, -7), cursor(n + 1);
    ASSERT_EQ(loadnlp_group_by_column(n, count, keys.data(), rows.data(), values.data(),
                                      flags.data(), starts.data(), cursor.data()),
              0);
    if (!want.empty()) {
      EXPECT_EQ(starts, want);
    }
    // Each column's range holds exactly its terms.
    for (int32_t j = 0; j < n; ++j) {
      const int32_t from = std::max(starts[j], 0);
      const int32_t to = starts[j + 1] < 0 ? 0 : starts[j + 1];
      std::vector<std::tuple<int32_t, double, int32_t>> got, expected;
      for (int32_t k = from; k < to; ++k) {
        EXPECT_EQ(keys[k], j);
        got.emplace_back(rows[k], values[k], flags[k]);
      }
      for (const Term& t : terms)
        if (t.key == j) expected.emplace_back(t.row, t.value, t.flag);
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(got, expected) << "column " << j;
    }
  };
  check(5, {{3, 0, 1.5, 0}, {1, 0, 2.5, 1}, {3, 1, 3.5, 0}, {4, 1, 4.5, 0}, {1, 2, 5.5, 0},
            {3, 2, 6.5, 1}},
        {-1, 0, 2, 2, 5, 6});
  check(3, {}, {-1, -1, -1, 0});
  check(2, {{1, 0, 1.0, 0}, {0, 0, 2.0, 0}}, {0, 1, 2});

  // A larger set in a scrambled order, with every column used several times.
  std::vector<Term> many;
  uint32_t state = 12345;
  for (int32_t k = 0; k < 500; ++k) {
    state = state * 214013u + 2531011u;
    many.push_back({static_cast<int32_t>((state >> 16) % 37), k, 0.5 * k, k % 2});
  }
  check(40, many, {});

  // A key outside the columns is refused.
  int32_t keys[] = {2};
  int32_t rows[] = {0};
  double values[] = {1.0};
  int32_t flags[] = {0};
  int32_t starts[3], cursor[3];
  EXPECT_EQ(loadnlp_group_by_column(2, 1, keys, rows, values, flags, starts, cursor),
            QVERR_INTERNAL);
}

}  // namespace
