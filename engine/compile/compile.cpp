// The compiler driver: COMPILE runs one of the two statement compilers once
// per statement over the stored model text, files each statement's code as
// an expression, runs CALC statements at once and leaves the compiled
// tables at their used sizes. Also the reset of the compile state, the
// output-operation stream, the model title, the request's time limit, and
// the solve driver that compiles for the solve commands.
#include <cstring>
#include <string>

#include "compile/compiler.h"
#include "data/dbargs.h"
#include "data/telvxl3.h"
#include "data/sets.h"
#include "memory/blkgrow.h"
#include "analyze/symxec.h"

namespace telvar {

// The message of a name longer than 32 characters, which the lexer refuses.
constexpr int32_t kLongNameMessage = 36;
namespace {

void trace(TlvContext &t, const std::string &line) { LPRINT(t, t.currentOutput, line); }

// Passes progress to the host callback, if one is set: code 0 at the start, 1 with the running
// variable count after a statement, -1 with the final count. The callback gets addresses of local
// copies, so it cannot change the caller's values.
void statupd(TlvContext &t, int32_t code, int32_t value) {
  const TlvHostServices &h = hostServices();
  if (h.STATUPD != nullptr) h.STATUPD(&t.HostHandle, &code, &value);
}

// The stop check: a user interrupt, the time limit, or a limit the solver
// side set. true (reported) when the compilation must end.
bool stopped(TlvContext &t) {
  // A stop once noted is kept: the host and the clock are asked only while the flag is 0, so later
  // calls report the same cause until CINIT clears it. A user interrupt takes precedence over the
  // time limit.
  if (t.interruptFlag == 0) {
    int32_t flag = 0;
    const TlvHostServices &h = hostServices();
    if (h.USERINTERRUPT != nullptr) h.USERINTERRUPT(&t.HostHandle, &flag);
    if ((flag & 1) != 0) t.interruptFlag = 1;
    else if (TIMEOUT(t)) t.interruptFlag = 2;
  }
  switch (t.interruptFlag) {
    case 1: ERRMSH(t, 73); return true;
    case 2: ERRMSH(t, 90); return true;
    case 3: ERRMSH(t, 109); return true;
    default: return false;
  }
}


// Runs the CALC statement just compiled (expression `expression`) through
// the row executor in calc mode; a failure is reported with its message.
bool runCalc(TlvContext &t, int32_t expression) {
  int32_t unfinished = 0, rows = 0, objective = 0, warning = 0, rowName = 0, code = 0;
  SYMXEC(t.work, t, expression, 1, unfinished, rows, true, objective, warning, rowName, 0, 0, code);
  if (code > 0) {
    SYMXEC_EMESS(t.work, t, code);
    return false;
  }
  return true;
}

// The model text begins with MODEL: (blanks and comments allowed): the
// position of the colon, else 0.
int32_t modelPrefix(TlvContext &t, int32_t len) {
  static const char kWord[] = "MODEL:";
  CharBlock text(t.work, t.blocks, t.textBlock);
  int32_t p = 0;
  for (int32_t k = 0; k < 6; ++k) {
    for (;;) {
      if (p >= len) return 0;
      const char c = text.get(p + 1);
      if (c == ' ') {
        ++p;
      } else if (c == t.commentChar && t.rowSyntax == 0) {
        while (p < len && text.get(p + 1) != ';') ++p;
        // Steps over the semicolon. In a comment without one this moves p past len, which the test
        // at the top of the loop turns into "no prefix".
        ++p;
      } else {
        break;
      }
    }
    char c = text.get(++p);
    KSHIFT(c, c);
    if (c != kWord[k]) return 0;
  }
  return p;
}

// A count below 1 gives the block back entirely, unlike shrinkNames, which then leaves block and
// capacity alone. Callers that want to keep an empty list's block must test the count first.
void shrinkInts(TlvContext &t, int32_t &handle, int32_t count) {
  if (handle == 0) return;
  int32_t n = count;
  int32_t status = 0;
  if (n < 1) {
    rlsblk(t.blocks, handle);
    return;
  }
  setblk(kTypeInt, n, t.work, t.blocks, handle, status);
}

void shrinkNames(TlvContext &t, int32_t &handle, int32_t count, int32_t &capacity) {
  if (handle == 0 || count < 1) return;
  int32_t n = count * t.nameUnits;
  int32_t status = 0;
  setblk(kTypeName, n, t.work, t.blocks, handle, status);
  // The capacity follows only a successful resize, so it keeps describing the old block otherwise.
  // It counts names, while the block was sized in units of nameUnits per name.
  if (status == 0) capacity = count;
}

bool compileBody(TlvContext &t) {
  ModelStore &m = t.model;
  // An empty model counts as success and returns before anything is released, so the results of an
  // earlier compilation stay in place.
  if (MODELISEMPTY(t, true) != 0) return true;
  QVBPOST(t, "Compiling model ...", 19);
  statupd(t, 0, 0);
  if (stopped(t)) return false;

  // Forget the previous compilation and the library's model.
  RLSMOD(t);
  RECOVR(t);
  if (t.libEnv == nullptr) {
    int32_t err = 0;
    t.libEnv = QVcreateEnv(&err, nullptr);
  }
  // The library environment is created once and kept between compilations, while the model inside
  // it is replaced each time.
  if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
  if (t.libEnv != nullptr) {
    int32_t err = 0;
    t.libModel = QVcreateModel(t.libEnv, &err);
  }
  if (t.libModel == nullptr) {
    ERRMSH(t, 180);
    return false;
  }
  t.MODPTR = 0;
  const int32_t len = textLength(t);
  int32_t error = 0;
  CINIT(t, error);
  if (error > 0) {
    // CINIT reports an error when the set tables could not be grown; message 0 is used here and
    // below for a failed growth.
    ERRMSH(t, 0);
    return false;
  }
  INITFI(t);
  t.textLine = 0;
  // Expression e occupies the code words from entry e to entry e + 1 less one, so the table needs
  // one entry more than there are expressions and starts with 1.
  if (m.exprCapacity > 0) IntBlock(t.work, t.blocks, m.expressionIndex).put(1, 1);
  m.expressionCount = 0;
  m.NUMINS = 0;
  t.MODPTR = modelPrefix(t, len);
  t.inCalc = 0;
  t.inSubmodel = 0;
  t.longNameSeen = 0;

  // The statement compiler receives the state by reference and it carries over from one statement
  // to the next; state 15 ends the loop.
  int32_t state = 1;
  for (;;) {
    if (t.traceLevel > 1)
      trace(t, " BEGIN COMPILATION AT BUFFPTR, NUMINS: " + std::to_string(t.BUFFPTR) + " " +
                   std::to_string(m.NUMINS));
    // The code length before the statement. Growth beyond it is the sign that the statement
    // produced code; a statement that adds none is not filed as an expression.
    const int32_t noted = m.NUMINS;
    int32_t errorPos = 0;
    int32_t code = 0;
    if (t.rowSyntax == 0) CMPEXPTLV(t, state, errorPos, t.inCalc, t.inSubmodel, code);
    else CMPEXPQRV(t, state, errorPos, code);
    if (t.traceLevel > 1)
      trace(t, " BACK FROM COMPILER, NERR, NUMINS, VARS= " + std::to_string(code) + " " +
                   std::to_string(m.NUMINS) + " " + std::to_string(t.varCount));
    t.varCount = t.scalarVarCount + m.topVarCount;
    statupd(t, 1, t.varCount);
    if (stopped(t)) return false;
    if (code > 0) {
      t.errNum1 = errorPos;
      // Messages are numbered 10 above the compiler's codes. A long name overrides the code: 36 -
      // 10 = 26 here, and adding 10 below gives message 36 again.
      if (t.longNameSeen != 0) code = kLongNameMessage - 10;
      t.longNameSeen = 0;
      // The message goes out before CINIT, which empties the name tables and resets the token
      // buffer's positions.
      ERRMSH(t, code + 10);
      CINIT(t, error);
      return false;
    }
    if (m.NUMINS > noted) {
      ++m.expressionCount;
      if (t.traceLevel > 1)
        trace(t, " HAVE A NEW EXPRESSION, NUMEXP= " + std::to_string(m.expressionCount));
      // Room is needed for the closing entry too: with capacity 64, the 64th expression needs 65
      // entries and the table doubles to 128. The first growth starts at 64.
      if (m.expressionCount + 1 > m.exprCapacity) {
        int32_t cap = std::max(2 * m.exprCapacity, 64);
        while (cap < m.expressionCount + 1) cap *= 2;
        int32_t n = cap;
        int32_t status = 0;
        setblk(kTypeInt, n, t.work, t.blocks, m.expressionIndex, status);
        if (status != 0) {
          ERRMSH(t, 0);
          return false;
        }
        m.exprCapacity = cap;
      }
      IntBlock index(t.work, t.blocks, m.expressionIndex);
      // If 12 code words existed and the statement added 5, the entries become 13 and 18. Writing
      // the start again matters for the first expression when no table existed yet and the entry
      // of 1 could not be stored before the loop.
      index.put(m.expressionCount, noted + 1);
      index.put(m.expressionCount + 1, m.NUMINS + 1);
      if (t.inCalc != 0) {
        if (t.traceLevel > 0) {
          BLANKL(t, t.currentOutput, 1);
          trace(t, " CALC SECTION I-LIST:");
          INTRAN(t, m.modelCode, noted + 1, m.NUMINS);
          BLANKL(t, t.currentOutput, 1);
        }
        // The expression is taken off the count at once, but its code and index entries stay until
        // the run is over, which is why it runs as number count + 1.
        --m.expressionCount;
        const int32_t divertsBefore = t.divertDepth;
        const bool ran = runCalc(t, m.expressionCount + 1);
        while (t.divertDepth > divertsBefore) DORVRT(t);
        if (!ran) return false;
        // Drops the code of the statement that has run; the next statement's code is written over
        // it.
        m.NUMINS = noted;
      }
    }
    if (state == 15 || code < 0) break;
    // Looks ahead on a copy of the position and restores the line number, so the next statement
    // still starts from the same place. A blank means the buffer has no more characters, yet the
    // model text or an open include file may still refill it.
    int32_t p = t.BUFFPTR;
    const int32_t line = t.lexLine;
    const char c = GETKX2(t, t.commentChar, t.KTEXT, p, t.KLEN);
    t.lexLine = line;
    if (c != ' ') continue;
    if (t.MODPTR < len || t.openFileLast != 0) continue;
    break;
  }
  if (t.traceLevel > 1) trace(t, " COMPILATION COMPLETE...");
  // The text ended inside a submodel.
  if (t.inSubmodel != 0) {
    ERRMSH(t, 251);
    CINIT(t, error);
    return false;
  }
  // Numbers the lexer counted as bad are reported once for the whole model, and compilation goes
  // on.
  if (t.badNumberCount > 0) ERRMSH(t, 234);
  // Sets are allocated only after the last statement has been compiled. The variable total is then
  // taken afresh, since the one from the loop predates this step.
  for (int32_t set = 1; set <= m.setCount; ++set) {
    if (t.traceLevel > 1) trace(t, " ALLOCATE SET: " + NameBlock(t.work, t.blocks, m.setName).get(set));
    int32_t status = 0;
    ALLOCSET(t.work, t, set, status);
    if (t.traceLevel > 1)
      trace(t, " NUMBER OF VARS: " + std::to_string(t.scalarVarCount + m.topVarCount));
    if (status != 0) {
      t.errNum2 = set;
      ERRMSH(t, 177);
      return false;
    }
  }
  t.varCount = t.scalarVarCount + m.topVarCount;
  if (t.traceLevel > 1)
    trace(t, " FINAL VAR COUNT, SC, VC, TTL: " + std::to_string(t.scalarVarCount) + " " +
                 std::to_string(m.topVarCount) + " " + std::to_string(t.varCount));
  statupd(t, -1, t.varCount);
  if (stopped(t)) return false;
  if (t.traceLevel > 1) trace(t, " FREEING UP UNUSED COMPILATION SPACE...");
  // Without any code left, as in a model of CALC statements alone, the code block is released and
  // its capacity must be 0.
  m.codeCapacity = m.NUMINS;
  shrinkInts(t, m.modelCode, m.NUMINS);
  if (m.modelCode == 0) m.codeCapacity = 0;
  shrinkNames(t, m.memberNames, m.memberNameCount, m.memberNameCapacity);
  // The lists of the sets and the two ask lists keep what they hold.
  auto shrinkList = [&](int32_t &handle, int32_t count, int32_t *capacity) {
    // An empty list keeps its block and capacity for the next compilation, where shrinkInts alone
    // would release the block.
    if (handle == 0 || count < 1) return;
    shrinkInts(t, handle, count);
    if (capacity != nullptr) *capacity = count;
  };
  shrinkList(m.setCompList, m.compCount, nullptr);
  shrinkList(m.tupleList, m.tupleCount, &m.tupleCapacity);
  shrinkList(m.setParentList, m.parentCount, &m.parentCapacity);
  shrinkNames(t, m.attrNames, m.attrCount, m.attrCapacity);
  shrinkNames(t, m.rowNames, m.rowNameCount, m.rowNameCapacity);
  // This array runs parallel to the row names, one word for each, so it is cut to the same count.
  if (m.rowNameDims != 0 && m.rowNameCount > 0) {
    shrinkInts(t, m.rowNameDims, m.rowNameCount);
    m.rowNameDimCapacity = m.rowNameCount;
  }
  shrinkNames(t, m.submodelNames, m.submodelCount, m.submodelCapacity);
  // Two words belong to each submodel: 3 submodels keep 6 words.
  if (m.submodelExpr != 0 && m.submodelCount > 0) shrinkInts(t, m.submodelExpr, 2 * m.submodelCount);
  shrinkList(m.askData, m.askDataCount, &m.askDataCapacity);
  shrinkList(m.askInit, m.askInitCount, &m.askInitCapacity);
  return true;
}

}  // namespace

// The clock counts hundredths of a second and restarts each day. A reading below the last one
// means midnight has passed and adds a day, 8640000. With a 10 second limit, a start at 8639500
// and a reading of 600, the elapsed time is 600 + 8640000 - 8639500 = 1100, more than 1000, so
// time is up. A limit of 0 or less means none.
bool TIMEOUT(TlvContext &t) {
  if (t.opt.TIMLIM <= 0) return false;
  const int32_t now = GETIME();
  if (now < t.lastClock) t.clockWrap += 8640000;
  t.lastClock = now;
  return int64_t(t.opt.TIMLIM) * 100 < int64_t(now) + t.clockWrap - t.solveStartTime;
}

void FREESORT(TlvContext &t) {
  ModelStore &m = t.model;
  if (m.setSortIndex == 0) return;
  for (int32_t s = 1; s <= m.setCount; ++s) {
    int32_t h = IntBlock(t.work, t.blocks, m.setSortIndex).get(s);
    if (h > 0) {
      rlsblk(t.blocks, h);
      // The release worked on a local copy of the handle, so the table entry has to be cleared
      // separately or it would name a released block.
      IntBlock(t.work, t.blocks, m.setSortIndex).put(s, 0);
    }
  }
}

// Drops the generated model and its counts but leaves the compiled tables alone; emptying those is
// the work of CINIT.
void RLSMOD(TlvContext &t) {
  for (int32_t &g : t.model.genBlocks) rlsblk(t.blocks, g);
  // The copy of the text at the last generation lets the next request skip
  // generating: with the generated model gone, nothing may be skipped.
  rlsblk(t.blocks, t.genTextBlock);
  t.genTextLength = 0;
  t.constraintCount = t.variableCount = t.integerVariableCount = t.nonlinearVariableCount = 0;
  t.rowCount = 0;
}

// Empties the tables by setting their counts to 0; most blocks and capacities stay for reuse. It
// serves both to start a compilation and to clean up after a failed one. A failed growth of the
// set tables sets error, yet the rest of the reset still runs.
void CINIT(TlvContext &t, int32_t &error) {
  ModelStore &m = t.model;
  error = 0;
  // Must come before the set count is cleared, because FREESORT uses that count to find the sort
  // blocks.
  FREESORT(t);
  m.setCount = t.setCount = 0;
  t.scalarVarCount = m.scalarVarCount = 0;
  m.topVarCount = 0;
  t.varCount = 0;
  m.memberNameCount = m.memberCount = m.tupleCount = 0;
  m.attrCount = t.attrCount = 0;
  m.rowNameCount = t.rowNameCount = 0;
  m.submodelCount = 0;
  m.askDataCount = m.askInitCount = 0;
  m.expressionCount = 0;
  m.NUMINS = 0;
  m.outOpWordCount = m.outOpEndCount = 0;
  m.writeCodeCount = m.writeCodeWords = m.textLiteralUsed = 0;
  m.compCount = m.parentCount = m.condWords = 0;
  m.qrandSeed = 1;
  m.userCallCount = 0;
  t.badNumberCount = 0;
  t.outsideRefCount = 0;
  t.indexNameCount = 0;
  // Empty lists must not keep hash tables that point at their old names.
  for (int32_t *h : {&m.setNameHash, &m.attrNameHash, &m.memberNameHash, &m.scalarVarHash,
                     &m.rowNameHash, &m.submodelHash})
    rlsblk(t.blocks, *h);
  m.setNameHashSize = m.attrNameHashSize = m.memberNameHashSize = m.scalarVarHashSize =
      m.rowNameHashSize = m.submodelHashSize = 0;
  rlsblk(t.blocks, m.titleBlock);
  m.titleLen = 0;
  t.pendingTotal = t.pendingLeft = 0;
  t.BUFFPTR = 1;
  t.KLEN = 0;
  t.quoteChar = 0;
  m.markedLine = 0;
  ::XLXEXIT(&t.xlxHandle);
  if (m.setCapacity < kSetGrowth) {
    int32_t status = 0;
    GRWSET(t, status);
    if (status != 0) error = 1;
  }
  // These tables hold running starts: the entries of set s lie between start s and start s + 1.
  // The first start must therefore be 1 before any set is added.
  for (int32_t *h : {&m.setCompStart, &m.setAttrStart, &m.setMemberStart})
    if (*h != 0) IntBlock(t.work, t.blocks, *h).put(1, 1);
  if (m.varLink != 0) {
    IntBlock link(t.work, t.blocks, m.varLink), st(t.work, t.blocks, m.varState),
        ty(t.work, t.blocks, m.varType);
    // Runs over the whole capacity, not the used part: the counts are already 0 here, and
    // variables are numbered from both ends of the arrays.
    for (int32_t i = 1; i <= m.varCapacity; ++i) {
      link.put(i, kUnsetLink);
      st.put(i, 0);
      ty.put(i, 0);
    }
    if (m.varPassBlock != 0) {
      IntBlock pass(t.work, t.blocks, m.varPassBlock), integer(t.work, t.blocks, m.varIntegerBlock);
      RealBlock lower(t.work, t.blocks, m.varLowerBlock), upper(t.work, t.blocks, m.varUpperBlock);
      for (int32_t i = 1; i <= m.varCapacity; ++i) {
        pass.put(i, kNeverKnown);
        integer.put(i, 0);
        lower.put(i, 0.0);
        upper.put(i, t.opt.NONNEG == 0 ? -t.infinity : t.infinity);
      }
    }
  }
  RESETSOLVERSTATUS(t);
  // Set after the general reset, so these values are the ones that remain.
  t.solverStatus = 12;
  t.objectiveValue = t.infinity;
  t.minusInfinity = -t.infinity;
  t.bestBound = t.minusInfinity;
  t.interruptFlag = 0;
  t.errorPosValid = 1;
}

// Replaces the stored title by n characters, without a terminating NUL, so readers must go by
// titleLen. A length below 1 removes the title.
void SAVET(TlvContext &t, const char *title, int32_t n, int32_t &error) {
  error = 0;
  ModelStore &m = t.model;
  if (n < 1) {
    rlsblk(t.blocks, m.titleBlock);
    m.titleLen = 0;
    return;
  }
  int32_t count = n;
  int32_t status = 0;
  setblk(kTypeChar, count, t.work, t.blocks, m.titleBlock, status);
  if (status != 0) {
    error = 1;
    return;
  }
  std::memcpy(CharBlock(t.work, t.blocks, m.titleBlock).data(), title, static_cast<std::size_t>(n));
  m.titleLen = n;
}

// Appends one operation of n words. The end table keeps the running word total, so operations of 3
// and 5 words give the ends 3 and 8. Room in both tables is secured before either count moves, so
// a failed growth adds nothing.
void ADDOUTOPTOSTREAM(TlvContext &t, const int32_t &block, int32_t n, int32_t &error) {
  ModelStore &m = t.model;
  error = 0;
  int32_t status = 0;
  if (m.outOpWordCount + n > m.outOpWordCapacity) {
    int32_t cap = m.outOpWordCount + n + 64;
    setblk(kTypeInt, cap, t.work, t.blocks, m.outOpWords, status);
    if (status != 0) {
      error = 1;
      return;
    }
    m.outOpWordCapacity = cap;
  }
  if (m.outOpEndCount >= m.outOpEndCapacity) {
    int32_t cap = m.outOpEndCount + 9;
    setblk(kTypeInt, cap, t.work, t.blocks, m.outOpEnds, status);
    if (status != 0) {
      error = 1;
      return;
    }
    m.outOpEndCapacity = cap;
  }
  IntBlock src(t.work, t.blocks, block), dst(t.work, t.blocks, m.outOpWords);
  for (int32_t k = 1; k <= n; ++k) dst.put(++m.outOpWordCount, src.get(k));
  IntBlock(t.work, t.blocks, m.outOpEnds).put(++m.outOpEndCount, m.outOpWordCount);
}

// Copies one NUL-ended string, its NUL included, with one character per target word. readPos
// counts the characters read and ends up behind the NUL, so a second call picks up the next string
// of the same block. A source that ends before a NUL gives error 1.
void HEAPSTRCPY(TlvContext &t, const int32_t &source, int32_t &readPos, int32_t &target,
                int32_t &count, int32_t &capacity, int32_t &error) {
  error = 0;
  CharBlock src(t.work, t.blocks, source);
  for (;;) {
    if (readPos >= src.size()) {
      error = 1;
      return;
    }
    if (capacity - count < 2) {
      int32_t cap = capacity + 256;
      int32_t status = 0;
      setblk(kTypeInt, cap, t.work, t.blocks, target, status);
      if (status != 0) {
        error = 1;
        return;
      }
      capacity = cap;
    }
    const char c = src.get(++readPos);
    // The target is looked up anew for each character because the growth above may have replaced
    // its block. The cast keeps bytes above 127 positive: 0xE9 is stored as 233.
    IntBlock(t.work, t.blocks, target).put(++count, static_cast<unsigned char>(c));
    if (c == 0) return;
  }
}

// Appends a file name operation. Kind 0 stores an empty name and 'W', kind 1 the name and 'W',
// kind 2 the name and a second string from the block. For "out", kind 1 gives five words: o, u, t,
// 0, W. Error 1 means no memory or an unterminated string, error 2 a bad kind or second string.
void ADDTFILENAMETOSTREAM(TlvContext &t, const int32_t &block, int32_t kind, int32_t &error) {
  ModelStore &m = t.model;
  error = 0;
  if (kind < 0 || kind > 2) {
    error = 2;
    return;
  }
  auto room = [&](int32_t words) {
    if (m.outOpWordCapacity - m.outOpWordCount >= words) return true;
    int32_t cap = m.outOpWordCapacity + 256;
    int32_t status = 0;
    setblk(kTypeInt, cap, t.work, t.blocks, m.outOpWords, status);
    if (status != 0) return false;
    m.outOpWordCapacity = cap;
    return true;
  };
  if (kind == 0) {
    if (!room(1)) {
      error = 1;
      return;
    }
    IntBlock(t.work, t.blocks, m.outOpWords).put(++m.outOpWordCount, 0);
  } else {
    int32_t pos = 0;
    HEAPSTRCPY(t, block, pos, m.outOpWords, m.outOpWordCount, m.outOpWordCapacity, error);
    if (error != 0) return;
    if (kind == 2) {
      const int32_t before = m.outOpWordCount;
      HEAPSTRCPY(t, block, pos, m.outOpWords, m.outOpWordCount, m.outOpWordCapacity, error);
      if (error != 0) return;
      // The second string must be exactly one character, which with its NUL makes two words.
      if (m.outOpWordCount - before != 2) {
        error = 2;
        return;
      }
    }
  }
  if (kind != 2) {
    if (!room(1)) {
      error = 1;
      return;
    }
    IntBlock(t.work, t.blocks, m.outOpWords).put(++m.outOpWordCount, 'W');
  }
  if (m.outOpEndCount >= m.outOpEndCapacity) {
    int32_t cap = m.outOpEndCapacity + 16;
    int32_t status = 0;
    setblk(kTypeInt, cap, t.work, t.blocks, m.outOpEnds, status);
    if (status != 0) {
      error = 1;
      return;
    }
    m.outOpEndCapacity = cap;
  }
  IntBlock(t.work, t.blocks, m.outOpEnds).put(++m.outOpEndCount, m.outOpWordCount);
}

// Adds up the component counts of the given sets; a set without components counts as 1, and
// numbers of 0 or less are skipped. With starts 1, 1, 3, sets 1 and 2 give 1 + 2 = 3.
int32_t GETROWDIM(TlvContext &t, int32_t n, const int32_t *sets) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t s = sets[k];
    if (s <= 0) continue;
    IntBlock st(t.work, t.blocks, t.model.setCompStart);
    sum += std::max(1, st.get(s + 1) - st.get(s));
  }
  return sum;
}

int32_t addScalarVariable(TlvContext &t, const char *name, int32_t length, int32_t &number) {
  ModelStore &m = t.model;
  int32_t status = 0;
  // Scalar variables and those counted by topVarCount share one capacity. With capacity 100 and 60
  // at the top, the 41st scalar no longer fits and the arrays must grow first.
  if (t.scalarVarCount + 1 > m.varCapacity - m.topVarCount) {
    GRWVR3(t, std::max(m.varCapacity, 1), status);
    if (status != 0) return 41;
  }
  ADD_NAME_HASH(t, m.scalarVarNames, t.scalarVarCount, m.scalarVarCapacity, name, length,
                m.scalarVarHash, m.scalarVarHashSize, status);
  if (status != 0) return 41;
  // ADD_NAME_HASH has raised the count by now, so the count is the new variable's number. The
  // model's own copy of the count must follow it.
  number = t.scalarVarCount;
  m.scalarVarCount = t.scalarVarCount;
  IntBlock(t.work, t.blocks, m.varState).put(number, 0);
  return 0;
}

// Runs the compilation and then the same clean-up whatever the outcome, since compileBody returns
// early from many places, possibly with include files still open.
bool COMPILE(TlvContext &t) {
  t.execLine = 0;
  bool result = false;
  try {
    result = compileBody(t);
  } catch (const InternalError &) {
    // A consistency fault of the compiler ends this compilation only.
    ERRMSH(t, 9999);
    int32_t error = 0;
    try {
      // The reset may hit the same inconsistency that ended the compilation; a second fault is
      // swallowed here so the clean-up below still runs.
      CINIT(t, error);
    } catch (const InternalError &) {
    }
    result = false;
  }
  SHUTFI(t);
  endDatabaseLink(t);
  rlsblk(t.blocks, t.model.dbSourceBlock);
  ::XLXEXIT(&t.xlxHandle);
  t.execLine = 0;
  const TlvHostServices &h = hostServices();
  if (h.WINDOZ != nullptr) h.WINDOZ();
  return result;
}

}  // namespace telvar
