// One call of the MIP presolve pass loop: the preparation of the working
// copy, the opening phases, the sweeps that repeat the reduction passes
// until a sweep changes nothing, and the closing stage. A sweep walks the
// phase table (MippreSweepPhase) in its order; the phases reach the passes
// through MippreSchedule, so that the order of the phases can be followed,
// and tried on scripted passes, on its own.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"
#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct MippreCall;

// The passes and the upkeep of one pass-loop call. Every pass answers in the
// PASS_* results of mippresl_record.h (nothing, changed, changed again, out
// of memory) or negative (infeasible or unbounded); out values go into
// call->state.
struct MippreSchedule {
  int (*scale_step)(MippreCall* c);                                // "sca"
  int (*integralize_rows)(MippreCall* c, int flag);                // "sp0", "spi"
  int (*implied_integers)(MippreCall* c);                          // "spi"
  int (*row_pass)(MippreCall* c, int allow_doubletons);            // "sp1"
  int (*column_pass)(MippreCall* c);                               // "sp1"; column_pass_hint
  int (*normalize_rows)(MippreCall* c, int first, int second);
  int (*propagate_bounds)(MippreCall* c, int coe, int continuous); // "spb", "coe"; relaxed, coe_ran
  int (*implied_bound_step)(MippreCall* c);                        // "spb"; relaxed
  int (*single_knapsack)(MippreCall* c);                           // "spk"
  int (*detect_gub_rows)(MippreCall* c, int flag, int limit);      // "spg"; gub_hint
  int (*integer_equalities)(MippreCall* c, int direction);         // "spe"
  int (*doubleton_rows)(MippreCall* c, int extra_sweep);           // "spd"
  int (*duplicate_columns)(MippreCall* c, int idle);               // "dcp"
  int (*duplicate_rows)(MippreCall* c);                            // "drp"
  int (*sp4_pass)(MippreCall* c);                                  // "sp4"
  int (*eliminate)(MippreCall* c, int first, int second, int32_t* error);  // "eli"
  int (*probing)(MippreCall* c, int value);                        // "pro"
  int (*variable_bound_rows)(MippreCall* c);                       // "coe"
  int (*coefficient_tightening)(MippreCall* c);                    // "coe"
  int (*gub_conflict)(MippreCall* c, int flag);                    // "sgc"
  int (*gub_membership)(MippreCall* c, int stale);                 // "sg2"
  int (*gub_set_rows)(MippreCall* c);                              // "sg3"
  int (*sp3_step)(MippreCall* c);                                  // "sp3" in the sweeps
  int (*sp3_finish)(MippreCall* c);                                // closing "sp3"
  int (*shift_unit_range)(MippreCall* c);
  // Upkeep of the copy.
  void (*compact_columns)(MippreCall* c);  // column-wise compacted, row-wise rebuilt
  void (*compact_rows)(MippreCall* c);     // row-wise compacted, column-wise rebuilt
  void (*transpose_rows)(MippreCall* c);   // column-wise rebuilt from the row-wise copy
  int (*classify_rows)(MippreCall* c);     // negative: the model is infeasible
  void (*classify_columns)(MippreCall* c); // classes, locks and semicontinuous list
  void (*recompute_stale_rows)(MippreCall* c);
  void (*clear_gub_marks)(MippreCall* c, int all_integers);
  // A productive phase: log row, progress fields, check (0, 4 or 5).
  int (*report)(MippreCall* c, const char* name, int32_t code);
  // The progress check between phases (0, 4 or 5).
  int (*progress)(MippreCall* c);
};

// The passes of the library with the stand-ins of those not built yet.
const MippreSchedule* mippre_default_schedule();

// One phase of a sweep: its name (the log's label where it reports), the
// MIPPRE_LEVEL_* bit that switches it on (0: every level), the MIPPRE_PHASE_*
// rules of its gate, and the phase. The sweep runs its phases in table
// order; a phase answers 0 to go on, a pass-loop result to return, or
// MIPPRE_SWEEPS_ENDED. It is called with open true when its bit and rules
// let it run, and with open false only for the upkeep its rules ask for.
struct MippreSweepPhase {
  const char* name;
  int32_t bit;
  uint32_t rules;
  int (*run)(MippreCall* c, bool open);
};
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
  int32_t result = 0;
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
  int32_t stop_code = 0;
  bool aggressive = false, integer_rows = false, coe_on = false;
};

// Safety net: a call never runs more sweeps than this.
constexpr int32_t MIPPRE_MAX_SWEEPS = 10000;

// The arguments of one pass-loop call and its sweep state.
struct MippreCall {
  const MippreSchedule* schedule;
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
  // flag_a: 0 only in the first run of a level with MIPPRE_LEVEL_TWO_RUNS,
  // which leaves the second run its share; flag_b: 1 only in that first
  // run; flag_c: 1 for the driver's main calls, 0 for the follow-up call
  // over explicit slack columns.
  int32_t flag_a, flag_b, flag_c;
  uint8_t* col_info = nullptr;  // 6 bytes per column, may be absent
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
// cost drives without limit, becomes -2; a column whose bounds cross
// (-1 - j) becomes -1.
inline int mippre_negative_outcome(const MippreCall* c, int result) {
  return result < -c->start_cols ? -2 : -1;
}
// A negative result of the row pass or the row classification: row i
// proved infeasible (-1 - i). Read through the column codes, a row past the
// column count would count as an unbounded column, and row 1 as -2: every
// such result is infeasibility.
inline int mippre_row_outcome(int) { return -1; }

// The pass loop: 0 or 1 (changed), 3 memory, 4 interrupted, 5 time limit,
// -1 infeasible, -2 unbounded, or a classification or integrality result
// passed up.
int runMIPPresolvePasses(MippreCall* call);
// The sweeps alone, entered with the call's sweep state set up: a result
// to return at once, or MIPPRE_SWEEPS_ENDED (state.stop_code tells why).
constexpr int MIPPRE_SWEEPS_ENDED = -1000000;
int mippre_run_sweeps(MippreCall* call);
