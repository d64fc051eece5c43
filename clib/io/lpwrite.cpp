// QVwriteQuorvFile and QVwriteDualQuorvFile over lpwrite_model: the
// objective, the rows with their labels, END, then the bound and type lines.
// Everything the text could not carry back is found before the file is
// made, so that a refused write leaves no file that reads as a smaller or
// different model.
#include "clib/io/lpwrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/env.h"
#include "clib/base/filerepl.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "clib/io/lpread.h"
#include "clib/io/model_file.h"
#include "quorv.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_label_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

std::string index_text(const char* format, int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, index);
  return buf;
}

// Why a text is not a column name the reader takes back as one, or null.
const char* column_name_fault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (!is_letter(name[0]) && name[0] != '_') return "does not begin with a letter or \"_\"";
  for (char c : name)
    if (!is_label_char(c) && c != '.') return "holds a character other than letters, digits, \"_\" and \".\"";
  if (lpread_keyword(name) != LpToken::Name) return "is a keyword";
  return nullptr;
}

const char* given_name(const QuorvModel* m, char* const* names, int32_t index) {
  if (names == nullptr || m->cutRowsAttached != 0) return nullptr;
  const char* name = names[index];
  return name != nullptr && *name != '\0' ? name : nullptr;
}

bool reads_back(const std::string& text, double value) {
  const char* first = text.data() + 1;  // past the sign
  const char* last = text.data() + text.size();
  if (last[-1] == '.') --last;
  double v = 0.0;
  const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != last) return false;
  if (text[0] == '-') v = -v;
  return v == value && std::signbit(v) == std::signbit(value);
}

class LpWriter {
 public:
  explicit LpWriter(QuorvModel* m) : m_(m) {}
  int run(const char* fileName);

 private:
  int refuse(const std::string& text) {
    modelfile_record_refusal(m_, text);
    return QVERR_NOT_SUPPORTED;
  }
  int check_content();
  int check_numbers();
  int prepare_names();
  void build_row_index();
  void choose_objective_columns();
  void write_objective();
  void write_rows();
  void write_bounds_and_types();
  void term(double value, int32_t j);

  QuorvModel* m_;
  std::vector<std::string> colNames_;
  std::vector<std::string> rowLabels_;
  std::vector<bool> labelled_;  // the row has a name of its own
  std::vector<int64_t> rowStart_;
  std::vector<int32_t> rowCols_;
  std::vector<double> rowVals_;
  std::vector<bool> inObjective_;
  std::string out_;
};

int LpWriter::check_content() {
  if (m_->numCols <= 0) return refuse("The model has no column; the objective needs a term.");
  if (m_->objConst != 0.0) return refuse("The objective constant has no form in Quorv text.");
  if (m_->numQcNonzeros > 0) return refuse("Quadratic terms have no form in Quorv text.");
  if (m_->numCones > 0) return refuse("Cones have no form in Quorv text.");
  if (m_->numNlpNonzeros > 0 || m_->numNlpObjNonzeros > 0)
    return refuse("Nonlinear terms have no form in Quorv text.");
  if (m_->numSets > 0) return refuse("Sets have no form in Quorv text.");
  if (m_->numSemiCont > 0) return refuse("Semicontinuous columns have no form in Quorv text.");
  return QVERR_OK;
}

int LpWriter::check_numbers() {
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const std::string col = "Column " + std::to_string(j) + " " + modelfile_shown_name(colNames_[j].c_str());
    if (!std::isfinite(m_->objCoef[j])) return refuse(col + " has a cost that is not a finite number.");
    if (!std::isfinite(m_->lower[j]) || !std::isfinite(m_->upper[j]))
      return refuse(col + " has a bound that is not a finite number.");
    const int32_t start = m_->colStart[j];
    const int32_t len = query_col_len(m_, j);
    for (int32_t p = start; p < start + len; ++p)
      if (!std::isfinite(m_->aValues[p]))
        return refuse(col + " has a coefficient that is not a finite number.");
    const char type = m_->colTypes != nullptr ? m_->colTypes[j] : 'C';
    // INT reads back as a binary column, which takes the bounds 0 and 1.
    if (type == 'B' && (m_->lower[j] != 0.0 || m_->upper[j] != 1.0))
      return refuse(col + " is binary with bounds other than 0 and 1.");
  }
  for (int32_t i = 0; i < m_->numRows; ++i)
    if (!std::isfinite(m_->rhs[i]))
      return refuse("Row " + std::to_string(i) + " has a right-hand side that is not a finite number.");
  return QVERR_OK;
}

// Column names must be name tokens that are no keyword; row labels are the
// names with blanks turned into "_", which must then be label text. Two
// columns or two rows written alike (the generated C%07d and R%07d
// included) would read back as one.
int LpWriter::prepare_names() {
  const int32_t n = m_->numCols;
  colNames_.resize(static_cast<size_t>(n));
  std::map<std::string, int32_t> seen;
  for (int32_t j = 0; j < n; ++j) {
    const char* given = given_name(m_, m_->colNames, j);
    colNames_[j] = given != nullptr ? given : index_text("C%07d", j);
    if (const char* fault = column_name_fault(colNames_[j]); fault != nullptr)
      return refuse("Column " + std::to_string(j) + " " + modelfile_shown_name(colNames_[j].c_str()) +
                    " " + fault + ".");
    const auto [at, fresh] = seen.emplace(colNames_[j], j);
    if (!fresh)
      return refuse("Columns " + std::to_string(at->second) + " and " + std::to_string(j) +
                    " are both written " + modelfile_shown_name(colNames_[j].c_str()) + ".");
  }
  const int32_t rows = m_->numRows;
  rowLabels_.resize(static_cast<size_t>(rows));
  labelled_.assign(static_cast<size_t>(rows), false);
  seen.clear();
  for (int32_t i = 0; i < rows; ++i) {
    const char* given = given_name(m_, m_->rowNames, i);
    if (given != nullptr) {
      std::string label = given;
      std::replace(label.begin(), label.end(), ' ', '_');
      if (!std::all_of(label.begin(), label.end(), is_label_char))
        return refuse("Row " + std::to_string(i) + " " + modelfile_shown_name(given) +
                      " has a name that is no row label.");
      rowLabels_[i] = std::move(label);
      labelled_[i] = true;
    } else {
      rowLabels_[i] = index_text("R%07d", i);
    }
    const auto [at, fresh] = seen.emplace(rowLabels_[i], i);
    if (!fresh)
      return refuse("Rows " + std::to_string(at->second) + " and " + std::to_string(i) +
                    " are both labelled " + modelfile_shown_name(rowLabels_[i].c_str()) + ".");
  }
  return QVERR_OK;
}

// The entries of each row in increasing column order.
void LpWriter::build_row_index() {
  const int32_t rows = m_->numRows;
  rowStart_.assign(static_cast<size_t>(rows) + 1, 0);
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const int32_t start = m_->colStart[j];
    for (int32_t p = start; p < start + query_col_len(m_, j); ++p) ++rowStart_[m_->rowIndex[p] + 1];
  }
  for (int32_t i = 0; i < rows; ++i) rowStart_[i + 1] += rowStart_[i];
  std::vector<int64_t> cursor(rowStart_.begin(), rowStart_.end() - 1);
  rowCols_.resize(static_cast<size_t>(rowStart_.back()));
  rowVals_.resize(static_cast<size_t>(rowStart_.back()));
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const int32_t start = m_->colStart[j];
    for (int32_t p = start; p < start + query_col_len(m_, j); ++p) {
      const int64_t at = cursor[m_->rowIndex[p]]++;
      rowCols_[at] = j;
      rowVals_[at] = m_->aValues[p];
    }
  }
}

// The reader numbers columns in the order it first meets them. The
// objective lists every column with a cost and every column in no row; a
// column with cost 0 goes in too (as +0.) where the rows alone would meet
// the columns out of their order.
void LpWriter::choose_objective_columns() {
  const int32_t n = m_->numCols;
  inObjective_.assign(static_cast<size_t>(n), false);
  int32_t last = -1;
  for (int32_t j = 0; j < n; ++j)
    if (m_->objCoef[j] != 0.0 || query_col_len(m_, j) == 0) {
      inObjective_[j] = true;
      last = j;
    }
  if (last < 0) last = 0;  // an objective needs a term
  for (int32_t j = 0; j <= last; ++j) inObjective_[j] = true;
  int32_t expected = last + 1;
  std::vector<bool> met(static_cast<size_t>(n), false);
  for (size_t p = 0; p < rowCols_.size(); ++p) {
    const int32_t c = rowCols_[p];
    if (inObjective_[c] || met[c]) continue;
    if (c != expected) {
      inObjective_.assign(static_cast<size_t>(n), true);
      return;
    }
    met[c] = true;
    ++expected;
  }
}

void LpWriter::term(double value, int32_t j) {
  out_ += "   ";
  out_ += lpwrite_number(value);
  out_ += ' ';
  out_ += colNames_[j];
  out_ += '\n';
}

void LpWriter::write_objective() {
  out_ += m_->objSense == -1 ? "MAXIMIZE\n" : "MINIMIZE\n";
  for (int32_t j = 0; j < m_->numCols; ++j)
    if (inObjective_[j]) term(m_->objCoef[j], j);
  out_ += "\nSUBJECT TO\n";
}

void LpWriter::write_rows() {
  for (int32_t i = 0; i < m_->numRows; ++i) {
    out_ += rowLabels_[i];
    out_ += labelled_[i] ? ")" : ")\n";
    for (int64_t p = rowStart_[i]; p < rowStart_[i + 1]; ++p) term(rowVals_[p], rowCols_[p]);
    const char type = m_->rowTypes[i];
    out_ += "   ";
    out_ += type == 'L' ? '<' : type == 'E' ? '=' : '>';
    out_ += ' ';
    out_ += lpwrite_number(m_->rhs[i]);
    out_ += " \n";
  }
  out_ += "\nEND\n";
}

void LpWriter::write_bounds_and_types() {
  const double inf = m_->env != nullptr ? m_->env->infinity : MODEL_NUMBER_INFINITY;
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const double l = m_->lower[j];
    const double u = m_->upper[j];
    const std::string& name = colNames_[j];
    if (l == -inf && u == inf) {
      out_ += "FREE ";
      if (name.size() < 8) out_.append(8 - name.size(), ' ');
      out_ += name;
      out_ += '\n';
      continue;
    }
    if (l != 0.0) {
      out_ += "SLB   ";
      if (name.size() < 8) out_.append(8 - name.size(), ' ');
      out_ += name;
      out_ += ' ';
      // A lower bound at or below minus the infinity is written as that.
      out_ += lpwrite_number(std::max(l, -MODEL_NUMBER_INFINITY));
      out_ += '\n';
    }
    // Upper bounds from the infinity on are no bound for the reader and get
    // no line.
    if (u < MODEL_NUMBER_INFINITY) {
      out_ += "SUB   ";
      out_ += name;
      out_ += ' ';
      out_ += lpwrite_number(u);
      out_ += '\n';
    }
  }
  if (m_->colTypes == nullptr) return;
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const char type = m_->colTypes[j];
    if (type != 'I' && type != 'B') continue;
    const bool binary = type == 'B' || (m_->lower[j] == 0.0 && m_->upper[j] == 1.0);
    out_ += binary ? "INT  " : "GIN  ";
    if (colNames_[j].size() < 8) out_.append(8 - colNames_[j].size(), ' ');
    out_ += colNames_[j];
    out_ += '\n';
  }
}

int LpWriter::run(const char* fileName) {
  if (m_->objSense != 1 && m_->objSense != -1) return QVERR_OBJSENSE;
  for (int32_t i = 0; i < m_->numRows; ++i) {
    const char t = m_->rowTypes[i];
    if (t != 'L' && t != 'E' && t != 'G') return QVERR_CONSTRAINT_TYPE;
  }
  int rc = check_content();
  if (rc == QVERR_OK) rc = prepare_names();
  if (rc == QVERR_OK) rc = check_numbers();
  if (rc != QVERR_OK) return rc;
  build_row_index();
  choose_objective_columns();

  ReplacedFile file;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;
  // The text goes out in fragments, so that a large model needs no second
  // copy of itself.
  auto flush = [&](bool always) {
    if (!always && out_.size() < (1u << 20)) return;
    file.write(out_);
    out_.clear();
  };
  write_objective();
  flush(false);
  write_rows();
  flush(false);
  write_bounds_and_types();
  flush(true);
  return file.commit() ? QVERR_OK : QVERR_FILE_OPEN;
}

}  // namespace

std::string lpwrite_number(double value) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 16);
  std::string text(buf, r.ptr);
  if (text[0] != '-') text.insert(text.begin(), '+');
  text.erase(text.find_last_not_of('0') + 1);
  if (reads_back(text, value)) return text;
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  text.assign(buf, r.ptr);
  if (text[0] != '-') text.insert(text.begin(), '+');
  if (text.find('.') == std::string::npos) text += '.';
  return text;
}

int lpwrite_model(QuorvModel* model, const char* fileName) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState != QV_STATUS_LOADED) return QVERR_NOT_LOADED;
  if (query_blocked(model)) return QVERR_NOT_AVAILABLE;
  modelfile_clear_error(model);
  LpWriter writer(model);
  return writer.run(fileName);
}

extern "C" {

QV_API int QVwriteQuorvFile(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] { return lpwrite_model(pModel, pszFname); });
}

QV_API int QVwriteDualQuorvFile(QuorvModel* pModel, const char* pszFname, int nObjSense) {
  return api_guarded([&] {
    const int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (nObjSense != 1 && nObjSense != -1) return static_cast<int>(QVERR_OBJSENSE);
    int code = QVERR_OK;
    QuorvModel* dual = QVcreateModel(pModel->env, &code);
    if (dual == nullptr) return code != QVERR_OK ? code : static_cast<int>(QVERR_NO_MEMORY);
    int result = QVgetDualModel(pModel, dual);
    // The dual is written as a problem of the sense asked; where that is not
    // its own sense the objective is negated with it, so that the file's
    // optimum is the dual's (negated).
    if (result == QVERR_OK && dual->objSense != nObjSense) {
      for (int32_t j = 0; j < dual->numCols; ++j) dual->objCoef[j] = -dual->objCoef[j];
      dual->objConst = -dual->objConst;
      dual->objSense = nObjSense;
    }
    if (result == QVERR_OK) result = lpwrite_model(dual, pszFname);
    // The refusal belongs to the caller's model.
    if (result == QVERR_NOT_SUPPORTED && dual->fileErrText != nullptr)
      modelfile_record_refusal(pModel, dual->fileErrText);
    (void)QVdeleteModel(&dual);
    return result;
  });
}

}  // extern "C"
