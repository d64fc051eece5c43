// deriv_binary_op: the derivative tensors of the thirteen binary operators
// by the chain rule, walking only the variables each operand depends on
// (mixed pairs and triples here, the single-operand ones through
// dstore_binary_unshared), with the operators' partial derivatives; and
// deriv_compose, the same rule for an operator of any number of operands
// whose partial derivatives are given.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "dstore_view.h"
#include "executenlp.h"
#include "quorv.h"

namespace {

// The cheap first-order forms of the arithmetic operators; the others use
// fx and fy.
double first_order(int32_t opcode, const BinaryPartials& p, double x, double y, double av,
                   double bv, bool inA, bool inB) {
  // The caller passes 0 for a gradient its list lacks, and inA and inB skip that term. The
  // quotient divides by y twice and so never forms y * y: x = 6, y = 2 with both gradients 1 gives
  // 1 / 2 - (6 / 2) / 2 = -1.
  switch (opcode) {
    case EP_MULTIPLY:
      if (inA && inB) return av * y + bv * x;
      return inA ? av * y : bv * x;
    case EP_DIVIDE:
      if (inA && inB) return av / y - (bv * x / y) / y;
      return inA ? av / y : -(bv * x / y) / y;
    default:
      if (inA && inB) return p.fx * av + p.fy * bv;
      return inA ? p.fx * av : p.fy * bv;
  }
}

// The local numbers of a chain, in chain order (decreasing).
void chain_numbers(const InstructionData* d, int32_t head, std::vector<int32_t>* out) {
  out->clear();
  for (int32_t n = head; n >= 0; n = d->chainNext.items[n]) out->push_back(d->chainColumn.items[n]);
}

bool on_list(const std::vector<int32_t>& list, int32_t v) {
  // Lists are in decreasing order.
  return std::binary_search(list.begin(), list.end(), v, std::greater<int32_t>());
}

// Merges B's chain into A's; B's places are cleared first (B is consumed).
int merge_union(InstructionData* d, int32_t slotA, int32_t slotB) {
  if (slotA != slotB) dstore_clear_chain(d, slotB);
  int32_t flag = 1;  // union: equal numbers kept once
  int32_t merged = -1;
  if (executenlp_merge_chains(&flag, &dstore_chain(d, slotA), &dstore_chain(d, slotB), &merged,
                              d) != QVERR_OK)
    return QVERR_INTERNAL;
  dstore_chain(d, slotA) = merged;
  // B is left without a chain, so its nodes belong to the merged one alone and a second look at B
  // finds nothing to merge.
  dstore_chain(d, slotB) = -1;
  return QVERR_OK;
}

}  // namespace

// Gives the operator's value and its partial derivatives up to third order, x being the first
// operand and y the second. An unknown opcode returns false, with *value untouched and *p all
// zero.
bool deriv_binary_partials(int32_t opcode, double x, double y, double* value,
                           BinaryPartials* p) {
  *p = {};
  switch (opcode) {
    case EP_PLUS:
      *value = x + y;
      p->fx = 1.0;
      p->fy = 1.0;
      return true;
    case EP_MINUS:
      *value = x - y;
      p->fx = 1.0;
      p->fy = -1.0;
      return true;
    case EP_MULTIPLY:
      *value = x * y;
      p->fx = y;
      p->fy = x;
      p->fxy = 1.0;
      return true;
    case EP_DIVIDE: {
      // The quotient is linear in x, so fxx, fxxx and fxxy stay zero. x = 6, y = 2 gives fx 0.5,
      // fy -1.5, fxy -0.25 and fyy 1.5.
      const double r = 1.0 / y;
      const double r2 = 1.0 / (y * y);
      *value = x / y;
      p->fx = r;
      p->fy = -x * r2;
      p->fxy = -r2;
      p->fyy = 2.0 * x / (y * y * y);
      p->fxyy = 2.0 / (y * y * y);
      p->fyyy = -6.0 * x / (y * y * y * y);
      return true;
    }
    case EP_POWER: {
      // A square as one product, as in the value kind.
      const double pw = y == 2.0 ? x * x : std::pow(x, y);
      // Lower powers come from dividing by x rather than from further pow calls. x = 2, y = 3
      // gives pw 8, p1 4, p2 2, p3 1, hence fx = 12, fxx = 12 and fxxx = 6.
      const double p1 = pw / x;
      const double p2 = p1 / x;
      const double p3 = p2 / x;
      // For x <= 0 there is no finite real logarithm; with L = 0 the pure y partials of a finite
      // power become 0 instead of infinite or NaN.
      const double L = x > 0.0 ? std::log(x) : 0.0;
      *value = pw;
      p->fx = y * p1;
      p->fy = pw * L;
      p->fxx = y * (y - 1.0) * p2;
      p->fxy = p1 * (1.0 + y * L);
      p->fyy = pw * L * L;
      p->fxxx = y * (y - 1.0) * (y - 2.0) * p3;
      p->fxxy = p2 * ((2.0 * y - 1.0) + y * (y - 1.0) * L);
      p->fxyy = p1 * L * (2.0 + y * L);
      p->fyyy = pw * L * L * L;
      return true;
    }
    case EP_ATAN2: {
      // The first operand is the abscissa and the second the ordinate, hence atan2(y, x) below. x
      // = y = 1 gives q = 0.5, fx = -0.5, fy = 0.5, fxx = 0.5 and fxy = 0.
      const double q = 1.0 / (x * x + y * y);
      const double q2 = q * q;
      const double q3 = q2 * q;
      *value = std::atan2(y, x);
      p->fx = -y * q;
      p->fy = x * q;
      p->fxx = 2.0 * x * y * q2;
      p->fxy = (y * y - x * x) * q2;
      p->fyy = -2.0 * x * y * q2;
      p->fxxx = 2.0 * y * (y * y - 3.0 * x * x) * q3;
      p->fxxy = 2.0 * x * (x * x - 3.0 * y * y) * q3;
      p->fxyy = 2.0 * y * (3.0 * x * x - y * y) * q3;
      p->fyyy = 2.0 * x * (3.0 * y * y - x * x) * q3;
      return true;
    }
    case EP_LOGB: {
      // The logarithm of x to base y as a quotient of natural logs: x = 8, y = 2 gives 3. Finite
      // partials need x and y positive and y other than 1, where b would be 0.
      const double a = std::log(x);
      const double b = std::log(y);
      *value = a / b;
      p->fx = 1.0 / (x * b);
      p->fy = -a / (y * b * b);
      p->fxx = -1.0 / (x * x * b);
      p->fxy = -1.0 / (x * y * b * b);
      p->fyy = a * (b + 2.0) / (y * y * b * b * b);
      p->fxxx = 2.0 / (x * x * x * b);
      p->fxxy = 1.0 / (x * x * y * b * b);
      p->fxyy = (b + 2.0) / (x * y * y * b * b * b);
      p->fyyy = -2.0 * a * (b * b + 3.0 * b + 3.0) / (y * y * y * b * b * b * b);
      return true;
    }
    default: {
      double g1 = 0.0;
      double g2 = 0.0;
      double g3 = 0.0;
      // This call also decides whether the opcode is known at all: false here is the function's
      // only failure.
      if (!dstore_compare_factors(opcode, x, y, &g1, &g2, &g3)) return false;
      // Unordered operands compare false but for EP_NOT_EQUAL.
      bool truth = false;
      switch (opcode) {
        case EP_EQUAL: truth = x == y; break;
        case EP_NOT_EQUAL: truth = !(x == y); break;
        case EP_LTOREQ: truth = x <= y; break;
        case EP_GTOREQ: truth = x >= y; break;
        case EP_LTHAN: truth = x < y; break;
        default: truth = x > y; break;
      }
      *value = truth ? 1.0 : 0.0;
      // The factors act as derivatives in x - y, so each differentiation by y flips the sign: fxy
      // is -g2, fyy is g2 again and fyyy is -g3.
      p->fx = g1;
      p->fy = -g1;
      p->fxx = g2;
      p->fxy = -g2;
      p->fyy = g2;
      p->fxxx = g3;
      p->fxxy = -g3;
      p->fxyy = g3;
      p->fyyy = -g3;
      return true;
    }
  }
}

// Slot A is both first operand and result, and B's chain is merged into A's. The orders therefore
// run from three down to one: third-order sums need A's old second and first derivatives,
// second-order sums its old gradient. An order above 3 counts as 3.
int deriv_binary_op(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                    int32_t order) {
  InstructionData* d = model->instr;
  if (order > 3) order = 3;
  const int64_t width = std::max<int64_t>(d->derivStore.activeLength, DSTORE_MIN_LENGTH);
  if (dstore_reserve(&d->derivStore, &d->tensorResult, slotA + 1, width) != QVERR_OK)
    return QVERR_NO_MEMORY;
  double* A = d->derivStore.rows[slotA];
  const SlotView va(d, slotA);
  const SlotView vb(d, slotB);
  const double x = va.value();
  const double y = vb.value();
  double value = 0.0;
  BinaryPartials p{};
  // An unknown opcode is not refused yet; the tests of `known` further down stop it before a value
  // is stored.
  const bool known = deriv_binary_partials(opcode, x, y, &value, &p);
  if (va.state < 0 || vb.state < 0) return QVERR_INTERNAL;
  if (va.state == DSTORE_CONSTANT && vb.state != DSTORE_CONSTANT) {
    const int rc = dstore_binary_const_left(model, slotA, slotB, opcode, order);
    if (rc != QVERR_OK) return rc;
  } else if (va.state != DSTORE_CONSTANT && vb.state == DSTORE_CONSTANT) {
    const int rc = dstore_binary_const_right(model, slotA, y, opcode, order);
    if (rc != QVERR_OK) return rc;
  } else if (va.state != DSTORE_CONSTANT) {
    if (!known) return QVERR_INSTRUCT_SYNTAX;
    const int64_t u = d->rowVars.count;
    std::vector<int32_t> la;
    std::vector<int32_t> lb;
    chain_numbers(d, dstore_chain(d, slotA), &la);
    chain_numbers(d, dstore_chain(d, slotB), &lb);
    std::vector<int32_t> un;
    std::set_union(la.begin(), la.end(), lb.begin(), lb.end(), std::back_inserter(un),
                   std::greater<int32_t>());
    for (const std::vector<int32_t>* l : {&la, &lb, &un})
      for (int32_t v : *l)
        if (v < 0 || v >= u) return QVERR_INTERNAL;
    // Adding or subtracting B leaves A's gradient as it is where B has no entry, so those places
    // need no write.
    const bool additive = opcode == EP_PLUS || opcode == EP_MINUS;

    if (order >= 3) {
      for (int32_t i : la) {
        const bool iB = on_list(lb, i);
        const double Ai = va.grad(i);
        const double Bi = vb.grad(i);
        for (int32_t j : lb) {
          const bool jA = on_list(la, j);
          const double Aj = va.grad(j);
          const double Bj = vb.grad(j);
          const double Aij = jA ? va.hess(i, j) : 0.0;
          const double Bij = iB ? vb.hess(i, j) : 0.0;
          // With A on {3, 1} and B on {2, 1}, the triple of 3, 2 and 1 is kept as i = 3, j = 2, k
          // = 1; the arrangements (1, 2, 3) and (3, 1, 2) are skipped.
          for (int32_t k : un) {
            const bool kA = on_list(la, k);
            const bool kB = on_list(lb, k);
            // Each mixed triple once: i the largest of its variables on A's
            // list with a variable of B's among the other two, j the largest
            // of B's among those two.
            if ((k > i && kA) || (j > i && jA && (iB || kB)) || (k > j && kB)) continue;
            const double Ak = va.grad(k);
            const double Bk = vb.grad(k);
            const double Aik = kA ? va.hess(i, k) : 0.0;
            const double Bik = (iB && kB) ? vb.hess(i, k) : 0.0;
            const double Ajk = (jA && kA) ? va.hess(j, k) : 0.0;
            const double Bjk = kB ? vb.hess(j, k) : 0.0;
            // Each term of the chain rule is added under the memberships its factors need. When
            // all three variables are on both lists, that makes six fxy, three fxxy and three fxyy
            // terms beside the pure ones of A and B.
            double sum = 0.0;
            if (kB) {
              sum += p.fxy * Ai * Bjk + p.fxyy * Ai * Bj * Bk;
              if (jA) sum += p.fxy * Aij * Bk + p.fxxy * Ai * Aj * Bk;
              if (iB)
                sum += p.fy * vb.third(i, j, k) + p.fyy * (Bij * Bk + Bik * Bj + Bjk * Bi) +
                       p.fyyy * Bi * Bj * Bk;
              if (jA && iB) sum += p.fxy * Aj * Bik + p.fxyy * Bi * Aj * Bk;
            }
            if (kA) {
              sum += p.fxy * Aik * Bj + p.fxxy * Ai * Bj * Ak;
              if (jA)
                sum += p.fx * va.third(i, j, k) + p.fxx * (Aij * Ak + Aik * Aj + Ajk * Ai) +
                       p.fxxx * Ai * Aj * Ak;
              if (iB) sum += p.fxy * Bij * Ak + p.fxyy * Bi * Bj * Ak;
              if (jA && iB) sum += p.fxy * Ajk * Bi + p.fxxy * Bi * Aj * Ak;
            }
            A[dstore_third_sorted(u, i, j, k)] = sum;
          }
        }
      }
      const int rc = dstore_binary_unshared(model, slotA, slotB, opcode, -3);
      if (rc != QVERR_OK) return rc;
    }
    if (order >= 2) {
      for (int32_t i : la) {
        const bool iB = on_list(lb, i);
        const double Ai = va.grad(i);
        const double Bi = vb.grad(i);
        for (int32_t j : lb) {
          const bool jA = on_list(la, j);
          // Only a pair with both variables on both lists comes up twice; other mixed pairs are
          // met once, in whichever order, and must not be skipped.
          if (jA && iB && i < j) continue;  // done with the roles swapped
          const double Aj = va.grad(j);
          const double Bj = vb.grad(j);
          double sum = p.fxy * Ai * Bj;
          if (jA) sum += p.fx * va.hess(i, j) + p.fxx * Ai * Aj;
          if (iB) sum += p.fy * vb.hess(i, j) + p.fyy * Bi * Bj;
          // The second mixed term arises only for such a shared pair. For a variable v times
          // itself, i = j gives 1 + 1 = 2, the second derivative of v * v.
          if (jA && iB) sum += p.fxy * Aj * Bi;
          A[dstore_hess_sorted(u, i, j)] = sum;
        }
      }
      const int rc = dstore_binary_unshared(model, slotA, slotB, opcode, -2);
      if (rc != QVERR_OK) return rc;
    }
    if (order >= 1) {
      // A sorted merge of both lists, highest variable first.
      size_t ia = 0;
      size_t ib = 0;
      while (ia < la.size() || ib < lb.size()) {
        if (additive && ib == lb.size()) break;  // A's own entries stay
        // -1 stands below every variable number, so a finished list loses each comparison. A on
        // {5, 2} and B on {5, 1} are taken as 5 from both, 2 from A, 1 from B.
        const int32_t a = ia < la.size() ? la[ia] : -1;
        const int32_t b = ib < lb.size() ? lb[ib] : -1;
        if (a == b) {
          A[DSTORE_HEAD + a] = first_order(opcode, p, x, y, va.grad(a), vb.grad(a), true, true);
          ++ia;
          ++ib;
        } else if (a > b) {
          if (!additive)
            A[DSTORE_HEAD + a] = first_order(opcode, p, x, y, va.grad(a), 0.0, true, false);
          ++ia;
        } else {
          A[DSTORE_HEAD + b] = first_order(opcode, p, x, y, 0.0, vb.grad(b), false, true);
          ++ib;
        }
      }
    }
  }
  if (!known) return QVERR_INSTRUCT_SYNTAX;
  // The head of the row changes last, because the helpers above are given the slot and must still
  // find A's operand value and state there.
  A[1] = value;
  A[0] = DSTORE_GENERAL;
  if (dstore_chain(d, slotA) >= 0 || dstore_chain(d, slotB) >= 0)
    return merge_union(d, slotA, slotB);
  return QVERR_OK;
}

// Applies the chain rule to k operands at once: p holds k first partials, h k * k second and c k *
// k * k third ones, a null h or c counting as zeros. The result row must already exist with enough
// room, as nothing is reserved here. Operand slots other than the result give up their chains to
// it.
int deriv_compose(QuorvModel* model, int32_t result, const int32_t* slots, int32_t k,
                  const double* p, const double* h, const double* c, double value,
                  int32_t order) {
  InstructionData* d = model->instr;
  if (order > 3) order = 3;
  const int64_t u = d->rowVars.count;
  std::vector<SlotView> views;
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(k));
  std::vector<int32_t> un;
  for (int32_t m = 0; m < k; ++m) {
    views.emplace_back(d, slots[m]);
    if (views.back().state < 0) return QVERR_INTERNAL;
    chain_numbers(d, dstore_chain(d, slots[m]), &lists[static_cast<size_t>(m)]);
    std::vector<int32_t> merged;
    std::set_union(un.begin(), un.end(), lists[static_cast<size_t>(m)].begin(),
                   lists[static_cast<size_t>(m)].end(), std::back_inserter(merged),
                   std::greater<int32_t>());
    un.swap(merged);
  }
  for (int32_t v : un)
    if (v < 0 || v >= u) return QVERR_INTERNAL;
  const size_t n = un.size();
  // Entries of operand m, zero where a variable is off its chain.
  auto g = [&](int32_t m, int32_t i) {
    return on_list(lists[static_cast<size_t>(m)], i) ? views[static_cast<size_t>(m)].grad(i) : 0.0;
  };
  auto hh = [&](int32_t m, int32_t i, int32_t j) {
    const auto& l = lists[static_cast<size_t>(m)];
    return on_list(l, i) && on_list(l, j) ? views[static_cast<size_t>(m)].hess(i, j) : 0.0;
  };
  auto tt = [&](int32_t m, int32_t i, int32_t j, int32_t l3) {
    const auto& l = lists[static_cast<size_t>(m)];
    return on_list(l, i) && on_list(l, j) && on_list(l, l3)
               ? views[static_cast<size_t>(m)].third(i, j, l3)
               : 0.0;
  };
  auto H = [&](int32_t m, int32_t q) { return h != nullptr ? h[m * k + q] : 0.0; };
  auto C = [&](int32_t m, int32_t q, int32_t r) {
    // The last index runs fastest: with k = 2, C(1, 0, 1) reads c[(1 * 2 + 0) * 2 + 1] = c[5].
    return c != nullptr ? c[(m * k + q) * k + r] : 0.0;
  };

  // Every result entry is formed before any is written: the result slot may
  // be an operand.
  std::vector<double> first(n, 0.0);
  std::vector<double> second;
  std::vector<double> third;
  for (size_t a = 0; a < n && order >= 1; ++a)
    for (int32_t m = 0; m < k; ++m) first[a] += p[m] * g(m, un[a]);
  if (order >= 2) {
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a; b < n; ++b) {
        const int32_t i = un[a];
        const int32_t j = un[b];
        double s = 0.0;
        for (int32_t m = 0; m < k; ++m) {
          s += p[m] * hh(m, i, j);
          // The sum visits (m, q) and (q, m) alike, so h must hold both halves of its symmetric
          // matrix. A product whose two operands are the same variable has h = {0, 1, 1, 0} and
          // gives 1 + 1 = 2.
          for (int32_t q = 0; q < k; ++q) s += H(m, q) * g(m, i) * g(q, j);
        }
        // Entries are kept in loop order without their indices, so the loops that write them out
        // must nest the same way. Two variables make three pairs.
        second.push_back(s);
      }
  }
  if (order >= 3) {
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a; b < n; ++b)
        for (size_t e = b; e < n; ++e) {
          const int32_t i = un[a];
          const int32_t j = un[b];
          const int32_t l3 = un[e];
          double s = 0.0;
          for (int32_t m = 0; m < k; ++m) {
            s += p[m] * tt(m, i, j, l3);
            for (int32_t q = 0; q < k; ++q) {
              // Any of the three variables can be the one left to operand q while operand m takes
              // the other two. Like h, c must be filled for all orders of its indices.
              s += H(m, q) * (hh(m, i, j) * g(q, l3) + hh(m, i, l3) * g(q, j) +
                              hh(m, j, l3) * g(q, i));
              for (int32_t r = 0; r < k; ++r) s += C(m, q, r) * g(m, i) * g(q, j) * g(r, l3);
            }
          }
          third.push_back(s);
        }
  }

  double* out = d->derivStore.rows[result];
  size_t at = 0;
  for (size_t a = 0; a < n && order >= 1; ++a) out[DSTORE_HEAD + un[a]] = first[a];
  // un decreases, so the variables reach the place functions largest first.
  for (size_t a = 0; a < n && order >= 2; ++a)
    for (size_t b = a; b < n; ++b) out[dstore_hess_place(u, un[a], un[b])] = second[at++];
  at = 0;
  for (size_t a = 0; a < n && order >= 3; ++a)
    for (size_t b = a; b < n; ++b)
      for (size_t e = b; e < n; ++e)
        out[dstore_third_place(u, un[a], un[b], un[e])] = third[at++];
  out[0] = DSTORE_GENERAL;
  out[1] = value;

  bool resultIsOperand = false;
  for (int32_t m = 0; m < k; ++m) resultIsOperand = resultIsOperand || slots[m] == result;
  if (!resultIsOperand) {
    dstore_clear_chain(d, result);
    executenlp_release_chain(dstore_chain(d, result), &d->nodeFreeHead, d->chainNext.items);
    dstore_chain(d, result) = -1;
  }
  for (int32_t m = 0; m < k; ++m) {
    if (slots[m] == result) continue;
    // An operand with no variables has nothing to add, and neither has a slot listed twice, whose
    // chain the first merge emptied.
    if (dstore_chain(d, slots[m]) < 0) continue;
    const int rc = merge_union(d, result, slots[m]);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}
