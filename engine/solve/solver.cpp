// The solve driver behind GO, GEN, SMPS, STATS, PICTURE, SMPI, the
// generation step of DEBUG and the CALC section's @SOLVE, @GEN, @PIC and
// @SMPI: it brings the compiled and generated model up to date, solves it
// or hands it to a display or file writer, runs the output operations,
// prints the summary and the solution report, and puts the options and the
// stored library parameters back as they were before the request.
#include <cmath>
#include <cstring>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "generate/generate.h"
#include "generate/genlayout.h"
#include "shell/interrupt.h"
#include "generate/scalarlist.h"
#include "solve/picture.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

constexpr int32_t kModeGo = 0, kModeGen = 1, kModeSmps = 3, kModeStats = 4, kModeDebug = 5,
                  kModePicture = 6, kModeSmpi = 7, kModeCalcSolve = 8, kModeCalcGen = 9,
                  kModeCalcPic = 10, kModeCalcSmpi = 11;
// The file kinds of DOSMP.
constexpr int32_t kFileMps = 1, kFileMpi = 2;

// The options that change what generation produces, in their slot order.
constexpr int32_t kCriticalOptions[11] = {32, 35, 71, 73, 74, 75, 87, 70, 72, 96, 100};
constexpr bool kCriticalIsReal[11] = {false, false, false, false, true, true,
                                      false, false, false, false, false};

// Half of the memory manager's largest block: the iteration log's first
// line prints at once, under a heading.
constexpr int32_t kLogReset = 1073741820;

void trace(TlvContext &t, const char *text) {
  LPRINT(t, t.currentOutput, std::string(" ") + text);
  PRINTB();
}

bool emptyGeneratedModel(const TlvContext &t) { return generatedModelEmpty(t); }

void solveAndReport(TlvContext &t) {
  SOLVEIT(t);
  RESULTSUMMARY(t);
  RUNOUTOPS(t);
  if (t.opt.TERSEO == 0 && t.solverStatus != kStatusSolverError &&
      t.solverStatus != kStatusUnknown && t.solverStatus != kStatusInfeasibleOrUnbounded)
    OUTSOL(t, 1, "", 0, "", 0, 1);
}

// Every variable of the compiled model loses its integer mark; the row
// executor sets the marks again for the rows it generates.
void clearIntegerMarks(TlvContext &t) {
  if (t.model.varIntegerBlock <= 0) return;
  IntBlock marks(t.work, t.blocks, t.model.varIntegerBlock);
  for (int32_t v = 1; v <= marks.size(); ++v) marks.put(v, 0);
}

// GO, GEN, SMPS and SMPI on a text that lost a line refused as too long:
// what is left is not the model that was entered, and it is neither solved
// nor written until a new model is entered. Message 3 says why.
bool damagedTextRefused(TlvContext &t, int32_t mode) {
  if (!t.modelTextDamaged) return false;
  if (mode != kModeGo && mode != kModeGen && mode != kModeSmps && mode != kModeSmpi) return false;
  ERRMSH(t, 3);
  t.lineLength = 0;
  t.readPos = 1;
  return true;
}

}  // namespace

void SAVMOD(TlvContext &t, int32_t &copyBlock, int32_t &copyLength) {
  const int32_t length = t.lineIndexBlock > 0 ? textLength(t) : 0;
  int32_t status = 0;
  if (length > 0) {
    int32_t count = length;
    setblk(kTypeChar, count, t.work, t.blocks, copyBlock, status);
    if (status == 0) {
      std::memcpy(CharBlock(t.work, t.blocks, copyBlock).data(),
                  CharBlock(t.work, t.blocks, t.textBlock).data(), static_cast<std::size_t>(length));
      copyLength = length;
      return;
    }
  }
  copyLength = 0;
  rlsblk(t.blocks, copyBlock);
}

void SAVEPARAMS(TlvContext &t, int32_t &intBlock, int32_t &realBlock) {
  intBlock = realBlock = 0;
  int32_t status = 0, n = kOptionCount;
  setblk(kTypeInt, n, t.work, t.blocks, intBlock, status);
  if (status == 0) {
    n = kOptionCount;
    setblk(kTypeReal, n, t.work, t.blocks, realBlock, status);
  }
  if (status != 0) {
    rlsblk(t.blocks, intBlock);
    rlsblk(t.blocks, realBlock);
    return;
  }
  LOADPVECTOR(t);
  IntBlock ints(t.work, t.blocks, intBlock);
  RealBlock reals(t.work, t.blocks, realBlock);
  for (int32_t k = 1; k <= kOptionCount; ++k) {
    ints.put(k, t.optInt[k]);
    reals.put(k, t.optReal[k]);
  }
}

void RESTPARAMS(TlvContext &t, int32_t &intBlock, int32_t &realBlock) {
  if (intBlock > 0 && realBlock > 0) {
    IntBlock ints(t.work, t.blocks, intBlock);
    RealBlock reals(t.work, t.blocks, realBlock);
    for (int32_t k = 1; k <= kOptionCount; ++k) {
      t.optInt[k] = ints.get(k);
      t.optReal[k] = reals.get(k);
    }
    LOADPSCALAR(t);
  }
  rlsblk(t.blocks, intBlock);
  rlsblk(t.blocks, realBlock);
}

bool CRITICALGENOPTSCHANGED(TlvContext &t) {
  if (t.apisetChanged) return true;
  LOADPVECTOR(t);
  for (int32_t k = 0; k < 11; ++k) {
    const int32_t option = kCriticalOptions[k];
    if (kCriticalIsReal[k]) {
      const double now = t.optReal[option];
      if (std::isnan(now) || now != t.criticalRealValues[k]) return true;
    } else if (t.optInt[option] != t.criticalIntValues[k]) {
      return true;
    }
  }
  return false;
}

void SAVECRITICALGENOPTS(TlvContext &t) {
  LOADPVECTOR(t);
  for (int32_t k = 0; k < 11; ++k) {
    const int32_t option = kCriticalOptions[k];
    if (kCriticalIsReal[k]) t.criticalRealValues[k] = t.optReal[option];
    else t.criticalIntValues[k] = t.optInt[option];
  }
}

int32_t GENMOD(TlvContext &t, int32_t submodelCount, const int32_t *submodelList) {
  if (MODELISEMPTY(t, true) != 0) return -1;
  if (t.opt.GLOBAL == 1 && t.opt.LNRISE > 1) ERRMSH(t, 206);
  const bool outsideData = t.model.dbSourceLen > 0 || t.outsideRefCount > 0;
  if (t.opt.MREGEN <= 1 && t.genTextBlock > 0 && !CRITICALGENOPTSCHANGED(t) && t.opt.LOWMEM <= 0 &&
      COMPARE(t, t.genTextBlock, t.genTextLength) && !(t.opt.MREGEN == 1 && outsideData)) {
    if (t.traceLevel > 1) trace(t, "MODELS COMPARE ... SKIPPING MODEL GENERATION...");
    return -1;
  }
  if (t.traceLevel > 1) trace(t, "BEGIN MODEL GENERATION...");
  clearIntegerMarks(t);
  rlsblk(t.blocks, t.genTextBlock);
  t.genTextLength = 0;
  SAVECRITICALGENOPTS(t);
  if (!COMPILE(t)) return 0;
  if (t.calcSolveCount <= 0) {
    SLIDEVARS(t);
    if (GENERATE(t.work, t, submodelCount, submodelList) == 0) return 0;
    SAVMOD(t, t.genTextBlock, t.genTextLength);
  }
  return -1;
}

int32_t SOLVER(TlvContext &t, int32_t mode, int32_t submodelCount, const int32_t *submodelList,
               const char *fileText, int32_t) {
  ++t.solverDepth;
  if (t.solverDepth == 1) {
    t.solveStartTime = GETIME();
    t.lastClock = t.solveStartTime;
    t.clockWrap = 0;
    t.interruptFlag = kInterruptNone;
    t.onceCount = 0;
  }
  int32_t savedInts = 0, savedReals = 0;
  SAVEPARAMS(t, savedInts, savedReals);
  if (mode == kModeSmpi || mode == kModeCalcSmpi) RLSMOD(t);
  int32_t apisetCount = t.apisetCount;
  int32_t apisetCopy = 0;
  if (t.apisetBlock > 0) {
    int32_t status = 0;
    cloneb(t.work, t.blocks, t.apisetBlock, apisetCopy, status);
    if (status != 0) {
      apisetCount = 0;
      apisetCopy = 0;
    }
  }
  t.logTime = -kLogReset;
  t.logLines = kLogReset;
  t.logForce = 0;
  int32_t result = 0;
  if (MODELISEMPTY(t, true) == 0 && !damagedTextRefused(t, mode)) {
    CLRSTS(0);
    STATUPD(t, 0, 0);
    UPDATESOLVEBUTTONS(1);
    if (t.traceLevel == 0 && (mode == kModeGen || mode == kModeSmps || mode == kModePicture ||
                              mode == kModeSmpi || mode == kModeCalcGen || mode == kModeCalcPic ||
                              mode == kModeCalcSmpi))
      t.opt.LNRISE = 1;
    // The rows declare integer variables again as they are generated. A
    // request that reuses the last generation keeps its marks: GENMOD clears
    // them only when it generates, else the solve would count the declared
    // integers as added by linearization.
    if (mode > kModeSmpi) clearIntegerMarks(t);
    bool done = false;
    if (mode <= kModeSmpi) {
      t.calcSolveCount = 0;
      if (mode == kModeSmpi) t.forceInstructionLoad = 1;
      result = GENMOD(t, 0, nullptr);
      t.forceInstructionLoad = 0;
      if (mode != kModeGen && t.opt.LOWMEM > 0) FREESCALARLISTS(t);
      if (result == 0) {
        if (mode == kModeGo) RUNOUTOPS(t);
        RLSMOD(t);
        int32_t error = 0;
        CINIT(t, error);
        RECOVR(t);
        done = true;
      } else if (t.calcSolveCount > 0) {
        if (t.model.outOpEndCount != t.calcSolveOutputMark) RUNOUTOPS(t);
        done = true;
      } else if (mode == kModeDebug) {
        done = true;
      }
    }
    if (!done) {
      t.lineLength = 0;
      t.readPos = 1;
      switch (mode) {
        case kModeGo: solveAndReport(t); break;
        case kModeCalcSolve:
          SLIDEVARS(t);
          if (GENERATE(t.work, t, submodelCount, submodelList) == 0) {
            result = 0;
            break;
          }
          result = -1;
          t.calcSolveOutputMark = t.model.outOpEndCount;
          SOLVEIT(t);
          ++t.calcSolveCount;
          RESULTSUMMARY(t);
          RUNOUTOPS(t);
          if (t.opt.TERSEO == 0 && t.solverStatus != kStatusSolverError &&
              t.solverStatus != kStatusUnknown && t.solverStatus != kStatusInfeasibleOrUnbounded)
            OUTSOL(t, 1, "", 0, "", 0, 1);
          break;
        case kModeCalcGen:
        case kModeCalcPic:
        case kModeCalcSmpi: {
          if (mode == kModeCalcSmpi) t.forceInstructionLoad = 1;
          SLIDEVARS(t);
          result = GENERATE(t.work, t, submodelCount, submodelList);
          t.forceInstructionLoad = 0;
          if (result == 0) break;
          t.calcSolveOutputMark = t.model.outOpEndCount;
          if (emptyGeneratedModel(t)) break;
          if (mode == kModeCalcPic) DOPIC(t);
          else if (mode == kModeCalcGen) DISPLAYGENERATEDMODEL(t);
          else DOSMP(t, fileText, kFileMpi);
          ++t.calcSolveCount;
          break;
        }
        case kModeGen:
          if (!emptyGeneratedModel(t)) DISPLAYGENERATEDMODEL(t);
          break;
        case kModeSmps:
          DOSMP(t, fileText, kFileMps);
          if (t.opt.LOWMEM > 0) FREESCALARLISTS(t);
          break;
        case kModeSmpi: DOSMP(t, fileText, kFileMpi); break;
        case kModeStats: DOSTATS(t); break;
        case kModePicture: DOPIC(t); break;
        default: break;
      }
      STSMEM(0, 0);
    }
  }
  STATUPD(t, 0, 1);
  UPDATESOLVEBUTTONS(-1);
  RESTPARAMS(t, savedInts, savedReals);
  t.apisetCount = apisetCount;
  rlsblk(t.blocks, t.apisetBlock);
  t.apisetBlock = apisetCopy;
  DISPLAYSTATUSBAR(0);
  --t.solverDepth;
  if (t.solverDepth == 0) t.onceCount = 0;
  return result;
}

}  // namespace telvar
