// Column singletons of the MIP presolve copy and the removal of a row with
// the follow-up of the columns it leaves with one row.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"

namespace {

// Settles a column against its single live row: the column is fixed, the row becomes an equality,
// both are eliminated, or the column turns into the row's slack. The two entry points for a column
// share column_singleton and differ in the merge, support and findings arguments. Row removal
// first lowers the column counts in the work copy, then feeds columns left with one row back into
// that routine. Bounds, counts and the cached sums (right-hand side minus least or greatest
// activity) have to move together, because later steps read the cached values.
constexpr double kBig = 1e8;
// A column the cost pushes to a bound of this magnitude is not fixed there:
// the value would swamp every digit of its row's right-hand side and of the
// objective's constant. It counts as driven without limit.
constexpr double kHugeBound = 1e10;
// Relative margin an implied bound must keep when support arrays are asked.
constexpr double kSupportMargin = 1e-5;

// An index of -1 stands for a continuous column. Code that sees a nonnegative index may use
// intdata without a null test.
int32_t int_index(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  return ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
}

bool removed(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }

// The integer tests of an implied-free integer column j (coefficient a) in
// row i: its value rhs/a is integral, and every live column of the row is
// integer with one common coefficient magnitude of at most 1.
bool integer_row_allows(const MipPresolveWork* w, const MipParamBlock* params, int32_t i,
                        double a) {
  const BbLpData* lp = w->lp;
  const double tol = params->zeroTol, itol = params->intTol;
  const double q = w->row_rhs[i] / a;
  if (!(std::fabs(q) < kBig)) return false;
  // q is moved away from zero by tol before truncation, so a quotient just short of an integer
  // still counts. With zeroTol at 1e-9, 4.9999999999 passes as 5 while 4.5 fails.
  const double r = q >= 0 ? q + tol : q - tol;
  if (!(std::fabs(std::trunc(r) - q) < tol)) return false;
  const LMatrix* rm = lp->row_matrix;
  int32_t counted = 0;
  // Starting at 1 caps the common magnitude. 0.5x + 0.5y gives m = 0.5 and passes the second scan;
  // 2x + 2y leaves m at 1 and is refused, because 2 differs from it.
  double m = 1.0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double v = std::fabs(rm->value[e]);
    if (w->col_nrows[c] < 0 || !(v > tol)) continue;
    if (v > kBig || int_index(w, c) < 0) return false;
    ++counted;
    m = std::min(m, v);
  }
  if (counted == 0) return false;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (w->col_nrows[c] < 0) continue;
    const double v = std::fabs(rm->value[e]);
    const double ratio = v / m;
    if (ratio > kBig) return false;
    const double k = std::trunc(ratio + itol);
    if (std::fabs(ratio - k) > (std::fabs(k) + 1) * tol) return false;
    if (v > tol && !(std::fabs(v - m) < tol)) return false;
  }
  return std::fabs(std::fabs(a) - m) < tol;
}

// Takes out exactly one nonzero, so it fits only a column with a single live row. Clearing
// col_flag keeps the column from being subtracted from bin_cols a second time.
void drop_column_counts(MipPresolveWork* w, PresolveCounts* counts, int32_t j, bool integer) {
  --counts->cols;
  --counts->nonzeros;
  if (integer) {
    --counts->int_cols;
    if (w->col_flag != nullptr && w->col_flag[j] != 0) {
      w->col_flag[j] = 0;
      --counts->bin_cols;
    }
  }
}

}  // namespace

// The list carries no capacity, so the caller must provide room for each append. With mark, an
// append costs a scan of the list so far.
void mippresl_append_out(int32_t* out_count, int32_t* out_list, int32_t c, int mark) {
  if (out_list == nullptr || out_count == nullptr) return;
  if (mark) {
    for (int32_t t = 0; t < *out_count; ++t)
      if (out_list[t] == c) return;
  }
  out_list[(*out_count)++] = c;
}

namespace {

// The order is fixed: find the row, judge which bounds it implies, apply the cost argument, then
// try the fixed column, the elimination with the row, the slack exchange and last the merge. A
// step that succeeds returns at once, except the change to an equality, which sets done and lets
// the later steps work on the tighter row.
int column_singleton(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* params,
                     PresolveCounts* counts, int allow_slack_substitution, int32_t j,
                     int try_merge, int32_t list_capacity, int32_t* list, double* support_lower,
                     double* support_upper, SingletonFindings* findings) {
  BbLpData* lp = w->lp;
  const double tol = params->zeroTol;
  const int32_t n = lp->ncols;
  if (w->col_nrows[j] != 1) return 0;
  if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) return 0;
  const LMatrix* cm = lp->col_matrix;
  int32_t i = -1;
  double a = 0.0;
  // The column matrix still holds entries of dropped rows, so these are passed over until the live
  // one is found.
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    if (cm->value[e] != 0.0 && !removed(lp, cm->index[e])) {
      i = cm->index[e];
      a = cm->value[e];
      break;
    }
  }
  if (i < 0) return 0;
  const double l0 = w->col_lower[j], u0 = w->col_upper[j];
  const int32_t k = int_index(w, j);
  const bool integer = k >= 0;
  BbIpData* ip = w->intdata;
  int done = 0;
  // Neither a nonlinear row nor a coefficient within zeroTol supports the divisions by a below, so
  // such a column can only go to the merge.
  bool toMerge = (lp->row_flags[i] & BB_ROW_NONLINEAR) || !(std::fabs(a) > tol);
  if (!toMerge) {
    // The bound tests below rest on the row's cached sums, so a stale row is recomputed first.
    if (lp->row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper,
                             ip != nullptr ? ip->col_to_int : nullptr,
                             ip != nullptr ? ip->int_lower : nullptr,
                             ip != nullptr ? ip->int_upper : nullptr, i, w->col_nrows);
    double l = w->col_lower[j], u = w->col_upper[j];
    // An integer column holds its bounds twice, as double and as int32. A bound counts as finite
    // only if both copies say so.
    const bool lfin = l > -BB_INF_SUMS && (!integer || ip->int_lower[k] > BB_INT_LO_INFINITE);
    const bool ufin = u < BB_INF_SUMS && (!integer || ip->int_upper[k] < BB_INT_UP_INFINITE);
    const BbTerms rest = mippresl_row_rest(w, i, j, a, BbBound{l, u, lfin, ufin});
    const int32_t cmin = rest.min_finite, cmax = rest.max_finite;
    const double rmin = rest.minus_min, rmax = rest.minus_max;
    int F = 0;
    // Value 2 in F means that the lower bound of j is not needed, value 4 the same for the upper
    // bound. A bound that is infinite anyway needs no proof from the row.
    if (!lfin && l <= -BB_INF) F |= 2;
    if (!ufin && u >= BB_INF) F |= 4;
    const int32_t t = lp->row_nnz[i];
    // With a > 0 the row forces x_j >= rmax / a, provided all t - 1 other terms have a finite
    // maximum. For 2x + y = 10 with y in [0, 4], rmax is 6 and x >= 3, so a lower bound of 1 is
    // implied.
    if (!(F & 2)) {
      bool ok = false;
      double v = 0.0;
      if (a > 0 && cmax == t - 1) { v = rmax / a; ok = true; }
      else if (a < 0 && cmin == t - 1) { v = rmin / a; ok = true; }
      // An implied value beyond 1e8 in size is accepted only against a bound at least 1e8 times as
      // large: v = -1e9 passes for l = -1e18 but not for l = -1e10.
      if (ok && v >= l && (v >= -kBig || v >= l / kBig) &&
          (support_lower == nullptr || v > l + kSupportMargin * (std::fabs(v) + 1)))
        F |= 2;
    }
    // The upper side swaps the sums: in 2x + y = 10 with y >= 0, rmin is 10 and x <= 5.
    if (!(F & 4)) {
      bool ok = false;
      double v = 0.0;
      if (a < 0 && cmax == t - 1) { v = rmax / a; ok = true; }
      else if (a > 0 && cmin == t - 1) { v = rmin / a; ok = true; }
      if (ok && v <= u && (v <= kBig || v <= u / kBig) &&
          (support_upper == nullptr || v < u - kSupportMargin * (std::fabs(v) + 1)))
        F |= 4;
    }
    // Dominated column: its cost drives it towards or away from its row.
    int32_t s = lp->row_sense[i];
    const double c = w->cost[j], cs = lp->sense_mult * c;
    // The slack of an inequality is counted in row_nnz and in one of the finite counts, with a
    // term of 0. An equality therefore gives up one of each while the sums stay: two columns and a
    // slack have t = 3, which becomes 2.
    auto make_equality = [&] {
      if (s == BB_SENSE_L) --lp->min_finite[i];
      else --lp->max_finite[i];
      lp->row_sense[i] = BB_SENSE_E;
      lp->row_nnz[i] = t - 1;
      s = BB_SENSE_E;
      done = 1;
    };
    if (s == BB_SENSE_L || s == BB_SENSE_G) {
      // A positive sa means that raising x_j uses up the row, a negative one that it gives the row
      // room. When the cost pushes x_j against the row and no finite bound stops it, the row is
      // tight at an optimum, as in minimising -x under x + y <= 4. An integer column might be
      // unable to reach the exact value, so it is left out.
      const double sa = s * a;
      if (sa > 0 && cs < 0) {
        if (!integer && u >= BB_INF_SUMS) make_equality();
      } else if (sa > 0) {
        if (l <= -kHugeBound) {
          // With a cost of practically zero the huge bound proves nothing, and the column goes on
          // to the later steps.
          if (std::fabs(c) > tol) return -(1 + n + j);
        } else {
          // Only the work copy moves here. The cached sums still hold the term of the old bound
          // until the fixing step below hands them both values.
          w->col_upper[j] = l;
        }
      } else if (sa < 0 && cs > 0) {
        if (!integer && l <= -BB_INF_SUMS) make_equality();
      } else if (sa < 0) {
        if (u >= kHugeBound) {
          if (std::fabs(c) > tol) return -(1 + n + j);
        } else {
          w->col_lower[j] = u;
        }
      }
    }
    l = w->col_lower[j];
    u = w->col_upper[j];
    if (l == u) {
      // A fixed column leaves with its value.
      const double v = l;
      // l0 and u0 tell which bound moved. The cached sums must be led from that old value to the
      // new one before the column is removed.
      if (!integer) {
        if (l == l0) bblpdata_change_upper(lp, j, u0, v);
        else bblpdata_change_lower(lp, j, l0, v);
        if (mippresl_push_column_removed(w, record, j, counts) == 0) return 3;
      } else {
        const int32_t iv = static_cast<int32_t>(v);
        if (l == l0) {
          bblpdata_change_int_upper(lp, j, ip->int_upper[k], iv);
          ip->int_upper[k] = static_cast<int32_t>(w->col_upper[j]);
        } else {
          bblpdata_change_int_lower(lp, j, ip->int_lower[k], iv);
          ip->int_lower[k] = static_cast<int32_t>(w->col_lower[j]);
        }
        if (mippresl_remove_column(w, record, j, counts, 1) == 0) return 3;
      }
      return 2;
    }
    bool tryslack = true;
    if ((F & 6) == 6 && (!integer || integer_row_allows(w, params, i, a))) {
      tryslack = false;
      if (support_lower != nullptr) {
        const LMatrix* rm = lp->row_matrix;
        for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
          const int32_t h = rm->index[e];
          const double b = rm->value[e];
          if (h == j || b == 0.0 || w->col_nrows[h] < 0) continue;
          const double lh = w->col_lower[h], uh = w->col_upper[h];
          const bool lf = lh > -BB_INF_SUMS, uf = uh < BB_INF_SUMS;
          if ((b > 0) != (a > 0)) {
            if (uf) support_upper[h] = uh;
            if (lf) support_lower[h] = lh;
          } else if (lf && uf) {
            support_lower[h] = lh;
            support_upper[h] = uh;
          } else if (lf || uf) {
            break;
          }
        }
      }
      const double y = -c / a;
      const double sy = lp->sense_mult * y;
      // The multiplier of an inequality must agree with its sense, while an equality accepts
      // either sign.
      if ((sy < 0 && s > 0) || (sy > 0 && s < 0)) return -(2 + n + i);
      // The push precedes the changes to counts, flags and objective constant below, so those are
      // untouched when it fails.
      if (mippresl_push_column_substitution(w, record, lp, w->col_lower, w->col_upper, w->cost,
                                            w->row_rhs, w->col_nrows, 1, i, j, a, counts,
                                            0) == 0)
        return 3;
      drop_column_counts(w, counts, j, integer);
      --counts->rows;
      if (y != 0.0) lp->obj_flags |= BB_ROW_STALE;
      w->col_nrows[j] = -1;
      lp->row_flags[i] |= BB_ROW_DROPPED;
      // The constant takes over the column's cost at rhs / a: c = 6, a = 2 and rhs = 10 give y =
      // -3 and add 30, the cost of x_j = 5.
      lp->obj_const += -w->row_rhs[i] * y;
      return 2;
    }
    // The slack of an equality row takes the column's place.
    if (tryslack && s == BB_SENSE_E && F != 0 && (l > -BB_INF_SUMS || u < BB_INF_SUMS)) {
      // One bound of x_j becomes the zero of the slack; the other is dropped and so must be
      // implied. With 2x + y = 10, x >= 3 and the upper bound implied, removing x leaves y <= 4.
      int side = 0;  // 1: the row becomes <=, -1: >=
      double kept = 0.0, other = 0.0;
      if ((l > -kBig && (F & 4) && a > 0) || (u < kBig && (F & 2) && a < 0)) {
        side = 1;
        kept = a > 0 ? l : u;
        other = a > 0 ? u : l;
      } else if ((l > -kBig && (F & 4) && a < 0) || (u < kBig && (F & 2) && a > 0)) {
        side = -1;
        kept = a > 0 ? u : l;
        other = a > 0 ? l : u;
      }
      // Reported even when the exchange is not allowed or the integer test below refuses it.
      if (side != 0 && findings != nullptr) findings->slack_candidate = 1;
      if (side != 0 && allow_slack_substitution && std::fabs(c) < kBig &&
          (!integer || integer_row_allows(w, params, i, a))) {
        if (mippresl_push_column_substitution(w, record, lp, w->col_lower, w->col_upper, w->cost,
                                              w->row_rhs, w->col_nrows, 0, i, j, a, counts,
                                              0) == 0)
          return 3;
        if (c != 0.0) lp->obj_flags |= BB_ROW_STALE;
        w->col_nrows[j] = -1;
        drop_column_counts(w, counts, j, integer);
        lp->row_sense[i] = side;
        // This needs the equality's right-hand side, so it has to come before the shift by d.
        lp->obj_const += c * w->row_rhs[i] / a;
        const double d = -a * kept;
        w->row_rhs[i] += d;
        const bool otherFinite = other > -BB_INF_SUMS && other < BB_INF_SUMS;
        // The new slack has no finite maximum, so the dropped bound's term leaves that side. The
        // minimum side stays, because a * kept leaves both the right-hand side and the least
        // activity, and the slack takes the column's place in the count. For 2x + y = 10 with x in
        // [3, 5] and y in [0, 4], rhs_minus_max goes from -4 to -4 - 6 + 10 = 0, which is 4 - 4.
        if (side == 1) {
          lp->rhs_minus_max[i] += d;
          if (otherFinite) {
            --lp->max_finite[i];
            lp->rhs_minus_max[i] += a * other;
          }
        } else {
          lp->rhs_minus_min[i] += d;
          if (otherFinite) {
            --lp->min_finite[i];
            lp->rhs_minus_min[i] += a * other;
          }
        }
        return 1;
      }
    } else if (tryslack && s == BB_SENSE_E && lp->row_nnz[i] == 2 && findings != nullptr) {
      findings->doubleton_row = i;
    }
  }
  if (done == 0 && try_merge && list != nullptr && list_capacity >= n) {
    const LMatrix* rm = lp->row_matrix;
    int32_t count = 0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t h = rm->index[e];
      if (rm->value[e] == 0.0 || w->col_nrows[h] != 1) continue;
      // Columns whose bounds practically meet are kept out of the merge list.
      if (!(std::fabs(w->col_lower[h] - w->col_upper[h]) > tol)) continue;
      list[count++] = h;
    }
    if (count > 1) {
      const int r = mipdub_merge_singleton_columns(w, record, params, counts, count, list);
      // A ray of two columns (-2) proves no infeasibility and the callers
      // read negative results as one: the pair stays for the search.
      if (r == -2) return done;
      if (r < 0 || r > 2) return r;
      if (r > 0) return 2;
    }
  }
  return done;
}

}  // namespace

int mippresl_process_column_singleton(MipPresolveWork* w, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* counts,
                                      int allow_slack_substitution, int32_t j, int try_merge,
                                      int32_t list_capacity, int32_t* list, double* support_lower,
                                      double* support_upper) {
  return column_singleton(w, record, params, counts, allow_slack_substitution, j, try_merge,
                          list_capacity, list, support_lower, support_upper, nullptr);
}

int mippresl_column_singleton_step(MipPresolveWork* w, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int allow_slack_substitution, int32_t j,
                                   SingletonFindings* findings) {
  // Both findings are reset first, so a step that returns early leaves nothing from the previous
  // column.
  findings->slack_candidate = 0;
  findings->doubleton_row = -1;
  return column_singleton(w, record, params, counts, allow_slack_substitution, j, 0, 0, nullptr,
                          nullptr, nullptr, findings);
}

// Two passes are needed: all counts fall before the first follow-up, because the singleton routine
// reads col_nrows of the other columns when it builds its merge list. The dropped flag is set
// ahead of both, so the search for a column's live row passes over this one.
int mippresl_remove_row(int32_t i, MipPresolveWork* w, PresolveCounts* counts, int follow,
                        int32_t list_capacity, int32_t* list, int32_t* out_count,
                        int32_t* out_list, int mark) {
  BbLpData* lp = w->lp;
  lp->row_type[i] = RC_REDUNDANT;
  lp->row_flags[i] |= BB_ROW_DROPPED;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (w->col_nrows[c] < 0 || rm->value[e] == 0.0) continue;
    --w->col_nrows[c];
    --counts->nonzeros;
  }
  --counts->rows;
  if (!follow) return 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    // The count is read again here, since the follow-up of an earlier column can have merged this
    // one away.
    if (w->col_nrows[c] != 1 || rm->value[e] == 0.0) continue;
    const int r = mippresl_process_column_singleton(w, w->record, w->params, counts, 0, c, 1,
                                                    list_capacity, list, nullptr, nullptr);
    if (r < 0 || r > 2) return r;
    // The count is tested instead of the result, because a merge can return 2 while this very
    // column stays.
    if (w->col_nrows[c] == -1) mippresl_append_out(out_count, out_list, c, mark);
  }
  return 0;
}
