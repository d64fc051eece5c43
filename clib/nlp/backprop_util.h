// Shared rules of the backward steps, on (lower, upper) records.
#pragma once

namespace backprop {

struct Iv {
  double l = 0.0;
  double u = 0.0;
};

// Narrows x to t by the snapping intersection; 0, or EMPTY_INTERVAL with x
// unchanged.
int narrow(Iv& x, Iv t);
// The same, where an empty narrowing with both x and t beyond the model's
// infinity on the same side counts as no narrowing.
int narrow_allowing_infinity(Iv& x, Iv t);
// Even functions: x narrowed to the hull of its parts in r (when x reaches
// 0 or above) and in -r (when x reaches 0 or below); empty when neither is.
int two_branch(Iv& x, Iv r);
// The steps of the relations result = x * y and result = x / y (a divisor
// that holds 0 narrows nothing), x then y narrowed.
int multiply_iv(Iv result, Iv& x, Iv& y);
int divide_iv(Iv result, Iv& x, Iv& y);
// A step on records run over bound pointers; every bound is written back,
// also after an empty narrowing.
int pair_step(int (*step)(Iv, Iv&, Iv&), double zl, double zu, double* xl, double* xu,
              double* yl, double* yu);
int single_step(int (*step)(Iv, Iv&), double zl, double zu, double* xl, double* xu);

}  // namespace backprop
