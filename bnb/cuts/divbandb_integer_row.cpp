// The integer-row cut dispatcher and the runner of one integer-row family.
#include "bnb/cuts/divbandb_integer_row.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_coef_reduction_cut.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_gcd_cut.h"
#include "bnb/cuts/divbandb_knapsack_cover.h"
#include "bnb/cuts/divbandb_lift_cover.h"
#include "bnb/cuts/divbandb_rounding_cut.h"
#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr double kTinyCoef = 1e-10;
constexpr double kNormFloor = 1e-6;
constexpr double kHugeUnitRhs = 1e8;


// The family table: code, tag, whether the finisher runs before scoring.
struct IntRowFamily {
  int32_t code;
  const char* tag;
  bool finish;
};
constexpr IntRowFamily kFamilies[] = {
    {INTROW_LIFT, "LIFT", true}, {INTROW_GMRY, "GMRY", false}, {INTROW_COFR, "COFR", true},
    {INTROW_GCDC, "GCDC", true}, {INTROW_MIGC, "MIGC", false}, {INTROW_LATC, "LATC", false},
};

const IntRowFamily* family_entry(int32_t code) {
  for (const IntRowFamily& f : kFamilies)
    if (f.code == code) return &f;
  return nullptr;
}

int32_t int_index(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap ? s->ip.col_to_int[j] : -1;
}

double slack_range(BnbState* s, int32_t idx, int32_t ncols) {
  const int32_t r = idx - ncols;
  if (r < s->lp.nrows) {
    if (s->lp.row_sense[r] == BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0)
      return 0.0;
    return s->row_slack_range != nullptr ? s->row_slack_range[r] : BB_INF;
  }
  return cutpool_get_cut_bound(s->model, r - s->lp.nrows);
}

// Violation of sum cut x (delta) cut_rhs over the range form, scaled by the
// largest weight of an entry that can still move against the cut.
double measure_violation(BnbState* s, int32_t delta, int32_t n, const double* cut, double rhs,
                         const int32_t* index, const double* x, const double* slack_values,
                         const double* lower, const double* upper, int32_t ncols) {
  double raw = -rhs;
  double norm = kNormFloor;
  for (int32_t i = 0; i < n; ++i) {
    const double c = cut[i];
    if (std::fabs(c) <= kTinyCoef) continue;
    const int32_t j = index[i];
    double v, R, weight;
    if (j < ncols) {
      v = x[j] - lower[j];
      R = upper[j] - lower[j];
      weight = std::fabs(c);
    } else {
      v = slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
      R = BB_INF;
      const int32_t r = j - ncols;
      const double big = r < s->lp.nrows
                             ? (s->row_max_coef != nullptr ? s->row_max_coef[r] : 1.0)
                             : cutpool_get_cut_max_coef(s->model, r - s->lp.nrows);
      weight = std::fabs(c) * big;
    }
    raw += c * v;
    const bool moves = (c * delta > 0.0 && v > 0.0) || (c * delta < 0.0 && v < R);
    if (moves) norm = std::max(norm, weight);
  }
  if (norm > kNormFloor) raw /= norm;
  return delta < 0 ? -raw : raw;
}

}  // namespace

// The implication and rounding family reads its row as one that holds with
// equality at every feasible point: an equality row of the LP, or a row
// whose own slack is among its entries. On an inequality its cut could cut
// off feasible points (x1 + 0.5 x2 <= 1.5 at (1.5, 0) would give x2 >= 1).
static bool holds_with_equality(const BnbState* s, int32_t source_row, const int32_t* index, int32_t n,
                         int32_t ncols) {
  if (source_row > -2) return false;
  const int32_t r = -2 - source_row;
  if (r >= s->lp.nrows) return false;
  if (s->lp.row_sense[r] == BB_SENSE_E) return true;
  for (int32_t i = 0; i < n; ++i)
    if (index[i] == ncols + r) return true;
  return false;
}

int divbandb_run_integer_row_family(int32_t delta, int32_t n, const double* coef,
                                    const int32_t* index, double b, const double* x,
                                    const double* slack_values, double* cut, const double* ranges,
                                    double* scratch, int32_t scratch_len, double min_violation,
                                    double eps, int32_t ncols, BnbState* state,
                                    BestCutSlot* holder, int32_t family, double* violation,
                                    int32_t source_row, CutWorkspace* ws) {
  *violation = 0.0;
  const IntRowFamily* f = family_entry(family);
  if (f == nullptr) return 0;
  const double* lower = ws->lower;
  int32_t dir = 0;
  double rhs = b;
  bool finish = f->finish;
  switch (family) {
    case INTROW_LIFT: {
      double lifted_violation = 0.0;
      (void)divbandb_lifted_cover_cut(state, n, index, b, coef, cut, &rhs, &dir, x, slack_values,
                                      lower, ranges, &lifted_violation, scratch, scratch_len,
                                      delta, ncols);
      break;
    }
    case INTROW_GMRY:
      // The kernel negates and marks the row while it works and gives both
      // back unchanged (negate +1 for a less-or-equal row, -1 otherwise).
      divbandb_strengthening_kernel_cut(state, ws, n, b, const_cast<double*>(coef), x,
                                        slack_values, lower, delta > 0 ? 1 : -1, ranges, cut,
                                        &rhs, const_cast<int32_t*>(index), &dir, state->cut_tol,
                                        min_violation, scratch, scratch_len, 0, 0);
      break;
    case INTROW_COFR:
      divbandb_coefficient_reduction_cut(state, n, coef, x, slack_values, lower, b, delta, ranges,
                                         cut, &rhs, index, &dir, ws, eps);
      break;
    case INTROW_GCDC:
      divbandb_gcd_cut(state, n, coef, b, delta, ranges, cut, &rhs, index, &dir, x, slack_values,
                       lower, ncols);
      break;
    case INTROW_MIGC: {
      if (!holds_with_equality(state, source_row, index, n, ncols)) break;
      if (source_row <= -2)
        (void)divbandb_implication_cut(state, n, index, coef, cut, x, slack_values, lower, ranges,
                                       b, &rhs, &dir, scratch, scratch_len, ncols,
                                       state->zero_tol, state->cut_tol, source_row);
      finish = false;
      if (dir == 0) {
        (void)divbandb_rounding_cut(n, index, coef, b, cut, x, slack_values, lower, ranges, &rhs,
                                    &dir, scratch, scratch_len, ncols, state->zero_tol,
                                    state->cut_tol, state, ws);
        finish = dir != 0;
      }
      break;
    }
    default:
      break;  // the lattice family yields no cut
  }
  if (dir == 0) return 0;
  double viol = measure_violation(state, dir, n, cut, rhs, index, x, slack_values, lower,
                                  ws->upper, ncols);
  if (finish && viol > 0.25 * min_violation &&
      divbandb_finish_cut_row(n, cut, ranges, &rhs, index, dir, eps, state, ws) != 0)
    viol = measure_violation(state, dir, n, cut, rhs, index, x, slack_values, lower, ws->upper,
                             ncols);
  *violation = viol;
  if (viol <= 0.0 || holder == nullptr) return 0;
  return divbandb_score_cut(holder, dir, n, rhs, index, cut, f->tag, viol, min_violation,
                            state->zero_tol, state->int_tol, lower, ws->upper, x, ranges, ncols, 0,
                            state);
}

int divbandb_separate_integer_row(int32_t d, double* coef, const int32_t* index, int32_t n,
                                  double b, double* x, const double* slack_values, double* cut,
                                  double* dscratch, int32_t dscratch_len, int32_t* iscratch,
                                  int32_t iscratch_len, int32_t cut_level, double min_violation,
                                  double eps, int32_t ncols, BnbState* state, BestCutSlot* holder,
                                  int32_t mode, int32_t stop_after_strong, int32_t source_row,
                                  CutWorkspace* ws, int32_t /*origin*/) {
  if (state == nullptr || ws == nullptr) return 0;
  // 1. The knapsack cover on the row as given.
  if ((cut_level & MIPCUT_LIFT) != 0 && holder != nullptr && n > 0) {
    const int32_t dthird = dscratch_len / 3;
    const int32_t ihalf = iscratch_len / 2;
    KnapCoverScratch sc{dscratch,          std::min(dthird, n), iscratch, ihalf,
                        iscratch + ihalf,  iscratch_len - ihalf, dscratch + dthird, dthird,
                        dscratch + 2 * dthird, dscratch_len - 2 * dthird};
    (void)divbandb_separate_knapsack_cover(state, x, ws, n, d > 0 ? 1 : -1, index, coef, b, &sc,
                                           eps, min_violation, holder,
                                           source_row <= -2 ? -2 - source_row : -1);
  }
  // 2. Room for the ranges and the rewrite marks.
  if (n > dscratch_len || n > iscratch_len) return 0;
  double* ranges = dscratch;
  double* work = dscratch + n;
  const int32_t work_len = dscratch_len - n;
  int32_t* rewrite = iscratch;  // per entry: kNone or kReflected
  constexpr int32_t kNone = 0, kReflected = 1;
  // The workspace's lower bounds are the state's; a reflected column's bound
  // is changed for the duration of the call.
  double* lower = const_cast<double*>(ws->lower);
  const double* upper = ws->upper;

  // 3. Range form; done counts the entries rewritten, for the restore.
  int32_t done = 0;
  bool usable = true;
  for (; done < n; ++done) {
    const int32_t j = index[done];
    rewrite[done] = kNone;
    if (j >= ncols) {
      // A slack entry is the row's nonnegative slack already
      // (divbandb_slack_entry.h): it runs from 0 to its range as it is.
      ranges[done] = slack_range(state, j, ncols);
      continue;
    }
    const double l = lower[j], u = upper[j];
    if (l == 0.0) {
      ranges[done] = u;
    } else if (l > -BB_INF_SUMS) {
      b -= coef[done] * l;
      ranges[done] = u >= BB_INF_SUMS ? BB_INF : u - l;
    } else if (l <= -BB_INF && u < BB_INF_SUMS) {
      b -= coef[done] * u;
      coef[done] = -coef[done];
      lower[j] = -u;
      x[j] = -x[j];
      ranges[done] = BB_INF;
      rewrite[done] = kReflected;
    } else {
      usable = false;
      break;
    }
  }
  auto restore = [&]() {
    for (int32_t i = 0; i < done; ++i) {
      if (rewrite[i] == kNone) continue;
      coef[i] = -coef[i];
      if (rewrite[i] == kReflected) {
        const int32_t j = index[i];
        lower[j] = -BB_INF;
        x[j] = -x[j];
      }
    }
  };
  if (!usable) {
    restore();
    return 0;
  }

  // 4. Entry classes.
  int32_t n_int = 0, n_nonunit = 0, n_nonbin = 0, n_sc = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = index[i];
    const bool integer = int_index(state, j) >= 0;
    if (integer) {
      ++n_int;
      if (std::fabs(coef[i]) != 1.0) ++n_nonunit;
      if (ranges[i] != 1.0) ++n_nonbin;
    } else {
      ++n_nonbin;
      if (j < ncols && lower[j] == 0.0 && ws->vub_link != nullptr && ws->vub_link[j] > 0 &&
          ws->vub_link[j] == ws->var_bound_link[j] && coef[i] * d > 0.0)
        ++n_sc;
    }
  }
  int32_t level = cut_level;
  if (n_int == 0) {
    const int32_t cont_bits = MIPCUT_GOMORY | MIPCUT_COEF | MIPCUT_IMPLICATION;
    if (n_sc == 0 || (level & cont_bits) == 0) {
      restore();
      return 0;
    }
    level &= cont_bits;
  }
  // 5. An all-unit row with a huge right-hand side.
  if (n_nonunit == 0 && std::fabs(b) > kHugeUnitRhs) {
    restore();
    return 0;
  }

  // 6. The families in their fixed order.
  const int32_t delta = d <= 0 ? -1 : 1;
  bool found = false, strong = false;
  double last_violation = 0.0;
  auto run = [&](int32_t family, int32_t dir) {
    return divbandb_run_integer_row_family(dir, n, coef, index, b, x, slack_values, cut, ranges,
                                           work, work_len, min_violation, eps, ncols, state,
                                           holder, family, &last_violation, source_row, ws) != 0;
  };
  if ((level & MIPCUT_LIFT) != 0 && n_nonbin == 0 && run(INTROW_LIFT, delta)) found = true;
  if ((level & MIPCUT_LATTICE) != 0 && mode != 0) (void)run(INTROW_LATC, 0);
  if ((level & MIPCUT_GOMORY) != 0 && run(INTROW_GMRY, delta)) found = strong = true;
  if ((level & MIPCUT_IMPLICATION) != 0 && mode == 2 && !strong && run(INTROW_MIGC, delta))
    found = strong = true;
  if (!(stop_after_strong != 0 && strong)) {
    if ((level & MIPCUT_COEF) != 0 && run(INTROW_COFR, delta)) found = true;
    if ((level & MIPCUT_GCD) != 0 && run(INTROW_GCDC, delta)) found = true;
  }
  if ((level & MIPCUT_IMPLICATION) != 0 && mode == 1 && !(found && last_violation >= 0.5) &&
      run(INTROW_MIGC, delta))
    found = true;

  // 7. Nothing found.
  if (!found || holder == nullptr) {
    restore();
    return 0;
  }
  // 8. The holder's cut over the row's indices, back in the row's variables.
  std::copy(index, index + n, holder->index);
  restore();
  for (int32_t e = 0; e < holder->nnz; ++e) {
    const int32_t j = holder->index[e];
    double& c = holder->value[e];
    if (j >= ncols) continue;
    const double l = lower[j];
    if (l < -BB_INF_SUMS) {
      if (upper[j] < BB_INF_SUMS) {
        holder->rhs -= upper[j] * c;
        c = -c;
      }
    } else if (l != 0.0) {
      holder->rhs += c * l;
    }
  }
  return 1;
}
