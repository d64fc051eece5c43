// The refused-row memory of the aggregation: a row is refused again only
// when it is the same bit for bit within the same epoch, a new epoch
// forgets every row, and rows stay found while the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_refused_rows.h"

namespace {

struct TestRow {
  std::vector<int32_t> index;
  std::vector<double> coef;
  double rhs;
  int32_t dir = 1;
  int32_t cut_level = 7;
  double min_violation = 1e-3;
  int32_t double_room = 400;
  int32_t int_room = 300;
  RefusedRowKey key() const {
    return RefusedRowKey{dir,       static_cast<int32_t>(index.size()), index.data(), coef.data(),
                         rhs,       cut_level,     min_violation,  double_room,
                         int_room};
  }
};

bool seen(RefusedRows* memo, uint64_t epoch, const TestRow& r) {
  uint64_t h = 0;
  return memo->refused(epoch, r.key(), &h);
}
void refuse(RefusedRows* memo, uint64_t epoch, const TestRow& r) {
  uint64_t h = 0;
  ASSERT_FALSE(memo->refused(epoch, r.key(), &h));
  memo->remember(r.key(), h);
}

TEST(RefusedRows, OnlyTheSameRowInTheSameEpoch) {
  const TestRow base{{0, 3, 5}, {1.0, -2.5, 0.0}, 4.0};
  struct Case {
    const char* what;
    TestRow row;
    bool refused;
  };
  std::vector<Case> cases;
  cases.push_back({"the same row", base, true});
  TestRow r = base;
  r.coef[2] = -0.0;
  cases.push_back({"a zero of the other sign", r, false});
  r = base;
  r.rhs = 4.0 + 1e-12;
  cases.push_back({"another right-hand side", r, false});
  r = base;
  r.dir = -1;
  cases.push_back({"the other direction", r, false});
  r = base;
  r.index[1] = 4;
  cases.push_back({"another column", r, false});
  r = base;
  r.index.pop_back();
  r.coef.pop_back();
  cases.push_back({"a shorter row", r, false});
  r = base;
  r.cut_level = 3;
  cases.push_back({"another cut level", r, false});
  r = base;
  r.min_violation = 2e-3;
  cases.push_back({"another least violation", r, false});
  r = base;
  r.double_room = 401;
  cases.push_back({"another work room", r, false});
  r = base;
  r.int_room = 299;
  cases.push_back({"another integer work room", r, false});
  RefusedRows memo;
  refuse(&memo, 1, base);
  for (const Case& c : cases) EXPECT_EQ(seen(&memo, 1, c.row), c.refused) << c.what;
  // A cut filed (or the links moved): nothing is refused any more, also
  // when the epoch comes back to an earlier value.
  EXPECT_FALSE(seen(&memo, 2, base));
  EXPECT_FALSE(seen(&memo, 1, base));
}

TEST(RefusedRows, RowsStayFoundWhileTheTableGrowsAndAreForgottenTogether) {
  RefusedRows memo;
  std::vector<TestRow> rows;
  for (int32_t i = 0; i < 2000; ++i)
    rows.push_back(TestRow{{i, i + 1}, {1.0, static_cast<double>(i % 7)}, static_cast<double>(i)});
  for (const TestRow& r : rows) refuse(&memo, 5, r);
  int32_t found = 0;
  for (const TestRow& r : rows) found += seen(&memo, 5, r) ? 1 : 0;
  EXPECT_EQ(found, 2000);
  EXPECT_FALSE(seen(&memo, 5, TestRow{{1, 2}, {1.0, 0.0}, 0.0}));
  // After a new epoch the same rows are new, and can be remembered again.
  for (const TestRow& r : rows) EXPECT_FALSE(seen(&memo, 6, r));
  refuse(&memo, 6, rows[17]);
  EXPECT_TRUE(seen(&memo, 6, rows[17]));
  EXPECT_FALSE(seen(&memo, 6, rows[18]));
}

}  // namespace
