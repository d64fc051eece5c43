// gopbbman_align_logical_point: the IF and comparison rows a working model
// adds to its source, aligned in a point.
#include "gopbbman_align.h"

#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "quorv.h"

namespace {

struct Aligner {
  const QuorvModel* w;
  double* x;
  double fltTol;  // scaling threshold of the closeness test
  double widTol;  // match tolerance of the closeness test
  double tiny;    // threshold and tolerance of the comparison step

  // The value of the push at word k: a column's value in the point, or a
  // number of w's tables.
  double push(const int32_t* words, int32_t k) const {
    return words[k] == EP_PUSH_VAR ? x[words[k + 1]]
                                   : linearz_model_operand_value(w, words[k + 1]);
  }
  bool near(double p, double q) const {
    return std::fabs(gopbbman_scaled_diff(2, p, q, fltTol)) <= widTol;
  }

  // IF row: c, then A, else B, IF, then the result v: c A B IF v -.
  void if_row(const int32_t* words, int32_t s, int32_t e) const {
    if (e - 3 - s != 7 || words[s] != EP_PUSH_VAR || words[e - 4] != EP_IF ||
        words[e - 3] != EP_PUSH_VAR)
      return;
    const int32_t c = words[s + 1], v = words[e - 2];
    const double a = push(words, s + 2), b = push(words, s + 4), value = x[v];
    const bool nearA = near(a, value), nearB = near(b, value);
    if (nearA && !nearB) {
      x[c] = 1.0;
      x[v] = a;
    } else if (nearB && !nearA) {
      x[c] = 0.0;
      x[v] = b;
    }
  }

  // Comparison row with one variable operand: x OP y, then the result r.
  void comparison_row(const int32_t* words, int32_t s, int32_t e) const {
    if (e - 3 - s != 5 || words[e - 3] != EP_PUSH_VAR) return;
    const int32_t op = words[e - 4];
    if (!instr_is_comparison(op)) return;
    const bool leftVar = words[s] == EP_PUSH_VAR, rightVar = words[s + 2] == EP_PUSH_VAR;
    if (leftVar == rightVar) return;
    const double r = x[words[e - 2]];
    bool truth;
    if (near(1.0, r))
      truth = true;
    else if (near(0.0, r))
      truth = false;
    else
      return;
    const double lx = push(words, s), ry = push(words, s + 2);
    double& var = leftVar ? x[words[s + 1]] : x[words[s + 3]];
    const auto step = [](double z) { return 1e-6 * std::max(1.0, std::fabs(z)); };
    const double d = std::fabs(gopbbman_scaled_diff(2, lx, ry, tiny));
    // The goal the result's truth asks of x against y.
    enum Goal { kEqual, kDiffer, kAtMost, kAbove, kAtLeast, kBelow };
    Goal goal;
    switch (op) {
      case EP_EQUAL: goal = truth ? kEqual : kDiffer; break;
      case EP_NOT_EQUAL: goal = truth ? kDiffer : kEqual; break;
      case EP_LTOREQ: goal = truth ? kAtMost : kAbove; break;
      case EP_GTHAN: goal = truth ? kAbove : kAtMost; break;
      case EP_GTOREQ: goal = truth ? kAtLeast : kBelow; break;
      default: goal = truth ? kBelow : kAtLeast; break;  // EP_LTHAN
    }
    switch (goal) {
      case kEqual:
        var = leftVar ? ry : lx;
        break;
      case kDiffer:
        if (d <= tiny) var = leftVar ? ry + step(ry) : lx + step(lx);
        break;
      case kAtMost:
        if (ry <= lx) var = leftVar ? ry : lx;
        break;
      case kAbove:
        if (!(ry < lx && d > tiny)) var = leftVar ? ry + step(ry) : lx - step(lx);
        break;
      case kAtLeast:
        if (lx <= ry) var = leftVar ? ry : lx;
        break;
      case kBelow:
        if (!(lx < ry && d > tiny)) var = leftVar ? ry - step(ry) : lx + step(lx);
        break;
    }
  }
};

}  // namespace

int gopbbman_align_logical_point(QuorvModel* s, QuorvModel* w, double* x) {
  if (s == nullptr || w == nullptr || x == nullptr || s->instr == nullptr ||
      w->instr == nullptr || w->GOPPam == nullptr)
    return QVERR_OK;
  const CodeBuffer& c = w->instr->constraints;
  const int32_t first = s->instr->constraints.rowCount;
  const Aligner a{w, x, w->GOPPam->fltTol, w->GOPPam->widTol,
                  linearz_model_operand_value(w, INSTR_NUM_TINY)};
  // IF rows first: a condition or result they set is seen by the
  // comparisons.
  for (int32_t r = first; r < c.rowCount; ++r) a.if_row(c.words, c.start[r], c.end[r]);
  for (int32_t r = first; r < c.rowCount; ++r) a.comparison_row(c.words, c.start[r], c.end[r]);
  return QVERR_OK;
}
