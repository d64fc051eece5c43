// The interior-point form of a kit LP, its scaling, and the way back.
#include "clib/dazor/ipm_form.h"

#include "clib/dazor/ipm_elim.h"
#include "clib/dazor/ipm_luelim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Passes of geometric-mean scaling over rows and columns.
constexpr int kScalePasses = 6;

// The effective bounds that a key gives.
void key_bounds(int32_t key, double lo, double up, double* l, double* u) {
  switch (key) {
    case KIT_BK_LO: *l = lo; *u = IPM_INFINITY; break;
    case KIT_BK_UP: *l = -IPM_INFINITY; *u = up; break;
    case KIT_BK_FX: *l = lo; *u = lo; break;
    case KIT_BK_RA: *l = lo; *u = up; break;
    default: *l = -IPM_INFINITY; *u = IPM_INFINITY; break;
  }
}

double power_of_two(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) return 1.0;
  return std::ldexp(1.0, static_cast<int>(std::lround(std::log2(v))));
}

// Sets the transformation of an internal column with bounds [l, u]: its type,
// the shift and sign of the kit value, and its internal upper bound.
void column_transform(double l, double u, int32_t* type, double* shift, double* sign,
                      double* upper) {
  *upper = 0.0;
  if (l > -IPM_INFINITY && u < IPM_INFINITY) {
    *type = IPM_VAR_BOXED;
    *shift = l;
    *sign = 1.0;
    *upper = u - l;
  } else if (l > -IPM_INFINITY) {
    *type = IPM_VAR_LOWER;
    *shift = l;
    *sign = 1.0;
  } else if (u < IPM_INFINITY) {
    *type = IPM_VAR_LOWER;
    *shift = u;
    *sign = -1.0;
  } else {
    *type = IPM_VAR_FREE;
    *shift = 0.0;
    *sign = 1.0;
  }
}

// An equation is dependent when its remainder after the earlier ones has no
// entry above this share of its largest one, and consistent when what is
// left of its right-hand side is within kConsistent of it.
constexpr double kDependentShare = 1e-9;
constexpr double kConsistent = 1e-9;
// The search gives up when the eliminated forms grow beyond this many
// entries per matrix entry (and a floor).
constexpr int64_t kFillPerEntry = 10;
constexpr int64_t kFillFloor = 1000000;
// The elimination hands the search to the test over the LU factor once it
// has applied this many entries of its eliminated forms per entry of the
// equations.
constexpr int64_t kHandOver = 200;

// Whether each of the `count` equations (entries of equation k at
// begin[k]..begin[k+1], columns below n, the right-hand side last) has a
// column that no earlier equation has, with an entry of at least
// kNewColumnShare of its largest. No earlier pivot reaches such a column,
// so the equation's remainder keeps that entry whole and it joins under
// either test; when every equation has one, none is dependent and the
// tests need not run. An equation that names a column twice is left to
// the tests.
constexpr double kNewColumnShare = 2.0 * kDependentShare;

bool every_equation_has_a_new_column(int32_t n, size_t count, const std::vector<int64_t>& begin,
                                     const std::vector<int32_t>& coords,
                                     const std::vector<double>& vals) {
  std::vector<size_t> lastIn(n, SIZE_MAX);  // the last equation naming each column
  for (size_t k = 0; k < count; ++k) {
    double biggest = 0.0;
    for (int64_t e = begin[k]; e < begin[k + 1]; ++e)
      if (coords[e] < n) biggest = std::max(biggest, std::fabs(vals[e]));
    bool found = false;
    for (int64_t e = begin[k]; e < begin[k + 1]; ++e) {
      const int32_t c = coords[e];
      if (c >= n) continue;
      if (lastIn[c] == k) return false;
      if (lastIn[c] == SIZE_MAX && vals[e] != 0.0 &&
          std::fabs(vals[e]) >= kNewColumnShare * biggest)
        found = true;
      lastIn[c] = k;
    }
    if (!found) return false;
  }
  return true;
}

// Drops the equations (rows without a slack column) that are consistent
// combinations of earlier ones: they leave the normal equations singular.
// An inconsistent one stays, and the method finds the problem infeasible.
void drop_dependent_rows(IpmForm* f) {
  const int32_t m = f->m;
  const int32_t n = f->n;
  std::vector<char> equation(m, 1);
  for (int32_t i = 0; i < static_cast<int32_t>(f->slackOf.size()); ++i)
    if (f->slackOf[i] >= 0) equation[f->rowOf[i]] = 0;
  std::vector<std::vector<std::pair<int32_t, double>>> rows(m);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t e = f->colBegin[j]; e < f->colBegin[j + 1]; ++e)
      if (equation[f->rowIdx[e]]) rows[f->rowIdx[e]].emplace_back(j, f->val[e]);
  // The equations as vectors over the columns, the right-hand side last.
  std::vector<int32_t> eqRow;
  std::vector<int64_t> begin{0};
  std::vector<int32_t> coords;
  std::vector<double> vals;
  for (int32_t r = 0; r < m; ++r) {
    if (!equation[r]) continue;
    eqRow.push_back(r);
    for (const auto& [j, v] : rows[r]) {
      coords.push_back(j);
      vals.push_back(v);
    }
    coords.push_back(n);
    vals.push_back(f->b[r]);
    begin.push_back(static_cast<int64_t>(coords.size()));
  }
  if (every_equation_has_a_new_column(n, eqRow.size(), begin, coords, vals)) return;
  const int64_t cap = kFillPerEntry * static_cast<int64_t>(f->val.size()) + kFillFloor;
  std::vector<char> drop(m, 0);
  // Each equation in order until the work passes the cap: 1 when done, 0
  // when `hand_over` said so first, -1 when the test failed. `offer`
  // answers 1 (it joins), 0 (it does not) or -1.
  auto search = [&](auto& elim, auto offer, auto hand_over) {
    std::fill(drop.begin(), drop.end(), 0);
    for (size_t k = 0; k < eqRow.size(); ++k) {
      if (elim.entries() > cap) break;
      if (hand_over()) return 0;
      const int rc = offer(k);
      if (rc < 0) return -1;
      const int32_t r = eqRow[k];
      if (rc == 0 &&
          std::fabs(elim.remainder(n)) <= kConsistent * std::max(1.0, std::fabs(f->b[r])))
        drop[r] = 1;
    }
    return 1;
  };
  auto by_elimination = [&](int64_t handOverAt) {
    IpmElimination elim(n + 1, n, kDependentShare);
    std::vector<int32_t> c;
    std::vector<double> v;
    return search(
        elim,
        [&](size_t k) {
          c.assign(coords.begin() + begin[k], coords.begin() + begin[k + 1]);
          v.assign(vals.begin() + begin[k], vals.begin() + begin[k + 1]);
          return elim.offer(c, v) ? 1 : 0;
        },
        [&] { return elim.applied() > handOverAt; });
  };
  // The elimination is the cheaper test while each offer walks through few
  // eliminated forms; once it has applied kHandOver entries per entry of the
  // equations, the test over the LU factor starts again from the first
  // equation (the elimination once more, to the end, where the factor
  // cannot be had).
  constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
  if (by_elimination(kHandOver * static_cast<int64_t>(coords.size())) == 0) {
    IpmLuElimination byLu(n + 1, n, kDependentShare, static_cast<int32_t>(eqRow.size()),
                          begin.data(), coords.data(), vals.data());
    if (search(byLu, [&](size_t k) { return byLu.offer(static_cast<int32_t>(k)); },
               [] { return false; }) < 0)
      by_elimination(kNoLimit);
  }
  if (std::find(drop.begin(), drop.end(), 1) == drop.end()) return;
  std::vector<int32_t> newRow(m, -1);
  int32_t kept = 0;
  for (int32_t r = 0; r < m; ++r)
    if (!drop[r]) {
      newRow[r] = kept;
      f->b[kept] = f->b[r];
      ++kept;
    }
  f->b.resize(kept);
  int64_t pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t begin = f->colBegin[j];
    f->colBegin[j] = pos;
    for (int64_t e = begin; e < f->colBegin[j + 1]; ++e) {
      const int32_t r = newRow[f->rowIdx[e]];
      if (r < 0) continue;
      f->rowIdx[pos] = r;
      f->val[pos] = f->val[e];
      ++pos;
    }
  }
  f->colBegin[n] = pos;
  f->rowIdx.resize(pos);
  f->val.resize(pos);
  for (int32_t& r : f->rowOf)
    if (r >= 0) r = newRow[r];
  f->m = kept;
}

void scale_form(IpmForm* f) {
  const int32_t m = f->m;
  const int32_t n = f->n;
  f->rowScale.assign(m, 1.0);
  f->colScale.assign(n, 1.0);
  std::vector<double> rmin(m), rmax(m);
  for (int pass = 0; pass < kScalePasses; ++pass) {
    std::fill(rmin.begin(), rmin.end(), IPM_INFINITY);
    std::fill(rmax.begin(), rmax.end(), 0.0);
    for (int32_t j = 0; j < n; ++j) {
      for (int64_t k = f->colBegin[j]; k < f->colBegin[j + 1]; ++k) {
        const double a = std::fabs(f->val[k]) * f->colScale[j];
        if (a == 0.0) continue;
        const int32_t i = f->rowIdx[k];
        rmin[i] = std::min(rmin[i], a);
        rmax[i] = std::max(rmax[i], a);
      }
    }
    for (int32_t i = 0; i < m; ++i)
      if (rmax[i] > 0.0) f->rowScale[i] = 1.0 / std::sqrt(rmin[i] * rmax[i]);
    for (int32_t j = 0; j < n; ++j) {
      double cmin = IPM_INFINITY, cmax = 0.0;
      for (int64_t k = f->colBegin[j]; k < f->colBegin[j + 1]; ++k) {
        const double a = std::fabs(f->val[k]) * f->rowScale[f->rowIdx[k]];
        if (a == 0.0) continue;
        cmin = std::min(cmin, a);
        cmax = std::max(cmax, a);
      }
      if (cmax > 0.0) f->colScale[j] = 1.0 / std::sqrt(cmin * cmax);
    }
  }
  for (double& r : f->rowScale) r = power_of_two(r);
  for (double& s : f->colScale) s = power_of_two(s);
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t k = f->colBegin[j]; k < f->colBegin[j + 1]; ++k)
      f->val[k] *= f->rowScale[f->rowIdx[k]] * f->colScale[j];
    f->c[j] *= f->colScale[j];
    f->u[j] /= f->colScale[j];
  }
  for (int32_t i = 0; i < m; ++i) f->b[i] *= f->rowScale[i];
}

}  // namespace

void KitSolution::resize(int32_t m, int32_t n) {
  skc.assign(m, KIT_SK_UNK);
  skx.assign(n, KIT_SK_UNK);
  xc.assign(m, 0.0);
  xx.assign(n, 0.0);
  y.assign(m, 0.0);
  slc.assign(m, 0.0);
  suc.assign(m, 0.0);
  slx.assign(n, 0.0);
  sux.assign(n, 0.0);
}

bool ipm_form_build(const KitLp& lp, IpmForm* f) {
  const int32_t mk = lp.numRows;
  const int32_t nk = lp.numCols;
  f->objSign = lp.sense == 1 ? -1.0 : 1.0;
  f->objConst = f->objSign * lp.cfix;
  f->rowOf.assign(mk, -1);
  f->slackOf.assign(mk, -1);
  f->slackShift.assign(mk, 0.0);
  f->slackSign.assign(mk, 1.0);
  f->colOf.assign(nk, -1);
  f->colShift.assign(nk, 0.0);
  f->colSign.assign(nk, 1.0);

  // Rows that constrain anything.
  int32_t m = 0;
  std::vector<double> rl(mk), ru(mk);
  for (int32_t i = 0; i < mk; ++i) {
    key_bounds(lp.rowKey[i], lp.rowLo[i], lp.rowUp[i], &rl[i], &ru[i]);
    if (std::isnan(rl[i]) || std::isnan(ru[i]) || rl[i] > ru[i]) return false;
    if (lp.rowKey[i] != KIT_BK_FR) f->rowOf[i] = m++;
  }
  f->m = m;
  f->b.assign(m, 0.0);
  for (int32_t i = 0; i < mk; ++i)
    if (f->rowOf[i] >= 0 && lp.rowKey[i] == KIT_BK_FX) f->b[f->rowOf[i]] = rl[i];

  f->colBegin.assign(1, 0);
  f->rowIdx.clear();
  f->val.clear();
  f->c.clear();
  f->u.clear();
  f->type.clear();
  for (int32_t j = 0; j < nk; ++j) {
    double l, u;
    key_bounds(lp.colKey[j], lp.colLo[j], lp.colUp[j], &l, &u);
    if (std::isnan(l) || std::isnan(u) || l > u) return false;
    const double cj = f->objSign * lp.c[j];
    if (l == u) {
      // Fixed: its value moves to the right-hand side and the objective.
      f->colShift[j] = l;
      f->objConst += cj * l;
      for (int64_t k = lp.colBegin[j]; k < lp.colBegin[j + 1]; ++k) {
        const int32_t r = f->rowOf[lp.rowIdx[k]];
        if (r >= 0) f->b[r] -= lp.val[k] * l;
      }
      continue;
    }
    int32_t type;
    double shift, sign, upper;
    column_transform(l, u, &type, &shift, &sign, &upper);
    f->colOf[j] = static_cast<int32_t>(f->c.size());
    f->colShift[j] = shift;
    f->colSign[j] = sign;
    f->objConst += cj * shift;
    for (int64_t k = lp.colBegin[j]; k < lp.colBegin[j + 1]; ++k) {
      const int32_t r = f->rowOf[lp.rowIdx[k]];
      if (r < 0 || lp.val[k] == 0.0) continue;
      f->b[r] -= lp.val[k] * shift;
      f->rowIdx.push_back(r);
      f->val.push_back(sign * lp.val[k]);
    }
    f->colBegin.push_back(static_cast<int64_t>(f->rowIdx.size()));
    f->c.push_back(sign * cj);
    f->u.push_back(upper);
    f->type.push_back(type);
  }
  // Slack columns −e_i of the rows with a range of activities.
  for (int32_t i = 0; i < mk; ++i) {
    const int32_t r = f->rowOf[i];
    if (r < 0 || lp.rowKey[i] == KIT_BK_FX) continue;
    if (rl[i] == ru[i]) {
      f->b[r] += rl[i];  // an equal pair of bounds is a fixed row
      continue;
    }
    int32_t type;
    double shift, sign, upper;
    column_transform(rl[i], ru[i], &type, &shift, &sign, &upper);
    f->slackOf[i] = static_cast<int32_t>(f->c.size());
    f->slackShift[i] = shift;
    f->slackSign[i] = sign;
    f->b[r] += shift;
    f->rowIdx.push_back(r);
    f->val.push_back(-sign);
    f->colBegin.push_back(static_cast<int64_t>(f->rowIdx.size()));
    f->c.push_back(0.0);
    f->u.push_back(upper);
    f->type.push_back(type);
  }
  f->n = static_cast<int32_t>(f->c.size());
  drop_dependent_rows(f);
  scale_form(f);
  return true;
}

void ipm_form_recover(const KitLp& lp, const IpmForm& f, const IpmPoint& pt, bool ray,
                      KitSolution* sol) {
  const int32_t mk = lp.numRows;
  const int32_t nk = lp.numCols;
  sol->resize(mk, nk);
  const double div = ray ? 1.0 : pt.tau;
  const double sg = f.objSign;
  auto xval = [&](int32_t k) { return f.colScale[k] * pt.x[k] / div; };
  auto zval = [&](int32_t k) { return pt.z[k] / f.colScale[k] / div; };
  auto wval = [&](int32_t k) { return pt.w[k] / f.colScale[k] / div; };
  std::vector<double> y(mk, 0.0);
  for (int32_t i = 0; i < mk; ++i)
    if (f.rowOf[i] >= 0) y[i] = f.rowScale[f.rowOf[i]] * pt.y[f.rowOf[i]] / div;

  for (int32_t j = 0; j < nk; ++j) {
    const int32_t k = f.colOf[j];
    if (k < 0) {
      sol->xx[j] = ray ? 0.0 : f.colShift[j];
      // Reduced cost c − Aᵀy, split by its sign.
      double d = ray ? 0.0 : sg * lp.c[j];
      for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e) d -= lp.val[e] * y[lp.rowIdx[e]];
      sol->slx[j] = sg * std::max(d, 0.0);
      sol->sux[j] = sg * std::max(-d, 0.0);
      continue;
    }
    sol->xx[j] = (ray ? 0.0 : f.colShift[j]) + f.colSign[j] * xval(k);
    if (f.type[k] == IPM_VAR_FREE) continue;
    if (f.colSign[j] > 0.0) {
      sol->slx[j] = sg * zval(k);
      if (f.type[k] == IPM_VAR_BOXED) sol->sux[j] = sg * wval(k);
    } else {
      sol->sux[j] = sg * zval(k);
    }
  }
  for (int32_t i = 0; i < mk; ++i) {
    sol->y[i] = sg * y[i];
    const int32_t k = f.slackOf[i];
    if (k < 0) {
      sol->slc[i] = sg * std::max(y[i], 0.0);
      sol->suc[i] = sg * std::max(-y[i], 0.0);
      continue;
    }
    if (f.type[k] == IPM_VAR_FREE) continue;
    if (f.slackSign[i] > 0.0) {
      sol->slc[i] = sg * zval(k);
      if (f.type[k] == IPM_VAR_BOXED) sol->suc[i] = sg * wval(k);
    } else {
      sol->suc[i] = sg * zval(k);
    }
  }
  for (int32_t j = 0; j < nk; ++j)
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e)
      sol->xc[lp.rowIdx[e]] += lp.val[e] * sol->xx[j];
  sol->defined = true;
}

void ipm_solution_measure(const KitLp& lp, KitSolution* sol) {
  const int32_t mk = lp.numRows;
  const int32_t nk = lp.numCols;
  const double sg = lp.sense == 1 ? -1.0 : 1.0;
  std::fill(sol->xc.begin(), sol->xc.end(), 0.0);
  double pobj = lp.cfix, dobj = lp.cfix, pfeas = 0.0, dfeas = 0.0;
  std::vector<double> aty(nk, 0.0);
  for (int32_t j = 0; j < nk; ++j) {
    pobj += lp.c[j] * sol->xx[j];
    for (int64_t e = lp.colBegin[j]; e < lp.colBegin[j + 1]; ++e) {
      sol->xc[lp.rowIdx[e]] += lp.val[e] * sol->xx[j];
      aty[j] += lp.val[e] * sol->y[lp.rowIdx[e]];
    }
  }
  // Dual objective and dual violations; a bound dual of the wrong sign, or
  // one on a bound that does not exist, counts as a violation.
  auto side = [&](double lo, double up, int32_t key, double sl, double su) {
    double l, u;
    key_bounds(key, lo, up, &l, &u);
    if (l > -IPM_INFINITY) dobj += sl * l; else dfeas = std::max(dfeas, std::fabs(sl));
    if (u < IPM_INFINITY) dobj -= su * u; else dfeas = std::max(dfeas, std::fabs(su));
    dfeas = std::max({dfeas, -sg * sl, -sg * su});
    return std::pair<double, double>(l, u);
  };
  for (int32_t j = 0; j < nk; ++j) {
    auto [l, u] = side(lp.colLo[j], lp.colUp[j], lp.colKey[j], sol->slx[j], sol->sux[j]);
    pfeas = std::max({pfeas, l - sol->xx[j], sol->xx[j] - u});
    dfeas = std::max(dfeas, std::fabs(lp.c[j] - aty[j] - sol->slx[j] + sol->sux[j]));
  }
  for (int32_t i = 0; i < mk; ++i) {
    auto [l, u] = side(lp.rowLo[i], lp.rowUp[i], lp.rowKey[i], sol->slc[i], sol->suc[i]);
    pfeas = std::max({pfeas, l - sol->xc[i], sol->xc[i] - u});
    dfeas = std::max(dfeas, std::fabs(sol->y[i] - sol->slc[i] + sol->suc[i]));
  }
  sol->pobj = pobj;
  sol->dobj = dobj;
  sol->pfeas = pfeas;
  sol->dfeas = dfeas;
}
