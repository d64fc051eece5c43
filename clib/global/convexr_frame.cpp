// The operand binder, the search for defining rows, the reuse of sums and
// the common frame of the relaxers.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "convexr_compare.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_expr.h"
#include "linearz_predicates.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// A range of relative width up to ten units in the last place is a point.
constexpr double kPointWidth = 2.220446049250313e-15;
// Row flag bits: a rewritten duplicate row, a row the rewriter would change.
constexpr int32_t kFlagRewritten = 2;
constexpr int32_t kFlagRewritable = 4;

CodeBuffer* list_of(QuorvModel* model, int32_t which) {
  return which == 0 ? &model->instr->objective : &model->instr->constraints;
}

// Flags read as 0 for a negative row, a row past the count or a list without a flag array, so
// callers need no checks of their own.
int32_t row_flags(const CodeBuffer* b, int32_t row) {
  if (row < 0 || b->aux[CODEBUF_ROW_FLAGS] == nullptr || row >= b->rowCount) return 0;
  return b->aux[CODEBUF_ROW_FLAGS][row];
}

// The first relaxation is running: defining rows are searched from
// relaxRowStart on. The model is atomized: its defining rows are walked.
bool relax_open(const QuorvModel* m) { return m->relaxOpen != 0 && m->relaxRowEnd == 0; }
bool relax_done(const QuorvModel* m) { return m->relaxRowEnd != 0; }

// Counts saved on entry to a relaxer and put back when it fails.
struct Saved {
  // Covers the variable table and the constraint list only. Words that a relaxer has already
  // overwritten inside an older row or the objective are not put back.
  int32_t vars, serial, ints, rows, words, added;
  explicit Saved(const QuorvModel* m)
      : vars(m->instr->variables.count), serial(m->instr->variables.serial),
        ints(m->instr->variables.integerCount), rows(m->instr->constraints.rowCount),
        words(m->instr->constraints.wordCount), added(m->instr->constraints.rowsAdded) {}
  void restore(QuorvModel* m) const {
    VariableTable* v = &m->instr->variables;
    v->count = vars;
    v->serial = serial;
    v->integerCount = ints;
    CodeBuffer* c = &m->instr->constraints;
    c->rowCount = rows;
    c->wordCount = words;
    c->rowsAdded = added;
    // The next row to be appended opens at the restored word count; with the old start it would
    // begin at words that have just been given up.
    c->start[rows] = words;
  }
};

}  // namespace

// Appends the defining row expr - y = 0 of words [from, to) of `source`.
int convexr_append_defining_row(QuorvModel* model, const CodeBuffer* source, int32_t from,
                                int32_t to, int32_t y) {
  // The source may be the constraint list itself. In postfix order the new row reads expr, push y,
  // minus, so the word right after the operator of expr is a variable push; convexr_run_frame
  // recognises defining rows by that shape. A failure can leave a partly written row, which the
  // caller's restore cuts off.
  CodeBuffer* cons = &model->instr->constraints;
  int rc = linearz_list_copy_range(source, cons, from, to);
  if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_PUSH_VAR, y);
  if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(cons, 'E');
  if (rc == QVERR_OK) cons->nonlinear[cons->rowCount - 1] = 1;
  return rc;
}

int convexr_eval_range(QuorvModel* model, int32_t which, int32_t from, int32_t to, double* value,
                       double* lower, double* upper) {
  VariableTable* v = &model->instr->variables;
  // The flag is forced to 1 for this evaluation alone and put back before returning, whether or
  // not the call succeeded.
  const int32_t loaded = model->instrLoaded;
  model->instrLoaded = 1;
  const int rc = QVexecuteInstruct(model, 3, which, -1, 0, from, to, v->start, v->lower, v->upper,
                                   value, nullptr, lower, upper);
  model->instrLoaded = loaded;
  return rc;
}

// Reduces the words [from, to) to one push of a number or a variable. The range is evaluated
// first: a point becomes a number, a lone variable stays, and an expression gets the variable of a
// defining row. Leftover words are blanked instead of removed, so positions held on the work stack
// stay valid.
int convexr_bind_operand(QuorvModel* model, int32_t which, int32_t row, int32_t from, int32_t to,
                         int32_t* var, double* value, double* lower, double* upper,
                         int32_t* isConst, int32_t* counter, double partnerMagnitude) {
  InstructionData* d = model->instr;
  CodeBuffer* b = list_of(model, which);
  const GopParamBlock* gop = model->GOPPam;
  const int32_t flags = row_flags(b, row);
  // This tolerance matters only in the narrow test below, which also needs suboutMode and a
  // nonnegative partner magnitude.
  const double tc = (flags & (kFlagRewritten | kFlagRewritable)) != 0 ? gop->fltTol : gop->boxTol;
  bool lone = true;
  // An operand that was reduced earlier is a two-word push followed by blanks, so it still counts
  // as lone although its range is longer than two words.
  for (int32_t p = from + 2; p < to; ++p)
    if (b->words[p] != EP_NO_OP) lone = false;

  double lo = 0.0, hi = 0.0, v = 0.0;
  int rc = convexr_eval_range(model, which, from, to, &v, &lo, &hi);
  if (rc != QVERR_OK) return rc;
  const double diff = gopbbman_scaled_diff(2, hi, lo, gop->fltTol);
  // A narrow operand may stand for its midpoint only where that moves the
  // result by no more than the feasibility tolerance: its width times the
  // magnitude of the partner it multiplies. Without a partner only a point
  // range is a constant.
  bool narrow = false;
  // With a feasibility tolerance of 1e-6, a width of 1e-9 times a partner of 100 gives 1e-7 and
  // passes, while a width of 1e-7 gives 1e-5 and does not.
  if (gop->suboutMode != 0 && diff < tc && partnerMagnitude >= 0.0)
    narrow = (hi - lo) * partnerMagnitude <= model->NLPPam->NLP_FEASTOL;
  if (diff <= kPointWidth || narrow) {
    *isConst = 1;
    *var = -1;
    *value = (lo <= v && v <= hi) ? v : (lo + hi) * 0.5;
    *lower = lo;
    *upper = hi;
    // An operand that is already a number push keeps its words, and no number is looked up for it.
    if (!(to - from <= 2 && b->words[from] == EP_PUSH_NUM)) {
      int32_t operand = 0;
      rc = linearz_number_operand(&d->numbers, *value, &operand);
      if (rc != QVERR_OK) return rc;
      b->words[from] = EP_PUSH_NUM;
      b->words[from + 1] = operand;
      linearz_list_fill_zeros(b, from + 2, to);
    }
    // The caller starts the counter at its number of operands, so zero tells it that they are all
    // constants.
    if (counter != nullptr) --*counter;
    return QVERR_OK;
  }
  *isConst = 0;
  // The bounds come from the variable table here, and the words need no change.
  if (lone && b->words[from] == EP_PUSH_VAR && lo < hi) {
    *var = b->words[from + 1];
    *lower = d->variables.lower[*var];
    *upper = d->variables.upper[*var];
    return QVERR_OK;
  }
  // An operand that is an expression: the variable of its defining row.
  int32_t k = -1;
  if (relax_open(model) || relax_done(model))
    k = convexr_find_defining_row_var(model, b->words, from, to, -1);
  if (k < 0) {
    // The new variable takes the evaluated range as its bounds and the evaluated value as its
    // start. The defining row has to be copied before the operand's words are overwritten below,
    // as it is built from them.
    rc = linearz_add_aux_var(&d->variables, lo, hi, 'C', &k);
    if (rc == QVERR_OK) d->variables.start[k] = v;
    if (rc == QVERR_OK) rc = convexr_append_defining_row(model, b, from, to, k);
    if (rc != QVERR_OK) return rc;
    // The defining row may prove the new variable integral.
    int32_t column = -1;
    char type = 'C';
    // The check answers 1 when it proves a column integral (not an error).
    if (linearz_row_integer_check(model, d->constraints.rowCount - 1, &column, &type) == 1 &&
        column >= 0 && column < d->variables.count)
      d->variables.types[column] = type;
  }
  *var = k;
  *lower = d->variables.lower[k];
  *upper = d->variables.upper[k];
  b->words[from] = EP_PUSH_VAR;
  b->words[from + 1] = k;
  linearz_list_fill_zeros(b, from + 2, to);
  return QVERR_OK;
}

// Handles a two-operand operator of one word. While the first relaxation is open, a sum that a
// defining row already names shrinks to that variable: push x, push y, plus (five words) becomes
// push k and three blanks. Otherwise the sum stays as it is, and no variable or row is added.
int convexr_reuse_sum(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                      WorkStack* stack, int32_t* top, int32_t /*mode*/) {
  if (*top < 1) return QVERR_INSTRUCT_SYNTAX;
  CodeBuffer* b = list_of(model, which);
  const int32_t s = stack->values[*top - 1];
  int32_t count = 2;
  if (relax_open(model)) {
    const int32_t k =
        convexr_find_defining_row_var(model, b->words, s, pos + 1, which == 1 ? row : -1);
    if (k >= 0) {
      b->words[s] = EP_PUSH_VAR;
      b->words[s + 1] = k;
      linearz_list_fill_zeros(b, s + 2, pos + 1);
      count = 1;
    }
  }
  // The left operand's entry now stands for the result, and its start position is still right. Its
  // companion is 1 for a single variable and 2 for a sum left in place.
  --*top;
  stack->companion[*top] = count;
  return QVERR_OK;
}

// Common path of the relaxers: bind the k operands, try the shortcut, find or create the variable
// z of the result, run the builders, then replace the expression's words. On success the k stack
// entries become one. Since *top is the index of the last entry, *top + 1 is the number of
// operands available.
int convexr_run_frame(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                      WorkStack* stack, int32_t* top, int32_t mode, int32_t k, char zType,
                      ConvexrRowBuilder prepare, ConvexrRowBuilder rows,
                     ConvexrShortcut shortcut) {
  if (*top + 1 < k || k < 1) return QVERR_INSTRUCT_SYNTAX;
  InstructionData* d = model->instr;
  CodeBuffer* b = list_of(model, which);
  const GopParamBlock* gop = model->GOPPam;
  // Must be taken before the operands are bound, because binding can already add variables and
  // rows.
  const Saved saved(model);
  const int32_t size = linearz_instruction_size(b->words, pos);
  ConvexrFrame f{};
  f.model = model;
  f.which = which;
  f.row = row;
  f.pos = pos;
  f.start = stack->values[*top - k + 1];
  f.operandCount = k;
  f.operand.resize(static_cast<size_t>(k));
  f.z = -1;
  f.zType = zType;
  // Modes from 12 up are folded for the builders, 12 to 2 and 13 to 3, while the tests for mode 1
  // below use the mode as passed.
  f.mode = mode >= 12 ? mode - 10 : mode;

  auto fail = [&](int rc) {
    saved.restore(model);
    return rc;
  };

  // An atomized model walked again in mode 1 keeps its defining rows.
  if (mode == 1 && relax_done(model) && which == 1 && b->words[pos + size] == EP_PUSH_VAR) {
    *top -= k - 1;
    // The row's words are left untouched; only the operands' stack entries are merged.
    stack->companion[*top] = 1;
    return QVERR_OK;
  }

  int32_t counter = k;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t from = stack->values[*top - k + 1 + i];
    // An operand ends where the next one starts, the last one at the operator. With starts 10 and
    // 14 and the operator at 18, the ranges are [10, 14) and [14, 18).
    const int32_t to = i + 1 < k ? stack->values[*top - k + 2 + i] : pos;
    ConvexrOperand& o = f.operand[i];
    o.lower = -MODEL_NUMBER_INFINITY;
    o.upper = MODEL_NUMBER_INFINITY;
    const int rc = convexr_bind_operand(model, which, row, from, to, &o.var, &o.value, &o.lower,
                                        &o.upper, &o.isConst, &counter);
    if (rc != QVERR_OK) return fail(rc);
  }
  if (counter == 0) {
    *top -= k - 1;
    // The operator stays in the list over its number operands and needs no variable or rows.
    stack->companion[*top] = 0;
    return QVERR_OK;
  }

  // The auxiliary that already stands for the whole expression.
  int32_t numberOperand = 0;
  bool constant = false;
  if (shortcut != nullptr) {
    // The shortcut answers 0 for no decision, 1 for a constant whose number operand it supplies,
    // and 2 for a variable, whose index then arrives in numberOperand. FPL with zero periods
    // answers 1 with the number one, so the expression becomes that number and no rows are built.
    int32_t decided = 0;
    const int rc = shortcut(&f, &decided, &numberOperand);
    if (rc != QVERR_OK) return fail(rc);
    constant = decided == 1;
    if (decided == 2) {
      // One of the operands' variables is the value.
      f.z = numberOperand;
      *top -= k - 1;
      stack->companion[*top] = 1;
      b->words[f.start] = EP_PUSH_VAR;
      b->words[f.start + 1] = f.z;
      linearz_list_fill_zeros(b, f.start + 2, pos + size);
      return QVERR_OK;
    }
  }
  if (constant) {
    // The operator's value follows from its operands alone.
  } else if (relax_done(model) && which == 1 && b->words[pos + size] == EP_PUSH_VAR) {
    // The row walked is itself the defining row of z, so z is read from the push behind the
    // operator. The reuse mark makes the end of this method blank the row, whose place the
    // relaxation rows take.
    f.z = b->words[pos + size + 1];
    f.found = 1;
    f.reuse = 1;
  } else if (relax_open(model)) {
    // The search comes after the binding because defining rows are also appended from bound words;
    // the operator itself is part of the range compared.
    f.z = convexr_find_defining_row_var(model, b->words, f.start, pos + size, -1);
    f.found = f.z >= 0 ? 1 : 0;
  }
  if (constant) {
  } else if (f.found != 0) {
    f.zLower = d->variables.lower[f.z];
    f.zUpper = d->variables.upper[f.z];
    f.zStart = d->variables.start[f.z];
  } else {
    double v = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    // A failed evaluation is not an error here: z is then created with infinite bounds and start
    // 0.
    if (convexr_eval_range(model, which, f.start, pos + size, &v, &lo, &hi) != QVERR_OK) {
      lo = -MODEL_NUMBER_INFINITY;
      hi = MODEL_NUMBER_INFINITY;
      v = 0.0;
    }
    // Ranges of exactly 0, 1 or -1 use the predefined number operands; another range that is
    // nearly a point is replaced by its midpoint.
    if (lo == 0.0 && hi == 0.0) {
      constant = true;
      numberOperand = INSTR_NUM_ZERO;
    } else if (lo == 1.0 && hi == 1.0) {
      constant = true;
      numberOperand = INSTR_NUM_ONE;
    } else if (lo == -1.0 && hi == -1.0) {
      constant = true;
      numberOperand = INSTR_NUM_MINUS_ONE;
    } else if (gopbbman_scaled_diff(2, hi, lo, gop->fltTol) < 10.0 * gop->fltTol) {
      constant = true;
      const int rc = linearz_number_operand(&d->numbers, (lo + hi) * 0.5, &numberOperand);
      if (rc != QVERR_OK) return fail(rc);
    } else {
      int rc = linearz_add_aux_var(&d->variables, lo, hi, zType, &f.z);
      if (rc != QVERR_OK) return fail(rc);
      // A value outside the range is not used as a start: for a range of 2 to 6 and a value of 7
      // the start is 4.
      d->variables.start[f.z] = (std::isfinite(v) && lo <= v && v <= hi) ? v : (lo + hi) * 0.5;
      f.zLower = lo;
      f.zUpper = hi;
      f.zStart = d->variables.start[f.z];
    }
  }

  if (!constant) {
    // This step also runs in modes 1 and 3, which skip the row builder.
    if (prepare != nullptr) {
      const int rc = prepare(&f);
      if (rc != QVERR_OK) return fail(rc);
    }
    if (mode == 1) {
      // A variable that was found already has its defining row, so a second one is not appended.
      // The copy reads the expression's words and so must precede their replacement below.
      if (f.found == 0) {
        const int rc = convexr_append_defining_row(model, b, f.start, pos + size, f.z);
        if (rc != QVERR_OK) return fail(rc);
      }
    } else if (f.mode != 3 && rows != nullptr) {
      const int rc = rows(&f);
      if (rc != QVERR_OK) return fail(rc);
    }
  }

  // The list and the stack.
  int32_t count = 1;
  if (f.reuse != 0) {
    // Blanks up to the end of the row, not just past the operator, so that the push of z and the
    // minus go too.
    linearz_list_fill_zeros(b, f.start, b->end[row]);
    count = 0;
  } else if (constant) {
    // In a defining row the push of its variable and the minus remain, so the equality then fixes
    // that variable at the constant.
    b->words[f.start] = EP_PUSH_NUM;
    b->words[f.start + 1] = numberOperand;
    linearz_list_fill_zeros(b, f.start + 2, pos + size);
    count = 0;
  } else {
    b->words[f.start] = EP_PUSH_VAR;
    b->words[f.start + 1] = f.z;
    linearz_list_fill_zeros(b, f.start + 2, pos + size);
  }
  *top -= k - 1;
  // The remaining entry still holds the start of the expression. Its companion is 1 when a
  // variable stands there and 0 for a constant or a blanked row.
  stack->companion[*top] = count;
  return QVERR_OK;
}
