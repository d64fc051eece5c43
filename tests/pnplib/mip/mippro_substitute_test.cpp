// Columns that probing found to equal a binary or its complement leave the
// copy through link rows, with the right sign; records whose columns are
// gone write nothing.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::live_row;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Row 0: x + y + z <= 2; row 1: y + z >= 1; x, y, z binaries.
WorkLp three_binaries() {
  return WorkLp{1,
                "LG",
                {2, 1},
                {Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 1, {{0, 1}, {1, 1}}},
                 Col{0, 0, 1, {{0, 1}, {1, 1}}}}};
}

struct SubstCase {
  const char* name;
  std::vector<ProbeSubstitution> records;
  int32_t removed_before;  // column removed before the rows are written; -1 none
  // Expected:
  int changed;
  bool y_gone;
  std::vector<double> row1;  // live coefficients of x, y, z in row 1
  double rhs1;
};

TEST(ProbeSubstituteRecorded, Table) {
  const std::vector<SubstCase> cases = {
      {"y = x: y's entries move onto x", {{0, 1, 1.0, -1.0, 0.0}}, -1, 1, true, {1, 0, 1}, 1},
      {"y = 1 - x: the complement, right-hand side moved",
       {{0, 1, -1.0, -1.0, -1.0}},
       -1,
       1,
       true,
       {-1, 0, 1},
       0},
      {"a record of a removed binary writes nothing; the next takes its row",
       {{2, 1, 1.0, -1.0, 0.0}, {0, 1, -1.0, -1.0, -1.0}},
       2,
       1,
       true,
       {-1, 0, 0},
       0},
      {"a removed dependent column writes nothing", {{0, 1, 1.0, -1.0, 0.0}}, 1, 0, true,
       {0, 0, 1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(three_binaries(), {0, 1, 2}, 16, 2);
    if (c.removed_before >= 0) {
      m.w.col_upper[c.removed_before] = 0.0;
      ASSERT_EQ(mippresl_remove_column(&m.w, &m.pw.record_, c.removed_before, &m.counts, 0), 1);
    }
    std::vector<int32_t> iscr(16, 0);
    std::vector<double> dscr(16, 0.0);
    int changed = 0;
    EXPECT_EQ(probe_substitute_recorded(&m.w, c.records.data(),
                                        static_cast<int32_t>(c.records.size()), iscr.data(),
                                        dscr.data(), &m.params_, &m.pw.record_, &m.counts,
                                        &changed),
              0);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(m.w.col_nrows[1] < 0, c.y_gone);
    EXPECT_EQ(live_row(m, 1), c.row1);
    EXPECT_DOUBLE_EQ(m.w.row_rhs[1], c.rhs1);
  }
}

}  // namespace
