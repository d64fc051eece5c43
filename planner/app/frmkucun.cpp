/*
 * Shows the coal table in one reusable window. Open returns the window held in g_frmKucun or
 * builds a new one, whose constructor lays out the controls and ends in Form_Load for the count,
 * the columns and the first fill. The list is filled through addLIST, which picks its query by
 * search_. No second copy of the rows is kept: editing and deleting read the coal's id back from
 * the text of column 0, so that column must go on holding it. Database failures are reported and
 * leave the window open.
 */
#include "planner/app/frmkucun.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmloading.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmupdate.h"
#include "planner/app/listviewfunction.h"
#include "planner/app/pictures.h"
#include "planner/app/prompter.h"
#include "planner/core/commonfunction.h"
#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTreeWidget>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::PxToTwips;
using FormLayout::TwipsToPx;

// Set by the constructor, so a window built without Open is found by Instance too. The QPointer
// turns null by itself when the window is deleted, and that makes Open build a new one after a
// close.
QPointer<FrmKucun> g_frmKucun;

using FormLayout::PlaceLabel;

QLabel* SearchIcon(QWidget* parent, const char* name) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QString::fromLatin1(name));
  icon->setToolTip(QStringLiteral("搜索"));
  icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
  return icon;
}

void SetDarkRedBold(QLabel* label) {
  FormLayout::SetTextColor(label, QColor(0x80, 0x00, 0x00));
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
}

}  // namespace

FrmKucun::FrmKucun(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmKucun"));
  setWindowTitle(QStringLiteral("煤库存"));
  g_frmKucun = this;
  FormLayout::SetBackColor(this, Qt::white);
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(9);
  setFont(f);

  toolbar1_ = new ToolbarControl(this);
  toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
  toolbar1_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar1_->setIconSize(QSize(16, 16));
  // Clicks arrive as 1-based positions in the order of these calls, and the blank entries count:
  // 添加新煤 is 2, 导出Excel is 5, 导出普通 is 6. Inserting or moving a button means changing the cases of
  // Toolbar1_ButtonClick as well.
  toolbar1_->addButton(QString(), QString(), 0);
  toolbar1_->addButton(QStringLiteral("添加新煤"), QString(), 1);
  toolbar1_->addButton(QStringLiteral("编辑煤种"), QString(), 3);
  toolbar1_->addButton(QStringLiteral("删除煤种"), QString(), 6);
  toolbar1_->addButton(QStringLiteral("导出Excel"), QString(), 2);
  toolbar1_->addButton(QStringLiteral("导出普通"), QString(), 5);
  toolbar1_->addButton(QString(), QString(), 0);
  connect(toolbar1_, &ToolbarControl::buttonClick, this, &FrmKucun::Toolbar1_ButtonClick);
  Place(SearchIcon(toolbar1_, "Image2"), 60, 60, 255, 255);
  picture1_ = new QWidget(toolbar1_);
  picture1_->setObjectName(QStringLiteral("Picture1"));
  // Left, top, width and height are in twips, 1440 to the inch: at 96 dpi 15 twips make a pixel,
  // so 6000 is 400 pixels.
  Place(picture1_, 6000, 20, 4575, 495);
  Place(SearchIcon(picture1_, "Image3"), 480, 40, 255, 255);
  txtSearch_ = new QLineEdit(picture1_);
  txtSearch_->setObjectName(QStringLiteral("txtSearch"));
  Place(txtSearch_, 840, 0, 2895, 330);
  auto* cmdSearch = new QPushButton(QStringLiteral("查找"), picture1_);
  cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
  Place(cmdSearch, 3840, 0, 570, 300);
  connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });

  picLEFT_ = new QWidget(this);
  picLEFT_->setObjectName(QStringLiteral("PicLEFT"));
  FormLayout::SetBackColor(picLEFT_, Qt::white);
  Place(picLEFT_, 0, 480, 2220, 7275);
  auto* icon1 = new QLabel(picLEFT_);
  icon1->setObjectName(QStringLiteral("Image1"));
  icon1->setPixmap(Pictures::ToolImage(3).pixmap(16, 16));
  Place(icon1, 120, 120, 255, 255);
  PlaceLabel(picLEFT_, "Label1", QStringLiteral("统计信息"), 480, 120, 1500, 255);
  auto* bar = new QWidget(picLEFT_);
  bar->setObjectName(QStringLiteral("Picture2"));
  FormLayout::SetBackColor(bar, QColor(0xE0, 0xE0, 0xE0));
  Place(bar, 120, 420, 1980, 30);
  auto* icon2 = new QLabel(picLEFT_);
  icon2->setObjectName(QStringLiteral("Image4"));
  icon2->setPixmap(Pictures::ToolImage(2).pixmap(16, 16));
  Place(icon2, 120, 600, 255, 255);
  PlaceLabel(picLEFT_, "Label2", QStringLiteral("共计："), 480, 600, 600, 255);
  labCONUT_ = PlaceLabel(picLEFT_, "labCONUT", QString(), 1080, 600, 1000, 255);
  SetDarkRedBold(labCONUT_);
  SetDarkRedBold(PlaceLabel(picLEFT_, "labDangqian", QString(), 480, 960, 1600, 255));

  listView1_ = new QTreeWidget(this);
  listView1_->setObjectName(QStringLiteral("ListView1"));
  listView1_->setUniformRowHeights(true);
  Place(listView1_, 2280, 480, 8865, 7275);
  ListViewFunction::EnableHeaderSort(listView1_);

  picLOAD_ = new QLabel(QStringLiteral("正在处理数据，请稍候......"), this);
  picLOAD_->setObjectName(QStringLiteral("picLOAD"));
  picLOAD_->setAlignment(Qt::AlignCenter);
  picLOAD_->setAutoFillBackground(true);
  Place(picLOAD_, 0, 0, 4935, 495);
  picLOAD_->hide();

  resize(TwipsToPx(11160, logicalDpiX()), TwipsToPx(7785, logicalDpiY()));
  // Must stay last: it writes to labCONUT_ and listView1_, which have to exist by then.
  Form_Load();
}

FrmKucun::~FrmKucun() = default;

FrmKucun* FrmKucun::Instance() { return g_frmKucun.data(); }

FrmKucun* FrmKucun::Open(bool behindLoading) {
  FrmKucun* w = g_frmKucun.data();
  if (!w) {
    // Unloaded when closed: its filter and list go with it, and the next
    // opening loads the catalogue afresh.
    auto load = [&w] {
      w = new FrmKucun();
      w->setAttribute(Qt::WA_DeleteOnClose);
    };
    // The lambda holds w by reference and w is used right below, so load has to have run by the
    // time Run returns.
    if (behindLoading) FrmLoading::Run(load);
    else load();
  }
  w->showMaximized();
  w->raise();
  w->activateWindow();
  return w;
}

// The count and the list are read separately. The columns are set even when the count fails, so an
// unreadable database still shows the headers over an empty list.
void FrmKucun::Form_Load() {
  bool ok = Dbconnection::OpenConn();
  if (ok) {
    // Declared inside the block so that the statement is destroyed before CloseConn below.
    DbStatement st("select count(*) as zongshu from meitan");
    ok = st.next();
    if (ok) labCONUT_->setText(QString::number(st.columnInt("zongshu")) + QStringLiteral(" 种"));
  }
  Dbconnection::CloseConn();
  ListViewFunction::SetCoalColumns(listView1_);
  search_.reset();
  // One message for a database that cannot be read; the list stays empty.
  if (!ok) {
    ReportDatabaseFailure();
    return;
  }
  addLIST();
}

void FrmKucun::addLIST() {
  PaintNow(this);
  // The name search binds the typed text into the pattern: % and _ keep
  // their meaning for LIKE, a quote is an ordinary character.
  const bool ok = search_ ? ListViewFunction::FillCoalList(
                                listView1_, "select * from meitan where Name like '%' || ? || '%'", *search_)
                          : ListViewFunction::FillCoalList(listView1_, "select * from meitan");
  Dbconnection::CloseConn();
  // A tree item shows a check box only once it has a check state, so each new row needs this. It
  // also means that every refill starts with nothing ticked.
  for (int i = 0; i < listView1_->topLevelItemCount(); ++i)
    listView1_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  if (!ok) ReportDatabaseFailure();
}

void FrmKucun::cmdSearch_Click() {
  // Trimming serves only this test. The filter keeps the text as typed, so spaces around a name
  // take part in the match.
  if (txtSearch_->text().trimmed().isEmpty()) {
    CurrentPrompter().message(QStringLiteral("提示"), MsgIcon::Exclamation, QStringLiteral("请输入要查找的煤名称！"));
    txtSearch_->setFocus();
    return;
  }
  search_ = txtSearch_->text();
  addLIST();
}

void FrmKucun::Toolbar1_ButtonClick(int index) {
  switch (index) {
    case 2: FrmUpdate::Edit(0); break;
    case 3: {
      // Editing follows the selection, not the ticks, and takes the first selected row. Without a
      // selection the click does nothing. Edit(0) above opens the same form for a new coal.
      const QList<QTreeWidgetItem*> sel = listView1_->selectedItems();
      if (listView1_->topLevelItemCount() > 0 && !sel.isEmpty())
        FrmUpdate::Edit(CommonFunction::NumToLong(sel.front()->text(0)));
      break;
    }
    case 4: DeleteChecked(); break;
    case 5: Export(1); break;
    case 6: Export(0); break;
    default: break;
  }
}

bool FrmKucun::AnyChecked() const {
  for (int i = 0; i < listView1_->topLevelItemCount(); ++i)
    if (listView1_->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
  return false;
}

// Works on the ticked rows, whatever is selected. The question comes first and the test for ticks
// after it, so confirming with nothing ticked leads to the second message and leaves the list
// alone.
void FrmKucun::DeleteChecked() {
  if (listView1_->topLevelItemCount() == 0) return;
  if (CurrentPrompter().question(gPublic::AppTitle, MsgIcon::None, QStringLiteral("确认要删除吗？"),
                                 MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  if (!AnyChecked()) {
    CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None, QStringLiteral("请选择您要删除的项"));
    return;
  }
  bool ok = true;
  // Stops at the first coal that cannot be deleted; the coals handled before it are not restored.
  // The refill below runs in both cases, so the list shows what the table really holds.
  for (int i = 0; i < listView1_->topLevelItemCount() && ok; ++i) {
    const QTreeWidgetItem* it = listView1_->topLevelItem(i);
    if (it->checkState(0) == Qt::Checked) ok = DaoFunction::DeleteMei(CommonFunction::NumToLong(it->text(0)));
  }
  if (!ok) ReportDatabaseFailure();
  listView1_->clear();
  addLIST();
}

QString FrmKucun::AskExportFile(int kind) {
  // Kind 0 selects the web page and any other value the workbook, the same split as in Export.
  const QString filter = kind == 0 ? QStringLiteral("普通格式 .html (*.html)|*.html")
                                   : QStringLiteral("Microsoft Excel .xlsx (*.xlsx)|*.xlsx");
  return CurrentPrompter().file(QString(), filter, ListViewFunction::ProposedExportName(), true);
}

void FrmKucun::Export(int kind) {
  const QString path = AskExportFile(kind);
  if (path.isEmpty()) return;
  QString failure;
  if (kind == 0) {
    failure = ListViewFunction::ExportListHtml(listView1_, path);
  } else {
    // Centres the label in the area right of the side panel: with a window of 1000, a panel of 148
    // and a label of 329 pixels, x is (1000 + 148 - 329) / 2 = 409. Its bottom edge lies on the
    // middle line of the window.
    picLOAD_->move((width() + picLEFT_->width() - picLOAD_->width()) / 2, height() / 2 - picLOAD_->height());
    picLOAD_->show();
    picLOAD_->raise();
    // The export runs inside this call, so the event loop gets no turn to draw the label before it
    // is hidden again.
    PaintNow(this);
    failure = ListViewFunction::ExportListXls(listView1_, path);
    picLOAD_->hide();
  }
  ListViewFunction::FinishExport(failure, path);
}

void FrmKucun::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int dx = logicalDpiX(), dy = logicalDpiY();
  toolbar1_->setGeometry(0, 0, width(), TwipsToPx(375, dy));
  const double w = PxToTwips(width(), dx), h = PxToTwips(height(), dy);
  // The limits are in twips, at 96 dpi 553 pixels high or 752 wide; passing one is enough. The
  // opening size of 11160 by 7785 is under both, so the placed layout holds there. Back under both
  // limits, the list and panel keep their last size.
  if (h > 8295 || w > 11280) {
    listView1_->setGeometry(listView1_->x(), listView1_->y(), std::max(0, width() - listView1_->x()),
                            std::max(0, height() - listView1_->y()));
    picLEFT_->resize(picLEFT_->width(), std::max(0, height() - picLEFT_->y()));
  }
  // Keeps the search box 240 twips from the right edge, or at the left edge when the window is too
  // narrow for that.
  picture1_->move(std::max(0, width() - picture1_->width() - TwipsToPx(240, dx)), picture1_->y());
}

}  // namespace tolk
