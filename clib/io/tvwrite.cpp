// The Telvar text writer: QVwriteTelvarFile writes a loaded linear, integer
// or quadratic model as a model text of the Telvar modeling language, which
// the engine reads and solves. Range values, cones, sets, semicontinuous
// columns and nonlinear data are not written.
//
// Names are written as the language reads them: a model name keeps its
// first 8 characters, blanks and any other character outside letters,
// digits and "_" becoming "_"; a name that is still not a name of the
// language (empty, or a leading digit) or that another column (row) already
// has, ignoring case as the engine does, becomes the generated C%07d
// (R%07d). Numbers keep the six-decimal form where it reads back to the same
// double, else they are written with the digits that do.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/env.h"
#include "clib/base/filerepl.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr double kBoundLimit = 1e20;
constexpr int32_t kMinimize = 1;
constexpr int32_t kMaximize = -1;

// The six-decimal form of a value ("%f", with the sign always when asked),
// or the shortest fixed form that reads back to the same double.
std::string tvwrite_number(double value, bool sign) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(buf, r.ptr, back);
  if (back != value) r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (sign && text[0] != '-') text.insert(0, 1, '+');
  return text;
}

std::string upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The written names of columns or rows: unique ignoring case, in index
// order; `taken` holds names already in use (upper case).
std::vector<std::string> tvwrite_names(char *const *names, int32_t count, const char *generated,
                                       std::set<std::string> taken) {
  std::vector<std::string> out(static_cast<std::size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    std::string name;
    if (names != nullptr && names[k] != nullptr) {
      for (const char *p = names[k]; *p != 0 && name.size() < kNameWidth; ++p)
        name.push_back(is_name_char(*p) ? *p : '_');
    }
    const bool legal =
        !name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) == 0;
    if (!legal || taken.count(upper(name)) != 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, generated, k);
      name = buf;
      while (taken.count(upper(name)) != 0) name.push_back('_');
    }
    taken.insert(upper(name));
    out[static_cast<std::size_t>(k)] = std::move(name);
  }
  return out;
}

// The model text as it is written, into the file that replaces the named
// one once the text is whole.
class TelvarText {
 public:
  bool open(const char *fileName) { return file_.open(fileName); }
  void put(const std::string &text) { file_.write(text); }
  void line(const std::string &text) { put(text + "\n"); }
  void term(double value, const std::string &name) {
    line("   " + tvwrite_number(value, true) + " * " + name);
  }
  int close() { return file_.commit() ? QVERR_OK : QVERR_FILE_OPEN; }

 private:
  ReplacedFile file_;
};

// One quadratic block: 0.5 * ( the terms ), a term off the diagonal with
// its value doubled for both of its symmetric places; the relation or the
// objective's end follows on the same line.
void tvwrite_quadratic_block(const QuorvModel *m, int32_t block,
                             const std::vector<std::string> &cols, TelvarText &out) {
  out.term(0.5, "(");
  const int32_t start = m->qcRowStart[block];
  for (int32_t t = start; t < start + m->qcRowLen[block]; ++t) {
    const std::string &a = cols[static_cast<std::size_t>(m->qcCol1[t])];
    const std::string &b = cols[static_cast<std::size_t>(m->qcCol2[t])];
    const double value = a != b ? 2.0 * m->qcCoef[t] : m->qcCoef[t];
    out.line("   " + tvwrite_number(value, true) + " * " + a + " *" + b);
  }
  out.put("  ) ");
}

// The first quadratic block of a row (-1 the objective); -1 when it has none.
int32_t quadratic_block_of(const QuorvModel *m, int32_t row) {
  for (int32_t k = 0; k < m->numQcRows; ++k)
    if (m->qcRowIndex[k] == row && m->qcRowLen[k] > 0) return k;
  return -1;
}

std::string padded_name(const std::string &name) {
  return name.size() >= 8 ? name : std::string(8 - name.size(), ' ') + name;
}

int tvwrite_model(QuorvModel *m, const char *fileName) {
  TelvarText out;
  if (!out.open(fileName)) return QVERR_FILE_OPEN;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;

  // The matrix row by row, each row's entries in increasing column order.
  std::vector<std::vector<int32_t>> rowCols(static_cast<std::size_t>(rows));
  std::vector<std::vector<double>> rowValues(static_cast<std::size_t>(rows));
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = m->colStart[j]; k < m->colStart[j] + m->colLen[j]; ++k) {
      rowCols[static_cast<std::size_t>(m->rowIndex[k])].push_back(j);
      rowValues[static_cast<std::size_t>(m->rowIndex[k])].push_back(m->aValues[k]);
    }
  }
  const std::vector<std::string> cols = tvwrite_names(m->colNames, n, "C%07d", {});
  // The objective's label is taken among the row labels.
  const std::vector<std::string> rowNames = tvwrite_names(m->rowNames, rows, "R%07d", {"OBJ"});

  out.line("model:");
  if (m->objSense == kMinimize) {
    out.line("[OBJ] min=");
  } else if (m->objSense == kMaximize) {
    out.line("[OBJ] max=");
  } else {
    return QVERR_OBJSENSE;
  }
  bool objectiveTerms = false;
  for (int32_t j = 0; j < n; ++j) {
    if (m->objCoef[j] == 0.0) continue;
    out.term(m->objCoef[j], cols[static_cast<std::size_t>(j)]);
    objectiveTerms = true;
  }
  if (m->objConst != 0.0) {
    out.line(tvwrite_number(m->objConst, true));
    objectiveTerms = true;
  }
  const int32_t objectiveBlock = quadratic_block_of(m, -1);
  if (objectiveBlock >= 0) {
    tvwrite_quadratic_block(m, objectiveBlock, cols, out);
  } else if (!objectiveTerms) {
    // The engine refuses an objective without terms.
    out.line(tvwrite_number(0.0, true));
  }
  out.line(";");

  for (int32_t i = 0; i < rows; ++i) {
    const std::size_t r = static_cast<std::size_t>(i);
    const int32_t block = quadratic_block_of(m, i);
    if (rowCols[r].empty() && block < 0) continue;
    char relation = 0;
    switch (m->rowTypes[i]) {
      case 'L': relation = '<'; break;
      case 'E': relation = '='; break;
      case 'G': relation = '>'; break;
      default:
        return QVERR_CONSTRAINT_TYPE;
    }
    // A label of the model's own name is followed directly by the entries.
    const bool generated = m->rowNames == nullptr || m->rowNames[i] == nullptr ||
                           m->rowNames[i][0] == 0;
    out.put("[" + rowNames[r] + "]" + (generated ? "\n" : ""));
    for (std::size_t e = 0; e < rowCols[r].size(); ++e)
      out.term(rowValues[r][e], cols[static_cast<std::size_t>(rowCols[r][e])]);
    if (block >= 0) tvwrite_quadratic_block(m, block, cols, out);
    out.line(std::string("   ") + relation + " " + tvwrite_number(m->rhs[i], false) + ";");
  }

  const double inf = m->env != nullptr ? m->env->infinity : MODEL_NUMBER_INFINITY;
  for (int32_t j = 0; j < n; ++j) {
    const double lo = m->lower[j];
    const double up = m->upper[j];
    const std::string name = padded_name(cols[static_cast<std::size_t>(j)]);
    if (lo <= -inf && up >= inf) {
      out.line("@FREE (" + name + ");");
    } else if (!(lo == 0.0 && up == inf)) {
      out.line("@BND  (" + tvwrite_number(lo < -kBoundLimit ? -kBoundLimit : lo, false) + "," +
               name + "," + tvwrite_number(up > kBoundLimit ? kBoundLimit : up, false) + ");");
    }
  }
  if (m->colTypes != nullptr) {
    for (int32_t j = 0; j < n; ++j) {
      const char type = m->colTypes[j];
      if (type != 'I' && type != 'B') continue;
      const std::string name = padded_name(cols[static_cast<std::size_t>(j)]);
      const bool binary = type == 'B' || (m->lower[j] == 0.0 && m->upper[j] == 1.0);
      out.line((binary ? "@BIN (" : "@GIN (") + name + ");");
    }
  }
  out.line("");
  out.line("end");
  return out.close();
}

}  // namespace

extern "C" {

QV_API int QVwriteTelvarFile(QuorvModel *pModel, const char *pszFname) {
  return api_guarded([&] {
    const int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (pszFname == nullptr) return static_cast<int>(QVERR_OK);
    return tvwrite_model(pModel, pszFname);
  });
}

QV_API int QVwriteTelvarFile_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVwriteTelvarFile(*pModel, pszFname);
}

}  // extern "C"
