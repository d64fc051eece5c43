// The MIP parameter block. It also keeps QV_IPARAM_NLP_CONVEX.
#pragma once

#include <cstdint>

struct MipParamBlock {
  int32_t timLim;                // 300
  int32_t preLevel;              // 303
  int32_t preElimFill;           // 368
  int32_t preLevelTree;          // 351
  int32_t nodeSelRule;           // 304
  double intTol;                 // 305
  double relIntTol;              // 306
  double relOptTol;              // 307
  double absOptTol;              // 347
  double minAbsObjStep;          // 348
  double perOptTol;              // 308
  double zeroTol;                // no id
  double feasTol;                // no id; set at the start of every MIP solve
  double pseudoCostFactor;       // no id
  double pseudoCostWeight;       // 337
  double cutTol;                 // no id
  double redCostFixCutoff;       // 332
  double redCostFixCutoffTree;   // 352
  double bigMForIntTol;          // 355
  int32_t pseudoCostRule;        // 349
  int32_t aoptTimLim;            // 301
  int32_t lsolTimLim;            // 302
  int32_t nodePoolCapacity;      // no id
  int32_t maxCutPassTop;         // 309
  int32_t maxCutPassTree;        // 310
  int32_t makeCutInactiveCount;  // 367
  double addCutPer;              // 311
  double addCutPerTree;          // 312
  double addCutObjTol;           // 333
  int32_t topOpt;                // 327
  int32_t topOptAux;             // no id
  int32_t reOpt;                 // 328
  int32_t reOptAux;              // no id
  int32_t cutLevelTop;           // 314
  int32_t cutLevelTree;          // 315
  int32_t cutDepth;              // 317
  int32_t cutFreq;               // 318
  int32_t aggCutLimTop;          // 343
  int32_t aggCutLimTree;         // 344
  double cutoffObj;              // 322, valid while useCutoffObj is nonzero
  int32_t useCutoffObj;          // 323: 0 none, 1 set by the user, 2 from a start solution
  int32_t branchDir;             // 326
  int32_t strongBranchLevel;     // 324
  int32_t strongBranchDoNum;     // 366
  int32_t treeReorderLevel;      // 325
  int32_t heuLevel;              // 319
  int32_t useEnumHeu;            // 350
  int32_t useCutsHeu;            // 354
  int32_t branchRule;            // 331
  int32_t printLevel;            // 320
  int32_t prePrintLevel;         // 321
  int32_t solverType;            // 329
  int32_t heuMinTimLim;          // 334
  int32_t maxNonImpCutPass;      // 313
  int32_t cutTimLim;             // 316
  int32_t branchPrio;            // 335
  int32_t branchLimit;           // 341
  int32_t itrLim;                // 342
  int32_t scalingBound;          // 336
  int32_t keepInMem;             // 330
  int32_t nlpConvex;             // 222
  double lBigM;                  // 338
  double delta;                  // 339
  int32_t dualSolution;          // 340
  int32_t switchFacSimIpm;       // 345
  int32_t anodesSwitchDf;        // 346
  int32_t useIntZeroTol;         // 353
  double pivotTolerance;         // no id; the ranging skips entries at or below it
};

// Sets *out to null, allocates a block with every default and stores it.
// Returns 0 or 2001.
int bnbsolve_set_mip_defaults(MipParamBlock** out);
