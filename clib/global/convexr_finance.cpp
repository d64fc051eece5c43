// Relaxers of the present values FPA (annuity, (1 - (1 + a)^-b) / a) and
// FPL (lump sum, (1 + a)^-b) of rate a >= 0 over b >= 0 periods. FPA is
// convex in the rate and concave in the periods; FPL is convex and falling
// in each operand but not jointly convex, so with two variable operands it
// gets cuts in one operand with the other held where the function is
// largest or smallest over the box.
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "convexr_twoarg.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

using convexr_twoarg::chord;
using convexr_twoarg::Held;
using convexr_twoarg::nonnegative_operands;
using convexr_twoarg::univariate;

// Modes 3 and 4 write no rows beyond the domain step.
bool no_rows(const ConvexrFrame* f) { return f->settled != 0 || f->mode == 3 || f->mode == 4; }

int fpa_rows(ConvexrFrame* f) {
  if (no_rows(f)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  if (b.var < 0) return univariate(f, a.var, a.lower, a.upper, 1, 1, true);
  if (a.var < 0) return univariate(f, b.var, b.lower, b.upper, 1, 0, true);
  // Both operands vary: the auxiliary keeps its bounds.
  return QVERR_OK;
}

int fpl_rows(ConvexrFrame* f) {
  if (no_rows(f)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  if (b.var < 0) return univariate(f, a.var, a.lower, a.upper, 1, 1, true);
  if (a.var < 0) return univariate(f, b.var, b.lower, b.upper, 1, 1, true);
  if (a.var == b.var) return QVERR_OK;
  // (1 + a)^-b falls in a and in b. Below it over the whole box: the
  // tangents in b of the function at the largest rate, and those in a at
  // the most periods. Above it: the chord in b at the smallest rate and the
  // chord in a at the fewest periods (each function of one operand is
  // convex, so its chord lies above it).
  QuorvModel* m = f->model;
  int rc = QVERR_OK;
  {
    Held held(m, a.var, a.upper, false);
    rc = univariate(f, b.var, b.lower, b.upper, 0, 1, true);
  }
  if (rc == QVERR_OK) {
    Held held(m, b.var, b.upper, false);
    rc = univariate(f, a.var, a.lower, a.upper, 0, 1, true);
  }
  if (rc == QVERR_OK) rc = chord(f, 1, b.lower, b.upper, a.lower, 'L');
  if (rc == QVERR_OK) rc = chord(f, 0, a.lower, a.upper, b.lower, 'L');
  return rc;
}

// FPL(a, 0) is 1 for every rate.
int fpl_shortcut(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const ConvexrOperand& b = f->operand[1];
  if (b.isConst != 0 && b.value == 0.0) {
    *decided = 1;
    *operand = INSTR_NUM_ONE;
  }
  return QVERR_OK;
}

}  // namespace

int convexr_relax_fpa(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nonnegative_operands,
                           fpa_rows);
}

int convexr_relax_fpl(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nonnegative_operands,
                           fpl_rows, fpl_shortcut);
}
