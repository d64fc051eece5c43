// The model record behind a QuorvModel handle and the small records that hang
// on it: the LP, MIP and global solution records, the block structure, the
// infeasibility and unboundedness analysis results, the handle record of the
// Java binding and the iteration counters.
#pragma once

#include <cstdint>

#include "quorv.h"
#include "clib/base/hashtabl.h"
#include "timer.h"

struct LpParamBlock;
struct MipParamBlock;
struct NlpParamBlock;
struct GopParamBlock;
struct IisParamBlock;
struct SimplexWork;
struct SolveFrame;
struct CutPool;
struct InstructionData;
struct LMatrix;
struct KitTask;
struct IisWorkRecord;

// Callbacks; every one returns an int and gets the model first. The types a
// caller installs are the public ones.
typedef QV_CALLBACK_FUNC QvCallback;
typedef QV_LOG_FUNC QvLogFunc;
typedef QV_FDE_FUNC QvFdeFunc;
typedef QV_FUNCALC_FUNC QvFuncalcFunc;
typedef QV_GRADCALC_FUNC QvGradFunc;
typedef QV_HESSDC_FUNC QvHessFunc;
typedef QV_USERCALC_FUNC QvUsercalcFunc;
typedef QV_MIP_CALLBACK_FUNC QvMipCallback;
// The library's own progress hook (no public setter).
typedef int (*QvHookFunc)(QuorvModel* model, int location, void* userData);

struct LpSolution {
  double pobj;
  double pinfeas;
  double dinfeas;
  double dobj;
  double ipmPobj;
  double ipmPinfeas;
  double ipmDinfeas;
  double ipmDobj;
  int32_t* colBasis;
  int32_t* rowBasis;
  double* x;         // second half of the redcosts block
  double* duals;     // second half of the slacks block
  double* slacks;    // 2 × row capacity: slacks, then duals
  double* redcosts;  // 2 × column capacity: reduced costs, then x
  double* coneRedcosts;
  double* ipmX;
  double* ipmDuals;
  double* ipmSlacks;    // 2 × row capacity: slacks, then duals
  double* ipmRedcosts;  // 2 × column capacity: reduced costs, then x
  int32_t colCap;
  int32_t rowCap;
  int32_t model_status;
  int32_t basicStatus;
  int32_t ipmStatus;
  int32_t primalStatus;
  int32_t dualStatus;
  int32_t barIter;
  int32_t simIter;
  int32_t nlpIter;
  int32_t carryNlpIter;
  int32_t carryBarIter;
  int32_t carrySimIter;
  int32_t rowsHeld;
  int32_t colsHeld;
  int32_t method;  // method used plus 1
  Timestamp elapsed;
  Timestamp startTime;
  int32_t inCallback;
  int32_t mswActive;
  int32_t mswPass;
  double mswPobj;
  int32_t mswNsol;
  int32_t localStatus;
  int32_t localBarIter;
  int32_t localSimIter;
  int32_t localNlpIter;
  int32_t errorRow;  // row at which the last solve stopped on a numerical error
  int32_t rdCons;    // rows, columns and nonzeros of the presolved model
  int32_t rdVars;
  int32_t rdNonz;
  int32_t violationFlags;      // bound (bit 2) and row (bit 4) violations of the last copy-back
  int32_t contViolationFlags;  // bound violations of continuous columns (bit 2)
  // The nonlinear solver's progress: objective, infeasible rows, sum of
  // infeasibilities and largest reduced gradient of its last iteration.
  double nlpProgressObj;
  int32_t nlpInfeasRows;
  double nlpSumInfeas;
  double nlpRedGrad;
};

// Cut counts of the MIP search, one word per cut kind in the order of the
// information ids QV_IINFO_MIP_GUB_COVER_CUTS (1313) to QV_IINFO_MIP_CONTRA_CUTS
// (1327); the word of the basis cuts (1324) is never counted.
constexpr int MIP_CUT_COUNT_WORDS = 15;

struct MipSolution {
  double altObjval;
  double MIPobjval;
  double bestbound;
  int32_t* rowBasis;  // on demand
  int32_t* colBasis;  // on demand
  double* x;
  double* duals;     // on demand
  double* redcosts;  // on demand
  double INTFEAS;
  double PFEAS;
  double altIntfeas;
  double altPfeas;
  int32_t altFlag;
  int32_t altStatus;
  int32_t MIPstatus;
  int32_t LP_count;
  int32_t Branch_count;
  int32_t activeNodes;
  int32_t sim_iter;
  int32_t bar_iter;
  int32_t nlp_iter;
  Timestamp tottime;
  Timestamp heutime;
  Timestamp opttime;
  int32_t newIpSol;
  int32_t lastLpType;
  int32_t heuLevel;
  // Heuristic sub-MIPs run in this solve, nested ones included, and the
  // count at which the tree heuristic's restricted solves drop to heuristic
  // level 1 (twice QV_IPARAM_MIP_HEULEVEL at the start of the search).
  int32_t heuSubsolves;
  int32_t heuSubsolveLimit;
  int32_t lastBranchStatus;  // -1: none
  double lastBranchObj;
  int32_t incumbentCount;
  int32_t rowClassCounts[9];
  int32_t timeToStop;  // -1 at creation
  MipSolution* inner;
  int32_t rdCons;  // rows, columns, nonzeros and integer columns of the presolved model
  int32_t rdVars;
  int32_t rdNonz;
  int32_t rdInt;
  int32_t cutCounts[MIP_CUT_COUNT_WORDS];
  int32_t cutPassCount;  // cut passes that filed cuts, over the whole solve
  // Rows and columns that the on-demand duals, reduced costs and basis were made for.
  int32_t cacheRows;
  int32_t cacheCols;
  // Progress log of the MIP search: lines written so far (continued by a
  // later solve of the same model), the print level and start of the solve.
  int32_t logLines;
  int32_t printLevel;
  Timestamp startTime;
  int32_t localFlag;  // the search ran on a relaxation that is only locally solved
  int32_t semicontCount;  // switching pairs the structure analysis found
};

struct GopSolution {
  double bestobj;
  double bestbound;
  double* x;
  double value1667;
  double value1668;
  int32_t GOPstatus;
  int32_t LP_count;
  int32_t NLP_count;
  int32_t MIP_count;
  int32_t sim_iter;
  int32_t ipm_iter;
  int32_t nlp_iter;
  int32_t mip_branch;
  double opt_gap;
  int32_t gop_iter;
  int32_t gop_box;
  int32_t active_boxes;
  int32_t new_gop_sol_flag;
  int32_t best_iter;
  int32_t max_depth;
  int32_t GOPtotaltime;
};

struct BlockStructure {
  int32_t* colBlock;
  int32_t* rowBlock;
  int32_t numBlocks;
  int32_t decompType;
  int32_t* blockCols;
  int32_t* blockRows;
  int32_t* blockNnz;
  int32_t** blockColList;
  int32_t** blockRowList;
  int32_t* rowColWork;
};

struct IisResult {
  int32_t resultCode;
  int32_t analyzeLevel;
  int32_t searchRunning;
  int32_t numSufRows;
  int32_t numIisRows;
  int32_t* iisRows;
  int32_t numSufBounds;
  int32_t numIisBounds;
  int32_t* iisBoundCols;
  int32_t* iisBoundTypes;
  int32_t rowsEliminated;
  int32_t boundsEliminated;
  int32_t simIter;
  int32_t barIter;
  int32_t nlpIter;
  Timestamp startTime;
  Timestamp totTime;
  IisWorkRecord* work;
  int32_t lpCount;
  int32_t nlpCount;
  int32_t mipCount;
  int32_t activeNode;
  int32_t classLp;
  int32_t classInt;
  int32_t classQc;
  int32_t classNlp;
  int32_t classCone;
};

struct IusResult {
  int32_t resultCode;
  int32_t analyzeLevel;  // 551 until a search sets it
  int32_t searchRunning;
  int32_t numSufCols;
  int32_t numIusCols;
  int32_t* iusCols;
  int32_t simIter;
  int32_t barIter;
  int32_t nlpIter;
  Timestamp totTime;
  int32_t lpCount;
  int32_t nlpCount;
  int32_t mipCount;
  int32_t activeNode;
};

struct HandleRecord {
  int32_t words[8];
};

// The bound map of a presolved MIP model towards its parent, set up and owned
// by the MIP presolve: the bound changes of a column j below `count` are
// copied to position pos[j] of `lower` and `upper` (either may be null).
struct MipPresolveLink {
  int32_t count;
  int32_t* pos;
  double* lower;
  double* upper;
};

constexpr int ITER_COUNTER_WORDS = 7;

constexpr int MODEL_NAME_CAP = 255;
constexpr int MODEL_SOURCE_CAP = 257;

struct QuorvModel {
  // Links and callbacks.
  QuorvEnv* env;
  QvCallback callback;
  QvHookFunc progressHook;
  void* callbackData;
  QvFdeFunc fdeFunc;
  void* fdeData;
  QvGradFunc gradFunc;
  QvGradFunc gradFullPartialFunc;
  void* gradData;
  QvFuncalcFunc funcalcFunc;
  void* funcalcData;
  QvHessFunc hessFunc;
  void* hessData;
  QvUsercalcFunc usercalcFunc;
  void* usercalcData;
  QvLogFunc logDispatch;
  QvLogFunc logFunc;
  void* logData;
  QvMipCallback mipCallback;
  void* mipCallbackData;

  // State, results and parameters.
  int32_t lastError;
  int32_t loadState;
  LpSolution* sol;
  MipSolution* mipsol;
  GopSolution* gopsol;
  LpParamBlock* LPPam;
  MipParamBlock* MIPPam;
  NlpParamBlock* NLPPam;
  GopParamBlock* GOPPam;
  IisParamBlock* IISPam;
  // What the solve frame keeps between solves (the presolved child and its
  // undo record), opaque to the ground: released through
  // solver_hooks().frame whenever the solver memory goes.
  SolveFrame* solveFrame;
  // A presolved nonlinear model: the evaluation state through which its
  // callbacks reach the model it was reduced from; owned by that model's
  // presolve record.
  struct GenpreEvalContext* presolveEval;
  // The same for a model reduced by the MIP presolve (the MIP undo stack).
  struct MippreEvalContext* mipPresolveEval;
  // Frees mipPresolveEval when the model goes (set with it).
  void (*mipPresolveEvalFree)(QuorvModel*);
  SimplexWork* spxWork;
  // Kept factorizations of the last work object a MIP search freed on this
  // model, for its next one (spx_lu_free, spx_drop_kept_factors).
  struct LuKeptSet* spxKeptFactors;
  KitTask* kitTask;

  // Dimensions and names.
  char* title;
  int32_t numRows;
  int32_t numCols;
  int32_t nnzCap;
  int32_t rowCap;
  int32_t colCap;
  int32_t numFileCols;  // columns a model file gave, before slack columns were appended
  int32_t objSense;
  char* objName;
  char* rhsName;
  char* rangeName;
  char* boundName;
  char** rowNames;
  char* rowNameText;
  char** colNames;
  char* colNameText;
  char** coneNames;
  char* coneNameText;
  NameHashTable colHash;
  int32_t colHashBuilt;
  NameHashTable rowHash;
  int32_t rowHashBuilt;
  NameHashTable coneHash;
  int32_t coneHashBuilt;

  // Sets, semicontinuous columns and the matrix.
  int32_t setCap;
  int32_t numSets;
  int32_t setCapacity;
  char* setTypes;
  int32_t* setCard;
  int32_t* setStart;
  int32_t* setCols;
  int32_t* setLen;
  int32_t numSetNonzeros;
  int32_t setNnzCap;
  int32_t openSet;  // -1: no set open
  int32_t scLoading;
  int32_t numSemiCont;
  int32_t semiContCap;
  int32_t* scCols;
  int32_t* scMark;
  double* scLower;
  // Rows and columns that a MIP solve appended for the sets and
  // semicontinuous columns, and whether each kind is present as rows (the
  // MPS writer then writes neither set markers nor SC bounds for it).
  int32_t setRowsAdded;
  int32_t setColsAdded;
  int32_t setsAsRows;
  int32_t scAsRows;
  int32_t colsSorted;
  int32_t nnz;
  double* aValues;
  int32_t* colStart;
  int32_t* colLen;
  int32_t* rowIndex;
  int32_t* rowCursor;  // numCols + numRows words, built on first use
  int32_t* rowNnz;
  double* rhs;
  double* rowRanges;
  double* objCoef;
  double objConst;
  double* lower;
  double* upper;
  char* rowTypes;
  int32_t* priorities;
  char* colTypes;
  int32_t* colScratch;
  int32_t colScratchCap;

  // Cut pool, file errors and cones.
  CutPool* cutPool;
  int32_t cutRowsAttached;
  int32_t cutPoolInSync;
  MipPresolveLink* mipPresolveLink;  // null unless the MIP presolve set one up
  int32_t fileErrLine;
  char* fileErrText;
  // Set by a model-file read that failed after its file was opened: the
  // model takes no further read (2030) and is to be deleted.
  int32_t fileReadFailed;
  int32_t numCones;
  int32_t coneNnzCap;
  int32_t numConeNonzeros;
  char* coneTypes;
  int32_t* coneStart;
  int32_t* coneCols;
  int32_t* coneLen;
  int32_t* coneMark;

  // Quadratic and nonlinear data.
  int32_t qcCursor;
  int32_t numQcRows;
  int32_t qcStoreDirty;
  int32_t* qcRowLen;  // heads the block that also holds qcRowIndex and qcRowStart
  int32_t* qcRowIndex;
  int32_t* qcRowStart;
  int32_t numQcNonzeros;
  int32_t* qcRow;
  int32_t* qcCol1;
  int32_t* qcCol2;
  double* qcCoef;
  double* qcWork;  // 2 x colCap: products, then marks
  // Quadratic rows that the barrier link classified as cone forms; -1 when
  // it found none, 0 while the store is not classified (yet or any more).
  int32_t qcConeRows;
  int32_t* qcConeKinds;  // per quadratic row of the store, while qcConeRows is not 0
  int32_t numNlpNonzeros;
  int32_t numNlpObjNonzeros;
  int32_t* nlpObjCols;
  int32_t* nlpColStart;
  int32_t* nlpColLen;
  int32_t* nlpPos;
  int32_t* nlpRowCount;
  char* gradRowFlags;
  int32_t gradRowFlagCount;  // entries of gradRowFlags: rows + 1 when they were made
  int32_t evalWorkCap;
  // Per-row evaluation marks that QVcalSlacks writes when asked (1 the row's
  // function was evaluated, -1 its evaluation failed, 0 not evaluated);
  // rowEvalMarkCap rows of room.
  int32_t* rowEvalMark;
  int32_t rowEvalMarkCap;
  int32_t* evalIdxWork;
  double* evalValWork;
  // The local solver's second-derivative work, which only grows within a
  // model's life: the directional routine's columns and values with their
  // shared capacity, and the Lagrangian Hessian's int array with its own.
  int32_t* hessDirIdxWork;
  double* hessDirValWork;
  int32_t hessDirWorkCap;
  int32_t* hessLagrWork;
  int32_t hessLagrWorkCap;
  int32_t numNlpCols;
  int32_t numNlpRows;
  InstructionData* instr;
  int32_t instrLoaded;
  int32_t instrState;  // -1 at creation
  int32_t stringState;  // string list: 0 none, -1 appended but not built, 1 built
  int32_t rowWiseOpen;  // the row-wise linear input is open
  int32_t insideSolve;  // a solver works on the model: loaders skip progress and statistics
  int32_t genNonzTotal;
  int32_t genNonzNl;
  double genPercent;
  // Whole loads of instruction lists (clib/nlp/loadnlp): the lists are held
  // in the instruction data's own words; a load is running.
  int32_t instrKept;
  int32_t instrLoading;
  // The convex relaxation (clib/global/convexr_*): the constraint-row count
  // when its first call began (the first defining row) and after its first
  // atomizing call (one past the last defining row), 0 until set; the
  // opcodes it has relaxed, ascending without repeats; the row, variable
  // and coefficient that move a row into the objective (-1, -1 when none:
  // the global optimizer's one-row substitution sets them); the root of a
  // chain of working models, its first model and the nesting depth.
  int32_t relaxRowStart;
  int32_t relaxRowEnd;
  // Set when the first relaxation call recorded relaxRowStart (which may
  // be 0 for a model without constraint rows).
  int32_t relaxOpen;
  // Set by each relaxation call when the model, or one it was built from,
  // holds a condition: its domain-bounded operators then take no cuts.
  int32_t relaxConditional;
  int32_t relaxedOpCount;
  int32_t* relaxedOps;
  int32_t objMoveRow;
  int32_t objMoveVar;
  double objMoveCoef;
  QuorvModel* gopRoot;
  QuorvModel* originModel;
  int32_t nestDepth;
  // A split of a variable that the relaxation asks of the global optimizer
  // where it could write no rows (type 0: none; 3: split branchHintVar at
  // branchHintPoint).
  int32_t branchHintVar;
  int32_t branchHintType;
  double branchHintPoint;
  // The model a working model of the relaxation was built from (null in a
  // user's model); its row r is the working model's row r.
  QuorvModel* sourceModel;
  // Set by the relaxation before it reformulates a working model: -S when
  // the constraint rows from S on are rewritten duplicates, else 1.
  int32_t reformState;
  // Linearization maps (rows + 1 entries each) and the report of the last
  // load-time linearization: rows, columns and integer columns before, the
  // same added, and the lengths of the two maps.
  int32_t* lnzMapObjective;
  int32_t* lnzMapConstraints;
  int32_t lnzRowsBefore;
  int32_t lnzColsBefore;
  int32_t lnzIntsBefore;
  int32_t lnzRowsAdded;
  int32_t lnzColsAdded;
  int32_t lnzIntsAdded;
  int32_t lnzMapObjectiveLength;
  int32_t lnzMapConstraintsLength;
  // Columns that the load-time rewriting sorted out, ascending after a load.
  int32_t* sortedColumns;
  int32_t sortedColumnCount;
  int32_t sortedColumnCap;

  // Model-level settings addressed by parameter ids.
  int32_t stringLenLmt;       // QV_IPARAM_STRING_LENLMT
  int32_t useNameData;        // QV_IPARAM_USE_NAMEDATA
  int32_t solverTimLmt;       // QV_IPARAM_SOLVER_TIMLMT copy
  double objPrintMul;         // QV_DPARAM_OBJPRINTMUL
  int32_t decompositionType;  // QV_IPARAM_DECOMPOSITION_TYPE
  int32_t solReportStyle;     // QV_IPARAM_SOL_REPORT_STYLE
  int32_t instructLoadType;   // QV_IPARAM_INSTRUCT_LOADTYPE

  // Instruction-list statistics.
  double minCoefValue;
  int32_t minCoefVar;
  int32_t minCoefRow;
  double maxCoefValue;
  int32_t maxCoefVar;
  int32_t maxCoefRow;

  // Timing, caches and flags.
  Timestamp createTime;
  Timestamp lastCallbackCpu;
  double* startPoint;
  LMatrix* rowMatrix;
  LMatrix* qcRowVars;
  LMatrix* qcVarRows;
  double* conoptWork;
  int32_t conoptWorkSize;
  int32_t conoptRestart;
  int32_t conoptState[2];  // the older local solver's two words, kept between its solves
  int32_t inKitTask;
  int32_t queryState;
  int32_t cbQueryState;
  int32_t inMultistart;
  int32_t blockNumber;
  BlockStructure* blocks;
  IisResult* iisResult;
  IusResult* iusResult;
  HandleRecord* javaHandles;
  int32_t* iterCounters;  // ITER_COUNTER_WORDS words, shared with working models
  QuorvModel* owner;
  int32_t presolveCounts[4];
  int32_t presolveCount5;
  int32_t presolvePasses;
  int32_t presolveRunning;
  char modelName[MODEL_NAME_CAP];
  char modelSource[MODEL_SOURCE_CAP];
};

// Release one family of the model's data and empty its counts: the linear
// data, the quadratic store, the cones, and the nonlinear structure.
void model_release_lp_arrays(QuorvModel* m);
void model_release_qc_store(QuorvModel* m);
void model_release_cones(QuorvModel* m);
void model_release_nlp_structure(QuorvModel* m);

void model_init(QuorvModel* model);
// Releases everything the model holds; only the environment link stays.
int model_free_all(QuorvModel* model);
// The reset after a failed load: releases the model's data and results but
// keeps its parameter copies, callbacks, model-level settings, environment
// link, owner, query state and iteration counters, so the model stays usable.
int model_reset(QuorvModel* model);

int model_ensure_solution(QuorvModel* model);
// Gives a continuous solution record room for at least `rows` rows and
// `cols` columns (kept entries stay, new ones are zero). 0 or 2001 (the
// record is then partly grown and still consistent in what it had).
int model_lpsol_reserve(LpSolution* sol, int32_t rows, int32_t cols);
// Releases a continuous solution record and its arrays (null: nothing).
void model_lpsol_free(LpSolution* sol);
int model_resize_solution(QuorvModel* model);
int model_free_solution(QuorvModel* model);
int model_ensure_mip_solution(QuorvModel* model);
int model_resize_mip_solution(QuorvModel* model);
int model_free_mip_solution(QuorvModel* model);
int model_ensure_gop_solution(QuorvModel* model);
int model_resize_gop_solution(QuorvModel* model);
int model_free_gop_solution(QuorvModel* model);

int model_new_block_structure(QuorvModel* model);
int model_build_block_lists(QuorvModel* model);
int model_free_block_structure(BlockStructure** blocks);
int model_new_iis_record(QuorvModel* model);
int model_free_iis_record(IisResult** record);
int model_new_ius_record(QuorvModel* model);
int model_free_ius_record(IusResult** record);
int model_new_handle_record(QuorvModel* model);
int model_free_small_record(HandleRecord** record);

// Makes a model that a solver built through QVcreateModel a working model of
// `from`: its owner becomes from's owner (or `from` itself), its query state
// -1, and it shares from's iteration counters instead of its own. A working
// model never releases the shared counters.
void model_make_working(QuorvModel* work, QuorvModel* from);
