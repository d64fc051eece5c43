// XECUTE_LINCHECK: a symbolic run of one generated row. It shares the
// interpreter's run state: the decoder, the value column (the constant
// part), the kind column (here the linearity kind), the index values and
// the loop frames; a coefficient column of its own holds the target's
// coefficient. Operations on known numbers are the interpreter's own, so
// that the check computes exactly what the row would.
#include "analyze/lincheck.h"

#include <cmath>
#include <string>

#include "shell/engine.h"
#include "shell/tlverror.h"
#include "analyze/xecute_internal.h"

namespace telvar {

// With n = 0 the scan is empty: largest stays 0, which is no LIN_ kind, and targetFlag is false. A
// caller that may have no operands must therefore not read the answer as LIN_CONSTANT.
int32_t CHECK_SYMBOLIC_STACK(int32_t n, const int32_t *kinds, int32_t count, int32_t &largest,
                             bool &targetFlag) {
  largest = 0;
  bool other = false;
  for (int32_t i = count - n + 1; i <= count; ++i) {
    if (kinds[i] > largest) largest = kinds[i];
    if (kinds[i] == LIN_OTHER) other = true;
  }
  if (largest > LIN_UNDEFINED) throw InternalError("CORRUPT SYMBOLIC STACK");
  // Kinds 1, 3, 2 give largest 3 with other set, hence 4; a 4 or 5 already outranks the mixture
  // and stays. LIN_UNDEFINED lies above the flag's range, so one undefined operand hides the
  // target from targetFlag and the callers keep LIN_UNDEFINED.
  if (largest == LIN_TARGET && other) largest = LIN_MIXED;
  targetFlag = largest >= LIN_TARGET && largest <= LIN_NONLINEAR;
  return largest;
}

namespace xec {

namespace {

constexpr int32_t C = LIN_CONSTANT, O = LIN_OTHER, T = LIN_TARGET, M = LIN_MIXED,
                  N = LIN_NONLINEAR, U = LIN_UNDEFINED;

// The kind numbers double as a ranking, so the larger kind wins. The exception is the target
// meeting another unknown: merge(2, 3) is 4, while merge(1, 3) and merge(3, 3) stay 3. Renumbering
// the LIN_ constants would break this.
int32_t merge(int32_t a, int32_t b) {
  const int32_t m = a > b ? a : b;
  if (m == T) return (a < b ? a : b) == O ? M : T;
  return m;
}

bool inTMN(int32_t k) { return k == T || k == M || k == N; }

class LinRun : public Run {
 public:
  LinRun(int32_t *work, TlvContext &t, int32_t target)
      : Run(work, t, t.model.modelCode, nullptr), target_(target) {}
  int32_t check(int32_t row);
  LincheckEntry entry1() const {
    LincheckEntry e;
    if (top_ >= 1) {
      e.kind = kind_[1];
      e.value = value_[1];
      e.coefficient = coef_[1];
    }
    return e;
  }

 private:
  // Records undefined arithmetic and lets the run go on. constant() clears the flag before it
  // calls a handler and turns it into LIN_UNDEFINED afterwards.
  Flow error5(double) override {
    undefined_ = true;
    return Flow::Next;
  }
  void pushLin(double v, int32_t kind, double coef = 0.0) {
    ++top_;
    value_[top_] = v;
    kind_[top_] = kind;
    ref_[top_] = -1;
    perr_[top_] = 0;
    coef_[top_] = coef;
  }
  // The inherited handlers cannot reach coef_, so a result of theirs has to pass through here;
  // otherwise the slot would keep the coefficient of an earlier entry.
  void setLin(int32_t i, double v, int32_t kind, double coef = 0.0) {
    value_[i] = v;
    kind_[i] = kind;
    coef_[i] = coef;
    ref_[i] = -1;
    perr_[i] = 0;
  }
  // Runs an interpreter instruction on entries that are all constants; the
  // result is a constant, or undefined (value 0) when it met undefined
  // arithmetic.
  void constant(Op op) {
    undefined_ = false;
    (this->*op)();
    if (undefined_) setLin(top_, 0.0, U);
    else setLin(top_, value_[top_], C);
  }
  void pushVariable(int32_t v);
  bool allConstant(int32_t first, int32_t n) const {
    for (int32_t i = first; i < first + n; ++i)
      if (kind_[i] != C) return false;
    return true;
  }
  double power(double x, double y, bool &failed) const;
  int32_t step();  // -1 go on, else the result

  const int32_t target_;
  bool undefined_ = false;
  // Parallel to value_ and kind_ and indexed from 1 by the same top_. It counts only for
  // LIN_TARGET entries. A result of another kind may leave old numbers in value_ and coef_, so the
  // kind must be tested before either is used.
  double coef_[kStackEntries + 2];
};

// The target is tested first, so it enters as 0 + 1 * target whatever its own state is. Another
// variable is an unknown while its state is below 4, and its stored value is used as a constant
// from 4 on.
void LinRun::pushVariable(int32_t v) {
  if (v == target_) pushLin(0.0, T, 1.0);
  else if (IntBlock(work_, t_.blocks, t_.model.varState).get(v) < 4) pushLin(0.0, O);
  else pushLin(RealBlock(work_, t_.blocks, t_.model.varValue).get(v), C);
}

// The power of two constants, as the interpreter computes it, with the
// parity of a negative base's exponent tested in double precision.
double LinRun::power(double x, double y, bool &failed) const {
  failed = false;
  // A base within kTiny of zero is settled here, before the logarithm and reciprocal below: a zero
  // exponent fails, any other gives the base back.
  if (std::fabs(x) <= kTiny) {
    if (std::fabs(y) > kTiny) return x;
    failed = true;
    return 0.0;
  }
  double sign = 1.0, a = x;
  if (x < 0 || std::isnan(x)) {
    a = -x;
    // A negative base needs a whole exponent. For (-2)^3 the remainder is 1, so the result is
    // -(2^3) = -8; for (-2)^0.5 it is 0.5 and the power fails. fabs makes an exponent of -3 count
    // as odd too.
    const double m = std::fabs(std::fmod(y, 2.0));
    if (m == 1.0) sign = -1.0;
    else if (m != 0.0) {
      failed = true;
      return 0.0;
    }
  }
  if (std::fabs(y) > 1) {
    // The real test is |y| * log(b) > kLogInfinity, with b the larger of a and 1/a. Since log(b)
    // stays below 1 + b/4, the first comparison is a cheap filter that spares the logarithm in
    // ordinary cases. Beyond the limit, a result heading for zero becomes 0 and one heading for
    // infinity fails.
    const double b = a > 1.0 / a ? a : 1.0 / a;
    const double tt = std::fabs(y) / kLogInfinity;
    if ((1.0 + b / 4.0) * tt > 1.0 && std::log(b) * tt > 1.0) {
      if (y * std::log(a) < 0) return 0.0;
      failed = true;
      return 0.0;
    }
  }
  return sign * std::pow(a, y);
}

// Loads the row's index values, points pos_ at its code and steps until an answer of 0 or more
// comes back. For a row whose name entry is positive only the second half of the index words
// counts: words 10 to 15 give count 3 and first 13.
int32_t LinRun::check(int32_t row) {
  ModelStore &m = t_.model;
  IntBlock starts(work_, t_.blocks, m.rowIndexStartBlock());
  int32_t first = starts.get(row);
  int32_t count = starts.get(row + 1) - first;
  if (IntBlock(work_, t_.blocks, m.rowNameBlock()).get(row) > 0) {
    count /= 2;
    first += count;
  }
  // The interpreter's table of index values holds 60.
  if (count > kIndexValuesMax) return 11;
  IntBlock words(work_, t_.blocks, m.rowIndexList);
  for (int32_t k = 1; k <= count; ++k) index_[k] = words.get(first + k - 1);
  indexCount_ = count;
  pos_ = IntBlock(work_, t_.blocks, m.rowCodeBlock()).get(row);
  for (;;) {
    const int32_t r = step();
    if (r >= 0) {
      releaseRun();
      return r;
    }
  }
}

int32_t LinRun::step() {
  const int32_t w = code(pos_);
  if (w <= 0) {
    if (w == kCodeEndRow) {
      // A complete row leaves exactly one entry. A target whose coefficient is below 1e-30 in
      // magnitude is answered like an absent one (4), since solving the row would divide by it.
      if (top_ != 1) return 2;
      switch (kind_[1]) {
        case T: return std::fabs(coef_[1]) >= 1e-30 ? 0 : 4;
        case M: return 1;
        case N: return 3;
        case U: return 5;
        default: return 4;
      }
    }
    if (w == kCodeLinemark) {
      t_.execLine = code(pos_ + 1);
      pos_ += 2;
    } else if (w == kCodeSkipOne) {
      pos_ += 2;
    } else {
      pos_ += 1;
    }
    return -1;
  }
  // Tested before every instruction proper, so one that pushes a single entry, SQR's duplicate
  // included, has room. PUSHZ pushes several and makes its own test.
  if (top_ >= kStackEntries) return 11;
  // Both positions are fixed before top_ moves, so slot R can still be read after a binary
  // instruction has set top_ = L.
  const int32_t L = top_ - 1, R = top_;
  switch (w) {
    case kCodePushn:
      pushLin(codeReal(pos_ + 1), C);
      pos_ += 1 + kRealWords;
      return -1;
    case kCodePushv:
      pushVariable(code(pos_ + 1));
      pos_ += 2;
      return -1;
    case kCodePushs: {
      const int32_t a = code(pos_ + 1), s = code(pos_ + 2);
      pos_ += 3;
      const int32_t wd = (s >= 1 && s <= t_.model.setCount) ? setWidth(s) : 1;
      const int32_t firstSub = top_ - wd + 1;
      int32_t r = 0;
      // The lookup reads the subscripts from the stack, so it must come before top_ drops below
      // them. With a subscript that is not constant no lookup is made, r stays 0 and the entry
      // becomes undefined. A set number out of range is taken as one subscript wide.
      if (allConstant(firstSub, wd)) GETVX2(work_, t_, a, s, 0, value_, kind_, top_, r);
      top_ = firstSub - 1;
      if (r <= 0) pushLin(0.0, U);
      else pushVariable(r);
      return -1;
    }
    case kCodePushx:
      opPushx();
      setLin(top_, value_[top_], C);
      return -1;
    case kCodePushz: {
      const int32_t n = code(pos_ + 1);
      // The sum is formed in 64 bits so that a huge n cannot wrap past the limit. A zero or
      // negative n pushes nothing.
      if (n > 0 && top_ + int64_t(n) > kStackEntries) return 11;
      for (int32_t k = 0; k < n; ++k) pushLin(0.0, C);
      pos_ += 2;
      return -1;
    }
    case kCodeSetup: {
      const int32_t s = code(pos_ + 1);
      if (!setBuilt(s)) return 2;
      // The limits are checked before opSetup opens the loop, so that running out of frames or
      // index slots is answered with 11.
      if (depth_ >= kLoopFramesMax || indexCount_ + setWidth(s) > kIndexValuesMax) return 11;
      opSetup();
      return -1;
    }
    case kCodeGetnext: opGetnext(); return -1;
    case kCodeGoto: opGoto(); return -1;
    case kCodePopset: opPopset(); return -1;
    case kCodeIfgoto: {
      if (top_ < 1) return 2;
      const int32_t k = kind_[top_];
      // Only one branch can be followed, so the condition must be known. The target in it makes
      // the row nonlinear (3); another unknown or an undefined value leaves it undecidable (2).
      if (inTMN(k)) return 3;
      if (k != C) return 2;
      const double c = value_[top_--];
      // The offset counts from its own word: at pos_ 100 an offset of 8 leads to 109.
      if (c == 0.0) pos_ = pos_ + 1 + code(pos_ + 1);
      else pos_ += 2;
      return -1;
    }
    case kCodePushInf:
      pushLin(t_.infinity, C);
      pos_ += 1;
      return -1;
    case kCodeNegate:
      if (kind_[R] == C || kind_[R] == T) {
        value_[R] = -value_[R];
        coef_[R] = -coef_[R];
      }
      pos_ += 1;
      return -1;
    case kCodeNot:
      if (kind_[R] == C) {
        value_[R] = value_[R] == 0.0 ? 1.0 : 0.0;
      } else if (kind_[R] == T) {
        value_[R] = -value_[R];
        coef_[R] = -coef_[R];
      }
      pos_ += 1;
      return -1;
    case kCodeAdd:
    case kCodeSub: {
      // Subtraction negates the right operand and then follows addition. For 5 - 2x the right side
      // becomes coefficient -2 and the sum is value 5, coefficient -2.
      if (w == kCodeSub && (kind_[R] == C || kind_[R] == T)) {
        value_[R] = -value_[R];
        coef_[R] = -coef_[R];
      }
      const int32_t a = kind_[L], b = kind_[R];
      top_ = L;
      pos_ += 1;
      if ((a == C || a == T) && (b == C || b == T)) {
        const double coef = (a == T ? coef_[L] : 0.0) + (b == T ? coef_[R] : 0.0);
        // A coefficient that cancels turns the entry back into a constant: x - x has 1 + (-1) = 0,
        // so such a row is answered with 4 and not taken as solvable.
        setLin(L, value_[L] + value_[R], coef == 0.0 ? C : T, coef);
      } else {
        kind_[L] = merge(a, b);
      }
      return -1;
    }
    case kCodeMul: {
      const int32_t a = kind_[L], b = kind_[R];
      top_ = L;
      pos_ += 1;
      if (a == C && b == C) {
        setLin(L, value_[L] * value_[R], C);
      } else if (inTMN(a) && inTMN(b)) {
        kind_[L] = N;
      } else if ((a == T && b == C) || (a == C && b == T)) {
        // (3 + 2x) * 4 gives value 12 and coefficient 8. A factor of 0 removes the target, and the
        // product is the constant 0.
        const double coef = a == T ? coef_[L] * value_[R] : coef_[R] * value_[L];
        setLin(L, value_[L] * value_[R], coef == 0.0 ? C : T, coef);
      } else {
        kind_[L] = merge(a, b);
      }
      return -1;
    }
    case kCodeDiv: {
      const int32_t a = kind_[L], b = kind_[R];
      top_ = L;
      pos_ += 1;
      const double d = value_[R];
      if (a == C && b == C) {
        if (std::fabs(d) < kTiny) setLin(L, 0.0, U);
        else setLin(L, value_[L] / d, C);
      } else if (b == T || b == M) {
        kind_[L] = merge(a, N);
      } else if (a == T && b == C) {
        if (std::fabs(d) < kTiny) setLin(L, 0.0, U);
        else setLin(L, value_[L] / d, T, coef_[L] / d);
      } else {
        kind_[L] = merge(a, b);
      }
      return -1;
    }
    case kCodePow:
    case kCodePow2: {
      const int32_t a = kind_[L], b = kind_[R];
      top_ = L;
      pos_ += 1;
      if (a == C && b == C) {
        bool failed = false;
        const double r = power(value_[L], value_[R], failed);
        if (failed) setLin(L, 0.0, U);
        else setLin(L, r, C);
      } else if ((a == T || a == M) && b == C && value_[R] == 1.0) {
        // x^1 is the base itself.
      } else if (inTMN(a) || inTMN(b)) {
        kind_[L] = N;
      } else {
        kind_[L] = merge(a, b);
      }
      return -1;
    }
    case kCodeMax:
    case kCodeMin:
    default:
      break;
  }
  // The test relies on the comparisons, MAX and MIN having adjacent opcode numbers from kCodeCmpeq
  // to kCodeMin. In the constant case pos_ is not moved here; that is left to the interpreter's
  // handler.
  if ((w >= kCodeCmpeq && w <= kCodeMin)) {
    const int32_t a = kind_[L], b = kind_[R];
    if (a == C && b == C) {
      constant(w == kCodeMax || w == kCodeMin ? &Run::opMaxMin : &Run::opCompare);
    } else {
      top_ = L;
      pos_ += 1;
      kind_[L] = (inTMN(a) || inTMN(b)) ? merge(a, N) : merge(a, b);
    }
    return -1;
  }
  switch (w) {
    case kCodeAbs: case kCodeSin: case kCodeCos: case kCodeTan: case kCodeLog: case kCodeExp:
    case kCodePsn: case kCodePsl: case kCodeLgm: case kCodeSign: case kCodeFloor:
    case kCodeRand: case kCodeSqrt: case kCodeNormsinv: {
      const int32_t k = kind_[R];
      if (k == C) {
        // An exponent this large in either direction is marked undefined here, so the handler does
        // not see it.
        if (w == kCodeExp && std::fabs(value_[R]) >= kLogInfinity) {
          setLin(R, 0.0, U);
          pos_ += 1;
        } else {
          constant(&Run::opUnary);
        }
      } else {
        if (inTMN(k)) kind_[R] = N;
        pos_ += 1;
      }
      return -1;
    }
    case kCodeSqr:
      ++top_;
      value_[top_] = value_[R];
      kind_[top_] = kind_[R];
      coef_[top_] = coef_[R];
      ref_[top_] = -1;
      perr_[top_] = 0;
      // The duplicate is multiplied in by MUL's rule.
      {
        const int32_t a = kind_[R];
        top_ = R;
        pos_ += 1;
        if (a == C) setLin(R, value_[R] * value_[R], C);
        else if (inTMN(a)) kind_[R] = N;
        else kind_[R] = merge(a, a);
      }
      return -1;
    case kCodeFpa: case kCodeFpl: case kCodeWrap: case kCodeMod: case kCodePel: case kCodePeb:
    case kCodePps: case kCodePpl: case kCodePtd: case kCodePcx: {
      const int32_t a = kind_[L], b = kind_[R];
      if (a == C && b == C) {
        if (w == kCodeFpa || w == kCodeFpl) constant(&Run::opFinance);
        else if (w == kCodeWrap) constant(&Run::opWrap);
        else if (w == kCodeMod) constant(&Run::opMod);
        else constant(&Run::opStatistic);
        return -1;
      }
      // A target operand turns the right kind into N before the merge, so x mod 3 is nonlinear
      // although its divisor is constant.
      const int32_t bb = (b == T || b == M || a == T) ? N : b;
      top_ = L;
      pos_ += 1;
      kind_[L] = merge(a, bb);
      return -1;
    }
    case kCodePbn: case kCodePfs: case kCodePfd: case kCodePhg: {
      const int32_t n = w == kCodePhg ? 4 : 3;
      int32_t r = 0;
      bool target = false;
      CHECK_SYMBOLIC_STACK(n, kind_, top_, r, target);
      if (r == C) {
        constant(&Run::opStatistic);
      } else {
        // The n operands collapse into the lowest of their slots. With target false, r is
        // LIN_OTHER or LIN_UNDEFINED and passes on unchanged.
        top_ -= n - 1;
        setLin(top_, 0.0, target ? N : r);
        pos_ += 1;
      }
      return -1;
    }
    case kCodeSmax: case kCodeSmin: case kCodeUser: {
      const int32_t n = code(pos_ + 1);
      // The count comes from the code, so it is checked before the scan could read below entry 1.
      // With n = 0 the scan is skipped and r stays C, which sends the empty list to the
      // interpreter.
      if (n < 0 || n > top_) return 2;
      int32_t r = C;
      bool target = false;
      if (n > 0) CHECK_SYMBOLIC_STACK(n, kind_, top_, r, target);
      if (r == C) {
        constant(&Run::opCounted);
      } else {
        top_ -= n - 1;
        setLin(top_, 0.0, target ? N : r);
        pos_ += 2;
      }
      return -1;
    }
    case kCodeIn: case kCodeIndex: {
      const int32_t s = code(pos_ + 1);
      if (!setBuilt(s)) return 2;
      const int32_t wd = setWidth(s);
      int32_t r = 0;
      bool target = false;
      CHECK_SYMBOLIC_STACK(wd, kind_, top_, r, target);
      if (r == C) {
        constant(&Run::opIn);
      } else {
        top_ -= wd - 1;
        setLin(top_, 0.0, target ? N : r);
        pos_ += 2;
      }
      return -1;
    }
    case kCodeIf: {
      const int32_t c = top_ - 2;
      pos_ += 1;
      // A known condition copies the chosen branch whole, coefficient included, so a row stays
      // linear even if the branch not taken is nonlinear. A condition that is not constant yields
      // N, whichever unknown it depends on.
      if (kind_[c] == C) {
        const int32_t chosen = value_[c] != 0.0 ? top_ - 1 : top_;
        value_[c] = value_[chosen];
        kind_[c] = kind_[chosen];
        coef_[c] = coef_[chosen];
      } else {
        setLin(c, 0.0, N);
      }
      top_ = c;
      return -1;
    }
    default:
      break;
  }
  // Texts, output, solution queries and statements do not occur in rows.
  LPRINT(t_, t_.currentOutput, "INVALID INSTRUCTION CODE");
  throw InternalError("INVALID INSTRUCTION CODE");
}

}  // namespace

}  // namespace xec

void XECUTE_LINCHECK(int32_t *work, TlvContext &t, int32_t row, int32_t target, int32_t &result,
                     LincheckEntry *top) {
  xec::LinRun run(work, t, target);
  result = run.check(row);
  // The entry has kind 0 if the run ended with an empty stack. After a result that stopped the run
  // early it is merely what slot 1 held at that point.
  if (top != nullptr) *top = run.entry1();
}

}  // namespace telvar
