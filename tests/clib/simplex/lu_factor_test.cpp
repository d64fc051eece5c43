// The factor object: the file estimate, update records and their room rules,
// refactorization advice, queries, the stale file after a reset, and the
// transposed copies' file growth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/simplex/lu_factor.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

struct EstimateCase {
  int32_t m, n;
  int64_t nnz;
  int32_t palloc;
  int64_t expected;
};

// The first two differ only in the row count around 100 (factor 10 or 4 in
// the fill term); the third overflows 32 bits in that term (4 * 600000 *
// 60000) but not in its result.
TEST(LuFileEstimate, FollowsTheSizeRules) {
  const EstimateCase cases[] = {
      {50, 100, 300, 5, 7444},          {101, 200, 600, 5, 9330},
      {60000, 60000, 600000, 5, 12599844}, {50, 50, 0, 0, 36},
      {3000, 9000, 40000, 5, 333312},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lu_file_estimate(c.m, c.n, c.nnz, c.palloc), c.expected) << c.m << "x" << c.n;
  }
}

TEST(LuFileEstimate, HugeModelsStayAddressable) {
  const int64_t cap = lu_file_estimate(2000000, 3000000, 2000000000, 5);
  EXPECT_EQ(cap, LU_FILE_MAX_CAP);
  const int64_t tall = lu_file_estimate(3000000, 100, 900000000, 50);
  EXPECT_GT(tall, 0);
  EXPECT_LE(tall, LU_FILE_MAX_CAP);
}

TEST(LuNew, RefusesNegativeSizes) {
  int code = 0;
  EXPECT_EQ(lu_new(nullptr, -1, 5, 10, 5, 10, &code), nullptr);
  EXPECT_EQ(code, 2015);
  EXPECT_EQ(lu_new(nullptr, 5, 5, 10, 5, -1, &code), nullptr);
  EXPECT_EQ(code, 2015);
}

TEST(LuNew, StartsEmptyWithZeroWorkArrays) {
  int code = -1;
  LuFactor* lu = lu_new(nullptr, 40, 60, 300, 5, 25, &code);
  ASSERT_NE(lu, nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(lu_status(lu), LU_STATUS_EMPTY);
  EXPECT_EQ(lu_eta_count(lu), 0);
  EXPECT_EQ(lu_file_capacity(lu), lu_file_estimate(40, 60, 300, 5));
  EXPECT_EQ(lu->file.used, 0);
  EXPECT_EQ(lu->file.top, lu->file.cap - 1);
  EXPECT_TRUE(lutest::work_arrays_zero(lu));
  lu_free(&lu);
  EXPECT_EQ(lu, nullptr);
  lu_free(&lu);  // a second release does nothing
}

// A factor of the 50 x 50 slack basis held in a file just large enough.
class SlackFactor : public ::testing::Test {
 protected:
  static constexpr int32_t kM = 50;
  SlackFactor() : store_(Dense(kM, kM)), lu_(store_.get(), kM, kM, 0, 0, 200) {}
  void SetUp() override {
    std::vector<int32_t> head(kM);
    for (int32_t p = 0; p < kM; ++p) head[p] = kM + p;
    ASSERT_EQ(lu_factor(lu_.get(), store_.get(), head.data()), 0);
  }
  // A dense update column with every entry set, the pivot position cleared.
  int append_dense(int32_t pos) {
    lutest::Vec col(kM);
    std::vector<double> x(kM, 0.5);
    x[pos] = 0.0;
    col.set_dense(x);
    return lu_append_eta(lu_.get(), 0, col.get(), pos, 2.0, 200, kM);
  }
  int append_unit(int32_t pos) {
    lutest::Vec col(kM);
    col.set_sparse({});
    return lu_append_eta(lu_.get(), 0, col.get(), pos, 4.0, 200, 1);
  }
  lutest::Store store_;
  lutest::Factor lu_;
};

TEST_F(SlackFactor, ColumnOfThePivotAloneGivesOneEntry) {
  ASSERT_EQ(append_unit(7), 0);
  const EtaRecord& rec = lu_->etas[0];
  EXPECT_EQ(rec.pos, 7);
  EXPECT_EQ(rec.len, 1);
  EXPECT_EQ(lu_->file.idx[rec.start], 7);
  EXPECT_EQ(lu_->file.val[rec.start], 0.25);
  // The record's only row node follows its entries and names the update.
  EXPECT_EQ(lu_->rowEtaHead[7], rec.start + 1);
  EXPECT_EQ(lu_->file.idx[rec.start + 1], -1);
  EXPECT_EQ(lu_->file.idx[rec.start + 2], 0);
  EXPECT_EQ(lu_eta_count(lu_.get()), 1);
  EXPECT_EQ(lu_eta_nnz(lu_.get()), 1);
}

TEST_F(SlackFactor, SignFlagNegatesTheFurtherEntries) {
  lutest::Vec col(kM);
  col.set_sparse({{3, 1.0}, {9, -2.0}});
  ASSERT_EQ(lu_append_eta(lu_.get(), 1, col.get(), 5, 4.0, 200, 3), 0);
  const EtaRecord& rec = lu_->etas[0];
  ASSERT_EQ(rec.len, 3);
  EXPECT_EQ(lu_->file.val[rec.start], 0.25);
  EXPECT_EQ(lu_->file.idx[rec.start + 1], 3);
  EXPECT_EQ(lu_->file.val[rec.start + 1], 0.25);
  EXPECT_EQ(lu_->file.idx[rec.start + 2], 9);
  EXPECT_EQ(lu_->file.val[rec.start + 2], -0.5);
}

TEST_F(SlackFactor, FullFileGrowsWhileFewUpdatesAreHeld) {
  const int32_t cap = lu_file_capacity(lu_.get());
  int rc = 0;
  int32_t appended = 0;
  while ((rc = append_dense(appended % kM)) == 0) ++appended;
  ASSERT_EQ(rc, 4);
  ASSERT_LE(appended, 30);
  // 100 * max(5, len) more slots; the records held stay.
  EXPECT_EQ(lu_file_capacity(lu_.get()), cap + 100 * kM);
  EXPECT_EQ(lu_eta_count(lu_.get()), appended);
}

TEST_F(SlackFactor, FullFileAfterManyUpdatesAsksForRefactorization) {
  const int32_t cap = lu_file_capacity(lu_.get());
  int rc = 0;
  int32_t appended = 0;
  while ((rc = append_unit(appended % kM)) == 0) ++appended;
  ASSERT_EQ(rc, 4);
  EXPECT_GT(appended, 30);
  EXPECT_EQ(lu_file_capacity(lu_.get()), cap);
}

TEST_F(SlackFactor, BadUpdatesAreRefused) {
  lutest::Vec col(kM);
  col.set_sparse({{3, 1.0}});
  EXPECT_EQ(lu_append_eta(lu_.get(), 0, col.get(), 5, 0.0, 200, 2), 1);
  EXPECT_EQ(lu_append_eta(lu_.get(), 0, col.get(), kM, 1.0, 200, 2), 2015);
  col.set_sparse({{kM + 3, 1.0}});
  EXPECT_EQ(lu_append_eta(lu_.get(), 0, col.get(), 5, 1.0, 200, 2), 2015);
  EXPECT_EQ(lu_eta_count(lu_.get()), 0);
  EXPECT_EQ(lu_add_update_count(lu_.get(), 0), 0);
  EXPECT_EQ(lu_add_update_count(lu_.get(), 1), 2015);
  EXPECT_EQ(lu_eta_count(lu_.get()), 0);
}

// Updates held when a factorization begins are its pNnz, and half their
// average length is the next etaHalfAvg.
TEST_F(SlackFactor, RefactorizationCountsTheUpdatesItDrops) {
  for (int32_t k = 0; k < 2; ++k) ASSERT_EQ(append_dense(k), 0);
  std::vector<int32_t> head(kM);
  for (int32_t p = 0; p < kM; ++p) head[p] = kM + p;
  ASSERT_EQ(lu_factor(lu_.get(), store_.get(), head.data()), 0);
  EXPECT_EQ(lu_pnnz(lu_.get()), 2 * kM);
  EXPECT_EQ(lu_eta_half_avg(lu_.get()), kM / 2);
  EXPECT_EQ(lu_eta_count(lu_.get()), 0);
  for (int32_t j = 0; j < kM; ++j) EXPECT_EQ(lu_->rowEtaHead[j], -1);
}

TEST(LuAppendEta, CapacityIsAHardLimit) {
  lutest::Factor lu(nullptr, 10, 10, 10, 5, 2);
  lu->solveFlag = 1;
  lutest::Vec col(10);
  col.set_sparse({{1, 1.0}});
  EXPECT_EQ(lu_append_eta(lu.get(), 0, col.get(), 0, 1.0, 100, 2), 0);
  EXPECT_EQ(lu_append_eta(lu.get(), 0, col.get(), 2, 1.0, 100, 2), 0);
  // A limit above the capacity does not let a third record in.
  EXPECT_EQ(lu_append_eta(lu.get(), 0, col.get(), 3, 1.0, 100, 2), 4);
  EXPECT_EQ(lu_eta_count(lu.get()), 2);
  EXPECT_EQ(lu_refactor_advice(lu.get(), 2, 50), 2);
}

struct AdviceCase {
  int32_t m, etaCount, etaNnz, multNnz, pivNnz, etaLimit;
  int expected;
};

TEST(LuRefactorAdvice, AnswersByCountAndFill) {
  const AdviceCase cases[] = {
      {1000, 100, 1000000, 1000, 1000, 200, 0},  // k <= 2 * fillCheckMin: no fill test
      {1000, 200, 10, 1000, 1000, 200, 2},       // at the limit
      {1000, 250, 10, 1000, 1000, 200, 2},       // above the limit
      {1000, 120, 10, 5000, 5000, 200, 0},       // little fill
      {1000, 120, 200000, 5000, 5000, 200, 10},  // 4e8 > 8.5e3 ^ 2
      // 2 * m * etaNnz = 3e9 wraps in 32 bits; (60000 + 60000 - 75000)^2 = 2.025e9.
      {50000, 150, 30000, 60000, 60000, 1000, 10},
      {50000, 150, 20000, 60000, 60000, 1000, 0},
  };
  for (const auto& c : cases) {
    LuFactor lu{};
    lu.m = c.m;
    lu.etaCount = c.etaCount;
    lu.etaNnz = c.etaNnz;
    lu.multNnz = c.multNnz;
    lu.pivNnz = c.pivNnz;
    EXPECT_EQ(lu_refactor_advice(&lu, c.etaLimit, 50), c.expected)
        << "m " << c.m << " k " << c.etaCount << " etaNnz " << c.etaNnz;
  }
}

TEST(LuQuery, AnswersTheKnownCodes) {
  LuFactor lu{};
  lu.multNnz = 11;
  lu.pivNnz = 12;
  lu.pNnz = 13;
  lu.etaHalfAvg = 14;
  lu.etaNnz = 15;
  lu.etaCount = 16;
  lu.file.cap = 17;
  for (int32_t code = 100; code <= 106; ++code) {
    int32_t out = -5;
    EXPECT_EQ(lu_query(&lu, code, &out), 0);
    EXPECT_EQ(out, code - 89);
  }
  int32_t out = -5;
  EXPECT_EQ(lu_query(&lu, 107, &out), -1);
  EXPECT_EQ(out, -5);
}

// A factor of a random basis with three updates held.
class UpdatedFactor : public ::testing::Test {
 protected:
  static constexpr int32_t kM = 12;
  UpdatedFactor() : store_(make()), lu_(store_.get(), kM, kM, store_.get()->nnz, 5, 20) {}
  static Dense make() {
    qv_srand(8);
    Dense d(kM, kM);
    for (int32_t j = 0; j < kM; ++j) {
      d.at(j, j) = 2.0;
      d.at(lutest::rand_below(kM), j) += 0.5;
      d.at(lutest::rand_below(kM), j) -= 0.25;
    }
    return d;
  }
  void SetUp() override {
    head_.resize(kM);
    for (int32_t p = 0; p < kM; ++p) head_[p] = p;
    ASSERT_EQ(lu_factor(lu_.get(), store_.get(), head_.data()), 0);
    lutest::Vec col(kM);
    for (int32_t k = 0; k < 3; ++k) {
      col.set_sparse({{(k + 4) % kM, 0.5}});
      ASSERT_EQ(lu_append_eta(lu_.get(), 0, col.get(), k, 2.0, 20, 2), 0);
    }
  }
  // FTRAN of a fixed right-hand side.
  std::vector<double> solve() {
    lutest::Vec in(kM), out(kM);
    in.set_sparse({{1, 1.0}, {6, -2.0}});
    EXPECT_EQ(lu_ftran(lu_.get(), in.get(), out.get()), 0);
    return out.dense();
  }
  lutest::Store store_;
  lutest::Factor lu_;
  std::vector<int32_t> head_;
};

TEST_F(UpdatedFactor, RefreshForgetsUpdatesWithoutReclaimingTheirSpace) {
  const int32_t usedBefore = lu_->file.used;
  ASSERT_EQ(lu_reset_updates(lu_.get()), 0);
  EXPECT_EQ(lu_eta_count(lu_.get()), 0);
  EXPECT_GT(lu_->file.used, usedBefore);
  // The solves are those of the factorized basis again.
  std::vector<double> ref;
  std::vector<double> rhs(kM, 0.0);
  rhs[1] = 1.0;
  rhs[6] = -2.0;
  ASSERT_TRUE(lutest::dense_solve(lutest::basis_matrix(store_.get(), head_), rhs, false, &ref));
  EXPECT_LT(lutest::max_abs_diff(solve(), ref), 1e-12);
}

// After the file is emptied the pivot rows are still in it: refreshing the
// updates must not write its copies over them, and nothing may be solved or
// appended until a refactorization.
TEST_F(UpdatedFactor, ResetFileMakesTheFactorStale) {
  const int32_t pivotEnd = lu_->pivNnz;
  std::vector<int32_t> idxBefore(lu_->file.idx, lu_->file.idx + pivotEnd);
  std::vector<double> valBefore(lu_->file.val, lu_->file.val + pivotEnd);

  lu_reset_file(lu_.get());
  EXPECT_EQ(lu_status(lu_.get()), LU_STATUS_STALE);
  EXPECT_EQ(lu_reset_updates(lu_.get()), 4);
  EXPECT_TRUE(std::equal(idxBefore.begin(), idxBefore.end(), lu_->file.idx));
  EXPECT_TRUE(std::equal(valBefore.begin(), valBefore.end(), lu_->file.val));

  lutest::Vec col(kM), in(kM), out(kM);
  col.set_sparse({{2, 1.0}});
  EXPECT_EQ(lu_append_eta(lu_.get(), 0, col.get(), 0, 1.0, 20, 2), 4);
  in.set_sparse({{0, 1.0}});
  EXPECT_EQ(lu_ftran(lu_.get(), in.get(), out.get()), 4);
  in.set_sparse({{0, 1.0}});
  EXPECT_EQ(lu_btran(lu_.get(), in.get(), out.get()), 4);
  EXPECT_TRUE(std::equal(idxBefore.begin(), idxBefore.end(), lu_->file.idx));

  ASSERT_EQ(lu_factor(lu_.get(), store_.get(), head_.data()), 0);
  EXPECT_EQ(lu_status(lu_.get()), LU_STATUS_FACTORED);
  // The three updates held at the reset still count for the log.
  EXPECT_EQ(lu_pnnz(lu_.get()), 6);
  std::vector<double> rhs(kM, 0.0), ref;
  rhs[1] = 1.0;
  rhs[6] = -2.0;
  ASSERT_TRUE(lutest::dense_solve(lutest::basis_matrix(store_.get(), head_), rhs, false, &ref));
  EXPECT_LT(lutest::max_abs_diff(solve(), ref), 1e-12);
}

// The copies need more room than is free: the file grows beyond its present
// size even where the size rule (45 per target plus twice the entries) asks
// for less, so that the factorization that follows cannot run short again.
TEST(LuTranspose, GrowsTheFileButNeverShrinksIt) {
  LuFile file{};
  ASSERT_EQ(mem_calloc(&file.idx, 1000), 0);
  ASSERT_EQ(mem_calloc(&file.val, 1000), 0);
  file.cap = 1000;
  // Source: 3 vectors of lengths 2, 1, 2 at slots 0..4.
  const int32_t idx[] = {1, 0, 2, 0, 2};
  const double val[] = {10, 11, 20, 30, 31};
  for (int s = 0; s < 5; ++s) {
    file.idx[s] = idx[s];
    file.val[s] = val[s];
  }
  const LuVec source[] = {{2, 0}, {1, 2}, {2, 3}};
  LuVec target[3];
  file.used = 990;
  file.top = 993;
  EXPECT_EQ(lu_transpose(3, 3, source, target, &file), 4);
  EXPECT_GE(file.cap, 1000 + 2 * 5);

  file.used = 5;
  file.top = file.cap - 1;
  ASSERT_EQ(lu_transpose(3, 3, source, target, &file), 0);
  // Entries 0 of the sources come first in their targets, then the rest in
  // source order.
  EXPECT_EQ(target[1].len, 1);
  EXPECT_EQ(file.idx[target[1].start], 0);
  EXPECT_EQ(file.val[target[1].start], 10);
  ASSERT_EQ(target[0].len, 2);
  EXPECT_EQ(file.idx[target[0].start], 2);  // entry 0 of source 2 comes first
  EXPECT_EQ(file.val[target[0].start], 30);
  EXPECT_EQ(file.idx[target[0].start + 1], 0);
  EXPECT_EQ(file.val[target[0].start + 1], 11);
  ASSERT_EQ(target[2].len, 2);
  EXPECT_EQ(file.idx[target[2].start], 1);
  EXPECT_EQ(file.idx[target[2].start + 1], 2);
  EXPECT_EQ(file.used, 10);
  mem_free(file.idx);
  mem_free(file.val);
}

TEST(LuFileGrow, RefusesToShrinkOrPassTheLimit) {
  LuFile file{};
  ASSERT_EQ(mem_calloc(&file.idx, 8), 0);
  ASSERT_EQ(mem_calloc(&file.val, 8), 0);
  file.cap = 8;
  EXPECT_EQ(lu_file_grow(&file, 4), 2);
  EXPECT_EQ(lu_file_grow(&file, 8), 2);
  EXPECT_EQ(file.cap, 8);
  EXPECT_EQ(lu_file_grow(&file, 16), 0);
  EXPECT_EQ(file.cap, 16);
  file.idx[15] = 1;
  file.val[15] = 1.0;
  mem_free(file.idx);
  mem_free(file.val);
}

}  // namespace

// The file is not cleared when the factor is made: whatever it holds before
// the first factorization must not reach a solve. A factor whose file starts
// full of garbage (NaN values, indices far out of range) gives the same
// solves, to the last bit, as one whose file starts zeroed, through a
// factorization, updates and a refactorization of the updated basis.
TEST(LuNew, FormerFileContentsNeverReachASolve) {
  struct Case {
    int32_t m;
    int32_t extraPerColumn;  // off-diagonal entries per column
    uint32_t seed;
  };
  const Case cases[] = {{12, 2, 3}, {40, 4, 11}, {90, 6, 29}};
  for (const Case& c : cases) {
    qv_srand(c.seed);
    Dense d(c.m, 2 * c.m);
    for (int32_t j = 0; j < 2 * c.m; ++j) {
      d.at(j % c.m, j) = lutest::rand_uniform(1.0, 3.0);
      for (int32_t e = 0; e < c.extraPerColumn; ++e)
        d.at(lutest::rand_below(c.m), j) += lutest::rand_uniform(-1.0, 1.0);
    }
    lutest::Store store(d);
    ASSERT_EQ(store.rc(), 0);
    const int64_t nnz = store.get()->nnz;

    auto run = [&](bool garbage) {
      lutest::Factor lu(store.get(), c.m, 2 * c.m, nnz, 5, 20);
      EXPECT_NE(lu.get(), nullptr);
      std::vector<double> out;
      if (lu.get() == nullptr) return out;
      LuFile& f = lu->file;
      for (int32_t s = 0; s < f.cap; ++s) {
        f.idx[s] = garbage ? INT32_MAX - s : 0;
        f.val[s] = garbage ? std::nan("") : 0.0;
      }
      std::vector<int32_t> head(c.m);
      for (int32_t p = 0; p < c.m; ++p) head[p] = p;
      EXPECT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
      lutest::Vec col(c.m), in(c.m), res(c.m);
      for (int32_t k = 0; k < 5; ++k) {
        col.set_sparse({{(k + 3) % c.m, 0.5}, {(k + 7) % c.m, -0.25}});
        EXPECT_EQ(lu_append_eta(lu.get(), 0, col.get(), k, 2.0, 20, 3), 0);
      }
      for (int32_t trial = 0; trial < 2; ++trial) {
        in.set_sparse({{1, 1.0}, {c.m - 1, -2.0}});
        EXPECT_EQ(lu_ftran(lu.get(), in.get(), res.get()), 0);
        for (double v : res.dense()) out.push_back(v);
        in.set_sparse({{0, 3.0}, {c.m / 2, 1.0}});
        EXPECT_EQ(lu_btran(lu.get(), in.get(), res.get()), 0);
        for (double v : res.dense()) out.push_back(v);
        // Then a basis with half the positions on the other columns.
        for (int32_t p = 0; p < c.m; p += 2) head[p] = c.m + p;
        EXPECT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
      }
      return out;
    };
    const std::vector<double> zeroed = run(false);
    const std::vector<double> dirty = run(true);
    ASSERT_EQ(zeroed.size(), dirty.size()) << c.m;
    EXPECT_EQ(std::memcmp(zeroed.data(), dirty.data(), zeroed.size() * sizeof(double)), 0)
        << c.m;
  }
}
