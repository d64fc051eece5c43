// The generation driver (see generate.h).
#include "generate/generate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solve/apicall.h"
#include "solve/apiset.h"
#include "memory/blkgrow.h"
#include "memory/blkmem.h"
#include "compile/compiler.h"
#include "data/dbargs.h"
#include "data/telvxl3.h"
#include "shell/engine.h"
#include "shell/interrupt.h"
#include "generate/libmodel.h"
#include "generate/matrix.h"
#include "solve/passparm.h"
#include "generate/scalarize.h"
#include "generate/scalarlist.h"
#include "data/sets.h"
#include "analyze/struck.h"
#include "shell/telvfd10.h"
#include "shell/tlvhost.h"
#include "solve/tlvprogress.h"

namespace telvar {

namespace {

// Runs one whole generation: drops the previous library model, has the structural analyzer reduce
// the model, loads what is left into the solver library and reads its statistics back. GENERATE
// fixes the order, and its helpers work on the shared context rather than passing results along.
// The central shared state is the pair of maps positionToVar and varToPosition: positions up to
// fixedVarCount hold fixed variables, then come the explicit ones, then the parameters. Row
// positions are split by the same fixedVarCount, so the analyzer must run before a helper that
// depends on that split. Failures are reported where they are found, and callers then just unwind.
constexpr int32_t kLibNumericTrouble = 2019;

// Host status codes sent after generation.
constexpr int32_t kStatVariables = -1, kStatRows = -2, kStatNonzeros = -3, kStatIntegers = -4,
                  kStatNonlinearNonzeros = -5, kStatNonlinearRows = -6,
                  kStatNonlinearVars = -7, kStatModelClass = -8, kStatVarsLeft = 1;

// The host's callback is optional, and it receives the addresses of this function's own copies of
// the code and value.
void statupd(TlvContext &t, int32_t code, int32_t value) {
  const TlvHostServices &host = hostServices();
  if (host.STATUPD != nullptr) host.STATUPD(&t.HostHandle, &code, &value);
}

// A trace line of the driver: the text, then its values.
void trace(TlvContext &t, int32_t level, const std::string &text,
           std::initializer_list<int32_t> values = {}) {
  // The comparison is strict: a line of level 1 appears from traceLevel 2 on.
  if (t.traceLevel <= level) return;
  std::string line = " " + text;
  for (int32_t v : values) line += " " + std::to_string(v);
  LPRINT(t, t.currentOutput, line);
  PRINTB();
}

// The library's code and the routine name go into the context first, so they are in place when
// message 191 is raised.
void libraryError(TlvContext &t, int32_t code, const char *routine) {
  t.errNum1 = code;
  setTextArg(t.messageText, routine);
  ERRMSH(t, 191);
}

// The request's interruption state, reported when set; true when it was.
bool interrupted(TlvContext &t) {
  const int32_t message = interruptMessage(INTERRUPTCHECK_UI(t));
  if (message == 0) return false;
  ERRMSH(t, message);
  return true;
}

// Bounds-checked read of a 1-based block. A zero handle or an index outside the block yields 0,
// which callers cannot tell from a stored 0; GENERATE relies on this when it looks up the kind of
// objective row 0.
int32_t intEntry(const TlvContext &t, int32_t handle, int32_t i) {
  if (handle == 0) return 0;
  IntBlock b(t.work, t.blocks, handle);
  return i >= 1 && i <= b.size() ? b.get(i) : 0;
}

// The analyzer's failure as the message the user sees; false when the
// generation goes on.
bool analyzerFailed(TlvContext &t, int32_t code) {
  if (code <= 0) return false;
  // Codes 1 to 14 map straight onto messages 62 to 75. Code 11, for example, raises 72, followed
  // by 86 when errNum3 names something.
  if (code >= 1 && code <= 14) {
    ERRMSH(t, code + 61);
    if (code == 11 && t.errNum3 > 0) ERRMSH(t, 86);
    // Code 5 is a warning: its message 66 is shown, yet the generation goes on.
    return code != 5;
  }
  int32_t message = -1;
  switch (code) {
    case 15: message = 85; break;
    case 16: message = 67; break;
    case 17: message = 147; break;
    case 18: message = 87; break;
    case 19: message = 75; break;
    case 20: message = 225; break;
    case 21: message = 222; break;
    case 22: message = 140; break;
    case 23: message = 221; break;
    // Message 0 is the one this driver also raises when an allocation fails.
    case 24: message = 0; break;
    case 25: message = 217; break;
    case 26: message = 184; break;
    case 27: message = 222; break;
    case 28: message = 236; break;
    case 29: message = 216; break;
    case 30: message = 212; break;
    case 31: message = 257; break;
    case 32: message = 258; break;
    case 33: message = 261; break;
    case 34: message = 90; break;
    case 35: message = 109; break;
    case 36: message = 262; break;
    case 109: message = 109; break;
    default: return false;
  }
  ERRMSH(t, message);
  return true;
}

// The generated row of library constraint r (0-based), counted in
// generation order after the objective; the objective's row for -1.
int32_t rowOfLibraryRow(TlvContext &t, int32_t r) {
  // Walks the row positions behind the fixing rows and counts every row but the objective's. With
  // fixedVarCount 2, rows 7, 4, 9 at positions 3 to 5 and objective row 4, r = 0 gives 7 and r = 1
  // gives 9. An r past the last constraint gives -1.
  ModelStore &m = t.model;
  if (r < 0) return m.objectiveRow;
  int32_t k = -1;
  for (int32_t p = t.fixedVarCount + 1; p <= t.rowCount; ++p) {
    const int32_t row = intEntry(t, m.positionToRow(), p);
    if (row == m.objectiveRow) continue;
    if (++k == r) return row;
  }
  return -1;
}

// Parameters (status 5 or 6: values that are data) move behind the library
// variables, the first one found to the last position.
bool permuteParameters(TlvContext &t, int32_t total) {
  // The new order is built in a separate buffer because parameters are written from the far end,
  // onto positions that have not been read yet.
  std::vector<int32_t> order;
  try {
    order.assign(static_cast<std::size_t>(total) + 1, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // The two cursors close in on each other. With fixedVarCount 1 and total 5, let positions 2 to 5
  // hold 4, 6, 2, 7, where 6 and 7 are parameters: the result is 4, 2, 7, 6. Explicit variables
  // keep their order, parameters end up reversed, and fixed positions are not touched.
  int32_t front = t.fixedVarCount + 1, back = total, explicitCount = 0, params = 0;
  IntBlock state(t.work, t.blocks, t.model.varState);
  for (int32_t p = t.fixedVarCount + 1; p <= total; ++p) {
    int32_t v = p;
    GETINT(t.positionToVar, p, v);
    const int32_t s = v >= 1 && v <= state.size() ? state.get(v) : 0;
    if (s == 5 || s == 6) {
      order[std::size_t(back--)] = v;
      ++params;
      // The value sent is the number of positions still to be filled, since back has already moved
      // past the parameter just placed.
      statupd(t, kStatVarsLeft, back - front + 1);
    } else {
      order[std::size_t(front++)] = v;
      ++explicitCount;
    }
  }
  for (int32_t p = t.fixedVarCount + 1; p <= total; ++p) {
    // Both maps are rewritten together so that each stays the inverse of the other.
    PUTINT(t.positionToVar, p, order[std::size_t(p)]);
    PUTINT(t.varToPosition, order[std::size_t(p)], p);
  }
  t.explicitVarCount = explicitCount;
  t.paramCount = params;
  return true;
}

// Each row's variable list keeps only its fixed variables, in order.
void keepFixedColumns(TlvContext &t) {
  ModelStore &m = t.model;
  if (m.rowVarStartBlock() == 0 || m.rowVarBlock == 0) return;
  // Row r owns the list entries from start[r] up to, but not including, start[r + 1]. The list is
  // compacted in place, which works because kept never overtakes the entry being read. Starts 1,
  // 3, 5 over the list 3, 8, 8, 5, with 3 and 5 fixed, become starts 1, 2, 3 over the list 3, 5.
  IntBlock start(t.work, t.blocks, m.rowVarStartBlock()), list(t.work, t.blocks, m.rowVarBlock);
  int32_t kept = 0;
  for (int32_t r = 1; r <= t.rowCount; ++r) {
    // Both limits must be read before start[r] is overwritten; start[r + 1] still holds its old
    // value until the next pass has read it.
    const int32_t first = start.get(r), end = start.get(r + 1);
    start.put(r, kept + 1);
    for (int32_t k = first; k < end; ++k) {
      const int32_t v = list.get(k);
      // Without a permutation a variable's number is its position.
      int32_t position = v;
      if (t.varToPosition != nullptr) GETINT(t.varToPosition, v, position);
      if (position >= 1 && position <= t.fixedVarCount) list.put(++kept, v);
    }
  }
  // The closing entry gives the last row its end.
  start.put(t.rowCount + 1, kept + 1);
  m.rowVarCount = kept;
  // The extra entry keeps the block from shrinking to nothing when no fixed variable is left. The
  // recorded capacity changes only if the resize succeeds.
  int32_t n = kept + 1, status = 0;
  setblk(kTypeInt, n, t.work, t.blocks, m.rowVarBlock, status);
  if (status == 0) m.rowVarCapacity = n;
  if (m.varSolution != 0) {
    RealBlock solution(t.work, t.blocks, m.varSolution);
    for (int32_t p = 1; p <= t.fixedVarCount; ++p) {
      int32_t v = p;
      GETINT(t.positionToVar, p, v);
      if (v >= 1 && v <= solution.size()) solution.put(v, 0.0);
    }
  }
}

// Bounds as the analysis starts them (the row executor then applies the
// model's bound and domain statements) and the identity permutations.
bool initialiseVariables(TlvContext &t, int32_t total) {
  ModelStore &m = t.model;
  // Four bytes for each 32-bit entry, with one entry more than there are variables, so the request
  // is not empty even for a model without variables.
  const std::size_t words = 4 * (static_cast<std::size_t>(total) + 1);
  if (cresizemem(t.positionToVar, words) != 0 || cresizemem(t.varToPosition, words) != 0)
    return false;
  // Missing bound blocks are acceptable only when there are no variables to bound.
  if (m.varLowerBlock == 0 || m.varUpperBlock == 0) return total == 0;
  RealBlock lower(t.work, t.blocks, m.varLowerBlock), upper(t.work, t.blocks, m.varUpperBlock);
  const int32_t n = std::min({total, lower.size(), upper.size()});
  for (int32_t v = 1; v <= n; ++v) {
    lower.put(v, 0.0);
    upper.put(v, t.opt.NONNEG == 1 ? t.infinity : -t.infinity);
  }
  for (int32_t p = 1; p <= total; ++p) {
    PUTINT(t.positionToVar, p, p);
    PUTINT(t.varToPosition, p, p);
  }
  return true;
}

// The statistics of the loaded model; false after a reported failure.
bool gatherStatistics(TlvContext &t, int32_t explicitRows) {
  QuorvModel *const &model = t.libModel;
  int32_t cols = 0, rows = 0, nnz = 0, qnnz = 0, nlnnz = 0, nlobj = 0;
  int32_t code = APIGETDIMENSIONS(model, &cols, &rows, &nnz, &qnnz, &nlnnz, &nlobj, nullptr, nullptr);
  if (code != 0) {
    libraryError(t, code, "QVgetDimensions");
    return false;
  }
  t.genQuadNonzeros = qnnz;
  // The library counts constraints only, so one row is added for the objective.
  t.genRowCount = rows + 1;
  t.genVarCount = cols;
  // Widths for printing row and column numbers: the digit count plus two. With 250 columns, log10
  // gives 2.39, cut to 2, and the width is 5. The guard on cols avoids the logarithm of zero.
  t.genRowDigits = static_cast<int32_t>(std::log10(double(rows + 2))) + 3;
  t.genVarDigits = static_cast<int32_t>(std::log10(double(cols > 0 ? cols : 1))) + 3;
  t.genNonlinearNonzeros = qnnz + nlnnz + nlobj;
  int32_t linear = 0, objective = 0, binaries = 0, integers = 0;
  if ((code = APIGETINFO(model, QV_IINFO_NUM_NONZ, &linear)) != 0) {
    libraryError(t, code, "QVgetInfoI");
    return false;
  }
  if ((code = QVgetObjectiveNZCount(model, objective)) != 0) {
    libraryError(t, code, "QVgetObjectiveNZCount");
    return false;
  }
  t.genNonzeros = linear + qnnz + objective;
  if ((code = APIGETINFO(model, QV_IINFO_NUM_BIN, &binaries)) != 0 ||
      (code = APIGETINFO(model, QV_IINFO_NUM_INT, &integers)) != 0) {
    libraryError(t, code, "QVgetInfoI");
    return false;
  }
  t.genIntegerCount = binaries + integers;
  int32_t nlRows = 0, qRows = 0, nlVars = 0, qVars = 0;
  if ((code = QVgetNLPConstraintCount(model, nlRows)) != 0) {
    libraryError(t, code, "QVgetNLPConstraintCount");
    return false;
  }
  if ((code = QVgetQCExpressionCount(model, qRows)) != 0) {
    libraryError(t, code, "QVgetQCExpressionCount");
    return false;
  }
  // The objective adds one nonlinear row, provided the model has an objective and it contains
  // nonlinear terms.
  t.genNonlinearRows = (nlobj > 0 && t.genHasObjective != 0 ? 1 : 0) + nlRows + qRows;
  if ((code = QVgetNLPVarCount(model, nlVars)) != 0) {
    libraryError(t, code, "QVgetNLPVarCount");
    return false;
  }
  if ((code = QVgetQCVarCount(model, qVars)) != 0) {
    libraryError(t, code, "QVgetQCVarCount");
    return false;
  }
  t.genNonlinearVars = nlVars + qVars;
  // Extra columns are taken off so that they do not hide a pure integer model: 5 integers among 6
  // columns, one of them extra, compare as 5 against 5 rather than 5 against 6.
  t.genModelClass = modelClass(nlnnz + nlobj, qnnz, t.genIntegerCount, cols - t.extraVarCount);
  // The library row of each generated row after the fixing rows (the
  // objective 0, the constraints 1, 2, ...); the placeholder row -1.
  ScalarInstructionList &s = t.scalar;
  const int32_t entries = t.extraVarCount + explicitRows;
  if (s.rowMap != nullptr) cfreemem(s.rowMap);
  if (cresizemem(s.rowMap, 4 * std::size_t(entries > 0 ? entries : 1)) != 0) {
    ERRMSH(t, 175);
    return false;
  }
  // Rows are numbered in position order with the objective left out: constraint, objective,
  // constraint gives the entries 1, 0, 2.
  int32_t k = 0;
  for (int32_t i = 1; i <= explicitRows; ++i) {
    const int32_t row = intEntry(t, t.model.positionToRow(), t.fixedVarCount + i);
    PUTINT(s.rowMap, i, row == t.model.objectiveRow ? 0 : ++k);
  }
  if (t.extraVarCount == 1) PUTINT(s.rowMap, entries, -1);
  int32_t result = 0;
  BUILDMATRIX(t.work, t, result);
  if (result == 1) {
    ERRMSH(t, 0);
    return false;
  }
  if (result == 2) {
    ERRMSH(t, 191);
    return false;
  }
  return true;
}

// Loads the model; the library's code of a failed load (0 when loaded),
// or -1 after a reported failure.
int32_t loadModel(int32_t *work, TlvContext &t, int32_t libraryRows, int32_t sense) {
  // Two ways to load: with LINEAR set, the rows go to the library one by one; otherwise the whole
  // model is first turned into scalar instruction lists and handed over in a single call.
  int32_t result = 0;
  if (t.opt.LINEAR >= 1) {
    GENLPROWBYROW(work, t, result);
    switch (result) {
      case 0: return 0;
      case 1: ERRMSH(t, 0); return -1;
      case 2: case 3: case 4: ERRMSH(t, 85); return -1;
      case 5: ERRMSH(t, 77); return -1;
      case 6: ERRMSH(t, 175); return -1;
      // Passed back unreported, so that GENERATE treats numeric trouble and user interrupts alike
      // for both ways of loading.
      case kRowLoadLibraryError: return t.errNum1;
      case kRowLoadNonlinear: ERRMSH(t, 235); return -1;
      case kRowLoadInterrupted: ERRMSH(t, 73); return -1;
      case kRowLoadTimeLimit: ERRMSH(t, 90); return -1;
      case kRowLoadIterationLimit: ERRMSH(t, 109); return -1;
      default: return 0;
    }
  }
  SCALARIZEMODEL(work, t, result);
  if (t.traceLevel > 0) {
    LPRINT(t, t.currentOutput, " BACK FROM SCALARIZEMODEL, NERR= " + std::to_string(result));
    DISPSCALARINSLISTS(work, t);
  }
  switch (result) {
    case 0: break;
    case 1: ERRMSH(t, 0); return -1;
    case 2: case 3: case 4: ERRMSH(t, 85); return -1;
    case 5: ERRMSH(t, 77); return -1;
    case 6: ERRMSH(t, 175); return -1;
    case 7: ERRMSH(t, 191); return -1;
    case kScalarInterrupted: ERRMSH(t, 73); return -1;
    case kScalarTimeLimit: ERRMSH(t, 90); return -1;
    default: break;
  }
  // The vector covers the explicit variables and then the extra ones, whose start value stays 0.
  // It has at least one element, so its data pointer is usable even without variables.
  const int32_t variables = t.explicitVarCount + t.extraVarCount;
  std::vector<double> start;
  try {
    start.assign(static_cast<std::size_t>(variables > 0 ? variables : 1), 0.0);
  } catch (const std::bad_alloc &) {
    ERRMSH(t, 0);
    return -1;
  }
  if (t.model.varValue != 0) {
    RealBlock values(work, t.blocks, t.model.varValue);
    // Explicit variables sit directly behind the fixed ones: with fixedVarCount 2, k = 1 reads
    // position 3 and fills start[0]. Parameters lie beyond this range and are not passed as
    // columns.
    for (int32_t k = 1; k <= t.explicitVarCount; ++k) {
      int32_t v = t.fixedVarCount + k;
      GETINT(t.positionToVar, t.fixedVarCount + k, v);
      start[std::size_t(k) - 1] = v >= 1 && v <= values.size() ? values.get(v) : 0.0;
    }
  }
  QVBPOST(t, "Generating nonzero matrix ...", 29);
  int32_t code = APISETUSERCALC(t.libModel, t);
  if (code != 0) {
    libraryError(t, code, "QVsetUsercalc");
    return -1;
  }
  ScalarInstructionList &s = t.scalar;
  void *startBlock = start.data();
  void *none = nullptr;
  s.objectiveSense = sense;
  // Each extra variable brings a row of its own, hence the sum in the row count. The objective is
  // not part of libraryRows and is given through its own start and length.
  code = APILOADNLPCODEH(t.libModel, libraryRows + t.extraVarCount, 1, variables, s.numberCount,
                         &s.objectiveSense, s.rowType, s.varType, s.words, s.wordCount, 0, none,
                         s.numbers, 1, startBlock, &s.objectiveStart, &s.objectiveLength,
                         s.rowStart, s.rowLength, s.varLowerBound, s.varUpperBound);
  INTERRUPTCHECK_UI(t);
  // Just the routine name is recorded here; GENERATE chooses the message, because some codes get a
  // more specific one than 191.
  if (code != 0) setTextArg(t.messageText, "QVloadNLPCode");
  return code;
}

}  // namespace

// The base kind is 1 without integers, 2 when all variables are integer and 3 when mixed.
// Quadratic terms add 3 and other nonlinear terms add 6, with quadratic taking precedence if both
// occur. For instance, 4 integers among 10 variables with quadratic terms give 3 + 3 = 6.
int32_t modelClass(int32_t nonlinearNonzeros, int32_t quadraticNonzeros, int32_t integers,
                   int32_t variables) {
  const int32_t kind = integers <= 0 ? 1 : integers >= variables ? 2 : 3;
  if (quadraticNonzeros > 0) return kind + 3;
  if (nonlinearNonzeros > 0) return kind + 6;
  return kind;
}

// Looks up the member names of sets that have no component sets and collects those FNDNMM already
// knows under some kind. The search stops at three hits, which is all the message can carry; two
// hits at entries 12 and 40 are reported as 12, 40, 0.
void CHKDUP(int32_t *work, TlvContext &t) {
  const ModelStore &m = t.model;
  int32_t found[3] = {0, 0, 0};
  int32_t count = 0;
  for (int32_t s = 1; s <= m.setCount && count < 3; ++s) {
    const int32_t dimension = intEntry(t, m.setCompStart, s + 1) - intEntry(t, m.setCompStart, s);
    if (dimension != 0) continue;
    const int32_t first = intEntry(t, m.setMemberStart, s);
    const int32_t members = intEntry(t, m.setMemberCount, s);
    for (int32_t i = 0; i < members && count < 3; ++i) {
      const int32_t entry = first + i;
      if (m.memberNames == 0 || entry < 1) continue;
      NameBlock names(work, t.blocks, m.memberNames);
      if (entry > names.size()) continue;
      const std::string name = names.get(entry);
      int32_t kind = 0, index = 0;
      FNDNMM(t, name.c_str(), kind, index);
      if (kind != 0) found[count++] = entry;
    }
  }
  if (count == 0) return;
  t.errNum1 = found[0];
  t.errNum2 = found[1];
  t.errNum3 = found[2];
  ERRMSH(t, 146);
}

// Returns -1 on success and 0 otherwise. Every exit goes through finish, which captures ok by
// reference, so the result stays 0 until the last step sets it.
int32_t GENERATE(int32_t *work, TlvContext &t, int32_t submodelCount,
                 const int32_t *submodelList) {
  ModelStore &m = t.model;
  bool ok = false;
  auto finish = [&]() {
    // The callback holds a pointer to the context for the duration of a generation and is detached
    // on each exit. The model pointer may still be null on an early one.
    if (t.libModel != nullptr) APISETCALLBACK(t.libModel, nullptr, nullptr);
    // The data links the generation used are ended.
    endDatabaseLink(t);
    ::XLXEXIT(&t.xlxHandle);
    QVBREMV();
    hostServices().WINDOZ();
    return ok ? -1 : 0;
  };
  // Tested before anything is released, so an interruption already pending leaves the previous
  // generation's lists and counts in place.
  if (interrupted(t)) return finish();
  RLSMOD(t);
  FREESCALARLISTS(t);
  t.genVarCount = t.genRowCount = t.genNonzeros = t.genIntegerCount = 0;
  t.genNonlinearNonzeros = t.genNonlinearRows = t.genNonlinearVars = t.genQuadNonzeros = 0;
  t.genModelClass = 0;
  t.explicitVarCount = t.fixedVarCount = t.paramCount = t.extraVarCount = 0;
  int32_t code = CLEARMODEL(t);
  if (code != 0) {
    libraryError(t, code, "QVcreateModel");
    return finish();
  }
  const int32_t total = t.varCount;
  if (!initialiseVariables(t, total)) {
    ERRMSH(t, 0);
    return finish();
  }
  if (m.askDataCount > 0) {
    int32_t status = 0;
    GETRTI(t, 1, status);
    // Abandoned data entry is reported with the same message as an interruption.
    if (status != 0) {
      ERRMSH(t, 73);
      return finish();
    }
  }
  if (t.traceLevel > 0) {
    SHOSET(t, t.currentOutput);
    SHOINS(t);
    BLANKL(t, t.currentOutput, 1);
  }
  // A duplicate name produces a message but does not stop the generation.
  if (t.opt.CHKDUP == 1) {
    trace(t, 1, "CHECK FOR DUPE NAMES...");
    CHKDUP(work, t);
  }
  trace(t, 1, "CALL STRUCTURAL ANALYZER...");
  int32_t analyzer = 0;
  STRUCK(work, t, submodelCount, submodelList, analyzer);
  trace(t, 1, "BACK FROM STRUCTURAL ANALYZER, NERR:", {analyzer});
  trace(t, 1, "FIXED VARIABLE COUNT:", {t.fixedVarCount});
  // The interruption is tested ahead of the analyzer's code, so a user who stops the analysis sees
  // that message and not a follow-up error.
  if (interrupted(t)) return finish();
  if (analyzerFailed(t, analyzer)) return finish();
  t.genHasObjective = m.objectiveRow != 0 ? 1 : 0;

  trace(t, 1, "FREEING UP UNUSED CONSTRAINT SPACE...");
  int32_t status = 0;
  SETROWBLOCKS(t, t.rowCount + 1, status);
  trace(t, 1, "SEPARATING EXP & FIXED COL LISTS...");
  keepFixedColumns(t);
  trace(t, 1, "PERMUTING PARAMS TO END OF VAR LISTS...");
  if (!permuteParameters(t, total)) {
    ERRMSH(t, 0);
    return finish();
  }
  // Each fixed variable takes up one row, and those rows hold the first positions. Ten rows with
  // three fixed variables leave seven, of which six are library constraints if one is the
  // objective.
  const int32_t explicitRows = t.rowCount - t.fixedVarCount;
  statupd(t, kStatVariables, t.explicitVarCount);
  statupd(t, kStatRows, explicitRows);
  if (interrupted(t)) return finish();
  trace(t, 1, "FINAL EXPLICIT VAR COUNT:", {t.explicitVarCount});
  trace(t, 1, "FINAL EXPLICIT ROW COUNT:", {explicitRows});
  trace(t, 1, "CALL MATRIX GENERATOR...");
  hostServices().WINDOZ();
  if (interrupted(t)) return finish();

  PASSPARAMSTOAPI(t);
  PASSAPISETPARAMS(t);
  const int32_t libraryRows = explicitRows - (m.objectiveRow != 0 ? 1 : 0);
  // Without an objective the lookup at row 0 yields 0, so the sense falls back to 1.
  const int32_t sense = intEntry(t, m.rowKindBlock(), m.objectiveRow) < 1 ? 1 : -1;
  code = APISETCALLBACK(t.libModel, TELVCALLBACKGEN, &t);
  if (code != 0) {
    libraryError(t, code, "QVsetCallback");
    return finish();
  }
  hostServices().WINDOZ();
  APIMODELINTPARAM(t.libModel, QV_IPARAM_INSTRUCT_LOADTYPE, t.forceInstructionLoad);

  // If the analysis fixed everything there is nothing to load, and the statistics sent below are
  // the zeros set at the start.
  if (explicitRows > 0) {
    code = loadModel(work, t, libraryRows, sense);
    if (code < 0) return finish();
    if (code == kLibNumericTrouble) {
      int32_t libraryRow = 0;
      const int32_t c = APIGETERRORROWINDEX(t.libModel, &libraryRow);
      if (c != 0) {
        libraryError(t, c, "QVgetRowIndexNumericError");
        return finish();
      }
      // The library's row index is translated back to a generated row, so that message 86 can
      // refer to the user's model.
      t.errNum1 = rowOfLibraryRow(t, libraryRow);
      ERRMSH(t, 86);
      return finish();
    }
    if (code == kLibUserInterrupt) {
      t.interruptFlag = kInterruptUser;
      ERRMSH(t, 73);
      return finish();
    }
    if (code != 0) {
      t.errNum1 = code;
      ERRMSH(t, 191);
      return finish();
    }
    if (!gatherStatistics(t, explicitRows)) return finish();
  }
  // These replace the provisional variable and row counts sent before loading; the library's
  // figures also include the extra columns and rows.
  statupd(t, kStatVariables, t.genVarCount);
  statupd(t, kStatRows, t.genRowCount);
  statupd(t, kStatNonzeros, t.genNonzeros);
  statupd(t, kStatIntegers, t.genIntegerCount);
  statupd(t, kStatNonlinearNonzeros, t.genNonlinearNonzeros);
  statupd(t, kStatNonlinearRows, t.genNonlinearRows);
  statupd(t, kStatNonlinearVars, t.genNonlinearVars);
  statupd(t, kStatModelClass, t.genModelClass);
  if (interrupted(t)) return finish();
  // Set after the final interruption test, so even a fully loaded model counts as failed if the
  // user stopped it late.
  ok = true;
  return finish();
}

}  // namespace telvar
