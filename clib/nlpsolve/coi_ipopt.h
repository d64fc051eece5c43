// Ipopt behind the solver interface: one run on a model read by COI_SOLVE.
#pragma once

#include "clib/nlpsolve/coi_problem.h"

#include <vector>

// Why a run was stopped from our side.
enum class CoiStop { kNone, kProgress, kErrorLimit, kStall, kDiverged };

struct CoiRun {
  int ipopt_status = 0;  // Ipopt's return status
  CoiStop stop = CoiStop::kNone;
  int iterations = 0;
  bool have_point = false;
  std::vector<double> x, z_lower, z_upper, lambda;  // lambda by kept row
  // A feasible point below -RTMAXV on the ray of the last step, when that
  // test found the objective unbounded (empty otherwise).
  std::vector<double> ray_point;
  // The feasible iterate with the least objective (minimization form) met
  // in the regular phase, empty when none was feasible: the point a run
  // stopped by a time limit hands back.
  std::vector<double> best_feasible_x;
  double best_feasible_f = 0.0;
};

// Rows that Ipopt sees: every row but the objective and the free ones.
// Inline: the library asks it without loading the Ipopt driver's module.
inline std::vector<int> coi_kept_rows(const CoiProblem& pb) {
  std::vector<int> kept;
  for (int r = 0; r < pb.m; ++r)
    if (r != pb.obj && pb.type[r] != 3) kept.push_back(r);
  return kept;
}

// Runs Ipopt on the model (under the process-wide solver lock); false when
// memory ran out.
bool coi_ipopt_run(CoiProblem& pb, CoiRun& run);
