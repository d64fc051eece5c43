// Interpreter steps of the pushes (numbers, strings, columns, vectors of
// them, pi) and of the arithmetic operators (plus, minus, multiply, vector
// multiply, divide, power, unary plus and minus, percent).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/global/linearz_global_bound.h"
#include "interval.h"
#include "opmath.h"
#include "quorv.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPercentFactor = 0.01;
constexpr double kPercentDivisor = 100.0;
// Derivative given to a power outside its domain.
constexpr double kUndefinedSlope = MODEL_NUMBER_INFINITY;
// Exponent interval within which an unbounded base keeps an unbounded power.
constexpr double kRootExponentLow = 0.0;
constexpr double kRootExponentHigh = 1.0;

double large_value(const ExecContext* cx) {
  return cx->data->linConstants.value[LINCONST_INFINITY];
}
double zero_tol(const ExecContext* cx) { return cx->data->linConstants.value[LINCONST_ZERO_TOL]; }

// The operand word after ip lies inside the range.
bool has_operand(const ExecContext* cx) { return cx->ip + 1 < cx->to; }
int32_t next_word(const ExecContext* cx) { return cx->buffer->words[cx->ip + 1]; }

// Quadratic tracking goes on until the row turns nonlinear in another way
// (N set while Q is clear).
bool tracking_live(const ExecContext* cx) {
  return !(cx->rowNonlinear == 1 && cx->rowQuadratic == 0);
}

int tape_record(ExecContext* cx, int32_t operands, int32_t t, double p1, double p2) {
  return devhescal_tape_push_op(cx->model, operands, t, &cx->tapeCounter, p1, p2);
}

bool forward(const ExecContext* cx) {
  return cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_FORWARD;
}
bool taped(const ExecContext* cx) {
  return cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_TAPE;
}
bool with_interval(const ExecContext* cx) { return cx->interval == EXEC_INTERVAL_ON; }

// Multiplies the coefficient of every affine node (mark 0) of a linear chain.
void scale_linear(InstructionData* d, int32_t head, double f) {
  for (int32_t k = head; k >= 0; k = d->chainNext.items[k])
    if (d->chainMark.items[k] < 1) d->chainCoef.items[k] *= f;
}

// Sign of the undefined quotient c / b for |b| below the zero tolerance.
double quotient_sign(double c, double b) {
  return ((c > 0.0 && b < 0.0) || (c < 0.0 && b >= 0.0)) ? -1.0 : 1.0;
}

// Fills entry t with column c (the stacks are grown, t is the new top).
int fill_column_entry(ExecContext* cx, int32_t t, int32_t c) {
  InstructionData* d = cx->data;
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    exec_value(d, t) = cx->kind == EXEC_KIND_ANALYSIS ? 0.0 : cx->x[c];
    exec_errors(d, t) = 0;
    exec_string(d, t) = 0;
  }
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    int32_t node = -1;
    if (executenlp_take_node(&node, d) != QVERR_OK) return QVERR_NO_MEMORY;
    d->chainCoef.items[node] = 1.0;
    d->chainMark.items[node] = 0;
    d->chainColumn.items[node] = c;
    exec_linear(d, t) = node;
    exec_quad(d, t) = -1;
  } else if (cx->kind == EXEC_KIND_DERIV) {
    if (cx->submode == EXEC_SUBMODE_TAPE)
      exec_tape_ref(d, t) = c;
    else
      exec_deriv(d, t) = c == cx->column ? 1.0 : 0.0;
  } else if (exec_taylor(cx)) {
    executenlp_taylor_push(d, t, c, cx->x[c]);
  }
  if (with_interval(cx)) {
    exec_lower(d, t) = cx->lower[c];
    exec_upper(d, t) = cx->upper[c];
  }
  return QVERR_OK;
}

// Grows the stacks, reads the column word after ip and pushes the column.
int push_column_word(ExecContext* cx) {
  if (executenlp_grow_stacks(cx->data, cx->kind, cx->interval, cx->top) != QVERR_OK)
    return QVERR_NO_MEMORY;
  const int32_t t = ++cx->top;
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int32_t c = cx->buffer->words[++cx->ip];
  if (c < 0 || c >= cx->numCols) return QVERR_INSTRUCT_SYNTAX;
  return fill_column_entry(cx, t, c);
}

int push_direct(ExecContext* cx, double v) {
  return executenlp_push_number(cx->model, 1, cx->list, &cx->top, &cx->ip, &v, cx->kind,
                                cx->interval, cx->submode);
}

int push_number_word(ExecContext* cx) {
  return executenlp_push_number(cx->model, 0, cx->list, &cx->top, &cx->ip, nullptr, cx->kind,
                                cx->interval, cx->submode);
}

int push_string_word(ExecContext* cx) {
  return executenlp_push_string(cx->model, cx->list, &cx->top, &cx->ip, cx->kind, cx->interval,
                                cx->submode);
}

bool strings_built(const ExecContext* cx) { return cx->model->stringState == 1; }

// Reads the count word of a vector push: 0 and c >= 1, or 2065.
int read_vector_count(ExecContext* cx, int32_t* count) {
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int32_t c = next_word(cx);
  if (c < 1) return QVERR_INSTRUCT_SYNTAX;
  ++cx->ip;
  *count = c;
  return QVERR_OK;
}

int32_t global_mode(const ExecContext* cx) {
  return cx->model->GOPPam != nullptr ? cx->model->GOPPam->opt_model_mode : 0;
}

}  // namespace

// ---------------------------------------------------------------- shared

void executenlp_combine_counts(InstructionData* data, int32_t t, int32_t opcode) {
  exec_errors(data, t) += exec_errors(data, t + 1);
  const int32_t a = exec_string(data, t);
  const int32_t b = exec_string(data, t + 1);
  exec_string(data, t) = (a < 0 || b < 0) ? -1 : loadnlp_string_operand_rule(a, b, opcode);
}

int executenlp_nonlinear_binary(ExecContext* cx, int32_t t, int32_t opcode) {
  InstructionData* d = cx->data;
  if (cx->quadTracking != 0 && cx->rowQuadratic != 0) {
    cx->rowQuadratic = 0;
    executenlp_release_slot_chains(d->scratchInts[3].items, t + 1, &d->nodeFreeHead,
                                   d->chainNext.items, d->chainMark.items);
  }
  cx->rowNonlinear = 1;
  cx->stepFlag = 1;
  executenlp_add_unique(&d->opcodesInUse, opcode);
  const int rc = executenlp_merge_nonlinear(EXEC_KIND_ANALYSIS, &cx->rowNonlinear, &cx->stepFlag,
                                            &exec_linear(d, t), &exec_linear(d, t + 1), d);
  if (rc == 1) return QVERR_INTERNAL;
  if (rc != QVERR_OK) return rc;
  exec_linear(d, t + 1) = -1;
  exec_value(d, t) = 0.0;
  executenlp_combine_counts(d, t, opcode);
  return QVERR_OK;
}

// ---------------------------------------------------------------- pushes

int executenlp_usrcod_step(ExecContext* cx) {
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  ++cx->ip;
  return QVERR_OK;
}

int executenlp_push_num_step(ExecContext* cx) {
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  return push_number_word(cx);
}

int executenlp_push_str_step(ExecContext* cx) {
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  if (!strings_built(cx)) return QVERR_STRINGS_NOT_LOADED;
  return push_string_word(cx);
}

int executenlp_push_var_step(ExecContext* cx) { return push_column_word(cx); }

int executenlp_vpush_num_step(ExecContext* cx) {
  int32_t c = 0;
  int rc = read_vector_count(cx, &c);
  for (int32_t i = 0; rc == QVERR_OK && i < c; ++i)
    rc = has_operand(cx) ? push_number_word(cx) : QVERR_INSTRUCT_SYNTAX;
  return rc;
}

int executenlp_vpush_str_step(ExecContext* cx) {
  int32_t c = 0;
  int rc = read_vector_count(cx, &c);
  if (rc != QVERR_OK) return rc;
  if (!strings_built(cx)) return QVERR_STRINGS_NOT_LOADED;
  for (int32_t i = 0; rc == QVERR_OK && i < c; ++i)
    rc = has_operand(cx) ? push_string_word(cx) : QVERR_INSTRUCT_SYNTAX;
  return rc;
}

int executenlp_vpush_var_step(ExecContext* cx) {
  int32_t c = 0;
  int rc = read_vector_count(cx, &c);
  for (int32_t i = 0; rc == QVERR_OK && i < c; ++i) {
    if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
    if (next_word(cx) == INSTR_NUM_ZERO) {
      // The zero code stands for a constant 0 in place of a column.
      ++cx->ip;
      rc = push_direct(cx, 0.0);
    } else {
      rc = push_column_word(cx);
    }
  }
  return rc;
}

int executenlp_pi_step(ExecContext* cx) { return push_direct(cx, kPi); }

// ---------------------------------------------------------------- arithmetic

int executenlp_plus_minus_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  InstructionData* d = cx->data;
  const bool minus = opcode == EP_MINUS;
  // The subtraction is an addition of the negated second operand.
  if (minus) exec_value(d, t + 1) = -exec_value(d, t + 1);

  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (minus) scale_linear(d, exec_linear(d, t + 1), -1.0);
    if (cx->quadTracking != 0 && tracking_live(cx) &&
        (exec_quad(d, t) >= 0 || exec_quad(d, t + 1) >= 0)) {
      if (minus) executenlp_quad_scale(d, exec_quad(d, t + 1), -1.0);
      const int rc = executenlp_quad_merge(d, cx->kind, cx->rowNonlinear, cx->rowQuadratic,
                                           &exec_quad(d, t), exec_quad(d, t + 1),
                                           exec_linear(d, t), exec_linear(d, t + 1),
                                           exec_value(d, t), exec_value(d, t + 1));
      if (rc != QVERR_OK) return rc;
      exec_quad(d, t + 1) = -1;
    }
    if (exec_linear(d, t) >= 0 || exec_linear(d, t + 1) >= 0) {
      if (executenlp_merge_chains(&cx->stepFlag, &exec_linear(d, t), &exec_linear(d, t + 1),
                                  &exec_linear(d, t), d) != 0)
        return QVERR_INTERNAL;
      exec_linear(d, t + 1) = -1;
    }
  } else if (forward(cx)) {
    exec_deriv(d, t) = minus ? exec_deriv(d, t) - exec_deriv(d, t + 1)
                             : exec_deriv(d, t) + exec_deriv(d, t + 1);
  } else if (taped(cx)) {
    const int rc = tape_record(cx, 2, t, 1.0, minus ? -1.0 : 1.0);
    if (rc != QVERR_OK) return rc;
  } else if (exec_taylor(cx)) {
    const int rc = executenlp_taylor_binary(cx->model, t, t + 1, opcode);
    if (rc != QVERR_OK) return rc;
  }

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    exec_value(d, t) += exec_value(d, t + 1);
    executenlp_combine_counts(d, t, opcode);
  }
  if (with_interval(cx)) {
    if (minus)
      opm_interval_minus(exec_lower(d, t), exec_upper(d, t), exec_lower(d, t + 1),
                         exec_upper(d, t + 1), &exec_lower(d, t), &exec_upper(d, t));
    else
      opm_interval_plus(exec_lower(d, t), exec_upper(d, t), exec_lower(d, t + 1),
                        exec_upper(d, t + 1), &exec_lower(d, t), &exec_upper(d, t));
  }
  return QVERR_OK;
}

int executenlp_multiply_op_step(ExecContext* cx) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  return executenlp_multiply_step(cx->model, cx->list, t, t + 1, cx->kind, cx->interval,
                                  cx->submode, &cx->rowNonlinear, &cx->rowQuadratic,
                                  &cx->stepFlag, &cx->tapeCounter);
}

int executenlp_vmult_step(ExecContext* cx) {
  if (!has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int64_t c = cx->buffer->words[++cx->ip];
  if (cx->top < c - 1) return QVERR_INSTRUCT_SYNTAX;
  for (int64_t i = 1; i < c; ++i) {
    const int32_t t = --cx->top;
    const int rc = executenlp_multiply_step(cx->model, cx->list, t, t + 1, cx->kind, cx->interval,
                                            cx->submode, &cx->rowNonlinear, &cx->rowQuadratic,
                                            &cx->stepFlag, &cx->tapeCounter);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

int executenlp_divide_step(ExecContext* cx) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  InstructionData* d = cx->data;
  const double E = zero_tol(cx);
  const double B = large_value(cx);

  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (exec_linear(d, t + 1) >= 0) return executenlp_nonlinear_binary(cx, t, EP_DIVIDE);
    const double b = exec_value(d, t + 1);
    const bool zeroDivisor = std::fabs(b) < E;
    if (cx->quadTracking != 0 && cx->rowQuadratic != 0 && exec_quad(d, t) >= 0) {
      if (zeroDivisor) return DOMAIN_ERROR;
      executenlp_quad_scale(d, exec_quad(d, t), 1.0 / b);
    }
    const int32_t chain = exec_linear(d, t);
    if (chain >= 0) {
      for (int32_t k = chain; k >= 0; k = d->chainNext.items[k]) {
        if (d->chainMark.items[k] >= 1) continue;
        const double c = d->chainCoef.items[k];
        d->chainCoef.items[k] = zeroDivisor ? quotient_sign(c, b) * B : c / b;
      }
      const double a = exec_value(d, t);
      exec_value(d, t) = zeroDivisor ? quotient_sign(a, b) * B : a / b;
      if (zeroDivisor) exec_errors(d, t) += 1;
      return QVERR_OK;
    }
    if (exec_value(d, t) == 0.0) {
      // 0 / b: the constant 0. A divisor at zero still counts as an error,
      // as it does in every other kind.
      exec_value(d, t) = 0.0;
      exec_errors(d, t) = zeroDivisor ? 1 : 0;
      exec_string(d, t) = 0;
      return QVERR_OK;
    }
    // Two constants: as in the value kind.
  }

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double a = exec_value(d, t);
    const double b = exec_value(d, t + 1);
    double value = 0.0;
    double p1 = 0.0;
    double p2 = 0.0;
    const bool zeroDivisor = std::fabs(b) < E;
    if (!zeroDivisor) {
      p1 = 1.0 / b;
      p2 = -a / b / b;
      value = a / b;
    } else if (std::fabs(a) >= E) {
      p1 = (b < 0.0 ? -1.0 : 1.0) * B;
      p2 = -a * B;
      value = quotient_sign(a, b) * B;
    }
    if (forward(cx)) {
      exec_deriv(d, t) = p1 * exec_deriv(d, t) + p2 * exec_deriv(d, t + 1);
    } else if (taped(cx)) {
      const int rc = tape_record(cx, 2, t, p1, p2);
      if (rc != QVERR_OK) return rc;
    } else if (exec_taylor(cx)) {
      // At a zero divisor the result has no derivatives.
      const int rc = zeroDivisor ? executenlp_taylor_clear(cx->model, t, t + 1)
                                 : executenlp_taylor_binary(cx->model, t, t + 1, EP_DIVIDE);
      if (rc != QVERR_OK) return rc;
    }
    exec_value(d, t) = value;
    executenlp_combine_counts(d, t, EP_DIVIDE);
    // A divisor at zero is a domain error: the call reports it at the finish
    // (the value above is what the caller sees with it).
    if (zeroDivisor) exec_errors(d, t) += 1;
  }
  if (with_interval(cx))
    opm_interval_divide(exec_lower(d, t), exec_upper(d, t), exec_lower(d, t + 1),
                        exec_upper(d, t + 1), &exec_lower(d, t), &exec_upper(d, t));
  return QVERR_OK;
}

void executenlp_infinity_clamp(double* lower, double* upper) {
  const double inf = MODEL_NUMBER_INFINITY;
  if (*lower >= inf) {
    *lower = inf;
    *upper = inf;
  }
  if (*upper >= inf) *upper = inf;
  if (*upper <= -inf) {
    *lower = -inf;
    *upper = -inf;
  }
  if (*lower <= -inf) *lower = -inf;
}

namespace {

// The power bound search: a base pushed as an auxiliary variable, whose
// range is wide, is narrowed to the range two global solves prove for it.
// A search that fails leaves the base's interval as it was.
void power_base_search(ExecContext* cx, int32_t t) {
  const int32_t* words = cx->buffer->words;
  const int32_t at = cx->ip;
  if (at < cx->from + 4 || words[at - 4] != EP_PUSH_VAR) return;
  const int32_t push = words[at - 2];
  if (push != EP_PUSH_NUM && push != EP_PUSH_VAR && push != EP_VPUSH_NUM) return;
  InstructionData* d = cx->data;
  const GopParamBlock* p = cx->model->GOPPam;
  double lo = exec_lower(d, t), hi = exec_upper(d, t);
  if (p == nullptr || !(lo < hi) || gopbbman_scaled_diff(2, hi, lo, p->fltTol) <= p->widTol)
    return;
  if (linearz_bound_by_global_solve(cx->model, words[at - 3], &lo, &hi) != QVERR_OK) return;
  exec_lower(d, t) = std::max(exec_lower(d, t), lo);
  exec_upper(d, t) = std::min(exec_upper(d, t), hi);
}

}  // namespace

int executenlp_power_step(ExecContext* cx) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  InstructionData* d = cx->data;

  if (cx->kind == EXEC_KIND_ANALYSIS) {
    const int32_t base = exec_linear(d, t);
    const int32_t exponent = exec_linear(d, t + 1);
    const double b = exec_value(d, t + 1);
    if (exponent < 0 && b == 1.0) return QVERR_OK;  // x^1 is x
    if (base >= 0 || exponent >= 0) {
      double whole = 0.0;
      const double fraction = exponent < 0 ? std::modf(b, &whole) : 1.0;
      const bool square = exponent < 0 && fraction == 0.0 && whole == 2.0 && base >= 0 &&
                          exec_quad(d, t) < 0 &&
                          (cx->rowNonlinear == 0 || cx->rowQuadratic != 0);
      if (!square) return executenlp_nonlinear_binary(cx, t, EP_POWER);
      // The square of a linear form keeps the row quadratic.
      if (cx->quadTracking != 0) {
        const int rc = executenlp_quad_product(d, base, base, exec_value(d, t), exec_value(d, t),
                                               &exec_quad(d, t));
        if (rc != QVERR_OK) return rc;
      }
      cx->rowQuadratic = 1;
      cx->rowNonlinear = 1;
      cx->stepFlag = 1;
      executenlp_add_unique(&d->opcodesInUse, EP_POWER);
      const int rc = executenlp_merge_nonlinear(EXEC_KIND_ANALYSIS, &cx->rowNonlinear,
                                                &cx->stepFlag, &exec_linear(d, t),
                                                &exec_linear(d, t + 1), d);
      if (rc == 1) return QVERR_INTERNAL;
      if (rc != QVERR_OK) return rc;
      exec_linear(d, t + 1) = -1;
      exec_value(d, t) = 0.0;
      executenlp_combine_counts(d, t, EP_POWER);
      return QVERR_OK;
    }
    // Two constants: as in the value kind.
  }

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double a = exec_value(d, t);
    const double b = exec_value(d, t + 1);
    double da = 0.0;
    double db = 0.0;
    if (forward(cx)) {
      da = exec_deriv(d, t);
      db = exec_deriv(d, t + 1);
    } else if (taped(cx)) {
      da = 1.0;
      db = 1.0;
    }
    double z = 0.0;
    double dz = 0.0;
    double pa = 0.0;
    double pb = 0.0;
    const int rc = opm_power(cx->kind, a, b, da, db, &d->linConstants, &z, &dz, &pa, &pb);
    if (rc == QVERR_OK) {
      if (forward(cx)) {
        exec_deriv(d, t) = dz;
      } else if (taped(cx)) {
        const int trc = tape_record(cx, 2, t, pa, pb);
        if (trc != QVERR_OK) return trc;
      } else if (exec_taylor(cx)) {
        const int trc = executenlp_taylor_binary(cx->model, t, t + 1, EP_POWER);
        if (trc != QVERR_OK) return trc;
      }
      exec_value(d, t) = z;
      executenlp_combine_counts(d, t, EP_POWER);
    } else if (rc == DOMAIN_ERROR) {
      if (forward(cx)) {
        exec_deriv(d, t) = kUndefinedSlope;
      } else if (taped(cx)) {
        const int trc = tape_record(cx, 2, t, kUndefinedSlope, kUndefinedSlope);
        if (trc != QVERR_OK) return trc;
      } else if (exec_taylor(cx)) {
        const int trc = executenlp_taylor_clear(cx->model, t, t + 1);
        if (trc != QVERR_OK) return trc;
      }
      exec_value(d, t) = large_value(cx);
      const int32_t errors = exec_errors(d, t) + 1;
      executenlp_combine_counts(d, t, EP_POWER);
      exec_errors(d, t) = errors;
    } else {
      return rc;
    }
  }

  if (with_interval(cx)) {
    if (cx->powerSearch != 0) power_base_search(cx, t);
    const double baseUpper = exec_upper(d, t);
    const double expLower = exec_lower(d, t + 1);
    const double expUpper = exec_upper(d, t + 1);
    const int rc = opm_interval_power(exec_lower(d, t), exec_upper(d, t), expLower, expUpper,
                                      &exec_lower(d, t), &exec_upper(d, t));
    if (rc != QVERR_OK) return rc;
    const int32_t m = global_mode(cx);
    double& lo = exec_lower(d, t);
    double& hi = exec_upper(d, t);
    if ((m == EXEC_CLAMP_MODE || m == -EXEC_CLAMP_MODE) && baseUpper >= MODEL_NUMBER_INFINITY &&
        expLower >= kRootExponentLow && expUpper <= kRootExponentHigh)
      hi = MODEL_NUMBER_INFINITY;
    if (m == EXEC_CLAMP_MODE) {
      executenlp_infinity_clamp(&lo, &hi);
    } else if (m == -EXEC_CLAMP_MODE) {
      if (lo >= MODEL_NUMBER_INFINITY) {
        lo = MODEL_NUMBER_INFINITY;
        hi = MODEL_NUMBER_INFINITY;
      } else if (hi <= -MODEL_NUMBER_INFINITY) {
        lo = -MODEL_NUMBER_INFINITY;
        hi = -MODEL_NUMBER_INFINITY;
      }
    }
  }
  return QVERR_OK;
}

int executenlp_posate_step(ExecContext* cx) {
  return cx->top < 0 ? QVERR_INSTRUCT_SYNTAX : QVERR_OK;
}

int executenlp_negate_step(ExecContext* cx) {
  if (cx->top < 0) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    scale_linear(d, exec_linear(d, t), -1.0);
    if (cx->quadTracking != 0 && tracking_live(cx))
      executenlp_quad_scale(d, exec_quad(d, t), -1.0);
  } else if (forward(cx)) {
    exec_deriv(d, t) = -exec_deriv(d, t);
  } else if (taped(cx)) {
    const int rc = tape_record(cx, 1, t, -1.0, 0.0);
    if (rc != QVERR_OK) return rc;
  } else if (exec_taylor(cx)) {
    const int rc = executenlp_taylor_scale(cx->model, t, -1.0);
    if (rc != QVERR_OK) return rc;
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) exec_value(d, t) = -exec_value(d, t);
  if (with_interval(cx)) {
    const double lo = exec_lower(d, t);
    exec_lower(d, t) = -exec_upper(d, t);
    exec_upper(d, t) = -lo;
  }
  return QVERR_OK;
}

int executenlp_percent_step(ExecContext* cx) {
  if (cx->top < 0) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    for (int32_t k = exec_linear(d, t); k >= 0; k = d->chainNext.items[k])
      if (d->chainMark.items[k] < 1) d->chainCoef.items[k] /= kPercentDivisor;
    if (cx->quadTracking != 0 && tracking_live(cx))
      executenlp_quad_scale(d, exec_quad(d, t), kPercentFactor);
  } else if (forward(cx)) {
    exec_deriv(d, t) *= kPercentFactor;
  } else if (taped(cx)) {
    const int rc = tape_record(cx, 1, t, kPercentFactor, 0.0);
    if (rc != QVERR_OK) return rc;
  } else if (exec_taylor(cx)) {
    const int rc = executenlp_taylor_scale(cx->model, t, kPercentFactor);
    if (rc != QVERR_OK) return rc;
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) exec_value(d, t) /= kPercentDivisor;
  if (with_interval(cx)) {
    exec_lower(d, t) /= kPercentDivisor;
    exec_upper(d, t) /= kPercentDivisor;
  }
  return QVERR_OK;
}
