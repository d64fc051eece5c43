#include "planner/app/pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyle>

namespace tolk::Pictures {

QPixmap Banner(int width, int height, const QString& text) {
  QPixmap pm(std::max(width, 1), std::max(height, 1));
  QPainter p(&pm);
  QLinearGradient g(0, 0, pm.width(), 0);
  g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
  g.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(std::max(8, pm.height() / 2));
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  return pm;
}

QPixmap LoadingFrame(int frame, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(i + 1 == frame ? QColor(0x1f, 0x4e, 0x79) : QColor(0xc8, 0xd8, 0xe8));
    p.setPen(Qt::NoPen);
    const int d = size / 4;
    p.drawEllipse(QRect(d / 2 + i * (d + d / 3), (size - d) / 2, d, d));
  }
  return pm;
}

namespace {

// The coal store: a shed over a heap of coal, drawn at the size asked for so
// that a large toolbar shows it as large as its neighbours.
QPixmap CoalStore(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 32.0;
  p.scale(s, s);
  p.setPen(QPen(QColor(0x5a, 0x3a, 0x1e), 1.5));
  p.setBrush(QColor(0xd9, 0xb3, 0x82));
  p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(16, 3), QPointF(30, 13)}));
  p.setBrush(QColor(0xf2, 0xe6, 0xd0));
  p.drawRect(QRectF(5, 13, 22, 16));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x22, 0x22, 0x22));
  QPainterPath heap;
  heap.moveTo(7, 29);
  heap.quadTo(16, 12, 25, 29);
  heap.closeSubpath();
  p.drawPath(heap);
  return pm;
}

}  // namespace

QIcon ToolImage(int number) {
  if (number == 2) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) icon.addPixmap(CoalStore(size));
    return icon;
  }
  // Image 2, the coal store, is drawn above.
  static const QStyle::StandardPixmap kImages[] = {
      QStyle::SP_DirHomeIcon,         QStyle::SP_CustomBase,        QStyle::SP_FileDialogDetailedView,
      QStyle::SP_DialogResetButton,   QStyle::SP_DialogApplyButton, QStyle::SP_DialogCloseButton,
      QStyle::SP_MediaPlay};
  if (number < 1 || number > 7) return QIcon();
  return QApplication::style()->standardIcon(kImages[number - 1]);
}

}  // namespace tolk::Pictures
