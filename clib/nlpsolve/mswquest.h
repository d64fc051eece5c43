// The multistart search's working records and routines: the search state
// with its reference set, trial pool and best point (mswquest_gen.cpp), the
// repair and pricing of trial points (mswquest_rank.cpp), and the store of
// distinct local solutions with the summary report (mswquest_store.cpp).
//
// The search draws its random numbers from a generator of its own whose
// state is process-wide: set once when the library is loaded, never
// reseeded, so that repeated searches in one process do not repeat their
// start points.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"

// Slot capacity of the reference set.
constexpr int32_t MSW_REF_SLOTS = 100;
// Marks a sampled column in the designated-row array; a column with no
// matrix entry that the row repair owns gets MSW_NO_ENTRY_ROW.
constexpr int32_t MSW_SAMPLED = -1;
constexpr int32_t MSW_NO_ENTRY_ROW = 999999;

struct MswMeritEntry {
  int32_t index = -1;         // pool index
  double penalty = MODEL_NUMBER_INFINITY;  // exact-penalty merit
  double filter = MODEL_NUMBER_INFINITY;   // merit priced with the store's row weights
};

struct MswTrialPool {
  int32_t count = 0;
  int32_t capacity = 0;
  std::vector<std::vector<double>> points;  // capacity points of n doubles
  std::vector<double> objective;            // per point, 1e30 at creation
  std::vector<MswMeritEntry> merit;         // per point
  std::vector<double> maxViolation;         // largest row violation per point
  std::vector<double> scratch;              // rows + 5n: slacks of the point under evaluation
};

struct MswRefSet {
  int32_t count = 0;  // h
  int32_t slots = MSW_REF_SLOTS;
  std::vector<std::vector<double>> points;  // the first h slots hold n doubles
  double averageMerit = 0.0;
  int32_t candidates = 0;  // random candidates per diversification, at least 25h
};

struct MswBestPoint {
  int32_t index = -1;
  int32_t evaluations = 0;  // trial points evaluated so far
  double value = MODEL_NUMBER_INFINITY;
  std::vector<double> point;
  double maxViolation = 0.0;
};

struct MswSearch {
  MswTrialPool pool;
  MswRefSet ref;
  MswBestPoint best;
  std::vector<int32_t> designatedCol;  // per order position, rows + 1
  std::vector<int32_t> rowOrder;       // row per order position, rows + 1
  std::vector<int32_t> designatedRow;  // per column, columns + 1
  int32_t iteration = 0;
  int32_t designatedCount = 0;
  int32_t sense = 1;
  int32_t rows = 0;
  int32_t cols = 0;
  QuorvModel* model = nullptr;
  double penaltyWeight = 0.0;  // W
};

// One stored local solution: the solution words that the search installs at
// its end and the four arrays (primal values and reduced costs per column,
// duals and slacks per row).
struct MswStoredSolution {
  LpSolution words{};
  std::vector<double> x;
  std::vector<double> redcosts;
  std::vector<double> duals;
  std::vector<double> slacks;
};

struct MswSolutionStore {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t best = -1;
  std::vector<int32_t> hits;
  std::vector<double> radius;
  std::vector<double> rowWeight;  // largest absolute dual seen per row
  double distanceFactor = 0.85;
  std::vector<MswStoredSolution*> solutions;
};

// Outcomes of the local solves that gave no solution to store.
struct MswOutcomeCounts {
  int32_t infeasible = 0;        // model status 3 or 9
  int32_t provenInfeasible = 0;  // model status 3 only
  int32_t unbounded = 0;
  int32_t numeric = 0;           // stopped on numerical trouble (2019)
  int32_t solverError = 0;
};

// ---- generator, search state, seeds, diversification, combination ----

// Next uniform number in (0, 1) of the search's process-wide generator.
double mswquest_draw_uniform();
// The generator's state (for tests and diagnostics).
uint32_t mswquest_random_state();

MswSearch* mswquest_new_search(QuorvModel* model, int32_t h, int32_t candidates,
                               int32_t poolCapacity, int* code);
int mswquest_free_search(MswSearch* search);
int mswquest_init_best_point(MswBestPoint* best, int32_t n);
int mswquest_clear_best_point(MswBestPoint* best);
int mswquest_make_seed_points(double* seed0, double* seed1, double* seed2, int32_t* count,
                              const double* lower, const double* upper, const double* centre,
                              int32_t n);
int mswquest_diversify(MswSearch* search, double* const* seeds, int32_t seedCount,
                       const double* lower, const double* upper);
int mswquest_combine_reference_set(MswSearch* search, const double* lower, const double* upper,
                                   int32_t* poolCount);
int mswquest_combine_pair(MswTrialPool* pool, const double* x, const double* y,
                          const double* lower, const double* upper,
                          const int32_t* designatedRow, int32_t n);

// ---- row order, evaluation and ranking of trial points ----

int mswquest_order_rows(QuorvModel* model, const double* lower, const double* upper,
                        int32_t* rowOrder, int32_t* designatedCol, int32_t* designatedRow,
                        int32_t* designatedCount);
int mswquest_compute_slacks(QuorvModel* model, const double* x, double* slacks,
                            int32_t* errors);
int mswquest_compute_objective(QuorvModel* model, const double* x, double* value,
                               int32_t* errors);
int mswquest_evaluate_trial_point(MswSearch* search, int32_t index);
int mswquest_compute_filter_merit(MswSearch* search, int32_t index, const double* rowWeight);
int mswquest_update_best_point(MswSearch* search);
int mswquest_refresh_reference_set(MswSearch* search, double* average);
int mswquest_compare_merit(const void* a, const void* b);
int mswquest_compare_value(const void* a, const void* b);
// Whether a row of type `type` with slack `slack` (right-hand side minus
// row value) is violated by more than t.
bool mswquest_row_violated(char type, double slack, double t);

// ---- store of local solutions, accessors, summary report ----

MswSolutionStore* mswquest_new_store(int32_t rows, int* code);
int mswquest_free_store(MswSolutionStore* store);
int mswquest_store_local_solution(MswSolutionStore* store, QuorvModel* model);
int mswquest_store_feasible_point(MswSolutionStore* store, QuorvModel* model, const double* x);
int mswquest_get_pool_point(MswSearch* search, int32_t index, double* point, double* objective,
                            double* merit, double* slacks);
int mswquest_get_best_point(MswSearch* search, double* point, double* value,
                            double* maxViolation, int32_t* index);
int mswquest_write_summary(MswSearch* search, const char* fileName);

// ---- the search ----

// The multistart search on a loaded model (QV_IPARAM_NLP_SOLVER 9 with
// QV_IPARAM_NLP_MAXLOCALSEARCH of at least 2). Leaves the best local
// solution in the model's solution record and as its start point.
int mswquest_solve(QuorvModel* model);
// The search's sizes for n columns: reference set h, trial-point limit and
// combination-round limit.
void mswquest_search_sizes(int32_t n, int32_t* h, int32_t* trialLimit, int32_t* roundLimit);
// One nested local solve from the model's start point.
int mswquest_local_solve(QuorvModel* model);
// Files one local solve's outcome: stores its solution or counts why there
// is none. A nonzero answer ends the search.
int mswquest_classify_local_result(QuorvModel* model, MswSolutionStore* store, int code,
                                   MswOutcomeCounts* counts);
