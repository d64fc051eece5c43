// The library's link to the interior-point kit: an LP model becomes a kit
// task, the kit optimizes it and its interior and basic solutions come back
// into the model; the kit's progress and log reach the model's callbacks.
#pragma once

#include "clib/base/model.h"

struct KitTask;

// Solves the model with the kit: its LP, with its cones (then its quadratic
// terms are not passed) or else its quadratic terms. Returns 0 or a library
// error code.
int derov4_optimize(QuorvModel* model, int printLevel, int presolveLevel);

// The record handed to the kit with the progress function.
struct Derov4CallbackRecord {
  QuorvModel* model;
  void* callbackData;
  QvCallback callback;
  int32_t stop;  // 0 none, 1 time limit, -1 interrupt
};

// The kit's progress function: runs the model's progress check at location
// 3 during basis identification and 2 otherwise; the answer goes back to
// the kit (nonzero stops it).
int derov4_progress_callback(KitTask* task, void* record, int caller);

// The kit's exit function, called on a fatal error inside the kit with the
// model as handle: writes the model to ejunk1.mps in the working folder and
// prints the two messages. It returns: the kit then ends the solve with its
// internal-error response.
void derov4_exit_handler(void* model, const char* file, int line, const char* message);

// The library error code of a kit response (0 for one it does not know).
int derov4_map_error(int response);

// Sorts the model's quadratic rows into the cone forms the MIP search tests
// for: per row of the quadratic store a kind in qcConeKinds and the count of
// rows of a nonzero kind in qcConeRows (-1 for none). Runs once per store.
void derov4_classify_qc_cones(QuorvModel* model);
