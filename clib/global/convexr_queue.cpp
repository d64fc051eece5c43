// Relaxers of PPS (the Poisson distribution function at mean a, taken
// linearly between whole points x), PEL (the Erlang loss probability) and
// PEB (the Erlang delay probability) of load a and servers s.
//
// The shapes the rows rely on, as the kernels compute them:
// - PPS in x: the slope between x = k and k + 1 is the Poisson term at
//   k + 1, which grows while k + 1 <= a - 1 and shrinks after: convex up to
//   a - 1, concave from there. Beyond 2^20 the kernel takes the normal
//   distribution, whose turn lies at a: no rows there.
// - PEL and PEB rise with the load and fall with the servers. PEL is convex
//   in s (it is linear between whole servers); PEB is convex in s above the
//   load and convex in a below the servers, and 1 from a >= s on; for
//   s >= 1 it never exceeds a / s.
// - With fewer than one server both jump at load 0 (0 there, 1 - s just
//   above).
// - Both kernels return exactly 0 once s > 6 and s - a >= 6 sqrt(a), where
//   the true value is small but not 0 (at a = 1, s = 7 about 7e-5): no
//   row that relies on curvature is built over a box that reaches there.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "convexr_twoarg.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_int.h"
#include "linearz_univariate.h"
#include "quorv.h"

namespace {

using convexr_twoarg::chord;
using convexr_twoarg::Held;
using convexr_twoarg::nonnegative_operands;
using convexr_twoarg::ok11;
using convexr_twoarg::univariate;
using convexr_twoarg::whole_numbers;

// Means from which the Poisson kernel takes the normal distribution (with
// six standard deviations of room).
constexpr double kPoissonNormal = 1048576.0;
constexpr double kPoissonSpread = 6.0;
// The Erlang kernels' cut-off: beyond kFewServers servers and kHeadroom
// standard deviations of room the value is taken as 0.
constexpr double kFewServers = 6.0;
constexpr double kHeadroom = 6.0;
// Loads and servers from which the Erlang kernels approximate.
constexpr double kErlangApprox = 1e9;
// Servers from which PEB stays below a / s.
constexpr double kQuotientServers = 1.0;
// The quotient rows' coefficients must lie within these magnitudes.
constexpr double kCoefMin = 1e-29;
constexpr double kCoefMax = 1.0000000000000001e29;

bool no_rows(const ConvexrFrame* f) { return f->settled != 0 || f->mode == 3 || f->mode == 4; }

// True when no point of the box [la, ua] x [ls, us] reaches the Erlang
// kernels' cut-off or approximation (the room (s - a) / sqrt(a) is largest
// at the most servers and the least load), nor the jump at load 0 that
// fewer than one server make: there the value is 0, and 1 - s just above.
bool erlang_exact(double la, double ua, double ls, double us) {
  if (!(ua < kErlangApprox && us < kErlangApprox)) return false;
  if (ls < 1.0 && !(la > 0.0)) return false;
  if (us <= kFewServers) return true;
  return la > 0.0 && us - la < kHeadroom * std::sqrt(la);
}

int pps_rows(ConvexrFrame* f) {
  if (no_rows(f)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& x = f->operand[1];
  if (a.var >= 0 || x.var < 0) return QVERR_OK;
  if (!(a.value + kPoissonSpread * std::sqrt(a.value) <= kPoissonNormal)) return QVERR_OK;
  const double t = a.value - 1.0;
  if (t <= x.lower) return univariate(f, x.var, x.lower, x.upper, 1, 0, false);
  if (t >= x.upper) return univariate(f, x.var, x.lower, x.upper, 1, 1, false);
  QuorvModel* m = f->model;
  return ok11(linearz_relax_univariate(m, f->z, f->which, x.var, x.lower, x.upper, t, f->start,
                                       f->pos + 1, 0, 0));
}

int pel_rows(ConvexrFrame* f) {
  if (no_rows(f)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& s = f->operand[1];
  if (s.var < 0) return QVERR_OK;
  if (!erlang_exact(a.lower, a.upper, s.lower, s.upper)) return QVERR_OK;
  if (a.var < 0) return whole_numbers(f, s.var, s.lower, s.upper, 1, 1);
  if (a.var == s.var) return QVERR_OK;
  // The loss is never below its value at the least load: the secants of
  // that function of the servers bound it from below over the whole box.
  Held held(f->model, a.var, a.lower, true);
  return whole_numbers(f, s.var, s.lower, s.upper, 0, 1);
}

// One of the two planes above a / s over the box [la, ua] x [ls, us] with
// ls > 0 (the chords of a / s in s, with a at its ends), as the row
// y - p a + q s - r <= 0.
int quotient_row(ConvexrFrame* f, double p, double q, double r) {
  QuorvModel* m = f->model;
  CodeBuffer* c = &m->instr->constraints;
  NumberTable* n = &m->instr->numbers;
  int rc = linearz_list_append(c, EP_PUSH_VAR, f->z);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, p);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, f->operand[0].var);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, q);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, f->operand[1].var);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PLUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, r);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(c, 'L');
  return rc;
}

bool within(double v) {
  const double a = std::fabs(v);
  return kCoefMin < a && a < kCoefMax;
}

int peb_rows(ConvexrFrame* f) {
  if (no_rows(f)) return QVERR_OK;
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& s = f->operand[1];
  const double la = a.lower, ua = a.upper, ls = s.lower, us = s.upper;
  const bool exact = erlang_exact(la, ua, ls, us);
  if (s.var < 0) {
    // A function of the load below the servers s: convex up to s, 1 from
    // there on.
    if (!exact || !(la < s.value)) return QVERR_OK;
    if (ua <= s.value) return univariate(f, a.var, la, ua, 1, 1, true);
    // Across s only the chord to (s, 1) holds: below s the function lies
    // under it, beyond s the chord rises above 1.
    return chord(f, 0, la, s.value, 0.0, 'L');
  }
  if (a.var < 0) {
    // Servers at or above the load only: below the load the value is 1
    // and the secants of the convex part would rise above it.
    if (!exact || !(ls >= a.value)) return QVERR_OK;
    return whole_numbers(f, s.var, ls, us, 1, 1);
  }
  if (a.var == s.var) return QVERR_OK;
  int rc = QVERR_OK;
  const double deltaTol = f->model->GOPPam->deltaTol;
  // PEB <= a / s, and the two planes above a / s over the box.
  if (ls >= kQuotientServers && ua < kErlangApprox && us < kErlangApprox) {
    if (within(ua / (ls * us) * us) && std::fabs(us) >= 1.1 * deltaTol)
      rc = quotient_row(f, 1.0 / us, ua / (ls * us), ua / ls);
    if (rc == QVERR_OK && within(la / (ls * us) * ls) && std::fabs(ls) >= 1.1 * deltaTol)
      rc = quotient_row(f, 1.0 / ls, la / (ls * us), la / us);
  }
  if (rc != QVERR_OK || !exact) return rc;
  if (ls >= la) {
    // Never below its value at the least load, whose secants between whole
    // servers at or above that load bound it from below.
    Held held(f->model, a.var, la, true);
    rc = whole_numbers(f, s.var, ls, us, 0, 1);
  }
  if (rc == QVERR_OK && ls >= ua) {
    // Every server count lies at or above every load: the value is below
    // its value at the fewest servers, convex in the load (its chord lies
    // above), and below its value at the most load, whose chord over whole
    // servers lies above it at every whole number.
    rc = chord(f, 0, la, ua, ls, 'L');
    if (rc == QVERR_OK && linearz_is_integer_type(f->model->instr->variables.types[s.var]))
      rc = chord(f, 1, ls, us, ua, 'L');
  }
  return rc;
}

// PEL and PEB: no servers lose or delay every customer of a positive load;
// no load loses or delays nobody.
int erlang_shortcut(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& s = f->operand[1];
  if (s.isConst != 0 && s.value == 0.0 && a.lower > 0.0) {
    *decided = 1;
    *operand = INSTR_NUM_ONE;
  } else if (a.isConst != 0 && a.value == 0.0) {
    *decided = 1;
    *operand = INSTR_NUM_ZERO;
  }
  return QVERR_OK;
}

}  // namespace

int convexr_relax_pps(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nonnegative_operands,
                           pps_rows);
}

int convexr_relax_pel(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nonnegative_operands,
                           pel_rows, erlang_shortcut);
}

int convexr_relax_peb(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nonnegative_operands,
                           peb_rows, erlang_shortcut);
}
