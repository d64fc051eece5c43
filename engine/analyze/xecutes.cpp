// XECUTES: the row and statement executor. It shares the interpreter's run
// state and most of its instructions; what it adds is the kind of every
// stack entry (known, or depending on a variable not known yet), the row
// records of the analysis passes, and the markers that the interpreter
// skips (rows, conditions, @FOR levels, domain and bound statements).
#include "analyze/xecutes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "memory/blkgrow.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/interrupt.h"
#include "shell/tlverror.h"
#include "analyze/xecutes_run.h"

namespace telvar {

void UPDATETYPESTACK(const int32_t *work, const TlvContext &t, int32_t *kinds, int32_t *refs,
                     int32_t n) {
  int32_t kind = KIND_NUMBER;
  for (int32_t i = 0; i < n; ++i) {
    if (kinds[i] == KIND_UNKNOWN) {
      kind = KIND_UNKNOWN;
      break;
    }
    if (kinds[i] == KIND_VARIABLE && refs[i] >= 1 &&
        IntBlock(const_cast<int32_t *>(work), t.blocks, t.model.varState).get(refs[i]) < 4) {
      kind = KIND_UNKNOWN;
      break;
    }
  }
  if (n >= 1) {
    kinds[0] = kind;
    refs[0] = -1;
  }
}

void UPDATEPTRS(const TlvContext &t, int32_t &offset) {
  offset = t.model.modelCode != 0 ? t.blocks.start(t.model.modelCode) : 0;
}

namespace xec {

namespace {

void statupd(TlvContext &t, int32_t code, int32_t value) {
  const TlvHostServices &h = hostServices();
  if (h.STATUPD != nullptr) h.STATUPD(&t.HostHandle, &code, &value);
}

std::string freeInt(int64_t v) { return " " + std::to_string(v); }

}  // namespace

// ---- helpers ----

int32_t RowRun::mergedKind(int32_t first, int32_t n) const {
  IntBlock st(work_, t_.blocks, t_.model.varState);
  for (int32_t i = first; i < first + n; ++i) {
    if (kind_[i] == KIND_UNKNOWN) return KIND_UNKNOWN;
    if (kind_[i] == KIND_VARIABLE && ref_[i] >= 1 && st.get(ref_[i]) < 4) return KIND_UNKNOWN;
  }
  return KIND_NUMBER;
}

bool RowRun::unknownWindow(int32_t first, int32_t n, int32_t step) {
  if (largestError(first, top_) != 0 || mergedKind(first, n) != KIND_UNKNOWN) return false;
  top_ = first;
  value_[top_] = 0.0;
  kind_[top_] = KIND_UNKNOWN;
  ref_[top_] = -1;
  pos_ += step;
  return true;
}

bool RowRun::anyText(int32_t first, int32_t n) const {
  for (int32_t i = first; i < first + n; ++i)
    if (i >= 1 && isText(i)) return true;
  return false;
}

// The interpreter's direct statuses in this executor's codes: a text where
// a number is needed, too many texts, memory, overflow, @FORMAT.
int32_t RowRun::directCode(int32_t s) {
  switch (s) {
    case 3: return 4;
    case 6: return 21;
    case 7: return 22;
    case 15: return 4;
    case 16: return 26;
    default: return s;
  }
}

Flow RowRun::mapped(Flow f) {
  if (f == Flow::EndStatus) status_ = directCode(status_);
  return f;
}

Flow RowRun::endPending(int32_t i) {
  unpackPending(perr_[i]);
  // The interpreter's pending statuses in this executor's codes.
  switch (status_) {
    case 9: status_ = 16; break;
    case 10:
    case 11: status_ = 28; break;
    case 12: status_ = 25; break;
    case 13: status_ = 20; break;
    case 14: status_ = 24; break;
    case 15: status_ = 4; break;
    case 16: status_ = 26; break;
    default: break;
  }
  return Flow::EndStatus;
}

Flow RowRun::numeric(Op op, int32_t n) {
  const int32_t first = top_ - n + 1;
  if (anyText(first, n)) return end(4);
  const int32_t kind = mergedKind(first, n);
  const Flow f = (this->*op)();
  if (f == Flow::EndStatus) return mapped(f);
  if (top_ >= 1 && kind_[top_] != KIND_ERROR && kind_[top_] != KIND_TEXT) {
    kind_[top_] = kind;
    ref_[top_] = -1;
  }
  return f;
}

Flow RowRun::error5(double v) {
  if (!a_.calc) {
    // Row mode: the operation is skipped; the entry keeps the first
    // operand's value, and the row is judged when its values are known.
    return Flow::Next;
  }
  const Flow f = Run::error5(v);
  if (f == Flow::EndStatus) return end(14);
  return f;
}

void RowRun::interruptCode(int32_t state, int32_t &code) const {
  code = state == 1 ? 10 : state == 2 ? 32 : state == 3 ? 33 : 0;
}

Flow RowRun::jumpCheck() {
  int32_t code = 0;
  interruptCode(INTERRUPTCHECK_UI(t_), code);
  if (code != 0) return end(code);
  return Flow::Next;
}

int32_t RowRun::skipLineMarks(int32_t p) {
  while (p <= end_ && code(p) == kCodeLinemark) {
    t_.execLine = code(p + 1);
    p += 2;
  }
  return p;
}

// ---- the frame ----

void RowRun::execute(int32_t start, int32_t end) {
  end_ = end;
  a_.warning = 0;
  status_ = 0;
  level_ = 1;
  levelPass_[1] = 0;
  levelDecidable_[1] = true;
  value_[1] = 0.0;
  int32_t offset = 0;
  UPDATEPTRS(t_, offset);
  if (t_.traceLevel > 2)
    LPRINT(t_, t_.currentOutput, "      XECUTES: IP, IEND=" + freeInt(start - 1) + freeInt(end));
  WriteRecord &wr = t_.writeRecord;
  wr.textUsed = wr.numberCount = wr.itemCount = 0;
  const RowOp *ops = table();
  pos_ = start;
  Flow flow = Flow::Next;
  try {
    for (;;) {
      if (pos_ > end_) {
        status_ = 0;
        break;
      }
      if (top_ >= kStackEntries) {
        ERRMSH(t_, 85);
        status_ = 8;
        break;
      }
      const int32_t w = code(pos_);
      if (w == kSkipPair) {
        pos_ += 2;
        continue;
      }
      const RowOp op = (w < kFirstCode || w > kLastCode) ? nullptr : ops[w - kFirstCode];
      if (op == nullptr) {
        // A code the compiler never emits: the run cannot go on, and must
        // not look like a success.
        status_ = 9;
        a_.resultCode = 9;
        fatal(w);
      }
      flow = (this->*op)();
      if (flow == Flow::EndStatus || flow == Flow::EndNormal) break;
    }
  } catch (...) {
    releaseRun();
    a_.resultValue = value_[1];
    throw;
  }
  releaseRun();
  a_.resultValue = value_[1];
  a_.resultCode = status_;
}

// ---- markers ----

Flow RowRun::marker(int32_t w) {
  switch (w) {
    case -17:  // NOP ,
      pos_ += 1;
      return Flow::Jumped;
    case kCodeLinemark:
      t_.execLine = code(pos_ + 1);
      pos_ += 2;
      return Flow::Jumped;
    case kCodeSkipOne:
      pos_ += 2;
      return Flow::Jumped;
    case -14:
    case -13: return stSideBound();
    case -12: return stWarn();
    case -11:
    case -10:
    case -6: return stDomain();
    case -8: return stBound();
    case -7:
      a_.rowName = code(pos_ + 1);
      pos_ += 2;
      rowCodePosition_ = pos_;
      return Flow::Jumped;
    case -5:
      ++a_.conditionDepth;
      pos_ += 1;
      return Flow::Jumped;
    case -4: return endCondition();
    case -3:
      // Level 1 is outside every @FOR; 32 @FOR levels nest above it.
      if (level_ > kForLevelsMax) {
        t_.errNum3 = pos_;
        return end(13);
      }
      ++level_;
      levelPass_[level_] = levelPass_[level_ - 1];
      levelDecidable_[level_] = levelDecidable_[level_ - 1];
      inRow_ = false;
      pos_ += 1;
      return Flow::Jumped;
    case -2:
      if (level_ > 1) --level_;
      rowUndecided_ = false;
      pos_ += 1;
      return Flow::Jumped;
    case -1: return beginRow();
    default: return endRow();
  }
}

Flow RowRun::beginRow() {
  if (a_.listCount > 0 && a_.seenBlock != 0 && a_.listBlock != 0) {
    IntBlock seen(work_, t_.blocks, a_.seenBlock), list(work_, t_.blocks, a_.listBlock);
    for (int32_t k = 1; k <= a_.listCount; ++k) seen.put(list.get(k), 0);
  }
  a_.listCount = 0;
  inRow_ = true;
  rowUndecided_ = false;
  varSeenLocally_ = false;
  rowPass_ = levelPass_[level_];
  rowCodePosition_ = pos_;
  a_.rowName = 0;
  assignPending_ = false;
  pos_ += 1;
  return Flow::Jumped;
}

Flow RowRun::endCondition() {
  --a_.conditionDepth;
  const int32_t here = pos_;
  if (top_ >= 1) UPDATETYPESTACK(work_, t_, &kind_[top_], &ref_[top_], 1);
  pos_ += 1;
  if (a_.calc || top_ < 1 || kind_[top_] == KIND_NUMBER) return Flow::Jumped;
  a_.undecided = -1;
  value_[top_] = 0.0;
  if (inRow_) {
    t_.errNum3 = here;
    rowUndecided_ = true;
  } else {
    levelDecidable_[level_] = false;
  }
  // The guarded row's name, so that the caller can name it.
  if (end_ - here >= 5 && code(here + 1) == kCodeIfgoto && code(here + 3) == -1 &&
      code(here + 4) == -7)
    a_.rowName = code(here + 5);
  return Flow::Jumped;
}

Flow RowRun::endRow() {
  const int32_t kind = code(pos_ + 1);
  if (kind == 3 || kind == 4) {
    pos_ += 2;
    return Flow::Jumped;
  }
  if (top_ >= 1 && perr_[top_] > 0) return endPending(top_);
  inRow_ = false;
  varSeenLocally_ = false;
  top_ = 0;
  if (rowUndecided_) a_.undecided = -1;
  const bool isNew =
      !rowUndecided_ && (rowPass_ == a_.pass - 1 || (a_.calc && rowPass_ == a_.pass));
  if (t_.traceLevel > 2) {
    LPRINT(t_, t_.currentOutput, std::string("      END OF CON IN XECUTES, NUROW=") +
                                     (isNew ? " T" : " F"));
    LPRINT(t_, t_.currentOutput, "      NAILRW, IPASS, NOTDFL=" + freeInt(rowPass_) +
                                     freeInt(a_.pass) + (rowUndecided_ ? " T" : " F"));
  }
  pos_ += 2;
  if (!isNew) return Flow::Jumped;
  if (a_.calc) return stCalcAssign();
  return recordRow(kind);
}

bool RowRun::growIndexWords(int32_t need) {
  ModelStore &m = t_.model;
  if (need < m.rowIndexCapacity && m.rowIndexList != 0) return true;
  int32_t cap = need;
  if (2 * m.rowIndexCapacity > cap) cap = 2 * m.rowIndexCapacity;
  if (cap < 256) cap = 256;
  int32_t n = cap, st = 0;
  setblk(kTypeInt, n, work_, t_.blocks, m.rowIndexList, st);
  if (st != 0) return false;
  m.rowIndexCapacity = cap;
  return true;
}

Flow RowRun::recordRow(int32_t kind) {
  ModelStore &m = t_.model;
  const int32_t r = ++*a_.definedRows;
  if (t_.traceLevel > 2) LPRINT(t_, t_.currentOutput, "      HAVE A NEW ROW, NUMDEF=" + freeInt(r));
  a_.definition = -1;
  statupd(t_, 2, r);
  int32_t stop = 0;
  interruptCode(INTERRUPTCHECK_UI(t_), stop);
  if (stop != 0) return end(stop);
  if (r >= m.rowCapacity) {
    int32_t st = 0;
    GRWROW(t_, 2 * m.rowCapacity, st);
    if (st != 0) return end(14);
  }
  const int32_t n = indexCount_;
  const bool named = a_.rowName > 0;
  if (n > 0) {
    const int64_t need = int64_t(m.rowIndexCount) + (named ? 2 * n : n);
    if (need > 2147483640 || !growIndexWords(static_cast<int32_t>(need))) return end(14);
    IntBlock words(work_, t_.blocks, m.rowIndexList);
    if (named) {
      // The index sets of every open loop, outermost first: the primitive
      // sets of a derived set, or the set itself.
      IntBlock compStart(work_, t_.blocks, m.setCompStart);
      for (int32_t d = 1; d <= depth_; ++d) {
        const int32_t s = frames_[d][0];
        const int32_t dim = setDim(s);
        if (dim > 0) {
          IntBlock comp(work_, t_.blocks, m.setCompList);
          for (int32_t j = 0; j < dim; ++j) words.put(++m.rowIndexCount, comp.get(compStart.get(s) + j));
        } else {
          words.put(++m.rowIndexCount, s);
        }
      }
    }
    for (int32_t k = 1; k <= n; ++k) words.put(++m.rowIndexCount, index_[k]);
  }
  IntBlock(work_, t_.blocks, m.rowIndexStartBlock()).put(r + 1, m.rowIndexCount + 1);
  IntBlock(work_, t_.blocks, m.rowCodeBlock()).put(r, rowCodePosition_);
  IntBlock(work_, t_.blocks, m.rowNameBlock()).put(r, a_.rowName);
  IntBlock(work_, t_.blocks, m.rowKindBlock()).put(r, kind);
  if (kind == 2 || kind == -2) {
    if (m.objectiveRow > 0) {
      t_.errNum3 = rowCodePosition_;
      return end(15);
    }
    a_.objectiveRow = r;
  }
  m.rowVarCount = IntBlock(work_, t_.blocks, m.rowVarStartBlock()).get(r) - 1;
  const int64_t sum = int64_t(m.rowVarCount) + a_.listCount;
  if (sum >= m.rowVarCapacity || m.rowVarBlock == 0) {
    int64_t cap = 2 * sum > 2 * int64_t(m.rowVarCapacity) ? 2 * sum : 2 * int64_t(m.rowVarCapacity);
    if (cap < sum + 1) cap = sum + 1;
    if (cap > 2147483640) return end(14);
    int32_t c = static_cast<int32_t>(cap), st = 0;
    setblk(kTypeInt, c, work_, t_.blocks, m.rowVarBlock, st);
    if (st != 0) return end(14);
    m.rowVarCapacity = static_cast<int32_t>(cap);
  }
  if (a_.listCount > 0) {
    IntBlock vars(work_, t_.blocks, m.rowVarBlock), list(work_, t_.blocks, a_.listBlock),
        seen(work_, t_.blocks, a_.seenBlock);
    for (int32_t k = 1; k <= a_.listCount; ++k) {
      const int32_t v = list.get(k);
      vars.put(++m.rowVarCount, v);
      seen.put(v, 0);
    }
  }
  IntBlock(work_, t_.blocks, m.rowVarStartBlock()).put(r + 1, m.rowVarCount + 1);
  rowUndecided_ = false;
  a_.listCount = 0;
  return Flow::Jumped;
}

// ---- variables ----

Flow RowRun::pushVariable(int32_t v, int32_t instructionPosition) {
  const int32_t st = status(v);
  if ((st < 4 && (!a_.calc || inRow_ || t_.calcSolveCount <= 0)) ||
      (st >= 4 && a_.calc && inRow_ && !varSeenLocally_ && a_.conditionDepth == 0)) {
    status_ = -1;
    varSeenLocally_ = true;
  }
  const int32_t pass = passOf(v);
  if (!a_.calc && a_.conditionDepth > 0 && pass == kNeverKnown) {
    rowUndecided_ = true;
    t_.errNum3 = instructionPosition - 1;
    return Flow::Jumped;
  }
  if (inRow_) {
    if (a_.calc) return Flow::Jumped;
    if (a_.conditionDepth > 0) {
      if (pass > rowPass_) rowPass_ = pass;
    } else if (st != 5 && st != 6 && a_.seenBlock != 0 && a_.listBlock != 0) {
      IntBlock seen(work_, t_.blocks, a_.seenBlock);
      if (seen.get(v) == 0) {
        seen.put(v, 1);
        IntBlock(work_, t_.blocks, a_.listBlock).put(++a_.listCount, v);
      }
    }
  } else if (!a_.calc) {
    if (pass > levelPass_[level_]) levelPass_[level_] = pass;
  }
  return Flow::Jumped;
}

Flow RowRun::xPushv() {
  const int32_t v = code(pos_ + 1);
  const int32_t here = pos_;
  push(RealBlock(work_, t_.blocks, t_.model.varValue).get(v), KIND_VARIABLE, v);
  pos_ += 2;
  return pushVariable(v, here);
}

Flow RowRun::xPushs() {
  const int32_t a = code(pos_ + 1), s = code(pos_ + 2);
  const int32_t here = pos_;
  const int32_t w = (s >= 1 && s <= t_.model.setCount) ? setWidth(s) : 1;
  const int32_t first = top_ - w + 1;
  const int32_t kind = mergedKind(first, w);
  const int32_t carried = largestError(first, top_);
  if (kind == KIND_UNKNOWN || carried > 0) {
    top_ = first;
    value_[top_] = 0.0;
    if (carried > 0) carry(top_, carried, -1);
    else {
      kind_[top_] = KIND_UNKNOWN;
      ref_[top_] = -1;
      perr_[top_] = 0;
    }
    pos_ += 3;
    return Flow::Jumped;
  }
  int32_t r = 0;
  GETVX2(work_, t_, a, s, 0, value_, kind_, top_, r);
  top_ = first;
  pos_ += 3;
  if (r == 0) {
    // A set number beyond the model's sets: the compiler never emits it.
    value_[1] = s;
    return end(9);
  }
  if (r < 0) {
    // Not a member: the subscript is out of range. (A member the lookup
    // reports undefined is reported the same way, with its record.)
    value_[top_] = 0.0;
    perr_[top_] = 0;
    t_.errNum1 = s;
    t_.errNum2 = a;
    t_.errNum3 = here - 2;
    kind_[top_] = KIND_ERROR;
    ref_[top_] = -1;
    if (!recordPending(2)) return end(14);
    return Flow::Jumped;
  }
  value_[top_] = RealBlock(work_, t_.blocks, t_.model.varValue).get(r);
  kind_[top_] = KIND_VARIABLE;
  ref_[top_] = r;
  perr_[top_] = 0;
  return pushVariable(r, here);
}

// ---- control ----

Flow RowRun::xGoto() {
  const Flow f = jumpCheck();
  if (f == Flow::EndStatus) return f;
  return opGoto();
}

Flow RowRun::xIfgoto() {
  if (a_.calc) statupd(t_, 1024, 0);
  if (top_ >= 1 && perr_[top_] > 0) return endPending(top_);
  if (top_ < 1 || isText(top_)) return end(4);
  const double c = value_[top_--];
  const bool jump = (inRow_ && rowUndecided_) || c == 0.0 || (!inRow_ && !levelDecidable_[level_]);
  if (!jump) {
    pos_ += 2;
    return Flow::Jumped;
  }
  const Flow f = jumpCheck();
  if (f == Flow::EndStatus) return f;
  pos_ = pos_ + 1 + code(pos_ + 1);
  return Flow::Jumped;
}

// ---- output ----

Flow RowRun::xWrite() {
  pos_ += 2;
  const int32_t saved = t_.opt.LINLEN;
  t_.opt.LINLEN = 200;
  Flow f = Flow::Jumped;
  int32_t i = 1;
  for (; i <= top_; ++i) {
    if (perr_[i] > 0) {
      f = endPending(i);
      break;
    }
    if (isText(i)) {
      const std::string s = entryText(i, 2147483640);
      for (std::size_t k = 0; k < s.size() || k == 0; k += 199) {
        const std::size_t n = s.size() - k < 199 ? s.size() - k : 199;
        LPRINTLF(t_, t_.currentOutput, s.data() + k, static_cast<int32_t>(n), false);
        if (s.empty()) break;
      }
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "%.16g", value_[i]);
      LPRINTLF(t_, t_.currentOutput, text, static_cast<int32_t>(std::strlen(text)), false);
    }
  }
  t_.opt.LINLEN = saved;
  if (f == Flow::EndStatus) return f;
  t_.writeRecord.lastWriteCount = top_;
  top_ = 0;
  releaseTemps();
  return Flow::Jumped;
}

std::string RowRun::entryText(int32_t i, int32_t room) const {
  const int32_t n = HEAPSTRINGLENGTH(work_, t_, ref_[i]);
  const int32_t k = n < room ? n : room;
  return std::string(textBytes(ref_[i]), static_cast<std::size_t>(k < 0 ? 0 : k));
}

// ---- references and texts ----

Flow RowRun::xPushsetn() {
  if (!textRoom()) return textOverflow(pos_);
  const int32_t s = code(pos_ + 1);
  const int32_t w = (s >= 1 && s <= t_.model.setCount) ? setWidth(s) : 1;
  const int32_t first = top_ - w + 1;
  if (unknownWindow(first, w, 2)) return Flow::Jumped;
  return mapped(opPushsetn());
}

Flow RowRun::xPushsr() {
  const int32_t n = code(pos_ + 2);
  const int32_t first = top_ - n + 1;
  if (n > 0 && unknownWindow(first, n, 3 + n)) return Flow::Jumped;
  return mapped(opPushsr());
}

Flow RowRun::xPushStr() {
  if (!textRoom()) return textOverflow(pos_);
  return mapped(opPushStr());
}

// ---- arithmetic ----

Flow RowRun::xNegate() { return numeric(&Run::opNegate, 1); }
Flow RowRun::xNot() { return numeric(&Run::opNot, 1); }

Flow RowRun::xAdd() {
  if (top_ >= 2 && isText(top_ - 1) && isText(top_)) return mapped(opAdd());
  return numeric(&Run::opAdd, 2);
}

Flow RowRun::xSub() {
  // Two texts are joined as by ADD.
  if (top_ >= 2 && isText(top_ - 1) && isText(top_)) return mapped(opAdd());
  if (a_.calc) {
    // A CALC assignment x = expression compiles as the row x - (expression)
    // of kind 0: recognise it before the subtraction.
    const int32_t p = skipLineMarks(pos_ + 1);
    if (p + 1 <= end_ + 1 && code(p) == kCodeEndRow && code(p + 1) == 0 && top_ == 2 &&
        kind_[1] == KIND_VARIABLE && !isText(2) && perr_[2] == 0) {
      assignPending_ = true;
      assignVariable_ = ref_[1];
      assignValue_ = value_[2];
    }
  }
  return numeric(&Run::opSub, 2);
}

Flow RowRun::xBinary() {
  const int32_t c = code(pos_);
  switch (c) {
    case kCodeMul: return numeric(&Run::opMul, 2);
    case kCodeDiv: return numeric(&Run::opDiv, 2);
    case kCodePow:
    case kCodePow2: return numeric(&Run::opPow, 2);
    case kCodeMax:
    case kCodeMin: return numeric(&Run::opMaxMin, 2);
    case kCodeFpa:
    case kCodeFpl: return numeric(&Run::opFinance, 2);
    case kCodeMod: return numeric(&Run::opMod, 2);
    case kCodeWrap: return numeric(&Run::opWrap, 2);
    default: return numeric(&Run::opCompare, 2);
  }
}

Flow RowRun::xUnary() { return numeric(&Run::opUnary, 1); }

Flow RowRun::xRand() {
  const Flow f = numeric(&Run::opUnary, 1);
  if (f != Flow::EndStatus && kind_[top_] != KIND_ERROR) kind_[top_] = KIND_NUMBER;
  return f;
}

Flow RowRun::xStatistic() {
  const int32_t op = code(pos_);
  int32_t n = 2;
  if (op == kCodePbn || op == kCodePfs || op == kCodePfd) n = 3;
  else if (op == kCodePhg) n = 4;
  return numeric(&Run::opStatistic, n);
}

Flow RowRun::xCounted() {
  const int32_t n = code(pos_ + 1);
  if (n < 1 || n > top_) throw InternalError("XECUTES");
  return numeric(&Run::opCounted, n);
}

Flow RowRun::xUser() {
  const int32_t n = code(pos_ + 1);
  pos_ += 2;
  if (n < 0 || n > top_) throw InternalError("XECUTES");
  const int32_t first = top_ - n + 1;
  if (anyText(first, n)) return end(4);
  const int32_t e = n > 0 ? largestError(first, top_) : 0;
  const int32_t kind = n > 0 ? mergedKind(first, n) : KIND_NUMBER;
  if (n == 0) push(0.0);
  else top_ = first;
  if (e > 0) {
    carry(top_, e, -1);
    return Flow::Jumped;
  }
  // The user function is not called while the rows are analysed.
  value_[top_] = 1.0;
  kind_[top_] = kind;
  ref_[top_] = -1;
  perr_[top_] = 0;
  return Flow::Jumped;
}

Flow RowRun::xIn() {
  const int32_t s = code(pos_ + 1);
  const int32_t w = setWidth(s);
  if (!setBuilt(s)) return end(16);
  const int32_t first = top_ - w + 1;
  if (anyText(first, w)) return end(4);
  if (unknownWindow(first, w, 2)) return Flow::Jumped;
  return mapped(opIn());
}

Flow RowRun::xIf() {
  pos_ += 1;
  const int32_t c = top_ - 2, a = top_ - 1, b = top_;
  if (isText(c)) return end(4);
  top_ = c;
  if (perr_[c] > 0) return Flow::Jumped;
  const int32_t chosen = value_[c] != 0.0 ? a : b;
  value_[c] = value_[chosen];
  kind_[c] = kind_[chosen];
  ref_[c] = ref_[chosen];
  perr_[c] = perr_[chosen];
  return Flow::Jumped;
}

Flow RowRun::xSqr() {
  if (top_ >= kStackEntries) {
    ERRMSH(t_, 85);
    return end(8);
  }
  if (isText(top_)) return end(4);
  ++top_;
  value_[top_] = value_[top_ - 1];
  kind_[top_] = kind_[top_ - 1];
  ref_[top_] = ref_[top_ - 1];
  perr_[top_] = perr_[top_ - 1];
  return numeric(&Run::opMul, 2);
}

Flow RowRun::xDual() {
  if (t_.opt.DUALCO <= 0) return end(20);
  return mapped(opDual());
}

Flow RowRun::xRange() { return mapped(opRange()); }

Flow RowRun::xFormat() { return mapped(opFormat()); }

Flow RowRun::xStrlen() { return mapped(opStrlen()); }

Flow RowRun::xNewline() {
  if (top_ < 1 || isText(top_)) return end(23);
  if (!textRoom()) return textOverflow(pos_);
  kind_[top_] = KIND_NUMBER;
  ref_[top_] = -1;
  return mapped(opNewline());
}

Flow RowRun::xName() {
  if (!textRoom()) return textOverflow(pos_);
  return mapped(opName());
}

// Instructions that behave exactly as in the interpreter: pushes of
// numbers, index values and zeros, the set loops, the solution queries.
Flow RowRun::xPlain() {
  switch (code(pos_)) {
    case kCodePushn: return opPushn();
    case kCodePushx: return opPushx();
    case kCodePushz: return mapped(opPushz());
    case kCodeSetup: return mapped(opSetup());
    case kCodeGetnext: return opGetnext();
    case kCodePopset: return opPopset();
    case kCodePushInf: return opPushInf();
    case kCodeStatus: return opStatus();
    default: return opIters();
  }
}

Flow RowRun::xMarker() { return marker(code(pos_)); }

const RowOp *RowRun::table() {
  static const auto ops = [] {
    struct Table {
      RowOp op[kLastCode - kFirstCode + 1] = {};
    } t;
    auto set = [&t](int32_t code, RowOp op) { t.op[code - kFirstCode] = op; };
    // Markers; -9 (IMPORT) never occurs in rows or CALC sections.
    for (int32_t c = kFirstCode; c <= 0; ++c)
      if (c != -9) set(c, &RowRun::xMarker);
    for (int32_t c : {kCodePushn, kCodePushx, kCodePushz, kCodeSetup, kCodeGetnext, kCodePopset,
                      kCodePushInf, kCodeStatus, kCodeIters})
      set(c, &RowRun::xPlain);
    set(kCodePushv, &RowRun::xPushv);
    set(kCodePushs, &RowRun::xPushs);
    set(kCodeGoto, &RowRun::xGoto);
    set(kCodeIfgoto, &RowRun::xIfgoto);
    set(kCodePushStr, &RowRun::xPushStr);
    set(kCodeWritefor, &RowRun::xWrite);
    set(kCodeWrite, &RowRun::xWrite);
    set(kCodePushsetn, &RowRun::xPushsetn);
    set(kCodePushsr, &RowRun::xPushsr);
    set(kCodeSolve, &RowRun::stSolve);
    set(kCodeNegate, &RowRun::xNegate);
    set(kCodeNot, &RowRun::xNot);
    set(kCodeAdd, &RowRun::xAdd);
    set(kCodeSub, &RowRun::xSub);
    for (int32_t c : {kCodeMul, kCodeDiv, kCodePow, kCodePow2, kCodeMax, kCodeMin, kCodeFpa,
                      kCodeFpl, kCodeMod, kCodeWrap})
      set(c, &RowRun::xBinary);
    for (int32_t c = kCodeCmpeq; c <= kCodeOr; ++c) set(c, &RowRun::xBinary);
    for (int32_t c : {kCodeAbs, kCodeSin, kCodeCos, kCodeTan, kCodeLog, kCodeExp, kCodePsn,
                      kCodePsl, kCodeLgm, kCodeSign, kCodeFloor, kCodeSqrt, kCodeNormsinv})
      set(c, &RowRun::xUnary);
    set(kCodeRand, &RowRun::xRand);
    for (int32_t c : {kCodePbn, kCodePel, kCodePeb, kCodePps, kCodePpl, kCodePfs, kCodePtd,
                      kCodePcx, kCodePfd, kCodePhg})
      set(c, &RowRun::xStatistic);
    set(kCodeSmax, &RowRun::xCounted);
    set(kCodeSmin, &RowRun::xCounted);
    set(kCodeUser, &RowRun::xUser);
    set(kCodeIn, &RowRun::xIn);
    set(kCodeIndex, &RowRun::xIn);
    set(kCodeIf, &RowRun::xIf);
    set(kCodeSqr, &RowRun::xSqr);
    set(kCodeDual, &RowRun::xDual);
    set(kCodeRangeu, &RowRun::xRange);
    set(kCodeRanged, &RowRun::xRange);
    set(kCodeFormat, &RowRun::xFormat);
    set(kCodeStrlen, &RowRun::xStrlen);
    set(kCodeNewline, &RowRun::xNewline);
    set(kCodeName, &RowRun::xName);
    set(100, &RowRun::stSet);
    for (int32_t c : {101, 102, 103}) set(c, &RowRun::stMessage);
    set(104, &RowRun::stDivert);
    set(105, &RowRun::stRelease);
    set(106, &RowRun::stApiset);
    for (int32_t c : {151, 152, 153}) set(c, &RowRun::stSolve);
    return t;
  }();
  return ops.op;
}

}  // namespace xec

void XECUTES(int32_t *work, TlvContext &t, int32_t start, int32_t end, XecutesArgs &a) {
  xec::RowRun run(work, t, a);
  run.execute(start, end);
}

}  // namespace telvar
