// Netlib benchmark: every model of the shared Netlib set solved by our dual
// simplex, our primal simplex and our free choice of method (presolve off),
// by CLP's dual simplex and by GLPK's dual simplex, one after another in one
// run, each in a process of its own reading the same unpacked .mps file; ours
// read it with the library's own MPS reader. Times are wall-clock seconds of
// the whole process (start, reading the file, solving); beside them stands
// the solve time alone (ours: QVoptimize; CLP: the time it prints in its last
// line). CLP runs its dual and its primal simplex; our dual is compared with
// CLP's dual, our primal with CLP's primal. The ratios are each one's time over
// CLP's, and the last lines give their geometric means over the models that
// both solvers of a ratio solved to the optimum, for the solve times also over
// the models where CLP's dual needs at least 0.05 s to solve.
//
// With --presolve the run compares presolve instead: every model solved by
// our free choice of method with the LP presolve on (level 126) and off, and
// by `clp FILE -presolve on -dualsimplex`; per model the rows, columns and
// nonzeros left by our presolve beside those of CLP's "Presolve" line, our
// presolve time (the time column of the presolve log's last line), our whole
// process with presolve on and off, CLP's, and at the end the geometric means
// of our time with presolve on over CLP's and over ours with presolve off on
// the models where CLP needs at least 0.05 s to solve.
//
// Usage: netlib_bench [--data DIR] [--repeat N] [--timeout S] [--skip-primal M1,M2,...]
//                     [--no-peers] [--presolve] [model ...]
//   --repeat N       run every solver N times and keep the shortest time
//   --timeout S      stop a solver after S seconds (default 600)
//   --skip-primal L  models (comma-separated) our primal simplex is not run
//                    on (default none)
// Peers are the programs `clp` and `glpsol` (scripts/install-deps --bench);
// CLP runs with its presolve off, as ours does; GLPK's has it off by default.
// GLPK takes the RHS entry of the objective row as the objective constant
// itself, where the others take minus that value (e226 has one); its
// objective is put on the same footing by adding twice our constant.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "mps_test_reader.h"
#include "quorv.h"

extern char** environ;

#ifndef NETLIB_BENCH_DATA
#define NETLIB_BENCH_DATA "../shared/data/netlib"
#endif

namespace {

constexpr double REL_TOL = 1e-6;

// ---------------------------------------------------------------------------
// Our solver, run in a child process of this program ("--solve FILE").

const char* status_word(int s) {
  switch (s) {
    case QV_STATUS_OPTIMUM: return "optimal";
    case QV_STATUS_INFEASIBLE: return "infeasible";
    case QV_STATUS_UNBOUNDED: return "unbounded";
    case QV_STATUS_INFEASIBLE_OR_UNBOUNDED: return "inf-or-unb";
    case QV_STATUS_LOADED: return "stopped";
    default: return "other";
  }
}

int solve_child(const std::string& path, int method) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr) {
    std::printf("RESULT create-error nan -1 nan nan 0 0 0\n");
    return 0;
  }
  const double r0 = cpu_seconds();
  code = QVreadMPSFile(model, path.c_str(), 1);
  const double readSeconds = cpu_seconds() - r0;
  if (code != 0) {
    int line = 0;
    char text[1024] = "";
    QVgetFileError(model, &line, text);
    std::printf("RESULT read-error-%d nan -1 nan %.6f 0 0 0\nline %d: %s\n", code, readSeconds,
                line, text);
    QVdeleteEnv(&env);
    return 0;
  }
  int rows = 0, cols = 0;
  double objConst = 0.0;
  QVgetInfo(model, QV_IINFO_NUM_CONS, &rows);
  QVgetInfo(model, QV_IINFO_NUM_VARS, &cols);
  QVgetLPData(model, nullptr, &objConst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  code = QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
  if (code != 0) {
    std::printf("RESULT param-error-%d nan -1 nan %.6f %d %d %.17g\n", code, readSeconds, rows,
                cols, objConst);
    QVdeleteEnv(&env);
    return 0;
  }
  int status = 0;
  const double t0 = cpu_seconds();
  code = QVoptimize(model, method, &status);
  const double t = cpu_seconds() - t0;
  double obj = NAN;
  int iters = -1;
  QVgetInfo(model, QV_IINFO_SIM_ITER, &iters);
  if (code == 0 && status == QV_STATUS_OPTIMUM) QVgetObjective(model, &obj);
  const std::string word =
      code != 0 ? "error-" + std::to_string(code) : std::string(status_word(status));
  std::printf("RESULT %s %.17g %d %.6f %.6f %d %d %.17g\n", word.c_str(), obj, iters, t,
              readSeconds, rows, cols, objConst);
  QVdeleteEnv(&env);
  return 0;
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// The time column of the presolve log's last pass line (" sp1   ...  0.02").
double presolve_seconds(const std::string& log) {
  double t = 0.0;
  std::istringstream in(log);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("tpre", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.size() < 5 || line[0] != ' ' || line[4] != ' ') {
      if (!line.empty()) inTable = false;
      continue;
    }
    const size_t at = line.find_last_of(' ');
    t = std::strtod(line.c_str() + at + 1, nullptr);
  }
  return t;
}

// One solve with the given presolve level ("--solve-pre FILE LEVEL"):
// RESULT-PRE status objective iterations solve-seconds rows cols nonzeros
// presolve-seconds (the reduced sizes; the model's own without presolve).
int solve_presolved_child(const std::string& path, int level) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr || QVreadMPSFile(model, path.c_str(), 1) != 0) {
    std::printf("RESULT-PRE error nan -1 nan 0 0 0 0\n");
    if (env != nullptr) QVdeleteEnv(&env);
    return 0;
  }
  std::string log;
  QVsetModelLogfunc(model, collect_log, &log);
  QVsetModelIntParameter(model, QV_IPARAM_LP_PRINTLEVEL, 1);
  QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, level);
  int status = 0;
  const double t0 = cpu_seconds();
  code = QVoptimize(model, 0, &status);
  const double t = cpu_seconds() - t0;
  double obj = NAN;
  int iters = -1, rows = 0, cols = 0, nnz = 0;
  QVgetInfo(model, QV_IINFO_SIM_ITER, &iters);
  if (code == 0 && status == QV_STATUS_OPTIMUM) QVgetObjective(model, &obj);
  if (level != 0) {
    QVgetInfo(model, QV_IINFO_NUM_RDCONS, &rows);
    QVgetInfo(model, QV_IINFO_NUM_RDVARS, &cols);
    QVgetInfo(model, QV_IINFO_NUM_RDNONZ, &nnz);
  } else {
    QVgetDimensions(model, &cols, &rows, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
  }
  const std::string word =
      code != 0 ? "error-" + std::to_string(code) : std::string(status_word(status));
  std::printf("RESULT-PRE %s %.17g %d %.6f %d %d %d %.3f\n", word.c_str(), obj, iters, t, rows,
              cols, nnz, level != 0 ? presolve_seconds(log) : 0.0);
  QVdeleteEnv(&env);
  return 0;
}

struct PresolvedResult {
  RunResult run;
  double solveSeconds = NAN;
  int rows = 0, cols = 0, nnz = 0;
  double presolveSeconds = NAN;
};

PresolvedResult run_presolved(const std::string& self, const std::string& mps, int level,
                              int repeat, double timeout) {
  PresolvedResult best;
  for (int k = 0; k < repeat; ++k) {
    PresolvedResult o;
    o.run = run_program({self, "--solve-pre", mps, std::to_string(level)}, timeout);
    const size_t at = o.run.output.rfind("RESULT-PRE ");
    if (o.run.ran && at != std::string::npos) {
      std::istringstream in(o.run.output.substr(at + 11));
      std::string obj, solve, pre;
      in >> o.run.status >> obj >> o.run.iters >> solve >> o.rows >> o.cols >> o.nnz >> pre;
      o.run.obj = std::strtod(obj.c_str(), nullptr);
      o.solveSeconds = std::strtod(solve.c_str(), nullptr);
      o.presolveSeconds = std::strtod(pre.c_str(), nullptr);
    } else if (o.run.ran) {
      o.run.status = "no result";
    }
    if (k == 0 || (o.run.ran && (!best.run.ran || o.run.seconds < best.run.seconds))) best = o;
    if (!o.run.ran) break;
  }
  return best;
}

// CLP's "Presolve 7 (-20) rows, 10 (-22) columns and 28 (-55) elements".
void parse_clp_presolve(const RunResult& r, int* rows, int* cols, int* nnz) {
  *rows = *cols = *nnz = -1;
  const size_t at = r.output.find("Presolve ");
  if (at == std::string::npos) return;
  const char* p = r.output.c_str() + at + 9;
  char* end = nullptr;
  *rows = static_cast<int>(std::strtol(p, &end, 10));
  const char* c = std::strstr(end, "rows, ");
  if (c == nullptr) return;
  *cols = static_cast<int>(std::strtol(c + 6, &end, 10));
  const char* e = std::strstr(end, "columns and ");
  if (e == nullptr) return;
  *nnz = static_cast<int>(std::strtol(e + 12, nullptr, 10));
}

// One run of ours: the process as a whole plus what the child reported.
struct OursResult {
  RunResult run;
  double solveSeconds = NAN;  // QVoptimize alone
  double readSeconds = NAN;   // QVreadMPSFile alone
  int rows = 0;
  int cols = 0;
  double objConst = 0.0;
};

void parse_ours(OursResult* o) {
  RunResult* r = &o->run;
  const size_t at = r->output.rfind("RESULT ");
  if (!r->ran || at == std::string::npos) {
    if (r->ran) r->status = "no result";
    return;
  }
  std::istringstream in(r->output.substr(at + 7));
  std::string obj, solve, read, objConst;
  in >> r->status >> obj >> r->iters >> solve >> read >> o->rows >> o->cols >> objConst;
  r->obj = std::strtod(obj.c_str(), nullptr);
  o->solveSeconds = std::strtod(solve.c_str(), nullptr);
  o->readSeconds = std::strtod(read.c_str(), nullptr);
  o->objConst = std::strtod(objConst.c_str(), nullptr);
}

// Runs our solver `repeat` times with one method and keeps the fastest run.
OursResult run_ours(const std::string& self, const std::string& mps, int method, int repeat,
                    double timeout) {
  OursResult best;
  for (int k = 0; k < repeat; ++k) {
    OursResult o;
    o.run = run_program({self, "--solve", mps, std::to_string(method)}, timeout);
    parse_ours(&o);
    if (k == 0 || (o.run.ran && (!best.run.ran || o.run.seconds < best.run.seconds))) best = o;
    if (!o.run.ran) break;
  }
  return best;
}

// The last iteration line "*    13: obj =  -4.647531429e+02 inf = ..." and
// the verdict "OPTIMAL LP SOLUTION FOUND".
void parse_glpk(RunResult* r, double objConst) {
  if (!r->ran) return;
  const std::string& out = r->output;
  if (out.find("OPTIMAL LP SOLUTION FOUND") != std::string::npos) {
    r->status = "optimal";
  } else if (out.find("PROBLEM HAS NO PRIMAL FEASIBLE SOLUTION") != std::string::npos) {
    r->status = "infeasible";
  } else if (out.find("PROBLEM HAS UNBOUNDED SOLUTION") != std::string::npos) {
    r->status = "unbounded";
  } else {
    r->status = "unknown";
  }
  const size_t at = out.rfind(": obj = ");
  if (at == std::string::npos) return;
  size_t lineStart = out.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  const char* p = out.c_str() + lineStart;
  while (*p == '*' || *p == '#' || *p == ' ') ++p;
  r->iters = std::strtol(p, nullptr, 10);
  if (r->status == "optimal") r->obj = std::strtod(out.c_str() + at + 8, nullptr) + 2.0 * objConst;
}

template <typename Parse>
RunResult best_of(int repeat, const std::vector<std::string>& args, double timeout,
                  Parse parse) {
  RunResult best;
  for (int k = 0; k < repeat; ++k) {
    RunResult r = run_program(args, timeout);
    parse(&r);
    if (k == 0 || (r.ran && (!best.ran || r.seconds < best.seconds))) best = r;
    if (!r.ran) break;
  }
  return best;
}

bool matches(const RunResult& r, double optimum) {
  return r.status == "optimal" &&
         std::fabs(r.obj - optimum) <= REL_TOL * std::max(1.0, std::fabs(optimum));
}

std::string verdict(const RunResult& r, double optimum) {
  if (matches(r, optimum)) return "ok";
  if (r.status == "optimal") return "WRONG";
  return r.status;
}

// Geometric mean of time ratios over CLP, gathered model by model.
struct RatioMean {
  double logSum = 0.0;
  int count = 0;

  // Adds a/b when both solved the model to the optimum; returns the ratio as
  // printed in the table, "-" when it does not count.
  std::string add(bool ok, double seconds, bool okClp, double clpSeconds,
                  const std::string& model = "") {
    if (!ok || !okClp) return "-";
    const double ratio = seconds / clpSeconds;
    add_quiet(model, ratio);
    return std::to_string(ratio).substr(0, 7);
  }
  void print(const char* who) const {
    if (count > 0)
      std::printf("geometric mean of time %s / CLP: %.3f over %d models\n", who,
                  std::exp(logSum / count), count);
  }
  double worst = 0.0;
  std::string worstModel;
  // Adds a ratio that only feeds the mean (no table column).
  void add_quiet(const std::string& model, double ratio) {
    logSum += std::log(ratio);
    ++count;
    if (ratio > worst) {
      worst = ratio;
      worstModel = model;
    }
  }
  void print_with_worst(const char* who) const {
    if (count > 0)
      std::printf("geometric mean of time %s: %.3f over %d models, largest %.3f (%s)\n", who,
                  std::exp(logSum / count), count, worst, worstModel.c_str());
  }
};

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--solve") == 0)
    return solve_child(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "--solve-pre") == 0)
    return solve_presolved_child(argv[2], std::atoi(argv[3]));

  std::string dir = NETLIB_BENCH_DATA;
  int repeat = 1;
  double timeout = 600.0;
  bool peers = true, presolveRun = false;
  std::vector<std::string> skipPrimal;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else if (a == "--skip-primal" && i + 1 < argc) {
      skipPrimal = split_list(argv[++i]);
    } else if (a == "--no-peers") {
      peers = false;
    } else if (a == "--presolve") {
      presolveRun = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr,
                   "usage: %s [--data DIR] [--repeat N] [--timeout S] [--skip-primal M1,M2,...] "
                   "[--no-peers] [--presolve] [model ...]\n",
                   argv[0]);
      return 2;
    } else {
      only.push_back(a);
    }
  }

  std::vector<std::pair<std::string, double>> optima;
  std::string error;
  if (!mpstest::read_optima(dir + "/optima.csv", &optima, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  char tmpl[] = "/tmp/netlib_bench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string tmp = tmpl;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  if (presolveRun) {
    constexpr double kSlowClpPre = 0.05;
    std::printf("%-9s %6s %6s %7s | %6s %6s %7s %7s | %6s %6s %7s | %-8s %8s %8s %7s | %-8s "
                "%8s %8s %8s\n",
                "model", "rows", "cols", "nnz", "rows", "cols", "nnz", "pre s", "clp r",
                "clp c", "clp nz", "on", "total s", "off s", "on/off", "clp", "total s",
                "clp sol", "on/clp");
    RatioMean onOverClp, onOverOff;
    std::vector<std::string> preFailures;
    for (const auto& [name, optimum] : optima) {
      if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
      const std::string gz = dir + "/" + name + ".mps.gz";
      const std::string mps = tmp + "/" + name + ".mps";
      if (!mpstest::unpack_to(gz, mps, &error)) {
        preFailures.push_back(name + ": " + error);
        continue;
      }
      const PresolvedResult on = run_presolved(self, mps, 126, repeat, timeout);
      const PresolvedResult off = run_presolved(self, mps, 0, repeat, timeout);
      RunResult clp;
      int cr = -1, cc = -1, cn = -1;
      if (peers) {
        clp = best_of(repeat, {"clp", mps, "-presolve", "on", "-dualsimplex"}, timeout,
                      parse_clp);
        parse_clp_presolve(clp, &cr, &cc, &cn);
      }
      const bool okOn = matches(on.run, optimum), okOff = matches(off.run, optimum);
      const bool okClp = matches(clp, optimum);
      if (!okOn) preFailures.push_back(name + " (presolve on): " + verdict(on.run, optimum));
      if (!okOff) preFailures.push_back(name + " (presolve off): " + verdict(off.run, optimum));
      std::string rOff = "-", rClp = "-";
      if (okClp && clp.solveSeconds >= kSlowClpPre) {
        rClp = onOverClp.add(okOn, on.run.seconds, okClp, clp.seconds, name);
        rOff = onOverOff.add(okOn, on.run.seconds, okOff, off.run.seconds, name);
      }
      std::printf("%-9s %6d %6d %7d | %6d %6d %7d %7.3f | %6d %6d %7d | %-8s %8.3f %8.3f %7s | "
                  "%-8s %8.3f %8.3f %8s\n",
                  name.c_str(), off.rows, off.cols, off.nnz, on.rows, on.cols, on.nnz,
                  on.presolveSeconds, cr, cc, cn, verdict(on.run, optimum).c_str(),
                  on.run.seconds, off.run.seconds, rOff.c_str(),
                  peers ? verdict(clp, optimum).c_str() : "-", clp.seconds, clp.solveSeconds,
                  rClp.c_str());
      std::fflush(stdout);
      std::filesystem::remove(mps);
    }
    std::filesystem::remove_all(tmp);
    onOverClp.print_with_worst("presolve on / CLP presolve on, whole process, CLP >= 0.05 s");
    onOverOff.print_with_worst("presolve on / presolve off, whole process, CLP >= 0.05 s");
    for (const std::string& f : preFailures) std::printf("failed: %s\n", f.c_str());
    std::printf("rows, cols, nnz: as read, then after our presolve (the reduced model); clp r, "
                "clp c, clp nz: CLP's presolve line;\npre s: our presolve (its log's time "
                "column); total s: wall-clock seconds of the whole process, the shortest of %d "
                "run(s);\nclp sol: CLP's solve time as it prints it.\n",
                repeat);
    return preFailures.empty() ? 0 : 1;
  }

  std::printf("%-9s %5s %6s | %-8s %15s %7s %7s %8s %8s %7s | %-8s %7s %8s %7s | %-8s %7s %8s "
              "%7s | %-8s %7s %8s | %-8s %7s %8s %7s | %8s %8s %8s %7s %8s %8s %7s %8s\n",
              "model", "rows", "cols", "dual", "objective", "iters", "read s", "solve s",
              "total s", "/clp", "primal", "iters", "total s", "/clp", "free", "iters", "total s",
              "/clp", "clp", "iters", "total s", "glpk", "iters", "total s", "/clp", "clpd sol",
              "dual sol", "/clpd", "clpp", "clpp sol", "prim sol", "/clpp", "p total");
  RatioMean meanDual, meanPrimal, meanFree, meanGlpk;
  // Solve times alone: ours over CLP's same method, on every model both solved
  // and on those where CLP's dual solve needs at least kSlowClp seconds.
  constexpr double kSlowClp = 0.05;
  RatioMean solveDual, solvePrimal, solveDualSlow, solvePrimalSlow, totalPrimalVsClpPrimal;
  int dualOk = 0, primalOk = 0, primalRun = 0, freeOk = 0, models = 0;
  std::vector<std::string> failures;
  auto note_failure = [&](const char* method, const std::string& name, const RunResult& r,
                          double optimum) {
    failures.push_back(name + " (" + method + "): " + verdict(r, optimum) + " obj " +
                       std::to_string(r.obj) + " iters " + std::to_string(r.iters));
  };
  for (const auto& [name, optimum] : optima) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    ++models;
    const std::string gz = dir + "/" + name + ".mps.gz";
    const std::string mps = tmp + "/" + name + ".mps";
    if (!mpstest::unpack_to(gz, mps, &error)) {
      std::printf("%-9s %s\n", name.c_str(), error.c_str());
      failures.push_back(name + ": " + error);
      continue;
    }

    const OursResult dual = run_ours(self, mps, 2, repeat, timeout);
    const bool primalSkipped =
        std::find(skipPrimal.begin(), skipPrimal.end(), name) != skipPrimal.end();
    OursResult primal;
    if (!primalSkipped) {
      primal = run_ours(self, mps, 1, repeat, timeout);
      ++primalRun;
    }
    const OursResult freeRun = run_ours(self, mps, 0, repeat, timeout);
    RunResult clp, clpPrimal, glpk;
    if (peers) {
      clp = best_of(repeat, {"clp", mps, "-presolve", "off", "-dualsimplex"}, timeout, parse_clp);
      if (!primalSkipped)
        clpPrimal = best_of(repeat, {"clp", mps, "-presolve", "off", "-primalsimplex"}, timeout,
                            parse_clp);
      glpk = best_of(repeat, {"glpsol", "--dual", "--mps", mps}, timeout,
                     [&](RunResult* r) { parse_glpk(r, dual.objConst); });
    }
    const bool okClp = matches(clp, optimum);
    const bool okClpPrimal = matches(clpPrimal, optimum);
    // CLP prints its solve time in milliseconds: a zero counts as half of one.
    const double clpSolve = std::max(clp.solveSeconds, 0.0005);
    const double clpPrimalSolve = std::max(clpPrimal.solveSeconds, 0.0005);
    const bool slow = okClp && clp.solveSeconds >= kSlowClp;

    const bool okDual = matches(dual.run, optimum);
    dualOk += okDual;
    if (!okDual) note_failure("dual", name, dual.run, optimum);
    const std::string rDual = meanDual.add(okDual, dual.run.seconds, okClp, clp.seconds);
    const std::string rDualSolve = solveDual.add(okDual, dual.solveSeconds, okClp, clpSolve, name);
    if (okDual && slow) solveDualSlow.add_quiet(name, dual.solveSeconds / clpSolve);
    std::string rPrimalSolve = "-", primalSolveTime = "-", rPrimalTotal = "-";

    std::string primalWord = "skipped", rPrimal = "-", primalIters = "-", primalTime = "-";
    if (!primalSkipped) {
      char buf[32];
      primalIters = std::to_string(primal.run.iters);
      std::snprintf(buf, sizeof buf, "%.3f", primal.run.seconds);
      primalTime = buf;
      const bool okPrimal = matches(primal.run, optimum);
      primalOk += okPrimal;
      if (!okPrimal) note_failure("primal", name, primal.run, optimum);
      primalWord = verdict(primal.run, optimum);
      rPrimal = meanPrimal.add(okPrimal, primal.run.seconds, okClp, clp.seconds);
      std::snprintf(buf, sizeof buf, "%.3f", primal.solveSeconds);
      primalSolveTime = buf;
      rPrimalSolve = solvePrimal.add(okPrimal, primal.solveSeconds, okClpPrimal, clpPrimalSolve,
                                     name);
      rPrimalTotal = totalPrimalVsClpPrimal.add(okPrimal, primal.run.seconds, okClpPrimal,
                                                clpPrimal.seconds, name);
      if (okPrimal && okClpPrimal && slow)
        solvePrimalSlow.add_quiet(name, primal.solveSeconds / clpPrimalSolve);
    }

    const bool okFree = matches(freeRun.run, optimum);
    freeOk += okFree;
    if (!okFree) note_failure("free", name, freeRun.run, optimum);
    const std::string rFree = meanFree.add(okFree, freeRun.run.seconds, okClp, clp.seconds);

    const std::string rGlpk = meanGlpk.add(matches(glpk, optimum), glpk.seconds, okClp,
                                           clp.seconds);
    std::printf("%-9s %5d %6d | %-8s %15.8g %7ld %7.3f %8.3f %8.3f %7s | %-8s %7s %8s %7s | "
                "%-8s %7ld %8.3f %7s | %-8s %7ld %8.3f | %-8s %7ld %8.3f %7s | %8.3f %8.3f %8s "
                "%7s %8.3f %8s %7s %8s\n",
                name.c_str(), dual.rows, dual.cols, verdict(dual.run, optimum).c_str(),
                dual.run.obj, dual.run.iters, dual.readSeconds, dual.solveSeconds,
                dual.run.seconds, rDual.c_str(), primalWord.c_str(), primalIters.c_str(),
                primalTime.c_str(), rPrimal.c_str(), verdict(freeRun.run, optimum).c_str(),
                freeRun.run.iters, freeRun.run.seconds, rFree.c_str(),
                peers ? verdict(clp, optimum).c_str() : "-", clp.iters, clp.seconds,
                peers ? verdict(glpk, optimum).c_str() : "-", glpk.iters, glpk.seconds,
                rGlpk.c_str(), clp.solveSeconds, dual.solveSeconds, rDualSolve.c_str(),
                primalSkipped ? "-" : verdict(clpPrimal, optimum).c_str(),
                clpPrimal.solveSeconds, primalSolveTime.c_str(), rPrimalSolve.c_str(),
                rPrimalTotal.c_str());
    std::fflush(stdout);
    std::filesystem::remove(mps);
  }
  std::filesystem::remove_all(tmp);

  std::printf("\noptimal within %.0e relative: dual %d of %d, primal %d of %d (%d skipped), "
              "free %d of %d models\n",
              REL_TOL, dualOk, models, primalOk, primalRun, models - primalRun, freeOk, models);
  meanDual.print("dual");
  meanPrimal.print("primal");
  meanFree.print("free");
  meanGlpk.print("GLPK");
  totalPrimalVsClpPrimal.print_with_worst("primal / CLP primal, whole process");
  solveDual.print_with_worst("dual / CLP dual, solve alone");
  solvePrimal.print_with_worst("primal / CLP primal, solve alone");
  solveDualSlow.print_with_worst("dual / CLP dual, solve alone, where CLP's dual needs >= 0.05 s");
  solvePrimalSlow.print_with_worst(
      "primal / CLP primal, solve alone, where CLP's dual needs >= 0.05 s");
  for (const std::string& f : failures) std::printf("failed: %s\n", f.c_str());
  std::printf("times: wall-clock seconds of the whole process (start, read, solve), the "
              "shortest of %d run(s);\nread s: QVreadMPSFile alone; solve s, dual sol, prim sol: "
              "QVoptimize alone (processor seconds);\nclpd sol, clpp sol: CLP's dual and primal "
              "solve time as it prints it (processor seconds);\n/clp: total time over CLP's dual; "
              "/clpd, /clpp: solve alone over CLP's dual, primal; p total: our primal's total over "
              "CLP primal's;\nratios on models both solved to the optimum. rows/cols as "
              "read, with slack columns of ranged rows.\n",
              repeat);
  return failures.empty() ? 0 : 1;
}
