// The convex cut generator: the walk over the defining rows of the atomic
// model, and the operand tests the cut routines share.
#include "convexc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_compact.h"
#include "clib/nlp/opmath.h"
#include "convexc_cut.h"
#include "clib/base/gop_params.h"
#include "gop_tol.h"
#include "quorv.h"

namespace {

bool has_lists(const QuorvModel* m) {
  return m != nullptr && m->instrLoaded != 0 && m->instr != nullptr && m->numRows > 0 &&
         m->numCols > 0;
}

// Replaces the n topmost entries by one holding the sum of their counts.
int merge(CutWalkStack* st, int32_t* top, int32_t n) {
  // The stack holds *top + 1 entries, so a larger n would read below its bottom; a count below 1
  // is rejected as well.
  if (n < 1 || *top + 1 < n) return QVERR_INSTRUCT_SYNTAX;
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += st->companion[*top - i];
  *top -= n - 1;
  // The sum lands in the lowest operand's entry, whose start word is kept, so the merged entry
  // spans the whole sub-expression. Counts 1, 0, 2 with n = 3 become a single entry with count 3.
  st->companion[*top] = sum;
  return QVERR_OK;
}

int push(CutWalkStack* st, int32_t* top, int32_t start, int32_t count) {
  const int rc = linearz_stack_push(st, top, start);
  // The count is stored after the push, when *top already points at the new entry.
  if (rc == QVERR_OK) st->companion[*top] = count;
  return rc;
}

// IF with the condition c, then-value a and else-value b on top. A
// condition free of variables is evaluated at Am's point: only the branch
// it takes passes its count on (NaN counts as true).
int walk_if(QuorvModel* am, CutWalkStack* st, int32_t* top) {
  if (*top < 2) return QVERR_INSTRUCT_SYNTAX;
  const int32_t c = *top - 2;
  // A condition that depends on variables can take either branch within the box, so all three
  // counts are added.
  if (st->companion[c] > 0) return merge(st, top, 3);
  double v = 0.0;
  // The evaluation runs with instrLoaded set to 1; the old value is put back before the return
  // code is looked at, so an error leaves the flag unchanged too.
  const int32_t loaded = am->instrLoaded;
  am->instrLoaded = 1;
  // The condition's words end where the then-value begins, so the start words of these two entries
  // delimit it.
  const int rc = QVexecuteInstruct(am, 1, 1, -1, 0, st->values[c], st->values[c + 1],
                                   am->instr->variables.start, nullptr, nullptr, &v, nullptr,
                                   nullptr, nullptr);
  am->instrLoaded = loaded;
  if (rc != QVERR_OK) return rc;
  const int32_t count = v == 0.0 ? st->companion[c + 2] : st->companion[c + 1];
  *top = c;
  // The result takes the condition's slot, and with it the start word of the whole IF.
  st->companion[c] = count;
  return QVERR_OK;
}

// The one-operand cut operators and their curvature (1 convex, 0 concave).
int univariate_curvature(int32_t code) {
  switch (code) {
    case EP_ABS: case EP_EXP: case EP_SQR: case EP_COSH: case EP_PSL: case EP_LGM:
    case EP_LOGX: case EP_LNX:
      return 1;
    case EP_SQRT: case EP_LOG: case EP_LN: case EP_ACOSH:
      return 0;
    default:
      // Any other code yields -1, which walk_word reports as a syntax error.
      return -1;
  }
}

// One word of the walk at position p; *advance the words it occupies.
int walk_word(CutSite& s, int32_t p, int32_t* advance) {
  // The walk simulates the row's postfix evaluation with variable counts in place of values.
  // Operators that have a cut routine call it only where the counts show an operand that varies;
  // the others just combine their operands.
  const CodeBuffer& c = s.am->instr->constraints;
  const int32_t* w = c.words;
  CutWalkStack* st = s.stack;
  int32_t* top = s.top;
  const int32_t code = w[p];
  *advance = 1;
  switch (code) {
    case EP_NO_OP:
      return QVERR_OK;
    case EP_USRCOD:
      *advance = 2;
      return QVERR_OK;
    case EP_PUSH_VAR:
      *advance = 2;
      return push(st, top, p, 1);
    case EP_PUSH_NUM: case EP_PUSH_STR:
      *advance = 2;
      return push(st, top, p, 0);
    case EP_PI: case EP_FALSE: case EP_TRUE:
      return push(st, top, p, 0);
    case EP_VPUSH_VAR: case EP_VPUSH_NUM: case EP_VPUSH_STR: {
      const int32_t n = w[p + 1];
      *advance = 2 + std::max(n, 0);
      // Each element becomes an entry of its own that starts at its operand word, so a later
      // operator can merge them by count.
      for (int32_t i = 0; i < n; ++i) {
        const int rc = push(st, top, p + 2 + i, code == EP_VPUSH_VAR ? 1 : 0);
        if (rc != QVERR_OK) return rc;
      }
      return QVERR_OK;
    }
    case EP_PLUS: case EP_MINUS: case EP_MULTIPLY: case EP_ATAN2: case EP_LOGB: case EP_TRUNC:
    case EP_MOD: case EP_WRAP: case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ:
    case EP_LTHAN: case EP_GTHAN: case EP_AND: case EP_OR: case EP_FPA: case EP_FPL: case EP_PEL:
    case EP_PPS: case EP_PPL: case EP_PTD: case EP_PCX: case EP_EXPOINV:
      // These operators get no cut, even over variables; their operands' counts are simply joined.
      // The closing EP_MINUS of a defining row ends up here.
      return merge(st, top, 2);
    case EP_DIVIDE:
      if (*top < 1) return QVERR_INSTRUCT_SYNTAX;
      // Only a divisor with variables calls for a cut: division by a constant merely scales the
      // numerator.
      if (st->companion[*top] > 0) return convexc_cut_divide(s);
      return merge(st, top, 2);
    case EP_POWER: case EP_PEB:
      if (*top < 1) return QVERR_INSTRUCT_SYNTAX;
      // Here a variable in either operand is enough, the base as well as the exponent for
      // EP_POWER.
      if (st->companion[*top] > 0 || st->companion[*top - 1] > 0)
        return code == EP_POWER ? convexc_cut_power(s) : convexc_cut_peb(s);
      return merge(st, top, 2);
    case EP_PBN: case EP_PFS: case EP_PFD: case EP_NORMINV: case EP_UNIFINV:
      return merge(st, top, 3);
    case EP_PHG: case EP_TRIAINV:
      return merge(st, top, 4);
    case EP_MIN: case EP_MAX: case EP_VAND: case EP_VOR: case EP_SUM: case EP_AVG: case EP_NPV:
    case EP_USER: case EP_MULTINV: case EP_VMULT:
      *advance = 2;
      return merge(st, top, w[p + 1]);
    case EP_SUMPROD: {
      *advance = 3;
      // The product is formed in 64 bits and checked before narrowing: 70000 by 70000 is 4.9e9,
      // which would overflow int32_t.
      const int64_t n = static_cast<int64_t>(w[p + 1]) * w[p + 2];
      if (n < 1 || n > INT32_MAX) return QVERR_INSTRUCT_SYNTAX;
      return merge(st, top, static_cast<int32_t>(n));
    }
    case EP_SUMIF:
      *advance = 2;
      // The operand count is 2n + 1, so a stored 3 reduces seven entries to one.
      return merge(st, top, 2 * w[p + 1] + 1);
    case EP_VLOOKUP:
      *advance = 3;
      return merge(st, top, 2 * w[p + 1] + 1);
    case EP_IF:
      return walk_if(s.am, st, top);
    case EP_NOT: case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_ATAN: case EP_ASIN:
    case EP_ACOS: case EP_PSN: case EP_SIGN: case EP_FLOOR: case EP_RAND: case EP_NORMDENS:
    case EP_SINH: case EP_TANH: case EP_ASINH: case EP_ATANH: case EP_NORMSINV: case EP_INT:
      // One operand in, one result out: the entry keeps its start and count, and only its presence
      // is checked.
      return *top < 0 ? QVERR_INSTRUCT_SYNTAX : QVERR_OK;
    case EP_TAN: case EP_COS: case EP_SIN:
      if (*top < 0) return QVERR_INSTRUCT_SYNTAX;
      // A constant operand gives a constant result, so there is nothing to cut and the entry stays
      // at 0.
      if (st->companion[*top] == 0) return QVERR_OK;
      return code == EP_TAN ? convexc_cut_tan(s)
                            : (code == EP_COS ? convexc_cut_cos(s) : convexc_cut_sin(s));
    default:
      break;
  }
  const int32_t curvature = univariate_curvature(code);
  // The number of words an unknown code occupies is not known, so the walk cannot step over it and
  // has to stop.
  if (curvature < 0) return QVERR_INSTRUCT_SYNTAX;
  if (*top < 0) return QVERR_INSTRUCT_SYNTAX;
  if (st->companion[*top] == 0) return QVERR_OK;
  return convexc_cut_univariate(s, curvature);
}

}  // namespace

int convexc_walk_row(QuorvModel* relaxed, QuorvModel* atomic, double* x, const double* xCut,
                     int32_t row, CutWalkStack* stack, int32_t mode) {
  CodeBuffer& target = relaxed->instr->constraints;
  const int32_t rowsBefore = target.rowCount;
  // The stack is shared by all rows of a round; starting at -1 empties it, while its storage is
  // kept.
  int32_t top = -1;
  CutSite s{relaxed, atomic, x, xCut, row, 0, stack, &top, mode,
            atomic->GOPPam->fltTol, atomic->GOPPam->boxTol};
  const CodeBuffer& c = atomic->instr->constraints;
  const int32_t end = c.end[row];
  for (int32_t p = c.start[row]; p < end;) {
    int32_t advance = 1;
    // The cut routines find their operator through s.k, so it must be set before each word is
    // handled.
    s.k = p;
    const int rc = walk_word(s, p, &advance);
    if (rc != QVERR_OK) return rc;
    p += advance;
  }
  // A complete row leaves exactly one entry. For f, EP_PUSH_VAR y, EP_MINUS the depth goes from
  // one to two and back to one.
  if (top != 0) return QVERR_INSTRUCT_SYNTAX;
  // The cut rows carry the flag bits of the row they were made from.
  const int32_t flags =
      c.aux[CODEBUF_ROW_FLAGS] != nullptr ? atomic->instr->constraints.aux[CODEBUF_ROW_FLAGS][row]
                                          : 0;
  if (flags != 0 && target.aux[CODEBUF_ROW_FLAGS] != nullptr)
    for (int32_t r = rowsBefore; r < target.rowCount; ++r)
      target.aux[CODEBUF_ROW_FLAGS][r] |= flags;
  return QVERR_OK;
}

int convexc_add_cuts(QuorvModel* relaxed, QuorvModel* atomic, const double* x,
                     const double* xCut, int32_t mode, int32_t* added) {
  // Cleared before the checks, so the early returns also report zero rows.
  if (added != nullptr) *added = 0;
  if (!has_lists(relaxed) || !has_lists(atomic)) return QVERR_NO_INSTRUCTIONS;
  // The cut routines move single coordinates of the point while they
  // evaluate; they work on a copy.
  std::vector<double> point(x, x + atomic->instr->variables.count);
  CutWalkStack stack{};
  if (linearz_stack_create(&stack, LINEARZ_STACK_INITIAL) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t before = relaxed->instr->constraints.rowCount;
  // With no open relaxation the start equals the row count, and the loop below does nothing.
  const int32_t first =
      atomic->relaxOpen != 0 ? atomic->relaxRowStart : atomic->instr->constraints.rowCount;
  int rc = QVERR_OK;
  // The row count is read again after every row.
  for (int32_t r = std::max(first, 0); rc == QVERR_OK && r < atomic->instr->constraints.rowCount;
       ++r)
    if (atomic->instr->constraints.nonlinear[r] != 0)
      rc = convexc_walk_row(relaxed, atomic, point.data(), xCut, r, &stack, mode);
  // The loop ends on an error instead of returning from inside, so the stack is freed on that path
  // too, and *added still counts the rows made before the error.
  linearz_stack_free(&stack);
  if (added != nullptr) *added = relaxed->instr->constraints.rowCount - before;
  return rc;
}

// ---------------------------------------------------------------------------
// Operands

int convexc_operand(const CutSite& s, int32_t from, int32_t to, CutOperand* o, bool* usable) {
  *usable = true;
  // The point value v is required by the call but not used; only the range matters here.
  double v = 0.0, lo = 0.0, hi = 0.0;
  const int rc = convexr_eval_range(s.am, 1, from, to, &v, &lo, &hi);
  // An operand without an enclosure over the box bounds nothing: the
  // operator gets no cut, the rounds go on.
  if (rc == DOMAIN_ERROR || (rc == QVERR_OK && !(lo <= hi))) {
    *usable = false;
    return QVERR_OK;
  }
  if (rc != QVERR_OK) return rc;
  o->var = -1;
  o->lo = lo;
  o->hi = hi;
  o->mid = 0.5 * (lo + hi);
  // With fltTol = 1e-10 a scaled width below 1e-9 counts as narrow. This test precedes the
  // variable test, so a nearly fixed variable is treated as its midpoint.
  if (gopbbman_scaled_diff(2, hi, lo, s.fltTol) < 10.0 * s.fltTol) {
    o->kind = CutOperandKind::kNarrow;
    return QVERR_OK;
  }
  const int32_t* w = s.am->instr->constraints.words;
  bool lone = to - from >= 2 && w[from] == EP_PUSH_VAR && lo < hi;
  // EP_NO_OP words after the push do not alter the value, so the operand still counts as a lone
  // variable.
  for (int32_t p = from + 2; lone && p < to; ++p) lone = w[p] == EP_NO_OP;
  const VariableTable& vt = s.am->instr->variables;
  if (!lone || w[from + 1] < 0 || w[from + 1] >= vt.count) {
    o->kind = CutOperandKind::kExpression;
    return QVERR_OK;
  }
  o->kind = CutOperandKind::kVariable;
  o->var = w[from + 1];
  // The variable's own bounds replace the evaluated range, so cuts are built over exactly the box
  // stored in the table.
  o->lo = vt.lower[o->var];
  o->hi = vt.upper[o->var];
  o->mid = 0.5 * (o->lo + o->hi);
  return QVERR_OK;
}

bool convexc_moved(const CutSite& s, int32_t v) {
  // At a point that has hardly changed, a new tangent would nearly repeat the previous one; the
  // one-operand routines therefore skip such a variable.
  return std::fabs(gopbbman_scaled_diff(2, s.point[v], s.last[v], s.fltTol)) >= s.boxTol;
}

bool convexc_defining(const CutSite& s, int32_t* y) {
  const CodeBuffer& c = s.am->instr->constraints;
  const int32_t k = s.k;
  // The operator must be followed by exactly EP_PUSH_VAR, y and EP_MINUS: in a row of words 0 to 5
  // it sits at word 2. Testing this first keeps the reads below inside the row, and operators
  // nested in a larger expression fail here.
  if (c.end[s.row] - 1 != k + 3) return false;
  if (c.words[k + 1] != EP_PUSH_VAR || c.words[k + 3] != EP_MINUS) return false;
  *y = c.words[k + 2];
  // *y is already written when the range check fails, so callers may use it only after a true
  // result.
  return *y >= 0 && *y < s.am->instr->variables.count;
}

bool convexc_value(const CutSite& s, int32_t from, const double* x, int32_t v, double* f,
                   double* slope) {
  QuorvModel* am = s.am;
  const int32_t loaded = am->instrLoaded;
  am->instrLoaded = 1;
  double value = 0.0, d = 0.0;
  // The word range is half-open, so s.k + 1 includes the operator itself. Passing a slope switches
  // the call from mode 1 to mode 2, which also delivers the derivative in v.
  const int rc = QVexecuteInstruct(am, slope != nullptr ? 2 : 1, 1, -1, v, from, s.k + 1, x,
                                   nullptr, nullptr, &value, slope != nullptr ? &d : nullptr,
                                   nullptr, nullptr);
  am->instrLoaded = loaded;
  // An infinite or NaN result counts as a failure just like an error code, and leaves *f and
  // *slope untouched. convexc_violated takes such a failure as a reason to go on with the cut.
  if (rc != QVERR_OK || !std::isfinite(value) || (slope != nullptr && !std::isfinite(d)))
    return false;
  *f = value;
  if (slope != nullptr) *slope = d;
  return true;
}
