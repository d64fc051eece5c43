// The bits of the MIP switch words, one name each for the whole library: the
// cut level words (QV_IPARAM_MIP_CUTLEVEL_TOP, QV_IPARAM_MIP_CUTLEVEL_TREE)
// and the presolve level words (QV_IPARAM_MIP_PRELEVEL for the presolve
// before the search, QV_IPARAM_MIP_PRELEVEL_TREE for the node presolve).
#pragma once

#include <cstdint>

// Bits of the cut level word that the cut passes hand to the separators
// (defaults 22526 at the root, 20478 in the tree). A bit may switch more than
// one family; the comment names every family it gates.
enum MipCutLevelBits : int32_t {
  MIPCUT_GUB = 0x2,          // GUB covers and clique cuts
  MIPCUT_FLOW = 0x4,         // flow cover and flow path cuts
  MIPCUT_LIFT = 0x8,         // lifted cover and knapsack cover cuts
  MIPCUT_PLANT = 0x10,       // plant-location cuts; binary-row and plant-location rows in stage B
  MIPCUT_DISAGG = 0x20,      // disaggregation cuts; one-binary row cuts
  MIPCUT_KNAPSACK = 0x40,    // row aggregation in stage B
  MIPCUT_LATTICE = 0x80,     // lattice cuts
  MIPCUT_GOMORY = 0x100,     // "GMRY" rounding cuts, aggregation and the MIR of long rows
  MIPCUT_COEF = 0x200,       // "COFR" coefficient reduction cuts
  MIPCUT_GCD = 0x400,        // "GCDC" gcd cuts
  MIPCUT_OBJECTIVE = 0x800,  // objective cuts, the objective grid and branching-objective cuts
  MIPCUT_TABLEAU = 0x1000,   // tableau (basis) cuts
  MIPCUT_CARDINALITY = 0x2000,  // the cardinality pass (in neither default)
  MIPCUT_IMPLICATION = 0x4000,  // "MIGC" implication cuts; strong tableau cuts scored, not filed
};

// Bits of the presolve level word. Before the search they switch the MIP
// presolve's passes (first meaning below); in the node presolve
// (prelevel_tree) the same bits switch the node-level steps (second meaning).
//   0x2   integer reasoning on rows / implied integer bounds, GUB member fixing
//   0x8   coefficient tightening / row strengthening
//   0x20  duplicate rows and columns / single-row dominance, dual fixing
//   0x80  GUB phases / conflict-graph propagation of fixings
//   0x200 lifting in probing / coefficient tightening from probe records
constexpr int32_t MIPPRE_LEVEL_INT_ROWS = 0x2;
constexpr int32_t MIPPRE_LEVEL_PROBING = 0x4;       // probing
constexpr int32_t MIPPRE_LEVEL_COEFFICIENTS = 0x8;
constexpr int32_t MIPPRE_LEVEL_ELIMINATION = 0x10;  // elimination, doubleton rows
constexpr int32_t MIPPRE_LEVEL_DUPLICATES = 0x20;
constexpr int32_t MIPPRE_LEVEL_SLACKS = 0x40;       // explicit slack columns
constexpr int32_t MIPPRE_LEVEL_GUB = 0x80;
constexpr int32_t MIPPRE_LEVEL_TWO_RUNS = 0x100;    // a second run of the pass loop
constexpr int32_t MIPPRE_LEVEL_LIFTING = 0x200;
constexpr int32_t MIPPRE_LEVEL_NO_LIMITS = 0x400;   // no effort limits in the sweeps
constexpr int32_t MIPPRE_LEVEL_DEFAULT = 1022;
constexpr int32_t MIPPRE_LEVEL_TREE_DEFAULT = 686;
