// Scalarization of the generated model (see scalarize.h).
#include "generate/scalarize.h"

#include <cstring>
#include <string>

#include "solve/apicall.h"
#include "memory/blkmem.h"
#include "shell/engine.h"
#include "generate/exec.h"
#include "shell/interrupt.h"
#include "generate/scalarlist.h"
#include "shell/telvfd10.h"
#include "shell/tlvhost.h"
#include "analyze/xecute.h"

namespace telvar {

namespace {

// Runs the generated rows through EXEC, one by one, and passes on the words and numbers that
// gather in t.scalar. SCALARIZEMODEL keeps them all and records where each row's words lie;
// GENLPROWBYROW hands every row to the library and reuses the buffers for the next. Both free the
// old lists before building the variable arrays, because freeing releases those arrays too, and
// both ask the host before each row whether to stop. Block entries are read from 1, and a missing
// block or an index outside it reads as 0.
int32_t intEntry(const TlvContext &t, int32_t handle, int32_t i) {
  if (handle == 0) return 0;
  IntBlock b(t.work, t.blocks, handle);
  return i >= 1 && i <= b.size() ? b.get(i) : 0;
}

int32_t rowAt(TlvContext &t, int32_t position) {
  return intEntry(t, t.model.positionToRow(), position);
}
int32_t kindOf(TlvContext &t, int32_t row) { return intEntry(t, t.model.rowKindBlock(), row); }

// Any kind other than -1 and 1 becomes an equality, so the objective's kinds must be handled
// before this is used.
char constraintType(int32_t kind) { return kind == -1 ? 'G' : kind == 1 ? 'L' : 'E'; }

// The host sees the progress record and may ask to stop; the state of the
// request after asking.
int32_t checkHost(TlvContext &t, int32_t done) {
  QVBUPDT(&done);
  hostServices().NWATSUPC(&t.HostHandle, &t.progress, t.progressValues);
  return INTERRUPTCHECK_UI(t);
}

// True on success. A request below one element is raised to one, so zero bytes are never asked
// for; the same call also shrinks an array.
bool grow(void *&address, int32_t elements, std::size_t size) {
  return cresizemem(address, static_cast<std::size_t>(elements < 1 ? 1 : elements) * size) == 0;
}

// Returns nothing, so the loader can record the error and leave its lambda in one return
// statement.
void libraryError(TlvContext &t, const char *routine, int32_t code, int32_t &result) {
  setTextArg(t.messageText, routine);
  t.errNum1 = code;
  result = kRowLoadLibraryError;
}

}  // namespace

// With 12 rows, 3 fixing rows and an objective the result is 12 - 3 - 1 = 8.
int32_t libraryConstraintCount(const TlvContext &t) {
  return t.rowCount - t.fixedVarCount - (t.model.objectiveRow != 0 ? 1 : 0);
}

// Swaps two rows and leaves the others in place. With 2 fixing rows, the objective at position 5
// and row 7 at position 3, the objective goes to 3 and row 7 to 5. Both maps are written so that
// they stay inverse to each other, and a second call finds nothing to do.
void moveObjectiveFirst(int32_t *work, TlvContext &t) {
  ModelStore &m = t.model;
  const int32_t objective = m.objectiveRow;
  if (objective == 0) return;
  const int32_t first = t.fixedVarCount + 1;
  IntBlock toRow(work, t.blocks, m.positionToRow()), toPosition(work, t.blocks, m.rowToPosition());
  const int32_t at = toPosition.get(objective);
  if (at == first) return;
  const int32_t other = toRow.get(first);
  toRow.put(first, objective);
  toRow.put(at, other);
  toPosition.put(objective, first);
  toPosition.put(other, at);
}

void SCALARIZE_ROW(int32_t *work, TlvContext &t, int32_t row, int32_t &result) {
  ModelStore &m = t.model;
  // A row's index words run up to the start of the next row's, so the start block needs an entry
  // for row + 1 as well. For a named row with starts 11 and 15 the four words halve to two, read
  // from 13 on.
  int32_t first = intEntry(t, m.rowIndexStartBlock(), row);
  int32_t count = intEntry(t, m.rowIndexStartBlock(), row + 1) - first;
  if (count > 0 && intEntry(t, m.rowNameBlock(), row) != 0) {
    count /= 2;
    first += count;
  }
  // Tested after the halving, since only the values that are copied have to fit the fixed array
  // below.
  if (count > kIndexValuesMax) {
    result = kExecIndexFull;
    return;
  }
  int32_t index[kIndexValuesMax];
  for (int32_t k = 0; k < count; ++k) index[k] = intEntry(t, m.rowIndexBlock(), first + k);
  // The row's code position is its BEGROW, or for a named row the
  // instruction after the name; the translator starts one word before, where
  // both are no-ops or the row's own first instruction.
  EXEC(work, t, intEntry(t, m.rowCodeBlock(), row) - 1, index, count < 0 ? 0 : count, result);
}

void SCALARIZEMODEL(int32_t *work, TlvContext &t, int32_t &result) {
  ScalarInstructionList &s = t.scalar;
  const ModelStore &m = t.model;
  result = 0;
  FREESCALARLISTS(t);
  moveObjectiveFirst(work, t);
  int32_t error = 0;
  BUILDVTYPEARRAY(work, t, error);
  // One slot per row after the fixing rows and one more for the placeholder constraint.
  const int32_t slots = t.rowCount - t.fixedVarCount + 1;
  if (error != 0 || !grow(s.rowStart, slots, sizeof(int32_t)) ||
      !grow(s.rowLength, slots, sizeof(int32_t)) || !grow(s.rowType, slots, 1)) {
    FREESCALARLISTS(t);
    result = kExecNoMemory;
    return;
  }
  // Cleared here because FREESCALARLISTS leaves the objective's fields alone.
  s.objectiveSense = s.objectiveStart = s.objectiveLength = 0;
  if (m.objectiveRow == 0) {
    // The objective of a model without one: minimise the constant 0.
    s.objectiveSense = 1;
    s.objectiveLength = 2;
    if (s.wordCapacity < 2) {
      if (!grow(s.words, 256, sizeof(int32_t))) {
        FREESCALARLISTS(t);
        result = kExecNoMemory;
        return;
      }
      s.wordCapacity = 256;
    }
    // The objective is the two words kInsPushNumber and 0. The first is stored directly;
    // ADDCONSTTOLIST appends the second, the index of the constant. It does not check the room for
    // words, hence the allocation above.
    s.wordCount = 1;
    PUTINT(s.words, 1, kInsPushNumber);
    ADDCONSTTOLIST(work, t, 0.0, error);
    if (error != 0) {
      FREESCALARLISTS(t);
      result = kExecNoMemory;
      return;
    }
  }
  QVBPOST(t, "Scalarizing model ...", 21);
  int32_t k = 0;
  for (int32_t p = t.fixedVarCount + 1; p <= t.rowCount && result == 0; ++p) {
    const int32_t state = checkHost(t, p - t.fixedVarCount);
    if (state == kInterruptUser || state == kInterruptIterations) {
      result = kScalarInterrupted;
      break;
    }
    if (state == kInterruptTime) {
      result = kScalarTimeLimit;
      break;
    }
    // The start is the number of words already stored. A row that takes the count from 2 to 9 has
    // start 2 and length 7, and its words are at positions 3 to 9.
    const int32_t before = s.wordCount;
    const int32_t row = rowAt(t, p);
    SCALARIZE_ROW(work, t, row, result);
    if (result != 0) break;
    const int32_t kind = kindOf(t, row);
    if (row == m.objectiveRow) {
      s.objectiveStart = before;
      s.objectiveLength = s.wordCount - before;
      s.objectiveSense = kind == -2 ? 1 : -1;
    } else {
      // Counts constraints only, so the row arrays have no gap for the objective.
      ++k;
      PUTINT(s.rowStart, k, before);
      PUTINT(s.rowLength, k, s.wordCount - before);
      PUTBYTE(s.rowType, k, constraintType(kind));
    }
  }
  if (result == 0) {
    // The operand explicitVarCount is the zero-based index of the extra variable, whose type and
    // bounds BUILDVTYPEARRAY has already stored as the last entry. Room for both words is reserved
    // first, as ADDSCALARINS does not check it.
    if (libraryConstraintCount(t) < 1 || t.explicitVarCount < 1) {
      t.extraVarCount = 1;
      CHECKFREEINS(work, t, 2, error);
      if (error != 0) {
        result = kExecNoMemory;
      } else {
        ++k;
        PUTINT(s.rowStart, k, s.wordCount);
        PUTINT(s.rowLength, k, 2);
        PUTBYTE(s.rowType, k, 'E');
        ADDSCALARINS(work, t, kInsPushVariable);
        ADDSCALARINS(work, t, t.explicitVarCount);
      }
    } else {
      t.extraVarCount = 0;
    }
    s.rowCount = k;
  }
  if (result == 0) {
    // Trimmed to what was stored; a trim that fails keeps the larger arrays.
    if (s.numberCount > 0 && grow(s.numbers, s.numberCount, sizeof(double)))
      s.numberCapacity = s.numberCount;
    if (s.wordCount > 0 && grow(s.words, s.wordCount, sizeof(int32_t)))
      s.wordCapacity = s.wordCount;
  }
  // The row loop leaves by break and not by return, so the message is removed and failed lists are
  // released here on every path that posted it.
  QVBREMV();
  if (result != 0) FREESCALARLISTS(t);
}

// Holds the words and numbers of one row at a time. The work is done in a lambda, so that each
// early return still reaches the clean-up after it.
void GENLPROWBYROW(int32_t *work, TlvContext &t, int32_t &result) {
  ScalarInstructionList &s = t.scalar;
  const ModelStore &m = t.model;
  result = 0;
  FREESCALARLISTS(t);
  int32_t error = 0;
  BUILDVTYPEARRAY(work, t, error);
  if (error != 0) {
    FREESCALARLISTS(t);
    result = kExecNoMemory;
    return;
  }
  // Settled before the first library call, which has to state the final number of constraints and
  // variables.
  const int32_t constraints = libraryConstraintCount(t);
  t.extraVarCount = constraints < 1 || t.explicitVarCount < 1 ? 1 : 0;
  int32_t output = 0;
  auto run = [&]() {
    int32_t code = APILOADLPINSTROWWISEH(t.libModel, constraints + t.extraVarCount, 1,
                                         t.explicitVarCount + t.extraVarCount, s.varType,
                                         s.varLowerBound, s.varUpperBound);
    if (code != 0) return libraryError(t, "QVloadLPInstRowWise", code, result);
    if (m.objectiveRow == 0) {
      // Minimise the constant 0, the library's number 0.
      const double zero = 0.0;
      code = APIADDLRWNUMBERS(t.libModel, 1, &zero);
      if (code != 0) return libraryError(t, "QVaddLRWNumbers", code, result);
      const int32_t words[2] = {kInsPushNumber, 0};
      code = APIADDLRWOBJECTIVE(t.libModel, 1, 2, words, &output);
      if (code != 0) return libraryError(t, "QVaddLRWobjective", code, result);
      // The library already holds number 0, so the constants of the rows are numbered from 1.
      s.numberBase = 1;
    } else {
      // The loop below recognises the objective by its position, the first after the fixing rows,
      // so the move must come before it.
      moveObjectiveFirst(work, t);
      s.numberBase = 0;
    }
    QVBPOST(t, "Generating linear program ...", 29);
    for (int32_t p = t.fixedVarCount + 1; p <= t.rowCount; ++p) {
      const int32_t state = checkHost(t, p - t.fixedVarCount);
      if (state == kInterruptUser) return void(result = kRowLoadInterrupted);
      if (state == kInterruptTime) return void(result = kRowLoadTimeLimit);
      if (state == kInterruptIterations) return void(result = kRowLoadIterationLimit);
      s.wordCount = 0;
      // The base advances by the previous row's count before that count is cleared. If the first
      // row stored 3 numbers from base 0, they had indexes 0 to 2 and the next row starts at 3.
      s.numberBase += s.numberCount;
      s.numberCount = 0;
      const int32_t row = rowAt(t, p);
      // Names the row should its translation fail; a library error later replaces it with the
      // library's code.
      t.errNum1 = row;
      SCALARIZE_ROW(work, t, row, result);
      if (result != 0) return;
      // The numbers go in before the row's words, which refer to them by index.
      if (s.numberCount > 0) {
        code = APIADDLRWNUMBERSH(t.libModel, s.numberCount, s.numbers);
        if (code != 0) return libraryError(t, "QVaddLRWNumbers", code, result);
      }
      const int32_t kind = kindOf(t, row);
      if (m.objectiveRow != 0 && p == t.fixedVarCount + 1) {
        code = APIADDLRWOBJECTIVEH(t.libModel, kind == -2 ? 1 : -1, s.wordCount, s.words,
                                   &output);
        // This code gets its own result with the row's name, apart from the other library errors,
        // which report the routine.
        if (code == kLibNotLinear) {
          setTextArg(t.messageText, RDX2NH(t, row, kTextArg));
          return void(result = kRowLoadNonlinear);
        }
        if (code != 0) return libraryError(t, "QVaddLRWobjective", code, result);
      } else {
        code = APIADDLRWCONSTRAINTH(t.libModel, constraintType(kind), s.wordCount, s.words,
                                    &output);
        if (code == kLibNotLinear) {
          setTextArg(t.messageText, RDX2NH(t, row, kTextArg));
          return void(result = kRowLoadNonlinear);
        }
        if (code != 0) return libraryError(t, "QVaddLRWconstraint", code, result);
      }
      // The row's words have been handed over and the next row starts again at word 1, so nothing
      // still needed is cut off. If the resize fails, the capacity keeps its larger value.
      if (s.wordCapacity > kRowWordsKept) {
        if (t.traceLevel > 0)
          LPRINT(t, t.currentOutput,
                 " TRIM BACK MAX INS FROM: " + std::to_string(s.wordCapacity) +
                     " TO: " + std::to_string(kRowWordsKept));
        if (grow(s.words, kRowWordsKept, sizeof(int32_t))) s.wordCapacity = kRowWordsKept;
      }
    }
    // The same two words that SCALARIZEMODEL stores for its placeholder, passed as the last
    // constraint.
    if (t.extraVarCount == 1) {
      const int32_t words[2] = {kInsPushVariable, t.explicitVarCount};
      code = APIADDLRWCONSTRAINT(t.libModel, 'E', 2, words, &output);
      if (code != 0) return libraryError(t, "QVaddLRWconstraint", code, result);
    }
    code = APIBUILDLRWMODEL(t.libModel);
    if (code != 0) return libraryError(t, "QVbuildLRWModel", code, result);
  };
  run();
  QVBREMV();
  FREESCALARLISTS(t);
}

}  // namespace telvar
