// The cut routines of the one-operand families: the convex and concave
// functions, the tangent, cosine and sine over their convex and concave
// pieces.
#include <cmath>
#include <numbers>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_cutrows.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "convexc_cut.h"
#include "quorv.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = 0.5 * std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Grid level of the extra tangent rows.
constexpr int32_t kExtraLevel = 3;

// Leaves a one-operand operator's result on the stack on every return.
struct OneOperandResult {
  CutSite& s;
  ~OneOperandResult() { s.stack->companion[*s.top] = 1; }
};

char sense_of(int32_t convex) { return convex == 1 ? 'G' : 'L'; }

// The single operand of the operator, when it is a variable that moved,
// of a defining operator (ok); rc an evaluation error. The stack is left
// as the operator's result when the cut routine returns.
struct OneOperandCut {
  explicit OneOperandCut(CutSite& site) : result{site} {
    from = site.stack->values[*site.top];
    bool usable = true;
    rc = convexc_operand(site, from, site.k, &o, &usable);
    ok = rc == QVERR_OK && usable && o.kind == CutOperandKind::kVariable &&
         convexc_moved(site, o.var) && convexc_defining(site, &y);
  }
  OneOperandResult result;
  int32_t from = 0, y = -1;
  CutOperand o{};
  int rc = QVERR_OK;
  bool ok = false;
};

}  // namespace

// Whether y = f(x) is violated on f's convex (concave) side at the point;
// an f that cannot be evaluated at both points does not stop the cut.
bool convexc_violated(const CutSite& s, int32_t from, int32_t v, int32_t y, int32_t convex) {
  double fl = 0.0, fp = 0.0, d = 0.0;
  if (!convexc_value(s, from, s.last, v, &fl, &d) || !convexc_value(s, from, s.point, v, &fp, &d))
    return true;
  return convex == 1 ? s.point[y] < fp : fp < s.point[y];
}

int convexc_cut_univariate(CutSite& s, int32_t convex) {
  OneOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from, y = op.y;
  const CutOperand& o = op.o;
  // The log-gamma function is convex only where its argument is positive.
  if (s.am->instr->constraints.words[s.k] == EP_LGM && !(o.lo > 0.0)) return QVERR_OK;
  if (!convexc_violated(s, from, o.var, y, convex)) return QVERR_OK;
  const int32_t end = s.k + 1;
  const char sense = sense_of(convex);
  int rc = linearz_emit_row_tangent(s.cm, s.am, 1, from, end, s.point, y, o.var, o.lo, o.hi, convex);
  if (rc != QVERR_OK) return rc;
  if (s.extra >= 1) {
    rc = linearz_add_univariate_cut_rows(s.am, s.cm, y, o.lo, o.mid, o.hi, 1, o.var, from, end,
                                         sense, kExtraLevel, 1);
    if (rc != QVERR_OK && rc != DOMAIN_ERROR) return rc;
  }
  const bool integer = linearz_is_integer_type(s.am->instr->variables.types[o.var]) != 0;
  if (!integer) return QVERR_OK;
  rc = linearz_emit_rounded_row_tangent(s.cm, s.am, 1, from, end, s.point, y, o.var, o.lo, o.hi,
                                        convex);
  if (rc != QVERR_OK) return rc;
  if (s.extra >= 1)
    (void)linearz_emit_point_set_cuts(s.am, s.cm, y, o.lo, o.mid, o.hi, 1, o.var, from, end,
                                      sense, kExtraLevel, 1);
  return QVERR_OK;
}

int convexc_cut_piece(CutSite& s, int32_t from, int32_t v, int32_t y, double a, double b,
                      int32_t convex) {
  if (!(a <= s.point[v] && s.point[v] <= b)) return QVERR_OK;
  if (!convexc_violated(s, from, v, y, convex)) return QVERR_OK;
  const int32_t end = s.k + 1;
  int rc = linearz_emit_row_tangent(s.cm, s.am, 1, from, end, s.point, y, v, a, b, convex);
  if (rc != QVERR_OK || s.extra < 1) return rc;
  rc = linearz_add_univariate_cut_rows(s.am, s.cm, y, a, s.point[v], b, 1, v, from, end,
                                       sense_of(convex), kExtraLevel, 1);
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

namespace {

// Branch index of the tangent: branch k is (k pi - pi/2, k pi + pi/2).
double tan_branch(double t) {
  double i = std::trunc(t / kPi);
  if (t >= 0.0 && t >= i * kPi + kHalfPi) i += 1.0;
  if (t < 0.0 && t < i * kPi - kHalfPi) i -= 1.0;
  return i;
}

// Start of the period of the cosine holding t.
double period_start(double t) {
  double n = std::trunc(t / kTwoPi);
  if (t < 0.0) n -= 1.0;
  return kTwoPi * n;
}

// The cosine rule over the variable's range shifted left by `shift` (0 for
// the cosine, pi/2 for the sine, whose pieces are the cosine's moved right
// by pi/2): one concave or convex piece, else the stretch between a range
// end and the first extremum inside the range on its side, when the point
// lies there.
int cut_cosine_like(CutSite& s, double shift) {
  OneOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from, y = op.y;
  const CutOperand& o = op.o;
  const int32_t v = o.var;
  const double l = o.lo - shift, u = o.hi - shift, x = s.point[v] - shift;
  const double A = period_start(l), B = period_start(u);
  auto piece = [&](double a, double b, int32_t convex) {
    return convexc_cut_piece(s, from, v, y, a + shift, b + shift, convex);
  };
  if ((A <= l && u <= A + kHalfPi) ||
      (A + 3.0 * kHalfPi <= l && l <= A + kTwoPi && A + 3.0 * kHalfPi <= u &&
       u <= A + 5.0 * kHalfPi))
    return piece(l, u, 0);
  if (A + kHalfPi <= l && u <= A + 3.0 * kHalfPi) return piece(l, u, 1);
  if (!(l <= x && x <= u)) return QVERR_OK;
  auto in = [](double t, double a, double b, bool closedLeft) {
    return closedLeft ? (a <= t && t < b) : (a < t && t <= b);
  };
  if (in(l, A + 3.0 * kHalfPi, A + kTwoPi, true) && in(x, A + 3.0 * kHalfPi, A + kTwoPi, true))
    return piece(l, std::min(u, A + kTwoPi), 0);
  if (in(u, B, B + kHalfPi, false) && in(x, B, B + kHalfPi, false))
    return piece(std::max(l, B), u, 0);
  if (in(l, A + kHalfPi, A + kPi, true) && in(x, A + kHalfPi, A + kPi, true))
    return piece(l, std::min(u, A + kPi), 1);
  if (in(u, B + kPi, B + 3.0 * kHalfPi, false) && in(x, B + kPi, B + 3.0 * kHalfPi, false))
    return piece(std::max(l, B + kPi), u, 1);
  return QVERR_OK;
}

}  // namespace

int convexc_cut_tan(CutSite& s) {
  OneOperandCut op(s);
  if (!op.ok) return op.rc;
  const int32_t from = op.from, y = op.y;
  const CutOperand& o = op.o;
  const double I = tan_branch(o.lo), K = tan_branch(o.hi);
  if (std::fabs(I - K) >= 1e-6) return QVERR_OK;
  if (I * kPi <= o.lo && o.hi <= I * kPi + kHalfPi)
    return convexc_cut_piece(s, from, o.var, y, o.lo, o.hi, 1);
  if (o.hi <= I * kPi && I * kPi - kHalfPi <= o.lo)
    return convexc_cut_piece(s, from, o.var, y, o.lo, o.hi, 0);
  return QVERR_OK;
}

int convexc_cut_cos(CutSite& s) { return cut_cosine_like(s, 0.0); }

int convexc_cut_sin(CutSite& s) { return cut_cosine_like(s, kHalfPi); }
