// Solution and information queries: the results of the solvers read back
// from the model's solution records, single information items by id, and
// the answers that the callbacks get while a solver runs.
#pragma once

#include <cstdint>

#include "model.h"

// Information ids without a public name.
constexpr int32_t INFO_INSTR_CODE_COUNT = 1232;    // code words of objective and constraints
constexpr int32_t INFO_INSTR_FIRST_NUMBER = 1233;  // first item of the number table
constexpr int32_t INFO_GOP_VALUE1 = 1667;          // the two further values of the global record
constexpr int32_t INFO_GOP_VALUE2 = 1668;
constexpr int32_t INFO_PRESOLVE_PASSES = 1900;     // LP presolve progress, location 12 only
constexpr int32_t INFO_PRESOLVE_COUNT5 = 1901;
constexpr int32_t INFO_PRESOLVE_COUNT1 = 1902;     // 1902 to 1905: the four presolve counts
constexpr int32_t INFO_PRESOLVE_COUNT4 = 1905;
constexpr int32_t INFO_MODEL_CLASS = 2002;         // query_model_class
constexpr int32_t INFO_SPX_ITER = 21001;           // running simplex: iterations
constexpr int32_t INFO_SPX_OBJ = 21002;            // objective in user terms
constexpr int32_t INFO_SPX_DUAL_OBJ = 21003;       // objective the dual simplex records
constexpr int32_t INFO_SPX_PINF = 21004;           // primal infeasibility sum at the last check
constexpr int32_t INFO_SPX_DINF = 21005;           // dual infeasibility sum at the last check
constexpr int32_t INFO_MSW_SIM_ITER = 22001;       // the multistart's current local solve
constexpr int32_t INFO_MSW_BAR_ITER = 22002;
constexpr int32_t INFO_MSW_NLP_ITER = 22003;
constexpr int32_t INFO_MSW_STATUS = 22005;

// Model classes answered by query_model_class.
constexpr int32_t MODEL_CLASS_LP = 10;
constexpr int32_t MODEL_CLASS_QP = 11;
constexpr int32_t MODEL_CLASS_CONE = 12;
constexpr int32_t MODEL_CLASS_NLP = 14;
constexpr int32_t MODEL_CLASS_MILP = 15;
constexpr int32_t MODEL_CLASS_MIQP = 16;
constexpr int32_t MODEL_CLASS_MICONE = 17;
constexpr int32_t MODEL_CLASS_MINLP = 19;

// Solution types of QVgetSolution.
constexpr int32_t SOLUTION_BASIC_X = 11;
constexpr int32_t SOLUTION_BASIC_REDCOSTS = 14;
constexpr int32_t SOLUTION_IPM_X = 15;
constexpr int32_t SOLUTION_IPM_REDCOSTS = 18;

// True for the statuses that mean a solution is held: 1, 2, 5 and 8.
bool query_status_has_solution(int32_t status);
// The MIP status as reported: the alternative status while the alternative
// flag is set; otherwise MIPstatus, read as 5 (feasible) once two or more
// incumbents were found.
int32_t query_mip_status(const MipSolution* mip);
// True when the main arrays of `sol` hold the interior-point solution: the
// model has quadratic terms or QV_IPARAM_SOLVER_IPMSOL is set.
bool query_interior_in_main(const QuorvModel* model);
// Rows of a row vector of the continuous solution: the model's rows, and the
// cut pool's rows while the branch-and-bound runs on the model.
int32_t query_solution_rows(const QuorvModel* model);

// True when the model holds a simplex work object with a factorised basis.
bool query_has_basis_factor(const QuorvModel* model);
// Sizes of the presolved model, from the MIP record when the model has one,
// else from the continuous solution (integer columns 0); null outputs are
// skipped. 2009 without either record.
int query_reduced_sizes(const QuorvModel* model, int32_t* cols, int32_t* rows, int32_t* nonzeros,
                        int32_t* intCols);
// One cut count of the MIP search by its information id (1313 to 1327), or
// with -1 the total of all fourteen kinds. 2009 without a MIP record or for
// an id that names no cut kind.
int query_cut_count(const QuorvModel* model, int32_t cutId, int32_t* count);
// The model's class (MODEL_CLASS_...), read through the information items;
// any failing read gives 2015.
int query_model_class(QuorvModel* model, int32_t* modelClass);

// The MIP objective: 2010 for a null model or output; 2009 without an
// incumbent, with blocked queries or when the MIP status holds no solution.
int query_mip_objective(QuorvModel* model, double* objective);
// The same value through QVgetCurrentMIPSolutionInfo.
int query_mip_objective_current(QuorvModel* model, double* objective);
// Validate a caller's list of row (column) indices: 2010 for a null model or
// list, 2025 for a count below 0 or not below the number of rows (columns),
// 2052 (2049) for an index outside the rows (columns).
int query_check_row_list(const QuorvModel* model, const int* rows, int count);
int query_check_col_list(const QuorvModel* model, const int* cols, int count);

// QVgetInfo without the exception guard: the item `id` into *result (an int
// or a double by the id, a text for the text ids). 2010 for a null model or
// result, 2009 for an item that is not available or an unknown id.
int query_get_info(QuorvModel* model, int32_t id, void* result);

// The "current" callback items (QV_DINFO_SUB_OBJ to QV_IINFO_CUR_CUT_COUNT)
// of a model on which no inner solve runs, decided by the records it holds.
int callback_quick_info(QuorvModel* model, int32_t id, void* result);
