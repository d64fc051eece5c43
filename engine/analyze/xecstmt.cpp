// The statements the row executor carries out besides expressions: the
// domain and bound statements of rows, @WARN, the CALC assignment and the
// CALC-section statements; and BOUNDS, which stores a variable's bounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/interrupt.h"
#include "analyze/xecutes.h"
#include "analyze/xecutes_run.h"

namespace telvar {

// Narrows a variable's stored bounds to their overlap with the new pair. A free variable is stored
// as 0 and minus infinity, so that pair is decoded on the way in and encoded again before storing.
// The untouched default, 0 to infinity, is replaced instead: -5..10 on a new variable stores
// -5..10, and a following 2..20 leaves 2..10. Result 1 means a bound beyond infinity, 2 an empty
// overlap; in both cases nothing is stored.
void BOUNDS(int32_t *work, TlvContext &t, int32_t variable, double lower, double upper,
            int32_t &result) {
  const double inf = t.infinity;
  const int32_t v = variable < 0 ? -variable : variable;
  double L = lower, U = upper;
  if (std::fabs(L) > inf || std::fabs(U) > inf) {
    result = 1;
    return;
  }
  // The free pair has U below L, so it must be decoded before the emptiness test or it would end
  // with result 2.
  if (L == 0.0 && U == -inf) {
    L = -inf;
    U = inf;
  }
  RealBlock lo(work, t.blocks, t.model.varLowerBlock), up(work, t.blocks, t.model.varUpperBlock);
  double cl = lo.get(v), cu = up.get(v);
  const bool defaults = cl == 0.0 && cu >= inf;
  if (cl == 0.0 && cu == -inf) {
    cl = -inf;
    cu = inf;
  }
  if (!defaults) {
    if (cl > L) L = cl;
    if (cu < U) U = cu;
  }
  // Tested before the first put, so a refused pair leaves the old bounds and the value as they
  // were.
  if (U < L) {
    result = 2;
    return;
  }
  // Below state 4 the current value is pulled into the new range; from state 4 up, such as the 6
  // set by stCalcAssign, the value is kept even when it lies outside.
  IntBlock st(work, t.blocks, t.model.varState);
  if (st.get(v) < 4) {
    RealBlock value(work, t.blocks, t.model.varValue);
    double x = value.get(v);
    if (x < L) x = L;
    if (x > U) x = U;
    value.put(v, x);
  }
  if (U >= inf && L <= -inf) {
    L = 0.0;
    U = -inf;
    if (st.get(v) < 4) st.put(v, 1);
  }
  lo.put(v, L);
  up.put(v, U);
  result = 0;
}

namespace xec {

namespace {

// The single-precision 0.00001 within which a parameter number counts as
// its integer part.
constexpr double kIntegerSlack = 9.999999747378752e-06;

// Admits only what can be cast to int32_t afterwards; a NaN fails the comparisons. The slack works
// upwards only: 3.000005 counts as 3, while 2.999999 truncates to 2 and is refused.
bool integral(double p) {
  return std::fabs(p) <= 2147483640.0 && p >= 0 && std::fabs(p - std::trunc(p)) <= kIntegerSlack;
}

// Folds only the first text to upper case, so b has to be given in capitals.
bool sameText(const std::string &a, const char *b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (UPPER(a[k]) != b[k]) return false;
  return true;
}

}  // namespace

// Expects lower bound, variable and upper bound as entries 1 to 3. A statement that does not act,
// or whose arguments carry an error, leaves through finish() with the stack emptied and the bounds
// unchanged.
Flow RowRun::stBound() {
  const int32_t here = pos_;
  auto finish = [&]() {
    top_ = 0;
    const int32_t p = skipLineMarks(here + 1);
    pos_ = p + 2;  // the row's ENDROW and its kind
    return Flow::Jumped;
  };
  if (!statementActs()) return finish();
  if (top_ != 3) return end(3);
  if (anyText(1, 3)) return end(4);
  // An argument with a pending error makes the statement do nothing.
  if (perr_[1] > 0 || perr_[2] > 0 || perr_[3] > 0) return finish();
  if (kind_[2] != KIND_VARIABLE || mergedKind(1, 1) != KIND_NUMBER || mergedKind(3, 1) != KIND_NUMBER)
    return end(3);
  const int32_t x = ref_[2];
  const double L = value_[1], U = value_[3];
  // Checked here because BOUNDS would read a lower bound of 0 with an upper bound of minus
  // infinity as a free variable, not as an empty range.
  if (L > U) {
    t_.errNum1 = x;
    t_.errNum3 = here;
    return end(12);
  }
  int32_t r = 0;
  BOUNDS(work_, t_, x, L, U, r);
  if (r != 0) {
    t_.errNum1 = x;
    if (r == 2) t_.errNum3 = here;
    return end(r == 1 ? 11 : 12);
  }
  a_.definition = -1;
  return finish();
}

// Changes one side only: the stored bound of the other side is read back and handed to BOUNDS with
// the new value, so the overlap leaves that side alone.
Flow RowRun::stSideBound() {
  const int32_t here = pos_;
  const bool upper = code(pos_) == -14;
  if (!statementActs()) {
    top_ = 0;
    pos_ = here + 3;
    return Flow::Jumped;
  }
  if (top_ != 2) return end(3);
  if (kind_[1] != KIND_VARIABLE || isText(2) || mergedKind(2, 1) != KIND_NUMBER) return end(3);
  const int32_t x = ref_[1];
  const int32_t v = x < 0 ? -x : x;
  double cl = RealBlock(work_, t_.blocks, t_.model.varLowerBlock).get(v);
  double cu = RealBlock(work_, t_.blocks, t_.model.varUpperBlock).get(v);
  // Without this decoding an upper bound of 5 on a free variable would go to BOUNDS as 0..5 and
  // add a lower bound nobody asked for; decoded, it goes as minus infinity..5.
  if (cl == 0.0 && cu == -t_.infinity) {
    cl = -t_.infinity;
    cu = t_.infinity;
  }
  int32_t r = 0;
  if (upper) BOUNDS(work_, t_, x, cl, value_[2], r);
  else BOUNDS(work_, t_, x, value_[2], cu, r);
  if (r != 0) {
    t_.errNum1 = x;
    if (r == 2) t_.errNum3 = here;
    return end(r == 1 ? 11 : 12);
  }
  a_.definition = -1;
  top_ = 0;
  pos_ = here + 3;
  return Flow::Jumped;
}

// Code -6 sets the integer flag, -11 sets it and bounds the variable to 0..1, and -10 passes
// BOUNDS the stored form of a free variable. The variable must be the only entry, with nothing but
// line marks between the statement and ENDROW. pos_ stops just after the statement's code, unlike
// stBound, which also passes ENDROW.
Flow RowRun::stDomain() {
  const int32_t here = pos_;
  const int32_t which = code(pos_);
  a_.definition = -1;
  if (!statementActs()) {
    top_ = 0;
    pos_ = here + 1;
    return Flow::Jumped;
  }
  if (a_.calc) return end(18);
  if (top_ != 1 || kind_[1] != KIND_VARIABLE) return end(3);
  int32_t p = here + 1;
  while (p <= end_ && code(p) == kCodeLinemark) p += 2;
  if (code(p) != kCodeEndRow) return end(3);
  const int32_t v = ref_[1];
  // A reference below 1 stores nothing and raises no error.
  if (v >= 1) {
    int32_t r = 0;
    if (which == -6 || which == -11) IntBlock(work_, t_.blocks, t_.model.varIntegerBlock).put(v, 1);
    if (which == -11) BOUNDS(work_, t_, v, 0.0, 1.0, r);
    else if (which == -10) BOUNDS(work_, t_, v, 0.0, -t_.infinity, r);
    if (r != 0) {
      t_.errNum1 = v;
      if (r == 2) t_.errNum3 = here;
      return end(r == 1 ? 11 : 12);
    }
  }
  top_ = 0;
  pos_ = here + 1;
  return Flow::Jumped;
}

// Entry 1 is the text and entry 2 the condition. The text is shown only for a nonzero condition
// that can already be relied on; otherwise a_.warning is set and nothing is printed.
Flow RowRun::stWarn() {
  const int32_t here = pos_;
  if (top_ != 2) {
    t_.errNum3 = here;
    return end(1);
  }
  const int32_t p = skipLineMarks(here + 1);
  if (code(p) != kCodeEndRow) {
    t_.errNum3 = here;
    return end(1);
  }
  if (a_.calc) return end(18);
  double condition = 0.0;
  if (kind_[2] == KIND_NUMBER) {
    condition = value_[2];
  } else if (kind_[2] == KIND_VARIABLE && ref_[2] >= 1) {
    // A variable whose pass number is above pass - 1 is not read as a condition; the flag is
    // raised instead.
    if (passOf(ref_[2]) > a_.pass - 1) a_.warning = -1;
    else condition = value_[2];
  } else {
    a_.warning = -1;
  }
  if (condition != 0.0 && isText(1)) {
    const int32_t h = ref_[1];
    const int32_t n = HEAPSTRINGLENGTH(work_, t_, h);
    int32_t answer = 0;
    // Turns the block's 1-based word position into a 1-based byte position: a start of 11 gives
    // byte 41.
    DMPSTR(t_, (t_.blocks.start(h) - 1) * 4 + 1, n, answer);
  }
  top_ = 0;
  pos_ = p + 2;
  return Flow::Jumped;
}

// Stores the assignment parked in assignVariable_ and assignValue_; without one the statement ends
// with status 18. State 6 keeps later BOUNDS calls from moving the value, until stRelease puts the
// state back to 2.
Flow RowRun::stCalcAssign() {
  if (!assignPending_) return end(18);
  const int32_t v = assignVariable_;
  RealBlock(work_, t_.blocks, t_.model.varValue).put(v, assignValue_);
  IntBlock(work_, t_.blocks, t_.model.varState).put(v, 6);
  IntBlock(work_, t_.blocks, t_.model.varPassBlock).put(v, a_.pass - 1);
  ++t_.calcAssignCount;
  assignPending_ = false;
  return Flow::Jumped;
}

// The operands are the submodel count, for code 152 a text length and its packed characters, then
// the submodel numbers. pos_ is moved past all of them before SOLVER runs.
Flow RowRun::stSolve() {
  const int32_t c = code(pos_);
  const int32_t mode = c == kCodeSolve ? 8 : c == 153 ? 9 : c == 151 ? 10 : 11;
  const int32_t n = code(pos_ + 1);
  int32_t p = pos_ + 2;
  std::string file = " ";
  // Four characters to a word, the last word perhaps partly filled: length 6 takes 2 words,
  // unpacked as 4 and then 2 characters.
  if (c == 152) {
    const int32_t L = code(p++);
    const int32_t words = L > 0 ? (L + 3) / 4 : 0;
    file.assign(static_cast<std::size_t>(L > 0 ? L : 0), ' ');
    for (int32_t k = 0; k < words; ++k) {
      const int32_t word = code(p + k);
      const int32_t count = L - 4 * k < 4 ? L - 4 * k : 4;
      CUNPACK(count, &word, file.data() + 4 * k);
    }
    p += words;
    if (file.empty()) file = " ";
  }
  std::vector<int32_t> submodels(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int32_t k = 0; k < n; ++k) submodels[static_cast<std::size_t>(k)] = code(p + k);
  pos_ = p + (n > 0 ? n : 0);
  SOLVER(t_, mode, n > 0 ? n : 0, submodels.data(), file.c_str());
  // An interruption noticed during the solve ends the run here, before the next statement is
  // reached.
  int32_t stop = 0;
  interruptCode(INTERRUPTCHECK_UI(t_), stop);
  if (stop != 0) return end(stop);
  PRINTB();
  return Flow::Jumped;
}

Flow RowRun::stSet() {
  const int32_t k = code(pos_ + 1);
  pos_ += 2;
  if (k < 1 || k > top_) return end(29);
  const int32_t first = top_ - k + 1;
  // Lowering top_ does not clear the entries, so the arguments can still be read from first
  // upwards.
  top_ = first - 1;
  // The option is named by its number, or by its name as a text.
  double P = value_[first];
  if (isText(first)) {
    const std::string text = entryText(first, 199);
    char name[7] = {' ', ' ', ' ', ' ', ' ', ' ', 0};
    if (text.empty() || text.size() > 6) return end(29);
    // The name is looked up in capitals, padded with blanks to six characters.
    for (std::size_t c = 0; c < text.size(); ++c) name[c] = UPPER(text[c]);
    P = GETPARAMX(name);
    // A lookup result of 0 means an unknown name, except for the text "0", which stands for option
    // number 0.
    if (P == 0 && !(text == "0")) return end(29);
  }
  if (!integral(P)) return end(29);
  const int32_t i = static_cast<int32_t>(std::trunc(P));
  if (i > kOptionCount) return end(29);
  // Without a value the statement resets: option 0 restores all defaults, any other number only
  // that option.
  if (k != 2) {
    if (i == 0) DEFPARAM(t_);
    else RESETAPARAM(t_, i);
    return Flow::Jumped;
  }
  if (i < 1 || isText(first + 1)) return end(29);
  const double v = value_[first + 1];
  const OptionRow &row = kOptionTable[i - 1];
  int32_t st = 0;
  // The range test comes before the cast to int32_t; an integer option drops the fraction, so 2.9
  // sets 2.
  if (row.kind == kOptInt) {
    if (std::fabs(v) > 2147483640.0) return end(29);
    SETPAM(t_, row.name, static_cast<int32_t>(std::trunc(v)), v, st);
    if (st == 0 && i == kOpt_STAWIN && t_.opt.STAWIN == 0) HIDESTATUSWINDOW();
    if (st == 0 && i == kOpt_STABAR) DISPLAYSTATUSBAR(t_.opt.STABAR);
  } else {
    SETPAM(t_, row.name, 1, v, st);
  }
  if (st != 0) return end(29);
  return Flow::Jumped;
}

// Joins all stack entries into one text of at most 199 characters and a NUL. False means that an
// entry carried an error, and f then holds the flow to return.
bool RowRun::buildMessage(char (&text)[200], int32_t &length, Flow &f) {
  length = 0;
  for (int32_t i = 1; i <= top_; ++i) {
    if (perr_[i] > 0) {
      f = endPending(i);
      return false;
    }
    std::string fragment;
    if (isText(i)) {
      fragment = entryText(i, 199);
    } else {
      char number[32];
      std::snprintf(number, sizeof number, "%.16g", value_[i]);
      fragment = number;
    }
    for (char ch : fragment) {
      // Leaves only the inner loop, so entries after a full text are still checked for pending
      // errors.
      if (length >= 199) break;
      text[length++] = ch;
    }
  }
  text[length] = 0;
  return true;
}

Flow RowRun::stMessage() {
  const int32_t c = code(pos_);
  pos_ += 2;
  char text[200] = {};
  int32_t length = 0;
  Flow f = Flow::Jumped;
  if (!buildMessage(text, length, f)) return f;
  if (c == 101) {
    // The stop message is padded with blanks, not ended by a NUL; the memset also wipes a longer
    // earlier message.
    std::memset(t_.stopMessage, ' ', sizeof t_.stopMessage);
    std::memcpy(t_.stopMessage, text, static_cast<std::size_t>(length));
    releaseTemps();
    return end(30);
  }
  if (c == 102) {
    const TlvHostServices &h = hostServices();
    int32_t one = 1;
    if (h.SIGBOXF != nullptr) h.SIGBOXF(text, &one);
  } else if (PAWS(t_, text, length, length) != 0) {
    releaseTemps();
    return end(10);
  }
  top_ = 0;
  releaseTemps();
  return Flow::Jumped;
}

// With no arguments output is reverted; otherwise the first text names the file. Mode "w+" empties
// an existing file, and only a second text of "a" or "A" selects appending.
Flow RowRun::stDivert() {
  const int32_t k = code(pos_ + 1);
  pos_ += 2;
  if (k < 1) {
    DORVRT(t_);
    return Flow::Jumped;
  }
  const int32_t first = top_ - k + 1;
  if (first < 1 || !isText(first)) return end(27);
  const std::string name = entryText(first, 199);
  const char *mode = "w+";
  if (k == 2) {
    if (!isText(top_)) return end(27);
    const std::string how = entryText(top_, 199);
    if (how.size() == 1 && (how[0] == 'a' || how[0] == 'A')) mode = "a+";
  }
  int32_t st = 0;
  DODIVE(t_, static_cast<int32_t>(name.size()), name.c_str(), mode, st);
  top_ = first - 1;
  return Flow::Jumped;
}

Flow RowRun::stRelease() {
  if (top_ < 1 || kind_[top_] != KIND_VARIABLE || ref_[top_] < 1) return end(31);
  IntBlock(work_, t_.blocks, t_.model.varState).put(ref_[top_], 2);
  --top_;
  pos_ += 1;
  return Flow::Jumped;
}

// Three arguments store one parameter (number, type name, value), and the single text DEFAULT
// clears them all. A bad argument ends with status 34, a refusal by STOREAPIPARAM with 14.
Flow RowRun::stApiset() {
  const int32_t k = code(pos_ + 1);
  pos_ += 2;
  const int32_t first = top_ - k + 1;
  if (k < 0 || first < 1) return end(34);
  top_ = first - 1;
  if (k == 3) {
    const int32_t id = first, type = first + 1, value = first + 2;
    if (isText(id) || !integral(value_[id]) || !isText(type) || isText(value)) return end(34);
    const std::string name = entryText(type, 199);
    int32_t kind = -1;
    if (sameText(name, "INT")) kind = 0;
    else if (sameText(name, "DOUBLE")) kind = 1;
    if (kind < 0) return end(34);
    int32_t st = 0;
    STOREAPIPARAM(t_, static_cast<int32_t>(std::trunc(value_[id])), kind, value_[value], st);
    if (st != 0) return end(14);
  } else if (k == 1) {
    if (!isText(first) || !sameText(entryText(first, 199), "DEFAULT")) return end(34);
    CLEARAPIPARAMS(t_);
  }
  return Flow::Jumped;
}

}  // namespace xec
}  // namespace telvar
