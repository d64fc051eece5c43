// The record kept inside a control vector of the solver interface; the
// definition calls and COI_SOLVE copy it in and out of the int array, which
// need not be aligned for the pointers it holds.
#pragma once

#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/coi_solver.h"

#include <cstring>

struct CoiControl {
  int32_t magic = 0;  // kCoiMagic once COIDEF_INI prepared the vector
  int32_t numvar = -1;
  int32_t numcon = -1;
  int32_t numnz = -1;
  int32_t numnlnz = 0;
  int32_t base = 0;
  int32_t optdir = -1;
  int32_t objcon = -1;
  int32_t itlim = 1000;
  int32_t errlim = 0;
  int32_t use_stdout = 0;
  int32_t inistat = 0;
  int32_t fvforall = 0;
  int32_t fvinclin = 0;
  int32_t emptyrow = 0;
  int32_t emptycol = 0;
  int32_t discont = 0;
  int32_t debug2d = 0;
  int32_t debugfv = 0;
  int32_t maxsup = 500;
  int32_t num2d = 0;
  double reslim = 1e10;
  void* usrmem = nullptr;
  CoiMessage message = nullptr;
  CoiErrMsg errmsg = nullptr;
  CoiStatus status = nullptr;
  CoiSolution solution = nullptr;
  CoiReadMatrix readmatrix = nullptr;
  CoiFDEval fdeval = nullptr;
  Coi2DDir dir2d = nullptr;
  Coi2DLagr lagr2d = nullptr;
  CoiOption option = nullptr;
  CoiProgress progress = nullptr;
  // The caller's slot for its local solver instance (coi_define_solver);
  // none: the process's own instance.
  CoiSolver** solver = nullptr;
  // 1: the caller cuts its objective off at a value the solve must beat (a
  // search's incumbent), so that the model is often infeasible by design
  // (coi_define_cutoff).
  int32_t cutoff = 0;
  // 1: a global search's working model (coi_define_global).
  int32_t global = 0;
};

inline constexpr int32_t kCoiMagic = 0x434f4933;
inline constexpr int kCoiControlInts =
    static_cast<int>((sizeof(CoiControl) + sizeof(int32_t) - 1) / sizeof(int32_t));

inline CoiControl coi_load(const int* cntvect) {
  CoiControl c;
  std::memcpy(static_cast<void*>(&c), cntvect, sizeof c);
  return c;
}

inline void coi_store(int* cntvect, const CoiControl& c) {
  std::memcpy(cntvect, static_cast<const void*>(&c), sizeof c);
}
