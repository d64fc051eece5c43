// The normal equations of the interior-point method when Θ spans more orders
// of magnitude than double precision holds: two rows that the columns with
// a huge Θ make nearly equal leave a pivot that rounding puts below zero;
// rows that only dense columns reach leave the sparse part near singular.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/dazor/ipm_normal.h"

#include <suitesparse/cholmod.h>

namespace {

// The rest of a form whose columns are in: zero costs and right-hand
// sides, every column with a lower bound only.
void finish_columns(IpmForm* f) {
  f->n = static_cast<int32_t>(f->colBegin.size()) - 1;
  f->b.assign(f->m, 0.0);
  f->c.assign(f->n, 0.0);
  f->u.assign(f->n, 0.0);
  f->type.assign(f->n, IPM_VAR_LOWER);
}

// Columns by rows: A = [[1, 1, 0, 1], [1, 1, 1, 0], [0, 0, 1, 1]], so that
// rows 0 and 1 share the two columns that carry Θ = 1e18 and differ only in
// columns of Θ = 1e-8.
IpmForm three_rows() {
  IpmForm f;
  f.m = 3;
  f.n = 4;
  f.colBegin = {0, 2, 4, 6, 8};
  f.rowIdx = {0, 1, 0, 1, 1, 2, 0, 2};
  f.val = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  finish_columns(&f);
  return f;
}

// (A Θ Aᵀ) v for the fixture, in long double so that the check sees what
// the factor lost.
std::vector<long double> times_m(const IpmForm& f, const std::vector<double>& theta,
                                 const std::vector<double>& v) {
  std::vector<long double> out(f.m, 0.0L);
  for (int32_t j = 0; j < f.n; ++j) {
    long double t = 0.0L;
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) t += f.val[e] * v[f.rowIdx[e]];
    t *= theta[j];
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) out[f.rowIdx[e]] += f.val[e] * t;
  }
  return out;
}

// The library's generator form, for a fixture that is the same everywhere.
struct Lcg {
  uint32_t state;
  double uniform() {
    state = state * 214013u + 2531011u;
    return static_cast<double>((state >> 16) & 0x7fff) / 32768.0;
  }
};

// The three rows above inside a system dense enough for the supernodal
// factor: 97 more rows, each column of the rest with 35 of them (fewer
// than a dense column has), Θ 1 on those columns.
IpmForm wide_rows(std::vector<double>* theta) {
  IpmForm f = three_rows();
  *theta = {1e18, 1e18, 1e-8, 1e-8};
  constexpr int32_t kRows = 100, kCols = 300, kPerCol = 35;
  f.m = kRows;
  Lcg r{17};
  for (int32_t j = 0; j < kCols; ++j) {
    std::vector<int32_t> rows;
    while (static_cast<int32_t>(rows.size()) < kPerCol) {
      const auto i = static_cast<int32_t>(3 + r.uniform() * (kRows - 3));
      if (std::find(rows.begin(), rows.end(), i) == rows.end()) rows.push_back(i);
    }
    for (int32_t i : rows) {
      f.rowIdx.push_back(i);
      f.val.push_back(r.uniform() - 0.5);
    }
    f.colBegin.push_back(static_cast<int64_t>(f.rowIdx.size()));
    theta->push_back(1.0);
  }
  finish_columns(&f);
  return f;
}

TEST(IpmNormal, FactorsWhenRoundingLeavesANegativePivot) {
  // Both factors: CHOLMOD's simplicial one of the three rows alone, and the
  // supernodal one of the formed product when they sit in a wider system.
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "supernodal" : "simplicial");
    std::vector<double> theta = {1e18, 1e18, 1e-8, 1e-8};
    const IpmForm f = wide ? wide_rows(&theta) : three_rows();
    IpmNormal normal;
    ASSERT_EQ(normal.setup(f), IPM_NORMAL_OK);
    EXPECT_EQ(normal.supernodal(), wide);
    // No absolute regularisation up to 1e-2 makes this factor positive
    // definite; it must still be made, and its solves must hold.
    ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
    // A right-hand side in the range of M: M v* for v* = (1, -1, 2, ...).
    std::vector<double> want(f.m);
    for (int32_t i = 0; i < f.m; ++i) want[i] = i < 3 ? std::vector<double>{1.0, -1.0, 2.0}[i] : std::cos(i);
    const std::vector<long double> mv = times_m(f, theta, want);
    std::vector<double> r(mv.begin(), mv.end());
    std::vector<double> v;
    normal.solve(r, v);
    ASSERT_EQ(v.size(), static_cast<size_t>(f.m));
    for (double x : v) EXPECT_TRUE(std::isfinite(x));
    // The direction that rows 0 and 1 tell apart only through the small
    // columns is beyond double precision and the regularisation takes it;
    // the others hold: every further row, and rows 0 and 1 together.
    const std::vector<long double> got = times_m(f, theta, v);
    double scale = 0.0;
    for (double t : r) scale = std::max(scale, std::fabs(t));
    for (int32_t i = 2; i < f.m; ++i)
      EXPECT_NEAR(static_cast<double>(got[i]), r[i], 1e-9 * scale) << "row " << i;
    EXPECT_NEAR(static_cast<double>(got[0] + got[1]), r[0] + r[1], 1e-9 * scale);
    // Later factors of the same task go on working, with a milder spread too.
    std::vector<double> mild(f.n);
    for (int32_t j = 0; j < f.n; ++j) mild[j] = 1.0 + (j % 4);
    ASSERT_EQ(normal.factor(mild), IPM_NORMAL_OK);
    std::vector<double> rhs(f.m);
    for (int32_t i = 0; i < f.m; ++i) rhs[i] = 1.0 + i;
    normal.solve(rhs, v);
    const std::vector<long double> back = times_m(f, mild, v);
    for (int32_t i = 0; i < f.m; ++i)
      EXPECT_NEAR(static_cast<double>(back[i]), rhs[i], 1e-9 * f.m) << "row " << i;
  }
}

// Rows that only the dense columns reach: 57 rows with a short column of
// their own each, and three more rows in the dense columns alone (each dense
// column has every row), Θ 1, 1e6 and 1e12 on those. Without the dense
// columns the sparse part has only the regularisation in those three rows,
// and the small dense system that brings them back cancels away the digits
// of the solve (a relative residual of 5e-5 where it stays in that system).
IpmForm rows_reached_by_dense_columns(std::vector<double>* theta) {
  constexpr int32_t kRows = 60, kOwn = 57, kDense = 3;
  IpmForm f;
  f.m = kRows;
  f.colBegin = {0};
  Lcg r{5};
  for (int32_t i = 0; i < kOwn; ++i) {
    f.rowIdx.push_back(i);
    f.val.push_back(1.0);
    f.colBegin.push_back(static_cast<int64_t>(f.rowIdx.size()));
    theta->push_back(1.0 + r.uniform());
  }
  for (int32_t d = 0; d < kDense; ++d) {
    for (int32_t i = 0; i < kRows; ++i) {
      f.rowIdx.push_back(i);
      f.val.push_back(r.uniform() - 0.5);
    }
    f.colBegin.push_back(static_cast<int64_t>(f.rowIdx.size()));
    theta->push_back(std::pow(10.0, 6.0 * d));
  }
  finish_columns(&f);
  return f;
}

TEST(IpmNormal, DenseColumnsJoinTheFactorWhenTheirSystemLosesTheSolve) {
  std::vector<double> theta;
  const IpmForm f = rows_reached_by_dense_columns(&theta);
  IpmNormal normal;
  ASSERT_EQ(normal.setup(f), IPM_NORMAL_OK);
  ASSERT_EQ(normal.denseColumns(), 3);
  ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
  std::vector<double> want(f.m);
  for (int32_t i = 0; i < f.m; ++i) want[i] = std::cos(i);
  const std::vector<long double> mv = times_m(f, theta, want);
  std::vector<double> r(mv.begin(), mv.end()), v;
  EXPECT_LT(normal.solve(r, v), 1e-12);
  // The solve that failed took them into the factor and was made again.
  EXPECT_EQ(normal.denseColumns(), 0);
  double scale = 0.0;
  for (double t : r) scale = std::max(scale, std::fabs(t));
  const std::vector<long double> got = times_m(f, theta, v);
  for (int32_t i = 0; i < f.m; ++i)
    EXPECT_NEAR(static_cast<double>(got[i]), r[i], 1e-9 * scale) << "row " << i;
  // The next factors of the task keep them there.
  for (double& t : theta) t = 1.0 / t;
  ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
  const std::vector<long double> mv2 = times_m(f, theta, want);
  r.assign(mv2.begin(), mv2.end());
  EXPECT_LT(normal.solve(r, v), 1e-12);
  EXPECT_EQ(normal.denseColumns(), 0);
}

TEST(IpmNormal, LongColumnsOverCoupledRowsJoinTheFactorFromTheStart) {
  // The wide system's rows are coupled nearly all with all already: a
  // column over 60 of its 100 rows (long enough to be dense) adds no fill,
  // and solving through its small system would cost more than the factor.
  std::vector<double> theta;
  IpmForm f = wide_rows(&theta);
  for (int32_t i = 0; i < 60; ++i) {
    f.rowIdx.push_back(i);
    f.val.push_back(1.0 + i % 3);
  }
  f.colBegin.push_back(static_cast<int64_t>(f.rowIdx.size()));
  finish_columns(&f);
  theta.assign(f.n, 1.0);
  IpmNormal normal;
  ASSERT_EQ(normal.setup(f), IPM_NORMAL_OK);
  EXPECT_EQ(normal.denseColumns(), 0);
  ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
  std::vector<double> want(f.m);
  for (int32_t i = 0; i < f.m; ++i) want[i] = std::sin(i);
  const std::vector<long double> mv = times_m(f, theta, want);
  std::vector<double> r(mv.begin(), mv.end()), v;
  EXPECT_LT(normal.solve(r, v), 1e-12);
  for (int32_t i = 0; i < f.m; ++i) EXPECT_NEAR(v[i], want[i], 1e-8) << "row " << i;
}

// The rows of a k×k×k grid, one column per edge (its two end rows) and a
// unit column per row: A Aᵀ is the grid's Laplacian plus the identity, a
// pattern that a minimum degree ordering fills far more than a nested
// dissection does.
IpmForm grid_form(int32_t k) {
  IpmForm f;
  f.m = k * k * k;
  f.colBegin = {0};
  auto at = [k](int32_t x, int32_t y, int32_t z) { return (z * k + y) * k + x; };
  auto column = [&f](std::initializer_list<std::pair<int32_t, double>> entries) {
    for (const auto& [row, value] : entries) {
      f.rowIdx.push_back(row);
      f.val.push_back(value);
    }
    f.colBegin.push_back(static_cast<int64_t>(f.rowIdx.size()));
  };
  for (int32_t z = 0; z < k; ++z)
    for (int32_t y = 0; y < k; ++y)
      for (int32_t x = 0; x < k; ++x) {
        column({{at(x, y, z), 1.0}});
        if (x + 1 < k) column({{at(x, y, z), 1.0}, {at(x + 1, y, z), -1.0}});
        if (y + 1 < k) column({{at(x, y, z), 1.0}, {at(x, y + 1, z), -1.0}});
        if (z + 1 < k) column({{at(x, y, z), 1.0}, {at(x, y, z + 1), -1.0}});
      }
  finish_columns(&f);
  return f;
}

// The entries of the supernodal factor of A Aᵀ (the form's columns of at
// most two entries) under AMD alone, with the blocks' padding.
int64_t amd_factor_entries(const IpmForm& f) {
  std::vector<std::vector<SuiteSparse_long>> above(f.m);  // rows r ≤ i of column i
  for (int32_t i = 0; i < f.m; ++i) above[i].push_back(i);
  for (int32_t j = 0; j < f.n; ++j)
    if (f.colBegin[j + 1] - f.colBegin[j] == 2) {
      const int32_t a = f.rowIdx[f.colBegin[j]], b = f.rowIdx[f.colBegin[j] + 1];
      above[std::max(a, b)].push_back(std::min(a, b));
    }
  size_t nnz = 0;
  for (auto& col : above) {
    std::sort(col.begin(), col.end());
    nnz += col.size();
  }
  cholmod_common cm;
  cholmod_l_start(&cm);
  cm.print = 0;
  cm.nmethods = 1;
  cm.method[0].ordering = CHOLMOD_AMD;
  cholmod_sparse* k = cholmod_l_allocate_sparse(f.m, f.m, nnz, 1, 1, 1, CHOLMOD_REAL, &cm);
  auto* p = static_cast<SuiteSparse_long*>(k->p);
  auto* ri = static_cast<SuiteSparse_long*>(k->i);
  size_t pos = 0;
  for (int32_t i = 0; i < f.m; ++i) {
    p[i] = static_cast<SuiteSparse_long>(pos);
    for (SuiteSparse_long r : above[i]) ri[pos++] = r;
  }
  p[f.m] = static_cast<SuiteSparse_long>(pos);
  std::fill_n(static_cast<double*>(k->x), nnz, 1.0);
  int64_t entries = -1;
  {
    QuasiDefiniteLdl ldl;
    if (ldl.analyze(k, &cm) == 0 && ldl.supernodal()) entries = ldl.nonzeros();
  }
  cholmod_l_free_sparse(&k, &cm);
  cholmod_l_finish(&cm);
  return entries;
}

TEST(IpmNormal, TakesTheOrderingWithFarFewerFlops) {
  const IpmForm f = grid_form(14);
  const std::vector<double> theta(f.n, 1.0);
  IpmNormal normal;
  ASSERT_EQ(normal.setup(f), IPM_NORMAL_OK);
  ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
  // Fewer entries than the same factor under AMD, and the solves hold.
  const int64_t underAmd = amd_factor_entries(f);
  ASSERT_GT(underAmd, 0);
  EXPECT_LT(normal.factorNonzeros(), underAmd * 9 / 10);
  std::vector<double> want(f.m);
  for (int32_t i = 0; i < f.m; ++i) want[i] = std::cos(0.1 * i);
  const std::vector<long double> mv = times_m(f, theta, want);
  std::vector<double> r(mv.begin(), mv.end()), v;
  EXPECT_LT(normal.solve(r, v), 1e-12);
  for (int32_t i = 0; i < f.m; ++i) EXPECT_NEAR(v[i], want[i], 1e-9) << "row " << i;
}

}  // namespace
