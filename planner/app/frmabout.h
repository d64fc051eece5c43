// The about box: version and web address of the program.
#pragma once

#include <QDialog>

namespace tolk {

class FrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit FrmAbout(QWidget* parent = nullptr);
};

}  // namespace tolk
