#include "planner/app/formlayout.h"

#include "planner/core/commonfunction.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolk::FormLayout {
namespace {
const char* const kDesign = "designRect";

// Puts the cursor of its box at the start when the focus leaves it.
class HomeOnFocusOut : public QObject {
 public:
  explicit HomeOnFocusOut(QLineEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::FocusOut) box_->setCursorPosition(0);
    return false;
  }

 private:
  QLineEdit* box_;
};

// Lowers f in quarter points until text fits into width pixels on one line
// as drawn on the control's device.
QFont Fitted(QFont f, const QWidget* control, const QString& text, int width) {
  constexpr double kSmallest = 6.0;  // points: below that nothing reads
  double size = f.pointSizeF();
  if (size <= 0) return f;
  while (size > kSmallest && QFontMetricsF(f, control).horizontalAdvance(text) > width) {
    size = std::max(kSmallest, size - 0.25);
    f.setPointSizeF(size);
  }
  return f;
}

// The width in pixels that a line edit of the given size draws its text
// into: its contents rectangle less its text margins and its own 2 pixels a
// side.
int LineEditTextWidth(const QLineEdit* box, const QSize& size) {
  constexpr int kOwnMargin = 2;  // QLineEdit keeps 2 pixels a side inside its contents
  QStyleOptionFrame opt;
  opt.initFrom(box);
  opt.rect = QRect(QPoint(0, 0), size);
  opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box) - box->textMargins();
  return contents.width() - 2 * kOwnMargin;
}
}  // namespace

int TwipsToPx(double twips, int dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

double PxToTwips(int px, int dpi) { return px * 1440.0 / dpi; }

void Place(QWidget* control, int left, int top, int width, int height) {
  control->setProperty(kDesign, QRect(left, top, width, height));
  const int dx = control->logicalDpiX(), dy = control->logicalDpiY();
  control->setGeometry(TwipsToPx(left, dx), TwipsToPx(top, dy), TwipsToPx(width, dx),
                       TwipsToPx(height, dy));
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                   int height) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  Place(label, left, top, width, height);
  return label;
}

void SetTextColor(QWidget* control, const QColor& color) {
  QPalette p = control->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::ButtonText, color);
  control->setPalette(p);
}

void SetBackColor(QWidget* control, const QColor& color) {
  QPalette p = control->palette();
  p.setColor(QPalette::Window, color);
  control->setPalette(p);
  control->setAutoFillBackground(true);
}

void ShowText(QLineEdit* box, const QString& text) {
  box->setText(text);
  box->setCursorPosition(0);
}

void StartOnFocusOut(QLineEdit* box) { new HomeOnFocusOut(box); }

void FitFont(QWidget* control, const QString& text, int width) {
  control->setFont(Fitted(control->font(), control, text, width));
}

void FitLabelFont(QLabel* label) { FitFont(label, label->text(), label->contentsRect().width()); }

QFont ValueFont(const QLineEdit* box) {
  QFont f = box->font();
  // Narrow faces first (fonts-urw-base35, then DejaVu's condensed cut); the
  // box's own face, at a smaller size, where neither is installed.
  f.setFamilies({QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"), f.family()});
  // The widest digit four times, the point, the widest digit twice: a face
  // whose digits differ in width is measured at its widest value.
  const QFontMetricsF fm(f, box);
  QChar widest = u'0';
  for (char16_t d = u'1'; d <= u'9'; ++d)
    if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest)) widest = QChar(d);
  const QString value = QString(4, widest) + QLatin1Char('.') + QString(2, widest);
  // One pixel less: the line edit scrolls a text that leaves no room for the
  // cursor after it.
  return Fitted(f, box, value, LineEditTextWidth(box, box->size()) - 1);
}

QFont SetGridValueFont(const GridBoxes& grid) {
  const QFont f = ValueFont(grid[0][ColNeishui]);
  for (const auto& row : grid)
    for (int c = 0; c < kGridCols; ++c)
      if (c != ColMingcheng) row[c]->setFont(f);
  return f;
}

void WriteTags(QWidget* form) {
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const QVariant design = w->property(kDesign);
    if (!design.isValid()) continue;
    const QRect r = design.toRect();
    QString tag;
    for (int v : {r.x(), r.y(), r.width(), r.height()}) tag += QString::number(v) + QLatin1Char(' ');
    tag += CommonFunction::GeneralForm(w->font().pointSizeF()) + QLatin1Char(' ');
    w->setProperty("Tag", tag);
  }
}

void ReadTag(const QString& tag, double values[5]) {
  qsizetype pos = 0;
  for (int i = 0; i < 5; ++i) {
    const qsizetype blank = tag.indexOf(QLatin1Char(' '), pos);
    if (blank < 0) {
      values[i] = 0;
      continue;
    }
    values[i] = CommonFunction::ParseNumber(tag.mid(pos, blank - pos)).value_or(0.0);
    pos = blank + 1;
  }
}

void ResizeControls(QWidget* form, double rx, double ry) {
  form->setUpdatesEnabled(false);
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const QVariant tag = w->property("Tag");
    if (!tag.isValid()) continue;
    double v[5];
    ReadTag(tag.toString(), v);
    const int dx = w->logicalDpiX(), dy = w->logicalDpiY();
    w->setGeometry(TwipsToPx(rx * v[0], dx), TwipsToPx(ry * v[1], dy), TwipsToPx(rx * v[2], dx),
                   TwipsToPx(ry * v[3], dy));
    const double size = std::min(rx, ry) * v[4];
    // A font cannot shrink to nothing; the control keeps its last size then.
    if (size > 0) {
      QFont f = w->font();
      f.setPointSizeF(size);
      w->setFont(f);
    }
  }
  form->setUpdatesEnabled(true);
}

}  // namespace tolk::FormLayout
