// QVwriteMPIFile: the variables, then every objective and constraint with
// its instruction list, one instruction per line. The whole model is walked
// once to find what the reader would take back otherwise (names and strings
// it would split, read as sections or headers, or confuse; numbers that are
// not finite) before the file is made, then once more to write it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/filerepl.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "clib/io/model_file.h"
#include "clib/io/mpi_file.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// A name longer than a line may hold (a code without a text of its own).
constexpr int kNameTooLong = 2057;

std::string index_text(const char* format, int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, index);
  return buf;
}

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string right(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "%.<digits>g", whatever the locale.
std::string g_text(double value, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

// An objective's number: 16 digits when they read back as the same double,
// else 17, which always do.
std::string objective_number(double value) {
  std::string text = g_text(value, 16);
  double back = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back == value ? text : g_text(value, 17);
}

bool has_blank(const std::string& text) {
  return text.find_first_of(" \t\r\n") != std::string::npos;
}

std::string folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

class MpiWriter {
 public:
  explicit MpiWriter(QuorvModel* m) : m_(m), d_(m->instr) {}
  int run(const char* fileName);

 private:
  int refuse(const std::string& text) {
    modelfile_record_refusal(m_, text);
    return QVERR_NOT_SUPPORTED;
  }
  int prepare_kind(const char* kind, char* const* given, int32_t have, int32_t count,
                   const char* format, size_t width, bool row, std::string (*key)(std::string),
                   std::vector<std::string>* out);
  int prepare_names();
  int check_variables();
  int number_value(int32_t operand, double* value) const;
  const char* string_text(int32_t operand) const;
  int list(const CodeBuffer& b, int32_t r, bool objective, bool write);
  void line(const std::string& text) {
    out_ += text;
    out_ += '\n';
  }

  QuorvModel* m_;
  InstructionData* d_;
  bool named_ = false;  // the variable header for names
  std::vector<std::string> colNames_;  // as written (defaults padded)
  std::vector<std::string> rowNames_;
  std::string out_;
};

// Why the reader would not take a name back as one word of its line, or
// null: it holds a blank, begins like a comment line, or begins like a
// section line (and for a row, is the instruction EP_PUSH_VAR).
const char* name_fault(const std::string& name, bool row) {
  if (has_blank(name)) return "holds a blank";
  if (name[0] == '*' || name[0] == '%' || name[0] == '!') return "begins like a comment line";
  if (mpi_word_starts_section(name) || (row && name == "EP_PUSH_VAR"))
    return "reads as a section or an instruction";
  return nullptr;
}

// The names of one kind as the file carries them: the model's own where
// QV_IPARAM_USE_NAMEDATA is set and the name is not empty, else the default
// (padded to `width`). Two names that `key` makes equal are refused.
int MpiWriter::prepare_kind(const char* kind, char* const* given, int32_t have, int32_t count,
                            const char* format, size_t width, bool row,
                            std::string (*key)(std::string), std::vector<std::string>* out) {
  const bool use = m_->useNameData != 0;
  std::map<std::string, int32_t> seen;
  out->resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const char* own = use && given != nullptr && k < have ? given[k] : nullptr;
    const bool named = own != nullptr && *own != '\0';
    std::string name = named ? own : index_text(format, k);
    if (name.size() > MPI_NAME_CAP) return kNameTooLong;
    if (const char* fault = name_fault(name, row); fault != nullptr)
      return refuse(std::string(kind) + " " + std::to_string(k) + " " +
                    modelfile_shown_name(name.c_str()) + " " + fault + ".");
    const auto [at, fresh] = seen.emplace(key(name), k);
    if (!fresh)
      return refuse(std::string(kind) + "s " + std::to_string(at->second) + " and " +
                    std::to_string(k) + " have names that the reader takes as one.");
    (*out)[k] = named ? name : padded(name, width);
  }
  return QVERR_OK;
}

// Column names are told apart without regard to case (as EP_PUSH_VAR finds
// them), row names as they are.
int MpiWriter::prepare_names() {
  named_ = m_->useNameData != 0 && m_->colNames != nullptr && m_->numCols > 0 &&
           m_->colNames[0] != nullptr;
  const int rc = prepare_kind("Column", m_->colNames, m_->numCols, d_->variables.count, "X%07d",
                              12, false, folded, &colNames_);
  if (rc != QVERR_OK) return rc;
  return prepare_kind("Row", m_->rowNames, m_->numRows, d_->constraints.rowCount, "R%07d", 10,
                      true, [](std::string s) { return s; }, &rowNames_);
}

int MpiWriter::check_variables() {
  const int32_t nv = d_->variables.count;
  if (m_->lower == nullptr || m_->upper == nullptr || nv > m_->numCols) return QVERR_MPI_FILE;
  for (int32_t j = 0; j < nv; ++j) {
    const double start = m_->startPoint != nullptr ? m_->startPoint[j] : 0.0;
    if (!std::isfinite(m_->lower[j]) || !std::isfinite(m_->upper[j]) || !std::isfinite(start))
      return refuse("Column " + std::to_string(j) + " has a bound or start value that is not a finite number.");
  }
  return QVERR_OK;
}

// The value of a number operand; 2008 for an operand outside the table and
// the reserved codes the file carries.
int MpiWriter::number_value(int32_t operand, double* value) const {
  if (operand >= 0) {
    if (operand >= d_->numbers.count || d_->numbers.values == nullptr) return QVERR_MPI_FILE;
    *value = d_->numbers.values[operand];
  } else if (operand == -1 || operand == -2 || operand == -3 || operand == -5) {
    *value = d_->linConstants.value[-operand - 1];
  } else if (operand == -6) {
    *value = 1.0;
  } else if (operand == -7) {
    *value = -1.0;
  } else if (operand == -8) {
    *value = 0.0;
  } else {
    return QVERR_MPI_FILE;
  }
  return QVERR_OK;
}

// The text of a string operand, through the list's index map once it is
// built; null when the list does not hold it.
const char* MpiWriter::string_text(int32_t operand) const {
  const StringList& s = d_->strings;
  if (operand < 0 || operand >= s.count || s.entries == nullptr) return nullptr;
  const int32_t at = m_->stringState == 1 && s.ranks != nullptr ? s.ranks[operand] : operand;
  if (at < 0 || at >= s.count) return nullptr;
  return s.entries[at].text;
}

// Walks one list: checks it (write false) or writes it (write true).
int MpiWriter::list(const CodeBuffer& b, int32_t r, bool objective, bool write) {
  const int32_t* w = b.words;
  const int32_t end = b.end[r];
  char name[32];
  const std::string where = (objective ? "The objective's list" : "Row " + std::to_string(r) + "'s list");
  auto number = [&](int32_t operand, std::string* text) {
    double v = 0.0;
    if (number_value(operand, &v) != QVERR_OK) return static_cast<int>(QVERR_MPI_FILE);
    if (!std::isfinite(v)) return refuse(where + " pushes a number that is not finite.");
    *text = objective ? objective_number(v) : g_text(v, 20);
    return static_cast<int>(QVERR_OK);
  };
  auto string = [&](int32_t operand, bool single, std::string* text) {
    const char* t = string_text(operand);
    if (t == nullptr) return static_cast<int>(QVERR_MPI_FILE);
    text->assign(t);
    if (text->empty() || has_blank(*text))
      return refuse(where + " pushes a string that is empty or holds a blank.");
    if (single && (mpi_word_is_sense(*text) || mpi_word_is_row_type(*text)))
      return refuse(where + " pushes the string " + modelfile_shown_name(t) +
                    ", which reads as a header.");
    return static_cast<int>(QVERR_OK);
  };
  auto column = [&](int32_t operand, std::string* text) {
    if (operand < 0 || operand >= d_->variables.count) return static_cast<int>(QVERR_MPI_FILE);
    *text = colNames_[operand];
    return static_cast<int>(QVERR_OK);
  };
  for (int32_t p = b.start[r]; p < end; ++p) {
    const int32_t op = w[p];
    mpiread_opcode_name(op, name);
    const std::string head = "    " + padded(name, 12);
    std::string text;
    int rc = QVERR_OK;
    switch (op) {
      case EP_PUSH_NUM:
        if (p + 1 >= end) return QVERR_MPI_FILE;
        rc = number(w[++p], &text);
        if (rc == QVERR_OK && write) line(head + "      " + text + " ");
        break;
      case EP_PUSH_VAR:
        if (p + 1 >= end) return QVERR_MPI_FILE;
        rc = column(w[++p], &text);
        if (rc == QVERR_OK && write) line(head + " " + text);
        break;
      case EP_PUSH_STR:
        if (p + 1 >= end) return QVERR_MPI_FILE;
        rc = string(w[++p], true, &text);
        if (rc == QVERR_OK && write) line(head + " " + text);
        break;
      case EP_VPUSH_NUM:
      case EP_VPUSH_VAR:
      case EP_VPUSH_STR: {
        if (p + 1 >= end) return QVERR_MPI_FILE;
        const int32_t n = w[++p];
        if (n < 1 || p + n >= end) return QVERR_MPI_FILE;
        if (write) line(head + " " + right(std::to_string(n), 12));
        for (int32_t k = 0; k < n && rc == QVERR_OK; ++k) {
          const int32_t operand = w[++p];
          if (op == EP_VPUSH_NUM) {
            double v = 0.0;
            if (number_value(operand, &v) != QVERR_OK) return QVERR_MPI_FILE;
            if (!std::isfinite(v)) return refuse(where + " pushes a number that is not finite.");
            if (write) line("      " + g_text(v, 20) + " ");
          } else if (op == EP_VPUSH_VAR) {
            rc = column(operand, &text);
            if (rc == QVERR_OK && write) line("  " + text);
          } else {
            rc = string(operand, false, &text);
            if (rc == QVERR_OK && write) line("    " + text);
          }
        }
        break;
      }
      case EP_SUMPROD:
      case EP_VLOOKUP:
        if (p + 2 >= end) return QVERR_MPI_FILE;
        if (write) line(head + " " + right(std::to_string(w[p + 1]), 12) + " " + right(std::to_string(w[p + 2]), 12));
        p += 2;
        break;
      case EP_USER:
      case EP_SUM:
      case EP_AVG:
      case EP_MIN:
      case EP_MAX:
      case EP_NPV:
      case EP_VAND:
      case EP_VOR:
      case EP_MULTINV:
      case EP_USRCOD:
      case EP_SUMIF:
      case EP_VMULT:
        if (p + 1 >= end) return QVERR_MPI_FILE;
        if (write) line(head + " " + right(std::to_string(w[p + 1]), 12));
        ++p;
        break;
      default:
        // A word without a name (EP_NO_OP): a blank line in an objective,
        // which the reader skips, and nothing in a constraint.
        if (write && (name[0] != '\0' || objective)) line(head);
        break;
    }
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

int MpiWriter::run(const char* fileName) {
  int rc = prepare_names();
  if (rc == QVERR_OK) rc = check_variables();
  for (int32_t r = 0; rc == QVERR_OK && r < d_->objective.rowCount; ++r)
    rc = list(d_->objective, r, true, false);
  for (int32_t r = 0; rc == QVERR_OK && r < d_->constraints.rowCount; ++r)
    rc = list(d_->constraints, r, false, false);
  if (rc != QVERR_OK) return rc;

  ReplacedFile file;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;

  // The title travels as one word.
  std::string title;
  if (m_->title != nullptr) {
    title = m_->title;
  } else {
    const std::string path = fileName;
    const size_t cut = path.size() >= 2 ? path.find_last_of("\\/", path.size() - 2) : std::string::npos;
    title = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = title.find('.');
    if (dot != std::string::npos) title.erase(dot);
  }
  for (char& c : title)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = '_';
  line("BEGINMODEL   " + padded(title, 12));
  char buf[128];
  std::snprintf(buf, sizeof buf, "! %8s %8d", "Number of Objective Functions: ", d_->objective.rowCount);
  line(buf);
  std::snprintf(buf, sizeof buf, "! %8s %8d", "Number of Constraints        : ", d_->constraints.rowCount);
  line(buf);
  std::snprintf(buf, sizeof buf, "! %8s %8d", "Number of Variables          : ", d_->variables.count);
  line(buf);
  line("VARIABLES");
  std::snprintf(buf, sizeof buf, named_ ? "!%s%20s%20s%20s%8s" : "!%-12s%20s%20s%20s%8s", "Name",
                "Lower Bound", "Initial Point", "Upper Bound", "Type");
  line(buf);
  for (int32_t j = 0; j < d_->variables.count; ++j) {
    const double start = m_->startPoint != nullptr ? m_->startPoint[j] : 0.0;
    const char type = m_->colTypes != nullptr ? m_->colTypes[j] : 'C';
    line(colNames_[j] + " " + g_text(m_->lower[j], 20) + "  " + g_text(start, 20) + "  " +
         g_text(m_->upper[j], 20) + " " + right(std::string(1, type), 8));
  }
  line("OBJECTIVES");
  for (int32_t r = 0; r < d_->objective.rowCount; ++r) {
    const char* sense = d_->objective.kind[r] == 'L' ? "MINIMIZE" : "MAXIMIZE";
    std::snprintf(buf, sizeof buf, "  OBJ%05d    %-10s", r, sense);
    line(buf);
    list(d_->objective, r, true, true);
  }
  line("CONSTRAINTS");
  for (int32_t r = 0; r < d_->constraints.rowCount; ++r) {
    line("  " + rowNames_[r] + "    " + padded(std::string(1, d_->constraints.kind[r]), 10));
    list(d_->constraints, r, false, true);
  }
  line("ENDMODEL");
  file.write(out_);
  return file.commit() ? QVERR_OK : QVERR_FILE_OPEN;
}

}  // namespace

extern "C" QV_API int QVwriteMPIFile(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] {
    if (pModel == nullptr || pszFname == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    if (pModel->loadState == QV_STATUS_UNLOADED || query_blocked(pModel) ||
        pModel->instr == nullptr || pModel->instrLoaded == 0)
      return static_cast<int>(QVERR_NOT_AVAILABLE);
    modelfile_clear_error(pModel);
    MpiWriter writer(pModel);
    return writer.run(pszFname);
  });
}
