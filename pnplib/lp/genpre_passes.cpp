// The LP presolve's pass loop: free rows once, then cycles of reduction
// passes until a cycle changes nothing, then a last row sweep. The level bits
// decide which passes run.
#include <algorithm>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

thread_local GenprePassHook g_passHook = nullptr;

void refresh_matrices(LpPresolveWork* w) {
  mippresl_compact_columns(w->lp, w->col_nrows, 1);
  lmatrix_transpose(w->lp->row_matrix, w->lp->col_matrix);
}

}  // namespace

void genpre_set_pass_hook(GenprePassHook hook) { g_passHook = hook; }

void genpre_after_pass(const LpPresolveWork* work, const char* label) {
  if (g_passHook != nullptr) g_passHook(work, label);
}

int genpre_run_passes(LpPresolveWork* w, PresolveRecord* record, PassEnv* env, int32_t fill,
                      int32_t* reducedAny) {
  BbLpData* lp = w->lp;
  const int32_t level = w->level;
  int32_t fillLimit = fill;
  if ((lp->qc_nnz > 0 || lp->cone_members > 0) && fill > 100) fillLimit = std::max(100, fill / 10);
  int result = 0;
  refresh_matrices(w);
  bool removedFree = false;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_sense[i] != BB_SENSE_FREE || (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
      continue;
    if (genpre_remove_row(i, w, record, env->counts, 1) == 0) return PASS_OUT_OF_MEMORY;
    removedFree = true;
  }
  if (removedFree) {
    refresh_matrices(w);
    result = 1;
  }
  genpre_after_pass(w, "free rows");
  bool matricesFresh = true, eliStarted = false;
  int32_t drpCalls = 0, eliMode = 1, stopCode = 0;
  for (;;) {
    int32_t cycleReduced = 0, singletonReduced = 0;
    if (level & PRELEVEL_SINGLETONS) {
      const int r = genpre_singleton_passes(w, record, env, &singletonReduced, &stopCode,
                                            eliStarted ? 1 : 0, 0);
      if (r > 2 || r < 0) return r;
      if (stopCode != 0) return stopCode;
    }
    if (!matricesFresh) {
      refresh_matrices(w);
      matricesFresh = true;
    }
    bool endCycle = false;
    if (level & PRELEVEL_DUAL_BOUNDS) {
      const int r = genpre_dual_bounds(w, record, env);
      if (r < 0 || r == PASS_OUT_OF_MEMORY) return r;
      if (r != 0) {
        cycleReduced = 1;
        const int s = genpre_pass_log(env, "sdb", PRELEVEL_DUAL_BOUNDS, env->timeLimit);
        if (s != 0) return s;
        matricesFresh = false;
        endCycle = true;
      }
    }
    if (!endCycle && (level & PRELEVEL_DUP_ROWS) && drpCalls <= 2) {
      const int r = genpre_find_duplicate_rows(w, record, env);
      ++drpCalls;
      if (r < 0) return -1;
      if (r == PASS_OUT_OF_MEMORY) return r;
      if (r != 0) {
        cycleReduced = 1;
        const int s = genpre_pass_log(env, "drp", PRELEVEL_DUP_ROWS, env->timeLimit);
        if (s != 0) return s;
      }
    }
    if (!endCycle && (level & PRELEVEL_DUP_COLUMNS)) {
      const int r = genpre_find_duplicate_columns(w, record, env);
      if (r < 0 || r == PASS_OUT_OF_MEMORY) return r;
      if (r != 0) {
        cycleReduced = 1;
        mippresl_compact_columns(lp, w->col_nrows, 1);
        const int s = genpre_pass_log(env, "dcp", PRELEVEL_DUP_COLUMNS, env->timeLimit);
        if (s != 0) return s;
      }
    }
    if (cycleReduced) endCycle = true;
    if (!endCycle && (level & PRELEVEL_ELIMINATE)) {
      if (!eliStarted) {
        eliStarted = true;
        if (level & PRELEVEL_SINGLETONS) {
          const int r = genpre_singleton_passes(w, record, env, &cycleReduced, &stopCode, 1, 1);
          if (r > 2 || r < 0) return r;
          if (stopCode != 0) return stopCode;
          if (cycleReduced) endCycle = true;
        }
      }
      if (!endCycle) {
        int32_t error = 0;
        int r = eliminateColumns(w, record, env, eliMode, fillLimit, &error);
        if (error != 0) return -1;
        if (r == 0 && eliMode == 1) {
          eliMode = 0;
          r = eliminateColumns(w, record, env, eliMode, fillLimit, &error);
          if (error != 0) return -1;
        }
        if (r < 0) return -1;
        if (r == PASS_OUT_OF_MEMORY) return r;
        if (r != 0) {
          cycleReduced = 1;
          const int s = genpre_pass_log(env, "eli", PRELEVEL_ELIMINATE, env->timeLimit);
          if (s != 0) return s;
        }
      }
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
