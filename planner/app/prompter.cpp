#include "planner/app/prompter.h"

#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QTreeView>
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

// The planner speaks Chinese in its file dialogs whatever the session's
// locale; Qt's translations give the dialog's own words, this locale the
// rest.
QLocale DialogLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

// The type column: Qt's translations have no word for a folder, and a file's
// type is its name in the mime database, which speaks the default locale.
class DialogIconProvider : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QStringLiteral("驱动器");
    if (info.isDir()) return QStringLiteral("文件夹");
    return QFileIconProvider::type(info);
  }
};

// The size and date columns: Qt's file system model writes them in the
// session's locale, the dialog shows them in its own.
class DialogLocaleModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == kSizeColumn && !files->isDir(source)) return locale_.formattedDataSize(files->size(source));
    if (index.column() == kDateColumn) return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kSizeColumn = 1, kDateColumn = 3;
  QLocale locale_ = DialogLocale();
};

// Qt's own file dialog in the program's language, its columns as wide as
// their texts and the name taking what is left.
QString RunFileDialog(const QString& title, const QString& filter, const QString& proposedName, bool save) {
  // The mime database names the file types in the default locale.
  QLocale::setDefault(DialogLocale());
  // The provider outlives the dialog, whose folder reader asks it for types.
  DialogIconProvider icons;
  QFileDialog dialog(QApplication::activeWindow(), title, proposedName, DialogFilter(filter));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLocale(DialogLocale());
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setIconProvider(&icons);
  dialog.setProxyModel(new DialogLocaleModel(&dialog));
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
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
  return RunFileDialog(title, filter, proposedName, save);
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
