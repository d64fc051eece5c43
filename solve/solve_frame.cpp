// The record of what the solve frame keeps on a model between solves: the
// presolved child and its undo record, made on first use and released
// whole.
#include "solve/solve_frame.h"

#include <new>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"

SolveFrame* solve_frame_of(const QuorvModel* model) {
  return model != nullptr ? model->solveFrame : nullptr;
}

SolveFrame* solve_frame_make(QuorvModel* model) {
  if (model->solveFrame == nullptr) model->solveFrame = new (std::nothrow) SolveFrame;
  return model->solveFrame;
}

QuorvModel* solve_frame_presolved_child(const QuorvModel* model) {
  const SolveFrame* frame = solve_frame_of(model);
  return frame != nullptr ? frame->presolvedChild : nullptr;
}

PresolveRecord* solve_frame_presolve_record(const QuorvModel* model) {
  const SolveFrame* frame = solve_frame_of(model);
  return frame != nullptr ? frame->presolveRecord : nullptr;
}

void solve_frame_free_record(PresolveRecord* record) {
  if (record == nullptr) return;
  mippresl_free_record(record);
  mem_free(record);
}

void solve_frame_release(QuorvModel* model) {
  SolveFrame* frame = solve_frame_of(model);
  if (frame == nullptr) return;
  // Detached first: the child's own release must not find the record again.
  model->solveFrame = nullptr;
  QuorvModel* child = frame->presolvedChild;
  if (child != nullptr) {
    // A child that is in no environment list is released directly rather
    // than lost.
    if (QVdeleteModel(&child) != QVERR_OK && child != nullptr) {
      model_free_all(child);
      mem_free(child);
    }
  }
  solve_frame_free_record(frame->presolveRecord);
  delete frame;
}
