/*
 * Ticks coals in the picker window and checks where they land, in the main window or in the
 * calculator, and in which format. Each test starts from three coals in a fresh database, opens
 * the picker under the name of the window that asked for it, ticks rows and calls TransferChecked.
 * The picker rereads the ticked coals from the database at that point, fills the free grid rows
 * and closes, unless too many are ticked. The last test looks at how the filled boxes display
 * their text.
 */
#include "planner/app/frmmain.h"
#include "planner/app/frmselect.h"
#include "planner/app/frmtest.h"
#include "planner/app/prompter.h"

#include "plandb.h"
#include "testprompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace tolk {
namespace {

class SelectTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    // Coal 1 without a price, coal 2 with moisture 0, coal 3 with values.
    sql("insert into meitan (Name, NeiShui, HuiFen, kucun) values ('甲', '', '10', '3000')");
    sql("insert into meitan (Name, NeiShui, HuiFen, JiaGe) values ('乙', '0', '12.345', 1580)");
    sql("insert into meitan (Name, NeiShui, HuiFen, meichan, JiaGe) values ('丙', '1.2', 'x', '2.5', 99.999)");
    SetPrompter(&prompter);
  }
  // The windows are destroyed while the prompter and the database connection are still in place.
  void TearDown() override {
    picker.reset();
    calc.reset();
    main.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  void addCoals(int n) {
    for (int i = 0; i < n; ++i) sql(("insert into meitan (Name, JiaGe) values ('C" + std::to_string(i) + "', 1)").c_str());
  }
  // The name given here decides which window receives the coals. A picker from an earlier call is
  // destroyed when it is replaced.
  FrmSelect& open(const char* openner) {
    picker = std::make_unique<FrmSelect>(openner);
    picker->show();
    return *picker;
  }
  QTreeWidget* list() { return picker->lsvTop(); }
  // Calls the item handler directly, without a mouse event, so the view's own handling of the
  // check box plays no part.
  void click(int row) { picker->lsvTop_ItemClick(list()->topLevelItem(row)); }
  // One character per row from the top, so "010" means that the second of three coals is ticked.
  QString ticks() {
    QString out;
    for (int i = 0; i < list()->topLevelItemCount(); ++i)
      out += list()->topLevelItem(i)->checkState(0) == Qt::Checked ? '1' : '0';
    return out;
  }
  // Joins name, NeiShui, HuiFen, KuCun, MeiChan and JiaGe with bars; an empty cell leaves two bars
  // side by side.
  QString row(const CoalGrid& g, int r) {
    return g.cell(r, ColMingcheng) + "|" + g.cell(r, ColNeishui) + "|" + g.cell(r, ColHuifen) + "|" +
           g.cell(r, ColKuCun) + "|" + g.cell(r, ColMeiChan) + "|" + g.cell(r, ColJiage);
  }

  TestPrompter prompter;
  std::unique_ptr<FrmMain> main;
  std::unique_ptr<FrmTest> calc;
  std::unique_ptr<FrmSelect> picker;
};

TEST_F(SelectTest, TickedCoalsFillTheFirstEmptyRowsOfTheMainWindow) {
  main = std::make_unique<FrmMain>();
  main->setCell(0, ColMingcheng, "X");
  // A row counts as taken even if it holds nothing but a ColLiu value, so with rows 0 and 2 in use
  // the coals go to 1, 3 and 4.
  main->setCell(2, ColLiu, "0.5");
  open("frmMain");
  EXPECT_EQ(ticks(), "000");
  // Ticked out of order on purpose: the transfer follows the list, not the order of the clicks.
  for (int r : {2, 0, 1}) click(r);
  picker->TransferChecked();
  EXPECT_TRUE(prompter.lines.isEmpty());
  EXPECT_EQ(row(*main, 0), "X|||||");
  // Numbers get two decimals, an empty text stays empty, and a price that is NULL in the table
  // becomes a plain 0.
  EXPECT_EQ(row(*main, 1), "甲||10.00|3000.00||0");
  EXPECT_EQ(main->cell(2, ColLiu), "0.5");
  // A NeiShui of 0 stays "0" without decimals, while 12.345 is rounded to 12.35.
  EXPECT_EQ(row(*main, 3), "乙|0|12.35|||1580.00");
  // The text x in HuiFen is not a number and gives an empty cell; 99.999 rounds up to 100.00.
  EXPECT_EQ(row(*main, 4), "丙|1.20|||2.50|100.00");
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->Openner(), "");
}

TEST_F(SelectTest, MoreThanTenTickedTransfersNothingAndStaysOpen) {
  // Eight more coals make eleven, one above the limit of ten.
  addCoals(8);
  main = std::make_unique<FrmMain>();
  open("frmMain");
  picker->findChild<QPushButton*>("btnCheckAll")->click();
  EXPECT_EQ(ticks(), "11111111111");
  picker->findChild<QPushButton*>("Command1")->click();
  EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|最多只能选择10种煤"});
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(ticks(), "11111111111");
  for (int r = 0; r < kGridRows; ++r) EXPECT_EQ(main->cell(r, ColMingcheng), "") << r;
  // Unticks the first coal, which leaves exactly ten: the second coal goes to row 0, the third to
  // row 1, and C0 to C7 to rows 2 to 9.
  click(0);
  picker->TransferChecked();
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(main->cell(0, ColMingcheng), "乙");
  EXPECT_EQ(main->cell(9, ColMingcheng), "C7");
}

TEST_F(SelectTest, CheckAllInvertsAndAClickOnTheBoxInvertsOnce) {
  addCoals(2);
  open("frmMain");
  click(1);
  click(3);
  picker->findChild<QPushButton*>("btnCheckAll")->click();
  EXPECT_EQ(ticks(), "10101");
  picker->findChild<QPushButton*>("btnCheckAll")->click();
  EXPECT_EQ(ticks(), "01010");
  // A mouse click on the check box of row 0 and one on the name of row 2.
  QStyleOptionViewItem opt;
  opt.initFrom(list());
  opt.rect = list()->visualItemRect(list()->topLevelItem(0));
  opt.features = QStyleOptionViewItem::HasCheckIndicator;
  // The place of the check box depends on the style, so the style is asked for it.
  const QPoint box = list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list()).center();
  const QPoint name = list()->visualRect(list()->model()->index(2, 1)).center();
  for (QPoint at : {box, name}) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, at, list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      // Item views receive mouse input on their viewport, so the events go there and are handled
      // before sendEvent returns.
      QApplication::sendEvent(list()->viewport(), &e);
    }
  }
  // Before the clicks the ticks were 01010. A click on the box makes the view toggle it and also
  // reports an item click; if both inverted the tick, row 0 would be back at 0.
  EXPECT_EQ(ticks(), "11110");
}

TEST_F(SelectTest, ACoalDeletedSinceLoadingLeavesNoEmptyRecord) {
  main = std::make_unique<FrmMain>();
  open("frmMain");
  for (int r : {0, 1, 2}) click(r);
  // The picker still lists this coal as ticked. A coal that has gone is not treated as an error:
  // ok stays true, two records come back, and the later coal moves up to row 1.
  sql("delete from meitan where Name='乙'");
  bool ok = false;
  EXPECT_EQ(picker->CheckedCoals(&ok).size(), 2u);
  EXPECT_TRUE(ok);
  picker->TransferChecked();
  EXPECT_EQ(main->cell(0, ColMingcheng), "甲");
  EXPECT_EQ(main->cell(1, ColMingcheng), "丙");
  EXPECT_EQ(row(*main, 2), "|||||");  // no nameless coal with price 0
}

TEST_F(SelectTest, FromTheCalculatorTheCoalsGoThereWithTheStockInTheRatioColumn) {
  main = std::make_unique<FrmMain>();
  calc = std::make_unique<FrmTest>();
  calc->show();
  calc->setCell(0, ColMingcheng, "X");
  bool sawPicker = false;
  // Clicking the toolbar button blocks until the modal picker closes, so the steps are queued
  // beforehand and run inside the picker's event loop. A failed ASSERT leaves just the lambda,
  // which is why sawPicker is checked outside.
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<FrmSelect*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    sawPicker = true;
    EXPECT_EQ(modal->Openner(), "frmTest");
    modal->lsvTop_ItemClick(modal->lsvTop()->topLevelItem(0));
    modal->TransferChecked();
  });
  ASSERT_TRUE(calc->findChild<ToolbarControl*>("tbrMenu")->clickButton(2));  // waits for the picker
  EXPECT_TRUE(sawPicker);
  EXPECT_EQ(row(*calc, 1), "甲||10.00|3000.00||0");
  // The main window is open too, yet must stay empty, because the picker was opened by frmTest.
  EXPECT_EQ(main->cell(0, ColMingcheng), "");
}

// Boxes narrower than their values show them from the first character:
// after the picker fills the grid, after a calculation, and when the focus
// leaves a box that was typed into.
TEST_F(SelectTest, FilledBoxesShowTheirValuesFromTheFirstCharacter) {
  sql("insert into meitan (Name, ReLiang, HuiFen, kucun, JiaGe) values ('焦煤A', '6900', '10.5', '3000', 1650)");
  sql("insert into meitan (Name, ReLiang, HuiFen, kucun, JiaGe) values ('补充煤0', '5800', '12', '2000', 1200)");
  // The boxes of a grid column share one object name and differ in their Index property; the
  // result is null if no box has that row.
  auto box = [](QWidget* win, GridCol col, int row) {
    for (QLineEdit* e : win->findChildren<QLineEdit*>(kGridControlNames[col]))
      if (e->property("Index").toInt() == row) return e;
    return static_cast<QLineEdit*>(nullptr);
  };
  // Returns the offending boxes by name and index rather than a yes or no, so that a failure shows
  // which ones they are. Empty boxes are skipped, as their cursor cannot be anywhere but 0.
  auto notAtStart = [](QWidget* win) {
    QStringList out;
    for (QLineEdit* e : win->findChildren<QLineEdit*>())
      if (!e->text().isEmpty() && e->cursorPosition() != 0) out << e->objectName() + "(" + e->property("Index").toString() + ")";
    return out;
  };
  main = std::make_unique<FrmMain>();
  main->show();
  // From the main window the picker is not modal: the call returns with it open, and it is then
  // found among the top-level windows.
  ASSERT_TRUE(main->findChild<ToolbarControl*>("tbrMenu")->clickButton(2));
  FrmSelect* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<FrmSelect*>(w); s && s->isVisible()) shown = s;
  ASSERT_NE(shown, nullptr);
  // The names of the three coals from SetUp lack this character, so just the two coals added above
  // are ticked.
  for (int i = 0; i < shown->lsvTop()->topLevelItemCount(); ++i)
    if (shown->lsvTop()->topLevelItem(i)->text(1).contains("煤")) shown->lsvTop_ItemClick(shown->lsvTop()->topLevelItem(i));
  shown->TransferChecked();
  EXPECT_EQ(box(main.get(), ColMingcheng, 0)->text(), "焦煤A");
  EXPECT_EQ(box(main.get(), ColJiage, 0)->text(), "1650.00");
  EXPECT_EQ(box(main.get(), ColReliang, 0)->text(), "6900.00");
  EXPECT_EQ(box(main.get(), ColMingcheng, 1)->text(), "补充煤0");
  EXPECT_EQ(notAtStart(main.get()), QStringList());
  // A box typed into shows its start again once the focus moves on.
  QApplication::setActiveWindow(main.get());
  QLineEdit* price = box(main.get(), ColJiage, 1);
  price->setFocus();
  price->setText("1200.00");
  // Without the focus, the step below would not trigger a focus loss and the check would prove
  // nothing. setText leaves the cursor behind the last of the 7 characters.
  ASSERT_EQ(QApplication::focusWidget(), price);
  ASSERT_EQ(price->cursorPosition(), 7);
  box(main.get(), ColJiage, 2)->setFocus();
  EXPECT_EQ(price->cursorPosition(), 0);

  calc = std::make_unique<FrmTest>();
  calc->setCell(0, ColMingcheng, "焦煤A");
  calc->setCell(0, ColKuCun, "1");
  calc->setCell(0, ColJiage, "1650");
  calc->setCell(1, ColMingcheng, "补充煤0");
  calc->setCell(1, ColKuCun, "1");
  calc->setCell(1, ColJiage, "1200");
  calc->Command1_Click();
  QLineEdit* result = calc->findChild<QLineEdit*>("txtResult");
  EXPECT_TRUE(result->text().startsWith("内水："));
  EXPECT_EQ(result->cursorPosition(), 0);
  EXPECT_EQ(notAtStart(calc.get()), QStringList());
}

}  // namespace
}  // namespace tolk
