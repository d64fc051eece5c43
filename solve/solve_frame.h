// What the solve frame keeps on a model from one solve to the next: the
// presolved child model that the LP and nonlinear frames solve in the
// model's place, and the undo record through which the child's solution is
// mapped back onto the model (postsolve). The model holds the record behind
// an opaque handle (QuorvModel::solveFrame); the ground releases it, through
// the routines the frame installs (clib/base/solver_hooks.h), whenever the
// model changes in a way the presolve did not see, frees its solver memory
// or goes.
#pragma once

struct QuorvModel;
struct PresolveRecord;

struct SolveFrame {
  // Built by the presolve through QVcreateModel, so it sits in the model's
  // environment list; deleted with the frame record.
  QuorvModel* presolvedChild = nullptr;
  // The undo record of the kept child; null while none is kept (also when a
  // presolve settled the model by itself and left a child).
  PresolveRecord* presolveRecord = nullptr;
};

// The record the model keeps, or null when it keeps none.
SolveFrame* solve_frame_of(const QuorvModel* model);
// The record the model keeps, made on first use; null without memory.
SolveFrame* solve_frame_make(QuorvModel* model);
// The kept child and undo record; null when none is kept.
QuorvModel* solve_frame_presolved_child(const QuorvModel* model);
PresolveRecord* solve_frame_presolve_record(const QuorvModel* model);
// Releases an undo record: its contents, then the record (null is ignored).
void solve_frame_free_record(PresolveRecord* record);
// Releases what the model keeps: the child leaves its environment, the undo
// record is freed, and the model's handle is null afterwards.
void solve_frame_release(QuorvModel* model);
