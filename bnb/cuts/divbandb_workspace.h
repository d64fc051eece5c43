// The arrays one cut generation call shares between its passes, stages and
// separators, and the per-family counts of the cuts it added.
#pragma once

#include <cstdint>

struct BnbState;
struct QuorvModel;

struct CutWorkspace {
  uint8_t* row_bytes;        // m, zero at build
  uint8_t* row_agg_flags;    // m, zero at build: what the aggregation learnt of each row
  int32_t* col_ints;         // n
  int32_t* var_bound_link;   // m + n: per column the binary (or row) of a variable bound
  int32_t* vub_link;         // m + n: per column the binary of a variable upper bound
  int32_t* row_ints_a;       // m
  int32_t* row_ints_b;       // m
  double* var_bound_coef;    // n: coefficient of the variable bound var_bound_link names
  int32_t* row_order;        // m + 1: the order the separation stages walk the rows
  int32_t* row_done;         // the rest of the int block, at least room entries
  double* row_rhs;           // m: right-hand sides less the fixed columns' contributions
  double* bound_distance;    // n: how far each column lies from a bound a cut can use
  const double* lower;       // the state's column bounds (not owned)
  const double* upper;
  int32_t* int_block;        // owns every int array above
  double* real_block;        // owns row_rhs and bound_distance
  int32_t room;              // pool cuts + extra room + m + 1
  int32_t int_block_size;
  int32_t rows_plus_cols;
};

// Counters of cuts added, by family.
constexpr int CUT_FAMILY_COUNT = 28;
enum CutFamily {
  CUTF_OBJ = 0, CUTF_CONTRA, CUTF_GUB, CUTF_LIFT, CUTF_FLOW, CUTF_FLOS, CUTF_PFLOW, CUTF_GOMORY,
  CUTF_MIR, CUTF_DISJUN, CUTF_GCD, CUTF_UNUSED, CUTF_CLIQUE, CUTF_DISAGG, CUTF_PLANLOC,
  CUTF_LATTICE, CUTF_COEF, CUTF_COVER, CUTF_DISJUN_BASIS, CUTF_LIFT_BASIS, CUTF_FLOW_BASIS,
  CUTF_FLOS_BASIS, CUTF_GCD_BASIS, CUTF_LATTICE_BASIS, CUTF_COEF_BASIS, CUTF_COVER_BASIS,
  CUTF_CARD, CUTF_ECARD
};
struct CutFamilyCounts {
  int32_t count[CUT_FAMILY_COUNT];
};

// Builds the workspace for the state with extra room r; 1, or 0 when an
// allocation failed (the caller then frees it).
int divbandb_cut_workspace_init(CutWorkspace* ws, BnbState* state, int32_t room);
void divbandb_cut_workspace_free(CutWorkspace* ws);
// The per-family statistics through the model's log function.
void divbandb_print_cut_statistics(const CutFamilyCounts* counts, QuorvModel* model);
// Adds the counters into the model's MIP solution record.
void divbandb_accumulate_cut_statistics(const CutFamilyCounts* counts, QuorvModel* model);
