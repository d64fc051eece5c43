// Input from the spreadsheet and database links while a SETS or DATA
// statement compiles: the argument forms complete the statement's texts,
// the links are called, and what they deliver comes back as cells, row by
// row, one per column (a set takes one column per component).
#ifndef TELVAR_CMPLINK_H
#define TELVAR_CMPLINK_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/linkargs.h"

namespace telvar {

// Link kinds of the input.
inline constexpr int32_t kInputSheet = 2, kInputDatabase = 3;

struct LinkCell {
  bool isName = false;
  double x = 0.0;
  std::string name;
};

// The members of set s (one name per component, member by member).
// Result 0 or the compiler's error number.
int32_t linkSetMembers(TlvContext &t, int32_t kind, LinkTextList &texts, int32_t s,
                       std::vector<std::string> &names);
// The values of the objects (code 12 a set, 4 an attribute, 0 a scalar
// variable), row by row. Result 0 or the compiler's error number.
int32_t linkImport(TlvContext &t, int32_t kind, LinkTextList &texts, const std::vector<int32_t> &numbers,
                   const std::vector<int32_t> &codes, std::vector<LinkCell> &cells);

// The completed texts of an output statement to a spreadsheet (kind 2:
// workbook and ranges) or a database (kind 3: data source, table and
// columns). Result 0 or the compiler's error number.
int32_t linkOutputTexts(TlvContext &t, int32_t kind, LinkTextList &texts, const std::vector<int32_t> &numbers,
                        const std::vector<int32_t> &codes, std::vector<std::string> &list);

}  // namespace telvar

#endif
