// The MIP search's one way to its LP. The search solves every relaxation on
// one model, the working model of BnbState::model: the model's own rows with
// the cut pool's rows standing after them while a solve runs, and the column
// bounds of the node at hand. SearchLp is what the search, its cut passes,
// its heuristics and its branching may do to that LP:
//   - read and load its basis, and multiply by the inverse of its factor;
//   - set column bounds, column types, row types and objective entries;
//   - read and set the parameters on its model (the LP solve's and the
//     search's own);
//   - solve it; release its solver work, its name tables, its cut pool;
//   - read the outcome: status, objective, point, duals, reduced costs;
//   - evaluate the objective and the rows at a point of its own.
// Each routine answers as the library's call of the same name does (0 or an
// error code). The solve is the solve frame's solve of a relaxation as it
// stands (installed when the library is loaded, solve/solve_hooks.cpp): the
// cut rows joined, the frame of the model's class, no presolve, none of the
// routes a model solved on its own may take (the search of a linearized
// model's integers, the decomposition into blocks). A sub-model that a
// heuristic builds and solves is another model: it goes through the
// library's calls.
#pragma once

struct QuorvModel;

// The frame's solve of the search's relaxation; 0 or an error code.
using SearchLpSolveFn = int (*)(QuorvModel* model, int method);
// Puts the frame's solve in force (the solve frame calls it when the library
// is loaded); until then a solve reports an internal error.
void search_lp_install_solve(SearchLpSolveFn solve);

class SearchLp {
 public:
  explicit SearchLp(QuorvModel* model) : model_(model) {}

  // The basis: column statuses, then row statuses for the model's rows and
  // the cut rows after them (QVgetBasis, QVloadBasis).
  int get_basis(int* colStatus, int* rowStatus) const;
  int load_basis(const int* colStatus, const int* rowStatus);
  // A row of the inverse of the last factorised basis, times a sparse vector
  // of `count` entries (QVdoBTRAN).
  int btran(int count, const int* index, const double* values, int* outCount, int* outIndex,
            double* outValues) const;

  // Changes of the LP: column bounds, column types, row types, objective
  // coefficients and constant (QVmodify...).
  int set_lower(int count, const int* cols, const double* values);
  int set_upper(int count, const int* cols, const double* values);
  int set_col_types(int count, const int* cols, const char* types);
  int set_row_types(int count, const int* rows, const char* types);
  int set_objective(int count, const int* cols, const double* values);
  int set_obj_constant(double value);

  // The parameters the LP is solved with (QV...ModelIntParameter and
  // QV...ModelDouParameter).
  int int_param(int id, int* value) const;
  int dou_param(int id, double* value) const;
  int set_int_param(int id, int value);
  int set_dou_param(int id, double value);

  // The solve of the relaxation by `method` (1 primal, 2 dual simplex, 3
  // barrier, 4 the nonlinear solver); the releases of its solver work
  // (QVfreeSolverMemory), of the name tables (QVfreeHashMemory) and of the
  // cut pool with its rows (QVfreeCutpool).
  int solve(int method);
  int release_work();
  int release_name_tables();
  int release_cuts();

  // The outcome of the last solve (QVgetSolutionStatus, QVgetInfo,
  // QVgetObjective, QVgetPrimalSolution, QVgetDualSolution,
  // QVgetReducedCosts).
  int solution_status(int* status) const;
  int info(int item, void* value) const;
  int objective(double* value) const;
  int primal(double* x) const;
  int duals(double* y) const;
  int reduced_costs(double* d) const;

  // The LP at a point of the caller's: the objective (errors counted in
  // *errors, may be null), the rows' slacks (QVcalObjective, QVcalSlacks),
  // and the objective coefficients (QVgetLPData).
  double objective_at(const double* x, int* errors) const;
  int slacks_at(const double* x, double* slacks, int* errors, int markRows,
                int skipNonlinear) const;
  int objective_coefs(double* c) const;

 private:
  QuorvModel* model_;
};
