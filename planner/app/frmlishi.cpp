/*
 * Shows stored blending plans and turns their ratios into tons. LoadPlanList fills lsvLeft_ and
 * selects the newest plan; ShowPlan then takes the id from the current row, keeps it in fanganId_
 * and loads the description, the coals and the solutions. Coals must be loaded before solutions,
 * because row c - 1 of lsvMid_ names and weighs ratio column c of lsvBottom_. Command1_Click
 * overwrites those ratio cells with tons, and Restore reads them from the database again. The
 * caption of command1_ is the only record of which of the two the list shows.
 */
#include "planner/app/frmlishi.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmmain.h"
#include "planner/app/listviewfunction.h"
#include "planner/app/prompter.h"
#include "planner/blend/blendrun.h"
#include "planner/core/commonfunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"
#include "planner/core/inifunction.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include <cmath>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::PxToTwips;
using FormLayout::TwipsToPx;

// These captions carry state: Command1_Click goes back to ratios exactly when the button reads
// kRestore. The two conversion captions act alike; ShowPlan sets the first and Restore the second.
const QString kConvert = QStringLiteral("把如下比例转换成吨");
const QString kConvertAgain = QStringLiteral("将如下比例转换成吨");
const QString kRestore = QStringLiteral("还原");

// The hide keys of config.ini and the quality columns they hide, by position
// (0-based) in the coal list and in the solution list.
struct HideKey {
  // In each entry planColumn is coalColumn + 9, so a quality column added to or moved in one list
  // needs its partner moved too.
  const char* key;
  int coalColumn;
  int planColumn;
};
constexpr HideKey kHideKeys[] = {{"neishui", 2, 11},  {"fenxiji", 6, 15},   {"G", 11, 20},
                                 {"Y", 12, 21},       {"gudingtan", 13, 22}, {"kemoxing", 14, 23},
                                 {"huirongdian", 15, 24}, {"huishoulv", 16, 25}};

QTreeWidget* MakeList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  return list;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(QString::fromLatin1(name));
  return frame;
}

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4.
double RoundHalfEven(double v) { return std::nearbyint(v); }

}  // namespace

FrmLishi::FrmLishi(double screenWidthPx, QWidget* parent) : QWidget(parent), screenWidthPx_(screenWidthPx) {
  setObjectName(QStringLiteral("frmLishi"));
  setWindowTitle(QStringLiteral("历史配比表"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  toolbar1_ = new ToolbarControl(this);
  toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
  toolbar1_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar1_->setIconSize(QSize(16, 16));
  toolbar1_->addSeparatorButton();
  toolbar1_->addButton(QStringLiteral("删除方案"), QString(), 3);
  toolbar1_->addButton(QStringLiteral("导出普通"), QString(), 5);
  toolbar1_->addButton(QStringLiteral("导出Excel"), QString(), 4);
  toolbar1_->addSeparatorButton();
  connect(toolbar1_, &ToolbarControl::buttonClick, this, &FrmLishi::Toolbar1_ButtonClick);

  fraLeft_ = MakeFrame(this, "fraLeft", QStringLiteral("历史配比方案"));
  Place(fraLeft_, 120, 480, 11895, 2055);
  lsvLeft_ = MakeList(fraLeft_, "lsvLeft");
  lsvLeft_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Place(lsvLeft_, 120, 240, 11655, 1695);
  // Only a mouse click triggers this. Code that changes the current item itself has to call
  // ShowPlan afterwards, as Form_Load, Reload and DeletePlans do.
  connect(lsvLeft_, &QTreeWidget::itemClicked, this, [this] { ShowPlan(); });

  fraTop_ = MakeFrame(this, "fraTop", QStringLiteral("要达到的精煤指标"));
  Place(fraTop_, 120, 2640, 11895, 735);
  lbZhibiao_ = new QLabel(fraTop_);
  lbZhibiao_->setObjectName(QStringLiteral("lbZhibiao"));
  lbZhibiao_->setStyleSheet(QStringLiteral("color: grey;"));
  Place(lbZhibiao_, 240, 240, 11535, 375);

  fraMid_ = MakeFrame(this, "fraMid", QStringLiteral("参与的煤种"));
  Place(fraMid_, 120, 3480, 11895, 1935);
  // Unlike lsvBottom_ this list gets no header sort: its row order ties each coal to its ratio
  // column, and sorting it would pair weights with the wrong ratios.
  lsvMid_ = MakeList(fraMid_, "lsvMid");
  Place(lsvMid_, 120, 240, 11655, 1575);

  fraBottom_ = MakeFrame(this, "fraBottom", QStringLiteral("配比方案"));
  Place(fraBottom_, 120, 5520, 11895, 4455);
  auto* label1 = new QLabel(QStringLiteral("配多少吨："), fraBottom_);
  label1->setObjectName(QStringLiteral("Label1"));
  Place(label1, 120, 360, 1050, 255);
  txtZhongliang_ = new QLineEdit(fraBottom_);
  txtZhongliang_->setObjectName(QStringLiteral("txtZhongliang"));
  Place(txtZhongliang_, 1200, 240, 735, 390);
  auto* label2 = new QLabel(QStringLiteral("吨精煤"), fraBottom_);
  label2->setObjectName(QStringLiteral("Label2"));
  Place(label2, 2040, 360, 800, 255);
  command1_ = new QPushButton(kConvert, fraBottom_);
  command1_->setObjectName(QStringLiteral("Command1"));
  Place(command1_, 2880, 240, 2055, 375);
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  lsvBottom_ = MakeList(fraBottom_, "lsvBottom");
  Place(lsvBottom_, 120, 720, 11625, 3675);
  ListViewFunction::EnableHeaderSort(lsvBottom_);

  picLOAD_ = new QLabel(QStringLiteral("正在处理数据，请稍候......"), this);
  picLOAD_->setObjectName(QStringLiteral("picLOAD"));
  picLOAD_->setAlignment(Qt::AlignCenter);
  picLOAD_->setStyleSheet(QStringLiteral("background-color: #C0E0FF;"));
  Place(picLOAD_, 0, 0, 4935, 495);
  picLOAD_->hide();

  const int dx = logicalDpiX(), dy = logicalDpiY();
  resize(TwipsToPx(11160, dx), TwipsToPx(7785, dy));
  Form_Load();
}

// The order matters: ShowPlan needs a current plan and lists whose columns are set up, and
// HideConfigColumns narrows columns that must exist already.
void FrmLishi::Form_Load() {
  LoadPlanList();
  ListViewFunction::SetCoalColumns(lsvMid_);
  ListViewFunction::SetPlanColumns(lsvBottom_, screenWidthPx_);
  ShowPlan();
  HideConfigColumns();
}

void FrmLishi::LoadPlanList() {
  lsvLeft_->clear();
  lsvLeft_->setColumnCount(3);
  lsvLeft_->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("方案名称"), QStringLiteral("方案日期")});
  // Allows a section to shrink to nothing, as column 0 does: it holds the plan id for ShowPlan and
  // DeletePlans but has no width on screen.
  lsvLeft_->header()->setMinimumSectionSize(0);
  ListViewFunction::SetColumnTwips(lsvLeft_, 0, 0);
  ListViewFunction::SetColumnTwips(lsvLeft_, 1, 2000);
  if (!Dbconnection::OpenConn()) {
    ReportDatabaseFailure();
    return;
  }
  bool ok;
  {
    DbStatement st("select id, fanganhao, xinxi, riqi from Lishi_fangan order by id desc limit 500");
    QList<QTreeWidgetItem*> items;
    while (st.next()) {
      auto* it = new QTreeWidgetItem;
      it->setText(0, QString::number(st.columnInt("id")));
      const Value x = st.column("xinxi"), d = st.column("riqi");
      // Text columns may hold null or another type; such a value shows as an empty cell, where a
      // plain std::get would throw.
      it->setText(1, std::holds_alternative<QString>(x) ? std::get<QString>(x) : QString());
      it->setText(2, std::holds_alternative<QString>(d) ? std::get<QString>(d) : QString());
      items << it;
    }
    lsvLeft_->addTopLevelItems(items);
    // The loop ends when next() returns false, so the statement is asked afterwards whether it
    // ended well. After a failure the rows read so far stay listed.
    ok = st.ok();
  }
  Dbconnection::CloseConn();
  if (!ok) ReportDatabaseFailure();
  // The list selects its first item after it is filled: the newest plan.
  if (lsvLeft_->topLevelItemCount() > 0) lsvLeft_->setCurrentItem(lsvLeft_->topLevelItem(0));
}

void FrmLishi::Reload() {
  LoadPlanList();
  ShowPlan();
}

void FrmLishi::HideConfigColumns() {
  // By position: a coal named with a G or Y keeps its ratio column.
  for (const HideKey& k : kHideKeys) {
    // Hiding means width 0. The column stays in place, so the positions used elsewhere do not
    // shift.
    if (!iniFunction::ReadHideKey(QString::fromLatin1(k.key))) continue;
    ListViewFunction::SetColumnTwips(lsvMid_, k.coalColumn, 0);
    ListViewFunction::SetColumnTwips(lsvBottom_, k.planColumn, 0);
  }
}

// Loads the current plan into the three views. With no plan, or with neither a current nor a
// selected row, it returns and leaves them as they are, so a caller that removed plans must clear
// them first.
void FrmLishi::ShowPlan() {
  if (lsvLeft_->topLevelItemCount() == 0) return;
  QTreeWidgetItem* item = lsvLeft_->currentItem();
  if (!item) {
    const QList<QTreeWidgetItem*> sel = lsvLeft_->selectedItems();
    if (sel.isEmpty()) return;
    item = sel.front();
  }
  fanganId_ = CommonFunction::NumToLong(item->text(0));
  if (!Dbconnection::OpenConn()) {
    ReportDatabaseFailure();
    return;
  }
  bool ok = true;
  {
    DbStatement st("select xinxi from Lishi_fangan where id=? limit 1");
    st.bindInt(1, fanganId_);
    if (st.next()) {
      const Value x = st.column("xinxi");
      QString text = std::holds_alternative<QString>(x) ? std::get<QString>(x) : QString();
      // The stored line breaks are removed without a space in their place, because the label is
      // only one line high.
      lbZhibiao_->setText(text.remove(QStringLiteral("\r\n")));
    }
    ok = st.ok();
  }
  // The call stands left of && ok so that it runs even after an earlier failure; with ok first,
  // the coals would be skipped and the old plan's rows would remain. The same goes for
  // FillPlanRows below.
  ok = ListViewFunction::FillCoalList(lsvMid_, "select * from Lishi_meitan where followid=? order by id asc",
                                      static_cast<int64_t>(fanganId_)) && ok;
  QStringList names;
  for (int i = 0; i < lsvMid_->topLevelItemCount(); ++i) names << lsvMid_->topLevelItem(i)->text(1);
  // The coal names, in row order, become the captions of the ratio columns, so this has to follow
  // the fill of lsvMid_.
  ListViewFunction::NameRatioColumns(lsvBottom_, names.join(u','));
  ok = ListViewFunction::FillPlanRows(lsvBottom_,
                                      "select * from Lishi_Peibibiao where followid=? order by jiage asc",
                                      static_cast<int64_t>(fanganId_)) && ok;
  Dbconnection::CloseConn();
  if (!ok) ReportDatabaseFailure();
  // The list has just been filled with stored ratios, so the button must offer conversion again,
  // even if the plan shown before was in tons.
  command1_->setText(kConvert);
}

// Looks the column up by its caption. The result is 1-based so that 0 can mean "not found";
// callers subtract 1 before indexing.
int FrmLishi::ShovelWeightColumn() const {
  for (int c = 0; c < lsvMid_->columnCount(); ++c)
    if (lsvMid_->headerItem()->text(c) == QStringLiteral("每铲重量")) return c + 1;
  return 0;
}

void FrmLishi::Command1_Click() {
  const QString tons = txtZhongliang_->text();
  auto say = [](const QString& text) { CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None, text); };
  if (tons.isEmpty()) {
    say(QStringLiteral("您要配多少吨，请先填写"));
    return;
  }
  if (!CommonFunction::IsNumeric(tons)) {
    say(QStringLiteral("请将配多少吨煤填写成数字！"));
    return;
  }
  if (lsvBottom_->topLevelItemCount() == 0) return;
  const int32_t total = CommonFunction::NumToLong(tons);
  // The plan's own description decides the mode: if it starts with the shovel mark, the ratios are
  // numbers of shovels and have to be weighed.
  planChanMode_ = lbZhibiao_->text().startsWith(BlendRun::kShovelMark);
  // Tested before the check for a positive amount, so going back to ratios works with 0 in the
  // box. The box must still hold a number, since those checks come earlier.
  if (command1_->text() == kRestore) {
    Restore();
    return;
  }
  // Whole tons of clean coal: a blend of no or negative weight has no tons
  // to share out, and the list keeps its ratios.
  if (total <= 0) {
    say(QStringLiteral("配多少吨必须大于0，请重新填写"));
    return;
  }
  const int m = lsvMid_->topLevelItemCount();
  const int wcol = ShovelWeightColumn();
  // Takes the 1-based coal number, which is also its ratio column. Without a weight column each
  // weight is 0, so in shovel mode every row sums to 0 and is left alone.
  auto weight = [&](int c) {
    return wcol > 0 ? CommonFunction::NumToDouble(lsvMid_->topLevelItem(c - 1)->text(wcol - 1)) : 0.0;
  };
  for (int r = 0; r < lsvBottom_->topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = lsvBottom_->topLevelItem(r);
    // The total of the row: shares of weight; in shovel mode the shovels
    // times their weight, summed exactly so that the tons add up.
    double s = 0;
    for (int c = 1; c <= m; ++c) {
      const double ratio = CommonFunction::NumToDouble(row->text(c));
      if (planChanMode_) {
        s += weight(c) * ratio;
      } else {
        // The running total is rounded after each coal, which leaves whole ratios as they are: 30,
        // 50 and 20 give 100.
        s = RoundHalfEven(s + ratio);
      }
    }
    if (s == 0) continue;  // nothing to share out: the row keeps its ratios
    for (int c = 1; c <= m; ++c) {
      const double x = CommonFunction::ParseNumber(row->text(c)).value_or(0.0);
      // Each coal gets its part of the row total. For 600 tons, ratios 30, 50, 20 become 180, 300,
      // 120. In shovel mode, 4 shovels of weight 3 and 6 of weight 2 make s = 24, so 100 tons
      // split into 50 and 50.
      const double t = planChanMode_ ? (x * weight(c) / s) * total : (x / s) * total;
      row->setText(c, t == 0 ? QStringLiteral("0.00") : CommonFunction::FormatNum(t));
    }
  }
  command1_->setText(kRestore);
}

// Reads the ratios again instead of computing back from the cells, which hold formatted tons. The
// plan is the one in fanganId_, the last one ShowPlan took up.
void FrmLishi::Restore() {
  const bool ok = ListViewFunction::FillPlanRows(
      lsvBottom_, "select * from Lishi_Peibibiao where followid=? order by jiage asc", static_cast<int64_t>(fanganId_));
  Dbconnection::CloseConn();
  if (!ok) ReportDatabaseFailure();
  command1_->setText(kConvertAgain);
}

void FrmLishi::Toolbar1_ButtonClick(int index) {
  switch (index) {
    case 2: DeletePlans(); break;
    case 3: Export(0); break;
    case 4: Export(1); break;
    default: break;
  }
}

// Each selected plan is deleted in a transaction of its own. The first failure rolls that plan
// back and ends the loop, while plans committed before it stay deleted.
void FrmLishi::DeletePlans() {
  if (lsvLeft_->topLevelItemCount() == 0) return;
  if (CurrentPrompter().question(gPublic::AppTitle, MsgIcon::None, QStringLiteral("确定要删除此方案吗？"),
                                 MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  if (!Dbconnection::OpenConn()) {
    ReportDatabaseFailure();
    return;
  }
  bool ok = true;
  // selectedItems returns a list of its own, so deleting items inside the loop does not disturb
  // the iteration.
  for (QTreeWidgetItem* item : lsvLeft_->selectedItems()) {
    const int64_t id = item->text(0).toLongLong();
    // A plan goes as a whole: its solutions, its coals and its row.
    bool planOk = DbStatement("BEGIN").exec();
    for (const char* sql : {"delete from Lishi_Peibibiao where followid=?", "delete from Lishi_meitan where followid=?",
                            "delete from Lishi_fangan where Id=?"}) {
      if (!planOk) break;
      DbStatement st(sql);
      st.bindInt(1, id);
      planOk = st.exec();
    }
    if (planOk && DbStatement("COMMIT").exec()) {
      // Deleting the item also takes it out of the tree. It waits for the commit, so a plan still
      // in the database keeps its row.
      delete item;
    } else {
      DbStatement("ROLLBACK").exec();
      ok = false;
      break;
    }
  }
  Dbconnection::CloseConn();
  if (!ok) ReportDatabaseFailure();
  // ShowPlan returns at once when no plan is left, so without clearing here the deleted plan would
  // stay on screen.
  lsvMid_->clear();
  lsvBottom_->clear();
  lbZhibiao_->clear();
  if (lsvLeft_->topLevelItemCount() > 0 && !lsvLeft_->currentItem())
    lsvLeft_->setCurrentItem(lsvLeft_->topLevelItem(0));
  ShowPlan();
}

QString FrmLishi::AskExportFile(int kind) {
  const QString filter = kind == 0 ? QStringLiteral("HTML .html (*.html)|*.html")
                                   : QStringLiteral("Microsoft Excel .xlsx (*.xlsx)|*.xlsx");
  return CurrentPrompter().file(QString(), filter, ListViewFunction::ProposedExportName(), true);
}

// Both formats are made from the lists as they stand, so after a conversion the file holds tons,
// not ratios.
void FrmLishi::Export(int kind) {
  const QString path = AskExportFile(kind);
  if (path.isEmpty()) return;
  QString failure;
  if (kind == 0) {
    failure = ExportPlanHtml(path);
  } else {
    picLOAD_->move((width() - picLOAD_->width()) / 2, height() / 2 - picLOAD_->height());
    picLOAD_->show();
    picLOAD_->raise();
    failure = ExportPlanXls(path);
    picLOAD_->hide();
  }
  ListViewFunction::FinishExport(failure, path);
}

QString FrmLishi::ExportPlanHtml(const QString& path) {
  // The page comes from a template whose three marks are replaced by the description and the two
  // tables. The description is free text and is escaped, so that a < in it does not become markup.
  return ListViewFunction::WriteHtmlPage(
      QStringLiteral("list2.html"), path,
      {{QStringLiteral("{$destination}"), ListViewFunction::HtmlEscape(lbZhibiao_->text())},
       {QStringLiteral("{$list1}"), ListViewFunction::ListToHtmlTable(lsvMid_)},
       {QStringLiteral("{$list2}"), ListViewFunction::ListToHtmlTable(lsvBottom_)}});
}

QString FrmLishi::ExportPlanXls(const QString& path) {
  XlsxSheet sheet;
  const QString failure = ListViewFunction::OpenWorkbookCopy(QStringLiteral("list2.xlsx"), path, sheet);
  if (!failure.isEmpty()) return failure;
  // Rows are appended in order: two blank ones, the description, a blank one and the caption of
  // the coal list, which follows directly.
  for (const QString& t : {QString(), QString(), lbZhibiao_->text(), QString(), QStringLiteral("参与配比的煤")})
    sheet.addRow({t});
  ListViewFunction::WriteListToSheet(lsvMid_, 0, sheet);
  sheet.addRow({QString()});
  sheet.addRow({QStringLiteral("方案列表")});
  ListViewFunction::WriteListToSheet(lsvBottom_, 0, sheet);
  QString error;
  // The workbook counts as written only when close succeeds, so its error is returned as the
  // export's failure.
  if (!sheet.close(&error)) return ListViewFunction::kExcelFailure + error;
  return QString();
}

void FrmLishi::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int dx = logicalDpiX(), dy = logicalDpiY();
  toolbar1_->setGeometry(0, 0, width(), TwipsToPx(375, dy));
  const double w = PxToTwips(width(), dx), h = PxToTwips(height(), dy);
  // Up to 8295 twips high and 11280 wide, only the toolbar follows the window; the frames and
  // lists keep their last geometry.
  if (!(h > 8295 || w > 11280)) return;
  auto setX = [&](QWidget* c, double left, double width) {
    c->setGeometry(TwipsToPx(left, dx), c->y(), TwipsToPx(width, dx), c->height());
  };
  for (QGroupBox* f : {fraLeft_, fraMid_, fraBottom_, fraTop_}) setX(f, 100, w - 200);
  // The frames are resized first because each list takes its width from its parent frame, less 200
  // twips.
  for (QTreeWidget* l : {lsvLeft_, lsvMid_, lsvBottom_}) setX(l, 100, PxToTwips(l->parentWidget()->width(), dx) - 200);
  const double leftWidth = PxToTwips(lsvLeft_->width(), dx);
  ListViewFunction::SetColumnTwips(lsvLeft_, 0, 0);
  // The hidden id column gets nothing and the other two share the width 3 to 1: a list 12000 twips
  // wide gives 9000 to the name and 3000 to the date.
  ListViewFunction::SetColumnTwips(lsvLeft_, 1, static_cast<int>(leftWidth * 3 / 4));
  ListViewFunction::SetColumnTwips(lsvLeft_, 2, static_cast<int>(leftWidth / 4));
  const double bottomTop = PxToTwips(fraBottom_->y(), dy);
  fraBottom_->resize(fraBottom_->width(), TwipsToPx(h - bottomTop, dy));
  // What is left below the amount box, measured after the frame took its new height: a frame of
  // 4455 twips with the box at 240 and 390 high leaves 4455 - 200 - 240 - 390 = 3625. In a very
  // low window this can be negative, hence the max with 0.
  const double lsvHeight = PxToTwips(fraBottom_->height(), dy) - 200 - PxToTwips(txtZhongliang_->y(), dy) -
                           PxToTwips(txtZhongliang_->height(), dy);
  lsvBottom_->resize(lsvBottom_->width(), TwipsToPx(std::max(0.0, lsvHeight), dy));
  lbZhibiao_->resize(TwipsToPx(PxToTwips(fraTop_->width(), dx) - 200, dx), lbZhibiao_->height());
}

}  // namespace tolk
