// The MPS writer: QVwriteMPSFile and QVwriteDualMPSFile over mpswrite_model,
// which writes a loaded model section by section in the fixed or the free
// layout, so that the library's MPS reader reads it back as the same model.
#include "mps_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/param.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "clib/base/api_guard.h"
#include "clib/io/model_file.h"

namespace {

// Bounds at or beyond this magnitude are written as infinite: no LO or UP
// line, MI or FR for a missing lower bound.
constexpr double kWrittenAsInfinite = 1e29;

// QV_IPARAM_MPS_OBJ_WRITESTYLE: how a maximization model is written.
constexpr int32_t kStyleCommentedSense = 0;
constexpr int32_t kStyleFlippedSigns = 2;

// The vector names of the RHS, RANGES and BOUNDS lines, with the blanks that
// bring the next field to column 15.
constexpr char kRhsPrefix[] = "    RHS1      ";
constexpr char kRangePrefix[] = "    RNG1      ";
constexpr char kBoundVector[] = " BND1      ";

// Marker lines: the marker name in columns 5-12, 'MARKER' in columns 15-22
// and the keyword in columns 40-47.
constexpr char kMarkerWord[] = "'MARKER'";
constexpr char kMarkerGap[] = "                 ";

constexpr char kAsterisks[] = "*****************************************************";

// The model's objective sense of a maximization model.
constexpr int32_t kMaximize = -1;

constexpr char SET_SOS1 = 1;
constexpr char SET_SOS2 = 2;
constexpr char SET_SOS3 = 3;

std::string index_text(const char* format, int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, index);
  return buf;
}

std::string pad_left(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return text + std::string(width - text.size(), ' ');
}

// The shortest text that reads back as the same double.
std::string shortest_text(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The most significant digits of the value that fit `width` characters.
std::string fitted_text(double value, size_t width) {
  std::string text = shortest_text(value);
  for (int precision = 16; text.size() > width && precision >= 1; --precision) {
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    text.assign(buf, r.ptr);
  }
  return text;
}

bool is_fixed(int32_t layout) { return layout != MPS_LAYOUT_FREE; }

// Names of a kind are the model's own unless it has none or its cut rows are
// attached.
const char* given_name(const QuorvModel* m, char* const* names, int32_t index) {
  if (names == nullptr || m->cutRowsAttached != 0) return nullptr;
  const char* name = names[index];
  return name != nullptr && *name != '\0' ? name : nullptr;
}

int name_or_default(const QuorvModel* m, char* const* names, int32_t index, const char* format,
                    int32_t layout, std::string* out) {
  const char* name = given_name(m, names, index);
  if (name != nullptr) return mpswrite_name_text(name, layout, out);
  return mpswrite_name_text(index_text(format, index).c_str(), layout, out);
}

// Names in the order of their bytes. A comparator of this file's own keeps
// the name tables' template code inside the library (it is not exported).
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};
using NameTable = std::map<std::string, int32_t, NameOrder>;

std::string shown_name(const char* name) { return modelfile_shown_name(name); }

const char* layout_word(int32_t layout) { return is_fixed(layout) ? "fixed" : "free"; }

void record_refusal(QuorvModel* m, const std::string& text) { modelfile_record_refusal(m, text); }

// A row name that begins like the marker word would turn the entry lines
// naming the row into marker lines.
bool looks_like_marker(const std::string& text) {
  static constexpr char kMarker[] = "'MARKER'";
  const size_t first = text.find_first_not_of(' ');
  return first != std::string::npos && text.compare(first, sizeof kMarker - 1, kMarker) == 0;
}

// One write of a model: its names, checked for the layout, the set tags of
// its columns, and the file.
class ModelWriter {
 public:
  ModelWriter(QuorvModel* m, int32_t layout) : m_(m), layout_(layout), fixed_(is_fixed(layout)) {}

  int run(const char* fileName);

 private:
  int prepare_names();
  int prepare_kind(const char* kind, char* const* names, int32_t count, const char* format,
                   std::vector<std::string>* out);
  int prepare_set_tags();
  int check_numbers();
  int refuse(const std::string& text) {
    record_refusal(m_, text);
    return QVERR_NOT_SUPPORTED;
  }
  void write_sense_block(int32_t style);
  int write_rows();
  void write_columns();
  void write_rhs_and_ranges();
  void write_bounds();
  void write_quadratic();
  void write_cones();

  std::string field(const std::string& name) const { return mpswrite_name_field(name, layout_); }
  std::string value(double v) const { return mpswrite_value(v, layout_); }
  void marker(const char* prefix, const std::string& name, const char* keyword);
  void bound(const char* type, int32_t j);
  void bound(const char* type, int32_t j, double v);

  QuorvModel* m_;
  int32_t layout_;
  bool fixed_;
  MpsTextFile file_;
  std::string objName_;
  std::vector<std::string> rowNames_;
  std::vector<std::string> colNames_;
  std::vector<std::string> coneNames_;
  // Per column 0, or set index + 1 + set count x (set type - 1); empty when
  // no set markers are written.
  std::vector<int32_t> setTag_;
  // -1 when a maximization model is written as the minimization of the
  // negated objective.
  double objSign_ = 1.0;
};

// The names of one kind (rows, columns or cones), as the layout carries
// them. A name the layout cannot carry, or two names that it would carry
// as one (the free layout drops the blanks around a name, the fixed layout
// pads it with blanks to its field), cannot be read back as they were: the
// write is refused.
int ModelWriter::prepare_kind(const char* kind, char* const* names, int32_t count,
                              const char* format, std::vector<std::string>* out) {
  out->resize(static_cast<size_t>(count));
  NameTable seen;
  for (int32_t k = 0; k < count; ++k) {
    const char* given = given_name(m_, names, k);
    const std::string generated = index_text(format, k);
    const char* name = given != nullptr ? given : generated.c_str();
    const char* fault = mpswrite_name_fault(name, layout_);
    if (fault != nullptr)
      return refuse(std::string(kind) + " " + std::to_string(k) + " " + shown_name(name) + " " +
                    fault + " in the " + layout_word(layout_) + " layout.");
    mpswrite_name_text(name, layout_, &(*out)[k]);
    const auto [at, fresh] = seen.emplace((*out)[k], k);
    if (!fresh) {
      const char* other = given_name(m_, names, at->second);
      const std::string otherText =
          other != nullptr ? shown_name(other) : shown_name(index_text(format, at->second).c_str());
      return refuse(std::string(kind) + "s " + std::to_string(at->second) + " " + otherText +
                    " and " + std::to_string(k) + " " + shown_name(name) +
                    " have the same name " + shown_name((*out)[k].c_str()) + " in the " +
                    layout_word(layout_) + " layout.");
    }
  }
  return QVERR_OK;
}

int ModelWriter::prepare_names() {
  int rc = prepare_kind("Row", m_->rowNames, m_->numRows, "R%07d", &rowNames_);
  if (rc != QVERR_OK) return rc;
  for (int32_t i = 0; i < m_->numRows; ++i)
    if (looks_like_marker(rowNames_[i]))
      return refuse("Row " + std::to_string(i) + " " + shown_name(rowNames_[i].c_str()) +
                    " has a name that entry lines would read as a marker.");
  rc = prepare_kind("Column", m_->colNames, m_->numCols, "C%07d", &colNames_);
  if (rc != QVERR_OK) return rc;
  rc = prepare_kind("Cone", m_->coneNames, m_->numCones, "CONE%04d", &coneNames_);
  if (rc != QVERR_OK) return rc;
  return mpswrite_objective_name(m_, layout_, &objName_);
}

// Sets are written as marker blocks around their member columns, and read
// back as the columns between their markers. A cardinality set (type 4) has
// no marker, a column can stand between the markers of one set only, and a
// set whose members are not neighbouring columns would come back as a
// different set: such a model is refused rather than written without its
// sets.
int ModelWriter::prepare_set_tags() {
  // Sets that a MIP solve wrote as rows carry no markers.
  const int32_t sets = m_->setsAsRows != 0 ? 0 : m_->numSets;
  if (sets <= 0 || m_->setTypes == nullptr || m_->setStart == nullptr || m_->setLen == nullptr ||
      m_->setCols == nullptr)
    return QVERR_OK;
  setTag_.assign(static_cast<size_t>(m_->numCols), 0);
  for (int32_t k = 0; k < sets; ++k) {
    const char type = m_->setTypes[k];
    if (type != SET_SOS1 && type != SET_SOS2 && type != SET_SOS3)
      return refuse("Set " + std::to_string(k) + " is of type " + std::to_string(type) +
                    ", which set markers cannot carry.");
    const int32_t* members = m_->setCols + m_->setStart[k];
    for (int32_t p = 0; p < m_->setLen[k]; ++p) {
      int32_t& tag = setTag_[members[p]];
      if (tag != 0)
        return refuse("Column " + std::to_string(members[p]) + " " +
                      shown_name(colNames_[members[p]].c_str()) + " is in sets " +
                      std::to_string((tag - 1) % sets) + " and " + std::to_string(k) +
                      "; set markers hold a column in one set only.");
      tag = k + 1 + sets * (type - 1);
    }
  }
  for (int32_t k = 0; k < sets; ++k) {
    const int32_t len = m_->setLen[k];
    if (len <= 1) continue;
    const int32_t* members = m_->setCols + m_->setStart[k];
    const auto [low, high] = std::minmax_element(members, members + len);
    if (*high - *low + 1 != len)
      return refuse("Set " + std::to_string(k) +
                    " has members that are not neighbouring columns, which set markers "
                    "cannot carry.");
    // The reader lists a set's members in column order; a type 2 set keeps
    // its meaning only when that is its own order or the reverse of it.
    if (m_->setTypes[k] == SET_SOS2) {
      const int32_t step = members[1] - members[0];
      for (int32_t p = 1; p < len; ++p)
        if (members[p] - members[p - 1] != step)
          return refuse("Set " + std::to_string(k) +
                        " is of type 2 with its members out of column order, which set "
                        "markers cannot carry.");
    }
  }
  return QVERR_OK;
}

// Every number the file would carry must be finite: the reader refuses any
// other, so such a file could not be read back.
int ModelWriter::check_numbers() {
  auto bad = [](double v) { return !std::isfinite(v); };
  const int32_t n = m_->numCols;
  if (bad(m_->objConst)) return refuse("The objective constant is not a finite number.");
  for (int32_t j = 0; j < n; ++j) {
    const std::string col = "Column " + std::to_string(j) + " " + shown_name(colNames_[j].c_str());
    if (bad(m_->objCoef[j])) return refuse(col + " has a cost that is not a finite number.");
    const int32_t start = m_->colStart[j];
    const int32_t len = query_col_len(m_, j);
    for (int32_t p = start; p < start + len; ++p)
      if (bad(m_->aValues[p]))
        return refuse(col + " has a coefficient that is not a finite number.");
    // An infinite bound on its own side is no bound; any other is refused.
    const double l = m_->lower[j];
    const double u = m_->upper[j];
    if (std::isnan(l) || std::isnan(u) || l == HUGE_VAL || u == -HUGE_VAL)
      return refuse(col + " has a bound that is not a finite number.");
    const int32_t sc =
        m_->scAsRows == 0 && m_->numSemiCont > 0 && m_->scMark != nullptr ? m_->scMark[j] : 0;
    if (sc != 0 && m_->scLower != nullptr && bad(m_->scLower[sc - 1]))
      return refuse(col + " has a semicontinuous threshold that is not a finite number.");
  }
  for (int32_t i = 0; i < m_->numRows; ++i) {
    const bool ranged = m_->rowTypes[i] == 'R' && m_->rowRanges != nullptr;
    if (bad(m_->rhs[i]) || (ranged && bad(m_->rowRanges[i])))
      return refuse("Row " + std::to_string(i) + " " + shown_name(rowNames_[i].c_str()) +
                    " has a right-hand side or range that is not a finite number.");
  }
  if (m_->numQcNonzeros > 0) {
    for (int32_t k = 0; k < m_->numQcRows; ++k)
      for (int32_t t = m_->qcRowStart[k]; t < m_->qcRowStart[k] + m_->qcRowLen[k]; ++t)
        if (bad(m_->qcCoef[t]))
          return refuse("A quadratic term has a coefficient that is not a finite number.");
  }
  return QVERR_OK;
}

void ModelWriter::write_sense_block(int32_t style) {
  file_.line(kAsterisks);
  file_.line("* REMARK: Generated by QVwriteMPSFile() routine for ");
  file_.line("* a maximization type problem.");
  file_.line("*");
  if (style == kStyleFlippedSigns) {
    file_.line("* The objective coefficients have flipped signs. ");
    file_.line("* Interpret the objective value from the solution of");
    file_.line("* this model accordingly.");
    file_.line(kAsterisks);
  } else if (style == kStyleCommentedSense) {
    file_.line("* If your MPS parser can process the OBJSENSE card,");
    file_.line("* then uncomment the following two lines by deleting");
    file_.line("* the '*' characters in front of them, otherwise the");
    file_.line("* model will be treated as a minimization model.");
    file_.line(kAsterisks);
    file_.line("*OBJSENSE     ");
    file_.line("*    MAX      ");
  } else {
    file_.line("* If your MPS parser can't process the OBJSENSE card,");
    file_.line("* then comment out the following two lines by adding");
    file_.line("* a '*' character in front of them. This will, however,");
    file_.line("* cause the model to be treated as a minimization model.");
    file_.line(kAsterisks);
    file_.line("OBJSENSE");
    file_.line("    MAX");
  }
}

int ModelWriter::write_rows() {
  file_.line("ROWS");
  file_.line(" N  " + objName_);
  for (int32_t i = 0; i < m_->numRows; ++i) {
    const char* kind;
    switch (m_->rowTypes[i]) {
      case 'L':
      case 'R':
        kind = " L  ";
        break;
      case 'E':
        kind = " E  ";
        break;
      case 'G':
        kind = " G  ";
        break;
      case 'N':
        kind = " N  ";
        break;
      default:
        return QVERR_CONSTRAINT_TYPE;
    }
    file_.line(kind + rowNames_[i]);
  }
  return QVERR_OK;
}

void ModelWriter::marker(const char* prefix, const std::string& name, const char* keyword) {
  // Marker names are not read back; in the fixed layout a longer one is cut
  // so that 'MARKER' and the keyword stay in their columns.
  const std::string shown =
      fixed_ ? pad_right(name.substr(0, MPS_FIXED_NAME_WIDTH), MPS_FIXED_NAME_WIDTH)
             : pad_right(name, MPS_FIXED_NAME_WIDTH);
  file_.line(prefix + shown + "  " + kMarkerWord + kMarkerGap + keyword);
}

void ModelWriter::write_columns() {
  file_.line("COLUMNS");
  const int32_t sets = m_->setsAsRows != 0 ? 0 : m_->numSets;
  bool intOpen = false;
  int32_t intBlock = 0;
  int32_t openSet = 0;  // number (index + 1) of the open set block, 0 none
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const char type = m_->colTypes != nullptr ? m_->colTypes[j] : 'C';
    if (type == 'I' && !intOpen) {
      marker("    ", index_text("INT%04dB", intBlock), "'INTORG'");
      intOpen = true;
    } else if (type != 'I' && intOpen) {
      marker("    ", index_text("INT%04dE", intBlock), "'INTEND'");
      intOpen = false;
      ++intBlock;
    }
    if (!setTag_.empty()) {
      const int32_t tag = setTag_[j];
      const int32_t number = tag != 0 ? (tag - 1) % sets + 1 : 0;
      if (openSet != 0 && openSet != number) {
        marker("    ", index_text("SET%04d", openSet), "'SOSEND'");
        openSet = 0;
      }
      if (tag != 0 && openSet == 0) {
        const int32_t kind = (tag - 1) / sets;
        const char* prefix = kind == 0 ? " S1 " : kind == 1 ? " S2 " : "    ";
        marker(prefix, index_text("SET%04d", number), "'SOSORG'");
        openSet = number;
      }
    }

    const std::string col = field(colNames_[j]);
    const int32_t start = m_->colStart[j];
    const int32_t len = query_col_len(m_, j);
    if (m_->objCoef[j] != 0.0 || len == 0)
      file_.line("    " + col + "  " + field(objName_) + "  " + value(objSign_ * m_->objCoef[j]));
    int32_t p = 0;
    if (fixed_) {
      for (; p + 1 < len; p += 2) {
        const int32_t a = start + p;
        file_.line("    " + col + "  " + field(rowNames_[m_->rowIndex[a]]) + "  " +
                   value(m_->aValues[a]) + "   " + field(rowNames_[m_->rowIndex[a + 1]]) + "  " +
                   value(m_->aValues[a + 1]));
      }
    }
    for (; p < len; ++p) {
      const int32_t a = start + p;
      file_.line("    " + col + "  " + field(rowNames_[m_->rowIndex[a]]) + "  " +
                 value(m_->aValues[a]));
    }
  }
  if (intOpen) marker("    ", index_text("INT%04dE", intBlock), "'INTEND'");
  if (openSet != 0) marker("    ", index_text("SET%04d", openSet), "'SOSEND'");
}

void ModelWriter::write_rhs_and_ranges() {
  file_.line("RHS");
  // The objective row's right-hand side is minus the constant; a flipped
  // objective flips its constant with it.
  if (m_->objConst != 0.0)
    file_.line(kRhsPrefix + field(objName_) + "  " + value(-objSign_ * m_->objConst));
  bool ranged = false;
  for (int32_t i = 0; i < m_->numRows; ++i) {
    if (m_->rowTypes[i] == 'R') ranged = true;
    if (m_->rhs[i] != 0.0) file_.line(kRhsPrefix + field(rowNames_[i]) + "  " + value(m_->rhs[i]));
  }
  if (!ranged) return;
  file_.line("RANGES");
  for (int32_t i = 0; i < m_->numRows; ++i) {
    if (m_->rowTypes[i] != 'R') continue;
    const double range = m_->rowRanges != nullptr ? m_->rowRanges[i] : 0.0;
    file_.line(kRangePrefix + field(rowNames_[i]) + "  " + value(range));
  }
}

void ModelWriter::bound(const char* type, int32_t j) {
  file_.line(std::string(" ") + type + kBoundVector + colNames_[j]);
}

void ModelWriter::bound(const char* type, int32_t j, double v) {
  file_.line(std::string(" ") + type + kBoundVector + field(colNames_[j]) + "  " + value(v));
}

void ModelWriter::write_bounds() {
  file_.line("BOUNDS");
  for (int32_t j = 0; j < m_->numCols; ++j) {
    const double l = m_->lower[j];
    const double u = m_->upper[j];
    const char type = m_->colTypes != nullptr ? m_->colTypes[j] : 'C';
    const int32_t sc =
        m_->scAsRows == 0 && m_->numSemiCont > 0 && m_->scMark != nullptr ? m_->scMark[j] : 0;
    if (fixed_ && u == l) {
      bound("FX", j, l);
    } else if (sc != 0) {
      bound("SC", j, u);
      // The reader gives an SC column the threshold min(u, 1) until an LO
      // line names it, so a threshold of 0 is written too. With u = 0 the
      // column is read as fixed at 0, and an LO line would become its lower
      // bound instead.
      if (u != 0.0) bound("LO", j, m_->scLower[sc - 1]);
    } else if (u == l) {
      bound("FX", j, l);
    } else if (type == 'B') {
      bound("BV", j);
    } else if (l > -kWrittenAsInfinite) {
      if (l != 0.0) bound("LO", j, l);
      if (u < kWrittenAsInfinite) bound("UP", j, u);
      // Read with integer columns binary by default, an integer column
      // without an upper bound line would come back with upper bound 1.
      else if (type == 'I') bound("PL", j);
    } else {
      bound(u < kWrittenAsInfinite ? "MI" : "FR", j);
      if (u < kWrittenAsInfinite) bound("UP", j, u);
    }
  }
}

void ModelWriter::write_quadratic() {
  for (int32_t k = 0; k < m_->numQcRows; ++k) {
    const int32_t row = m_->qcRowIndex[k];
    const int32_t start = m_->qcRowStart[k];
    const int32_t len = m_->qcRowLen[k];
    if (len <= 0) continue;
    const double sign = row < 0 ? objSign_ : 1.0;
    file_.line("QSECTION      " + (row < 0 ? objName_ : rowNames_[row]));
    for (int32_t t = start; t < start + len; ++t)
      file_.line("    " + field(colNames_[m_->qcCol1[t]]) + "  " + field(colNames_[m_->qcCol2[t]]) +
                 "  " + value(sign * m_->qcCoef[t]));
  }
}

void ModelWriter::write_cones() {
  for (int32_t k = 0; k < m_->numCones; ++k) {
    const std::string name =
        fixed_ ? field(coneNames_[k]) : pad_left(coneNames_[k], MPS_FIXED_NAME_WIDTH);
    file_.line("CSECTION      " + name + "   " + value(0.0) + "  " +
               (m_->coneTypes[k] == 'Q' ? "QUAD" : "RQUAD"));
    for (int32_t p = 0; p < m_->coneLen[k]; ++p)
      file_.line("    " + field(colNames_[m_->coneCols[m_->coneStart[k] + p]]) + " ");
  }
}

int ModelWriter::run(const char* fileName) {
  int rc = prepare_names();
  if (rc == QVERR_OK) rc = prepare_set_tags();
  if (rc == QVERR_OK) rc = check_numbers();
  // Nonlinear terms live in the instruction lists, which no MPS section
  // carries: written without them the file would hold another model.
  if (rc == QVERR_OK && m_->instrLoaded != 0 &&
      (m_->numNlpNonzeros > 0 || m_->numNlpObjNonzeros > 0))
    rc = refuse("The model has nonlinear terms in instruction lists; MPS carries linear and "
                "quadratic models only.");
  // The reader takes a CSECTION line in the free layout only.
  if (rc == QVERR_OK && fixed_ && m_->numCones > 0)
    rc = refuse("Cones are carried by the free layout only.");
  if (rc != QVERR_OK) return rc;
  int32_t style = kStyleFlippedSigns;
  rc = param_get_model(m_, QV_IPARAM_MPS_OBJ_WRITESTYLE, &style);
  if (rc != QVERR_OK) return rc;
  const bool maximize = m_->objSense == kMaximize;
  if (maximize && style == kStyleFlippedSigns) objSign_ = -1.0;

  if (!file_.open(fileName)) return QVERR_FILE_OPEN;
  file_.line(mpswrite_name_line(m_, layout_));
  if (maximize) write_sense_block(style);
  rc = write_rows();
  if (rc != QVERR_OK) return rc;  // the named file stays as it was
  write_columns();
  write_rhs_and_ranges();
  write_bounds();
  if (m_->numQcNonzeros > 0) write_quadratic();
  if (m_->numCones > 0) write_cones();
  file_.line("ENDATA");
  return file_.close();
}

}  // namespace

std::string mpswrite_value(double value, int32_t layout) {
  if (is_fixed(layout))
    return pad_left(fitted_text(value, MPS_FIXED_VALUE_WIDTH), MPS_FIXED_VALUE_WIDTH);
  return pad_left(shortest_text(value), MPS_FREE_VALUE_WIDTH);
}

const char* mpswrite_name_fault(const char* name, int32_t layout) {
  const std::string text(name != nullptr ? name : "");
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "holds a control character";
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "is empty or blank";
  const size_t last = text.find_last_not_of(' ');
  if (is_fixed(layout)) {
    // Leading blanks are part of a fixed field and stay.
    if (last + 1 > MPS_FIXED_NAME_WIDTH) return "is longer than a field";
  } else if (text.find(' ', first) < last) {
    return "holds a blank inside";
  }
  return nullptr;
}

int mpswrite_name_text(const char* name, int32_t layout, std::string* out) {
  if (mpswrite_name_fault(name, layout) != nullptr) return QVERR_NOT_SUPPORTED;
  std::string text(name);
  text.erase(text.find_last_not_of(' ') + 1);
  if (!is_fixed(layout)) text.erase(0, text.find_first_not_of(' '));
  *out = std::move(text);
  return QVERR_OK;
}

std::string mpswrite_name_field(const std::string& text, int32_t layout) {
  return is_fixed(layout) ? pad_right(text, MPS_FIXED_NAME_WIDTH) : text;
}

int mpswrite_row_name(const QuorvModel* model, int32_t row, int32_t layout, std::string* out) {
  return name_or_default(model, model->rowNames, row, "R%07d", layout, out);
}

int mpswrite_col_name(const QuorvModel* model, int32_t col, int32_t layout, std::string* out) {
  return name_or_default(model, model->colNames, col, "C%07d", layout, out);
}

int mpswrite_objective_name(const QuorvModel* model, int32_t layout, std::string* out) {
  // A row that carries the objective row's name would take its entries: the
  // objective row gets a name that no row carries.
  NameTable rows;
  for (int32_t i = 0; i < model->numRows; ++i) {
    std::string text;
    if (mpswrite_row_name(model, i, layout, &text) == QVERR_OK) rows.emplace(text, i);
  }
  std::string own;
  if (model->objName != nullptr && *model->objName != '\0' &&
      mpswrite_name_text(model->objName, layout, &own) == QVERR_OK && !looks_like_marker(own) &&
      rows.count(own) == 0) {
    *out = std::move(own);
    return QVERR_OK;
  }
  std::string name = "OBJ";
  for (int32_t k = 1; rows.count(name) != 0; ++k) name = index_text("OBJ%d", k);
  *out = is_fixed(layout) ? name : pad_left(name, MPS_FIXED_NAME_WIDTH);
  return QVERR_OK;
}

std::string mpswrite_name_line(const QuorvModel* model, int32_t layout) {
  const std::string title =
      model->title != nullptr && *model->title != '\0' ? model->title : "NO_TITLE";
  return (is_fixed(layout) ? "NAME          " : "NAME           ") + title;
}

void MpsTextFile::line(const std::string& text) {
  file_.write(text);
  file_.write("\n", 1);
}

int MpsTextFile::close() { return file_.commit() ? QVERR_OK : QVERR_FILE_OPEN; }

int mpswrite_model(QuorvModel* model, const char* fileName, int32_t layout) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  const int rc = query_check_model(model);
  if (rc != QVERR_OK) return rc;
  // The file error belongs to the last model file call.
  modelfile_clear_error(model);
  ModelWriter writer(model, layout);
  return writer.run(fileName);
}

extern "C" {

QV_API int QVwriteMPSFile(QuorvModel* pModel, const char* pszFname, int nFormat) {
  return api_guarded([&] {
    const int32_t layout = nFormat == 0 || nFormat == 2 ? MPS_LAYOUT_FREE : MPS_LAYOUT_FIXED;
    return mpswrite_model(pModel, pszFname, layout);
  });
}

QV_API int QVwriteDualMPSFile(QuorvModel* pModel, const char* pszFname, int nFormat,
                              int nObjSense) {
  return api_guarded([&] {
    if (pModel == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    const int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (nObjSense != 1 && nObjSense != -1) return static_cast<int>(QVERR_OBJSENSE);
    int code = QVERR_OK;
    QuorvModel* dual = QVcreateModel(pModel->env, &code);
    if (dual == nullptr) return code != QVERR_OK ? code : static_cast<int>(QVERR_NO_MEMORY);
    int result = QVgetDualModel(pModel, dual);
    // The dual is written in the sense asked: turning a maximization into a
    // minimization (or back) negates the whole objective, constant included,
    // so that the file holds the same problem.
    if (result == QVERR_OK && dual->objSense != nObjSense) {
      for (int32_t j = 0; j < dual->numCols; ++j) dual->objCoef[j] = -dual->objCoef[j];
      dual->objConst = -dual->objConst;
      dual->objSense = nObjSense;
    }
    if (result == QVERR_OK)
      result = mpswrite_model(dual, pszFname, nFormat == 0 ? MPS_LAYOUT_FREE : MPS_LAYOUT_FIXED);
    (void)QVdeleteModel(&dual);
    return result;
  });
}

}  // extern "C"
