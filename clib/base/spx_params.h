// The general, LP and simplex parameter block. The environment builds one with
// the defaults; every model copies its environment's block when it is created.
#pragma once

#include <cstdint>

struct LpParamBlock {
  int32_t preLevel;        // QV_IPARAM_LP_PRELEVEL, also QV_IPARAM_SPLEX_PREP
  int32_t preElimFill;     // QV_IPARAM_SOLVER_PRE_ELIM_FILL
  int32_t iterLimit;       // QV_IPARAM_SPLEX_ITRLMT, -1 none
  int32_t oprFree;         // QV_IPARAM_LP_OPRFREE
  int32_t pAlloc;          // QV_IPARAM_LP_PALLOC
  int32_t refacFreq;       // QV_IPARAM_SPLEX_REFACFRQ
  int32_t spxSetting[5];   // simplex settings without an id: 2, 10, 1, 1, 2
  int32_t scaleMode;       // QV_IPARAM_SPLEX_SCALE
  int32_t primalPricing;   // QV_IPARAM_SPLEX_PPRICING
  int32_t dualPricing;     // QV_IPARAM_SPLEX_DPRICING
  int32_t primalPartial;   // QV_IPARAM_LP_PPARTIAL
  int32_t dpSwitch;        // QV_IPARAM_LP_DPSWITCH
  double infinity;         // QV_DPARAM_LP_INFINITY
  double bndInf;           // QV_DPARAM_LP_BNDINF
  double feasTol;          // QV_DPARAM_SOLVER_FEASTOL
  double optTol;           // QV_DPARAM_SOLVER_OPTTOL
  double feasTolMin;       // QV_DPARAM_LP_MIN_FEASTOL
  double optTolMin;        // QV_DPARAM_LP_MIN_OPTTOL
  double feasTolMax;       // QV_DPARAM_LP_MAX_FEASTOL
  double optTolMax;        // QV_DPARAM_LP_MAX_OPTTOL
  double pivZeroTolFloor;  // the simplex never lowers its pivot tolerance below it
  double spxTolerance;     // simplex tolerance without an id, 1e-5
  double pivZeroTol;       // QV_DPARAM_LP_PIV_ZEROTOL
  double pivBigTol;        // QV_DPARAM_LP_PIV_BIGTOL
  double aijZeroTol;       // QV_DPARAM_LP_AIJ_ZEROTOL
  int32_t ratRange;        // QV_IPARAM_LP_RATRANGE
  double bigM;             // QV_DPARAM_LP_BIGM
  int32_t printFlag;       // QV_IPARAM_LP_PRTFG
  int32_t iuSol;           // QV_IPARAM_SOLVER_IUSOL
  int32_t timeLimit;       // QV_IPARAM_SOLVER_TIMLMT, -1 none
  int32_t restart;         // QV_IPARAM_SOLVER_RESTART
  int32_t useCutoff;       // QV_IPARAM_SOLVER_USECUTOFFVAL
  double cutoff;           // QV_DPARAM_SOLVER_CUTOFFVAL
  int32_t lpPrintLevel;    // QV_IPARAM_LP_PRINTLEVEL
  double callbackFreq;     // QV_DPARAM_CALLBACKFREQ
  int32_t flagWideCostRange;
  int32_t flagInLpFrame;      // 1 while the LP frame solves the model
  int32_t flagInnerModel;     // 1 on the working models of the solvers
  int32_t flagInnerNlp;       // 1 (or -1 in the post-solve pass) while a nonlinear solver drives the model
  int32_t flagDualModel;      // 1 while the model is solved through its dual
  int32_t allowCntrlBreak;    // QV_IPARAM_ALLOW_CNTRLBREAK
  int32_t ipmSol;             // QV_IPARAM_SOLVER_IPMSOL
  int32_t checkForErrors;     // QV_IPARAM_CHECK_FOR_ERRORS
  int32_t barrierSolver;      // QV_IPARAM_BARRIER_SOLVER
  int32_t probToSolve;        // QV_IPARAM_PROB_TO_SOLVE
  int32_t flagBasisUnusable;  // a solve ended without results to copy
  int32_t dRatio;             // QV_IPARAM_LP_DRATIO
  int32_t mpsObjWriteStyle;   // QV_IPARAM_MPS_OBJ_WRITESTYLE
  int32_t dualPhase;          // QV_IPARAM_SPLEX_DUAL_PHASE
  int32_t spxStartMode;
  int32_t keepPivotHistory;
  int32_t mipActive;  // nonzero while the branch-and-bound runs on the model
  // Factor (at most 1) on the barrier's feasibility tolerance: below 1 on a
  // presolved child whose restored point magnifies its errors.
  double barFeasScale;
};

// Allocates a block with every default and stores it in *out (untouched on
// failure). Returns 0 or 2001.
int spx_default_params(LpParamBlock** out);
