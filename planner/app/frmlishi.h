// The history window "历史配比表": the newest plans, the shown plan's
// description, coals and solutions (cheapest first), the conversion of ratios
// into tons, deleting plans, and the plan's export as a web page or workbook.
#pragma once

#include <QWidget>

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tolk {

class ToolbarControl;

class FrmLishi : public QWidget {
  Q_OBJECT
 public:
  // screenWidthPx sizes the solution columns; negative: the primary screen.
  explicit FrmLishi(double screenWidthPx = -1, QWidget* parent = nullptr);

  // Reads the plan list again and shows the newest plan (a run that stored a
  // plan while the window is open).
  void Reload();

  // Shows the plan selected in the plan list.
  void ShowPlan();
  // The conversion button: ratios into tons for the typed amount, or back.
  void Command1_Click();
  void Toolbar1_ButtonClick(int index);
  // 1-based column of lsvMid captioned "每铲重量" (0 when none).
  int ShovelWeightColumn() const;
  // The path for an export (kind 0 web page, 1 workbook); "" when cancelled.
  QString AskExportFile(int kind);
  // The exports: "" when the file was written, else the message.
  QString ExportPlanHtml(const QString& path);
  QString ExportPlanXls(const QString& path);

  int32_t FanganId() const { return fanganId_; }
  bool PlanChanMode() const { return planChanMode_; }
  QTreeWidget* lsvLeft() const { return lsvLeft_; }
  QTreeWidget* lsvMid() const { return lsvMid_; }
  QTreeWidget* lsvBottom() const { return lsvBottom_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Form_Load();
  void LoadPlanList();
  void HideConfigColumns();
  void Restore();
  void DeletePlans();
  void Export(int kind);

  double screenWidthPx_;
  ToolbarControl* toolbar1_ = nullptr;
  QGroupBox *fraLeft_ = nullptr, *fraTop_ = nullptr, *fraMid_ = nullptr, *fraBottom_ = nullptr;
  QTreeWidget *lsvLeft_ = nullptr, *lsvMid_ = nullptr, *lsvBottom_ = nullptr;
  QLabel* lbZhibiao_ = nullptr;
  QLineEdit* txtZhongliang_ = nullptr;
  QPushButton* command1_ = nullptr;
  QLabel* picLOAD_ = nullptr;
  int32_t fanganId_ = 0;
  bool planChanMode_ = false;
};

}  // namespace tolk
