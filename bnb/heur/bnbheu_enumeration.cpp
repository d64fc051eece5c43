// The enumeration heuristic ("ENUM"): when few unit-range integer columns
// are fractional at the LP point, the others are fixed where the point has
// them (some freed again until twelve are free), the fix-and-propagate
// search enumerates the free ones, and the fixed pattern is then cut off by
// a no-good row, the relaxation re-solved and the round repeated while the
// incumbent improves. The integer bounds are given back exactly after every
// round. A row is filed only on the root's bounds: at a tree node the
// pattern rests on the node's bounds, and a pool without local rows would
// keep it for the whole search.
#include "bnb/heur/bnbheu_enumeration.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr int32_t kMaxFractional = 15;   // a round needs fewer fractional unit-range columns
constexpr int32_t kFreeTarget = 12;      // free columns the release aims at
constexpr double kLeastFixTol = 0.001;   // the at-bound tolerance is at least this
constexpr double kViolation = 0.001;     // least violation of the row at x
constexpr double kViolationAfter = 0.0001;  // the same once a new incumbent came in
constexpr int kRelaxMethod = 4;
constexpr int kTroubled = 2019;

BnbheuEnumerationSearchFn g_search_hook = nullptr;
void* g_search_data = nullptr;

// The search over the free unit-range columns, from the LP point x. *found
// is 1 when the search ran to its end and handed at least one point to the
// incumbent; only then does the fixed pattern hold nothing better.
int enumeration_search(BnbState* s, const double* x, int32_t* found) {
  if (g_search_hook != nullptr) return g_search_hook(s, x, found, g_search_data);
  int32_t complete = 0, best_written = 0;
  const int e = tklsknap_fix_and_propagate_search(s, x, nullptr, &complete, s->work_i32,
                                                  s->work_i32_len, s->work_f64, s->work_f64_len,
                                                  0, 0, &best_written, nullptr, nullptr, nullptr);
  *found = complete == 1 ? 1 : 0;
  return e;
}

bool has_conic_or_quadratic(const BnbState* s) {
  return s->lp.qc_nnz > 0 || s->lp.ncones > 0 || s->lp.cone_members > 0;
}

}  // namespace

void bnbheu_set_enumeration_search_hook(BnbheuEnumerationSearchFn fn, void* data) {
  g_search_hook = fn;
  g_search_data = data;
}

int bnbheu_enumeration_heuristic(BnbState* s, int32_t* bound_buffer, int32_t buffer_len,
                                 int32_t cut_limit, int32_t* cut_count, int* status,
                                 int32_t* lp_outcome, int32_t resolve) {
  // 1.
  *status = 0;
  *lp_outcome = 0;
  if (has_conic_or_quadratic(s) || s->heur.unfixed_list_ok == 0 || s->snapshot.x == nullptr)
    return 0;
  BbIpData& ip = s->ip;
  BbLpData& lp = s->lp;
  const int32_t nint = ip.nint;
  const int32_t n = lp.ncols;
  const double ftol = std::max(s->int_tol, kLeastFixTol);
  double threshold = s->cutoff;
  int result = 0;

  std::vector<int32_t> own_bounds, fixed_list, cut_index;
  std::vector<double> cut_value;
  try {
    if (bound_buffer == nullptr || buffer_len < 2 * nint) own_bounds.resize(2 * nint);
    fixed_list.reserve(n);
    cut_index.reserve(n);
    cut_value.reserve(n);
  } catch (const std::bad_alloc&) {
    *status = QVERR_NO_MEMORY;
    return 0;
  }
  int32_t* saved_lower = own_bounds.empty() ? bound_buffer : own_bounds.data();
  int32_t* saved_upper = saved_lower + nint;

  for (;;) {
    const double* x = s->snapshot.x;
    // 2. Unit-range columns at a bound, and the fractional rest.
    const auto unit = [&](int32_t j) {
      const int32_t k = ip.col_to_int[j];
      return k >= 0 && ip.int_lower[k] != BB_INT_MINUS_INF &&
             ip.int_lower[k] < BB_INT_PLUS_INF && ip.int_upper[k] == ip.int_lower[k] + 1;
    };
    const auto at_lower = [&](int32_t j) {
      return std::fabs(x[j] - ip.int_lower[ip.col_to_int[j]]) <= ftol;
    };
    const auto at_upper = [&](int32_t j) {
      return !at_lower(j) && std::fabs(x[j] - ip.int_upper[ip.col_to_int[j]]) <= ftol;
    };
    int32_t total = 0, at_lo = 0, at_up = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (!unit(j)) continue;
      ++total;
      if (at_lower(j)) ++at_lo;
      else if (at_upper(j)) ++at_up;
    }
    if (total - at_lo - at_up >= kMaxFractional) return result;

    // 3. Save every integer bound; fix the unit-range columns at a bound.
    fixed_list.clear();
    int32_t up_count = 0;
    for (int32_t k = 0; k < nint; ++k) {
      const int32_t j = ip.int_list[k];
      saved_lower[k] = ip.int_lower[k];
      saved_upper[k] = ip.int_upper[k];
      if (!unit(j)) continue;
      if (at_lower(j)) {
        bblpdata_change_int_upper(&lp, j, ip.int_upper[k], ip.int_lower[k]);
        ip.int_upper[k] = ip.int_lower[k];
        fixed_list.push_back(-1 - j);
      } else if (at_upper(j)) {
        bblpdata_change_int_lower(&lp, j, ip.int_lower[k], ip.int_upper[k]);
        ip.int_lower[k] = ip.int_upper[k];
        fixed_list.push_back(j);
        ++up_count;
      }
    }

    // 4. Free again the columns fixed against their class, smallest reduced
    // cost first, until twelve unit-range columns are free.
    const double* rc = s->snapshot.reduced_costs;
    const double row_tol = s->feas_tol;
    while (fixed_list.size() > 1 && total - static_cast<int32_t>(fixed_list.size()) < kFreeTarget) {
      int32_t pick = -1;
      for (size_t p = 0; p < fixed_list.size(); ++p) {
        const int32_t e = fixed_list[p];
        const int32_t j = e >= 0 ? e : -1 - e;
        const int32_t cls = lp.col_class != nullptr ? lp.col_class[j] : 0;
        if (!((e < 0 && cls == CC_UP_FREE) || (e >= 0 && cls == CC_DOWN_FREE)))
          continue;
        if (pick < 0) {
          pick = static_cast<int32_t>(p);
          continue;
        }
        const int32_t pe = fixed_list[pick];
        const int32_t pj = pe >= 0 ? pe : -1 - pe;
        const double a = rc != nullptr ? std::fabs(rc[j]) : 0.0;
        const double b = rc != nullptr ? std::fabs(rc[pj]) : 0.0;
        const double cj = std::fabs(bblpdata_objective_coef(&lp, j));
        const double cp = std::fabs(bblpdata_objective_coef(&lp, pj));
        if (a + row_tol < b || (std::fabs(a - b) < row_tol && cj < cp))
          pick = static_cast<int32_t>(p);
      }
      if (pick < 0) break;
      const int32_t e = fixed_list[pick];
      fixed_list[pick] = fixed_list.back();
      fixed_list.pop_back();
      const int32_t j = e >= 0 ? e : -1 - e;
      const int32_t k = ip.col_to_int[j];
      if (e >= 0) {
        bblpdata_change_int_lower(&lp, j, ip.int_lower[k], saved_lower[k]);
        ip.int_lower[k] = saved_lower[k];
        --up_count;
      } else {
        bblpdata_change_int_upper(&lp, j, ip.int_upper[k], saved_upper[k]);
        ip.int_upper[k] = saved_upper[k];
      }
    }

    // 5.
    int32_t found = 0;
    *status = enumeration_search(s, x, &found);

    // 6. Every bound back; the row from the pattern.
    cut_index.clear();
    cut_value.clear();
    double rhs = up_count - 1;
    for (int32_t k = 0; k < nint; ++k) {
      const int32_t j = ip.int_list[k];
      if (ip.int_upper[k] != saved_upper[k]) {
        bblpdata_change_int_upper(&lp, j, ip.int_upper[k], saved_upper[k]);
        ip.int_upper[k] = saved_upper[k];
        cut_index.push_back(j);
        cut_value.push_back(-1.0);
        rhs -= saved_lower[k];
      }
      if (ip.int_lower[k] != saved_lower[k]) {
        bblpdata_change_int_lower(&lp, j, ip.int_lower[k], saved_lower[k]);
        ip.int_lower[k] = saved_lower[k];
        cut_index.push_back(j);
        cut_value.push_back(1.0);
        rhs += saved_lower[k];
      }
    }

    // 7.
    if (*status != 0 || found == 0 || cut_limit <= *cut_count) return result;
    double lhs = 0.0;
    for (size_t p = 0; p < cut_index.size(); ++p) lhs += cut_value[p] * x[cut_index[p]];
    const double need = s->cutoff == threshold ? kViolation : kViolationAfter;
    if (lhs - rhs <= need) return result;

    // 8.
    const int filed = bnbheu_file_row(s, 1, s->in_tree == 0 ? 1 : 0, CUT_TAG_ENUM, 1, rhs,
                                      static_cast<int32_t>(cut_index.size()), cut_index.data(),
                                      cut_value.data(), cut_limit, cut_count);
    if (filed != 1) return result;
    *status = bandb_grow_work_arrays(s);
    if (*status != 0) return result;

    // 9.
    if (resolve != 0) {
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, kRelaxMethod,
                             s->work_f64, 1, &doubtful, 1);
      if (st == 4 || st == BNB_RELAX_UNRELIABLE) *lp_outcome = -1;
      if (st == BNB_RELAX_CUTOFF || st == BNB_RELAX_INFEASIBLE) *lp_outcome = 1;
      if (st == QVERR_NO_MEMORY || st == QVERR_TIME_LIMIT || st == QVERR_INTERRUPT) {
        *status = st;
        return result;
      }
      if (st == BNB_RELAX_UNRELIABLE || st == BNB_RELAX_INTERNAL_FAILURE) {
        *status = kTroubled;
        return result;
      }
      if ((st == 1 || st == 2 || st == BNB_RELAX_DOUBTFUL) && *lp_outcome == 0)
        lp_snapshot_take(&s->snapshot, s->model, 1, s->work_i32);
    }

    // 10.
    result = 1;
    if (s->cutoff == threshold) return 1;
    threshold = s->cutoff;
  }
}
