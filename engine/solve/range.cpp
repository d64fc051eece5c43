// The range report of the last solve (RANGE): for every variable of the
// solved model how far its objective coefficient may move, and for every
// row how far its right-hand side may move, with the basis unchanged; and
// the readers behind @RANGEU and @RANGED. The ranges are those LOADRANGES
// kept after the solve; the current coefficients and right-hand sides come
// from the matrix copy.
#include <algorithm>
#include <string>
#include <vector>

#include "analyze/xecute.h"
#include "generate/genlayout.h"
#include "generate/matrix.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/telvfd10.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

constexpr int32_t kFieldWidth = 17;
constexpr int32_t kFieldDigits = 7;
constexpr double kRangeInfinity = 1e30;

// Results of the range readers.
constexpr int32_t kRangeGiven = 0, kRangeNonlinear = 1, kRangeNotInModel = 2;

// The engine row of the matrix copy and range blocks (1 the objective,
// r + 2 library row r) that a generated row's position selects.
int32_t rangeEntryOfPosition(const TlvContext &t, int32_t position) {
  return position - t.fixedVarCount + (objectiveRowOf(t) != 0 ? 0 : 1);
}

double chopped(const TlvContext &t, double value, int32_t chop) {
  if ((chop & 1) != 0) CHOPOFF(t, value);
  return value;
}

// One field of a range line: the words right-justified in 17, a number in
// the general field of 17 (fixed point keeps its four trailing blanks, so
// the numbers of a column line up with the exponent forms).
std::string rangeField(double value, bool isFirst) {
  if (!isFirst && value >= kRangeInfinity) return rightJustified("INFINITY", kFieldWidth);
  if (value == 0.0) return rightJustified("0.0", kFieldWidth);
  return fmtG(value, kFieldWidth, kFieldDigits);
}

void headerLines(TlvContext &t, const char *const (&texts)[3]) {
  const std::string lead(static_cast<std::size_t>(std::max(1, t.opt.LINLEN - 60)), ' ');
  for (const char *text : texts) {
    LPRINT(t, t.currentOutput, lead + text);
    QVBUPDT(nullptr);
  }
}

bool rangesKept(const TlvContext &t) {
  const ModelStore &m = t.model;
  return objRangeIncrease(m) > 0 && objRangeDecrease(m) > 0 && rhsRangeIncrease(m) > 0 &&
         rhsRangeDecrease(m) > 0;
}

}  // namespace

void PRLINE(TlvContext &t, int32_t w, int32_t index, double current, double increase,
            double decrease, bool nonlinear) {
  const std::string name = index > 0 ? VDX2NH(t, index, w) : RDX2NH(t, -index, w);
  std::string line = " " + rightJustified(name, w);
  line += nonlinear ? rightJustified("NONLINEAR", kFieldWidth) : rangeField(current, true);
  line += rangeField(increase, false);
  line += rangeField(decrease, false);
  LPRINT(t, t.currentOutput, line);
  QVBUPDT(nullptr);
}

void RANGE(TlvContext &t) {
  if (!rangesKept(t)) {
    ERRMSH(t, 237);
    return;
  }
  const ModelStore &m = t.model;
  QVBPOST(t, " Building sensitivity analysis report ...", totalVarCount(t) + genRowTotal(t));
  BLANKL(t, t.currentOutput, 1);
  LPRINT(t, t.currentOutput, " Ranges in which the basis is unchanged:");
  BLANKL(t, t.currentOutput, 1);
  headerLines(t, {"                      Objective Coefficient Ranges         ",
                  "                  Current        Allowable        Allowable",
                  "Variable      Coefficient         Increase         Decrease"});
  const int32_t w = std::max(0, t.opt.LINLEN - 53);
  std::vector<int32_t> order;
  const bool setsKnown = reportVariableOrder(t, order);
  for (int32_t v : order) {
    const int32_t p = positionOfVar(t, v) - t.fixedVarCount;
    if (p < 1 || p > t.explicitVarCount) continue;
    PRLINE(t, w, v, layout::realOf(t, objCoefficient(m), p),
           chopped(t, layout::realOf(t, objRangeIncrease(m), p), 1),
           chopped(t, layout::realOf(t, objRangeDecrease(m), p), 1),
           layout::intOf(t, colNonlinear(m), p) != 0);
  }
  if (!setsKnown) {
    ERRMSH(t, 88);
  } else if (t.genRowCount > 0) {
    BLANKL(t, t.currentOutput, 1);
    headerLines(t, {"                           Righthand Side Ranges           ",
                    "     Row          Current        Allowable        Allowable",
                    "                      RHS         Increase         Decrease"});
    const bool hasObjective = objectiveRowOf(t) != 0;
    const int32_t n = genRowTotal(t) - t.fixedVarCount - (hasObjective ? 1 : 0);
    for (int32_t r = 2; r <= n + 1; ++r) {
      const int32_t row = rowAtPosition(t, t.fixedVarCount + r - (hasObjective ? 0 : 1));
      PRLINE(t, w, -row, layout::realOf(t, matrixRhs(m), r),
             chopped(t, layout::realOf(t, rhsRangeIncrease(m), r), 1),
             chopped(t, layout::realOf(t, rhsRangeDecrease(m), r), 1),
             layout::intOf(t, rowNonlinear(m), r) != 0);
    }
  }
  BLANKL(t, t.currentOutput, 1);
  QVBREMV();
}

void DORANGE(TlvContext &t) {
  t.lineLength = 0;
  if (t.modelLines <= 0) return ERRMSH(t, 5);
  if (genRowTotal(t) <= 0 && totalVarCount(t) <= 0) return ERRMSH(t, 88);
  if (t.genIntegerCount > 0) return ERRMSH(t, 121);
  if (t.genQuadNonzeros > 0) return ERRMSH(t, 232);
  if (t.opt.DUALCO != 2) return ERRMSH(t, 122);
  if (!TSTOPT(t)) ERRMSH(t, 92);
  RANGE(t);
}

int32_t GETRANGEVAR(const int32_t *, const TlvContext &t, int32_t variable, int32_t chop,
                    double &coefficient, double &increase, double &decrease) {
  const ModelStore &m = t.model;
  const int32_t p = positionOfVar(t, variable) - t.fixedVarCount;
  if (variable < 1 || variable > totalVarCount(t) || p < 1 || p > t.explicitVarCount ||
      !rangesKept(t)) {
    increase = decrease = kRangeInfinity;
    return kRangeNotInModel;
  }
  increase = chopped(t, layout::realOf(t, objRangeIncrease(m), p), chop);
  decrease = chopped(t, layout::realOf(t, objRangeDecrease(m), p), chop);
  if (layout::intOf(t, colNonlinear(m), p) != 0) {
    coefficient = 0.0;
    return kRangeNonlinear;
  }
  coefficient = chopped(t, layout::realOf(t, objCoefficient(m), p), chop);
  return kRangeGiven;
}

int32_t GETRANGEROW(const int32_t *, const TlvContext &t, int32_t row, int32_t chop, double &rhs,
                    double &increase, double &decrease) {
  const ModelStore &m = t.model;
  const int32_t p = row >= 1 && row <= genRowTotal(t) ? positionOfRow(t, row) - t.fixedVarCount : 0;
  if (p < 1 || p > genRowTotal(t) || !rangesKept(t)) {
    increase = decrease = kRangeInfinity;
    return kRangeNotInModel;
  }
  const int32_t entry = rangeEntryOfPosition(t, positionOfRow(t, row));
  // The objective's right-hand side has no range: the library gives none.
  const bool objective = row == objectiveRowOf(t);
  increase = objective ? kRangeInfinity : chopped(t, layout::realOf(t, rhsRangeIncrease(m), entry), chop);
  decrease = objective ? kRangeInfinity : chopped(t, layout::realOf(t, rhsRangeDecrease(m), entry), chop);
  if (layout::intOf(t, rowNonlinear(m), entry) != 0) {
    rhs = 0.0;
    return kRangeNonlinear;
  }
  rhs = chopped(t, layout::realOf(t, matrixRhs(m), entry), chop);
  return kRangeGiven;
}

}  // namespace telvar
