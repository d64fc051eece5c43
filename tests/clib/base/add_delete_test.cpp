// Adding and deleting rows, columns, cones, sets, semicontinuous marks and
// quadratic terms: a solved LP grown or cut down solves to the optimum of
// the same model built directly, read-backs follow the renumbering, a
// refused call changes nothing, the kept basis stays usable where it can,
// and the instruction lists of a nonlinear model follow added and deleted
// columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clib/base/add_parts.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_compact.h"
#include "quorv.h"

namespace {

// Passed as a bound, this value means no bound. It differs from the 1e31 a column gets when its
// bound arrays are null, so AddedColumnStatusFollowsItsBounds can tell a passed bound from a
// default one.
constexpr double kInf = 1e30;
constexpr double kTol = 1e-7;

using Ints = std::vector<int>;
using Reals = std::vector<double>;

// A linear model held column-wise, from which the tests load whole models
// or parts of them.
struct Lp {
  // 1 minimizes and -1 maximizes, in the form QVloadLPData takes it.
  int sense = 1;
  std::vector<char> types;  // per row
  Reals rhs;
  Reals cost, lower, upper;
  std::vector<Ints> colRows;  // per column
  std::vector<Reals> colVals;
  std::vector<std::string> rowNames, colNames;

  int rows() const { return static_cast<int>(types.size()); }
  int cols() const { return static_cast<int>(cost.size()); }
  // Searches the column linearly and answers 0.0 for an absent entry. The row-wise test code
  // compares that result with 0.0 exactly to skip gaps, which works because full_lp stores no
  // coefficient below 1.
  double a(int i, int j) const {
    for (size_t p = 0; p < colRows[j].size(); ++p)
      if (colRows[j][p] == i) return colVals[j][p];
    return 0.0;
  }
  // The model with only the listed rows and columns, in their order.
  Lp pick(const Ints& keepRows, const Ints& keepCols) const {
    Lp out;
    out.sense = sense;
    // Maps an old row index to its position in keepRows, with -1 for a dropped row. Keeping {0, 2,
    // 3, 5, 6} gives rowTo[5] = 3 and rowTo[4] = -1.
    std::vector<int> rowTo(rows(), -1);
    for (size_t k = 0; k < keepRows.size(); ++k) {
      const int i = keepRows[k];
      rowTo[i] = static_cast<int>(k);
      out.types.push_back(types[i]);
      out.rhs.push_back(rhs[i]);
      out.rowNames.push_back(rowNames[i]);
    }
    for (int j : keepCols) {
      out.cost.push_back(cost[j]);
      out.lower.push_back(lower[j]);
      out.upper.push_back(upper[j]);
      out.colNames.push_back(colNames[j]);
      Ints r;
      Reals v;
      for (size_t p = 0; p < colRows[j].size(); ++p) {
        // Entries of dropped rows vanish here. The others are stored under the new row number, so
        // a column may end up empty but still stays in the model.
        if (rowTo[colRows[j][p]] < 0) continue;
        r.push_back(rowTo[colRows[j][p]]);
        v.push_back(colVals[j][p]);
      }
      out.colRows.push_back(r);
      out.colVals.push_back(v);
    }
    return out;
  }
};

// Seven rows and eight columns, maximized over [0, 10] boxes. Row 1 is a
// 'G' row and row 4 an 'E' row, both without entries in columns 6 and 7;
// x = 1 satisfies every row, so the model and the parts of it used below are
// feasible, and the boxes keep them bounded.
Lp full_lp() {
  Lp lp;
  lp.sense = -1;
  lp.types = {'L', 'G', 'L', 'L', 'E', 'L', 'L'};
  const int m = 7;
  const int n = 8;
  lp.colRows.assign(n, {});
  lp.colVals.assign(n, {});
  std::vector<double> activity(m, 0.0);
  for (int j = 0; j < n; ++j) {
    // Costs are small integers from 1 to 5. Column 2 gives 14 % 5 = 4 and so cost 5, column 3
    // gives 21 % 5 = 1 and so cost 2.
    lp.cost.push_back(1.0 + (j * 7) % 5);
    lp.lower.push_back(0.0);
    lp.upper.push_back(10.0);
    lp.colNames.push_back("col" + std::to_string(j));
    for (int i = 0; i < m; ++i) {
      if ((i + j) % 3 == 0) continue;
      // Every coefficient is positive, so leaving columns out can only lower a row's activity. At
      // x = 1 that keeps an 'L' row satisfied but could break a 'G' or 'E' row. With no entries of
      // rows 1 and 4 in columns 6 and 7, the starting model without those two columns still has x
      // = 1 feasible.
      if ((i == 1 || i == 4) && j >= 6) continue;
      // Values run from 1 to 7 and are never zero, so a stored entry cannot be mistaken for a
      // missing one in Lp::a. Row 2, column 3 gives (6 + 15) % 7 = 0 and so 1.
      const double v = 1.0 + (i * 3 + j * 5) % 7;
      lp.colRows[j].push_back(i);
      lp.colVals[j].push_back(v);
      // Sums the row's coefficients, which is its activity at x = 1, the point the right-hand
      // sides are built around.
      activity[i] += v;
    }
  }
  for (int i = 0; i < m; ++i) {
    lp.rowNames.push_back("row" + std::to_string(i));
    // Leaves x = 1 strictly inside 'L' and 'G' rows and exactly on the 'E' row. Row 0 has the
    // coefficients 6, 4, 7, 5 and 1, an activity of 23, and so the right-hand side 29.
    const double slack = lp.types[i] == 'L' ? 6.0 : lp.types[i] == 'G' ? -4.0 : 0.0;
    lp.rhs.push_back(activity[i] + slack);
  }
  return lp;
}

// The pointers lead into the strings themselves, so the vector must outlive the call that uses
// them and must not be changed in between. The reference is non-const because the interface takes
// char* names.
std::vector<char*> name_ptrs(std::vector<std::string>& names) {
  std::vector<char*> p;
  for (auto& s : names) p.push_back(s.data());
  return p;
}

// Takes the model by value because name_ptrs needs strings it may point into as mutable. The
// matrix is packed column by column with cols + 1 starts, so no separate length array is passed
// and starts.back() is the number of entries.
int load(QuorvModel* m, Lp lp) {
  Ints starts{0}, rows;
  Reals vals;
  for (int j = 0; j < lp.cols(); ++j) {
    rows.insert(rows.end(), lp.colRows[j].begin(), lp.colRows[j].end());
    vals.insert(vals.end(), lp.colVals[j].begin(), lp.colVals[j].end());
    starts.push_back(static_cast<int>(rows.size()));
  }
  int rc = QVloadLPData(m, lp.rows(), lp.cols(), lp.sense, 0.0, lp.cost.data(), lp.rhs.data(),
                        lp.types.data(), starts.back(), starts.data(), nullptr, vals.data(),
                        rows.data(), lp.lower.data(), lp.upper.data());
  // A failed load returns its own code, and the names are not attempted on a model that did not
  // take the data.
  if (rc != 0) return rc;
  auto rn = name_ptrs(lp.rowNames);
  auto cn = name_ptrs(lp.colNames);
  return QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr,
                        rn.empty() ? nullptr : rn.data(), cn.empty() ? nullptr : cn.data(), nullptr);
}

// What a caller reads back of a model's linear part, with the matrix packed
// and each column's rows sorted.
struct Readback {
  int rows = -1, cols = -1, nnz = -1;
  std::vector<char> types;
  Reals rhs, cost, lower, upper;
  std::vector<std::vector<std::pair<int, double>>> columns;
  std::vector<std::string> rowNames, colNames;
  // Compares doubles exactly. Coefficients, bounds and right-hand sides must therefore come
  // through additions and deletions bit for bit, and names and order must agree as well.
  bool operator==(const Readback&) const = default;
};

// Asks for the dimensions first, because they size the arrays that QVgetLPData fills. The checks
// here are EXPECTs, so a failure is recorded but the reading goes on.
Readback read_back(QuorvModel* m) {
  Readback r;
  EXPECT_EQ(QVgetDimensions(m, &r.cols, &r.rows, nullptr, &r.nnz, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            0);
  r.types.assign(r.rows, 0);
  r.rhs.assign(r.rows, 0);
  r.cost.assign(r.cols, 0);
  r.lower.assign(r.cols, 0);
  r.upper.assign(r.cols, 0);
  // The one spare slot keeps the index and value arrays non-empty for a model without entries, so
  // data() still points at real storage.
  Ints starts(r.cols + 1), lens(r.cols), idx(r.nnz + 1);
  Reals vals(r.nnz + 1);
  EXPECT_EQ(QVgetLPData(m, nullptr, nullptr, r.cost.data(), r.rhs.data(), r.types.data(),
                        starts.data(), lens.data(), vals.data(), idx.data(), r.lower.data(),
                        r.upper.data()),
            0);
  for (int j = 0; j < r.cols; ++j) {
    std::vector<std::pair<int, double>> col;
    // Walks each column by its start and length, not up to the next start, so free space between
    // columns does not show in the result.
    for (int p = starts[j]; p < starts[j] + lens[j]; ++p) col.emplace_back(idx[p], vals[p]);
    // Sorting by row makes the comparison independent of the order in which entries were added.
    // Appended rows and a direct load may store the same column differently.
    std::sort(col.begin(), col.end());
    r.columns.push_back(col);
  }
  char buf[64];
  for (int i = 0; i < r.rows; ++i) {
    // Cleared before each lookup, whose return code is not checked: a row without a name then
    // reads as an empty string instead of repeating the previous name.
    buf[0] = 0;
    QVgetConstraintNamei(m, i, buf);
    r.rowNames.emplace_back(buf);
  }
  for (int j = 0; j < r.cols; ++j) {
    buf[0] = 0;
    QVgetVariableNamej(m, j, buf);
    r.colNames.emplace_back(buf);
  }
  return r;
}

// Gives each test its own environment and an empty model m_. The expected results come from a
// second model made with fresh(), so the changed model is compared with one that never went
// through the change.
class AddDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    // The simplex's own work object and basis are the subject: models are
    // solved as given.
    ASSERT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    m_ = fresh();
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* fresh() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    return m;
  }
  double solve(QuorvModel* m, int* statusOut = nullptr) {
    int status = -1;
    EXPECT_EQ(QVoptimize(m, 2, &status), 0);
    if (statusOut != nullptr) *statusOut = status;
    // Anything but an optimum is a test failure here, so callers need only compare the objective.
    // Since this is an EXPECT, the objective is still fetched and returned afterwards.
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    double obj = 0.0;
    EXPECT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &obj), 0);
    return obj;
  }
  // The optimum of the model loaded directly into a model of its own.
  double direct_optimum(const Lp& lp, Readback* r = nullptr) {
    // The optional read-back is taken before the solve, and the temporary model is deleted before
    // returning, so only the number and the copied data survive.
    QuorvModel* d = fresh();
    EXPECT_EQ(load(d, lp), 0);
    if (r != nullptr) *r = read_back(d);
    const double obj = solve(d);
    EXPECT_EQ(QVdeleteModel(&d), 0);
    return obj;
  }

  // max 3x + 5y - z  s.t.  x <= 4,  2y <= 12,  3x + 2y + z <= 18: optimum 36
  // at (2, 6, 0) with x, y and the first row's slack basic, z at its bound.
  void solve_wyndor() {
    // At (2, 6, 0) the objective is 6 + 30 = 36. Row 0 has 2 of slack, while rows 1 and 2 are
    // tight (2 * 6 = 12 and 3 * 2 + 2 * 6 = 18). The basis tests rely on exactly this split, so
    // changing a number here changes what their cases mean.
    const double c[] = {3, 5, -1};
    const double b[] = {4, 12, 18};
    const int starts[] = {0, 2, 4, 5};
    const int rows[] = {0, 2, 1, 2, 2};
    const double a[] = {1, 3, 2, 2, 1};
    ASSERT_EQ(QVloadLPData(m_, 3, 3, -1, 0.0, c, b, "LLL", 5, starts, nullptr, a, rows, nullptr,
                           nullptr),
              0);
    // An ASSERT in a helper returns from the helper only. The test that called it goes on, so one
    // failure here may be followed by others that merely result from it.
    ASSERT_NEAR(solve(m_), 36.0, kTol);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* m_ = nullptr;
};

// ---------------------------------------------------------------------------
// A solved LP grown and cut down solves as the model built directly.

TEST_F(AddDeleteTest, GrownSolvedLpSolvesAsBuiltDirectly) {
  const Lp lp = full_lp();
  // The starting model holds five rows and six columns. Columns are added first and rows second,
  // so the new rows can refer to the new columns.
  const Ints baseRows = {0, 1, 2, 3, 4};
  const Ints baseCols = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(load(m_, lp.pick(baseRows, baseCols)), 0);
  solve(m_);

  // Columns 6 and 7 with their entries in the rows there are yet.
  {
    Ints starts{0}, rows;
    Reals vals;
    std::vector<std::string> names = {lp.colNames[6], lp.colNames[7]};
    for (int j : {6, 7}) {
      for (size_t p = 0; p < lp.colRows[j].size(); ++p) {
        // Rows 5 and 6 do not exist yet, and a column naming them would be refused. Their entries
        // in columns 6 and 7 arrive later, with the rows.
        if (lp.colRows[j][p] >= 5) continue;
        rows.push_back(lp.colRows[j][p]);
        vals.push_back(lp.colVals[j][p]);
      }
      starts.push_back(static_cast<int>(rows.size()));
    }
    const double cost[] = {lp.cost[6], lp.cost[7]};
    const double lo[] = {0, 0};
    const double up[] = {10, 10};
    auto np = name_ptrs(names);
    ASSERT_EQ(QVaddVariables(m_, 2, "CC", np.data(), starts.data(), nullptr, vals.data(),
                             rows.data(), cost, lo, up),
              0);
    // New columns enter nonbasic, so the number of basic variables still equals the number of rows
    // and the basis can be kept. Column 6 has the finite lower bound 0 and is placed on it.
    EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_LOADED);
    EXPECT_EQ(m_->sol->colBasis[6], QV_BASTYPE_ATLO);
  }
  // Rows 5 and 6 over all eight columns, with names and types.
  {
    Ints starts{0}, cols;
    Reals vals;
    for (int i : {5, 6}) {
      for (int j = 0; j < 8; ++j) {
        // Rows are passed as sparse lists of columns, so the column-wise model is transposed here
        // one entry at a time.
        if (lp.a(i, j) == 0.0) continue;
        cols.push_back(j);
        vals.push_back(lp.a(i, j));
      }
      starts.push_back(static_cast<int>(cols.size()));
    }
    std::vector<std::string> names = {lp.rowNames[5], lp.rowNames[6]};
    auto np = name_ptrs(names);
    const char types[] = {lp.types[5], lp.types[6]};
    const double rhs[] = {lp.rhs[5], lp.rhs[6]};
    ASSERT_EQ(QVaddConstraints(m_, 2, types, np.data(), starts.data(), vals.data(), cols.data(),
                               rhs),
              0);
    // The slacks of the new rows come in basic; the basis stays usable.
    EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_LOADED);
    // A row whose own slack is basic carries its own index in rowBasis. Each added row brings one
    // basic variable this way, which keeps the basis square.
    EXPECT_EQ(m_->sol->rowBasis[5], 5);
    EXPECT_EQ(m_->sol->rowBasis[6], 6);
  }

  Readback direct;
  const double expected = direct_optimum(lp, &direct);
  // Compared before the next solve, so this checks the data as the two calls left it. Names are
  // part of the comparison.
  EXPECT_EQ(read_back(m_), direct);
  EXPECT_NEAR(solve(m_), expected, 1e-6);
}

TEST_F(AddDeleteTest, CutDownSolvedLpSolvesAsBuiltDirectly) {
  const Lp lp = full_lp();
  ASSERT_EQ(load(m_, lp), 0);
  solve(m_);
  // Lookups before the deletion build the name tables.
  int index = -1;
  ASSERT_EQ(QVgetConstraintIndex(m_, "row5", &index), 0);
  ASSERT_EQ(QVgetVariableIndex(m_, "col6", &index), 0);
  ASSERT_EQ(index, 6);

  // Given in descending order on purpose: the result must not depend on the order of the list.
  // Rows 0, 2, 3, 5 and 6 remain.
  const int delRows[] = {4, 1};
  ASSERT_EQ(QVdeleteConstraints(m_, 2, delRows), 0);
  const int delCols[] = {5, 2, 5, 99, -1};  // a repeat and bad entries are skipped
  // The count covers all five list entries, though only columns 2 and 5 are removed.
  // QVdeleteConstraints is stricter and refuses the whole call for a repeat or an index out of
  // range.
  ASSERT_EQ(QVdeleteVariables(m_, 5, delCols), 0);

  const Lp cut = lp.pick({0, 2, 3, 5, 6}, {0, 1, 3, 4, 6, 7});
  Readback direct;
  const double expected = direct_optimum(cut, &direct);
  EXPECT_EQ(read_back(m_), direct);
  EXPECT_NEAR(solve(m_), expected, 1e-6);

  // Name lookups follow the new numbering.
  EXPECT_EQ(QVgetConstraintIndex(m_, "row5", &index), 0);
  // Row 5 loses two predecessors, rows 1 and 4, and becomes 3. In the same way column 6 loses
  // columns 2 and 5 and becomes 4. A name table left from the lookups above would still answer 5
  // and 6.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(QVgetVariableIndex(m_, "col6", &index), 0);
  EXPECT_EQ(index, 4);
  // The name of a deleted column must be gone from the table, not lead to the column that took its
  // place.
  EXPECT_EQ(QVgetVariableIndex(m_, "col2", &index), QVERR_INDEX_RANGE);
}

// ---------------------------------------------------------------------------
// The basis kept through a change, call by call.

struct BasisCase {
  // Becomes part of the generated test name, so it must be unique in its table and hold only
  // letters, digits and underscores. The other case tables follow the same rule.
  const char* name;
  std::function<int(QuorvModel*)> change;
  int basicStatus;  // of the LP solution after the change
  int iterations;   // of the next solve, which starts from the kept basis; -1: not checked
};

// A basis needs as many basic variables as rows. Deleting row 0 takes its basic slack along and
// leaves x and y for two rows. Deleting row 2 leaves three basic variables for two rows, and
// deleting x leaves two for three rows, so both bases are given up. Column z is nonbasic, so its
// removal changes no count.
const BasisCase kBasisCases[] = {
    // Row 0's slack is basic at the optimum, rows 1 and 2 are tight.
    {"delete_row_with_basic_slack", [](QuorvModel* m) { const int r[] = {0}; return QVdeleteConstraints(m, 1, r); },
     QV_STATUS_LOADED, 0},
    {"delete_row_with_nonbasic_slack", [](QuorvModel* m) { const int r[] = {2}; return QVdeleteConstraints(m, 1, r); },
     QV_STATUS_UNLOADED, -1},
    {"delete_basic_column", [](QuorvModel* m) { const int c[] = {0}; return QVdeleteVariables(m, 1, c); },
     QV_STATUS_UNLOADED, -1},
    {"delete_nonbasic_column", [](QuorvModel* m) { const int c[] = {2}; return QVdeleteVariables(m, 1, c); },
     QV_STATUS_LOADED, 0},
    {"add_row", [](QuorvModel* m) { const int s[] = {0, 1}; const int c[] = {0}; const double v[] = {1};
                                    // The new row is x <= 3. The optimum has x = 2, so the row's
                                    // slack is basic at 1, the old point stays feasible and
                                    // optimal, and the next solve needs no iteration.
                                    const double b[] = {3}; return QVaddConstraints(m, 1, "L", nullptr, s, v, c, b); },
     QV_STATUS_LOADED, 0},
};

class BasisTest : public AddDeleteTest, public ::testing::WithParamInterface<BasisCase> {};

TEST_P(BasisTest, StatusAndNextOptimum) {
  const BasisCase& c = GetParam();
  solve_wyndor();
  ASSERT_EQ(c.change(m_), 0);
  EXPECT_EQ(m_->sol->basicStatus, c.basicStatus);
  // Even where the basis is kept, the solution values are marked stale. The simplex work object
  // must be gone as well, since it was built for the old dimensions.
  EXPECT_EQ(m_->sol->primalStatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(m_->sol->method, 0);
  EXPECT_EQ(m_->spxWork, nullptr);
  // Whatever the basis, the next solve finds the changed model's optimum.
  Readback now = read_back(m_);
  QuorvModel* d = fresh();
  Ints starts{0}, rows;
  Reals vals;
  // Rebuilds the changed model from its own read-back, so no case has to spell out the model it
  // expects. The sense is fixed at -1 below because solve_wyndor maximizes.
  for (auto& col : now.columns) {
    for (auto& [r, v] : col) {
      rows.push_back(r);
      vals.push_back(v);
    }
    starts.push_back(static_cast<int>(rows.size()));
  }
  ASSERT_EQ(QVloadLPData(d, now.rows, now.cols, -1, 0.0, now.cost.data(), now.rhs.data(),
                         now.types.data(), starts.back(), starts.data(), nullptr, vals.data(),
                         rows.data(), now.lower.data(), now.upper.data()),
            0);
  EXPECT_NEAR(solve(m_), solve(d), 1e-7);
  // The count belongs to the solve of m_ just above. Zero shows that the kept basis was really
  // used and was already optimal. Cases that lose their basis carry -1, as their path is left
  // open.
  if (c.iterations >= 0) {
    int iterations = -1;
    EXPECT_EQ(QVgetInfo(m_, QV_IINFO_SIM_ITER, &iterations), 0);
    EXPECT_EQ(iterations, c.iterations);
  }
  EXPECT_EQ(QVdeleteModel(&d), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, BasisTest, ::testing::ValuesIn(kBasisCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddDeleteTest, AddedColumnStatusFollowsItsBounds) {
  // The bounds are pointers so that a case can leave an array out with null, which is different
  // from passing a zero bound.
  struct Bounds {
    const double* lo;
    const double* up;
    double storedUp;
    int status;
  };
  const double zero = 0, minf = -kInf, five = 5, pinf = kInf, mfive = -5, three = 3;
  const Bounds cases[] = {
      {nullptr, nullptr, 1e31, QV_BASTYPE_ATLO},  // [0, 1e31]
      {&minf, &five, 5, QV_BASTYPE_ATUP},
      {&minf, &pinf, kInf, QV_BASTYPE_FNUL},
      {&mfive, &three, 3, QV_BASTYPE_ATUP},  // the bound of smaller magnitude
      {&zero, &pinf, kInf, QV_BASTYPE_ATLO},
  };
  solve_wyndor();
  for (const Bounds& b : cases) {
    // The loop adds all five columns to the same model, so the indices run from 3 to 7 and each
    // addition starts from the basis that the one before it left.
    const int j = m_->numCols;
    // Costs are left out too, and they count as zero: with any other cost the free column of the
    // third case would make the model unbounded and the final optimum of 36 impossible.
    ASSERT_EQ(QVaddVariables(m_, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, b.lo, b.up),
              0);
    // Compared exactly: a passed 1e30 is stored as it is, while the missing array gives 1e31.
    EXPECT_EQ(m_->upper[j], b.storedUp) << j;
    EXPECT_EQ(m_->sol->colBasis[j], b.status) << j;
    EXPECT_EQ(m_->sol->basicStatus, QV_STATUS_LOADED);
  }
  // Adding columns leaves the model status unknown. Adding rows, even none, leaves it at loaded,
  // as AddingNoRowsStillMarksTheSolutionStale expects.
  EXPECT_EQ(m_->sol->model_status, QV_STATUS_UNKNOWN);
  // Empty columns at a bound leave the optimum where it was, and the kept
  // basis with them is optimal at once.
  EXPECT_NEAR(solve(m_), 36.0, kTol);
  int iterations = -1;
  EXPECT_EQ(QVgetInfo(m_, QV_IINFO_SIM_ITER, &iterations), 0);
  EXPECT_EQ(iterations, 0);
}

TEST_F(AddDeleteTest, AddingNoRowsStillMarksTheSolutionStale) {
  solve_wyndor();
  const int nnz = m_->nnz;
  // With a count of zero, null is accepted for all the arrays. The call still counts as a change,
  // so a caller cannot use it as a no-op that preserves the solution.
  ASSERT_EQ(QVaddConstraints(m_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(m_->nnz, nnz);
  EXPECT_EQ(m_->numRows, 3);
  EXPECT_EQ(m_->sol->model_status, QV_STATUS_LOADED);
  EXPECT_EQ(m_->sol->primalStatus, QV_STATUS_UNKNOWN);
}

TEST_F(AddDeleteTest, DeletingRowZeroMovesEverythingDown) {
  solve_wyndor();
  std::vector<std::string> names = {"a", "bb", "ccc"};
  auto np = name_ptrs(names);
  ASSERT_EQ(QVloadNameData(m_, nullptr, nullptr, nullptr, nullptr, nullptr, np.data(), nullptr,
                           nullptr),
            0);
  // Noted before the deletion, because the entries of rows 1 and 2 must move down one slot with
  // their contents unchanged.
  const int before1 = m_->sol->rowBasis[1];
  const int before2 = m_->sol->rowBasis[2];
  const int r[] = {0};
  ASSERT_EQ(QVdeleteConstraints(m_, 1, r), 0);
  Readback now = read_back(m_);
  EXPECT_EQ(now.rows, 2);
  EXPECT_EQ(now.rhs, (Reals{12, 18}));
  EXPECT_EQ(now.rowNames, (std::vector<std::string>{"bb", "ccc"}));
  // x keeps its entry in the last row only; y its two, renumbered.
  EXPECT_EQ(now.columns[0], (std::vector<std::pair<int, double>>{{1, 3}}));
  // Old rows 1 and 2 are now 0 and 1, so y keeps both its entries of 2. Only the entry of x in row
  // 0 is dropped, which takes the count from 5 to 4.
  EXPECT_EQ(now.columns[1], (std::vector<std::pair<int, double>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(m_->sol->rowBasis[0], before1);
  EXPECT_EQ(m_->sol->rowBasis[1], before2);
  EXPECT_EQ(m_->nnz, 4);
}

// ---------------------------------------------------------------------------
// Refused calls change nothing.

struct RefusedCase {
  const char* name;
  std::function<int(QuorvModel*)> call;
  int code;
};

// Shared starts for one vector of one entry and one vector of two. They stand at namespace scope
// so that the lambdas in the table can use them without a capture.
const int kS01[] = {0, 1};
const int kS02[] = {0, 2};
const double kV2[] = {1, 2};

// The cases run on the solved model with three rows and three columns, so index 3 is the first one
// out of range. Several put a good item ahead of the bad one, for example rows {0, 3} to delete:
// checking while changing would already have removed row 0 when the bad index turned up.
const RefusedCase kRefusedCases[] = {
    {"row_names_column_twice", [](QuorvModel* m) { const int c[] = {1, 1}; return QVaddConstraints(m, 1, "L", nullptr, kS02, kV2, c, nullptr); },
     QVERR_DUPLICATE_INDEX},
    {"row_column_out_of_range", [](QuorvModel* m) { const int c[] = {3}; return QVaddConstraints(m, 1, "L", nullptr, kS01, kV2, c, nullptr); },
     QVERR_INDEX_RANGE},
    {"row_bad_type_after_good_row", [](QuorvModel* m) { const char* n[] = {"new1", "new2"};
       // The first row is valid and only the second has a bad type. Names are passed too, so a row
       // or name left behind by the first half would show in the read-back.
       const int s[] = {0, 1, 2}; const int c[] = {0, 1};
       return QVaddConstraints(m, 2, "LX", const_cast<char**>(n), s, kV2, c, nullptr); },
     2004},
    {"column_row_out_of_range", [](QuorvModel* m) { const int r[] = {3}; return QVaddVariables(m, 1, nullptr, nullptr, kS01, nullptr, kV2, r, nullptr, nullptr, nullptr); },
     QVERR_INDEX_RANGE},
    {"column_negative_row", [](QuorvModel* m) { const int r[] = {-1}; return QVaddVariables(m, 1, nullptr, nullptr, kS01, nullptr, kV2, r, nullptr, nullptr, nullptr); },
     QVERR_INDEX_RANGE},
    {"column_row_twice", [](QuorvModel* m) { const int r[] = {2, 2}; return QVaddVariables(m, 1, nullptr, nullptr, kS02, nullptr, kV2, r, nullptr, nullptr, nullptr); },
     QVERR_DUPLICATE_INDEX},
    {"column_length_beyond_span", [](QuorvModel* m) { const int r[] = {0, 1}; const int len[] = {2}; return QVaddVariables(m, 1, nullptr, nullptr, kS01, len, kV2, r, nullptr, nullptr, nullptr); },
     2050},
    {"column_negative_length", [](QuorvModel* m) { const int r[] = {0, 1}; const int len[] = {-1}; return QVaddVariables(m, 1, nullptr, nullptr, kS01, len, kV2, r, nullptr, nullptr, nullptr); },
     2050},
    {"column_starts_backwards", [](QuorvModel* m) { const int s[] = {0, 2, 1}; const int r[] = {0, 1}; return QVaddVariables(m, 2, nullptr, nullptr, s, nullptr, kV2, r, nullptr, nullptr, nullptr); },
     2048},
    {"column_bad_type_after_good_column", [](QuorvModel* m) { const char* n[] = {"n1", "n2"}; return QVaddVariables(m, 2, "CX", const_cast<char**>(n), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
     2024},
    {"delete_row_out_of_range", [](QuorvModel* m) { const int r[] = {0, 3}; return QVdeleteConstraints(m, 2, r); },
     QVERR_INDEX_RANGE},
    {"delete_row_twice", [](QuorvModel* m) { const int r[] = {1, 0, 1}; return QVdeleteConstraints(m, 3, r); },
     QVERR_DUPLICATE_INDEX},
};

class RefusedTest : public AddDeleteTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, ChangesNothing) {
  solve_wyndor();
  // Named rows let the read-back also catch a refused call that has touched the names.
  std::vector<std::string> names = {"r0", "r1", "r2"};
  auto np = name_ptrs(names);
  ASSERT_EQ(QVloadNameData(m_, nullptr, nullptr, nullptr, nullptr, nullptr, np.data(), nullptr,
                           nullptr),
            0);
  const Readback before = read_back(m_);
  const int basic = m_->sol->basicStatus;
  EXPECT_EQ(GetParam().call(m_), GetParam().code);
  EXPECT_EQ(read_back(m_), before);
  EXPECT_EQ(m_->sol->basicStatus, basic);
  // A refused call must keep the simplex work object as well. This is the counterpart of
  // BasisTest, where each successful change drops it.
  EXPECT_NE(m_->spxWork, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddDeleteTest, ColumnsAddedToAModelWithoutColumnsStartAtSlotZero) {
  const double b[] = {1, 2};
  const int starts[] = {0};
  ASSERT_EQ(QVloadLPData(m_, 2, 0, 1, 0.0, nullptr, b, "LL", 0, starts, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            0);
  // Enlarges the allocation before any column exists. Storage with room to spare must not shift
  // the place where the first column begins.
  ASSERT_EQ(QVsetProbAllocSizes(m_, -1, -1, 50), 0);
  const int s[] = {0, 2, 3};
  const int r[] = {1, 0, 1};
  const double v[] = {4, 5, 6};
  ASSERT_EQ(QVaddVariables(m_, 2, nullptr, nullptr, s, nullptr, v, r, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(m_->colStart[0], 0);
  // Entries stay in the order given: column 0 was passed as row 1, then row 0, and is not sorted
  // on entry. Column 1 follows directly, with its single value 6 in slot 2.
  EXPECT_EQ(m_->rowIndex[0], 1);
  EXPECT_EQ(m_->aValues[2], 6);
  EXPECT_EQ(m_->nnz, 3);
  Readback now = read_back(m_);
  EXPECT_EQ(now.columns[1], (std::vector<std::pair<int, double>>{{1, 6}}));
}

// ---------------------------------------------------------------------------
// Quadratic, conic, set and semicontinuous data through deletions.

struct Term {
  // Row -1 stands for the objective. The column pair reads back with the smaller index first, so a
  // term loaded as (3, 1) appears as (1, 3).
  int row, c1, c2;
  double coef;
  bool operator==(const Term&) const = default;
};
struct Group {  // a cone or a set as read back
  // Cones hold the letters 'Q' and 'R' here, sets the plain numbers 1 to 4, which is why PrintTo
  // writes the two differently.
  int type;
  // A set of type 1 reads back with cardinality 1 even if it was loaded with 0 or without counts.
  // Types 2 and 3 read back the 0 they were loaded with.
  int count;  // cardinality of a set; 0 for cones
  Ints members;
  bool operator==(const Group&) const = default;
};
struct SemiCont {
  int col;
  double lower, upper;
  bool operator==(const SemiCont&) const = default;
};

// Vectors compare in order, so a deletion must keep the survivors in their former sequence, not
// merely keep the right ones.
struct Parts {
  std::vector<Term> terms;
  std::vector<Group> cones;
  std::vector<std::string> coneNames;
  std::vector<Group> sets;
  std::vector<SemiCont> semicont;
  int cols = 0, rows = 0;
  bool operator==(const Parts&) const = default;
};

// GoogleTest finds this function through the namespace of Parts and uses it to print both sides of
// a failed comparison. It must therefore stay in the same namespace as the type.
void PrintTo(const Parts& p, std::ostream* os) {
  *os << "{rows " << p.rows << " cols " << p.cols << " terms";
  for (auto& t : p.terms) *os << " (" << t.row << "," << t.c1 << "," << t.c2 << "," << t.coef << ")";
  *os << " cones";
  for (auto& c : p.cones) {
    *os << " " << static_cast<char>(c.type) << "[";
    for (int x : c.members) *os << x << " ";
    *os << "]";
  }
  *os << " sets";
  for (auto& c : p.sets) {
    *os << " " << c.type << "/" << c.count << "[";
    for (int x : c.members) *os << x << " ";
    *os << "]";
  }
  *os << " sc";
  for (auto& s : p.semicont) *os << " (" << s.col << "," << s.lower << "," << s.upper << ")";
  *os << "}";
}

Parts read_parts(QuorvModel* m) {
  Parts p;
  int cones = 0, qc = 0;
  EXPECT_EQ(QVgetDimensions(m, &p.cols, &p.rows, &cones, nullptr, &qc, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            0);
  // The quadratic data are asked for only when there are terms, so the arrays passed are never
  // empty.
  if (qc > 0) {
    Ints r(qc), c1(qc), c2(qc);
    Reals v(qc);
    EXPECT_EQ(QVgetQCData(m, r.data(), c1.data(), c2.data(), v.data()), 0);
    for (int k = 0; k < qc; ++k) p.terms.push_back({r[k], c1[k], c2[k], v[k]});
  }
  for (int k = 0; k < cones; ++k) {
    char type = 0;
    int n = 0;
    // The number of columns is enough room, because a column cannot be a member of a cone twice.
    // The array is cut to the reported length after the call.
    Ints members(p.cols);
    EXPECT_EQ(QVgetConeDatai(m, k, &type, &n, members.data()), 0);
    members.resize(n);
    p.cones.push_back({type, 0, members});
    char name[32] = "";
    // Cones without names give an empty string each, so coneNames has as many entries as there are
    // cones either way.
    if (m->coneNames != nullptr) { EXPECT_EQ(QVgetConeNamei(m, k, name), 0); }
    p.coneNames.emplace_back(name);
  }
  int sets = 0, total = 0;
  // The first call passes null arrays and fetches only the two sizes. The second fills arrays of
  // those sizes, and each set is then cut out by its start and its length. The semicontinuous data
  // are read in the same two steps.
  EXPECT_EQ(QVgetSETSData(m, &sets, &total, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  if (sets > 0) {
    std::vector<char> types(sets);
    Ints card(sets), nnz(sets), beg(sets), members(total);
    EXPECT_EQ(QVgetSETSData(m, &sets, &total, types.data(), card.data(), nnz.data(), beg.data(),
                            members.data()),
              0);
    for (int k = 0; k < sets; ++k)
      p.sets.push_back({types[k], card[k], Ints(members.begin() + beg[k], members.begin() + beg[k] + nnz[k])});
  }
  int sc = 0;
  EXPECT_EQ(QVgetSemiContData(m, &sc, nullptr, nullptr, nullptr), 0);
  if (sc > 0) {
    Ints cols(sc);
    Reals lo(sc), up(sc);
    EXPECT_EQ(QVgetSemiContData(m, &sc, cols.data(), lo.data(), up.data()), 0);
    for (int k = 0; k < sc; ++k) p.semicont.push_back({cols[k], lo[k], up[k]});
  }
  return p;
}

// Three 'L' rows over five columns with bounds [0, 8]; every column has an
// entry in every row.
void load_base(QuorvModel* m) {
  // The coefficient is the row number plus one in each column, so every deletion of a column also
  // has linear entries to remove. The helpers below add one kind of structure each on top of this
  // model.
  const double c[] = {1, 1, 1, 1, 1};
  const double b[] = {10, 20, 30};
  const int starts[] = {0, 3, 6, 9, 12, 15};
  const int rows[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  const double a[] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
  const double up[] = {8, 8, 8, 8, 8};
  ASSERT_EQ(QVloadLPData(m, 3, 5, 1, 0.0, c, b, "LLL", 15, starts, nullptr, a, rows, nullptr, up),
            0);
}

void load_qc(QuorvModel* m) {
  // Objective: (0,1) 1, (2,2) 2; row 0: (1,3) 3; row 2: (0,4) 4, (3,3) 5.
  const int r[] = {-1, -1, 0, 2, 2};
  // Three of the pairs are given with the larger column first, to check that reading back puts
  // them in order whatever order they were loaded in.
  const int c1[] = {1, 2, 3, 4, 3};
  const int c2[] = {0, 2, 1, 0, 3};
  const double v[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(QVloadQCData(m, 5, r, c1, c2, v), 0);
}

void load_cones(QuorvModel* m) {
  // Q cone {0, 1, 2}, R cone {3, 4}, named.
  const int beg[] = {0, 3, 5};
  // Together the two cones use up all five columns. As a column may belong to one cone at most,
  // nothing more can be added until one of them is deleted.
  const int cols[] = {0, 1, 2, 3, 4};
  ASSERT_EQ(QVloadConeData(m, 2, "QR", beg, cols), 0);
  const char* names[] = {"quad", "rot"};
  ASSERT_EQ(QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           const_cast<char**>(names)),
            0);
}

void load_sets(QuorvModel* m) {
  // type 2 {0, 1}, type 1 {2, 3}, type 4 card 2 {1, 2, 4}, type 3 {4}.
  const char types[] = {2, 1, 4, 3};
  // Only the set of type 4 needs a count, and the other entries are 0. Unlike cones, sets may
  // share columns: 1, 2 and 4 each occur in two of them.
  const int card[] = {0, 0, 2, 0};
  const int beg[] = {0, 2, 4, 7, 8};
  const int cols[] = {0, 1, 2, 3, 1, 2, 4, 4};
  ASSERT_EQ(QVloadSETSData(m, 4, types, card, beg, cols), 0);
}

void load_semicont(QuorvModel* m) {
  // Column 3 comes before column 1 on purpose, so that a position in the list and a column index
  // cannot be confused. Position 0 is column 3 with the bounds 2 and 6.
  const int cols[] = {3, 1};
  const double lo[] = {2, 1};
  const double up[] = {6, 7};
  ASSERT_EQ(QVloadSemiContData(m, 2, cols, lo, up), 0);
}

struct PartsCase {
  const char* name;
  void (*load)(QuorvModel*);
  std::function<int(QuorvModel*)> change;
  // Aggregate order is terms, cones, cone names, sets, semicontinuous entries, then columns and
  // rows. A trailing "4, 3" therefore means that one column was deleted and no row.
  Parts expected;
};

// Built on first use inside the function, so the table is ready when the test registration asks
// for it, whatever the order in which global objects are set up.
const std::vector<PartsCase>& parts_cases() {
  // Deleting column 0 from the quadratic model removes (0,1) and (0,4) and lowers the rest by one:
  // (2,2) becomes (1,1), (1,3) becomes (0,2) and (3,3) becomes (2,2). Deleting column 1 from the
  // sets leaves type 2 with one member, so it goes, while type 4 shrinks from {1, 2, 4} to {2, 4},
  // renumbered {1, 3}. The lists of cones, sets, terms and positions to delete tolerate repeats
  // and entries out of range.
  static const std::vector<PartsCase> cases = {
      // Rows without terms go; the quadratic rows behind them are renumbered.
      {"qc_delete_row_without_terms", load_qc,
       [](QuorvModel* m) { const int r[] = {1}; return QVdeleteConstraints(m, 1, r); },
       {{{-1, 0, 1, 1}, {-1, 2, 2, 2}, {0, 1, 3, 3}, {1, 0, 4, 4}, {1, 3, 3, 5}}, {}, {}, {}, {}, 5, 2}},
      {"qc_delete_row_with_terms", load_qc,
       [](QuorvModel* m) { const int r[] = {0}; return QVdeleteConstraints(m, 1, r); },
       {{{-1, 0, 1, 1}, {-1, 2, 2, 2}, {1, 0, 4, 4}, {1, 3, 3, 5}}, {}, {}, {}, {}, 5, 2}},
      // A term survives when both of its columns do.
      {"qc_delete_column", load_qc,
       [](QuorvModel* m) { const int c[] = {0}; return QVdeleteVariables(m, 1, c); },
       {{{-1, 1, 1, 2}, {0, 0, 2, 3}, {2, 2, 2, 5}}, {}, {}, {}, {}, 4, 3}},
      {"qc_delete_objective_terms", load_qc,
       [](QuorvModel* m) { const int r[] = {-1, 7, -1}; return QVdeleteQCterms(m, 3, r); },
       {{{0, 1, 3, 3}, {2, 0, 4, 4}, {2, 3, 3, 5}}, {}, {}, {}, {}, 5, 3}},
      {"qc_delete_every_term", load_qc,
       [](QuorvModel* m) { const int r[] = {-1, 0, 2}; return QVdeleteQCterms(m, 3, r); },
       {{}, {}, {}, {}, {}, 5, 3}},
      // A 'Q' cone goes with its first member and only shortens for others.
      {"cone_q_first_member", load_cones,
       [](QuorvModel* m) { const int c[] = {0}; return QVdeleteVariables(m, 1, c); },
       {{}, {{'R', 0, {2, 3}}}, {"rot"}, {}, {}, 4, 3}},
      {"cone_q_second_member", load_cones,
       [](QuorvModel* m) { const int c[] = {1}; return QVdeleteVariables(m, 1, c); },
       {{}, {{'Q', 0, {0, 1}}, {'R', 0, {2, 3}}}, {"quad", "rot"}, {}, {}, 4, 3}},
      {"cone_r_second_member", load_cones,
       [](QuorvModel* m) { const int c[] = {4}; return QVdeleteVariables(m, 1, c); },
       {{}, {{'Q', 0, {0, 1, 2}}}, {"quad"}, {}, {}, 4, 3}},
      {"cone_by_index", load_cones,
       [](QuorvModel* m) { const int k[] = {0, 0, 5}; return QVdeleteCones(m, 3, k); },
       {{}, {{'R', 0, {3, 4}}}, {"rot"}, {}, {}, 5, 3}},
      {"cone_all", load_cones,
       [](QuorvModel* m) { const int k[] = {1, 0}; return QVdeleteCones(m, 2, k); },
       {{}, {}, {}, {}, {}, 5, 3}},
      // Type 2 with one member left goes, type 1 with one member stays.
      {"sets_delete_column_1", load_sets,
       [](QuorvModel* m) { const int c[] = {1}; return QVdeleteVariables(m, 1, c); },
       {{}, {}, {}, {{1, 1, {1, 2}}, {4, 2, {1, 3}}, {3, 0, {3}}}, {}, 4, 3}},
      {"sets_delete_column_3", load_sets,
       [](QuorvModel* m) { const int c[] = {3}; return QVdeleteVariables(m, 1, c); },
       {{}, {}, {}, {{2, 0, {0, 1}}, {1, 1, {2}}, {4, 2, {1, 2, 3}}, {3, 0, {3}}}, {}, 4, 3}},
      {"sets_delete_column_4", load_sets,
       [](QuorvModel* m) { const int c[] = {4}; return QVdeleteVariables(m, 1, c); },
       {{}, {}, {}, {{2, 0, {0, 1}}, {1, 1, {2, 3}}, {4, 2, {1, 2}}}, {}, 4, 3}},
      {"sets_by_index", load_sets,
       [](QuorvModel* m) { const int k[] = {2, -1, 0, 2}; return QVdeleteSETS(m, 4, k); },
       {{}, {}, {}, {{1, 1, {2, 3}}, {3, 0, {4}}}, {}, 5, 3}},
      // Positions in the list, not columns; the bounds stay.
      {"semicont_first_position", load_semicont,
       [](QuorvModel* m) { const int k[] = {0, 9}; return QVdeleteSemiContVars(m, 2, k); },
       {{}, {}, {}, {}, {{1, 1, 7}}, 5, 3}},
      {"semicont_delete_column", load_semicont,
       [](QuorvModel* m) { const int c[] = {1}; return QVdeleteVariables(m, 1, c); },
       {{}, {}, {}, {}, {{2, 2, 6}}, 4, 3}},
      {"semicont_delete_listed_column", load_semicont,
       [](QuorvModel* m) { const int c[] = {3, 1}; return QVdeleteVariables(m, 2, c); },
       {{}, {}, {}, {}, {}, 3, 3}},
  };
  return cases;
}

class PartsTest : public AddDeleteTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(PartsTest, ReadBackAfterDeletion) {
  const PartsCase& c = GetParam();
  load_base(m_);
  c.load(m_);
  ASSERT_EQ(c.change(m_), 0);
  EXPECT_EQ(read_parts(m_), c.expected);
  // The marks over the columns agree with what is left.
  for (int j = 0; j < m_->numCols; ++j) {
    // coneMark has to be nonzero exactly for the columns that are still in a cone, under their new
    // numbers. A mark left on a freed column would block later additions.
    bool inCone = false;
    for (const Group& g : c.expected.cones)
      inCone |= std::find(g.members.begin(), g.members.end(), j) != g.members.end();
    if (m_->coneMark != nullptr) { EXPECT_EQ(m_->coneMark[j] != 0, inCone) << j; }
    // scMark holds the position in the semicontinuous list plus one, with 0 for a column that is
    // not listed. After the first position is deleted, column 1 moves from mark 2 to mark 1.
    int position = 0;
    for (size_t k = 0; k < c.expected.semicont.size(); ++k)
      if (c.expected.semicont[k].col == j) position = static_cast<int>(k) + 1;
    if (m_->scMark != nullptr) { EXPECT_EQ(m_->scMark[j], position) << j; }
  }
  // When the last item of a kind goes, its arrays must be released, not kept empty, since a null
  // pointer is what tells that the model has none.
  if (c.expected.terms.empty()) { EXPECT_EQ(m_->qcRowLen, nullptr); }
  if (c.expected.cones.empty()) { EXPECT_EQ(m_->coneMark, nullptr); }
  if (c.expected.semicont.empty()) { EXPECT_EQ(m_->scMark, nullptr); }
}

INSTANTIATE_TEST_SUITE_P(Models, PartsTest, ::testing::ValuesIn(parts_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Adding cones and sets.

TEST_F(AddDeleteTest, AddedConesAndSetsReadBack) {
  load_base(m_);
  load_cones(m_);
  int index = -1;
  // Looked up before the deletion, so that the later lookups would show a name index that was not
  // renewed.
  ASSERT_EQ(query_get_cone_index(m_, "rot", &index), 0);
  // Every column is in a cone: a further cone over column 4 is refused.
  const int beg[] = {0, 2};
  // Given as 4, 3 and read back in the same order below: the members of a cone are not sorted.
  const int cols[] = {4, 3};
  const char* names[] = {"added"};
  EXPECT_EQ(QVaddCones(m_, 1, "R", const_cast<char**>(names), beg, cols), 2049);
  EXPECT_EQ(m_->numCones, 2);
  // Once the 'R' cone is gone its members are free again.
  const int k[] = {1};
  ASSERT_EQ(QVdeleteCones(m_, 1, k), 0);
  // The name "added" takes index 1, which "rot" held before. The lookups that follow check both
  // that the new name is found there and that the old one is no longer known.
  ASSERT_EQ(QVaddCones(m_, 1, "R", const_cast<char**>(names), beg, cols), 0);
  Parts p = read_parts(m_);
  EXPECT_EQ(p.cones, (std::vector<Group>{{'Q', 0, {0, 1, 2}}, {'R', 0, {4, 3}}}));
  EXPECT_EQ(p.coneNames, (std::vector<std::string>{"quad", "added"}));
  EXPECT_EQ(query_get_cone_index(m_, "added", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(query_get_cone_index(m_, "rot", &index), QVERR_INDEX_RANGE);

  // Sets: a cardinality set into a model without cardinalities; the same
  // column may start two successive calls.
  const int sbeg[] = {0, 2};
  // Both calls below pass the members 1, 0. The check for repeated members must not remember
  // column 1 from the first call, or the second would be refused as a duplicate.
  const int scols[] = {1, 0};
  const char t1[] = {1};
  ASSERT_EQ(QVaddSETS(m_, 1, t1, nullptr, sbeg, scols), 0);
  const char t4[] = {4};
  const int card[] = {1};
  ASSERT_EQ(QVaddSETS(m_, 1, t4, card, sbeg, scols), 0);
  p = read_parts(m_);
  EXPECT_EQ(p.sets, (std::vector<Group>{{1, 1, {1, 0}}, {4, 1, {1, 0}}}));
  // The first set came without counts, so the array of cardinalities appears only with the second
  // call and has to be filled with 0 for the set already there. The 1 in the read-back is derived
  // from its type and is not stored.
  EXPECT_EQ(m_->setCard[0], 0);
}

struct AddRefusedCase {
  const char* name;
  std::function<int(QuorvModel*)> call;
  int code;
};

// The base model has five columns, so 5 is the first index out of range. In set_member_twice the
// first set is valid and only the second repeats column 1, so the good one must not be added
// either.
const AddRefusedCase kAddRefusedCases[] = {
    // The second cone takes a member of the first: neither is added, and
    // the first cone's members stay free.
    {"cone_member_twice_in_call", [](QuorvModel* m) { const int b[] = {0, 1, 3}; const int c[] = {0, 1, 0}; return QVaddCones(m, 2, "QR", nullptr, b, c); },
     2049},
    {"cone_member_out_of_range", [](QuorvModel* m) { const int b[] = {0, 1}; const int c[] = {5}; return QVaddCones(m, 1, "Q", nullptr, b, c); },
     2049},
    {"cone_rotated_one_member", [](QuorvModel* m) { const int b[] = {0, 1}; const int c[] = {0}; return QVaddCones(m, 1, "R", nullptr, b, c); },
     2050},
    {"cone_bad_type", [](QuorvModel* m) { const int b[] = {0, 1}; const int c[] = {0}; return QVaddCones(m, 1, "X", nullptr, b, c); },
     2004},
    {"set_cardinality_without_counts", [](QuorvModel* m) { const int b[] = {0, 1}; const int c[] = {0}; const char t[] = {4}; return QVaddSETS(m, 1, t, nullptr, b, c); },
     2010},
    {"set_member_twice", [](QuorvModel* m) { const int b[] = {0, 1, 3}; const int c[] = {0, 1, 1}; const char t[] = {1, 2}; return QVaddSETS(m, 2, t, nullptr, b, c); },
     2049},
    {"set_sos2_one_member", [](QuorvModel* m) { const int b[] = {0, 1}; const int c[] = {0}; const char t[] = {2}; return QVaddSETS(m, 1, t, nullptr, b, c); },
     2050},
};

class AddRefusedTest : public AddDeleteTest,
                       public ::testing::WithParamInterface<AddRefusedCase> {};

TEST_P(AddRefusedTest, LeavesConesAndSetsAsTheyWere) {
  load_base(m_);
  const Parts before = read_parts(m_);
  EXPECT_EQ(GetParam().call(m_), GetParam().code);
  EXPECT_EQ(read_parts(m_), before);
  // Every column is still free for a cone, and the set marks are clear.
  const int b[] = {0, 5};
  // Marks left behind by a refused call do not show in read_parts. A cone over all five columns
  // uncovers them, because it is accepted only if each column is still free.
  const int c[] = {0, 1, 2, 3, 4};
  EXPECT_EQ(QVaddCones(m_, 1, "Q", nullptr, b, c), 0);
  // The scratch array is shared by calls that look for repeats, and they count on finding it zero.
  // The whole capacity is checked, and the ASSERT stops at the first leftover.
  for (int j = 0; j < m_->colScratchCap; ++j) ASSERT_EQ(m_->colScratch[j], 0) << j;
}

INSTANTIATE_TEST_SUITE_P(Calls, AddRefusedTest, ::testing::ValuesIn(kAddRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Instruction lists of a nonlinear model follow added and deleted columns.

using Words = std::vector<int32_t>;

class InstructionTest : public AddDeleteTest {
 protected:
  // Two rows over four columns: row 0 is x1*x2 + 2*x3 (x1 and x2 enter it
  // nonlinearly), row 1 is 3*x0 + x3 + (1 + 1), the objective x0 + x3
  // through a vector push.
  void SetUp() override {
    // The base fixture has to come first, as it creates the environment and m_ that the rest of
    // the set-up fills.
    AddDeleteTest::SetUp();
    const double c[] = {1, 0, 0, 1};
    const double b[] = {100, 100};
    // Columns 1 and 2 are empty in the linear matrix, since they occur only in the product. The
    // structure loaded below lists them under row 0 instead.
    const int starts[] = {0, 1, 1, 1, 3};
    const int rows[] = {1, 0, 1};
    const double a[] = {3, 2, 1};
    ASSERT_EQ(QVloadLPData(m_, 2, 4, 1, 0.0, c, b, "LL", 3, starts, nullptr, a, rows, nullptr,
                           nullptr),
              0);
    const int nlStart[] = {0, 0, 1, 2};
    const int nlCount[] = {0, 1, 1, 0};
    const int nlRows[] = {0, 0};
    const int noObj[] = {0};
    ASSERT_EQ(QVloadNLPData(m_, nlStart, nlCount, nullptr, nlRows, 0, noObj, nullptr), 0);

    ASSERT_EQ(loadnlp_new_instruction_data(m_), 0);
    // Borrowed from the model, which keeps the instruction data. The lists, the variable table and
    // the numbers are written straight into it, without going through an input file.
    d_ = m_->instr;
    ASSERT_EQ(loadnlp_new_work_lists(d_), 0);
    loadnlp_set_lin_constants(d_, 1e5, 1e-6);
    ASSERT_EQ(executenlp_init_node_pool(d_, 0), 0);
    VariableTable* v = &d_->variables;
    // Taken from the library's own allocator because the library has to manage these arrays later:
    // adding a fifth column grows them past the capacity of 4.
    ASSERT_EQ(mem_calloc(&v->map, 4), 0);
    ASSERT_EQ(mem_calloc(&v->lower, 4), 0);
    ASSERT_EQ(mem_calloc(&v->upper, 4), 0);
    ASSERT_EQ(mem_calloc(&v->start, 4), 0);
    ASSERT_EQ(mem_calloc(&v->work, 4), 0);
    ASSERT_EQ(mem_calloc(&v->types, 4), 0);
    for (int j = 0; j < 4; ++j) {
      // The offset of 10 makes each entry recognizable after a shift. Once column 0 is deleted,
      // slot 0 must hold 11, which a table rebuilt from the column indices would not give.
      v->map[j] = 10 + j;
      v->upper[j] = kInf;
      // Column 0 is the single integer column, so its deletion must also bring integerCount down
      // to 0.
      v->types[j] = j == 0 ? 'I' : 'C';
    }
    v->count = v->capacity = 4;
    v->integerCount = 1;
    // The instructions refer to numbers by their index in this table, not by value: index 0 is
    // 1.0, index 1 is 2.0 and index 2 is 3.0.
    const double numbers[] = {1.0, 2.0, 3.0};
    ASSERT_EQ(mem_calloc(&d_->numbers.values, 3), 0);
    for (int k = 0; k < 3; ++k) d_->numbers.values[k] = numbers[k];
    d_->numbers.count = d_->numbers.capacity = 3;
    put(0, {objective_});
    put(1, {row0_, row1_});
    // Set last, when lists, variables and numbers are all in place, to tell the model that it has
    // instruction lists to maintain.
    m_->instrLoaded = 1;
  }

  // Writes the rows back to back into list 0, the objective, or list 1, the constraints. The end
  // of a row is exclusive and its length is stored besides, so the three arrays must agree.
  void put(int list, const std::vector<Words>& rows) {
    CodeBuffer* b = list == 0 ? &d_->objective : &d_->constraints;
    int total = 0;
    for (const Words& r : rows) total += static_cast<int>(r.size());
    ASSERT_EQ(loadnlp_size_code_buffer_rows(b, static_cast<int>(rows.size())), 0);
    ASSERT_EQ(loadnlp_size_code_buffer_words(b, total), 0);
    int at = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      b->start[r] = at;
      for (int32_t w : rows[r]) b->words[at++] = w;
      b->end[r] = at;
      b->length[r] = at - b->start[r];
    }
    b->rowCount = static_cast<int>(rows.size());
    b->wordCount = total;
  }
  // Copies the words out, so a list taken before a change stays comparable after the buffer has
  // been moved.
  Words list(int list, int row) {
    const CodeBuffer* b = list == 0 ? &d_->objective : &d_->constraints;
    return Words(b->words + b->start[row], b->words + b->end[row]);
  }
  // Runs one list at the point x, which needs a value for each current column. It checks what an
  // edited list computes, beside the word-by-word comparisons.
  double value(int list, int row, const Reals& x) {
    double v = 0.0;
    EXPECT_EQ(QVexecuteInstruct(m_, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    return v;
  }

  // The lists are postfix code. A vector push gives a count and then that many operands, so this
  // one pushes x0 and x3, and the plus adds them.
  const Words objective_ = {EP_VPUSH_VAR, 2, 0, 3, EP_PLUS};
  const Words row0_ = {EP_PUSH_VAR, 1, EP_PUSH_VAR, 2, EP_MULTIPLY,
                       EP_PUSH_NUM, 1, EP_PUSH_VAR, 3, EP_MULTIPLY, EP_PLUS};
  // At x = (1, 2, 3, 4) this gives 3 * 1 = 3, then 3 + 4 = 7. The vector push puts the number at
  // index 0 on the stack twice, 1 + 1 = 2, and the last plus makes 9.
  const Words row1_ = {EP_PUSH_NUM, 2, EP_PUSH_VAR, 0, EP_MULTIPLY, EP_PUSH_VAR, 3, EP_PLUS,
                       EP_VPUSH_NUM, 2, 0, 0, EP_PLUS, EP_PLUS};
  InstructionData* d_ = nullptr;
};

TEST_F(InstructionTest, AddedColumnEntersTheListsAndLeavesThemAgain) {
  const int s[] = {0, 2};
  const int r[] = {0, 1};
  const double a[] = {5, 6};
  const double c[] = {4};
  ASSERT_EQ(QVaddVariables(m_, 1, "C", nullptr, s, nullptr, a, r, c, nullptr, nullptr), 0);
  const Reals x = {1, 2, 3, 4, 5};
  // The new column has cost 4 and the coefficients 5 and 6, and its value is 5. The objective is 1
  // + 4 + 20 = 25, and both rows come to 39.
  EXPECT_DOUBLE_EQ(value(0, 0, x), 1 + 4 + 4 * 5);
  EXPECT_DOUBLE_EQ(value(1, 0, x), 2 * 3 + 2 * 4 + 5 * 5);
  EXPECT_DOUBLE_EQ(value(1, 1, x), 3 * 1 + 4 + 2 + 6 * 5);
  Words expected = row1_;
  // The 5 is an index: the coefficient 6 is the sixth number in the table, after the three given
  // ones and two others from this call. The new term is appended at the end, and the old words
  // stay untouched.
  expected.insert(expected.end(), {EP_PUSH_NUM, 5, EP_PUSH_VAR, 4, EP_MULTIPLY, EP_PLUS});
  EXPECT_EQ(list(1, 1), expected);
  const VariableTable& v = d_->variables;
  EXPECT_EQ(v.count, 5);
  // An added column gets its own index in the map, not the offset values that the fixture uses.
  EXPECT_EQ(v.map[4], 4);
  EXPECT_EQ(v.upper[4], 1e31);
  EXPECT_EQ(v.work[4], 0.0);  // no upper bound, lower bound 0
  EXPECT_EQ(d_->numbers.count, 6);

  // Deleting the column again turns its pushes into the number 0 and cuts
  // the term groups it left at the ends of the lists.
  const int del[] = {4};
  // The lists must come back word for word, not merely with the same value. This is possible
  // because the terms were appended last and can be cut off as whole groups.
  ASSERT_EQ(QVdeleteVariables(m_, 1, del), 0);
  EXPECT_EQ(list(0, 0), objective_);
  EXPECT_EQ(list(1, 0), row0_);
  EXPECT_EQ(list(1, 1), row1_);
  EXPECT_EQ(d_->variables.count, 4);
  // The lists lie back to back again.
  EXPECT_EQ(d_->constraints.wordCount, static_cast<int>(row0_.size() + row1_.size()));
  // row0_ has 11 words and row1_ has 14, so the second list starts at word 11 and the buffer ends
  // at word 25. A gap left by the cut would move both numbers.
  EXPECT_EQ(d_->constraints.start[1], static_cast<int>(row0_.size()));
}

TEST_F(InstructionTest, DeletedLinearColumnBecomesZeroAndOthersAreRenumbered) {
  const int del[] = {0};
  ASSERT_EQ(QVdeleteVariables(m_, 1, del), 0);
  EXPECT_EQ(m_->numCols, 3);
  // The count of the vector push stays 2. The operand of the deleted column is replaced by the
  // index that stands for zero, so the stack depth and the following plus remain right.
  EXPECT_EQ(list(0, 0), (Words{EP_VPUSH_VAR, 2, INSTR_NUM_ZERO, 2, EP_PLUS}));
  // Only variable operands are lowered: columns 1, 2 and 3 become 0, 1 and 2, while the 1 after
  // EP_PUSH_NUM is an index into the numbers and must not move.
  EXPECT_EQ(list(1, 0), (Words{EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PUSH_NUM, 1,
                               EP_PUSH_VAR, 2, EP_MULTIPLY, EP_PLUS}));
  // The term of the deleted column stands at the front, so it stays as 3 * 0 and is not cut out.
  // The zeros of the vector push of numbers equal the deleted column's index but are left alone.
  EXPECT_EQ(list(1, 1), (Words{EP_PUSH_NUM, 2, EP_PUSH_NUM, INSTR_NUM_ZERO, EP_MULTIPLY,
                               EP_PUSH_VAR, 2, EP_PLUS, EP_VPUSH_NUM, 2, 0, 0, EP_PLUS, EP_PLUS}));
  // Holds the former x1, x2 and x3, as the point now has one value fewer.
  const Reals x = {2, 3, 4};
  EXPECT_DOUBLE_EQ(value(0, 0, x), 4);
  EXPECT_DOUBLE_EQ(value(1, 0, x), 2 * 3 + 2 * 4);
  EXPECT_DOUBLE_EQ(value(1, 1, x), 4 + 2);
  // The variables and the nonlinear structure follow.
  const VariableTable& v = d_->variables;
  EXPECT_EQ(v.count, 3);
  EXPECT_EQ(v.map[0], 11);
  EXPECT_EQ(v.map[2], 13);
  EXPECT_EQ(v.integerCount, 0);
  // The nonlinear columns 1 and 2 are now 0 and 1. No nonlinear entry belonged to the deleted
  // column, so both entries are still counted.
  EXPECT_EQ(m_->nlpColLen[0], 1);
  EXPECT_EQ(m_->nlpColLen[1], 1);
  EXPECT_EQ(m_->nlpColLen[2], 0);
  EXPECT_EQ(m_->numNlpNonzeros, 2);
}

TEST_F(InstructionTest, NonlinearColumnsAreNotDeleted) {
  const int del[] = {1, 2};
  // The call reports success although it deletes nothing, so a caller has to look at numCols to
  // learn whether the columns are gone. The product in row 0 still needs both of them.
  ASSERT_EQ(QVdeleteVariables(m_, 2, del), 0);
  EXPECT_EQ(m_->numCols, 4);
  EXPECT_EQ(list(1, 0), row0_);
}

TEST_F(InstructionTest, DeletedRowTakesItsListAlong) {
  const int del[] = {0};
  ASSERT_EQ(QVdeleteConstraints(m_, 1, del), 0);
  EXPECT_EQ(d_->constraints.rowCount, 1);
  // The list of the old row 1 is now row 0 and starts at word 0. The nonlinear entries all lay in
  // the deleted row, so the counts of nonlinear rows, entries and columns drop to zero together.
  EXPECT_EQ(list(1, 0), row1_);
  EXPECT_EQ(d_->constraints.start[0], 0);
  EXPECT_EQ(m_->numNlpRows, 0);
  EXPECT_EQ(m_->numNlpNonzeros, 0);
  EXPECT_EQ(m_->numNlpCols, 0);
}

TEST_F(AddDeleteTest, CompactionNeedsInstructionLists) {
  load_base(m_);
  // A purely linear model is refused with a code of its own, different from the one for a null
  // model.
  EXPECT_EQ(linearz_compact_lists(m_, 0), QVERR_NO_INSTRUCTIONS);
  EXPECT_EQ(linearz_compact_lists(nullptr, 0), 2010);
}

TEST_F(AddDeleteTest, UnprogrammedEntriesAnswerWithANotice) {
  EXPECT_EQ(addparts_unprogrammed_first(nullptr, 0, nullptr), 2010);
  ::testing::internal::CaptureStdout();
  // With a model, the entry only prints its notice and returns 0, so the return code alone does
  // not show that nothing was done. The text is compared exactly, including the leading line break
  // and the missing one at the end.
  EXPECT_EQ(addparts_unprogrammed_second(m_, 0, nullptr), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n This procedure is not programmed yet: not working ");
}

}  // namespace
