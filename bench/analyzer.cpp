// The structural analyzer alone on two compiled models: a chain of
// equalities X(i) = X(i-1) + C(i), which it fixes completely, and a
// transport model of n x n shipments, which it only turns into rows. The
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

#include "engine/compiler.h"
#include "engine/struck.h"
#include "engine/telvfd10.h"

namespace {

using Clock = std::chrono::steady_clock;

int chainStep(int i) { return i % 7 + 1; }
int supply(int i) { return 100 + i % 13; }
int demand(int j) { return 90 + j % 11; }
int cost(int i, int j) { return (i * 17 + j * 31) % 23 + 1; }

std::string xname(int i, int j) { return "X_" + std::to_string(i) + "_" + std::to_string(j); }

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

// Stores the lines as the model text, as the model commands do.
bool storeText(telvar::TlvContext &t, const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &l : lines) all += l;
  int32_t n = static_cast<int32_t>(lines.size()) + 2, status = 0;
  telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, t.lineIndexBlock, status);
  if (status != 0) return false;
  int32_t chars = static_cast<int32_t>(all.size()) + 1;
  telvar::setblk(telvar::kTypeChar, chars, t.work, t.blocks, t.textBlock, status);
  if (status != 0) return false;
  telvar::IntBlock index(t.work, t.blocks, t.lineIndexBlock);
  int32_t pos = 1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    index.put(static_cast<int32_t>(k) + 1, pos);
    pos += static_cast<int32_t>(lines[k].size());
  }
  index.put(static_cast<int32_t>(lines.size()) + 1, pos);
  std::memcpy(telvar::CharBlock(t.work, t.blocks, t.textBlock).data(), all.data(), all.size());
  t.modelLines = static_cast<int32_t>(lines.size());
  t.rowSyntax = 0;
  return true;
}

struct Outcome {
  bool ok = false;
  int32_t result = -1, rows = 0, fixed = 0, passes = 0;
  double seconds = 0.0;
};

// Compiles the model on a fresh engine instance and times the analyzer
// alone; a second, untimed run at trace level 1 counts the passes.
Outcome analyse(const std::vector<std::string> &lines, const std::string &log) {
  Outcome o;
  std::vector<char> shell(static_cast<std::size_t>(SIZEOFTLVTYPE()));
  TLVTYPE *record = reinterpret_cast<TLVTYPE *>(shell.data());
  INIT(record);
  telvar::TlvContext &t = *telvar::contextOf(record);
  std::vector<int32_t> work(64'000'000);
  t.work = work.data();
  t.blocks.totalWords = static_cast<int32_t>(work.size());
  telvar::INTMEM(t);
  int32_t status = 0;
  DVRTOUT(record, log.c_str(), &status);
  if (storeText(t, lines) && telvar::COMPILE(t)) {
    const auto t0 = Clock::now();
    telvar::STRUCK(t.work, t, 0, nullptr, o.result);
    o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    o.rows = t.rowCount;
    o.fixed = t.fixedVarCount;
    o.ok = o.result == 0;
    RVRTOUT(record);
    const std::string traceLog = log + ".trace";
    DVRTOUT(record, traceLog.c_str(), &status);
    telvar::IntBlock(t.work, t.blocks, t.model.varState);  // statuses are reset below
    for (int32_t v = 1; v <= t.varCount; ++v) {
      telvar::IntBlock(t.work, t.blocks, t.model.varState).put(v, 0);
      telvar::IntBlock(t.work, t.blocks, t.model.varPassBlock).put(v, telvar::kNeverKnown);
    }
    t.traceLevel = 1;
    int32_t again = 0;
    telvar::STRUCK(t.work, t, 0, nullptr, again);
    t.traceLevel = 0;
    RVRTOUT(record);
    std::ifstream in(traceLog);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("BEGIN S.A. PASS:", 0) == 0) ++o.passes;
  } else {
    RVRTOUT(record);
  }
  t.work = nullptr;
  DELETEQUORV(record);
  return o;
}

double glpsol(const std::string &mod, const std::string &log, int &rc) {
  const std::string cmd = "glpsol --math " + mod + " --check > " + log + " 2>&1";
  const auto t0 = Clock::now();
  rc = std::system(cmd.c_str());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const int chain = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
  const int size = argc > 2 ? std::max(2, std::atoi(argv[2])) : 300;
  std::string folder = argc > 3 ? argv[3] : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr ? tmp : "/tmp";
  }
  std::printf("%-24s %-34s %9s %-16s %9s %8s\n", "model", "analyzer result", "time s",
              "glpsol result", "time s", "ratio");
  bool allOk = true;
  struct Model {
    std::string name;
    std::vector<std::string> lines;
    std::string mod;
  };
  Model models[2];
  models[0].name = "chain " + std::to_string(chain);
  models[0].lines = chainModel(chain);
  models[0].mod = folder + "/analyzer_chain.mod";
  writeChainMathProg(models[0].mod, chain);
  models[1].name = "transport " + std::to_string(size) + "x" + std::to_string(size);
  models[1].lines = transportModel(size);
  models[1].mod = folder + "/analyzer_transport.mod";
  writeTransportMathProg(models[1].mod, size);
  for (const Model &m : models) {
    const Outcome o = analyse(m.lines, folder + "/analyzer.log");
    int rc = -1;
    const double peer = glpsol(m.mod, folder + "/analyzer.glpsol.log", rc);
    char ours[96];
    std::snprintf(ours, sizeof ours, "%s %d rows %d fixed %d pass%s", o.ok ? "ok" : "FAILED", o.rows,
                  o.fixed, o.passes, o.passes == 1 ? "" : "es");
    std::printf("%-24s %-34s %9.3f %-16s %9.3f %8.2f\n", m.name.c_str(), ours, o.seconds,
                rc == 0 ? "ok (--check)" : "not run", peer, rc == 0 && peer > 0 ? o.seconds / peer : 0.0);
    allOk = allOk && o.ok;
  }
  return allOk ? 0 : 1;
}
