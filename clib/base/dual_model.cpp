// The dual model: QVgetDualModel writes the LP dual of a loaded model into a
// second, empty model, with a starting basis taken from the model's own basis
// when one is held; optimize_solve_via_dual solves a model through its dual
// (QV_IPARAM_PROB_TO_SOLVE 2) and starts the model's own solve from the
// basis the dual's solution gives; optimize_transpose_matrix turns a
// column-wise matrix into a row-wise one.
#include "dual_model.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "api_guard.h"
#include "callback.h"
#include "clib/base/iisius_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/model_numbers.h"
#include "model.h"
#include "qverr.h"
#include "timer.h"

namespace {

// Basis statuses.
constexpr int32_t kBasic = 0;
// In a basis read back from a model, any value of 0 or more means basic and may carry a position
// in the basis, so the code tests t >= 0 or st < 0 and not equality with kBasic. kNotSet is a
// working mark: a basis that still holds one is dropped before it is loaded.
constexpr int32_t kAtLower = -1;
constexpr int32_t kAtUpper = -2;
constexpr int32_t kFreeAtZero = -3;
constexpr int32_t kFixedStatus = -4;
constexpr int32_t kNotSet = -5;

// QV_IPARAM_PROB_TO_SOLVE: the model itself, and the dual's own setting.
constexpr int kSolvePrimal = 1;
constexpr int kSolveAsGiven = 0;

// Both comparisons are false for a NaN, so it is not counted as finite.
bool finite_nonzero(double v) {
  return v > -MODEL_NUMBER_INFINITY && v < MODEL_NUMBER_INFINITY && v != 0.0;
}

}  // namespace

// Sorts a column by its bounds; the class decides the type of its dual row and which bound-dual
// columns it needs. A bound of 0 has its own classes because it adds nothing to the dual
// objective. Examples: [0, infinity) is 1, [-3, 0] is 6, [2, 10] and the fixed [5, 5] are 7. Pairs
// that match no case, such as a lower bound at plus infinity, give 0.
int dual_bound_class(double l, double u) {
  if (l == 0.0 && u >= MODEL_NUMBER_INFINITY) return 1;
  if (l <= -MODEL_NUMBER_INFINITY && u == 0.0) return 2;
  if (l <= -MODEL_NUMBER_INFINITY && u >= MODEL_NUMBER_INFINITY) return 3;
  if (l == 0.0 && u == 0.0) return 4;
  if (l == 0.0 && finite_nonzero(u)) return 5;
  if (finite_nonzero(l) && u == 0.0) return 6;
  if (finite_nonzero(l) && finite_nonzero(u)) return 7;
  if (finite_nonzero(l) && u >= MODEL_NUMBER_INFINITY) return 8;
  if (l <= -MODEL_NUMBER_INFINITY && finite_nonzero(u)) return 9;
  return 0;
}

namespace {

// A finite nonzero bound gets a dual column because its value enters D's cost. A single zero bound
// gets none: the inequality sense of D's row stands in for it. Class 4, fixed at 0, is the
// exception and gets both columns at cost 0.
bool class_has_yl(int c) { return c == 4 || c == 6 || c == 7 || c == 8; }
bool class_has_yu(int c) { return c == 4 || c == 5 || c == 7 || c == 9; }

// Senses for a minimizing model; get_dual_model swaps 'L' and 'G' when the model maximizes. Class
// 1, x >= 0, gives a'y <= c, hence 'L'. Classes with no zero bound get an equality, since YL and
// YU take up the difference, or since the column is free.
char class_row_type(int c) {
  switch (c) {
    case 1:
    case 5:
      return 'L';
    case 2:
    case 6:
      return 'G';
    default:
      return 'E';
  }
}

// The statuses of D's start basis for primal column j with status t: D's row
// j and, where the column has them, its YL and YU columns.
struct ColumnStart {
  // Unset is the default, so a status that does not fit the column's class makes
  // optimize_dual_start_basis give up the whole basis.
  int32_t row = kNotSet;
  int32_t yl = kNotSet;
  int32_t yu = kNotSet;
};

// Classes 5 to 9, whose columns have a bound-dual column YL, YU or both:
// the start statuses by the column's status (at its lower bound, at its
// upper bound, basic); any other status leaves all three unset.
struct BoundClassStart {
  ColumnStart atLower;
  ColumnStart atUpper;
  ColumnStart basic;
};
constexpr int kFirstBoundClass = 5;
constexpr int kLastBoundClass = 9;
// One line per class, 5 to 9 in that order. YL lives in [0, infinity) and YU in (-infinity, 0], so
// kAtLower for YL and kAtUpper for YU both mean a value of 0. Example: a class 7 column [2, 10] at
// its lower bound has YL basic, YU at 0 and the row nonbasic.
constexpr BoundClassStart kBoundClassStarts[] = {
    // row, yl, yu
    {{kBasic, kNotSet, kAtUpper}, {kAtLower, kNotSet, kBasic}, {kAtLower, kNotSet, kAtUpper}},
    {{kAtLower, kBasic, kNotSet}, {kBasic, kAtLower, kNotSet}, {kAtLower, kAtLower, kNotSet}},
    {{kAtLower, kBasic, kAtUpper}, {kAtLower, kAtLower, kBasic}, {kAtLower, kAtLower, kAtUpper}},
    {{kAtLower, kBasic, kNotSet}, {kNotSet, kNotSet, kNotSet}, {kAtLower, kAtLower, kNotSet}},
    {{kNotSet, kNotSet, kNotSet}, {kAtLower, kNotSet, kBasic}, {kAtLower, kNotSet, kAtUpper}},
};
static_assert(std::size(kBoundClassStarts) == kLastBoundClass - kFirstBoundClass + 1);

// A nonbasic primal column gives exactly one basic entry in D and a basic one gives none. With the
// rows mapped the same way this keeps the count right: m of the model's n + m entries are basic,
// so n are basic in D, which has n rows.
ColumnStart column_start(int cls, int32_t t, double redcost, double optTol) {
  ColumnStart s;
  const bool basic = t >= 0;
  switch (cls) {
    case 1:
      if (t == kAtLower || t == kFixedStatus) s.row = kBasic;
      if (basic) s.row = kAtLower;
      break;
    case 2:
      if (t == kAtUpper) s.row = kBasic;
      if (basic) s.row = kAtLower;
      break;
    case 3:
      s.row = basic ? kAtLower : kBasic;
      break;
    case 4:
      // An equality row is nonbasic in each handled case of class 4; the last branch takes this
      // back for a status that cannot be mapped.
      s.row = kAtLower;
      if (basic) {
        s.yl = kAtLower;
        s.yu = kAtUpper;
      } else if (t == kAtLower || t == kAtUpper || t == kFixedStatus) {
        // Both bounds are 0, so the status alone cannot tell which bound dual is active and the
        // sign of the reduced cost decides. With optTol 1e-6 the threshold is -1e-7: a reduced
        // cost of 0 or 3 makes YL basic, -3 makes YU basic.
        if (redcost > -optTol / 10.0) {
          s.yl = kBasic;
          s.yu = kAtUpper;
        } else {
          s.yl = kAtLower;
          s.yu = kBasic;
        }
      } else {
        s.row = kNotSet;
      }
      break;
    default:
      // Class 0 fails this test and leaves every status unset.
      if (cls >= kFirstBoundClass && cls <= kLastBoundClass) {
        const BoundClassStart& rule = kBoundClassStarts[cls - kFirstBoundClass];
        if (t == kAtLower)
          s = rule.atLower;
        else if (t == kAtUpper)
          s = rule.atUpper;
        else if (basic)
          s = rule.basic;
      }
      break;
  }
  return s;
}

// The dual's start basis from the model's held basis. A basis that leaves an
// entry unset, or that the dual's bounds or row count do not take, is not
// installed: the dual then starts cold.
void optimize_dual_start_basis(QuorvModel* model, QuorvModel* dual,
                               const std::vector<int>& classes, const std::vector<char>& rowTypes,
                               int sense) {
  const LpSolution* s = model->sol;
  // Without a stored basis there is nothing to map, and the dual keeps no start basis.
  if (s == nullptr || s->colBasis == nullptr || s->rowBasis == nullptr) return;
  const int32_t b = s->basicStatus;
  if (b != QV_STATUS_LOADED && b != QV_STATUS_OPTIMUM && b != QV_STATUS_FEASIBLE &&
      b != QV_STATUS_UNBOUNDED && b != QV_STATUS_INFEASIBLE)
    return;
  const int32_t n = model->numCols;
  const int32_t m = model->numRows;
  double optTol = 0.0;
  (void)QVgetModelDouParameter(model, QV_DPARAM_SOLVER_OPTTOL, &optTol);

  // dualCols begins with one entry per model row; the bound duals are appended in the loop below.
  // The order, by column and YL before YU, must match the order in which get_dual_model adds those
  // columns, or statuses land on the wrong ones.
  std::vector<int32_t> dualRows(static_cast<size_t>(n), kNotSet);
  std::vector<int32_t> dualCols(static_cast<size_t>(m), kNotSet);
  for (int32_t j = 0; j < n; ++j) {
    const ColumnStart cs = column_start(classes[static_cast<size_t>(j)], s->colBasis[j],
                                        s->redcosts != nullptr ? s->redcosts[j] : 0.0, optTol);
    dualRows[static_cast<size_t>(j)] = cs.row;
    if (class_has_yl(classes[static_cast<size_t>(j)])) dualCols.push_back(cs.yl);
    if (class_has_yu(classes[static_cast<size_t>(j)])) dualCols.push_back(cs.yu);
  }
  // A row that is nonbasic at its bound has an active dual, so its D column is basic. Otherwise
  // the dual is 0, and the status names the bound where 0 lies: the lower one for 'G' with [0,
  // infinity), the upper one for 'L' with (-infinity, 0], and free at zero for 'E'.
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = s->rowBasis[i];
    int32_t st = kNotSet;
    switch (rowTypes[static_cast<size_t>(i)]) {
      case 'G':
        st = r == kAtLower ? kBasic : kAtLower;
        break;
      case 'L':
        st = r == kAtLower ? kBasic : kAtUpper;
        break;
      case 'E':
        st = r == kAtLower ? kBasic : kFreeAtZero;
        break;
      default:
        // A free row's dual is fixed at 0.
        st = kAtLower;
        break;
    }
    dualCols[static_cast<size_t>(i)] = st;
  }
  // A maximizing model's dual has its columns negated: lower and upper
  // bound exchange places.
  if (sense < 0)
    for (int32_t& st : dualCols) {
      // Basic and free entries keep their status, because negating the column does not change
      // them.
      if (st == kAtLower)
        st = kAtUpper;
      else if (st == kAtUpper)
        st = kAtLower;
    }
  // One unset entry discards the whole basis, as a partly filled one would not have n basic
  // entries that can be relied on.
  for (const int32_t st : dualRows)
    if (st == kNotSet) return;
  for (const int32_t st : dualCols)
    if (st == kNotSet) return;
  // The result of the load is ignored on purpose of flow: this function returns nothing, so a
  // refused basis never makes get_dual_model fail.
  if (model_ensure_solution(dual) != QVERR_OK) return;
  (void)QVloadBasis(dual, dualCols.data(), dualRows.data());
}

// For a minimizing model with columns j, D's row j reads a_j'y + YL_j + YU_j against c_j, with
// those of YL and YU that the class calls for. The steps depend on each other: the transpose fills
// the first m columns, the bound duals are appended, signs are mirrored for a maximizing model,
// and names, settings and the basis follow once D is loaded. After an error the caller still owns
// dual, which may be partly filled.
int get_dual_model(QuorvModel* model, QuorvModel* dual) {
  if (model == nullptr || dual == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState == QV_STATUS_UNLOADED || model->queryState < 0) return QVERR_NOT_AVAILABLE;
  const int32_t n = model->numCols;
  const int32_t m = model->numRows;
  int nnz = 0;
  int rc = QVgetInfo(model, QV_IINFO_NUM_NONZ, &nnz);
  if (rc != QVERR_OK) return rc;

  int sense = 1;
  double objConst = 0.0;
  // The extra element keeps data() pointing at real storage when the model has no rows, columns or
  // nonzeros.
  std::vector<double> c(static_cast<size_t>(n) + 1), b(static_cast<size_t>(m) + 1);
  std::vector<char> types(static_cast<size_t>(m) + 1, '\0');
  std::vector<int> colStart(static_cast<size_t>(n) + 1, 0);
  std::vector<int> rowIndex(static_cast<size_t>(nnz) + 1);
  std::vector<double> values(static_cast<size_t>(nnz) + 1);
  std::vector<double> l(static_cast<size_t>(n) + 1), u(static_cast<size_t>(n) + 1);
  rc = QVgetLPData(model, &sense, &objConst, c.data(), b.data(), types.data(), colStart.data(),
                   nullptr, values.data(), rowIndex.data(), l.data(), u.data());
  if (rc != QVERR_OK) return rc;
  // The count is taken again from the matrix just fetched, so the arrays below are sized by the
  // data that is used.
  nnz = colStart[static_cast<size_t>(n)];

  // D's matrix: the rows of A as its first m columns, then one column with
  // a single 1 per bound of a column that needs its own dual.
  std::vector<int> dStart(static_cast<size_t>(m) + 1, 0);
  std::vector<int> dIndex(static_cast<size_t>(nnz) + 1);
  std::vector<double> dValues(static_cast<size_t>(nnz) + 1);
  // The result is column-wise for D: each row i of the model becomes column i, and the stored
  // indices are primal columns, which are D's rows.
  rc = optimize_transpose_matrix(m, n, colStart.data(), nullptr, rowIndex.data(), values.data(),
                                 dStart.data(), dIndex.data(), dValues.data());
  if (rc != QVERR_OK) return rc;

  std::vector<int> classes(static_cast<size_t>(n));
  std::vector<char> dRowTypes(static_cast<size_t>(n) + 1, '\0');
  // D's costs are the right-hand sides first, then the finite bounds appended in the column loop;
  // dLower and dUpper grow in step with it.
  std::vector<double> dCost(b.begin(), b.begin() + m);
  std::vector<double> dLower(static_cast<size_t>(m)), dUpper(static_cast<size_t>(m));
  // These are the dual signs for a minimizing model; the sense < 0 block below mirrors them.
  for (int32_t i = 0; i < m; ++i) {
    switch (types[static_cast<size_t>(i)]) {
      case 'L':
        dLower[static_cast<size_t>(i)] = -MODEL_NUMBER_INFINITY;
        dUpper[static_cast<size_t>(i)] = 0.0;
        break;
      case 'G':
        dLower[static_cast<size_t>(i)] = 0.0;
        dUpper[static_cast<size_t>(i)] = MODEL_NUMBER_INFINITY;
        break;
      case 'N':
        // A free row takes no part in the model: its dual is 0. A free dual
        // column would move the dual's optimum.
        dLower[static_cast<size_t>(i)] = 0.0;
        dUpper[static_cast<size_t>(i)] = 0.0;
        break;
      default:
        dLower[static_cast<size_t>(i)] = -MODEL_NUMBER_INFINITY;
        dUpper[static_cast<size_t>(i)] = MODEL_NUMBER_INFINITY;
        break;
    }
  }
  // Bound-dual columns: per primal column j, YL then YU.
  std::vector<int> boundCol;   // primal column of each bound-dual column
  std::vector<char> boundKind;  // 'L' or 'U'
  // Example: a column with bounds [2, 10] is class 7, so its row is 'E', YL costs 2 in [0,
  // infinity) and YU costs 10 in (-infinity, 0]. A column [0, 10] is class 5, so its row is 'L'
  // and only YU is added.
  for (int32_t j = 0; j < n; ++j) {
    const int cls = dual_bound_class(l[static_cast<size_t>(j)], u[static_cast<size_t>(j)]);
    classes[static_cast<size_t>(j)] = cls;
    dRowTypes[static_cast<size_t>(j)] = class_row_type(cls);
    if (class_has_yl(cls)) {
      boundCol.push_back(j);
      boundKind.push_back('L');
      dCost.push_back(l[static_cast<size_t>(j)]);
      dLower.push_back(0.0);
      dUpper.push_back(MODEL_NUMBER_INFINITY);
    }
    if (class_has_yu(cls)) {
      boundCol.push_back(j);
      boundKind.push_back('U');
      dCost.push_back(u[static_cast<size_t>(j)]);
      dLower.push_back(-MODEL_NUMBER_INFINITY);
      dUpper.push_back(0.0);
    }
  }
  const int32_t k = static_cast<int32_t>(boundCol.size());
  const int32_t dCols = m + k;
  // resize keeps the m + 1 starts from the transpose, and dStart[m] is the nonzero count, where
  // the first bound-dual entry goes. With m = 3, 7 nonzeros and k = 2, the ones are stored at 7
  // and 8, dStart[4] becomes 8 and dStart[5] becomes 9.
  dStart.resize(static_cast<size_t>(dCols) + 1);
  dIndex.resize(static_cast<size_t>(nnz) + k + 1);
  dValues.resize(static_cast<size_t>(nnz) + k + 1);
  for (int32_t t = 0; t < k; ++t) {
    const size_t at = static_cast<size_t>(dStart[static_cast<size_t>(m + t)]);
    dIndex[at] = boundCol[static_cast<size_t>(t)];
    dValues[at] = 1.0;
    dStart[static_cast<size_t>(m + t + 1)] = static_cast<int>(at) + 1;
  }
  // Maximizing turns every dual sign round: inequality rows change sense and each column's
  // interval is mirrored about 0, so [0, infinity) becomes (-infinity, 0]. Costs and matrix stay
  // as they are.
  if (sense < 0) {
    for (int32_t j = 0; j < n; ++j) {
      char& t = dRowTypes[static_cast<size_t>(j)];
      if (t == 'L')
        t = 'G';
      else if (t == 'G')
        t = 'L';
    }
    for (int32_t q = 0; q < dCols; ++q) {
      // The old lower bound is kept because the next line overwrites it before the upper bound is
      // formed.
      const double lo = dLower[static_cast<size_t>(q)];
      dLower[static_cast<size_t>(q)] = -dUpper[static_cast<size_t>(q)];
      dUpper[static_cast<size_t>(q)] = -lo;
    }
  }

  // Rows and columns change roles here: n rows, dCols columns, the model's costs as right-hand
  // sides, and the opposite objective sense.
  rc = QVloadLPData(dual, n, dCols, -sense, 0.0, dCost.data(), c.data(), dRowTypes.data(),
                    dStart[static_cast<size_t>(dCols)], dStart.data(), nullptr, dValues.data(),
                    dIndex.data(), dLower.data(), dUpper.data());
  if (rc != QVERR_OK) return rc;

  // Names: D's rows after the model's columns, its columns after the model's
  // rows and, for the bound duals, "YL_" or "YU_" and the column's name.
  std::vector<std::string> rowNameText;
  std::vector<std::string> colNameText;
  // Each side is named only if the model has names for it; a single missing name becomes an empty
  // string.
  if (model->colNames != nullptr) {
    rowNameText.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
      if (model->colNames[j] != nullptr) rowNameText[static_cast<size_t>(j)] = model->colNames[j];
  }
  if (model->rowNames != nullptr) {
    colNameText.resize(static_cast<size_t>(dCols));
    for (int32_t i = 0; i < m; ++i)
      if (model->rowNames[i] != nullptr) colNameText[static_cast<size_t>(i)] = model->rowNames[i];
    for (int32_t t = 0; t < k; ++t) {
      const int32_t j = boundCol[static_cast<size_t>(t)];
      std::string name;
      if (model->colNames != nullptr && model->colNames[j] != nullptr) {
        name = model->colNames[j];
      } else {
        // Stands in for a missing column name, from the zero-based index: j = 12 gives X0000012,
        // and its lower bound dual is then YL_X0000012.
        char buf[32];
        std::snprintf(buf, sizeof buf, "X%07d", j);
        name = buf;
      }
      colNameText[static_cast<size_t>(m + t)] =
          (boundKind[static_cast<size_t>(t)] == 'L' ? "YL_" : "YU_") + name;
    }
  }
  // These arrays hold pointers into rowNameText and colNameText, so those strings must not be
  // changed or moved until the names are loaded.
  std::vector<char*> rowNames;
  for (std::string& s : rowNameText) rowNames.push_back(s.data());
  std::vector<char*> colNames;
  for (std::string& s : colNameText) colNames.push_back(s.data());
  rc = QVloadNameData(dual, model->title, nullptr, nullptr, nullptr, nullptr,
                      rowNames.empty() ? nullptr : rowNames.data(),
                      colNames.empty() ? nullptr : colNames.data(), nullptr);
  if (rc != QVERR_OK) return rc;

  // D solves as the model would: its callbacks and its LP, nonlinear and
  // analysis settings, but as the problem it is.
  dual->callback = model->callback;
  dual->callbackData = model->callbackData;
  dual->logFunc = model->logFunc;
  dual->logData = model->logData;
  dual->logDispatch = model->logDispatch;
  // The blocks are copied by content, so each model keeps its own. The solve setting is written
  // after the copies so that the model's value cannot replace it. When solve_via_dual is the
  // caller, the copy also brings over the flagDualModel = 1 it has just set.
  if (model->LPPam != nullptr && dual->LPPam != nullptr) *dual->LPPam = *model->LPPam;
  if (model->NLPPam != nullptr && dual->NLPPam != nullptr) *dual->NLPPam = *model->NLPPam;
  if (model->IISPam != nullptr && dual->IISPam != nullptr) *dual->IISPam = *model->IISPam;
  (void)QVsetModelIntParameter(dual, QV_IPARAM_PROB_TO_SOLVE, kSolveAsGiven);

  // D's columns are multipliers, so an integer mark on a model column has no counterpart among
  // them.
  if (dCols > 0) {
    std::vector<char> allContinuous(static_cast<size_t>(dCols), 'C');
    rc = QVloadVarType(dual, allContinuous.data());
    if (rc != QVERR_OK) return rc;
  }

  // Runs last because the basis needs D's rows, columns and bounds in place. It gets the model's
  // own row types and sense, not D's already swapped types.
  optimize_dual_start_basis(model, dual, classes, types, sense);
  return QVERR_OK;
}

// |a| and |b| agree within the tolerance.
bool near_magnitude(double a, double b, double tol) {
  // The sign is ignored, so -5 agrees with 5. The comparison is strict: with a tolerance of 0
  // nothing agrees.
  return std::fabs(std::fabs(a) - std::fabs(b)) < tol;
}

// The status a primal column takes from its value d (the dual's row dual):
// at a bound it equals in magnitude, free at zero, or unchanged.
void status_from_value(int32_t* st, double d, double l, double u, double tol) {
  // The lower bound is tried first, so a column fixed at 4 with value 4 becomes kAtLower. A value
  // of 3 in [0, 10] matches nothing and leaves *st as it was, possibly kNotSet.
  if (near_magnitude(d, l, tol))
    *st = kAtLower;
  else if (near_magnitude(d, u, tol))
    *st = kAtUpper;
  else if (l <= -MODEL_NUMBER_INFINITY && u >= MODEL_NUMBER_INFINITY && std::fabs(d) < tol)
    *st = kFreeAtZero;
}

// Builds and solves the dual, translates its basis into one for the model, then solves the model
// itself from there, so the final solution comes from the model's own solve. Failures after the
// settings are changed leave the do block by break, so that the end steps restore the settings,
// add the dual's counts and delete the dual.
int solve_via_dual(QuorvModel* model, int method, int* status) {
  const Timestamp entry = timer_now();
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_LOADED;
  if (status != nullptr) *status = QV_STATUS_UNKNOWN;
  LpParamBlock* p = model->LPPam;
  if (p == nullptr) return QVERR_INTERNAL;

  // Stays set through both solves and is cleared just before the return. The setting changes below
  // it are made before the dual is built; kSolvePrimal keeps the closing QVoptimize on the model
  // itself instead of going through the dual again.
  p->flagDualModel = 1;
  int keptProb = 0;
  int keptPre = 0;
  (void)QVgetModelIntParameter(model, QV_IPARAM_PROB_TO_SOLVE, &keptProb);
  (void)QVgetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, &keptPre);
  (void)QVsetModelIntParameter(model, QV_IPARAM_PROB_TO_SOLVE, kSolvePrimal);
  (void)QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
  const int32_t n = model->numCols;
  const int32_t m = model->numRows;
  // The bounds are copied before any solve, and the copies serve to place columns at their bounds
  // afterwards.
  std::vector<double> lower(model->lower, model->lower + n);
  std::vector<double> upper(model->upper, model->upper + n);
  double feasTol = 0.0;
  (void)QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
  // Ten times the feasibility tolerance allows for rounding in the dual's values: 1e-6 gives 1e-5.
  const double tol = 10.0 * feasTol;

  int result = QVERR_OK;
  int created = 0;
  QuorvModel* dual = QVcreateModel(model->env, &created);
  int dualBar = 0;
  int dualSim = 0;
  int dualNlp = 0;
  int32_t dualMethod = 0;
  Timestamp dualElapsed{};
  bool haveCounts = false;
  bool resolved = false;

  // The steps up to the re-solve; a break leaves them for the end steps.
  do {
    if (dual == nullptr) {
      result = created != QVERR_OK ? created : QVERR_NO_MEMORY;
      break;
    }
    result = get_dual_model(model, dual);
    if (result != QVERR_OK) break;
    int dRows = 0;
    int dCols = 0;
    result = QVgetInfo(dual, QV_IINFO_NUM_CONS, &dRows);
    if (result == QVERR_OK) result = QVgetInfo(dual, QV_IINFO_NUM_VARS, &dCols);
    if (result != QVERR_OK) break;
    std::vector<int> dColStatus(static_cast<size_t>(dCols) + 1);
    std::vector<int> dRowStatus(static_cast<size_t>(dRows) + 1);
    std::vector<double> d(static_cast<size_t>(dRows) + 1);

    int dualStatus = QV_STATUS_UNKNOWN;
    result = QVoptimize(dual, method, &dualStatus);
    if (result != QVERR_OK) break;
    LpSolution* sol = model->sol;
    const LpSolution* ds = dual->sol;
    if (sol == nullptr || ds == nullptr) {
      result = QVERR_INTERNAL;
      break;
    }
    bool stop = false;
    // The dual's outcome is turned round for the model: an infeasible dual is recorded as an
    // unbounded primal, an unbounded one as infeasible or unbounded. These go on to the model's
    // own solve only if the dual holds a basis to start from.
    switch (dualStatus) {
      case QV_STATUS_OPTIMUM:
      case QV_STATUS_FEASIBLE:
        sol->model_status = ds->model_status;
        break;
      case QV_STATUS_GLOBAL_OPTIMUM:
        if (ds->basicStatus == QV_STATUS_UNLOADED) {
          result = QVERR_SOLVER_TYPE;
          stop = true;
        }
        break;
      case QV_STATUS_INFEASIBLE:
        sol->primalStatus = QV_STATUS_UNBOUNDED;
        sol->model_status = ds->model_status;
        stop = ds->basicStatus == QV_STATUS_UNLOADED;
        break;
      case QV_STATUS_UNBOUNDED:
      case QV_STATUS_INFEASIBLE_OR_UNBOUNDED:
        sol->primalStatus = QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
        sol->model_status = ds->model_status;
        stop = ds->basicStatus == QV_STATUS_UNLOADED;
        break;
      // Any other outcome ends without a solve of the model: the call returns QVERR_OK and *status
      // keeps the QV_STATUS_UNKNOWN written at entry.
      default:
        result = QVERR_OK;
        stop = true;
        break;
    }
    if (stop) break;

    (void)QVgetInfo(dual, QV_IINFO_SIM_ITER, &dualSim);
    (void)QVgetInfo(dual, QV_IINFO_BAR_ITER, &dualBar);
    (void)QVgetInfo(dual, QV_IINFO_NLP_ITER, &dualNlp);
    // Copied now because ds points into the dual, which is deleted before the end steps.
    // haveCounts keeps those steps from collecting the figures again.
    dualMethod = ds->method;
    dualElapsed = ds->elapsed;
    haveCounts = true;
    (void)QVgetDualSolution(dual, d.data());
    if (QVgetBasis(dual, dColStatus.data(), dRowStatus.data()) == QVERR_OK) {
      // The model's start basis from the dual's optimal basis.
      std::vector<int32_t> colSt(static_cast<size_t>(n), kNotSet);
      std::vector<int32_t> rowSt(static_cast<size_t>(m), kNotSet);
      // D's column i is the dual of model row i. Nonbasic in D means the row is basic in the
      // model; basic means the row is at its bound. A status of 0 or more is read as a position in
      // D's basis and so as a model column: with n = 4 and st = 2, the row gets kAtLower and
      // column 2 is marked basic.
      for (int32_t i = 0; i < m; ++i) {
        const int32_t st = dColStatus[static_cast<size_t>(i)];
        if (st < 0) {
          rowSt[static_cast<size_t>(i)] = kBasic;
        } else {
          rowSt[static_cast<size_t>(i)] = kAtLower;
          if (st < n) colSt[static_cast<size_t>(st)] = kBasic;
        }
      }
      // A basic bound dual points to a column resting at a bound, and the column's value in d
      // tells which one.
      for (int32_t q = m; q < dCols; ++q) {
        if (dColStatus[static_cast<size_t>(q)] < 0) continue;
        // Each bound-dual column has one entry, so its first row index is the primal column it
        // belongs to.
        const int32_t j = dual->colStart != nullptr ? dual->rowIndex[dual->colStart[q]] : -1;
        if (j < 0 || j >= n) continue;
        status_from_value(&colSt[static_cast<size_t>(j)], d[static_cast<size_t>(j)],
                          lower[static_cast<size_t>(j)], upper[static_cast<size_t>(j)], tol);
      }
      // A basic row in D means its constraint has slack, so the column should sit at a bound and
      // is placed by its value. A nonbasic row makes the column basic, but only if neither loop
      // above has given it a status.
      for (int32_t j = 0; j < n; ++j) {
        if (dRowStatus[static_cast<size_t>(j)] >= 0)
          status_from_value(&colSt[static_cast<size_t>(j)], d[static_cast<size_t>(j)],
                            lower[static_cast<size_t>(j)], upper[static_cast<size_t>(j)], tol);
        else if (colSt[static_cast<size_t>(j)] == kNotSet)
          colSt[static_cast<size_t>(j)] = kBasic;
      }
      // A basis with an entry left unset is not offered.
      bool complete = true;
      // Only the columns need the test, since the loop over i sets every row.
      for (const int32_t st : colSt) complete = complete && st != kNotSet;
      if (complete) (void)QVloadBasis(model, colSt.data(), rowSt.data());
    }
    (void)QVdeleteModel(&dual);
    // Clearing the pointer keeps the end steps from reading or deleting the dual a second time.
    dual = nullptr;
    // The carry counters hold the dual's iterations while the model is being solved; the end steps
    // set them back to 0 and add the same counts to the totals.
    sol->carryBarIter += dualBar;
    sol->carrySimIter += dualSim;
    sol->carryNlpIter += dualNlp;
    result = QVoptimize(model, method, status);
    resolved = true;
  } while (false);

  // End steps.
  (void)QVsetModelIntParameter(model, QV_IPARAM_PROB_TO_SOLVE, keptProb);
  (void)QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, keptPre);
  // Reached with a dual only after an early break. Whatever work it did before stopping is still
  // counted.
  if (dual != nullptr && !haveCounts && dual->sol != nullptr) {
    (void)QVgetInfo(dual, QV_IINFO_SIM_ITER, &dualSim);
    (void)QVgetInfo(dual, QV_IINFO_BAR_ITER, &dualBar);
    (void)QVgetInfo(dual, QV_IINFO_NLP_ITER, &dualNlp);
    dualMethod = dual->sol->method;
    dualElapsed = dual->sol->elapsed;
  }
  // The solution is read from the model again because the block above may have stopped before its
  // own sol was set. The method reported is the one the dual used, or 0 if no dual solution was
  // there to ask.
  if (LpSolution* sol = model->sol; sol != nullptr) {
    sol->barIter += dualBar;
    sol->simIter += dualSim;
    sol->nlpIter += dualNlp;
    sol->elapsed.seconds += dualElapsed.seconds;
    sol->elapsed.milliseconds += dualElapsed.milliseconds;
    sol->method = dualMethod;
    sol->carryBarIter = 0;
    sol->carrySimIter = 0;
    sol->carryNlpIter = 0;
    // One last progress call after the totals are final. queryState and inCallback are set only
    // around it, and an inner solve of the nonlinear solver makes no such call.
    if (model->callback != nullptr && p->flagInnerNlp == 0) {
      sol->inCallback = 1;
      model->queryState = model->cbQueryState;
      const int32_t location = sol->method == 4 ? CB_LOC_OPTIMIZE
                               : sol->method == 3 ? CB_LOC_DUAL
                                                  : CB_LOC_PRIMAL;
      (void)runctl_check_progress(model, entry, -1, location, 1);
      model->queryState = 0;
      sol->inCallback = 0;
    }
  }
  p->flagDualModel = 0;
  if (dual != nullptr) (void)QVdeleteModel(&dual);
  (void)resolved;
  return result;
}

}  // namespace

// Counts the entries of each row, turns the counts into starts, then places the entries. Row
// indices must lie in 0 to m - 1 and rowStart must hold m + 1 entries. A null colLen means each
// column ends where the next begins. Example: m = 2, colStart {0, 2, 3}, rowIndex {0, 1, 1} gives
// counts {1, 2}, rowStart {0, 1, 3} and colIndex {0, 0, 1}.
int optimize_transpose_matrix(int32_t m, int32_t n, const int32_t* colStart,
                              const int32_t* colLen, const int32_t* rowIndex,
                              const double* values, int32_t* rowStart, int32_t* colIndex,
                              double* rowValues) {
  try {
    std::vector<int32_t> counts(static_cast<size_t>(std::max(m, 0)), 0);
    auto end_of = [&](int32_t j) { return colLen != nullptr ? colStart[j] + colLen[j] : colStart[j + 1]; };
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = colStart[j]; k < end_of(j); ++k) ++counts[static_cast<size_t>(rowIndex[k])];
    rowStart[0] = 0;
    for (int32_t i = 0; i < m; ++i) {
      rowStart[i + 1] = rowStart[i] + counts[static_cast<size_t>(i)];
      // The counter is cleared for reuse as the number of entries already placed in the row.
      counts[static_cast<size_t>(i)] = 0;
    }
    // Columns are scanned in ascending order, so column indices ascend within each row.
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = colStart[j]; k < end_of(j); ++k) {
        const int32_t i = rowIndex[k];
        const int32_t pos = rowStart[i] + counts[static_cast<size_t>(i)]++;
        colIndex[pos] = j;
        // With either value array null only the pattern is transposed.
        if (rowValues != nullptr && values != nullptr) rowValues[pos] = values[k];
      }
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

int optimize_solve_via_dual(QuorvModel* model, int method, int* status) {
  return solve_via_dual(model, method, status);
}

// Null pointers are caught inside get_dual_model; the caller creates and keeps the dual model,
// which is only filled here.
extern "C" QV_API int QVgetDualModel(QuorvModel* pModel, QuorvModel* pDualModel) {
  return api_guarded([&] { return get_dual_model(pModel, pDualModel); });
}
