// The Lagrangian's sparse second derivatives over instruction lists: the
// terms of each nonlinear row's outermost sum, each differentiated twice
// by the interpreter over its own words.
#include "devhescal_sparse.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "devhescal_program.h"
#include "instr_codes.h"
#include "instr_data.h"
#include "clib/global/linearz_expr.h"
#include "quorv.h"

namespace {

// Order of the interpreter's tensor evaluation that gives second
// derivatives, and the magnitude at which an entry is capped (the local
// solvers' infinity).
constexpr int32_t kHessianOrder = 2;
constexpr double kHessianCap = 1e20;

struct Term {
  int32_t multiplier, list, from, to, sign;
  std::vector<int32_t> cols;
  std::vector<int32_t> local;  // the interpreter's numbering of the range
};

// The columns the interpreter numbers for a Taylor evaluation of the words
// [from, to) of `list`: those its structural analysis finds the range to
// depend on, in the order of their local numbers. The analysis reads the
// words alone, so the numbering holds at every point.
int range_numbering(QuorvModel* model, int32_t list, int32_t from, int32_t to,
                    std::vector<int32_t>* local) {
  InstructionData* d = model->instr;
  devhescal_forget_row_vars(d);
  int32_t u = 0;
  const int rc = devhescal_collect_row_vars(model, -1, list, from, to, d->variables.start,
                                            &d->localIndex, &d->rowVars, &u);
  d->rowVars.count = rc == QVERR_OK ? u : 0;
  if (rc == QVERR_OK) local->assign(d->rowVars.items, d->rowVars.items + u);
  devhescal_forget_row_vars(d);
  return rc;
}

// The start of the subexpression that ends with the instruction at each
// instruction start of [from, to); false when the words are not one plain
// value (vector pushes, counts that do not add up).
bool subexpression_starts(const int32_t* w, int32_t from, int32_t to,
                          std::vector<int32_t>* startOf, std::vector<int32_t>* lastOp) {
  std::vector<int32_t> stack;
  lastOp->clear();
  for (int32_t p = from; p < to; p += linearz_instruction_size(w, p)) {
    const int32_t op = w[p];
    if (op == EP_NO_OP || op == EP_POSATE) continue;
    const InstrOpcodeInfo* info = instr_opcode_info(op);
    if (info == nullptr || info->pushes != 1) return false;
    const int32_t k = linearz_operand_count(w, p);
    if (k < 0 || static_cast<int32_t>(stack.size()) < k) return false;
    int32_t start = p;
    if (k > 0) {
      start = stack[stack.size() - static_cast<size_t>(k)];
      stack.resize(stack.size() - static_cast<size_t>(k));
    }
    (*startOf)[static_cast<size_t>(p - from)] = start;
    stack.push_back(start);
    lastOp->push_back(p);
  }
  return stack.size() == 1;
}

// The instruction that ends [from, to) with EP_NO_OP and EP_POSATE behind
// it passed over: the last entry of `ops` below `to`.
int32_t last_instruction(const std::vector<int32_t>& ops, int32_t to) {
  auto it = std::lower_bound(ops.begin(), ops.end(), to);
  return it == ops.begin() ? -1 : *(it - 1);
}

// True for a term whose second derivatives vanish: a push, or a number
// times a column.
bool plainly_linear(const int32_t* w, int32_t from, int32_t end) {
  const int32_t len = end - from;
  if (len == 2) return true;
  if (len == 5 && w[from + 4] == EP_MULTIPLY)
    return (w[from] == EP_PUSH_NUM && w[from + 2] == EP_PUSH_VAR) ||
           (w[from] == EP_PUSH_VAR && w[from + 2] == EP_PUSH_NUM);
  return false;
}

// The columns the words [from, to) read, ascending.
std::vector<int32_t> columns_of(const int32_t* w, int32_t from, int32_t to) {
  std::vector<int32_t> cols;
  for (int32_t p = from; p < to; p += linearz_instruction_size(w, p)) {
    if (w[p] == EP_PUSH_VAR) cols.push_back(w[p + 1]);
    if (w[p] == EP_VPUSH_VAR)
      for (int32_t i = 0; i < w[p + 1]; ++i) cols.push_back(w[p + 2 + i]);
  }
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  return cols;
}

// Splits the row [from, to) of `list` into the terms of its outermost sum.
void split_row(const int32_t* w, int32_t from, int32_t to, int32_t list, int32_t multiplier,
               std::vector<Term>* terms) {
  std::vector<int32_t> startOf(static_cast<size_t>(to - from) + 1, -1);
  std::vector<int32_t> ops;
  if (!subexpression_starts(w, from, to, &startOf, &ops)) {
    terms->push_back({multiplier, list, from, to, 1, columns_of(w, from, to), {}});
    return;
  }
  // (end of a subexpression, its sign): walked from the row's last
  // instruction down through EP_PLUS, EP_MINUS and EP_NEGATE.
  std::vector<std::pair<int32_t, int32_t>> open = {{to, 1}};
  while (!open.empty()) {
    const auto [end, sign] = open.back();
    open.pop_back();
    const int32_t p = last_instruction(ops, end);
    if (p < 0) continue;
    const int32_t start = startOf[static_cast<size_t>(p - from)];
    const int32_t op = w[p];
    if (op == EP_PLUS || op == EP_MINUS) {
      // The second operand ends right before the operator; the first ends
      // where the second starts.
      const int32_t q = last_instruction(ops, p);
      const int32_t secondStart = startOf[static_cast<size_t>(q - from)];
      open.push_back({secondStart, sign});
      open.push_back({p, op == EP_MINUS ? -sign : sign});
      continue;
    }
    if (op == EP_NEGATE) {
      open.push_back({p, -sign});
      continue;
    }
    const int32_t stop = p + linearz_instruction_size(w, p);
    if (plainly_linear(w, start, stop)) continue;
    terms->push_back({multiplier, list, start, stop, sign, columns_of(w, start, stop), {}});
  }
}

int64_t pair_key(int32_t i, int32_t j) {
  if (i < j) std::swap(i, j);
  return (static_cast<int64_t>(i) << 32) | static_cast<uint32_t>(j);
}

}  // namespace

int devhescal_sparse_plan(QuorvModel* model, std::vector<int32_t>* plan) {
  plan->clear();
  if (model == nullptr || model->instr == nullptr || model->instrLoaded == 0)
    return QVERR_NO_INSTRUCTIONS;
  const InstructionData* d = model->instr;
  try {
    std::vector<Term> terms;
    for (int32_t list = 0; list < 2; ++list) {
      const CodeBuffer* b = list == 0 ? &d->objective : &d->constraints;
      const int32_t rows = list == 0 ? std::min<int32_t>(b->rowCount, 1)
                                     : std::min<int32_t>(b->rowCount, model->numRows);
      for (int32_t r = 0; r < rows; ++r) {
        if (b->nonlinear != nullptr && b->nonlinear[r] == 0) continue;
        if (b->end[r] <= b->start[r]) continue;
        split_row(b->words, b->start[r], b->end[r], list, list == 0 ? 0 : r + 1, &terms);
      }
    }
    for (Term& t : terms) {
      const int rc = range_numbering(model, t.list, t.from, t.to, &t.local);
      if (rc != QVERR_OK) {
        plan->clear();
        return rc;
      }
    }
    // Terms in the order of the rows and their words, so that the pattern
    // and the sums come out the same in every run.
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& c) {
      if (a.multiplier != c.multiplier) return a.multiplier < c.multiplier;
      return a.from < c.from;
    });
    std::vector<int64_t> keys;
    for (const Term& t : terms)
      for (size_t p = 0; p < t.cols.size(); ++p)
        for (size_t q = 0; q <= p; ++q) keys.push_back(pair_key(t.cols[p], t.cols[q]));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() > static_cast<size_t>(INT32_MAX / 4)) return QVERR_NO_MEMORY;
    plan->push_back(static_cast<int32_t>(keys.size()));
    plan->push_back(static_cast<int32_t>(terms.size()));
    for (int64_t k : keys) {
      plan->push_back(static_cast<int32_t>(k >> 32));
      plan->push_back(static_cast<int32_t>(k & 0xffffffff));
    }
    for (const Term& t : terms) {
      plan->insert(plan->end(), {t.multiplier, t.list, t.from, t.to, t.sign,
                                 static_cast<int32_t>(t.cols.size())});
      plan->insert(plan->end(), t.cols.begin(), t.cols.end());
      for (size_t p = 0; p < t.cols.size(); ++p)
        for (size_t q = 0; q <= p; ++q) {
          const int64_t k = pair_key(t.cols[p], t.cols[q]);
          plan->push_back(
              static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), k) - keys.begin()));
        }
      plan->push_back(static_cast<int32_t>(t.local.size()));
      plan->insert(plan->end(), t.local.begin(), t.local.end());
    }
  } catch (const std::bad_alloc&) {
    plan->clear();
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

int devhescal_sparse_values(QuorvModel* model, const int32_t* plan, const double* x,
                            const double* u, double* values) {
  if (model == nullptr || model->instr == nullptr) return QVERR_NO_INSTRUCTIONS;
  InstructionData* d = model->instr;
  const int32_t entries = plan[0];
  const int32_t termCount = plan[1];
  const int32_t* at = plan + 2 + 2 * static_cast<int64_t>(entries);
  std::vector<int32_t> place;
  DevhescalTermWalk walk;
  for (int32_t t = 0; t < termCount; ++t) {
    // A running solve's compiled lists replay the terms and add them
    // straight into the values at their entries, up to one they do not hold
    // or give up at x, which the interpreter serves.
    if (d->program != nullptr) {
      t = devhescal_program_lagrangian_terms(d->program, plan, t, &at, x, u, kHessianCap, values,
                                             &walk);
      if (t >= termCount) break;
    }
    const int32_t multiplier = at[0], list = at[1], from = at[2], to = at[3], sign = at[4];
    const int32_t k = at[5];
    const int32_t* cols = at + 6;
    const int32_t* slots = cols + k;
    const int32_t* numbering = slots + static_cast<int64_t>(k) * (k + 1) / 2;
    const int32_t numbered = numbering[0];
    at = numbering + 1 + numbered;
    const double w = sign * u[multiplier];
    if (w == 0.0 || k == 0) continue;
    // The term's numbering comes from the plan: the interpreter then skips
    // the analysis pass it would run over the range first.
    int rc = devhescal_give_range_vars(model, numbering + 1, numbered);
    if (rc == QVERR_OK)
      rc = QVexecuteInstruct(model, 4, list, -1, kHessianOrder, from, to, const_cast<double*>(x),
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc != QVERR_OK) {
      devhescal_forget_row_vars(d);
      return rc;
    }
    // The interpreter numbers the range's columns itself: map its local
    // numbers onto the term's columns.
    const int32_t local = d->rowVars.count;
    place.assign(static_cast<size_t>(local), -1);
    for (int32_t l = 0; l < local; ++l) {
      const int32_t c = d->rowVars.items[l];
      const int32_t* hit = std::lower_bound(cols, cols + k, c);
      if (hit != cols + k && *hit == c) place[static_cast<size_t>(l)] = static_cast<int32_t>(hit - cols);
    }
    const double* vec = d->tensorResult.items;
    for (int32_t i = 0; i < local; ++i) {
      const int32_t pi = place[static_cast<size_t>(i)];
      if (pi < 0) continue;
      for (int32_t j = 0; j <= i; ++j) {
        const int32_t pj = place[static_cast<size_t>(j)];
        if (pj < 0) continue;
        double h = vec[dstore_hess_place(local, i, j)];
        if (h == 0.0 || std::isnan(h)) continue;
        h = std::clamp(h, -kHessianCap, kHessianCap);
        const int32_t p = std::max(pi, pj), q = std::min(pi, pj);
        values[slots[static_cast<int64_t>(p) * (p + 1) / 2 + q]] += w * h;
      }
    }
  }
  devhescal_forget_row_vars(d);
  return QVERR_OK;
}
