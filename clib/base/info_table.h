// The information-name table: every information item that has a name, with
// its id. The formatted information finds the items of its layouts here by
// name; the kind of an item (QV_IINFO_ integer, QV_DINFO_ double, QV_SINFO_
// text) is part of its name.
#pragma once

#include <cstdint>

constexpr int INFO_NAME_LEN = 60;
constexpr int INFO_TABLE_SIZE = 150;

struct InfoNameEntry {
  int32_t id;
  char name[INFO_NAME_LEN];
};

// The table in its fixed order: 1200 to 1231, 1271 to 1273, 1250 to 1270,
// 1300 to 1336, 1347 to 1354, 1650 to 1666, 1700 to 1711, 1800 to 1804,
// 1850, 1851, 1853 to 1857, 1860, 1861, 1863 to 1867 and 1999.
extern const InfoNameEntry INFO_NAME_TABLE[INFO_TABLE_SIZE];

// Index of the entry whose name equals `name` over the table's 60 bytes, or
// -1 (also for a null name). `name` must be terminated or hold 60 bytes.
int info_table_find_name(const char* name);
// Index of the entry of `id`, or -1 when the id has no name.
int info_table_find_id(int32_t id);
