// The reports of the infeasibility and unboundedness analyses. QVwriteIIS
// writes the IIS of an LP as a Quorv text model of its own (the IIS rows,
// commented with the search's parameters and counts, then the bounds that
// take part); for other models the whole model with every row outside the
// IIS made free, as MPS or, with nonlinear terms, as an instruction-list
// file. QVwriteIUS writes all rows restricted to the IUS columns.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api_guard.h"
#include "clib/base/model_numbers.h"
#include "env.h"
#include "filerepl.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"
#include "solver_hooks.h"

namespace {

// Turns a finished analysis result, held in the model as iisResult or iusResult, into a file. The
// C entry points check their pointers and run write_iis or write_ius inside api_guarded. The text
// reports go through ReportFile, whose close must come last: an error return before it leaves the
// named file untouched. As the model stores its matrix by column, both text reports first build a
// row-wise copy. The other path lets a model writer do the work while the row types in the model
// are changed for the duration of the call.
constexpr int kDashes = 51;

// "%f" and "%+f" whatever the locale.
std::string fixed_text(double value, bool sign) {
  // The largest double has 309 digits before the point, so with sign, point and 16 decimals it
  // still fits in 400 chars; that covers trimmed_text as well.
  char buf[400];
  char* first = buf;
  // to_chars writes a minus but no plus, so the plus is put in by hand: 2.5 gives "+2.500000".
  // signbit also catches -0.0, which would otherwise read "+-0.000000".
  if (sign && !std::signbit(value)) *first++ = '+';
  const auto r = std::to_chars(first, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

// "%.16f" with the trailing zeros after the point taken off; the point
// stays, so that 5 reads "5.".
std::string trimmed_text(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 16);
  std::string text(buf, r.ptr);
  // Without a point a trailing 0 would be a digit of the number itself, so the trimming is tied to
  // finding one. 0.25 comes as "0.2500000000000000" and leaves as "0.25".
  if (text.find('.') != std::string::npos)
    while (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

// Formats in two passes, the first measuring, so a name of any length fits. `format` must take
// exactly one string argument. A failed measurement gives an empty string.
std::string printf_text(const char* format, const char* text) {
  const int len = std::snprintf(nullptr, 0, format, text);
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  // The extra char in the size is for the terminating null, which lands on the string's own
  // terminator.
  std::snprintf(out.data(), out.size() + 1, format, text);
  return out;
}

std::string index_text(const char* format, int index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, index);
  return buf;
}

// The file name with its extension (the part from the last '.' after the
// last path separator) replaced by `ext`, or `ext` appended when it has
// none: a '.' in a directory name is not an extension.
std::string with_extension(const char* fileName, const char* ext) {
  std::string name(fileName);
  const size_t slash = name.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find_last_of('.');
  // "run.d/lp" keeps its dot, as dot 3 lies before base 6, and becomes "run.d/lp.mps";
  // "run.d/lp.ltx" has its last dot at 8 and becomes the same name.
  if (dot != std::string::npos && dot >= base) name.erase(dot);
  return name + ext;
}

// Null stands for a missing name array, a null entry and an empty name alike, so callers need one
// test before falling back to a name made from the index.
const char* given_name(char* const* names, int index) {
  if (names == nullptr) return nullptr;
  const char* name = names[index];
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// One row of the matrix: its columns and coefficients in column order.
struct RowWise {
  // Row i takes the positions start[i] to start[i + 1] - 1 of cols and values, so start has one
  // element more than there are rows.
  std::vector<int32_t> start;
  std::vector<int32_t> cols;
  std::vector<double> values;
};

// A counting sort of the column storage by row. Each column is read through its start and length,
// so gaps between columns do no harm. Row indices must lie in 0 to numRows - 1, as they are used
// directly as subscripts.
RowWise row_wise(const QuorvModel* m) {
  RowWise r;
  const int rows = m->numRows, cols = m->numCols;
  r.start.assign(static_cast<size_t>(rows) + 1, 0);
  // Row i is counted in slot i + 1 so that the running sum below turns counts into starts. With
  // column 0 in rows 0 and 1 and column 1 in row 1, the slots are 0, 1, 2 and the starts 0, 1, 3.
  for (int j = 0; j < cols; ++j)
    for (int k = m->colStart[j]; k < m->colStart[j] + m->colLen[j]; ++k) ++r.start[m->rowIndex[k] + 1];
  for (int i = 0; i < rows; ++i) r.start[i + 1] += r.start[i];
  r.cols.resize(static_cast<size_t>(r.start[rows]));
  r.values.resize(r.cols.size());
  // The next free position per row is kept in a copy, because start must survive the filling.
  // Visiting the columns in ascending order is what leaves each row sorted by column.
  std::vector<int32_t> fill(r.start.begin(), r.start.end() - 1);
  for (int j = 0; j < cols; ++j)
    for (int k = m->colStart[j]; k < m->colStart[j] + m->colLen[j]; ++k) {
      const int at = fill[m->rowIndex[k]]++;
      r.cols[at] = j;
      r.values[at] = m->aValues[k];
    }
  return r;
}

// A null char marks a type with no relation to print, such as the free type 'N'; both reports turn
// it into QVERR_CONSTRAINT_TYPE.
char relation_of(char type) {
  switch (type) {
    case 'L': return '<';
    case 'E': return '=';
    case 'G': return '>';
    default: return '\0';
  }
}

// A report file, which takes the place of the named one only when the
// report is closed whole; every other way out leaves that one as it was.
class ReportFile {
 public:
  bool open(const char* name) { return file_.open(name); }
  void put(const std::string& text) { file_.write(text); }
  void putf(const char* format, int value) { put(index_text(format, value)); }
  void puts_fmt(const char* format, const char* text) { put(printf_text(format, text)); }
  // 0 once the report stands in the named file's place, else 2002.
  int close(int rc) {
    // An earlier error passes straight through without a commit, so a caller can hand over the
    // result of its last section directly.
    if (rc != QVERR_OK) return rc;
    return file_.commit() ? QVERR_OK : QVERR_FILE_OPEN;
  }

 private:
  ReplacedFile file_;
};

std::string sanitised(std::string text) {
  iis_sanitise_name(&text);
  return text;
}

std::string blanks_to_underscores(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '_';
  return text;
}

class IisTextReport {
 public:
  IisTextReport(QuorvModel* m, const IisResult* r) : m_(m), r_(r) {}
  int write(const char* fileName);

 private:
  // The rows and the bounds sections both take their labels from here, which keeps a column's name
  // the same throughout the report. An unnamed column 12 becomes "C0000012"; the number is the
  // zero-based index.
  std::string column_label(int j) const {
    const char* name = given_name(m_->colNames, j);
    return sanitised(name != nullptr ? name : index_text("C%07d", j));
  }
  int rows_section();
  void unanalysed_bounds();
  int analysed_bounds();

  QuorvModel* m_;
  const IisResult* r_;
  ReportFile out_;
};

// Writes header, objective, rows and bounds in that order. The returns between open and close skip
// the commit on purpose, so a report that breaks off halfway never replaces the named file.
int IisTextReport::write(const char* fileName) {
  if (!out_.open(fileName)) return QVERR_FILE_OPEN;
  int method = 0, norm = 0, level = 0, sfilter = 0;
  QVgetModelIntParameter(m_, QV_IPARAM_IIS_METHOD, &method);
  QVgetModelIntParameter(m_, QV_IPARAM_IIS_INFEAS_NORM, &norm);
  QVgetModelIntParameter(m_, QV_IPARAM_IIS_ANALYZE_LEVEL, &level);
  QVgetModelIntParameter(m_, QV_IPARAM_IIS_USE_SFILTER, &sfilter);
  char version[64] = "", built[64] = "";
  QVgetVersionInfo(version, built);
  const std::string dashes(kDashes, '-');

  out_.put("\n\n");
  out_.puts_fmt("! %s\n", dashes.c_str());
  out_.puts_fmt("! %s\n", " IIS Report by");
  out_.put("! " + std::string(" Quorv API") + " v. " + version + " (Built " + built + ")\n");
  out_.puts_fmt("! %s\n", dashes.c_str());
  out_.put("\n");
  out_.putf("! Filter algorithm     : %d\n", method);
  out_.putf("! Infeasibility norm   : %d\n", norm);
  out_.putf("! Analysis level       : %d\n", level);
  out_.putf("! Sensitivity filter   : %d\n", sfilter);
  out_.put("\n\n");
  out_.putf("! Necessary rows       : %d\n", r_->numIisRows);
  out_.putf("! Necessary cols       : %d\n", r_->numIisBounds);
  out_.putf("! Sufficient rows      : %d\n", r_->numSufRows);
  out_.putf("! Sufficient cols      : %d\n", r_->numSufBounds);
  out_.put("\n\n");

  // The objective is a zero coefficient on DUMMY, so just the direction of the model is carried
  // over, not its costs.
  if (m_->objSense == 1) out_.put("MINIMIZE  0 DUMMY\n");
  else if (m_->objSense == -1) out_.put("MAXIMIZE  0 DUMMY\n");
  else return QVERR_OBJSENSE;
  out_.put("\nSUBJECT TO\n");
  const int rc = rows_section();
  if (rc != 0) return rc;
  out_.put("\nEND\n");
  // The analysis level is a set of bits: if either bounds phase is on, the bounds found by the
  // analysis are written, otherwise those of the model.
  if ((level & (IIS_PHASE_NEC_BNDS | IIS_PHASE_SUF_BNDS)) != 0) return out_.close(analysed_bounds());
  unanalysed_bounds();
  return out_.close(QVERR_OK);
}

// Expects iisRows to hold the sufficient rows first and the necessary ones after them. A listed
// row is written with all its columns, whether or not their bounds belong to the IIS.
int IisTextReport::rows_section() {
  const RowWise rw = row_wise(m_);
  for (int p = 0; p < r_->numIisRows; ++p) {
    // With 5 rows of which 2 are sufficient, the sufficient heading comes at p = 0 and the
    // necessary one at p = 2. With no sufficient rows the necessary heading comes at p = 0; if all
    // are sufficient, p never reaches numSufRows and that heading is left out.
    if (p == 0 && r_->numSufRows == 0)
      out_.puts_fmt("! %s", "The necessary rows in the IIS:\n");
    else if (p == 0)
      out_.puts_fmt("! %s", "The sufficient rows in the IIS:\n");
    else if (p == r_->numSufRows)
      out_.puts_fmt("! %s", "The necessary rows in the IIS:\n");
    const int i = r_->iisRows[p];
    if (i < 0 || i >= m_->numRows) return QVERR_INTERNAL;
    const char* name = given_name(m_->rowNames, i);
    if (name != nullptr) out_.puts_fmt("%s)", sanitised(blanks_to_underscores(name)).c_str());
    else out_.putf("R%07d)\n", i);
    for (int k = rw.start[i]; k < rw.start[i + 1]; ++k)
      out_.put("   " + fixed_text(rw.values[k], true) + " " + column_label(rw.cols[k]) + "\n");
    const char rel = relation_of(m_->rowTypes[i]);
    if (rel == '\0') return QVERR_CONSTRAINT_TYPE;
    out_.put(std::string("   ") + rel + " " + fixed_text(m_->rhs[i], false) + "\n");
  }
  return QVERR_OK;
}

void IisTextReport::unanalysed_bounds() {
  // The environment may set its own infinity; a model without an environment falls back to the
  // library constant.
  const double inf = m_->env != nullptr ? m_->env->infinity : MODEL_NUMBER_INFINITY;
  out_.puts_fmt("\n\n! %s",
                "Variable bounds were not included in the analysis,\n! hence they remain "
                "unchanged.\n\n");
  for (int j = 0; j < m_->numCols; ++j) {
    const std::string label = column_label(j);
    const double lo = m_->lower[j], up = m_->upper[j];
    if (lo <= -inf && up >= inf) {
      out_.puts_fmt("FREE %8s\n", label.c_str());
      continue;
    }
    // A lower bound of 0 gets no line. One at or below the environment's minus infinity, here with
    // a finite upper bound, is written as the library constant, so the file doesn't depend on the
    // environment's setting.
    if (lo != 0.0)
      out_.put(printf_text("SLB   %8s ", label.c_str()) +
               trimmed_text(lo <= -inf ? -MODEL_NUMBER_INFINITY : lo) + "\n");
    if (up < MODEL_NUMBER_INFINITY) out_.put("SUB   " + label + " " + trimmed_text(up) + "\n");
  }
  // A second pass puts the integer declarations after all the bounds. Without a type array every
  // column counts as continuous.
  for (int j = 0; j < m_->numCols; ++j) {
    const char type = m_->colTypes != nullptr ? m_->colTypes[j] : 'C';
    if (type != 'I' && type != 'B') continue;
    // An 'I' column with bounds of exactly 0 and 1 is declared INT like a binary one; with bounds
    // 0 and 5 it becomes GIN.
    const bool binary = type == 'B' || (m_->lower[j] == 0.0 && m_->upper[j] == 1.0);
    out_.puts_fmt(binary ? "INT  %8s\n" : "GIN  %8s\n", column_label(j).c_str());
  }
}

int IisTextReport::analysed_bounds() {
  const int count = r_->numIisBounds, suf = r_->numSufBounds;
  // All column indices are checked before the first line is written, since the loops below use
  // them as subscripts without a further test.
  for (int p = 0; p < count; ++p)
    if (r_->iisBoundCols[p] < 0 || r_->iisBoundCols[p] >= m_->numCols) return QVERR_INTERNAL;
  auto bound_line = [&](const char* word, int j, double value) {
    out_.put(printf_text(word, column_label(j).c_str()) + " " + fixed_text(value, false) + "\n");
  };
  for (int p = 0; p < count; ++p) {
    if (p == 0 && suf == 0)
      out_.puts_fmt("! %s", "The necessary variable bounds in the IIS:\n");
    else if (p == 0)
      out_.puts_fmt("! %s", "The sufficient variable bounds in the IIS:\n");
    else if (p == suf)
      out_.puts_fmt("! %s", "The necessary variable bounds in the IIS:\n");
    const int j = r_->iisBoundCols[p], type = r_->iisBoundTypes[p];
    // The sign of the type tells the side: negative for the lower bound, positive for the upper. A
    // type of 0 gives a line starting with '!', the mark of the report's comment lines.
    if (type < 0) bound_line("SLB  %8s", j, m_->lower[j]);
    else if (type > 0) bound_line("SUB  %8s", j, m_->upper[j]);
    else bound_line("!!!  %8s", j, m_->upper[j]);
  }
  out_.puts_fmt("\n\n! %s",
                "Variables whose lower or upper bounds are part of\n! the IIS should have the "
                "opposite bounds set to infinity.\n\n");
  // Marks the columns with at least one bound in the IIS; those left at 0 are declared FREE at the
  // end.
  std::vector<char> inIis(static_cast<size_t>(m_->numCols), 0);
  for (int p = 0; p < count; ++p) {
    const int j = r_->iisBoundCols[p], type = r_->iisBoundTypes[p];
    inIis[j] = 1;
    if (type < 0) bound_line("SUB  %8s", j, MODEL_NUMBER_INFINITY);
    else if (type > 0) bound_line("SLB  %8s", j, -MODEL_NUMBER_INFINITY);
    else bound_line("!!!  %8s", j, m_->upper[j]);
  }
  out_.puts_fmt("\n\n! %s",
                "Variables whose lower and upper bounds are not \n! part of the IIS should be set "
                "as free variables..\n\n");
  for (int j = 0; j < m_->numCols; ++j)
    if (inIis[j] == 0) out_.puts_fmt("FREE %8s\n", column_label(j).c_str());
  return QVERR_OK;
}

// The whole model with every row outside the IIS free, written by `writer`
// under the name with the given extension; the row types come back also
// when the writer fails.
int write_with_free_rows(QuorvModel* m, const IisResult* r, const char* fileName,
                         const char* ext, int (*writer)(QuorvModel*, const char*)) {
  const int rows = m->numRows;
  // Every row starts out free and the IIS rows get their own type back. Indices out of range are
  // passed over here, whereas the text report fails on them.
  std::vector<char> types(static_cast<size_t>(rows) + 1, 'N');
  for (int p = 0; p < r->numIisRows; ++p) {
    const int i = r->iisRows[p];
    if (i >= 0 && i < rows) types[i] = m->rowTypes[i];
  }
  // A model with instructions has a second array of row kinds, which must change together with
  // rowTypes. The hook may give null, and then rowTypes alone is changed.
  char* kinds = m->instr != nullptr ? solver_hooks().instructions.rowKinds(m, rows) : nullptr;
  // Both copies are complete before the first type is overwritten, so running out of memory here
  // leaves the model as it was.
  std::vector<char> savedTypes(m->rowTypes, m->rowTypes + rows);
  std::vector<char> savedKinds;
  if (kinds != nullptr) savedKinds.assign(kinds, kinds + rows);
  std::copy(types.begin(), types.begin() + rows, m->rowTypes);
  if (kinds != nullptr) std::copy(types.begin(), types.begin() + rows, kinds);
  int rc;
  // Nothing may leave this block by exception, or the model would keep its freed rows. Building
  // the file name can throw too and so stands inside. Any exception becomes QVERR_INTERNAL.
  try {
    rc = writer(m, with_extension(fileName, ext).c_str());
  } catch (...) {
    rc = QVERR_INTERNAL;
  }
  std::copy(savedTypes.begin(), savedTypes.end(), m->rowTypes);
  if (kinds != nullptr) std::copy(savedKinds.begin(), savedKinds.end(), kinds);
  return rc;
}

// Fixes the third argument so that the MPS writer fits the two-argument `writer` pointer.
int write_mps_free_format(QuorvModel* m, const char* name) { return QVwriteMPSFile(m, name, 0); }

int write_iis(QuorvModel* m, const char* fileName) {
  const IisResult* r = m->iisResult;
  if (r == nullptr) return QVERR_NOT_AVAILABLE;
  // The nonlinear class is tested first, so a model that is both nonlinear and integer goes to the
  // instruction-list writer. These two paths replace the extension of fileName; the LP report uses
  // the name as given.
  if (r->classNlp) return write_with_free_rows(m, r, fileName, ".mpi", QVwriteMPIFile);
  if (r->classInt || r->classQc || r->classCone)
    return write_with_free_rows(m, r, fileName, ".mps", write_mps_free_format);
  // An LP result with neither rows nor bounds is refused before any file is opened.
  if (r->numIisRows == 0 && r->numIisBounds == 0) return QVERR_NOT_AVAILABLE;
  IisTextReport report(m, r);
  return report.write(fileName);
}

int write_ius(QuorvModel* m, const char* fileName) {
  const IusResult* r = m->iusResult;
  if (r == nullptr) return QVERR_NOT_AVAILABLE;
  ReportFile out;
  if (!out.open(fileName)) return QVERR_FILE_OPEN;
  const int n = m->numCols;
  const RowWise rw = row_wise(m);
  std::vector<char> mark(static_cast<size_t>(n), 0);
  // The first numSufCols entries are the sufficient columns. With numSufCols = 2 and iusCols 4, 0,
  // 7, columns 4 and 0 get mark 1 and column 7 gets mark 2; columns outside the IUS stay 0 and are
  // skipped below.
  for (int p = 0; p < r->numIusCols; ++p) {
    const int j = r->iusCols[p];
    if (j >= 0 && j < n) mark[j] = p < r->numSufCols ? 1 : 2;
  }
  // Meant for marked columns: a mark of 0 would read as necessary, so callers test it first.
  auto mark_text = [&](int j) {
    return mark[j] == 1 ? "  ! sufficient column." : "  ! necessary column.";
  };
  auto name_of = [&](int j, const char* unnamed) {
    const char* name = given_name(m->colNames, j);
    return name != nullptr ? std::string(name) : index_text(unnamed, j);
  };

  if (m->objSense == 1) out.put("MINIMIZE\n");
  else if (m->objSense == -1) out.put("MAXIMIZE\n");
  else return QVERR_OBJSENSE;
  for (int j = 0; j < n; ++j)
    if (mark[j] != 0)
      out.put("   " + fixed_text(m->objCoef[j], true) + " " + name_of(j, "C%07d\n") + " " +
              mark_text(j) + "\n");
  out.put("\nSUBJECT TO\n");
  // No row is left out, so one without any IUS column shows just its name, relation and right-hand
  // side.
  for (int i = 0; i < m->numRows; ++i) {
    const char* name = given_name(m->rowNames, i);
    if (name != nullptr) out.puts_fmt("%s)", blanks_to_underscores(name).c_str());
    else out.putf("R%07d)\n", i);
    for (int k = rw.start[i]; k < rw.start[i + 1]; ++k) {
      const int j = rw.cols[k];
      if (mark[j] == 0) continue;
      out.put("   " + fixed_text(rw.values[k], true) + " " + name_of(j, "C%07d") + " " +
              mark_text(j) + "\n");
    }
    const char rel = relation_of(m->rowTypes[i]);
    if (rel == '\0') return QVERR_CONSTRAINT_TYPE;
    out.put(std::string("   ") + rel + " " + fixed_text(m->rhs[i], false) + "\n");
  }
  out.put("\nEND\n");
  const double inf = m->env != nullptr ? m->env->infinity : MODEL_NUMBER_INFINITY;
  for (int j = 0; j < n; ++j) {
    if (mark[j] == 0) continue;
    const std::string label = name_of(j, "C%07d");
    const double lo = m->lower[j], up = m->upper[j];
    if (lo <= -inf && up >= inf) {
      out.puts_fmt("FREE %8s\n", label.c_str());
      continue;
    }
    if (lo != 0.0)
      out.put(printf_text("SLB  %8s ", label.c_str()) +
              fixed_text(lo <= -inf ? -MODEL_NUMBER_INFINITY : lo, false) + "\n");
    if (up <= MODEL_NUMBER_INFINITY)
      out.put(printf_text("SUB  %8s ", label.c_str()) + fixed_text(up, false) + "\n");
  }
  return out.close(QVERR_OK);
}

}  // namespace

void iis_sanitise_name(std::string* text) {
  // strchr also finds the terminating null of its list, so a null char inside the text has to be
  // excluded first.
  for (char& c : *text)
    if (c != '\0' && std::strchr(".-+][#", c) != nullptr) c = '_';
  // A name must not begin with a digit: "3x.1" becomes "V3x_1".
  if (!text->empty() && (*text)[0] >= '0' && (*text)[0] <= '9') text->insert(0, "V");
}

extern "C" int QVwriteIIS(QuorvModel* model, const char* fileName) {
  // A null file name has to stop here, because with_extension builds a std::string from it.
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return write_iis(model, fileName); });
}

extern "C" int QVwriteIUS(QuorvModel* model, const char* fileName) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return write_ius(model, fileName); });
}

// Takes the address of the model pointer. A null pointer behind that address is caught by the
// check in QVwriteIIS; QVwriteIUS_ref works the same way.
extern "C" int QVwriteIIS_ref(QuorvModel** model, const char* fileName) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVwriteIIS(*model, fileName);
}

extern "C" int QVwriteIUS_ref(QuorvModel** model, const char* fileName) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVwriteIUS(*model, fileName);
}
