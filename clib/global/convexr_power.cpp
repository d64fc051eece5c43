// convexr_relax_power: x ^ y replaced by a number or an auxiliary w. A
// constant exponent gives the cuts of x^p over its convex or concave
// parts, trimmed where values or slopes pass 1e29; a constant base the
// cuts of an exponential; two variable operands become exp(y ln x), or
// integer exponents for a negative base. Where no row can be written over
// the box, the relaxation asks the global optimizer to split the base at 0.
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
#include "linearz_int.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// The trimming below solves for the point where a value or slope reaches this limit: x^2 gets
// there at x = 10^14.5, about 3.16e14.
constexpr double kCutLimit = 1e29;
constexpr double kPointWidth = 2.220446049250313e-15;
constexpr int32_t kFlagRewritten = 2;
constexpr int32_t kFlagRewritable = 4;
constexpr int32_t kSplitAtPoint = 3;

// run() works in a fixed order: evaluate both ranges, fold or bind the operands, settle the result
// variable w, and only then write rows. The rows name x, y and w by table index, so the indices
// must be final before constant_exponent() or variable_exponent() starts.
class Power : ConvexrRelaxerBase {
 public:
  Power(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack, int32_t* top,
        int32_t level)
      : ConvexrRelaxerBase(m, which, row, pos, stack, top), level_(level) {
    const GopParamBlock* g = m->GOPPam;
    T_ = g->boxTol;
    W_ = g->widTol;
    M_ = (1.0 + F_) * g->bndLim;
    Z_ = linearz_model_operand_value(m, INSTR_NUM_TINY);
    const CodeBuffer* b = src();
    const int32_t flags = (b->aux[CODEBUF_ROW_FLAGS] != nullptr && row >= 0 && row < b->rowCount)
                              ? b->aux[CODEBUF_ROW_FLAGS][row]
                              : 0;
    // Rows carrying either flag bit fold narrow operands by F_, the others by boxTol.
    opTol_ = (flags & (kFlagRewritten | kFlagRewritable)) != 0 ? F_ : T_;
  }
  int run();

 private:
  // Either the box is exactly the point v, or it contains v and is at most 20 F_ wide. [1 + F_, 1
  // + 2 F_] is narrow but does not count as 1, because 1 lies outside it.
  bool near(double lo, double hi, double v) const {
    return (lo == v && hi == v) || (lo <= v && v <= hi && hi - lo <= 20.0 * F_);
  }
  int fail(int rc) {
    restore();
    pop();
    return rc;
  }
  void pop() { pop_with(flag_); }
  int finish_number(int32_t operand) {
    replace_by_number(s1_, operand);
    flag_ = 0;
    pop();
    return QVERR_OK;
  }
  int finish_value(double v) {
    int32_t operand = 0;
    const int rc = linearz_number_operand(nums(), v, &operand);
    if (rc != QVERR_OK) return fail(rc);
    return finish_number(operand);
  }
  int finish_var(int32_t w, bool reuse) {
    flag_ = replace_by_var(s1_, w, reuse);
    pop();
    return QVERR_OK;
  }
  // A constant operand [from, to) as one push of c.
  int put_constant(int32_t from, int32_t to, double c) {
    CodeBuffer* b = src();
    if (to - from <= 2 && b->words[from] == EP_PUSH_NUM) return QVERR_OK;
    int32_t operand = 0;
    const int rc = linearz_number_operand(&m_->instr->numbers, c, &operand);
    if (rc != QVERR_OK) return rc;
    b = src();
    b->words[from] = EP_PUSH_NUM;
    b->words[from + 1] = operand;
    // The freed words are blanked, not removed, so s2_, p_ and the rest of the list keep their
    // positions.
    linearz_list_fill_zeros(b, from + 2, to);
    return QVERR_OK;
  }
  // Operand [from, to) over [lo, hi]: its own variable, left in place next
  // to zero (*kept), or the variable of its defining row.
  int to_var(int32_t from, int32_t to, double v, double* lo, double* hi, int32_t* var,
             bool* kept);
  void split_hint(int32_t x) {
    // The model holds one hint, so a later call replaces an earlier one.
    m_->branchHintPoint = 0.0;
    m_->branchHintVar = x;
    m_->branchHintType = kSplitAtPoint;
  }
  // A new row of the constraint list, relaxed at once.
  int relax_last_row() {
    return convexr_relax_list(m_, 1, cons()->rowCount - 1, 0, 0, stack_, *top_, level_);
  }
  int constant_exponent(int32_t x, double Bl, double Bh, double vb, double p, int32_t w);
  int variable_exponent(int32_t x, bool baseConst, double c, double Bl, double Bh, int32_t y,
                        double El, double Eh, int32_t w);

  int32_t level_;
  double T_ = 0.0, W_ = 0.0, M_ = 0.0, Z_ = 0.0, opTol_ = 0.0;
  // The base occupies words [s1_, s2_), the exponent [s2_, p_), and the operator stands at p_.
  int32_t s1_ = 0, s2_ = 0;
  int32_t flag_ = 2;
};

// Tries three ways in order: a lone pushed variable is used directly with its table bounds, a
// range within Z_ of zero is left in place with *var = -1, and anything else gets a variable
// through bind_by_row(). After *kept the index must not be used for a row or a table access.
int Power::to_var(int32_t from, int32_t to, double v, double* lo, double* hi, int32_t* var,
                  bool* kept) {
  *kept = false;
  CodeBuffer* b = src();
  bool lone = true;
  for (int32_t q = from + 2; q < to; ++q)
    if (b->words[q] != EP_NO_OP) lone = false;
  if (lone && b->words[from] == EP_PUSH_VAR && *lo < *hi) {
    *var = b->words[from + 1];
    *lo = vt()->lower[*var];
    *hi = vt()->upper[*var];
    return QVERR_OK;
  }
  if ((*lo >= 0.0 && *hi <= Z_) || (*lo >= -Z_ && *hi <= 0.0)) {
    *kept = true;
    *var = -1;
    return QVERR_OK;
  }
  return bind_by_row(from, to, v, lo, hi, var);
}

int Power::run() {
  if (*top_ < 1) return QVERR_INSTRUCT_SYNTAX;
  s1_ = stack_->values[*top_ - 1];
  s2_ = stack_->values[*top_];
  if (level_ == 0) {
    pop();
    return QVERR_OK;
  }
  // True when the operator is directly followed by the push of a variable, the shape "x^y, w,
  // minus" of a row that already defines w. That w is then taken over instead of adding another
  // auxiliary.
  const bool definingRow = relax_done() && which_ == 1 && p_ + 2 < src()->wordCount &&
                           src()->words[p_ + 1] == EP_PUSH_VAR;
  if (level_ == 1 && definingRow) {
    flag_ = 1;
    pop();
    return QVERR_OK;
  }
  double ve = 0.0, El = 0.0, Eh = 0.0, vb = 0.0, Bl = 0.0, Bh = 0.0;
  int rc = eval(s2_, p_, &ve, &El, &Eh);
  if (rc != QVERR_OK) return fail(rc);
  // 1 ^ 1: the exponent and the operator leave the list.
  const int32_t level = level_ >= 12 ? level_ - 10 : level_;
  if (level_ >= 2 && p_ - s2_ >= 0 && s2_ - s1_ == 2 && src()->words[s1_] == EP_PUSH_NUM &&
      src()->words[s1_ + 1] == INSTR_NUM_ONE && near(El, Eh, 1.0)) {
    linearz_list_fill_zeros(src(), s2_, p_ + 1);
    flag_ = stack_->companion[*top_ - 1];
    pop();
    return QVERR_OK;
  }
  rc = eval(s1_, s2_, &vb, &Bl, &Bh);
  if (rc != QVERR_OK) return fail(rc);
  // The test for 1 comes before the test for a zero base, so 0 ^ 0 becomes 1.
  if (near(Bl, Bh, 1.0) || near(El, Eh, 0.0)) return finish_number(INSTR_NUM_ONE);
  if (near(Bl, Bh, 0.0)) return finish_number(INSTR_NUM_ZERO);

  // The base.
  const double bdiff = rel(Bh, Bl);
  bool baseConst = false, baseKept = false;
  double cb = 0.0;
  int32_t x = -1;
  // A base folds to a number at point width in any mode, but up to opTol_ only with suboutMode
  // set. The exponent below folds up to opTol_ regardless of that mode.
  if (bdiff <= kPointWidth || (m_->GOPPam->suboutMode != 0 && bdiff < opTol_)) {
    baseConst = true;
    cb = (Bl <= vb && vb <= Bh) ? vb : (Bl + Bh) * 0.5;
    rc = put_constant(s1_, s2_, cb);
    --flag_;
  } else {
    rc = to_var(s1_, s2_, vb, &Bl, &Bh, &x, &baseKept);
    // to_var() may have put a new variable in place of an expression, so the current value is read
    // again from the table.
    if (baseKept) vb = 0.0;
    else if (x >= 0) vb = vt()->start[x];
  }
  if (rc != QVERR_OK) return fail(rc);
  // The exponent.
  bool expConst = false, expKept = false;
  double pe = 0.0;
  int32_t y = -1;
  if (rel(Eh, El) < opTol_) {
    expConst = true;
    pe = (El <= ve && ve <= Eh) ? ve : (El + Eh) * 0.5;
    rc = put_constant(s2_, p_, pe);
    --flag_;
  } else {
    rc = to_var(s2_, p_, ve, &El, &Eh, &y, &expKept);
  }
  if (rc != QVERR_OK) return fail(rc);

  if (baseConst && expConst) {
    double v = 0.0;
    // The flag is changed only around the call and put back before rc is examined, so no return
    // path leaves it altered.
    const int32_t loaded = m_->instrLoaded;
    m_->instrLoaded = 1;
    rc = QVexecuteInstruct(m_, 1, which_, -1, 0, s1_, p_ + 1, vt()->start, nullptr, nullptr, &v,
                           nullptr, nullptr, nullptr);
    m_->instrLoaded = loaded;
    if (rc == DOMAIN_ERROR) {
      double lo = 0.0, hi = 0.0;
      rc = eval(s1_, p_ + 1, &v, &lo, &hi);
      if (rc != QVERR_OK) return fail(rc);
      // Without a point value, the end of the interval nearer to zero is taken and limited to the
      // model's infinity: [-5, 2] gives 2, and [3, inf] gives 3.
      v = std::fabs(lo) <= std::fabs(hi) ? std::min(hi, MODEL_NUMBER_INFINITY)
                                         : std::max(lo, -MODEL_NUMBER_INFINITY);
    } else if (rc != QVERR_OK) {
      return fail(rc);
    }
    return finish_value(v);
  }

  // The power's variable.
  int32_t w = -1;
  bool found = false, reuse = false;
  double Pl = -MODEL_NUMBER_INFINITY, Ph = MODEL_NUMBER_INFINITY;
  w = result_var(definingRow, s1_);
  found = definingRow || w >= 0;
  reuse = definingRow;
  if (found) {
    Pl = vt()->lower[w];
    Ph = vt()->upper[w];
    if (level_ == 1) return finish_var(w, false);
  } else {
    double v = 0.0;
    // A failed evaluation is no error at this point: w simply gets an infinite range and starts at
    // 0.
    if (eval(s1_, p_ + 1, &v, &Pl, &Ph) != QVERR_OK) {
      Pl = -MODEL_NUMBER_INFINITY;
      Ph = MODEL_NUMBER_INFINITY;
      v = 0.0;
    }
    if (Pl == 0.0 && Ph == 0.0) return finish_number(INSTR_NUM_ZERO);
    if (Pl == 1.0 && Ph == 1.0) return finish_number(INSTR_NUM_ONE);
    if (Pl == -1.0 && Ph == -1.0) return finish_number(INSTR_NUM_MINUS_ONE);
    if (rel(Ph, Pl) < 10.0 * F_) return finish_value((Pl + Ph) * 0.5);
    rc = linearz_add_aux_var(vt(), Pl, Ph, 'C', &w);
    if (rc != QVERR_OK) return fail(rc);
    vt()->start[w] = (std::isfinite(v) && Pl <= v && v <= Ph) ? v : (Pl + Ph) * 0.5;
    // Whole powers of whole numbers.
    VariableTable* t = vt();
    double ip = 0.0;
    const bool xInt = x >= 0 && linearz_is_integer_type(t->types[x]);
    const bool yInt = y >= 0 && linearz_is_integer_type(t->types[y]);
    // The exponent must not be negative, since 2 ^ -1 = 0.5 is not whole. An integer x with
    // exponent 3 makes w integer, or binary when its range is exactly [0, 1].
    const bool whole = El >= 0.0 && ((baseConst && std::modf(cb, &ip) == 0.0 && yInt) ||
                                     (expConst && std::modf(pe, &ip) == 0.0 && xInt) ||
                                     (xInt && yInt));
    if (whole && !linearz_is_integer_type(t->types[w]))
      t->types[w] = (Pl == 0.0 && Ph == 1.0) ? 'B' : 'I';
  }
  if (level_ == 1) {
    // A reciprocal is stored as the quotient u / x - w = 0 with u fixed at 1, so the atomized row
    // holds a division instead of a power.
    if (x >= 0 && expConst && (pe == -1.0 || (rel(El, -1.0) <= F_ && rel(-1.0, Eh) <= F_))) {
      int32_t u = -1;
      rc = linearz_add_aux_var(vt(), 1.0, 1.0, 'C', &u);
      if (rc != QVERR_OK) return fail(rc);
      vt()->start[u] = 1.0;
      var(u);
      var(x);
      op(EP_DIVIDE);
      var(w);
      op(EP_MINUS);
      end('E');
      if (rc_ == QVERR_OK) cons()->nonlinear[cons()->rowCount - 1] = 1;
    } else {
      rc_ = convexr_append_defining_row(m_, src(), s1_, p_ + 1, w);
    }
    if (rc_ != QVERR_OK) return fail(rc_);
    return finish_var(w, false);
  }

  // Relaxation levels.
  if (baseKept || expKept) return finish_var(w, reuse);
  // The power has a pole at 0, which may also be an end of the box. Once past this test, a
  // negative constant exponent comes with a base of one strict sign.
  if (expConst && pe < 0.0 && Bl <= 0.0 && 0.0 <= Bh) {
    split_hint(x);
    return finish_var(w, reuse);
  }
  {
    double v = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    if (eval(s1_, p_ + 1, &v, &lo, &hi) != QVERR_OK) {
      lo = -MODEL_NUMBER_INFINITY;
      hi = MODEL_NUMBER_INFINITY;
    }
    if (std::fabs(lo) >= 100.0 * M_ || std::fabs(hi) >= 100.0 * M_) return finish_var(w, reuse);
  }
  int32_t lv = level_;
  // Levels from 12 on act as level - 10, except that a box already narrower than W_ in both
  // operands gets no more rows. Level 14 becomes 4, while 13 and 15 become 3 and 5, which replace
  // the power without adding rows.
  if (lv >= 12) {
    if (rel(Bh, Bl) < W_ && rel(Eh, El) < W_) return finish_var(w, reuse);
    lv -= 10;
  }
  if (lv == 3 || lv == 5) return finish_var(w, reuse);
  // Written as a negated "less than", so that a NaN bound also leads to the exit without rows.
  if (!baseConst && !(std::fabs(Bl) < M_ && std::fabs(Bh) < M_)) return finish_var(w, reuse);
  if (!expConst && !(std::fabs(El) < M_ && std::fabs(Eh) < M_)) return finish_var(w, reuse);
  (void)level;
  rc = expConst ? constant_exponent(x, Bl, Bh, vb, pe, w)
                : variable_exponent(x, baseConst, cb, Bl, Bh, y, El, Eh, w);
  if (rc != QVERR_OK) return fail(rc);
  return finish_var(w, reuse);
}

// Sets curv to 1 for convex, 0 for concave, or leaves -1 when the box fits neither, and shrinks
// [lo, hi] to the part with usable values and slopes. The cuts are then built over [lo, hi] only,
// while w stays valid over the whole box.
int Power::constant_exponent(int32_t x, double Bl, double Bh, double vb, double p, int32_t w) {
  double ip = 0.0;
  const bool integral = std::modf(p, &ip) == 0.0;
  const bool odd = integral && std::fmod(std::fabs(p), 2.0) == 1.0;
  const bool fractional = !integral;
  if (fractional && Bl < 0.0) {
    if (Bh < 0.0) {
      // No point of the box has a value: x >= 0 contradicts it.
      var(x);
      end('G');
      return rc_;
    }
    Bl = 0.0;
    // A start value outside the remaining domain moves to its middle: over [-4, 6] a start of -1
    // becomes 3.
    if (!(vb >= 0.0 && vb <= Bh)) vt()->start[x] = Bh / 2.0;
  }
  auto inside = [](double t, double lo, double hi) { return lo < t && t < hi; };
  const double capV = std::pow(kCutLimit, 1.0 / p);  // where x^p reaches 1e29
  double lo = Bl, hi = Bh;
  int32_t curv = -1;
  if ((odd && Bh <= 0.0) || (fractional && p > 0.0 && p < 1.0)) {
    curv = 0;
    if (odd && p >= 3.0) {
      if (inside(-capV, Bl, Bh)) lo = -capV;
    } else if (odd && p <= -3.0) {
      if (inside(-capV, Bl, Bh)) hi = -capV;
      // The slope reaches the limit farther from the pole than the value does, so it is applied
      // second. For p = -3 the value stops at about -2.2e-10 and the slope at about -7.4e-8, which
      // becomes hi.
      const double capS = -std::pow(-kCutLimit / p, 1.0 / (p - 1.0));
      if (inside(capS, Bl, hi)) hi = capS;
    } else if (!odd) {
      // A root is infinitely steep at 0 and nearly flat far out, so both ends are trimmed. For p =
      // 0.5 the slope passes 1e29 below x = 2.5e-59 and falls to F_ at 1 / (4 F_^2).
      const double capS = std::pow(kCutLimit / p, 1.0 / (p - 1.0));
      if (inside(capS, Bl, Bh)) lo = capS;
      const double flat = std::pow(F_ / p, 1.0 / (p - 1.0));
      if (inside(flat, lo, Bh)) hi = flat;
    }
  } else if (p > 0.0 && !(odd && Bl < 0.0 && 0.0 < Bh)) {
    curv = 1;
    if (p > 1.0 && inside(capV, Bl, Bh)) hi = capV;
  } else if (p < 0.0 && Bl >= 0.0) {
    curv = 1;
    if (inside(capV, Bl, Bh)) lo = capV;
    // For p = -2 the value limit gives lo = 3.2e-15, and the slope limit then raises it to about
    // 2.7e-10. The next branch mirrors this for even exponents on the negative side.
    const double capS = std::pow(-kCutLimit / p, 1.0 / (p - 1.0));
    if (inside(capS, lo, Bh)) lo = capS;
  } else if (p < 0.0 && Bh <= 0.0) {
    curv = 1;
    if (inside(-capV, Bl, Bh)) hi = -capV;
    const double capS = -std::pow(-kCutLimit / p, 1.0 / (p - 1.0));
    if (inside(capS, Bl, hi)) hi = capS;
  }
  if (curv >= 0) {
    // A chord bounds the curve only between its two ends. With x^2 over [0, 1e15] and hi trimmed
    // to 3.16e14, the chord continued past hi runs below the curve and would cut off true points,
    // so a trimmed interval gets no secant.
    const int32_t secant = (lo <= Bl && hi >= Bh) ? 1 : 0;
    const int rc = linearz_emit_univariate_cuts(m_, w, which_, T_, x, lo, hi, s1_, p_ + 1, secant,
                                                curv, 1);
    return (curv == 1 && rc == DOMAIN_ERROR) ? QVERR_OK : rc;
  }
  // An odd power is concave left of 0 and convex right of it, so neither kind of cut holds over
  // the whole box; 0.0 is passed as the point where the curvature changes.
  if (odd && p > 0.0 && Bl < 0.0 && 0.0 < Bh) {
    const int rc = linearz_relax_univariate(m_, w, which_, x, Bl, Bh, 0.0, s1_, p_ + 1, 1, 0);
    return rc == DOMAIN_ERROR ? QVERR_OK : rc;
  }
  return QVERR_OK;
}

int Power::variable_exponent(int32_t x, bool baseConst, double c, double Bl, double Bh,
                             int32_t y, double El, double Eh, int32_t w) {
  VariableTable* t = vt();
  if (baseConst && c > Z_) {
    // c^y is convex; the cuts stop where it passes 1e29.
    double lo = El, hi = Eh;
    // Solves c^y = 1e29 for y. With c = 10 the cap is 29 and trims the upper end; with c = 0.1 it
    // is -29 and trims the lower end, where a falling curve is large.
    const double cap = std::log(kCutLimit) / std::log(c);
    if (c > 1.0 && El < cap && cap < Eh) hi = cap;
    if (c < 1.0 && El < cap && cap < Eh) lo = cap;
    const int32_t secant = (lo <= El && hi >= Eh) ? 1 : 0;
    return linearz_emit_univariate_cuts(m_, w, which_, T_, y, lo, hi, s1_, p_ + 1, secant, 1, 1);
  }
  if (baseConst && c <= 0.0 && std::fabs(c) <= Z_) {
    if (El <= 0.0) {
      var(y);
      end('G');
      if (rc_ != QVERR_OK) return rc_;
    }
    if (Eh >= 0.0) {
      t = vt();
      t->lower[y] = 0.0;
      if (!(t->start[y] >= t->lower[y] && t->start[y] <= t->upper[y]))
        t->start[y] = 0.5 * (t->lower[y] + t->upper[y]);
    }
    return QVERR_OK;
  }
  if ((baseConst && c < -Z_) || (!baseConst && Bh < 0.0)) {
    // A negative base has values at whole exponents only.
    auto whole_in = [&](double v, double* n) {
      *n = std::trunc(v);
      return El <= *n && *n <= Eh;
    };
    // A range shorter than 1 holds at most one whole number. Truncation moves toward zero, so a
    // negative one is found from El and a positive one from Eh: in [1.5, 2.3], El gives 1, which
    // is outside, and Eh gives 2.
    if (Eh - El < 1.0) {
      double n = 0.0;
      bool any = whole_in(El, &n);
      if (!any) any = whole_in(Eh, &n);
      t = vt();
      if (any) {
        var(y);
        num(n);
        op(EP_MINUS);
        end('E');
        t = vt();
        t->lower[y] = t->upper[y] = t->start[y] = n;
        return rc_;
      }
      if (baseConst) {
        // No whole exponent exists, so y is set equal to a number outside its range: for [1.2,
        // 1.8] the row y = 1 contradicts the lower bound and marks the box infeasible.
        double i1 = std::trunc(El);
        var(y);
        num(i1);
        op(EP_MINUS);
        end('E');
        return rc_;
      }
      // This path has Bh < 0, so demanding x >= 0 rules the box out.
      var(x);
      end('G');
      t = vt();
      t->lower[x] = 0.0;
      if (!(t->start[x] >= t->lower[x] && t->start[x] <= t->upper[x]))
        t->start[x] = 0.5 * (t->lower[x] + t->upper[x]);
      return rc_;
    }
    // Rounds both ends inward. Truncation already does so for a negative El or a positive Eh; the
    // other cases need a step of one: [1.2, 3.7] becomes [2, 3], and an Eh of -1.2 goes to -1 and
    // then -2.
    double a = std::trunc(El), b = std::trunc(Eh);
    if (a < El) a += 1.0;
    if (b > Eh) b -= 1.0;
    t->lower[y] = a;
    t->upper[y] = b;
    if (!(t->start[y] >= a && t->start[y] <= b)) t->start[y] = 0.5 * (a + b);
    t->types[y] = 'I';
    return QVERR_OK;
  }
  if (!baseConst && Bl >= 0.0) {
    // x^y = exp(y ln x), each step its own auxiliary, relaxed at once.
    int32_t u = -1, v = -1;
    for (int step = 0; step < 3; ++step) {
      // Marks where the new row's expression starts, so its range can be evaluated before the
      // auxiliary is appended. The steps build u = ln x, v = y u and w = exp(v); u must have its
      // bounds in the table before v is evaluated from them.
      const int32_t first = cons()->wordCount;
      if (step == 0) {
        var(x);
        op(EP_LN);
      } else if (step == 1) {
        var(y);
        var(u);
        op(EP_MULTIPLY);
      } else {
        var(v);
        op(EP_EXP);
      }
      if (rc_ != QVERR_OK) return rc_;
      int32_t k = w;
      if (step < 2) {
        double val = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
        const int32_t loaded = m_->instrLoaded;
        m_->instrLoaded = 1;
        const int rc = QVexecuteInstruct(m_, 3, 1, -1, 0, first, cons()->wordCount, vt()->start,
                                         vt()->lower, vt()->upper, &val, nullptr, &lo, &hi);
        m_->instrLoaded = loaded;
        if (rc != QVERR_OK) {
          lo = -MODEL_NUMBER_INFINITY;
          hi = MODEL_NUMBER_INFINITY;
        }
        lo = std::clamp(lo, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY);
        hi = std::clamp(hi, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY);
        const int rc2 = linearz_add_aux_var(vt(), lo, hi, 'C', &k);
        if (rc2 != QVERR_OK) return rc2;
        if (std::isfinite(val) && lo <= val && val <= hi) vt()->start[k] = val;
        (step == 0 ? u : v) = k;
      }
      var(k);
      op(EP_MINUS);
      end('E');
      if (rc_ != QVERR_OK) return rc_;
      // The row now has the shape that definingRow tests for, an operator followed by its
      // variable, and is marked nonlinear before it is relaxed.
      cons()->nonlinear[cons()->rowCount - 1] = 1;
      const int rc = relax_last_row();
      if (rc != QVERR_OK) return rc;
    }
    return QVERR_OK;
  }
  // Splitting at 0 leaves boxes that the branches above can treat: a negative base with whole
  // exponents, or a nonnegative one through the logarithm.
  if (!baseConst && Bl < 0.0 && 0.0 <= Bh) split_hint(x);
  return QVERR_OK;
}

}  // namespace

int convexr_relax_power(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                        WorkStack* stack, int32_t* top, int32_t mode) {
  Power p(m, which, row, pos, stack, top, mode);
  return p.run();
}
