// The grid of ten coal rows that the main window and the blend calculator
// both carry, and the target limits of the main window, seen through one
// interface so that the checks and the row routines exist once.
#pragma once

#include <QString>

#include <array>

namespace tolk {

constexpr int kGridRows = 10;

// The nineteen text columns of a grid row, in the order of the checks: the
// name, the fifteen quality indices, stock (the ratio in the calculator),
// weight per shovel, price.
enum GridCol {
  ColMingcheng,
  ColNeishui,
  ColQuanshui,
  ColReliang,
  ColGaoWeiReLiang,
  ColFenXiJi,
  ColLiu,
  ColHuifen,
  ColHuifafen,
  ColHuiFaFenVdaf,
  ColNianjie,
  ColJiaozhi,
  ColGudingtan,
  ColKeMoxing,
  ColHuiRongDian,
  ColHuishoulv,
  ColKuCun,
  ColMeiChan,
  ColJiage,
  kGridCols
};

constexpr int kQualityCount = 15;
// Grid column of quality index q (0 to 14).
constexpr GridCol QualityCol(int q) { return static_cast<GridCol>(ColNeishui + q); }

// Names of the control arrays of each column, the same in both windows.
extern const std::array<const char*, kGridCols> kGridControlNames;

// One quality index: its target boxes and the texts of the checks.
struct QualityIndex {
  const char* minBox;         // target box of the lower limit
  const char* maxBox;         // target box of the upper limit
  const char* numberMessage;  // grid value not a number
  const char* lowerMessage;   // lower limit not a number
  const char* upperMessage;   // upper limit not a number
  const char* completeName;   // name in the missing-value sentence
};
extern const std::array<QualityIndex, kQualityCount> kQualityIndices;

class CoalGrid {
 public:
  virtual ~CoalGrid() = default;
  virtual QString cell(int row, GridCol col) const = 0;
  virtual void setCell(int row, GridCol col, const QString& text) = 0;
  // The must-use box; a grid without one reads unchecked.
  virtual bool mustUse(int row) const = 0;
  virtual void setMustUse(int row, bool on) = 0;
};

// The main window's inputs: the grid and the targets below it.
class PlanInput : public CoalGrid {
 public:
  virtual QString targetMin(int quality) const = 0;
  virtual QString targetMax(int quality) const = 0;
  virtual QString tons() const = 0;        // txtZhongliang
  virtual QString ratioTotal() const = 0;  // txtChanshu
};

// A plan input held in memory, for programs without windows.
class PlanTable : public PlanInput {
 public:
  QString cell(int row, GridCol col) const override { return cells_[row][col]; }
  void setCell(int row, GridCol col, const QString& text) override { cells_[row][col] = text; }
  bool mustUse(int row) const override { return must_[row]; }
  void setMustUse(int row, bool on) override { must_[row] = on; }
  QString targetMin(int q) const override { return min_[q]; }
  QString targetMax(int q) const override { return max_[q]; }
  QString tons() const override { return tons_; }
  QString ratioTotal() const override { return ratioTotal_; }

  void setTargetMin(int q, const QString& t) { min_[q] = t; }
  void setTargetMax(int q, const QString& t) { max_[q] = t; }
  void setTons(const QString& t) { tons_ = t; }
  void setRatioTotal(const QString& t) { ratioTotal_ = t; }

 private:
  std::array<std::array<QString, kGridCols>, kGridRows> cells_{};
  std::array<bool, kGridRows> must_{};
  std::array<QString, kQualityCount> min_{}, max_{};
  QString tons_, ratioTotal_;
};

}  // namespace tolk
