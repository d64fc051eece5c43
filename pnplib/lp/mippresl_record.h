// The presolve record: two undo stacks (32-bit integers and doubles) onto
// which every reduction of the LP or the MIP presolve pushes one undo record,
// plus the sizes and side arrays that postsolve needs. A record is one block
// of integers whose last entry is its type code and, for most types, one block
// of reals pushed with it; postsolve replays the records from the top on
// local copies of the counts, so a record can be replayed any number of
// times.
#pragma once

#include <cstdint>

struct QuorvModel;
struct BbLpData;
struct BbIpData;
struct ConflictGraph;
struct MipParamBlock;
struct SemicontList;

// Undo record codes (pnplib/lp/postsolve_records.h has the table). A code
// names one record on each stack; 11 and 13 name different records on the
// LP and on the MIP stack, each with its own name.
constexpr int32_t POSTSOLVE_ROW_REMOVED = 2;
constexpr int32_t POSTSOLVE_FIX_VALUE = 3;
constexpr int32_t POSTSOLVE_FIX_INT = 4;
constexpr int32_t POSTSOLVE_SUBSTITUTE = 5;
constexpr int32_t POSTSOLVE_COLUMN_MAP = 6;
constexpr int32_t POSTSOLVE_BOUND = 7;
constexpr int32_t POSTSOLVE_MERGED_COLUMNS = 8;
constexpr int32_t POSTSOLVE_SHIFT = 9;
constexpr int32_t POSTSOLVE_SCALE_SHIFT = 10;
constexpr int32_t POSTSOLVE_SCALE = 11;     // MIP stack
constexpr int32_t POSTSOLVE_ROW_MAP = 11;   // LP stack
constexpr int32_t POSTSOLVE_SPARSE_ROW = 12;
constexpr int32_t POSTSOLVE_LITERAL = 13;         // MIP stack
constexpr int32_t POSTSOLVE_DUPLICATE_ROWS = 13;  // LP stack
constexpr int32_t POSTSOLVE_SLACK_COLUMN = 14;
constexpr int32_t POSTSOLVE_SLACK_FOLDED = 15;
constexpr int32_t POSTSOLVE_SPQ = 16;

// Basis status codes of the replay and the start basis.
constexpr int32_t BASTYPE_BAS = 0;  // 0 or more: basic
constexpr int32_t BASTYPE_ATLO = -1;
constexpr int32_t BASTYPE_ATUP = -2;
constexpr int32_t BASTYPE_FNUL = -3;
constexpr int32_t BASTYPE_SBAS = -4;

// Bit of PresolveRecord::col_flags: the column occurs in an undo record.
constexpr uint16_t PRESOLVE_COL_RECORDED = 0x40;

struct PresolveRecord {
  int32_t* int_stack;
  int32_t int_cap;
  int32_t int_count;
  double* real_stack;
  int32_t real_cap;
  int32_t real_count;
  int32_t* nl_row_counts;  // per original row: columns occurring nonlinearly in it, or null
  int32_t* nl_row_list;    // scratch receiving the nonlinear rows of one column
  QuorvModel* nl_model;    // the original model, asked for a column's nonlinear rows
  int32_t orig_cols;
  int32_t reduced_cols;
  int32_t orig_rows;
  // Columns added beyond the original ones (index orig_cols + i is entry i).
  // For the LP replay the array holds 2 * n_added_slacks doubles: the values,
  // then their reduced costs.
  double* added_slack_values;
  int32_t* added_slack_basis;
  int32_t n_added_slacks;
  int32_t track_basis;       // the replay also rebuilds basis statuses
  int32_t presolve_option;   // 1 from both callers
  int32_t presolve_outcome;  // outcome word of the last presolve
  int32_t level_built;       // presolve level the record was built with
  double obj_sense;          // +1 minimise, -1 maximise
  double obj_value;          // objective of a model solved by presolve alone
  int32_t no_dims;           // postsolve treats the model as linear
  int32_t rebuild;           // built by the nonlinear frame
  uint16_t* col_flags;       // per presolve-copy column; owned by the MIP presolve
  struct GenpreEvalContext* eval;  // evaluation state of a nonlinear reduced model
};

// Outcomes of genpre_presolve_lp.
constexpr int32_t PRESOLVE_INFEASIBLE = -1;
constexpr int32_t PRESOLVE_UNBOUNDED = -2;
constexpr int32_t PRESOLVE_INFEASIBLE_OR_UNBOUNDED = -3;
constexpr int32_t PRESOLVE_NOTHING_REDUCED = 0;
constexpr int32_t PRESOLVE_CHILD_BUILT = 1;
constexpr int32_t PRESOLVE_SOLVED = 2;

// The result of a presolve pass, LP and MIP alike, and of the reduction
// steps inside one: nothing done, changed, changed with more to find in
// another sweep, out of memory; a stop asked for through the progress check
// (interrupt, time limit). A negative result says the model is infeasible
// or unbounded; a pass over rows or columns may name the row or column that
// proves it (-1 - index codes, given with the pass).
enum PassResult : int {
  PASS_UNBOUNDED = -2,
  PASS_INFEASIBLE = -1,
  PASS_UNCHANGED = 0,
  PASS_CHANGED = 1,
  PASS_AGAIN = 2,
  PASS_OUT_OF_MEMORY = 3,
  PASS_STOP_INTERRUPT = 4,
  PASS_STOP_TIME = 5,
};
// Whether a result ends the run of its caller: infeasible, unbounded, out
// of memory or stopped.
constexpr bool pass_ends(int r) { return r < PASS_UNCHANGED || r > PASS_AGAIN; }
// Whether a result that does not end the run changed the model.
constexpr bool pass_changed(int r) { return r == PASS_CHANGED || r == PASS_AGAIN; }
// The index codes of a negative result: row i cannot hold (-1 - i); the
// bounds of column j cross (-1 - j); column j of n improves the objective
// without limit (-1 - (n + j)).
constexpr PassResult pass_row_infeasible(int32_t i) { return static_cast<PassResult>(-1 - i); }
constexpr PassResult pass_column_infeasible(int32_t j) {
  return static_cast<PassResult>(-1 - j);
}
constexpr PassResult pass_column_unbounded(int32_t n, int32_t j) {
  return static_cast<PassResult>(-1 - (n + j));
}
// PASS_CHANGED when a step changed the model, else PASS_UNCHANGED.
constexpr PassResult pass_changed_if(bool changed) {
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}
// A code of a shared reduction, passed on as the caller's own result.
constexpr PassResult as_pass_result(int code) { return static_cast<PassResult>(code); }

// Running counts of the model being presolved ("ncons", "nvars", "nnzA",
// "nint", "nbin" in the logs).
struct PresolveCounts {
  int32_t rows;
  int32_t cols;
  int32_t int_cols;
  int32_t bin_cols;
  int32_t nonzeros;
};

// The working state of the MIP presolve that the shared reductions change.
struct MipPresolveWork {
  uint8_t* col_flag;  // nonzero for a live binary column
  double* col_lower;
  double* col_upper;
  double* row_rhs;
  double* cost;        // in the model's objective sense
  int32_t* col_nrows;  // live rows of the column, negative once removed
  BbLpData* lp;
  BbIpData* intdata;
  ConflictGraph* graph;  // may be absent
  PresolveRecord* record;
  MipParamBlock* params;
  int32_t columns_transformed;
  // Driver state the MIP passes read: the level word (MIPPRE_LEVEL_* bits),
  // whether this is a top-level presolve, the objective cutoff, the number
  // of finished coefficient-tightening calls, and a flag a pass sets to
  // force a reduced model to be built.
  int32_t level = 0;
  int32_t top_level = 0;
  int32_t cutoff_flag = 0;
  double cutoff = 0.0;
  int32_t coe_runs = 0;
  int32_t model_changed = 0;
  // Per column: nonzero for an integer column and for a continuous column
  // whose rows force it integral; may be absent.
  uint8_t* col_mark = nullptr;
  // The switching pairs (a binary y holding a column x at 0 or within
  // [L*y, U*y]) found at the last column classification; may be absent.
  SemicontList* semicont = nullptr;
  // Probe state of each column, 6 bytes: flags, lifting count, integer range
  // and row count at the last probe; may be absent.
  uint8_t* col_probe = nullptr;
  // Per row: lifting candidates counted into the row but not inserted; may
  // be absent.
  int16_t* row_probe_fail = nullptr;
  // The nonzero count when the probing pass started, and whether probing
  // may still run in this presolve (cleared when it gives up).
  int32_t probe_base_nnz = 0;
  int32_t probing_enabled = 1;
  // Set when a column in no row left while its cost drove it towards a
  // bound it does not have: the model is then unbounded exactly when the
  // rest of it has a point.
  int32_t unbounded_if_feasible = 0;
};

// A sparse row or column of the presolve copy.
struct SparseVec {
  int32_t count;
  const int32_t* index;
  const double* value;
};

// Initialises both stacks with capacity n. 1; 0 when an allocation failed
// (the record is then freed and zeroed).
int mippresl_init_record(PresolveRecord* record, int32_t n);
// Frees every array the record owns and zero-fills it. A null record is ignored.
void mippresl_free_record(PresolveRecord* record);
// Reallocates a stack to `cap` entries when that exceeds its count. 1, or 0
// (stack unchanged).
int mippresl_grow_int_stack(PresolveRecord* record, int32_t cap);
int mippresl_grow_real_stack(PresolveRecord* record, int32_t cap);
// n fresh entries on top of a stack (count advanced), or null when the stack
// cannot grow (count unchanged).
int32_t* mippresl_reserve_ints(PresolveRecord* record, int32_t n);
double* mippresl_reserve_reals(PresolveRecord* record, int32_t n);

// One record's blocks, all or nothing: ni ints and nr reals on top of the
// stacks, or 1 reserved. 0 when a stack cannot grow; the stacks are then as
// they were.
int mippresl_reserve_record(PresolveRecord* record, int32_t ni, int32_t nr, int32_t** ints,
                            double** reals);

// Lets tests fail the n-th stack growth from now on (0 switches it off).
void mippresl_fail_growth_after(int32_t n);

// Lengths of the record whose type code stands at int_stack[top] of an LP
// (lp 1) or MIP (lp 0) stack: *ints and *reals. 0 for a type that stack does
// not know.
int mippresl_record_lengths(const PresolveRecord* record, int32_t top, int lp, int32_t* ints,
                            int32_t* reals);
// Steps both stacks from the top record by record; 1 when they end at exactly
// 0 together, 0 on an unknown type, a record reaching below the bottom or
// counts that do not meet.
int mippresl_walk_stack(const PresolveRecord* record, int lp, int32_t* records);

// The MIP pushers. Each returns 1, or 0 when a reservation failed (the
// record is then no longer replayable).
int mippresl_push_shift_column(int32_t col, double shift, PresolveRecord* record);
int mippresl_push_fix_integer_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                     PresolveCounts* counts, const SparseVec* entries);
int mippresl_push_fix_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                             PresolveCounts* counts, const SparseVec* entries);
int mippresl_push_substitute_literal(MipPresolveWork* work, PresolveRecord* record, int32_t d,
                                     int32_t kept);
// The eliminated-row pusher is all or nothing: when its second reservation
// fails it takes the first back, so the stacks stay replayable.
int mippresl_push_eliminated_row(MipPresolveWork* work, PresolveRecord* record,
                                 const double* lower, const double* upper, double rhs,
                                 const SparseVec* row, int32_t col, double pivot);
int mippresl_push_column_substitution(MipPresolveWork* work, PresolveRecord* record,
                                      BbLpData* lp, const double* lower, const double* upper,
                                      double* cost, const double* rhs, int32_t* nrows,
                                      int update, int32_t row, int32_t col, double pivot,
                                      PresolveCounts* counts, int32_t rounding);
// Takes column col, fixed at v with cost c, out of the copy's objective: its
// term leaves the objective's activity records and enters the constant
// (unless a nonlinear objective carries it), and its nonlinear rows lose one
// nonlinear column. Returns how many nonlinear rows were listed into the
// record's nl_row_list.
int32_t mippresl_fold_objective(BbLpData* lp, PresolveRecord* record, int32_t col, double c,
                                double v);
// Drops every conflict edge of both literals of column col, which leaves the
// copy; nothing without a graph or for a column the graph does not hold.
void mippresl_clear_graph_node(MipPresolveWork* work, int32_t col);
// Removes a column fixed at v from the MIP presolve copy: conflict edges,
// objective, right-hand sides and counters.
void mippresl_fold_fixed_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                double v, PresolveCounts* counts, const SparseVec* entries);
