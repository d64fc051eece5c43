// The MIP presolve on models with quadratic rows and with rows and an
// objective that the user's evaluation callback computes, through the
// presolve's own entry (the search does not presolve such models). Small
// all-integer models are judged by enumeration, every row and the
// objective measured through the library's own evaluators (QVcalSlacks,
// QVcalObjective), so that a reduced model is judged exactly as the
// solvers would see it: its quadratic data, its right-hand sides, its
// objective constant and its evaluation callbacks. Presolve on and off
// must give the same optimum, the reduced model's best point must map back
// to a point of the user's model with that objective, and the user's
// callback must be handed points of the user's own columns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_reduced_eval.h"
#include "tests/clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr double kTol = 1e-6;

uint32_t g_seed = 0;
int next(int k) {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) % static_cast<uint32_t>(k));
}

int keep_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// A model's shape as the evaluators need it.
struct Shape {
  int n = 0, m = 0, sense = 1;
  std::vector<double> l, u, b;
  std::vector<char> rowTypes, colTypes;
};

Shape shape(QuorvModel* model) {
  Shape s;
  QVgetDimensions(model, &s.n, &s.m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
  s.l.resize(s.n + 1);
  s.u.resize(s.n + 1);
  s.b.resize(s.m + 1);
  s.rowTypes.resize(s.m + 1);
  s.colTypes.assign(s.n + 1, 'C');
  EXPECT_EQ(QVgetLPData(model, &s.sense, nullptr, nullptr, s.b.data(), s.rowTypes.data(), nullptr,
                        nullptr, nullptr, nullptr, s.l.data(), s.u.data()),
            0);
  if (QVgetVarType(model, s.colTypes.data()) != 0) s.colTypes.assign(s.n + 1, 'C');
  return s;
}

// Largest violation of x in the model (bounds, integrality, rows), rows
// measured by the library with the nonlinear parts through the callbacks.
double violation(QuorvModel* model, const Shape& s, const std::vector<double>& x) {
  double v = 0;
  for (int j = 0; j < s.n; ++j) {
    v = std::fmax(v, std::fmax(s.l[j] - x[j], x[j] - s.u[j]));
    if (s.colTypes[j] != 'C') v = std::fmax(v, std::fabs(x[j] - std::round(x[j])));
  }
  std::vector<double> slack(s.m + 1, 0.0);
  int errors = 0;
  EXPECT_EQ(QVcalSlacks(model, x.data(), slack.data(), &errors, 0, 0), 0);
  if (errors != 0) return kNone;
  for (int i = 0; i < s.m; ++i) {
    if (s.rowTypes[i] == 'L') v = std::fmax(v, -slack[i]);
    else if (s.rowTypes[i] == 'G') v = std::fmax(v, slack[i]);
    else if (s.rowTypes[i] == 'E') v = std::fmax(v, std::fabs(slack[i]));
  }
  return v;
}

double objective(QuorvModel* model, const std::vector<double>& x) {
  int errors = 0;
  const double f = QVcalObjective(model, x.data(), &errors);
  EXPECT_EQ(errors, 0);
  return f;
}

// The best objective (as minimised: the sense applied) over the integer
// box; *ok is false when a column is continuous and not fixed, or the box
// is too large to walk.
double enumerate(QuorvModel* model, std::vector<double>* best, bool* ok) {
  const Shape s = shape(model);
  *ok = true;
  double points = 1;
  for (int j = 0; j < s.n; ++j) {
    if (s.colTypes[j] == 'C' && s.l[j] != s.u[j]) *ok = false;
    points *= s.u[j] - s.l[j] + 1;
  }
  if (!*ok || points > 20000) {
    *ok = false;
    return kNone;
  }
  std::vector<double> x(s.n);
  for (int j = 0; j < s.n; ++j) x[j] = std::ceil(s.l[j] - 1e-9);
  double bestKey = kNone;
  for (;;) {
    if (violation(model, s, x) <= kTol) {
      const double f = objective(model, x);
      const double key = s.sense < 0 ? -f : f;
      if (key < bestKey - 1e-7) {
        bestKey = key;
        if (best != nullptr) *best = x;
      }
    }
    int j = 0;
    for (; j < s.n; ++j) {
      if (x[j] + 1 <= s.u[j] + 1e-9) {
        x[j] += 1;
        break;
      }
      x[j] = std::ceil(s.l[j] - 1e-9);
    }
    if (j == s.n) break;
  }
  return bestKey;
}

// Rows and objective of a user's model, as its callback computes them:
// each nonlinear row is its linear terms plus p·x_a·x_b; the objective is
// its linear terms plus p·x_a·x_b (its constant is the model's).
struct NlRow {
  std::vector<double> a;
  int ca = 0, cb = 0;
  double p = 0;
};
struct UserData {
  QuorvModel* model = nullptr;
  int n = 0;
  std::vector<int> rowOf;  // user row -> index into rows, -1 for a linear row
  std::vector<NlRow> rows;
  bool nlObjective = false;
  NlRow obj;
  // What the callback was handed.
  int calls = 0, foreignModel = 0, unknownRow = 0;
  std::vector<double> lastX;
};

double body(const NlRow& r, const double* x) {
  double v = r.p * x[r.ca] * x[r.cb];
  for (size_t j = 0; j < r.a.size(); ++j) v += r.a[j] * x[j];
  return v;
}

int user_fde(QuorvModel* model, void* data, int base, int row, int mode, double* x, int,
             int* cols, int nCols, double* value, double* partials, int* errors) {
  UserData* u = static_cast<UserData*>(data);
  ++u->calls;
  if (model != u->model) ++u->foreignModel;
  u->lastX.assign(x, x + u->n);  // every column of the user's model
  const int r = row - base;
  const NlRow* nr = nullptr;
  if (r < 0 && u->nlObjective) nr = &u->obj;
  else if (r >= 0 && r < static_cast<int>(u->rowOf.size()) && u->rowOf[r] >= 0)
    nr = &u->rows[u->rowOf[r]];
  if (nr == nullptr) {
    ++u->unknownRow;
    if (errors != nullptr) ++*errors;
    return 1;
  }
  if (mode != 2) *value = body(*nr, x);
  if (mode > 1)
    for (int k = 0; k < nCols; ++k) {
      const int j = cols[k] - base;
      double d = nr->a[j];
      if (j == nr->ca) d += nr->p * x[nr->cb];
      if (j == nr->cb) d += nr->p * x[nr->ca];
      partials[j] = d;
    }
  return 0;
}

// Integer columns, column 0 fixed by its bounds; linear rows, and either
// quadratic rows (quadratic data) or rows the callback evaluates, each with
// a product term that often involves the fixed column; an objective with a
// product term of the same kind and a constant.
struct Built {
  QuorvModel* model = nullptr;
  UserData user;
};

// With convex set, the nonlinear rows are p·x_a² <= rows with p > 0 and the
// objective (minimised) has a square: a convex model, whose optimum the
// search must find.
void build(QuorvEnv* env, bool callbackRows, Built* out, bool convex = false) {
  int code = 0;
  QuorvModel* model = QVcreateModel(env, &code);
  out->model = model;
  const int n = 4 + next(2);
  std::vector<double> c(n), l(n), u(n);
  for (int j = 0; j < n; ++j) {
    c[j] = next(9) - 4;
    l[j] = -next(2);
    u[j] = l[j] + 1 + next(2);
  }
  l[0] = u[0] = next(3) - 1;
  // Now and then a second column is fixed by an equality of its own.
  const bool pinned = next(2) != 0;
  struct Row {
    char type;
    double rhs;
    std::vector<double> a;
    bool nonlinear;
    int ca, cb;
    double p;
  };
  std::vector<Row> rows;
  const int mlin = 1 + next(2), mnl = 1 + next(2);
  for (int i = 0; i < mlin + mnl; ++i) {
    Row r{"LG"[next(2)], static_cast<double>(next(7) - 2), std::vector<double>(n, 0.0),
          i >= mlin, 0, 0, 0.0};
    for (int j = 0; j < n; ++j)
      if (next(3) != 0) r.a[j] = next(7) - 3;
    if (r.nonlinear) {
      r.ca = next(3) == 0 ? 0 : next(n);
      r.cb = next(n);
      r.p = next(2) ? 1 + next(2) : -1 - next(2);
      if (convex) {
        // Room around the rows, so that most such models have points.
        r.type = 'L';
        r.rhs += 6;
        r.cb = r.ca;
        r.p = std::fabs(r.p);
      }
    }
    rows.push_back(r);
  }
  if (pinned) {
    Row r{'E', static_cast<double>(l[1]), std::vector<double>(n, 0.0), false, 0, 0, 0.0};
    r.a[1] = 1;
    rows.push_back(r);
  }
  const int m = static_cast<int>(rows.size());
  // The matrix: linear terms, and for a callback row an entry (possibly 0)
  // of each of its nonlinear columns.
  std::vector<int> starts(n + 1, 0), idx;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    starts[j] = static_cast<int>(idx.size());
    for (int i = 0; i < m; ++i) {
      const Row& r = rows[i];
      const bool inPattern = callbackRows && r.nonlinear && (r.ca == j || r.cb == j);
      if (r.a[j] != 0 || inPattern) {
        idx.push_back(i);
        val.push_back(r.a[j]);
      }
    }
  }
  starts[n] = static_cast<int>(idx.size());
  std::vector<char> types, none;
  std::vector<double> b;
  for (const Row& r : rows) {
    types.push_back(r.type);
    b.push_back(r.rhs);
  }
  types.push_back(0);
  const double constant = next(5) - 2 + 0.5;
  const int sense = next(2) ? 1 : -1 + (convex ? 2 : 0);
  // The objective's product term.
  NlRow obj{c, next(2) == 0 ? 0 : next(n), next(n), static_cast<double>(next(2) ? 1 : -2)};
  if (convex) {
    obj.cb = obj.ca;
    obj.p = 1;
  }
  ASSERT_EQ(QVloadLPData(model, m, n, sense, constant, c.data(), b.data(), types.data(), starts[n],
                         starts.data(), nullptr, val.data(), idx.data(), l.data(), u.data()),
            0);
  ASSERT_EQ(QVloadVarType(model, std::string(n, 'I').c_str()), 0);
  if (!callbackRows) {
    std::vector<int> qr{-1}, q1{std::min(obj.ca, obj.cb)}, q2{std::max(obj.ca, obj.cb)};
    // A diagonal term stands for half its coefficient times the square.
    std::vector<double> qv{obj.ca == obj.cb ? 2 * obj.p : obj.p};
    for (int i = 0; i < m; ++i) {
      const Row& r = rows[i];
      if (!r.nonlinear) continue;
      qr.push_back(i);
      q1.push_back(std::min(r.ca, r.cb));
      q2.push_back(std::max(r.ca, r.cb));
      qv.push_back(r.ca == r.cb ? 2 * r.p : r.p);
    }
    ASSERT_EQ(QVloadQCData(model, static_cast<int>(qv.size()), qr.data(), q1.data(), q2.data(),
                           qv.data()),
              0);
    return;
  }
  UserData& ud = out->user;
  ud.model = model;
  ud.n = n;
  ud.rowOf.assign(m, -1);
  for (int i = 0; i < m; ++i) {
    if (!rows[i].nonlinear) continue;
    ud.rowOf[i] = static_cast<int>(ud.rows.size());
    ud.rows.push_back({rows[i].a, rows[i].ca, rows[i].cb, rows[i].p});
  }
  ud.nlObjective = next(3) != 0;
  ud.obj = obj;
  // Column-wise nonlinear pattern.
  std::vector<int> nlStart(n + 1, 0), nlCount(n, 0), nlRows, objCols;
  for (int j = 0; j < n; ++j) {
    nlStart[j] = static_cast<int>(nlRows.size());
    for (int i = 0; i < m; ++i)
      if (rows[i].nonlinear && (rows[i].ca == j || rows[i].cb == j)) nlRows.push_back(i);
    nlCount[j] = static_cast<int>(nlRows.size()) - nlStart[j];
    if (ud.nlObjective && (obj.ca == j || obj.cb == j)) objCols.push_back(j);
  }
  nlStart[n] = static_cast<int>(nlRows.size());
  nlRows.push_back(0);
  const int nObj = static_cast<int>(objCols.size());
  objCols.push_back(0);
  ASSERT_EQ(QVloadNLPData(model, nlStart.data(), nlCount.data(), nullptr, nlRows.data(), nObj,
                          objCols.data(), nullptr),
            0);
  ASSERT_EQ(QVsetFDECallback(model, user_fde, &ud), 0);
}

// The model's columns (bounds, cost, entries, nonlinear rows) and rows, for
// a failure message.
std::string dump(QuorvModel* m) {
  const Shape s = shape(m);
  int nnz = 0;
  QVgetDimensions(m, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<double> c(s.n + 1), a(nnz + 1);
  std::vector<int> st(s.n + 1), ri(nnz + 1);
  double k = 0;
  QVgetLPData(m, nullptr, &k, c.data(), nullptr, nullptr, st.data(), nullptr, a.data(), ri.data(), nullptr, nullptr);
  std::string o = "\nmodel const " + std::to_string(k) + "\n";
  for (int j = 0; j < s.n; ++j) {
    o += " col " + std::to_string(j) + " [" + std::to_string(s.l[j]) + "," + std::to_string(s.u[j]) + "] c " + std::to_string(c[j]) + ":";
    for (int t = st[j]; t < st[j + 1]; ++t) o += " r" + std::to_string(ri[t]) + "=" + std::to_string(a[t]);
    int cnt = 0;
    std::vector<int> rows(s.m + 1);
    if (m->numNlpNonzeros > 0 && QVgetNLPVariableDataj(m, j, &cnt, rows.data(), nullptr) == 0) {
      o += " nl:";
      for (int t = 0; t < cnt; ++t) o += " " + std::to_string(rows[t]);
    }
    o += "\n";
  }
  for (int i = 0; i < s.m; ++i) o += " row " + std::to_string(i) + " " + s.rowTypes[i] + " " + std::to_string(s.b[i]) + "\n";
  return o;
}

struct Tally {
  int infeasible = 0, unchanged = 0, reduced = 0, solved = 0, judged = 0;
  int quadraticRowsKept = 0;  // reduced models that keep quadratic rows
  int forwarded = 0;          // reduced best points checked through the user's callback
};

// Presolves one built model and judges the outcome against enumeration.
void presolve_and_judge(QuorvModel* model, UserData* user, Tally* tally) {
  std::string log;
  QVsetModelLogfunc(model, keep_log, &log);
  const Shape userShape = shape(model);
  bool ok = false;
  const double before = enumerate(model, nullptr, &ok);
  ASSERT_TRUE(ok);
  PresolveRecord rec{};
  QuorvModel* child = nullptr;
  int32_t status = 99;
  MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 1, -1,
                  &status, 0, 0.0, nullptr, nullptr, 1, 0};
  ASSERT_EQ(mippre_presolve_mip(args), 0) << log;
  if (status == -1) {
    EXPECT_EQ(before, kNone) << log;
    ++tally->infeasible;
  } else if (status == 0) {
    bool same = false;
    EXPECT_NEAR(enumerate(model, nullptr, &same), before, 1e-7) << log;
    ++tally->unchanged;
  } else if (status == 3) {
    std::vector<double> out(userShape.n + 1, 0.0);
    int err = 0;
    ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), nullptr, &err), 0);
    out.resize(userShape.n);
    if (violation(model, userShape, out) <= kTol) {
      const double f = objective(model, out);
      EXPECT_NEAR(userShape.sense < 0 ? -f : f, before, 1e-7) << log;
    } else {
      EXPECT_EQ(before, kNone) << log;
    }
    ++tally->solved;
  } else {
    ASSERT_EQ(status, 1) << log;
    ASSERT_NE(child, nullptr);
    ++tally->reduced;
    if (child->numQcRows > (child->numQcNonzeros > 0 && child->qcRowIndex[0] == -1 ? 1 : 0))
      ++tally->quadraticRowsKept;
    std::vector<double> xr;
    bool shaped = false;
    const double after = enumerate(child, &xr, &shaped);
    if (shaped) {
      ++tally->judged;
      if (before == kNone) EXPECT_EQ(after, kNone) << log;
      else EXPECT_NEAR(after, before, 1e-7) << log << dump(model) << dump(child);
      if (after != kNone) {
        std::vector<double> out(userShape.n + 1, 0.0);
        int err = 0;
        ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), xr.data(), &err), 0);
        out.resize(userShape.n);
        EXPECT_LE(violation(model, userShape, out), kTol) << log;
        // The reduced model's objective at its point is the user's at the
        // mapped point: the constant counted once.
        const double f = objective(model, out);
        EXPECT_NEAR(f, objective(child, xr), 1e-7) << log;
        EXPECT_NEAR(userShape.sense < 0 ? -f : f, before, 1e-7) << log;
        if (user != nullptr && child->fdeFunc != nullptr) {
          // The user's callback, asked through the reduced model, sees the
          // mapped point on all of its columns.
          std::vector<double> slack(child->numRows + 1, 0.0);
          int errors = 0;
          user->lastX.clear();
          const int callsBefore = user->calls;
          ASSERT_EQ(QVcalSlacks(child, xr.data(), slack.data(), &errors, 0, 0), 0);
          if (user->calls > callsBefore) {
            EXPECT_EQ(user->lastX, out) << log;
            ++tally->forwarded;
          }
        }
      }
    }
    QVdeleteModel(&child);
  }
  if (user != nullptr) {
    EXPECT_EQ(user->foreignModel, 0);
    EXPECT_EQ(user->unknownRow, 0);
  }
  mippresl_free_record(&rec);
}

class MipNonlinearPresolve : public ::testing::TestWithParam<bool> {};

TEST_P(MipNonlinearPresolve, SeededModelsKeepTheOptimum) {
  const bool callbackRows = GetParam();
  Tally tally;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_seed = seed * 7919u + (callbackRows ? 1 : 0);
    Built built;
    build(env, callbackRows, &built);
    if (HasFatalFailure()) return;
    presolve_and_judge(built.model, callbackRows ? &built.user : nullptr, &tally);
    QVdeleteModel(&built.model);
    if (HasFatalFailure()) break;
  }
  QVdeleteEnv(&env);
  // The fixed column leaves every model: most are reduced and judged.
  EXPECT_GT(tally.reduced, 150);
  EXPECT_GT(tally.judged, 150);
  if (callbackRows) EXPECT_GT(tally.forwarded, 50);
  else EXPECT_GT(tally.quadraticRowsKept, 50);
}

INSTANTIATE_TEST_SUITE_P(RowKinds, MipNonlinearPresolve, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CallbackRows" : "QuadraticRows"; });

// Models of instruction lists, evaluated by the library's own evaluator,
// whose values hold the rows' right-hand sides and the objective's
// constant. x0 is fixed at 2 by its bounds; x1 and x2 are integers in
// [0, 3]. Each case leaves a different part nonlinear in the reduced model.
struct ListCase {
  const char* name;
  loadtest::Words objective;
  std::vector<std::pair<char, loadtest::Words>> rows;
  bool objectiveStaysNonlinear;
  bool rowStaysNonlinear;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class MipListPresolve : public ::testing::TestWithParam<ListCase> {};

TEST_P(MipListPresolve, ConstantsAndRightHandSidesCountOnce) {
  using namespace loadtest;
  const ListCase& lc = GetParam();
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  Lists lists;
  // Numbers: 0 -> 5 (the objective's constant), 1 -> 4, 2 -> 3, 3 -> 6.
  lists.numbers = {5.0, 4.0, 3.0, 6.0};
  lists.objective(1, lc.objective);
  for (const auto& [type, words] : lc.rows) lists.row(type, words);
  ASSERT_EQ(lists.load(model, 3, {2, 0, 0}, {2, 3, 3}, "III"), 0);
  ASSERT_NE(model->fdeFunc, nullptr);
  bool ok = false;
  std::vector<double> best;
  const double before = enumerate(model, &best, &ok);
  ASSERT_TRUE(ok);
  ASSERT_NE(before, kNone);
  PresolveRecord rec{};
  QuorvModel* child = nullptr;
  int32_t status = 99;
  MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 0, -1,
                  &status, 0, 0.0, nullptr, nullptr, 1, 0};
  ASSERT_EQ(mippre_presolve_mip(args), 0);
  ASSERT_EQ(status, 1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->numNlpObjNonzeros > 0, lc.objectiveStaysNonlinear);
  EXPECT_EQ(child->numNlpNonzeros > 0, lc.rowStaysNonlinear);
  EXPECT_EQ(child->fdeFunc != nullptr, lc.objectiveStaysNonlinear || lc.rowStaysNonlinear);
  // Every point of the reduced box: its objective and row values are the
  // user's model's at the mapped point.
  const Shape red = shape(child), user = shape(model);
  std::vector<double> xr(red.n, 0.0);
  for (int p = 0; p < 16 && red.n > 0; ++p) {
    for (int k = 0; k < red.n; ++k) xr[k] = std::min(red.u[k], red.l[k] + ((p >> (2 * k)) & 3));
    std::vector<double> out(user.n + 1, 0.0);
    int err = 0;
    ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), xr.data(), &err), 0);
    out.resize(user.n);
    EXPECT_NEAR(objective(child, xr), objective(model, out), 1e-9) << p;
    EXPECT_EQ(violation(child, red, xr) <= kTol, violation(model, user, out) <= kTol) << p;
  }
  bool shaped = false;
  EXPECT_NEAR(enumerate(child, nullptr, &shaped), before, 1e-9);
  EXPECT_TRUE(shaped);
  QVdeleteModel(&child);
  mippresl_free_record(&rec);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
}

using loadtest::ADD;
using loadtest::MUL;
using loadtest::N;
using loadtest::SUB;
using loadtest::V;

INSTANTIATE_TEST_SUITE_P(
    Cases, MipListPresolve,
    ::testing::Values(
        // min x0*x1 - x2 + 5 s.t. x1*x2 <= 4, x0 + x1 + x2 >= 3.
        ListCase{"ObjectiveAndRowStayNonlinear",
                 {V, 0, V, 1, MUL, V, 2, SUB, N, 0, ADD},
                 {{'L', {V, 1, V, 2, MUL, N, 1, SUB}}, {'G', {V, 0, V, 1, ADD, V, 2, ADD, N, 2, SUB}}},
                 true, true},
        // min x0*x0 + x1 - x2 + 5 s.t. x1*x2 <= 4: the objective's product is fixed.
        ListCase{"ObjectiveOverFixedColumnsOnly",
                 {V, 0, V, 0, MUL, V, 1, ADD, V, 2, SUB, N, 0, ADD},
                 {{'L', {V, 1, V, 2, MUL, N, 1, SUB}}},
                 false, true},
        // min x0*x1 - x2 + 5 s.t. x0*x0 + x1 + x2 <= 6: the row's product is fixed.
        ListCase{"RowOverFixedColumnsOnly",
                 {V, 0, V, 1, MUL, V, 2, SUB, N, 0, ADD},
                 {{'L', {V, 0, V, 0, MUL, V, 1, ADD, V, 2, ADD, N, 3, SUB}}},
                 true, false},
        // min x0*x0 + x1 - x2 + 5 s.t. x0*x0 + x1 + x2 <= 6: nothing nonlinear is left.
        ListCase{"NothingNonlinearLeft",
                 {V, 0, V, 0, MUL, V, 1, ADD, V, 2, SUB, N, 0, ADD},
                 {{'L', {V, 0, V, 0, MUL, V, 1, ADD, V, 2, ADD, N, 3, SUB}}},
                 false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The reduced model's derivatives, as a solver takes them: a column of a
// row's nonlinear pattern from the callback (the user's callback gives the
// whole row's derivative), any other from the row's matrix entry. They must
// be the derivatives of the row's value along the reduced columns, the
// columns that the undo records tie to the kept ones included.
TEST(MipNonlinearPresolveDerivatives, MatchDifferencesOfTheReducedValues) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  int checked = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_seed = seed * 7919u + 1;
    Built built;
    build(env, true, &built);
    QuorvModel* model = built.model;
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    int32_t status = 99;
    MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 0, -1,
                    &status, 0, 0.0, nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0);
    if (status == 1 && child->fdeFunc != nullptr) {
      const Shape red = shape(child);
      int nnz = 0;
      QVgetDimensions(child, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
      std::vector<int> starts(red.n + 1), rows(nnz + 1);
      std::vector<double> a(nnz + 1);
      ASSERT_EQ(QVgetLPData(child, nullptr, nullptr, nullptr, nullptr, nullptr, starts.data(),
                            nullptr, a.data(), rows.data(), nullptr, nullptr),
                0);
      // A point inside the box, off the integers.
      std::vector<double> x(red.n + 1, 0.0);
      for (int k = 0; k < red.n; ++k) x[k] = red.l[k] + 0.37 * (red.u[k] - red.l[k]);
      auto value = [&](int row, std::vector<double> at) {
        double v = 0;
        int errors = 0;
        EXPECT_EQ(child->fdeFunc(child, child->fdeData, 0, row, 1, at.data(), 1, nullptr, 0, &v,
                                 nullptr, &errors),
                  0);
        return v;
      };
      for (int r = -1; r < red.m; ++r) {
        int count = 0;
        std::vector<int> pattern(red.n + 1);
        if (r < 0) QVgetNLPObjectiveData(child, &count, pattern.data(), nullptr);
        else QVgetNLPConstraintDatai(child, r, &count, pattern.data(), nullptr);
        if (count == 0) continue;
        std::vector<double> jac(red.n + 1, -99.0);
        double v = 0;
        int errors = 0;
        ASSERT_EQ(child->fdeFunc(child, child->fdeData, 0, r, 3, x.data(), 1, pattern.data(),
                                 count, &v, jac.data(), &errors),
                  0);
        for (int k = 0; k < red.n; ++k) {
          bool inPattern = false;
          for (int t = 0; t < count; ++t) inPattern = inPattern || pattern[t] == k;
          double expected = 0;
          if (inPattern) {
            expected = jac[k];
          } else if (r < 0) {
            expected = shape(child).n > 0 ? child->objCoef[k] : 0.0;
          } else {
            for (int t = starts[k]; t < starts[k + 1]; ++t)
              if (rows[t] == r) expected += a[t];
          }
          std::vector<double> up = x, down = x;
          up[k] += 0.5;
          down[k] -= 0.5;
          // Rows are at most quadratic: the central difference is exact.
          const double diff = value(r, up) - value(r, down);
          EXPECT_NEAR(diff, expected, 1e-9) << "row " << r << " column " << k;
          ++checked;
        }
      }
    }
    if (child != nullptr) QVdeleteModel(&child);
    mippresl_free_record(&rec);
    QVdeleteModel(&built.model);
  }
  QVdeleteEnv(&env);
  EXPECT_GT(checked, 200);
}

}  // namespace

namespace {

// A row or objective whose nonlinear columns were all removed is read off
// the user's model at a mapped point; when the user's callback reports an
// error there, nothing is known of it: the model is left unreduced (no
// reduced model, no records), not called infeasible or failed.
int failing_fde(QuorvModel*, void* data, int base, int row, int, double* x, int, int*, int,
                double* value, double*, int* errors) {
  const int failing = *static_cast<int*>(data);
  // A value is written even where the error is reported.
  *value = x[0] * x[0] + x[1];
  if (row - base == failing) {
    ++*errors;
    return 1;
  }
  return 0;
}

TEST(MipNonlinearPresolveErrors, AnUnreadableRemainderLeavesTheModelUnreduced) {
  for (int failing : {-1, 0, 7}) {
    SCOPED_TRACE(failing < 0 ? "the objective fails" : failing == 0 ? "the row fails" : "nothing fails");
    int code = 0;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* model = QVcreateModel(env, &code);
    // x0 fixed at 1, x1 in [0, 2]; row 0: x0^2 + x1 <= 2 and the objective
    // x0^2 + x1, both nonlinear in x0 only.
    const double c[] = {0, 1}, l[] = {1, 0}, u[] = {1, 2}, b[] = {2}, a[] = {0, 1};
    const int starts[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(QVloadLPData(model, 1, 2, 1, 0.0, c, b, "L", 2, starts, nullptr, a, rows, l, u), 0);
    ASSERT_EQ(QVloadVarType(model, "II"), 0);
    const int nlStart[] = {0, 1, 1}, nlCount[] = {1, 0}, nlRows[] = {0, 0}, objCols[] = {0, 0};
    ASSERT_EQ(QVloadNLPData(model, nlStart, nlCount, nullptr, nlRows, 1, objCols, nullptr), 0);
    ASSERT_EQ(QVsetFDECallback(model, failing_fde, &failing), 0);
    std::string log;
    QVsetModelLogfunc(model, keep_log, &log);
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    int32_t status = 99;
    // Without the duplicate and dual passes, which would fix x1 at its
    // cheaper bound and leave no reduced model to look at.
    MippreArgs args{model, &child, &rec,
                    MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS & ~MIPPRE_LEVEL_DUPLICATES,
                    100, 1, -1, &status, 0, 0.0, nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0);
    if (failing == 7) {
      // The same model reduces when its callback answers.
      EXPECT_EQ(status, 1);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->numCols, 1);
    } else {
      EXPECT_EQ(status, 0) << log;
      EXPECT_EQ(child, nullptr);
      EXPECT_EQ(rec.int_count, 0);
    }
    if (child != nullptr) QVdeleteModel(&child);
    EXPECT_EQ(mippre_eval_contexts_alive(), 0);
    mippresl_free_record(&rec);
    QVdeleteModel(&model);
    QVdeleteEnv(&env);
  }
}

// The search solves a reduced model (its rows evaluated through the
// reduced-model callbacks, with derivatives, at every node): its answer,
// mapped back, is the user's model's optimum. Convex models, so that the
// search's answer is the optimum.
TEST(MipNonlinearPresolveSearch, ReducedModelsSolveToTheUsersOptimum) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  int solved = 0, searchWrongAlready = 0, throughCallbacks = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The search without presolve, on a model of its own (the nonlinear
    // solver writes derivatives into the model it solves).
    g_seed = seed * 7919u + 2;
    Built plain;
    build(env, true, &plain, true);
    bool ok = false;
    const double before = enumerate(plain.model, nullptr, &ok);
    ASSERT_TRUE(ok);
    int plainStatus = 0;
    double plainObj = 0;
    QVsetModelIntParameter(plain.model, QV_IPARAM_MIP_PRINTLEVEL, 0);
    ASSERT_EQ(QVsolveMIP(plain.model, &plainStatus), 0);
    QVgetInfo(plain.model, QV_DINFO_MIP_OBJ, &plainObj);
    QVdeleteModel(&plain.model);
    const bool plainRight = before == kNone ? plainStatus == QV_STATUS_INFEASIBLE
                                            : plainStatus != QV_STATUS_INFEASIBLE &&
                                                  std::fabs(plainObj - before) <= 1e-6;
    if (!plainRight) {
      // A fault of the search itself, with or without presolve.
      ++searchWrongAlready;
      continue;
    }
    g_seed = seed * 7919u + 2;
    Built built;
    build(env, true, &built, true);
    QuorvModel* model = built.model;
    const Shape us = shape(model);
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    int32_t status = 99;
    MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_SLACKS, 100, 0, -1,
                    &status, 0, 0.0, nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0);
    if (status == 1) {
      if (child->fdeFunc != nullptr) ++throughCallbacks;
      int mipStatus = 0;
      QVsetModelIntParameter(child, QV_IPARAM_MIP_PRINTLEVEL, 0);
      ASSERT_EQ(QVsolveMIP(child, &mipStatus), 0);
      if (before == kNone) {
        EXPECT_EQ(mipStatus, QV_STATUS_INFEASIBLE);
      } else {
        ASSERT_NE(mipStatus, QV_STATUS_INFEASIBLE);
        std::vector<double> xr(child->numCols + 1), out(us.n + 1);
        ASSERT_EQ(QVgetMIPPrimalSolution(child, xr.data()), 0);
        int err = 0;
        ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), xr.data(), &err), 0);
        out.resize(us.n);
        EXPECT_LE(violation(model, us, out), 1e-6);
        EXPECT_NEAR(objective(model, out), before, 1e-6);
        ++solved;
      }
      QVdeleteModel(&child);
    }
    EXPECT_EQ(mippre_eval_contexts_alive(), 0);
    mippresl_free_record(&rec);
    QVdeleteModel(&built.model);
  }
  QVdeleteEnv(&env);
  RecordProperty("solved", solved);
  RecordProperty("through_callbacks", throughCallbacks);
  EXPECT_GT(solved, 20);
  EXPECT_GT(throughCallbacks, 12);
  // The search alone misjudges a few of these models (a row feasible only
  // at a single point of its square); those are not the presolve's to judge.
  EXPECT_LT(searchWrongAlready, 10);
}

}  // namespace
