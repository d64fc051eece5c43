#include "planner/app/frmloading.h"

#include "planner/app/formlayout.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace tolk {
namespace {

// Swallows the user's input to every window while installed.
class InputDropper : public QObject {
 public:
  InputDropper() { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

BusyScope::BusyScope() : dropInput_(new InputDropper) { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyScope::~BusyScope() {
  QApplication::restoreOverrideCursor();
  // Input given during the work is still queued: on the event loop's next
  // turn the dropper takes what Qt holds and, after a round trip to the
  // window system, what the window system still held back (every event it
  // sent before the round trip's answer is in Qt's queue by then, and is
  // delivered here, to the dropper), and only then lets input through again.
  QObject* dropper = dropInput_;
  QTimer::singleShot(0, dropper, [dropper] {
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    dropper->deleteLater();
  });
}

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
  BusyScope busy;
  QPointer<FrmLoading> w = new FrmLoading();
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  PaintNow(w);
  load();
  if (w) w->close();
}

}  // namespace tolk
