// The reductions of one pattern group by the rows' classes, before the
// pairwise step: a set row against knapsack rows over the same binaries,
// switching rows of one binary, and variable-bound rows on one pair. Two
// variable-bound rows on the same binary y and column x each bound x at
// y = 0 and at y = 1; one row holding the tighter bound of each case states
// both (primal: a binary takes no other value, so the
// merged row holds at exactly the points where the two rows held).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipdrp.h"

namespace {

// A switched column's upper bound must lie below this for the row's
// activity at the upper bounds to mean anything: a huge finite bound
// swallows the other terms.
constexpr double kSwitchedBoundLimit = 1e20;

bool binary(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t q = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  return q >= 0 && ip->int_lower[q] == 0 && ip->int_upper[q] == 1;
}

// A live inequality of the variable-bound class holding exactly two live
// columns with nonzero coefficients, in the first two places of its vector.
bool bound_row(const MipPresolveWork* w, int32_t r) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return false;
  if (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G) return false;
  if (lp->row_type[r] != RC_SWITCH || rm->start[r + 1] - rm->start[r] != 2) return false;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->value[k] == 0.0 || w->col_nrows[rm->index[k]] < 0) return false;
  return true;
}

void set_entry(BbLpData* lp, int32_t r, int32_t j, double v) {
  LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == j) rm->value[k] = v;
  LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
    if (cm->index[k] == r && cm->value[k] != 0.0) {
      cm->value[k] = v;
      break;
    }
}

double coef(const LMatrix* rm, int32_t r, int32_t j) {
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == j) return rm->value[k];
  return 0.0;
}

// Merges the variable-bound rows of the group pairwise: 0 or 1.
PassResult merge_bound_rows(MipPresolveWork* work, const MipParamBlock* params,
                            PresolveCounts* stats, int32_t v, int32_t* list) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  double* b = work->row_rhs;
  bool changed = false;
  for (int32_t i = 0; i + 1 < v; ++i) {
    if (list[i] < 0) continue;
    const int32_t I = list[i];
    if (!bound_row(work, I)) continue;
    const int32_t u = rm->index[rm->start[I]], z = rm->index[rm->start[I] + 1];
    const int32_t y = binary(work, u) ? u : binary(work, z) ? z : -1;
    if (y < 0 || work->col_nrows[u] <= 1 || work->col_nrows[z] <= 1) continue;
    const int32_t x = y == u ? z : u;
    for (int32_t j = i + 1; j < v && list[i] >= 0; ++j) {
      if (list[j] < 0) continue;
      const int32_t J = list[j];
      if (!bound_row(work, J) || rm->index[rm->start[J]] != u || rm->index[rm->start[J] + 1] != z)
        continue;
      const double sI = lp->row_sense[I], sJ = lp->row_sense[J];
      const double px = sI * coef(rm, I, x), py = sI * coef(rm, I, y);
      const double qx = sJ * coef(rm, J, x), qy = sJ * coef(rm, J, y);
      if (!(px * qx > 0)) continue;
      // The bound each row puts on x at y = 0 and at y = 1.
      const double i0 = sI * b[I] / px, i1 = (sI * b[I] - py) / px;
      const double j0 = sJ * b[J] / qx, j1 = (sJ * b[J] - qy) / qx;
      const bool lower = px <= 0;
      const double beta0 = lower ? std::fmax(i0, j0) : std::fmin(i0, j0);
      const double beta1 = lower ? std::fmax(i1, j1) : std::fmin(i1, j1);
      if (!std::isfinite(beta0) || !std::isfinite(beta1)) continue;
      mippresl_remove_row(J, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      list[j] = -1 - J;
      changed = true;
      if (!(lp->row_flags[I] & BB_ROW_STALE)) ++lp->stale_rows;
      lp->row_flags[I] |= BB_ROW_STALE;
      const int32_t sense = lower ? BB_SENSE_G : BB_SENSE_L;
      lp->row_sense[I] = sense;
      set_entry(lp, I, x, 1.0);
      b[I] = beta0;
      const double gy = beta0 - beta1;
      if (std::fabs(gy) <= params->zeroTol) {
        // y no longer matters to this row: x has one bound either way.
        set_entry(lp, I, y, 0.0);
        --work->col_nrows[y];
        --stats->nonzeros;
        --lp->row_nnz[I];
        list[i] = -1 - I;
      } else {
        set_entry(lp, I, y, gy);
      }
    }
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}

// A switching row read afresh from its coefficients and the current
// bounds (its class may date from before other reductions): a binary y,
// the row's first, and other columns with positive oriented coefficients
// and lower bound 0. At y = off the row's right-hand side is rhs_off; when
// that is 0 the row holds the other columns at 0 there.
struct Switch {
  int32_t y = -1;
  double g = 0.0;        // y's oriented coefficient
  int off = 0;           // the value of y that switches the others off
  double rhs_off = 0.0;  // oriented right-hand side at y = off
  double max_on = 0.0;   // oriented activity of the others at their upper bounds
  int32_t others = 0;
};

bool read_switch(const MipPresolveWork* w, int32_t r, Switch* s) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return false;
  if (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G) return false;
  const double sr = lp->row_sense[r];
  *s = Switch{};
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
    const int32_t j = rm->index[k];
    if (rm->value[k] == 0.0 || w->col_nrows[j] < 0) continue;
    if (s->y < 0 && binary(w, j)) {
      s->y = j;
      s->g = sr * rm->value[k];
      continue;
    }
    const double a = sr * rm->value[k];
    if (!(a > 0) || w->col_lower[j] != 0.0 || !(w->col_upper[j] < kSwitchedBoundLimit))
      return false;
    s->max_on += a * w->col_upper[j];
    ++s->others;
  }
  if (s->y < 0 || s->others == 0) return false;
  s->off = s->g < 0 ? 0 : 1;
  s->rhs_off = sr * w->row_rhs[r] - (s->off == 1 ? s->g : 0.0);
  return true;
}

double small(const MipParamBlock* params, double b) {
  return params->zeroTol * (1.0 + std::fabs(b));
}

// At y = off the row holds its other columns at 0 (or has no point there).
bool switches_off(const MipParamBlock* params, const Switch& s) {
  return s.rhs_off <= small(params, s.rhs_off);
}

// The row says no more than "y = off holds the others at 0": at the other
// value of y it cannot bind.
bool pure_switch(const MipParamBlock* params, const Switch& s, double rhs) {
  const double rhs_on = rhs - (s.off == 0 ? s.g : 0.0);
  return std::fabs(s.rhs_off) <= small(params, rhs) && s.max_on <= rhs_on + small(params, rhs_on);
}

// Switching rows of one group: a row that says only what another already
// says is removed, and a row I that only switches its columns off is folded
// into another row J over the same columns with the same signs, which then
// takes I's switch as well. Every step keeps the set of points (primal).
PassResult reduce_switch_rows(MipPresolveWork* work, const MipParamBlock* params,
                              PresolveCounts* stats, int32_t v, int32_t* list) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  double* b = work->row_rhs;
  // I's oriented coefficients by column, zero again after each I.
  std::vector<double> in_i(lp->ncols, 0.0);
  bool changed = false;
  for (int32_t i = 0; i < v; ++i) {
    if (list[i] < 0) continue;
    const int32_t I = list[i];
    const int32_t t = lp->row_type[I];
    if (t != RC_DISAGG && t != RC_DISAGG_EXACT && t != RC_DISAGG_LOOSE) continue;
    Switch si;
    if (!read_switch(work, I, &si)) continue;
    const double sI = lp->row_sense[I];
    const bool i_pure = pure_switch(params, si, sI * b[I]);
    const bool i_off = switches_off(params, si);
    int32_t ni = 0;
    for (int32_t k = rm->start[I]; k < rm->start[I + 1]; ++k)
      if (rm->value[k] != 0.0 && work->col_nrows[rm->index[k]] >= 0) {
        in_i[rm->index[k]] = sI * rm->value[k];
        ++ni;
      }
    bool i_gone = false;
    for (int32_t j = 0; j < v && !i_gone; ++j) {
      if (j == i || list[j] < 0) continue;
      const int32_t J = list[j];
      const double sJ = lp->row_sense[J] == BB_SENSE_E ? 1.0 : lp->row_sense[J];
      if (lp->row_sense[J] == BB_SENSE_FREE || (lp->row_flags[J] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
        continue;
      // J over exactly I's columns, each with I's oriented sign.
      int32_t nj = 0;
      bool same = true;
      double c = 0.0;
      for (int32_t k = rm->start[J]; k < rm->start[J + 1] && same; ++k) {
        const int32_t col = rm->index[k];
        if (rm->value[k] == 0.0 || work->col_nrows[col] < 0) continue;
        if (!(in_i[col] * sJ * rm->value[k] > 0)) same = false;
        if (col == si.y) c = rm->value[k];
        ++nj;
      }
      if (!same || nj != ni) continue;
      // J says only "y = off holds the columns at 0", which I says too.
      Switch sj;
      if (i_off && read_switch(work, J, &sj) && sj.y == si.y && sj.off == si.off &&
          pure_switch(params, sj, sJ * b[J])) {
        mippresl_remove_row(J, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[j] = -1 - J;
        changed = true;
        continue;
      }
      if (!i_pure) continue;
      const double cp = sJ * c;
      const double rhs_off = sJ * b[J] - (si.off == 1 ? cp : 0.0);
      if (std::fabs(rhs_off) < params->zeroTol) {
        // J holds the columns at 0 at y = off already.
        i_gone = true;
        continue;
      }
      if (lp->row_sense[J] == BB_SENSE_E) continue;
      // Folding drops J at y = off with the columns at 0: it must hold
      // there, else J excludes y = off and the fold would let it back in.
      if (!(rhs_off > 0)) continue;
      if (!(lp->row_flags[J] & BB_ROW_STALE)) ++lp->stale_rows;
      lp->row_flags[J] |= BB_ROW_STALE;
      lp->row_type[J] = RC_MIXED;
      double gy;
      if (si.off == 1) {
        gy = b[J];
      } else {
        gy = c - b[J];
        b[J] = 0.0;
      }
      if (std::fabs(gy) < params->zeroTol) {
        set_entry(lp, J, si.y, 0.0);
        --work->col_nrows[si.y];
        --stats->nonzeros;
        --lp->row_nnz[J];
        list[j] = -1 - J;
      } else {
        set_entry(lp, J, si.y, gy);
      }
      i_gone = true;
    }
    for (int32_t k = rm->start[I]; k < rm->start[I + 1]; ++k) in_i[rm->index[k]] = 0.0;
    if (i_gone) {
      mippresl_remove_row(I, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      list[i] = -1 - I;
      changed = true;
    }
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}

bool set_class(int32_t t) {
  return t == RC_GUB || t == RC_GLB || t == RC_GLB_REV || t == RC_GUB_REV;
}
bool unit_class(int32_t t) { return t == RC_IKNAP || t == RC_BOTH_SIGNS; }
bool knap_class(int32_t t) { return t == RC_KNAP || t == RC_KNAP_ONE || t == RC_PLANTLOC; }

// A live row over binaries alone (unit coefficients only when `unit`).
bool binary_row(const MipPresolveWork* w, int32_t r, bool unit) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return false;
  if (lp->row_sense[r] == BB_SENSE_FREE) return false;
  int32_t live = 0;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
    const int32_t j = rm->index[k];
    if (rm->value[k] == 0.0 || w->col_nrows[j] < 0) continue;
    if (!binary(w, j) || w->col_lower[j] != 0.0 || w->col_upper[j] != 1.0) return false;
    if (unit && std::fabs(rm->value[k]) != 1.0) return false;
    ++live;
  }
  return live > 0;
}

double tolb(const MipParamBlock* params, double beta) {
  const double tol5 = std::fmax(params->feasTol, 1e-5);
  return std::fmax((std::fabs(beta) + 1.0) * params->feasTol, tol5);
}

struct Rec {
  int32_t lit;  // column j, or -1-j for 1 - x_j
  double w;
};

int32_t rec_col(int32_t lit) { return lit >= 0 ? lit : -1 - lit; }

// Fixes binary j at 0 (up false) or 1 and removes it. 0, or 3 when the
// undo record cannot grow.
PassResult fix_binary(MipPresolveWork* w, PresolveCounts* stats, PresolveRecord* record, int32_t j,
                      bool up) {
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int[j];
  if (up) {
    bblpdata_change_int_lower(lp, j, ip->int_lower[q], ip->int_upper[q]);
    ip->int_lower[q] = ip->int_upper[q];
    w->col_lower[j] = w->col_upper[j];
  } else {
    bblpdata_change_int_upper(lp, j, ip->int_upper[q], ip->int_lower[q]);
    ip->int_upper[q] = ip->int_lower[q];
    w->col_upper[j] = w->col_lower[j];
  }
  return mippresl_remove_column(w, record, j, stats, 1) == 0 ? PASS_OUT_OF_MEMORY : PASS_UNCHANGED;
}

// An inequality that always holds tight becomes an equality: its slack
// leaves the row's terms.
void make_equality(BbLpData* lp, int32_t r) {
  --lp->row_nnz[r];
  if (lp->row_sense[r] == BB_SENSE_L) --lp->min_finite[r];
  else --lp->max_finite[r];
  lp->row_sense[r] = BB_SENSE_E;
}

// Covering row G and plant-location row K over the same binaries, checked
// on the rows themselves: read in K's literals (the literal that adds its
// weight to K oriented as <=; for y, "closed"), K says  units + A closed
// <= A  (y's weight A) and G, over the same literals,  units + closed >= 1.
// Together, on binaries: units + A closed - A lies in [-(A - 1), 0], so K
// becomes an equality with a slack in [0, A - 1] and G goes (primal).
bool covering_fits_plant(const MipPresolveWork* w, int32_t G, int32_t K, const MipParamBlock* params,
                         int32_t* y_out, double* weight) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t sK = lp->row_sense[K], sG = lp->row_sense[G];
  if ((sK != BB_SENSE_L && sK != BB_SENSE_G) || (sG != BB_SENSE_L && sG != BB_SENSE_G)) return false;
  const double rho = sK, sigma = sG == BB_SENSE_G ? 1.0 : -1.0;  // K as <=, G as >=
  std::vector<double> gc(lp->ncols, 0.0);
  double rG = sigma * w->row_rhs[G];
  int32_t nG = 0;
  for (int32_t e = rm->start[G]; e < rm->start[G + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double g = rm->value[e];
    if (g == 0.0 || w->col_nrows[c] < 0) continue;
    if (std::fabs(std::fabs(g) - 1.0) > params->zeroTol) return false;
    gc[c] = sigma * g;
    if (sigma * g < 0) rG += 1.0;
    ++nG;
  }
  if (std::fabs(rG - 1.0) > 1e-9) return false;
  double H = rho * w->row_rhs[K], A = 0.0;
  int32_t y = -1, nK = 0;
  for (int32_t e = rm->start[K]; e < rm->start[K + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double a = rho * rm->value[e];
    if (a == 0.0 || w->col_nrows[c] < 0) continue;
    if (!binary(w, c) || w->col_lower[c] != 0.0 || w->col_upper[c] != 1.0 || gc[c] == 0.0)
      return false;
    ++nK;
    if (a < 0) H += std::fabs(a);
    // G's literal of every column is K's: of y, the closed plant.
    if (gc[c] * a < 0) return false;
    if (std::fabs(std::fabs(a) - 1.0) > params->zeroTol) {
      if (y >= 0 || std::fabs(a) < 1.5) return false;
      y = c;
      A = std::fabs(a);
    }
  }
  if (y < 0 || nK != nG || std::fabs(H - A) > params->feasTol) return false;
  *y_out = y;
  *weight = A;
  return true;
}

// Covering row G over binaries excludes exactly one point: every literal
// of G at 0. When row K over the same columns excludes that point too, K
// implies G, which may go (primal).
bool covering_implied(const MipPresolveWork* w, int32_t G, int32_t K, const MipParamBlock* params) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t sG = lp->row_sense[G], sK = lp->row_sense[K];
  if (sG != BB_SENSE_L && sG != BB_SENSE_G) return false;
  const double sigma = sG == BB_SENSE_G ? 1.0 : -1.0;  // G as >=
  std::vector<double> x(lp->ncols, -1.0);
  double rG = sigma * w->row_rhs[G];
  for (int32_t e = rm->start[G]; e < rm->start[G + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double g = rm->value[e];
    if (g == 0.0 || w->col_nrows[c] < 0) continue;
    if (!binary(w, c) || w->col_lower[c] != 0.0 || w->col_upper[c] != 1.0 ||
        std::fabs(std::fabs(g) - 1.0) > params->zeroTol)
      return false;
    // The literal at 0: x = 0 for a positive term, x = 1 for a negative one.
    x[c] = sigma * g > 0 ? 0.0 : 1.0;
    if (sigma * g < 0) rG += 1.0;
  }
  if (std::fabs(rG - 1.0) > 1e-9) return false;
  double act = 0.0;
  for (int32_t e = rm->start[K]; e < rm->start[K + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (rm->value[e] == 0.0 || w->col_nrows[c] < 0) continue;
    if (x[c] < 0) return false;  // a column of K outside G
    act += rm->value[e] * x[c];
  }
  const double b = w->row_rhs[K], t = tolb(params, b);
  if (sK == BB_SENSE_L) return act > b + t;
  if (sK == BB_SENSE_G) return act < b - t;
  return std::fabs(act - b) > t;
}

// A set (or unit binary) row G against knapsack rows K over the same
// binaries: read in common literals, G allows at most betaG of them and K
// weighs them against betaK. The rows must hold the same live columns:
// entries are matched by column, never by position. Every step keeps the
// set of points (primal). A covering row G and a plant-location row K
// that bound one form from both sides become K as a range: an equality
// with an appended slack.
PassResult reduce_set_knap_rows(MipPresolveWork* work, const MipParamBlock* params,
                                PresolveCounts* stats, PresolveRecord* record, int32_t v,
                                int32_t* list, int32_t gpos) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  double* b = work->row_rhs;
  const int32_t G = list[gpos];
  if (!binary_row(work, G, true)) return PASS_UNCHANGED;
  const int32_t tG = lp->row_type[G];
  std::vector<double> kc(lp->ncols, 0.0);
  std::vector<Rec> rec;
  std::vector<double> wt;
  const double ft = params->feasTol;
  bool changed = false;
  for (int32_t i = 0; i < v; ++i) {
    if (list[i] < 0 || i == gpos) continue;
    const int32_t K = list[i];
    if (!knap_class(lp->row_type[K]) || !binary_row(work, K, false)) continue;
    int32_t nk = 0;
    for (int32_t k = rm->start[K]; k < rm->start[K + 1]; ++k)
      if (rm->value[k] != 0.0 && work->col_nrows[rm->index[k]] >= 0) {
        kc[rm->index[k]] = rm->value[k];
        ++nk;
      }
    // 1. Signs, column by column.
    int32_t N = 0, nagree = 0;
    bool match = true;
    for (int32_t k = rm->start[G]; k < rm->start[G + 1]; ++k) {
      const int32_t j = rm->index[k];
      if (rm->value[k] == 0.0 || work->col_nrows[j] < 0) continue;
      ++N;
      if (kc[j] == 0.0) match = false;
      if (kc[j] * rm->value[k] > 0) ++nagree;
    }
    auto clear = [&]() {
      for (int32_t k = rm->start[K]; k < rm->start[K + 1]; ++k) kc[rm->index[k]] = 0.0;
    };
    if (!match || N != nk || N < 2 || (nagree != 0 && nagree != N)) {
      clear();
      continue;
    }
    const double agree = nagree == N ? 1.0 : -1.0;
    const int32_t sK = lp->row_sense[K];
    // 2. A covering G that K implies.
    if (tG == RC_GLB || tG == RC_GLB_REV) {
      const double sG = tG == RC_GLB ? -1.0 : 1.0;
      const bool implied = sK == BB_SENSE_E || sK * agree == sG;
      if (implied && lp->row_type[K] == RC_PLANTLOC && covering_implied(work, G, K, params)) {
        clear();
        mippresl_remove_row(G, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[gpos] = -1 - G;
        return PASS_CHANGED;
      }
      if (implied && lp->row_type[K] != RC_PLANTLOC) {
        const double o = sK == BB_SENSE_E ? sG * agree : sK;
        double beta = o * b[K], w1 = 0, w2 = 0;
        for (int32_t k = rm->start[K]; k < rm->start[K + 1]; ++k) {
          const double a = rm->value[k];
          if (a == 0.0 || work->col_nrows[rm->index[k]] < 0) continue;
          if (o * a < 0) beta += std::fabs(a);
          if (std::fabs(a) > w1) {
            w2 = w1;
            w1 = std::fabs(a);
          } else if (std::fabs(a) > w2) {
            w2 = std::fabs(a);
          }
        }
        if (beta + tolb(params, beta) < w1 + w2) {
          clear();
          mippresl_remove_row(G, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
          list[gpos] = -1 - G;
          return PASS_CHANGED;
        }
      }
      int32_t y = -1;
      double A = 0.0;
      if (!implied && lp->row_type[K] == RC_PLANTLOC && i == v - 1 &&
          lp->row_sense[G] != BB_SENSE_E && sK != BB_SENSE_E &&
          mipdrp_can_append_slack(work, record) &&
          covering_fits_plant(work, G, K, params, &y, &A)) {
        clear();
        if (!mipdrp_append_slack(work, stats, K, sK == BB_SENSE_L ? 1.0 : -1.0, A - 1.0))
          return PASS_UNCHANGED;
        if (!(lp->row_flags[K] & BB_ROW_STALE)) ++lp->stale_rows;
        lp->row_flags[K] |= BB_ROW_STALE;
        lp->row_type[K] = RC_MIXED;
        lp->row_sense[K] = BB_SENSE_E;
        mippresl_remove_row(G, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[gpos] = -1 - G;
        list[i] = -1 - K;
        return PASS_CHANGED;
      }
    }
    // 3. Orientation.
    const int32_t senseG = lp->row_sense[G];
    double sigma = 1.0;
    if (senseG == BB_SENSE_G) sigma = -1.0;
    if (senseG == BB_SENSE_E) {
      bool all_neg = true;
      for (int32_t k = rm->start[G]; k < rm->start[G + 1]; ++k)
        if (rm->value[k] != 0.0 && work->col_nrows[rm->index[k]] >= 0 && rm->value[k] > 0)
          all_neg = false;
      if (all_neg) sigma = -1.0;
    }
    double betaG = sigma * b[G];
    for (int32_t k = rm->start[G]; k < rm->start[G + 1]; ++k)
      if (rm->value[k] != 0.0 && work->col_nrows[rm->index[k]] >= 0 && sigma * rm->value[k] < 0)
        betaG += std::fabs(rm->value[k]);
    const double tau = sigma * agree;
    double betaK = tau * b[K];
    rec.clear();
    for (int32_t k = rm->start[K]; k < rm->start[K + 1]; ++k) {
      const int32_t j = rm->index[k];
      const double a = rm->value[k];
      if (a == 0.0 || work->col_nrows[j] < 0) continue;
      if (tau * a < 0) betaK += std::fabs(a);
      rec.push_back({tau * a >= 0 ? j : -1 - j, std::fabs(a)});
    }
    clear();
    std::sort(rec.begin(), rec.end(), [](const Rec& x, const Rec& y) {
      if (std::fabs(x.w - y.w) > 1e-10) return x.w < y.w;
      return x.lit < y.lit;
    });
    const int32_t nr = static_cast<int32_t>(rec.size());
    wt.resize(nr);
    for (int32_t t = 0; t < nr; ++t) wt[t] = rec[t].w;
    // Sum of the c largest and of the c smallest weights.
    auto largest = [&](int32_t c) {
      double s = 0;
      for (int32_t t = 0; t < c && t < nr; ++t) s += wt[nr - 1 - t];
      return s;
    };
    auto smallest = [&](int32_t c) {
      double s = 0;
      for (int32_t t = 0; t < c && t < nr; ++t) s += wt[t];
      return s;
    };
    const int32_t k = static_cast<int32_t>(std::floor(betaG + params->intTol));
    if (k < 0) continue;
    const bool g_ineq = senseG != BB_SENSE_E;
    const bool integral = std::fabs(betaG - k) <= params->intTol;
    const double sKt = tau * (sK == BB_SENSE_E ? 0.0 : sK);
    if (sKt > 0) {
      // 4.1 K bounds the literals' weight from above.
      const double Lk = largest(k), Sk = smallest(k);
      if (Lk <= betaK) {
        mippresl_remove_row(K, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[i] = -1 - K;
        changed = true;
        continue;
      }
      if (!(betaK < Sk || (k < nr && betaK + ft < Sk + wt[k]))) continue;
      if (!g_ineq) continue;
      int32_t h = -1;
      for (int32_t t = 0; t < nr && h < 0; ++t)
        if (largest(std::min(t + 1, k)) > betaK + tolb(params, betaK)) h = t;
      if (h < 2 || stats->int_cols < 2 * nr) {
        mippresl_remove_row(G, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[gpos] = -1 - G;
        return PASS_CHANGED;
      }
      // G rewritten to allow at most h of the literals, a literal left out
      // when it fits into K in place of the heaviest still counted.
      std::vector<bool> drop(nr, false);
      double S = largest(h + 1);
      int32_t top = nr - 1;
      for (int32_t t = nr - 2 - h; t >= 0; --t) {
        const double c = wt[t];
        if (S - wt[top] + c <= betaK + ft) {
          drop[t] = true;
        } else {
          S = S - wt[top] + c;
          --top;
        }
      }
      std::vector<double> gc(lp->ncols, 0.0);
      double rhs = h;
      for (int32_t t = 0; t < nr; ++t) {
        if (drop[t]) continue;
        if (rec[t].lit >= 0) {
          gc[rec[t].lit] = 1.0;
        } else {
          gc[rec_col(rec[t].lit)] = -1.0;
          rhs -= 1.0;
        }
      }
      int32_t kept = 0;
      for (int32_t p = rm->start[G]; p < rm->start[G + 1]; ++p) {
        const int32_t j = rm->index[p];
        if (rm->value[p] == 0.0 || work->col_nrows[j] < 0) continue;
        if (gc[j] == 0.0) {
          set_entry(lp, G, j, 0.0);
          --work->col_nrows[j];
          --stats->nonzeros;
        } else {
          set_entry(lp, G, j, gc[j]);
          ++kept;
        }
      }
      lp->row_sense[G] = BB_SENSE_L;
      b[G] = rhs;
      lp->row_nnz[G] = kept + 1;
      if (!(lp->row_flags[G] & BB_ROW_STALE)) ++lp->stale_rows;
      lp->row_flags[G] |= BB_ROW_STALE;
      lp->row_type[G] = RC_MIXED;
      list[gpos] = -1 - G;
      return PASS_CHANGED;
    }
    if (sKt < 0 && g_ineq) {
      // 4.2 K asks for a least weight of the literals.
      if (k < 1 || k > nr) continue;
      const double Lk = largest(k), Lk1 = largest(k - 1);
      if (betaK - ft <= Lk1 + wt[0]) {
        if (Lk >= betaK && Lk1 < betaK - ft && integral) {
          // K needs k literals and G allows k: G holds with equality.
          make_equality(lp, G);
          return PASS_CHANGED;
        }
        continue;
      }
      // With literal t at 1 and at most k - 1 others, K cannot be met.
      for (int32_t t = 0; t <= nr - k && Lk1 + wt[t] < betaK - ft; ++t) {
        const int32_t j = rec_col(rec[t].lit);
        if (work->col_nrows[j] < 0) continue;
        if (fix_binary(work, stats, record, j, rec[t].lit < 0) == PASS_OUT_OF_MEMORY)
          return PASS_OUT_OF_MEMORY;
      }
      list[i] = -1 - K;
      list[gpos] = -1 - G;
      return PASS_CHANGED;
    }
    if (sK == BB_SENSE_E && g_ineq) {
      // 4.3 K an equality: how many literals its solutions hold.
      int32_t a = nr, bb = nr, p = nr;
      double s = 0, Sb = 0;
      for (int32_t t = 0; t < nr; ++t) {
        s += wt[nr - 1 - t];
        if (s >= betaK - ft) {
          a = t + 1;
          break;
        }
      }
      for (int32_t t = 0; t < nr; ++t) {
        Sb += wt[t];
        if (Sb >= betaK - ft) {
          bb = t + 1;
          p = t;
          break;
        }
      }
      if (bb <= k || (a <= k && bb - 1 <= k && betaK + ft < Sb && p < nr && wt[p] == wt[nr - 1])) {
        mippresl_remove_row(G, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
        list[gpos] = -1 - G;
        return PASS_CHANGED;
      }
      if (a == k && integral) {
        make_equality(lp, G);
        return PASS_CHANGED;
      }
    }
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}

}  // namespace

PassResult mipdub_reduce_row_group_by_class(MipPresolveWork* work, const MipParamBlock* params,
                                            PresolveCounts* stats, int32_t count, int32_t* list,
                                            PresolveRecord* record, const int32_t* tail) {
  const BbLpData* lp = work->lp;
  // Tail-free rows first; only they take part.
  std::stable_partition(list, list + count, [&](int32_t r) { return tail[r] == 0; });
  int32_t v = 0, bounds = 0, switches = 0, sets = 0, knaps = 0, gpos = -1, upos = -1;
  while (v < count && tail[list[v]] == 0) {
    const int32_t r = list[v];
    const int32_t t = lp->row_type[r];
    if (t == RC_SWITCH) ++bounds;
    if (t == RC_DISAGG || t == RC_DISAGG_EXACT || t == RC_SWITCH) ++switches;
    if (set_class(t) || unit_class(t)) ++sets;
    if (knap_class(t)) ++knaps;
    // The reference row: the last equality, else the first row.
    if (set_class(t) && (gpos < 0 || lp->row_sense[r] == BB_SENSE_E)) gpos = v;
    if (unit_class(t) && (upos < 0 || lp->row_sense[r] == BB_SENSE_E)) upos = v;
    ++v;
  }
  if (sets > 0 && knaps > 0 && (gpos >= 0 || upos >= 0))
    return reduce_set_knap_rows(work, params, stats, record, v, list, gpos >= 0 ? gpos : upos);
  if (bounds >= 2) return merge_bound_rows(work, params, stats, v, list);
  if (switches >= 1) return reduce_switch_rows(work, params, stats, v, list);
  return PASS_UNCHANGED;
}
