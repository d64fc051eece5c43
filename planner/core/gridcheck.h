// The checks that run before a cheapest-blend run and before a manual blend
// calculation. Each returns "" when the input passes, else the one message to
// show; the callers run them in a fixed order and show the first message.
#pragma once

#include "planner/core/coalgrid.h"

#include <cstdint>

namespace tolk::GridCheck {

// All nineteen text boxes of the row are "" (a blank is content).
bool IsRowEmpty(const CoalGrid& grid, int row);
bool IsNumOrEmpty(const QString& text);
// Index of the last row before the first row without a name; 0 when row 0
// has none (so 0 stands for no coal and for one coal).
int16_t LastRowIndex(const CoalGrid& grid);
QString MissingValueText(const QString& indexName, int row);

// Every filled box of every row is a number.
QString CheckNumbers(const CoalGrid& grid);
// A non-empty row needs a name and a price.
QString CheckNamesPrices(const CoalGrid& grid);
// The calculator's version: name, ratio, price.
QString CheckRows(const CoalGrid& grid);
// At least one target; targets and tons are numbers.
QString CheckTargets(const PlanInput& input);
// At least two coals, each with the values that the targets, the tons and
// shovel mode need.
QString CheckCompleteness(const PlanInput& input, bool chanMode);
// The calculator's version: at least two coals; weights per shovel in
// shovel mode.
QString CheckCoalCount(const CoalGrid& grid, bool chanMode);
// The tons asked for do not exceed the stock of the coals.
QString CheckStock(const PlanInput& input);
// CheckNumbers, CheckTargets, CheckCompleteness, CheckStock and the ratio
// total, in this order.
QString CheckInput(const PlanInput& input, bool chanMode);

}  // namespace tolk::GridCheck
