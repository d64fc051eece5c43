// Basis identification and the simplex clean-up of the interior point.
#include "clib/dazor/ipm_crossover.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/env.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "clib/dazor/ipm_elim.h"
#include "clib/dazor/ipm_luelim.h"
#include "clib/dazor/msk_task.h"
#include "quorv.h"

namespace {

// A candidate column joins the basis when its largest remaining entry is at
// least this share of its largest original entry.
constexpr double kPivotShare = 1e-7;
// The primal simplex cleans up when the basic variables that look nonbasic
// outnumber the nonbasic ones that look basic by more than this factor.
constexpr int64_t kPrimalShare = 4;
constexpr double kPrimalPivotsPerRow = 1.0;

void key_bounds(int32_t key, double lo, double up, double* l, double* u) {
  *l = (key == KIT_BK_LO || key == KIT_BK_FX || key == KIT_BK_RA) ? lo : -IPM_INFINITY;
  *u = (key == KIT_BK_UP || key == KIT_BK_RA) ? up : key == KIT_BK_FX ? lo : IPM_INFINITY;
}

// How basic a variable looks: its distance from the nearer bound against
// the size of its dual.
double basic_score(double l, double u, double x, double d) {
  double dist = std::min(x - l, u - x);
  if (!(dist > 0.0)) dist = 0.0;
  if (dist == IPM_INFINITY) return IPM_INFINITY;
  return dist / std::max(std::fabs(d), 1e-300);
}

struct CrossCtx {
  KitTask* task;
};

// The working copy's progress callback: each call is a pivot step of the
// clean-up for the kit's progress function.
int copy_progress(QuorvModel* /*model*/, int /*location*/, void* data) {
  CrossCtx* ctx = static_cast<CrossCtx*>(data);
  KitTask* t = ctx->task;
  if (t->callback == nullptr) return 0;
  return t->callback(t, t->callbackHandle, MSK_CALLBACK_BI_PIVOT);
}

struct CopyGuard {
  QuorvEnv* env = nullptr;
  QuorvModel* model = nullptr;
  ~CopyGuard() {
    if (model != nullptr) QVdeleteModel(&model);
    if (env != nullptr) QVdeleteEnv(&env);
  }
};

// The score of every variable, the columns then the rows' slacks.
std::vector<double> basic_scores(const KitLp& lp, const KitSolution& itr) {
  const int32_t m = lp.numRows;
  const int32_t n = lp.numCols;
  std::vector<double> score(n + m);
  for (int32_t j = 0; j < n; ++j) {
    double l, u;
    key_bounds(lp.colKey[j], lp.colLo[j], lp.colUp[j], &l, &u);
    score[j] = basic_score(l, u, itr.xx[j], itr.slx[j] - itr.sux[j]);
  }
  for (int32_t i = 0; i < m; ++i) {
    double l, u;
    key_bounds(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], &l, &u);
    score[n + i] = basic_score(l, u, itr.xc[i], itr.slc[i] - itr.suc[i]);
  }
  return score;
}

// Whether the primal simplex cleans up from the basis picked. Each basic
// variable that lies nearer its bound than its dual is large leaves the
// basis's duals off the interior ones (a degenerate optimum fills the basis
// with such variables), and each nonbasic one that lies farther leaves its
// move to the bound to the basic values. When the first kind outnumbers
// the second many times over, the start is nearly primal feasible and far
// from dual feasible, and the primal simplex needs far fewer pivots; else
// the dual does.
bool primal_cleans_up(const std::vector<double>& score, const std::vector<char>& basic) {
  int64_t offDual = 0, offPrimal = 0;
  for (size_t v = 0; v < score.size(); ++v) {
    if (basic[v] && score[v] < 1.0) ++offDual;
    if (!basic[v] && score[v] > 1.0) ++offPrimal;
  }
  return offDual > kPrimalShare * offPrimal;
}

}  // namespace

std::vector<char> ipm_pick_basis(const KitLp& lp, const KitSolution& itr) {
  const int32_t m = lp.numRows;
  const int32_t n = lp.numCols;
  const std::vector<double> score = basic_scores(lp, itr);
  std::vector<int32_t> order;
  order.reserve(n + m);
  // Free rows first (their slacks must be basic), then by falling score,
  // ties by index.
  for (int32_t i = 0; i < m; ++i)
    if (lp.rowKey[i] == KIT_BK_FR) order.push_back(n + i);
  std::vector<int32_t> rest;
  for (int32_t v = 0; v < n + m; ++v)
    if (v < n || lp.rowKey[v - n] != KIT_BK_FR) rest.push_back(v);
  std::stable_sort(rest.begin(), rest.end(),
                   [&](int32_t a, int32_t b) { return score[a] > score[b]; });
  order.insert(order.end(), rest.begin(), rest.end());

  std::vector<char> basic(n + m, 0);
  {
    IpmLuElimination builder(m, m, kPivotShare, n, lp.colBegin.data(), lp.rowIdx.data(),
                             lp.val.data());
    bool failed = false;
    for (int32_t v : order) {
      if (builder.pivots() == m) break;
      const int rc = builder.offer(v);
      if (rc < 0) {
        failed = true;
        break;
      }
      if (rc > 0) basic[v] = 1;
    }
    if (!failed) return basic;
  }
  // The factor could not be had: the same test by sparse elimination.
  std::fill(basic.begin(), basic.end(), 0);
  IpmElimination builder(m, m, kPivotShare);
  std::vector<int32_t> rows;
  std::vector<double> vals;
  for (int32_t v : order) {
    if (builder.pivots() == m) break;
    ipm_variable_entries(lp, v, &rows, &vals);
    if (builder.offer(rows, vals)) basic[v] = 1;
  }
  return basic;
}

int ipm_crossover(KitTask* task, const KitSolution& itr, KitSolution* bas, int32_t* pivots,
                  double secondsLeft) {
  *pivots = 0;
  const KitLp& lp = task->lp;
  const int32_t m = lp.numRows;
  const int32_t n = lp.numCols;
  const std::vector<char> basic = ipm_pick_basis(lp, itr);

  // The working copy: a ranged row becomes an equation with a bounded
  // column −1 of its own, which takes the row's place in the basis.
  std::vector<int32_t> rangeCol(m, -1);
  int32_t nx = n;
  for (int32_t i = 0; i < m; ++i)
    if (lp.rowKey[i] == KIT_BK_RA && lp.rowLo[i] < lp.rowUp[i]) rangeCol[i] = nx++;
  std::vector<double> cost(nx, 0.0), lower(nx), upper(nx), rhs(m, 0.0), vals;
  std::vector<int32_t> starts, rowsOf;
  std::vector<char> types(m);
  std::vector<int> cstat(nx), rstat(m);
  for (int32_t j = 0; j < n; ++j) {
    double l, u;
    key_bounds(lp.colKey[j], lp.colLo[j], lp.colUp[j], &l, &u);
    lower[j] = l == -IPM_INFINITY ? -MODEL_NUMBER_INFINITY : l;
    upper[j] = u == IPM_INFINITY ? MODEL_NUMBER_INFINITY : u;
    cost[j] = lp.c[j];
    starts.push_back(static_cast<int32_t>(rowsOf.size()));
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e) {
      rowsOf.push_back(lp.rowIdx[e]);
      vals.push_back(lp.val[e]);
    }
    if (basic[j]) {
      cstat[j] = 0;
    } else if (l == -IPM_INFINITY && u == IPM_INFINITY) {
      cstat[j] = std::fabs(itr.xx[j]) > 0.0 ? -4 : -3;
    } else if (u == IPM_INFINITY || (l > -IPM_INFINITY && itr.xx[j] - l <= u - itr.xx[j])) {
      cstat[j] = -1;
    } else {
      cstat[j] = -2;
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    double l, u;
    key_bounds(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], &l, &u);
    rstat[i] = basic[n + i] ? 0 : -1;
    switch (lp.rowKey[i]) {
      case KIT_BK_LO: types[i] = 'G'; rhs[i] = l; break;
      case KIT_BK_UP: types[i] = 'L'; rhs[i] = u; break;
      case KIT_BK_FX: types[i] = 'E'; rhs[i] = l; break;
      case KIT_BK_FR: types[i] = 'N'; break;
      default:
        types[i] = 'E';
        rhs[i] = l;
        break;
    }
    const int32_t k = rangeCol[i];
    if (k < 0) continue;
    rhs[i] = 0.0;
    lower[k] = l;
    upper[k] = u;
    starts.push_back(static_cast<int32_t>(rowsOf.size()));
    rowsOf.push_back(i);
    vals.push_back(-1.0);
    rstat[i] = -1;
    cstat[k] = basic[n + i] ? 0 : (itr.xc[i] - l <= u - itr.xc[i] ? -1 : -2);
  }
  starts.push_back(static_cast<int32_t>(rowsOf.size()));

  CopyGuard copy;
  int err = 0;
  copy.env = QVcreateEnv(&err, nullptr);
  if (copy.env == nullptr) return err == QVERR_NO_MEMORY ? MSK_RES_ERR_SPACE : MSK_RES_ERR_INTERNAL;
  copy.model = QVcreateModel(copy.env, &err);
  if (copy.model == nullptr) return err == QVERR_NO_MEMORY ? MSK_RES_ERR_SPACE : MSK_RES_ERR_INTERNAL;
  QuorvModel* cm = copy.model;
  err = QVloadLPData(cm, m, nx, lp.sense == 1 ? -1 : 1, lp.cfix, cost.data(), rhs.data(),
                     types.data(), static_cast<int>(rowsOf.size()), starts.data(), nullptr,
                     vals.data(), rowsOf.data(), lower.data(), upper.data());
  if (err == QVERR_NO_MEMORY) return MSK_RES_ERR_SPACE;
  if (err != 0) return MSK_RES_ERR_INTERNAL;
  QVsetModelIntParameter(cm, QV_IPARAM_LP_PRELEVEL, 0);
  QVsetModelIntParameter(cm, QV_IPARAM_LP_PRINTLEVEL, 0);
  // The simplex counts whole seconds: the part of a second left still
  // counts as one, and the progress function checks the caller's own
  // limit meanwhile.
  if (secondsLeft >= 0.0)
    QVsetModelIntParameter(cm, QV_IPARAM_SOLVER_TIMLMT,
                           static_cast<int>(std::min(std::ceil(secondsLeft), 1e9)));
  CrossCtx ctx{task};
  if (task->callback != nullptr) QVsetCallback(cm, copy_progress, &ctx);
  // A basis the copy rejects leaves the simplex its own start. The point
  // is near optimal on both sides; the dual simplex cleans up (on most hard
  // models it needs far fewer pivots from the point than the primal) unless
  // the basis is far from dual feasible and near primal feasible.
  (void)QVloadBasis(cm, cstat.data(), rstat.data());
  int status = QV_STATUS_UNKNOWN;
  int rc = 0;
  int simIter = 0;
  if (primal_cleans_up(basic_scores(lp, itr), basic)) {
    // The primal may wander from a start that the counts misjudge (qiu's
    // relaxation: 7354 primal pivots against the dual's 848; its MIP root
    // 78,068 against 589): past kPrimalPivotsPerRow pivots per row the dual
    // starts again from the basis picked, and the pivots spent count.
    QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT,
                           static_cast<int>(kPrimalPivotsPerRow * std::max<int32_t>(m, 1)));
    rc = QVoptimize(cm, 1, &status);
    QVgetInfo(cm, QV_IINFO_SIM_ITER, &simIter);
    QVsetModelIntParameter(cm, QV_IPARAM_SPLEX_ITRLMT, -1);
    if (rc == QVERR_ITER_LIMIT) {
      (void)QVloadBasis(cm, cstat.data(), rstat.data());
      rc = QVoptimize(cm, 2, &status);
      int more = 0;
      QVgetInfo(cm, QV_IINFO_SIM_ITER, &more);
      simIter += more;
    }
  } else {
    rc = QVoptimize(cm, 2, &status);
    QVgetInfo(cm, QV_IINFO_SIM_ITER, &simIter);
  }
  *pivots = simIter;
  if (rc == QVERR_NO_MEMORY) return MSK_RES_ERR_SPACE;
  if (rc == QVERR_INTERRUPT) return MSK_RES_TRM_USER_CALLBACK;
  if (rc == QVERR_TIME_LIMIT) return MSK_RES_TRM_MAX_TIME;

  bas->resize(m, n);
  bas->defined = true;
  bas->prosta = KIT_PROSTA_UNKNOWN;
  bas->solsta = KIT_SOLSTA_UNKNOWN;
  if (rc != 0) return MSK_RES_OK;
  if (status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) {
    bas->prosta = KIT_PROSTA_PRIM_AND_DUAL_FEAS;
    bas->solsta = KIT_SOLSTA_OPTIMAL;
  } else if (status == QV_STATUS_INFEASIBLE) {
    bas->prosta = KIT_PROSTA_PRIM_INFEAS;
    bas->solsta = KIT_SOLSTA_PRIM_INFEAS_CER;
  } else if (status == QV_STATUS_UNBOUNDED) {
    bas->prosta = KIT_PROSTA_DUAL_INFEAS;
    bas->solsta = KIT_SOLSTA_DUAL_INFEAS_CER;
  }
  std::vector<double> x(nx), d(nx), y(m), slack(m);
  if (QVgetSolution(cm, 11, x.data()) != 0 || QVgetSolution(cm, 12, y.data()) != 0 ||
      QVgetSolution(cm, 13, slack.data()) != 0 || QVgetSolution(cm, 14, d.data()) != 0 ||
      QVgetBasis(cm, cstat.data(), rstat.data()) != 0) {
    bas->solsta = KIT_SOLSTA_UNKNOWN;
    return MSK_RES_OK;
  }
  auto col_key = [](int s, bool fixed) {
    if (s >= 0) return KIT_SK_BAS;
    if (s == -1) return fixed ? KIT_SK_FIX : KIT_SK_LOW;
    if (s == -2) return fixed ? KIT_SK_FIX : KIT_SK_UPR;
    return KIT_SK_SUPBAS;
  };
  // Bound duals: the reduced cost (or row dual) goes to the side the key
  // names; a fixed, basic or superbasic one is split by its sign.
  auto split = [](int key, double v, double* lo, double* up) {
    *lo = 0.0;
    *up = 0.0;
    if (key == KIT_SK_LOW) {
      *lo = v;
    } else if (key == KIT_SK_UPR) {
      *up = -v;
    } else if (v > 0.0) {
      *lo = v;
    } else {
      *up = -v;
    }
  };
  for (int32_t j = 0; j < n; ++j) {
    bas->xx[j] = x[j];
    bas->skx[j] = col_key(cstat[j], lp.colKey[j] == KIT_BK_FX);
    split(bas->skx[j], d[j], &bas->slx[j], &bas->sux[j]);
  }
  for (int32_t i = 0; i < m; ++i) {
    bas->y[i] = y[i];
    const int32_t k = rangeCol[i];
    if (k >= 0) {
      bas->skc[i] = col_key(cstat[k], false);
    } else if (rstat[i] >= 0) {
      bas->skc[i] = KIT_SK_BAS;
    } else {
      const int32_t key = lp.rowKey[i];
      bas->skc[i] = key == KIT_BK_FX ? KIT_SK_FIX : key == KIT_BK_UP ? KIT_SK_UPR : KIT_SK_LOW;
    }
    split(bas->skc[i], y[i], &bas->slc[i], &bas->suc[i]);
  }
  ipm_solution_measure(lp, bas);
  return MSK_RES_OK;
}
