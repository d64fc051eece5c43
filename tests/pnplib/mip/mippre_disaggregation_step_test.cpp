// The disaggregation substitution of the variable-bound pass on hand-made
// copies: the binary y (column 0) switches continuous columns x1, x2, ...
// (columns 1, 2, ..., each in [0, u]) through bound rows, exact
// disaggregation rows and loose rows. Each case gives the rows with the
// classes the classification gives them and the rows afterwards, and
// checks on a grid of points that the rows admit what they admitted
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "mip_work.h"
#include "mippre_solve.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::live_row;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct SwitchRow {
  char type;
  double rhs;
  std::vector<double> a;  // y, x1, x2, ...
};

bool holds(const SwitchRow& r, const std::vector<double>& x) {
  double act = 0.0;
  for (size_t j = 0; j < r.a.size(); ++j) act += r.a[j] * x[j];
  return r.type == 'L' ? act <= r.rhs + 1e-9 : act >= r.rhs - 1e-9;
}

// The grid points (y in {0, 1}, each x_k at a share of its bound) that one
// set of rows admits and the other does not.
std::string changed_points(const std::vector<double>& upper, const std::vector<SwitchRow>& before,
                           const std::vector<SwitchRow>& after) {
  std::string out;
  const double share[] = {0, 0.25, 0.5, 0.8, 1};
  const size_t n = upper.size();
  std::vector<size_t> at(n, 0);
  for (;;) {
    std::vector<double> x(n);
    for (size_t j = 0; j < n; ++j) x[j] = j == 0 ? static_cast<double>(at[0]) : upper[j] * share[at[j]];
    bool b = true, a = true;
    for (const SwitchRow& r : before) b = b && holds(r, x);
    for (const SwitchRow& r : after) a = a && holds(r, x);
    if (a != b) {
      out += b ? " lost (" : " gained (";
      for (double v : x) out += std::to_string(v) + " ";
      out += ")";
    }
    size_t j = 0;
    while (j < n && ++at[j] == (j == 0 ? 2u : 5u)) at[j++] = 0;
    if (j == n) break;
  }
  return out;
}

// y binary first, then continuous columns in [0, upper[k]].
class SwitchCopy {
 public:
  SwitchCopy(const std::vector<SwitchRow>& rows, const std::vector<uint8_t>& classes,
             const std::vector<double>& upper) {
    std::vector<double> rhs;
    for (const SwitchRow& r : rows) {
      types_ += r.type;
      rhs.push_back(r.rhs);
    }
    std::vector<Col> cols;
    for (double u : upper) cols.push_back({0, 0, u, {}});
    for (size_t i = 0; i < rows.size(); ++i)
      for (size_t j = 0; j < upper.size(); ++j)
        if (rows[i].a[j] != 0.0) cols[j].e.push_back({static_cast<int>(i), rows[i].a[j]});
    m = std::make_unique<MipWork>(WorkLp{1, types_.c_str(), rhs, cols}, std::vector<int32_t>{0});
    for (size_t i = 0; i < classes.size(); ++i) m->pw.lp_.row_type[i] = classes[i];
  }
  std::unique_ptr<MipWork> m;

 private:
  std::string types_;
};

constexpr uint8_t E = RC_DISAGG_EXACT, S = RC_SWITCH, K = RC_DISAGG_LOOSE;

// The substitution alone, from the pass's row scan of y, without the fold's
// level bit. Two or more bound rows make their columns y's switched set:
// the first form takes each out of its first exact row. Otherwise the
// second form keeps one row per column (a loose row of zero right-hand
// side when there is one, else the last exact row) and takes the column
// out of the others, bound rows included.
TEST(MipDisaggregationStep, EachFormTakesAColumnOutOfTheRowsItNeedsNot) {
  struct Case {
    std::string name;
    std::vector<double> upper;
    std::vector<SwitchRow> rows;
    std::vector<uint8_t> classes;
    std::vector<SwitchRow> after;
  };
  const std::vector<double> u53 = {1, 5, 3};
  const SwitchRow b1{'L', 0, {-5, 1, 0}}, b2{'L', 0, {-3, 0, 1}}, gone{'L', 0, {0, 0, 0}};
  const SwitchRow exact{'L', 0, {-8, 1, 1}}, off{'L', 8, {8, 1, 1}};
  // The model of the three switched columns x1 in [0, 4], x2 in [0, 6],
  // x3 in [0, 3], with x1 + x2 <= 10y and x1 + x2 + x3 <= 13y.
  const std::vector<double> u463 = {1, 4, 6, 3};
  const std::vector<SwitchRow> three = {{'L', 0, {-4, 1, 0, 0}}, {'L', 0, {-6, 0, 1, 0}},
                                        {'L', 0, {-3, 0, 0, 1}}, {'L', 0, {-10, 1, 1, 0}},
                                        {'L', 0, {-13, 1, 1, 1}}};
  std::vector<SwitchRow> three_ge;
  for (SwitchRow r : three) {
    r.type = 'G';
    for (double& v : r.a) v = -v;
    three_ge.push_back(r);
  }
  const std::vector<SwitchRow> three_after = {three[0], three[1], three[2],
                                              {'L', 0, {0, 0, 0, 0}}, {'L', 0, {-10, 1, 1, 0}}};
  std::vector<SwitchRow> three_ge_after;
  for (SwitchRow r : three_after) {
    r.type = 'G';
    for (double& v : r.a) v = v == 0.0 ? 0.0 : -v;
    three_ge_after.push_back(r);
  }
  const std::vector<Case> cases = {
      // First form: x1 and x2 leave x1 + x2 <= 10y, x3 leaves the second
      // exact row, 13y falling to 10y.
      {"first form: three switched columns", u463, three, {S, S, S, E, E}, three_after},
      // As >= rows the y coefficient falls the same way: 13y - x3 becomes
      // 10y, not 16y.
      {"first form: as >= rows", u463, three_ge, {S, S, S, E, E}, three_ge_after},
      {"first form: both leave, the row empties", u53, {exact, b1, b2}, {E, S, S},
       {gone, b1, b2}},
      // x1 + x2 <= 6y is not exact: without x1 it would read x2 <= y.
      {"first form: a row classed exact that is not", u53, {{'L', 0, {-6, 1, 1}}, b1, b2},
       {E, S, S}, {{'L', 0, {-6, 1, 1}}, b1, b2}},
      // Second form: one bound row is no switched set; the exact row keeps
      // x1 and the bound row empties.
      {"second form: an exact row holds x1", u53, {exact, b1}, {E, S}, {exact, gone}},
      {"second form: the exact row after the bound row", u53, {b1, exact}, {S, E}, {gone, exact}},
      {"second form: as >= rows", u53, {{'G', 0, {8, -1, -1}}, {'G', 0, {5, -1, 0}}}, {E, S},
       {{'G', 0, {8, -1, -1}}, {'G', 0, {0, 0, 0}}}},
      {"second form: a loose row of zero right-hand side holds x1", u53,
       {{'L', 0, {-6, 1, 1}}, b1}, {K, S}, {{'L', 0, {-6, 1, 1}}, gone}},
      // x1 leaves the first exact row for the last, then x2 does too.
      {"second form: two exact rows, the last keeps the columns", u53,
       {exact, {'L', 0, {-13, 2, 1}}}, {E, E}, {gone, {'L', 0, {-13, 2, 1}}}},
      {"second form: an exact row over the other literal", u53, {off, b1}, {E, S}, {off, b1}},
      {"second form: a row classed exact that is not", u53,
       {{'L', 0, {-6, 1, 1}}, {'L', 0, {-13, 2, 1}}}, {E, E},
       {{'L', 0, {-6, 1, 1}}, {'L', 0, {-13, 2, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchCopy copy(c.rows, c.classes, c.upper);
    MipWork& m = *copy.m;
    bool changes = false;
    for (size_t i = 0; i < c.rows.size(); ++i) changes = changes || c.after[i].a != c.rows[i].a;
    const int64_t nnz = m.counts.nonzeros;
    const std::vector<int32_t> row_nnz(m.pw.lp_.row_nnz, m.pw.lp_.row_nnz + c.rows.size());
    VboundScan scan;
    mippre_vbound_scan_size(&scan, m.pw.lp_.nrows, m.pw.lp_.ncols);
    mippre_vbound_scan(&m.w, &m.params_, 0, nullptr, &scan);
    EXPECT_EQ(mippre_disaggregation_substitution(&m.w, &m.params_, &m.counts, scan, 0, nullptr),
              changes ? PASS_AGAIN : PASS_UNCHANGED);
    mippre_vbound_scan_clear(&scan);
    std::vector<SwitchRow> got;
    int64_t dropped = 0;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      got.push_back({c.rows[i].type, m.w.row_rhs[i], live_row(m, static_cast<int32_t>(i))});
      EXPECT_EQ(got[i].a, c.after[i].a) << "row " << i;
      EXPECT_DOUBLE_EQ(got[i].rhs, c.after[i].rhs) << "row " << i;
      int32_t left = 0;
      for (size_t j = 0; j < c.upper.size(); ++j)
        left += (c.rows[i].a[j] != 0.0) - (got[i].a[j] != 0.0);
      EXPECT_EQ(row_nnz[i] - m.pw.lp_.row_nnz[i], left) << "row " << i;
      dropped += left;
    }
    EXPECT_EQ(nnz - m.counts.nonzeros, dropped);
    EXPECT_EQ(changed_points(c.upper, c.rows, got), "");
    EXPECT_EQ(std::count(scan.row_state.begin(), scan.row_state.end(), 0),
              static_cast<long>(scan.row_state.size()));
  }
}

// Through the pass, an exact row x1 + x2 <= 8y beside bound rows. With two
// bound rows the first form empties the exact row, and under the fold's
// level bit the bound rows fold instead; with one bound row the second form
// empties it at either level. Nothing is left for postsolve to undo.
TEST(MipDisaggregationStep, ThePassChoosesBetweenTheFormsAndTheFold) {
  struct Case {
    std::string name;
    int32_t level;
    std::vector<SwitchRow> rows;
    std::vector<uint8_t> classes;
    std::vector<std::vector<double>> after;
  };
  const SwitchRow exact{'L', 0, {-8, 1, 1}}, b1{'L', 0, {-5, 1, 0}}, b2{'L', 0, {-3, 0, 1}};
  const std::vector<Case> cases = {
      {"two bound rows", 0, {exact, b1, b2}, {E, S, S}, {{0, 0, 0}, {-5, 1, 0}, {-3, 0, 1}}},
      // x1 + x2 - 8y <= 0 in the first bound row, the second removed.
      {"two bound rows under the fold", MIPPRE_LEVEL_TWO_RUNS, {exact, b1, b2}, {E, S, S},
       {{-8, 1, 1}, {-8, 1, 1}, {0, 0, 0}}},
      {"one bound row", 0, {exact, b1}, {E, S}, {{-8, 1, 1}, {0, 0, 0}}},
      {"one bound row under the fold", MIPPRE_LEVEL_TWO_RUNS, {exact, b1}, {E, S},
       {{-8, 1, 1}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchCopy copy(c.rows, c.classes, {1, 5, 3});
    MipWork& m = *copy.m;
    m.w.level = c.level;
    EXPECT_EQ(mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts), 1);
    for (size_t i = 0; i < c.rows.size(); ++i)
      if ((m.pw.lp_.row_flags[i] & BB_ROW_DROPPED) == 0) {
        EXPECT_EQ(live_row(m, static_cast<int32_t>(i)), c.after[i]) << "row " << i;
      }
    EXPECT_EQ(m.pw.record_.int_count, 0);
    const LMatrix* cm = m.pw.lp_.col_matrix;
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
        EXPECT_EQ(cm->value[k], live_row(m, cm->index[k])[j]) << "column " << j;
  }
}

// The three switched columns solved through the library at presolve level
// 2: the first "sp3" phase row reads 5 rows, 4 columns and 9 nonzeros (13
// as read), and the optimum stays 5 (y = 1 and x1 + x2 + x3 = 13).
TEST(MipDisaggregationStep, TheSolveLogsTheFirstFormsReducedModel) {
  bnbtest::Lp lp;
  lp.sense = -1;
  lp.cols = {{0, 1, -8, 'B'}, {0, 4, 1}, {0, 6, 1}, {0, 3, 1}};
  lp.rows = {{'L', 0, {{1, 1}, {0, -4}}},
             {'L', 0, {{2, 1}, {0, -6}}},
             {'L', 0, {{3, 1}, {0, -3}}},
             {'L', 0, {{1, 1}, {2, 1}, {0, -10}}},
             {'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -13}}}};
  const mippretest::Outcome o = mippretest::solve(lp, 2);
  ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
  EXPECT_NEAR(o.a.obj, 5.0, 1e-9);
  const size_t at = o.log.find("\n sp3 ");
  ASSERT_NE(at, std::string::npos) << o.log;
  const std::string row = o.log.substr(at + 1, o.log.find('\n', at + 1) - at - 1);
  std::vector<long> figures;
  for (size_t p = 4; p < row.size();) {
    while (p < row.size() && row[p] == ' ') ++p;
    size_t q = p;
    while (q < row.size() && row[q] != ' ') ++q;
    if (q > p) figures.push_back(std::stol(row.substr(p, q - p)));
    p = q;
  }
  ASSERT_GE(figures.size(), 3u) << row;
  EXPECT_EQ(figures[0], 5) << row;
  EXPECT_EQ(figures[1], 4) << row;
  EXPECT_EQ(figures[2], 9) << row;
}

}  // namespace
