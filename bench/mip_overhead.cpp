// Fixed cost of a MIP solve: QVsolveMIP on transportation models whose root
// relaxation is integral (the search ends at the root) beside QVoptimize on
// the same LPs. The planner makes about a thousand such solves per request.
#include <chrono>
#include <cstdio>
#include <vector>

#include "quorv.h"

namespace {

// p plants and c customers (p + c rows), integer supplies and demands.
int load_transport(QuorvModel* m, int p, int c, bool integer) {
  // Each column is one plant-customer route with a 1 in its supply row and a 1 in its demand row,
  // so integer right-hand sides make every basic solution integral.
  const int n = p * c;
  const int rows = p + c;
  std::vector<double> cost(n), lo(n, 0.0), up(n, 1e30), rhs(rows), val;
  std::vector<int> start(n + 1), len(n), idx;
  std::vector<char> types(rows);
  for (int i = 0; i < p; ++i) {
    rhs[i] = 10 + (i * 7) % 13;
    types[i] = 'L';
  }
  double supply = 0;
  for (int i = 0; i < p; ++i) supply += rhs[i];
  for (int k = 0; k < c; ++k) {
    // Truncation keeps demands integer and their total within 90% of supply, so the model stays
    // feasible: 4 plants supply 10 + 17 + 11 + 18 = 56, and 6 customers ask for int(8.4) = 8 each,
    // 48 in all.
    rhs[p + k] = static_cast<int>(supply * 0.9 / c);
    types[p + k] = 'G';
  }
  for (int i = 0; i < p; ++i)
    for (int k = 0; k < c; ++k) {
      const int j = i * c + k;
      cost[j] = 1 + ((i * 31 + k * 17) % 23);
      start[j] = static_cast<int>(idx.size());
      idx.push_back(i);
      val.push_back(1.0);
      idx.push_back(p + k);
      val.push_back(1.0);
      len[j] = 2;
    }
  // The closing entry is the nonzero count, 2n, and is passed to the load as such.
  start[n] = static_cast<int>(idx.size());
  int rc = QVloadLPData(m, rows, n, 1, 0.0, cost.data(), rhs.data(), types.data(), start[n],
                        start.data(), len.data(), val.data(), idx.data(), lo.data(), up.data());
  if (rc == 0 && integer) {
    std::vector<char> vt(n, 'I');
    rc = QVloadVarType(m, vt.data());
  }
  return rc;
}

// Returns the mean milliseconds per solve, or -1 when a model does not load; status_out keeps the
// last repetition's status, or its nonzero return code negated.
double time_solves(int p, int c, bool mip, int reps, int* status_out) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  double total = 0;
  for (int r = 0; r < reps; ++r) {
    // A new model per repetition keeps a solve from starting at the previous one's result; loading
    // and deleting stay outside the clock.
    QuorvModel* m = QVcreateModel(env, &code);
    if (load_transport(m, p, c, mip) != 0) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    int st = 0;
    const int rc = mip ? QVsolveMIP(m, &st) : QVoptimize(m, 0, &st);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    *status_out = rc != 0 ? -rc : st;
    QVdeleteModel(&m);
  }
  QVdeleteEnv(&env);
  return total / reps;
}

}  // namespace

int main() {
  const int shapes[][2] = {{4, 6}, {20, 30}, {40, 60}, {100, 150}, {400, 600}};
  std::printf("%-8s %-8s %12s %8s %12s %8s %8s\n", "rows", "cols", "QVsolveMIP", "status",
              "QVoptimize", "status", "ratio");
  for (const auto& s : shapes) {
    const int rows = s[0] + s[1];
    // The shapes have 10, 50, 100, 250 and 1000 rows, which gives 200, 200, 200, 20 and 3
    // repetitions.
    const int reps = rows <= 100 ? 200 : (rows <= 250 ? 20 : 3);
    int st_mip = 0, st_lp = 0;
    const double t_mip = time_solves(s[0], s[1], true, reps, &st_mip);
    const double t_lp = time_solves(s[0], s[1], false, reps, &st_lp);
    std::printf("%-8d %-8d %10.3fms %8d %10.3fms %8d %8.2f\n", rows, s[0] * s[1], t_mip, st_mip,
                t_lp, st_lp, t_lp > 0 ? t_mip / t_lp : 0.0);
  }
  return 0;
}
