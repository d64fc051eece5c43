// Small integer models with a second-order cone through the whole MIP
// presolve (its own entry), judged by
// enumeration: an infeasible verdict is right, the model left behind (the
// user's model with tightened bounds, a reduced model with the cones the
// cone step kept, or every column fixed) has the original optimum, and the
// reduced model's best point maps back to a point of the original model,
// cone included, with that objective.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_passes.h"
#include "quorv.h"

namespace {

// Infinity marks a model without a feasible point. It exceeds every finite key, so the first
// feasible point found replaces it, and two infeasible models compare equal.
constexpr double kNone = std::numeric_limits<double>::infinity();

// Entries of column j sit at positions starts[j] to starts[j + 1] - 1 of rows and a. The sizes of
// c and b serve as the column and row counts, and each cone lists its head columns first.
struct ConeModel {
  int sense = 1;
  double constant = 0;
  std::vector<double> c, l, u, b, a;
  std::vector<char> rowTypes;
  std::vector<int> starts, rows;
  std::vector<char> coneTypes;
  std::vector<std::vector<int>> cones;
};

ConeModel read(QuorvModel* model) {
  int n = 0, m = 0, nz = 0, nc = 0;
  QVgetDimensions(model, &n, &m, &nc, &nz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  ConeModel d;
  // One spare element keeps data() usable when a count is zero. The vectors whose sizes are used
  // as counts are trimmed after the read.
  d.c.resize(n + 1);
  d.l.resize(n + 1);
  d.u.resize(n + 1);
  d.b.resize(m + 1);
  d.a.resize(nz + 1);
  d.rowTypes.resize(m + 1);
  d.starts.resize(n + 1);
  d.rows.resize(nz + 1);
  EXPECT_EQ(QVgetLPData(model, &d.sense, &d.constant, d.c.data(), d.b.data(), d.rowTypes.data(),
                        d.starts.data(), nullptr, d.a.data(), d.rows.data(), d.l.data(),
                        d.u.data()),
            0);
  d.c.resize(n);
  d.l.resize(n);
  d.u.resize(n);
  d.b.resize(m);
  for (int k = 0; k < nc; ++k) {
    char t = 0;
    int cnt = 0;
    std::vector<int> mem(n + 1);
    EXPECT_EQ(QVgetConeDatai(model, k, &t, &cnt, mem.data()), 0);
    mem.resize(cnt);
    d.coneTypes.push_back(t);
    d.cones.push_back(mem);
  }
  return d;
}

// Largest violation of x (bounds, rows, cones, integrality) and its
// objective in the model's sense.
double violation(const ConeModel& d, const std::vector<double>& x, double* obj) {
  double v = 0, o = d.constant;
  std::vector<double> act(d.b.size(), 0.0);
  for (size_t j = 0; j < d.c.size(); ++j) {
    o += d.c[j] * x[j];
    v = std::fmax(v, std::fmax(d.l[j] - x[j], x[j] - d.u[j]));
    // Every column is held to integrality, so this judge fits all-integer models only; a
    // fractional continuous column would count as a violation.
    v = std::fmax(v, std::fabs(x[j] - std::round(x[j])));
    for (int k = d.starts[j]; k < d.starts[j + 1]; ++k) act[d.rows[k]] += d.a[k] * x[j];
  }
  for (size_t i = 0; i < d.b.size(); ++i) {
    const double r = act[i] - d.b[i];
    if (d.rowTypes[i] == 'L') v = std::fmax(v, r);
    else if (d.rowTypes[i] == 'G') v = std::fmax(v, -r);
    else if (d.rowTypes[i] == 'E') v = std::fmax(v, std::fabs(r));
  }
  for (size_t k = 0; k < d.cones.size(); ++k) {
    const std::vector<int>& mem = d.cones[k];
    // A Q cone has one head with h0^2 >= s, an R cone two with 2 h0 h1 >= s, where s sums the
    // squares of the other members. Heads 1 and 2 with a tail of 2 give 4 - 2*1*2 = 0, just
    // inside. Without square roots, small integer points are judged exactly.
    const int heads = d.coneTypes[k] == 'R' ? 2 : 1;
    double s = 0;
    for (size_t t = heads; t < mem.size(); ++t) s += x[mem[t]] * x[mem[t]];
    if (mem.empty()) continue;
    const double h0 = x[mem[0]];
    // The squared test alone would let a head of -5 pass for 5, so the sign is tested separately.
    v = std::fmax(v, -h0);
    if (heads == 1) {
      v = std::fmax(v, s - h0 * h0);
    } else if (mem.size() >= 2) {
      const double h1 = x[mem[1]];
      v = std::fmax(v, -h1);
      v = std::fmax(v, s - 2 * h0 * h1);
    }
  }
  *obj = o;
  return v;
}

// The best integer point of the model's box (minimised in its sense), or
// kNone; *best receives it.
double best_point(const ConeModel& d, std::vector<double>* best) {
  const size_t n = d.c.size();
  std::vector<double> x(n);
  for (size_t j = 0; j < n; ++j) {
    // The number of points visited is the product of the column ranges, so a wide box is reported
    // as a failure.
    if (d.l[j] < -20 || d.u[j] > 20) ADD_FAILURE() << "box too wide for column " << j;
    // The tolerance keeps a bound with rounding error from losing a point: 2.0000000001 still
    // starts at 2, not 3.
    x[j] = std::ceil(d.l[j] - 1e-9);
  }
  double bestObj = kNone;
  for (;;) {
    double obj = 0;
    if (violation(d, x, &obj) <= 1e-9) {
      const double key = d.sense < 0 ? -obj : obj;
      if (key < bestObj - 1e-9) {
        bestObj = key;
        if (best != nullptr) *best = x;
      }
    }
    // The columns count like an odometer with column 0 fastest: one at its upper bound resets and
    // carries into the next. Over [0, 1] x [0, 1] the order is (0,0), (1,0), (0,1), (1,1), and
    // then j reaches n. A model without columns has its single empty point judged once.
    size_t j = 0;
    for (; j < n; ++j) {
      if (x[j] + 1 <= d.u[j] + 1e-9) {
        x[j] += 1;
        break;
      }
      x[j] = std::ceil(d.l[j] - 1e-9);
    }
    if (j == n) break;
  }
  return bestObj;
}

// The whole model follows from this state and the order of the draws, so a reported seed rebuilds
// it. An added or moved draw changes the models and the outcome counts tested at the end.
uint32_t g_seed = 0;
int next(int k) {
  // Unsigned arithmetic wraps, and the result comes from the upper bits because the low ones
  // repeat with short periods. k must be positive; the result lies in 0 to k - 1.
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) % static_cast<uint32_t>(k));
}

// 3 to 5 integer columns, one cone (Q or R) over two to four of them, some
// members fixed by their bounds or by an equality row, a few linear rows.
QuorvModel* cone_model(QuorvEnv* env) {
  int code = 0;
  QuorvModel* model = QVcreateModel(env, &code);
  const int n = 3 + next(3);
  std::vector<double> c(n), l(n), u(n);
  for (int j = 0; j < n; ++j) {
    c[j] = next(9) - 4;
    l[j] = next(2) ? 0 : -next(4);
    // Bounds are integers within [-3, 5], small enough to enumerate.
    u[j] = l[j] + 1 + next(5);
  }
  const char type = next(3) == 0 ? 'R' : 'Q';
  // An R cone gets at least three members, its two heads and a tail; n is at least 3, so the cap
  // cannot undo that.
  const int cn = std::min(n, 2 + next(3) + (type == 'R' ? 1 : 0));
  // Heads start nonnegative more often than not.
  for (int k = 0; k < (type == 'R' ? 2 : 1); ++k)
    if (next(4) != 0) {
      l[k] = std::max(0.0, l[k]);
      // Raising the lower bound may pass the upper one: [-3, -2] becomes [0, 1].
      u[k] = std::max(u[k], l[k] + 1);
    }
  if (next(3) == 0) {
    const int j = next(cn);
    l[j] = u[j] = l[j] + next(static_cast<int>(u[j] - l[j]) + 1);
  }
  std::vector<std::vector<std::pair<int, double>>> rows;
  std::vector<char> types;
  std::vector<double> b;
  const int m = 1 + next(3);
  for (int i = 0; i < m; ++i) {
    std::vector<std::pair<int, double>> r;
    for (int j = 0; j < n; ++j) {
      const int v = next(7) - 3;
      if (next(3) != 0 && v != 0) r.push_back({j, static_cast<double>(v)});
    }
    if (r.empty()) r.push_back({next(n), 1.0});
    rows.push_back(r);
    types.push_back("LGE"[next(3)]);
    b.push_back(next(9) - 3);
  }
  if (next(2) == 0) {  // an equality fixing one cone member
    const int j = next(cn);
    rows.push_back({{j, 1.0}});
    types.push_back('E');
    // The value lies within the member's bounds, so this row never contradicts them; a member
    // already fixed gets its own value again.
    b.push_back(l[j] + next(static_cast<int>(u[j] - l[j]) + 1));
  }
  std::vector<int> starts(n + 1, 0), idx;
  std::vector<double> val;
  // The rows are turned into column order, row indices ascending within each column, and starts[n]
  // ends as the nonzero count.
  for (int j = 0; j < n; ++j) {
    starts[j] = static_cast<int>(idx.size());
    for (size_t i = 0; i < rows.size(); ++i)
      for (auto [k, v] : rows[i])
        if (k == j && v != 0) {
          idx.push_back(static_cast<int>(i));
          val.push_back(v);
        }
  }
  starts[n] = static_cast<int>(idx.size());
  types.push_back(0);
  EXPECT_EQ(QVloadLPData(model, static_cast<int>(b.size()), n, next(2) ? 1 : -1, 0.0, c.data(),
                         b.data(), types.data(), starts[n], starts.data(), nullptr, val.data(),
                         idx.data(), l.data(), u.data()),
            0);
  EXPECT_EQ(QVloadVarType(model, std::string(n, 'I').c_str()), 0);
  std::vector<int> begin{0, cn}, members;
  // The cone covers the first cn columns, so its heads are column 0 and, for R, column 1, the ones
  // whose bounds were raised above.
  for (int j = 0; j < cn; ++j) members.push_back(j);
  const char ct[2] = {type, 0};
  EXPECT_EQ(QVloadConeData(model, 1, ct, begin.data(), members.data()), 0);
  return model;
}

TEST(MipConePresolve, SeededModelsKeepTheOptimum) {
  int outcomes[5] = {0, 0, 0, 0, 0};  // infeasible, unchanged, bounds, reduced, solved
  int conesLeftOut = 0;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_seed = seed;
    QuorvModel* model = cone_model(env);
    // The copy and its optimum are taken before presolve, which may tighten bounds in the model
    // itself.
    const ConeModel user = read(model);
    const int n = static_cast<int>(user.c.size());
    const double before = best_point(user, nullptr);
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    // 99 matches no handled status, so a status left unset fails the last branch.
    int32_t status = 99;
    // Without explicit slacks the reduced model stays all-integer.
    MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 0, -1,
                    &status, 0, 0.0, nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0);
    if (status == -1) {
      EXPECT_EQ(before, kNone);
      ++outcomes[0];
    } else if (status == 0) {
      EXPECT_EQ(best_point(read(model), nullptr), before);
      ++outcomes[rec.int_count > 0 ? 2 : 1];
    } else if (status == 3) {
      std::vector<double> out(n + 1, 0.0);
      int err = 0;
      ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), nullptr, &err), 0);
      out.resize(n);
      double obj = 0;
      // Fixed columns may give a point that breaks the user's model; that is accepted only if
      // enumeration found no feasible point either.
      if (violation(user, out, &obj) <= 1e-9) EXPECT_EQ(user.sense < 0 ? -obj : obj, before);
      else EXPECT_EQ(before, kNone);
      ++outcomes[4];
    } else {
      ASSERT_EQ(status, 1);
      ASSERT_NE(child, nullptr);
      const ConeModel red = read(child);
      conesLeftOut += red.cones.size() < user.cones.size();
      std::vector<double> xr;
      const double after = best_point(red, &xr);
      EXPECT_EQ(after, before);
      if (after != kNone) {
        // The buffer fits the larger of the two column counts and is then cut to the user's
        // columns.
        std::vector<double> out(std::max<size_t>(n, xr.size()) + 1, 0.0);
        int err = 0;
        ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), xr.data(), &err), 0);
        out.resize(n);
        double obj = 0;
        // Equal optima do not prove the mapping back, so the restored point is judged against the
        // user's own rows, bounds and cones.
        EXPECT_LE(violation(user, out, &obj), 1e-9);
        EXPECT_NEAR(user.sense < 0 ? -obj : obj, before, 1e-9);
      }
      ++outcomes[3];
      QVdeleteModel(&child);
    }
    mippresl_free_record(&rec);
    QVdeleteModel(&model);
  }
  QVdeleteEnv(&env);
  // These floors keep the test from passing while the generator hardly reaches the infeasible,
  // reduced or cone-dropping paths.
  EXPECT_GT(outcomes[0], 10);
  EXPECT_GT(outcomes[3], 50);
  EXPECT_GT(conesLeftOut, 10);
}

}  // namespace
