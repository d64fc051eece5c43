// The manual blend calculator "手动配比计算": the quality and price of a blend
// whose ratios the user types, by weight or by shovels, without the engine.
#pragma once

#include "planner/app/formlayout.h"
#include "planner/core/coalgrid.h"
#include "planner/core/mei.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolk {

class ToolbarControl;

class FrmTest : public QWidget, public CoalGrid {
  Q_OBJECT
 public:
  explicit FrmTest(QWidget* parent = nullptr);
  ~FrmTest() override;

  // The open calculator, nullptr when none is open.
  static FrmTest* Instance();
  // Shows the open calculator or opens a new one.
  static FrmTest* Open();

  // CoalGrid over the window's boxes; the calculator has no must-use boxes.
  QString cell(int row, GridCol col) const override;
  void setCell(int row, GridCol col, const QString& text) override;
  bool mustUse(int) const override { return false; }
  void setMustUse(int, bool) override {}

  // The calculation behind "计算混合后的指标" and toolbar button 4.
  void Command1_Click();
  void tbrMenu_ButtonClick(int index);
  void ClearGrid();
  // Moves filled rows up over empty ones, keeping their order.
  void CompactRows();
  // The ratios of the coals read last, whole numbers from 0 to 32767
  // (halves to even); nothing when one is negative or too large, with the
  // message naming its row in *refusal.
  std::optional<std::vector<int16_t>> RatioArray(QString* refusal = nullptr) const;
  // Fills picked coals into the empty rows (the coal picker calls this).
  void SetTxtValue(const std::vector<Mei>& coals);
  const std::vector<Mei>& MeiArray() const { return meiArray_; }
  QString Result() const;

  // The result line of a blend: the labels with their values in order.
  static QString ResultText(const Mei& blend);

 private:
  void btnDel_Click(int row);

  ToolbarControl* tbrMenu_ = nullptr;
  QLabel* lbNotice_ = nullptr;
  FormLayout::GridBoxes grid_{};
  std::array<QPushButton*, kGridRows> btnDel_{};
  QLineEdit* txtResult_ = nullptr;
  std::vector<Mei> meiArray_;
};

}  // namespace tolk
