// Lifted flow cover cuts: a row read as a single-node flow set (inflows with
// positive, outflows with negative coefficients, each bounded by a binary:
// the column itself, a binary bounding it from above, or the constant 1),
// a flow cover chosen and lifted, the cut filed under "FLOW".
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;

// The flow items of one row, in arrays of cap entries lent by the caller.
struct FlowItems {
  int32_t cap;
  double* a;       // signed coefficient
  double* u;       // capacity (1e30 for an unbounded outflow)
  double* f;       // flow at the node point
  double* ystar;   // value of the item's binary, 1 without one
  double* d;       // constant of a variable upper bound taken from a row
  double* ratio;
  double* beta;    // coefficient on the item's own column
  double* alpha;   // coefficient on its binary
  double* lift;    // the lifting sequence, then its prefix sums
  double* kappa;   // corrections of the lifting values
  int32_t* column;
  int32_t* type;     // +1/-1 inflow/outflow column, +2/-2 binary inflow/outflow
  int32_t* partner;  // binary of a variable upper bound from a row, -1 for none
  int32_t* status;   // 0 not a candidate, 1 candidate, 2 candidate below its bound
  int32_t* flags;    // bit 1 in the cover, bit 2 in L2
  int32_t* order;
};

// A binary: an integer column whose current bounds are 0 and 1.
bool divbandb_flow_is_binary(const BnbState* s, const CutWorkspace* ws, int32_t j);
// Upper bound of the nonnegative slack n + r of LP row r (0 for an equality
// or a row held as one) or of pool cut r - m.
double divbandb_flow_slack_upper(BnbState* s, int32_t idx);
// Node value of index idx: x* for a column, |slack value| for a slack.
double divbandb_flow_node_value(const BnbState* s, const double* x, const double* slacks,
                                int32_t idx);

// Doubles and ints FlowItems needs per item.
constexpr int32_t kFlowItemDoubles = 10;
constexpr int32_t kFlowItemInts = 6;
// Carves items for cap entries from the scratch; false when it is too short.
bool divbandb_flow_items_carve(FlowItems* items, int32_t cap, double* dscratch,
                               int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len);

// Turns the row sum coefs x <= *rhs (cols and coefs hold room for 2 * *nnz
// entries) into the lifted flow cover cut over the same arrays, in place:
// *nnz the cut's entry count (0 for no cut), *rhs its right-hand side. The
// binary marks in ws->vub_link are 0 again on return. with_partners lets
// variable upper bounds be read from two-column rows.
void divbandb_lifted_flow_cover(BnbState* state, CutWorkspace* ws, int32_t* nnz, int32_t* cols,
                                double* coefs, double* rhs, const double* x,
                                const double* slacks, FlowItems* items, int32_t with_partners);

// Bounds of column j implied by its rows under the given bounds: result bit
// 4 when the implied upper bound lies below upper[j] by more than 1e-6, bit
// 2 when the implied lower bound lies above lower[j] by more than 1e-6.
int divbandb_implied_column_bounds(const BnbState* state, const double* lower,
                                   const double* upper, int32_t j, double* implied_lower,
                                   double* implied_upper);

// The flow cover on row D * sum coefs x <= D * rhs into the holder under
// "FLOW". With substitute_slacks a cut holding row slacks is rewritten in
// structural columns (pos_map: n ints, zeroed here when needed), else it is
// scored with its slacks. Nothing is filed without a holder. Returns 1 when
// the holder took the cut.
int divbandb_build_flow_cover(BnbState* state, CutWorkspace* ws, int32_t D, int32_t nnz,
                              const int32_t* cols, const double* coefs, double rhs,
                              const double* x, const double* slacks, double* dscratch,
                              int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len,
                              int32_t* pos_map, double min_violation, BestCutSlot* holder,
                              int32_t substitute_slacks);
