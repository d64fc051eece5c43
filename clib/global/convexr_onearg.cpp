// Relaxers of one-operand functions: the trigonometric inverses, the
// hyperbolic functions, EXP and SQR by tangents and secants from a table of
// their shapes, ABS by an exact split into positive and negative parts.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_int.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// Shape of a function of one operand, as the cut builder reads it.
struct OneArgShape {
  int32_t opcode;
  bool unitDomain;    // defined on [-1, 1] only
  bool inflected;     // one inflection point at 0
  int32_t curvBelow;  // curvature flag for x <= 0 (1 convex, 0 concave)
  int32_t curvAbove;  // for x >= 0
  int32_t straddle;   // shape code when the range contains 0 inside
  int32_t cutBack;    // 0 none, 1 upper end to ln 1e29, 2 both ends to ln 1e29, 3 both to sqrt 1e29
};

constexpr OneArgShape kShapes[] = {
    {EP_ATANH, true, true, 0, 1, 1, 0},  {EP_ASIN, true, true, 0, 1, 1, 0},
    {EP_ACOS, true, true, 1, 0, 2, 0},   {EP_ASINH, false, true, 1, 0, 0, 0},
    {EP_TANH, false, true, 1, 0, 0, 0},  {EP_ATAN, false, true, 1, 0, 0, 0},
    {EP_SINH, false, true, 0, 1, 1, 0},  {EP_COSH, false, false, 1, 1, 0, 1},
    {EP_EXP, false, false, 1, 1, 0, 2},  {EP_SQR, false, false, 1, 1, 0, 3},
};

const OneArgShape* shape_of(int32_t opcode) {
  for (const OneArgShape& s : kShapes)
    if (s.opcode == opcode) return &s;
  return nullptr;
}

// The square root of 1e29 one unit below the rounded root: the largest
// operand whose square stays within the cut rows' value guard.
constexpr double kSqrCutBack = 316227766016837.9;

int append_bound_row(QuorvModel* m, int32_t x, int32_t number, char kind) {
  CodeBuffer* c = &m->instr->constraints;
  int rc = linearz_list_append(c, EP_PUSH_VAR, x);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_NUM, number);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(c, kind);
  return rc;
}

int tangent_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const CodeBuffer* list = f->which == 0 ? &m->instr->objective : &m->instr->constraints;
  const OneArgShape* sh = shape_of(list->words[f->pos]);
  if (sh == nullptr) return QVERR_INTERNAL;
  const int32_t x = f->operand[0].var;
  double xl = f->operand[0].lower;
  double xu = f->operand[0].upper;
  const double B = m->GOPPam->boxTol;
  const int32_t first = f->start;
  const int32_t end = f->pos + 1;
  // In a model with conditions the function may stand in a branch that is
  // not taken where its operand leaves [-1, 1]: no cut, z keeps its range.
  if (sh->unitDomain && (xl < -1.0 || xu > 1.0) && m->relaxConditional != 0)
    return QVERR_OK;
  if (sh->unitDomain) {
    // A range wholly outside [-1, 1] leaves the box without a point of the
    // function: the bound row makes the relaxation infeasible.
    if (xl < -1.0) {
      if (xu < -1.0) return append_bound_row(m, x, INSTR_NUM_MINUS_ONE, 'G');
      xl = -1.0;
    }
    if (xu > 1.0) {
      if (xl > 1.0) return append_bound_row(m, x, INSTR_NUM_ONE, 'L');
      xu = 1.0;
    }
  }
  if (sh->inflected) {
    if (xl >= 0.0)
      return linearz_emit_univariate_cuts(m, f->z, f->which, B, x, xl, xu, first, end, 1,
                                          sh->curvAbove, 1);
    if (xu <= 0.0)
      return linearz_emit_univariate_cuts(m, f->z, f->which, B, x, xl, xu, first, end, 1,
                                          sh->curvBelow, 1);
    const int rc =
        linearz_relax_univariate(m, f->z, f->which, x, xl, xu, 0.0, first, end, sh->straddle, 0);
    return rc == DOMAIN_ERROR ? QVERR_OK : rc;
  }
  const double c = sh->cutBack == 3 ? kSqrCutBack : std::log(1e29);
  bool moved = false;
  if (xu > c && c > xl) {
    xu = c;
    moved = true;
  }
  if (sh->cutBack >= 2 && -c > xl && -c < xu) {
    xl = -c;
    moved = true;
  }
  return linearz_emit_univariate_cuts(m, f->z, f->which, B, x, xl, xu, first, end, moved ? 0 : 1,
                                      1, 1);
}

// The result of SQR or ABS of an integer operand is integral.
int integer_result(ConvexrFrame* f) {
  VariableTable* v = &f->model->instr->variables;
  const int32_t x = f->operand[0].var;
  if (x < 0 || f->z < 0) return QVERR_OK;
  if (linearz_is_integer_type(v->types[x]) && !linearz_is_integer_type(v->types[f->z]))
    v->types[f->z] = (f->zLower == 0.0 && f->zUpper == 1.0) ? 'B' : 'I';
  return QVERR_OK;
}

// |x| = q + n with x = q - n, q <= max(xu, 0) s, n <= max(-xl, 0) (1 - s).
int abs_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const double M = (1.0 + m->GOPPam->boxTol) * m->GOPPam->bndLim;
  const double xl = f->operand[0].lower;
  const double xu = f->operand[0].upper;
  if (!(std::fabs(xl) < M && std::fabs(xu) < M)) return QVERR_OK;
  VariableTable* v = &m->instr->variables;
  CodeBuffer* c = &m->instr->constraints;
  NumberTable* nums = &m->instr->numbers;
  const int32_t x = f->operand[0].var;
  int32_t s = -1, q = -1, n = -1;
  int rc = linearz_add_aux_var(v, 0.0, 1.0, 'B', &s);
  if (rc == QVERR_OK) rc = linearz_add_aux_var(v, std::fmax(xl, 0.0), std::fmax(xu, 0.0), 'C', &q);
  if (rc == QVERR_OK) rc = linearz_add_aux_var(v, std::fmax(-xu, 0.0), std::fmax(-xl, 0.0), 'C', &n);
  const double up = std::fmax(xu, 0.0);
  const double down = std::fmax(-xl, 0.0);
  auto put = [&](int32_t op, int32_t operand) {
    if (rc == QVERR_OK) rc = linearz_list_append(c, op, operand);
  };
  auto num = [&](double value) {
    if (rc == QVERR_OK) rc = linearz_push_number(c, nums, value);
  };
  auto close = [&](char kind) {
    if (rc == QVERR_OK) rc = linearz_end_row(c, kind);
  };
  put(EP_PUSH_VAR, f->z);
  put(EP_PUSH_VAR, q);
  put(EP_MINUS, 0);
  put(EP_PUSH_VAR, n);
  put(EP_MINUS, 0);
  close('E');
  put(EP_PUSH_VAR, q);
  num(up);
  put(EP_PUSH_VAR, s);
  put(EP_MULTIPLY, 0);
  put(EP_MINUS, 0);
  close('L');
  put(EP_PUSH_VAR, n);
  num(down);
  put(EP_MINUS, 0);
  num(down);
  put(EP_PUSH_VAR, s);
  put(EP_MULTIPLY, 0);
  put(EP_PLUS, 0);
  close('L');
  put(EP_PUSH_VAR, x);
  put(EP_PUSH_VAR, q);
  put(EP_MINUS, 0);
  put(EP_PUSH_VAR, n);
  put(EP_PLUS, 0);
  close('E');
  return rc;
}

int run(QuorvModel* model, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
        int32_t* top, int32_t mode) {
  return convexr_run_frame(model, which, row, pos, stack, top, mode, 1, 'C', nullptr,
                           tangent_rows);
}

}  // namespace

int convexr_relax_exp(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                      int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_sqr(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                      int32_t mode) {
  return convexr_run_frame(m, w, r, p, s, t, mode, 1, 'C', integer_result, tangent_rows);
}
int convexr_relax_abs(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                      int32_t mode) {
  return convexr_run_frame(m, w, r, p, s, t, mode, 1, 'C', integer_result, abs_rows);
}
int convexr_relax_cosh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_atanh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                        int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_asin(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_acos(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_asinh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                        int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_tanh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_atan(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
int convexr_relax_sinh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return run(m, w, r, p, s, t, mode);
}
