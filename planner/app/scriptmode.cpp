#include "planner/app/scriptmode.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmmain.h"
#include "planner/app/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace tolk {
namespace {

QString IconName(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Error: return QStringLiteral("error");
    case MsgIcon::Exclamation: return QStringLiteral("exclamation");
    case MsgIcon::Information: return QStringLiteral("information");
    default: return QStringLiteral("none");
  }
}

bool IsAnswerWord(const QString& a) {
  return a == QLatin1String("ok") || a == QLatin1String("cancel") || a == QLatin1String("yes") ||
         a == QLatin1String("no");
}

// Splits "name(3)" into the name and the index (-1 without one).
void SplitName(const QString& full, QString* name, int* index) {
  *index = -1;
  *name = full;
  if (!full.endsWith(QLatin1Char(')'))) return;
  const qsizetype open = full.indexOf(QLatin1Char('('));
  if (open <= 0) return;
  bool ok = false;
  const int i = full.mid(open + 1, full.size() - open - 2).toInt(&ok);
  if (!ok) return;
  *name = full.left(open);
  *index = i;
}

bool Matches(const QObject* o, const QString& name, int index) {
  if (o->objectName() != name) return false;
  const QVariant v = o->property("Index");
  return index < 0 ? !v.isValid() : (v.isValid() && v.toInt() == index);
}

QString Flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

QString EscapeField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'\\') out += QLatin1String("\\\\");
    else if (c == u'\r') out += QLatin1String("\\r");
    else if (c == u'\n') out += QLatin1String("\\n");
    else if (c == u'\t') out += QLatin1String("\\t");
    else out += c;
  }
  return out;
}

void ScriptPrompter::message(const QString& title, MsgIcon icon, const QString& text) {
  runner_->writeLine({QStringLiteral("MESSAGE"), title, IconName(icon), text});
}

MsgAnswer ScriptPrompter::question(const QString& title, MsgIcon icon, const QString& text,
                                   MsgButtons buttons) {
  const QString a = runner_->takeAnswer();
  MsgAnswer answer = buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
  QString word = buttons == MsgButtons::YesNo ? QStringLiteral("no") : QStringLiteral("cancel");
  if (buttons == MsgButtons::YesNo && a == QLatin1String("yes")) answer = MsgAnswer::Yes, word = a;
  if (buttons != MsgButtons::YesNo && a == QLatin1String("ok")) answer = MsgAnswer::Ok, word = a;
  runner_->writeLine({QStringLiteral("QUESTION"), title, IconName(icon), text, word});
  return answer;
}

QString ScriptPrompter::file(const QString& title, const QString& filter, const QString& proposedName,
                             bool) {
  QString a = runner_->takeAnswer();
  if (a.isEmpty() || IsAnswerWord(a)) a.clear();
  runner_->writeLine({QStringLiteral("FILE"), title, filter, proposedName,
                      a.isEmpty() ? QStringLiteral("cancel") : a});
  return a;
}

void ScriptPrompter::open(const QString& address) {
  runner_->writeLine({QStringLiteral("OPEN"), address});
}

ScriptRunner::ScriptRunner() = default;
ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::open(const QString& scriptPath, const QString& outPath, QString* error) {
  QFile script(scriptPath);
  if (!script.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read ") + scriptPath;
    return false;
  }
  QString text = QString::fromUtf8(script.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines_ = text.split(QLatin1Char('\n'));
  const bool ok = outPath.isEmpty() ? out_.open(stdout, QIODevice::WriteOnly)
                                    : (out_.setFileName(outPath), out_.open(QIODevice::WriteOnly | QIODevice::Truncate));
  if (!ok) *error = QStringLiteral("cannot write ") + outPath;
  return ok;
}

void ScriptRunner::writeLine(const QStringList& fields) {
  QStringList escaped;
  for (const QString& f : fields) escaped << EscapeField(f);
  out_.write((escaped.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
  out_.flush();
}

QString ScriptRunner::takeAnswer() {
  if (answers_.empty()) return QString();
  QString a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptRunner::start() {
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, &ScriptRunner::step);
}

void ScriptRunner::end(int status) {
  ended_ = true;
  if (onEnd_) onEnd_(status);
  else EndProgram(status);
}

void ScriptRunner::step() {
  if (ended_ || ProgramEnding()) return;
  while (next_ < lines_.size()) {
    const qsizetype lineNo = next_ + 1;
    const QString line = lines_[next_++];
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // The next command runs on the next turn of whichever event loop is
    // running then, a modal window's included.
    QTimer::singleShot(0, this, &ScriptRunner::step);
    const QString error = run(line);
    if (!error.isEmpty() && !ended_ && !ProgramEnding()) {
      writeLine({QStringLiteral("ERROR"), QString::number(lineNo), line});
      std::fprintf(stderr, "tolkdesk script line %lld: %s\n", static_cast<long long>(lineNo),
                   error.toUtf8().constData());
      end(2);
    }
    return;
  }
  end(0);
}

QWidget* ScriptRunner::window() const {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == windowName_ && w->isVisible()) return w;
  return nullptr;
}

QWidget* ScriptRunner::control(const QString& full, QString* error, bool forAction) const {
  QWidget* win = window();
  if (!win) {
    *error = QStringLiteral("window not open");
    return nullptr;
  }
  if (full == win->objectName()) return win;
  QString name;
  int index;
  SplitName(full, &name, &index);
  for (QWidget* w : win->findChildren<QWidget*>(name)) {
    if (!Matches(w, name, index)) continue;
    if (forAction && (!w->isEnabled() || !w->isVisible())) {
      *error = QStringLiteral("control disabled or hidden");
      return nullptr;
    }
    return w;
  }
  *error = QStringLiteral("no such control");
  return nullptr;
}

QString ScriptRunner::run(const QString& line) {
  const QString word = line.section(QLatin1Char(' '), 0, 0);
  // Arguments split by single blanks; the last one is the rest of the line.
  auto args = [&](int count) {
    QStringList out;
    QString rest = line.mid(word.size() + 1);
    for (int i = 0; i < count - 1; ++i) {
      const qsizetype blank = rest.indexOf(QLatin1Char(' '));
      out << (blank < 0 ? rest : rest.left(blank));
      rest = blank < 0 ? QString() : rest.mid(blank + 1);
    }
    out << rest;
    return out;
  };
  QString error;
  if (word == QLatin1String("window")) {
    windowName_ = args(1)[0];
    return window() ? QString() : QStringLiteral("window not open");
  }
  if (word == QLatin1String("answer")) {
    answers_.push_back(args(1)[0]);
    return QString();
  }
  if (word == QLatin1String("quit")) {
    end(0);
    return QString();
  }
  if (word == QLatin1String("print")) {
    QWidget* w = control(args(1)[0], &error, false);
    if (!w) return error;
    return print(args(1)[0]);
  }
  if (word == QLatin1String("set")) {
    const QStringList a = args(2);
    auto* box = qobject_cast<QLineEdit*>(control(a[0], &error, true));
    if (!box) return error.isEmpty() ? QStringLiteral("not a text box") : error;
    box->setText(a[1]);
    return QString();
  }
  if (word == QLatin1String("tick")) {
    const QStringList a = args(2);
    auto* b = qobject_cast<QAbstractButton*>(control(a[0], &error, true));
    if (!b || !b->isCheckable()) return error.isEmpty() ? QStringLiteral("not a check box") : error;
    if (a[1] != QLatin1String("0") && a[1] != QLatin1String("1")) return QStringLiteral("tick takes 0 or 1");
    const bool on = a[1] == QLatin1String("1");
    if (b->isChecked() != on) {
      if (on || !b->autoExclusive()) b->click();
      else b->setChecked(false);
    }
    return QString();
  }
  if (word == QLatin1String("click")) {
    QWidget* w = control(args(1)[0], &error, true);
    if (!w) return error;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->click();
    return QString();
  }
  if (word == QLatin1String("button")) {
    const QStringList a = args(2);
    auto* bar = qobject_cast<ToolbarControl*>(control(a[0], &error, true));
    if (!bar) return error.isEmpty() ? QStringLiteral("not a toolbar") : error;
    bool ok = false;
    const int index = a[1].toInt(&ok);
    if (!ok || !bar->clickButton(index)) return QStringLiteral("no such button");
    return QString();
  }
  if (word == QLatin1String("menu")) {
    QWidget* win = window();
    if (!win) return QStringLiteral("window not open");
    const QString name = args(1)[0];
    for (QAction* act : win->findChildren<QAction*>(name)) {
      if (!act->isEnabled() || !act->isVisible()) return QStringLiteral("menu item disabled or hidden");
      act->trigger();
      return QString();
    }
    return QStringLiteral("no such menu item");
  }
  if (word == QLatin1String("item") || word == QLatin1String("header")) {
    const bool isItem = word == QLatin1String("item");
    const QStringList a = args(isItem ? 3 : 2);
    auto* list = qobject_cast<QTreeWidget*>(control(a[0], &error, true));
    if (!list) return error.isEmpty() ? QStringLiteral("not a list") : error;
    bool ok = false;
    const int n = a[1].toInt(&ok);
    if (!isItem) {
      if (!ok || n < 1 || n > list->columnCount()) return QStringLiteral("no such column");
      emit list->header()->sectionClicked(n - 1);
      return QString();
    }
    if (!ok || n < 0 || n >= list->topLevelItemCount()) return QStringLiteral("no such row");
    QTreeWidgetItem* it = list->topLevelItem(n);
    if (a[2] == QLatin1String("tick") || a[2] == QLatin1String("untick")) {
      it->setCheckState(0, a[2] == QLatin1String("tick") ? Qt::Checked : Qt::Unchecked);
    } else if (a[2] == QLatin1String("select")) {
      list->setCurrentItem(it);
      emit list->itemClicked(it, 0);
    } else {
      return QStringLiteral("item takes tick, untick or select");
    }
    return QString();
  }
  return QStringLiteral("unknown command");
}

QString ScriptRunner::print(const QString& name) {
  QString error;
  QWidget* w = control(name, &error, false);
  if (auto* list = qobject_cast<QTreeWidget*>(w)) {
    writeLine({QStringLiteral("LIST"), name, QString::number(list->topLevelItemCount())});
    QStringList cols{QStringLiteral("COL")}, widths{QStringLiteral("WIDTH")};
    for (int c = 0; c < list->columnCount(); ++c) {
      cols << list->headerItem()->text(c);
      widths << QString::number(std::lround(FormLayout::PxToTwips(list->columnWidth(c), list->logicalDpiX())));
    }
    writeLine(cols);
    writeLine(widths);
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      QTreeWidgetItem* it = list->topLevelItem(r);
      QStringList row{QStringLiteral("ROW"), Flag(it->checkState(0) == Qt::Checked)};
      for (int c = 0; c < list->columnCount(); ++c) row << it->text(c);
      writeLine(row);
    }
    return QString();
  }
  QString text, checked = QStringLiteral("-");
  if (w->isWindow()) text = w->windowTitle();
  else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = b->text();
    if (b->isCheckable()) checked = Flag(b->isChecked());
  } else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
  writeLine({QStringLiteral("PRINT"), name, text, Flag(w->isEnabled()), checked});
  return QString();
}

}  // namespace tolk
