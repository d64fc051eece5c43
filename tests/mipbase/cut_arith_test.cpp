// The cut code's gcds, heap sort and sort orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mipbase/cut_arith.h"

namespace {

TEST(CutArith, RealGcd) {
  struct Case {
    double a, b, t, want;
  };
  // A result of 0 means that no common divisor was found within the tolerance, as for 1e9 and 3,
  // and a zero argument gives 0 too. Signs don't matter: -4 and 6 give 2.
  const Case cases[] = {
      {0.5, 1.5, 1e-9, 0.5}, {0.3, 0.45, 1e-9, 0.15}, {2, 0, 1e-9, 0},  {1e9, 3, 1e-9, 0},
      {1, 1, 1e-9, 1},       {1.0 / 3.0, 1, 1e-9, 0}, {-4, 6, 1e-9, 2}, {0.29, 0.58, 1e-9, 0.29},
      // A relative tolerance of several units must not move whole values.
      {3e7, 4.5e7, 1e-7, 1.5e7}, {6e7, 9e7, 1e-7, 3e7},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(cut_real_gcd(c.a, c.b, c.t), c.want, 1e-12) << c.a << " " << c.b;
}

TEST(CutArith, IntGcd) {
  EXPECT_EQ(cut_int_gcd(0, 0), 0);
  // Unlike in the real version, a zero argument yields the other's magnitude.
  EXPECT_EQ(cut_int_gcd(0, -7), 7);
  EXPECT_EQ(cut_int_gcd(-12, 18), 6);
}

TEST(CutArith, HeapSortOrdersByValue) {
  const double value[] = {5, 1, 4, 1, 9, 2, 6, 5, 3};
  uint32_t seed = 7;
  for (int32_t n : {0, 1, 2, 5, 9}) {
    std::vector<int32_t> list(n);
    for (int32_t i = 0; i < n; ++i) list[i] = i;
    for (int32_t i = n - 1; i > 0; --i) {
      seed = seed * 214013u + 2531011u;
      std::swap(list[i], list[((seed >> 16) & 0x7fff) % (i + 1)]);
    }
    EXPECT_EQ(cut_heap_sort_by_value(n, list.data(), value), n);
    // Ties may come in either order, since 1 and 5 each occur twice in value.
    for (int32_t i = 1; i < n; ++i) EXPECT_LE(value[list[i - 1]], value[list[i]]);
    std::vector<int32_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the indices must give 0 to n - 1 back, so none was lost or doubled.
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);
  }
}

TEST(CutArith, SortOrdersAreTotal) {
  std::vector<CutCodeValue> codes = {{3, 1.0}, {-2, 5.0}, {1, 1.0}, {-5, 0.5}};
  // Negative codes come first, each group by rising value: -5 (0.5) before -2 (5.0). Codes 1 and 3
  // share 1.0, and the smaller goes first.
  std::sort(codes.begin(), codes.end(), cut_cmp_flagged_first_ascending);
  EXPECT_EQ(codes[0].code, -5);
  EXPECT_EQ(codes[1].code, -2);
  EXPECT_EQ(codes[2].code, 1);
  EXPECT_EQ(codes[3].code, 3);
  std::vector<CutItemRatio> items = {{0, 1.0, 2.0}, {1, 1.0, 5.0}, {2, 0.5, 1.0}};
  std::sort(items.begin(), items.end(), cut_cmp_ratio_ascending);
  EXPECT_EQ(items[0].item, 2);
  EXPECT_EQ(items[1].item, 1);  // equal ratio: heavier first
  std::vector<int32_t> cols = {4, -1, 2, -4};  // -1 is column 0, -4 column 3
  std::sort(cols.begin(), cols.end(), cut_cmp_code_ascending);
  EXPECT_EQ(cols, (std::vector<int32_t>{-1, 2, -4, 4}));
  std::vector<CutRowScore> rows = {{3, 2}, {1, 2}, {2, 7}};
  // Rows 3 and 1 share the score 2, so the lower row number decides.
  std::sort(rows.begin(), rows.end(), cut_cmp_row_score_descending);
  EXPECT_EQ(rows[0].row, 2);
  EXPECT_EQ(rows[1].row, 1);
}

}  // namespace
