// The row-frontier dynamic programme: integer columns are taken one at a
// time in a band order; a state holds, per open row, its partial activity in
// a slot of the kind "more is better" (an L row keeps the negated activity,
// an equality row both), so one lower limit per slot drops states that can
// no longer reach the row, and values above the upper limit are cut down
// because the rest of the columns cannot bring them back below the row.
#include "bnb/heur/tklsknap_frontier_dp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bnb/heur/tklsknap_rows.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr int32_t kMaxRange = 7;          // largest range of an integer column
constexpr int32_t kDenseEntries = 5;      // entries per f that make a column dense
constexpr int32_t kDenseColumns = 3;      // dense columns per f allowed
constexpr int32_t kCrowdedColumns = 12;   // integer columns per f that make a row crowded
constexpr int32_t kCrowdedRows = 4;       // crowded rows per f allowed
constexpr int32_t kSortedEntries = 5;     // columns with more entries stay unsorted at the end
constexpr int32_t kDominanceBelow = 1001; // the pairwise dominance pass runs below this count

bool is_gub(uint8_t code) { return code == RC_GUB || code == RC_GUB_REV; }

// History of the states: (parent record, position + 1, amount) with a
// reference count; freed records are reused.
struct History {
  struct Rec {
    int32_t parent;
    int32_t pos1;
    int32_t amount;
    int32_t refs;
  };
  std::vector<Rec> recs;
  std::vector<int32_t> free_list;
  int32_t capacity = 0;
  // A new record held once; -1 when the store is full.
  int32_t add(int32_t parent, int32_t pos1, int32_t amount) {
    int32_t r;
    if (!free_list.empty()) {
      r = free_list.back();
      free_list.pop_back();
    } else {
      if (static_cast<int32_t>(recs.size()) >= capacity) return -1;
      recs.push_back({});
      r = static_cast<int32_t>(recs.size()) - 1;
    }
    recs[r] = {parent, pos1, amount, 1};
    if (parent >= 0) ++recs[parent].refs;
    return r;
  }
  void release(int32_t r) {
    while (r >= 0 && --recs[r].refs == 0) {
      free_list.push_back(r);
      r = recs[r].parent;
    }
  }
};

// One entry of a row in position order.
struct RowEntry {
  int32_t pos;
  double coef;
};

}  // namespace

int tklsknap_frontier_dp_prepare(const BnbState* state, const double* lower, const double* upper,
                                 double* rhs, const double* obj, int32_t f, FrontierPrep* prep) {
  const BbLpData& lp = state->lp;
  const int32_t n = lp.ncols;
  const int32_t m = lp.nrows;
  const double zt = state->zero_tol;
  const double sense = lp.sense_mult;
  prep->int_cols.clear();
  prep->slack_cols.assign(m, -1);
  prep->labels.assign(m, 0);
  prep->row_counts.assign(m, 0);
  prep->obj_const = 0.0;
  if (lp.col_matrix == nullptr) return 0;
  // 1. Labels.
  for (int32_t i = 0; i < m; ++i)
    prep->labels[i] = lp.row_sense[i] == BB_SENSE_FREE ? FRONTIER_ROW_FREE
                                                      : lp.row_sense[i] * (i + 1);
  // 2.-3. Fixed and continuous columns first, so that the rows the slacks
  // free are known before the integer columns are counted.
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j]) {
      prep->obj_const += lower[j] * obj[j];
      continue;
    }
    if (tklsknap_is_integer(state, j)) continue;
    const bool lo_fin = lower[j] > -BB_INF_SUMS;
    const bool up_fin = upper[j] < BB_INF_SUMS;
    if (lo_fin && up_fin) return 0;
    int32_t nnz = 0, row = -1;
    double a = 0.0;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double v) {
      ++nnz;
      row = i;
      a = v;
    });
    const double c = obj[j];
    if (nnz == 0) {
      // Alone, it sits at the finite bound its cost pushes it to; a cost
      // pushing toward an infinite bound makes the model unbounded.
      const double sc = sense * c;
      if (std::fabs(c) > zt && ((sc > 0.0 && !lo_fin) || (sc < 0.0 && !up_fin))) return 0;
      continue;
    }
    if (nnz > 1 || std::fabs(c) > zt) return 0;
    if (prep->slack_cols[row] >= 0) return 0;  // a second slack in one row
    prep->slack_cols[row] = j;
    if (!lo_fin && !up_fin) {
      prep->labels[row] = FRONTIER_ROW_FREE;  // a free slack absorbs any activity
      continue;
    }
    const double beta = lo_fin ? lower[j] : upper[j];
    rhs[row] -= a * beta;
    const double dir = lo_fin ? a : -a;  // > 0: the row reads activity <= rhs
    const int32_t rs = lp.row_sense[row];
    // A slack running against the row's own sense leaves a row whose slack
    // value the programme does not settle; such models are left to others.
    if ((rs == BB_SENSE_L && dir < 0.0) || (rs == BB_SENSE_G && dir > 0.0)) return 0;
    prep->labels[row] = dir > 0.0 ? j + 1 : -(j + 1);
  }
  // 4. Integer columns.
  int32_t dense = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j] || !tklsknap_is_integer(state, j)) continue;
    if (lower[j] != 0.0 || !(upper[j] <= kMaxRange + state->int_tol)) return 0;
    const double r = std::floor(upper[j] + state->int_tol);
    if (std::fabs(upper[j] - r) > state->int_tol || r < 1.0) return 0;
    prep->int_cols.push_back(j);
    int32_t nnz = 0;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double) {
      if (prep->labels[i] == FRONTIER_ROW_FREE) return;
      ++prep->row_counts[i];
      ++nnz;
    });
    if (nnz >= kDenseEntries * f) ++dense;
  }
  if (dense > kDenseColumns * f) return 0;
  // 5.
  if (prep->int_cols.empty()) return 0;
  int32_t crowded = 0;
  for (int32_t i = 0; i < m; ++i)
    if (prep->row_counts[i] > kCrowdedColumns * f) ++crowded;
  if (crowded > kCrowdedRows * f) return 0;
  // 6.
  std::vector<FrontierKey> keys(prep->int_cols.size());
  tklsknap_order_frontier_columns(state, prep->row_counts.data(), prep->int_cols.data(),
                                  static_cast<int32_t>(prep->int_cols.size()), keys.data());
  return 1;
}

void tklsknap_order_frontier_columns(const BnbState* state, const int32_t* row_counts,
                                     int32_t* columns, int32_t count, FrontierKey* keys) {
  const BbLpData& lp = state->lp;
  const int32_t m = lp.nrows;
  if (lp.col_matrix == nullptr) return;
  std::vector<int32_t> last;
  std::vector<FrontierKey> rec_first, rec_second;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t j = columns[p];
    int32_t nnz = 0, key_row = -1;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double) {
      ++nnz;
      if (key_row < 0 || row_counts[i] < row_counts[key_row] ||
          (row_counts[i] == row_counts[key_row] && i < key_row))
        key_row = i;
    });
    if (nnz > kSortedEntries) {
      last.push_back(j);
      continue;
    }
    int32_t key = key_row < 0 ? 0 : key_row + m * row_counts[key_row] + 1;
    bool structured = false;
    if (lp.row_type != nullptr) {
      tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) {
        const uint8_t code = lp.row_type[i];
        if (is_gub(code)) {
          key -= 1;
          structured = true;
        } else if (code == RC_PLANTLOC) {
          key -= std::fabs(a) > 1.0 ? nnz - 1 : 1;
          structured = true;
        }
      });
    }
    (structured ? rec_first : rec_second).push_back({j, key});
  }
  const auto by_key = [](const FrontierKey& x, const FrontierKey& y) {
    return x.key < y.key || (x.key == y.key && x.column < y.column);
  };
  std::sort(rec_first.begin(), rec_first.end(), by_key);
  std::sort(rec_second.begin(), rec_second.end(), by_key);
  int32_t p = 0;
  for (const FrontierKey& k : rec_first) keys[p] = k, columns[p++] = k.column;
  for (const FrontierKey& k : rec_second) keys[p] = k, columns[p++] = k.column;
  for (int32_t j : last) keys[p] = {j, 0}, columns[p++] = j;
}

namespace {

// The programme proper, after preparation; throws std::bad_alloc.
int run_programme(BnbState* state, const double* lower, const double* upper, const double* rhs0,
                  const double* obj, double* x, double* objective, int32_t f, int32_t* status,
                  int32_t time_limit, FrontierPrep& prep, std::vector<double>& b) {
  const BbLpData& lp = state->lp;
  const int32_t n = lp.ncols;
  const int32_t m = lp.nrows;
  const double t = state->feas_tol;
  const double sense = lp.sense_mult;
  const int32_t v = std::clamp(f / 2, 1, 10);
  const int32_t nslots = FRONTIER_SLOTS_PER_V * v;
  const int64_t state_cap = static_cast<int64_t>(FRONTIER_STATES_PER_F) * f;
  const int32_t ncol = static_cast<int32_t>(prep.int_cols.size());

  // Rows in position order, with their first and last positions.
  std::vector<std::vector<RowEntry>> row_entries(m);
  std::vector<int32_t> range(ncol);
  for (int32_t p = 0; p < ncol; ++p) {
    const int32_t j = prep.int_cols[p];
    range[p] = static_cast<int32_t>(std::floor(upper[j] + state->int_tol));
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) {
      if (prep.labels[i] != FRONTIER_ROW_FREE) row_entries[i].push_back({p, a});
    });
  }
  std::vector<int32_t> slot_act(m, -1), slot_neg(m, -1);
  std::vector<char> slot_used(nslots, 0);
  std::vector<double> lo(nslots, -BB_INF), hi(nslots, BB_INF);

  // The state store: slot values, objective and history record per state.
  std::vector<double> vals, sobj;
  std::vector<int32_t> shist;
  History hist;
  hist.capacity = FRONTIER_HISTORY_PER_F * f;
  vals.assign(nslots, 0.0);
  sobj.assign(1, 0.0);
  shist.assign(1, -1);
  int64_t count = 1;

  std::vector<int32_t> col_slots;
  std::vector<double> col_coef, base(nslots);
  std::vector<char> dead;
  // Drops the states marked dead among the first `upto`, releasing their
  // history, and closes the gaps in the store.
  auto compact = [&](int64_t upto) {
    int64_t w = 0;
    for (int64_t s = 0; s < count; ++s) {
      if (s < upto && dead[s]) {
        hist.release(shist[s]);
        continue;
      }
      if (w != s) {
        std::copy(vals.begin() + s * nslots, vals.begin() + (s + 1) * nslots,
                  vals.begin() + w * nslots);
        sobj[w] = sobj[s];
        shist[w] = shist[s];
      }
      ++w;
    }
    count = w;
    vals.resize(count * nslots);
    sobj.resize(count);
    shist.resize(count);
  };
  std::vector<int32_t> open_slots;
  std::vector<int64_t> by_obj, rivals_end;
  std::vector<double> lead;
  for (int32_t p = 0; p < ncol; ++p) {
    const int32_t j = prep.int_cols[p];
    // Slots of the rows this column opens, and the column's vector.
    col_slots.clear();
    col_coef.clear();
    bool out_of_slots = false;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) {
      const int32_t label = prep.labels[i];
      if (label == FRONTIER_ROW_FREE || out_of_slots) return;
      // A G row keeps its activity, an L row the negated activity, an
      // equality row both; the lowest free slot is taken first.
      for (int32_t* slot : {&slot_act[i], &slot_neg[i]}) {
        const bool wanted = slot == &slot_act[i] ? label <= 0 : label >= 0;
        if (!wanted || *slot >= 0) continue;
        int32_t k = 0;
        while (k < nslots && slot_used[k]) ++k;
        if (k == nslots) {
          out_of_slots = true;
          return;
        }
        slot_used[k] = 1;
        *slot = k;
      }
      if (slot_act[i] >= 0) col_slots.push_back(slot_act[i]), col_coef.push_back(a);
      if (slot_neg[i] >= 0) col_slots.push_back(slot_neg[i]), col_coef.push_back(-a);
    });
    if (out_of_slots) {
      *status = FRONTIER_NO_SLOT;
      return 0;
    }
    // This step's limits of the column's slots, from what later columns can
    // still add or take away.
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double) {
      if (prep.labels[i] == FRONTIER_ROW_FREE) return;
      double more = 0.0, less = 0.0;
      for (const RowEntry& e : row_entries[i]) {
        if (e.pos <= p) continue;
        const double d = e.coef * range[e.pos];
        if (d > 0.0) more += d;
        else less -= d;
      }
      if (slot_act[i] >= 0) {
        lo[slot_act[i]] = b[i] - t - more;
        hi[slot_act[i]] = b[i] + t + less;
      }
      if (slot_neg[i] >= 0) {
        lo[slot_neg[i]] = -(b[i] + t) - less;
        hi[slot_neg[i]] = t - b[i] + more;
      }
    });
    if (time_limit > -2) {
      const int r = bandb_check_progress(state, state->model, time_limit,
                                          CB_LOC_MIP, 1);
      if (r != 0) return r < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
    }
    // Spawn amounts 1 .. range of every state, then test the state itself.
    const double gain = -sense * obj[j];
    const int64_t n0 = count;
    dead.assign(n0, 0);
    const size_t ns = col_slots.size();
    for (int64_t s = 0; s < n0; ++s) {
      std::copy(vals.begin() + s * nslots, vals.begin() + (s + 1) * nslots, base.begin());
      for (int32_t k = 1; k <= range[p]; ++k) {
        bool ok = true;
        for (size_t q = 0; q < ns && ok; ++q)
          ok = base[col_slots[q]] + k * col_coef[q] >= lo[col_slots[q]];
        if (!ok) continue;
        if (count >= state_cap) {
          *status = FRONTIER_STORE_FULL;
          return 0;
        }
        const int32_t rec = hist.add(shist[s], p + 1, k);
        if (rec < 0) {
          *status = FRONTIER_UNSUITED;
          return 0;
        }
        vals.insert(vals.end(), base.begin(), base.end());
        double* nv = vals.data() + count * nslots;
        for (size_t q = 0; q < ns; ++q)
          nv[col_slots[q]] = std::min(base[col_slots[q]] + k * col_coef[q], hi[col_slots[q]]);
        sobj.push_back(sobj[s] + k * gain);
        shist.push_back(rec);
        ++count;
      }
      double* ov = vals.data() + s * nslots;
      for (size_t q = 0; q < ns; ++q) {
        if (ov[col_slots[q]] < lo[col_slots[q]]) {
          dead[s] = 1;
          break;
        }
        ov[col_slots[q]] = std::min(ov[col_slots[q]], hi[col_slots[q]]);
      }
    }
    compact(n0);
    if (count == 0) {
      *status = FRONTIER_INFEASIBLE;
      return 0;
    }
    // Dominated states: no better objective and no better slot anywhere; of
    // identical states the first stays.
    open_slots.clear();
    for (int32_t k = 0; k < nslots; ++k)
      if (slot_used[k]) open_slots.push_back(k);
    if (count < kDominanceBelow) {
      dead.assign(count, 0);
      // Only a state with an objective at least as good can dominate: the
      // states in falling objective order, and per state the end of those
      // not below it, so that each state is tested against those alone.
      // Whether a state dies does not depend on the order its rivals are
      // tried in (the rivals' marks are those of the states before it).
      by_obj.resize(count);
      for (int64_t s = 0; s < count; ++s) by_obj[s] = s;
      std::sort(by_obj.begin(), by_obj.end(), [&sobj](int64_t a, int64_t c) {
        return sobj[a] > sobj[c] || (sobj[a] == sobj[c] && a < c);
      });
      rivals_end.resize(count);
      for (int64_t r = count; r-- > 0;) {
        const bool tie_next = r + 1 < count && sobj[by_obj[r + 1]] == sobj[by_obj[r]];
        rivals_end[by_obj[r]] = tie_next ? rivals_end[by_obj[r + 1]] : r + 1;
      }
      // A rival below the state in the first open slot cannot dominate it:
      // that slot's values in the rivals' order let the scan pass such a
      // rival without reaching into the store.
      const bool any_open = !open_slots.empty();
      const int32_t k0 = any_open ? open_slots[0] : 0;
      lead.resize(count);
      for (int64_t r = 0; r < count; ++r) lead[r] = any_open ? vals[by_obj[r] * nslots + k0] : 0.0;
      for (int64_t s = 0; s < count; ++s) {
        const double* sv = vals.data() + s * nslots;
        const double s0 = any_open ? sv[k0] : 0.0;
        for (int64_t r = 0; r < rivals_end[s] && !dead[s]; ++r) {
          if (lead[r] < s0) continue;
          const int64_t o = by_obj[r];
          if (o == s || dead[o]) continue;
          const double* ovv = vals.data() + o * nslots;
          bool dominates = true, strict = sobj[o] > sobj[s];
          for (int32_t k : open_slots) {
            if (ovv[k] < sv[k]) {
              dominates = false;
              break;
            }
            if (ovv[k] > sv[k]) strict = true;
          }
          if (dominates && (strict || o < s)) dead[s] = 1;
        }
      }
      compact(count);
    }
    // Rows this column closes give back their slots.
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double) {
      if (prep.labels[i] == FRONTIER_ROW_FREE || row_entries[i].back().pos != p) return;
      for (int32_t* slot : {&slot_act[i], &slot_neg[i]}) {
        if (*slot < 0) continue;
        for (int64_t s = 0; s < count; ++s) vals[s * nslots + *slot] = 0.0;
        slot_used[*slot] = 0;
        lo[*slot] = -BB_INF;
        hi[*slot] = BB_INF;
        *slot = -1;
      }
    });
  }

  // 3. The best state and its amounts.
  int64_t best = 0;
  for (int64_t s = 1; s < count; ++s)
    if (sobj[s] > sobj[best]) best = s;
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j]) {
      x[j] = lower[j];
      continue;
    }
    x[j] = 0.0;
    if (tklsknap_is_integer(state, j)) continue;
    // A continuous column without entries sits at the finite bound its
    // cost favours (the lower one without a cost), else at 0.
    const bool lo_fin = lower[j] > -BB_INF_SUMS;
    const bool up_fin = upper[j] < BB_INF_SUMS;
    const double sc = sense * obj[j];
    if (lo_fin && (sc >= 0.0 || std::fabs(obj[j]) <= state->zero_tol || !up_fin))
      x[j] = lower[j];
    else if (up_fin)
      x[j] = upper[j];
  }
  for (int32_t r = shist[best]; r >= 0; r = hist.recs[r].parent)
    x[prep.int_cols[hist.recs[r].pos1 - 1]] = hist.recs[r].amount;
  // Slacks take what their rows leave, within their bounds.
  std::vector<double> act(m, 0.0);
  for (int32_t j : prep.int_cols)
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) { act[i] += a * x[j]; });
  for (int32_t i = 0; i < m; ++i) {
    const int32_t sj = prep.slack_cols[i];
    if (sj < 0) continue;
    double a = 0.0;
    tklsknap_for_bound_rows(lp, sj, [&](int32_t, double c) { a = c; });
    double value = (b[i] - act[i]) / a;
    if (lower[sj] > -BB_INF_SUMS) value += lower[sj];
    else if (upper[sj] < BB_INF_SUMS) value += upper[sj];
    x[sj] = std::clamp(value, lower[sj], upper[sj]);
  }
  // The point must hold every row before it is reported.
  if (!tklsknap_rows_hold(state, lower, upper, x, rhs0, act)) {
    *status = FRONTIER_UNSUITED;
    return 0;
  }
  double total = 0.0;
  for (int32_t j = 0; j < n; ++j) total += obj[j] * x[j];
  *objective = total;
  *status = FRONTIER_SOLVED;
  return 0;
}

}  // namespace

int tklsknap_row_frontier_dp(BnbState* state, const double* lower, const double* upper,
                             const double* rhs, const double* obj, double* x, double* objective,
                             int32_t f, int32_t* status, int32_t time_limit) {
  *status = FRONTIER_UNSUITED;
  if (f < 1) f = 1;
  try {
    if (state->lp.col_matrix == nullptr && bblpdata_ensure_col_matrix(&state->lp) != 1)
      return 0;
    FrontierPrep prep;
    std::vector<double> b(rhs, rhs + state->lp.nrows);
    if (tklsknap_frontier_dp_prepare(state, lower, upper, b.data(), obj, f, &prep) != 1)
      return 0;
    *status = FRONTIER_SOLVED;
    const int e = run_programme(state, lower, upper, rhs, obj, x, objective, f, status,
                                time_limit, prep, b);
    if (e != 0) *status = FRONTIER_UNSUITED;
    return e;
  } catch (const std::bad_alloc&) {
    *status = FRONTIER_UNSUITED;
    return QVERR_NO_MEMORY;
  }
}
