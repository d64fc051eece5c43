// The planner's list views: their column sets (coals, solutions of a plan),
// their rows from the coal database, the sorting on a header click, and the
// export of a list as a web-page table or as rows of a workbook.
#pragma once

#include "planner/core/xlsxsheet.h"

#include <QString>
#include <QStringList>

#include <vector>

class QTreeWidget;

namespace tolk::ListViewFunction {

// Width of the plan list's value columns (twips) for a screen width in pixels.
int PlanColumnWidth(double screenWidthPx);

// Replaces the columns by the coal column set (20 columns).
void SetCoalColumns(QTreeWidget* list);
// Replaces the columns by the plan column set (27 columns); widths for the
// given screen width in pixels, or the primary screen's when negative.
void SetPlanColumns(QTreeWidget* list, double screenWidthPx = -1);
// Captions "d1" .. "d10" on the ratio columns, then the names (split at ",")
// on the first of them.
void NameRatioColumns(QTreeWidget* list, const QString& names);
// The column's width in twips as the column set gave it (0: hidden).
int ColumnTwips(const QTreeWidget* list, int column);
void SetColumnTwips(QTreeWidget* list, int column, int twips);

// Rows of coals / solutions from a query (one "?" bound to param when given).
// The database connection stays open for the caller to close. False when the
// database failed.
bool FillCoalList(QTreeWidget* list, const char* sql, const QString& param = QString());
bool FillCoalList(QTreeWidget* list, const char* sql, int64_t id);
bool FillPlanRows(QTreeWidget* list, const char* sql, int64_t id);

// The sorting rule of a header click: one order per list, flipped at every
// click (the first click sorts descending), the clicked column the key, and
// the list kept sorted when it is filled again.
void EnableHeaderSort(QTreeWidget* list);
void ColumnClick(QTreeWidget* list, int column);

// The list as a web-page table, every column (hidden ones too), texts
// escaped.
QString ListToHtmlTable(const QTreeWidget* list);
// Text escaped for a web page: & < > " '.
QString HtmlEscape(const QString& text);
// Replaces every placeholder of the template in one pass: text put in is
// never searched again.
QString FillPlaceholders(const QString& page, const std::vector<std::pair<QString, QString>>& values);

// Appends the list to the sheet: blankRows rows with one empty text, the
// caption row, one row per item.
void WriteListToSheet(const QTreeWidget* list, int blankRows, XlsxSheet& sheet);

// The result of an export: "" when the file was written, else the message
// to show.
inline const QString kExcelFailure = QStringLiteral("导出excel失败，请联系软件作者，或者请您导入普通格式的文件即可！");
// The template file of the program folder ("template/<name>").
QString TemplatePath(const QString& name);
// Copies the workbook template to target (replacing it) and opens its Sheet1.
QString OpenWorkbookCopy(const QString& templateName, const QString& target, XlsxSheet& sheet);
QString ExportListXls(const QTreeWidget* list, const QString& target);
QString ExportListHtml(const QTreeWidget* list, const QString& target);
// Writes a web page from a template; "" or the failure message.
QString WriteHtmlPage(const QString& templateName, const QString& target,
                      const std::vector<std::pair<QString, QString>>& values);

// The proposed name of an export file: Tolkan软件_yy-MM-dd-hh-mm-ss.
QString ProposedExportName();
// After an export: the failure alone, or the question whether to open the
// written file (opened on OK).
void FinishExport(const QString& failure, const QString& path);

}  // namespace tolk::ListViewFunction
