// The sweeps of one pass-loop call: the phases of kSweepPhases walked in
// table order, each behind its gate, until a sweep changes nothing and the
// slow stages (duplicates, GUB stage, the integer-row step) have settled.
#include <cstdio>

#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"

namespace {

constexpr PassResult kEnded = MIPPRE_SWEEPS_ENDED;
constexpr PassResult kGoOn = MIPPRE_PHASE_GO_ON;

// The report of a phase that changed the copy through pass `id`: kGoOn, or
// kEnded when its answer (interrupt or time limit) ends the sweeps.
PassResult announce(MippreCall* c, MipprePassId id) {
  const PassResult a = mippre_report_pass(c, id);
  if (a == PASS_UNCHANGED) return kGoOn;
  c->state.stop_code = a;
  return kEnded;
}

// Both refreshes of the row classes; a result to return when the
// classification proved the model infeasible or the integrality step ended
// the call, else kGoOn.
PassResult refresh(MippreCall* c, bool full) {
  MippreSweepState& s = c->state;
  mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
  mippre_run_upkeep(c, MIPPRE_UPKEEP_TRANSPOSE_ROWS);
  const PassResult k = mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS);
  if (k < 0) return k;
  if (full) {
    mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_COLUMNS);
    const PassResult r =
        mippre_run_pass(c, MIPPRE_PASS_INTEGRAL_ROWS, {.scaling = s.integer_rows ? 1 : 0});
    if (s.integer_rows) {
      if (pass_ends(r)) return r;
      if (r == PASS_AGAIN) *c->changed = 1;
    }
  }
  s.dirty = 0;
  s.fresh = 1;
  return kGoOn;
}

// What both probing sites share: the step itself, its change count, and
// the set-row counter it advances: the probing pass's result.
PassResult run_probing(MippreCall* c, int32_t* ncons, int32_t* nvars) {
  MippreSweepState& s = c->state;
  s.pro_changes = 0;
  s.pro_at = s.change_sweeps;
  *ncons = c->stats->rows;
  *nvars = c->stats->cols;
  s.pro_reset = false;
  int value = 0;
  if (s.sg3_idle > 0) value = (c->final_run != 0 && s.sp3_done != 0) ? 2 : 1;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_PROBING, {.lift_mode = value});
  if (s.pro_changes > 0) *c->changed = s.pro_changes;
  if (s.sg3_idle != 0 && s.again == 1) ++s.sg3_idle;
  return r;
}

// Probing that keeps finding nothing to remove stops the repetition.
PassResult stop_idle_probing(MippreCall* c, int32_t ncons, int32_t nvars) {
  MippreSweepState& s = c->state;
  if (s.again == 1 && c->first_of_two_runs == 1 && c->stats->rows == ncons &&
      c->stats->cols == nvars && s.pro_count > 9 && !s.aggressive) {
    s.again = 0;
    s.stop_after_pro = true;
    const bool was_fresh = s.fresh != 0;
    if (!was_fresh) {
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
      mippre_run_upkeep(c, MIPPRE_UPKEEP_TRANSPOSE_ROWS);
    }
    if (s.dirty == 1 || !was_fresh) {
      const PassResult k = mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS);
      if (k < 0) return k;
    }
    s.dirty = 0;
    s.fresh = 1;
  }
  return kGoOn;
}

// The "sp1" start of an elimination site: kGoOn, or a result to return.
PassResult eli_row_pass(MippreCall* c) {
  MippreSweepState& s = c->state;
  s.sp1_once = true;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_ROWS, {.allow_doubletons = 1});
  if (r < 0) return mippre_row_outcome(r);
  if (r > PASS_AGAIN) return PASS_OUT_OF_MEMORY;
  if (r > PASS_UNCHANGED) {
    if (const PassResult e = announce(c, MIPPRE_PASS_ROWS); e != kGoOn) return e;
    s.again = 1;
    s.dirty = 1;
    s.fresh = 0;
  }
  return kGoOn;
}

// After a productive elimination: the classes are stale, the copy compact,
// and the duplicate passes get one more try each.
void note_elimination(MippreSweepState& s) {
  s.dirty = 1;
  s.fresh = 1;
  s.last_phase = 10;
  if (s.dcp_idle != 0) s.dcp_idle = 1;
  if (s.drp_idle != 0) s.drp_idle = 1;
}

// The phases. Each is called when its gate in the table is open, and with
// open false when the table asks for its upkeep behind a shut gate; each
// answers kGoOn, a result to return, or kEnded.

// "sp1": the row pass and the column pass in turn while either leaves a
// column for the other.
PassResult phase_rows(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  const MipprePassArgs rows{.allow_doubletons = s.sp1_once ? 1 : 0};
  PassResult rr = mippre_run_pass(c, MIPPRE_PASS_ROWS, rows);
  if (rr < 0) return mippre_row_outcome(rr);
  while (true) {
    if (rr == PASS_CHANGED) s.row_changed = true;
    if (rr == PASS_AGAIN) s.row_changed = true, s.again = 1;
    if (rr == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    const PassResult cr = mippre_run_pass(c, MIPPRE_PASS_COLUMNS);
    if (cr < 0) return mippre_negative_outcome(c, cr);
    if (cr == PASS_CHANGED) s.row_changed = true;
    if (cr == PASS_AGAIN) s.row_changed = true, s.again = 1;
    if (cr == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (rr != PASS_AGAIN && cr != PASS_AGAIN) break;
    rr = mippre_run_pass(c, MIPPRE_PASS_ROWS, rows);
    if (rr < 0) return mippre_row_outcome(rr);
  }
  if (s.again == 1) {
    s.again = 0;
    s.fresh = 0;
    s.result = PASS_CHANGED;
  }
  if (s.row_changed) {
    s.dirty = 1;
    s.last_phase = 1;
    const PassResult nr = mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.integral_only = 1});
    if (nr < 0) return PASS_INFEASIBLE;
    if (nr > PASS_UNCHANGED) s.dirty = 1;
    if (const PassResult e = announce(c, MIPPRE_PASS_ROWS); e != kGoOn) return e;
  }
  return kGoOn;
}

// "spb" or "spk": the bound slot (the full bound pass on its first call,
// every tenth and when forced, the implied-bound step otherwise), then the
// single-knapsack step when the slot found nothing.
PassResult phase_bounds(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  PassResult res = PASS_UNCHANGED;
  if (s.last_phase != 2) {
    if (s.bound_calls == 0 || s.bound_calls % 10 == 0 || s.force_bound_pass) {
      res = mippre_run_pass(c, MIPPRE_PASS_BOUNDS);
      s.force_bound_pass = false;
    } else {
      res = mippre_run_pass(c, MIPPRE_PASS_IMPLIED_BOUNDS);
      s.relaxed = 0;
    }
  }
  ++s.bound_calls;
  if (const PassResult p = mippre_run_upkeep(c, MIPPRE_UPKEEP_PROGRESS); p != kGoOn) return p;
  MipprePassId reported = MIPPRE_PASS_BOUNDS;
  if (res == PASS_UNCHANGED && s.again == 0) {
    res = mippre_run_pass(c, MIPPRE_PASS_KNAPSACK);
    reported = MIPPRE_PASS_KNAPSACK;
  }
  s.bounds_reduced = res > PASS_UNCHANGED;
  if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (res < 0) return mippre_negative_outcome(c, res);
  if (res > PASS_UNCHANGED) {
    if (mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.integral_only = 1}) < 0) return PASS_INFEASIBLE;
    s.dirty = 1;
    s.again = 1;
    if (const PassResult e = announce(c, reported); e != kGoOn) return e;
    s.last_phase = 2;
  }
  return kGoOn;
}

// "spg", with the effort limit that shrinks as productive GUB sweeps add
// up; behind a shut gate, the upkeep of the copy the bound phase left.
PassResult phase_gub_rows(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  if (s.bounds_reduced) return kGoOn;
  if (!open) {
    if (s.row_changed && s.again == 0 && s.fresh == 1) {
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    } else if (s.again == 1) {
      s.fresh = 0;
    }
    return kGoOn;
  }
  if (s.row_changed) mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
  const int32_t ncons = c->stats->rows, nvars = c->stats->cols;
  const int32_t d = s.spg_sweeps - s.spg_base;
  int limit;
  if ((d < 1 && s.dup_stage == 1) || s.aggressive) limit = -1;
  else if (d < 2) limit = 10000;
  else if (s.spg_sweeps < 10 || d < 5) limit = 100;
  else limit = 10;
  const int32_t classify = (s.result || s.row_changed || s.dirty) ? 1 : 0;
  const PassResult g =
      mippre_run_pass(c, MIPPRE_PASS_GUB_ROWS, {.classify = classify, .limit = limit});
  if (g == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (g < 0) return PASS_INFEASIBLE;
  s.dirty = 0;
  if (g > PASS_UNCHANGED) {
    s.again = 1;
    const bool small = ncons - c->stats->rows < 100 && nvars - c->stats->cols < 100;
    if (small && s.gub_hint == 0) ++s.spg_sweeps;
    if (const PassResult e = announce(c, MIPPRE_PASS_GUB_ROWS); e != kGoOn) return e;
    if (s.spg_sweeps > 5 && !s.aggressive && nvars - c->stats->cols < 100) {
      s.again = 0;
      s.row_changed = true;
    }
    s.dirty = 1;
    if (g == PASS_AGAIN) {
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_ROWS);
      *c->changed = 1;
    }
    s.last_phase = 3;
  }
  return kGoOn;
}

// "spe": both directions of the integer equalities, the second only when
// the first found nothing.
PassResult phase_equalities(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  PassResult e = mippre_run_pass(c, MIPPRE_PASS_EQUALITIES, {.direction = 1});
  if (e == PASS_UNCHANGED) e = mippre_run_pass(c, MIPPRE_PASS_EQUALITIES, {.direction = -1});
  if (e == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (e < 0) return PASS_INFEASIBLE;
  if (e > PASS_UNCHANGED) {
    s.again = 1;
    if (const PassResult r = announce(c, MIPPRE_PASS_EQUALITIES); r != kGoOn) return r;
    s.dirty = 1;
    s.fresh = 0;
    s.last_phase = 4;
  }
  return kGoOn;
}

// The full refresh of the row and column classes after the early phases.
PassResult phase_row_classes(MippreCall* c, bool) {
  const MippreSweepState& s = c->state;
  if (s.dirty == 1 || s.fresh == 0) return refresh(c, true);
  return kGoOn;
}

// "spd": the dual reductions, alternating with the row pass while both
// change something; behind a shut gate a light refresh of a dirty copy.
PassResult phase_doubletons(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  s.stop_code = PASS_UNCHANGED;
  if (!open || s.last_phase == 5) {
    if (s.dirty) return refresh(c, false);
    return kGoOn;
  }
  PassResult stage = PASS_UNCHANGED;
  while (true) {
    const PassResult d = mippre_run_pass(c, MIPPRE_PASS_DUAL, {.keep_inequalities = s.extra_sweep});
    if (d != PASS_CHANGED) {
      if (d != PASS_UNCHANGED) stage = d;
      break;
    }
    stage = PASS_CHANGED;
    if (!s.integer_rows) break;
    const PassResult rr =
        mippre_run_pass(c, MIPPRE_PASS_ROWS, {.allow_doubletons = s.sp1_once ? 1 : 0});
    ++s.row_pass_runs;
    if (rr == PASS_CHANGED || rr == PASS_AGAIN) continue;
    if (rr != PASS_UNCHANGED) stage = rr < 0 ? mippre_row_outcome(rr) : rr;
    break;
  }
  if (stage == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (stage < 0) return stage;
  if (stage > PASS_UNCHANGED) {
    s.dirty = 1;
    s.again = 1;
    s.last_phase = 5;
    if (const PassResult e = announce(c, MIPPRE_PASS_DUAL); e != kGoOn) return e;
  }
  if (s.dirty == 1 || s.fresh == 0) {
    const PassResult k = refresh(c, false);
    if (k != kGoOn) return k;
    if (s.row_pass_runs > 10 && s.eli_calls > 10 && c->first_run == 1) return kEnded;
  }
  return kGoOn;
}

// "dcp", until it has found nothing three times; without the duplicate
// stages the stage counts as entered.
PassResult phase_duplicate_columns(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  if ((c->level & MIPPRE_LEVEL_DUPLICATES) == 0) s.dup_stage = 1;
  if (!open || s.last_phase == 6 || s.last_phase == 7 || s.last_phase == 8 ||
      (s.dcp_idle >= 3 && !s.aggressive))
    return kGoOn;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_DUPLICATE_COLUMNS, {.idle = s.dcp_idle});
  s.dup_stage = 1;
  if (r < 0) return r;
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r == PASS_UNCHANGED) {
    ++s.dcp_idle;
  } else {
    s.last_phase = 6;
    s.again = 1;
    s.dirty = 1;
    mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    if (const PassResult e = announce(c, MIPPRE_PASS_DUPLICATE_COLUMNS); e != kGoOn)
      return e;
  }
  return kGoOn;
}

// "drp", once the duplicate stage is entered, until it has found nothing
// three times.
PassResult phase_duplicate_rows(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  s.drp_changed = false;
  if (!open || s.dup_stage != 1 || s.last_phase == 7 || (s.drp_idle >= 3 && !s.aggressive))
    return kGoOn;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_DUPLICATE_ROWS);
  if (r < 0) return PASS_INFEASIBLE;
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r == PASS_UNCHANGED) {
    ++s.drp_idle;
  } else {
    s.last_phase = 7;
    s.again = 1;
    s.dirty = 1;
    s.drp_changed = true;
    if (const PassResult e = announce(c, MIPPRE_PASS_DUPLICATE_ROWS); e != kGoOn)
      return e;
  }
  return kGoOn;
}

// "sp4", once until a sweep changes something before it.
PassResult phase_aggregation(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  if (!open) {
    if (s.again != 0) s.sp4_done = false;
    return kGoOn;
  }
  if (s.sp4_done || s.last_phase == 9) return kGoOn;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_AGGREGATION);
  if (r < 0) return PASS_INFEASIBLE;
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r != PASS_UNCHANGED) {
    s.last_phase = 9;
    s.sp4_done = true;
    s.again = 1;
    s.dirty = 1;
    s.fresh = 0;
    if (const PassResult e = announce(c, MIPPRE_PASS_AGGREGATION); e != kGoOn) return e;
  }
  return kGoOn;
}

// "eli" at its first site: five tries at most, also right after "drp"
// changed the copy.
PassResult phase_elimination(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  const int32_t nint = c->stats->int_cols;
  if ((s.again != 0 && !s.drp_changed) || s.dup_stage != 1 || nint <= 0 || s.eli_calls >= 5 ||
      !(s.pro_at == -1 || s.change_sweeps != s.pro_at || s.aggressive || !s.sp1_once))
    return kGoOn;
  if (!s.sp1_once) {
    const PassResult k = eli_row_pass(c);
    if (k != kGoOn) return k;
  }
  if (s.again != 0) return kGoOn;
  int32_t error = 0;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_ELIMINATION,
                                {.allow_vub_rows = 1, .singletons_only = 1, .error = &error});
  if (error != 0) return PASS_INFEASIBLE;
  ++s.eli_calls;
  if (r != PASS_UNCHANGED) {
    note_elimination(s);
    if (r > PASS_AGAIN) return r;
    s.again = r;
    if (const PassResult e = announce(c, MIPPRE_PASS_ELIMINATION); e != kGoOn) return e;
  }
  return kGoOn;
}

// "pro" at its first site: its first three calls, then every second one.
PassResult phase_probing(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  const bool pro_gate =
      (s.pro_at == -1 || s.change_sweeps != s.pro_at || s.pro_reset) &&
      (s.aggressive || s.pro_count < 3 || s.pro_count % 2 == 0);
  if (s.pro_stop != 0 || !(pro_gate || s.aggressive)) return kGoOn;
  int32_t pro_rows = 0, pro_cols = 0;
  const PassResult r = run_probing(c, &pro_rows, &pro_cols);
  if (r != PASS_UNCHANGED) return r;
  const PassResult k = stop_idle_probing(c, pro_rows, pro_cols);
  if (k != kGoOn) return k;
  if (s.again == 1) s.last_phase = 11;
  return kGoOn;
}

// "coe": the variable-bound rows and the coefficient tightening, or the
// bound pass in coefficient mode after a relaxed bound; then the columns
// compacted for the later phases whether it ran or not.
PassResult phase_coefficients(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  s.stop_code = PASS_UNCHANGED;
  if (open && (s.spg_sweeps < 10 || !s.row_changed)) {
    s.coe_ran = 0;
    PassResult r = PASS_UNCHANGED;
    if (s.relaxed == 0) {
      const PassResult v = mippre_run_pass(c, MIPPRE_PASS_VARIABLE_BOUND_ROWS);
      if (v == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (v < 0) return PASS_INFEASIBLE;
      if (v > PASS_UNCHANGED) {
        mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
        s.again = 1;
        s.dirty = 1;
        s.fresh = 1;
      }
      r = mippre_run_pass(c, MIPPRE_PASS_COEFFICIENTS);
    } else {
      r = mippre_run_pass(c, MIPPRE_PASS_BOUNDS, {.coefficients = 1});
    }
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r < 0) return mippre_negative_outcome(c, r);
    if (r != PASS_UNCHANGED) {
      if (s.coe_ran == 0) mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_ROWS);
      s.fresh = 1;
      s.again = 1;
      s.dirty = 1;
    }
    if (s.again == 1) {
      if (const PassResult e = announce(c, MIPPRE_PASS_COEFFICIENTS); e != kGoOn) return e;
    }
    s.last_phase = 12;
    if (s.again == 1) *c->changed = 1;
  }
  if ((s.row_changed || s.again != 0) && s.fresh == 0) {
    mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    s.fresh = 1;
  }
  return kGoOn;
}

// The GUB stage while it is switched on: "sgc", then "sg2", then "sg3",
// each only when the one before found nothing; behind a shut gate after a
// change the membership pass has something new to look at.
PassResult phase_gub_stage(MippreCall* c, bool open) {
  MippreSweepState& s = c->state;
  if (!open) {
    if (s.again != 0) *c->gub_stale = 1;
    return kGoOn;
  }
  if (!s.gub_on && !s.gub_toggled) return kGoOn;
  MipprePassId ran = MIPPRE_PASS_GUB_CONFLICT;
  PassResult r = mippre_run_pass(c, ran, {.classify = s.dirty});
  s.dirty = r != PASS_UNCHANGED ? 1 : 0;
  if (r == PASS_UNCHANGED) {
    ran = MIPPRE_PASS_GUB_MEMBERSHIP;
    r = mippre_run_pass(c, ran, {.stale = *c->gub_stale});
    s.dirty = 0;
    if (r == PASS_UNCHANGED) {
      ran = MIPPRE_PASS_GUB_SET_ROWS;
      r = mippre_run_pass(c, ran);
      if (r == PASS_UNCHANGED && s.sg3_idle == 0) {
        s.sg3_idle = 1;
        s.pro_reset = true;
      }
    }
    if (r == PASS_UNCHANGED) *c->gub_stale = 0;
  }
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r < 0) return PASS_INFEASIBLE;
  if (r > PASS_UNCHANGED) {
    s.again = 1;
    if (const PassResult e = announce(c, ran); e != kGoOn) return e;
    s.last_phase = 13;
    s.dirty = 1;
    mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    mippre_run_upkeep(c, MIPPRE_UPKEEP_TRANSPOSE_ROWS);
    *c->changed = 1;
  }
  return kGoOn;
}

// The row normalisation: the full one in a quiet sweep (its changes ask
// for another), the plain one after a change.
PassResult phase_normalize(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (s.again == 0 && (s.coe_on || (c->level & MIPPRE_LEVEL_ELIMINATION) != 0)) {
    const PassResult r = mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.divide = s.coe_on ? 1 : 0});
    if (r < 0) return PASS_INFEASIBLE;
    s.again = r;
    if (r != PASS_UNCHANGED) s.dirty = 1;
  }
  if (s.again == 1) {
    const PassResult r = mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.integral_only = 1});
    if (r < 0) return PASS_INFEASIBLE;
    if (r != PASS_UNCHANGED) s.dirty = 1;
  }
  return kGoOn;
}

// "eli" at its second site: once per productive sweep, with the variable
// upper bounds allowed once "sp3" has run in a run that leaves none to a
// second one.
PassResult phase_elimination_again(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (s.dup_stage != 1 || !(s.eli_at == -1 || s.aggressive || s.eli_at != s.change_sweeps))
    return kGoOn;
  if (!s.sp1_once) {
    const PassResult k = eli_row_pass(c);
    if (k != kGoOn) return k;
  }
  if (s.again != 0) return kGoOn;
  int32_t error = 0;
  const int32_t vub = (c->final_run && s.sp3_done) ? 1 : 0;
  const PassResult r =
      mippre_run_pass(c, MIPPRE_PASS_ELIMINATION, {.allow_vub_rows = vub, .error = &error});
  s.eli_at = s.change_sweeps;
  if (error != 0) return PASS_INFEASIBLE;
  if (r > PASS_AGAIN) return r;
  if (r != PASS_UNCHANGED) {
    ++s.eli_calls;
    *c->gub_stale = 1;
    note_elimination(s);
    s.again = r;
    if (const PassResult e = announce(c, MIPPRE_PASS_ELIMINATION); e != kGoOn) return e;
  }
  return kGoOn;
}

// "sp3": the variable-bound pass; its first run also moves the change
// count past the second elimination site.
PassResult phase_variable_bounds(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_VARIABLE_BOUNDS);
  if (s.sp3_done == 0) {
    if (s.last_phase == 10) s.last_phase = 14;
    if (s.change_sweeps == s.eli_at) ++s.change_sweeps;
    s.sp3_done = 1;
  }
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r < 0) return PASS_INFEASIBLE;
  if (r > PASS_UNCHANGED) {
    s.again = 1;
    s.dirty = 1;
    s.last_phase = 14;
    *c->gub_stale = 1;
    if (const PassResult e = announce(c, MIPPRE_PASS_VARIABLE_BOUNDS); e != kGoOn) return e;
  }
  return kGoOn;
}

// Integer columns of unit range shifted to start at 0, after a change.
PassResult phase_unit_ranges(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (!s.again && !s.row_changed) return kGoOn;
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_UNIT_RANGES);
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r != PASS_UNCHANGED) s.dirty = 1;
  return kGoOn;
}

// "pro" at its second site: the odd calls after the third that the first
// site passed over.
PassResult phase_probing_again(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (s.pro_stop != 0 || s.aggressive || s.pro_count <= 2 || s.pro_count % 2 != 1 ||
      (s.last_phase == 11 && !s.pro_reset) || s.stop_after_pro)
    return kGoOn;
  int32_t pro_rows = 0, pro_cols = 0;
  const PassResult r = run_probing(c, &pro_rows, &pro_cols);
  if (r != PASS_UNCHANGED) return r;
  if (s.again == 1) {
    *c->gub_stale = 1;
    const PassResult k = stop_idle_probing(c, pro_rows, pro_cols);
    if (k != kGoOn) return k;
  }
  s.last_phase = 11;
  return kGoOn;
}

// The GUB stage switched on at the first quiet sweep and off five sweeps
// later once "sg3" has found nothing.
PassResult phase_gub_switch(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (s.gub_start != 0 && s.sweep - s.gub_start >= 5) return kGoOn;
  if (s.gub_on == 0) {
    s.gub_start = s.sweep;
    s.gub_on = 1;
    s.gub_toggled = true;
  } else if (s.sweep - s.gub_start == 5 && s.gub_start != 0 && s.sg3_idle != 0) {
    s.gub_on = 0;
    s.gub_toggled = true;
  }
  return kGoOn;
}

// The sweep's end: the counts, the result, and one extra sweep for a
// slack candidate of the column pass.
PassResult phase_sweep_end(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (s.again || s.row_changed) ++s.change_sweeps;
  if (s.again || s.stop_after_pro) s.result = PASS_CHANGED;
  if (s.row_changed) s.result = PASS_CHANGED;
  if (s.again == 0) {
    if (s.extra_sweep == 0 && s.column_pass_hint != 0 && c->main_call == 1) {
      s.again = 1;
      s.extra_sweep = 1;
      s.force_bound_pass = true;
    } else if (!s.row_changed) {
      s.dup_stage = 1;
    }
  }
  ++s.sweep;
  if (s.row_changed) s.again = 1;
  return kGoOn;
}

// "spi" in a quiet sweep of the driver's first call.
PassResult phase_implied_integers(MippreCall* c, bool) {
  MippreSweepState& s = c->state;
  if (c->first_run != 1) return kGoOn;
  PassResult r = mippre_run_pass(c, MIPPRE_PASS_INTEGRAL_ROWS, {.scaling = 1});
  if (pass_ends(r)) return r;
  if (r == PASS_AGAIN) *c->changed = 1;
  const PassResult k = mippre_run_pass(c, MIPPRE_PASS_IMPLIED_INTEGERS);
  if (k == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  s.again = k;
  if (k != PASS_UNCHANGED) {
    s.dirty = 1;
    r = mippre_run_pass(c, MIPPRE_PASS_INTEGRAL_ROWS, {.scaling = 1});
    if (pass_ends(r)) return r;
    if (r == PASS_AGAIN) *c->changed = 1;
    if (const PassResult e = announce(c, MIPPRE_PASS_IMPLIED_INTEGERS); e != kGoOn) return e;
  }
  return kGoOn;
}

constexpr uint32_t kQuiet = MIPPRE_PHASE_QUIET;
constexpr uint32_t kUpkeep = MIPPRE_PHASE_UPKEEP;
constexpr uint32_t kCheck = MIPPRE_PHASE_CHECK_AFTER;

// One sweep, in this order.
constexpr MippreSweepPhase kSweepPhases[] = {
    {"sp1", MIPPRE_LEVEL_INT_ROWS, 0, phase_rows},
    {"spb", 0, 0, phase_bounds},
    {"spg", MIPPRE_LEVEL_GUB, kQuiet | kUpkeep, phase_gub_rows},
    {"spe", 0, kQuiet | kCheck, phase_equalities},
    {"row classes", 0, 0, phase_row_classes},
    {"spd", MIPPRE_LEVEL_DUPLICATES, kQuiet | kUpkeep, phase_doubletons},
    {"dcp", MIPPRE_LEVEL_DUPLICATES, kQuiet | kUpkeep, phase_duplicate_columns},
    {"drp", MIPPRE_LEVEL_DUPLICATES, kQuiet | kUpkeep, phase_duplicate_rows},
    {"sp4", MIPPRE_LEVEL_INT_ROWS, kQuiet | kUpkeep, phase_aggregation},
    {"eli", MIPPRE_LEVEL_ELIMINATION, kCheck, phase_elimination},
    {"pro", MIPPRE_LEVEL_PROBING, kQuiet, phase_probing},
    {"coe", MIPPRE_LEVEL_COEFFICIENTS, kQuiet | kUpkeep, phase_coefficients},
    {"sgc", MIPPRE_LEVEL_GUB, kQuiet | kUpkeep, phase_gub_stage},
    {"row normalisation", 0, 0, phase_normalize},
    {"eli", MIPPRE_LEVEL_ELIMINATION, kQuiet, phase_elimination_again},
    {"sp3", MIPPRE_LEVEL_INT_ROWS, kQuiet, phase_variable_bounds},
    {"unit ranges", MIPPRE_LEVEL_INT_ROWS, 0, phase_unit_ranges},
    {"pro", MIPPRE_LEVEL_PROBING, kQuiet, phase_probing_again},
    {"GUB switch", 0, kQuiet, phase_gub_switch},
    {"sweep end", 0, 0, phase_sweep_end},
    {"spi", MIPPRE_LEVEL_INT_ROWS, kQuiet, phase_implied_integers},
};

// One sweep: the call's phases in their order. kGoOn to go on with the next
// sweep, a result to return, or kEnded.
PassResult one_sweep(MippreCall* c) {
  const MippreSweepPhase* phases = c->phases != nullptr ? c->phases : kSweepPhases;
  const int32_t count = c->phases != nullptr ? c->nphases : mippre_sweep_phase_count();
  MippreSweepState& s = c->state;
  for (int32_t k = 0; k < count; ++k) {
    const MippreSweepPhase& p = phases[k];
    const bool open = (p.bit == 0 || (c->level & p.bit) != 0) &&
                      ((p.rules & MIPPRE_PHASE_QUIET) == 0 || s.again == 0);
    if (open || (p.rules & MIPPRE_PHASE_UPKEEP) != 0) {
      const PassResult r = p.run(c, open);
      if (r != kGoOn) return r;
    }
    if ((p.rules & MIPPRE_PHASE_CHECK_AFTER) != 0) {
      if (const PassResult a = mippre_run_upkeep(c, MIPPRE_UPKEEP_PROGRESS); a != kGoOn) return a;
    }
  }
  return kGoOn;
}

}  // namespace

PassResult mippre_run_pass(MippreCall* c, MipprePassId id, const MipprePassArgs& a) {
  // On the work clock a pass counts as one sweep over the model's entries.
  if (c->model != nullptr)
    timer_work_add_ns(50LL * (static_cast<int64_t>(c->model->numRows) + c->model->numCols +
                              c->model->nnz));
  return c->schedule[id].run(c, a);
}
PassResult mippre_run_upkeep(MippreCall* c, MipprePassId id, const MipprePassArgs& a) {
  return c->schedule[id].run(c, a);
}
PassResult mippre_report_pass(MippreCall* c, MipprePassId id) {
  return mippre_run_upkeep(c, MIPPRE_UPKEEP_REPORT, {.reported = id});
}

const MippreSweepPhase* mippre_sweep_phases() { return kSweepPhases; }
int32_t mippre_sweep_phase_count() {
  return static_cast<int32_t>(sizeof kSweepPhases / sizeof kSweepPhases[0]);
}

PassResult mippre_run_sweeps(MippreCall* c) {
  MippreSweepState& s = c->state;
  for (int32_t count = 0;; ++count) {
    // The sweep head: the end once a sweep changed nothing and the slow
    // stages stood still, and the GUB marks cleared when the GUB stage or
    // the set-row pass changed state.
    if (s.again == 0 && s.prev_dup_stage == 1 && s.gub_on == s.prev_gub_on &&
        s.sg3_idle == s.prev_sg3_idle && (s.sp3_done == s.prev_sp3_done || c->final_run == 0))
      return kEnded;
    if (count >= MIPPRE_MAX_SWEEPS) {
      if (c->print_level >= 1 && c->model != nullptr && c->model->logDispatch != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "\n MIP presolve: sweeps stopped after %d",
                      static_cast<int>(count));
        c->model->logDispatch(c->model, line, c->model->logData);
      }
      return kEnded;
    }
    s.prev_sp3_done = s.sp3_done;
    s.stop_after_pro = false;
    if (c->run_counter == 0) {
      if (s.sg3_idle != 0 && s.prev_sg3_idle == 0) {
        mippre_run_upkeep(c, MIPPRE_UPKEEP_CLEAR_GUB_MARKS, {.all_integers = 1});
      } else if (!s.gub_cleared && s.gub_on == 1 && s.prev_gub_on == 0) {
        s.gub_cleared = true;
        mippre_run_upkeep(c, MIPPRE_UPKEEP_CLEAR_GUB_MARKS);
      }
    }
    s.prev_sg3_idle = s.sg3_idle;
    s.prev_gub_on = s.gub_on;
    if (s.prev_dup_stage == 0 && s.dup_stage == 1) s.spg_base = s.spg_sweeps;
    s.prev_dup_stage = s.dup_stage;
    s.again = 0;
    s.row_changed = false;
    const PassResult r = one_sweep(c);
    if (r != kGoOn) return r;
  }
}
