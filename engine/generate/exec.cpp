// EXEC (see exec.h). One pass over the row's code: emit mode appends library
// words, numeric mode (inside condition markers) computes on a stack of its
// own. Loops are unrolled in place by jumping back, so the translator never
// recurses.
#include "generate/exec.h"

#include <cmath>
#include <cstring>

#include "memory/blkmem.h"
#include "shell/engine.h"
#include "analyze/mathfn.h"
#include "generate/scalarlist.h"
#include "shell/tlverror.h"
#include "analyze/xecute.h"

namespace telvar {

namespace {

// The single-precision 1.0E-30 of the arithmetic guards, widened, as the
// interpreter uses it.
constexpr double kTiny = 1.0000000031710769e-30;
// Natural logarithm of 1e307. It bounds the argument of the exponential and the size of b ln a in
// numericPower.
constexpr double kLogInfinity = 706.893623549172;
// Fills a loop's index slots between setup and the first getnext, before any member has been
// chosen.
constexpr int32_t kIndexUnset = -2147483640;
// Marks words without effect. It is read over in the model code, and in the output it precedes one
// word of information.
constexpr int32_t kSkipWord = 1070;
constexpr int32_t kReserve = 8;  // longest emission of one instruction is 4 words

// Library words of the operators, by model-code instruction.
int32_t libraryWord(int32_t code) {
  // A new operator needs an entry here, one in operandCount unless it takes two operands, and a
  // case in operate; otherwise emit mode and numeric mode disagree.
  switch (code) {
    case kCodeNegate: return 1017;
    case kCodeNot: return 1014;
    case kCodeAdd: return 1001;
    case kCodeSub: return 1002;
    case kCodeMul: return 1003;
    case kCodeDiv: return 1004;
    case kCodePow: case kCodePow2: return 1005;
    case kCodeCmpeq: return 1006;
    case kCodeCmpne: return 1007;
    case kCodeCmple: return 1008;
    case kCodeCmpge: return 1009;
    case kCodeCmplt: return 1010;
    case kCodeCmpgt: return 1011;
    case kCodeAnd: return 1012;
    case kCodeOr: return 1013;
    case kCodeAbs: return 1018;
    case kCodeSin: return 1023;
    case kCodeCos: return 1024;
    case kCodeTan: return 1025;
    case kCodeLog: return 1021;
    case kCodeExp: return 1030;
    case kCodeFpa: return 1040;
    case kCodeFpl: return 1041;
    case kCodePsn: return 1035;
    case kCodePsl: return 1036;
    case kCodePbn: return 1049;
    case kCodePel: return 1042;
    case kCodePeb: return 1043;
    case kCodePps: return 1044;
    case kCodePpl: return 1045;
    case kCodePfs: return 1050;
    case kCodePtd: return 1046;
    case kCodePcx: return 1047;
    case kCodePfd: return 1051;
    case kCodeLgm: return 1037;
    case kCodeSign: return 1038;
    case kCodeFloor: return 1039;
    case kCodePhg: return 1052;
    case kCodeWrap: return 1048;
    case kCodeRand: return 1053;
    case kCodeIf: return 1034;
    case kCodeSqrt: return 1019;
    case kCodeSqr: return 1077;
    case kCodeMod: return 1031;
    case kCodeNormsinv: return 1088;
    default: return 0;
  }
}

// Operands taken by the operators of libraryWord.
int32_t operandCount(int32_t code) {
  // Operators not listed count as taking two operands. operate relies on this number both to find
  // the arguments and to shrink the stack, so a wrong entry shifts everything below the result.
  switch (code) {
    case kCodeNegate: case kCodeNot: case kCodeAbs: case kCodeSin: case kCodeCos: case kCodeTan:
    case kCodeLog: case kCodeExp: case kCodePsn: case kCodePsl: case kCodeLgm: case kCodeSign:
    case kCodeFloor: case kCodeRand: case kCodeSqrt: case kCodeSqr: case kCodeNormsinv:
      return 1;
    case kCodePbn: case kCodePfs: case kCodePfd: case kCodeIf: return 3;
    case kCodePhg: return 4;
    default: return 2;
  }
}

// Codes outside the known range or in one of its gaps. run refuses them before it translates them;
// an instruction that is given a number in a gap must also be taken out here.
bool unsupported(int32_t code) {
  return code < -17 || code > kCodeNormsinv || (code >= 13 && code <= 20) ||
         (code >= 23 && code <= 30) || (code >= 46 && code <= 50) ||
         (code >= 85 && code <= 94) || (code >= 96 && code <= 106);
}

// Numeric power; false for a domain or range error. A power that leaves the
// range of 1e307 goes to 0 when b ln a is negative (0.1^400, 10^-400) and is
// an error otherwise (10^400, 0.1^-400).
bool numericPower(double a, double b, double &r) {
  // A base of practically 0 gives 0 for a positive exponent; exponents of 0 or below fail, so 0^0
  // is an error too.
  if (std::fabs(a) <= kTiny) {
    if (b > kTiny) {
      r = 0.0;
      return true;
    }
    return false;
  }
  bool negate = false;
  if (a < 0) {
    // Remainder of b by 2 with the sign of b: 3 gives 1, -3 gives -1, 4 gives 0. An exponent such
    // as 2.5 leaves 0.5 and is refused, as a negative base has no real power there.
    const double rest = b - 2.0 * std::trunc(b / 2.0);
    if (std::fabs(rest) != 0.0 && std::fabs(rest) != 1.0) return false;
    negate = std::fabs(rest) == 1.0;
    a = -a;
  }
  // With an exponent between -1 and 1 the result lies no farther from 1 than a or 1/a, so no range
  // check is needed.
  if (std::fabs(b) > 1.0) {
    // The larger of a and 1/a, so that its logarithm is the absolute value of ln a.
    const double tb = a > 1.0 / a ? a : 1.0 / a;
    const double q = std::fabs(b) / kLogInfinity;
    // The first test is a cheap upper bound of the second, as ln x stays below 1 + x/4, and saves
    // the logarithm in ordinary cases. For 0.1^400, tb is 10 and q about 0.566: the bound gives
    // 1.98, the exact test 1.30, and b ln a is negative, so the result is 0.
    if ((1.0 + tb / 4.0) * q > 1.0 && std::log(tb) * q > 1.0) {
      if (b * std::log(a) < 0) {
        r = 0.0;
        return true;
      }
      return false;
    }
  }
  r = std::pow(a, b);
  if (negate) r = -r;
  return true;
}

// Translates the code of one row. Outside the numeric markers, instructions append library words;
// inside them they compute on stack_. Loops keep their state in frames_ and their current members
// in index_, and since the body is passed again for each member, the output contains no loops. An
// instance serves one run, because its stacks are not reset.
class Translator {
 public:
  Translator(int32_t *work, TlvContext &t) : work_(work), t_(t) {
    // The numeric stack holds plain numbers, and GETVX2 is told so for each entry.
    for (int32_t &k : kinds_) k = KIND_NUMBER;
  }

  int32_t run(int32_t start, const int32_t *indexValues, int32_t indexCount);

 private:
  // ---- model code and model data ----
  int32_t code(int32_t p) const { return IntBlock(work_, t_.blocks, t_.model.modelCode).get(p); }
  double codeReal(int32_t p) const {
    // A number takes two code words; copying the bytes avoids reading a double through a pointer
    // to integers.
    int32_t w[2] = {code(p), code(p + 1)};
    double v;
    std::memcpy(&v, w, sizeof v);
    return v;
  }
  int32_t intEntry(int32_t handle, int32_t i) const {
    // A missing table or an index outside it reads as 0, so callers need no check of their own.
    if (handle == 0) return 0;
    IntBlock b(work_, t_.blocks, handle);
    return i >= 1 && i <= b.size() ? b.get(i) : 0;
  }
  int32_t setDim(int32_t s) const {
    return intEntry(t_.model.setCompStart, s + 1) - intEntry(t_.model.setCompStart, s);
  }
  int32_t setWidth(int32_t s) const {
    const int32_t d = (s >= 1 && s <= t_.model.setCount) ? setDim(s) : 0;
    // Index slots a member takes: a primitive set has 0 components but still needs one slot.
    return d > 0 ? d : 1;
  }
  double varValue(int32_t v) const {
    if (t_.model.varValue == 0) return 0.0;
    RealBlock b(work_, t_.blocks, t_.model.varValue);
    return v >= 1 && v <= b.size() ? b.get(v) : 0.0;
  }
  // Variables in state 4 or above are written into the output as constants instead of references.
  bool varKnown(int32_t v) const { return intEntry(t_.model.varState, v) >= 4; }
  int32_t libraryIndex(int32_t v) const {
    int32_t position = v;
    if (t_.varToPosition != nullptr) GETINT(t_.varToPosition, v, position);
    // 0-based index among the variables behind the fixed ones: with 3 fixed variables, position 4
    // becomes 0. Without a position table the variable's number is its position.
    return position - t_.fixedVarCount - 1;
  }

  // ---- output ----
  bool numeric() const { return numericDepth_ > 0; }
  void word(int32_t w) { ADDSCALARINS(work_, t_, w); }
  int32_t emitNumber(double v) {
    // The push word must come before its constant, which ADDCONSTTOLIST adds.
    word(kInsPushNumber);
    int32_t error = 0;
    ADDCONSTTOLIST(work_, t_, v, error);
    return error != 0 ? kExecNoMemory : kExecDone;
  }
  int32_t pushValue(double v) {
    if (!numeric()) return emitNumber(v);
    // Entries are numbered from 1, so kStackEntries itself is the last one that may be used.
    if (top_ >= kStackEntries) return kExecStackFull;
    stack_[++top_] = v;
    return kExecDone;
  }
  int32_t pushVariable(int32_t v) {
    // Numeric mode needs a number at once and takes the current value, whatever the variable's
    // state.
    if (numeric()) return pushValue(varValue(v));
    if (varKnown(v)) return emitNumber(varValue(v));
    word(kInsPushVariable);
    word(libraryIndex(v));
    return kExecDone;
  }
  int32_t fail(int32_t p) {
    // The position in the model code is kept for the error report.
    t_.errNum3 = p;
    return kExecArithmetic;
  }

  // ---- instructions ----
  int32_t member(int32_t attribute, int32_t s) {
    int32_t r = 0;
    // The member's indexes are on the numeric stack in emit mode as well, so the code must have
    // pushed them between numeric markers. GETVX2 reads them, and they are taken off afterwards,
    // one per index slot of the set.
    GETVX2(work_, t_, attribute, s, 0, stack_, kinds_, top_, r);
    top_ -= setWidth(s);
    if (top_ < 0) top_ = 0;
    return r;
  }
  int32_t setup(int32_t s);
  void getnext(int32_t offset);
  int32_t popset();
  int32_t extremum(bool isMax);
  int32_t combine(int32_t count);
  int32_t operate(int32_t code, int32_t p);

  int32_t *work_;
  TlvContext &t_;
  int32_t pc_ = 0;
  int32_t numericDepth_ = 0;
  bool extremumNext_ = false;  // the next loop gathers @MAX/@MIN arguments

  // Used from entry 1; top_ is the last entry in use and 0 means empty.
  double stack_[kStackEntries + 2] = {};
  int32_t kinds_[kStackEntries + 2];
  int32_t top_ = 0;

  // Used from entry 1: first the values given to run, then the slots of the open loops, innermost
  // last.
  int32_t index_[kIndexValuesMax + 1] = {};
  int32_t indexCount_ = 0;
  struct Frame {
    // step is -1 for a primitive set, else the number of components. current and limit are member
    // numbers for a primitive set, but positions in the tuple list for a derived one.
    int32_t set, limit, current, step;
    int32_t arguments;  // @MAX pending (positive) or @MIN pending (negative)
    bool extremum;
  };
  Frame frames_[kLoopFramesMax + 1] = {};
  int32_t depth_ = 0;
};

int32_t Translator::setup(int32_t s) {
  // Both limits are tested before anything is changed, so a refused loop leaves frames and indexes
  // as they were.
  if (depth_ >= kLoopFramesMax) return kExecLoopsDeep;
  const int32_t d = setDim(s);
  const int32_t w = d > 0 ? d : 1;
  if (indexCount_ + w > kIndexValuesMax) return kExecIndexFull;
  const int32_t count = intEntry(t_.model.setMemberCount, s);
  Frame &f = frames_[++depth_];
  f.set = s;
  f.arguments = 0;
  f.extremum = extremumNext_;
  // The mark is used up by this loop, so that a loop nested in it does not inherit it.
  extremumNext_ = false;
  if (d == 0) {
    f.step = -1;
    f.current = 0;
    f.limit = count;
  } else {
    const int32_t first = intEntry(t_.model.setMemberStart, s);
    // current starts one member early because getnext advances first. With 2 components, first
    // position 5 and 3 members, the tuples are at 5, 7 and 9: current starts at 3 and limit is 9.
    f.step = d;
    f.current = first - d;
    f.limit = first - d + count * d;
  }
  if (count <= 0) f.limit -= 1;
  for (int32_t k = 0; k < w; ++k) index_[++indexCount_] = kIndexUnset;
  return kExecDone;
}

// pc_ is on the operand; a jump continues at the operand's position plus
// the offset, so pc_ lands one before it.
void Translator::getnext(int32_t offset) {
  Frame &f = frames_[depth_];
  // The sign of step tells only the kind of set; the advance is its absolute value.
  f.current += f.step < 0 ? -f.step : f.step;
  if (f.current > f.limit) {
    // With the operand at 40 and an offset of 10, pc_ becomes 49 and run reads 50 next. The frame
    // stays open here; popset closes it.
    pc_ = pc_ + offset - 1;
    return;
  }
  if (f.step < 0) {
    index_[indexCount_] = f.current;
  } else {
    const int32_t d = f.step;
    // All components of the member go into the loop's slots, in tuple order.
    for (int32_t j = 0; j < d; ++j)
      index_[indexCount_ - d + 1 + j] = intEntry(t_.model.tupleList, f.current + j);
  }
}

// Combines the top `count` pending @MAX/@MIN values of the innermost loop
// into one.
int32_t Translator::combine(int32_t count) {
  // The sign carries the operator: positive counts belong to @MAX, negative ones to @MIN.
  const bool isMax = count > 0;
  const int32_t n = count < 0 ? -count : count;
  // In emit mode the values are left to the library, which gets the operator and the number of
  // arguments.
  if (!numeric()) {
    word(isMax ? kInsMax : kInsMin);
    word(n);
    return kExecDone;
  }
  if (n > top_) return fail(pc_);
  double r = stack_[top_ - n + 1];
  for (int32_t i = top_ - n + 2; i <= top_; ++i)
    if (isMax ? stack_[i] > r : stack_[i] < r) r = stack_[i];
  // n values are replaced by one, so the stack shrinks by n - 1.
  top_ -= n - 1;
  stack_[top_] = r;
  return kExecDone;
}

int32_t Translator::extremum(bool isMax) {
  if (depth_ < 1) return kExecDone;
  Frame &f = frames_[depth_];
  // The argument just computed stays pending and is merely counted, so many of them can share one
  // library operator.
  f.arguments += isMax ? 1 : -1;
  // A full group is combined at once, which bounds the pending values. The result is itself one
  // pending argument, hence the count of 1 and not 0: if the group size were 4, six arguments
  // would leave 3 pending for popset.
  if (f.arguments == kExtremumGroup || f.arguments == -kExtremumGroup) {
    const int32_t r = combine(f.arguments);
    if (r != kExecDone) return r;
    f.arguments = isMax ? 1 : -1;
  }
  return kExecDone;
}

int32_t Translator::popset() {
  if (depth_ < 1) return kExecDone;
  Frame &f = frames_[depth_];
  // Releases the slots that setup took: one for a primitive set, else one per component.
  indexCount_ -= f.step < 0 ? 1 : f.step;
  int32_t r = kExecDone;
  // A single pending value already is the result, so only two or more need combining.
  if (f.arguments > 1 || f.arguments < -1) {
    r = combine(f.arguments);
  } else if (f.extremum && f.arguments == 0) {
    // @MAX or @MIN over a set without members: the row's expression would
    // lack an operand.
    r = fail(pc_);
  }
  --depth_;
  return r;
}

int32_t Translator::operate(int32_t op, int32_t p) {
  // In emit mode the operands are in the output already, so the operator's word is enough.
  if (!numeric()) {
    word(libraryWord(op));
    return kExecDone;
  }
  const int32_t n = operandCount(op);
  if (n > top_) return fail(p);
  // v points into the stack itself. Each case must finish reading its arguments before the result
  // is stored over the first of them.
  const double *v = &stack_[top_ - n + 1];  // arguments in the language's order
  const double x = v[0];
  double r = 0.0, aux = 0.0, other = 0.0;
  switch (op) {
    case kCodeNegate: r = -x; break;
    case kCodeNot: r = x == 0.0 ? 1.0 : 0.0; break;
    case kCodeAdd: r = v[0] + v[1]; break;
    case kCodeSub: r = v[0] - v[1]; break;
    case kCodeMul: r = v[0] * v[1]; break;
    case kCodeDiv:
      if (std::fabs(v[1]) < kTiny) return fail(p);
      r = v[0] / v[1];
      break;
    case kCodePow: case kCodePow2:
      if (!numericPower(v[0], v[1], r)) return fail(p);
      break;
    case kCodeCmpeq: r = v[0] == v[1]; break;
    case kCodeCmpne: r = v[0] != v[1]; break;
    case kCodeCmple: r = v[0] <= v[1]; break;
    case kCodeCmpge: r = v[0] >= v[1]; break;
    case kCodeCmplt: r = v[0] < v[1]; break;
    case kCodeCmpgt: r = v[0] > v[1]; break;
    case kCodeAnd: r = v[0] != 0.0 && v[1] != 0.0; break;
    case kCodeOr: r = v[0] != 0.0 || v[1] != 0.0; break;
    case kCodeAbs: r = std::fabs(x); break;
    case kCodeSin: r = std::sin(x); break;
    case kCodeCos: r = std::cos(x); break;
    case kCodeTan: r = std::tan(x); break;
    case kCodeLog:
      if (x < kTiny) return fail(p);
      r = std::log(x);
      break;
    case kCodeExp:
      // Both ends are errors: unlike numericPower, a strongly negative argument does not give 0.
      if (x <= -kLogInfinity || x >= kLogInfinity) return fail(p);
      r = std::exp(x);
      break;
    case kCodeFpa:
      if (v[0] < 0 || v[1] < 0) return fail(p);
      // At a rate of 0 the formula would be 0 / 0, and the sum of the payments is simply their
      // number. A rate of 0.1 over 2 periods gives about 1.7355.
      r = v[0] == 0.0 ? v[1] : (1.0 - std::pow(1.0 + v[0], -v[1])) / v[0];
      break;
    case kCodeFpl:
      if (v[0] < 0 || v[1] < 0) return fail(p);
      r = std::pow(1.0 + v[0], -v[1]);
      break;
    case kCodePsn: PSNRML(x, r, aux); break;
    case kCodePsl: {
      double cdf = 0.0;
      PSNRML(x, cdf, aux);
      // The standard normal linear loss: the density at x minus x times the upper tail
      // probability.
      r = 0.3989422803 * std::exp(-x * x / 2.0) - x * (1.0 - cdf);
      break;
    }
    case kCodePbn:
      // The argument order of the called routine differs from that of the language; here the first
      // two are swapped. A negative result counts as an error.
      CUMBIN(v[1], v[0], v[2], r, aux);
      if (r < 0) return fail(p);
      break;
    case kCodePel: case kCodePeb:
      if (op == kCodePel) ERLNGL(v[0], v[1], r, aux);
      else ERLNGB(v[0], v[1], r, aux);
      // Tiny negative values from rounding pass; anything clearly below 0 is an error.
      if (r <= -1e-30) return fail(p);
      break;
    case kCodePps: case kCodePpl:
      // CUMPOI returns two results in one call; the operator decides which is kept, and the other
      // goes into a dummy.
      if (op == kCodePps) CUMPOI(v[0], v[1], r, other, aux);
      else CUMPOI(v[0], v[1], other, r, aux);
      if (r <= -1e-30) return fail(p);
      break;
    case kCodePfs:
      FINSRC(v[1], v[2], v[0], r, aux);
      if (r < 0) return fail(p);
      break;
    case kCodePtd: case kCodePcx:
      if (op == kCodePtd) QVRPTD(v[1], v[0], r, aux);
      else QVRPCX(v[0], v[1], r, aux);
      if (r <= -1e-30) return fail(p);
      break;
    case kCodePfd:
      QVRPFD(v[0], v[1], v[2], r, aux);
      if (r < 0) return fail(p);
      break;
    case kCodeLgm: {
      double violation = 0.0;
      LOGAMA(x, r, violation);
      // Written as a negation so that a NaN fails too.
      if (!(violation < 1e-30)) return fail(p);
      break;
    }
    case kCodeSign: r = x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); break;
    case kCodeFloor:
      if (std::fabs(x) > 2147483640.0) return fail(p);
      // Cuts toward 0: 2.7 gives 2 and -2.7 gives -2. Values beyond the range of a 32-bit integer
      // were refused above.
      r = std::trunc(x);
      break;
    case kCodePhg:
      CUMHYG(v[0], v[1], v[2], v[3], r, aux);
      if (!(r > -1e-30)) return fail(p);
      break;
    case kCodeWrap: {
      if (v[1] < kTiny) return fail(p);
      // Brings v[0] into the range from 1 up to, but not including, v[1] + 1. With a length of 7,
      // 8 gives 1, and 0 first gives 0 and then 7 through the correction.
      double w = std::fmod(v[0] - 1.0, v[1]) + 1.0;
      if (w < 1.0) w += v[1];
      r = w;
      break;
    }
    case kCodeRand: {
      double seed = x;
      RANDLF(seed, r);
      break;
    }
    // Both branches have been computed by now, so an error in the one not chosen still ends the
    // row.
    case kCodeIf: r = v[0] != 0.0 ? v[1] : v[2]; break;
    case kCodeSqrt:
      if (x < 0) return fail(p);
      r = std::sqrt(x);
      break;
    case kCodeSqr: r = x * x; break;
    case kCodeMod:
      // A remainder by 0 is undefined, as in the interpreter.
      if (std::fabs(v[1]) < kTiny) return fail(p);
      // The remainder takes the sign of the dividend: -7 by 3 gives -1.
      r = std::fmod(v[0], v[1]);
      break;
    case kCodeNormsinv: r = CNORMSINV(x); break;
    default: break;
  }
  // The result takes the place of the first argument.
  top_ -= n - 1;
  stack_[top_] = r;
  return kExecDone;
}

int32_t Translator::run(int32_t start, const int32_t *indexValues, int32_t indexCount) {
  if (indexCount > kIndexValuesMax) return kExecIndexFull;
  indexCount_ = indexCount < 0 ? 0 : indexCount;
  for (int32_t k = 1; k <= indexCount_; ++k) index_[k] = indexValues[k - 1];
  pc_ = start;
  for (;;) {
    // pc_ is advanced before reading, so start is the position just before the first instruction.
    // Each case must leave pc_ on its last operand word.
    const int32_t c = code(++pc_);
    if (c == kSkipWord) continue;
    int32_t error = 0;
    // Room is secured once per instruction, which is why word does not check; an instruction that
    // emits more than kReserve words would break this.
    CHECKFREEINS(work_, t_, kReserve, error);
    if (error != 0) return kExecNoMemory;
    if (unsupported(c)) throw InternalError("UNSUPPORTED FUNCTION");
    // Cases move pc_ over their operands, so the instruction's own position is kept for error
    // reports.
    const int32_t at = pc_;
    int32_t r = kExecDone;
    switch (c) {
      case -17:  // NOP ,
        word(kSkipWord);
        word(2);
        break;
      case kCodeLinemark: t_.execLine = code(++pc_); break;
      case kCodeSkipOne: {  // NOP ): a closing token of the source text
        const int32_t w = code(++pc_);
        // A source token has no meaning in a computed condition, so it is carried over in emit
        // mode only, as two skip words with one operand each.
        if (!numeric()) {
          word(kSkipWord);
          word(1);
          word(kSkipWord);
          word(w);
        }
        break;
      }
      case -7: ++pc_; break;  // ROWNAME and its operand
      // A depth and not a flag, so that nested markers return to emit mode only at the outermost
      // end.
      case -5: ++numericDepth_; break;
      case -4: --numericDepth_; break;
      case kCodeEndRow: return kExecDone;
      case kCodePushn:
        r = pushValue(codeReal(pc_ + 1));
        pc_ += kRealWords;
        break;
      case kCodePushv: r = pushVariable(code(++pc_)); break;
      case kCodePushs: {
        const int32_t a = code(pc_ + 1), s = code(pc_ + 2);
        pc_ += 2;
        const int32_t v = member(a, s);
        // An element that is not found counts as 0.
        r = v > 0 ? pushVariable(v) : pushValue(0.0);
        break;
      }
      case kCodePushx: {
        const int32_t k = code(++pc_);
        // Index k counts the values given to run first and then the open loops; one out of range
        // pushes 0.
        r = pushValue(k >= 1 && k <= indexCount_ ? index_[k] : 0);
        break;
      }
      case kCodePushz:
        if (code(++pc_) != 1) throw InternalError("MULTIPLE 0 PUSH");
        r = pushValue(0.0);
        break;
      case kCodeSetup: r = setup(code(++pc_)); break;
      case kCodeGetnext: {
        const int32_t offset = code(++pc_);
        getnext(offset);
        break;
      }
      case kCodeGoto: {
        const int32_t offset = code(++pc_);
        // A negative offset goes back to the loop's getnext, and so the body is translated once
        // more for the next member.
        pc_ = pc_ + offset - 1;
        break;
      }
      case kCodeIfgoto: {
        const int32_t offset = code(++pc_);
        // The condition is taken from the numeric stack in emit mode as well, so the choice is
        // made during translation and no branch reaches the output. An empty stack counts as
        // false.
        const double v = top_ >= 1 ? stack_[top_--] : 0.0;
        if (v == 0.0) pc_ = pc_ + offset - 1;
        break;
      }
      case kCodePopset: r = popset(); break;
      case kCodePushInf: {
        // A negated start value is followed by a negate instruction, which must be dropped with
        // it, as nothing was pushed for it to work on.
        if (code(pc_ + 1) == kCodeNegate) ++pc_;
        // The start value of @MAX/@MIN over a set: the arguments are
        // counted instead, so the loop that follows must see at least one.
        if (code(pc_ + 1) == kCodeSetup) extremumNext_ = true;
        break;
      }
      case kCodePushAtx:
        ++pc_;
        if (numeric()) {
          if (top_ >= kStackEntries) return kExecStackFull;
          // Numeric mode pushes a 0 in place of the operand's value; emit mode writes nothing.
          stack_[++top_] = 0.0;
        }
        break;
      case kCodeMax: case kCodeMin: r = extremum(c == kCodeMax); break;
      case kCodeSmax: case kCodeSmin: case kCodeUser: {
        const int32_t n = code(++pc_);
        if (!numeric()) {
          word(c == kCodeSmax ? kInsMax : c == kCodeSmin ? kInsMin : kInsUser);
          word(n);
          break;
        }
        // The argument count comes from the code and is checked against the stack before the
        // values are addressed.
        if (n < 0 || n > top_) return fail(at);
        double value;
        if (c == kCodeUser) {
          value = USER(t_, n, n > 0 ? &stack_[top_ - n + 1] : nullptr);
        } else {
          if (n == 0) return fail(at);
          value = stack_[top_ - n + 1];
          for (int32_t i = top_ - n + 2; i <= top_; ++i)
            if (c == kCodeSmax ? stack_[i] > value : stack_[i] < value) value = stack_[i];
        }
        top_ -= n;
        r = pushValue(value);
        break;
      }
      case kCodeIn: case kCodeIndex: {
        const int32_t s = code(++pc_);
        const int32_t w = setWidth(s);
        // With attribute 0, a positive result is the member's position in the tables, and 0 or
        // less means not in the set.
        const int32_t position = member(0, s);
        double value = 0.0;
        if (c == kCodeIn) {
          value = position > 0 ? 1.0 : 0.0;
        } else if (position > 0) {
          // Turns the position into a number from 1. A derived set with 2 components starting at 5
          // and a member at 9 gives (9 - 5 + 2) / 2 = 3; a primitive set starting at 11 and a
          // member at 13 gives 3 as well.
          value = (position - intEntry(t_.model.setMemberStart, s) + w) / w;
        }
        r = pushValue(value);
        break;
      }
      default:
        // Negative codes are markers, not operators, and must not reach operate, which would take
        // operands off the stack.
        if (c < 0) break;  // the other markers need nothing here
        r = operate(c, at);
        break;
    }
    // The first error ends the row; words written before it are not taken back here.
    if (r != kExecDone) return r;
  }
}

}  // namespace

void EXEC(int32_t *work, TlvContext &t, int32_t start, const int32_t *indexValues,
          int32_t indexCount, int32_t &result) {
  // A new translator per call gives each row empty stacks and no open loops. An InternalError
  // thrown by run passes through, and result is then not set.
  Translator translator(work, t);
  result = translator.run(start, indexValues, indexCount);
}

}  // namespace telvar
