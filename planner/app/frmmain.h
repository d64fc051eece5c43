// The planner's main window: target limits, the grid of ten coals, tons and
// ratio total, the button that starts the cheapest-blend run, and the
// toolbars and menus that open every other window.
#pragma once

#include "planner/app/formlayout.h"
#include "planner/core/coalgrid.h"
#include "planner/core/mei.h"

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <array>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolk {

class EngineRunner;
class FrmConfig;
class FrmLishi;

// A toolbar whose buttons are addressed by their 1-based index, separators
// included.
class ToolbarControl : public QToolBar {
  Q_OBJECT
 public:
  explicit ToolbarControl(QWidget* parent);
  void addButton(const QString& caption, const QString& tooltip, int image);
  void addSeparatorButton();
  int buttonCount() const { return static_cast<int>(buttons_.size()); }
  // The menu bar over a coal grid: separator, the picker, "清空列表", and
  // runCaption, with the note on clean and raw coal below it.
  static ToolbarControl* GridMenu(QWidget* parent, const QString& pickCaption, const QString& runCaption);
  // Clicks button index; false when there is no such button.
  bool clickButton(int index);
 signals:
  void buttonClick(int index);

 private:
  std::vector<QAction*> buttons_;  // nullptr for a separator
};

class FrmMain : public QMainWindow, public PlanInput {
  Q_OBJECT
 public:
  explicit FrmMain(QWidget* parent = nullptr);
  ~FrmMain() override;

  // The program's main window, nullptr when none exists.
  static FrmMain* Instance();

  // PlanInput over the window's controls.
  QString cell(int row, GridCol col) const override;
  void setCell(int row, GridCol col, const QString& text) override;
  bool mustUse(int row) const override;
  void setMustUse(int row, bool on) override;
  QString targetMin(int quality) const override;
  QString targetMax(int quality) const override;
  QString tons() const override;
  QString ratioTotal() const override;

  int BaseWidth() const { return baseWidth_; }
  int BaseHeight() const { return baseHeight_; }
  QWidget* client() const { return client_; }

  // Fills picked coals into the empty rows (the coal picker calls this).
  void SetTxtValue(const std::vector<Mei>& coals);
  // The records of the last run's grid reading.
  const std::vector<Mei>& MeiArray() const { return meiArray_; }

  void RunPlan();
  void ClearGrid();
  void OpenKucun();
  // Opens the history window, or reloads it when it is open already.
  void OpenLishi();
  FrmLishi* Lishi() const;
  // The engine of the cheapest-blend runs (not owned); nullptr: the engine
  // library in the program folder or on the library path.
  void SetEngineRunner(EngineRunner* runner) { runner_ = runner; }
  // Sets every control to its design geometry times the window's ratios.
  void Form_Resize();

 signals:
  // The window has been shown for the first time.
  void firstShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildMenus();
  void buildToolbars();
  void buildGrid();
  void buildTargets();
  void buildBottom();
  void Form_Load();
  void ApplyTargetArrangement();
  void chkJingque_Click();
  void chkAll_Click();
  void btnDel_Click(int row);
  void Toolbar1_ButtonClick(int index);
  void tbrMenu_ButtonClick(int index);
  void ExitQuestion();
  void munSJBF_Click();
  void munSJHY_Click();

  QWidget* client_ = nullptr;
  ToolbarControl* toolbar1_ = nullptr;
  ToolbarControl* tbrMenu_ = nullptr;
  QLabel* picBanner_ = nullptr;
  std::array<QCheckBox*, kGridRows> chk_{};
  FormLayout::GridBoxes grid_{};
  std::array<QPushButton*, kGridRows> btnDel_{};
  QCheckBox* chkAll_ = nullptr;
  std::array<QLineEdit*, kQualityCount> min_{}, max_{};
  QLineEdit* txtZhongliang_ = nullptr;
  QLineEdit* txtChanshu_ = nullptr;
  QCheckBox* chkJingque_ = nullptr;
  int baseWidth_ = 0, baseHeight_ = 0;
  bool shown_ = false;
  std::vector<Mei> meiArray_;
  EngineRunner* runner_ = nullptr;
  QPointer<FrmLishi> lishi_;
  QPointer<FrmConfig> config_;
};

}  // namespace tolk
