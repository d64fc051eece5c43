// The program through a real X server, on the xcb platform under Xvfb
// (ctest's planner_xvfb_clicks, in the session's C locale); on any other
// platform these tests skip. Clicks given while a cheapest-blend run holds
// the main window: the run shows the wait cursor, stores one plan, and the
// window takes clicks again afterwards. What the windows show at the sizes a
// window manager gives them on the common screens: values and row numbers
// whole, message boxes wide enough for their titles, the restore dialog in
// Chinese with its columns whole.
#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmselect.h"
#include "planner/app/frmtest.h"
#include "planner/app/prompter.h"
#include "planner/blend/tv.h"

#include "modaldialog.h"
#include "plandb.h"
#include "testprompter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// X.h names its empty resource None, as the prompter names its empty icon.
#undef None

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

bool OnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The sizes openbox gives the main window maximized on screens of 1024 x 768
// and 1280 x 900: the screen less its title bar and frame.
const QSize kMaximized[] = {{1024, 749}, {1280, 881}};

void WaitExposed(QWidget* w) {
  for (int i = 0; i < 1000 && !w->windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(w->windowHandle()->isExposed());
}

// Resizes the window and lets the X server's answer arrive.
void ResizeTo(QWidget* w, QSize size) {
  w->resize(size);
  for (int i = 0; i < 3; ++i) {
    QGuiApplication::sync();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(w->size(), size);
}

QLineEdit* GridBox(QWidget* window, GridCol col, int row) {
  for (auto* b : window->findChildren<QLineEdit*>(QString::fromLatin1(kGridControlNames[col])))
    if (b->property("Index").toInt() == row) return b;
  return nullptr;
}

// The width QLineEdit draws its text into: its style's contents rectangle,
// less the 2 pixels a side it keeps for itself.
int PaintWidth(const QLineEdit* box) {
  QStyleOptionFrame opt;
  opt.initFrom(box);
  opt.rect = box->rect();
  opt.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  return box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box).width() - 4;
}

class XLayoutTest : public PlanDbTest {
 protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the xcb platform: run under Xvfb";
    PlanDbTest::SetUp();
    SetPrompter(&prompter);
  }
  void TearDown() override {
    w.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  // The delivered catalogue in place of the empty one.
  void useDeliveredCoals() {
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(TOLK_TEST_COALDAT, path));
  }
  // Picks the delivered coal 焦煤A into the opener's grid.
  void pick(const char* openner) {
    FrmSelect picker(QString::fromLatin1(openner));
    QTreeWidget* list = picker.lsvTop();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1) == QStringLiteral("焦煤A")) picker.lsvTop_ItemClick(list->topLevelItem(i));
    picker.TransferChecked();
  }
  // Every value of row 0 fits the width its box draws into; the texts.
  QStringList valuesFit(QWidget* window, const QString& where) {
    QStringList texts;
    for (int c = ColNeishui; c < kGridCols; ++c) {
      QLineEdit* box = GridBox(window, GridCol(c), 0);
      if (!box || box->text().isEmpty()) continue;
      texts << box->text();
      EXPECT_LE(QFontMetricsF(box->font(), box).horizontalAdvance(box->text()), PaintWidth(box))
          << box->objectName().toStdString() << " " << box->text().toStdString() << " in " << where.toStdString();
    }
    return texts;
  }

  TestPrompter prompter;
  std::unique_ptr<FrmMain> w;
};

TEST_F(XLayoutTest, PickedValuesShowWholeInTheMainGridAndTheCalculator) {
  useDeliveredCoals();
  const QStringList wide{"6900.00", "7400.00", "1450.00", "3000.00", "1650.00"};
  w = std::make_unique<FrmMain>();
  w->show();
  WaitExposed(w.get());
  pick("frmMain");
  ASSERT_EQ(w->cell(0, ColMingcheng), "焦煤A");
  for (QSize size : kMaximized) {
    ResizeTo(w.get(), size);
    const QStringList texts = valuesFit(w.get(), QString::number(size.width()));
    for (const QString& v : wide) EXPECT_TRUE(texts.contains(v)) << v.toStdString();
  }
  FrmTest calc;
  calc.show();
  WaitExposed(&calc);
  pick("frmTest");
  ASSERT_EQ(calc.cell(0, ColMingcheng), "焦煤A");
  const QStringList texts = valuesFit(&calc, "the calculator");
  for (const QString& v : wide) EXPECT_TRUE(texts.contains(v)) << v.toStdString();
}

// The must-use captions "1" and "10" end at least 4 pixels before the name
// box of their row.
TEST_F(XLayoutTest, RowNumbersEndClearOfTheirNameBoxes) {
  w = std::make_unique<FrmMain>();
  w->show();
  WaitExposed(w.get());
  for (QSize size : kMaximized) {
    ResizeTo(w.get(), size);
    for (int row : {0, 9}) {
      QCheckBox* chk = nullptr;
      for (auto* c : w->findChildren<QCheckBox*>("chk"))
        if (c->property("Index").toInt() == row) chk = c;
      ASSERT_NE(chk, nullptr);
      QStyleOptionButton opt;
      opt.initFrom(chk);
      opt.rect = chk->rect();
      opt.text = chk->text();
      const double end = chk->x() + chk->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, chk).left() +
                         QFontMetricsF(chk->font(), chk).horizontalAdvance(chk->text());
      EXPECT_LE(end, GridBox(w.get(), ColMingcheng, row)->x() - 4) << "chk(" << row << ") at " << size.width();
    }
  }
}

// A title bar holds the title in bold beside its icon and three buttons: the
// box is at least that wide, and a long text still wraps.
TEST_F(XLayoutTest, MessageBoxesAreWideEnoughForTheirTitles) {
  DialogPrompter dialogs;
  struct Case {
    QString title, text;
  } cases[] = {{"Tolkan软件", "添加煤种成功！"}, {"提示", "x"}, {"导出提示：", "导出成功，是否打开文件？点确定打开，点取消不打开"}};
  for (const Case& c : cases) {
    WhileOpen(
        [&](QWidget* box) {
          QFont bold = box->font();
          bold.setBold(true);
          EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(c.title) + 110) << c.title.toStdString();
        },
        [&] { dialogs.message(c.title, MsgIcon::None, c.text); });
  }
  const QString longText = QString(300, QChar(u'煤'));
  WhileOpen(
      [&](QWidget* box) {
        EXPECT_TRUE(box->findChild<QLabel*>("qt_msgbox_label")->wordWrap());
        EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
      },
      [&] { dialogs.question("Tolkan软件", MsgIcon::None, longText, MsgButtons::OkCancel); });
}

// 数据还原's dialog over a backup and a folder in the session's C locale:
// types and dates in Chinese, every size, type and date whole in its column.
TEST_F(XLayoutTest, RestoreDialogSpeaksChineseWithItsColumnsWhole) {
  QDir(dir.path()).mkpath("bakup/旧备份");
  QFile bak(dir.filePath("bakup/2026-12-29.bak"));
  ASSERT_TRUE(bak.open(QIODevice::WriteOnly));
  bak.write(QByteArray(40000, 'x'));
  ASSERT_TRUE(bak.setFileTime(QDateTime(QDate(2026, 12, 29), QTime(21, 19)), QFileDevice::FileModificationTime));
  bak.close();
  SetPrompter(nullptr);
  w = std::make_unique<FrmMain>();
  w->show();
  WaitExposed(w.get());
  QStringList types, dates;
  bool fit = false;
  WhileOpen(
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "选择还原文件");
        auto* view = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // The folder is read in a thread of Qt's; a timer keeps the loop
        // turning until its two entries are in and the columns laid out.
        QTimer tick;
        tick.start(10);
        // A cell's text and the item's margins a side, as Qt's delegate
        // draws it, within the cell.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QFontMetrics fm(view->font(), view);
        auto whole = [&] {
          for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            for (int c = 1; c <= 3; ++c) {
              const QModelIndex cell = model->index(r, c, view->rootIndex());
              if (fm.horizontalAdvance(cell.data().toString()) + 2 * margin > view->visualRect(cell).width())
                return false;
            }
          return true;
        };
        for (int i = 0; i < 3000 && !(model->rowCount(view->rootIndex()) == 2 && whole()); ++i)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_EQ(model->rowCount(view->rootIndex()), 2);
        fit = whole();
        for (int r = 0; r < 2; ++r) {
          types << model->index(r, 2, view->rootIndex()).data().toString();
          dates << model->index(r, 3, view->rootIndex()).data().toString();
        }
      },
      [&] { w->findChild<QAction*>("munSJHY")->trigger(); });
  EXPECT_TRUE(fit);
  ASSERT_EQ(types.size(), 2);
  // Folders first.
  EXPECT_EQ(types[0], "文件夹");
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  EXPECT_FALSE(types[1].isEmpty());
  EXPECT_FALSE(types[1].contains(latin)) << types[1].toStdString();
  for (const QString& d : dates) EXPECT_FALSE(d.contains(latin)) << d.toStdString();
  EXPECT_EQ(dates[1], "2026/12/29 21:19");
}

}  // namespace
}  // namespace tolk
