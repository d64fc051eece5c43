// The table of model classes and QVoptimize's dispatch over it.
#include "solve/solve_class.h"

#include "clib/base/model.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "quorv.h"
#include "solve/solve_frames.h"

namespace {

// QV_IPARAM_NLP_SOLVER values of the nonlinear solvers.
constexpr int32_t kNlpSolverConopt = 4;
constexpr int32_t kNlpSolverConopt3 = 7;
constexpr int32_t kNlpSolverMultistart = 9;

// The tests of the continuous classes, each asked once the rows above it
// have said no.
bool holds_empty(const ModelCounts& c) {
  return (c.rows == 0 && c.qc + c.cone == 0 && (c.nlp == 0 || c.asLp != 0)) || c.cols == 0;
}
bool holds_lp(const ModelCounts& c) { return (c.qc + c.cone == 0 && c.nlp == 0) || c.asLp != 0; }
bool holds_qp(const ModelCounts& c) { return c.qc != 0; }
// Left without quadratic terms and not solved as linear: cones, nonlinear
// terms or both; nonlinear terms make the model a nonlinear one.
bool holds_cone(const ModelCounts& c) { return c.nlp == 0; }
bool holds_nlp(const ModelCounts& c) { return c.nlp != 0; }

// A cone model's frame reads the quadratic store compacted.
void compact_qc_store(QuorvModel* m) {
  if (m->qcStoreDirty != 0) (void)model_compact_qc_store(m);
}

int frame_empty(QuorvModel* m, int /*method*/) { return optimize_trivial(m); }

// A nonlinear model goes to the nonlinear frame with the solver its
// parameter names; a method word other than a solver's is refused.
int frame_nlp(QuorvModel* m, int /*method*/) {
  const int32_t solver = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVER : 0;
  if (solver == kNlpSolverConopt || solver == kNlpSolverConopt3 ||
      solver == kNlpSolverMultistart)
    return optimize_presolved_nlp(m, solver);
  return QVERR_SOLVER_TYPE;
}

// The interior-point kit at the LP presolve level; the finished barrier's
// callback may stop the solve.
int frame_cone(QuorvModel* m, int /*method*/) {
  return optimize_nlp_barrier(m, m->LPPam->preLevel, true);
}

int entry_continuous(QuorvModel* m, int method, int* status) {
  return QVoptimize(m, method, status);
}
int entry_mip(QuorvModel* m, int /*method*/, int* status) { return QVsolveMIP(m, status); }
int entry_global(QuorvModel* m, int /*method*/, int* status) { return QVsolveGOP(m, status); }

constexpr MethodSet kLpMethods = method_bit(0) | method_bit(1) | method_bit(2) | method_bit(3);
// The interior-point kit (0, 3) or the local solver (4, 7: its link), the
// latter only without cones.
constexpr MethodSet kQpMethods = method_bit(0) | method_bit(3) | method_bit(4) | method_bit(7);
constexpr MethodSet kConeMethods = method_bit(0) | method_bit(3);
constexpr MethodSet kNlpMethods = method_bit(0) | method_bit(4);

// In ModelClass order.
constexpr SolveClassRow kTable[kModelClassCount] = {
    {ModelClass::kEmpty, "empty", holds_empty, kAnyMethod, false, PresolveKind::kNone, nullptr,
     frame_empty, entry_continuous},
    {ModelClass::kLp, "LP", holds_lp, kLpMethods, false, PresolveKind::kLp, nullptr,
     optimize_presolved_lp, entry_continuous},
    {ModelClass::kQp, "QP", holds_qp, kQpMethods, false, PresolveKind::kNonlinear, nullptr,
     optimize_presolved_nlp, entry_continuous},
    {ModelClass::kCone, "cone", holds_cone, kConeMethods, true, PresolveKind::kNone,
     compact_qc_store, frame_cone, entry_continuous},
    {ModelClass::kNlp, "NLP", holds_nlp, kNlpMethods, true, PresolveKind::kNonlinear, nullptr,
     frame_nlp, entry_continuous},
    {ModelClass::kMip, "MIP", nullptr, kAnyMethod, false, PresolveKind::kMip, nullptr, nullptr,
     entry_mip},
    {ModelClass::kGlobal, "global", nullptr, kAnyMethod, false, PresolveKind::kGlobal, nullptr,
     nullptr, entry_global},
};

constexpr bool table_in_class_order() {
  for (int i = 0; i < kModelClassCount; ++i)
    if (static_cast<int>(kTable[i].cls) != i) return false;
  return true;
}
static_assert(table_in_class_order(), "the table's rows follow ModelClass");

}  // namespace

ModelCounts solve_class_counts(const QuorvModel* m) {
  ModelCounts c{};
  c.rows = m->numRows;
  c.cols = m->numCols;
  c.qc = m->numQcNonzeros;
  c.cone = m->numConeNonzeros;
  c.nlp = m->numNlpNonzeros + m->numNlpObjNonzeros;
  c.asLp = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVE_AS_LP : 0;
  return c;
}

bool solve_class_takes(const SolveClassRow& row, int method) {
  return row.methods == kAnyMethod || (row.methods & method_bit(method)) != 0;
}

const SolveClassRow& solve_class_row(ModelClass cls) { return kTable[static_cast<int>(cls)]; }

ModelClass solve_class_continuous(const ModelCounts& counts) {
  for (const SolveClassRow& row : kTable)
    if (row.holds != nullptr && row.holds(counts)) return row.cls;
  // The last continuous row holds whatever the others leave.
  return ModelClass::kNlp;
}

int solve_class_dispatch(QuorvModel* m, int method) {
  const SolveClassRow& row = solve_class_row(solve_class_continuous(solve_class_counts(m)));
  if (row.prepare != nullptr) row.prepare(m);
  if (row.refusedFirst && !solve_class_takes(row, method)) return QVERR_SOLVER_TYPE;
  return row.frame(m, method);
}
