// Integer auxiliary variables: an equality row that ties one continuous
// variable to integer ones with integral data makes it integer, and each
// defining row passes integrality between its auxiliary and its operands
// by its operator. The rounds repeat until no type changes.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/nlp/instr_codes.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

using namespace consprop;

namespace {

bool is_int(const QuorvModel* m, int32_t v) {
  return linearz_is_integer_type(m->instr->variables.types[v]) != 0;
}

void make(QuorvModel* m, int32_t v, char letter) {
  VariableTable& t = m->instr->variables;
  if (linearz_is_integer_type(t.types[v])) return;
  t.types[v] = letter;
  if (m->colTypes != nullptr && v < m->numCols) m->colTypes[v] = letter;
  t.integerCount += 1;
}

bool integral(double c) { return std::isfinite(c) && c == std::trunc(c); }

// An operand that takes only whole values: an integer variable or an
// integral number.
bool whole(const QuorvModel* m, const Operand& o) {
  return o.var >= 0 ? is_int(m, o.var) : integral(o.value);
}

// A variable that only a comparison or logic operator defines (its values
// are 0 and 1).
bool logic_result(const QuorvModel* m, int32_t v) {
  // The defining row is looked up only for an IF's condition, which few
  // rows have: no map of the whole model per row.
  int32_t r = -1;
  const CodeBuffer& c = m->instr->constraints;
  for (int32_t i = first_aux_row(m); i < c.rowCount && r < 0; ++i)
    if (defined_var(m, i) == v) r = i;
  if (r < 0) return false;
  DefRowShape s;
  if (!row_shape(m, r, &s)) return false;
  return instr_is_comparison(s.op) || s.op == EP_AND || s.op == EP_OR || s.op == EP_NOT ||
         s.op == EP_VAND || s.op == EP_VOR;
}

}  // namespace

int consprop_int_aux_rows(QuorvModel* m, int32_t r) {
  DefRowShape s;
  if (!row_shape(m, r, &s)) return QVERR_OK;
  const int32_t op = s.op;
  switch (op) {
    case EP_SUMPROD: case EP_SUMIF: case EP_VLOOKUP: case EP_VPUSH_NUM: case EP_VPUSH_VAR:
    case EP_VMULT: case EP_PUSH_STR: case EP_VPUSH_STR:
      return QVERR_INSTRUCT_SYNTAX;
    default: break;
  }
  if (op < 1001 || instr_opcode_info(op) == nullptr) return QVERR_INSTRUCT_SYNTAX;
  if (!s.ok) return QVERR_OK;
  const int32_t k = s.k;
  const bool kInt = is_int(m, k);
  const size_t n = s.operands.size();
  const auto var = [&](size_t i) { return i < n ? s.operands[i].var : -1; };
  const bool two = !s.counted && s.words == 8;
  const bool one = !s.counted && s.words == 6 && var(0) >= 0;
  switch (op) {
    case EP_PLUS:
    case EP_MINUS: {
      if (!two || var(0) < 0 || var(1) < 0) break;
      const bool a = is_int(m, var(0));
      const bool b = is_int(m, var(1));
      if (a && b && !kInt) make(m, k, 'I');
      else if (a && !b && kInt) make(m, var(1), 'I');
      else if (!a && b && kInt) make(m, var(0), 'I');
      break;
    }
    case EP_MULTIPLY:
      if (two && var(0) >= 0 && var(1) >= 0 && is_int(m, var(0)) && is_int(m, var(1)) && !kInt)
        make(m, k, 'I');
      break;
    case EP_DIVIDE:
      if (two && var(0) >= 0 && var(1) >= 0 && !is_int(m, var(0)) && is_int(m, var(1)) && kInt)
        make(m, var(0), 'I');
      break;
    case EP_POWER: {
      if (!two) break;
      const Operand& a = s.operands[0];
      const Operand& b = s.operands[1];
      if (a.var < 0 && b.var >= 0) {
        // c^x for an integral c and a whole x from 0 on.
        if (integral(a.value) && is_int(m, b.var) && m->instr->variables.lower[b.var] >= 0 &&
            !kInt)
          make(m, k, 'I');
      } else if (a.var >= 0 && b.var < 0) {
        // x^c: a whole power of a whole number is whole; a whole m-th root
        // (c = 1/m) comes from a whole number.
        const double c = b.value;
        if (integral(c) && c >= 0 && is_int(m, a.var) && !kInt) {
          make(m, k, 'I');
        } else if (c > 0 && c < 1 && kInt && !is_int(m, a.var)) {
          const double root = std::round(1.0 / c);
          if (root >= 2 && 1.0 / root == c) make(m, a.var, 'I');
        }
      }
      break;
    }
    case EP_ABS:
      if (!one) break;
      if (kInt && !is_int(m, var(0))) make(m, var(0), 'I');
      else if (!kInt && is_int(m, var(0))) make(m, k, 'I');
      break;
    case EP_SQR:
      if (one && is_int(m, var(0)) && !kInt) make(m, k, 'I');
      break;
    case EP_SQRT:
      if (one && kInt && !is_int(m, var(0))) make(m, var(0), 'I');
      break;
    case EP_SIGN:
    case EP_FLOOR:
    case EP_INT:
      if (!s.counted && s.words == 6 && !kInt) make(m, k, 'I');
      break;
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN: case EP_AND: case EP_OR:
      if (two && !kInt) make(m, k, 'B');
      break;
    case EP_NOT:
      if (!s.counted && s.words == 6 && !kInt) make(m, k, 'B');
      break;
    case EP_VAND:
    case EP_VOR:
      if (s.counted && !kInt) make(m, k, 'B');
      break;
    case EP_MIN:
    case EP_MAX:
      if (s.counted && !kInt &&
          std::all_of(s.operands.begin(), s.operands.end(),
                      [&](const Operand& o) { return whole(m, o); }))
        make(m, k, 'I');
      break;
    case EP_IF: {
      if (s.counted || s.words != 10 || var(0) < 0) break;
      // The condition is read as true or false, but the branch taken
      // depends on its value: a continuous condition (IF(x, 0, 1) with x
      // in [0, 1]) is not a binary one. Only a comparison or logic result
      // is.
      const int32_t c = var(0);
      if (!is_int(m, c) && logic_result(m, c)) make(m, c, 'B');
      if (!kInt && whole(m, s.operands[1]) && whole(m, s.operands[2])) make(m, k, 'I');
      break;
    }
    default: break;
  }
  return QVERR_OK;
}

int consprop_adjust_int_vars(QuorvModel* atomic, int32_t* gained) {
  if (gained != nullptr) *gained = 0;
  if (atomic == nullptr || atomic->instr == nullptr) return QVERR_OK;
  VariableTable& v = atomic->instr->variables;
  const CodeBuffer& c = atomic->instr->constraints;
  const int32_t first = first_aux_row(atomic);
  const int32_t start = v.integerCount;
  int rc = QVERR_OK;
  for (int32_t before = -1; before != v.integerCount && rc == QVERR_OK;) {
    before = v.integerCount;
    for (int32_t r = 0; r < first && r < c.rowCount; ++r) {
      int32_t col = -1;
      char type = 'C';
      if (linearz_row_integer_check(atomic, r, &col, &type) == 1 && col >= 0 && col < v.count)
        make(atomic, col, type == 'B' ? 'B' : 'I');
    }
    for (int32_t r = first; r < c.rowCount; ++r) {
      if (defined_var(atomic, r) < 0) continue;
      rc = consprop_int_aux_rows(atomic, r);
      if (rc != QVERR_OK) break;
    }
  }
  if (gained != nullptr) *gained = v.integerCount - start;
  return rc;
}
