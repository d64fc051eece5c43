// The solver run: passes the options and the start point, chooses the
// library's optimizer, runs it with the progress callback installed, turns
// library errors, limits and interrupts into the engine's messages and
// solver status, and reads values, reduced costs, slacks and dual prices
// back into the engine's variables and generated rows. The rows that fixed
// variables never reach the library; their dual prices follow from the
// rows' derivatives at the solution.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model_class.h"  // the library frame's class names (solve/model_class.h)

#include "solve/apicall.h"
#include "solve/apiset.h"
#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/errtable.h"
#include "shell/fmtfield.h"
#include "generate/genlayout.h"
#include "shell/interrupt.h"
#include "generate/libmodel.h"
#include "solve/passparm.h"
#include "solve/solvedrv.h"
#include "shell/telvfd10.h"
#include "solve/tlvprogress.h"

namespace telvar {

void STATUPD(TlvContext &t, int32_t code, int32_t value) {
  const TlvHostServices &h = hostServices();
  if (h.STATUPD != nullptr) h.STATUPD(&t.HostHandle, &code, &value);
}

void libraryError(TlvContext &t, int32_t code, const char *routine) {
  t.errNum1 = code;
  setTextArg(t.messageText, routine);
  ERRMSH(t, kMsgLibraryError);
}

void FILLOUTD(double *values, int32_t count, double value) {
  for (int32_t k = 0; k < count; ++k) values[k] = value;
}

bool ISITLINEAR(TlvContext &t, int32_t &failed) {
  int32_t vars = 0, cons = 0, nz = 0, qc = 0, nl = 0, nlObj = 0, vn = 0, cn = 0;
  const int32_t code = APIGETDIMENSIONS(t.libModel, &vars, &cons, &nz, &qc, &nl, &nlObj, &vn, &cn);
  if (code != 0) {
    failed = 1;
    t.errNum1 = code;
    return false;
  }
  failed = 0;
  return qc == 0 && nl == 0 && nlObj == 0;
}

void SOLVEQUIET(TlvContext &t) {
  const int32_t reduce = t.opt.REDUCE, terseo = t.opt.TERSEO, mregen = t.opt.MREGEN,
                solvel = t.opt.SOLVEL;
  t.opt.REDUCE = 0;
  t.opt.TERSEO = 3;
  t.opt.MREGEN = 0;
  t.opt.SOLVEL = 1;
  const bool quiet = t.quietSolve;
  t.quietSolve = true;
  SOLVEIT(t);
  t.quietSolve = quiet;
  t.opt.REDUCE = reduce;
  t.opt.TERSEO = terseo;
  t.opt.MREGEN = mregen;
  t.opt.SOLVEL = solvel;
}

namespace {

// The solve's two read-back arrays, what its phases learn along the way,
// and its clean-up, shared by every exit.
struct SolveRun {
  TlvContext &t;
  std::vector<double> first, second;
  std::vector<double> shown;  // the library columns' values as stored
  bool textChecked = false;  // steps after the model-size read ran
  // The library model's dimensions, read before the solve and again after.
  int32_t nVars = 0, nCons = 0, nz = 0, qc = 0, nl = 0, nlObj = 0, vn = 0, cn = 0;
  bool hasObjective = false;
  int32_t d = 0;  // the objective row's kind: 2 MAX, -2 MIN
  int32_t h = 0;  // its sense, d / 2
  bool integer = false;
  bool nonlinear = false;
  int32_t code = 0;   // the optimizer's result code
  int32_t state = 0;  // the interruption state after it

  explicit SolveRun(TlvContext &context) : t(context) {}

  // The exit of every path after the sizes were read, then the final
  // release, which a model without text reaches directly.
  void finish() {
    if (textChecked) {
      SHUTFI(t);
      STATUPD(t, 0, 1);
      SETPANE0LOCK(0, 0);
      QVBREMV();
      STSMEM(0, 0);
    }
    first.clear();
    second.clear();
    t.progress.flag = 0;
    APISETCALLBACK(t.libModel, nullptr, nullptr);
  }
};

void linePrint(TlvContext &t, const std::string &line) {
  LPRINT(t, t.currentOutput, line);
  if (t.screenOutput != t.currentOutput) LPRINT(t, t.screenOutput, line);
}

// The generated rows' solution arrays sized for every row the model keeps.
bool sizeRowArrays(TlvContext &t) {
  int32_t status = 0;
  int32_t n = std::max({t.fixedVarCount + t.genRowCount + 1, genRowTotal(t) + 1, 2});
  for (int32_t *h : {&t.rowSlack, &t.rowDual}) {
    int32_t count = n;
    const int32_t old = *h > 0 ? RealBlock(t.work, t.blocks, *h).size() : 0;
    setblk(kTypeReal, count, t.work, t.blocks, *h, status);
    if (status != 0) return false;
    RealBlock b(t.work, t.blocks, *h);
    for (int32_t k = old + 1; k <= b.size(); ++k) b.put(k, 0.0);
  }
  return true;
}

bool sizeVarArrays(TlvContext &t) {
  int32_t status = 0;
  int32_t count = std::max(totalVarCount(t), 1);
  setblk(kTypeReal, count, t.work, t.blocks, t.varReducedCost, status);
  return status == 0;
}

void outOfMemory(TlvContext &t) {
  ERRMSH(t, kMsgOutOfMemory);
  t.solverStatus = kStatusUnknown;
  RLSMOD(t);
}

// The fixing rows' dual prices from the rows' derivatives at the solution.
// A phase stops early when a derivative failed or the request was
// interrupted (the exit then follows).
enum class DualSteps { kDone, kFailed, kInterrupted };

// The slope of a row in one variable at the solution, for the price steps.
DualSteps rowSlope(TlvContext &t, int32_t row, int32_t var, double &g) {
  STATUPD(t, 1024, 0);
  if (INTERRUPTCHECK_UI(t) != kInterruptNone) return DualSteps::kInterrupted;
  int32_t status = 0;
  CMPRTL(t, row, var, g, status);
  return status == 0 ? DualSteps::kDone : DualSteps::kFailed;
}

// Duals step 1: every explicit row passes its dual price to the rows that
// fix the variables it references.
DualSteps dualsFromExplicitRows(TlvContext &t, RealBlock &dual) {
  const int32_t explicitRows = explicitRowCount(t);
  QVBPOST(t, " Computing duals, step 1 ...", explicitRows);
  for (int32_t p = t.fixedVarCount + 1; p <= genRowTotal(t); ++p) {
    const int32_t r = rowAtPosition(t, p);
    for (int32_t v : rowVariables(t, r)) {
      if (positionOfVar(t, v) > t.fixedVarCount) continue;
      double g = 0.0;
      const DualSteps s = rowSlope(t, r, v, g);
      if (s != DualSteps::kDone) return s;
      const int32_t f = fixingRowOf(t, v);
      dual.put(f, dual.get(f) - g * dual.get(r));
    }
  }
  return DualSteps::kDone;
}

// Duals step 2: from the last fixed variable back, each fixing row's price
// is scaled by its own slope and passed on to the rows that fix the other
// variables it uses. The term -g2 * dual[f] holds for both senses: the chain
// B = 2*A; A = 3 under MAX = B + X gives A's row the price 2.
DualSteps dualsBackThroughFixingRows(TlvContext &t, RealBlock &dual) {
  QVBPOST(t, " Computing duals, step 2 ...", t.fixedVarCount);
  for (int32_t p = t.fixedVarCount; p >= 1; --p) {
    const int32_t v = varAtPosition(t, p);
    const int32_t f = rowAtPosition(t, p);
    double g = 0.0;
    DualSteps s = rowSlope(t, f, v, g);
    if (s != DualSteps::kDone) return s;
    dual.put(f, g != 0.0 ? dual.get(f) / g : t.infinity);
    hostServices().WINDOZ();
    for (int32_t w : rowVariables(t, f)) {
      if (w == v || positionOfVar(t, w) > t.fixedVarCount) continue;
      double g2 = 0.0;
      s = rowSlope(t, f, w, g2);
      if (s != DualSteps::kDone) return s;
      const int32_t f2 = fixingRowOf(t, w);
      dual.put(f2, dual.get(f2) - g2 * dual.get(f));
    }
  }
  return DualSteps::kDone;
}

DualSteps fixingRowDuals(TlvContext &t, int32_t h) {
  RealBlock dual(t.work, t.blocks, t.rowDual);
  const int32_t objective = objectiveRowOf(t);
  dual.put(objective, (t.solverStatus == kStatusInfeasible ||
                       t.solverStatus == kStatusLocallyInfeasible)
                          ? 0.0
                          : double(-h));
  if (const DualSteps s = dualsFromExplicitRows(t, dual); s != DualSteps::kDone) return s;
  return dualsBackThroughFixingRows(t, dual);
}

// Reads the library's iteration figures into the progress record when the
// progress callback never reported them.
void readIterations(TlvContext &t, bool integer) {
  if (t.progress.iterations > 0) return;
  int32_t total = 0, value = 0;
  if (integer) {
    if (APIGETINFO(t.libModel, QV_IINFO_MIP_SIM_ITER, &value) == 0) total += value;
    if (APIGETINFO(t.libModel, QV_IINFO_MIP_BRANCHCOUNT, &value) == 0 && t.progress.branches < 0)
      t.progress.branches = value;
  } else {
    for (int32_t id : {QV_IINFO_SIM_ITER, QV_IINFO_BAR_ITER, QV_IINFO_NLP_ITER})
      if (APIGETINFO(t.libModel, id, &value) == 0) total += value;
  }
  t.progress.iterations = total;
}

// ---- the phases of SOLVEIT ----
// Each phase that can end the solve returns false after it printed its
// message; SOLVEIT then takes the common exit.

// An empty generated model is feasible as it stands.
void solveEmptyModel(SolveRun &run) {
  TlvContext &t = run.t;
  run.textChecked = true;
  t.solverStatus = kStatusFeasible;
  t.progress.iterations = 0;
  linePrint(t, "  Feasible solution found.");
  linePrint(t, "  Total solver iterations:            " + fmtInt(0, 18));
  t.primalAvailable = t.dualAvailable = -1;
  SAVMOD(t, t.solveTextBlock, t.solveTextLength);
  CLRSTS(1);
  UPDATEFINALSOLUTIONSTATUS(t);
}

// The library model's dimensions into the run.
bool readDimensions(SolveRun &run) {
  const int32_t code = APIGETDIMENSIONS(run.t.libModel, &run.nVars, &run.nCons, &run.nz, &run.qc,
                                        &run.nl, &run.nlObj, &run.vn, &run.cn);
  if (code != 0) {
    libraryError(run.t, code, "QVgetDimensions");
    return false;
  }
  return true;
}

// Start of a solve of a model with text: status and interruption checks,
// the model text kept as solved, the objective's sense, and the values the
// model leaves to be asked for at this point.
bool startSolve(SolveRun &run) {
  TlvContext &t = run.t;
  if (textLength(t) <= 0) return false;
  run.textChecked = true;
  CLRSTAT(0);
  STATUPD(t, 0, 0);
  if (const int32_t s = INTERRUPTCHECK_UI(t); s != kInterruptNone) {
    ERRMSH(t, interruptMessage(s));
    return false;
  }
  SAVMOD(t, t.solveTextBlock, t.solveTextLength);
  SETPANE0LOCK(0, 0);
  run.hasObjective = objectiveRowOf(t) != 0;
  run.d = run.hasObjective ? rowKindOf(t, objectiveRowOf(t)) : 0;
  run.h = run.d / 2;
  if (t.model.askInitCount > 0) {
    int32_t status = 0;
    GETRTI(t, 2, status);
    if (status != 0) {
      ERRMSH(t, kMsgUserInterrupt);
      return false;
    }
  }
  return true;
}

// The options and APISET parameters to the library, the model files of a
// trace, and the progress callback of the solve.
bool passSettings(SolveRun &run) {
  TlvContext &t = run.t;
  PASSPARAMSTOAPI(t);
  PASSAPISETPARAMS(t);
  if (t.traceLevel > 0) {
    APIWRITEMPSFILE(t.libModel, "telvar.mps", 1);
    APIWRITEQUORVFILE(t.libModel, "telvar.qvt");
    APIWRITEMPIFILE(t.libModel, "telvar.mpi");
  }
  const int32_t code = APISETCALLBACK(t.libModel, TELVCALLBACKSOLVE, &t);
  if (code != 0) {
    libraryError(t, code, "QVsetCallback");
    return false;
  }
  return true;
}

// The optimizer kind that the engine keeps for the class a model is solved
// as and hands the host in its progress block: 1 global, 2 nonlinear,
// 3 integer, 4 linear (the analysis is 5).
int32_t solverKindOf(ModelClass solvedAs) {
  switch (solvedAs) {
    case ModelClass::kGlobal: return 1;
    case ModelClass::kNlp: return 2;
    case ModelClass::kMip: return 3;
    default: return 4;
  }
}

// The optimizer for the class the model is solved as, run with its result
// code and the interruption state after it kept in the run.
void runOptimizer(SolveRun &run) {
  TlvContext &t = run.t;
  run.integer = t.genIntegerCount > 0;
  run.nonlinear = t.genNonlinearVars > 0;
  ModelClass solvedAs = run.integer ? ModelClass::kMip : ModelClass::kLp;
  if (run.nonlinear) {
    if (t.opt.GLOBAL >= 1) solvedAs = ModelClass::kGlobal;
    else if (t.opt.MULTIS >= 2) solvedAs = run.integer ? ModelClass::kMip : ModelClass::kNlp;
    else if (run.nVars < 6 && !run.integer && t.genQuadNonzeros == 0 && t.opt.MULTIS == 0)
      solvedAs = ModelClass::kNlp;
  }
  t.solverKind = solverKindOf(solvedAs);
  QVBPOST(t, " Solving model ...", 1);
  int32_t libStatus = 0;
  int32_t code = 0;
  if (!run.integer) {
    if (!run.nonlinear) code = APIOPTIMIZE(t.libModel, t.opt.SOLVEL, &libStatus);
    else if (solvedAs == ModelClass::kGlobal) code = APISOLVEGOP(t.libModel, &libStatus);
    else code = APIOPTIMIZE(t.libModel, 0, &libStatus);
  } else {
    code = solvedAs == ModelClass::kGlobal ? APISOLVEGOP(t.libModel, &libStatus)
                                           : APISOLVEMIP(t.libModel, &libStatus);
  }
  readIterations(t, run.integer);
  UPDATEFINALSOLUTIONSTATUS(t);
  int32_t state = INTERRUPTCHECK_SOLVER(t, code);
  state = INTERRUPTCHECK_UI(t);
  run.code = code;
  run.state = state;
}

// The outcome of a continuous solve: errors, an infeasible-or-unbounded
// answer settled by a quiet re-solve, the objective and the model status.
bool continuousOutcome(SolveRun &run) {
  TlvContext &t = run.t;
  int32_t code = run.code;
  if (code != 0 && run.state == kInterruptNone) {
    if (code == kLibNotConvex) {
      ERRMSH(t, kMsgNotConvex);
      t.solverStatus = kStatusUnknown;
      RLSMOD(t);
    } else {
      libraryError(t, code,
                   t.solverKind == solverKindOf(ModelClass::kGlobal) ? "QVsolveGOP" : "QVoptimize");
    }
    return false;
  }
  if (code != 0) ERRMSH(t, interruptMessage(run.state));
  int32_t status = 0;
  int32_t c = APIGETSOLUTIONSTATUS(t.libModel, &status);
  if (c == 0 && status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED && !t.quietSolve) {
    SOLVEQUIET(t);
    SETMODELSTATUS(t);
    c = APIGETSOLUTIONSTATUS(t.libModel, &status);
    if (c != 0 || status == QV_STATUS_UNLOADED) {
      ERRMSH(t, kMsgInternalSolverError);
      return false;
    }
  }
  code = APIGETINFO(t.libModel, QV_DINFO_POBJ, &t.objectiveValue);
  if (code != 0) {
    libraryError(t, code, "QVgetInfoI");
    return false;
  }
  code = APIGETINFO(t.libModel, QV_IINFO_MODEL_STATUS, &status);
  if (code != 0) {
    libraryError(t, code, "QVgetInfo");
    return false;
  }
  if (status == QV_STATUS_SOLVER_ERROR) {
    int32_t row = 0;
    if (APIGETERRORROWINDEX(t.libModel, &row) != 0 || row < -1) {
      ERRMSH(t, kMsgInternalSolverError);
    } else {
      t.errNum1 = row + 1;
      t.errNum3 = 0;
      ERRMSH(t, kMsgUndefinedArithmetic);
    }
    t.solverStatus = kStatusSolverError;
    return false;
  }
  return true;
}

// The outcome of an integer solve: errors, interruptions and the objective
// of the best solution found.
bool integerOutcome(SolveRun &run) {
  TlvContext &t = run.t;
  const int32_t c = APISETCALLBACK(t.libModel, nullptr, nullptr);
  if (c != 0) {
    libraryError(t, c, "QVsetCallback");
    return false;
  }
  if (run.code != 0) {
    if (run.state == kInterruptNone) {
      libraryError(t, run.code, "QVsolveMIP");
      return false;
    }
    ERRMSH(t, interruptMessage(run.state));
  }
  int32_t mipStatus = 0;
  double bound = 0.0;
  const int32_t code =
      APIGETCURRENTMIPSOLUTIONINFO(t.libModel, &mipStatus, &t.objectiveValue, &bound, nullptr);
  if (code != 0) {
    libraryError(t, code, "QVgetCurrentMipSolutionInfo");
    return false;
  }
  int32_t status = 0;
  if (run.state == kInterruptNone && APIGETINFO(t.libModel, QV_IINFO_MIP_STATUS, &status) == 0 &&
      status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED) {
    t.settledMipStatus = SETTLEMIPSTATUS(t);
    SETMODELSTATUS(t);
  }
  return true;
}

// Read-back of the variables: values and reduced costs (signed for the
// objective's sense) into the engine's variables, in the analyzer's order
// after the fixed variables.
bool readVariableValues(SolveRun &run) {
  TlvContext &t = run.t;
  UPDATEFINALSOLUTIONSTATUS(t);
  if (!readDimensions(run)) return false;
  const int32_t nVars = run.nVars;
  run.first.assign(static_cast<std::size_t>(std::max(nVars, 1)), 0.0);
  run.second.assign(static_cast<std::size_t>(std::max(nVars, 1)), 0.0);
  const int32_t code = APISETCALLBACK(t.libModel, TELVCALLBACKSIMPLE, &t);
  if (code != 0) {
    libraryError(t, code, "QVsetCallback");
    return false;
  }
  if (run.integer) {
    if (APIGETMIPSOLUTION(t.libModel, &t.objectiveValue, run.first.data()) == 0) t.primalAvailable = -1;
    else t.objectiveValue = 0.0;
    if (t.primalAvailable && t.opt.DUALCO >= 1) {
      APISETCALLBACK(t.libModel, nullptr, nullptr);
      SETPANE0LOCK(0, 0);
      if (APIGETMIPREDUCEDCOSTS(t.libModel, run.second.data()) == 0) t.dualAvailable = -1;
    }
  } else {
    if (APIGETPRIMALSOLUTION(t.libModel, run.first.data()) == 0) t.primalAvailable = -1;
    if (t.opt.DUALCO >= 1 && APIGETREDUCEDCOSTS(t.libModel, run.second.data()) == 0)
      t.dualAvailable = -1;
  }
  if (!t.primalAvailable) FILLOUTD(run.first.data(), nVars, 0.0);
  if (!t.dualAvailable) FILLOUTD(run.second.data(), nVars, 0.0);
  run.shown = run.first;
  if (!sizeVarArrays(t)) {
    outOfMemory(t);
    return false;
  }
  RealBlock value(t.work, t.blocks, t.model.varValue);
  RealBlock reduced(t.work, t.blocks, t.varReducedCost);
  for (int32_t j = 1; j <= t.explicitVarCount && j <= nVars; ++j) {
    const int32_t v = varAtPosition(t, t.fixedVarCount + j);
    if (v < 1 || v > value.size()) continue;
    value.put(v, run.first[static_cast<std::size_t>(j - 1)]);
    const double rc = run.second[static_cast<std::size_t>(j - 1)];
    if (v <= reduced.size()) reduced.put(v, run.h == 1 ? -rc : rc);
  }
  return true;
}

// Where the solver left no point, the report shows the values as they were
// stored (0 where none came back): the rows' slacks are those of that point.
bool slacksAtShownPoint(SolveRun &run) {
  int32_t errors = 0;
  const bool computed =
      !run.shown.empty() &&
      APICALSLACKS(run.t.libModel, run.shown.data(), run.first.data(), &errors) == 0 &&
      errors == 0;
  run.t.slackAtShownPoint = computed ? -1 : 0;
  return computed;
}

// Read-back of the rows: slacks and dual prices (signed for the objective's
// sense) into the generated rows; the objective row holds the objective
// value, and the fixing rows, which never reached the library, hold 0 until
// their prices are computed.
bool readRowValues(SolveRun &run) {
  TlvContext &t = run.t;
  const std::size_t rows =
      static_cast<std::size_t>(std::max({run.nCons + 1, genRowTotal(t) + 1, t.genRowCount + 1}));
  run.first.assign(rows, 0.0);
  run.second.assign(rows, 0.0);
  if (!run.integer) {
    if (APIGETSLACKS(t.libModel, run.first.data()) != 0) t.primalAvailable = 0;
    if (t.opt.DUALCO >= 1) {
      if (APIGETDUALSOLUTION(t.libModel, run.second.data()) != 0) t.dualAvailable = 0;
    } else {
      t.dualAvailable = 0;
    }
  } else {
    if (APIGETMIPSLACKS(t.libModel, run.first.data()) != 0) t.primalAvailable = 0;
    if (t.dualAvailable && t.opt.DUALCO >= 1) {
      SETPANE0LOCK(0, 0);
      if (APIGETDUALMIPSOLUTION(t.libModel, run.second.data()) != 0) t.dualAvailable = 0;
    } else {
      t.dualAvailable = 0;
    }
  }
  if (!t.dualAvailable) FILLOUTD(run.second.data(), static_cast<int32_t>(rows), 0.0);
  if (!t.primalAvailable && !slacksAtShownPoint(run))
    FILLOUTD(run.first.data(), static_cast<int32_t>(rows), -1.0);
  if (!sizeRowArrays(t)) {
    outOfMemory(t);
    return false;
  }
  {
    RealBlock slack(t.work, t.blocks, t.rowSlack);
    RealBlock dual(t.work, t.blocks, t.rowDual);
    if (run.hasObjective) {
      slack.put(objectiveRowOf(t), t.objectiveValue);
      dual.put(objectiveRowOf(t), 0.0);
    }
    const int32_t constraints = explicitRowCount(t) - (run.hasObjective ? 1 : 0);
    for (int32_t i = 1; i <= constraints && i <= run.nCons; ++i) {
      const int32_t r = rowAtPosition(t, t.fixedVarCount + i + (run.hasObjective ? 1 : 0));
      if (r < 1 || r > slack.size()) continue;
      slack.put(r, run.first[static_cast<std::size_t>(i - 1)]);
      const double y = run.second[static_cast<std::size_t>(i - 1)];
      dual.put(r, run.d == -2 ? -y : y);
    }
    // A fixing row holds exactly at the fixed values: no slack, and its
    // price comes from the derivative steps of priceFixingRows.
    for (int32_t p = 1; p <= t.fixedVarCount; ++p) {
      const int32_t f = rowAtPosition(t, p);
      if (f >= 1 && f <= dual.size()) {
        dual.put(f, 0.0);
        slack.put(f, 0.0);
      }
    }
  }
  run.first.clear();
  run.second.clear();
  return true;
}

// The fixing rows' prices (when the options ask for duals), then the
// objective row's price of 1 in the objective's sense.
bool priceFixingRows(SolveRun &run) {
  TlvContext &t = run.t;
  if (t.opt.DUALCO != 0 && t.opt.DUALCO != 3 && run.hasObjective && t.fixedVarCount > 0) {
    const DualSteps s = fixingRowDuals(t, run.h);
    if (s == DualSteps::kInterrupted) {
      t.dualAvailable = 0;
      ERRMSH(t, interruptMessage(t.interruptFlag));
      return false;
    }
    if (s == DualSteps::kFailed) t.dualAvailable = 0;
  }
  QVBREMV();
  if (run.hasObjective) layout::putReal(t, t.rowDual, objectiveRowOf(t), run.h < 0 ? -1.0 : 1.0);
  return true;
}

// The sensitivity ranges of a continuous model solved to a usable point,
// when DUALCO is 2.
bool readRanges(SolveRun &run) {
  TlvContext &t = run.t;
  if (!run.integer && t.opt.DUALCO == 2 &&
      (t.solverStatus == kStatusLocalOptimum || t.solverStatus == kStatusOptimal ||
       t.solverStatus == kStatusFeasible)) {
    int32_t r = kRangesLoaded;
    LOADRANGES(t.work, t, r);
    if (r == kRangesNoMemory || r == kRangesLibraryError) {
      // LOADRANGES left the code and the routine's name for the library's
      // error message.
      ERRMSH(t, r == kRangesNoMemory ? kMsgOutOfMemory : kMsgLibraryError);
      t.solverStatus = kStatusUnknown;
      if (r == kRangesNoMemory) RLSMOD(t);
      return false;
    }
  }
  return true;
}

// What the model became in the library, unless the output is terse: a
// quadratic model, and the rows, variables and integers that linearization
// added.
void reportModelForm(SolveRun &run) {
  TlvContext &t = run.t;
  if (t.opt.TERSEO != 0) return;
  if (t.genQuadNonzeros > 0) {
    LPRINT(t, t.currentOutput, " Model is quadratic.");
    BLANKL(t, t.currentOutput, 1);
  }
  if (t.opt.LNRISE != 1) {
    int32_t cons = 0, vars = 0, ints = 0;
    GETLINEARIZATIONCOUNTS(t, cons, vars, ints);
    if (cons + vars + ints > 0) {
      LPRINT(t, t.currentOutput, " Linearization components added:");
      if (cons > 0) LPRINT(t, t.currentOutput, "     Constraints: " + std::to_string(cons));
      if (vars > 0) LPRINT(t, t.currentOutput, "     Variables:   " + std::to_string(vars));
      if (ints > 0) LPRINT(t, t.currentOutput, "     Integers:    " + std::to_string(ints));
      BLANKL(t, t.currentOutput, 1);
    }
  }
}

// The model status and iteration count; the model text stays marked as
// solved only when the solve found an optimum (or a feasible point of a
// model without objective).
void keepSolvedText(SolveRun &run) {
  TlvContext &t = run.t;
  SETMODELSTATUS(t);
  t.iterationCount = t.progress.iterations;
  if (t.solverStatus == kStatusOptimal || t.solverStatus == kStatusLocalOptimum ||
      (t.solverStatus == kStatusFeasible && !run.hasObjective)) {
    SAVMOD(t, t.solveTextBlock, t.solveTextLength);
  } else {
    rlsblk(t.blocks, t.solveTextBlock);
    t.solveTextLength = 0;
  }
}

}  // namespace

void SOLVEIT(TlvContext &t) {
  SolveRun run(t);
  RESETSOLVERSTATUS(t);
  if (generatedModelEmpty(t)) {
    solveEmptyModel(run);
    run.finish();
    return;
  }
  t.solverStatus = kStatusUnknown;
  t.primalAvailable = t.dualAvailable = t.slackAtShownPoint = 0;
  if (!readDimensions(run) || !startSolve(run) || !passSettings(run)) {
    run.finish();
    return;
  }
  runOptimizer(run);
  if (!(run.integer ? integerOutcome(run) : continuousOutcome(run)) || !readVariableValues(run) ||
      !readRowValues(run) || !priceFixingRows(run) || !readRanges(run)) {
    run.finish();
    return;
  }
  t.progress.flag = 1;
  reportModelForm(run);
  keepSolvedText(run);
  run.finish();
}

}  // namespace telvar
