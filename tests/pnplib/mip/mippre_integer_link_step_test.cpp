// The general-integer step of the variable-bound pass on a hand-made copy:
// j in [0, 5] integer, y binary, x integer, with the switch row
// j - 5y <= 0, the row j - x <= 0 and a three-entry row that gives x <= j
// when y = 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Builds a three-column copy (j, y, x) from a list of rows, runs the step once and compares what
// became of j with the expected outcome. The rows stay available in plain form, so that after j
// has lost its integrality the test can enumerate points with holds() and confirm that the rows
// alone still force j to be integral. Columns and integer slots share the order j = 0, y = 1, x =
// 2.
struct LinkRow {
  char type;
  double rhs;
  double aj, ay, ax;
};

bool holds(const LinkRow& r, double j, double y, double x) {
  const double act = r.aj * j + r.ay * y + r.ax * x;
  if (r.type == 'L') return act <= r.rhs + 1e-9;
  if (r.type == 'G') return act >= r.rhs - 1e-9;
  return std::fabs(act - r.rhs) <= 1e-9;
}

TEST(MipIntegerLinkStep, IntegralityReadOffTheRows) {
  // kContinuous takes j out of the integer list; kTied keeps j integer and turns the link row into
  // an equality; kNothing changes neither.
  enum Outcome { kNothing, kContinuous, kTied };
  struct Case {
    std::string name;
    std::vector<LinkRow> rows;
    double xcost, xlower;
    bool x_integer;
    Outcome outcome;
    int32_t link;  // the row j <= x
  };
  // With y = 0, pair forces j = 0. With y = 1, three reads x <= j and link reads j <= x, so j = x.
  // Either way j is integral if x is.
  const LinkRow pair{'L', 0, 1, -5, 0}, link{'L', 0, 1, 0, -1}, three{'L', 1, -1, 1, 1};
  const std::vector<Case> cases = {
      {"x's cost asks for more: j continuous", {pair, link, three}, -1, 0, true, kContinuous, 1},
      {"x's cost asks for less: j = x", {pair, link, three}, 1, 0, true, kTied, 1},
      {"x's lower bound above j's: j continuous", {pair, link, three}, 1, 1, true, kContinuous, 1},
      {"another row asks for a larger x: j continuous",
       {pair, link, three, {'G', 1, 0, 1, 1}}, 1, 0, true, kContinuous, 1},
      {"another row asks for a smaller x: j = x",
       {pair, link, three, {'L', 5, 0, 1, 1}}, 1, 0, true, kTied, 1},
      {"as >= rows", {{'G', 0, -1, 5, 0}, {'G', 0, -1, 0, 1}, {'G', -1, 1, -1, -1}}, -1, 0, true,
       kContinuous, 1},
      {"the three-entry row an equality: j continuous",
       {pair, link, {'E', 1, -1, 1, 1}}, 1, 0, true, kContinuous, 1},
      {"the link an equality: j continuous", {pair, {'E', 0, 1, 0, -1}, three}, 1, 0, true,
       kContinuous, 1},
      {"x continuous: nothing (j = x then need not be integral)", {pair, link, three}, -1, 0,
       false, kNothing, 1},
      {"no switch row: nothing", {{'L', 5, 1, -1, 0}, link, three}, -1, 0, true, kNothing, 1},
      {"the link reads j >= x: nothing", {pair, {'L', 0, -1, 0, 1}, three}, -1, 0, true,
       kNothing, 1},
      {"the three-entry row gives x <= j + 1 with y = 1: nothing",
       {pair, link, {'L', 2, -1, 1, 1}}, -1, 0, true, kNothing, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string types;
    std::vector<double> rhs;
    std::vector<Col> cols = {{0, 0, 5, {}}, {0, 0, 1, {}}, {c.xcost, c.xlower, 5, {}}};
    for (size_t i = 0; i < c.rows.size(); ++i) {
      types += c.rows[i].type;
      rhs.push_back(c.rows[i].rhs);
      const double a[3] = {c.rows[i].aj, c.rows[i].ay, c.rows[i].ax};
      // Zeros are skipped so that pair and link really have two entries and only the third row has
      // three.
      for (int k = 0; k < 3; ++k)
        if (a[k] != 0.0) cols[k].e.push_back({static_cast<int>(i), a[k]});
    }
    std::vector<int32_t> ints = {0, 1};
    if (c.x_integer) ints.push_back(2);
    MipWork m(WorkLp{1, types.c_str(), rhs, cols}, ints);
    // Handed in as zeros and required to be zeros again after each outcome, including when the
    // step does nothing.
    std::vector<int32_t> marks(3, 0);
    const int r = mippre_integer_link_step(&m.w, &m.params_, &m.counts, 0, nullptr, marks.data());
    EXPECT_EQ(r, c.outcome == kNothing ? 0 : 1);
    EXPECT_EQ(marks, (std::vector<int32_t>{0, 0, 0}));
    const BbIpData& ip = *m.w.intdata;
    EXPECT_EQ(ip.col_to_int[0] < 0, c.outcome == kContinuous);
    EXPECT_EQ(ip.nint, static_cast<int32_t>(ints.size()) - (c.outcome == kContinuous ? 1 : 0));
    // The slots left stay consistent.
    for (int32_t q = 0; q < ip.nint; ++q) EXPECT_EQ(ip.col_to_int[ip.int_list[q]], q);
    // 'L' here only means "not an equality"; a link given as a >= row lands there too.
    const char sense = m.pw.lp_.row_sense[c.link] == BB_SENSE_E ? 'E' : 'L';
    EXPECT_EQ(sense == 'E', c.outcome == kTied || c.rows[c.link].type == 'E');
    if (c.outcome != kContinuous) continue;
    // j is integral wherever y and x are and the rows hold.
    for (int y = 0; y <= 1; ++y)
      for (int x = static_cast<int>(c.xlower); x <= 5; ++x)
        for (double j = 0; j <= 5; j += 0.25) {
          // Quarter steps offer fractional candidates: j = 2.5 with y = 1 fails link at x = 2 (0.5
          // > 0) and three at x = 3 (1.5 > 1).
          bool ok = true;
          for (const LinkRow& row : c.rows) ok = ok && holds(row, j, y, x);
          if (ok) {
            EXPECT_EQ(j, std::floor(j)) << "y " << y << " x " << x;
          }
        }
  }
}

}  // namespace
