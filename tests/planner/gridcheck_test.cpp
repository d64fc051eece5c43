#include "planner/core/gridcheck.h"
#include "planner/core/gridrows.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolk {
namespace {

using namespace GridCheck;

constexpr int kLiu = 5, kNeishui = 0, kHuishou = 14;

// Two valid coals and a sulfur limit: the input passes every check.
PlanTable TwoCoals() {
  PlanTable t;
  const char* names[] = {"A", "B"};
  const char* liu[] = {"0.5", "0.8"};
  const char* ash[] = {"10", "20"};
  const char* price[] = {"500", "600"};
  const char* stock[] = {"100", "200"};
  for (int i = 0; i < 2; ++i) {
    t.setCell(i, ColMingcheng, names[i]);
    t.setCell(i, ColLiu, liu[i]);
    t.setCell(i, ColHuifen, ash[i]);
    t.setCell(i, ColJiage, price[i]);
    t.setCell(i, ColKuCun, stock[i]);
  }
  t.setTargetMax(kLiu, "0.7");
  return t;
}

// The run's order: compact, names and prices, then the input chain.
QString RunChecks(PlanTable& t, bool chan) {
  GridRows::CompactRows(t);
  QString m = CheckNamesPrices(t);
  return m.isEmpty() ? CheckInput(t, chan) : m;
}

// The calculator's order: compact, rows, numbers, coal count.
QString CalculatorChecks(PlanTable& t, bool chan) {
  GridRows::CompactRows(t);
  QString m = CheckRows(t);
  if (m.isEmpty()) m = CheckNumbers(t);
  if (m.isEmpty()) m = CheckCoalCount(t, chan);
  return m;
}

struct CheckCase {
  const char* label;
  std::function<void(PlanTable&)> change;
  bool chan;
  bool calculator;
  const char* expected;
};

QString Missing(const char* name, int rowNo) {
  return QStringLiteral("你既然要算") + name + "的指标，但是你参与配煤的第" + QString::number(rowNo) +
         "种煤，没有填写" + name + "的值，这怎么计算？";
}

TEST(InputChecksTest, FirstMessageTable) {
  const QString m3 = Missing("硫", 3);
  const QString stockMissing = Missing("库存", 2);
  const QString shovel = Missing("以铲数来配比", 1);
  const std::string m3s = m3.toStdString(), sms = stockMissing.toStdString(), shs = shovel.toStdString();
  const CheckCase cases[] = {
      {"valid input passes", [](PlanTable&) {}, false, false, ""},
      {"no target at all", [](PlanTable& t) { t.setTargetMax(kLiu, ""); }, false, false,
       "请您至少填写一项您要达到的指标！"},
      {"row 2 named A with sulfur x", [](PlanTable& t) { t.setCell(1, ColMingcheng, "A"); t.setCell(1, ColLiu, "x"); },
       false, false, "第2种煤:A硫分值请填写成数字\r\n"},
      {"numbers come before targets",
       [](PlanTable& t) { t.setTargetMax(kLiu, ""); t.setCell(0, ColNeishui, "1,5"); }, false, false,
       "第1种煤:A内水值请填写成数字\r\n"},
      {"numeric recovery, price not a number",
       [](PlanTable& t) { t.setCell(0, ColHuishoulv, "80"); t.setCell(0, ColJiage, "5元"); }, false, false,
       "第1种煤:A价格请填写成数字\r\n"},
      {"a blank sulfur is content, not empty", [](PlanTable& t) { t.setCell(1, ColLiu, " "); }, false, false,
       "第2种煤:B硫分值请填写成数字\r\n"},
      {"names and prices come first",
       [](PlanTable& t) { t.setCell(1, ColJiage, ""); t.setCell(0, ColLiu, "x"); }, false, false,
       "第2行的价格没有填写，请你填写"},
      {"a row with only vdaf has no name",
       [](PlanTable& t) { t = PlanTable(); t.setCell(0, ColHuiFaFenVdaf, "30"); }, false, false,
       "第1行的煤名称没有填写，请你填写"},
      {"a blank name is a name", [](PlanTable& t) { t.setCell(1, ColMingcheng, " "); }, false, false, ""},
      {"rows are counted after compaction",
       [](PlanTable& t) {
         for (int c = 0; c < kGridCols; ++c) t.setCell(5, GridCol(c), t.cell(1, GridCol(c))), t.setCell(1, GridCol(c), "");
         t.setCell(5, ColLiu, "x");
       },
       false, false, "第2种煤:B硫分值请填写成数字\r\n"},
      {"lower limit before upper limit",
       [](PlanTable& t) { t.setTargetMin(kNeishui, "a"); t.setTargetMax(kNeishui, "b"); }, false, false,
       "请将内水的指标下限填写成数字！"},
      {"recovery upper limit text as written", [](PlanTable& t) { t.setTargetMax(kHuishou, "x"); }, false, false,
       "请将回收率指标上限限填写成数字！"},
      {"tons not a number", [](PlanTable& t) { t.setTons("abc"); }, false, false, "请将配多少吨煤填写成数字！"},
      {"one coal", [](PlanTable& t) { t.setCell(1, ColMingcheng, ""); t.setCell(1, ColJiage, ""); for (int c = 0; c < kGridCols; ++c) t.setCell(1, GridCol(c), ""); },
       false, false, "您至少要输入2种煤！"},
      {"one coal and no target: targets first",
       [](PlanTable& t) { for (int c = 0; c < kGridCols; ++c) t.setCell(1, GridCol(c), ""); t.setTargetMax(kLiu, ""); },
       false, false, "请您至少填写一项您要达到的指标！"},
      {"max sulfur, row 3 without sulfur",
       [](PlanTable& t) { t.setCell(2, ColMingcheng, "C"); t.setCell(2, ColJiage, "1"); }, false, false, m3s.c_str()},
      {"tons 500 over stock 300", [](PlanTable& t) { t.setTons("500"); }, false, false,
       "您想配500吨煤，但是你所输入的几种煤库存加起来只有300吨，怎么可能配出500吨的煤"},
      {"tons 300 equal to stock passes", [](PlanTable& t) { t.setTons("300"); }, false, false, ""},
      {"tons 1e3 in general form", [](PlanTable& t) { t.setTons(" 1e3"); t.setCell(1, ColKuCun, "200.5"); }, false,
       false, "您想配1000吨煤，但是你所输入的几种煤库存加起来只有300.5吨，怎么可能配出1000吨的煤"},
      {"missing stock comes before the sum", [](PlanTable& t) { t.setTons("50"); t.setCell(1, ColKuCun, ""); }, false,
       false, sms.c_str()},
      {"shovel mode needs weights per shovel", [](PlanTable& t) { t.setCell(1, ColMeiChan, "3"); }, true, false,
       shs.c_str()},
      {"weights per shovel only in shovel mode", [](PlanTable& t) { t.setCell(1, ColMeiChan, "3"); }, false, false, ""},
      {"ratio total not a number", [](PlanTable& t) { t.setRatioTotal("ten"); }, false, false, "比例数请填写成数字"},
      {"ratio total 1000", [](PlanTable& t) { t.setRatioTotal("1000"); }, false, false, ""},
      {"ratio total 1000.5 rounds to 1000", [](PlanTable& t) { t.setRatioTotal("1000.5"); }, false, false, ""},
      {"ratio total 1000.6", [](PlanTable& t) { t.setRatioTotal("1000.6"); }, false, false, "最大比例数不能超过1000"},
      {"ratio total 1001.5 rounds to 1002", [](PlanTable& t) { t.setRatioTotal("1001.5"); }, false, false,
       "最大比例数不能超过1000"},
      {"ratio total far above", [](PlanTable& t) { t.setRatioTotal("1e300"); }, false, false, "最大比例数不能超过1000"},
      // The calculator's chain.
      {"calculator: one named row",
       [](PlanTable& t) { for (int c = 0; c < kGridCols; ++c) t.setCell(1, GridCol(c), ""); t.setTargetMax(kLiu, ""); },
       false, true, "您至少要输入2种煤！"},
      {"calculator: ratio missing", [](PlanTable& t) { t.setCell(0, ColKuCun, ""); }, false, true,
       "第1行的配比没有填写，请你填写"},
      {"calculator: name before ratio", [](PlanTable& t) { t.setCell(0, ColMingcheng, ""); t.setCell(0, ColKuCun, ""); },
       false, true, "第1行的煤名称没有填写，请你填写"},
      {"calculator: ratio not a number", [](PlanTable& t) { t.setCell(0, ColKuCun, "x"); }, false, true,
       "第1种煤:A库存请填写成数字\r\n"},
      {"calculator: shovel mode", [](PlanTable& t) { t.setCell(1, ColMeiChan, "3"); }, true, true, shs.c_str()},
      {"calculator: valid", [](PlanTable&) {}, false, true, ""},
  };
  for (const CheckCase& c : cases) {
    PlanTable t = TwoCoals();
    c.change(t);
    const QString got = c.calculator ? CalculatorChecks(t, c.chan) : RunChecks(t, c.chan);
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.label;
  }
}

TEST(InputChecksTest, ChecksLeaveTheInputAlone) {
  PlanTable t = TwoCoals();
  t.setCell(1, ColLiu, "x");
  const PlanTable before = t;
  CheckInput(t, true);
  CheckNamesPrices(t);
  for (int i = 0; i < kGridRows; ++i)
    for (int c = 0; c < kGridCols; ++c) EXPECT_EQ(t.cell(i, GridCol(c)), before.cell(i, GridCol(c)));
}

TEST(RowHelpersTest, EmptyRowsAndLastRow) {
  PlanTable t;
  EXPECT_EQ(LastRowIndex(t), 0);
  EXPECT_TRUE(IsRowEmpty(t, 0));
  t.setMustUse(0, true);
  EXPECT_TRUE(IsRowEmpty(t, 0));  // the must-use box does not count
  t.setCell(0, ColJiage, " ");
  EXPECT_FALSE(IsRowEmpty(t, 0));
  t.setCell(0, ColMingcheng, "A");
  EXPECT_EQ(LastRowIndex(t), 0);
  t.setCell(1, ColMingcheng, "B");
  t.setCell(3, ColMingcheng, "D");  // after the gap: not part of the blend
  EXPECT_EQ(LastRowIndex(t), 1);
  for (int i = 0; i < kGridRows; ++i) t.setCell(i, ColMingcheng, "X");
  EXPECT_EQ(LastRowIndex(t), 9);
  EXPECT_TRUE(IsNumOrEmpty(""));
  EXPECT_TRUE(IsNumOrEmpty(" -1.5e2 "));
  EXPECT_FALSE(IsNumOrEmpty(" "));
  EXPECT_FALSE(IsNumOrEmpty("1 000"));
}

}  // namespace
}  // namespace tolk
