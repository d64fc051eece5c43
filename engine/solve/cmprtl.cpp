// The slope of a generated row in one variable at the solution, by a
// forward difference: the solver run uses it for the dual prices of the
// rows that fixed variables.
#include "generate/genlayout.h"
#include "solve/solvedrv.h"
#include "analyze/symxec.h"

namespace telvar {

namespace {

// A step of 1/4096 is exact in binary, so x + h - x is h.
constexpr double kStep = 1.0 / 4096.0;

}  // namespace

void CMPRTL(TlvContext &t, int32_t row, int32_t variable, double &derivative, int32_t &status) {
  derivative = 0.0;
  const double x = layout::realOf(t, t.model.varValue, variable);
  layout::putReal(t, t.model.varValue, variable, x + kStep);
  double f = 0.0, aux = 0.0;
  int32_t evaluated = 0;
  GCOMP2(t.work, t, row, f, evaluated, aux);
  if (evaluated == 0) {
    derivative = (layout::realOf(t, t.rowSlack, row) - f) * 4096.0;
    status = 0;
  } else {
    status = 1;
  }
  layout::putReal(t, t.model.varValue, variable, x);
}

}  // namespace telvar
