// Compilation speed of the modeling language: a generated model of 20,000
// rows of ten terms over 2,000 variables is compiled as GO compiles it, and
// the same model in MathProg is translated by
// "glpsol --math --check" side by side. Prints one table.
//   engine_compile [rows [folder]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compile/compiler.h"
#include "engine/shell/telvfd10.h"
#include "engine_text.h"

namespace {

using benchtext::storeText;

constexpr int kVariables = 2000;
constexpr int kTerms = 10;

int variableOf(int row, int k) { return (row * 7 + k * 131) % kVariables + 1; }
int coefficientOf(int row, int k) { return (row + k) % 9 + 1; }

std::vector<std::string> ourModel(int rows) {
  std::vector<std::string> lines;
  std::string obj = "MIN =";
  for (int k = 1; k <= kTerms; ++k) obj += (k > 1 ? " + X" : " X") + std::to_string(k);
  lines.push_back(obj + ";");
  for (int r = 1; r <= rows; ++r) {
    std::string s = "[R" + std::to_string(r) + "]";
    for (int k = 0; k < kTerms; ++k)
      s += (k > 0 ? " + " : " ") + std::to_string(coefficientOf(r, k)) + " * X" +
           std::to_string(variableOf(r, k));
    lines.push_back(s + " >= " + std::to_string(r % 17 + 1) + ";");
  }
  lines.push_back("END");
  return lines;
}

void writeMathProg(const std::string &path, int rows) {
  std::ofstream out(path);
  out << "var x{1.." << kVariables << "} >= 0;\nminimize obj:";
  for (int k = 1; k <= kTerms; ++k) out << (k > 1 ? " + x[" : " x[") << k << "]";
  out << ";\n";
  for (int r = 1; r <= rows; ++r) {
    out << "s.t. r" << r << ":";
    for (int k = 0; k < kTerms; ++k)
      out << (k > 0 ? " + " : " ") << coefficientOf(r, k) << " * x[" << variableOf(r, k) << "]";
    out << " >= " << (r % 17 + 1) << ";\n";
  }
  out << "end;\n";
}

}  // namespace

int main(int argc, char **argv) {
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  std::string folder = argc > 2 ? argv[2] : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr ? tmp : "/tmp";
  }
  using Clock = std::chrono::steady_clock;

  // Ours: the compile step of the GO command on a fresh engine instance
  // (GO itself goes on to generation, which releases the compiled model when
  // it cannot generate).
  std::vector<char> shell(static_cast<std::size_t>(SIZEOFTLVTYPE()));
  TLVTYPE *record = reinterpret_cast<TLVTYPE *>(shell.data());
  INIT(record);
  telvar::TlvContext &t = *telvar::contextOf(record);
  std::vector<int32_t> work(32'000'000);
  t.work = work.data();
  t.blocks.totalWords = static_cast<int32_t>(work.size());
  telvar::INTMEM(t);
  const std::string log = folder + "/engine_compile.log";
  int32_t status = 0;
  DVRTOUT(record, log.c_str(), &status);
  const bool stored = storeText(t, ourModel(rows));
  const auto t0 = Clock::now();
  telvar::COMPILE(t);
  const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
  const bool compiled = stored && t.model.expressionCount == rows + 1;
  const int expressions = t.model.expressionCount;
  const int variables = t.scalarVarCount;
  RVRTOUT(record);
  t.work = nullptr;
  DELETEQUORV(record);

  // GLPK's translator on the same model.
  const std::string mod = folder + "/engine_compile.mod";
  writeMathProg(mod, rows);
  const std::string cmd = "glpsol --math " + mod + " --check > " + folder + "/engine_compile.glpsol.log 2>&1";
  const auto t1 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double glpk = std::chrono::duration<double>(Clock::now() - t1).count();

  std::printf("%-26s %-24s %10s %-20s %10s %8s\n", "model", "telvar result", "time s", "glpsol result",
              "time s", "ratio");
  char ourResult[64], peerResult[64];
  std::snprintf(ourResult, sizeof ourResult, "%s %d rows %d vars", compiled ? "ok" : "FAILED",
                expressions, variables);
  std::snprintf(peerResult, sizeof peerResult, "%s", rc == 0 ? "ok (--check)" : "not run");
  char name[64];
  std::snprintf(name, sizeof name, "%d rows x %d terms", rows, kTerms);
  std::printf("%-26s %-24s %10.3f %-20s %10.3f %8.2f\n", name, ourResult, ours, peerResult, glpk,
              rc == 0 && glpk > 0 ? ours / glpk : 0.0);
  return compiled ? 0 : 1;
}
