// Relaxers of NOT, IF, AND, OR, VAND and VOR: the truth of an operand (nonzero)
// is carried by binaries tied to its value with its bounds as big-M
// constants; magnitudes below DELTATOL count as zero, so points with
// 0 < |x| < DELTATOL may be cut off.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "convexr_rows.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "quorv.h"

namespace {

int32_t opcode_of(const ConvexrFrame* f) {
  const CodeBuffer* b = f->which == 0 ? &f->model->instr->objective : &f->model->instr->constraints;
  return b->words[f->pos];
}

double bound_limit(const QuorvModel* m) {
  return (1.0 + m->GOPPam->boxTol) * m->GOPPam->bndLim;
}

bool is_binary(const VariableTable* v, int32_t k) {
  return v->types[k] == 'B' && v->lower[k] == 0.0 && v->upper[k] == 1.0;
}

using Rows = ConvexrRows;

// Ties the truth binary t of x in [lo, hi] to x: t = 0 forces
// |x| <= delta, t = 1 forces x <= -delta (b3) or x >= delta (b4). The
// falsity is the binary `zero` (with zero + t = 1 written by the caller),
// or 1 - t when zero is -1.
int tie_truth(QuorvModel* m, int32_t x, double lo, double hi, int32_t t, int32_t zero) {
  const double delta = m->GOPPam->deltaTol;
  Rows r(m);
  int32_t b3 = -1, b4 = -1;
  r.binary(&b3).binary(&b4);
  auto falsity = [&]() -> Rows& {
    if (zero >= 0) return r.var(zero);
    return r.one().var(t).op(EP_MINUS);
  };
  r.var(b3).var(b4).op(EP_PLUS).var(t).op(EP_MINUS).end('E');
  r.var(x).var(b3).bound(lo).op(EP_MULTIPLY).op(EP_MINUS).number(delta).var(b4);
  falsity().op(EP_MINUS).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  r.var(x).var(b4).bound(hi).op(EP_MULTIPLY).op(EP_MINUS).number(delta).var(b3);
  falsity().op(EP_MINUS).op(EP_MULTIPLY).op(EP_PLUS).end('L');
  return r.status();
}

// y is a binary over [0, 1] whatever its evaluated range.
int binary_result(ConvexrFrame* f) {
  VariableTable* v = &f->model->instr->variables;
  if (f->found == 0 && f->z >= 0) {
    v->types[f->z] = 'B';
    v->lower[f->z] = 0.0;
    v->upper[f->z] = 1.0;
  }
  return QVERR_OK;
}

int not_rows(ConvexrFrame* f) {
  const ConvexrOperand& x = f->operand[0];
  const double B = bound_limit(f->model);
  if (!(std::fabs(x.lower) < B && std::fabs(x.upper) < B)) return QVERR_OK;
  // b2: x is nonzero, the negation of y.
  Rows r(f->model);
  int32_t b2 = -1;
  r.binary(&b2);
  r.var(f->z).var(b2).op(EP_PLUS).one().op(EP_MINUS).end('E');
  if (r.status() != QVERR_OK) return r.status();
  return tie_truth(f->model, x.var, x.lower, x.upper, b2, f->z);
}

bool is_and(int32_t code) { return code == EP_AND || code == EP_VAND; }

// Values the operands decide: a false operand of AND, a true one of OR,
// all operands decided, the one undecided binary operand, or one binary
// variable that every variable operand names.
int logic_decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const bool conj = is_and(opcode_of(f));
  const VariableTable* v = &f->model->instr->variables;
  const int32_t n = f->operandCount;
  int32_t t = 0, fl = 0, u = -1, common = -1;
  bool commonHolds = true;
  for (const ConvexrOperand& o : f->operand) {
    const bool isFalse = o.lower == 0.0 && o.upper == 0.0;
    const bool isTrue = o.lower > 0.0 || o.upper < 0.0;
    if (conj && isFalse) {
      *decided = 1;
      *operand = INSTR_NUM_ZERO;
      return QVERR_OK;
    }
    if (!conj && isTrue) {
      *decided = 1;
      *operand = INSTR_NUM_ONE;
      return QVERR_OK;
    }
    if (isTrue) ++t;
    else if (isFalse) ++fl;
    else if (o.var >= 0) u = o.var;
    if (o.isConst == 0 && o.var >= 0) {
      if (common < 0) common = o.var;
      else if (common != o.var) commonHolds = false;
    }
  }
  // The truth of a variable is the variable itself only for a binary.
  if (commonHolds && common >= 0 && is_binary(v, common)) {
    *decided = 2;
    *operand = common;
    return QVERR_OK;
  }
  const int32_t decidedAll = conj ? t : fl;
  const int32_t other = conj ? fl : t;
  if (other == 0 && decidedAll == n - 1 && u >= 0 && is_binary(v, u)) {
    *decided = 2;
    *operand = u;
  } else if (other == 0 && decidedAll == n && u < 0) {
    *decided = 1;
    *operand = conj ? INSTR_NUM_ONE : INSTR_NUM_ZERO;
  }
  return QVERR_OK;
}

int logic_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const bool conj = is_and(opcode_of(f));
  const double B = bound_limit(m);
  for (const ConvexrOperand& o : f->operand)
    if (!(std::fabs(o.lower) < B && std::fabs(o.upper) < B)) return QVERR_OK;
  std::vector<int32_t> w;
  Rows r(m);
  for (const ConvexrOperand& o : f->operand) {
    if (o.isConst != 0 || o.var < 0) continue;
    const double L = o.lower, U = o.upper;
    if (!(U <= L || (L <= 0.0 && 0.0 <= U))) continue;
    int32_t k = o.var;
    if (!is_binary(&m->instr->variables, k)) {
      // A new indicator of the operand's truth, tied to its value.
      r.binary(&k);
      if (r.status() != QVERR_OK) return r.status();
      const int rc = tie_truth(m, o.var, L, U, k, -1);
      if (rc != QVERR_OK) return rc;
    }
    w.push_back(k);
    r.var(f->z).var(k).op(EP_MINUS).end(conj ? 'L' : 'G');
  }
  if (w.empty()) return r.status();
  r.var(f->z);
  for (const int32_t k : w) r.var(k).op(EP_MINUS);
  if (conj && w.size() > 1) r.number(static_cast<double>(w.size() - 1)).op(EP_PLUS);
  r.end(conj ? 'G' : 'L');
  return r.status();
}

// Operand i of the frame pushed: its variable or its constant.
Rows& push_operand(Rows& r, const ConvexrFrame* f, int i) {
  const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
  return o.var >= 0 ? r.var(o.var) : r.bound(o.value);
}

// IF decided by its condition's range, or by its values: IF(b, 1, 0) is b
// and IF(b, 0, 1) is 1 - b for a binary b, IF(c, x, x) is x.
int if_decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  QuorvModel* m = f->model;
  const ConvexrOperand& c = f->operand[0];
  const ConvexrOperand& a = f->operand[1];
  const ConvexrOperand& b = f->operand[2];
  auto take = [&](const ConvexrOperand& o) -> int {
    if (o.var >= 0) {
      *decided = 2;
      *operand = o.var;
      return QVERR_OK;
    }
    *decided = 1;
    return linearz_number_operand(&m->instr->numbers, o.value, operand);
  };
  if (c.lower == 0.0 && c.upper == 0.0) return take(b);
  if (c.lower > 0.0 || c.upper < 0.0) return take(a);
  // A condition that the binder made a number (a range narrower than its
  // tolerance) picks its branch by that number.
  if (c.var < 0) return take(c.value != 0.0 ? a : b);
  const VariableTable* v = &m->instr->variables;
  const bool one_a = a.lower == 1.0 && a.upper == 1.0, zero_a = a.lower == 0.0 && a.upper == 0.0;
  const bool one_b = b.lower == 1.0 && b.upper == 1.0, zero_b = b.lower == 0.0 && b.upper == 0.0;
  if (v->types[c.var] == 'B' && one_a && zero_b) {
    *decided = 2;
    *operand = c.var;
    return QVERR_OK;
  }
  if (v->types[c.var] == 'B' && zero_a && one_b) {
    Rows r(m);
    int32_t z = -1;
    r.binary(&z);
    if (r.status() != QVERR_OK) return r.status();
    m->instr->variables.start[z] = 0.0;
    r.one().var(c.var).op(EP_MINUS).var(z).op(EP_MINUS).end('E');
    if (r.status() != QVERR_OK) return r.status();
    *decided = 2;
    *operand = z;
    return QVERR_OK;
  }
  if (a.isConst == 0 && b.isConst == 0 && a.var >= 0 && a.var == b.var) return take(a);
  return QVERR_OK;
}

// The value of IF is whole when both branches are.
int if_integer_result(ConvexrFrame* f) {
  if (f->found != 0 || f->z < 0) return QVERR_OK;
  VariableTable* v = &f->model->instr->variables;
  auto whole = [&](const ConvexrOperand& o) {
    if (o.var >= 0) return v->types[o.var] == 'B' || v->types[o.var] == 'I';
    double ip = 0.0;
    return std::modf(o.value, &ip) == 0.0;
  };
  if (!whole(f->operand[1]) || !whole(f->operand[2])) return QVERR_OK;
  if (v->types[f->z] == 'B' || v->types[f->z] == 'I') return QVERR_OK;
  v->types[f->z] = (v->lower[f->z] == 0.0 && v->upper[f->z] == 1.0) ? 'B' : 'I';
  return QVERR_OK;
}

// y = zT + zF: zT is the then-value while the condition is true (bT), else
// 0; zF the else-value while it is false (bF), else 0.
int if_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const ConvexrOperand& c = f->operand[0];
  const ConvexrOperand& a = f->operand[1];
  const ConvexrOperand& b = f->operand[2];
  const double B = bound_limit(m);
  constexpr double kValueLimit = 1e29;
  if (!(std::fabs(c.lower) < B && std::fabs(c.upper) < B)) return QVERR_OK;
  for (const double x : {a.lower, a.upper, b.lower, b.upper})
    if (!(std::fabs(x) < kValueLimit)) return QVERR_OK;
  const bool binaryCondition = is_binary(&m->instr->variables, c.var);
  Rows r(m);
  int32_t bT = c.var, bF = -1, zT = -1, zF = -1;
  if (!binaryCondition) r.binary(&bT);
  r.binary(&bF);
  const double Ma = std::max(std::fabs(a.lower), std::fabs(a.upper));
  const double Mb = std::max(std::fabs(b.lower), std::fabs(b.upper));
  if (r.status() != QVERR_OK) return r.status();
  int rc = linearz_add_aux_var(&m->instr->variables, -Ma, Ma, 'C', &zT);
  if (rc == QVERR_OK) rc = linearz_add_aux_var(&m->instr->variables, -Mb, Mb, 'C', &zF);
  if (rc != QVERR_OK) return rc;
  r.var(bT).var(bF).op(EP_PLUS).one().op(EP_MINUS).end('E');
  r.var(f->z).var(zT).op(EP_MINUS).var(zF).op(EP_MINUS).end('E');
  if (r.status() != QVERR_OK) return r.status();
  if (!binaryCondition) {
    rc = tie_truth(m, c.var, c.lower, c.upper, bT, bF);
    if (rc != QVERR_OK) return rc;
  }
  // zT against a and bT, zF against b and bF.
  const struct {
    int32_t z, on, off, value;
    double lo, hi;
  } parts[] = {{zT, bT, bF, 1, a.lower, a.upper}, {zF, bF, bT, 2, b.lower, b.upper}};
  for (const auto& p : parts) {
    r.var(p.z).var(p.off).bound(p.hi).op(EP_MULTIPLY).op(EP_PLUS);
    push_operand(r, f, p.value).op(EP_MINUS).end('G');
    r.var(p.z).var(p.off).bound(p.lo).op(EP_MULTIPLY).op(EP_PLUS);
    push_operand(r, f, p.value).op(EP_MINUS).end('L');
    r.var(p.z).var(p.on).bound(p.hi).op(EP_MULTIPLY).op(EP_MINUS).end('L');
    r.var(p.z).var(p.on).bound(p.lo).op(EP_MULTIPLY).op(EP_MINUS).end('G');
  }
  return r.status();
}

}  // namespace

int convexr_relax_not(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'B', binary_result, not_rows);
}

int convexr_relax_logic(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                        WorkStack* stack, int32_t* top, int32_t mode) {
  const CodeBuffer* b = which == 0 ? &m->instr->objective : &m->instr->constraints;
  const int32_t code = b->words[pos];
  const int32_t n = (code == EP_VAND || code == EP_VOR) ? b->words[pos + 1] : 2;
  if (n < 1) return QVERR_INSTRUCT_SYNTAX;
  return convexr_run_frame(m, which, row, pos, stack, top, mode, n, 'B', binary_result,
                           logic_rows, logic_decide);
}

int convexr_relax_if(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                     int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 3, 'C', if_integer_result,
                           if_rows, if_decide);
}
