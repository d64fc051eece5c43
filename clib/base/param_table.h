// The parameter table: name, label, kind and default of every public parameter, in
// the order in which parameter files are written and read; the selection list
// of the formatted parameter listing; and the typed id sets.
#pragma once

#include <cstdint>

constexpr int32_t PARAM_TYPE_INT = 4;
constexpr int32_t PARAM_TYPE_DOUBLE = 8;

struct ParamTableEntry {
  int32_t id;
  const char* name;
  const char* label;  // may be null
  int32_t type;       // PARAM_TYPE_INT or PARAM_TYPE_DOUBLE
  // The value a new environment's blocks and a new model start with (an
  // integer id's value is exact in a double). The default routines of the
  // parameter blocks store it; ids kept nowhere have 0.
  double defaultValue;
};

// Ended by an entry whose id is 0.
extern const ParamTableEntry param_table[];
// Entries before the terminator.
int32_t param_table_count();
// Entries that parameter files cover: all but the last.
int32_t param_file_count();
// The table entry of an id, or null.
const ParamTableEntry* param_table_find(int32_t id);

// Ids printed by the formatted parameter listing, ended by -1.
extern const int32_t param_selection_list[];
bool param_is_listed(int32_t id);

// The ids that the typed integer and double functions accept.
bool param_is_int_id(int32_t id);
bool param_is_double_id(int32_t id);
