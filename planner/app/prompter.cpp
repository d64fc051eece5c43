#include "planner/app/prompter.h"

#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QUrl>

namespace tolk {
namespace {

Prompter* g_prompter = nullptr;

QMessageBox::Icon BoxIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Runs a message box whose title shows whole in the title bar: Qt leaves
// room for the title's width in the box's plain font and 50 pixels, window
// managers draw it bold beside the bar's icon and its three buttons.
int RunBox(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons) {
  constexpr int kTitleBarRoom = 110;  // icon, three buttons and their padding
  QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
  QFont bold = box.font();
  bold.setBold(true);
  const int width = QFontMetrics(bold, &box).horizontalAdvance(title) + kTitleBarRoom;
  // An empty item of that width in the buttons' cell: the box's layout,
  // from which Qt takes the box's width, is at least that wide, and a long
  // text still wraps at Qt's own limit.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* buttonRow = box.findChild<QDialogButtonBox*>();
  if (grid && buttonRow) {
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(buttonRow), &row, &column, &rowSpan, &columnSpan);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), row, 0, rowSpan,
                  grid->columnCount());
  }
  return box.exec();
}

}  // namespace

QString DialogFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QStringLiteral("(") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                             QLatin1Char(')');
    // A description that shows its patterns already ("备份卡(*.bak)") keeps
    // them once.
    out << (parts[i].trimmed().endsWith(patterns) ? parts[i] : parts[i] + QLatin1Char(' ') + patterns);
  }
  return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

Prompter& CurrentPrompter() {
  static DialogPrompter dialogs;
  return g_prompter ? *g_prompter : dialogs;
}

void SetPrompter(Prompter* prompter) { g_prompter = prompter; }

void ReportDatabaseFailure() {
  CurrentPrompter().message(gPublic::AppTitle, MsgIcon::Error, Dbconnection::FailureMessage());
}

void DialogPrompter::message(const QString& title, MsgIcon icon, const QString& text) {
  RunBox(BoxIcon(icon), title, text, QMessageBox::Ok);
}

MsgAnswer DialogPrompter::question(const QString& title, MsgIcon icon, const QString& text,
                                   MsgButtons buttons) {
  QMessageBox::StandardButtons b = QMessageBox::Ok;
  if (buttons == MsgButtons::OkCancel) b = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == MsgButtons::YesNo) b = QMessageBox::Yes | QMessageBox::No;
  switch (RunBox(BoxIcon(icon), title, text, b)) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
  }
}

QString DialogPrompter::file(const QString& title, const QString& filter, const QString& proposedName,
                             bool save) {
  QWidget* parent = QApplication::activeWindow();
  return save ? QFileDialog::getSaveFileName(parent, title, proposedName, DialogFilter(filter))
              : QFileDialog::getOpenFileName(parent, title, proposedName, DialogFilter(filter));
}

void DialogPrompter::open(const QString& address) {
  const QUrl url = QUrl::fromUserInput(address);
  if (QDesktopServices::openUrl(url)) return;
  // Without a program for it the desktop opens nothing; the user hears why
  // the answer OK, or the help item, showed nothing.
  const QString what = url.isLocalFile() ? QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(url.toLocalFile())
                                         : QStringLiteral("无法打开网页：") + address;
  message(gPublic::AppTitle, MsgIcon::Exclamation, what);
}

}  // namespace tolk
