/*
 * Shows a loading window with an animated picture and a growing line of dots, then calls the
 * openMain callback and closes itself. A single timer drives both the animation and the countdown.
 * The countdown is a fixed number of ticks and does not measure any real loading.
 */
#include "planner/app/frmconnect.h"

#include "planner/app/formlayout.h"
#include "planner/app/pictures.h"
#include "planner/core/gpublic.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace tolk {

FrmConnect::FrmConnect(std::function<void()> openMain, QWidget* parent)
    : QWidget(parent), openMain_(std::move(openMain)) {
  using FormLayout::Place;
  using FormLayout::TwipsToPx;
  setObjectName(QStringLiteral("frmConnect"));
  // Qt deletes the window once it closes, so it must be created with new and not used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  const QString text = QStringLiteral("正在载入配煤面板，请稍后");
  setWindowTitle(text);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(TwipsToPx(6195, logicalDpiX()), TwipsToPx(2820, logicalDpiY()));
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  auto* picture1 = new QLabel(this);
  picture1->setObjectName(QStringLiteral("Picture1"));
  picture1->setScaledContents(true);
  picture1->setPixmap(Pictures::Banner(413, 53, gPublic::AppTitle));
  Place(picture1, 0, 0, 6200, 800);
  auto* frame1 = new QFrame(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  frame1->setFrameShape(QFrame::NoFrame);
  Place(frame1, 120, 840, 5895, 1455);
  // Label 0 is the only visible one. Labels 1 to 3 stay hidden and just hold the pictures that the
  // timer copies into it; label 0 starts with picture 1.
  for (int i = 0; i < 4; ++i) {
    imgLoad_[i] = new QLabel(frame1);
    imgLoad_[i]->setObjectName(QStringLiteral("imgLoad"));
    imgLoad_[i]->setProperty("Index", i);
    imgLoad_[i]->setScaledContents(true);
    imgLoad_[i]->setPixmap(Pictures::LoadingFrame(i == 0 ? 1 : i, 32));
    Place(imgLoad_[i], 1080, 600, 480, 480);
    imgLoad_[i]->setVisible(i == 0);
  }
  label1_ = new QLabel(text, frame1);
  label1_->setObjectName(QStringLiteral("Label1"));
  Place(label1_, 1680, 720, 3975, 375);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(500);
  connect(timer1_, &QTimer::timeout, this, &FrmConnect::Timer1_Timer);
  // Load
  tickCount_ = 1;
  loadingText_ = text;
  timer1_->start();
}

void FrmConnect::Timer1_Timer() {
  if (++frameIndex_ >= 4) frameIndex_ = 1;
  imgLoad_[0]->setPixmap(imgLoad_[frameIndex_]->pixmap());
  // The count starts at 1, so seven ticks each add a dot and the eighth opens the main window: 8 x
  // 500 ms, about four seconds.
  if (tickCount_ >= 8) {
    // Stopped before the callback, so that no further tick can call it again if it runs an event
    // loop of its own.
    timer1_->stop();
    // Called before close(): by default Qt ends the application when its last visible window
    // closes.
    if (openMain_) openMain_();
    close();
    return;
  }
  loadingText_ += QLatin1Char('.');
  ++tickCount_;
  label1_->setText(loadingText_);
}

void FrmConnect::closeEvent(QCloseEvent* event) {
  // A splash closed early takes its timer with it: the main window never opens.
  timer1_->stop();
  QWidget::closeEvent(event);
}

}  // namespace tolk
