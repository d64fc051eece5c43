// Candidate lists of the dual pricing, and the primal's start: its set-up and
// the crash basis.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_work.h"
#include "tests/support/sanitized.h"

namespace {

// ---------------------------------------------------------------------------
// Candidate lists

// A small fixed-step generator of the test's own, so that the cases repeat.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  uint32_t next() {
    s_ = s_ * 1103515245u + 12345u;
    return (s_ >> 8) & 0xFFFFFF;
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 16777216.0); }
  int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t s_;
};

// The expected list: the given positions by decreasing violation^2 / weight,
// the smaller position first on equal scores.
std::vector<int32_t> ranked(std::vector<int32_t> positions, const std::vector<double>& violation,
                            const std::vector<double>& weights) {
  std::sort(positions.begin(), positions.end(), [&](int32_t a, int32_t b) {
    const double ka = violation[a] * violation[a] / weights[a];
    const double kb = violation[b] * violation[b] / weights[b];
    if (ka != kb) return ka > kb;
    return a < b;
  });
  return positions;
}

// Positions 0..5 with their basic variables 10 - i; bounds [0, 1] except
// position 4 (free below) and position 5 (fixed at 2).
struct BoundRows {
  static constexpr int32_t m = 6;
  std::vector<int32_t> head{10, 9, 8, 7, 6, 5};
  std::vector<double> lower = std::vector<double>(11, 0.0);
  std::vector<double> upper = std::vector<double>(11, 1.0);
  BoundRows() {
    lower[6] = -1e30;
    lower[5] = 2.0;
    upper[5] = 2.0;
  }
};

TEST(CandBuild, ListsViolatedPositionsBestFirst) {
  BoundRows r;
  const double tol = 0.25;
  //                      below   inside  above   at -tol  free    fixed, above
  std::vector<double> xB{-1.0, 0.5, 3.0, -0.25, -1e20, 2.5};
  std::vector<double> weights{4.0, 1.0, 16.0, 1.0, 1.0, 1.0};
  std::vector<char> marks{'2', '0', '1', '2', '2', '3'};
  std::vector<int32_t> list(r.m, -7);
  std::vector<double> keys(r.m, 0.0);
  int32_t count = -1;
  spx_cand_build(r.m, tol, list.data(), marks.data(), xB.data(), weights.data(), r.head.data(),
                 r.lower.data(), r.upper.data(), keys.data(), &count);
  // Scores: position 0 1/4, position 2 4/16, position 3 1/16 (on the edge of
  // the band counts), position 5 is rejected and stays out. 0 and 2 tie.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 3),
            (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(std::string(marks.begin(), marks.end()), "010013");
  for (double k : keys) EXPECT_EQ(k, 0.0);
}

TEST(CandBuild, NoViolationGivesAnEmptyListAndLeavesItAlone) {
  BoundRows r;
  std::vector<double> xB{0.0, 1.0, 0.5, 1.2, -5.0, 2.0};
  std::vector<double> weights(r.m, 1.0);
  std::vector<char> marks(r.m, '2');
  std::vector<int32_t> list(r.m, -7);
  std::vector<double> keys(r.m, 0.0);
  int32_t count = -1;
  spx_cand_build(r.m, 0.25, list.data(), marks.data(), xB.data(), weights.data(), r.head.data(),
                 r.lower.data(), r.upper.data(), keys.data(), &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, std::vector<int32_t>(r.m, -7));
  EXPECT_EQ(std::string(marks.begin(), marks.end()), "111111");

  std::vector<double> values{0.5, -0.5, 0.0, 0.25, -0.25, 0.1};
  spx_cand_build_phase1(r.m, 0.5, list.data(), marks.data(), values.data(), weights.data(),
                        keys.data(), &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, std::vector<int32_t>(r.m, -7));
}

TEST(CandBuild, PhaseOneMeasuresTheMagnitudeAboveTheTolerance) {
  const int32_t m = 5;
  std::vector<double> values{0.5, -2.0, 1.0, -0.6, 0.0};
  std::vector<double> weights{1.0, 2.0, 1.0, 1.0, 1.0};
  std::vector<char> marks(m, '1');
  std::vector<int32_t> list(m, -1);
  std::vector<double> keys(m, 0.0);
  int32_t count = 0;
  spx_cand_build_phase1(m, 0.5, list.data(), marks.data(), values.data(), weights.data(),
                        keys.data(), &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 3),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(std::string(marks.begin(), marks.end()), "10001");
}

// The pricing's view between two list builds: after a build it pivots on
// some listed rows, changes values (a changed row is marked '2' when it is
// infeasible, else '1'), rejects rows ('3') and may change weights. The
// rebuild must give the still-unused old candidates and the new ones in
// score order, as a fresh sort of that set would.
TEST(CandRebuild, KeepsUnusedCandidatesAndMergesTheNewOnes) {
  for (int phase1 = 0; phase1 <= 1; ++phase1) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << "phase1 " << phase1 << " seed " << seed);
      Lcg rng(seed);
      // Every eighth case a long list, with many equal scores among its
      // entries.
      const int32_t m = seed % 8 == 0 ? 1000 + rng.below(3000) : 5 + rng.below(60);
      const double tol = 0.1;
      std::vector<int32_t> head(m);
      std::vector<double> lower(m), upper(m), values(m), weights(m);
      for (int32_t i = 0; i < m; ++i) {
        head[i] = m - 1 - i;
        lower[i] = -1.0;
        upper[i] = 1.0;
        // Coarse values, so that equal scores occur.
        values[i] = 0.5 * (rng.below(9) - 4);
        weights[i] = 1.0 + rng.below(3);
      }
      auto violation = [&](int32_t i) {
        if (phase1) return std::fabs(values[i]) > tol ? std::fabs(values[i]) : 0.0;
        const int32_t k = head[i];
        if (values[i] <= lower[k] - tol) return lower[k] - values[i];
        if (values[i] >= upper[k] + tol) return values[i] - upper[k];
        return 0.0;
      };
      std::vector<char> marks(m, '1');
      for (int32_t i = 0; i < m; ++i) {
        if (rng.below(8) == 0) marks[i] = '3';
      }
      std::vector<int32_t> list(m, -1), buffer(m, 0);
      std::vector<double> keys(m, 0.0);
      int32_t count = -1;
      auto build = [&]() {
        if (phase1) {
          spx_cand_build_phase1(m, tol, list.data(), marks.data(), values.data(), weights.data(),
                                keys.data(), &count);
        } else {
          spx_cand_build(m, tol, list.data(), marks.data(), values.data(), weights.data(),
                         head.data(), lower.data(), upper.data(), keys.data(), &count);
        }
      };
      build();

      // Pivots and updates.
      for (int32_t step = 0; step < 6; ++step) {
        const int32_t i = rng.below(m);
        if (marks[i] == '3') continue;
        values[i] = 0.5 * (rng.below(9) - 4);
        marks[i] = violation(i) > 0.0 ? '2' : '1';
      }
      for (int32_t step = 0; step < 2; ++step) marks[rng.below(m)] = '3';
      // A weight change of a listed row that keeps its mark moves it out of
      // the old order.
      for (int32_t k = 0; k < count; ++k) {
        if (rng.below(4) == 0) weights[list[k]] *= 8.0;
      }

      std::vector<int32_t> expectedSet;
      std::vector<double> v(m);
      for (int32_t i = 0; i < m; ++i) {
        v[i] = violation(i);
        const auto oldEnd = list.begin() + count;
        const bool keptOld = marks[i] == '0' && std::find(list.begin(), oldEnd, i) != oldEnd;
        if ((keptOld || marks[i] == '2') && v[i] > 0.0) expectedSet.push_back(i);
      }
      const std::vector<int32_t> expected = ranked(expectedSet, v, weights);
      std::vector<char> expectedMarks = marks;
      for (int32_t i = 0; i < m; ++i) {
        if (expectedMarks[i] == '2') expectedMarks[i] = v[i] > 0.0 ? '0' : '1';
      }

      if (phase1) {
        spx_cand_rebuild_phase1(m, tol, list.data(), marks.data(), values.data(), weights.data(),
                                keys.data(), buffer.data(), &count);
      } else {
        spx_cand_rebuild(m, tol, list.data(), marks.data(), values.data(), weights.data(),
                         head.data(), lower.data(), upper.data(), keys.data(), buffer.data(),
                         &count);
      }
      ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
      EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + count), expected);
      EXPECT_EQ(marks, expectedMarks);
      for (double k : keys) EXPECT_EQ(k, 0.0);
      for (int32_t b : buffer) EXPECT_EQ(b, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Primal start

constexpr double kInf = 1e30;

// A work object built by hand: the columns of a dense matrix (row-major,
// m x n) with the logicals, their row-wise copy with cross positions, row
// senses 'L' or 'E' for the slack bounds, and the arrays the primal's set-up
// reads. Arrays the set-up allocates are released with it.
class PrimalWork {
 public:
  PrimalWork(int32_t m, int32_t n, const std::vector<double>& dense, const std::string& senses)
      : m_(m), n_(n), cost_(m + n, 0.0), rhs_(m, 0.0), lower_(m + n, 0.0), upper_(m + n, kInf),
        dValues_(m + n, 0.0), status_(m + n, 0), head_(m, -1), basic_(m + 1, 0.0),
        mark_(m, 'N'), range_(m, 0.0) {
    std::vector<int32_t> start{0};
    std::vector<int32_t> rows;
    std::vector<double> vals;
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < m; ++i) {
        const double a = dense[static_cast<size_t>(i) * n + j];
        if (a != 0.0) {
          rows.push_back(i);
          vals.push_back(a);
        }
      }
      start.push_back(static_cast<int32_t>(rows.size()));
    }
    EXPECT_EQ(spx_cols_build(&w.columns, m, n, start.data(), rows.data(), vals.data()), 0);
    build_rows();
    for (int32_t i = 0; i < m; ++i) {
      if (senses[i] == 'E') upper_[n + i] = 0.0;
    }
    w.numRows = m;
    w.numCols = n;
    w.cost = cost_.data();
    w.rhs = rhs_.data();
    w.lower = lower_.data();
    w.upper = upper_.data();
    w.dValues = dValues_.data();
    w.basisStatus = status_.data();
    w.basisHead = head_.data();
    w.basicValues = basic_.data();
    w.basicMark = mark_.data();
    w.rangeOfBasic = range_.data();
    w.rowsOfMatrix = &rowCopy_;
    w.infinity = kInf;
    w.optTol = 1e-7;
    w.luSizeInit = 20;
    w.luSize = 20;
    w.dpSwitch = 1;
    w.primalPricing = -1;
  }
  ~PrimalWork() {
    spx_matrix_free(&w.columns);
    mem_release(&w.duals);
    mem_release(&w.rowShift);
    mem_release(&w.candidates);
    mem_release(&w.varWeights);
    mem_release(&w.tolBuckets);
  }
  PrimalWork(const PrimalWork&) = delete;
  PrimalWork& operator=(const PrimalWork&) = delete;

  std::vector<int32_t> status() const { return status_; }
  std::vector<int32_t> head() const { return head_; }
  std::string marks() const { return std::string(mark_.begin(), mark_.end()); }

  SimplexWork w{};

 private:
  // The row-wise copy of all n + m vectors, with the cross positions of both
  // copies filled in.
  void build_rows() {
    SpxMatrix* cols = w.columns;
    std::vector<int32_t> len(m_, 0);
    for (int32_t j = 0; j < cols->numVec; ++j) {
      for (int32_t k = 0; k < cols->vec[j].count; ++k) ++len[cols->vec[j].index[k]];
    }
    int64_t total = 0;
    for (int32_t l : len) total += l;
    rowIndex_.resize(total);
    rowPos_.resize(total);
    rowValue_.resize(total);
    rowVec_.resize(m_);
    int64_t at = 0;
    for (int32_t i = 0; i < m_; ++i) {
      rowVec_[i] = SpxMatVec{0, rowIndex_.data() + at, rowPos_.data() + at, rowValue_.data() + at};
      at += len[i];
    }
    for (int32_t j = 0; j < cols->numVec; ++j) {
      SpxMatVec& c = cols->vec[j];
      for (int32_t k = 0; k < c.count; ++k) {
        SpxMatVec& r = rowVec_[c.index[k]];
        r.index[r.count] = j;
        r.pos[r.count] = k;
        r.value[r.count] = c.value[k];
        c.pos[k] = r.count++;
      }
    }
    rowCopy_ = SpxMatrix{m_, n_, m_, total, rowVec_.data(), nullptr, nullptr, nullptr};
  }

  int32_t m_;
  int32_t n_;
  std::vector<double> cost_, rhs_, lower_, upper_, dValues_;
  std::vector<int32_t> status_, head_;
  std::vector<double> basic_;
  std::vector<char> mark_;
  std::vector<double> range_;
  std::vector<int32_t> rowIndex_, rowPos_;
  std::vector<double> rowValue_;
  std::vector<SpxMatVec> rowVec_;
  SpxMatrix rowCopy_{};
};

struct BucketCase {
  double optTol;
  double first;
};

TEST(PrimalInit, TolerancePowersStartJustAboveTheTolerance) {
  const BucketCase cases[] = {
      {1e-7, std::ldexp(1.0, -23)},  // 2^-24 <= 1e-7 < 2^-23
      {0.5, 1.0},                    // a power of two starts the next one
      {3.0, 4.0},
  };
  for (const BucketCase& c : cases) {
    SCOPED_TRACE(c.optTol);
    PrimalWork p(1, 1, {1.0}, "L");
    p.w.optTol = c.optTol;
    ASSERT_EQ(spx_primal_init(&p.w, nullptr), 0);
    EXPECT_EQ(p.w.tolBuckets[0], 0.0);
    for (int32_t k = 0; k < 58; ++k) EXPECT_EQ(p.w.tolBuckets[k + 1], std::ldexp(c.first, k)) << k;
    EXPECT_EQ(p.w.tolBuckets[59], HUGE_VAL);
  }
}

struct PricingCase {
  int32_t primalPricing;
  int32_t dpSwitch;
  int32_t weightsOff;
  int32_t startCount;
  int32_t weightMode;
};

TEST(PrimalInit, ChoosesThePricingWeightsAndResetsTheRun) {
  const PricingCase cases[] = {
      {-1, 1, 0, 0, 0}, {-1, 2, 0, 0, 2}, {0, 5, 0, 0, 0},
      {1, 1, 0, 0, 2},  {2, 1, 1, 0, 0},  {2, 1, 0, 3, 0},
  };
  for (const PricingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primalPricing << " " << c.dpSwitch << " "
                                    << c.weightsOff << " " << c.startCount);
    // Row 0: x0 + x1 <= 4.
    PrimalWork p(1, 2, {1.0, 1.0}, "L");
    p.w.primalPricing = c.primalPricing;
    p.w.dpSwitch = c.dpSwitch;
    p.w.weightsOff = c.weightsOff;
    p.w.startCount = c.startCount;
    p.w.cost[0] = -1.0;
    p.w.cost[1] = 2.0;
    p.w.badnum = 7;
    p.w.nworse = 3;
    p.w.wfact = 0;
    ASSERT_EQ(spx_primal_init(&p.w, nullptr), 0);
    EXPECT_EQ(p.w.weightMode, c.weightMode);
    EXPECT_EQ(p.w.primalPartial, 2);
    EXPECT_EQ(p.w.wfact, SPX_REFAC_START);
    EXPECT_EQ(p.w.luStatus, 10);
    EXPECT_EQ(p.w.leaveBoundKind, -1);
    EXPECT_EQ(p.w.ndualAtCheck, 3);
    EXPECT_EQ(p.w.badnum, 0);
    EXPECT_EQ(p.w.nworse, 0);
    EXPECT_EQ(p.w.primalInfeas, 1e30);
    EXPECT_EQ(p.w.dValues[0], -1.0);
    EXPECT_EQ(p.w.dValues[1], 2.0);
    if (c.weightMode == 2) {
      EXPECT_EQ(p.w.varWeights[0], 1.0);
      EXPECT_EQ(p.w.varWeights[1], 1.0);
      EXPECT_EQ(p.w.varWeights[2], 0.0);  // the basic slack
    }
  }
}

TEST(PrimalInit, UpdateCapacityIsAtMostTheRootRule) {
  // max(20, m^0.7): 20 for 8 rows, 25 for 100 rows (100^0.7 = 25.1).
  PrimalWork small(8, 1, std::vector<double>(8, 1.0), "LLLLLLLL");
  small.w.luSizeInit = 40;
  ASSERT_EQ(spx_primal_init(&small.w, nullptr), 0);
  EXPECT_EQ(small.w.luSizeInit, 20);
  EXPECT_EQ(small.w.luSize, 20);

  PrimalWork large(100, 1, std::vector<double>(100, 1.0), std::string(100, 'L'));
  large.w.luSizeInit = 40;
  large.w.luSize = 3;
  ASSERT_EQ(spx_primal_init(&large.w, nullptr), 0);
  EXPECT_EQ(large.w.luSizeInit, 25);
  EXPECT_EQ(large.w.luSize, 25);
  large.w.luSizeInit = 22;
  ASSERT_EQ(spx_primal_init(&large.w, nullptr), 0);
  EXPECT_EQ(large.w.luSizeInit, 22);
}

TEST(PrimalCrash, EqualityRowsOfSingletonColumnsGetThoseColumns) {
  // Three equality rows, each with its own singleton column (one of them
  // free), and a column 3 touching all rows.
  PrimalWork p(3, 4,
               {2.0, 0.0, 0.0, 1.0,  //
                0.0, -1.0, 0.0, 1.0,  //
                0.0, 0.0, 4.0, 1.0},
               "EEE");
  p.w.rhs[0] = 2.0;
  p.w.rhs[1] = -3.0;
  p.w.rhs[2] = 8.0;
  p.w.lower[1] = -kInf;
  spx_primal_crash(&p.w, nullptr, kInf);
  EXPECT_EQ(p.w.slackBasis, 0);
  EXPECT_EQ(p.head(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(p.status(),
            (std::vector<int32_t>{0, 1, 2, SPX_AT_LOWER, SPX_FIXED, SPX_FIXED, SPX_FIXED}));
  EXPECT_EQ(p.marks(), "NFN");
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(p.w.rangeOfBasic[i], kInf);
}

TEST(PrimalCrash, SingletonsAgreeingWithTheSlackValueGoFirst) {
  // Row 0 (rhs 2): column 0 has the wrong sign, column 1 the right one.
  // Row 1 (rhs -1): only column 2, wrong sign, taken in the second pass.
  // Row 2 (rhs 5): column 3 is free, taken whatever its sign.
  // Row 3 is an inequality: its singleton column 4 leaves the slack alone.
  PrimalWork p(4, 5,
               {-1.0, 1.0, 0.0, 0.0, 0.0,  //
                0.0, 0.0, 1.0, 0.0, 0.0,   //
                0.0, 0.0, 0.0, -1.0, 0.0,  //
                0.0, 0.0, 0.0, 0.0, 1.0},
               "EEEL");
  p.w.rhs[0] = 2.0;
  p.w.rhs[1] = -1.0;
  p.w.rhs[2] = 5.0;
  p.w.lower[3] = -kInf;
  spx_primal_crash(&p.w, nullptr, kInf);
  EXPECT_EQ(p.head(), (std::vector<int32_t>{1, 2, 3, 8}));
  EXPECT_EQ(p.w.basisStatus[0], SPX_AT_LOWER);
  EXPECT_EQ(p.w.basisStatus[4], SPX_AT_LOWER);
  EXPECT_EQ(p.marks(), "NNFN");
  EXPECT_EQ(p.w.rangeOfBasic[3], kInf);
}

TEST(PrimalCrash, TriangularPassCoversEqualityRowsWithShortColumns) {
  // Column 0 touches rows 0 and 1 and takes row 1 (its larger entry), which
  // closes rows 0 and 1; column 1 then touches one open row and takes row 2.
  // Column 2 would need row 0 or 1 and stays out. Row 3 is an inequality.
  PrimalWork p(4, 3,
               {1.0, 0.0, 1.0,   //
                3.0, 2.0, 1.0,   //
                0.0, 1.0, 0.0,   //
                0.0, 5.0, 0.0},
               "EEEL");
  p.w.upper[0] = 4.0;  // boxed, but its upper bound would not help
  p.w.cost[0] = 1.0;
  spx_primal_crash(&p.w, nullptr, kInf);
  EXPECT_EQ(p.w.slackBasis, 0);
  EXPECT_EQ(p.head(), (std::vector<int32_t>{3, 0, 1, 6}));
  EXPECT_EQ(p.w.basisStatus[2], SPX_AT_LOWER);
  EXPECT_EQ(p.w.basisStatus[4], SPX_FIXED);
  EXPECT_EQ(p.w.basisStatus[5], SPX_FIXED);
  EXPECT_EQ(p.w.rangeOfBasic[1], 4.0);
  EXPECT_EQ(p.w.rangeOfBasic[2], kInf);
  EXPECT_EQ(p.w.rangeOfBasic[0], 0.0);
}

TEST(PrimalCrash, BoxedColumnsMoveUpWhenThatLowersTheSlackInfeasibility) {
  // Row 0: -x0 + x1 <= -2, so the slack starts at -2. By range x cost,
  // column 2 comes first: it has no entries, and its negative cost takes it
  // up. Column 1 (range 1, cost -1) would make the slack worse; column 0
  // (range 3, cost 1) brings it to 1.
  PrimalWork p(1, 3, {-1.0, 1.0, 0.0}, "L");
  p.w.rhs[0] = -2.0;
  p.w.upper[0] = 3.0;
  p.w.upper[1] = 1.0;
  p.w.upper[2] = 2.0;
  p.w.cost[0] = 1.0;
  p.w.cost[1] = -1.0;
  p.w.cost[2] = -5.0;
  spx_primal_crash(&p.w, nullptr, kInf);
  EXPECT_EQ(p.w.slackBasis, 1);
  EXPECT_EQ(p.status(), (std::vector<int32_t>{SPX_AT_UPPER, SPX_AT_LOWER, SPX_AT_UPPER, 0}));
  EXPECT_EQ(p.w.basicValues[0], 1.0);
}

TEST(PrimalCrash, GivenStatusesAreNumberedInVariableOrder) {
  PrimalWork p(2, 3, {1.0, 1.0, 1.0, 1.0, 0.0, 1.0}, "LE");
  p.w.lower[1] = 2.0;
  p.w.upper[1] = 2.0;  // fixed
  p.w.lower[2] = -kInf;  // free
  p.w.upper[0] = 6.0;
  // Given: column 0 basic (position 1 in the old numbering), the slack of
  // row 1 basic; column 1 at upper, column 2 at lower. Passed in place.
  const std::vector<int32_t> given{1, SPX_AT_UPPER, SPX_AT_LOWER, SPX_AT_LOWER, 0};
  std::copy(given.begin(), given.end(), p.w.basisStatus);
  spx_primal_crash(&p.w, p.w.basisStatus, kInf);
  EXPECT_EQ(p.w.slackBasis, 0);
  EXPECT_EQ(p.status(), (std::vector<int32_t>{0, SPX_FIXED, SPX_FREE_AT_ZERO, SPX_AT_LOWER, 1}));
  EXPECT_EQ(p.head(), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(p.marks(), "NN");
  EXPECT_EQ(p.w.rangeOfBasic[0], 6.0);
  EXPECT_EQ(p.w.rangeOfBasic[1], 0.0);
}

TEST(PrimalCrash, GivenStatusesWithTheWrongBasicCountStillFillEveryPosition) {
  struct Case {
    std::vector<int32_t> given;
    std::vector<int32_t> status;
    std::vector<int32_t> head;
  };
  const Case cases[] = {
      // Three basic variables for two rows: the third stays nonbasic.
      {{0, 5, 9, -1, -1}, {0, 1, SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER}, {0, 1}},
      // One basic variable: the first nonbasic slack takes the other position.
      {{-1, -1, -1, -1, 3}, {SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, 1, 0}, {4, 3}},
  };
  for (const Case& c : cases) {
    PrimalWork p(2, 3, {1.0, 1.0, 1.0, 1.0, 0.0, 1.0}, "LL");
    spx_primal_crash(&p.w, c.given.data(), kInf);
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.head(), c.head);
  }
}

// A ring of equality rows: row 0 has a singleton column, rows 1..m-1 are
// linked by columns of two entries (column j: rows j and j + 1, the last one
// back to row 1) that only the triangular pass takes.
std::vector<double> ring_matrix(int32_t m) {
  std::vector<double> a(static_cast<size_t>(m) * m, 0.0);
  a[0] = 1.0;
  for (int32_t j = 1; j < m; ++j) {
    const int32_t next = j + 1 < m ? j + 1 : 1;
    a[static_cast<size_t>(j) * m + j] = 2.0;
    a[static_cast<size_t>(next) * m + j] = 1.0;
  }
  return a;
}

void* volatile g_exhausted = nullptr;

// Makes every further allocation of this process fail: the address space is
// capped at its present size and the heap's free space is used up.
void exhaust_memory() {
  // Grow the stack first; it cannot grow once the cap is in place.
  volatile char pad[1 << 18];
  std::memset(const_cast<char*>(pad), 1, sizeof(pad));
  char text[128] = {};
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) std::_Exit(3);
  const ssize_t got = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (got <= 0) std::_Exit(3);
  const rlim_t bytes = static_cast<rlim_t>(std::strtoull(text, nullptr, 10)) *
                       static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const struct rlimit cap = {bytes, bytes};
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
  // The blocks are chained so that the allocations cannot be left out.
  void* head = nullptr;
  for (size_t chunk = size_t{1} << 24; chunk >= 16; chunk /= 2) {
    for (void* p = std::malloc(chunk); p != nullptr; p = std::malloc(chunk)) {
      *static_cast<void**>(p) = head;
      head = p;
    }
  }
  g_exhausted = head;
}

TEST(PrimalCrash, RunningOutOfMemoryKeepsABasisWithColumnsOffTheSlackBasis) {
#if QUORV_ASAN
  GTEST_SKIP() << "the address-space cap cannot be combined with the address sanitizer";
#else
  const int32_t m = 400;
  {
    // With memory, the triangular pass takes the ring's columns.
    PrimalWork p(m, m, ring_matrix(m), std::string(m, 'E'));
    p.w.rhs[0] = 1.0;
    spx_primal_crash(&p.w, nullptr, kInf);
    ASSERT_EQ(p.w.basisStatus[0], 0);
    int32_t taken = 0;
    for (int32_t j = 1; j < m; ++j) taken += p.w.basisStatus[j] >= 0 ? 1 : 0;
    ASSERT_GT(taken, 0);
  }
  PrimalWork p(m, m, ring_matrix(m), std::string(m, 'E'));
  p.w.rhs[0] = 1.0;
  EXPECT_EXIT(
      {
        exhaust_memory();
        spx_primal_crash(&p.w, nullptr, kInf);
        // The singleton is basic; the triangular pass could not run.
        int code = 0;
        if (p.w.basisStatus[0] != 0 || p.w.basisHead[0] != 0) code = 1;
        for (int32_t j = 1; j < m; ++j) {
          if (p.w.basisStatus[j] >= 0) code = 2;
        }
        if (p.w.slackBasis != 0) code = 4;
        std::_Exit(code);
      },
      testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
