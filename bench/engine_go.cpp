// GO through the embedding interface. Transport models of 100 x 100 and
// 300 x 300 routes are written in the modeling language and run as
// "take" and "GEN" (compile, generate and load) and as "take", "GO" and
// "MEM" (all of it, then the memory report), beside glpsol --math on the
// same model in MathProg; then 1000 planner-style runs of a 20-coal blend
// model, each with its own environment and host pointers. Prints one table.
//   engine_go [blend runs [folder]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "telvd10.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int capacity(int i) { return 100 + (i * 37) % 50; }
int demand(int j) { return 50 + (j * 53) % 40; }
int cost(int i, int j) { return 1 + (i * 31 + j * 17) % 97; }

std::string transportModel(int n) {
  std::ostringstream m;
  m << "MODEL:\nSETS:\nS /";
  // Lines stay short: the engine reads model lines of up to 200 characters.
  for (int i = 1; i <= n; ++i) m << " S" << i << (i % 10 == 0 ? "\n" : "");
  m << "/: CAP;\nD /";
  for (int j = 1; j <= n; ++j) m << " D" << j << (j % 10 == 0 ? "\n" : "");
  m << "/: DEM;\nR(S, D): C, X;\nENDSETS\n";
  m << "[COST] MIN = @SUM(R: C * X);\n";
  m << "@FOR(S(I): @SUM(D(J): X(I, J)) <= CAP(I));\n";
  m << "@FOR(D(J): @SUM(S(I): X(I, J)) >= DEM(J));\n";
  m << "DATA:\nCAP =";
  for (int i = 1; i <= n; ++i) m << ' ' << capacity(i) << (i % 10 == 0 ? "\n" : "");
  m << ";\nDEM =";
  for (int j = 1; j <= n; ++j) m << ' ' << demand(j) << (j % 10 == 0 ? "\n" : "");
  m << ";\nC =";
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m << ' ' << cost(i, j) << (j % 20 == 0 ? "\n" : "");
  m << ";\n@POINTER( 1) = COST;\nENDDATA\nEND\n";
  return m.str();
}

std::string transportMathProg(int n) {
  std::ostringstream m;
  m << "param n := " << n << ";\nset S := 1..n;\nset D := 1..n;\n";
  m << "param cap{S};\nparam dem{D};\nparam c{S, D};\nvar x{S, D} >= 0;\n";
  m << "minimize cost: sum{i in S, j in D} c[i, j] * x[i, j];\n";
  m << "s.t. supply{i in S}: sum{j in D} x[i, j] <= cap[i];\n";
  m << "s.t. need{j in D}: sum{i in S} x[i, j] >= dem[j];\n";
  m << "solve;\nprintf \"OBJ %.6f\\n\", cost;\ndata;\nparam cap :=";
  for (int i = 1; i <= n; ++i) m << ' ' << i << ' ' << capacity(i);
  m << ";\nparam dem :=";
  for (int j = 1; j <= n; ++j) m << ' ' << j << ' ' << demand(j);
  m << ";\nparam c :";
  for (int j = 1; j <= n; ++j) m << ' ' << j;
  m << " :=\n";
  for (int i = 1; i <= n; ++i) {
    m << i;
    for (int j = 1; j <= n; ++j) m << ' ' << cost(i, j);
    m << '\n';
  }
  m << ";\nend;\n";
  return m.str();
}

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string readFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The number after a label in a text; -1 when the label is missing.
double numberAfter(const std::string &text, const std::string &label) {
  const std::size_t p = text.find(label);
  if (p == std::string::npos) return -1.0;
  return std::strtod(text.c_str() + p + label.size(), nullptr);
}

struct EngineRun {
  double ms = 0.0;
  double objective = -1.0;
  std::string log;
  int rc = -1;
};

EngineRun runEngine(const std::string &script, const std::string &logPath, double *pointers,
                    int pointerCount) {
  EngineRun r;
  const auto t0 = Clock::now();
  TlvEnv *env = QVcreateEnvTlv();
  if (env == nullptr) return r;
  QVopenLogFileTlv(env, logPath.c_str());
  int registered = 0;
  for (int k = 0; k < pointerCount; ++k) QVsetPointerTlv(env, &pointers[k], &registered);
  r.rc = QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  r.ms = msSince(t0);
  r.log = readFile(logPath);
  return r;
}

void transportRow(int n, const std::string &folder) {
  const std::string model = folder + "/engine_go_t" + std::to_string(n) + ".tlv";
  const std::string logPath = folder + "/engine_go.log";
  writeFile(model, transportModel(n));
  double objective = -1.0;
  // One untimed run first, so that both timed runs find the files cached.
  runEngine("SET TERSEO 1\ntake " + model + "\nGEN\nQUIT\n", logPath, &objective, 1);
  const EngineRun gen = runEngine("SET TERSEO 1\ntake " + model + "\nGEN\nQUIT\n", logPath, &objective, 1);
  objective = -1.0;
  const EngineRun go =
      runEngine("SET TERSEO 1\ntake " + model + "\nGO\nMEM\nQUIT\n", logPath, &objective, 1);
  const double peak = numberAfter(go.log, "Peak generator memory usage");
  const std::string mod = folder + "/engine_go_t" + std::to_string(n) + ".mod";
  const std::string out = folder + "/engine_go_glpsol.txt";
  writeFile(mod, transportMathProg(n));
  const std::string cmd = "glpsol --math " + mod + " > " + out + " 2>&1";
  const auto t0 = Clock::now();
  const int glpRc = std::system(cmd.c_str());
  const double glpMs = msSince(t0);
  const double glpObj = glpRc == 0 ? numberAfter(readFile(out), "OBJ ") : -1.0;
  std::printf("%-22s %10.1f %10.1f %12.0f %14.2f %10.1f %14.2f %8.2f\n",
              ("transport " + std::to_string(n) + "x" + std::to_string(n)).c_str(), gen.ms,
              go.ms, peak, objective, glpRc == 0 ? glpMs : -1.0, glpObj,
              glpRc == 0 ? go.ms / glpMs : 0.0);
  std::remove(model.c_str());
  std::remove(mod.c_str());
  std::remove(out.c_str());
}

// A 20-coal blend in the planner's manner: parts of a ratio total, quality
// limits on the blend, the cheapest price (continuous parts: the run's cost
// is the engine's, not the branch-and-bound's).
std::string blendModel() {
  std::ostringstream m;
  m << "MODEL:\nMIN = ";
  for (int k = 1; k <= 20; ++k) m << (k > 1 ? " + " : "") << (300 + (k * 37) % 120) << " * X" << k << (k % 5 == 0 ? "\n" : "");
  m << ";\n";
  for (int k = 1; k <= 20; ++k) m << (k > 1 ? " + " : "") << "X" << k << (k % 10 == 0 ? "\n" : "");
  m << " = 10;\n";
  for (int k = 1; k <= 20; ++k) m << (k > 1 ? " + " : "") << (8 + (k * 13) % 11) << " * X" << k << (k % 5 == 0 ? "\n" : "");
  m << " <= 120;\n";
  for (int k = 1; k <= 20; ++k) m << (k > 1 ? " + " : "") << (20 + (k * 7) % 15) << " * X" << k << (k % 5 == 0 ? "\n" : "");
  m << " >= 260;\n";
  m << "DATA:\n";
  for (int k = 1; k <= 20; ++k) m << "@POINTER( " << k << ") = X" << k << ";\n";
  m << "ENDDATA\nEND\n";
  return m.str();
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  std::string folder = argc > 2 ? argv[2] : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr ? tmp : "/tmp";
  }
  // The engine reports no split of one GO into generation and solve, and the
  // GEN run timed apart is no part of the GO run: the difference of the two
  // came out negative on small models, so only the measured figures show.
  std::printf("%-22s %10s %10s %12s %14s %10s %14s %8s\n", "model", "gen ms", "GO ms",
              "MEM peak", "objective", "glpsol ms", "glpsol obj", "ratio");
  transportRow(100, folder);
  transportRow(300, folder);

  const std::string model = folder + "/engine_go_blend.tlv";
  const std::string logPath = folder + "/engine_go_blend.log";
  writeFile(model, blendModel());
  const std::string script = "SET ECHOIN 1\ntake " + model + "\nGO\nQUIT\n";
  std::vector<double> ms;
  int failures = 0;
  double parts[20];
  const auto all = Clock::now();
  for (int i = 0; i < runs; ++i) {
    std::fill(parts, parts + 20, -1.0);
    const EngineRun r = runEngine(script, logPath, parts, 20);
    double total = 0.0;
    for (double p : parts) total += p;
    if (r.rc != 0 || total != 10.0) {
      if (failures == 0) {
        std::fprintf(stderr, "blend run failed; its log:\n%s\n", r.log.c_str());
      }
      ++failures;
    }
    ms.push_back(r.ms);
  }
  const double totalMs = msSince(all);
  std::sort(ms.begin(), ms.end());
  std::printf("%-22s %10s %10.3f %12s %14s %10s %14s %8s  (%d runs, median %.3f ms, %d failed)\n",
              "20-coal blend per run", "", totalMs / runs, "", "", "", "", "", runs,
              ms[ms.size() / 2], failures);
  std::remove(model.c_str());
  std::remove(logPath.c_str());
  return failures == 0 ? 0 : 1;
}
