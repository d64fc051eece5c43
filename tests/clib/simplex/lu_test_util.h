// Helpers of the LU factor tests: small column stores built from dense
// matrices, a dense reference solve, and checks of the factor's work arrays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/rng.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_vector.h"

namespace lutest {

// A dense m x n matrix, row-major.
struct Dense {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<double> a;
  Dense() = default;
  Dense(int32_t r, int32_t c) : rows(r), cols(c), a(static_cast<size_t>(r) * c, 0.0) {}
  double& at(int32_t i, int32_t j) { return a[static_cast<size_t>(i) * cols + j]; }
  double at(int32_t i, int32_t j) const { return a[static_cast<size_t>(i) * cols + j]; }
};

// Owns a column store built from a dense matrix. With keepZeros, entries set
// to exactly zero in `explicitZeros` are stored as well.
class Store {
 public:
  explicit Store(const Dense& d, const std::vector<std::pair<int32_t, int32_t>>& explicitZeros = {}) {
    std::vector<int32_t> start{0};
    std::vector<int32_t> rows;
    std::vector<double> vals;
    for (int32_t j = 0; j < d.cols; ++j) {
      for (int32_t i = 0; i < d.rows; ++i) {
        bool zeroKept = std::find(explicitZeros.begin(), explicitZeros.end(),
                                  std::make_pair(i, j)) != explicitZeros.end();
        if (d.at(i, j) != 0.0 || zeroKept) {
          rows.push_back(i);
          vals.push_back(d.at(i, j));
        }
      }
      start.push_back(static_cast<int32_t>(rows.size()));
    }
    rc_ = spx_cols_build(&m_, d.rows, d.cols, start.data(), rows.data(), vals.data());
  }
  ~Store() { spx_matrix_free(&m_); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  const SpxMatrix* get() const { return m_; }
  int rc() const { return rc_; }

 private:
  SpxMatrix* m_ = nullptr;
  int rc_ = 0;
};

// The basis matrix B (rows x positions) of a store and basisHead.
inline Dense basis_matrix(const SpxMatrix* cols, const std::vector<int32_t>& head) {
  const int32_t m = cols->numRows;
  Dense b(m, m);
  for (int32_t p = 0; p < m; ++p) {
    const SpxMatVec& v = cols->vec[head[p]];
    for (int32_t k = 0; k < v.count; ++k) b.at(v.index[k], p) += v.value[k];
  }
  return b;
}

// Solves B x = rhs (transpose: B^T x = rhs) by elimination with partial
// pivoting; false when B is singular to working precision.
inline bool dense_solve(Dense b, std::vector<double> rhs, bool transpose, std::vector<double>* x) {
  const int32_t m = b.rows;
  if (transpose) {
    Dense t(m, m);
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j < m; ++j) t.at(i, j) = b.at(j, i);
    b = t;
  }
  std::vector<int32_t> perm(m);
  for (int32_t i = 0; i < m; ++i) perm[i] = i;
  for (int32_t k = 0; k < m; ++k) {
    int32_t best = k;
    for (int32_t i = k + 1; i < m; ++i)
      if (std::fabs(b.at(i, k)) > std::fabs(b.at(best, k))) best = i;
    if (std::fabs(b.at(best, k)) < 1e-300) return false;
    if (best != k) {
      for (int32_t j = 0; j < m; ++j) std::swap(b.at(k, j), b.at(best, j));
      std::swap(rhs[k], rhs[best]);
    }
    for (int32_t i = k + 1; i < m; ++i) {
      const double l = b.at(i, k) / b.at(k, k);
      if (l == 0.0) continue;
      for (int32_t j = k; j < m; ++j) b.at(i, j) -= l * b.at(k, j);
      rhs[i] -= l * rhs[k];
    }
  }
  x->assign(m, 0.0);
  for (int32_t k = m - 1; k >= 0; --k) {
    double s = rhs[k];
    for (int32_t j = k + 1; j < m; ++j) s -= b.at(k, j) * (*x)[j];
    (*x)[k] = s / b.at(k, k);
  }
  return true;
}

// A vector record with arrays of m entries, released at scope end.
class Vec {
 public:
  explicit Vec(int32_t m) : m_(m) { EXPECT_EQ(spx_vector_init(&v_, m), 0); }
  ~Vec() { spx_vector_release(&v_); }
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  SpxVector* get() { return &v_; }

  void set_sparse(const std::vector<std::pair<int32_t, double>>& entries) {
    v_.count = static_cast<int32_t>(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
      v_.index[k] = entries[k].first;
      v_.value[k] = entries[k].second;
    }
  }
  void set_dense(const std::vector<double>& x) {
    v_.count = SPX_VECTOR_DENSE;
    for (int32_t i = 0; i < m_; ++i) v_.value[i] = x[i];
  }
  std::vector<double> dense() const {
    std::vector<double> x(m_, 0.0);
    if (v_.count < 0) {
      for (int32_t i = 0; i < m_; ++i) x[i] = v_.value[i];
    } else {
      for (int32_t k = 0; k < v_.count; ++k) x[v_.index[k]] += v_.value[k];
    }
    return x;
  }

 private:
  int32_t m_;
  SpxVector v_{};
};

// Owns a factor object.
class Factor {
 public:
  Factor(const SpxMatrix* cols, int32_t m, int32_t n, int64_t nnz, int32_t palloc, int32_t etaCap) {
    lu_ = lu_new(cols, m, n, nnz, palloc, etaCap, &code_);
  }
  ~Factor() { lu_free(&lu_); }
  Factor(const Factor&) = delete;
  Factor& operator=(const Factor&) = delete;
  LuFactor* get() { return lu_; }
  LuFactor* operator->() { return lu_; }
  int code() const { return code_; }

 private:
  LuFactor* lu_ = nullptr;
  int code_ = -1;
};

// True when every solve work array of the factor is zero.
inline bool work_arrays_zero(const LuFactor* lu) {
  for (int32_t i = 0; i < lu->m; ++i) {
    if (lu->solveWork[i] != 0.0 || lu->solveMark[i] != 0 || lu->solveList[i] != 0) return false;
    if (lu->stepMark[i] != 0) return false;
  }
  for (int32_t k = 0; k <= lu->etaCapacity; ++k) {
    if (lu->etaPending[k] != 0 || lu->etaAcc[k] != 0.0) return false;
  }
  for (int32_t k = 0; k < lu->etaCapacity + lu->m + 1; ++k) {
    if (lu->queueRing[k] != 0) return false;
  }
  return true;
}

inline double max_abs_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

inline double max_abs(const std::vector<double>& a) {
  double d = 0.0;
  for (double v : a) d = std::max(d, std::fabs(v));
  return d;
}

// A value in [lo, hi) from the library's generator.
inline double rand_uniform(double lo, double hi) {
  return lo + (hi - lo) * (qv_rand() / (QV_RAND_MAX + 1.0));
}
inline int32_t rand_below(int32_t n) {
  const int64_t r = static_cast<int64_t>(qv_rand()) * (QV_RAND_MAX + 1) + qv_rand();
  return static_cast<int32_t>(r % n);
}

}  // namespace lutest
