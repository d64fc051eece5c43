// Basis files 2 and 3, written for QVwriteBasis: the basis matrix as an MPS
// model in the fixed layout, and one line per column and row with its basis
// status word.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "clib/base/basis_io.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mps_write.h"
#include "clib/base/api_guard.h"

namespace {

constexpr int32_t kLayout = MPS_LAYOUT_FIXED;

// Format 3: the name field is the longest name, at least this wide, plus 5;
// the status word is right-aligned in 22 columns.
constexpr size_t kMinNameWidth = 8;
constexpr size_t kNameWidthExtra = 5;
constexpr size_t kStatusWidth = 22;

std::string index_text(const char* format, int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, index);
  return buf;
}

bool is_basic(int32_t status) { return status >= 0; }

// The basis matrix: every basic column with its objective entry and matrix
// entries, one artificial column per basic row, all of them free.
int write_basis_as_mps(QuorvModel* m, const char* fileName) {
  if (m == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  // Every name must fit its field before anything is written.
  std::string objName;
  int rc = mpswrite_objective_name(m, kLayout, &objName);
  std::vector<std::string> rowNames(static_cast<size_t>(m->numRows));
  for (int32_t i = 0; rc == QVERR_OK && i < m->numRows; ++i)
    rc = mpswrite_row_name(m, i, kLayout, &rowNames[i]);
  std::vector<std::string> colNames(static_cast<size_t>(m->numCols));
  for (int32_t j = 0; rc == QVERR_OK && j < m->numCols; ++j)
    rc = mpswrite_col_name(m, j, kLayout, &colNames[j]);
  if (rc != QVERR_OK) return rc;

  MpsTextFile file;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;
  file.line(mpswrite_name_line(m, kLayout));
  file.line("ROWS");
  file.line(" N  " + objName);
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char type = m->rowTypes[i];
    if (type != 'L' && type != 'R' && type != 'E' && type != 'G') return QVERR_INCONSISTENT;
    file.line(" E  " + rowNames[i]);
  }
  const LpSolution* sol = m->sol;
  if (sol == nullptr || sol->basicStatus == QV_STATUS_UNLOADED ||
      (m->numCols > 0 && sol->colBasis == nullptr) || (m->numRows > 0 && sol->rowBasis == nullptr))
    return QVERR_INCONSISTENT;

  auto field = [](const std::string& name) { return mpswrite_name_field(name, kLayout); };
  auto value = [](double v) { return mpswrite_value(v, kLayout); };
  file.line("COLUMNS");
  for (int32_t j = 0; j < m->numCols; ++j) {
    if (!is_basic(sol->colBasis[j])) continue;
    const std::string col = field(colNames[j]);
    const int32_t start = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - start;
    // A column line needs a row and a value to be read back, so a column
    // without entries carries its objective entry even when that is 0.
    if (m->objCoef[j] != 0.0 || len == 0)
      file.line("    " + col + "  " + field(objName) + "  " + value(m->objCoef[j]));
    int32_t p = 0;
    for (; p + 1 < len; p += 2) {
      const int32_t a = start + p;
      file.line("    " + col + "  " + field(rowNames[m->rowIndex[a]]) + "  " +
                value(m->aValues[a]) + "   " + field(rowNames[m->rowIndex[a + 1]]) + "  " +
                value(m->aValues[a + 1]));
    }
    if (p < len) {
      const int32_t a = start + p;
      file.line("    " + col + "  " + field(rowNames[m->rowIndex[a]]) + "  " +
                value(m->aValues[a]));
    }
  }
  std::vector<std::string> artificials;
  for (int32_t i = 0; i < m->numRows; ++i) {
    if (!is_basic(sol->rowBasis[i])) continue;
    std::string name;
    rc = mpswrite_name_text(index_text("A%07d", i).c_str(), kLayout, &name);
    if (rc != QVERR_OK) return rc;
    file.line("    " + field(name) + "  " + field(rowNames[i]) + "  " + value(1.0));
    artificials.push_back(std::move(name));
  }
  file.line("RHS");
  file.line("BOUNDS");
  for (int32_t j = 0; j < m->numCols; ++j)
    if (is_basic(sol->colBasis[j])) file.line(" FR BND1      " + colNames[j]);
  for (const std::string& name : artificials) file.line(" FR BND1      " + name);
  file.line("ENDATA");
  return file.close();
}

// The status word of a column or row; null for a status that has none.
const char* status_word(int32_t status) {
  if (status >= 0) return "QV_BASTYPE_BAS ";
  switch (status) {
    case QV_BASTYPE_ATLO:
      return "QV_BASTYPE_ATLO";
    case QV_BASTYPE_ATUP:
      return "QV_BASTYPE_ATUP";
    case QV_BASTYPE_FNUL:
      return "QV_BASTYPE_FNUL";
    case QV_BASTYPE_SBAS:
      return "QV_BASTYPE_SBAS";
    default:
      return nullptr;
  }
}

std::string status_line(const std::string& name, size_t width, const char* word) {
  std::string line = "  " + name;
  if (name.size() < width) line.append(width - name.size(), ' ');
  line += "    ";
  const size_t len = std::strlen(word);
  if (len < kStatusWidth) line.append(kStatusWidth - len, ' ');
  return line + word;
}

size_t longest_name(char* const* names, int32_t count) {
  size_t longest = 0;
  if (names == nullptr) return 0;
  for (int32_t k = 0; k < count; ++k)
    if (names[k] != nullptr) longest = std::max(longest, std::strlen(names[k]));
  return longest;
}

// One line per column, then one per row: the name and the status word.
int write_basis_as_text(QuorvModel* m, const char* fileName) {
  if (m == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  const LpSolution* sol = m->sol;
  if (sol == nullptr || sol->basicStatus == QV_STATUS_UNLOADED ||
      (m->numCols > 0 && sol->colBasis == nullptr) || (m->numRows > 0 && sol->rowBasis == nullptr))
    return QVERR_NOT_AVAILABLE;
  int cols = 0, rows = 0, qcNonzeros = 0, coneNonzeros = 0, nlpNonzeros = 0, nlpObjNonzeros = 0;
  int count = 0;
  if (QVgetDimensions(m, &cols, &rows, nullptr, nullptr, &qcNonzeros, &coneNonzeros, &nlpNonzeros,
                      &nlpObjNonzeros, nullptr, nullptr, nullptr) != QVERR_OK ||
      QVgetInfo(m, QV_IINFO_NUM_CONT, &count) != QVERR_OK ||
      QVgetInfo(m, QV_IINFO_NUM_BIN, &count) != QVERR_OK ||
      QVgetInfo(m, QV_IINFO_NUM_INT, &count) != QVERR_OK)
    return QVERR_INTERNAL;
  if (qcNonzeros > 0 || coneNonzeros > 0 || nlpNonzeros > 0 || nlpObjNonzeros > 0)
    return QVERR_INTERNAL;
  // A status without a word of its own cannot be written; such a basis is
  // refused before the file is made.
  for (int32_t j = 0; j < cols; ++j)
    if (status_word(sol->colBasis[j]) == nullptr) return QVERR_INCONSISTENT;
  for (int32_t i = 0; i < rows; ++i)
    if (status_word(sol->rowBasis[i]) == nullptr) return QVERR_INCONSISTENT;

  // The names as the name queries give them; a buffer for the longest.
  const size_t longest = std::max(longest_name(m->colNames, cols), longest_name(m->rowNames, rows));
  std::vector<char> buf(longest + 1);
  std::vector<std::string> colNames(static_cast<size_t>(cols));
  std::vector<std::string> rowNames(static_cast<size_t>(rows));
  size_t width = 0;
  for (int32_t j = 0; j < cols; ++j) {
    if (QVgetVariableNamej(m, j, buf.data()) == QVERR_OK) {
      colNames[j] = buf.data();
      width = std::max(width, colNames[j].size());
    } else {
      colNames[j] = index_text("  C%-7d", j + 1);
    }
  }
  for (int32_t i = 0; i < rows; ++i) {
    if (QVgetConstraintNamei(m, i, buf.data()) == QVERR_OK) {
      rowNames[i] = buf.data();
      width = std::max(width, rowNames[i].size());
    } else {
      rowNames[i] = index_text("R%-7d", i + 2);
    }
  }
  width = std::max(width, kMinNameWidth) + kNameWidthExtra;

  MpsTextFile file;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;
  for (int32_t j = 0; j < cols; ++j)
    file.line(status_line(colNames[j], width, status_word(sol->colBasis[j])));
  for (int32_t i = 0; i < rows; ++i)
    file.line(status_line(rowNames[i], width, status_word(sol->rowBasis[i])));
  return file.close();
}

}  // namespace

int mpswrite_basis_as_mps(QuorvModel* model, const char* fileName) {
  return api_guarded([&] { return write_basis_as_mps(model, fileName); });
}

int mpswrite_basis_as_text(QuorvModel* model, const char* fileName) {
  return api_guarded([&] { return write_basis_as_text(model, fileName); });
}
