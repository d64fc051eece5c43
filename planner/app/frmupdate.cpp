/*
 * Builds the dialog that enters or edits one coal, checks what was typed and saves it. The boxes
 * are created from the layout table, then gathered into boxes_ in the order of kValueBoxes, so
 * that entry k of both always means the same value. Loading, checking and reading back all depend
 * on that pairing. On submit, CheckFields runs first, FormToMei builds the record, and the dialog
 * closes only after the save succeeded. id_ carries the coal being edited, with 0 standing for a
 * new one.
 */
#include "planner/app/frmupdate.h"

#include "planner/app/formlayout.h"
#include "planner/app/frmkucun.h"
#include "planner/app/prompter.h"
#include "planner/core/commonfunction.h"
#include "planner/core/daofunction.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::TwipsToPx;

// Box and record field of each value, in the order of the checks; the price
// is held apart by the record and stored through NumToDouble.
struct ValueBox {
  const char* box;
  // A null pointer sends the code to JiaGe() and setJiaGe() instead of a text member.
  QString Mei::*field;  // nullptr: the price
  const char* message;  // when the box holds text that is no number
};
// Each box name must also occur in kEntryRows: the constructor finds the boxes by these names, and
// a name without a box would put a null pointer into boxes_. The order here is also the order of
// the messages in CheckFields.
const ValueBox kValueBoxes[] = {
    {"txtHuifen", &Mei::HuiFen, "填写的灰分必须是数字"},
    {"txtHuifafen", &Mei::HuiFaFen, "填写的挥发分必须是数字"},
    {"txtLiu", &Mei::Liu, "填写的硫必须是数字"},
    {"txtShuifen", &Mei::ShuiFen, "填写的水份必须是数字"},
    {"txtReliang", &Mei::ReLiang, "填写的热量必须是数字"},
    {"txtGaoWeiReLiang", &Mei::GaoWeiReLiang, "填写的高位发热量必须是数字"},
    {"txtY", &Mei::Y, "填写的Y值必须是数字"},
    {"txtG", &Mei::G, "填写的G值必须是数字"},
    {"txtNeishui", &Mei::neishui, "填写的内水必须是数字"},
    {"txtGudingtan", &Mei::gudingtan, "填写的固定碳必须是数字"},
    {"txtKeMoxing", &Mei::kemoxing, "填写的可磨性必须是数字"},
    {"txtHuiRongDian", &Mei::huirongdian, "填写的灰熔点必须是数字"},
    {"txtFenXiJi", &Mei::fenxiji, "填写的分析基必须是数字"},
    {"txtMeiChan", &Mei::MeiChan, "填写的每铲等于多少吨必须是数字"},
    {"txtHuishoulv", &Mei::Huishou, "填写的回收率必须是数字"},
    {"txtJiage", nullptr, "填写的价格必须是数字"},
    {"txtKuCun", &Mei::Kucun, "填写的库存必须是数字"},
    // Checked like the others, last: text that is no number would otherwise
    // be stored as "" without a word.
    {"txtHuiFaFenVdaf", &Mei::HuiFaFenVdaf, "填写的挥发分vdaf必须是数字"}};

// The boxes in two columns: row top, left label and box, right label and box.
struct EntryRow {
  // In twips from the top of Frame1; the rows follow each other at steps of 630.
  int top;
  const char* leftLabel;
  const char* leftBox;
  const char* rightLabel;
  const char* rightBox;
};
constexpr EntryRow kEntryRows[] = {
    {1080, "内  水", "txtNeishui", "全  水", "txtShuifen"},
    {1710, "低  位", "txtReliang", "高  位", "txtGaoWeiReLiang"},
    {2340, "分析基", "txtFenXiJi", "硫  份", "txtLiu"},
    {2970, "灰  份", "txtHuifen", "挥发份", "txtHuifafen"},
    {3600, "挥vdaf", "txtHuiFaFenVdaf", "粘接 G", "txtG"},
    {4230, "胶质 Y", "txtY", "固定碳", "txtGudingtan"},
    {4860, "可磨性", "txtKeMoxing", "灰熔点", "txtHuiRongDian"},
    {5490, "回收率", "txtHuishoulv", "库 存", "txtKuCun"},
    {6120, "每铲等于", "txtMeiChan", "价格*", "txtJiage"}};

// The label is 255 high and the boxes 375, so the shift of 60 centres the caption beside its box:
// (375 - 255) / 2 = 60.
QLabel* MakeLabel(QWidget* parent, const QString& caption, int l, int t, int w, bool red) {
  QLabel* label = FormLayout::PlaceLabel(parent, "", caption, l, t + 60, w, 255);
  if (red) FormLayout::SetTextColor(label, Qt::red);
  return label;
}

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

FrmUpdate::FrmUpdate(int32_t id, QWidget* parent) : QDialog(parent), id_(id) {
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QStringLiteral("录入煤种"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(TwipsToPx(8190, logicalDpiX()), TwipsToPx(7410, logicalDpiY()));
  FormLayout::SetBackColor(this, Qt::white);

  auto* picture1 = new QWidget(this);
  picture1->setObjectName(QStringLiteral("Picture1"));
  Place(picture1, 0, 0, 1335, 6735);
  QLabel* strip = FormLayout::PlaceLabel(picture1, "Label1", QStringLiteral("红色字为必填项"), 120, 480, 1100, 1000);
  strip->setWordWrap(true);
  FormLayout::SetTextColor(strip, Qt::red);
  // One line: a glyph wrapped onto a line of its own reads as a fault.
  FormLayout::FitLabelFont(strip);

  auto* frame1 = new QGroupBox(QStringLiteral("煤种详细信息"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  Place(frame1, 1440, 120, 6615, 6615);
  MakeLabel(frame1, QStringLiteral("请不要把 % 填写进去"), 1200, 180, 3000, true);
  MakeLabel(frame1, QStringLiteral("煤名称*"), 120, 480, 1000, true);
  txtName_ = new QLineEdit(frame1);
  txtName_->setObjectName(QStringLiteral("txtName"));
  Place(txtName_, 1200, 480, 4215, 375);
  for (const EntryRow& r : kEntryRows) {
    // QByteArray compares the characters; comparing the two char pointers would compare addresses.
    const bool redRight = QByteArray(r.rightBox) == "txtJiage";
    MakeLabel(frame1, QString::fromUtf8(r.leftLabel), 120, r.top, 1000, false);
    MakeLabel(frame1, QString::fromUtf8(r.rightLabel), 3060, r.top, 850, redRight);
    // Runs twice per row, for the left box at 1200 and the right one at 3960.
    for (auto [name, left] : {std::pair{r.leftBox, 1200}, std::pair{r.rightBox, 3960}}) {
      auto* b = new QLineEdit(frame1);
      b->setObjectName(QString::fromLatin1(name));
      Place(b, left, r.top, 1455, 375);
    }
  }
  // The two units stand 60 twips after the boxes they belong to: the stock box ends at 3960 + 1455
  // = 5415, and the box for the weight per shovel at 1200 + 1455 = 2655. Their tops repeat those
  // of the rows in kEntryRows and must change with them.
  MakeLabel(frame1, QStringLiteral("吨"), 5475, 5490, 300, false);
  MakeLabel(frame1, QStringLiteral("吨"), 2715, 6120, 300, false);
  // Must follow the loop above, which creates the boxes that findChild looks for.
  for (const ValueBox& v : kValueBoxes) boxes_.push_back(frame1->findChild<QLineEdit*>(QString::fromLatin1(v.box)));

  auto* picture2 = new QWidget(this);
  picture2->setObjectName(QStringLiteral("Picture2"));
  Place(picture2, 0, 6735, 8190, 675);
  auto* line = new QWidget(picture2);
  FormLayout::SetBackColor(line, QColor(0xC0, 0xC0, 0xC0));
  Place(line, 0, 0, 8190, 15);
  auto* btnSubmit = new QPushButton(QStringLiteral("确 认"), picture2);
  btnSubmit->setObjectName(QStringLiteral("btnSubmit"));
  Place(btnSubmit, 6600, 150, 1215, 375);
  connect(btnSubmit, &QPushButton::clicked, this, [this] { btnSubmit_Click(); });

  // Load: the stored coal in display form.
  if (id_ != 0) {
    Mei m;
    if (!DaoFunction::LoadMei(id_, &m)) ReportDatabaseFailure();
    FormLayout::ShowText(txtName_, m.MingCheng);
    for (size_t k = 0; k < boxes_.size(); ++k)
      FormLayout::ShowText(boxes_[k], kValueBoxes[k].field ? CommonFunction::FormatNum(m.*kValueBoxes[k].field)
                                                           : CommonFunction::FormatNum(m.JiaGe()));
  }
}

// exec() returns only when the dialog is closed, so the dialog can live on the stack and id stays
// fixed while it is open.
void FrmUpdate::Edit(int32_t id) {
  FrmUpdate dialog(id, QApplication::activeWindow());
  dialog.exec();
}

// Returns nullptr for a name that is neither txtName nor in kValueBoxes, so a caller that uses the
// result directly must pass a known name.
QLineEdit* FrmUpdate::box(const char* name) const {
  if (QByteArray(name) == "txtName") return txtName_;
  for (size_t k = 0; k < boxes_.size(); ++k)
    if (QByteArray(name) == kValueBoxes[k].box) return boxes_[k];
  return nullptr;
}

// Gathers all failures instead of stopping at the first: an empty name together with "abc" as the
// ash gives two lines. The name and the price are required; any other box may stay empty.
QString FrmUpdate::CheckFields() const {
  QString text;
  // Only an exactly empty box is empty: blanks are content.
  if (txtName_->text().isEmpty()) text += QStringLiteral("请填写煤名称") + kCrLf;
  // The loop below skips empty boxes, so a missing price has to be caught here.
  if (box("txtJiage")->text().isEmpty()) text += QStringLiteral("请填写煤的价格") + kCrLf;
  for (size_t k = 0; k < boxes_.size(); ++k) {
    const QString t = boxes_[k]->text();
    if (!t.isEmpty() && !CommonFunction::IsNumeric(t)) text += QString::fromUtf8(kValueBoxes[k].message) + kCrLf;
  }
  return text;
}

// Does no checking of its own; btnSubmit_Click calls it only once CheckFields has returned "". The
// record keeps id_, so an edited coal is saved under its own id.
Mei FrmUpdate::FormToMei() const {
  Mei m;
  m.id = id_;
  m.MingCheng = txtName_->text();
  for (size_t k = 0; k < boxes_.size(); ++k) {
    // Formatted with the same FormatNum that filled the boxes, so loaded and newly typed values
    // are stored in one form.
    if (kValueBoxes[k].field) m.*kValueBoxes[k].field = CommonFunction::FormatNum(boxes_[k]->text());
    else m.setJiaGe(CommonFunction::NumToDouble(boxes_[k]->text()));
  }
  // Set at every save, so editing a coal also renews its date.
  m.Riqi = QDateTime::currentDateTime();
  return m;
}

void FrmUpdate::btnSubmit_Click() {
  const QString failed = CheckFields();
  if (!failed.isEmpty()) {
    CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None, failed);
    return;
  }
  // A coal deleted since the dialog loaded is not stored again: the save
  // fails, says why, and the input stays.
  if (!DaoFunction::SaveMei(FormToMei())) {
    ReportDatabaseFailure();
    return;
  }
  CurrentPrompter().message(gPublic::AppTitle, MsgIcon::None,
                            id_ != 0 ? QStringLiteral("修改成功！") : QStringLiteral("添加煤种成功！"));
  // Cleared only after the message above, which uses id_ to choose between the wording for an edit
  // and for a new coal.
  id_ = 0;
  FrmKucun::Open()->addLIST();
  // Ends the exec() in Edit. The early returns above do not reach it, so after a failed check or
  // save the dialog stays open with its input.
  accept();
}

}  // namespace tolk
