// Model-file speed: generated models of 1,000 to 1,000,000 columns written
// and read back as Quorv text and as instruction-list (MPI) files, in MB per
// second of file, beside `glpsol --freemps FILE --check` (GLPK reading and
// checking the same model written as free MPS). Times are wall-clock seconds
// of one run each; a rate that stays level from row to row is a time that
// grows linearly with the size.
//
// Usage: files_bench [--keep DIR] [columns ...]   (default 1000 10000 100000 1000000)
// The peer is the program `glpsol` (scripts/install-deps --bench); without
// it its columns show "-".
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quorv.h"

extern char** environ;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The library's generator form, so that every run builds the same models.
struct Draw {
  uint32_t state = 12345;
  int below(int n) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff) % n;
  }
  int index(int n) { return (below(32768) * 32768 + below(32768)) % n; }
  double value() {
    static const double pool[] = {1.0 / 3, 2.5, -7, 0.125, 1e-3, -1.0 / 7, 12.75, 3};
    return pool[below(8)];
  }
};

// n columns, n / 2 rows, three entries per column; bounds of every kind
// and a tenth of the columns integer.
struct Generated {
  int m = 0, n = 0;
  std::vector<double> cost, rhs, lower, upper, values;
  std::vector<int> starts, rows;
  std::string rowTypes, colTypes;
};

Generated generate(int n) {
  Generated g;
  Draw d;
  g.n = n;
  g.m = std::max(1, n / 2);
  for (int i = 0; i < g.m; ++i) {
    g.rowTypes.push_back("LGE"[d.below(3)]);
    g.rhs.push_back(d.value() * 10);
  }
  g.starts.push_back(0);
  for (int j = 0; j < n; ++j) {
    g.cost.push_back(d.value());
    const int first = d.index(g.m);
    for (int k = 0; k < 3 && k < g.m; ++k) {
      g.rows.push_back((first + k * (g.m / 3 + 1)) % g.m);
      g.values.push_back(d.value());
    }
    // Rows in ascending order within the column.
    std::sort(g.rows.end() - std::min(3, g.m), g.rows.end());
    g.starts.push_back(static_cast<int>(g.rows.size()));
    switch (d.below(4)) {
      case 0: g.lower.push_back(0); g.upper.push_back(1e30); break;
      case 1: g.lower.push_back(-5); g.upper.push_back(5); break;
      case 2: g.lower.push_back(-1e30); g.upper.push_back(1e30); break;
      default: g.lower.push_back(1); g.upper.push_back(100); break;
    }
    g.colTypes.push_back(d.below(10) == 0 ? 'I' : 'C');
  }
  return g;
}

int load_lp(QuorvModel* m, const Generated& g) {
  int rc = QVloadLPData(m, g.m, g.n, 1, 0.0, g.cost.data(), g.rhs.data(), g.rowTypes.c_str(),
                        static_cast<int>(g.values.size()), g.starts.data(), nullptr,
                        g.values.data(), g.rows.data(), g.lower.data(), g.upper.data());
  if (rc == 0) rc = QVloadVarType(m, g.colTypes.c_str());
  return rc;
}

// The same model as instruction lists: each row pushes its terms and the
// right-hand side; kept as lists.
int load_lists(QuorvModel* m, const Generated& g) {
  std::vector<std::vector<std::pair<int, double>>> byRow(static_cast<size_t>(g.m));
  for (int j = 0; j < g.n; ++j)
    for (int p = g.starts[j]; p < g.starts[j + 1]; ++p) byRow[g.rows[p]].emplace_back(j, g.values[p]);
  std::vector<double> numbers = {1.0 / 3, 2.5, -7, 0.125, 1e-3, -1.0 / 7, 12.75, 3};
  for (double& v : std::vector<double>(numbers)) numbers.push_back(v * 10);
  auto number = [&](double v) {
    for (size_t k = 0; k < numbers.size(); ++k)
      if (numbers[k] == v) return static_cast<int>(k);
    numbers.push_back(v);
    return static_cast<int>(numbers.size() - 1);
  };
  std::vector<int> code;
  auto push_terms = [&](const std::vector<std::pair<int, double>>& terms) {
    bool first = true;
    for (auto [j, a] : terms) {
      code.insert(code.end(), {EP_PUSH_NUM, number(a), EP_PUSH_VAR, j, EP_MULTIPLY});
      if (!first) code.push_back(EP_PLUS);
      first = false;
    }
  };
  std::vector<std::pair<int, double>> objective;
  for (int j = 0; j < g.n; ++j) objective.emplace_back(j, g.cost[j]);
  const int objBeg = 0;
  push_terms(objective);
  const int objLen = static_cast<int>(code.size());
  std::vector<int> conBeg, conLen;
  for (int i = 0; i < g.m; ++i) {
    conBeg.push_back(static_cast<int>(code.size()));
    if (byRow[i].empty()) byRow[i].emplace_back(0, 0.0);
    push_terms(byRow[i]);
    code.insert(code.end(), {EP_PUSH_NUM, number(g.rhs[i]), EP_MINUS});
    conLen.push_back(static_cast<int>(code.size()) - conBeg.back());
  }
  const int sense = 1;
  QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
  return QVloadNLPCode(m, g.m, 1, g.n, static_cast<int>(numbers.size()), &sense,
                       g.rowTypes.c_str(), g.colTypes.c_str(), code.data(),
                       static_cast<int>(code.size()), nullptr, numbers.data(), nullptr, &objBeg,
                       &objLen, conBeg.data(), conLen.data(), g.lower.data(), g.upper.data());
}

double megabytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0.0 : static_cast<double>(size) / 1e6;
}

// Wall-clock seconds of a program run, or a negative value when it could
// not run or failed.
double run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const double start = now();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1.0;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

struct Timing {
  double mb = 0, write = -1, read = -1;
};

template <typename Load, typename Write, typename Read>
Timing measure(QuorvEnv* env, const Generated& g, const std::string& path, Load load, Write write,
               Read read) {
  Timing t;
  int code = 0;
  QuorvModel* m = QVcreateModel(env, &code);
  if (m == nullptr || load(m, g) != 0) {
    if (m != nullptr) QVdeleteModel(&m);
    return t;
  }
  double start = now();
  if (write(m, path.c_str()) == 0) t.write = now() - start;
  QVdeleteModel(&m);
  t.mb = megabytes(path);
  QuorvModel* back = QVcreateModel(env, &code);
  QVsetModelIntParameter(back, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
  start = now();
  if (read(back, path.c_str()) == 0) t.read = now() - start;
  QVdeleteModel(&back);
  return t;
}

std::string rate(double mb, double seconds) {
  if (seconds < 0) return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds > 0 ? mb / seconds : 0.0);
  return buf;
}

std::string secs(double seconds) {
  if (seconds < 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", seconds);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  std::string keep;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--keep" && k + 1 < argc)
      keep = argv[++k];
    else
      sizes.push_back(std::atoi(a.c_str()));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  const std::string dir = !keep.empty() ? keep : std::filesystem::temp_directory_path().string();
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) {
    std::fprintf(stderr, "no environment (%d)\n", code);
    return 1;
  }
  std::printf("%9s %-6s %9s %9s %9s %9s %9s %11s %7s\n", "columns", "format", "MB", "write s",
              "write MB/s", "read s", "read MB/s", "glpsol s", "ratio");
  for (int n : sizes) {
    const Generated g = generate(n);
    const std::string base = dir + "/files_bench_" + std::to_string(n);
    const Timing lp = measure(env, g, base + ".lp", load_lp, QVwriteQuorvFile, QVreadQuorvFile);
    const Timing mpi = measure(env, g, base + ".mpi", load_lists, QVwriteMPIFile, QVreadMPIFile);
    // GLPK reads and checks the same model as free MPS.
    double glpk = -1;
    QuorvModel* m = QVcreateModel(env, &code);
    if (m != nullptr && load_lp(m, g) == 0 && QVwriteMPSFile(m, (base + ".mps").c_str(), 0) == 0)
      glpk = run_program({"glpsol", "--freemps", base + ".mps", "--check"});
    if (m != nullptr) QVdeleteModel(&m);
    for (const auto& [name, t] : {std::pair{"quorv", lp}, std::pair{"mpi", mpi}}) {
      char ratio[32] = "-";
      if (glpk > 0 && t.read > 0) std::snprintf(ratio, sizeof ratio, "%.2f", t.read / glpk);
      std::printf("%9d %-6s %9.1f %9s %9s %9s %9s %11s %7s\n", n, name, t.mb, secs(t.write).c_str(),
                  rate(t.mb, t.write).c_str(), secs(t.read).c_str(), rate(t.mb, t.read).c_str(),
                  secs(glpk).c_str(), ratio);
    }
    std::fflush(stdout);
    if (keep.empty())
      for (const char* ext : {".lp", ".mpi", ".mps"}) std::remove((base + ext).c_str());
  }
  QVdeleteEnv(&env);
  return 0;
}
