// deriv_unary_op: the derivative tensors of the twenty one-operand functions
// of the instruction lists, by the chain rule over the slot's own chain.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "dstore_view.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Divisor that turns natural logarithms into base ten; it stays in the derivatives too, as d/dx
// log10(x) = 1 / (x ln 10).
const double kLn10 = std::log(10.0);

struct UnaryFactors {
  double value, f1, f2, f3;
};

// Value and the first three derivatives at x; false for an opcode that is
// not a one-operand function.
bool unary_factors(int32_t opcode, double x, UnaryFactors* r) {
  // The result reports only whether the opcode is known. No case tests the domain of x, so EP_LN
  // at 0 still returns true, with an infinite value and derivatives.
  switch (opcode) {
    // The kink at 0 gets slope 0, the midpoint of -1 and 1.
    case EP_ABS:
      *r = {std::fabs(x), x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0), 0.0, 0.0};
      return true;
    // At x = 4: s = 2, f1 = 1/4, f2 = -1/32, f3 = 3/256.
    case EP_SQRT: {
      const double s = std::sqrt(x);
      *r = {s, 1.0 / (2.0 * s), -1.0 / (4.0 * std::pow(x, 1.5)), 3.0 / (8.0 * std::pow(x, 2.5))};
      return true;
    }
    case EP_LOG:
      *r = {std::log(x) / kLn10, 1.0 / (x * kLn10), -1.0 / (x * x * kLn10),
            2.0 / (x * x * x * kLn10)};
      return true;
    case EP_LN:
      *r = {std::log(x), 1.0 / x, -1.0 / (x * x), 2.0 / (x * x * x)};
      return true;
    case EP_SIN:
      *r = {std::sin(x), std::cos(x), -std::sin(x), -std::cos(x)};
      return true;
    case EP_COS:
      *r = {std::cos(x), -std::sin(x), -std::cos(x), std::sin(x)};
      return true;
    // With s = 1 + t^2 the slope, s' = 2 t s, so the higher derivatives need only t and no further
    // trigonometric call.
    case EP_TAN: {
      const double t = std::tan(x);
      const double s = 1.0 + t * t;
      *r = {t, s, 2.0 * t * s, 2.0 * s * (1.0 + 3.0 * t * t)};
      return true;
    }
    case EP_ATAN: {
      const double q = 1.0 + x * x;
      *r = {std::atan(x), 1.0 / q, -2.0 * x / (q * q), (6.0 * x * x - 2.0) / (q * q * q)};
      return true;
    }
    case EP_ASIN: {
      const double q = 1.0 - x * x;
      *r = {std::asin(x), std::pow(q, -0.5), x * std::pow(q, -1.5),
            (1.0 + 2.0 * x * x) * std::pow(q, -2.5)};
      return true;
    }
    case EP_ACOS: {
      const double q = 1.0 - x * x;
      *r = {std::acos(x), -std::pow(q, -0.5), -x * std::pow(q, -1.5),
            -(1.0 + 2.0 * x * x) * std::pow(q, -2.5)};
      return true;
    }
    case EP_EXP: {
      const double e = std::exp(x);
      *r = {e, e, e, e};
      return true;
    }
    case EP_SQR:
      *r = {x * x, 2.0 * x, 2.0, 0.0};
      return true;
    case EP_SINH:
      *r = {std::sinh(x), std::cosh(x), std::sinh(x), std::cosh(x)};
      return true;
    case EP_COSH:
      *r = {std::cosh(x), std::sinh(x), std::cosh(x), std::sinh(x)};
      return true;
    // The slope s = 1 - t^2 has s' = -2 t s; differentiating once more gives s (6 t^2 - 2).
    case EP_TANH: {
      const double t = std::tanh(x);
      const double s = 1.0 - t * t;
      *r = {t, s, -2.0 * t * s, s * (6.0 * t * t - 2.0)};
      return true;
    }
    case EP_ASINH: {
      const double q = 1.0 + x * x;
      *r = {opm_asinh(x), std::pow(q, -0.5), -x * std::pow(q, -1.5),
            (2.0 * x * x - 1.0) * std::pow(q, -2.5)};
      return true;
    }
    case EP_ACOSH: {
      const double q = x * x - 1.0;
      *r = {opm_acosh(x), std::pow(q, -0.5), -x * std::pow(q, -1.5),
            (2.0 * x * x + 1.0) * std::pow(q, -2.5)};
      return true;
    }
    case EP_ATANH: {
      const double q = 1.0 - x * x;
      *r = {opm_atanh(x), 1.0 / q, 2.0 * x / (q * q), (2.0 + 6.0 * x * x) / (q * q * q)};
      return true;
    }
    case EP_LOGX:
      *r = {x * std::log(x) / kLn10, std::log(x) / kLn10 + 1.0 / kLn10, 1.0 / (x * kLn10),
            -1.0 / (x * x * kLn10)};
      return true;
    case EP_LNX:
      *r = {x * std::log(x), std::log(x) + 1.0, 1.0 / x, -1.0 / (x * x)};
      return true;
    default:
      return false;
  }
}

}  // namespace

// The compiled programs take their second-order factors from here, so they share these formulas
// with the slot rule below. On false, f1 and f2 are left unwritten.
bool deriv_unary_partials(int32_t opcode, double x, double* f1, double* f2) {
  UnaryFactors r{};
  if (!unary_factors(opcode, x, &r)) return false;
  *f1 = r.f1;
  *f2 = r.f2;
  return true;
}

int deriv_unary_op(QuorvModel* model, int32_t slot, int32_t opcode, int32_t order) {
  InstructionData* d = model->instr;
  double* row = d->derivStore.rows[slot];
  // The value place keeps the operand's value here: the function is not applied and the opcode is
  // not looked at.
  if (order < 0) {
    row[0] = DSTORE_GENERAL;
    return QVERR_OK;
  }
  UnaryFactors f{};
  // The operand's value must be read before row[1] is overwritten below. An unknown opcode leaves
  // the slot as it was.
  if (!unary_factors(opcode, row[1], &f)) return QVERR_INSTRUCT_SYNTAX;
  if (static_cast<int32_t>(row[0]) < 0) return QVERR_INTERNAL;
  const int32_t passes = order > 3 ? 3 : order;
  // Source and destination are the same slot, so the higher orders must be updated while the lower
  // ones still belong to the operand. For x^2 at x = 3, f1 = 6 and f2 = 2: the Hessian entry is 6
  // * 0 + 2 * 1 * 1 = 2, but a gradient already updated to 6 would give 2 * 6 * 6 = 72.
  const int rc = dstore_chain_update(d, slot, slot, f.f1, f.f2, f.f3, passes, opcode == EP_ABS);
  if (rc != QVERR_OK) return rc;
  row[1] = f.value;
  // A state left at a single variable would make dstore_get return only that variable's first
  // derivative and hide the new Hessian.
  row[0] = DSTORE_GENERAL;
  return QVERR_OK;
}
