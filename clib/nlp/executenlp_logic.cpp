// Interpreter steps of the comparisons, the logical operators, the truth
// constants and the conditional value. A comparison or logical result is 1
// (true) or 0 (false); comparisons allow a relative tolerance in the 14th
// significant digit, and their derivatives are smooth slopes of width 0.05
// so that a row built from them keeps a useful gradient near the switch.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "clib/base/gop_params.h"
#include "interval.h"
#include "quorv.h"

namespace {

// Width of the smooth slopes, and its square.
constexpr double kWidth = 0.05;
// With a width of 0.05 this is 0.0025.
constexpr double kWidth2 = kWidth * kWidth;
// Factors of the comparison tolerance: the usual one, and the half used on
// the first operand of EP_EQUAL and of EP_GTOREQ.
constexpr double kTolFactor = 1.1;
constexpr double kHalfFactor = 0.5;
// Significant digits within which two values compare equal.
constexpr double kDigits = 14.0;
// The tolerance of the interval conditional without global parameters.
constexpr double kIfTolerance = 1e-30;

// An odd function of s: 0 at s = 0, extreme at a distance of one width, then fading quickly. The
// peak is exp(-0.5) / 0.05, about 12.13. The slopes of the comparisons and of the conditional are
// all built from it.
double gauss_slope(double s) { return (s / kWidth2) * std::exp(-(s * s) / (2.0 * kWidth2)); }

// Error counts of `right` added into `left`, string marks combined by the
// string rule of the opcode.
void combine(InstructionData* d, int32_t left, int32_t right, int32_t opcode) {
  exec_errors(d, left) += exec_errors(d, right);
  const int32_t a = exec_string(d, left);
  const int32_t b = exec_string(d, right);
  // A mark of -1 is sticky: once either operand has it, the rule is not consulted and the result
  // has it too.
  exec_string(d, left) = (a < 0 || b < 0) ? -1 : loadnlp_string_operand_rule(a, b, opcode);
}

// The entries handed to a step need not lie below top, so their numbers are included; otherwise a
// chain on a higher slot could be missed in the release.
int32_t highest_slot(const ExecContext* cx, int32_t a, int32_t b) {
  return std::max(cx->top, std::max(a, b));
}

void release_quadratic(ExecContext* cx, int32_t highest) {
  InstructionData* d = cx->data;
  executenlp_release_slot_chains(d->scratchInts[3].items, highest, &d->nodeFreeHead,
                                 d->chainNext.items, d->chainMark.items);
  cx->rowQuadratic = 0;
}

// The value and the two partials of a two-operand step at (a, b).
struct Switch {
  double value;
  double pa;
  double pb;
};

// For EP_OR and EP_AND an operand is true only when it is above 0, so -1 counts as false here,
// although EP_NOT and EP_IF take it as true. E is the size up to which the tolerance treats an
// operand as zero.
Switch evaluate_switch(int32_t opcode, double a, double b, double E) {
  Switch s{0.0, 0.0, 0.0};
  switch (opcode) {
    case EP_OR:
      s.value = (a > 0.0 || b > 0.0) ? 1.0 : 0.0;
      s.pa = 1.0;
      s.pb = 1.0;
      break;
    case EP_AND:
      s.value = (a > 0.0 && b > 0.0) ? 1.0 : 0.0;
      // Partials of the product a * b, the smooth counterpart of a conjunction; the disjunction
      // above uses those of a sum. The Taylor branch of switch_step follows the same pairing.
      s.pa = b;
      s.pb = a;
      break;
    case EP_GTHAN: {
      // The order is strict through the tolerance: a must exceed b by at least that much. With b =
      // 1 the margin is 1.1e-14, so equal operands give 0.
      s.value = a >= b + executenlp_compare_tol(b, kTolFactor, E) ? 1.0 : 0.0;
      const double g = executenlp_order_slope(a, b);
      // executenlp_order_slope is never positive, so this makes the partial of a non-negative:
      // raising a pushes "greater than" toward true. EP_LTHAN and EP_LTOREQ use the opposite
      // signs.
      s.pa = -g;
      s.pb = g;
      break;
    }
    case EP_LTHAN: {
      s.value = b >= a + executenlp_compare_tol(a, kTolFactor, E) ? 1.0 : 0.0;
      const double g = executenlp_order_slope(a, b);
      s.pa = g;
      s.pb = -g;
      break;
    }
    case EP_EQUAL: {
      // The two sides use different factors, so the order of operands matters close to a tie. With
      // a = 1 and b = 1 + 0.8e-14 the margin is 0.5e-14 and the result 0; with the operands
      // swapped it is 1.1e-14 and the result 1.
      const bool apart = a + executenlp_compare_tol(a, kHalfFactor, E) < b ||
                         b + executenlp_compare_tol(b, kTolFactor, E) < a;
      s.value = apart ? 0.0 : 1.0;
      const double h = executenlp_equal_slope(a, b);
      s.pa = -h;
      s.pb = h;
      break;
    }
    case EP_NOT_EQUAL: {
      // Uses the full factor on both sides, unlike EP_EQUAL, so close to a tie the result cannot
      // be derived as 1 minus that of EP_EQUAL.
      const bool apart = a + executenlp_compare_tol(a, kTolFactor, E) < b ||
                         b + executenlp_compare_tol(b, kTolFactor, E) < a;
      s.value = apart ? 1.0 : 0.0;
      const double g = gauss_slope(a - b);
      // When a is above b, moving it further up makes the operands more different, hence the
      // positive sign; EP_EQUAL has the reverse. At an exact tie both partials are 0.
      s.pa = g;
      s.pb = -g;
      break;
    }
    case EP_LTOREQ: {
      s.value = b + executenlp_compare_tol(b, kTolFactor, E) < a ? 0.0 : 1.0;
      const double g = executenlp_order_slope(a, b);
      s.pa = g;
      s.pb = -g;
      break;
    }
    case EP_GTOREQ: {
      s.value = a + executenlp_compare_tol(a, kHalfFactor, E) < b ? 0.0 : 1.0;
      const double g = executenlp_order_slope(a, b);
      s.pa = -g;
      s.pb = g;
      break;
    }
    default:
      break;
  }
  return s;
}

void switch_interval(int32_t opcode, double xl, double xu, double yl, double yu, double* lo,
                     double* hi) {
  switch (opcode) {
    case EP_OR: opm_interval_or2(xl, xu, yl, yu, lo, hi); break;
    case EP_AND: opm_interval_and2(xl, xu, yl, yu, lo, hi); break;
    case EP_GTHAN: opm_interval_gthan(xl, xu, yl, yu, lo, hi); break;
    case EP_LTHAN: opm_interval_lthan(xl, xu, yl, yu, lo, hi); break;
    case EP_EQUAL: opm_interval_equal(xl, xu, yl, yu, lo, hi); break;
    case EP_NOT_EQUAL: opm_interval_not_equal(xl, xu, yl, yu, lo, hi); break;
    case EP_LTOREQ: opm_interval_ltoreq(xl, xu, yl, yu, lo, hi); break;
    case EP_GTOREQ: opm_interval_gtoreq(xl, xu, yl, yu, lo, hi); break;
    default: break;
  }
}

// The step of a two-operand switch on entries left and right, into left.
int switch_step(ExecContext* cx, int32_t left, int32_t right, int32_t opcode) {
  if (cx->list > 1) return QVERR_INPUT;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    // Joins both operands' columns into the chain of left. The chain of right is then cut off, so
    // that the nodes have one owner and are not released twice.
    const int rc = executenlp_merge_nonlinear(EXEC_KIND_ANALYSIS, &cx->rowNonlinear,
                                              &cx->stepFlag, &exec_linear(d, left),
                                              &exec_linear(d, right), d);
    if (rc == 1) return QVERR_INTERNAL;
    if (rc != QVERR_OK) return rc;
    exec_linear(d, right) = -1;
    if (exec_linear(d, left) >= 0) {
      // A truth value of columns has no quadratic form, so the row loses its quadratic chains.
      if (cx->quadTracking != 0) release_quadratic(cx, highest_slot(cx, left, right));
      executenlp_add_unique(&d->opcodesInUse, opcode);
      exec_value(d, left) = 0.0;
      combine(d, left, right, opcode);
      return QVERR_OK;
    }
    // Two constants are folded as in the value kind.
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double a = exec_value(d, left);
    const double b = exec_value(d, right);
    const Switch s = evaluate_switch(opcode, a, b, exec_zero_tol(cx));
    if (exec_forward(cx)) {
      exec_deriv(d, left) = s.pa * exec_deriv(d, left) + s.pb * exec_deriv(d, right);
    } else if (exec_taped(cx)) {
      const double partials[2] = {s.pa, s.pb};
      // The operands are named by their tape references, since left and right may be any two
      // entries.
      const int32_t refs[2] = {exec_tape_ref(d, left), exec_tape_ref(d, right)};
      const int rc = executenlp_tape_record(cx, 2, partials, refs, left);
      if (rc != QVERR_OK) return rc;
    } else if (exec_taylor(cx)) {
      // The comparisons have tensor rules of their own; a disjunction
      // combines as a sum, a conjunction as a product. The value is the
      // step's truth value.
      const int32_t rule =
          opcode == EP_OR ? EP_PLUS : (opcode == EP_AND ? EP_MULTIPLY : opcode);
      const int rc = executenlp_taylor_binary(cx->model, left, right, rule);
      if (rc != QVERR_OK) return rc;
      // Needed because the sum or product rule stores its own value: two true operands of EP_OR
      // add up to 2, while the step's result is 1.
      d->derivStore.rows[left][1] = s.value;
    }
    exec_value(d, left) = s.value;
    combine(d, left, right, opcode);
  }
  if (exec_with_interval(cx)) {
    // These stay at 0 for an opcode that switch_interval has no kernel for, which then yields [0,
    // 0].
    double lo = 0.0;
    double hi = 0.0;
    switch_interval(opcode, exec_lower(d, left), exec_upper(d, left), exec_lower(d, right),
                    exec_upper(d, right), &lo, &hi);
    exec_lower(d, left) = lo;
    exec_upper(d, left) = hi;
  }
  return QVERR_OK;
}

}  // namespace

// Margin of k units in the 14th digit, scaled by the decimal exponent of v. For v = 1234.5 the
// exponent is 3 and k = 1.1 gives 1.1e-11. The exponent is cut toward zero, so 0.05 has -1, not
// -2, and gives 1.1e-15. A v within zeroTol keeps exponent 0, which also avoids the logarithm of
// 0.
double executenlp_compare_tol(double v, double k, double zeroTol) {
  double e = 0.0;
  if (std::fabs(v) > zeroTol) std::modf(std::log10(std::fabs(v)), &e);
  return k * std::pow(10.0, e - kDigits);
}

// Shifting the distance by one width moves the peak of gauss_slope onto the tie, where it would
// otherwise be 0. The result is about -12.13 at a = b and about -5.41 at a distance of 0.05, the
// same on either side.
double executenlp_order_slope(double a, double b) {
  return -gauss_slope(std::fabs(a - b) + kWidth);
}

double executenlp_equal_slope(double a, double b) { return gauss_slope(a - b); }

// Change of the result when the condition moves, centred on 0.5, halfway between false and true.
// At u = 0.5 it is about 12.13 * (a - b); at u = 0 or 1 it is practically nothing, and with equal
// branches it is 0.
double executenlp_if_slope(double u, double a, double b) {
  return (a - b) * gauss_slope(std::fabs(u - 0.5) + kWidth);
}

// This and the next four functions let a caller name the two entries itself. The result replaces
// left, and top stays where it was.
int executenlp_or_step(ExecContext* cx, int32_t left, int32_t right) {
  return switch_step(cx, left, right, EP_OR);
}
int executenlp_and_step(ExecContext* cx, int32_t left, int32_t right) {
  return switch_step(cx, left, right, EP_AND);
}
int executenlp_gthan_step(ExecContext* cx, int32_t left, int32_t right) {
  return switch_step(cx, left, right, EP_GTHAN);
}
int executenlp_lthan_step(ExecContext* cx, int32_t left, int32_t right) {
  return switch_step(cx, left, right, EP_LTHAN);
}
int executenlp_equal_step(ExecContext* cx, int32_t left, int32_t right) {
  return switch_step(cx, left, right, EP_EQUAL);
}

// The result replaces the condition's entry. In the analysis a condition depending on columns
// makes everything nonlinear, while a constant one passes the selected branch through, so a linear
// branch stays linear.
int executenlp_if_step(ExecContext* cx, int32_t cond, int32_t then, int32_t otherwise) {
  if (cx->list > 1) return QVERR_INPUT;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (exec_linear(d, cond) >= 0) {
      // A condition that depends on a column: the result depends nonlinearly
      // on every column of the three operands.
      for (int32_t branch : {then, otherwise}) {
        const int rc = executenlp_merge_nonlinear(EXEC_KIND_ANALYSIS, &cx->rowNonlinear,
                                                  &cx->stepFlag, &exec_linear(d, cond),
                                                  &exec_linear(d, branch), d);
        if (rc == 1) return QVERR_INTERNAL;
        if (rc != QVERR_OK) return rc;
        // The branch's nodes now belong to the condition's chain, so the branch must not refer to
        // them any more.
        exec_linear(d, branch) = -1;
      }
      if (cx->quadTracking != 0) {
        if (cx->rowQuadratic == 1)
          release_quadratic(cx, std::max(highest_slot(cx, cond, then), otherwise));
        cx->rowQuadratic = 0;
      }
      executenlp_add_unique(&d->opcodesInUse, EP_IF);
      exec_value(d, cond) = 0.0;
      const int32_t ea = exec_errors(d, then);
      const int32_t eb = exec_errors(d, otherwise);
      // Which branch will be taken is not known yet, so their errors count only when both have
      // some. An error in a single branch may never be met.
      if (ea != 0 && eb != 0) exec_errors(d, cond) += ea + eb;
      const int32_t su = exec_string(d, cond);
      const int32_t sa = exec_string(d, then);
      const int32_t sb = exec_string(d, otherwise);
      // The result gets a definite mark only when the condition's mark is 0 and both branches
      // agree on 0 or on 1; any other mix gives -1.
      int32_t mark = -1;
      if (su == 0 && sa == 0 && sb == 0) mark = 0;
      if (su == 0 && sa == 1 && sb == 1) mark = 1;
      exec_string(d, cond) = mark;
      return QVERR_OK;
    }
    // A constant condition passes on the chains of the branch it selects;
    // the other branch's chains are given back to the pool.
    const bool first = exec_value(d, cond) != 0.0;
    const int32_t chosen = first ? then : otherwise;
    const int32_t dropped = first ? otherwise : then;
    executenlp_release_chain(exec_linear(d, dropped), &d->nodeFreeHead, d->chainNext.items);
    exec_linear(d, dropped) = -1;
    // A move, not a copy: the condition has no linear chain at this point, and the chosen branch
    // gives its reference up in the next statement.
    exec_linear(d, cond) = exec_linear(d, chosen);
    exec_linear(d, chosen) = -1;
    if (cx->quadTracking != 0) {
      executenlp_release_quad_chain(d, exec_quad(d, dropped));
      exec_quad(d, dropped) = -1;
      // The condition's own quadratic chain goes back to the pool before its reference is
      // overwritten; otherwise its nodes would be lost.
      executenlp_release_quad_chain(d, exec_quad(d, cond));
      exec_quad(d, cond) = exec_quad(d, chosen);
      exec_quad(d, chosen) = -1;
    }
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double u = exec_value(d, cond);
    const double a = exec_value(d, then);
    const double b = exec_value(d, otherwise);
    if (exec_taylor(cx)) {
      const int rc = executenlp_taylor_if(cx->model, cond, then, otherwise);
      if (rc != QVERR_OK) return rc;
    }
    if (cx->kind == EXEC_KIND_DERIV) {
      // Blends the branches by the condition and adds the effect of the condition itself. At u = 1
      // the first branch has weight 1 and the second 0; at u = 0 it is the reverse. The tape
      // branch records the same three factors.
      const double k = executenlp_if_slope(u, a, b);
      if (exec_forward(cx)) {
        exec_deriv(d, cond) =
            u * exec_deriv(d, then) + (1.0 - u) * exec_deriv(d, otherwise) + k * exec_deriv(d, cond);
      } else {
        const double partials[3] = {k, u, 1.0 - u};
        const int32_t refs[3] = {exec_tape_ref(d, cond), exec_tape_ref(d, then),
                                 exec_tape_ref(d, otherwise)};
        const int rc = executenlp_tape_record(cx, 3, partials, refs, cond);
        if (rc != QVERR_OK) return rc;
      }
    }
    // Any non-zero condition, also a negative one, selects the first branch.
    const int32_t chosen = u == 0.0 ? otherwise : then;
    const int32_t condMark = exec_string(d, cond);
    exec_value(d, cond) = exec_value(d, chosen);
    // Only the chosen branch's errors are added, since at a point the other one plays no part.
    exec_errors(d, cond) += exec_errors(d, chosen);
    exec_string(d, cond) = condMark == 0 ? exec_string(d, chosen) : -1;
  }
  if (exec_with_interval(cx)) {
    // The kernel takes the tolerance by address, so it needs a local variable in either case.
    const double tol = cx->model->GOPPam != nullptr ? cx->model->GOPPam->deltaTol : kIfTolerance;
    double lo = 0.0;
    double hi = 0.0;
    opm_interval_if(&tol, exec_lower(d, cond), exec_upper(d, cond), exec_lower(d, then),
                    exec_upper(d, then), exec_lower(d, otherwise), exec_upper(d, otherwise), &lo,
                    &hi);
    exec_lower(d, cond) = lo;
    exec_upper(d, cond) = hi;
  }
  return QVERR_OK;
}

// Takes its operands from the top of the stack. top is lowered only after the step, so that the
// operands still count as live while chains are released, and it is lowered on an error code as
// well.
int executenlp_logic_op_step(ExecContext* cx, int32_t opcode) {
  if (opcode == EP_IF) {
    if (cx->top < 2) return QVERR_INSTRUCT_SYNTAX;
    const int32_t t = cx->top - 2;
    const int rc = executenlp_if_step(cx, t, t + 1, t + 2);
    cx->top = t;
    return rc;
  }
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top - 1;
  const int rc = switch_step(cx, t, t + 1, opcode);
  cx->top = t;
  return rc;
}

int executenlp_inline_compare_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  // top drops before the work here. An operand with columns goes to executenlp_nonlinear_binary,
  // so in the analysis switch_step is reached only with two constants.
  const int32_t t = --cx->top;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS &&
      (exec_linear(d, t) >= 0 || exec_linear(d, t + 1) >= 0))
    return executenlp_nonlinear_binary(cx, t, opcode);
  return switch_step(cx, t, t + 1, opcode);
}

// The result is a step function, so its derivative is 0 in every mode: stored directly, recorded
// on the tape with factor 0, or cleared in the Taylor tensors. A constant operand in the analysis
// is folded by the same code.
int executenlp_not_step(ExecContext* cx) {
  if (cx->top < 0) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS && executenlp_nonlinear_unary(cx, t, EP_NOT)) {
    exec_errors(d, t) = 0;
    return QVERR_OK;
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    if (exec_forward(cx)) {
      exec_deriv(d, t) = 0.0;
    } else if (exec_taped(cx)) {
      const int rc = devhescal_tape_push_op(cx->model, 1, t, &cx->tapeCounter, 0.0, 0.0);
      if (rc != QVERR_OK) return rc;
    } else if (exec_taylor(cx)) {
      const int rc = executenlp_taylor_clear(cx->model, t, -1);
      if (rc != QVERR_OK) return rc;
    }
    // Only an exact 0 is false.
    exec_value(d, t) = exec_value(d, t) == 0.0 ? 1.0 : 0.0;
  }
  if (exec_with_interval(cx))
    opm_interval_not(exec_lower(d, t), exec_upper(d, t), &exec_lower(d, t), &exec_upper(d, t));
  return QVERR_OK;
}

// Pushes 1 for EP_TRUE and 0 for any other opcode. It goes through the same routine as a number,
// so that stack, instruction position and interval are handled there for each kind.
int executenlp_truth_step(ExecContext* cx, int32_t opcode) {
  double v = opcode == EP_TRUE ? 1.0 : 0.0;
  return executenlp_push_number(cx->model, 1, cx->list, &cx->top, &cx->ip, &v, cx->kind,
                                cx->interval, cx->submode);
}
