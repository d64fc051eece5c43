// The relaxers of SIN, COS and TAN. A sine or cosine range inside one
// concave or convex half-wave gets tangent cuts and a secant; any other range
// gets over- and underestimators from a secant, tangents at the ends and at
// the start point, and secants through the extreme values +1 and -1. A
// tangent range within one branch (between two poles) is enclosed around the
// branch's inflection point; a range that spans a pole keeps only the
// interval bounds of its result.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "convexr_relax.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// Two branch indices closer than this are one branch.
constexpr double kSameBranch = 1e-6;
// Shape code of a function concave below its inflection point, convex above.
constexpr int32_t kConcaveConvex = 1;

// Beyond this magnitude of an operand end the period and branch arithmetic
// (v / 2pi, b + pi) loses the precision that the case rules need (the
// spacing of doubles near 1e8 is 1.5e-8); such an operand gets no rows, and
// z keeps its interval bounds.
constexpr double kPhaseLimit = 1e8;

bool beyond_phase_limit(const ConvexrFrame* f) {
  return !(std::fabs(f->operand[0].lower) <= kPhaseLimit &&
           std::fabs(f->operand[0].upper) <= kPhaseLimit);
}

// The index k of the branch (k pi - pi/2, k pi + pi/2) that holds v.
double branch_index(double v) {
  double k = std::trunc(v / kPi);
  if (v >= 0.0 && v >= k * kPi + kHalfPi) k += 1.0;
  if (v < 0.0 && v < k * kPi - kHalfPi) k -= 1.0;
  return k;
}

int tan_rows(ConvexrFrame* f) {
  if (beyond_phase_limit(f)) return QVERR_OK;
  const double xl = f->operand[0].lower;
  const double xu = f->operand[0].upper;
  const double kl = branch_index(xl);
  const double ku = branch_index(xu);
  if (!(std::fabs(ku - kl) < kSameBranch)) return QVERR_OK;
  const int rc = linearz_relax_univariate(f->model, f->z, f->which, f->operand[0].var, xl, xu,
                                          kl * kPi, f->start, f->pos + 1, kConcaveConvex, 0);
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreeHalfPi = 4.71238898038469;

bool in_cc(double v, double a, double b) { return a <= v && v <= b; }
bool in_co(double v, double a, double b) { return a <= v && v < b; }
bool in_oc(double v, double a, double b) { return a < v && v <= b; }
bool in_oo(double v, double a, double b) { return a < v && v < b; }

// The period index of v: the integer part of v / 2pi, less 1 below zero.
double period_index(double v) {
  double k = std::trunc(v / kTwoPi);
  if (v < 0.0) k -= 1.0;
  return k;
}

// What the sine and cosine rules read: the operand range, the period bases
// of its ends, the start value, f and f' at both ends and the secant slope.
struct Wave {
  ConvexrFrame* f;
  bool cosine;
  int32_t x;
  double xl, xu, kl, ku, b, bu, m;
  double fl, dl, fu, du, sl;
  double value(double t) const { return cosine ? std::cos(t) : std::sin(t); }
  double slope(double t) const { return cosine ? -std::sin(t) : std::cos(t); }
  int tangent(double t, char kind) const {
    QuorvModel* md = f->model;
    return linearz_emit_tangent_row(&md->instr->constraints, &md->instr->numbers,
                                    md->GOPPam->fltTol, f->z, x, t, value(t), slope(t), kind);
  }
  int secant(double a, double fa, double c, double fc, char kind) const {
    QuorvModel* md = f->model;
    return linearz_emit_secant_row(&md->instr->constraints, &md->instr->numbers,
                                   md->GOPPam->boxTol, md->GOPPam->fltTol, f->z, x, a, fa, c, fc,
                                   kind);
  }
  bool start_in(bool inside) const { return xl <= m && m <= xu && inside; }
};

// Runs the rules in order until one fails.
#define WAVE_TRY(call)                    \
  do {                                    \
    const int rc_ = (call);               \
    if (rc_ != QVERR_OK) return rc_;      \
  } while (0)

// One convex or concave half-wave: tangent cuts and the secant.
int half_wave(const Wave& w, int32_t curvature) {
  QuorvModel* m = w.f->model;
  return linearz_emit_univariate_cuts(m, w.f->z, w.f->which, m->GOPPam->boxTol, w.x, w.xl, w.xu,
                                      w.f->start, w.f->pos + 1, 1, curvature, 1);
}

Wave make_wave(ConvexrFrame* f, bool cosine) {
  Wave w{};
  w.f = f;
  w.cosine = cosine;
  w.x = f->operand[0].var;
  w.xl = f->operand[0].lower;
  w.xu = f->operand[0].upper;
  w.kl = period_index(w.xl);
  w.ku = period_index(w.xu);
  w.b = kTwoPi * w.kl;
  w.bu = kTwoPi * w.ku;
  w.m = f->model->instr->variables.start[w.x];
  return w;
}

void end_values(Wave* w) {
  w->fl = w->value(w->xl);
  w->dl = w->slope(w->xl);
  w->fu = w->value(w->xu);
  w->du = w->slope(w->xu);
  w->sl = (w->fu - w->fl) / (w->xu - w->xl);
}

int sin_rows(ConvexrFrame* f) {
  if (beyond_phase_limit(f)) return QVERR_OK;
  Wave w = make_wave(f, false);
  const double xl = w.xl, xu = w.xu, b = w.b, bu = w.bu, m = w.m;
  if (in_cc(xl, b, b + kPi) && in_cc(xu, b, b + kPi)) return half_wave(w, 0);
  if (in_cc(xl, b + kPi, b + kTwoPi) && in_cc(xu, b + kPi, b + kTwoPi)) return half_wave(w, 1);
  end_values(&w);
  const bool samePeriod = w.ku == w.kl;
  const bool nextPeriod = w.ku == w.kl + 1.0;

  // Overestimators.
  if (in_oc(xl, b + kHalfPi, b + kTwoPi) &&
      ((in_cc(xu, bu + kPi, bu + kTwoPi) && samePeriod) ||
       (in_co(xu, bu, bu + kHalfPi) && nextPeriod)) &&
      w.dl <= w.sl && w.sl <= w.du) {
    WAVE_TRY(w.secant(xl, w.fl, xu, w.fu, 'L'));
  } else {
    if (in_co(xl, b, b + kHalfPi)) {
      WAVE_TRY(w.tangent(xl, 'L'));
      if (w.start_in(in_co(m, b, b + kHalfPi))) WAVE_TRY(w.tangent(m, 'L'));
    } else if (in_oc(xl, b + kHalfPi, b + kTwoPi) && xu >= b + kTwoPi) {
      const double q = b + kTwoPi + 1.0;
      WAVE_TRY(w.secant(xl, w.fl, q, 1.0, 'L'));
      if (q <= xu && xu < b + kTwoPi + kHalfPi) WAVE_TRY(w.secant(q, 1.0, xu, w.fu, 'L'));
    }
    if (in_oc(xu, bu + kHalfPi, bu + kPi)) {
      WAVE_TRY(w.tangent(xu, 'L'));
      if (w.start_in(in_oc(m, bu + kHalfPi, bu + kPi))) WAVE_TRY(w.tangent(m, 'L'));
    } else if (in_cc(xu, bu + kPi, bu + kTwoPi) && xl <= bu + kPi) {
      const double q = bu + kPi - 1.0;
      WAVE_TRY(w.secant(q, 1.0, xu, w.fu, 'L'));
      if (bu + kHalfPi < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, 1.0, 'L'));
    } else if (in_co(xu, bu, bu + kHalfPi) && xl <= bu - kPi) {
      const double q = bu - kPi - 1.0;
      WAVE_TRY(w.secant(q, 1.0, xu, w.fu, 'L'));
      if (bu - kThreeHalfPi < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, 1.0, 'L'));
    }
  }

  // Underestimators.
  if (in_co(xu, bu, bu + kThreeHalfPi) &&
      ((in_cc(xl, b, b + kPi) && samePeriod) ||
       (in_oc(xl, b + kThreeHalfPi, b + kTwoPi) && nextPeriod)) &&
      w.du <= w.sl && w.sl <= w.dl)
    return w.secant(xl, w.fl, xu, w.fu, 'G');
  if (in_co(xl, b + kPi, b + kThreeHalfPi)) {
    WAVE_TRY(w.tangent(xl, 'G'));
    if (w.start_in(in_co(m, b + kPi, b + kThreeHalfPi))) WAVE_TRY(w.tangent(m, 'G'));
  } else if (in_co(xl, b, b + kPi) && xu >= b + kPi) {
    const double q = b + kPi + 1.0;
    WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
    if (q <= xu && xu < b + kThreeHalfPi) WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
  } else if (in_oo(xl, b + kThreeHalfPi, b + kTwoPi) && xu >= b + 3.0 * kPi) {
    const double q = b + 3.0 * kPi + 1.0;
    WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
    if (q <= xu && xu < b + kTwoPi + kThreeHalfPi) WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
  }
  if (in_oc(xu, bu + kThreeHalfPi, bu + kTwoPi) || xu == bu) {
    WAVE_TRY(w.tangent(xu, 'G'));
    if (w.start_in(in_oo(m, bu + kThreeHalfPi, bu + kTwoPi) || (m == bu && m == xu)))
      WAVE_TRY(w.tangent(m, 'G'));
  } else if (in_co(xu, bu, bu + kThreeHalfPi) && xl <= bu) {
    const double q = bu - 1.0;
    WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
    if (bu - kHalfPi < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
  }
  return QVERR_OK;
}

int cos_rows(ConvexrFrame* f) {
  if (beyond_phase_limit(f)) return QVERR_OK;
  Wave w = make_wave(f, true);
  const double xl = w.xl, xu = w.xu, b = w.b, bu = w.bu, m = w.m;
  if ((in_cc(xl, b, b + kHalfPi) && in_cc(xu, b, b + kHalfPi)) ||
      (in_cc(xl, b + kThreeHalfPi, b + kTwoPi) &&
       in_cc(xu, b + kThreeHalfPi, b + kTwoPi + kHalfPi)))
    return half_wave(w, 0);
  if (in_cc(xl, b + kHalfPi, b + kThreeHalfPi) && in_cc(xu, b + kHalfPi, b + kThreeHalfPi))
    return half_wave(w, 1);
  end_values(&w);
  const bool samePeriod = w.ku == w.kl;
  const bool nextPeriod = w.ku == w.kl + 1.0;

  // Overestimators.
  if (in_oc(xl, b, b + kThreeHalfPi) &&
      ((in_cc(xu, bu + kHalfPi, bu + kTwoPi) && samePeriod) || (xu == bu && nextPeriod)) &&
      w.dl <= w.sl && w.sl <= w.du) {
    WAVE_TRY(w.secant(xl, w.fl, xu, w.fu, 'L'));
  } else {
    if (in_co(xl, b + kThreeHalfPi, b + kTwoPi)) {
      WAVE_TRY(w.tangent(xl, 'L'));
      if (w.start_in(in_co(m, b + kThreeHalfPi, b + kTwoPi))) WAVE_TRY(w.tangent(m, 'L'));
    } else if (in_oc(xl, b, b + kThreeHalfPi) && xu >= b + kThreeHalfPi) {
      const double q = b + kThreeHalfPi + 1.0;
      WAVE_TRY(w.secant(xl, w.fl, q, 1.0, 'L'));
      if (q <= xu && xu < b + kTwoPi) WAVE_TRY(w.secant(q, 1.0, xu, w.fu, 'L'));
    }
    if (in_oc(xu, bu, bu + kHalfPi)) {
      WAVE_TRY(w.tangent(xu, 'L'));
      if (w.start_in(in_oc(m, bu, bu + kHalfPi))) WAVE_TRY(w.tangent(m, 'L'));
    } else if (in_co(xu, bu + kHalfPi, bu + kTwoPi) && xl <= bu + kHalfPi) {
      const double q = bu + kHalfPi - 1.0;
      WAVE_TRY(w.secant(q, 1.0, xu, w.fu, 'L'));
      if (bu < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, 1.0, 'L'));
    }
  }

  // Underestimators. The chord lies below a range that runs from the convex
  // half-wave into the concave one only when the slopes at the ends allow
  // it, in both of its cases.
  const bool slopesAllow = w.du <= w.sl && w.sl <= w.dl;
  if (((in_oc(xl, b + kPi, b + kTwoPi) && in_co(xu, b + kThreeHalfPi, b + 3.0 * kPi)) ||
       (in_cc(xl, b, b + kHalfPi) && in_co(xu, b, b + kPi))) &&
      slopesAllow)
    return w.secant(xl, w.fl, xu, w.fu, 'G');
  if (in_co(xl, b + kHalfPi, b + kPi)) {
    WAVE_TRY(w.tangent(xl, 'G'));
    if (w.start_in(in_co(m, b + kHalfPi, b + kPi))) WAVE_TRY(w.tangent(m, 'G'));
  } else if (in_co(xl, b, b + kHalfPi) && xu >= b + kHalfPi) {
    const double q = b + kHalfPi + 1.0;
    WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
    if (q <= xu && xu < b + kPi) WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
  } else if (in_oo(xl, b + kPi, b + kThreeHalfPi) && xu >= b + kTwoPi + kHalfPi) {
    const double q = b + kTwoPi + kHalfPi + 1.0;
    WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
    if (q <= xu && xu < b + 3.0 * kPi) WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
  }
  if (in_oc(xu, bu + kPi, bu + kThreeHalfPi)) {
    WAVE_TRY(w.tangent(xu, 'G'));
    if (w.start_in(in_oc(m, bu + kPi, bu + kThreeHalfPi))) WAVE_TRY(w.tangent(m, 'G'));
  } else if (in_co(xu, bu, bu + kPi) && xl <= bu - kHalfPi) {
    const double q = bu - kHalfPi - 1.0;
    WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
    if (bu - kPi < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
  } else if (in_cc(xu, bu + kThreeHalfPi, bu + kTwoPi) && xl <= bu + kThreeHalfPi) {
    const double q = bu + kThreeHalfPi - 1.0;
    WAVE_TRY(w.secant(q, -1.0, xu, w.fu, 'G'));
    if (bu + kPi < xl && xl <= q) WAVE_TRY(w.secant(xl, w.fl, q, -1.0, 'G'));
  }
  return QVERR_OK;
}

#undef WAVE_TRY

}  // namespace

int convexr_relax_sin(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, sin_rows);
}

int convexr_relax_cos(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, cos_rows);
}

int convexr_relax_tan(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, tan_rows);
}
