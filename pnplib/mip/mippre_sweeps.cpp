// The sweeps of one pass-loop call: the reduction phases in their fixed
// order, each behind its gate, until a sweep changes nothing and the slow
// stages (duplicates, GUB stage, the integer-row step) have settled.
#include <cstdio>

#include "clib/base/model.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"

namespace {

constexpr int kEnded = MIPPRE_SWEEPS_ENDED;

// Both refreshes of the row classes; nonzero (to return) when the
// classification proved the model infeasible or the integrality step ended
// the call.
int refresh(MippreCall* c, bool full) {
  const MippreSchedule* f = c->schedule;
  MippreSweepState& s = c->state;
  f->compact_columns(c);
  f->transpose_rows(c);
  const int k = f->classify_rows(c);
  if (k < 0) return k;
  if (full) {
    f->classify_columns(c);
    const int r = f->integralize_rows(c, s.integer_rows ? 1 : 0);
    if (s.integer_rows) {
      if (r > PASS_AGAIN || r < 0) return r;
      if (r == 2) *c->changed = 1;
    }
  }
  s.dirty = 0;
  s.fresh = 1;
  return 0;
}

// The probing step's common part (its first three steps): 0, or a result
// to return.
int run_probing(MippreCall* c, int32_t* ncons, int32_t* nvars) {
  MippreSweepState& s = c->state;
  s.pro_changes = 0;
  s.pro_at = s.change_sweeps;
  *ncons = c->stats->rows;
  *nvars = c->stats->cols;
  s.pro_reset = false;
  int value = 0;
  if (s.sg3_idle > 0) value = (c->flag_a != 0 && s.sp3_done != 0) ? 2 : 1;
  const int r = c->schedule->probing(c, value);
  if (s.pro_changes > 0) *c->changed = s.pro_changes;
  if (s.sg3_idle != 0 && s.again == 1) ++s.sg3_idle;
  return r;
}

// Probing that keeps finding nothing to remove stops the repetition.
int stop_idle_probing(MippreCall* c, int32_t ncons, int32_t nvars) {
  MippreSweepState& s = c->state;
  if (s.again == 1 && c->flag_b == 1 && c->stats->rows == ncons && c->stats->cols == nvars &&
      s.pro_count > 9 && !s.aggressive) {
    s.again = 0;
    s.stop_after_pro = true;
    const bool was_fresh = s.fresh != 0;
    if (!was_fresh) {
      c->schedule->compact_columns(c);
      c->schedule->transpose_rows(c);
    }
    if (s.dirty == 1 || !was_fresh) {
      const int k = c->schedule->classify_rows(c);
      if (k < 0) return k;
    }
    s.dirty = 0;
    s.fresh = 1;
  }
  return 0;
}

// The "sp1" start of an elimination site: 0, or a result to return.
int eli_row_pass(MippreCall* c) {
  MippreSweepState& s = c->state;
  s.sp1_once = true;
  const int r = c->schedule->row_pass(c, 1);
  if (r < 0) return mippre_row_outcome(r);
  if (r > PASS_AGAIN) return PASS_OUT_OF_MEMORY;
  if (r > 0) {
    const int a = c->schedule->report(c, "sp1", 2);
    if (a != 0) {
      s.stop_code = a;
      return kEnded;
    }
    s.again = 1;
    s.dirty = 1;
    s.fresh = 0;
  }
  return 0;
}

// One sweep from step 2 on: 0 to go on with the next sweep, a result to
// return, or kEnded.
int one_sweep(MippreCall* c) {
  const MippreSchedule* f = c->schedule;
  MippreSweepState& s = c->state;
  const int32_t level = c->level;
  // A phase report whose answer ends the sweeps.
#define REPORT(name, code)                \
  do {                                    \
    const int a_ = f->report(c, name, code); \
    if (a_ != 0) {                        \
      s.stop_code = a_;                   \
      return kEnded;                      \
    }                                     \
  } while (0)
#define CHECK()                           \
  do {                                    \
    const int p_ = f->progress(c);        \
    if (p_ != 0) return p_;               \
  } while (0)

  // 2: rows and column singletons.
  if (s.integer_rows) {
    int rr = f->row_pass(c, s.sp1_once ? 1 : 0);
    if (rr < 0) return mippre_row_outcome(rr);
    while (true) {
      if (rr == PASS_CHANGED) s.row_changed = true;
      if (rr == PASS_AGAIN) s.row_changed = true, s.again = 1;
      if (rr == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      const int cr = f->column_pass(c);
      if (cr < 0) return mippre_negative_outcome(c, cr);
      if (cr == PASS_CHANGED) s.row_changed = true;
      if (cr == PASS_AGAIN) s.row_changed = true, s.again = 1;
      if (cr == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (rr != PASS_AGAIN && cr != PASS_AGAIN) break;
      rr = f->row_pass(c, s.sp1_once ? 1 : 0);
      if (rr < 0) return mippre_row_outcome(rr);
    }
    if (s.again == 1) {
      s.again = 0;
      s.fresh = 0;
      s.result = 1;
    }
    if (s.row_changed) {
      s.dirty = 1;
      s.last_phase = 1;
      const int nr = f->normalize_rows(c, 1, 0);
      if (nr < 0) return -1;
      if (nr > 0) s.dirty = 1;
      REPORT("sp1", 2);
    }
  }
  // 3: the bound slot.
  int res = 0;
  if (s.last_phase != 2) {
    if (s.bound_calls == 0 || s.bound_calls % 10 == 0 || s.force_bound_pass) {
      res = f->propagate_bounds(c, 0, 0);
      s.force_bound_pass = false;
    } else {
      res = f->implied_bound_step(c);
      s.relaxed = 0;
    }
  }
  ++s.bound_calls;
  CHECK();
  // 5-7: "spb" or "spk".
  const char* name = "spb";
  if (res == 0 && s.again == 0) {
    res = f->single_knapsack(c);
    name = "spk";
  }
  if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (res < 0) return mippre_negative_outcome(c, res);
  if (res > 0) {
    if (f->normalize_rows(c, 1, 0) < 0) return -1;
    s.dirty = 1;
    s.again = 1;
    REPORT(name, 2);
    s.last_phase = 2;
  } else if (s.again == 0 && (level & MIPPRE_LEVEL_GUB) != 0) {
    if (s.row_changed) f->compact_columns(c);
    const int32_t ncons = c->stats->rows, nvars = c->stats->cols;
    const int32_t d = s.spg_sweeps - s.spg_base;
    int limit;
    if ((d < 1 && s.dup_stage == 1) || s.aggressive) limit = -1;
    else if (d < 2) limit = 10000;
    else if (s.spg_sweeps < 10 || d < 5) limit = 100;
    else limit = 10;
    const int g = f->detect_gub_rows(c, (s.result || s.row_changed || s.dirty) ? 1 : 0, limit);
    if (g == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (g < 0) return -1;
    s.dirty = 0;
    if (g > 0) {
      s.again = 1;
      const bool small = ncons - c->stats->rows < 100 && nvars - c->stats->cols < 100;
      if (small && s.gub_hint == 0) ++s.spg_sweeps;
      REPORT("spg", 0x80);
      if (s.spg_sweeps > 5 && !s.aggressive && nvars - c->stats->cols < 100) {
        s.again = 0;
        s.row_changed = true;
      }
      s.dirty = 1;
      if (g == 2) {
        f->compact_rows(c);
        *c->changed = 1;
      }
      s.last_phase = 3;
    }
  } else if (s.row_changed && s.again == 0 && s.fresh == 1) {
    f->compact_columns(c);
  } else if (s.again == 1) {
    s.fresh = 0;
  }
  // 8: "spe".
  if (s.again == 0) {
    int e = f->integer_equalities(c, 1);
    if (e == 0) e = f->integer_equalities(c, -1);
    if (e == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (e < 0) return -1;
    if (e > 0) {
      s.again = 1;
      REPORT("spe", 2);
      s.dirty = 1;
      s.fresh = 0;
      s.last_phase = 4;
    }
  }
  CHECK();
  // 10: full refresh.
  if (s.dirty == 1 || s.fresh == 0) {
    const int k = refresh(c, true);
    if (k != 0) return k;
  }
  // 11: "spd".
  s.stop_code = 0;
  if ((level & MIPPRE_LEVEL_DUPLICATES) == 0 || s.again == 1 || s.last_phase == 5) {
    if (s.dirty) {
      const int k = refresh(c, false);
      if (k != 0) return k;
    }
  } else {
    int stage = 0;
    while (true) {
      const int d = f->doubleton_rows(c, s.extra_sweep);
      if (d != 1) {
        if (d != 0) stage = d;
        break;
      }
      stage = 1;
      if (!s.integer_rows) break;
      const int rr = f->row_pass(c, s.sp1_once ? 1 : 0);
      ++s.row_pass_runs;
      if (rr == PASS_CHANGED || rr == PASS_AGAIN) continue;
      if (rr != 0) stage = rr < 0 ? mippre_row_outcome(rr) : rr;
      break;
    }
    if (stage == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (stage < 0) return stage;
    if (stage > 0) {
      s.dirty = 1;
      s.again = 1;
      s.last_phase = 5;
      REPORT("spd", 0x20);
    }
    if (s.dirty == 1 || s.fresh == 0) {
      const int k = refresh(c, false);
      if (k != 0) return k;
      if (s.row_pass_runs > 10 && s.eli_calls > 10 && c->first_run == 1) return kEnded;
    }
  }
  // 12, 13: "dcp".
  if ((level & MIPPRE_LEVEL_DUPLICATES) == 0) s.dup_stage = 1;
  if (s.again == 0 && (level & MIPPRE_LEVEL_DUPLICATES) != 0 && s.last_phase != 6 &&
      s.last_phase != 7 && s.last_phase != 8 && (s.dcp_idle < 3 || s.aggressive)) {
    const int r = f->duplicate_columns(c, s.dcp_idle);
    s.dup_stage = 1;
    if (r < 0) return r;
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r == 0) {
      ++s.dcp_idle;
    } else {
      s.last_phase = 6;
      s.again = 1;
      s.dirty = 1;
      f->compact_columns(c);
      REPORT("dcp", 0x20);
    }
  }
  // 14: "drp".
  s.drp_changed = false;
  if (s.again == 0 && (level & MIPPRE_LEVEL_DUPLICATES) != 0 && s.dup_stage == 1 &&
      s.last_phase != 7 && (s.drp_idle < 3 || s.aggressive)) {
    const int r = f->duplicate_rows(c);
    if (r < 0) return -1;
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r == 0) {
      ++s.drp_idle;
    } else {
      s.last_phase = 7;
      s.again = 1;
      s.dirty = 1;
      s.drp_changed = true;
      REPORT("drp", 0x20);
    }
  }
  // 15: "sp4".
  if (s.again == 0) {
    if (s.integer_rows && !s.sp4_done && s.last_phase != 9) {
      const int r = f->sp4_pass(c);
      if (r < 0) return -1;
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r != 0) {
        s.last_phase = 9;
        s.sp4_done = true;
        s.again = 1;
        s.dirty = 1;
        s.fresh = 0;
        REPORT("sp4", 2);
      }
    }
  } else {
    s.sp4_done = false;
  }
  // 16: elimination, first site.
  const int32_t nint = c->stats->int_cols;
  if ((s.again == 0 || s.drp_changed) && s.dup_stage == 1 && nint > 0 && s.eli_calls < 5 &&
      (level & MIPPRE_LEVEL_ELIMINATION) != 0 &&
      (s.pro_at == -1 || s.change_sweeps != s.pro_at || s.aggressive || !s.sp1_once)) {
    if (!s.sp1_once) {
      const int k = eli_row_pass(c);
      if (k != 0) return k;
    }
    if (s.again == 0) {
      int32_t error = 0;
      const int r = f->eliminate(c, 1, 1, &error);
      if (error != 0) return -1;
      ++s.eli_calls;
      if (r != 0) {
        s.dirty = 1;
        s.fresh = 1;
        s.last_phase = 10;
        if (s.dcp_idle != 0) s.dcp_idle = 1;
        if (s.drp_idle != 0) s.drp_idle = 1;
        if (r > PASS_AGAIN) return r;
        s.again = r;
        REPORT("eli", 16);
      }
    }
  }
  CHECK();
  // 18: probing, first site.
  int32_t pro_rows = 0, pro_cols = 0;
  const bool pro_gate =
      (s.pro_at == -1 || s.change_sweeps != s.pro_at || s.pro_reset) &&
      (s.aggressive || s.pro_count < 3 || s.pro_count % 2 == 0);
  if (s.again == 0 && s.pro_stop == 0 && (level & MIPPRE_LEVEL_PROBING) != 0 &&
      (pro_gate || s.aggressive)) {
    const int r = run_probing(c, &pro_rows, &pro_cols);
    if (r != 0) return r;
    const int k = stop_idle_probing(c, pro_rows, pro_cols);
    if (k != 0) return k;
    if (s.again == 1) s.last_phase = 11;
  }
  // 19: the coefficient stage.
  s.stop_code = 0;
  if (s.again == 0 && s.coe_on && (s.spg_sweeps < 10 || !s.row_changed)) {
    s.coe_ran = 0;
    int r = 0;
    if (s.relaxed == 0) {
      const int v = f->variable_bound_rows(c);
      if (v == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (v < 0) return -1;
      if (v > 0) {
        f->compact_columns(c);
        s.again = 1;
        s.dirty = 1;
        s.fresh = 1;
      }
      r = f->coefficient_tightening(c);
    } else {
      r = f->propagate_bounds(c, 1, 0);
    }
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r < 0) return mippre_negative_outcome(c, r);
    if (r != 0) {
      if (s.coe_ran == 0) f->compact_rows(c);
      s.fresh = 1;
      s.again = 1;
      s.dirty = 1;
    }
    if (s.again == 1) REPORT("coe", 8);
    s.last_phase = 12;
    if (s.again == 1) *c->changed = 1;
  }
  if ((s.row_changed || s.again != 0) && s.fresh == 0) {
    f->compact_columns(c);
    s.fresh = 1;
  }
  // 20: the GUB stage.
  if (s.again == 0) {
    if ((s.gub_on || s.gub_toggled) && (level & MIPPRE_LEVEL_GUB) != 0) {
      int r = f->gub_conflict(c, s.dirty);
      s.dirty = r != 0 ? 1 : 0;
      const char* gname = "sgc";
      if (r == 0) {
        r = f->gub_membership(c, *c->gub_stale);
        s.dirty = 0;
        if (r == 0) {
          r = f->gub_set_rows(c);
          gname = "sg3";
          if (r == 0 && s.sg3_idle == 0) {
            s.sg3_idle = 1;
            s.pro_reset = true;
          }
        } else {
          gname = "sg2";
        }
        if (r == 0) *c->gub_stale = 0;
      }
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r < 0) return -1;
      if (r > 0) {
        s.again = 1;
        REPORT(gname, 0x80);
        s.last_phase = 13;
        s.dirty = 1;
        f->compact_columns(c);
        f->transpose_rows(c);
        *c->changed = 1;
      }
    }
  } else {
    *c->gub_stale = 1;
  }
  // 21: row normalisation.
  if (s.again == 0 && (s.coe_on || (level & MIPPRE_LEVEL_ELIMINATION) != 0)) {
    const int r = f->normalize_rows(c, 0, s.coe_on ? 1 : 0);
    if (r < 0) return -1;
    s.again = r;
    if (r != 0) s.dirty = 1;
  }
  if (s.again == 1) {
    const int r = f->normalize_rows(c, 1, 0);
    if (r < 0) return -1;
    if (r != 0) s.dirty = 1;
  }
  // 22: elimination, second site.
  if (s.again == 0 && (level & MIPPRE_LEVEL_ELIMINATION) != 0 && s.dup_stage == 1 &&
      (s.eli_at == -1 || s.aggressive || s.eli_at != s.change_sweeps)) {
    if (!s.sp1_once) {
      const int k = eli_row_pass(c);
      if (k != 0) return k;
    }
    if (s.again == 0) {
      int32_t error = 0;
      const int r = f->eliminate(c, (c->flag_a && s.sp3_done) ? 1 : 0, 0, &error);
      s.eli_at = s.change_sweeps;
      if (error != 0) return -1;
      if (r > PASS_AGAIN) return r;
      if (r != 0) {
        ++s.eli_calls;
        *c->gub_stale = 1;
        s.dirty = 1;
        s.fresh = 1;
        s.last_phase = 10;
        if (s.dcp_idle != 0) s.dcp_idle = 1;
        if (s.drp_idle != 0) s.drp_idle = 1;
        s.again = r;
        REPORT("eli", 16);
      }
    }
  }
  // 23: "sp3".
  if (s.again == 0 && s.integer_rows) {
    const int r = f->sp3_step(c);
    if (s.sp3_done == 0) {
      if (s.last_phase == 10) s.last_phase = 14;
      if (s.change_sweeps == s.eli_at) ++s.change_sweeps;
      s.sp3_done = 1;
    }
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r < 0) return -1;
    if (r > 0) {
      s.again = 1;
      s.dirty = 1;
      s.last_phase = 14;
      *c->gub_stale = 1;
      REPORT("sp3", 256);
    }
  }
  // 24: unit-range columns.
  if ((s.again || s.row_changed) && s.integer_rows) {
    const int r = f->shift_unit_range(c);
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r != 0) s.dirty = 1;
  }
  // 25: probing, second site.
  if (s.again == 0 && s.pro_stop == 0 && (level & MIPPRE_LEVEL_PROBING) != 0 && !s.aggressive &&
      s.pro_count > 2 && s.pro_count % 2 == 1 && (s.last_phase != 11 || s.pro_reset) &&
      !s.stop_after_pro) {
    const int r = run_probing(c, &pro_rows, &pro_cols);
    if (r != 0) return r;
    if (s.again == 1) {
      *c->gub_stale = 1;
      const int k = stop_idle_probing(c, pro_rows, pro_cols);
      if (k != 0) return k;
    }
    s.last_phase = 11;
  }
  // 26: the GUB stage switch.
  if (s.again == 0 && (s.gub_start == 0 || s.sweep - s.gub_start < 5)) {
    if (s.gub_on == 0) {
      s.gub_start = s.sweep;
      s.gub_on = 1;
      s.gub_toggled = true;
    } else if (s.sweep - s.gub_start == 5 && s.gub_start != 0 && s.sg3_idle != 0) {
      s.gub_on = 0;
      s.gub_toggled = true;
    }
  }
  // 27-29.
  if (s.again || s.row_changed) ++s.change_sweeps;
  if (s.again || s.stop_after_pro) s.result = 1;
  if (s.row_changed) s.result = 1;
  if (s.again == 0) {
    if (s.extra_sweep == 0 && s.column_pass_hint != 0 && c->flag_c == 1) {
      s.again = 1;
      s.extra_sweep = 1;
      s.force_bound_pass = true;
    } else if (!s.row_changed) {
      s.dup_stage = 1;
    }
  }
  ++s.sweep;
  if (s.row_changed) s.again = 1;
  // 30: in-sweep "spi".
  if (s.again == 0 && c->first_run == 1 && s.integer_rows) {
    int r = f->integralize_rows(c, 1);
    if (r > PASS_AGAIN || r < 0) return r;
    if (r == 2) *c->changed = 1;
    const int k = f->implied_integers(c);
    if (k == 3) return PASS_OUT_OF_MEMORY;
    s.again = k;
    if (k != 0) {
      s.dirty = 1;
      r = f->integralize_rows(c, 1);
      if (r > PASS_AGAIN || r < 0) return r;
      if (r == 2) *c->changed = 1;
      REPORT("spi", 2);
    }
  }
  return 0;
#undef REPORT
#undef CHECK
}

}  // namespace

int mippre_run_sweeps(MippreCall* c) {
  MippreSweepState& s = c->state;
  for (int32_t count = 0;; ++count) {
    // 1: the sweep head.
    if (s.again == 0 && s.prev_dup_stage == 1 && s.gub_on == s.prev_gub_on &&
        s.sg3_idle == s.prev_sg3_idle && (s.sp3_done == s.prev_sp3_done || c->flag_a == 0))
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
        c->schedule->clear_gub_marks(c, 1);
      } else if (!s.gub_cleared && s.gub_on == 1 && s.prev_gub_on == 0) {
        s.gub_cleared = true;
        c->schedule->clear_gub_marks(c, 0);
      }
    }
    s.prev_sg3_idle = s.sg3_idle;
    s.prev_gub_on = s.gub_on;
    if (s.prev_dup_stage == 0 && s.dup_stage == 1) s.spg_base = s.spg_sweeps;
    s.prev_dup_stage = s.dup_stage;
    s.again = 0;
    s.row_changed = false;
    const int r = one_sweep(c);
    if (r != 0) return r;
  }
}
