// Dual feasibility bookkeeping of the dual simplex: infeasibility counts per
// phase, the phase switch, the cost perturbation, its degeneracy control and
// removal, and the reduced-cost update after a pivot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/rng.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_work.h"

namespace {

// Exercises the routines that maintain the dual simplex's reduced costs and infeasibility records
// on small hand-filled work objects. HandWork wires a SimplexWork to plain vectors; a test loads
// statuses, reduced costs and bounds, sets the phase, calls a routine and compares what it left.
// phaseMode steers the outcome: 0 and 1 list infeasibilities, 2 repairs them by cost shifts, and 3
// is the composite mode, which stores reduced costs at upper bounds with turned sign.
// EndPerturbation adds an LU factorization and checks recomputed duals against a dense
// elimination. Exact random shifts are predicted by seeding the shared generator twice alike.
constexpr double kInf = 1e30;
// Serves as optTol and optTolBase at the start. Tests choose reduced costs as fractions of it to
// land just inside the tolerance.
constexpr double kTol = 1e-7;

// A work object over plain arrays: n structural and m logical variables,
// all nonbasic at lower with zero reduced costs unless a test says otherwise.
class HandWork {
 public:
  // The body runs after the vectors are built, so the pointers it takes hold as long as no vector
  // is resized or reassigned. Copying is deleted because a copied w would still point into the
  // source. Pointers not set here, such as basicValues, stay null from w{}.
  HandWork(int32_t n, int32_t m)
      : status(static_cast<size_t>(n + m), SPX_AT_LOWER),
        d(static_cast<size_t>(n + m), 0.0),
        cost(static_cast<size_t>(n + m), 0.0),
        lower(static_cast<size_t>(n + m), 0.0),
        upper(static_cast<size_t>(n + m), kInf),
        shift(static_cast<size_t>(n + m), 0.0),
        head(static_cast<size_t>(m), 0),
        lowerList(static_cast<size_t>(n + m) + 1, 0),
        upperList(static_cast<size_t>(n + m) + 1, 0),
        alphaIndex(static_cast<size_t>(n + m) + 1, 0),
        alphaValue(static_cast<size_t>(n + m) + 1, 0.0),
        records(static_cast<size_t>(n + m) + 1, SpxBreakpoint{0, 0.0}) {
    w.numCols = n;
    w.numRows = m;
    w.basisStatus = status.data();
    w.dValues = d.data();
    w.cost = cost.data();
    w.lower = lower.data();
    w.upper = upper.data();
    w.perturbShift = shift.data();
    w.basisHead = head.data();
    w.dualInfAtLower.index = lowerList.data();
    w.dualInfAtUpper.index = upperList.data();
    w.alphaVec.index = alphaIndex.data();
    w.alphaVec.value = alphaValue.data();
    w.flipRecords = records.data();
    w.optTol = kTol;
    w.optTolBase = kTol;
    w.feasTol = kTol;
    w.objScale = 1.0;
    w.objSense = 1;
    w.optTolMin = 1e-9;
    w.optTolMax = 1e-5;
    // The reduced-cost update ignores pivot-row entries below this size; the tests use 1e-14 for
    // such entries.
    w.aijZeroTol = 1e-13;
    w.bndInf = 1e15;
    w.infinity = kInf;
    w.luPivotLevel = 8;
    w.enterVar = -1;
    w.leaveVar = -1;
    w.npinf = -1;
    w.workStatus = SPX_STATUS_RUNNING;
  }
  HandWork(const HandWork&) = delete;
  HandWork& operator=(const HandWork&) = delete;

  // In the dense form alphaValue is indexed by variable and the count holds a marker instead of a
  // length. In the sparse form the count is the length, and alphaValue[k] belongs to variable
  // alphaIndex[k].
  void set_dense_alpha(const std::vector<double>& alpha) {
    for (size_t j = 0; j < alpha.size(); ++j) alphaValue[j] = alpha[j];
    w.alphaVec.count = SPX_VECTOR_DENSE;
  }
  // Needs basicValues, which HandWork leaves null and EndPerturbation::make_work sets.
  double basic_at(int32_t position) const { return w.basicValues[position]; }
  std::vector<int32_t> lower_list() const {
    return {lowerList.begin(), lowerList.begin() + w.dualInfAtLower.count};
  }
  std::vector<int32_t> upper_list() const {
    return {upperList.begin(), upperList.begin() + w.dualInfAtUpper.count};
  }

  SimplexWork w{};
  std::vector<int32_t> status;
  std::vector<double> d;
  std::vector<double> cost;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> shift;
  std::vector<int32_t> head;
  std::vector<int32_t> lowerList;
  std::vector<int32_t> upperList;
  std::vector<int32_t> alphaIndex;
  std::vector<double> alphaValue;
  std::vector<SpxBreakpoint> records;
};

// A draw of 16384 gives 0.5. Division by a power of two is exact here, so results built on it can
// be compared with EXPECT_EQ.
double fraction(int draw) { return draw / 32768.0; }

// Overwrites an array that a work object points into without moving it.
template <typename T>
void load(std::vector<T>& target, const std::vector<T>& values) {
  // Assigning the vector could move its storage and leave the work object's pointer behind. The
  // size check keeps the copy inside the target; on a mismatch it ends load alone and the calling
  // test goes on.
  ASSERT_EQ(target.size(), values.size());
  std::copy(values.begin(), values.end(), target.begin());
}

// ---------------------------------------------------------------------------
// Dual infeasibilities per phase

TEST(SpxDualInfeasPhase1, ListsMovesAndCountsEachKindOfVariable) {
  struct Var {
    int32_t status;
    double d;
    double lower, upper;
    int32_t expectedStatus;
  };
  // The lists take variables without another bound to move to: 2, 3 and 4, with sum 2 + 3 + 1 = 6.
  // A boxed variable on the wrong side becomes feasible by moving and is not counted. A basic
  // variable should have reduced cost 0; variable 8 is off by 0.25 and makes the one numerical
  // error.
  const std::vector<Var> vars = {
      {SPX_AT_UPPER, 0.5, 0, 4, SPX_AT_LOWER},        // 0: wrong side, moves to lower
      {SPX_AT_LOWER, -0.5, 0, 4, SPX_AT_UPPER},       // 1: boxed, moves to upper
      {SPX_AT_LOWER, -2.0, 0, kInf, SPX_AT_LOWER},    // 2: listed below
      {SPX_FREE_AT_ZERO, 3.0, -kInf, kInf, -3},       // 3: listed above
      {SPX_FREE_AT_ZERO, -1.0, -kInf, kInf, -3},      // 4: listed below
      {SPX_FIXED, -9.0, 1, 1, SPX_FIXED},             // 5: never
      {SPX_AT_LOWER, -0.5 * kTol, 0, kInf, -1},       // 6: within the tolerance
      {SPX_AT_UPPER, -8.0, 0, 4, SPX_AT_UPPER},       // 7: right side
      {0, 0.25, 0, kInf, 0},                          // 8: basic, wrong reduced cost
      {1, 0.75, 2, 2, 1},                             // 9: basic and fixed: not counted
  };
  for (int printLevel : {0, 1}) {
    SCOPED_TRACE(printLevel);
    HandWork h(8, 2);
    for (size_t j = 0; j < vars.size(); ++j) {
      h.status[j] = vars[j].status;
      h.d[j] = vars[j].d;
      h.lower[j] = vars[j].lower;
      h.upper[j] = vars[j].upper;
    }
    h.w.printLevel = printLevel;
    h.w.dualNorm = 2.0;
    // Requests 4 and 5 would look at primal feasibility first and could hand over to the primal; 1
    // keeps the call to the listing.
    h.w.wfact = 1;
    testing::internal::CaptureStdout();
    compute_dinfeas_phase1(&h.w);
    const std::string out = testing::internal::GetCapturedStdout();
    for (size_t j = 0; j < vars.size(); ++j) EXPECT_EQ(h.status[j], vars[j].expectedStatus) << j;
    EXPECT_EQ(h.lower_list(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(h.upper_list(), (std::vector<int32_t>{3}));
    EXPECT_EQ(h.w.ndual, 3);
    EXPECT_DOUBLE_EQ(h.w.infeasSum, 6.0);
    EXPECT_EQ(h.w.nerr, 1);
    EXPECT_EQ(h.w.derr, 0.25);
    EXPECT_EQ(h.w.workStatus, SPX_STATUS_RUNNING);
    EXPECT_EQ(out, printLevel == 0 ? ""
                                   : "Error: (psize_=0, nerr=1, derr=0.250000, ndual=2.000000)\n");
  }
}

TEST(SpxDualInfeasPhase2, RepairsViolatedReducedCostsWithRandomShifts) {
  HandWork h(5, 1);
  // 0 at lower too negative, 1 at upper too positive, 2 free both ways are
  // covered by 2 and 3, 4 feasible, 5 basic.
  load(h.status, {SPX_AT_LOWER, SPX_AT_UPPER, SPX_FREE_AT_ZERO, SPX_FREE_AT_ZERO, SPX_AT_LOWER, 0});
  load(h.d, {-3.0, 2.0, 5.0, -4.0, 1.0, 0.0});
  load(h.shift, {0.1, 0.0, 0.0, 0.0, 0.0, 0.0});
  h.w.dualNorm = 1000.0;
  h.w.optTolBase = 2e-7;
  // Starts nonzero to show that phase 2 resets it: repaired variables are counted in the two
  // lists, not in ndual.
  h.w.ndual = 7;
  const std::vector<double> before = h.d;
  const std::vector<double> shiftBefore = h.shift;

  // Replays the draws. After the same seed the routine takes one number per repaired variable in
  // variable order, four in total, so r[k] matches only if the generator is seeded again right
  // before the call.
  qv_srand(17);
  std::vector<double> r;
  for (int k = 0; k < 4; ++k) r.push_back(fraction(qv_rand()));
  qv_srand(17);
  spx_dinfeas_phase2(&h.w);

  EXPECT_DOUBLE_EQ(h.w.optTol, 2e-7);
  EXPECT_EQ(h.w.dualInfAtLower.count, 2);
  EXPECT_EQ(h.w.dualInfAtUpper.count, 2);
  EXPECT_EQ(h.w.ndual, 0);
  // A repaired variable ends on its feasible side at the drawn fraction: positive at lower,
  // negative at upper, and for a free one opposite to its old sign. Variable 0 goes from -3 to
  // r[0], so its shift grows by r[0] + 3 on top of the 0.1 it had.
  const std::vector<double> expected = {r[0], -r[1], -r[2], r[3], 1.0, 0.0};
  for (size_t j = 0; j < expected.size(); ++j) {
    EXPECT_EQ(h.d[j], expected[j]) << j;
    // The change of the reduced cost is booked in the cost shift.
    EXPECT_NEAR(h.shift[j] - shiftBefore[j], h.d[j] - before[j], 1e-14) << j;
  }
}

TEST(SpxDualInfeasPhase2, ToleranceFollowsTheDualNormWithinItsLimits) {
  struct Case {
    double dualNorm;
    double expected;
  };
  // The tolerance is optTolBase * dualNorm / 1000, held between optTolMin and optTolMax. Norm 50
  // gives 1e-7 * 0.05 = 5e-9; norm 0 is raised to 1e-9; norm 1e9 would give 0.1 and is cut to
  // 1e-5.
  for (const Case& c : std::vector<Case>{{0.0, 1e-9}, {1000.0, 1e-7}, {50.0, 5e-9}, {1e9, 1e-5}}) {
    HandWork h(1, 1);
    load(h.status, {SPX_AT_LOWER, 0});
    h.w.dualNorm = c.dualNorm;
    spx_dinfeas_phase2(&h.w);
    EXPECT_DOUBLE_EQ(h.w.optTol, c.expected) << c.dualNorm;
  }
}

TEST(SpxDualInfeasComposite, TurnsSignsMovesBeforePivotsAndPerturbsAfter) {
  // The same value as bndInf in HandWork, at which a bound counts as artificial.
  constexpr double kArt = 1e15;
  struct Var {
    int32_t status;
    double d;
    double lower, upper;
    // Before any pivot, then after pivots.
    int32_t statusBefore;
    double dBefore;
    int32_t statusAfter;
    bool perturbedAfter;  // d in [g, 10g) with the shift p - d or -(d + p)
    double dAfter;        // when not perturbed
    bool counted;
  };
  // Whether the sign is turned depends on where the variable ends. Staying at or moving to upper
  // negates the value, so -0.4 at lower becomes 0.4 at upper, while 0.6 at upper that moves to
  // lower keeps its sign. A feasible value thus reads as positive at either bound.
  const std::vector<Var> vars = {
      // Artificial upper bound: above t goes to lower, counted when the lower
      // bound is artificial too.
      {SPX_AT_UPPER, 0.3, -kArt, kArt, -1, 0.3, -1, false, 0.3, true},
      {SPX_AT_UPPER, 0.3, 0, kArt, -1, 0.3, -1, false, 0.3, false},
      // ... within t goes to lower; below -t stays, counted, sign turned.
      {SPX_AT_UPPER, 0.2 * kTol, 0, kArt, -1, 0.2 * kTol, -1, false, 0.2 * kTol, false},
      {SPX_AT_UPPER, -0.2, 0, kArt, -2, 0.2, -2, false, 0.2, true},
      // At lower, violated: moves to upper before pivots, perturbed after.
      {SPX_AT_LOWER, -0.4, 0, 3, -2, 0.4, -1, true, 0, true},
      {SPX_AT_LOWER, 0.4, 0, 3, -1, 0.4, -1, false, 0.4, false},
      // At a real upper bound: violated moves to lower / is perturbed; a
      // feasible one has its sign turned.
      {SPX_AT_UPPER, 0.6, 0, 3, -1, 0.6, -2, true, 0, true},
      {SPX_AT_UPPER, -0.6, 0, 3, -2, 0.6, -2, false, 0.6, false},
      {SPX_FREE_AT_ZERO, -0.7, -kArt, kArt, -3, -0.7, -3, false, -0.7, true},
      {SPX_FIXED, -5.0, 1, 1, -4, -5.0, -4, false, -5.0, false},
      {0, 1e-3, 0, 3, 0, 1e-3, 0, false, 1e-3, false},
  };
  // Without pivots a violated boxed variable moves to its other bound and no cost is touched.
  // After pivots the bound stays and the cost is shifted instead. Both runs must count the same
  // five violations, with sum 0.3 + 0.2 + 0.4 + 0.6 + 0.7 = 2.2.
  for (int pivots : {0, 12}) {
    SCOPED_TRACE(pivots);
    HandWork h(10, 1);
    for (size_t j = 0; j < vars.size(); ++j) {
      h.status[j] = vars[j].status;
      h.d[j] = vars[j].d;
      h.lower[j] = vars[j].lower;
      h.upper[j] = vars[j].upper;
    }
    h.w.phaseMode = 3;
    h.w.pivots = pivots;
    h.w.dualNorm = 500.0;  // optTol = 5e-8 x ... = 1e-7 x 500 / 1000
    h.w.printLevel = 1;
    testing::internal::CaptureStdout();
    spx_dinfeas_composite(&h.w);
    const std::string out = testing::internal::GetCapturedStdout();
    const double t = h.w.optTol;
    ASSERT_DOUBLE_EQ(t, 5e-8);
    // With t = 5e-8 the first term is 5e-6, so the cap of 1e-6 decides and perturbed values lie in
    // [1e-6, 1e-5).
    const double g = std::fmin(100 * t, 1e-6);
    int32_t count = 0;
    double sum = 0;
    for (size_t j = 0; j < vars.size(); ++j) {
      SCOPED_TRACE(j);
      const Var& v = vars[j];
      if (v.counted) {
        ++count;
        sum += std::fabs(v.d);
      }
      if (pivots == 0) {
        EXPECT_EQ(h.status[j], v.statusBefore);
        EXPECT_EQ(h.d[j], v.dBefore);
        EXPECT_EQ(h.shift[j], 0.0);
      } else if (v.perturbedAfter) {
        EXPECT_EQ(h.status[j], v.statusAfter);
        EXPECT_GE(h.d[j], g);
        EXPECT_LT(h.d[j], 10 * g);
        // At upper the stored value d stands for a reduced cost of -d. Going from 0.6 to -d is a
        // change of -(0.6 + d), while at lower the change is simply d + 0.4.
        const double expectedShift = v.status == SPX_AT_LOWER ? h.d[j] - v.d : -(v.d + h.d[j]);
        EXPECT_EQ(h.shift[j], expectedShift);
      } else {
        EXPECT_EQ(h.status[j], v.statusAfter);
        EXPECT_EQ(h.d[j], v.dAfter);
        EXPECT_EQ(h.shift[j], 0.0);
      }
    }
    EXPECT_EQ(h.w.ndual, count);
    EXPECT_DOUBLE_EQ(h.w.infeasSum, sum);
    EXPECT_EQ(h.w.perturbActive, pivots == 0 ? 0 : 1);
    // The single error is variable 10, basic with reduced cost 1e-3. It is reported in both runs
    // and its value is left as it is.
    EXPECT_EQ(out, "Numerical error in RDC (psize_=0, nerr=1, derr=0.001000)\n");
  }
}

TEST(SpxDualInfeasComposite, PerturbedReducedCostsLieInTheirBand) {
  // optTol 1e-7 gives g = 1e-6: perturbed values in [1e-6, 1e-5).
  HandWork h(200, 1);
  // Alternates the two violated kinds, -1 at lower and +1 at upper. Both must come out positive,
  // since the value stored at upper has its sign turned.
  for (int32_t j = 0; j < 200; ++j) {
    h.status[j] = j % 2 == 0 ? SPX_AT_LOWER : SPX_AT_UPPER;
    h.upper[j] = 5.0;
    h.d[j] = j % 2 == 0 ? -1.0 : 1.0;
  }
  h.status[200] = 0;
  h.w.phaseMode = 3;
  h.w.pivots = 1;
  h.w.dualNorm = 1000.0;
  h.w.optTolBase = 1e-7;
  qv_srand(3);
  spx_dinfeas_composite(&h.w);
  ASSERT_DOUBLE_EQ(h.w.optTol, 1e-7);
  for (int32_t j = 0; j < 200; ++j) {
    EXPECT_GE(h.d[j], 1e-6) << j;
    EXPECT_LT(h.d[j], 1e-5) << j;
  }
  EXPECT_EQ(h.w.ndual, 200);
}

// ---------------------------------------------------------------------------
// Phase switch

TEST(SpxPhaseSwitch, ChoosesThePhaseByTheDualInfeasibilities) {
  struct Case {
    int32_t phase;
    int32_t ndual;
    int32_t listed;  // phase-2 repairs counted in the lists
    int32_t expectedPhase;
    int32_t expectedPerturb;
    int32_t expectedCursor;
    const char* message;
  };
  // ndual decides the phase. Repairs listed in phase 2 do not send it back but set perturbActive,
  // as in {2, 0, 3}. Mode 3 is left alone. The history cursor goes to -1 when phase 2 is entered
  // from 0 or 1, not when it continues.
  const std::vector<Case> cases = {
      {0, 2, 0, 1, 0, 5, "Phase 1 stated:\n"},
      {2, 2, 0, 1, 0, 5, "Switched to phase 1:\n"},
      {0, 0, 0, 2, 0, -1, "Phase 2 started:\n"},
      {1, 0, 0, 2, 0, -1, "Phase 2 started:\n"},
      {1, 4, 0, 1, 0, 5, ""},
      {2, 0, 0, 2, 0, 5, ""},
      {2, 0, 3, 2, 1, 5, ""},
      {3, 0, 3, 3, 0, 5, ""},
      {3, 6, 0, 3, 0, 5, ""},
  };
  for (const Case& c : cases) {
    for (int printLevel : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "phase " << c.phase << " ndual " << c.ndual << " listed "
                                      << c.listed << " print " << printLevel);
      HandWork h(2, 1);
      h.w.phaseMode = c.phase;
      h.w.ndual = c.ndual;
      h.w.dualInfAtLower.count = c.listed;
      // Differs from -1, so that a reset of the pivot history can be seen.
      h.w.pivotHistory.cursor = 5;
      h.w.printLevel = printLevel;
      testing::internal::CaptureStdout();
      spx_phase_switch(&h.w);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), printLevel == 0 ? "" : c.message);
      EXPECT_EQ(h.w.phaseMode, c.expectedPhase);
      EXPECT_EQ(h.w.perturbActive, c.expectedPerturb);
      EXPECT_EQ(h.w.pivotHistory.cursor, c.expectedCursor);
    }
  }
}

// ---------------------------------------------------------------------------
// Cost perturbation

// Every shifted variable moved by t + b q (b + b |cost|) with q in [1, 2):
// the size b is pinned by the band the shifts fall in.
TEST(SpxPerturbCosts, SizeComesFromTheSmallestClearReducedCostWithinItsLimits) {
  struct Case {
    const char* name;
    double clear;  // reduced cost of variable 0, a candidate for the size
    int32_t phaseMode;
    double expectedSize;
  };
  // The size is the smallest reduced cost above the tolerance, held between 0.0005 and 0.05; with
  // no candidate it is 0.05. In mode 3 the value -0.02 is taken as signed, is not above the
  // tolerance and so gives no candidate.
  const std::vector<Case> cases = {
      {"none above the tolerance", 0.0, 2, 0.05},
      {"tiny one raised to the floor", 1e-6, 2, 0.0005},
      {"inside the limits", 0.01, 2, 0.01},
      {"magnitude counts outside composite mode", -0.02, 1, 0.02},
      {"large one lowered to the ceiling", 7.0, 2, 0.05},
      {"composite mode takes the signed value", -0.02, 3, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWork h(40, 2);
    h.w.phaseMode = c.phaseMode;
    h.d[0] = c.clear;
    h.status[1] = SPX_FIXED;  // fixed: never the size, never shifted
    // This would be the smallest candidate if fixed variables were not passed over, and would pull
    // the size down to 0.0005 in the cases that expect more. The basic variable 41 sets the same
    // trap with 3e-4.
    h.d[1] = 1e-4;
    h.status[40] = 0;
    h.status[41] = 1;
    h.d[41] = 3e-4;  // basic: never the size
    for (int32_t j = 2; j < 40; ++j) {
      h.status[j] = j % 3 == 0 ? SPX_AT_UPPER : SPX_AT_LOWER;
      h.cost[j] = 0.25 * j;
    }
    qv_srand(5);
    spx_perturb_costs(&h.w);
    const double b = c.expectedSize;
    for (int32_t j = 2; j < 40; ++j) {
      // For b = 0.01 and j = 4 the cost is 1 and hj is 0.02, so the shift lies in [1e-7 + 2e-4,
      // 1e-7 + 4e-4). Apart from the tolerance the shift grows with b squared, so a size off by a
      // factor of two falls outside the band.
      const double hj = b + b * std::fabs(h.cost[j]);
      const double s = std::fabs(h.shift[j]);
      EXPECT_GE(s, kTol + b * hj) << j;
      EXPECT_LT(s, kTol + 2 * b * hj) << j;
      const bool atUpper = h.status[j] == SPX_AT_UPPER;
      EXPECT_EQ(h.shift[j] < 0, atUpper) << j;
      // Costs at upper are shifted down. In mode 3 the stored reduced cost there has its sign
      // turned, so it still comes out positive.
      const bool positive = !atUpper || c.phaseMode == 3;
      EXPECT_EQ(h.d[j], positive ? s : -s) << j;
    }
    EXPECT_EQ(h.shift[1], 0.0);
    EXPECT_EQ(h.shift[41], 0.0);
    EXPECT_EQ(h.d[41], 3e-4);
  }
}

TEST(SpxPerturbCosts, FollowsTheGeneratorExactly) {
  HandWork h(3, 1);
  load(h.status, {SPX_AT_LOWER, SPX_AT_UPPER, SPX_AT_LOWER, 0});
  load(h.d, {0.0, 0.03, 0.5 * kTol, 0.0});
  load(h.cost, {-2.0, 1.0, 3.0, 0.0});
  h.w.phaseMode = 2;
  qv_srand(99);
  // Two draws for three nonbasic variables: variable 1 is already clear of the tolerance, gets no
  // shift and takes no number, so the second draw belongs to variable 2.
  const int e0 = qv_rand();
  const int e2 = qv_rand();
  qv_srand(99);
  spx_perturb_costs(&h.w);
  const double b = 0.03;  // the smallest clear reduced cost
  // The factor (4 + e % 4) / 4 is 1, 1.25, 1.5 or 1.75. With factor 1 the shift is 1e-7 + 0.03 *
  // (0.03 + 0.06) = 0.0027001. EXPECT_EQ below asks for the identical double, so regrouping these
  // products can break the test.
  const double s0 = kTol + b * ((4.0 + e0 % 4) / 4.0) * (b + b * 2.0);
  const double s2 = kTol + b * ((4.0 + e2 % 4) / 4.0) * (b + b * 3.0);
  EXPECT_EQ(h.shift[0], s0);
  EXPECT_EQ(h.d[0], s0);
  EXPECT_EQ(h.shift[1], 0.0);
  EXPECT_EQ(h.d[1], 0.03);
  EXPECT_EQ(h.shift[2], s2);
  EXPECT_EQ(h.d[2], 0.5 * kTol + s2);
}

TEST(SpxPerturbCosts, FreeVariablesLandInsideTheToleranceOutsideCompositeMode) {
  for (int32_t phase : {1, 2, 3}) {
    SCOPED_TRACE(phase);
    HandWork h(50, 1);
    for (int32_t j = 0; j < 50; ++j) {
      h.status[j] = SPX_FREE_AT_ZERO;
      // Cycles through -0.8, -0.4, 0, 0.4 and 0.8 times the tolerance, feasible throughout. The
      // test does not seed the generator, so it checks ranges instead of exact values.
      h.d[j] = (j % 5 - 2) * 0.4 * kTol;
    }
    h.status[50] = 0;
    h.w.phaseMode = phase;
    const std::vector<double> before = h.d;
    spx_perturb_costs(&h.w);
    for (int32_t j = 0; j < 50; ++j) {
      if (phase == 3) {
        EXPECT_EQ(h.d[j], before[j]) << j;
        continue;
      }
      EXPECT_GE(h.d[j], -kTol) << j;
      EXPECT_LT(h.d[j], kTol) << j;
      EXPECT_NEAR(h.shift[j], h.d[j] - before[j], 1e-20) << j;
    }
  }
}

// ---------------------------------------------------------------------------
// Degeneracy control

TEST(SpxDegeneracyControl, StartsOrRestartsThePerturbationOnDegeneracy) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t refactorCount;
    int32_t ndual;   // composite mode
    int32_t listed;  // phase 2
    int32_t degenerate, iterations;
    int32_t active;
    int printLevel;
    bool perturbs;
    const char* message;
  };
  // The share of degenerate pivots since the last check must exceed 95 percent: 19 of 20 is not
  // enough, 40 of 41 is. Mode 3 also needs an odd refactorCount and a nonzero ndual, while phase 2
  // needs listed repairs.
  const std::vector<Case> cases = {
      {"composite starts", 3, 5, 2, 0, 20, 20, 0, 1, true,
       "Starting dual perturbation due to degeneracy.\n"},
      {"composite restarts quietly at level 1", 3, 5, 2, 0, 20, 20, 1, 1, true, ""},
      {"composite restart shown at level 2", 3, 5, 2, 0, 20, 20, 1, 2, true,
       "Restarting dual perturbation due to degeneracy.\n"},
      {"even factorization count", 3, 6, 2, 0, 20, 20, 0, 1, false, ""},
      {"no dual infeasibility", 3, 5, 0, 0, 20, 20, 0, 1, false, ""},
      {"95 percent is not enough", 3, 5, 2, 0, 19, 20, 0, 1, false, ""},
      {"no iterations", 3, 5, 2, 0, 0, 0, 0, 1, false, ""},
      {"phase 2 starts on listed repairs", 2, 1, 0, 2, 40, 41, 0, 1, true,
       "Starting dual perturbation due to degeneracy.\n"},
      {"phase 2 without repairs", 2, 1, 3, 0, 40, 41, 0, 1, false, ""},
      {"phase 1 never", 1, 1, 3, 3, 40, 40, 0, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWork h(4, 1);
    h.status[4] = 0;
    h.w.phaseMode = c.phase;
    h.w.refactorCount = c.refactorCount;
    h.w.ndual = c.ndual;
    // Equal counts now and at the last check keep the growth rule out of play, so optTol must
    // still be kTol at the end.
    h.w.ndualAtCheck = c.ndual;
    h.w.dualInfAtLower.count = c.listed;
    h.w.ndualAtFlip = c.listed;
    // The offsets 100 and 300 cancel in the differences. Judged by totals, 20 of 20 would look
    // like 120 of 320 and nothing would start.
    h.w.degenerateTotal = 100 + c.degenerate;
    h.w.degenerateAtCheck = 100;
    h.w.pivots = 300 + c.iterations;
    h.w.pivotsAtCheck = 300;
    h.w.perturbActive = c.active;
    h.w.printLevel = c.printLevel;
    h.w.zeroStep = 3;
    testing::internal::CaptureStdout();
    spx_degeneracy_control(&h.w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(h.w.perturbActive, c.perturbs ? 1 : c.active);
    EXPECT_EQ(h.shift[0] != 0.0, c.perturbs);
    // In mode 3 with dual infeasibilities left, zeroStep is cleared even in the cases where no
    // perturbation starts.
    EXPECT_EQ(h.w.zeroStep, c.phase == 3 && c.ndual != 0 ? 0 : 3);
    EXPECT_EQ(h.w.optTol, kTol);
  }
}

TEST(SpxDegeneracyControl, GrowingDualInfeasibilityTightensTheTolerances) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t growth;
    int32_t pivots;
    int32_t wfact;
    int32_t level;
    bool tightens;
    int32_t expectedLevel;
  };
  // Growth means more than ten infeasibilities above the reference count: 31 against 20 tightens,
  // 30 does not. Mode 3 also wants pivots made and does nothing under wfact 4. Phase 2 compares
  // its lists with ndualAtFlip and tightens even with 0 pivots and wfact 4.
  const std::vector<Case> cases = {
      {"composite", 3, 11, 5, 0, 6, true, 5},
      {"composite by ten only", 3, 10, 5, 0, 6, false, 6},
      {"composite before any pivot", 3, 11, 0, 0, 6, false, 6},
      {"composite while duals are recomputed", 3, 11, 5, 4, 6, false, 6},
      {"phase 2 over the shift-free count", 2, 11, 0, 4, 4, true, 3},
      {"pivot level does not fall below 3", 2, 11, 0, 0, 3, true, 3},
      {"a low pivot level is raised to 3", 2, 11, 0, 0, 1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWork h(2, 1);
    h.status[2] = 0;
    h.w.phaseMode = c.phase;
    h.w.refactorCount = 2;
    h.w.pivots = c.pivots;
    h.w.wfact = c.wfact;
    h.w.luPivotLevel = c.level;
    h.w.optTol = 5e-7;
    h.w.optTolBase = 2e-8;
    h.w.optTolMin = 1e-8;
    if (c.phase == 3) {
      h.w.ndual = 20 + c.growth;
      h.w.ndualAtCheck = 20;
    } else {
      h.w.dualInfAtUpper.count = 20 + c.growth;
      h.w.ndualAtFlip = 20;
    }
    spx_degeneracy_control(&h.w);
    EXPECT_EQ(h.w.luPivotLevel, c.expectedLevel);
    // Tightening divides both tolerances by ten: 5e-7 becomes 5e-8, while 2e-8 would become 2e-9
    // and is held at optTolMin, 1e-8.
    EXPECT_DOUBLE_EQ(h.w.optTol, c.tightens ? 5e-8 : 5e-7);
    EXPECT_DOUBLE_EQ(h.w.optTolBase, c.tightens ? 1e-8 : 2e-8);
  }
}

TEST(SpxDegeneracyControl, Phase2RelievesTheStallCounterOnLargeObjectives) {
  struct Case {
    const char* name;
    int32_t badnum, nworse;
    double obj;
    int32_t pivots, degenerate, rows;
    int32_t expected;
  };
  // The counter is lowered to 3 when several conditions meet: nworse is 0, the objective exceeds
  // 1e9 in magnitude, and the degenerate pivots and the pivots relative to the rows are few
  // enough. The last four cases break one condition each; in the second the counter is already at
  // 3.
  const std::vector<Case> cases = {
      {"all conditions", 4, 0, -2e9, 100, 90, 400, 3},
      {"badnum below 4", 3, 0, 2e9, 100, 90, 400, 3},
      {"inferior checks pending", 6, 1, 2e9, 100, 90, 400, 6},
      {"small objective", 6, 0, 1e9, 100, 90, 400, 6},
      {"too degenerate", 6, 0, 2e9, 100, 95, 400, 6},
      {"too many iterations for the rows", 6, 0, 2e9, 100, 90, 300, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWork h(2, c.rows);
    h.w.phaseMode = 2;
    h.w.refactorCount = 2;
    h.w.badnum = c.badnum;
    h.w.nworse = c.nworse;
    h.w.objCheckValue = c.obj;
    h.w.pivots = c.pivots;
    h.w.degenerateTotal = c.degenerate;
    spx_degeneracy_control(&h.w);
    EXPECT_EQ(h.w.badnum, c.expected);
  }
}

TEST(SpxAfterPivot, RecountsByPhaseAndSkipsTheControlAfterAHandOver) {
  // Phase 2 with a repair and a degenerate stretch: the recount repairs,
  // then the control starts the perturbation.
  HandWork h(2, 1);
  load(h.status, {SPX_AT_LOWER, SPX_AT_LOWER, 0});
  load(h.d, {-1.0, 0.0, 0.0});
  h.w.phaseMode = 2;
  h.w.dualNorm = 1000.0;
  h.w.refactorCount = 3;
  h.w.pivots = 10;
  h.w.degenerateTotal = 10;
  // The recount repairs variable 0, which puts one entry in the lower list. That entry is what
  // lets the control act in phase 2, where 10 of 10 pivots were degenerate. With the two steps
  // swapped the list would still be empty and no perturbation would start.
  spx_after_pivot(&h.w);
  EXPECT_EQ(h.w.dualInfAtLower.count, 1);
  EXPECT_EQ(h.w.perturbActive, 1);
  EXPECT_GT(h.d[1], 0.0);  // shifted by the perturbation

  // The same in phase 1 lists the variable instead, and no control runs.
  HandWork p(2, 1);
  load(p.status, {SPX_AT_LOWER, SPX_AT_LOWER, 0});
  load(p.d, {-1.0, 0.0, 0.0});
  p.w.phaseMode = 0;
  p.w.refactorCount = 3;
  p.w.pivots = 10;
  p.w.degenerateTotal = 10;
  spx_after_pivot(&p.w);
  EXPECT_EQ(p.lower_list(), (std::vector<int32_t>{0}));
  EXPECT_EQ(p.w.ndual, 1);
  EXPECT_EQ(p.w.perturbActive, 0);
  EXPECT_EQ(p.d[1], 0.0);
}

// ---------------------------------------------------------------------------
// Reduced-cost update after a pivot

TEST(SpxUpdateRedcosts, Phase2MovesAlongThePivotRow) {
  for (bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "dense row" : "sparse row");
    HandWork h(4, 2);
    load(h.d, {1.0, -2.0, 0.5, 3.0, 0.0, 4.0});
    // Entry 3 lies below aijZeroTol and must not move its variable. The sparse list below is
    // unordered and leaves variable 4 out, so that one changes in the dense run alone.
    const std::vector<double> alpha = {0.5, 0.0, -2.0, 1e-14, 1.0, 0.25};
    if (dense) {
      h.set_dense_alpha(alpha);
    } else {
      const std::vector<int32_t> idx = {5, 2, 0, 3};
      for (size_t k = 0; k < idx.size(); ++k) {
        h.alphaIndex[k] = idx[k];
        h.alphaValue[k] = alpha[static_cast<size_t>(idx[k])];
      }
      h.w.alphaVec.count = 4;
    }
    h.w.phaseMode = 2;
    h.w.enterVar = 2;
    h.w.dualStep = 0.25;
    spx_update_redcosts(&h.w);
    // The new value is d - 0.25 * alpha: variable 0 goes from 1 to 0.875 and variable 5 from 4 to
    // 3.9375. The entering variable 2 would reach 1.0 by this formula and is set to 0 instead, as
    // a basic variable needs.
    const std::vector<double> expected = {
        0.875, -2.0, 0.0, 3.0, dense ? -0.25 : 0.0, 3.9375};
    EXPECT_EQ(h.d, expected);

    // No step, or no entering variable: nothing changes.
    const std::vector<double> kept = h.d;
    h.w.dualStep = 0.0;
    spx_update_redcosts(&h.w);
    h.w.dualStep = 0.25;
    h.w.enterVar = -1;
    spx_update_redcosts(&h.w);
    EXPECT_EQ(h.d, kept);
  }
}

TEST(SpxUpdateRedcosts, Phase1RecordsEveryChangeOfDualInfeasibility) {
  struct Var {
    int32_t status;
    double d;
    double alpha;
    double upper;
    int32_t expectedStatus;
  };
  // dualStep 1: the new reduced cost is d - alpha.
  const std::vector<Var> vars = {
      {SPX_AT_LOWER, -2.0, -3.0, kInf, -1},           // 0: becomes feasible: ~0
      {SPX_AT_LOWER, 0.5, 1.5, kInf, -1},             // 1: becomes infeasible: 1
      {SPX_AT_LOWER, -1.0, 1.0, kInf, -1},            // 2: stays infeasible, sum grows
      {SPX_AT_LOWER, 0.5, 1.0, 10.0, SPX_AT_UPPER},   // 3: boxed: moves
      {SPX_AT_UPPER, -0.5, -1.0, 10.0, SPX_AT_LOWER}, // 4: moves back
      {SPX_FREE_AT_ZERO, -1.0, -2.0, kInf, -3},       // 5: below to above
      {SPX_FREE_AT_ZERO, 2.0, 0.5, kInf, -3},         // 6: stays above, sum shrinks
      {0, -0.3, -0.3, kInf, 0},                       // 7: entering, was at lower
      {SPX_FIXED, -5.0, 1.0, kInf, SPX_FIXED},        // 8: fixed: no bookkeeping
      {SPX_AT_LOWER, -4.0, 1e-14, kInf, -1},          // 9: below the drop tolerance
  };
  for (bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "dense row" : "sparse row");
    HandWork h(9, 1);
    std::vector<double> alpha(10, 0.0);
    for (size_t j = 0; j < vars.size(); ++j) {
      h.status[j] = vars[j].status;
      h.d[j] = vars[j].d;
      h.upper[j] = vars[j].upper;
      alpha[j] = vars[j].alpha;
    }
    if (dense) {
      h.set_dense_alpha(alpha);
    } else {
      for (int32_t k = 0; k < 10; ++k) {
        h.alphaIndex[k] = k;
        h.alphaValue[k] = alpha[static_cast<size_t>(k)];
      }
      h.w.alphaVec.count = 10;
    }
    h.w.phaseMode = 1;
    h.w.enterVar = 7;
    // Variable 7 already has a basic status, so its former bound has to come from here. At lower
    // with d = -0.3 it was infeasible, and entering the basis ends that.
    h.w.leaveBoundKind = SPX_AT_LOWER;
    h.w.dualStep = 1.0;
    h.w.ndual = 10;
    h.w.infeasSum = 5.0;
    h.w.dualInfAtLower.count = 9;  // emptied first
    spx_update_redcosts(&h.w);
    for (size_t j = 0; j < vars.size(); ++j) {
      EXPECT_EQ(h.status[j], vars[j].expectedStatus) << j;
      const double expectedD = std::fabs(vars[j].alpha) > 1e-13 ? vars[j].d - vars[j].alpha
                                                                 : vars[j].d;
      EXPECT_EQ(h.d[j], expectedD) << j;
    }
    // An entry j says that variable j became infeasible on this side, ~j that it ceased to be. The
    // complement keeps variable 0 distinguishable, since ~0 is -1. Variable 5 crosses from below
    // to above and so appears as ~5 here and as 5 in the upper list. Variables that stay
    // infeasible or switch bounds are not recorded.
    EXPECT_EQ(h.lower_list(), (std::vector<int32_t>{~0, 1, ~5, ~7}));
    EXPECT_EQ(h.upper_list(), (std::vector<int32_t>{5}));
    EXPECT_EQ(h.w.ndual, 9);
    // From 5.0, variable 0 takes away 2, variables 1 and 2 add 1 each, 5 trades 1 for 1, 6 takes
    // away 0.5 and 7 takes away 0.3, which leaves 4.2. ndual loses 0 and 7 and gains 1, so 10
    // becomes 9.
    EXPECT_DOUBLE_EQ(h.w.infeasSum, 4.2);
    EXPECT_EQ(h.w.zeroStep, 0);
  }
}

// A dense pivot row is worked through in stretches; over several of them,
// with entries on both sides of the stretch ends and below the drop
// tolerance, both phases must do exactly what the sparse form of the same
// row (entries by increasing variable) does.
TEST(SpxUpdateRedcosts, LongDenseRowMatchesItsSparseForm) {
  constexpr int32_t n = 700;
  const int32_t statuses[] = {SPX_AT_LOWER, SPX_AT_UPPER, SPX_FREE_AT_ZERO, SPX_AT_LOWER, 0};
  std::vector<double> alpha(n + 1, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    if (j % 7 == 3 || j % 11 == 0) alpha[j] = ((j * 37) % 19 - 9) * 0.125;
  }
  // These lie on both sides of the multiples 256 and 512, and 699 is the last structural variable.
  for (int32_t j : {255, 256, 511, 512, 699}) alpha[j] = 0.75;
  for (int32_t j : {254, 257, 600}) alpha[j] = 1e-14;
  for (int32_t phase : {2, 1}) {
    SCOPED_TRACE(phase);
    struct Result {
      std::vector<double> d;
      std::vector<int32_t> status, atLower, atUpper;
      int32_t ndual;
      double infeasSum;
    } got[2];
    for (int form = 0; form < 2; ++form) {
      HandWork h(n, 1);
      for (int32_t j = 0; j < n + 1; ++j) {
        h.status[j] = statuses[j % 5];
        h.d[j] = ((j * 53) % 23 - 11) * 0.1;
        if (j % 3 == 0) h.upper[j] = 4.0;
      }
      h.status[n] = SPX_AT_LOWER;
      h.status[10] = 0;  // the entering variable
      if (form == 0) {
        h.set_dense_alpha(alpha);
      } else {
        int32_t count = 0;
        for (int32_t j = 0; j < n + 1; ++j) {
          // Skips exact zeros alone, so the 1e-14 entries reach the sparse form too and have to be
          // dropped there by the tolerance. Ascending order lets both forms add to infeasSum in
          // the same sequence, which matters for the exact comparison below.
          if (alpha[j] == 0.0) continue;
          h.alphaIndex[count] = j;
          h.alphaValue[count] = alpha[j];
          ++count;
        }
        h.w.alphaVec.count = count;
      }
      h.w.phaseMode = phase;
      h.w.enterVar = 10;
      h.w.leaveBoundKind = SPX_FREE_AT_ZERO;
      h.w.dualStep = 0.375;
      h.w.ndual = 100;
      h.w.infeasSum = 10.0;
      spx_update_redcosts(&h.w);
      got[form] = {h.d, h.status, h.lower_list(), h.upper_list(), h.w.ndual, h.w.infeasSum};
    }
    EXPECT_EQ(got[0].d, got[1].d);
    EXPECT_EQ(got[0].status, got[1].status);
    EXPECT_EQ(got[0].atLower, got[1].atLower);
    EXPECT_EQ(got[0].atUpper, got[1].atUpper);
    EXPECT_EQ(got[0].ndual, got[1].ndual);
    EXPECT_EQ(got[0].infeasSum, got[1].infeasSum);
    // The entries at the stretch ends moved, those below the tolerance not.
    for (int32_t j : {255, 256, 511, 512, 699}) {
      // For variable 255 the start value is 0.3 and the change 0.75 * 0.375 = 0.28125, which
      // leaves 0.01875.
      EXPECT_EQ(got[0].d[j], ((j * 53) % 23 - 11) * 0.1 - 0.75 * 0.375) << j;
    }
    for (int32_t j : {254, 257, 600}) EXPECT_EQ(got[0].d[j], ((j * 53) % 23 - 11) * 0.1) << j;
    if (phase == 1) {
      // Two empty lists would also compare equal; this shows that the phase 1 run did record
      // changes.
      EXPECT_FALSE(got[0].atLower.empty());
    }
  }
}

TEST(SpxUpdateRedcosts, Phase1ZeroStepOnlyMarksTheIterationDegenerate) {
  HandWork h(2, 1);
  load(h.d, {-1.0, 2.0, 0.0});
  h.set_dense_alpha({1.0, 1.0, 0.0});
  h.w.phaseMode = 0;
  h.w.enterVar = 1;
  h.w.dualStep = 0.0;
  // Stands for a record of an earlier iteration. It must be emptied even when the step is zero, so
  // that old changes do not linger.
  h.w.dualInfAtLower.count = 1;
  spx_update_redcosts(&h.w);
  EXPECT_EQ(h.w.zeroStep, 1);
  EXPECT_EQ(h.w.dualInfAtLower.count, 0);
  EXPECT_EQ(h.d, (std::vector<double>{-1.0, 2.0, 0.0}));
}

TEST(SpxUpdateRedcosts, CompositeStepKeepsLeavingAndFlippedCostsNonnegative) {
  // Pivot-row entries (variable, alpha) in the order a sparse row holds them.
  const std::vector<std::pair<int32_t, double>> row = {
      {4, -2.0}, {0, -0.5}, {2, -1.0}, {5, 1.0}, {3, -0.5}, {1, 0.5}};
  for (bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "dense row" : "sparse row");
    HandWork h(6, 1);
    h.w.phaseMode = 3;
    load(h.d, {0.2, 0.1, 0.3, 0.05, 0.4, 0.0, 0.0});
    // A breakpoint record names a place in the pivot row, not a variable. In the dense row the two
    // agree; in the sparse row variable 0 is at place 1 and variable 3 at place 4.
    std::vector<int32_t> place(7, -1);  // record entry of each variable
    if (dense) {
      std::vector<double> alpha(7, 0.0);
      for (const auto& [j, a] : row) alpha[static_cast<size_t>(j)] = a;
      h.set_dense_alpha(alpha);
      for (int32_t j = 0; j < 7; ++j) place[static_cast<size_t>(j)] = j;
    } else {
      for (size_t k = 0; k < row.size(); ++k) {
        h.alphaIndex[k] = row[k].first;
        h.alphaValue[k] = row[k].second;
        place[static_cast<size_t>(row[k].first)] = static_cast<int32_t>(k);
      }
      h.w.alphaVec.count = static_cast<int32_t>(row.size());
    }
    h.w.enterVar = 0;
    h.w.leaveVar = 5;
    // theta is the entering reduced cost over the pivot in magnitude, 0.2 / 0.5, and a reduced
    // cost moves by theta * alpha: variable 1 goes from 0.1 to 0.3, and the leaving variable 5
    // from 0 to 0.4.
    h.w.dualPivot = -0.5;  // theta = 0.4
    // Five breakpoints collected, three passed: records 4 and 3 were flipped,
    // record 2 entered, records 1 and 0 stayed in the heap.
    h.w.flipCandidates = 5;
    h.w.flipCandidatesUsed = 3;
    h.records[4].entry = place[2];
    h.records[3].entry = place[3];
    h.records[2].entry = place[0];
    h.records[1].entry = place[4];
    h.records[0].entry = place[1];
    spx_update_redcosts(&h.w);
    EXPECT_DOUBLE_EQ(h.d[0], 0.0);
    EXPECT_DOUBLE_EQ(h.d[1], 0.3);
    // The step carries variables 2 and 3 below zero, to -0.1 and -0.15. As flipped variables they
    // change bounds, so their sign is turned and they end nonnegative.
    EXPECT_DOUBLE_EQ(h.d[2], 0.1);   // |0.3 - 0.4|
    EXPECT_DOUBLE_EQ(h.d[3], 0.15);  // |0.05 - 0.2|
    // 0.4 - 0.8 gives -0.4. The record of this variable is among the two left after 3 of 5 were
    // used, so its sign is not turned.
    EXPECT_DOUBLE_EQ(h.d[4], -0.4);  // not passed: keeps its sign
    EXPECT_DOUBLE_EQ(h.d[5], 0.4);

    // A degenerate iteration leaves the reduced costs alone.
    const std::vector<double> kept = h.d;
    // Puts back a nonzero entering reduced cost, so theta would again be 0.4 and zeroStep alone
    // holds the other values still.
    h.d[0] = 0.2;
    h.w.zeroStep = 1;
    spx_update_redcosts(&h.w);
    EXPECT_EQ(h.d[1], kept[1]);
    EXPECT_EQ(h.d[4], kept[4]);
  }
}

// ---------------------------------------------------------------------------
// Recomputing the duals and ending the perturbation

// m = 3, n = 4; basis: columns 0 and 2 and the logical of row 1.
class EndPerturbation : public testing::Test {
 protected:
  static constexpr int32_t kM = 3;
  static constexpr int32_t kN = 4;

  void SetUp() override {
    // A = [1 2 0 1; 0 1 3 0; 1 0 1 2], column-wise.
    const std::vector<int32_t> start = {0, 2, 4, 6, 8};
    const std::vector<int32_t> rowIndex = {0, 2, 0, 1, 1, 2, 0, 2};
    const std::vector<double> value = {1, 1, 2, 1, 3, 1, 1, 2};
    ASSERT_EQ(spx_cols_build(&cols_, kM, kN, start.data(), rowIndex.data(), value.data()), 0);
    // The same matrix by rows with the identity of the logicals appended. The reference
    // computation reads this and so stays independent of the column store.
    dense_ = {{1, 2, 0, 1, 1, 0, 0}, {0, 1, 3, 0, 0, 1, 0}, {1, 0, 1, 2, 0, 0, 1}};
  }
  void TearDown() override {
    // h_ is null until make_work has run. An ASSERT that ends a round early skips the lu_free at
    // the round's end, and HandWork does not free the factor itself.
    if (h_ != nullptr) lu_free(&h_->w.lu);
    spx_matrix_free(&cols_);
  }

  // Factorizes the basis of the hand-made work object; with `rowCopy` the
  // row-wise copy (with or without the logicals) is built as the dual keeps it.
  void make_work(int rowCopy) {
    // Replaces the work object of the round before without releasing its factor, so a test that
    // loops has to call lu_free before the next round.
    h_ = std::make_unique<HandWork>(kN, kM);
    SimplexWork& w = h_->w;
    w.columns = cols_;
    // head and status must agree: status[head[p]] is p for the three basis positions, and variable
    // 5 is the logical of row 1. The factorization below works from the columns, this head and
    // w.lu, so they are set up before it.
    load(h_->head, {0, 2, 5});
    load(h_->status, {0, -1, 1, -2, -1, 2, -1});
    load(h_->cost, {1.0, -2.0, 3.0, 0.5, 0.0, 0.0, 0.0});
    int code = 0;
    w.lu = lu_new(cols_, kM, kN, 8, 5, 20, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(spx_factor_basis(&w), 0);
    w.slackBasis = 0;
    btranIn_.assign(kN + kM + 1, 0);
    btranOut_.assign(kN + kM + 1, 0);
    btranInIdx_.assign(kN + kM + 1, 0);
    btranOutIdx_.assign(kN + kM + 1, 0);
    w.btranIn = SpxVector{0, btranInIdx_.data(), btranIn_.data()};
    w.btranOut = SpxVector{0, btranOutIdx_.data(), btranOut_.data()};
    vecB_.assign(kM + 1, 0);
    vecBIdx_.assign(kM + 1, 0);
    w.vecB = SpxVector{0, vecBIdx_.data(), vecB_.data()};
    basic_.assign(kM + 1, 0);
    w.basicValues = basic_.data();
    // Check by rows: row 0 gives 1, row 1 gives 3 * 2 + 1 = 7 and row 2 gives 1 + 2 = 3.
    rhs_ = {1.0, 7.0, 3.0};  // basic values 1, 2, 1 with the nonbasics at 0
    w.rhs = rhs_.data();
    if (rowCopy > 0) build_rows(rowCopy == 2);
  }

  void build_rows(bool withLogicals) {
    const int32_t numVec = withLogicals ? kN + kM : kN;
    rowVec_.assign(kM, SpxMatVec{});
    rowIdx_.assign(32, 0);
    rowPos_.assign(32, 0);
    rowVal_.assign(32, 0.0);
    int32_t at = 0;
    for (int32_t i = 0; i < kM; ++i) {
      rowVec_[i].index = rowIdx_.data() + at;
      rowVec_[i].pos = rowPos_.data() + at;
      rowVec_[i].value = rowVal_.data() + at;
      // Eight slots are enough for a row, as the longest has three structural entries and one
      // logical. Three rows take 24 of the 32 slots.
      at += 8;
    }
    for (int32_t j = 0; j < numVec; ++j) {
      const SpxMatVec& c = cols_->vec[j];
      for (int32_t k = 0; k < c.count; ++k) {
        SpxMatVec& r = rowVec_[static_cast<size_t>(c.index[k])];
        r.index[r.count] = j;
        // The link runs from row to column alone; unlike in a full two-way copy, the columns' own
        // pos is left as built.
        r.pos[r.count] = k;
        r.value[r.count] = c.value[k];
        ++r.count;
      }
    }
    rows_.numRows = kM;
    rows_.numVec = kM;
    rows_.vec = rowVec_.data();
    h_->w.rowsOfMatrix = &rows_;
  }

  // d = c (+ shift) - A^T y with y B = c_B (+ shift), by dense elimination.
  std::vector<double> reference(const std::vector<double>& c, double* norm) const {
    const std::vector<int32_t>& head = h_->head;
    // Sets up B^T y = c_B, one equation per basis position. With the unshifted costs it reads y0 +
    // y2 = 1, 3 y1 + y2 = 3 and y1 = 0, so y is (-2, 0, 3), the norm is sqrt(13) and d comes out
    // as (0, 2, 0, -3.5, 2, 0, -3).
    double b[kM][kM + 1];
    for (int32_t p = 0; p < kM; ++p) {
      for (int32_t i = 0; i < kM; ++i) b[p][i] = dense_[i][head[p]];
      b[p][kM] = c[head[p]];
    }
    for (int32_t k = 0; k < kM; ++k) {
      // Takes the largest remaining entry as pivot to avoid dividing by zero or by a small number.
      // Swapping rows exchanges equations, not unknowns, so the order of y is not disturbed.
      int32_t piv = k;
      for (int32_t r = k + 1; r < kM; ++r)
        if (std::fabs(b[r][k]) > std::fabs(b[piv][k])) piv = r;
      for (int32_t col = 0; col <= kM; ++col) std::swap(b[k][col], b[piv][col]);
      // Clears the column above the pivot as well as below it. The system ends up diagonal, and y
      // follows by one division per row without back substitution.
      for (int32_t r = 0; r < kM; ++r) {
        if (r == k) continue;
        const double f = b[r][k] / b[k][k];
        for (int32_t col = 0; col <= kM; ++col) b[r][col] -= f * b[k][col];
      }
    }
    double y[kM];
    *norm = 0.0;
    for (int32_t i = 0; i < kM; ++i) {
      y[i] = b[i][kM] / b[i][i];
      *norm += y[i] * y[i];
    }
    *norm = std::sqrt(*norm);
    std::vector<double> d(c);
    for (int32_t j = 0; j < kN + kM; ++j)
      for (int32_t i = 0; i < kM; ++i) d[j] -= y[i] * dense_[i][j];
    return d;
  }

  std::unique_ptr<HandWork> h_;
  SpxMatrix* cols_ = nullptr;
  std::vector<std::vector<double>> dense_;
  SpxMatrix rows_{};
  std::vector<SpxMatVec> rowVec_;
  std::vector<int32_t> rowIdx_, rowPos_;
  std::vector<double> rowVal_;
  std::vector<double> btranIn_, btranOut_, vecB_, basic_, rhs_;
  std::vector<int32_t> btranInIdx_, btranOutIdx_, vecBIdx_;
};

TEST_F(EndPerturbation, RecomputesReducedCostsWhateverTheRowCopyHolds) {
  for (int rowCopy : {0, 1, 2}) {
    SCOPED_TRACE(rowCopy == 0 ? "no row copy" : rowCopy == 1 ? "structurals only" : "full");
    make_work(rowCopy);
    load(h_->shift, {0.5, 0.1, 0, 0, 0, 0, 0});
    // A value far from the expected results, so a reduced cost that was not recomputed stands out.
    // The shifts loaded above must have no effect on d, since perturbActive is 0.
    std::fill(h_->d.begin(), h_->d.end(), 123.0);
    ASSERT_EQ(spx_end_perturbation(&h_->w), 0);
    double norm = 0;
    const std::vector<double> expected = reference(h_->cost, &norm);
    for (int32_t j = 0; j < kN + kM; ++j) EXPECT_NEAR(h_->d[j], expected[j], 1e-12) << j;
    for (int32_t p = 0; p < kM; ++p) EXPECT_NEAR(h_->d[h_->head[p]], 0.0, 1e-12);
    EXPECT_NEAR(h_->w.dualNorm, norm, 1e-12);
    // Without a perturbation the shifts are cleared.
    EXPECT_EQ(h_->shift, std::vector<double>(7, 0.0));
    lu_free(&h_->w.lu);
  }
}

TEST_F(EndPerturbation, KeepsTheShiftsWhilePerturbedAndDropsThemOnRequest4) {
  struct Case {
    int32_t wfact;
    int32_t active;
    int printLevel;
    bool shiftsKept;
    const char* message;
  };
  // Of the requests tried, 4 is the one that drops active shifts; 0 and 5 recompute the duals with
  // them. The message needs both an active perturbation and printing, so the last case clears its
  // shifts silently.
  const std::vector<Case> cases = {
      {0, 1, 1, true, ""},
      {5, 1, 1, true, ""},
      {4, 1, 1, false, "Ending perturbation. wfact=4, stat=1, npinf=-1\n"},
      {4, 1, 0, false, ""},
      {4, 0, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wfact " << c.wfact << " active " << c.active);
    make_work(2);
    const std::vector<double> shift = {0.5, 0.1, -0.25, 0.0, 0.0, 0.3, 0.0};
    load(h_->shift, shift);
    h_->w.wfact = c.wfact;
    h_->w.perturbActive = c.active;
    h_->w.printLevel = c.printLevel;
    testing::internal::CaptureStdout();
    spx_end_perturbation(&h_->w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(h_->w.perturbActive, c.shiftsKept ? 1 : 0);
    // Kept shifts are part of the cost, for basic variables too. Here they turn y into (-0.35,
    // 0.3, 1.85) and the reduced cost of column 1 from 2 into -1.5.
    std::vector<double> c2 = h_->cost;
    if (c.shiftsKept) {
      for (size_t j = 0; j < c2.size(); ++j) c2[j] += shift[j];
    }
    double norm = 0;
    const std::vector<double> expected = reference(c2, &norm);
    for (int32_t j = 0; j < kN + kM; ++j) EXPECT_NEAR(h_->d[j], expected[j], 1e-12) << j;
    EXPECT_EQ(h_->shift, c.shiftsKept ? shift : std::vector<double>(7, 0.0));
    lu_free(&h_->w.lu);
  }
}

// After a refresh asked for by request 4 or 5, a primal feasible basis
// leaves phase 1 to the primal simplex.
TEST_F(EndPerturbation, Phase1RefreshWithoutPrimalInfeasibilityHandsOver) {
  struct Case {
    int32_t wfact;
    double upper2;  // the bound of column 2, basic at 2
    int32_t expectedStatus;
    const char* message;
  };
  // Column 2 is basic at 2: an upper bound of 2 is just met and still hands over, while 1.5 is
  // exceeded and keeps the dual running. Request 0 asks for no refresh, so the run goes on even
  // with a feasible basis.
  const std::vector<Case> cases = {
      {4, kInf, SPX_STATUS_SWITCH_METHOD,
       "@compute_dinfeas_phase1: psize_=0, wfact=4, stat=1, npinf=0\n"},
      {5, 2.0, SPX_STATUS_SWITCH_METHOD,
       "@compute_dinfeas_phase1: psize_=0, wfact=5, stat=1, npinf=0\n"},
      {4, 1.5, SPX_STATUS_RUNNING, ""},
      {0, kInf, SPX_STATUS_RUNNING, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wfact " << c.wfact << " upper " << c.upper2);
    make_work(2);
    // Column 3 is put at its lower bound 0. At its upper bound of 1e30 the basic values would no
    // longer be 1, 2 and 1.
    load(h_->status, {0, -1, 1, -1, -1, 2, -1});
    h_->upper[2] = c.upper2;
    // The listing takes reduced costs as they stand. Recomputed from the costs they would be 2 for
    // this column and negative for variables 3 and 6, which makes two entries instead of the one
    // expected below.
    h_->d[1] = -1.0;  // listed unless the run hands over
    h_->w.wfact = c.wfact;
    h_->w.printLevel = 1;
    h_->w.rowCandCount = 1;
    testing::internal::CaptureStdout();
    compute_dinfeas_phase1(&h_->w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(h_->w.workStatus, c.expectedStatus);
    // Basic values and npinf are checked just where a refresh was requested. With upper bound 1.5
    // the one primal infeasibility is column 2 at value 2.
    if (c.wfact != 0) {
      EXPECT_DOUBLE_EQ(h_->basic_at(1), 2.0);
      EXPECT_EQ(h_->w.npinf, c.expectedStatus == SPX_STATUS_RUNNING ? 1 : 0);
    }
    EXPECT_EQ(h_->w.ndual, c.expectedStatus == SPX_STATUS_RUNNING ? 1 : 0);
    lu_free(&h_->w.lu);
  }
}

}  // namespace
