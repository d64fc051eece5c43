// The iterations both interior-point methods share (the LP method of
// ipm_solve.cpp and the conic one of ipm_conic.cpp): the progress line, the
// best point met by its merit against the tolerances, and the tests that
// end the iterations (converged, a certificate, a stop request, the
// iteration limit, no progress, non-finite figures, steps too short). What
// a method does between two of them, its predictor-corrector step, is its
// own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "clib/dazor/ipm_solve.h"

// τ against κ below which the embedding leans to a certificate: a point
// there is no candidate for the best one, and the methods look for a ray.
inline constexpr double kIpmRayLean = 1e-2;

// How one step of a method ended.
enum class IpmStepEnd {
  Taken,     // the point moved by *alpha along the step
  NoMemory,  // the factor could not be had
  Stalled,   // the factor or a solve failed: the iterations end on the best point
};

// The progress line of an iteration, after the header on iteration 0, when
// the control logs.
void ipm_log_line(const IpmControl& control, const IpmProgress& progress);

namespace ipm_iterate_detail {

// Iterations in a row with a step shorter than kTinyStep end as stalled.
inline constexpr double kTinyStep = 1e-8;
inline constexpr int kTinyStepLimit = 5;
// Iterations without a better point after which the method has stalled,
// once the best point is within kEndGame of the tolerances (in the end
// game, rounding can make the residuals grow again); the best point is near
// optimal when it is within kNearFactor of the tolerances.
inline constexpr int kNoProgressLimit = 20;
inline constexpr double kEndGame = 1e6;
inline constexpr double kNearFactor = 1e2;
// Tightenings of the tolerances when a point is refused, each by kTighten.
inline constexpr int kTightenLimit = 3;
inline constexpr double kTighten = 1e-2;

}  // namespace ipm_iterate_detail

// Runs the iterations of `method` from its current point until one of the
// tests ends them, and fills out's status, point, last figures and factor
// size. The method gives:
//   void measure(IpmProgress*)     residuals and figures of the point
//   Point& point()                 the point (with tau and kappa)
//   IpmStatus classify()           a certificate, or Failed for none
//   IpmStepEnd step(double* alpha) one step from the point
//   int64_t factor_nonzeros()      the size of the last factor
// A point within the tolerances is handed to `accept` when that is set; one
// it refuses makes the iterations go on with tolerances a hundred times
// tighter (up to three times), from where they stand.
template <typename Method, typename Point, typename Outcome>
void ipm_iterate(Method& method, const IpmControl& ctl,
                 const std::function<bool(const Point&)>& accept, Outcome* out) {
  using namespace ipm_iterate_detail;
  Point& pt = method.point();
  IpmProgress prog, bestProg;
  // The best point so far by its largest residual against its tolerance.
  Point best;
  double bestMerit = INFINITY;
  int sinceBest = 0, tinySteps = 0, tightenings = 0;
  double tighten = 1.0;  // share of the control's tolerances in force
  double tolP = ctl.tolPfeas, tolD = ctl.tolDfeas, tolG = ctl.tolRelGap;
  auto stall = [&]() {
    if (std::isfinite(bestMerit)) {
      pt = best;
      bestProg.iter = prog.iter;
      out->last = bestProg;
    }
    out->status = bestMerit <= kNearFactor ? IpmStatus::NearOptimal : IpmStatus::Stalled;
  };
  for (int32_t iter = 0;; ++iter) {
    prog.iter = iter;
    method.measure(&prog);
    out->last = prog;
    ipm_log_line(ctl, prog);
    if (!std::isfinite(prog.mu) || !std::isfinite(prog.pfeas) || !std::isfinite(prog.dfeas)) {
      stall();
      break;
    }
    const double merit = std::max({prog.pfeas / tolP, prog.dfeas / tolD, prog.gap / tolG});
    if (merit < bestMerit && pt.tau > kIpmRayLean * pt.kappa) {
      bestMerit = merit;
      best = pt;
      bestProg = prog;
      sinceBest = 0;
    } else if (bestMerit <= kEndGame && ++sinceBest >= kNoProgressLimit) {
      stall();
      break;
    }
    if (prog.pfeas <= tolP && prog.dfeas <= tolD && prog.gap <= tolG) {
      if (!accept || tightenings >= kTightenLimit || accept(pt)) {
        out->status = IpmStatus::Optimal;
        break;
      }
      ++tightenings;
      tighten *= kTighten;
      tolP = ctl.tolPfeas * tighten;
      tolD = ctl.tolDfeas * tighten;
      tolG = ctl.tolRelGap * tighten;
      bestMerit = std::max({prog.pfeas / tolP, prog.dfeas / tolD, prog.gap / tolG});
      sinceBest = 0;
    }
    const IpmStatus ray = method.classify();
    if (ray != IpmStatus::Failed) {
      out->status = ray;
      break;
    }
    if (ctl.progress && ctl.progress(prog)) {
      out->status = IpmStatus::Stopped;
      break;
    }
    if (iter >= ctl.maxIter) {
      out->status = IpmStatus::IterationLimit;
      break;
    }
    double alpha = 0.0;
    const IpmStepEnd end = method.step(&alpha);
    out->factorNonzeros = method.factor_nonzeros();
    if (end == IpmStepEnd::NoMemory) {
      out->status = IpmStatus::NoMemory;
      break;
    }
    if (end == IpmStepEnd::Stalled) {
      stall();
      break;
    }
    tinySteps = alpha < kTinyStep ? tinySteps + 1 : 0;
    if (tinySteps >= kTinyStepLimit) {
      stall();
      break;
    }
  }
  out->point = pt;
}
