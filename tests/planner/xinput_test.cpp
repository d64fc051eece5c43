// Clicks given through the X server while a cheapest-blend run holds the
// main window: the run shows the wait cursor, stores one plan, and the window
// takes clicks again afterwards. Runs on the xcb platform under Xvfb (ctest's
// planner_xvfb_clicks); on any other platform it skips.
#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/blend/tv.h"

#include "plandb.h"
#include "testprompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace tolk {
namespace {

// Every total gives the blend 1 : 1; the first one also lets the user click
// the run button twice through the X server.
class ClickingRunner : public EngineRunner {
 public:
  EngineResult RunEngine(const QString&, int n) override {
    ++runs;
    const QCursor* cursor = QApplication::overrideCursor();
    if (!cursor || cursor->shape() != Qt::WaitCursor) ++runsWithoutWaitCursor;
    if (runs == 1) clickTwice();
    EngineResult r;
    r.kind = EngineResult::Solution;
    r.values.assign(n, 1.0);
    r.values.push_back(30);
    return r;
  }
  // Two clicks of the pointer's first button on the run button, through the
  // X server's test extension: real input, as a hand on the mouse gives it.
  void clickTwice() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    for (int k = 0; k < 2; ++k) {
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
    XCloseDisplay(d);
    clicked = true;
  }
  QPoint global;
  int runs = 0;
  int runsWithoutWaitCursor = 0;
  bool clicked = false;
};

class XInputTest : public PlanDbTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs the xcb platform: run under Xvfb";
    PlanDbTest::SetUp();
    SetPrompter(&prompter);
  }
  void TearDown() override {
    // The history window was the active one: the window system hears of
    // its going before the main window goes.
    if (w && w->Lishi()) w->Lishi()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    w.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  TestPrompter prompter;
  ClickingRunner runner;
  std::unique_ptr<FrmMain> w;
};

TEST_F(XInputTest, ClicksDuringTheRunAreDroppedAndTheRunShowsTheWaitCursor) {
  w = std::make_unique<FrmMain>();
  w->SetEngineRunner(&runner);
  w->setCell(0, ColMingcheng, "A");
  w->setCell(0, ColJiage, "10");
  w->setCell(1, ColMingcheng, "B");
  w->setCell(1, ColJiage, "20");
  w->setCell(0, ColLiu, "0.5");
  w->setCell(1, ColLiu, "0.7");
  w->findChild<QLineEdit*>("txtLiuMax")->setText("0.8");
  w->findChild<QLineEdit*>("txtChanshu")->setText("3");
  w->show();
  for (int i = 0; i < 1000 && !w->windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(w->windowHandle()->isExposed());
  auto* start = w->findChild<QPushButton*>("Command1");
  runner.global = start->mapToGlobal(start->rect().center());
  start->click();
  ASSERT_TRUE(runner.clicked) << runner.runs << " " << prompter.lines.join("\n").toStdString();
  // Whatever the X server sent meanwhile is delivered now.
  for (int i = 0; i < 3; ++i) {
    QGuiApplication::sync();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(runner.runs, 2);
  EXPECT_EQ(count("lishi_fangan"), 1);
  EXPECT_EQ(runner.runsWithoutWaitCursor, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Once the queue is through, a click is taken: the X server delivers it
  // when it gets to it, which a loaded machine can delay.
  runner.clickTwice();
  for (int i = 0; i < 200 && count("lishi_fangan") < 2; ++i) {
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_GE(count("lishi_fangan"), 2);
}

}  // namespace
}  // namespace tolk
