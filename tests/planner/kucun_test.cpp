/*
 * Drives the coal inventory window and the coal entry dialog against a scratch database holding
 * six coals, and checks what they show, store and tell the user. The inventory is one shared
 * window, so the fixture reaches it through FrmKucun::Instance() and a test has to open it before
 * using names(), search() or tick(). Dialogs go to a prompter that is given its answers beforehand
 * and read back as lines of text. EntryTest builds on the same six rows, so a coal added there
 * gets id 7.
 */
#include "planner/app/frmkucun.h"
#include "planner/app/frmloading.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmupdate.h"
#include "planner/app/listviewfunction.h"
#include "planner/app/prompter.h"
#include "planner/core/filefunction.h"
#include "planner/core/mei.h"
#include "planner/core/xlsxsheet.h"

#include "plandb.h"
#include "testprompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace tolk {
namespace {

class KucunTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    QDir(dir.path()).mkdir("template");
    for (const char* name : {"list1.xlsx", "list1.html"})
      ASSERT_TRUE(QFile::copy(QString(TOLK_TEST_TEMPLATES) + "/" + name, dir.filePath(QString("template/") + name)));
    // The names carry the characters that matter in SQL: a quote, which is doubled here for the
    // literal, and the LIKE signs % and _. Ids follow this order, so O'Neil焦煤 is 2 and 50%焦煤 is 3.
    for (const char* name : {"焦煤A", "O'Neil焦煤", "50%焦煤", "500焦煤", "肥煤B", "5_0煤"})
      sql(("insert into meitan (Name, HuiFen, JiaGe, riqi) values ('" + QString(name).replace("'", "''").toStdString() +
           "', '10.5', 100, '2026-01-01 00:00:00')")
              .c_str());
    SetPrompter(&prompter);
  }
  void TearDown() override {
    // Deleting null does nothing, so this also serves tests that never opened the window. It goes
    // first, while the prompter and the database are still there.
    delete FrmKucun::Instance();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  FrmKucun& open() { return *FrmKucun::Open(); }
  QStringList names() {
    QStringList out;
    QTreeWidget* list = FrmKucun::Instance()->ListView1();
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(1);
    return out;
  }
  void search(const QString& text) {
    FrmKucun::Instance()->txtSearch()->setText(text);
    FrmKucun::Instance()->cmdSearch_Click();
  }
  // Checks the box in column 0 of each row bearing the name. A name that isn't listed is passed
  // over silently.
  void tick(const QString& name) {
    QTreeWidget* list = FrmKucun::Instance()->ListView1();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1) == name) list->topLevelItem(i)->setCheckState(0, Qt::Checked);
  }

  TestPrompter prompter;
};

TEST_F(KucunTest, CountIsTakenAtLoadAndSearchBindsTheTextAsTyped) {
  FrmKucun& w = open();
  EXPECT_EQ(w.labCONUT()->text(), "6 种");
  EXPECT_EQ(names().size(), 6);
  EXPECT_EQ(w.ListView1()->topLevelItem(0)->checkState(0), Qt::Unchecked);
  // The text matches anywhere in the name. 50%焦 means 50, then anything, then 焦, which fits 500焦煤
  // too; 5_0 needs exactly one character in between, so 50%焦煤 stays out. The text with or 1=1
  // would list all six coals if it were pasted into the SQL instead of bound.
  struct Case {
    const char* text;
    QStringList found;
  } cases[] = {
      {"'", {"O'Neil焦煤"}},
      {"O'Neil", {"O'Neil焦煤"}},
      {"50%焦", {"50%焦煤", "500焦煤"}},  // % keeps its meaning for LIKE
      {"5_0", {"500焦煤", "5_0煤"}},  // _ stands for any one character
      {" 焦煤", {}},  // not trimmed
      {"x') or 1=1 --", {}},
      {"没有", {}},
  };
  for (const Case& c : cases) {
    search(c.text);
    EXPECT_EQ(names(), c.found) << c.text;
  }
  EXPECT_TRUE(prompter.lines.isEmpty());
  // Removes a row behind the window's back. A blank search that reloaded would show the five coals
  // left; instead the empty result of the last search and the old count remain.
  sql("delete from meitan where Name='焦煤A'");
  search("   ");
  EXPECT_EQ(prompter.lines, QStringList{"提示|" + QString::number(int(MsgIcon::Exclamation)) + "|请输入要查找的煤名称！"});
  EXPECT_EQ(names(), QStringList{});  // the list stays as it was
  EXPECT_EQ(w.labCONUT()->text(), "6 种");
}

TEST_F(KucunTest, DeletesTheCheckedRowsAndRefillsInTheSearch) {
  open();
  search("焦煤");
  ASSERT_EQ(names(), QStringList({"焦煤A", "O'Neil焦煤", "50%焦煤", "500焦煤"}));
  // Cancel deletes nothing, even with rows checked.
  tick("焦煤A");
  FrmKucun::Instance()->Toolbar1_ButtonClick(4);
  EXPECT_EQ(count("meitan"), 6);
  // Nothing checked: the question, then the note.
  FrmKucun::Instance()->addLIST();
  // Refilling the list just above dropped the tick on 焦煤A, so OK now meets a list with no row
  // checked.
  prompter.answers = {MsgAnswer::Ok};
  FrmKucun::Instance()->Toolbar1_ButtonClick(4);
  EXPECT_EQ(prompter.lines, QStringList({"?Tolkan软件|确认要删除吗？", "?Tolkan软件|确认要删除吗？",
                                         "Tolkan软件|0|请选择您要删除的项"}));
  EXPECT_EQ(count("meitan"), 6);
  for (const char* n : {"焦煤A", "50%焦煤", "500焦煤"}) tick(n);
  prompter.answers = {MsgAnswer::Ok};
  FrmKucun::Instance()->Toolbar1_ButtonClick(4);
  EXPECT_EQ(rows("select Name from meitan order by id"), QStringList({"O'Neil焦煤", "肥煤B", "5_0煤"}));
  // The refill keeps the filter: of the three coals left, only this one contains 焦煤. The label
  // isn't counted again after a deletion.
  EXPECT_EQ(names(), QStringList{"O'Neil焦煤"});
  EXPECT_EQ(FrmKucun::Instance()->labCONUT()->text(), "6 种");
}

TEST_F(KucunTest, ExportsTheShownListAndSortsByText) {
  // Prices of 9, 10, 99 and 100 tell text order from number order: descending as text they run
  // 99.00, 9.00, 100.00, 10.00, because a digit sorts above the decimal point.
  sql("update meitan set JiaGe=9 where Name='肥煤B'");
  sql("update meitan set JiaGe=10 where Name='5_0煤'");
  sql("update meitan set JiaGe=99 where Name='焦煤A'");
  FrmKucun& w = open();
  // Price is the last column; texts compare, so 10.00 sorts before 9.00.
  auto price = [&](int row) { return w.ListView1()->topLevelItem(row)->text(19); };
  emit w.ListView1()->header()->sectionClicked(19);
  EXPECT_EQ(price(0), "99.00");  // the first click sorts descending
  EXPECT_EQ(price(1), "9.00");
  EXPECT_EQ(price(5), "10.00");
  emit w.ListView1()->header()->sectionClicked(19);
  EXPECT_EQ(price(0), "10.00");
  EXPECT_EQ(price(5), "99.00");
  search("焦煤");
  EXPECT_EQ(price(0), "100.00");  // still sorted after the refill
  EXPECT_EQ(price(3), "99.00");

  const QString html = dir.filePath("Tolkan软件_list");
  prompter.files = {html};
  w.Toolbar1_ButtonClick(6);
  prompter.files = {dir.filePath("list.xlsx")};
  prompter.answers = {MsgAnswer::Ok};
  w.Toolbar1_ButtonClick(5);
  w.Toolbar1_ButtonClick(6);  // cancelled
  // Dialog and question for the page, which isn't opened since no answer was queued; dialog,
  // question and open for the workbook; then the last dialog alone, cancelled because no path was
  // left for it.
  ASSERT_EQ(prompter.lines.size(), 6) << prompter.lines.join("\n").toStdString();
  EXPECT_TRUE(prompter.lines[0].startsWith("file||普通格式 .html (*.html)|*.html|Tolkan软件_"));
  EXPECT_EQ(prompter.lines[1], "?导出提示：|导出成功，是否打开文件？点确定打开，点取消不打开");
  EXPECT_TRUE(prompter.lines[2].startsWith("file||Microsoft Excel .xlsx (*.xlsx)|*.xlsx|Tolkan软件_"));
  EXPECT_EQ(prompter.lines[4], "open " + dir.filePath("list.xlsx"));
  const QString page = FileFunction::ReadFile(html, true);
  EXPECT_TRUE(page.contains("<td>O&#39;Neil焦煤</td>"));
  EXPECT_FALSE(page.contains("肥煤B"));  // the list as shown, in its filter
  XlsxSheet sheet;
  QString error;
  ASSERT_TRUE(sheet.open(dir.filePath("list.xlsx"), "Sheet1", &error)) << error.toStdString();
}

TEST_F(KucunTest, AMissingDatabaseGivesOneMessageAndAnEmptyList) {
  // The file goes before the window opens. Both the count and the list need the database, yet the
  // user must see a single message.
  ASSERT_TRUE(QFile::remove(path));
  FrmKucun& w = open();
  ASSERT_EQ(prompter.lines.size(), 1) << prompter.lines.join("\n").toStdString();
  EXPECT_TRUE(prompter.lines[0].startsWith("Tolkan软件|" + QString::number(int(MsgIcon::Error)) + "|数据库操作失败"));
  EXPECT_EQ(w.ListView1()->topLevelItemCount(), 0);
  EXPECT_EQ(w.ListView1()->columnCount(), 20);
  EXPECT_FALSE(QFile::exists(path));  // never created
}

TEST_F(KucunTest, TheMainWindowOpensTheInventoryBehindTheWaitingWindow) {
  auto waiting = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmLoading" && w->isVisible()) return true;
    return false;
  };
  bool shownDuringLoad = false;
  // The flag is taken inside the callback because Run hides its window again before it returns.
  FrmLoading::Run([&] { shownDuringLoad = waiting(); });
  EXPECT_TRUE(shownDuringLoad);
  EXPECT_FALSE(waiting());
  FrmMain main;
  ASSERT_TRUE(main.findChild<ToolbarControl*>("Toolbar1")->clickButton(3));
  ASSERT_NE(FrmKucun::Instance(), nullptr);
  EXPECT_TRUE(FrmKucun::Instance()->isVisible());
  EXPECT_FALSE(waiting());
  EXPECT_EQ(names().size(), 6);
  // A second opening shows the same window with its filter.
  search("焦煤");
  FrmKucun* first = FrmKucun::Instance();
  // This menu entry leads to the same window as the toolbar button. Four rows rather than six show
  // that the second opening doesn't reset the search.
  main.findChild<QAction*>("munCangKu")->trigger();
  EXPECT_EQ(FrmKucun::Instance(), first);
  EXPECT_EQ(names().size(), 4);
}

// A closed inventory is gone: reopened after a coal was added, it counts and
// lists the whole catalogue again with an empty search box.
TEST_F(KucunTest, ClosedInventoryIsUnloadedAndReopensWithTheWholeCatalogue) {
  FrmMain main;
  main.findChild<QAction*>("munCangKu")->trigger();
  ASSERT_NE(FrmKucun::Instance(), nullptr);
  search("肥");
  ASSERT_EQ(names(), QStringList{"肥煤B"});
  FrmKucun::Instance()->close();
  // Closing only posts the deletion. No event loop is running here, so the posted event is
  // delivered by hand; without this, Instance() would still give the closed window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FrmKucun::Instance(), nullptr);
  // 增加煤种: the entry dialog saves 新煤Z and shows the inventory.
  QTimer::singleShot(0, [] {
    // The menu action below blocks in the dialog, so the timer is set first and fires inside the
    // dialog's event loop. Name and price are the two boxes that can't be left empty.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<FrmUpdate*>(w); d && d->isVisible()) {
        d->box("txtName")->setText("新煤Z");
        d->box("txtJiage")->setText("900");
        d->btnSubmit_Click();
      }
  });
  main.findChild<QAction*>("munADD")->trigger();
  ASSERT_EQ(count("meitan"), 7);
  main.findChild<QAction*>("munCangKu")->trigger();
  FrmKucun* w = FrmKucun::Instance();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->labCONUT()->text(), "7 种");
  EXPECT_EQ(names().size(), 7);
  EXPECT_TRUE(names().contains("新煤Z"));
  EXPECT_EQ(w->txtSearch()->text(), "");
}

class EntryTest : public KucunTest {
 protected:
  void fill(FrmUpdate& d, std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [box, text] : values) d.box(box)->setText(QString::fromUtf8(text));
  }
};

TEST_F(EntryTest, EveryFailedCheckIsOneLineInTableOrder) {
  // Lines follow the form's order, not the order of filling: in the fifth case txtHuiFaFenVdaf is
  // set first but reported second. A price that isn't a number gets only the number line, not the
  // missing one. A single space passes as a name, and blanks around a number are accepted.
  struct Case {
    std::vector<std::pair<const char*, const char*>> values;
    const char* text;
  } cases[] = {
      {{}, "请填写煤名称\r\n请填写煤的价格\r\n"},
      {{{"txtName", "A"}, {"txtJiage", "abc"}}, "填写的价格必须是数字\r\n"},
      {{{"txtName", "A"}}, "请填写煤的价格\r\n"},
      {{{"txtName", "A"}, {"txtJiage", "1"}, {"txtKuCun", "x"}, {"txtHuifen", "y"}},
       "填写的灰分必须是数字\r\n填写的库存必须是数字\r\n"},
      {{{"txtName", " "}, {"txtJiage", "1"}, {"txtHuiFaFenVdaf", "n/a"}, {"txtMeiChan", "2t"}},
       "填写的每铲等于多少吨必须是数字\r\n填写的挥发分vdaf必须是数字\r\n"},
      {{{"txtName", "A"}, {"txtJiage", "1"}, {"txtHuiFaFenVdaf", " 3 "}}, ""},
  };
  for (const Case& c : cases) {
    FrmUpdate d(0);
    for (const auto& [box, text] : c.values) d.box(box)->setText(QString::fromUtf8(text));
    EXPECT_EQ(d.CheckFields(), QString::fromUtf8(c.text));
    prompter.lines.clear();
    d.btnSubmit_Click();
    if (*c.text) {
      EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|" + QString::fromUtf8(c.text)});
    }
  }
  EXPECT_EQ(count("meitan"), 7);  // only the last case saved
}

TEST_F(EntryTest, TheRedNoteIsOneLine) {
  FrmUpdate d(0);
  QLabel* note = nullptr;
  for (QLabel* l : d.findChildren<QLabel*>())
    if (l->text() == "红色字为必填项") note = l;
  ASSERT_NE(note, nullptr);
  // Measured with the label's own font; a text wider than the contents area would wrap or be cut.
  EXPECT_LE(QFontMetricsF(note->font(), note).horizontalAdvance(note->text()), note->contentsRect().width());
}

TEST_F(EntryTest, AddStoresDisplayFormAndShowsTheInventory) {
  FrmUpdate d(0);
  // One value for each display form: 12.345 is rounded to 12.35, 12.5 and 3000 get two decimals, a
  // plain 0 stays 0, and NeiShui, whose box is left alone, comes back empty.
  fill(d, {{"txtName", "新煤"}, {"txtJiage", "12.345"}, {"txtHuifen", "12.5"}, {"txtLiu", "0"}, {"txtKuCun", "3000"},
           {"txtHuiFaFenVdaf", "25"}});
  d.btnSubmit_Click();
  EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|添加煤种成功！"});
  EXPECT_EQ(rows("select Name, HuiFen, Liu, kucun, HuiFaFenVdaf, NeiShui, JiaGe from meitan where id=7"),
            QStringList{"新煤|12.50|0|3000.00|25.00||12.35"});
  // The dialog keeps id 0, the mark of a new coal, instead of taking over the 7 of the stored row.
  EXPECT_EQ(d.id(), 0);
  ASSERT_NE(FrmKucun::Instance(), nullptr);
  EXPECT_TRUE(names().contains("新煤"));
}

TEST_F(EntryTest, EditLoadsDisplayFormAndUpdatesOneRowAndItsDate) {
  sql("update meitan set Liu='0.555', G='0' where id=2");
  FrmUpdate d(2);
  EXPECT_EQ(d.box("txtName")->text(), "O'Neil焦煤");
  EXPECT_EQ(d.box("txtLiu")->text(), "0.56");
  EXPECT_EQ(d.box("txtG")->text(), "0");
  EXPECT_EQ(d.box("txtHuifen")->text(), "10.50");
  EXPECT_EQ(d.box("txtJiage")->text(), "100.00");
  EXPECT_EQ(d.box("txtNeishui")->text(), "");
  const QStringList before = rows("select * from meitan where id<>2");
  d.box("txtHuifen")->setText("11");
  d.btnSubmit_Click();
  EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|0|修改成功！"});
  EXPECT_EQ(rows("select * from meitan where id<>2"), before);
  // Liu was never touched in the dialog, yet 0.555 is now stored as 0.56: saving writes back what
  // the boxes show. The date comparison needs a clock later than the date given in SetUp.
  EXPECT_EQ(rows("select HuiFen, Liu, riqi > '2026-01-01 00:00:00' from meitan where id=2"),
            QStringList{"11.00|0.56|1"});
}

TEST_F(EntryTest, SavingACoalDeletedMeanwhileSaysSoAndChangesNothing) {
  FrmUpdate d(3);
  d.show();
  // The dialog has already loaded coal 3. An update for a missing id runs without an SQL error and
  // changes no row, so the dialog has to notice that by itself.
  sql("delete from meitan where id=3");
  const QStringList before = rows("select * from meitan");
  d.btnSubmit_Click();
  ASSERT_EQ(prompter.lines.size(), 1);
  EXPECT_TRUE(prompter.lines[0].endsWith("煤种记录已不存在")) << prompter.lines[0].toStdString();
  EXPECT_EQ(rows("select * from meitan"), before);
  EXPECT_TRUE(d.isVisible());  // the input stays
}

}  // namespace
}  // namespace tolk
