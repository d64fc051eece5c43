/*
 * Shows the settings stored in the ini file and writes them back when the OK button is clicked.
 * The constructor builds the controls first and then loads the stored values into them;
 * btnOk_Click goes the other way, from the controls to the file, and also hands the shovel mode to
 * gPublic. Closing the window by other means stores nothing. One index k ties together a check
 * box, its row in the table of captions and its ini key.
 */
#include "planner/app/frmconfig.h"

#include "planner/app/formlayout.h"
#include "planner/core/gpublic.h"
#include "planner/core/inifunction.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tolk {
namespace {

using FormLayout::Place;
using FormLayout::TwipsToPx;

// The hide boxes in the order of iniFunction::kHideKeys: caption and place.
struct HideBox {
  const char* caption;
  int left, top;
};
// Row k labels the box whose key is kHideKeys[k], so both lists must be reordered together;
// otherwise a caption would switch another column. The places are twips inside Frame3: columns
// 1200 apart, rows 400 apart.
constexpr HideBox kHideBoxes[] = {{"内水", 360, 480},    {"分析基", 1560, 480}, {"G", 360, 880},
                                  {"Y", 1560, 880},      {"固定碳", 360, 1280}, {"可磨性", 1560, 1280},
                                  {"灰熔点", 360, 1680}, {"回收率", 1560, 1680}};

}  // namespace

FrmConfig::FrmConfig(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(QStringLiteral("系统配置"));
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(TwipsToPx(4215, logicalDpiX()), TwipsToPx(4560, logicalDpiY()));

  auto* frame1 = new QGroupBox(QStringLiteral("系统配置"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  Place(frame1, 120, 120, 3975, 4335);
  auto* frame2 = new QGroupBox(QStringLiteral("以铲数配比"), frame1);
  frame2->setObjectName(QStringLiteral("Frame2"));
  Place(frame2, 360, 360, 3255, 735);
  const char* chanCaptions[] = {"是", "否"};
  // Index 0 means yes and index 1 means no; loading and saving both rely on this. Sharing frame2
  // as parent makes the two buttons exclusive, so checking one clears the other.
  for (int i = 0; i < 2; ++i) {
    optChan_[i] = new QRadioButton(QString::fromUtf8(chanCaptions[i]), frame2);
    optChan_[i]->setObjectName(QStringLiteral("optChan"));
    optChan_[i]->setProperty("Index", i);
    Place(optChan_[i], 360 + 1200 * i, 360, 1000, 255);
  }
  optChan_[1]->setChecked(true);
  auto* frame3 = new QGroupBox(QStringLiteral("隐藏结果列"), frame1);
  frame3->setObjectName(QStringLiteral("Frame3"));
  Place(frame3, 360, 1320, 3255, 2175);
  for (size_t k = 0; k < hide_.size(); ++k) {
    hide_[k] = new QCheckBox(QString::fromUtf8(kHideBoxes[k].caption), frame3);
    hide_[k]->setObjectName(QString::fromLatin1(iniFunction::kHideKeys[k]));
    Place(hide_[k], kHideBoxes[k].left, kHideBoxes[k].top, 1100, 255);
  }
  lbInfo_ = new QLabel(frame1);
  lbInfo_->setObjectName(QStringLiteral("lbInfo"));
  Place(lbInfo_, 1560, 2520, 1500, 255);
  auto* btnOk = new QPushButton(QStringLiteral("确定"), frame1);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  Place(btnOk, 360, 3720, 1095, 375);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });

  // Load
  optChan_[iniFunction::ReadChanKey().value_or(false) ? 0 : 1]->setChecked(true);
  // Runs after the loop that creates the boxes, since it needs their pointers.
  for (size_t k = 0; k < hide_.size(); ++k)
    hide_[k]->setChecked(iniFunction::ReadHideKey(QString::fromLatin1(iniFunction::kHideKeys[k])));
}

// close() rather than accept() ends the dialog, so the result of exec() does not tell a caller
// that the settings were saved.
void FrmConfig::btnOk_Click() {
  const QString section = QStringLiteral("config");
  // The mode goes both to the file, for later reads, and to gPublic, for the running program;
  // changing one without the other would let them disagree.
  if (optChan_[0]->isChecked()) {
    iniFunction::WriteIni(section, QStringLiteral("chan"), QStringLiteral("1"));
    gPublic::SetChanMode(true);
  }
  if (optChan_[1]->isChecked()) {
    iniFunction::WriteIni(section, QStringLiteral("chan"), QStringLiteral("0"));
    gPublic::SetChanMode(false);
  }
  for (size_t k = 0; k < hide_.size(); ++k)
    iniFunction::WriteIni(section, QString::fromLatin1(iniFunction::kHideKeys[k]),
                          hide_[k]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  lbInfo_->setText(QStringLiteral("设置成功"));
  close();
}

}  // namespace tolk
