// Script mode, a test hook: the program runs a file of commands against its
// real windows once the main window shows, and every dialog becomes a line of
// the out file instead of a window.
#pragma once

#include "planner/app/prompter.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace tolk {

// Texts in out lines: "\" as "\\", CR as "\r", LF as "\n", TAB as "\t".
QString EscapeField(const QString& text);

class ScriptRunner;

class ScriptPrompter : public Prompter {
 public:
  explicit ScriptPrompter(ScriptRunner* runner) : runner_(runner) {}
  void message(const QString& title, MsgIcon icon, const QString& text) override;
  MsgAnswer question(const QString& title, MsgIcon icon, const QString& text,
                     MsgButtons buttons) override;
  QString file(const QString& title, const QString& filter, const QString& proposedName,
               bool save) override;
  void open(const QString& address) override;

 private:
  ScriptRunner* runner_;
};

class ScriptRunner : public QObject {
  Q_OBJECT
 public:
  ScriptRunner();
  ~ScriptRunner() override;

  // Reads the script and opens the out file (standard output when empty).
  bool open(const QString& scriptPath, const QString& outPath, QString* error);
  Prompter* prompter() { return &prompter_; }

  // What ends the run (status 0 at the end or on quit, 2 on an error); the
  // program ends by default.
  void setOnEnd(std::function<void(int)> onEnd) { onEnd_ = std::move(onEnd); }

  // Writes one line of TAB-separated fields, flushed at once.
  void writeLine(const QStringList& fields);
  // The next queued answer, or "" when none is queued.
  QString takeAnswer();

 public slots:
  // Runs the commands, one per turn of the event loop, so that a command that
  // opens a modal window lets the next commands run under it.
  void start();

 private:
  void step();
  void end(int status);
  // "" when the command ran, else the reason it could not.
  QString run(const QString& line);
  QWidget* window() const;
  QWidget* control(const QString& name, QString* error, bool forAction) const;
  QString print(const QString& name);

  ScriptPrompter prompter_{this};
  QStringList lines_;
  qsizetype next_ = 0;
  QFile out_;
  QString windowName_ = QStringLiteral("frmMain");
  std::deque<QString> answers_;
  bool started_ = false;
  bool ended_ = false;
  std::function<void(int)> onEnd_;
};

}  // namespace tolk
