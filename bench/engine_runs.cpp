// Engine runs through the embedding interface, as the planner makes them:
// each run creates an environment, opens a log, runs "MEM" and "QUIT" and
// deletes the environment. Prints one table of milliseconds per run.
//   engine_runs [runs [log folder]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "telvd10.h"

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  std::string folder = argc > 2 ? argv[2] : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr ? tmp : "/tmp";
  }
  const std::string log = folder + "/engine_runs.log";

  std::vector<double> ms;
  ms.reserve(runs);
  int failures = 0;
  using Clock = std::chrono::steady_clock;
  const auto all = Clock::now();
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    TlvEnv *env = QVcreateEnvTlv();
    if (env == nullptr) {
      ++failures;
      continue;
    }
    if (QVopenLogFileTlv(env, log.c_str()) != 0) ++failures;
    if (QVexecuteScriptTlv(env, "MEM\nQUIT\n") != 0) ++failures;
    QVdeleteEnvTlv(env);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const double total = std::chrono::duration<double, std::milli>(Clock::now() - all).count();
  std::remove(log.c_str());
  if (ms.empty()) {
    std::printf("no run succeeded\n");
    return 1;
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  auto pct = [&](double p) { return sorted[size_t(p * double(sorted.size() - 1) + 0.5)]; };

  std::printf("%-32s %6s %10s %10s %10s %10s %10s %8s\n", "workload", "runs", "total ms",
              "ms/run", "min", "median", "p95", "failed");
  std::printf("%-32s %6d %10.1f %10.3f %10.3f %10.3f %10.3f %8d\n",
              "create, log, MEM+QUIT, delete", runs, total, total / runs, sorted.front(),
              pct(0.5), pct(0.95), failures);
  return failures == 0 ? 0 : 1;
}
