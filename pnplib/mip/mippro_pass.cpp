// The probing pass: the candidates in their order, the sweeps over them
// with the effort and fill limits, what each probe's outcome moves, and
// the substitution of the columns probes tied to a binary; and the step
// "pro" of the pass loop that runs it.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"
#include "pnplib/mip/mippro.h"

// An optional hook, null by default, that is called with the copy and the counts after a probe
// that did not fail and at the end of a pass that did not end early.
ProbeCopyCheck probe_copy_check = nullptr;

namespace {

constexpr int32_t kSweeps = 4;
// Counts columns probed in the sweep, not candidates looked at, so skipped columns do not bring
// the next check closer.
constexpr int32_t kCheckEvery = 1000;
constexpr int32_t kTooManyRows = 32767;
// The most entries per column that room is made for; reserve_lifting_room() may lower it when the
// columns ask for too much.
constexpr int32_t kLiftCap = 100;
// A column whose one side keeps failing is probed again at once; this many
// repeats end the visit whatever its range.
constexpr int32_t kRepeatCap = 64;
// A column singleton that its cost drives without limit (or a row whose
// multiplier has the wrong sign) proves no infeasibility: the model may be
// unbounded, and the search decides on the unreduced model.
constexpr PassResult kUnboundedOrInfeasible = PASS_UNBOUNDED;

// One run of the probing pass. The vectors own the memory and pw holds raw pointers into them, so
// they must not be resized after allocate(). n and m are the sizes at construction. The pass keeps
// pw.lower and pw.upper equal to the copy's bounds between probes, which both the probe and the
// search for moved columns depend on.
struct Pass {
  MipPresolveWork* w;
  const MipParamBlock* params;
  PresolveRecord* record;
  PresolveCounts* stats;
  QuorvModel* model;
  ProbePassArgs a;
  BbLpData* lp;
  BbIpData* ip;
  int32_t n, m;
  std::vector<double> dbl;
  std::vector<int32_t> ints;
  std::vector<uint8_t> bytes;
  std::vector<ProbeSubstitution> subs;
  ProbeWork pw{};
  int32_t* candidates = nullptr;
  int32_t* prop_list = nullptr;
  int changed = 0, rewritten = 0, room_made = 0, lifting = 0;
  int64_t probes = 0, additions = 0;
  int32_t start_nnz = 0, nnz_at_compaction = 0;
  int add_allowed = 1;
  int32_t lift_cap = kLiftCap;

  Pass(MipPresolveWork* work, const MipParamBlock* p, PresolveRecord* r, PresolveCounts* s,
       QuorvModel* mdl, const ProbePassArgs& args)
      : w(work), params(p), record(r), stats(s), model(mdl), a(args), lp(work->lp),
        ip(work->intdata), n(work->lp->ncols), m(work->lp->nrows) {}

  uint8_t* state(int32_t j) { return w->col_probe + PROBE_STATE_BYTES * j; }
  bool fixed(int32_t j) const { return w->col_lower[j] == w->col_upper[j]; }

  void allocate() {
    const size_t N = static_cast<size_t>(n) + 1, M = static_cast<size_t>(m) + 1;
    // Two threshold arrays of M, the two bound copies of N and the pairs of 2 * N add up to
    // exactly this size.
    dbl.assign(2 * M + 4 * N, 0.0);
    // The pieces taken below need 9 * N + 6 * M + nint + 1 integers. take() does not check the
    // end, so an additional buffer must be added to this sum as well.
    ints.assign(10 * N + 6 * M + 2 * static_cast<size_t>(ip->nint) + 4, 0);
    bytes.assign(N, 0);
    subs.resize(PROBE_SUBSTITUTION_CAP);
    double* d = dbl.data();
    double* ge = d;
    double* le = d + M;
    pw.lower = d + 2 * M;
    pw.upper = pw.lower + N;
    pw.up_pairs = pw.upper + N;
    pw.ge_threshold = ge;
    pw.le_threshold = le;
    int32_t* q = ints.data();
    auto take = [&](size_t k) {
      int32_t* p = q;
      q += k;
      return p;
    };
    candidates = take(N + static_cast<size_t>(ip->nint));
    pw.list.mark = take(N);
    pw.list.entry = take(N + 1);
    pw.row_status = take(M);
    pw.up_cols = take(N);
    pw.row_list = take(2 * M);
    pw.impl_cols = take(N);
    pw.col_marks = take(N);
    pw.row_marks = take(M);
    pw.row_position = take(M);
    pw.partners = take(N);
    pw.temp = take(N + M);
    prop_list = take(N);
    pw.impl_flags = bytes.data();
    pw.subs = subs.data();
  }

  int check_progress() {
    // A negative time limit turns the check off completely, so the callback is not reached either.
    if (a.time_limit < 0) return 0;
    const bool reporting = model->presolveRunning == 1;
    const int ans = runctl_check_progress(model, a.start, a.time_limit,
                                          reporting ? CB_LOC_PRESOLVE : CB_LOC_MIP, 0);
    return ans;
  }

  // The rows of column c (live, with a nonzero entry) into pw.temp.
  int32_t rows_of(int32_t c) {
    // Overwrites pw.temp on each call, so a list has to be used up before the next one is asked
    // for. The entries of a removed column can still be read this way.
    const LMatrix* cm = lp->col_matrix;
    int32_t nr = 0;
    for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e)
      if (bb_nonzero(cm->value[e]) && (lp->row_flags[cm->index[e]] & BB_ROW_DROPPED) == 0)
        pw.temp[nr++] = cm->index[e];
    return nr;
  }

  void sync_copy(int32_t c) {
    // A column that has left keeps its last copied bounds.
    if (w->col_nrows[c] < 0) return;
    pw.lower[c] = w->col_lower[c];
    pw.upper[c] = w->col_upper[c];
  }

  // The propagation from a column: the rows of j and of every column they
  // move, in turn.
  PassResult propagate_from(int32_t j) {
    // A work list: a column enters prop_list at most once, guarded by col_marks, and its rows are
    // tightened when its turn comes. Columns whose bounds moved are appended, so the walk ends
    // after at most n columns.
    int32_t count = 1;
    prop_list[0] = j;
    pw.col_marks[j] = 1;
    PassResult result = PASS_UNCHANGED;
    for (int32_t p = 0; p < count && result == PASS_UNCHANGED; ++p) {
      const int32_t c = prop_list[p];
      const int32_t nr = rows_of(c);
      if (nr == 0) continue;
      int32_t out = 0;
      const int r = mippresl_tighten_bounds_pass(w, record, params, stats, nr, pw.temp, pw.lower,
                                                 pw.upper, &out, pw.partners, nullptr, 0, 1);
      // The pass reports removed columns only: the moved ones are found by
      // their bounds.
      const LMatrix* rm = lp->row_matrix;
      for (int32_t q = 0; q < nr; ++q) {
        const int32_t i = pw.temp[q];
        for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
          const int32_t d = bb_entry_column(rm->index[e]);
          // The bounds in w are compared with the copies from before the call, which is why the
          // copies have to be current on entry. A moved column is synchronised even if it is
          // already in the list.
          if (w->col_nrows[d] < 0 ||
              (w->col_lower[d] == pw.lower[d] && w->col_upper[d] == pw.upper[d]))
            continue;
          sync_copy(d);
          if (pw.col_marks[d] == 0 && count < n) {
            pw.col_marks[d] = 1;
            prop_list[count++] = d;
          }
        }
      }
      for (int32_t k = 0; k < out; ++k) sync_copy(pw.partners[k]);
      if (pass_changed(r)) changed = 1;
      // An ending result stops the walk, but the marks are still cleared below, as col_marks is
      // shared scratch.
      if (pass_ends(r)) result = as_pass_result(r);
    }
    for (int32_t p = 0; p < count; ++p) pw.col_marks[prop_list[p]] = 0;
    return result;
  }

  // After reductions outside the probes: the bound copies follow the copy.
  void sync_all() {
    for (int32_t c = 0; c < lp->ncols; ++c) sync_copy(c);
  }

  PassResult remove_fixed(int32_t j) {
    // A zero answer means out of memory. The column's rows are walked afterwards even though it
    // has gone, because its entries are still in the matrix.
    if (mippre_edit_remove_fixed_column(w, record, stats, j) == 0) return PASS_OUT_OF_MEMORY;
    changed = 1;
    return propagate_from(j);
  }

  // Room for lifted entries.
  void reserve_lifting_room(int32_t ncand) {
    // Makes room in both matrices before the sweeps, so that lifted entries have free slots. When
    // memory runs out, lifting is switched off and the pass carries on without it.
    if (!lifting) return;
    int64_t S = 0;
    for (int32_t i = 0; i < ncand; ++i) {
      const int32_t k = candidates[i], j = ip->int_list[k];
      if (!selects(j, k, 1)) continue;
      // The second state byte is read as signed and gives one more than the entries wanted: 5 asks
      // for 4, while 0 or a negative value asks for none.
      S += std::max<int32_t>(static_cast<int8_t>(state(j)[1]) - 1, 0);
    }
    if (S <= 0) return;
    int32_t cap = lift_cap;
    // If the wishes exceed a quarter of the nonzeros, the cap becomes twice that quarter spread
    // over the columns, held between 4 and kLiftCap. With 4000 nonzeros and 100 columns it is 1000
    // * 2 / 100 = 20.
    if (S > stats->nonzeros / 4 && !a.more_effort) {
      cap = static_cast<int32_t>((static_cast<int64_t>(stats->nonzeros / 4) * 2) / std::max(n, 1));
      cap = std::min(std::max(cap, 4), kLiftCap);
    }
    lift_cap = cap;
    // Makes the end of the pass compact the matrix, so that unused room does not stay behind.
    room_made = 1;
    std::vector<int32_t> extra;
    try {
      // Sized for the larger dimension because the same array serves first the columns and then
      // the rows.
      extra.assign(static_cast<size_t>(std::max(n, m)) + 1, 0);
    } catch (const std::bad_alloc&) {
      lifting = 0;
      return;
    }
    int64_t col_room = 0, row_room = 0;
    for (int32_t i = 0; i < ncand; ++i) {
      const int32_t j = ip->int_list[candidates[i]];
      extra[j] = std::min(std::max<int32_t>(static_cast<int8_t>(state(j)[1]) - 1, 0), cap);
      col_room += extra[j];
    }
    if (lmatrix_make_room(lp->col_matrix, extra.data()) == 0) {
      lifting = 0;
      return;
    }
    std::fill(extra.begin(), extra.end(), 0);
    if (w->row_probe_fail != nullptr) {
      for (int32_t i = 0; i < m; ++i)
        if ((lp->row_flags[i] & BB_ROW_DROPPED) == 0) {
          extra[i] = w->row_probe_fail[i];
          row_room += extra[i];
        }
      // When the rows want more than twice the room of the columns, each is cut to the average
      // plus 3: a total of 5000 over 999 rows allows 5000 / 1000 + 3 = 8.
      if (row_room > 2 * col_room) {
        const int32_t c = static_cast<int32_t>(row_room / (m + 1) + 3);
        for (int32_t i = 0; i < m; ++i) extra[i] = std::min(extra[i], c);
      }
    }
    if (lmatrix_make_room(lp->row_matrix, extra.data()) == 0) lifting = 0;
  }

  bool selects(int32_t j, int32_t k, int first_sweep) {
    // Columns that left, are fixed or stand in too many rows are refused before the probe state is
    // looked at.
    if (w->col_nrows[j] < 0 || fixed(j) || w->col_nrows[j] >= kTooManyRows) return false;
    return probe_selects_column(state(j), w->col_nrows[j], ip->int_lower[k], ip->int_upper[k],
                                w->col_lower[j], w->col_upper[j], first_sweep, a.restricted,
                                a.more_effort, lifting, a.apply) != 0;
  }

  // The implications of column j collected into the rows.
  int collect(int32_t j) {
    if (pw.n_impl == 0) return 0;
    LMatrix* cm = lp->col_matrix;
    LMatrix* rm = lp->row_matrix;
    // Both matrices are brought to the larger of the two capacities, since an added entry needs a
    // slot in each. If that fails, the implications are dropped and the pass goes on; they are a
    // gain, not a necessity.
    const int32_t cap = std::max(cm->nnz_cap, rm->nnz_cap);
    if ((cm->nnz_cap < cap && lmatrix_reserve(cm, cap) == 0) ||
        (rm->nnz_cap < cap && lmatrix_reserve(rm, cap) == 0)) {
      for (int32_t k = 0; k < pw.n_impl; ++k) pw.impl_flags[pw.impl_cols[k]] = 0;
      pw.n_impl = 0;
      return 0;
    }
    // The probe or the propagation after it may have removed or fixed j, and its implications then
    // have nothing left to be attached to.
    if (w->col_nrows[j] >= 0 && !fixed(j)) {
      int32_t added = 0;
      const int r = probe_collect_results(
          w, j, pw.n_impl, params->zeroTol, pw.impl_cols, pw.impl_flags, pw.row_list,
          pw.row_marks, pw.col_marks, pw.row_position, stats, add_allowed, &added,
          (a.level & MIPPRE_LEVEL_GUB) != 0 ? 1 : 0);
      additions += added;
      // New entries are limited to about a tenth of the starting nonzeros: from 10000, once more
      // than 1000 have been added, no further ones are allowed for the rest of the pass.
      if (additions > start_nnz / 10) add_allowed = 0;
      if (r != 0) {
        changed = 1;
        rewritten = 1;
      }
    }
    // The flags must return to zero here, because the probe lists a column only when its flags are
    // zero.
    for (int32_t k = 0; k < pw.n_impl; ++k) pw.impl_flags[pw.impl_cols[k]] = 0;
    const int r = pw.n_impl > 0 ? 1 : 0;
    pw.n_impl = 0;
    return r;
  }

  // Housekeeping: compaction, and the columns and rows that shrank
  // reduced again.
  PassResult housekeeping() {
    const LMatrix* rm = lp->row_matrix;
    // The capacity of the row matrix beyond the end of its last row.
    const int64_t free_slots = static_cast<int64_t>(rm->nnz_cap) - rm->start[rm->nvec];
    if (probe_wants_compaction(stats->nonzeros, nnz_at_compaction, free_slots, pw.n_subs)) {
      mippresl_compact_columns(lp, w->col_nrows, 1);
      nnz_at_compaction = stats->nonzeros;
    }
    if (pw.change_flags & PROBE_COLUMN_SHRANK) {
      // Looks at the integer columns with one row left. end_of_sweep() does the same for columns
      // of every kind.
      for (int32_t k = 0; k < ip->nint; ++k) {
        const int32_t c = ip->int_list[k];
        if (w->col_nrows[c] != 1) continue;
        const int r = mippresl_process_column_singleton(w, record, params, stats, 0, c, 0, 0,
                                                        nullptr, nullptr, nullptr);
        if (r < 0) return kUnboundedOrInfeasible;
        if (r >= PASS_OUT_OF_MEMORY) return as_pass_result(r);
        if (r > PASS_UNCHANGED) changed = 1;
      }
      // The singleton step can move bounds outside a probe, so the copies are refreshed before the
      // row pass below receives them.
      sync_all();
    }
    if (pw.change_flags & PROBE_ROW_SHRANK) {
      const PassResult r = mippre_row_reduction_pass(w, record, params, stats, nullptr, pw.temp,
                                                     1, 0, pw.lower, pw.upper);
      if (pass_ends(r)) return r;
      if (r > PASS_UNCHANGED) changed = 1;
      sync_all();
    }
    // Cleared after both reductions, so shrinking reported by later probes starts from a clean
    // flag set.
    pw.change_flags = 0;
    return PASS_UNCHANGED;
  }

  // The end of a sweep: the row pass and the singleton scan until both
  // rest.
  PassResult end_of_sweep() {
    // The two reductions feed each other: a dropped row can leave a singleton column, and a
    // removed column can shorten a row. The loop ends when one round of both finds nothing.
    for (;;) {
      const PassResult r = mippre_row_reduction_pass(w, record, params, stats, nullptr, pw.temp,
                                                     1, 0, pw.lower, pw.upper);
      if (pass_ends(r)) return r;
      int32_t processed = 0;
      for (int32_t c = 0; c < lp->ncols; ++c) {
        if (w->col_nrows[c] != 1) continue;
        const int s = mippresl_process_column_singleton(w, record, params, stats, 0, c, 0, 0,
                                                        nullptr, nullptr, nullptr);
        if (s < 0) return kUnboundedOrInfeasible;
        if (s >= PASS_OUT_OF_MEMORY) return as_pass_result(s);
        if (s > PASS_UNCHANGED) ++processed;
      }
      sync_all();
      if (r > PASS_UNCHANGED || processed > 0) changed = 1;
      if (r == PASS_UNCHANGED && processed == 0) return PASS_UNCHANGED;
    }
  }

  // Moves j's bound after a one-sided probe: PASS_UNCHANGED, or a result to
  // return.
  PassResult one_sided(int32_t j, int32_t k, int upper_side_failed, int32_t down, int32_t up) {
    // A split lies inside the bounds: either move is inward.
    assert(upper_side_failed ? down < ip->int_upper[k] && down >= ip->int_lower[k]
                             : up > ip->int_lower[k] && up <= ip->int_upper[k]);
    changed = 1;
    // A failed up side leaves x_j <= down, a failed down side x_j >= up: for [0, 5] split at 2 and
    // 3, a failed up side gives [0, 2]. The sums are moved first, while the integer bound still
    // holds the old value, and the double and its copy follow.
    if (upper_side_failed) {
      bblpdata_change_int_upper(lp, j, ip->int_upper[k], down);
      ip->int_upper[k] = down;
      w->col_upper[j] = pw.upper[j] = down;
    } else {
      bblpdata_change_int_lower(lp, j, ip->int_lower[k], up);
      ip->int_lower[k] = up;
      w->col_lower[j] = pw.lower[j] = up;
    }
    return PASS_UNCHANGED;
  }

  PassResult run(int32_t* status, int32_t* stop) {
    *stop = 0;
    *status = 0;
    // Without the per-column probe state there is nothing to select by, so the pass leaves the
    // model alone.
    if (w->col_probe == nullptr) return PASS_UNCHANGED;
    try {
      allocate();
    } catch (const std::bad_alloc&) {
      return PASS_OUT_OF_MEMORY;
    }
    lifting = (a.level & MIPPRE_LEVEL_LIFTING) != 0 && a.lift_mode != 0;
    start_nnz = nnz_at_compaction = stats->nonzeros;
    w->probe_base_nnz = stats->nonzeros;
    probe_clear_nonbinary_nodes(w);
    const int32_t ncand =
        probe_candidates(w, a.restricted, pw.list.mark, candidates);  // marks as pair scratch
    // The candidate search used the marks as scratch. A nonzero mark means that the column is
    // listed, so a leftover would keep it out of the propagation.
    std::memset(pw.list.mark, 0, sizeof(int32_t) * (static_cast<size_t>(n) + 1));
    // Establishes the agreement between the bound copies and w that the probes rely on.
    for (int32_t c = 0; c < n; ++c) {
      pw.lower[c] = w->col_lower[c];
      pw.upper[c] = w->col_upper[c];
    }
    // The thresholds are computed once from the starting bounds and are not renewed between
    // sweeps. pw presents them as const; the cast writes to the pass's own buffer.
    probe_row_slack_thresholds(lp, ip, w->col_lower, w->col_upper, w->row_rhs,
                               const_cast<double*>(pw.ge_threshold),
                               const_cast<double*>(pw.le_threshold), w->col_nrows);
    reserve_lifting_room(ncand);
    PassResult result = PASS_UNCHANGED;
    bool give_up = false;
    for (int32_t sweep = 0; sweep < kSweeps && ncand > 0 && result == PASS_UNCHANGED; ++sweep) {
      // Rows touched since the last sweep make their columns worth probing.
      for (int32_t i = 0; i < lp->nrows; ++i) {
        if ((lp->row_flags[i] & PRESOLVE_ROW_MARKED) == 0) continue;
        if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) == 0) {
          const LMatrix* rm = lp->row_matrix;
          for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
            const int32_t c = bb_entry_column(rm->index[e]);
            // A rewritten or tightened row can make an earlier fruitless probe worth repeating, so
            // its live columns lose their done bit. The row's mark is taken off afterwards, also
            // for dropped rows.
            if (bb_nonzero(rm->value[e]) && w->col_nrows[c] >= 0)
              state(c)[0] &= static_cast<uint8_t>(~PROBE_DONE);
          }
        }
        lp->row_flags[i] = static_cast<int16_t>(lp->row_flags[i] & ~PRESOLVE_ROW_MARKED);
      }
      bool sweep_changed = false;
      int32_t probed = 0;
      *stop = check_progress();
      if (*stop != 0) break;
      // These belong to the visit of one column. They survive an immediate repeat and are reset
      // when the sweep moves on.
      int32_t s = 1, fixings = 0, repeats = 0;
      for (int32_t idx = 0; idx < ncand; ++idx) {
        const int32_t k = candidates[idx], j = ip->int_list[k];
        if (probed > 0 && probed % kCheckEvery == 0) {
          *stop = check_progress();
          if (*stop != 0) {
            // Keeps the stop from being followed by the reductions at the end of the sweep.
            sweep_changed = false;
            break;
          }
        }
        // Asked again in each sweep, because earlier probes may have removed, fixed or finished
        // the column.
        if (!selects(j, k, sweep == 0)) {
          s = 1, fixings = 0, repeats = 0;
          continue;
        }
        // Once something has changed, the bounds of j are refreshed from its rows before it is
        // probed, so that the split is chosen on the current range.
        if (changed) {
          // No model: the refreshed bounds belong to the copy, never to the
          // user's model. Columns that left are masked out: their terms are
          // already in the right-hand sides, and a row summed afresh would
          // count them twice.
          const int t = bblpdata_tighten_column(j, lp, nullptr, 0, params->intTol, 0, 0.0,
                                                ip->col_to_int, ip->int_lower, ip->int_upper,
                                                w->row_rhs, w->col_lower, w->col_upper,
                                                w->col_nrows, 1);
          if (t < 0) return PASS_INFEASIBLE;
          if (t > 0) {
            sync_copy(j);
            if (fixed(j)) {
              result = remove_fixed(j);
              s = 1, fixings = 0, repeats = 0;
              continue;
            }
          }
          if (w->col_nrows[j] < 0 || fixed(j)) continue;
        }
        probe_clear_visit_flags(state(j), lifting, a.apply);
        const int32_t lo = ip->int_lower[k], hi = ip->int_upper[k];
        const int binary = lo == 0 && hi == 1;
        int32_t down = 0, up = 0;
        if (!probe_first_split(lo, hi, binary, a.round, &s, &down, &up)) continue;
        if (probe_column_too_wide(w->col_nrows[j], lp->nrows, a.more_effort)) {
          // A column in too many rows is recorded as visited without success, so it does not count
          // as probed.
          probe_record_visit(state(j), w->col_nrows[j], lo, hi, 0, &s, &fixings);
          continue;
        }
        ++probed;
        bool found = false, again = false;
        // A second attempt happens only for a general integer whose first split found nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
          // The effort limit is worked out afresh for each probe from the probes made and the
          // implications found so far.
          const ProbeSettings settings{a.round, a.apply, a.more_effort, a.level,
                                       lifting ? a.lift_mode : 0,
                                       probe_effort_limit(probes, pw.implications, a.level),
                                       lift_cap};
          const int r = probe_one_column(w, params, stats, record, j, lo, up, hi, down,
                                         settings, &pw);
          if (r >= PROBE_FAILED) return as_pass_result(r);
          if (probe_copy_check != nullptr) probe_copy_check(w, stats);
          ++probes;
          if (pw.found != 0) {
            *status = 1;
            changed = 1;
            if (r > PROBE_REDUCED) rewritten = 1;
          }
          if (r != PROBE_NOTHING || pw.found != 0) {
            sweep_changed = true;
            found = true;
          }
          if (r == PROBE_BOTH_INFEASIBLE) return PASS_INFEASIBLE;
          if (r == PROBE_UP_INFEASIBLE || r == PROBE_DOWN_INFEASIBLE) {
            one_sided(j, k, r == PROBE_UP_INFEASIBLE, down, up);
            if (fixed(j)) {
              const PassResult rr = remove_fixed(j);
              if (rr != PASS_UNCHANGED) return rr;
            } else {
              // Marks the rows of j so that the next sweep looks at their columns again, while
              // clearing the done bit keeps j itself open for the immediate repeat.
              mippresl_mark_column_rows(w, j);
              state(j)[0] &= static_cast<uint8_t>(~PROBE_DONE);
              probe_after_one_sided(ip->int_lower[k], ip->int_upper[k], &s, &fixings);
              const PassResult rr = propagate_from(j);
              if (rr != PASS_UNCHANGED) return rr;
              // The repeat is worthwhile because the range has shrunk: [0, 5] cut to [0, 2] gives
              // a new split. It ends when j is fixed or has left, or when the count reaches
              // kRepeatCap.
              again = w->col_nrows[j] >= 0 && !fixed(j) && ++repeats < kRepeatCap;
            }
            break;
          }
          if (r > PROBE_NOTHING) {
            // Minus one stands for changes without found structure. A status of 1 set by an
            // earlier probe is not lowered.
            if (*status == 0) *status = -1;
            changed = 1;
            const PassResult rr = propagate_from(j);
            if (rr != PASS_UNCHANGED) return rr;
            break;
          }
          // Nothing on a general integer: once more at the other end.
          if (attempt == 0 && !binary && probe_int_range(lo, hi) > 1 &&
              !probe_int_lower_infinite(lo) &&
              probe_second_split(lo, hi, a.round, &s, &down, &up) &&
              !(w->col_nrows[j] < 0 || fixed(j))) {
            // The implications are collected before the second attempt, because the next probe
            // starts by resetting their count and would lose them with their flags still set.
            collect(j);
            continue;
          }
          break;
        }
        collect(j);
        if (probe_gives_up(probes, pw.implications, a.level, changed, rewritten, pw.n_subs)) {
          // Switches probing off beyond this pass; mippre_probing_step() sees it and stops for
          // good.
          w->probing_enabled = 0;
          give_up = true;
          break;
        }
        if (again) {
          // The loop's increment brings the same candidate back, with s, fixings and repeats kept.
          // Housekeeping runs first, as it would before another column.
          --idx;  // probed again at once
          const PassResult h = housekeeping();
          if (h != PASS_UNCHANGED) return h;
          continue;
        }
        probe_record_visit(state(j), w->col_nrows[j], ip->int_lower[k], ip->int_upper[k],
                           found ? 1 : 0, &s, &fixings);
        s = 1, fixings = 0, repeats = 0;
        const PassResult h = housekeeping();
        if (h != PASS_UNCHANGED) return h;
      }
      if (result != PASS_UNCHANGED) break;
      // Runs only if another sweep can follow: 3 is the last sweep index with kSweeps at 4, so the
      // two numbers belong together.
      if (sweep_changed && sweep < 3 && !a.more_effort) {
        const PassResult r = end_of_sweep();
        if (r != PASS_UNCHANGED) return r;
      }
      // A sweep without any change would find the same again, and extra effort allows a single
      // sweep.
      if (give_up || !sweep_changed || a.more_effort || *stop != 0) break;
    }
    if (result != PASS_UNCHANGED) return result;
    // End of the pass: compaction, link rows, substitution.
    if (rewritten || changed || pw.n_subs > 0 || room_made)
      mippresl_compact_columns(lp, w->col_nrows, 1);
    // The substitutions were only recorded during the sweeps. They are carried out here, after the
    // last probe, since replacing columns earlier would pull them out from under the candidate
    // list and the bound copies.
    if (pw.n_subs > 0) {
      int sub_changed = 0;
      std::vector<int32_t> iscr;
      std::vector<double> dscr;
      try {
        iscr.assign(2 * (static_cast<size_t>(lp->ncols) + 1) + PROBE_SUBSTITUTION_CAP + 16, 0);
        dscr.assign(2 * (static_cast<size_t>(lp->nrows) + PROBE_SUBSTITUTION_CAP) + 16, 0.0);
      } catch (const std::bad_alloc&) {
        return PASS_OUT_OF_MEMORY;
      }
      const PassResult r = probe_substitute_recorded(w, pw.subs, pw.n_subs, iscr.data(),
                                                     dscr.data(), params, record, stats,
                                                     &sub_changed);
      if (r != PASS_UNCHANGED) return r;
      if (sub_changed) changed = 1;
    }
    // Rows the pass rewrote ask for a reduced model like any found reduction.
    if (rewritten) *status = 1;
    // The raw answer of the progress check is translated here: negative for an interrupt, positive
    // for the time limit. The reductions made before the stop are kept and still reported through
    // the return value.
    if (*stop != 0) *stop = *stop < 0 ? PASS_STOP_INTERRUPT : PASS_STOP_TIME;
    return pass_changed_if(changed);
  }
};

// Carries the step's settings through the void pointer of probe_step_runs() to run_pass(), and
// brings back whether a run reduced the model and how it failed.
struct StepContext {
  MippreCall* call;
  int32_t level;
  int32_t more_effort;
  int32_t lift_mode;
  int reduced;
  int negative;  // the last negative answer of a run
};

// Integer columns left with bounds 0 and 1 count as binaries.
void count_binaries(MipPresolveWork* w, PresolveCounts* stats) {
  const BbIpData* ip = w->intdata;
  for (int32_t j = 0; j < w->lp->ncols; ++j) {
    const int32_t q = ip->col_to_int[j];
    // A nonzero col_flag marks a column that is already counted, so repeated calls count a column
    // once. An integer column cut from [0, 5] to [0, 1] is picked up here.
    if (q < 0 || w->col_nrows[j] < 0 || w->col_flag[j] != 0) continue;
    if (ip->int_lower[q] == 0 && ip->int_upper[q] == 1) {
      w->col_flag[j] = 1;
      ++stats->bin_cols;
    }
  }
}

PassResult run_pass(void* ctx, int32_t round, int restricted, int apply, int32_t* status,
                    int32_t* stop) {
  StepContext* sc = static_cast<StepContext*>(ctx);
  MippreCall* c = sc->call;
  const ProbePassArgs args{round,         restricted,   apply,         sc->more_effort,
                           sc->level,     sc->lift_mode, c->time_limit, c->start};
  const PassResult r = probe_probing_pass(c->work, c->mip, c->record, c->stats, c->model, args,
                                          status, stop);
  // Remembered here because a later run of the same step may report no change, while the
  // reductions of this one stand.
  if (r == PASS_CHANGED) sc->reduced = 1;
  if (r < 0) sc->negative = r;
  // Probing may have narrowed general integers to 0/1, so the count is brought up to date after
  // each run, whatever its result.
  count_binaries(c->work, c->stats);
  return r;
}

}  // namespace

PassResult probe_probing_pass(MipPresolveWork* work, const MipParamBlock* params,
                              PresolveRecord* record, PresolveCounts* stats, QuorvModel* model,
                              const ProbePassArgs& args, int32_t* status, int32_t* stop) {
  // The object lives for one call, so the buffers, the recorded substitutions and the counters
  // start fresh each time and are released on return.
  Pass pass(work, params, record, stats, model, args);
  const PassResult r = pass.run(status, stop);
  if (probe_copy_check != nullptr && !pass_ends(r)) probe_copy_check(work, stats);
  return r;
}

PassResult mippre_probing_step(MippreCall* c, int lift_mode) {
  MipPresolveWork* w = c->work;
  MippreSweepState& st = c->state;
  if (w->col_probe == nullptr) w->col_probe = c->col_info;
  // Nothing runs while another round is already asked for, after probing has stopped for good, or
  // when the level excludes it. The call is not counted in these cases.
  if (st.again != 0 || st.pro_stop != 0 || (c->level & MIPPRE_LEVEL_PROBING) == 0)
    return PASS_UNCHANGED;
  // Setting pro_stop makes later calls leave at the test above.
  if (w->probing_enabled == 0 || w->col_probe == nullptr) {
    st.pro_stop = 1;
    return PASS_UNCHANGED;
  }
  // The call count the sweeps' probing gates read.
  ++st.pro_count;
  StepContext ctx{c, c->level, (c->level & MIPPRE_LEVEL_NO_LIMITS) != 0 ? 1 : 0, lift_mode, 0, 0};
  const int apply = (c->level & MIPPRE_LEVEL_COEFFICIENTS) != 0 ? 1 : 0;
  int32_t status = 0, stop = 0;
  const PassResult r = probe_step_runs(run_pass, &ctx, w, &c->stats->int_cols,
                                       &c->stats->bin_cols, apply, lift_mode, &st.pro_aux,
                                       &status, &stop);
  if (w->probing_enabled == 0) st.pro_stop = 1;
  // Tested ahead of the negative results so that a lack of memory is not reported as a statement
  // about the model.
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r < 0)
    return ctx.negative == kUnboundedOrInfeasible ? kUnboundedOrInfeasible : PASS_INFEASIBLE;
  // Whatever the pass reduced stands, also when it asked to stop.
  const bool reduced = r == PASS_CHANGED || ctx.reduced != 0;
  // The pass status goes to the loop's change count: 1 when a probe
  // rewrote rows or found structure (a reduced model is needed), -1 when
  // only bounds moved (the builder sees removed columns for itself).
  if (status != 0) st.pro_changes = status > 0 ? 1 : -1;
  // Asks the pass loop for another round and marks the model as modified. This comes before the
  // stop is returned, so an interrupted step does not lose track of its reductions.
  if (reduced) {
    st.again = 1;
    st.dirty = 1;
  }
  if (stop != 0) return as_pass_result(stop);
  if (!reduced) return PASS_UNCHANGED;
  return mippre_report_pass(c, MIPPRE_PASS_PROBING);
}
