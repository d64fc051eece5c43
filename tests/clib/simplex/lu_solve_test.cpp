// FTRAN and BTRAN against a dense reference solve of the current basis,
// through sequences of up to 100 basis changes on random LPs, with sparse and
// dense right-hand sides; and the solves' edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clib/simplex/lu_factor.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

struct UpdateCase {
  std::string name;
  uint32_t seed;
  int32_t m;
  int32_t entriesPerColumn;  // structural column density
  int32_t warmUpdates;       // updates before a refactorization of the changed basis
  int32_t updates;           // updates checked after it
  bool signFlag;             // pass the column negated with the sign flag set
  bool noFactorization;      // start from the slack basis with solveFlag set
  bool hotPositions;         // leave from a few positions whenever possible
};

// Random structural columns: n = 2m columns with distinct rows per column.
Dense random_lp(int32_t m, int32_t perColumn) {
  const int32_t n = 2 * m;
  Dense d(m, n);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t entries = 1 + lutest::rand_below(perColumn);
    for (int32_t k = 0; k < entries; ++k) {
      double v = lutest::rand_uniform(-1.0, 1.0);
      if (std::fabs(v) < 0.1) v += v < 0 ? -0.1 : 0.1;
      d.at(lutest::rand_below(m), j) = v;
    }
  }
  return d;
}

// random_lp's 2m structural columns followed by the m slack columns.
Dense random_lp_with_slacks(int32_t m, int32_t perColumn) {
  const Dense lp = random_lp(m, perColumn);
  Dense d(m, 3 * m);
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < 2 * m; ++j) d.at(i, j) = lp.at(i, j);
    d.at(i, 2 * m + i) = 1.0;
  }
  return d;
}

class LuUpdateSequence : public ::testing::TestWithParam<UpdateCase> {
 protected:
  void check_solves(const std::string& where) {
    const int32_t m = m_;
    const Dense b = lutest::basis_matrix(store_->get(), head_);
    const double tol = 1e-8;
    // FTRAN: sparse, dense, and the basic column of a position.
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<double> rhs(m, 0.0);
      lutest::Vec in(m), out(m);
      if (kind == 0) {
        std::set<int32_t> rows;
        while (rows.size() < 3) rows.insert(lutest::rand_below(m));
        std::vector<std::pair<int32_t, double>> e;
        for (int32_t r : rows) {
          const double v = lutest::rand_uniform(-2.0, 2.0);
          e.push_back({r, v});
          rhs[r] = v;
        }
        in.set_sparse(e);
      } else if (kind == 1) {
        for (double& v : rhs) v = lutest::rand_uniform(-1.0, 1.0);
        in.set_dense(rhs);
      } else {
        const int32_t p = lutest::rand_below(m);
        const SpxMatVec& col = store_->get()->vec[head_[p]];
        std::vector<std::pair<int32_t, double>> e;
        for (int32_t k = 0; k < col.count; ++k) {
          e.push_back({col.index[k], col.value[k]});
          rhs[col.index[k]] = col.value[k];
        }
        in.set_sparse(e);
      }
      std::vector<double> ref;
      ASSERT_TRUE(lutest::dense_solve(b, rhs, false, &ref)) << where;
      ASSERT_EQ(lu_ftran(lu_->get(), in.get(), out.get()), 0);
      EXPECT_LT(lutest::max_abs_diff(out.dense(), ref), tol * (1.0 + lutest::max_abs(ref)))
          << where << " ftran kind " << kind;
      ASSERT_TRUE(lutest::work_arrays_zero(lu_->get())) << where << " ftran kind " << kind;
    }
    // BTRAN: a unit vector, a sparse pair and a dense vector.
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<double> rhs(m, 0.0);
      lutest::Vec in(m), out(m);
      if (kind == 0) {
        const int32_t p = lutest::rand_below(m);
        rhs[p] = 1.0;
        in.set_sparse({{p, 1.0}});
      } else if (kind == 1) {
        const int32_t p = lutest::rand_below(m);
        const int32_t q = (p + 1 + lutest::rand_below(m - 1)) % m;
        rhs[p] = 0.5;
        rhs[q] = -3.0;
        in.set_sparse({{p, 0.5}, {q, -3.0}});
      } else {
        for (double& v : rhs) v = lutest::rand_uniform(-1.0, 1.0);
        in.set_dense(rhs);
      }
      std::vector<double> ref;
      ASSERT_TRUE(lutest::dense_solve(b, rhs, true, &ref)) << where;
      ASSERT_EQ(lu_btran(lu_->get(), in.get(), out.get()), 0);
      EXPECT_LT(lutest::max_abs_diff(out.dense(), ref), tol * (1.0 + lutest::max_abs(ref)))
          << where << " btran kind " << kind;
      ASSERT_TRUE(lutest::work_arrays_zero(lu_->get())) << where << " btran kind " << kind;
    }
  }

  // One basis change: a random nonbasic variable enters at a position with a
  // large entry of its FTRAN'd column.
  void change_basis(const UpdateCase& c) {
    const int32_t m = m_;
    int32_t q;
    do {
      q = lutest::rand_below(n_ + m);
    } while (basic_[q]);
    lutest::Vec in(m), alpha(m);
    const SpxMatVec& col = store_->get()->vec[q];
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t k = 0; k < col.count; ++k) e.push_back({col.index[k], col.value[k]});
    in.set_sparse(e);
    ASSERT_EQ(lu_ftran(lu_->get(), in.get(), alpha.get()), 0);
    std::vector<double> x = alpha.dense();
    const double largest = lutest::max_abs(x);
    ASSERT_GT(largest, 0.0);
    std::vector<int32_t> choice;
    if (c.hotPositions) {
      for (int32_t p = 0; p < 3; ++p)
        if (std::fabs(x[p]) >= 0.05 * largest) choice.push_back(p);
    }
    if (choice.empty()) {
      for (int32_t p = 0; p < m; ++p)
        if (std::fabs(x[p]) >= 0.3 * largest) choice.push_back(p);
    }
    const int32_t p = choice[lutest::rand_below(static_cast<int32_t>(choice.size()))];
    const double pivot = x[p];

    // The record takes the column without its pivot entry.
    SpxVector* a = alpha.get();
    int32_t len = 0;
    if (a->count < 0) {
      for (int32_t i = 0; i < m; ++i) len += std::fabs(a->value[i]) > lu_->get()->dropTol;
      a->value[p] = 0.0;
      if (c.signFlag) {
        for (int32_t i = 0; i < m; ++i) a->value[i] = -a->value[i];
      }
    } else {
      len = a->count;
      int32_t kept = 0;
      for (int32_t k = 0; k < a->count; ++k) {
        if (a->index[k] == p) continue;
        a->index[kept] = a->index[k];
        a->value[kept] = c.signFlag ? -a->value[k] : a->value[k];
        ++kept;
      }
      a->count = kept;
    }
    const int rc = lu_append_eta(lu_->get(), c.signFlag ? 1 : 0, a, p, pivot,
                                 lu_->get()->etaCapacity, len);
    basic_[head_[p]] = false;
    head_[p] = q;
    basic_[q] = true;
    if (rc == 4) {
      refactorize();
    } else {
      ASSERT_EQ(rc, 0);
    }
  }

  void refactorize() {
    lu_->get()->solveFlag = 0;
    ASSERT_EQ(lu_factor(lu_->get(), store_->get(), head_.data()), 0);
    ++refactorizations_;
  }

  int32_t m_ = 0;
  int32_t n_ = 0;
  std::unique_ptr<lutest::Store> store_;
  std::unique_ptr<lutest::Factor> lu_;
  std::vector<int32_t> head_;
  std::vector<bool> basic_;
  int refactorizations_ = 0;
};

TEST_P(LuUpdateSequence, SolvesMatchTheDenseReference) {
  const UpdateCase& c = GetParam();
  qv_srand(c.seed);
  m_ = c.m;
  n_ = 2 * c.m;
  const Dense d = random_lp(m_, c.entriesPerColumn);
  store_ = std::make_unique<lutest::Store>(d);
  lu_ = std::make_unique<lutest::Factor>(store_->get(), m_, n_, store_->get()->nnz, 5, 128);
  ASSERT_EQ(lu_->code(), 0);
  head_.resize(m_);
  basic_.assign(n_ + m_, false);
  for (int32_t p = 0; p < m_; ++p) {
    head_[p] = n_ + p;
    basic_[n_ + p] = true;
  }
  if (c.noFactorization) {
    lu_->get()->solveFlag = 1;
  } else {
    refactorize();
  }
  check_solves("start");

  for (int32_t k = 0; k < c.warmUpdates; ++k) {
    change_basis(c);
    if (HasFatalFailure()) return;
  }
  if (c.warmUpdates > 0) {
    refactorize();
    check_solves("refactorized");
  }

  const std::set<int32_t> checkpoints{1, 2, 3, 5, 10, 20, 35, 50, 75, 100};
  for (int32_t k = 1; k <= c.updates; ++k) {
    change_basis(c);
    if (HasFatalFailure()) return;
    if (checkpoints.count(k) != 0 || k == c.updates) {
      check_solves("after update " + std::to_string(k));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Random, LuUpdateSequence,
    ::testing::Values(UpdateCase{"SlackOnly", 1, 30, 3, 0, 0, false, false, false},
                      UpdateCase{"SlackThenUpdates", 2, 30, 3, 0, 100, false, false, false},
                      UpdateCase{"FactoredThenUpdates", 3, 60, 4, 40, 100, false, false, false},
                      UpdateCase{"SignFlag", 4, 40, 3, 20, 60, true, false, false},
                      UpdateCase{"NoFactorizationYet", 5, 30, 3, 0, 50, false, true, false},
                      UpdateCase{"DenseColumns", 6, 25, 20, 20, 80, false, false, false},
                      UpdateCase{"SamePositions", 7, 40, 3, 10, 100, false, false, true},
                      UpdateCase{"Tiny", 8, 4, 2, 3, 30, false, false, false},
                      UpdateCase{"Larger", 9, 150, 5, 60, 100, false, false, true}),
    [](const auto& info) { return info.param.name; });

// A factor of a small random basis for the edge cases.
class SolveEdges : public ::testing::Test {
 protected:
  static constexpr int32_t kM = 6;
  SolveEdges() : store_(make()), lu_(store_.get(), kM, kM, store_.get()->nnz, 5, 10) {}
  static Dense make() {
    qv_srand(61);
    Dense d(kM, kM);
    for (auto& v : d.a) v = lutest::rand_uniform(-1.0, 1.0);
    return d;
  }
  lutest::Store store_;
  lutest::Factor lu_;
};

TEST_F(SolveEdges, ZeroInputGivesZeroOutput) {
  lutest::Vec in(kM), out(kM);
  out.get()->count = 3;
  in.set_sparse({});
  EXPECT_EQ(lu_ftran(lu_.get(), in.get(), out.get()), 0);
  EXPECT_EQ(out.get()->count, 0);
  out.get()->count = 3;
  EXPECT_EQ(lu_btran(lu_.get(), in.get(), out.get()), 0);
  EXPECT_EQ(out.get()->count, 0);
}

TEST_F(SolveEdges, NoFactorizationHeldNeedsTheSolveFlag) {
  lutest::Vec in(kM), out(kM);
  in.set_sparse({{2, 1.5}});
  EXPECT_EQ(lu_ftran(lu_.get(), in.get(), out.get()), 4);
  lu_->solveFlag = 1;
  // No updates: the input comes back unchanged in the output record.
  for (bool dense : {false, true}) {
    if (dense) {
      std::vector<double> x(kM, 0.0);
      x[4] = -1.0;
      in.set_dense(x);
    } else {
      in.set_sparse({{2, 1.5}, {0, 0.25}});
    }
    const std::vector<double> expected = in.dense();
    EXPECT_EQ(lu_ftran(lu_.get(), in.get(), out.get()), 0);
    EXPECT_EQ(out.dense(), expected);
    if (dense) {
      in.set_dense(expected);
    } else {
      in.set_sparse({{2, 1.5}, {0, 0.25}});
    }
    EXPECT_EQ(lu_btran(lu_.get(), in.get(), out.get()), 0);
    EXPECT_EQ(out.dense(), expected);
  }
}

// After a factorization of a dense basis sparseLimit is m, so a sparse BTRAN
// input of two entries is dense relative to the factor; it comes back dense
// even while the solves apply the updates alone.
TEST_F(SolveEdges, SparseBtranTurnsDenseByTheFactorsDensity) {
  std::vector<int32_t> head{0, 1, 2, 3, 4, 5};
  ASSERT_EQ(lu_factor(lu_.get(), store_.get(), head.data()), 0);
  EXPECT_EQ(lu_->sparseLimit, kM);
  lu_->solveFlag = 1;
  lutest::Vec col(kM), in(kM), out(kM);
  col.set_sparse({{1, 0.5}});
  ASSERT_EQ(lu_append_eta(lu_.get(), 0, col.get(), 3, 2.0, 10, 2), 0);
  in.set_sparse({{3, 1.0}, {1, 1.0}});
  ASSERT_EQ(lu_btran(lu_.get(), in.get(), out.get()), 0);
  EXPECT_EQ(out.get()->count, SPX_VECTOR_DENSE);
  // y E^-1 with E^-1 the identity but column 3 = (.., -0.25 at 1, 0.5 at 3):
  // y_3 = 0.5 * 1 + (-0.25) * 1.
  const std::vector<double> y = out.dense();
  EXPECT_DOUBLE_EQ(y[3], 0.25);
  EXPECT_DOUBLE_EQ(y[1], 1.0);
  EXPECT_TRUE(lutest::work_arrays_zero(lu_.get()));
}

// Values that fall below the drop tolerance on the way leave the output, and
// the indices they feed are still solved (here one that has its own input).
TEST(LuSolveKernels, DroppedValuesStillReleaseTheirDependants) {
  lutest::Factor lu(nullptr, 3, 3, 9, 5, 4);
  ASSERT_EQ(lu.code(), 0);
  // Unit columns: 0 feeds 1 with 1.0, 1 feeds 2 with 1.0.
  LuFile& f = lu->file;
  const int32_t idx[] = {0, 1, 1, 2, 2};
  for (int s = 0; s < 5; ++s) {
    f.idx[s] = idx[s];
    f.val[s] = 1.0;
  }
  lu->multCols[0] = {2, 0};
  lu->multCols[1] = {2, 2};
  lu->multCols[2] = {1, 4};
  lutest::Vec in(3), out(3);
  in.set_sparse({{1, 1.0 - 1e-6}, {0, 1.0}, {2, 5.0}});
  lu_solve_unit_sparse(lu.get(), lu->multCols, in.get(), out.get(), 1e-3);
  ASSERT_EQ(out.get()->count, 2);
  EXPECT_EQ(out.get()->index[0], 0);
  EXPECT_EQ(out.get()->value[0], 1.0);
  EXPECT_EQ(out.get()->index[1], 2);
  EXPECT_EQ(out.get()->value[1], 5.0);
  EXPECT_TRUE(lutest::work_arrays_zero(lu.get()));
}

// Updates that all replace the same position chain their row nodes through
// one position; the sparse BTRAN must take them newest first.
TEST(LuSolveKernels, SparseBtranFollowsChainsThroughOnePosition) {
  const int32_t m = 8;
  lutest::Factor lu(nullptr, m, m, 16, 5, 10);
  lu->solveFlag = 1;
  Dense b(m, m);
  for (int32_t i = 0; i < m; ++i) b.at(i, i) = 1.0;
  // Position 2 is replaced four times, position 5 once in between; each new
  // column is given as its FTRAN through the present basis.
  qv_srand(3);
  for (int step = 0; step < 5; ++step) {
    const int32_t pos = step == 2 ? 5 : 2;
    std::vector<double> a(m, 0.0);
    for (int32_t i = 0; i < m; ++i) a[i] = (i == pos ? 2.0 : 0.0) + (qv_rand() % 3 == 0 ? 0.5 : 0.0);
    std::vector<double> alpha;
    ASSERT_TRUE(lutest::dense_solve(b, a, false, &alpha));
    lutest::Vec col(m);
    std::vector<std::pair<int32_t, double>> e;
    int32_t len = 0;
    for (int32_t i = 0; i < m; ++i) {
      if (alpha[i] == 0.0) continue;
      ++len;
      if (i != pos) e.push_back({i, alpha[i]});
    }
    col.set_sparse(e);
    ASSERT_EQ(lu_append_eta(lu.get(), 0, col.get(), pos, alpha[pos], 10, len), 0);
    for (int32_t i = 0; i < m; ++i) b.at(i, pos) = a[i];
  }
  for (int32_t p = 0; p < m; ++p) {
    std::vector<double> rhs(m, 0.0), ref;
    rhs[p] = 1.0;
    ASSERT_TRUE(lutest::dense_solve(b, rhs, true, &ref));
    lutest::Vec in(m), out(m);
    in.set_sparse({{p, 1.0}});
    ASSERT_EQ(lu_btran(lu.get(), in.get(), out.get()), 0);
    EXPECT_GE(out.get()->count, 0);
    EXPECT_LT(lutest::max_abs_diff(out.dense(), ref), 1e-12) << "unit " << p;
    EXPECT_TRUE(lutest::work_arrays_zero(lu.get()));
  }
}

}  // namespace

namespace {

// One solve of a mixed run: FTRAN or BTRAN of a sparse or dense input.
struct MixedSolve {
  bool transposed;
  std::vector<std::pair<int32_t, double>> sparse;  // empty: dense input
  std::vector<double> dense;
};

// Runs a solve on the factor; with denseOnly every stage is told that its
// results have been dense, so it takes its dense loop.
std::vector<double> run_solve(LuFactor* lu, int32_t m, const MixedSolve& s, bool denseOnly) {
  if (denseOnly) {
    for (double& d : lu->stageDensity) d = 1.0;
  }
  lutest::Vec in(m), out(m);
  if (s.sparse.empty()) {
    in.set_dense(s.dense);
  } else {
    in.set_sparse(s.sparse);
  }
  const int rc = s.transposed ? lu_btran(lu, in.get(), out.get()) : lu_ftran(lu, in.get(), out.get());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(lutest::work_arrays_zero(lu));
  return out.dense();
}

}  // namespace

// A run of solves whose result densities swing (columns and unit rows, then
// dense right-hand sides, then sparse inputs again) makes every stage switch
// between its topological path and its dense loop; each result agrees with
// that of the dense loops alone on the same factor, with updates held.
TEST(LuSolvePaths, SwitchingPathsGivesTheDenseResults) {
  qv_srand(71);
  const int32_t m = 300;
  const Dense d = random_lp_with_slacks(m, 4);
  lutest::Store store(d);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;  // structurals: a basis with fill
  lutest::Factor adaptive(store.get(), m, 3 * m, store.get()->nnz, 5, 40);
  lutest::Factor denseOnly(store.get(), m, 3 * m, store.get()->nnz, 5, 40);
  int rc = lu_factor(adaptive.get(), store.get(), head.data());
  if (rc != 0) {
    // A random square block may be singular: slack columns fill in.
    for (int32_t p = 0; p < m && rc != 0; ++p) {
      head[p] = 2 * m + p;
      rc = lu_factor(adaptive.get(), store.get(), head.data());
    }
  }
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(lu_factor(denseOnly.get(), store.get(), head.data()), 0);
  // A few updates, the same on both factors.
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t q = m + k;  // structural columns outside the basis
    std::vector<std::pair<int32_t, double>> e;
    const SpxMatVec& col = store.get()->vec[q];
    for (int32_t t = 0; t < col.count; ++t) e.push_back({col.index[t], col.value[t]});
    lutest::Vec in(m), alpha(m);
    in.set_sparse(e);
    ASSERT_EQ(lu_ftran(denseOnly.get(), in.get(), alpha.get()), 0);
    std::vector<double> a = alpha.dense();
    int32_t p = 0;
    for (int32_t i = 1; i < m; ++i)
      if (std::fabs(a[i]) > std::fabs(a[p])) p = i;
    ASSERT_GT(std::fabs(a[p]), 1e-3);
    const double pivot = a[p];
    int32_t len = 0;
    std::vector<std::pair<int32_t, double>> rest;
    for (int32_t i = 0; i < m; ++i) {
      if (std::fabs(a[i]) > 1e-13) ++len;
      if (i != p && a[i] != 0.0) rest.push_back({i, a[i]});
    }
    for (LuFactor* lu : {adaptive.get(), denseOnly.get()}) {
      lutest::Vec column(m);
      column.set_sparse(rest);
      ASSERT_EQ(lu_append_eta(lu, 0, column.get(), p, pivot, 40, len), 0);
    }
  }

  std::vector<MixedSolve> run;
  auto add_sparse = [&](int phase) {
    for (int t = 0; t < 40; ++t) {
      MixedSolve s;
      s.transposed = t % 2 == 1;
      if (s.transposed) {
        s.sparse = {{lutest::rand_below(m), 1.0}};
      } else {
        const SpxMatVec& col = store.get()->vec[lutest::rand_below(2 * m)];
        for (int32_t k = 0; k < col.count; ++k) s.sparse.push_back({col.index[k], col.value[k]});
        if (phase == 1 && s.sparse.empty()) s.sparse = {{0, 1.0}};
      }
      if (s.sparse.empty()) s.sparse = {{0, 1.0}};
      run.push_back(s);
    }
  };
  add_sparse(0);
  for (int t = 0; t < 60; ++t) {
    MixedSolve s;
    s.transposed = t % 2 == 1;
    s.dense.resize(m);
    for (double& v : s.dense) v = lutest::rand_uniform(-1.0, 1.0);
    run.push_back(s);
    // Sparse inputs among the dense ones take the dense loops while the
    // running density is high.
    MixedSolve u;
    u.transposed = t % 2 == 0;
    u.sparse = {{lutest::rand_below(m), 2.0}, {lutest::rand_below(m), -1.0}};
    if (u.sparse[0].first == u.sparse[1].first) u.sparse.pop_back();
    run.push_back(u);
  }
  add_sparse(1);
  add_sparse(1);
  add_sparse(1);

  int64_t sparseBefore[LU_STAGE_COUNT], denseSparseBefore[LU_STAGE_COUNT];
  for (int stage = 0; stage < LU_STAGE_COUNT; ++stage) {
    sparseBefore[stage] = adaptive->stageSparseSolves[stage];
    denseSparseBefore[stage] = denseOnly->stageSparseSolves[stage];
  }
  for (size_t k = 0; k < run.size(); ++k) {
    const std::vector<double> got = run_solve(adaptive.get(), m, run[k], false);
    const std::vector<double> want = run_solve(denseOnly.get(), m, run[k], true);
    EXPECT_LE(lutest::max_abs_diff(got, want), 1e-12 * (1.0 + lutest::max_abs(want)))
        << "solve " << k;
  }
  for (int stage = 0; stage < LU_STAGE_COUNT; ++stage) {
    EXPECT_GT(adaptive->stageSparseSolves[stage], sparseBefore[stage]) << "stage " << stage;
    EXPECT_GT(adaptive->stageDenseSolves[stage], 0) << "stage " << stage;
    EXPECT_EQ(denseOnly->stageSparseSolves[stage], denseSparseBefore[stage]) << "stage " << stage;
  }
}

namespace {

// The bits of a solve's result: its count and its entries (all m values of
// a dense result).
struct ResultBits {
  int32_t count = 0;
  std::vector<int32_t> index;
  std::vector<uint64_t> bits;
};

ResultBits bits_of(const SpxVector* v, int32_t m) {
  ResultBits r;
  r.count = v->count;
  const int32_t n = v->count < 0 ? m : v->count;
  for (int32_t k = 0; k < n; ++k) {
    if (v->count >= 0) r.index.push_back(v->index[k]);
    uint64_t b;
    std::memcpy(&b, &v->value[k], sizeof b);
    r.bits.push_back(b);
  }
  return r;
}

// One solve with every stage told to take its dense loop, the input given
// as a list or as a dense array.
ResultBits dense_loop_solve(LuFactor* lu, int32_t m, bool transposed,
                            const std::vector<std::pair<int32_t, double>>& entries,
                            bool asList) {
  for (double& d : lu->stageDensity) d = 1.0;
  lutest::Vec in(m), out(m);
  if (asList) {
    in.set_sparse(entries);
  } else {
    std::vector<double> x(m, 0.0);
    for (const auto& [i, v] : entries) x[i] += v;
    in.set_dense(x);
  }
  const int rc = transposed ? lu_btran(lu, in.get(), out.get()) : lu_ftran(lu, in.get(), out.get());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(lutest::work_arrays_zero(lu));
  return bits_of(out.get(), m);
}

}  // namespace

// A dense loop handed a short list visits only the pivots the list reaches;
// the other pivots hold exact zeros, so the result must carry the same bits
// as the loop over every pivot (reached by handing the same input as a dense
// array). Inputs from one entry to more than the loops' reach limit; FTRAN
// also with updates held (they see the same vector either way), BTRAN on the
// factor alone (its update pass sums in another order for lists).
TEST(LuSolvePaths, DenseLoopOnTheReachedPivotsGivesTheFullLoopsBits) {
  qv_srand(29);
  const int32_t m = 400;
  const Dense d = random_lp_with_slacks(m, 3);
  lutest::Store store(d);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;
  lutest::Factor lu(store.get(), m, 3 * m, store.get()->nnz, 5, 40);
  int rc = lu_factor(lu.get(), store.get(), head.data());
  for (int32_t p = 0; p < m && rc != 0; ++p) {
    head[p] = 2 * m + p;
    rc = lu_factor(lu.get(), store.get(), head.data());
  }
  ASSERT_EQ(rc, 0);

  std::vector<std::vector<std::pair<int32_t, double>>> inputs;
  for (int t = 0; t < 12; ++t) inputs.push_back({{lutest::rand_below(m), 1.0}});
  for (int t = 0; t < 12; ++t) {
    const SpxMatVec& col = store.get()->vec[lutest::rand_below(2 * m)];
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t k = 0; k < col.count; ++k) e.push_back({col.index[k], col.value[k]});
    if (!e.empty()) inputs.push_back(e);
  }
  for (int t = 0; t < 6; ++t) {
    std::set<int32_t> rows;
    while (static_cast<int32_t>(rows.size()) < m / 20) rows.insert(lutest::rand_below(m));
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t r : rows) e.push_back({r, lutest::rand_uniform(-1.0, 1.0)});
    inputs.push_back(e);
  }

  auto compare_all = [&](bool transposed, const char* what) {
    for (size_t k = 0; k < inputs.size(); ++k) {
      const ResultBits list = dense_loop_solve(lu.get(), m, transposed, inputs[k], true);
      const ResultBits dense = dense_loop_solve(lu.get(), m, transposed, inputs[k], false);
      EXPECT_EQ(list.count, dense.count) << what << " input " << k;
      EXPECT_EQ(list.index, dense.index) << what << " input " << k;
      EXPECT_EQ(list.bits, dense.bits) << what << " input " << k;
    }
  };
  compare_all(false, "ftran");
  compare_all(true, "btran");

  for (int32_t k = 0; k < 10; ++k) {
    const SpxMatVec& col = store.get()->vec[m + k];
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t t = 0; t < col.count; ++t) e.push_back({col.index[t], col.value[t]});
    lutest::Vec in(m), alpha(m);
    in.set_sparse(e);
    ASSERT_EQ(lu_ftran(lu.get(), in.get(), alpha.get()), 0);
    const std::vector<double> a = alpha.dense();
    int32_t p = 0;
    for (int32_t i = 1; i < m; ++i)
      if (std::fabs(a[i]) > std::fabs(a[p])) p = i;
    ASSERT_GT(std::fabs(a[p]), 1e-3);
    int32_t len = 0;
    std::vector<std::pair<int32_t, double>> rest;
    for (int32_t i = 0; i < m; ++i) {
      if (std::fabs(a[i]) > 1e-13) ++len;
      if (i != p && a[i] != 0.0) rest.push_back({i, a[i]});
    }
    lutest::Vec column(m);
    column.set_sparse(rest);
    ASSERT_EQ(lu_append_eta(lu.get(), 0, column.get(), p, a[p], 40, len), 0);
  }
  compare_all(false, "ftran with updates");
}
