// Interpreter steps of the elementary functions: absolute value, roots,
// square, logarithms, exponential, trigonometric and hyperbolic functions
// and their inverses (one operand), and the arc tangent of a point, the
// logarithm to a base, the remainder and the truncation (two operands).
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "clib/base/gop_params.h"
#include "interval.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Natural logarithm of 10. It turns a derivative taken with std::log into one for base 10: d/da
// log10(a) = 1 / (a * ln 10), so at a = 2 the factor is about 0.217.
constexpr double kLn10 = 2.302585092994046;
// Beyond this argument exp() leaves the doubles.
constexpr double kExpLimit = 709.782712893384;
// Digits EP_TRUNC keeps at most, either side of the point.
constexpr double kTruncDigits = 14.0;
// The floors of the reduced clamp of the logarithms under the global mode
// -2: log10 and ln of 9.999999999999999e-31.
constexpr double kLogFloor = -30.0;
constexpr double kLnFloor = -69.07755278982137;

// What a one-operand function gives at a point.
struct UnaryResult {
  double value;
  double factor;   // derivative factor f'
  bool domain;     // outside the domain: value B, factor B, error count 1
  bool singular;   // at a singular point: factor S, no error
  bool overflow;   // EP_EXP above its limit: the largest double, error count 1
};

UnaryResult evaluate_unary(int32_t opcode, double a, double B) {
  UnaryResult r{0.0, 0.0, false, false, false};
  switch (opcode) {
    case EP_ABS:
      r.value = std::fabs(a);
      // The kink at 0 gets the slope 0, midway between the slopes -1 and 1 on its two sides, and
      // is not flagged as singular.
      r.factor = a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0);
      break;
    case EP_SQRT:
      if (a < 0.0) {
        r.domain = true;
      } else {
        r.value = std::sqrt(a);
        // The slope 1 / (2 * sqrt(a)) has no finite value at 0, so the point is flagged instead of
        // divided. The factor then stays 0 until the caller puts its own slope in. At a = 4 the
        // value is 2 and the factor 0.25.
        if (r.value == 0.0)
          r.singular = true;
        else
          r.factor = 1.0 / (2.0 * r.value);
      }
      break;
    case EP_SQR:
      r.value = a * a;
      r.factor = 2.0 * a;
      break;
    case EP_LOG:
    case EP_LN:
      if (a < 0.0) {
        r.domain = true;
      } else if (a == 0.0) {
        // The logarithm falls without bound toward 0, so the value there is the large negative -B.
        // Unlike a negative operand, this point counts as singular and raises no error.
        r.value = -B;
        r.singular = true;
      } else {
        r.value = opcode == EP_LOG ? std::log10(a) : std::log(a);
        r.factor = opcode == EP_LOG ? 1.0 / (a * kLn10) : 1.0 / a;
      }
      break;
    case EP_LOGX:
    case EP_LNX:
      if (a < 0.0) {
        r.domain = true;
      } else if (a == 0.0) {
        // a * log(a) tends to 0 as a goes to 0, so the value is exact in the limit although
        // std::log(0) would give 0 * -inf, which is NaN. Only the slope has no limit.
        r.value = 0.0;
        r.singular = true;
      } else {
        const double l = std::log(a);
        r.value = opcode == EP_LOGX ? a * std::log10(a) : a * l;
        // Product rule: (a * ln a)' = ln a + 1, and the base 10 form is the same divided by ln 10.
        // At a = 1 the factors are 1 for EP_LNX and about 0.434 for EP_LOGX.
        r.factor = opcode == EP_LOGX ? (l + 1.0) / kLn10 : 1.0 + l;
      }
      break;
    case EP_SIN:
      r.value = std::sin(a);
      r.factor = std::cos(a);
      break;
    case EP_COS:
      r.value = std::cos(a);
      r.factor = -std::sin(a);
      break;
    case EP_TAN: {
      r.value = std::tan(a);
      const double c = std::cos(a);
      r.factor = 1.0 / (c * c);
      break;
    }
    case EP_ATAN:
      r.value = std::atan(a);
      r.factor = 1.0 / (1.0 + a * a);
      break;
    case EP_ASIN:
    case EP_ACOS:
      if (a < -1.0 || a > 1.0) {
        r.domain = true;
      } else {
        r.value = opcode == EP_ASIN ? std::asin(a) : std::acos(a);
        const double f = 1.0 / std::sqrt(1.0 - a * a);
        r.factor = opcode == EP_ASIN ? f : -f;
      }
      break;
    case EP_SINH:
      r.value = std::sinh(a);
      r.factor = std::cosh(a);
      break;
    case EP_COSH:
      r.value = std::cosh(a);
      r.factor = std::sinh(a);
      break;
    case EP_TANH: {
      const double s = std::sinh(a);
      const double c = std::cosh(a);
      // sinh / cosh is inf / inf once cosh overflows; the quotient is then
      // +-1 to double precision.
      r.value = std::isfinite(c) ? s / c : std::tanh(a);
      // Once cosh overflows this is 1 / inf = 0, which is the right limit for the flat ends of the
      // curve.
      r.factor = 1.0 / (c * c);
      break;
    }
    case EP_ASINH:
      r.value = opm_asinh(a);
      r.factor = 1.0 / std::sqrt(a * a + 1.0);
      break;
    case EP_ACOSH:
      if (a < 1.0) {
        r.domain = true;
      } else {
        r.value = opm_acosh(a);
        // At exactly 1 the formula would divide by zero, so the slope becomes B. The point still
        // belongs to the domain and raises no error.
        r.factor = a > 1.0 ? 1.0 / std::sqrt(a * a - 1.0) : B;
      }
      break;
    case EP_ATANH:
      if (a < -1.0 || a > 1.0) {
        r.domain = true;
      } else {
        r.value = opm_atanh(a);
        r.factor = (a > -1.0 && a < 1.0) ? 1.0 / (1.0 - a * a) : B;
      }
      break;
    case EP_EXP:
      // A NaN operand fails this comparison too and so takes the overflow branch.
      if (a <= kExpLimit) {
        r.value = std::exp(a);
      } else {
        r.value = DBL_MAX;
        r.overflow = true;
      }
      // The exponential is its own derivative, so after an overflow the factor is DBL_MAX as well.
      r.factor = r.value;
      break;
    default:
      break;
  }
  // Runs after the switch so that the cases only need to set the flag. Whatever they left in value
  // and factor is replaced.
  if (r.domain) {
    r.value = B;
    r.factor = B;
  }
  return r;
}

// The interval kernel of a one-operand function, in place on entry t.
void unary_interval(ExecContext* cx, int32_t opcode, int32_t t) {
  InstructionData* d = cx->data;
  double& lo = exec_lower(d, t);
  double& hi = exec_upper(d, t);
  // lo and hi refer to the stack entry itself and the kernels write through them, so the operand's
  // ends are copied first. The clamp further down also needs the operand's old upper end b.
  const double a = lo;
  const double b = hi;
  switch (opcode) {
    case EP_ABS: opm_interval_abs(a, b, &lo, &hi); break;
    case EP_SQRT: opm_interval_sqrt(a, b, &lo, &hi); break;
    case EP_SQR: opm_interval_sqr(a, b, &lo, &hi); break;
    case EP_LOG: opm_interval_log(a, b, &lo, &hi); break;
    case EP_LN: opm_interval_ln(a, b, &lo, &hi); break;
    case EP_LOGX: opm_interval_logx(a, b, &lo, &hi); break;
    case EP_LNX: opm_interval_lnx(a, b, &lo, &hi); break;
    case EP_SIN: opm_interval_sin(a, b, &lo, &hi); break;
    case EP_COS: opm_interval_cos(a, b, &lo, &hi); break;
    case EP_TAN: opm_interval_tan(a, b, &lo, &hi); break;
    case EP_ATAN: opm_interval_atan(a, b, &lo, &hi); break;
    case EP_ASIN: opm_interval_asin(a, b, &lo, &hi); break;
    case EP_ACOS: opm_interval_acos(a, b, &lo, &hi); break;
    case EP_SINH: opm_interval_sinh(a, b, &lo, &hi); break;
    case EP_COSH: opm_interval_cosh(a, b, &lo, &hi); break;
    case EP_TANH: opm_interval_tanh(a, b, &lo, &hi); break;
    case EP_ASINH: opm_interval_asinh(a, b, &lo, &hi); break;
    case EP_ACOSH: opm_interval_acosh(a, b, &lo, &hi); break;
    case EP_ATANH: opm_interval_atanh(a, b, &lo, &hi); break;
    case EP_EXP: opm_interval_exp(a, b, &lo, &hi); break;
    default: break;
  }
  // Only the root and the two plain logarithms have their result clamped; for the other opcodes
  // the kernel's interval is final.
  if (opcode != EP_SQRT && opcode != EP_LOG && opcode != EP_LN) return;
  const int32_t mode = cx->model->GOPPam != nullptr ? cx->model->GOPPam->opt_model_mode : 0;
  if (mode == EXEC_CLAMP_MODE) {
    // The test is on the operand, not on the result: the root or logarithm of the infinity number
    // would look like an ordinary finite bound, so an unbounded operand has to make the result
    // unbounded explicitly.
    if (b >= MODEL_NUMBER_INFINITY) hi = MODEL_NUMBER_INFINITY;
    executenlp_infinity_clamp(&lo, &hi);
  } else if (mode == -EXEC_CLAMP_MODE && opcode != EP_SQRT) {
    if (lo >= MODEL_NUMBER_INFINITY) {
      lo = MODEL_NUMBER_INFINITY;
      hi = MODEL_NUMBER_INFINITY;
    }
    if (hi >= MODEL_NUMBER_INFINITY) hi = MODEL_NUMBER_INFINITY;
    // The floor must match the base of the logarithm. For EP_LN, [-100, -80] lies wholly below the
    // floor and collapses to the point -69.08, while [-100, 2] only has its lower end raised and
    // becomes [-69.08, 2].
    const double floor = opcode == EP_LOG ? kLogFloor : kLnFloor;
    if (hi <= floor) {
      lo = floor;
      hi = floor;
    }
    if (lo <= floor) lo = floor;
  }
}

// The analysis of EP_SQR on entry t: a square of a linear form keeps the
// row quadratic.
int sqr_analysis(ExecContext* cx, int32_t t) {
  InstructionData* d = cx->data;
  // Must be read before executenlp_mark_nonlinear below, which is handed the address of
  // rowNonlinear.
  const bool wasLinear = cx->rowNonlinear == 0;
  const int32_t chain = exec_linear(d, t);
  // The form is taken before the columns are marked: a marked node no
  // longer counts as an affine term.
  if (cx->quadTracking != 0) {
    // The chain is multiplied by itself, with the entry's value as the constant part on both
    // sides. For x + 3 the chain holds x and the value 3, and the product stands for x*x + 6x + 9.
    // An entry that already has a quadratic chain is refused, as its square would be of degree
    // four.
    if (chain >= 0 && (wasLinear || cx->rowQuadratic != 0) && exec_quad(d, t) < 0) {
      const int rc = executenlp_quad_product(d, chain, chain, exec_value(d, t),
                                             exec_value(d, t), &exec_quad(d, t));
      if (rc != QVERR_OK) return rc;
      cx->rowQuadratic = 1;
    } else if (cx->rowQuadratic != 0) {
      // With a chain present and the row still quadratic, this branch is reached only when the
      // entry already has a quadratic chain. The row then stops being quadratic and the chains of
      // the slots up to t go back to the pool.
      cx->rowQuadratic = 0;
      executenlp_release_slot_chains(d->scratchInts[3].items, t, &d->nodeFreeHead,
                                     d->chainNext.items, d->chainMark.items);
    }
  }
  executenlp_mark_nonlinear(0, &cx->rowNonlinear, chain, d->chainMark.items,
                            d->chainNext.items);
  executenlp_add_unique(&d->opcodesInUse, EP_SQR);
  // Comes after the product, which still needs the constant part stored here.
  exec_value(d, t) = 0.0;
  return QVERR_OK;
}

// The integer part toward zero (the remainder's quotient).
double int_part(double v) {
  // std::modf drops the fraction, so -3.7 gives -3 where a floor would give -4. This is what gives
  // the remainder the sign of its dividend.
  double ip = 0.0;
  std::modf(v, &ip);
  return ip;
}

}  // namespace

// Analysis of a function that destroys linearity. True means the entry was handled as depending on
// columns; false means that it has no chain, is a constant, and has to be folded by the caller.
// The operator EP_NOT uses it as well.
bool executenlp_nonlinear_unary(ExecContext* cx, int32_t t, int32_t opcode) {
  InstructionData* d = cx->data;
  const int32_t chain = exec_linear(d, t);
  executenlp_mark_nonlinear(0, &cx->rowNonlinear, chain, d->chainMark.items,
                            d->chainNext.items);
  if (chain < 0) return false;
  // A general function of a column cannot be written as a quadratic form, so the whole row gives
  // up its quadratic chains, counted from the higher of top and t so that none is left behind.
  if (cx->quadTracking != 0 && cx->rowQuadratic != 0) {
    cx->rowQuadratic = 0;
    executenlp_release_slot_chains(d->scratchInts[3].items, cx->top > t ? cx->top : t,
                                   &d->nodeFreeHead, d->chainNext.items, d->chainMark.items);
  }
  executenlp_add_unique(&d->opcodesInUse, opcode);
  exec_value(d, t) = 0.0;
  return true;
}

// Gives value and factor only at an ordinary point. On false the two outputs are untouched, so a
// caller must not read them.
bool executenlp_unary_regular(int32_t opcode, double a, double large, double* value,
                              double* factor) {
  if (!executenlp_unary_opcode(opcode)) return false;
  const UnaryResult r = evaluate_unary(opcode, a, large);
  // The size test is written negated so that a NaN factor fails it too. It also turns away EP_ASIN
  // and EP_ACOS at -1 and 1, where the factor is infinite, and the ends of EP_ACOSH, where it
  // equals large.
  if (r.domain || r.singular || r.overflow || !(std::fabs(r.factor) < large)) return false;
  *value = r.value;
  *factor = r.factor;
  return true;
}

// Works in place on the top entry, so the stack height does not change. Analysis returns early for
// an operand that depends on columns; a constant one runs through the same evaluation as the later
// kinds.
int executenlp_unary_elem_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 0) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top;
  InstructionData* d = cx->data;

  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (opcode == EP_SQR && exec_linear(d, t) >= 0) return sqr_analysis(cx, t);
    if (executenlp_nonlinear_unary(cx, t, opcode)) return QVERR_OK;
    // A constant operand: folded as in the value kind.
  }

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double B = exec_large(cx);
    const UnaryResult r = evaluate_unary(opcode, exec_value(d, t), B);
    // At a singular point evaluate_unary leaves the factor at 0, which would hide the operand's
    // influence, so the slope from exec_singular_slope is used instead.
    const double factor = r.singular ? exec_singular_slope(cx) : r.factor;
    if (exec_forward(cx)) {
      const double dv = exec_deriv(d, t) * factor;
      exec_deriv(d, t) = dv;
      // Catches infinity and NaN in one test. The value can be finite while the chain rule
      // overflows: at a = 709 the value is about 8.2e307, and an inner derivative of 3 takes the
      // product past DBL_MAX.
      if (opcode == EP_EXP && !(std::fabs(dv) <= DBL_MAX)) exec_errors(d, t) = 1;
    } else if (exec_taped(cx)) {
      const int rc = devhescal_tape_push_op(cx->model, 1, t, &cx->tapeCounter, factor, 0.0);
      if (rc != QVERR_OK) return rc;
    } else if (exec_taylor(cx)) {
      // Outside the domain and at a singular point the result has no
      // derivatives.
      const int rc = r.domain || r.singular ? executenlp_taylor_clear(cx->model, t, -1)
                                            : executenlp_taylor_unary(cx->model, t, opcode);
      if (rc != QVERR_OK) return rc;
    }
    exec_value(d, t) = r.value;
    // Assigns 1 rather than adding, so the count does not grow with errors already on the operand.
    if (r.domain || r.overflow) exec_errors(d, t) = 1;
    // An exponential that leaves the doubles in the analysis stops the
    // evaluation once this step is done.
    if (r.overflow && cx->kind == EXEC_KIND_ANALYSIS) cx->pendingCode = DOMAIN_ERROR;
  }
  if (exec_with_interval(cx)) unary_interval(cx, opcode, t);
  return QVERR_OK;
}

// Pops one entry: the left operand sits at t and receives the result, while the right one is above
// the new top but still readable at t + 1.
int executenlp_binary_elem_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  InstructionData* d = cx->data;

  if (cx->kind == EXEC_KIND_ANALYSIS &&
      (exec_linear(d, t) >= 0 || exec_linear(d, t + 1) >= 0))
    return executenlp_nonlinear_binary(cx, t, opcode);

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double B = exec_large(cx);
    const double E = exec_zero_tol(cx);
    const double a = exec_value(d, t);
    const double b = exec_value(d, t + 1);
    double value = 0.0;
    double pa = 0.0;
    double pb = 0.0;
    bool domain = false;
    bool keepMark = false;  // a domain error of EP_LOGB keeps the first mark
    switch (opcode) {
      case EP_ATAN2: {
        const double r2 = a * a + b * b;
        if (a == 0.0 && b == 0.0) {
          domain = true;
        } else {
          // The first operand is the horizontal coordinate and the second the vertical one, the
          // reverse of the argument order of std::atan2. At a = 1, b = 1 the value is pi/4 with
          // partials -0.5 and 0.5.
          value = std::atan2(b, a);
          pa = -b / r2;
          pb = a / r2;
        }
        break;
      }
      case EP_LOGB:
        // Base 1 is excluded because its logarithm is 0 and would be the divisor. For a = 8, b = 2
        // the value is 3, with partials of about 0.18 and -2.16.
        if (a <= 0.0 || b <= 0.0 || b == 1.0) {
          domain = true;
          keepMark = true;
        } else {
          const double la = std::log(a);
          const double lb = std::log(b);
          value = la / lb;
          pa = 1.0 / (a * lb);
          pb = -la / (b * lb * lb);
        }
        break;
      case EP_MOD:
        if (std::fabs(b) < E) {
          domain = true;
        } else {
          // The quotient is held constant for the partials, which is true between its jumps. For
          // 7.5 and 2 it is 3, the remainder 1.5 and the partials 1 and -3; for -7 and 3 the
          // remainder is -1.
          const double q = int_part(a / b);
          value = a - q * b;
          pa = 1.0;
          pb = -q;
        }
        break;
      case EP_TRUNC: {
        // Limits the digit count before it becomes an exponent. A negative count works to the left
        // of the point: with -2, 1234 is scaled to 12.34, cut to 12 and scaled back to 1200.
        double n = b < -kTruncDigits ? -kTruncDigits : (b > kTruncDigits ? kTruncDigits : b);
        opm_floor_tol(&n, &d->linConstants, &n, nullptr);
        const double p = std::pow(10.0, n);
        const double scaled = a * p;
        double whole = 0.0;
        opm_floor_tol(&scaled, &d->linConstants, &whole, nullptr);
        value = whole / p;
        pa = 1.0;
        // Follows from treating the cut number as if it moved along with the scaled one, in line
        // with the partial of 1 for a. For a = 3.14159 and two digits the value is 3.14 and this
        // partial about 0.0037.
        pb = (a - value) * kLn10;
        break;
      }
      default:
        break;
    }
    if (domain) {
      value = B;
      pa = B;
      pb = B;
    }
    if (exec_forward(cx)) {
      // Outside the domain B is stored directly: combining two partials of B with the operands'
      // derivatives could cancel to 0 or overflow.
      exec_deriv(d, t) = domain ? B : pa * exec_deriv(d, t) + pb * exec_deriv(d, t + 1);
    } else if (exec_taped(cx)) {
      const int rc = devhescal_tape_push_op(cx->model, 2, t, &cx->tapeCounter, pa, pb);
      if (rc != QVERR_OK) return rc;
    } else if (exec_taylor(cx)) {
      // EP_MOD and EP_TRUNC come here only through their partials.
      const int rc = domain ? executenlp_taylor_clear(cx->model, t, t + 1)
                            : executenlp_taylor_binary(cx->model, t, t + 1, opcode);
      if (rc != QVERR_OK) return rc;
    }
    exec_value(d, t) = value;
    // Saved before executenlp_combine_counts works on entry t, so that the failed logarithm can
    // put it back.
    const int32_t mark = exec_string(d, t);
    executenlp_combine_counts(d, t, opcode);
    if (domain) {
      // Has to follow the combining call, so that a domain error leaves a count of exactly 1
      // whatever the operands brought along.
      exec_errors(d, t) = 1;
      if (keepMark) exec_string(d, t) = mark;
    }
  }

  if (exec_with_interval(cx)) {
    double& lo = exec_lower(d, t);
    double& hi = exec_upper(d, t);
    // The operand's ends are copied because the kernels write their result into the same entry
    // through lo and hi.
    const double xl = lo;
    const double xu = hi;
    const double yl = exec_lower(d, t + 1);
    const double yu = exec_upper(d, t + 1);
    switch (opcode) {
      case EP_ATAN2: opm_interval_atan2(xl, xu, yl, yu, &lo, &hi); break;
      case EP_LOGB: opm_interval_logb(xl, xu, yl, yu, &lo, &hi); break;
      case EP_MOD: opm_interval_mod(xl, xu, yl, yu, &lo, &hi); break;
      case EP_TRUNC: opm_interval_trunc(xl, xu, yl, yu, &lo, &hi); break;
      default: break;
    }
  }
  return QVERR_OK;
}
