// The MIP presolve driver: builds the working copy of the model (LP copy
// with activities, integer data, conflict graph, bounds, costs, right-hand
// sides, scratch), looks for a solution first, runs the pass loop, and has
// the builder hand the result on. Every reduction is an undo record on the
// caller's record.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_build.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"
#include "quorv.h"

namespace {

// Everything the driver allocates, freed on every way out.
struct DriverData {
  BbLpData lp{};
  BbIpData ip{};
  ConflictGraph* graph = nullptr;
  std::vector<double> dbl;     // right-hand sides, then costs
  std::vector<double> lower, upper;
  std::vector<int32_t> nrows;  // column row counts
  std::vector<double> dscratch;
  std::vector<int32_t> iscratch;
  std::vector<uint8_t> col_mark, col_flag, col_info;
  std::vector<int16_t> row_probe_fail;
  std::vector<int32_t> locks;
  SemicontList semicont{};
  ObjectiveQuadAdditions quad;  // objective terms of the quadratic-row step
  // Members are plain structs filled by library calls, so the destructor pairs each with its own
  // free routine. It also runs on the early returns, when some members still hold their initial
  // empty or null values.
  ~DriverData() {
    bblpdata_free_semicontinuous(&semicont);
    mippre_free_quad_additions(&quad);
    bnbgraph_free(&graph);
    bbipdata_free(&ip);
    bblpdata_free(&lp);
  }
};

}  // namespace

// Compares the second int32 of each two-int record, larger first. Comparing instead of subtracting
// keeps extreme counts from overflowing. Records with equal counts return 0, so their relative
// order is up to the sorting routine.
int mippre_compare_count_desc(const void* a, const void* b) {
  const int32_t ca = static_cast<const int32_t*>(a)[1], cb = static_cast<const int32_t*>(b)[1];
  if (ca > cb) return -1;
  if (ca < cb) return 1;
  return 0;
}

// Two channels report the outcome. The return value is an error code, while args.status carries
// the verdict: -1 when the model is found infeasible, 3 when the builder reports everything fixed,
// -3 for builder codes below -1, otherwise the builder's own value. Outputs are reset first, so an
// early error return leaves a null child and no graph. A return of 0 with a null child can mean
// that nothing was reduced or that the reductions were dropped.
int mippre_presolve_mip(const MippreArgs& args) {
  // Taken once and passed with args.timeLimit to the solution attempt, the passes and the phase
  // logging, so that one limit spans them together instead of restarting for each.
  const Timestamp start = timer_now();
  QuorvModel* model = args.model;
  *args.child = nullptr;
  *args.status = 0;
  if (args.unboundedIfFeasible != nullptr) *args.unboundedIfFeasible = 0;
  if (args.graphOut != nullptr) *args.graphOut = nullptr;
  const int32_t print = model->logDispatch != nullptr ? args.printLevel : 0;
  // The solve's own copy of the tolerances: what the presolve sets here
  // must not outlive it in the model's parameters.
  MipParamBlock params = *model->MIPPam;
  if (params.zeroTol <= 0) params.zeroTol = 1e-10;
  if (params.feasTol <= 0) params.feasTol = 1e-7;

  int n = 0, m = 0, cones = 0, nnz = 0, qnnz = 0, cnnz = 0, nlnnz = 0, nlobj = 0;
  int rc = QVgetDimensions(model, &n, &m, &cones, &nnz, &qnnz, &cnnz, &nlnnz, &nlobj, nullptr,
                           nullptr, nullptr);
  if (rc != 0) return rc;
  int32_t inequalities = 0;
  for (int i = 0; i < m; ++i) {
    char type = 'E';
    rc = QVgetLPConstraintDatai(model, i, &type, nullptr, nullptr, nullptr, nullptr);
    if (rc != 0) return rc;
    if (type != 'E') ++inequalities;
  }
  // Room for growth: a extra rows and t extra columns, chiefly slacks. With m = 1000, n = 2000 and
  // 600 inequalities, a = 100 and t = 600 + 200 = 800, so M = 1100 and N = 2800. The arrays below
  // are sized by M and N because steps add columns in place, with N passed to them as the limit.
  const int32_t a = std::max(m / 10, 100);
  const int32_t t = inequalities + std::min(m / 5, 200);
  const int32_t N = n + t, M = m + a;

  DriverData d;
  int32_t capacity = std::max(m, 1000) + n + nnz / 2;
  // Long rows would make nnz / 2 spare entries very large. With m = 100, n = 1000 and nnz = 101000
  // the average is 1000, so capacity falls from 52500 to 1000 + 100 + 1010 = 2110. The m + 1 keeps
  // a model without rows from dividing by zero.
  if (nnz / (m + 1) > 500) capacity = std::max(m, 1000) + n / 10 + nnz / 100;
  rc = bblpdata_build(model, 1, 1, &d.lp, a, t, capacity, params.zeroTol / 100, 1, 0);
  if (rc != 0) return rc;
  // Coefficients dropped while copying already make the copy differ from the model, so the builder
  // has to run even if no pass finds a reduction.
  int32_t reduced = d.lp.dropped_small > 0 ? 1 : 0;
  PresolveRecord* record = args.record;
  if (mippresl_init_record(record, 3 * (m + n)) == 0) return QVERR_NO_MEMORY;
  record->orig_cols = n;
  record->orig_rows = m;
  record->col_flags = reinterpret_cast<uint16_t*>(d.lp.col_flags);
  record->nl_model = model;
  try {
    // One block holds M right-hand sides followed by N costs, plus one spare entry. Entries for
    // rows and columns not yet added start at zero.
    d.dbl.assign(static_cast<size_t>(M) + N + 1, 0.0);
    d.lower.assign(static_cast<size_t>(N) + 1, 0.0);
    d.upper.assign(static_cast<size_t>(N) + 1, 0.0);
    d.nrows.assign(static_cast<size_t>(N) + M + 1, 0);
    // Widened to size_t before multiplying, since six times N + M could overflow 32 bits on a
    // large model.
    const size_t scratch = 6 * (static_cast<size_t>(N) + M) + 16;
    d.dscratch.assign(scratch, 0.0);
    d.iscratch.assign(scratch, 0);
    d.col_mark.assign(static_cast<size_t>(N) + M + 1, 0);
    d.col_flag.assign(static_cast<size_t>(N) + 1, 0);
    d.col_info.assign(6 * (static_cast<size_t>(N) + 1), 0);
    d.row_probe_fail.assign(static_cast<size_t>(M) + 1, 0);
    d.locks.assign(static_cast<size_t>(N) + 1, 0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  double* rhs = d.dbl.data();
  // The costs start at M, not m, so rows added later can take right-hand sides without running
  // into them.
  double* cost = d.dbl.data() + M;
  rc = QVgetLPData(model, nullptr, nullptr, cost, rhs, nullptr, nullptr, nullptr, nullptr,
                   nullptr, d.lower.data(), d.upper.data());
  if (rc != 0) return rc;
  for (int j = 0; j < n; ++j) d.nrows[j] = d.lp.col_matrix->start[j + 1] - d.lp.col_matrix->start[j];
  // The objective's activity sums (the cutoff row) follow the working
  // costs, which substitutions change, and not the model's own objective.
  d.lp.obj_dense = cost;
  // The work record holds pointers into d rather than copies, so a bound, cost or count changed by
  // one step is seen at once by the next. The vectors behind it must therefore not be resized from
  // here on.
  MipPresolveWork work{d.col_flag.data(), d.lower.data(), d.upper.data(), rhs, cost,
                       d.nrows.data(), &d.lp, &d.ip, nullptr, record, &params, 0};
  work.col_mark = d.col_mark.data();
  work.col_probe = d.col_info.data();
  work.row_probe_fail = d.row_probe_fail.data();
  work.level = args.level;
  work.top_level = args.topLevel;
  work.cutoff_flag = args.cutoffFlag;
  work.cutoff = args.cutoff;
  int32_t not_integral = 0;
  rc = bbipdata_build(model, &d.lp, 0, t, n / 10 + t, params.zeroTol, params.intTol, &d.ip, 1,
                      &not_integral);
  if (rc != 0) return rc;
  // Has to follow bbipdata_build, because the sums take the bounds of integer columns from the
  // integer data.
  if (bblpdata_init_activities(&d.lp, model, d.dscratch.data(), 0, d.ip.col_to_int,
                               d.ip.int_lower, d.ip.int_upper) != 1)
    return QVERR_INTERNAL;

  int32_t class_status = 0;
  int error = 0;
  // A negative class_status means the rows alone already rule the model out. It is acted on
  // further down, where the pass loop is skipped and args.status becomes -1.
  mippresl_classify_rows(&work, &params, d.iscratch.data(), d.dscratch.data(), &class_status);
  bblpdata_classify_columns(model, &d.lp, d.lp.col_class, d.lp.row_type, d.ip.col_to_int,
                            nullptr, work.col_lower, work.col_upper, 0, rhs, nullptr);
  bblpdata_find_semicontinuous(model, &d.lp, &d.ip, work.col_lower, work.col_upper, rhs,
                               &d.semicont, d.iscratch.data());
  work.semicont = &d.semicont;
  int32_t marked = 0;
  bblpdata_count_column_locks(&d.lp, d.lp.row_type, d.lp.col_class, params.feasTol,
                              params.zeroTol, d.ip.col_to_int, d.ip.int_lower, d.ip.int_upper,
                              d.ip.nint, &marked, nullptr, cost, work.col_lower, work.col_upper,
                              rhs, d.locks.data());
  // Integral continuous part: the solve's integrality tolerance tightens.
  int use_int_zero = 0;
  QVgetModelIntParameter(model, QV_IPARAM_MIP_USE_INT_ZERO_TOL, &use_int_zero);
  // The cheap conditions come first, so the scan of the continuous part runs only for models
  // without quadratic rows or cones whose tolerance is still looser than 1e-9.
  if (d.lp.qc_nnz == 0 && d.lp.ncones == 0 && use_int_zero != 0 && params.intTol > 1e-9 &&
      bblpdata_continuous_part_integral(&d.lp, &d.ip, model, work.col_lower, work.col_upper) != 0) {
    params.intTol = 1e-9;
    params.relIntTol = 1e-9;
  }
  int32_t cutoff_flag = args.cutoffFlag;
  double cutoff = args.cutoff;
  int32_t nbin = 0;
  if (error == 0) {
    error = mippre_try_presolve_solution(&work, &params, args.incumbentPrint, model, &cutoff_flag,
                                         &cutoff, args.timeLimit, start);
    // Sized for N columns rather than n, so slack columns added during the passes have a place in
    // the graph.
    d.graph = bnbgraph_create(N, N + 100);
    if (d.graph == nullptr) error = QVERR_NO_MEMORY;
    work.graph = d.graph;
    for (int j = 0; j < n; ++j) {
      const int32_t q = d.ip.col_to_int[j];
      // Binary means integer bounds of exactly 0 and 1. An integer column fixed at 0 or 1 is not
      // counted in nbin and gets no flag.
      if (q >= 0 && d.ip.int_lower[q] == 0 && d.ip.int_upper[q] == 1) {
        d.col_flag[j] = 1;
        ++nbin;
      }
    }
    if (args.parentGraph != nullptr && d.graph != nullptr) {
      // The mask is 0 for integer columns that are still free between 0 and 1 and -1 for the
      // others, so a column the parent graph knew as binary but that is fixed here is marked out.
      int32_t* mask = d.iscratch.data();
      for (int j = 0; j < n; ++j)
        mask[j] = (work.col_lower[j] == 0 && work.col_upper[j] == 1 && d.ip.col_to_int[j] >= 0)
                      ? 0 : -1;
      bnbgraph_copy_mapped(d.graph, args.parentGraph, mask, 0);
    }
  }
  // Rows that may be stated as equalities lose their slack.
  if (marked > 0) {
    // row_nnz of an inequality counts its slack, so 3 means two columns and a slack. Rows that are
    // dropped, have sense 0 or are of another length stay as they are.
    for (int i = 0; i < d.lp.nrows; ++i) {
      if ((d.lp.row_flags[i] & BB_ROW_MAKE_EQUAL) == 0 || (d.lp.row_flags[i] & BB_ROW_DROPPED) != 0 ||
          d.lp.row_sense[i] == 0 || d.lp.row_nnz[i] != 3)
        continue;
      // The slack is bounded on one side, which a <= row counts in min_finite and a >= row in
      // max_finite. That count must fall together with row_nnz: x + y <= b goes from 3 terms to 2,
      // and a min_finite of 3 becomes 2. Otherwise tests that compare the two would misjudge the
      // row.
      if (d.lp.row_sense[i] == BB_SENSE_L) --d.lp.min_finite[i];
      else --d.lp.max_finite[i];
      d.lp.row_sense[i] = BB_SENSE_E;
      d.lp.row_nnz[i] = 2;
      const LMatrix* rm = d.lp.row_matrix;
      // A column in an equality can no longer move one way without disturbing the row, so it loses
      // any one-sided class that the dual bound step relies on.
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
        if (rm->value[k] != 0.0) d.lp.col_class[rm->index[k]] = CC_IN_EQUALITY;
    }
  }
  PassResult status = PASS_UNCHANGED;
  int32_t changed_model = 0;
  std::vector<int32_t> cone_keep;  // per cone, from the cone step: 0 kept, -1 left out
  bool cones_judged = false;
  bool skip = false;
  // Skipping the passes does not rule out a build: at level 0 the status stays unchanged, yet
  // coefficients dropped during the copy still set reduced.
  if (error != 0) {
    skip = true;
  } else if (class_status < 0) {
    *args.status = -1;
    skip = true;
  } else if (args.level == 0) {
    skip = true;
  }
  PresolveCounts stats{m, n, d.ip.nint, nbin, d.lp.nnz};
  int32_t level = args.level;
  if (!skip) {
    // Tells a top-level presolve (1) from a nested one (-1) while the passes run. It is set back
    // to 0 near the end, whatever the outcome.
    model->presolveRunning = args.topLevel != 0 ? 1 : -1;
    if (args.topLevel != 0) {
      model->presolvePasses = 0;
      model->presolveCount5 = 0;
    }
    if (print >= 1) mippre_log_header(model);
    const PassResult answer = mippre_log_phase(&work, &stats, model, "ini",
                                               MIPPRE_PHASE_CODE_START, args.timeLimit, start,
                                               print >= 1 ? 1 : 0);
    if (answer != PASS_UNCHANGED) status = answer;
    // Without integer columns, the second run, probing, GUB and coefficient steps have nothing to
    // work on.
    if (stats.int_cols == 0)
      level &= ~(MIPPRE_LEVEL_TWO_RUNS | MIPPRE_LEVEL_PROBING | MIPPRE_LEVEL_GUB |
                 MIPPRE_LEVEL_COEFFICIENTS);
    int32_t gub_stale = 1;
    int32_t run_counter = 0;
    bool second_run = false;
    bool slacks_followed = false;
    // At most two rounds. With the two-runs bit set, round 0 calls the passes without that bit and
    // round 1 uses the full level. Without the bit, round 1 happens only if the follow-up call on
    // explicit slacks changed something. An ending status leaves the loop at once.
    for (int r = 0; !pass_ends(status); ++r) {
      // Round 0 may have altered rows since they were classified, so the classes are rebuilt
      // before the passes rely on them again.
      if (r == 1) {
        int32_t k = 0;
        mippresl_classify_rows(&work, &params, d.iscratch.data(), d.dscratch.data(), &k);
        if (k < 0) {
          status = mippre_row_outcome(k);
          break;
        }
      }
      const bool split = r == 0 && (level & MIPPRE_LEVEL_TWO_RUNS) != 0;
      const int32_t call_level = split ? (level & ~MIPPRE_LEVEL_TWO_RUNS) : level;
      int32_t changed = 0;
      MippreCall call{mippre_default_schedule(), &work, &params, record, d.dscratch.data(),
                      d.iscratch.data(), call_level, args.fill, print, args.timeLimit, &changed,
                      &stats, r == 0 ? 1 : 0, model, start, r == 0 ? 1 : 0, &gub_stale,
                      run_counter++, split ? 0 : 1, split ? 1 : 0, 1};
      call.col_info = d.col_info.data();
      call.locks = d.locks.data();
      const PassResult res = runMIPPresolvePasses(&call);
      if (changed != 0) reduced = 1;
      if (pass_ends(res)) {
        status = res;
        break;
      }
      // Taking the maximum keeps an earlier change on record when a later call reports nothing.
      status = std::max(status, res);
      // Explicit slacks, then a follow-up call that treats them as columns.
      if (res > PASS_UNCHANGED && (level & MIPPRE_LEVEL_SLACKS) != 0 &&
          mippre_add_slack_columns(&work, &d.lp, &d.ip, work.col_lower, work.col_upper, rhs, cost,
                                   d.nrows.data(), &stats, split ? 0 : 1, N) == PASS_CHANGED) {
        // Adding slacks can leave rows with stale activity sums. They are recomputed before the
        // classification and the follow-up call; dropped rows are left out.
        for (int32_t i = 0; i < d.lp.nrows; ++i)
          if ((d.lp.row_flags[i] & BB_ROW_STALE) != 0 && (d.lp.row_flags[i] & BB_ROW_DROPPED) == 0)
            bblpdata_recompute_row(&d.lp, rhs, work.col_lower, work.col_upper, d.ip.col_to_int,
                                   d.ip.int_lower, d.ip.int_upper, i, d.nrows.data());
        int32_t k = 0;
        mippresl_classify_rows(&work, &params, d.iscratch.data(), d.dscratch.data(), &k);
        if (k < 0) {
          status = mippre_row_outcome(k);
          break;
        }
        int32_t follow_changed = 0;
        // The follow-up shares the statistics, the record and gub_stale with the first call but
        // counts its changes separately. Probing is taken out of its level.
        MippreCall follow{mippre_default_schedule(), &work, &params, record, d.dscratch.data(),
                          d.iscratch.data(), call_level & ~MIPPRE_LEVEL_PROBING, args.fill, print,
                          args.timeLimit, &follow_changed, &stats, 0, model, start, 0, &gub_stale,
                          run_counter++, split ? 0 : 1, split ? 1 : 0, 0};
        follow.col_info = d.col_info.data();
        follow.locks = d.locks.data();
        const PassResult res2 = runMIPPresolvePasses(&follow);
        if (follow_changed != 0) reduced = 1;
        if (pass_ends(res2)) {
          status = res2;
          break;
        }
        status = std::max(status, res2);
        slacks_followed = true;
        if (res2 > PASS_UNCHANGED) second_run = true;
      }
      if (r == 1 || !((level & MIPPRE_LEVEL_TWO_RUNS) != 0 || second_run)) break;
    }
    // The late steps, each a phase row of its own when it changed the copy.
    auto late = [&](const char* name, PassResult result) {
      // An ending result replaces the status outright, whereas a change only raises it. The
      // running() test before each later step then keeps it from working on a copy already judged
      // infeasible, unbounded or stopped.
      if (pass_ends(result)) {
        status = result;
        return;
      }
      if (result == PASS_UNCHANGED) return;
      status = std::max(status, PASS_CHANGED);
      reduced = 1;
      const PassResult stop = mippre_log_phase(&work, &stats, model, name,
                                               MIPPRE_PHASE_CODE_ROWS, args.timeLimit, start,
                                               print >= 1 ? 1 : 0);
      if (stop != PASS_UNCHANGED) status = stop;
    };
    auto running = [&] { return !pass_ends(status); };
    // Set only after a follow-up call that did not end the presolve, so slacks made explicit for
    // it are removed again here.
    if (running() && slacks_followed)
      late("sp2", mippre_remove_added_slacks(&work, &stats) > 0 ? PASS_CHANGED : PASS_UNCHANGED);
    if (running())
      late("sps", mippre_add_lock_slacks(&work, &stats, &params, d.iscratch.data(), N) > 0
                      ? PASS_CHANGED
                      : PASS_UNCHANGED);
    if (running() && pass_changed(status))
      late("spg", mippre_fold_gub_objective(&work, &params, &stats, d.iscratch.data(),
                                            d.iscratch.data() + N + 1, N));
    if (running() && d.lp.ncones > 0) {
      try {
        cone_keep.assign(static_cast<size_t>(d.lp.ncones), 0);
      } catch (const std::bad_alloc&) {
        status = PASS_OUT_OF_MEMORY;
      }
      if (running()) {
        const PassResult res = mippre_reduce_cones(&work, model, &stats, record,
                                                   cone_keep.data(), d.iscratch.data(), &params);
        // The verdicts in cone_keep count only if the cone step ran to its end. Otherwise the
        // builder receives a null pointer instead of a half-filled array.
        cones_judged = !pass_ends(res);
        late("spc", res);
      }
    }
    if (running() && qnnz > 0 && (level & MIPPRE_LEVEL_PROBING) != 0)
      late("spq", mippre_substitute_quadratic_singletons(&work, model, &stats, record,
                                                         d.iscratch.data(), d.dscratch.data(),
                                                         &params, &d.quad));
  }
  if (print >= 1 && model->logDispatch != nullptr)
    model->logDispatch(model, const_cast<char*>("\n\n"), model->logData);
  // Running out of time in the solution attempt is not an error at top level. It becomes a stop
  // status, which the chain below turns into a discarded presolve with error 0.
  if (error == QVERR_TIME_LIMIT && args.topLevel != 0) status = PASS_STOP_TIME, error = 0;
  // The unreduced model is solved and nothing of the presolve is kept
  // (neither records nor the changed copy).
  bool discarded = false;
  if (status == PASS_STOP_INTERRUPT) {
    error = QVERR_INTERRUPT;
  } else if (status == PASS_STOP_TIME) {
    if (args.topLevel != 0) discarded = true;
    else error = QVERR_TIME_LIMIT;
  } else if (status == PASS_OUT_OF_MEMORY) {
    error = QVERR_NO_MEMORY;
  } else if (status == PASS_UNBOUNDED || status < -n) {
    // A column that its cost drives without limit makes the model
    // unbounded only when the rest of it has an integer point, which the
    // presolve does not know: the search decides on the unreduced model.
    discarded = true;
  } else if (status < 0) {
    *args.status = -1;
  } else {
    changed_model = status > PASS_UNCHANGED ? 1 : 0;
  }
  // Setting both counts to zero empties the undo record, so no step of the abandoned copy is
  // replayed on a solution of the unreduced model. Clearing model_changed as well keeps the test
  // below from setting reduced again.
  if (discarded) {
    record->int_count = 0;
    record->real_count = 0;
    changed_model = 0;
    reduced = 0;
    work.model_changed = 0;
    error = 0;
  }
  if (args.unboundedIfFeasible != nullptr)
    *args.unboundedIfFeasible = work.unbounded_if_feasible;
  if (work.model_changed != 0) reduced = 1;
  // An undo record alone is reason enough to build, even when no pass reported a change.
  if (!discarded && (changed_model != 0 || reduced != 0 || record->int_count > 0) && error == 0 &&
      *args.status >= 0) {
    int32_t built = 0;
    // The graph is handed to the builder only when the caller wants one back; otherwise work.graph
    // is null during the build.
    ConflictGraph* kept = args.graphOut != nullptr ? d.graph : nullptr;
    work.graph = kept;
    error = buildPresolvedMIPModel(args.child, model, record, &d.lp, &d.ip, d.nrows.data(),
                                   reduced, work.col_lower, work.col_upper, rhs, cost, &built,
                                   &work, args.graphOut,
                                   cones_judged ? cone_keep.data() : nullptr, &d.quad);
    // The record is emptied here for the same reason as after a discard: the caller goes on with
    // the original columns.
    if (error == QVERR_NOT_AVAILABLE && (qnnz > 0 || cones > 0 || nlnnz + nlobj > 0)) {
      // The reductions cannot be carried into a model with these quadratic,
      // cone or nonlinear terms (checked before the builder changes
      // anything): the unreduced model is solved instead.
      record->int_count = 0;
      record->real_count = 0;
      *args.status = 0;
      error = 0;
    } else if (error == 0) {
      // Codes below -1 become status -3, while -1 is a memory failure and goes out through the
      // return value instead.
      if (built < -1) *args.status = -3;
      else if (built == -1) error = QVERR_NO_MEMORY;
      else if (built == MIPPRE_BUILD_ALL_FIXED) *args.status = 3;
      else *args.status = built;
    }
  } else if (!discarded && args.graphOut != nullptr && d.graph != nullptr &&
             d.graph->n_used > 10) {
    // The graph of a discarded presolve may rest on reductions that are
    // not kept.
    ConflictGraph* out = bnbgraph_create(n, (d.graph->n_used + 2) / 2);
    // Without a build the conflicts found can still serve the caller, so they are copied into a
    // graph of n columns, without the room for added ones. With 12 used entries the new graph asks
    // for (12 + 2) / 2 = 7. If creation or copying fails, the partial graph is freed and graphOut
    // stays null, which is not treated as an error.
    if (out != nullptr && bnbgraph_copy_mapped(out, d.graph, nullptr, 0) == 1)
      *args.graphOut = out;
    else
      bnbgraph_free(&out);
  }
  model->presolveRunning = 0;
  mippresl_grow_int_stack(record, record->int_count + 1);
  mippresl_grow_real_stack(record, record->real_count + 1);
  // The flags belong to the working copy, which is freed on return, while the record lives on with
  // the caller.
  record->col_flags = nullptr;
  return error;
}
