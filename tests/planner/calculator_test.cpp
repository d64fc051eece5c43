#include "planner/app/frmmain.h"
#include "planner/app/frmtest.h"
#include "planner/app/prompter.h"
#include "planner/core/gpublic.h"

#include "plandb.h"
#include "testprompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace tolk {
namespace {

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPublic::SetChanMode(false);
    SetPrompter(&prompter);
  }
  void TearDown() override {
    win.reset();
    SetPrompter(nullptr);
    gPublic::SetChanMode(false);
  }
  FrmTest& open() {
    win = std::make_unique<FrmTest>();
    return *win;
  }
  // A coal in row r: name, ratio, weight per shovel, ash, price.
  void coal(int r, const QString& name, const QString& ratio, const QString& perShovel, const QString& ash,
            const QString& price = "100") {
    win->setCell(r, ColMingcheng, name);
    win->setCell(r, ColKuCun, ratio);
    win->setCell(r, ColMeiChan, perShovel);
    win->setCell(r, ColHuifen, ash);
    win->setCell(r, ColJiage, price);
  }
  QString notice() { return win->findChild<QLabel*>("lbNotice")->text(); }

  TestPrompter prompter;
  std::unique_ptr<FrmTest> win;
};

TEST_F(CalculatorTest, ResultLineHasEveryLabelInOrderWithEmptyValuesLeftOut) {
  open();
  coal(0, "A", "1", "", "10", "100");
  coal(1, "B", "1", "", "20", "201");
  win->Command1_Click();
  EXPECT_TRUE(prompter.lines.isEmpty()) << prompter.lines.join("\n").toStdString();
  EXPECT_EQ(win->Result(),
            "内水：全水：低位：高位：硫分：灰分：15.00挥发分：挥发分vdaf：分析基：粘结G：胶质层Y：固定碳："
            "可模性：灰熔点：单价：150.50");
  // A value that one coal lacks is left out; zero shows as "0".
  coal(0, "A", "1", "", "10", "100");
  win->setCell(0, ColLiu, "0");
  win->setCell(1, ColLiu, "0");
  win->setCell(0, ColHuishoulv, "80");
  win->setCell(1, ColHuishoulv, "90");
  win->setCell(0, ColNeishui, "1");
  win->Command1_Click();
  EXPECT_EQ(win->Result(),
            "内水：全水：低位：高位：硫分：0灰分：15.00挥发分：挥发分vdaf：分析基：粘结G：胶质层Y：固定碳："
            "可模性：灰熔点：单价：150.50");
}

TEST_F(CalculatorTest, RatiosRoundHalvesToEvenAndCountShovelsInShovelMode) {
  struct Case {
    bool chan;
    const char *r0, *r1, *perShovel0, *perShovel1;
    std::vector<int16_t> ratios;
    const char* ash;  // blend of ash 10 and 20
  } cases[] = {
      {false, "1", "1", "", "", {1, 1}, "15.00"},
      {false, "2.5", "3.5", "", "", {2, 4}, "16.67"},
      {false, "0.4", "1", "", "", {0, 1}, "20.00"},
      {false, "-0.5", "1.5", "", "", {0, 2}, "20.00"},
      // 2 shovels of 3 t and 1 shovel of 6 t weigh the same.
      {true, "2", "1", "3", "6", {2, 1}, "15.00"},
      {true, "32767", "1", "1", "1", {32767, 1}, "10.00"},
  };
  for (const Case& c : cases) {
    gPublic::SetChanMode(c.chan);
    open();
    coal(0, "A", c.r0, c.perShovel0, "10");
    coal(1, "B", c.r1, c.perShovel1, "20");
    win->Command1_Click();
    EXPECT_TRUE(prompter.lines.isEmpty()) << c.r0 << " " << prompter.lines.join("\n").toStdString();
    prompter.lines.clear();
    EXPECT_EQ(win->RatioArray().value_or(std::vector<int16_t>{}), c.ratios) << c.r0 << " " << c.r1;
    EXPECT_TRUE(win->Result().contains("灰分：" + QString(c.ash) + "挥发分")) << win->Result().toStdString();
  }
}

TEST_F(CalculatorTest, RefusedInputKeepsThePreviousResult) {
  struct Case {
    bool chan;
    const char *r0, *r1, *perShovel1;
    const char* message;
  } cases[] = {
      {false, "1", nullptr, "", "您至少要输入2种煤！"},
      {false, "", "1", "", "第1行的配比没有填写，请你填写"},
      {false, "x", "1", "", "第1种煤:A库存请填写成数字\r\n"},
      {false, "1", "32767.5", "", "第2行的配比必须是0到32767之间的整数"},
      {false, "1", "40000", "", "第2行的配比必须是0到32767之间的整数"},
      // A negative share: ash 10 and 20 at -1 : 2 would read 30.
      {false, "-1", "2", "", "第1行的配比不能为负数"},
      {true, "-1", "2", "1", "第1行的配比不能为负数"},
      {false, "-40000", "1", "", "第1行的配比不能为负数"},
      {false, "1", "-1", "", "第2行的配比不能为负数"},
      {true, "32767", "-32768", "1", "第2行的配比不能为负数"},
      {false, "0", "0.4", "", "配比合计为0，无法计算混合后的指标，请重新填写配比"},
      {true, "1", "1", "", "你既然要算以铲数来配比的指标，但是你参与配煤的第2种煤，没有填写以铲数来配比的值，这怎么计算？"},
      {true, "2", "1", "-2", "配比合计为0，无法计算混合后的指标，请重新填写配比"},
      {true, "1", "2", "1e308", "每铲重量太大，无法计算混合后的指标"},
  };
  for (const Case& c : cases) {
    gPublic::SetChanMode(c.chan);
    open();
    coal(0, "A", "1", "1", "10");
    coal(1, "B", "1", "1", "20");
    win->Command1_Click();
    const QString before = win->Result();
    ASSERT_TRUE(before.contains("灰分：15.00"));
    for (int r = 0; r < 2; ++r) win->findChildren<QPushButton*>("btnDel")[r]->click();
    coal(0, "A", c.r0, "1", "10");
    if (c.r1) coal(1, "B", c.r1, c.perShovel1, "20");
    win->Command1_Click();
    EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|" + QString(c.message)}) << c.r0 << " " << (c.r1 ? c.r1 : "");
    EXPECT_EQ(win->Result(), before);
    EXPECT_FALSE(win->Result().contains("nan") || win->Result().contains("inf"));
    prompter.lines.clear();
  }
}

TEST_F(CalculatorTest, ToolbarCalculatesAndClearsAndRowsMoveUpFirst) {
  open();
  coal(2, "A", "1", "", "10");
  coal(5, "B", "3", "", "20");
  win->setCell(7, ColLiu, " ");
  ToolbarControl* bar = win->findChild<ToolbarControl*>("tbrMenu");
  ASSERT_TRUE(bar->clickButton(4));
  // Rows move up in their order, the blank in row 7 counts as content.
  EXPECT_EQ(win->cell(0, ColMingcheng), "A");
  EXPECT_EQ(win->cell(1, ColMingcheng), "B");
  EXPECT_EQ(win->cell(2, ColLiu), " ");
  EXPECT_EQ(win->cell(5, ColMingcheng), "");
  EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|第3行的煤名称没有填写，请你填写"});
  win->setCell(2, ColLiu, "");
  prompter.lines.clear();
  ASSERT_TRUE(bar->clickButton(4));
  EXPECT_TRUE(win->Result().contains("灰分：17.50")) << win->Result().toStdString();
  EXPECT_EQ(win->MeiArray().size(), 2u);
  ASSERT_TRUE(bar->clickButton(3));
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridCols; ++c) EXPECT_EQ(win->cell(r, static_cast<GridCol>(c)), "");
}

TEST_F(CalculatorTest, ModeLabelIsReadWhenTheWindowOpens) {
  open();
  EXPECT_EQ(notice(), "方式：重量配比");
  gPublic::SetChanMode(true);
  EXPECT_EQ(notice(), "方式：重量配比");
  open();
  EXPECT_EQ(notice(), "方式：铲数配比");
  // The header of the stock column reads as the ratio here.
  EXPECT_EQ(win->findChild<QLabel*>("lbKucun")->text(), "配比");
  EXPECT_EQ(win->windowTitle(), "手动配比计算");
}

}  // namespace
}  // namespace tolk
