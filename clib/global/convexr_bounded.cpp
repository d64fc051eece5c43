// Relaxers of TRUNC, LOGB and ATAN2: the result is enclosed only by the
// bounds that interval evaluation gives it; a logarithm whose argument or
// base lies wholly below zero makes the relaxation infeasible.
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "quorv.h"

namespace {

// LOGB(x, x) is 1.
int logb_decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  if (a.isConst == 0 && b.isConst == 0 && a.var >= 0 && a.var == b.var) {
    *decided = 1;
    *operand = INSTR_NUM_ONE;
  }
  return QVERR_OK;
}

// The first operand whose range lies wholly below zero gets the row
// operand >= 0, which its bounds contradict.
int logb_rows(ConvexrFrame* f) {
  CodeBuffer* c = &f->model->instr->constraints;
  for (const ConvexrOperand& o : f->operand) {
    if (!(o.lower < 0.0 && o.upper < 0.0)) continue;
    int rc = o.var >= 0 ? linearz_list_append(c, EP_PUSH_VAR, o.var)
                        : linearz_push_number(c, &f->model->instr->numbers, o.value);
    if (rc == QVERR_OK) rc = linearz_end_row(c, 'G');
    return rc;
  }
  return QVERR_OK;
}

// Mode 3 builds no rows but this one.
int logb_rows_in_mode3(ConvexrFrame* f) { return f->mode == 3 ? logb_rows(f) : QVERR_OK; }

}  // namespace

int convexr_relax_trunc(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                        WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nullptr, nullptr);
}

int convexr_relax_logb(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                       int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', logb_rows_in_mode3,
                           logb_rows, logb_decide);
}

int convexr_relax_atan2(QuorvModel* m, int32_t which, int32_t row, int32_t pos,
                        WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nullptr, nullptr);
}
