/*
 * Connects the structural analyzer to the model interpreter in both directions. SYMXEC runs one
 * expression's code through XECUTES to generate rows and translates the executor's result into an
 * analyzer code. SECSLV goes the other way, taking a generated row and searching for the value of
 * one variable, with GCOMP2 evaluating the row at each trial value. The two sides meet in the
 * context's model store: row records written during execution are what GCOMP2 later reads, and
 * trial values pass through the variable table.
 */
#include "analyze/symxec.h"

#include <cmath>
#include <cstdlib>

#include "memory/blkgrow.h"
#include "shell/engine.h"
#include "analyze/secslv.h"
#include "analyze/xecute.h"
#include "analyze/xecutes.h"
#include "shell/tlvcontext.h"
#include "shell/tlverror.h"

namespace telvar {

namespace {

// Message per analyzer code 1..34.
constexpr int32_t kMessages[35] = {
    172,                                     // (no code 0)
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  85,  67,  147, 87, 75,
    225, 172, 140, 221, 0,   217, 184, 222, 236, 216, 212, 257, 258, 261, 90,  109, 262,
};

}  // namespace

// Executor codes up to 34 that are not listed stay as they are; 5, 19 and everything above 34
// become 6. Executor code 13, for example, turns into 1, which pass() reports as result 3.
int32_t symxecAnalyzerCode(TlvContext &t, int32_t executorCode, int32_t expression) {
  if (executorCode <= 0) return executorCode;
  switch (executorCode) {
    case 1: return 2;
    case 2: return 7;
    case 3: return 8;
    case 4: return 14;
    case 6: return 4;
    case 7:
    case 14: return 3;
    case 8: return 13;
    case 9:
    case 17: throw InternalError("unexpected error code");
    case 13: return 1;
    case 15: return 5;
    case 5:
    case 19: break;
    default:
      if (executorCode <= 34) return executorCode;
      break;
  }
  // Undefined arithmetic: the message names the expression.
  t.errNum1 = expression;
  return 6;
}

// The table has a slot 0, so the code is the index itself. Codes 4 and 14 share message 67; 0 and
// 35 both give 172.
int32_t symxecMessage(int32_t code) { return code >= 1 && code <= 34 ? kMessages[code] : 172; }

void SYMXEC_EMESS(int32_t *, TlvContext &t, int32_t code) { ERRMSH(t, symxecMessage(code)); }

void SYMXEC(int32_t *work, TlvContext &t, int32_t expression, int32_t pass, int32_t &unfinished,
            int32_t &definedRows, bool calc, int32_t &objectiveRow, int32_t &warning,
            int32_t &rowName, int32_t seenBlock, int32_t listBlock, int32_t &code) {
  ModelStore &m = t.model;
  code = 0;
  objectiveRow = 0;
  warning = 0;
  unfinished = 0;
  // The sign of a start is only the analyzer's work mark, hence the absolute values. Starts of -20
  // and 31 give the code range 20..30. The last expression needs a start entry after its own.
  IntBlock starts(work, t.blocks, m.exprCodeStartBlock());
  const int32_t first = std::abs(starts.get(expression));
  const int32_t last = std::abs(starts.get(expression + 1)) - 1;
  if (m.rowCapacity < 1) {
    int32_t st = 0;
    GRWROW(t, 2 * m.rowCapacity, st);
    if (st != 0) {
      code = 3;
      unfinished = -1;
      return;
    }
  }
  // Row lengths are differences of neighbouring starts, so the chain needs row 1 to begin at entry
  // 1.
  IntBlock(work, t.blocks, m.rowIndexStartBlock()).put(1, 1);
  IntBlock(work, t.blocks, m.rowVarStartBlock()).put(1, 1);
  XecutesArgs a;
  a.calc = calc;
  // The executor counts rows through this pointer, straight into the caller's variable.
  a.definedRows = &definedRows;
  a.seenBlock = seenBlock;
  a.listBlock = listBlock;
  a.rowName = rowName;
  a.pass = pass;
  try {
    XECUTES(work, t, first, last, a);
  } catch (...) {
    // The open row's marks are cleared on every way out.
    if (a.listCount > 0 && seenBlock != 0 && listBlock != 0) {
      // Marks left behind would make the next row treat these variables as already seen.
      IntBlock seen(work, t.blocks, seenBlock), list(work, t.blocks, listBlock);
      for (int32_t k = 1; k <= a.listCount; ++k) seen.put(list.get(k), 0);
    }
    throw;
  }
  unfinished = a.undecided;
  objectiveRow = a.objectiveRow;
  warning = a.warning;
  rowName = a.rowName;
  int32_t e = a.resultCode;
  if (e > 0) {
    // A failure also counts as unfinished, which is how pass() keeps an expression with code 6 for
    // another try.
    unfinished = -1;
    e = symxecAnalyzerCode(t, e, expression);
  }
  code = e;
  if (a.listCount > 0 && seenBlock != 0 && listBlock != 0) {
    IntBlock seen(work, t.blocks, seenBlock), list(work, t.blocks, listBlock);
    // Clears just the listed variables, so the cost follows the open row and not the size of the
    // model.
    for (int32_t k = 1; k <= a.listCount; ++k) seen.put(list.get(k), 0);
  }
}

// Collects the row's index values from the index list and runs its code from the recorded start to
// the end.
void GCOMP2(int32_t *work, TlvContext &t, int32_t row, double &value, int32_t &status,
            double &aux) {
  ModelStore &m = t.model;
  const int32_t start = IntBlock(work, t.blocks, m.rowCodeBlock()).get(row);
  IntBlock starts(work, t.blocks, m.rowIndexStartBlock());
  int32_t first = starts.get(row);
  int32_t count = starts.get(row + 1) - first;
  // For a named row only the second half of the index words is used: 6 words from 11 on become 3
  // words from 14 on.
  if (IntBlock(work, t.blocks, m.rowNameBlock()).get(row) > 0) {
    count /= 2;
    first += count;
  }
  // Checked before copying, as index has a fixed size. value and aux are left untouched on this
  // way out.
  if (count > kIndexValuesMax) {
    status = 8;
    return;
  }
  int32_t index[kIndexValuesMax + 1] = {};
  if (count > 0) {
    IntBlock words(work, t.blocks, m.rowIndexList);
    for (int32_t k = 0; k < count; ++k) index[k] = words.get(first + k);
  }
  const int32_t atx[1] = {0};
  int32_t st = 0;
  double result = 0.0;
  XECUTE(work, t, m.modelCode, start, kRunToEnd, index, count, atx, st, aux, result);
  // Zero and negative interpreter statuses both count as success. The value is stored even with a
  // positive status, so callers must look at status first.
  status = st <= 0 ? 0 : st;
  value = result;
}

// Gathers bounds, integer mark and current values, then lets secslvSolve search with GCOMP2 as its
// function.
void SECSLV(int32_t *work, TlvContext &t, int32_t row, int32_t variable, int32_t &evalErrors,
            int32_t &result) {
  ModelStore &m = t.model;
  RealBlock values(work, t.blocks, m.varValue), rowValues(work, t.blocks, m.rowValueBlock());
  if (t.traceLevel > 2) {
    BLANKL(t, t.currentOutput, 1);
    std::string line = " IN SECSLV, ROW, VAR, DTEMP:";
    line += RDX2NH(t, row, 60) + "   " + VDX2NH(t, variable, 60) + "   ";
    char number[32];
    std::snprintf(number, sizeof number, "%.8E", values.get(variable));
    line += number;
    LPRINT(t, t.currentOutput, line);
  }
  SecslvInput in;
  in.lower = RealBlock(work, t.blocks, m.varLowerBlock).get(variable);
  in.upper = RealBlock(work, t.blocks, m.varUpperBlock).get(variable);
  in.integer = IntBlock(work, t.blocks, m.varIntegerBlock).get(variable) == 1;
  in.value = values.get(variable);
  in.rowValue = rowValues.get(row);
  in.infinity = t.infinity;
  in.traceLevel = t.traceLevel;
  // The interpreter reads variables from the value table, so every trial value is written there
  // before the row is evaluated.
  const RowEvaluator eval = [&](double x, double &value, double &aux) {
    values.put(variable, x);
    int32_t status = 0;
    GCOMP2(work, t, row, value, status, aux);
    return status;
  };
  const auto trace = [&t](const std::string &line) { LPRINT(t, t.currentOutput, line); };
  const SecslvOutput out = secslvSolve(in, eval, trace);
  evalErrors = out.evalErrors;
  result = out.result;
  // The table still holds the last trial value, not necessarily the chosen one, so the variable
  // and the row are both written back.
  if (out.evaluated) {
    values.put(variable, out.x);
    rowValues.put(row, out.f);
  } else {
    // Nothing was evaluated: the variable and the row keep their values.
    values.put(variable, in.value);
    rowValues.put(row, in.rowValue);
  }
}

}  // namespace telvar
