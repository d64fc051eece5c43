// The fixing steps of the tree heuristic: the primitives that fix, check,
// propagate and undo one column in the search's integer bounds (keeping the
// LP copy's activity sums in step), and the steps that choose columns to
// fix from the LP point, the reduced-cost scores and the structured rows,
// and the exclusion row of a fixing pattern.
//
// Everything here works in place on the search state's integer bounds
// (ip.int_lower, ip.int_upper) with the activity update reported before
// every store; nothing allocates except the record sorts of the steps.
#pragma once

#include <cstdint>

struct BnbState;

// The classified row list the steps read: seven consecutive sections of
// row numbers, in this order: rows whose nonzero count equals the number
// of integer columns, GUB rows of sense E, other GUB rows, GLB rows,
// plant-location rows, IKNAP rows and KNAP rows.
struct BnbheuRowSections {
  const int32_t* rows = nullptr;
  int32_t n_allint = 0;
  int32_t n_gub_eq = 0;
  int32_t n_gub = 0;
  int32_t n_glb = 0;
  int32_t n_plant = 0;
  int32_t n_iknap = 0;
  int32_t n_knap = 0;
  int32_t gub_begin() const { return n_allint; }
  int32_t glb_begin() const { return n_allint + n_gub_eq + n_gub; }
  int32_t plant_begin() const { return glb_begin() + n_glb; }
};

// Work arrays of a step: the int work area (records, queues, marks) and
// its length in ints.
struct BnbheuWork {
  int32_t* data = nullptr;
  int32_t len = 0;
};

// ---------------------------------------------------------------------------
// Primitives (bnbheu_fixing_primitives.cpp).

// Fixes integer column j at t: lower bound first, then upper, each with the
// activity update before the store and only when it changes.
void bnbheu_fix_column(BnbState* state, int32_t j, int32_t t);
// Puts integer column j back to its bounds of the start of the dive.
void bnbheu_restore_column(BnbState* state, int32_t j, const int32_t* orig_lower,
                           const int32_t* orig_upper);
// Consequences of the binary j just fixed, through its GUB, plant-location
// and GLB rows and the conflict graph: the further columns fixed, or -1 on
// a conflict (fixings made before it stay). orig_lower may be null; when
// given, only columns that were 0/1 at the start of the dive propagate.
int32_t bnbheu_propagate_fixing(BnbState* state, int32_t j, const int32_t* orig_lower,
                                const int32_t* orig_upper, BnbheuWork work);
// 0 when every row of column j can still be satisfied on its activity
// sums, else -1 - i for the first failing row i (in column order).
int32_t bnbheu_check_column_rows(BnbState* state, int32_t j);
// Restores a fixed column and, when it was 0/1 at the start, releases the
// row neighbours its fixing fixed.
void bnbheu_undo_fixing(BnbState* state, int32_t j, const int32_t* orig_lower,
                        const int32_t* orig_upper);
// Restores the GUB and plant-location neighbours that the fixing of j at v
// fixed (j itself must be free again); the number restored.
int32_t bnbheu_release_row_neighbours(BnbState* state, int32_t j, int32_t v,
                                      const int32_t* orig_lower, const int32_t* orig_upper);

// ---------------------------------------------------------------------------
// Exclusion row of a fixing pattern (bnbheu_nogood.cpp).

// The row sum(coef_out * x) >= *rhs_out that cuts off the current fixings
// (compared with the bounds of the start of the dive); *count_out 0 when a
// column is tightened without being fixed at a starting bound. coef_out and
// index_out hold n entries; index_out also serves as the column marks.
void bnbheu_build_nogood_row(BnbState* state, const BnbheuRowSections& sections, double* rhs_out,
                             const int32_t* cur_lower, const int32_t* cur_upper,
                             const int32_t* orig_lower, const int32_t* orig_upper,
                             int32_t* count_out, double* coef_out, int32_t* index_out);
// Releases the tightenings that are not fixings at a starting bound and
// keeps them released when the fixings imply them again by bound
// propagation: 1 then (only the fixings stand), else 0. save_lower and
// save_upper (nint each) receive the bounds at entry.
int32_t bnbheu_reduce_fixing_pattern(BnbState* state, int32_t* cur_lower, int32_t* cur_upper,
                                     const int32_t* orig_lower, const int32_t* orig_upper,
                                     int32_t* save_lower, int32_t* save_upper, double* scratch);

// ---------------------------------------------------------------------------
// Fixing steps of the dive.

// Fixes binaries at LP value exactly 0 or 1 whose disaggregation and switch
// rows all point the same way, largest |score| first, at most `limit`;
// the number fixed (not propagated). Acts only when nint < min(m, 5n)
// (bnbheu_integral_binaries.cpp).
int32_t bnbheu_fix_integral_binaries(BnbState* state, const double* x, const double* score,
                                     int32_t limit);

// Inputs of the ordered reduced-cost fixing (bnbheu_rc_fixing.cpp).
struct BnbheuOrderedFixing {
  const double* score = nullptr;      // reduced-cost score per column
  const int32_t* orig_lower = nullptr;
  const int32_t* orig_upper = nullptr;
  const int32_t* col_status = nullptr;  // >= 0 basic
  int32_t basis_mode = 0;             // 1: split by col_status, 0: by |score|
  int32_t light_search = 0;
  const double* x = nullptr;          // LP point
  const double* inc_x = nullptr;      // incumbent point or null
  int32_t budget = 0;
};
// Fixes the nonbasic integer columns at the LP bound their score points to,
// largest |score| first, until a stopping rule fires. *restricted_wanted
// becomes 1 when the stop came after a fixing against a clearly positive
// score; *implied grows by the propagated fixings. heu_order receives the
// candidate order (nint entries).
void bnbheu_rc_ordered_fixing(BnbState* state, const BnbheuOrderedFixing& in,
                              int32_t* restricted_wanted, int32_t* implied, int32_t* heu_order,
                              BnbheuWork work);
// The candidate order of the reduced-cost steps into heu_order (nint
// entries, front part first); the size of the front part.
int32_t bnbheu_rc_candidate_order(const BnbState* state, const double* score,
                                  const int32_t* col_status, int32_t basis_mode,
                                  int32_t* heu_order);

// Rounds the GUB rows (only their equality section unless GUB rows are at
// least nine tenths of the rows): in each row the integer column with the
// largest oriented LP value, the most decided rows first, each fixing
// propagated (bnbheu_row_rounding.cpp). *fixed counts every fixing. 0 when
// no row was a candidate, 2 when it stopped on a weak row after many
// fixings, else 1.
int32_t bnbheu_round_gub_rows(BnbState* state, const double* x, const BnbheuRowSections& sections,
                              int32_t* fixed, const int32_t* orig_lower,
                              const int32_t* orig_upper, int32_t limit, BnbheuWork work);
// The same over the plant-location rows with their first free plant column.
int32_t bnbheu_round_plant_rows(BnbState* state, const double* x,
                                const BnbheuRowSections& sections, int32_t* fixed,
                                const int32_t* orig_lower, const int32_t* orig_upper,
                                int32_t limit, BnbheuWork work);

// Covers the GLB rows greedily by the columns the LP point leans to,
// weighted by the rows they cover and their objective; each fixing is
// propagated; stops at a third of the rows or half the GLB rows. The
// number of rows covered (bnbheu_cover_rows.cpp).
int32_t bnbheu_cover_glb_rows(BnbState* state, const double* x, const BnbheuRowSections& sections,
                              int32_t* fixed, const int32_t* orig_lower,
                              const int32_t* orig_upper, BnbheuWork work);

struct BnbheuAllintInput {
  const BnbheuRowSections* sections = nullptr;
  const double* x = nullptr;
  const double* score = nullptr;
  double gap_allowance = 0.0;
  int32_t round_first = 0;
  int32_t light_search = 0;
  int32_t budget = 0;
};
// Fixings from the IKNAP rows over all integer columns: in equality rows
// the binaries whose oriented LP value is exactly 1, best objective first;
// in every such row the binaries at exactly 0 or 1 with a large score. 1
// when it fixed something; *stop_out 1 when the equality part stopped on
// its limits. Not propagated (bnbheu_cover_rows.cpp).
int32_t bnbheu_fix_allint_rows(BnbState* state, const BnbheuAllintInput& in, int32_t* fixed,
                               int32_t* stop_out);

// Inputs of the reduced-cost threshold fixing (bnbheu_rc_fixing.cpp).
struct BnbheuThresholdFixing {
  const double* x = nullptr;       // the dive's LP point
  const double* ipm_x = nullptr;   // first reference point or null
  const double* inc_x = nullptr;   // second reference point (incumbent) or null
  const double* score = nullptr;   // reduced-cost score per column
  const int32_t* orig_lower = nullptr;
  const int32_t* orig_upper = nullptr;
  double max_score = 0.0;          // largest |score| over free integers at the dive's start
  double gap_allowance = 0.0;
  double ref = 0.0;                // reference objective, minimisation form
  double objective_slack = 0.0;
  double optol = 0.0;
  int32_t oneway_free = 0;         // free integers of column class 3 or 4
  int32_t search_limit = 0;
  int32_t rounding_level = 0;
  int32_t big_score_count = 0;
  int32_t ref_is_cutoff = 0;
  int32_t round_first = 0;
  int32_t use_basis = 0;
  int32_t basis_mode = 0;
  const int32_t* col_status = nullptr;
  int32_t pass_index = 0;
  int32_t budget = 0;
  int32_t n_allint_rows = 0;
};
// Fixes integer columns whose score passes a threshold that starts at the
// gap allowance and shrinks pass by pass (bound tightening after the first
// pass and every productive one), then rounds the free one-sided columns
// toward their side. *infeasible_flag 1 (with *fixed_count) when the
// tightening finds the bounds infeasible; *implied grows by the columns
// propagation and tightening fixed. heu_order receives the candidate order.
void bnbheu_rc_threshold_fixing(BnbState* state, const BnbheuThresholdFixing& in,
                                int32_t* infeasible_flag, int32_t* fixed_count, int32_t* implied,
                                int32_t* heu_order, BnbheuWork work);
