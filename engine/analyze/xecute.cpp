// XECUTE: the interpreter of model code. Postfix code over an evaluation
// stack of fixed size; set loops from jump instructions; errors found while
// evaluating are deferred as numbered records carried by stack entries, so
// that a branch of @IF that is not taken, or a value that never reaches the
// result, costs nothing. Nothing is allocated per run unless the code makes
// texts or errors: the stack, the index values, the loop frames and the
// temporary-text table are fixed storage of the run, and instructions are
// dispatched through a table indexed by their code.
#include "analyze/xecute.h"
#include "analyze/xecute_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "analyze/mathfn.h"

namespace telvar {

namespace xec {

// ---- pending errors ----

bool Run::recordPending(int32_t status) {
  // Records are numbered from 1, so a perr_ of 0 means that the entry has no error.
  const int32_t m = errCount_ + 1;
  if (m > errCapacity_) {
    // Space is taken in large steps so that code with many errors seldom reallocates: the first
    // error makes room for 40 records, the 41st for 1640.
    int32_t cap = 40 * m;
    int32_t ints = 6 * cap, reals = 5 * cap, st = 0;
    setblk(kTypeInt, ints, work_, t_.blocks, errInts_, st);
    if (st != 0) return false;
    setblk(kTypeReal, reals, work_, t_.blocks, errReals_, st);
    if (st != 0) return false;
    errCapacity_ = cap;
  }
  IntBlock ints(work_, t_.blocks, errInts_);
  RealBlock reals(work_, t_.blocks, errReals_);
  // Record m fills integers 6(m-1)+1 to 6m and reals 5(m-1)+1 to 5m; record 2 has integers 7..12
  // and reals 6..10. unpackPending reads the same layout, so the two must change together.
  const int32_t i0 = 6 * (m - 1), r0 = 5 * (m - 1);
  ints.put(i0 + 1, status);
  ints.put(i0 + 2, t_.errNum1);
  ints.put(i0 + 3, t_.errNum2);
  ints.put(i0 + 4, t_.errNum3);
  ints.put(i0 + 5, t_.errNum4);
  // The line is saved with the error because t_.execLine moves on before the error is reported, if
  // it ever is.
  ints.put(i0 + 6, t_.execLine);
  reals.put(r0 + 1, t_.errReal);
  for (int32_t k = 0; k < 4; ++k) reals.put(r0 + 2 + k, t_.errRealMore[k]);
  errCount_ = m;
  // The record is tied to the top entry, so callers must pop down to the result's slot before
  // raising an error.
  perr_[top_] = m;
  return true;
}

// Puts a record back into the context as though the error had just happened, including the line it
// happened on.
void Run::unpackPending(int32_t m) {
  IntBlock ints(work_, t_.blocks, errInts_);
  RealBlock reals(work_, t_.blocks, errReals_);
  const int32_t i0 = 6 * (m - 1), r0 = 5 * (m - 1);
  status_ = ints.get(i0 + 1);
  t_.errNum1 = ints.get(i0 + 2);
  t_.errNum2 = ints.get(i0 + 3);
  t_.errNum3 = ints.get(i0 + 4);
  t_.errNum4 = ints.get(i0 + 5);
  t_.execLine = ints.get(i0 + 6);
  t_.errReal = reals.get(r0 + 1);
  for (int32_t k = 0; k < 4; ++k) t_.errRealMore[k] = reals.get(r0 + 2 + k);
}

// Turns the top entry into an error and lets the run go on. Flow::Next means the error was
// recorded; callers change it to Jumped because they move pos_ themselves. If the record cannot be
// stored, the run ends at once with status 7.
Flow Run::pending(int32_t status, int32_t ref) {
  kind_[top_] = KIND_ERROR;
  ref_[top_] = ref;
  status_ = status;
  if (!recordPending(status)) return direct(7);
  return Flow::Next;
}

// Status 5 is an argument outside a function's domain. The value given here is kept in errReal,
// and execute returns it as the result if this error reaches the end.
Flow Run::error5(double v) {
  value_[top_] = 0.0;
  t_.errNum3 = pos_;
  t_.errReal = v;
  return pending(5);
}

// ---- texts ----

int32_t Run::newText(int32_t n, int32_t errorPosition) {
  // On failure the status is already set and 0 is returned, so callers simply return
  // Flow::EndStatus.
  if (tempCount_ >= kTempTextsMax) {
    t_.errNum1 = errorPosition;
    status_ = 6;
    return 0;
  }
  int32_t count = n + 1, st = 0, handle = 0;
  setblk(kTypeChar, count, work_, t_.blocks, handle, st);
  if (st != 0) {
    // A failed request may still leave a handle behind. It is not yet in temps_, so releaseTemps
    // would never find it.
    if (handle != 0) rlsblk(t_.blocks, handle);
    status_ = 7;
    return 0;
  }
  // From here on the run owns the text; releaseTemps gives it back whatever becomes of the stack
  // entry.
  temps_[++tempCount_] = handle;
  textBytes(handle)[n] = 0;
  return handle;
}

// The size is 64-bit so that a sum or product of lengths can be tested before it is narrowed; it
// includes the NUL and is thus at least 1. Callers fetch textBytes after this call, never before.
bool Run::resizeText(int32_t &handle, int64_t bytes) {
  if (bytes < 1 || bytes > 2147483640) return false;
  int32_t count = static_cast<int32_t>(bytes), st = 0;
  setblk(kTypeChar, count, work_, t_.blocks, handle, st);
  return st == 0;
}

void Run::releaseTemps() {
  // Blocks that no longer have a start are skipped. Text entries still on the stack lose their
  // storage here, which is why opWrite and stMessage empty the stack as well.
  for (int32_t k = 1; k <= tempCount_; ++k)
    if (temps_[k] > 0 && t_.blocks.start(temps_[k]) > 0) rlsblk(t_.blocks, temps_[k]);
  tempCount_ = 0;
}

void Run::releaseRun() {
  releaseTemps();
  if (errInts_ != 0) rlsblk(t_.blocks, errInts_);
  if (errReals_ != 0) rlsblk(t_.blocks, errReals_);
  errCount_ = errCapacity_ = 0;
}

// Does not return: the exception passes through execute, which releases the run's blocks and
// rethrows it.
void Run::fatal(int32_t w) {
  const std::string line = "? FATAL ERROR - ILLEGAL OP CODE:" + fmtInt(w, 10);
  LPRINT(t_, 0, line);
  throw InternalError("ILLEGAL OP CODE");
}

// ---- the frame ----

bool Run::execute(int32_t start, int32_t end, const int32_t *indexValues, int32_t indexCount,
                  int32_t &status, double &auxSum, double &result) {
  // Steps through the code from start to end until an instruction stops the run, ENDROW is met or
  // the range is used up. The bottom stack entry is the result; status is 0 unless the run was
  // stopped with a status or the top entry still carries an error.
  status = 0;
  auxSum = 0.0;
  if (indexCount > kIndexValuesMax) {
    ERRMSH(t_, 85);
    status = 8;
    result = 0.0;
    return false;
  }
  // The caller's values count from 0, index_ from 1. They take the first slots, and the slots of
  // set loops are added behind them.
  for (int32_t k = 1; k <= indexCount; ++k) index_[k] = indexValues[k - 1];
  indexCount_ = indexCount < 0 ? 0 : indexCount;
  WriteRecord &wr = t_.writeRecord;
  // Each run starts with an empty write record, but the blocks and their capacities stay for
  // reuse.
  wr.textUsed = wr.numberCount = wr.itemCount = 0;
  t_.errReal = 0.0;
  pos_ = start;
  const Op *ops = table();
  Flow flow = Flow::EndNormal;
  try {
    while (pos_ <= end) {
      // Tested once per instruction, so an instruction that adds a single entry may push without a
      // test; opPushz, which can add more, tests for itself.
      if (top_ >= kStackEntries) {
        flow = overflow();
        break;
      }
      const int32_t w = code(pos_);
      // Codes of zero or below are marks, not table entries. A line mark and a skip take an
      // operand word along, ENDROW ends the run, and other marks are passed over.
      if (w <= 0) {
        if (w == kCodeLinemark) {
          t_.execLine = code(pos_ + 1);
          pos_ += 2;
        } else if (w == kCodeSkipOne) {
          pos_ += 2;
        } else if (w == kCodeEndRow) {
          break;
        } else {
          pos_ += 1;
        }
        continue;
      }
      // The range test must come first, since w is the table index. pos_ is not advanced by this
      // loop, so each instruction has to move past its own operands.
      if (w > kCodeLast || ops[w] == nullptr) fatal(w);
      flow = (this->*ops[w])();
      if (flow == Flow::EndNormal || flow == Flow::EndStatus) break;
      // Forgets the instruction's Jumped, so that leaving the loop at the end of the code counts
      // as a normal end.
      flow = Flow::EndNormal;
    }
    if (flow != Flow::EndStatus) {
      status_ = 0;
      // Only the error on the top entry matters; records of entries that were dropped on the way
      // are never reported.
      if (top_ >= 1 && errCount_ > 0 && perr_[top_] > 0) {
        unpackPending(perr_[top_]);
        if (status_ == 5) value_[1] = t_.errReal;
      }
    }
  } catch (...) {
    // The blocks lie in the shared work storage and outlive this object, so they must be released
    // before the exception goes on.
    releaseRun();
    throw;
  }
  releaseRun();
  status = status_;
  auxSum = aux_;
  result = top_ >= 1 ? value_[1] : 0.0;
  return usesOpen_;
}

// ---- push instructions ----

Flow Run::opPushn() {
  push(codeReal(pos_ + 1));
  pos_ += 1 + kRealWords;
  return Flow::Jumped;
}

Flow Run::opPushv() {
  const int32_t v = code(pos_ + 1);
  double x = 0.0, rc = 0.0;
  GETXVAL(work_, t_, v, x, rc, 0);
  // The variable number stays with the value, so that opDual, opRange and opName can still tell
  // where the number came from.
  push(x, KIND_VARIABLE, v);
  markVariable(v);
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opPushs() {
  // Replaces the w subscripts on top of the stack by the variable they select; with w = 2, entries
  // 5 and 6 become entry 5. An out-of-range set number is treated as having one subscript.
  const int32_t a = code(pos_ + 1), s = code(pos_ + 2);
  int32_t r = 0;
  GETVX2(work_, t_, a, s, 0, value_, kind_, top_, r);
  const int32_t w = (s >= 1 && s <= t_.model.setCount) ? setWidth(s) : 1;
  top_ -= w - 1;
  // No such member: the slot gets a fresh pending error 2. pos_ is moved only afterwards because
  // errNum3 must hold this instruction's position.
  if (r <= 0) {
    value_[top_] = 0.0;
    perr_[top_] = 0;
    t_.errNum1 = s;
    t_.errNum2 = a;
    t_.errNum3 = pos_;
    const Flow f = pending(2);
    pos_ += 3;
    return f == Flow::Next ? Flow::Jumped : f;
  }
  double x = 0.0, rc = 0.0;
  GETXVAL(work_, t_, r, x, rc, 0);
  value_[top_] = x;
  kind_[top_] = KIND_VARIABLE;
  ref_[top_] = r;
  perr_[top_] = 0;
  markVariable(r);
  pos_ += 3;
  return Flow::Jumped;
}

Flow Run::opPushx() {
  const int32_t k = code(pos_ + 1);
  // An index number outside the open ones gives 0 instead of reading an unused slot.
  push(k >= 1 && k <= indexCount_ ? index_[k] : 0);
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opPushz() {
  const int32_t n = code(pos_ + 1);
  // Added in 64 bits, since a large n would otherwise overflow the sum and pass the test.
  if (n > 0 && top_ + int64_t(n) > kStackEntries) return overflow();
  for (int32_t k = 0; k < n; ++k) push(0.0);
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opPushInf() {
  push(kInfinityValue);
  pos_ += 1;
  return Flow::Jumped;
}

Flow Run::opPushAtx() {
  const int32_t k = code(pos_ + 1);
  push(atx_ != nullptr && k >= 1 ? atx_[k - 1] : 0);
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opPushStr() {
  // A negative length makes an empty text, but its words are still counted from the absolute
  // value, so pos_ lands on the next instruction. Length 5 takes 2 words and moves pos_ by 4.
  const int32_t L = code(pos_ + 1);
  const int32_t n = L < 0 ? 0 : L;
  const int32_t h = newText(n, pos_ + 1);
  if (h == 0) return Flow::EndStatus;
  const int32_t words = (std::abs(L) + 3) / 4;
  // The characters start two words after the instruction. Block start and pos_ both count from 1,
  // which leaves start - 1 + pos_ + 1 as the index from 0. It is worked out after newText has
  // allocated its block.
  const char *src = reinterpret_cast<const char *>(&work_[t_.blocks.start(codeBlock_) - 1 + pos_ + 1]);
  char *dst = textBytes(h);
  std::memcpy(dst, src, static_cast<std::size_t>(n));
  dst[n] = 0;
  push(n, KIND_TEXT, h);
  pos_ += 2 + words;
  return Flow::Jumped;
}

// ---- control ----

Flow Run::opSetup() {
  // Opens a loop without choosing a member. The frame holds the set, the last position, the step
  // (-1 for a set without tuples) and the current position, which starts one step before the first
  // member so that opGetnext can always step first.
  const int32_t s = code(pos_ + 1);
  if (depth_ >= kLoopFramesMax) return overflow();
  // A loop over a set that is not built yet (a set condition that runs over
  // its own set, say) has nothing to run over: the set is named as @IN names
  // it, and a set builder builds that set first.
  if (!setBuilt(s)) {
    t_.errNum1 = s;
    t_.errReal = s;
    return direct(9);
  }
  const int32_t d = setDim(s);
  const int32_t w = d > 0 ? d : 1;
  if (indexCount_ + w > kIndexValuesMax) return overflow();
  const int32_t count = IntBlock(work_, t_.blocks, t_.model.setMemberCount).get(s);
  int32_t *f = frames_[++depth_];
  f[0] = s;
  if (d == 0) {
    f[2] = -1;
    f[3] = 0;
    f[1] = count;
  } else {
    const int32_t first = IntBlock(work_, t_.blocks, t_.model.setMemberStart).get(s);
    f[2] = d;
    f[3] = first - d;
    // With d = 2, first = 11 and 3 members the current position starts at 9 and the last is 15, so
    // opGetnext visits 11, 13 and 15 and stops at 17.
    f[1] = first - d + count * d;
  }
  // For an empty set the end is put before the start, so the first opGetnext leaves the loop at
  // once.
  if (count <= 0) f[1] -= 1;
  // The loop's slots are added after those of the enclosing loops and hold no member until
  // opGetnext fills them.
  for (int32_t k = 0; k < w; ++k) index_[++indexCount_] = kIndexUnset;
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opGetnext() {
  // Works on the innermost frame. At the end of the set it jumps but keeps the frame and its index
  // slots, which opPopset removes.
  int32_t *f = frames_[depth_];
  const int32_t step = f[2] < 0 ? -f[2] : f[2];
  f[3] += step;
  if (f[3] > f[1]) {
    // Offsets count from the operand word, not from the instruction: at position 5 an offset of 10
    // leads to 16. opGoto and opIfgoto count the same way.
    pos_ = pos_ + 1 + code(pos_ + 1);
    return Flow::Jumped;
  }
  // In a set without tuples the position is the member itself. Otherwise the d numbers of the
  // tuple go to the last d index slots: with d = 2 and three open slots, to 2 and 3.
  if (f[2] < 0) {
    index_[indexCount_] = f[3];
  } else {
    const int32_t d = f[2];
    IntBlock tuples(work_, t_.blocks, t_.model.tupleList);
    for (int32_t j = 0; j < d; ++j) index_[indexCount_ - d + 1 + j] = tuples.get(f[3] + j);
  }
  pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opGoto() {
  pos_ = pos_ + 1 + code(pos_ + 1);
  return Flow::Jumped;
}

Flow Run::opIfgoto() {
  if (isText(top_)) return direct(4);
  // A condition with an error can choose no branch. The run ends with the entry still on top, so
  // execute reports its error.
  if (perr_[top_] > 0) return Flow::EndNormal;
  const double c = value_[top_--];
  // Zero jumps, anything else goes on with the next instruction.
  if (c == 0.0) pos_ = pos_ + 1 + code(pos_ + 1);
  else pos_ += 2;
  return Flow::Jumped;
}

Flow Run::opPopset() {
  if (depth_ >= 1) {
    // The frame's step tells how many index slots opSetup opened: one for -1, otherwise the tuple
    // width.
    const int32_t step = frames_[depth_][2];
    indexCount_ -= step < 0 ? 1 : step;
    --depth_;
  }
  pos_ += 1;
  return Flow::Jumped;
}

// ---- rows and member names ----

Flow Run::opPushsr() {
  // The operands are the row name, the number of sets and the sets themselves; the subscripts are
  // the top n entries.
  const int32_t r = code(pos_ + 1), n = code(pos_ + 2);
  int32_t sets[kStackEntries] = {};
  for (int32_t j = 0; j < n && j < kStackEntries; ++j) sets[j] = code(pos_ + 3 + j);
  int32_t row = 0;
  GETRX2(work_, t_, r, sets, value_, top_, row);
  int32_t carried = 0;
  for (int32_t i = top_ - n + 1; i <= top_; ++i)
    if (perr_[i] > 0) {
      carried = perr_[i];
      break;
    }
  // A row without subscripts has no entry to overwrite and needs a new one; otherwise the n
  // subscripts shrink to one slot.
  if (n == 0) push(0.0);
  else top_ -= n - 1;
  Flow f = Flow::Jumped;
  // An error in a subscript takes precedence over a missing row, because a row sought with a
  // faulty subscript says nothing.
  if (carried > 0) {
    carry(top_, carried, -1);
  } else if (row == 0) {
    perr_[top_] = 0;
    t_.errNum1 = r;
    f = pending(11);
  } else {
    double slack = 0.0, dual = 0.0;
    GETRVAL(work_, t_, row, slack, dual, 0);
    // The entry's value is the slack, and the row number is kept so that opDual and opRange can
    // look up more.
    value_[top_] = slack;
    kind_[top_] = KIND_ROW;
    ref_[top_] = row;
    perr_[top_] = 0;
  }
  pos_ += 3 + n;
  return f == Flow::Next ? Flow::Jumped : f;
}

Flow Run::opPushsetn() {
  const int32_t s = code(pos_ + 1);
  // Checked before the text is made, because a text that does not fit into temps_ would never be
  // released.
  if (tempCount_ >= kTempTextsMax) {
    t_.errNum1 = pos_ + 1;
    return direct(6);
  }
  int32_t text = 0, length = 0, st = 0;
  PRINTSETMEMBERNAME(work_, t_, s, value_, kind_, top_, 0, text, length, st);
  // Registered even if a subscript's error takes the slot below, so that the unused text is
  // released too.
  if (st == 0) temps_[++tempCount_] = text;
  const int32_t w = setWidth(s);
  int32_t carried = 0;
  for (int32_t i = top_ - w + 1; i <= top_; ++i)
    if (perr_[i] > 0) {
      carried = perr_[i];
      break;
    }
  top_ -= w - 1;
  Flow f = Flow::Jumped;
  if (carried > 0) {
    carry(top_, carried, -1);
  } else if (st == 0) {
    value_[top_] = length;
    kind_[top_] = KIND_TEXT;
    ref_[top_] = text;
    perr_[top_] = 0;
  } else if (st == 1) {
    return direct(7);
  } else {
    value_[top_] = 0.0;
    perr_[top_] = 0;
    t_.errNum1 = s;
    f = pending(10);
  }
  pos_ += 2;
  return f == Flow::Next ? Flow::Jumped : f;
}

Flow Run::opIn() {
  // Serves both @IN and @INDEX; the code is kept because pos_ moves on before the two part ways.
  const int32_t w0 = code(pos_);
  const int32_t s = code(pos_ + 1);
  const int32_t w = setWidth(s);
  pos_ += 2;
  // Here an unbuilt set is only a pending error, which an untaken branch of @IF may discard,
  // whereas opSetup ends the run.
  if (!setBuilt(s)) {
    top_ -= w - 1;
    value_[top_] = 0.0;
    perr_[top_] = 0;
    t_.errNum1 = s;
    t_.errReal = s;
    const Flow f = pending(9);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  for (int32_t i = top_ - w + 1; i <= top_; ++i)
    if (isText(i)) return direct(4);
  // Attribute 0 for both: the member's position in the member list, which
  // is positive for every member whatever attributes the set has.
  int32_t p = 0;
  GETVX2(work_, t_, 0, s, 0, value_, kind_, top_, p);
  const int32_t carried = largestError(top_ - w + 1, top_);
  top_ -= w - 1;
  if (carried > 0) {
    carry(top_, carried, -1);
    return Flow::Jumped;
  }
  double r = 0.0;
  if (w0 == kCodeIn) {
    r = p > 0 ? 1.0 : 0.0;
  } else if (p > 0) {
    const int32_t f = IntBlock(work_, t_.blocks, t_.model.setMemberStart).get(s);
    // Turns a list position into a member number from 1: with the set starting at 11 and w = 2,
    // position 15 gives (15 - 11 + 2) / 2 = 3. A tuple that is not a member keeps 0.
    r = (p - f + w) / w;
  }
  setNumber(top_, r);
  perr_[top_] = 0;
  return Flow::Jumped;
}

// ---- solution queries ----

Flow Run::opDual() {
  pos_ += 1;
  // Checked before the operand, so this error replaces one the operand already carries.
  if (t_.opt.DUALCO <= 0) {
    perr_[top_] = 0;
    const Flow f = pending(13);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  if (perr_[top_] > 0) return Flow::Jumped;
  double x = 0.0, y = 0.0;
  // Both lookups give the dual value as their second result; the first is not needed here. A plain
  // number belongs to no variable or row and ends the run.
  if (kind_[top_] == KIND_VARIABLE) {
    GETXVAL(work_, t_, ref_[top_], x, y, 0);
  } else if (kind_[top_] == KIND_ROW) {
    GETRVAL(work_, t_, ref_[top_], x, y, 0);
  } else {
    return direct(4);
  }
  setNumber(top_, y);
  return Flow::Jumped;
}

Flow Run::opRange() {
  const bool upper = code(pos_) == kCodeRangeu;
  pos_ += 1;
  // Ranges need DUALCO at exactly 2 and a model without integer variables; otherwise the entry
  // gets pending error 14.
  if (t_.opt.DUALCO != 2 || t_.integerVariableCount > 0) {
    perr_[top_] = 0;
    const Flow f = pending(14);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  double a = 0.0, b = 0.0, c = 0.0;
  if (kind_[top_] == KIND_VARIABLE) {
    GETRANGEVAR(work_, t_, ref_[top_], -1, a, b, c);
  } else if (kind_[top_] == KIND_ROW) {
    GETRANGEROW(work_, t_, ref_[top_], -1, a, b, c);
  } else {
    // Status 12 is shared by several functions, and errNum1 tells them apart: 2 and 3 here, 4 in
    // opName.
    t_.errNum1 = upper ? 2 : 3;
    perr_[top_] = 0;
    const Flow f = pending(12);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  setNumber(top_, upper ? b : c);
  return Flow::Jumped;
}

Flow Run::opStatus() {
  int32_t c = 0;
  STATUS(t_, c);
  push(c);
  pos_ += 1;
  return Flow::Jumped;
}

Flow Run::opIters() {
  push(t_.iterationCount);
  pos_ += 1;
  return Flow::Jumped;
}

// ---- texts ----

// True when the format is one conversion of a real value (flags, width,
// precision, then e, E, f, g or G) followed by text in which every percent
// sign is doubled. Width and precision are bounded so that the formatter's
// work stays small; its output is cut to the scratch text in any case.
static bool singleRealConversion(const char *f, int32_t n) {
  // The text comes without its leading percent sign, which opFormat adds. "10.3f" and "8.2f%%"
  // pass; "s", "*f" and "8.2f%d" do not.
  int32_t i = 0;
  while (i < n && std::strchr("-+ #0", f[i]) != nullptr && f[i] != 0) ++i;
  int32_t digits = 0;
  while (i < n && f[i] >= '0' && f[i] <= '9') ++i, ++digits;
  if (digits > 4) return false;
  if (i < n && f[i] == '.') {
    ++i;
    digits = 0;
    while (i < n && f[i] >= '0' && f[i] <= '9') ++i, ++digits;
    if (digits > 4) return false;
  }
  // strchr also finds the terminating NUL of its list, so a NUL in the format has to be refused
  // separately.
  if (i >= n || std::strchr("eEfgG", f[i]) == nullptr || f[i] == 0) return false;
  ++i;
  while (i < n) {
    if (f[i] == '%') {
      if (i + 1 >= n || f[i + 1] != '%') return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

Flow Run::opFormat() {
  pos_ += 1;
  // The format and the number may come in either order; two texts or two numbers end the run with
  // status 16.
  const int32_t a = top_ - 1, b = top_;
  int32_t fmt, num;
  if (isText(a) && !isText(b)) {
    fmt = a;
    num = b;
  } else if (isText(b) && !isText(a)) {
    fmt = b;
    num = a;
  } else {
    return direct(16);
  }
  double v = value_[num];
  double other = 0.0;
  if (kind_[num] == KIND_VARIABLE) GETXVAL(work_, t_, ref_[num], v, other, 0);
  else if (kind_[num] == KIND_ROW) GETRVAL(work_, t_, ref_[num], v, other, 0);
  int32_t handle = ref_[fmt];
  const int32_t n = HEAPSTRINGLENGTH(work_, t_, handle);
  const char *f = textBytes(handle);
  // The format is written by the model. Any other conversion would make snprintf read an argument
  // that is not passed or has another type.
  if (!singleRealConversion(f, n)) return direct(16);
  std::string format = "%";
  format.append(f, static_cast<std::size_t>(n));
  char *out = t_.scratchText;
  std::snprintf(out, sizeof t_.scratchText, format.c_str(), v);
  const int32_t len = static_cast<int32_t>(std::strlen(out));
  // The result takes over the format's own block, so no new temporary text is used. That is safe
  // for the format because the formatted output is already in the scratch text.
  if (!resizeText(handle, len + 1)) return direct(7);
  std::memcpy(textBytes(handle), out, static_cast<std::size_t>(len) + 1);
  const int32_t carried = perr_[num] > perr_[fmt] ? perr_[num] : perr_[fmt];
  top_ = a;
  value_[top_] = len;
  kind_[top_] = KIND_TEXT;
  ref_[top_] = handle;
  perr_[top_] = carried;
  return Flow::Jumped;
}

Flow Run::opStrlen() {
  pos_ += 1;
  // A text entry keeps its length as its value, so the length is obtained just by making the entry
  // a number.
  if (!isText(top_)) return direct(3);
  kind_[top_] = KIND_NUMBER;
  ref_[top_] = -1;
  return Flow::Jumped;
}

Flow Run::opNewline() {
  pos_ += 1;
  if (kind_[top_] != KIND_NUMBER) return direct(4);
  const double x = value_[top_];
  // The count is cut to a whole number from 0 to 256: 2.7 gives 2 line feeds, and negative values
  // give an empty text.
  int32_t n = 0;
  if (x > 256) n = 256;
  else if (x >= 1) n = static_cast<int32_t>(x);
  // pos_ has already moved on, so pos_ - 1 is this instruction's own position for the error
  // report.
  const int32_t h = newText(n, pos_ - 1);
  if (h == 0) return Flow::EndStatus;
  std::memset(textBytes(h), 10, static_cast<std::size_t>(n));
  value_[top_] = n;
  kind_[top_] = KIND_TEXT;
  ref_[top_] = h;
  return Flow::Jumped;
}

Flow Run::opName() {
  pos_ += 1;
  std::string name;
  if (kind_[top_] == KIND_VARIABLE) {
    name = VDX2NH(t_, ref_[top_], 399);
  } else if (kind_[top_] == KIND_ROW) {
    name = RDX2NH(t_, ref_[top_], 399);
  } else {
    t_.errNum1 = 4;
    perr_[top_] = 0;
    const Flow f = pending(12);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  // The cut keeps the entry's value, the block size and the copied length in step.
  if (name.size() > 399) name.resize(399);
  const int32_t n = static_cast<int32_t>(name.size());
  const int32_t h = newText(n, pos_ - 1);
  if (h == 0) return Flow::EndStatus;
  std::memcpy(textBytes(h), name.data(), name.size());
  value_[top_] = n;
  kind_[top_] = KIND_TEXT;
  ref_[top_] = h;
  return Flow::Jumped;
}

// A full block grows to the larger of twice its count and 256 entries (and
// at least to what the item needs).
bool Run::growWriteBlock(int32_t type, int32_t &handle, int32_t &capacity, int32_t count,
                         int32_t needed) {
  // A first item asks for 256 entries; a full block of 300 grows to 600, or to 900 if a long text
  // needs that much. The capacity is changed only after the block has really grown.
  if (handle != 0 && needed <= capacity) return true;
  int32_t want = 2 * count > 256 ? 2 * count : 256;
  if (want < needed) want = needed;
  int32_t elements = want, st = 0;
  setblk(type, elements, work_, t_.blocks, handle, st);
  if (st != 0) return false;
  capacity = want;
  return true;
}

Flow Run::opWrite() {
  // Adds all stack entries, from the bottom up, to the write record: the kind block tells text (1)
  // from number (0), and the index block where the item lies. lastWriteCount first takes the count
  // from the code and ends as the number actually written.
  WriteRecord &wr = t_.writeRecord;
  wr.lastWriteCount = code(pos_ + 1);
  pos_ += 2;
  int32_t written = 0;
  for (int32_t i = 1; i <= top_; ++i) {
    if (wr.itemKindBlock == 0 || wr.itemIndexBlock == 0 || wr.itemCount + 1 > wr.itemCapacity) {
      // The two item blocks grow together.
      int32_t want = 2 * wr.itemCount > 256 ? 2 * wr.itemCount : 256;
      if (want < wr.itemCount + 1) want = wr.itemCount + 1;
      int32_t c1 = want, c2 = want, st1 = 0, st2 = 0;
      setblk(kTypeInt, c1, work_, t_.blocks, wr.itemKindBlock, st1);
      if (st1 == 0) setblk(kTypeInt, c2, work_, t_.blocks, wr.itemIndexBlock, st2);
      if (st1 != 0 || st2 != 0) return direct(7);
      wr.itemCapacity = want;
    }
    ++wr.itemCount;
    // Leaves the faulty entry on top, where execute looks for the error to report; the items
    // before it stay written.
    if (perr_[i] > 0) {
      top_ = i;
      wr.lastWriteCount = written;
      return Flow::EndNormal;
    }
    int32_t kind, index;
    if (isText(i)) {
      const int32_t n = HEAPSTRINGLENGTH(work_, t_, ref_[i]);
      // Room is made before dst is worked out, so the pointer refers to the block as it is after
      // growing.
      if (!growWriteBlock(kTypeChar, wr.textBlock, wr.textCapacity, wr.textUsed, wr.textUsed + n + 1))
        return direct(7);
      char *dst = CharBlock(work_, t_.blocks, wr.textBlock).data() + wr.textUsed;
      std::memcpy(dst, textBytes(ref_[i]), static_cast<std::size_t>(n));
      dst[n] = 0;
      kind = 1;
      index = wr.textUsed + 1;
      wr.textUsed += n + 1;
      // Texts start at multiples of four bytes. A first text of 5 characters has index 1 and uses
      // 6 bytes with its NUL, rounded to 8, so the next one has index 9.
      wr.textUsed = (wr.textUsed + 3) / 4 * 4;
    } else {
      if (!growWriteBlock(kTypeReal, wr.numberBlock, wr.numberCapacity, wr.numberCount,
                          wr.numberCount + 1))
        return direct(7);
      RealBlock(work_, t_.blocks, wr.numberBlock).put(++wr.numberCount, value_[i]);
      kind = 0;
      index = wr.numberCount;
    }
    IntBlock(work_, t_.blocks, wr.itemKindBlock).put(wr.itemCount, kind);
    IntBlock(work_, t_.blocks, wr.itemIndexBlock).put(wr.itemCount, index);
    ++written;
  }
  wr.lastWriteCount = written;
  top_ = 0;
  releaseTemps();
  return Flow::Jumped;
}

// ---- arithmetic ----

Flow Run::binaryOpening(TextOperand text) {
  // Shared start of the two-operand instructions. It pops the right entry, so callers must note L
  // and R beforehand. Flow::Next means that both operands are usable and the result belongs in L;
  // any other flow is to be returned as it is. The parameter decides whether a text ends the run
  // or becomes a pending error.
  const int32_t L = top_ - 1, R = top_;
  if (isText(L) || isText(R)) {
    if (text == TextOperand::kDirect4) return direct(4);
    --top_;
    const Flow f = pending(15);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  --top_;
  // Errors are numbered as they occur, so the largest number is the latest one.
  const int32_t e = largestError(L, R);
  if (e > 0) {
    carry(L, e, -1);
    return Flow::Jumped;
  }
  return Flow::Next;
}

Flow Run::opNegate() {
  pos_ += 1;
  if (isText(top_)) {
    const Flow f = pending(15);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  // The result keeps the operand's pending error and is computed anyway.
  value_[top_] = -value_[top_];
  kind_[top_] = KIND_NUMBER;
  ref_[top_] = -1;
  return Flow::Jumped;
}

Flow Run::opNot() {
  pos_ += 1;
  if (isText(top_)) {
    const Flow f = pending(15);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  value_[top_] = value_[top_] == 0.0 ? 1.0 : 0.0;
  kind_[top_] = KIND_NUMBER;
  ref_[top_] = -1;
  return Flow::Jumped;
}

Flow Run::opAdd() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  // Errors are looked at before the kinds, since an entry with a pending error has no usable text
  // or number.
  const int32_t e = largestError(L, R);
  --top_;
  if (e > 0) {
    carry(L, e, -1);
    return Flow::Jumped;
  }
  if (isText(L) && isText(R)) {
    // Concatenation into the left text's block; the right one shrinks to
    // its NUL.
    const double av = value_[L], bv = value_[R + 0];
    // For texts the entries' values are their lengths: "ab" and "cde" need a block of 2 + 3 + 1 =
    // 6 bytes.
    const int64_t a = static_cast<int64_t>(av), b = static_cast<int64_t>(bv);
    int32_t left = ref_[L], right = ref_[R];
    if (!resizeText(left, a + b + 1)) return direct(7);
    ref_[L] = left;
    std::memcpy(textBytes(left) + a, textBytes(right), static_cast<std::size_t>(b));
    textBytes(left)[a + b] = 0;
    resizeText(right, 1);
    // The emptied right block keeps its place in temps_ and is released with the other texts.
    textBytes(right)[0] = 0;
    value_[L] = static_cast<double>(a + b);
    return Flow::Jumped;
  }
  if (isText(L) || isText(R)) {
    const Flow f = pending(15);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  setNumber(L, value_[L] + value_[R]);
  return Flow::Jumped;
}

Flow Run::opSub() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kDirect4); f != Flow::Next) return f;
  setNumber(L, value_[L] - value_[R]);
  return Flow::Jumped;
}

Flow Run::opMul() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  // Not done through binaryOpening because a number times a text is allowed here; a text on the
  // left is not.
  const int32_t e = largestError(L, R);
  if (e > 0) {
    --top_;
    carry(L, e, -1);
    return Flow::Jumped;
  }
  if (isText(L)) {
    --top_;
    const Flow f = pending(15);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  if (isText(R)) {
    // Repetition of the text L times in its own block.
    const double lv = value_[L];
    int64_t n = 0;
    // A count below 1 gives an empty text, and one that does not fit into 32 bits becomes -1 and
    // ends with status 7.
    if (lv >= 1) n = lv < 2147483648.0 ? static_cast<int64_t>(lv) : -1;
    int32_t h = ref_[R];
    const int64_t m = HEAPSTRINGLENGTH(work_, t_, h);
    if (n < 0 || n * m + 1 > 2147483640) return direct(7);
    if (!resizeText(h, n * m + 1)) return direct(7);
    char *p = textBytes(h);
    // The first copy is already in place: 3 times "ab" copies twice, to offsets 2 and 4, and the
    // NUL goes to 6.
    for (int64_t k = 1; k < n; ++k) std::memcpy(p + k * m, p, static_cast<std::size_t>(m));
    p[n * m] = 0;
    --top_;
    value_[L] = static_cast<double>(n * m);
    kind_[L] = KIND_TEXT;
    ref_[L] = h;
    perr_[L] = 0;
    return Flow::Jumped;
  }
  --top_;
  setNumber(L, value_[L] * value_[R]);
  return Flow::Jumped;
}

Flow Run::opDiv() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kPending15); f != Flow::Next) return f;
  const double r = value_[R];
  // Divisors closer to 0 than kTiny count as 0. HINT derives from the divisor the value that is
  // kept with the error.
  if (std::fabs(r) < kTiny) {
    double h;
    HINT(r, h);
    const Flow f = error5(h);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  setNumber(L, value_[L] / r);
  return Flow::Jumped;
}

Flow Run::opMod() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kPending15); f != Flow::Next) return f;
  const double r = value_[R];
  if (std::fabs(r) < kTiny) {
    double h;
    HINT(r, h);
    const Flow f = error5(h);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  // The result has the sign of the left operand: -7 and 3 give -1.
  setNumber(L, std::fmod(value_[L], r));
  return Flow::Jumped;
}

Flow Run::opWrap() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kDirect4); f != Flow::Next) return f;
  const double r = value_[R];
  if (r < kTiny) {
    double h;
    HINT(r, h);
    const Flow f = error5(h);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  // Wraps into the range that starts at 1: with r = 12, 13 becomes 1. For 0, fmod(-1, 12) + 1 is
  // 0, so r is added and the result is 12.
  double w = std::fmod(value_[L] - 1.0, r) + 1.0;
  if (w < 1.0) w += r;
  setNumber(L, w);
  return Flow::Jumped;
}

Flow Run::opPow() {
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kPending15); f != Flow::Next) return f;
  const double x = value_[L], y = value_[R];
  auto fail = [&](double v) {
    const Flow f = error5(v);
    return f == Flow::Next ? Flow::Jumped : f;
  };
  // A base that is practically 0 is returned unchanged, unless the exponent is practically 0 too,
  // which is an error.
  if (std::fabs(x) <= kTiny) {
    if (std::fabs(y) > kTiny) {
      setNumber(L, x);
      return Flow::Jumped;
    }
    return fail((std::fabs(x) - 0.125) * (std::fabs(y) - 0.125));
  }
  double sign = 1.0, a = x;
  // std::pow refuses a negative base with a fractional exponent, so the size and the sign are
  // worked out apart: (-2)^3 is -(2^3), (-2)^2 is 2^2, and (-2)^0.5 is an error.
  if (x < 0 || std::isnan(x)) {
    a = -x;
    // The parity of the exponent, taken in single precision so that an
    // exponent within rounding of an integer counts as that integer.
    const float m = static_cast<float>(std::fabs(std::fmod(y, 2.0)));
    if (m == 1.0f) {
      sign = -1.0;
    } else if (m != 0.0f) {
      double h;
      HINT(x, h);
      return fail(h);
    }
  }
  if (std::fabs(y) > 1) {
    const double b = a > 1.0 / a ? a : 1.0 / a;
    const double tt = std::fabs(y) / kLogInfinity;
    // Tests whether the size of y ln a exceeds kLogInfinity. As 1 + b/4 is never below ln b, the
    // first comparison rules out ordinary cases without computing a logarithm.
    if ((1.0 + b / 4.0) * tt > 1.0 && std::log(b) * tt > 1.0) {
      // Out of range: towards 0 when y ln a is negative (0.1^400, 10^-400),
      // towards infinity otherwise (10^400, 0.1^-400).
      if (y * std::log(a) < 0) {
        setNumber(L, 0.0);
        return Flow::Jumped;
      }
      return fail(-std::fabs(y) * std::log(a));
    }
  }
  setNumber(L, sign * std::pow(a, y));
  return Flow::Jumped;
}

Flow Run::opSqr() {
  // The entry is duplicated and multiplied by itself.
  if (top_ >= kStackEntries) return overflow();
  ++top_;
  value_[top_] = value_[top_ - 1];
  kind_[top_] = kind_[top_ - 1];
  ref_[top_] = ref_[top_ - 1];
  perr_[top_] = perr_[top_ - 1];
  // opMul also moves pos_, so it is not moved here. A text operand ends up on opMul's left side
  // and becomes pending error 15.
  return opMul();
}

Flow Run::opMaxMin() {
  const bool isMax = code(pos_) == kCodeMax;
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kDirect4); f != Flow::Next) return f;
  const double l = value_[L], r = value_[R];
  setNumber(L, isMax ? (r < l ? l : r) : (r <= l ? r : l));
  return Flow::Jumped;
}

Flow Run::opFinance() {
  const bool annuity = code(pos_) == kCodeFpa;
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  if (const Flow f = binaryOpening(TextOperand::kDirect4); f != Flow::Next) return f;
  const double i = value_[L], n = value_[R];
  // A negative rate or period count is an error, stored with a value of at least 1.
  if (i < 0 || n < 0) {
    const Flow f = error5(std::fabs(i) + std::fabs(n) + 1.0);
    return f == Flow::Next ? Flow::Jumped : f;
  }
  double r;
  // The formula divides by the rate, so a rate of 0 gives n directly. For a rate of 0.1 and 2
  // periods the annuity is about 1.7355 and the single payment below about 0.8264.
  if (annuity) r = i == 0 ? n : (1.0 - std::pow(1.0 + i, -n)) / i;
  else r = std::pow(1.0 + i, -n);
  setNumber(L, r);
  return Flow::Jumped;
}

Flow Run::opCompare() {
  const int32_t op = code(pos_);
  pos_ += 1;
  const int32_t L = top_ - 1, R = top_;
  --top_;
  const int32_t keep = perr_[L];
  double r;
  if (isText(L) || isText(R)) {
    // Texts compare only with texts and have no truth value, so a mixed pair as well as AND or OR
    // on texts gives pending error 15. This also leaves "greater than" as the sole default case of
    // the text switch.
    if (!(isText(L) && isText(R)) || op == kCodeAnd || op == kCodeOr) {
      const Flow f = pending(15);
      return f == Flow::Next ? Flow::Jumped : f;
    }
    const int32_t c = HSTRCMPW(work_, t_, ref_[L], ref_[R]);
    switch (op) {
      case kCodeCmpeq: r = c == 0; break;
      case kCodeCmpne: r = c != 0; break;
      case kCodeCmple: r = c != 1; break;
      case kCodeCmpge: r = c != -1; break;
      case kCodeCmplt: r = c == -1; break;
      default: r = c == 1; break;
    }
  } else {
    const double l = value_[L], rv = value_[R];
    switch (op) {
      case kCodeCmpeq: r = l == rv; break;
      case kCodeCmpne: r = l != rv; break;
      case kCodeCmple: r = l <= rv; break;
      case kCodeCmpge: r = l >= rv; break;
      case kCodeCmplt: r = l < rv; break;
      case kCodeCmpgt: r = l > rv; break;
      case kCodeAnd: r = rv != 0 && l != 0; break;
      default: r = rv != 0 || l != 0; break;
    }
  }
  setNumber(L, r);
  perr_[L] = keep;
  return Flow::Jumped;
}

Flow Run::opUnary() {
  const int32_t op = code(pos_);
  pos_ += 1;
  if (isText(top_)) return direct(4);
  // The operand's error simply stays on the entry; computing with its value could raise a second,
  // misleading one.
  if (perr_[top_] > 0) return Flow::Jumped;
  const double x = value_[top_];
  auto fail = [&](double v) {
    const Flow f = error5(v);
    return f == Flow::Next ? Flow::Jumped : f;
  };
  double r = 0.0, h = 0.0;
  switch (op) {
    case kCodeAbs: r = std::fabs(x); break;
    case kCodeSin: r = std::sin(x); break;
    case kCodeCos: r = std::cos(x); break;
    case kCodeTan: r = std::tan(x); break;
    case kCodeLog:
      if (x < kTiny) {
        HINT(x, h);
        return fail(h);
      }
      r = std::log(x);
      break;
    case kCodeExp:
      // Exponents out of range are clamped, not reported: the result is kInfinityValue or its
      // reciprocal.
      if (x <= -kLogInfinity) r = 1.0 / kInfinityValue;
      else if (x >= kLogInfinity) r = kInfinityValue;
      else r = std::exp(x);
      break;
    case kCodePsn: {
      double a = 0.0;
      PSNRML(x, r, a);
      // aux_ collects a side sum over the whole run, which execute hands back as auxSum.
      aux_ += x;
      break;
    }
    case kCodePsl: {
      double p = 0.0, a = 0.0;
      PSNRML(x, p, a);
      r = normalLoss(x, p);
      break;
    }
    case kCodeLgm: {
      double v = 0.0;
      LOGAMA(x, r, v);
      // Written as a negated comparison so that a NaN also counts as a failure.
      if (!(v < 1e-30)) return fail(v);
      break;
    }
    case kCodeSign:
      r = x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
      aux_ += x;
      break;
    // Rounds towards 0, so -2.7 gives -2; values beyond the 32-bit range are returned unchanged.
    case kCodeFloor: r = std::fabs(x) <= 2147483640.0 ? std::trunc(x) : x; break;
    case kCodeRand: {
      // RANDLF works on a copy, so the operand itself is not touched.
      double seed = x;
      RANDLF(seed, r);
      break;
    }
    case kCodeSqrt:
      if (x < 0) {
        HINT(x, h);
        return fail(h);
      }
      r = std::sqrt(x);
      break;
    default: r = CNORMSINV(x); break;  // NORMSINV
  }
  setNumber(top_, r);
  return Flow::Jumped;
}

Flow Run::opStatistic() {
  const int32_t op = code(pos_);
  pos_ += 1;
  int32_t n = 2;
  if (op == kCodePbn || op == kCodePfs || op == kCodePfd) n = 3;
  else if (op == kCodePhg) n = 4;
  const int32_t first = top_ - n + 1;
  for (int32_t i = first; i <= top_; ++i)
    if (isText(i)) return direct(4);
  const int32_t e = largestError(first, top_);
  // v points into the stack itself. The arguments stay readable after top_ is lowered, but only
  // until setNumber writes the result over the first of them.
  const double *v = &value_[first];  // language arguments 1..n as v[0..n-1]
  top_ = first;
  if (e > 0) {
    carry(top_, e, -1);
    return Flow::Jumped;
  }
  auto fail = [&](double x) {
    const Flow f = error5(x);
    return f == Flow::Next ? Flow::Jumped : f;
  };
  // A kernel is never given an argument that is not finite.
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      double h;
      HINT(v[i], h);
      return fail(h);
    }
  }
  double r = 0.0, a = 0.0, l = 0.0;
  bool strict = false;     // failure is any result below 0
  bool onSuccess = false;  // auxiliary value added only on success
  switch (op) {
    // The kernels take their arguments in different orders, so each call maps the language's order
    // by hand.
    case kCodePbn: CUMBIN(v[1], v[0], v[2], r, a); strict = onSuccess = true; break;
    case kCodePfs: FINSRC(v[1], v[2], v[0], r, a); strict = onSuccess = true; break;
    case kCodePfd: QVRPFD(v[0], v[1], v[2], r, a); strict = onSuccess = true; break;
    case kCodePel: ERLNGL(v[0], v[1], r, a); break;
    case kCodePeb: ERLNGB(v[0], v[1], r, a); break;
    // CUMPOI returns two results in one call; this case takes the first and the next case the
    // second.
    case kCodePps: CUMPOI(v[0], v[1], r, l, a); break;
    case kCodePpl: CUMPOI(v[0], v[1], l, r, a); break;
    case kCodePtd: QVRPTD(v[1], v[0], r, a); break;
    case kCodePcx: QVRPCX(v[0], v[1], r, a); break;
    default: CUMHYG(v[0], v[1], v[2], v[3], r, a); onSuccess = true; break;  // PHG
  }
  // Strict kernels fail on anything below 0, the others only from -1e-30 down, so a rounding error
  // such as -1e-40 passes. Both tests are negated so that a NaN fails as well.
  const bool failed = strict ? !(r >= 0) : !(r > -1e-30);
  if (!onSuccess || !failed) aux_ += a;
  if (failed) return fail(r);
  setNumber(top_, r);
  return Flow::Jumped;
}

Flow Run::opCounted() {
  const int32_t op = code(pos_);
  const int32_t n = code(pos_ + 1);
  pos_ += 2;
  if (n < 0 || n > top_) throw InternalError("XECUTE");
  const int32_t first = top_ - n + 1;
  for (int32_t i = first; i <= top_; ++i)
    if (isText(i)) return direct(4);
  const int32_t e = largestError(first, top_);
  // @USER without arguments has no entry to put its result in, so it gets a new one; otherwise the
  // result replaces the first argument.
  if (op == kCodeUser && n == 0) {
    push(0.0);
  } else {
    top_ = first;
  }
  if (e > 0) {
    carry(top_, e, -1);
    return Flow::Jumped;
  }
  double r;
  if (op == kCodeUser) {
    // USER receives the stack's own values as its argument array, which works because they lie
    // next to each other.
    r = USER(t_, n, n > 0 ? &value_[first] : nullptr);
  } else {
    r = value_[first];
    for (int32_t i = first + 1; i < first + n; ++i) {
      if (op == kCodeSmax ? value_[i] > r : value_[i] < r) r = value_[i];
    }
  }
  setNumber(top_, r);
  perr_[top_] = 0;
  return Flow::Jumped;
}

Flow Run::opIf() {
  pos_ += 1;
  // Both values have been computed before this point. Only the chosen one is copied down, so an
  // error in the other, such as a division by 0 guarded by the condition, disappears.
  const int32_t c = top_ - 2, a = top_ - 1, b = top_;
  if (isText(c)) return direct(4);
  top_ = c;
  // With a faulty condition neither value is chosen, and the condition's own error becomes the
  // result.
  if (perr_[c] > 0) return Flow::Jumped;
  const int32_t chosen = value_[c] != 0.0 ? a : b;
  value_[c] = value_[chosen];
  kind_[c] = kind_[chosen];
  ref_[c] = ref_[chosen];
  perr_[c] = perr_[chosen];
  if (perr_[c] > 0) {
    kind_[c] = KIND_ERROR;
    ref_[c] = -1;
  }
  return Flow::Jumped;
}

const Op *Run::table() {
  // Filled on first use and then shared by all runs. Codes without a method stay null, which
  // execute turns into a fatal error, so a new instruction needs an entry here.
  static const auto ops = [] {
    struct Table {
      Op op[kCodeLast + 1] = {};
    } t;
    Op *o = t.op;
    o[kCodePushn] = &Run::opPushn;
    o[kCodePushv] = &Run::opPushv;
    o[kCodePushs] = &Run::opPushs;
    o[kCodePushx] = &Run::opPushx;
    o[kCodePushz] = &Run::opPushz;
    o[kCodeSetup] = &Run::opSetup;
    o[kCodeGetnext] = &Run::opGetnext;
    o[kCodeGoto] = &Run::opGoto;
    o[kCodeIfgoto] = &Run::opIfgoto;
    o[kCodePopset] = &Run::opPopset;
    o[kCodePushInf] = &Run::opPushInf;
    o[kCodePushAtx] = &Run::opPushAtx;
    o[kCodePushStr] = &Run::opPushStr;
    o[kCodeWritefor] = &Run::opWrite;
    o[kCodeWrite] = &Run::opWrite;
    o[kCodePushsetn] = &Run::opPushsetn;
    o[kCodePushsr] = &Run::opPushsr;
    o[kCodeNegate] = &Run::opNegate;
    o[kCodeNot] = &Run::opNot;
    o[kCodeAdd] = &Run::opAdd;
    o[kCodeSub] = &Run::opSub;
    o[kCodeMul] = &Run::opMul;
    o[kCodeDiv] = &Run::opDiv;
    o[kCodePow] = &Run::opPow;
    o[kCodePow2] = &Run::opPow;
    // Relies on the codes from kCodeCmpeq to kCodeOr being consecutive, with only comparisons and
    // logical operators among them.
    for (int32_t c = kCodeCmpeq; c <= kCodeOr; ++c) o[c] = &Run::opCompare;
    o[kCodeMax] = &Run::opMaxMin;
    o[kCodeMin] = &Run::opMaxMin;
    for (int32_t c : {kCodeAbs, kCodeSin, kCodeCos, kCodeTan, kCodeLog, kCodeExp, kCodePsn,
                      kCodePsl, kCodeLgm, kCodeSign, kCodeFloor, kCodeRand, kCodeSqrt,
                      kCodeNormsinv})
      o[c] = &Run::opUnary;
    o[kCodeFpa] = &Run::opFinance;
    o[kCodeFpl] = &Run::opFinance;
    for (int32_t c : {kCodePbn, kCodePel, kCodePeb, kCodePps, kCodePpl, kCodePfs, kCodePtd,
                      kCodePcx, kCodePfd, kCodePhg})
      o[c] = &Run::opStatistic;
    o[kCodeSmax] = &Run::opCounted;
    o[kCodeSmin] = &Run::opCounted;
    o[kCodeUser] = &Run::opCounted;
    o[kCodeIn] = &Run::opIn;
    o[kCodeIndex] = &Run::opIn;
    o[kCodeIf] = &Run::opIf;
    o[kCodeSqr] = &Run::opSqr;
    o[kCodeMod] = &Run::opMod;
    o[kCodeWrap] = &Run::opWrap;
    o[kCodeDual] = &Run::opDual;
    o[kCodeStatus] = &Run::opStatus;
    o[kCodeRangeu] = &Run::opRange;
    o[kCodeRanged] = &Run::opRange;
    o[kCodeFormat] = &Run::opFormat;
    o[kCodeStrlen] = &Run::opStrlen;
    o[kCodeNewline] = &Run::opNewline;
    o[kCodeIters] = &Run::opIters;
    o[kCodeName] = &Run::opName;
    return t;
  }();
  return ops.op;
}

}  // namespace xec

// Counts up to the first NUL, but never past the block's size, so a text without a NUL is measured
// too.
int32_t HEAPSTRINGLENGTH(const int32_t *work, const TlvContext &t, int32_t text) {
  const CharBlock b(const_cast<int32_t *>(work), t.blocks, text);
  const char *p = b.data();
  const int32_t size = b.size();
  int32_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return n;
}

// Compares without regard to case and returns -1, 0 or 1. In either text '%' matches one character
// and '*' matches whatever follows: "abc" equals both "A%C" and "a*".
int32_t HSTRCMPW(const int32_t *work, const TlvContext &t, int32_t a, int32_t b) {
  const CharBlock ba(const_cast<int32_t *>(work), t.blocks, a);
  const CharBlock bb(const_cast<int32_t *>(work), t.blocks, b);
  const char *pa = ba.data(), *pb = bb.data();
  const int32_t na = ba.size(), nb = bb.size();
  for (int32_t k = 0;; ++k) {
    const char ca = k < na ? pa[k] : 0, cb = k < nb ? pb[k] : 0;
    // The ends are tested before the wildcards, so a '*' needs at least one character to match:
    // "ab" against "ab*" gives -1.
    if (ca == 0 && cb == 0) return 0;
    if (ca == 0) return -1;
    if (cb == 0) return 1;
    if (ca == '*' || cb == '*') return 0;
    if (ca == '%' || cb == '%') continue;
    // Compared as unsigned, so characters above 127 sort after the plain letters whether or not
    // char is signed.
    const unsigned char ua = static_cast<unsigned char>(UPPER(ca));
    const unsigned char ub = static_cast<unsigned char>(UPPER(cb));
    if (ua != ub) return ua < ub ? -1 : 1;
  }
}

// Builds a new Run for each call, so stack, loops, temporary texts and error records never carry
// over from one call to the next.
bool XECUTE(int32_t *work, TlvContext &t, const int32_t &codeBlock, int32_t start, int32_t end,
            const int32_t *indexValues, int32_t indexCount, const int32_t *atxValues,
            int32_t &status, double &auxSum, double &result) {
  xec::Run run(work, t, codeBlock, atxValues);
  return run.execute(start, end, indexValues, indexCount, status, auxSum, result);
}

}  // namespace telvar
