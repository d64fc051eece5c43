// Relaxers of ACOSH, SQRT and the convex logarithmic functions LGM, LOGX
// and LNX: one branch over a one-sided domain, with shortcuts for the
// operand values 0 and 1.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_univariate.h"
#include "quorv.h"

namespace {

// Smallest lower end of the square root's cuts: 5e-30 squared.
constexpr double kSqrtFloor = 5e-30 * 5e-30;

enum class Kind { Acosh, Sqrt, LogConvex };

template <Kind K>
int cut_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const GopParamBlock* gop = m->GOPPam;
  const double F = gop->fltTol;
  const double B = gop->boxTol;
  const int32_t x = f->operand[0].var;
  const double tableLower = f->operand[0].lower;
  double xl = tableLower;
  const double xu = f->operand[0].upper;
  // An operand narrower than BOXTOL gets no cuts; z keeps its range.
  if (gopbbman_scaled_diff(2, xu, xl, F) < B) return QVERR_OK;
  if (K == Kind::LogConvex && xl < F && F <= xu) xl = F;
  const double d = K == Kind::Acosh ? 1.0 : 0.0;
  // In a model with conditions the operator may stand in a branch that is
  // not taken where its operand leaves the domain: no cut, z keeps its range.
  if (xl < d && m->relaxConditional != 0) return QVERR_OK;
  if (xl < d) {
    if (xu < d) {
      // The box holds no point of the domain: x >= d contradicts it.
      CodeBuffer* c = &m->instr->constraints;
      int rc = linearz_list_append(c, EP_PUSH_VAR, x);
      if (rc == QVERR_OK && K == Kind::Acosh) rc = linearz_list_append(c, EP_PUSH_NUM, INSTR_NUM_ONE);
      if (rc == QVERR_OK && K == Kind::Acosh) rc = linearz_list_append(c, EP_MINUS, 0);
      if (rc == QVERR_OK) rc = linearz_end_row(c, 'G');
      return rc;
    }
    xl = d;
  }
  const double N = (1.0 + F) * gop->bndLim;
  if (gop->opt_model_mode == 2 && !(std::fabs(xl) < N && std::fabs(xu) < N)) return QVERR_OK;
  double lower = xl;
  if (K == Kind::Sqrt && xl < kSqrtFloor && kSqrtFloor < xu) lower = kSqrtFloor;
  // The secant bounds z only over the range it spans: where the cuts start
  // above x's own lower bound (a raised end), f may pass it below that end.
  const int32_t secant = (K == Kind::Acosh || lower == tableLower) ? 1 : 0;
  const int32_t curv = K == Kind::LogConvex ? 1 : 0;
  return linearz_emit_univariate_cuts(m, f->z, f->which, B, x, lower, xu, f->start, f->pos + 1,
                                      secant, curv, 1);
}

// ACOSH and SQRT have no negative values.
int clamp_result(ConvexrFrame* f) {
  if (f->found == 0 && f->zLower < 0.0 && f->z >= 0) {
    f->zLower = 0.0;
    f->model->instr->variables.lower[f->z] = 0.0;
    if (f->zStart < 0.0) f->model->instr->variables.start[f->z] = 0.0;
  }
  return QVERR_OK;
}

template <Kind K>
int relax(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack, int32_t* top,
          int32_t mode) {
  if (*top < 0) return QVERR_INSTRUCT_SYNTAX;
  if (K != Kind::LogConvex) {
    // Shortcuts: ACOSH(1) = 0, SQRT(1) = 1, SQRT(0) = 0.
    CodeBuffer* b = which == 0 ? &m->instr->objective : &m->instr->constraints;
    const int32_t e = stack->values[*top];
    double w = 0.0, xl = 0.0, xu = 0.0;
    const int rc = convexr_eval_range(m, which, e, pos, &w, &xl, &xu);
    if (rc != QVERR_OK) return rc;
    int32_t operand = 0;
    if (xl == 1.0 && xu == 1.0)
      operand = K == Kind::Acosh ? INSTR_NUM_ZERO : INSTR_NUM_ONE;
    else if (K == Kind::Sqrt && xl == 0.0 && xu == 0.0)
      operand = INSTR_NUM_ZERO;
    if (operand != 0) {
      b->words[e] = EP_PUSH_NUM;
      b->words[e + 1] = operand;
      linearz_list_fill_zeros(b, e + 2, pos + 1);
      stack->companion[*top] = 0;
      return QVERR_OK;
    }
  }
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C',
                           K == Kind::LogConvex ? nullptr : clamp_result, cut_rows<K>);
}

}  // namespace

int convexr_relax_acosh(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                        int32_t mode) {
  return relax<Kind::Acosh>(m, w, r, p, s, t, mode);
}
int convexr_relax_sqrt(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s, int32_t* t,
                       int32_t mode) {
  return relax<Kind::Sqrt>(m, w, r, p, s, t, mode);
}
int convexr_relax_log_convex(QuorvModel* m, int32_t w, int32_t r, int32_t p, WorkStack* s,
                             int32_t* t, int32_t mode) {
  return relax<Kind::LogConvex>(m, w, r, p, s, t, mode);
}
