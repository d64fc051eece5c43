// The structural analyzer alone on two compiled models, each written with
// scalars and over sets: a chain of equalities X(i) = X(i-1) + C(i), which
// it fixes completely, and a transport model of n x n shipments, which it
// only turns into rows. The
// same models in MathProg are translated by "glpsol --math --check" side by
// side (the translator's work is the nearest the peer has to generating
// rows). Prints one table.
//   analyzer [chain length [transport size [folder]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compile/compiler.h"
#include "engine/analyze/struck.h"
#include "engine/shell/telvfd10.h"
#include "engine_text.h"

namespace {

using benchtext::storeText;

using Clock = std::chrono::steady_clock;

// Writes two models, each as scalar text and as set text, and times STRUCK on them beside glpsol
// on a MathProg version. The small formulas here give the numbers for both texts, and the MathProg
// writers repeat them as expressions, so a change to one must be made in both places. main hands a
// model's lines to analyse, which compiles them on its own engine instance and returns an Outcome;
// it then runs glpsol on the matching file and prints one table row.
int chainStep(int i) { return i % 7 + 1; }
// Supplies lie in 100..112 and demands in 90..100, so total supply covers total demand and the
// model is feasible for any n.
int supply(int i) { return 100 + i % 13; }
int demand(int j) { return 90 + j % 11; }
int cost(int i, int j) { return (i * 17 + j * 31) % 23 + 1; }

// The underscores keep the indices apart: without them (1, 11) and (11, 1) would both give X111.
std::string xname(int i, int j) { return "X_" + std::to_string(i) + "_" + std::to_string(j); }

// For n = 3 the rows are X1 = 2, X2 = X1 + 3 and X3 = X2 + 4, which give 2, 5 and 9. Once a row is
// solved, the next one has a single unknown left.
std::vector<std::string> chainModel(int n) {
  std::vector<std::string> lines;
  lines.push_back("X1 = " + std::to_string(chainStep(1)) + ";");
  for (int i = 2; i <= n; ++i)
    lines.push_back("X" + std::to_string(i) + " = X" + std::to_string(i - 1) + " + " +
                    std::to_string(chainStep(i)) + ";");
  lines.push_back("END");
  return lines;
}

std::vector<std::string> transportModel(int n) {
  std::vector<std::string> lines;
  lines.push_back("MIN =");
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      lines.push_back((i == 1 && j == 1 ? " " : " + ") + std::to_string(cost(i, j)) + " * " + xname(i, j));
  // The objective went out one term to a line with no terminator; this closes it before the first
  // constraint.
  lines.back() += ";";
  for (int i = 1; i <= n; ++i) {
    std::string s;
    for (int j = 1; j <= n; ++j) s += (j > 1 ? " + " : " ") + xname(i, j);
    lines.push_back(s + " <= " + std::to_string(supply(i)) + ";");
  }
  for (int j = 1; j <= n; ++j) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? " + " : " ") + xname(i, j);
    lines.push_back(s + " >= " + std::to_string(demand(j)) + ";");
  }
  lines.push_back("END");
  return lines;
}

// Appends "NAME = v v v ...;" in lines of 20 values.
void dataList(std::vector<std::string> &lines, const std::string &name, const std::vector<int> &v) {
  std::string line = name + " =";
  for (std::size_t k = 0; k < v.size(); ++k) {
    line += " " + std::to_string(v[k]);
    // A full line is flushed only when more values follow. With 40 values the break comes after
    // the 20th but not after the 40th, so the semicolon lands behind the last value and not on a
    // line of its own.
    if ((k + 1) % 20 == 0 && k + 1 < v.size()) {
      lines.push_back(line);
      line.clear();
    }
  }
  lines.push_back(line + ";");
}

std::vector<std::string> chainSetModel(int n) {
  std::vector<std::string> lines = {"SETS: T /1.." + std::to_string(n) + "/: X, C; ENDSETS", "DATA:"};
  std::vector<int> c(static_cast<std::size_t>(n));
  // Set members count from 1 and the vector from 0, so C(1) = 2 is stored at index 0.
  for (int i = 1; i <= n; ++i) c[static_cast<std::size_t>(i - 1)] = chainStep(i);
  dataList(lines, "C", c);
  lines.push_back("ENDDATA");
  lines.push_back("X(1) = C(1);");
  // The condition keeps X(I - 1) inside the set; member 1 has its own row above.
  lines.push_back("@FOR(T(I) | I #GT# 1: X(I) = X(I - 1) + C(I));");
  lines.push_back("END");
  return lines;
}

std::vector<std::string> transportSetModel(int n) {
  const std::string m = std::to_string(n);
  std::vector<std::string> lines = {"SETS: S /1.." + m + "/: SUP; D /1.." + m + "/: DEM;",
                                    "L(S, D): COST, X; ENDSETS", "DATA:"};
  std::vector<int> s, d, c;
  for (int i = 1; i <= n; ++i) s.push_back(supply(i));
  for (int j = 1; j <= n; ++j) d.push_back(demand(j));
  // j runs fastest, so the list starts with COST(1, 1), COST(1, 2). This order has to agree with
  // the one in which the compiler numbers the members of L(S, D).
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) c.push_back(cost(i, j));
  dataList(lines, "SUP", s);
  dataList(lines, "DEM", d);
  dataList(lines, "COST", c);
  lines.push_back("ENDDATA");
  lines.push_back("MIN = @SUM(L: COST * X);");
  lines.push_back("@FOR(S(I): @SUM(D(J): X(I, J)) <= SUP(I));");
  lines.push_back("@FOR(D(J): @SUM(S(I): X(I, J)) >= DEM(J));");
  lines.push_back("END");
  return lines;
}

// The expression for c repeats chainStep. The objective x[n] has no counterpart in our chain
// texts, which hold equalities alone.
void writeChainMathProg(const std::string &path, int n) {
  std::ofstream out(path);
  out << "param n := " << n << ";\nparam c{i in 1..n} := i mod 7 + 1;\nvar x{1..n};\n"
      << "s.t. first: x[1] = c[1];\ns.t. link{i in 2..n}: x[i] = x[i-1] + c[i];\n"
      << "minimize obj: x[n];\nend;\n";
}

void writeTransportMathProg(const std::string &path, int n) {
  std::ofstream out(path);
  out << "param n := " << n << ";\nset I := 1..n;\n"
      << "param s{i in I} := 100 + i mod 13;\nparam d{j in I} := 90 + j mod 11;\n"
      << "param c{i in I, j in I} := (i * 17 + j * 31) mod 23 + 1;\n"
      << "var x{I, I} >= 0;\nminimize cost: sum{i in I, j in I} c[i,j] * x[i,j];\n"
      << "s.t. sup{i in I}: sum{j in I} x[i,j] <= s[i];\n"
      << "s.t. dem{j in I}: sum{i in I} x[i,j] >= d[j];\nend;\n";
}

// The defaults stand for a model that did not compile: ok stays false and main prints FAILED with
// zero counts.
struct Outcome {
  bool ok = false;
  int32_t result = -1, rows = 0, fixed = 0, passes = 0;
  double seconds = 0.0;
};

// Compiles the model on a fresh engine instance and times the analyzer
// alone; a second, untimed run at trace level 1 counts the passes.
Outcome analyse(const std::vector<std::string> &lines, const std::string &log) {
  Outcome o;
  // The engine record lives inside this buffer, so the buffer must outlast every use of record and
  // t.
  std::vector<char> shell(static_cast<std::size_t>(SIZEOFTLVTYPE()));
  TLVTYPE *record = reinterpret_cast<TLVTYPE *>(shell.data());
  INIT(record);
  telvar::TlvContext &t = *telvar::contextOf(record);
  // 64 million words of 4 bytes take 256 MB, allocated anew for each model. The engine gets a bare
  // pointer and the size in words, both set before INTMEM runs.
  std::vector<int32_t> work(64'000'000);
  t.work = work.data();
  t.blocks.totalWords = static_cast<int32_t>(work.size());
  telvar::INTMEM(t);
  int32_t status = 0;
  DVRTOUT(record, log.c_str(), &status);
  if (storeText(t, lines) && telvar::COMPILE(t)) {
    // The clock starts after COMPILE has returned, so text storage and compilation stay out of the
    // figure.
    const auto t0 = Clock::now();
    telvar::STRUCK(t.work, t, 0, nullptr, o.result);
    o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // The counts are taken before the second run, which works on the same context.
    o.rows = t.rowCount;
    o.fixed = t.fixedVarCount;
    o.ok = o.result == 0;
    RVRTOUT(record);
    const std::string traceLog = log + ".trace";
    DVRTOUT(record, traceLog.c_str(), &status);
    telvar::IntBlock(t.work, t.blocks, t.model.varState);  // statuses are reset below
    // Puts the variables back to status 0 and to never known, so that the second run does not
    // start from what the first one fixed. Variables are numbered from 1.
    for (int32_t v = 1; v <= t.varCount; ++v) {
      telvar::IntBlock(t.work, t.blocks, t.model.varState).put(v, 0);
      telvar::IntBlock(t.work, t.blocks, t.model.varPassBlock).put(v, telvar::kNeverKnown);
    }
    // Tracing is switched on only now, so its output does not slow the timed run.
    t.traceLevel = 1;
    int32_t again = 0;
    telvar::STRUCK(t.work, t, 0, nullptr, again);
    t.traceLevel = 0;
    // Output is turned back before the trace file is opened for reading below.
    RVRTOUT(record);
    std::ifstream in(traceLog);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("BEGIN S.A. PASS:", 0) == 0) ++o.passes;
  } else {
    RVRTOUT(record);
  }
  // The vector owns the work area, so the engine's pointer to it is cleared before the instance is
  // deleted.
  t.work = nullptr;
  DELETEQUORV(record);
  return o;
}

double glpsol(const std::string &mod, const std::string &log, int &rc) {
  const std::string cmd = "glpsol --math " + mod + " --check > " + log + " 2>&1";
  const auto t0 = Clock::now();
  // The time covers the shell, the start of glpsol and its reading of the file. A missing program
  // also gives a nonzero rc, which main shows as "not run".
  rc = std::system(cmd.c_str());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  // atoi gives 0 for text that is no number, so such an argument ends up as 2, the smallest chain
  // with a linking row.
  const int chain = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
  const int size = argc > 2 ? std::max(2, std::atoi(argv[2])) : 300;
  std::string folder = argc > 3 ? argv[3] : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr ? tmp : "/tmp";
  }
  std::printf("%-32s %-34s %9s %-16s %9s %8s\n", "model", "analyzer result", "time s",
              "glpsol result", "time s", "ratio");
  bool allOk = true;
  struct Model {
    std::string name;
    std::vector<std::string> lines;
    std::string mod;
  };
  Model models[4];
  models[0].name = "chain " + std::to_string(chain) + " (scalars)";
  models[0].lines = chainModel(chain);
  models[1].name = "chain " + std::to_string(chain) + " (set)";
  models[1].lines = chainSetModel(chain);
  // Both chain texts share one MathProg file, so glpsol translates the same file twice and is
  // timed afresh for each row.
  models[0].mod = models[1].mod = folder + "/analyzer_chain.mod";
  writeChainMathProg(models[0].mod, chain);
  const std::string nn = std::to_string(size) + "x" + std::to_string(size);
  models[2].name = "transport " + nn + " (scalars)";
  models[2].lines = transportModel(size);
  models[3].name = "transport " + nn + " (sets)";
  models[3].lines = transportSetModel(size);
  models[2].mod = models[3].mod = folder + "/analyzer_transport.mod";
  writeTransportMathProg(models[2].mod, size);
  for (const Model &m : models) {
    const Outcome o = analyse(m.lines, folder + "/analyzer.log");
    int rc = -1;
    const double peer = glpsol(m.mod, folder + "/analyzer.glpsol.log", rc);
    char ours[96];
    std::snprintf(ours, sizeof ours, "%s %d rows %d fixed %d pass%s", o.ok ? "ok" : "FAILED", o.rows,
                  o.fixed, o.passes, o.passes == 1 ? "" : "es");
    // A ratio below 1 means that the analyzer took less time than glpsol; 0.00 means that there is
    // no peer time to compare with.
    std::printf("%-32s %-34s %9.3f %-16s %9.3f %8.2f\n", m.name.c_str(), ours, o.seconds,
                rc == 0 ? "ok (--check)" : "not run", peer, rc == 0 && peer > 0 ? o.seconds / peer : 0.0);
    // The exit code depends on the analyzer alone; a failed or absent glpsol does not change it.
    allOk = allOk && o.ok;
  }
  return allOk ? 0 : 1;
}
