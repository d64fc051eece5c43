// The global optimizer's parameter block.
#pragma once

#include <cstdint>

struct GopParamBlock {
  double optTol;          // 400
  double fltTol;          // 401
  double optchk_relmag;
  double boxTol;          // 402
  double widTol;          // 403
  double deltaTol;        // 404
  double rep_rat;
  double prop_redrt;
  double bndLim;          // 405
  int32_t useBndLim;      // 417
  double obj_upbnd;
  double obj_lobnd;
  int32_t timLim;         // 406
  int32_t branchLimit;    // 418
  int32_t printLevel;     // 416
  int32_t opt_model_mode; // 420
  int32_t optChkMd;       // 407
  int32_t branchMd;       // 408
  int32_t maxWidMd;       // 409
  int32_t preLevel;       // 410
  int32_t coreLevel;      // 419
  int32_t postLevel;      // 411
  int32_t bbSrchMd;       // 412
  int32_t decompPtMd;     // 413
  int32_t algReformMd;    // 414
  int32_t relBrndMd;      // 415
  int32_t lpsOpt;         // 425
  int32_t sub_method;
  int32_t in_gop;
  int32_t gop_runs;
  int32_t heuMode;        // 421
  int32_t suboutMode;     // 422
  int32_t useNlpSolve;    // 423
  int32_t lsolBranLim;    // 424
  int32_t workingModel;   // nonzero in the working models of linearization and the global search
  int32_t reformCopy;     // 1 on a model built by the reformulation of instruction lists
};

// Sets *out to null, allocates a block with every default and stores it.
// Returns 0 or 2001.
int gopbbman_default_params(GopParamBlock** out);
