/*
 * Drives the splash window, the main window and the making of the backup folder inside the test
 * process, with dialogs recorded in place of being shown. The main window tests share a fixture
 * that points the program at a temporary folder, installs the recording prompter, and finds
 * controls by object name and index. A test fills controls, clicks them, and then reads back the
 * controls, the recorded lines or the global mode. Program folder, prompter and shovel mode are
 * process-wide, so the fixture sets them before the window is built and resets the prompter and
 * the mode after it is gone.
 */
#include "planner/app/formlayout.h"
#include "planner/app/frmconnect.h"
#include "planner/app/frmmain.h"
#include "planner/app/pictures.h"
#include "planner/app/prompter.h"
#include "planner/app/startup.h"
#include "planner/core/commonfunction.h"
#include "planner/core/daofunction.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tolk {
namespace {

// Records every dialog instead of showing it and answers from a queue.
class RecordingPrompter : public Prompter {
 public:
  void message(const QString& title, MsgIcon icon, const QString& text) override {
    lines.push_back(title + "|" + QString::number(int(icon)) + "|" + text);
  }
  // With an empty queue the answer is No, so a test that queues nothing declines every question.
  MsgAnswer question(const QString& title, MsgIcon, const QString& text, MsgButtons) override {
    lines.push_back("?" + title + "|" + text);
    if (answers.empty()) return MsgAnswer::No;
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  QString file(const QString&, const QString&, const QString&, bool) override { return QString(); }
  void open(const QString& address) override { lines.push_back("open " + address); }
  std::vector<QString> lines;
  std::deque<MsgAnswer> answers;
};

TEST(SplashTest, SevenDotsThenMainWindowOnEighthTick) {
  int opened = 0;
  // FrmConnect deletes itself, and QPointer turns null when that happens, which the last check
  // relies on.
  QPointer<FrmConnect> splash = new FrmConnect([&] { ++opened; });
  splash->timer()->stop();  // ticks are driven by hand
  splash->show();
  const QString base = QStringLiteral("正在载入配煤面板，请稍后");
  // The picture number runs through 1, 2, 3 and starts again: tick 4 shows 1, and tick 7 shows (7
  // - 1) % 3 + 1 = 1.
  const int16_t frames[] = {1, 2, 3, 1, 2, 3, 1};
  for (int tick = 1; tick <= 7; ++tick) {
    splash->Timer1_Timer();
    EXPECT_EQ(splash->LoadingText(), base + QString(tick, QLatin1Char('.'))) << tick;
    EXPECT_EQ(splash->findChild<QLabel*>("Label1")->text(), splash->LoadingText());
    EXPECT_EQ(splash->FrameIndex(), frames[tick - 1]);
    EXPECT_EQ(opened, 0);
  }
  EXPECT_EQ(splash->windowTitle(), base);
  splash->Timer1_Timer();
  EXPECT_EQ(opened, 1);
  // No event loop runs in this test, so deferred deletions are carried out by hand; without this
  // the pointer would not yet be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());  // unloaded
}

TEST(SplashTest, EarlyCloseEndsTheProgram) {
  int opened = 0;
  bool timedOut = false;
  QPointer<FrmConnect> splash = new FrmConnect([&] { ++opened; });
  splash->show();
  QTimer* timer = splash->timer();
  // Runs as soon as exec() starts turning the loop. Closing the splash before that would leave
  // exec() with no window whose closing could end it.
  QTimer::singleShot(0, splash, [&] {
    splash->Timer1_Timer();
    EXPECT_TRUE(timer->isActive());
    splash->close();
    EXPECT_FALSE(timer->isActive());
  });
  // Only a guard against a hang: a passing run returns at once.
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 1 sets a timeout apart from the normal end, where exec() returns 0.
  QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; QCoreApplication::exit(1); });
  guard.start(20000);
  EXPECT_EQ(QApplication::exec(), 0);  // the last window closed ends the loop
  EXPECT_FALSE(timedOut);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
  EXPECT_EQ(opened, 0);
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Must run before open(): the window's constructor or first showing reads config.ini from the
  // program folder.
  void SetUp() override {
    gPublic::SetProgramFolder(dir.path());
    gPublic::SetChanMode(false);
    SetPrompter(&prompter);
  }
  void TearDown() override {
    // The window goes first, while a prompter is still installed; then the global pointer is
    // cleared, since the prompter dies with the fixture.
    w.reset();
    SetPrompter(nullptr);
    gPublic::SetChanMode(false);
  }
  void open() {
    w = std::make_unique<FrmMain>();
    w->show();
    QCoreApplication::processEvents();
  }
  // Controls of one array share an object name and differ in their "Index" property. A negative
  // index takes the first control of that name. A control without the property reads as index 0.
  // When none matches, the test is marked failed and null is returned.
  template <class T>
  T* get(const char* name, int index = -1) {
    for (T* c : w->findChildren<T*>(QString::fromLatin1(name)))
      if (index < 0 || c->property("Index").toInt() == index) return c;
    ADD_FAILURE() << "no control " << name;
    return nullptr;
  }
  QLineEdit* box(GridCol col, int row) { return get<QLineEdit>(kGridControlNames[col], row); }
  // Replaces the whole file, and has to be called before open() to have an effect on the window.
  void writeConfig(const QByteArray& text) {
    QFile f(dir.filePath("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QTemporaryDir dir;
  RecordingPrompter prompter;
  std::unique_ptr<FrmMain> w;
};

TEST_F(MainWindowTest, TagHoldsDesignLayout) {
  open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tolkan软件2.0"));
  // The Tag holds left, top, width and height in twips, then the font size in points, each
  // followed by a space.
  EXPECT_EQ(get<QGroupBox>("fraTop")->property("Tag").toString(), "120 960 15120 5955 9 ");
  EXPECT_EQ(box(ColMingcheng, 3)->property("Tag").toString(), "600 2160 615 375 9 ");
  // A value box carries the narrower font of the values, as it has it at the
  // design size.
  const double size = box(ColLiu, 3)->font().pointSizeF();
  EXPECT_LT(size, 9);
  const QString valueSize = CommonFunction::GeneralForm(size);
  EXPECT_EQ(box(ColLiu, 3)->property("Tag").toString(), "4920 2160 615 375 " + valueSize + " ");
  EXPECT_EQ(w->BaseWidth(), 15360);
  EXPECT_EQ(w->BaseHeight(), 9435);
}

TEST_F(MainWindowTest, ControlsFollowTwoResizes) {
  open();
  struct Probe {
    QWidget* control;
    double l, t, wd, h, f;
  };
  const double valueSize = box(ColLiu, 3)->font().pointSizeF();
  EXPECT_LT(valueSize, 9);
  // Design positions in twips and font sizes in points, the same figures as in the Tag.
  const Probe probes[] = {
      {get<QGroupBox>("fraTop"), 120, 960, 15120, 5955, 9},
      {box(ColLiu, 3), 4920, 2160, 615, 375, valueSize},
      {get<QPushButton>("btnDel", 9), 14280, 5040, 615, 375, 9},
      {get<QLineEdit>("txtJiaozhiMin"), 13203, 960, 735, 300, 9},
      {get<QPushButton>("Command1"), 4440, 240, 1335, 375, 9},
  };
  for (QSize size : {QSize(1400, 900), QSize(700, 500)}) {
    // The menu takes height from the window but not from the client area, so it is added to make
    // the client exactly the wanted size.
    const int menu = w->height() - w->client()->height();
    w->resize(size.width(), size.height() + menu);
    QCoreApplication::processEvents();
    QWidget* client = w->client();
    ASSERT_EQ(client->size(), size);
    const int dx = client->logicalDpiX(), dy = client->logicalDpiY();
    // Both ratios are taken against the design size, not the size before, so the second resize
    // must not build on the first. At 96 dpi a pixel is 15 twips: 1400 x 900 gives rx = 21000 /
    // 15360, about 1.37, and ry = 13500 / 9435, about 1.43.
    const double rx = FormLayout::PxToTwips(size.width(), dx) / 15360;
    const double ry = FormLayout::PxToTwips(size.height(), dy) / 9435;
    for (const Probe& p : probes) {
      const QRect expect(FormLayout::TwipsToPx(rx * p.l, dx), FormLayout::TwipsToPx(ry * p.t, dy),
                         FormLayout::TwipsToPx(rx * p.wd, dx), FormLayout::TwipsToPx(ry * p.h, dy));
      EXPECT_EQ(p.control->geometry(), expect) << p.control->objectName().toStdString() << " at " << size.width();
      // Fonts follow the smaller ratio, so text does not outgrow the tighter direction: at 1400 x
      // 900 a 9 point font becomes about 12.3 points.
      EXPECT_DOUBLE_EQ(p.control->font().pointSizeF(), std::min(rx, ry) * p.f)
          << p.control->objectName().toStdString();
    }
    // The banner keeps its size at the right; chkAll is widened.
    QLabel* banner = get<QLabel>("picBanner");
    EXPECT_EQ(banner->width(), FormLayout::TwipsToPx(7500, dx));
    // The banner is 7500 twips wide and starts 7600 from the right edge, which leaves a margin of
    // 100.
    EXPECT_EQ(banner->x(), FormLayout::TwipsToPx(FormLayout::PxToTwips(size.width(), dx) - 7600, dx));
    EXPECT_EQ(get<QCheckBox>("chkAll")->width(), FormLayout::TwipsToPx(8000, dx));
  }
}

// At the screen sizes plants use, the main window's fixed-width captions are
// read whole: the red note to its end, the row numbers of the must-use boxes
// beside their boxes, and the toolbar pictures at the bar's size.
TEST_F(MainWindowTest, CaptionsShowWholeAtCommonScreenSizes) {
  open();
  QLabel* note = get<QLabel>("Label2");
  ASSERT_TRUE(note->text().endsWith("请填12.3"));
  for (QSize size : {QSize(1024, 768 - 50), QSize(1280, 900 - 50)}) {
    const int menu = w->height() - w->client()->height();
    w->resize(size.width(), size.height() + menu);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->client()->size(), size);
    // Compares the width the text needs in its own font with the room inside the label; a wider
    // text would be cut off.
    EXPECT_LE(QFontMetricsF(note->font(), note).horizontalAdvance(note->text()), note->contentsRect().width())
        << size.width();
    for (int i = 0; i < kGridRows; ++i) {
      QCheckBox* chk = get<QCheckBox>("chk", i);
      EXPECT_LE(chk->sizeHint().width(), chk->width()) << "chk(" << i << ") at " << size.width();
    }
  }
  // An icon reports no size larger than its picture, so getting 32 x 32 back shows that the
  // picture is at least that big.
  for (int image : {1, 2, 3, 4, 6})
    EXPECT_EQ(Pictures::ToolImage(image).actualSize(QSize(32, 32)), QSize(32, 32)) << image;
}

TEST_F(MainWindowTest, PreciseControlKeepsTypedLimits) {
  open();
  QLineEdit* minMoist = get<QLineEdit>("txtNeishuiMin");
  EXPECT_FALSE(minMoist->isEnabled());
  EXPECT_TRUE(get<QLineEdit>("txtNeishuiMax")->isEnabled());
  EXPECT_FALSE(get<QLineEdit>("txtReliangMax")->isEnabled());
  EXPECT_TRUE(get<QLineEdit>("txtHuifafenMin")->isEnabled());
  EXPECT_TRUE(get<QLineEdit>("txtHuiFaFenVdafMax")->isEnabled());
  QCheckBox* precise = get<QCheckBox>("chkJingque");
  precise->click();
  EXPECT_TRUE(minMoist->isEnabled());
  EXPECT_TRUE(get<QLineEdit>("txtHuiShouMax")->isEnabled());
  minMoist->setText("5");
  precise->click();
  EXPECT_FALSE(minMoist->isEnabled());
  // Switching precise control off disables the box but keeps its text, so a limit typed earlier is
  // there when it is switched on again.
  EXPECT_EQ(minMoist->text(), "5");
  EXPECT_EQ(minMoist->palette().color(QPalette::Disabled, QPalette::Base),
            w->palette().color(QPalette::Button));
}

TEST_F(MainWindowTest, SelectAllOnlyNamedRows) {
  open();
  for (int r = 0; r < 3; ++r) box(ColMingcheng, r)->setText(QString("C%1").arg(r));
  // Row 5 has a value but no name, so it must stay unchecked: the name alone decides whether a row
  // counts.
  box(ColLiu, 5)->setText("0.5");
  get<QCheckBox>("chkAll")->click();
  for (int r = 0; r < kGridRows; ++r) EXPECT_EQ(get<QCheckBox>("chk", r)->isChecked(), r < 3) << r;
  get<QCheckBox>("chkAll")->click();
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(get<QCheckBox>("chk", r)->isChecked());
}

TEST_F(MainWindowTest, DeleteRowKeepsMustUseClearListUnchecksAll) {
  open();
  box(ColMingcheng, 3)->setText("D");
  box(ColJiage, 3)->setText("9");
  get<QCheckBox>("chk", 3)->setChecked(true);
  get<QCheckBox>("chk", 7)->setChecked(true);
  get<QPushButton>("btnDel", 3)->click();
  EXPECT_TRUE(w->findChildren<QLineEdit*>().size() > 0);
  for (int c = 0; c < kGridCols; ++c) EXPECT_EQ(box(GridCol(c), 3)->text(), "");
  // Deleting a row empties its boxes but leaves its must-use check, unlike clearing the list
  // below, which unchecks every row.
  EXPECT_TRUE(get<QCheckBox>("chk", 3)->isChecked());
  box(ColMingcheng, 1)->setText("B");
  ASSERT_TRUE(get<ToolbarControl>("tbrMenu")->clickButton(3));  // 清空列表
  EXPECT_EQ(box(ColMingcheng, 1)->text(), "");
  for (int r = 0; r < kGridRows; ++r) EXPECT_FALSE(get<QCheckBox>("chk", r)->isChecked());
}

TEST_F(MainWindowTest, RunCompactsAndShowsFirstMessage) {
  open();
  // Rows 4 and 6 are filled with gaps before them, so the run has to move them up to rows 0 and 1,
  // the check of row 4 moving along with its coal.
  box(ColMingcheng, 4)->setText("A");
  box(ColJiage, 4)->setText("500");
  get<QCheckBox>("chk", 4)->setChecked(true);
  box(ColMingcheng, 6)->setText("B");
  box(ColJiage, 6)->setText("600");
  // A limit left in a disabled box still counts.
  get<QLineEdit>("txtNeishuiMin")->setText("x");
  get<QPushButton>("Command1")->click();
  EXPECT_EQ(box(ColMingcheng, 0)->text(), "A");
  EXPECT_TRUE(get<QCheckBox>("chk", 0)->isChecked());
  EXPECT_EQ(box(ColMingcheng, 1)->text(), "B");
  EXPECT_EQ(box(ColMingcheng, 4)->text(), "");
  // The rows have already moved when the limit is refused, and the refusal gives exactly one
  // message.
  ASSERT_EQ(prompter.lines.size(), 1u);
  EXPECT_EQ(prompter.lines[0], QStringLiteral("Tolkan软件|0|请将内水的指标下限填写成数字！"));
}

TEST_F(MainWindowTest, ExitQuestionNoLeavesWindow) {
  open();
  // No answer is queued, so the prompter says No and the program must carry on.
  ASSERT_TRUE(get<ToolbarControl>("Toolbar1")->clickButton(7));
  ASSERT_EQ(prompter.lines.size(), 1u);
  EXPECT_EQ(prompter.lines[0], QStringLiteral("?提示|确认要退出系统吗?"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(ProgramEnding());
  // "主界面" and the separators do nothing.
  EXPECT_TRUE(get<ToolbarControl>("Toolbar1")->clickButton(2));
  EXPECT_TRUE(get<ToolbarControl>("Toolbar1")->clickButton(1));
  EXPECT_FALSE(get<ToolbarControl>("Toolbar1")->clickButton(8));
  EXPECT_EQ(prompter.lines.size(), 1u);
}

TEST_F(MainWindowTest, ShovelModeFromConfig) {
  struct Case {
    QByteArray ini;
    bool chan;
  };
  // Section and key are matched without regard to case. A number other than 0 turns the mode on;
  // 0, text that is no number, and an empty file leave it off.
  const Case cases[] = {{"", false},
                        {"[config]\r\nchan=2\r\n", true},
                        {"[Config]\r\nCHAN=1\r\n", true},
                        {"[config]\r\nchan=0\r\n", false},
                        {"[config]\r\nchan=abc\r\n", false}};
  for (const Case& c : cases) {
    writeConfig(c.ini);
    // Without this reset, the true from the third case could carry over into the fourth, which
    // expects false.
    gPublic::SetChanMode(false);
    open();
    EXPECT_EQ(gPublic::ChanMode(), c.chan) << c.ini.toStdString();
    // open() builds a new window before it drops the old one, so the old one is removed here to
    // keep just one alive.
    w.reset();
  }
}

TEST_F(MainWindowTest, PickedCoalsFillEmptyRows) {
  open();
  box(ColMingcheng, 0)->setText("X");
  box(ColMingcheng, 2)->setText("Y");
  Mei a, b;
  a.MingCheng = "A";
  b.MingCheng = "B";
  b.setJiaGe(10);
  // Rows 0 and 2 are taken, so A goes to row 1 and B to row 3; the named rows are left as they
  // are.
  w->SetTxtValue({a, b});
  EXPECT_EQ(box(ColMingcheng, 1)->text(), "A");
  // A price that was never set shows as "0", while a set price of 10 shows with two decimals.
  EXPECT_EQ(box(ColJiage, 1)->text(), "0");
  EXPECT_EQ(box(ColMingcheng, 3)->text(), "B");
  EXPECT_EQ(box(ColJiage, 3)->text(), "10.00");
}

TEST_F(MainWindowTest, DatabaseFailureShowsOneMessage) {
  open();
  gPublic::SetDatabasePath(dir.filePath("coal.dat"));  // not there
  Mei m;
  // The load reports failure only through its return value; the message comes from the separate
  // call, so one failure gives one line.
  if (!DaoFunction::LoadMei(1, &m)) ReportDatabaseFailure();
  ASSERT_EQ(prompter.lines.size(), 1u);
  EXPECT_TRUE(prompter.lines[0].startsWith(QStringLiteral("Tolkan软件|1|数据库操作失败："))) << prompter.lines[0].toStdString();
  EXPECT_TRUE(w->isEnabled());
}

TEST(StartupTest, BakupFolderMadeWhenMissing) {
  QTemporaryDir dir;
  EXPECT_TRUE(CreateBakupFolder(dir.path()));
  EXPECT_TRUE(QFileInfo(dir.filePath("bakup")).isDir());
  // A file inside shows that a second call accepts the existing folder and leaves its contents
  // alone.
  QFile keep(dir.filePath("bakup/keep"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  EXPECT_TRUE(CreateBakupFolder(dir.path()));
  EXPECT_TRUE(keep.exists());
  // Not makeable: the start goes on, the call only says so.
  QTemporaryDir other;
  // A plain file already holding the name keeps the folder from being made.
  QFile blocker(other.filePath("bakup"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(CreateBakupFolder(other.path()));
  // The parent folder does not exist either, and the call fails rather than making the whole path.
  EXPECT_FALSE(CreateBakupFolder(other.filePath("missing/deeper")));
}

}  // namespace
}  // namespace tolk
