// QVconvexrelaxModel: the objective transformations and the two phases of
// the relaxation (atomization, then relaxation rows over the defining rows).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbbman_init.h"
#include "clib/global/gopbbman_poll.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "quorv.h"

namespace {

constexpr int32_t kOpsRoom = 100;
constexpr const char* kSrc = "clib/global/convexr_driver";

// Bound of the violation variable of the least-violation form by the
// largest right-hand side h of the original rows.
double violation_bound(double h) {
  if (10.0 * h > 1e6) return 1e6;
  if (h == 0.0) return 10.0;
  if (h == 1.0) return 2e-5;
  if (h > 0.0 && h < 1.0) return MODEL_NUMBER_INFINITY;
  return 10.0 * h;
}

// Row 0 of the objective list becomes `op operand` with its other words
// blanked; a row shorter than two words is moved to the end of the buffer.
int set_objective(CodeBuffer* obj, int32_t op, int32_t operand) {
  const int32_t s = obj->start[0];
  const int32_t e = obj->end[0];
  if (e - s >= 2) {
    obj->words[s] = op;
    obj->words[s + 1] = operand;
    linearz_list_fill_zeros(obj, s + 2, e);
    return QVERR_OK;
  }
  linearz_list_fill_zeros(obj, s, e);
  const int32_t at = obj->wordCount;
  const int rc = linearz_list_append(obj, op, operand);
  if (rc != QVERR_OK) return rc;
  obj->start[0] = at;
  obj->end[0] = obj->wordCount;
  obj->length[0] = 2;
  return QVERR_OK;
}

// The model whose rows a working model started from.
const QuorvModel* origin_of(const QuorvModel* model) {
  if (model->originModel != nullptr) return model->originModel;
  if (model->sourceModel != nullptr) return model->sourceModel;
  return model;
}

// Modes -1 and -3: the feasibility form (least violation of the nonlinear
// equalities) for a zero objective, else the epigraph form.
int objective_forms(QuorvModel* model, int32_t mode) {
  InstructionData* d = model->instr;
  CodeBuffer* obj = &d->objective;
  CodeBuffer* cons = &d->constraints;
  const GopParamBlock* gop = model->GOPPam;
  if (obj->rowCount < 1) return QVERR_OK;
  if (mode == -3) {
    if (obj->end[0] - obj->start[0] >= 2) {
      const int rc = set_objective(obj, EP_PUSH_NUM, INSTR_NUM_ZERO);
      if (rc != QVERR_OK) return rc;
    }
  }
  double v = 0.0, lo = 0.0, hi = 0.0;
  int rc = convexr_eval_range(model, 0, obj->start[0], obj->end[0], &v, &lo, &hi);
  if (rc != QVERR_OK) return rc;
  linearz_clamp_infinite(&lo);
  linearz_clamp_infinite(&hi);
  if (gopbbman_scaled_diff(2, hi, lo, gop->fltTol) <= gop->fltTol &&
      std::max(std::fabs(lo), std::fabs(hi)) <= gop->boxTol) {
    const QuorvModel* origin = origin_of(model);
    if (origin->instr == nullptr) return QVERR_OK;
    const CodeBuffer* oc = &origin->instr->constraints;
    obj->kind[0] = 'L';
    model->objSense = 1;
    double h = 0.0;
    if (origin != model && origin->rhs != nullptr)
      for (int32_t i = 0; i < origin->numRows; ++i) h = std::max(h, std::fabs(origin->rhs[i]));
    int32_t z = -1;
    rc = linearz_add_aux_var(&d->variables, 0.0, violation_bound(h), 'C', &z);
    if (rc == QVERR_OK) rc = set_objective(obj, EP_PUSH_VAR, z);
    const int32_t rows = cons->rowCount;
    for (int32_t j = 0; j < rows && rc == QVERR_OK; ++j) {
      // Only rows that the origin holds and knows as nonlinear.
      if (cons->kind[j] != 'E' || j >= oc->rowCount || oc->nonlinear == nullptr ||
          oc->nonlinear[j] == 0 || cons->end[j] <= cons->start[j])
        continue;
      const int32_t s = cons->start[j];
      const int32_t e = cons->end[j];
      const int32_t first = cons->wordCount;
      rc = linearz_list_copy_range(cons, cons, s, e);
      if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_PUSH_VAR, z);
      if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_MINUS, 0);
      if (rc == QVERR_OK) rc = linearz_end_row(cons, 'L');
      if (rc != QVERR_OK) break;
      cons->nonlinear[cons->rowCount - 1] = 1;
      linearz_list_fill_zeros(cons, s, e);
      const int32_t last = cons->wordCount - 1;  // its EP_MINUS
      rc = linearz_list_copy_range(cons, cons, first, last);
      if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_PLUS, 0);
      if (rc == QVERR_OK) rc = linearz_end_row(cons, 'G');
      if (rc == QVERR_OK) cons->nonlinear[cons->rowCount - 1] = 1;
    }
    return rc;
  }
  const int32_t s = obj->start[0];
  const int32_t e = obj->end[0];
  if (e - s >= 3 || (e > s && obj->words[s] != EP_PUSH_VAR)) {
    int32_t z = -1;
    rc = linearz_add_aux_var(&d->variables, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY, 'C', &z);
    if (rc == QVERR_OK) rc = linearz_list_copy_range(obj, cons, s, e);
    if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_PUSH_VAR, z);
    if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_MINUS, 0);
    if (rc == QVERR_OK) rc = linearz_end_row(cons, 'E');
    if (rc == QVERR_OK) cons->nonlinear[cons->rowCount - 1] = obj->nonlinear[0];
    if (rc == QVERR_OK) rc = set_objective(obj, EP_PUSH_VAR, z);
  }
  return rc;
}

// Mode -7: objective + coefficient x (row objMoveRow), the row becoming its
// variable.
int move_row_into_objective(QuorvModel* model) {
  InstructionData* d = model->instr;
  CodeBuffer* obj = &d->objective;
  CodeBuffer* cons = &d->constraints;
  const int32_t r = model->objMoveRow;
  if (obj->rowCount < 1 || r < 0 || r >= cons->rowCount || model->objMoveVar < 0 ||
      model->objMoveVar >= d->variables.count || cons->end[r] - cons->start[r] < 2)
    return QVERR_INPUT;
  // The objective's words go to the end of its buffer so that the row's
  // words can follow them.
  int rc = QVERR_OK;
  if (obj->end[0] != obj->wordCount) {
    const int32_t s = obj->start[0], e = obj->end[0];
    const int32_t at = obj->wordCount;
    rc = linearz_list_copy_range(obj, obj, s, e);
    if (rc != QVERR_OK) return rc;
    linearz_list_fill_zeros(obj, s, e);
    obj->start[0] = at;
  }
  rc = linearz_list_copy_range(cons, obj, cons->start[r], cons->end[r]);
  const double c = model->objMoveCoef;
  if (rc == QVERR_OK) {
    if (c == 1.0)
      rc = linearz_list_append(obj, EP_PUSH_NUM, INSTR_NUM_ONE);
    else if (c == -1.0)
      rc = linearz_list_append(obj, EP_PUSH_NUM, INSTR_NUM_MINUS_ONE);
    else
      rc = linearz_push_number(obj, &d->numbers, c);
  }
  if (rc == QVERR_OK) rc = linearz_list_append(obj, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(obj, EP_PLUS, 0);
  if (rc != QVERR_OK) return rc;
  obj->end[0] = obj->wordCount;
  obj->length[0] = obj->end[0] - obj->start[0];
  if (obj->nonlinear != nullptr) obj->nonlinear[0] |= cons->nonlinear[r];
  const int32_t s = cons->start[r];
  cons->words[s] = EP_PUSH_VAR;
  cons->words[s + 1] = model->objMoveVar;
  linearz_list_fill_zeros(cons, s + 2, cons->end[r]);
  return QVERR_OK;
}

// The rows that a call changed, in the order met: objectives whose walk
// appended rows, and constraint rows from before the call whose walk did.
struct Changed {
  std::vector<int32_t> objectives;
  std::vector<int32_t> rows;
};

// Appends a call's changed rows to the model's changed-row list (count in
// *length), the array kept one entry longer than its count.
int append_changed(int32_t** list, int32_t* length, const std::vector<int32_t>& rows) {
  if (rows.empty()) return QVERR_OK;
  const int32_t count = *list != nullptr ? std::max(*length, 0) : 0;
  const int64_t want = static_cast<int64_t>(count) + static_cast<int64_t>(rows.size()) + 1;
  if (want > INT32_MAX) return QVERR_NO_MEMORY;
  if (mem_realloc_ints(list, want, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  for (size_t i = 0; i < rows.size(); ++i) (*list)[count + static_cast<int32_t>(i)] = rows[i];
  (*list)[want - 1] = 0;
  *length = count + static_cast<int32_t>(rows.size());
  return QVERR_OK;
}

// Rows below `limit` that the final compaction removes: rows whose words
// are all blanks or markers.
int32_t empty_rows_below(const CodeBuffer* b, int32_t limit) {
  int32_t count = 0;
  for (int32_t r = 0; r < limit && r < b->rowCount; ++r) {
    bool empty = true;
    for (int32_t j = b->start[r]; j < b->end[r] && empty;) {
      const int32_t op = b->words[j];
      if (op != EP_NO_OP && op != EP_USRCOD) empty = false;
      const int32_t size = linearz_instruction_words(b->words, j, b->end[r]);
      j += size > 0 ? size : 1;
    }
    if (empty) ++count;
  }
  return count;
}

int relax_lists(QuorvModel* model, int32_t mode, WorkStack* stack, Changed* changed) {
  InstructionData* d = model->instr;
  CodeBuffer* obj = &d->objective;
  CodeBuffer* cons = &d->constraints;
  int rc = gopbbman_init_point_in_bounds(model);
  if (rc != QVERR_OK) return rc;
  const int32_t e = cons->rowCount;
  rc = convexr_reformulate(model, stack);
  if (rc != QVERR_OK) return rc;
  if (model->relaxOpen == 0 && model->relaxRowEnd == 0) {
    model->relaxRowStart = e;
    model->relaxOpen = 1;
  }
  const int32_t m = cons->rowCount;
  const bool atomized = model->relaxRowEnd != 0;
  if (!atomized) {
    for (int32_t i = 0; i < obj->rowCount; ++i) {
      rc = gopbbman_poll_interrupt(model);
      const int32_t before = cons->rowCount;
      if (rc == QVERR_OK) rc = convexr_relax_list(model, 0, i, 0, 0, stack, -1, mode);
      if (rc != QVERR_OK) return rc;
      if (cons->rowCount > before) changed->objectives.push_back(i);
    }
  }
  const int32_t first = atomized ? model->relaxRowStart : 0;
  const int32_t last = atomized ? model->relaxRowEnd : m;
  const int32_t* flags = cons->aux[CODEBUF_ROW_FLAGS];
  for (int32_t j = first; j < last && j < cons->rowCount; ++j) {
    rc = gopbbman_poll_interrupt(model);
    if (rc != QVERR_OK) return rc;
    // Rewritten duplicate rows only get their auxiliaries.
    const int32_t rowMode = (mode > 1 && flags != nullptr && cons->aux[CODEBUF_ROW_FLAGS][j] == 2)
                                ? 3
                                : mode;
    const int32_t before = cons->rowCount;
    rc = convexr_relax_list(model, 1, j, 0, 0, stack, -1, rowMode);
    if (rc != QVERR_OK) return rc;
    if (j < e && cons->rowCount > before) changed->rows.push_back(j);
  }
  if (model->relaxRowEnd == 0 && mode == 1) {
    // Sums that defining rows name are replaced by their variables.
    for (int32_t i = 0; i < obj->rowCount; ++i) {
      rc = gopbbman_poll_interrupt(model);
      if (rc == QVERR_OK) rc = convexr_relax_list(model, 0, i, 0, 0, stack, -1, -1);
      if (rc != QVERR_OK) return rc;
    }
    for (int32_t j = 0; j < cons->rowCount; ++j) {
      rc = gopbbman_poll_interrupt(model);
      if (rc == QVERR_OK) rc = convexr_relax_list(model, 1, j, 0, 0, stack, -1, -1);
      if (rc != QVERR_OK) return rc;
    }
  }
  return QVERR_OK;
}

int relax_model(QuorvModel* model, int32_t mode) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (d == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  CodeBuffer* obj = &d->objective;
  int rc = QVERR_OK;
  bool relaxPath = false;
  model->relaxConditional = consprop_chain_has_condition(model) ? 1 : 0;
  if (mode == -1 || mode == -3) {
    rc = objective_forms(model, mode);
  } else if (mode == -4 || (mode == -2 && obj->rowCount > 0 && obj->end[0] - obj->start[0] >= 2)) {
    if (obj->rowCount > 0) rc = set_objective(obj, EP_PUSH_NUM, INSTR_NUM_ZERO);
  } else if (mode == -5) {
    int32_t z = -1;
    rc = linearz_add_aux_var(&d->variables, 0.0, MODEL_NUMBER_INFINITY, 'C', &z);
    if (rc == QVERR_OK && obj->rowCount > 0) rc = set_objective(obj, EP_PUSH_VAR, z);
  } else if (mode == -7) {
    rc = move_row_into_objective(model);
  } else if (mode != 0) {
    relaxPath = true;
  }

  WorkStack stack{};
  Changed changed;
  if (relaxPath) {
    if (model->relaxedOps != nullptr) {
      rc = mem_realloc(&model->relaxedOps, kOpsRoom);
    } else {
      model->relaxedOpCount = 0;
      rc = mem_calloc(&model->relaxedOps, kOpsRoom);
    }
    if (rc == QVERR_OK) rc = linearz_stack_create(&stack, LINEARZ_STACK_INITIAL);
    if (rc == QVERR_OK) {
      // Defining rows are looked up through an index for this call.
      const ConvexrSearchScope search(model);
      rc = relax_lists(model, mode, &stack, &changed);
    }
    if (rc == QVERR_OK)
      rc = append_changed(&model->lnzMapObjective, &model->lnzMapObjectiveLength,
                          changed.objectives);
    if (rc == QVERR_OK)
      rc = append_changed(&model->lnzMapConstraints, &model->lnzMapConstraintsLength,
                          changed.rows);
  }
  if (rc == QVERR_OK) {
    // The defining rows are addressed by row number: rows before them that
    // the compaction removes (an emptied equality, a row no point of the
    // box can violate) move them up. Until the model is atomized only the
    // first is known; once it is, both ends move, or a box that empties
    // rows ahead of the defining rows would walk past them and leave their
    // operators unrelaxed.
    const bool atomized = model->relaxRowEnd != 0;
    const int32_t dropped = (model->relaxOpen != 0 || atomized)
                                ? empty_rows_below(&d->constraints, model->relaxRowStart)
                                : 0;
    const int32_t droppedToEnd =
        atomized ? empty_rows_below(&d->constraints, model->relaxRowEnd) : 0;
    rc = linearz_compact_lists(model, 1);
    if (rc == QVERR_OK) model->relaxRowStart -= dropped;
    if (rc == QVERR_OK && atomized) model->relaxRowEnd -= droppedToEnd;
    if (rc == QVERR_OK && model->relaxRowEnd == 0 && mode == 1)
      model->relaxRowEnd = d->constraints.rowCount;
  }
  // The set of relaxed opcodes: freed when empty, else fitted and sorted.
  int shrink = QVERR_OK;
  if (model->relaxedOpCount == 0) {
    mem_release(&model->relaxedOps);
  } else if (model->relaxedOps != nullptr) {
    shrink = mem_realloc(&model->relaxedOps, model->relaxedOpCount);
    if (model->relaxedOps != nullptr)
      std::sort(model->relaxedOps, model->relaxedOps + model->relaxedOpCount);
    else
      model->relaxedOpCount = 0;
  }
  linearz_stack_free(&stack);
  return rc != QVERR_OK ? rc : shrink;
}

}  // namespace

extern "C" QV_API int QVconvexrelaxModel(QuorvModel* pModel, int nMode) {
  try {
    return relax_model(pModel, nMode);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
