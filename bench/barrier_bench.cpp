// Barrier benchmark: every shared Netlib model solved by our interior-point
// method with crossover (QVoptimize method 3, presolve off), by CLP's barrier
// (`clp FILE -presolve off -barrier`) and by GLPK's interior-point method
// (`glpsol --interior`), one after another in one run on the same unpacked
// .mps file. Ours runs in this process: interior iterations and seconds,
// crossover pivots and seconds (split at the start of basis identification,
// which the progress callback sees at location 3), and the nonzeros of the
// normal-equations factor, and the interior method's own status before
// crossover (1 for an optimum of its own) with its objective's relative
// error against optima.csv. CLP's figures are the iterations and solve time it
// prints; GLPK's is the wall time of its process. All our times and CLP's are
// processor seconds. Ratios are ours over the peer's; the last lines give
// their geometric means over the models both solved to the optimum, and
// that of CLP's over those where CLP takes at least kClpMeasured seconds
// (below that its printed time is a few ticks of its clock).
//
// Usage: barrier_bench [--data DIR] [--timeout S] [--no-peers] [model ...]
// Peers come from scripts/install-deps --bench (coinor-clp, glpk-utils).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench_process.h"
#include "clib/base/model.h"
#include "clib/dazor/msk_task.h"
#include "mps_test_reader.h"
#include "quorv.h"

#ifndef BARRIER_BENCH_DATA
#define BARRIER_BENCH_DATA "../shared/data/netlib"
#endif

namespace {

constexpr double kRelTol = 1e-6;
constexpr double kClpMeasured = 0.05;

struct Ours {
  std::string status = "error";
  double obj = NAN;
  int barIter = 0;
  int pivots = 0;
  double ipmSeconds = NAN;
  double crossSeconds = NAN;
  double factorNonzeros = NAN;
  int ipmStatus = -1;
  double ipmObj = NAN;
};

struct Watch {
  double start = 0.0;
  double biStart = NAN;
  double factorNonzeros = NAN;
};

// At the start of basis identification: the time so far and the factor size.
int at_basis_identification(QuorvModel* m, int location, void* data) {
  auto* w = static_cast<Watch*>(data);
  if (location == 3 && std::isnan(w->biStart) && m->kitTask != nullptr) {
    w->biStart = cpu_seconds();
    double nz = NAN;
    if (MSK_getnadouinf(m->kitTask, "MSK_DINF_INTPNT_FACTOR_NUM_NZ", &nz) == 0)
      w->factorNonzeros = nz;
  }
  return 0;
}

Ours solve_ours(const std::string& path) {
  Ours o;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr || QVreadMPSFile(model, path.c_str(), 1) != 0) {
    if (env != nullptr) QVdeleteEnv(&env);
    o.status = "read error";
    return o;
  }
  QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
  QVsetModelDouParameter(model, QV_DPARAM_CALLBACKFREQ, 0.0);
  Watch w;
  QVsetCallback(model, at_basis_identification, &w);
  int status = 0;
  w.start = cpu_seconds();
  code = QVoptimize(model, 3, &status);
  const double end = cpu_seconds();
  if (code == 0) {
    o.status = status == QV_STATUS_OPTIMUM ? "optimal" : "status " + std::to_string(status);
    QVgetInfo(model, QV_DINFO_POBJ, &o.obj);
    QVgetInfo(model, QV_IINFO_BAR_ITER, &o.barIter);
    QVgetInfo(model, QV_IINFO_SIM_ITER, &o.pivots);
    QVgetInfo(model, QV_IINFO_IPM_STATUS, &o.ipmStatus);
    QVgetInfo(model, QV_DINFO_IPM_POBJ, &o.ipmObj);
  } else {
    o.status = "error " + std::to_string(code);
  }
  const double split = std::isnan(w.biStart) ? end : w.biStart;
  o.ipmSeconds = split - w.start;
  o.crossSeconds = end - split;
  o.factorNonzeros = w.factorNonzeros;
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return o;
}

bool near(double got, double want) {
  return std::fabs(got - want) <= kRelTol * std::max(1.0, std::fabs(want));
}

struct Mean {
  double logSum = 0.0;
  int count = 0;
  void add(double ratio) {
    if (ratio > 0.0 && std::isfinite(ratio)) {
      logSum += std::log(ratio);
      ++count;
    }
  }
  double value() const { return count > 0 ? std::exp(logSum / count) : NAN; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir = BARRIER_BENCH_DATA;
  double timeout = 600.0;
  bool peers = true;
  std::vector<std::string> only;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--data") == 0 && k + 1 < argc) {
      dataDir = argv[++k];
    } else if (std::strcmp(argv[k], "--timeout") == 0 && k + 1 < argc) {
      timeout = std::atof(argv[++k]);
    } else if (std::strcmp(argv[k], "--no-peers") == 0) {
      peers = false;
    } else {
      only.push_back(argv[k]);
    }
  }
  std::vector<std::pair<std::string, double>> optima;
  std::string error;
  if (!mpstest::read_optima(dataDir + "/optima.csv", &optima, &error)) {
    std::fprintf(stderr, "barrier_bench: %s\n", error.c_str());
    return 1;
  }
  std::sort(optima.begin(), optima.end());
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / ("barrier_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(tmp);

  std::printf("%-10s %5s %8s %3s %9s %7s %8s %10s %-8s | %5s %8s %7s | %8s %7s\n", "model",
              "iter", "ipm s", "ipm", "ipm err", "pivots", "xover s", "factor nz", "ours", "clp it",
              "clp s", "ratio", "glpk s", "ratio");
  Mean clpMean, clpLongMean, glpkMean;
  for (const auto& [name, optimum] : optima) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    const std::string path = (tmp / (name + ".mps")).string();
    if (!mpstest::unpack_to(dataDir + "/" + name + ".mps.gz", path, &error)) {
      std::printf("%-10s %s\n", name.c_str(), error.c_str());
      continue;
    }
    const Ours o = solve_ours(path);
    const bool oursOk = o.status == "optimal" && near(o.obj, optimum);
    const double ours = o.ipmSeconds + o.crossSeconds;
    const double ipmErr = std::fabs(o.ipmObj - optimum) / std::max(1.0, std::fabs(optimum));
    std::printf("%-10s %5d %8.3f %3d %9.2e %7d %8.3f %10.0f %-8s |", name.c_str(), o.barIter,
                o.ipmSeconds, o.ipmStatus, ipmErr, o.pivots, o.crossSeconds, o.factorNonzeros,
                oursOk ? "ok" : o.status.c_str());
    if (peers) {
      RunResult clp = run_program({"clp", path, "-presolve", "off", "-barrier"}, timeout);
      parse_clp(&clp);
      const bool clpOk = clp.status == "optimal" && near(clp.obj, optimum);
      const double clpRatio = clpOk && oursOk ? ours / std::max(clp.solveSeconds, 1e-3) : NAN;
      if (std::isfinite(clpRatio)) clpMean.add(clpRatio);
      if (std::isfinite(clpRatio) && clp.solveSeconds >= kClpMeasured) clpLongMean.add(clpRatio);
      std::printf(" %5ld %8.3f %7.2f |", clp.iters, clp.solveSeconds, clpRatio);
      RunResult glpk = run_program({"glpsol", "--interior", "--mps", path}, timeout);
      const bool glpkOk = glpk.ran && glpk.output.find("OPTIMAL SOLUTION FOUND") != std::string::npos;
      const double glpkRatio = glpkOk && oursOk ? ours / std::max(glpk.seconds, 1e-3) : NAN;
      if (std::isfinite(glpkRatio)) glpkMean.add(glpkRatio);
      std::printf(" %8.3f %7.2f", glpkOk ? glpk.seconds : NAN, glpkRatio);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::filesystem::remove(path);
  }
  std::printf("geometric means: ours/clp %.3f over %d models, ours/glpk %.3f over %d models\n",
              clpMean.value(), clpMean.count, glpkMean.value(), glpkMean.count);
  std::printf("geometric mean where clp takes at least %.2f s: ours/clp %.3f over %d models\n",
              kClpMeasured, clpLongMean.value(), clpLongMean.count);
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
  return 0;
}
