// The @ODBC argument forms and the connection; see dbargs.h.
#include "data/dbargs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/linkinput.h"
#include "data/telvdb3.h"
#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

struct Column {
  std::string name;
  int32_t length = -1;  // -1 unknown (a row name); only defaulted columns count
  std::string object;
};

std::string titleText(const TlvContext &t) {
  const ModelStore &m = t.model;
  if (m.titleBlock <= 0 || m.titleLen < 1) return {};
  const CharBlock title(const_cast<int32_t *>(t.work), t.blocks, m.titleBlock);
  std::string s(title.data(), static_cast<std::size_t>(std::min(m.titleLen, title.size())));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// Rebuilds the list as data source, table and columns; fills the addresses.
int32_t finish(TlvContext &t, LinkTextList &texts, const std::string &source, const std::string &table,
               const std::vector<Column> &columns, DbTextAddresses &at, const char *leaving) {
  std::vector<std::string> list = {source, table};
  for (const Column &c : columns) list.push_back(c.name);
  if (putLinkTexts(t, texts, list) != 0) return 2;
  at = dbTextAddresses(t, texts);
  traceLinkTexts(t, leaving, texts);
  return 0;
}

// The given texts, or empty ones past the end of the list.
std::vector<std::string> givenTexts(const TlvContext &t, const LinkTextList &texts, std::size_t wanted) {
  std::vector<std::string> given = linkTexts(t, texts);
  given.resize(std::max(given.size(), wanted));
  return given;
}

}  // namespace

DbTextAddresses dbTextAddresses(TlvContext &t, const LinkTextList &texts) {
  DbTextAddresses at;
  const CharBlock chars(t.work, t.blocks, texts.textBlock);
  const IntBlock ends(t.work, t.blocks, texts.endBlock);
  at.base = chars.data();
  at.table = at.base + ends.get(1);
  at.firstColumn = at.base + ends.get(2);
  return at;
}

void ODBCARGS(int32_t *, TlvContext &t, int32_t mode, int32_t objectCount, LinkTextList &texts, int32_t set,
              const int32_t *numbers, const int32_t *codes, DbTextAddresses &at, int32_t &result) {
  at = DbTextAddresses{};
  const int32_t n = mode == 1 ? linkSetColumns(t, set) : objectCount;
  const int32_t tc = texts.textCount;
  if (tc != n + 2 && tc >= 3) {
    result = 1;
    return;
  }
  const std::vector<std::string> given = givenTexts(t, texts, static_cast<std::size_t>(n + 2));
  std::string source = given[0].empty() ? titleText(t) : given[0];
  std::string table = given[1];
  if (table.empty()) {
    const int32_t owner = mode == 1 ? set : (n >= 1 && codes[0] >= 4 ? attributeOwner(t, numbers[0]) : 0);
    table = owner > 0 ? linkObjectName(t, owner, kLinkSet) : std::string();
  }
  if (source.empty() || table.empty()) {
    result = 1;
    return;
  }
  std::vector<Column> columns(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    std::string &name = columns[static_cast<std::size_t>(k)].name;
    name = given[static_cast<std::size_t>(k) + 2];
    if (!name.empty()) continue;
    if (mode == 1) name = linkObjectName(t, linkSetComponent(t, set, k + 1), kLinkSet);
    else name = linkObjectName(t, numbers[k], codes[0] < 4 ? kLinkScalar : kLinkAttribute);
  }
  result = finish(t, texts, source, table, columns, at, " LEAVING ODBCARGS, NTXTLIT = ");
}

void ODBCARG2(int32_t *, TlvContext &t, int32_t s, int32_t mode, int32_t &objectCount, int32_t &kept,
              LinkTextList &texts, std::vector<int32_t> &numbers, std::vector<int32_t> &codes, DbTextAddresses &at,
              int32_t &result) {
  at = DbTextAddresses{};
  const int32_t tc = texts.textCount;
  if (tc != objectCount + 2 && tc >= 3) {
    result = 1;
    return;
  }
  const std::vector<std::string> given = givenTexts(t, texts, static_cast<std::size_t>(objectCount + 2));
  const std::string source = given[0].empty() ? titleText(t) : given[0];
  const std::string table = given[1].empty() ? linkObjectName(t, s, kLinkSet) : given[1];
  if (source.empty() || table.empty()) {
    result = 1;
    return;
  }
  std::vector<int32_t> keptNumbers, keptCodes;
  std::vector<Column> columns;
  for (int32_t k = 0; k < objectCount; ++k) {
    const int32_t code = codes[static_cast<std::size_t>(k)];
    if (!(mode == 1 || (mode == 2 && code == kLinkSet) || (mode == 0 && code != kLinkSet))) continue;
    Column c;
    c.name = given[static_cast<std::size_t>(k) + 2];
    if (c.name.empty()) {
      if (mode == 0) c.name = linkObjectName(t, numbers[static_cast<std::size_t>(k)], code < 4 ? kLinkScalar : kLinkAttribute);
      else c.name = linkObjectName(t, linkSetComponent(t, s, static_cast<int32_t>(columns.size()) + 1), kLinkSet);
    }
    columns.push_back(c);
    keptNumbers.push_back(numbers[static_cast<std::size_t>(k)]);
    keptCodes.push_back(code);
  }
  result = finish(t, texts, source, table, columns, at, " LEAVING ODBCARGS, NTXTLIT = ");
  if (result != 0 || mode == 1) return;
  numbers = keptNumbers;
  codes = keptCodes;
  objectCount = kept = static_cast<int32_t>(keptNumbers.size());
}

void ODBCARG3(int32_t *, TlvContext &t, int32_t, int32_t objectCount, LinkTextList &texts, const int32_t *numbers,
              const int32_t *codes, DbTextAddresses &at, int32_t &textCount, int32_t &result) {
  at = DbTextAddresses{};
  int32_t n = 0;
  for (int32_t k = 0; k < objectCount; ++k) n += codes[k] == kLinkSet ? linkSetColumns(t, numbers[k]) : 1;
  const int32_t tc = texts.textCount;
  if (tc != n + 2 && tc >= 3) {
    result = 1;
    return;
  }
  const std::vector<std::string> given = givenTexts(t, texts, static_cast<std::size_t>(n + 2));
  const std::string source = given[0].empty() ? titleText(t) : given[0];
  std::string table = given[1];
  if (table.empty()) {
    for (int32_t k = 0; k < objectCount && table.empty(); ++k) {
      if (codes[k] == kLinkSet) table = linkObjectName(t, numbers[k], kLinkSet);
      else if (codes[k] >= 4 && codes[k] <= 7) table = linkObjectName(t, attributeOwner(t, numbers[k]), kLinkSet);
    }
  }
  if (source.empty() || table.empty()) {
    result = 1;
    return;
  }
  std::vector<Column> columns;
  const Column *known = nullptr;
  std::size_t next = 2;
  for (int32_t k = 0; k < objectCount; ++k) {
    const int32_t code = codes[k];
    const int32_t parts = code == kLinkSet ? linkSetColumns(t, numbers[k]) : 1;
    for (int32_t j = 1; j <= parts; ++j) {
      Column c;
      c.name = given[next++];
      if (c.name.empty()) {
        c.object = linkObjectName(t, numbers[k], code);
        if (code == kLinkSet) {
          c.name = linkObjectName(t, linkSetComponent(t, numbers[k], j), kLinkSet);
          c.length = linkSetSize(t, numbers[k]);
        } else {
          c.name = c.object;
          if (code < 4) c.length = 1;
          else if (code < 8) c.length = linkSetSize(t, attributeOwner(t, numbers[k]));
        }
      }
      columns.push_back(c);
    }
  }
  // Defaulted columns of known lengths must agree.
  for (const Column &c : columns) {
    if (c.length < 0) continue;
    if (known != nullptr && known->length != c.length) {
      std::string names;
      for (const Column *o : {known, &c})
        if (names.size() + o->object.size() <= 60) names += o->object + "   ";
      setTextArg(t.errorText, names);
      result = 3;
      return;
    }
    if (known == nullptr) known = &c;
  }
  result = finish(t, texts, source, table, columns, at, " LEAVING ODBCARG3, NTXTLIT = ");
  if (result == 0) textCount = texts.textCount;
}

bool ITCOMP(const TlvContext &t, const char *text, int32_t length) {
  const ModelStore &m = t.model;
  if (m.dbSourceBlock <= 0 || m.dbSourceLen != length) return false;
  const CharBlock kept(const_cast<int32_t *>(t.work), t.blocks, m.dbSourceBlock);
  return std::memcmp(kept.data(), text, static_cast<std::size_t>(length)) == 0;
}

void endDatabaseLink(TlvContext &t) {
  ::ODBCEND(&t.odbcHandle);
  t.model.dbSourceLen = 0;
}

void INITDBS(int32_t *work, TlvContext &t, const char *dataSource, int32_t length, int32_t &result) {
  ModelStore &m = t.model;
  if (m.dbSourceLen > 0 && !ITCOMP(t, dataSource, length)) endDatabaseLink(t);
  if (m.dbSourceLen > 0 && t.odbcHandle != nullptr) {
    result = 0;
    return;
  }
  ::ODBCEND(&t.odbcHandle);
  ::ODBCINIT(&t.odbcHandle);
  if (t.odbcHandle == nullptr) {
    setTextArg(t.errorText, "Could not initialize database object.");
    result = 1;
    return;
  }
  std::memset(t.errorText, ' ', kTextArg);
  int32_t status = 0;
  ::ODBCDSRC(&t.odbcHandle, dataSource, length, t.dbUserId, 1, t.dbPassword, 1, &status, t.errorText, kTextArg);
  if (status > 0) {
    result = 2;
    return;
  }
  int32_t count = std::max(length, 1), st = 0;
  setblk(kTypeChar, count, work, t.blocks, m.dbSourceBlock, st);
  if (st != 0) {
    result = 1;
    return;
  }
  std::memcpy(CharBlock(work, t.blocks, m.dbSourceBlock).data(), dataSource, static_cast<std::size_t>(length));
  m.dbSourceLen = length;
  result = 0;
}

}  // namespace telvar

extern "C" TLV_EXPORT int32_t DBUSER(TLVTYPE *record, int32_t *mode, char *userId, char *password) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr || mode == nullptr || userId == nullptr || password == nullptr) return 1;
  if (*mode != 1) {
    std::memcpy(userId, t->dbUserId, static_cast<std::size_t>(t->dbUserLen));
    userId[t->dbUserLen] = 0;
    std::memcpy(password, t->dbPassword, static_cast<std::size_t>(t->dbPasswordLen));
    password[t->dbPasswordLen] = 0;
    return 0;
  }
  // Both fit or neither is stored: a longer text is refused, never cut.
  const std::size_t u = strnlen(userId, static_cast<std::size_t>(t->dbTextMax) + 1);
  const std::size_t p = strnlen(password, static_cast<std::size_t>(t->dbTextMax) + 1);
  if (u > static_cast<std::size_t>(t->dbTextMax) || p > static_cast<std::size_t>(t->dbTextMax)) return 1;
  std::memcpy(t->dbUserId, userId, u);
  t->dbUserId[u] = 0;
  t->dbUserLen = static_cast<int32_t>(u);
  std::memcpy(t->dbPassword, password, p);
  t->dbPassword[p] = 0;
  t->dbPasswordLen = static_cast<int32_t>(p);
  return 0;
}
