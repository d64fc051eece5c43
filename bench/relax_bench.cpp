// Convex relaxation of instruction lists: whole loads (QVloadNLPCode) of
// separable sums of EXP(x_i) * x_j with QV_IPARAM_NLP_CONVEXRELAX 2 beside
// the same loads without the relaxation, for 10^3, 10^4 and (with --all)
// 10^5 occurrences; the rows the relaxation leaves per operator
// occurrence. Each occurrence is one row y_r - EXP(x_i) x_j = 0 over 200
// columns in [0, 1] (so EXP(x_i) repeats and shares its auxiliary, and the
// search for defining rows is exercised); the objective is the sum of the
// y_r. No packaged program relaxes instruction lists, so the table has no
// peer column; the ratio is relaxed load over plain load.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_rng.h"
#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

constexpr int V = EP_PUSH_VAR;
constexpr int kColumns = 200;

struct Model {
  int m = 0, n = 0;
  std::vector<int> code, conBeg, conLen, objBeg, objLen;
  std::vector<double> lower, upper;
  std::string conTypes;
};

Model generate(int ops) {
  Model md;
  BenchRng rng;
  md.m = ops;
  md.n = kColumns + ops;
  for (int j = 0; j < md.n; ++j) {
    md.lower.push_back(j < kColumns ? 0.0 : -1e30);
    md.upper.push_back(j < kColumns ? 1.0 : 1e30);
  }
  md.objBeg.push_back(0);
  for (int r = 0; r < ops; ++r) {
    md.code.insert(md.code.end(), {V, kColumns + r});
    if (r > 0) md.code.push_back(EP_PLUS);
  }
  md.objLen.push_back(static_cast<int>(md.code.size()));
  for (int r = 0; r < ops; ++r) {
    const int i = rng.below(kColumns), j = rng.below(kColumns);
    const std::vector<int> w = {V, kColumns + r, V, i, EP_EXP, V, j, EP_MULTIPLY, EP_MINUS};
    md.conBeg.push_back(static_cast<int>(md.code.size()));
    md.conLen.push_back(static_cast<int>(w.size()));
    md.code.insert(md.code.end(), w.begin(), w.end());
    md.conTypes.push_back('E');
  }
  return md;
}

struct Run {
  double seconds = -1;
  int rows = 0, cols = 0;
};

Run load(QuorvEnv* env, const Model& md, int relax) {
  Run run;
  int code = 0;
  QuorvModel* m = QVcreateModel(env, &code);
  if (m == nullptr) return run;
  QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1);
  QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, relax);
  const int sense = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = QVloadNLPCode(m, md.m, 1, md.n, 0, &sense, md.conTypes.c_str(), nullptr,
                               md.code.data(), static_cast<int>(md.code.size()), nullptr,
                               nullptr, nullptr, md.objBeg.data(), md.objLen.data(),
                               md.conBeg.data(), md.conLen.data(), md.lower.data(),
                               md.upper.data());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc == 0) {
    run.seconds = std::chrono::duration<double>(t1 - t0).count();
    if (m->instr != nullptr) {
      run.rows = m->instr->constraints.rowCount;
      run.cols = m->instr->variables.count;
    }
  } else {
    std::fprintf(stderr, "load with relaxation %d failed: %d\n", relax, rc);
  }
  QVdeleteModel(&m);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) {
    std::fprintf(stderr, "no environment: %d\n", code);
    return 1;
  }
  std::printf("%-12s %12s %12s %8s %10s %12s %8s\n", "occurrences", "plain s", "relaxed s",
              "ratio", "rows", "rows/op", "columns");
  std::vector<int> sizes = {1000, 10000};
  if (all) sizes.push_back(100000);
  for (const int ops : sizes) {
    const Model md = generate(ops);
    const Run plain = load(env, md, 0);
    const Run relaxed = load(env, md, 2);
    // Two operators (EXP and the product) per occurrence.
    std::printf("%-12d %12.4f %12.4f %8.2f %10d %12.2f %8d\n", ops, plain.seconds,
                relaxed.seconds, plain.seconds > 0 ? relaxed.seconds / plain.seconds : -1.0,
                relaxed.rows, static_cast<double>(relaxed.rows) / (2.0 * ops), relaxed.cols);
  }
  QVdeleteEnv(&env);
  return 0;
}
