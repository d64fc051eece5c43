// A prompter for window tests: records every dialog as one line and answers
// questions and file dialogs from queues.
#pragma once

#include "planner/app/prompter.h"

#include <QStringList>

#include <deque>

namespace tolk {

class TestPrompter : public Prompter {
 public:
  // "title|icon|text" (icon as its number).
  void message(const QString& title, MsgIcon icon, const QString& text) override {
    lines << title + "|" + QString::number(int(icon)) + "|" + text;
  }
  // "?title|text"; No or Cancel when no answer is queued.
  MsgAnswer question(const QString& title, MsgIcon, const QString& text, MsgButtons buttons) override {
    lines << "?" + title + "|" + text;
    if (answers.empty()) return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    const MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // "file|title|filter|proposed name"; "" (cancelled) when no path is queued.
  QString file(const QString& title, const QString& filter, const QString& proposedName, bool) override {
    lines << "file|" + title + "|" + filter + "|" + proposedName;
    if (files.empty()) return QString();
    const QString f = files.front();
    files.pop_front();
    return f;
  }
  void open(const QString& address) override { lines << "open " + address; }

  QStringList lines;
  std::deque<MsgAnswer> answers;
  std::deque<QString> files;
};

}  // namespace tolk
