/*
 * Tests the shared list helpers on bare QTreeWidget lists: column setup, filling from the
 * database, header sorting, and export to HTML and xlsx. The plain tests need only a parent
 * widget, while ListDbTest adds a scratch database, the template files and a recording prompter.
 * For workbooks the tests read the sheet's XML back out of the file and compare it as bytes, so
 * the exact spelling of the tags matters. The exports return a failure text, which FinishExport
 * then turns into dialogs.
 */
#include "planner/app/listviewfunction.h"
#include "planner/app/prompter.h"
#include "planner/core/xlsxsheet.h"

#include "plandb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidget>

#include <xlsxwriter.h>
#include <zip.h>

#include <deque>

namespace tolk {
namespace {

using namespace ListViewFunction;

class ExportPrompter : public Prompter {
 public:
  void message(const QString& title, MsgIcon, const QString& text) override { lines << "!" + title + "|" + text; }
  MsgAnswer question(const QString& title, MsgIcon, const QString& text, MsgButtons) override {
    lines << "?" + title + "|" + text;
    return answer;
  }
  QString file(const QString& title, const QString& filter, const QString& name, bool) override {
    lines << "file|" + title + "|" + filter + "|" + name;
    return path;
  }
  void open(const QString& address) override { lines << "open " + address; }
  QStringList lines;
  MsgAnswer answer = MsgAnswer::Cancel;
  QString path;
};

// Gives the unpacked bytes of one part of an xlsx file, which is a zip archive. A file that won't
// open and a part that isn't there both give an empty array.
QByteArray ReadEntry(const QString& path, const char* name) {
  int err = 0;
  zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  zip_stat_t st;
  QByteArray out;
  if (zip_stat(z, name, 0, &st) == 0) {
    zip_file_t* f = zip_fopen(z, name, 0);
    // zip_stat reports the unpacked size, so one read fills the buffer.
    out.resize(static_cast<qsizetype>(st.size));
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

QTreeWidget* TwoColumnList(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setHeaderLabels({"A", "B"});
  return list;
}

void AddRow(QTreeWidget* list, const QStringList& cells) {
  auto* it = new QTreeWidgetItem(list);
  for (int c = 0; c < cells.size(); ++c) it->setText(c, cells[c]);
}

QStringList Column(const QTreeWidget* list, int c) {
  QStringList out;
  for (int r = 0; r < list->topLevelItemCount(); ++r) out << list->topLevelItem(r)->text(c);
  return out;
}

QStringList Captions(const QTreeWidget* list) {
  QStringList out;
  for (int c = 0; c < list->columnCount(); ++c) out << list->headerItem()->text(c);
  return out;
}

TEST(ListHtmlTest, EmptyListIsTableStartCaptionsAndEnd) {
  QWidget w;
  // The caption row is written even for a list without rows. The missing blank before border
  // belongs to the expected text.
  EXPECT_EQ(ListToHtmlTable(TwoColumnList(&w)),
            "<table width='100%'border=1 cellpadding=2><tr><td>A</td><td>B</td></tr>\r\n</table>");
}

TEST(ListHtmlTest, CellsEscapedHiddenColumnsWritten) {
  QWidget w;
  QTreeWidget* list = TwoColumnList(&w);
  // Hiding a column affects the screen only: its cells are still exported.
  list->setColumnHidden(0, true);
  AddRow(list, {"1", "<b>A&B</b> \"x\" 'y'"});
  EXPECT_EQ(ListToHtmlTable(list),
            "<table width='100%'border=1 cellpadding=2><tr><td>A</td><td>B</td></tr>\r\n"
            "<tr><td>1</td><td>&lt;b&gt;A&amp;B&lt;/b&gt; &quot;x&quot; &#39;y&#39;</td></tr>\r\n</table>");
}

TEST(ListHtmlTest, PlaceholdersFilledInOnePass) {
  // The last placeholder differs in one capital letter; names are matched exactly, so it stays in
  // the page.
  const QString page = "<p>{$destination}</p>{$list1}{$list2}{$List1}";
  // Text put in for one placeholder is never searched for the next.
  EXPECT_EQ(FillPlaceholders(page, {{"{$destination}", "{$list1}"}, {"{$list1}", "T1 {$list2}"}, {"{$list2}", "T2"}}),
            "<p>{$list1}</p>T1 {$list2}T2{$List1}");
  EXPECT_EQ(FillPlaceholders("none here", {{"{$list1}", "x"}}), "none here");
}

TEST(ListColumnsTest, PlanWidthsFollowTheScreen) {
  // Each step is tested at its first pixel, and three of them also one pixel below: 1279 still
  // gets 700, 1280 gets 810. A width of 0 falls into the narrowest step.
  struct Case {
    double px;
    int w;
  } cases[] = {{1279, 700}, {1280, 810}, {1439, 810}, {1440, 900}, {1600, 1000}, {1919, 1000}, {1920, 1200}, {0, 700}};
  QWidget host;
  for (const Case& c : cases) {
    EXPECT_EQ(PlanColumnWidth(c.px), c.w) << c.px;
    auto* list = new QTreeWidget(&host);
    SetPlanColumns(list, c.px);
    ASSERT_EQ(list->columnCount(), 27);
    EXPECT_EQ(ColumnTwips(list, 0), 0);
    EXPECT_TRUE(list->isColumnHidden(0));
    // Columns 1 to 25 share one width, the price in 26 gets 100 more, and the hidden column 0
    // counts as 0.
    for (int k = 1; k < 26; ++k) EXPECT_EQ(ColumnTwips(list, k), c.w) << c.px << " column " << k;
    EXPECT_EQ(ColumnTwips(list, 26), c.w + 100);
  }
  auto* list = new QTreeWidget(&host);
  SetPlanColumns(list, 1920);
  EXPECT_EQ(Captions(list).mid(0, 3), (QStringList{"序", "D1", "D2"}));
  EXPECT_EQ(Captions(list).mid(11), (QStringList{"内水", "全水", "发热量", "高位", "分析基", "硫分", "灰分", "挥发分",
                                                 "挥vdaf", "粘结G", "胶质Y", "固定碳", "可磨性", "灰熔点", "回收率", "价格"}));
  // The list still has its 27 plan columns here, so this also checks that a second setup replaces
  // the first and gives column 0 a width again.
  SetCoalColumns(list);
  ASSERT_EQ(list->columnCount(), 20);
  EXPECT_EQ(ColumnTwips(list, 0), 800);
  EXPECT_EQ(ColumnTwips(list, 1), 1800);
  EXPECT_EQ(Captions(list).mid(17), (QStringList{"库存", "每铲重量", "价格"}));
}

TEST(ListColumnsTest, RatioColumnsTakeTheCoalNames) {
  // The cases run on one list in turn, so the empty text must take away A, B and C again. Names
  // beyond the tenth are dropped: the eleventh must not overwrite 内水, the first quality column.
  struct Case {
    const char* names;
    QStringList firstFour;
    const char* tenth;
  } cases[] = {{"A,B,C", {"A", "B", "C", "d4"}, "d10"},
               {"", {"d1", "d2", "d3", "d4"}, "d10"},
               {"1,2,3,4,5,6,7,8,9,10,11", {"1", "2", "3", "4"}, "10"},
               {"A,x,y,B", {"A", "x", "y", "B"}, "d10"}};  // "x,y" one coal: two columns
  QWidget host;
  auto* list = new QTreeWidget(&host);
  SetPlanColumns(list, 1280);
  for (const Case& c : cases) {
    NameRatioColumns(list, c.names);
    EXPECT_EQ(Captions(list).mid(1, 4), c.firstFour) << c.names;
    EXPECT_EQ(list->headerItem()->text(10), c.tenth) << c.names;
    EXPECT_EQ(list->headerItem()->text(11), "内水");
  }
}

TEST(ListSortTest, OneOrderPerListFlippedAtEveryClick) {
  QWidget host;
  auto* list = TwoColumnList(&host);
  // The order belongs to the list, not to a column: the first and third clicks sort descending and
  // the second ascending, although the third falls on another column.
  EnableHeaderSort(list);
  AddRow(list, {"9.00", "b"});
  AddRow(list, {"10.00", "a"});
  AddRow(list, {"100.00", "c"});
  ColumnClick(list, 0);  // the first click sorts descending
  EXPECT_EQ(Column(list, 0), (QStringList{"9.00", "100.00", "10.00"}));
  ColumnClick(list, 0);  // texts: "10.00" before "100.00" before "9.00"
  EXPECT_EQ(Column(list, 0), (QStringList{"10.00", "100.00", "9.00"}));
  ColumnClick(list, 1);  // another column: the order flips again
  EXPECT_EQ(Column(list, 1), (QStringList{"c", "b", "a"}));
}

// The lists are made as children of host, which deletes them together with the fixture.
class ListDbTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    QDir(dir.path()).mkdir("template");
    for (const char* name : {"list1.xlsx", "list2.xlsx", "list1.html", "list2.html"})
      ASSERT_TRUE(QFile::copy(QString(TOLK_TEST_TEMPLATES) + "/" + name, dir.filePath(QString("template/") + name)));
    SetPrompter(&prompter);
  }
  void TearDown() override {
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  ExportPrompter prompter;
  QWidget host;
};

TEST_F(ListDbTest, PlanRowsInTheirDisplayForms) {
  // One value for each display form: empty text stays empty, '0' stays 0, 12.5 gets two decimals,
  // and a ratio column left unset shows 0.
  sql("insert into lishi_peibibiao (followid, d1, d2, Liu, HuiFen, G, JiaGe) values (7, 3, 5, '', '0', '12.5', 955.5)");
  auto* list = new QTreeWidget(&host);
  SetPlanColumns(list, 1280);
  ASSERT_TRUE(FillPlanRows(list, "select * from Lishi_Peibibiao where followid=? order by jiage asc", 7));
  Dbconnection::CloseConn();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  const QTreeWidgetItem* it = list->topLevelItem(0);
  EXPECT_EQ(it->text(0), "1");
  EXPECT_EQ(it->text(1), "3");
  EXPECT_EQ(it->text(2), "5");
  EXPECT_EQ(it->text(7), "0");       // d7 never set
  EXPECT_EQ(it->text(16), "");       // sulfur empty
  EXPECT_EQ(it->text(17), "0");      // ash zero
  EXPECT_EQ(it->text(20), "12.50");  // G
  EXPECT_EQ(it->text(26), "955.50");
}

TEST_F(ListDbTest, CoalListBindsTheSearchText) {
  // The doubled quotes store a name that is itself a piece of SQL. Searching for it must not run
  // it, so both rows are still there at the end.
  sql("insert into meitan (Name, Liu, JiaGe) values ('A''; drop table meitan; --', '0.5', 10), ('B', '', 0)");
  auto* list = new QTreeWidget(&host);
  SetCoalColumns(list);
  ASSERT_TRUE(FillCoalList(list, "select * from meitan where Name like ?", QString("%drop%")));
  Dbconnection::CloseConn();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "A'; drop table meitan; --");
  EXPECT_EQ(list->topLevelItem(0)->text(7), "0.50");
  EXPECT_EQ(list->topLevelItem(0)->text(19), "10.00");
  EXPECT_EQ(count("meitan"), 2);
}

TEST_F(ListDbTest, WorkbookExportAppendsTextCellsBelowTheTemplate) {
  auto* list = new QTreeWidget(&host);
  SetCoalColumns(list);
  // Column 0 is hidden but still expected in the sheet, as 编号 in A5 and 1 in A6.
  list->setColumnHidden(0, true);
  AddRow(list, {"1", "A&<煤>", "0.50"});
  const QString target = dir.filePath("out.xlsx");
  QFile::copy(dir.filePath("template/list2.xlsx"), target);  // an older file is replaced
  ASSERT_EQ(ExportListXls(list, target), "");
  const QByteArray before = ReadEntry(dir.filePath("template/list1.xlsx"), "xl/worksheets/sheet1.xml");
  const QByteArray after = ReadEntry(target, "xl/worksheets/sheet1.xml");
  // The template's rows stay byte for byte; the new rows follow in place.
  const qsizetype end = before.indexOf("</sheetData>");
  const qsizetype dim = before.indexOf("<dimension");
  ASSERT_GT(end, 0);
  ASSERT_GE(dim, 0);
  EXPECT_EQ(before.left(dim), after.left(dim));
  EXPECT_EQ(before.mid(before.indexOf("<sheetViews"), end - before.indexOf("<sheetViews")),
            after.mid(after.indexOf("<sheetViews"), end - before.indexOf("<sheetViews")));
  EXPECT_EQ(before.mid(end), after.right(before.size() - end));
  // Two blank rows, 3 and 4, part the template's rows from the captions in row 5. T is the last of
  // the 20 coal columns, although the row added above fills only three.
  EXPECT_TRUE(after.contains("<dimension ref=\"A1:T6\"/>")) << after.constData();
  // Cutting at the template's offset works because the new dimension ref is as long as the old
  // one; otherwise the appended rows would start elsewhere.
  const QByteArray added = after.mid(end, after.indexOf("</sheetData>") - end);
  EXPECT_TRUE(added.startsWith("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t></t></is></c></row>"
                               "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t></t></is></c></row>"
                               "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>编号</t></is></c>"))
      << added.constData();
  EXPECT_TRUE(added.contains("<c r=\"T5\" t=\"inlineStr\"><is><t>价格</t></is></c></row>"));
  EXPECT_TRUE(added.contains("<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>1</t></is></c>"
                             "<c r=\"B6\" t=\"inlineStr\"><is><t>A&amp;&lt;煤&gt;</t></is></c>"));
  // Text cells only: every appended cell is an inline text.
  EXPECT_EQ(added.count("<c "), added.count("t=\"inlineStr\""));
  // Every other part of the package is the template's.
  for (const char* part : {"xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml", "[Content_Types].xml"})
    EXPECT_EQ(ReadEntry(target, part), ReadEntry(dir.filePath("template/list1.xlsx"), part)) << part;
}

TEST_F(ListDbTest, SheetRowsStartAtTheUsedAreasFirstColumn) {
  // A sheet whose used area is C2:D3: position 0 is column C, new rows from 4.
  const QString path = dir.filePath("c.xlsx");
  {
    lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    // libxlsxwriter counts rows and columns from 0, so 1, 2 is C2 and 2, 3 is D3. XlsxSheet counts
    // from 1, which makes C column 3.
    worksheet_write_string(ws, 1, 2, "title", nullptr);
    worksheet_write_number(ws, 2, 3, 5, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  {
    XlsxSheet s;
    QString error;
    ASSERT_TRUE(s.open(path, "Sheet1", &error)) << error.toStdString();
    EXPECT_EQ(s.firstColumn(), 3);
    EXPECT_EQ(s.lastRow(), 3);
    // Three cells from C reach E, one column past the used area, so the dimension has to grow
    // sideways as well as down. The blanks around x need xml:space, or a reader may drop them.
    s.addRow({" x ", "y", "z"});
    ASSERT_TRUE(s.close(&error)) << error.toStdString();
  }
  XlsxSheet again;
  QString error;
  ASSERT_TRUE(again.open(path, "Sheet1", &error));
  EXPECT_EQ(again.lastRow(), 4);
  // A shorter row must not shrink the dimension: it stays at E while the last row moves to 5.
  again.addRow({"w"});
  ASSERT_TRUE(again.close(&error));
  const QByteArray xml = ReadEntry(path, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(xml.contains("<dimension ref=\"C2:E5\"/>")) << xml.constData();
  EXPECT_TRUE(xml.contains("<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c>"
                           "<c r=\"D4\" t=\"inlineStr\"><is><t>y</t></is></c><c r=\"E4\" t=\"inlineStr\"><is><t>z</t>"));
  EXPECT_TRUE(xml.contains("<row r=\"5\"><c r=\"C5\" t=\"inlineStr\"><is><t>w</t></is></c></row></sheetData>"));
  // A sheet name that isn't in the workbook makes open fail and put a reason into error.
  EXPECT_FALSE(again.open(path, "Sheet2", &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ListDbTest, EmptySheetDataGetsItsRows) {
  const QString path = dir.filePath("empty.xlsx");
  {
    lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
    // No cell is written, so the sheet has no row to append after.
    workbook_add_worksheet(wb, "Sheet1");
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  auto* list = TwoColumnList(&host);
  XlsxSheet s;
  QString error;
  ASSERT_TRUE(s.open(path, "Sheet1", &error)) << error.toStdString();
  // The 2 asks for two leading rows, each with one empty cell; the captions follow in row 3 even
  // though the list has no rows.
  WriteListToSheet(list, 2, s);
  ASSERT_TRUE(s.close(&error)) << error.toStdString();
  const QByteArray xml = ReadEntry(path, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(xml.contains("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t></t></is></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t></t></is></c></row>"
                           "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>A</t></is></c>"
                           "<c r=\"B3\" t=\"inlineStr\"><is><t>B</t></is></c></row></sheetData>")) << xml.constData();
  EXPECT_TRUE(xml.contains("<dimension ref=\"A1:B3\"/>")) << xml.constData();
}

TEST_F(ListDbTest, ExportsReportFailureAloneAndAskOnlyAfterAWrite) {
  auto* list = TwoColumnList(&host);
  AddRow(list, {"1", "x"});
  // Written: the question, and the file opened on OK.
  prompter.answer = MsgAnswer::Ok;
  const QString page = dir.filePath("out.html");
  const QString failure = ExportListHtml(list, page);
  EXPECT_EQ(failure, "");
  // An export returns its failure as text, empty on success, and FinishExport goes by it: the
  // question and perhaps the opening, or the failure message alone.
  FinishExport(failure, page);
  EXPECT_EQ(prompter.lines, (QStringList{"?导出提示：|导出成功，是否打开文件？点确定打开，点取消不打开", "open " + page}));
  QFile f(page);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray html = f.readAll();
  EXPECT_TRUE(html.contains("<table width='100%'border=1 cellpadding=2><tr><td>A</td><td>B</td></tr>\r\n<tr><td>1</td>"));
  EXPECT_FALSE(html.contains("{$list1}"));

  // Missing templates and unwritable targets: the failure alone.
  prompter.lines.clear();
  QFile::remove(dir.filePath("template/list1.html"));
  QFile::remove(dir.filePath("template/list1.xlsx"));
  const QString htmlFailure = ExportListHtml(list, dir.filePath("x.html"));
  EXPECT_EQ(htmlFailure, "找不到模板文件：" + dir.filePath("template/list1.html"));
  const QString xlsFailure = ExportListXls(list, dir.filePath("x.xlsx"));
  // The fixed text comes first and a reason follows it, which is why the whole must be longer than
  // the constant.
  EXPECT_TRUE(xlsFailure.startsWith(kExcelFailure)) << xlsFailure.toStdString();
  EXPECT_GT(xlsFailure.size(), kExcelFailure.size());
  // The answer is still OK from above, so the single line below shows that a failed export isn't
  // offered for opening.
  FinishExport(xlsFailure, dir.filePath("x.xlsx"));
  EXPECT_EQ(prompter.lines, QStringList{"!Tolkan软件|" + xlsFailure});
  EXPECT_FALSE(QFile::exists(dir.filePath("x.html")));
  // Template and target folder are both missing, and the template is the one named, so it is
  // checked before the target.
  EXPECT_EQ(ExportListHtml(list, dir.filePath("no-folder/x.html")), "找不到模板文件：" + dir.filePath("template/list1.html"));
}

}  // namespace
}  // namespace tolk
