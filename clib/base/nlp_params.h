// The nonlinear parameter block.
#pragma once

#include <cstdint>

// Holds the nonlinear settings of a model or environment; nlp_default_params fills them, and
// dispatch in optimize.cpp reads the solver choice from them. param.cpp copies fields with an id
// by byte offset, so each must keep its table type's width: 4 bytes for an integer, 8 for a
// double.
struct NlpParamBlock {
  int32_t NLP_ITRLMT;          // 213
  int32_t NLP_ERRLIM_FACTOR;
  int32_t NLP_RESERVED_1;
  int32_t NLP_RESERVED_2;
  int32_t NLP_RESERVED_3;
  int32_t NLP_RESERVED_4;
  int32_t NLP_RESERVED_5;
  // The setter takes 4 to 10, but for a nonlinear model without quadratic terms dispatch runs only
  // 4, 7 and 9; 5 gives QVERR_SOLVER_TYPE.
  int32_t NLP_SOLVER;          // 201
  int32_t NLP_RESLIM;
  int32_t NLP_PRINTLEVEL;      // 203
  // Nonzero sends even a quadratic model to the LP frame.
  int32_t NLP_SOLVE_AS_LP;     // 200
  int32_t NLP_PRELEVEL;        // 212
  double NLP_RESERVED_6;
  double NLP_CRASH_PENALTY;
  double NLP_BOUND_INF;
  double NLP_PSTEP_FINITEDIFF; // 204
  double NLP_ZERO_COEF_TOL;
  int32_t NLP_DERIV_DIFFTYPE;  // 205
  int32_t NLP_CRASH_MODE;
  int32_t NLP_MAXPASS;
  int32_t NLP_SUBSOLVER;       // 202
  int32_t NLP_USE_QUORV_CRASH; // 224
  int32_t NLP_OPTION_COUNTER;
  int32_t NLP_OPTION_COUNT;
  double NLP_FEASTOL;          // 206
  double NLP_REDGTOL;          // 207
  double NLP_OBJ_RELTOL;
  int32_t NLP_STALL_ITRLMT;    // 225
  int32_t NLP_USE_CRASH;       // 208
  int32_t NLP_USE_STEEPEDGE;   // 209
  int32_t NLP_USE_SLP;         // 210
  int32_t NLP_USE_SELCONEVAL;  // 211
  int32_t NLP_LINEARZ;         // 214
  int32_t NLP_LINEARITY;       // 215
  // Storing 0 over a nonzero mode removes the model's gradient callback; a positive mode installs
  // the loaded instruction lists' own, and a failed install restores the old mode.
  int32_t NLP_AUTODERIV;       // 220
  int32_t NLP_AUTOHESS;        // 226
  int32_t NLP_QUADCHK;         // 219
  int32_t NLP_STARTPOINT;      // 216
  int32_t NLP_CONVEXRELAX;     // 217
  int32_t NLP_CR_ALG_REFORM;   // 218
  int32_t NLP_MAXLOCALSEARCH;  // 221
  int32_t NLP_CONOPT_VER;      // 223
};

// The first argument is not read. Sets *out to null, allocates a block with
// every default and stores it. Returns 0 or 2001.
int nlp_default_params(void* reserved, NlpParamBlock** out);
