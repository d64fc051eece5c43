// Relaxers of the normal-distribution functions NORMSINV, NORMDENS, PSL and
// PSN: each function split at its inflection points into convex and
// concave parts, each part enclosed by tangents and secants.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// Operand ranges of PSL, PSN and NORMDENS are cut to [-8, 8] where the
// functions are flat to double precision.
constexpr double kClamp = 8.0;

double clamp8(double b) { return b > kClamp ? kClamp : std::max(b, -kClamp); }

struct Segment {
  ConvexrFrame* f;
  int32_t x;
  double lo, hi;

  QuorvModel* m() const { return f->model; }
  double tau() const { return f->model->GOPPam->boxTol; }
  // Tangents of a convex (curv 1) or concave part, with the chord when
  // `secant`.
  int cuts(double l, double u, int32_t secant, int32_t curv) const {
    return linearz_emit_univariate_cuts(m(), f->z, f->which, tau(), x, l, u, f->start, f->pos + 1,
                                        secant, curv, 1);
  }
  // Enclosure of a part with the inflection point r.
  int enclosure(double l, double u, double r, int32_t shape, int32_t sides) const {
    const int rc = linearz_relax_univariate(m(), f->z, f->which, x, l, u, r, f->start, f->pos + 1,
                                            shape, sides);
    return rc == DOMAIN_ERROR ? QVERR_OK : rc;
  }
  // The row x - c with letter `kind` (c given as a number operand, or none).
  int domain_row(int32_t number, char kind) const {
    CodeBuffer* c = &m()->instr->constraints;
    int rc = linearz_list_append(c, EP_PUSH_VAR, x);
    if (rc == QVERR_OK && number != 0) rc = linearz_list_append(c, EP_PUSH_NUM, number);
    if (rc == QVERR_OK && number != 0) rc = linearz_list_append(c, EP_MINUS, 0);
    if (rc == QVERR_OK) rc = linearz_end_row(c, kind);
    return rc;
  }
};

Segment segment_of(ConvexrFrame* f) {
  return Segment{f, f->operand[0].var, f->operand[0].lower, f->operand[0].upper};
}

// Concave below 0.5, convex above, on [0, 1]. The function runs to -inf
// at 0 and to +inf at 1, and the kernel stops at -8 and 8 with slope 0
// within about 1e-16 of them: a range reaching within kNormsinvEdge of 0
// gets no row from below, one reaching that close to 1 none from above,
// and the cuts of such a range start a fraction BOXTOL (and at least
// kNormsinvEdge) inside.
constexpr double kNormsinvEdge = 1e-15;

int normsinv_rows(ConvexrFrame* f) {
  Segment p = segment_of(f);
  // A range without a point of the domain: the one row that no point of
  // it satisfies.
  if (p.hi < 0.0) return p.domain_row(0, 'G');
  if (p.lo > 1.0) return p.domain_row(INSTR_NUM_ONE, 'L');
  const bool atZero = p.lo < kNormsinvEdge;
  const bool atOne = p.hi > 1.0 - kNormsinvEdge;
  if (atZero) p.lo = std::max(p.lo, 0.0);
  if (atOne) p.hi = std::min(p.hi, 1.0);
  const double w = p.hi - p.lo;
  if (atZero) p.lo = std::max(p.lo + p.tau() * w, kNormsinvEdge);
  if (atOne) p.hi = std::min(p.hi - p.tau() * w, 1.0 - kNormsinvEdge);
  if (!(p.lo < p.hi)) return QVERR_OK;
  if (p.lo >= 0.5) return p.cuts(p.lo, p.hi, atOne ? 0 : 1, 1);
  if (p.hi <= 0.5) return p.cuts(p.lo, p.hi, atZero ? 0 : 1, 0);
  if (atZero && atOne) return QVERR_OK;
  return p.enclosure(p.lo, p.hi, 0.5, 1, atZero ? -1 : (atOne ? 1 : 0));
}

// Convex everywhere. A range cut at an end gets no chord: beyond the cut
// the function leaves it.
int psl_rows(ConvexrFrame* f) {
  const Segment p = segment_of(f);
  const int32_t secant = (p.lo < -kClamp || p.hi > kClamp) ? 0 : 1;
  return p.cuts(clamp8(p.lo), clamp8(p.hi), secant, 1);
}

// Convex below 0, concave above.
int psn_rows(ConvexrFrame* f) {
  const Segment p = segment_of(f);
  const int32_t secant = (p.lo < -kClamp || p.hi > kClamp) ? 0 : 1;
  if (p.lo >= 0.0) return p.cuts(clamp8(p.lo), clamp8(p.hi), secant, 0);
  if (p.hi <= 0.0) return p.cuts(clamp8(p.lo), clamp8(p.hi), secant, 1);
  return p.enclosure(p.lo, p.hi, 0.0, 0, 0);
}

// Concave on [-1, 1], convex outside.
int normdens_rows(ConvexrFrame* f) {
  const Segment p = segment_of(f);
  const double xlo = p.lo, xhi = p.hi;
  if (xlo >= -1.0 && xhi <= 1.0) return p.cuts(xlo, xhi, 1, 0);
  if (xhi <= -1.0 || xlo >= 1.0) return p.cuts(xlo, xhi, 1, 1);
  const double lo8 = clamp8(xlo), hi8 = clamp8(xhi);
  QuorvModel* m = f->model;
  VariableTable* v = &m->instr->variables;
  const double saved = v->start[p.x];
  double fl = 0.0, gl = 0.0, fh = 0.0, gh = 0.0;
  auto eval = [&](double t, double* value, double* slope) {
    v = &m->instr->variables;
    v->start[p.x] = t;
    const int32_t loaded = m->instrLoaded;
    m->instrLoaded = 1;
    const int rc = QVexecuteInstruct(m, 2, f->which, -1, p.x, f->start, f->pos + 1, v->start,
                                     nullptr, nullptr, value, slope, nullptr, nullptr);
    m->instrLoaded = loaded;
    v = &m->instr->variables;
    v->start[p.x] = saved;
    return rc;
  };
  int rc = eval(lo8, &fl, &gl);
  if (rc == QVERR_OK) rc = eval(hi8, &fh, &gh);
  if (rc != QVERR_OK) return rc;
  const double slope = (fh - fl) / (hi8 - lo8);
  // The chord lies below the density when the end slopes enclose its
  // slope; over a range cut at an end the density falls below the chord
  // beyond the cut, so it is drawn only over an uncut range.
  const bool cut = xlo < -kClamp || xhi > kClamp;
  if (gh <= slope && slope <= gl) {
    if (!cut) {
      rc = linearz_emit_secant_row(&m->instr->constraints, &m->instr->numbers, p.tau(),
                                   m->GOPPam->fltTol, f->z, p.x, lo8, fl, hi8, fh, 'G');
      if (rc != QVERR_OK) return rc;
    }
  } else {
    if (xlo <= -1.0 && -1.0 <= xhi && xhi <= 1.0) rc = p.enclosure(lo8, hi8, -1.0, 0, 1);
    if (rc == QVERR_OK && -1.0 <= xlo && xlo <= 1.0 && xhi >= 1.0)
      rc = p.enclosure(lo8, hi8, 1.0, 3, 1);
    if (rc != QVERR_OK) return rc;
  }
  if (-8.0 <= xlo && xlo <= -1.0 && -1.0 <= xhi && xhi <= 0.0)
    return p.enclosure(lo8, hi8, -1.0, 0, -1);
  if (0.0 <= xlo && xlo <= 1.0 && 1.0 <= xhi && xhi <= 8.0)
    return p.enclosure(lo8, hi8, 1.0, 3, -1);
  if (-8.0 <= xlo && xlo <= -1.0 && 0.0 <= xhi && xhi <= 1.0) {
    rc = p.enclosure(lo8, 0.0, -1.0, 0, -1);
    return rc == QVERR_OK ? p.cuts(0.0, hi8, 0, 0) : rc;
  }
  if (-1.0 <= xlo && xlo <= 0.0 && 1.0 <= xhi && xhi <= 8.0) {
    rc = p.enclosure(0.0, hi8, 1.0, 3, -1);
    return rc == QVERR_OK ? p.cuts(lo8, 0.0, 0, 0) : rc;
  }
  if (-8.0 <= xlo && xlo <= -1.0 && 1.0 <= xhi && xhi <= 8.0) {
    rc = p.enclosure(lo8, 0.0, -1.0, 0, -1);
    return rc == QVERR_OK ? p.enclosure(0.0, hi8, 1.0, 3, -1) : rc;
  }
  return QVERR_OK;
}

}  // namespace

int convexr_relax_normsinv(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                           WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, normsinv_rows);
}

int convexr_relax_normdens(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                           WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, normdens_rows);
}

int convexr_relax_psl(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, psl_rows);
}

int convexr_relax_psn(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, psn_rows);
}
