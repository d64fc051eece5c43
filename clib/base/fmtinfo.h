// Formatted information (QVgetFormattedInfo, quorv.h): the layouts of the
// one-line summaries and their printer.
#pragma once

#include <cstdint>

#include "quorv.h"

// One item of a layout. A layout ends at the first item whose name is empty.
struct FmtInfoItem {
  int32_t itemId;      // information or parameter id
  char itemName[60];   // decides how the item is read
  char label[32];      // printed above the value
  char format[12];     // printf format of the value
};

// A built-in layout (0 to 9, 11 to 14), or null (also for 10, the listing).
const FmtInfoItem* fmtinfo_builtin_layout(int index);

// Prints the layout's items into the two texts (each may be null). An item
// is read by the words of its name: DINFO, IINFO, SINFO through QVgetInfo,
// DPARAM, IPARAM through the typed model getters; items found by name in the
// information-name table take that id. Returns the code of the last read, or
// 2025 when an item's format was not one printf conversion that fits it.
int fmtinfo_print_layout(QuorvModel* model, const FmtInfoItem* layout, char* labels,
                         char* values);
