// The tableau separator of the cut-pass loop and its attempt on one row.
#include "bnb/cuts/divbandb_tableau_cuts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_aggregated_row_mir.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// Multipliers and summed entries of this magnitude or less count as zero: their slack entry or
// column is left out of the row handed on.
constexpr double kTiny = 1e-10;
constexpr int32_t kProgressLocation = 5;
constexpr int32_t kProgressEvery = 100;
constexpr int32_t kFlowBits = MIPCUT_FLOW | MIPCUT_LIFT;
constexpr int32_t kDenseRow = 2000;         // entries above which the flow bits go

// The score is a distance from integrality scaled to at most 0.5; candidates with higher scores
// have their tableau rows tried first.
struct TableauCandidate {
  int32_t column;
  double score;
};

// Distance to the nearest integer, from 0 to 0.5: 2.8 gives 0.8 and then 0.2. Truncating and
// taking the absolute value lets negative values work too, so -2.3 gives 0.3.
double folded(double v) {
  const double f = std::fabs(v - std::trunc(v));
  return std::min(f, 1.0 - f);
}

bool integer_column(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
}

// The integer map is indexed past the columns here: idx is n + row, so the slack of row 4 with n =
// 10 is looked up at 14. An index at or beyond map_cap counts as not integral.
bool integral_slack(const BnbState* s, int32_t idx) {
  return s->ip.col_to_int != nullptr && idx < s->ip.map_cap && s->ip.col_to_int[idx] >= 0;
}

// Entries of row i that the aggregation would read.
int32_t row_length(BnbState* s, const CutWorkspace* ws, int32_t i) {
  return divbandb_tableau_row_view(s, ws, i).len;
}

bool row_holds(const TableauRowView& v, int32_t column) {
  for (int32_t e = 0; e < v.len; ++e)
    if (v.cols[e] == column) return true;
  return false;
}

}  // namespace

// A tolerance of 1e-6 gives 1e-4, which is raised to 0.001; 5e-5 gives 0.005 as it is; 1e-3 gives
// 0.1, which is cut to 0.01.
double divbandb_tableau_threshold(double int_tol) {
  return std::max(0.001, std::min(0.01, 100.0 * int_tol));
}

// With m = 80, n = 100 gives 8, n = 300 gives 40 and n = 400 gives 80. The 64-bit minimum keeps
// the doubling of nint from overflowing.
int32_t divbandb_tableau_candidate_limit(int32_t n, int32_t m, int32_t nint) {
  int32_t limit = m;
  if (n <= 2 * m)
    limit = m / 10;
  else if (n <= 4 * m)
    limit = m / 2;
  return std::min<int64_t>(limit, 2 * int64_t{nint});
}

// Multiplies the given rows by u, adds them up with their slacks as explicit entries, and hands
// the sum to the aggregated-row routine. The rows must be distinct and w.mark must be 0 everywhere
// on entry; it is 0 again on return.
int divbandb_tableau_row_cut(const TableauCall& call, int32_t k, const int32_t* rows,
                             const double* u, int32_t column, int32_t mode) {
  BnbState* s = call.state;
  CutWorkspace* ws = call.ws;
  TableauWork& w = *call.w;
  const int32_t n = w.n;
  // 1.
  if (k == 0) return 0;
  const int32_t total = n + w.m + w.cuts;
  if (total >= w.limit1 || total >= w.limit2) return -2;
  // Working copy: the bits cleared below apply to this attempt and leave the shared word as it is.
  int32_t level = *call.level;
  int32_t entries = 0;
  bool fitted = true;
  // 2. Gomory rounding when every slack that takes part is integral.
  bool all_integral = true;
  for (int32_t q = 0; q < k && all_integral; ++q)
    all_integral = integral_slack(s, n + rows[q]);
  if (all_integral && mode == 0) {
    int32_t left = 0;
    const int g = divbandb_gomory_cut(call, k, rows, u, &left);
    // A filed cut ends the attempt, and so does a routine that left no row behind. When the row
    // was left and nothing was filed, the code goes on with that row from the slot instead of
    // summing it again.
    if (left == 0 || g == 2) {
      if (g >= 1 && call.counts != nullptr) ++call.counts->count[CUTF_GOMORY];
      return g;
    }
    const BestCutSlot* t = call.slot;
    // Every index appears once: the row arrays hold n + m + cuts entries.
    for (int32_t e = 0; e < t->nnz && entries < total; ++e) {
      w.row_index[entries] = t->index[e];
      w.row_value[entries] = t->value[e];
      ++entries;
    }
    double rhs = t->rhs;
    for (int32_t q = 0; q < k && entries < total; ++q) {
      // A <= row reads a x + s = b and a >= row reads a x - s = b, so multiplying by u gives the
      // slack the coefficient +u or -u. An equality has no slack entry.
      const int32_t sg = divbandb_slack_sign(s, n + rows[q]);
      if (sg == 0 || std::fabs(u[q]) <= kTiny) continue;
      w.row_index[entries] = n + rows[q];
      w.row_value[entries] = sg * u[q];
      ++entries;
    }
    // Once the Gomory routine has reported a result other than 0, implication is the one bit kept,
    // provided it was set.
    if (g != 0 && (level & MIPCUT_IMPLICATION) != 0) level = MIPCUT_IMPLICATION;
    if (entries > kDenseRow) level &= ~kFlowBits;
    AggregatedRowContext ctx{ws,        call.slot,  call.best,     call.counts,
                             w.limit1,  total,      1,             level,
                             call.min_violation,    1000,          call.limit,
                             call.count, call.added_nnz, w.dscratch, w.dscratch_len,
                             w.iscratch, w.iscratch_len};
    ctx.slacks = w.slacks;
    return divbandb_aggregated_row_mir(s, 1, entries, w.row_index, w.row_value, rhs, w.x, ctx);
  }
  // 3. The rows summed with their multipliers (mode 1: a sparse part).
  int32_t gathered = 0;
  double rhs = 0.0;
  int32_t extra_rows = 0;
  // Adds a to the dense entry of idx. The value is zeroed at its first touch, so dense_t may hold
  // leftovers of an earlier row and needs no full sweep; this relies on mark being 0 for untouched
  // indices. If index 7 comes first, list[0] is 7 and mark[7] is 1.
  auto add = [&](int32_t idx, double a) {
    if (w.mark[idx] == 0) {
      if (gathered >= total) {
        fitted = false;
        return;
      }
      w.list[gathered] = idx;
      w.mark[idx] = ++gathered;
      w.dense_t[idx] = 0.0;
    }
    w.dense_t[idx] += a;
  };
  for (int32_t q = 0; q < k; ++q) {
    const int32_t i = rows[q];
    const TableauRowView v = divbandb_tableau_row_view(s, ws, i);
    // The sparse part keeps switch rows, LP rows that hold the candidate column, and pool cuts
    // that hold it and have at most 10 entries. Other rows need fewer than 11 entries, and at most
    // 11 of them enter, while fewer than 201 indices are gathered. A row is skipped whole, with
    // its right-hand side and slack, so what remains is still a valid sum of rows.
    if (mode == 1) {
      const bool own = (i < w.m || v.len <= 10) && row_holds(v, column);
      const bool always = i < w.m && s->lp.row_type != nullptr && s->lp.row_type[i] == RC_SWITCH;
      if (!own && !always) {
        if (!(v.len < 11 && extra_rows < 11 && gathered < 201)) continue;
        ++extra_rows;
      }
    }
    for (int32_t e = 0; e < v.len; ++e) {
      const int32_t j = v.cols[e];
      // The view's right-hand side is already net of fixed columns; adding them here would count
      // them twice.
      if (ws->lower[j] == ws->upper[j]) continue;
      add(j, u[q] * v.vals[e]);
    }
    rhs += u[q] * v.rhs;
    if (v.slack_sign != 0 && std::fabs(u[q]) > kTiny) add(n + i, v.slack_sign * u[q]);
  }
  // 4. The gathered entries, in index order.
  std::sort(w.list, w.list + gathered);
  for (int32_t q = 0; q < gathered; ++q) {
    const int32_t idx = w.list[q];
    // The mark is cleared before the size test, so entries that cancelled out are reset as well.
    // After the sort a mark no longer gives the place in the list, but nothing reads it as one
    // from here on.
    w.mark[idx] = 0;
    if (std::fabs(w.dense_t[idx]) <= kTiny) continue;
    w.row_index[entries] = idx;
    w.row_value[entries] = w.dense_t[idx];
    ++entries;
  }
  if (entries > kDenseRow) level &= ~kFlowBits;
  // 5.
  AggregatedRowContext ctx{ws,        call.slot,  call.best,     call.counts,
                           w.limit1,  total,      1,             level,
                           call.min_violation,    1000,          call.limit,
                           call.count, call.added_nnz, w.dscratch, w.dscratch_len,
                           w.iscratch, w.iscratch_len};
  ctx.slacks = w.slacks;
  // The first flag tells the routine whether every entry found room in the list.
  return divbandb_aggregated_row_mir(s, fitted ? 1 : 0, entries, w.row_index, w.row_value, rhs,
                                     w.x, ctx);
}

// Runs in stages: gates on the size of the cuts already held, removal of slack tableau cuts,
// arrays, a factorised basis, scored candidates, one basis solve and up to two attempts per
// candidate, and last the best cut that was scored but not filed. The point, the bounds and the
// basis must belong to the same LP, so the snapshot is taken again after each re-solve. The return
// value carries stops and failures; cuts and infeasibility go through *found.
int divbandb_separate_tableau_cuts(BnbState* s, CutPassContext* ctx, int32_t* found) {
  *found = 0;
  if (s == nullptr || ctx == nullptr || ctx->ws == nullptr || ctx->holder == nullptr ||
      s->model == nullptr || s->snapshot.x == nullptr || s->lp.row_matrix == nullptr)
    return 0;
  QuorvModel* model = s->model;
  CutWorkspace* ws = ctx->ws;
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  const bool root = s->cut_node_depth == 0;
  const double L = static_cast<double>(s->lp.nnz);
  const double Z = L;
  const double P = s->add_cut_per;
  // J and C read the state anew at each use, so the test after the deletion and the growth
  // measured in the loop see current values.
  auto J = [&]() { return static_cast<double>(s->basis_cut_length); };
  auto C = [&]() { return static_cast<double>(s->basis_cut_count); };
  // 1. Gates.
  if (root && ctx->timed != 0 && J() > 50 * C() && J() > (2.0 / 3.0) * L * P) return 0;
  if (s->nonlinear != 0) return 0;
  // 2. Old tableau cuts that no longer bind leave first.
  if (root && s->in_tree == 0 && (ctx->added == nullptr || *ctx->added == 0) &&
      (J() > 100 * C() || J() > (4.0 / 3.0) * L * P)) {
    int32_t deleted = 0;
    int relax = 0;
    if (divbandb_delete_flagged_slack_cuts(s, &deleted, &relax) > 0) {
      // The re-solve's outcome: solved, a stop or failure to hand up, or
      // no tableau this time.
      if (relax == QVERR_NO_MEMORY || relax == QVERR_ITER_LIMIT || relax == QVERR_TIME_LIMIT ||
          relax == QVERR_INTERRUPT)
        return relax;
      if (relax != QV_STATUS_GLOBAL_OPTIMUM && relax != QV_STATUS_OPTIMUM &&
          relax != BNB_RELAX_DOUBTFUL) {
        s->lp_refactor = 0;
        return 0;
      }
      // The re-solve moved the LP point, and everything below reads the snapshot.
      if (lp_snapshot_take(&s->snapshot, model, 1, nullptr) != 0) return 0;
    }
  }
  // Both limits must be exceeded to stop here, while either one starts the deletion above. With C
  // = 10, L = 9000 and P = 0.1 the limits are 1000 and 1200, so J = 1100 asks for a deletion but
  // does not stop the separator.
  if (J() > 100 * C() && J() > (4.0 / 3.0) * L * P) return 0;
  // 3. Candidate limit.
  const int32_t limit = divbandb_tableau_candidate_limit(n, m, s->ip.nint);
  int32_t cuts = 0;
  if (cutpool_get_count(model, &cuts, nullptr) != 0) cuts = 0;
  // One index space covers columns, then LP rows, then pool cuts. With n = 5, m = 3 and 2 cuts,
  // total is 10, the slack of LP row 1 is 6 and that of pool cut 0 is 8. The count is read after
  // the deletion, so it matches the renumbered pool.
  const int32_t total = n + m + cuts;

  // 4. The call's arrays, and the pass's slot lent arrays large enough for
  // a tableau row; its bound list stays the pass's.
  std::vector<double> dense(3 * static_cast<size_t>(total), 0.0);
  std::vector<int32_t> mark(total, 0), list(total + 1, 0);
  std::vector<int32_t> row_index(total + 1), cut_index(total + 1000);
  std::vector<double> row_value(total + 1), range(total + 1), cutv(total + 1),
      cut_value(total + 1000), xcopy(s->snapshot.x, s->snapshot.x + n),
      lcopy(ws->lower, ws->lower + n), slacks(static_cast<size_t>(m) + cuts, 0.0);
  const int32_t dlen = 6 * total + 1000, ilen = 3 * total + n + 1000;
  std::vector<double> dscratch(dlen);
  std::vector<int32_t> iscratch(ilen, 0);
  std::vector<int32_t> slot_index(total + 1000), best_index(total + 1000);
  std::vector<double> slot_value(total + 1000), best_value(total + 1000);
  BestCutSlot* slot = ctx->holder;
  int32_t* const kept_index = slot->index;
  double* const kept_value = slot->value;
  const int32_t kept_capacity = slot->capacity;
  if (slot->capacity < total + 1000) {
    slot->index = slot_index.data();
    slot->value = slot_value.data();
    slot->capacity = total + 1000;
  }
  // Restores the slot's own arrays on every way out and leaves it empty. It is declared after the
  // lent vectors and so is destroyed before them; the slot never keeps pointers into freed memory.
  struct GiveBack {
    BestCutSlot* slot;
    int32_t* index;
    double* value;
    int32_t capacity;
    ~GiveBack() {
      slot->index = index;
      slot->value = value;
      slot->capacity = capacity;
      slot->nnz = 0;
      slot->sense = 0;
    }
  } give_back{slot, kept_index, kept_value, kept_capacity};
  auto best_slot = std::make_unique<BestCutSlot>();
  BestCutSlot& best = *best_slot;
  best.index = best_index.data();
  best.value = best_value.data();
  best.capacity = total + 1000;

  // 5. A factorised basis that matches the LP's rows.
  if (!query_has_basis_factor(model) || s->lp_refactor != 0) {
    const Timestamp t0 = timer_now();
    // The basis is saved first so that a failed solve can be undone and a second solve can start
    // from the same place.
    std::vector<int> cbasis(n), rbasis(static_cast<size_t>(m) + cuts);
    if (SearchLp(model).get_basis(cbasis.data(), rbasis.data()) != 0) return 0;
    s->lp_refactor = 0;
    int saved_limit = 0;
    double saved_tol = 0.0;
    SearchLp(model).int_param(QV_IPARAM_SOLVER_TIMLMT, &saved_limit);
    SearchLp(model).dou_param(QV_DPARAM_SOLVER_FEASTOL, &saved_tol);
    // The time cap is the longest LP time plus 2 seconds, cut to what is left: 3 seconds gives 5,
    // or 4 if only 4 remain, and never less than 0.
    int32_t T = s->lp_time_max.seconds + 2;
    int32_t remaining = -1;
    if (s->has_time_limit != 0) {
      remaining = s->time_limit - timer_diff(bandb_clock(s), s->start_time).seconds;
      T = std::max(0, std::min(T, remaining));
    }
    SearchLp(model).set_int_param(QV_IPARAM_SOLVER_TIMLMT, T);
    int rc = bandb_solve_lp(s, 1);
    int status = 0;
    if (SearchLp(model).solution_status(&status) != 0) status = 13;
    if (status != QV_STATUS_OPTIMUM && rc == 0) rc = QVERR_NUMERIC;
    // Running into the cap is worth a second solve when much more time is left: with T = 5, 30
    // seconds left allow it and 8 do not, since the test is against 10.
    if (rc == QVERR_TIME_LIMIT && (remaining < 0 || remaining > 2 * T)) {
      SearchLp(model).load_basis(cbasis.data(), rbasis.data());
      rc = bandb_solve_lp(s, 2);
      if (SearchLp(model).solution_status(&status) != 0) status = 13;
      if (status != QV_STATUS_OPTIMUM && rc == 0) rc = QVERR_NUMERIC;
    }
    SearchLp(model).set_int_param(QV_IPARAM_SOLVER_TIMLMT, saved_limit);
    SearchLp(model).set_dou_param(QV_DPARAM_SOLVER_FEASTOL, saved_tol);
    if (rc != 0 || status != QV_STATUS_OPTIMUM) {
      // The saved basis goes back in, so the LP is not left at the basis of the failed solve. Only
      // an interrupt is passed up; other failures mean no cuts this time.
      SearchLp(model).load_basis(cbasis.data(), rbasis.data());
      return rc == QVERR_INTERRUPT ? QVERR_INTERRUPT : 0;
    }
    s->cut_resolve_time = timer_add(s->cut_resolve_time, timer_diff(timer_now(), t0));
    if (lp_snapshot_take(&s->snapshot, model, 1, nullptr) != 0) return 0;
    // This copy was made before the solve and would otherwise still hold the old point.
    std::copy(s->snapshot.x, s->snapshot.x + n, xcopy.begin());
  }
  const double* x = s->snapshot.x;
  // The slack of every row at the point, in the LP copy's reading.
  for (int32_t i = 0; i < m; ++i)
    slacks[i] = s->snapshot.slacks != nullptr ? s->snapshot.slacks[i] : 0.0;
  for (int32_t p = 0; p < cuts; ++p) {
    const TableauRowView v = divbandb_tableau_row_view(s, ws, m + p);
    double act = 0.0;
    for (int32_t e = 0; e < v.len; ++e)
      if (ws->lower[v.cols[e]] != ws->upper[v.cols[e]]) act += v.vals[e] * x[v.cols[e]];
    // The difference is stored without the slack's sign: a >= cut with right-hand side 2 and
    // activity 5 gets -3.
    slacks[m + p] = v.slack_sign != 0 ? v.rhs - act : 0.0;
  }

  // 6. Candidates.
  std::vector<int> cstat(n), rstat(static_cast<size_t>(m) + cuts);
  // A nonnegative column status is the column's position in the basis, which the basis solve below
  // takes as its unit vector; a negative one means the column is not basic.
  if (SearchLp(model).get_basis(cstat.data(), rstat.data()) != 0) return 0;
  const double f0 = divbandb_tableau_threshold(s->int_tol);
  std::vector<TableauCandidate> cand;
  // While the search solves one tree at a time, only its columns.
  const bool multi = s->ntrees > 0 && s->col_tree != nullptr && s->current_tree >= 0;
  for (int32_t j = 0; j < n; ++j) {
    if (cstat[j] < 0 || ws->lower[j] == ws->upper[j]) continue;
    if (multi && s->col_tree[j] != s->current_tree + 1) continue;
    // Links are 1-based with 0 for none, and a link beyond n stands for a complemented binary:
    // with n = 10, link 13 gives b = 12 and the value 1 - x[2].
    const int32_t vub = ws->vub_link != nullptr ? ws->vub_link[j] : 0;
    const int32_t vbl = ws->var_bound_link != nullptr ? ws->var_bound_link[j] : 0;
    const double xj = x[j];
    // The same binary is linked on both sides, so the column is scored by its distance from the
    // nearer of 0 and d: x = 3 with d = 10 scores 0.3.
    if (vub > 0 && vub == vbl) {
      const double d = ws->var_bound_coef[j];
      if (d > 0.0 && f0 < xj && xj < (1.0 - f0) * d)
        cand.push_back({j, std::min(xj, d - xj) / d});
    } else if (integer_column(s, j) || (s->lp.col_flags != nullptr &&
                                         (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0)) {
      double sc = folded(xj);
      // Scores of integer columns are rounded to single precision, so values that differ only by
      // noise tie and are then ordered by column.
      if (integer_column(s, j)) sc = static_cast<float>(sc);
      if (sc > f0) cand.push_back({j, sc});
    } else if (vub > 0) {
      const int32_t b = vub - 1;
      const double y = b >= n ? 1.0 - x[b - n] : x[b];
      const double sc = folded(y);
      // The column must also sit close to its variable bound. With an upper bound of 20, y = 0.5
      // and f0 = 0.01 the limit is 0.485 * 20 = 9.7, so 9.8 qualifies and 9 does not.
      if (sc > f0 && xj > (0.99 * y - f0) * ws->upper[j]) cand.push_back({j, sc});
    }
  }
  std::sort(cand.begin(), cand.end(), [](const TableauCandidate& a, const TableauCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.column < b.column;
  });

  // 7. The candidates' rows.
  TableauWork w{};
  w.n = n;
  w.m = m;
  w.cuts = cuts;
  // The row arrays hold every index once; the limits leave the Gomory
  // routine room for its three rows.
  w.limit1 = 3 * total + 2;
  w.limit2 = 2 * total + 2;
  w.dense_t = dense.data();
  w.dense_u = dense.data() + total;
  w.dense_d = dense.data() + 2 * static_cast<size_t>(total);
  w.mark = mark.data();
  w.list = list.data();
  w.row_index = row_index.data();
  w.row_value = row_value.data();
  w.range = range.data();
  w.cut = cutv.data();
  w.cut_index = cut_index.data();
  w.cut_value = cut_value.data();
  w.cut_capacity = static_cast<int32_t>(cut_index.size());
  w.x = xcopy.data();
  w.lower = lcopy.data();
  w.slacks = slacks.data();
  w.dscratch = dscratch.data();
  w.dscratch_len = dlen;
  w.iscratch = iscratch.data();
  w.iscratch_len = ilen;
  int32_t level = ctx->cut_level;
  int32_t filed = 0, added_nnz = 0;
  // The attempts share this record: filed and added_nnz grow through its pointers, and the loop
  // reads them to decide when to stop.
  TableauCall call{s, ws, slot, &best, ctx->counts, &w, &level, ctx->threshold,
                   ctx->limit, &filed, &added_nnz};
  std::vector<int32_t> out_idx(static_cast<size_t>(m) + cuts + 1), rows(out_idx.size());
  std::vector<double> out_val(out_idx.size()), mult(out_idx.size());
  const double J0 = J();
  int32_t yielded = 0, first_attempts = 0, result = 0;
  bool restrict_flag = false;
  const int32_t ncand = static_cast<int32_t>(cand.size());
  for (int32_t i = 0; i < ncand; ++i) {
    if (i > limit) break;
    if (i > kProgressEvery && i % kProgressEvery == 0) {
      const int p = bandb_check_progress(s, model, s->has_time_limit ? s->time_limit : -1,
                                          kProgressLocation, 0);
      if (p > 0) return QVERR_TIME_LIMIT;
      if (p < 0) return QVERR_INTERRUPT;
    }
    const int32_t V = cand[i].column;
    if (ws->lower[V] == ws->upper[V] || cstat[V] < 0) continue;
    int32_t len = 0;
    const int in_idx = cstat[V];
    const double one = 1.0;
    // Solving with the unit vector of the candidate's basis position yields its row of the basis
    // inverse, one multiplier per LP row or pool cut. A failed solve costs only this candidate.
    if (SearchLp(model).btran(1, &in_idx, &one, &len, out_idx.data(), out_val.data()) != 0)
      continue;
    int32_t k = 0;
    int64_t E = 0;
    for (int32_t e = 0; e < len; ++e) {
      if (!(std::fabs(out_val[e]) > kTiny)) continue;
      if (out_idx[e] < 0 || out_idx[e] >= m + cuts) continue;
      rows[k] = out_idx[e];
      mult[k] = out_val[e];
      // Columns shared by several rows are counted more than once, so E is an upper estimate of
      // the summed row's structural entries; it is capped at n below.
      E += row_length(s, ws, rows[k]);
      ++k;
    }
    E = std::min<int64_t>(E, n);
    double sfrac = 0.1;
    if (integer_column(s, V) ||
        (s->lp.col_flags != nullptr && (s->lp.col_flags[V] & BB_COL_IMPLIED_INTEGRAL) != 0)) {
      sfrac = folded(x[V]);
    } else if (ws->vub_link != nullptr && ws->vub_link[V] > 0) {
      const int32_t b = ws->vub_link[V] - 1;
      sfrac = folded(b >= n ? 1.0 - x[b - n] : x[b]);
    }
    const int32_t col_len =
        s->lp.col_matrix != nullptr ? s->lp.col_matrix->start[V + 1] - s->lp.col_matrix->start[V]
                                    : 0;
    int r = 0;
    bool first = false;
    // Up to 100 rows are always tried whole. From 101 to 1000 rows it takes an unrestricted call
    // and either a short sum, one of the first ten attempts or a value near one half: k = 400, E =
    // 25000, 12 attempts and sfrac = 0.3 is passed over.
    if (k <= 100 || (k <= 1000 && !restrict_flag &&
                     (E <= 10000 || first_attempts < 10 || sfrac > 0.49))) {
      first = true;
      ++first_attempts;
      r = divbandb_tableau_row_cut(call, k, rows.data(), mult.data(), V, 0);
    }
    // The sparse part is tried after a whole row that gave nothing, or in place of one that was
    // passed over; the second case demands a much shorter column.
    if ((first && r == 0 && col_len <= 50 && !restrict_flag) ||
        (!first && !restrict_flag && col_len <= 10))
      r = divbandb_tableau_row_cut(call, k, rows.data(), mult.data(), V, 1);
    if (r == -2) {
      result = 0;
      break;
    }
    if (r < 0) {
      // A negative result, kept until after the loop, blocks the best scored cut and turns *found
      // into -1.
      result = r;
      break;
    }
    result = r;
    if (r > 0) {
      if (ctx->limit - filed <= 0) break;
      ++yielded;
    }
    // 8. Growth.
    const double Y = added_nnz;
    const double G = J() - J0;
    // Candidates with little fractionality end the loop once the new cuts weigh something. With Z
    // = 10000 and more than 5 yielding candidates, 1000 filed nonzeros stop it at sfrac below
    // 0.05; below 0.1 it also takes G above 5000 and more than 10 yielding candidates.
    if (s->is_sub_mip == 0 && 10 * Y >= Z && yielded > 5) {
      if (sfrac < 0.05) break;
      if (sfrac < 0.1 && G > Z / 2 && yielded > 10) break;
    }
    const bool heavy =
        (10 * Y >= Z && yielded > 5 && sfrac < 0.2) || (5 * Y >= Z && sfrac < 0.3) || 2 * Y >= Z;
    if (heavy) {
      // With m = 50 and Z = 10000 the allowed growth is max(500, 1000) = 1000. In a sub-MIP a
      // heavy load ends the loop without this test.
      if (G > std::max(10.0 * m, Z / 10)) break;
      if (s->is_sub_mip != 0) break;
    }
    // Once set, the flag stays for the rest of the call: sparse parts and rows with more than 100
    // multipliers are no longer tried.
    if ((5 * Y >= Z && sfrac < 0.3) || 2 * Y >= Z) restrict_flag = true;
  }

  // The best scored cut.
  if (result >= 0 && best.sense != 0 && best.nnz >= 1 && ctx->limit - filed > 0 &&
      best.violation > ctx->threshold &&
      (yielded == 0 || (yielded <= 5 && best.violation > std::max(0.25, ctx->threshold)))) {
    // sg turns the coefficients to the <= reading, so the two tests below serve both senses.
    const double sg = best.sense < 0 ? -1.0 : 1.0;
    int32_t kept = 0;
    for (int32_t e = 0; e < best.nnz; ++e) {
      const int32_t j = best.index[e];
      const double a = best.value[e];
      // In the <= reading this term is never negative, so dropping it keeps the cut valid, and at
      // x = 0 it costs no violation.
      if (j < n && sg * a > 0.0 && ws->lower[j] == 0.0 && x[j] == 0.0) continue;
      if (j < n && sg * a < 0.0 && ws->upper[j] == 1.0 && x[j] == 1.0) {
        // The term is replaced by its value at the upper bound 1: x - 2y <= -1 with y = 1 at the
        // point becomes x <= 1, which is valid and just as violated there.
        best.rhs -= a;
        continue;
      }
      best.index[kept] = j;
      best.value[kept] = a;
      ++kept;
    }
    if (kept > 0 && divbandb_add_cut(s, ctx->limit, best.sense, s->zero_tol, best.rhs, kept,
                                     best.index, best.value, &filed, 0, ws->row_rhs, 1,
                                     best.tag) == 1) {
      if (ctx->counts != nullptr) {
        const CutFamilyRow* f = divbandb_cut_family_by_tag(best.tag);
        const int fam = f != nullptr ? f->basis_counter : -1;
        if (fam >= 0) ++ctx->counts->count[fam];
      }
    }
  }
  if (ctx->added != nullptr) *ctx->added += filed;
  *found = result < 0 ? -1 : filed;
  // The return is 0 even when a row proved the node infeasible, so the caller has to look at
  // *found.
  return 0;
}
