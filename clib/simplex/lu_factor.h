// The LU factor of the simplex basis.
//
// A factor object holds the sparse LU factorization of the last basis B that
// was factorized (pivot rows, multiplier columns and their transposed
// copies), the product-form record of every basis change since (the eta
// file), the work arrays of the solves, and the counts from which the simplex
// decides when to refactorize. One object belongs to one simplex work object
// and serves one solve at a time.
//
// All factor data lies in one pair of parallel arrays, the LU file: slot s is
// idx[s] together with val[s]. From the bottom lie the pivot rows, the two
// transposed copies and then one update record after the other; from the top
// downward the multiplier columns. The free space is the slots from `used` up
// to `top`. Positions inside the file are 32-bit slot numbers.
//
// Index spaces: the factors are indexed by constraint row; a solve with B
// returns values by basis position (position p holds basisHead[p]); update
// records live in position space.
#pragma once

#include <cstdint>

#include "spx_matrix.h"
#include "spx_vector.h"

// A vector stored in the LU file: entries at slots start..start+len-1. Entry
// 0 is the pivot (pivot rows and their copy) or the unit entry (multiplier
// columns and their copy).
struct LuVec {
  int32_t len;
  int32_t start;
};

// One basis change. Its entries lie packed at slots start..start+len-1:
// entry e holds the position idx[start+e] and the value val[start+e], so the
// solves stream exactly the data they use. Entry 0 is (pos, 1/pivot). The
// row nodes follow in the idx array, two words per entry from slot
// start+len: node e is slot L = start+len+2e, idx[L] the next older node of
// the same position (-1 none) and idx[L+1] the update's number. A node is
// named by its slot L; node 0 of the record is start+len.
struct EtaRecord {
  int32_t pos;
  int32_t len;
  int32_t start;
};

// One pivot step of a dense triangular solve with the pivot rows, in the
// order the loop visits them: the entry of the right-hand side read
// (`from`), the entry of the result written (`to`), the pivot, and the file
// slots of the step's further entries. Built from the factor once per
// factorization, so the loop reads one record per step instead of chasing
// the sequences, the vector headers and the pivot slot.
struct LuPivotStep {
  double pivot;
  int32_t from;
  int32_t to;
  int32_t begin;
  int32_t end;
};

// One step of a dense solve with the multipliers: the pivot row and the
// file slots of its multipliers (entry 0 excluded).
struct LuMultStep {
  int32_t row;
  int32_t begin;
  int32_t end;
};

struct LuFile {
  int32_t* idx;
  double* val;
  int32_t cap;   // slots in each array
  int32_t used;  // first free slot from the bottom
  int32_t top;   // lowest slot of the top region; cap - 1 when that region is empty
};

// A workspace handed out front to back; `handed` counts the bytes given out.
struct LuBlock {
  int64_t cap;
  int64_t handed;
  unsigned char* base;
};

// State word of a factor object (lu_status).
enum LuStatus : int32_t {
  LU_STATUS_EMPTY = 0,     // no factorization held; solves work only with solveFlag set
  LU_STATUS_FACTORED = 1,  // a factorization (and its updates) is held
  LU_STATUS_STALE = 2,     // the file was emptied; refactorize before anything else
};

// The four triangular stages of the solves, each with its own record of how
// dense its results have been.
enum LuSolveStage : int32_t {
  LU_STAGE_FTRAN_MULT = 0,  // FTRAN with the multiplier columns
  LU_STAGE_FTRAN_PIV = 1,   // FTRAN with the pivot rows
  LU_STAGE_BTRAN_PIV = 2,   // BTRAN with the pivot rows
  LU_STAGE_BTRAN_MULT = 3,  // BTRAN with the multiplier rows
  LU_STAGE_COUNT = 4,
};

// Where the factorization keeps, for every row and column of the active
// submatrix, the array of its elements: slots 0..cap-1 of idx, handed out
// from the bottom. It lives beside the LU file, so that the room the
// factorization needs for it never changes the room left for the updates.
struct LuLineFile {
  int32_t* idx;
  int32_t cap;
  int32_t used;
};

// Most copies of factorizations that opened or closed a run, or of loaded
// bases that a later load replaced, kept at a time (lu_keep_last_factor);
// only small factors use them all (lu_last_kept_slots).
constexpr int32_t LU_LAST_KEPT_SLOTS = 32;

// A copy of one factorization kept beside the factor (lu_keep.cpp).
struct LuKept;

struct LuFactor {
  LuBlock scratch;  // work space of the factorization (the elimination's arrays)
  LuFile file;
  LuLineFile lines;  // the elimination's row and column arrays; grown on demand

  LuVec* multCols;  // [m] by pivot row: (r, 1.0), then (i, a_ic / pivot)
  LuVec* multRows;  // [m] row-wise copy of multCols: (i, 1.0), then (r, multiplier)
  LuVec* pivCols;   // [m] by column position: (r, pivot), then the other pivot rows' entries
  LuVec* pivRows;   // [m] by pivot row: (c, pivot), then (c', a_rc') of the active row

  EtaRecord* etas;      // [etaCapacity] update records, oldest first
  int32_t* rowEtaHead;  // [m] per position, newest row node of any update entry there, -1 none
  int32_t* pivotRowSeq; // [m] pivot row of each pivot step, in pivot order
  int32_t* pivotColSeq; // [m] pivot column position of each step

  // Solve work arrays: zero on creation and after every solve.
  double* solveWork;   // [m]
  int32_t* solveMark;  // [m]
  int32_t* solveList;  // [m]
  int32_t* etaPending; // [etaCapacity + 1]
  double* etaAcc;      // [etaCapacity + 1]
  int32_t* queueRing;  // [etaCapacity + m + 1] FIFO of row nodes of the sparse BTRAN

  int32_t etaCapacity;  // most update records the object can hold
  int32_t etaCount;     // updates since the last factorization
  int32_t etaNnz;       // sum of the len arguments of those updates
  int32_t m;            // basis dimension
  int32_t n;            // structural columns of the LP (kept, not used)
  int32_t multNnz;      // entries of all multCols, unit entries included ("#Unnz")
  int32_t pivNnz;       // entries of all pivRows, pivots included ("#Lnnz")
  int32_t pNnz;         // update entries held when the last factorization began ("#Pnnz")
  double dropTol;       // what counts as zero; set by the caller before lu_factor
  int32_t ratRange;     // pivot threshold exponent R; set by the caller before lu_factor
  int32_t sparseLimit;  // the solves go dense when count * sparseLimit > m
  int32_t solveFlag;    // nonzero: no factorization yet, solves apply the updates alone
  int32_t etaHalfAvg;   // half the average update length of the cycle that ended
  int32_t status;       // LuStatus
  int32_t shortOfMemory;  // the first file had to be made smaller than estimated

  // Operation counts for the benchmarks: eliminations (multiply-adds and
  // fill-in) of the factorizations and file entries visited by the solves.
  int64_t factorOps;
  // Row and column entries the factorizations walked (searches, eliminations
  // and the dropping of deleted elements): the bookkeeping beside the
  // arithmetic.
  int64_t factorLinks;
  int64_t solveOps;
  // Factorizations made by the elimination, and those put back from the
  // kept copy instead.
  int64_t factorRuns;
  int64_t keptRestores;
  // Running average of the result density (entries / m) of each solve stage
  // (LuSolveStage); a stage whose results have been dense solves densely.
  double stageDensity[LU_STAGE_COUNT];
  // Solves of each stage by the topological and by the dense path.
  int64_t stageSparseSolves[LU_STAGE_COUNT];
  int64_t stageDenseSolves[LU_STAGE_COUNT];

  // The dense loops' step tables [m each], in the order each loop runs:
  // FTRAN with the multiplier columns (pivot order), with the pivot rows
  // (backward), BTRAN with the pivot rows (forward) and with the multiplier
  // rows (backward). Rebuilt by the first dense solve after the factor moved
  // (a factorization or a rebuild of the copies clears stepTablesValid).
  LuMultStep* ftranMultSteps;
  LuPivotStep* ftranPivSteps;
  LuPivotStep* btranPivSteps;
  LuMultStep* btranMultSteps;
  int32_t* rowStep;  // [m] pivot step of each pivot row (inverse of pivotRowSeq)
  int32_t* colStep;  // [m] pivot step of each column position (inverse of pivotColSeq)
  uint8_t* stepMark; // [m] steps of a dense loop a sparse input reaches; zero between solves
  int32_t stepTablesValid;

  LuKept* kept;  // the kept factorization of a loaded basis, null when none is kept
  // The kept factorizations that last opened or closed a run (a null slot is
  // empty), and the slot the next copy goes to.
  LuKept* lastKept[LU_LAST_KEPT_SLOTS];
  int32_t lastKeptNext;
  // The kept copy that the factor at hand is, entry for entry (it was just
  // copied there or put back from there); null once an update, a refresh of
  // the copies or an emptied file has moved the factor away from it.
  const LuKept* atHand;
};

// Codes of lu_query.
enum LuQueryCode : int32_t {
  LU_QUERY_MULT_NNZ = 100,
  LU_QUERY_PIV_NNZ = 101,
  LU_QUERY_PNNZ = 102,
  LU_QUERY_ETA_HALF_AVG = 103,
  LU_QUERY_ETA_NNZ = 104,
  LU_QUERY_ETA_COUNT = 105,
  LU_QUERY_FILE_CAP = 106,
};

// Largest file the slot numbers can address.
constexpr int64_t LU_FILE_MAX_CAP = INT32_MAX - 1;

// ---------------------------------------------------------------------------
// The object (lu_factor.cpp)

// Creates a factor object for m rows, n structural columns and nnz matrix
// entries, with room for etaCapacity updates and an LU file estimated from
// the sizes and palloc. *code is 0, or 2001 when memory runs out: the object
// is then returned all the same with its arrays released (free it with
// lu_free), or null when the object itself could not be made; 2015 for
// negative sizes (null). `cols` is not read.
LuFactor* lu_new(const SpxMatrix* cols, int32_t m, int32_t n, int64_t nnz, int32_t palloc,
                 int32_t etaCapacity, int* code);

// Releases the object behind *plu and nulls the pointer; null is ignored.
void lu_free(LuFactor** plu);

// The first file capacity lu_new tries for these sizes (computed in 64 bits,
// at most LU_FILE_MAX_CAP).
int64_t lu_file_estimate(int32_t m, int32_t n, int64_t nnz, int32_t palloc);

// Raises a density d to the size-dependent power of the file estimates:
// above 1 for all but the largest bases.
double lu_density_power(double d, int32_t m);

// Grows both file arrays to at least newCap slots (never shrinks). The
// contents of the file are kept, but the callers treat them as lost. Returns
// 0, or 2 when the memory cannot be had or newCap exceeds the addressable
// size; the old arrays then stay as they were.
int lu_file_grow(LuFile* file, int64_t newCap);

// Records one basis change at position pos with pivot element `pivot`:
// `column` is the FTRAN'd entering column with the pivot entry removed, len
// the number of its entries before that removal; signFlag set divides the
// further entries by -pivot. Returns 0 recorded; 1 the pivot is zero or not
// finite (nothing recorded); 4 refactorize first (no room, the record file is
// full or the factor is stale); 2 the file could not be grown; 2015 when pos
// or an index of the column lies outside 0..m-1.
int lu_append_eta(LuFactor* lu, int signFlag, const SpxVector* column, int32_t pos, double pivot,
                  int32_t etaLimit, int32_t len);

// Refactorization advice: 2 when the update count is at or above etaLimit,
// 10 when the fill of the updates makes a new factorization worthwhile, else 0.
int lu_refactor_advice(const LuFactor* lu, int32_t etaLimit, int32_t fillCheckMin);

// Forgets the updates and rebuilds the transposed copies without a new
// factorization. Returns 0; 4 when the factor must be refactorized (no
// factorization held, the file was emptied by lu_reset_file, or the copies
// did not fit and the file was regrown); 2 when memory runs out.
int lu_reset_updates(LuFactor* lu);

// Ends an update cycle after a factorization or a refresh: recounts pivNnz
// and multNnz, sets sparseLimit and etaHalfAvg (from pNnz and the cycle's
// cycleUpdates) and forgets the updates.
void lu_close_cycle(LuFactor* lu, int32_t cycleUpdates);

// Marks the factor empty after its file contents were lost: no updates are
// held and the whole file is free.
void lu_drop_factor(LuFactor* lu);

// Empties the file: factors and updates are forgotten, the factor becomes
// stale and the caller must refactorize before the next solve or update.
LuFile* lu_reset_file(LuFactor* lu);

int32_t lu_eta_count(const LuFactor* lu);
// Update counts can only be recorded by lu_append_eta: a nonzero `a` is
// refused with 2015 and changes nothing.
int lu_add_update_count(LuFactor* lu, int32_t a);
int32_t lu_eta_half_avg(const LuFactor* lu);
int32_t lu_file_capacity(const LuFactor* lu);
int32_t lu_mult_nnz(const LuFactor* lu);
int32_t lu_piv_nnz(const LuFactor* lu);
int32_t lu_pnnz(const LuFactor* lu);
int32_t lu_eta_nnz(const LuFactor* lu);
int32_t lu_status(const LuFactor* lu);
// Answers one of the LuQueryCode counts into *out: 0, or -1 for an unknown
// code (out unchanged).
int lu_query(const LuFactor* lu, int32_t code, int32_t* out);

// ---------------------------------------------------------------------------
// Factorization (lu_factorize.cpp)

// Factorizes the basis whose position p holds variable basisHead[p] of the
// column store, with the object's dropTol and ratRange. Returns 0 factorized
// (no updates held), 1 singular (structurally or numerically; also for a
// basisHead entry or row index outside the store), 2 out of memory.
int lu_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead);

// The elimination: fills pivRows (bottom of the file), multCols (top) and the
// pivot sequences, with the row and column arrays of the active submatrix in
// `lines`. Returns 0, 1 singular, 4 the file is too small, 5 `lines` is too
// small, 2 the scratch block is too small. n is not used. *ops counts the
// elimination work (multiply-adds and fill-in), *links the line entries
// walked; either may be null.
int lu_factor_core(int32_t m, int32_t n, const SpxMatrix* cols, const int32_t* basisHead,
                   LuVec* pivRows, LuVec* multCols, int32_t* pivotRowSeq, int32_t* pivotColSeq,
                   LuFile* file, LuLineFile* lines, LuBlock* scratch, double dropTol,
                   int32_t ratRange, int64_t* ops, int64_t* links);

// Builds the transposed copy `target` (numTarget vectors) of `source`
// (numSource vectors) at the file's `used`; every target lists first the
// entry that came from a source's entry 0. Returns 0; 4 when the copy does
// not fit (the file was grown, its contents count as lost); 2 when it could
// not be grown.
int lu_transpose(int32_t numSource, int32_t numTarget, const LuVec* source, LuVec* target,
                 LuFile* file);

// The next `bytes` bytes of the block (8-byte aligned), or null when the
// block has no room or there is no block.
void* lu_scratch_take(int64_t bytes, LuBlock* block);

// ---------------------------------------------------------------------------
// The kept factorization (lu_keep.cpp)
//
// A factorization is a function of what lu_factor reads: the basis columns
// in position order, dropTol, ratRange and the file capacity (which fixes
// where the file holds what). A copy taken right after a factorization,
// together with those inputs, is therefore the factorization of the same
// basis made at any later time, and can be put back instead.

// Keeps a copy of the factorization that lu_factor just made of basisHead
// (no updates since), in place of any copy kept before. Returns 0; 1 when
// the object holds no fresh factorization; 2 when memory runs out (nothing
// is kept then).
int lu_keep_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead);

// The same into the ring of copies of the factorizations that last opened
// or closed a simplex run (over the oldest); nothing is copied when a kept
// copy already is this factorization. Returns as lu_keep_factor.
int lu_keep_last_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead);

// Slots of the ring a copy of this many file entries may use: many for a
// small factor, a few for a middling one, one for a large one.
int32_t lu_last_kept_slots(int64_t entries);

// Puts a kept copy back (the loaded basis's first, then the runs'), as
// lu_factor would leave the object, when lu_factor would make that very
// factorization now: same basis columns, entry for entry and bit for bit, in
// the same positions, same dropTol, ratRange and file capacity. When the
// factor at hand already is that copy, with no update since, only the
// bookkeeping of a new factorization is done. Returns 0 restored, 1 when
// nothing is kept or no copy matches (the object is unchanged then).
int lu_restore_kept(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead);

// Forgets every kept copy; an object without one is left alone.
void lu_drop_kept(LuFactor* lu);

// Every kept copy of a factor, taken away from it so that it outlives the
// factor: a later factor of the same LP takes them over. The copies stay
// what they are, so a factor that takes them over restores from them only
// what lu_factor would build itself (lu_restore_kept tests its inputs).
struct LuKeptSet;

// Takes every kept copy away from the factor (the factor keeps none then);
// null when it kept none.
LuKeptSet* lu_release_kept(LuFactor* lu);

// Hands the copies of a released set to a factor, in place of any it kept,
// and frees the set. Nothing happens for a null set.
void lu_adopt_kept(LuFactor* lu, LuKeptSet* set);

// Frees a released set and its copies; nothing for null.
void lu_free_kept_set(LuKeptSet* set);

// ---------------------------------------------------------------------------
// Solves (lu_solve.cpp)

// FTRAN: out = B^-1 in (in by row, out by position). BTRAN: out = in B^-1,
// the row-space y with yB = in (in by position). The records may be
// exchanged: afterwards the result is in `out` and `in` holds scratch; both
// must own arrays of m entries. Return 0, or 4 when the object holds no usable
// factorization for the solve (stale, or empty without solveFlag): nothing is
// solved and the caller must refactorize.
int lu_ftran(LuFactor* lu, SpxVector* in, SpxVector* out);
int lu_btran(LuFactor* lu, SpxVector* in, SpxVector* out);

// Sparse unit-triangular solve with multCols (FTRAN) or multRows (BTRAN), in
// topological order of the reached entries.
void lu_solve_unit_sparse(LuFactor* lu, const LuVec* vecs, const SpxVector* in, SpxVector* out,
                          double tau);
// Sparse solve with the pivot rows: each reached index's pivot partner
// (FTRAN: row -> column position, BTRAN: position -> row), its pivot and
// its dependants are read from the step table of the dense loop (FTRAN
// ftranPivSteps, BTRAN btranPivSteps) through rowStep or colStep.
// `transposed` selects BTRAN. The step tables must be current.
void lu_solve_pivot_sparse(LuFactor* lu, int transposed, const SpxVector* in, SpxVector* out,
                           double tau);
// Builds the dense loops' step tables and the steps' inverse maps from the
// factor (the solves do it themselves after every factorization).
void lu_solve_tables(LuFactor* lu);
// Dense solve with the pivot rows along a step table: backward with the
// column copy for FTRAN (ftranPivSteps: rows in, positions out), forward with
// the pivot rows for BTRAN (btranPivSteps: positions in, rows out). Result
// dense in `out`; `in` holds scratch. Returns the result's nonzeros.
int32_t lu_solve_pivot_dense(LuFactor* lu, const LuPivotStep* steps, SpxVector* in,
                             SpxVector* out, double tau);
// Transposed updates, newest first, on a sparse vector, following the row
// node chains so that only reachable updates are visited.
void lu_btran_etas_sparse(LuFactor* lu, const SpxVector* in, SpxVector* out, double tau);
