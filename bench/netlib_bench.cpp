// Netlib benchmark: every model of the shared Netlib set solved by our dual
// simplex (presolve off), by CLP's dual simplex and by GLPK's dual simplex,
// one after another in one run, each in a process of its own reading the
// same unpacked .mps file. Times are wall-clock seconds of the whole process
// (start, reading the file, solving); the ratios are ours and GLPK's time over
// CLP's, and the last lines give their geometric means over the models that
// both solvers of a ratio solved to the optimum.
//
// Usage: netlib_bench [--data DIR] [--repeat N] [--timeout S] [--no-peers] [model ...]
//   --repeat N   run every solver N times and keep the shortest time
//   --timeout S  stop a solver after S seconds (default 600)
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "quorv.h"

extern char** environ;

#ifndef NETLIB_BENCH_DATA
#define NETLIB_BENCH_DATA "../shared/data/netlib"
#endif

namespace {

constexpr double REL_TOL = 1e-6;

struct RunResult {
  bool ran = false;       // the process ended by itself with exit code 0
  bool timedOut = false;
  std::string status;     // "optimal", "infeasible", ... or what went wrong
  double obj = NAN;
  long iters = -1;
  double seconds = NAN;   // wall clock of the process
  std::string output;
};

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs a program (no shell: every argument goes as it is) and collects its
// standard output and error. Stops it after `timeout` seconds.
RunResult run_program(const std::vector<std::string>& args, double timeout) {
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0) {
    r.status = "pipe failed";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const double t0 = now_seconds();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    r.status = "cannot start " + args[0];
    return r;
  }
  int wstatus = 0;
  bool exited = false;
  bool open = true;
  char buf[1 << 15];
  while (!exited || open) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got > 0) {
          r.output.append(buf, static_cast<size_t>(got));
        } else {
          open = false;
        }
      }
    } else {
      usleep(2000);
    }
    if (!exited) {
      const pid_t w = waitpid(pid, &wstatus, WNOHANG);
      if (w == pid) {
        exited = true;
        r.seconds = now_seconds() - t0;
      } else if (now_seconds() - t0 > timeout) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        exited = true;
        r.timedOut = true;
        r.seconds = now_seconds() - t0;
      }
    }
  }
  close(fds[0]);
  if (r.timedOut) {
    r.status = "timeout";
  } else if (WIFSIGNALED(wstatus)) {
    r.status = std::string("killed by signal ") + std::to_string(WTERMSIG(wstatus));
  } else if (WEXITSTATUS(wstatus) != 0) {
    r.status = "exit code " + std::to_string(WEXITSTATUS(wstatus));
  } else {
    r.ran = true;
  }
  return r;
}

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

int solve_child(const std::string& path) {
  mpstest::MpsModel lp;
  std::string error;
  if (!mpstest::read_mps_file(path, &lp, &error)) {
    std::printf("RESULT read-error nan -1 0\n%s\n", error.c_str());
    return 0;
  }
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr) {
    std::printf("RESULT create-error nan -1 0\n");
    return 0;
  }
  code = mpstest::load_into(model, lp);
  if (code == 0) code = QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
  if (code != 0) {
    std::printf("RESULT load-error-%d nan -1 0\n", code);
    return 0;
  }
  int status = 0;
  const double t0 = now_seconds();
  code = QVoptimize(model, 2, &status);
  const double t = now_seconds() - t0;
  double obj = NAN;
  int iters = -1;
  QVgetInfo(model, QV_IINFO_SIM_ITER, &iters);
  if (code == 0 && status == QV_STATUS_OPTIMUM) QVgetObjective(model, &obj);
  if (code != 0) {
    std::printf("RESULT error-%d %.17g %d %.6f\n", code, obj, iters, t);
  } else {
    std::printf("RESULT %s %.17g %d %.6f\n", status_word(status), obj, iters, t);
  }
  QVdeleteEnv(&env);
  return 0;
}

void parse_ours(RunResult* r, double* solveSeconds) {
  const size_t at = r->output.rfind("RESULT ");
  if (!r->ran || at == std::string::npos) {
    if (r->ran) r->status = "no result";
    return;
  }
  std::istringstream in(r->output.substr(at + 7));
  std::string obj;
  in >> r->status >> obj >> r->iters >> *solveSeconds;
  r->obj = std::strtod(obj.c_str(), nullptr);
}

// "Optimal objective -464.7531429 - 18 iterations time 0.002"
void parse_clp(RunResult* r) {
  if (!r->ran) return;
  const std::string& out = r->output;
  size_t at = out.find("Optimal objective ");
  if (at != std::string::npos) {
    r->status = "optimal";
    const char* p = out.c_str() + at + std::strlen("Optimal objective ");
    char* end;
    r->obj = std::strtod(p, &end);
    const char* dash = std::strstr(end, "- ");
    if (dash != nullptr) r->iters = std::strtol(dash + 2, nullptr, 10);
    return;
  }
  for (const char* word : {"infeasible", "unbounded", "Stopped"}) {
    if (out.find(word) != std::string::npos) {
      r->status = word;
      return;
    }
  }
  r->status = "unknown";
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--solve") == 0) return solve_child(argv[2]);

  std::string dir = NETLIB_BENCH_DATA;
  int repeat = 1;
  double timeout = 600.0;
  bool peers = true;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else if (a == "--no-peers") {
      peers = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr,
                   "usage: %s [--data DIR] [--repeat N] [--timeout S] [--no-peers] [model ...]\n",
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

  std::printf("%-9s %5s %6s | %-8s %15s %7s %8s %8s %7s | %-8s %7s %8s | %-8s %7s %8s %7s\n",
              "model", "rows", "cols", "ours", "objective", "iters", "solve s", "total s",
              "/clp", "clp", "iters", "total s", "glpk", "iters", "total s", "/clp");
  double logOurs = 0.0, logGlpk = 0.0;
  int nOurs = 0, nGlpk = 0, oursOk = 0, models = 0;
  std::vector<std::string> failures;
  for (const auto& [name, optimum] : optima) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    ++models;
    const std::string gz = dir + "/" + name + ".mps.gz";
    const std::string mps = tmp + "/" + name + ".mps";
    mpstest::MpsModel lp;
    if (!mpstest::unpack_to(gz, mps, &error) || !mpstest::read_mps_file(mps, &lp, &error)) {
      std::printf("%-9s %s\n", name.c_str(), error.c_str());
      failures.push_back(name + ": " + error);
      continue;
    }

    double solveSeconds = NAN;
    RunResult ours;
    for (int k = 0; k < repeat; ++k) {
      RunResult r = run_program({self, "--solve", mps}, timeout);
      double s = NAN;
      parse_ours(&r, &s);
      if (k == 0 || (r.ran && r.seconds < ours.seconds)) {
        ours = r;
        solveSeconds = s;
      }
      if (!r.ran) break;
    }
    RunResult clp, glpk;
    if (peers) {
      clp = best_of(repeat, {"clp", mps, "-presolve", "off", "-dualsimplex"}, timeout, parse_clp);
      glpk = best_of(repeat, {"glpsol", "--dual", "--mps", mps}, timeout,
                     [&](RunResult* r) { parse_glpk(r, lp.objConst); });
    }
    const bool okOurs = matches(ours, optimum);
    oursOk += okOurs;
    if (!okOurs) {
      failures.push_back(name + ": " + verdict(ours, optimum) + " obj " +
                         std::to_string(ours.obj) + " iters " + std::to_string(ours.iters));
    }
    std::string rOurs = "-", rGlpk = "-";
    const bool okClp = matches(clp, optimum);
    if (okOurs && okClp) {
      const double ratio = ours.seconds / clp.seconds;
      logOurs += std::log(ratio);
      ++nOurs;
      rOurs = std::to_string(ratio).substr(0, 7);
    }
    if (okClp && matches(glpk, optimum)) {
      const double ratio = glpk.seconds / clp.seconds;
      logGlpk += std::log(ratio);
      ++nGlpk;
      rGlpk = std::to_string(ratio).substr(0, 7);
    }
    std::printf("%-9s %5d %6d | %-8s %15.8g %7ld %8.3f %8.3f %7s | %-8s %7ld %8.3f | %-8s %7ld "
                "%8.3f %7s\n",
                name.c_str(), lp.numRows(), lp.numCols(), verdict(ours, optimum).c_str(), ours.obj,
                ours.iters, solveSeconds, ours.seconds, rOurs.c_str(),
                peers ? verdict(clp, optimum).c_str() : "-", clp.iters, clp.seconds,
                peers ? verdict(glpk, optimum).c_str() : "-", glpk.iters, glpk.seconds,
                rGlpk.c_str());
    std::fflush(stdout);
    std::filesystem::remove(mps);
  }
  std::filesystem::remove_all(tmp);

  std::printf("\nours optimal within %.0e relative: %d of %d models\n", REL_TOL, oursOk, models);
  if (nOurs > 0)
    std::printf("geometric mean of time ours / CLP: %.3f over %d models\n",
                std::exp(logOurs / nOurs), nOurs);
  if (nGlpk > 0)
    std::printf("geometric mean of time GLPK / CLP: %.3f over %d models\n",
                std::exp(logGlpk / nGlpk), nGlpk);
  for (const std::string& f : failures) std::printf("failed: %s\n", f.c_str());
  std::printf("times: wall-clock seconds of the whole process (start, read, solve), the "
              "shortest of %d run(s);\nsolve s: QVoptimize alone; /clp: total time over CLP's, on "
              "models both solved to the optimum.\n",
              repeat);
  return failures.empty() ? 0 : 1;
}
