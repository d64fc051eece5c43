// The supernodal LDLᵀ of quasi-definite systems: [H Bᵀ; B −D] with H and D
// positive definite, factored without pivoting under a fixed ordering. The
// cases reach the narrow products, the packed ones with ragged edges, the
// panels of a wide supernode and products deeper than one depth block.
#include <gtest/gtest.h>

#include <suitesparse/cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "clib/dazor/ipm_ldl.h"

namespace {

struct Triplet {
  int64_t row, col;
  double val;
};

// The library's generator form, for a fixture that is the same everywhere.
struct Lcg {
  uint32_t state;
  double uniform() {
    state = state * 214013u + 2531011u;
    return static_cast<double>((state >> 16) & 0x7fff) / 32768.0;
  }
};

// A quasi-definite matrix of np positive and nn negative pivots; each
// off-diagonal entry of the upper triangle is present with the given share.
std::vector<Triplet> quasi_definite(int64_t np, int64_t nn, double share, uint32_t seed) {
  Lcg r{seed};
  const int64_t n = np + nn;
  std::vector<Triplet> t;
  std::vector<double> rowSum(n, 0.0);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < j; ++i) {
      // No entries inside the negative block, as in the method's systems.
      if (i >= np || r.uniform() >= share) continue;
      const double v = r.uniform() - 0.5;
      t.push_back({i, j, v});
      rowSum[i] += std::fabs(v);
      rowSum[j] += std::fabs(v);
    }
  for (int64_t j = 0; j < n; ++j) {
    const double d = 1.0 + r.uniform() + (j < np ? rowSum[j] : 0.0);
    t.push_back({j, j, j < np ? d : -d});
  }
  return t;
}

// Two dense positive cliques of 300 and 310 columns joined through five
// negative columns: the first clique is one supernode that updates the
// second through a product of depth 300.
std::vector<Triplet> two_cliques() {
  constexpr int64_t kA = 300, kBridge = 5, kB = 310;
  std::vector<Triplet> t;
  std::vector<double> rowSum(kA + kBridge + kB, 0.0);
  auto add = [&](int64_t i, int64_t j, double v) {
    t.push_back({std::min(i, j), std::max(i, j), v});
    rowSum[i] += std::fabs(v);
    rowSum[j] += std::fabs(v);
  };
  for (int64_t j = 0; j < kA; ++j)
    for (int64_t i = 0; i < j; ++i) add(i, j, 0.01 * std::cos(static_cast<double>(i + 3 * j)));
  for (int64_t j = kA + kBridge; j < kA + kBridge + kB; ++j)
    for (int64_t i = kA + kBridge; i < j; ++i) add(i, j, 0.01 * std::sin(static_cast<double>(2 * i + j)));
  for (int64_t b = kA; b < kA + kBridge; ++b) {
    for (int64_t i = 0; i < kA; ++i) add(i, b, 0.02 * std::cos(static_cast<double>(i * b)));
    for (int64_t i = kA + kBridge; i < kA + kBridge + kB; ++i) add(i, b, 0.5);
  }
  for (int64_t j = 0; j < kA + kBridge + kB; ++j) {
    const bool negative = j >= kA && j < kA + kBridge;
    t.push_back({j, j, negative ? -1.0 : 1.0 + rowSum[j]});
  }
  return t;
}

class Upper {
 public:
  Upper(int64_t n, const std::vector<Triplet>& t) : n_(n) {
    cholmod_l_start(&cm_);
    cm_.print = 0;
    cm_.nmethods = 1;
    cm_.method[0].ordering = CHOLMOD_AMD;
    std::vector<Triplet> s(t);
    std::sort(s.begin(), s.end(), [](const Triplet& a, const Triplet& b) {
      return a.col != b.col ? a.col < b.col : a.row < b.row;
    });
    k_ = cholmod_l_allocate_sparse(n, n, s.size(), 1, 1, 1, CHOLMOD_REAL, &cm_);
    auto* cp = static_cast<SuiteSparse_long*>(k_->p);
    auto* ri = static_cast<SuiteSparse_long*>(k_->i);
    auto* x = static_cast<double*>(k_->x);
    int64_t pos = 0;
    for (int64_t j = 0; j < n; ++j) {
      cp[j] = pos;
      for (; pos < static_cast<int64_t>(s.size()) && s[pos].col == j; ++pos) {
        ri[pos] = s[pos].row;
        x[pos] = s[pos].val;
      }
    }
    cp[n] = pos;
    triplets_ = s;
  }
  ~Upper() {
    cholmod_l_free_sparse(&k_, &cm_);
    cholmod_l_finish(&cm_);
  }
  Upper(const Upper&) = delete;
  Upper& operator=(const Upper&) = delete;
  cholmod_sparse* matrix() { return k_; }
  cholmod_common* common() { return &cm_; }
  std::vector<double> times(const std::vector<double>& v) const {
    std::vector<double> out(n_, 0.0);
    for (const Triplet& e : triplets_) {
      out[e.row] += e.val * v[e.col];
      if (e.row != e.col) out[e.col] += e.val * v[e.row];
    }
    return out;
  }

 private:
  int64_t n_;
  cholmod_common cm_;
  cholmod_sparse* k_ = nullptr;
  std::vector<Triplet> triplets_;
};

struct Case {
  const char* name;
  int64_t n;
  std::vector<Triplet> (*make)();
  bool supernodal;
};

const Case kCases[] = {
    {"sparse: CHOLMOD's simplicial factor", 55, [] { return quasi_definite(40, 15, 0.05, 7); },
     false},
    {"ragged blocks and panels", 191, [] { return quasi_definite(130, 61, 0.3, 11); }, true},
    {"one dense supernode", 338, [] { return quasi_definite(301, 37, 1.0, 13); }, true},
    {"an update deeper than a depth block", 615, two_cliques, true},
};

TEST(QuasiDefiniteLdl, SolvesToRoundingOnEveryShape) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t n = c.n;
    Upper k(n, c.make());
    QuasiDefiniteLdl ldl;
    ASSERT_EQ(ldl.analyze(k.matrix(), k.common()), 0);
    EXPECT_EQ(ldl.supernodal(), c.supernodal);
    ASSERT_EQ(ldl.factor(k.matrix()), QuasiDefiniteLdl::Factor::Ok);
    EXPECT_GE(ldl.nonzeros(), n);
    std::vector<double> want(n);
    for (int64_t i = 0; i < n; ++i) want[i] = std::sin(1.0 + static_cast<double>(i));
    std::vector<double> x = k.times(want);
    ASSERT_TRUE(ldl.solve(x.data()));
    double err = 0.0;
    for (int64_t i = 0; i < n; ++i) err = std::max(err, std::fabs(x[i] - want[i]));
    EXPECT_LT(err, 1e-10);
    // A second factor of new values on the same pattern.
    auto* v = static_cast<double*>(k.matrix()->x);
    const int64_t nnz = static_cast<const SuiteSparse_long*>(k.matrix()->p)[n];
    for (int64_t e = 0; e < nnz; ++e) v[e] *= 2.0;
    ASSERT_EQ(ldl.factor(k.matrix()), QuasiDefiniteLdl::Factor::Ok);
    x = k.times(want);
    for (double& t : x) t *= 2.0;
    ASSERT_TRUE(ldl.solve(x.data()));
    err = 0.0;
    for (int64_t i = 0; i < n; ++i) err = std::max(err, std::fabs(x[i] - want[i]));
    EXPECT_LT(err, 1e-10);
  }
}

TEST(QuasiDefiniteLdl, ZeroPivotIsRefused) {
  // A symmetric matrix with a zero diagonal has no LDLᵀ factor without
  // pivoting in any order: [[0, 1], [1, 0]] and a dense one of 200.
  std::vector<Triplet> dense;
  for (int64_t j = 0; j < 200; ++j)
    for (int64_t i = 0; i <= j; ++i) dense.push_back({i, j, i == j ? 0.0 : 1.0 / (1 + i + j)});
  const struct {
    int64_t n;
    std::vector<Triplet> t;
    bool supernodal;
  } cases[] = {{2, {{0, 1, 1.0}, {0, 0, 0.0}, {1, 1, 0.0}}, false}, {200, dense, true}};
  for (const auto& c : cases) {
    Upper k(c.n, c.t);
    QuasiDefiniteLdl ldl;
    ASSERT_EQ(ldl.analyze(k.matrix(), k.common()), 0);
    EXPECT_EQ(ldl.supernodal(), c.supernodal);
    EXPECT_EQ(ldl.factor(k.matrix()), QuasiDefiniteLdl::Factor::ZeroPivot);
  }
}

// Asked for a positive definite factor (the normal equations), both the
// simplicial and the supernodal factor refuse a negative pivot, which a
// quasi-definite factor takes; the positive block alone passes.
TEST(QuasiDefiniteLdl, NegativePivotIsRefusedWhenPositiveDefiniteIsAsked) {
  const struct {
    const char* name;
    int64_t np, nn;
    double share;
    bool supernodal;
  } cases[] = {{"simplicial", 40, 15, 0.05, false}, {"supernodal", 301, 37, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool indefinite : {true, false}) {
      const int64_t n = c.np + (indefinite ? c.nn : 0);
      Upper k(n, quasi_definite(c.np, indefinite ? c.nn : 0, c.share, 13));
      QuasiDefiniteLdl ldl;
      ASSERT_EQ(ldl.analyze(k.matrix(), k.common()), 0);
      EXPECT_EQ(ldl.supernodal(), c.supernodal);
      EXPECT_EQ(ldl.factor(k.matrix(), true),
                indefinite ? QuasiDefiniteLdl::Factor::NotPositive : QuasiDefiniteLdl::Factor::Ok);
    }
    // The same matrix without the promise factors as it stands.
    Upper k(c.np + c.nn, quasi_definite(c.np, c.nn, c.share, 13));
    QuasiDefiniteLdl ldl;
    ASSERT_EQ(ldl.analyze(k.matrix(), k.common()), 0);
    EXPECT_EQ(ldl.factor(k.matrix()), QuasiDefiniteLdl::Factor::Ok);
  }
}

}  // namespace

// The factor's arithmetic is fixed: every entry gets the same products in
// the same order whatever the blocking, the kernel or the processor, so the
// solutions of the shapes above keep their bits (digests of the factor as
// first written, before its products were blocked further).
TEST(QuasiDefiniteLdl, SolutionBitsDoNotDependOnTheBlocking) {
  const uint64_t want[] = {0x837f02c4e02b0bd8ull, 0x59593355d4cbbb91ull, 0xdaa7874fb60bb0b7ull,
                           0x58feaba7a03f98c1ull};
  for (size_t c = 0; c < std::size(kCases); ++c) {
    SCOPED_TRACE(kCases[c].name);
    const int64_t n = kCases[c].n;
    Upper k(n, kCases[c].make());
    QuasiDefiniteLdl ldl;
    ASSERT_EQ(ldl.analyze(k.matrix(), k.common()), 0);
    ASSERT_EQ(ldl.factor(k.matrix()), QuasiDefiniteLdl::Factor::Ok);
    std::vector<double> x(n);
    for (int64_t i = 0; i < n; ++i) x[i] = std::cos(0.5 + static_cast<double>(i));
    ASSERT_TRUE(ldl.solve(x.data()));
    uint64_t digest = 1469598103934665603ull;
    for (double v : x) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      digest = (digest ^ bits) * 1099511628211ull;
    }
    EXPECT_EQ(digest, want[c]);
  }
}
