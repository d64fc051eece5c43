// The argument forms of @ODBC statements: they complete a statement's
// texts (data source, table, one column per object) with their defaults and
// give the database link the addresses of the table and column texts; and
// the one connection the engine keeps, keyed by its data source's name.
#ifndef TELVAR_DBARGS_H
#define TELVAR_DBARGS_H

#include <cstdint>
#include <vector>

#include "data/linkargs.h"

namespace telvar {

// Where the database link reads a completed list: the first text, the
// table text and the first column text (valid until the next allocation).
struct DbTextAddresses {
  const char *base = nullptr, *table = nullptr, *firstColumn = nullptr;
};

// The addresses of a completed list (the work array may have moved since
// the form ran).
DbTextAddresses dbTextAddresses(TlvContext &t, const LinkTextList &texts);

// Input of attributes or scalars (mode != 1: one column per object) or of
// a set's members (mode 1: `set` names the set, one column per component).
// Result 0; 1 the texts do not fit or a default is missing; 2 memory.
void ODBCARGS(int32_t *work, TlvContext &t, int32_t mode, int32_t objectCount, LinkTextList &texts,
              int32_t set, const int32_t *numbers, const int32_t *codes, DbTextAddresses &at,
              int32_t &result);
// Input that mixes set s and attributes: mode 2 keeps the set objects
// (code 12), mode 0 the others, mode 1 takes the components of s. For
// modes 0 and 2 the object lists are compacted to the objects kept.
void ODBCARG2(int32_t *work, TlvContext &t, int32_t s, int32_t mode, int32_t &objectCount, int32_t &kept,
              LinkTextList &texts, std::vector<int32_t> &numbers, std::vector<int32_t> &codes,
              DbTextAddresses &at, int32_t &result);
// Output: result 3 when defaulted columns belong to objects of different
// lengths (the objects' names in errorText).
void ODBCARG3(int32_t *work, TlvContext &t, int32_t mode, int32_t objectCount, LinkTextList &texts,
              const int32_t *numbers, const int32_t *codes, DbTextAddresses &at, int32_t &textCount,
              int32_t &result);
// Connects to a data source, keeping an open connection to the same one:
// 0; 1 the link's object could not be made or memory; 2 refused (the
// driver's message in errorText).
void INITDBS(int32_t *work, TlvContext &t, const char *dataSource, int32_t length, int32_t &result);
// True when the open connection's data source is this one (case matters).
bool ITCOMP(const TlvContext &t, const char *text, int32_t length);
// Ends the open connection and forgets its data source.
void endDatabaseLink(TlvContext &t);

}  // namespace telvar

#endif
