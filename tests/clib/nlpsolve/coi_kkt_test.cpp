// The dense factorization of the step's systems through its calling
// sequence, as Ipopt calls it: inertia, solutions, rank deficiency, entries
// given twice or above the diagonal, and the space it asks for.
#include "clib/nlpsolve/coi_kkt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A symmetric matrix as the caller hands it over: 1-based triplets.
struct Triplets {
  int n = 0;
  std::vector<int> row, col;
  std::vector<double> value;
  void add(int i, int j, double v) {
    row.push_back(i);
    col.push_back(j);
    value.push_back(v);
  }
  // The dense matrix the triplets stand for (entries given twice add up,
  // an entry above the diagonal stands for its mirror too).
  std::vector<double> dense() const {
    std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
    for (size_t e = 0; e < value.size(); ++e) {
      const int i = row[e] - 1, j = col[e] - 1;
      a[static_cast<size_t>(i) * n + j] += value[e];
      if (i != j) a[static_cast<size_t>(j) * n + i] += value[e];
    }
    return a;
  }
};

// One analysis, factorization and any number of solves, with the arrays
// sized as the analysis asks.
class Factorization {
 public:
  explicit Factorization(const Triplets& t) : t_(t) {
    coi_kkt_defaults(icntl_, cntl_);
    int n = t.n, nz = static_cast<int>(t.value.size());
    std::vector<int> iw(2 * (2 * nz + 3 * n + 1) + 1), ikeep(3 * n + 1), iw1(2 * n + 1);
    int liw = static_cast<int>(iw.size()), iflag = 0;
    double ops = 0.0;
    coi_kkt_analyse(&n, &nz, t.row.data(), t.col.data(), iw.data(), &liw, ikeep.data(),
                    iw1.data(), &nsteps_, &iflag, icntl_, cntl_, info_, &ops);
    analysed_ = info_[kKktInfoFlag];
    if (analysed_ != 0) return;
    a_.assign(static_cast<size_t>(std::max(nz, info_[kKktInfoRealNeed])), 0.0);
    iw_.assign(static_cast<size_t>(info_[kKktInfoIntNeed]), 0);
  }
  int analysed() const { return analysed_; }
  // Factors with the real array cut to `reals` and the integer one to `ints`
  // (0: as the analysis asked); the information words.
  const int* factor(int reals = 0, int ints = 0) {
    int n = t_.n, nz = static_cast<int>(t_.value.size());
    std::copy(t_.value.begin(), t_.value.end(), a_.begin());
    int la = reals > 0 ? reals : static_cast<int>(a_.size());
    int liw = ints > 0 ? ints : static_cast<int>(iw_.size());
    std::vector<int> ikeep(3 * n + 1), iw1(2 * n + 1);
    coi_kkt_factor(&n, &nz, t_.row.data(), t_.col.data(), a_.data(), &la, iw_.data(), &liw,
                   ikeep.data(), &nsteps_, &maxfrt_, iw1.data(), icntl_, cntl_, info_);
    return info_;
  }
  std::vector<double> solve(std::vector<double> b) {
    int n = t_.n, la = static_cast<int>(a_.size()), liw = static_cast<int>(iw_.size());
    std::vector<double> w(static_cast<size_t>(std::max(maxfrt_, 1)));
    std::vector<int> iw1(static_cast<size_t>(std::max(nsteps_, 1)));
    coi_kkt_solve(&n, a_.data(), &la, iw_.data(), &liw, w.data(), &maxfrt_, b.data(),
                  iw1.data(), &nsteps_, icntl_, cntl_);
    return b;
  }

 private:
  const Triplets& t_;
  int icntl_[30] = {};
  double cntl_[5] = {};
  int info_[20] = {};
  int analysed_ = 0, nsteps_ = 0, maxfrt_ = 0;
  std::vector<double> a_;
  std::vector<int> iw_;
};

// The largest residual |A x - b| relative to |A| |x| + |b|.
double relative_residual(const Triplets& t, const std::vector<double>& x,
                         const std::vector<double>& b) {
  const std::vector<double> a = t.dense();
  double worst = 0.0;
  for (int i = 0; i < t.n; ++i) {
    double r = -b[i], scale = std::fabs(b[i]);
    for (int j = 0; j < t.n; ++j) {
      r += a[static_cast<size_t>(i) * t.n + j] * x[j];
      scale += std::fabs(a[static_cast<size_t>(i) * t.n + j] * x[j]);
    }
    worst = std::max(worst, std::fabs(r) / std::max(scale, 1e-300));
  }
  return worst;
}

struct KktCase {
  const char* name;
  Triplets matrix;
  int negative;  // eigenvalues below zero
  int twos;      // 2x2 blocks the pivoting must take (-1: any)
};

Triplets from_lower(int n, std::initializer_list<std::initializer_list<double>> rows) {
  Triplets t;
  t.n = n;
  int i = 1;
  for (const auto& r : rows) {
    int j = 1;
    for (double v : r) {
      if (v != 0.0) t.add(i, j, v);
      ++j;
    }
    ++i;
  }
  return t;
}

std::vector<KktCase> cases() {
  std::vector<KktCase> c;
  c.push_back({"positive_diagonal", from_lower(3, {{2}, {0, 3}, {0, 0, 5}}), 0, 0});
  c.push_back({"negative_definite", from_lower(2, {{-4}, {1, -3}}), 2, 0});
  // Zero diagonal: no 1x1 pivot exists, a 2x2 block must be taken.
  c.push_back({"zero_diagonal", from_lower(2, {{0}, {1, 0}}), 1, 1});
  // A step's system: Hessian block, one equality, its multiplier.
  c.push_back({"equality_constrained", from_lower(3, {{2}, {0, 2}, {1, 1, 0}}), 1, -1});
  // Columns with zero Hessian rows and two constraints.
  c.push_back({"saddle_point", from_lower(4, {{0}, {0, 0}, {1, 2, 0}, {3, -1, 0, 0}}), 2, -1});
  // Entries given twice add up; one above the diagonal stands for its mirror.
  Triplets twice;
  twice.n = 2;
  twice.add(1, 1, 1.0);
  twice.add(1, 1, 2.0);
  twice.add(1, 2, 4.0);
  twice.add(2, 2, -1.0);
  c.push_back({"entries_twice_and_above", twice, 1, -1});
  // A tiny diagonal beside a large off-diagonal entry: the pivoting must
  // not divide by the small one.
  c.push_back({"tiny_diagonal", from_lower(3, {{1e-14}, {1, 1e-14}, {0, 1, 1}}), 1, -1});
  return c;
}

class KktTableTest : public ::testing::TestWithParam<KktCase> {};

TEST_P(KktTableTest, InertiaAndSolution) {
  const KktCase& c = GetParam();
  Factorization f(c.matrix);
  ASSERT_EQ(f.analysed(), 0);
  const int* info = f.factor();
  ASSERT_EQ(info[kKktInfoFlag], 0);
  EXPECT_EQ(info[kKktInfoNegative], c.negative);
  if (c.twos >= 0) {
    EXPECT_EQ(info[kKktInfoTwoByTwo], c.twos);
  }
  std::vector<double> b(c.matrix.n);
  for (int i = 0; i < c.matrix.n; ++i) b[i] = 1.0 + i;
  EXPECT_LT(relative_residual(c.matrix, f.solve(b), b), 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Matrices, KktTableTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A = L D L' with a random unit lower L and a diagonal D of known signs:
// the factorization's count of negative eigenvalues is D's (Sylvester's law),
// whatever pivots it takes, and its solutions leave small residuals, at
// every order up to the dense limit.
TEST(KktRandom, InertiaOfCongruentDiagonals) {
  uint32_t state = 12345;
  const auto draw = [&state]() {
    state = state * 214013u + 2531011u;
    return static_cast<double>((state >> 16) & 0x7fff) / 32767.0;
  };
  for (int n = 1; n <= kCoiDenseKktLimit; n += 7) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << "order " << n << ", trial " << trial);
      std::vector<double> l(static_cast<size_t>(n) * n, 0.0), d(n);
      int negative = 0;
      for (int i = 0; i < n; ++i) {
        l[static_cast<size_t>(i) * n + i] = 1.0;
        for (int j = 0; j < i; ++j) l[static_cast<size_t>(i) * n + j] = 2.0 * draw() - 1.0;
        d[i] = (0.1 + draw()) * (draw() < 0.4 ? -1.0 : 1.0);
        if (d[i] < 0.0) ++negative;
      }
      Triplets t;
      t.n = n;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
          double v = 0.0;
          for (int k = 0; k <= j; ++k)
            v += l[static_cast<size_t>(i) * n + k] * d[k] * l[static_cast<size_t>(j) * n + k];
          t.add(i + 1, j + 1, v);
        }
      }
      Factorization f(t);
      ASSERT_EQ(f.analysed(), 0);
      const int* info = f.factor();
      ASSERT_EQ(info[kKktInfoFlag], 0);
      EXPECT_EQ(info[kKktInfoNegative], negative);
      std::vector<double> b(n);
      for (int i = 0; i < n; ++i) b[i] = draw() - 0.5;
      EXPECT_LT(relative_residual(t, f.solve(b), b), 1e-9);
    }
  }
}

// Dependent rows leave a pivot column of zeros: the system is reported rank
// deficient with its rank, which is how Ipopt learns that the constraints'
// Jacobian is singular.
TEST(KktSingular, DependentRowsAreRankDeficient) {
  struct Case {
    const char* name;
    Triplets matrix;
    int rank;
  };
  const Case cases[] = {
      {"zero_row", from_lower(3, {{1}, {0, 0}, {0, 0, 2}}), 2},
      {"equal_rows", from_lower(2, {{1}, {1, 1}}), 1},
      {"repeated_constraint", from_lower(4, {{1}, {0, 1}, {1, 1, 0}, {1, 1, 0, 0}}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Factorization f(c.matrix);
    ASSERT_EQ(f.analysed(), 0);
    const int* info = f.factor();
    EXPECT_EQ(info[kKktInfoFlag], kKktRankDeficient);
    EXPECT_EQ(info[kKktInfoError], c.rank);
  }
}

// Too little space is refused with the space needed, which Ipopt allocates
// before it calls again; bad orders and entries are refused at the analysis.
TEST(KktSpace, ShortArraysAndBadInputAreRefused) {
  const Triplets t = from_lower(3, {{2}, {1, 2}, {0, 1, 2}});
  Factorization f(t);
  ASSERT_EQ(f.analysed(), 0);
  const int* info = f.factor(static_cast<int>(t.value.size()) + 1, 0);
  EXPECT_EQ(info[kKktInfoFlag], kKktShortReals);
  EXPECT_EQ(info[kKktInfoError], static_cast<int>(t.value.size()) + 9);
  info = f.factor(0, 2);
  EXPECT_EQ(info[kKktInfoFlag], kKktShortInts);
  EXPECT_EQ(info[kKktInfoError], 5);
  info = f.factor();
  EXPECT_EQ(info[kKktInfoFlag], 0);

  Triplets empty;
  EXPECT_EQ(Factorization(empty).analysed(), kKktNoOrder);
  Triplets outside = t;
  outside.add(4, 1, 1.0);
  EXPECT_EQ(Factorization(outside).analysed(), kKktBadCount);
}

}  // namespace
