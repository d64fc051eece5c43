// The older solver link's driver: the shared series of attempts
// (conopt3_solve_series) with the older link's own rules, each attempt's
// run on the layer's second face.
#include "clib/nlpsolve/conopt_solve.h"

#include <algorithm>
#include <cstdint>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_component.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/conopt3_solve.h"
#include "clib/nlpsolve/conopt_model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

// The warm start of a quadratic model asks for the barrier's reduced set-up.
constexpr int kWarmStartLevelBits = 1024;
// The memory estimate's kind word, and the room added to its answer.
constexpr int kEstimateKind = 3;
constexpr int64_t kWorkReserve = 1000000;

// The end of the last column of the matrix storage.
int32_t matrix_length(const QuorvModel* m) {
  const int32_t n = m->numCols;
  if (n <= 0 || m->colStart == nullptr) return 0;
  return m->colLen != nullptr ? m->colStart[n - 1] + m->colLen[n - 1] : m->colStart[n];
}

// One run of the second face: on the caller's work array, or on one the
// link allocates from the face's estimate and keeps in the model's slot for
// the run.
int run_face(QuorvModel* m, int workSize, double* work) {
  QuorvModel* handle = m;
  int r = 0;
  if (workSize != 0) {
    r = coi_component_solve(work, workSize, &m->conoptState[0], &m->conoptState[1], &handle,
                            conopt_routines());
  } else {
    const int sizes[5] = {m->numCols, m->numRows + 1, matrix_length(m) + m->numCols, 0, 0};
    int needed = 0;
    if (coi_component_memory(kEstimateKind, sizes, 0, &needed) != 0) return QVERR_INTERNAL;
    const int64_t length = int64_t{needed} + kWorkReserve;
    double* own = nullptr;
    if (mem_calloc_doubles(&own, length, "conopt_solve", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    m->conoptWork = own;
    m->conoptWorkSize = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    r = coi_component_solve(own, m->conoptWorkSize, &m->conoptState[0], &m->conoptState[1],
                            &handle, conopt_routines());
    m->conoptWork = nullptr;
    m->conoptWorkSize = 0;
    m->conoptRestart = 0;
    mem_free(own);
  }
  if (r == kCoiMemory) return QVERR_NO_MEMORY;
  if (r == kCoiNoSolver) return conopt3_no_solver(m);
  return r != 0 ? QVERR_INTERNAL : QVERR_OK;
}

// The older link's rules: only feasible attempts compete by objective and
// every put-back point is feasible, put-backs are decided on the primal
// status, a point the final check finds violated is infeasible, the
// heuristic's unbounded outcome is not an answer of its own, and the lists
// are interpreted as they stand.
Conopt3Route older_route(int workSize, double* work) {
  Conopt3Route r;
  r.tag = "conopt_solve";
  r.compile_lists = false;
  r.warm_start_bits = kWarmStartLevelBits;
  r.heuristic_unbounded = false;
  r.interrupt_keeps_error = true;
  r.run_takes_last_error = true;
  r.clear_violation = false;
  r.put_back_on_model_status = false;
  r.local_optimum_feasible = false;
  r.violated_status = QV_STATUS_INFEASIBLE;
  r.series_takes_last_error = false;
  r.objective_at_end = false;
  r.run = [workSize, work](QuorvModel* m, const std::function<void()>&) {
    return run_face(m, workSize, work);
  };
  return r;
}

}  // namespace

int conopt_solve_attempt(QuorvModel* m, int workSize, double* work, int* heurStatus,
                         int* attempt, int* heurRow, double* best, double* bestViolation,
                         double* bestObjective, int restored, int* plainSolve) {
  return conopt3_route_attempt(m, older_route(workSize, work), heurStatus, attempt, heurRow,
                               best, bestViolation, bestObjective, restored, plainSolve);
}

int conopt_solve(QuorvModel* m, int workSize, double* work, int* heurStatus, int* attempt,
                 int* heurRow) {
  return conopt3_solve_series(m, older_route(workSize, work), heurStatus, attempt, heurRow);
}
