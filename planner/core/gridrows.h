// Moving coals between a grid and Mei records, and the quality and price of
// a blend.
#pragma once

#include "planner/core/coalgrid.h"
#include "planner/core/mei.h"

#include <vector>

namespace tolk::GridRows {

// Rows 0 to LastRowIndex as typed (the price through NumToDouble).
std::vector<Mei> ReadRows(const CoalGrid& grid);
// Fills each record into the first empty row; records that find no empty
// row are dropped.
void SetTxtValue(CoalGrid& grid, const std::vector<Mei>& coals);
// Moves filled rows up over empty ones, keeping their order and must-use box.
void CompactRows(CoalGrid& grid);
// The blend of the coals with the given ratios (element i for coal i; in
// shovel mode a ratio counts shovels of the coal's weight per shovel). A
// quality that any coal lacks is "" in the blend; a total weight of 0 gives
// "" qualities and price 0.
Mei BlendQuality(const std::vector<Mei>& coals, const std::vector<double>& ratios, bool chanMode);

}  // namespace tolk::GridRows
