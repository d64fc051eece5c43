// Routines of the simplex that are still being written. Each definition is
// weak: the real one, in its own file, takes its place at link time. A call
// that reaches one of these stops the program. This file goes once every
// routine below has its real definition.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include <cstdio>
#include <cstdlib>

#include "clib/simplex/spx_work.h"

namespace {
// Prints the name and aborts, so a stub can never hand back a result that passes for success;
// spx_new_work, for one, reads 0 from its steps as leave to go on. The line goes to stderr, which
// is not fully buffered, because abort flushes no streams and runs no destructors or atexit
// handlers. The noreturn mark also lets the non-void stubs below end without a return statement
// and without undefined behaviour.
[[noreturn]] void unbuilt(const char* name) {
  std::fprintf(stderr, "simplex routine %s is not built\n", name);
  std::abort();
}
}  // namespace

// Data cannot stop the program as the functions do: until a strong definition is linked, code
// using these two counters silently works on this storage, which starts at 0. There is one copy
// per process, not one per work object, so the values carry over from one solve to the next.
__attribute__((weak)) int32_t spx_dual_run_count = 0;
__attribute__((weak)) int32_t spx_dual_pivot_count = 0;

// A strong definition replaces a weak one only if the symbol matches. With C++ linkage the
// parameter types are part of that symbol, so a real routine with a changed parameter list becomes
// another overload and calls with the old types still land here. The return type is not part of
// it, so a mismatch there links without complaint.
__attribute__((weak)) int spx_solve_lp(QuorvModel* model, int method) {
  unbuilt("spx_solve_lp");
}
// Numbers in a work object are not in the model's terms: spx_load_work_data negates the costs of a
// maximisation, the 'G' rows and the columns bounded above only, and scaling follows. Before
// scaling, a column with bounds (-inf, 5] is held as [-5, inf) with flipFlag 1, so a value of -3
// there means 3 in the model.
__attribute__((weak)) int spx_copy_results(QuorvModel* model) {
  unbuilt("spx_copy_results");
}
__attribute__((weak)) void spx_compute_primal(SimplexWork* work) {
  unbuilt("spx_compute_primal");
}
__attribute__((weak)) void spx_mark_start_time(QuorvModel* model) {
  unbuilt("spx_mark_start_time");
}
__attribute__((weak)) void spx_print_banner(SimplexWork* work, double infinity, const char* name) {
  unbuilt("spx_print_banner");
}
// spx_work.cpp has strong definitions of this routine and the next three without scaling in their
// names, so with that file linked these bodies are dropped. The weak mark keeps the pair from
// being a duplicate symbol error, and keeps the compiler from inlining this body into callers.
__attribute__((weak)) SimplexWork* spx_new_work(QuorvModel* model, int32_t objSense, int32_t m, int32_t n, const double* cost, double objConst, const int32_t* colStart, const int32_t* colLen, const int32_t* rowIndex, const double* value, const double* rhs, const double* lower, const double* upper, const char* rowSense) {
  unbuilt("spx_new_work");
}
__attribute__((weak)) int spx_init_work_params(SimplexWork* work, QuorvModel* model, int32_t objSense, int32_t m, int32_t n, int32_t nnz) {
  unbuilt("spx_init_work_params");
}
__attribute__((weak)) int spx_alloc_work(SimplexWork* work) {
  unbuilt("spx_alloc_work");
}
// spx_new_work may call this twice on one object, the second time after SPX_SCALE_OUT_OF_RANGE.
// The caller's arrays must therefore stay unchanged until spx_new_work returns, and the load has
// to rewrite all the numbers that scaling may have altered.
__attribute__((weak)) int spx_load_work_data(SimplexWork* work, const double* cost, double objConst, const int32_t* colStart, const int32_t* colLen, const int32_t* rowIndex, const double* value, const double* rhs, const double* lower, const double* upper, const char* rowSense) {
  unbuilt("spx_load_work_data");
}
// The last step of spx_new_work. On SPX_SCALE_OUT_OF_RANGE the caller releases rowScale and
// colScale, sets scaleMode to 0, reloads the data and calls again, so scaleMode 0 must be
// accepted. Any other nonzero result, or any nonzero one from the second call, frees the object.
__attribute__((weak)) int spx_scale_work(SimplexWork* work) {
  unbuilt("spx_scale_work");
}
// rowScale and colScale are passed by address so that arrays can be handed back. Those of the work
// object start null, are not made by spx_alloc_work and end in mem_release, so whatever is stored
// there must come from the mem allocator.
__attribute__((weak)) int spx_scale_matrix(int32_t m, int32_t n, SpxMatrix* columns, double* lower, double* upper, double* rhs, double* cost, double** rowScale, double** colScale, double* objScale, double infinity, int32_t printLevel, int scaleRows, int scaleCols, double* ratio, QuorvModel* model) {
  unbuilt("spx_scale_matrix");
}
// Runs after spx_alloc_work but before spx_load_work_data: dimensions and luSize are set, while
// the column vectors are still zeroed records pointing nowhere. Nothing here may depend on matrix
// entries.
__attribute__((weak)) int spx_lu_new(SimplexWork* work) {
  unbuilt("spx_lu_new");
}
// spx_free_work calls this for every non-null object, also when creation failed before spx_lu_new
// ran, so it has to cope with a work object that has no factor yet.
__attribute__((weak)) void spx_lu_free(SimplexWork* work) {
  unbuilt("spx_lu_free");
}
__attribute__((weak)) int spx_factor_basis(SimplexWork* work) {
  unbuilt("spx_factor_basis");
}
// The solve may swap the arrays of in and out, so raw index or value pointers taken before the
// call may belong to the other record afterwards. A matrix column must not be passed directly;
// spx_column_input copies it into vecC first.
__attribute__((weak)) int spx_ftran(SimplexWork* work, SpxVector* in, SpxVector* out, int sparse) {
  unbuilt("spx_ftran");
}
// btranIn is allocated with n + m + 1 entries and btranOut with m + 1. Once a solve has exchanged
// their arrays, only the smaller size can be counted on for either.
__attribute__((weak)) int spx_btran(SimplexWork* work, SpxVector* in, SpxVector* out) {
  unbuilt("spx_btran");
}
__attribute__((weak)) int32_t spx_update_count(const SimplexWork* work) {
  unbuilt("spx_update_count");
}
__attribute__((weak)) int spx_lu_append_update(SimplexWork* work) {
  unbuilt("spx_lu_append_update");
}
// The update capacity is in luSize, set by spx_init_work_params. With 1000 rows and a
// refactorization frequency of 100 it is max(min(100, 250), max(20, 125)) = 125.
__attribute__((weak)) int spx_refactor_due(const SimplexWork* work) {
  unbuilt("spx_refactor_due");
}
__attribute__((weak)) int spx_lu_refresh(SimplexWork* work) {
  unbuilt("spx_lu_refresh");
}
__attribute__((weak)) void spx_lu_reset(SimplexWork* work) {
  unbuilt("spx_lu_reset");
}
__attribute__((weak)) int32_t spx_lu_lnnz(const SimplexWork* work) {
  unbuilt("spx_lu_lnnz");
}
__attribute__((weak)) int32_t spx_lu_unnz(const SimplexWork* work) {
  unbuilt("spx_lu_unnz");
}
__attribute__((weak)) int32_t spx_lu_pnnz(const SimplexWork* work) {
  unbuilt("spx_lu_pnnz");
}
__attribute__((weak)) int bupdate(SimplexWork* work) {
  unbuilt("bupdate");
}
__attribute__((weak)) int spx_refactor(SimplexWork* work) {
  unbuilt("spx_refactor");
}
__attribute__((weak)) int spx_lu_update(SimplexWork* work) {
  unbuilt("spx_lu_update");
}
__attribute__((weak)) int spx_end_perturbation(SimplexWork* work) {
  unbuilt("spx_end_perturbation");
}
__attribute__((weak)) void spx_after_pivot(SimplexWork* work) {
  unbuilt("spx_after_pivot");
}
__attribute__((weak)) void spx_degeneracy_control(SimplexWork* work) {
  unbuilt("spx_degeneracy_control");
}
__attribute__((weak)) void compute_dinfeas_phase1(SimplexWork* work) {
  unbuilt("compute_dinfeas_phase1");
}
__attribute__((weak)) void spx_dinfeas_phase2(SimplexWork* work) {
  unbuilt("spx_dinfeas_phase2");
}
__attribute__((weak)) void spx_dinfeas_composite(SimplexWork* work) {
  unbuilt("spx_dinfeas_composite");
}
__attribute__((weak)) void spx_phase_switch(SimplexWork* work) {
  unbuilt("spx_phase_switch");
}
__attribute__((weak)) void spx_perturb_costs(SimplexWork* work) {
  unbuilt("spx_perturb_costs");
}
__attribute__((weak)) void spx_update_redcosts(SimplexWork* work) {
  unbuilt("spx_update_redcosts");
}
// In the work object basisHead is indexed by row but lower and upper by variable, so a row's
// bounds are found through basisHead[i]. Logicals follow the structurals: with n = 5, the logical
// of row 1 is variable 6.
__attribute__((weak)) void spx_cand_build(int32_t m, double tol, int32_t* list, char* marks, const double* xB, const double* weights, const int32_t* basisHead, const double* lower, const double* upper, double* keys, int32_t* count) {
  unbuilt("spx_cand_build");
}
__attribute__((weak)) void spx_cand_rebuild(int32_t m, double tol, int32_t* list, char* marks, const double* xB, const double* weights, const int32_t* basisHead, const double* lower, const double* upper, double* keys, int32_t* buffer, int32_t* count) {
  unbuilt("spx_cand_rebuild");
}
__attribute__((weak)) void spx_cand_build_phase1(int32_t m, double tol, int32_t* list, char* marks, const double* values, const double* weights, double* keys, int32_t* count) {
  unbuilt("spx_cand_build_phase1");
}
__attribute__((weak)) void spx_cand_rebuild_phase1(int32_t m, double tol, int32_t* list, char* marks, const double* values, const double* weights, double* keys, int32_t* buffer, int32_t* count) {
  unbuilt("spx_cand_rebuild_phase1");
}
__attribute__((weak)) int spx_primal_init(SimplexWork* work, const int32_t* status) {
  unbuilt("spx_primal_init");
}
__attribute__((weak)) void spx_primal_crash(SimplexWork* work, const int32_t* status, double infinity) {
  unbuilt("spx_primal_crash");
}
__attribute__((weak)) int spx_dual_simplex(SimplexWork* work) {
  unbuilt("spx_dual_simplex");
}
__attribute__((weak)) int spx_dual_setup(SimplexWork* work, const int32_t* status) {
  unbuilt("spx_dual_setup");
}
__attribute__((weak)) int check_terminate(SimplexWork* work, double entryCeps) {
  unbuilt("check_terminate");
}
__attribute__((weak)) int spx_check_terminate_composite(SimplexWork* work, double entryCeps) {
  unbuilt("spx_check_terminate_composite");
}
__attribute__((weak)) void spx_dual_stall_check1(SimplexWork* work) {
  unbuilt("spx_dual_stall_check1");
}
__attribute__((weak)) void spx_dual_stall_check2(SimplexWork* work) {
  unbuilt("spx_dual_stall_check2");
}
__attribute__((weak)) void spx_dual_stall_check3(SimplexWork* work, double entryCeps) {
  unbuilt("spx_dual_stall_check3");
}
__attribute__((weak)) void spx_dual_log_line(SimplexWork* work) {
  unbuilt("spx_dual_log_line");
}
__attribute__((weak)) int spx_flip_row_duals(SimplexWork* work) {
  unbuilt("spx_flip_row_duals");
}
__attribute__((weak)) int spx_check_cross_refs(SimplexWork* work) {
  unbuilt("spx_check_cross_refs");
}
// Has the signature qsort expects. Passing its address is harmless; a stub stops the program only
// at the first comparison.
__attribute__((weak)) int spx_compare_doubles(const void* a, const void* b) {
  unbuilt("spx_compare_doubles");
}
__attribute__((weak)) void spx_price_select_row(SimplexWork* work) {
  unbuilt("spx_price_select_row");
}
__attribute__((weak)) void spx_price_setup_phase1(SimplexWork* work) {
  unbuilt("spx_price_setup_phase1");
}
__attribute__((weak)) void spx_price_setup_phase2(SimplexWork* work) {
  unbuilt("spx_price_setup_phase2");
}
__attribute__((weak)) void spx_price_setup_composite(SimplexWork* work) {
  unbuilt("spx_price_setup_composite");
}
__attribute__((weak)) void spx_price_update(SimplexWork* work) {
  unbuilt("spx_price_update");
}
__attribute__((weak)) void spx_price_stats(SimplexWork* work) {
  unbuilt("spx_price_stats");
}
__attribute__((weak)) void spx_price_stats_composite(SimplexWork* work) {
  unbuilt("spx_price_stats_composite");
}
__attribute__((weak)) void spx_dual_update(SimplexWork* work) {
  unbuilt("spx_dual_update");
}
__attribute__((weak)) void spx_dual_update_phase1(SimplexWork* work) {
  unbuilt("spx_dual_update_phase1");
}
__attribute__((weak)) void spx_dual_update_phase2(SimplexWork* work) {
  unbuilt("spx_dual_update_phase2");
}
__attribute__((weak)) void spx_dual_update_composite(SimplexWork* work) {
  unbuilt("spx_dual_update_composite");
}
__attribute__((weak)) int spx_phase1_rhs_change(SimplexWork* work) {
  unbuilt("spx_phase1_rhs_change");
}
__attribute__((weak)) void spx_pick_row_phase1(SimplexWork* work) {
  unbuilt("spx_pick_row_phase1");
}
__attribute__((weak)) void spx_pick_row_dense_phase1(SimplexWork* work) {
  unbuilt("spx_pick_row_dense_phase1");
}
__attribute__((weak)) void spx_pick_row_phase2(SimplexWork* work) {
  unbuilt("spx_pick_row_phase2");
}
__attribute__((weak)) void spx_pick_row_dense_phase2(SimplexWork* work) {
  unbuilt("spx_pick_row_dense_phase2");
}
__attribute__((weak)) void spx_pick_row_composite(SimplexWork* work) {
  unbuilt("spx_pick_row_composite");
}
__attribute__((weak)) void spx_reset_rejected_rows(SimplexWork* work) {
  unbuilt("spx_reset_rejected_rows");
}
// spx_alloc_work leaves rowWeights as m zeros, so no weight may serve as a divisor before it has
// been set.
__attribute__((weak)) int spx_dse_weights_init(SimplexWork* work) {
  unbuilt("spx_dse_weights_init");
}
__attribute__((weak)) int spx_compute_basic_values(SimplexWork* work) {
  unbuilt("spx_compute_basic_values");
}
__attribute__((weak)) int spx_phase1_values(SimplexWork* work) {
  unbuilt("spx_phase1_values");
}
__attribute__((weak)) int getrow(SimplexWork* work, int32_t* fixedBasic) {
  unbuilt("getrow");
}
__attribute__((weak)) int spx_pivot_row(SimplexWork* work, int* dense, int32_t* fixedLogicals) {
  unbuilt("spx_pivot_row");
}
__attribute__((weak)) int spx_dual_ratio_phase1(SimplexWork* work) {
  unbuilt("spx_dual_ratio_phase1");
}
__attribute__((weak)) int spx_dual_ratio_phase2(SimplexWork* work) {
  unbuilt("spx_dual_ratio_phase2");
}
__attribute__((weak)) int spx_dual_ratio_composite(SimplexWork* work) {
  unbuilt("spx_dual_ratio_composite");
}
__attribute__((weak)) int32_t spx_dual_breakpoints_phase1(SimplexWork* work) {
  unbuilt("spx_dual_breakpoints_phase1");
}
__attribute__((weak)) int32_t spx_dual_breakpoints_phase2(SimplexWork* work) {
  unbuilt("spx_dual_breakpoints_phase2");
}
__attribute__((weak)) int32_t spx_dual_breakpoints_composite(SimplexWork* work) {
  unbuilt("spx_dual_breakpoints_composite");
}
// theta and count are pointers here but plain values in spx_dual_minratio2, so results of this
// call can be passed on to that one.
__attribute__((weak)) int spx_dual_minratio1(SimplexWork* work, double* theta, int32_t* count) {
  unbuilt("spx_dual_minratio1");
}
__attribute__((weak)) int spx_dual_minratio2(SimplexWork* work, double theta, int32_t count) {
  unbuilt("spx_dual_minratio2");
}
__attribute__((weak)) int spx_dual_pivot_column(SimplexWork* work) {
  unbuilt("spx_dual_pivot_column");
}
__attribute__((weak)) void spx_initial_basis(int32_t m, int32_t n, int32_t phaseMode, double bndInf, const int32_t* given, int32_t* status, int32_t* basisHead, int32_t* slackBasis, const double* cost, const double* lower, const double* upper, SpxMatrix* columns, double* dValues, SpxMatrix* rowsOfMatrix) {
  unbuilt("spx_initial_basis");
}
__attribute__((weak)) void spx_partition_rows(SimplexWork* work) {
  unbuilt("spx_partition_rows");
}
__attribute__((weak)) void spx_row_partition_update(SimplexWork* work) {
  unbuilt("spx_row_partition_update");
}
__attribute__((weak)) int spx_primal(SimplexWork* work) {
  unbuilt("spx_primal");
}
__attribute__((weak)) int spx_primal_two_phase(SimplexWork* work) {
  unbuilt("spx_primal_two_phase");
}
__attribute__((weak)) int spx_reoptimize(QuorvModel* model, int method) {
  unbuilt("spx_reoptimize");
}
// A matrix kept in rowsOfMatrix is released by spx_free_work through spx_matrix_free, so it must
// be built in a form that routine can free.
__attribute__((weak)) int spx_build_row_matrix(int32_t numCols, int32_t numRows, SpxMatrix* columns, const int32_t* colOrder, SpxMatrix** rows) {
  unbuilt("spx_build_row_matrix");
}
