// The interpreter's run state, shared by the model-code interpreter XECUTE,
// the row executor and the linearity check: the instruction decoder over a
// code block, the evaluation-stack columns (value, kind, reference, pending
// error), the set-loop frames, the temporary texts and the pending-error
// records. Internal to the engine; nothing here is exported.
#ifndef TELVAR_XECUTE_INTERNAL_H
#define TELVAR_XECUTE_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "shell/engine.h"
#include "shell/tlvcontext.h"
#include "analyze/xecute.h"

namespace telvar {
namespace xec {

// The single-precision 1.0E-30 of the arithmetic guards, widened.
constexpr double kTiny = 1.0000000031710769e-30;
constexpr double kInfinityValue = 1e307;
constexpr double kLogInfinity = 706.893623549172;
constexpr int32_t kIndexUnset = -2147483640;

class Run;
enum class Flow { Next, Jumped, EndNormal, EndStatus };
using Op = Flow (Run::*)();

class Run {
 public:
  Run(int32_t *work, TlvContext &t, const int32_t &codeBlock, const int32_t *atx)
      : work_(work), t_(t), codeBlock_(codeBlock), atx_(atx) {}
  virtual ~Run() = default;
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  bool execute(int32_t start, int32_t end, const int32_t *indexValues, int32_t indexCount,
               int32_t &status, double &auxSum, double &result);

  // The dispatch table, filled once.
  static const Op *table();

  // ---- instructions ----
  Flow opPushn();
  Flow opPushv();
  Flow opPushs();
  Flow opPushx();
  Flow opPushz();
  Flow opSetup();
  Flow opGetnext();
  Flow opGoto();
  Flow opIfgoto();
  Flow opPopset();
  Flow opPushInf();
  Flow opPushAtx();
  Flow opPushStr();
  Flow opWrite();
  Flow opPushsetn();
  Flow opPushsr();
  Flow opNegate();
  Flow opNot();
  Flow opAdd();
  Flow opSub();
  Flow opMul();
  Flow opDiv();
  Flow opPow();
  Flow opCompare();
  Flow opMaxMin();
  Flow opUnary();
  Flow opFinance();
  Flow opStatistic();
  Flow opCounted();
  Flow opIn();
  Flow opIf();
  Flow opSqr();
  Flow opMod();
  Flow opWrap();
  Flow opDual();
  Flow opStatus();
  Flow opRange();
  Flow opFormat();
  Flow opStrlen();
  Flow opNewline();
  Flow opIters();
  Flow opName();

 protected:
  int32_t code(int32_t position) const {
    const int32_t b = codeBlock_;
    return work_[t_.blocks.start(b) - 1 + position - 1];
  }
  double codeReal(int32_t position) const {
    double v;
    std::memcpy(&v, &work_[t_.blocks.start(codeBlock_) - 1 + position - 1], sizeof v);
    return v;
  }
  int32_t setDim(int32_t s) const {
    IntBlock st(work_, t_.blocks, t_.model.setCompStart);
    return st.get(s + 1) - st.get(s);
  }
  int32_t setWidth(int32_t s) const {
    const int32_t d = setDim(s);
    return d > 0 ? d : 1;
  }
  // Whether the members of set s exist: until then its member count and
  // first member say nothing.
  bool setBuilt(int32_t s) const {
    return s >= 1 && s <= t_.model.setCount && t_.model.setAllocated != 0 &&
           IntBlock(work_, t_.blocks, t_.model.setAllocated).get(s) > 0;
  }

  // Stack helpers (1-based entries).
  void push(double v, int32_t kind = KIND_NUMBER, int32_t ref = -1) {
    ++top_;
    value_[top_] = v;
    kind_[top_] = kind;
    ref_[top_] = ref;
    perr_[top_] = 0;
  }
  void setNumber(int32_t i, double v) {
    value_[i] = v;
    kind_[i] = KIND_NUMBER;
    ref_[i] = -1;
  }
  bool isText(int32_t i) const { return kind_[i] == KIND_TEXT; }
  int32_t largestError(int32_t from, int32_t to) const {
    int32_t m = 0;
    for (int32_t i = from; i <= to; ++i)
      if (perr_[i] > m) m = perr_[i];
    return m;
  }
  // Entry i becomes an error entry carrying an existing record.
  void carry(int32_t i, int32_t number, int32_t ref) {
    kind_[i] = KIND_ERROR;
    ref_[i] = ref;
    perr_[i] = number;
  }
  // Entry `top_` becomes an error entry with a new record of this status.
  Flow pending(int32_t status, int32_t ref = 0);
  // How a numeric binary operator answers a text operand: a pending error
  // 15 on its result, or status 4 at once.
  enum class TextOperand { kPending15, kDirect4 };
  // The opening checks of a numeric binary operator over the entries
  // top_ - 1 (L, which takes the result) and top_ (R): a text operand ends
  // it as `text` says; otherwise the two entries become one and a pending
  // error of either is carried by the result. Flow::Next when the operator
  // goes on with the numbers value_[L] and value_[R], else its flow.
  Flow binaryOpening(TextOperand text);
  // Undefined arithmetic (pending error 5 with its value); the row
  // executor defers it only in calc mode.
  virtual Flow error5(double v);
  Flow direct(int32_t status) {
    status_ = status;
    return Flow::EndStatus;
  }
  Flow overflow() {
    ERRMSH(t_, 85);
    return direct(8);
  }
  // A new temporary text of n bytes (0 and the run's status set on failure).
  int32_t newText(int32_t n, int32_t errorPosition);
  bool resizeText(int32_t &handle, int64_t bytes);
  char *textBytes(int32_t handle) const { return CharBlock(work_, t_.blocks, handle).data(); }
  bool usesUnknown(int32_t v) const {
    if (t_.model.varState == 0 || v < 1) return false;
    IntBlock st(work_, t_.blocks, t_.model.varState);
    return v <= st.size() && st.get(v) < 4;
  }
  void markVariable(int32_t v) {
    if (!usesOpen_ && usesUnknown(v)) usesOpen_ = true;
  }
  double entryValue(int32_t i) const { return value_[i]; }
  void releaseTemps();
  void releaseRun();
  bool recordPending(int32_t status);
  void unpackPending(int32_t number);
  bool growWriteBlock(int32_t type, int32_t &handle, int32_t &capacity, int32_t count,
                      int32_t needed);
  void fatal(int32_t w);

  int32_t *work_;
  TlvContext &t_;
  const int32_t &codeBlock_;
  const int32_t *atx_;
  int32_t pos_ = 0;
  int32_t status_ = 0;
  double aux_ = 0.0;
  bool usesOpen_ = false;

  // Written before they are read; left uninitialised so that a run costs
  // nothing for the entries it does not use.
  double value_[kStackEntries + 2];
  int32_t kind_[kStackEntries + 2];
  int32_t ref_[kStackEntries + 2];
  int32_t perr_[kStackEntries + 2];
  int32_t top_ = 0;

  int32_t index_[kIndexValuesMax + 1];
  int32_t indexCount_ = 0;
  int32_t frames_[kLoopFramesMax + 1][4] = {};  // set, limit, step, current
  int32_t depth_ = 0;
  int32_t temps_[kTempTextsMax + 1] = {};
  int32_t tempCount_ = 0;

  int32_t errInts_ = 0, errReals_ = 0, errCount_ = 0, errCapacity_ = 0;
};

}  // namespace xec
}  // namespace telvar

#endif
