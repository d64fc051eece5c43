// Link input of the set and data sections; see cmplink.h.
#include "compile/cmplink.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/dbargs.h"
#include "data/ssargs.h"
#include "data/telvdb3.h"
#include "data/telvxl3.h"
#include "shell/engine.h"

namespace telvar {
namespace {

// Room linkText has for a workbook name or range. At least one trailing blank must remain, so the
// longest text accepted is 255 bytes.
constexpr int32_t kTextBytes = 256;
// The compiler's errors of the links.
constexpr int32_t kErrRangeMissing = 3, kErrDiscontiguous = 17, kErrLinkFailed = 20, kErrOleArgs = 23,
                  kErrDatabase = 28, kErrOdbcArgs = 35, kErrOpen = 38, kErrMemory = 41, kErrNoRange = 43,
                  kErrNotNumber = 44, kErrNotSameLength = 133, kErrNoWorkbook = 216, kErrColumns = 217;

// Turns the result of SSARGS or SSARGS4 into a compiler error, with 0 for success. A result
// without its own case becomes kErrLinkFailed, so a new result code needs a case here to be told
// apart.
int32_t ssargsError(int32_t result) {
  switch (result) {
    case kSsDone: return 0;
    case kSsMemory: return kErrMemory;
    case kSsBadCount: return kErrOleArgs;
    case kSsNoWorkbook: return kErrNoWorkbook;
    case kSsOpenFailed: return kErrOpen;
    case kSsNoRange: return kErrNoRange;
    case kSsColumnCount: return kErrColumns;
    default: return kErrLinkFailed;
  }
}

// A 256-byte blank-padded text; false when it does not fit.
bool linkText(const std::string &s, char (&out)[kTextBytes]) {
  // The blanks go in before the size test, so the buffer is defined, and entirely blank, even when
  // the text is refused.
  std::memset(out, ' ', sizeof out);
  if (s.size() >= sizeof out) return false;
  std::memcpy(out, s.data(), s.size());
  return true;
}

// Takes slot k of a flat buffer of kNameLength-byte names and strips the blank padding. The slot
// must lie inside the buffer, since k is not checked. A wholly blank slot gives an empty string.
std::string nameAt(const std::vector<char> &names, std::size_t k) {
  std::string s(names.data() + k * kNameLength, kNameLength);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ---- database ----

int32_t connect(TlvContext &t, const LinkTextList &texts) {
  // The first link text is the data source. Callers run the ODBCARGS family before connect,
  // because those routines work on the same list and can still report a bad one.
  const std::string source = linkTexts(t, texts).at(0);
  int32_t result = 0;
  INITDBS(t.work, t, source.c_str(), static_cast<int32_t>(source.size()), result);
  return result == 0 ? 0 : result == 1 ? kErrMemory : kErrDatabase;
}

// Appends the names of a query to out. The first call offers 64 slots; if more are available, a
// second call offers exactly that many. For 100 names the capacities are 64, then 100. Nothing is
// appended when an error is returned.
int32_t getNames(TlvContext &t, const DbTextAddresses &at, std::vector<std::string> &out) {
  int32_t capacity = 64, width = kNameLength, rows = 0, count = 0, available = 0, status = 0;
  std::vector<char> names;
  for (int round = 0; round < 2; ++round) {
    names.assign(static_cast<std::size_t>(capacity) * kNameLength, ' ');
    // The error text is blanked before each call so that a message from the first round cannot be
    // taken for one of the second.
    std::memset(t.errorText, ' ', kTextArg);
    ::ODBCGETS(&t.odbcHandle, names.data(), &capacity, &width, at.table, 1, at.firstColumn, 1, &rows, &count,
               &available, &status, t.errorText, kTextArg);
    if (status != 0 || available <= capacity) break;
    capacity = available;
  }
  // Catches a result that was still cut short after the second round, for example when 100 slots
  // were offered and 120 names are now available. A partial list is refused rather than returned.
  if (status != 0 || count < available) return kErrDatabase;
  for (int32_t k = 0; k < count; ++k) out.push_back(nameAt(names, static_cast<std::size_t>(k)));
  return 0;
}

// Same two-round scheme as getNames, starting at 256 numbers. Unlike getNames it overwrites out,
// which also serves as the read buffer, so its contents mean nothing after an error.
int32_t getNumbers(TlvContext &t, const DbTextAddresses &at, std::vector<double> &out) {
  int32_t capacity = 256, rows = 0, count = 0, available = 0, status = 0;
  for (int round = 0; round < 2; ++round) {
    out.assign(static_cast<std::size_t>(capacity), 0.0);
    std::memset(t.errorText, ' ', kTextArg);
    ::ODBCGETD(&t.odbcHandle, out.data(), &capacity, at.table, 1, at.firstColumn, 1, &rows, &count, &available,
               &status, t.errorText, kTextArg);
    if (status != 0 || available <= capacity) break;
    capacity = available;
  }
  if (status != 0 || count < available) return kErrDatabase;
  // Drops the zeros that filled the unused end of the buffer; callers derive the row count from
  // this size.
  out.resize(static_cast<std::size_t>(count));
  return 0;
}

// Expects a nonzero result, as the callers test for 0 first. Whatever is not 1 is reported as a
// memory error, so a result with another meaning must be handled before this call.
int32_t odbcArgsError(int32_t result) { return result == 1 ? kErrOdbcArgs : kErrMemory; }

// ---- spreadsheet ----

int32_t openWorkbook(TlvContext &t, const std::string &workbook) {
  // The spreadsheet handle lives in the context and is created on first use; later opens share it.
  // These XLX calls signal failure by returning 0, the reverse of the int32_t error codes used
  // here.
  if (t.xlxHandle == nullptr && ::XLXINIT(&t.xlxHandle) == 0) return kErrLinkFailed;
  char text[kTextBytes];
  // A name too long for the buffer is reported as an open failure without calling the link, and
  // the full name goes into messageText in both cases.
  if (!linkText(workbook, text) || ::XLXOPENFILE(&t.xlxHandle, text) == 0) {
    setTextArg(t.messageText, workbook);
    return kErrOpen;
  }
  return 0;
}

int32_t sheetNames(TlvContext &t, const std::string &range, std::vector<std::string> &out) {
  char text[kTextBytes];
  // The range is stored before anything can fail, so each error return below leaves its text for
  // the message.
  setTextArg(t.errorText, range);
  if (!linkText(range, text)) return kErrRangeMissing;
  int32_t capacity = 64, width = kNameLength, count = 0, status = 0;
  std::vector<char> names;
  // A buffer too small is grown once to the count the link asks for; a
  // second such answer is a link fault.
  for (int round = 0; round < 2; ++round) {
    names.assign(static_cast<std::size_t>(capacity) * kNameLength, ' ');
    ::XLXGETSETMEMBERS(&t.xlxHandle, text, names.data(), &width, &capacity, &count, &status);
    if (status != 2) break;
    capacity = std::max(count, 1);
  }
  // Status 2 can still stand here after the second round and then falls to the default. Status 3
  // is accepted like 0, and the count names delivered are used.
  switch (status) {
    case 0:
    case 3: break;
    case 1: return kErrRangeMissing;
    case 5: return kErrDiscontiguous;
    default: return kErrLinkFailed;
  }
  for (int32_t k = 0; k < count; ++k) out.push_back(nameAt(names, static_cast<std::size_t>(k)));
  return 0;
}

int32_t sheetNumbers(TlvContext &t, const std::string &range, std::vector<double> &out) {
  char text[kTextBytes];
  // As in sheetNames, the range is kept for the message first. A text too long here gives
  // kErrNoRange, though, where sheetNames gives kErrRangeMissing.
  setTextArg(t.errorText, range);
  if (!linkText(range, text)) return kErrNoRange;
  int32_t capacity = 1024, count = 0;
  for (int round = 0; round < 2; ++round) {
    out.assign(static_cast<std::size_t>(capacity), 0.0);
    if (::XLXRANGEREAD(&t.xlxHandle, text, out.data(), &capacity, &count) == 0) {
      t.errNum2 = 3;
      return kErrNotNumber;
    }
    // An empty range is an error for numbers, so success means at least one value.
    if (count < 1) return kErrNoRange;
    if (count <= capacity) break;
    capacity = std::max(count + 1, 1024);
  }
  if (count > capacity) return kErrLinkFailed;
  out.resize(static_cast<std::size_t>(count));
  return 0;
}

// Columns of cells into rows: row r holds cell r of every column.
std::vector<LinkCell> byRows(const std::vector<std::vector<LinkCell>> &columns) {
  // The longest column sets the number of rows. A shorter one is passed over once it ends, leaving
  // no placeholder: columns a b c and 1 2 give a 1 b 2 c.
  std::size_t rows = 0;
  for (const auto &c : columns) rows = std::max(rows, c.size());
  std::vector<LinkCell> out;
  for (std::size_t r = 0; r < rows; ++r)
    for (const auto &c : columns)
      if (r < c.size()) out.push_back(c[r]);
  return out;
}

// Reads the ranges of a completed list into columns: range k feeds the
// `width[k]` columns from `first[k]`, its cells row by row.
int32_t readRanges(TlvContext &t, const std::vector<std::string> &texts, const std::vector<int32_t> &first,
                   const std::vector<int32_t> &width, const std::vector<bool> &names,
                   std::vector<std::vector<LinkCell>> &columns) {
  // Text 0 is the workbook and text k + 1 is range k, hence the offset below. The first error ends
  // the reading and may leave columns partly filled.
  if (const int32_t e = openWorkbook(t, texts.at(0)); e != 0) return e;
  for (std::size_t k = 0; k < first.size(); ++k) {
    const std::string &range = texts.at(k + 1);
    std::vector<LinkCell> cells;
    if (names[k]) {
      std::vector<std::string> got;
      if (const int32_t e = sheetNames(t, range, got); e != 0) return e;
      for (std::string &s : got) cells.push_back(LinkCell{true, 0.0, std::move(s)});
    } else {
      std::vector<double> got;
      if (const int32_t e = sheetNumbers(t, range, got); e != 0) return e;
      for (double x : got) cells.push_back(LinkCell{false, x, {}});
    }
    // The remainder deals the cells out across the range's columns. With first 3 and width 2,
    // cells p q r s put p and r in column 3, q and s in column 4. The width must be at least 1,
    // and columns must already reach first + width.
    for (std::size_t i = 0; i < cells.size(); ++i)
      columns[static_cast<std::size_t>(first[k]) + i % static_cast<std::size_t>(width[k])].push_back(cells[i]);
  }
  return 0;
}

// One entry per component of each set, as EXPANDARGLIST makes them.
void expandObjects(TlvContext &t, const std::vector<int32_t> &numbers, const std::vector<int32_t> &codes,
                   std::vector<int32_t> &eNumbers, std::vector<int32_t> &eCodes, std::vector<int32_t> &eOwners,
                   std::vector<int32_t> &eClasses) {
  // A set counts as derived when its first component is not the set itself. If set 7 has
  // components 3 and 4 and is followed by attribute 9, the numbers become 3 4 9, the owners 7 7 9
  // and the classes 5 5 0. A set that is its own component is repeated once per column with class
  // 4. The four outputs grow in step, so one index serves them all.
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const int32_t number = numbers[k], code = codes[k];
    if (code == kLinkSet) {
      const int32_t d = linkSetColumns(t, number);
      const bool derived = linkSetComponent(t, number, 1) != number;
      for (int32_t j = 1; j <= d; ++j) {
        eNumbers.push_back(derived ? linkSetComponent(t, number, j) : number);
        eCodes.push_back(kLinkSet);
        eOwners.push_back(number);
        eClasses.push_back(derived ? 5 : 4);
      }
    } else {
      eNumbers.push_back(number);
      eCodes.push_back(code);
      eOwners.push_back(number);
      eClasses.push_back(0);
    }
  }
}

}  // namespace

// Reads the members of set s into names, row by row with the components of a row side by side.
// Completing the texts comes before opening the source, for databases and workbooks alike. Running
// out of memory in the containers is returned as kErrMemory instead of leaving as an exception.
int32_t linkSetMembers(TlvContext &t, int32_t kind, LinkTextList &texts, int32_t s, std::vector<std::string> &names) {
  try {
    const int32_t d = linkSetColumns(t, s);
    if (kind == kInputDatabase) {
      DbTextAddresses at;
      int32_t result = 0;
      ODBCARGS(t.work, t, 1, 0, texts, s, nullptr, nullptr, at, result);
      if (result != 0) return odbcArgsError(result);
      if (const int32_t e = connect(t, texts); e != 0) return e;
      return getNames(t, dbTextAddresses(t, texts), names);
    }
    int32_t result = 0;
    SSARGS(t.work, t, 1, 0, texts, s, nullptr, nullptr, 0, result);
    if (result != 0) return ssargsError(result);
    const std::vector<std::string> list = linkTexts(t, texts);
    const int32_t ranges = static_cast<int32_t>(list.size()) - 1;
    std::vector<int32_t> first, width;
    // A single range spans the set's d columns; several ranges supply one column each, in order.
    for (int32_t k = 0; k < ranges; ++k) {
      first.push_back(ranges == 1 ? 0 : k);
      width.push_back(ranges == 1 ? d : 1);
    }
    std::vector<std::vector<LinkCell>> columns(static_cast<std::size_t>(d));
    if (const int32_t e = readRanges(t, list, first, width, std::vector<bool>(first.size(), true), columns); e != 0)
      return e;
    // The lengths must agree, because byRows skips missing cells and would shift later names into
    // the wrong component. Five cells for d = 2 give columns of 3 and 2 and are refused. A column
    // that got no range stays empty and fails the same way.
    for (const auto &c : columns)
      if (c.size() != columns[0].size()) return kErrLinkFailed;
    for (LinkCell &c : byRows(columns)) names.push_back(std::move(c.name));
    return 0;
  } catch (const std::bad_alloc &) {
    return kErrMemory;
  }
}

// Fills cells row by row, in the order of numbers within a row; codes must run parallel to
// numbers. The database branch appends to cells, while the spreadsheet branch replaces them.
int32_t linkImport(TlvContext &t, int32_t kind, LinkTextList &texts, const std::vector<int32_t> &numbers,
                   const std::vector<int32_t> &codes, std::vector<LinkCell> &cells) {
  try {
    const int32_t n = static_cast<int32_t>(numbers.size());
    // 0 stands for no set in the list, and the choice of queries below depends on it.
    int32_t S = 0;
    for (int32_t k = 0; k < n; ++k)
      if (codes[static_cast<std::size_t>(k)] == kLinkSet) S = numbers[static_cast<std::size_t>(k)];
    if (kind == kInputDatabase) {
      DbTextAddresses at;
      int32_t result = 0;
      std::vector<std::string> names;
      std::vector<double> values;
      // One query is enough when its result has a single type: numbers if there is no set, names
      // if the set is the sole object.
      if (S == 0 || n == 1) {
        ODBCARGS(t.work, t, S == 0 ? 0 : 1, n, texts, S, numbers.data(), codes.data(), at, result);
        if (result != 0) return odbcArgsError(result);
        if (const int32_t e = connect(t, texts); e != 0) return e;
        at = dbTextAddresses(t, texts);
        if (const int32_t e = S == 0 ? getNumbers(t, at, values) : getNames(t, at, names); e != 0) return e;
      } else {
        // A set and attributes: the set's columns as names, the others as numbers.
        const std::vector<std::string> given = linkTexts(t, texts);
        // Mode 2 fetches the names and mode 0 the numbers. The texts are put back as given before
        // each pass, and the objects are copied afresh, so the second pass does not start from
        // what the first left behind.
        for (int32_t mode : {2, 0}) {
          if (putLinkTexts(t, texts, given) != 0) return kErrMemory;
          std::vector<int32_t> objs = numbers, objCodes = codes;
          int32_t count = n, kept = 0;
          ODBCARG2(t.work, t, S, mode, count, kept, texts, objs, objCodes, at, result);
          if (result != 0) return odbcArgsError(result);
          if (const int32_t e = connect(t, texts); e != 0) return e;
          at = dbTextAddresses(t, texts);
          if (const int32_t e = mode == 2 ? getNames(t, at, names) : getNumbers(t, at, values); e != 0) return e;
        }
      }
      // Row by row: the set's components, then each other object's value.
      const std::size_t d = S == 0 ? 0 : static_cast<std::size_t>(linkSetColumns(t, S));
      // The division below gives whole rows. With d = 2 and one attribute, 6 names and 3 values
      // make 3 rows of two names and a number. When a set is present the names alone decide the
      // row count.
      const std::size_t others = static_cast<std::size_t>(n) - (S == 0 ? 0 : 1);
      const std::size_t rows = d > 0 ? names.size() / d : (others > 0 ? values.size() / others : 0);
      // Names and values are consumed by separate cursors, so a name and a number meet by position
      // alone: both queries must deliver their rows in the same order.
      std::size_t iname = 0, ivalue = 0;
      for (std::size_t r = 0; r < rows; ++r)
        for (int32_t k = 0; k < n; ++k) {
          if (codes[static_cast<std::size_t>(k)] == kLinkSet) {
            for (std::size_t j = 0; j < d && iname < names.size(); ++j) cells.push_back(LinkCell{true, 0.0, names[iname++]});
          } else if (ivalue < values.size()) {
            cells.push_back(LinkCell{false, values[ivalue++], {}});
          }
        }
      return 0;
    }
    // Spreadsheet: entries as EXPANDARGLIST makes them.
    std::vector<int32_t> eNumbers, eCodes, eOwners, eClasses;
    expandObjects(t, numbers, codes, eNumbers, eCodes, eOwners, eClasses);
    const int32_t e = static_cast<int32_t>(eNumbers.size());
    int32_t groups = 0, result = 0;
    SSARGS4(t.work, t, -1, e, texts, eNumbers.data(), eCodes.data(), eOwners.data(), eClasses.data(), groups, result);
    if (result != 0) return ssargsError(result);
    const std::vector<std::string> list = linkTexts(t, texts);
    const int32_t ranges = static_cast<int32_t>(list.size()) - 1;
    std::vector<int32_t> first, width;
    std::vector<bool> names;
    // When the list has as many ranges as SSARGS4 counted groups, a derived set has one range over
    // its components. For entries 3 4 9 of classes 5 5 0, two ranges give first 0 2 and width 2 1.
    // Otherwise each entry has its own range, giving first 0 1 2 and width 1 throughout.
    if (ranges == groups) {
      for (int32_t i = 0; i < e;) {
        const int32_t size = eClasses[static_cast<std::size_t>(i)] == 5 ? linkSetColumns(t, eOwners[static_cast<std::size_t>(i)]) : 1;
        first.push_back(i);
        width.push_back(size);
        names.push_back(eCodes[static_cast<std::size_t>(i)] == kLinkSet);
        // Steps over the components the range has covered, so the next range starts at the next
        // object's entry.
        i += size;
      }
    } else {
      for (int32_t i = 0; i < e; ++i) {
        first.push_back(i);
        width.push_back(1);
        names.push_back(eCodes[static_cast<std::size_t>(i)] == kLinkSet);
      }
    }
    std::vector<std::vector<LinkCell>> columns(static_cast<std::size_t>(e));
    if (const int32_t err = readRanges(t, list, first, width, names, columns); err != 0) return err;
    cells = byRows(columns);
    return 0;
  } catch (const std::bad_alloc &) {
    return kErrMemory;
  }
}

// Completes the link texts for output and returns them in list; no database or workbook is opened
// here. The list is assigned only on success.
int32_t linkOutputTexts(TlvContext &t, int32_t kind, LinkTextList &texts, const std::vector<int32_t> &numbers,
                        const std::vector<int32_t> &codes, std::vector<std::string> &list) {
  try {
    const int32_t n = static_cast<int32_t>(numbers.size());
    int32_t result = 0;
    if (kind == kInputDatabase) {
      DbTextAddresses at;
      int32_t textCount = 0;
      ODBCARG3(t.work, t, 0, n, texts, numbers.data(), codes.data(), at, textCount, result);
      // Must come before odbcArgsError, which would report 3 as a memory error.
      if (result == 3) return kErrNotSameLength;
      if (result != 0) return odbcArgsError(result);
      list = linkTexts(t, texts);
      return 0;
    }
    std::vector<int32_t> eNumbers, eCodes, eOwners, eClasses;
    expandObjects(t, numbers, codes, eNumbers, eCodes, eOwners, eClasses);
    // SSARGS4 requires a place for the group count, but the texts are returned whole, so it is not
    // read here.
    int32_t groups = 0;
    SSARGS4(t.work, t, 0, static_cast<int32_t>(eNumbers.size()), texts, eNumbers.data(), eCodes.data(),
            eOwners.data(), eClasses.data(), groups, result);
    if (result != 0) return ssargsError(result);
    list = linkTexts(t, texts);
    return 0;
  } catch (const std::bad_alloc &) {
    return kErrMemory;
  }
}

}  // namespace telvar
