// The presolve's one try at solving the MIP outright. When every column is
// fixed or locked in one direction only, each column can sit at the bound
// that is safe for its rows and then move towards the bound its cost
// prefers as far as the rows allow (or, for large models with fractional
// costs, start at the preferred bound and be repaired row by row). A point
// that holds every row and beats the incumbent and the cutoff becomes the
// model's MIP solution and the solve's cutoff.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"
#include "quorv.h"

namespace {

constexpr int32_t kSortLimit = 10000;  // more movable columns: no comparison sort
constexpr int32_t kMovesPerRow = 101;
constexpr int32_t kMarkFinal = -2;

// A column or row with an int and a key; ordered by key, then the int.
struct Candidate {
  int32_t index;
  int32_t tie;
  double key;
};

void sort_candidates(std::vector<Candidate>* list) {
  std::sort(list->begin(), list->end(), [](const Candidate& a, const Candidate& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.tie != b.tie) return a.tie < b.tie;
    return a.index < b.index;
  });
}

double round_half_up(double v) { return std::trunc(v + 0.5); }

struct Trial {
  MipPresolveWork* w;
  BbLpData* lp;
  const BbIpData* ip;
  double ztol, ftol;
  int32_t n, m;
  std::vector<double> x, r;
  std::vector<int32_t> mark;
  double z = 0.0;

  int32_t q(int32_t j) const { return ip != nullptr ? ip->col_to_int[j] : -1; }
  int16_t cls(int32_t j) const { return lp->col_class[j]; }
  double pull(int32_t j) const { return lp->sense_mult * w->cost[j]; }
  int32_t length(int32_t j) const { return lp->col_matrix->start[j + 1] - lp->col_matrix->start[j]; }
  double lower(int32_t j) const {
    return q(j) >= 0 && ip->int_lower[q(j)] > BB_INT_LO_INFINITE ? ip->int_lower[q(j)]
                                                                  : w->col_lower[j];
  }
  double upper(int32_t j) const {
    return q(j) >= 0 && ip->int_upper[q(j)] < BB_INT_UP_INFINITE ? ip->int_upper[q(j)]
                                                                  : w->col_upper[j];
  }
  bool live_row(int32_t i) const { return !(lp->row_flags[i] & BB_ROW_DROPPED); }

  void apply(int32_t j, double v) {
    const double d = v - x[j];
    if (d == 0.0) return;
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) r[cm->index[e]] -= cm->value[e] * d;
    z += w->cost[j] * d;
    x[j] = v;
  }
  // Whether moving column j by d keeps every row of the column.
  bool keeps(int32_t j, double d) const {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t i = cm->index[e];
      if (live_row(i) && (r[i] - cm->value[e] * d) * lp->row_sense[i] < -ftol) return false;
    }
    return true;
  }
  bool violated(int32_t i) const {
    const int32_t s = lp->row_sense[i];
    if (s == BB_SENSE_E) return std::fabs(r[i]) > ftol;
    return (s == BB_SENSE_L || s == BB_SENSE_G) && s * r[i] < -ftol;
  }
  // The value column j takes moving towards target t as far as its rows
  // allow, rounded for an integer column and kept within its bounds.
  double furthest(int32_t j, double t) const {
    const bool up = cls(j) == CC_DOWN_FREE;
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t i = cm->index[e];
      const double a = cm->value[e];
      if (a == 0.0 || !live_row(i)) continue;
      if ((r[i] - a * (t - x[j])) * lp->row_sense[i] < -ftol) {
        const double limit = (r[i] + a * x[j]) / a;
        t = up ? std::min(t, limit) : std::max(t, limit);
      }
    }
    if (q(j) >= 0) {
      if (up) {
        t = std::floor(t);
      } else {
        const double tr = std::trunc(t);
        t = tr >= t - ftol ? tr : tr + 1;
      }
    }
    return std::min(std::max(t, lower(j)), upper(j));
  }
  // The residuals and the objective recomputed from the point: moves
  // along huge bounds leave the updated ones off by more than any
  // tolerance.
  void remeasure() {
    std::copy(w->row_rhs, w->row_rhs + m, r.begin());
    z = lp->obj_const;
    const LMatrix* cm = lp->col_matrix;
    for (int32_t j = 0; j < n; ++j) {
      if (x[j] == 0.0) continue;
      for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
        r[cm->index[e]] -= cm->value[e] * x[j];
      z += w->cost[j] * x[j];
    }
  }
  double max_violation() const {
    double v = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      if (!live_row(i)) continue;
      const int32_t s = lp->row_sense[i];
      if (s == BB_SENSE_E) v = std::max(v, std::fabs(r[i]));
      else if (s == BB_SENSE_L) v = std::max(v, -r[i]);
      else if (s == BB_SENSE_G) v = std::max(v, r[i]);
    }
    return v;
  }

  // Placement: every column at the bound safe for its rows. False when the
  // objective improves without limit along a column.
  bool place(std::vector<int32_t>* free_list) {
    for (int32_t j = 0; j < n; ++j) {
      const double lo = w->col_lower[j], up = w->col_upper[j];
      const double p = pull(j);
      if (lo == up || w->col_nrows[j] < 0) {
        mark[j] = kMarkFinal;
        apply(j, lo);
      } else if (cls(j) == CC_DOWN_FREE) {
        if (lo > -BB_INF_SUMS) {
          if (p > ztol) mark[j] = kMarkFinal;
          apply(j, lower(j));
        } else if (p > ztol) {
          return false;
        } else {
          free_list->push_back(j);
        }
      } else {
        if (up < BB_INF_SUMS) {
          if (p < -ztol) mark[j] = kMarkFinal;
          apply(j, upper(j));
        } else if (p < -ztol) {
          return false;
        } else {
          free_list->push_back(j);
        }
      }
    }
    for (int32_t j : *free_list) {
      const bool down = cls(j) == CC_DOWN_FREE;
      double t = std::min(std::max(0.0, w->col_lower[j]), w->col_upper[j]);
      const LMatrix* cm = lp->col_matrix;
      for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
        const int32_t i = cm->index[e];
        const double a = cm->value[e];
        if (a == 0.0 || !live_row(i)) continue;
        if ((r[i] - a * t) * lp->row_sense[i] < -ftol)
          t = down ? std::min(t, r[i] / a) : std::max(t, r[i] / a);
      }
      if (q(j) >= 0) t = down ? std::floor(t) : std::ceil(t);
      apply(j, t);
    }
    return true;
  }

  // Improvement: in record order, each column moves towards the bound its
  // cost prefers as far as its rows allow.
  void improve(const std::vector<Candidate>& records) {
    for (const Candidate& c : records) {
      const int32_t j = c.index;
      const bool up = cls(j) == CC_DOWN_FREE;
      double t = up ? (w->col_upper[j] < BB_INF_SUMS ? upper(j) : BB_INF_SUMS)
                    : (w->col_lower[j] > -BB_INF_SUMS ? lower(j) : -BB_INF_SUMS);
      t = furthest(j, t);
      if (t != x[j]) apply(j, t);
    }
  }

  // Repair: the movable columns at the bound their cost prefers, then the
  // violated rows mended by the cheapest moves back. False when a row
  // cannot be mended (or none was violated: nothing is reported then).
  bool repair(const std::vector<Candidate>& movable) {
    for (const Candidate& c : movable) {
      const int32_t j = c.index;
      if (cls(j) == CC_DOWN_FREE ? w->col_upper[j] < BB_INF_SUMS : w->col_lower[j] > -BB_INF_SUMS)
        apply(j, cls(j) == CC_DOWN_FREE ? w->col_upper[j] : w->col_lower[j]);
    }
    for (int32_t& k : mark)
      if (k > 0) k = 0;
    const LMatrix* rm = lp->row_matrix;
    std::vector<Candidate> rows;
    for (int32_t i = 0; i < m; ++i) {
      if (!live_row(i) || !violated(i)) continue;
      rows.push_back({i, rm->start[i + 1] - rm->start[i], std::fabs(r[i])});
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
        if (rm->value[e] != 0.0 && mark[rm->index[e]] >= 0) ++mark[rm->index[e]];
    }
    if (rows.empty()) return false;
    sort_candidates(&rows);
    for (const Candidate& row : rows) {
      const int32_t i = row.index;
      for (int32_t moves = 0; violated(i) && moves < kMovesPerRow; ++moves) {
        int32_t best = -1;
        double bestValue = 0.0, bestCost = 0.0;
        for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
          const int32_t k = rm->index[e];
          const double a = rm->value[e];
          if (a == 0.0 || w->col_nrows[k] < 0) continue;
          double v = (x[k] * a + r[i]) / a;
          if (cls(k) == CC_UP_FREE && x[k] < w->col_upper[k] - ftol) {
            v = std::min(std::max(v, x[k]), w->col_upper[k]);
            if (q(k) >= 0) v = std::ceil(v);
          } else if (cls(k) == CC_DOWN_FREE && x[k] > w->col_lower[k] + ftol) {
            v = std::min(std::max(v, w->col_lower[k]), x[k]);
            if (q(k) >= 0) v = std::floor(v);
          } else {
            continue;
          }
          if (!(std::fabs(v - x[k]) > ftol)) continue;
          const double cost = pull(k) * (v - x[k]);
          if (best < 0 || cost < bestCost - ftol ||
              (std::fabs(cost - bestCost) <= ftol && mark[k] > mark[best])) {
            best = k;
            bestValue = v;
            bestCost = cost;
          }
        }
        if (best < 0) break;
        apply(best, bestValue);
      }
      if (violated(i)) return false;
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
        if (rm->value[e] != 0.0 && mark[rm->index[e]] >= 0) --mark[rm->index[e]];
    }
    // Finishing: columns left at their safe bound whose cost prefers the
    // other one move there when every row still holds.
    std::vector<Candidate> finish;
    for (int32_t j = 0; j < n; ++j) {
      if (mark[j] != 0 || w->col_nrows[j] < 0) continue;
      const double p = pull(j);
      double other = 0.0;
      if (cls(j) == CC_UP_FREE && x[j] == w->col_upper[j] && p > ztol)
        other = w->col_lower[j] > -BB_INF_SUMS ? lower(j) : -BB_INF_SUMS;
      else if (cls(j) == CC_DOWN_FREE && x[j] == w->col_lower[j] && p < -ztol)
        other = w->col_upper[j] < BB_INF_SUMS ? upper(j) : BB_INF_SUMS;
      else
        continue;
      if (keeps(j, other - x[j])) finish.push_back({j, length(j), -std::fabs(w->cost[j])});
    }
    sort_candidates(&finish);
    for (const Candidate& c : finish) {
      const int32_t j = c.index;
      double other = cls(j) == CC_UP_FREE
                         ? (w->col_lower[j] > -BB_INF_SUMS ? lower(j) : -BB_INF_SUMS)
                         : (w->col_upper[j] < BB_INF_SUMS ? upper(j) : BB_INF_SUMS);
      if (!keeps(j, other - x[j])) continue;
      if (q(j) >= 0) {
        const double tr = std::trunc(other);
        other = cls(j) == CC_DOWN_FREE ? std::floor(other) : (tr >= other - ftol ? tr : tr + 1);
        other = std::min(std::max(other, lower(j)), upper(j));
      }
      if (other != x[j]) apply(j, other);
    }
    return true;
  }
};

// Orders the records of more than kSortLimit columns with integral costs
// without comparisons: by the rounded magnitude of the key, the negative
// keys from the largest magnitude down, then the others from the smallest
// up; ties in column order (reversed among the negative keys).
void order_by_rounded_key(std::vector<Candidate>* records, int32_t buckets) {
  std::vector<std::vector<Candidate>> byMagnitude(static_cast<size_t>(buckets));
  std::vector<Candidate> sorted(*records);
  std::sort(sorted.begin(), sorted.end(),
            [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
  for (const Candidate& c : sorted) {
    const double mag = round_half_up(std::fabs(c.key));
    const size_t b = mag < buckets - 1 ? static_cast<size_t>(mag) : static_cast<size_t>(buckets - 1);
    byMagnitude[b].push_back(c);
  }
  records->clear();
  for (size_t b = byMagnitude.size(); b-- > 0;)
    for (size_t t = byMagnitude[b].size(); t-- > 0;)
      if (byMagnitude[b][t].key < 0) records->push_back(byMagnitude[b][t]);
  for (const auto& bucket : byMagnitude)
    for (const Candidate& c : bucket)
      if (c.key >= 0) records->push_back(c);
}

int try_solution(MipPresolveWork* work, const MipParamBlock* params, int32_t log_flag,
                 QuorvModel* model, int32_t* cutoff_flag, double* cutoff, int32_t time_limit,
                 Timestamp start) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  if (ip == nullptr || ip->nint == 0 || lp->col_class == nullptr) return 0;
  const int32_t n = lp->ncols, m = lp->nrows;
  for (int32_t j = 0; j < n; ++j) {
    const int16_t c = lp->col_class[j];
    if (work->col_lower[j] != work->col_upper[j] && work->col_nrows[j] >= 0 &&
        c != CC_DOWN_FREE && c != CC_UP_FREE)
      return 0;
  }
  Trial t{work, lp, ip, params->zeroTol, params->feasTol, n, m, {}, {}, {}};
  t.x.assign(static_cast<size_t>(n), 0.0);
  t.r.assign(work->row_rhs, work->row_rhs + m);
  t.mark.assign(static_cast<size_t>(n), 0);
  t.z = lp->obj_const;
  std::vector<int32_t> freeList;
  if (!t.place(&freeList)) return 0;
  std::vector<Candidate> movable;
  bool allIntegral = true;
  for (int32_t j = 0; j < n; ++j) {
    if (t.mark[j] != 0) continue;
    const bool low = t.cls(j) == CC_DOWN_FREE;
    movable.push_back({j, low ? -t.length(j) : t.length(j), low ? t.pull(j) : -t.pull(j)});
    const double c = std::fabs(work->cost[j]);
    allIntegral = allIntegral && std::fabs(round_half_up(c) - c) < t.ztol;
  }
  const int32_t K = static_cast<int32_t>(movable.size());
  if (K < kSortLimit || allIntegral) {
    if (K > kSortLimit) order_by_rounded_key(&movable, std::max(n, m));
    else sort_candidates(&movable);
    t.improve(movable);
  } else if (!t.repair(movable)) {
    return 0;
  }

  // A solution record already there holds the incumbent: it is read, not
  // started afresh.
  if (model->mipsol == nullptr && model_ensure_mip_solution(model) != QVERR_OK)
    return QVERR_NO_MEMORY;
  MipSolution* mip = model->mipsol;
  const bool incumbent =
      mip->MIPstatus == QV_STATUS_FEASIBLE || mip->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM;
  const double sense = lp->sense_mult;
  t.remeasure();
  const double violation = t.max_violation();
  if (violation >= t.ftol) return 0;
  if (*cutoff_flag != 0 && sense * t.z >= sense * *cutoff) return 0;
  if (incumbent && sense * t.z >= sense * mip->MIPobjval) return 0;
  const int32_t cols = std::min(n, model->numCols);
  std::copy(t.x.begin(), t.x.begin() + cols, mip->x);
  mip->MIPobjval = t.z;
  mip->PFEAS = violation;
  mip->INTFEAS = 0.0;
  mip->MIPstatus = QV_STATUS_FEASIBLE;
  // The cutoff lives in the solve's own copy; the model's parameters are
  // left as the caller set them.
  *cutoff = t.z;
  *cutoff_flag = 1;
  // The callback's nonzero answer stops the solve, as it does in the search.
  if (model->mipCallback != nullptr && work->top_level &&
      model->mipCallback(model, model->mipCallbackData, t.z, mip->x) != 0)
    return QVERR_INTERRUPT;
  mip->newIpSol = 1;
  const int answer = runctl_check_progress(model, start, time_limit, 5, 1);
  mip->newIpSol = 0;
  if (answer < 0) return QVERR_INTERRUPT;
  if (answer > 0) return QVERR_TIME_LIMIT;
  if (model->logDispatch != nullptr && log_flag > 0) {
    const double mul = model->objPrintMul;
    if (work->top_level) {
      bb_log_format(model, "\nFOUND MIP solution in presolve   Objvalue  : %e  (*P)", t.z * mul);
    } else {
      const double gap = std::fabs(mip->MIPobjval - mip->bestbound) /
                         std::max({std::fabs(mip->MIPobjval), std::fabs(mip->bestbound), 1.0});
      bb_log_format(model, "\n %+8u %+6u %+8u  %e   %e %2.1e %s ",
                    static_cast<unsigned>(mip->Branch_count),
                    static_cast<unsigned>(mip->activeNodes), static_cast<unsigned>(mip->LP_count),
                    mip->bestbound * mul, mip->MIPobjval * mul, gap, "(*P-)");
    }
  }
  return 0;
}

}  // namespace

int mippre_try_presolve_solution(MipPresolveWork* work, const MipParamBlock* params,
                                 int32_t log_flag, QuorvModel* model, int32_t* cutoff_flag,
                                 double* cutoff, int32_t time_limit, Timestamp start) {
  try {
    return try_solution(work, params, log_flag, model, cutoff_flag, cutoff, time_limit, start);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
