// The LP presolve entry: copies the model's linear part, runs explicit slack
// columns, the pass loop and the slack fold-back on the copy, and builds the
// reduced child model. Every allocation of the call is released before it
// returns; only the record, the child and the model's progress fields
// outlive it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "quorv.h"

namespace {

// Everything one presolve call allocates; the destructor releases it on every
// way out.
struct PresolveBuffers {
  BbLpData lp{};
  // True only after bblpdata_build succeeds, so the destructor never calls bblpdata_free on a copy
  // that was not completed.
  bool lpBuilt = false;
  double* bounds = nullptr;   // lower, then upper: 2(n + k)
  double* rhsCost = nullptr;  // m right-hand sides, then n + k costs
  int32_t* ints = nullptr;    // col_nrows, row_slack_col, slack_col_row
  int32_t* basis = nullptr;   // n + k column statuses, then m row statuses
  double* point = nullptr;
  int32_t* list = nullptr;
  int32_t* nlRows = nullptr;  // the record's nonlinear-column counts per row, then its scratch list
  // Set just before the nonlinear counts are allocated. It stays null for a model without
  // nonlinear nonzeros, and the destructor then leaves the record's count pointers alone.
  PresolveRecord* record = nullptr;
  QuadTermList terms{};       // extra objective terms of the quadratic singleton substitution

  ~PresolveBuffers() {
    // The record lends the nonlinear counts for the presolve alone.
    if (record != nullptr && nlRows != nullptr) {
      record->nl_row_counts = nullptr;
      record->nl_row_list = nullptr;
    }
    mem_release(&nlRows);
    mem_release(&bounds);
    mem_release(&rhsCost);
    mem_release(&ints);
    mem_release(&basis);
    mem_release(&point);
    mem_release(&list);
    genpre_free_quad_terms(&terms);
    if (lpBuilt) bblpdata_free(&lp);
  }
};

// Start value of change_flags for each presolve on this thread. It keeps its value from one call
// to the next until it is set again.
thread_local int32_t g_initialChangeFlags = 0;

// The callback takes writable text, so it gets a private copy. The caller must know that
// logDispatch is set; presolve ensures this by zeroing its print level when there is no callback.
void log_text(QuorvModel* m, const char* text) {
  std::string line(text);
  m->logDispatch(m, line.data(), m->logData);
}

// Marks the model's presolve progress fields inactive on every way out.
struct ProgressGuard {
  QuorvModel* m;
  ~ProgressGuard() { m->presolveRunning = 0; }
};

// Translates the two stop codes only. Any other code, PASS_OUT_OF_MEMORY included, comes back as
// QVERR_OK, so callers must test for those themselves.
int stop_error(int code) {
  if (code == PASS_STOP_INTERRUPT) return QVERR_INTERRUPT;
  if (code == PASS_STOP_TIME) return QVERR_TIME_LIMIT;
  return QVERR_OK;
}

// Runs in two phases. Up to the level test every failure returns at once; after it, failures are
// kept in result so that the closing log line and the stack calls still run. The return value
// reports errors, while *args.status reports what the reductions found.
int presolve(const GenpreArgs& args) {
  QuorvModel* model = args.model;
  PresolveRecord* record = args.record;
  int32_t printLevel = args.printLevel;
  int32_t nlnz = 0, nlobj = 0;
  QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nlnz, &nlobj,
                  nullptr, nullptr, nullptr);
  record->level_built = args.level;
  record->rebuild = args.asLp ? 0 : 1;
  *args.child = nullptr;
  *args.status = PRESOLVE_NOTHING_REDUCED;
  // Without a callback nothing may be printed; the later tests of printLevel are the only guard in
  // front of log_text.
  if (model->logDispatch == nullptr) printLevel = 0;

  int32_t nv = 0, mv = 0, nz = 0;
  int rc = QVgetDimensions(model, &nv, &mv, nullptr, &nz, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  // Counts the rows that are not equalities, each of which may get one slack column. Rows of type
  // E, L and G give k = 2.
  int32_t k = 0;
  for (int32_t i = 0; i < mv; ++i) {
    char type = 'E';
    rc = QVgetLPConstraintDatai(model, i, &type, nullptr, nullptr, nullptr, nullptr);
    if (rc != QVERR_OK) return rc;
    if (type != 'E') ++k;
  }
  // Size argument for the copy, with a smaller share for models with long rows. With 200 columns,
  // 100 rows and 10000 nonzeros, 10000 / 101 = 99, so P = 1000 + 200 + 5000 = 6200. With 9 rows
  // the quotient is 1000 and P = 1000 + 20 + 100 = 1120. The + 1 keeps a model without rows from
  // dividing by zero.
  const int32_t P = nz / (mv + 1) > 500 ? std::max(mv, 1000) + nv / 10 + nz / 100
                                        : std::max(mv, 1000) + nv + nz / 2;
  const LpParamBlock* params = model->LPPam;
  // The working zero tolerance never falls below 1e-10. A parameter of 1e-13 gives eZ = 1e-10 and
  // passes 1e-12 to the build, while w.aij_tol below still holds the raw 1e-13.
  const double eZ = std::max(params->aijZeroTol, 1e-10);

  PresolveBuffers buf;
  BbLpData* lp = &buf.lp;
  rc = bblpdata_build(model, 0, 1, lp, 0, k, P, eZ / 100, 0, 0);
  if (rc != QVERR_OK) return rc;
  buf.lpBuilt = true;
  // Presolving as an LP strips the nonlinear marks from the copy, over the k slack places as well
  // as the model's columns. Zeroing qc_nnz also keeps the quadratic singleton substitution further
  // down from running.
  if (args.asLp) {
    const int32_t cols = lp->ncols + k;
    if (lp->col_flags != nullptr)
      for (int32_t j = 0; j < cols; ++j) lp->col_flags[j] &= static_cast<int16_t>(~BB_COL_NONLINEAR);
    if (lp->row_nonlinear != nullptr)
      for (int32_t i = 0; i < lp->nrows; ++i) lp->row_nonlinear[i] &= ~BB_ROW_NONLINEAR;
    lp->nonlinear_rows = 0;
    lp->qc_nnz = 0;
    lp->has_nonlinear = 0;
    lp->nonlinear_obj_terms = 0;
  }
  lp->zero_tol = eZ;
  record->obj_sense = lp->sense_mult;
  const int32_t n = lp->ncols, m = lp->nrows;
  // Returns 0 on failure, the opposite of mem_calloc, where nonzero means failure.
  if (mippresl_init_record(record, 3 * (n + m)) == 0) return QVERR_NO_MEMORY;
  record->orig_cols = n;
  record->orig_rows = m;
  record->reduced_cols = n;

  // Held in 64 bits so that the size sums below cannot overflow int32_t on large models.
  const int64_t nk = int64_t{n} + k;
  // The chain stops at the first failed allocation; later pointers keep their null start value,
  // and the destructor handles whatever was obtained.
  bool failed = mem_calloc(&buf.bounds, 2 * nk + 1) != 0 ||
                mem_calloc(&buf.rhsCost, m + nk + 1) != 0 ||
                mem_calloc(&buf.ints, 2 * nk + m + 1) != 0 ||
                mem_calloc(&buf.point, 3 * int64_t{m} + 5 * nk + std::max<int64_t>(0, 2 * (int64_t{m} - n)) + 1) != 0 ||
                mem_calloc(&buf.list, 2 * int64_t{m} + 5 * nk + std::max<int64_t>(m, nk) + 1) != 0;
  record->track_basis = args.noBasis == 0 ? 1 : 0;
  record->presolve_option = 1;
  record->presolve_outcome = 0;
  record->no_dims = args.asLp ? 1 : 0;
  if (!failed && args.noBasis == 0) failed = mem_calloc(&buf.basis, nk + m + 1) != 0;
  if (failed) return QVERR_NO_MEMORY;

  LpPresolveWork w{};
  // The arrays of w are windows into buf and own nothing. With n = 3, k = 2 and m = 4, nk is 5:
  // col_nrows takes ints 0 to 4, row_slack_col 5 to 8 and slack_col_row 9 to 13.
  w.col_lower = buf.bounds;
  w.col_upper = buf.bounds + nk;
  w.row_rhs = buf.rhsCost;
  w.cost = buf.rhsCost + m;
  w.col_nrows = buf.ints;
  w.row_slack_col = buf.ints + nk;
  w.slack_col_row = buf.ints + nk + m;
  w.lp = lp;
  w.record = record;
  w.params = params;
  w.basis_wanted = args.noBasis == 0 ? 1 : 0;
  w.level = args.level;
  w.orig_cols = n;
  w.slack_room = k;
  w.feas_tol = params->feasTol;
  w.zero_tol = eZ;
  w.aij_tol = params->aijZeroTol;
  w.nl_guard = 1;
  w.model = model;
  w.change_flags = g_initialChangeFlags;
  rc = QVgetLPData(model, nullptr, nullptr, w.cost, w.row_rhs, nullptr, nullptr, nullptr,
                   nullptr, nullptr, w.col_lower, w.col_upper);
  if (rc != QVERR_OK) return rc;
  if (buf.basis != nullptr) {
    // With a cut pool attached the model reports the pool's rows too: read
    // them all and keep the model's own.
    const int32_t rowsAll = std::max(query_solution_rows(model), m);
    std::vector<int> cols(static_cast<size_t>(n) + 1), rows(static_cast<size_t>(rowsAll) + 1);
    if (QVgetBasis(model, cols.data(), rows.data()) == QVERR_OK) {
      std::copy(cols.begin(), cols.begin() + n, buf.basis);
      // Row statuses start at nk, not at n, because the k slack columns have their places in
      // between.
      std::copy(rows.begin(), rows.begin() + m, buf.basis + nk);
      w.start_basis = buf.basis;
    } else {
      // A model without a basis is no error. start_basis stays null, and genpre_carry_start_basis
      // then returns without doing anything.
      mem_release(&buf.basis);
    }
  }
  record->nl_model = model;
  if (nlnz > 0) {
    // Per row, the columns that occur nonlinearly in it; a row whose count
    // falls to 0 can be made linear.
    buf.record = record;
    // The scratch list behind the m counts needs max(n, m) places, as it is used for lists of rows
    // here.
    if (mem_calloc(&buf.nlRows, int64_t{m} + std::max(n, m) + 1) != 0) return QVERR_NO_MEMORY;
    record->nl_row_counts = buf.nlRows;
    record->nl_row_list = buf.nlRows + m;
    // Uses the record's scratch list as the output buffer for each column's rows, then adds one to
    // the count of each row inside 0 to m - 1.
    for (int32_t j = 0; j < n; ++j) {
      int count = 0;
      rc = QVgetNLPVariableDataj(model, j, &count, record->nl_row_list, nullptr);
      if (rc != QVERR_OK) return rc;
      for (int t = 0; t < count; ++t)
        if (record->nl_row_list[t] >= 0 && record->nl_row_list[t] < m)
          ++record->nl_row_counts[record->nl_row_list[t]];
    }
  }
  if (bblpdata_init_activities(lp, model, buf.point, 0, nullptr, nullptr, nullptr) == 0)
    return QVERR_INTERNAL;
  bool zeros = false;
  {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t j = 0; j < n; ++j) {
      int32_t count = 0;
      for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
        if (cm->value[e] != 0.0) {
          ++count;
        } else {
          zeros = true;
        }
      }
      // From here on col_nrows holds the number of live rows of a column, and the passes set it to
      // -1 once the column is removed. Stored zeros are not counted.
      w.col_nrows[j] = count;
    }
  }
  // Level 0 stops after the set-up, with no child and the status still PRESOLVE_NOTHING_REDUCED.
  if (args.level == 0) return QVERR_OK;

  PresolveCounts counts{m, n, 0, 0, lp->col_matrix->start[n]};
  PassEnv env{model, &counts, buf.point, buf.list, printLevel, args.timeLimit,
              model->sol != nullptr ? model->sol->startTime : timer_now()};
  // Declared before the flag is raised, so each return below this point lowers it again.
  ProgressGuard guard{model};
  model->presolveRunning = 1;
  model->presolvePasses = 0;
  model->presolveCount5 = 0;
  model->presolveCounts[0] = counts.rows;
  model->presolveCounts[1] = counts.cols;
  model->presolveCounts[2] = counts.nonzeros;
  model->presolveCounts[3] = 0;
  if (printLevel > 0) log_text(model, "\n\ntpre       ncons      nvars         nnzA      time");
  // Compaction moves the column starts, so the activities and the nonzero count taken from
  // start[n] must both be computed afresh.
  if (zeros) {
    mippresl_compact_columns(lp, w.col_nrows, 1);
    if (bblpdata_init_activities(lp, model, buf.point, 0, nullptr, nullptr, nullptr) == 0)
      return QVERR_INTERNAL;
    counts.nonzeros = lp->col_matrix->start[n];
  }
  int result = QVERR_OK;
  int32_t status = PRESOLVE_NOTHING_REDUCED;
  bool reduced = false;
  int32_t reducedAny = 0;
  if (genpre_add_slack_columns(&w, record, &counts) == PASS_OUT_OF_MEMORY) result = QVERR_NO_MEMORY;
  genpre_after_pass(&w, "slack columns");
  if (result == QVERR_OK) result = stop_error(genpre_pass_log(&env, "ini", 0, args.timeLimit));
  if (result == QVERR_OK) {
    // The named stop and memory codes are tested before the sign tests, so none of them can be
    // mistaken for a model outcome. Of the rest, -2 means unbounded, other negatives infeasible, 0
    // no reduction and positive values a reduction.
    const int r = genpre_run_passes(&w, record, &env, args.fill, &reducedAny);
    if (r == PASS_STOP_INTERRUPT || r == PASS_STOP_TIME) result = stop_error(r);
    else if (r == PASS_OUT_OF_MEMORY) result = QVERR_NO_MEMORY;
    else if (r == -2) status = PRESOLVE_UNBOUNDED;
    else if (r < 0) status = PRESOLVE_INFEASIBLE;
    else reduced = r > 0;
  }
  // The quadratic singleton substitution, for quadratic models presolved as
  // such.
  if (result == QVERR_OK && status >= 0 && lp->qc_nnz > 0 && (args.level & PRELEVEL_ELIMINATE)) {
    // Borrows buf.list and buf.point as work space, so it has to run before either is released.
    // The objective terms it creates are collected in buf.terms for the reduced model.
    const int r = genpre_substitute_quadratic_singletons(&w, model, &counts, record, buf.list,
                                                         buf.point, &buf.terms);
    genpre_after_pass(&w, "spq");
    if (r == PASS_STOP_INTERRUPT || r == PASS_STOP_TIME) {
      result = stop_error(r);
    } else if (r == PASS_OUT_OF_MEMORY) {
      result = QVERR_NO_MEMORY;
    } else if (r == 1 || r == 2) {
      result = stop_error(genpre_pass_log(&env, "spq", 2, args.timeLimit));
      reduced = true;
    } else if (r > 0) {
      reduced = true;
    } else if (r == -2) {
      status = PRESOLVE_UNBOUNDED;
    } else if (r < 0) {
      status = PRESOLVE_INFEASIBLE;
    }
  }
  *args.status = status;
  mem_release(&buf.point);
  if (result == QVERR_OK &&
      (reduced || (reducedAny && status < 0 && args.buildOnInfeasible))) {
    // Reached when something was reduced, or when the passes ended infeasible or unbounded after
    // some reduction and the caller asked for a child anyway.
    const int f = genpre_fold_slack_columns(&w, record, &counts);
    if (f == PASS_OUT_OF_MEMORY) result = QVERR_NO_MEMORY;
    mem_release(&buf.list);
    env.list = nullptr;
    if (f == 1) (void)genpre_pass_log(&env, "end", 2, -1);
    if (result == QVERR_OK) {
      int32_t outcome = 0;
      result = genpre_build_reduced_model(record, model, args.child, &w, &outcome, args.asLp,
                                          &buf.terms);
      // Keeps the status of the passes, before the outcome of the build replaces it in
      // *args.status. If the build fails, the caller still sees the status of the passes.
      record->presolve_outcome = status;
      if (result == QVERR_OK) {
        if (outcome == -2) {
          status = PRESOLVE_INFEASIBLE_OR_UNBOUNDED;
        } else if (outcome == 0) {
          status = PRESOLVE_NOTHING_REDUCED;
          // Nothing was reduced in the end, so the undo stacks are emptied and there is nothing to
          // replay.
          record->int_count = record->real_count = 0;
        } else if (outcome == 1) {
          status = PRESOLVE_CHILD_BUILT;
        } else {
          // No child is needed here: the objective constant folded so far is the objective value.
          record->obj_value = lp->obj_const;
          status = PRESOLVE_SOLVED;
        }
        *args.status = status;
      }
    }
  }
  if (printLevel > 0) log_text(model, "\n\n");
  mippresl_grow_int_stack(record, record->int_count + 1);
  mippresl_grow_real_stack(record, record->real_count + 1);
  return result;
}

}  // namespace

// Affects later presolves on the calling thread only.
void genpre_set_initial_change_flags(int32_t bits) { g_initialChangeFlags = bits; }

int genpre_presolve_lp(const GenpreArgs& args) {
  if (args.model == nullptr || args.child == nullptr || args.record == nullptr ||
      args.status == nullptr)
    return QVERR_NULL_POINTER;
  // The vectors and strings inside presolve may throw. Unwinding runs the destructors of the
  // buffers and the progress guard, and callers get an error code instead of an exception.
  try {
    return presolve(args);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
