// The debugger of models without a solution (DEBUG): the model is generated
// afresh and solved quietly; an infeasible model is explained by the
// library's irreducible infeasible set of rows and bounds, an unbounded one
// by its irreducible unbounded set of variables, each split into the
// members that are sufficient and those that are only necessary.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "generate/genlayout.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/telvfd10.h"
#include "solve/apicall.h"
#include "solve/picture.h"
#include "solve/solvedrv.h"
#include "solve/tlvprogress.h"

namespace telvar {

namespace {

constexpr int32_t kModeDebug = 5;
constexpr int32_t kLibraryInterrupted = 2023;
constexpr int32_t kSolverKindAnalysis = 5;
// Bounds of this magnitude or more print in exponent form.
constexpr double kBoundExponentFrom = 100000000.0;

void line(TlvContext &t, const std::string &text) { LPRINT(t, t.currentOutput, text); }

std::string boundText(double value) {
  const double m = std::fabs(value);
  std::string text;
  if (m >= kBoundExponentFrom) {
    text = fmtExp(m, 16, 6);
  } else {
    char field[16];
    int32_t n = 0;
    NM2TXT(m, field, n);
    text.assign(field + 15 - n, static_cast<std::size_t>(n));
  }
  return (value < 0 ? "-" : " ") + text;
}

bool messageTextBlank(const TlvContext &t) {
  for (char c : t.messageText)
    if (c != ' ' && c != 0) return false;
  return true;
}

// What the library's analysis found: rows (infeasible only) and columns.
struct AnalysisSet {
  bool infeasible = true;
  int32_t rowsSufficient = 0, rowsInSet = 0, colsSufficient = 0, colsInSet = 0;
  std::vector<int32_t> rows, cols, boundTypes;
};

// The rows of an infeasible set; true when any was printed.
bool printRows(TlvContext &t, const AnalysisSet &s) {
  const bool integer = t.genIntegerCount > 0;
  if (s.rowsSufficient > 0) {
    BLANKL(t, t.currentOutput, 1);
    line(t, " Sufficient Rows:");
    line(t, " (Dropping any sufficient row will make the model feasible.)");
  }
  for (int32_t k = 1; k <= s.rowsInSet; ++k) {
    if (k == s.rowsSufficient + 1) {
      BLANKL(t, t.currentOutput, 1);
      line(t, " Necessary Rows:");
      if (!integer) {
        line(t, " (If none of the necessary and sufficient rows are dropped,");
        line(t, "  then the model remains infeasible.)");
      } else {
        line(t, " (If none of the necessary and sufficient rows, or integrality");
        line(t, "  requirements are dropped, then the model remains infeasible.)");
      }
    }
    const int32_t libraryRow = s.rows[std::size_t(k - 1)];
    if (t.opt.TERSEO == 0) DISPLAYGENERATEDROW(t, libraryRow + 2);
    else line(t, "  " + RDX2NH(t, APIRNDX2TLVNDX(t, libraryRow), kTextArg));
  }
  return s.rowsInSet > 0;
}

// The bounds of an infeasible set or the variables of an unbounded one;
// false when the bounds could not be read (the error is reported).
bool printColumns(TlvContext &t, const AnalysisSet &s, bool &printed) {
  if (s.colsInSet <= 0) return true;
  BLANKL(t, t.currentOutput, 1);
  std::vector<double> lower, upper;
  if (s.infeasible) {
    lower.assign(static_cast<std::size_t>(std::max(t.genVarCount, 1)), 0.0);
    upper.assign(lower.size(), 0.0);
    const int32_t code = APIGETLPBOUNDS(t.libModel, lower.data(), upper.data());
    if (code != 0) {
      libraryError(t, code, "QVgetLPBounds");
      return false;
    }
  }
  if (s.colsSufficient > 0) {
    if (s.infeasible) {
      line(t, " Sufficient Variable Bounds:");
      line(t, " (Dropping any sufficient bound will make the model feasible.)");
    } else {
      line(t, " Sufficient Variables:");
      line(t, " (Dropping any sufficient variable will make the model bounded.)");
    }
  }
  for (int32_t k = 1; k <= s.colsInSet; ++k) {
    if (k == s.colsSufficient + 1) {
      BLANKL(t, t.currentOutput, 1);
      if (s.infeasible) {
        line(t, " Necessary Variable Bounds:");
        line(t, " (If none of the necessary and sufficient bounds are dropped,");
        line(t, "  then the model remains infeasible.)");
      } else {
        line(t, " Necessary Variables:");
        line(t, " (If none of the necessary and sufficient variables are dropped,");
        line(t, "  then the model remains unbounded.)");
      }
    }
    const int32_t column = s.cols[std::size_t(k - 1)];
    std::string text = "  " + VDX2NH(t, APIVNDX2TLVNDX(t, column), kTextArg);
    if (s.infeasible && column >= 0 && column < static_cast<int32_t>(lower.size())) {
      const bool isLower = s.boundTypes[std::size_t(k - 1)] == -1;
      text += isLower ? " >= " : " <= ";
      text += boundText(isLower ? lower[std::size_t(column)] : upper[std::size_t(column)]);
    }
    line(t, text);
  }
  printed = true;
  return true;
}

// The debugger's analysis of a generated, quietly solved model.
void analyse(TlvContext &t) {
  int32_t vars = 0, rows = 0;
  int32_t code = APIGETDIMENSIONS(t.libModel, &vars, &rows, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
  if (code != 0) return libraryError(t, code, "QVgetDimensions");
  AnalysisSet s;
  s.infeasible = t.solverStatus != kStatusUnbounded;
  s.rows.assign(static_cast<std::size_t>(std::max(rows, 1)), 0);
  s.cols.assign(static_cast<std::size_t>(std::max(vars, 1)), 0);
  s.boundTypes.assign(s.cols.size(), 0);

  APISETCALLBACK(t.libModel, TELVCALLBACKSOLVE, &t);
  t.progress.stopRequest = 0;
  STATUPD(t, 0, 0);
  t.progress.flag = 0;
  QVBPOST(t, " Debugging ...", 1);
  t.solverKind = kSolverKindAnalysis;
  const int32_t level = t.opt.DBGLVL;
  if (s.infeasible) {
    code = APIFINDGETIIS(t.libModel, &s.rowsSufficient, &s.rowsInSet, s.rows.data(), &s.colsSufficient,
                         &s.colsInSet, s.cols.data(), s.boundTypes.data(), level);
  } else {
    code = APIFINDGETIUS(t.libModel, &s.colsSufficient, &s.colsInSet, s.cols.data(), level);
  }
  if (code == kLibraryInterrupted) return ERRMSH(t, 73);
  if (code != 0) return libraryError(t, code, s.infeasible ? "QVfindIIS" : "QVfindIUS");
  // The library never reports more members than the model has.
  s.rowsInSet = std::clamp(s.rowsInSet, 0, static_cast<int32_t>(s.rows.size()));
  s.colsInSet = std::clamp(s.colsInSet, 0, static_cast<int32_t>(s.cols.size()));

  if (s.rowsInSet > 0 || s.colsInSet > 0) {
    BLANKL(t, t.currentOutput, 1);
    line(t, s.infeasible ? " Constraints and bounds that cause an infeasibility:"
                         : " Variables that cause unboundedness:");
  }
  UPDATEFINALSOLUTIONSTATUS(t);
  if (t.progress.stopRequest != 0) ERRMSH(t, 233);
  bool printed = s.infeasible && printRows(t, s);
  if (!printColumns(t, s, printed)) return;
  if (!printed) return ERRMSH(t, 263);
  BLANKL(t, t.currentOutput, 1);
}

}  // namespace

int32_t APIRNDX2TLVNDX(const TlvContext &t, int32_t libraryRow) { return modelRowOfLibraryRow(t, libraryRow); }

int32_t APIVNDX2TLVNDX(const TlvContext &t, int32_t column) { return modelVarOfLibraryColumn(t, column); }

void DODEBUG(TlvContext &t) {
  const int32_t debugLevel = t.opt.DBGLVL;
  t.lineLength = 0;
  if (MODELISEMPTY(t, true) != 0) return;
  const int32_t mregen = t.opt.MREGEN;
  t.opt.MREGEN = 2;
  LOADPVECTOR(t);
  const int32_t generated = SOLVER(t, kModeDebug, 0, nullptr, " ", 1);
  t.opt.MREGEN = mregen;
  LOADPVECTOR(t);
  try {
    if (generated == 0 || t.libModel == nullptr) {
      ERRMSH(t, 88);
    } else if (generatedModelEmpty(t)) {
      ERRMSH(t, 123);
    } else {
      setTextArg(t.messageText, "");
      SOLVEQUIET(t);
      SETMODELSTATUS(t);
      const int32_t s = t.solverStatus;
      const bool integer = t.genIntegerCount > 0;
      if (!messageTextBlank(t)) {
        // The quiet solve kept its library failure for this message.
        ERRMSH(t, 191);
      } else if (t.progress.stopRequest != 0) {
        ERRMSH(t, 73);
      } else if ((s == kStatusUnbounded || s == kStatusInfeasibleOrUnbounded) && integer) {
        // The integer search answers "infeasible or unbounded" when the
        // relaxation is unbounded: the same refusal as an unbounded model.
        ERRMSH(t, 125);
      } else if (s != kStatusInfeasible && s != kStatusUnbounded && s != kStatusLocallyInfeasible) {
        ERRMSH(t, 123);
      } else {
        analyse(t);
      }
    }
  } catch (const std::bad_alloc &) {
    ERRMSH(t, 0);
  }
  STATUPD(t, 0, 1);
  if (t.libModel != nullptr) APISETCALLBACK(t.libModel, nullptr, nullptr);
  t.progress.flag = 0;
  t.opt.DBGLVL = debugLevel;
  t.opt.MREGEN = mregen;
  LOADPVECTOR(t);
}

}  // namespace telvar
