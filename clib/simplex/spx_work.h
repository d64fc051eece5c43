// The simplex work object: the simplex method's private copy of one LP and
// everything a run keeps about it.
//
// The LP is held in minimisation form with one logical column per row:
// variables 0..n-1 are the structural columns and n+i is the logical
// variable of row i. Bounds are clamped to the LP infinity, a column with
// only an upper bound is stored negated (flipped), and matrix, bounds,
// right-hand sides and costs are scaled by powers of two. Around that copy
// the object holds the basis, the primal and dual values, the pricing and
// perturbation state of the primal and dual methods, the settings copied
// from the model's LP parameter block, and the LU factor of the basis.
//
// The LP driver builds one per solve from scratch and leaves it on the model
// (QuorvModel::spxWork); the warm start, the pivot, FTRAN and BTRAN exports
// and the basis writer use it afterwards until spx_free_work releases it.
//
// A variable's status is its basis position when basic (>= 0), otherwise
// one of SPX_AT_LOWER .. SPX_FIXED. Arrays "by variable" have n + m entries,
// arrays "by position" or "by row" have m, arrays "by column" have n.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_vector.h"

struct QuorvModel;
struct LuFactor;

// ---------------------------------------------------------------------------
// Codes

// workStatus: the outcome of a run and the state of the factor. 2 to 5 also
// mean that a factorized basis is held and can be reused.
constexpr int32_t SPX_STATUS_RUNNING = 1;  // running, or a basis awaiting its first factorization
constexpr int32_t SPX_STATUS_OPTIMAL = 2;
constexpr int32_t SPX_STATUS_PRIMAL_INFEASIBLE = 3;
constexpr int32_t SPX_STATUS_DUAL_INFEASIBLE = 4;
constexpr int32_t SPX_STATUS_UNBOUNDED = 5;
constexpr int32_t SPX_STATUS_ITER_LIMIT = 6;
constexpr int32_t SPX_STATUS_SWITCH_METHOD = 7;  // numerical trouble: hand over to the other method
constexpr int32_t SPX_STATUS_TIME_LIMIT = 8;
constexpr int32_t SPX_STATUS_INTERRUPTED = 9;
constexpr int32_t SPX_STATUS_CUTOFF = 10;

inline bool spx_status_has_factor(int32_t workStatus) {
  return workStatus >= SPX_STATUS_OPTIMAL && workStatus <= SPX_STATUS_UNBOUNDED;
}

// Status of a nonbasic variable (a basic one holds its position instead).
constexpr int32_t SPX_AT_LOWER = -1;
constexpr int32_t SPX_AT_UPPER = -2;
constexpr int32_t SPX_FREE_AT_ZERO = -3;
constexpr int32_t SPX_FIXED = -4;
// The primal iteration excludes a candidate for the rest of one iteration by
// lowering its status by this much; pricing skips statuses below SPX_FIXED.
constexpr int32_t SPX_EXCLUDED_SHIFT = 5;

// Results of the primal and dual drivers.
constexpr int SPX_RUN_DONE = 0;         // the outcome is in workStatus
constexpr int SPX_RUN_NO_MEMORY = 2;    // the LP driver reports 2001
constexpr int SPX_RUN_FAILED = 3;       // unrecoverable numerical trouble; 2019
constexpr int SPX_RUN_INTERRUPTED = 9;  // the progress check asked to stop; 2023

// Results of bupdate.
constexpr int SPX_BUPDATE_DONE = 0;
constexpr int SPX_BUPDATE_AGAIN = 1;       // update failed or basis singular; call again
constexpr int SPX_BUPDATE_NO_MEMORY = 2;
constexpr int SPX_BUPDATE_FAILED = 3;
constexpr int SPX_BUPDATE_REFACTOR = 4;    // update limit reached; call again to refactorize

// Refactorization reasons that the factor maintenance itself sets (the
// drivers use further values of their own; 3 to 7 lower luPivotLevel to 3).
constexpr int32_t SPX_REFAC_START = 1;
constexpr int32_t SPX_REFAC_UPDATE_FAILED = 6;
constexpr int32_t SPX_REFAC_FILL = 10;
constexpr int32_t SPX_REFAC_UPDATE_LIMIT = 11;

// Pricing keys of the primal candidate lists run from 0 (never entered) to
// 100 (most attractive).
constexpr int32_t SPX_PRICE_KEYS = 101;

// Row marks of the dual pricing (basicMark while the dual runs).
constexpr char SPX_MARK_LISTED = '0';      // in the candidate list, not used yet
constexpr char SPX_MARK_FEASIBLE = '1';
constexpr char SPX_MARK_INFEASIBLE = '2';  // infeasible, not in the list yet
constexpr char SPX_MARK_REJECTED = '3';    // rejected by the ratio test until the next reset

// ---------------------------------------------------------------------------
// Records owned by the work object

// One breakpoint of the dual ratio test.
struct SpxBreakpoint {
  int32_t entry;  // variable, or position in the pivot row
  double ratio;
};

// Ring of recent pivots, kept only when keepPivotHistory is set.
struct SpxPivotHistory {
  int32_t cursor;      // -1 while empty
  int32_t capacity;    // 2 x refacFreq
  int32_t* lists[5];   // capacity entries each
};

// Processor-time profile of a run, printed at its end.
struct SpxProfile {
  double seconds[200];  // slot k accumulates, slot k + 100 keeps a start time
  int32_t btranCount;
  int32_t ftranCount;
};

// ---------------------------------------------------------------------------
// The work object

struct SimplexWork {
  // Settings, dimensions and the scaled LP.
  int32_t iterLimit;         // most iterations, earlier solves' ones included; -1 no limit
  int32_t printLevel;        // simplex print level: 0 silent, 1 and more messages, 1..7 log layouts
  int32_t oprFree;           // LP free-operator switch, as set on the model
  int32_t pAlloc;            // memory multiplier of the LU file
  int32_t scaleMode;         // 0 unscaled, 1 rows and columns, 2 rows only, 3 columns only
  int32_t badnum;            // stalling events of the run; the monitors give up after enough
  int32_t objSense;          // 1 minimise, -1 maximise
  int32_t numRows;           // m
  int32_t numEqualities;     // row counts shown in the statistics banner
  int32_t numInequalities;
  int32_t numRanges;
  int32_t numNeutral;
  int32_t numCols;           // n structural columns
  int32_t numFree;           // column counts shown in the statistics banner
  int32_t numFixed;
  int32_t numSingleBounded;
  int32_t numDoubleBounded;
  SpxMatrix* columns;        // column store by variable, logical columns last, 'G' rows negated
  double* cost;              // by variable: scaled costs in minimisation form, 0 for logicals
  double* rhs;               // by row: scaled right-hand sides, negated for 'G' rows
  double* lower;             // by variable: scaled lower bounds within [-infinity, infinity]
  double* upper;             // by variable: scaled upper bounds within [-infinity, infinity]
  int32_t workStatus;        // SPX_STATUS_*
  double maxAbsCost;         // largest scaled |cost| of the structural columns
  double objValue;           // objective in the model's own sense, unscaled, constant included
  double objConst;           // objective constant, negated for a maximisation
  double stallRefObj;        // objective reference of the progress tests; 1e30 after a restore
  double objRef;             // second objective reference of the progress tests; 1e30 at creation
  double pertObj;            // perturbed objective reference of the progress tests
  double primalInfeas;       // primal infeasibility; after the copy-back the largest violation
  double dualInfeas;         // dual infeasibility; after the copy-back the largest one
  double infeasSum;          // sum of the dual infeasibilities of the current phase

  // Basis and values.
  int32_t* basisStatus;      // by variable: basis position or SPX_AT_LOWER .. SPX_FIXED
  double* xValues;           // by variable: primal values, unscaled, for the results
  double* dValues;           // by variable: reduced costs; at the logicals the row duals
  SpxMatrix* rowsOfMatrix;   // row-wise copy with cross positions; null until built
  int32_t* basisHead;        // by position: the basic variable
  int32_t* savedStatus;      // by variable: basisStatus of the last basis that factorized well
  int32_t savedStatusUses;   // restores of savedStatus since it was last refreshed
  int32_t luSize;            // updates the factor may take before a refactorization
  double* rowScale;          // by row: scale factors, null when rows are unscaled
  double* colScale;          // by column: scale factors, null when columns are unscaled
  double objScale;           // factor applied to all costs; 1 when the costs are unscaled
  double* basicValues;       // m + 1 entries: basic values by position (see basicShifted)
  char* basicMark;           // by position: primal state letter or dual row mark SPX_MARK_*

  // Vector records; index and value arrays one entry longer than the length.
  SpxVector alphaVec;        // pivot row over all variables (n + m)
  SpxVector vecA;            // FTRAN of the entering column less its pivot; feeds the update
  SpxVector vecB;            // solve scratch of m entries
  SpxVector btranIn;         // basic costs (plus shifts) when the duals are recomputed (n + m)
  SpxVector btranOut;        // the row duals y solved from btranIn
  SpxVector vecC;            // solve scratch of m entries
  SpxVector dualInfAtLower;  // nonbasic variables whose reduced cost is too negative (indices only)
  SpxVector dualInfAtUpper;  // nonbasic variables whose reduced cost is too positive (indices only)
  SpxVector vecD;            // rows rejected by the ratio test since the last reset (indices only)

  // Iteration state and counters.
  int32_t wfact;             // pending refactorization and its reason; 0 none
  int32_t slackBasis;        // 1 until a factorization holds: the solves apply the updates alone
  int32_t flipCount;         // columns stored negated
  int32_t* flipList;         // those columns (room for n)
  int32_t zeroStep;          // last dual iteration degenerate (composite mode: how many in a row)
  int32_t pivots;            // iterations of this solve (#Iter)
  int32_t pivotsAtCheck;     // pivots at the last progress or degeneracy check
  int32_t iterBase;          // iterations of earlier solves that count against iterLimit
  int32_t refactorCount;     // factorizations (#Fct)
  int32_t updatesSinceRefactor;  // factor updates since the last factorization
  int32_t ndual;             // dual infeasibilities (#Dinf)
  int32_t npinf;             // primal infeasibilities (#Pinf); -1 until counted
  int32_t ndualAtCheck;      // ndual at the last termination or stall check
  int32_t leaveRow;          // leaving position of the pending pivot; -1 bound flip, -2 no step
  int32_t enterVar;          // entering variable of the pending pivot; -1 none
  double pivotElement;       // alpha_r of the pending pivot, handed to the factor update
  double dualPivot;          // pivot coefficient chosen by the last dual ratio test
  int32_t leaveBoundKind;    // entering variable's former status (or its start-list index)
  SpxPivotHistory pivotHistory;  // recent pivots
  int32_t leaveVar;          // variable that left the basis
  int32_t degenerateTotal;   // degenerate iterations (#Degit)
  int32_t degenerateAtCheck; // degenerateTotal at the last check
  int32_t perturbActive;     // a cost (dual) or bound (primal) perturbation is in force
  double stepTol;            // primal perturbation size
  int32_t dualMode;          // 1 while the dual simplex runs, 0 for the primal
  int32_t dpSwitch;          // method hand-overs so far, starting at the LP parameter's value
  double infinity;           // bounds at or beyond it are infinite
  double bndInf;             // bounds beyond it count as infinite; composite artificial bound
  int32_t nworse;            // consecutive inferior progress checks
  int32_t nnoimp;            // consecutive progress checks without improvement
  int32_t refacFreq;         // updates allowed before a refactorization; lowered by 5 per restore
  int32_t refacFreqMin;      // 50: no restore at or below it; fill advice after 2x updates

  // Tolerances; a run may change them and restores them at its end.
  double feasTol;            // primal feasibility tolerance
  double optTol;             // current optimality (reduced-cost) tolerance
  double optTolBase;         // optimality tolerance as given; optTol follows dualNorm from it
  double optTolMin;          // floor of optTol
  double optTolMax;          // ceiling of optTol
  double feasTolMin;         // floor of feasTol
  double feasTolMax;         // ceiling of feasTol
  double pivZeroTol;         // current pivot tolerance
  double pivZeroTolFloor;    // the pivot tolerance is never lowered below it
  double pivBigTol;          // largest allowed disagreement of the row-wise and column-wise pivots
  double aijZeroTol;         // drop tolerance of the factor, the updates and the solves
  int32_t luPivotLevel;      // pivot threshold exponent of the factorization; 3 after trouble
  int32_t luSizeInit;        // update capacity of the factor; luSize restarts from it
  int32_t totalNonzeros;     // matrix nonzeros plus m (the logical entries)

  // Pricing and perturbation.
  int32_t primalPricing;     // primal pricing rule; -1 automatic
  int32_t dualPricing;       // dual pricing rule; -1 automatic
  int32_t primalPartial;     // primal candidate-list variant 1..3; 0 until the primal picks one
  int32_t weightMode;        // pricing weights in use: dual 0, 1, 3, 4; primal 0 lists, 2 devex
  double* perturbShift;      // by variable: cost shift of the dual perturbation and repairs
  double* rowWeights;        // by position: dual pricing weights
  double* rowWeightsSaved;   // rowWeights at the last good factorization
  int32_t dpickrow;          // 0 candidate lists, 1 dense row scan, 2 and more randomized scan
  double bigM;               // weight of the infeasibility term, adapted to the cost magnitude
  int32_t startMode;         // primal start mode
  int32_t phaseMode;         // dual phase: 0 undecided, 1 phase 1, 2 phase 2, 3 composite mode
  double* varWeights;        // by variable: devex reference weights of the primal
  double* rangeOfBasic;      // by position: upper minus lower of the basic variable, or infinity
  int32_t luStatus;          // primal scan length: 10 at its start, then the factor's etaHalfAvg
  int32_t primalPartialSize; // partial pricing size of the primal

  // Owner, results and the objective.
  QuorvModel* model;         // owning model
  double objKept;            // objective kept for the iterations; objValue after the copy-back
  double objKept2;
  int32_t* flipFlag;         // by column: 1 when stored negated
  int32_t recomputeDuals;    // values and duals must be recomputed at the next chance
  int32_t basicShifted;      // 1: basicValues are measured from finite lower bounds; 0 absolute
  int32_t iuSol;             // solution reporting switch
  int32_t timeLimit;         // seconds; -1 none
  int32_t useCutoff;         // stop once the objective passes cutoff
  double cutoff;             // objective cutoff
  double trueObj;            // unperturbed objective in user terms (the logs' TRUE-OBJ)
  double objCheckValue;      // curObj with the cost shifts; equals curObj unperturbed
  Timestamp startTime;       // start of the whole solve; the time limit counts from it
  double dualNorm;           // Euclidean norm of the row duals at the last recomputation
  double dualStep;           // dual step of the last ratio test; -infinity when none
  int32_t flipCandidates;    // breakpoints collected by the last dual ratio test
  int32_t flipCandidatesUsed;  // breakpoints passed by it, the entering one included
  double scaleRatio;         // largest over smallest matrix magnitude found by the scaling
  SpxBreakpoint* flipRecords;  // room for n: heap in front, extracted breakpoints behind
  int32_t nerr;              // basic variables with a reduced cost beyond optTol
  double derr;               // the largest such reduced cost
  int32_t luMode;            // entries of the entering column: length of the next factor update
  int32_t ndualAtFlip;       // variables dual infeasible once their cost shift is removed
  int32_t keepPivotHistory;  // keep pivotHistory
  SpxProfile* logBuffer;     // processor-time profile of the run
  LuFactor* lu;              // the LU factor of the basis
  int32_t keepNextFactor;    // a basis was loaded from outside: keep its factorization for a reload

  // Matrix extras.
  int32_t nnz;               // structural matrix nonzeros
  int32_t* rowActiveLen;     // by row: leading row-copy entries that belong to movable nonbasics

  // Progress memory of the monitors and the logs.
  double bestObj;            // best objective seen
  double bestInf;            // best sum of primal infeasibilities seen
  double lastObj;            // objective at the previous check
  double lastInf;            // sum of primal infeasibilities at the previous check
  double lastDinf;           // sum of dual infeasibilities at the previous check
  double minInf;             // smallest sum of primal infeasibilities of the run; -1 none yet
  int32_t minNpinf;          // smallest count of primal infeasibilities of the run
  double bestDinf;           // best sum of dual infeasibilities seen in dual phase 1
  double pinfSum;            // sum of primal infeasibilities of the basic variables beyond feasTol
  int32_t npinfShown;        // npinf at the previous check
  double curObj;             // unperturbed objective, internal sense, unscaled, constant included
  double objUser;            // objSense x curObj; objValue at the end of a dual run

  // Dual and primal work records.
  SpxVector costDelta;       // by position: phase-1 cost changes of the last primal value update
  SpxVector auxValues;       // by position: dual phase-1 auxiliary basic values
  double* ratioVal;          // ratio-test scratch: candidate ratios
  int32_t* ratioPos;         // ratio-test scratch: candidate positions
  int32_t* priceKey;         // by variable: bucket key of the last full primal pricing pass

  // Pivot details.
  double leavingWeight;      // rho^T rho of the leaving row, for the weight update
  int32_t leaveToUpper;      // side the leaving variable goes to: 0 lower, 1 upper, -1 undecided
  double enterRedCost;       // reduced cost of the entering variable, signed in its direction
  int32_t enterDecrease;     // 1 when the entering variable decreases
  int32_t flipTotal;         // sum over iterations of breakpoints passed minus one (log "Swaps")
  double reps1;              // working feasibility threshold of the primal ratio test
  int32_t etaLimitMax;       // cap of luSize and luSizeInit once the dual scans rows densely
  int32_t itersSinceFactor;  // iterations since the last factorization

  // Perturbation extras.
  int32_t perturbCount;      // primal perturbations started or restarted
  int32_t bigMExhausted;     // the primal's costs still outweigh bigM, which is at its limit
  double* proofWeights;      // m row weights (model's units) of the last infeasibility proof
  int32_t proofHeld;         // 1 while proofWeights prove the verdict of the current run
  int32_t feasibilityPhase;  // the primal runs its two phases: no second feasibility phase
  int32_t randomRatio;       // ratio tests break ties at random
  int32_t bigShiftCount;     // basic variables whose cost shift exceeds optTol / 100

  // Dual pricing.
  int32_t* candRows;         // candidate leaving rows, best score first
  int32_t candBudget;        // rows that may still turn infeasible before the list is rebuilt
  int32_t candRebuildsLeft;  // list rebuilds left before a refactorization is asked for
  int32_t rowCandCount;      // candidate leaving rows in candRows
  int32_t candCursor;        // next place to try in candRows
  double avgPivotColNnz;     // running mean of the entering columns' nonzeros
  double* priceZero;         // by position, made with the object: the pricing's scratch, all
                             // zero between uses (clear only the entries written)
  uint8_t* priceMark;        // by position, made with the object: marks, all 0 between uses

  // Primal pricing.
  double* tolBuckets;        // 60 devex level thresholds: 0, 2^k t for k = 0..57, +infinity
  int32_t weightsOff;        // the primal keeps candidate lists whatever its pricing rule asks
  int32_t devexWork;         // devex work counter
  int32_t partialSwitch;     // 1 the switch from devex to partial pricing is still allowed, 2 used
  int32_t dualState;         // 0 duals stale, 1 current, 2 pending phase-1 cost changes
  double* duals;             // by row: simplex multipliers y of the primal
  int32_t* candidates;       // by variable: candidate permutation, bucket links or devex list
  double* rowShift;          // by row: right-hand side shifts of the primal perturbation
  int32_t candStart;         // first candidate of the next scan
  int32_t candCount;         // end of the short list
  int32_t devexChoice;       // entering variable chosen by the devex pricing; -1 none
  int32_t devexLevel;        // level of the devex list, an index into tolBuckets
  int32_t partialRound;      // consecutive partial passes of the short-list variant
  int32_t bucketHead[SPX_PRICE_KEYS];  // bucket-list variant: first variable per key, -1 empty
  int32_t bucketTail[SPX_PRICE_KEYS];  // last variable per key, -1 empty; links in candidates
  int32_t* startIdx;         // nonbasic variables held at given values, entered first
  double* startVal;          // their values
  int32_t startCount;        // their count

  // Run bookkeeping.
  int32_t nFixedBasic;       // fixed structural columns basic when the run started
  int32_t refactorAtEnd;     // a run ended optimal with a refactorization pending
  int32_t rebuildOnChange;   // model changes release the object instead of updating it

  // Developer checks (spx_trace.cpp).
  double* dbgValues;         // by variable: values of the residual check; null until its first call
};

// Re-marks basic rows whose values moved, through local copies of the
// arrays: each row '2' (infeasible, for the list) or '1', decided without a
// branch (moved rows turn infeasible at random); `turned` counts the rows
// marked infeasible.
struct SpxRowRemarker {
  explicit SpxRowRemarker(SimplexWork* w)
      : x(w->basicValues), head(w->basisHead), lower(w->lower), upper(w->upper),
        tol(w->feasTol), mark(w->basicMark) {}
  void operator()(int32_t i) {
    const int32_t k = head[i];
    const double xi = x[i];
    const bool infeasible = (xi >= upper[k] + tol) | (xi <= lower[k] - tol);
    mark[i] = infeasible ? SPX_MARK_INFEASIBLE : SPX_MARK_FEASIBLE;
    turned += static_cast<int32_t>(infeasible);
  }
  double* x;
  const int32_t* head;
  const double* lower;
  const double* upper;
  double tol;
  char* mark;
  int32_t turned = 0;
};

// ---------------------------------------------------------------------------
// LP driver and results (spx_driver.cpp)

// Solves the model's LP from scratch: method 2 starts with the dual simplex,
// anything else with the primal. Returns 0 or an error code.
int spx_solve_lp(QuorvModel* model, int method);
// The last step of a solve from a scaled LP: an optimum whose values or
// reduced costs, multiplied back into the model's units, miss the feasibility
// or optimality tolerance is worked on by the primal simplex with tightened
// scaled tolerances until it meets them (a few passes at most). Returns 0
// or the error code of a clean-up run (2019 for one that hands over).
int spx_unscaled_cleanup(QuorvModel* model);
// Copies status, basis and solution of the model's work object into its
// LpSolution. Returns 0, 2015 for an inconsistent basis, or the error of
// creating the solution record.
int spx_copy_results(QuorvModel* model);
// Sets the model status that a finished run's workStatus stands for and
// returns the code the solve ends with (0, 2016 iteration limit, 2017 time
// limit, 2023 interrupted); -1 for a status that no finished run leaves.
int spx_model_outcome(QuorvModel* model, int32_t workStatus);
// Sets the status of the model's LpSolution (nothing without one).
void spx_set_model_status(QuorvModel* model, int32_t status);
// The error code with which a run's result ends the solve at once: 2001,
// 2019 or 2023; 0 when the run left its outcome in workStatus.
int spx_run_error(int rc);
// The dual simplex, and the logicals' reduced costs turned into row duals;
// with flipUnlessSwitch a run that handed over to the primal keeps them.
int spx_run_dual(SimplexWork* work, bool flipUnlessSwitch);
// "Dual infeasible" from the dual leaves open whether the LP has a point:
// the primal settles it from the dual's basis with a ray from a feasible
// basis (unbounded), a proved infeasibility or an optimum; without one of
// them the dual's verdict stands. Any other outcome is left alone. Returns
// the primal's run code, SPX_RUN_DONE when it did not run.
int spx_settle_dual_infeasible(SimplexWork* work);
// The model's simplex print level (QV_IPARAM_LP_PRTFG); 0 without an LP block.
int32_t spx_print_flag(const QuorvModel* model);
// Fills xValues of all variables from the basis, unscaled and unflipped.
void spx_compute_primal(SimplexWork* work);
// Counts bounds and rows into the banner fields and prints the banner.
void spx_print_banner(SimplexWork* work, double infinity, const char* name);

// ---------------------------------------------------------------------------
// Creation and release (spx_work.cpp)

// Builds the work object of an LP: m rows, n columns, column j holding
// rowIndex/value[colStart[j] .. colStart[j] + colLen[j]). Returns null when
// memory runs out or the factor cannot be made (nothing is left allocated).
SimplexWork* spx_new_work(QuorvModel* model, int32_t objSense, int32_t m, int32_t n,
                          const double* cost, double objConst, const int32_t* colStart,
                          const int32_t* colLen, const int32_t* rowIndex, const double* value,
                          const double* rhs, const double* lower, const double* upper,
                          const char* rowSense);
// Steps of spx_new_work: the settings, the arrays, the data. Each returns 0 or
// an error code (2010 no model, 2015 no LP block, 2001 memory).
int spx_init_work_params(SimplexWork* work, QuorvModel* model, int32_t objSense, int32_t m,
                         int32_t n, int32_t nnz);
int spx_alloc_work(SimplexWork* work);
int spx_load_work_data(SimplexWork* work, const double* cost, double objConst,
                       const int32_t* colStart, const int32_t* colLen, const int32_t* rowIndex,
                       const double* value, const double* rhs, const double* lower,
                       const double* upper, const char* rowSense);
// Releases the object and everything it owns; null is ignored. Every
// pointer and vector field above is released here (rowsOfMatrix with
// spx_matrix_free), so a routine that allocates one of them must release or
// reuse the array it replaces. Created with the object: the data arrays,
// basisStatus, xValues, dValues, basisHead, savedStatus, basicValues,
// basicMark, the nine vectors alphaVec .. vecD, flipList, flipFlag,
// perturbShift, rowWeights, rowWeightsSaved, varWeights, rangeOfBasic,
// flipRecords, logBuffer, the pivot ring (capacity 0 when it could not be
// had) and the factor; the others stay null until their users make them.
void spx_free_work(SimplexWork* work);

// ---------------------------------------------------------------------------
// Scaling (spx_scale.cpp)

// Result of the scaling when its factors would carry some scaled number out
// of the range of doubles (or a finite bound to the infinity): the data are
// left part-scaled, and the caller loads them again and solves unscaled.
constexpr int SPX_SCALE_OUT_OF_RANGE = 2;

// Scales the loaded work object. Returns 0, 2001, or SPX_SCALE_OUT_OF_RANGE
// before the costs and big-M are touched.
int spx_scale_work(SimplexWork* work);
// Power-of-two scaling of a column store. Returns 0, 1 when the cost range is
// too wide for the caller to leave the costs as scaled here, -1 on memory,
// SPX_SCALE_OUT_OF_RANGE as above (the objective then is not scaled).
int spx_scale_matrix(int32_t m, int32_t n, SpxMatrix* columns, double* lower, double* upper,
                     double* rhs, double* cost, double** rowScale, double** colScale,
                     double* objScale, double infinity, int32_t printLevel, int scaleRows,
                     int scaleCols, double* ratio, QuorvModel* model);

// ---------------------------------------------------------------------------
// LU factor wrappers (spx_lu.cpp)

int spx_lu_new(SimplexWork* work);   // 0 or 2001
void spx_lu_free(SimplexWork* work);
// Frees the factorizations a MIP search's last work object left on the model.
void spx_drop_kept_factors(QuorvModel* model);
// 0, 1 singular basis, 2 out of memory. A basis whose factorization is kept
// (see keepNextFactor) gets that factorization back without a new one.
int spx_factor_basis(SimplexWork* work);
// B x = a and x B = a with the current factor; `sparse` asks for a sparse
// result where possible. Return 0.
int spx_ftran(SimplexWork* work, SpxVector* in, SpxVector* out, int sparse);
int spx_btran(SimplexWork* work, SpxVector* in, SpxVector* out);
// Column q of the matrix copied into vecC, the input of its FTRAN.
SpxVector* spx_column_input(SimplexWork* work, int32_t q);
// The same, only while a factorized basis is held (workStatus 2 to 5); 1
// and nothing solved otherwise.
int spx_ftran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);
int spx_btran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);
int32_t spx_update_count(const SimplexWork* work);  // updates since the last factorization
int spx_lu_append_update(SimplexWork* work);         // 0, 2 or 4
int spx_refactor_due(const SimplexWork* work);       // 0, 2 limit reached, 10 fill
int spx_lu_refresh(SimplexWork* work);               // 0, 2 or 4
void spx_lu_reset(SimplexWork* work);
int32_t spx_lu_lnnz(const SimplexWork* work);        // log "#Lnnz"
int32_t spx_lu_unnz(const SimplexWork* work);        // log "#Unnz"
int32_t spx_lu_pnnz(const SimplexWork* work);        // log "#Pnnz"

// ---------------------------------------------------------------------------
// Basis factorization and update (bupdate.cpp)

// Refactorizes when wfact asks for it, else applies the pending pivot as a
// factor update. Returns SPX_BUPDATE_*.
int bupdate(SimplexWork* work);
int spx_refactor(SimplexWork* work);
int spx_lu_update(SimplexWork* work);

// ---------------------------------------------------------------------------
// Dual infeasibilities, phases and perturbation (spx_phase1.cpp)

int spx_end_perturbation(SimplexWork* work);
void spx_after_pivot(SimplexWork* work);
void spx_degeneracy_control(SimplexWork* work);
void compute_dinfeas_phase1(SimplexWork* work);
void spx_dinfeas_phase2(SimplexWork* work);
void spx_dinfeas_composite(SimplexWork* work);
void spx_phase_switch(SimplexWork* work);
void spx_perturb_costs(SimplexWork* work);
void spx_update_redcosts(SimplexWork* work);

// ---------------------------------------------------------------------------
// Candidate lists of the dual pricing (spx_cand.cpp)

// Fresh list of the positions whose basic value violates its bounds by more
// than tol, best infeasibility^2 / weight first; the count goes to *count.
void spx_cand_build(int32_t m, double tol, int32_t* list, char* marks, const double* xB,
                    const double* weights, const int32_t* basisHead, const double* lower,
                    const double* upper, double* keys, int32_t* count);
// Keeps the unused old candidates and merges in the positions marked '2'.
void spx_cand_rebuild(int32_t m, double tol, int32_t* list, char* marks, const double* xB,
                      const double* weights, const int32_t* basisHead, const double* lower,
                      const double* upper, double* keys, int32_t* buffer, int32_t* count);
// The same on values that violate when |v| > tol (dual phase-1 auxiliary values).
void spx_cand_build_phase1(int32_t m, double tol, int32_t* list, char* marks,
                           const double* values, const double* weights, double* keys,
                           int32_t* count);
void spx_cand_rebuild_phase1(int32_t m, double tol, int32_t* list, char* marks,
                             const double* values, const double* weights, double* keys,
                             int32_t* buffer, int32_t* count);

// ---------------------------------------------------------------------------
// Primal start (spx_pstart.cpp)

// Sets up a primal run from the given statuses (or a crash basis when null).
// Returns 0, or 1 when memory runs out; the object stays with its owner.
int spx_primal_init(SimplexWork* work, const int32_t* status);
void spx_primal_crash(SimplexWork* work, const int32_t* status, double infinity);

// ---------------------------------------------------------------------------
// Dual simplex driver (spx_dual.cpp)

extern int32_t spx_dual_run_count;    // dual runs since the process started
extern int32_t spx_dual_pivot_count;  // dual iterations that chose a row and a column

int spx_dual_simplex(SimplexWork* work);
int spx_dual_setup(SimplexWork* work, const int32_t* status);
int check_terminate(SimplexWork* work, double entryCeps);
int spx_check_terminate_composite(SimplexWork* work, double entryCeps);
void spx_dual_stall_check1(SimplexWork* work);
void spx_dual_stall_check2(SimplexWork* work);
void spx_dual_stall_check3(SimplexWork* work, double entryCeps);
void spx_dual_log_line(SimplexWork* work);
// Turns the logicals' reduced costs into row duals with the library's sign.
int spx_flip_row_duals(SimplexWork* work);
// Checks that the column store and the row-wise copy point at each other:
// 0, or 2015 (after "Internal Error. Contact Quorv Systems." at print level
// 1 and up) when a cross position is out of range or points elsewhere.
int spx_check_cross_refs(SimplexWork* work);
// Ascending order of two pointers to pointers to doubles.
int spx_compare_doubles(const void* a, const void* b);

// ---------------------------------------------------------------------------
// Dual pricing (spx_dpricing.cpp)
//
// Records the pricing shares with the dual iteration:
// - vecA: the FTRAN'd entering column without its pivot entry (pivotElement);
// - vecC: under weight rule 1, tau = B^-1 rho (the FTRAN of the leaving row
//   of the basis inverse) left by spx_dual_pivot_column. spx_dual_update
//   reads it, and so does the phase-2 set-up after a refactorization with
//   reason 8 (it applies the last pivot's weight update again), so nothing
//   may overwrite vecC between the pivot column and those reads;
// - auxValues is made here on first use (m + 1 entries) and kept dense
//   (count -1, values by position);
// - vecB and btranOut are the pricing's own scratch: its solves, and the key
//   and buffer arrays of the candidate-list builders (vecB.value, vecB.index).
// Row choices set leaveRow (-1 none) and leaveToUpper; spx_pick_row_composite
// also sets wfact (3 rebuilds used up, 4 empty list after a rebuild).

void spx_price_select_row(SimplexWork* work);
void spx_price_setup_phase1(SimplexWork* work);
void spx_price_setup_phase2(SimplexWork* work);
void spx_price_setup_composite(SimplexWork* work);
void spx_price_update(SimplexWork* work);
void spx_price_stats(SimplexWork* work);
void spx_price_stats_composite(SimplexWork* work);
void spx_dual_update(SimplexWork* work);
void spx_dual_update_phase1(SimplexWork* work);
void spx_dual_update_phase2(SimplexWork* work);
void spx_dual_update_composite(SimplexWork* work);
int spx_phase1_rhs_change(SimplexWork* work);
void spx_pick_row_phase1(SimplexWork* work);
void spx_pick_row_dense_phase1(SimplexWork* work);
void spx_pick_row_phase2(SimplexWork* work);
void spx_pick_row_dense_phase2(SimplexWork* work);
void spx_pick_row_composite(SimplexWork* work);
void spx_reset_rejected_rows(SimplexWork* work);
int spx_dse_weights_init(SimplexWork* work);
int spx_compute_basic_values(SimplexWork* work);
int spx_phase1_values(SimplexWork* work);

// ---------------------------------------------------------------------------
// Dual iteration and ratio test (spx_dratio.cpp)
//
// What an iteration leaves for the updates that follow it:
// - alphaVec: the pivot row over all variables, sparse (count entries,
//   index = variable); the dual's spx_pivot_row always leaves it sparse, the
//   primal's pivot row may be dense (count -1, value by variable, n + m
//   entries);
//   the leaving variable's entry is 1; in composite mode the entries of the
//   variables at the bound left behind are stored negated;
// - flipRecords[0 .. flipCandidates): the breakpoints of the last ratio test,
//   entry = the variable (dense pivot row) or the place in alphaVec (sparse);
//   the extracted ones lie behind the heap, the first extracted last, the
//   entering one at flipCandidates - flipCandidatesUsed;
// - vecB holds rho (row r of B^-1) from spx_pivot_row until the entering
//   column is solved; vecA and vecC as the pricing section says; btranOut is
//   the output of the bound-flip solve.

// One dual iteration. 0 done or no pivot this time, 1 numeric failure on a
// fresh factor, 2 a refactorization was requested.
int getrow(SimplexWork* work, int32_t* fixedBasic);
// Row r of the basis inverse and the pivot row; *dense is 1 when the row was
// formed by the pass over the columns (a dense rho), 0 when from the rows,
// and *fixedLogicals tells how many fixed logical entries it added.
int spx_pivot_row(SimplexWork* work, int* dense, int32_t* fixedLogicals);
int spx_dual_ratio_phase1(SimplexWork* work);
int spx_dual_ratio_phase2(SimplexWork* work);
int spx_dual_ratio_composite(SimplexWork* work);
int32_t spx_dual_breakpoints_phase1(SimplexWork* work);
int32_t spx_dual_breakpoints_phase2(SimplexWork* work);
int32_t spx_dual_breakpoints_composite(SimplexWork* work);
int spx_dual_minratio1(SimplexWork* work, double* theta, int32_t* count);
int spx_dual_minratio2(SimplexWork* work, double theta, int32_t count);
// FTRAN of the entering column into vecA and the pivot taken out: 0 usable,
// 1 pivot too small on a fresh factor, 2 refactorization requested.
int spx_dual_pivot_column(SimplexWork* work);
// True when a free nonbasic variable is on the dual infeasibility lists of
// phase 1: the phase does not end dual infeasible before it has tried to
// enter it (getrow does).
bool spx_phase1_free_listed(const SimplexWork* work);

// ---------------------------------------------------------------------------
// Dual start basis and row partition (spx_partition.cpp)

void spx_initial_basis(int32_t m, int32_t n, int32_t phaseMode, double bndInf,
                       const int32_t* given, int32_t* status, int32_t* basisHead,
                       int32_t* slackBasis, const double* cost, const double* lower,
                       const double* upper, SpxMatrix* columns, double* dValues,
                       SpxMatrix* rowsOfMatrix);
void spx_partition_rows(SimplexWork* work);
void spx_row_partition_update(SimplexWork* work);

// ---------------------------------------------------------------------------
// Primal simplex and warm start (spx_primal.cpp, spx_ppricing.cpp,
// spx_pratio.cpp, spx_reopt.cpp)

int spx_primal(SimplexWork* work);
int spx_primal_two_phase(SimplexWork* work);
int spx_reoptimize(QuorvModel* model, int method);
// The arrays of one primal run: spx_primal allocates them (zeroed) after
// spx_primal_init, when they are missing, and releases them when the run
// ends or restarts: ratioPos and ratioVal (m + 1 entries), priceKey (n + m)
// and the costDelta record (m + 1 entries, count 0).
// Steps of the primal driver (spx_primal.cpp). The refactorization step
// returns 0 or the failing bupdate result (2, 3) and leaves wfact holding the
// reason of a refactorization (the value update clears it); the automatic
// scheme choice runs after it; the monitor returns 0, 1 (give up:
// infeasible) or 2 (hand over to the other method).
int spx_primal_refactor(SimplexWork* work);
void spx_primal_choose_scheme(SimplexWork* work);
int spx_primal_monitor(SimplexWork* work);
// Starts (or restarts) the bound perturbation of the basic values.
void spx_primal_perturb(SimplexWork* work);
// The degeneracy rule: the value update calls it after a full recomputation
// (right after a factorization), while wfact still holds the pending reason.
void spx_primal_degeneracy_rule(SimplexWork* work);
// Used by the primal driver from the pricing (spx_ppricing.cpp): the full
// pricing pass; 1 when it set a final workStatus, else 0.
int spx_primal_price_all(SimplexWork* work);
// Used by the primal driver from the iteration (spx_pratio.cpp): one
// iteration (0 continue, 1 final status set, 3 empty singleton FTRAN, 5 the
// decision after a full scan set a final status) and the value updates at
// the start of the next loop turn (*flag becomes 3 when the basic values were
// recomputed, the basis is infeasible, the pending reason was 5 and no
// perturbation is active; else 0).
int spx_primal_iterate(SimplexWork* work);
void spx_primal_update_values(SimplexWork* work, int* flag);
void spx_primal_update_values_devex(SimplexWork* work, int* flag);
// Iteration fragments (spx_pratio.cpp). The entering column: FTRAN of column q
// into vecA (alpha), enterDecrease from q's bound (kept for a free q and for
// the start-value list's entry), luMode = its entries above aijZeroTol, and
// alpha negated when q decreases; returns 0 or the solve's code.
int spx_primal_ftran_entering(SimplexWork* work, int32_t q);
// The two-pass ratio tests over alpha (sparse or dense) with the basic
// values (from their lower bounds), ranges and state letters by position:
// they return the place of the chosen entry in alpha (its position when
// alpha is dense) with its ratio in *step, or -2 (phase 1) / -1 (phase 2)
// when nothing blocks. ratioPos/ratioVal are the candidate scratch lists.
int32_t spx_primal_ratio_phase1(int32_t numRows, const SpxVector* alpha, const double* xB,
                                const double* range, const char* state, double reps1,
                                double pivTol, double infinity, int32_t* ratioPos,
                                double* ratioVal, double* step, int randomRatio);
int32_t spx_primal_ratio_phase2(int32_t numRows, const SpxVector* alpha, const double* xB,
                                const double* range, const char* state, double reps1,
                                double pivTol, double infinity, int32_t* ratioPos,
                                double* ratioVal, double* step, int randomRatio);
// Kept without callers: the objective sum c'x over all variables from their
// statuses, basic values and the start-value list (scaled, internal sense);
// the devex choice over the devex list (candidates[0 .. luStatus)) into
// devexChoice; the two FTRANs of dual weight rule 1 (the entering column
// pivotCol into vecA, rho in vecB into vecC), timed in the profile; and a
// depth-first walk of the row/column graph of the first numCols columns that
// lists its tree edges, as (column, row) pairs in one array or in two
// parallel arrays (room for numRows + numCols - 1 edges; -1 on memory).
double spx_primal_objective(const SimplexWork* work);
void spx_devex_choose_from_list(SimplexWork* work);
int spx_dual_ftran_pair(SimplexWork* work);
int32_t spx_graph_dfs_edges(const SpxMatrix* columns, const SpxMatrix* rows, int32_t numCols,
                            int32_t numRows, int32_t* edges);
int32_t spx_graph_dfs_edges_split(const SpxMatrix* columns, const SpxMatrix* rows,
                                  int32_t numCols, int32_t numRows, int32_t* edgeCols,
                                  int32_t* edgeRows);
// Row-wise copy of a column store: 0 built, 1 only its storage was enlarged
// (call again), 2 out of memory.
int spx_build_row_matrix(int32_t numCols, int32_t numRows, SpxMatrix* columns,
                         const int32_t* colOrder, SpxMatrix** rows);
// Primal pricing (spx_ppricing.cpp). redCost is dValues, the candidate
// lists live in candidates/candStart/candCount (bucket links and the devex
// list too; the devex list's length is luStatus), ndual counts the
// attractive variables.
//
// Multipliers: make `duals` current from dualState (0 recompute by BTRAN of
// the basic costs with the bigM terms, 2 add BTRAN of costDelta; the devex
// twin adds costDelta as the devex value update left it, already solved);
// costDelta is used up (count 0) and dualState becomes 1.
void spx_refresh_duals(SimplexWork* work);
void spx_devex_refresh_duals(SimplexWork* work);
// d_j = c_j - a_j'y for every nonbasic, not fixed variable of the n + m
// (0 for the others); *count gets the number of attractive ones.
void spx_compute_reduced_costs(int32_t numCols, int32_t numRows, const double* costs,
                               const SpxMatrix* columns, const int32_t* status, double ceps,
                               double* redCost, const double* duals, int32_t* count);
// The decision when an iteration's choice found nothing after its full scan:
// 1 when a final workStatus is set, else 0 (maybe with a refactorization
// reason in wfact or workStatus 5 for a bigM restart).
int spx_primal_check_optimal(SimplexWork* work);
// The bigM weight test of an infeasible basis without improving variables:
// raises bigM and sets workStatus 5 (restart), returning 0, while the costs
// allow it; otherwise sets workStatus failStatus and returns 1. When the
// costs still outweigh bigM at its limit, bigMExhausted records that the
// basis proves nothing, and spx_primal settles the LP by its two phases.
int spx_primal_weight_test(SimplexWork* work, int32_t failStatus);
// Records a give-up of an infeasible run whose costs still outweigh bigM at
// its limit (the weight test, the unblocked ratio test).
void spx_primal_note_big_m_limit(SimplexWork* work);
// Whether the basis proves an infeasible primal run: the duals of the costs
// -1 on basic variables below their lower bound, +1 above their upper bound
// and 0 elsewhere, taken as row weights, prove it (spx_rows_prove_infeasible).
// The bigM weight can hide a move that lowers the infeasibility when the
// objective's part of a reduced cost outweighs it, and a tiny reduced cost
// on a wide column may still close the gap.
bool spx_primal_infeasibility_proved(SimplexWork* work);

// Infeasibility proof (spx_certify.cpp)

// Whether the row weights y (by row, m entries, scaled LP) prove that the LP
// has no point: y^T rhs lies outside the range of sum_j (y^T a_j) x_j over
// the boxes by more than the model's feasibility tolerance on each row
// allows, in the model's units. Infinite and artificial bounds leave their
// side open.
bool spx_rows_prove_infeasible(const SimplexWork* work, const double* y);
// The same, keeping y (in the model's units) as the proof of the run's
// verdict when it proves infeasibility. Weights that prove nothing are tried
// once more with those at a rounding-size share of the largest set to zero;
// the weights kept are those that passed the check.
bool spx_rows_certify_infeasible(SimplexWork* work, const double* y);
// Whether the rows of the basis inverse at the given basis positions, with
// the given weights, prove infeasibility (BTRAN with the current factor,
// then spx_rows_prove_infeasible). False when the factor cannot solve.
bool spx_positions_prove_infeasible(SimplexWork* work, const int32_t* position,
                                    const double* weight, int32_t count);
// Whether a dual basis proves the LP infeasible: the rows of the basis
// inverse at its infeasible positions (weight -1 below the lower bound, +1
// above the upper bound), taken together, else one at a time.
bool spx_dual_basis_proves_infeasible(SimplexWork* work);
// The dual's verdict on an infeasible basis without a leaving row on a
// fresh factor: 3 with the proof above, else 7 (the primal takes over).
int32_t spx_dual_infeasible_verdict(SimplexWork* work);
// Whether the direction d (by variable, numCols + numRows entries, scaled
// LP) is a ray along which the objective falls without end: A d = 0 on
// every row within rounding, each component toward an open side of its box
// (bounds at bndInf or beyond count as open), c^T d < 0. Components that are
// rounding beside the largest one are set to 0 in d.
bool spx_ray_proves_unbounded(const SimplexWork* work, double* d);
// Whether an "unbounded" verdict of a feasible primal run stands: the
// entering variable's direction, else that of another nonbasic variable
// whose reduced cost calls for it, solved with the current factor, is a
// ray (spx_ray_proves_unbounded).
bool spx_primal_unboundedness_proved(SimplexWork* work);
// Per-iteration choices of the candidate-list variants 1, 2 and 3: set
// enterVar (-1 none) and enterDecrease and return the choice's reduced cost
// d (its true sign; 0 without a choice). *fullScanDone records whether the
// full scan ran in this iteration: 0 lets the variant fall back to it once
// (and sets it to 1).
double spx_pprice_list(SimplexWork* work, int* fullScanDone);
double spx_pprice_short_list(SimplexWork* work, int* fullScanDone);
double spx_pprice_buckets(SimplexWork* work);
// Prices every variable, puts the attractive ones first in candidates
// (candCount of them, candStart 0) and chooses like spx_pprice_list.
double spx_pprice_full_scan(SimplexWork* work);
// Full passes of the three variants: reduced costs, ndual, priceKey, order.
void spx_pprice_sort_all(SimplexWork* work);
void spx_pprice_sort_short(SimplexWork* work);
void spx_pprice_sort_buckets(SimplexWork* work);
// Bucket-list variant, after a basis change: the leaving variable goes to
// the tail of the bucket of the ratio dq / pivot (the entering variable's
// stored reduced cost over the pivot element).
void spx_pprice_bucket_leaving(SimplexWork* work, int32_t var, double dq, double pivot);
// Devex: the choice after a pivot (dualState 2; reads the row of the
// transformed cost changes that the devex value update left in alphaVec),
// the choice from scratch (dualState 1; stored reduced costs), both into
// devexChoice; the reference weight update after a basis change (leaveRow,
// pivotElement, enterVar, leaveVar, vecA with the pivot entry taken out;
// solves with vecC and vecB and leaves the pivot row in alphaVec).
void spx_devex_price_update(SimplexWork* work);
void spx_devex_price_full(SimplexWork* work);
void spx_devex_update_weights(SimplexWork* work);
// The row rho'A over all n + m variables: sparse from the row-wise copy when
// rho is sparse enough, else dense (count -1, value by variable).
void spx_compute_pivot_row(SimplexWork* work, const SpxVector* rho, SpxVector* row);
