// One call of the MIP presolve pass loop: the preparation of the working
// copy, the opening phases, the sweeps that repeat the reduction passes
// until a sweep changes nothing, and the closing stage. A sweep walks the
// phase table (MippreSweepPhase) in its order; the phases reach the passes
// and the upkeep of the copy by their rows in the schedule's table
// (MipprePass), so that the order of the phases can be followed, and tried
// on scripted passes, on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clib/base/timer.h"
#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct MippreCall;

// The rows of the schedule's table: the passes of a pass-loop call, then
// the upkeep of the copy and the log, which are no passes: they change no
// reduction, answer nothing a phase gates on, and run between passes
// wherever the copy or the log needs them.
enum MipprePassId : int32_t {
  MIPPRE_PASS_SCALE,                // "sca": columns moved to convenient ranges
  MIPPRE_PASS_INTEGRAL_ROWS,        // "sp0": columns and slacks integral in every solution
  MIPPRE_PASS_IMPLIED_INTEGERS,     // "spi": implied integers made integer columns
  MIPPRE_PASS_ROWS,                 // "sp1": the row pass
  MIPPRE_PASS_COLUMNS,              // "sp1": the column-singleton pass; column_pass_hint
  MIPPRE_PASS_NORMALIZE,            // the row normalisation
  MIPPRE_PASS_BOUNDS,               // "spb", "coe": the bound pass; relaxed, coe_ran
  MIPPRE_PASS_IMPLIED_BOUNDS,       // "spb": the implied-bound step; relaxed
  MIPPRE_PASS_KNAPSACK,             // "spk": the last live row as a knapsack
  MIPPRE_PASS_GUB_ROWS,             // "spg": the GUB pass; gub_hint
  MIPPRE_PASS_EQUALITIES,           // "spe": integer equalities
  MIPPRE_PASS_DUAL,                 // "spd": the dual reductions
  MIPPRE_PASS_DUPLICATE_COLUMNS,    // "dcp"
  MIPPRE_PASS_DUPLICATE_ROWS,       // "drp"
  MIPPRE_PASS_AGGREGATION,          // "sp4"
  MIPPRE_PASS_ELIMINATION,          // "eli"
  MIPPRE_PASS_PROBING,              // "pro"
  MIPPRE_PASS_VARIABLE_BOUND_ROWS,  // "coe": the variable-bound rows
  MIPPRE_PASS_COEFFICIENTS,         // "coe": the coefficient tightening
  MIPPRE_PASS_GUB_CONFLICT,         // "sgc": the conflict-graph pass
  MIPPRE_PASS_GUB_MEMBERSHIP,       // "sg2": the GUB membership pass
  MIPPRE_PASS_GUB_SET_ROWS,         // "sg3": the set-row pass
  MIPPRE_PASS_VARIABLE_BOUNDS,      // "sp3" in the sweeps
  MIPPRE_PASS_VARIABLE_BOUNDS_END,  // the closing "sp3"
  MIPPRE_PASS_UNIT_RANGES,          // integer columns of unit range shifted to 0
  // Upkeep of the copy.
  MIPPRE_UPKEEP_COMPACT_COLUMNS,    // column-wise compacted, row-wise rebuilt
  MIPPRE_UPKEEP_COMPACT_ROWS,       // row-wise compacted, column-wise rebuilt
  MIPPRE_UPKEEP_TRANSPOSE_ROWS,     // column-wise rebuilt from the row-wise copy
  MIPPRE_UPKEEP_CLASSIFY_ROWS,      // negative: the model is infeasible
  MIPPRE_UPKEEP_CLASSIFY_COLUMNS,   // classes, locks and semicontinuous list
  MIPPRE_UPKEEP_RECOMPUTE_STALE_ROWS,
  MIPPRE_UPKEEP_CLEAR_GUB_MARKS,    // all_integers
  // Upkeep of the log.
  MIPPRE_UPKEEP_REPORT,             // a productive phase: log row, progress fields, check; reported
  MIPPRE_UPKEEP_PROGRESS,           // the progress check between phases
  MIPPRE_SCHEDULE_ROWS
};

// The settings of one pass call; a pass reads the fields named for it and
// the rest stay at their defaults.
struct MipprePassArgs {
  int32_t scaling = 0;            // integral rows: scale columns and rows where that helps
  int32_t allow_doubletons = 0;   // rows: doubleton rows may be substituted
  int32_t integral_only = 0;      // normalize: no row divided by a real divisor
  int32_t divide = 0;             // normalize: divide rows by their common divisor
  int32_t coefficients = 0;       // bounds: the coefficient mode of the "coe" phase
  int32_t replace_huge = 0;       // bounds: implied bounds replace huge ones
  int32_t classify = 0;           // GUB rows, GUB conflict: classify the rows first
  int32_t limit = 0;              // GUB rows: the effort limit (-1: none)
  int32_t direction = 1;          // equalities: the rows read with their signs times this
  int32_t keep_inequalities = 0;  // dual: no row made an equality through a singleton
  int32_t idle = 0;               // duplicate columns: fruitless calls so far (0: round 0)
  int32_t allow_vub_rows = 0;     // elimination: through variable upper-bound rows too
  int32_t singletons_only = 0;    // elimination: column singletons alone
  int32_t* error = nullptr;       // elimination: set nonzero when the model is infeasible
  int32_t lift_mode = 0;          // probing: the lifting mode
  int32_t stale = 0;              // GUB membership: the GUB rows are stale
  int32_t all_integers = 0;       // clear GUB marks: every integer column, not binaries alone
  MipprePassId reported = MIPPRE_PASS_SCALE;  // report: the pass whose name and code it logs
};

// One row of the schedule's table: its name and phase code (for a pass,
// the log row and the progress callback's code of a phase that reports it;
// 0 for upkeep) and the call. Every row answers in the PassResult of
// mippresl_record.h: a pass nothing, changed, changed again, out of memory,
// or negative (infeasible or unbounded); the row classification negative
// when a row cannot hold, the report and the progress check a stop, the
// rest of the upkeep PASS_UNCHANGED. Out values go into call->state.
struct MipprePass {
  MipprePassId id;
  const char* name;
  int32_t code;  // MIPPRE_PHASE_CODE_*
  PassResult (*run)(MippreCall* c, const MipprePassArgs& a);
};

// Whether a table of n rows has every pass and upkeep, row k the one with
// id k.
constexpr bool mippre_pass_table_in_order(const MipprePass* passes, size_t n) {
  if (n != MIPPRE_SCHEDULE_ROWS) return false;
  for (size_t k = 0; k < n; ++k)
    if (passes[k].id != static_cast<MipprePassId>(k) || passes[k].run == nullptr) return false;
  return true;
}

// Runs pass `id` of the call's schedule.
PassResult mippre_run_pass(MippreCall* c, MipprePassId id, const MipprePassArgs& a = {});
// Runs upkeep row `id` of the call's schedule (off the work clock, which
// counts passes only).
PassResult mippre_run_upkeep(MippreCall* c, MipprePassId id, const MipprePassArgs& a = {});
// The report of a phase that changed the copy through pass `id`: the log
// row under the pass's name and code (PASS_UNCHANGED, PASS_STOP_INTERRUPT
// or PASS_STOP_TIME).
PassResult mippre_report_pass(MippreCall* c, MipprePassId id);

// The library's passes and upkeep, MIPPRE_SCHEDULE_ROWS rows.
const MipprePass* mippre_default_schedule();

// One phase of a sweep: its name (the log's label where it reports), the
// MIPPRE_LEVEL_* bit that switches it on (0: every level), the MIPPRE_PHASE_*
// rules of its gate, and the phase. The sweep runs its phases in table
// order; a phase answers MIPPRE_PHASE_GO_ON, a pass-loop result to return,
// or MIPPRE_SWEEPS_ENDED. It is called with open true when its bit and
// rules let it run, and with open false only for the upkeep its rules ask
// for.
struct MippreSweepPhase {
  const char* name;
  int32_t bit;
  uint32_t rules;
  PassResult (*run)(MippreCall* c, bool open);
};
// The answer of a phase (or a check between phases) that lets the sweep go
// on.
constexpr PassResult MIPPRE_PHASE_GO_ON = PASS_UNCHANGED;
// Runs only while no earlier phase of the sweep asked for another sweep.
constexpr uint32_t MIPPRE_PHASE_QUIET = 0x1;
// Also called, with open false, when its gate is shut: it keeps the sweep
// state or the copy in order for the phases after it.
constexpr uint32_t MIPPRE_PHASE_UPKEEP = 0x2;
// A progress check follows it, whether it ran or not.
constexpr uint32_t MIPPRE_PHASE_CHECK_AFTER = 0x4;

// The phases of one sweep in the library's order.
const MippreSweepPhase* mippre_sweep_phases();
int32_t mippre_sweep_phase_count();

// The sweep state of one call.
struct MippreSweepState {
  PassResult result = PASS_UNCHANGED;
  int32_t again = 1;
  bool row_changed = false;
  int32_t dirty = 0;
  int32_t fresh = 0;
  int32_t last_phase = -1;
  int32_t bound_calls = 0;
  bool force_bound_pass = false;
  int32_t relaxed = 0;
  int32_t column_pass_hint = 0;
  int32_t pro_stop = 0, pro_count = 0, pro_changes = 0, pro_aux = 0;
  int32_t coe_ran = 0;
  int32_t gub_hint = 0;
  int32_t dcp_idle = 0, drp_idle = 0;
  int32_t dup_stage = 0, prev_dup_stage = 0;
  int32_t row_pass_runs = 0;
  int32_t eli_calls = 0;
  int32_t spg_sweeps = 0, spg_base = 0;
  int32_t sweep = 0;
  int32_t gub_on = 0, prev_gub_on = 0, gub_start = 0;
  bool gub_toggled = false, gub_cleared = false;
  int32_t sg3_idle = 0, prev_sg3_idle = 0;
  int32_t sp3_done = 0, prev_sp3_done = 0;
  int32_t change_sweeps = 0, pro_at = -1, eli_at = -1;
  bool sp4_done = false, sp1_once = false, pro_reset = false, stop_after_pro = false;
  bool drp_changed = false;
  bool bounds_reduced = false;  // the bound phase of this sweep changed the copy
  int32_t extra_sweep = 0;
  PassResult stop_code = PASS_UNCHANGED;
  bool aggressive = false, integer_rows = false, coe_on = false;
};

// Safety net: a call never runs more sweeps than this.
constexpr int32_t MIPPRE_MAX_SWEEPS = 10000;

// The arguments of one pass-loop call and its sweep state.
struct MippreCall {
  const MipprePass* schedule;  // MIPPRE_SCHEDULE_ROWS rows, row k the one with id k
  MipPresolveWork* work;
  const MipParamBlock* mip;
  PresolveRecord* record;
  double* dbl_scratch;
  int32_t* int_scratch;
  int32_t level;
  int32_t fill;          // as given; fill_used is the limit of this call
  int32_t print_level;
  int32_t time_limit;
  int32_t* changed;
  PresolveCounts* stats;
  int32_t prepare;
  QuorvModel* model;
  Timestamp start;
  int32_t first_run;
  int32_t* gub_stale;
  int32_t run_counter;
  // 0 only in the first run of a level with MIPPRE_LEVEL_TWO_RUNS, which
  // leaves the second run its share.
  int32_t final_run;
  // 1 only in that first run.
  int32_t first_of_two_runs;
  // 1 for the driver's main calls, 0 for the follow-up call over explicit
  // slack columns.
  int32_t main_call;
  uint8_t* col_info = nullptr;  // the probe state, PROBE_STATE_BYTES per column; may be absent
  int32_t* locks = nullptr;     // per column, for the lock count; may be absent
  int32_t fill_used = 0;
  int32_t start_cols = 0;       // the copy's column and row counts at the call's start
  int32_t start_rows = 0;
  // The phases of a sweep (nphases of them); none: mippre_sweep_phases().
  const MippreSweepPhase* phases = nullptr;
  int32_t nphases = 0;
  MippreSweepState state{};
};

// A negative result of a column-indexed pass (column, bound and knapsack
// passes) as the pass loop reports it: -1 - (n + j), a column j that the
// cost drives without limit, becomes PASS_UNBOUNDED; a column whose bounds
// cross (-1 - j) becomes PASS_INFEASIBLE.
inline PassResult mippre_negative_outcome(const MippreCall* c, int result) {
  return result < -c->start_cols ? PASS_UNBOUNDED : PASS_INFEASIBLE;
}
// A negative result of the row pass or the row classification: row i
// proved infeasible (-1 - i). Read through the column codes, a row past the
// column count would count as an unbounded column, and row 1 as
// PASS_UNBOUNDED: every such result is infeasibility.
inline PassResult mippre_row_outcome(int) { return PASS_INFEASIBLE; }

// The pass loop: PASS_UNCHANGED or PASS_CHANGED, PASS_OUT_OF_MEMORY, a stop
// (PASS_STOP_INTERRUPT, PASS_STOP_TIME), PASS_INFEASIBLE, PASS_UNBOUNDED, or
// a classification or integrality result passed up.
PassResult runMIPPresolvePasses(MippreCall* call);
// The sweeps alone, entered with the call's sweep state set up: a result
// to return at once, or MIPPRE_SWEEPS_ENDED (state.stop_code tells why).
constexpr PassResult MIPPRE_SWEEPS_ENDED = static_cast<PassResult>(-1000000);
PassResult mippre_run_sweeps(MippreCall* call);
