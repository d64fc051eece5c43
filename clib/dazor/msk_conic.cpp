// The quadratic and cone calls of a task, and MSK_optimize on such a task:
// every quadratic form is factorized (the convexity test), and the task
// becomes a conic program for the conic interior-point method. The
// objective's form enters the method as it is; a quadratic row's form ½xᵀQx
// with Q = LLᵀ bounded by t becomes the rotated cone 2·t·1 ≥ ‖Lᵀx‖², the row
// itself keeps its bounds on aᵀx + t, and its dual is the row's dual.
#include <suitesparse/cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "clib/base/model_numbers.h"
#include "clib/dazor/ipm_conic.h"
#include "clib/dazor/msk_task.h"

namespace {

// A form passes the convexity test when Q + ε·I has a Cholesky factor, with
// ε this share of Q's norm (the largest row sum of magnitudes): singular
// positive semidefinite forms pass, and so do forms whose most negative
// eigenvalue is rounding of the published data (-1.27e-5 against 10.8);
// a negative curvature beyond that (-0.01 against 10) does not. The ε·I of
// the test never reaches the objective.
constexpr double kConvexTolerance = 1e-5;
// The shift of a quadratic row's factor (a share of its largest diagonal
// entry, at least of 1): small enough to leave the row as it is within
// rounding; a row that is convex only within kConvexTolerance takes the
// factor of its test.
constexpr double kRowShift = 1e-10;
const double kHalfRoot = std::sqrt(0.5);

bool finite_bound(double v) { return std::fabs(v) < MODEL_NUMBER_INFINITY; }

// One row of a conic program under construction.
struct Row {
  std::vector<std::pair<int32_t, double>> e;
  double rhs = 0.0;
};

// The factor of one form: the rows of Lᵀ (over task columns) with
// xᵀ(sQ + εI)x = ‖Lᵀx‖².
struct FormFactor {
  std::vector<Row> rows;
};

// Factorizes sign·Q + ε·I of the terms, with ε = kRowShift of the largest
// diagonal entry (at least of 1) for `tight`, else kConvexTolerance of Q's
// norm. Returns 0, 1 without memory, 2 on a failure of the factorization,
// 3 when the form is not convex; `out` may be null for the test alone.
int factor_form(const std::vector<int32_t>& ti, const std::vector<int32_t>& tj,
                const std::vector<double>& tv, const std::vector<size_t>& terms, double sign,
                bool tight, FormFactor* out) {
  std::vector<int32_t> vars;
  for (size_t t : terms) {
    vars.push_back(ti[t]);
    vars.push_back(tj[t]);
  }
  std::sort(vars.begin(), vars.end());
  vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
  const int64_t k = static_cast<int64_t>(vars.size());
  auto local = [&](int32_t v) {
    return static_cast<int64_t>(std::lower_bound(vars.begin(), vars.end(), v) - vars.begin());
  };
  // Upper triangle by columns, duplicates summed.
  std::map<std::pair<int64_t, int64_t>, double> entries;
  double diag = 1.0;
  for (size_t t : terms) {
    int64_t a = local(ti[t]), b = local(tj[t]);
    if (a > b) std::swap(a, b);
    entries[{b, a}] += sign * tv[t];
  }
  std::vector<double> rowSum(k, 0.0);
  for (const auto& [rc, v] : entries) {
    if (rc.first == rc.second) diag = std::max(diag, std::fabs(v));
    rowSum[rc.first] += std::fabs(v);
    if (rc.first != rc.second) rowSum[rc.second] += std::fabs(v);
  }
  double norm = 0.0;
  for (double r : rowSum) norm = std::max(norm, r);
  const double shift = tight ? kRowShift * diag : norm > 0.0 ? kConvexTolerance * norm : 1.0;
  cholmod_common cm;
  if (!cholmod_l_start(&cm)) return 2;
  cm.print = 0;
  cm.error_handler = nullptr;
  cm.nmethods = 1;
  cm.method[0].ordering = CHOLMOD_AMD;
  cm.supernodal = CHOLMOD_SIMPLICIAL;
  cm.final_ll = 1;
  int result = 0;
  cholmod_sparse* q = cholmod_l_allocate_sparse(k, k, entries.size() + 1, 1, 1, 1, CHOLMOD_REAL, &cm);
  cholmod_factor* l = nullptr;
  cholmod_sparse* ls = nullptr;
  if (q == nullptr) {
    result = 1;
  } else {
    auto* p = static_cast<SuiteSparse_long*>(q->p);
    auto* ri = static_cast<SuiteSparse_long*>(q->i);
    auto* x = static_cast<double*>(q->x);
    int64_t pos = 0, col = 0;
    p[0] = 0;
    for (const auto& [rc, v] : entries) {
      while (col < rc.first) p[++col] = pos;
      ri[pos] = rc.second;
      x[pos++] = v;
    }
    while (col < k) p[++col] = pos;
    l = cholmod_l_analyze(q, &cm);
    double beta[2] = {shift, 0.0};
    if (l == nullptr) {
      result = 1;
    } else if (!cholmod_l_factorize_p(q, beta, nullptr, 0, l, &cm) || cm.status != CHOLMOD_OK) {
      result = cm.status == CHOLMOD_OUT_OF_MEMORY ? 1 : 3;
    } else if (out != nullptr) {
      const auto* perm = static_cast<const SuiteSparse_long*>(l->Perm);
      ls = cholmod_l_factor_to_sparse(l, &cm);
      if (ls == nullptr) {
        result = 1;
      } else {
        const auto* lp = static_cast<const SuiteSparse_long*>(ls->p);
        const auto* li = static_cast<const SuiteSparse_long*>(ls->i);
        const auto* lx = static_cast<const double*>(ls->x);
        out->rows.assign(k, Row());
        for (int64_t c = 0; c < k; ++c)
          for (SuiteSparse_long e = lp[c]; e < lp[c + 1]; ++e)
            if (lx[e] != 0.0) out->rows[c].e.emplace_back(vars[perm[li[e]]], lx[e]);
      }
    }
  }
  if (ls != nullptr) cholmod_l_free_sparse(&ls, &cm);
  if (l != nullptr) cholmod_l_free_factor(&l, &cm);
  if (q != nullptr) cholmod_l_free_sparse(&q, &cm);
  cholmod_l_finish(&cm);
  return result;
}

// The conic program of a task and the places of the task's rows, bounds and
// cones in it.
struct ConicBuild {
  std::vector<double> c;
  std::vector<Row> eq, orth;
  std::vector<std::vector<Row>> cones;
  // Per task column: orthant rows of its bounds, equation of a fixed one.
  std::vector<int32_t> colLo, colUp, colEq;
  std::vector<int32_t> rowLo, rowUp, rowEq;
  std::vector<int32_t> taskCone;  // cone block of each task cone
  // The objective's form in the program's sense, per column its rows.
  std::vector<std::map<int32_t, double>> objForm;
  double objSign = 1.0;

  int32_t new_column(double cost) {
    c.push_back(cost);
    return static_cast<int32_t>(c.size()) - 1;
  }
  // t ≥ ½‖Lᵀx‖² as a cone ((t+1)/√2, (t−1)/√2, Lᵀx).
  void bound_form(int32_t t, FormFactor&& f) {
    std::vector<Row> block(2);
    block[0].e.emplace_back(t, -kHalfRoot);
    block[0].rhs = kHalfRoot;
    block[1].e.emplace_back(t, -kHalfRoot);
    block[1].rhs = -kHalfRoot;
    for (Row& r : f.rows) {
      for (auto& e : r.e) e.second = -e.second;
      block.push_back(std::move(r));
    }
    cones.push_back(std::move(block));
  }
};

ConicMatrix assemble(const std::vector<const Row*>& rows, int32_t n) {
  ConicMatrix m;
  m.rows = static_cast<int32_t>(rows.size());
  std::vector<std::vector<std::pair<int32_t, double>>> cols(n);
  for (int32_t i = 0; i < m.rows; ++i)
    for (const auto& [j, v] : rows[i]->e) cols[j].emplace_back(i, v);
  m.colBegin.assign(1, 0);
  for (auto& col : cols) {
    std::stable_sort(col.begin(), col.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t e = 0; e < col.size(); ++e) {
      if (!m.rowIdx.empty() && static_cast<int64_t>(m.rowIdx.size()) > m.colBegin.back() &&
          m.rowIdx.back() == col[e].first) {
        m.val.back() += col[e].second;
        continue;
      }
      m.rowIdx.push_back(col[e].first);
      m.val.push_back(col[e].second);
    }
    m.colBegin.push_back(static_cast<int64_t>(m.rowIdx.size()));
  }
  return m;
}

// Builds the conic program; returns 0 or the kit's response.
int build(const KitTask& t, ConicBuild* cb) {
  const KitLp& lp = t.lp;
  const KitQuadratic& q = t.quad;
  const int32_t mk = lp.numRows, nk = lp.numCols;
  const double sg = lp.sense == 1 ? -1.0 : 1.0;
  cb->objSign = sg;
  for (int32_t j = 0; j < nk; ++j) cb->new_column(sg * lp.c[j]);
  cb->colLo.assign(nk, -1);
  cb->colUp.assign(nk, -1);
  cb->colEq.assign(nk, -1);
  cb->rowLo.assign(mk, -1);
  cb->rowUp.assign(mk, -1);
  cb->rowEq.assign(mk, -1);
  auto orth = [cb](Row&& r) {
    cb->orth.push_back(std::move(r));
    return static_cast<int32_t>(cb->orth.size()) - 1;
  };
  for (int32_t j = 0; j < nk; ++j) {
    const int32_t key = lp.colKey[j];
    const double lo = lp.colLo[j], up = lp.colUp[j];
    if (key == KIT_BK_FX) {
      Row r;
      r.e.emplace_back(j, 1.0);
      r.rhs = lo;
      cb->eq.push_back(std::move(r));
      cb->colEq[j] = static_cast<int32_t>(cb->eq.size()) - 1;
      continue;
    }
    if ((key == KIT_BK_LO || key == KIT_BK_RA) && finite_bound(lo)) {
      Row r;
      r.e.emplace_back(j, -1.0);
      r.rhs = -lo;
      cb->colLo[j] = orth(std::move(r));
    }
    if ((key == KIT_BK_UP || key == KIT_BK_RA) && finite_bound(up)) {
      Row r;
      r.e.emplace_back(j, 1.0);
      r.rhs = up;
      cb->colUp[j] = orth(std::move(r));
    }
  }
  // The linear part of each row, and its quadratic terms.
  std::vector<Row> lin(mk);
  for (int32_t j = 0; j < nk; ++j)
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e)
      lin[lp.rowIdx[e]].e.emplace_back(j, lp.val[e]);
  std::vector<std::vector<size_t>> rowTerms(mk);
  for (size_t t = 0; t < q.conV.size(); ++t) rowTerms[q.conK[t]].push_back(t);
  // The objective's form first.
  if (!q.objV.empty()) {
    std::vector<size_t> terms(q.objV.size());
    for (size_t t = 0; t < terms.size(); ++t) terms[t] = t;
    const int rc = factor_form(q.objI, q.objJ, q.objV, terms, sg, false, nullptr);
    if (rc == 1) return MSK_RES_ERR_SPACE;
    if (rc != 0) return MSK_RES_ERR_OBJ_Q_NOT_PSD;
    cb->objForm.assign(nk, {});
    for (size_t t = 0; t < terms.size(); ++t) {
      const int32_t i = q.objI[t], j = q.objJ[t];
      cb->objForm[j][i] += sg * q.objV[t];
      if (i != j) cb->objForm[i][j] += sg * q.objV[t];
    }
  }
  for (int32_t i = 0; i < mk; ++i) {
    const int32_t key = lp.rowKey[i];
    const double lo = lp.rowLo[i], up = lp.rowUp[i];
    if (!rowTerms[i].empty() && key != KIT_BK_FR) {
      if (key != KIT_BK_UP && key != KIT_BK_LO) return MSK_RES_ERR_CON_Q_NOT_PSD;
      const double s = key == KIT_BK_UP ? 1.0 : -1.0;
      FormFactor f;
      int rc = factor_form(q.conI, q.conJ, q.conV, rowTerms[i], s, true, &f);
      if (rc == 3) rc = factor_form(q.conI, q.conJ, q.conV, rowTerms[i], s, false, &f);
      if (rc == 1) return MSK_RES_ERR_SPACE;
      if (rc != 0) return s > 0 ? MSK_RES_ERR_CON_Q_NOT_PSD : MSK_RES_ERR_CON_Q_NOT_NSD;
      const int32_t tcol = cb->new_column(0.0);
      cb->bound_form(tcol, std::move(f));
      Row r = lin[i];
      for (auto& e : r.e) e.second *= s;
      r.e.emplace_back(tcol, 1.0);
      r.rhs = s * (s > 0 ? up : lo);
      (s > 0 ? cb->rowUp : cb->rowLo)[i] = orth(std::move(r));
      continue;
    }
    if (key == KIT_BK_FX) {
      Row r = lin[i];
      r.rhs = lo;
      cb->eq.push_back(std::move(r));
      cb->rowEq[i] = static_cast<int32_t>(cb->eq.size()) - 1;
      continue;
    }
    if ((key == KIT_BK_LO || key == KIT_BK_RA) && finite_bound(lo)) {
      Row r = lin[i];
      for (auto& e : r.e) e.second = -e.second;
      r.rhs = -lo;
      cb->rowLo[i] = orth(std::move(r));
    }
    if ((key == KIT_BK_UP || key == KIT_BK_RA) && finite_bound(up)) {
      Row r = lin[i];
      r.rhs = up;
      cb->rowUp[i] = orth(std::move(r));
    }
  }
  // The task's cones; a rotated one through ((x0+x1)/√2, (x0−x1)/√2, x2..).
  for (size_t k = 0; k < q.coneType.size(); ++k) {
    std::vector<Row> block;
    const int64_t b = q.coneBegin[k], e = q.coneBegin[k + 1];
    int64_t first = b;
    if (q.coneType[k] == KIT_CT_RQUAD) {
      const int32_t x0 = q.coneMembers[b], x1 = q.coneMembers[b + 1];
      block.resize(2);
      block[0].e = {{x0, -kHalfRoot}, {x1, -kHalfRoot}};
      block[1].e = {{x0, -kHalfRoot}, {x1, kHalfRoot}};
      first = b + 2;
    }
    for (int64_t p = first; p < e; ++p) {
      Row r;
      r.e.emplace_back(q.coneMembers[p], -1.0);
      block.push_back(std::move(r));
    }
    cb->taskCone.push_back(static_cast<int32_t>(cb->cones.size()));
    cb->cones.push_back(std::move(block));
  }
  return MSK_RES_OK;
}

ConicProblem problem_of(const ConicBuild& cb) {
  ConicProblem p;
  p.n = static_cast<int32_t>(cb.c.size());
  p.c = cb.c;
  std::vector<const Row*> rows;
  for (const Row& r : cb.eq) {
    rows.push_back(&r);
    p.b.push_back(r.rhs);
  }
  p.a = assemble(rows, p.n);
  rows.clear();
  for (const Row& r : cb.orth) {
    rows.push_back(&r);
    p.h.push_back(r.rhs);
  }
  p.orthant = static_cast<int32_t>(cb.orth.size());
  for (const auto& block : cb.cones) {
    p.cones.push_back(static_cast<int32_t>(block.size()));
    for (const Row& r : block) {
      rows.push_back(&r);
      p.h.push_back(r.rhs);
    }
  }
  p.g = assemble(rows, p.n);
  if (!cb.objForm.empty()) {
    p.p.rows = p.n;
    p.p.colBegin.assign(1, 0);
    for (int32_t j = 0; j < p.n; ++j) {
      if (j < static_cast<int32_t>(cb.objForm.size()))
        for (const auto& [i, v] : cb.objForm[j])
          if (v != 0.0) {
            p.p.rowIdx.push_back(i);
            p.p.val.push_back(v);
          }
      p.p.colBegin.push_back(static_cast<int64_t>(p.p.rowIdx.size()));
    }
  }
  return p;
}

// ½xᵀQx of the listed terms.
double form_value(const std::vector<int32_t>& ti, const std::vector<int32_t>& tj,
                  const std::vector<double>& tv, size_t t, const std::vector<double>& x) {
  const double v = tv[t] * x[ti[t]] * x[tj[t]];
  return ti[t] == tj[t] ? 0.5 * v : v;
}

// The dual objective of the returned duals in the task's terms: the bound
// terms of the rows and columns, −½xᵀQx of the objective's form and ½yᵢxᵀQᵢx
// of each quadratic row (the Lagrangian's value where it is stationary).
double dual_objective(const KitTask& t, const KitSolution& sol) {
  const KitLp& lp = t.lp;
  const KitQuadratic& q = t.quad;
  double d = lp.cfix;
  auto bounds = [&d](int32_t key, double lo, double up, double dl, double du) {
    if ((key == KIT_BK_LO || key == KIT_BK_RA || key == KIT_BK_FX) && finite_bound(lo)) d += dl * lo;
    if ((key == KIT_BK_UP || key == KIT_BK_RA || key == KIT_BK_FX) && finite_bound(up)) d -= du * up;
  };
  for (int32_t i = 0; i < lp.numRows; ++i)
    bounds(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], sol.slc[i], sol.suc[i]);
  for (int32_t j = 0; j < lp.numCols; ++j)
    bounds(lp.colKey[j], lp.colLo[j], lp.colUp[j], sol.slx[j], sol.sux[j]);
  for (size_t k = 0; k < q.objV.size(); ++k) d -= form_value(q.objI, q.objJ, q.objV, k, sol.xx);
  for (size_t k = 0; k < q.conV.size(); ++k)
    d += sol.y[q.conK[k]] * form_value(q.conI, q.conJ, q.conV, k, sol.xx);
  return d;
}

// The check of a point and its duals in the task's own data before the
// point may be called optimal: every row and bound held (relative to
// max(1, |bound|)), c + Qx − Σ yᵢ∇gᵢ(x) − s_l + s_u − s_n = 0 relative to
// the size of c + Qx, and the dual objective of the returned duals against
// the primal one relative to max(1, |objective|).
struct PointQuality {
  double primal = 0.0, dual = 0.0, gap = 0.0;
};
constexpr double kCheckPrimal = 1e-6;
constexpr double kCheckDual = 1e-6;
constexpr double kCheckGap = 1e-7;

PointQuality point_quality(const KitTask& t, const KitSolution& sol) {
  const KitLp& lp = t.lp;
  const KitQuadratic& q = t.quad;
  const int32_t nk = lp.numCols;
  PointQuality pq;
  auto viol = [&pq](int32_t key, double lo, double up, double v) {
    if ((key == KIT_BK_LO || key == KIT_BK_RA || key == KIT_BK_FX) && finite_bound(lo))
      pq.primal = std::max(pq.primal, (lo - v) / std::max(1.0, std::fabs(lo)));
    if ((key == KIT_BK_UP || key == KIT_BK_RA || key == KIT_BK_FX) && finite_bound(up))
      pq.primal = std::max(pq.primal, (v - up) / std::max(1.0, std::fabs(up)));
  };
  for (int32_t j = 0; j < nk; ++j) viol(lp.colKey[j], lp.colLo[j], lp.colUp[j], sol.xx[j]);
  for (int32_t i = 0; i < lp.numRows; ++i) viol(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], sol.xc[i]);
  // Cones: the member beyond the first (or the two first) may not outgrow it.
  for (size_t k = 0; k < q.coneType.size(); ++k) {
    const int64_t b = q.coneBegin[k], e = q.coneBegin[k + 1];
    const bool rot = q.coneType[k] == KIT_CT_RQUAD;
    double rest = 0.0;
    for (int64_t m = b + (rot ? 2 : 1); m < e; ++m)
      rest += sol.xx[q.coneMembers[m]] * sol.xx[q.coneMembers[m]];
    const double x0 = sol.xx[q.coneMembers[b]];
    double v = 0.0;
    if (rot) {
      const double x1 = sol.xx[q.coneMembers[b + 1]];
      v = std::max({-x0, -x1, std::sqrt(rest) - std::sqrt(std::max(2.0 * x0 * x1, 0.0))});
    } else {
      v = std::sqrt(rest) - x0;
    }
    pq.primal = std::max(pq.primal, v / std::max(1.0, std::sqrt(rest)));
  }
  // The gradient of the Lagrangian, and the size of c + Qx beside it.
  std::vector<double> g(nk), size(nk);
  for (int32_t j = 0; j < nk; ++j) {
    g[j] = lp.c[j];
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e) g[j] -= sol.y[lp.rowIdx[e]] * lp.val[e];
  }
  std::vector<double> qx(nk, 0.0);
  auto add_form = [&sol](const std::vector<int32_t>& ti, const std::vector<int32_t>& tj,
                         const std::vector<double>& tv, size_t k, double w, std::vector<double>& out) {
    out[ti[k]] += w * tv[k] * sol.xx[tj[k]];
    if (ti[k] != tj[k]) out[tj[k]] += w * tv[k] * sol.xx[ti[k]];
  };
  for (size_t k = 0; k < q.objV.size(); ++k) add_form(q.objI, q.objJ, q.objV, k, 1.0, qx);
  for (size_t k = 0; k < q.conV.size(); ++k)
    add_form(q.conI, q.conJ, q.conV, k, -sol.y[q.conK[k]], g);
  double scale = 1.0;
  for (int32_t j = 0; j < nk; ++j) {
    g[j] += qx[j] - sol.slx[j] + sol.sux[j] - sol.snx[j];
    size[j] = std::fabs(lp.c[j] + qx[j]);
    scale = std::max(scale, size[j]);
  }
  for (int32_t j = 0; j < nk; ++j) pq.dual = std::max(pq.dual, std::fabs(g[j]) / scale);
  pq.gap = std::fabs(sol.pobj - sol.dobj) / std::max(1.0, std::fabs(sol.pobj));
  return pq;
}

bool point_passes(const PointQuality& pq) {
  return pq.primal <= kCheckPrimal && pq.dual <= kCheckDual && pq.gap <= kCheckGap;
}

// The point in the task's terms: values, activities, duals, cone duals,
// objectives and violations.
void recover(const KitTask& t, const ConicBuild& cb, const ConicProblem& p,
             const ConicPoint& pt, bool ray, KitSolution* sol) {
  const KitLp& lp = t.lp;
  const KitQuadratic& q = t.quad;
  const int32_t mk = lp.numRows, nk = lp.numCols;
  sol->resize(mk, nk);
  sol->snx.assign(nk, 0.0);
  const double div = ray ? 1.0 : pt.tau;
  const double sg = cb.objSign;
  auto zv = [&](int32_t k) { return k >= 0 ? sg * pt.z[k] / div : 0.0; };
  // An equation's dual in the method's terms is the negated multiplier;
  // split by its sign into the lower and upper duals.
  auto split = [&](int32_t k, double* lo, double* up) {
    const double d = -pt.y[k] / div;
    *lo = sg * std::max(d, 0.0);
    *up = sg * std::max(-d, 0.0);
  };
  for (int32_t j = 0; j < nk; ++j) {
    sol->xx[j] = pt.x[j] / div;
    sol->slx[j] = zv(cb.colLo[j]);
    sol->sux[j] = zv(cb.colUp[j]);
    if (cb.colEq[j] >= 0) split(cb.colEq[j], &sol->slx[j], &sol->sux[j]);
  }
  for (int32_t i = 0; i < mk; ++i) {
    if (cb.rowEq[i] >= 0) {
      split(cb.rowEq[i], &sol->slc[i], &sol->suc[i]);
    } else {
      sol->slc[i] = zv(cb.rowLo[i]);
      sol->suc[i] = zv(cb.rowUp[i]);
    }
    sol->y[i] = sol->slc[i] - sol->suc[i];
  }
  int32_t at = p.orthant;
  std::vector<int32_t> blockAt;
  for (int32_t k : p.cones) {
    blockAt.push_back(at);
    at += k;
  }
  for (size_t k = 0; k < q.coneType.size(); ++k) {
    const int32_t o = blockAt[cb.taskCone[k]];
    const int64_t b = q.coneBegin[k], e = q.coneBegin[k + 1];
    int64_t first = b;
    int32_t r = o;
    if (q.coneType[k] == KIT_CT_RQUAD) {
      const double z0 = sg * pt.z[o] / div, z1 = sg * pt.z[o + 1] / div;
      sol->snx[q.coneMembers[b]] += kHalfRoot * (z0 + z1);
      sol->snx[q.coneMembers[b + 1]] += kHalfRoot * (z0 - z1);
      first = b + 2;
      r = o + 2;
    }
    for (int64_t m = first; m < e; ++m) sol->snx[q.coneMembers[m]] += sg * pt.z[r++] / div;
  }
  // Activities and objective with the quadratic parts (a certificate keeps
  // the linear parts only).
  for (int32_t j = 0; j < nk; ++j)
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e)
      sol->xc[lp.rowIdx[e]] += lp.val[e] * sol->xx[j];
  double pobj = ray ? 0.0 : lp.cfix;
  for (int32_t j = 0; j < nk; ++j) pobj += lp.c[j] * sol->xx[j];
  if (!ray) {
    for (size_t k = 0; k < q.conV.size(); ++k)
      sol->xc[q.conK[k]] += form_value(q.conI, q.conJ, q.conV, k, sol->xx);
    for (size_t k = 0; k < q.objV.size(); ++k)
      pobj += form_value(q.objI, q.objJ, q.objV, k, sol->xx);
  }
  sol->pobj = pobj;
  if (ray) {
    double dobj = 0.0;
    for (int32_t i = 0; i < p.a.rows; ++i) dobj -= p.b[i] * pt.y[i];
    for (int32_t k = 0; k < p.g.rows; ++k) dobj -= p.h[k] * pt.z[k];
    sol->dobj = sg * dobj;
  } else {
    sol->dobj = dual_objective(t, *sol);
  }
  // Violations of the bounds, rows and cones.
  double pfeas = 0.0;
  auto viol = [&pfeas](int32_t key, double lo, double up, double v) {
    if ((key == KIT_BK_LO || key == KIT_BK_RA || key == KIT_BK_FX) && finite_bound(lo))
      pfeas = std::max(pfeas, lo - v);
    if ((key == KIT_BK_UP || key == KIT_BK_RA) && finite_bound(up)) pfeas = std::max(pfeas, v - up);
    if (key == KIT_BK_FX) pfeas = std::max(pfeas, v - lo);
  };
  for (int32_t j = 0; j < nk; ++j) viol(lp.colKey[j], lp.colLo[j], lp.colUp[j], sol->xx[j]);
  for (int32_t i = 0; i < mk; ++i) viol(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], sol->xc[i]);
  for (size_t k = 0; k < q.coneType.size(); ++k) {
    const int64_t b = q.coneBegin[k], e = q.coneBegin[k + 1];
    const bool rot = q.coneType[k] == KIT_CT_RQUAD;
    double rest = 0.0;
    for (int64_t m = b + (rot ? 2 : 1); m < e; ++m)
      rest += sol->xx[q.coneMembers[m]] * sol->xx[q.coneMembers[m]];
    const double x0 = sol->xx[q.coneMembers[b]];
    if (rot) {
      const double x1 = sol->xx[q.coneMembers[b + 1]];
      pfeas = std::max({pfeas, -x0, -x1, std::sqrt(rest) - std::sqrt(std::max(2.0 * x0 * x1, 0.0))});
    } else {
      pfeas = std::max(pfeas, std::sqrt(rest) - x0);
    }
  }
  sol->pfeas = ray ? 0.0 : pfeas;
  sol->defined = true;
}

bool column_ok(const KitTask* t, int j) { return j >= 0 && j < t->lp.numCols; }

}  // namespace

int MSK_putmaxnumcone(KitTask* task, int maxnumcone) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_putmaxnumcone", &r)) return r;
  if (maxnumcone < 0) return MSK_RES_ERR_DATA;
  try {
    task->quad.coneType.reserve(static_cast<size_t>(maxnumcone));
  } catch (const std::bad_alloc&) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

int MSK_putmaxnumqnz(KitTask* task, int maxnumqnz) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_putmaxnumqnz", &r)) return r;
  if (maxnumqnz < 0) return MSK_RES_ERR_DATA;
  return MSK_RES_OK;
}

int MSK_appendcone(KitTask* task, int conetype, double /*conepar*/, int nummem,
                   const int* submem) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_appendcone", &r)) return r;
  if (conetype != KIT_CT_QUAD && conetype != KIT_CT_RQUAD) return MSK_RES_ERR_DATA;
  if (nummem < (conetype == KIT_CT_RQUAD ? 2 : 1)) return MSK_RES_ERR_DATA;
  if (submem == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  for (int k = 0; k < nummem; ++k)
    if (!column_ok(task, submem[k])) return MSK_RES_ERR_INDEX;
  try {
    KitQuadratic& q = task->quad;
    q.coneMembers.insert(q.coneMembers.end(), submem, submem + nummem);
    q.coneBegin.push_back(static_cast<int64_t>(q.coneMembers.size()));
    q.coneType.push_back(conetype);
  } catch (const std::bad_alloc&) {
    return MSK_RES_ERR_SPACE;
  }
  task->sol[0] = KitSolution();
  task->sol[1] = KitSolution();
  return MSK_RES_OK;
}

int MSK_putqobj(KitTask* task, int numqonz, const int* qosubi, const int* qosubj,
                const double* qoval) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_putqobj", &r)) return r;
  if (numqonz < 0) return MSK_RES_ERR_DATA;
  if (numqonz > 0 && (qosubi == nullptr || qosubj == nullptr || qoval == nullptr))
    return MSK_RES_ERR_NULL_ARGUMENT;
  for (int k = 0; k < numqonz; ++k) {
    if (!column_ok(task, qosubi[k]) || !column_ok(task, qosubj[k])) return MSK_RES_ERR_INDEX;
    if (!std::isfinite(qoval[k])) return MSK_RES_ERR_DATA;
  }
  try {
    KitQuadratic& q = task->quad;
    q.objI.assign(qosubi, qosubi + numqonz);
    q.objJ.assign(qosubj, qosubj + numqonz);
    q.objV.assign(qoval, qoval + numqonz);
  } catch (const std::bad_alloc&) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

int MSK_putqcon(KitTask* task, int numqcnz, const int* qcsubk, const int* qcsubi,
                const int* qcsubj, const double* qcval) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_putqcon", &r)) return r;
  if (numqcnz < 0) return MSK_RES_ERR_DATA;
  if (numqcnz > 0 &&
      (qcsubk == nullptr || qcsubi == nullptr || qcsubj == nullptr || qcval == nullptr))
    return MSK_RES_ERR_NULL_ARGUMENT;
  for (int k = 0; k < numqcnz; ++k) {
    if (qcsubk[k] < 0 || qcsubk[k] >= task->lp.numRows) return MSK_RES_ERR_INDEX;
    if (!column_ok(task, qcsubi[k]) || !column_ok(task, qcsubj[k])) return MSK_RES_ERR_INDEX;
    if (!std::isfinite(qcval[k])) return MSK_RES_ERR_DATA;
  }
  try {
    KitQuadratic& q = task->quad;
    q.conK.assign(qcsubk, qcsubk + numqcnz);
    q.conI.assign(qcsubi, qcsubi + numqcnz);
    q.conJ.assign(qcsubj, qcsubj + numqcnz);
    q.conV.assign(qcval, qcval + numqcnz);
  } catch (const std::bad_alloc&) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

int msk_optimize_conic(KitTask* t) {
  using Clock = std::chrono::steady_clock;
  const KitLp& lp = t->lp;
  const bool logIpm = t->params.logIntpnt > 0;
  ConicBuild cb;
  const int rc = build(*t, &cb);
  if (rc != MSK_RES_OK) return rc;
  const ConicProblem prob = problem_of(cb);
  char line[200];
  if (logIpm) {
    int32_t coneRows = 0;
    for (int32_t k : prob.cones) coneRows += k;
    std::snprintf(line, sizeof line,
                  "Conic interior-point optimizer: %d rows, %d columns, %d cones (%d members)\n",
                  static_cast<int>(lp.numRows), static_cast<int>(lp.numCols),
                  static_cast<int>(prob.cones.size()), static_cast<int>(coneRows));
    msk_task_write(t, 1, line);
  }
  const Clock::time_point t0 = Clock::now();
  Clock::time_point lastCall = t0;
  bool called = false;
  IpmControl ctl;
  ctl.tolRelGap = t->params.tolRelGap;
  ctl.tolPfeas = t->params.tolPfeas;
  ctl.tolDfeas = t->params.tolDfeas;
  ctl.maxIter = t->params.maxIterations;
  ctl.progress = [&](const IpmProgress& p) {
    KitInfo& i = t->info;
    i.intpntIter = p.iter;
    i.intpntPrimalObj = p.pobj;
    i.intpntDualObj = p.dobj;
    i.intpntPrimalFeas = p.pfeas;
    i.intpntDualFeas = p.dfeas;
    if (t->callback == nullptr) return false;
    if (called && t->params.callbackFreq > 0.0 &&
        std::chrono::duration<double>(Clock::now() - lastCall).count() < t->params.callbackFreq)
      return false;
    called = true;
    lastCall = Clock::now();
    return t->callback(t, t->callbackHandle, MSK_CALLBACK_INTPNT) != 0;
  };
  if (logIpm) ctl.log = [t](const char* text) { msk_task_write(t, 1, text); };
  // A point within the method's tolerances must also pass the check in the
  // task's data; one that does not makes the method go on with tighter
  // tolerances, and one that still fails at the end is not called optimal.
  KitSolution checked;
  auto check = [&](const ConicPoint& pt) {
    recover(*t, cb, prob, pt, false, &checked);
    const PointQuality pq = point_quality(*t, checked);
    if (logIpm) {
      std::snprintf(line, sizeof line, "Point check: primal %.2e, dual %.2e, gap %.2e\n",
                    pq.primal, pq.dual, pq.gap);
      msk_task_write(t, 1, line);
    }
    return point_passes(pq);
  };
  const ConicOutcome out = ipm_conic_solve(prob, ctl, cb.objSign, lp.cfix, check);
  const bool passed = (out.status == IpmStatus::Optimal || out.status == IpmStatus::NearOptimal) &&
                      check(out.point);
  KitInfo& info = t->info;
  info.intpntIter = out.last.iter;
  info.factorNonzeros = static_cast<double>(out.factorNonzeros);
  info.intpntTime = std::chrono::duration<double>(Clock::now() - t0).count();
  if (out.status == IpmStatus::NoMemory) return MSK_RES_ERR_SPACE;
  if (out.status == IpmStatus::Failed) {
    if (t->exitFunc != nullptr)
      t->exitFunc(t->exitHandle, __FILE__, __LINE__, "conic interior-point method failed");
    return MSK_RES_ERR_INTERNAL;
  }
  const bool ray = out.status == IpmStatus::PrimalInfeasible ||
                   out.status == IpmStatus::DualInfeasible;
  KitSolution& itr = t->sol[KIT_SOL_ITR];
  recover(*t, cb, prob, out.point, ray, &itr);
  itr.dfeas = out.last.dfeas;
  int32_t prosta = KIT_PROSTA_UNKNOWN, solsta = KIT_SOLSTA_UNKNOWN;
  switch (out.status) {
    case IpmStatus::Optimal:
      if (passed) {
        prosta = KIT_PROSTA_PRIM_AND_DUAL_FEAS;
        solsta = KIT_SOLSTA_OPTIMAL;
      }
      break;
    case IpmStatus::NearOptimal:
      if (passed) {
        prosta = KIT_PROSTA_PRIM_AND_DUAL_FEAS;
        solsta = KIT_SOLSTA_NEAR_OPTIMAL;
      }
      break;
    case IpmStatus::PrimalInfeasible:
      prosta = KIT_PROSTA_PRIM_INFEAS;
      solsta = KIT_SOLSTA_PRIM_INFEAS_CER;
      break;
    case IpmStatus::DualInfeasible:
      prosta = KIT_PROSTA_DUAL_INFEAS;
      solsta = KIT_SOLSTA_DUAL_INFEAS_CER;
      break;
    default:
      break;
  }
  itr.prosta = prosta;
  itr.solsta = solsta;
  // Without basis identification the basic solution repeats the interior one.
  t->sol[KIT_SOL_BAS] = itr;
  if (!ray) {
    info.intpntPrimalObj = itr.pobj;
    info.intpntDualObj = itr.dobj;
    info.intpntPrimalFeas = itr.pfeas;
    info.intpntDualFeas = itr.dfeas;
  }
  if (logIpm) {
    std::snprintf(line, sizeof line,
                  "Conic interior-point optimizer: %d iterations, factor nonzeros %.0f, "
                  "solution status %d\n",
                  static_cast<int>(info.intpntIter), info.factorNonzeros, static_cast<int>(solsta));
    msk_task_write(t, 1, line);
  }
  if (out.status == IpmStatus::Stopped) return MSK_RES_TRM_USER_CALLBACK;
  if (out.status == IpmStatus::IterationLimit) return MSK_RES_TRM_MAX_ITERATIONS;
  if (out.status == IpmStatus::Stalled) return MSK_RES_TRM_STALL;
  return MSK_RES_OK;
}
