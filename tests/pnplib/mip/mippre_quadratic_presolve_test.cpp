// Small models with a quadratic objective through the whole MIP presolve
// (its own entry: the search still refuses quadratic models), judged by
// enumeration. Each model has integer columns and one continuous column
// that an equality fixes from them, with a bilinear objective term on it,
// so that the quadratic-row step can substitute it. An infeasible verdict
// must be right; the model left behind must have the original optimum;
// the reduced model's best point must map back to a point of the original
// model with that objective.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_passes.h"
#include "quorv.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The matrix is stored by columns: the entries of column j are a[k] in row rows[k] for k from
// starts[j] up to, but not including, starts[j + 1]. q1, q2 and q are parallel arrays of objective
// terms.
struct QuadModel {
  int sense = 1;
  double constant = 0;
  std::vector<double> c, l, u, b, a;
  std::vector<char> rowTypes, colTypes;
  std::vector<int> starts, rows;
  std::vector<int> q1, q2;
  std::vector<double> q;
};

// Every buffer is filled with one spare element. Afterwards c, l, u, b and colTypes are cut back,
// because objective, violation and best_point take the column and row counts from c.size() and
// b.size(). starts keeps n + 1 entries, since the loops read starts[j + 1].
QuadModel read(QuorvModel* model) {
  int n = 0, m = 0, nz = 0, qnz = 0;
  QVgetDimensions(model, &n, &m, nullptr, &nz, &qnz, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  QuadModel d;
  d.c.resize(n + 1);
  d.l.resize(n + 1);
  d.u.resize(n + 1);
  d.b.resize(m + 1);
  d.a.resize(nz + 1);
  d.rowTypes.resize(m + 1);
  d.colTypes.resize(n + 1);
  d.starts.resize(n + 1);
  d.rows.resize(nz + 1);
  EXPECT_EQ(QVgetLPData(model, &d.sense, &d.constant, d.c.data(), d.b.data(), d.rowTypes.data(),
                        d.starts.data(), nullptr, d.a.data(), d.rows.data(), d.l.data(),
                        d.u.data()),
            0);
  // If the type query fails, every column counts as continuous.
  if (QVgetVarType(model, d.colTypes.data()) != 0) d.colTypes.assign(n + 1, 'C');
  d.c.resize(n);
  d.l.resize(n);
  d.u.resize(n);
  d.b.resize(m);
  d.colTypes.resize(n);
  if (qnz > 0) {
    std::vector<int> r(qnz + 1);
    d.q1.resize(qnz + 1);
    d.q2.resize(qnz + 1);
    d.q.resize(qnz + 1);
    EXPECT_EQ(QVgetQCData(model, r.data(), d.q1.data(), d.q2.data(), d.q.data()), 0);
    d.q1.resize(qnz);
    d.q2.resize(qnz);
    d.q.resize(qnz);
    // Row -1 marks an objective term. violation evaluates linear rows only, so a term in a
    // constraint row would go unjudged.
    for (int t = 0; t < qnz; ++t) EXPECT_EQ(r[t], -1);
  }
  return d;
}

// A square carries a factor one half, a product of two columns does not: with q = 3 and both
// values 2, a square gives 6 and a pair gives 12. The value is in the model's own sense, so
// callers negate it for maximisation.
double objective(const QuadModel& d, const std::vector<double>& x) {
  double f = d.constant;
  for (size_t j = 0; j < d.c.size(); ++j) f += d.c[j] * x[j];
  for (size_t t = 0; t < d.q.size(); ++t)
    f += d.q1[t] == d.q2[t] ? 0.5 * d.q[t] * x[d.q1[t]] * x[d.q1[t]]
                            : d.q[t] * x[d.q1[t]] * x[d.q2[t]];
  return f;
}

// Returns the largest breach of a bound, of integrality or of a row, and 0 for a feasible point.
// Row breaches are measured after a tolerance relative to the right-hand side: with b = 4 the
// first 5e-9 is forgiven.
double violation(const QuadModel& d, const std::vector<double>& x) {
  double v = 0;
  std::vector<double> act(d.b.size(), 0.0);
  for (size_t j = 0; j < d.c.size(); ++j) {
    v = std::fmax(v, std::fmax(d.l[j] - x[j], x[j] - d.u[j]));
    if (d.colTypes[j] != 'C') v = std::fmax(v, std::fabs(x[j] - std::round(x[j])));
    for (int k = d.starts[j]; k < d.starts[j + 1]; ++k) act[d.rows[k]] += d.a[k] * x[j];
  }
  for (size_t i = 0; i < d.b.size(); ++i) {
    const double r = act[i] - d.b[i];
    const double tol = 1e-9 * (1 + std::fabs(d.b[i]));
    if (d.rowTypes[i] == 'L') v = std::fmax(v, r - tol);
    else if (d.rowTypes[i] == 'G') v = std::fmax(v, -r - tol);
    else if (d.rowTypes[i] == 'E') v = std::fmax(v, std::fabs(r) - tol);
  }
  return v;
}

// Best point (minimised in the model's sense) over the integer box, the one
// continuous column (if any) taken from an equality that holds it; *ok is
// false when the model has another shape.
double best_point(const QuadModel& d, std::vector<double>* best, bool* ok) {
  const size_t n = d.c.size();
  int cont = -1, crow = -1;
  double ca = 0;
  *ok = true;
  for (size_t j = 0; j < n; ++j) {
    if (d.colTypes[j] != 'C') continue;
    // One equality can determine only one continuous column, so a second one makes the model unfit
    // for enumeration.
    if (cont >= 0) {
      *ok = false;
      return kNone;
    }
    cont = static_cast<int>(j);
    // The last equality with a nonzero entry wins. The row and its coefficient are set together
    // because the division below needs the matching pair.
    for (int k = d.starts[j]; k < d.starts[j + 1]; ++k)
      if (d.rowTypes[d.rows[k]] == 'E' && d.a[k] != 0) crow = d.rows[k], ca = d.a[k];
    if (crow < 0) {
      *ok = false;
      return kNone;
    }
  }
  std::vector<double> x(n, 0.0);
  // Each integer column starts at the first integer in its box. The 1e-9 keeps a lower bound of
  // 2.0000000001 from starting at 3. The boxes must be finite, or the enumeration has no start or
  // no end.
  for (size_t j = 0; j < n; ++j)
    if (static_cast<int>(j) != cont) x[j] = std::ceil(d.l[j] - 1e-9);
  double bestObj = kNone;
  for (;;) {
    // Solves the chosen equality for the continuous column: 2y + x0 = 3 with x0 = 1 gives y = 1.
    // Its bounds and the other rows are left to violation, which rejects the point if they fail.
    if (cont >= 0) {
      double rest = 0;
      for (size_t j = 0; j < n; ++j)
        for (int k = d.starts[j]; k < d.starts[j + 1]; ++k)
          if (d.rows[k] == crow && static_cast<int>(j) != cont) rest += d.a[k] * x[j];
      x[cont] = (d.b[crow] - rest) / ca;
    }
    if (violation(d, x) <= 1e-7) {
      const double f = objective(d, x);
      // Negating for maximisation makes smaller better in both senses, so optima of a model and
      // its reduction compare directly. The margin below keeps the earlier of two points that tie
      // within 1e-7.
      const double key = d.sense < 0 ? -f : f;
      if (key < bestObj - 1e-7) {
        bestObj = key;
        if (best != nullptr) *best = x;
      }
    }
    // Counts like an odometer with column 0 fastest: a column at its upper bound goes back to its
    // start and carries into the next. Two columns in [0, 1] give (0,0), (1,0), (0,1), (1,1). When
    // every column has wrapped, j reaches n and the search ends.
    size_t j = 0;
    for (; j < n; ++j) {
      if (static_cast<int>(j) == cont) continue;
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

// The only state of the generator. The test sets it before building each model, so a seed
// reproduces its model alone, provided the order of the next calls stays the same.
uint32_t g_seed = 0;
// Returns a value from 0 to k - 1; k must be positive. The unsigned arithmetic wraps by
// definition, and the upper bits are used because the low bits of such a generator repeat quickly.
int next(int k) {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) % static_cast<uint32_t>(k));
}

int keep_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// Integer columns 0..n-2 in small boxes, the continuous column n-1 in a
// wide box its equality a*y + sum = b implies, one or two other rows, and
// an objective with a bilinear term on y and some integer quadratic terms.
QuorvModel* quad_model(QuorvEnv* env) {
  int code = 0;
  QuorvModel* model = QVcreateModel(env, &code);
  const int ni = 2 + next(3), n = ni + 1, y = ni;
  std::vector<double> c(n), l(n), u(n);
  for (int j = 0; j < ni; ++j) {
    c[j] = next(9) - 4;
    l[j] = next(2) ? 0 : -next(3);
    // Each box holds two to four integers, so four integer columns give at most 256 points to
    // enumerate.
    u[j] = l[j] + 1 + next(3);
  }
  c[y] = next(5) - 2;
  // Integer values stay within -2 and 3, coefficients within 2 and the right-hand side within 3 in
  // size, so |y| is at most 4 * 6 + 3 = 27 and these bounds never bind.
  l[y] = -200;
  u[y] = 200;
  std::vector<std::vector<std::pair<int, double>>> rows;
  std::vector<char> types;
  std::vector<double> b;
  const double ay = next(3) == 0 ? 2.0 : (next(2) ? 1.0 : -1.0);
  std::vector<std::pair<int, double>> eq{{y, ay}};
  // The coefficient drawn may be 0; such entries are dropped when the columns are built below.
  for (int j = 0; j < ni; ++j)
    if (next(3) != 0) eq.push_back({j, static_cast<double>(next(5) - 2)});
  rows.push_back(eq);
  types.push_back('E');
  b.push_back(next(7) - 3);
  const int m = 1 + next(2);
  for (int i = 0; i < m; ++i) {
    std::vector<std::pair<int, double>> r;
    for (int j = 0; j < ni; ++j) {
      const int v = next(7) - 3;
      if (next(3) != 0 && v != 0) r.push_back({j, static_cast<double>(v)});
    }
    if (r.empty()) r.push_back({next(ni), 1.0});
    rows.push_back(r);
    types.push_back("LG"[next(2)]);
    b.push_back(next(7) - 2);
  }
  std::vector<int> starts(n + 1, 0), idx;
  std::vector<double> val;
  // Turns the row lists into columns. Scanning the rows in order leaves the row indices of each
  // column ascending.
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
  // Ends the row types as a C string; the row count passed below comes from b, so the terminator
  // is not counted as a row.
  types.push_back(0);
  EXPECT_EQ(QVloadLPData(model, static_cast<int>(b.size()), n, next(2) ? 1 : -1, 0.0, c.data(),
                         b.data(), types.data(), starts[n], starts.data(), nullptr, val.data(),
                         idx.data(), l.data(), u.data()),
            0);
  std::string ct(n, 'I');
  ct[y] = 'C';
  EXPECT_EQ(QVloadVarType(model, ct.c_str()), 0);
  // The bilinear term on y, and now and then integer terms.
  std::vector<int> qr{-1}, q1{next(ni)}, q2{y};
  std::vector<double> qv{static_cast<double>(next(2) ? 1 + next(3) : -1 - next(3))};
  // The added half keeps this coefficient nonzero, from -1.5 to 2.5. Equal draws give a square,
  // and min and max put the smaller column first.
  if (next(2)) {
    const int i = next(ni), j = next(ni);
    qr.push_back(-1);
    q1.push_back(std::min(i, j));
    q2.push_back(std::max(i, j));
    qv.push_back(next(5) - 2 + 0.5);
  }
  EXPECT_EQ(QVloadQCData(model, static_cast<int>(qv.size()), qr.data(), q1.data(), q2.data(),
                         qv.data()),
            0);
  return model;
}

TEST(MipQuadraticPresolve, SeededModelsKeepTheOptimum) {
  int outcomes[5] = {0, 0, 0, 0, 0};  // infeasible, unchanged, bounds, reduced, solved
  int spq = 0, judged = 0;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_seed = seed;
    QuorvModel* model = quad_model(env);
    std::string log;
    QVsetModelLogfunc(model, keep_log, &log);
    // Taken before the presolve runs, because the same model is read again when no reduced one is
    // made.
    const QuadModel user = read(model);
    const int n = static_cast<int>(user.c.size());
    bool ok = false;
    const double before = best_point(user, nullptr, &ok);
    ASSERT_TRUE(ok);
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    // A start value that no branch accepts, so a status left unset fails the test.
    int32_t status = 99;
    MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 1, -1,
                    &status, 0, 0.0, nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0) << log;
    spq += log.find("\n spq ") != std::string::npos;
    if (status == -1) {
      EXPECT_EQ(before, kNone) << log;
      ++outcomes[0];
    } else if (status == 0) {
      bool same = false;
      EXPECT_NEAR(best_point(read(model), nullptr, &same), before, 1e-7) << log;
      ++outcomes[rec.int_count > 0 ? 2 : 1];
    } else if (status == 3) {
      std::vector<double> out(n + 1, 0.0);
      int err = 0;
      ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), nullptr, &err), 0);
      out.resize(n);
      // A solved verdict has no reduced point: the record alone rebuilds all columns. A rebuilt
      // point that breaks the model is accepted only if enumeration found no feasible point
      // either.
      if (violation(user, out) <= 1e-7) {
        const double f = objective(user, out);
        EXPECT_NEAR(user.sense < 0 ? -f : f, before, 1e-7) << log;
      } else {
        EXPECT_EQ(before, kNone) << log;
      }
      ++outcomes[4];
    } else {
      ASSERT_EQ(status, 1);
      ASSERT_NE(child, nullptr);
      const QuadModel red = read(child);
      std::vector<double> xr;
      bool shaped = false;
      const double after = best_point(red, &xr, &shaped);
      // A reduction may leave a shape that best_point cannot enumerate. Such models are passed
      // over, and judged counts the rest so that the final check notices if too few were compared.
      if (shaped) {
        ++judged;
        if (before == kNone) EXPECT_EQ(after, kNone) << log;
        else EXPECT_NEAR(after, before, 1e-7) << log;
        if (after != kNone) {
          // Sized for the larger of the two models, then cut to the original columns before
          // judging.
          std::vector<double> out(std::max<size_t>(n, xr.size()) + 1, 0.0);
          int err = 0;
          ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), xr.data(), &err), 0);
          out.resize(n);
          EXPECT_LE(violation(user, out), 1e-7) << log;
          const double f = objective(user, out);
          EXPECT_NEAR(user.sense < 0 ? -f : f, before, 1e-7) << log;
        }
      }
      ++outcomes[3];
      QVdeleteModel(&child);
    }
    mippresl_free_record(&rec);
    QVdeleteModel(&model);
  }
  QVdeleteEnv(&env);
  // Without these minimums the test could pass with hardly any model reduced, logged with an spq
  // line or compared.
  EXPECT_GT(outcomes[3], 50);
  EXPECT_GT(spq, 30);
  EXPECT_GT(judged, 50);
}

}  // namespace
