// Shared steps of the relaxers of the two-operand functions whose operands
// must not be negative (FPA, FPL, PPS, PEL, PEB): the domain step before
// any row, variables held at a point while cuts in the other operand are
// built, evaluations of the whole expression at a pair of operand values,
// and the cut wrappers.
#pragma once

#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace convexr_twoarg {

inline int ok11(int rc) { return rc == DOMAIN_ERROR ? QVERR_OK : rc; }

// The row `operand >= 0` (the operand's variable, or its number when it is
// constant).
inline int nonnegative_row(ConvexrFrame* f, const ConvexrOperand& o) {
  QuorvModel* m = f->model;
  CodeBuffer* c = &m->instr->constraints;
  int rc = o.var >= 0 ? linearz_list_append(c, EP_PUSH_VAR, o.var)
                      : linearz_push_number(c, &m->instr->numbers, o.value);
  if (rc == QVERR_OK) rc = linearz_end_row(c, 'G');
  return rc;
}

// Outside mode 1, before any row: an operand range wholly below 0 gets the
// row operand >= 0 (which no point of its range meets) and nothing else;
// otherwise the range is cut to its nonnegative part, which is where the
// functions are defined.
inline int nonnegative_operands(ConvexrFrame* f) {
  if (f->mode == 1) return QVERR_OK;
  for (ConvexrOperand& o : f->operand) {
    if (!(o.lower < 0.0)) continue;
    if (o.upper < 0.0) {
      f->settled = 1;
      return nonnegative_row(f, o);
    }
    o.lower = 0.0;
    if (!(o.value >= 0.0 && o.value <= o.upper)) o.value = o.upper * 0.5;
  }
  return QVERR_OK;
}

// Holds variable j at t (its start value, and with `bounds` its bounds
// too) until the object goes; everything is put back then.
class Held {
 public:
  Held(QuorvModel* m, int32_t j, double t, bool bounds)
      : m_(m), j_(j), start_(m->instr->variables.start[j]), lower_(m->instr->variables.lower[j]),
        upper_(m->instr->variables.upper[j]), bounds_(bounds) {
    VariableTable* v = &m->instr->variables;
    v->start[j] = t;
    if (bounds) {
      v->lower[j] = t;
      v->upper[j] = t;
    }
  }
  ~Held() {
    VariableTable* v = &m_->instr->variables;
    v->start[j_] = start_;
    if (bounds_) {
      v->lower[j_] = lower_;
      v->upper[j_] = upper_;
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  QuorvModel* m_;
  int32_t j_;
  double start_, lower_, upper_;
  bool bounds_;
};

// The value of the whole expression with the operands' variables at
// (ta, tb) (a constant operand keeps its number). 0 or the evaluation's
// error; a value that is not a finite number counts as error 11.
inline int value_at(ConvexrFrame* f, double ta, double tb, double* value) {
  QuorvModel* m = f->model;
  const int32_t a = f->operand[0].var, b = f->operand[1].var;
  VariableTable* v = &m->instr->variables;
  const double sa = a >= 0 ? v->start[a] : 0.0, sb = b >= 0 ? v->start[b] : 0.0;
  if (a >= 0) v->start[a] = ta;
  if (b >= 0) v->start[b] = tb;
  const int32_t loaded = m->instrLoaded;
  m->instrLoaded = 1;
  int rc = QVexecuteInstruct(m, 1, f->which, -1, -1, f->start, f->pos + 1, v->start, nullptr,
                             nullptr, value, nullptr, nullptr, nullptr);
  m->instrLoaded = loaded;
  v = &m->instr->variables;
  if (a >= 0) v->start[a] = sa;
  if (b >= 0) v->start[b] = sb;
  if (rc == QVERR_OK && !std::isfinite(*value)) rc = DOMAIN_ERROR;
  return rc;
}

// The chord of the expression in variable j (operand `which`, 0 or 1) over
// [l, u], the other operand at `other`, with letter `sense`. A value that
// cannot be evaluated drops the row.
inline int chord(ConvexrFrame* f, int32_t which, double l, double u, double other, char sense) {
  double fl = 0.0, fu = 0.0;
  int rc = which == 0 ? value_at(f, l, other, &fl) : value_at(f, other, l, &fl);
  if (rc == QVERR_OK) rc = which == 0 ? value_at(f, u, other, &fu) : value_at(f, other, u, &fu);
  if (rc != QVERR_OK) return ok11(rc);
  QuorvModel* m = f->model;
  const int32_t j = f->operand[static_cast<size_t>(which)].var;
  return ok11(linearz_emit_secant_row(&m->instr->constraints, &m->instr->numbers,
                                      m->GOPPam->boxTol, m->GOPPam->fltTol, f->z, j, l, fl, u,
                                      fu, sense));
}

// Cuts of the expression in variable j over [l, u] as a convex (curv 1) or
// concave branch, with the chord on the other side when `secant`. With
// `centre` j's start value is moved to the middle of [l, u] for the call
// when it lies outside.
inline int univariate(ConvexrFrame* f, int32_t j, double l, double u, int32_t secant,
                      int32_t curv, bool centre) {
  QuorvModel* m = f->model;
  const double s = m->instr->variables.start[j];
  const bool move = centre && !(l <= s && s <= u);
  Held held(m, j, move ? 0.5 * (l + u) : s, false);
  return ok11(linearz_emit_univariate_cuts(m, f->z, f->which, m->GOPPam->boxTol, j, l, u,
                                           f->start, f->pos + 1, secant, curv, 1));
}

// Secants through neighbouring whole numbers of the expression in the
// integer variable j over [l, u] (nothing for a continuous j), start value
// moved into the range as above.
inline int whole_numbers(ConvexrFrame* f, int32_t j, double l, double u, int32_t secant,
                         int32_t curv) {
  QuorvModel* m = f->model;
  const double s = m->instr->variables.start[j];
  const bool move = !(l <= s && s <= u);
  Held held(m, j, move ? 0.5 * (l + u) : s, false);
  return ok11(linearz_emit_integer_arg_cuts(m, f->z, f->which, m->GOPPam->boxTol, j, l, u,
                                            f->start, f->pos + 1, secant, curv, 1));
}

}  // namespace convexr_twoarg
