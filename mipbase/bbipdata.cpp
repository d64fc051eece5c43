// Integer data of the branch-and-bound and its integrality tests.
#include "mipbase/bbipdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Double bounds at or beyond these are the integer infinities.
constexpr double kLowerIsMinusInf = -2147483647.0;
constexpr double kUpperIsPlusInf = 2147483646.0;
// Values beyond this magnitude have distance 0 to the integers.
constexpr double kDistanceRange = 2147483646.0;
// Integer bounds that the point checks test.
constexpr int32_t kCheckLowerFrom = -2147483646;
constexpr int32_t kCheckUpperBelow = 2147483646;
// Room the map gets beyond a request.
constexpr int32_t kMapGrowth = 1000;
// A value not further than this multiple of tol is barely fractional.
constexpr double kClearFactor = 100.0;
// Upper limit for the scaled tolerances in clearly(): with tol 1e-5 the factor gives 1e-3, and the
// limit brings it down to 1e-4.
constexpr double kClearCap = 1e-4;
constexpr double kBigMTolMax = 1e-10;
constexpr double kBigMTolMin = 1e-16;
constexpr double kBoundCheckMin = 1e-5;

}  // namespace

// The square of the tolerance, kept within 1e-16 and 1e-10: 1e-6 gives 1e-12, and 1e-9 gives 1e-16
// instead of 1e-18. A positive bigm_tol_cap can only lower the result, never below 1e-16.
double bbipdata_bigm_tol(const BbIpData* ip, double int_tol) {
  double t = std::clamp(int_tol * int_tol, kBigMTolMin, kBigMTolMax);
  if (ip != nullptr && ip->bigm_tol_cap > 0) t = std::clamp(ip->bigm_tol_cap, kBigMTolMin, t);
  return t;
}

namespace {

// A double already rounded to an integral value, as a 32-bit integer; values
// beyond the range take the nearest end instead of an undefined conversion.
int32_t to_int32(double r) {
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The integrality rules shared by the checks and list builders, so that they agree on what is
// fractional. In all tests t is the distance to the nearest integer, v the value and j the model
// column.
struct IntTest {
  double tol;
  double reltol;
  double bigm_tol;
  const int16_t* col_flags;
  bool linearized;

  IntTest(const BbIpData* ip, double t, double rt)
      : tol(t), reltol(rt), col_flags(ip->col_flags), linearized(ip->bigm_tol_cap > 0) {
    bigm_tol = bbipdata_bigm_tol(ip, t);
  }
  bool bigm(int32_t j) const { return col_flags != nullptr && (col_flags[j] & BB_COL_BIGM); }
  // A flagged big-M column is fractional from a far smaller distance on, since a tiny value times
  // a large coefficient still matters in its row.
  bool fractional(double t, double v, int32_t j) const {
    return plainly_fractional(t, v) || (bigm(j) && t > bigm_tol);
  }
  bool plainly_fractional(double t, double v) const {
    // The distance must exceed tol and, relative to the value, reltol; beyond 100 * tol it counts
    // however large the value. With both at 1e-5 and v near 1e6, a distance of 1e-4 passes as
    // integral while 0.002 does not.
    return (t > tol && t / (std::fabs(v) + 1.0) > reltol) || t > kClearFactor * tol;
  }
  // A column whose bounds meet has the bound's value: the relaxation holds
  // it there up to its own round-off, which the tighter test of a big-M
  // column of a linearized model would read as a fraction no branch can
  // remove.
  bool fixed_fractional(double t, double v, int32_t j) const {
    return linearized ? plainly_fractional(t, v) : fractional(t, v, j);
  }
  bool clearly(double t, double v, int32_t j) const {
    return (t > std::min(kClearFactor * tol, kClearCap) &&
            t / (std::fabs(v) + 1.0) > std::min(kClearFactor * reltol, kClearCap)) ||
           (bigm(j) && t > bigm_tol);
  }
};

// Moves the back group [nint - nb, nint) to directly behind the front group.
void join_groups(int32_t* list, int32_t nint, int32_t nf, int32_t nb) {
  // With nint = 10, nf = 3 and nb = 2, entries 8 and 9 move to 3 and 4. The groups' old and new
  // places may overlap, hence memmove; nothing moves when they already touch.
  if (nb > 0 && nf + nb <= nint && nint - nb != nf)
    std::memmove(list + nf, list + nint - nb, sizeof(int32_t) * nb);
}

}  // namespace

// The distance lies between 0 and 0.5: 2.75 gives 0.25 through the second step, and -1.25 gives
// 0.25 directly.
double bbipdata_int_distance(double v) {
  if (std::fabs(v) > kDistanceRange) return 0.0;
  double t = std::fabs(v - std::trunc(v));
  if (t > 0.5) t = 1.0 - t;
  return t;
}

namespace {

// Counts the integer columns, allocates for that count, then fills the lists. Arrays already
// allocated when a later step fails stay in ip, where bbipdata_free finds them.
int build(QuorvModel* model, const BbLpData* lp, int with_pseudocosts, int32_t extra_cols,
          int32_t int_spare, double zero_tol, double round_tol, BbIpData* ip,
          int keep_if_no_integers, int32_t* bounds_not_integral) {
  std::memset(ip, 0, sizeof(*ip));
  ip->int_spare = int_spare;
  if (bounds_not_integral != nullptr) *bounds_not_integral = 0;
  int32_t n = 0, m = 0;
  if (QVgetDimensions(model, &n, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr) != QVERR_OK)
    return QVERR_INTERNAL;
  // One buffer cut into lower bounds, upper bounds and objective, n entries each; the extra entry
  // keeps it non-empty for a model without columns.
  std::vector<double> tmp(3 * static_cast<size_t>(n) + 1);
  std::vector<char> types(static_cast<size_t>(n) + 1);
  double* lo = tmp.data();
  double* up = lo + n;
  double* obj = up + n;
  if (QVgetVarType(model, types.data()) != QVERR_OK) return QVERR_INTERNAL;
  if (QVgetLPData(model, nullptr, nullptr, obj, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, lo, up) != QVERR_OK)
    return QVERR_INTERNAL;
  // Turns the sign of the starting pseudocosts when the objective sense is -1; without lp the
  // coefficients are taken as they are.
  const double s = lp != nullptr && lp->obj_sense == -1 ? -1.0 : 1.0;

  for (int32_t j = 0; j < n; ++j) {
    if (types[j] == 'C') continue;
    ++ip->nint;
    // An integer column with bounds 0 and 1 is treated as binary. Its type is overwritten so that
    // the filling loop below splits the groups just as they were counted here.
    if (types[j] == 'B' || (lo[j] == 0.0 && up[j] == 1.0)) {
      ++ip->nbin;
      types[j] = 'B';
    }
  }
  // Success without any lists: ip stays zero apart from int_spare.
  if (ip->nint == 0 && !keep_if_no_integers) return QVERR_OK;

  const int64_t N = int64_t{ip->nint} + int_spare;
  // Size in 4-byte words: five integer arrays, then two float arrays and one byte array rounded up
  // to whole words. N = 10 takes 70 + 3 + 1 = 74 words with pseudocosts and 51 without; the extra
  // word keeps the request above zero.
  const int64_t words = with_pseudocosts ? 7 * N + (N + 3) / 4 + 1 : 5 * N + 1;
  char* block = nullptr;
  if (mem_calloc(&block, words * 4) != QVERR_OK) return QVERR_NO_MEMORY;
  // int_list owns the whole block and the other arrays point into it, so only int_list may be
  // freed.
  ip->int_list = reinterpret_cast<int32_t*>(block);
  ip->int_lower = ip->int_list + N;
  ip->int_upper = ip->int_list + 2 * N;
  ip->frac_list = ip->int_list + 3 * N;
  ip->int_aux = ip->int_list + 4 * N;
  if (with_pseudocosts) {
    ip->pc_up = reinterpret_cast<float*>(block + 4 * (5 * N));
    ip->pc_down = reinterpret_cast<float*>(block + 4 * (6 * N));
    ip->int_flags = reinterpret_cast<uint8_t*>(block + 4 * (7 * N));
  }
  // The map is indexed by columns first, then by rows, whose slacks sit at n + i, then by the
  // extra room; an entry of -1 means not integer.
  const int64_t map = int64_t{n} + m + extra_cols + int_spare;
  if (mem_malloc(&ip->col_to_int, map + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  ip->map_cap = static_cast<int32_t>(map);
  ip->frac_count = -1;

  ip->cont_obj_zero = 1;
  ip->nint_obj = 0;
  for (int64_t e = n; e <= map; ++e) ip->col_to_int[e] = -1;
  // Binaries fill positions 0 to nbin - 1 and the other integers follow, each group in column
  // order. Types I, B, C, B give int_list 1, 3, 0 and col_to_int 2, 0, -1, 1.
  int32_t next_bin = 0, next_gen = ip->nbin;
  for (int32_t j = 0; j < n; ++j) {
    ip->col_to_int[j] = -1;
    const bool big_obj = std::fabs(obj[j]) > zero_tol;
    if (types[j] == 'C') {
      if (big_obj) ip->cont_obj_zero = 0;
      continue;
    }
    if (big_obj) ++ip->nint_obj;
    const int32_t k = types[j] == 'B' ? next_bin++ : next_gen++;
    ip->int_list[k] = j;
    ip->col_to_int[j] = k;
    const double L = lo[j];
    if (L <= kLowerIsMinusInf) {
      ip->int_lower[k] = BB_INT_MINUS_INF;
    } else {
      // A bound within round_tol of an integer snaps to it, so 2.9999999 becomes 3 with round_tol
      // 1e-6. Truncation would take 2.5 to 2, outside the bound, so the next line lifts it to 3;
      // -2.5 becomes -2 directly.
      double r = L >= 0 ? std::trunc(L + round_tol) : std::trunc(L - round_tol);
      if (r < L - 10.0 * round_tol) r += 1.0;
      ip->int_lower[k] = to_int32(r);
      if (std::fabs(r - L) > zero_tol && bounds_not_integral != nullptr) *bounds_not_integral = 1;
    }
    const double U = up[j];
    if (U >= kUpperIsPlusInf) {
      ip->int_upper[k] = BB_INT_PLUS_INF;
    } else {
      // The mirror image for upper bounds: 2.5 becomes 2, while -2.5 truncates to -2 and is then
      // lowered to -3.
      double r = U >= 0 ? std::trunc(U + round_tol) : std::trunc(U - round_tol);
      if (r > U + 10.0 * round_tol) r -= 1.0;
      ip->int_upper[k] = to_int32(r);
      if (std::fabs(r - U) > zero_tol && bounds_not_integral != nullptr) *bounds_not_integral = 1;
    }
    if (with_pseudocosts) {
      // Both directions start from the same estimate, the signed objective coefficient.
      ip->pc_up[k] = static_cast<float>(s * obj[j]);
      ip->pc_down[k] = static_cast<float>(s * obj[j]);
    }
  }
  return QVERR_OK;
}

}  // namespace

int bbipdata_build(QuorvModel* model, const BbLpData* lp, int with_pseudocosts,
                   int32_t extra_cols, int32_t int_spare, double zero_tol, double round_tol,
                   BbIpData* ip, int keep_if_no_integers, int32_t* bounds_not_integral) {
  // The work vectors in build can throw, and callers expect an error code.
  try {
    return build(model, lp, with_pseudocosts, extra_cols, int_spare, zero_tol, round_tol, ip,
                 keep_if_no_integers, bounds_not_integral);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}

void bbipdata_free(BbIpData* ip) {
  if (ip == nullptr) return;
  // Releases the shared block, and with it every array cut from it; the zeroing below clears the
  // pointers that led into it.
  mem_release(&ip->int_list);
  mem_release(&ip->col_to_int);
  std::memset(ip, 0, sizeof(*ip));
}

// Counts every type other than 'C'; -1 tells a failed query or allocation from a model without
// integers.
int32_t bbipdata_count_integers(QuorvModel* model) {
  int32_t n = 0;
  if (QVgetDimensions(model, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr) != QVERR_OK)
    return -1;
  char* types = nullptr;
  if (mem_malloc(&types, int64_t{n} + 1) != QVERR_OK) return -1;
  int32_t count = -1;
  if (QVgetVarType(model, types) == QVERR_OK) {
    count = 0;
    for (int32_t j = 0; j < n; ++j)
      if (types[j] != 'C') ++count;
  }
  mem_free(types);
  return count;
}

// Answers 1 when the map has room for `need` entries and 0 when it cannot grow, in which case
// map_cap keeps its value. Growing beyond the need spares repeated reallocation: a need of 500
// against room for 400 gives 1500.
int bbipdata_grow_map(BbIpData* ip, int32_t need) {
  if (ip->map_cap >= need) return 1;
  const int64_t cap = int64_t{need} + kMapGrowth;
  // Keeps both the capacity and the extra entry behind it within 32 bits.
  if (cap > INT32_MAX - 1) return 0;
  if (mem_realloc(&ip->col_to_int, cap + 1) != QVERR_OK) return 0;
  for (int64_t e = ip->map_cap; e <= cap; ++e) ip->col_to_int[e] = -1;
  ip->map_cap = static_cast<int32_t>(cap);
  return 1;
}

namespace {

// The shared body of the two point checks.
int check_point(const BbIpData* ip, const double* x, double tol, double reltol, double* sum,
                int32_t* count, bool stop_at_first) {
  const IntTest test(ip, tol, reltol);
  bool failed = false;
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t j = ip->int_list[k];
    const double v = x[j];
    double t;
    // Bounds that stand for infinity are left out. A value beyond a real bound by more than tol
    // fails the point and gets 0.5, the largest distance possible, as its share of the sum.
    if ((ip->int_lower[k] >= kCheckLowerFrom && v + tol < ip->int_lower[k]) ||
        (ip->int_upper[k] < kCheckUpperBelow && v - tol > ip->int_upper[k])) {
      failed = true;
      t = 0.5;
    } else {
      t = bbipdata_int_distance(v);
    }
    if (test.fractional(t, v, j)) {
      failed = true;
      if (stop_at_first) return 0;
      if (sum != nullptr) *sum += t;
      if (count != nullptr) ++*count;
    }
  }
  return failed ? 0 : 1;
}

}  // namespace

int bbipdata_check_point(const BbIpData* ip, const double* x, double tol, double reltol,
                         double* out_sum) {
  if (out_sum != nullptr) *out_sum = 0.0;
  // Without a sum to fill, the answer is settled by the first fractional column, so the scan may
  // stop there.
  return check_point(ip, x, tol, reltol, out_sum, nullptr, out_sum == nullptr);
}

int bbipdata_check_point_count(const BbIpData* ip, const double* x, double tol, double reltol,
                               int32_t* out_count) {
  *out_count = 0;
  return check_point(ip, x, tol, reltol, nullptr, out_count, false);
}

// Looks at integrality alone: unlike the point checks, a value outside its bounds is not counted
// for that reason.
int32_t bbipdata_count_fractional(const BbIpData* ip, const double* x, double tol,
                                  double reltol) {
  const IntTest test(ip, tol, reltol);
  int32_t count = 0;
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t j = ip->int_list[k];
    if (test.fractional(bbipdata_int_distance(x[j]), x[j], j)) ++count;
  }
  return count;
}

// out_list needs room for nint entries, as it is filled from both ends. Clearly fractional columns
// 2 and 7 and barely fractional 4 and 9, with nint = 5, give 2, 7, gap, 9, 4, then 2, 7, 9, 4 once
// joined; the barely fractional ones end up in reverse order.
int32_t bbipdata_collect_fractional(const BbIpData* ip, const double* x, int32_t* out_list,
                                    int32_t* out_barely, int32_t* out_fixed_fractional,
                                    double tol, double reltol) {
  const IntTest test(ip, tol, reltol);
  const int32_t nint = ip->nint;
  int32_t nf = 0, nb = 0, fixed = 0;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t j = ip->int_list[k];
    const double v = x[j];
    const double t = bbipdata_int_distance(v);
    const bool frac = test.fractional(t, v, j);
    // A fixed column offers no branch, so it is only counted and never listed.
    if (ip->int_lower[k] == ip->int_upper[k]) {
      if (test.fixed_fractional(t, v, j)) ++fixed;
      continue;
    }
    if (!frac) continue;
    if (test.clearly(t, v, j))
      out_list[nf++] = j;
    else
      out_list[nint - 1 - nb++] = j;
  }
  join_groups(out_list, nint, nf, nb);
  if (out_barely != nullptr) *out_barely = nb;
  if (out_fixed_fractional != nullptr) *out_fixed_fractional = fixed;
  return nf + nb;
}

int32_t bbipdata_list_violations(const BbIpData* ip, const int32_t* status, const double* x,
                                 int32_t* out_list, int32_t* out_barely, int32_t* out_integral,
                                 int32_t* out_fixed_fractional, double tol, double reltol) {
  const IntTest test(ip, tol, reltol);
  const int32_t nint = ip->nint;
  // Bounds are tested with a margin relative to their size and of at least 1e-5: with an upper
  // bound of 3, a value counts as outside from just above 3.00004.
  const double bt = std::max({kBoundCheckMin, tol, reltol});
  int32_t nf = 0, nb = 0, fixed = 0, marked = 0;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t j = ip->int_list[k];
    // Columns with a negative status are passed over altogether, even for the count of fixed ones.
    if (status[j] < 0) continue;
    const double v = x[j];
    const double lo = ip->int_lower[k], up = ip->int_upper[k];
    if (ip->int_lower[k] == ip->int_upper[k]) {
      if (test.fixed_fractional(bbipdata_int_distance(v), v, j)) ++fixed;
      continue;
    }
    double t;
    if (v < lo - (std::fabs(lo) + 1.0) * bt || v > up + (std::fabs(up) + 1.0) * bt)
      t = 0.5;
    else
      t = bbipdata_int_distance(v);
    if (!test.fractional(t, v, j)) {
      // The complement marks an integral column among the barely fractional ones. It is negative
      // for column 0 as well, which a minus sign would not give.
      out_list[nint - 1 - nb++] = ~j;
      ++marked;
    } else if (test.clearly(t, v, j)) {
      out_list[nf++] = j;
    } else {
      out_list[nint - 1 - nb++] = j;
    }
  }
  if (marked > 0) {
    // Barely fractional entries first, integral ones last, each in the order
    // they stand.
    std::vector<int32_t> back(out_list + nint - nb, out_list + nint);
    // The slots are rewritten from a copy, as reading and writing in place would overlap: ~4, 9,
    // ~2 becomes 9, 4, 2, with the marks taken off.
    int32_t w = nint - nb;
    for (int32_t e : back)
      if (e >= 0) out_list[w++] = e;
    for (int32_t e : back)
      if (e < 0) out_list[w++] = ~e;
  }
  join_groups(out_list, nint, nf, nb);
  if (out_barely != nullptr) *out_barely = nb - marked;
  if (out_integral != nullptr) *out_integral = marked;
  if (out_fixed_fractional != nullptr) *out_fixed_fractional = fixed;
  // Integral columns are not in the result, though they stand in out_list right behind the entries
  // counted.
  return nf + nb - marked;
}

// Gives each listed column the integer and the fraction to branch with. Every column must be an
// integer one, as its map entry is used as an index. The lists are compacted in place, which works
// because w never passes p.
void bbipdata_branch_values(const BbIpData* ip, const double* x, int32_t* in_out_count,
                            int32_t* columns, int32_t* out_values, double* out_fracs,
                            int keep_at_bound) {
  const int32_t count = *in_out_count;
  int32_t w = 0;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t j = columns[p];
    const int32_t k = ip->col_to_int[j];
    const double v = x[j];
    const double i = std::trunc(v);
    const double f = v - i;
    const double lo = ip->int_lower[k], up = ip->int_upper[k];
    int32_t value;
    double frac;
    bool keep = true;
    // At or beyond a bound the integer is chosen so that it and its successor both lie within the
    // bounds, provided these differ: a value at upper bound 5 gives 4. The tests for equality come
    // first, as only those entries can be dropped.
    if (v == up) {
      value = ip->int_upper[k] - 1;
      frac = 0.001;
      keep = keep_at_bound != 0;
    } else if (v == lo) {
      value = ip->int_lower[k];
      frac = 0.999;
      keep = keep_at_bound != 0;
    } else if (v < lo) {
      value = ip->int_lower[k];
      // The floor keeps the fraction above zero when the value is a whole number outside the
      // bounds.
      frac = std::max(std::fabs(f), 1e-5);
    } else if (v > up) {
      value = ip->int_upper[k] - 1;
      frac = std::max(std::fabs(f), 1e-5);
    } else {
      // The ordinary case: 2.3 gives the integer 2 and the fraction 0.3.
      value = to_int32(i);
      frac = f;
    }
    if (!keep) continue;
    columns[w] = j;
    out_values[w] = value;
    out_fracs[w] = frac;
    ++w;
  }
  *in_out_count = count > 0 ? w : 0;
}

void bbipdata_row_slack_bounds(BbLpData* lp, const BbIpData* ip, QuorvModel* model,
                               const double* lower, const double* upper, double int_tol,
                               double* row_slack_range, int /*with_cuts*/) {
  const int32_t n = lp->ncols;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    const int32_t sense = lp->row_sense[i];
    if (sense == BB_SENSE_E || sense == BB_SENSE_FREE) continue;
    // A stale row is recomputed first, because the counts and sums read below come from it.
    if (lp->row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row_from_model(model, lp, lower, upper, ip->col_to_int, ip->int_lower,
                                        ip->int_upper, i);
    // The slack stays unbounded unless the finite count matches the row's number of nonzeros; a
    // single infinite contribution would make the sum meaningless.
    double s = BB_INF;
    if (sense > 0 && lp->row_nnz[i] == lp->min_finite[i])
      s = lp->rhs_minus_min[i];
    else if (sense < 0 && lp->row_nnz[i] == lp->max_finite[i])
      s = -lp->rhs_minus_max[i];
    if (s < BB_INF && ip->col_to_int != nullptr && n + i < ip->map_cap &&
        ip->col_to_int[n + i] >= 0) {
      // An integral slack is rounded down; a bound beyond the 32-bit range
      // stays as it is.
      const double r = s + int_tol;
      if (r > -2147483648.0 && r < 2147483648.0) s = std::trunc(r);
    }
    if (lp->row_flags[i] & BB_ROW_MAKE_EQUAL) s = 0.0;
    // The range is only ever tightened, so the caller must fill it with valid values beforehand.
    row_slack_range[i] = std::min(row_slack_range[i], s);
  }
}

double bbipdata_tree_objective(const double* obj, const int32_t* tree_cols,
                               const int32_t* tree_col_end, int32_t ntrees, int32_t tree,
                               const double* x) {
  if (tree < 0 || tree >= ntrees) return 0.0;
  // tree_col_end holds the position behind each tree's last column: with ends 3 and 5, tree 0
  // takes positions 0 to 2 and tree 1 takes 3 and 4. A tree number out of range gives 0.
  const int32_t from = tree == 0 ? 0 : tree_col_end[tree - 1];
  double sum = 0.0;
  for (int32_t p = from; p < tree_col_end[tree]; ++p) {
    const int32_t j = tree_cols[p];
    sum += obj[j] * x[j];
  }
  return sum;
}

// A comparison function for qsort over 12-byte records, whose layout must match Rec. Larger keys
// come first and equal keys go by smaller value: (key 5, 2.0), (key 5, 3.0), (key 1, 0.0).
int cmp_key_desc_value_asc(const void* a, const void* b) {
  struct Rec {
    int32_t first;
    int32_t key;
    float value;
  };
  const Rec* ra = static_cast<const Rec*>(a);
  const Rec* rb = static_cast<const Rec*>(b);
  if (ra->key != rb->key) return ra->key > rb->key ? -1 : 1;
  if (ra->value < rb->value) return -1;
  if (ra->value > rb->value) return 1;
  return 0;
}

int cmp_second_int_asc(const void* a, const void* b) {
  const int32_t x = static_cast<const int32_t*>(a)[1];
  const int32_t y = static_cast<const int32_t*>(b)[1];
  // Compared rather than subtracted, since the difference of two 32-bit integers can overflow.
  // Only the second integer of each record is read, so the record may be longer.
  return x < y ? -1 : (x > y ? 1 : 0);
}
