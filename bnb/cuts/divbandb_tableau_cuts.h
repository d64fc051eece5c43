// Cuts from rows of the simplex tableau: for a basic column with a
// fractional value the row of the basis inverse is read with one sparse
// basis solve, the rows it weights are summed into one aggregated row, and
// Gomory rounding (rows whose slacks are all integral) and the rounding and
// flow cuts of an aggregated row are tried on it.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutFamilyCounts;
struct CutPassContext;
struct CutWorkspace;

// The arrays of one call, sized to the LP's columns, rows and pool cuts
// when the call starts; nothing is allocated per candidate.
struct TableauWork {
  int32_t n;
  int32_t m;
  int32_t cuts;        // pool cuts attached to the LP
  int32_t limit1;      // first workspace limit: entries the row arrays hold
  int32_t limit2;      // second workspace limit: entries the int scratch holds
  double* dense_t;     // n + m + cuts: the tableau row, by index
  double* dense_u;     // the round-up row
  double* dense_d;     // the round-down row
  int32_t* mark;       // n + m + cuts: 1 + place in list; 0 between uses
  int32_t* list;       // gathered indices
  int32_t* row_index;  // the row handed on
  double* row_value;
  double* range;       // per entry of a row handed to the kernel
  double* cut;         // the kernel's cut, per entry
  int32_t* cut_index;  // a cut in hand, n + m + cuts + 1 entries
  double* cut_value;
  int32_t cut_capacity;
  double* x;           // n: copy of the LP point (reflected columns negated while used)
  double* lower;       // n: copy of the lower bounds (likewise)
  double* slacks;      // m + cuts: the slack of every LP row and pool cut at the point
  double* dscratch;
  int32_t dscratch_len;
  int32_t* iscratch;   // the first n entries are 0 between uses (position map)
  int32_t iscratch_len;
};

// What one attempt on a tableau row sees.
struct TableauCall {
  BnbState* state;
  CutWorkspace* ws;
  BestCutSlot* slot;        // the pass's slot (bound list included)
  BestCutSlot* best;        // the call's best scored, unfiled cut
  CutFamilyCounts* counts;  // may be null
  TableauWork* w;
  int32_t* level;           // the cut-level word; an attempt may clear bits of it
  double min_violation;
  int32_t limit;            // cuts the pool may still take
  int32_t* count;           // cuts filed in this call
  int32_t* added_nnz;       // nonzeros filed in this call
};

// max(0.001, min(0.01, 100 int_tol)): the least folded fractional part of a
// candidate.
double divbandb_tableau_threshold(double int_tol);
// Candidates examined: m/10, m/2 or m by the shape of the LP, at most twice
// the integer columns.
int32_t divbandb_tableau_candidate_limit(int32_t n, int32_t m, int32_t nint);

// The pass-loop family. *found gets the cuts filed, or -1 when a tableau
// row proves the node infeasible. Returns 0, 2001, 2017 or 2023.
int divbandb_separate_tableau_cuts(BnbState* state, CutPassContext* ctx, int32_t* found);

// One attempt on the tableau row of candidate column `column` (mode 0: the
// whole row, Gomory first when every slack is integral; mode 1: a sparse
// part of it). rows/u: the k rows with nonzero multipliers. Returns -2 when
// the work arrays are too small, otherwise the Gomory routine's result (2
// filed, 1 scored) or the aggregated-row separator's (1 filed, 0 nothing,
// -1 the node is infeasible).
int divbandb_tableau_row_cut(const TableauCall& call, int32_t k, const int32_t* rows,
                             const double* u, int32_t column, int32_t mode);

// Gomory rounding of the tableau row: the round-up and the round-down rows
// go through the rounding kernel; a strong cut is filed ("GMRY RU", "GMRY
// RD"), a weaker one scored into call.best. The tableau row (structural
// part) is left in call.slot and *left_row set. Returns -2 work arrays too
// small, 0 nothing, 1 scored, 2 filed.
int divbandb_gomory_cut(const TableauCall& call, int32_t k, const int32_t* rows, const double* u,
                        int32_t* left_row);

// Row i of the LP with the pool attached (i >= m: pool cut i - m), its
// right-hand side net of the fixed columns, which the readers skip.
struct TableauRowView {
  int32_t len;
  const int32_t* cols;
  const double* vals;
  double rhs;
  int32_t slack_sign;  // the row's slack entry: +1 <=, -1 >=, 0 none (equality, inactive cut)
};
TableauRowView divbandb_tableau_row_view(BnbState* state, const CutWorkspace* ws, int32_t i);
// The bound of the nonnegative slack of row i (0 for an equality or a row
// held as one).
double divbandb_tableau_slack_range(BnbState* state, int32_t i);

// Deletes the inactive tableau cuts (flag 0x10, not kept, not equalities,
// 10 nonzeros or more) that are slack at the LP point, through the pool's
// renumbering removal, and solves the relaxation again. Root only. Returns
// the number deleted; *deleted grows by it and *relax_status (may be null)
// gets the re-solve's relaxation status.
int32_t divbandb_delete_flagged_slack_cuts(BnbState* state, int32_t* deleted,
                                           int* relax_status = nullptr);
