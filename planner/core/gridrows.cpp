#include "planner/core/gridrows.h"

#include "planner/core/commonfunction.h"
#include "planner/core/gridcheck.h"

namespace tolk::GridRows {
namespace {

using CommonFunction::FormatNum;

// The record's text of each grid column from the name to the weight per
// shovel (the price is a double and handled apart).
QString* TextOf(Mei& m, GridCol col) {
  switch (col) {
    case ColMingcheng: return &m.MingCheng;
    case ColNeishui: return &m.neishui;
    case ColQuanshui: return &m.ShuiFen;
    case ColReliang: return &m.ReLiang;
    case ColGaoWeiReLiang: return &m.GaoWeiReLiang;
    case ColFenXiJi: return &m.fenxiji;
    case ColLiu: return &m.Liu;
    case ColHuifen: return &m.HuiFen;
    case ColHuifafen: return &m.HuiFaFen;
    case ColHuiFaFenVdaf: return &m.HuiFaFenVdaf;
    case ColNianjie: return &m.G;
    case ColJiaozhi: return &m.Y;
    case ColGudingtan: return &m.gudingtan;
    case ColKeMoxing: return &m.kemoxing;
    case ColHuiRongDian: return &m.huirongdian;
    case ColHuishoulv: return &m.Huishou;
    case ColKuCun: return &m.Kucun;
    case ColMeiChan: return &m.MeiChan;
    default: return nullptr;
  }
}

const QString& TextOf(const Mei& m, GridCol col) { return *TextOf(const_cast<Mei&>(m), col); }

}  // namespace

std::vector<Mei> ReadRows(const CoalGrid& grid) {
  const int k = GridCheck::LastRowIndex(grid);
  std::vector<Mei> coals(k + 1);
  for (int i = 0; i <= k; ++i) {
    Mei& m = coals[i];
    for (int c = ColMingcheng; c < ColJiage; ++c) *TextOf(m, static_cast<GridCol>(c)) = grid.cell(i, static_cast<GridCol>(c));
    if (!m.Huishou.isEmpty()) m.setLeiXing(1);
    m.setJiaGe(CommonFunction::NumToDouble(grid.cell(i, ColJiage)));
  }
  return coals;
}

void SetTxtValue(CoalGrid& grid, const std::vector<Mei>& coals) {
  for (const Mei& m : coals) {
    int row = -1;
    for (int r = 0; r < kGridRows && row < 0; ++r)
      if (GridCheck::IsRowEmpty(grid, r)) row = r;
    if (row < 0) return;  // no empty row left: the rest are dropped
    grid.setCell(row, ColMingcheng, m.MingCheng);
    for (int c = ColNeishui; c < ColJiage; ++c)
      grid.setCell(row, static_cast<GridCol>(c), FormatNum(TextOf(m, static_cast<GridCol>(c))));
    grid.setCell(row, ColJiage, FormatNum(m.JiaGe()));
  }
}

void CompactRows(CoalGrid& grid) {
  for (int i = 0; i < kGridRows - 1; ++i) {
    if (!GridCheck::IsRowEmpty(grid, i)) continue;
    for (int j = i + 1; j < kGridRows; ++j) {
      if (GridCheck::IsRowEmpty(grid, j)) continue;
      grid.setMustUse(i, grid.mustUse(j));
      for (int c = 0; c < kGridCols; ++c) {
        grid.setCell(i, static_cast<GridCol>(c), grid.cell(j, static_cast<GridCol>(c)));
        grid.setCell(j, static_cast<GridCol>(c), QString());
      }
      grid.setMustUse(j, false);
      break;
    }
  }
}

Mei BlendQuality(const std::vector<Mei>& coals, const std::vector<double>& ratios, bool chanMode) {
  const size_t n = std::min(coals.size(), ratios.size());
  std::vector<double> w(n);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    w[i] = ratios[i];
    if (chanMode) w[i] *= CommonFunction::ParseNumber(coals[i].MeiChan).value_or(0.0);
    total += w[i];
  }
  Mei blend;
  for (int q = 0; q < kQualityCount; ++q) {
    const GridCol col = QualityCol(q);
    QString sum;
    bool complete = n > 0;
    for (size_t i = 0; i < n && complete; ++i) {
      const QString& v = TextOf(coals[i], col);
      // A coal without the value leaves the blend without it: a mean over
      // the others would not be the blend's value.
      if (v.isEmpty()) complete = false;
      else sum = CommonFunction::AddWeighted(v, sum, w[i]);
    }
    *TextOf(blend, col) = complete ? CommonFunction::DivFormat(sum, total) : QString();
  }
  double price = 0;
  if (total != 0.0) {
    double cost = 0;
    for (size_t i = 0; i < n; ++i) cost += coals[i].JiaGe() * w[i];
    price = CommonFunction::NumToDouble(cost / total);
  }
  blend.setJiaGe(price);
  return blend;
}

}  // namespace tolk::GridRows
