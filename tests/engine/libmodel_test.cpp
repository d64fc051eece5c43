// The library model's reset, the names given to it, the ranges read after a
// solve, and the matrix copy read back from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/compile/compiler.h"
#include "engine/generate/libmodel.h"
#include "engine/generate/matrix.h"
#include "engine/solve/passparm.h"
#include "genmodel_fixture.h"

namespace enginetest {
namespace {

using LibraryModel = GeneratedModelTest;

// The names the library holds: title, objective, rows and variables.
struct Names {
  std::string title, objective;
  std::vector<std::string> rows, vars;
};
// Reads the counts first, because the arrays of name ends must be sized before APIGETNAMES fills
// them. The text buffers have a fixed 4096 characters, so the names of a test model must fit in
// them together.
Names namesOf(QuorvModel *model) {
  Names out;
  int32_t n = 0, m = 0;
  EXPECT_EQ(QVgetInfo(model, QV_IINFO_NUM_VARS, &n), 0);
  EXPECT_EQ(QVgetInfo(model, QV_IINFO_NUM_CONS, &m), 0);
  char title[256] = {}, objective[256] = {}, spare[256] = {};
  std::vector<int32_t> rowEnds(static_cast<std::size_t>(m) + 1), varEnds(static_cast<std::size_t>(n) + 1);
  std::vector<char> rowText(4096), varText(4096);
  EXPECT_EQ(APIGETNAMES(model, title, objective, spare, spare, spare, rowEnds.data(), rowText.data(),
                        varEnds.data(), varText.data()),
            0);
  out.title = title;
  out.objective = objective;
  // The names lie end to end without separators, and ends[k] is the offset just after name k. With
  // the text CAP3 and the ends 3 and 4, the names are CAP and 3.
  auto split = [](const std::vector<int32_t> &ends, const std::vector<char> &text, int32_t count) {
    std::vector<std::string> names;
    int32_t from = 0;
    for (int32_t k = 0; k < count; ++k) {
      names.emplace_back(text.data() + from, static_cast<std::size_t>(ends[std::size_t(k)] - from));
      from = ends[std::size_t(k)];
    }
    return names;
  };
  out.rows = split(rowEnds, rowText, m);
  out.vars = split(varEnds, varText, n);
  return out;
}

TEST_F(LibraryModel, ClearModelReplacesTheModel) {
  generate("MIN = X; X >= 1;");
  TlvContext &t = ctx();
  int32_t result = -1;
  // The model must hold data first; otherwise the answer 2009 below would not show that CLEARMODEL
  // removed it.
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(CLEARMODEL(t), 0);
  ASSERT_NE(t.libModel, nullptr);
  // An empty model answers that it holds no data.
  int32_t n = -1;
  EXPECT_EQ(QVgetInfo(t.libModel, QV_IINFO_NUM_VARS, &n), 2009);
  // Without a model, one is created.
  QVdeleteModel(&t.libModel);
  EXPECT_EQ(CLEARMODEL(t), 0);
  EXPECT_NE(t.libModel, nullptr);
}

TEST_F(LibraryModel, NamesFromTheModel) {
  generate("[PROFIT] MAX = 2*X + 3*Y; [CAP] X + Y <= 4; X + 3*Y <= 6;");
  TlvContext &t = ctx();
  int32_t error = 0;
  const std::string title = "A  title " + std::string(291, 'x');  // 300 characters
  SAVET(t, title.c_str(), 300, error);
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  LOADNAMES(t.work, t, 0, result);
  ASSERT_EQ(result, 0);
  const Names names = namesOf(t.libModel);
  // The title is cut to 199 characters, 9 + 190, and its blanks become underscores.
  EXPECT_EQ(names.title, "A__title_" + std::string(190, 'x'));
  EXPECT_EQ(names.objective, "PROFIT");
  // A row without a name gets its row number, and the objective counts as row 1, so the second
  // constraint is 3.
  EXPECT_EQ(names.rows, (std::vector<std::string>{"CAP", "3"}));
  EXPECT_EQ(names.vars, (std::vector<std::string>{"X", "Y"}));
  // Generated names, zero-padded to the digits of the generated model.
  t.genRowDigits = 3;
  t.genVarDigits = 4;
  LOADNAMES(t.work, t, 1, result);
  ASSERT_EQ(result, 0);
  const Names generated = namesOf(t.libModel);
  EXPECT_EQ(generated.objective, "ROBJ");
  // The digit settings include the letter: 3 gives R and two digits, 4 gives C and three.
  EXPECT_EQ(generated.rows, (std::vector<std::string>{"R01", "R02"}));
  EXPECT_EQ(generated.vars, (std::vector<std::string>{"C001", "C002"}));
}

TEST_F(LibraryModel, PlaceholderNames) {
  // There is no constraint, and the objective has a constant; the library model then holds a row
  // and a second variable that the model text never named, and both need names.
  generate("MIN = 2*X + 3;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  LOADNAMES(t.work, t, 0, result);
  ASSERT_EQ(result, 0);
  Names names = namesOf(t.libModel);
  EXPECT_EQ(names.rows, (std::vector<std::string>{"<Dummy_Constraint>"}));
  EXPECT_EQ(names.vars, (std::vector<std::string>{"X", "<Dummy_Variable>"}));
  // Without objective.
  generate("X + Y >= 2;");
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  LOADNAMES(t.work, t, 0, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(namesOf(t.libModel).objective, "<Dummy_Objective>");
}

TEST_F(LibraryModel, RangesAfterASolve) {
  generate("[PROFIT] MAX = 2*X + 3*Y; X + Y <= 4; X + 3*Y <= 6;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  double objective = 0.0;
  solve(objective);
  t.genVarCount = 2;
  // The row count includes the objective, so two constraints make 3.
  t.genRowCount = 3;
  t.genNonlinearVars = 0;
  LOADRANGES(t.work, t, result);
  ASSERT_EQ(result, 0);
  ModelStore &m = t.model;
  // Row 1 (x + y <= 4) may rise to 6 and fall to 2 with the basis kept.
  double dec[2] = {}, inc[2] = {};
  ASSERT_EQ(QVgetConstraintRanges(t.libModel, dec, inc), 0);
  // The library counts constraints from 0, while the engine's blocks count rows from 1 with the
  // objective first. Constraint 0 is therefore entry 2 and constraint 1 entry 3; variables shift
  // by one only.
  EXPECT_EQ(RealBlock(t.work, t.blocks, rhsRangeDecrease(m)).get(2), dec[0]);
  EXPECT_EQ(RealBlock(t.work, t.blocks, rhsRangeIncrease(m)).get(3), inc[1]);
  // With right side b in the first row, the basis gives y = (6 - b) / 2 and x = (3b - 6) / 2. Both
  // stay nonnegative for b from 2 to 6, which is 2 either way from 4.
  EXPECT_NEAR(dec[0], 2.0, 1e-9);
  EXPECT_NEAR(inc[0], 2.0, 1e-9);
  ASSERT_EQ(QVgetObjectiveRanges(t.libModel, dec, inc), 0);
  EXPECT_EQ(RealBlock(t.work, t.blocks, objRangeDecrease(m)).get(1), dec[0]);
  EXPECT_EQ(RealBlock(t.work, t.blocks, objRangeIncrease(m)).get(2), inc[1]);
  // A quadratic model asks for none and succeeds.
  t.genNonlinearVars = 1;
  t.genQuadNonzeros = 2;
  LOADRANGES(t.work, t, result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(rhsRangeDecrease(m), 0);
}

// The start point goes to the library only for a model with nonlinear rows
// or integer variables.
TEST_F(LibraryModel, StartPoint) {
  generate("MIN = X + Y; X + Y >= 1;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  RealBlock(t.work, t.blocks, t.model.varValue).put(1, 1.5);
  RealBlock(t.work, t.blocks, t.model.varValue).put(2, 2.5);
  t.genVarCount = 2;
  double start[2] = {-7, -7};
  int32_t failed = -1;
  PASSPOINTTOAPI(t.work, t, failed);
  EXPECT_EQ(failed, 0);
  // The library may have no start point to return, and then there is nothing to compare. If it
  // does answer, the value must not be the engine's 1.5.
  if (QVgetVarStartPoint(t.libModel, start) == 0) {
    EXPECT_NE(start[0], 1.5);
  }
  // Only the count changes, not the loaded model; this alone makes PASSPOINTTOAPI hand the values
  // over.
  t.genIntegerCount = 1;
  PASSPOINTTOAPI(t.work, t, failed);
  EXPECT_EQ(failed, 0);
  ASSERT_EQ(QVgetVarStartPoint(t.libModel, start), 0);
  EXPECT_EQ(start[0], 1.5);
  EXPECT_EQ(start[1], 2.5);
}

// The library evaluates @USER through the engine's entry: without a user
// library, the value kept for the run.
TEST_F(LibraryModel, UserInstructionCallsBack) {
  generate("MIN = X; X >= @USER(Y) + 1; Y <= 5;");
  TlvContext &t = ctx();
  t.userFunction = nullptr;
  // These two fields supply the kept value; with no user function set, @USER must return 3
  // whatever its argument is.
  t.userValueSet = -1;
  t.userValue = 3.0;
  int32_t result = -1;
  SCALARIZEMODEL(t.work, t, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(APISETUSERCALC(t.libModel, t), 0);
  ASSERT_EQ(loadLists(), 0);
  // The row X - (@USER(Y) + 1) at X = 0, Y = 1.
  const double x[2] = {0.0, 1.0};
  double value = 0.0;
  ASSERT_EQ(QVexecuteInstruct(t.libModel, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &value, nullptr,
                              nullptr, nullptr),
            0);
  // The row gives 0 - (3 + 1) = -4; Y = 1 is only the argument of @USER and does not enter the
  // sum.
  EXPECT_EQ(value, -4.0);
}

// The analyses need the model's infeasible solve: before it they answer 2009
// and nothing is read; after it the IIS holds both rows, the unbounded-set
// search refuses the infeasible model.
TEST_F(LibraryModel, InfeasibilityAnalysesAfterTheSolve) {
  generate("MIN = X; X >= 1; X <= 0;");
  TlvContext &t = ctx();
  int32_t result = -1;
  GENLPROWBYROW(t.work, t, result);
  ASSERT_EQ(result, 0);
  // The -5 in the first elements marks them as unwritten, so the checks after the refused calls
  // can tell that no output was touched.
  int32_t a = -5, b = -5, rows[4] = {-5}, c = -5, d = -5, cols[4] = {-5}, types[4] = {-5};
  EXPECT_EQ(APIFINDGETIIS(t.libModel, &a, &b, rows, &c, &d, cols, types, 1), 2009);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(rows[0], -5);
  EXPECT_EQ(APIFINDGETIUS(t.libModel, &a, &b, cols, 1), 2009);
  EXPECT_EQ(cols[0], -5);

  int status = 0;
  ASSERT_EQ(QVoptimize(t.libModel, 0, &status), 0);
  // The analyses below depend on this solve having ended with status 3, the answer for this
  // infeasible model.
  ASSERT_EQ(status, 3);
  ASSERT_EQ(QVsetModelIntParameter(t.libModel, QV_IPARAM_IIS_PRINT_LEVEL, 0), 0);
  EXPECT_EQ(APIFINDGETIIS(t.libModel, &a, &b, rows, &c, &d, cols, types, 1), 0);
  // The test asks only for a nonempty set, as the conflict may be reported through rows, b, or
  // through bounds, d.
  EXPECT_GE(b + d, 1);
  EXPECT_EQ(APIFINDGETIUS(t.libModel, &a, &b, cols, 1), 2009);
}

// ---- the matrix copy, on models loaded directly into the library ----

class MatrixCopy : public GeneratedModelTest {
 protected:
  // An LP of two rows over x, y (column-wise a, rows r).
  void load(int32_t sense, const std::vector<double> &c, const std::vector<double> &a,
            const std::vector<int> &rows, const std::vector<int> &begin, const char *types,
            const std::vector<double> &lo, const std::vector<double> &up) {
    // Generating a small model first provides the library model and the engine's blocks;
    // QVloadLPData then replaces the library's data. The right sides are always 4 and 6, so
    // callers vary only the rest.
    generate("MIN = X;");
    const double b[] = {4, 6};
    ASSERT_EQ(QVloadLPData(ctx().libModel, 2, 2, sense, 0.0, c.data(), b, types,
                           static_cast<int>(a.size()), begin.data(), nullptr, a.data(),
                           rows.data(), lo.data(), up.data()),
              0);
    // Nothing generated this objective, so the flag is set by hand, after generate; a test without
    // an objective clears it again after load.
    ctx().genHasObjective = 1;
  }
  // Returns column j, counted from 1, as pairs of value and row code. Its entries run from start j
  // up to start j + 1, so the last column needs one further start behind it.
  std::vector<std::pair<double, int32_t>> column(int32_t j) {
    TlvContext &t = ctx();
    ModelStore &m = t.model;
    IntBlock start(t.work, t.blocks, matrixColStart(m));
    std::vector<std::pair<double, int32_t>> out;
    for (int32_t k = start.get(j); k < start.get(j + 1); ++k)
      out.emplace_back(RealBlock(t.work, t.blocks, matrixValues(m)).get(k),
                       IntBlock(t.work, t.blocks, matrixRowCodes(m)).get(k));
    return out;
  }
  using Column = std::vector<std::pair<double, int32_t>>;
};

TEST_F(MatrixCopy, LinearModel) {
  // max 3x; x + 0y <= 4 (a stored zero), x + 3y >= 6; 2 <= x <= 5, y >= 0.
  load(-1, {3, 0}, {1, 1, 0, 3}, {0, 1, 0, 1}, {0, 2, 4}, "LG", {2, 0}, {5, 1e30});
  TlvContext &t = ctx();
  int32_t result = -1;
  BUILDMATRIX(t.work, t, result);
  ASSERT_EQ(result, 0);
  ModelStore &m = t.model;
  // Maximizing is turned into minimizing, so 3 becomes -3 in row 1, and the constraints follow as
  // rows 2 and 3. For y the zero objective coefficient and the stored zero are both left out,
  // which makes 3 + 1 = 4 entries.
  EXPECT_EQ(column(1), (Column{{-3, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(column(2), (Column{{3, 3}}));
  EXPECT_EQ(t.matrixNonzeros, 4);
  // This block keeps the coefficient with its original sign, unlike the matrix entry -3.
  EXPECT_EQ(RealBlock(t.work, t.blocks, objCoefficient(m)).get(1), 3.0);
  EXPECT_EQ(RealBlock(t.work, t.blocks, matrixLower(m)).get(1), 2.0);
  // The width is upper minus lower bound, 5 - 2 = 3. The library's 1e30 for y becomes the engine's
  // own infinity.
  EXPECT_EQ(RealBlock(t.work, t.blocks, matrixWidth(m)).get(1), 3.0);
  EXPECT_EQ(RealBlock(t.work, t.blocks, matrixWidth(m)).get(2), t.infinity);
  IntBlock sense(t.work, t.blocks, matrixRowSense(m));
  // The objective row has -1 for maximizing; a constraint has 1 for <= and -1 for >=.
  EXPECT_EQ(std::vector<int32_t>({sense.get(1), sense.get(2), sense.get(3)}),
            (std::vector<int32_t>{-1, 1, -1}));
  EXPECT_EQ(RealBlock(t.work, t.blocks, matrixRhs(m)).get(3), 6.0);
  EXPECT_EQ(IntBlock(t.work, t.blocks, colNonlinear(m)).get(1), 0);
  // Without objective: no objective entries, sense 1.
  load(1, {3, 0}, {1, 1, 0, 3}, {0, 1, 0, 1}, {0, 2, 4}, "LG", {2, 0}, {5, 1e30});
  t.genHasObjective = 0;
  BUILDMATRIX(t.work, t, result);
  ASSERT_EQ(result, 0);
  // Row 1 stays reserved for the missing objective, so the constraints keep the codes 2 and 3.
  EXPECT_EQ(column(1), (Column{{1, 2}, {1, 3}}));
  EXPECT_EQ(IntBlock(t.work, t.blocks, matrixRowSense(m)).get(1), 1);
}

TEST_F(MatrixCopy, QuadraticRowMarksItsVariables) {
  // min x + y; x^2 + y <= 4 (held as a quadratic row), x + 3y >= 6.
  load(1, {1, 1}, {0, 1, 1, 3}, {0, 1, 0, 1}, {0, 2, 4}, "LG", {0, 0}, {1e30, 1e30});
  TlvContext &t = ctx();
  // The library counts from 0 here: row 0 and the pair of variables 0 and 0. The coefficient 2
  // stands for x^2, as a quadratic form carries the factor one half.
  const int qRows[] = {0}, qA[] = {0}, qB[] = {0};
  const double qC[] = {2.0};
  ASSERT_EQ(QVloadQCData(t.libModel, 1, qRows, qA, qB, qC), 0);
  int32_t result = -1;
  BUILDMATRIX(t.work, t, result);
  ASSERT_EQ(result, 0);
  ModelStore &m = t.model;
  // A negative row code marks a nonlinear occurrence. The linear coefficient of x in that row is a
  // stored zero, yet the entry 1 with code -2 appears, so the link between x and row 2 is kept.
  // For y, linear in the same row, the code stays 2.
  EXPECT_EQ(column(1), (Column{{1, 1}, {1, -2}, {1, 3}}));
  EXPECT_EQ(column(2), (Column{{1, 1}, {1, 2}, {3, 3}}));
  EXPECT_EQ(IntBlock(t.work, t.blocks, colNonlinear(m)).get(1), 1);
  EXPECT_EQ(IntBlock(t.work, t.blocks, colNonlinear(m)).get(2), 0);
  EXPECT_EQ(IntBlock(t.work, t.blocks, rowNonlinear(m)).get(2), 1);
  EXPECT_EQ(IntBlock(t.work, t.blocks, rowNonlinear(m)).get(3), 0);
  EXPECT_EQ(t.genQuadNonzeros, 1);
}

TEST_F(MatrixCopy, NonlinearRowsFromInstructionLists) {
  // Loaded from the instruction lists: max x + y; x * y <= 4; x <= 3.
  generate("MAX = X + Y; X * Y <= 4; X <= 3;");
  TlvContext &t = ctx();
  int32_t result = -1;
  SCALARIZEMODEL(t.work, t, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(loadLists(), 0);
  t.genHasObjective = 1;
  BUILDMATRIX(t.work, t, result);
  ASSERT_EQ(result, 0);
  ModelStore &m = t.model;
  const Column x = column(1);
  // Maximizing again reverses the sign of the objective entry, which comes first. The two
  // constraint entries are searched for, so their order is left open.
  EXPECT_EQ(x.front(), (std::pair<double, int32_t>{-1, 1}));
  EXPECT_NE(std::find(x.begin(), x.end(), std::pair<double, int32_t>{1, -2}), x.end());
  EXPECT_NE(std::find(x.begin(), x.end(), std::pair<double, int32_t>{1, 3}), x.end());
  EXPECT_EQ(IntBlock(t.work, t.blocks, colNonlinear(m)).get(1), 1);
  EXPECT_EQ(IntBlock(t.work, t.blocks, rowNonlinear(m)).get(2), 1);
  EXPECT_EQ(IntBlock(t.work, t.blocks, rowNonlinear(m)).get(3), 0);
  FREEMATRIX(t);
  // A handle of 0 means no block, so after FREEMATRIX the matrix must be built again before column
  // or the other readers are used.
  EXPECT_EQ(matrixValues(m), 0);
  EXPECT_EQ(t.matrixNonzeros, 0);
}

}  // namespace
}  // namespace enginetest
