/*
 * Presses the main window's Command1 button against a fake engine and checks what a run leaves
 * behind: messages, the history window, rows in lishi_fangan, the cursor and the enabled state.
 * The fixture installs the prompter and the runner and fills in two coals with their limits; the
 * tests then steer the outcome through the runner's flags and its duringRun hook. One press makes
 * two engine calls, so two stored plans mean four runs.
 */
#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/blend/tv.h"

#include "plandb.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace tolk {
namespace {

class NotePrompter : public Prompter {
 public:
  void message(const QString& title, MsgIcon, const QString& text) override { lines << title + "|" + text; }
  MsgAnswer question(const QString&, MsgIcon, const QString&, MsgButtons) override { return MsgAnswer::Cancel; }
  QString file(const QString&, const QString&, const QString&, bool) override { return QString(); }
  void open(const QString&) override {}
  QStringList lines;
};

// Every total gives the blend 1 : 1.
class EvenRunner : public EngineRunner {
 public:
  // The call is counted and the cursor checked before duringRun, so the hook already sees its own
  // call in runs. If fail and noSolution are both set, fail wins.
  EngineResult RunEngine(const QString&, int n) override {
    ++runs;
    const QCursor* cursor = QApplication::overrideCursor();
    if (!cursor || cursor->shape() != Qt::WaitCursor) ++runsWithoutWaitCursor;
    if (duringRun) duringRun();
    EngineResult r;
    if (fail) {
      r.kind = EngineResult::Failed;
      r.reason = "无法加载计算引擎库 libtelvd10.so：missing";
      return r;
    }
    if (noSolution) {
      r.kind = EngineResult::NoResult;
      return r;
    }
    r.kind = EngineResult::Solution;
    // The result holds n + 1 numbers: for n = 2 it is 1, 1, 30.
    r.values.assign(n, 1.0);
    r.values.push_back(30);
    return r;
  }
  int runs = 0;
  int runsWithoutWaitCursor = 0;
  bool fail = false;
  bool noSolution = false;
  std::function<void()> duringRun;
};

class MainRunTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    SetPrompter(&prompter);
    w = std::make_unique<FrmMain>();
    w->SetEngineRunner(&runner);
    w->setCell(0, ColMingcheng, "A");
    w->setCell(0, ColJiage, "10");
    w->setCell(0, ColLiu, "0.5");
    w->setCell(1, ColMingcheng, "B");
    w->setCell(1, ColJiage, "20");
    w->setCell(1, ColLiu, "0.7");
    w->findChild<QLineEdit*>("txtLiuMax")->setText("0.8");
    w->findChild<QLineEdit*>("txtChanshu")->setText("3");
  }
  // The history window is reached through w, so it is deleted before w is reset. The prompter is
  // uninstalled while the member it points to still exists.
  void TearDown() override {
    if (w && w->Lishi()) delete w->Lishi();
    w.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  NotePrompter prompter;
  EvenRunner runner;
  std::unique_ptr<FrmMain> w;
};

TEST_F(MainRunTest, StoredPlanOpensTheHistoryAndAnOpenOneIsReloaded) {
  w->findChild<QPushButton*>("Command1")->click();
  EXPECT_TRUE(prompter.lines.isEmpty()) << prompter.lines.join('\n').toStdString();
  ASSERT_NE(w->Lishi(), nullptr);
  FrmLishi* lishi = w->Lishi();
  EXPECT_TRUE(lishi->isVisible());
  EXPECT_EQ(lishi->lsvLeft()->topLevelItemCount(), 1);
  EXPECT_EQ(w->MeiArray().size(), 2u);
  // A second run while the window is open: the same window lists both plans
  // and shows the new one.
  w->findChild<QPushButton*>("Command1")->click();
  ASSERT_EQ(w->Lishi(), lishi);
  EXPECT_EQ(lishi->lsvLeft()->topLevelItemCount(), 2);
  // The highest id belongs to the plan stored last, so this fails if the reload lists the new plan
  // but keeps showing the old one.
  EXPECT_EQ(lishi->FanganId(), rows("select max(id) from lishi_fangan").value(0).toInt());
  EXPECT_EQ(runner.runs, 4);
}

TEST_F(MainRunTest, EngineLibraryFailureIsOneMessageAndTheWindowGoesOn) {
  runner.fail = true;
  w->findChild<QPushButton*>("Command1")->click();
  EXPECT_EQ(prompter.lines, QStringList{"Tolkan软件|无法加载计算引擎库 libtelvd10.so：missing"});
  EXPECT_EQ(w->Lishi(), nullptr);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(count("lishi_fangan"), 0);
}

// Clicks and keys given while the run holds the window reach it through the
// window system's queue once the run is over; they are dropped, not run as a
// second plan. Both ends of a run: the history window opened, or the message.
TEST_F(MainRunTest, InputDuringTheRunIsDroppedAndTheRunShowsTheWaitCursor) {
  w->show();
  QWindow* window = w->windowHandle();
  ASSERT_NE(window, nullptr);
  auto* start = w->findChild<QPushButton*>("Command1");
  const QPointF at = start->mapTo(w.get(), start->rect().center());
  const QPointF global = start->mapToGlobal(start->rect().center());
  // Posting to the QWindow takes the route of real input: the events wait in the queue until
  // something processes it. The queue owns the posted events, so they are not deleted here.
  auto click = [&] {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(window, new QMouseEvent(t, at, at, global, Qt::LeftButton,
                                                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                          Qt::NoModifier));
  };
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  // The posted space key goes to the focused widget, so the button needs the focus for the key to
  // be a possible second start.
  start->setFocus();
  // The order matters for the counts: the pass without a plan leaves the table at 0, the stored
  // pass brings it to 1, and the click after the loop to 2.
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "no plan");
    runner.noSolution = !stored;
    runner.runs = 0;
    prompter.lines.clear();
    runner.duringRun = [&] {
      // Input is posted during the first of the two engine calls, while the run still has work
      // ahead of it.
      if (runner.runs != 1) return;
      click();
      click();
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
    };
    start->click();
    settle();
    EXPECT_EQ(runner.runs, 2);
    EXPECT_EQ(count("lishi_fangan"), stored ? 1 : 0);
    EXPECT_EQ(prompter.lines, stored ? QStringList() : QStringList{"Tolkan软件|没有配比方案"});
    EXPECT_EQ(runner.runsWithoutWaitCursor, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->isEnabled());
    w->activateWindow();
  }
  // Once the queue is through, the window takes clicks again.
  runner.duringRun = nullptr;
  // The same kind of click that was dropped during the run now starts one, which also proves that
  // the posted events do hit the button.
  click();
  settle();
  EXPECT_EQ(count("lishi_fangan"), 2);
}

}  // namespace
}  // namespace tolk
