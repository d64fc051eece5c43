// The branch-and-bound's integer view of a model (BbIpData): the integer
// columns (binaries first), the map from columns and row slacks to integer
// indices, the integer bounds as 32-bit integers, the pseudo-cost arrays and
// a few facts about the objective; with the integrality tests that decide
// whether a point is integral and list its fractional columns.
#pragma once

#include <cstdint>

struct QuorvModel;
struct BbLpData;

// Integer bounds standing for the infinities.
constexpr int32_t BB_INT_MINUS_INF = INT32_MIN;
constexpr int32_t BB_INT_PLUS_INF = INT32_MAX;

struct BbIpData {
  int32_t nint;        // integer columns (type other than 'C')
  int32_t nbin;        // of them binary: type 'B' or bounds exactly [0, 1]
  int32_t nint_extra;  // further integer entries beyond nint (0 after the build)
  int32_t int_spare;   // spare entries of every per-integer array
  int32_t* int_list;   // integer index -> column; heads the integer block
  int32_t map_cap;     // entries of col_to_int in use
  int32_t* col_to_int; // column j, or the slack of row i at n + i -> integer index, -1 none
  int32_t* int_aux;    // one word per integer index, for the row classes and comparators
  int32_t* int_lower;  // INT_MIN: minus infinity
  int32_t* int_upper;  // INT_MAX: plus infinity
  int32_t* frac_list;  // columns listed by the last fractional scan
  int32_t frac_count;  // -1 when not computed
  float* pc_up;        // pseudo-costs, null without them
  float* pc_down;
  uint8_t* int_flags;  // flag byte per integer index
  int32_t cont_obj_zero;
  int32_t nint_obj;
  int32_t obj_integral;
  double obj_step[2];
  double obj_offset;
  int32_t cut_words[10];
  const int16_t* col_flags;  // borrowed from BbLpData; 0x800 marks a big-M column
  double bigm_tol_cap;       // when positive, the big-M columns' tolerance is at most this
};

// Builds the integer data. 0, 2001 or 2015 (the model cannot be read).
// *bounds_not_integral is 1 when some bound moved by more than zero_tol.
int bbipdata_build(QuorvModel* model, const BbLpData* lp, int with_pseudocosts,
                   int32_t extra_cols, int32_t int_spare, double zero_tol, double round_tol,
                   BbIpData* ip, int keep_if_no_integers, int32_t* bounds_not_integral);
void bbipdata_free(BbIpData* ip);
// Integrality tolerance of the big-M columns under the integrality
// tolerance int_tol: int_tol squared within [1e-16, 1e-10], lowered to the
// cap bigm_tol_cap when that is set (never below 1e-16).
double bbipdata_bigm_tol(const BbIpData* ip, double int_tol);
// Columns whose type is not 'C'; -1 when the model cannot be read.
int32_t bbipdata_count_integers(QuorvModel* model);
// Makes col_to_int hold at least `need` entries; 1, or 0 (map unchanged).
int bbipdata_grow_map(BbIpData* ip, int32_t need);

// Distance of v to the nearest integer as the tests measure it (0 beyond
// +-2147483646).
double bbipdata_int_distance(double v);
// 1 when every integer column is integral and within its bounds. With
// out_sum, the distances of failing columns are summed instead of stopping.
int bbipdata_check_point(const BbIpData* ip, const double* x, double tol, double reltol,
                         double* out_sum);
int bbipdata_check_point_count(const BbIpData* ip, const double* x, double tol, double reltol,
                               int32_t* out_count);
int32_t bbipdata_count_fractional(const BbIpData* ip, const double* x, double tol, double reltol);
// Lists the fractional unfixed integer columns, clearly fractional first.
int32_t bbipdata_collect_fractional(const BbIpData* ip, const double* x, int32_t* out_list,
                                    int32_t* out_barely, int32_t* out_fixed_fractional,
                                    double tol, double reltol);
// The same over the columns with status >= 0, integral ones appended.
int32_t bbipdata_list_violations(const BbIpData* ip, const int32_t* status, const double* x,
                                 int32_t* out_list, int32_t* out_barely, int32_t* out_integral,
                                 int32_t* out_fixed_fractional, double tol, double reltol);
// Branching values and fractions of the listed columns, compacted in place.
void bbipdata_branch_values(const BbIpData* ip, const double* x, int32_t* in_out_count,
                            int32_t* columns, int32_t* out_values, double* out_fracs,
                            int keep_at_bound);
// Tightens row_slack_range (one per row) from the row activities: an L row's
// slack is at most rhs_minus_min, a G row's surplus at most -rhs_minus_max,
// rounded down for integral slacks. Stale rows are recomputed first. The cut
// rows of the pool keep their own bounds (the pool holds none yet).
void bbipdata_row_slack_bounds(BbLpData* lp, const BbIpData* ip, QuorvModel* model,
                               const double* lower, const double* upper, double int_tol,
                               double* row_slack_range, int with_cuts);
// Sum of c_j x_j over the columns of one subtree (tree_cols between the
// subtree's end marks); 0 when tree is not below ntrees.
double bbipdata_tree_objective(const double* obj, const int32_t* tree_cols,
                               const int32_t* tree_col_end, int32_t ntrees, int32_t tree,
                               const double* x);

// Sort comparators of the library's sort (qsort form). Records of three
// 32-bit words (int, int key, float value): larger key first, then smaller
// value. Records whose second word is an int: smaller first.
int cmp_key_desc_value_asc(const void* a, const void* b);
int cmp_second_int_asc(const void* a, const void* b);
