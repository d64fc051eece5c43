// Probing passes of the nonlinear propagation: the box is split on a
// disjunction (the condition of an IF row, the end values of an integer
// variable, the zero factor of a product forced to zero), each side is
// propagated, and the box keeps the hull of the sides that stay feasible.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_init.h"
#include "clib/nlp/interval.h"
#include "clib/global/linearz_compact.h"
#include "quorv.h"

using namespace consprop;

namespace {

// One value per variable in each vector. A default-constructed Bounds has empty vectors, so a
// side's box may be indexed only after a probe has filled it.
struct Bounds {
  std::vector<double> lo, up;
};

// One pass: the running box R and the arguments of its probes.
class ProbePass {
 public:
  // Construction only stores the arguments and the variable count. R stays empty until begin(), so
  // running() has nothing to index before that.
  ProbePass(QuorvModel* m, QuorvModel* source, GopBoxStore* box, int32_t nbox, double sense,
            const double* incumbent, double widthTol, Timestamp start, int32_t passLimit,
            int32_t markFlag)
      : m_(m),
        source_(source),
        box_(box),
        nbox_(nbox),
        sense_(sense),
        incumbent_(incumbent),
        widthTol_(widthTol),
        start_(start),
        passLimit_(passLimit),
        markFlag_(markFlag),
        n_(m->instr->variables.count) {}

  // Takes R from the variable list at the first candidate.
  void begin() {
    // Later calls return at once. They have to: after a probe the variable list holds that probe's
    // side, and copying it again would replace R with a single branch.
    if (started_) return;
    const VariableTable& v = m_->instr->variables;
    r_.lo.assign(v.lower, v.lower + n_);
    r_.up.assign(v.upper, v.upper + n_);
    started_ = true;
  }
  bool started() const { return started_; }
  Bounds& running() { return r_; }
  bool empty() const { return empty_; }
  void set_empty() { empty_ = true; }

  // A probe from R with variable bounds `fix` ((variable, lo, hi) each);
  // *feasible tells whether the branch stayed non-empty, *out (optional)
  // receives its box. Returns the row loop's code.
  struct Fix {
    int32_t var;
    double lo, hi;
  };
  int probe(std::initializer_list<Fix> fix, bool* feasible, Bounds* out) {
    // Each probe starts by loading R, which wipes out what the previous one left in the model. A
    // probe does not restore the model afterwards; the next load() or finish() does.
    load(r_);
    VariableTable& v = m_->instr->variables;
    // The fix replaces R's bounds for the variable and is not intersected with them, so a caller
    // has to pass values that lie inside R. Variables below numCols have a second copy of their
    // bounds in the model's column arrays, which must agree.
    for (const Fix& f : fix) {
      v.lower[f.var] = f.lo;
      v.upper[f.var] = f.hi;
      if (f.var < m_->numCols) {
        if (m_->lower != nullptr) m_->lower[f.var] = f.lo;
        if (m_->upper != nullptr) m_->upper[f.var] = f.hi;
      }
    }
    int32_t infeasible = 0;
    const int rc = consprop_propagate_rows(m_, source_, box_, nbox_, sense_, incumbent_,
                                           &infeasible, widthTol_, start_, passLimit_, markFlag_);
    *feasible = rc == QVERR_OK && infeasible == 0;
    // An infeasible or failed probe leaves *out as it was, so callers look at *feasible before
    // they read the box.
    if (*feasible && out != nullptr) {
      out->lo.assign(v.lower, v.lower + n_);
      out->up.assign(v.upper, v.upper + n_);
    }
    return rc;
  }

  // R := R ∩ b; false (and the box empty) when that is empty.
  bool conclude(const Bounds& b) {
    // R is both input and output of the intersection. Narrowing done between two probes therefore
    // survives, even when b came from a probe that started from the wider R.
    if (opm_box_intersect(n_, r_.lo.data(), r_.up.data(), b.lo.data(), b.up.data(),
                          r_.lo.data(), r_.up.data()) != 0) {
      empty_ = true;
      return false;
    }
    return true;
  }
  // R[x] := R[x] ∩ [lo, hi]; false (and the box empty) when that is empty.
  bool narrow(int32_t x, double lo, double hi) {
    double a = 0.0;
    double b = 0.0;
    // Crossed bounds are caught before the intersection, and callers rely on it: cutting an
    // integer range [3, 3] from above by one asks for [3, 2], which marks the box empty.
    if (!(lo <= hi) || opm_interval_intersect(r_.lo[static_cast<size_t>(x)],
                                              r_.up[static_cast<size_t>(x)], lo, hi, &a,
                                              &b) != 0) {
      empty_ = true;
      return false;
    }
    r_.lo[static_cast<size_t>(x)] = a;
    r_.up[static_cast<size_t>(x)] = b;
    return true;
  }

  // Writes R back into the model and the box.
  int finish(int32_t* infeasible) {
    // Without a candidate R was never taken, so the model and the box stay untouched and
    // *infeasible becomes 0.
    if (started_) {
      load(r_);
      // R has to be loaded before this call and the box filled after it, because the box takes
      // both the bounds and the start point from the variable list.
      const int rc = gopbbman_init_point_in_bounds(m_);
      const VariableTable& v = m_->instr->variables;
      if (box_ != nullptr) {
        const int32_t k = std::min({nbox_, box_->n, n_});
        for (int32_t i = 0; i < k; ++i) {
          if (box_->lower != nullptr) box_->lower[i] = v.lower[i];
          if (box_->upper != nullptr) box_->upper[i] = v.upper[i];
          if (box_->point != nullptr && v.start != nullptr) box_->point[i] = v.start[i];
        }
      }
      // An empty box outranks a failure to place the point: the caller then gets QVERR_OK with
      // *infeasible set to 1.
      if (rc != QVERR_OK && !empty_) return rc;
    }
    if (infeasible != nullptr) *infeasible = empty_ ? 1 : 0;
    return QVERR_OK;
  }

 private:
  // Writes all n_ bounds to the variable list and the leading ones to the column arrays, which are
  // only filled up to numCols.
  void load(const Bounds& b) {
    VariableTable& v = m_->instr->variables;
    std::copy(b.lo.begin(), b.lo.end(), v.lower);
    std::copy(b.up.begin(), b.up.end(), v.upper);
    const int32_t cols = std::min(m_->numCols, n_);
    if (m_->lower != nullptr) std::copy(b.lo.begin(), b.lo.begin() + cols, m_->lower);
    if (m_->upper != nullptr) std::copy(b.up.begin(), b.up.begin() + cols, m_->upper);
  }

  // The pointers are borrowed; the class frees none of them. The model's bound arrays double as
  // the working space of the probes, while r_ holds the result between them.
  QuorvModel* m_;
  QuorvModel* source_;
  GopBoxStore* box_;
  int32_t nbox_;
  double sense_;
  const double* incumbent_;
  double widthTol_;
  Timestamp start_;
  int32_t passLimit_;
  int32_t markFlag_;
  int32_t n_;
  Bounds r_;
  bool started_ = false;
  bool empty_ = false;
};

// True when zero lies in the range, end points included, and another value does too: [0, 1] and
// [-2, 0] qualify, [0, 0] and [1, 4] do not.
bool straddles_zero(const Bounds& r, int32_t x) {
  const double lo = r.lo[static_cast<size_t>(x)];
  const double up = r.up[static_cast<size_t>(x)];
  return lo <= 0 && 0 <= up && lo < up;
}

}  // namespace

// Splits each IF row on its condition being zero or not. A row's findings go into R at once, so
// later rows are probed from the tighter box. An empty box ends the loop with rc still QVERR_OK,
// and finish() reports it through *infeasible.
int consprop_probe_if_rows(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                           int32_t nbox, double objSign, const double* incumbent,
                           int32_t* infeasible, double widthTol, Timestamp start,
                           int32_t passLimit, int32_t markFlag) {
  ProbePass pass(model, source, box, nbox, objSign, incumbent, widthTol, start, passLimit,
                 markFlag);
  const CodeBuffer& c = model->instr->constraints;
  const VariableTable& v = model->instr->variables;
  const double d = tolerances(model).delta;
  int rc = QVERR_OK;
  for (int32_t r = first_aux_row(model); r < c.rowCount && rc == QVERR_OK; ++r) {
    DefRowShape s;
    if (!row_shape(model, r, &s) || s.op != EP_IF || s.words != 10 || !s.ok || s.counted)
      continue;
    const int32_t cv = s.operands[0].var;
    // A negative var marks an operand that is not a variable. The row is skipped if that holds for
    // the condition, or for both of the other operands.
    if (cv < 0 || (s.operands[1].var < 0 && s.operands[2].var < 0)) continue;
    if (!pass.started()) {
      pass.begin();
    }
    Bounds& R = pass.running();
    if (!straddles_zero(R, cv)) continue;
    const int32_t k = s.k;
    const bool binary = v.types[cv] == 'B';
    // The true side: probed for a binary condition, otherwise R itself.
    bool trueFeasible = true;
    // A nonzero condition is not one interval, so for a non-binary one T remains a copy of R. The
    // hull with the false side then covers R and cannot tighten it; such a row gains only when the
    // false side turns out empty.
    Bounds T = R;
    double kTlo = R.lo[static_cast<size_t>(k)];
    double kThi = R.up[static_cast<size_t>(k)];
    if (binary) {
      bool feasible = false;
      rc = pass.probe({{cv, 1.0, 1.0}}, &feasible, &T);
      if (rc != QVERR_OK) break;
      if (feasible) {
        kTlo = T.lo[static_cast<size_t>(k)];
        kThi = T.up[static_cast<size_t>(k)];
      } else {
        trueFeasible = false;
        // With the true side gone the condition must be 0. R is narrowed before the false probe,
        // which then starts from it.
        if (!pass.narrow(cv, 0.0, 0.0)) break;
      }
    }
    bool falseFeasible = false;
    Bounds F;
    rc = pass.probe({{cv, 0.0, 0.0}}, &falseFeasible, &F);
    if (rc != QVERR_OK) break;
    if (falseFeasible) {
      const double kFlo = F.lo[static_cast<size_t>(k)];
      const double kFhi = F.up[static_cast<size_t>(k)];
      if (!trueFeasible) {
        if (!pass.conclude(F) || !pass.narrow(k, kFlo, kFhi)) break;
      } else {
        // Copying F gives H the right size before the hull is written. If k is in [2, 3] on the
        // false side and in [5, 6] on the true side, H holds [2, 6] for it, gap included.
        Bounds H = F;
        opm_box_hull(static_cast<int32_t>(F.lo.size()), F.lo.data(), F.up.data(), T.lo.data(),
                     T.up.data(), H.lo.data(), H.up.data());
        if (!pass.conclude(H) || !pass.narrow(k, std::min(kTlo, kFlo), std::max(kThi, kFhi)))
          break;
      }
      continue;
    }
    // The false side is empty.
    if (binary) {
      if (!pass.narrow(cv, 1.0, 1.0)) break;
    } else {
      // The condition cannot be zero here, but a cut is possible only if its range lies on one
      // side of zero up to d. With d = 0.001, [0, 5] becomes [0.001, 5], while [-3, 5] stays
      // whole.
      if (R.lo[static_cast<size_t>(cv)] >= -d && !pass.narrow(cv, d, 1e300)) break;
      if (R.up[static_cast<size_t>(cv)] <= d && !pass.narrow(cv, -1e300, -d)) break;
    }
    if (!trueFeasible) {
      pass.set_empty();
      break;
    }
    if (!pass.conclude(T) || !pass.narrow(k, kTlo, kThi)) break;
  }
  // finish() runs after a failed probe too, so the model does not keep that probe's bounds. The
  // probe's error code still takes precedence.
  const int end = pass.finish(infeasible);
  return rc != QVERR_OK ? rc : end;
}

namespace {

// Whether variable i occurs in a nonlinear row's list.
std::vector<int8_t> nonlinear_vars(const QuorvModel* m) {
  // A defining row is scanned without its last three words, so a variable pushed only there is not
  // marked. The scan moves by whole instructions, which keeps an operand from being read as an
  // opcode, and stops at a size of zero or less, which would otherwise loop forever.
  const CodeBuffer& c = m->instr->constraints;
  const int32_t n = m->instr->variables.count;
  std::vector<int8_t> seen(static_cast<size_t>(n), 0);
  for (int32_t r = 0; r < c.rowCount; ++r) {
    if (c.nonlinear == nullptr || c.nonlinear[r] == 0) continue;
    const int32_t k = defined_var(m, r);
    const int32_t e = k >= 0 ? c.end[r] - 3 : c.end[r];
    for (int32_t ip = c.start[r]; ip < e;) {
      const int32_t size = linearz_instruction_words(c.words, ip, e);
      if (size <= 0) break;
      if (c.words[ip] == EP_PUSH_VAR && c.words[ip + 1] >= 0 && c.words[ip + 1] < n)
        seen[static_cast<size_t>(c.words[ip + 1])] = 1;
      ip += size;
    }
  }
  return seen;
}

}  // namespace

// Splits an integer variable's range into its two end values and what lies between. For [2, 6] the
// probes are 2, 6 and [3, 5]; if 2 fails and the middle shrinks to [4, 5], the variable ends up
// with [4, 6]. Continuous variables and those in no nonlinear row are passed over.
int consprop_probe_integer_vars(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                                int32_t nbox, double objSign, const double* incumbent,
                                int32_t* infeasible, double widthTol, Timestamp start,
                                int32_t passLimit, int32_t markFlag) {
  ProbePass pass(model, source, box, nbox, objSign, incumbent, widthTol, start, passLimit,
                 markFlag);
  const VariableTable& v = model->instr->variables;
  const std::vector<int8_t> nonlinear = nonlinear_vars(model);
  int rc = QVERR_OK;
  for (int32_t i = 0; i < std::min(nbox, v.count) && rc == QVERR_OK; ++i) {
    if (v.types[i] == 'C' || !nonlinear[static_cast<size_t>(i)]) continue;
    // Once a probe has run, the variable list holds the bounds of that side, so the current range
    // must come from R.
    const double lo = pass.started() ? pass.running().lo[static_cast<size_t>(i)] : v.lower[i];
    const double hi = pass.started() ? pass.running().up[static_cast<size_t>(i)] : v.upper[i];
    if (!(hi - lo >= 1)) continue;
    pass.begin();
    Bounds b1, b2, b3;
    bool f1 = false, f2 = false, f3 = false;
    rc = pass.probe({{i, lo, lo}}, &f1, &b1);
    if (rc != QVERR_OK) break;
    if (!f1 && !pass.narrow(i, lo + 1, hi)) break;
    rc = pass.probe({{i, hi, hi}}, &f2, &b2);
    if (rc != QVERR_OK) break;
    // The lower bound is read from R again because a failed probe at lo has already raised it. For
    // [2, 3] with both ends infeasible this asks for [3, 2] and empties the box.
    if (!f2 && !pass.narrow(i, pass.running().lo[static_cast<size_t>(i)], hi - 1)) break;
    // At width 1 the two end values are the whole range and there is no middle part to probe.
    if (hi - lo >= 2) {
      rc = pass.probe({{i, lo + 1, hi - 1}}, &f3, &b3);
      if (rc != QVERR_OK) break;
    }
    std::vector<const Bounds*> sides;
    if (f1) sides.push_back(&b1);
    if (f2) sides.push_back(&b2);
    if (f3) sides.push_back(&b3);
    // Reached with a range such as [2, 4]: both ends fail, R is left with 3, and the middle probe
    // fails as well.
    if (sides.empty()) {
      pass.set_empty();
      break;
    }
    Bounds hull = *sides[0];
    for (size_t s = 1; s < sides.size(); ++s)
      opm_box_hull(static_cast<int32_t>(hull.lo.size()), hull.lo.data(), hull.up.data(),
                   sides[s]->lo.data(), sides[s]->up.data(), hull.lo.data(), hull.up.data());
    if (!pass.conclude(hull)) break;
  }
  const int end = pass.finish(infeasible);
  return rc != QVERR_OK ? rc : end;
}

namespace {

// What is known about a recorded product: either factor may be the zero one, only x = 0 remains,
// only y = 0 remains, or the row needs no further probe.
enum class Zero { kBothOpen, kXZero, kYZero, kSettled };

struct ProductRow {
  int32_t row, x, y;
  Zero state;
};

bool fixed_at_zero(const Bounds& b, int32_t v) {
  return b.lo[static_cast<size_t>(v)] == 0.0 && b.up[static_cast<size_t>(v)] == 0.0;
}

// The product of the bounds is positive only when both have the same sign: [2, 5] gives 10, while
// [0, 5] gives 0 and [-1, 3] gives -3, so a bound at zero does not exclude it.
bool excludes_zero(const Bounds& b, int32_t v) {
  return b.lo[static_cast<size_t>(v)] * b.up[static_cast<size_t>(v)] > 0;
}

}  // namespace

// Works in two stages: it first records the products that must be zero, then visits them in order,
// probing x = 0 and y = 0. What one visit rules out is carried over to the other recorded rows,
// which can save them a probe or prove the box empty.
int consprop_probe_complementarity(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                                   int32_t nbox, double objSign, const double* incumbent,
                                   int32_t* infeasible, double widthTol, Timestamp start,
                                   int32_t passLimit, int32_t markFlag) {
  ProbePass pass(model, source, box, nbox, objSign, incumbent, widthTol, start, passLimit,
                 markFlag);
  const CodeBuffer& c = model->instr->constraints;
  const VariableTable& v = model->instr->variables;
  // Recording: products whose bounds force x·y = 0.
  std::vector<ProductRow> rows;
  for (int32_t r = first_aux_row(model); r < c.rowCount; ++r) {
    DefRowShape s;
    if (!row_shape(model, r, &s) || s.op != EP_MULTIPLY || s.words != 8 || !s.ok || s.counted)
      continue;
    const int32_t x = s.operands[0].var;
    const int32_t y = s.operands[1].var;
    if (x < 0 || y < 0) continue;
    const int32_t k = s.k;
    // The product is forced to zero by its own range [0, 0], or by an upper bound of 0 when both
    // factors have lower bound 0. Reading the model's bounds directly is right here because no
    // probe has run yet.
    const bool forced = (v.lower[k] == 0.0 && v.upper[k] == 0.0) ||
                        (v.upper[k] == 0.0 && v.lower[x] == 0.0 && v.lower[y] == 0.0);
    const auto open = [&](int32_t j) { return v.lower[j] <= 0 && 0 <= v.upper[j] && v.lower[j] < v.upper[j]; };
    if (forced && open(x) && open(y)) rows.push_back({r, x, y, Zero::kBothOpen});
  }
  int rc = QVERR_OK;
  if (!rows.empty()) pass.begin();
  for (size_t at = 0; at < rows.size() && rc == QVERR_OK && !pass.empty(); ++at) {
    ProductRow& p = rows[at];
    Bounds& R = pass.running();
    if (p.state == Zero::kSettled || !straddles_zero(R, p.x) || !straddles_zero(R, p.y)) continue;
    bool xTried = false, yTried = false, xOk = false, yOk = false;
    Bounds X, Y;
    if (p.state == Zero::kBothOpen) {
      rc = pass.probe({{p.x, 0.0, 0.0}}, &xOk, &X);
      if (rc != QVERR_OK) break;
      xTried = true;
      // If x = 0 is impossible, x·y = 0 leaves only y = 0. R takes that before the second probe,
      // so a failure there means that neither factor can be zero.
      if (!xOk && !pass.narrow(p.y, 0.0, 0.0)) break;
      rc = pass.probe({{p.y, 0.0, 0.0}}, &yOk, &Y);
      if (rc != QVERR_OK) break;
      yTried = true;
      if (!yOk && !pass.narrow(p.x, 0.0, 0.0)) break;
      if (!xOk && !yOk) {
        pass.set_empty();
        break;
      }
      if (xOk && yOk) {
        Bounds H = X;
        opm_box_hull(static_cast<int32_t>(X.lo.size()), X.lo.data(), X.up.data(), Y.lo.data(),
                     Y.up.data(), H.lo.data(), H.up.data());
        if (!pass.conclude(H)) break;
      } else if (xOk) {
        if (!pass.conclude(X)) break;
        p.state = Zero::kXZero;
      } else {
        if (!pass.conclude(Y)) break;
        p.state = Zero::kYZero;
      }
    } else {
      // An earlier deduction has already ruled out the other factor, so one probe is enough, and
      // its failure empties the box.
      const bool onX = p.state == Zero::kXZero;
      bool ok = false;
      Bounds B;
      rc = pass.probe({{onX ? p.x : p.y, 0.0, 0.0}}, &ok, &B);
      if (rc != QVERR_OK) break;
      (onX ? xTried : yTried) = true;
      (onX ? xOk : yOk) = ok;
      if (!ok) {
        pass.set_empty();
        break;
      }
      if (!pass.conclude(B)) break;
    }
    // What this visit says about the other recorded rows.
    const bool xFailed = xTried && !xOk;
    const bool yFailed = yTried && !yOk;
    for (size_t q = 0; q < rows.size() && !pass.empty(); ++q) {
      ProductRow& o = rows[q];
      if (o.state == Zero::kSettled) continue;
      // That x cannot be zero holds for every row with the same x, so those rows need y = 0. A row
      // already reduced to x = 0 contradicts this and empties the box.
      if (xFailed && o.x == p.x) {
        if (o.state == Zero::kXZero) pass.set_empty();
        else if (o.state == Zero::kBothOpen) o.state = Zero::kYZero;
      }
      if (pass.empty()) break;
      if (yFailed && o.y == p.y) {
        if (o.state == Zero::kYZero) pass.set_empty();
        else if (o.state == Zero::kBothOpen) o.state = Zero::kXZero;
      }
      if (pass.empty()) break;
      const Bounds& Rq = pass.running();
      // The same reasoning from R's bounds: a factor whose range excludes zero forces the other
      // one to zero, and there is no solution if that one is excluded too.
      if (excludes_zero(Rq, o.x)) {
        if (excludes_zero(Rq, o.y) || o.state == Zero::kXZero) pass.set_empty();
        else o.state = Zero::kYZero;
      } else if (excludes_zero(Rq, o.y)) {
        if (o.state == Zero::kYZero) pass.set_empty();
        else o.state = Zero::kXZero;
      }
      if (pass.empty()) break;
      // One factor of row o is zero throughout X and the other throughout Y, so whichever side of
      // p holds, o's product is already zero and splitting on it is skipped. The visited row
      // itself is left out because its own two fixes would meet this test.
      if (q != at && xOk && yOk &&
          ((fixed_at_zero(Y, o.x) && fixed_at_zero(X, o.y)) ||
           (fixed_at_zero(Y, o.y) && fixed_at_zero(X, o.x))))
        o.state = Zero::kSettled;
    }
  }
  const int end = pass.finish(infeasible);
  return rc != QVERR_OK ? rc : end;
}
