/*
 * Writes small scripts to a file, lets ScriptRunner play them against a real window, and compares
 * the out file, the end status and the signals the widgets saw. The fixture's run() installs the
 * runner's own prompter, so dialogs raised by a script's clicks are answered from the script and
 * logged. Signals are collected in clicked, which shows what reached the widgets independently of
 * what the runner reports.
 */
#include "planner/app/prompter.h"
#include "planner/app/scriptmode.h"

#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolk {
namespace {

// A window with a list view and a few controls, driven by a script.
class ScriptModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win.setObjectName("frmList");
    list = new QTreeWidget(&win);
    list->setObjectName("lvList");
    list->setColumnCount(2);
    list->setHeaderLabels({"编号", "名称"});
    for (const char* name : {"焦煤A", "肥煤B"}) {
      // The count is read before the new item joins the list, so the numbers are 1 and 2.
      auto* it = new QTreeWidgetItem(list, {QString::number(list->topLevelItemCount() + 1), name});
      it->setCheckState(0, Qt::Unchecked);
    }
    const int px = list->logicalDpiX();  // one inch: 1440 twips
    list->setColumnWidth(0, px);
    QObject::connect(list->header(), &QHeaderView::sectionClicked, [this](int c) { clicked << QString("header %1").arg(c); });
    QObject::connect(list, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* it, int) { clicked << "item " + it->text(1); });
    auto* text = new QLineEdit(&win);
    text->setObjectName("txtA");
    auto* hidden = new QLineEdit(&win);
    hidden->setObjectName("txtHidden");
    auto* ask = new QPushButton("ask", &win);
    ask->setObjectName("btnAsk");
    // One click raises two dialogs in a row, the file dialog even after a cancel, so it uses up
    // two scripted answers.
    QObject::connect(ask, &QPushButton::clicked, [this] {
      const MsgAnswer a = CurrentPrompter().question("t", MsgIcon::Exclamation, "q?", MsgButtons::OkCancel);
      clicked << (a == MsgAnswer::Ok ? "ok" : "cancel");
      clicked << "file " + CurrentPrompter().file("打开", "数据库|*.dat", "coal.dat", false);
    });
    auto* off = new QPushButton("off", &win);
    off->setObjectName("btnOff");
    off->setEnabled(false);
    auto* layout = new QVBoxLayout(&win);
    for (QWidget* w : std::initializer_list<QWidget*>{list, text, hidden, ask, off}) layout->addWidget(w);
    win.show();
    hidden->hide();
  }

  // Runs the script; the out lines and the end status.
  int run(const QByteArray& script, QByteArray* out) {
    QFile s(dir.filePath("s.txt"));
    s.open(QIODevice::WriteOnly);
    s.write(script);
    s.close();
    ScriptRunner runner;
    QString error;
    EXPECT_TRUE(runner.open(dir.filePath("s.txt"), dir.filePath("out.txt"), &error)) << error.toStdString();
    SetPrompter(runner.prompter());
    QEventLoop loop;
    int status = -1;
    runner.setOnEnd([&](int st) { status = st; loop.quit(); });
    QTimer guard;  // only against a hang; a passing run ends at once
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    runner.start();
    loop.exec();
    SetPrompter(nullptr);
    QFile o(dir.filePath("out.txt"));
    o.open(QIODevice::ReadOnly);
    *out = o.readAll();
    return status;
  }

  QTemporaryDir dir;
  QWidget win;
  QTreeWidget* list = nullptr;
  QStringList clicked;
};

// Rows count from 0 but header columns from 1, so "header lvList 2" arrives as section 1. The
// first click on btnAsk consumes both answers; the second finds none left and gets cancel and an
// empty file name. Because quit ends the script with status 0, the click on the disabled btnOff
// after it is not reached.
TEST_F(ScriptModeTest, ListCommandsAndDialogs) {
  QByteArray out;
  const int status = run(
      "window frmList\n"
      "item lvList 1 tick\n"
      "item lvList 0 select\n"
      "header lvList 2\n"
      "print lvList\n"
      "set txtA a\\b\tc \n"
      "print txtA\n"
      "print txtHidden\n"
      "answer ok\n"
      "answer /tmp/x.dat\n"
      "click btnAsk\n"
      "click btnAsk\n"
      "quit\n"
      "click btnOff\n",
      &out);
  EXPECT_EQ(status, 0);
  // Column 0 was set to one inch, hence 1440; the width of column 1 depends on the layout and is
  // converted here. The value set in txtA keeps its tab and its trailing blank, and the tab and
  // backslash are printed escaped.
  EXPECT_EQ(out, QByteArray("LIST\tlvList\t2\n"
                            "COL\t编号\t名称\n"
                            "WIDTH\t1440\t") +
                     QByteArray::number(qRound(list->columnWidth(1) * 1440.0 / list->logicalDpiX())) +
                     "\n"
                     "ROW\t0\t1\t焦煤A\n"
                     "ROW\t1\t2\t肥煤B\n"
                     "PRINT\ttxtA\ta\\\\b\\tc \t1\t-\n"
                     "PRINT\ttxtHidden\t\t1\t-\n"
                     "QUESTION\tt\texclamation\tq?\tok\n"
                     "FILE\t打开\t数据库|*.dat\tcoal.dat\t/tmp/x.dat\n"
                     "QUESTION\tt\texclamation\tq?\tcancel\n"
                     "FILE\t打开\t数据库|*.dat\tcoal.dat\tcancel\n");
  // Selecting row 0 emits a click, while ticking row 1 leaves no entry.
  EXPECT_EQ(clicked, QStringList({"item 焦煤A", "header 1", "ok", "file /tmp/x.dat", "cancel", "file "}));
}

TEST_F(ScriptModeTest, ErrorsEndWithStatusTwo) {
  struct Case {
    const char* script;
    const char* errorLine;
  };
  const Case cases[] = {
      {"window frmList\nclick btnOff\nprint txtA\n", "ERROR\t2\tclick btnOff\n"},
      {"window frmList\nset txtHidden x\n", "ERROR\t2\tset txtHidden x\n"},
      {"window frmList\n\n# skipped\nclick nothing\n", "ERROR\t4\tclick nothing\n"},
      {"window frmGone\n", "ERROR\t1\twindow frmGone\n"},
      {"window frmList\nitem lvList 2 tick\n", "ERROR\t2\titem lvList 2 tick\n"},
      {"window frmList\nfly away\n", "ERROR\t2\tfly away\n"},
  };
  for (const Case& c : cases) {
    QByteArray out;
    EXPECT_EQ(run(c.script, &out), 2) << c.script;
    EXPECT_EQ(out, QByteArray(c.errorLine)) << c.script;
  }
}

TEST(EscapeFieldTest, EscapesSeparators) {
  // The backslash itself is doubled, so an escaped tab stays distinct from a backslash followed by
  // the letter t.
  EXPECT_EQ(EscapeField("a\\b\r\n\tc"), "a\\\\b\\r\\n\\tc");
}

}  // namespace
}  // namespace tolk
