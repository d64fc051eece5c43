#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/blend/tv.h"

#include "plandb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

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
  EngineResult RunEngine(const QString&, int n) override {
    ++runs;
    EngineResult r;
    if (fail) {
      r.kind = EngineResult::Failed;
      r.reason = "无法加载计算引擎库 libtelvd10.so：missing";
      return r;
    }
    r.kind = EngineResult::Solution;
    r.values.assign(n, 1.0);
    r.values.push_back(30);
    return r;
  }
  int runs = 0;
  bool fail = false;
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

}  // namespace
}  // namespace tolk
