// Load-time linearization of logical and nonsmooth rows: whole loads of
// instruction lists (QVloadNLPCode) with QV_IPARAM_NLP_LINEARZ 1 (lists
// only) beside the same loads with 3 (every operator replaced by auxiliary
// variables and big-M rows), on generated models of 10^3 to 10^5 operator
// occurrences. No packaged program linearizes instruction lists, so the
// table has no peer column; the ratio is linearized load over plain load.
// A second table gives the time of QVReformModel on one row of 10 to 1000
// products x_a x_b over 20 columns (terms grouped and factored around
// shared columns) and on x^n + ... + x (shifted powers), n = 10 and 100.
//
// Each row is y_r - f_r = 0 with f_r one of ABS(a - b), MIN(a, b, c),
// MAX(a, b), IF(a >= b, a, b), SIGN(a), FLOOR(0.5 a) and a * z (z binary),
// in turn; a, b, c are integer columns in [-10, 10] drawn with the
// library's generator; the objective is the sum of the y_r.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_rng.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using Rng = BenchRng;

struct Model {
  int m = 0, n = 0;
  std::vector<int> code, conBeg, conLen, objBeg, objLen;
  std::vector<double> numbers, lower, upper;
  std::string conTypes, varTypes;
};

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

// `ops` rows over `ops` / 4 + 3 integer columns, one binary and the y_r.
Model generate(int ops) {
  Model md;
  Rng rng;
  const int k = ops / 4 + 3;
  const int z = k;
  md.m = ops;
  md.n = k + 1 + ops;
  md.numbers = {0.5};
  for (int j = 0; j < md.n; ++j) {
    const bool x = j < k;
    md.lower.push_back(x ? -10 : (j == z ? 0 : -1e30));
    md.upper.push_back(x ? 10 : (j == z ? 1 : 1e30));
    md.varTypes.push_back(x ? 'I' : (j == z ? 'B' : 'C'));
  }
  md.objBeg.push_back(0);
  for (int r = 0; r < ops; ++r) {
    md.code.insert(md.code.end(), {V, k + 1 + r});
    if (r > 0) md.code.push_back(EP_PLUS);
  }
  md.objLen.push_back(static_cast<int>(md.code.size()));
  for (int r = 0; r < ops; ++r) {
    const int a = rng.below(k), b = rng.below(k), c = rng.below(k);
    const int y = k + 1 + r;
    std::vector<int> w = {V, y};
    switch (r % 7) {
      case 0: w.insert(w.end(), {V, a, V, b, EP_MINUS, EP_ABS}); break;
      case 1: w.insert(w.end(), {V, a, V, b, V, c, EP_MIN, 3}); break;
      case 2: w.insert(w.end(), {V, a, V, b, EP_MAX, 2}); break;
      case 3: w.insert(w.end(), {V, a, V, b, EP_GTOREQ, V, a, V, b, EP_IF}); break;
      case 4: w.insert(w.end(), {V, a, EP_SIGN}); break;
      case 5: w.insert(w.end(), {N, 0, V, a, EP_MULTIPLY, EP_FLOOR}); break;
      default: w.insert(w.end(), {V, a, V, z, EP_MULTIPLY}); break;
    }
    w.push_back(EP_MINUS);
    md.conBeg.push_back(static_cast<int>(md.code.size()));
    md.conLen.push_back(static_cast<int>(w.size()));
    md.code.insert(md.code.end(), w.begin(), w.end());
    md.conTypes.push_back('E');
  }
  return md;
}

struct Run {
  double seconds = -1;
  int rows = 0, cols = 0, ints = 0;
};

Run load(QuorvEnv* env, const Model& md, int linearz) {
  Run run;
  int code = 0;
  QuorvModel* m = QVcreateModel(env, &code);
  if (m == nullptr) return run;
  QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, linearz);
  const int sense = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = QVloadNLPCode(m, md.m, 1, md.n, static_cast<int>(md.numbers.size()), &sense,
                               md.conTypes.c_str(), md.varTypes.c_str(), md.code.data(),
                               static_cast<int>(md.code.size()), nullptr, md.numbers.data(),
                               nullptr, md.objBeg.data(), md.objLen.data(), md.conBeg.data(),
                               md.conLen.data(), md.lower.data(), md.upper.data());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc == 0) {
    run.seconds = std::chrono::duration<double>(t1 - t0).count();
    QVgetLnzInfo(m, nullptr, nullptr, nullptr, &run.rows, &run.cols, &run.ints, nullptr, nullptr,
                 nullptr, nullptr);
  } else {
    std::fprintf(stderr, "load with linearization %d failed: %d\n", linearz, rc);
  }
  QVdeleteModel(&m);
  return run;
}

// Objective x0, an 'L' row of `terms` terms, loaded with the
// reformulation switched on; seconds of QVReformModel or -1.
double reform_time(QuorvEnv* env, int terms, bool univariate) {
  Rng rng;
  const int n = univariate ? 1 : 20;
  // Row 0 stays as it is (the rewriter takes the rows from 1 on).
  std::vector<int> code = {V, 0, V, 0, V, 0, EP_MULTIPLY};
  std::vector<double> numbers;
  const int rowBeg[2] = {2, static_cast<int>(code.size())};
  for (int t = 0; t < terms; ++t) {
    if (univariate) {
      numbers.push_back(t + 1.0);
      code.insert(code.end(), {V, 0, N, t, EP_POWER});
    } else {
      code.insert(code.end(), {V, rng.below(n), V, rng.below(n), EP_MULTIPLY});
    }
    if (t > 0) code.push_back(EP_PLUS);
  }
  const int rowLen[2] = {5, static_cast<int>(code.size()) - rowBeg[1]};
  std::vector<double> lower(n, -2), upper(n, 2);
  int code_ = 0;
  QuorvModel* m = QVcreateModel(env, &code_);
  if (m == nullptr) return -1;
  QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1);
  QVsetModelIntParameter(m, QV_IPARAM_NLP_CR_ALG_REFORM, 1);
  const int sense = 1, objBeg = 0, objLen = 2;
  double seconds = -1;
  if (QVloadNLPCode(m, 2, 1, n, static_cast<int>(numbers.size()), &sense, "LL", nullptr,
                    code.data(), static_cast<int>(code.size()), nullptr,
                    numbers.empty() ? nullptr : numbers.data(), nullptr, &objBeg, &objLen, rowBeg,
                    rowLen, lower.data(), upper.data()) == 0) {
    m->reformState = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = QVReformModel(m);
    const auto t1 = std::chrono::steady_clock::now();
    if (rc == 0) seconds = std::chrono::duration<double>(t1 - t0).count();
  }
  QVdeleteModel(&m);
  return seconds;
}

}  // namespace

int main() {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) return 1;
  std::printf("%-10s %9s %12s %12s %9s %9s %9s %7s\n", "operators", "words", "plain (s)",
              "linearized", "rows+", "cols+", "ints+", "ratio");
  for (int ops : {1000, 10000, 100000}) {
    if (std::getenv("REFORM_ONLY") != nullptr) break;
    const Model md = generate(ops);
    const Run plain = load(env, md, 1);
    const Run lin = load(env, md, 3);
    std::printf("%-10d %9zu %12.4f %12.4f %9d %9d %9d %7.2f\n", ops, md.code.size(), plain.seconds,
                lin.seconds, lin.rows, lin.cols, lin.ints,
                plain.seconds > 0 ? lin.seconds / plain.seconds : 0.0);
  }
  std::printf("\n%-10s %16s %16s\n", "terms", "products (s)", "x^n..x (s)");
  for (int terms : {10, 100, 1000}) {
    std::printf("%-10d %16.4f", terms, reform_time(env, terms, false));
    std::fflush(stdout);
    // The single-variable rewriting of degree 1000 runs for minutes: left
    // out until it is made faster.
    if (terms <= 100)
      std::printf(" %16.4f\n", reform_time(env, terms, true));
    else
      std::printf(" %16s\n", "-");
    std::fflush(stdout);
  }
  QVdeleteEnv(&env);
  return 0;
}
