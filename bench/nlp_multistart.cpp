// The multistart search on small global test problems: each model is loaded
// fresh 20 times in one process (the generator continues from run to run)
// and solved with at most L local solves, L = 10 and 20. One table: how
// often the known global optimum was reached, the local solves and the time,
// with Ipopt's approximated second derivatives (the library's default) and
// with the lists' own (QV_IPARAM_NLP_AUTOHESS 1), beside NLopt's multi-level single linkage with low-discrepancy points
// (MLSL-LDS with L-BFGS), stopped after the same number of local searches.
// The peer also stops after 20000 evaluations (MLSL may start no further
// local search once its samples fall near the ones it has searched from).
// MLSL takes bounds only, so the pooling problem, which has rows, has no
// peer figure.
//
// Options, for a profile of one side: `--runs N` fresh models per figure
// instead of 20, `--local L` one budget instead of 10 and 20, `--no-peers`
// without the peer, `--ours-only` without the peer and the exact second
// derivatives (e.g. `valgrind --tool=callgrind nlp_multistart camel --runs 3
// --local 10 --ours-only`).
#include <nlopt.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quorv.h"

namespace {

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM, ADD = EP_PLUS, SUB = EP_MINUS,
              MUL = EP_MULTIPLY, DIV = EP_DIVIDE, POW = EP_POWER, SQR = EP_SQR, SIN = EP_SIN,
              COS = EP_COS;
int kRuns = 20;  // fresh models per figure (--runs)
constexpr double kPi = 3.14159265358979323846;

// Instruction lists over a number table: the objective first, then rows.
struct Lists {
  std::vector<int> code, objBeg, objLen, conBeg, conLen;
  std::vector<double> numbers;
  std::string types;
  // Appends words; a number is written as {N, value index} with the value
  // appended to the table by num().
  int num(double v) {
    numbers.push_back(v);
    return static_cast<int>(numbers.size()) - 1;
  }
  void objective(const std::vector<int>& w) {
    objBeg.push_back(static_cast<int>(code.size()));
    objLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
  }
  void row(char type, const std::vector<int>& w) {
    types.push_back(type);
    conBeg.push_back(static_cast<int>(code.size()));
    conLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
  }
};

struct Problem {
  std::string name;
  int n = 0;
  std::vector<double> lo, up, start;
  double global = 0.0;
  Lists lists;
  // The loader takes at least one row: bound-only problems get x0 <= up0 + 1,
  // which never binds.
  void slack_row() { lists.row('L', {V, 0, N, lists.num(up[0] + 1), SUB}); }
  // The objective in plain C++ for the peer (bound-constrained problems only).
  std::function<double(const double*)> f;
};

Problem camel() {
  Problem p{"six-hump camel", 2, {-3, -2}, {3, 2}, {-1.7, 0.8}, -1.0316284535, {}, nullptr};
  Lists& l = p.lists;
  const int c4 = l.num(4), c21 = l.num(2.1), c6 = l.num(6), c3 = l.num(3);
  l.objective({N, c4, V, 0, SQR, MUL, N, c21, V, 0, SQR, SQR, MUL, SUB, V, 0, N, c6, POW, N, c3,
               DIV, ADD, V, 0, V, 1, MUL, ADD, N, c4, V, 1, SQR, MUL, SUB, N, c4, V, 1, SQR, SQR,
               MUL, ADD});
  p.f = [](const double* x) {
    const double a = x[0], b = x[1];
    return 4 * a * a - 2.1 * std::pow(a, 4) + std::pow(a, 6) / 3 + a * b - 4 * b * b +
           4 * std::pow(b, 4);
  };
  return p;
}

Problem branin() {
  Problem p{"Branin", 2, {-5, 0}, {10, 15}, {0, 0}, 0.3978873577, {}, nullptr};
  const double b = 5.1 / (4 * kPi * kPi), c = 5 / kPi, s = 10, t = 1 / (8 * kPi);
  Lists& l = p.lists;
  const int nb = l.num(b), nc = l.num(c), n6 = l.num(6), nst = l.num(s * (1 - t)), ns = l.num(s);
  l.objective({V, 1, N, nb, V, 0, SQR, MUL, SUB, N, nc, V, 0, MUL, ADD, N, n6, SUB, SQR, N, nst,
               V, 0, COS, MUL, ADD, N, ns, ADD});
  p.f = [=](const double* x) {
    const double r = x[1] - b * x[0] * x[0] + c * x[0] - 6;
    return r * r + s * (1 - t) * std::cos(x[0]) + s;
  };
  return p;
}

Problem sines() {
  Problem p{"sin(x)+sin(10x/3)", 1, {2.7}, {7.5}, {3.0}, -1.8995993491, {}, nullptr};
  Lists& l = p.lists;
  const int k = l.num(10.0 / 3.0);
  l.objective({V, 0, SIN, N, k, V, 0, MUL, SIN, ADD});
  p.f = [](const double* x) { return std::sin(x[0]) + std::sin(10.0 / 3.0 * x[0]); };
  return p;
}

Problem goldstein_price() {
  Problem p{"Goldstein-Price", 2, {-2, -2}, {2, 2}, {1.0, 1.0}, 3.0, {}, nullptr};
  Lists& l = p.lists;
  auto c = [&](double v) { return l.num(v); };
  const int n1 = c(1), n19 = c(19), n14 = c(14), n3 = c(3), n6 = c(6), n30 = c(30), n2 = c(2),
            n18 = c(18), n32 = c(32), n12 = c(12), n48 = c(48), n36 = c(36), n27 = c(27);
  l.objective({N, n1, V, 0, V, 1, ADD, N, n1, ADD, SQR,
               N, n19, N, n14, V, 0, MUL, SUB, N, n3, V, 0, SQR, MUL, ADD, N, n14, V, 1, MUL, SUB,
               N, n6, V, 0, V, 1, MUL, MUL, ADD, N, n3, V, 1, SQR, MUL, ADD, MUL, ADD,
               N, n30, N, n2, V, 0, MUL, N, n3, V, 1, MUL, SUB, SQR,
               N, n18, N, n32, V, 0, MUL, SUB, N, n12, V, 0, SQR, MUL, ADD, N, n48, V, 1, MUL, ADD,
               N, n36, V, 0, V, 1, MUL, MUL, SUB, N, n27, V, 1, SQR, MUL, ADD, MUL, ADD, MUL});
  p.f = [](const double* v) {
    const double x = v[0], y = v[1];
    const double a = 1 + (x + y + 1) * (x + y + 1) *
                             (19 - 14 * x + 3 * x * x - 14 * y + 6 * x * y + 3 * y * y);
    const double b = 30 + (2 * x - 3 * y) * (2 * x - 3 * y) *
                              (18 - 32 * x + 12 * x * x + 48 * y - 36 * x * y + 27 * y * y);
    return a * b;
  };
  return p;
}

// Rastrigin's function in two dimensions, 20 + sum x^2 - 10 cos(2 pi x) over
// [-5.12, 5.12]^2: a local minimum near every integer point, the global one
// 0 at the origin.
Problem rastrigin() {
  Problem p{"Rastrigin 2-D", 2, {-5.12, -5.12}, {5.12, 5.12}, {2.5, -3.5}, 0.0, {}, nullptr};
  Lists& l = p.lists;
  const int n20 = l.num(20), n10 = l.num(10), n2pi = l.num(2 * kPi);
  l.objective({N, n20, V, 0, SQR, ADD, N, n10, N, n2pi, V, 0, MUL, COS, MUL, SUB, V, 1, SQR, ADD,
               N, n10, N, n2pi, V, 1, MUL, COS, MUL, SUB});
  p.f = [](const double* x) {
    double v = 20;
    for (int i = 0; i < 2; ++i) v += x[i] * x[i] - 10 * std::cos(2 * kPi * x[i]);
    return v;
  };
  return p;
}

// Haverly's pooling problem: columns a, b (feeds into the pool), cx, cy
// (feed C to the products), px, py (pool to the products), q (the pool's
// sulphur); the cost minus the revenue, best -400.
Problem haverly() {
  Problem p{"Haverly pooling", 7, {0, 0, 0, 0, 0, 0, 1}, {300, 300, 100, 200, 100, 200, 3},
            {50, 50, 20, 20, 50, 50, 2}, -400.0, {}, nullptr};
  Lists& l = p.lists;
  auto c = [&](double v) { return l.num(v); };
  const int n6 = c(6), n16 = c(16), n5 = c(5), n9 = c(9), n15 = c(15), n3 = c(3), n25 = c(2.5),
            nh = c(0.5), n15b = c(1.5), n100 = c(100), n200 = c(200);
  l.objective({N, n6, V, 0, MUL, N, n16, V, 1, MUL, ADD, V, 2, ADD, N, n5, V, 3, MUL, SUB, N, n9,
               V, 4, MUL, SUB, N, n15, V, 5, MUL, SUB});
  l.row('E', {V, 0, V, 1, ADD, V, 4, SUB, V, 5, SUB});
  l.row('E', {V, 6, V, 4, V, 5, ADD, MUL, N, n3, V, 0, MUL, SUB, V, 1, SUB});
  l.row('L', {V, 6, V, 4, MUL, N, n25, V, 4, MUL, SUB, N, nh, V, 2, MUL, SUB});
  l.row('L', {V, 6, V, 5, MUL, N, n15b, V, 5, MUL, SUB, N, nh, V, 3, MUL, ADD});
  l.row('L', {V, 4, V, 2, ADD, N, n100, SUB});
  l.row('L', {V, 5, V, 3, ADD, N, n200, SUB});
  return p;
}

struct Tally {
  int hits = 0;
  long local = 0;
  double seconds = 0.0;
  int failures = 0;
};

bool reached(double f, double global) {
  return std::fabs(f - global) <= 1e-4 * std::max(1.0, std::fabs(global));
}

// With `exact` the local solves take the lists' own second derivatives
// (QV_IPARAM_NLP_AUTOHESS 1), else Ipopt approximates them (the default).
Tally run_ours(QuorvEnv* env, const Problem& p, int maxLocal, bool exact) {
  Tally t;
  const Lists& l = p.lists;
  const int rows = static_cast<int>(l.types.size());
  const int sense[] = {1};
  for (int r = 0; r < kRuns; ++r) {
    int code = 0;
    QuorvModel* m = QVcreateModel(env, &code);
    if (m == nullptr) {
      ++t.failures;
      continue;
    }
    QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, 9);
    QVsetModelIntParameter(m, QV_IPARAM_NLP_MAXLOCALSEARCH, maxLocal);
    if (exact) {
      QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2);
      QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTOHESS, 1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    code = QVloadNLPCode(m, rows, 1, p.n, static_cast<int>(l.numbers.size()), sense,
                         rows ? l.types.c_str() : nullptr, nullptr, l.code.data(),
                         static_cast<int>(l.code.size()), nullptr, l.numbers.data(),
                         p.start.data(), l.objBeg.data(), l.objLen.data(),
                         rows ? l.conBeg.data() : nullptr, rows ? l.conLen.data() : nullptr,
                         p.lo.data(), p.up.data());
    int status = -1;
    if (code == 0) code = QVoptimize(m, 0, &status);
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double f = 0.0;
    int passes = 0;
    // A local solve that starts on a stationary point may stop there as
    // feasible rather than locally optimal: both are solutions.
    const bool solved = status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE ||
                        status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM;
    if (code == 0 && QVgetObjective(m, &f) == 0 && solved) {
      if (reached(f, p.global)) ++t.hits;
    } else {
      ++t.failures;
    }
    if (QVgetInfo(m, QV_IINFO_MSW_PASS, &passes) == 0) t.local += passes;
    QVdeleteModel(&m);
  }
  return t;
}

// The peer's objective: central differences for the gradient (the problems
// are smooth and tiny). A local search starts where the peer first asks for
// a gradient after sampling without one; the run is stopped when a local
// search beyond the budget begins, so the best point comes from `limit`
// local searches.
struct PeerData {
  const Problem* p;
  nlopt_opt opt;
  int limit;
  int searches = 0;
  bool inSearch = false;
};

double peer_objective(unsigned n, const double* x, double* grad, void* data) {
  auto* d = static_cast<PeerData*>(data);
  if (grad != nullptr) {
    if (!d->inSearch) {
      d->inSearch = true;
      if (++d->searches > d->limit) {
        nlopt_force_stop(d->opt);
        return HUGE_VAL;
      }
    }
    std::vector<double> y(x, x + n);
    for (unsigned j = 0; j < n; ++j) {
      const double h = 1e-7 * std::max(1.0, std::fabs(x[j]));
      y[j] = x[j] + h;
      const double fp = d->p->f(y.data());
      y[j] = x[j] - h;
      const double fm = d->p->f(y.data());
      y[j] = x[j];
      grad[j] = (fp - fm) / (2 * h);
    }
  } else {
    d->inSearch = false;
  }
  return d->p->f(x);
}

Tally run_peer(const Problem& p, int maxLocal) {
  Tally t;
  for (int r = 0; r < kRuns; ++r) {
    nlopt_opt opt = nlopt_create(NLOPT_G_MLSL_LDS, p.n);
    nlopt_opt local = nlopt_create(NLOPT_LD_LBFGS, p.n);
    nlopt_set_xtol_rel(local, 1e-10);
    nlopt_set_ftol_rel(local, 1e-12);
    nlopt_set_maxeval(local, 2000);
    nlopt_set_local_optimizer(opt, local);
    nlopt_set_lower_bounds(opt, p.lo.data());
    nlopt_set_upper_bounds(opt, p.up.data());
    PeerData d{&p, opt, maxLocal};
    nlopt_set_min_objective(opt, peer_objective, &d);
    nlopt_set_maxeval(opt, 20000);
    nlopt_set_maxtime(opt, 5.0);
    std::vector<double> x = p.start;
    double f = HUGE_VAL;
    const auto t0 = std::chrono::steady_clock::now();
    const nlopt_result res = nlopt_optimize(opt, x.data(), &f);
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (res < 0 && res != NLOPT_FORCED_STOP) ++t.failures;
    if (reached(f, p.global)) ++t.hits;
    t.local += std::min(d.searches, maxLocal);
    nlopt_destroy(local);
    nlopt_destroy(opt);
  }
  return t;
}

}  // namespace

// An argument that is not an option keeps the models whose name contains it.
int main(int argc, char** argv) {
  const char* filter = nullptr;
  int onlyLocal = 0;
  bool peers = true, exactToo = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      kRuns = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--local") == 0 && i + 1 < argc) {
      onlyLocal = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-peers") == 0) {
      peers = false;
    } else if (std::strcmp(argv[i], "--ours-only") == 0) {
      peers = exactToo = false;
    } else {
      filter = argv[i];
    }
  }
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) {
    std::fprintf(stderr, "no environment: %d\n", code);
    return 1;
  }
  Problem problems[] = {camel(), branin(), sines(), goldstein_price(), rastrigin(), haverly()};
  for (Problem& p : problems)
    if (p.lists.types.empty()) p.slack_row();
  std::printf("%-20s %3s | %-28s | %-28s | %-28s | %s\n", "model", "L",
              "ours: global/runs local  ms", "exact 2nd deriv: global/runs", "MLSL-LDS: global/runs local  ms",
              "time ratio (ours, exact)");
  for (const Problem& p : problems) {
    if (filter != nullptr && p.name.find(filter) == std::string::npos) continue;
    for (int maxLocal : {10, 20}) {
      if (onlyLocal > 0 && maxLocal != onlyLocal) continue;
      const Tally ours = run_ours(env, p, maxLocal, false);
      const Tally exact = exactToo ? run_ours(env, p, maxLocal, true) : Tally{};
      char mine[64], second[64] = "-", peer[64] = "-", ratio[48] = "-";
      std::snprintf(mine, sizeof mine, "%2d/%d %5ld %8.1f", ours.hits, kRuns, ours.local,
                    ours.seconds * 1e3);
      if (exactToo)
        std::snprintf(second, sizeof second, "%2d/%d %5ld %8.1f", exact.hits, kRuns, exact.local,
                      exact.seconds * 1e3);
      if (p.f && peers) {
        const Tally other = run_peer(p, maxLocal);
        std::snprintf(peer, sizeof peer, "%2d/%d %5ld %8.1f", other.hits, kRuns, other.local,
                      other.seconds * 1e3);
        if (other.seconds > 0)
          std::snprintf(ratio, sizeof ratio, "%.2f, %.2f", ours.seconds / other.seconds,
                        exact.seconds / other.seconds);
      }
      std::printf("%-20s %3d | %-28s | %-28s | %-28s | %s", p.name.c_str(), maxLocal, mine, second,
                  peer, ratio);
      if (ours.failures || exact.failures)
        std::printf("  (%d, %d runs without a solution)", ours.failures, exact.failures);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  QVdeleteEnv(&env);
  return 0;
}
