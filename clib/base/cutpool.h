// The cut pool that hangs on every model: the store of the cutting planes
// the MIP search files, whichever family made them. Around every LP solve
// of the search the pool is attached: cut k becomes row numRows + k after
// the model's own rows, an inactive cut as an empty 'E' row with right-hand
// side 0, so that switching cuts on and off never renumbers a row and a
// stored basis stays meaningful. Detached, the model has its own rows only;
// the cut entries stay in the columns' spare room, so attaching an
// unchanged pool again costs one pass over the columns.
#pragma once

#include <cstdint>

#include "clib/base/model_numbers.h"

struct LMatrix;
struct QuorvModel;

// Activity states of a pool cut.
constexpr int8_t CUT_INACTIVE = 0;  // attached as an empty 'E' row
constexpr int8_t CUT_ACTIVE = 1;
constexpr int8_t CUT_HELD = 2;      // active, and neither deactivation nor the basis rule ends it

// Flag bits of a pool cut; only ever ORed in.
constexpr uint8_t CUT_FLAG_OBJGROUP = 0x04;   // objective group cut, rewritten in place
constexpr uint8_t CUT_FLAG_DISAGG = 0x02;
constexpr uint8_t CUT_FLAG_KEPT = 0x08;       // never deactivated, slack-tested or reactivated
constexpr uint8_t CUT_FLAG_TABLEAU = 0x10;    // derived from the simplex tableau
constexpr uint8_t CUT_FLAG_CLIQUE = 0x20;
constexpr uint8_t CUT_FLAG_BINARY = 0x40;     // every entry on a column with bounds 0 and 1
constexpr uint8_t CUT_FLAG_OBJECTIVE = 0x80;  // rewritten from the incumbent; never folded

// "Not yet computed" for a cut's slack bound.
constexpr double CUT_NO_SLACK_BOUND = MODEL_NUMBER_INFINITY;

struct CutPool {
  LMatrix* rows;            // one row-ordered vector per cut (model column numbers)
  int32_t* col_cut_count;   // per column: entries of the cut rows written by the last rebuild
  int32_t col_count_len;    // columns col_cut_count covers
  char* sense;              // 'L', 'G', 'E'; 'N' only while deleting
  double* rhs;
  double* slack_bound;      // least seen largest slack over the column bounds
  double* max_coef;         // largest absolute coefficient
  int8_t* active;           // CUT_INACTIVE, CUT_ACTIVE, CUT_HELD
  uint8_t* flags;           // CUT_FLAG_*
  uint8_t* type_code;       // code of the tag the cut was filed under; 0 none
  int32_t* inactive_count;  // consecutive solves with the row basic and clearly slack
  int32_t count;            // cuts in use
  int32_t capacity;         // slots of every per-cut array
  int32_t objective_cut_count;
};

// A cut listed with its scaled slack.
struct CutSlackRecord {
  int32_t position;
  double slack;
};

// An empty pool, or null when memory runs out.
CutPool* cutpool_create();
// Detaches and frees the model's pool and nulls the model's reference; 0.
int cutpool_release(QuorvModel* model);
// Cuts in the pool (the rows it adds while attached); 0 for a null pool.
int32_t cutpool_num_rows(const CutPool* pool);

// Growth and filing. Each returns 0 or 2001.
int cutpool_grow(QuorvModel* model, int32_t extra_slots, int32_t extra_nnz);
void cutpool_reserve_nonzeros(QuorvModel* model, int32_t nnz);
int cutpool_add_cuts(QuorvModel* model, int32_t n, const int8_t* active, const char* sense,
                     const int32_t* starts, const double* coef, const int32_t* cols,
                     const double* rhs, int32_t keep_all);
int cutpool_trim(QuorvModel* model);

// Queries; positions out of range give the neutral answers.
int cutpool_get_count(QuorvModel* model, int32_t* count, int8_t* active);
int cutpool_get_cut(QuorvModel* model, int32_t k, int8_t* active, uint8_t* flags,
                    uint8_t* type_code, char* sense, int32_t* nnz, int32_t* cols, double* coef,
                    double* rhs);
int cutpool_get_cut_row(QuorvModel* model, int32_t k, int8_t* active, char* sense,
                        uint8_t* type_code, int32_t* nnz, const int32_t** cols,
                        const double** coef, double* rhs);
int cutpool_get_cut_senses(QuorvModel* model, int32_t n, const int32_t* cuts, char* out);
int cutpool_get_cut_rhs(QuorvModel* model, int32_t n, const int32_t* cuts, double* out);
int cutpool_get_cut_flags(QuorvModel* model, int32_t n, const int32_t* cuts, uint8_t* out);
double cutpool_get_cut_bound(QuorvModel* model, int32_t k);
double cutpool_get_cut_max_coef(QuorvModel* model, int32_t k);

// Rewrites.
int cutpool_set_cut_senses(QuorvModel* model, int32_t n, const int32_t* cuts, const char* senses);
int cutpool_set_cut_rhs(QuorvModel* model, int32_t n, const int32_t* cuts, const double* values);
int cutpool_set_cut_flags(QuorvModel* model, int32_t n, const int32_t* cuts, const uint8_t* bits);
int cutpool_set_cut_types(QuorvModel* model, int32_t n, const int32_t* cuts, const uint8_t* codes);
int32_t cutpool_mark_objective_cut(QuorvModel* model, int32_t k);
// 2024 when the column is not in the cut.
int cutpool_set_cut_coefficient(QuorvModel* model, int32_t k, int32_t col, double value);
// Rewrites the cut inside its own support; 2024 when a column is not in it.
// scratch holds one int per model column.
int cutpool_replace_cut(QuorvModel* model, int32_t k, char sense, double rhs, int32_t n,
                        const int32_t* cols, const double* values, int32_t* scratch);
int cutpool_refresh_max_coef(QuorvModel* model, int32_t k);

// Activity.
int cutpool_activate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
int cutpool_hold_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
int cutpool_deactivate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
// Removes the listed cuts; the others move down in order. map (when given,
// count entries before the call) receives each old position's new one, -1
// for a deleted cut.
int cutpool_delete_cuts(QuorvModel* model, int32_t n, const int32_t* cuts, int32_t* map = nullptr);
int cutpool_reset_inactivity_counters(QuorvModel* model);
int cutpool_update_inactivity_counters(QuorvModel* model, const int32_t* row_status,
                                       const double* slacks,
                                       double tol);
// Basis rule; the number of cuts activated.
int32_t cutpool_toggle_active_by_basis(QuorvModel* model, const int32_t* row_status,
                                       int32_t inactive_count);

// Point queries. A column fixed in the given bounds counts at its value.
int cutpool_list_violated_inactive_cuts(QuorvModel* model, const double* x, const double* lower,
                                        const double* upper, int32_t* out, int32_t* out_count,
                                        int32_t max_count, double tol);
int cutpool_is_cut_slack(QuorvModel* model, const double* x, const double* lower,
                         const double* upper, int32_t k, int32_t include_inactive, double tol,
                         double basic_tol);
int cutpool_list_slack_active_cuts(QuorvModel* model, const double* x, const double* lower,
                                   const double* upper, CutSlackRecord* out, int32_t* out_count,
                                   int32_t max_count, double tol, int32_t min_nnz);
int cutpool_list_inactive_flagged_cuts(QuorvModel* model, int32_t* out, int32_t* out_count,
                                       int32_t max_count, int32_t min_nnz);
int cutpool_update_cut_slack_bounds(QuorvModel* model, int32_t first, const double* lower,
                                    const double* upper);
// Folds columns fixed in the given bounds out of the newest n cuts; the
// bounds must hold wherever the cuts are used (the root's bounds). 1 when
// an entry was removed.
int cutpool_drop_fixed_columns(QuorvModel* model, int32_t n, const double* lower,
                               const double* upper, const int32_t* col_status, int32_t exempt);

// The cut rows in the model's LP.
int cutpool_rebuild_lp_rows(QuorvModel* model);
int cutpool_attach_to_lp(QuorvModel* model);
int cutpool_detach_from_lp(QuorvModel* model);
int cutpool_free_row_store(QuorvModel* model);
