// The kit's interior-point optimizer: a primal-dual method on the
// homogeneous self-dual embedding of the LP, with Mehrotra's predictor and
// corrector. The embedding gives either an optimal point (τ > 0) or a
// certificate that the primal or the dual has no feasible point (τ → 0).
#pragma once

#include <cstdint>
#include <functional>

#include "clib/dazor/ipm_form.h"

enum class IpmStatus {
  Optimal,
  NearOptimal,       // stalled at a point within a relaxed tolerance
  PrimalInfeasible,  // the point holds a dual ray
  DualInfeasible,    // the point holds a primal ray
  IterationLimit,
  Stopped,           // the progress function asked to stop
  Stalled,           // no more progress is possible in double precision (the
                     // point is the best one met)
  NoMemory,
  Failed,
};

// The figures of the current iterate in the kit's units (objectives in the
// task's sense).
struct IpmProgress {
  int32_t iter = 0;
  double pobj = 0.0;
  double dobj = 0.0;
  double pfeas = 0.0;  // scaled primal residual relative to τ
  double dfeas = 0.0;  // scaled dual residual relative to τ
  double gap = 0.0;    // relative gap
  double mu = 0.0;
};

struct IpmControl {
  double tolRelGap = 1e-8;
  double tolPfeas = 1e-8;
  double tolDfeas = 1e-8;
  double tolInfeas = 1e-10;
  int32_t maxIter = 1000;
  // Called once per iteration after the progress figures are updated; an
  // answer of true stops the method.
  std::function<bool(const IpmProgress&)> progress;
  // One line per iteration when set.
  std::function<void(const char*)> log;
};

struct IpmOutcome {
  IpmStatus status = IpmStatus::Failed;
  IpmPoint point;
  IpmProgress last;
  int64_t factorNonzeros = 0;
  int32_t denseColumns = 0;
};

IpmOutcome ipm_solve(const IpmForm& form, const IpmControl& control);
