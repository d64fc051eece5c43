// Relaxers of MIN and MAX: operands that can never be the extreme are
// dropped; y = min(x_1, ..., x_k) is enclosed by y <= x_i, selection
// binaries with big-M rows from the operand bounds, an envelope row and
// the secant of the lowest operand (MAX mirrored).
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "convexr_rows.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_int.h"
#include "quorv.h"

namespace {

CodeBuffer* list_of(const ConvexrFrame* f) {
  return f->which == 0 ? &f->model->instr->objective : &f->model->instr->constraints;
}

bool is_min(const ConvexrFrame* f) { return list_of(f)->words[f->pos] == EP_MIN; }

// The bounds the rows use: a variable's table bounds, a number's value.
double lower_of(const ConvexrFrame* f, const ConvexrOperand& o) {
  return o.var >= 0 ? f->model->instr->variables.lower[o.var] : o.value;
}
double upper_of(const ConvexrFrame* f, const ConvexrOperand& o) {
  return o.var >= 0 ? f->model->instr->variables.upper[o.var] : o.value;
}

// For MIN: m the smallest upper bound, e1 <= e2 the two smallest lower
// bounds and i1 the operand of e1. For MAX the mirror: m the largest lower
// bound, e1 >= e2 the two largest upper bounds.
struct Stats {
  double m, e1, e2;
  int i1;
  std::vector<bool> kept;
  int keptCount;
};

Stats stats_of(const ConvexrFrame* f) {
  const bool mn = is_min(f);
  const double none = mn ? MODEL_NUMBER_INFINITY : -MODEL_NUMBER_INFINITY;
  Stats s{none, none, none, -1, {}, 0};
  for (int i = 0; i < f->operandCount; ++i) {
    const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
    if (mn) {
      if (o.upper < s.m) s.m = o.upper;
      if (o.lower < s.e1) {
        s.e2 = s.e1;
        s.e1 = o.lower;
        s.i1 = i;
      } else if (o.lower < s.e2) {
        s.e2 = o.lower;
      }
    } else {
      if (o.lower > s.m) s.m = o.lower;
      if (o.upper > s.e1) {
        s.e2 = s.e1;
        s.e1 = o.upper;
        s.i1 = i;
      } else if (o.upper > s.e2) {
        s.e2 = o.upper;
      }
    }
  }
  // An operand whose range lies wholly beyond m can never be the extreme.
  for (const ConvexrOperand& o : f->operand) {
    const bool dominated =
        mn ? lower_of(f, o) > s.m : upper_of(f, o) < s.m;
    s.kept.push_back(!dominated);
    if (!dominated) ++s.keptCount;
  }
  return s;
}

// The words of operand i: from its start to the next operand's start.
void operand_span(const ConvexrFrame* f, int i, int32_t* from, int32_t* to) {
  // The binder leaves each operand as one push followed by EP_NO_OP words;
  // the walk over the words finds the starts again.
  const CodeBuffer* b = list_of(f);
  int32_t p = f->start;
  for (int j = 0; j <= i; ++j) {
    while (p < f->pos && b->words[p] == EP_NO_OP) ++p;
    const int32_t start = p;
    p += 2;
    while (p < f->pos && b->words[p] == EP_NO_OP) ++p;
    if (j == i) {
      *from = start;
      *to = p;
    }
  }
}

// All operands one variable; dominated operands removed, leaving one.
int minmax_decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  int32_t common = -1;
  bool holds = true;
  for (const ConvexrOperand& o : f->operand) {
    if (o.isConst != 0 || o.var < 0) {
      holds = false;
      continue;
    }
    if (common < 0) common = o.var;
    else if (common != o.var) holds = false;
  }
  if (holds && common >= 0) {
    *decided = 2;
    *operand = common;
    return QVERR_OK;
  }
  const Stats s = stats_of(f);
  if (s.keptCount < 2) {
    for (int i = 0; i < f->operandCount; ++i) {
      if (!s.kept[static_cast<size_t>(i)]) continue;
      const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
      if (o.var >= 0) {
        *decided = 2;
        *operand = o.var;
        return QVERR_OK;
      }
      *decided = 1;
      return linearz_number_operand(&f->model->instr->numbers, o.value, operand);
    }
    return QVERR_INTERNAL;
  }
  // The dominated operands leave the list; the count word follows.
  if (s.keptCount < f->operandCount) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int i = 0; i < f->operandCount; ++i) {
      int32_t from = 0, to = 0;
      operand_span(f, i, &from, &to);
      if (!s.kept[static_cast<size_t>(i)]) spans.emplace_back(from, to);
    }
    CodeBuffer* b = list_of(f);
    for (const auto& [from, to] : spans) linearz_list_fill_zeros(b, from, to);
    b->words[f->pos + 1] = s.keptCount;
  }
  return QVERR_OK;
}

// The result is whole when every operand was whole and none was dropped.
int minmax_integer_result(ConvexrFrame* f) {
  if (f->found != 0 || f->z < 0) return QVERR_OK;
  VariableTable* v = &f->model->instr->variables;
  const Stats s = stats_of(f);
  if (s.keptCount < f->operandCount) return QVERR_OK;
  for (const ConvexrOperand& o : f->operand) {
    double ip = 0.0;
    if (o.var >= 0 ? !linearz_is_integer_type(v->types[o.var]) : std::modf(o.value, &ip) != 0.0)
      return QVERR_OK;
  }
  if (v->types[f->z] == 'B' || v->types[f->z] == 'I') return QVERR_OK;
  v->types[f->z] = (v->lower[f->z] == 0.0 && v->upper[f->z] == 1.0) ? 'B' : 'I';
  return QVERR_OK;
}

using Rows = ConvexrRows;

int minmax_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const bool mn = is_min(f);
  const Stats s = stats_of(f);
  const double B = (1.0 + m->GOPPam->boxTol) * m->GOPPam->bndLim;
  const int32_t y = f->z;
  Rows r(m);
  // y <= v (MIN), y >= v (MAX) for every kept variable.
  for (int i = 0; i < f->operandCount; ++i) {
    const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
    if (s.kept[static_cast<size_t>(i)] && o.var >= 0)
      r.var(y).var(o.var).op(EP_MINUS).end(mn ? 'L' : 'G');
  }
  const VariableTable* vt = &m->instr->variables;
  if (!(std::fabs(vt->lower[y]) < B && std::fabs(vt->upper[y]) < B)) return r.status();
  const int k = s.keptCount;
  // Exactly one selection binary is 0: the operand that is the extreme.
  std::vector<int32_t> bin(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) {
    const int rc = linearz_add_aux_var(&m->instr->variables, 0.0, 1.0, 'B', &bin[j]);
    if (rc != QVERR_OK) return rc;
  }
  for (int j = 0; j < k; ++j) {
    r.var(bin[j]);
    if (j > 0) r.op(EP_PLUS);
  }
  r.number(static_cast<double>(k - 1)).op(EP_MINUS).end('E');
  int j = 0;
  for (int i = 0; i < f->operandCount; ++i) {
    if (!s.kept[static_cast<size_t>(i)]) continue;
    const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
    const double other = i == s.i1 ? s.e2 : s.e1;
    if (mn) {
      r.var(y).operand(o).op(EP_MINUS).number(upper_of(f, o) - other).var(bin[j]);
      r.op(EP_MULTIPLY).op(EP_PLUS).end('G');
    } else {
      r.var(y).operand(o).op(EP_MINUS).number(other - lower_of(f, o)).var(bin[j]);
      r.op(EP_MULTIPLY).op(EP_MINUS).end('L');
    }
    ++j;
  }
  // The envelope: the extreme at the corners of the kept operands' box.
  if (mn ? s.m < MODEL_NUMBER_INFINITY : s.m > -MODEL_NUMBER_INFINITY) {
    double acc = s.m;
    for (int i = 0; i < f->operandCount; ++i) {
      const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
      if (s.kept[static_cast<size_t>(i)] && o.var < 0) acc -= s.m - o.value;
    }
    r.var(y);
    for (int i = 0; i < f->operandCount; ++i) {
      const ConvexrOperand& o = f->operand[static_cast<size_t>(i)];
      if (!s.kept[static_cast<size_t>(i)] || o.var < 0) continue;
      const double L = vt->lower[o.var], U = vt->upper[o.var];
      if (mn) {
        r.number(U).var(o.var).op(EP_MINUS).number((s.m - L) / (U - L)).op(EP_MULTIPLY);
        r.op(EP_PLUS);
      } else {
        r.var(o.var).number(L).op(EP_MINUS).number((U - s.m) / (U - L)).op(EP_MULTIPLY);
        r.op(EP_MINUS);
      }
    }
    r.number(acc).op(EP_MINUS).end(mn ? 'G' : 'L');
  }
  // The secant of the operand with the extreme bound.
  const bool spread = mn ? (s.e1 < s.e2 && s.e1 > -MODEL_NUMBER_INFINITY)
                         : (s.e2 < s.e1 && s.e1 < MODEL_NUMBER_INFINITY);
  if (spread && s.i1 >= 0 && f->operand[static_cast<size_t>(s.i1)].var >= 0) {
    const int32_t v = f->operand[static_cast<size_t>(s.i1)].var;
    const double L = vt->lower[v], U = vt->upper[v];
    if (mn) {
      const double c1 = (s.e2 - L) / (U - L);
      r.var(y).number(c1).var(v).op(EP_MULTIPLY).op(EP_MINUS).number(c1 * L - L).op(EP_PLUS);
      r.end('G');
    } else {
      const double c1 = (U - s.e2) / (U - L);
      r.var(y).number(c1).var(v).op(EP_MULTIPLY).op(EP_MINUS).number(c1 * U - U).op(EP_PLUS);
      r.end('L');
    }
  }
  return r.status();
}

}  // namespace

int convexr_relax_minmax(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                         WorkStack* stack, int32_t* top, int32_t mode) {
  const CodeBuffer* b = which == 0 ? &m->instr->objective : &m->instr->constraints;
  const int32_t n = b->words[pos + 1];
  if (n < 1) return QVERR_INSTRUCT_SYNTAX;
  return convexr_run_frame(m, which, row, pos, stack, top, mode, n, 'C', minmax_integer_result,
                           minmax_rows, minmax_decide);
}
