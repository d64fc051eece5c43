// Integer parallel columns of one pattern group: sets of scalar multiples
// are formed; a pair whose costs follow the ratio merges into one integer
// column where every integer of the merged range splits back into
// integers (primal); otherwise dominance fixes or bounds a column (dual),
// identical columns get the bounds their rows imply on their sum (dual),
// the halves of a split free integer get a knapsack bound (dual), and
// binaries left alone in one row keep only the cheapest literal of a set
// row or get conflict edges (dual).
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipdub.h"

namespace {

bool live_entry(const BbLpData* lp, const LMatrix* cm, int32_t p) {
  return cm->value[p] != 0.0 && (lp->row_flags[cm->index[p]] & BB_ROW_DROPPED) == 0;
}

double first_coef(const BbLpData* lp, int32_t j) {
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (live_entry(lp, cm, p)) return cm->value[p];
  return 0.0;
}

}  // namespace

// Column a is a multiple of column b: the same live rows (matched by row
// index) and every entry within etol of the ratio of the first entries,
// both ways.
bool mipdub_parallel_columns(const BbLpData* lp, int32_t a, int32_t b, double etol) {
  const LMatrix* cm = lp->col_matrix;
  int32_t p = cm->start[a], q = cm->start[b];
  const int32_t pe = cm->start[a + 1], qe = cm->start[b + 1];
  double a0 = 0.0, b0 = 0.0;
  while (true) {
    while (p < pe && !live_entry(lp, cm, p)) ++p;
    while (q < qe && !live_entry(lp, cm, q)) ++q;
    if (p == pe || q == qe) return p == pe && q == qe && a0 != 0.0;
    if (cm->index[p] != cm->index[q]) return false;
    const double x = cm->value[p], y = cm->value[q];
    if (a0 == 0.0) {
      a0 = x;
      b0 = y;
    } else if (std::fabs(x - (a0 / b0) * y) > etol || std::fabs(x * (b0 / a0) - y) > etol) {
      return false;
    }
    ++p;
    ++q;
  }
}

namespace {

bool is_fixed(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return w->col_nrows[j] < 0 || ip->int_lower[k] == ip->int_upper[k];
}

bool binary_column(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

bool infinite_int(double value) { return value >= BB_INT_UP_INFINITE || value <= BB_INT_LO_INFINITE; }

MipdubBoundStatus status_of(MipPresolveWork* w, int32_t j) {
  MipdubBoundStatus s{1, 1};
  double lo = 0.0, up = 0.0;
  mipdub_column_implied_bounds(w->lp, w->intdata, w->col_lower, w->col_upper, w->row_rhs,
                               w->col_nrows, j, &s.lower_needed, &s.upper_needed, &lo, &up);
  return s;
}

}  // namespace

PassResult findDuplicateColumns(MipPresolveWork* w, PresolveRecord* record,
                                const MipParamBlock* params, PresolveCounts* counts, int32_t count,
                                int32_t* members, int32_t* scratch, int32_t round,
                                MipdubKeyValue* records) {
  const double tol = params->zeroTol, etol = 10.0 * tol;
  const BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  const double sense = lp->obj_sense;
  // scratch: the multiple set of the current member, the binaries examined
  // as the first of a pair, and the covering step's candidates (count each).
  const int32_t cap = count;
  int32_t* set = scratch;
  int32_t* binaries = scratch + cap;
  int32_t* candidates = scratch + 2 * cap;
  int32_t nbinaries = 0;
  PassResult changed = PASS_UNCHANGED;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = members[i];
    if (w->col_nrows[p] < 0) continue;
    // 1. The multiple set of p.
    int32_t setn = 1, front = 1;
    set[0] = p;
    int32_t end = count;
    for (int32_t k = i + 1; k < end;) {
      if (w->col_nrows[p] < 0) break;
      const int32_t d = members[k];
      if (w->col_nrows[d] < 0) {
        members[k] = members[--end];
        members[end] = d;
        continue;
      }
      if (mipdub_parallel_columns(lp, p, d, etol)) {
        const double ratio = first_coef(lp, p) / first_coef(lp, d);
        if (std::fabs(ratio - 1.0) < tol) {
          set[setn++] = set[front];
          set[front++] = d;
        } else {
          set[setn++] = d;
        }
        members[k] = members[--end];
        members[end] = d;
        continue;
      }
      if (round == 0 && !is_fixed(w, p) && !is_fixed(w, d)) {
        int32_t moved = 0;
        const PassResult r = mipdub_pair_dominance(p, d, w, record, params, counts, &moved);
        if (r > PASS_CHANGED) return r;
        if (moved != 0) changed = PASS_CHANGED;
        if (r == PASS_CHANGED) {
          if (w->col_nrows[d] < 0) {
            members[k] = members[--end];
            members[end] = d;
            continue;
          }
          if (w->col_nrows[p] < 0) break;
        }
      }
      ++k;
    }
    count = end;
    if (setn < 2 || w->col_nrows[p] < 0) continue;
    // 3. Covering rows.
    {
      const PassResult r =
          mipdub_reduce_covering_duplicates(w, record, counts, &setn, set, candidates);
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) changed = PASS_CHANGED;
    }
    // 4. Identical subgroups: the rows see only their sum.
    for (int32_t s = 0; s < setn;) {
      int32_t q = 1;
      const double c0 = first_coef(lp, set[s]);
      for (int32_t k = s + 1; k < setn; ++k)
        if (std::fabs(first_coef(lp, set[k]) / c0 - 1.0) < tol) std::swap(set[k], set[s + q++]);
      int32_t rest = setn - s;
      const int32_t others = rest - q;
      const PassResult r =
          mipdub_tighten_identical_sum(w, record, params, counts, q, &rest, set + s);
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) changed = PASS_CHANGED;
      setn = s + rest;
      s += rest - others;
    }
    // 5. Pairs of the set.
    for (int32_t o = 0; o < setn; ++o) {
      int32_t t = set[o];
      if (w->col_nrows[t] < 0) continue;
      MipdubBoundStatus st = status_of(w, t);
      for (int32_t q = o + 1; q < setn && w->col_nrows[t] >= 0;) {
        int32_t v = set[q];
        if (w->col_nrows[v] < 0) {
          ++q;
          continue;
        }
        double R = first_coef(lp, t) / first_coef(lp, v);
        if (std::fabs(R - 0.5) < tol) {
          std::swap(set[o], set[q]);
          std::swap(t, v);
          R = 2.0;
          st = status_of(w, t);
        }
        const double D = (w->cost[t] - R * w->cost[v]) * sense;
        const bool unit = std::fabs(std::fabs(R) - 1.0) < tol;
        MipdubBoundStatus sv{1, 1};
        if (!(std::fabs(D) <= tol && unit)) sv = status_of(w, v);
        if (std::fabs(D) < tol) {
          // With R = 2 the odd values of the merged range need v to move.
          const int32_t kv = ip->col_to_int[v];
          const bool v_moves = ip->int_upper[kv] > ip->int_lower[kv];
          if (unit || (binary_column(w, t) && std::fabs(R - 2.0) < tol && v_moves)) {
            if (mipdub_merge_integer_columns(w, record, counts, t, v, R) == PASS_OUT_OF_MEMORY)
              return PASS_OUT_OF_MEMORY;
            set[q] = set[--setn];
            changed = PASS_CHANGED;
            st = status_of(w, t);
            continue;
          }
        }
        if (unit) {
          int32_t fix_t = 0;
          double value = 0.0;
          if (mipdub_dominance_table(w, t, v, D, R, st, sv, &fix_t, &value) != 0) {
            const int32_t j = fix_t != 0 ? t : v;
            if (infinite_int(value) || std::fabs(value) >= BB_INF_SUMS) return PASS_UNBOUNDED;
            if (mipdub_fix_integer_at_bound(j, value, w, record, counts) != PASS_UNCHANGED)
              return PASS_OUT_OF_MEMORY;
            changed = PASS_CHANGED;
            if (fix_t != 0) break;
            set[q] = set[--setn];
            continue;
          }
        }
        if (round == 0 && !is_fixed(w, t) && !is_fixed(w, v)) {
          int32_t moved = 0;
          const PassResult r = mipdub_pair_dominance(t, v, w, record, params, counts, &moved);
          if (r > PASS_CHANGED) return r;
          if (moved != 0) changed = PASS_CHANGED;
          if (r == PASS_CHANGED) {
            if (w->col_nrows[v] < 0) {
              set[q] = set[--setn];
              continue;
            }
            if (w->col_nrows[t] < 0) break;
          } else if (w->col_nrows[t] == 1 && std::fabs(R) == 1.0) {
            const PassResult kb = mipdub_knapsack_bound(w, record, params, counts, t, v, R);
            if (kb == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
            if (kb == PASS_CHANGED) {
              changed = PASS_CHANGED;
              if (w->col_nrows[t] < 0) break;
              if (w->col_nrows[v] < 0) {
                set[q] = set[--setn];
                continue;
              }
            }
          }
        }
        ++q;
      }
      if (w->col_nrows[t] >= 0 && binary_column(w, t)) binaries[nbinaries++] = t;
    }
  }
  // 6. Binaries left in one row.
  int32_t nb = 0;
  for (int32_t k = 0; k < nbinaries; ++k) {
    const int32_t j = binaries[k];
    if (w->col_nrows[j] == 1 && binary_column(w, j)) binaries[nb++] = j;
  }
  if (nb >= 2) {
    const PassResult r =
        mipdub_reduce_singleton_binaries(w, record, params, counts, nb, binaries, records);
    if (r > PASS_CHANGED) return r;
    changed = std::max(changed, r);
  }
  return changed;
}
