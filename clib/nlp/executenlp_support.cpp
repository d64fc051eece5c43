// Support routines of the instruction interpreter: growth of the stacks,
// number and string pushes, the node pool with its chain operations, set
// insertion, and the Hessian-times-direction callback of the nonlinear
// solvers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "executenlp.h"
#include "quorv.h"

namespace {

// Reserved number codes of the operand words that are not linearization
// constants.
constexpr double kReservedOne = 1.0;
constexpr double kReservedMinusOne = -1.0;
constexpr double kReservedZero = 0.0;

// The Hessian product's components are kept within this magnitude.
constexpr double kHessianCap = 1e20;

// The Taylor order that gives the Hessian.
constexpr int32_t kHessianOrder = 2;
// Slots of a Taylor vector before the first derivative: tag and value.
constexpr int32_t kTaylorHead = 2;

// The sum is formed in 64 bits, so a top near the int32 limit cannot wrap. With top = 4 it asks
// for 7 items, indices 0 to 6: the push writes index 5 and one entry stays spare.
template <typename T>
inline int reserve_for(GrowArray<T>* list, int32_t top) {
  // Room for index top + 2; every push asks, and the room is there nearly
  // always.
  const int64_t needed = static_cast<int64_t>(top) + 3;
  if (needed <= list->capacity) return QVERR_OK;
  return growarray_reserve(list, needed);
}

// Any list other than 0 selects the constraints, so the two push routines reject other numbers
// before they come here.
CodeBuffer* select_buffer(InstructionData* data, int32_t list) {
  return list == 0 ? &data->objective : &data->constraints;
}

// Writes a pushed constant into entry t for every kind.
void write_constant(InstructionData* d, int32_t t, double h, int32_t errors, int32_t mark,
                    int32_t dk, int32_t ik, int32_t submode) {
  // The stacks must already have been grown for the same dk and ik. A kind below
  // EXEC_KIND_ANALYSIS skips the value, the string mark and the error count.
  if (dk >= EXEC_KIND_ANALYSIS) {
    exec_value(d, t) = h;
    exec_string(d, t) = mark;
    exec_errors(d, t) = errors;
  }
  if (dk == EXEC_KIND_ANALYSIS) {
    exec_linear(d, t) = -1;
    exec_quad(d, t) = -1;
  } else if (dk == EXEC_KIND_DERIV) {
    // The derivative slot belongs to the tape in the tape submode.
    if (submode == EXEC_SUBMODE_TAPE)
      exec_tape_ref(d, t) = EXEC_TAPE_CONSTANT;
    else
      exec_deriv(d, t) = 0.0;
  } else if (dk == EXEC_KIND_TAYLOR) {
    // Column -1 names no variable, so the entry takes no pool node and is pushed without a
    // derivative.
    executenlp_taylor_push(d, t, -1, h);
  }
  // A constant is an interval of zero width: both bounds are the number itself.
  if (ik == EXEC_INTERVAL_ON) {
    exec_lower(d, t) = h;
    exec_upper(d, t) = h;
  }
}

// Links nodes first .. first + count - 1 one to the next, the last to
// `tail`.
void link_free_nodes(int32_t* next, int32_t first, int32_t count, int32_t tail) {
  // The last pass links one node too far, and the line after the loop replaces that link with the
  // tail. For first = 4, count = 3 and tail = -1 the links are 4 to 5, 5 to 6, 6 to -1.
  for (int32_t i = 0; i < count; ++i) next[first + i] = first + i + 1;
  if (count > 0) next[first + count - 1] = tail;
}

}  // namespace

int32_t executenlp_column_count(const InstructionData* data) { return data->variables.count; }

// Callers grow first and raise top afterwards, so a failure here leaves the stack height as it
// was, although some of the arrays may already be longer.
int executenlp_grow_stacks(InstructionData* data, int32_t dk, int32_t ik, int32_t top) {
  if (reserve_for(&data->scratchReals[2], top) != QVERR_OK) return QVERR_NO_MEMORY;
  if (dk > EXEC_KIND_VALUE && reserve_for(&data->scratchReals[3], top) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (dk >= EXEC_KIND_ANALYSIS) {
    if (reserve_for(&data->scratchInts[0], top) != QVERR_OK) return QVERR_NO_MEMORY;
    if (reserve_for(&data->scratchInts[1], top) != QVERR_OK) return QVERR_NO_MEMORY;
    // The tape references share the quadratic chain list: it grows in every
    // kind, not only in the analysis, so a tape evaluation never writes past
    // its end.
    if (reserve_for(&data->scratchInts[3], top) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  if ((dk == EXEC_KIND_ANALYSIS || dk == EXEC_KIND_TAYLOR) &&
      reserve_for(&data->scratchInts[2], top) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (dk == EXEC_KIND_TAYLOR &&
      dstore_reserve(&data->derivStore, &data->tensorResult, top + 3,
                     data->derivStore.activeLength) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // The first two real stacks are needed when intervals are on. Once they have storage they grow
  // in other evaluations too, and so keep pace with the rest.
  for (int k = 0; k < 2; ++k) {
    DoubleList* l = &data->scratchReals[k];
    if ((ik == EXEC_INTERVAL_ON || l->capacity > 0) && reserve_for(l, top) != QVERR_OK)
      return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// With direct set, the number comes from *value and ip stays put. Otherwise the next word of the
// list names it: an index into the number pool, a linearization constant, or a reserved code.
int executenlp_push_number(QuorvModel* model, int32_t direct, int32_t list, int32_t* top,
                           int32_t* ip, const double* value, int32_t dk, int32_t ik,
                           int32_t submode) {
  if (list != 0 && list != 1) return QVERR_INPUT;
  InstructionData* d = model->instr;
  if (executenlp_grow_stacks(d, dk, ik, *top) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t t = ++*top;
  const bool plainValue = dk == EXEC_KIND_VALUE && ik != EXEC_INTERVAL_ON;

  double h = 0.0;
  int32_t errors = 0;
  if (direct != 0) {
    h = *value;
    // A pushed value at the infinity or beyond is an error in a plain value
    // evaluation.
    if (std::fabs(h) >= MODEL_NUMBER_INFINITY && plainValue) errors = 1;
  } else {
    const CodeBuffer* buffer = select_buffer(d, list);
    // On entry ip stands on the last word consumed, so it moves before the read and ends on the
    // operand word itself.
    ++*ip;
    const int32_t w = buffer->words[*ip];
    if (w >= 0) {
      if (w >= d->numbers.count) return QVERR_INSTRUCT_SYNTAX;
      h = d->numbers.values[w];
    } else if (w >= INSTR_NUM_TINY) {
      // Negative words count downwards from -1: word -1 reads entry 0 and word -5 reads entry 4.
      // Words below INSTR_NUM_TINY have no entry here and are tested as reserved codes next.
      h = d->linConstants.value[-w - 1];
      if (w == INSTR_NUM_INFINITY && plainValue) errors = 1;
    } else if (w == INSTR_NUM_ONE) {
      h = kReservedOne;
    } else if (w == INSTR_NUM_MINUS_ONE) {
      h = kReservedMinusOne;
    } else if (w == INSTR_NUM_ZERO) {
      h = kReservedZero;
    } else {
      return QVERR_INSTRUCT_SYNTAX;
    }
  }
  write_constant(d, t, h, errors, 0, dk, ik, submode);
  return QVERR_OK;
}

int executenlp_push_string(QuorvModel* model, int32_t list, int32_t* top, int32_t* ip,
                           int32_t dk, int32_t ik, int32_t submode) {
  if (list != 0 && list != 1) return QVERR_INPUT;
  InstructionData* d = model->instr;
  if (executenlp_grow_stacks(d, dk, ik, *top) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t t = ++*top;
  const CodeBuffer* buffer = select_buffer(d, list);
  ++*ip;
  const int32_t w = buffer->words[*ip];
  // The index is checked before the table, so a bad word is reported as a syntax error even when
  // no strings are loaded.
  if (w < 0 || w >= d->strings.count) return QVERR_INSTRUCT_SYNTAX;
  if (d->strings.values == nullptr) return QVERR_STRINGS_NOT_LOADED;
  write_constant(d, t, d->strings.values[w], 0, 1, dk, ik, submode);
  return QVERR_OK;
}

// ---------------------------------------------------------------- node pool

int executenlp_init_node_pool(InstructionData* data, int32_t n) {
  const int32_t size = std::max(n, EXEC_NODE_POOL_MIN);
  // The free list is empty until all four arrays exist, so a failed set-up leaves no head pointing
  // into freed storage.
  data->nodeFreeHead = -1;
  if (growarray_create(&data->chainCoef, size) != QVERR_OK ||
      growarray_create(&data->chainMark, size) != QVERR_OK ||
      growarray_create(&data->chainColumn, size) != QVERR_OK ||
      growarray_create(&data->chainNext, size) != QVERR_OK) {
    growarray_free(&data->chainCoef);
    growarray_free(&data->chainMark);
    growarray_free(&data->chainColumn);
    growarray_free(&data->chainNext);
    return QVERR_NO_MEMORY;
  }
  link_free_nodes(data->chainNext.items, 0, size, -1);
  data->nodeFreeHead = 0;
  return QVERR_OK;
}

// Hands out the head of the free list and enlarges the pool when the list is empty. If 64 nodes
// are used up and the capacity becomes 128, nodes 64 to 127 are linked, 64 is returned and 65
// becomes the new head.
int executenlp_take_node(int32_t* node, InstructionData* data) {
  if (data->nodeFreeHead < 0) {
    // The node count is that of the next-link array, which grows last: the
    // free list is linked only once all four arrays hold the new nodes.
    const int32_t old = data->chainNext.capacity;
    // The lower limit of 1 lets a pool of capacity 0 grow, since doubling 0 would ask for nothing.
    const int64_t grown = 2 * static_cast<int64_t>(std::max(1, old));
    if (grown > INT32_MAX) return QVERR_NO_MEMORY;
    if (growarray_reserve(&data->chainCoef, grown) != QVERR_OK ||
        growarray_reserve(&data->chainMark, grown) != QVERR_OK ||
        growarray_reserve(&data->chainColumn, grown) != QVERR_OK ||
        growarray_reserve(&data->chainNext, grown) != QVERR_OK)
      return QVERR_NO_MEMORY;
    const int32_t added = data->chainNext.capacity - old;
    link_free_nodes(data->chainNext.items, old, added, -1);
    data->nodeFreeHead = old;
  }
  const int32_t k = data->nodeFreeHead;
  data->nodeFreeHead = data->chainNext.items[k];
  // The node leaves as a complete chain of one. executenlp_copy_chain relies on this for the end
  // of its copy, also when it has to release a partial one.
  data->chainNext.items[k] = -1;
  *node = k;
  return QVERR_OK;
}

// Puts the nodes one by one in front of the free list, which reverses them: chain 3, 7 released
// onto free head 9 gives 7, 3, 9. An empty chain changes nothing. The nodes must not be reachable
// from another live chain, or they would be handed out again while in use.
void executenlp_release_chain(int32_t head, int32_t* freeHead, int32_t* next) {
  int32_t k = head;
  while (k >= 0) {
    // The successor is read first because the next line overwrites the link.
    const int32_t following = next[k];
    next[k] = *freeHead;
    *freeHead = k;
    k = following;
  }
}

// The copy keeps the node order, and *newHead is written only on success. Marks are copied as
// plain numbers, so for a quadratic chain, whose marks are heads of sub-chains, both chains would
// share those sub-chains. The arrays are read through d each time because taking a node may grow
// them.
int executenlp_copy_chain(QuorvModel* model, int32_t head, int32_t* newHead) {
  InstructionData* d = model->instr;
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t k = head; k >= 0; k = d->chainNext.items[k]) {
    int32_t c = -1;
    if (executenlp_take_node(&c, d) != QVERR_OK) {
      executenlp_release_chain(first, &d->nodeFreeHead, d->chainNext.items);
      return QVERR_NO_MEMORY;
    }
    d->chainCoef.items[c] = d->chainCoef.items[k];
    d->chainMark.items[c] = d->chainMark.items[k];
    d->chainColumn.items[c] = d->chainColumn.items[k];
    if (last >= 0)
      d->chainNext.items[last] = c;
    else
      first = c;
    last = c;
  }
  *newHead = first;
  return QVERR_OK;
}

// Merges two chains sorted by falling column, reusing their nodes, so both old heads are spent
// afterwards. With *F = 0, columns 5 (2.0), 3 (1.0) merged with 3 (-1.0), 1 (4.0) give 5 (2.0), 1
// (4.0): column 3 cancels and both its nodes return to the pool. With *F nonzero, each node kept
// is marked 1.
int executenlp_merge_chains(int32_t* F, int32_t* headA, int32_t* headB, int32_t* result,
                            InstructionData* pool) {
  int32_t a = *headA;
  int32_t b = *headB;
  if (a < -1 || b < -1) return 1;
  const bool nonlinear = *F != 0;
  // One empty chain allows a shortcut unless marking is asked for; then the other chain must still
  // go through the loop to have its nodes marked.
  if ((a < 0 || b < 0) && ((a < 0 && b < 0) || !nonlinear)) {
    *result = a < 0 ? b : a;
    return 0;
  }
  double* coef = pool->chainCoef.items;
  int32_t* mark = pool->chainMark.items;
  const int32_t* column = pool->chainColumn.items;
  int32_t* next = pool->chainNext.items;

  int32_t first = -1;
  int32_t last = -1;
  auto append = [&](int32_t k) {
    if (last >= 0)
      next[last] = k;
    else
      first = k;
    last = k;
  };
  bool restLinked = false;
  while (a >= 0 || b >= 0) {
    if (!nonlinear && (a < 0 || b < 0)) {
      // The rest of the other chain stays as it is.
      append(a >= 0 ? a : b);
      restLinked = true;
      break;
    }
    // An exhausted chain counts as column -2, so the other chain's node wins the comparison and
    // the branch for equal columns sees two real nodes.
    const int32_t ca = a >= 0 ? column[a] : -2;
    const int32_t cb = b >= 0 ? column[b] : -2;
    if (ca > cb) {
      const int32_t k = a;
      a = next[a];
      if (nonlinear) mark[k] = 1;
      append(k);
    } else if (cb > ca) {
      const int32_t k = b;
      b = next[b];
      if (nonlinear) mark[k] = 1;
      append(k);
    } else {
      const int32_t keep = a;
      const int32_t drop = b;
      a = next[a];
      b = next[b];
      // A mark of 1 on either node outlasts the merge. The coefficient then no longer holds a sum
      // and is set to 1.0.
      const int32_t m = nonlinear ? 1 : std::max(mark[keep], mark[drop]);
      mark[keep] = m;
      if (m < 1)
        coef[keep] += coef[drop];
      else
        coef[keep] = 1.0;
      // Cutting the link makes this node a chain of its own; otherwise the release would also free
      // the rest of chain B, which b still walks.
      next[drop] = -1;
      executenlp_release_chain(drop, &pool->nodeFreeHead, next);
      if (m < 1 && coef[keep] == 0.0) {
        // The column drops out of the linear part.
        next[keep] = -1;
        executenlp_release_chain(keep, &pool->nodeFreeHead, next);
      } else {
        append(keep);
      }
    }
  }
  // The last node may still point to a node that was merged away and released, so the chain is
  // ended here. A linked rest brings its own end.
  if (last >= 0 && !restLinked) next[last] = -1;
  *result = first;
  return 0;
}

// Outside the analysis, or with two empty chains, neither flag is touched. Otherwise the step flag
// is set before the merge because the merge reads it to decide on marking. *headB keeps its old
// number although its nodes are spent, so the caller must not release it.
int executenlp_merge_nonlinear(int32_t dk, int32_t* rowNonlinear, int32_t* stepFlag,
                               int32_t* headA, int32_t* headB, InstructionData* pool) {
  if (dk != EXEC_KIND_ANALYSIS || (*headA < 0 && *headB < 0)) return 0;
  *rowNonlinear = 1;
  *stepFlag = 1;
  return executenlp_merge_chains(stepFlag, headA, headB, headA, pool);
}

void executenlp_mark_nonlinear(int32_t skip, int32_t* rowNonlinear, int32_t head, int32_t* mark,
                               const int32_t* next) {
  if (skip != 0 || head < 0) return;
  for (int32_t k = head; k >= 0; k = next[k]) mark[k] = 1;
  *rowNonlinear = 1;
}

// Folds the chains of the top n entries into the lowest of them, from the top down: with n = 3 and
// top = 7, entry 7 goes into 6, then 6 into 5, and top ends at 5. Values are not combined here.
int executenlp_merge_top_chains(InstructionData* data, int32_t sentinelColumn, int32_t n,
                                int32_t* top, int32_t* F) {
  if (n == 1) {
    // A single operand still passes through one merge.
    if (executenlp_grow_stacks(data, EXEC_KIND_ANALYSIS, EXEC_INTERVAL_OFF, *top) != QVERR_OK)
      return QVERR_NO_MEMORY;
    // The extra node makes the upper chain non-empty, so the loop below calls the merge even if
    // the operand's own chain is empty.
    int32_t node = -1;
    if (executenlp_take_node(&node, data) != QVERR_OK) return QVERR_NO_MEMORY;
    data->chainCoef.items[node] = 0.0;
    data->chainMark.items[node] = 0;
    data->chainColumn.items[node] = sentinelColumn;
    const int32_t t = ++*top;
    exec_value(data, t) = 0.0;
    exec_errors(data, t) = 0;
    exec_string(data, t) = 0;
    exec_linear(data, t) = node;
    exec_quad(data, t) = -1;
    n = 2;
  }
  for (int32_t i = 0; i < n - 1; ++i) {
    const int32_t t = *top;
    int32_t& lower = exec_linear(data, t - 1);
    int32_t& upper = exec_linear(data, t);
    if (lower >= 0 || upper >= 0) {
      if (executenlp_merge_chains(F, &lower, &upper, &lower, data) != 0) return QVERR_INTERNAL;
      // The nodes now belong to the lower entry or the pool; a head left here would give them a
      // second owner.
      upper = -1;
    }
    --*top;
  }
  return QVERR_OK;
}

// Each node k of a slot's chain owns a further chain that starts at sub[k]. Those go first, while
// the slot's own links are intact; once released, its links lead into the free list. Heads are
// reset to -1, so a repeated call finds nothing to free.
void executenlp_release_slot_chains(int32_t* heads, int32_t highest, int32_t* freeHead,
                                    int32_t* next, const int32_t* sub) {
  for (int32_t s = highest; s >= 0; --s) {
    for (int32_t k = heads[s]; k >= 0; k = next[k])
      executenlp_release_chain(sub[k], freeHead, next);
    executenlp_release_chain(heads[s], freeHead, next);
    heads[s] = -1;
  }
}

// In a quadratic chain the mark holds the head of a sub-chain, not a nonlinearity flag. The
// caller's copy of the head is not reset.
void executenlp_release_quad_chain(InstructionData* data, int32_t head) {
  int32_t* next = data->chainNext.items;
  for (int32_t k = head; k >= 0; k = next[k])
    executenlp_release_chain(data->chainMark.items[k], &data->nodeFreeHead, next);
  executenlp_release_chain(head, &data->nodeFreeHead, next);
}

IntList* executenlp_add_unique(IntList* set, int32_t value) {
  if (set == nullptr || set->items == nullptr || set->capacity <= 0) return set;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->items[i] == value) return set;
  // The set grows rather than write past its storage; should it fail to
  // grow, the value is left out (the set only informs later passes).
  if (set->count >= set->capacity &&
      growarray_reserve(set, static_cast<int64_t>(set->count) + 1) != QVERR_OK)
    return set;
  set->items[set->count++] = value;
  return set;
}

// ------------------------------------------------ Hessian times direction

int executenlp_hessian_direction(QuorvModel* model, void* /*unused*/, int row, double* x,
                                 double* direction, double* /*unusedLower*/,
                                 double* /*unusedUpper*/, int /*unusedNewPoint*/, int count,
                                 int* columns, double* out) {
  // out is indexed by position in columns, while direction is indexed by the column number itself.
  if (model == nullptr || model->instr == nullptr) return QVERR_NO_INSTRUCTIONS;
  InstructionData* d = model->instr;
  int32_t list = 1;
  int32_t listRow = row;
  if (row == -1) {
    list = 0;
    listRow = 0;
  }

  if (runctl_check_progress(model, d->loadStart, -1, CB_LOC_INSTR_DERIV, 0) < 0)
    return QVERR_INTERRUPT;

  // The counter saturates rather than wrap for very long column lists.
  const int64_t entries = (static_cast<int64_t>(count) * count + count) / 2;
  // The work is counted as the entries of a lower triangle with its diagonal, so 3 columns add 6.
  const int64_t total = static_cast<int64_t>(d->hessEvalCount) + std::max<int64_t>(entries, 0);
  d->hessEvalCount = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));

  if (count <= 0) return QVERR_OK;
  // A zero direction has a zero product, so the row need not be evaluated.
  bool anyDirection = false;
  for (int k = 0; k < count; ++k)
    if (direction[columns[k]] != 0.0) anyDirection = true;
  if (!anyDirection) {
    for (int k = 0; k < count; ++k) out[k] = 0.0;
    return QVERR_OK;
  }

  // This run fills the tensor, the row's variable count and the column-to-local map, so their
  // pointers are fetched after it. On failure out is left unwritten.
  const int rc = QVexecuteInstruct(model, 4, list, listRow, kHessianOrder, 0, 0, x, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;

  const int32_t u = d->rowVars.count;
  const double* vec = d->tensorResult.items;
  const int32_t* local = d->localIndex.items;
  const int64_t hessBase = kTaylorHead + static_cast<int64_t>(u);
  // Reads the packed lower triangle behind the first derivatives. With 3 local variables the base
  // is 5, so the pair (1, 2) is swapped to (2, 1) and read at 5 + 3 + 1 = 9. A negative local
  // number means the column is not in the row, and its entry is 0.
  auto hessian = [&](int32_t i, int32_t j) -> double {
    if (i < 0 || j < 0) return 0.0;
    if (i < j) std::swap(i, j);
    return vec[hessBase + static_cast<int64_t>(i) * (i + 1) / 2 + j];
  };
  for (int k = 0; k < count; ++k) {
    const int32_t lk = local[columns[k]];
    double sum = 0.0;
    for (int j = 0; j < count; ++j) {
      const double dj = direction[columns[j]];
      // Skipping zero components saves work and also avoids 0 times an infinite entry, which would
      // turn the whole sum into NaN.
      if (dj != 0.0) sum += dj * hessian(lk, local[columns[j]]);
    }
    // NaN is tested first because both comparisons below are false for it and would let it
    // through. Infinite sums end at the cap with their sign.
    if (std::isnan(sum))
      sum = 0.0;
    else if (sum >= kHessianCap)
      sum = kHessianCap;
    else if (sum <= -kHessianCap)
      sum = -kHessianCap;
    out[k] = sum;
  }
  return QVERR_OK;
}
