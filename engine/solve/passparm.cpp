// The engine's options as the library's parameters. The library knows only
// numbered parameters; the options are the users' words for the same
// settings, some of them with derived values (probing levels, cut levels,
// the time left of the request's limit).
#include "solve/passparm.h"

#include <new>
#include <vector>

#include "solve/apicall.h"
#include "shell/engine.h"
#include "shell/errtable.h"

namespace telvar {

namespace {
constexpr int32_t kHundredthsPerDay = 8640000;
constexpr int32_t kNoIterationLimit = 2147483640;

// One request's pass over the table: the setters and the failure flag.
struct Pass {
  TlvContext &t;
  const ParamSetters &s;
  bool failed = false;

  void envInt(int32_t number, int32_t value) {
    PARAMERROR(t, s.envInt(t.libEnv, number, value), failed, "QVsetEnvIntParameter");
  }
  void envDou(int32_t number, double value) {
    PARAMERROR(t, s.envDou(t.libEnv, number, value), failed, "QVsetEnvDouParameter");
  }
  void modelInt(int32_t number, int32_t value) {
    PARAMERROR(t, s.modelInt(t.libModel, number, value), failed, "QVsetModelIntParameter");
  }
  void modelDou(int32_t number, double value) {
    PARAMERROR(t, s.modelDou(t.libModel, number, value), failed, "QVsetModelDouParameter");
  }
  void bothInt(int32_t number, int32_t value) {
    envInt(number, value);
    modelInt(number, value);
  }
  void bothDou(int32_t number, double value) {
    envDou(number, value);
    modelDou(number, value);
  }
};

// DERCMP: automatic derivatives and the difference type.
void derivativeSettings(int32_t dercmp, int32_t &autoDeriv, int32_t &diffType) {
  switch (dercmp) {
    case 2: autoDeriv = 1; diffType = 0; break;
    case 3: autoDeriv = 0; diffType = 3; break;
    case 4: autoDeriv = 0; diffType = 1; break;
    default: autoDeriv = 2; diffType = 0; break;  // 0 and 1
  }
}

int32_t probingLevel(int32_t prblvl) {
  if (prblvl == 0) return 510;
  if (prblvl == 1) return 0;
  if (prblvl == 7) return 638;
  return prblvl * prblvl + 62;
}

int32_t rootCutLevel(const OptionFields &o) {
  return o.GUBCTS * 2 + o.FLWCTS * 4 + o.LFTCTS * 8 + o.PLOCTS * 16 + o.DISCTS * 32 +
         o.KNPCTS * 64 + o.LATCTS * 128 + o.GOMCTS * 256 + o.COFCTS * 512 + o.GCDCTS * 1024 +
         o.OBJCTS * 2048 + o.BASCTS * 4096;
}

int32_t localSearches(const TlvContext &t) {
  if (t.genNonlinearVars == 0) return 1;
  if (t.opt.MULTIS != 0) return t.opt.MULTIS;
  return t.genRowCount + t.genVarCount <= 12 ? 5 : 1;
}

int32_t reformulationLevel(int32_t glbref) {
  switch (glbref) {
    case 1: return 2;
    case 2: return 6;
    case 3: return 18;
    default: return 0;
  }
}

int32_t analysisLevel(int32_t option) { return option >= 1 && option <= 3 ? option : 0; }
}  // namespace

const ParamSetters &librarySetters() {
  static const ParamSetters setters{APIENVINTPARAM, APIENVDOUPARAM, APIMODELINTPARAM,
                                    APIMODELDOUPARAM};
  return setters;
}

void PARAMERROR(TlvContext &t, int32_t code, bool &failed, const char *routine) {
  if (failed || code <= 0) return;
  t.errNum1 = code;
  setTextArg(t.messageText, routine);
  ERRMSH(t, kMsgLibraryError);
  failed = true;
}

int32_t remainingSeconds(TlvContext &t, int32_t now) {
  if (t.opt.TIMLIM < 1) return -1;
  // The clock restarts at midnight; every restart seen adds a whole day.
  if (t.lastClock >= 0 && now < t.lastClock) t.clockWrap += kHundredthsPerDay;
  t.lastClock = now;
  const int64_t elapsed = int64_t(now) + t.clockWrap - t.solveStartTime;
  const int64_t left = int64_t(t.opt.TIMLIM) - elapsed / 100;
  return left < 1 ? 1 : static_cast<int32_t>(left);
}

void PASSPARAMSTOAPI(TlvContext &t) { passParamsToApi(t, librarySetters(), GETIME()); }

void passParamsToApi(TlvContext &t, const ParamSetters &setters, int32_t now) {
  const OptionFields &o = t.opt;
  Pass p{t, setters};
  p.bothInt(QV_IPARAM_NLP_PRELEVEL, 126);
  p.bothInt(QV_IPARAM_NLP_SOLVER, 9);
  p.bothInt(QV_IPARAM_SOLVER_IUSOL, 1);
  p.bothDou(QV_DPARAM_SOLVER_FEASTOL, o.FLFTOL);
  p.bothDou(QV_DPARAM_NLP_FEASTOL, o.FNFTOL);
  p.bothDou(QV_DPARAM_MIP_RELINTTOL, o.RELINT);
  p.bothDou(QV_DPARAM_NLP_REDGTOL, o.NOPTOL);
  int32_t autoDeriv = 2, diffType = 0;
  derivativeSettings(o.DERCMP, autoDeriv, diffType);
  p.bothInt(QV_IPARAM_NLP_AUTODERIV, autoDeriv);
  p.bothInt(QV_IPARAM_NLP_DERIV_DIFFTYPE, diffType);
  const int32_t iterations = o.ITRLIM == 0 ? kNoIterationLimit : o.ITRLIM;
  p.modelInt(QV_IPARAM_SPLEX_ITRLMT, iterations);
  p.modelInt(QV_IPARAM_MIP_ITRLIM, iterations);
  p.modelInt(QV_IPARAM_NLP_ITRLMT, iterations);
  const int32_t seconds = remainingSeconds(t, now);
  p.bothInt(QV_IPARAM_MIP_TIMLIM, seconds);
  p.modelInt(QV_IPARAM_SOLVER_TIMLMT, seconds);
  const int32_t cutDepth = o.CUTAPP == 0 || o.CUTAPP == 1 ? 0 : 8;
  const int32_t cutFrequency = o.CUTAPP == 0 ? 0 : o.CUTAPP == 1 ? 1 : 10;
  p.bothInt(QV_IPARAM_MIP_CUTDEPTH, cutDepth);
  p.bothInt(QV_IPARAM_MIP_CUTFREQ, cutFrequency);
  p.bothDou(QV_DPARAM_MIP_INTTOL, o.ABSINT);
  p.bothInt(QV_IPARAM_MIP_HEULEVEL, o.HEURIS);
  if (o.HURDLESET == 0) p.modelInt(QV_IPARAM_MIP_USECUTOFFOBJ, 0);
  else p.modelDou(QV_DPARAM_MIP_CUTOFFOBJ, o.HURDLE);
  p.bothDou(QV_DPARAM_MIP_ABSOPTTOL, o.IPTOLA);
  p.bothDou(QV_DPARAM_MIP_PEROPTTOL, o.IPTOLR);
  p.bothInt(QV_IPARAM_MIP_AOPTTIMLIM, o.TIM2RL);
  p.bothInt(QV_IPARAM_MIP_NODESELRULE, 4);
  p.bothInt(QV_IPARAM_NLP_USE_STEEPEDGE, o.NSTEEP);
  p.bothInt(QV_IPARAM_NLP_USE_CRASH, o.NCRASH);
  p.bothInt(QV_IPARAM_NLP_USE_SLP, o.NSLPDR);
  p.bothInt(QV_IPARAM_NLP_USE_SELCONEVAL, o.SELCON);
  p.bothInt(QV_IPARAM_MIP_PRELEVEL, probingLevel(o.PRBLVL));
  p.bothInt(QV_IPARAM_SPLEX_PREP, o.REDUCE == 0 ? 0 : 2);
  p.bothInt(QV_IPARAM_SPLEX_SCALE, o.SCALEM);
  p.bothInt(QV_IPARAM_SPLEX_PPRICING, 0);
  p.bothInt(QV_IPARAM_MIP_BRANCHDIR, o.BRANDR);
  p.bothInt(QV_IPARAM_MIP_BRANCH_PRIO, o.BRANPR == 0 ? 0 : 4);
  p.bothInt(QV_IPARAM_MIP_STRONGBRANCHLEVEL, o.STRONG);
  p.bothInt(QV_IPARAM_MIP_REOPT, o.REOPTB);
  p.bothInt(QV_IPARAM_MIP_TOPOPT, o.REOPTX);
  p.bothInt(QV_IPARAM_MIP_MAXCUTPASS_TOP, o.MAXCTP);
  p.bothDou(QV_DPARAM_MIP_ADDCUTPER, o.RCTLIM);
  const int32_t rootCuts = rootCutLevel(o);
  p.bothInt(QV_IPARAM_MIP_CUTLEVEL_TOP, rootCuts);
  p.bothInt(QV_IPARAM_MIP_CUTLEVEL_TREE, rootCuts - o.BASCTS * 4096);
  p.bothInt(QV_IPARAM_NLP_MAXLOCALSEARCH, localSearches(t));
  p.modelInt(QV_IPARAM_NLP_QUADCHK, o.USEQPR);
  p.modelInt(QV_IPARAM_NLP_LINEARZ, o.GLOBAL == 1 ? 1 : o.LNRISE);
  p.modelDou(QV_DPARAM_MIP_LBIGM, o.LNBIGM);
  p.modelDou(QV_DPARAM_MIP_DELTA, o.LNDLTA);
  p.modelInt(QV_IPARAM_MIP_MAXCUTPASS_TREE, o.MAXCTR);
  p.modelInt(QV_IPARAM_MIP_HEUMINTIMLIM, o.HUMNTM);
  p.bothDou(QV_DPARAM_GOP_OPTTOL, o.GLBOPT);
  p.bothDou(QV_DPARAM_GOP_DELTATOL, o.GLBDLT);
  p.bothDou(QV_DPARAM_GOP_BNDLIM, o.GLBVBD);
  p.bothInt(QV_IPARAM_GOP_USEBNDLIM, o.GLBUBD);
  p.bothInt(QV_IPARAM_GOP_BRANCHMD, o.GLBBRN);
  p.bothInt(QV_IPARAM_GOP_BBSRCHMD, o.GLBBXS);
  p.bothInt(QV_IPARAM_GOP_ALGREFORMMD, reformulationLevel(o.GLBREF));
  p.bothInt(QV_IPARAM_NLP_CONOPT_VER, o.NLPVER == 1 ? 2 : 3);
  p.bothInt(QV_IPARAM_IIS_TOPOPT, analysisLevel(o.DBGCLD));
  p.bothInt(QV_IPARAM_IIS_REOPT, analysisLevel(o.DBGWRM));
  p.bothInt(QV_IPARAM_NLP_USE_QUORV_CRASH, o.LCRASH);
  p.bothInt(QV_IPARAM_SOLVER_IPMSOL, 1 - o.BCROSS);
  p.bothInt(QV_IPARAM_SOLVER_IUSOL, o.BCROSS);
  p.bothDou(QV_DPARAM_SOLVER_OPTTOL, o.LOPTOL);
  p.bothInt(QV_IPARAM_NLP_AUTOHESS, o.SECORD);
  p.bothDou(QV_DPARAM_MIP_BIGM_FOR_INTTOL, o.BIGMVL);
}

int32_t CREATEQUORV(TlvContext &t) {
  t.libModel = nullptr;
  if (t.libEnv != nullptr) APIDELETEENV(t.libEnv);
  int error = 0;
  t.libEnv = QVcreateEnv(&error, nullptr);
  if (error != 0) {
    // A constructor that reports an error leaves no environment to keep.
    if (t.libEnv != nullptr) APIDELETEENV(t.libEnv);
    t.libEnv = nullptr;
    return 0;
  }
  return t.libEnv != nullptr ? 1 : 0;
}

void PASSPOINTTOAPI(int32_t *work, TlvContext &t, int32_t &failed) {
  failed = 0;
  if (t.genNonlinearRows <= 0 && t.genIntegerCount <= 0) return;
  std::vector<double> start;
  try {
    start.assign(static_cast<std::size_t>(t.genVarCount > 0 ? t.genVarCount : 1), 0.0);
  } catch (const std::bad_alloc &) {
    failed = 1;
    return;
  }
  for (int32_t k = 1; k <= t.genVarCount - t.extraVarCount; ++k) {
    double value = kNoValueMarker;  // a variable the library added itself
    if (k <= t.explicitVarCount) {
      int32_t v = t.fixedVarCount + k;
      if (t.positionToVar != nullptr) GETINT(t.positionToVar, t.fixedVarCount + k, v);
      value = 0.0;
      if (t.model.varValue != 0) {
        RealBlock values(work, t.blocks, t.model.varValue);
        if (v >= 1 && v <= values.size()) value = values.get(v);
      }
    }
    start[std::size_t(k) - 1] = value;
  }
  APILOADVARSTARTPOINT(t.libModel, start.data());
}

}  // namespace telvar
