// The coal entry dialog "录入煤种": adds a coal to the catalogue or edits one,
// after checking every box.
#pragma once

#include "planner/core/mei.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLineEdit;

namespace tolk {

class FrmUpdate : public QDialog {
  Q_OBJECT
 public:
  // Loads the dialog for coal id (0: a new coal).
  explicit FrmUpdate(int32_t id, QWidget* parent = nullptr);

  // Shows the dialog for coal id and waits for it: one coal at a time, so
  // that one coal's values never land on another.
  static void Edit(int32_t id);

  int32_t id() const { return id_; }
  // Every failed check, each line ended by CR LF; "" when all pass.
  QString CheckFields() const;
  // A record of the boxes in display form, dated now.
  Mei FormToMei() const;
  void btnSubmit_Click();
  // The box of a control name ("txtName", "txtHuifen", ...).
  QLineEdit* box(const char* name) const;

 private:
  int32_t id_;
  QLineEdit* txtName_ = nullptr;
  std::vector<QLineEdit*> boxes_;  // in the order of the value table
};

}  // namespace tolk
