// The coal picker "选择煤种参与配煤": the catalogue with a check box before each
// coal; the ticked coals go into the first empty rows of the grid of the
// window that opened the picker.
#pragma once

#include "planner/core/mei.h"

#include <QDialog>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace tolk {

class FrmSelect : public QDialog {
  Q_OBJECT
 public:
  // openner "frmMain" sends the coals to the main window, any other text to
  // the calculator.
  explicit FrmSelect(const QString& openner, QWidget* parent = nullptr);

  // Opens a fresh picker for the opener (the calculator waits for it).
  static FrmSelect* Show(const QString& openner, bool modal);

  QString Openner() const { return openner_; }
  QTreeWidget* lsvTop() const { return lsvTop_; }

  // Inverts the check mark of the item.
  void lsvTop_ItemClick(QTreeWidgetItem* item);
  // Inverts every check mark.
  void btnCheckAll_Click();
  // Copies the ticked coals (at most ten) to the opener and unloads.
  void TransferChecked();
  // The ticked coals as the database holds them now, in its order; a coal
  // deleted since the list was filled is not among them.
  std::vector<Mei> CheckedCoals(bool* ok);

 private:
  QString openner_;
  QTreeWidget* lsvTop_ = nullptr;
};

}  // namespace tolk
