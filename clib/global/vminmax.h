// Tightening of a box by optimization: each selected variable is maximized
// and minimized over the linear relaxation of the box, and the box and the
// relaxation's bounds move inward to what those solves prove.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

struct QuorvModel;
struct GopBoxStore;

// The run's sub-solve counters, updated in place, the start stamp for the
// progress check and whether the box's integer variables occur only
// linearly.
struct VarMinmaxRun {
  int32_t LP_count = 0, NLP_count = 0, MIP_count = 0;
  int32_t sim_iter = 0, ipm_iter = 0, nlp_iter = 0, mip_branch = 0;
  Timestamp callback_start{};
  int32_t pure_lp_int = 0;
};

// Tightens the n box variables of `box` over the linear relaxation
// `relaxed` (mode: the relaxed-bound mode bits; mip: the relaxation was
// built mixed-integer; iteration: the box loop's pass). A bound moves only
// by an LP (or MIP) solved optimal within the solver's tolerances, widened
// by the feasibility tolerance, and with `bestin` never past the incumbent.
// A nonlinear relaxation is left alone. The box is never declared empty.
// Without `run` the counters go to the input model's global record only.
// 0, 2001, 2023 on an interrupt, or the first error of a sub-solve or a
// bound change.
int var_minmax(QuorvModel* relaxed, QuorvModel* input, GopBoxStore* box, int32_t n,
               const int32_t* nonlinearFlags, const char* types, int32_t mode, int32_t mip,
               int32_t iteration, int32_t bestin, const double* incumbent,
               VarMinmaxRun* run = nullptr);
