// The inventory window "煤库存": the coal catalogue with its count, the name
// search, adding, editing and deleting coals, the header sort and the
// exports of the list.
#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tolk {

class ToolbarControl;

class FrmKucun : public QWidget {
  Q_OBJECT
 public:
  // Loads the window: the count and the whole catalogue.
  explicit FrmKucun(QWidget* parent = nullptr);
  ~FrmKucun() override;

  // The open inventory window, nullptr when none is open.
  static FrmKucun* Instance();
  // The open window, or a newly loaded one (behind the waiting window when
  // behindLoading); shown maximised, not modal, unloaded when closed.
  static FrmKucun* Open(bool behindLoading = false);

  // Fills the list again in the current filter.
  void addLIST();
  void cmdSearch_Click();
  void Toolbar1_ButtonClick(int index);
  // The path for an export (kind 0 web page, 1 workbook); "" when cancelled.
  QString AskExportFile(int kind);
  bool AnyChecked() const;

  QTreeWidget* ListView1() const { return listView1_; }
  QLineEdit* txtSearch() const { return txtSearch_; }
  QLabel* labCONUT() const { return labCONUT_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Form_Load();
  void DeleteChecked();
  void Export(int kind);

  ToolbarControl* toolbar1_ = nullptr;
  QWidget* picture1_ = nullptr;
  QLineEdit* txtSearch_ = nullptr;
  QWidget* picLEFT_ = nullptr;
  QLabel* labCONUT_ = nullptr;
  QTreeWidget* listView1_ = nullptr;
  QLabel* picLOAD_ = nullptr;
  // The list filter: every coal, or the coals whose name contains the text.
  std::optional<QString> search_;
};

}  // namespace tolk
