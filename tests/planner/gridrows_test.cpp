#include "planner/core/gridrows.h"

#include <gtest/gtest.h>

namespace tolk {
namespace {

using namespace GridRows;

Mei Coal(const char* name, const char* ash, double price, const char* perShovel = "") {
  Mei m;
  m.MingCheng = name;
  m.HuiFen = ash;
  m.MeiChan = perShovel;
  m.setJiaGe(price);
  return m;
}

TEST(CompactRowsTest, FilledRowsMoveUpWithTheirMustUseBox) {
  PlanTable t;
  for (int r : {0, 3, 7}) {
    t.setCell(r, ColMingcheng, QString("C%1").arg(r));
    t.setCell(r, ColJiage, QString::number(r + 100));
  }
  t.setMustUse(3, true);
  t.setCell(5, ColHuiFaFenVdaf, "");  // stays empty
  CompactRows(t);
  EXPECT_EQ(t.cell(0, ColMingcheng), "C0");
  EXPECT_EQ(t.cell(1, ColMingcheng), "C3");
  EXPECT_EQ(t.cell(1, ColJiage), "103");
  EXPECT_EQ(t.cell(2, ColMingcheng), "C7");
  EXPECT_FALSE(t.mustUse(0));
  EXPECT_TRUE(t.mustUse(1));
  EXPECT_FALSE(t.mustUse(2));
  for (int r = 3; r < kGridRows; ++r) {
    EXPECT_FALSE(t.mustUse(r)) << r;
    for (int c = 0; c < kGridCols; ++c) EXPECT_EQ(t.cell(r, GridCol(c)), "") << r;
  }
}

TEST(BlendQualityTest, WeightedMeanAndPrice) {
  const std::vector<Mei> coals = {Coal("A", "10", 500), Coal("B", "20", 600)};
  const Mei blend = BlendQuality(coals, {3, 7, 12345 /* the cost, not used */}, false);
  EXPECT_EQ(blend.HuiFen, "17.00");
  EXPECT_EQ(blend.JiaGe(), 570.0);
  EXPECT_EQ(blend.Liu, "");  // no coal has it
  EXPECT_EQ(blend.MingCheng, "");
  EXPECT_EQ(blend.Kucun, "");
}

TEST(BlendQualityTest, ShovelModeTurnsShovelsIntoWeight) {
  const std::vector<Mei> coals = {Coal("A", "10", 500, "1.5"), Coal("B", "20", 600, "3.5")};
  const Mei blend = BlendQuality(coals, {2, 2}, true);
  EXPECT_EQ(blend.HuiFen, "17.00");
  EXPECT_EQ(blend.JiaGe(), 570.0);
}

TEST(BlendQualityTest, ZeroMeanIsZeroText) {
  const std::vector<Mei> coals = {Coal("A", "0", 500), Coal("B", "0.00", 600)};
  EXPECT_EQ(BlendQuality(coals, {1, 1}, false).HuiFen, "0");
}

TEST(BlendQualityTest, QualityMissingInSomeCoalsIsEmpty) {
  // Each position of the gap: the blend has no value for that quality.
  for (int gap = 0; gap < 3; ++gap) {
    std::vector<Mei> coals = {Coal("A", "10", 500), Coal("B", "20", 600), Coal("C", "30", 700)};
    coals[gap].HuiFen = "";
    const Mei blend = BlendQuality(coals, {1, 1, 1}, false);
    EXPECT_EQ(blend.HuiFen, "") << gap;
    EXPECT_EQ(blend.JiaGe(), 600.0) << gap;
  }
}

TEST(BlendQualityTest, ZeroTotalWeightHasNoBlend) {
  const std::vector<Mei> coals = {Coal("A", "10", 500), Coal("B", "20", 600)};
  const Mei blend = BlendQuality(coals, {0, 0}, false);
  EXPECT_EQ(blend.HuiFen, "");
  EXPECT_EQ(blend.JiaGe(), 0.0);
  // Shovel mode with weights per shovel of 0.
  const std::vector<Mei> noWeight = {Coal("A", "10", 500, "0"), Coal("B", "20", 600, "0")};
  EXPECT_EQ(BlendQuality(noWeight, {3, 7}, true).JiaGe(), 0.0);
}

TEST(BlendQualityTest, PriceRoundedToTwoDecimals) {
  const std::vector<Mei> coals = {Coal("A", "1", 100), Coal("B", "1", 200), Coal("C", "1", 200)};
  EXPECT_EQ(BlendQuality(coals, {1, 1, 1}, false).JiaGe(), 166.67);
}

TEST(SetTxtValueTest, FillsTheGapsFromTheTop) {
  PlanTable t;
  t.setCell(0, ColMingcheng, "X");
  t.setCell(2, ColMingcheng, "Y");
  t.setMustUse(1, true);
  Mei a = Coal("A", "12.5", 12.345);
  a.Kucun = "3000";
  a.Liu = "abc";
  a.Y = "0";
  SetTxtValue(t, {a, Coal("B", "", 0)});
  EXPECT_EQ(t.cell(1, ColMingcheng), "A");
  EXPECT_EQ(t.cell(1, ColHuifen), "12.50");
  EXPECT_EQ(t.cell(1, ColKuCun), "3000.00");
  EXPECT_EQ(t.cell(1, ColLiu), "");
  EXPECT_EQ(t.cell(1, ColJiaozhi), "0");
  EXPECT_EQ(t.cell(1, ColJiage), "12.35");
  EXPECT_TRUE(t.mustUse(1));  // left as it was
  EXPECT_EQ(t.cell(2, ColMingcheng), "Y");
  EXPECT_EQ(t.cell(3, ColMingcheng), "B");
  EXPECT_EQ(t.cell(3, ColJiage), "0");
}

TEST(SetTxtValueTest, CoalsBeyondTheGridAreDropped) {
  PlanTable t;
  std::vector<Mei> coals;
  for (int i = 0; i < 12; ++i) coals.push_back(Coal(qPrintable(QString("K%1").arg(i)), "1", 1));
  SetTxtValue(t, coals);
  EXPECT_EQ(t.cell(9, ColMingcheng), "K9");
}

TEST(ReadRowsTest, RowsAsTyped) {
  PlanTable t;
  t.setCell(0, ColMingcheng, "A");
  t.setCell(0, ColHuifen, " 10.0");
  t.setCell(0, ColJiage, "12.345");
  t.setCell(1, ColMingcheng, "B");
  t.setCell(1, ColHuishoulv, "80");
  t.setCell(1, ColJiage, "x");
  t.setCell(3, ColMingcheng, "after the gap");
  const std::vector<Mei> coals = ReadRows(t);
  ASSERT_EQ(coals.size(), 2u);
  EXPECT_EQ(coals[0].HuiFen, " 10.0");
  EXPECT_EQ(coals[0].JiaGe(), 12.35);
  EXPECT_EQ(coals[0].LeiXing(), 0);
  EXPECT_EQ(coals[1].Huishou, "80");
  EXPECT_EQ(coals[1].LeiXing(), 1);
  EXPECT_EQ(coals[1].JiaGe(), 0.0);
}

}  // namespace
}  // namespace tolk
