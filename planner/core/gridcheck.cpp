#include "planner/core/gridcheck.h"

#include "planner/core/commonfunction.h"

#include <cmath>

namespace tolk::GridCheck {
namespace {

using CommonFunction::ParseNumber;

const QString kCrLf = QStringLiteral("\r\n");

QString RowNo(int row) { return QString::number(row + 1); }

// Number-check message of each grid column (the name has none).
QString NumberMessage(GridCol col) {
  switch (col) {
    case ColKuCun: return QStringLiteral("库存请填写成数字");
    case ColMeiChan: return QStringLiteral("每铲重量请填写成数字");
    case ColJiage: return QStringLiteral("价格请填写成数字");
    default: return QString::fromUtf8(kQualityIndices[col - ColNeishui].numberMessage);
  }
}

QString CheckRowsWith(const CoalGrid& grid, bool needRatio) {
  for (int i = 0; i < kGridRows; ++i) {
    if (IsRowEmpty(grid, i)) continue;
    if (grid.cell(i, ColMingcheng).isEmpty())
      return QStringLiteral("第") + RowNo(i) + QStringLiteral("行的煤名称没有填写，请你填写");
    if (needRatio && grid.cell(i, ColKuCun).isEmpty())
      return QStringLiteral("第") + RowNo(i) + QStringLiteral("行的配比没有填写，请你填写");
    if (grid.cell(i, ColJiage).isEmpty())
      return QStringLiteral("第") + RowNo(i) + QStringLiteral("行的价格没有填写，请你填写");
  }
  return QString();
}

QString CheckShovelWeights(const CoalGrid& grid, int lastRow) {
  for (int i = 0; i <= lastRow; ++i)
    if (grid.cell(i, ColMeiChan).isEmpty())
      return MissingValueText(QStringLiteral("以铲数来配比"), i);
  return QString();
}

}  // namespace

bool IsRowEmpty(const CoalGrid& grid, int row) {
  for (int c = 0; c < kGridCols; ++c)
    if (!grid.cell(row, static_cast<GridCol>(c)).isEmpty()) return false;
  return true;
}

bool IsNumOrEmpty(const QString& text) { return text.isEmpty() || CommonFunction::IsNumeric(text); }

int16_t LastRowIndex(const CoalGrid& grid) {
  int16_t last = 0;
  for (int i = 0; i < kGridRows; ++i) {
    if (grid.cell(i, ColMingcheng).isEmpty()) break;
    last = static_cast<int16_t>(i);
  }
  return last;
}

QString MissingValueText(const QString& indexName, int row) {
  return QStringLiteral("你既然要算") + indexName + QStringLiteral("的指标，但是你参与配煤的第") +
         RowNo(row) + QStringLiteral("种煤，没有填写") + indexName + QStringLiteral("的值，这怎么计算？");
}

QString CheckNumbers(const CoalGrid& grid) {
  for (int i = 0; i < kGridRows; ++i) {
    for (int c = ColNeishui; c < kGridCols; ++c) {
      const GridCol col = static_cast<GridCol>(c);
      if (IsNumOrEmpty(grid.cell(i, col))) continue;
      return QStringLiteral("第") + RowNo(i) + QStringLiteral("种煤:") + grid.cell(i, ColMingcheng) +
             NumberMessage(col) + kCrLf;
    }
  }
  return QString();
}

QString CheckNamesPrices(const CoalGrid& grid) { return CheckRowsWith(grid, false); }

QString CheckRows(const CoalGrid& grid) { return CheckRowsWith(grid, true); }

QString CheckTargets(const PlanInput& input) {
  bool any = false;
  for (int q = 0; q < kQualityCount && !any; ++q)
    any = !input.targetMin(q).isEmpty() || !input.targetMax(q).isEmpty();
  if (!any) return QStringLiteral("请您至少填写一项您要达到的指标！");
  for (int q = 0; q < kQualityCount; ++q) {
    if (!IsNumOrEmpty(input.targetMin(q))) return QString::fromUtf8(kQualityIndices[q].lowerMessage);
    if (!IsNumOrEmpty(input.targetMax(q))) return QString::fromUtf8(kQualityIndices[q].upperMessage);
  }
  if (!IsNumOrEmpty(input.tons())) return QStringLiteral("请将配多少吨煤填写成数字！");
  return QString();
}

QString CheckCompleteness(const PlanInput& input, bool chanMode) {
  const int c = LastRowIndex(input);
  if (c < 1) return QStringLiteral("您至少要输入2种煤！");
  for (int q = 0; q < kQualityCount; ++q) {
    if (input.targetMin(q).isEmpty() && input.targetMax(q).isEmpty()) continue;
    for (int i = 0; i <= c; ++i)
      if (input.cell(i, QualityCol(q)).isEmpty())
        return MissingValueText(QString::fromUtf8(kQualityIndices[q].completeName), i);
  }
  if (!input.tons().isEmpty()) {
    for (int i = 0; i <= c; ++i)
      if (input.cell(i, ColKuCun).isEmpty()) return MissingValueText(QStringLiteral("库存"), i);
  }
  if (chanMode) return CheckShovelWeights(input, c);
  return QString();
}

QString CheckCoalCount(const CoalGrid& grid, bool chanMode) {
  const int c = LastRowIndex(grid);
  if (c < 1) return QStringLiteral("您至少要输入2种煤！");
  if (chanMode) return CheckShovelWeights(grid, c);
  return QString();
}

QString CheckStock(const PlanInput& input) {
  if (input.tons().isEmpty()) return QString();
  const int c = LastRowIndex(input);
  double stock = 0;
  for (int i = 0; i <= c; ++i) stock += ParseNumber(input.cell(i, ColKuCun)).value_or(0.0);
  const double tons = ParseNumber(input.tons()).value_or(0.0);
  if (tons > stock) {
    const QString t = CommonFunction::GeneralForm(tons);
    return QStringLiteral("您想配") + t + QStringLiteral("吨煤，但是你所输入的几种煤库存加起来只有") +
           CommonFunction::GeneralForm(stock) + QStringLiteral("吨，怎么可能配出") + t +
           QStringLiteral("吨的煤");
  }
  return QString();
}

QString CheckInput(const PlanInput& input, bool chanMode) {
  QString msg = CheckNumbers(input);
  if (msg.isEmpty()) msg = CheckTargets(input);
  if (msg.isEmpty()) msg = CheckCompleteness(input, chanMode);
  if (msg.isEmpty()) msg = CheckStock(input);
  if (!msg.isEmpty()) return msg;
  const QString total = input.ratioTotal();
  if (total.isEmpty()) return QString();
  const auto n = ParseNumber(total);
  if (!n) return QStringLiteral("比例数请填写成数字");
  // Rounded as the run rounds it, halves to the even neighbour.
  if (std::nearbyint(*n) > 1000.0) return QStringLiteral("最大比例数不能超过1000");
  return QString();
}

}  // namespace tolk::GridCheck
