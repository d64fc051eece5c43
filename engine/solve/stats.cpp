// The statistics of the generated coefficient matrix (the STATS command):
// counts of rows by relation, nonzeros, density, the range of coefficient
// magnitudes and a bound on the rows that generalized upper bounds could
// cover; read from the matrix copy of the last generation. Also the two
// value copiers of the code displays.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyze/xecute.h"
#include "generate/genlayout.h"
#include "generate/matrix.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

// A column shared by more than this many rows counts as that many for the
// conflict weights.
constexpr int32_t kConflictCap = 8;
// Coefficient magnitudes beyond this ratio (or above this value) are a
// poorly scaled model.
constexpr double kScaleLimit = 1000000.0;

struct MatrixStats {
  int32_t nonlinearRows = 0, nonlinearVars = 0, singleCols = 0;
  int32_t less = 0, equal = 0, greater = 0;
  int32_t nonzeros = 0, constraintNonzeros = 0, unitEntries = 0, gubBound = 0;
  bool objectiveNonlinear = false;
  double smallest = 0.0, largest = 0.0, density = 0.0;
};

void fold(MatrixStats &s, double value) {
  const double m = std::fabs(value);
  if (m == 0.0) return;
  if (s.largest == 0.0) {
    s.smallest = s.largest = m;
    return;
  }
  s.smallest = std::min(s.smallest, m);
  s.largest = std::max(s.largest, m);
}

}  // namespace

void UNLDDP(double &destination, const double &source) { destination = source; }

void RFIX(float &out, const double *values, int32_t p) { out = static_cast<float>(values[p - 1]); }

int32_t STATS(TlvContext &t, int32_t printFlag, int32_t weightBlock, int32_t heapBlock) {
  const ModelStore &m = t.model;
  const int32_t rows = t.genRowCount, cols = t.genVarCount;
  MatrixStats s;

  // Rows: relations, right-hand sides, nonlinear rows (the objective's
  // flag included, so that the constraints can be told apart).
  s.objectiveNonlinear = layout::intOf(t, rowNonlinear(m), 1) > 0 && objectiveRowOf(t) != 0;
  if (s.objectiveNonlinear) ++s.nonlinearRows;
  if (layout::realOf(t, matrixRhs(m), 1) != 0.0) ++s.nonzeros;
  for (int32_t r = 2; r <= rows; ++r) {
    if (layout::intOf(t, rowNonlinear(m), r) > 0) ++s.nonlinearRows;
    const int32_t type = layout::intOf(t, matrixRowSense(m), r);
    if (type > 0) ++s.less;
    else if (type == 0) ++s.equal;
    else ++s.greater;
    const double rhs = layout::realOf(t, matrixRhs(m), r);
    if (rhs != 0.0) {
      ++s.nonzeros;
      fold(s, rhs);
    }
  }

  // Columns: entries, nonlinear variables, conflict weights of the rows.
  IntBlock weights(t.work, t.blocks, weightBlock);
  for (int32_t r = 1; r <= weights.size(); ++r) weights.put(r, 0);
  int64_t conflicts = 0;
  for (int32_t j = 1; j <= cols; ++j) {
    const int32_t first = layout::intOf(t, matrixColStart(m), j);
    const int32_t end = layout::intOf(t, matrixColStart(m), j + 1);
    if (end - first <= 1) ++s.singleCols;
    int32_t inConstraints = 0;
    bool nonlinear = false;
    for (int32_t k = first; k < end; ++k) {
      const int32_t code = layout::intOf(t, matrixRowCodes(m), k);
      const double value = layout::realOf(t, matrixValues(m), k);
      if (code < 0) nonlinear = true;
      if (value == 0.0) continue;
      fold(s, value);
      if (std::abs(code) == 1) continue;
      ++s.constraintNonzeros;
      ++inConstraints;
      if (std::fabs(value) == 1.0) ++s.unitEntries;
    }
    if (nonlinear) ++s.nonlinearVars;
    const int32_t k = inConstraints - 1;
    if (k < 1) continue;
    const int32_t share = std::min(k, kConflictCap);
    conflicts += int64_t(k) * share;
    for (int32_t e = first; e < end; ++e) {
      const int32_t r = std::abs(layout::intOf(t, matrixRowCodes(m), e));
      if (r >= 2 && r <= weights.size() && layout::realOf(t, matrixValues(m), e) != 0.0)
        weights.put(r, weights.get(r) + share);
    }
  }
  s.nonzeros += t.matrixNonzeros;
  s.density = rows > 0 ? double(s.nonzeros) / (double(rows) * (double(cols) + 1.0)) : 0.0;

  // The GUB bound: the heaviest rows are taken out until their weights
  // cover every conflict.
  int32_t taken = 0;
  const int32_t heapSize = std::max(0, std::min(rows, weights.size()) - 1);
  if (heapSize > 0 && conflicts > 0) {
    // The heap block holds the row list from its second element on, so
    // that the heap routines see it 1-based.
    int32_t *heap = IntBlock(t.work, t.blocks, heapBlock).data();
    std::vector<double> keys(static_cast<std::size_t>(heapSize) + 1, 0.0);
    for (int32_t i = 1; i <= heapSize; ++i) {
      heap[i] = i;
      keys[std::size_t(i)] = weights.get(i + 1);
    }
    HEAPIT(heapSize, heap, keys.data());
    for (int32_t n = heapSize; n >= 1 && conflicts > 0; --n) {
      conflicts -= int64_t(keys[std::size_t(heap[1])]);
      ++taken;
      HEAPFR(n, heap, keys.data());
    }
  }
  s.gubBound = rows - taken - 1;

  const char *direction = objectiveRowOf(t) == 0                               ? "N/A"
                          : layout::intOf(t, matrixRowSense(m), 1) > 0 ? "MIN"
                                                                                : "MAX";
  if (printFlag < 1) return 0;
  const int32_t out = t.currentOutput;
  const bool linear = s.nonlinearVars == 0 && s.nonlinearRows == 0;
  const std::string relations = " No. < :" + fmtInt(s.less, 8) + " No. =:" + fmtInt(s.equal, 8) +
                                " No. > :" + fmtInt(s.greater, 8) + ", Obj= " + direction;
  BLANKL(t, out, 1);
  if (linear) {
    LPRINT(t, out, " Rows=" + fmtInt(rows - (objectiveRowOf(t) == 0 ? 1 : 0), 8) + " Vars=" +
                       fmtInt(cols, 8) + " No. integer vars=" + fmtInt(t.genIntegerCount, 7) +
                       "  ( all are linear)");
    LPRINT(t, out, " Nonzeros=" + fmtInt(s.nonzeros, 9) + " Const nonz=" +
                       fmtInt(s.constraintNonzeros, 9) + "(" + fmtInt(s.unitEntries, 9) +
                       " are +- 1) Density=" + fmtFixed(s.density, 6, 3));
    LPRINT(t, out, " Smallest and largest elements in abs value= " + fmtG(s.smallest, 14, 6) + " " +
                       fmtG(s.largest, 14, 6));
    LPRINT(t, out, relations + ", GUBs <=" + fmtInt(s.gubBound, 8));
    LPRINT(t, out, " Single cols=" + fmtInt(s.singleCols, 5));
  } else {
    LPRINT(t, out, " Rows=" + fmtInt(rows, 8) + " Vars=" + fmtInt(cols, 8) + " No. integer vars=" +
                       fmtInt(t.genIntegerCount, 8));
    LPRINT(t, out, " Nonl rows=" + fmtInt(s.nonlinearRows, 8) + " Nonl vars=" +
                       fmtInt(s.nonlinearVars, 8) + " Nonl constraints=" +
                       fmtInt(s.nonlinearRows - (s.objectiveNonlinear ? 1 : 0), 8));
    LPRINT(t, out, " Nonzeros=" + fmtInt(s.nonzeros, 9) + " Constraint nonz=" +
                       fmtInt(s.constraintNonzeros, 9) + " Density=" + fmtFixed(s.density, 5, 3));
    LPRINT(t, out, relations + " Single cols=" + fmtInt(s.singleCols, 5));
  }
  BLANKL(t, out, 1);
  if (s.largest > kScaleLimit || s.smallest * kScaleLimit < s.largest) ERRMSH(t, 205);
  PRINTB();
  return 0;
}

int32_t STATSDRVR(TlvContext &t, int32_t printFlag) {
  if (t.genTextBlock <= 0) return 1;
  const int32_t n = std::max(genRowTotal(t) - t.fixedVarCount, t.genRowCount) + 1;
  int32_t weights = 0, heap = 0, status = 0;
  int32_t count = n;
  setblk(kTypeInt, count, t.work, t.blocks, weights, status);
  if (status == 0) {
    count = n;
    setblk(kTypeInt, count, t.work, t.blocks, heap, status);
  }
  if (status == 0) STATS(t, printFlag, weights, heap);
  rlsblk(t.blocks, weights);
  rlsblk(t.blocks, heap);
  return status == 0 ? 0 : 2;
}

}  // namespace telvar
