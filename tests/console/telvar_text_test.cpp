// Models written by the library's Telvar text writer, read and solved by the
// engine, in this console build and through the embedding interface
// (telvd10): the engine's optimum is the library's.
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "consolefixture.h"
#include "quorv.h"

// The embedding interface's environment, as its header names it.
struct TlvEnv;

namespace {

struct WrittenModel {
  const char *name;
  int sense;
  std::vector<double> c;
  std::vector<std::vector<double>> a;  // dense rows
  std::string rowTypes;
  std::vector<double> rhs;
  std::vector<double> lower, upper;
  std::string colTypes;
  std::vector<std::string> colNames;
};

class WrittenText : public ConsoleRun, public ::testing::WithParamInterface<WrittenModel> {};

// The optimum of the model solved by the library, after writing it as
// Telvar text to `path`.
double solveAndWrite(const WrittenModel &w, const std::string &path) {
  int code = 0;
  QuorvEnv *env = QVcreateEnv(&code, nullptr);
  QuorvModel *model = QVcreateModel(env, &code);
  const int n = static_cast<int>(w.c.size());
  const int m = static_cast<int>(w.a.size());
  std::vector<int> begin(1, 0), index;
  std::vector<double> values;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      if (w.a[i][j] == 0.0) continue;
      index.push_back(i);
      values.push_back(w.a[i][j]);
    }
    begin.push_back(static_cast<int>(index.size()));
  }
  EXPECT_EQ(QVloadLPData(model, m, n, w.sense, 0.0, w.c.data(), w.rhs.data(), w.rowTypes.c_str(),
                         static_cast<int>(index.size()), begin.data(), nullptr, values.data(),
                         index.data(), w.lower.data(), w.upper.data()),
            0);
  std::vector<char *> names;
  for (const std::string &s : w.colNames) names.push_back(const_cast<char *>(s.c_str()));
  EXPECT_EQ(QVloadNameData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           names.data(), nullptr),
            0);
  EXPECT_EQ(QVloadVarType(model, w.colTypes.c_str()), 0);
  EXPECT_EQ(QVwriteTelvarFile(model, path.c_str()), 0);
  int status = 0;
  double objective = NAN;
  EXPECT_EQ(QVsolveMIP(model, &status), 0);
  EXPECT_EQ(QVgetInfo(model, QV_DINFO_MIP_OBJ, &objective), 0);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return objective;
}

// The objective value of an engine's report; NaN when there is none.
double reportedObjective(const std::string &report) {
  const std::size_t at = report.find("Objective value:");
  return at == std::string::npos ? NAN : std::strtod(report.c_str() + at + 16, nullptr);
}

TEST_P(WrittenText, TheEngineSolvesItToTheLibrarysOptimum) {
  const std::string path = std::string(GetParam().name) + ".ltx";
  const double expected = solveAndWrite(GetParam(), path);
  run({"TAKE " + path, "GO"});
  EXPECT_NEAR(reportedObjective(host.text()), expected, 1e-6 * (1.0 + std::fabs(expected)))
      << host.text();
}

// The embedding interface, loaded beside the console build: each library
// keeps its own engine.
TEST_P(WrittenText, TheEmbeddingInterfaceSolvesItToTheLibrarysOptimum) {
  const std::string path = std::string(GetParam().name) + "_embed.ltx";
  const std::string log = std::string(GetParam().name) + "_embed.log";
  const double expected = solveAndWrite(GetParam(), path);
  void *lib = dlopen(TELVD10_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The embedding interface's calls (its header and the library's declare
  // QVsetCallback differently, so they are not both included here).
  // Each call through its own type: a call through another one is undefined.
  auto create = reinterpret_cast<TlvEnv *(*)()>(dlsym(lib, "QVcreateEnvTlv"));
  auto openLog =
      reinterpret_cast<int (*)(TlvEnv *, const char *)>(dlsym(lib, "QVopenLogFileTlv"));
  auto execute =
      reinterpret_cast<int (*)(TlvEnv *, const char *)>(dlsym(lib, "QVexecuteScriptTlv"));
  auto closeLog = reinterpret_cast<int (*)(TlvEnv *)>(dlsym(lib, "QVcloseLogFileTlv"));
  auto remove = reinterpret_cast<int (*)(TlvEnv *)>(dlsym(lib, "QVdeleteEnvTlv"));
  ASSERT_TRUE(create && openLog && execute && closeLog && remove);
  TlvEnv *env = create();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(openLog(env, log.c_str()), 0);
  EXPECT_EQ(execute(env, ("TAKE " + path + "\nGO\nQUIT\n").c_str()), 0);
  closeLog(env);
  remove(env);
  dlclose(lib);
  std::ifstream in(log);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NEAR(reportedObjective(report), expected, 1e-6 * (1.0 + std::fabs(expected))) << report;
}

constexpr double kInf = 1e30;

INSTANTIATE_TEST_SUITE_P(
    Models, WrittenText,
    ::testing::Values(
        // A knapsack-like integer model whose names the engine would merge.
        WrittenModel{"integer",
                     -1,
                     {5, 4, 3, 1},
                     {{2, 3, 1, 1}, {4, 1, 2, 0}, {3, 4, 2, 1}},
                     "LLL",
                     {5, 11, 8},
                     {0, 0, 0, 0},
                     {10, 10, 10, 1},
                     "IIIB",
                     {"flow rate 1", "flow rate 2", "a", "A"}},
        // A free column and an objective without terms.
        WrittenModel{"zero_objective",
                     1,
                     {0, 0},
                     {{1, 1}, {1, -1}},
                     "EG",
                     {3, -10},
                     {-kInf, 0},
                     {kInf, 2},
                     "CC",
                     {"x-y", "z"}}),
    [](const ::testing::TestParamInfo<WrittenModel> &info) { return info.param.name; });

}  // namespace
