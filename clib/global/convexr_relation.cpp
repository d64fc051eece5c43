// Relaxers of the comparisons: a op b becomes a binary y tied to a and b by
// big-M rows with binary switches. Values within DELTATOL of each other
// (WIDTOL for integer operands, DELTATOL times the magnitude for large
// ones) count as equal: points inside that band may be cut off.
#include <algorithm>
#include <cmath>

#include "clib/nlp/backprop.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "convexr_rows.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/interval.h"
#include "linearz_build.h"
#include "linearz_int.h"
#include "quorv.h"

namespace {

int32_t opcode_of(const ConvexrFrame* f) {
  const CodeBuffer* b = f->which == 0 ? &f->model->instr->objective : &f->model->instr->constraints;
  return b->words[f->pos];
}

// The same variable on both sides, or (for the inequalities) ranges that
// do not meet, decide the value.
int decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const int32_t code = opcode_of(f);
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  const bool truthy = code == EP_EQUAL || code == EP_GTOREQ || code == EP_LTOREQ;
  if (a.isConst == 0 && b.isConst == 0 && a.var == b.var) {
    *decided = 1;
    *operand = truthy ? INSTR_NUM_ONE : INSTR_NUM_ZERO;
    return QVERR_OK;
  }
  if (code == EP_EQUAL || code == EP_NOT_EQUAL) return QVERR_OK;
  double il = 0.0, ih = 0.0;
  if (opm_interval_intersect(a.lower, a.upper, b.lower, b.upper, &il, &ih) == QVERR_OK)
    return QVERR_OK;
  // b lies wholly below a, or wholly above it.
  const bool above = b.lower <= a.upper;
  const bool greater = code == EP_GTHAN || code == EP_GTOREQ;
  *decided = 1;
  *operand = above == greater ? INSTR_NUM_ONE : INSTR_NUM_ZERO;
  return QVERR_OK;
}

// y is a binary over [0, 1] whatever its evaluated range.
int binary_result(ConvexrFrame* f) {
  VariableTable* v = &f->model->instr->variables;
  if (f->found == 0 && f->z >= 0) {
    v->types[f->z] = 'B';
    v->lower[f->z] = 0.0;
    v->upper[f->z] = 1.0;
    f->zLower = 0.0;
    f->zUpper = 1.0;
  }
  return QVERR_OK;
}

// Rows only while every operand bound stays below the big-M limit.
bool bounded(const ConvexrFrame* f, double bigM) {
  for (const ConvexrOperand& o : f->operand)
    if (!(std::fabs(o.lower) < bigM && std::fabs(o.upper) < bigM)) return false;
  return true;
}

int equality_rows(ConvexrFrame* f) {
  const GopParamBlock* gop = f->model->GOPPam;
  const double bigM = (1.0 + gop->boxTol) * gop->bndLim;
  if (!bounded(f, bigM)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  if (opm_interval_overlap_code(a.lower, a.upper, b.lower, b.upper) == 1) return QVERR_OK;
  const double delta = gop->deltaTol;
  const double la = a.lower, ua = a.upper, lb = b.lower, ub = b.upper;
  ConvexrRows r(f->model);
  int32_t u = -1, g = -1, s = -1;
  r.binary(&u);
  if (r.status() != QVERR_OK) return r.status();
  // e: a equals b; n = 1 - e; g: a above b; s: a below b.
  const int32_t e = opcode_of(f) == EP_EQUAL ? f->z : u;
  const int32_t n = opcode_of(f) == EP_EQUAL ? u : f->z;
  r.var(e).var(n).op(EP_PLUS).one().op(EP_MINUS).end('E');
  r.binary(&g).binary(&s);
  r.var(g).var(s).op(EP_PLUS).var(n).op(EP_MINUS).end('E');
  const double M1 = ua - lb;
  if (std::fabs(M1) < bigM) {
    r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M1).var(g).op(EP_MULTIPLY).op(EP_MINUS);
    r.number(delta).var(e).var(s).op(EP_MINUS).op(EP_MULTIPLY).op(EP_MINUS).end('L');
  }
  const double M2 = la - ub;
  if (std::fabs(M2) < bigM) {
    r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M2).var(s).op(EP_MULTIPLY).op(EP_MINUS);
    r.number(delta).var(e).var(g).op(EP_MINUS).op(EP_MULTIPLY).op(EP_PLUS).end('G');
  }
  return r.status();
}

int inequality_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const GopParamBlock* gop = m->GOPPam;
  const double bigM = (1.0 + gop->boxTol) * gop->bndLim;
  if (!bounded(f, bigM)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  const double la = a.lower, ua = a.upper, lb = b.lower, ub = b.upper;
  const VariableTable* v = &m->instr->variables;
  double eps = gop->deltaTol;
  for (const ConvexrOperand& o : f->operand)
    if (o.isConst == 0 && o.var >= 0 && v->types[o.var] != 'C') eps = gop->widTol;
  double il = 0.0, ih = 0.0;
  if (opm_interval_intersect(la, ua, lb, ub, &il, &ih) == QVERR_OK) {
    const double mag = std::max(std::fabs(il), std::fabs(ih));
    if (il * ih > 0.0 && mag > 1.0) eps = gop->deltaTol * mag;
  }
  const int32_t code = opcode_of(f);
  ConvexrRows r(f->model);
  int32_t u = -1;
  r.binary(&u);
  if (r.status() != QVERR_OK) return r.status();
  if (code == EP_GTHAN || code == EP_LTOREQ) {
    // g: a > b, h: a <= b.
    const int32_t g = code == EP_GTHAN ? f->z : u;
    const int32_t h = code == EP_GTHAN ? u : f->z;
    r.var(g).var(h).op(EP_PLUS).one().op(EP_MINUS).end('E');
    const double M1 = ua - lb;
    if (std::fabs(M1) < bigM)
      r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M1).var(g).op(EP_MULTIPLY).op(EP_MINUS).end('L');
    const double M2 = (la - ub) - eps;
    if (std::fabs(M2) < bigM)
      r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M2).var(h).op(EP_MULTIPLY).op(EP_MINUS)
          .number(eps).op(EP_MINUS).end('G');
  } else {
    // g: a >= b, h: a < b.
    const int32_t g = code == EP_GTOREQ ? f->z : u;
    const int32_t h = code == EP_GTOREQ ? u : f->z;
    r.var(g).var(h).op(EP_PLUS).one().op(EP_MINUS).end('E');
    const double M1 = (ua - lb) + eps;
    if (std::fabs(M1) < bigM)
      r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M1).var(g).op(EP_MULTIPLY).op(EP_MINUS)
          .number(eps).op(EP_PLUS).end('L');
    const double M2 = la - ub;
    if (std::fabs(M2) < bigM)
      r.operand(f->operand[0]).operand(f->operand[1]).op(EP_MINUS).number(M2).var(h).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  }
  return r.status();
}

}  // namespace

int convexr_relax_equality(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                           WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'B', binary_result,
                           equality_rows, decide);
}

int convexr_relax_inequality(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                             WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'B', binary_result,
                           inequality_rows, decide);
}
