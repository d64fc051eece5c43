/*
 * Lists the stocked coals with a checkbox each and copies the marked ones into the window that
 * opened the picker. The list is filled once, in the constructor; on confirmation the marked ids
 * are read from the list and their full records fetched again from the database. The target is
 * chosen by the opener's name and looked up at that moment, so the picker holds no pointer to a
 * window that may have closed in the meantime. Database errors and too many marks leave the dialog
 * open with its marks unchanged.
 */
#include "planner/app/frmselect.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmtest.h"
#include "planner/app/listviewfunction.h"
#include "planner/app/prompter.h"
#include "planner/app/screenwidth.h"
#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::PxToTwips;
using FormLayout::TwipsToPx;

// Checked in TransferChecked before the database is read. The main window's grid holds ten coals.
constexpr int kMaxPicked = 10;

}  // namespace

FrmSelect::FrmSelect(const QString& openner, QWidget* parent) : QDialog(parent), openner_(openner) {
  setObjectName(QStringLiteral("frmSelect"));
  setWindowTitle(QStringLiteral("选择煤种参与配煤"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  FormLayout::SetBackColor(this, QColor(0xC0, 0xFF, 0xFF));

  auto* fraTop = new QGroupBox(QStringLiteral("煤种库存"), this);
  fraTop->setObjectName(QStringLiteral("fraTop"));
  Place(fraTop, 120, 120, 13095, 4935);
  lsvTop_ = new QTreeWidget(fraTop);
  lsvTop_->setObjectName(QStringLiteral("lsvTop"));
  lsvTop_->setUniformRowHeights(true);
  Place(lsvTop_, 120, 240, 12855, 4095);
  // The picker inverts a mark on the item's click itself; the list must not
  // toggle it a second time when the click lands on the box.
  connect(lsvTop_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { lsvTop_ItemClick(it); });
  auto* command1 = new QPushButton(QStringLiteral("确定选择"), fraTop);
  command1->setObjectName(QStringLiteral("Command1"));
  Place(command1, 120, 4440, 1575, 375);
  connect(command1, &QPushButton::clicked, this, [this] { TransferChecked(); });
  auto* btnCheckAll = new QPushButton(QStringLiteral("全选"), fraTop);
  btnCheckAll->setObjectName(QStringLiteral("btnCheckAll"));
  Place(btnCheckAll, 2040, 4440, 855, 375);
  connect(btnCheckAll, &QPushButton::clicked, this, [this] { btnCheckAll_Click(); });
  FormLayout::SetTextColor(
      FormLayout::PlaceLabel(fraTop, "Label1", QStringLiteral("在煤种前面√选择要参与配比的煤种"), 3720, 4560, 9255, 255),
      Qt::red);

  // Load: as wide as the screen but 200 twips.
  const int dx = logicalDpiX();
  const double screen = PxToTwips(static_cast<int>(CommonFunction::ScreenWidthPx()), dx);
  // At 96 dpi a screen of 1920 pixels is 28800 twips, giving a dialog of 28600. A screen width of
  // 400 twips or less, such as 0, falls back to 13350, which keeps the widths computed below
  // positive.
  const double width = screen > 400 ? screen - 200 : 13350;
  setFixedSize(TwipsToPx(width, dx), TwipsToPx(5220, logicalDpiY()));
  // The frame keeps 100 twips free on either side of the dialog, and the list the same inside the
  // frame, hence width - 200 and width - 400.
  fraTop->setGeometry(TwipsToPx(100, dx), fraTop->y(), TwipsToPx(width - 200, dx), fraTop->height());
  lsvTop_->setGeometry(TwipsToPx(100, dx), lsvTop_->y(), TwipsToPx(width - 400, dx), lsvTop_->height());
  ListViewFunction::SetCoalColumns(lsvTop_);
  const bool ok = ListViewFunction::FillCoalList(lsvTop_, "select * from meitan");
  // Closed whether or not the fill succeeded, and before the failure report, so the connection is
  // not held while that is shown.
  Dbconnection::CloseConn();
  if (!ok) ReportDatabaseFailure();
  for (int i = 0; i < lsvTop_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = lsvTop_->topLevelItem(i);
    // Without this flag Qt no longer toggles the box itself, while setCheckState still works from
    // code. Setting a state is also what makes the checkbox appear in the row.
    it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    it->setCheckState(0, Qt::Unchecked);
  }
}

// The dialog deletes itself on close. A modal call therefore returns nullptr, and the pointer from
// a modeless call is valid only until the user closes the window.
FrmSelect* FrmSelect::Show(const QString& openner, bool modal) {
  auto* w = new FrmSelect(openner);
  w->setAttribute(Qt::WA_DeleteOnClose);
  if (modal) {
    w->exec();
    return nullptr;  // unloaded on its way out
  }
  w->show();
  return w;
}

void FrmSelect::lsvTop_ItemClick(QTreeWidgetItem* item) {
  if (!item) return;
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Inverts each row's mark: with 3 of 8 coals marked, the other 5 are marked afterwards. A second
// click restores the earlier state.
void FrmSelect::btnCheckAll_Click() {
  for (int i = 0; i < lsvTop_->topLevelItemCount(); ++i) lsvTop_ItemClick(lsvTop_->topLevelItem(i));
}

// Returns the records of the marked rows. With nothing marked it returns an empty list with ok
// true and doesn't open the database, so callers must test ok, not emptiness, to detect a failure.
std::vector<Mei> FrmSelect::CheckedCoals(bool* ok) {
  // The ids are the list's first column, numbers that the catalogue fill
  // took from the database; each is read back as a number before it joins.
  QStringList ids;
  for (int i = 0; i < lsvTop_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lsvTop_->topLevelItem(i);
    if (it->checkState(0) != Qt::Checked) continue;
    bool isNumber = false;
    // The round trip through a number means that just digits and a sign can enter the SQL text; a
    // row whose first column is not a number is skipped.
    const qlonglong id = it->text(0).toLongLong(&isNumber);
    if (isNumber) ids << QString::number(id);
  }
  std::vector<Mei> coals;
  *ok = true;
  if (ids.isEmpty()) return coals;
  if (!Dbconnection::OpenConn()) {
    *ok = false;
    return coals;
  }
  {
    // Ids 3 and 7 give "select * from meitan where id in (3,7)". There is no order by, so records
    // need not come in list order. The inner block destroys the statement before CloseConn runs,
    // and sql is declared first so that it outlives the statement.
    const QByteArray sql = ("select * from meitan where id in (" + ids.join(u',') + ")").toLatin1();
    DbStatement st(sql.constData());
    // One record per row that came back: a coal deleted meanwhile leaves no
    // empty place behind.
    while (st.next()) {
      Mei m = DaoFunction::MeiFromRow(st);
      m.id = static_cast<int32_t>(st.columnInt("id"));
      coals.push_back(std::move(m));
    }
    *ok = st.ok();
  }
  Dbconnection::CloseConn();
  return coals;
}

// With nothing marked the click has no effect. Otherwise the coals go to the main window if it
// opened the picker, else to FrmTest; if the target no longer exists they are discarded and the
// dialog still closes.
void FrmSelect::TransferChecked() {
  int n = 0;
  for (int i = 0; i < lsvTop_->topLevelItemCount(); ++i)
    if (lsvTop_->topLevelItem(i)->checkState(0) == Qt::Checked) ++n;
  if (n > kMaxPicked) {
    CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None,
                              QStringLiteral("最多只能选择") + QString::number(kMaxPicked) + QStringLiteral("种煤"));
    return;
  }
  if (n == 0) return;
  bool ok = true;
  const std::vector<Mei> coals = CheckedCoals(&ok);
  if (!ok) {
    ReportDatabaseFailure();
    return;
  }
  if (openner_ == QLatin1String("frmMain")) {
    if (FrmMain* m = FrmMain::Instance()) m->SetTxtValue(coals);
  } else if (FrmTest* t = FrmTest::Instance()) {
    t->SetTxtValue(coals);
  }
  openner_.clear();
  close();
}

}  // namespace tolk
