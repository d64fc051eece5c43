// Small MIPs as console users write them, whole processes side by side:
// `telvar` with TAKE NAME.tlv, TERSE, GO; this program's own --solve (one
// process that reads the MPS glpsol writes and calls QVsolveMIP); glpsol
// --math NAME.mod; cbc on glpsol's MPS. Shortest of three runs of each,
// process start counted. The two shared models come from the test data
// folder (user-mips), the others from bench/mip_small.
// Then the planner's loop beside glpsol: planner_run's closing lines.
//   mip_small [--runs N] [--no-planner] [NAME ...]
//   mip_small --solve FILE.mps min|max     (the QVsolveMIP route, one run)
//   mip_small --start N   (telvar's start and quit: an empty session beside
//                          glpsol --version, in turn, shortest of N each; pin
//                          it to one core with taskset)
#include "bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "quorv.h"

namespace {

struct Model {
  const char* name;
  const char* dir;  // "shared" or "ours"
  bool maximize;
  const char* what;
};

const Model kModels[] = {
    {"jobsched", "shared", false, "one machine, 7 jobs, big-M disjunctions"},
    {"production", "shared", true, "4-period production plan, whole batches"},
    {"shop", "ours", false, "2-machine, 5-job shop, big-M pairs"},
    {"lotsize", "ours", false, "3 products, 8 periods, set-up binaries"},
    {"facility", "ours", false, "5 depots, 8 customers, 40 arcs"},
    {"mknap", "ours", true, "20 items, 3 limits"},
};

// The QVsolveMIP route: prints "objective branches lps", exit code 0 when
// the search ended optimal.
int solve_mps(const char* path, bool maximize) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) return 2;
  QuorvModel* m = QVcreateModel(env, &code);
  int rc = m == nullptr ? code : QVreadMPSFile(m, path, 0);
  if (rc == 0 && maximize) rc = QVsetModelIntParameter(m, QV_IPARAM_OBJSENSE, -1);
  int status = 0;
  if (rc == 0) rc = QVsolveMIP(m, &status);
  double obj = NAN;
  int branches = -1, lps = -1;
  if (rc == 0) {
    QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
    QVgetInfo(m, QV_IINFO_MIP_BRANCHCOUNT, &branches);
    QVgetInfo(m, QV_IINFO_MIP_LPCOUNT, &lps);
    std::printf("%.10g %d %d status %d\n", obj, branches, lps, status);
  } else {
    std::printf("error %d\n", rc);
  }
  QVdeleteModel(&m);
  QVdeleteEnv(&env);
  return rc == 0 && (status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) ? 0 : 1;
}

double number_after(const std::string& out, const char* key, bool last = false) {
  const size_t at = last ? out.rfind(key) : out.find(key);
  if (at == std::string::npos) return NAN;
  return std::strtod(out.c_str() + at + std::strlen(key), nullptr);
}

struct Side {
  double seconds = INFINITY;  // shortest run
  double obj = NAN;
  double branches = NAN;
  double lps = NAN;
  std::string why;  // what went wrong, empty when it ran
};

template <class Parse>
Side best_of(int runs, const std::vector<std::string>& args, const std::string& stdinPath,
             Parse parse) {
  Side s;
  for (int k = 0; k < runs; ++k) {
    RunResult r = run_program(args, 600, stdinPath);
    if (!r.ran) {
      s.why = r.status;
      return s;
    }
    if (r.seconds < s.seconds) s.seconds = r.seconds;
    parse(r.output, &s);
  }
  return s;
}

std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// One process with standard input from `input` and its output thrown
// away, wall seconds from the spawn to its end; NAN when it failed. No
// pipes or timeout thread: at a millisecond a run, they would weigh.
double spawn_seconds(const std::vector<std::string>& args, const char* input) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const double start = now_seconds();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (failed != 0 || waitpid(pid, &status, 0) != pid) return NAN;
  const double seconds = now_seconds() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : NAN;
}

// telvar with a session of QUIT alone beside glpsol --version, run in turn
// so that both see the same load.
int time_start(int runs, const std::string& telvar, const std::string& tmp) {
  const std::string session = tmp + "/quit.in";
  {
    std::ofstream f(session);
    f << "QUIT\n";
  }
  double tv = INFINITY, glp = INFINITY;
  for (int k = 0; k < runs; ++k) {
    const double a = spawn_seconds({telvar}, session.c_str());
    const double b = spawn_seconds({"glpsol", "--version"}, "/dev/null");
    if (std::isnan(a) || std::isnan(b)) {
      std::printf("start: %s failed\n", std::isnan(a) ? "telvar" : "glpsol --version");
      return 1;
    }
    tv = std::min(tv, a);
    glp = std::min(glp, b);
  }
  std::printf("start and quit, shortest of %d, ms: telvar %.3f, glpsol --version %.3f, ratio %.2f\n",
              runs, tv * 1e3, glp * 1e3, tv / glp);
  return 0;
}

bool same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--solve") == 0)
    return solve_mps(argv[2], std::strcmp(argv[3], "max") == 0);
  int runs = 3;
  int starts = 0;
  bool planner = true;
  std::vector<std::string> pick;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) starts = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--no-planner") == 0) planner = false;
    else pick.push_back(argv[i]);
  }
  const std::string self = self_path();
  const std::string bin = self.substr(0, self.rfind('/'));
  const std::string telvar = bin + "/telvar";
  char tmpl[] = "/tmp/mip_small-XXXXXX";
  const std::string tmp = mkdtemp(tmpl);
  if (starts > 0) {
    const int rc = time_start(starts, telvar, tmp);
    std::remove((tmp + "/quit.in").c_str());
    rmdir(tmp.c_str());
    return rc;
  }

  std::printf("shortest of %d runs, whole process, seconds; branches and LPs: ours by QVsolveMIP's counts, "
              "telvar's extended solver steps\n",
              runs);
  std::printf("%-11s %10s %9s %9s %9s %9s %9s %9s %9s %7s %7s  %s\n", "model", "optimum", "telvar", "steps",
              "QVsolve", "branches", "LPs", "glpsol", "cbc", "tv/glp", "qv/glp", "agree");
  double logTv = 0, logQv = 0, worstTv = 0;
  int counted = 0;
  for (const Model& md : kModels) {
    if (!pick.empty()) {
      bool want = false;
      for (const std::string& p : pick) want = want || p == md.name;
      if (!want) continue;
    }
    const std::string dir = std::strcmp(md.dir, "shared") == 0 ? std::string(MIP_SMALL_SHARED)
                                                               : std::string(MIP_SMALL_OURS);
    const std::string tlv = dir + "/" + md.name + ".tlv";
    const std::string mod = dir + "/" + md.name + ".mod";
    const std::string mps = tmp + "/" + md.name + ".mps";
    const std::string session = tmp + "/" + md.name + ".in";
    {
      std::ofstream f(session);
      f << "TAKE " << tlv << "\nTERSE\nGO\nQUIT\n";
    }
    RunResult w = run_program({"glpsol", "--math", mod, "--check", "--wfreemps", mps}, 60);
    if (!w.ran) {
      std::printf("%-11s glpsol could not write the MPS: %s\n", md.name, w.status.c_str());
      continue;
    }
    Side tv = best_of(runs, {telvar}, session, [](const std::string& out, Side* s) {
      s->obj = number_after(out, "Objective value:");
      s->branches = number_after(out, "Extended solver steps:");
    });
    Side qv = best_of(runs, {self, "--solve", mps, md.maximize ? "max" : "min"}, {},
                      [](const std::string& out, Side* s) {
                        double o = NAN, b = NAN, l = NAN;
                        if (std::sscanf(out.c_str(), "%lf %lf %lf", &o, &b, &l) == 3) {
                          s->obj = o;
                          s->branches = b;
                          s->lps = l;
                        }
                      });
    Side glp = best_of(runs, {"glpsol", "--math", mod}, {}, [](const std::string& out, Side* s) {
      if (out.find("INTEGER OPTIMAL SOLUTION FOUND") != std::string::npos)
        s->obj = number_after(out, "mip =", true);
    });
    std::vector<std::string> cbcArgs = {"cbc", mps};
    if (md.maximize) cbcArgs.insert(cbcArgs.end(), {"-objsense", "max"});
    cbcArgs.insert(cbcArgs.end(), {"-solve", "-quit"});
    Side cbc = best_of(runs, cbcArgs, {}, [](const std::string& out, Side* s) {
      s->obj = number_after(out, "Objective value:");
    });
    // glpsol's MPS carries the objective of a maximizing model as written;
    // ours reads it and is told the sense, cbc is given -objsense max.
    const bool agree = same(tv.obj, glp.obj) && same(qv.obj, glp.obj) &&
                       (std::isnan(cbc.obj) || same(cbc.obj, glp.obj));
    const double rTv = tv.seconds / glp.seconds, rQv = qv.seconds / glp.seconds;
    std::printf("%-11s %10.6g %9.4f %9.0f %9.4f %9.0f %9.0f %9.4f %9.4f %7.2f %7.2f  %s%s%s\n", md.name,
                glp.obj, tv.seconds, tv.branches, qv.seconds, qv.branches, qv.lps, glp.seconds, cbc.seconds,
                rTv, rQv, agree ? "yes" : "NO", tv.why.empty() ? "" : (" telvar: " + tv.why).c_str(),
                qv.why.empty() ? "" : (" QVsolveMIP: " + qv.why).c_str());
    if (std::isfinite(rTv) && std::isfinite(rQv)) {
      logTv += std::log(rTv);
      logQv += std::log(rQv);
      worstTv = std::max(worstTv, rTv);
      ++counted;
    }
  }
  if (counted > 0)
    std::printf("geometric mean over glpsol: telvar %.2f, QVsolveMIP %.2f; largest telvar ratio %.2f (goal: "
                "mean <= 1.0, none above 2)\n",
                std::exp(logTv / counted), std::exp(logQv / counted), worstTv);
  if (planner && pick.empty()) {
    // planner_run prints a row per total; its sum row and the ratio line
    // close the table.
    RunResult pr = run_program({bin + "/planner_run"}, 1200);
    const std::string& out = pr.output;
    const size_t sum = out.rfind("\n   sum ");
    std::printf("\nthe planner's loop (planner_run, totals 2-100, engine beside glpsol and cbc):\n%s",
                !pr.ran ? (pr.status + "\n").c_str()
                        : sum == std::string::npos ? "no sum row\n" : out.substr(sum + 1).c_str());
  }
  std::string cleanup = "rm -rf " + tmp;
  if (std::system(cleanup.c_str()) != 0) std::printf("could not remove %s\n", tmp.c_str());
  return 0;
}
