#include "planner/app/pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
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

QIcon ToolImage(int number) {
  static const QStyle::StandardPixmap kImages[] = {
      QStyle::SP_DirHomeIcon,         QStyle::SP_DriveHDIcon,       QStyle::SP_FileDialogDetailedView,
      QStyle::SP_DialogResetButton,   QStyle::SP_DialogApplyButton, QStyle::SP_DialogCloseButton,
      QStyle::SP_MediaPlay};
  if (number < 1 || number > 7) return QIcon();
  return QApplication::style()->standardIcon(kImages[number - 1]);
}

}  // namespace tolk::Pictures
