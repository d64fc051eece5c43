// The root bound on MIPLIB 3 models (../shared/data/miplib3, and the public
// samples of tests/data), family by
// family: the relaxation of the model as read, the relaxation after our MIP
// presolve, and the root bound (the best bound of the root's cut passes) with
// every cut family and with each group alone, beside cbc's root by default
// and with cuts only (preprocessing and heuristics off). "closed" is
// (root - LP) / (optimum - LP) against the model-as-read LP and the optimum
// of optima.csv.
//   mip_root [--seconds S] [model ...]   (default: a set of small and
//   medium models; S: the limit of each solve, default 20)
#include "miplib_optima.h"

#include "quorv.h"
#include "tests/support/mip_root_log.h"
#include "tests/support/mps_test_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The groups of the root cut level (QV_IPARAM_MIP_CUTLEVEL_TOP), as the
// samples' table of mip_bench has them.
const std::pair<const char *, int> kGroups[] = {{"all", 22526},
                                                {"GMRY/MIGC", 0x100 | 0x4000},
                                                {"tableau", 0x1000},
                                                {"flow", 0x4 | 0x40},
                                                {"GUB", 0x2}};

// The samples' optima (they are not in optima.csv).
const std::pair<const char *, double> kSampleOptima[] = {
    {"p0033", 3089}, {"p0201", 7615}, {"p0548", 8691}, {"lseu", 1120}};

int collect(QuorvModel *, char *text, void *data) {
  static_cast<std::string *>(data)->append(text);
  return 0;
}

// One solve of the model in `path` with the parameters given; the log of
// print level 2.
std::string solve_log(QuorvEnv *env, const std::string &path, int seconds,
                      const std::vector<std::pair<int, int>> &params) {
  int code = 0;
  std::string log;
  QuorvModel *model = QVcreateModel(env, &code);
  if (model == nullptr)
    return log;
  if (QVreadMPSFile(model, path.c_str(), 1) == 0) {
    QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, seconds);
    for (const auto &p : params)
      QVsetModelIntParameter(model, p.first, p.second);
    QVsetModelLogfunc(model, collect, &log);
    QVsetModelIntParameter(model, QV_IPARAM_MIP_PRINTLEVEL, 2);
    int status = 0;
    (void)QVsolveMIP(model, &status);
    QVsetModelLogfunc(model, nullptr, nullptr);
  }
  QVdeleteModel(&model);
  return log;
}

// cbc's root: "Cuts at root node changed objective from A to B" (B), or its
// continuous objective when it made no cuts; NAN when it did not run.
double cbc_root(const std::string &path, const std::string &dir, int seconds,
                const char *options) {
  const std::string out = dir + "/cbc.log";
  const std::string cmd = "cbc '" + path + "' -sec " + std::to_string(seconds) +
                          " " + options + " -solve >'" + out + "' 2>&1";
  if (std::system(cmd.c_str()) != 0)
    return NAN;
  FILE *f = std::fopen(out.c_str(), "r");
  if (f == nullptr)
    return NAN;
  double root = NAN;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const std::string s = line;
    double a = 0, b = 0;
    size_t at = s.find("Continuous objective value is ");
    if (at != std::string::npos && std::isnan(root) &&
        std::sscanf(s.c_str() + at, "Continuous objective value is %lf", &a) ==
            1)
      root = a;
    at = s.find("Cuts at root node changed objective from ");
    if (at != std::string::npos &&
        std::sscanf(s.c_str() + at,
                    "Cuts at root node changed objective from %lf to %lf", &a,
                    &b) == 2)
      root = b;
  }
  std::fclose(f);
  std::remove(out.c_str());
  return root;
}

std::string closed(double root, double lp, double opt) {
  char buf[32];
  if (std::isnan(root) || std::isnan(lp) || std::isnan(opt) ||
      std::fabs(opt - lp) <= 1e-9 * (1.0 + std::fabs(opt)))
    return "-";
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * (root - lp) / (opt - lp));
  return buf;
}

} // namespace

int main(int argc, char **argv) {
  int seconds = 20;
  std::vector<std::string> names;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--seconds" && k + 1 < argc) {
      seconds = std::atoi(argv[++k]);
    } else {
      names.push_back(a);
    }
  }
  if (names.empty())
    names = {"p0033",   "p0201", "p0282",   "lseu",     "mod008",
             "stein27", "gt2",   "misc06",  "khb05250", "fiber",
             "bell5",   "gesa2", "10teams", "vpm2",     "pp08a"};
  const std::string data = mpstest::test_data_dir() + "/miplib3";
  const std::vector<std::pair<std::string, double>> optima =
      read_optima(data + "/optima.csv");
  std::string error;
  char tmpl[] = "/tmp/quorv_mip_root_XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return 1;
  const std::string dir = tmpl;
  int code = 0;
  QuorvEnv *env = QVcreateEnv(&code, nullptr);
  std::printf("== root bound (%d s per solve; closed: (root - LP) / (opt - "
              "LP), LP of the model "
              "as read)\n",
              seconds);
  std::printf("%-9s %14s %14s %14s |", "model", "opt", "LP", "presolved LP");
  for (const auto &g : kGroups)
    std::printf(" %14s %7s", g.first, "closed");
  std::printf(" | %14s %7s %14s %7s\n", "cbc", "closed", "cbc cuts", "closed");
  for (const std::string &name : names) {
    double opt = NAN;
    for (const auto &o : optima)
      if (o.first == name)
        opt = o.second;
    for (const auto &o : kSampleOptima)
      if (name == o.first)
        opt = o.second;
    // The public samples (p0201 among them) lie in the tests' own data,
    // optimum included in optima.csv only for the MIPLIB 3 set.
    std::string path = dir + "/" + name + ".mps";
    const std::string sample =
        std::string(MIP_ROOT_SAMPLES) + "/" + name + ".mps";
    if (access(sample.c_str(), R_OK) == 0) {
      path = sample;
    } else if (!mpstest::unpack_to(data + "/" + name + ".mps.gz", path,
                                   &error)) {
      std::printf("%-9s %s\n", name.c_str(), error.c_str());
      continue;
    }
    const double lp = mpstest::mip_initial_bound(solve_log(
        env, path, seconds,
        {{QV_IPARAM_MIP_PRELEVEL, 0}, {QV_IPARAM_MIP_BRANCH_LIMIT, 0}}));
    std::vector<double> roots;
    double presolved = NAN;
    for (const auto &g : kGroups) {
      const std::string log = solve_log(
          env, path, seconds, {{QV_IPARAM_MIP_CUTLEVEL_TOP, g.second}});
      if (std::isnan(presolved))
        presolved = mpstest::mip_initial_bound(log);
      roots.push_back(mpstest::mip_root_bound(log));
    }
    const double cbc = cbc_root(path, dir, seconds, "");
    const double cbc_cuts =
        cbc_root(path, dir, seconds, "-preprocess off -heuristics off");
    std::printf("%-9s %14.4f %14.4f %14.4f |", name.c_str(), opt, lp,
                presolved);
    for (double r : roots)
      std::printf(" %14.4f %7s", r, closed(r, lp, opt).c_str());
    std::printf(" | %14.4f %7s %14.4f %7s\n", cbc, closed(cbc, lp, opt).c_str(),
                cbc_cuts, closed(cbc_cuts, lp, opt).c_str());
    std::fflush(stdout);
    if (path != sample)
      std::remove(path.c_str());
  }
  QVdeleteEnv(&env);
  rmdir(dir.c_str());
  return 0;
}
