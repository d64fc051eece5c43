// The result summary printed after every solve, its iteration lines, what
// linearization added to the model, and the text-length helpers of the
// reports.
#include <cstring>
#include <string>

#include "solve/apicall.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "generate/genlayout.h"
#include "shell/interrupt.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

// The second print is skipped when the screen already is the current output, so the line does not
// appear twice there.
void alsoOnTerminal(TlvContext &t, const std::string &line) {
  LPRINT(t, t.currentOutput, line);
  if (t.screenOutput != t.currentOutput) LPRINT(t, t.screenOutput, line);
}

void objectiveLine(TlvContext &t) {
  if (objectiveRowOf(t) == 0) return;
  LPRINT(t, t.currentOutput, "  Objective value:                        " + fmtGReport(t.objectiveValue, 18, 7));
}

// Message 196 needs three things together: no integer variables in the generated model, DUALCO at
// 1 or more, and no dual values available after the solve.
void dualCheck(TlvContext &t) {
  if (t.genIntegerCount <= 0 && t.opt.DUALCO >= 1 && !t.dualAvailable) ERRMSH(t, 196);
}

}  // namespace

// The steps line is tied to solver kinds 1 to 3, and a negative branch count is shown as 0. The
// iteration line is printed for every kind.
void PRINTITERATIONS(TlvContext &t) {
  if (t.solverKind >= 1 && t.solverKind <= 3) {
    const int32_t steps = t.progress.branches > 0 ? t.progress.branches : 0;
    LPRINT(t, t.currentOutput, "  Extended solver steps:              " + fmtInt(steps, 18));
  }
  LPRINT(t, t.currentOutput, "  Total solver iterations:            " + fmtInt(t.progress.iterations, 18));
}

// Both early returns come before the closing blank line, so a suppressed summary leaves no trace
// in the output.
void RESULTSUMMARY(TlvContext &t) {
  if (t.opt.TERSEO > 1) return;
  if (generatedModelEmpty(t)) return;
  switch (t.solverStatus) {
    case kStatusInfeasible:
      ERRMSH(t, 81);
      LPRINT(t, t.currentOutput, "  No feasible solution found.");
      PRINTITERATIONS(t);
      dualCheck(t);
      break;
    case kStatusLocallyInfeasible:
      ERRMSH(t, 201);
      alsoOnTerminal(t, "  Solution is locally infeasible");
      PRINTITERATIONS(t);
      dualCheck(t);
      break;
    case kStatusUnbounded:
      ERRMSH(t, 82);
      LPRINT(t, t.currentOutput, "  Model is unbounded");
      break;
    case kStatusFeasible:
    case kStatusCutoff:
      LPRINT(t, t.currentOutput, "  Feasible solution found.");
      objectiveLine(t);
      PRINTITERATIONS(t);
      // Without an objective row a feasible point is reported with no remark about missing dual
      // values.
      if (objectiveRowOf(t) != 0) dualCheck(t);
      break;
    case kStatusOptimal:
    case kStatusLocalOptimum:
      LPRINT(t, t.currentOutput, t.solverStatus == kStatusOptimal ? "  Global optimal solution found."
                                                                   : "  Local optimal solution found.");
      objectiveLine(t);
      PRINTITERATIONS(t);
      dualCheck(t);
      break;
    case kStatusInfeasibleOrUnbounded:
      ERRMSH(t, 193);
      break;
    case kStatusSolverError: {
      int32_t row = 0;
      // The library counts rows from 0 and the message from 1, so row 4 is reported as 5. A failed
      // call or a negative row falls back to the general message 172.
      if (APIGETERRORROWINDEX(t.libModel, &row) == 0 && row >= 0) {
        t.errNum1 = row + 1;
        t.errNum3 = 0;
        ERRMSH(t, 69);
      } else {
        ERRMSH(t, 172);
      }
      break;
    }
    case kStatusUnknown:
      if (t.interruptFlag != kInterruptNone) ERRMSH(t, 172);
      break;
    default:
      break;
  }
  BLANKL(t, t.currentOutput, 1);
}

void GETLINEARIZATIONCOUNTS(TlvContext &t, int32_t &constraints, int32_t &variables,
                            int32_t &integers) {
  constraints = variables = integers = 0;
  if (generatedModelEmpty(t)) return;
  const int32_t objective = objectiveRowOf(t) != 0 ? 1 : 0;
  // With 12 generated rows, a row total of 8, one extra variable, an objective and 2 fixed
  // variables, this gives 12 - (8 + 1 - 1 - 2) - 1 = 5 added constraints.
  constraints = t.genRowCount - (genRowTotal(t) + t.extraVarCount - objective - t.fixedVarCount) - 1;
  variables = t.genVarCount - (t.explicitVarCount + t.extraVarCount);
  // The integer variables the model declared (@GIN, @BIN) among those
  // passed to the library.
  int32_t declared = 0;
  // Positions up to fixedVarCount belong to fixed variables and are skipped.
  for (int32_t p = t.fixedVarCount + 1; p <= t.fixedVarCount + t.explicitVarCount; ++p)
    if (layout::intOf(t, t.model.varIntegerBlock, varAtPosition(t, p)) != 0) ++declared;
  integers = t.genIntegerCount - declared;
}

// Scans back from byte 200, so the caller must supply at least 200 readable bytes, padded with
// blanks. "ab" and 198 blanks give 2, and all blanks give 0.
int32_t STRLEN(const char *text) {
  for (int32_t k = 200; k >= 1; --k)
    if (text[k - 1] != ' ') return k;
  return 0;
}

int32_t STRLEN0(const char *text) { return static_cast<int32_t>(std::strlen(text)); }

}  // namespace telvar
