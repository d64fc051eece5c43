// What every heuristic of the MIP search shares, so that each heuristic file
// has the same shape:
//   - the incumbent gate: a point a heuristic found becomes an incumbent
//     only after it has been checked against the model here;
//   - BnbheuScope: records every change a heuristic makes to the working
//     model or the search state and gives it back when the scope ends, on
//     error paths too;
//   - the sub-MIP wrapper: the restricted solve of the working model with
//     the pool attached and hidden, the halved parameters and the parent's
//     counters;
//   - the one place where no-good and fixing rows are filed.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

struct BnbState;
struct QuorvModel;

// ---------------------------------------------------------------------------
// The incumbent gate.

// Why a point was refused (BnbheuGateResult::reason).
constexpr int32_t BNBHEU_POINT_OK = 0;
constexpr int32_t BNBHEU_POINT_NOT_FINITE = 1;   // a value is NaN or infinite
constexpr int32_t BNBHEU_POINT_BOUND = 2;        // outside a column bound
constexpr int32_t BNBHEU_POINT_INTEGRALITY = 3;  // an integer column off integral
constexpr int32_t BNBHEU_POINT_ROW = 4;          // a row broken at the point's values
constexpr int32_t BNBHEU_POINT_EVALUATION = 5;   // the rows could not be evaluated

struct BnbheuGateResult {
  int32_t reason = BNBHEU_POINT_OK;
  int32_t index = -1;     // the column or row at fault
  double excess = 0.0;    // by how much it is broken
};

// Checks x (one value per column of the working model) against the
// search's column bounds, integrality within the integer tolerance, and
// every row of the model (cut rows left out) at x's own values with the
// feasibility tolerance times (1 + |rhs|). True when x keeps them all.
bool bnbheu_point_admissible(BnbState* state, const double* x, BnbheuGateResult* why);

// The gate in front of the incumbent handler: an admissible point goes to
// bandb_new_incumbent with `source`; a refused one is counted in the
// state's refused points, logged at print level 3 and not handed on
// (*accepted 0, return 0). Returns the incumbent handler's error code;
// *accepted is 1 when the point was handed on.
int bnbheu_offer_incumbent(BnbState* state, const double* x, double objective, int32_t source,
                           int32_t node, int32_t* accepted);

// ---------------------------------------------------------------------------
// The scope guard.

class BnbheuScope {
 public:
  explicit BnbheuScope(BnbState* state) : state_(state) {}
  ~BnbheuScope() { restore(); }
  BnbheuScope(const BnbheuScope&) = delete;
  BnbheuScope& operator=(const BnbheuScope&) = delete;

  // Each setter records the old value first and then makes the change;
  // 2001 when the record cannot grow (nothing changed then), else the
  // library call's code.
  int set_int_param(int32_t id, int32_t value);
  int set_dou_param(int32_t id, double value);
  int set_col_lower(int32_t col, double value);
  int set_col_upper(int32_t col, double value);
  int set_col_type(int32_t col, char type);
  int set_objective(int32_t col, double value);
  // Integer bounds of the search state (integer index k), with the row
  // activities of the LP copy kept in step.
  int set_int_lower(int32_t k, int32_t value);
  int set_int_upper(int32_t k, int32_t value);
  // Attaches the model's cut pool to its LP, so that active cuts stand as
  // rows, and hides the pool from a sub-solve; both are given back.
  int attach_and_hide_pool();
  // Keeps every column bound of the working model as it stands: an inner
  // search may leave bounds it derived (under the caller's restriction) in
  // the model; they are written back to these values. 2001 when the copy
  // cannot be had.
  int keep_column_bounds();

  // Gives back every recorded change, newest first; the first failing
  // library call's code (the remaining changes are still given back).
  int restore();

 private:
  enum class Kind { kIntParam, kDouParam, kLower, kUpper, kType, kObjective, kIntLower, kIntUpper,
                    kPool, kAllBounds };
  struct Entry {
    Kind kind;
    int32_t index;
    int32_t old_int;
    double old_double;
    void* old_pool;
  };
  int record(const Entry& e);
  BnbState* state_;
  std::vector<Entry> log_;
  // The copies of keep_column_bounds, newest last (one per kAllBounds entry).
  std::vector<std::vector<double>> kept_bounds_;
};

// ---------------------------------------------------------------------------
// The sub-MIP wrapper.

// A field left at BNBHEU_FROM_STATE takes the state's own word.
constexpr int32_t BNBHEU_FROM_STATE = INT32_MIN;

struct BnbheuSubMipArgs {
  int32_t time_limit = -1;       // L, seconds for the sub-solve itself
  int32_t time_left = -1;        // the caller's time left
  int32_t cutoff_flag = 0;       // incumbent kind handed down (0 none)
  double cutoff = 1e30;          // its value
  int32_t aopt_time_limit = -1;
  double gap = 0.0;
  int32_t inner_mode = 0;
  // QV_IPARAM_MIP_CUTTIMLIM for the solve: a quarter of time_limit unless set.
  int32_t cut_time_limit = BNBHEU_FROM_STATE;
  int32_t print_level = 0;
  double cutoff_cap = 1e30;      // the inner search's cutoff never exceeds it
  // The reference bound, read and possibly raised by the sub-solve; null:
  // a copy of the best bound, so the parent's bound is left alone.
  double* reference = nullptr;
  // How the inner search is tied to the parent (the sub-solve's bound
  // mode): from the state, the parent's own mode when above 1, else 0.
  int32_t bound_mode = BNBHEU_FROM_STATE;
  int32_t switch_node_rule = 0;
  int32_t with_callback = 1;     // the user's MIP callback sees the inner points
  int32_t gap_time = BNBHEU_FROM_STATE;  // seconds before `gap` may stop it
  int32_t presolve_level = 0;
  int32_t with_conflict_graph = 1;
  int32_t* tol_met = nullptr;    // out: the inner search stopped on its tolerance
  // Nodes the inner search may keep (-1 none) and the active nodes it is
  // told the parent holds (from the state: its own and those handed down).
  int32_t node_limit = 10000;
  int32_t active_nodes = BNBHEU_FROM_STATE;
  // A callback of the caller's own in place of the user's (with_callback
  // must be 1); its data is handed with it.
  int (*callback)(QuorvModel*, void*, double, double*) = nullptr;
  void* callback_data = nullptr;
};

// Solves the working model as it stands (the caller has made its changes
// through `scope`) as a sub-MIP: the pool attached and hidden,
// QV_IPARAM_MIP_HEUMINTIMLIM halved, QV_IPARAM_MIP_MAXNONIMP_CUTPASS 0 and
// QV_IPARAM_MIP_CUTTIMLIM a quarter of L, all recorded in `scope`; the
// sub-solve's counts are added to the state's. The outcome is left in the
// model's MIP record. Returns the error of a failed change; *sub_rc gets
// the sub-solve's own code.
int bnbheu_solve_sub_mip(BnbState* state, BnbheuScope* scope, const BnbheuSubMipArgs& args,
                         int* sub_rc);

// What a sub-MIP is handed of the parent's incumbent: the model's record
// as it stands (a point of status 5 kept in `kept`, which must hold one
// value per column) and the value and kind of the cutoff the sub-solve
// starts with: the incumbent (kind 2), replaced by the user's cutoff where
// that is in force and lower; `cutoff_kind` is the kind such a cutoff
// takes (0: its own in-use setting).
struct BnbheuHandedDown {
  bool had = false;        // the record held a point (status 5)
  int32_t status0 = 0;     // the record's status and objective before
  double obj0 = 0.0;
  int32_t kind = 0;        // 0 none
  double value = 0.0;
};
BnbheuHandedDown bnbheu_hand_down(const BnbState* state, double* kept, int32_t cutoff_kind);

// The reference bound of a sub-solve: the best bound, or the bound handed
// down by an enclosing search (its hand-down mode 1 takes that bound, a
// higher mode the larger of the two).
double bnbheu_reference_bound(const BnbState* state);

// ---------------------------------------------------------------------------
// Proof and row filing.

// True when a search's best value `best` and its bound `bound` (both in
// minimisation form) are closed to the search's own optimality tolerances
// (QV_DPARAM_MIP_RELOPTTOL, QV_DPARAM_MIP_ABSOPTTOL); a heuristic's
// loosened tolerance never counts.
bool bnbheu_search_proved(const BnbState* state, double best, double bound);

// Files one no-good or fixing row (sense as divbandb_add_cut's) that a
// proved search found. The pool brings its rows back anywhere in the tree,
// so it may hold only rows every feasible point keeps: nothing is filed when
// `proved` is 0, or when the row rests on bounds narrower than the root's
// (`on_root_bounds` 0, as at a tree node). Returns 0 when nothing was
// filed, else divbandb_add_cut's answer.
int bnbheu_file_row(BnbState* state, int32_t proved, int32_t on_root_bounds, const char* tag,
                    int32_t sense, double rhs, int32_t nnz, const int32_t* index,
                    const double* value, int32_t limit, int32_t* count);
