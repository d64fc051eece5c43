// convexr_relax_multiply: a product x * y replaced by an auxiliary w and
// enclosed by the McCormick rows, one-sided rows for factors of one sign,
// sign and zero disjunctions, an exact binary expansion of a small integer
// factor and root cuts from the inequality of arithmetic and geometric
// means.
#include <algorithm>
#include <cmath>
#include <vector>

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
#include "quorv.h"

namespace {

// Factor bounds and product ranges from this magnitude on give no rows.
constexpr double kRowMagnitudeLimit = 1e20;
// Slack of the sign and zero tests that choose a disjunction: bounds within 1e-30 of zero count as
// zero.
constexpr double kEps = 1e-30;
// The marker the relaxed-operator set gets: a product met with continuous
// factors, or one with a binary or small integer factor or a disjunction.
constexpr int32_t kPlainMarker = EP_MULTIPLY;

// run() binds both factors to variables, settles w, and then either splits an integer factor into
// binaries with expand() or writes the enclosure with rows(). expand() comes back to this relaxer
// for each of its partial products, through convexr_relax_list().
class Product : ConvexrRelaxerBase {
 public:
  Product(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack, int32_t* top,
          int32_t level)
      : ConvexrRelaxerBase(m, which, row, pos, stack, top), level_(level) {
    const GopParamBlock* g = m->GOPPam;
    T_ = g->boxTol;
    M_ = (1.0 + g->fltTol) * g->bndLim;
    // The result of the call is ignored, so this preset stands if nothing is written to it. Its
    // reciprocal, 1e7 in that case, sets the largest magnitude that rows() still scales.
    double feasTol = 1e-7;
    (void)QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
    invFeas_ = feasTol > 0.0 ? 1.0 / feasTol : MODEL_NUMBER_INFINITY;
  }
  int run();

 private:
  int fail(int rc) {
    restore();
    pop();
    return rc;
  }
  void pop() { pop_with(flag_); }
  int finish_number(int32_t operand) {
    replace_by_number(s1_, operand);
    flag_ = 0;
    return done();
  }
  int finish_var(int32_t w, bool reuse) {
    flag_ = replace_by_var(s1_, w, reuse);
    return done();
  }
  // Records the operator once in the model's set, from level 2 on. Plain and negated markers are
  // separate entries. A full set of 100 ends in fail(), which does the pop itself, so the stack
  // entry is popped once on either path.
  int done() {
    const int32_t level = level_ >= 12 ? level_ - 10 : level_;
    if (level >= 2 && m_->relaxedOps != nullptr) {
      bool present = false;
      for (int32_t i = 0; i < m_->relaxedOpCount; ++i) present = present || m_->relaxedOps[i] == marker_;
      if (!present) {
        if (m_->relaxedOpCount >= 100) return fail(QVERR_INTERNAL);
        m_->relaxedOps[m_->relaxedOpCount++] = marker_;
      }
    }
    pop();
    return QVERR_OK;
  }

  // v - c * u, kind.
  void scaled_row(int32_t v, double c, int32_t u, char kind) {
    var(v);
    num(c);
    var(u);
    op(EP_MULTIPLY);
    op(EP_MINUS);
    end(kind);
  }
  int digits(int32_t v) const;
  int rows(int32_t x, int32_t y, int32_t w);
  int expand(int32_t u, int n, int32_t v, int32_t w);

  int32_t level_;
  double T_ = 0.0, M_ = 0.0, invFeas_ = 0.0;
  int32_t s1_ = 0, s2_ = 0;
  int32_t flag_ = 2;
  // The sign carries information inside the class too: rows() applies its width ratio test only
  // while the marker is positive.
  int32_t marker_ = kPlainMarker;
};

// Binary digits of an integer factor: 0 for a binary or a range of at most
// one, the digits of its range up to 127, -1 for anything else.
int Product::digits(int32_t v) const {
  const VariableTable* t = &m_->instr->variables;
  if (t->types[v] == 'B') return 0;
  if (t->types[v] != 'I') return -1;
  const double R = t->upper[v] - t->lower[v];
  if (R <= 1.0 + T_) return 0;
  // Seven binary digits reach from 0 to 127, the widest range that is expanded.
  if (R > 127.0) return -1;
  // Enough digits for every whole step of the range: u = lo + R needs
  // floor(log2 R) + 1 of them (R = 4 takes three, 0 .. 7).
  const double ip = std::floor(std::log2(R));
  return static_cast<int>(ip) + (ip > F_ ? 1 : 0);
}

int Product::run() {
  if (*top_ < 1) return QVERR_INSTRUCT_SYNTAX;
  s1_ = stack_->values[*top_ - 1];
  s2_ = stack_->values[*top_];
  if (level_ == 0) {
    flag_ = 2;
    pop();
    return QVERR_OK;
  }
  // An atomized model walked again in mode 1 keeps its defining rows.
  const bool definingRow = relax_done() && which_ == 1 && p_ + 2 < src()->wordCount &&
                           src()->words[p_ + 1] == EP_PUSH_VAR;
  if (level_ == 1 && definingRow) {
    flag_ = 1;
    pop();
    return QVERR_OK;
  }
  double v = 0.0, xl = 0.0, xu = 0.0, yl = 0.0, yu = 0.0, pl = 0.0, pu = 0.0;
  // The whole product is evaluated before either factor is touched, so an evaluation error leaves
  // before anything is bound.
  int rc = eval(s1_, p_ + 1, &v, &pl, &pu);
  if (rc == QVERR_OK) rc = eval(s1_, s2_, &v, &xl, &xu);
  if (rc == QVERR_OK) rc = eval(s2_, p_, &v, &yl, &yu);
  if (rc != QVERR_OK) return fail(rc);

  // Each factor a variable or a number; a narrow factor becomes a number
  // only where its width times the other factor stays within tolerance.
  int32_t x = -1, y = -1, xc = 0, yc = 0;
  double xv = 0.0, yv = 0.0;
  const double magY = std::max(std::fabs(yl), std::fabs(yu));
  rc = convexr_bind_operand(m_, which_, row_, s1_, s2_, &x, &xv, &xl, &xu, &xc, &flag_, magY);
  if (rc != QVERR_OK) return fail(rc);
  // Taken only after the first factor is bound, because the binding receives xl and xu by address
  // and the second factor must be judged against the bounds in force.
  const double magX = std::max(std::fabs(xl), std::fabs(xu));
  rc = convexr_bind_operand(m_, which_, row_, s2_, p_, &y, &yv, &yl, &yu, &yc, &flag_, magX);
  if (rc != QVERR_OK) return fail(rc);
  // With a constant factor the product is already linear and stays in the list as it is, without
  // an auxiliary.
  if (xc != 0 || yc != 0) {
    pop();
    return QVERR_OK;
  }

  int32_t w = -1;
  bool found = false, reuse = false;
  w = result_var(definingRow, s1_);
  found = definingRow || w >= 0;
  reuse = definingRow;
  if (found) {
    pl = vt()->lower[w];
    pu = vt()->upper[w];
  } else {
    // Evaluated again because the factors may have been rebound since the first evaluation. A
    // product fixed at 0, 1 or -1, or narrower than 10 F_, becomes a number and needs no variable.
    rc = eval(s1_, p_ + 1, &v, &pl, &pu);
    if (rc != QVERR_OK) return fail(rc);
    if (pl == 0.0 && pu == 0.0) return finish_number(INSTR_NUM_ZERO);
    if (pl == 1.0 && pu == 1.0) return finish_number(INSTR_NUM_ONE);
    if (pl == -1.0 && pu == -1.0) return finish_number(INSTR_NUM_MINUS_ONE);
    if (rel(pu, pl) < 10.0 * F_) {
      int32_t operand = 0;
      rc = linearz_number_operand(&m_->instr->numbers, (pl + pu) * 0.5, &operand);
      if (rc != QVERR_OK) return fail(rc);
      return finish_number(operand);
    }
    rc = linearz_add_aux_var(vt(), pl, pu, 'C', &w);
    if (rc != QVERR_OK) return fail(rc);
    vt()->start[w] = (std::isfinite(v) && pl <= v && v <= pu) ? v : (pl + pu) * 0.5;
    // The product of two integers is whole.
    VariableTable* t = vt();
    if (linearz_is_integer_type(t->types[x]) && linearz_is_integer_type(t->types[y]))
      t->types[w] = (pl == 0.0 && pu == 1.0) ? 'B' : 'I';
  }
  if (level_ == 1) {
    if (found) return finish_var(w, false);
    // A square is stored as x^2 - w = 0, which hands it to the power operator; there a single
    // convex curve describes it, not a product of two independent factors.
    if (x == y) {
      var(x);
      num(2.0);
      op(EP_POWER);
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
  const int nx = digits(x), ny = digits(y);
  if (nx >= 0 || ny >= 0) marker_ = -kPlainMarker;
  const int32_t level = level_ >= 12 ? level_ - 10 : level_;
  if (level == 3 || level == 4) return finish_var(w, reuse);

  double ql = -MODEL_NUMBER_INFINITY, qu = MODEL_NUMBER_INFINITY;
  if (eval(s1_, p_ + 1, &v, &ql, &qu) != QVERR_OK) {
    ql = -MODEL_NUMBER_INFINITY;
    qu = MODEL_NUMBER_INFINITY;
  }
  const bool optMode2 = m_->GOPPam->opt_model_mode == 2;
  if (!optMode2 && (std::fabs(ql) >= kRowMagnitudeLimit || std::fabs(qu) >= kRowMagnitudeLimit))
    return finish_var(w, reuse);

  // Both factors binary or small integers: the exact expansion.
  const int32_t wOuter = w;
  // A factor with digits is expanded unless the other one has 0 digits. In that case the other
  // factor sits at one of its two bounds, where the McCormick rows are already exact. If both have
  // digits, the one with more is expanded.
  if ((nx >= 1 && ny != 0) || (ny >= 1 && nx != 0)) {
    const bool first = nx >= ny;
    rc = expand(first ? x : y, first ? nx : ny, first ? y : x, w);
    if (rc != QVERR_OK) return fail(rc);
    return finish_var(wOuter, reuse);
  }
  rc = rows(x, y, w);
  if (rc != QVERR_OK) return fail(rc);
  return finish_var(wOuter, reuse);
}

// u = U.lo + sum 2^i b_i; w = U.lo v + sum 2^i z_i with z_i = b_i v
// relaxed as products of a binary (exact).
int Product::expand(int32_t u, int n, int32_t v, int32_t w) {
  // For u in [2, 6] the range 4 takes n = 3 digits: u = 2 + b0 + 2 b1 + 4 b2, and u = 5 is reached
  // with b0 = b1 = 1. The bounds of u still exclude the larger sums the digits could form.
  const double ulo = vt()->lower[u];
  std::vector<int32_t> b(static_cast<size_t>(n)), z(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int rc = linearz_add_aux_var(vt(), 0.0, 1.0, 'B', &b[i]);
    if (rc != QVERR_OK) return rc;
  }
  num(ulo);
  for (int i = 0; i < n; ++i) {
    num(std::ldexp(1.0, i));
    var(b[i]);
    op(EP_MULTIPLY);
    op(EP_PLUS);
  }
  var(u);
  op(EP_MINUS);
  end('E');
  if (rc_ != QVERR_OK) return rc_;
  for (int i = 0; i < n; ++i) {
    const int32_t first = cons()->wordCount;
    // The partial product is evaluated for the range of z_i before z_i is appended to the same
    // row. When that row is relaxed, b_i counts as a factor with 0 digits, so the nested call goes
    // to rows() and does not expand again.
    var(b[i]);
    var(v);
    op(EP_MULTIPLY);
    if (rc_ != QVERR_OK) return rc_;
    double val = 0.0, lo = 0.0, hi = 0.0;
    const int32_t loaded = m_->instrLoaded;
    m_->instrLoaded = 1;
    int rc = QVexecuteInstruct(m_, 3, 1, -1, 0, first, cons()->wordCount, vt()->start, vt()->lower,
                               vt()->upper, &val, nullptr, &lo, &hi);
    m_->instrLoaded = loaded;
    if (rc != QVERR_OK) return rc;
    rc = linearz_add_aux_var(vt(), lo, hi, 'C', &z[i]);
    if (rc != QVERR_OK) return rc;
    var(z[i]);
    op(EP_MINUS);
    end('E');
    if (rc_ != QVERR_OK) return rc_;
    rc = convexr_relax_list(m_, 1, cons()->rowCount - 1, 0, 0, stack_, *top_, level_);
    if (rc != QVERR_OK) return rc;
  }
  num(ulo);
  var(v);
  op(EP_MULTIPLY);
  for (int i = 0; i < n; ++i) {
    num(std::ldexp(1.0, i));
    var(z[i]);
    op(EP_MULTIPLY);
    op(EP_PLUS);
  }
  var(w);
  op(EP_MINUS);
  end('E');
  return rc_;
}

int Product::rows(int32_t x, int32_t y, int32_t w) {
  const bool optMode2 = m_->GOPPam->opt_model_mode == 2;
  VariableTable* t = vt();
  double Xl = t->lower[x], Xh = t->upper[x], Yl = t->lower[y], Yh = t->upper[y];
  const double mag = std::max({std::fabs(Xl), std::fabs(Xh), std::fabs(Yl), std::fabs(Yh)});
  if (mag >= M_) {
    // With a feasibility tolerance of 1e-7 this limit is 1e27; larger bounds leave w with its
    // range only.
    if (!optMode2 && mag > kRowMagnitudeLimit * invFeas_) return QVERR_OK;
    auto needs = [&](double lo, double hi) {
      const double a = std::max(std::fabs(lo), std::fabs(hi));
      return a >= M_ && (!optMode2 || a >= 1e29);
    };
    double sx = 1.0, sy = 1.0;
    if (needs(Xl, Xh)) {
      sx = exact_scale(std::max(std::fabs(Xl), std::fabs(Xh)), M_);
      const int rc = scale(&x, sx);
      if (rc != QVERR_OK) return rc;
    }
    if (needs(Yl, Yh)) {
      sy = exact_scale(std::max(std::fabs(Yl), std::fabs(Yh)), M_);
      const int rc = scale(&y, sy);
      if (rc != QVERR_OK) return rc;
    }
    // w is scaled by the product of both factors' scales, so that the scaled w still equals the
    // scaled x times the scaled y. The indices then name other variables, which is why the bounds
    // are read again below.
    const int rc = scale(&w, sx * sy);
    if (rc != QVERR_OK) return rc;
    t = vt();
    Xl = t->lower[x];
    Xh = t->upper[x];
    Yl = t->lower[y];
    Yh = t->upper[y];
  }
  const double Pl = t->lower[w], Ph = t->upper[w];
  // Besides skipping a factor that is practically fixed, this keeps the divisions by the widths
  // further down away from zero.
  if (Xh - Xl <= F_ || Yh - Yl <= F_) return QVERR_OK;

  // Sign and zero disjunctions.
  const bool inZero = [&](double lo, double hi) { return lo >= -kEps && hi <= kEps; }(Pl, Ph);
  const bool xZero = Xl >= -kEps && Xh <= kEps, yZero = Yl >= -kEps && Yh <= kEps;
  // Kind 1 is a product fixed at zero, so one factor must vanish. Kind 2 is a nonnegative product
  // whose factors must share a sign, and kind 3 a nonpositive one whose factors must differ in
  // sign.
  int kind = 0;
  if (inZero && !xZero && !yZero) kind = 1;
  else if (Pl > -kEps && (Xl < -kEps || Yl < -kEps) && (Xh > kEps || Yh > kEps)) kind = 2;
  else if (Ph < kEps && (Xl < -kEps || Yh > kEps) && (Xh > kEps || Yl < -kEps)) kind = 3;
  if (kind != 0) {
    int32_t b1 = -1, b2 = -1;
    const int rc = binary_pair(&b1, &b2);
    if (rc != QVERR_OK) return rc;
    // Which binary opens each bound of x and y.
    const int32_t xh = b1, xl = kind == 1 ? b1 : b2;
    const int32_t yh = kind == 3 ? b2 : (kind == 1 ? b2 : b1);
    const int32_t yl = kind == 3 ? b1 : b2;
    // A binary at 0 closes the bounds it guards. In kind 2, b2 = 0 gives x >= 0 and y >= 0, while
    // b1 = 0 gives x <= 0 and y <= 0. In kind 1, b1 = 0 forces x = 0 and b2 = 0 forces y = 0.
    scaled_row(x, Xh, xh, 'L');
    scaled_row(x, Xl, xl, 'G');
    scaled_row(y, Yh, yh, 'L');
    scaled_row(y, Yl, yl, 'G');
    if (rc_ != QVERR_OK) return rc_;
    marker_ = -kPlainMarker;
  }

  if (marker_ > 0) {
    const double ratio = (Xh - Xl) / (Yh - Yl);
    if (!(std::fabs(ratio) < M_ && std::fabs(1.0 / ratio) < M_)) return QVERR_OK;
  }
  // One-sided rows.
  if (Yl >= 0.0 || Yh <= 0.0) {
    // Multiplying x <= Xh by y keeps the direction for y >= 0 and turns it for y <= 0: with Xh = 5
    // the row is w <= 5 y or w >= 5 y. The rows below do the same with the factors exchanged.
    if (std::fabs(Xh) < kRowMagnitudeLimit) scaled_row(w, Xh, y, Yl >= 0.0 ? 'L' : 'G');
    if (std::fabs(Xl) < kRowMagnitudeLimit) scaled_row(w, Xl, y, Yl >= 0.0 ? 'G' : 'L');
  }
  if (Xl >= 0.0 || Xh <= 0.0) {
    if (std::fabs(Yh) < kRowMagnitudeLimit) scaled_row(w, Yh, x, Xl >= 0.0 ? 'L' : 'G');
    if (std::fabs(Yl) < kRowMagnitudeLimit) scaled_row(w, Yl, x, Xl >= 0.0 ? 'G' : 'L');
  }
  // The McCormick rows.
  const struct {
    double a, b;
    char kind;
  } mc[] = {{Yh, Xh, 'G'}, {Yl, Xl, 'G'}, {Yh, Xl, 'L'}, {Yl, Xh, 'L'}};
  // Each row reads w - a x - b y + a b, compared with 0. For x in [0, 2] and y in [1, 3], the
  // point (1, 2) gets w >= 1 from both 'G' rows and w <= 3 from both 'L' rows, around the true
  // product 2.
  for (const auto& r : mc) {
    var(w);
    num(r.a);
    var(x);
    op(EP_MULTIPLY);
    op(EP_MINUS);
    num(r.b);
    var(y);
    op(EP_MULTIPLY);
    op(EP_MINUS);
    num(r.b);
    num(r.a);
    op(EP_MULTIPLY);
    op(EP_PLUS);
    end(r.kind);
  }
  if (rc_ != QVERR_OK) return rc_;

  // Root cuts where w's bounds cut into the natural range of x y.
  const double c[] = {Xl * Yl, Xl * Yh, Xh * Yl, Xh * Yh};
  const double Nl = *std::min_element(c, c + 4), Nh = *std::max_element(c, c + 4);
  // Where w's range is no tighter than the corner products, or lies next to zero, the root cuts
  // are skipped.
  if (!(Pl > Nl + F_ || Ph < Nh - F_) || (Pl >= -F_ && Ph < F_)) return QVERR_OK;
  // The weight gives r x and y the same spread: widths of 2 and 8 give r = 4. The clamp keeps the
  // coefficient usable when the widths differ greatly.
  double r = std::fabs(Yh - Yl) / std::fabs(Xh - Xl);
  r = std::clamp(r, T_, 1.0 / T_);
  auto tail = [&](double a, double d, int32_t last) {
    // The cut starts from r x + y >= 2 sqrt(r w) and replaces the concave root by its chord over
    // [a, d], which lies below it. With r = 1, a = 1 and d = 4 it reads x + y >= 4/3 + 2/3 w,
    // exact at w = 1 and w = 4. An interval shorter than T_ uses the constant at its lower end,
    // which avoids dividing by d - a.
    if (d - a >= T_) {
      num(2.0 * (std::sqrt(a) * d - a * std::sqrt(d)) / (d - a));
      op(EP_MINUS);
      num(2.0 * r * (std::sqrt(d) - std::sqrt(a)) / (d - a));
      var(w);
      op(EP_MULTIPLY);
      op(last);
    } else {
      num(2.0 * std::sqrt(std::min(a, d)));
      op(EP_MINUS);
    }
    end('G');
  };
  if (Pl >= 0.0 && ((Xl >= 0.0 && Yl >= 0.0) || (Xh <= 0.0 && Yh <= 0.0))) {
    num(r);
    var(x);
    op(EP_MULTIPLY);
    var(y);
    op(EP_PLUS);
    // Two nonpositive factors have a nonnegative product, so the sum is negated to work with their
    // magnitudes.
    if (Xh <= 0.0 && Yh <= 0.0) op(EP_NEGATE);
    tail(r * Pl, r * Ph, EP_MINUS);
  } else if (Ph <= 0.0 && ((Xl >= 0.0 && Yh <= 0.0) || (Xh <= 0.0 && Yl >= 0.0))) {
    num(r);
    var(x);
    op(EP_MULTIPLY);
    var(y);
    op(EP_MINUS);
    if (Xh <= 0.0 && Yl >= 0.0) op(EP_NEGATE);
    // With opposite signs the root is taken of -r w, so the ends swap and change sign, and the w
    // term is added instead of subtracted.
    tail(-r * Ph, -r * Pl, EP_PLUS);
  }
  return rc_;
}

}  // namespace

int convexr_relax_multiply(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                           WorkStack* stack, int32_t* top, int32_t mode) {
  Product p(m, which, row, pos, stack, top, mode);
  return p.run();
}
