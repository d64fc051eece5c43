// Nonlinear forward and backward propagation over the defining rows of the
// atomic model: the objective cut, the linear-term steps (the forward step
// of a defining row is the step on its defined variable's coefficient -1),
// the backward steps through the inverse interval operations, the
// auxiliary chains and the integer rounding, in passes until no width
// shrinks by more than 0.01 %.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_init.h"
#include "clib/nlp/backprop.h"
#include "clib/nlp/interval.h"
#include "clib/global/linearz_compact.h"
#include "quorv.h"

using namespace consprop;

namespace {

// How the backward step treats a top operator.
enum class Kind {
  kNone,         // no backward step
  kUnsupported,  // 2065
  kUnary,        // one variable operand
  kDomain,       // one variable operand, defined only from 0 on
  kBinary,       // two variable operands
  kRoundOnly,    // two variable operands, only rounded
  kPower,
  kCompare,      // two operands, variables or numbers
  kLoose,        // two operands, pushed with the relaxed mark
  kIf,
  kCounted,
};

using Unary = int (*)(double, double, double*, double*);
using Binary = int (*)(double, double, double*, double*, double*, double*);
using Counted = int (*)(double, double, int32_t, double*, double*);

int no_narrowing(double, double, double*, double*) { return 0; }

struct OpInfo {
  Kind kind = Kind::kUnsupported;
  Unary unary = nullptr;
  Binary binary = nullptr;
  Counted counted = nullptr;
  // Whether the operator is undefined somewhere on the real line (its
  // kernel may then cut away operand values where it has no value).
  bool partial = false;
};

OpInfo op_info(int32_t op) {
  OpInfo i;
  const auto un = [&](Unary f, bool partial = false) {
    i.kind = Kind::kUnary;
    i.unary = f;
    i.partial = partial;
  };
  const auto dom = [&](Unary f) {
    i.kind = Kind::kDomain;
    i.unary = f;
    i.partial = true;
  };
  const auto bin = [&](Kind k, Binary f, bool partial = false) {
    i.kind = k;
    i.binary = f;
    i.partial = partial;
  };
  switch (op) {
    case EP_ABS: un(opm_backprop_abs); break;
    case EP_SIGN: un(opm_backprop_sign); break;
    case EP_SQR: un(opm_backprop_sqr); break;
    case EP_EXP: un(opm_backprop_exp); break;
    case EP_FLOOR: un(opm_backprop_floor); break;
    case EP_INT: un(opm_backprop_int); break;
    case EP_NOT: un(opm_backprop_not); break;
    case EP_SIN: un(opm_backprop_sin); break;
    case EP_COS: un(opm_backprop_cos); break;
    case EP_TAN: un(opm_backprop_tan, true); break;
    case EP_ASIN: un(opm_backprop_asin, true); break;
    case EP_ACOS: un(opm_backprop_acos, true); break;
    case EP_ATAN: un(opm_backprop_atan); break;
    case EP_SINH: un(opm_backprop_sinh); break;
    case EP_COSH: un(opm_backprop_cosh); break;
    case EP_TANH: un(opm_backprop_tanh); break;
    case EP_ASINH: un(opm_backprop_asinh); break;
    case EP_ACOSH: un(opm_backprop_acosh, true); break;
    case EP_ATANH: un(opm_backprop_atanh, true); break;
    case EP_PSN: un(opm_backprop_psn); break;
    case EP_PSL: un(opm_backprop_psl); break;
    case EP_NORMDENS: un(opm_backprop_normdens); break;
    case EP_NORMSINV: un(opm_backprop_normsinv, true); break;
    case EP_SQRT: dom(opm_backprop_sqrt); break;
    case EP_LOG: dom(opm_backprop_log); break;
    case EP_LN: dom(opm_backprop_ln); break;
    case EP_LOGX: dom(opm_backprop_logx); break;
    case EP_LNX: dom(opm_backprop_lnx); break;
    case EP_LGM: dom(no_narrowing); break;
    case EP_MULTIPLY: bin(Kind::kBinary, opm_backprop_multiply); break;
    case EP_DIVIDE: bin(Kind::kBinary, opm_backprop_divide, true); break;
    case EP_ATAN2: bin(Kind::kBinary, opm_backprop_atan2, true); break;
    case EP_LOGB: bin(Kind::kBinary, opm_backprop_logb, true); break;
    case EP_PLUS:
    case EP_MINUS:
    case EP_TRUNC: i.kind = Kind::kRoundOnly; break;
    case EP_POWER: i.kind = Kind::kPower; break;
    case EP_EQUAL: bin(Kind::kCompare, opm_backprop_equal); break;
    case EP_NOT_EQUAL: bin(Kind::kCompare, opm_backprop_not_equal); break;
    case EP_LTOREQ: bin(Kind::kCompare, opm_backprop_ltoreq); break;
    case EP_GTOREQ: bin(Kind::kCompare, opm_backprop_gtoreq); break;
    case EP_LTHAN: bin(Kind::kCompare, opm_backprop_lthan); break;
    case EP_GTHAN: bin(Kind::kCompare, opm_backprop_gthan); break;
    case EP_AND: bin(Kind::kCompare, opm_backprop_and); break;
    case EP_OR: bin(Kind::kCompare, opm_backprop_or); break;
    case EP_MOD: bin(Kind::kLoose, opm_backprop_mod, true); break;
    case EP_WRAP: bin(Kind::kLoose, opm_backprop_wrap, true); break;
    case EP_FPA: bin(Kind::kLoose, opm_backprop_fpa, true); break;
    case EP_FPL: bin(Kind::kLoose, opm_backprop_fpl, true); break;
    case EP_PEL: bin(Kind::kLoose, opm_backprop_pel, true); break;
    case EP_PEB: bin(Kind::kLoose, opm_backprop_peb, true); break;
    case EP_PPS: bin(Kind::kLoose, opm_backprop_pps, true); break;
    case EP_IF: i.kind = Kind::kIf; break;
    case EP_MIN: i.kind = Kind::kCounted; i.counted = opm_backprop_min; break;
    case EP_MAX: i.kind = Kind::kCounted; i.counted = opm_backprop_max; break;
    case EP_VAND: i.kind = Kind::kCounted; i.counted = opm_backprop_vand; break;
    case EP_VOR: i.kind = Kind::kCounted; i.counted = opm_backprop_vor; break;
    case EP_NO_OP: case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_PI:
    case EP_FALSE: case EP_TRUE: case EP_PPL: case EP_PTD: case EP_PCX: case EP_PBN:
    case EP_PFS: case EP_PFD: case EP_PHG: case EP_RAND: case EP_USER: case EP_SUM:
    case EP_AVG: case EP_NPV: case EP_PUSH_NUM: case EP_PUSH_VAR: case EP_NORMINV:
    case EP_TRIAINV: case EP_EXPOINV: case EP_UNIFINV: case EP_MULTINV: case EP_USRCOD:
      i.kind = Kind::kNone;
      break;
    default: i.kind = Kind::kUnsupported; break;
  }
  return i;
}

// Whether the shape of the row fits the operator's kind.
bool shape_fits(Kind kind, const DefRowShape& s) {
  if (!s.ok) return false;
  const auto vars = [&]() {
    return std::all_of(s.operands.begin(), s.operands.end(),
                       [](const Operand& o) { return o.var >= 0; });
  };
  switch (kind) {
    case Kind::kUnary:
    case Kind::kDomain: return !s.counted && s.words == 6 && vars();
    case Kind::kBinary:
    case Kind::kRoundOnly: return !s.counted && s.words == 8 && vars();
    case Kind::kPower:
    case Kind::kCompare:
    case Kind::kLoose: return !s.counted && s.words == 8;
    case Kind::kIf: return !s.counted && s.words == 10 && s.operands[0].var >= 0;
    case Kind::kCounted: return s.counted && !s.operands.empty();
    default: return false;
  }
}

void push(ConspropStack* stack, int32_t v, bool relaxed) {
  if (stack != nullptr) stack->push_back(relaxed ? -(v + 1) : v + 1);
}

// The domain rule of an operator defined from 0 on: the kernel narrows
// [l, u] of the operand by [zl, zu]. 3 for an empty interval.
int domain_rule(Unary kernel, bool relaxed, double zl, double zu, double* l, double* u) {
  if (!relaxed) {
    if (*l < 0) *l = 0;
    return kernel(zl, zu, l, u);
  }
  if (*u < 0) return 0;
  if (*l < 0) {
    double a = 0.0;
    double t = *u;
    if (kernel(zl, zu, &a, &t) != 0) return EMPTY_INTERVAL;
    if (*l > t) return EMPTY_INTERVAL;
    *u = std::min(*u, t);
    return 0;
  }
  return kernel(zl, zu, l, u);
}

}  // namespace

int consprop_backward_step(QuorvModel* model, int32_t markedRow, int32_t nbox,
                           ConspropStack* stack, int32_t* infeasible) {
  const bool relaxed = markedRow < 0;
  const int32_t r = std::abs(markedRow) - 1;
  DefRowShape s;
  if (r < 0 || !row_shape(model, r, &s)) return QVERR_OK;
  if (s.op == 0 || s.op == EP_PI) return QVERR_OK;
  if (s.op < 1001) return QVERR_INSTRUCT_SYNTAX;
  const OpInfo info = op_info(s.op);
  if (info.kind == Kind::kUnsupported) return QVERR_INSTRUCT_SYNTAX;
  if (info.kind == Kind::kNone || !shape_fits(info.kind, s)) return QVERR_OK;

  VariableTable& v = model->instr->variables;
  const Tols tol = tolerances(model);
  // A result bound at the library's infinity is open: the auxiliary may
  // take values past 1e30 (exp(80 - x) at x = 0 is 5.5e34), so the inverse
  // operations read it as the largest magnitude the propagation keeps,
  // never as the finite 1e30 (ln 1e30 = 69 would cut x < 10.9 away).
  const double zl = v.lower[s.k] <= -MODEL_NUMBER_INFINITY ? -kCap : v.lower[s.k];
  const double zu = v.upper[s.k] >= MODEL_NUMBER_INFINITY ? kCap : v.upper[s.k];
  const size_t count = s.operands.size();
  std::vector<double> lo(count), up(count);
  for (size_t i = 0; i < count; ++i) {
    const Operand& o = s.operands[i];
    lo[i] = o.var >= 0 ? v.lower[o.var] : o.value;
    up[i] = o.var >= 0 ? v.upper[o.var] : o.value;
  }
  // The operands that are auxiliaries are revisited: the branches of a
  // condition and the operands of the loosely inverted operators with the
  // relaxed mark, the rest with the row's own.
  for (size_t i = 0; i < count; ++i) {
    const int32_t x = s.operands[i].var;
    if (x < nbox) continue;
    const bool loose = info.kind == Kind::kLoose || (info.kind == Kind::kIf && i > 0);
    push(stack, x, relaxed || loose);
  }
  // In the relaxed mark a value is needed only where the operator is
  // defined, so a kernel that would cut the operand down to the domain of
  // a partial operator is not run.
  int rc = 0;
  switch (info.kind) {
    case Kind::kUnary:
      if (!(relaxed && info.partial)) rc = info.unary(zl, zu, &lo[0], &up[0]);
      break;
    case Kind::kDomain: rc = domain_rule(info.unary, relaxed, zl, zu, &lo[0], &up[0]); break;
    case Kind::kBinary:
    case Kind::kCompare:
    case Kind::kLoose:
      if (!(relaxed && info.partial && info.kind == Kind::kBinary))
        rc = info.binary(zl, zu, &lo[0], &up[0], &lo[1], &up[1]);
      break;
    case Kind::kRoundOnly: break;
    case Kind::kPower: {
      const Operand& a = s.operands[0];
      const Operand& b = s.operands[1];
      if (a.var >= 0 && b.var < 0) {
        const double c = b.value;
        if (c != std::trunc(c)) {
          // Not an integer exponent: the base is defined from 0 on.
          if (!relaxed) {
            if (lo[0] < 0) lo[0] = 0;
            rc = opm_backprop_power_const_exp(zl, zu, &lo[0], &up[0], c);
          } else if (up[0] >= 0) {
            if (lo[0] < 0) {
              double l = 0.0;
              double t = up[0];
              rc = opm_backprop_power_const_exp(zl, zu, &l, &t, c);
              if (rc == 0 && lo[0] > t) rc = EMPTY_INTERVAL;
              if (rc == 0) up[0] = std::min(up[0], t);
            } else {
              rc = opm_backprop_power_const_exp(zl, zu, &lo[0], &up[0], c);
            }
          }
        } else if (!(relaxed && c < 0)) {
          rc = opm_backprop_power_const_exp(zl, zu, &lo[0], &up[0], c);
        }
      } else if (a.var < 0 && b.var >= 0) {
        rc = opm_backprop_power_const_base(zl, zu, a.value, &lo[1], &up[1]);
      }
      break;
    }
    case Kind::kIf: {
      const char type = v.types[s.operands[0].var];
      rc = opm_backprop_if(&tol.delta, zl, zu, type, &lo[0], &up[0], &lo[1], &up[1], &lo[2],
                           &up[2]);
      break;
    }
    case Kind::kCounted:
      rc = info.counted(zl, zu, static_cast<int32_t>(count), lo.data(), up.data());
      break;
    default: break;
  }
  if (rc == EMPTY_INTERVAL) {
    if (infeasible != nullptr) *infeasible = 1;
    return QVERR_OK;
  }
  if (rc != 0) return rc;
  for (size_t i = 0; i < count; ++i) {
    const Operand& o = s.operands[i];
    if (o.var < 0) {
      if (info.kind == Kind::kCounted) {
        const double slack = tol.flt * std::max(1.0, std::fabs(o.value));
        if (o.value < lo[i] - slack || o.value > up[i] + slack) {
          if (infeasible != nullptr) *infeasible = 1;
          return QVERR_OK;
        }
      }
      continue;
    }
    // Kernels only narrow; the old bounds hold whatever they return.
    open_past_infinity(v.lower[o.var], v.upper[o.var], &lo[i], &up[i]);
    double l = std::max(lo[i], v.lower[o.var]);
    double u = std::min(up[i], v.upper[o.var]);
    if (!repair_crossing(&l, &u, tol.flt) ||
        gopbbman_round_int_bounds(l, u, &l, &u, v.types[o.var]) == EMPTY_INTERVAL) {
      if (infeasible != nullptr) *infeasible = 1;
      return QVERR_OK;
    }
    v.lower[o.var] = l;
    v.upper[o.var] = u;
  }
  return QVERR_OK;
}

int consprop_tighten_linear_term(QuorvModel* model, int32_t row, int32_t column, double a,
                                 int32_t* infeasible) {
  const Tols tol = tolerances(model);
  if (std::fabs(a) <= tol.coef) return QVERR_OK;
  VariableTable& v = model->instr->variables;
  double rlo = 0.0;
  double rhi = 0.0;
  const int rc =
      range_without(model, 1, row, column, v.start, v.lower, v.upper, &rlo, &rhi);
  if (rc == EMPTY_INTERVAL) {
    if (infeasible != nullptr) *infeasible = 1;
    return QVERR_OK;
  }
  if (rc != QVERR_OK) return QVERR_OK;
  double lo = v.lower[column];
  double hi = v.upper[column];
  row_bounds(model->instr->constraints.kind[row], a, rlo, rhi, &lo, &hi);
  open_past_infinity(v.lower[column], v.upper[column], &lo, &hi);
  const bool uncrossed = repair_crossing(&lo, &hi, tol.flt);
  if (!uncrossed || gopbbman_round_int_bounds(lo, hi, &lo, &hi, v.types[column]) ==
                        EMPTY_INTERVAL) {
    if (infeasible != nullptr) *infeasible = 1;
    return QVERR_OK;
  }
  v.lower[column] = lo;
  v.upper[column] = hi;
  return QVERR_OK;
}


int consprop_propagate_aux_chain(QuorvModel* model, const int32_t* defRow,
                                 const int8_t* relaxedRows, ConspropStack* stack, int32_t nbox,
                                 int32_t variable, int32_t* infeasible,
                                 const consprop::RowIndex* rows) {
  VariableTable& v = model->instr->variables;
  const CodeBuffer& c = model->instr->constraints;
  const Tols tol = tolerances(model);
  stack->clear();
  push(stack, variable, false);
  // Definitions form a directed acyclic graph, so the chain ends; the cap
  // keeps a graph with many shared operands from walking every path.
  int64_t budget = 64 * static_cast<int64_t>(std::max(v.count, 1)) + 1024;
  RowIndex built;
  if (rows == nullptr) {
    built = row_index(model);
    rows = &built;
  }
  while (!stack->empty() && budget-- > 0) {
    const int32_t e = stack->back();
    stack->pop_back();
    const int32_t x = std::abs(e) - 1;
    const int32_t r = defRow[x];
    if (r < 0 || row_flags(c, r) & kFlagNoProp) continue;
    if (gopbbman_scaled_diff(2, v.upper[x], v.lower[x], tol.flt) <= tol.box) continue;
    const bool relaxed = e < 0 || (relaxedRows != nullptr && relaxedRows[r] != 0);
    for (int32_t p = rows->rowStart[static_cast<size_t>(r)];
         p < rows->rowStart[static_cast<size_t>(r) + 1]; ++p) {
      const int32_t col = rows->column[static_cast<size_t>(p)];
      const double a =
          model->aValues != nullptr ? model->aValues[rows->entry[static_cast<size_t>(p)]] : 0.0;
      if (a == 0.0) {
        const int rc = consprop_backward_step(model, relaxed ? -(r + 1) : r + 1, nbox, stack,
                                              infeasible);
        if (infeasible != nullptr && *infeasible) return QVERR_OK;
        if (rc == QVERR_NO_MEMORY) return rc;
        if (rc == QVERR_OK) break;
        continue;
      }
      consprop_tighten_linear_term(model, r, col, a, infeasible);
      if (infeasible != nullptr && *infeasible) return QVERR_OK;
      if (col >= nbox && col != x) push(stack, col, relaxed);
    }
  }
  stack->clear();
  return QVERR_OK;
}

namespace {

// Whether a model's lists hold a condition, or held one that the load
// rewrote into linear rows. A branch is evaluated only where it is taken,
// so an operand may lie outside the domain of an operator in a branch; the
// defining rows of such models take the relaxed mark: no operand is cut
// down to an operator's domain.
bool has_condition(const QuorvModel* m) {
  if (m == nullptr || m->instr == nullptr) return false;
  if (m->lnzRowsAdded > 0 || m->lnzColsAdded > 0) return true;
  for (const CodeBuffer* b : {&m->instr->objective, &m->instr->constraints})
    for (int32_t r = 0; r < b->rowCount; ++r)
      for (int32_t ip = b->start[r]; ip < b->end[r];) {
        const int32_t size = linearz_instruction_words(b->words, ip, b->end[r]);
        if (size <= 0) break;
        if (b->words[ip] == EP_IF) return true;
        ip += size;
      }
  return false;
}

struct Pass {
  QuorvModel* m;
  QuorvModel* source;
  GopBoxStore* box;
  int32_t nbox;
  double sense;
  double cut;
  Tols tol;
  Timestamp start;
  int32_t* infeasible;
  std::vector<int32_t> defRow;
  std::vector<int8_t> relaxed;
  ConspropStack stack;
  RowIndex rows;
};

void empty(Pass* p) { *p->infeasible = 1; }

// A pass's objective cut on every variable the objective
// prices. 0 or 2023/2001.
int objective_cut(Pass* p) {
  QuorvModel* m = p->m;
  VariableTable& v = m->instr->variables;
  const int32_t cols = std::min(m->numCols, v.count);
  for (int32_t j = 0; j < cols && m->objCoef != nullptr; ++j) {
    const double c = m->objCoef[j];
    if (std::fabs(c) <= p->tol.coef) continue;
    if (progress(p->source, p->start) != QVERR_OK) return QVERR_INTERRUPT;
    double alo = 0.0;
    double ahi = 0.0;
    const int rc = range_without(m, 0, 0, j, v.start, v.lower, v.upper, &alo, &ahi);
    if (rc == EMPTY_INTERVAL) {
      empty(p);
      return QVERR_OK;
    }
    if (rc != QVERR_OK) continue;
    alo -= p->cut;
    ahi -= p->cut;
    double lo = v.lower[j];
    double hi = v.upper[j];
    objective_bounds(p->sense, c, alo, ahi, &lo, &hi);
    if (!repair_crossing(&lo, &hi, p->tol.flt) ||
        gopbbman_round_int_bounds(lo, hi, &lo, &hi, v.types[j]) == EMPTY_INTERVAL) {
      empty(p);
      return QVERR_OK;
    }
    v.lower[j] = lo;
    v.upper[j] = hi;
    if (j >= p->nbox) {
      const int rc2 = consprop_propagate_aux_chain(m, p->defRow.data(), p->relaxed.data(),
                                                   &p->stack, p->nbox, j, p->infeasible,
                                                   &p->rows);
      if (rc2 != QVERR_OK) return rc2;
      if (*p->infeasible) return QVERR_OK;
    }
  }
  return QVERR_OK;
}

int objective_range(QuorvModel* m, double* lo, double* hi) {
  if (m->instr->objective.rowCount < 1) return QVERR_NOT_AVAILABLE;
  const VariableTable& v = m->instr->variables;
  return range_of(m, 0, 0, v.lower, v.upper, lo, hi);
}

}  // namespace

int consprop_propagate_rows(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                            int32_t nbox, double objSign, const double* incumbent,
                            int32_t* infeasible, double widthTol, Timestamp start,
                            int32_t passLimit, int32_t markFlag) {
  int32_t empty_flag = 0;
  Pass p{model, source, box, nbox, objSign, 0.0, tolerances(model), start, &empty_flag, {}, {},
         {}, {}};
  if (infeasible == nullptr) infeasible = &empty_flag;
  p.infeasible = infeasible;
  *infeasible = 0;
  p.cut = cut_value(objSign, incumbent, p.tol.flt);
  InstructionData* d = model->instr;
  VariableTable& v = d->variables;
  const CodeBuffer& c = d->constraints;
  const int32_t n = v.count;
  const int32_t cols = std::min(model->numCols, n);
  p.defRow = defining_row_map(model);
  // The caller's model and the chain of models the working model was built
  // from.
  bool conditional = has_condition(source) || consprop_chain_has_condition(model);
  p.relaxed.assign(static_cast<size_t>(c.rowCount), conditional ? 1 : 0);
  p.rows = row_index(model);
  p.stack.reserve(100);
  std::vector<int8_t> varMark(static_cast<size_t>(n), 1);
  std::vector<int8_t> rowMark(static_cast<size_t>(c.rowCount), 1);
  // The bounds at the end of the previous pass.
  std::vector<double> oldLo(v.lower, v.lower + n), oldUp(v.upper, v.upper + n);
  for (int32_t j = 0; j < cols; ++j) {
    if (model->lower != nullptr) oldLo[static_cast<size_t>(j)] = model->lower[j];
    if (model->upper != nullptr) oldUp[static_cast<size_t>(j)] = model->upper[j];
  }
  const int32_t firstAux = first_aux_row(model);

  double olo = 0.0;
  double ohi = 0.0;
  int objRc = objective_range(model, &olo, &ohi);
  int cutActive = 0;
  int rc = QVERR_OK;
  for (int32_t passes = 0;;) {
    if (objRc == EMPTY_INTERVAL) {
      empty(&p);
      break;
    }
    // The objective test.
    if (objRc == QVERR_OK) {
      const int state = cut_state(objSign, p.cut, olo, ohi);
      if (state < 0) {
        empty(&p);
        break;
      }
      cutActive = state;
    }
    // The objective cut.
    if (cutActive) {
      rc = objective_cut(&p);
      if (rc != QVERR_OK || *infeasible) break;
    }
    // The linear terms, column by column.
    if (model->colStart != nullptr && model->rowIndex != nullptr && model->aValues != nullptr) {
      for (int32_t j = 0; j < cols && rc == QVERR_OK && !*infeasible; ++j) {
        // The chain revisits j's definition only when its steps moved j:
        // otherwise the backward steps of this pass cover it.
        const double jLo = v.lower[j];
        const double jUp = v.upper[j];
        bool visited = false;
        const int32_t end = col_end(model, j);
        for (int32_t k = col_begin(model, j); k < end; ++k) {
          const int32_t r = model->rowIndex[k];
          const double a = model->aValues[k];
          if (r < 0 || r >= c.rowCount || !rowMark[static_cast<size_t>(r)] ||
              std::fabs(a) <= p.tol.coef || (row_flags(c, r) & kFlagNoProp))
            continue;
          if (progress(source, start) != QVERR_OK) {
            rc = QVERR_INTERRUPT;
            break;
          }
          consprop_tighten_linear_term(model, r, j, a, infeasible);
          if (*infeasible) break;
          visited = true;
        }
        visited = visited && (v.lower[j] != jLo || v.upper[j] != jUp);
        if (rc == QVERR_OK && !*infeasible && visited && j >= nbox)
          rc = consprop_propagate_aux_chain(model, p.defRow.data(), p.relaxed.data(), &p.stack,
                                            nbox, j, infeasible, &p.rows);
      }
      if (rc != QVERR_OK || *infeasible) break;
    }
    // The backward steps.
    for (int32_t r = firstAux; r < c.rowCount; ++r) {
      if (!rowMark[static_cast<size_t>(r)] || defined_var(model, r) < 0 ||
          (row_flags(c, r) & kFlagNoProp))
        continue;
      if (progress(source, start) != QVERR_OK) {
        rc = QVERR_INTERRUPT;
        break;
      }
      const bool relaxed = p.relaxed[static_cast<size_t>(r)] != 0;
      const int step = consprop_backward_step(model, relaxed ? -(r + 1) : r + 1, nbox, nullptr,
                                              infeasible);
      if (step == QVERR_NO_MEMORY) rc = step;
      if (rc != QVERR_OK || *infeasible) break;
    }
    if (rc != QVERR_OK || *infeasible) break;
    // Integer rounding.
    for (int32_t i = 0; i < n; ++i) {
      if (gopbbman_round_int_bounds(v.lower[i], v.upper[i], &v.lower[i], &v.upper[i],
                                    v.types[i]) == EMPTY_INTERVAL) {
        empty(&p);
        break;
      }
    }
    if (*infeasible) break;
    // A box whose point is the incumbent keeps it.
    if (box != nullptr && box->mptype != nullptr && box->mptype[0] == GOP_BOX_SOLUTION) {
      for (int32_t i = 0; i < std::min(n, box->n); ++i) {
        v.lower[i] = std::min(v.lower[i], box->point[i]);
        v.upper[i] = std::max(v.upper[i], box->point[i]);
      }
    }
    // The start point back inside the narrowed bounds.
    rc = gopbbman_init_point_in_bounds(model);
    if (rc != QVERR_OK) break;
    // The variables that changed enough to be visited again.
    std::fill(varMark.begin(), varMark.end(), 0);
    std::fill(rowMark.begin(), rowMark.end(), 0);
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
      const double ol = oldLo[static_cast<size_t>(i)];
      const double ou = oldUp[static_cast<size_t>(i)];
      double& nl = v.lower[i];
      double& nu = v.upper[i];
      if (ol == 0.0 && nl > 0.0 && nl < 10 * p.tol.flt) nl = 0.0;
      if (ou == 0.0 && nu < 0.0 && nu > -10 * p.tol.flt) nu = 0.0;
      const bool moved = nl != ol || nu != ou;
      if (!(ou - ol > widthTol) || !moved) continue;
      bool mark = nu - nl < p.tol.flt || (nu - nl) / (ou - ol) < kShrinkRatio;
      if (markFlag == 1) {
        const double lim = 0.1 * p.tol.bndLim;
        if ((std::fabs(nl - ol) > widthTol && std::fabs(nl) < lim) ||
            (std::fabs(nu - ou) > widthTol && std::fabs(nu) < lim) ||
            (ol == 0.0 && nl != ol) || (ou == 0.0 && nu != ou))
          mark = true;
      }
      if (mark) {
        varMark[static_cast<size_t>(i)] = 1;
        any = true;
      }
    }
    // The rows of the marked columns.
    if (model->colStart != nullptr && model->rowIndex != nullptr)
      for (int32_t j = 0; j < cols; ++j) {
        if (!varMark[static_cast<size_t>(j)]) continue;
        for (int32_t k = col_begin(model, j); k < col_end(model, j); ++k) {
          const int32_t r = model->rowIndex[k];
          if (r >= 0 && r < c.rowCount) rowMark[static_cast<size_t>(r)] = 1;
        }
      }
    // The bounds of this pass become the model's.
    for (int32_t j = 0; j < n; ++j) {
      oldLo[static_cast<size_t>(j)] = v.lower[j];
      oldUp[static_cast<size_t>(j)] = v.upper[j];
    }
    for (int32_t j = 0; j < cols; ++j) {
      if (model->lower != nullptr) model->lower[j] = v.lower[j];
      if (model->upper != nullptr) model->upper[j] = v.upper[j];
      if (model->startPoint != nullptr) model->startPoint[j] = v.start[j];
    }
    if (progress(source, start) != QVERR_OK) {
      rc = QVERR_INTERRUPT;
      break;
    }
    // Another pass while some variable was marked, up to the pass limit.
    ++passes;
    if (!any || passes >= passLimit) break;
    objRc = objective_range(model, &olo, &ohi);
  }
  if (box != nullptr && rc == QVERR_OK) {
    const int32_t k = std::min({nbox, box->n, n});
    for (int32_t i = 0; i < k; ++i) {
      if (box->lower != nullptr) box->lower[i] = v.lower[i];
      if (box->upper != nullptr) box->upper[i] = v.upper[i];
      if (box->point != nullptr) box->point[i] = v.start[i];
    }
  }
  return rc;
}

int consprop_propagate_nl(QuorvModel* atomic, QuorvModel* source, GopBoxStore* box, int32_t n,
                          double objSign, double* incumbent, int32_t* infeasible,
                          double widthTol, Timestamp start, int32_t probing) {
  int32_t empty_flag = 0;
  int rc = QVERR_OK;
  if (atomic == nullptr || atomic->instr == nullptr) {
    if (infeasible != nullptr) *infeasible = 0;
    return QVERR_OK;
  }
  if (probing == 1)
    rc = consprop_probe_if_rows(atomic, source, box, n, objSign, incumbent, &empty_flag,
                                widthTol, start, 10, 1);
  if (rc == QVERR_OK && !empty_flag)
    rc = consprop_propagate_rows(atomic, source, box, n, objSign, incumbent, &empty_flag,
                                 widthTol, start, 50, 0);
  if (probing == 1 && rc == QVERR_OK && !empty_flag)
    rc = consprop_probe_integer_vars(atomic, source, box, n, objSign, incumbent, &empty_flag,
                                     widthTol, start, 10, 1);
  if (probing == 1 && rc == QVERR_OK && !empty_flag)
    rc = consprop_probe_complementarity(atomic, source, box, n, objSign, incumbent,
                                        &empty_flag, widthTol, start, 10, 1);
  if (infeasible != nullptr) *infeasible = empty_flag;
  return rc;
}

bool consprop_chain_has_condition(const QuorvModel* m) {
  for (; m != nullptr; m = m->sourceModel)
    if (has_condition(m)) return true;
  return false;
}
