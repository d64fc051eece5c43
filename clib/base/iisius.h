// The infeasibility and unboundedness analysis: the working record of one
// IIS search, its candidate items, and the routines the searches share (the
// elastic model, the sub-solves, the sufficiency passes, the progress table).
// Every search changes the caller's model in place and puts it back before
// it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QuorvModel;
struct IisResult;
struct AvlTree;

// Infeasibility norms of the elastic model.
constexpr int32_t IIS_NORM_FREE = 0;
constexpr int32_t IIS_NORM_ONE_OBJ = 1;  // sum of the elastic columns in the objective
constexpr int32_t IIS_NORM_INF_OBJ = 2;  // largest elastic column, through linking rows
constexpr int32_t IIS_NORM_ONE_ORG = 3;  // no elastic columns: rows switched off by type
constexpr int32_t IIS_NORM_ONE_BND = 4;  // elastic columns fixed at zero until freed

// Phases of a search, also the bits of the analysis level.
constexpr int32_t IIS_PHASE_NEC_ROWS = 1;
constexpr int32_t IIS_PHASE_NEC_BNDS = 2;
constexpr int32_t IIS_PHASE_SUF_ROWS = 4;
constexpr int32_t IIS_PHASE_SUF_BNDS = 8;

// A candidate row or column: state -1 undecided, 0 deleted (outside the IIS),
// 1 kept.
struct IisItem {
  int32_t index;
  double key;
  int32_t state;
};

// Larger key first, ties by index so that every sort repeats exactly.
bool iis_compare_key_desc(const IisItem& a, const IisItem& b);

// A row in the ordered sets of the binary-search filters: its elastic
// columns n + i and, for the k-th equality row, n + m + k (else -1); state -1
// undecided, 0 deleted.
struct IisTreeItem {
  int32_t row;
  int32_t state;
  int32_t elastic1;
  int32_t elastic2;
};

// Trees of IisTreeItem ordered by row index, larger first.
int iis_compare_pair_desc(const void* a, const void* b);
// A new empty tree of IisTreeItem; null when memory runs out.
AvlTree* iis_tree_create();

struct IisWorkRecord {
  int32_t phase = 0;
  // Sizes of the model as passed in.
  int32_t m = 0, n = 0, nnz = 0, qcNnz = 0, nlpNnz = 0, nlpObjNnz = 0, numBin = 0, numInt = 0,
          coneNnz = 0;
  std::vector<char> savedRowTypes;
  std::vector<char> savedColTypes;
  std::vector<double> savedObj, savedLower, savedUpper;
  double objConst = 0.0;
  std::vector<int32_t> colStatus;  // n + 2m + 1: basis of the augmented model
  std::vector<int32_t> rowStatus;  // 3m + 1
  int32_t lastStatus = 0;
  double feasTol = 0.0;
  int32_t augRows = 0, augCols = 0, augNnz = 0, augQc = 0, augNlp = 0, augNlpObj = 0;
  int32_t elasticCount = 0;  // q: m plus the equality rows; 0 under IIS_NORM_ONE_ORG
  std::vector<int32_t> elasticCols;
  std::vector<double> scratch;
  double elasticWeight = 0.0;
  int32_t eqCount = 0;
  std::vector<int32_t> eqRows;  // ascending
  std::vector<int32_t> colIndex, rowIndex;
  std::vector<IisItem> rowItems, colItems;
  int32_t rowPos = 0, colPos = 0;
  int32_t reOpt = 0, reOptFallback = 0, topOpt = 0, topOptFallback = 0;
  int32_t linesSinceHeader = 0;
  double lastLineCpu = 0.0;
  int32_t barrierAvailable = 1;
  int32_t sFilter = 0, eFilter = 0, useGop = 0;
  int32_t firstSolve = 1;
  int32_t hasInt = 0, hasNlp = 0, isLp = 0, hasQc = 0, hasCone = 0;
  int32_t norm = 0;
  int32_t printLevel = 0;
  int32_t method = 0;
  double dualRef = 0.0;
  int32_t subSolves = 0;
  int32_t dataSaved = 0;  // the saved arrays hold the caller's model
  // The row sets of the binary-search filters, destroyed when the search
  // ends: rows found not needed, rows set aside, the two halves of a split,
  // the rows of a half that carry violation, the set being split (depth-first
  // search), and the groups (the generalized search's; the depth-first
  // search keeps its needed rows as the one group).
  AvlTree* treeDeleted = nullptr;
  AvlTree* treePending = nullptr;
  AvlTree* treeHalfC = nullptr;
  AvlTree* treeHalfD = nullptr;
  AvlTree* treeMarked = nullptr;
  AvlTree* treeWorking = nullptr;
  std::vector<AvlTree*> groups;      // capacity entries, the first groupCount in use
  std::vector<int32_t> groupSizes;
  int32_t groupCount = 0;
};

// Writes a formatted text to the model's log function, when it has one.
void iis_logf(QuorvModel* model, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
bool iis_has_log(const QuorvModel* model);
// A filter's model change failed: said at print level 2 and above.
void iis_modify_failed(QuorvModel* model, const IisWorkRecord* w);

// The result record the search reports through: the model's own, else that
// of the model it was derived from.
IisResult* iis_result_of(QuorvModel* model);

// The solve records whose iterations a sub-solve adds to the search's counts.
enum class IisSolveRecord { kLp, kMip, kGlobal };
// Adds the iterations that the model's record of that kind holds (when it
// has one) to *r.
void iis_add_iterations(IisResult* r, const QuorvModel* model, IisSolveRecord record);

// Parameters and model class into the record; the norm and elastic weight the
// method admits; the basis of an LP into the record (*basisCode receives the
// answer of QVgetBasis, 0 for other models). 0, 2015 or 2029.
int iis_work_init(QuorvModel* model, IisWorkRecord* w, int* basisCode);
// Optimizers of the first and the later sub-solves. 0 or 2015.
int iis_choose_optimizers(QuorvModel* model, IisWorkRecord* w);
void iis_print_header(QuorvModel* model, const IisWorkRecord* w);
void iis_print_phase_banner(QuorvModel* model, const IisWorkRecord* w, int phase);
void iis_print_phase_result(QuorvModel* model, const IisWorkRecord* w, int phase);
// Installed as the model's progress hook for the length of a search.
int iis_progress_callback(QuorvModel* model, int location, void* data);

// One line of the progress table; -1 when no result record can be found.
int iis_progress_line(QuorvModel* model, IisWorkRecord* w, int location, int* iisRows,
                      int* iisBnds, int* sufRows, int* sufBnds, int activeRows, int activeBnds,
                      const char* name, int force);
void iis_progress_header(QuorvModel* model, IisWorkRecord* w);
// A progress line whose answer a filter turns into its code: 2023 for a
// negative answer, 2017 for a positive one.
int iis_progress_code(int answer);
// A filter's progress line with the active counts of the phase in force;
// 0, or the code the filter ends with.
int iis_filter_line(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                    int* nSufBnds, int* nIisBnds, const char* name, int force);

// The elastic model of the norm in force. 0, 2001 or 2015.
int iis_build_augmented_model(QuorvModel* model, IisWorkRecord* w);
// Position k of equality row `row` in the sorted list, -1 when it is none.
int iis_equality_position(const IisWorkRecord* w, int row);
// Switches row i of the user's model off (the elastic model no longer
// enforces it) or on again, as the norm in force does. 0 or 2015.
int iis_switch_row(QuorvModel* model, IisWorkRecord* w, int row, bool on);

// One sub-solve with its retries; *result 1 feasible, 0 infeasible, -1
// undecided. Returns 0 or an error code.
int iis_solve_and_test(QuorvModel* model, IisWorkRecord* w, int* result);
int iis_test_feasible(QuorvModel* model, IisWorkRecord* w);
// Whether the dual values of the last sub-solve can tell rows apart: only an
// optimal elastic model has duals that say which rows its optimum depends
// on. After an infeasible solve the simplex keeps no certificate of the
// infeasibility, and rows of zero dual value may still be needed.
bool iis_duals_meaningful(const IisWorkRecord* w);
// What the sensitivity filters read of the last sub-solve, per row of the
// model (m entries): the magnitudes of the row duals when the solve ended
// solved; under IIS_NORM_ONE_ORG and IIS_NORM_ONE_BND, where the tests end
// infeasible, the magnitudes of the row weights that proved the LP
// infeasible. A row whose value is at most *tol plays no part in the
// solve's answer. False when the solve left nothing to read.
bool iis_row_sensitivities(QuorvModel* model, const IisWorkRecord* w, std::vector<double>* values,
                           double* tol);

int iis_find_sufficient_rows(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                             int* rowList, int* nSufBnds, int* nIisBnds);
int iis_find_sufficient_bounds(QuorvModel* model, IisWorkRecord* w, int* nSufRows,
                               int* nIisRows, int* nSufBnds, int* nIisBnds, int* colList,
                               int* bndTypes, const double* savedLower,
                               const double* savedUpper);

// The searches: (model, sufficient rows, IIS rows, row list, sufficient
// bounds, IIS bounds, bound columns, bound types), all in the IisResult.
using IisSearchFn = int (*)(QuorvModel*, int*, int*, int*, int*, int*, int*, int*);
int iis_deletion_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                        int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes);
int iis_elastic_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                       int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes);
int iis_gbs_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList, int* nSufBnds,
                   int* nIisBnds, int* colList, int* bndTypes);
int iis_dfbs_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                    int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes);
int iis_fast_scan_filter(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                         int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes);

// The necessary-rows filters and the bound filter that the search frame runs.
int iis_gbs_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                   int* rowList, int* nSufBnds, int* nIisBnds);
int iis_dfbs_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                    int* rowList, int* nSufBnds, int* nIisBnds);
// Under the sensitivity filter, after an infeasible test: the rows of zero
// dual value are deleted. 0, 2001 or 2015.
int iis_gbs_sensitivity_pass(QuorvModel* model, IisWorkRecord* w);
int iis_dfbs_sensitivity_pass(QuorvModel* model, IisWorkRecord* w);
// After a feasible test of the generalized search with half C switched off
// (chosenGroup -1: the pending rows were split). 0, 2001 or 2015.
int iis_gbs_split_group(QuorvModel* model, IisWorkRecord* w, int chosenGroup);
// Switches half D on again after a feasible test (status 1). 0 or 2015.
int iis_dfbs_restore_half(QuorvModel* model, IisWorkRecord* w, int status);
// Releases the trees and group arrays of a binary-search filter.
void iis_destroy_trees(IisWorkRecord* w);
// QVloadBasis with the stored statuses of the record; 2010 without one.
int iis_load_stored_basis(QuorvModel* model, IisWorkRecord* w);
// *out := the tree's count; 2010 without a record.
int iis_tree_count(QuorvModel* model, IisWorkRecord* w, AvlTree* tree, int* out);
int iis_row_deletion_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                            int* rowList, int* nSufBnds, int* nIisBnds);
int iis_elastic_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                       int* rowList, int* nSufBnds, int* nIisBnds);
int iis_bound_deletion_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows,
                              int* nIisRows, int* rowList, int* nSufBnds, int* nIisBnds,
                              int* colList, int* bndTypes, const double* savedLower,
                              const double* savedUpper);

// A name as the IIS report writes it: the characters the Quorv text reader
// reads otherwise (". - + ] [ #") become '_', and a leading digit gets a 'V'.
void iis_sanitise_name(std::string* text);

// The unboundedness analysis.
int ius_find(QuorvModel* model, int level);
int ius_search(QuorvModel* model, int* nSuf, int* nIus, int* colList);
