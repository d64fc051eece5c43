/*
 * Builds the whole about box in its constructor: a white window of fixed size, two pictures from
 * Pictures::Banner and a label that joins the version and site texts of gPublic.
 */
#include "planner/app/frmabout.h"

#include "planner/app/formlayout.h"
#include "planner/app/pictures.h"
#include "planner/core/gpublic.h"

#include <QLabel>

namespace tolk {

FrmAbout::FrmAbout(QWidget* parent) : QDialog(parent) {
  using FormLayout::Place;
  using FormLayout::TwipsToPx;
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("关于Tolkan软件"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The size never changes, so the design rectangles below are applied once and no resize follows
  // them.
  setFixedSize(TwipsToPx(6330, logicalDpiX()), TwipsToPx(3615, logicalDpiY()));
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("Picture1"));
  strip->setScaledContents(true);
  // The picture size matches the design rectangle at 96 dpi, where a pixel is 15 twips: 1095 / 15
  // = 73 and 3615 / 15 = 241. At another dpi the scaled contents stretch it to the label.
  strip->setPixmap(Pictures::Banner(73, 241, QString()));
  Place(strip, 0, 0, 1095, 3615);
  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("Picture2"));
  banner->setScaledContents(true);
  banner->setPixmap(Pictures::Banner(289, 57, gPublic::AppTitle));
  Place(banner, 1320, 0, 4335, 855);
  auto* lbAbout = new QLabel(this);
  lbAbout->setObjectName(QStringLiteral("lbAbout"));
  lbAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbAbout->setWordWrap(true);
  QPalette lp = lbAbout->palette();
  lp.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
  lbAbout->setPalette(lp);
  Place(lbAbout, 2040, 1200, 3735, 2055);
  // Load
  lbAbout->setText(QStringLiteral("版本号：") + gPublic::VersionText() + QStringLiteral("\r\n\r\n网址：") +
                   gPublic::SiteAddress());
}

}  // namespace tolk
