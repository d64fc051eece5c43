// The heuristics that run on the LP points of the search (the root, its
// cut passes, its probing rounds and the tree's nodes), from one table:
// each row names a heuristic, the phase of the search it runs in, the gate
// (switches and levels) that lets it run there and the function that runs
// it. bnbheu_run_phase walks the rows of one phase in table order, so the
// order of the runs is the order of the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BnbState;

// When a heuristic runs, named after what the search is doing then.
enum class BnbheuPhase : int32_t {
  kRootBeforeCuts,   // the root, after its rounds and before the root cut loop
  kRootLp,           // the root LP, before the root cut loop's first cut-pass call
  kCutPassPoint,     // the new LP point of each cut pass (at the root and in the tree)
  kAfterCutPasses,   // the last LP point of a cut-pass call that ended normally
  kBetweenCutCalls,  // the root cut loop, after each of its cut-pass calls
  kProbingRound,     // the root after the cut loop, after each round of probing
  kTreeRestart,      // the root cut loop called again from the tree: its heuristic only
  kNodeCutPass,      // a tree node's point, before its cut pass with objective cuts
  kNodeRound,        // a tree node's first round, when the clique disaggregation added nothing
  kNodeFixing,       // a solved fractional tree node, after its rounds and before its outcome
  kComponentSplit,   // the root's rows classified, before its relaxation: the model split
                     // into components and the small ones solved exactly
  kQuickFinish,      // the root relaxation solved, before the root rounds: what may end the
                     // solve at once
  kShortSearch,      // the root rounds done, before the root cut loop: a short exhaustive
                     // search that may settle the model
  kSubmipRestart,    // the root done and the tree set up, when the restart test asks for the
                     // reduced search in place of the tree
  kSubmipHandOver,   // the tree search's regular end with a hand-over pending
};

// kQuickFinish's result words.
inline constexpr int32_t BNBHEU_QUICK_OPTIMAL = 1;  // a point reaching the bound: optimal
inline constexpr int32_t BNBHEU_QUICK_SETTLED = 2;  // the linking binaries settled the model

// What a row that ran tells the phase.
enum class BnbheuRun : int32_t {
  kGoOn,      // the phase goes on with its next row
  kEndPhase,  // the rest of the phase is left out (an error or a result)
};

// The tree heuristic's runs within one root cut loop: how many, whether one
// found a point (or filed a row), the time they took, the cut count when it
// last ran, and its status area (a column and a row status for every
// column, row and pool row the passes may meet).
struct BnbheuTreeRuns {
  int32_t runs = 0;
  int32_t found = 0;
  int32_t hundredths = 0;
  int32_t cuts_at_last = 0;
  std::vector<int32_t> statuses;
};

// The one record every row reads and writes. The caller fills what its
// phase reads; the outputs are cleared by bnbheu_run_phase at the start of
// each phase.
struct BnbheuPhaseContext {
  BnbState* state = nullptr;
  // The caller's heuristic level (the tree cut passes hand its negative:
  // no level-gated heuristic runs there).
  int32_t heu_level = 0;
  int32_t n = 0, m = 0;            // the LP's columns and rows as the caller counts them
  int32_t* room = nullptr;         // cuts the pool may still take; filed rows come off it
  int32_t* cuts_added = nullptr;   // the caller's count of cuts added; filed rows join it

  // kRootLp: the part of the room kept for the disaggregation pass.
  int32_t disagg_allowance = 0;
  // kBetweenCutCalls: completed cut-pass calls, the last call's stop reason
  // and whether the cut time limit ran out; the caller's step before the
  // first run of the phase (it publishes its cut statistics there).
  int32_t calls = 0;
  int32_t last_stop_reason = 0;
  int32_t time_out = 0;
  void (*before_runs)(void* data) = nullptr;
  void* before_runs_data = nullptr;
  // kCutPassPoint, kAfterCutPasses: the heuristic passes of the cut-pass
  // call so far (the current one included).
  int32_t pass_count = 0;
  // kNodeCutPass: the status of the node's relaxation; a node the
  // heuristics prove infeasible gets BNB_RELAX_INFEASIBLE.
  int* lp_status = nullptr;
  // kProbingRound: the round, from 0.
  int32_t round = 0;
  // kNodeRound: the node's depth, its free integer columns of unit range
  // (the round's census) and the relaxation's doubtful-point count that
  // every re-solve of the node keeps.
  int32_t depth = 0;
  int32_t free_unit_ints = 0;
  int32_t* doubtful = nullptr;
  // kNodeFixing: the node's value (internal), its census (free unit-range
  // and wider integer columns, integer columns fixed within one unit, a
  // binary-like node), the tree loop's dive targets and its count of node
  // sub-searches, which the skip tests read and a sub-search adds to.
  double node_value = 0.0;
  int32_t free_wide_ints = 0;
  int32_t fixed_unit_ints = 0;
  int32_t binary_like = 0;
  double dive_target_wide = 0.0;
  double dive_target_narrow = 0.0;
  int32_t* node_searches = nullptr;
  // kQuickFinish: the root relaxation's status (lp_status), the linking
  // binaries the structure analysis counted and its flag (an exact
  // structure: the solve's own time limit holds).
  int32_t link_count = 0;
  int32_t link_flag = 0;
  // kSubmipRestart: the argument of the restart test.
  int32_t restart_arg = 0;

  // Kept across the phases of one root cut loop.
  BnbheuTreeRuns tree;
  int32_t rounding_found = 0;      // the rounding heuristic found a point on the root LP

  // Outputs of a phase.
  int err = 0;                     // an error code met
  int32_t result = 0;              // a result word that ends the caller (closed root, ...)
  bool leave = false;              // the caller returns at once, without its own wrap-up
  bool lp_changed = false;         // a point changed the node's LP: solve it again
  bool found = false;              // a search found something worth another round, or
                                   // settled a node's subtree with the cutoff as it was;
                                   // kComponentSplit: the components settled the model;
                                   // kShortSearch: the search ended the solve (its
                                   // error in err);
                                   // kQuickFinish: the candidate check took a point;
                                   // kSubmipRestart, kSubmipHandOver: the reduced
                                   // search ran in place of the tree (its answer in err)
  int32_t ran = 0;                 // rows of this phase that ran so far

  // Within a phase: the LP point's fractional integer columns, counted once
  // when a gate first asks (-1 until then).
  int32_t fractional = -1;
  int32_t weak_fractional = 0;
};

struct BnbheuScheduleRow {
  const char* name;
  BnbheuPhase phase;
  bool (*gate)(BnbheuPhaseContext* ctx);
  BnbheuRun (*run)(BnbheuPhaseContext* ctx);
};

struct BnbheuSchedule {
  const BnbheuScheduleRow* rows = nullptr;
  size_t count = 0;
};

// A context for `state` at the heuristic level `heu_level`, with the LP's
// columns and rows as they stand; the caller adds what its phase reads.
BnbheuPhaseContext bnbheu_phase_context(BnbState* state, int32_t heu_level);

// The built-in table.
BnbheuSchedule bnbheu_default_schedule();
// Puts another table in place of the one this thread walks (tests reorder
// and leave out rows); a table without rows brings the built-in one back.
// Returns the table it replaces.
BnbheuSchedule bnbheu_use_schedule(BnbheuSchedule table);

// Runs the rows of `phase` in table order: a row whose gate holds runs; a
// row that ends the phase leaves the rest out. The outputs of `ctx` are
// cleared first.
void bnbheu_run_phase(BnbheuPhase phase, BnbheuPhaseContext* ctx);

// The fractional integer columns of the state's LP point (the count; the
// list is in the integer view's fractional list), counted once per phase.
int32_t bnbheu_phase_fractional(BnbheuPhaseContext* ctx);
