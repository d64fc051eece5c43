// Setting and reading parameters by id.
//
// One rule per id says where the value lives (one of the five parameter
// blocks or a field of the model record), which values the model setter and
// the environment setter accept, and which side effects go with a store. The
// four core routines walk the same rules; only the side effects differ
// between models and environments.
#include "param.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/iisius_params.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/solver_hooks.h"
#include "clib/base/model_numbers.h"
#include "env.h"
#include "id_index.h"
#include "mem.h"
#include "model.h"
#include "param_table.h"
#include "qverr.h"
#include "runctl.h"

namespace {

enum class Home : uint8_t { None, Model, Lp, Mip, Nlp, Gop, Iis };

enum class Special : uint8_t {
  None,
  ObjSense,        // -1 or 1 (else 2007); a change releases the solver memory
  CntrlBreak,      // storing 1 installs the interrupt handler
  SplexPrep,       // shares the presolve level: 0 stays 0, anything else is 126
  PreElimFill,     // below 1 stored as 0
  IterLimit,       // kept in step with the simplex work object
  IuSol,           // kept in step with the simplex work object
  TimeLimit,       // model copy, LP block and simplex work object
  Cutoff,          // also turns the LP cutoff switch on
  UseCutoff,       // only 0 changes it
  FeasTol,         // clamped while a simplex work object exists
  OptTol,          // clamped while a simplex work object exists
  MipCutoff,       // also turns the MIP cutoff switch on
  MipUseCutoff,    // only 0 changes it; reading gives the switch
  AutoDeriv,       // gradient callback of the instruction lists
  AutoHess,        // Hessian callback of the instruction lists
  CheckForErrors,  // ignored without an LP block
  Version,         // read-only constant
};

enum class RangeMode : uint8_t { Any, Checked, Refused };

struct Range {
  RangeMode mode;
  double lo;
  double hi;
  bool loOpen;
  bool hiOpen;
};

// The upper end of a range open upward: every number above the lower end.
constexpr double kNoUpperEnd = std::numeric_limits<double>::infinity();
// The least tolerance a model accepts.
constexpr double kModelTolMin = 1e-16;

constexpr Range kAny{RangeMode::Any, 0.0, 0.0, false, false};
constexpr Range kRefused{RangeMode::Refused, 0.0, 0.0, false, false};
constexpr Range between(double lo, double hi) { return {RangeMode::Checked, lo, hi, false, false}; }
constexpr Range atLeast(double lo) { return {RangeMode::Checked, lo, kNoUpperEnd, false, false}; }
constexpr Range above(double lo) { return {RangeMode::Checked, lo, kNoUpperEnd, true, false}; }
constexpr Range strictly(double lo, double hi) { return {RangeMode::Checked, lo, hi, true, true}; }

// Flags of a rule.
constexpr uint8_t kNoBlock2024 = 1;     // setter: a missing home block gives 2024
constexpr uint8_t kGetMissing2011 = 2;  // getter: a missing home block gives 2011

// The kind of an id (integer or double) is the parameter table's.
struct Rule {
  int32_t id;
  Home home;
  size_t offset;
  Range model;
  Range env;
  Special special;
  uint8_t flags;
  int32_t constant;  // value of a read-only id
};

// A read-only id without a name; it always reads 400.
constexpr int32_t kIdUnnamedVersion = 999;

#define AT_MODEL(f) Home::Model, offsetof(QuorvModel, f)
#define AT_LP(f) Home::Lp, offsetof(LpParamBlock, f)
#define AT_MIP(f) Home::Mip, offsetof(MipParamBlock, f)
#define AT_NLP(f) Home::Nlp, offsetof(NlpParamBlock, f)
#define AT_GOP(f) Home::Gop, offsetof(GopParamBlock, f)
#define AT_IIS(f) Home::Iis, offsetof(IisParamBlock, f)
#define NOWHERE Home::None, 0

// Plain rule: the environment accepts what the model accepts.
#define P(id, at, r) \
  { id, at, r, r, Special::None, 0, 0 }
// Rule whose environment range differs.
#define PE(id, at, r, e) \
  { id, at, r, e, Special::None, 0, 0 }
// Rule with a side effect of its own.
#define PS(id, at, r, e, s) \
  { id, at, r, e, Special::s, 0, 0 }
// Rule with flags.
#define PF(id, at, r, e, f) \
  { id, at, r, e, Special::None, f, 0 }

constexpr Rule kRules[] = {
    PS(QV_IPARAM_OBJSENSE, AT_MODEL(objSense), kAny, kRefused, ObjSense),
    P(QV_DPARAM_CALLBACKFREQ, AT_LP(callbackFreq), kAny),
    PE(QV_DPARAM_OBJPRINTMUL, AT_MODEL(objPrintMul), kAny, kRefused),
    PS(QV_IPARAM_CHECK_FOR_ERRORS, AT_LP(checkForErrors), kAny, kAny, CheckForErrors),
    PS(QV_IPARAM_ALLOW_CNTRLBREAK, AT_LP(allowCntrlBreak), between(0, 1), between(0, 1),
       CntrlBreak),
    PE(QV_IPARAM_DECOMPOSITION_TYPE, AT_MODEL(decompositionType), between(0, 5), kRefused),
    PS(QV_IPARAM_SPLEX_PREP, AT_LP(preLevel), atLeast(0), atLeast(0), SplexPrep),
    P(QV_IPARAM_SPLEX_SCALE, AT_LP(scaleMode), between(0, 3)),
    PS(QV_IPARAM_SPLEX_ITRLMT, AT_LP(iterLimit), atLeast(-1), atLeast(-1), IterLimit),
    P(QV_IPARAM_SPLEX_PPRICING, AT_LP(primalPricing), between(-1, 2)),
    P(QV_IPARAM_SPLEX_REFACFRQ, AT_LP(refacFreq), atLeast(0)),
    P(QV_IPARAM_BARRIER_SOLVER, AT_LP(barrierSolver), between(4, 7)),
    P(QV_IPARAM_PROB_TO_SOLVE, AT_LP(probToSolve), between(0, 2)),
    P(QV_IPARAM_LP_PRINTLEVEL, AT_LP(lpPrintLevel), atLeast(0)),
    P(QV_IPARAM_MPS_OBJ_WRITESTYLE, AT_LP(mpsObjWriteStyle), between(0, 3)),
    PE(QV_IPARAM_SPLEX_DPRICING, AT_LP(dualPricing), between(-1, 5), between(-1, 4)),
    PE(QV_IPARAM_SOL_REPORT_STYLE, AT_MODEL(solReportStyle), between(0, 1), kRefused),
    PE(QV_IPARAM_INSTRUCT_LOADTYPE, AT_MODEL(instructLoadType), between(0, 1), kRefused),
    P(QV_IPARAM_SPLEX_DUAL_PHASE, AT_LP(dualPhase), atLeast(0)),
    P(QV_IPARAM_LP_PRELEVEL, AT_LP(preLevel), atLeast(0)),
    PE(QV_IPARAM_STRING_LENLMT, AT_MODEL(stringLenLmt), between(1, 256), kRefused),
    PE(QV_IPARAM_USE_NAMEDATA, AT_MODEL(useNameData), atLeast(0), kRefused),
    PS(QV_IPARAM_SOLVER_PRE_ELIM_FILL, AT_LP(preElimFill), kAny, kAny, PreElimFill),
    P(QV_IPARAM_MIP_PRE_ELIM_FILL, AT_MIP(preElimFill), atLeast(0)),
    PS(QV_IPARAM_SOLVER_IUSOL, AT_LP(iuSol), between(0, 1), between(0, 1), IuSol),
    PS(QV_IPARAM_SOLVER_TIMLMT, AT_LP(timeLimit), atLeast(-1), kAny, TimeLimit),
    PS(QV_DPARAM_SOLVER_CUTOFFVAL, AT_LP(cutoff), kAny, kRefused, Cutoff),
    PS(QV_DPARAM_SOLVER_FEASTOL, AT_LP(feasTol), atLeast(kModelTolMin), atLeast(0), FeasTol),
    PE(QV_IPARAM_SOLVER_RESTART, AT_LP(restart), atLeast(0), between(0, 1)),
    P(QV_IPARAM_SOLVER_IPMSOL, AT_LP(ipmSol), between(0, 2)),
    PS(QV_DPARAM_SOLVER_OPTTOL, AT_LP(optTol), atLeast(kModelTolMin), atLeast(0), OptTol),
    PS(QV_IPARAM_SOLVER_USECUTOFFVAL, AT_LP(useCutoff), kAny, kAny, UseCutoff),

    PF(QV_IPARAM_NLP_SOLVE_AS_LP, AT_NLP(NLP_SOLVE_AS_LP), atLeast(0), atLeast(0), kNoBlock2024),
    P(QV_IPARAM_NLP_SOLVER, AT_NLP(NLP_SOLVER), between(4, 10)),
    P(QV_IPARAM_NLP_SUBSOLVER, AT_NLP(NLP_SUBSOLVER), between(0, 3)),
    P(QV_IPARAM_NLP_PRINTLEVEL, AT_NLP(NLP_PRINTLEVEL), atLeast(0)),
    PF(QV_DPARAM_NLP_PSTEP_FINITEDIFF, AT_NLP(NLP_PSTEP_FINITEDIFF), above(0), above(0),
       kNoBlock2024),
    P(QV_IPARAM_NLP_DERIV_DIFFTYPE, AT_NLP(NLP_DERIV_DIFFTYPE), between(0, 3)),
    P(QV_DPARAM_NLP_FEASTOL, AT_NLP(NLP_FEASTOL), strictly(0, 1)),
    P(QV_DPARAM_NLP_REDGTOL, AT_NLP(NLP_REDGTOL), strictly(0, 1)),
    P(QV_IPARAM_NLP_USE_CRASH, AT_NLP(NLP_USE_CRASH), between(0, 1)),
    P(QV_IPARAM_NLP_USE_STEEPEDGE, AT_NLP(NLP_USE_STEEPEDGE), between(0, 1)),
    P(QV_IPARAM_NLP_USE_SLP, AT_NLP(NLP_USE_SLP), between(0, 1)),
    P(QV_IPARAM_NLP_USE_SELCONEVAL, AT_NLP(NLP_USE_SELCONEVAL), between(0, 1)),
    P(QV_IPARAM_NLP_PRELEVEL, AT_NLP(NLP_PRELEVEL), atLeast(0)),
    P(QV_IPARAM_NLP_ITRLMT, AT_NLP(NLP_ITRLMT), atLeast(0)),
    P(QV_IPARAM_NLP_STALL_ITRLMT, AT_NLP(NLP_STALL_ITRLMT), atLeast(2)),
    P(QV_IPARAM_NLP_LINEARZ, AT_NLP(NLP_LINEARZ), between(0, 3)),
    P(QV_IPARAM_NLP_LINEARITY, AT_NLP(NLP_LINEARITY), between(0, 1)),
    P(QV_IPARAM_NLP_STARTPOINT, AT_NLP(NLP_STARTPOINT), between(0, 1)),
    P(QV_IPARAM_NLP_CONVEXRELAX, AT_NLP(NLP_CONVEXRELAX), kAny),
    P(QV_IPARAM_NLP_CR_ALG_REFORM, AT_NLP(NLP_CR_ALG_REFORM), atLeast(0)),
    P(QV_IPARAM_NLP_QUADCHK, AT_NLP(NLP_QUADCHK), between(0, 1)),
    PS(QV_IPARAM_NLP_AUTODERIV, AT_NLP(NLP_AUTODERIV), between(0, 3), between(0, 3), AutoDeriv),
    PS(QV_IPARAM_NLP_AUTOHESS, AT_NLP(NLP_AUTOHESS), between(0, 1), between(0, 1), AutoHess),
    PF(QV_IPARAM_NLP_MAXLOCALSEARCH, AT_NLP(NLP_MAXLOCALSEARCH), atLeast(0), atLeast(0),
       kNoBlock2024),
    PE(QV_IPARAM_NLP_CONVEX, AT_MIP(nlpConvex), atLeast(0), kRefused),
    PF(QV_IPARAM_NLP_CONOPT_VER, AT_NLP(NLP_CONOPT_VER), between(2, 3), between(2, 3),
       kNoBlock2024),
    P(QV_IPARAM_NLP_USE_QUORV_CRASH, AT_NLP(NLP_USE_QUORV_CRASH), between(0, 2)),

    P(QV_IPARAM_MIP_TIMLIM, AT_MIP(timLim), atLeast(-1)),
    P(QV_IPARAM_MIP_AOPTTIMLIM, AT_MIP(aoptTimLim), atLeast(-1)),
    PE(QV_IPARAM_MIP_LSOLTIMLIM, AT_MIP(lsolTimLim), kAny, atLeast(-1)),
    P(QV_IPARAM_MIP_PRELEVEL, AT_MIP(preLevel), atLeast(0)),
    P(QV_IPARAM_MIP_NODESELRULE, AT_MIP(nodeSelRule), between(0, 6)),
    P(QV_DPARAM_MIP_BIGM_FOR_INTTOL, AT_MIP(bigMForIntTol), above(0)),
    P(QV_DPARAM_MIP_INTTOL, AT_MIP(intTol), strictly(0, 0.5)),
    PF(QV_DPARAM_MIP_RELINTTOL, AT_MIP(relIntTol), strictly(0, 0.5), strictly(0, 0.5),
       kGetMissing2011),
    P(QV_DPARAM_MIP_RELOPTTOL, AT_MIP(relOptTol), between(0, 1)),
    P(QV_DPARAM_MIP_PEROPTTOL, AT_MIP(perOptTol), between(0, 1)),
    PF(QV_IPARAM_MIP_MAXCUTPASS_TOP, AT_MIP(maxCutPassTop), atLeast(0), atLeast(0),
       kGetMissing2011),
    PF(QV_IPARAM_MIP_MAXCUTPASS_TREE, AT_MIP(maxCutPassTree), atLeast(0), atLeast(0),
       kGetMissing2011),
    PE(QV_DPARAM_MIP_ADDCUTPER, AT_MIP(addCutPer), between(0, 10000), between(0, 100)),
    P(QV_DPARAM_MIP_ADDCUTPER_TREE, AT_MIP(addCutPerTree), atLeast(0)),
    P(QV_IPARAM_MIP_MAXNONIMP_CUTPASS, AT_MIP(maxNonImpCutPass), atLeast(0)),
    P(QV_IPARAM_MIP_CUTLEVEL_TOP, AT_MIP(cutLevelTop), atLeast(0)),
    P(QV_IPARAM_MIP_CUTLEVEL_TREE, AT_MIP(cutLevelTree), atLeast(0)),
    P(QV_IPARAM_MIP_CUTTIMLIM, AT_MIP(cutTimLim), atLeast(-1)),
    P(QV_IPARAM_MIP_CUTDEPTH, AT_MIP(cutDepth), atLeast(0)),
    P(QV_IPARAM_MIP_CUTFREQ, AT_MIP(cutFreq), atLeast(0)),
    P(QV_IPARAM_MIP_HEULEVEL, AT_MIP(heuLevel), atLeast(0)),
    P(QV_IPARAM_MIP_PRINTLEVEL, AT_MIP(printLevel), atLeast(0)),
    P(QV_IPARAM_MIP_PREPRINTLEVEL, AT_MIP(prePrintLevel), atLeast(0)),
    PS(QV_DPARAM_MIP_CUTOFFOBJ, AT_MIP(cutoffObj), kAny, kAny, MipCutoff),
    P(QV_IPARAM_MIP_STRONGBRANCHLEVEL, AT_MIP(strongBranchLevel), atLeast(0)),
    P(QV_IPARAM_MIP_STRONGBRANCHDONUM, AT_MIP(strongBranchDoNum), atLeast(0)),
    P(QV_IPARAM_MIP_MAKECUT_INACTIVE_COUNT, AT_MIP(makeCutInactiveCount), atLeast(0)),
    P(QV_IPARAM_MIP_TREEREORDERLEVEL, AT_MIP(treeReorderLevel), atLeast(0)),
    P(QV_IPARAM_MIP_BRANCHDIR, AT_MIP(branchDir), between(0, 3)),
    P(QV_IPARAM_MIP_TOPOPT, AT_MIP(topOpt), between(0, 3)),
    P(QV_IPARAM_MIP_REOPT, AT_MIP(reOpt), between(0, 3)),
    P(QV_IPARAM_MIP_SOLVERTYPE, AT_MIP(solverType), between(0, 3)),
    PF(QV_IPARAM_MIP_KEEPINMEM, AT_MIP(keepInMem), atLeast(0), atLeast(0), kNoBlock2024),
    P(QV_IPARAM_MIP_BRANCHRULE, AT_MIP(branchRule), between(0, 3)),
    P(QV_DPARAM_MIP_REDCOSTFIX_CUTOFF, AT_MIP(redCostFixCutoff), between(0, 0.99)),
    P(QV_DPARAM_MIP_ADDCUTOBJTOL, AT_MIP(addCutObjTol), between(0, 1)),
    P(QV_IPARAM_MIP_HEUMINTIMLIM, AT_MIP(heuMinTimLim), atLeast(0)),
    P(QV_IPARAM_MIP_BRANCH_PRIO, AT_MIP(branchPrio), between(0, 4)),
    P(QV_IPARAM_MIP_SCALING_BOUND, AT_MIP(scalingBound), atLeast(-1)),
    P(QV_DPARAM_MIP_PSEUDOCOST_WEIGT, AT_MIP(pseudoCostWeight), above(0)),
    PE(QV_DPARAM_MIP_LBIGM, AT_MIP(lBigM), between(0, MODEL_NUMBER_INFINITY),
       strictly(0, MODEL_NUMBER_INFINITY)),
    PE(QV_DPARAM_MIP_DELTA, AT_MIP(delta), between(0, MODEL_NUMBER_INFINITY),
       strictly(0, MODEL_NUMBER_INFINITY)),
    P(QV_IPARAM_MIP_DUAL_SOLUTION, AT_MIP(dualSolution), between(0, 1)),
    P(QV_IPARAM_MIP_BRANCH_LIMIT, AT_MIP(branchLimit), atLeast(-1)),
    P(QV_IPARAM_MIP_ITRLIM, AT_MIP(itrLim), atLeast(-1)),
    P(QV_IPARAM_MIP_AGGCUTLIM_TOP, AT_MIP(aggCutLimTop), atLeast(-1)),
    P(QV_IPARAM_MIP_AGGCUTLIM_TREE, AT_MIP(aggCutLimTree), atLeast(-1)),
    P(QV_IPARAM_MIP_SWITCHFAC_SIM_IPM, AT_MIP(switchFacSimIpm), atLeast(-1)),
    P(QV_IPARAM_MIP_ANODES_SWITCH_DF, AT_MIP(anodesSwitchDf), atLeast(-1)),
    P(QV_IPARAM_MIP_USE_INT_ZERO_TOL, AT_MIP(useIntZeroTol), atLeast(0)),
    P(QV_DPARAM_MIP_ABSOPTTOL, AT_MIP(absOptTol), atLeast(0)),
    P(QV_DPARAM_MIP_MINABSOBJSTEP, AT_MIP(minAbsObjStep), atLeast(0)),
    P(QV_IPARAM_MIP_PSEUDOCOST_RULE, AT_MIP(pseudoCostRule), between(0, 4)),
    P(QV_IPARAM_MIP_USE_ENUM_HEU, AT_MIP(useEnumHeu), between(0, 4)),
    P(QV_IPARAM_MIP_PRELEVEL_TREE, AT_MIP(preLevelTree), atLeast(0)),
    P(QV_IPARAM_MIP_USE_CUTS_HEU, AT_MIP(useCutsHeu), atLeast(-1)),
    P(QV_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, AT_MIP(redCostFixCutoffTree), between(0, 0.99)),
    PS(QV_IPARAM_MIP_USECUTOFFOBJ, AT_MIP(useCutoffObj), kAny, kAny, MipUseCutoff),

    P(QV_DPARAM_GOP_OPTTOL, AT_GOP(optTol), between(0, 1)),
    P(QV_DPARAM_GOP_FLTTOL, AT_GOP(fltTol), between(0, 1)),
    P(QV_DPARAM_GOP_BOXTOL, AT_GOP(boxTol), between(0, 1)),
    P(QV_DPARAM_GOP_WIDTOL, AT_GOP(widTol), between(0, 1)),
    P(QV_DPARAM_GOP_DELTATOL, AT_GOP(deltaTol), between(0, 1)),
    P(QV_DPARAM_GOP_BNDLIM, AT_GOP(bndLim), between(0, MODEL_NUMBER_INFINITY)),
    P(QV_IPARAM_GOP_TIMLIM, AT_GOP(timLim), atLeast(-1)),
    P(QV_IPARAM_GOP_OPTCHKMD, AT_GOP(optChkMd), between(0, 1)),
    P(QV_IPARAM_GOP_BRANCHMD, AT_GOP(branchMd), atLeast(0)),
    P(QV_IPARAM_GOP_MAXWIDMD, AT_GOP(maxWidMd), between(0, 1)),
    P(QV_IPARAM_GOP_PRELEVEL, AT_GOP(preLevel), atLeast(0)),
    P(QV_IPARAM_GOP_POSTLEVEL, AT_GOP(postLevel), atLeast(0)),
    P(QV_IPARAM_GOP_BBSRCHMD, AT_GOP(bbSrchMd), atLeast(0)),
    P(QV_IPARAM_GOP_DECOMPPTMD, AT_GOP(decompPtMd), atLeast(0)),
    P(QV_IPARAM_GOP_ALGREFORMMD, AT_GOP(algReformMd), atLeast(0)),
    P(QV_IPARAM_GOP_RELBRNDMD, AT_GOP(relBrndMd), atLeast(0)),
    P(QV_IPARAM_GOP_PRINTLEVEL, AT_GOP(printLevel), atLeast(0)),
    P(QV_IPARAM_GOP_USEBNDLIM, AT_GOP(useBndLim), atLeast(0)),
    P(QV_IPARAM_GOP_BRANCH_LIMIT, AT_GOP(branchLimit), atLeast(-1)),
    P(QV_IPARAM_GOP_CORELEVEL, AT_GOP(coreLevel), atLeast(0)),
    P(QV_IPARAM_GOP_OPT_MODE, AT_GOP(opt_model_mode), atLeast(0)),
    P(QV_IPARAM_GOP_HEU_MODE, AT_GOP(heuMode), atLeast(0)),
    P(QV_IPARAM_GOP_SUBOUT_MODE, AT_GOP(suboutMode), atLeast(0)),
    P(QV_IPARAM_GOP_USE_NLPSOLVE, AT_GOP(useNlpSolve), atLeast(0)),
    P(QV_IPARAM_GOP_LSOLBRANLIM, AT_GOP(lsolBranLim), atLeast(-1)),
    P(QV_IPARAM_GOP_LPSOPT, AT_GOP(lpsOpt), atLeast(-1)),

    PE(QV_IPARAM_IIS_ANALYZE_LEVEL, AT_IIS(iisAnalyzeLevel), between(1, 15), kRefused),
    PE(QV_IPARAM_IUS_ANALYZE_LEVEL, AT_IIS(iusAnalyzeLevel), between(1, 15), kRefused),
    P(QV_IPARAM_IIS_TOPOPT, AT_IIS(topOpt), between(0, 4)),
    P(QV_IPARAM_IIS_REOPT, AT_IIS(reOpt), between(0, 4)),
    P(QV_IPARAM_IIS_USE_SFILTER, AT_IIS(useSFilter), between(0, 1)),
    P(QV_IPARAM_IIS_USE_EFILTER, AT_IIS(useEFilter), between(0, 1)),
    P(QV_IPARAM_IIS_USE_GOP, AT_IIS(useGop), between(0, 1)),
    P(QV_IPARAM_IIS_PRINT_LEVEL, AT_IIS(printLevel), between(0, 3)),
    P(QV_IPARAM_IIS_INFEAS_NORM, AT_IIS(infeasNorm), between(0, 4)),
    P(QV_IPARAM_IIS_ITER_LIMIT, AT_IIS(iterLimit), atLeast(0)),
    P(QV_IPARAM_IIS_TIME_LIMIT, AT_IIS(timeLimit), atLeast(0)),
    P(QV_IPARAM_IIS_METHOD, AT_IIS(method), between(0, 6)),

    // The LP ids are the model's alone: the environment refuses every one.
    PE(QV_DPARAM_LP_MIN_FEASTOL, AT_LP(feasTolMin), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_MAX_FEASTOL, AT_LP(feasTolMax), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_MIN_OPTTOL, AT_LP(optTolMin), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_MAX_OPTTOL, AT_LP(optTolMax), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_MIN_PIVTOL, NOWHERE, kRefused, kRefused),
    PE(QV_DPARAM_LP_MAX_PIVTOL, NOWHERE, kRefused, kRefused),
    PE(QV_DPARAM_LP_AIJ_ZEROTOL, AT_LP(aijZeroTol), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_PIV_ZEROTOL, AT_LP(pivZeroTol), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_PIV_BIGTOL, AT_LP(pivBigTol), atLeast(0), kRefused),
    PE(QV_DPARAM_LP_BIGM, AT_LP(bigM), atLeast(1), kRefused),
    PE(QV_DPARAM_LP_BNDINF, AT_LP(bndInf), atLeast(1e10), kRefused),
    PE(QV_DPARAM_LP_INFINITY, AT_LP(infinity), atLeast(1e10), kRefused),
    PE(QV_IPARAM_LP_PPARTIAL, AT_LP(primalPartial), between(0, 3), kRefused),
    PE(QV_IPARAM_LP_DPARTIAL, NOWHERE, kRefused, kRefused),
    PE(QV_IPARAM_LP_DRATIO, AT_LP(dRatio), between(0, 3), kRefused),
    PE(QV_IPARAM_LP_PRATIO, NOWHERE, kRefused, kRefused),
    PE(QV_IPARAM_LP_RATRANGE, AT_LP(ratRange), atLeast(1), kRefused),
    PE(QV_IPARAM_LP_DPSWITCH, AT_LP(dpSwitch), atLeast(0), kRefused),
    PE(QV_IPARAM_LP_PALLOC, AT_LP(pAlloc), atLeast(1), kRefused),
    PE(QV_IPARAM_LP_PRTFG, AT_LP(printFlag), atLeast(0), kRefused),
    PE(QV_IPARAM_LP_OPRFREE, AT_LP(oprFree), between(0, 1), kRefused),

    // Read-only ids: every setter refuses them, every getter answers them.
    {QV_IPARAM_VER_MAJOR, NOWHERE, kRefused, kRefused, Special::Version, 0, 4},
    {QV_IPARAM_VER_MINOR, NOWHERE, kRefused, kRefused, Special::Version, 0, 1},
    {QV_IPARAM_VER_BUILD, NOWHERE, kRefused, kRefused, Special::Version, 0, 1},
    {QV_IPARAM_VER_REVISION, NOWHERE, kRefused, kRefused, Special::Version, 0, 135},
    {kIdUnnamedVersion, NOWHERE, kRefused, kRefused, Special::Version, 0, 400},
};

#undef AT_MODEL
#undef AT_LP
#undef AT_MIP
#undef AT_NLP
#undef AT_GOP
#undef AT_IIS
#undef NOWHERE
#undef P
#undef PE
#undef PS
#undef PF

// Of two rules for one id the earlier in the list answers.
const Rule* find_rule(int32_t id) {
  static const IdIndex by_id = [] {
    std::vector<int32_t> ids;
    ids.reserve(std::size(kRules));
    for (const Rule& r : kRules) ids.push_back(r.id);
    return IdIndex(ids);
  }();
  const int32_t i = by_id.find(id);
  return i < 0 ? nullptr : &kRules[i];
}

// Whether an id is an integer, as its table row says. The read-only ids have
// no row; all of them are integers.
bool is_int_by_table(const Rule& r) {
  if (r.special == Special::Version) return true;
  const ParamTableEntry* e = param_table_find(r.id);
  return e == nullptr || e->type == PARAM_TYPE_INT;
}

// The same, answered for the rules of kRules from a list made once: a set
// asks it several times, around every relaxation of a search.
bool is_int(const Rule& r) {
  static const std::vector<uint8_t> by_rule = [] {
    std::vector<uint8_t> flags;
    flags.reserve(std::size(kRules));
    for (const Rule& k : kRules) flags.push_back(is_int_by_table(k) ? 1 : 0);
    return flags;
  }();
  // std::less orders any two pointers; a rule from elsewhere asks the table.
  const std::less<const Rule*> before;
  const Rule* first = kRules;
  const Rule* end = kRules + std::size(kRules);
  if (!before(&r, first) && before(&r, end))
    return by_rule[static_cast<size_t>(&r - first)] != 0;
  return is_int_by_table(r);
}

// The simplex work object's tolerances stay inside these bounds.
constexpr double kWorkTolMin = 1e-11;
constexpr double kWorkTolMax = 1e-4;

// The five blocks of a model or an environment.
struct Blocks {
  LpParamBlock* lp;
  MipParamBlock* mip;
  NlpParamBlock* nlp;
  GopParamBlock* gop;
  IisParamBlock* iis;
};

Blocks blocks_of(QuorvModel* m) { return {m->LPPam, m->MIPPam, m->NLPPam, m->GOPPam, m->IISPam}; }
Blocks blocks_of(QuorvEnv* e) { return {e->LPPam, e->MIPPam, e->NLPPam, e->GOPPam, e->IISPam}; }

void* home_base(const Blocks& b, QuorvModel* model, Home home) {
  switch (home) {
    case Home::Model:
      return model;
    case Home::Lp:
      return b.lp;
    case Home::Mip:
      return b.mip;
    case Home::Nlp:
      return b.nlp;
    case Home::Gop:
      return b.gop;
    case Home::Iis:
      return b.iis;
    case Home::None:
      break;
  }
  return nullptr;
}

// The caller's value, read through its pointer with the id's width. Both
// kinds are also held as a double for the range check (every i32 is exact).
struct Value {
  int32_t i;
  double d;
};

Value read_value(const Rule& r, const void* p) {
  Value v{0, 0.0};
  if (is_int(r)) {
    std::memcpy(&v.i, p, sizeof v.i);
    v.d = v.i;
  } else {
    std::memcpy(&v.d, p, sizeof v.d);
  }
  return v;
}

bool in_range(const Range& range, double x) {
  if (range.mode == RangeMode::Any) return true;
  if (std::isnan(x)) return false;
  if (range.loOpen ? !(x > range.lo) : !(x >= range.lo)) return false;
  if (range.hiOpen ? !(x < range.hi) : !(x <= range.hi)) return false;
  return true;
}

void put_int(void* base, size_t offset, int32_t v) {
  std::memcpy(static_cast<char*>(base) + offset, &v, sizeof v);
}
void put_double(void* base, size_t offset, double v) {
  std::memcpy(static_cast<char*>(base) + offset, &v, sizeof v);
}
int32_t get_int(const void* base, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
  return v;
}
double get_double(const void* base, size_t offset) {
  double v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
  return v;
}

void store_plain(const Rule& r, void* base, const Value& v) {
  if (is_int(r)) {
    put_int(base, r.offset, v.i);
  } else {
    put_double(base, r.offset, v.d);
  }
}

// The settings of the model's simplex work object, when it holds one.
bool work_settings(QuorvModel* model, SpxWorkSettings* out) {
  *out = SpxWorkSettings{};
  if (model == nullptr || model->spxWork == nullptr) return false;
  return solver_hooks().simplex.settings(model->spxWork, out);
}

// Removes an installed gradient callback, as installing a null one does.
void remove_gradient_callback(QuorvModel* model) {
  mem_release(&model->gradRowFlags);
  model->gradFunc = nullptr;
  model->gradData = nullptr;
}

void remove_hessian_callback(QuorvModel* model) {
  model->hessFunc = nullptr;
  model->hessData = nullptr;
}

// Stores a value that passed the range check. model is null for an
// environment; value is the caller's pointer (the tolerances may write the
// adjusted value back through it).
int store(const Rule& r, const Blocks& b, QuorvModel* model, void* base, const Value& v,
          void* value) {
  switch (r.special) {
    case Special::None:
      store_plain(r, base, v);
      return QVERR_OK;

    case Special::ObjSense:
      // A solver's kept state belongs to the old sense.
      if (v.i != model->objSense) QVfreeSolverMemory(model);
      model->objSense = v.i;
      // The instruction lists keep a sense letter of their own ('L' for 1,
      // 'G' for -1), which follows.
      solver_hooks().instructions.syncObjectiveSense(model, v.i);
      return QVERR_OK;

    case Special::CntrlBreak:
      b.lp->allowCntrlBreak = v.i;
      if (v.i == 1) runctl_install_interrupt();
      return QVERR_OK;

    case Special::SplexPrep:
      b.lp->preLevel = v.i == 0 ? 0 : 126;
      return QVERR_OK;

    case Special::PreElimFill:
      b.lp->preElimFill = v.i < 1 ? 0 : v.i;
      return QVERR_OK;

    case Special::IterLimit: {
      b.lp->iterLimit = v.i;
      SpxWorkSettings w;
      if (work_settings(model, &w) && w.iterLimit != nullptr) *w.iterLimit = v.i;
      return QVERR_OK;
    }

    case Special::IuSol: {
      b.lp->iuSol = v.i;
      SpxWorkSettings w;
      if (work_settings(model, &w) && w.iusol != nullptr) *w.iusol = v.i;
      return QVERR_OK;
    }

    case Special::TimeLimit: {
      int32_t t = v.i < 0 ? -1 : v.i;
      b.lp->timeLimit = t;
      if (model != nullptr) model->solverTimLmt = t;
      SpxWorkSettings w;
      if (work_settings(model, &w) && w.timeLimit != nullptr) *w.timeLimit = t;
      return QVERR_OK;
    }

    case Special::Cutoff: {
      b.lp->useCutoff = 1;
      b.lp->cutoff = v.d;
      SpxWorkSettings w;
      if (work_settings(model, &w)) {
        if (w.useCutoff != nullptr) *w.useCutoff = 1;
        if (w.cutoffValue != nullptr) *w.cutoffValue = v.d;
      }
      return QVERR_OK;
    }

    case Special::UseCutoff: {
      if (v.i != 0) return QVERR_OK;  // only clearing is possible
      b.lp->useCutoff = 0;
      SpxWorkSettings w;
      if (work_settings(model, &w) && w.useCutoff != nullptr) *w.useCutoff = 0;
      return QVERR_OK;
    }

    case Special::FeasTol:
    case Special::OptTol: {
      double t = v.d;
      SpxWorkSettings w;
      if (work_settings(model, &w)) {
        // The simplex cannot work outside these bounds; the caller (and the
        // presolved model after it) sees the value actually in force.
        if (t < kWorkTolMin) t = kWorkTolMin;
        if (t > kWorkTolMax) t = kWorkTolMax;
        std::memcpy(value, &t, sizeof t);
        double* live = r.special == Special::FeasTol ? w.reps : w.ceps;
        if (live != nullptr) *live = t;
      }
      if (r.special == Special::FeasTol) {
        b.lp->feasTol = t;
      } else {
        b.lp->optTol = t;
      }
      return QVERR_OK;
    }

    case Special::MipCutoff:
      b.mip->cutoffObj = v.d;
      b.mip->useCutoffObj = 1;
      return QVERR_OK;

    case Special::MipUseCutoff:
      if (v.i == 0) b.mip->useCutoffObj = 0;  // only clearing is possible
      return QVERR_OK;

    case Special::AutoDeriv:
    case Special::AutoHess: {
      bool deriv = r.special == Special::AutoDeriv;
      int32_t& field = deriv ? b.nlp->NLP_AUTODERIV : b.nlp->NLP_AUTOHESS;
      if (model != nullptr) {
        if (v.i > 0 && model->instrLoaded != 0) {
          // The lists' own evaluator serves the model from now on; the
          // gradient evaluator reads the mode when it is called.
          const int32_t before = field;
          field = v.i;
          const InstructionHooks& lists = solver_hooks().instructions;
          const int rc = deriv ? lists.installGradient(model) : lists.installHessian(model);
          if (rc != QVERR_OK) field = before;
          return rc;
        }
        if (v.i == 0 && field != 0) {
          if (deriv && model->gradFunc != nullptr) remove_gradient_callback(model);
          if (!deriv && model->hessFunc != nullptr) remove_hessian_callback(model);
        }
      }
      field = v.i;
      return QVERR_OK;
    }

    case Special::CheckForErrors:
      b.lp->checkForErrors = v.i;
      return QVERR_OK;

    case Special::Version:
      break;
  }
  return QVERR_PARAM_NOT_SETTABLE;
}

// Writes the value of an id into the caller's result.
void put_result(const Rule& r, void* out, int32_t i, double d) {
  if (is_int(r)) {
    std::memcpy(out, &i, sizeof i);
  } else {
    std::memcpy(out, &d, sizeof d);
  }
}

// The getter steps shared by models and environments. model is null for an
// environment.
int get_core(const Rule& r, const Blocks& b, QuorvModel* model, void* out) {
  if (r.special == Special::Version) {
    put_result(r, out, r.constant, 0.0);
    return QVERR_OK;
  }
  if (r.home == Home::None) return QVERR_NOT_AVAILABLE;
  const void* base = home_base(b, model, r.home);
  if (base == nullptr) {
    return (r.flags & kGetMissing2011) ? QVERR_PARAM_NOT_SETTABLE : QVERR_NOT_AVAILABLE;
  }
  if (r.special == Special::MipCutoff && b.mip->useCutoffObj == 0) return QVERR_NOT_AVAILABLE;

  // The simplex work object holds the live copies of these settings.
  SpxWorkSettings w;
  if (work_settings(model, &w)) {
    if (r.special == Special::IterLimit && w.iterLimit != nullptr) {
      put_result(r, out, *w.iterLimit, 0.0);
      return QVERR_OK;
    }
    if (r.special == Special::IuSol && w.iusol != nullptr) {
      put_result(r, out, *w.iusol, 0.0);
      return QVERR_OK;
    }
    if (r.special == Special::FeasTol && w.reps != nullptr) {
      put_result(r, out, 0, *w.reps);
      return QVERR_OK;
    }
    if (r.special == Special::OptTol && w.ceps != nullptr) {
      put_result(r, out, 0, *w.ceps);
      return QVERR_OK;
    }
  }

  if (is_int(r)) {
    put_result(r, out, get_int(base, r.offset), 0.0);
  } else {
    put_result(r, out, 0, get_double(base, r.offset));
  }
  return QVERR_OK;
}

// Stores the table default of every id whose home is the block. Two ids
// sharing a field have the same default.
void fill_defaults(Home home, void* block) {
  for (const Rule& r : kRules) {
    if (r.home != home) continue;
    const ParamTableEntry* e = param_table_find(r.id);
    if (e == nullptr) continue;
    if (e->type == PARAM_TYPE_INT) {
      put_int(block, r.offset, static_cast<int32_t>(e->defaultValue));
    } else {
      put_double(block, r.offset, e->defaultValue);
    }
  }
}

}  // namespace

void param_fill_defaults(LpParamBlock* block) { fill_defaults(Home::Lp, block); }
void param_fill_defaults(MipParamBlock* block) { fill_defaults(Home::Mip, block); }
void param_fill_defaults(NlpParamBlock* block) { fill_defaults(Home::Nlp, block); }
void param_fill_defaults(GopParamBlock* block) { fill_defaults(Home::Gop, block); }
void param_fill_defaults(IisParamBlock* block) { fill_defaults(Home::Iis, block); }

int param_set_model(QuorvModel* model, int32_t id, void* value) {
  if (model == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  const Rule* r = find_rule(id);
  if (r == nullptr || r->home == Home::None) return QVERR_PARAM_NOT_SETTABLE;

  Value v = read_value(*r, value);
  // No parameter takes an infinity or a NaN, whatever its range.
  if (!is_int(*r) && !std::isfinite(v.d)) return QVERR_PARAM_RANGE;
  if (r->special == Special::ObjSense) {
    if (v.i != 1 && v.i != -1) return QVERR_OBJSENSE;
  } else if (!in_range(r->model, v.d)) {
    return QVERR_PARAM_RANGE;
  }

  Blocks b = blocks_of(model);
  void* base = home_base(b, model, r->home);
  if (base == nullptr) {
    if (r->special == Special::CheckForErrors) return QVERR_OK;  // nothing to check with
    if (r->flags & kNoBlock2024) return QVERR_PARAM_RANGE;
    return QVERR_PARAM_NOT_SETTABLE;
  }

  int code = store(*r, b, model, base, v, value);
  if (code != QVERR_OK) return code;

  // The presolved model follows its parent; its own answer does not matter.
  QuorvModel* child = solver_hooks().frame.presolvedModel(model);
  if (child != nullptr && child != model) param_set_model(child, id, value);
  return QVERR_OK;
}

int param_get_model(QuorvModel* model, int32_t id, void* value) {
  if (model == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  const Rule* r = find_rule(id);
  if (r == nullptr) return QVERR_NOT_AVAILABLE;
  return get_core(*r, blocks_of(model), model, value);
}

int param_set_env(QuorvEnv* env, int32_t id, void* value) {
  if (env == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  const Rule* r = find_rule(id);
  if (r == nullptr || r->home == Home::None || r->home == Home::Model ||
      r->env.mode == RangeMode::Refused) {
    return QVERR_PARAM_NOT_SETTABLE;
  }

  Value v = read_value(*r, value);
  if (!is_int(*r) && !std::isfinite(v.d)) return QVERR_PARAM_RANGE;
  if (!in_range(r->env, v.d)) return QVERR_PARAM_RANGE;

  Blocks b = blocks_of(env);
  void* base = home_base(b, nullptr, r->home);
  if (base == nullptr) {
    if (r->special == Special::CheckForErrors) return QVERR_OK;
    if (r->flags & kNoBlock2024) return QVERR_PARAM_RANGE;
    return QVERR_PARAM_NOT_SETTABLE;
  }
  return store(*r, b, nullptr, base, v, value);
}

int param_get_env(QuorvEnv* env, int32_t id, void* value) {
  if (env == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  const Rule* r = find_rule(id);
  if (r == nullptr) return QVERR_NOT_AVAILABLE;
  // What the environment does not keep, it cannot answer.
  if (r->special != Special::Version &&
      (r->home == Home::None || r->home == Home::Model || r->env.mode == RangeMode::Refused)) {
    return QVERR_NOT_AVAILABLE;
  }
  return get_core(*r, blocks_of(env), nullptr, value);
}
