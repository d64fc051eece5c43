// The LP re-solves of the MIP search on MIPLIB 3 models (../shared/data/
// miplib3, and the public samples of tests/data), beside cbc: per model our
// status and objective against the known optimum, nodes, LPs, simplex
// iterations and time, then the search's LP solves one by one as the
// library's solve sees them: how many ran the simplex, their iterations (mean
// and largest), how many the barrier took and how many stopped at an
// iteration limit; cbc's nodes, iterations and time with the same limit.
//   mip_resolve [--seconds S] [--no-peers] [--trace] [--log K] [--search-log]
//   [--cutoff-at-optimum] [--heu-level H] [--branch-limit N] [model ...]
//   (S: the limit of each solve, default 60; --trace: one line per LP solve,
//   with the search's where-code, its seconds and the limits it was given;
//   --log K: the simplex's log of the K-th LP solve;
//   --search-log: the search's log at print level 2; --cutoff-at-optimum:
//   every solve, ours and cbc's, is given the known optimum, a little raised,
//   as its cutoff from the start, so that the node count shows the branching
//   and the node selection alone; --heu-level H: our MIP heuristic level,
//   with cbc's heuristics switched off at 0, so that the search's own tree
//   is measured without the root heuristics' sub-searches; --branch-limit N:
//   our search stops at N branches, so that two builds are compared on the
//   same amount of tree, whatever the machine's load does to their speed)
// Every answer with a point is checked against the model as read (rows,
// bounds, integrality, the objective at the point): "BROKEN" and the first
// fault where it breaks it; "limit" is the incumbent of a search the time
// limit (or the branch limit) stopped. The last column is cbc's own verdict.
#include "miplib_optima.h"

#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"
#include "tests/support/mps_test_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The search's LP solves as the optimize hook sees them.
struct LpTally {
  long solves = 0;
  long simplex = 0;
  long barrier = 0;
  long limited = 0;  // stopped at an iteration or time limit
  long long iters = 0;
  long long dualIters = 0;  // of them in the dual simplex
  long most = 0;
  bool trace = false;
  long logged = -1;  // the LP solve printed at the simplex's print level 2
};

int counted_optimize(QuorvModel* model, int method, void* data) {
  auto* t = static_cast<LpTally*>(data);
  const bool kept = model->spxWork != nullptr;
  const int restart = model->LPPam != nullptr ? model->LPPam->restart : -1;
  const int scale = model->LPPam != nullptr ? model->LPPam->scaleMode : -1;
  const int basis = model->sol != nullptr ? model->sol->basicStatus : -1;
  // Basic columns and rows of the basis the solve may start from.
  int basicCols = 0, basicRows = 0;
  if (t->trace && model->sol != nullptr && model->sol->colBasis != nullptr &&
      model->sol->rowBasis != nullptr) {
    for (int32_t j = 0; j < model->numCols; ++j) basicCols += model->sol->colBasis[j] >= 0;
    for (int32_t i = 0; i < model->numRows; ++i) basicRows += model->sol->rowBasis[i] >= 0;
  }
  const int32_t dualBefore = spx_dual_pivot_count;
  const bool logIt = t->solves + 1 == t->logged && model->LPPam != nullptr;
  if (logIt) model->LPPam->printFlag = 2;
  int timeLimit = 0, iterLimit = 0;
  QVgetModelIntParameter(model, QV_IPARAM_SOLVER_TIMLMT, &timeLimit);
  QVgetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT, &iterLimit);
  const auto t0 = Clock::now();
  const int rc = QVoptimize(model, method, nullptr);
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  if (logIt) model->LPPam->printFlag = 0;
  const long dual = spx_dual_pivot_count - dualBefore;
  ++t->solves;
  if (t->trace)
    std::printf("  LP %ld: where %d method %d rows %d %s (restart %d, scale %d, basis %d: %d cols %d rows), "
                "iterations %d (dual %ld), rc %d, status %d, %.2f s (limits %d s, %d iterations)\n",
                t->solves, model->mipsol != nullptr ? model->mipsol->newIpSol : -1, method,
                model->numRows, kept ? "kept" : "new", restart, scale, basis,
                basicCols, basicRows,
                model->sol != nullptr ? model->sol->simIter : -1, dual, rc,
                model->sol != nullptr ? model->sol->model_status : -1, secs, timeLimit, iterLimit);
  if (method == 3) {
    ++t->barrier;
  } else if (model->sol != nullptr) {
    ++t->simplex;
    const long it = model->sol->simIter;
    t->iters += it;
    t->dualIters += std::min(dual, it);
    t->most = std::max(t->most, it);
  }
  if (rc == QVERR_ITER_LIMIT || rc == QVERR_TIME_LIMIT) ++t->limited;
  return rc;
}

struct Ours {
  int rc = -1;
  int status = 0;
  double obj = NAN;
  int nodes = 0;
  int lps = 0;
  int iters = 0;
  double seconds = NAN;
  LpTally lp;
  // Where the point breaks the model as read (empty: it keeps every row,
  // bound and integrality), and the objective recomputed from the point.
  std::string fault;
  double pointObj = NAN;
};

// The model as read, before the search touches it, to check its answer in
// the model's own units.
struct ModelCopy {
  int m = 0, n = 0;
  double objConst = 0;
  std::vector<double> cost, lower, upper, rhs, a;
  std::vector<int32_t> start, len, index;
  std::string rowTypes, colTypes;
};

ModelCopy copy_model(const QuorvModel* q) {
  ModelCopy c;
  c.m = q->numRows;
  c.n = q->numCols;
  c.objConst = q->objConst;
  c.cost.assign(q->objCoef, q->objCoef + c.n);
  c.lower.assign(q->lower, q->lower + c.n);
  c.upper.assign(q->upper, q->upper + c.n);
  c.rhs.assign(q->rhs, q->rhs + c.m);
  c.rowTypes.assign(q->rowTypes, q->rowTypes + c.m);
  c.colTypes.assign(q->colTypes != nullptr ? q->colTypes : "", q->colTypes != nullptr ? c.n : 0);
  c.start.assign(q->colStart, q->colStart + c.n + 1);
  for (int j = 0; j < c.n; ++j)
    c.len.push_back(q->colLen != nullptr ? q->colLen[j] : q->colStart[j + 1] - q->colStart[j]);
  const int32_t nz = c.n > 0 ? c.start[c.n] : 0;
  c.index.assign(q->rowIndex, q->rowIndex + nz);
  c.a.assign(q->aValues, q->aValues + nz);
  return c;
}

// The first row, bound or integrality the point breaks by more than 1e-6
// (relative to the size of the bound), or the empty text.
std::string point_fault(const ModelCopy& c, const std::vector<double>& x, double* obj) {
  auto tol = [](double b) { return 1e-6 * std::max(1.0, std::fabs(b)); };
  char text[128];
  std::vector<double> act(static_cast<size_t>(c.m), 0.0);
  *obj = c.objConst;
  for (int j = 0; j < c.n; ++j) {
    *obj += c.cost[j] * x[j];
    for (int32_t p = c.start[j]; p < c.start[j] + c.len[j]; ++p) act[c.index[p]] += c.a[p] * x[j];
    if (x[j] < c.lower[j] - tol(c.lower[j]) || x[j] > c.upper[j] + tol(c.upper[j])) {
      std::snprintf(text, sizeof text, "column %d at %g outside [%g, %g]", j, x[j], c.lower[j],
                    c.upper[j]);
      return text;
    }
    const bool integer = !c.colTypes.empty() && (c.colTypes[j] == 'I' || c.colTypes[j] == 'B');
    if (integer && std::fabs(x[j] - std::round(x[j])) > 1e-6) {
      std::snprintf(text, sizeof text, "integer column %d at %g", j, x[j]);
      return text;
    }
  }
  for (int i = 0; i < c.m; ++i) {
    const char t = c.rowTypes[i];
    const double b = c.rhs[i], v = act[i];
    const bool broken = (t == 'L' && v > b + tol(b)) || (t == 'G' && v < b - tol(b)) ||
                        (t == 'E' && std::fabs(v - b) > tol(b));
    if (broken) {
      std::snprintf(text, sizeof text, "row %d (%c %g) at %g", i, t, b, v);
      return text;
    }
  }
  return "";
}

int print_log(QuorvModel*, char* text, void*) {
  std::fputs(text, stdout);
  return 0;
}

Ours solve_ours(QuorvEnv* env, const std::string& path, int seconds, bool trace, long logged,
                bool searchLog, double cutoff, int heuLevel, int branchLimit) {
  Ours r;
  r.lp.trace = trace;
  r.lp.logged = logged;
  int code = 0;
  QuorvModel* model = QVcreateModel(env, &code);
  if (model == nullptr) return r;
  if (QVreadMPSFile(model, path.c_str(), 1) == 0) {
    QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, seconds);
    if (searchLog) {
      QVsetModelLogfunc(model, print_log, nullptr);
      QVsetModelIntParameter(model, QV_IPARAM_MIP_PRINTLEVEL, 2);
    }
    if (!std::isnan(cutoff)) QVsetModelDouParameter(model, QV_DPARAM_MIP_CUTOFFOBJ, cutoff);
    if (heuLevel >= 0) QVsetModelIntParameter(model, QV_IPARAM_MIP_HEULEVEL, heuLevel);
    if (branchLimit >= 0) QVsetModelIntParameter(model, QV_IPARAM_MIP_BRANCH_LIMIT, branchLimit);
    const ModelCopy read = copy_model(model);
    bandb_set_optimize_hook(counted_optimize, &r.lp);
    const auto t0 = Clock::now();
    r.rc = QVsolveMIP(model, &r.status);
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    bandb_set_optimize_hook(nullptr, nullptr);
    QVgetInfo(model, QV_DINFO_MIP_OBJ, &r.obj);
    QVgetInfo(model, QV_IINFO_MIP_BRANCHCOUNT, &r.nodes);
    QVgetInfo(model, QV_IINFO_MIP_LPCOUNT, &r.lps);
    QVgetInfo(model, QV_IINFO_MIP_SIM_ITER, &r.iters);
    // A search stopped by the limit reports its incumbent: checked as well.
    if ((r.rc == 0 || r.rc == QVERR_TIME_LIMIT || r.rc == QVERR_BRANCH_LIMIT) &&
        !std::isnan(r.obj)) {
      std::vector<double> x(static_cast<size_t>(read.n));
      r.fault = QVgetMIPPrimalSolution(model, x.data()) == 0 ? point_fault(read, x, &r.pointObj)
                                                             : "no point";
      if (r.fault.empty() &&
          std::fabs(r.pointObj - r.obj) > 1e-6 * std::max(1.0, std::fabs(r.obj)))
        r.fault = "objective " + std::to_string(r.obj) + " at a point of " +
                  std::to_string(r.pointObj);
    }
  }
  QVdeleteModel(&model);
  return r;
}

struct Peer {
  bool ran = false;
  bool optimal = false;  // cbc's "Result - Optimal solution found"
  double obj = NAN;
  long nodes = -1;
  long iters = -1;
  double seconds = NAN;
};

Peer run_cbc(const std::string& path, const std::string& dir, int seconds, double cutoff,
             int heuLevel) {
  Peer r;
  const std::string out = dir + "/cbc.log";
  std::string limit;
  if (!std::isnan(cutoff)) {
    char text[64];
    std::snprintf(text, sizeof text, " -cutoff %.17g", cutoff);
    limit = text;
  }
  if (heuLevel == 0) limit += " -heuristicsOnOff off";
  const std::string cmd = "cbc '" + path + "' -sec " + std::to_string(seconds) + limit +
                          " -solve >'" + out + "' 2>&1";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (rc != 0) return r;
  FILE* f = std::fopen(out.c_str(), "r");
  if (f == nullptr) return r;
  r.ran = true;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    double v = 0;
    long k = 0;
    if (std::strncmp(line, "Result - Optimal solution found", 31) == 0) r.optimal = true;
    if (std::sscanf(line, "Objective value: %lf", &v) == 1) r.obj = v;
    if (std::sscanf(line, "Enumerated nodes: %ld", &k) == 1) r.nodes = k;
    if (std::sscanf(line, "Total iterations: %ld", &k) == 1) r.iters = k;
  }
  std::fclose(f);
  std::remove(out.c_str());
  return r;
}

// The samples' optima (they are not in optima.csv).
const std::pair<const char*, double> kSampleOptima[] = {
    {"p0033", 3089}, {"p0201", 7615}, {"p0548", 8691}, {"lseu", 1120}};


const char* verdict(const Ours& o, double opt) {
  const bool limited =
      (o.rc == QVERR_TIME_LIMIT || o.rc == QVERR_BRANCH_LIMIT) && !std::isnan(o.obj);
  if ((o.rc != 0 && !limited) || std::isnan(o.obj)) return "none";
  if (!o.fault.empty()) return "BROKEN";
  if (limited) return "limit";
  if (std::isnan(opt)) return "?";
  const bool at = std::fabs(o.obj - opt) <= 1e-6 * std::max(1.0, std::fabs(opt));
  if (o.status == QV_STATUS_OPTIMUM || o.status == QV_STATUS_GLOBAL_OPTIMUM)
    return at ? "opt" : "WRONG";
  return at ? "feas@opt" : "feas";
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  bool peers = true;
  bool trace = false;
  long logged = -1;
  bool searchLog = false;
  bool cutoffAtOptimum = false;
  int heuLevel = -1;
  int branchLimit = -1;
  std::vector<std::string> names;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--seconds" && k + 1 < argc)
      seconds = std::atoi(argv[++k]);
    else if (a == "--no-peers")
      peers = false;
    else if (a == "--trace")
      trace = true;
    else if (a == "--search-log")
      searchLog = true;
    else if (a == "--cutoff-at-optimum")
      cutoffAtOptimum = true;
    else if (a == "--heu-level" && k + 1 < argc)
      heuLevel = std::atoi(argv[++k]);
    else if (a == "--branch-limit" && k + 1 < argc)
      branchLimit = std::atoi(argv[++k]);
    else if (a == "--log" && k + 1 < argc)
      logged = std::atol(argv[++k]);
    else
      names.push_back(a);
  }
  if (names.empty()) names = {"p0201", "bell5", "mod011", "10teams", "air04"};
  const std::string data = mpstest::test_data_dir() + "/miplib3";
  auto optima = read_optima(data + "/optima.csv");
  for (const auto& o : kSampleOptima) optima.emplace_back(o.first, o.second);
  char tmpl[] = "/tmp/mip_resolve.XXXXXX";
  const char* tmp = mkdtemp(tmpl);
  if (tmp == nullptr) return 1;
  const std::string dir = tmp;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) {
    std::printf("no environment (%d)\n", code);
    return 1;
  }
  std::printf("limit %d s per solve; LP: the search's LP solves (spx: simplex, it/LP: mean "
              "simplex iterations, max: largest, bar: barrier, lim: stopped at a limit)\n",
              seconds);
  std::printf("%-9s %-8s %14s %8s %7s %9s %8s | %6s %7s %6s %5s %4s %4s | %8s %9s %8s %s\n",
              "model", "answer", "objective", "nodes", "LPs", "iters", "secs", "spx", "it/LP",
              "max", "dual%", "bar", "lim", "cbc nod", "cbc iter", "cbc s", "cbc");
  for (const std::string& name : names) {
    std::string path = data + "/" + name + ".mps.gz";
    if (access(path.c_str(), R_OK) != 0) path = std::string(MIP_RESOLVE_SAMPLES) + "/" + name + ".mps";
    if (access(path.c_str(), R_OK) != 0) {
      std::printf("%-9s missing\n", name.c_str());
      continue;
    }
    std::string file = path;
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
      file = dir + "/" + name + ".mps";
      std::string error;
      if (!mpstest::unpack_to(path, file, &error)) {
        std::printf("%-9s %s\n", name.c_str(), error.c_str());
        continue;
      }
    }
    double opt = NAN;
    for (const auto& o : optima)
      if (o.first == name) opt = o.second;
    // The cutoff sits above the optimum by more than the optimality
    // tolerances, so that the optimum itself stays a solution for both
    // solvers: a cutoff within them already counts as proved optimal.
    const double cutoff = cutoffAtOptimum && !std::isnan(opt)
                              ? opt + 1e-4 * std::max(1.0, std::fabs(opt))
                              : NAN;
    if (cutoffAtOptimum && std::isnan(opt))
      std::printf("%-9s no known optimum: no cutoff\n", name.c_str());
    const Ours o = solve_ours(env, file, seconds, trace, logged, searchLog, cutoff, heuLevel,
                              branchLimit);
    Peer c;
    if (peers) c = run_cbc(file, dir, seconds, cutoff, heuLevel);
    const double per = o.lp.simplex > 0 ? static_cast<double>(o.lp.iters) / o.lp.simplex : 0.0;
    const double dualShare = o.lp.iters > 0 ? 100.0 * o.lp.dualIters / o.lp.iters : 0.0;
    std::printf(
        "%-9s %-8s %14.6f %8d %7d %9d %8.2f | %6ld %7.1f %6ld %5.1f %4ld %4ld | %8ld %9ld %8.2f %s\n",
        name.c_str(), verdict(o, opt), o.obj, o.nodes, o.lps, o.iters, o.seconds, o.lp.simplex,
        per, o.lp.most, dualShare, o.lp.barrier, o.lp.limited, c.nodes, c.iters, c.seconds,
        !c.ran ? "-" : c.optimal ? "opt" : "stopped");
    if (!o.fault.empty()) std::printf("%-9s point breaks the model: %s\n", name.c_str(), o.fault.c_str());
    std::fflush(stdout);
    if (file != path) std::remove(file.c_str());
  }
  QVdeleteEnv(&env);
  rmdir(dir.c_str());
  return 0;
}
