// The quadratic path of a whole load (see the header).
#include "loadnlp_quad.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "executenlp.h"
#include "instr_data.h"
#include "loadnlp_classify.h"

namespace {

// Column that the interpreter's quadratic forms use for the constant 1.
constexpr int32_t kFormConstant = -1;

int append_term(InstructionData* d, int32_t row, int32_t c1, int32_t c2, double v) {
  const int64_t k = d->qcCount;
  if (growarray_reserve(&d->qcRow, k + 1) != QVERR_OK ||
      growarray_reserve(&d->qcCol1, k + 1) != QVERR_OK ||
      growarray_reserve(&d->qcCol2, k + 1) != QVERR_OK ||
      growarray_reserve(&d->qcValue, k + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  d->qcRow.items[k] = row;
  d->qcCol1.items[k] = c1;
  d->qcCol2.items[k] = c2;
  d->qcValue.items[k] = v;
  ++d->qcCount;
  return QVERR_OK;
}

// The matrix of the load, column-wise, with its column starts made plain.
struct Matrix {
  int32_t n;
  int32_t* start;  // n + 1
  int32_t* row;
  double* value;
  int32_t* flag;
  int32_t count;

  int32_t begin(int32_t j) const { return start[j]; }
  int32_t end(int32_t j) const { return start[j + 1]; }
  // Position of (r, j), or -1.
  int32_t find(int32_t r, int32_t j) const {
    for (int32_t k = begin(j); k < end(j); ++k)
      if (row[k] == r) return k;
    return -1;
  }
};

Matrix matrix_of(InstructionData* d, int32_t n) {
  Matrix a{n, d->conColStart.items, d->conRow.items, d->conValue.items, d->conNonlinear.items,
           d->conEntryCount};
  // Columns before the first entry are marked -1 by the grouping.
  for (int32_t j = 0; j <= n; ++j)
    if (a.start[j] < 0) a.start[j] = 0;
  return a;
}

// Objective substitution: a continuous, unbounded column z whose only
// constraint entry is a coefficient a = +-1 in an equality row r, and which
// enters no quadratic term, is the row's other part divided by -a; its
// objective coefficient c is spread over that part and the row left empty.
// A column with an entry in any other row, with a finite bound or of integer
// type is left alone: the row is then a real constraint on it and must stay.
void substitute_objective(InstructionData* d, Matrix& a, std::vector<char>& rowQuad) {
  const int32_t n = a.n;
  const int32_t m = d->constraints.rowCount;
  const char* kind = d->constraints.kind;
  const VariableTable* v = &d->variables;
  double* objDense = d->objDense.items;
  double* rhs = d->rhs.items;

  // Entry positions by row (the structure does not change below).
  std::vector<int32_t> rowStart(static_cast<size_t>(m) + 1, 0);
  for (int32_t k = 0; k < a.count; ++k)
    if (a.row[k] >= 0 && a.row[k] < m) ++rowStart[a.row[k] + 1];
  for (int32_t r = 0; r < m; ++r) rowStart[r + 1] += rowStart[r];
  std::vector<int32_t> cursor(rowStart.begin(), rowStart.end() - 1);
  std::vector<int32_t> pos(static_cast<size_t>(rowStart[m]));
  std::vector<int32_t> col(pos.size());
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = a.begin(j); k < a.end(j); ++k) {
      const int32_t r = a.row[k];
      if (r < 0 || r >= m) continue;
      pos[cursor[r]] = k;
      col[cursor[r]++] = j;
    }

  // Columns that enter a quadratic term.
  std::vector<char> inQuad(static_cast<size_t>(n), 0);
  auto mark_quadratic_columns = [&] {
    std::fill(inQuad.begin(), inQuad.end(), 0);
    for (int32_t t = 0; t < d->qcCount; ++t) {
      if (d->qcValue.items[t] == 0.0) continue;
      for (int32_t c : {d->qcCol1.items[t], d->qcCol2.items[t]})
        if (c >= 0 && c < n) inQuad[c] = 1;
    }
  };
  mark_quadratic_columns();

  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 0; j < n; ++j) {
      const double c = objDense[j];
      if (c == 0.0 || inQuad[j] || v->types[j] != 'C') continue;
      if (v->lower[j] > -MODEL_NUMBER_INFINITY || v->upper[j] < MODEL_NUMBER_INFINITY) continue;
      int32_t found = -1;
      bool usable = true;
      for (int32_t k = a.begin(j); k < a.end(j) && usable; ++k) {
        const int32_t r = a.row[k];
        if (r < 0 || a.value[k] == 0.0) continue;
        if (kind[r] != 'E' || found >= 0 || std::fabs(a.value[k]) != 1.0) usable = false;
        found = k;
      }
      if (!usable || found < 0) continue;
      const int32_t r = a.row[found];
      const double coef = a.value[found];
      d->objConstant.items[0] += (rhs[r] / coef) * c;
      rhs[r] = 0.0;
      for (int32_t p = rowStart[r]; p < rowStart[r + 1]; ++p) {
        const int32_t k = pos[p];
        if (col[p] == j || a.value[k] == 0.0) continue;
        objDense[col[p]] += (a.value[k] / -coef) * c;
        a.value[k] = 0.0;
      }
      a.value[found] = 0.0;
      objDense[j] = 0.0;
      if (rowQuad[r]) {
        for (int32_t t = 0; t < d->qcCount; ++t) {
          if (d->qcRow.items[t] != r) continue;
          d->qcRow.items[t] = -1;
          d->qcValue.items[t] *= c / -coef;
        }
        rowQuad[r] = 0;
        mark_quadratic_columns();
      }
      changed = true;
    }
  }
}

// Merges terms of the same row and pair of columns (in either order) into
// the first of them; the others get the value 0.
void merge_duplicates(InstructionData* d) {
  const int32_t count = d->qcCount;
  int32_t* row = d->qcRow.items;
  int32_t* c1 = d->qcCol1.items;
  int32_t* c2 = d->qcCol2.items;
  double* value = d->qcValue.items;
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](int32_t t) {
    return std::make_tuple(row[t], std::min(c1[t], c2[t]), std::max(c1[t], c2[t]), t);
  };
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return key(x) < key(y); });
  for (size_t i = 0; i < order.size();) {
    const int32_t lead = order[i];
    size_t k = i + 1;
    for (; k < order.size(); ++k) {
      const int32_t t = order[k];
      if (std::get<0>(key(t)) != std::get<0>(key(lead)) ||
          std::get<1>(key(t)) != std::get<1>(key(lead)) ||
          std::get<2>(key(t)) != std::get<2>(key(lead)))
        break;
      value[lead] += value[t];
      value[t] = 0.0;
    }
    i = k;
  }
}

// Drops the zero terms, closing up in order, and puts the kept ones into the
// library's convention: a square term carries twice its coefficient.
void pack_terms(InstructionData* d) {
  int32_t at = 0;
  for (int32_t t = 0; t < d->qcCount; ++t) {
    const double v = d->qcValue.items[t];
    if (v == 0.0) continue;
    const int32_t c1 = d->qcCol1.items[t];
    const int32_t c2 = d->qcCol2.items[t];
    d->qcRow.items[at] = d->qcRow.items[t];
    d->qcCol1.items[at] = std::min(c1, c2);
    d->qcCol2.items[at] = std::max(c1, c2);
    d->qcValue.items[at] = c1 == c2 ? 2.0 * v : v;
    ++at;
  }
  d->qcCount = at;
}

// Removes the zero entries of the matrix, column by column in place.
void drop_zero_entries(Matrix& a, InstructionData* d) {
  int32_t at = 0;
  int32_t begin = 0;
  for (int32_t j = 0; j < a.n; ++j) {
    const int32_t end = a.start[j + 1];
    a.start[j] = at;
    for (int32_t k = begin; k < end; ++k) {
      if (a.value[k] == 0.0) continue;
      a.row[at] = a.row[k];
      a.value[at] = a.value[k];
      a.flag[at] = a.flag[k];
      ++at;
    }
    begin = end;
  }
  a.start[a.n] = at;
  a.count = at;
  d->conEntryCount = at;
}

}  // namespace

int loadnlp_collect_quadratic(QuorvModel* model, int32_t list, int32_t row) {
  InstructionData* d = model->instr;
  const int32_t termRow = list == LOADNLP_LIST_OBJECTIVE ? -1 : row;
  const int32_t constant = d->constantColumn;
  for (int32_t k = exec_quad(d, 0); k >= 0; k = d->chainNext.items[k]) {
    int32_t c1 = d->chainColumn.items[k];
    if (c1 == kFormConstant) c1 = constant;
    for (int32_t s = d->chainMark.items[k]; s >= 0; s = d->chainNext.items[s]) {
      int32_t c2 = d->chainColumn.items[s];
      if (c2 == kFormConstant) c2 = constant;
      if (append_term(d, termRow, c1, c2, d->chainCoef.items[s]) != QVERR_OK)
        return QVERR_NO_MEMORY;
    }
  }
  return QVERR_OK;
}

int loadnlp_quadratic_path(QuorvModel* model, bool substitute) {
  InstructionData* d = model->instr;
  const int32_t n = d->variables.count;
  const int32_t m = d->constraints.rowCount;
  const int32_t constant = n;
  Matrix a = matrix_of(d, n);

  // Rows (and the objective) whose form was collected are rebuilt from it:
  // the form is the whole row.
  std::vector<char> rowQuad(static_cast<size_t>(m), 0);
  bool objQuad = false;
  for (int32_t t = 0; t < d->qcCount; ++t) {
    const int32_t r = d->qcRow.items[t];
    if (r < 0)
      objQuad = true;
    else if (r < m)
      rowQuad[r] = 1;
    else
      return QVERR_INTERNAL;
  }
  if (objQuad) {
    std::fill(d->objDense.items, d->objDense.items + n, 0.0);
    d->objConstant.items[0] = 0.0;
  }
  for (int32_t r = 0; r < m; ++r)
    if (rowQuad[r]) d->rhs.items[r] = 0.0;
  for (int32_t k = 0; k < a.count; ++k)
    if (a.row[k] >= 0 && a.row[k] < m && rowQuad[a.row[k]]) a.value[k] = 0.0;

  // Terms with the constant factor are the rows' constants and linear
  // coefficients.
  for (int32_t t = 0; t < d->qcCount; ++t) {
    const int32_t r = d->qcRow.items[t];
    const int32_t c1 = d->qcCol1.items[t];
    const int32_t c2 = d->qcCol2.items[t];
    const double v = d->qcValue.items[t];
    if (c1 != constant && c2 != constant) continue;
    d->qcValue.items[t] = 0.0;
    if (c1 == constant && c2 == constant) {
      if (r < 0)
        d->objConstant.items[0] += v;
      else
        d->rhs.items[r] -= v;
      continue;
    }
    const int32_t j = c1 == constant ? c2 : c1;
    if (j < 0 || j >= n) return QVERR_INTERNAL;
    if (r < 0) {
      d->objDense.items[j] += v;
      continue;
    }
    // Every column of a row's form occurs in the row, so it has an entry.
    const int32_t k = a.find(r, j);
    if (k < 0) return QVERR_INTERNAL;
    a.value[k] += v;
  }

  if (substitute) substitute_objective(d, a, rowQuad);
  merge_duplicates(d);
  pack_terms(d);
  drop_zero_entries(a, d);
  return QVERR_OK;
}
