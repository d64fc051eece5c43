// SETTLEMIPSTATUS: an integer model that the search left "infeasible or
// unbounded" is settled the way LP-based integer codes settle it. The
// search could not tell the two apart; two smaller questions can:
//   - the continuous relaxation alone: infeasible means the integer model is
//     infeasible as well;
//   - with an unbounded relaxation, whether an integer point exists at all
//     (the same rows and integers, no objective): a point makes the model
//     unbounded (its rays are rational, so an integer point can follow them
//     without end), none makes it infeasible.
// Both run on copies in the context's environment; the loaded model and its
// search results stay as they are. Anything left open keeps status 6.
#include <vector>

#include "solve/apicall.h"
#include "solve/solvedrv.h"
#include "solve/tlvprogress.h"

namespace telvar {
namespace {

// The optimizer method of the primal simplex.
constexpr int32_t kPrimalSimplex = 1;

// The linear data of a loaded model, as QVgetLPData gives it.
struct LinearCopy {
  int32_t n = 0, m = 0, nz = 0, sense = 1;
  double constant = 0.0;
  std::vector<double> c, b, coefs, lower, upper;
  std::vector<char> rowTypes, varTypes;
  std::vector<int32_t> start, length, rows;
};

bool readLinearCopy(TlvContext &t, LinearCopy &d) {
  int32_t qc = 0, nl = 0, nlObj = 0, vn = 0, cn = 0;
  if (APIGETDIMENSIONS(t.libModel, &d.n, &d.m, &d.nz, &qc, &nl, &nlObj, &vn, &cn) != 0) return false;
  // Quadratic and nonlinear terms have no place in the copy.
  if (qc != 0 || nl != 0 || nlObj != 0 || d.n <= 0) return false;
  d.c.resize(d.n);
  d.b.resize(d.m + 1);
  d.rowTypes.resize(d.m + 1);
  d.start.resize(d.n + 1);
  d.length.resize(d.n);
  d.coefs.resize(d.nz + 1);
  d.rows.resize(d.nz + 1);
  d.lower.resize(d.n);
  d.upper.resize(d.n);
  d.varTypes.resize(d.n + 1);
  if (APIGETLPDATA(t.libModel, &d.sense, &d.constant, d.c.data(), d.b.data(), d.rowTypes.data(),
                   d.start.data(), d.length.data(), d.coefs.data(), d.rows.data(), d.lower.data(),
                   d.upper.data()) != 0)
    return false;
  return APIGETVARTYPE(t.libModel, d.varTypes.data()) == 0;
}

// Solves a copy, with its objective or none, as a continuous or an integer
// model; the library status, or 0 when the copy could not be made or solved.
int32_t solveCopy(TlvContext &t, const LinearCopy &d, bool objective, bool integer) {
  int32_t error = 0;
  QuorvModel *copy = APICREATEMODEL(t.libEnv, &error);
  if (copy == nullptr || error != 0) return 0;
  const std::vector<double> zero(d.c.size(), 0.0);
  int32_t status = 0;
  int32_t code = APILOADLPDATA(copy, d.m, d.n, d.sense, d.constant, objective ? d.c.data() : zero.data(),
                               d.b.data(), d.rowTypes.data(), d.nz, d.start.data(), d.length.data(),
                               d.coefs.data(), d.rows.data(), d.lower.data(), d.upper.data());
  if (code == 0 && integer) code = APILOADVARTYPE(copy, d.varTypes.data());
  if (code == 0) {
    // The relaxation is asked without presolve, as the quiet re-solve of a
    // continuous model does, so that its answer is infeasible or unbounded.
    if (!integer) APIMODELINTPARAM(copy, QV_IPARAM_LP_PRELEVEL, 0);
    code = integer ? APISOLVEMIP(copy, &status) : APIOPTIMIZE(copy, kPrimalSimplex, &status);
    if (code == 0) code = APIGETINFO(copy, integer ? QV_IINFO_MIP_STATUS : QV_IINFO_MODEL_STATUS, &status);
  }
  APIDELETEMODEL(copy);
  return code == 0 ? status : 0;
}

bool isPoint(int32_t status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM ||
         status == QV_STATUS_FEASIBLE || status == QV_STATUS_LOCAL_OPTIMUM;
}

}  // namespace

int32_t SETTLEMIPSTATUS(TlvContext &t) {
  LinearCopy d;
  if (!readLinearCopy(t, d)) return kStatusInfeasibleOrUnbounded;
  const int32_t relaxed = solveCopy(t, d, true, false);
  if (relaxed == QV_STATUS_INFEASIBLE) return kStatusInfeasible;
  if (relaxed != QV_STATUS_UNBOUNDED) return kStatusInfeasibleOrUnbounded;
  const int32_t point = solveCopy(t, d, false, true);
  if (isPoint(point)) return kStatusUnbounded;
  if (point == QV_STATUS_INFEASIBLE) return kStatusInfeasible;
  return kStatusInfeasibleOrUnbounded;
}

}  // namespace telvar
