// Dual-bound penalties of branching candidates. For a basic integer column
// at a fractional value, its row of the simplex tableau bounds how much the
// objective must worsen in each child: the down child moves the column down
// by its distance to the floor, the up child up by the rest, and the dual
// ratio test over the row's nonbasic columns prices the least such move.
// The penalties give pseudo-costs their first values and may decide the
// branching before any trial is solved.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/branching.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

constexpr double kMinDistance = 1e-4;
constexpr int32_t kMaxCandidates = 1000;
constexpr double kNone = 1e30;
// Statuses of the ratio tests; -5 marks a column that must not enter.
constexpr int32_t kAtLower = -1;
constexpr int32_t kAtUpper = -2;
constexpr int32_t kFree = -3;
constexpr int32_t kBlocked = -5;

// The ratio-test record of one direction of one candidate.
struct Side {
  double first = kNone, second = kNone, range = kNone;
  double least_simple = kNone;
  double least_int = kNone;
  bool any_cont = false, any_int = false;

  // A continuous entry with ratio r, range w and simple value v.
  void continuous(double r, double w, double v) {
    any_cont = true;
    if (r < second) {
      if (r >= first) {
        second = std::max(r, 0.0);
      } else {
        second = first;
        first = std::max(r, 0.0);
        range = w;
      }
    }
    least_simple = std::min(least_simple, v);
  }
  void integer(double d) {
    any_int = true;
    least_int = std::min(least_int, std::fabs(d));
  }
  // The penalty for a move of size `size`; *blocked when the continuous
  // entries cannot carry the whole move; *determined when any entry exists.
  double penalty(double size, bool* blocked, bool* determined) const {
    *blocked = false;
    *determined = any_cont || any_int;
    double D = kNone;
    if (first < kNone) {
      if (range >= size) {
        D = size * first;
      } else if (second < kNone) {
        D = first * range + (size - range) * second;
      } else {
        *blocked = true;
        D = least_simple;
      }
    }
    if (any_int) D = std::min(D, least_int);
    return *determined ? D : 0.0;
  }
};

}  // namespace

int32_t node_select_by_penalties(BnbState* state, int32_t k, int32_t* cols, double threshold,
                                 int32_t* floors, double* fracs, float* pc_down, float* pc_up,
                                 int32_t* int_work, double* dbl_work, int32_t int_work_len,
                                 int32_t dbl_work_len) {
  BnbState* s = state;
  QuorvModel* model = s->model;
  const BbLpData& lp = s->lp;
  const double sm = lp.sense_mult;
  const int32_t m = lp.nrows, n = lp.ncols;

  // 1. The candidates, most fractional first.
  std::vector<ScorePair> pairs;
  pairs.reserve(static_cast<size_t>(std::max(k, 0)));
  for (int32_t i = 0; i < k; ++i) {
    const double a = std::fabs(fracs[i]);
    const double d = std::min(a, 1.0 - a);
    if (d > kMinDistance) pairs.push_back(ScorePair{i, static_cast<float>(d)});
  }
  if (pairs.empty()) return -1;
  std::sort(pairs.begin(), pairs.end(), [](const ScorePair& x, const ScorePair& y) {
    if (x.score != y.score) return x.score > y.score;
    return x.index < y.index;
  });
  if (pairs.size() > static_cast<size_t>(kMaxCandidates)) pairs.resize(kMaxCandidates);

  // 2. Gap and pseudo-cost cap.
  const double LP = s->snapshot.objective;
  const double gap = std::fabs(LP * sm - s->cutoff);
  const bool target = s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj != 0;
  double cap = static_cast<double>(static_cast<float>(1e20));
  if (target) {
    const double X = s->status == BNB_HAS_INCUMBENT ? s->cutoff : s->cutoff_obj * sm;
    cap = std::min(1000.0 * std::fabs(s->best_bound - X), 1e20);
  }

  // 3. The basis.
  int32_t c = 0;
  if (model == nullptr || model->cutPool == nullptr ||
      cutpool_get_count(model, &c, nullptr) != 0)
    c = 0;
  const int64_t need_i = 3 * int64_t{n} + 2 * int64_t{m} + 2 * int64_t{c};
  const int64_t need_d = int64_t{n} + 2 * int64_t{m} + 2 * int64_t{c};
  // The basis query writes the model's rows and cuts: the search's copy must
  // have the model's rows for the areas to fit.
  if (model == nullptr || model->numRows != m || model->numCols != n || int_work == nullptr ||
      dbl_work == nullptr || int_work_len < need_i ||
      dbl_work_len < need_d || lp.row_matrix == nullptr || s->snapshot.reduced_costs == nullptr)
    return -1;
  const int32_t mc = m + c;
  int32_t* cstat = int_work;
  int32_t* rstat = cstat + n;
  int32_t* tidx = rstat + mc;
  int32_t* mark = tidx + mc;
  double* alpha = dbl_work;
  double* tval = alpha + n;
  double* duals = tval + mc;
  if (SearchLp(model).get_basis(cstat, rstat) != 0) return -1;
  if (SearchLp(model).duals(duals) != 0) std::fill(duals, duals + mc, 0.0);
  std::fill(alpha, alpha + n, 0.0);
  std::fill(mark, mark + n, 0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t p = s->ip.col_to_int[j];
    if (p >= 0 && s->ip.int_lower[p] == s->ip.int_upper[p]) cstat[j] = kBlocked;
  }
  for (int32_t r = 0; r < mc; ++r) {
    if (rstat[r] >= 0) continue;
    char sense;
    if (r < m) {
      sense = lp.row_sense[r] == BB_SENSE_E ? 'E' : lp.row_sense[r] == BB_SENSE_G ? 'G' : 'L';
    } else {
      int8_t active = 0;
      sense = 'L';
      if (cutpool_get_cut_row(model, r - m, &active, &sense, nullptr, nullptr, nullptr, nullptr,
                              nullptr) != 0)
        sense = 'L';
    }
    if (sense == 'E') rstat[r] = kBlocked;
    if (sense == 'G') rstat[r] = kAtUpper;
  }
  const int32_t examined = std::min<int32_t>(static_cast<int32_t>(pairs.size()), m);
  const double zt = s->zero_tol;
  const int32_t dense_row = std::max(m / 10, 20);

  int32_t best = -1;
  double best_score = 0.0;
  int64_t total_touched = 0;
  std::vector<std::pair<int32_t, double>> logicals;
  // Only nonbasic columns that may move take part in a tableau row, and the
  // statuses stay put through the call: each row of the basis the
  // candidates' rows pass through keeps those entries of its own, gathered
  // at its first use, so the later candidates read them without testing
  // the status of every entry again.
  std::vector<int32_t> row_first(static_cast<size_t>(mc), -1), row_count(static_cast<size_t>(mc), 0);
  std::vector<int32_t> entry_col;
  std::vector<double> entry_value;
  size_t used = 0;
  // Every entry is written, and only a movable column's is kept (the next
  // entry overwrites the others), so that no branch depends on the status.
  auto gather = [&](const int32_t* index, const double* value, int32_t len) {
    const size_t need = used + static_cast<size_t>(len);
    if (entry_col.size() < need) {
      const size_t room = std::max(2 * entry_col.size(), need);
      entry_col.resize(room);
      entry_value.resize(room);
    }
    int32_t* ec = entry_col.data() + used;
    double* ev = entry_value.data() + used;
    size_t count = 0;
    for (int32_t q = 0; q < len; ++q) {
      const int32_t j = bb_entry_column(index[q]);
      ec[count] = j;
      ev[count] = value[q];
      count += cstat[j] > kBlocked && cstat[j] < 0 ? 1 : 0;
    }
    used += count;
  };
  auto movable_entries = [&](int32_t r) {
    if (row_first[r] < 0) {
      row_first[r] = static_cast<int32_t>(used);
      if (r < m) {
        const LMatrix* rm = lp.row_matrix;
        gather(rm->index + rm->start[r], rm->value + rm->start[r], rm->start[r + 1] - rm->start[r]);
      } else {
        int8_t active = 0;
        int32_t nnz = 0;
        const int32_t* ccols = nullptr;
        const double* ccoef = nullptr;
        if (cutpool_get_cut_row(model, r - m, &active, nullptr, nullptr, &nnz, &ccols, &ccoef,
                                nullptr) == 0 &&
            active != 0)
          gather(ccols, ccoef, nnz);
      }
      row_count[r] = static_cast<int32_t>(used) - row_first[r];
    }
    return row_first[r];
  };
  // alpha is zero outside the row being formed, so a column's first entry
  // adds to zero, which gives that entry's product itself; a touched column
  // enters touched once, in the order of its first entry. kept_alpha holds
  // the row's entries that pass the zero tolerance, beside touched.
  std::vector<int32_t> touched_list(static_cast<size_t>(n) + 1);
  std::vector<double> kept_alpha(static_cast<size_t>(n));
  int32_t* touched = touched_list.data();
  for (int32_t t = 0; t < examined; ++t) {
    const int32_t pos = pairs[t].index;
    const int32_t col = cols[pos];
    const double af = std::fabs(fracs[pos]);
    // Signed fractional parts: the distance down to the floor and up.
    const double f = fracs[pos] >= 0.0 ? af : 1.0 - af;
    const double g = 1.0 - f;
    const double flo = fracs[pos] >= 0.0 ? floors[pos] : floors[pos] - 1.0;

    // 4.1 and 4.2: bounded work.
    if (t > 10 && (std::min(f, g) < 0.01 || total_touched > 10000)) return best;
    if (cstat[col] < 0) continue;
    int32_t len = 0;
    const int32_t in_idx = cstat[col];
    const double one = 1.0;
    if (SearchLp(model).btran(1, &in_idx, &one, &len, tidx, tval) != 0) continue;
    if (t > 10 && len >= dense_row) continue;

    // 4.3 The tableau row, formed sparsely.
    int32_t ntouched = 0;
    logicals.clear();
    for (int32_t e = 0; e < len; ++e) {
      const int32_t r = tidx[e];
      const double rho = tval[e];
      if (r < 0 || r >= mc) continue;
      const int32_t first = movable_entries(r);
      const int32_t* ec = entry_col.data() + first;
      const double* ev = entry_value.data() + first;
      for (int32_t q = 0, cnt = row_count[r]; q < cnt; ++q) {
        const int32_t j = ec[q];
        alpha[j] += ev[q] * rho;
        touched[ntouched] = j;
        ntouched += mark[j] == 0 ? 1 : 0;
        mark[j] = 1;
      }
      if (rstat[r] < 0 && rstat[r] != kBlocked) logicals.push_back({r, rho});
    }
    // 4.4 A row touching too much is passed over.
    const bool too_wide = t >= 3 && ntouched >= 500 && (t >= 10 || ntouched >= 1000);
    // 4.5
    total_touched += ntouched;
    int32_t kept = 0;
    for (int32_t q = 0; q < ntouched; ++q) {
      const int32_t j = touched[q];
      mark[j] = 0;
      const double a = alpha[j];
      alpha[j] = 0.0;
      if (std::fabs(a) > zt) {
        kept_alpha[kept] = a;
        touched[kept++] = j;
      }
    }
    if (too_wide) continue;

    // 5. Ratio tests.
    Side down, up;
    for (int32_t q = 0; q < kept; ++q) {
      const int32_t j = touched[q];
      const double a = kept_alpha[q];
      const double d = s->snapshot.reduced_costs[j];
      const double r = d / a;
      const int32_t st = cstat[j];
      const bool is_int = s->ip.col_to_int[j] >= 0;
      const double lj = model->lower[j], uj = model->upper[j];
      const bool infinite = uj >= kNone || lj <= -kNone;
      const double width = (uj - lj) * std::fabs(a);
      if (st == kFree || (st == kAtUpper && a < 0.0) || (st == kAtLower && a > 0.0)) {
        if (!is_int || !(lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) || std::fabs(a) < f)
          down.continuous(r, infinite ? f : width, std::fabs(r) * f);
        else
          down.integer(d);
      }
      if (st == kFree || (st == kAtUpper && a > 0.0) || (st == kAtLower && a < 0.0)) {
        if (!is_int || !(lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) || std::fabs(a) < g)
          up.continuous(-r, infinite ? g : width, std::fabs(r) * g);
        else
          up.integer(d);
      }
    }
    for (const auto& [i, rho] : logicals) {
      if (!(std::fabs(rho) > zt)) continue;
      const double d = -duals[i];
      const double r = d / rho;
      const int32_t st = rstat[i];
      const bool int_slack = n + i < s->ip.map_cap && s->ip.col_to_int[n + i] >= 0;
      if ((st == kAtUpper && rho < 0.0) || (st == kAtLower && rho > 0.0)) {
        if (int_slack && std::fabs(rho) >= f)
          down.integer(d);
        else
          down.continuous(r, f, std::fabs(r) * f);
      }
      if ((st == kAtUpper && rho > 0.0) || (st == kAtLower && rho < 0.0)) {
        if (int_slack && std::fabs(rho) >= g)
          up.integer(d);
        else
          up.continuous(-r, g, std::fabs(r) * g);
      }
    }

    // 6. Penalties.
    bool down_blocked, down_known, up_blocked, up_known;
    double D = down.penalty(f, &down_blocked, &down_known);
    double U = up.penalty(g, &up_blocked, &up_known);
    if (!up.any_cont && down_blocked) return pos;
    if (up_blocked && (down_blocked || !down_known)) return pos;

    // 7. The root reduced costs.
    if (s->root_rc_saved != 0 && s->root_rc_up != nullptr && s->root_rc_down != nullptr) {
      const double ru = s->root_rc_up[col], rd = s->root_rc_down[col];
      if (std::fabs(ru) > 10.0 * s->feas_tol && up_known) {
        const double e = s->root_lp_obj + std::max(flo + 1.0 - s->col_lower[col], 1.0) * ru;
        if (sm * e > sm * LP && std::fabs(e - LP) > U) U = std::fabs(e - LP);
      }
      if (std::fabs(rd) > 10.0 * s->feas_tol && down_known) {
        const double e = s->root_lp_obj - std::max(s->col_upper[col] - flo, 1.0) * rd;
        if (sm * LP < sm * e && std::fabs(e - LP) > D) D = std::fabs(e - LP);
      }
    }

    // 8. Pseudo-costs.
    const int32_t q = s->ip.col_to_int[col];
    if (pc_down != nullptr && pc_up != nullptr && q >= 0) {
      uint8_t& flags = s->ip.int_flags[q];
      const bool up_seen = flags & IP_FLAG_PC_UP_SEEN, down_seen = flags & IP_FLAG_PC_DOWN_SEEN;
      if (!(up_seen && down_seen)) {
        if (U > 0.0 || D > 0.0) {
          const double pu = std::min(U / std::max(g, 1e-5), cap);
          const double pd = std::min(D / std::max(f, 1e-5), cap);
          if (!(flags & IP_FLAG_PC_FROM_PENALTY)) {
            if (!up_seen) pc_up[q] = static_cast<float>(pu);
            if (!down_seen) pc_down[q] = static_cast<float>(pd);
            flags |= IP_FLAG_PC_FROM_PENALTY;
          } else {
            if (!up_seen && U > 0.0 && pu > pc_up[q]) pc_up[q] = static_cast<float>(pu);
            if (!down_seen && D > 0.0 && pd > pc_down[q]) pc_down[q] = static_cast<float>(pd);
          }
        } else {
          if (!up_seen) pc_up[q] = 0.0f;
          if (!down_seen) pc_down[q] = 0.0f;
          flags |= IP_FLAG_PC_FROM_PENALTY;
        }
      }
    }
    if (!(U > 0.0 || D > 0.0)) continue;

    // 9. The choice.
    const double lo = std::min(U, D), hi = std::max(U, D);
    const double Wa = s->tree.pc_weight_a, Wb = s->tree.pc_weight_b;
    double score = lo * Wb + std::max(Wa, Wb) * std::min(f, g) * 0.48;
    score += gap > 0.0 ? hi * Wa / gap : hi * Wa;
    if (target) {
      if (hi > gap) {
        if (lo > 0.0) return pos;
        continue;
      }
      if (lo > threshold && lo > 0.0) return pos;
      if (!(lo > gap / 2.0)) continue;
    } else {
      if (lo > threshold && lo > 0.0) return pos;
      continue;
    }
    if (best < 0 || score > best_score) {
      best = pos;
      best_score = score;
    }
  }
  return best;
}
