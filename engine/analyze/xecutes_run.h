// The row executor's run: the interpreter's run state (decoder, stack
// columns, loop frames, temporary texts, pending errors) with the row
// executor's frame on top: the @FOR level stack with its pass numbers, the
// open row, and the CALC assignment being recognised.
#ifndef TELVAR_XECUTES_RUN_H
#define TELVAR_XECUTES_RUN_H

#include <cstdint>
#include <string>

#include "analyze/xecute_internal.h"
#include "analyze/xecutes.h"

namespace telvar {
namespace xec {

inline constexpr int32_t kForLevelsMax = 32;
inline constexpr int32_t kRowTextsMax = 64;
inline constexpr int32_t kFirstCode = -17;
inline constexpr int32_t kLastCode = 153;
inline constexpr int32_t kSkipPair = 1070;

class RowRun;
using RowOp = Flow (RowRun::*)();

class RowRun : public Run {
 public:
  RowRun(int32_t *work, TlvContext &t, XecutesArgs &a)
      : Run(work, t, t.model.modelCode, nullptr), a_(a) {}

  void execute(int32_t start, int32_t end);

 private:
  static const RowOp *table();  // indexed by code - kFirstCode

  // ---- frame helpers ----
  Flow end(int32_t code) {
    status_ = code;
    return Flow::EndStatus;
  }
  // Ends the call with the pending error that entry i carries.
  Flow endPending(int32_t i);
  // The merged kind of entries first..first + n - 1 (not written).
  int32_t mergedKind(int32_t first, int32_t n) const;
  bool anyText(int32_t first, int32_t n) const;
  // Entries first..top without a pending error whose merged kind is unknown
  // become one unknown entry and the instruction (step words) is passed:
  // true. Otherwise nothing changes.
  bool unknownWindow(int32_t first, int32_t n, int32_t step);
  // Runs an interpreter instruction with the kinds of its n operands merged
  // into its result; a text operand ends the call with code 4.
  Flow numeric(Op op, int32_t n);
  // A status with which an interpreter instruction ended, in this
  // executor's codes.
  static int32_t directCode(int32_t status);
  Flow mapped(Flow f);
  Flow jumpCheck();
  Flow error5(double v) override;
  int32_t status(int32_t v) const { return IntBlock(work_, t_.blocks, t_.model.varState).get(v); }
  int32_t passOf(int32_t v) const { return IntBlock(work_, t_.blocks, t_.model.varPassBlock).get(v); }
  // Pushing a variable: its value, the mark, and the row or level records.
  Flow pushVariable(int32_t v, int32_t instructionPosition);
  bool textRoom() const { return tempCount_ < kRowTextsMax; }
  Flow textOverflow(int32_t position) {
    t_.errNum1 = position;
    return end(21);
  }
  // The words after position p, line markers consumed (execLine kept).
  int32_t skipLineMarks(int32_t p);
  void interruptCode(int32_t state, int32_t &code) const;

  // ---- markers ----
  Flow marker(int32_t w);
  Flow beginRow();
  Flow endCondition();
  Flow endRow();
  Flow recordRow(int32_t kind);
  bool growIndexWords(int32_t need);

  // ---- instructions ----
  Flow xPushv();
  Flow xPushs();
  Flow xGoto();
  Flow xIfgoto();
  Flow xWrite();
  Flow xPushsetn();
  Flow xPushsr();
  Flow xPushStr();
  Flow xNegate();
  Flow xNot();
  Flow xAdd();
  Flow xSub();
  Flow xBinary();
  Flow xUnary();
  Flow xRand();
  Flow xStatistic();
  Flow xCounted();
  Flow xUser();
  Flow xIn();
  Flow xIf();
  Flow xSqr();
  Flow xDual();
  Flow xRange();
  Flow xFormat();
  Flow xStrlen();
  Flow xNewline();
  Flow xName();
  Flow xMarker();
  Flow xPlain();  // an interpreter instruction with no operands to merge

  // ---- statements (domain, bound, @WARN, CALC) ----
  Flow stBound();      // @BND
  Flow stSideBound();  // SUB and SLB statements
  Flow stDomain();     // @GIN, @BIN, @FREE
  Flow stWarn();
  Flow stCalcAssign();
  Flow stSolve();
  Flow stSet();
  Flow stMessage();  // @STOP, @OKBOX, @PAUSE
  Flow stDivert();
  Flow stRelease();
  Flow stApiset();
  // The statement's row is new in this pass (the statements act only then).
  bool statementActs() const { return rowPass_ == a_.pass - 1; }
  // The message of @STOP, @OKBOX and @PAUSE from the stack; false when an
  // entry carries a pending error (that error then ends the call).
  bool buildMessage(char (&text)[200], int32_t &length, Flow &f);
  // A text entry's characters (at most `room`).
  std::string entryText(int32_t i, int32_t room) const;

  XecutesArgs &a_;
  int32_t end_ = 0;
  bool inRow_ = false;
  bool rowUndecided_ = false;
  bool varSeenLocally_ = false;
  int32_t rowPass_ = 0;
  int32_t rowCodePosition_ = 0;
  int32_t level_ = 1;
  int32_t levelPass_[kForLevelsMax + 2] = {};
  bool levelDecidable_[kForLevelsMax + 2] = {};
  bool assignPending_ = false;
  int32_t assignVariable_ = 0;
  double assignValue_ = 0.0;
};

}  // namespace xec
}  // namespace telvar

#endif
