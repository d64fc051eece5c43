// The local solver layer on its own: models handed over through the control
// vector and callbacks, as a caller outside the library would.
#include "clib/nlpsolve/coi_layer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Hands small nonlinear models to the solver through its control vector and checks what comes
// back. A `TestModel` holds both the model, as closures and vectors, and the record of what the
// solver reported; `solve` registers the `cb_` callbacks with the model's address as user memory,
// so each callback reads its input from that object and writes its findings there. The tests then
// compare statuses, solution, marginals, messages and call counts. The later tests also compare
// runs made one after another in the same process, once on HS071 and once on a large chained model
// that has callbacks of its own, so the order of the solves in them matters.
enum class Second { kNone, kDirection, kLagrangian };

// A model given by closures, with everything the callbacks were told.
struct TestModel {
  // Rows and columns count from 0 inside the model; `base` is added only to the numbers handed to
  // the solver and taken off those it sends. `optdir` is -1 to minimise and 1 to maximise.
  int n = 0, m = 0, base = 0, optdir = -1, itlim = 1000, errlim = 0;
  std::vector<double> lo, up, x0, rhs;
  // Row types as the models here use them: 0 for equality, 1 for at least `rhs`, 2 for at most
  // `rhs`, 3 for the free objective row.
  std::vector<int> type;
  // Per column its entries: (row, constant value, nonlinear flag).
  std::vector<std::vector<std::tuple<int, double, int>>> cols;
  // Whole row value, and the gradient into a dense array when given.
  std::function<double(int row, const double* x, double* grad)> eval;
  // Dense n x n Hessian of one row.
  std::function<void(int row, const double* x, std::vector<double>& h)> hess;
  Second second = Second::kNone;
  // Damages the finished matrix on its way to the solver, after `solve` has declared the counts
  // from the undamaged `cols`.
  std::function<void(int* colsta, int* rowno, int* type, int* nlflag)> spoil;
  std::function<int(int iter)> on_progress;
  // Names and values that `cb_option` hands out one per call; a name starting with R goes to the
  // real slot, another to the integer slot.
  std::vector<std::pair<std::string, double>> options;
  bool eval_error = false;

  // From here on the fields are written by the callbacks. The statuses start at -1, so a status
  // routine that was not called can be told from one that reported 0.
  int status_calls = 0, solution_calls = 0, calls_before_status = 0;
  int modsta = -1, solsta = -1, iter = -1;
  double objval = 0.0;
  std::vector<double> x, xmar, yval, ymar;
  std::vector<int> xbas, ybas;
  std::vector<std::string> messages, errmsgs;
  int progress_calls = 0, option_pos = 0, eval_calls = 0;
  std::vector<int> newpts;
};

TestModel& tm(void* u) { return *static_cast<TestModel*>(u); }

// Writes the matrix column by column. For HS071 with `base` 1 each of the 4 columns has 3 entries,
// so `colsta` becomes 1, 4, 7, 10 and the closing 13.
int cb_readmatrix(double* lower, double* curr, double* upper, int*, int* type, double* rhs, int*,
                  int* colsta, int* rowno, double* value, int* nlflag, int n, int m, int,
                  void* usrmem) {
  TestModel& t = tm(usrmem);
  int k = 0;
  for (int j = 0; j < n; ++j) {
    lower[j] = t.lo[j];
    upper[j] = t.up[j];
    curr[j] = t.x0[j];
    colsta[j] = k + t.base;
    for (auto [r, v, nl] : t.cols[j]) {
      rowno[k] = r + t.base;
      value[k] = v;
      nlflag[k] = nl;
      ++k;
    }
  }
  // The extra start closes the last column: its length is this value less `colsta[n - 1]`.
  colsta[n] = k + t.base;
  for (int i = 0; i < m; ++i) {
    type[i] = t.type[i];
    rhs[i] = t.rhs[i];
  }
  // Runs last, since the loops above would overwrite an earlier change.
  if (t.spoil) t.spoil(colsta, rowno, type, nlflag);
  return 0;
}

// Mode 1 asks for the value alone, mode 2 for the derivatives alone, and another mode for both.
// The model computes both each time and only the output is filtered, so `g` or `jac` is left
// untouched when it was not asked for.
int cb_fdeval(const double* x, double* g, double* jac, int rowno, const int* jcnm, int mode, int,
              int* errcnt, int newpt, int n, int nj, void* usrmem) {
  TestModel& t = tm(usrmem);
  ++t.eval_calls;
  t.newpts.push_back(newpt);
  // A failed evaluation is told through the counter, with a return of 0 and no output written. The
  // call has already been counted and its `newpt` flag kept.
  if (t.eval_error) {
    ++*errcnt;
    return 0;
  }
  // A zeroed dense scratch lets a model set only the derivatives of its nonlinear columns:
  // `other_shape` fills `g[1]` and leaves `g[0]` at 0. Only the columns listed in `jcnm` are
  // copied out.
  std::vector<double> grad(n, 0.0);
  double v = t.eval(rowno - t.base, x, grad.data());
  if (mode != 2) *g = v;
  if (mode != 1) {
    for (int k = 0; k < nj; ++k) jac[jcnm[k] - t.base] = grad[jcnm[k] - t.base];
  }
  return 0;
}

// Multiplies the row's dense Hessian by the direction `dx`, giving one sum per column listed in
// `jcnm`. It reads whole rows of `h`, so a model's `hess` must fill both triangles.
int cb_2ddir(const double* x, const double* dx, double* d2g, int rowno, const int* jcnm, int,
             int* nodrv, int n, int nj, void* usrmem) {
  TestModel& t = tm(usrmem);
  std::vector<double> h(static_cast<size_t>(n) * n, 0.0);
  t.hess(rowno - t.base, x, h);
  for (int k = 0; k < nj; ++k) {
    int a = jcnm[k] - t.base;
    double s = 0.0;
    for (int b = 0; b < n; ++b) s += h[a * n + b] * dx[b];
    d2g[a] = s;
  }
  *nodrv = 0;
  return 0;
}

// Answers three kinds of call: mode 1 gives the number of entries, mode 2 their positions, mode 3
// their values. The full lower triangle is declared, zeros included, which is 10 entries for 4
// columns.
int cb_2dlagr(const double* x, const double* u, int* hsrw, int* hscl, double* hsvl, int* nodrv,
              int n, int m, int* nhess, int mode, void* usrmem) {
  TestModel& t = tm(usrmem);
  *nodrv = 0;
  if (mode == 1) {
    *nhess = n * (n + 1) / 2;
    return 0;
  }
  int k = 0;
  std::vector<double> h(static_cast<size_t>(n) * n), sum(static_cast<size_t>(n) * n, 0.0);
  if (mode == 3) {
    for (int r = 0; r < m; ++r) {
      // `hess` sets only the entries its row has, so without clearing, the entries of the row
      // before would be weighted again with this row's multiplier.
      std::fill(h.begin(), h.end(), 0.0);
      t.hess(r, x, h);
      for (size_t q = 0; q < h.size(); ++q) sum[q] += u[r] * h[q];
    }
  }
  // Positions and values come out of the same loop, column by column from the diagonal down, so
  // entry `k` means the same place in both modes. For 4 columns `k` = 4 is row 1, column 1.
  for (int c = 0; c < n; ++c) {
    for (int r = c; r < n; ++r, ++k) {
      if (mode == 2) {
        hsrw[k] = r + t.base;
        hscl[k] = c + t.base;
      } else {
        // Adds to the array instead of setting it, so the result is right only if `hsvl` holds
        // zeros on entry.
        hsvl[k] += sum[r * n + c];
      }
    }
  }
  return 0;
}

int cb_status(int modsta, int solsta, int iter, double objval, void* usrmem) {
  TestModel& t = tm(usrmem);
  ++t.status_calls;
  // Keeps how many solutions had arrived by the time of the status; 0 shows that the status came
  // first.
  t.calls_before_status = t.solution_calls;
  t.modsta = modsta;
  t.solsta = solsta;
  t.iter = iter;
  t.objval = objval;
  return 0;
}

int cb_solution(const double* xval, const double* xmar, const int* xbas, const int*,
                const double* yval, const double* ymar, const int* ybas, const int*, int n, int m,
                void* usrmem) {
  TestModel& t = tm(usrmem);
  ++t.solution_calls;
  t.x.assign(xval, xval + n);
  t.xmar.assign(xmar, xmar + n);
  t.xbas.assign(xbas, xbas + n);
  t.yval.assign(yval, yval + m);
  t.ymar.assign(ymar, ymar + m);
  t.ybas.assign(ybas, ybas + m);
  return 0;
}

// The lines lie in records of a fixed width, `kCoiMessageRecord` characters apart, and each is cut
// to its own length from `llen`, so no terminator is relied on.
int cb_message(int, int, int nmsg, const int* llen, void* usrmem, const char* msgv) {
  for (int i = 0; i < nmsg; ++i)
    tm(usrmem).messages.emplace_back(msgv + i * kCoiMessageRecord, llen[i]);
  return 0;
}

int cb_errmsg(int, int, int, int len, void* usrmem, const char* msg) {
  tm(usrmem).errmsgs.emplace_back(msg, len);
  return 0;
}

// The first integer is the iteration number. A nonzero answer asks the solver to stop, and a model
// without `on_progress` lets it run on.
int cb_progress(int, const int* ints, int, const double*, const double*, void* usrmem) {
  TestModel& t = tm(usrmem);
  ++t.progress_calls;
  return t.on_progress ? t.on_progress(ints[0]) : 0;
}

// Gives one option per call until the list is used up, then a blank name to end the walk. Names
// are padded or cut to exactly 8 characters with no terminator: "LFILOG" goes out with two blanks
// behind it.
int cb_option(int, double* rval, int* ival, int*, void* usrmem, char* name) {
  TestModel& t = tm(usrmem);
  std::string nm = "        ";
  if (t.option_pos < static_cast<int>(t.options.size())) {
    auto [key, v] = t.options[t.option_pos++];
    nm = (key + "        ").substr(0, 8);
    if (key[0] == 'R') *rval = v;
    else *ival = static_cast<int>(v);
  } else {
    // Going back to the start makes the model ready for another walk, and a position of 0 after a
    // solve shows that the solver asked until it got the blank name.
    t.option_pos = 0;
  }
  std::copy(nm.begin(), nm.end(), name);
  return 0;
}

// Declares the model, registers the callbacks and solves. The counts come from `cols`: HS071 has
// 12 entries, all flagged nonlinear, so `nz` and `nl` are both 12. The locals passed by address,
// like `t` itself, live until `COI_SOLVE` has returned.
int solve(TestModel& t) {
  std::vector<int> cv(COIDEF_SIZE(), 0);
  int* v = cv.data();
  int nz = 0, nl = 0;
  for (auto& c : t.cols)
    for (auto& e : c) {
      ++nz;
      nl += std::get<2>(e);
    }
  // The objective is the first row in every model here, so its number is `base` itself.
  int objcon = t.base, zero = 0, one = 1;
  int rc = COIDEF_INI(v) + COIDEF_NUMVAR(v, &t.n) + COIDEF_NUMCON(v, &t.m) + COIDEF_NUMNZ(v, &nz) +
           COIDEF_NUMNLNZ(v, &nl) + COIDEF_BASE(v, &t.base) + COIDEF_OPTDIR(v, &t.optdir) +
           COIDEF_OBJCON(v, &objcon) + COIDEF_ITLIM(v, &t.itlim) + COIDEF_ERRLIM(v, &t.errlim) +
           COIDEF_STDOUT(v, &zero) + COIDEF_FVINCLIN(v, &one) + COIDEF_USRMEM(v, &t) +
           COIDEF_MESSAGE(v, cb_message) + COIDEF_ERRMSG(v, cb_errmsg) +
           COIDEF_STATUS(v, cb_status) + COIDEF_SOLUTION(v, cb_solution) +
           COIDEF_READMATRIX(v, cb_readmatrix) + COIDEF_FDEVAL(v, cb_fdeval) +
           COIDEF_PROGRESS(v, cb_progress) + COIDEF_OPTION(v, cb_option);
  // At most one source of second derivatives is registered; with `kNone` the solver is given
  // neither.
  if (t.second == Second::kDirection) rc += COIDEF_2DDIR(v, cb_2ddir);
  if (t.second == Second::kLagrangian) rc += COIDEF_2DLAGR(v, cb_2dlagr);
  EXPECT_EQ(rc, 0);
  return COI_SOLVE(v);
}

// HS071: min x1 x4 (x1 + x2 + x3) + x3, x1 x2 x3 x4 >= 25, sum of squares
// = 40, 1 <= x <= 5, from (1, 5, 5, 1).
TestModel hs071(Second second, int base = 0) {
  // At the start point the objective is 1 * 1 * 11 + 5 = 16, the product row is 25 and just holds,
  // and the sum of squares is 52 against the 40 it must equal, so the solve begins infeasible.
  TestModel t;
  t.n = 4;
  t.m = 3;
  t.base = base;
  t.second = second;
  t.lo.assign(4, 1.0);
  t.up.assign(4, 5.0);
  t.x0 = {1, 5, 5, 1};
  t.rhs = {0, 25, 40};
  t.type = {3, 1, 0};
  t.cols.resize(4);
  // All entries are nonlinear with a constant of 0, so values and derivatives come from `eval`
  // alone.
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 3; ++r) t.cols[j].emplace_back(r, 0.0, 1);
  // Gradient and value are computed together for one row. For row 0 at the start point, `g` is
  // (12, 1, 2, 11).
  t.eval = [](int r, const double* x, double* g) {
    if (r == 0) {
      g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
      g[1] = x[0] * x[3];
      g[2] = x[0] * x[3] + 1;
      g[3] = x[0] * (x[0] + x[1] + x[2]);
      return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
    }
    if (r == 1) {
      g[0] = x[1] * x[2] * x[3];
      g[1] = x[0] * x[2] * x[3];
      g[2] = x[0] * x[1] * x[3];
      g[3] = x[0] * x[1] * x[2];
      return x[0] * x[1] * x[2] * x[3];
    }
    double s = 0.0;
    for (int j = 0; j < 4; ++j) {
      g[j] = 2 * x[j];
      s += x[j] * x[j];
    }
    return s;
  };
  t.hess = [](int r, const double* x, std::vector<double>& h) {
    // Writes an entry and its mirror, because `cb_2ddir` reads whole rows while `cb_2dlagr` reads
    // the lower triangle. Entries not set here stay at the zeros the callbacks put there.
    auto set = [&](int a, int b, double v) { h[a * 4 + b] = h[b * 4 + a] = v; };
    if (r == 0) {
      set(0, 0, 2 * x[3]);
      set(1, 0, x[3]);
      set(2, 0, x[3]);
      set(3, 0, 2 * x[0] + x[1] + x[2]);
      set(3, 1, x[0]);
      set(3, 2, x[0]);
    } else if (r == 1) {
      set(1, 0, x[2] * x[3]);
      set(2, 0, x[1] * x[3]);
      set(2, 1, x[0] * x[3]);
      set(3, 0, x[1] * x[2]);
      set(3, 1, x[0] * x[2]);
      set(3, 2, x[0] * x[1]);
    } else {
      for (int j = 0; j < 4; ++j) set(j, j, 2.0);
    }
  };
  return t;
}

// Shared by the tests that must still reach the known optimum. Besides the numbers it asks for
// exactly one status and one solution, in that order.
void expect_hs071_solved(const TestModel& t) {
  EXPECT_EQ(t.status_calls, 1);
  EXPECT_EQ(t.solution_calls, 1);
  EXPECT_EQ(t.calls_before_status, 0) << "the status comes before the solution";
  EXPECT_EQ(t.solsta, kCoiSolverNormal);
  EXPECT_EQ(t.modsta, kCoiModelLocalOptimal);
  // An `ASSERT` leaves only this helper, not the calling test, but that is enough to keep the loop
  // below from reading past an empty `x`.
  ASSERT_EQ(t.x.size(), 4u);
  const double want[4] = {1.0, 4.743, 3.82115, 1.37941};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(t.x[j], want[j], 1e-4) << "column " << j;
  EXPECT_NEAR(t.objval, 17.014017, 1e-6);
}

struct Hs071Case {
  const char* name;
  Second second;
  int base;
};

class Hs071Test : public ::testing::TestWithParam<Hs071Case> {};

TEST_P(Hs071Test, SolvesToTheKnownOptimumWithOneStatusThenOneSolution) {
  TestModel t = hs071(GetParam().second, GetParam().base);
  ASSERT_EQ(solve(t), 0);
  expect_hs071_solved(t);
  // x1 sits at its lower bound, the sum-of-squares row is an equality.
  EXPECT_EQ(t.xbas[0], 0);
  EXPECT_EQ(t.ybas[2], 0);
  EXPECT_GT(t.iter, 0);
}

// The first three cases differ only in where second derivatives come from and must agree on the
// answer. The last repeats one of them with numbering from 1, which puts every shift by `base` in
// the callbacks to use.
INSTANTIATE_TEST_SUITE_P(
    SecondDerivativeSources, Hs071Test,
    ::testing::Values(Hs071Case{"approximated", Second::kNone, 0},
                      Hs071Case{"directional", Second::kDirection, 0},
                      Hs071Case{"lagrangian", Second::kLagrangian, 0},
                      Hs071Case{"numbered_from_one", Second::kLagrangian, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoiLayerTest, EvaluationCallsFlagExactlyTheNewPoints) {
  TestModel t = hs071(Second::kLagrangian);
  ASSERT_EQ(solve(t), 0);
  // The three rows are evaluated per point: only the first call at a point
  // may say it is new, and every point is evaluated at least once.
  ASSERT_FALSE(t.newpts.empty());
  EXPECT_EQ(t.newpts.front(), 1);
  int fresh = 0;
  // With flags of 0 and 1 the sum counts the calls marked as new. Two points of three rows each,
  // flagged 1, 0, 0, 1, 0, 0, would give 2 out of 6, which passes both bounds.
  for (int f : t.newpts) fresh += f;
  EXPECT_GT(fresh, 1);
  EXPECT_LT(fresh, static_cast<int>(t.newpts.size()));
}

TEST(CoiLayerTest, AnOptionsFileInTheWorkingDirectoryChangesNothing) {
  // The process number in the name keeps test processes that run at the same time out of each
  // other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("coi_opt_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Had the solver read this file, it would have been told to stop at iteration 0 and to print a
  // great deal. The unnamed stream is closed at the end of the statement, so the text is on disk
  // before the solve.
  std::ofstream(dir / "ipopt.opt") << "max_iter 0\nprint_level 12\n";
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  TestModel t = hs071(Second::kLagrangian);
  int rc = solve(t);
  // The old directory is restored and the temporary one removed before anything is asserted; a
  // failed `ASSERT` returns at once and would leave later tests in the wrong place.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(rc, 0);
  expect_hs071_solved(t);
}

TEST(CoiLayerTest, WritesNothingOnStandardOutput) {
  // Text already buffered would otherwise be flushed into the temporary file and counted as the
  // solver's.
  std::fflush(stdout);
  char path[] = "/tmp/coi_stdout_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  int saved = dup(1);
  dup2(fd, 1);
  TestModel t = hs071(Second::kDirection);
  int rc = solve(t);
  // This flush must come before descriptor 1 is put back, or output still in the buffer would go
  // to the real standard output and escape the count.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // The end offset of the file is the number of bytes written to descriptor 1 while it was
  // redirected.
  off_t size = lseek(fd, 0, SEEK_END);
  close(fd);
  unlink(path);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(t.messages.empty()) << "the solver's text goes to the message routine";
}

struct FaultCase {
  const char* name;
  std::function<void(int* colsta, int* rowno, int* type, int* nlflag)> spoil;
};

class SetupFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A fault in the matrix ends the solve with an error return, one other than the code for memory,
// and neither status nor solution is delivered. The message routine is then the only channel that
// tells the caller why.
TEST_P(SetupFaultTest, ReturnsNonzeroWithoutStatus) {
  TestModel t = hs071(Second::kNone);
  t.spoil = GetParam().spoil;
  int rc = solve(t);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, kCoiMemory);
  EXPECT_EQ(t.status_calls, 0);
  EXPECT_EQ(t.solution_calls, 0);
  EXPECT_FALSE(t.messages.empty()) << "the reason is told";
}

// The indices follow the HS071 layout with `base` 0: starts 0, 3, 6, 9, 12 and rows 0 to 2 in each
// column. So `cs[2]` becomes 2 after a start of 3, `rn[4]` = 3 is one past the last row, and
// clearing `nl[3]` leaves 11 nonlinear entries where 12 were declared.
INSTANTIATE_TEST_SUITE_P(
    ModelReadFaults, SetupFaultTest,
    ::testing::Values(
        FaultCase{"column_start_decreasing", [](int* cs, int*, int*, int*) { cs[2] = cs[1] - 1; }},
        FaultCase{"column_start_not_from_base", [](int* cs, int*, int*, int*) { cs[0] = 1; }},
        FaultCase{"row_number_out_of_range", [](int*, int* rn, int*, int*) { rn[4] = 3; }},
        FaultCase{"row_twice_in_a_column", [](int*, int* rn, int*, int*) { rn[1] = rn[0]; }},
        FaultCase{"row_type_unknown", [](int*, int*, int* ty, int*) { ty[1] = 7; }},
        FaultCase{"nonlinear_flag_not_0_or_1", [](int*, int*, int*, int* nl) { nl[3] = 2; }},
        FaultCase{"nonlinear_count_differs", [](int*, int*, int*, int* nl) { nl[3] = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoiLayerTest, DefinitionCallsRefuseValuesOutOfRange) {
  std::vector<int> cv(COIDEF_SIZE(), 0);
  int* v = cv.data();
  int bad_dir = 0, bad_base = 2, neg = -1, no_rows = 0;
  double nan = std::nan(""), minus = -1.0;
  EXPECT_NE(COIDEF_NUMVAR(v, &neg), 0) << "a vector not prepared is refused";
  ASSERT_EQ(COIDEF_INI(v), 0);
  EXPECT_NE(COIDEF_OPTDIR(v, &bad_dir), 0);
  EXPECT_NE(COIDEF_BASE(v, &bad_base), 0);
  EXPECT_NE(COIDEF_NUMVAR(v, &neg), 0);
  EXPECT_NE(COIDEF_NUMCON(v, &no_rows), 0);
  EXPECT_NE(COIDEF_ITLIM(v, &neg), 0);
  // A NaN compares false with everything, so a plain test for values below zero would let it
  // through; it gets a check of its own beside the negative limit.
  EXPECT_NE(COIDEF_RESLIM(v, &nan), 0);
  EXPECT_NE(COIDEF_RESLIM(v, &minus), 0);
  EXPECT_NE(COIDEF_FDEVAL(v, nullptr), 0);
  // Without sizes and routines the solve is a set-up fault.
  EXPECT_NE(COI_SOLVE(v), 0);
}

// min (x1 - 1)^2 + 2 x2, x1 + x2 >= 3, 0 <= x <= 10; the maximisation of
// the negated objective has the same point and the negated prices.
TestModel bend(int optdir) {
  // With the row binding, x2 = 3 - x1 and the objective is least where 2 (x1 - 1) = 2, so x = (2,
  // 1) with value 1 + 2 = 3. Both columns lie strictly inside their bounds.
  TestModel t;
  t.n = 2;
  t.m = 2;
  t.optdir = optdir;
  t.second = Second::kDirection;
  t.lo = {0, 0};
  t.up = {10, 10};
  t.x0 = {0, 0};
  t.rhs = {0, 3};
  t.type = {3, 1};
  double s = optdir == -1 ? 1.0 : -1.0;
  // Only x1 in the objective is flagged nonlinear; the objective's x2 and the whole second row are
  // constants. That is why `eval` and `hess` describe the objective alone.
  t.cols = {{{0, 0.0, 1}, {1, 1.0, 0}}, {{0, 2.0 * s, 0}, {1, 1.0, 0}}};
  t.eval = [s](int, const double* x, double* g) {
    g[0] = s * 2 * (x[0] - 1);
    g[1] = s * 2.0;
    // The linear term 2 x2 is part of the value, as `solve` sets `COIDEF_FVINCLIN` to 1: a row's
    // value from `eval` covers its linear entries too.
    return s * ((x[0] - 1) * (x[0] - 1) + 2 * x[1]);
  };
  t.hess = [s](int r, const double*, std::vector<double>& h) {
    if (r == 0) h[0] = s * 2.0;
  };
  return t;
}

TEST(CoiLayerTest, MarginalsAreObjectiveChangePerUnitOfRightHandSide) {
  for (int optdir : {-1, 1}) {
    SCOPED_TRACE(optdir);
    TestModel t = bend(optdir);
    ASSERT_EQ(solve(t), 0);
    double s = optdir == -1 ? 1.0 : -1.0;
    EXPECT_EQ(t.modsta, kCoiModelLocalOptimal);
    EXPECT_NEAR(t.x[0], 2.0, 1e-6);
    EXPECT_NEAR(t.x[1], 1.0, 1e-6);
    EXPECT_NEAR(t.objval, 3.0 * s, 1e-6);
    // Raising the right-hand side from 3 to 4 moves the optimum to (2, 2) with value 5, a change
    // of 2 per unit. In the maximisation the objective is negated, and the price with it.
    EXPECT_NEAR(t.ymar[1], 2.0 * s, 1e-6);
    EXPECT_EQ(t.ybas[1], 0);
    // One interior column is basic for the one binding row, the other is
    // superbasic; neither has a price.
    EXPECT_EQ(t.xbas[0], 2);
    EXPECT_EQ(t.xbas[1], 3);
    EXPECT_EQ(t.xmar[0], 0.0);
    EXPECT_EQ(t.xmar[1], 0.0);
  }
}

// min x1 + x2^2 over a box: two columns, no rows beside the objective.
TestModel other_shape() {
  // Besides being a test model, it serves `ReuseTest` as a model whose size differs from HS071, 2
  // columns and 1 row against 4 and 3.
  TestModel t;
  t.n = 2;
  t.m = 1;
  t.lo = {1, -10};
  t.up = {10, 10};
  t.x0 = {5, 3};
  t.rhs = {0};
  t.type = {3};
  t.cols = {{{0, 1.0, 0}}, {{0, 0.0, 1}}};
  t.eval = [](int, const double* x, double* g) {
    g[1] = 2 * x[1];
    return x[0] + x[1] * x[1];
  };
  return t;
}

TEST(CoiLayerTest, ReducedCostOfAColumnAtItsBound) {
  // min x1 + x2^2, x1 >= 1: the bound holds x1 with price 1.
  TestModel t = other_shape();
  ASSERT_EQ(solve(t), 0);
  EXPECT_NEAR(t.x[0], 1.0, 1e-7);
  EXPECT_NEAR(t.x[1], 0.0, 1e-6);
  EXPECT_EQ(t.xbas[0], 0);
  EXPECT_NEAR(t.xmar[0], 1.0, 1e-6);
}

struct FixedCase {
  const char* name;
  double rhs;
  int want_model;
};

class AllFixedTest : public ::testing::TestWithParam<FixedCase> {};

// With equal bounds on both columns nothing is left to choose, so the outcome depends on the row
// alone: 2 * 3 = 6 meets a limit of 6 exactly and breaks one of 5.
TEST_P(AllFixedTest, EvaluatesAndReportsWithoutIterating) {
  // x = (2, 3) fixed; row x1 * x2 <= rhs.
  TestModel t;
  t.n = 2;
  t.m = 2;
  t.lo = t.up = t.x0 = {2, 3};
  t.rhs = {0, GetParam().rhs};
  t.type = {3, 2};
  t.cols = {{{0, 1.0, 0}, {1, 0.0, 1}}, {{0, 1.0, 0}, {1, 0.0, 1}}};
  // Returns the product whichever row is asked. The objective has only constants, so the expected
  // value of 2 + 3 = 5, not 6, shows that it is taken from those.
  t.eval = [](int, const double* x, double* g) {
    g[0] = x[1];
    g[1] = x[0];
    return x[0] * x[1];
  };
  ASSERT_EQ(solve(t), 0);
  EXPECT_EQ(t.status_calls, 1);
  EXPECT_EQ(t.solution_calls, 1);
  EXPECT_EQ(t.solsta, kCoiSolverNormal);
  EXPECT_EQ(t.modsta, GetParam().want_model);
  EXPECT_EQ(t.iter, 0);
  EXPECT_DOUBLE_EQ(t.objval, 5.0);
  EXPECT_DOUBLE_EQ(t.yval[1], 6.0);
  // The reduced cost is just the objective's constant for x1, in the violated case too: nothing is
  // taken off for the product row.
  EXPECT_EQ(t.xmar[0], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AllFixedTest,
                         ::testing::Values(FixedCase{"satisfied", 6.0, kCoiModelLocalOptimal},
                                           FixedCase{"violated", 5.0, kCoiModelLocalInfeasible}),
                         [](const auto& info) { return std::string(info.param.name); });

// With x2 = 1 both equalities ask for x1 = 1, so they agree although there are more of them than
// free columns.
TEST(CoiLayerTest, MoreEqualitiesThanFreeColumnsIsSolved) {
  // min x1, x1 + x2 = 2, x1 - x2 = 0, x2 fixed at 1: two equalities, one
  // free column.
  TestModel t;
  t.n = 2;
  t.m = 3;
  t.lo = {-10, 1};
  t.up = {10, 1};
  t.x0 = {0, 1};
  t.rhs = {0, 2, 0};
  t.type = {3, 0, 0};
  t.cols = {{{0, 1.0, 0}, {1, 1.0, 0}, {2, 1.0, 0}}, {{1, 1.0, 0}, {2, -1.0, 0}}};
  t.eval = [](int, const double*, double*) { return 0.0; };
  ASSERT_EQ(solve(t), 0);
  EXPECT_EQ(t.status_calls, 1);
  // No entry of this model is nonlinear, and the status expected is the plain optimal one, where
  // the nonlinear models expect the local one.
  EXPECT_EQ(t.modsta, kCoiModelOptimal);
  EXPECT_NEAR(t.x[0], 1.0, 1e-6);
}

// min (y - 1.6)^2 + w over y in [0, 5], w fixed, with the row w = 1: as many
// equalities as free columns, but the row binds none of them, so the
// objective still decides y.
TEST(CoiLayerTest, AnEqualityOverFixedColumnsLeavesTheObjectiveToDecide) {
  // In the first case the fixed w meets the row w = 1 and the optimum is y = 1.6 with objective 0
  // + 1 = 1. In the second, w = 2 breaks the row whatever y is.
  struct Case {
    const char* name;
    double w;
    int want_model;
  } cases[] = {{"the row holds", 1.0, kCoiModelLocalOptimal},
               {"the row fails", 2.0, kCoiModelLocalInfeasible}};
  for (const Case& c : cases) {
    TestModel t;
    t.n = 2;
    t.m = 2;
    t.lo = {0, c.w};
    t.up = {5, c.w};
    t.x0 = {4, c.w};
    t.rhs = {0, 1};
    t.type = {3, 0};
    t.second = Second::kDirection;
    t.cols = {{{0, 0.0, 1}}, {{0, 1.0, 0}, {1, 1.0, 0}}};
    t.eval = [](int row, const double* x, double* g) {
      // Row 1 has only a constant entry, so it gives its value and leaves the gradient at zero.
      if (row == 1) return x[1];
      g[0] = 2 * (x[0] - 1.6);
      return (x[0] - 1.6) * (x[0] - 1.6) + x[1];
    };
    t.hess = [](int r, const double*, std::vector<double>& h) {
      if (r == 0) h[0] = 2.0;
    };
    ASSERT_EQ(solve(t), 0) << c.name;
    EXPECT_EQ(t.modsta, c.want_model) << c.name;
    if (c.want_model == kCoiModelLocalOptimal) {
      EXPECT_NEAR(t.x[0], 1.6, 1e-6) << c.name;
      EXPECT_NEAR(t.objval, 1.0, 1e-8) << c.name;
    }
  }
}

TEST(CoiLayerTest, LocallyInfeasibleModel) {
  // x1^2 + x2^2 <= -1 cannot hold.
  TestModel t;
  t.n = 2;
  t.m = 2;
  t.lo = {-10, -10};
  t.up = {10, 10};
  t.x0 = {1, 1};
  t.rhs = {0, -1};
  t.type = {3, 2};
  t.second = Second::kDirection;
  t.cols = {{{0, 1.0, 0}, {1, 0.0, 1}}, {{1, 0.0, 1}}};
  // The row number is ignored because only the second row has nonlinear entries; the objective is
  // the constant 1 on x1. The sum of squares is never below 0, so the row misses its limit by at
  // least 1 everywhere.
  t.eval = [](int, const double* x, double* g) {
    g[0] = 2 * x[0];
    g[1] = 2 * x[1];
    return x[0] * x[0] + x[1] * x[1];
  };
  t.hess = [](int r, const double*, std::vector<double>& h) {
    // In the dense 2 x 2 layout, positions 0 and 3 are the diagonal.
    if (r == 1) h[0] = h[3] = 2.0;
  };
  ASSERT_EQ(solve(t), 0);
  EXPECT_EQ(t.solsta, kCoiSolverNormal);
  EXPECT_EQ(t.modsta, kCoiModelLocalInfeasible);
}

struct StopCase {
  const char* name;
  std::function<void(TestModel&)> setup;
  int want_solver;
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

// A solve that is cut short still returns 0 and delivers one status and one solution. The cause
// shows only in the solver status; whether the point reached is feasible is left open.
TEST_P(StopTest, EndsWithTheStatusOfItsCause) {
  TestModel t = hs071(Second::kLagrangian);
  GetParam().setup(t);
  ASSERT_EQ(solve(t), 0);
  EXPECT_EQ(t.status_calls, 1);
  EXPECT_EQ(t.solution_calls, 1);
  EXPECT_EQ(t.solsta, GetParam().want_solver);
  EXPECT_TRUE(t.modsta == kCoiModelIntermediateFeasible ||
              t.modsta == kCoiModelIntermediateInfeasible)
      << t.modsta;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    ::testing::Values(
        StopCase{"iteration_limit", [](TestModel& t) { t.itlim = 3; }, kCoiSolverIterLimit},
        StopCase{"progress_answer",
                 [](TestModel& t) {
                   // With an interval of 1 the progress routine is called at every iteration, so
                   // the stop at iteration 2 is not passed over.
                   t.options = {{"LFILOG", 1}};
                   t.on_progress = [](int iter) { return iter >= 2 ? 1 : 0; };
                 },
                 kCoiSolverUser},
        StopCase{"evaluation_errors", [](TestModel& t) { t.eval_error = true; },
                 kCoiSolverEvalErrors}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoiLayerTest, EvaluationErrorsAreReportedAsErrorMessages) {
  TestModel t = hs071(Second::kNone);
  t.eval_error = true;
  ASSERT_EQ(solve(t), 0);
  EXPECT_FALSE(t.errmsgs.empty());
}

TEST(CoiLayerTest, ProgressEveryLogIntervalAndOptionsAskedUntilBlank) {
  TestModel t = hs071(Second::kLagrangian);
  t.options = {{"LFILOG", 1}, {"RTREDG", 1e-9}};
  ASSERT_EQ(solve(t), 0);
  expect_hs071_solved(t);
  EXPECT_EQ(t.option_pos, 0) << "the walk went on to the blank name";
  // With an interval of 1, a run that ends at iteration 8 makes 9 calls, as the starting point
  // counts too.
  EXPECT_EQ(t.progress_calls, t.iter + 1) << "iterations 0 .. iter";
  // The interval of 1000 is longer than the run, so only iteration 0 falls on it.
  TestModel sparse = hs071(Second::kLagrangian);
  sparse.options = {{"LFILOG", 1000}};
  ASSERT_EQ(solve(sparse), 0);
  EXPECT_EQ(sparse.progress_calls, 1) << "iteration 0 only";
}

// A solve of the same shape as the one before it runs on the algorithm Ipopt
// built for that one. Whatever the run before it was (the same model, one
// stopped by the caller or by an iteration limit, one that failed on its
// evaluations), the answer, the iterations and the log must be those of the
// same solve after a model of another shape, which builds afresh.
struct ReuseCase {
  // Both closures change a fresh HS071 and share `second`, so the two runs differ only in what the
  // closures set.
  const char* name;
  Second second;
  std::function<void(TestModel&)> before;  // the run before, from HS071
  std::function<void(TestModel&)> solved;  // the solve compared, from HS071
};

class ReuseTest : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(ReuseTest, AnswersAsAFreshBuild) {
  const ReuseCase& c = GetParam();
  auto solved = [&] {
    TestModel t = hs071(c.second);
    c.solved(t);
    return t;
  };
  // The order of the four solves is the test itself: `fresh` follows a model of another shape,
  // `again` follows an HS071 run. Moving or dropping one would change what the two compared solves
  // start from.
  TestModel other = other_shape();
  ASSERT_EQ(solve(other), 0);
  TestModel fresh = solved();
  ASSERT_EQ(solve(fresh), 0);

  TestModel before = hs071(c.second);
  c.before(before);
  ASSERT_EQ(solve(before), 0);
  TestModel again = solved();
  ASSERT_EQ(solve(again), 0);

  // The comparisons are exact, with no tolerance: the run before may not change even the last bit
  // of the answer or the number of evaluations.
  EXPECT_EQ(again.modsta, fresh.modsta);
  EXPECT_EQ(again.solsta, fresh.solsta);
  EXPECT_EQ(again.iter, fresh.iter);
  EXPECT_EQ(again.objval, fresh.objval);
  EXPECT_EQ(again.x, fresh.x);
  EXPECT_EQ(again.xmar, fresh.xmar);
  EXPECT_EQ(again.yval, fresh.yval);
  EXPECT_EQ(again.ymar, fresh.ymar);
  EXPECT_EQ(again.eval_calls, fresh.eval_calls);
  // Ipopt's log, but for its lines of seconds spent.
  auto untimed = [](const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& l : lines)
      if (l.find("secs") == std::string::npos) kept.push_back(l);
    return kept;
  };
  EXPECT_EQ(untimed(again.messages), untimed(fresh.messages));
}

// The first closure changes the run before, the second the run compared. The last two cases keep 4
// columns and 3 rows but change the bounds: fixing a column leaves 3 free, and an upper bound of
// 1e30 stands for none.
INSTANTIATE_TEST_SUITE_P(
    RunsBefore, ReuseTest,
    ::testing::Values(
        ReuseCase{"same_model", Second::kLagrangian, [](TestModel&) {}, [](TestModel&) {}},
        ReuseCase{"same_model_approximated", Second::kNone, [](TestModel&) {},
                  [](TestModel&) {}},
        ReuseCase{"other_start", Second::kLagrangian, [](TestModel&) {},
                  [](TestModel& t) { t.x0 = {2, 2, 2, 2}; }},
        ReuseCase{"lower_iteration_limit", Second::kNone, [](TestModel&) {},
                  [](TestModel& t) { t.itlim = 3; }},
        ReuseCase{"after_an_iteration_limit", Second::kNone,
                  [](TestModel& t) { t.itlim = 3; }, [](TestModel&) {}},
        ReuseCase{"after_a_caller_stop", Second::kNone,
                  [](TestModel& t) {
                    t.options = {{"LFILOG", 1}};
                    t.on_progress = [](int iter) { return iter >= 4 ? 1 : 0; };
                  },
                  [](TestModel&) {}},
        ReuseCase{"after_evaluation_errors", Second::kLagrangian,
                  [](TestModel& t) { t.eval_error = true; }, [](TestModel&) {}},
        ReuseCase{"a_column_fixed", Second::kLagrangian, [](TestModel&) {},
                  [](TestModel& t) { t.lo[3] = t.up[3] = 1.5; }},
        ReuseCase{"a_bound_dropped", Second::kLagrangian, [](TestModel&) {},
                  [](TestModel& t) { t.up[1] = 1e30; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Chained Rosenbrock, sum 100 (x_{j+1} - x_j^2)^2 + (1 - x_j)^2, with its
// sparse Lagrangian and one linear row sum x <= 10 n: at ten thousand columns the linear solver's ordering of
// the KKT matrix is one that draws on a random generator of the process.
struct Chain {
  int n = 0, iter = -1;
  double objval = 0.0;
  std::vector<double> x;
};

Chain& chain(void* u) { return *static_cast<Chain*>(u); }

int chain_read(double* lower, double* curr, double* upper, int*, int* type, double* rhs, int*,
               int* colsta, int* rowno, double* value, int* nlflag, int n, int, int, void* u) {
  (void)u;
  // Each column has two entries, a nonlinear one in row 0 and the constant 1 in row 1, so column
  // `j` starts at 2j and the closing start is 2n.
  for (int j = 0; j < n; ++j) {
    lower[j] = -1e30;
    upper[j] = 1e30;
    curr[j] = j % 2 == 0 ? -1.2 : 1.0;
    colsta[j] = 2 * j;
    rowno[2 * j] = 0;
    value[2 * j] = 0.0;
    nlflag[2 * j] = 1;
    rowno[2 * j + 1] = 1;
    value[2 * j + 1] = 1.0;
    nlflag[2 * j + 1] = 0;
  }
  colsta[n] = 2 * n;
  type[0] = 3;
  rhs[0] = 0.0;
  type[1] = 2;
  // At the unconstrained minimum, where every x is 1, the sum is n, far below this limit of 10 n.
  rhs[1] = 10.0 * n;
  return 0;
}

int chain_fdeval(const double* x, double* g, double* jac, int row, const int*, int mode, int,
                 int*, int, int n, int, void*) {
  // Only row 0 has nonlinear entries, so a request for another row is answered with an error
  // return.
  if (row != 0) return 1;
  double f = 0.0;
  // Neighbouring terms add to the same entry of `jac`, so it must start from zero.
  if (mode != 1) std::fill(jac, jac + n, 0.0);
  for (int i = 0; i + 1 < n; ++i) {
    // For two columns at (-1.2, 1), a = -0.44 and b = 2.2, so the value is 19.36 + 4.84 = 24.2 and
    // the gradient is (-215.6, -88).
    const double a = x[i + 1] - x[i] * x[i], b = 1.0 - x[i];
    f += 100.0 * a * a + b * b;
    if (mode != 1) {
      jac[i] += -400.0 * a * x[i] - 2.0 * b;
      jac[i + 1] += 200.0 * a;
    }
  }
  if (mode != 2) *g = f;
  return 0;
}

// The Hessian is tridiagonal: n diagonal entries and n - 1 below them, 2n - 1 in all. They run
// column by column, each diagonal followed by the entry under it, in the same order for positions
// and values. The linear row adds nothing, so only `u[0]` counts.
int chain_lagr(const double* x, const double* u, int* hr, int* hc, double* hv, int* nodrv, int n,
               int, int* nhess, int mode, void*) {
  *nodrv = 0;
  if (mode == 1) {
    *nhess = 2 * n - 1;
    return 0;
  }
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (mode == 2) {
      hr[k] = hc[k] = j;
    } else {
      // Column `j` appears in two terms of the sum: as the later variable it adds 200, as the
      // earlier one the rest. At (-1.2, 1) the diagonal is 1728 - 400 + 2 = 1330 and then 200,
      // with 480 between them.
      double d = j > 0 ? 200.0 : 0.0;
      if (j + 1 < n) d += 1200.0 * x[j] * x[j] - 400.0 * x[j + 1] + 2.0;
      hv[k] += u[0] * d;
    }
    ++k;
    // The last column has no neighbour below it, which is why there is one entry fewer than 2n.
    if (j + 1 == n) break;
    if (mode == 2) {
      hr[k] = j + 1;
      hc[k] = j;
    } else {
      hv[k] += u[0] * -400.0 * x[j];
    }
    ++k;
  }
  return 0;
}

int chain_status(int, int, int iter, double objval, void* u) {
  chain(u).iter = iter;
  chain(u).objval = objval;
  return 0;
}

int chain_solution(const double* xval, const double*, const int*, const int*, const double*,
                   const double*, const int*, const int*, int n, int, void* u) {
  chain(u).x.assign(xval, xval + n);
  return 0;
}

// The callbacks write into the local `c` through the user memory, so it must outlive `COI_SOLVE`.
// The declared counts have to match them: n nonlinear entries out of 2n, and 2n - 1 second
// derivatives as in `chain_lagr`.
Chain solve_chain(int n, int itlim) {
  Chain c;
  c.n = n;
  std::vector<int> cv(COIDEF_SIZE(), 0);
  int* v = cv.data();
  const int m = 2, nz = 2 * n, zero = 0, one = 1, nh = 2 * n - 1, optdir = -1;
  int rc = COIDEF_INI(v) + COIDEF_NUMVAR(v, &n) + COIDEF_NUMCON(v, &m) + COIDEF_NUMNZ(v, &nz) +
           COIDEF_NUMNLNZ(v, &n) + COIDEF_BASE(v, &zero) + COIDEF_OBJCON(v, &zero) +
           COIDEF_OPTDIR(v, &optdir) + COIDEF_ITLIM(v, &itlim) + COIDEF_FVINCLIN(v, &one) +
           COIDEF_NUM2D(v, &nh) + COIDEF_USRMEM(v, &c) + COIDEF_READMATRIX(v, chain_read) +
           COIDEF_FDEVAL(v, chain_fdeval) + COIDEF_2DLAGR(v, chain_lagr) +
           COIDEF_STATUS(v, chain_status) + COIDEF_SOLUTION(v, chain_solution);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(COI_SOLVE(v), 0);
  return c;
}

// The same model from the same start ends at the same point, to the last
// bit, whatever was solved before it in the process.
TEST(CoiLayerTest, TheSolvesBeforeDoNotChangeWhereASolveEnds) {
  // The middle solve has another size, so the third cannot simply carry on from the first. The
  // limit of 4 iterations keeps the runs short.
  const Chain first = solve_chain(10000, 4);
  const Chain between = solve_chain(10002, 4);
  const Chain again = solve_chain(10000, 4);
  // Without the size checks, two solves that delivered no solution would leave empty vectors and
  // compare as equal.
  ASSERT_EQ(first.x.size(), 10000u);
  ASSERT_EQ(between.x.size(), 10002u);
  EXPECT_EQ(again.iter, first.iter);
  EXPECT_EQ(again.objval, first.objval);
  EXPECT_EQ(again.x, first.x);
}

}  // namespace
