// Diagnostics of the global search: a short report of a model's solution,
// the debug log of working models, and the callback that forwards the
// progress events of a working model's solves to the user's callback.
#pragma once

#include <cstdint>
#include <cstdio>

struct QuorvModel;

// Writes the status lines and the first n values of the model's MIP (mip
// set) or LP solution to `file`. 0, 2001, or the error of a query.
int gopbbman_print_solution(QuorvModel* model, FILE* file, double objSign, int32_t n, int32_t mip);

// Log function of a working model under the debug print level: appends the
// text to "gopmip.dat".
int gopbbman_log_to_debug_file(QuorvModel* model, char* text, void* userData);

// Where a working model's progress events go: the model the search was
// called with, and the most the working model's MIP bound may claim for it.
// A MIP solved over part of the objective's range (below a cut) bounds only
// that part: the claim is capped at the cut. sign is the objective's sense
// factor, cap in minimization form (1e30: none).
struct GopForwardTarget {
  QuorvModel* owner = nullptr;
  double sign = 1.0;
  double cap = 1e30;
};

// Progress callback of a working model; userData is its GopForwardTarget.
// Forwards the event to the owner's callback (location 5 first updates the
// owner's global record's best bound, capped). 0, or 2023 when the check
// asks to stop.
int gopbbman_forward_progress_callback(QuorvModel* w, int location, void* userData);
