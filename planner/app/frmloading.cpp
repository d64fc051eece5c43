#include "planner/app/frmloading.h"

#include "planner/app/formlayout.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace tolk {

FrmLoading::FrmLoading(QWidget* parent) : QWidget(parent) {
  using FormLayout::Place;
  setObjectName(QStringLiteral("frmLoading"));
  setWindowTitle(QStringLiteral("Tolkan软件"));
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  FormLayout::SetBackColor(this, QColor(0xC0, 0xE0, 0xFF));
  auto* label = new QLabel(QStringLiteral("正在载入数据，请稍候......"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setAlignment(Qt::AlignCenter);
  Place(label, 0, 0, 4935, 495);
  setFixedSize(FormLayout::TwipsToPx(4935, logicalDpiX()), FormLayout::TwipsToPx(495, logicalDpiY()));
}

void PaintNow(QWidget* w) {
  // Only the window's own pending events and its painting: a general turn of
  // the event loop would start other work (a script's next command, a
  // second click) in the middle of the load.
  QCoreApplication::sendPostedEvents(w, 0);
  for (QWidget* child : w->findChildren<QWidget*>()) QCoreApplication::sendPostedEvents(child, 0);
  w->repaint();
}

void FrmLoading::Run(const std::function<void()>& load) {
  QPointer<FrmLoading> w = new FrmLoading();
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  PaintNow(w);
  load();
  if (w) w->close();
}

}  // namespace tolk
