// Quadratic and cone benchmark: generated convex QPs of growing size (a
// factor-model portfolio, a banded Q, a random sparse Q), written as MPS
// files with a QUADOBJ section, solved by our interior-point method
// (QVoptimize method 3) and by CLP's barrier (`clp FILE -barrier`) one after
// another in one run; then SOCPs of growing cone count and size (CSECTION),
// ours alone. Ours: iterations, processor seconds and the nonzeros of the
// factor (read from the running task at the last progress call). CLP: the
// iterations, solve time and objective it prints. Ratios are our time over
// CLP's; the last line gives their geometric mean over the models both
// solved with agreeing objectives.
//
// With --maros the shared Maros-Meszaros set instead: per file our status,
// objective error, iterations, processor seconds and factor nonzeros (with a
// 60-s limit), the point checked in the model's own data, and CLP's
// objective error and time (`clp FILE -sec 60 -barrier`); then each side's
// count of files solved (the optimum of optima.csv to 1e-6 of max(1, |f*|),
// 1e-5 for the two files with rounded optima, and for ours the rows and
// bounds to 1e-6) and the geometric mean of our time over CLP's where both
// solve and CLP takes at least 0.05 s.
//
// Usage: qp_bench [--timeout S] [--no-peers] [--small] [MODEL...]
//        qp_bench --maros [--data DIR] [--no-peers] [FILE...]
// The peer comes from scripts/install-deps --bench (coinor-clp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_process.h"
#include "clib/base/model.h"
#include "clib/dazor/msk_task.h"
#include "mps_test_reader.h"
#include "qp_point_check.h"
#include "quorv.h"

namespace {

constexpr double kRelTol = 1e-5;

// The library's generator: state × 214013 + 2531011 modulo 2^32, bits 16
// to 30.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed) {}
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
  }
  double uniform() { return next() / 32768.0; }
  int below(int n) { return static_cast<int>(uniform() * n); }
};

// A generated model in the terms MPS writes: named rows and columns.
struct Gen {
  std::string name;
  std::vector<std::pair<char, double>> rows;  // type, rhs
  std::vector<double> cost;
  std::vector<std::vector<std::pair<int, double>>> cols;  // row, value
  std::vector<double> lo, up;
  std::map<std::pair<int, int>, double> quad;  // lower triangle (i ≥ j)
  std::vector<std::vector<int>> cones;

  int col(double c, double l, double u) {
    cost.push_back(c);
    cols.emplace_back();
    lo.push_back(l);
    up.push_back(u);
    return static_cast<int>(cost.size()) - 1;
  }
  int row(char type, double rhs) {
    rows.emplace_back(type, rhs);
    return static_cast<int>(rows.size()) - 1;
  }
  void q(int i, int j, double v) { quad[{std::max(i, j), std::min(i, j)}] += v; }
  // Keeps one entry per row in each column (the first drawn).
  void merge_entries() {
    for (auto& c : cols) {
      std::stable_sort(c.begin(), c.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      c.erase(std::unique(c.begin(), c.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              c.end());
    }
  }

  void write(const std::string& path) const {
    std::ofstream out(path);
    char buf[128];
    out << "NAME " << name << "\nROWS\n N obj\n";
    for (size_t i = 0; i < rows.size(); ++i) out << " " << rows[i].first << " r" << i << "\n";
    out << "COLUMNS\n";
    for (size_t j = 0; j < cols.size(); ++j) {
      if (cost[j] != 0.0) {
        std::snprintf(buf, sizeof buf, " x%zu obj %.17g\n", j, cost[j]);
        out << buf;
      }
      for (const auto& [r, v] : cols[j]) {
        std::snprintf(buf, sizeof buf, " x%zu r%d %.17g\n", j, r, v);
        out << buf;
      }
      if (cost[j] == 0.0 && cols[j].empty()) out << " x" << j << " obj 0\n";
    }
    out << "RHS\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      std::snprintf(buf, sizeof buf, " rhs r%zu %.17g\n", i, rows[i].second);
      out << buf;
    }
    out << "BOUNDS\n";
    for (size_t j = 0; j < cols.size(); ++j) {
      if (lo[j] <= -1e30 && up[j] >= 1e30) {
        out << " FR bnd x" << j << "\n";
        continue;
      }
      if (lo[j] <= -1e30) out << " MI bnd x" << j << "\n";
      else if (lo[j] != 0.0) out << " LO bnd x" << j << " " << lo[j] << "\n";
      if (up[j] < 1e30) out << " UP bnd x" << j << " " << up[j] << "\n";
    }
    if (!quad.empty()) {
      out << "QUADOBJ\n";
      for (const auto& [ij, v] : quad) {
        std::snprintf(buf, sizeof buf, " x%d x%d %.17g\n", ij.first, ij.second, v);
        out << buf;
      }
    }
    for (size_t k = 0; k < cones.size(); ++k) {
      out << "CSECTION k" << k << " 0.0 QUAD\n";
      for (int j : cones[k]) out << " x" << j << "\n";
    }
    out << "ENDATA\n";
  }
};

constexpr double kInf = 1e30;

// min ½ Σ d_i x_i² + ½ Σ y_f² − μᵀx with y = Fᵀx, Σx = 1, x ≥ 0.
Gen portfolio(int n, uint32_t seed) {
  Random r(seed);
  Gen g;
  g.name = "portf" + std::to_string(n);
  const int k = std::max(2, n / 20);
  const int budget = g.row('E', 1.0);
  std::vector<int> factorRow(k);
  for (int f = 0; f < k; ++f) factorRow[f] = g.row('E', 0.0);
  for (int i = 0; i < n; ++i) {
    const int x = g.col(-0.05 - 0.1 * r.uniform(), 0.0, kInf);
    g.cols[x].push_back({budget, 1.0});
    for (int f = 0; f < k; ++f)
      if (r.uniform() < 0.3) g.cols[x].push_back({factorRow[f], 0.5 * r.uniform() - 0.1});
    g.q(x, x, 0.01 + 0.05 * r.uniform());
  }
  for (int f = 0; f < k; ++f) {
    const int y = g.col(0.0, -kInf, kInf);
    g.cols[y].push_back({factorRow[f], -1.0});
    g.q(y, y, 1.0);
  }
  return g;
}

// Banded Q (bandwidth 2, diagonally dominant) over 0 ≤ x ≤ 1 with random
// sparse covering rows.
Gen banded(int n, uint32_t seed) {
  Random r(seed);
  Gen g;
  g.name = "band" + std::to_string(n);
  const int m = n / 4;
  for (int i = 0; i < m; ++i) g.row('G', 1.0);
  for (int j = 0; j < n; ++j) {
    const int x = g.col(2.0 * r.uniform() - 1.0, 0.0, 1.0);
    for (int e = 0; e < 3; ++e) g.cols[x].push_back({r.below(m), 0.5 + r.uniform()});
    g.q(x, x, 5.0);
    if (j >= 1) g.q(x, x - 1, -1.0);
    if (j >= 2) g.q(x, x - 2, -0.5);
  }
  g.merge_entries();
  return g;
}

// Random sparse diagonally dominant Q over x ≥ 0 with random sparse rows.
Gen random_sparse(int n, uint32_t seed) {
  Random r(seed);
  Gen g;
  g.name = "rand" + std::to_string(n);
  const int m = n / 4;
  for (int i = 0; i < m; ++i) g.row('L', 1.0 + r.uniform());
  for (int j = 0; j < n; ++j) {
    const int x = g.col(2.0 * r.uniform() - 1.0, 0.0, 10.0);
    for (int e = 0; e < 4; ++e) g.cols[x].push_back({r.below(m), r.uniform()});
  }
  g.merge_entries();
  std::vector<double> diag(n, 1.0);
  for (int e = 0; e < 3 * n; ++e) {
    const int i = r.below(n), j = r.below(n);
    if (i == j) continue;
    const double v = r.uniform() - 0.5;
    g.q(i, j, v);
    diag[i] += std::fabs(v);
    diag[j] += std::fabs(v);
  }
  for (int j = 0; j < n; ++j) g.q(j, j, diag[j]);
  return g;
}

// min Σ t_k over cones (t_k, x_k) with Σ x_k = 1 per cone: t_k = 1/√(size−1).
Gen socp(int count, int size) {
  Gen g;
  g.name = "socp" + std::to_string(count) + "x" + std::to_string(size);
  for (int k = 0; k < count; ++k) {
    const int row = g.row('E', 1.0);
    std::vector<int> members{g.col(1.0, 0.0, kInf)};
    for (int i = 1; i < size; ++i) {
      const int x = g.col(0.0, -kInf, kInf);
      g.cols[x].push_back({row, 1.0});
      members.push_back(x);
    }
    g.cones.push_back(members);
  }
  return g;
}

struct Ours {
  std::string status = "error";
  double obj = NAN;
  int iter = 0;
  double seconds = NAN;
  double factorNonzeros = NAN;
};

int watch_factor(QuorvModel* m, int location, void* data) {
  double nz = NAN;
  if (location == 2 && m->kitTask != nullptr &&
      MSK_getnadouinf(m->kitTask, "MSK_DINF_INTPNT_FACTOR_NUM_NZ", &nz) == 0 && nz > 0.0)
    *static_cast<double*>(data) = nz;
  return 0;
}

Ours solve_ours(const std::string& path, int timeLimit = -1, mpstest::PointCheck* check = nullptr) {
  Ours o;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr || QVreadMPSFile(model, path.c_str(), 0) != 0) {
    if (env != nullptr) QVdeleteEnv(&env);
    o.status = "read error";
    return o;
  }
  QVsetModelDouParameter(model, QV_DPARAM_CALLBACKFREQ, 0.0);
  QVsetCallback(model, watch_factor, &o.factorNonzeros);
  if (timeLimit > 0) QVsetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, timeLimit);
  int status = 0;
  const double start = cpu_seconds();
  code = QVoptimize(model, 3, &status);
  o.seconds = cpu_seconds() - start;
  if (code == 0) {
    o.status = status == QV_STATUS_GLOBAL_OPTIMUM ? "optimal" : "status " + std::to_string(status);
    QVgetInfo(model, QV_DINFO_POBJ, &o.obj);
    QVgetInfo(model, QV_IINFO_BAR_ITER, &o.iter);
    if (check != nullptr && status == QV_STATUS_GLOBAL_OPTIMUM) {
      int n = 0;
      QVgetInfo(model, QV_IINFO_NUM_VARS, &n);
      std::vector<double> x(n);
      if (QVgetPrimalSolution(model, x.data()) == 0) *check = mpstest::check_qp_point(model, x);
    }
  } else {
    o.status = "error " + std::to_string(code);
  }
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return o;
}

bool near(double a, double b) { return std::fabs(a - b) <= kRelTol * std::max(1.0, std::fabs(b)); }

// The Maros-Meszaros set beside CLP.
int run_maros(const std::string& dataDir, bool peers, const std::vector<std::string>& only,
              const std::filesystem::path& tmp) {
  constexpr int kLimit = 60;
  constexpr double kFeasTol = 1e-6;
  std::vector<std::pair<std::string, double>> optima;
  std::string error;
  if (!mpstest::read_optima(dataDir + "/optima.csv", &optima, &error)) {
    std::fprintf(stderr, "qp_bench: %s\n", error.c_str());
    return 1;
  }
  std::sort(optima.begin(), optima.end());
  auto rel_error = [](double got, double want) {
    return std::fabs(got - want) / std::max(1.0, std::fabs(want));
  };
  std::printf("%-10s %-10s %9s %5s %8s %11s %8s | %9s %8s\n", "model", "ours", "obj err", "iter",
              "ours s", "factor nz", "viol", "clp err", "clp s");
  int oursSolved = 0, clpSolved = 0, files = 0;
  double logSum = 0.0;
  int count = 0;
  for (const auto& [name, optimum] : optima) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    const std::string path = (tmp / (name + ".qps")).string();
    if (!mpstest::unpack_to(dataDir + "/" + name + ".qps.gz", path, &error)) {
      std::printf("%-10s %s\n", name.c_str(), error.c_str());
      continue;
    }
    ++files;
    mpstest::PointCheck check;
    const Ours o = solve_ours(path, kLimit, &check);
    const double objTol = name == "HUES-MOD" || name == "HUESTIS" ? 1e-5 : 1e-6;
    const double err = rel_error(o.obj, optimum);
    const bool ok = o.status == "optimal" && err <= objTol && check.read && check.violation <= kFeasTol;
    if (ok) ++oursSolved;
    std::printf("%-10s %-10s %9.2e %5d %8.3f %11.0f %8.1e |", name.c_str(),
                ok ? "ok" : o.status.c_str(), o.status == "optimal" ? err : NAN, o.iter, o.seconds,
                o.factorNonzeros, check.read ? check.violation : NAN);
    if (peers) {
      RunResult clp = run_program({"clp", path, "-sec", std::to_string(kLimit), "-barrier"},
                                  kLimit + 30.0);
      parse_clp(&clp);
      const double cerr = clp.status == "optimal" ? rel_error(clp.obj, optimum) : NAN;
      const bool clpOk = clp.status == "optimal" && cerr <= objTol;
      if (clpOk) ++clpSolved;
      if (ok && clpOk && clp.solveSeconds >= 0.05) {
        logSum += std::log(o.seconds / clp.solveSeconds);
        ++count;
      }
      std::printf(" %9.2e %8.3f%s", cerr, clp.solveSeconds, clpOk ? "" : " (not solved)");
    }
    std::printf("\n");
    std::fflush(stdout);
    std::filesystem::remove(path);
  }
  std::printf("solved: ours %d, clp %d of %d files; geometric mean ours/clp %.3f over %d files\n",
              oursSolved, peers ? clpSolved : -1, files, count > 0 ? std::exp(logSum / count) : NAN,
              count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 600.0;
  bool peers = true, small = false, maros = false;
  std::string dataDir = mpstest::test_data_dir() + "/maros-meszaros";
  std::vector<std::string> only;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--timeout") == 0 && k + 1 < argc) timeout = std::atof(argv[++k]);
    else if (std::strcmp(argv[k], "--no-peers") == 0) peers = false;
    else if (std::strcmp(argv[k], "--small") == 0) small = true;
    else if (std::strcmp(argv[k], "--maros") == 0) maros = true;
    else if (std::strcmp(argv[k], "--data") == 0 && k + 1 < argc) dataDir = argv[++k];
    else only.push_back(argv[k]);
  }
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / ("qp_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(tmp);
  if (maros) {
    const int rc = run_maros(dataDir, peers, only, tmp);
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    return rc;
  }
  const std::vector<int> sizes = small ? std::vector<int>{200, 1000}
                                       : std::vector<int>{200, 1000, 5000, 20000};
  std::vector<Gen> qps;
  auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  for (int n : sizes) {
    const std::string size = std::to_string(n);
    if (wanted("portf" + size)) qps.push_back(portfolio(n, 11u + n));
    if (wanted("band" + size)) qps.push_back(banded(n, 23u + n));
    if (wanted("rand" + size)) qps.push_back(random_sparse(n, 37u + n));
  }
  std::printf("%-12s %5s %9s %11s %18s %-8s | %6s %9s %18s %7s\n", "model", "iter", "ours s",
              "factor nz", "objective", "ours", "clp it", "clp s", "clp objective", "ratio");
  double logSum = 0.0;
  int count = 0;
  for (const Gen& g : qps) {
    const std::string path = (tmp / (g.name + ".mps")).string();
    g.write(path);
    const Ours o = solve_ours(path);
    std::printf("%-12s %5d %9.3f %11.0f %18.10e %-8s |", g.name.c_str(), o.iter, o.seconds,
                o.factorNonzeros, o.obj, o.status.c_str());
    if (peers) {
      RunResult clp = run_program({"clp", path, "-barrier"}, timeout);
      parse_clp(&clp);
      const bool both = o.status == "optimal" && clp.status == "optimal" && near(o.obj, clp.obj);
      const double ratio = both ? o.seconds / std::max(clp.solveSeconds, 1e-3) : NAN;
      if (std::isfinite(ratio) && ratio > 0.0) {
        logSum += std::log(ratio);
        ++count;
      }
      std::printf(" %6ld %9.3f %18.10e %7.2f", clp.iters, clp.solveSeconds, clp.obj, ratio);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::filesystem::remove(path);
  }
  if (peers)
    std::printf("geometric mean ours/clp %.3f over %d models\n",
                count > 0 ? std::exp(logSum / count) : NAN, count);

  std::printf("\n%-12s %5s %9s %11s %18s %-8s\n", "model", "iter", "ours s", "factor nz",
              "objective", "ours");
  const std::vector<std::pair<int, int>> cones =
      small ? std::vector<std::pair<int, int>>{{10, 10}, {100, 10}, {10, 1000}}
            : std::vector<std::pair<int, int>>{{10, 10}, {100, 10}, {1000, 10}, {10000, 10},
                                               {10, 1000}, {100, 1000}, {2, 100000}};
  for (const auto& [count2, size] : cones) {
    if (!wanted("socp" + std::to_string(count2) + "x" + std::to_string(size))) continue;
    const Gen g = socp(count2, size);
    const std::string path = (tmp / (g.name + ".mps")).string();
    g.write(path);
    const Ours o = solve_ours(path);
    const double want = count2 / std::sqrt(size - 1.0);
    std::printf("%-12s %5d %9.3f %11.0f %18.10e %-8s\n", g.name.c_str(), o.iter, o.seconds,
                o.factorNonzeros, o.obj,
                o.status == "optimal" && near(o.obj, want) ? "ok" : o.status.c_str());
    std::fflush(stdout);
    std::filesystem::remove(path);
  }
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
  return 0;
}
