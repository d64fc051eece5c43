// The MIP search's door to its LP: each routine is the library call of the
// same meaning on the working model, and the solve is the frame's.
#include "bnb/search/search_lp.h"

#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// Keeps g_solve callable while no solve is installed, so that SearchLp::solve() needs no null
// test.
int no_solve(QuorvModel*, int) { return QVERR_INTERNAL; }

// Constant-initialized, so that it is whole before any initializer of the
// library runs.
SearchLpSolveFn g_solve = no_solve;

}  // namespace

// A null argument puts no_solve back instead of storing a null that solve() would then call. The
// pointer is one for all SearchLp objects, whatever their model, so an install changes the solve
// of each of them.
void search_lp_install_solve(SearchLpSolveFn solve) { g_solve = solve != nullptr ? solve : no_solve; }

int SearchLp::get_basis(int* colStatus, int* rowStatus) const {
  return QVgetBasis(model_, colStatus, rowStatus);
}

int SearchLp::load_basis(const int* colStatus, const int* rowStatus) {
  return QVloadBasis(model_, colStatus, rowStatus);
}

int SearchLp::btran(int count, const int* index, const double* values, int* outCount,
                    int* outIndex, double* outValues) const {
  return QVdoBTRAN(model_, count, index, values, outCount, outIndex, outValues);
}

// Moves the lower side only; to fix a column the caller needs set_upper() with the same value as
// well.
int SearchLp::set_lower(int count, const int* cols, const double* values) {
  return QVmodifyLowerBounds(model_, count, cols, values);
}

int SearchLp::set_upper(int count, const int* cols, const double* values) {
  return QVmodifyUpperBounds(model_, count, cols, values);
}

int SearchLp::set_col_types(int count, const int* cols, const char* types) {
  return QVmodifyVariableType(model_, count, cols, types);
}

int SearchLp::set_row_types(int count, const int* rows, const char* types) {
  return QVmodifyConstraintType(model_, count, rows, types);
}

int SearchLp::set_objective(int count, const int* cols, const double* values) {
  return QVmodifyObjective(model_, count, cols, values);
}

int SearchLp::set_obj_constant(double value) { return QVmodifyObjConstant(model_, value); }

int SearchLp::int_param(int id, int* value) const {
  return QVgetModelIntParameter(model_, id, value);
}

int SearchLp::dou_param(int id, double* value) const {
  return QVgetModelDouParameter(model_, id, value);
}

int SearchLp::set_int_param(int id, int value) { return QVsetModelIntParameter(model_, id, value); }

int SearchLp::set_dou_param(int id, double value) {
  return QVsetModelDouParameter(model_, id, value);
}

// Unlike QVoptimize, this hands back no model status: 0 means that the call went through, not that
// an optimum was found, so a caller reads solution_status() next.
int SearchLp::solve(int method) { return g_solve(model_, method); }

int SearchLp::release_work() { return QVfreeSolverMemory(model_); }

int SearchLp::release_name_tables() { return QVfreeHashMemory(model_); }

int SearchLp::release_cuts() { return QVfreeCutpool(model_); }

int SearchLp::solution_status(int* status) const { return QVgetSolutionStatus(model_, status); }

int SearchLp::info(int item, void* value) const { return QVgetInfo(model_, item, value); }

int SearchLp::objective(double* value) const { return QVgetObjective(model_, value); }

int SearchLp::primal(double* x) const { return QVgetPrimalSolution(model_, x); }

int SearchLp::duals(double* y) const { return QVgetDualSolution(model_, y); }

int SearchLp::reduced_costs(double* d) const { return QVgetReducedCosts(model_, d); }

// Returns the objective value itself where its neighbours return an error code, so evaluation
// errors show only in *errors.
double SearchLp::objective_at(const double* x, int* errors) const {
  return QVcalObjective(model_, x, errors);
}

int SearchLp::slacks_at(const double* x, double* slacks, int* errors, int markRows,
                        int skipNonlinear) const {
  return QVcalSlacks(model_, x, slacks, errors, markRows, skipNonlinear);
}

// The nulls leave out the arrays that are not wanted, and the position of c selects the objective.
// The last two places take the column bounds, also arrays of double, so a misplaced argument would
// compile and fill c with the wrong data.
int SearchLp::objective_coefs(double* c) const {
  return QVgetLPData(model_, nullptr, nullptr, c, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
}
