// The Taylor kind of the interpreter (mode 4 with a point): the set-up of a
// row's local variables and of the derivative store, the updates the
// operator steps call, the operators whose tensors follow from their
// partial derivatives, and the finish that hands out the row's tensors and
// its gradient over all columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "dstore_view.h"
#include "executenlp.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Relative steps of the central differences of first partials: the cube
// root of the double precision for second partials, its fourth root for
// third partials (a difference of differences).
constexpr double kSecondStep = 6.0554544523933395e-06;
constexpr double kThirdStep = 1.220703125e-04;

// Operators whose higher partials are 0: kinked constant or kinked
// linear in their operands, or linear.
bool flat_higher(int32_t opcode) {
  switch (opcode) {
    case EP_SUM:
    case EP_AVG:
    case EP_MIN:
    case EP_MAX:
    case EP_MOD:
    case EP_TRUNC:
    case EP_SIGN:
    case EP_FLOOR:
    case EP_INT:
    case EP_WRAP:
    case EP_RAND:
      return true;
    default:
      return false;
  }
}

int32_t row_key(int32_t list, int32_t row) { return list == 0 ? 0 : row + 1; }

// The partials of the result of the records written since the tape counter
// was -1, with respect to the stack slots base .. base + k - 1, whose tape
// references are numCols + slot. A reverse sweep like the gradient's.
void sweep_slot_partials(InstructionData* d, int32_t counter, int32_t numCols, int32_t base,
                         int32_t k, std::vector<double>* partials) {
  partials->assign(static_cast<size_t>(k), 0.0);
  const double* value = d->scratchReals[3].items;
  const int32_t* link = d->tapeLinks.items;
  struct Pending {
    double adj;
    int32_t link;
    int32_t next;
  };
  std::vector<Pending> pending;
  auto leaf = [&](double adj, int32_t l) {
    const int32_t s = l - numCols - base;
    if (l >= numCols && s >= 0 && s < k) (*partials)[static_cast<size_t>(s)] += adj;
  };
  int32_t pos = counter;
  double adj = 1.0;
  while (pos >= 0) {
    const int32_t n = link[pos];
    const int32_t next = pos - n - 1;
    // Operands before the last wait; the last one's subtree ends just
    // before this record's operand entries.
    for (int32_t e = pos - n; e < pos - 1; ++e) pending.push_back({adj * value[e], link[e], -1});
    const int32_t e = pos - 1;
    const double a = adj * value[e];
    if (link[e] == EXEC_TAPE_RESULT) {
      adj = a;
      pos = next;
      continue;
    }
    leaf(a, link[e]);
    // Pop the operands whose subtrees come next, right to left.
    pos = next;
    bool descended = false;
    while (!pending.empty()) {
      const Pending p = pending.back();
      pending.pop_back();
      if (p.link == EXEC_TAPE_RESULT) {
        adj = p.adj;
        descended = true;
        break;
      }
      leaf(p.adj, p.link);
    }
    if (!descended) break;
  }
}

// Everything of the stack that a step run changes, for the runs at moved
// operand values.
struct StackCopy {
  std::vector<double> value;
  std::vector<int32_t> errors;
  std::vector<int32_t> strings;
};

void save_slots(InstructionData* d, int32_t from, int32_t to, StackCopy* c) {
  c->value.clear();
  c->errors.clear();
  c->strings.clear();
  for (int32_t s = from; s <= to; ++s) {
    c->value.push_back(exec_value(d, s));
    c->errors.push_back(exec_errors(d, s));
    c->strings.push_back(exec_string(d, s));
  }
}

void restore_slots(InstructionData* d, int32_t from, const StackCopy& c) {
  for (size_t i = 0; i < c.value.size(); ++i) {
    const int32_t s = from + static_cast<int32_t>(i);
    exec_value(d, s) = c.value[i];
    exec_errors(d, s) = c.errors[i];
    exec_string(d, s) = c.strings[i];
  }
}

// One run of the step in the tape submode from the stack state before it;
// the partials of its result with respect to the slots base .. t0.
int tape_run(ExecContext* cx, int32_t opcode, ExecStepFn step, int32_t t0, int32_t ip0,
             int32_t* base, std::vector<double>* partials) {
  InstructionData* d = cx->data;
  if (growarray_reserve(&d->tapeLinks, INSTR_LIST_INITIAL) != QVERR_OK ||
      growarray_reserve(&d->scratchReals[3], INSTR_LIST_INITIAL) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t s = 0; s <= t0; ++s) exec_tape_ref(d, s) = cx->numCols + s;
  cx->ip = ip0;
  cx->top = t0;
  cx->tapeCounter = -1;
  cx->kind = EXEC_KIND_DERIV;
  cx->submode = EXEC_SUBMODE_TAPE;
  const int rc = step(cx, opcode);
  cx->kind = EXEC_KIND_TAYLOR;
  cx->submode = EXEC_SUBMODE_FORWARD;
  if (rc != QVERR_OK) return rc;
  // These operators replace their operands by one result.
  if (cx->top > t0 || cx->top < 0) return QVERR_INTERNAL;
  *base = cx->top;
  sweep_slot_partials(d, cx->tapeCounter, cx->numCols, *base, t0 - *base + 1, partials);
  return QVERR_OK;
}

}  // namespace

bool executenlp_taylor_by_partials_opcode(int32_t opcode) {
  switch (opcode) {
    case EP_USER:
    case EP_NPV:
    case EP_SUMPROD:
    case EP_SUMIF:
    case EP_VLOOKUP:
    case EP_PSN:
    case EP_PSL:
    case EP_NORMDENS:
    case EP_NORMSINV:
    case EP_LGM:
    case EP_FPA:
    case EP_FPL:
    case EP_PEL:
    case EP_PEB:
    case EP_PPS:
    case EP_PPL:
    case EP_EXPOINV:
    case EP_PTD:
    case EP_PCX:
    case EP_PBN:
    case EP_PFS:
    case EP_PFD:
    case EP_NORMINV:
    case EP_UNIFINV:
    case EP_PHG:
    case EP_TRIAINV:
    case EP_MULTINV:
      return true;
    default:
      return flat_higher(opcode);
  }
}

int executenlp_taylor_by_partials(ExecContext* cx, int32_t opcode, ExecStepFn step) {
  InstructionData* d = cx->data;
  const int32_t order = d->derivStore.order;
  const int32_t t0 = cx->top;
  const int32_t ip0 = cx->ip;
  StackCopy before;
  save_slots(d, 0, t0, &before);

  int32_t base = 0;
  std::vector<double> p;
  int rc = tape_run(cx, opcode, step, t0, ip0, &base, &p);
  if (rc != QVERR_OK) return rc;
  const int32_t k = t0 - base + 1;
  const int32_t ipAfter = cx->ip;
  const int32_t pendingAfter = cx->pendingCode;
  StackCopy after;
  save_slots(d, base, base, &after);

  std::vector<double> h;
  std::vector<double> c;
  if (order >= 2 && !flat_higher(opcode)) {
    std::vector<bool> varies(static_cast<size_t>(k));
    std::vector<double> a(static_cast<size_t>(k));
    for (int32_t m = 0; m < k; ++m) {
      varies[static_cast<size_t>(m)] = SlotView(d, base + m).state != DSTORE_CONSTANT;
      a[static_cast<size_t>(m)] = before.value[static_cast<size_t>(base + m)];
    }
    const int32_t interval = cx->interval;
    cx->interval = EXEC_INTERVAL_OFF;
    // The partials with operands moved by the given amounts.
    auto run = [&](const std::vector<double>& shift, std::vector<double>* out) {
      restore_slots(d, 0, before);
      for (int32_t m = 0; m < k; ++m) exec_value(d, base + m) += shift[static_cast<size_t>(m)];
      int32_t b = 0;
      const int r = tape_run(cx, opcode, step, t0, ip0, &b, out);
      return r != QVERR_OK ? r : (b == base ? QVERR_OK : QVERR_INTERNAL);
    };
    auto step2 = [&](int32_t m) { return kSecondStep * std::max(1.0, std::fabs(a[m])); };
    auto step3 = [&](int32_t m) { return kThirdStep * std::max(1.0, std::fabs(a[m])); };
    h.assign(static_cast<size_t>(k) * k, 0.0);
    std::vector<double> shift(static_cast<size_t>(k), 0.0);
    std::vector<double> up;
    std::vector<double> down;
    for (int32_t n = 0; n < k && rc == QVERR_OK; ++n) {
      if (!varies[static_cast<size_t>(n)]) continue;
      const double hn = step2(n);
      shift[static_cast<size_t>(n)] = hn;
      rc = run(shift, &up);
      shift[static_cast<size_t>(n)] = -hn;
      if (rc == QVERR_OK) rc = run(shift, &down);
      shift[static_cast<size_t>(n)] = 0.0;
      for (int32_t m = 0; m < k && rc == QVERR_OK; ++m)
        h[static_cast<size_t>(m * k + n)] =
            (up[static_cast<size_t>(m)] - down[static_cast<size_t>(m)]) / (2.0 * hn);
    }
    for (int32_t m = 0; m < k; ++m)
      for (int32_t n = m + 1; n < k; ++n)
        if (varies[static_cast<size_t>(m)] && varies[static_cast<size_t>(n)]) {
          const double s = 0.5 * (h[static_cast<size_t>(m * k + n)] + h[static_cast<size_t>(n * k + m)]);
          h[static_cast<size_t>(m * k + n)] = s;
          h[static_cast<size_t>(n * k + m)] = s;
        }
    if (order >= 3 && rc == QVERR_OK) {
      c.assign(static_cast<size_t>(k) * k * k, 0.0);
      std::vector<double> pp;
      std::vector<double> pm;
      std::vector<double> mp;
      std::vector<double> mm;
      for (int32_t n = 0; n < k && rc == QVERR_OK; ++n) {
        if (!varies[static_cast<size_t>(n)]) continue;
        for (int32_t l = n; l < k && rc == QVERR_OK; ++l) {
          if (!varies[static_cast<size_t>(l)]) continue;
          const double hn = step3(n);
          const double hl = step3(l);
          auto at = [&](double sn, double sl, std::vector<double>* out) {
            shift[static_cast<size_t>(n)] += sn;
            shift[static_cast<size_t>(l)] += sl;
            const int r = run(shift, out);
            std::fill(shift.begin(), shift.end(), 0.0);
            return r;
          };
          // A second difference of the first partials; along one operand
          // the steps add up to 2h.
          rc = at(hn, hl, &pp);
          if (rc == QVERR_OK) rc = at(hn, -hl, &pm);
          if (rc == QVERR_OK) rc = at(-hn, hl, &mp);
          if (rc == QVERR_OK) rc = at(-hn, -hl, &mm);
          for (int32_t m = 0; m < k && rc == QVERR_OK; ++m) {
            const size_t i = static_cast<size_t>(m);
            const double v = n == l ? (pp[i] - 2.0 * p[i] + mm[i]) / (4.0 * hn * hn)
                                    : (pp[i] - pm[i] - mp[i] + mm[i]) / (4.0 * hn * hl);
            c[static_cast<size_t>((m * k + n) * k + l)] = v;
            c[static_cast<size_t>((m * k + l) * k + n)] = v;
          }
        }
      }
    }
    cx->interval = interval;
    // The stack as the first run left it.
    restore_slots(d, 0, before);
    restore_slots(d, base, after);
    cx->ip = ipAfter;
    cx->top = base;
    cx->pendingCode = pendingAfter;
    if (rc != QVERR_OK) return rc;
  }

  std::vector<int32_t> slots(static_cast<size_t>(k));
  for (int32_t m = 0; m < k; ++m) slots[static_cast<size_t>(m)] = base + m;
  return deriv_compose(cx->model, base, slots.data(), k, p.data(), h.empty() ? nullptr : h.data(),
                       c.empty() ? nullptr : c.data(), exec_value(d, base), order);
}

// ------------------------------------------------------------ step updates

void executenlp_taylor_push(InstructionData* d, int32_t t, int32_t column, double value) {
  int32_t local = -1;
  if (column >= 0 && column < d->localIndex.capacity && d->localIndex.items != nullptr)
    local = d->localIndex.items[column];
  exec_linear(d, t) = -1;
  if (local >= 0) {
    int32_t node = -1;
    // The pool grows on demand; a failure leaves the entry a constant.
    if (executenlp_take_node(&node, d) == QVERR_OK) {
      d->chainColumn.items[node] = local;
      d->chainCoef.items[node] = 1.0;
      d->chainMark.items[node] = 0;
      exec_linear(d, t) = node;
    } else {
      local = -1;
    }
  }
  dstore_push(d, t, local, value);
}

int executenlp_taylor_unary(QuorvModel* model, int32_t t, int32_t opcode) {
  return deriv_unary_op(model, t, opcode, model->instr->derivStore.order);
}

int executenlp_taylor_binary(QuorvModel* model, int32_t t, int32_t t2, int32_t opcode) {
  return deriv_binary_op(model, t, t2, opcode, model->instr->derivStore.order);
}

int executenlp_taylor_clear(QuorvModel* model, int32_t t, int32_t t2) {
  InstructionData* d = model->instr;
  if (t2 >= 0 && t2 != t) {
    dstore_clear_chain(d, t2);
    executenlp_release_chain(exec_linear(d, t2), &d->nodeFreeHead, d->chainNext.items);
    exec_linear(d, t2) = -1;
  }
  return dstore_init_general(model, t);
}

int executenlp_taylor_scale(QuorvModel* model, int32_t t, double f) {
  InstructionData* d = model->instr;
  double* row = d->derivStore.rows[t];
  const int32_t state = static_cast<int32_t>(row[0]);
  if (state < 0) return QVERR_INTERNAL;
  row[1] *= f;
  // A single variable keeps its one derivative at its own place.
  if (state >= DSTORE_SINGLE) row[state] *= f;
  if (state == DSTORE_GENERAL) dstore_scale_chain(d, t, f);
  return QVERR_OK;
}

int executenlp_taylor_if(QuorvModel* model, int32_t cond, int32_t then, int32_t otherwise) {
  InstructionData* d = model->instr;
  // The blend b + u (a - b) of the branches by the condition's value.
  const double u = SlotView(d, cond).value();
  const double a = SlotView(d, then).value();
  const double b = SlotView(d, otherwise).value();
  const int32_t slots[3] = {cond, then, otherwise};
  const double p[3] = {a - b, u, 1.0 - u};
  const double h[9] = {0.0, 1.0, -1.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0};
  return deriv_compose(model, cond, slots, 3, p, h, nullptr, b + u * (a - b),
                       d->derivStore.order);
}

// ---------------------------------------------------------- entry, finish

int executenlp_taylor_set_up(ExecContext* cx, int32_t row, int32_t order) {
  QuorvModel* model = cx->model;
  InstructionData* d = cx->data;
  if (order < 0) order = 0;
  if (order > 3) order = 3;
  cx->taylorHit = 0;
  // A range is numbered for this call only, unless its caller gave its
  // variables; a row is kept until another row, a load, an addition or a
  // reset.
  const int32_t key = row >= 0 ? row_key(cx->list, row) : INSTR_GIVEN_RANGE_VARS;
  if (key != d->rowVarsOwner) {
    devhescal_forget_row_vars(d);
    int32_t u = 0;
    const int rc = devhescal_collect_row_vars(model, row, cx->list, cx->from, cx->to, cx->x,
                                              &d->localIndex, &d->rowVars, &u);
    if (rc != QVERR_OK) {
      devhescal_forget_row_vars(d);
      return rc;
    }
    d->rowVars.count = u;
    d->rowVarsOwner = row >= 0 ? key : INSTR_NO_ROW_VARS;
  }
  const int64_t u = d->rowVars.count;
  const int64_t length = dstore_length(u, order);
  if (length > INT32_MAX) return QVERR_NO_MEMORY;
  if (dstore_reserve(&d->derivStore, &d->tensorResult, DSTORE_START_SLOTS, length) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // An evaluation that stopped early may have left places off the chains.
  if (d->derivStore.dirty != 0) dstore_clear_all(&d->derivStore);
  d->derivStore.dirty = 1;
  cx->order = order;
  d->derivStore.order = order;
  d->derivStore.activeLength = static_cast<int32_t>(length);

  CodeBuffer* b = cx->buffer;
  if (order >= 2 && row >= 0 && b->nonlinear != nullptr && b->nonlinear[row] != 0) {
    int32_t hit = 0;
    const int rc = devhescal_quadratic_hessian(model, row, cx->list, 0, &hit);
    if (rc != QVERR_OK) return rc;
    if (hit != 0) {
      // The Hessian is the cached one; the loop gives the value and the
      // gradient.
      cx->taylorHit = 1;
      d->derivStore.order = 1;
      d->derivStore.activeLength = static_cast<int32_t>(dstore_length(u, 1));
    }
  }
  return QVERR_OK;
}

int executenlp_taylor_finish(ExecContext* cx, int32_t row, double* derivative) {
  QuorvModel* model = cx->model;
  InstructionData* d = cx->data;
  const int64_t u = d->rowVars.count;
  const int64_t length = dstore_length(u, cx->order);
  double* out = d->tensorResult.items;
  const SlotView top(d, 0);
  if (top.state == DSTORE_GENERAL && cx->taylorHit == 0) {
    std::copy(top.p, top.p + length, out);
  } else {
    std::fill(out, out + length, 0.0);
    out[0] = top.state;
    out[1] = top.value();
    if (cx->taylorHit != 0) {
      for (int64_t i = 0; i < u; ++i) out[DSTORE_HEAD + i] = top.grad(static_cast<int32_t>(i));
      const double* cached = d->quadCache.slots[cx->list == 0 ? 0 : row + 1];
      const int64_t w = DSTORE_HEAD + u + u * (u + 1) / 2;
      std::copy(cached + DSTORE_HEAD + u, cached + w, out + DSTORE_HEAD + u);
      out[0] = DSTORE_GENERAL;
    } else if (top.state >= DSTORE_SINGLE) {
      out[top.state] = top.p[top.state];
    }
  }
  out[1] = exec_value(d, 0);

  if (cx->order == 1 && derivative != nullptr) {
    std::fill(derivative, derivative + cx->numCols, 0.0);
    // A range has no linear data elsewhere: its own words gave every term.
    const int32_t which = row >= 0 ? cx->list : -1;
    const int32_t listRow = cx->list == 0 ? 0 : row;
    return devhescal_scatter_gradient(model, which, listRow, derivative);
  }
  return QVERR_OK;
}

void executenlp_taylor_exit(ExecContext* cx, int rc) {
  InstructionData* d = cx->data;
  for (int32_t s = 0; s <= cx->top; ++s) {
    dstore_clear_chain(d, s);
    executenlp_release_chain(exec_linear(d, s), &d->nodeFreeHead, d->chainNext.items);
    exec_linear(d, s) = -1;
  }
  // Every operand was consumed and every entry left is cleared unless a
  // step stopped the evaluation in its midst.
  const bool finished = rc == QVERR_OK || rc == DOMAIN_ERROR || rc == QVERR_STRING_OP;
  if (finished) d->derivStore.dirty = 0;
}
