// Every message box, question, file dialog and desktop-open request of the
// planner goes through the current prompter: dialogs on the desktop, lines of
// an out file when a script drives the program.
#pragma once

#include <QString>

namespace tolk {

enum class MsgIcon { None, Error, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void message(const QString& title, MsgIcon icon, const QString& text) = 0;
  virtual MsgAnswer question(const QString& title, MsgIcon icon, const QString& text,
                             MsgButtons buttons) = 0;
  // A file to open (save false) or to write (save true); "" when cancelled.
  virtual QString file(const QString& title, const QString& filter, const QString& proposedName,
                       bool save) = 0;
  // Opens a document or web address with the desktop's program for it.
  virtual void open(const QString& address) = 0;
};

Prompter& CurrentPrompter();

// Shows the one message of a failed database operation (missing, locked or
// damaged coal.dat, a failing statement); the window stays usable.
void ReportDatabaseFailure();
// Installs a prompter (not owned); nullptr returns to the dialogs.
void SetPrompter(Prompter* prompter);

// The file dialog's filter for the program's "Name|*.ext|Name|*.a;*.b"
// pairs: "Name (*.ext);;Name (*.a *.b)", the patterns not repeated when the
// name ends with them already.
QString DialogFilter(const QString& filter);

class DialogPrompter : public Prompter {
 public:
  void message(const QString& title, MsgIcon icon, const QString& text) override;
  MsgAnswer question(const QString& title, MsgIcon icon, const QString& text,
                     MsgButtons buttons) override;
  QString file(const QString& title, const QString& filter, const QString& proposedName,
               bool save) override;
  void open(const QString& address) override;
};

}  // namespace tolk
