// Interpreter steps of the vector operators: the sum of element-wise
// products, the conditional sum and the table lookup. Each is composed of
// the steps of other operators (product, comparison, conditional, sum) on
// chosen stack entries, so that it behaves in every kind as its composition
// does. The composed steps do not take their operands in stack order, so
// their tape records would not form the postfix sequence the tape's reverse
// sweep walks; in the tape submode each operator therefore replaces them by
// one record that holds the partials of its result with respect to all its
// operands.
#include <cstdint>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "executenlp.h"
#include "quorv.h"

namespace {

// Lookup modes of EP_VLOOKUP.
constexpr int32_t kExactLookup = 0;
constexpr int32_t kRangeLookup = 1;
// Operand positions in a lookup's composition that are no operand.
constexpr int32_t kDefaultEntry = -1;
constexpr int32_t kRunningEntry = -2;

// The stack and tape state an operator keeps for its single tape record.
struct TapeFrame {
  bool active = false;
  int32_t counter = -1;        // tape counter before the composition
  std::vector<int32_t> refs;   // the operands' tape references
  std::vector<double> values;  // the operands' values
};

void open_frame(ExecContext* cx, int32_t b, int32_t n, TapeFrame* f) {
  if (!exec_taped(cx)) return;
  InstructionData* d = cx->data;
  f->active = true;
  f->counter = cx->tapeCounter;
  f->refs.resize(n);
  f->values.resize(n);
  for (int32_t k = 0; k < n; ++k) {
    f->refs[k] = exec_tape_ref(d, b + k);
    f->values[k] = exec_value(d, b + k);
  }
}

// Drops the composed steps' records and writes the operator's own.
int close_frame(ExecContext* cx, int32_t b, const TapeFrame& f,
                const std::vector<double>& partials) {
  cx->tapeCounter = f.counter;
  return executenlp_tape_record(cx, static_cast<int32_t>(partials.size()), partials.data(),
                                f.refs.data(), b);
}

int multiply(ExecContext* cx, int32_t left, int32_t right) {
  return executenlp_multiply_step(cx->model, cx->list, left, right, cx->kind, cx->interval,
                                  cx->submode, &cx->rowNonlinear, &cx->rowQuadratic,
                                  &cx->stepFlag, &cx->tapeCounter);
}

int sum(ExecContext* cx, int32_t first, int32_t count) {
  int32_t top = first + count - 1;
  return executenlp_sum_step(cx->model, cx->list, cx->kind, cx->interval, cx->submode, count,
                             &top, &cx->rowNonlinear, &cx->rowQuadratic, &cx->tapeCounter);
}

// Everything an entry carries in the current kind, copied from one entry to
// another (the tape reference excepted: the operator writes its own record).
void copy_entry(ExecContext* cx, int32_t from, int32_t to) {
  InstructionData* d = cx->data;
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    exec_value(d, to) = exec_value(d, from);
    exec_errors(d, to) = exec_errors(d, from);
    exec_string(d, to) = exec_string(d, from);
  }
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    exec_linear(d, to) = exec_linear(d, from);
    exec_quad(d, to) = exec_quad(d, from);
  }
  if (exec_forward(cx)) exec_deriv(d, to) = exec_deriv(d, from);
  if (exec_with_interval(cx)) {
    exec_lower(d, to) = exec_lower(d, from);
    exec_upper(d, to) = exec_upper(d, from);
  }
}

// Reads the two operand words after the opcode.
int read_two_words(ExecContext* cx, int32_t* first, int32_t* second) {
  if (cx->ip + 2 >= cx->to) return QVERR_INSTRUCT_SYNTAX;
  *first = cx->buffer->words[cx->ip + 1];
  *second = cx->buffer->words[cx->ip + 2];
  cx->ip += 2;
  return QVERR_OK;
}

// The base b of N operands on the stack, or 2065.
int operand_base(const ExecContext* cx, int64_t count, int32_t* b) {
  if (count < 1 || cx->top < count - 1) return QVERR_INSTRUCT_SYNTAX;
  *b = static_cast<int32_t>(cx->top - count + 1);
  return QVERR_OK;
}

// One comparison-and-selection of a lookup, kept for the tape's partials.
struct LookupStage {
  double u;        // the comparison's truth value
  double dUdKey;   // its partials with respect to the key and the element
  double dUdElem;
  double slope;    // the conditional's slope with respect to u
  int32_t then;    // operand index, kDefaultEntry or kRunningEntry
  int32_t otherwise;
};

// The analysis of a lookup whose key or elements depend on columns: the
// result depends nonlinearly on every column of its operands.
int vlookup_nonlinear(ExecContext* cx, int32_t b, int32_t n, int32_t mode) {
  InstructionData* d = cx->data;
  const int32_t count = 2 * n + 1;
  if (cx->quadTracking != 0 && cx->rowQuadratic != 0) {
    executenlp_release_slot_chains(d->scratchInts[3].items, cx->top, &d->nodeFreeHead,
                                   d->chainNext.items, d->chainMark.items);
    cx->rowQuadratic = 0;
  }
  cx->rowNonlinear = 1;
  cx->stepFlag = 1;
  executenlp_add_unique(&d->opcodesInUse, mode == kExactLookup ? EP_EQUAL : EP_LTHAN);
  executenlp_add_unique(&d->opcodesInUse, EP_IF);
  int32_t mark = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = exec_string(d, b);
    const int32_t e = exec_string(d, b + 1 + i);
    if (k < 0 || e < 0 || loadnlp_string_operand_rule(k, e, EP_EQUAL) != 0) mark = -1;
    if (exec_string(d, b + n + 1 + i) != 0) mark = -1;
  }
  int32_t errors = 0;
  for (int32_t k = 0; k < count; ++k) errors += exec_errors(d, b + k);
  int32_t top = b + count - 1;
  const int rc = executenlp_merge_top_chains(d, cx->numCols, count, &top, &cx->stepFlag);
  if (rc != QVERR_OK) return rc;
  exec_value(d, b) = 0.0;
  exec_errors(d, b) = errors;
  exec_string(d, b) = mark;
  cx->top = b;
  return QVERR_OK;
}

}  // namespace

int executenlp_sumprod_step(ExecContext* cx) {
  int32_t L = 0;
  int32_t V = 0;
  int rc = read_two_words(cx, &L, &V);
  if (rc != QVERR_OK) return rc;
  if (L < 1 || V < 1) return QVERR_INSTRUCT_SYNTAX;
  const int64_t count = static_cast<int64_t>(L) * V;
  int32_t b = 0;
  rc = operand_base(cx, count, &b);
  if (rc != QVERR_OK) return rc;
  const int32_t n = static_cast<int32_t>(count);
  TapeFrame frame;
  open_frame(cx, b, n, &frame);

  // Entry b + i gathers the product of element i over the vectors, in
  // vector order; the sum of those products is the result.
  for (int32_t i = 0; i < L; ++i) {
    for (int32_t j = 1; j < V; ++j) {
      rc = multiply(cx, b + i, b + j * L + i);
      if (rc != QVERR_OK) return rc;
    }
  }
  rc = sum(cx, b, L);
  if (rc != QVERR_OK) return rc;
  cx->top = b;

  if (frame.active) {
    std::vector<double> partials(n, 0.0);
    for (int32_t i = 0; i < L; ++i) {
      for (int32_t j = 0; j < V; ++j) {
        double p = 1.0;
        for (int32_t k = 0; k < V; ++k)
          if (k != j) p *= frame.values[k * L + i];
        partials[j * L + i] = p;
      }
    }
    rc = close_frame(cx, b, frame, partials);
  }
  return rc;
}

int executenlp_sumif_step(ExecContext* cx) {
  if (!exec_has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int32_t n = cx->buffer->words[++cx->ip];
  if (n < 1) return QVERR_INSTRUCT_SYNTAX;
  int32_t b = 0;
  int rc = operand_base(cx, 2 * static_cast<int64_t>(n) + 1, &b);
  if (rc != QVERR_OK) return rc;
  InstructionData* d = cx->data;
  TapeFrame frame;
  open_frame(cx, b, 2 * n + 1, &frame);
  const bool analysis = cx->kind == EXEC_KIND_ANALYSIS;

  // Entry b + i becomes the truth of e_i = c. A comparison consumes the
  // chain of its right entry, so in the analysis the criterion gets a fresh
  // copy of its chain for every element.
  const int32_t criterion = analysis ? exec_linear(d, b) : -1;
  for (int32_t i = 1; i <= n; ++i) {
    if (analysis) {
      int32_t copy = -1;
      if (executenlp_copy_chain(cx->model, criterion, &copy) != QVERR_OK)
        return QVERR_NO_MEMORY;
      exec_linear(d, b) = copy;
    }
    rc = executenlp_equal_step(cx, b + i, b);
    if (rc != QVERR_OK) return rc;
  }
  if (analysis) {
    executenlp_release_chain(criterion, &d->nodeFreeHead, d->chainNext.items);
    exec_linear(d, b) = -1;
  }
  std::vector<double> truth;
  if (frame.active) {
    truth.resize(n);
    for (int32_t i = 1; i <= n; ++i) truth[i - 1] = exec_value(d, b + i);
  }
  for (int32_t i = 1; i <= n; ++i) {
    rc = multiply(cx, b + i, b + n + i);
    if (rc != QVERR_OK) return rc;
  }
  rc = sum(cx, b + 1, n);
  if (rc != QVERR_OK) return rc;
  copy_entry(cx, b + 1, b);
  if (analysis) {
    exec_linear(d, b + 1) = -1;
    exec_quad(d, b + 1) = -1;
  }
  cx->top = b;

  if (frame.active) {
    // result = sum of truth_i * v_i, truth_i = (e_i = c).
    std::vector<double> partials(2 * n + 1, 0.0);
    const double c = frame.values[0];
    for (int32_t i = 1; i <= n; ++i) {
      const double v = frame.values[n + i];
      const double h = executenlp_equal_slope(frame.values[i], c);
      partials[0] += v * h;
      partials[i] = -h * v;
      partials[n + i] = truth[i - 1];
    }
    rc = close_frame(cx, b, frame, partials);
  }
  return rc;
}

int executenlp_vlookup_step(ExecContext* cx) {
  int32_t n = 0;
  int32_t mode = 0;
  int rc = read_two_words(cx, &n, &mode);
  if (rc != QVERR_OK) return rc;
  if (n < 1 || (mode != kExactLookup && mode != kRangeLookup)) return QVERR_INSTRUCT_SYNTAX;
  int32_t b = 0;
  rc = operand_base(cx, 2 * static_cast<int64_t>(n) + 1, &b);
  if (rc != QVERR_OK) return rc;
  InstructionData* d = cx->data;
  const bool analysis = cx->kind == EXEC_KIND_ANALYSIS;

  if (analysis) {
    bool variableCompare = exec_linear(d, b) >= 0;
    for (int32_t i = 0; i < n; ++i) variableCompare |= exec_linear(d, b + 1 + i) >= 0;
    if (variableCompare) return vlookup_nonlinear(cx, b, n, mode);
  }

  TapeFrame frame;
  open_frame(cx, b, 2 * n + 1, &frame);
  // The default result, 1e30, above the operands.
  const int32_t fallback = b + 2 * n + 1;
  {
    int32_t top = cx->top;
    double big = exec_large(cx);
    rc = executenlp_push_number(cx->model, 1, cx->list, &top, &cx->ip, &big, cx->kind,
                                cx->interval, cx->submode);
    if (rc != QVERR_OK) return rc;
  }
  cx->top = fallback;

  std::vector<LookupStage> stages;
  if (frame.active) stages.resize(n);
  for (int32_t i = n - 1; i >= 0; --i) {
    // The key's entry is compared into, then restored for the next element.
    const double keyValue = cx->kind >= EXEC_KIND_ANALYSIS ? exec_value(d, b) : 0.0;
    const int32_t keyErrors = cx->kind >= EXEC_KIND_ANALYSIS ? exec_errors(d, b) : 0;
    const int32_t keyMark = cx->kind >= EXEC_KIND_ANALYSIS ? exec_string(d, b) : 0;
    const double keyDeriv = exec_forward(cx) ? exec_deriv(d, b) : 0.0;
    const int32_t keyQuad = analysis ? exec_quad(d, b) : -1;
    const double keyLower = exec_with_interval(cx) ? exec_lower(d, b) : 0.0;
    const double keyUpper = exec_with_interval(cx) ? exec_upper(d, b) : 0.0;
    const double elemValue = cx->kind >= EXEC_KIND_ANALYSIS ? exec_value(d, b + 1 + i) : 0.0;

    rc = mode == kExactLookup ? executenlp_equal_step(cx, b, b + 1 + i)
                              : executenlp_lthan_step(cx, b, b + 1 + i);
    if (rc != QVERR_OK) return rc;

    int32_t thenEntry = 0;
    int32_t elseEntry = 0;
    LookupStage stage{};
    if (mode == kExactLookup) {
      thenEntry = b + n + 1 + i;
      elseEntry = i == n - 1 ? fallback : b + 2 + i;
      stage.then = n + 1 + i;
      stage.otherwise = i == n - 1 ? kDefaultEntry : kRunningEntry;
    } else {
      thenEntry = i == 0 ? fallback : b + n + i;
      elseEntry = i == n - 1 ? b + 2 * n : b + 2 + i;
      stage.then = i == 0 ? kDefaultEntry : n + i;
      stage.otherwise = i == n - 1 ? 2 * n : kRunningEntry;
    }
    if (frame.active) {
      stage.u = exec_value(d, b);
      if (mode == kExactLookup) {
        const double h = executenlp_equal_slope(keyValue, elemValue);
        stage.dUdKey = -h;
        stage.dUdElem = h;
      } else {
        const double g = executenlp_order_slope(keyValue, elemValue);
        stage.dUdKey = g;
        stage.dUdElem = -g;
      }
      stage.slope =
          executenlp_if_slope(stage.u, exec_value(d, thenEntry), exec_value(d, elseEntry));
      stages[i] = stage;
    }
    rc = executenlp_if_step(cx, b, thenEntry, elseEntry);
    if (rc != QVERR_OK) return rc;
    // The running result waits in the element's entry for the next (lower)
    // element, where it is the alternative.
    copy_entry(cx, b, b + 1 + i);
    if (i > 0) {
      if (cx->kind >= EXEC_KIND_ANALYSIS) {
        exec_value(d, b) = keyValue;
        exec_errors(d, b) = keyErrors;
        exec_string(d, b) = keyMark;
      }
      if (exec_forward(cx)) exec_deriv(d, b) = keyDeriv;
      if (analysis) {
        // The key is a constant here; the running result's chains now
        // belong to the element's entry alone.
        exec_linear(d, b) = -1;
        exec_quad(d, b) = keyQuad;
      }
      if (exec_with_interval(cx)) {
        exec_lower(d, b) = keyLower;
        exec_upper(d, b) = keyUpper;
      }
    }
  }
  if (analysis) {
    exec_linear(d, b + 1) = -1;
    exec_quad(d, b + 1) = -1;
  }
  cx->top = b;

  if (frame.active) {
    // The result is a chain of selections r_i = u_i then_i + (1 - u_i) else_i
    // with r_(i+1) as the alternative; the adjoint runs down the chain.
    std::vector<double> partials(2 * n + 1, 0.0);
    double adj = 1.0;
    for (int32_t i = 0; i < n && adj != 0.0; ++i) {
      const LookupStage& s = stages[i];
      if (s.then >= 0) partials[s.then] += adj * s.u;
      const double adjU = adj * s.slope;
      partials[0] += adjU * s.dUdKey;
      partials[1 + i] += adjU * s.dUdElem;
      const double rest = adj * (1.0 - s.u);
      adj = 0.0;
      if (s.otherwise >= 0)
        partials[s.otherwise] += rest;
      else if (s.otherwise == kRunningEntry)
        adj = rest;
    }
    rc = close_frame(cx, b, frame, partials);
  }
  return rc;
}
