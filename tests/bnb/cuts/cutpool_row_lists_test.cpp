// The row lists of the cut pool, by row class.
#include <gtest/gtest.h>

#include <cstdint>

#include "bnb/cuts/cutpool_row_lists.h"
#include "mipbase/bblpdata.h"

namespace {

// Row 2, of class 3, must land in no list; the other six rows split two by two, each list in
// ascending row order.
TEST(RowClassLists, ListsRowsByClass) {
  uint8_t classes[] = {6, 20, 3, 20, 7, 21, 6};
  const double rhs[] = {1, 0, 4, 2, 0, 3, 5};
  BbLpData lp{};
  lp.nrows = 7;
  lp.row_type = classes;
  RowClassLists lists{};
  ASSERT_EQ(cutpool_build_row_class_lists(&lists, &lp, rhs), 0);
  // Fatal checks on the counts, so that the element reads below cannot index past a list that came
  // out short.
  ASSERT_EQ(lists.plant_count, 2);
  ASSERT_EQ(lists.disagg_count, 2);
  ASSERT_EQ(lists.mixed_count, 2);
  EXPECT_EQ(lists.plant_rows[0].row, 0);
  EXPECT_EQ(lists.plant_rows[1].row, 6);
  EXPECT_EQ(lists.disagg_rows[0].row, 1);  // class 20 with a zero right-hand side
  // Row 4 comes in through class 7, here also with a zero right-hand side.
  EXPECT_EQ(lists.disagg_rows[1].row, 4);
  EXPECT_EQ(lists.disagg_rows[1].cuts, 0);
  EXPECT_EQ(lists.mixed_rows[0], 3);  // class 20 otherwise
  EXPECT_EQ(lists.mixed_rows[1], 5);
  // Released before the same struct is filled again below.
  cutpool_free_row_class_lists(&lists);
  uint8_t none[] = {3, 4};
  lp.nrows = 2;
  lp.row_type = none;
  ASSERT_EQ(cutpool_build_row_class_lists(&lists, &lp, rhs), 0);
  // With no row to list there is no block, so the test ends without a second free.
  EXPECT_EQ(lists.block, nullptr);
  EXPECT_EQ(lists.plant_count + lists.disagg_count + lists.mixed_count, 0);
}

}  // namespace
