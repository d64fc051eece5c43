// "spd": reductions by the objective. Every one here is dual: it keeps at
// least one optimum (and every point it keeps maps back feasible), not
// every feasible point. A column that every row lets move one way and whose
// cost does not oppose that move sits at an optimum at its bound there; a
// continuous column alone in a row whose cost pushes it against the row
// makes the row tight at an optimum when its bounds allow; rows that the
// column locks show to be tight at an optimum lose their slack; a binary
// alone in one set, knapsack or plant-location row gives up or takes its
// literal's 1 where an exchange with the row's other members keeps an
// optimum.
#include <cmath>
#include <cstdint>
#include <utility>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipdrp.h"
#include "pnplib/mip/mipdub.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

bool finite_low(double l) { return l > -BB_INF_SUMS; }
// A column whose cost drives it to a bound beyond this is left as one its
// cost drives without limit.
constexpr double kHugeBound = MIPDUB_HUGE_FIXING;
bool finite_up(double u) { return u < BB_INF_SUMS; }

// An inequality loses its slack term: its slack's finite side leaves the
// row's counts.
void drop_slack(BbLpData* lp, int32_t i) {
  --lp->row_nnz[i];
  if (lp->row_sense[i] == BB_SENSE_L) --lp->min_finite[i];
  else --lp->max_finite[i];
  lp->row_sense[i] = BB_SENSE_E;
}

void restore_slack(BbLpData* lp, int32_t i, int32_t sense) {
  ++lp->row_nnz[i];
  if (sense == BB_SENSE_L) ++lp->min_finite[i];
  else ++lp->max_finite[i];
  lp->row_sense[i] = sense;
}

void mark_row_columns(MipPresolveWork* work, int32_t i) {
  const LMatrix* rm = work->lp->row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
    if (rm->value[k] != 0.0 && work->col_nrows[rm->index[k]] >= 0)
      // A column of a row made an equality no longer moves freely.
      work->lp->col_class[rm->index[k]] = CC_IN_EQUALITY;
}

// The first live row of column j with a nonzero entry (coefficient out), or
// -1; with `fallback` the column's last entry when none is live.
int32_t first_row(const MipPresolveWork* work, int32_t j, double* a, bool fallback) {
  const BbLpData* lp = work->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    if (cm->value[k] == 0.0 || (lp->row_flags[cm->index[k]] & BB_ROW_DROPPED)) continue;
    *a = cm->value[k];
    return cm->index[k];
  }
  if (!fallback || cm->start[j + 1] == cm->start[j]) return -1;
  *a = cm->value[cm->start[j + 1] - 1];
  return cm->index[cm->start[j + 1] - 1];
}

bool nonlinear_column(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

struct Pass {
  MipPresolveWork* work;
  PresolveRecord* record;
  const MipParamBlock* params;
  PresolveCounts* stats;
  int keep_inequalities;
  bool changed = false;
  bool compact = false;
  // Scratch of the plant-location merge: row to slot number plus one
  // (zero on entry and exit), the slots' values and rows.
  int32_t* row_slot = nullptr;
  double* slot_value = nullptr;
  int32_t* slot_row = nullptr;
};

// A continuous column fixed at v: the other bound moves in the sums, then
// the column leaves with its record.
PassResult fix_continuous(Pass& p, int32_t j, double v) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  if (w->col_lower[j] != v) {
    bblpdata_change_lower(lp, j, w->col_lower[j], v);
    w->col_lower[j] = v;
  }
  if (w->col_upper[j] != v) {
    bblpdata_change_upper(lp, j, w->col_upper[j], v);
    w->col_upper[j] = v;
  }
  return mippresl_push_column_removed(w, p.record, j, p.stats) == 0 ? PASS_OUT_OF_MEMORY
                                                                    : PASS_UNCHANGED;
}

// Whether row i holds only column j and one other live column and holds
// for every value of the other column once j sits at v.
bool redundant_at(const MipPresolveWork* w, int32_t i, int32_t j, double v, double t) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  int32_t others = 0;
  double lo = 0.0, hi = 0.0;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double a = rm->value[k];
    if (a == 0.0 || w->col_nrows[c] < 0) continue;
    if (c == j) {
      lo += a * v;
      hi += a * v;
      continue;
    }
    if (++others > 1) return false;
    const double l = w->col_lower[c], u = w->col_upper[c];
    if (!finite_low(l) || !finite_up(u)) return false;
    lo += a > 0 ? a * l : a * u;
    hi += a > 0 ? a * u : a * l;
  }
  if (others != 1) return false;
  const double b = w->row_rhs[i];
  if (lp->row_sense[i] == BB_SENSE_L) return hi <= b + t;
  if (lp->row_sense[i] == BB_SENSE_G) return lo >= b - t;
  return false;
}


// An integer column fixed at its bound on side `up`. Its two-column rows
// of the mixed-sign unit class that hold for any value of the other column
// once it sits there leave first (they would only remain as bounds).
PassResult fix_integer(Pass& p, int32_t j, bool up) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int[j];
  const double v = up ? w->col_upper[j] : w->col_lower[j];
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
    if (lp->row_type[i] != RC_BOTH_SIGNS || !redundant_at(w, i, j, v, p.params->feasTol)) continue;
    mippresl_remove_row(i, w, p.stats, 0, 0, nullptr, nullptr, nullptr, 0);
  }
  if (up) {
    bblpdata_change_int_lower(lp, j, ip->int_lower[q], ip->int_upper[q]);
    ip->int_lower[q] = ip->int_upper[q];
    w->col_lower[j] = w->col_upper[j];
  } else {
    bblpdata_change_int_upper(lp, j, ip->int_upper[q], ip->int_lower[q]);
    ip->int_upper[q] = ip->int_lower[q];
    w->col_upper[j] = w->col_lower[j];
  }
  return mippresl_remove_column(w, p.record, j, p.stats, 1) == 0 ? PASS_OUT_OF_MEMORY
                                                                 : PASS_UNCHANGED;
}

// A continuous column alone in its row whose cost pushes it up (increasing
// side, every row lets it decrease) or down: the row becomes an equality
// when the column can always reach the row's bound, else the column gets
// the bound it can always reach. 0 or 3.
PassResult singleton_rules(Pass& p, int32_t j, bool increasing, double c) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  double a = 0.0;
  const int32_t k = first_row(w, j, &a, true);
  if (k < 0 || a == 0.0) return PASS_UNCHANGED;
  const bool nonlinear = (lp->row_flags[k] & BB_ROW_NONLINEAR) != 0;
  if (increasing && (lp->row_flags[k] & BB_ROW_STALE) && !nonlinear) {
    bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                           ip->int_lower, ip->int_upper, k, w->col_nrows);
  }
  if (!(w->col_lower[j] > -BB_INF) || (lp->row_flags[k] & (BB_ROW_STALE | BB_ROW_NONLINEAR)) ||
      (lp->row_flags[k] & BB_ROW_DROPPED) || ip->col_to_int[j] >= 0)
    return PASS_UNCHANGED;
  const int32_t sense = lp->row_sense[k];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return PASS_UNCHANGED;
  const double L = w->col_lower[j], U = w->col_upper[j];
  // The row's sums without column j, read afresh from its entries: taking
  // j's term back out of the stored sums loses the rest of the row when
  // that term is huge (a bound of 1e20 leaves nothing of -6.7 in -6.7 +
  // 1e20 - 1e20).
  const LMatrix* rm = lp->row_matrix;
  double Rmin = w->row_rhs[k], Rmax = w->row_rhs[k];
  int32_t Fmin = sense == BB_SENSE_L ? 1 : 0, Fmax = sense == BB_SENSE_G ? 1 : 0;
  int32_t N = 2;  // the slack and column j
  for (int32_t e = rm->start[k]; e < rm->start[k + 1]; ++e) {
    const int32_t col = rm->index[e];
    const double v = rm->value[e];
    if (col == j || v == 0.0 || w->col_nrows[col] < 0) continue;
    ++N;
    const double l = w->col_lower[col], u = w->col_upper[col];
    const bool lf = finite_low(l), uf = finite_up(u);
    if (v > 0) {
      if (lf) { ++Fmin; Rmin -= v * l; }
      if (uf) { ++Fmax; Rmax -= v * u; }
    } else {
      if (uf) { ++Fmin; Rmin -= v * u; }
      if (lf) { ++Fmax; Rmax -= v * l; }
    }
  }
  bool equality = false;
  if (increasing) {
    if (c <= 0)
      equality = a > 0 ? (N == Fmin + 1 && Rmin / a <= U) : (N == Fmax + 1 && Rmax / a <= U);
  } else {
    equality = a > 0 ? (N == Fmax + 1 && Rmax / a >= L) : (N == Fmin + 1 && Rmin / a >= L);
  }
  if (equality) {
    if (p.keep_inequalities != 0) return PASS_UNCHANGED;
    drop_slack(lp, k);
    if (!(lp->row_flags[k] & BB_ROW_STALE)) ++lp->stale_rows;
    lp->row_flags[k] |= BB_ROW_STALE;
    mark_row_columns(w, k);
    lp->row_type[k] = RC_MIXED;
    p.changed = true;
    return PASS_UNCHANGED;
  }
  const double z = p.params->zeroTol;
  if (increasing) {
    double v = -BB_INF;
    if (a > 0 && N == Fmax + 1) v = Rmax / a;
    if (a < 0 && N == Fmin + 1) v = Rmin / a;
    if (!(v > L)) return PASS_UNCHANGED;
    const double nl = std::fmin(v, U);
    bblpdata_change_lower(lp, j, L, nl);
    w->col_lower[j] = nl;
    if (std::fabs(U - nl) <= z) {
      p.changed = true;
      return fix_continuous(p, j, nl);
    }
  } else {
    double v = BB_INF;
    if (a > 0 && N == Fmin + 1) v = Rmin / a;
    if (a < 0 && N == Fmax + 1) v = Rmax / a;
    if (!(v < U)) return PASS_UNCHANGED;
    const double nu = std::fmax(v, L);
    bblpdata_change_upper(lp, j, U, nu);
    w->col_upper[j] = nu;
    if (std::fabs(nu - L) <= z) {
      p.changed = true;
      return fix_continuous(p, j, nu);
    }
  }
  return PASS_UNCHANGED;
}

bool binary_column(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int[j];
  return q >= 0 && ip->int_lower[q] == 0 && ip->int_upper[q] == 1;
}

// A binary alone in one knapsack row of binaries whose cost wants its
// literal at 1 (literals read in the row oriented as <=, weights |a|): at
// an optimum with the literal at 0 it can take 1 when a member at least as
// heavy and no cheaper gives its 1 up, or when the row has room for it
// with that member at 0; or, with no such member, when the free members
// together weigh enough to make room and cost no more to give up. Dual.
PassResult knapsack_dominance(Pass& p, int32_t j, int32_t i, double aj) {
  MipPresolveWork* w = p.work;
  const BbLpData* lp = w->lp;
  const int32_t sense = lp->row_sense[i];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return PASS_UNCHANGED;
  const double s = sense == BB_SENSE_L ? 1.0 : -1.0;
  const double obj = lp->obj_sense;
  const LMatrix* rm = lp->row_matrix;
  double H = s * w->row_rhs[i];
  double S = 0.0, F = 0.0, B = 0.0, mc = 0.0, best_w = std::fabs(aj);
  int32_t others = 0, nf = 0, best = -1;
  const double sj = s * aj > 0 ? 1.0 : -1.0;
  const double cj = obj * w->cost[j];
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0) continue;
    // Literals take 0 or 1 only.
    if (!binary_column(w, k)) return PASS_UNCHANGED;
    if (s * a < 0) H += std::fabs(a);
    if (k == j) continue;
    const double sk = s * a > 0 ? 1.0 : -1.0;
    const double ck = obj * w->cost[k] * sk;
    S += std::fabs(a);
    if (others == 0 || ck < mc) mc = ck;
    ++others;
    const bool free = (s * a > 0 && lp->col_class[k] == CC_DOWN_FREE) ||
                      (s * a < 0 && lp->col_class[k] == CC_UP_FREE);
    if (!free) continue;
    F += std::fabs(a);
    ++nf;
    if (ck <= 0) B += ck;
    if (std::fabs(a) >= best_w && sj * cj <= ck) {
      best = k;
      best_w = std::fabs(a);
    }
  }
  if (others == 0) return PASS_UNCHANGED;
  const double cpj = cj * sj;
  if (cpj > 0) return PASS_UNCHANGED;
  const double R = H + p.params->feasTol;
  if (R < S || mc < cpj || nf == 0) {
    if (best < 0 || R < S - best_w + std::fabs(aj)) return PASS_UNCHANGED;
  } else if (best < 0) {
    if (!(B >= cpj && F >= std::fabs(aj))) return PASS_UNCHANGED;
  }
  // The literal at 1.
  const PassResult r = fix_integer(p, j, sj > 0);
  return r != PASS_UNCHANGED ? r : PASS_CHANGED;
}

// A unit member j alone in a plant-location row of binaries (literals in
// the row oriented as <=: unit members and one big member y, weight above
// 1). Whose cost wants its literal at 0 sits there; one that wants 1 takes
// it with y's literal at 0, when y's literal may fall freely, costs at
// least as much as j's gains, and the row then holds every unit member at
// 1 (with more unit members than the row's bound allows, a 1 for j could
// break the row). Dual. The big member's own case (the merge) is not
// compared. 0, 1 or 3.
PassResult plant_member_dominance(Pass& p, int32_t j, int32_t i, double aj) {
  MipPresolveWork* w = p.work;
  const BbLpData* lp = w->lp;
  const int32_t sense = lp->row_sense[i];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G && sense != BB_SENSE_E) return PASS_UNCHANGED;
  const double s = sense == BB_SENSE_G ? -1.0 : 1.0;
  const double eps1 = p.params->feasTol;
  if (std::fabs(aj) > 1.0 + eps1) return PASS_UNCHANGED;
  const LMatrix* rm = lp->row_matrix;
  double H = s * w->row_rhs[i], units = 0.0, ay = 0.0;
  int32_t y = -1, big = 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0) continue;
    if (!binary_column(w, k)) return PASS_UNCHANGED;
    if (s * a < 0) H += std::fabs(a);
    if (std::fabs(std::fabs(a) - 1.0) <= p.params->zeroTol) {
      units += 1.0;
    } else if (std::fabs(a) > 1.0 + eps1) {
      ++big;
      if (y < 0) {
        y = k;
        ay = a;
      }
    } else {
      return PASS_UNCHANGED;
    }
  }
  if (big != 1 || y == j) return PASS_UNCHANGED;
  const bool y_free = (s * ay < 0 && lp->col_class[y] == CC_UP_FREE) ||
                      (s * ay > 0 && lp->col_class[y] == CC_DOWN_FREE);
  if (!y_free) return PASS_UNCHANGED;
  const double obj = lp->obj_sense;
  const double sj = s * aj > 0 ? 1.0 : -1.0, sy = s * ay > 0 ? 1.0 : -1.0;
  const double cj = obj * w->cost[j] * sj, cy = obj * w->cost[y] * sy;
  if (cj < 0 && cy < cj) return PASS_UNCHANGED;
  if (cj >= 0 && sense == BB_SENSE_E) return PASS_UNCHANGED;
  if (cj < 0) {
    if (sense == BB_SENSE_E || units > H + eps1) return PASS_UNCHANGED;
    const PassResult r = fix_integer(p, y, sy < 0);  // y's literal at 0
    if (r != PASS_UNCHANGED) return r;
  }
  const PassResult r = fix_integer(p, j, (cj < 0) == (sj > 0));
  return r != PASS_UNCHANGED ? r : PASS_CHANGED;
}

// The big member j of plant-location row i takes the place of the unit
// members: x_k = x_j (or 1 - x_j for a complemented literal) for each unit
// member k, their entries in other rows summed onto j by row, their costs
// onto j, row i removed. Nothing changes when the undo stack cannot grow
// (3) or the column matrix has no room (0); 1 when merged.
PassResult plant_merge(Pass& p, int32_t j, int32_t i, double s, double aj) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  PresolveCounts* st = p.stats;
  const double eps0 = p.params->zeroTol;
  // Room first, so that the merge is all or nothing: one literal record per
  // unit member, and j's vector may take one entry per other row.
  int32_t units = 0, entries = 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    if (k == j || rm->value[e] == 0.0 || w->col_nrows[k] < 0) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[k] & BB_COL_NONLINEAR)) return PASS_UNCHANGED;
    ++units;
    for (int32_t q = cm->start[k]; q < cm->start[k + 1]; ++q) {
      const int32_t r = cm->index[q];
      if (r == i || cm->value[q] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
      if (lp->row_flags[r] & BB_ROW_NONLINEAR) return PASS_UNCHANGED;
      ++entries;
    }
  }
  if (mippre_edit_reserve(p.record, 3 * units, 0) == 0) return PASS_OUT_OF_MEMORY;
  const int32_t len = cm->start[j + 1] - cm->start[j];
  const int32_t grow = entries > len ? entries - len : 0;
  if (grow > 0 && cm->nnz_cap - cm->start[cm->nvec] < grow) {
    mippresl_compact_columns(lp, w->col_nrows, 0);
    if (cm->nnz_cap - cm->start[cm->nvec] < grow) return PASS_UNCHANGED;
  }
  const double sj = s * aj > 0 ? 1.0 : -1.0;
  int32_t nslots = 0;
  double cost_j = w->cost[j];
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double ak = rm->value[e];
    if (k == j || ak == 0.0 || w->col_nrows[k] < 0) continue;
    // q < 0: x_k = x_j; q > 0: x_k = 1 - x_j.
    const double q = (s * ak > 0 ? 1.0 : -1.0) * sj;
    --st->nonzeros;
    mippresl_push_substitute_literal(w, p.record, q >= 0 ? k : ~k, j);
    for (int32_t t = cm->start[k]; t < cm->start[k + 1]; ++t) {
      const int32_t r = cm->index[t];
      const double a = cm->value[t];
      if (r == i || a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
      --lp->row_nnz[r];
      --st->nonzeros;
      if (p.row_slot[r] == 0) {
        p.slot_row[nslots] = r;
        p.slot_value[nslots] = 0.0;
        p.row_slot[r] = ++nslots;
      }
      if (q <= 0) {
        p.slot_value[p.row_slot[r] - 1] += a;
      } else {
        p.slot_value[p.row_slot[r] - 1] -= a;
        w->row_rhs[r] -= a;
      }
    }
    w->col_nrows[k] = -1;
    --st->cols;
    --st->int_cols;
    if (w->col_flag != nullptr && w->col_flag[k] != 0) {
      w->col_flag[k] = 0;
      --st->bin_cols;
    }
    if (q <= 0) {
      cost_j += w->cost[k];
    } else {
      cost_j -= w->cost[k];
      lp->obj_const += w->cost[k];
    }
  }
  auto refresh = [&](int32_t r) {
    bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                           ip->int_lower, ip->int_upper, r, w->col_nrows);
    lp->row_type[r] = RC_MIXED;
  };
  int32_t kept = 0;
  for (int32_t t = 0; t < nslots; ++t) {
    const int32_t r = p.slot_row[t];
    p.row_slot[r] = 0;
    if (std::fabs(p.slot_value[t]) <= eps0) {
      refresh(r);
      continue;
    }
    p.slot_row[kept] = r;
    p.slot_value[kept] = p.slot_value[t];
    ++kept;
  }
  // j's vector in row order, as the column-wise copy keeps its vectors.
  for (int32_t t = 1; t < kept; ++t)
    for (int32_t u = t; u > 0 && p.slot_row[u - 1] > p.slot_row[u]; --u) {
      std::swap(p.slot_row[u - 1], p.slot_row[u]);
      std::swap(p.slot_value[u - 1], p.slot_value[u]);
    }
  lp->row_type[i] = RC_KNAP;
  if (!(lp->row_flags[i] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[i] |= BB_ROW_STALE | BB_ROW_DROPPED;
  --st->rows;
  w->cost[j] = cost_j;
  lp->obj_flags |= BB_ROW_STALE;
  st->nonzeros += kept - 1;
  w->col_nrows[j] = kept;
  // j's entries: in each kept row the first entry of a column now gone
  // (a unit member's) becomes j's.
  for (int32_t t = 0; t < kept; ++t) {
    const int32_t r = p.slot_row[t];
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      if (w->col_nrows[rm->index[e]] >= 0) continue;
      rm->index[e] = j;
      rm->value[e] = p.slot_value[t];
      break;
    }
    refresh(r);
  }
  lp->col_class[j] = CC_TWO_WAY;
  const int32_t have = cm->start[j + 1] - cm->start[j];
  if (have < kept) mippresl_open_column_space(lp, w->col_nrows, j, kept - have);
  for (int32_t e = cm->start[j], t = 0; e < cm->start[j + 1]; ++e, ++t) {
    cm->index[e] = t < kept ? p.slot_row[t] : lp->nrows - 1;
    cm->value[e] = t < kept ? p.slot_value[t] : 0.0;
  }
  return PASS_CHANGED;
}

// Sets coefficient a of column j in row i in both matrix copies and
// refreshes the row.
void set_coefficient(MipPresolveWork* w, int32_t i, int32_t j, double a) {
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
    if (rm->index[e] == j) rm->value[e] = a;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
    if (cm->index[e] == i) cm->value[e] = a;
  bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                         ip->int_lower, ip->int_upper, i, w->col_nrows);
}

// The big member j (weight A = |a_j| > 1) of plant-location row i, read in
// literals as  sum of unit literals <= A * (j's open literal)  with H = A.
// A j whose open literal costs nothing opens (dual: j has no other row).
// Otherwise, with every unit member free to drop its literal and every
// unit literal gaining (P = 0), when opening costs at least what all unit
// members but the least gaining one bring (c_j <= Sn - m_max) and less
// than all of them (Sn < c_j): a plant open for a proper subset is no
// better than closed with those members dropped, so some optimum has all
// unit literals equal to the open literal, and the members merge into j
// (dual). A weight above the unit count first comes down to it (the same
// binary points), or the merge would forbid opening. 0, 1 or 3.
PassResult plant_big_dominance(Pass& p, int32_t j, int32_t i, double aj) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  const int32_t sense = lp->row_sense[i];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G && sense != BB_SENSE_E) return PASS_UNCHANGED;
  const double s = sense == BB_SENSE_G ? -1.0 : 1.0;
  const double eps0 = p.params->zeroTol, eps1 = p.params->feasTol;
  const double obj = lp->obj_sense;
  const LMatrix* rm = lp->row_matrix;
  double H = s * w->row_rhs[i];
  int32_t U = 0, P = 0;
  bool all_free = true;
  double m_min = 0.0, m_max = 0.0, Sn = 0.0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0) continue;
    if (!binary_column(w, k)) return PASS_UNCHANGED;
    if (s * a < 0) H += std::fabs(a);
    if (k == j) continue;
    if (std::fabs(std::fabs(a) - 1.0) > eps0) return PASS_UNCHANGED;
    const double ck = obj * w->cost[k] * (s * a > 0 ? 1.0 : -1.0);
    if (U == 0 || ck < m_min) m_min = ck;
    if (U == 0 || ck > m_max) m_max = ck;
    ++U;
    if (ck > 0) ++P;
    else Sn += ck;
    if ((s * a < 0 && lp->col_class[k] != CC_UP_FREE) ||
        (s * a > 0 && lp->col_class[k] != CC_DOWN_FREE))
      all_free = false;
  }
  const double A = std::fabs(aj);
  if (H < A - eps1 || U == 0) return PASS_UNCHANGED;
  const double sj = s * aj > 0 ? 1.0 : -1.0;
  const double cj = obj * w->cost[j] * sj;
  if (!(all_free && cj < 0 && Sn < cj)) {
    // Open j when its open literal costs nothing.
    if (!all_free || sense == BB_SENSE_E || cj < 0) return PASS_UNCHANGED;
    const PassResult r = fix_integer(p, j, sj < 0);
    if (r != PASS_UNCHANGED) return r;
    lp->row_type[i] = RC_KNAP;
    return PASS_CHANGED;
  }
  // The merge test.
  if (P > 0 || cj > Sn - m_max) return PASS_UNCHANGED;
  if (!(cj <= Sn - m_min)) return PASS_UNCHANGED;
  // The row must read exactly  sum <= A * open  (H = A) for the closed
  // point to stay; a weight above U comes down to U (the complemented
  // orientation would move the right-hand side too: left alone).
  if (std::fabs(H - A) >= eps1) return PASS_UNCHANGED;
  if (A > U + eps1) {
    if (sj > 0) return PASS_UNCHANGED;
    set_coefficient(w, i, j, aj > 0 ? U : -U);
    H = U;
  }
  if (std::fabs(H - U) >= eps1) {
    // Fewer than all members fit an open plant: the closed point is an
    // optimum, and the row may hold as an equality.
    drop_slack(lp, i);
    if (!(lp->row_flags[i] & BB_ROW_STALE)) ++lp->stale_rows;
    lp->row_flags[i] |= BB_ROW_STALE;
    mark_row_columns(w, i);
    lp->row_type[i] = RC_MIXED;
    return PASS_CHANGED;
  }
  return plant_merge(p, j, i, s, aj);
}

// A binary alone in one set row, against the row's other members. The
// row is read in literals (x_k, or 1 - x_k for a negative coefficient of
// the row oriented as <=): at most one literal is 1 (a packing row) or at
// least one is (a covering row), checked on the row itself. Every other
// member must be free to move its literal towards 0 (packing) or 1
// (covering) in all its rows. Then, at an optimum, j's literal can be
// exchanged with a member's: a cheapest j in a packing row takes the 1 and
// the others 0; a j no cheaper than the cheapest member of a covering row
// gives its 1 away; any other j sits where its own cost puts it. Dual.
// Knapsack and plant-location rows are not compared. 0, 1 or 3.
PassResult single_row_dominance(Pass& p, int32_t j) {
  MipPresolveWork* w = p.work;
  BbLpData* lp = w->lp;
  if (!binary_column(w, j)) return PASS_UNCHANGED;
  double aj = 0.0;
  const int32_t i = first_row(w, j, &aj, false);
  if (i < 0 || (lp->row_flags[i] & BB_ROW_NONLINEAR)) return PASS_UNCHANGED;
  const uint8_t type = lp->row_type[i];
  const bool packing_class = type == RC_GUB || type == RC_GUB_REV;
  const bool covering_class = type == RC_GLB || type == RC_GLB_REV;
  if (type == RC_IKNAP || type == RC_KNAP || type == RC_BOTH_SIGNS || type == RC_KNAP_ONE)
    return knapsack_dominance(p, j, i, aj);
  if (type == RC_PLANTLOC) {
    if (std::fabs(aj) > 1.0 + p.params->feasTol) return plant_big_dominance(p, j, i, aj);
    return plant_member_dominance(p, j, i, aj);
  }
  if (!packing_class && !covering_class) return PASS_UNCHANGED;
  const int32_t sense = lp->row_sense[i];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return PASS_UNCHANGED;
  const double s = sense == BB_SENSE_L ? 1.0 : -1.0;
  const double eps1 = p.params->feasTol;
  const LMatrix* rm = lp->row_matrix;
  // The packing reading: sum of literals <= A.
  double A = s * w->row_rhs[i];
  int32_t members = 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0) continue;
    if (!binary_column(w, k) || std::fabs(std::fabs(a) - 1.0) > p.params->zeroTol)
      return PASS_UNCHANGED;
    if (s * a < 0) A += 1.0;
    ++members;
  }
  // tau -1: at most one literal is 1; +1: at least one is (literals turned).
  double tau = 0.0;
  if (packing_class && std::fabs(A - 1.0) < eps1) tau = -1.0;
  if (covering_class && std::fabs(members - A - 1.0) < eps1) tau = 1.0;
  if (tau == 0.0 || members < 2) return PASS_UNCHANGED;
  const double turn = tau < 0 ? 1.0 : -1.0;  // literal signs of the covering reading turn
  const double obj = lp->obj_sense;
  double mc = 0.0;
  bool first = true;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0 || k == j) continue;
    const double sigma = (s * a > 0 ? 1.0 : -1.0) * turn;
    // The literal must move towards 0 (packing) or 1 (covering) freely:
    // x_k down or up as the literal's sign says.
    const bool x_down = (tau < 0) == (sigma > 0);
    if (lp->col_class[k] != (x_down ? CC_DOWN_FREE : CC_UP_FREE)) return PASS_UNCHANGED;
    const double ck = sigma * obj * w->cost[k];
    if (first || ck < mc) mc = ck;
    first = false;
  }
  const double sj = (s * aj > 0 ? 1.0 : -1.0) * turn;
  const double cj = sj * obj * w->cost[j];
  bool literal_one;
  if (tau > 0) {
    if (cj > 0 && cj < mc) return PASS_UNCHANGED;
    literal_one = cj <= 0;
  } else {
    if (cj < 0 && !(cj <= mc)) return PASS_UNCHANGED;
    literal_one = cj < 0;
  }
  // x_j = 1 exactly when its literal and the literal's sign agree.
  PassResult r = fix_integer(p, j, literal_one == (sj > 0));
  if (r != PASS_UNCHANGED) return r;
  if (tau < 0 && literal_one) {
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t k = rm->index[e];
      const double a = rm->value[e];
      if (a == 0.0 || w->col_nrows[k] < 0 || k == j) continue;
      const double sigma = s * a > 0 ? 1.0 : -1.0;
      r = fix_integer(p, k, sigma < 0);
      if (r != PASS_UNCHANGED) return r;
    }
  }
  return PASS_CHANGED;
}

}  // namespace

PassResult mipdub_dual_reductions(MipPresolveWork* work, PresolveRecord* record,
                                  const MipParamBlock* params, PresolveCounts* stats,
                                  int32_t* int_scratch, double* real_scratch,
                                  int keep_inequalities) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t n = lp->ncols, m = lp->nrows;
  const int32_t nm = n > m ? n : m;
  if (lp->col_class == nullptr || ip == nullptr || ip->col_to_int == nullptr) return PASS_UNCHANGED;
  Pass p{work, record, params, stats, keep_inequalities};
  p.row_slot = int_scratch;
  p.slot_row = int_scratch + nm;
  p.slot_value = real_scratch;

  // 1. Classes, the rows the locks show tight, the switching pairs.
  bblpdata_classify_columns(lp->model, lp, lp->col_class, lp->row_type, ip->col_to_int, nullptr,
                            work->col_lower, work->col_upper, 0, work->row_rhs, nullptr);
  int32_t r = 0;
  bblpdata_count_column_locks(lp, lp->row_type, lp->col_class, params->feasTol, params->zeroTol,
                              ip->col_to_int, ip->int_lower, ip->int_upper, ip->nint, &r, nullptr,
                              work->cost, work->col_lower, work->col_upper, work->row_rhs,
                              int_scratch + nm);
  if (work->semicont != nullptr && lp->model != nullptr) {
    bblpdata_free_semicontinuous(work->semicont);
    bblpdata_find_semicontinuous(lp->model, lp, ip, work->col_lower, work->col_upper,
                                 work->row_rhs, work->semicont, int_scratch);
  }

  // 2. Singleton columns of rows tight at an optimum: the row loses its
  // slack and the singleton step treats the column in an equality.
  for (int32_t j = 0; j < n; ++j) {
    if (work->col_nrows[j] != 1 || work->col_lower[j] == work->col_upper[j] ||
        nonlinear_column(lp, j))
      continue;
    double a = 0.0;
    const int32_t i = first_row(work, j, &a, false);
    if (i < 0 || !(lp->row_flags[i] & BB_ROW_MAKE_EQUAL)) continue;
    const int32_t sense = lp->row_sense[i];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
    drop_slack(lp, i);
    r = mippresl_process_column_singleton(work, record, params, stats, 1, j, 0, 0, nullptr,
                                          nullptr, nullptr);
    if (pass_ends(r)) return as_pass_result(r);
    if (r == PASS_UNCHANGED) {
      restore_slack(lp, i, sense);
      continue;
    }
    p.changed = true;
    if (r == PASS_AGAIN) p.compact = true;
    // The row is an equality now: its columns no longer move freely. The
    // singleton step may have left it an inequality over the other columns
    // (the singleton's range turned into its slack): the locks spoke of the
    // row with the singleton, so their verdict goes.
    if (!(lp->row_flags[i] & BB_ROW_DROPPED)) mark_row_columns(work, i);
    lp->row_flags[i] &= ~BB_ROW_MAKE_EQUAL;
  }

  // 3. Two-column rows tight at an optimum lose their slack.
  if (r > 0) {
    for (int32_t i = 0; i < m; ++i) {
      if ((lp->row_flags[i] & BB_ROW_DROPPED) || !(lp->row_flags[i] & BB_ROW_MAKE_EQUAL)) continue;
      if (lp->row_sense[i] != BB_SENSE_L && lp->row_sense[i] != BB_SENSE_G) continue;
      if (lp->row_nnz[i] != 3) continue;
      drop_slack(lp, i);
      mark_row_columns(work, i);
    }
  }

  // 4.
  for (int32_t t = 0; t < nm; ++t) int_scratch[t] = 0;

  // 5. Columns that every row lets move one way.
  const double z = params->zeroTol;
  for (int32_t j = 0; j < n; ++j) {
    if (work->col_nrows[j] < 0 || nonlinear_column(lp, j)) continue;
    const int16_t cls = lp->col_class[j];
    if (cls != CC_UP_FREE && cls != CC_DOWN_FREE) continue;
    const double c = lp->obj_sense * work->cost[j];
    const bool integer = ip->col_to_int[j] >= 0;
    // An integer bound beyond the integer range is not an integer value.
    if (integer && (ip->int_lower[ip->col_to_int[j]] < BB_INT_LO_FINITE ||
                    ip->int_upper[ip->col_to_int[j]] > BB_INT_UP_INFINITE) &&
        finite_low(work->col_lower[j]) && finite_up(work->col_upper[j]))
      continue;
    if (cls == CC_UP_FREE) {
      const bool huge = work->col_upper[j] >= kHugeBound;
      if (c <= z && !(huge && std::fabs(work->cost[j]) <= z)) {
        if (huge) return PASS_UNBOUNDED;
        const PassResult res =
            integer ? fix_integer(p, j, true) : fix_continuous(p, j, work->col_upper[j]);
        if (res != PASS_UNCHANGED) return res;
        p.changed = true;
        continue;
      }
      if (work->col_nrows[j] == 1 && integer) {
        const PassResult res = single_row_dominance(p, j);
        if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (res != PASS_UNCHANGED) {
          p.changed = true;
          p.compact = true;
        }
      } else if (work->col_nrows[j] == 2 && integer) {
        const PassResult res = mipdub_two_row_dominance(work, j, record, params, stats, int_scratch,
                                                 real_scratch, int_scratch + nm);
        if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (res != PASS_UNCHANGED) p.changed = true;
      }
      if (work->col_nrows[j] == 1 && c > -z) {
        const PassResult res = singleton_rules(p, j, false, c);
        if (res != PASS_UNCHANGED) return res;
      }
    } else {
      const bool huge = work->col_lower[j] <= -kHugeBound;
      if (c >= -z && !(huge && std::fabs(work->cost[j]) <= z)) {
        if (huge) return PASS_UNBOUNDED;
        const PassResult res =
            integer ? fix_integer(p, j, false) : fix_continuous(p, j, work->col_lower[j]);
        if (res != PASS_UNCHANGED) return res;
        p.changed = true;
        continue;
      }
      if (work->col_nrows[j] == 1 && integer) {
        const PassResult res = single_row_dominance(p, j);
        if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (res != PASS_UNCHANGED) p.changed = true;
      } else if (work->col_nrows[j] == 2 && integer) {
        const PassResult res = mipdub_two_row_dominance(work, j, record, params, stats, int_scratch,
                                                 real_scratch, int_scratch + nm);
        if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (res != PASS_UNCHANGED) p.changed = true;
      }
      if (work->col_nrows[j] == 1 && c < z) {
        const PassResult res = singleton_rules(p, j, true, c);
        if (res != PASS_UNCHANGED) return res;
      }
    }
  }

  // 6.
  if (p.compact) {
    mippresl_compact_columns(lp, work->col_nrows, 1);
    lmatrix_transpose(lp->row_matrix, lp->col_matrix);
  }
  return p.changed ? PASS_CHANGED : PASS_UNCHANGED;
}
