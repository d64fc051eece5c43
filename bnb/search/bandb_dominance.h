// Dual and dominance fixing (bandb_dominance.cpp): the single-row rules and
// the dual fixing, shared by the bound-tightening driver's pass over its
// working copies and the node presolve pass, which records its fixings for
// the node's subtree.
#pragma once

#include <cstdint>
#include <functional>

#include "bnb/search/bandb_propagate.h"

struct BnbState;

struct DominanceRules {
  BnbState* s;
  const int32_t* marks;  // per row: > 0 redundant
  int32_t* handled;      // per row: the greedy rule has handled it
  int32_t* count;        // per column: its active rows, once counted
  const double* lower;   // double bounds of the continuous columns
  const double* upper;
  const double* rhs;
  bool node_pass;        // the node presolve pass's form of the rules
  bool greedy_allowed;
  // Writes the fixing of integer column j (index k).
  std::function<void(int32_t j, int32_t k, const NodeBoundChange& c)> fix;

  bool int_fixed(int32_t k) const;
  bool col_fixed(int32_t j) const;
  double cost(int32_t j) const;
  int32_t count_active_rows(int32_t j);
  // The rules for column j whose one active row is r (coefficient aj); true
  // when they applied (fixing or not), false with a single or no partner.
  bool single_row(int32_t j, int32_t r, double aj);
  // The dual fixing of integer column j.
  void dual_fix(int32_t j);
  // Both for integer column j: its active rows counted, the single-row
  // rules when it has one active row and more than one entry (and, unless
  // any_cost, a cost above the zero tolerance), then the dual fixing.
  void column_rules(int32_t j, bool any_cost);
  // The direction every active row of j agrees on (+1 down, -1 up); false
  // when they disagree or there is none to take it from.
  bool dual_direction(int32_t j, double* d) const;

 private:
  void fix_to(int32_t j, int32_t value);
  void fix_lower(int32_t j);
  void fix_upper(int32_t j);
  void pair_rule(int32_t j, int32_t r, double aj, double sign, double cjt);
  // Whether row r, read in orientation `sign`, is still a set row under the
  // current bounds (its open columns [0, 1] integers with coefficients +-1
  // and room for exactly one of them, `rhs_net` net of the fixed columns).
  bool still_set_row(int32_t r, double sign, double rhs_net) const;
  void greedy(int32_t r, double rhs_net, double sum);
};

// One pass over the driver's working copies: 1 when a column was fixed.
int32_t bandb_dominance_fixing(BnbState* state, int32_t* marks, int32_t* work, double* lower,
                               double* upper, const double* rhs);
