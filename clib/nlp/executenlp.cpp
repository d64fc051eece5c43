// QVexecuteInstruct: the entry of the instruction interpreter. It checks the
// arguments, settles the evaluation kind, walks the words of the selected
// range once (dispatching each opcode to its step) and hands out the top
// entry's value, derivative or gradient and interval.
#include <new>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "clib/base/nlp_params.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Mode values of the entry.
constexpr int kModeAnalysis = 0;
constexpr int kModeTaylor = 4;
constexpr int kModeTapeGradient = -2;
// Runs as kModeEvaluate with the powerSearch flag of the context set.
constexpr int kModePowerSearch = -3;
constexpr int kModeEvaluate = 3;

// A model without a parameter block counts as having the quadratic check off.
int32_t quad_check_parameter(const QuorvModel* model) {
  return model->NLPPam != nullptr ? model->NLPPam->NLP_QUADCHK : 0;
}

// One instruction: the step of its opcode, by an equality ladder.
int dispatch_step(ExecContext* cx, int32_t opcode) {
  // Also passed to executenlp_taylor_by_partials as a callback, so an opcode has the same step in
  // every evaluation kind.
  if (opcode == EP_NO_OP) return QVERR_OK;
  if (opcode == EP_PUSH_VAR) return executenlp_push_var_step(cx);
  if (opcode == EP_PUSH_NUM) return executenlp_push_num_step(cx);
  if (opcode == EP_PLUS || opcode == EP_MINUS) return executenlp_plus_minus_step(cx, opcode);
  if (opcode == EP_MULTIPLY) return executenlp_multiply_op_step(cx);
  if (opcode == EP_DIVIDE) return executenlp_divide_step(cx);
  if (opcode == EP_POWER) return executenlp_power_step(cx);
  if (opcode == EP_NEGATE) return executenlp_negate_step(cx);
  if (opcode == EP_POSATE) return executenlp_posate_step(cx);
  if (opcode == EP_PERCENT) return executenlp_percent_step(cx);
  if (opcode == EP_PI) return executenlp_pi_step(cx);
  if (opcode == EP_VMULT) return executenlp_vmult_step(cx);
  if (opcode == EP_VPUSH_NUM) return executenlp_vpush_num_step(cx);
  if (opcode == EP_VPUSH_VAR) return executenlp_vpush_var_step(cx);
  if (opcode == EP_PUSH_STR) return executenlp_push_str_step(cx);
  if (opcode == EP_VPUSH_STR) return executenlp_vpush_str_step(cx);
  if (opcode == EP_USRCOD) return executenlp_usrcod_step(cx);
  if (executenlp_unary_opcode(opcode)) return executenlp_unary_elem_step(cx, opcode);
  if (opcode == EP_ATAN2 || opcode == EP_LOGB || opcode == EP_MOD || opcode == EP_TRUNC)
    return executenlp_binary_elem_step(cx, opcode);
  if (opcode == EP_EQUAL || opcode == EP_LTHAN || opcode == EP_GTHAN || opcode == EP_AND ||
      opcode == EP_OR || opcode == EP_IF)
    return executenlp_logic_op_step(cx, opcode);
  if (opcode == EP_NOT_EQUAL || opcode == EP_LTOREQ || opcode == EP_GTOREQ)
    return executenlp_inline_compare_step(cx, opcode);
  if (opcode == EP_NOT) return executenlp_not_step(cx);
  if (opcode == EP_TRUE || opcode == EP_FALSE) return executenlp_truth_step(cx, opcode);
  if (opcode == EP_USER || opcode == EP_SUM || opcode == EP_AVG || opcode == EP_MIN ||
      opcode == EP_MAX || opcode == EP_NPV || opcode == EP_VAND || opcode == EP_VOR)
    return executenlp_nary_step(cx, opcode);
  if (opcode == EP_SUMPROD) return executenlp_sumprod_step(cx);
  if (opcode == EP_SUMIF) return executenlp_sumif_step(cx);
  if (opcode == EP_VLOOKUP) return executenlp_vlookup_step(cx);
  if (opcode == EP_PSN || opcode == EP_PSL || opcode == EP_NORMDENS || opcode == EP_NORMSINV ||
      opcode == EP_LGM || opcode == EP_SIGN || opcode == EP_FLOOR || opcode == EP_INT ||
      opcode == EP_RAND || opcode == EP_FPA || opcode == EP_FPL || opcode == EP_PEL ||
      opcode == EP_PEB || opcode == EP_PPS || opcode == EP_PPL || opcode == EP_EXPOINV ||
      opcode == EP_PTD || opcode == EP_PCX || opcode == EP_WRAP || opcode == EP_PBN ||
      opcode == EP_PFS || opcode == EP_PFD || opcode == EP_NORMINV || opcode == EP_UNIFINV ||
      opcode == EP_PHG || opcode == EP_TRIAINV || opcode == EP_MULTINV)
    return executenlp_stat_step(cx, opcode);
  // An opcode that no rung claims ends the evaluation as a syntax error, so a new opcode needs a
  // rung here.
  return QVERR_INSTRUCT_SYNTAX;
}

// Checks the arguments and fills the context; 0 or the entry's error code.
int set_up(ExecContext* cx, QuorvModel* model, int mode, int list, int row, int column,
           int from, int to, const double* x, const double* lower, const double* upper,
           const double* value, const double* derivative, const double* intLower,
           const double* intUpper) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (model->instrLoaded == 0 || d == nullptr) return QVERR_NO_INSTRUCTIONS;
  if (list != 0 && list != 1) return QVERR_INPUT;
  CodeBuffer* buffer = list == 0 ? &d->objective : &d->constraints;

  // Row -1 selects the caller's own range from..to; any other valid row takes its range from the
  // buffer, and from and to are ignored. The end is exclusive: a start of 10 and an end of 14 run
  // words 10 to 13.
  if (row < -1 || row >= buffer->rowCount) return QVERR_INPUT;
  int32_t first = from;
  int32_t last = to;
  if (row >= 0) {
    first = buffer->start[row];
    last = buffer->end[row];
    // The loaders keep every row inside its buffer; a row that is not is a
    // malformed list, never read.
    if (first < 0 || first > last || last > buffer->wordCount) return QVERR_INSTRUCT_SYNTAX;
  } else if (from < 0 || from > to || to > buffer->wordCount) {
    return QVERR_INPUT;
  }
  // An empty range passes even without words. It leaves the stack empty, which finish then reports
  // as a syntax error.
  if (last > first && buffer->words == nullptr) return QVERR_INSTRUCT_SYNTAX;

  cx->model = model;
  cx->data = d;
  cx->buffer = buffer;
  cx->list = list;
  cx->from = first;
  cx->to = last;
  cx->ip = first;
  // The stack is empty at -1, and the first push makes entry 0. The tape counter starts at -1
  // likewise, as devhescal_tape_push_op writes at counter + 1.
  cx->top = -1;
  cx->kind = EXEC_KIND_NONE;
  cx->submode = EXEC_SUBMODE_FORWARD;
  cx->interval = EXEC_INTERVAL_OFF;
  cx->column = column;
  cx->numCols = executenlp_column_count(d);
  cx->rowNonlinear = 0;
  cx->rowQuadratic = 0;
  cx->stepFlag = 0;
  cx->tapeCounter = -1;
  cx->quadTracking = quad_check_parameter(model) != 0 ? 1 : 0;
  cx->powerSearch = 0;
  cx->pendingCode = QVERR_OK;
  cx->x = x;
  cx->lower = lower;
  cx->upper = upper;
  cx->tempBuffer = nullptr;

  // Must come before the kind is chosen, since the tests below know only the rewritten mode.
  if (mode == kModePowerSearch) {
    mode = kModeEvaluate;
    cx->powerSearch = 1;
  }
  if (mode == kModeAnalysis) {
    cx->kind = EXEC_KIND_ANALYSIS;
  } else if (mode == kModeTaylor) {
    if (x != nullptr && value != nullptr) cx->kind = EXEC_KIND_VALUE;
    if (x != nullptr) cx->kind = EXEC_KIND_TAYLOR;
  } else if (mode == 1 || mode == 2 || mode == 3) {
    // The later test wins: with both outputs given the kind is the derivative one, and finish
    // still hands out the value. Without x, or without either output, the kind stays
    // EXEC_KIND_NONE.
    if (x != nullptr && value != nullptr) cx->kind = EXEC_KIND_VALUE;
    if (x != nullptr && derivative != nullptr) cx->kind = EXEC_KIND_DERIV;
  } else if (mode == kModeTapeGradient) {
    if (x != nullptr && derivative != nullptr) {
      cx->kind = EXEC_KIND_DERIV;
      cx->submode = EXEC_SUBMODE_TAPE;
    }
  }
  // Intervals do not depend on the kind. Both bound arrays and at least one interval output are
  // needed, and a call may ask for the interval alone.
  if (mode != kModeAnalysis && lower != nullptr && upper != nullptr &&
      (intLower != nullptr || intUpper != nullptr))
    cx->interval = EXEC_INTERVAL_ON;

  if (cx->kind == EXEC_KIND_TAYLOR) {
    const int rc = executenlp_taylor_set_up(cx, row, column);
    if (rc != QVERR_OK) return rc;
  }

  // Neither a point evaluation nor an interval was made possible by the pointers given, so there
  // is nothing to compute.
  if (cx->kind == EXEC_KIND_NONE && cx->interval != EXEC_INTERVAL_ON) return QVERR_NULL_POINTER;
  // The tape gradient is a derivative kind too, so it needs a valid column number although it
  // covers all columns.
  if (cx->kind == EXEC_KIND_DERIV && (column < 0 || column >= cx->numCols)) return QVERR_INPUT;

  if (executenlp_grow_stacks(d, cx->kind, cx->interval, -1) != QVERR_OK) return QVERR_NO_MEMORY;
  // Gives the tape its first slots; later records grow both lists as they are written.
  if (cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_TAPE &&
      (growarray_reserve(&d->tapeLinks, INSTR_LIST_INITIAL) != QVERR_OK ||
       growarray_reserve(&d->scratchReals[3], INSTR_LIST_INITIAL) != QVERR_OK))
    return QVERR_NO_MEMORY;
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    exec_errors(d, 0) = 0;
    exec_string(d, 0) = 0;
  }
  return QVERR_OK;
}

// The finish: checks the stack, settles the result code, writes the row
// class, sweeps the tape and hands out the outputs.
int finish(ExecContext* cx, int row, double* value, double* derivative, double* intLower,
           double* intUpper) {
  InstructionData* d = cx->data;
  int code = cx->pendingCode;
  // A well-formed range leaves exactly one entry, at index 0. With a pending code the walk stopped
  // early and the depth says nothing, so the code is kept and the entry on top is still handed
  // out.
  if (code == QVERR_OK && cx->top != 0) return QVERR_INSTRUCT_SYNTAX;
  if (cx->top < 0) return code;
  const int32_t t = cx->top;

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    // When only the interval was asked for, errors of the point value are not reported, because
    // the caller never sees that value.
    const bool reported = cx->interval != EXEC_INTERVAL_ON || value != nullptr;
    if (reported && code == QVERR_OK && exec_errors(d, t) >= 1) code = DOMAIN_ERROR;
    // A string result outranks a domain error, but another pending code is kept.
    if (reported && (code == QVERR_OK || code == DOMAIN_ERROR) && exec_string(d, t) != 0)
      code = QVERR_STRING_OP;
  }

  // The class belongs to a whole row, so an analysis of a free range (row -1) records none.
  if (cx->kind == EXEC_KIND_ANALYSIS && row >= 0 && cx->buffer->nonlinear != nullptr) {
    int32_t cls = EXEC_CLASS_LINEAR;
    if (cx->quadTracking != 0)
      cls = cx->rowQuadratic != 0 ? EXEC_CLASS_QUADRATIC : EXEC_CLASS_GENERAL;
    else if (cx->rowNonlinear != 0 || cx->rowQuadratic != 0)
      cls = EXEC_CLASS_NONLINEAR;
    cx->buffer->nonlinear[row] = cls;
  }

  if (cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_TAPE && derivative != nullptr) {
    // The sweep uses the value list as its work stack.
    const double saved = exec_value(d, t);
    const int rc = devhescal_tape_gradient(cx->model, cx->tapeCounter, derivative);
    // The value is handed out further down, so the entry the sweep has overwritten must be
    // restored first.
    exec_value(d, t) = saved;
    // Running out of memory returns at once, before the value or an interval is written; other
    // sweep errors are merged into the code and the outputs follow.
    if (rc == QVERR_NO_MEMORY) return rc;
    // A domain error found earlier is not hidden by a clean sweep.
    if (rc != QVERR_OK && (code == QVERR_OK || code == DOMAIN_ERROR)) code = rc;
  }

  if (cx->kind == EXEC_KIND_TAYLOR) {
    const int rc = executenlp_taylor_finish(cx, row, derivative);
    if (rc != QVERR_OK) return rc;
  }

  // In the forward submode the derivative output is a single number, for the chosen column. In the
  // tape submode it is an array with one entry per column, already filled by the sweep.
  if (cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_FORWARD && derivative != nullptr)
    *derivative = exec_deriv(d, t);
  // Written even when the code is a domain error, so the caller gets the number together with the
  // warning.
  if (cx->kind >= EXEC_KIND_ANALYSIS && value != nullptr) *value = exec_value(d, t);
  if (cx->interval == EXEC_INTERVAL_ON) {
    if (intLower != nullptr) *intLower = exec_lower(d, t);
    if (intUpper != nullptr) *intUpper = exec_upper(d, t);
  }
  return code;
}

// One instruction in the evaluation's kind. In the Taylor kind the value
// place of the result's tensors follows the value the step computed.
int dispatch(ExecContext* cx, int32_t opcode) {
  if (cx->kind != EXEC_KIND_TAYLOR) return dispatch_step(cx, opcode);
  int rc = executenlp_taylor_by_partials_opcode(opcode)
               ? executenlp_taylor_by_partials(cx, opcode, dispatch_step)
               : dispatch_step(cx, opcode);
  // The derivative store's updates read operand values from place 1 of a slot but
  // dstore_chain_update does not write it. Without this copy the next operation would take its
  // factors at an old value.
  if (rc == QVERR_OK && cx->top >= 0)
    cx->data->derivStore.rows[cx->top][1] = exec_value(cx->data, cx->top);
  return rc;
}

int execute(QuorvModel* model, int mode, int list, int row, int column, int from, int to,
            const double* x, const double* lower, const double* upper, double* value,
            double* derivative, double* intLower, double* intUpper) {
  ExecContext cx{};
  // A failed set-up returns directly, with tempBuffer still null.
  int rc = set_up(&cx, model, mode, list, row, column, from, to, x, lower, upper, value,
                  derivative, intLower, intUpper);
  if (rc != QVERR_OK) return rc;

  while (cx.ip < cx.to) {
    // A pending code ends the walk but leaves rc at QVERR_OK, so finish still runs and hands out
    // results. A code returned by a step itself skips finish and leaves the outputs unwritten.
    if (cx.pendingCode != QVERR_OK) break;
    const int32_t opcode = cx.buffer->words[cx.ip];
    cx.stepFlag = 0;
    rc = dispatch(&cx, opcode);
    if (rc != QVERR_OK) break;
    // Moves past the word the step left ip on, so a step that reads further words of its own has
    // to stop on the last of them.
    ++cx.ip;
  }
  if (rc == QVERR_OK)
    rc = finish(&cx, row, value, derivative, intLower, intUpper);
  // Runs after a failed step or finish as well, and is told the final code.
  if (cx.kind == EXEC_KIND_TAYLOR) executenlp_taylor_exit(&cx, rc);
  mem_release(&cx.tempBuffer);
  return rc;
}

}  // namespace

extern "C" QV_API int QVexecuteInstruct(QuorvModel* pModel, int nMode, int nList, int nRow,
                                        int nColumn, int nFrom, int nTo, const double* padX,
                                        const double* padLower, const double* padUpper,
                                        double* pdValue, double* padDerivative, double* pdLower,
                                        double* pdUpper) {
  // The entry has C linkage, so no exception may leave it: a failed allocation becomes
  // QVERR_NO_MEMORY and anything else QVERR_INTERNAL.
  try {
    return execute(pModel, nMode, nList, nRow, nColumn, nFrom, nTo, padX, padLower, padUpper,
                   pdValue, padDerivative, pdLower, pdUpper);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
