// IIS benchmark: infeasible variants of the shared Netlib models (a row that
// forces the objective one percent and one unit past its optimum) analysed
// by each filter method at level 15. Per phase it prints the sub-solves, the
// simplex iterations, the seconds and the IIS size reached after the phase,
// read through the progress callback that the search calls after every
// phase. Beside each model stands one cold solve of the same infeasible model
// by `clp` (presolve off), which shows what a sub-solve would cost without
// the warm starts: no Debian package finds IISs to compare with directly.
//
// Usage: iis_bench [--data DIR] [--no-peers] [model ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "quorv.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PhaseRow {
  int lps = 0, iters = 0, rows = 0, bounds = 0;
  double seconds = 0.0;
};

struct Probe {
  Clock::time_point start;
  std::vector<PhaseRow> phases;
};

int after_phase(QuorvModel* model, int location, void* data) {
  if (location != 15) return 0;
  auto* p = static_cast<Probe*>(data);
  PhaseRow r;
  QVgetInfo(model, QV_IINFO_IIS_LPCOUNT, &r.lps);
  QVgetInfo(model, QV_IINFO_IIS_SIM_ITER, &r.iters);
  // The counts of the result record as the phase left them.
  int nsr = 0, nsb = 0;
  QVgetIIS(model, &nsr, &r.rows, nullptr, &nsb, &r.bounds, nullptr, nullptr);
  r.seconds = std::chrono::duration<double>(Clock::now() - p->start).count();
  p->phases.push_back(r);
  return 0;
}

bool load_variant(QuorvModel* m, const std::string& dir, const std::string& name,
                  double optimum) {
  mpstest::MpsModel mps;
  std::string error;
  if (!mpstest::read_mps_file(dir + "/" + name + ".mps.gz", &mps, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  if (mpstest::load_into(m, mps) != 0) return false;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int j = 0; j < static_cast<int>(mps.cost.size()); ++j)
    if (mps.cost[j] != 0.0) {
      cols.push_back(j);
      vals.push_back(mps.cost[j]);
    }
  const double gap = 0.01 * std::fabs(optimum) + 1.0;
  const double rhs = optimum - mps.objConst - mps.objSense * gap;
  const char type = mps.objSense == 1 ? 'L' : 'G';
  int start[2] = {0, static_cast<int>(cols.size())};
  return QVaddConstraints(m, 1, &type, nullptr, start, vals.data(), cols.data(), &rhs) == 0;
}

// Wall-clock seconds of one clp run on the file, -1 when it did not run.
double clp_seconds(const std::string& mps) {
  const std::string cmd = "clp '" + mps + "' -presolve off -dualsimplex > /dev/null 2>&1";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  if (rc != 0 && rc != 256) return -1.0;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = mpstest::test_data_dir() + "/netlib";
  bool peers = true;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) dir = argv[++i];
    else if (std::strcmp(argv[i], "--no-peers") == 0) peers = false;
    else only.push_back(argv[i]);
  }
  std::vector<std::pair<std::string, double>> optima;
  std::string error;
  if (!mpstest::read_optima(dir + "/optima.csv", &optima, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> defaults = {"afiro", "sc50b", "sc105", "adlittle", "scagr25",
                                             "sc205", "bandm", "e226"};
  const int methods[] = {1, 3, 4, 5, 6};
  std::printf("%-10s %6s %5s %6s %7s %9s %6s %6s %9s %9s\n", "model", "method", "phase", "LPs",
              "iters", "seconds", "rows", "bounds", "code", "clp s");
  int rc = 0;
  QuorvEnv* env = QVcreateEnv(&rc, nullptr);
  if (env == nullptr) return 1;
  for (const auto& [name, optimum] : optima) {
    const auto& list = only.empty() ? defaults : only;
    bool wanted = false;
    for (const auto& w : list) wanted |= w == name;
    if (!wanted) continue;
    double clp = -1.0;
    if (peers) {
      QuorvModel* m = QVcreateModel(env, &rc);
      const std::string file = "/tmp/iis_bench_" + name + ".mps";
      if (load_variant(m, dir, name, optimum) && QVwriteMPSFile(m, file.c_str(), 1) == 0)
        clp = clp_seconds(file);
      std::remove(file.c_str());
      QVdeleteModel(&m);
    }
    for (int method : methods) {
      QuorvModel* m = QVcreateModel(env, &rc);
      if (!load_variant(m, dir, name, optimum)) {
        QVdeleteModel(&m);
        break;
      }
      int status = 0;
      QVoptimize(m, 0, &status);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, method);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_PRINT_LEVEL, 0);
      Probe probe;
      probe.start = Clock::now();
      QVsetCallback(m, after_phase, &probe);
      const int code = QVfindIIS(m, 15);
      const double total = std::chrono::duration<double>(Clock::now() - probe.start).count();
      int phase = 0;
      for (const PhaseRow& r : probe.phases)
        std::printf("%-10s %6d %5d %6d %7d %9.3f %6d %6d %9s %9s\n", name.c_str(), method,
                    ++phase, r.lps, r.iters, r.seconds, r.rows, r.bounds, "", "");
      std::printf("%-10s %6d %5s %6s %7s %9.3f %6s %6s %9d %9.3f\n", name.c_str(), method, "all",
                  "", "", total, "", "", code, clp);
      QVdeleteModel(&m);
    }
  }
  QVdeleteEnv(&env);
  return 0;
}
