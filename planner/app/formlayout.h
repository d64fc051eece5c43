// Window layouts are designed in twips (1440 to the inch). Every control
// keeps its design rectangle and font size in its "Tag" text, written once at
// load, and each resize of the window sets it to that design rectangle times
// the window's size ratios, so that sizes never drift.
#pragma once

#include "planner/core/coalgrid.h"

#include <QString>

#include <array>

class QColor;
class QFont;
class QLabel;
class QLineEdit;
class QWidget;

namespace tolk::FormLayout {

int TwipsToPx(double twips, int dpi);
double PxToTwips(int px, int dpi);

// Places a control at its design rectangle (twips, relative to its parent)
// and remembers that rectangle for its Tag.
void Place(QWidget* control, int left, int top, int width, int height);

// A label with the caption placed at its design rectangle.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                   int height);
// The colour of a control's text (labels, check boxes, buttons).
void SetTextColor(QWidget* control, const QColor& color);

// Fills the control's background with the colour.
void SetBackColor(QWidget* control, const QColor& color);

// Sets the text of a box and shows it from its first character: a box
// narrower than its value shows the start of a name and a number's leading
// digits, never only its tail.
void ShowText(QLineEdit* box, const QString& text);
// Returns the box to its first character whenever it loses the focus.
void StartOnFocusOut(QLineEdit* box);

// Lowers the control's font, in quarter points from its present size, until
// text fits into width pixels on one line: a caption that the design gives a
// fixed width is shown whole whatever font the desktop offers.
void FitFont(QWidget* control, const QString& text, int width);
// FitFont for a label over its own width.
void FitLabelFont(QLabel* label);

// The font of the boxes that hold values: a narrow face at the largest size,
// from the box's own down, at which the widest value of seven characters
// ("0000.00": four digits and two decimals) shows whole in the box as it is
// placed now (its design size). The resize scales it like every other font.
QFont ValueFont(const QLineEdit* box);

// The text boxes of a coal grid by row and column.
using GridBoxes = std::array<std::array<QLineEdit*, kGridCols>, kGridRows>;
// Gives the value boxes of a placed grid (every column but the name) the
// value font of their design size and returns it; the names keep the
// window's font.
QFont SetGridValueFont(const GridBoxes& grid);

// Writes the Tag of every placed control under form: left, top, width,
// height and font size, each followed by one blank.
void WriteTags(QWidget* form);

// Reads the five numbers of a Tag; a number without its blank is 0.
void ReadTag(const QString& tag, double values[5]);

// Sets every tagged control under form to its design rectangle times (rx,
// ry) and its font to the design size times min(rx, ry).
void ResizeControls(QWidget* form, double rx, double ry);

}  // namespace tolk::FormLayout
