// The LP presolve's pass loop: free rows once, then cycles until a cycle
// changes nothing, then a last row sweep. A cycle opens with the row and
// column sweeps and walks the reduction passes of kLpPasses in table order;
// the level bits decide which passes run.
#include <algorithm>

#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

thread_local GenprePassHook g_passHook = nullptr;

// Whether every column lists its rows in ascending order, none of them a
// marked (negative) index: the column-wise matrix rebuilt from a row-wise
// copy made of it would then hold the same arrays.
bool columns_in_row_order(const LMatrix* cm) {
  for (int32_t j = 0; j < cm->nvec; ++j) {
    int32_t last = 0;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      if (cm->index[e] < last) return false;
      last = cm->index[e];
    }
  }
  return true;
}

// What the reduction passes of the loop share across its cycles.
struct LpPassCycle {
  LpPresolveWork* w;
  PresolveRecord* record;
  PassEnv* env;
  int32_t fillLimit;
  bool matricesFresh = true;
  bool eliStarted = false;
  int32_t drpCalls = 0;
  int32_t eliMode = 1;
  int32_t stopCode = 0;
  int code = 0;  // what the loop returns after kStop
};

// What one pass did: nothing; reduced the copy (the log gets the pass's
// line); reduced it in a preparatory step of its own (no line); or stopped
// the loop with c.code.
enum class LpPassResult { kNothing, kReduced, kReducedUnlogged, kStop };

LpPassResult stop(LpPassCycle& c, int code) {
  c.code = code;
  return LpPassResult::kStop;
}

LpPassResult run_dual_bounds(LpPassCycle& c) {
  const int r = genpre_dual_bounds(c.w, c.record, c.env);
  if (r < 0 || r == PASS_OUT_OF_MEMORY) return stop(c, r);
  if (r == 0) return LpPassResult::kNothing;
  c.matricesFresh = false;
  return LpPassResult::kReduced;
}

// The duplicate-row search runs in three cycles at most.
LpPassResult run_duplicate_rows(LpPassCycle& c) {
  if (c.drpCalls > 2) return LpPassResult::kNothing;
  const int r = genpre_find_duplicate_rows(c.w, c.record, c.env);
  ++c.drpCalls;
  if (r < 0) return stop(c, -1);
  if (r == PASS_OUT_OF_MEMORY) return stop(c, r);
  return r != 0 ? LpPassResult::kReduced : LpPassResult::kNothing;
}

LpPassResult run_duplicate_columns(LpPassCycle& c) {
  const int r = genpre_find_duplicate_columns(c.w, c.record, c.env);
  if (r < 0 || r == PASS_OUT_OF_MEMORY) return stop(c, r);
  if (r == 0) return LpPassResult::kNothing;
  mippresl_compact_columns(c.w->lp, c.w->col_nrows, 1);
  return LpPassResult::kReduced;
}

// The first elimination call runs the row sweeps once more with doubletons
// allowed; what they reduce ends the cycle before anything is eliminated.
// Elimination tries its first mode, then its second when the first finds
// nothing, and stays in the second from then on.
LpPassResult run_elimination(LpPassCycle& c) {
  if (!c.eliStarted) {
    c.eliStarted = true;
    if (c.w->level & PRELEVEL_SINGLETONS) {
      int32_t changed = 0;
      const int r = genpre_singleton_passes(c.w, c.record, c.env, &changed, &c.stopCode, 1, 1);
      if (r > 2 || r < 0) return stop(c, r);
      if (c.stopCode != 0) return stop(c, c.stopCode);
      if (changed) return LpPassResult::kReducedUnlogged;
    }
  }
  int32_t error = 0;
  int r = eliminateColumns(c.w, c.record, c.env, c.eliMode, c.fillLimit, &error);
  if (error != 0) return stop(c, -1);
  if (r == 0 && c.eliMode == 1) {
    c.eliMode = 0;
    r = eliminateColumns(c.w, c.record, c.env, c.eliMode, c.fillLimit, &error);
    if (error != 0) return stop(c, -1);
  }
  if (r < 0) return stop(c, -1);
  if (r == PASS_OUT_OF_MEMORY) return stop(c, r);
  return r != 0 ? LpPassResult::kReduced : LpPassResult::kNothing;
}

// The reduction passes of one cycle, run in this order when their level bit
// is set: name (the log's label), level bit, whether a reduction ends the
// cycle at once, whether the pass waits for a cycle in which no earlier pass
// reduced anything, and the pass.
struct LpPass {
  const char* name;
  int32_t bit;
  bool endsCycle;
  bool needsQuietCycle;
  LpPassResult (*run)(LpPassCycle& c);
};
constexpr LpPass kLpPasses[] = {
    {"sdb", PRELEVEL_DUAL_BOUNDS, true, false, run_dual_bounds},
    {"drp", PRELEVEL_DUP_ROWS, false, false, run_duplicate_rows},
    {"dcp", PRELEVEL_DUP_COLUMNS, false, false, run_duplicate_columns},
    {"eli", PRELEVEL_ELIMINATE, false, true, run_elimination},
};

}  // namespace

void genpre_set_pass_hook(GenprePassHook hook) { g_passHook = hook; }

void genpre_after_pass(const LpPresolveWork* work, const char* label) {
  if (g_passHook != nullptr) g_passHook(work, label);
}

void genpre_refresh_matrices(LpPresolveWork* w) {
  BbLpData* lp = w->lp;
  mippresl_compact_columns(lp, w->col_nrows, 0);
  if (lp->row_matrix == nullptr) return;
  // The columns come back from the rows in row order; columns already in
  // that order after the compaction need no second rebuild.
  if (lmatrix_transpose(lp->col_matrix, lp->row_matrix) == QVERR_OK &&
      columns_in_row_order(lp->col_matrix))
    return;
  lmatrix_transpose(lp->row_matrix, lp->col_matrix);
}

int genpre_run_passes(LpPresolveWork* w, PresolveRecord* record, PassEnv* env, int32_t fill,
                      int32_t* reducedAny) {
  BbLpData* lp = w->lp;
  const int32_t level = w->level;
  int32_t fillLimit = fill;
  if ((lp->qc_nnz > 0 || lp->cone_members > 0) && fill > 100) fillLimit = std::max(100, fill / 10);
  int result = 0;
  genpre_refresh_matrices(w);
  bool removedFree = false;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_sense[i] != BB_SENSE_FREE || (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
      continue;
    if (genpre_remove_row(i, w, record, env->counts, 1) == 0) return PASS_OUT_OF_MEMORY;
    removedFree = true;
  }
  if (removedFree) {
    genpre_refresh_matrices(w);
    result = 1;
  }
  genpre_after_pass(w, "free rows");
  LpPassCycle c{w, record, env, fillLimit};
  for (;;) {
    int32_t cycleReduced = 0, singletonReduced = 0;
    if (level & PRELEVEL_SINGLETONS) {
      const int r = genpre_singleton_passes(w, record, env, &singletonReduced, &c.stopCode,
                                            c.eliStarted ? 1 : 0, 0);
      if (r > 2 || r < 0) return r;
      if (c.stopCode != 0) return c.stopCode;
    }
    if (!c.matricesFresh) {
      genpre_refresh_matrices(w);
      c.matricesFresh = true;
    }
    for (const LpPass& p : kLpPasses) {
      if ((level & p.bit) == 0 || (p.needsQuietCycle && cycleReduced)) continue;
      const LpPassResult res = p.run(c);
      if (res == LpPassResult::kStop) return c.code;
      if (res == LpPassResult::kNothing) continue;
      cycleReduced = 1;
      if (res == LpPassResult::kReduced) {
        const int s = genpre_pass_log(env, p.name, p.bit, env->timeLimit);
        if (s != 0) return s;
      }
      if (p.endsCycle) break;
    }
    if (cycleReduced) {
      *reducedAny = 1;
      result = 1;
      continue;
    }
    if (singletonReduced) {
      *reducedAny = 1;
      result = 1;
    }
    break;
  }
  const int r = genpre_reduce_rows(w, record, env, 1, 1, 0);
  genpre_after_pass(w, "last rows");
  if (r == PASS_OUT_OF_MEMORY) return r;
  if (r > 0) {
    *reducedAny = 1;
    result = 1;
    const int s = genpre_pass_log(env, "sp1", PRELEVEL_SINGLETONS, env->timeLimit);
    if (s != 0) return s;
  }
  return result;
}
