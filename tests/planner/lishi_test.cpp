/*
 * Opens the window of stored plans on plans written straight into the database, and checks its
 * three lists, the conversion between ratios and tons, deletion and the exports. plan() stores a
 * description, its coals and its solutions under one id; open() then builds the window, which
 * shows the newest plan, so the rows have to exist before that or be fetched with Reload(). The
 * plan selected on the left decides what the coal and solution lists show. ShowPlan() reads that
 * plan again and resets the conversion button.
 */
#include "planner/app/frmlishi.h"
#include "planner/app/listviewfunction.h"
#include "planner/app/prompter.h"
#include "planner/core/inifunction.h"
#include "planner/core/xlsxsheet.h"

#include "plandb.h"

#include <QDir>
#include <QFontMetricsF>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace tolk {
namespace {

// One answer and one path serve the dialogs of a test until they are changed; an empty path stands
// for a cancelled file dialog. Icons aren't recorded.
class LishiPrompter : public Prompter {
 public:
  void message(const QString& title, MsgIcon, const QString& text) override { lines << "!" + title + "|" + text; }
  MsgAnswer question(const QString& title, MsgIcon, const QString& text, MsgButtons) override {
    lines << "?" + title + "|" + text;
    return answer;
  }
  QString file(const QString&, const QString& filter, const QString&, bool) override {
    lines << "file|" + filter;
    return path;
  }
  void open(const QString& address) override { lines << "open " + address; }
  QStringList lines;
  MsgAnswer answer = MsgAnswer::Ok;
  QString path;
};

struct PlanCoal {
  const char* name;
  const char* perShovel;
};

class LishiTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    QDir(dir.path()).mkdir("template");
    for (const char* name : {"list2.xlsx", "list2.html"})
      ASSERT_TRUE(QFile::copy(QString(TOLK_TEST_TEMPLATES) + "/" + name, dir.filePath(QString("template/") + name)));
    SetPrompter(&prompter);
  }
  void TearDown() override {
    win.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  // A stored plan: its row, its coals, its solutions (ratios, price).
  int plan(const QString& text, const std::vector<PlanCoal>& coals,
           const std::vector<std::pair<std::vector<int>, double>>& solutions) {
    // Text and names go into the SQL unescaped, so they must not hold a single quote.
    sql(("insert into lishi_fangan (xinxi) values ('" + text.toStdString() + "')").c_str());
    // The highest id is the row just added; coals and solutions are tied to the plan through it.
    const int id = rows("select max(id) from lishi_fangan").value(0).toInt();
    for (const PlanCoal& c : coals)
      sql(("insert into lishi_meitan (followid, Name, Liu, G, meichan, JiaGe) values (" + std::to_string(id) + ", '" +
           c.name + "', '0.5', '80', '" + c.perShovel + "', 100)")
              .c_str());
    // The ratios fill d1, d2 and so on in the order of the coals; the columns beyond them stay
    // unset.
    for (const auto& [ratios, price] : solutions) {
      std::string cols = "followid, JiaGe, Liu", vals = std::to_string(id) + ", " + std::to_string(price) + ", '0.6'";
      for (size_t i = 0; i < ratios.size(); ++i) {
        cols += ", d" + std::to_string(i + 1);
        vals += ", " + std::to_string(ratios[i]);
      }
      sql(("insert into lishi_peibibiao (" + cols + ") values (" + vals + ")").c_str());
    }
    return id;
  }
  FrmLishi& open(double screen = 1280) {
    // A second call builds the new window before the old one is destroyed; references from the
    // earlier call are dead afterwards.
    win = std::make_unique<FrmLishi>(screen);
    return *win;
  }
  QStringList ratios(int row, int count) {
    QStringList out;
    for (int c = 1; c <= count; ++c) out << win->lsvBottom()->topLevelItem(row)->text(c);
    return out;
  }
  // Command1 is a toggle: after a successful conversion, the next call restores the ratios.
  void convert(const QString& tons) {
    win->findChild<QLineEdit*>("txtZhongliang")->setText(tons);
    win->Command1_Click();
  }
  QString caption() { return win->findChild<QPushButton*>("Command1")->text(); }

  LishiPrompter prompter;
  std::unique_ptr<FrmLishi> win;
};

TEST_F(LishiTest, ShowsTheNewestPlanCheapestFirst) {
  plan("old", {{"X", ""}, {"Y", ""}}, {{{1, 1}, 50}});
  // The dearer solution is stored first, so 650.00 in row 0 comes from sorting by price, not from
  // the order of storage.
  const int id = plan("硫分<=0.8 ", {{"A", ""}, {"B", ""}, {"C", ""}}, {{{3, 5, 2}, 700}, {{1, 1, 1}, 650}});
  FrmLishi& w = open();
  EXPECT_EQ(w.FanganId(), id);
  EXPECT_EQ(w.windowTitle(), "历史配比表");
  ASSERT_EQ(w.lsvLeft()->topLevelItemCount(), 2);
  EXPECT_EQ(w.lsvLeft()->topLevelItem(0)->text(1), "硫分<=0.8 ");
  EXPECT_FALSE(w.lsvLeft()->topLevelItem(0)->text(2).isEmpty());  // the database dates each plan
  EXPECT_EQ(w.lsvMid()->topLevelItemCount(), 3);
  EXPECT_EQ(w.lsvBottom()->headerItem()->text(1), "A");
  EXPECT_EQ(w.lsvBottom()->headerItem()->text(3), "C");
  EXPECT_EQ(w.lsvBottom()->headerItem()->text(4), "d4");
  ASSERT_EQ(w.lsvBottom()->topLevelItemCount(), 2);
  EXPECT_EQ(w.lsvBottom()->topLevelItem(0)->text(26), "650.00");
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvBottom(), 1), 810);
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvBottom(), 26), 910);
  EXPECT_EQ(w.ShovelWeightColumn(), 19);
}

TEST_F(LishiTest, RatiosToTonsAndBack) {
  plan("硫分<=0.8 ", {{"A", ""}, {"B", ""}, {"C", ""}}, {{{3, 5, 2}, 700}});
  open();
  convert("100");
  // 100 tons over 3 + 5 + 2 = 10 parts make 10 tons a part.
  EXPECT_EQ(ratios(0, 3), (QStringList{"30.00", "50.00", "20.00"}));
  EXPECT_EQ(caption(), "还原");
  convert("100");
  EXPECT_EQ(ratios(0, 3), (QStringList{"3", "5", "2"}));
  // After a restore the caption starts with 将, after ShowPlan with 把; either way the next press
  // converts.
  EXPECT_EQ(caption(), "将如下比例转换成吨");
  convert("100");
  EXPECT_EQ(ratios(0, 3), (QStringList{"30.00", "50.00", "20.00"}));
  // Selecting a plan resets the button to converting.
  win->ShowPlan();
  EXPECT_EQ(caption(), "把如下比例转换成吨");
  EXPECT_EQ(ratios(0, 3), (QStringList{"3", "5", "2"}));
}

TEST_F(LishiTest, TonsRoundHalfToEven) {
  plan("x", {{"A", ""}, {"B", ""}}, {{{1, 1}, 700}});
  open();
  // The tonnage is made whole before it is shared: 12.5 goes to the even 12, 6.00 each, and 13.5
  // to 14, 7.00 each. Rounding halves up would turn 12.5 into 13 and give 6.50.
  struct Case {
    const char* tons;
    const char* each;
  } cases[] = {{"12.5", "6.00"}, {"13.5", "7.00"}};
  for (const Case& c : cases) {
    // Puts back the ratios and the converting state; otherwise the press for the second case would
    // restore instead of convert.
    win->ShowPlan();
    convert(c.tons);
    EXPECT_EQ(ratios(0, 2), (QStringList{c.each, c.each})) << c.tons;
  }
}

TEST_F(LishiTest, ShovelPlansWeighTheirShovelsExactly) {
  // With the mark in the description a ratio counts shovels, and each coal weighs its ratio times
  // its shovel weight. Here 2 x 1.5 = 3 and 3 x 2.0 = 6 make S = 9, so 90 tons give 30.00 and
  // 60.00.
  plan("[铲数配比] 硫分<=0.8 ", {{"A", "1.5"}, {"B", "2.0"}}, {{{2, 3}, 700}});
  const int equal = plan("[铲数配比] 灰分<=10 ", {{"A", "1.5"}, {"B", "1.5"}}, {{{1, 1}, 600}});
  FrmLishi& w = open();
  ASSERT_EQ(w.FanganId(), equal);
  convert("90");
  EXPECT_TRUE(w.PlanChanMode());
  // 90 / 3 x 1.5 = 45. Rounding each shovel to 2 tons first would make S 4.
  EXPECT_EQ(ratios(0, 2), (QStringList{"45.00", "45.00"}));  // S = 3, not 4
  w.lsvLeft()->setCurrentItem(w.lsvLeft()->topLevelItem(1));
  w.ShowPlan();
  convert("90");
  EXPECT_EQ(ratios(0, 2), (QStringList{"30.00", "60.00"}));  // S = 3 + 6
}

TEST_F(LishiTest, ShovelModeOnlyFromTheDescriptionsMark) {
  // A must-use coal named with 铲 does not make a weight plan count shovels.
  plan("硫分<=0.8  配100吨 铲煤必选", {{"铲煤", "5"}, {"B", "1"}}, {{{3, 1}, 700}});
  open();
  convert("100");
  EXPECT_FALSE(win->PlanChanMode());
  // By weight, 3 + 1 = 4 parts share the 100 tons. Counting shovels would weigh 15 against 1,
  // which gives 93.75 and 6.25.
  EXPECT_EQ(ratios(0, 2), (QStringList{"75.00", "25.00"}));
}

TEST_F(LishiTest, RefusesMissingTonsAndEmptyLists) {
  plan("x", {{"A", ""}, {"B", ""}}, {{{1, 1}, 700}});
  open();
  // Each refusal has its message; the list keeps its ratios and the button
  // goes on converting.
  struct Case {
    // 0.4 is a positive number, but it rounds to 0 tons and so is refused like 0.
    const char* tons;
    const char* message;
  } cases[] = {{"", "您要配多少吨，请先填写"},
               {"abc", "请将配多少吨煤填写成数字！"},
               {"-100", "配多少吨必须大于0，请重新填写"},
               {"0", "配多少吨必须大于0，请重新填写"},
               {"0.4", "配多少吨必须大于0，请重新填写"}};
  for (const Case& c : cases) {
    prompter.lines.clear();
    convert(c.tons);
    EXPECT_EQ(prompter.lines, QStringList{QString("!Tolkan软件|") + c.message}) << c.tons;
    EXPECT_EQ(ratios(0, 2), (QStringList{"1", "1"})) << c.tons;
    EXPECT_EQ(caption(), "把如下比例转换成吨") << c.tons;
  }
  prompter.lines.clear();
  // Ratios that add up to 0 cannot be shared out: the row stays as it is.
  sql("update lishi_peibibiao set d1=0, d2=0");
  win->ShowPlan();
  convert("100");
  EXPECT_EQ(ratios(0, 2), (QStringList{"0", "0"}));
}

// A heat value of four digits with its two decimals is shown whole, not
// elided, in every column of the coal and solution lists, on the narrow
// columns of a 1024-pixel screen too.
TEST_F(LishiTest, FourDigitValuesShowWholeInEveryColumn) {
  plan("x", {{"A", ""}, {"B", ""}}, {{{1, 1}, 1650}});
  sql("update lishi_peibibiao set ReLiang = '6485.00', GaoWeiReLiang = '7145.45'");
  for (double screen : {1024.0, 1280.0}) {
    FrmLishi& w = open(screen);
    for (QTreeWidget* list : {w.lsvMid(), w.lsvBottom()}) {
      // The room an item view keeps beside its text: the style's focus margin plus one pixel, on
      // both sides.
      const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
      const double need = QFontMetricsF(list->font(), list).horizontalAdvance("6485.00") + margin;
      // Columns are measured against the four-digit value whatever they hold; hidden ones have
      // width 0 and are skipped.
      for (int c = 1; c < list->columnCount(); ++c)
        if (list->columnWidth(c) > 0) {
          EXPECT_LE(need, list->columnWidth(c)) << list->objectName().toStdString() << " column " << c << " at " << screen;
        }
    }
  }
}

TEST_F(LishiTest, HideFlagsHideQualityColumnsByPosition) {
  // The flags have to be stored before the window opens. 1 hides a column, 0 keeps it.
  iniFunction::WriteIni("config", "G", "1");
  iniFunction::WriteIni("config", "neishui", "1");
  iniFunction::WriteIni("config", "Y", "0");
  // The names resemble the flags and captions of quality columns; hiding by caption could catch
  // the coal G3.
  plan("x", {{"G3", ""}, {"Y1", ""}}, {{{1, 1}, 700}});
  FrmLishi& w = open();
  EXPECT_EQ(w.lsvBottom()->headerItem()->text(1), "G3");
  EXPECT_GT(ListViewFunction::ColumnTwips(w.lsvBottom(), 1), 0);  // the coal G3 keeps its column
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvBottom(), 20), 0);  // 粘结G
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvBottom(), 11), 0);  // 内水
  EXPECT_GT(ListViewFunction::ColumnTwips(w.lsvBottom(), 21), 0);  // 胶质Y
  // The coal list has one name column where the solutions have ten ratio columns, so the same
  // qualities sit nine places further left: G at 11 and 内水 at 2.
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvMid(), 11), 0);
  EXPECT_EQ(ListViewFunction::ColumnTwips(w.lsvMid(), 2), 0);
  EXPECT_GT(ListViewFunction::ColumnTwips(w.lsvMid(), 1), 0);
}

TEST_F(LishiTest, DeletingTheOnlyPlanEmptiesEverything) {
  plan("x", {{"A", ""}, {"B", ""}}, {{{1, 1}, 700}});
  FrmLishi& w = open();
  prompter.answer = MsgAnswer::Cancel;
  w.Toolbar1_ButtonClick(2);
  EXPECT_EQ(count("lishi_fangan"), 1);
  prompter.answer = MsgAnswer::Ok;
  w.Toolbar1_ButtonClick(2);
  EXPECT_EQ(prompter.lines, (QStringList{"?Tolkan软件|确定要删除此方案吗？", "?Tolkan软件|确定要删除此方案吗？"}));
  EXPECT_EQ(w.lsvLeft()->topLevelItemCount(), 0);
  EXPECT_EQ(w.lsvMid()->topLevelItemCount(), 0);
  EXPECT_EQ(w.lsvBottom()->topLevelItemCount(), 0);
  // Counts can't be negative, so a sum of 0 means that all three tables are empty: coals and
  // solutions go with their plan.
  EXPECT_EQ(count("lishi_fangan") + count("lishi_meitan") + count("lishi_peibibiao"), 0);
}

TEST_F(LishiTest, ListsTheNewestFiveHundred) {
  // One statement stores plans 1 to 501, one more than the list takes, so plan 1 drops off the
  // end.
  sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 501) "
      "insert into lishi_fangan (xinxi) select 'plan ' || i from n");
  FrmLishi& w = open();
  ASSERT_EQ(w.lsvLeft()->topLevelItemCount(), 500);
  EXPECT_EQ(w.lsvLeft()->topLevelItem(0)->text(1), "plan 501");
  EXPECT_EQ(w.lsvLeft()->topLevelItem(499)->text(1), "plan 2");
}

TEST_F(LishiTest, ReloadListsAPlanStoredMeanwhile) {
  plan("first", {{"A", ""}, {"B", ""}}, {{{1, 1}, 700}});
  FrmLishi& w = open();
  const int id = plan("second", {{"C", ""}, {"D", ""}}, {{{2, 1}, 600}});
  // Reload moves on to the newest plan and names the ratio columns after its coals, instead of
  // staying with the plan shown before.
  w.Reload();
  EXPECT_EQ(w.lsvLeft()->topLevelItemCount(), 2);
  EXPECT_EQ(w.FanganId(), id);
  EXPECT_EQ(w.lsvBottom()->headerItem()->text(1), "C");
}

TEST_F(LishiTest, ExportsWriteWhatTheListsShow) {
  plan("<b>硫分</b><=0.8 ", {{"A&B", ""}, {"C", ""}}, {{{3, 1}, 700}, {{1, 1}, 650}});
  open();
  convert("100");
  prompter.path = dir.filePath("plan.html");
  prompter.answer = MsgAnswer::Cancel;
  win->Toolbar1_ButtonClick(3);
  EXPECT_EQ(prompter.lines, (QStringList{"file|HTML .html (*.html)|*.html",
                                         "?导出提示：|导出成功，是否打开文件？点确定打开，点取消不打开"}));
  QFile f(prompter.path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(page.contains("<p>&lt;b&gt;硫分&lt;/b&gt;&lt;=0.8 </p>")) << page.toStdString();
  EXPECT_TRUE(page.contains("<td>A&amp;B</td>"));
  // This solution was stored second and, being cheaper, is shown first. Its number is 2 all the
  // same, so 序 isn't the place in the list.
  EXPECT_TRUE(page.contains("<tr><td>2</td><td>50.00</td><td>50.00</td>"));  // tons, the hidden 序 first

  // The workbook: the description, the coals, the solutions, below the title.
  prompter.lines.clear();
  prompter.path = dir.filePath("plan.xlsx");
  win->Toolbar1_ButtonClick(4);
  EXPECT_EQ(prompter.lines.value(0), "file|Microsoft Excel .xlsx (*.xlsx)|*.xlsx");
  EXPECT_EQ(prompter.lines.value(1), "?导出提示：|导出成功，是否打开文件？点确定打开，点取消不打开");
  XlsxSheet sheet;
  QString error;
  ASSERT_TRUE(sheet.open(prompter.path, "Sheet1", &error)) << error.toStdString();
  // 2 title rows, 5 leading rows, 1 + 2 coal rows, 2 rows, 1 + 2 solution rows.
  EXPECT_EQ(sheet.lastRow(), 2 + 5 + 3 + 2 + 3);

  // A cancelled dialog writes and asks nothing; a missing template says so alone.
  prompter.lines.clear();
  prompter.path.clear();
  win->Toolbar1_ButtonClick(3);
  EXPECT_EQ(prompter.lines, QStringList{"file|HTML .html (*.html)|*.html"});
  QFile::remove(dir.filePath("template/list2.html"));
  prompter.lines.clear();
  prompter.path = dir.filePath("again.html");
  win->Toolbar1_ButtonClick(3);
  // The path is asked for before the missing template is reported, so the failure is the second
  // line, and no question about opening the file follows.
  EXPECT_EQ(prompter.lines.value(1), "!Tolkan软件|找不到模板文件：" + dir.filePath("template/list2.html"));
  EXPECT_EQ(prompter.lines.size(), 2);
  EXPECT_FALSE(QFile::exists(prompter.path));
}

TEST_F(LishiTest, SortedSolutionsStaySortedWhenRestored) {
  plan("x", {{"A", ""}, {"B", ""}}, {{{3, 1}, 700}, {{1, 1}, 650}, {{1, 3}, 9.5}});
  open();
  ListViewFunction::ColumnClick(win->lsvBottom(), 26);  // descending, as text
  EXPECT_EQ(win->lsvBottom()->topLevelItem(0)->text(26), "9.50");
  convert("8");
  convert("8");  // restore
  EXPECT_EQ(win->lsvBottom()->topLevelItem(0)->text(26), "9.50");
  // By price, as on opening, 700.00 would be last. Descending as text the prices run 9.50, 700.00,
  // 650.00, so 650.00 at the end shows that the clicked order outlives the restore.
  EXPECT_EQ(win->lsvBottom()->topLevelItem(2)->text(26), "650.00");
}

}  // namespace
}  // namespace tolk
