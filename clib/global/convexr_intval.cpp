// Relaxers of the integer-valued operators INT (rounding down), FLOOR
// (rounding toward zero) and SIGN: an integer result tied to the operand
// by rows that are exact in a MIP, except within DELTATOL below the next
// whole number (INT, FLOOR) or of zero (SIGN).
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "convexr_rows.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "quorv.h"

namespace {

using Rows = ConvexrRows;

double delta_of(const ConvexrFrame* f) { return f->model->GOPPam->deltaTol; }

// x - 1 + delta <= y <= x.
void round_down(Rows& r, int32_t y, int32_t x, double delta) {
  // With delta 0.01, x = 2.5 leaves y in [1.51, 2.5], so an integer y is 2. The window is narrower
  // than 1 and never holds two integers; for x = 2.995 it is [2.005, 2.995] and holds none, which
  // cuts that point off.
  r.var(y).var(x).op(EP_MINUS).end('L');
  r.var(y).var(x).op(EP_MINUS).one().op(EP_PLUS).number(delta).op(EP_MINUS).end('G');
}

// x <= y <= x + 1 - delta.
void round_up(Rows& r, int32_t y, int32_t x, double delta) {
  // With delta 0.01, x = -2.5 leaves y in [-2.5, -1.51], so y = -2.
  r.var(y).var(x).op(EP_MINUS).end('G');
  r.var(y).var(x).op(EP_MINUS).one().op(EP_MINUS).number(delta).op(EP_PLUS).end('L');
}

int int_rows(ConvexrFrame* f) {
  Rows r(f->model);
  round_down(r, f->z, f->operand[0].var, delta_of(f));
  return r.status();
}

int floor_rows(ConvexrFrame* f) {
  const ConvexrOperand& o = f->operand[0];
  const int32_t x = o.var, y = f->z;
  const double delta = delta_of(f);
  Rows r(f->model);
  // A range on one side of zero fixes the rounding direction, so no binaries are needed.
  if (o.lower >= 0.0) {
    round_down(r, y, x, delta);
    return r.status();
  }
  if (o.upper <= 0.0) {
    round_up(r, y, x, delta);
    return r.status();
  }
  // b1: x negative (rounded up), b2: x nonnegative (rounded down).
  const VariableTable* v = &f->model->instr->variables;
  const double ylo = v->lower[y], yhi = v->upper[y];
  int32_t b1 = -1, b2 = -1;
  r.variable(0.0, 1.0, 'B', &b1).variable(0.0, 1.0, 'B', &b2);
  r.var(b1).var(b2).op(EP_PLUS).one().op(EP_MINUS).end('E');
  r.var(y).var(x).op(EP_MINUS).one().op(EP_PLUS).number(delta).op(EP_MINUS).end('G');
  r.var(y).var(x).op(EP_MINUS).one().op(EP_MINUS).number(delta).op(EP_PLUS).end('L');
  // b1 = 1 enforces x <= y <= 0 and b2 = 1 enforces 0 <= y <= x; the other branch's rows go slack
  // through the bounds. For x = -2.5 in [-4, 3], b2 = 1 would need 0 <= y <= -2.5, so b1 = 1 and
  // the row y <= x + 1 - delta leaves y = -2.
  r.var(y).bound(ylo).var(b1).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  r.var(y).var(x).op(EP_MINUS).bound(o.lower).var(b1).op(EP_MULTIPLY).op(EP_PLUS).end('L');
  r.var(y).bound(yhi).var(b2).op(EP_MULTIPLY).op(EP_MINUS).end('L');
  r.var(y).var(x).op(EP_MINUS).bound(o.upper).var(b2).op(EP_MULTIPLY).op(EP_PLUS).end('G');
  return r.status();
}

int sign_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const ConvexrOperand& o = f->operand[0];
  const double B = (1.0 + m->GOPPam->boxTol) * m->GOPPam->bndLim;
  // The bounds become big-M factors below, so no row is written when one is too large; the negated
  // test also catches NaN.
  if (!(std::fabs(o.lower) < B && std::fabs(o.upper) < B)) return QVERR_OK;
  const int32_t x = o.var, y = f->z;
  const VariableTable* v = &m->instr->variables;
  const double ylo = v->lower[y], yhi = v->upper[y];
  // Here y's own range already settles the sign.
  if (ylo > 0.0 || yhi < 0.0 || (ylo == 0.0 && yhi == 0.0)) return QVERR_OK;
  const double delta = delta_of(f);
  const double nl = std::fabs(o.lower), nu = std::fabs(o.upper);
  Rows r(m);
  int32_t b1 = -1, b2 = -1, s = -1, p = -1, q = -1;
  // s can be continuous: b1 + b2 + s = 1 makes it 0 or 1, and s >= 0 keeps b1 and b2 from both
  // being 1.
  r.variable(0.0, 1.0, 'B', &b1).variable(0.0, 1.0, 'B', &b2).variable(0.0, 1.0, 'C', &s);
  r.variable(0.0, nl, 'C', &p).variable(0.0, nu, 'C', &q);
  // x = q - p, y = b2 - b1, and one of b1, b2, s.
  r.var(x).var(p).op(EP_PLUS).var(q).op(EP_MINUS).end('E');
  r.var(y).var(b1).op(EP_PLUS).var(b2).op(EP_MINUS).end('E');
  r.var(b1).var(b2).op(EP_PLUS).var(s).op(EP_PLUS).one().op(EP_MINUS).end('E');
  // A part is zero unless its binary is 1, and then at least delta: x = -3 needs p = 3, b1 = 1 and
  // y = -1.
  r.var(p).number(delta).var(b1).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  r.var(p).number(nl).var(b1).op(EP_MULTIPLY).op(EP_MINUS).end('L');
  r.var(q).number(delta).var(b2).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  r.var(q).number(nu).var(b2).op(EP_MULTIPLY).op(EP_MINUS).end('L');
  return r.status();
}

}  // namespace

int convexr_relax_int(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  // The rows only confine the result to a window; its integer type 'I' picks the value.
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'I', nullptr, int_rows);
}

int convexr_relax_floor(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                        WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'I', nullptr, floor_rows);
}

int convexr_relax_sign(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                       int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'I', nullptr, sign_rows);
}
