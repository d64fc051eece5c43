// Implications of a probe side through set-packing rows: a fixing both
// sides agree on, the members accepted in plant-location rows, and the
// coefficient a free member hands to the probed binary in a row its forced
// value leaves slack.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

struct Gub {
  int result = 0;
  std::vector<int32_t> partners;
  int32_t flags = 0;
  int left = 0;
};

// Runs the routine on column 0 after fixing the listed columns at 0 in the
// side (j = 0 there unless side_up).
Gub run(MipWork& m, int side_up, int apply, const std::vector<int32_t>& fixed_zero) {
  BbLpData& lp = m.pw.lp_;
  const int32_t n = lp.ncols;
  std::vector<double> saved_lower(m.w.col_lower, m.w.col_lower + n);
  std::vector<double> saved_upper(m.w.col_upper, m.w.col_upper + n);
  auto fix_upper = [&](int32_t c) {
    const int32_t k = m.w.intdata->col_to_int[c];
    bblpdata_change_int_upper(&lp, c, m.w.intdata->int_upper[k], 0);
    m.w.intdata->int_upper[k] = 0;
    m.w.col_upper[c] = 0;
  };
  if (side_up) {
    bblpdata_change_int_lower(&lp, 0, 0, 1);
    m.w.intdata->int_lower[0] = 1;
    m.w.col_lower[0] = 1;
  } else {
    fix_upper(0);
  }
  for (int32_t c : fixed_zero) fix_upper(c);
  std::vector<int32_t> col_marks(n, 0), row_marks(lp.nrows, 0), partners(n, -1);
  Gub g;
  int32_t np = 0;
  g.result = probe_gub_implications(0, side_up, &m.w, &m.params_, &m.counts, &m.pw.record_,
                                    col_marks.data(), row_marks.data(), partners.data(), n, &np,
                                    saved_lower.data(), saved_upper.data(), apply,
                                    fixed_zero.data(), static_cast<int32_t>(fixed_zero.size()),
                                    &g.flags, &g.left, 1000);
  g.partners.assign(partners.begin(), partners.begin() + np);
  for (int32_t x : col_marks) EXPECT_EQ(x, 0);
  for (int32_t x : row_marks) EXPECT_EQ(x, 0);
  return g;
}

TEST(ProbeGubImplications, FixingBothSidesAgreeOn) {
  // Row 0: x_j + x_a + x_b <= 1 (set packing); row 1 holds x_a and x_b.
  MipWork m({1, "LL", {1, 2}, {bin({{0, 1}}), bin({{0, 1}, {1, 1}}), bin({{0, 1}, {1, 1}})}},
            {0, 1, 2});
  m.pw.lp_.row_type[0] = RC_GUB;
  std::vector<uint8_t> probe(PROBE_STATE_BYTES * 3, 0);
  m.w.col_probe = probe.data();
  const Gub g = run(m, 0, 1, {1});
  EXPECT_EQ(g.result, 1);
  EXPECT_LT(m.w.col_nrows[1], 0);
  EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_INT);
  EXPECT_EQ(g.partners, (std::vector<int32_t>{2}));
}

TEST(ProbeGubImplications, PlantLocationRowAcceptsOnlyLargeMembers) {
  // Row 0: x_j - 2 x_a - x_b >= -2 read as a plant-location row of j with
  // coefficient 1: only x_a (|coefficient| 2) may be a partner.
  MipWork m({1, "G", {-2}, {bin({{0, 1}}), bin({{0, -2}}), bin({{0, -1}})}}, {0, 1, 2});
  m.pw.lp_.row_type[0] = RC_PLANTLOC;
  const Gub g = run(m, 1, 1, {});
  EXPECT_EQ(g.partners, (std::vector<int32_t>{1}));
}

// Row 0: x_j + x_G <= 1; row 1: x_G + y <= rhs1 with y in [0, 1]. With
// j = 1, x_G = 0, which leaves row 1 with slack rhs1 - 1.
TEST(ProbeGubImplications, FreeMemberHandsCoefficientToJ) {
  const struct {
    const char* name;
    double rhs1;
    int apply;
    int result;
    std::vector<double> row1;  // by column: j, G, y
    double rhs_after;
  } cases[] = {
      {"0.5 slack: 0.5 x_G + y - 0.5 x_j <= 1", 1.5, 1, 2, {-0.5, 0.5, 1}, 1.0},
      {"a row G's value cannot make slack is left", 2.5, 1, 0, {0, 1, 1}, 2.5},
      {"with apply off nothing changes", 1.5, 0, 0, {0, 1, 1}, 1.5},
  };
  for (const auto& c : cases) {
    MipWork m({1, "LL", {1, c.rhs1},
               {bin({{0, 1}}), bin({{0, 1}, {1, 1}}), Col{0, 0, 1, {{1, 1}}}}},
              {0, 1});
    m.pw.lp_.row_type[0] = RC_GUB;
    std::vector<uint8_t> probe(PROBE_STATE_BYTES * 3, 0);
    m.w.col_probe = probe.data();
    const Gub g = run(m, 0, c.apply, {});
    EXPECT_EQ(g.result, c.result) << c.name;
    EXPECT_EQ(g.partners, (std::vector<int32_t>{1})) << c.name;
    EXPECT_EQ(presolvetest::live_row(m, 1), c.row1) << c.name;
    EXPECT_EQ(m.w.row_rhs[1], c.rhs_after) << c.name;
    EXPECT_EQ((probe[0] & PROBE_REDUCIBLE) != 0, c.apply == 0) << c.name;
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
        << c.name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
  }
}

}  // namespace
