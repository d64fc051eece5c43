/*
 * Builds the window of the manual blend calculator and turns its typed grid into one line of blend
 * values. Coals reach the grid by typing or through SetTxtValue, and nothing is computed until
 * Command1_Click runs. That method compacts the rows, checks them, reads them into meiArray_,
 * turns their ratios into weights and shows the blend in txtResult_. RatioArray works on meiArray_
 * and not on the boxes, so it describes the last rows read, not later typing. One pointer,
 * g_frmTest, lets other windows find the open calculator.
 */
#include "planner/app/frmtest.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmselect.h"
#include "planner/app/prompter.h"
#include "planner/core/commonfunction.h"
#include "planner/core/gpublic.h"
#include "planner/core/gridcheck.h"
#include "planner/core/gridrows.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::TwipsToPx;

// A QPointer turns null by itself when the window is destroyed, so Instance() and Open() never see
// a dangling pointer.
QPointer<FrmTest> g_frmTest;

// The grid's columns from left to right: the weight per shovel stands before
// the ratio, which takes the place of the stock.
struct TestColumn {
  GridCol col;
  // Object name of the heading label; caption is the text it shows.
  const char* header;
  const char* caption;
  bool red;
};
// The position in this table sets only where a column stands; col says which grid_ entry its boxes
// fill. So ColMeiChan, entry 16, stands at 120 + 720 * 16 = 11640 twips whatever its enum value
// is. Reordering entries moves columns on screen without touching the calculation.
constexpr TestColumn kTestColumns[kGridCols] = {
    {ColMingcheng, "lbMingcheng", "煤名称", true},     {ColNeishui, "lbNeishui", "内  水", false},
    {ColQuanshui, "lbQuanshui", "全  水", false},       {ColReliang, "lbReliang", "热  量", false},
    {ColGaoWeiReLiang, "Label9", "高位", false},        {ColFenXiJi, "Label10", "分析基", false},
    {ColLiu, "lbLiu", "硫  分", false},                 {ColHuifen, "lbHuifen", "灰  份", false},
    {ColHuifafen, "lbHuifafen", "挥发份", false},       {ColHuiFaFenVdaf, "Label11", "挥vdaf", false},
    {ColNianjie, "lbNianjie", "粘接 G", false},         {ColJiaozhi, "lbJiaozhi", "胶质 Y", false},
    {ColGudingtan, "lbGudingtan", "固定碳", false},     {ColKeMoxing, "lbKemoxing", "可磨性", false},
    {ColHuiRongDian, "lbHuirongdian", "灰熔点", false}, {ColHuishoulv, "lbHuishoulv", "回收率", false},
    {ColMeiChan, "Label12", "每铲重", false},           {ColKuCun, "lbKucun", "配比", false},
    {ColJiage, "lbJiage", "价格*", true}};

// The result line: label and value of the blend, in order (the recovery is
// computed but not shown).
struct ResultPart {
  const char* label;
  QString Mei::*field;
};
// The price is missing here because it is reached through JiaGe() and not through a QString
// member; ResultText appends it after the loop.
const ResultPart kResultParts[] = {
    {"内水：", &Mei::neishui},           {"全水：", &Mei::ShuiFen},     {"低位：", &Mei::ReLiang},
    {"高位：", &Mei::GaoWeiReLiang},     {"硫分：", &Mei::Liu},         {"灰分：", &Mei::HuiFen},
    {"挥发分：", &Mei::HuiFaFen},        {"挥发分vdaf：", &Mei::HuiFaFenVdaf}, {"分析基：", &Mei::fenxiji},
    {"粘结G：", &Mei::G},                {"胶质层Y：", &Mei::Y},        {"固定碳：", &Mei::gudingtan},
    {"可模性：", &Mei::kemoxing},        {"灰熔点：", &Mei::huirongdian}};

using FormLayout::PlaceLabel;
using FormLayout::SetTextColor;

}  // namespace

FrmTest::FrmTest(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmTest"));
  setWindowTitle(QStringLiteral("手动配比计算"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Registered in the constructor, so Instance() also finds a calculator that was not made by
  // Open().
  g_frmTest = this;

  tbrMenu_ = ToolbarControl::GridMenu(this, QStringLiteral("选煤混合"), QStringLiteral("计算指标"));
  connect(tbrMenu_, &ToolbarControl::buttonClick, this, &FrmTest::tbrMenu_ButtonClick);
  Place(tbrMenu_, 0, 0, 14730, 375);

  lbNotice_ = PlaceLabel(this, "lbNotice", QString(), 120, 480, 1455, 255);
  SetTextColor(lbNotice_, Qt::blue);

  auto* fraTop = new QGroupBox(this);
  fraTop->setObjectName(QStringLiteral("fraTop"));
  Place(fraTop, 120, 720, 14520, 5595);
  for (int k = 0; k < kGridCols; ++k) {
    const TestColumn& tc = kTestColumns[k];
    const int left = 120 + 720 * k;
    // The heading of ColGaoWeiReLiang stands 120 twips right of its boxes: they start at 120 + 720
    // * 4 = 3000, the label at 3120.
    QLabel* h = PlaceLabel(fraTop, tc.header, QString::fromUtf8(tc.caption), tc.col == ColGaoWeiReLiang ? 3120 : left,
                          360, 615, 255);
    if (tc.red) SetTextColor(h, Qt::red);
    for (int i = 0; i < kGridRows; ++i) {
      auto* box = new QLineEdit(fraTop);
      box->setObjectName(QString::fromLatin1(kGridControlNames[tc.col]));
      // All boxes of a column share one object name, so this property tells their rows apart.
      box->setProperty("Index", i);
      Place(box, left, 720 + 480 * i, 615, 375);
      FormLayout::StartOnFocusOut(box);
      // Indexed by the column's enum value and not by k, as cell() and setCell() look the box up
      // by GridCol.
      grid_[i][tc.col] = box;
    }
  }
  FormLayout::SetGridValueFont(grid_);
  for (int i = 0; i < kGridRows; ++i) {
    btnDel_[i] = new QPushButton(QStringLiteral("删除"), fraTop);
    btnDel_[i]->setObjectName(QStringLiteral("btnDel"));
    btnDel_[i]->setProperty("Index", i);
    Place(btnDel_[i], 13800, 720 + 480 * i, 615, 375);
    // The row is captured by value, since i is gone when the button is clicked.
    connect(btnDel_[i], &QPushButton::clicked, this, [this, i] { btnDel_Click(i); });
  }

  auto* frame1 = new QGroupBox(QStringLiteral("混合后的指标"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  Place(frame1, 120, 6480, 14535, 975);
  txtResult_ = new QLineEdit(frame1);
  txtResult_->setObjectName(QStringLiteral("txtResult"));
  FormLayout::StartOnFocusOut(txtResult_);
  Place(txtResult_, 120, 360, 13935, 375);

  auto* command1 = new QPushButton(QStringLiteral("计算混合后的指标"), this);
  command1->setObjectName(QStringLiteral("Command1"));
  Place(command1, 120, 7800, 2895, 375);
  connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  SetTextColor(PlaceLabel(this, "Label3", QStringLiteral("用于计算不同重量或者不同比例的煤配在一起后的指标，配比必须填写"),
                          3360, 7920, 9000, 255),
               Qt::red);

  setFixedSize(TwipsToPx(14730, logicalDpiX()), TwipsToPx(8370, logicalDpiY()));
  // Load: the mode is read once, when the window opens.
  lbNotice_->setText(gPublic::ChanMode() ? QStringLiteral("方式：铲数配比") : QStringLiteral("方式：重量配比"));
}

FrmTest::~FrmTest() = default;

FrmTest* FrmTest::Instance() { return g_frmTest.data(); }

FrmTest* FrmTest::Open() {
  FrmTest* w = g_frmTest.data();
  if (!w) {
    w = new FrmTest();
    // The window has no parent, so this attribute is what frees it. Closing deletes it, g_frmTest
    // becomes null, and the next Open() starts with an empty grid.
    w->setAttribute(Qt::WA_DeleteOnClose);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

QString FrmTest::cell(int row, GridCol col) const { return grid_[row][col]->text(); }
void FrmTest::setCell(int row, GridCol col, const QString& text) { FormLayout::ShowText(grid_[row][col], text); }
QString FrmTest::Result() const { return txtResult_->text(); }

void FrmTest::tbrMenu_ButtonClick(int index) {
  switch (index) {
    case 2: FrmSelect::Show(QStringLiteral("frmTest"), true); break;
    case 3: ClearGrid(); break;
    case 4: Command1_Click(); break;
    default: break;
  }
}

// Empties the row but leaves the gap; rows below move up only when CompactRows runs, as at the
// start of a calculation.
void FrmTest::btnDel_Click(int row) {
  if (row < 0 || row >= kGridRows) return;
  for (QLineEdit* box : grid_[row]) box->clear();
}

void FrmTest::ClearGrid() {
  for (int i = 0; i < kGridRows; ++i) btnDel_Click(i);
}

// The must-use boxes of this grid read unchecked and take nothing, so the
// shared compaction moves the text boxes only.
void FrmTest::CompactRows() { GridRows::CompactRows(*this); }

void FrmTest::SetTxtValue(const std::vector<Mei>& coals) { GridRows::SetTxtValue(*this, coals); }

// Entry i of the result belongs to meiArray_[i]. Text that is no number counts as 0. Rounding
// comes before the range tests: 2.5 gives 2, 3.5 gives 4, -0.4 rounds to zero and passes, and
// 32767.5 becomes 32768 and is refused.
std::optional<std::vector<int16_t>> FrmTest::RatioArray(QString* refusal) const {
  std::vector<int16_t> ratios;
  for (size_t i = 0; i < meiArray_.size(); ++i) {
    // The current rounding mode rounds halves to the even neighbour.
    const double r = std::nearbyint(CommonFunction::ParseNumber(meiArray_[i].Kucun).value_or(0.0));
    const QString row = QStringLiteral("第") + QString::number(i + 1);
    // A ratio is a share of the blend: a negative one would take coal out
    // and give means beyond every coal's value.
    if (r < 0) {
      if (refusal) *refusal = row + QStringLiteral("行的配比不能为负数");
      return std::nullopt;
    }
    // Tested while the value is still a double, because converting one outside the range of
    // int16_t is undefined behaviour.
    if (r > std::numeric_limits<int16_t>::max()) {
      if (refusal) *refusal = row + QStringLiteral("行的配比必须是0到32767之间的整数");
      return std::nullopt;
    }
    ratios.push_back(static_cast<int16_t>(r));
  }
  return ratios;
}

QString FrmTest::ResultText(const Mei& blend) {
  QString text;
  for (const ResultPart& p : kResultParts) text += QString::fromUtf8(p.label) + CommonFunction::FormatNum(blend.*p.field);
  return text + QStringLiteral("单价：") + CommonFunction::FormatNum(blend.JiaGe());
}

void FrmTest::Command1_Click() {
  auto say = [](const QString& text) { CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None, text); };
  CompactRows();
  // Read once per calculation, so that the count check, the total and the blend all follow the
  // same mode.
  const bool chan = gPublic::ChanMode();
  // Each check runs only when the one before found nothing, so the user gets one message at a
  // time.
  QString msg = GridCheck::CheckRows(*this);
  if (msg.isEmpty()) msg = GridCheck::CheckNumbers(*this);
  if (msg.isEmpty()) msg = GridCheck::CheckCoalCount(*this, chan);
  if (!msg.isEmpty()) {
    say(msg);
    return;
  }
  // Replaced only after the grid checks pass; a grid that fails them leaves MeiArray() as it was.
  meiArray_ = GridRows::ReadRows(*this);
  QString refusal;
  const auto ratios = RatioArray(&refusal);
  if (!ratios) {
    say(refusal);
    return;
  }
  // The means divide by the total weight: a total of 0, or one beyond the
  // range of numbers, has no blend.
  std::vector<double> weights(ratios->begin(), ratios->end());
  double total = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // By shovels, a row weighs its shovel count times the weight per shovel: 3 shovels of 2.5 add
    // 7.5. The product serves the total only; BlendQuality gets the plain ratios together with
    // chan.
    const double w = chan ? weights[i] * CommonFunction::ParseNumber(meiArray_[i].MeiChan).value_or(0.0) : weights[i];
    total += w;
  }
  // Many shovels of a huge weight can overflow to infinity, which the test for 0 below would let
  // through.
  if (!std::isfinite(total)) {
    say(QStringLiteral("每铲重量太大，无法计算混合后的指标"));
    return;
  }
  if (total == 0.0) {
    say(QStringLiteral("配比合计为0，无法计算混合后的指标，请重新填写配比"));
    return;
  }
  FormLayout::ShowText(txtResult_, ResultText(GridRows::BlendQuality(meiArray_, weights, chan)));
}

}  // namespace tolk
