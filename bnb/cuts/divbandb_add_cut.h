// The one door through which every cut, bound row and heuristic row reaches
// the model's cut pool, the scorer that keeps a separator's best candidate,
// and the audit hook through which tests check every cut and bound filed.
#pragma once

#include <cstdint>

struct BnbState;

// Most single-column bound changes a pass holds.
constexpr int32_t CUT_BOUND_LIST_MAX = 1000;

// The best candidate cut of a separator's search, with the pass's pending
// single-column bounds. The owner allocates index and value (capacity
// entries) and empties the slot (sense 0) before a new search.
struct BestCutSlot {
  int32_t counted;
  int32_t integer_count;
  int32_t binary_count;
  int32_t large_count;
  int32_t nnz;
  int32_t* index;
  double* value;
  double rhs;
  int32_t sense;  // 0 empty; +1 for <=, -1 for >=
  double violation;
  char tag[8];
  int32_t capacity;
  int32_t bound_count;
  int32_t bound_code[CUT_BOUND_LIST_MAX];  // j: new upper bound; -1 - j: new lower bound
  double bound_value[CUT_BOUND_LIST_MAX];
  uint8_t* row_used;  // per LP row: taken by a cover's extension; may be null
  // Counts the scorer's writes (a candidate taken, a bound entered, even
  // one that kept the tighter value): a caller that sees it unchanged knows
  // the separator it ran left the slot as it was.
  uint32_t writes = 0;
};

// Enters a bound in the slot's bound-change list (code j: upper bound of
// column j; -1 - j: lower bound): an entry of the same code keeps the
// tighter value; a full list takes nothing.
void divbandb_record_bound(BestCutSlot* list, int32_t code, double value);

// The pool's type code of a tag, 0 for none (and for a null tag).
uint8_t divbandb_cut_type_code(const char* tag);

// Files one row. sense 0 'E', < 0 'G', > 0 'L'. Returns 1 added, 2 nothing
// to add (no counted entry, or taken as a bound), -1 refused (limit, row
// limit, or memory). row_rhs (over the rows, may be null) loses the
// contribution of a column this call fixes.
int divbandb_add_cut(BnbState* state, int32_t limit, int32_t sense, double drop_tol, double rhs,
                     int32_t nnz, const int32_t* index, const double* value, int32_t* count,
                     int32_t keep_all, double* row_rhs, int32_t basis_flag, const char* tag);

// Scores a candidate against the slot's best; 1 when it became the best.
// Coefficients at or below zero_tol are zeroed in the caller's array. A
// candidate on one integer column becomes a pending bound in the slot.
int divbandb_score_cut(BestCutSlot* slot, int32_t sense, int32_t nnz, double rhs,
                       const int32_t* index, double* value, const char* tag, double violation,
                       double min_violation, double zero_tol, double int_tol, const double* lower,
                       const double* upper, const double* point, const double* ranges, int32_t n,
                       int32_t copy_index, BnbState* state);

// Recounts the slot's entries as the scorer counts them, after the caller
// changed its cut.
void divbandb_recount_cut(BestCutSlot* slot, double zero_tol, double int_tol,
                          const double* lower, const double* upper, const double* point,
                          int32_t n, BnbState* state);

// The audit hook: every row handed to divbandb_add_cut and every bound the
// cut code derives is shown to it before it takes effect. Off (null) in
// production; tests install it to check cuts against known feasible points.
struct CutAuditHook {
  // sense as divbandb_add_cut's; the row over the state's columns.
  void (*cut)(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
              const int32_t* index, const double* value);
  // A bound on column j: upper when is_upper is nonzero.
  void (*bound)(void* user, int32_t column, int32_t is_upper, double bound);
  void* user;
};
void divbandb_set_audit_hook(const CutAuditHook* hook);
const CutAuditHook* divbandb_audit_hook();
// While a cut (or a bound, see below) is shown to the hook: the cutoff (minimisation form) of the
// search filing it. A point whose objective is not below it may be cut off
// (an optimality cut); +inf when the search has none.
double divbandb_audit_cutoff();
// The search whose cut passes run now: the bounds they derive are shown to
// the hook with its cutoff, for they may rest on rows that hold only for
// improving points ("HEU" rows, objective cuts). Returns the one before.
const BnbState* divbandb_set_audit_search(const BnbState* state);
