// The cut routines of the two-operand families: powers, quotients and the
// waiting probability of a queue with s servers.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_cutrows.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "convexc_cut.h"
#include "gop_tol.h"
#include "quorv.h"

namespace {

constexpr int32_t kExtraLevel = 3;
// A numerator end at zero counts as signed only when the range reaches
// this far beyond it.
constexpr double kZeroNudge = 1e-10;

// Leaves a two-operand operator's result on the stack on every return.
struct TwoOperandResult {
  CutSite& s;
  ~TwoOperandResult() {
    --*s.top;
    s.stack->companion[*s.top] = 1;
  }
};

char sense_of(int32_t convex) { return convex == 1 ? 'G' : 'L'; }

// The two operands of the operator on top of the stack (ok when both have
// a range); rc an evaluation error. The stack is left as the operator's
// result when the cut routine returns.
struct TwoOperandCut {
  explicit TwoOperandCut(CutSite& site) : result{site} {
    const int32_t t = *site.top;
    from = site.stack->values[t - 1];
    bool ua = true, ub = true;
    rc = convexc_operand(site, from, site.stack->values[t], &a, &ua);
    if (rc == QVERR_OK && ua) rc = convexc_operand(site, site.stack->values[t], site.k, &b, &ub);
    ok = rc == QVERR_OK && ua && ub;
  }
  TwoOperandResult result;
  int32_t from = 0;
  CutOperand a{}, b{};
  int rc = QVERR_OK;
  bool ok = false;
};

bool is_variable(const CutOperand& o) { return o.kind == CutOperandKind::kVariable; }
bool is_narrow(const CutOperand& o) { return o.kind == CutOperandKind::kNarrow; }

// The tangent of the operator's sub-expression in variable v over its
// range, and with the extra cuts the rows around the range's middle.
int tangent_rows(CutSite& s, int32_t from, int32_t y, const CutOperand& v, int32_t convex) {
  int rc = linearz_emit_row_tangent(s.cm, s.am, 1, from, s.k + 1, s.point, y, v.var, v.lo, v.hi,
                                    convex);
  if (rc != QVERR_OK || s.extra < 1) return rc;
  rc = linearz_add_univariate_cut_rows(s.am, s.cm, y, v.lo, v.mid, v.hi, 1, v.var, from,
                                       s.k + 1, sense_of(convex), kExtraLevel, 1);
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

// Curvature of x^r in x over [lo, hi]: 1 convex, 0 concave, -1 neither
// (or r = 0).
int32_t power_curvature(double r, double lo, double hi) {
  if (r == 0.0) return -1;
  double whole = 0.0;
  if (std::modf(r, &whole) != 0.0) {
    if (r > 0.0 && r < 1.0) return 0;
    return lo >= 0.0 ? 1 : -1;
  }
  double half = 0.0;
  const bool even = std::modf(std::fabs(r) * 0.5, &half) == 0.0;
  if (even) return r > 0.0 || lo >= 0.0 || hi <= 0.0 ? 1 : -1;
  if (hi <= 0.0) return 0;
  return lo >= 0.0 && hi > 0.0 ? 1 : -1;
}

}  // namespace

int convexc_cut_power(CutSite& s) {
  TwoOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from;
  int32_t y = -1;
  const CutOperand &base = op.a, &exponent = op.b;
  const CutOperand* v = nullptr;
  int32_t convex = -1;
  if (is_variable(base) && is_narrow(exponent)) {
    convex = power_curvature(exponent.mid, base.lo, base.hi);
    v = &base;
  } else if (is_narrow(base) && is_variable(exponent) && base.lo > 0.0) {
    convex = 1;
    v = &exponent;
  }
  if (convex < 0 || !convexc_moved(s, v->var) || !convexc_defining(s, &y)) return QVERR_OK;
  double f = 0.0;
  if (convexc_value(s, from, s.point, -1, &f, nullptr) &&
      (convex == 1 ? s.point[y] >= f : s.point[y] <= f))
    return QVERR_OK;
  return tangent_rows(s, from, y, *v, convex);
}

namespace {

// The tangent plane of the quotient's bound g(x, d) = ((x + a)/b)^2 / d
// (negated for a negative numerator), written behind the last word of
// Am's constraint list for the time of the call.
int quotient_plane(CutSite& s, int32_t y, int32_t x, int32_t d, double a, double b, bool negate,
                   const double* lower, const double* upper, int32_t convex) {
  CodeBuffer* c = &s.am->instr->constraints;
  NumberTable* numbers = &s.am->instr->numbers;
  const int32_t first = c->wordCount;
  int rc = linearz_list_append(c, EP_PUSH_VAR, x);
  if (rc == QVERR_OK) rc = linearz_push_number(c, numbers, a);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PLUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, numbers, b);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_DIVIDE, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, numbers, 2.0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_POWER, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, d);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_DIVIDE, 0);
  if (rc == QVERR_OK && negate) rc = linearz_list_append(c, EP_NEGATE, 0);
  const int32_t end = c->wordCount;
  const int32_t vars[2] = {x, d};
  if (rc == QVERR_OK)
    rc = linearz_add_row_tangent_cuts(s.cm, s.am, 1, first, end, s.point, y, 2, vars, lower,
                                      upper, convex);
  c = &s.am->instr->constraints;
  for (int32_t p = first; p < end; ++p) c->words[p] = EP_NO_OP;
  c->wordCount = first;
  return rc;
}

}  // namespace

int convexc_cut_divide(CutSite& s) {
  TwoOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from;
  int32_t y = -1;
  const CutOperand &num = op.a, &den = op.b;
  if (!is_variable(den)) return QVERR_OK;
  const bool moved = (is_variable(num) && convexc_moved(s, num.var)) || convexc_moved(s, den.var);
  if (!moved || !convexc_defining(s, &y)) return QVERR_OK;
  // The moved ends decide only whether the numerator counts as signed;
  // the bound keeps the numerator's own range, so that a zero end stays
  // inside it (a bound built over [1e-10, u] would cut off x = 0).
  double nl = num.lo, nu = num.hi;
  if (nl == 0.0 && nu >= kZeroNudge) nl = kZeroNudge;
  if (nu == 0.0 && nl <= -kZeroNudge) nu = -kZeroNudge;
  const bool numSigned = nl > 0.0 || nu < 0.0;
  const double dl = den.lo, du = den.hi;
  const double yp = s.point[y];
  if (is_narrow(num)) {
    if (!numSigned || !(dl >= 0.0 || du <= 0.0)) return QVERR_OK;
    const double q = num.mid;
    const int32_t convex = (q > 0.0 && dl >= 0.0) || (q < 0.0 && du <= 0.0) ? 1 : 0;
    const double value = q / s.point[den.var];
    if (convex == 1 ? value < yp : value > yp) return QVERR_OK;
    return tangent_rows(s, from, y, den, convex);
  }
  if (!is_variable(num)) return QVERR_OK;
  const double xp = s.point[num.var], dp = s.point[den.var];
  if (!numSigned || !(dl > 0.0 || du < 0.0) || xp == 0.0 || dp == 0.0) return QVERR_OK;
  const double s1 = std::sqrt(std::fabs(num.lo)), s2 = std::sqrt(std::fabs(num.hi));
  const double a = s1 * s2, b = s1 + s2;
  const bool negative = num.hi <= 0.0;
  const int32_t convex = (negative == (du < 0.0)) ? 1 : 0;
  double g = (xp + a) / b;
  g = g * g / dp;
  if (negative) g = -g;
  if (convex == 1 ? g < yp : g > yp) return QVERR_OK;
  const double lower[2] = {num.lo, dl}, upper[2] = {num.hi, du};
  return quotient_plane(s, y, num.var, den.var, a, b, negative, lower, upper, convex);
}

namespace {

// The secant of the waiting probability in the server count s through the
// whole numbers n and n + 1 next to the point's count, as a list row and a
// model row of Cm: y >= p_n + (p_{n+1} - p_n)(s - n). No row when the
// probability cannot be evaluated there or the point lies above the line.
int server_secant(CutSite& s, int32_t from, int32_t y, int32_t sv) {
  double* x = s.point;
  const double xs = x[sv];
  const double n = linearz_int_part_tol(xs, s.fltTol);
  double pn = 0.0, pm = 0.0;
  x[sv] = n;
  bool ok = convexc_value(s, from, x, -1, &pn, nullptr);
  x[sv] = n + 1.0;
  ok = ok && convexc_value(s, from, x, -1, &pm, nullptr);
  x[sv] = xs;
  if (!ok) return QVERR_OK;
  const double line = (xs - n) * pm + (n + 1.0 - xs) * pn;
  if (!(gopbbman_scaled_diff(2, line, x[y], s.fltTol) > s.boxTol)) return QVERR_OK;
  CodeBuffer* c = &s.cm->instr->constraints;
  const int32_t before = c->rowCount;
  int rc = linearz_emit_secant_row(c, &s.cm->instr->numbers, s.boxTol, s.fltTol, y, sv, n, pn,
                                   n + 1.0, pm, 'G');
  if (rc == DOMAIN_ERROR) return QVERR_OK;
  if (rc != QVERR_OK || s.cm->instr->constraints.rowCount != before + 1) return rc;
  rc = linearz_add_tangent_constraint(s.cm, s.fltTol, y, sv, n, pn, pm - pn, 'G');
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

}  // namespace

// The probability is convex in the load below the servers and, over whole
// server counts, convex in the servers at or above the load; above the
// servers it is 1. Each cut therefore needs the whole box on the convex
// side, not only the point: the load's range at or below the servers, or
// the servers' range, of an integer type, at or above the load.
int convexc_cut_peb(CutSite& s) {
  TwoOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from;
  int32_t y = -1;
  const CutOperand &load = op.a, &servers = op.b;
  if (is_variable(load) && is_narrow(servers)) {
    if (!convexc_moved(s, load.var) || !(load.lo >= 0.0 && load.hi <= servers.lo) ||
        !(s.point[load.var] <= servers.hi) || !convexc_defining(s, &y))
      return QVERR_OK;
    double f = 0.0;
    if (convexc_value(s, from, s.point, -1, &f, nullptr) && s.point[y] >= f) return QVERR_OK;
    return tangent_rows(s, from, y, load, 1);
  }
  if (!is_variable(servers) || load.kind == CutOperandKind::kExpression) return QVERR_OK;
  const VariableTable& vt = s.am->instr->variables;
  const double xs = s.point[servers.var];
  if (!convexc_moved(s, servers.var) || !(servers.lo + 1.0 < xs && xs < servers.hi - 1.0) ||
      linearz_is_integer_type(vt.types[servers.var]) == 0 || !(load.lo >= 0.0) ||
      !(servers.lo >= load.hi))
    return QVERR_OK;
  if (is_narrow(load)) {
    if (!(xs >= load.hi) || !convexc_defining(s, &y)) return QVERR_OK;
    return server_secant(s, from, y, servers.var);
  }
  // Both vary: the probability grows with the load, so the secant at the
  // load's lower end lies below it over the whole box.
  if (!(xs >= load.lo) || !convexc_defining(s, &y)) return QVERR_OK;
  VariableTable& t = s.am->instr->variables;
  const int32_t a = load.var;
  const double keep[3] = {t.lower[a], t.upper[a], t.start[a]};
  const double pa = s.point[a];
  t.lower[a] = t.upper[a] = t.start[a] = load.lo;
  s.point[a] = load.lo;
  const int rc = server_secant(s, from, y, servers.var);
  s.point[a] = pa;
  t.lower[a] = keep[0];
  t.upper[a] = keep[1];
  t.start[a] = keep[2];
  // No grid of secants in the load: a secant in the load taken at one
  // server count does not hold at the others.
  return rc;
}
