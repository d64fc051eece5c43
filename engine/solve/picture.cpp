// The picture of the generated coefficient matrix (PICTURE, @PIC): one line
// per row, a two-character cell per variable whose character tells the
// sign and order of magnitude of the coefficient, and the row's relation
// and right-hand side at the right edge; drawn in panels of columns that
// fit the line width. Also the packed names of the library's rows and
// columns and the row lists of the column-wise matrix copy.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "generate/genlayout.h"
#include "generate/matrix.h"
#include "shell/engine.h"
#include "solve/picture.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

// Upper bounds of the magnitude classes and their letters; a magnitude at
// or above the last bound is 'G'.
constexpr double kClassBound[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
constexpr char kClassLetter[] = "ZYXWVUTABCDEF";

// A work-array block of `count` elements (at least one).
bool sizedBlock(TlvContext &t, int32_t type, int32_t &handle, int32_t count) {
  int32_t n = std::max(count, 1), status = 0;
  setblk(type, n, t.work, t.blocks, handle, status);
  return status == 0;
}

std::string withoutBlanks(const std::string &name) {
  std::string out;
  for (char c : name)
    if (c != ' ') out.push_back(c);
  return out;
}

std::string packedName(const TlvContext &t, int32_t chars, int32_t ends, int32_t k) {
  const int32_t from = k > 1 ? layout::intOf(t, ends, k - 1) : 0;
  const int32_t to = layout::intOf(t, ends, k);
  if (to <= from) return {};
  return std::string(CharBlock(t.work, t.blocks, chars).data() + from, static_cast<std::size_t>(to - from));
}

}  // namespace

int32_t modelRowOfLibraryRow(const TlvContext &t, int32_t libraryRow) {
  const int32_t p = t.fixedVarCount + (objectiveRowOf(t) != 0 ? 1 : 0) + libraryRow + 1;
  return p <= genRowTotal(t) ? rowAtPosition(t, p) : p;
}

int32_t modelVarOfLibraryColumn(const TlvContext &t, int32_t column) {
  if (column < t.explicitVarCount) return varAtPosition(t, t.fixedVarCount + column + 1);
  return totalVarCount(t) + column - t.explicitVarCount + 1;
}

std::string engineRowName(TlvContext &t, int32_t row, int32_t room) {
  if (row == 1) return objectiveRowOf(t) != 0 ? RDX2NH(t, objectiveRowOf(t), room) : std::string();
  return RDX2NH(t, modelRowOfLibraryRow(t, row - 2), room);
}

char PICCOEF(double value) {
  const double m = std::fabs(value);
  if (m >= 1.0 && m <= 9.0 && m == std::floor(m)) return static_cast<char>('0' + static_cast<int>(m));
  for (int32_t k = 0; k < 13; ++k)
    if (m < kClassBound[k]) return kClassLetter[k];
  return 'G';
}

void GETNOPT(TlvContext &t, int32_t which, int32_t &chars, int32_t &ends, int32_t &count,
             int32_t &longest, int32_t &failed) {
  count = which == 1 ? t.genVarCount : t.genRowCount;
  longest = 0;
  failed = 0;
  int32_t capacity = 1024, used = 0;
  if (!sizedBlock(t, kTypeInt, ends, count) || !sizedBlock(t, kTypeChar, chars, capacity)) {
    failed = 1;
    return;
  }
  for (int32_t k = 1; k <= count; ++k) {
    const std::string name = withoutBlanks(
        which == 1 ? VDX2NH(t, modelVarOfLibraryColumn(t, k - 1), t.opt.LINLEN) : engineRowName(t, k, t.opt.LINLEN));
    const int32_t n = static_cast<int32_t>(name.size());
    if (used + n > capacity) {
      capacity = 2 * capacity + 1024;
      if (!sizedBlock(t, kTypeChar, chars, capacity)) {
        failed = 1;
        return;
      }
    }
    std::copy(name.begin(), name.end(), CharBlock(t.work, t.blocks, chars).data() + used);
    used += n;
    IntBlock(t.work, t.blocks, ends).put(k, used);
    longest = std::max(longest, n);
  }
  sizedBlock(t, kTypeChar, chars, used);
}

void GETROWLISTS(TlvContext &t, int32_t &starts, int32_t &entries, int32_t &columns, int32_t &failed) {
  const ModelStore &m = t.model;
  const int32_t rows = t.genRowCount, nonzeros = t.matrixNonzeros;
  failed = 0;
  if (nonzeros <= 0) return;
  if (!sizedBlock(t, kTypeInt, starts, rows + 1) || !sizedBlock(t, kTypeInt, entries, nonzeros) ||
      !sizedBlock(t, kTypeInt, columns, nonzeros)) {
    rlsblk(t.blocks, starts);
    rlsblk(t.blocks, entries);
    rlsblk(t.blocks, columns);
    failed = 1;
    return;
  }
  IntBlock start(t.work, t.blocks, starts), entry(t.work, t.blocks, entries), column(t.work, t.blocks, columns);
  for (int32_t r = 1; r <= rows + 1; ++r) start.put(r, 0);
  auto rowOf = [&](int32_t k) { return std::abs(layout::intOf(t, matrixRowCodes(m), k)); };
  for (int32_t k = 1; k <= nonzeros; ++k) {
    const int32_t r = rowOf(k);
    if (r >= 1 && r <= rows) start.put(r, start.get(r) + 1);
  }
  // Counts become starts; each row then fills from its start in column order.
  int32_t next = 1;
  for (int32_t r = 1; r <= rows + 1; ++r) {
    const int32_t c = start.get(r);
    start.put(r, next);
    next += c;
  }
  std::vector<int32_t> fill(static_cast<std::size_t>(rows) + 1);
  for (int32_t r = 1; r <= rows; ++r) fill[std::size_t(r)] = start.get(r);
  for (int32_t j = 1; j <= t.genVarCount; ++j) {
    for (int32_t k = layout::intOf(t, matrixColStart(m), j); k < layout::intOf(t, matrixColStart(m), j + 1); ++k) {
      const int32_t r = rowOf(k);
      if (r < 1 || r > rows) continue;
      const int32_t slot = fill[std::size_t(r)]++;
      entry.put(slot, k);
      column.put(slot, j);
    }
  }
}

void DOPIC(TlvContext &t) {
  const ModelStore &m = t.model;
  int32_t colChars = 0, colEnds = 0, rowChars = 0, rowEnds = 0, starts = 0, entries = 0, columns = 0;
  int32_t cols = 0, colLongest = 0, rows = 0, rowLongest = 0, failed = 0;
  GETNOPT(t, 1, colChars, colEnds, cols, colLongest, failed);
  if (failed == 0) GETNOPT(t, 0, rowChars, rowEnds, rows, rowLongest, failed);
  if (failed == 0) GETROWLISTS(t, starts, entries, columns, failed);
  auto release = [&] {
    for (int32_t *h : {&colChars, &colEnds, &rowChars, &rowEnds, &starts, &entries, &columns})
      rlsblk(t.blocks, *h);
  };
  if (failed != 0) {
    release();
    ERRMSH(t, 0);
    return;
  }
  const int32_t linlen = t.opt.LINLEN;
  const int32_t w = std::min(rowLongest, linlen / 2);
  const int32_t prefix = w + 3;
  const int32_t shownRows = t.genRowCount - t.extraVarCount;
  const bool maximise = layout::intOf(t, matrixRowSense(m), 1) == -1;
  std::vector<std::string> colNames(static_cast<std::size_t>(cols) + 1);
  for (int32_t j = 1; j <= cols; ++j) colNames[std::size_t(j)] = packedName(t, colChars, colEnds, j);

  const int32_t perPanel = std::max(1, (linlen - prefix) / 2);
  for (int32_t first = 1; first <= cols || (first == 1 && cols == 0);) {
    int32_t k = std::min(perPanel, cols - first + 1);
    bool last = first + k - 1 >= cols;
    // The relation and right-hand side need four more characters.
    if (last && prefix + 2 * k + 4 > linlen && k > 2) {
      k -= 2;
      last = false;
    }
    const int32_t end = first + k - 1;
    BLANKL(t, t.currentOutput, 1);
    for (int32_t i = 1; i <= colLongest; ++i) {
      std::string line(static_cast<std::size_t>(prefix + 2 * k), ' ');
      for (int32_t j = first; j <= end; ++j) {
        const std::string &name = colNames[std::size_t(j)];
        const int32_t at = i - (colLongest - static_cast<int32_t>(name.size()));
        if (at >= 1) line[std::size_t(prefix + 2 * (j - first))] = name[std::size_t(at - 1)];
      }
      LPRINT(t, t.currentOutput, " " + line);
    }
    BLANKL(t, t.currentOutput, 1);
    for (int32_t r = 1; r <= shownRows; ++r) {
      std::string line = rightJustified(packedName(t, rowChars, rowEnds, r).substr(0, std::size_t(w)), w) + ": ";
      std::string cells(static_cast<std::size_t>(2 * k + 1), ' ');
      const int32_t step = r % 3 == 0 ? 3 : 6;
      for (int32_t i = step; i <= 2 * k; i += step) cells[std::size_t(i)] = '\'';
      const int32_t from = layout::intOf(t, starts, r), to = layout::intOf(t, starts, r + 1);
      for (int32_t s = from; starts > 0 && s < to; ++s) {
        const int32_t j = layout::intOf(t, columns, s);
        if (j < first || j > end) continue;
        const int32_t e = layout::intOf(t, entries, s);
        double value = layout::realOf(t, matrixValues(m), e);
        if (r == 1 && maximise) value = -value;
        const std::size_t at = std::size_t(2 * (j - first) + 1);
        if (layout::intOf(t, matrixRowCodes(m), e) < 0) {
          cells[at] = '?';
        } else {
          cells[at] = PICCOEF(value);
          if (value < 0) cells[at - 1] = '-';
        }
      }
      line += cells;
      if (last) {
        const int32_t type = layout::intOf(t, matrixRowSense(m), r);
        if (r == 1) {
          line += type == -1 ? " MAX" : " MIN";
        } else {
          const double rhs = layout::realOf(t, matrixRhs(m), r);
          line += ' ';
          line += type == 0 ? '=' : type == 1 ? '<' : type == -1 ? '>' : ' ';
          line += rhs < 0 ? '-' : ' ';
          line += rhs == 0.0 ? '0' : PICCOEF(rhs);
        }
      }
      LPRINT(t, t.currentOutput, " " + line);
    }
    first = end + 1;
    if (cols == 0) break;
  }
  BLANKL(t, t.currentOutput, 1);
  PRINTB();
  release();
}

}  // namespace telvar
