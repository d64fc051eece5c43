/*
 * Builds the main window in code and offers its controls as the input of the cheapest-blend run.
 * Controls are placed once, in twips, at a fixed design size; a resize of the client area then
 * rescales them and puts the toolbars and banner back to their own sizes. RunPlan passes the
 * window itself to BlendRun as a PlanInput, whose accessors stand at the end. Toolbar clicks
 * arrive as 1-based positions, so the order in which buttons are added and the switch statements
 * must agree. The history and settings windows delete themselves on close and are held by
 * QPointer, so null means that none is open.
 */
#include "planner/app/frmmain.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmabout.h"
#include "planner/app/frmconfig.h"
#include "planner/app/frmkucun.h"
#include "planner/app/frmlishi.h"
#include "planner/app/frmloading.h"
#include "planner/app/frmselect.h"
#include "planner/app/frmtest.h"
#include "planner/app/frmupdate.h"
#include "planner/app/pictures.h"
#include "planner/app/prompter.h"
#include "planner/app/startup.h"
#include "planner/blend/blendrun.h"
#include "planner/blend/tv.h"
#include "planner/core/commonfunction.h"
#include "planner/core/databackup.h"
#include "planner/core/gpublic.h"
#include "planner/core/gridcheck.h"
#include "planner/core/gridrows.h"
#include "planner/core/inifunction.h"

#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::TwipsToPx;

// A twip is 1/1440 inch, so at 96 dpi the design is 15360 / 15 = 1024 pixels wide and 9435 / 15 =
// 629 high. Form_Resize divides by these two values to get its ratios.
constexpr int kDesignWidth = 15360;   // inner width of the design, twips
constexpr int kDesignHeight = 9435;   // inner height of the design, twips
// The two bars stack from the top: Toolbar1 covers 0 to 870 twips and tbrMenu 870 to 1245. The
// grid frame starts at 960, so tbrMenu lies over its upper edge, while the column headings begin
// below it at 960 + 360 = 1320.
constexpr int kToolbar1Height = 870;
constexpr int kTbrMenuHeight = 375;

// Set by the constructor and cleared by QPointer when the window is destroyed, so Instance() never
// hands out a dangling pointer.
QPointer<FrmMain> g_frmMain;

// Controls of one grid column share an object name, and the "Index" property tells their rows
// apart. A search by name alone therefore finds several widgets.
void SetIndex(QWidget* w, const char* name, int index) {
  w->setObjectName(QString::fromLatin1(name));
  w->setProperty("Index", index);
}

using FormLayout::SetTextColor;
using FormLayout::PlaceLabel;

// Target columns from left to right (Y stands after the ash fusion point).
struct TargetColumn {
  // Position in kQualityIndices, min_ and max_, which is not the position on screen.
  int quality;
  int left;
  const char* caption;
};
// Each quality index needs an entry here: buildTargets creates the limit boxes from this list, and
// ApplyTargetArrangement dereferences min_ and max_ for the full range of kQualityCount.
constexpr TargetColumn kTargetColumns[] = {
    {0, 840, "内 水"},    {1, 1791, "全 水"},  {2, 2742, "热 量"},   {3, 3693, "高位"},
    {4, 4644, "分析基"},  {5, 5595, "硫 分"},  {6, 6546, "灰 份"},   {7, 7497, "挥发份"},
    {8, 8448, "挥vdaf"},  {9, 9399, "粘接G"},  {11, 10350, "固定碳"}, {12, 11301, "可磨性"},
    {13, 12252, "灰熔点"}, {10, 13203, "胶质Y"}, {14, 14160, "回收率"}};

// Which limit of each quality index is open when precise control is off:
// upper limits for moisture, sulfur and ash, both for the volatiles, lower
// limits for the rest.
constexpr bool kMinOpen[kQualityCount] = {false, false, true, true, true, false, false, true,
                                          true,  true,  true, true, true, true,  true};
// Read together with kMinOpen at the same index. Heat (2) takes a minimum only, sulfur (5) a
// maximum only, and the volatiles (7 and 8) take both.
constexpr bool kMaxOpen[kQualityCount] = {true,  true,  false, false, false, true,  true, true,
                                          true,  false, false, false, false, false, false};

// Heading of one grid column; red marks the columns the user has to fill in, whose captions also
// carry an asterisk.
struct GridHeader {
  const char* name;
  const char* caption;
  bool red;
};
// Indexed by grid column, in step with kGridControlNames and grid_, so a heading moved here
// without its column would stand over the wrong boxes.
constexpr GridHeader kGridHeaders[kGridCols] = {
    {"lbMingcheng", "煤名称*", true}, {"lbNeishui", "内  水", false},   {"lbQuanshui", "全  水", false},
    {"lbReliang", "热  量", false},    {"Label9", "高位", false},        {"Label10", "分析基", false},
    {"lbLiu", "硫  分", false},        {"lbHuifen", "灰  份", false},    {"lbHuifafen", "挥发份", false},
    {"Label11", "挥vdaf", false},      {"lbNianjie", "粘接 G", false},   {"lbJiaozhi", "胶质 Y", false},
    {"lbGudingtan", "固定碳", false},  {"lbKemoxing", "可磨性", false},  {"lbHuirongdian", "灰熔点", false},
    {"lbHuishoulv", "回收率", false},  {"lbKucun", "库存吨", false},     {"Label12", "每铲重", false},
    {"lbJiage", "价格*", true}};

}  // namespace

// The bar is not docked in a QMainWindow toolbar area but is a plain child that its owner
// positions by geometry, so the user must not be able to drag it away.
ToolbarControl::ToolbarControl(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
}

// The index is taken before the push, which makes it the 1-based position: after one separator the
// first button gets 2. It is captured by value, so later additions don't renumber earlier buttons.
// The image number is independent of it.
void ToolbarControl::addButton(const QString& caption, const QString& tooltip, int image) {
  QAction* a = addAction(Pictures::ToolImage(image), caption);
  if (!tooltip.isEmpty()) a->setToolTip(tooltip);
  const int index = static_cast<int>(buttons_.size()) + 1;
  connect(a, &QAction::triggered, this, [this, index] { emit buttonClick(index); });
  buttons_.push_back(a);
}

// The nullptr entry keeps the separator in the count, so the buttons after it have the positions
// that the click handlers expect.
void ToolbarControl::addSeparatorButton() {
  addSeparator();
  buttons_.push_back(nullptr);
}

// The resulting positions are 1 separator, 2 picker, 3 clear, 4 run. A handler connected to this
// bar depends on them, as tbrMenu_ButtonClick does, so a new button belongs at the end. The bar is
// owned by its parent.
ToolbarControl* ToolbarControl::GridMenu(QWidget* parent, const QString& pickCaption, const QString& runCaption) {
  auto* bar = new ToolbarControl(parent);
  bar->setObjectName(QStringLiteral("tbrMenu"));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(16, 16));
  bar->addSeparatorButton();
  bar->addButton(pickCaption, QStringLiteral("从仓库中选择煤种导入下面的列表"), 1);
  bar->addButton(QStringLiteral("清空列表"), QStringLiteral("将下面列表内的数据全部清空"), 4);
  bar->addButton(runCaption, QStringLiteral("点击配煤"), 7);
  PlaceLabel(bar, "Label1",
             QStringLiteral("注意：用精煤配煤，不要填写回收率。用原煤配煤，所有的指标要填写成试验后的指标，"
                            "回收率也为经过试验后得到精煤的回收率"),
             0, 600, 10575, 375);
  return bar;
}

// Goes through QAction::trigger, so the same buttonClick signal is emitted as for a mouse click,
// and the handler has run by the time this returns. A disabled button gives false, like an index
// outside 1 to buttonCount().
bool ToolbarControl::clickButton(int index) {
  if (index < 1 || index > buttonCount()) return false;
  QAction* a = buttons_[index - 1];
  if (a == nullptr) return true;  // a separator takes the click and does nothing
  if (!a->isEnabled()) return false;
  a->trigger();
  return true;
}

// The order matters. buildTargets runs while chkJingque_ is still null, which
// ApplyTargetArrangement allows for. The event filter goes in after the build steps, because
// Form_Resize dereferences the toolbars, the banner and chkAll_. Form_Load comes last, so that
// WriteTags sees the controls where the build steps placed them.
FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent) {
  g_frmMain = this;
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Tolkan软件2.0"));
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  QFont f = font();
  f.setPointSizeF(9);
  client_->setFont(f);
  buildMenus();
  buildGrid();
  buildTargets();
  buildBottom();
  buildToolbars();
  const int dx = client_->logicalDpiX(), dy = client_->logicalDpiY();
  // The design height is that of the client area alone; the menu bar takes its height from the
  // window, so it is added here.
  resize(TwipsToPx(kDesignWidth, dx), TwipsToPx(kDesignHeight, dy) + menuBar()->sizeHint().height());
  client_->installEventFilter(this);
  Form_Load();
}

FrmMain::~FrmMain() = default;

FrmMain* FrmMain::Instance() { return g_frmMain.data(); }

void FrmMain::buildMenus() {
  // Each entry gets an object name and a handler. With this as the connection's context, the
  // handler is disconnected when the window is destroyed.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
  };
  QMenu* munDacz = menuBar()->addMenu(QStringLiteral("仓库存煤(&N)"));
  munDacz->setObjectName(QStringLiteral("munDacz"));
  item(munDacz, "munCangKu", QStringLiteral("库存情况"), [this] { OpenKucun(); });
  item(munDacz, "munADD", QStringLiteral("增加煤种"), [] { FrmUpdate::Edit(0); });
  QMenu* munSjgl = menuBar()->addMenu(QStringLiteral("数据管理(&S)"));
  munSjgl->setObjectName(QStringLiteral("munSjgl"));
  item(munSjgl, "munConfig", QStringLiteral("系统配置"), [this] {
    // An open settings dialog is shown again as it is.
    if (!config_) {
      config_ = new FrmConfig(this);
      // Closing deletes the dialog and thereby nulls config_, so the next click builds a new one.
      config_->setAttribute(Qt::WA_DeleteOnClose);
    }
    config_->show();
    config_->raise();
  });
  item(munSjgl, "munSJBF", QStringLiteral("数据备份"), [this] { munSJBF_Click(); });
  item(munSjgl, "munSJHY", QStringLiteral("数据还原"), [this] { munSJHY_Click(); });
  QMenu* munBZ = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  munBZ->setObjectName(QStringLiteral("munBZ"));
  item(munBZ, "munXTBZ", QStringLiteral("系统帮助"),
       [] { CurrentPrompter().open(gPublic::SiteAddress() + QStringLiteral("help")); });
  item(munBZ, "munGY", QStringLiteral("关于"), [this] {
    FrmAbout about(this);
    about.exec();
  });
  QAction* munTc = menuBar()->addAction(QStringLiteral("退出(&X)"));
  munTc->setObjectName(QStringLiteral("munTc"));
  connect(munTc, &QAction::triggered, this, [this] { ExitQuestion(); });
}

// Counting separators, Toolbar1 has 主界面 at 2, 煤库存 at 3, 历史配比 at 4, 手动配比 at 6 and 退出 at 7.
// Toolbar1_ButtonClick switches on these numbers, not on the image numbers passed here.
void FrmMain::buildToolbars() {
  toolbar1_ = new ToolbarControl(client_);
  toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
  toolbar1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar1_->setIconSize(QSize(32, 32));
  toolbar1_->addSeparatorButton();
  toolbar1_->addButton(QStringLiteral("主界面"), QString(), 1);
  toolbar1_->addButton(QStringLiteral("煤库存"), QString(), 2);
  toolbar1_->addButton(QStringLiteral("历史配比"), QString(), 3);
  toolbar1_->addSeparatorButton();
  toolbar1_->addButton(QStringLiteral("手动配比"), QString(), 4);
  toolbar1_->addButton(QStringLiteral("退出"), QString(), 6);
  connect(toolbar1_, &ToolbarControl::buttonClick, this, &FrmMain::Toolbar1_ButtonClick);
  picBanner_ = new QLabel(toolbar1_);
  picBanner_->setObjectName(QStringLiteral("picBanner"));
  picBanner_->setScaledContents(true);
  picBanner_->setPixmap(Pictures::Banner(500, 45, gPublic::AppTitle + QStringLiteral(" 配煤面板")));
  // At design width the left edge is 15360 - 7500 - 100 = 7760 twips. Form_Resize repeats the same
  // sum with the current width.
  Place(picBanner_, kDesignWidth - 7500 - 100, 95, 7500, 680);

  tbrMenu_ = ToolbarControl::GridMenu(client_, QStringLiteral("选煤配比"), QStringLiteral("开始配煤"));
  connect(tbrMenu_, &ToolbarControl::buttonClick, this, &FrmMain::tbrMenu_ButtonClick);
}

// Rows have a pitch of 480 twips and columns one of 720. Row 0 starts at 720 and row 9 at 720 +
// 480 * 9 = 5040, so its boxes end at 5415, just above chkAll_ at 5520. A change to either pitch
// has to leave room for chkAll_ below and the delete buttons at 14280 on the right.
void FrmMain::buildGrid() {
  auto* fraTop = new QGroupBox(client_);
  fraTop->setObjectName(QStringLiteral("fraTop"));
  Place(fraTop, 120, 960, 15120, 5955);
  PlaceLabel(fraTop, "lbChk", QStringLiteral("必配"), 120, 360, 495, 255);
  for (int c = 0; c < kGridCols; ++c) {
    QLabel* h = PlaceLabel(fraTop, kGridHeaders[c].name, QString::fromUtf8(kGridHeaders[c].caption),
                          c == ColGaoWeiReLiang ? 3600 : 600 + 720 * c, 360, 615, 255);
    if (kGridHeaders[c].red) SetTextColor(h, Qt::red);
  }
  for (int i = 0; i < kGridRows; ++i) {
    const int top = 720 + 480 * i;
    chk_[i] = new QCheckBox(QString::number(i + 1), fraTop);
    SetIndex(chk_[i], "chk", i);
    // The row number stands between the box and the name in 375 twips:
    // little room between the two.
    chk_[i]->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    // Row 9 shows the two-digit number 10, so its box starts 20 twips further left and is 120
    // wider. It ends at 100 + 495 = 595, 5 twips before the name box at 600.
    if (i == 9) Place(chk_[i], 100, top + 60, 495, 255);
    else Place(chk_[i], 120, top + 60, 375, 255);
    for (int c = 0; c < kGridCols; ++c) {
      auto* box = new QLineEdit(fraTop);
      SetIndex(box, kGridControlNames[c], i);
      Place(box, 600 + 720 * c, top, 615, 375);
      FormLayout::StartOnFocusOut(box);
      grid_[i][c] = box;
    }
    btnDel_[i] = new QPushButton(QStringLiteral("删除"), fraTop);
    SetIndex(btnDel_[i], "btnDel", i);
    Place(btnDel_[i], 14280, top, 615, 375);
    connect(btnDel_[i], &QPushButton::clicked, this, [this, i] { btnDel_Click(i); });
  }
  // The row numbers are numbers too: in the narrow face of the values "10"
  // ends clear of its name box in the 495 twips of the last row.
  const QFont valueFont = FormLayout::SetGridValueFont(grid_);
  for (QCheckBox* c : chk_) c->setFont(valueFont);
  chkAll_ = new QCheckBox(QStringLiteral("全选 煤前面√(勾选)则表示此种煤必须在配煤时用上"), fraTop);
  chkAll_->setObjectName(QStringLiteral("chkAll"));
  Place(chkAll_, 120, 5520, 5415, 300);
  // The clicked signal comes from the user's click and not from setChecked, so code that sets the
  // box does not change the row marks.
  connect(chkAll_, &QCheckBox::clicked, this, [this] { chkAll_Click(); });
}

void FrmMain::buildTargets() {
  auto* fraMid = new QGroupBox(QStringLiteral("精煤要达到的指标"), client_);
  fraMid->setObjectName(QStringLiteral("fraMid"));
  SetTextColor(fraMid, Qt::red);
  // The selector names this one group box, which keeps the style sheet's red to its title and off
  // the child widgets.
  fraMid->setStyleSheet(QStringLiteral("QGroupBox#fraMid { color: red; }"));
  Place(fraMid, 120, 7080, 15120, 1455);
  PlaceLabel(fraMid, "Label6", QStringLiteral("最大值"), 120, 480, 700, 255);
  PlaceLabel(fraMid, "Label7", QStringLiteral("最小值"), 120, 960, 700, 255);
  int column = 0;
  // The "Index" property counts columns on screen, while the boxes are stored under tc.quality.
  // The two differ from the eleventh column on: the caption with Index 10 belongs to quality 11,
  // and quality 10 has Index 13.
  for (const TargetColumn& tc : kTargetColumns) {
    QLabel* caption = PlaceLabel(fraMid, "lbTarget", QString::fromUtf8(tc.caption), tc.left, 240, 735, 255);
    caption->setProperty("Index", column++);
    // Gives the caption the window's normal text colour explicitly, since its parent frame has
    // just been set to red.
    SetTextColor(caption, palette().color(QPalette::WindowText));
    const QualityIndex& qi = kQualityIndices[tc.quality];
    max_[tc.quality] = new QLineEdit(fraMid);
    max_[tc.quality]->setObjectName(QString::fromLatin1(qi.maxBox));
    Place(max_[tc.quality], tc.left, 480, 735, 300);
    min_[tc.quality] = new QLineEdit(fraMid);
    min_[tc.quality]->setObjectName(QString::fromLatin1(qi.minBox));
    Place(min_[tc.quality], tc.left, 960, 735, 300);
  }
  // chkJingque_ does not exist yet, so this applies the normal arrangement. It agrees with the
  // checkbox, which is created unchecked in buildBottom.
  ApplyTargetArrangement();
}

void FrmMain::buildBottom() {
  auto* fraBottom = new QGroupBox(QStringLiteral("其他选项(可不填，操作不熟练者慎用)"), client_);
  fraBottom->setObjectName(QStringLiteral("fraBottom"));
  Place(fraBottom, 120, 8640, 15120, 735);
  PlaceLabel(fraBottom, "Label3", QStringLiteral("必须根据库存配"), 120, 360, 1300, 255);
  txtZhongliang_ = new QLineEdit(fraBottom);
  txtZhongliang_->setObjectName(QStringLiteral("txtZhongliang"));
  Place(txtZhongliang_, 1440, 300, 1100, 300);
  PlaceLabel(fraBottom, "Label4", QStringLiteral("吨"), 2600, 360, 300, 255);
  PlaceLabel(fraBottom, "Label8", QStringLiteral("比例数"), 3000, 360, 700, 255);
  txtChanshu_ = new QLineEdit(fraBottom);
  txtChanshu_->setObjectName(QStringLiteral("txtChanshu"));
  Place(txtChanshu_, 3720, 300, 615, 270);
  auto* command1 = new QPushButton(QStringLiteral("开始最低价配"), fraBottom);
  command1->setObjectName(QStringLiteral("Command1"));
  Place(command1, 4440, 240, 1335, 375);
  // The same RunPlan as the run button of tbrMenu, so both ways to start a run behave alike.
  connect(command1, &QPushButton::clicked, this, [this] { RunPlan(); });
  QLabel* note = PlaceLabel(fraBottom, "Label2",
                           QStringLiteral("煤名称和价格请务必填写，不要填\"%\"，如全水12.3%请填12.3"), 6000,
                           360, 4800, 255);
  SetTextColor(note, Qt::red);
  // The note is read to its end ("请填12.3"): its font is chosen to fit the
  // design width.
  FormLayout::FitLabelFont(note);
  chkJingque_ = new QCheckBox(QStringLiteral("精确控制"), fraBottom);
  chkJingque_->setObjectName(QStringLiteral("chkJingque"));
  Place(chkJingque_, 10920, 360, 1200, 255);
  connect(chkJingque_, &QCheckBox::clicked, this, [this] { chkJingque_Click(); });
}

// The base sizes must be set before the first Form_Resize, which divides by them. Until that point
// they are 0.
void FrmMain::Form_Load() {
  setWindowTitle(gPublic::AppTitle + gPublic::VersionText());
  baseWidth_ = kDesignWidth;
  baseHeight_ = kDesignHeight;
  FormLayout::WriteTags(client_);
  // A missing or unreadable "chan" leaves weight mode.
  if (const auto chan = iniFunction::ReadChanKey()) gPublic::SetChanMode(*chan);
}

// A window gets a show event each time it is shown, not just the first time. shown_ is set before
// the signal goes out, so a slot that hides and shows the window again cannot make it fire twice.
void FrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    emit firstShown();
  }
}

// Watches the client widget rather than the window, because the design sizes exclude the menu bar.
// The event is passed on and not consumed.
bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) Form_Resize();
  return QMainWindow::eventFilter(watched, event);
}

// Ratios are always taken against the design size, never against the previous size, so rounding
// errors don't add up over many resizes. A client 1536 pixels wide at 96 dpi is 23040 twips, which
// gives rx = 1.5. The toolbars, banner and chkAll_ are corrected after ResizeControls, since the
// scaling would otherwise overwrite their fixed sizes.
void FrmMain::Form_Resize() {
  const int dx = client_->logicalDpiX(), dy = client_->logicalDpiY();
  const double innerW = FormLayout::PxToTwips(client_->width(), dx);
  const double innerH = FormLayout::PxToTwips(client_->height(), dy);
  const double rx = innerW / baseWidth_, ry = innerH / baseHeight_;
  FormLayout::ResizeControls(client_, rx, ry);
  // The toolbars stay aligned to the top at their own height.
  toolbar1_->setGeometry(0, 0, client_->width(), TwipsToPx(kToolbar1Height, dy));
  tbrMenu_->setGeometry(0, TwipsToPx(kToolbar1Height, dy), client_->width(), TwipsToPx(kTbrMenuHeight, dy));
  // The bars keep their height while the frames below are scaled, so in a low window the grid
  // frame slides further beneath them. Raising the bars keeps them visible and clickable.
  toolbar1_->raise();
  tbrMenu_->raise();
  // The banner keeps its size with its right edge 100 twips from the window's.
  picBanner_->setGeometry(TwipsToPx(innerW - 7500 - 100, dx), picBanner_->y(), TwipsToPx(7500, dx),
                          TwipsToPx(680, dy));
  picBanner_->raise();
  chkAll_->resize(TwipsToPx(8000, dx), chkAll_->height());
}

// A limit box is open when precise control is on or its table entry allows it. Closing a box
// leaves its text in place, so the value reappears as usable when the box is opened again, and
// targetMin and targetMax return it in either state.
void FrmMain::ApplyTargetArrangement() {
  const bool all = chkJingque_ && chkJingque_->isChecked();
  for (int q = 0; q < kQualityCount; ++q) {
    for (auto [box, open] : {std::pair{min_[q], kMinOpen[q]}, std::pair{max_[q], kMaxOpen[q]}}) {
      const bool enabled = all || open;
      box->setEnabled(enabled);
      QPalette p = box->palette();
      const QColor bg = enabled ? palette().color(QPalette::Base) : palette().color(QPalette::Button);
      // A disabled widget paints from the Disabled colour group, so the background has to be set
      // in each of the three groups to show in both states.
      for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Base, bg);
      box->setPalette(p);
    }
  }
}

void FrmMain::chkJingque_Click() { ApplyTargetArrangement(); }

// Rows without a coal name are skipped in both directions: their marks are neither set nor
// removed.
void FrmMain::chkAll_Click() {
  for (int i = 0; i < kGridRows; ++i)
    if (!grid_[i][ColMingcheng]->text().isEmpty()) chk_[i]->setChecked(chkAll_->isChecked());
}

// Empties the row's text boxes in place. Later rows do not move up, and the row's checkbox keeps
// its state, unlike in ClearGrid.
void FrmMain::btnDel_Click(int row) {
  if (row < 0 || row >= kGridRows) return;
  for (QLineEdit* box : grid_[row]) box->clear();
}

void FrmMain::ClearGrid() {
  for (int i = 0; i < kGridRows; ++i) {
    chk_[i]->setChecked(false);
    for (QLineEdit* box : grid_[i]) box->clear();
  }
}

// The numbers are the positions given in buildToolbars; 1 and 5 are its separators.
void FrmMain::Toolbar1_ButtonClick(int index) {
  switch (index) {
    case 3: OpenKucun(); break;
    case 4: OpenLishi(); break;
    case 6: FrmTest::Open(); break;
    case 7: ExitQuestion(); break;
    default: break;  // "主界面" and the separators do nothing
  }
}

// Positions come from ToolbarControl::GridMenu. The picker is opened without blocking and gets the
// name "frmMain", by which it knows where to deliver the coals.
void FrmMain::tbrMenu_ButtonClick(int index) {
  switch (index) {
    case 2: FrmSelect::Show(QStringLiteral("frmMain"), false); break;
    case 3: ClearGrid(); break;
    case 4: RunPlan(); break;
    default: break;
  }
}

void FrmMain::ExitQuestion() {
  const MsgAnswer a = CurrentPrompter().question(QStringLiteral("提示"), MsgIcon::Information,
                                                 QStringLiteral("确认要退出系统吗?"), MsgButtons::YesNo);
  if (a == MsgAnswer::Yes) EndProgram(0);
}

void FrmMain::OpenKucun() {
  FrmKucun::Open(true);
}

FrmLishi* FrmMain::Lishi() const { return lishi_.data(); }

// FrmLoading::Run returns after its callback has finished, so lishi_ is set when the next line
// uses it. The window is constructed inside the callback so that the waiting window stands in
// front during that work. An open window is reloaded instead, and in both cases it is brought to
// the front.
void FrmMain::OpenLishi() {
  if (lishi_) {
    lishi_->Reload();
  } else {
    FrmLoading::Run([this] { lishi_ = new FrmLishi(); });
    lishi_->setAttribute(Qt::WA_DeleteOnClose);
  }
  lishi_->showMaximized();
  lishi_->raise();
  lishi_->activateWindow();
}

// The target path is derived from the program folder and today's date, and the success message
// shows it to the user.
void FrmMain::munSJBF_Click() {
  const QString target = DataBackup::BackupPath(gPublic::ProgramFolder(), QDate::currentDate());
  if (!DataBackup::Backup(gPublic::DatabasePath(), target)) {
    CurrentPrompter().message(QStringLiteral("运行错误"), MsgIcon::Exclamation, QStringLiteral("不能完成数据备份！"));
    return;
  }
  CurrentPrompter().message(QStringLiteral("提示"), MsgIcon::Information, QStringLiteral("数据已备份到  ") + target);
}

// The database is not touched until a file has been chosen and the overwrite confirmed; an empty
// path or an answer other than Yes ends the action silently.
void FrmMain::munSJHY_Click() {
  const QString source = CurrentPrompter().file(QStringLiteral("选择还原文件"), QStringLiteral("备份卡(*.bak)|*.bak"),
                                                QDir(gPublic::ProgramFolder()).filePath(QStringLiteral("bakup/")),
                                                false);
  if (source.isEmpty()) return;
  if (CurrentPrompter().question(QStringLiteral("提示"), MsgIcon::Information,
                                 QStringLiteral("还原后将覆盖原有数据，确定还原吗?"), MsgButtons::YesNo) != MsgAnswer::Yes)
    return;
  if (!DataBackup::Restore(source, gPublic::DatabasePath())) {
    CurrentPrompter().message(QStringLiteral("运行错误"), MsgIcon::Exclamation,
                              QStringLiteral("不能完成数据还原，请进入系统后未做任何操作时进行！"));
    return;
  }
  CurrentPrompter().message(QStringLiteral("提示"), MsgIcon::Exclamation, QStringLiteral("数据已经成功还原！请重新登陆 "));
}

void FrmMain::RunPlan() {
  TelvdRunner engine(Tv::ProgramLibrary());
  // An engine given through SetEngineRunner takes precedence over the library one. Both have to
  // live until the run returns, which is why the local engine is declared at function level.
  EngineRunner& runner = runner_ ? *runner_ : engine;
  // Declared outside the block so that the outcome is reported after the wait cursor is gone and
  // the window is enabled again.
  BlendRun::Outcome o;
  {
    // The run holds the window until the last total; what the user clicks
    // or types meanwhile is dropped, never run afterwards.
    BusyScope busy;
    setEnabled(false);
    // The window serves as the PlanInput, and meiArray_ receives the records that MeiArray()
    // returns afterwards.
    o = BlendRun::RunPlan(*this, gPublic::ChanMode(), runner, gPublic::ProgramFolder(), &meiArray_);
    // The window is enabled before busy ends, while input is still being dropped. A click queued
    // during the run therefore cannot reach a button that has just become active again.
    setEnabled(true);
  }
  // A stored result is shown by opening or reloading the history window, without a message. Other
  // outcomes show their message, with the error icon for Failed only.
  if (o.kind == BlendRun::Outcome::Stored) {
    OpenLishi();
    return;
  }
  const MsgIcon icon = o.kind == BlendRun::Outcome::Failed ? MsgIcon::Error : MsgIcon::None;
  CurrentPrompter().message(gPublic::AppTitle, icon, o.message);
}

void FrmMain::SetTxtValue(const std::vector<Mei>& coals) { GridRows::SetTxtValue(*this, coals); }

// The PlanInput accessors return text exactly as it stands in the boxes, unparsed and possibly
// empty. Indices are not checked: row must lie in 0 to kGridRows - 1 and quality in 0 to
// kQualityCount - 1.
QString FrmMain::cell(int row, GridCol col) const { return grid_[row][col]->text(); }
void FrmMain::setCell(int row, GridCol col, const QString& text) { FormLayout::ShowText(grid_[row][col], text); }
bool FrmMain::mustUse(int row) const { return chk_[row]->isChecked(); }
void FrmMain::setMustUse(int row, bool on) { chk_[row]->setChecked(on); }
// Takes the quality index, not the column on screen, so 10 is 胶质Y although its box stands in the
// fourteenth column.
QString FrmMain::targetMin(int quality) const { return min_[quality]->text(); }
QString FrmMain::targetMax(int quality) const { return max_[quality]->text(); }
QString FrmMain::tons() const { return txtZhongliang_->text(); }
QString FrmMain::ratioTotal() const { return txtChanshu_->text(); }

}  // namespace tolk
