// convexr_relax_divide: the quotient z = x / y replaced by an auxiliary and
// enclosed by linear rows over the ranges of x and y: bound rows, a binary
// split of a divisor that crosses zero, envelope rows, secants from the
// inequality of arithmetic and geometric means, and tangent cuts of a
// convex underestimator or of c / y.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "convexr_relax.h"
#include "convexr_relaxer_base.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// A divisor inside (-1e-30, 1e-30) is zero.
constexpr double kZeroDivisor = 1e-30;
// Largest coefficient of a bound row.
constexpr double kBoundRowLimit = 1e22;
// Window of the envelope rows' guard values.
constexpr double kGuardLow = 1e-29;
constexpr double kGuardHigh = 1e29;
// Units in the last place a row carries: an envelope row whose terms over
// the box reach feasTol / (this) cannot tell its quotient's value to within
// the feasibility tolerance.
constexpr double kUnitRoundoff = 2.220446049250313e-16;
// A numerator range ending at 0 is moved off it by this much when the
// point cuts ask for a strictly signed numerator.
constexpr double kNudge = 1e-10;

class Divide : ConvexrRelaxerBase {
 public:
  Divide(QuorvModel* model, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
         int32_t* top, int32_t mode)
      : ConvexrRelaxerBase(model, which, row, pos, stack, top), mode_(mode) {
    const GopParamBlock* gop = model->GOPPam;
    B_ = gop->boxTol;
    g_ = 1.1 * gop->deltaTol;
    M_ = (1.0 + F_) * gop->bndLim;
    double feasTol = 1e-7;
    (void)QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
    P_ = feasTol > 0.0 ? 1.0 / feasTol : MODEL_NUMBER_INFINITY;
    feasTol_ = feasTol > 0.0 ? feasTol : 0.0;
  }

  int run();

 private:
  // The walked row is the defining row of the quotient's own variable.
  bool defining_row_follows() {
    CodeBuffer* b = src();
    return relax_done() && which_ == 1 && p_ + 2 < b->wordCount && b->words[p_ + 1] == EP_PUSH_VAR;
  }

  int bind(int32_t from, int32_t to, double value, double* lo, double* hi, int32_t* var);
  int rows(int32_t x, int32_t y, int32_t z);
  int point_cuts(int32_t x, int32_t y, int32_t z, double nl, double nu, double dl, double du);

  // Ends with the quotient replaced by a number operand.
  int finish_number(int32_t operand) {
    replace_by_number(sn_, operand);
    return pop(0);
  }
  int finish_value(double value) {
    int32_t operand = 0;
    const int rc = linearz_number_operand(nums(), value, &operand);
    if (rc != QVERR_OK) return fail(rc);
    return finish_number(operand);
  }
  // Ends with the quotient replaced by z, or with z's defining row blanked.
  int finish_var(int32_t z, bool reuse) { return pop(replace_by_var(sn_, z, reuse)); }
  int pop(int32_t count) {
    pop_with(count);
    return QVERR_OK;
  }
  int fail(int rc) {
    restore();
    pop_with(count_);
    return rc;
  }

  int32_t mode_;
  double B_, g_, M_, P_, feasTol_;
  int32_t sn_ = 0, sd_ = 0;
  int32_t count_ = 2;
};

// The operand [from, to) as a variable: a lone variable push, the variable
// of an existing defining row, or a new variable with its defining row.
int Divide::bind(int32_t from, int32_t to, double value, double* lo, double* hi, int32_t* var) {
  CodeBuffer* b = src();
  bool lone = true;
  for (int32_t q = from + 2; q < to; ++q)
    if (b->words[q] != EP_NO_OP) lone = false;
  if (!lone || b->words[from] != EP_PUSH_VAR) return bind_by_row(from, to, value, lo, hi, var);
  const int32_t k = b->words[from + 1];
  *var = k;
  *lo = vt()->lower[k];
  *hi = vt()->upper[k];
  return QVERR_OK;
}

int Divide::run() {
  if (*top_ < 1) return QVERR_INSTRUCT_SYNTAX;
  sn_ = stack_->values[*top_ - 1];
  sd_ = stack_->values[*top_];

  // An atomized model walked again in mode 1 keeps its defining rows.
  if (mode_ == 1 && defining_row_follows()) return pop(1);

  double nv = 0.0, nl = 0.0, nu = 0.0, dv = 0.0, dl = 0.0, du = 0.0;
  int rc = eval(sn_, sd_, &nv, &nl, &nu);
  if (rc == QVERR_OK) rc = eval(sd_, p_, &dv, &dl, &du);
  if (rc != QVERR_OK) return fail(rc);

  if (nl == 0.0 && nu == 0.0) return finish_number(INSTR_NUM_ZERO);
  if (-kZeroDivisor < dl && du < kZeroDivisor) {
    if (nl >= 0.0) return finish_number(INSTR_NUM_INFINITY);
    if (nu <= 0.0) return finish_value(-MODEL_NUMBER_INFINITY);
    int32_t z = -1;
    rc = linearz_add_aux_var(vt(), -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY, 'C', &z);
    if (rc != QVERR_OK) return fail(rc);
    return finish_var(z, false);
  }

  // The divisor: a constant when its range is relatively narrower than
  // BOXTOL, else a variable.
  const bool constDivisor = rel(du, dl) < B_;
  double c = 0.0;
  int32_t y = -1;
  if (constDivisor) {
    c = (dl <= dv && dv <= du) ? dv : (dl + du) * 0.5;
    CodeBuffer* b = src();
    if (!(p_ - sd_ <= 2 && b->words[sd_] == EP_PUSH_NUM)) {
      int32_t operand = 0;
      rc = linearz_number_operand(nums(), c, &operand);
      if (rc != QVERR_OK) return fail(rc);
      b = src();
      b->words[sd_] = EP_PUSH_NUM;
      b->words[sd_ + 1] = operand;
      linearz_list_fill_zeros(b, sd_ + 2, p_);
    }
  } else {
    rc = bind(sd_, p_, dv, &dl, &du, &y);
    if (rc != QVERR_OK) return fail(rc);
  }

  rc = eval(sn_, sd_, &nv, &nl, &nu);
  if (rc != QVERR_OK) return fail(rc);
  if (constDivisor && rel(nu, nl) < F_) {
    const double a = (nl <= nv && nv <= nu) ? nv : (nl + nu) * 0.5;
    double q = 0.0;
    if (std::fabs(c) >= kZeroDivisor)
      q = a / c;
    else
      q = a * c < 0.0 ? -MODEL_NUMBER_INFINITY : MODEL_NUMBER_INFINITY;
    q = std::clamp(q, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY);
    return finish_value(q);
  }
  int32_t x = -1;
  rc = bind(sn_, sd_, nv, &nl, &nu, &x);
  if (rc != QVERR_OK) return fail(rc);
  // x / c stays as a linear term.
  if (constDivisor) return pop(1);

  VariableTable* v = vt();
  // The start value of y moves off zero, so that the quotient has a value
  // at the start point.
  if (std::fabs(v->start[y]) < linearz_model_operand_value(m_, INSTR_NUM_TINY))
    v->start[y] = (v->lower[y] + v->upper[y]) * 0.5;
  if (x == y) return finish_number(INSTR_NUM_ONE);

  // The quotient's variable.
  int32_t z = -1;
  bool found = false;
  bool reuse = false;
  if (defining_row_follows()) {
    z = src()->words[p_ + 2];
    found = reuse = true;
  } else if (relax_open()) {
    z = convexr_find_defining_row_var(m_, src()->words, sn_, p_ + 1, -1);
    found = z >= 0;
  }
  if (found && mode_ == 1) return finish_var(z, reuse);
  if (!found) {
    double zv = 0.0, zl = 0.0, zu = 0.0;
    rc = eval(sn_, p_ + 1, &zv, &zl, &zu);
    if (rc != QVERR_OK) return fail(rc);
    if (zl == 0.0 && zu == 0.0) return finish_number(INSTR_NUM_ZERO);
    if (zl == 1.0 && zu == 1.0) return finish_number(INSTR_NUM_ONE);
    if (zl == -1.0 && zu == -1.0) return finish_number(INSTR_NUM_MINUS_ONE);
    if (rel(zu, zl) < 10.0 * F_) return finish_value((zl + zu) * 0.5);
    rc = linearz_add_aux_var(vt(), zl, zu, 'C', &z);
    if (rc != QVERR_OK) return fail(rc);
    vt()->start[z] = (std::isfinite(zv) && zl <= zv && zv <= zu) ? zv : (zl + zu) * 0.5;
  }
  if (mode_ == 1) {
    rc = convexr_append_defining_row(m_, src(), sn_, p_ + 1, z);
    if (rc != QVERR_OK) return fail(rc);
    return finish_var(z, false);
  }
  const int32_t mode = mode_ >= 12 ? mode_ - 10 : mode_;
  if (mode == 3 || !(du - dl > B_)) return finish_var(z, reuse);
  rc = rows(x, y, z);
  if (rc != QVERR_OK) return fail(rc);
  return finish_var(z, reuse);
}

int Divide::rows(int32_t x, int32_t y, int32_t z) {
  VariableTable* t = vt();
  double nl = t->lower[x], nu = t->upper[x];
  double dl = t->lower[y], du = t->upper[y];
  double zl = t->lower[z], zu = t->upper[z];

  // A zero quotient: x is zero as well.
  if ((nl == 0.0 && nu == 0.0) || (zl == 0.0 && zu == 0.0)) {
    t->lower[x] = t->upper[x] = 0.0;
    t->lower[z] = t->upper[z] = 0.0;
    return QVERR_OK;
  }

  // Operands beyond the bound limit: the rows are written for x' = x / sx,
  // y' = y / sy and z' = z sy / sx, and every row below (the point cuts
  // too) speaks of the scaled variables.
  const double nm = std::max(std::fabs(nl), std::fabs(nu));
  const double dm = std::max(std::fabs(dl), std::fabs(du));
  const double mag = std::max(nm, dm);
  if (mag >= M_) {
    if (mag > M_ * P_) return QVERR_OK;
    double sx = 1.0, sy = 1.0;
    if (nm >= M_) {
      sx = exact_scale(nm, M_);
      const int rc = scale(&x, sx);
      if (rc != QVERR_OK) return rc;
    }
    if (dm >= M_) {
      sy = exact_scale(dm, M_);
      const int rc = scale(&y, sy);
      if (rc != QVERR_OK) return rc;
    }
    const int rc = scale(&z, sx / sy);
    if (rc != QVERR_OK) return rc;
    t = vt();
    nl = t->lower[x];
    nu = t->upper[x];
    dl = t->lower[y];
    du = t->upper[y];
    zl = t->lower[z];
    zu = t->upper[z];
  }

  // Bound rows: x = z y lies between zl y and zu y.
  if (dl > F_ || du < -F_) {
    if (std::fabs(zu) < kBoundRowLimit) {
      var(x);
      num(zu);
      var(y);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      end(dl >= F_ ? 'L' : 'G');
    }
    if (std::fabs(zl) < kBoundRowLimit) {
      var(x);
      num(zl);
      var(y);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      end(dl >= F_ ? 'G' : 'L');
    }
    if (rc_ != QVERR_OK) return rc_;
  }

  // A divisor range containing zero: y keeps at least g away from zero.
  if (dl <= 0.0 && 0.0 <= du) {
    if (dl > -g_) {
      dl = g_;
    } else if (du < g_) {
      du = -g_;
    } else {
      // y >= g (b1) or y <= -g (b2); |z| <= max |x| / g.
      const double m = std::max(std::fabs(nl), std::fabs(nu));
      t->lower[z] = -m / g_;
      t->upper[z] = m / g_;
      int32_t b1 = -1, b2 = -1;
      int rc = binary_pair(&b1, &b2);
      if (rc != QVERR_OK) return rc;
      var(y);
      var(b2);
      num(dl);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      var(b1);
      num(g_);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      end('G');
      var(y);
      var(b2);
      num(-g_);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      var(b1);
      num(du);
      op(EP_MULTIPLY);
      op(EP_MINUS);
      end('L');
      return rc_;
    }
  }

  int32_t rl = 0, ru = 0;
  int rc = linearz_number_operand(nums(), 1.0 / dl, &rl);
  if (rc == QVERR_OK) rc = linearz_number_operand(nums(), 1.0 / du, &ru);
  if (rc != QVERR_OK) return rc;

  // Envelope rows z - r x + c y - d (kind), four groups by the signs.
  struct Envelope {
    int group;
    bool rIsLower;
    double c, d;
    char kind;
    double guard;
    bool gapOnLower;
  };
  const Envelope env[] = {
      {0, false, nu / (du * du), nu / du, 'L', (nu / (du * du)) * du, false},
      {0, false, nu / (dl * dl), 2.0 * nu / dl - nu / du, 'L', (nu / (dl * dl)) * du, false},
      {0, true, nu / (dl * du), nu / du, 'G', (nu / (dl * du)) * dl, true},
      {1, false, nu / (dl * du), nu / dl, 'L', (nu / (dl * du)) * du, false},
      {1, true, nu / (dl * dl), nu / dl, 'G', (nu / (dl * dl)) * dl, true},
      {1, true, nu / (du * du), 2.0 * nu / du - nu / dl, 'G', (nu / (du * du)) * dl, true},
      {2, true, nl / (dl * dl), nl / dl, 'L', (nl / (dl * dl)) * dl, true},
      {2, true, nl / (du * du), 2.0 * nl / du - nl / dl, 'L', (nl / (du * du)) * dl, true},
      {2, false, nl / (dl * du), nl / dl, 'G', (nl / (dl * du)) * du, false},
      {3, true, nl / (dl * du), nl / du, 'L', (nl / (dl * du)) * dl, true},
      {3, false, nl / (du * du), nl / du, 'G', (nl / (du * du)) * du, false},
      {3, false, nl / (dl * dl), 2.0 * nl / dl - nl / du, 'G', (nl / (dl * dl)) * du, false},
  };
  const bool groupApplies[] = {
      ((du < 0.0 && nu >= 0.0) || (dl > 0.0 && nu < 0.0)) && !(std::fabs(du) < g_),
      (du < 0.0 && nu < 0.0) || (dl > 0.0 && nu >= 0.0),
      (du < 0.0 && nl >= 0.0) || (dl > 0.0 && nl < 0.0),
      (du < 0.0 && nl < 0.0) || (dl > 0.0 && nl >= 0.0),
  };
  for (const Envelope& e : env) {
    if (!groupApplies[e.group]) continue;
    const double a = std::fabs(e.guard);
    if (!(kGuardLow < a && a < kGuardHigh)) continue;
    if (!(std::fabs(e.gapOnLower ? dl : du) >= g_)) continue;
    // A row whose other terms reach 1e22 while z's coefficient is 1 (a
    // divisor range starting at the gap g) holds at every point of the box
    // only in exact arithmetic: rounding in any solver swamps z, and cbc
    // calls such models infeasible at their true points. Leaving the row
    // out keeps the relaxation valid.
    const double r = e.rIsLower ? 1.0 / dl : 1.0 / du;
    const double size = std::fabs(e.c) * std::max(std::fabs(dl), std::fabs(du)) +
                        std::fabs(r) * std::max(std::fabs(nl), std::fabs(nu)) + std::fabs(e.d);
    if (!(size * kUnitRoundoff <= feasTol_)) continue;
    var(z);
    code(e.rIsLower ? rl : ru);
    var(x);
    op(EP_MULTIPLY);
    op(EP_MINUS);
    num(e.c);
    var(y);
    op(EP_MULTIPLY);
    op(EP_PLUS);
    num(e.d);
    op(EP_MINUS);
    end(e.kind);
  }
  if (rc_ != QVERR_OK) return rc_;

  // s z + y >= 2 sqrt(s z y) = 2 sqrt(s x) >= the chord of 2 sqrt over
  // [s nl, s nu] (signs turned for the other patterns).
  double s = std::fabs(du - dl) / std::fabs(zu - zl);
  if (!(s >= B_)) s = B_;
  if (s > 1.0 / B_) s = 1.0 / B_;
  auto tail = [&](double a, double b, int32_t last) {
    if (b - a < B_) {
      num(2.0 * std::sqrt(std::min(a, b)));
      op(EP_MINUS);
    } else {
      num(2.0 * (std::sqrt(a) * b - a * std::sqrt(b)) / (b - a));
      op(EP_MINUS);
      num(2.0 * s * (std::sqrt(b) - std::sqrt(a)) / (b - a));
      var(x);
      op(EP_MULTIPLY);
      op(last);
    }
    end('G');
  };
  if (nl >= 0.0 && ((zl >= 0.0 && dl >= g_) || (zu <= 0.0 && du <= -g_))) {
    num(s);
    var(z);
    op(EP_MULTIPLY);
    var(y);
    op(EP_PLUS);
    if (zu <= 0.0 && du <= 0.0) op(EP_NEGATE);
    tail(s * nl, s * nu, EP_MINUS);
  } else if (nu <= 0.0 && ((zl >= 0.0 && du <= -F_) || (zu <= 0.0 && du >= F_))) {
    num(s);
    var(z);
    op(EP_MULTIPLY);
    var(y);
    op(EP_MINUS);
    if (zu <= 0.0 && dl >= 0.0) op(EP_NEGATE);
    tail(-s * nu, -s * nl, EP_PLUS);
  }
  if (rc_ != QVERR_OK) return rc_;

  return point_cuts(x, y, z, nl, nu, dl, du);
}

// Tangent cuts at the start point: of the convex (or concave) bound
// ((x + sqrt(nl nu)) / (sqrt nl + sqrt nu))^2 / y of the quotient when the
// numerator varies, of c / y when it is nearly constant.
int Divide::point_cuts(int32_t x, int32_t y, int32_t z, double nl, double nu, double dl,
                       double du) {
  // The bound expression and the cut values take the numerator's own range;
  // the moved ends only decide whether the numerator counts as signed (a
  // bound built over [1e-10, nu] would cut off x = 0 by 1e-10 / y).
  const double nl0 = nl, nu0 = nu;
  if (nl == 0.0 && nu >= kNudge) nl = kNudge;
  if (nu == 0.0 && nl <= -kNudge) nu = -kNudge;
  const bool numeratorSigned = nl > 0.0 || nu < 0.0;
  if (!numeratorSigned) return QVERR_OK;
  const bool wide = rel(nu, nl) >= F_;
  if (wide && !(dl > 0.0 || du < 0.0)) return QVERR_OK;
  if (!wide && !(dl >= 0.0 || du <= 0.0)) return QVERR_OK;

  VariableTable* t = vt();
  const double sx = t->start[x], sy = t->start[y];
  if (!(nl < sx && sx < nu)) t->start[x] = (nl + nu) * 0.5;
  if (!(dl < sy && sy < du)) t->start[y] = (dl + du) * 0.5;
  // The expression goes to the end of the constraint list, where the cut
  // rows close behind it; its words are blanked afterwards (or dropped when
  // no row closed).
  const int32_t first = cons()->wordCount;
  const int32_t rows0 = cons()->rowCount;
  auto drop_expression = [&](int32_t exprEnd) {
    CodeBuffer* c = cons();
    if (c->rowCount > rows0)
      linearz_list_fill_zeros(c, first, exprEnd);
    else
      c->wordCount = first;
  };
  int rc = QVERR_OK;
  if (wide) {
    if (t->start[x] != 0.0 && t->start[y] != 0.0) {
      const double a = std::sqrt(std::fabs(nl0)), b = std::sqrt(std::fabs(nu0));
      var(x);
      num(a * b);
      op(EP_PLUS);
      num(a + b);
      op(EP_DIVIDE);
      num(2.0);
      op(EP_POWER);
      var(y);
      op(EP_DIVIDE);
      if (nu <= 0.0) op(EP_NEGATE);
      rc = rc_;
      const int32_t exprEnd = cons()->wordCount;
      if (rc == QVERR_OK) {
        const int32_t vs[] = {x, y};
        const double lo[] = {nl, dl}, hi[] = {nu, du};
        const int32_t flag = ((nl > 0.0 && dl > 0.0) || (nu < 0.0 && du < 0.0)) ? 1 : 0;
        rc = linearz_add_tangent_cuts(m_, 1, first, exprEnd, vt()->start, z, 2, vs, lo, hi,
                                      flag);
      }
      if (rc == QVERR_OK) drop_expression(exprEnd);
    }
  } else {
    // x / y lies between c / y for the numerator end nearer zero and for
    // the other end: tangents of the first, the chord of the second.
    const int32_t curv = ((nl > 0.0 && dl >= 0.0) || (nu < 0.0 && du <= 0.0)) ? 1 : 0;
    const bool lowNearer = std::fabs(nl0) <= std::fabs(nu0);
    const double ct = lowNearer ? nl0 : nu0;
    const double cs = lowNearer ? nu0 : nl0;
    num(ct);
    var(y);
    op(EP_DIVIDE);
    rc = rc_;
    const int32_t exprEnd = cons()->wordCount;
    if (rc == QVERR_OK)
      rc = linearz_emit_univariate_cuts(m_, z, 1, B_, y, dl, du, first, exprEnd, 0, curv, 1);
    if (rc == DOMAIN_ERROR) rc = QVERR_OK;
    if (rc == QVERR_OK) {
      drop_expression(exprEnd);
      rc = linearz_emit_secant_row(cons(), nums(), B_, 0.0, z, y, dl, cs / dl, du, cs / du,
                                   curv == 1 ? 'L' : 'G');
    }
  }
  t = vt();
  t->start[x] = sx;
  t->start[y] = sy;
  return rc;
}

}  // namespace

int convexr_relax_divide(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                         WorkStack* stack, int32_t* top, int32_t mode) {
  Divide d(model, which, row, pos, stack, top, mode);
  return d.run();
}
