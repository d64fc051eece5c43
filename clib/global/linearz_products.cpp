// Linearizers of products and powers: powers of binaries, products whose
// sign alone a row prescribes, the ordering of a chain of factors, and
// products with a binary factor.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "linearz_emit.h"
#include "linearz_expr.h"

namespace {

// words[from, to) is one push of `opcode`, possibly followed by EP_NO_OP.
bool lone(const int32_t* w, int32_t from, int32_t to, int32_t opcode) {
  if (to - from < 2 || w[from] != opcode) return false;
  for (int32_t i = from + 2; i < to; ++i)
    if (w[i] != EP_NO_OP) return false;
  return true;
}

bool lone_binary(const LinearzOp& o, int32_t from, int32_t to) {
  return lone(o.row->words, from, to, EP_PUSH_VAR) && o.vars->types[o.row->words[from + 1]] == 'B';
}

bool holds_variable(const int32_t* w, int32_t from, int32_t to) {
  for (int32_t p = from; p < to; p += linearz_instruction_size(w, p))
    if (w[p] == EP_PUSH_VAR) return true;
  return false;
}

bool is_zero_push(const LinearzOp& o, int32_t p) {
  return o.row->words[p] == EP_PUSH_NUM &&
         linearz_operand_value(o.numbers, o.reserved, o.row->words[p + 1]) == 0.0;
}

// True when variable v is pushed by no row of either buffer but `row` of
// the constraints.
bool used_only_in(const QuorvModel* model, int32_t v, int32_t row) {
  const InstructionData* d = model->instr;
  for (int list = 0; list < 2; ++list) {
    const CodeBuffer* b = list == 0 ? &d->objective : &d->constraints;
    for (int32_t r = 0; r < b->rowCount; ++r) {
      if (list == 1 && r == row) continue;
      for (int32_t p = b->start[r]; p < b->end[r]; p += linearz_instruction_size(b->words, p))
        if (b->words[p] == EP_PUSH_VAR && b->words[p + 1] == v) return false;
    }
  }
  return true;
}

// Replaces the product at o.at (operands from s1) by a push of k.
void replace_by(const LinearzOp& o, int32_t s1, int32_t k) {
  o.row->words[s1] = EP_PUSH_VAR;
  o.row->words[s1 + 1] = k;
  linearz_list_fill_zeros(o.row, s1 + 2, o.at + 1);
}

}  // namespace

int linearz_linearize_power(const LinearzOp& o) {
  const int32_t t = *o.top;
  const int32_t s1 = o.stack->values[t - 1];
  const int32_t s2 = o.stack->values[t];
  const int32_t* w = o.row->words;
  if (lone_binary(o, s1, s2) && lone(w, s2, o.at, EP_PUSH_NUM) &&
      linearz_operand_value(o.numbers, o.reserved, w[s2 + 1]) > 0.0)
    linearz_list_fill_zeros(o.row, s1 + 2, o.at + 1);  // b^p = b
  return QVERR_OK;
}

int linearz_linearize_product_sign(QuorvModel* model, int32_t r, const LinearzOp& o) {
  const CodeBuffer* b = o.cons;
  const int32_t st = b->start[r];
  const int32_t en = b->end[r];
  const int32_t f = o.at;
  const int32_t* w = o.row->words;
  if (f != st + 4 || w[st] != EP_PUSH_VAR || w[st + 2] != EP_PUSH_VAR) return QVERR_OK;
  const int32_t x = w[st + 1];
  const int32_t y = w[st + 3];
  const VariableTable* v = o.vars;
  char K = 0;
  if (en == f + 1) {
    // The whole row is x y: its own kind says what the product must be
    // (x = 0 or y = 0 for 'E', one sign for 'G', opposite signs for 'L').
    const char kind = b->kind[r];
    if (kind == 'E' || kind == 'G' || kind == 'L') K = kind;
  } else if ((en == f + 8 || en == f + 9) && b->kind[r] == 'E' && is_zero_push(o, f + 1) &&
             w[f + 3] == EP_MINUS && w[f + 4] == EP_NEGATE) {
    // w - x y = 0 or x y + w = 0: the product's sign follows w's. The value
    // can be given up only where w is free of every other row and its far
    // side is open; otherwise the product stays.
    int32_t slack = -1;
    bool plus = false;
    if (en == f + 8 && w[f + 5] == EP_PUSH_VAR && w[f + 7] == EP_PLUS) {
      slack = w[f + 6];
      plus = true;
    } else if (en == f + 9 && w[f + 5] == EP_NEGATE && w[f + 6] == EP_PUSH_VAR &&
               w[f + 8] == EP_PLUS) {
      slack = w[f + 7];
    }
    if (slack >= 0 && slack != x && slack != y && used_only_in(model, slack, r)) {
      const double lo = v->lower[slack];
      const double up = v->upper[slack];
      if (plus && lo == 0.0 && up == 0.0)
        K = 'E';
      else if (lo >= 0.0 && up >= MODEL_NUMBER_INFINITY)
        K = plus ? 'G' : 'L';
    }
  }
  if (K == 0) return QVERR_OK;
  LinearzEmit e(o);
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t z = 0, b1 = 0, b2 = 0;
  e.variable(-M, M, 'C', &z);
  e.binary(&b1);
  e.binary(&b2);
  struct Bound {
    int32_t factor, binary;
    bool minus;
    char kind;
  };
  const Bound rowsE[4] = {{x, b1, true, 'L'}, {x, b1, false, 'G'}, {y, b2, true, 'L'}, {y, b2, false, 'G'}};
  const Bound rowsG[4] = {{x, b1, true, 'L'}, {y, b1, true, 'L'}, {x, b2, false, 'G'}, {y, b2, false, 'G'}};
  const Bound rowsL[4] = {{x, b1, true, 'L'}, {y, b1, false, 'G'}, {y, b2, true, 'L'}, {x, b2, false, 'G'}};
  const Bound* rows = K == 'E' ? rowsE : (K == 'G' ? rowsG : rowsL);
  for (int i = 0; i < 4; ++i)
    e.var(rows[i].factor).bigm().var(rows[i].binary).op(EP_MULTIPLY)
        .op(rows[i].minus ? EP_MINUS : EP_PLUS).close(rows[i].kind);
  e.var(b1).var(b2).op(EP_PLUS).one().op(EP_MINUS).close('E');
  if (e.status() != QVERR_OK) return e.finish(z, 2);
  replace_by(o, st, z);
  return QVERR_OK;
}

int linearz_order_product_factors(const LinearzOp& o) {
  const int32_t t = *o.top;
  const int32_t s1 = o.stack->values[t - 1];
  const int32_t s2 = o.stack->values[t];
  int32_t* w = o.row->words;
  const int32_t f = o.at;
  auto push_at = [&](int32_t p) { return w[p] == EP_PUSH_VAR || w[p] == EP_PUSH_NUM; };
  if (s2 != s1 + 2 || f != s2 + 2 || !push_at(s1) || !push_at(s2)) return QVERR_OK;
  if (f + 3 >= o.row->wordCount || !push_at(f + 1) || w[f + 3] != EP_MULTIPLY) return QVERR_OK;
  std::vector<int32_t> slots = {s1, s2};
  for (int32_t p = f + 1; p + 2 < o.row->wordCount && push_at(p) && w[p + 2] == EP_MULTIPLY; p += 3)
    slots.push_back(p);
  auto number = [&](size_t i) { return w[slots[i]] == EP_PUSH_NUM; };
  auto binary = [&](size_t i) {
    return w[slots[i]] == EP_PUSH_VAR && o.vars->types[w[slots[i] + 1]] == 'B';
  };
  auto swap = [&](size_t i, size_t j) {
    std::swap(w[slots[i]], w[slots[j]]);
    std::swap(w[slots[i] + 1], w[slots[j] + 1]);
  };
  constexpr size_t kNone = static_cast<size_t>(-1);
  // Numbers last.
  if (number(0) && !number(1)) swap(0, 1);
  size_t c = number(0) ? 0 : (number(1) ? 1 : kNone);
  for (size_t i = 2; i < slots.size(); ++i) {
    if (number(i)) {
      if (c == kNone) c = i;
    } else if (c != kNone) {
      swap(i, c);
      ++c;
    }
  }
  // Binaries after the other variables, before the numbers.
  if (binary(0) && !binary(1) && !number(1)) swap(0, 1);
  if (c != kNone) {
    size_t b = binary(0) ? 0 : (binary(1) ? 1 : kNone);
    for (size_t i = 2; i < slots.size() && i < c; ++i) {
      if (binary(i)) {
        if (b == kNone) b = i;
      } else if (b != kNone) {
        swap(i, b);
        ++b;
      }
    }
  }
  if (o.stack->companion != nullptr) {
    o.stack->companion[t - 1] = w[s1] == EP_PUSH_VAR ? 1 : 0;
    o.stack->companion[t] = w[s2] == EP_PUSH_VAR ? 1 : 0;
  }
  return QVERR_OK;
}

int linearz_linearize_multiply(const LinearzOp& o) {
  const int32_t t = *o.top;
  const int32_t s1 = o.stack->values[t - 1];
  const int32_t s2 = o.stack->values[t];
  const int32_t f = o.at;
  const int32_t* w = o.row->words;
  if (lone(w, s1, s2, EP_PUSH_NUM) || lone(w, s2, f, EP_PUSH_NUM)) return QVERR_OK;
  if (!holds_variable(w, s1, s2) || !holds_variable(w, s2, f)) return QVERR_OK;
  const bool leftBinary = lone_binary(o, s1, s2);
  const bool rightBinary = lone_binary(o, s2, f);
  if (!leftBinary && !rightBinary) return QVERR_OK;
  // B the binary operand (stack index), A the other one.
  const int32_t B = leftBinary ? t - 1 : t;
  const int32_t A = leftBinary ? t : t - 1;
  LinearzEmit e(o);
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t W = 0;
  if (leftBinary && rightBinary) {
    e.binary(&W);
  } else {
    double lo = -M;
    double up = M;
    const int32_t as = o.stack->values[A];
    const int32_t ae = A < t ? o.stack->values[A + 1] : f;
    const int32_t bs = o.stack->values[B];
    const int32_t be = B < t ? o.stack->values[B + 1] : f;
    if (ae - as == 2 && be - bs == 2 && w[as] == EP_PUSH_VAR) {
      const int32_t v = w[as + 1];
      lo = std::min(0.0, std::max(-M, o.vars->lower[v]));
      up = std::max(0.0, std::min(M, o.vars->upper[v]));
    }
    e.variable(lo, up, 'C', &W);
  }
  // W = A when B = 1, W = 0 when B = 0 (|A| <= M).
  e.var(W).operand(A).op(EP_MINUS).bigm().operand(B).op(EP_MULTIPLY).op(EP_PLUS).bigm()
      .op(EP_MINUS).close('L');
  e.var(W).operand(A).op(EP_MINUS).bigm().operand(B).op(EP_MULTIPLY).op(EP_MINUS).bigm()
      .op(EP_PLUS).close('G');
  e.var(W).bigm().operand(B).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(W).bigm().operand(B).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  if (e.status() != QVERR_OK) return e.finish(W, 2);
  replace_by(o, s1, W);
  return QVERR_OK;
}
