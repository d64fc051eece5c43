/*
 * Sets up the coal and plan lists, fills them from the database, sorts them and exports them to a
 * workbook or an HTML page. The columns must be set before filling, because the fill functions
 * write to fixed column numbers that follow the tables here. What must survive a refill is kept on
 * the widget itself: widths in the header item, the sort order in dynamic properties. The exports
 * read the texts out of the list, so they give the rows in the order shown. Export functions
 * return "" on success or a message, which FinishExport shows.
 */
#include "planner/app/listviewfunction.h"

#include "planner/app/formlayout.h"
#include "planner/app/prompter.h"
#include "planner/app/screenwidth.h"
#include "planner/core/commonfunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/filefunction.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

namespace tolk::ListViewFunction {
namespace {

using CommonFunction::FormatNum;

// Keeps the width in twips beside the header text, since the exact value cannot be regained from a
// rounded pixel width.
constexpr int kTwipsRole = Qt::UserRole + 1;

struct Column {
  const char* caption;
  int width;           // twips; -1: the plan width w, -2: w + 100
  const char* source;  // database column
};

// The index in this table is the column number in the list. FillCoalRows handles entries 0 and 1
// itself and runs over 2 to 19, so its bound must change when an entry is added.
const Column kCoalColumns[] = {
    {"编号", 800, "id"},           {"名称", 1800, "Name"},           {"内水", 900, "neishui"},
    {"全水", 900, "ShuiFen"},      {"发热量", 900, "ReLiang"},       {"高位", 900, "GaoWeiReLiang"},
    {"分析基", 900, "fenxiji"},    {"硫分", 900, "Liu"},             {"灰分", 900, "HuiFen"},
    {"挥发分", 900, "HuiFaFen"},   {"挥vdaf", 900, "HuiFaFenVdaf"}, {"粘结G", 900, "G"},
    {"胶质Y", 900, "Y"},           {"固定碳", 900, "gudingtan"},     {"可磨性", 900, "kemoxing"},
    {"灰熔点", 900, "huirongdian"}, {"回收率", 900, "huishoulv"},     {"库存", 900, "Kucun"},
    {"每铲重量", 900, "MeiChan"},   {"价格", 900, "JiaGe"}};

// Entry k is list column 11 + k, after the hidden id column and the ten ratio columns; the price,
// entry 15, stands in column 26. FillPlanRows counts these 16 entries by number.
const Column kPlanQualityColumns[] = {
    {"内水", -1, "neishui"},      {"全水", -1, "ShuiFen"},         {"发热量", -1, "ReLiang"},
    {"高位", -1, "GaoWeiReLiang"}, {"分析基", -1, "fenxiji"},       {"硫分", -1, "Liu"},
    {"灰分", -1, "HuiFen"},        {"挥发分", -1, "HuiFaFen"},      {"挥vdaf", -1, "HuiFaFenVdaf"},
    {"粘结G", -1, "G"},            {"胶质Y", -1, "Y"},              {"固定碳", -1, "gudingtan"},
    {"可磨性", -1, "kemoxing"},    {"灰熔点", -1, "huirongdian"},   {"回收率", -1, "huishoulv"},
    {"价格", -2, "JiaGe"}};

// The 11 in FillPlanRows is this count plus the id column; the two must change together.
constexpr int kRatioColumns = 10;
// Width of every value column of the coal set.
constexpr int kValueColumnTwips = 900;

// Text is taken as it is and a double goes through GeneralForm; a value of any other kind gives an
// empty string.
QString ValueText(const Value& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) return CommonFunction::GeneralForm(*d);
  return QString();
}

void ResetColumns(QTreeWidget* list, const QStringList& captions, const std::vector<int>& twips) {
  list->clear();
  list->setColumnCount(static_cast<int>(captions.size()));
  list->setHeaderLabels(captions);
  list->setRootIsDecorated(false);
  // A stretched last section would ignore the width set for it below.
  list->header()->setStretchLastSection(false);
  // Without this the header could hold narrow columns at a minimum width of its own.
  list->header()->setMinimumSectionSize(0);
  for (int c = 0; c < static_cast<int>(twips.size()); ++c) SetColumnTwips(list, c, twips[c]);
}

// The font of a list whose values ("6485.00", two decimals of a four-digit
// value) show whole in its narrowest value column of columnTwips: the CJK
// face that the names are drawn in anyway, whose digits are narrow, at the
// largest size that fits.
void FitValues(QTreeWidget* list, int columnTwips) {
  QFont f = list->font();
  f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QApplication::font().family()});
  list->setFont(f);
  // Qt's item views keep the focus frame margin plus one pixel free on both sides of a text. With
  // a frame margin of 2 that makes 2 * (2 + 1) = 6 pixels the digits cannot use.
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  FormLayout::FitFont(list, QStringLiteral("0000.00"), FormLayout::TwipsToPx(columnTwips, list->logicalDpiX()) - margin);
}

// Keeps a list sorted by its key after it is filled again.
void Resort(QTreeWidget* list) {
  // The property is set by the first header click; until then it reads as false and the rows stay
  // in the order of the query.
  if (!list->property("sorted").toBool()) return;
  list->sortItems(list->property("sortKey").toInt(),
                  list->property("sortAscending").toBool() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace

// Takes pixels and returns twips. Each limit belongs to the next step: 1279 gives 700, 1280 gives
// 810, and 1920 or more gives 1200.
int PlanColumnWidth(double px) {
  if (px < 1280) return 700;
  if (px < 1440) return 810;
  if (px < 1600) return 900;
  if (px < 1920) return 1000;
  return 1200;
}

// Gives 0 for a column whose width was never set through SetColumnTwips.
int ColumnTwips(const QTreeWidget* list, int column) {
  return list->headerItem()->data(column, kTwipsRole).toInt();
}

void SetColumnTwips(QTreeWidget* list, int column, int twips) {
  list->headerItem()->setData(column, kTwipsRole, twips);
  list->setColumnWidth(column, FormLayout::TwipsToPx(twips, list->logicalDpiX()));
  // A width of 0 means hidden, and any other width shows the column again.
  list->setColumnHidden(column, twips == 0);
}

void SetCoalColumns(QTreeWidget* list) {
  QStringList captions;
  std::vector<int> widths;
  for (const Column& c : kCoalColumns) {
    captions << QString::fromUtf8(c.caption);
    widths.push_back(c.width);
  }
  ResetColumns(list, captions, widths);
  FitValues(list, kValueColumnTwips);
}

// A negative width asks for the real screen. A screen 1366 pixels wide gives w = 810, so the ratio
// and quality columns get 810 twips and the price 910.
void SetPlanColumns(QTreeWidget* list, double screenWidthPx) {
  const int w = PlanColumnWidth(screenWidthPx < 0 ? CommonFunction::ScreenWidthPx() : screenWidthPx);
  QStringList captions{QStringLiteral("序")};
  // The first column gets width 0 and so is hidden; FillPlanRows keeps the plan's id in it.
  std::vector<int> widths{0};
  for (int i = 1; i <= kRatioColumns; ++i) {
    captions << QStringLiteral("D%1").arg(i);
    widths.push_back(w);
  }
  for (const Column& c : kPlanQualityColumns) {
    captions << QString::fromUtf8(c.caption);
    widths.push_back(c.width == -2 ? w + 100 : w);
  }
  ResetColumns(list, captions, widths);
  FitValues(list, w);
}

void NameRatioColumns(QTreeWidget* list, const QString& names) {
  // All ten headings are reset first, so no name from the plan shown before remains. With the
  // names "A,B", columns 1 and 2 become A and B, and columns 3 to 10 keep d3 to d10.
  for (int i = 1; i <= kRatioColumns; ++i) list->headerItem()->setText(i, QStringLiteral("d%1").arg(i));
  if (names.isEmpty()) return;
  const QStringList parts = names.split(u',');
  // Names beyond the tenth are dropped, as the columns after the ratios belong to the quality
  // values.
  for (int i = 0; i < parts.size() && i < kRatioColumns; ++i) list->headerItem()->setText(1 + i, parts[i]);
}

namespace {

bool FillCoalRows(QTreeWidget* list, DbStatement& st) {
  list->clear();
  // Collected first and added in one call, so the list takes in the rows as one change instead of
  // one per coal.
  QList<QTreeWidgetItem*> items;
  while (st.next()) {
    auto* it = new QTreeWidgetItem;
    it->setText(0, QString::number(st.columnInt("id")));
    it->setText(1, ValueText(st.column("Name")));
    for (int c = 2; c < 20; ++c) it->setText(c, FormatNum(st.column(kCoalColumns[c].source)));
    items << it;
  }
  list->addTopLevelItems(items);
  Resort(list);
  // next() ends the loop at the last row and on an error alike; ok() tells the two apart. Rows
  // read before an error stay in the list.
  return st.ok();
}

}  // namespace

bool FillCoalList(QTreeWidget* list, const char* sql, const QString& param) {
  // Cleared before the connection is tried, so a failure leaves an empty list and not the old
  // rows.
  list->clear();
  if (!Dbconnection::OpenConn()) return false;
  DbStatement st(sql);
  // Only a null QString means that the statement has no parameter; an empty but non-null string is
  // still bound.
  if (!param.isNull()) st.bind(1, param);
  return FillCoalRows(list, st);
}

bool FillCoalList(QTreeWidget* list, const char* sql, int64_t id) {
  list->clear();
  if (!Dbconnection::OpenConn()) return false;
  DbStatement st(sql);
  st.bindInt(1, id);
  return FillCoalRows(list, st);
}

// Writes the id to column 0, the whole-number ratios d1 to d10 to columns 1 to 10 and the quality
// values to columns 11 to 26. Returns false when the database cannot be opened or reading fails.
bool FillPlanRows(QTreeWidget* list, const char* sql, int64_t id) {
  list->clear();
  if (!Dbconnection::OpenConn()) return false;
  DbStatement st(sql);
  st.bindInt(1, id);
  QList<QTreeWidgetItem*> items;
  while (st.next()) {
    auto* it = new QTreeWidgetItem;
    it->setText(0, QString::number(st.columnInt("id")));
    for (int i = 1; i <= kRatioColumns; ++i)
      it->setText(i, QString::number(CommonFunction::NumToLong(st.column(QStringLiteral("d%1").arg(i).toLatin1().constData()))));
    for (int k = 0; k < 16; ++k) it->setText(11 + k, FormatNum(st.column(kPlanQualityColumns[k].source)));
    items << it;
  }
  list->addTopLevelItems(items);
  Resort(list);
  return st.ok();
}

// Call it once per list: a second connection would run ColumnClick twice per click and flip the
// order straight back.
void EnableHeaderSort(QTreeWidget* list) {
  list->header()->setSectionsClickable(true);
  list->setProperty("sortAscending", true);
  QObject::connect(list->header(), &QHeaderView::sectionClicked, list,
                   [list](int section) { ColumnClick(list, section); });
}

void ColumnClick(QTreeWidget* list, int column) {
  // The list's one order flips at every click, whichever column is clicked;
  // it starts ascending, so the first click sorts descending.
  const QVariant current = list->property("sortAscending");
  // A list without the property counts as ascending, so its first click sorts descending too.
  list->setProperty("sortAscending", current.isValid() ? !current.toBool() : false);
  list->setProperty("sortKey", column);
  list->setProperty("sorted", true);
  Resort(list);
}

// Works through the text once, character by character. Replacing one sign after another in the
// whole text could escape the ampersands of earlier replacements again.
QString HtmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

QString ListToHtmlTable(const QTreeWidget* list) {
  QString t = QStringLiteral("<table width='100%'border=1 cellpadding=2>");
  t += QStringLiteral("<tr>");
  // Runs over every column, so hidden ones, such as the id of the plan list, are written as well.
  for (int c = 0; c < list->columnCount(); ++c)
    t += QStringLiteral("<td>") + HtmlEscape(list->headerItem()->text(c)) + QStringLiteral("</td>");
  t += QStringLiteral("</tr>\r\n");
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* it = list->topLevelItem(r);
    t += QStringLiteral("<tr>");
    for (int c = 0; c < list->columnCount(); ++c)
      t += QStringLiteral("<td>") + HtmlEscape(it->text(c)) + QStringLiteral("</td>");
    t += QStringLiteral("</tr>\r\n");
  }
  t += QStringLiteral("</table>");
  return t;
}

// Goes through the page once and never searches inserted text, so a coal name that looks like a
// placeholder stays as it is. For the page "a{x}b" with {x} standing for 1, it copies a, finds the
// key at position 1, adds 1, jumps to position 4 and copies b, giving "a1b". When two keys match
// at one place, the earlier entry wins.
QString FillPlaceholders(const QString& page, const std::vector<std::pair<QString, QString>>& values) {
  QString out;
  out.reserve(page.size());
  qsizetype i = 0;
  while (i < page.size()) {
    bool replaced = false;
    for (const auto& [key, value] : values) {
      // An empty key would match everywhere without moving i forward, and the loop would never
      // end.
      if (!key.isEmpty() && QStringView(page).mid(i).startsWith(key)) {
        out += value;
        i += key.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += page[i++];
  }
  return out;
}

void WriteListToSheet(const QTreeWidget* list, int blankRows, XlsxSheet& sheet) {
  // Each blank row holds one empty cell. ExportListXls asks for two, so its captions go into the
  // third row added.
  for (int b = 0; b < blankRows; ++b) sheet.addRow({QString()});
  QStringList captions;
  for (int c = 0; c < list->columnCount(); ++c) captions << list->headerItem()->text(c);
  sheet.addRow(captions);
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(r)->text(c);
    sheet.addRow(cells);
  }
}

QString TemplatePath(const QString& name) {
  return QDir(gPublic::ProgramFolder()).filePath(QStringLiteral("template/") + name);
}

QString OpenWorkbookCopy(const QString& templateName, const QString& target, XlsxSheet& sheet) {
  const QString source = TemplatePath(templateName);
  // Checked before the target is touched, so a missing template does not cost the user an existing
  // file.
  if (!FileFunction::FileExists(source)) return kExcelFailure + QStringLiteral("找不到模板文件 ") + source;
  // QFile::copy never overwrites, so an old target has to go first. This fails, for example, while
  // another program on Windows holds the file open.
  if (QFile::exists(target) && !QFile::remove(target)) return kExcelFailure + QStringLiteral("无法替换文件 ") + target;
  QFile src(source);
  if (!src.copy(target)) return kExcelFailure + src.errorString();
  // The copy takes over the template's permissions; from a read-only template it could not be
  // written to without this.
  QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
  QString error;
  if (!sheet.open(target, QStringLiteral("Sheet1"), &error)) return kExcelFailure + error;
  return QString();
}

QString ExportListXls(const QTreeWidget* list, const QString& target) {
  XlsxSheet sheet;
  QString failure = OpenWorkbookCopy(QStringLiteral("list1.xlsx"), target, sheet);
  if (!failure.isEmpty()) return failure;
  WriteListToSheet(list, 2, sheet);
  QString error;
  // Closing can fail as well, so success is reported only after it.
  if (!sheet.close(&error)) return kExcelFailure + error;
  return QString();
}

// The values go into the page unchanged, so a caller must escape plain text itself;
// ListToHtmlTable has already done so for its cells.
QString WriteHtmlPage(const QString& templateName, const QString& target,
                      const std::vector<std::pair<QString, QString>>& values) {
  const QString source = TemplatePath(templateName);
  if (!FileFunction::FileExists(source)) return QStringLiteral("找不到模板文件：") + source;
  const QString page = FillPlaceholders(FileFunction::ReadFile(source, true), values);
  if (!FileFunction::WriteFilePath(target, page)) return QStringLiteral("无法写入文件：") + target;
  return QString();
}

QString ExportListHtml(const QTreeWidget* list, const QString& target) {
  return WriteHtmlPage(QStringLiteral("list1.html"), target, {{QStringLiteral("{$list1}"), ListToHtmlTable(list)}});
}

// Dashes stand in the time because Windows allows no colons in file names. The name has no
// extension, and two calls within the same second give the same one.
QString ProposedExportName() {
  return QStringLiteral("Tolkan软件_") + QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd-HH-mm-ss"));
}

// An empty failure means success. Only then is the user asked, and the file is opened on OK alone.
void FinishExport(const QString& failure, const QString& path) {
  if (!failure.isEmpty()) {
    CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None, failure);
    return;
  }
  const MsgAnswer a = CurrentPrompter().question(QStringLiteral("导出提示："), MsgIcon::None,
                                                 QStringLiteral("导出成功，是否打开文件？点确定打开，点取消不打开"),
                                                 MsgButtons::OkCancel);
  if (a == MsgAnswer::Ok) CurrentPrompter().open(path);
}

}  // namespace tolk::ListViewFunction
