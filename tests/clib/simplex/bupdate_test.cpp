// Basis factorization and update: the refactorization with its saved basis
// and restore, and the factor update with its refactorization triggers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_vector.h"
#include "clib/simplex/spx_work.h"

namespace {

// A work object built by hand around a small LP: the columns of a dense
// matrix (row-major, m x n) plus the logicals, bounds, the basis arrays and
// an LU factor. Starts on the slack basis with a factorization requested.
class HandWork {
 public:
  // The vectors made here own the storage and w gets raw pointers into them, so none of those
  // vectors may be resized afterwards. The logicals take the indices n to n + m - 1 behind the
  // columns, which is why bounds, statuses and varWeights have m + n entries.
  HandWork(int32_t m, int32_t n, const std::vector<double>& dense)
      : m_(m), n_(n), lower_(m + n, 0.0), upper_(m + n, 1e30), status_(m + n), head_(m),
        saved_(m + n), rowWeights_(m, 1.0), rowWeightsSaved_(m, 1.0), varWeights_(m + n, 0.0),
        range_(m, 0.0), mark_(m, 'N'), basic_(m + 1, 0.0) {
    // Column j occupies the entries start[j] to start[j + 1] - 1, so start ends up with n + 1
    // values. The six nonzeros of kParallel give {0, 2, 4, 6}.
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
    w.numRows = m;
    w.numCols = n;
    w.nnz = static_cast<int32_t>(rows.size());
    // One more nonzero per logical: 6 + 2 = 8 for kParallel.
    w.totalNonzeros = w.nnz + m;
    w.lower = lower_.data();
    w.upper = upper_.data();
    w.basisStatus = status_.data();
    w.basisHead = head_.data();
    w.savedStatus = saved_.data();
    w.rowWeights = rowWeights_.data();
    w.rowWeightsSaved = rowWeightsSaved_.data();
    w.varWeights = varWeights_.data();
    w.rangeOfBasic = range_.data();
    w.basicMark = mark_.data();
    w.basicValues = basic_.data();
    w.infinity = 1e30;
    w.bndInf = 1e15;
    w.aijZeroTol = 1e-13;
    w.luPivotLevel = 7;
    w.refacFreq = 100;
    // The floor that the restore of a saved basis checks refacFreq against; the floor test below
    // relies on this 50.
    w.refacFreqMin = 50;
    // A good factorization puts luSize back to this value, which the test that shrinks luSize to 3
    // depends on.
    w.luSizeInit = 20;
    w.luSize = 20;
    w.pAlloc = 5;
    // A nonzero wfact makes the next bupdate refactorize instead of updating the factor.
    w.wfact = SPX_REFAC_START;
    w.slackBasis = 1;
    w.leaveRow = -1;
    w.enterVar = -1;
    w.workStatus = SPX_STATUS_RUNNING;
    EXPECT_EQ(spx_vector_init(&w.vecA, m + 1), 0);
    EXPECT_EQ(spx_lu_new(&w), 0);
    set_slack_basis();
  }
  // Releases what the spx calls of the constructor allocated. The vectors go after this body has
  // run, so the arrays w points to still exist during these calls.
  ~HandWork() {
    spx_lu_free(&w);
    spx_vector_release(&w.vecA);
    spx_matrix_free(&w.columns);
  }
  // A copy would keep pointers into the vectors of its source, and both destructors would free the
  // same factor and matrix.
  HandWork(const HandWork&) = delete;
  HandWork& operator=(const HandWork&) = delete;

  // A basic variable's status is its position in the basis, and head maps that position back to
  // the variable; the two arrays must stay inverse to each other. With m = 2 and n = 3, head is
  // {3, 4}, status[3] is 0 and status[4] is 1.
  void set_slack_basis() {
    for (int32_t j = 0; j < n_; ++j) status_[j] = SPX_AT_LOWER;
    for (int32_t i = 0; i < m_; ++i) {
      status_[n_ + i] = i;
      head_[i] = n_ + i;
    }
  }
  // Puts the listed variables into the basis at positions 0, 1, ...; every
  // other variable is nonbasic at its lower bound.
  void set_basis(const std::vector<int32_t>& basics) {
    // All statuses are reset first, so that variables of the previous basis do not keep a
    // position. The list must hold m distinct variables: {2, 4} gives status[2] = 0 and status[4]
    // = 1.
    for (int32_t j = 0; j < n_ + m_; ++j) status_[j] = SPX_AT_LOWER;
    for (int32_t p = 0; p < m_; ++p) {
      head_[p] = basics[p];
      status_[basics[p]] = p;
    }
  }
  // Factorizes the current basis as the first good one.
  void factorize_good() {
    // A successful call also saves the basis, which is what the restore tests later fall back on.
    // Clearing wfact afterwards lets the next bupdate take the update path unless a test requests
    // a refactorization.
    w.wfact = SPX_REFAC_START;
    ASSERT_EQ(bupdate(&w), SPX_BUPDATE_DONE);
    w.wfact = 0;
  }

  // Gives the object a row-wise copy of all n + m vectors with the cross
  // positions filled in, and room for the row partition.
  void attach_row_copy() {
    // Built in two passes: the first counts the entries of each row to size the arrays, the second
    // fills them. The arrays get their final size before any row takes a pointer into them.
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
    activeLen_.assign(m_, 0);
    int64_t at = 0;
    for (int32_t i = 0; i < m_; ++i) {
      // The count starts at 0 because the filling loop uses it as the next free slot of the row.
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
        // Entry k of the column and its slot in the row now refer to each other. The increment has
        // to come last, since the lines above write to slot r.count. Row 0 of kParallel receives
        // the columns 0, 1, 2 and the logical 3, so that logical's single entry gets pos 3.
        c.pos[k] = r.count++;
      }
    }
    rowCopy_ = SpxMatrix{m_, n_, m_, total, rowVec_.data(), nullptr, nullptr, nullptr};
    w.rowsOfMatrix = &rowCopy_;
    w.rowActiveLen = activeLen_.data();
  }

  SimplexWork w{};
  // These return copies, so a test can keep the basis from before a call and compare it with what
  // bupdate wrote through the pointers in w.
  std::vector<int32_t> status() const { return status_; }
  std::vector<int32_t> saved() const { return saved_; }
  std::vector<int32_t> head() const { return head_; }

 private:
  int32_t m_;
  int32_t n_;
  std::vector<double> lower_, upper_;
  std::vector<int32_t> status_, head_, saved_;
  std::vector<double> rowWeights_, rowWeightsSaved_, varWeights_, range_;
  std::vector<char> mark_;
  std::vector<double> basic_;
  std::vector<int32_t> rowIndex_, rowPos_, activeLen_;
  std::vector<double> rowValue_;
  std::vector<SpxMatVec> rowVec_;
  SpxMatrix rowCopy_{};
};

// Two rows, three columns; columns 0 and 1 are parallel, so any basis holding
// both is singular.
const std::vector<double> kParallel = {
    1.0, 2.0, 1.0,  //
    1.0, 2.0, -1.0,
};

// Returns what bupdate printed and passes its return code through result, so one call can check
// both.
std::string run_captured(HandWork& h, int* result) {
  testing::internal::CaptureStdout();
  *result = bupdate(&h.w);
  return testing::internal::GetCapturedStdout();
}

TEST(Bupdate, NothingPendingIsAFailureWithItsLine) {
  HandWork h(2, 3, kParallel);
  h.factorize_good();
  h.w.printLevel = 2;
  int rc = 0;
  // No refactorization is requested and no pivot is set up, so the call has nothing to do. The
  // text is compared as a prefix because a source line number follows it; at print level 1 the
  // same failure is silent.
  const std::string out = run_captured(h, &rc);
  EXPECT_EQ(rc, SPX_BUPDATE_FAILED);
  EXPECT_EQ(out.rfind("The statement should not have been reached @FILE=bupdate.cpp, @LINE=", 0),
            0u)
      << out;
  h.w.printLevel = 1;
  EXPECT_EQ(run_captured(h, &rc), "");
}

// The input state of one good factorization and the pivot level, row pick and text expected after
// it.
struct GoodCase {
  int32_t wfact;
  int32_t dpickrowIn;
  int32_t printLevel;
  int32_t levelOut;
  int32_t dpickrowOut;
  const char* printed;
};

TEST(Bupdate, GoodFactorizationSavesTheBasisAndSettlesTheRowPick) {
  // The reasons 3 and 7 lower the pivot level from 7 to 3, while 1, 2 and 8 keep it. A dpickrow
  // above 1 comes back as 1, and 0 and 1 stay as they are; the case that starts from 2 runs at
  // print level 1 and prints nothing.
  const GoodCase cases[] = {
      {1, 0, 2, 7, 0, ""},
      {2, 1, 2, 7, 1, ""},
      {3, 3, 2, 3, 1, "Warning: reset dpickrow = 1 \n"},
      {7, 2, 1, 3, 1, ""},
      {8, 4, 2, 7, 1, "Warning: reset dpickrow = 1 \n"},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.wfact);
    HandWork h(2, 3, kParallel);
    // Column 2 is (1, -1) and variable 4 is the logical of row 1, so the two are independent and
    // the factorization succeeds.
    h.set_basis({2, 4});
    h.w.wfact = c.wfact;
    h.w.dpickrow = c.dpickrowIn;
    h.w.printLevel = c.printLevel;
    // Values that differ from the expected ones, so that the checks below show bupdate resetting
    // them.
    h.w.luSize = 3;
    h.w.updatesSinceRefactor = 9;
    h.w.weightMode = 1;
    h.w.rowWeights[0] = 2.5;
    h.w.rowWeights[1] = 4.0;
    int rc = -1;
    EXPECT_EQ(run_captured(h, &rc), c.printed);
    EXPECT_EQ(rc, SPX_BUPDATE_DONE);
    EXPECT_EQ(h.w.slackBasis, 0);
    EXPECT_EQ(h.w.refactorCount, 1);
    EXPECT_EQ(h.w.updatesSinceRefactor, 0);
    EXPECT_EQ(h.w.luSize, 20);
    EXPECT_EQ(h.w.luPivotLevel, c.levelOut);
    EXPECT_EQ(h.w.dpickrow, c.dpickrowOut);
    EXPECT_EQ(h.saved(), h.status());
    EXPECT_EQ(h.w.rowWeightsSaved[0], 2.5);
    EXPECT_EQ(h.w.rowWeightsSaved[1], 4.0);
    EXPECT_EQ(h.w.luStatus, lu_eta_half_avg(h.w.lu));
  }
}

TEST(Bupdate, SavedBasisMayBeTakenBackAgainOnlyAfterTheBasisChanged) {
  HandWork h(2, 3, kParallel);
  h.factorize_good();
  // The count of restores survives a factorization of the basis already saved and drops to 0 once
  // a different one is saved. Without that distinction, factorizing a restored basis would clear
  // the count, and the limit of two restores could not take hold.
  h.w.savedStatusUses = 2;
  h.w.wfact = SPX_REFAC_UPDATE_LIMIT;
  ASSERT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
  EXPECT_EQ(h.w.savedStatusUses, 2);  // same basis as the saved one

  h.set_basis({2, 4});
  h.w.wfact = SPX_REFAC_UPDATE_LIMIT;
  ASSERT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
  EXPECT_EQ(h.w.savedStatusUses, 0);
  EXPECT_EQ(h.saved(), h.status());
}

TEST(Bupdate, SingularBasisBeforeAnyPivotGivesUpAtOnce) {
  HandWork h(2, 3, kParallel);
  // Columns 0 and 1 are (1, 1) and (2, 2). With no pivots made, bupdate fails after a single
  // factorization, and the basis and refacFreq stay untouched.
  h.set_basis({0, 1});
  h.w.slackBasis = 0;
  const std::vector<int32_t> before = h.status();
  EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_FAILED);
  EXPECT_EQ(h.w.refactorCount, 1);
  EXPECT_EQ(h.w.dpickrow, 2);
  EXPECT_EQ(h.status(), before);
  EXPECT_EQ(h.w.refacFreq, 100);
}

TEST(Bupdate, SingularBasisWithNothingToGoBackToResetsTheWeights) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    HandWork h(2, 3, kParallel);
    h.set_basis({0, 1});
    // With slackBasis still set there is no earlier good basis to restore, so the answer is to try
    // again with a higher dpickrow (2 becomes 3) and fresh weights.
    h.w.slackBasis = 1;
    h.w.pivots = 5;
    h.w.dpickrow = 2;
    h.w.weightMode = mode;
    for (int32_t i = 0; i < 2; ++i) h.w.rowWeights[i] = 7.0;
    for (int32_t j = 0; j < 5; ++j) h.w.varWeights[j] = 7.0;
    EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_AGAIN);
    EXPECT_EQ(h.w.dpickrow, 3);
    EXPECT_EQ(h.w.savedStatusUses, 0);
    if (mode == 1) {
      EXPECT_EQ(h.w.rowWeights[0], 1.0);
      EXPECT_EQ(h.w.rowWeights[1], 1.0);
      EXPECT_EQ(h.w.varWeights[0], 7.0);
    } else {
      EXPECT_EQ(h.w.rowWeights[0], 7.0);
      // The 1s go to the three columns and the 0s to the two logicals, although columns 0 and 1
      // are the ones this test made basic.
      const double expected[] = {1.0, 1.0, 1.0, 0.0, 0.0};
      for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(h.w.varWeights[j], expected[j]) << j;
    }
  }
}

// The saved slack basis of kParallel, then a singular basis after some pivots.
void make_singular_after_pivots(HandWork& h) {
  h.set_basis({0, 1});
  // Nonzero pivots lead bupdate to try the saved basis; at zero it gives up at once, as the test
  // before any pivot shows.
  h.w.pivots = 4;
  h.w.wfact = SPX_REFAC_UPDATE_LIMIT;
}

TEST(Bupdate, FirstSingularBasisAfterAGoodOneIsRestored) {
  HandWork h(2, 3, kParallel);
  // This also makes the range of the second basic position 0 - 0 = 0, while the first keeps 1e30,
  // which the checks at the end tell apart.
  h.w.upper[3 + 1] = 0.0;  // row 1 is an equality: its slack is fixed at 0
  h.w.weightMode = 1;
  h.w.rowWeights[0] = 2.0;
  h.w.rowWeights[1] = 3.0;
  h.factorize_good();
  const std::vector<int32_t> good = h.status();

  make_singular_after_pivots(h);
  // Overwritten after the save, so finding 2 and 3 again proves that the weights come from the
  // saved copy.
  h.w.rowWeights[0] = 9.0;
  h.w.rowWeights[1] = 9.0;
  h.w.perturbActive = 1;
  h.w.printLevel = 2;
  h.w.enterVar = 1;
  h.w.leaveRow = 1;
  h.w.refactorAtEnd = 1;
  int rc = -1;
  EXPECT_EQ(run_captured(h, &rc),
            "Warning: increased dpickrow = 2 \n"
            "Restored the last non-singular basis known..(refacfrq=95) \n"
            "Ending perturbation. wfact=11, stat=1, npinf=0\n");
  EXPECT_EQ(rc, SPX_BUPDATE_DONE);
  EXPECT_EQ(h.status(), good);
  EXPECT_EQ(h.head(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(h.w.refacFreq, 95);
  EXPECT_EQ(h.w.luPivotLevel, 3);
  EXPECT_EQ(h.w.savedStatusUses, 1);
  // One factorization for the good basis, one for the singular one and one for the restored one.
  EXPECT_EQ(h.w.refactorCount, 3);
  EXPECT_EQ(h.w.enterVar, -1);
  EXPECT_EQ(h.w.leaveRow, 0);
  EXPECT_EQ(h.w.perturbActive, 0);
  EXPECT_EQ(h.w.recomputeDuals, 1);
  EXPECT_EQ(h.w.refactorAtEnd, 0);
  EXPECT_EQ(h.w.stallRefObj, 1e30);
  EXPECT_EQ(h.w.objRef, 1e30);
  EXPECT_EQ(h.w.pertObj, 1e30);
  EXPECT_EQ(h.w.primalInfeas, 1e30);
  EXPECT_EQ(h.w.rowWeights[0], 2.0);
  EXPECT_EQ(h.w.rowWeights[1], 3.0);
  // The primal's data of the basic positions follow the restored basis.
  EXPECT_EQ(h.w.rangeOfBasic[0], 1e30);
  EXPECT_EQ(h.w.rangeOfBasic[1], 0.0);
  EXPECT_EQ(h.w.basicMark[0], 'N');
  EXPECT_EQ(h.w.basicMark[1], 'N');
}

TEST(Bupdate, SavedBasisIsTakenBackTwiceThenRefused) {
  HandWork h(2, 3, kParallel);
  h.factorize_good();
  h.w.printLevel = 2;
  for (int32_t round = 1; round <= 2; ++round) {
    make_singular_after_pivots(h);
    int rc = -1;
    run_captured(h, &rc);
    EXPECT_EQ(rc, SPX_BUPDATE_DONE) << round;
    // Each restore lowers the refactorization frequency by 5: 95 after the first round, 90 after
    // the second.
    EXPECT_EQ(h.w.refacFreq, 100 - 5 * round);
  }
  make_singular_after_pivots(h);
  const std::vector<int32_t> singular = h.status();
  int rc = -1;
  // By the third singular basis dpickrow has reached 4, from 2 at the first, so factorizing a
  // restored basis does not set it back to 1. The refusal leaves the singular basis and the
  // frequency of 90 in place.
  EXPECT_EQ(run_captured(h, &rc),
            "Warning: increased dpickrow = 4 \n\n basis have allready been used \n");
  EXPECT_EQ(rc, SPX_BUPDATE_FAILED);
  EXPECT_EQ(h.status(), singular);
  EXPECT_EQ(h.w.refacFreq, 90);
}

struct FloorCase {
  int32_t refacFreq;
  int32_t level;
  int32_t wfact;
  int result;
  int32_t refacFreqOut;
};

TEST(Bupdate, RestoreStopsAtTheFrequencyFloorWhileThePivotLevelIsHigh) {
  // The floor is compared before the 5 is taken off: 51 passes and becomes 46, while 50 is refused
  // at level 7. At level 2 the floor does not apply, so 50 becomes 45, and 3 - 5 is raised to 1.
  const FloorCase cases[] = {
      {50, 7, SPX_REFAC_UPDATE_LIMIT, SPX_BUPDATE_FAILED, 50},
      {51, 7, SPX_REFAC_UPDATE_LIMIT, SPX_BUPDATE_DONE, 46},
      {50, 2, SPX_REFAC_UPDATE_LIMIT, SPX_BUPDATE_DONE, 45},
      {50, 2, 5, SPX_BUPDATE_FAILED, 50},  // reasons 3 to 7 raise the level to 3 first
      {3, 2, SPX_REFAC_UPDATE_LIMIT, SPX_BUPDATE_DONE, 1},  // never below one update
  };
  for (const FloorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refacFreq << " " << c.level << " " << c.wfact);
    HandWork h(2, 3, kParallel);
    h.factorize_good();
    make_singular_after_pivots(h);
    // Set after the good factorization and the singular basis are in place, so that these values,
    // and the reason below, are what the failing call sees.
    h.w.refacFreq = c.refacFreq;
    h.w.luPivotLevel = c.level;
    h.w.wfact = c.wfact;
    EXPECT_EQ(bupdate(&h.w), c.result);
    EXPECT_EQ(h.w.refacFreq, c.refacFreqOut);
    if (c.result == SPX_BUPDATE_DONE) {
      EXPECT_EQ(h.w.luPivotLevel, 3);
    }
  }
}

TEST(Bupdate, SingularRestoredBasisGivesUp) {
  HandWork h(2, 3, kParallel);
  make_singular_after_pivots(h);
  h.w.slackBasis = 0;
  // The singular basis is made the saved one as well, and clearing slackBasis lets bupdate try it.
  // The restore therefore runs into the same singularity, which gives two factorizations.
  for (int32_t j = 0; j < 5; ++j) h.w.savedStatus[j] = h.w.basisStatus[j];
  h.w.printLevel = 2;
  int rc = -1;
  EXPECT_EQ(run_captured(h, &rc),
            "Warning: increased dpickrow = 2 \n"
            "Numerical problems in the restored basis, quiting...\n");
  EXPECT_EQ(rc, SPX_BUPDATE_FAILED);
  EXPECT_EQ(h.w.refactorCount, 2);
}

TEST(Bupdate, SavedStatusesThatAreNoBasisAreNotRestored) {
  // A position beyond the rows, and one basic variable too few.
  const std::vector<std::vector<int32_t>> bad = {{-1, -1, -1, 0, 2}, {-1, -1, -1, 0, -1}};
  // With two rows the valid positions are 0 and 1, so the 2 in the first list is out of range; the
  // second list has one basic variable where two are needed. Neither may leave a trace: status,
  // head and the count of restores must be unchanged.
  for (const std::vector<int32_t>& saved : bad) {
    HandWork h(2, 3, kParallel);
    make_singular_after_pivots(h);
    h.w.slackBasis = 0;
    for (int32_t j = 0; j < 5; ++j) h.w.savedStatus[j] = saved[j];
    const std::vector<int32_t> status = h.status();
    const std::vector<int32_t> head = h.head();
    EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_FAILED);
    EXPECT_EQ(h.status(), status);
    EXPECT_EQ(h.head(), head);
    EXPECT_EQ(h.w.savedStatusUses, 0);
  }
}

TEST(Bupdate, CompositeRestoreMovesNonbasicsOffArtificialBounds) {
  // Column 0 is free but held within artificial bounds, column 1 has only an
  // artificial upper bound, column 2 a true one.
  for (int32_t dual : {0, 1}) {
    SCOPED_TRACE(dual);
    HandWork h(2, 3, kParallel);
    // 1e15 is the value of bndInf, which marks a bound as artificial; the true upper bound 5 of
    // column 2 lies far below it.
    h.w.lower[0] = -1e15;
    h.w.upper[0] = 1e15;
    h.w.upper[1] = 1e15;
    h.w.upper[2] = 5.0;
    h.factorize_good();
    // Written after the factorization, which would otherwise save over it. The logicals keep their
    // saved positions, so this is still the slack basis, with its three columns at the upper
    // bound.
    for (int32_t j = 0; j < 3; ++j) h.w.savedStatus[j] = SPX_AT_UPPER;
    make_singular_after_pivots(h);
    h.w.phaseMode = 3;
    h.w.dualMode = dual;
    EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
    // In the dual the free column goes to zero and column 1 to its lower bound, since neither may
    // rest on an artificial bound. With dualMode 0 the saved statuses come back as they are.
    if (dual == 1) {
      EXPECT_EQ(h.w.basisStatus[0], SPX_FREE_AT_ZERO);
      EXPECT_EQ(h.w.basisStatus[1], SPX_AT_LOWER);
    } else {
      EXPECT_EQ(h.w.basisStatus[0], SPX_AT_UPPER);
      EXPECT_EQ(h.w.basisStatus[1], SPX_AT_UPPER);
    }
    EXPECT_EQ(h.w.basisStatus[2], SPX_AT_UPPER);
  }
}

TEST(Bupdate, DualRestoreRepartitionsTheRows) {
  HandWork h(2, 3, kParallel);
  // Restoring in the dual reorders the entries within the rows, so the row copy must exist before
  // the restore.
  h.attach_row_copy();
  h.w.dualMode = 1;
  h.w.upper[1] = 0.0;
  h.factorize_good();
  h.w.savedStatus[1] = SPX_FIXED;  // column 1 fixed: its entries go behind the movable ones
  make_singular_after_pivots(h);
  EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
  const SpxMatrix* rows = h.w.rowsOfMatrix;
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Columns 0 and 2 at their lower bounds are movable; column 1 is fixed
    // and the slack basic.
    const SpxMatVec& row = rows->vec[i];
    int32_t movable = 0;
    for (int32_t e = 0; e < row.count; ++e) {
      const int32_t s = h.w.basisStatus[row.index[e]];
      const bool isMovable = s == SPX_AT_LOWER || s == SPX_AT_UPPER || s == SPX_FREE_AT_ZERO;
      if (isMovable) ++movable;
      // Movable entries must fill exactly the first rowActiveLen[i] slots. Row 0 holds the
      // variables 0, 1, 2 and 3: the movable 0 and 2 belong in slots 0 and 1, the fixed column 1
      // and the basic logical 3 behind them.
      EXPECT_EQ(isMovable, e < h.w.rowActiveLen[i]) << e;
      const SpxMatVec& col = h.w.columns->vec[row.index[e]];
      // Moving an entry within its row must also update the position its column stores, or the two
      // copies would no longer point at each other.
      EXPECT_EQ(col.pos[row.pos[e]], e);
    }
    EXPECT_EQ(h.w.rowActiveLen[i], movable);
    EXPECT_EQ(movable, 2);
  }
}

// The pending pivot: column 2 (1, -1) enters at position 0 of the slack basis.
void set_pivot(HandWork& h, double pivot) {
  // The pivot element is passed apart from vecA, which holds the rest of the column: -1 at
  // position 1. A pivot of 0 makes the update fail. It needs wfact at 0, or bupdate would
  // refactorize instead.
  h.w.enterVar = 2;
  h.w.leaveRow = 0;
  h.w.pivotElement = pivot;
  h.w.vecA.count = 1;
  h.w.vecA.index[0] = 1;
  h.w.vecA.value[0] = -1.0;
  h.w.luMode = 2;
  h.w.enterDecrease = 0;
}

struct UpdateCase {
  double pivot;
  int32_t refacFreq;
  int result;
  int32_t wfactOut;
  int32_t updatesOut;
};

TEST(Bupdate, UpdateCountsAndAsksForRefactorizations) {
  // An update that reaches the frequency limit is still counted and then asks for a
  // refactorization; a failed one is not counted and answers that the step must be repeated. In
  // all three cases refactorCount stays 1, because bupdate requests the refactorization and leaves
  // it to the next call.
  const UpdateCase cases[] = {
      {1.0, 100, SPX_BUPDATE_DONE, 0, 1},
      {1.0, 1, SPX_BUPDATE_REFACTOR, SPX_REFAC_UPDATE_LIMIT, 1},
      {0.0, 100, SPX_BUPDATE_AGAIN, SPX_REFAC_UPDATE_FAILED, 0},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pivot << " " << c.refacFreq);
    HandWork h(2, 3, kParallel);
    h.factorize_good();
    set_pivot(h, c.pivot);
    h.w.refacFreq = c.refacFreq;
    EXPECT_EQ(bupdate(&h.w), c.result);
    EXPECT_EQ(h.w.wfact, c.wfactOut);
    EXPECT_EQ(h.w.updatesSinceRefactor, c.updatesOut);
    EXPECT_EQ(h.w.refactorCount, 1);
  }
}

TEST(Bupdate, UpdateLimitWinsOverAFailedUpdate) {
  HandWork h(2, 3, kParallel);
  h.factorize_good();
  set_pivot(h, 1.0);
  ASSERT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
  set_pivot(h, 0.0);
  // One update is already counted, so a limit of 1 is reached although the second update fails.
  // The limit decides the result and the reason, and the count stays at 1.
  h.w.refacFreq = 1;
  EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_REFACTOR);
  EXPECT_EQ(h.w.wfact, SPX_REFAC_UPDATE_LIMIT);
  EXPECT_EQ(h.w.updatesSinceRefactor, 1);
  // The requested refactorization factorizes the basis as it now stands.
  h.set_basis({2, 4});
  // The wfact left by the previous call triggers this refactorization; the test does not set it.
  // Reaching the update limit is no reason to lower the pivot level, so it is still 7.
  EXPECT_EQ(bupdate(&h.w), SPX_BUPDATE_DONE);
  EXPECT_EQ(spx_update_count(&h.w), 0);
  EXPECT_EQ(h.w.luPivotLevel, 7);
}

TEST(Bupdate, UpdateWithoutEnteringVariableIsReported) {
  HandWork h(2, 3, kParallel);
  h.factorize_good();
  set_pivot(h, 1.0);
  // Undoes the entering variable that set_pivot chose. The call reports this at print level 1 yet
  // still returns done, and at level 0 it prints nothing.
  h.w.enterVar = -1;
  h.w.printLevel = 1;
  int rc = -1;
  EXPECT_EQ(run_captured(h, &rc), "Error: QVI_spx_pupdate() pivj=-1");
  EXPECT_EQ(rc, SPX_BUPDATE_DONE);
  h.w.printLevel = 0;
  set_pivot(h, 1.0);
  h.w.enterVar = -1;
  EXPECT_EQ(run_captured(h, &rc), "");
}

}  // namespace
