// The settings dialog "系统配置": the shovel mode and the history window's
// hidden result columns, all nine keys of config.ini at once.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace tolk {

class FrmConfig : public QDialog {
  Q_OBJECT
 public:
  explicit FrmConfig(QWidget* parent = nullptr);

  // Writes the nine keys, sets the shovel mode and closes.
  void btnOk_Click();

 private:
  std::array<QRadioButton*, 2> optChan_{};
  std::array<QCheckBox*, 8> hide_{};
  QLabel* lbInfo_ = nullptr;
};

}  // namespace tolk
