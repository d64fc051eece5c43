// Load of whole models given as instruction lists (QVloadNLPCode) beside the
// LP load of the same data (QVloadLPData), in one run: a linear model of
// 10^5 rows of 10 terms (and of half as many rows, to show how the time
// grows with the words) and a nonlinear model of about 10^6 words. Each load
// runs in a child process of its own, so that its peak memory above the
// generated input can be read from the kernel's high-water mark.
//
// Columns: model, words of the lists, our time and peak, the LP load's time
// and peak, and the time ratio (ours over the LP load's).
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_rng.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

using Rng = BenchRng;

struct Model {
  std::string name;
  int m = 0, n = 0;
  // Instruction lists.
  std::vector<int> code, conBeg, conLen;
  std::vector<int> objBeg{0}, objLen{0};
  std::vector<double> numbers;
  // The same rows as LP data, column-wise.
  std::vector<double> c, b, a;
  std::vector<int> colStart, rowIndex;
  std::string rowTypes;
  std::vector<double> lower, upper;
};

// Entries (row, column, value) turned column-wise.
void column_wise(Model& md, const std::vector<int>& er, const std::vector<int>& ec,
                 const std::vector<double>& ev) {
  md.colStart.assign(md.n + 1, 0);
  for (int j : ec) ++md.colStart[j + 1];
  for (int j = 0; j < md.n; ++j) md.colStart[j + 1] += md.colStart[j];
  std::vector<int> at(md.colStart.begin(), md.colStart.end() - 1);
  md.rowIndex.resize(er.size());
  md.a.resize(er.size());
  for (size_t k = 0; k < er.size(); ++k) {
    const int p = at[ec[k]]++;
    md.rowIndex[p] = er[k];
    md.a[p] = ev[k];
  }
}

// Rows of `terms` terms c·x, written as lists with their coefficients from a
// table of 1000 numbers; linear rows are Σ c·x - b, nonlinear rows Σ x·x.
Model generate(const std::string& name, int m, int n, int terms, bool nonlinear) {
  Model md;
  md.name = name;
  md.m = m;
  md.n = n;
  Rng rng;
  for (int i = 0; i < 1000; ++i) md.numbers.push_back(1.0 + (i % 97) * 0.25);
  // Objective: the sum of the first ten columns.
  for (int j = 0; j < 10; ++j) {
    md.code.insert(md.code.end(), {EP_PUSH_VAR, j});
    if (j > 0) md.code.push_back(EP_PLUS);
  }
  md.objLen[0] = static_cast<int>(md.code.size());
  md.c.assign(n, 0.0);
  for (int j = 0; j < 10; ++j) md.c[j] = 1.0;
  std::vector<int> er, ec;
  std::vector<double> ev;
  for (int i = 0; i < m; ++i) {
    md.conBeg.push_back(static_cast<int>(md.code.size()));
    std::vector<int> used;
    for (int t = 0; t < terms; ++t) {
      int j = rng.below(n);
      while (std::find(used.begin(), used.end(), j) != used.end()) j = (j + 1) % n;
      used.push_back(j);
      const int k = rng.below(1000);
      if (nonlinear) {
        md.code.insert(md.code.end(), {EP_PUSH_VAR, j, EP_PUSH_VAR, j, EP_MULTIPLY});
      } else {
        md.code.insert(md.code.end(), {EP_PUSH_NUM, k, EP_PUSH_VAR, j, EP_MULTIPLY});
      }
      if (t > 0) md.code.push_back(EP_PLUS);
      er.push_back(i);
      ec.push_back(j);
      ev.push_back(md.numbers[k]);
    }
    const int k = rng.below(1000);
    md.code.insert(md.code.end(), {EP_PUSH_NUM, k, EP_MINUS});
    md.conLen.push_back(static_cast<int>(md.code.size()) - md.conBeg.back());
    md.b.push_back(md.numbers[k]);
  }
  md.rowTypes.assign(m, 'L');
  md.lower.assign(n, 0.0);
  md.upper.assign(n, 100.0);
  column_wise(md, er, ec, ev);
  return md;
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, len, key) == 0) return std::atol(line.c_str() + len + 1);
  return 0;
}

struct Result {
  int code = -1;
  double seconds = 0.0;
  double peakMb = 0.0;
};

// Runs one load in a child process: its result code, time and peak memory
// above what the child held before the load.
template <typename F>
Result measure(F&& load) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Result r;
    int err = 0;
    QuorvEnv* env = QVcreateEnv(&err, nullptr);
    QuorvModel* model = QVcreateModel(env, &err);
    // Free memory goes back to the system first, so that the load's own
    // memory shows as new pages; the high-water mark starts from here.
    malloc_trim(0);
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    const long before = status_kb("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    r.code = load(model);
    const auto t1 = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.peakMb = (status_kb("VmHWM:") - before) / 1024.0;
    if (write(fd[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fd[1]);
  Result r;
  if (read(fd[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = Result{};
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

void row(const Model& md) {
  const Result ours = measure([&](QuorvModel* model) {
    const int sense[] = {1};
    return QVloadNLPCode(model, md.m, 1, md.n, static_cast<int>(md.numbers.size()), sense,
                         md.rowTypes.c_str(), nullptr, md.code.data(),
                         static_cast<int>(md.code.size()), nullptr, md.numbers.data(), nullptr,
                         md.objBeg.data(), md.objLen.data(), md.conBeg.data(), md.conLen.data(),
                         md.lower.data(), md.upper.data());
  });
  const Result peer = measure([&](QuorvModel* model) {
    return QVloadLPData(model, md.m, md.n, 1, 0.0, md.c.data(), md.b.data(), md.rowTypes.c_str(),
                        static_cast<int>(md.a.size()), md.colStart.data(), nullptr, md.a.data(),
                        md.rowIndex.data(), md.lower.data(), md.upper.data());
  });
  std::printf("%-22s %10zu %6d %9.3f %9.1f %6d %9.3f %9.1f %7.2f\n", md.name.c_str(),
              md.code.size(), ours.code, ours.seconds, ours.peakMb, peer.code, peer.seconds,
              peer.peakMb, peer.seconds > 0 ? ours.seconds / peer.seconds : 0.0);
}

}  // namespace

int main() {
  std::printf("%-22s %10s %6s %9s %9s %6s %9s %9s %7s\n", "model", "words", "code", "load s",
              "peak MB", "code", "LPData s", "peak MB", "ratio");
  row(generate("linear 5e4 x 10", 50000, 50000, 10, false));
  row(generate("linear 1e5 x 10", 100000, 100000, 10, false));
  row(generate("nonlinear 1e6 words", 17000, 20000, 10, true));
  return 0;
}
