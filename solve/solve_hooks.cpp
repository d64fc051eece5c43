// The frame's installation of the routines the ground calls upward: each
// member of the ground's table (clib/base/solver_hooks.h) is the routine of
// the layer that owns the record it acts on.
#include "solve/solve_hooks.h"

#include "bnb/search/search_lp.h"
#include "clib/base/solver_hooks.h"
#include "clib/dazor/msk_env.h"
#include "clib/dazor/msk_task.h"
#include "clib/io/mps_write.h"
#include "clib/nlp/conopt_work.h"
#include "clib/nlp/loadnlp.h"
#include "clib/nlp/loadnlp_follow.h"
#include "clib/nlpsolve/nlp_fd.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "solve/optimize.h"
#include "solve/solve_frame.h"
#include "solve/solve_iis.h"

extern "C" void quorv_install_solver_hooks() {
  SolverHooks hooks = solver_hooks();

  SimplexHooks& spx = hooks.simplex;
  spx.freeWork = spx_free_work;
  spx.dropKeptFactors = spx_drop_kept_factors;
  spx.settings = spx_work_settings;
  spx.progress = spx_work_progress;
  spx.copyResults = spx_copy_results;
  spx.rows = spx_work_rows;
  spx.infeasibilityProof = spx_work_infeasibility_proof;
  spx.holdsRay = spx_work_holds_ray;
  spx.rayColumns = spx_work_ray_columns;
  spx.takesBasis = spx_work_takes_basis;
  spx.installBasis = spx_work_install_basis;
  spx.followBounds = spx_work_follow_bounds;
  spx.followRhs = spx_work_follow_rhs;
  spx.followRowTypes = spx_work_follow_row_types;
  spx.followObjective = spx_work_follow_objective;

  InstructionHooks& lists = hooks.instructions;
  lists.release = loadnlp_release;
  lists.syncObjectiveSense = loadnlp_sync_objective_sense;
  lists.installGradient = loadnlp_install_gradient;
  lists.installHessian = loadnlp_install_hessian;
  lists.infoWords = loadnlp_info_words;
  lists.followBounds = loadnlp_follow_bounds;
  lists.followRowTypes = loadnlp_follow_row_types;
  lists.followStartPoint = loadnlp_follow_start_point;
  lists.followAddedColumns = loadnlp_follow_added_columns;
  lists.followDeletedColumns = loadnlp_follow_deleted_columns;
  lists.followDeletedRows = loadnlp_follow_deleted_rows;
  lists.rowKinds = loadnlp_row_kinds;

  hooks.nonlinear.releaseWork = conopt_release_work;
  hooks.nonlinear.fdJacobian = nlp_fd_jacobian;

  hooks.kit.makeEnv = msk_env_make_ready;
  hooks.kit.deleteEnv = MSK_deleteenv;
  hooks.kit.intInfo = MSK_getnaintinf;
  hooks.kit.douInfo = MSK_getnadouinf;

  hooks.frame.release = solve_frame_release;
  hooks.frame.presolvedModel = solve_frame_presolved_child;
  hooks.writeBasisMps = mpswrite_basis_as_mps;
  hooks.writeBasisText = mpswrite_basis_as_text;
  hooks.iisSubSolve = solve_iis_subsolve;
  // The MIP search solves its relaxations through the frame, not the public entry.
  search_lp_install_solve(optimize_search_lp);

  solver_hooks_install(hooks);
}

namespace {

// At load, before any call into the library.
[[maybe_unused]] const bool kInstalled = (quorv_install_solver_hooks(), true);

}  // namespace
