// QVwriteSolution and QVwriteSolutionOfType: solution reports and
// MPS-style solution files over the model's solution queries.
#include "clib/io/soluio.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/filerepl.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// Turns a solution held by the model into text, either a readable report or an MPS-style file with
// a line per column. The exported calls choose the path: reports go through `ReportWriter::run`,
// which checks the status, reads the sizes, builds the labels and then calls the LP or MIP body,
// while solution files end in `soluio_save_solution_file`. Both paths collect their text in a
// `Report` in memory and touch the disk at `save`, so a query that fails earlier leaves the named
// file alone. Sizes must be read before labels, and labels before a body, because each step uses
// the results of the one before.
constexpr int32_t kReportLp = 0;
constexpr int32_t kReportMip = 1;
constexpr int32_t kReportIpm = 2;
constexpr int32_t kFileLp = 3;
constexpr int32_t kFileMip = 4;

// Labels are at least this wide before the margin.
constexpr size_t kMinNameWidth = 8;
// Added to the longest name, so a longest name of 10 characters gives a label column of 15, and
// short names give 8 + 5 = 13.
constexpr size_t kLabelMargin = 5;
// A value from here on (in decimal logarithm) is written with an exponent.
constexpr double kExponentFrom = 11.0;
// Characters of a name in an MPS-style solution file.
constexpr size_t kSolutionNameChars = 12;

// Pads but never cuts: text already at or over the width comes back whole and pushes the rest of
// its line to the right.
std::string pad_left(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}
std::string pad_right(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "%.<digits>f" and "%.<digits>e", whatever the locale.
std::string fixed_text(double v, int digits) {
  // The largest double has 309 digits before the point; with sign, point and the 9 decimals asked
  // for here that is 320 characters, so the conversion cannot run out of room.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}
std::string exp_text(double v, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits);
  return std::string(buf, r.ptr);
}

// A report number: "%22.9f" up to an absolute value below 1e11 (or at most
// 1), else "%22.14e".
std::string report_number(double v) {
  // 12345.5 becomes "12345.500000000" and 2.5e11, whose logarithm is about 11.4, becomes
  // "2.50000000000000e+11", both filled with blanks to 22. Exactly 1e11 already takes the exponent
  // form because the comparison is strict. A NaN fails both tests and goes the same way.
  const double a = std::fabs(v);
  if (a <= 1.0 || std::log10(a) < kExponentFrom) return pad_left(fixed_text(v, 9), 22);
  return pad_left(exp_text(v, 14), 22);
}

// A number placed with "%.22s".
std::string placed(const std::string& text) { return text.substr(0, 22); }

// The callback is handed a writable copy, terminating zero included, so it never gets a pointer to
// the caller's literal. The copy dies on return, so the text is valid only during the callback.
void log_text(QuorvModel* m, const char* text) {
  if (m->logDispatch == nullptr) return;
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  m->logDispatch(m, copy.data(), m->logData);
}

int int_param(QuorvModel* m, int id) {
  int v = 0;
  QVgetModelIntParameter(m, id, &v);
  return v;
}

// The three levels are added, so a single level of 1 with the others at 0 is enough to turn the
// messages on.
bool should_log(QuorvModel* m) {
  return int_param(m, QV_IPARAM_NLP_PRINTLEVEL) + int_param(m, QV_IPARAM_LP_PRINTLEVEL) +
             int_param(m, QV_IPARAM_MIP_PRINTLEVEL) >
         0;
}

// A `mipsol` record can exist while its status is still unknown; that counts as no MIP solution,
// and `QVwriteSolution` then falls back to the LP one.
bool holds_mip_solution(const QuorvModel* m) {
  return m->mipsol != nullptr && m->mipsol->MIPstatus != QV_STATUS_UNKNOWN;
}

// Folds a null and an empty title into null, so callers have one case to test.
const char* title_of(const QuorvModel* m) {
  return m->title != nullptr && *m->title != '\0' ? m->title : nullptr;
}

// A text file written as a whole at its end.
class Report {
 public:
  void add(const std::string& text) { out_ += text; }
  // Puts the text in the file's place; the file stays as it was when the
  // text cannot be written whole.
  int save(const char* fileName) {
    ReplacedFile file;
    if (!file.open(fileName)) return QVERR_FILE_OPEN;
    file.write(out_);
    // The result of the commit decides the outcome once the file is open; a failed commit returns
    // the same code as a failed open.
    return file.commit() ? QVERR_OK : QVERR_FILE_OPEN;
  }

 private:
  std::string out_;
};

struct Sizes {
  int n = 0, m = 0, nz = 0, qc = 0, cone = 0, nlp = 0, nlpobj = 0;
};

int read_sizes(QuorvModel* model, Sizes* s) {
  const int rc = QVgetDimensions(model, &s->n, &s->m, nullptr, &s->nz, &s->qc, &s->cone, &s->nlp,
                                 &s->nlpobj, nullptr, nullptr, nullptr);
  // The query's own error code is replaced, so callers see QVERR_INTERNAL whatever went wrong.
  return rc == QVERR_OK ? QVERR_OK : QVERR_INTERNAL;
}

// The class word of the report, or null for a model without nonzeros.
const char* class_word(const Sizes& s, int32_t type) {
  // The tests run from weakest to strongest and later ones overwrite earlier ones: cones win over
  // quadratic rows, those over nonlinear data, and that over plain linear. A MIP report with nz =
  // 10 and qc = 1 is first "MILP" and ends as "MIQC". Reordering the lines changes the word. Null
  // remains only if none of the five counts is positive.
  const bool mip = type == kReportMip;
  const char* word = nullptr;
  if (s.nz > 0) word = mip ? "MILP" : type == kReportIpm ? "LP_IPM" : "LP";
  if (s.nlp > 0 || s.nlpobj > 0) word = mip ? "MINLP" : "NLP";
  if (s.qc > 0) word = mip ? "MIQC" : "QC";
  if (s.cone > 0) word = mip ? "MICONE" : "CONE";
  return word;
}

// The status line of a solution that is not reported as optimal.
std::string other_status_line(const char* word, int status) {
  const char* what = status == 3   ? " SOLUTION INFEASIBLE\n\n"
                     : status == 4 ? " SOLUTION UNBOUNDED\n\n"
                                   : " SOLUTION MAY BE NONOPTIMAL\n\n";
  return std::string(" ") + word + what;
}

std::string objective_lines(double objective) {
  // The objective is shown as row 1, which is why generated row labels begin at R2.
  return " OBJECTIVE FUNCTION VALUE\n\n  1)      " + report_number(objective) + "\n\n";
}

// Builds one report for one model, which it borrows and does not own. `run` fills `s_`, `labels`
// derives the label lists and `width_` from it, and the bodies rely on all of these being set.
class ReportWriter {
 public:
  ReportWriter(QuorvModel* m, int32_t type) : m_(m), type_(type) {}
  int run(const char* fileName);

 private:
  void labels();
  std::string label(const std::string& text) const { return "  " + pad_right(text, width_); }
  int lp_body(const char* word, Report* r);
  int mip_body(const char* word, Report* r);
  void name_line(Report* r) {
    const char* title = title_of(m_);
    r->add(title != nullptr ? std::string("PROBLEM NAME     ") + title + "\n\n" : "PROBLEM NAME\n\n");
  }

  QuorvModel* m_;
  int32_t type_;
  Sizes s_;
  size_t width_ = 0;
  std::vector<std::string> colLabels_, rowLabels_;
};

void ReportWriter::labels() {
  // Starting at the minimum width means generated labels need no measuring: even a ten-digit index
  // gives 11 characters, which fits the 13 or more that result.
  size_t longest_col = kMinNameWidth, longest_row = kMinNameWidth;
  colLabels_.resize(static_cast<size_t>(s_.n));
  rowLabels_.resize(static_cast<size_t>(s_.m));
  char buf[32];
  for (int j = 0; j < s_.n; ++j) {
    // The name array may be missing as a whole or a single entry may be null or empty; in each
    // case the column gets a generated label, V1 for column 0.
    const char* name = m_->colNames != nullptr ? m_->colNames[j] : nullptr;
    if (name != nullptr && *name != '\0') {
      colLabels_[j] = name;
      longest_col = std::max(longest_col, colLabels_[j].size());
    } else {
      std::snprintf(buf, sizeof buf, "V%-7d", j + 1);
      colLabels_[j] = buf;
    }
  }
  for (int i = 0; i < s_.m; ++i) {
    const char* name = m_->rowNames != nullptr ? m_->rowNames[i] : nullptr;
    if (name != nullptr && *name != '\0') {
      rowLabels_[i] = name;
      longest_row = std::max(longest_row, rowLabels_[i].size());
    } else {
      // The objective is row 1.
      std::snprintf(buf, sizeof buf, "R%-7d", i + 2);
      rowLabels_[i] = buf;
    }
  }
  // One width serves both tables, so the numbers of the variables and of the constraints line up
  // under each other.
  width_ = std::max(longest_col, longest_row) + kLabelMargin;
}

const char* basis_word(int status, bool row) {
  // The basic word carries a trailing blank to reach the 15 characters of the other words, so
  // right alignment keeps them in line. Zero and above means basic; the negative codes tell where
  // a nonbasic entry sits, and -3 and -4 have a word for columns only.
  if (status >= 0) return "QV_BASTYPE_BAS ";
  switch (status) {
    case -1: return "QV_BASTYPE_ATLO";
    case -2: return "QV_BASTYPE_ATUP";
    case -3: return row ? "" : "QV_BASTYPE_FNUL";
    case -4: return row ? "" : "QV_BASTYPE_SBAS";
    default: return "";
  }
}

int ReportWriter::lp_body(const char* word, Report* r) {
  // A type 2 report reads interior-point values only while this parameter is 0; otherwise it
  // prints the same values as an LP report. `run` makes the identical choice when it checks the
  // status, so the two must change together. `run` has also made sure that `sol` is not null.
  const bool ipm = type_ == kReportIpm && int_param(m_, QV_IPARAM_SOLVER_IPMSOL) == 0;
  const LpSolution* sol = m_->sol;
  const int status = ipm ? sol->ipmStatus : sol->primalStatus;
  int elapsed = 0, spx = 0, bar = 0, nlp = 0;
  double pobj = 0.0;
  if (QVgetSolutionInfo(m_, nullptr, &elapsed, &spx, &bar, &nlp, nullptr, nullptr, nullptr, &pobj,
                        nullptr, nullptr, nullptr) != QVERR_OK)
    return QVERR_INTERNAL;
  char buf[128];
  // Status 5 gets the iteration and time lines but no headline, since neither of the two headline
  // tests matches it.
  if (status == 1 || status == 2 || status == 5 || status == 8) {
    if (status == 8) r->add(std::string(" ") + word + " LOCAL OPTIMUM FOUND\n\n");
    if (status == 1 || status == 2) r->add(std::string(" ") + word + " OPTIMUM FOUND\n\n");
    std::snprintf(buf, sizeof buf, " ITERATIONS BY SIMPLEX METHOD = %11d\n", spx);
    r->add(buf);
    std::snprintf(buf, sizeof buf, " ITERATIONS BY BARRIER METHOD = %11d\n", bar);
    r->add(buf);
    std::snprintf(buf, sizeof buf, " ITERATIONS BY NLP METHOD     = %11d\n", nlp);
    r->add(buf);
    std::snprintf(buf, sizeof buf, " TIME ELAPSED (s)             = %11d\n\n", elapsed);
    r->add(buf);
  } else {
    // Status 9 is reported with the infeasible line of status 3.
    r->add(other_status_line(word, status == 9 ? 3 : status));
  }
  r->add(objective_lines(pobj));

  const size_t n = static_cast<size_t>(s_.n), m = static_cast<size_t>(s_.m);
  // The extra entry keeps `data()` a usable pointer when the model has no columns or no rows.
  std::vector<double> x(n + 1), red(n + 1), slack(m + 1), dual(m + 1);
  std::vector<int> cbas(n + 1), rbas(m + 1);
  // Primal values and slacks are required, and failing to get them ends the report. Reduced costs
  // and duals are optional and show as "NON" in their column; a missing basis leaves blanks.
  const int xrc = ipm ? QVgetSolution(m_, 15, x.data()) : QVgetPrimalSolution(m_, x.data());
  if (xrc != QVERR_OK) return QVERR_INTERNAL;
  const bool have_red = (ipm ? QVgetSolution(m_, 18, red.data()) : QVgetReducedCosts(m_, red.data())) == QVERR_OK;
  const bool have_basis = !ipm && QVgetBasis(m_, cbas.data(), rbas.data()) == QVERR_OK;
  // The shorter format has two conversions for three arguments; `snprintf` ignores the surplus
  // one.
  std::snprintf(buf, sizeof buf, have_basis ? " %22s   %22s   %22s\n\n" : " %22s   %22s   \n\n",
                "VALUE", "REDUCED COST", "BASIS STATUS");
  r->add(label("VARIABLES") + buf);
  for (size_t j = 0; j < n; ++j) {
    const std::string rc = have_red ? placed(report_number(red[j])) : pad_left("NON", 22);
    const std::string b = have_basis ? basis_word(cbas[j], false) : "";
    r->add(label(colLabels_[j]) + " " + placed(report_number(x[j])) + "   " + rc + "   " +
           pad_left(b, 22) + "\n");
  }
  r->add("\n");
  std::snprintf(buf, sizeof buf, " %22s   %22s   %22s\n\n", "SLACK OR SURPLUS", "DUAL PRICES",
                "BASIS STATUS");
  r->add(label("CONSTRAINTS") + buf);
  // Returning here is harmless to the output file although half the report exists, because the
  // text is still only in memory.
  if ((ipm ? QVgetSolution(m_, 17, slack.data()) : QVgetSlacks(m_, slack.data())) != QVERR_OK)
    return QVERR_INTERNAL;
  const bool have_dual =
      (ipm ? QVgetSolution(m_, 16, dual.data()) : QVgetDualSolution(m_, dual.data())) == QVERR_OK;
  for (size_t i = 0; i < m; ++i) {
    const std::string d = have_dual ? placed(report_number(dual[i])) : pad_left("NON", 22);
    const std::string b = have_basis ? basis_word(rbas[i], true) : "";
    r->add(label(rowLabels_[i]) + " " + placed(report_number(slack[i])) + "   " + d + "   " +
           pad_left(b, 22) + "\n");
  }
  return QVERR_OK;
}

int ReportWriter::mip_body(const char* word, Report* r) {
  int status = 0, spx = 0, bar = 0, nlp = 0, lps = 0, branches = 0, active = 0;
  int pc = 0, pv = 0, pn = 0, pi = 0;
  int cuts[12] = {0};
  double obj = 0.0, bound = 0.0;
  if (QVgetCurrentMIPSolutionInfo(m_, &status, &obj, &bound, &spx, &bar, &nlp, &lps, &branches,
                                  &active, &pc, &pv, &pn, &pi, &cuts[0], &cuts[1], &cuts[2],
                                  &cuts[3], &cuts[4], &cuts[5], &cuts[6], &cuts[7], &cuts[8],
                                  &cuts[9], &cuts[10], &cuts[11]) != QVERR_OK)
    return QVERR_INTERNAL;
  // These replace the values just queried. The status is thus the one `run` accepted, and the
  // objective belongs to the stored point printed below.
  status = m_->mipsol->MIPstatus;
  obj = m_->mipsol->MIPobjval;
  char buf[128];
  if (status == 1 || status == 2 || status == 8) {
    r->add(std::string(" ") + word + (status == 8 ? " LOCAL OPTIMUM FOUND\n\n" : " OPTIMUM FOUND\n\n"));
    struct Line {
      const char* text;
      int value;
    };
    int total = 0;
    // The sum must be complete before the table is built, since the table copies `total` by value.
    for (int c : cuts) total += c;
    // Table order is report order. The cut texts depend on the order in which the `cuts` entries
    // were passed to the query, so a change there must be matched here.
    const Line lines[] = {
        {" ITERATIONS BY SIMPLEX METHOD    = %11d\n", spx},
        {" ITERATIONS BY BARRIER METHOD    = %11d\n", bar},
        {" ITERATIONS BY NLP METHOD        = %11d\n", nlp},
        {" TOTAL BRANCHES CREATED          = %11d\n", branches},
        {" TOTAL NUMBER OF LPs SOLVED      = %11d\n", lps},
        {" NUMBER OF CONTRA CUTS           = %11d\n", cuts[0]},
        {" NUMBER OF OBJECTIVE CUTS        = %11d\n", cuts[1]},
        {" NUMBER OF GUB CUTS              = %11d\n", cuts[2]},
        {" NUMBER OF LIFTING CUTS          = %11d\n", cuts[3]},
        {" NUMBER OF FLOW COVER CUTS       = %11d\n", cuts[4]},
        {" NUMBER OF GOMORY CUTS           = %11d\n", cuts[5]},
        {" NUMBER OF GCD CUTS              = %11d\n", cuts[6]},
        {" NUMBER OF CLIQUE CUTS           = %11d\n", cuts[7]},
        {" NUMBER OF DISAGGREGATION CUTS   = %11d\n", cuts[8]},
        {" NUMBER OF PLANT LOCATION CUTS   = %11d\n", cuts[9]},
        {" NUMBER OF LATTICE CUTS          = %11d\n", cuts[10]},
        {" NUMBER OF COEFF. REDUCTION CUTS = %11d\n", cuts[11]},
        {" TOTAL NUMBER OF CUTS GENERATED  = %11d\n\n", total},
    };
    for (const Line& l : lines) {
      // The text serves as the format itself, so each table entry must hold exactly one int
      // conversion.
      std::snprintf(buf, sizeof buf, l.text, l.value);
      r->add(buf);
    }
  } else {
    r->add(other_status_line(word, status));
  }
  r->add(objective_lines(obj));

  const size_t n = static_cast<size_t>(s_.n), m = static_cast<size_t>(s_.m);
  // Reduced costs and duals start at zero because they are printed even when no dual solution is
  // computed; they then show as 0.000000000, not as "NON".
  std::vector<double> x(n + 1), red(n + 1, 0.0), slack(m + 1), dual(m + 1, 0.0);
  std::snprintf(buf, sizeof buf, " %22s   %22s\n\n", "VALUE", "REDUCED COST");
  r->add(label("VARIABLES") + buf);
  // Duals of a MIP are computed on request only. Once requested, a failure ends the whole report.
  if (int_param(m_, QV_IPARAM_MIP_DUAL_SOLUTION) == 1) {
    if (should_log(m_)) log_text(m_, "\nComputing dual solution.\n\n");
    if (QVgetDualMIPsolution(m_, nullptr, dual.data(), red.data(), nullptr, nullptr) != QVERR_OK)
      return QVERR_INTERNAL;
  }
  std::copy(m_->mipsol->x, m_->mipsol->x + n, x.begin());
  for (size_t j = 0; j < n; ++j)
    r->add(label(colLabels_[j]) + " " + placed(report_number(x[j])) + "   " +
           placed(report_number(red[j])) + "\n");
  r->add("\n");
  std::snprintf(buf, sizeof buf, " %22s   %22s\n\n", "SLACK OR SURPLUS", "DUAL PRICES");
  r->add(label("CONSTRAINTS") + buf);
  if (QVgetMIPSlacks(m_, slack.data()) != QVERR_OK) return QVERR_INTERNAL;
  for (size_t i = 0; i < m; ++i)
    r->add(label(rowLabels_[i]) + " " + placed(report_number(slack[i])) + "   " +
           placed(report_number(dual[i])) + "\n");
  return QVERR_OK;
}

int ReportWriter::run(const char* fileName) {
  const bool mip = type_ == kReportMip;
  if (mip) {
    // Tested ahead of the solution status, so a model without data gets its own code rather than
    // "not available".
    if (m_->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_LOADED;
    const int st = m_->mipsol != nullptr ? m_->mipsol->MIPstatus : QV_STATUS_UNKNOWN;
    // Infeasible and unbounded results (3 and 4) pass: they still get a report, with the matching
    // status line from `other_status_line`.
    if (st != 1 && st != 2 && st != 3 && st != 4 && st != 5 && st != 8) return QVERR_NOT_AVAILABLE;
  } else {
    if (m_->sol == nullptr) return QVERR_NOT_AVAILABLE;
    const bool ipm = type_ == kReportIpm && int_param(m_, QV_IPARAM_SOLVER_IPMSOL) == 0;
    const int st = ipm ? m_->sol->ipmStatus : m_->sol->primalStatus;
    if (st == QV_STATUS_UNLOADED || st == QV_STATUS_LOADED) return QVERR_NOT_AVAILABLE;
  }
  // The message goes out before the queries, so it may appear even when a later step fails and no
  // file is written.
  if (should_log(m_)) log_text(m_, "\n\nWriting model solution.\n");
  if (read_sizes(m_, &s_) != QVERR_OK) return QVERR_INTERNAL;
  const char* word = class_word(s_, type_);
  if (word == nullptr) return QVERR_NOT_AVAILABLE;
  labels();
  // The report is made whole, then written. A query that fails part way
  // writes nothing: a report cut short would stand in the place of the
  // file it replaces.
  Report r;
  name_line(&r);
  const int rc = mip ? mip_body(word, &r) : lp_body(word, &r);
  if (rc != QVERR_OK) return rc;
  r.add("\nEND OF REPORT\n");
  return r.save(fileName);
}

}  // namespace

// The type is not checked here: any value other than 1 and 2 yields the LP report.
int soluio_write_report(QuorvModel* model, const char* fileName, int32_t type) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  ReportWriter writer(model, type);
  return writer.run(fileName);
}

int soluio_save_solution_file(QuorvModel* model, const char* fileName, const double* values,
                              double objective, int32_t status, const double* lower,
                              const double* upper, int32_t mip) {
  if (model == nullptr || fileName == nullptr || values == nullptr) return QVERR_NULL_POINTER;
  Sizes s;
  if (read_sizes(model, &s) != QVERR_OK) return QVERR_INTERNAL;
  // Each bound array is replaced on its own, so a caller may supply just one of them.
  if (lower == nullptr) lower = model->lower;
  if (upper == nullptr) upper = model->upper;
  double tol = 0.0;
  QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &tol);
  const char* kind = mip != 0 ? "MIP" : "LP";
  Report r;
  char buf[160];
  // These codes are a scale of their own, not the model's status values; the two callers below
  // translate. Passing a model status of 3 straight through would print UNBOUNDED for an
  // infeasible model.
  switch (status) {
    case 1: std::snprintf(buf, sizeof buf, "SOLUTION %s (OPTIMAL)\n", kind); break;
    case 2: std::snprintf(buf, sizeof buf, "SOLUTION  %s (INFEASIBLE)\n", kind); break;
    case 3: std::snprintf(buf, sizeof buf, "SOLUTION %s (UNBOUNDED)\n", kind); break;
    default: std::snprintf(buf, sizeof buf, "SOLUTION %s \n", kind); break;
  }
  r.add(buf);
  const char* title = title_of(model);
  r.add(std::string("PROBLEM NAME        ") + (title != nullptr ? title : "") + "\n");
  // Ten decimals fill the 16 places exactly, as in "1.5000000000e+00"; a minus sign or a
  // three-digit exponent makes the text longer and it is kept whole.
  r.add("OBJECTIVE VALUE     " + pad_left(exp_text(objective, 10), 16) + "\n");
  r.add("\n\nNUMBER  ......COLUMNS...... AT ...ACTIVITY...\n");
  for (int j = 0; j < s.n; ++j) {
    std::string name = model->colNames != nullptr && model->colNames[j] != nullptr ? model->colNames[j] : "";
    // Cut to 12 characters and later padded to 20, so at least 8 blanks separate the name from the
    // position.
    name = name.substr(0, kSolutionNameChars);
    char type = 'C';
    if (QVgetLPVariableDataj(model, j, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr) != QVERR_OK)
      type = 'C';
    const double x = values[j];
    const char* at = "EQ";
    if (type == 'C') {
      // With bounds 0 and 5 and a tolerance of 1e-6, x = 4.9999995 is 5e-7 from the upper bound
      // and prints UL. The lower bound is tested first, so a fixed column shows LL. Columns that
      // are not continuous skip the test and keep EQ.
      at = std::fabs(x - lower[j]) <= tol ? "LL" : std::fabs(x - upper[j]) <= tol ? "UL" : "BS";
    }
    // Column numbers follow on from the row count: with 3 rows, column 0 is shown as 3 and column
    // 1 as 4.
    std::snprintf(buf, sizeof buf, "%6u  ", static_cast<unsigned>(j + s.m));
    r.add(buf + pad_right(name, 20) + pad_left(at, 2) + "   " + pad_left(exp_text(x, 10), 16) + "\n");
  }
  return r.save(fileName);
}

int soluio_write_lp_solution_file(QuorvModel* model, const char* fileName) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  const LpSolution* sol = model->sol;
  if (sol == nullptr || sol->primalStatus == QV_STATUS_UNLOADED ||
      sol->primalStatus == QV_STATUS_LOADED)
    return QVERR_NOT_AVAILABLE;
  Sizes s;
  if (read_sizes(model, &s) != QVERR_OK) return QVERR_INTERNAL;
  std::vector<double> x(static_cast<size_t>(s.n) + 1);
  // A failed query counts here as having no solution, unlike in the report, where it is an
  // internal error.
  if (QVgetPrimalSolution(model, x.data()) != QVERR_OK) return QVERR_NOT_AVAILABLE;
  double obj = 0.0;
  QVgetInfo(model, QV_DINFO_POBJ, &obj);
  const int p = sol->primalStatus;
  // Translates the primal status to the file's scale: 1 and 2 become 1, 3 becomes 2, 4 becomes 3,
  // and anything else becomes 0, which prints no word after the kind.
  const int status = p == 1 || p == 2 ? 1 : p == 3 ? 2 : p == 4 ? 3 : 0;
  return soluio_save_solution_file(model, fileName, x.data(), obj, status, nullptr, nullptr, 0);
}

int soluio_write_mip_solution_file(QuorvModel* model, const char* fileName) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  const MipSolution* mip = model->mipsol;
  // The stored point is passed on without a copy, so `x` itself must exist. Accepted statuses are
  // narrower than for the report: 3, 4 and 8 are refused here.
  if (mip == nullptr || mip->x == nullptr ||
      (mip->MIPstatus != 1 && mip->MIPstatus != 2 && mip->MIPstatus != 5))
    return QVERR_NOT_AVAILABLE;
  // Status 5 has a point to write but is not marked optimal, so the heading names the kind alone.
  const int status = mip->MIPstatus == 1 || mip->MIPstatus == 2 ? 1 : 0;
  return soluio_save_solution_file(model, fileName, mip->x, mip->MIPobjval, status, nullptr,
                                   nullptr, 1);
}

extern "C" {

QV_API int QVwriteSolutionOfType(QuorvModel* pModel, const char* pszFname, int nType) {
  return api_guarded([&] {
    switch (nType) {
      case kReportLp:
      case kReportMip:
      case kReportIpm: return soluio_write_report(pModel, pszFname, nType);
      case kFileLp: return soluio_write_lp_solution_file(pModel, pszFname);
      case kFileMip: return soluio_write_mip_solution_file(pModel, pszFname);
      // An unknown type writes nothing and still returns QVERR_OK. The cast gives the lambda's
      // returns one common type, which its deduced return type requires.
      default: return static_cast<int>(QVERR_OK);
    }
  });
}

QV_API int QVwriteSolution(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] {
    // Must come first, since `holds_mip_solution` reads through the model pointer.
    if (pModel == nullptr || pszFname == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    // A MIP solution takes precedence over the LP one. The choice is final: with the file style
    // and a MIP status of 3, the call returns QVERR_NOT_AVAILABLE and does not fall back to the LP
    // solution.
    const bool mip = holds_mip_solution(pModel);
    if (pModel->solReportStyle >= 1)
      return mip ? soluio_write_mip_solution_file(pModel, pszFname)
                 : soluio_write_lp_solution_file(pModel, pszFname);
    return soluio_write_report(pModel, pszFname, mip ? kReportMip : kReportLp);
  });
}

}  // extern "C"
