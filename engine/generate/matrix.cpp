// The matrix copy (see matrix.h).
#include "generate/matrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solve/apicall.h"
#include "memory/blkmem.h"
#include "shell/engine.h"

namespace telvar {

namespace {

// Smallest size of the value and row-code blocks; a growing matrix doubles from here or from its
// larger first estimate.
constexpr int32_t kMinEntries = 1024;
// The library's infinite bound.
constexpr double kLibraryInfinity = 1e30;

// A work-array block of exactly `count` elements; false when it cannot be had.
bool sized(TlvContext &t, int32_t type, int32_t &handle, int32_t count) {
  // A count of 0 is raised to 1, so a model without variables still gets its blocks.
  int32_t n = count < 1 ? 1 : count, status = 0;
  setblk(type, n, t.work, t.blocks, handle, status);
  return status == 0;
}

void fail(TlvContext &t, const char *routine, int32_t code, int32_t &result) {
  setTextArg(t.messageText, routine);
  t.errNum1 = code;
  // Nothing is released here: blocks already made stay under their handles until the next
  // FREEMATRIX, while matrixNonzeros remains 0.
  result = 2;
}

}  // namespace

void FREEMATRIX(TlvContext &t) {
  for (int32_t k = 0; k < kMatrixBlocks; ++k) rlsblk(t.blocks, t.model.genBlocks[k]);
  t.matrixNonzeros = 0;
}

void SETBLDA(int32_t *work, TlvContext &t, int32_t size, int32_t *extraValues,
             int32_t *extraRowCodes, int32_t &result) {
  ModelStore &m = t.model;
  // Also used to enlarge blocks that already hold entries: BUILDMATRIX goes on writing after the
  // old ones, so setblk has to keep their contents. Null extra handles are passed over.
  const int32_t n = std::max(size, kMinEntries);
  result = 0;
  for (int32_t *h : {&matrixValues(m), extraValues}) {
    if (h == nullptr) continue;
    int32_t count = n, status = 0;
    setblk(kTypeReal, count, work, t.blocks, *h, status);
    if (status != 0) result = 1;
  }
  for (int32_t *h : {&matrixRowCodes(m), extraRowCodes}) {
    if (h == nullptr) continue;
    int32_t count = n, status = 0;
    setblk(kTypeInt, count, work, t.blocks, *h, status);
    if (status != 0) result = 1;
  }
}

// Copies the library's model column by column. A positive row code marks a linear entry and a
// negative one a nonlinear entry; code 1 is the objective and r + 2 is library row r, counted from
// 0. So 3.5 with code 2 is a linear coefficient in row 0, and code -2 a nonlinear occurrence
// there. Result 1 means no memory, 2 a library error.
void BUILDMATRIX(int32_t *work, TlvContext &t, int32_t &result) {
  ModelStore &m = t.model;
  result = 0;
  hostServices().WINDOZ();
  FREEMATRIX(t);
  int32_t n = 0, rows = 0, nnz = 0, qnnz = 0, nlnnz = 0, nlobj = 0;
  int32_t code = APIGETDIMENSIONS(t.libModel, &n, &rows, &nnz, &qnnz, &nlnnz, &nlobj, nullptr,
                                  nullptr);
  if (code != 0) return fail(t, "QVgetDimensions", code, result);
  t.genQuadNonzeros = qnnz;
  // genHasObjective must be set before this call; it decides whether objective entries are written
  // at all.
  const bool hasObjective = t.genHasObjective != 0;

  // The blocks that stay, and the library's data in plain arrays.
  if (!sized(t, kTypeInt, rowNonlinear(m), rows + 1) || !sized(t, kTypeInt, colNonlinear(m), n) ||
      !sized(t, kTypeReal, objCoefficient(m), n) ||
      !sized(t, kTypeInt, matrixRowSense(m), rows + 2) ||
      !sized(t, kTypeReal, matrixRhs(m), rows + 2) || !sized(t, kTypeReal, matrixLower(m), n) ||
      !sized(t, kTypeReal, matrixWidth(m), n) || !sized(t, kTypeInt, matrixColStart(m), n + 1)) {
    result = 1;
    return;
  }
  int32_t status = 0;
  // A first estimate, with n for one objective entry per column. It can fall short, since a
  // quadratic term may add an entry for each of its two variables; append then enlarges the
  // blocks.
  SETBLDA(work, t, nnz + n + qnnz + nlnnz + nlobj, nullptr, nullptr, status);
  if (status != 0) {
    result = 1;
    return;
  }
  IntBlock rowNl(work, t.blocks, rowNonlinear(m)), colNl(work, t.blocks, colNonlinear(m));
  for (int32_t i = 1; i <= rows + 1; ++i) rowNl.put(i, 0);
  for (int32_t j = 1; j <= n; ++j) colNl.put(j, 0);
  std::vector<char> inObjective(static_cast<std::size_t>(n) + 1, 0);  // nonlinear objective part

  int32_t sense = 1;
  double constant = 0.0;
  // Each array has one spare element, so its address is usable even when the model has no rows or
  // nonzeros.
  std::vector<double> objective(static_cast<std::size_t>(n) + 1), rhs(static_cast<std::size_t>(rows) + 1),
      values(static_cast<std::size_t>(nnz) + 1), lower(static_cast<std::size_t>(n) + 1),
      upper(static_cast<std::size_t>(n) + 1);
  std::vector<char> rowTypes(static_cast<std::size_t>(rows) + 1);
  std::vector<int32_t> colStart(static_cast<std::size_t>(n) + 1), colLength(static_cast<std::size_t>(n) + 1),
      rowIndex(static_cast<std::size_t>(nnz) + 1);
  code = APIGETLPDATA(t.libModel, &sense, &constant, objective.data(), rhs.data(), rowTypes.data(),
                      colStart.data(), colLength.data(), values.data(), rowIndex.data(),
                      lower.data(), upper.data());
  if (code != 0) return fail(t, "QVgetLPData", code, result);
  const bool maximise = sense == -1;
  {
    RealBlock rhsBlock(work, t.blocks, matrixRhs(m));
    IntBlock senseBlock(work, t.blocks, matrixRowSense(m));
    // Element 1 of both blocks describes the objective, its constant and its direction; library
    // row r follows in element r + 2.
    rhsBlock.put(1, constant);
    senseBlock.put(1, maximise ? -1 : 1);
    for (int32_t r = 0; r < rows; ++r) {
      rhsBlock.put(r + 2, rhs[std::size_t(r)]);
      const char c = rowTypes[std::size_t(r)];
      senseBlock.put(r + 2, c == 'L' ? 1 : c == 'G' ? -1 : 0);
    }
    RealBlock lowerBlock(work, t.blocks, matrixLower(m)), widthBlock(work, t.blocks, matrixWidth(m));
    for (int32_t j = 0; j < n; ++j) {
      // The upper bound is kept as a distance from the lower one: bounds 2 and 10 give lower 2 and
      // width 8.
      const double lo = lower[std::size_t(j)], up = upper[std::size_t(j)];
      lowerBlock.put(j + 1, lo);
      // An infinite upper bound stays the width, as the engine's infinity.
      if (std::fabs(up) >= kLibraryInfinity) widthBlock.put(j + 1, up > 0 ? t.infinity : -t.infinity);
      else widthBlock.put(j + 1, up - lo);
    }
  }

  // Where each variable occurs nonlinearly.
  std::vector<int32_t> nlStart, nlLength, nlRows;
  std::vector<std::vector<int32_t>> quadRows(static_cast<std::size_t>(n) + 1);
  // The general nonlinear data is read only when there are no quadratic terms; otherwise nlLength
  // stays empty, which the column loop tests.
  if (qnnz == 0 && (nlnnz > 0 || nlobj > 0)) {
    nlStart.assign(static_cast<std::size_t>(n) + 1, 0);
    nlLength.assign(static_cast<std::size_t>(n) + 1, 0);
    nlRows.assign(static_cast<std::size_t>(nlnnz) + 1, 0);
    std::vector<double> nlValues(static_cast<std::size_t>(nlnnz) + 1), objCoefs(static_cast<std::size_t>(n) + 1);
    std::vector<int32_t> objVars(static_cast<std::size_t>(n) + 1);
    std::vector<char> conNonlinear(static_cast<std::size_t>(rows) + 1, 0);
    int32_t objCount = 0;
    code = APIGETNLPDATA(t.libModel, nlStart.data(), nlLength.data(), nlValues.data(), nlRows.data(),
                         &objCount, objVars.data(), objCoefs.data(), conNonlinear.data());
    if (code != 0) return fail(t, "QVgetNLPData", code, result);
    for (int32_t k = 0; k < objCount; ++k) {
      const int32_t j = objVars[std::size_t(k)];
      if (j < 0 || j >= n) continue;
      inObjective[std::size_t(j) + 1] = 1;
      colNl.put(j + 1, 1);
    }
    if (hasObjective && objCount > 0) rowNl.put(1, 1);
    for (int32_t r = 0; r < rows; ++r) rowNl.put(r + 2, conNonlinear[std::size_t(r)] != 0 ? 1 : 0);
  } else if (qnnz > 0) {
    std::vector<int32_t> qRow(static_cast<std::size_t>(qnnz)), qA(static_cast<std::size_t>(qnnz)),
        qB(static_cast<std::size_t>(qnnz));
    std::vector<double> qCoef(static_cast<std::size_t>(qnnz));
    code = APIGETQCDATA(t.libModel, qRow.data(), qA.data(), qB.data(), qCoef.data());
    if (code != 0) return fail(t, "QVgetQCData", code, result);
    // Terms grouped by row (the objective, row -1, first); each variable
    // listed once per row.
    std::vector<int32_t> order(static_cast<std::size_t>(qnnz));
    for (int32_t k = 0; k < qnnz; ++k) order[std::size_t(k)] = k;
    // The sort brings a row's terms together, so comparing with the last list entry is enough to
    // drop repeats: x1*x2 and x1*x1 in row 0 list that row once for x1.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return qRow[std::size_t(a)] < qRow[std::size_t(b)]; });
    for (int32_t k : order) {
      const int32_t r = qRow[std::size_t(k)];
      if (r < -1 || r >= rows) continue;
      rowNl.put(r + 2, 1);
      for (int32_t j : {qA[std::size_t(k)], qB[std::size_t(k)]}) {
        if (j < 0 || j >= n) continue;
        // The objective's variables go into the flag array, not the row list, because their entry
        // is written separately at the top of each column.
        if (r == -1) {
          inObjective[std::size_t(j) + 1] = 1;
          continue;
        }
        std::vector<int32_t> &list = quadRows[std::size_t(j) + 1];
        if (list.empty() || list.back() != r) list.push_back(r);
      }
    }
    // A model without an objective must not show a nonlinear one, even if terms for row -1 were
    // flagged above.
    if (!hasObjective) rowNl.put(1, 0);
  }

  hostServices().WINDOZ();
  int32_t count = 0, capacity = std::max(nnz + n + qnnz + nlnnz + nlobj, kMinEntries);
  auto append = [&](double value, int32_t rowCode) {
    if (count + 1 > capacity) {
      capacity *= 2;
      int32_t st = 0;
      SETBLDA(work, t, capacity, nullptr, nullptr, st);
      if (st != 0) return false;
    }
    ++count;
    // The blocks are looked up again for every entry, so no address is carried across a resize.
    RealBlock(work, t.blocks, matrixValues(m)).put(count, value);
    IntBlock(work, t.blocks, matrixRowCodes(m)).put(count, rowCode);
    return true;
  };
  for (int32_t j = 1; j <= n; ++j) {
    // The start is set before the column's entries, so an empty column has the same start as the
    // next.
    IntBlock(work, t.blocks, matrixColStart(m)).put(j, count + 1);
    bool ok = true;
    double c = objective[std::size_t(j) - 1];
    if (hasObjective) {
      // A variable that is nonlinear in the objective gets a stand-alone marker of 1, negated when
      // maximising, in place of its linear coefficient.
      if (inObjective[std::size_t(j)]) {
        ok = append(maximise ? -1.0 : 1.0, -1);
        colNl.put(j, 1);
        c = 1.0;
      } else if (c != 0.0) {
        // The matrix entry is turned to minimising form, but objCoefficient keeps the sign:
        // maximising with c = 3 stores -3 here and 3 there.
        ok = append(maximise ? -c : c, 1);
      }
    }
    RealBlock(work, t.blocks, objCoefficient(m)).put(j, c);
    const int32_t first = colStart[std::size_t(j) - 1];
    const int32_t length = colLength[std::size_t(j) - 1];
    const std::vector<int32_t> &quad = quadRows[std::size_t(j)];
    if (qnnz > 0) {
      for (int32_t r : quad) ok = ok && append(1.0, -(r + 2));
      if (!quad.empty()) colNl.put(j, 1);
    }
    for (int32_t k = first; k < first + length && ok; ++k) {
      const double v = values[std::size_t(k)];
      const int32_t r = rowIndex[std::size_t(k)];
      if (v == 0.0) continue;
      // The variable already has a negative-code entry for this row, so its linear coefficient is
      // left out and the pair appears only once.
      if (qnnz > 0 && std::find(quad.begin(), quad.end(), r) != quad.end()) continue;
      ok = append(v, r + 2);
    }
    if (qnnz == 0 && !nlLength.empty() && nlLength[std::size_t(j) - 1] > 0) {
      const int32_t s = nlStart[std::size_t(j) - 1];
      for (int32_t k = s; k < s + nlLength[std::size_t(j) - 1] && ok; ++k)
        ok = append(1.0, -(nlRows[std::size_t(k)] + 2));
      colNl.put(j, 1);
    }
    if (!ok) {
      // matrixNonzeros is still 0 from FREEMATRIX, so a half-filled matrix is not counted.
      result = 1;
      return;
    }
  }
  // The closing start lets column j run from start(j) to start(j + 1) - 1 for the last column too.
  // Columns with 2, 0 and 3 entries have the starts 1, 3, 3, 6.
  IntBlock(work, t.blocks, matrixColStart(m)).put(n + 1, count + 1);
  for (int32_t *h : {&matrixValues(m), &matrixRowCodes(m)}) {
    // Gives back the unused capacity, down to the entries plus one element, so the blocks are
    // never empty.
    int32_t keep = count + 1, s2 = 0;
    setblk(h == &matrixValues(m) ? kTypeReal : kTypeInt, keep, work, t.blocks, *h, s2);
  }
  t.matrixNonzeros = count;
}

}  // namespace telvar
