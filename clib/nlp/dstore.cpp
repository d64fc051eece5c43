// The derivative store of the Taylor kind: reading single entries, growth,
// pushes, the chain-rule update of a function of one varying operand, the
// operators with one constant operand and the split of a binary operation
// into the parts that touch one operand only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "dstore_view.h"
#include "quorv.h"

namespace {

// Width of the bump that stands in for the step of a comparison, its square
// and fourth power as the comparison rules write them.
constexpr double kBumpShift = 0.05;
constexpr double kBumpVar = 0.0025;
constexpr double kBumpVar2 = 6.25e-6;

// Both constant-operand routines refuse an opcode outside this set with QVERR_INSTRUCT_SYNTAX
// before they read a slot. A new opcode here needs a case in right_factors and in left_factors,
// because their default branches treat what is left as a comparison.
bool const_operand_opcode(int32_t opcode) {
  switch (opcode) {
    case EP_PLUS:
    case EP_MINUS:
    case EP_MULTIPLY:
    case EP_DIVIDE:
    case EP_POWER:
    case EP_ATAN2:
    case EP_LOGB:
      return true;
    default:
      return dstore_is_comparison(opcode);
  }
}

// The first three derivatives in the varying operand x of op(x, k).
void right_factors(int32_t opcode, double x, double k, double* f1, double* f2, double* f3) {
  *f1 = *f2 = *f3 = 0.0;
  switch (opcode) {
    case EP_PLUS:
    case EP_MINUS:
      *f1 = 1.0;
      break;
    case EP_MULTIPLY:
      *f1 = k;
      break;
    case EP_DIVIDE:
      *f1 = 1.0 / k;
      break;
    // Each derivative brings down the current exponent and lowers it by one. With x = 2 and k = 3
    // the factors are 3 * 4 = 12, 6 * 2 = 12 and 6 * 1 = 6.
    case EP_POWER:
      *f1 = k * std::pow(x, k - 1.0);
      *f2 = k * (k - 1.0) * std::pow(x, k - 2.0);
      *f3 = k * (k - 1.0) * (k - 2.0) * std::pow(x, k - 3.0);
      break;
    case EP_ATAN2: {
      // The first operand is the horizontal coordinate, so the angle is that of k / x and f1 is
      // negative for a positive k. With x = 1 and k = 2, q is 5 and the factors are -0.4, 0.16 and
      // 0.16 - 0.128 = 0.032.
      const double q = x * x + k * k;
      *f1 = -k / q;
      *f2 = 2.0 * x * k / (q * q);
      *f3 = 2.0 * k / (q * q) - 8.0 * x * x * k / (q * q * q);
      break;
    }
    case EP_LOGB: {
      // The second operand is the base: the function is ln x / ln k, so 1 / ln k is a constant
      // factor of all three derivatives.
      const double lk = std::log(k);
      *f1 = 1.0 / (x * lk);
      *f2 = -1.0 / (x * x * lk);
      *f3 = 2.0 / (x * x * x * lk);
      break;
    }
    default:
      dstore_compare_factors(opcode, x, k, f1, f2, f3);
      break;
  }
}

// The first three derivatives in the varying operand x of op(k, x).
void left_factors(int32_t opcode, double k, double x, double* f1, double* f2, double* f3) {
  *f1 = *f2 = *f3 = 0.0;
  switch (opcode) {
    case EP_PLUS:
      *f1 = 1.0;
      break;
    case EP_MINUS:
      *f1 = -1.0;
      break;
    case EP_MULTIPLY:
      *f1 = k;
      break;
    // With k = 6 and x = 2 the factors are -6 / 4 = -1.5, 12 / 8 = 1.5 and -36 / 16 = -2.25.
    case EP_DIVIDE:
      *f1 = -k / (x * x);
      *f2 = 2.0 * k / (x * x * x);
      *f3 = -6.0 * k / (x * x * x * x);
      break;
    case EP_POWER:
      // A base at or below 0 has no real power in a varying exponent.
      if (k > 0.0) {
        // Each derivative of k^x multiplies by ln k once more. When the base is refused, the three
        // factors keep the zeros set at the top.
        const double p = std::pow(k, x);
        const double lk = std::log(k);
        *f1 = p * lk;
        *f2 = p * lk * lk;
        *f3 = p * lk * lk * lk;
      }
      break;
    case EP_ATAN2: {
      // Here x is the vertical coordinate, which turns every sign of the right_factors case: k = 2
      // and x = 1 give 0.4, -0.16 and -0.032.
      const double q = x * x + k * k;
      *f1 = k / q;
      *f2 = -2.0 * x * k / (q * q);
      *f3 = -2.0 * k / (q * q) + 8.0 * x * x * k / (q * q * q);
      break;
    }
    case EP_LOGB: {
      // The varying operand is now the base, so the function is ln k / ln x and powers of ln x
      // gather in the denominators.
      const double lk = std::log(k);
      const double lx = std::log(x);
      *f1 = -lk / (x * lx * lx);
      *f2 = lk * (lx + 2.0) / (x * x * lx * lx * lx);
      *f3 = -lk * (2.0 * lx * lx + 6.0 * lx + 6.0) / (x * x * x * lx * lx * lx * lx);
      break;
    }
    default: {
      // The bump in k - x - s: odd derivatives change sign with x.
      double g1 = 0.0;
      double g2 = 0.0;
      double g3 = 0.0;
      dstore_compare_factors(opcode, k, x, &g1, &g2, &g3);
      *f1 = -g1;
      *f2 = g2;
      *f3 = -g3;
      break;
    }
  }
}

// Walks the unmarked nodes of a chain.
template <typename F>
void for_each_unmarked(const InstructionData* d, int32_t head, F&& f) {
  // A marked node holds the complement of its column, which is negative even for column 0 (~0 is
  // -1), so the sign alone tells the two apart.
  for (int32_t n = head; n >= 0; n = d->chainNext.items[n])
    if (d->chainColumn.items[n] >= 0) f(n);
}

}  // namespace

// Counts each unordered tuple of the u row variables once, because the derivatives are symmetric.
// For u = 3 and order 3 that is the head plus 3 first, 6 second and 10 third derivatives.
int64_t dstore_length(int64_t u, int32_t order) {
  int64_t length = DSTORE_HEAD;
  if (order >= 1) length += u;
  if (order >= 2) length += u * (u + 1) / 2;
  if (order >= 3) length += u * (u + 1) * (u + 2) / 6;
  return length;
}

bool dstore_is_comparison(int32_t opcode) {
  return opcode == EP_EQUAL || opcode == EP_NOT_EQUAL || opcode == EP_LTOREQ ||
         opcode == EP_GTOREQ || opcode == EP_LTHAN || opcode == EP_GTHAN;
}

bool dstore_compare_factors(int32_t opcode, double x, double y, double* g1, double* g2,
                            double* g3) {
  // The outputs are left untouched for another opcode. Both factor routines zero theirs
  // beforehand, so such an opcode would get zero derivatives rather than stale ones.
  if (!dstore_is_comparison(opcode)) return false;
  const bool ordered = opcode != EP_EQUAL && opcode != EP_NOT_EQUAL;
  const double sgn =
      (opcode == EP_NOT_EQUAL || opcode == EP_LTOREQ || opcode == EP_LTHAN) ? -1.0 : 1.0;
  // An ordered comparison has its bump centred at x = y + 0.05, beside the step, while equality
  // and inequality have it centred on x = y.
  const double t = ordered ? (x - y) + (-kBumpShift) : x - y;
  // The bump is exp(-t^2 / (2 * kBumpVar)), and g1 to g3 are its first three derivatives in x,
  // times sgn. For EP_EQUAL with x - y = 0.05, e is about 0.607, g1 about -12.1, and g2 vanishes
  // because t^2 equals kBumpVar.
  const double e = std::exp((t * (-t)) * 0.5 / kBumpVar);
  const double e4 = e / kBumpVar2;
  const double m2 = t * t - kBumpVar;
  const double m3 = 3.0 - t * t / kBumpVar;
  *g1 = -sgn * kBumpVar * t * e4;
  *g2 = sgn * m2 * e4;
  *g3 = sgn * t * m3 * e4;
  return true;
}

// The slot must already have a buffer, since building the SlotView reads its first place before
// any check. A null output is accepted and nothing is read.
int dstore_get(QuorvModel* model, int32_t slot, int32_t i, int32_t j, int32_t k, double* out) {
  if (out == nullptr) return QVERR_OK;
  InstructionData* d = model->instr;
  const int32_t u = d->rowVars.count;
  const SlotView v(d, slot);
  if (i < 0 || i >= u || v.state < 0) return QVERR_INTERNAL;
  // The indices choose the order of the derivative: i alone gives the first, i and j the second,
  // all three the third. An index outside 0 to u - 1 counts as absent, and k is ignored when j is
  // absent.
  const bool jIn = j >= 0 && j < u;
  const bool kIn = k >= 0 && k < u;
  if (jIn && kIn)
    *out = v.third(i, j, k);
  else if (jIn)
    *out = v.hess(i, j);
  else
    *out = v.grad(i);
  return QVERR_OK;
}

// Grows in stages: the array of slot pointers, then slots still without a buffer, then the length
// of every slot, then the result list. The sizes never shrink, and a failed call can be repeated
// because each stage tests what is already there.
int dstore_reserve(DerivativeStore* store, DoubleList* result, int32_t slots, int64_t length) {
  const int64_t wanted = std::max<int64_t>(length, DSTORE_MIN_LENGTH);
  if (wanted > INT32_MAX) return QVERR_NO_MEMORY;
  // Buffers are made in slot order and a failure leaves only the last ones
  // missing: with the last one there every one is, and nothing is to grow.
  if (store->rows != nullptr && store->slotCount >= slots && store->rowLength >= wanted &&
      store->slotCount > 0 && store->rows[store->slotCount - 1] != nullptr &&
      result->capacity >= wanted)
    return QVERR_OK;
  if (store->rows == nullptr || store->slotCount < slots) {
    double** rows = store->rows;
    // The growth works on a local copy of the pointer, so the store's own field changes only after
    // success. New entries are set to null, which marks them as slots without a buffer.
    if (mem_realloc(&rows, std::max(slots, 1)) != QVERR_OK) return QVERR_NO_MEMORY;
    for (int32_t s = store->rows == nullptr ? 0 : store->slotCount; s < slots; ++s)
      rows[s] = nullptr;
    store->rows = rows;
    store->slotCount = std::max(store->slotCount, slots);
  }
  // Missing buffers are first made at the present length, so that rowLength holds for every slot
  // even if no growth follows. With a length of 0 they are left to the growth below.
  for (int32_t s = 0; s < store->slotCount; ++s)
    if (store->rows[s] == nullptr && store->rowLength > 0 &&
        mem_calloc(&store->rows[s], store->rowLength) != QVERR_OK)
      return QVERR_NO_MEMORY;
  if (store->rowLength < wanted) {
    for (int32_t s = 0; s < store->slotCount; ++s) {
      double* row = store->rows[s];
      if (mem_realloc(&row, wanted) != QVERR_OK) return QVERR_NO_MEMORY;
      // New places start cleared.
      const int64_t kept = store->rows[s] == nullptr ? 0 : store->rowLength;
      std::fill(row + kept, row + wanted, 0.0);
      store->rows[s] = row;
    }
    // Raised only after every slot has grown. If a reallocation fails halfway, rowLength still
    // gives the old length, which all the slots have, and the next call extends them again.
    store->rowLength = static_cast<int32_t>(wanted);
  }
  if (result->capacity < wanted) {
    double* items = result->items;
    if (mem_realloc(&items, wanted) != QVERR_OK) return QVERR_NO_MEMORY;
    result->items = items;
    result->capacity = static_cast<int32_t>(wanted);
  }
  return QVERR_OK;
}

void dstore_free(DerivativeStore* store) {
  if (store->rows != nullptr)
    for (int32_t s = 0; s < store->slotCount; ++s) mem_free(store->rows[s]);
  mem_release(&store->rows);
  // With slotCount at 0 the early return of dstore_reserve cannot be taken, so the next
  // reservation builds the store anew.
  store->slotCount = 0;
  store->rowLength = 0;
  store->activeLength = 0;
}

// A general slot is read place by place as stored, so leftovers of an earlier use must go before
// the state says general. Clearing follows the slot's chain, which therefore has to be linked
// before this call.
int dstore_init_general(QuorvModel* model, int32_t slot) {
  InstructionData* d = model->instr;
  dstore_clear_chain(d, slot);
  double* row = d->derivStore.rows[slot];
  row[0] = DSTORE_GENERAL;
  row[1] = 0.0;
  return QVERR_OK;
}

void dstore_push(InstructionData* d, int32_t slot, int32_t local, double value) {
  double* row = d->derivStore.rows[slot];
  row[1] = value;
  if (local < 0) {
    row[0] = DSTORE_CONSTANT;
  } else {
    // The state carries the variable's number and is also the index of its derivative. Local
    // variable 4 gives state DSTORE_SINGLE + 4 and a 1.0 at the place of that number, where
    // SlotView::grad looks for it.
    row[0] = DSTORE_SINGLE + local;
    row[DSTORE_SINGLE + local] = 1.0;
  }
}

namespace {

// Calls f on every derivative place of the tuples of a slot's chain, up to
// the store's order (marked nodes included).
template <typename F>
void for_each_chain_place(InstructionData* d, int32_t slot, F&& f) {
  double* out = d->derivStore.rows[slot];
  const int64_t u = d->rowVars.count;
  const int32_t order = d->derivStore.order;
  const int32_t* col = d->chainColumn.items;
  const int32_t* next = d->chainNext.items;
  auto number = [&](int32_t n) { return col[n] < 0 ? ~col[n] : col[n]; };
  // Starting b at a and c at b visits each unordered tuple once, which scaling depends on: a
  // second visit would multiply twice. A chain with columns 5 and 2 gives the pairs (5,5), (5,2)
  // and (2,2). Columns must descend along the chain, as the place functions take the larger index
  // first.
  for (int32_t a = dstore_chain(d, slot); a >= 0; a = next[a]) {
    const int32_t i = number(a);
    if (order >= 1) f(out[DSTORE_HEAD + i]);
    for (int32_t b = a; b >= 0 && order >= 2; b = next[b]) {
      const int32_t j = number(b);
      f(out[dstore_hess_place(u, i, j)]);
      for (int32_t c = b; c >= 0 && order >= 3; c = next[c])
        f(out[dstore_third_place(u, i, j, number(c))]);
    }
  }
}

}  // namespace

void dstore_clear_chain(InstructionData* d, int32_t slot) {
  for_each_chain_place(d, slot, [](double& v) { v = 0.0; });
}

// Scales derivatives only; the slot's value at place 1 is left to the caller.
void dstore_scale_chain(InstructionData* d, int32_t slot, double f) {
  for_each_chain_place(d, slot, [f](double& v) { v *= f; });
}

void dstore_clear_all(DerivativeStore* store) {
  for (int32_t s = 0; s < store->slotCount; ++s)
    if (store->rows[s] != nullptr) std::fill(store->rows[s], store->rows[s] + store->rowLength, 0.0);
  store->dirty = 0;
}

// Applies the chain rule to f(source) and writes the derivatives to dest, never its value. Order 3
// writes third, second and first derivatives, while -3 and -2 write that one order alone. A single
// variable with factors 12, 12 and 6 yields exactly these as its derivatives. Tuples with a marked
// node are skipped, and dest keeps what it has there.
int dstore_chain_update(InstructionData* d, int32_t dest, int32_t source, double f1, double f2,
                        double f3, int32_t order, bool flatHigher) {
  const SlotView src(d, source);
  if (src.state < 0) return QVERR_INTERNAL;
  double* out = d->derivStore.rows[dest];
  // f(x) = x + c leaves a slot's own derivatives as they are: a sum's
  // running operand is not walked again for every term.
  // (Places off the chain are 0, so a single variable reads the same as a
  // general slot.)
  if (dest == source && f1 == 1.0 && f2 == 0.0 && f3 == 0.0 && !flatHigher) {
    out[0] = DSTORE_GENERAL;
    return QVERR_OK;
  }
  const int64_t u = d->rowVars.count;
  const int32_t* col = d->chainColumn.items;
  const int32_t* next = d->chainNext.items;
  const int32_t head = dstore_chain(d, source);
  const bool third = order >= 3 || order == -3;
  const bool second = order >= 2 || order == -2;
  const bool first = order >= 1;

  // The highest order goes first because dest may be the source: the third derivatives need the
  // old second and first ones, and the second derivatives need the old first ones.
  if (third) {
    for_each_unmarked(d, head, [&](int32_t a) {
      const int32_t i = col[a];
      const double gi = src.grad(i);
      for (int32_t b = a; b >= 0; b = next[b]) {
        const int32_t j = col[b];
        // The outer walk filters only its own node, so the inner loops must test for marks
        // themselves.
        if (j < 0) continue;
        const double gj = src.grad(j);
        const double hij = src.hess(i, j);
        for (int32_t c = b; c >= 0; c = next[c]) {
          const int32_t k = col[c];
          if (k < 0) continue;
          const int64_t place = dstore_third_place(u, i, j, k);
          if (flatHigher) {
            out[place] = 0.0;
            continue;
          }
          const double gk = src.grad(k);
          out[place] = f1 * src.third(i, j, k) +
                       f2 * (gi * src.hess(j, k) + gj * src.hess(i, k) + gk * hij) +
                       f3 * gi * gj * gk;
        }
      }
    });
  }
  if (second) {
    for_each_unmarked(d, head, [&](int32_t a) {
      const int32_t i = col[a];
      const double gi = src.grad(i);
      for (int32_t b = a; b >= 0; b = next[b]) {
        const int32_t j = col[b];
        if (j < 0) continue;
        const int64_t place = dstore_hess_place(u, i, j);
        out[place] = flatHigher ? 0.0 : f1 * src.hess(i, j) + f2 * gi * src.grad(j);
      }
    });
  }
  if (first) {
    // Read before the write: a single-variable source keeps its derivative
    // at the place being written.
    for_each_unmarked(d, head, [&](int32_t a) {
      const int32_t i = col[a];
      const double gi = src.grad(i);
      out[DSTORE_HEAD + i] = f1 * gi;
    });
  }
  out[0] = DSTORE_GENERAL;
  return QVERR_OK;
}

int dstore_binary_const_right(QuorvModel* model, int32_t slotA, double k, int32_t opcode,
                              int32_t order) {
  if (!const_operand_opcode(opcode)) return QVERR_INSTRUCT_SYNTAX;
  InstructionData* d = model->instr;
  const SlotView a(d, slotA);
  if (a.state < 0) return QVERR_INTERNAL;
  double f1 = 0.0;
  double f2 = 0.0;
  double f3 = 0.0;
  right_factors(opcode, a.value(), k, &f1, &f2, &f3);
  return dstore_chain_update(d, slotA, slotA, f1, f2, f3, order, false);
}

int dstore_binary_const_left(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                             int32_t order) {
  if (!const_operand_opcode(opcode)) return QVERR_INSTRUCT_SYNTAX;
  InstructionData* d = model->instr;
  const SlotView b(d, slotB);
  if (b.state < 0) return QVERR_INTERNAL;
  double f1 = 0.0;
  double f2 = 0.0;
  double f3 = 0.0;
  // The constant is the value of slotA, which also receives the result, so it is read before the
  // update turns slotA into the image of slotB.
  left_factors(opcode, SlotView(d, slotA).value(), b.value(), &f1, &f2, &f3);
  return dstore_chain_update(d, slotA, slotB, f1, f2, f3, order, false);
}

// Handles the tuples whose columns all belong to one operand alone. With columns 5, 2 in A and 4,
// 2 in B, column 2 is marked in both, A is updated for 5 and B's part is written for 4. Tuples
// that hold a shared column, or mix 5 with 4, are not written here.
int dstore_binary_unshared(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                           int32_t mode) {
  InstructionData* d = model->instr;
  int32_t* col = d->chainColumn.items;
  const int32_t* next = d->chainNext.items;
  const int32_t headA = dstore_chain(d, slotA);
  const int32_t headB = dstore_chain(d, slotB);
  // Merges the two descending chains: the larger column cannot occur in the other chain any more,
  // so its side advances. The chains need separate nodes, as a node in both would be complemented
  // twice and end up unmarked.
  for (int32_t a = headA, b = headB; a >= 0 && b >= 0;) {
    if (col[a] == col[b]) {
      col[a] = ~col[a];
      col[b] = ~col[b];
      a = next[a];
      b = next[b];
    } else if (col[a] > col[b]) {
      a = next[a];
    } else {
      b = next[b];
    }
  }
  int rc = dstore_binary_const_right(model, slotA, SlotView(d, slotB).value(), opcode, mode);
  // This still finds A's original value, because the update before it changed only derivatives and
  // the state.
  if (rc == QVERR_OK) rc = dstore_binary_const_left(model, slotA, slotB, opcode, mode);
  // The marks are taken off on failure too, since later walks of these chains expect plain column
  // numbers.
  for (int32_t head : {headA, headB})
    for (int32_t n = head; n >= 0; n = next[n])
      if (col[n] < 0) col[n] = ~col[n];
  return rc;
}
