// Export to spreadsheets and databases; see exportx.h.
#include "solve/exportx.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compile/compiler.h"
#include "data/dbargs.h"
#include "data/linkargs.h"
#include "data/linkinput.h"
#include "data/telvdb3.h"
#include "data/telvxl3.h"
#include "generate/genlayout.h"
#include "shell/engine.h"
#include "solve/solvedrv.h"
#include "analyze/mathfn.h"

namespace telvar {
namespace {

// Sends model values and set member names to a workbook (EXPORTX) or a database table (ODBCEXP)
// and prints a summary of the transfer. Both resolve the objects and gather their data into flat
// arrays before the first write, so a bad name or shape is reported with nothing written. Numbers
// and set members travel in separate calls, numbers first, with member names as blank-padded
// fields of fixed width. Once a link is up, each way out ends it, through finish for the workbook
// and endDatabaseLink for the database.
constexpr int32_t kTextBytes = 256;

// Right-aligns the number in seven places, so 42 gets five blanks before it; a longer number
// widens the field rather than being cut.
std::string count7(int32_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%7d", n);
  return buf;
}

// Stops at the first NUL, at length or at most, whichever comes first, so the text needs no
// terminator within those limits. Trailing blanks are then dropped.
std::string cut(const char *text, std::size_t length, std::size_t most) {
  std::string s(text, strnlen(text, std::min(length, most)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void print(TlvContext &t, const std::string &line) { LPRINT(t, t.currentOutput, line); }

// The kind and number of an object's name (FNDNMM kinds: 1 set, 2 row
// name, 4 attribute, 5 scalar variable).
void lookup(TlvContext &t, const std::string &name, int32_t &kind, int32_t &index) {
  // The search gets a field of exactly kNameLength characters, blank-padded and without a
  // terminator; a longer name is cut to fit.
  char padded[kNameLength];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, name.data(), std::min<std::size_t>(name.size(), kNameLength));
  FNDNMM(t, padded, kind, index);
}

// A 32-character blank-padded name for objectValues.
std::string padded(const std::string &name) {
  std::string s = name.substr(0, std::min<std::size_t>(name.size(), kNameLength));
  s.resize(kNameLength, ' ');
  return s;
}

// A 256-byte text for the spreadsheet link; false when it does not fit.
bool linkText(const std::string &s, char (&out)[kTextBytes]) {
  std::memset(out, ' ', sizeof out);
  // A text must be shorter than the buffer, so at least one blank follows it. When it is refused,
  // the buffer is left all blank.
  if (s.size() >= sizeof out) return false;
  std::memcpy(out, s.data(), s.size());
  return true;
}

// Reads names that each end in a NUL, up to an empty name: "A", NUL, "B", NUL, NUL gives A and B.
// A null pointer gives an empty list.
std::vector<std::string> nulList(const char *p) {
  std::vector<std::string> out;
  if (p == nullptr) return out;
  while (*p != 0) {
    out.emplace_back(p);
    p += out.back().size() + 1;
  }
  return out;
}

// The reverse of nulList. The character '\0' is appended rather than a string literal, which would
// add nothing, and the last one closes the list.
std::string nulJoined(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) s += n + '\0';
  return s + '\0';
}

}  // namespace

// Gives one row per member in stored order. A row holds one name for a primitive set and one name
// per component for a compound set, so callers can read it by row or by column.
std::vector<std::vector<std::string>> setMemberRows(TlvContext &t, int32_t s) {
  const ModelStore &m = t.model;
  const int32_t d = layout::intOf(t, m.setCompStart, s + 1) - layout::intOf(t, m.setCompStart, s);
  const int32_t count = linkSetSize(t, s);
  const int32_t start = layout::intOf(t, m.setMemberStart, s);
  NameBlock names(t.work, t.blocks, m.memberNames);
  auto nameAt = [&](int32_t entry) {
    std::string_view v = names.view(entry);
    std::size_t n = v.size();
    while (n > 0 && v[n - 1] == ' ') --n;
    return std::string(v.substr(0, n));
  };
  std::vector<std::vector<std::string>> rows;
  for (int32_t r = 1; r <= count; ++r) {
    std::vector<std::string> row;
    if (d < 1) {
      row.push_back(nameAt(start + r - 1));
    } else {
      for (int32_t j = 1; j <= d; ++j) {
        const int32_t c = linkSetComponent(t, s, j);
        // Tuples lie one after another, d positions each: with start 21, d = 3, r = 2 and j = 1
        // the index is 21 + 3 + 0 = 24. The value is a 1-based position within component c, which
        // the next line turns into an absolute name entry.
        const int32_t u = layout::intOf(t, m.tupleList, start + (r - 1) * d + j - 1);
        row.push_back(nameAt(layout::intOf(t, m.setMemberStart, c) + u - 1));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Copies the characters without a terminator, so the caller must use length and provide at least
// that much room.
void XTRSTR(const char *text, char *out, int32_t &length) {
  length = static_cast<int32_t>(std::strlen(text));
  std::memcpy(out, text, static_cast<std::size_t>(length));
}

// Extracts the k-th name, counted from 1, from names run together with their running ends. With
// ends 3 and 8, name 2 starts at offset 3 and has 5 characters. The result is upper-cased and
// terminated, so out needs length + 1 bytes. Ends that run backwards give an empty name.
void LOADNAME(int32_t k, const char *names, const int32_t *ends, char *out, int32_t &length) {
  const int32_t from = k == 1 ? 0 : ends[k - 2];
  length = std::max(ends[k - 1] - from, 0);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(names[from + i])));
  out[length] = 0;
}

// Prints whatever the terse setting; the caller tests TERSEO first. Range names come run together
// with running ends, and a null rangeNames leaves out the list but not the counts.
void OLEREP(TlvContext &t, const char *workbook, int32_t rangeCount, const char *rangeNames,
            const int32_t *rangeEnds, int32_t found, int32_t mismatches, int32_t transferred) {
  BLANKL(t, t.currentOutput, 1);
  print(t, "    Export Summary Report");
  print(t, "    ---------------------");
  print(t, "    Transfer Method:       OLE BASED");
  print(t, "    Workbook:              " + cut(workbook, 200, 170));
  print(t, "    Ranges Specified:         " + count7(rangeCount));
  for (int32_t k = 1; k <= rangeCount && rangeNames != nullptr; ++k) {
    char name[kTextBytes + 1];
    int32_t length = 0;
    const int32_t from = k == 1 ? 0 : rangeEnds[k - 2];
    length = std::min(rangeEnds[k - 1] - from, kTextBytes);
    std::memcpy(name, rangeNames + from, static_cast<std::size_t>(std::max(length, 0)));
    print(t, "        " + std::string(name, static_cast<std::size_t>(std::max(length, 0))));
  }
  print(t, "    Ranges Found:             " + count7(found));
  print(t, "    Range Size Mismatches:    " + count7(mismatches));
  print(t, "    Values Transferred:       " + count7(transferred));
  BLANKL(t, t.currentOutput, 1);
}

void OLEREP2(TlvContext &t, const char *workbook, const char *range, int32_t rangeLength, int32_t cells,
             int32_t transferred, int32_t erased) {
  BLANKL(t, t.currentOutput, 1);
  print(t, "    Export Summary Report");
  print(t, "    ---------------------");
  print(t, "    Transfer Method:       OLE BASED");
  print(t, "    Workbook:              " + cut(workbook, 200, 170));
  print(t, "    Range Name:            " + cut(range, static_cast<std::size_t>(rangeLength), 170));
  print(t, "    Cells in Range:           " + count7(cells));
  print(t, "    Values Transferred:       " + count7(transferred));
  // Appears only when something was erased, so an export that cleared no cells has a shorter
  // report.
  if (erased > 0) print(t, "    Cells Erased:             " + count7(erased));
  BLANKL(t, t.currentOutput, 1);
}

void ODBCREP(TlvContext &t, const char *source, int32_t sourceLength, const char *table, int32_t tableLength,
             int32_t columnCount, const char *columnNames, int32_t modelLength, int32_t databaseLength) {
  // The terse test is made here as well as in ODBCEXP, so a direct call is also silent under a
  // terse setting.
  if (t.opt.TERSEO != 0) return;
  print(t, "    Export Summary Report");
  print(t, "    ---------------------");
  print(t, "    Transfer Method:       ODBC BASED");
  // The length passed is always above 200, so the limit of 200 and the terminating NUL decide how
  // much is shown, not sourceLength.
  print(t, "    ODBC Data Source:      " + cut(source, static_cast<std::size_t>(std::max(sourceLength, 1)) + 200, 200));
  print(t, "    Data Table Name:       " + cut(table, static_cast<std::size_t>(std::max(tableLength, 1)) + 200, 200));
  print(t, "    Columns Specified:        " + count7(columnCount));
  const std::vector<std::string> columns = nulList(columnNames);
  // Stops at the shorter of the stated count and the names present, so a short list is printed as
  // far as it goes.
  for (int32_t k = 0; k < columnCount && k < static_cast<int32_t>(columns.size()); ++k)
    print(t, "        " + columns[static_cast<std::size_t>(k)]);
  std::string label = "    TELVAR Column Length:";
  // Pads the label to 30 characters, the width of the other count labels, so the numbers line up.
  label.resize(30, ' ');
  print(t, label + count7(modelLength));
  print(t, "    Database Column Length:   " + count7(databaseLength));
  BLANKL(t, t.currentOutput, 1);
}

// Each object has a code and a running end of its name; ranges are matched to objects by position.
// All data is collected and the range count checked before the first write to the workbook.
void EXPORTX(TlvContext &t, const char *workbook, int32_t n, const char *objectNames, int32_t rangeCount,
             const char *rangeNames, const int32_t *objectEnds, const int32_t *rangeEnds, const int32_t *codes) {
  void *handle = nullptr;
  auto finish = [&] {
    // The workbook is saved as the link ends; a save that fails is reported.
    if (::XLXEXIT(&handle) == 0) ERRMSH(t, 30);
  };
  // A failed start returns without finish, since there is no link to end. From here on each return
  // must go through finish.
  if (::XLXINIT(&handle) == 0) {
    ERRMSH(t, 133);
    return;
  }
  char book[kTextBytes];
  const std::string bookName = cut(workbook, 200, 200);
  if (!linkText(bookName, book) || ::XLXOPENFILE(&handle, book) == 0) {
    setTextArg(t.messageText, bookName);
    ERRMSH(t, 48);
    finish();
    return;
  }
  // Uses the same running ends as LOADNAME but keeps the case of the range name and sets no limit
  // on its length.
  auto rangeAt = [&](int32_t k) {
    const int32_t from = k == 1 ? 0 : rangeEnds[k - 2];
    return std::string(rangeNames + from, static_cast<std::size_t>(std::max(rangeEnds[k - 1] - from, 0)));
  };
  int32_t found = 0, mismatches = 0, transferred = 0;
  std::vector<std::string> numericRanges;
  std::vector<double> values;
  // Holds 1-based starts with one entry more than there are numeric ranges, so range k owns values
  // starts[k-1] to starts[k] - 1. Two objects with 3 and 5 values give 1, 4, 9.
  std::vector<int32_t> starts = {1};
  struct SetRange {
    std::string range;
    std::vector<std::string> names;
  };
  std::vector<SetRange> setRanges;
  if (n < 0) {
    int32_t status = 0;
    STATUS(t, status);
    numericRanges.push_back(rangeCount >= 1 ? rangeAt(1) : std::string());
    values.push_back(double(status));
    starts.push_back(2);
  } else {
    // S counts the sets, D the columns those sets need, and N the other objects. The two accepted
    // range counts, S + N and D + N, come from these.
    int32_t S = 0, D = 0, N = 0;
    std::vector<std::string> names;
    for (int32_t i = 1; i <= n; ++i) {
      char name[kTextBytes + 1];
      int32_t length = 0;
      LOADNAME(i, objectNames, objectEnds, name, length);
      names.emplace_back(name, static_cast<std::size_t>(std::min(length, kTextBytes)));
      if (codes[i - 1] == kLinkSet) {
        int32_t kind = 0, s = 0;
        lookup(t, names.back(), kind, s);
        ++S;
        // A name coded as a set that is not one counts as a single column here; the second loop
        // reports it.
        D += kind == 1 ? linkSetColumns(t, s) : 1;
      } else {
        ++N;
      }
    }
    // A set of two columns and one attribute give S + N = 2 and D + N = 3: two ranges put the
    // whole set in one range, three give each set column its own. If both sums are equal, one
    // range per object applies.
    const bool perComponent = rangeCount == D + N && rangeCount != S + N;
    if (rangeCount != S + N && !perComponent) {
      t.errNum1 = rangeCount;
      t.errNum2 = S + N;
      ERRMSH(t, 167);
      finish();
      return;
    }
    int32_t next = 1;
    for (int32_t i = 1; i <= n; ++i) {
      const std::string &name = names[static_cast<std::size_t>(i - 1)];
      if (codes[i - 1] != kLinkSet) {
        // The counter next runs over all objects in order, so sets and numbers share one sequence
        // of ranges even though they are kept in separate lists.
        numericRanges.push_back(rangeAt(next++));
        std::vector<double> v;
        if (objectValues(t, padded(name).c_str(), codes[i - 1], v) != 0) {
          finish();
          return;
        }
        values.insert(values.end(), v.begin(), v.end());
        starts.push_back(static_cast<int32_t>(values.size()) + 1);
        continue;
      }
      int32_t kind = 0, s = 0;
      lookup(t, name, kind, s);
      if (kind != 1) {
        std::memset(t.inputLine, ' ', kTextArg);
        std::memcpy(t.inputLine, name.data(), std::min<std::size_t>(name.size(), kNameLength));
        ERRMSH(t, 102);
        finish();
        return;
      }
      const auto rows = setMemberRows(t, s);
      const int32_t d = linkSetColumns(t, s);
      if (perComponent) {
        for (int32_t j = 0; j < d; ++j) {
          SetRange r{rangeAt(next++), {}};
          // Takes column j of all rows, so each range receives the names of one component from top
          // to bottom.
          for (const auto &row : rows) r.names.push_back(row[static_cast<std::size_t>(j)]);
          setRanges.push_back(std::move(r));
        }
      } else {
        SetRange r{rangeAt(next++), {}};
        // Lays the members out row by row: (a, b) and (c, d) become a, b, c, d.
        for (const auto &row : rows) r.names.insert(r.names.end(), row.begin(), row.end());
        setRanges.push_back(std::move(r));
      }
    }
  }
  if (!numericRanges.empty()) {
    std::string joined;
    std::vector<int32_t> ends;
    // Range names are run together without separators and told apart by their ends: COST and QTY
    // become COSTQTY with ends 4 and 7.
    for (const std::string &r : numericRanges) {
      joined += r;
      ends.push_back(static_cast<int32_t>(joined.size()));
    }
    const int32_t count = static_cast<int32_t>(numericRanges.size()), fileOut = t.opt.FILOUT;
    // All numeric ranges go in one call, which also fills the three report counts. If it fails,
    // the set ranges are not attempted.
    if (::XLXPUTNUMERICVALUES(&handle, &count, joined.data(), ends.data(), values.data(), starts.data(), &fileOut,
                              &found, &mismatches, &transferred) == 0) {
      ERRMSH(t, 30);
      finish();
      return;
    }
  }
  for (const SetRange &r : setRanges) {
    // The range name is stored before the transfer so that it is in place for whichever message
    // the status leads to.
    setTextArg(t.errorText, r.range);
    char range[kTextBytes];
    std::string block;
    for (const std::string &s : r.names) {
      std::string name = s;
      // Pads or cuts each name to the fixed width, so the k-th name starts at (k - 1) *
      // kNameLength in the block.
      name.resize(kNameLength, ' ');
      block += name;
    }
    const int32_t count = static_cast<int32_t>(r.names.size()), width = kNameLength, fileOut = t.opt.FILOUT;
    // Status starts at 1, so a range name too long for the link buffer skips the call and is
    // reported just as a status of 1 from the link is.
    int32_t cells = 0, status = 1;
    if (linkText(r.range, range))
      ::XLXPUTSETMEMBERS(&handle, range, block.data(), &count, &width, &cells, &fileOut, &status);
    switch (status) {
      case 0:
        ++found;
        transferred += count;
        // A range with a different number of cells still counts as found and its names as
        // transferred; the mismatch is only tallied.
        if (count != cells) ++mismatches;
        break;
      case 1: ERRMSH(t, 13); break;
      case 6: ERRMSH(t, 27); break;
      // Only this status abandons the export. The other failures are reported and the loop goes on
      // to the next range.
      case 4:
        ERRMSH(t, 133);
        finish();
        return;
      default: ERRMSH(t, 30); break;
    }
  }
  if (t.opt.TERSEO == 0) {
    // A status export without a range still shows one line, with an empty name, which is why an
    // end of 0 is supplied below.
    const int32_t shown = std::max(rangeCount, 1);
    std::vector<int32_t> ends(rangeEnds, rangeEnds + std::max(rangeCount, 0));
    if (ends.empty()) ends.push_back(0);
    OLEREP(t, workbook, shown, rangeNames != nullptr ? rangeNames : "", ends.data(), found, mismatches, transferred);
  }
  finish();
}

// Object and column names are NUL-separated lists, unlike the running ends of EXPORTX. Any n below
// 1, zero included, writes the solver status as a single value.
void ODBCEXP(TlvContext &t, int32_t n, const char *source, int32_t sourceLength, const char *table,
             int32_t tableLength, const char *objectNames, const char *columnNames, const int32_t *codes) {
  if (t.traceLevel > 4) {
    print(t, " ENTER ODBCEXP, NPAIRS=" + std::to_string(n));
    print(t, " KODBC=" + std::string(source) + " ICHAR(KODBC(LENODBC+1)):" +
                 std::to_string(static_cast<unsigned char>(source[std::max(sourceLength - 1, 0)])));
    print(t, " KTABLE=" + std::string(table) + " ICHAR(KTABLE(LENTAB+1)):" +
                 std::to_string(static_cast<unsigned char>(table[std::max(tableLength - 1, 0)])));
    auto first10 = [](const char *p) {
      std::string s;
      for (int i = 0; i < 10 && p != nullptr; ++i) s.push_back(p[i] == 0 ? ' ' : p[i]);
      return s;
    };
    print(t, " KATTR=" + first10(objectNames));
    print(t, " KCOL=" + first10(columnNames));
  }
  // Ends any earlier link first, so that the handle filled below belongs to this export alone.
  endDatabaseLink(t);
  // For failures of the database link: the caller leaves the explanation in t.errorText, then this
  // reports it and ends the link.
  auto serverFailed = [&] {
    ERRMSH(t, 38);
    endDatabaseLink(t);
  };
  ::ODBCINIT(&t.odbcHandle);
  if (t.odbcHandle == nullptr) {
    setTextArg(t.errorText, "Could not create database object.");
    serverFailed();
    return;
  }
  int32_t status = 0;
  // The buffer is blanked before each link call that takes it, so text from an earlier message
  // cannot mix with the new one.
  std::memset(t.errorText, ' ', kTextArg);
  ::ODBCDSRC(&t.odbcHandle, source, sourceLength, t.dbUserId, 1, t.dbPassword, 1, &status, t.errorText, kTextArg);
  if (status != 0) {
    serverFailed();
    return;
  }
  const std::vector<std::string> columns = nulList(columnNames);
  const std::vector<std::string> objects = n >= 1 ? nulList(objectNames) : std::vector<std::string>{};
  int32_t rows = 1, written = 0, setColumns = 0, numericColumns = 0;
  std::vector<std::string> numericNames, setNames;
  std::vector<double> table_values;
  std::vector<std::string> setCells;
  if (n < 1) {
    int32_t st = 0;
    STATUS(t, st);
    // The status goes to the first column named; further column names are not used.
    numericNames.push_back(columns.empty() ? std::string() : columns[0]);
    table_values.push_back(double(st));
    numericColumns = 1;
  } else {
    // Shape: every object as long as the first.
    struct Obj {
      std::string name;
      int32_t code = 0, kind = 0, index = 0, length = 0;
    };
    std::vector<Obj> objs;
    int32_t previous = 0;
    std::string previousName;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(objects.size()); ++i) {
      Obj o;
      o.name = objects[static_cast<std::size_t>(i)];
      // Without codes every object exports its plain value.
      o.code = codes != nullptr ? codes[i] : 0;
      lookup(t, o.name, o.kind, o.index);
      if (o.kind == 1) o.length = linkSetSize(t, o.index);
      else if (o.kind == 4) o.length = linkSetSize(t, attributeOwner(t, o.index));
      else if (o.kind == 5) o.length = 1;
      else if (o.kind == 2) {
        int32_t b[4] = {0, 0, 0, 0}, count = 0, capacity = 0;
        GETROWNAMEINFO(t, o.index, b[0], b[1], b[2], b[3], count, capacity);
        // Only the row count is wanted here, so the blocks are released at once; objectValues
        // supplies the numbers later.
        for (int32_t &h : b) rlsblk(t.blocks, h);
        o.length = count;
      } else {
        setTextArg(t.errorText, o.name);
        ERRMSH(t, 126);
        endDatabaseLink(t);
        return;
      }
      // Each object is compared with the one before it. Lengths 4, 4, 6 stop at the third object,
      // and the message names the second and third.
      if (previous != 0 && o.length != previous) {
        std::string both;
        for (const std::string *s : {&previousName, &o.name})
          if (both.size() + s->size() + 1 <= 60) both += *s + " ";
        setTextArg(t.errorText, both);
        ERRMSH(t, 143);
        endDatabaseLink(t);
        return;
      }
      previous = o.length;
      previousName = o.name;
      objs.push_back(o);
    }
    rows = previous;
    // One running index hands out column names in object order: with columns A, B, C, a set of two
    // columns followed by an attribute gives A and B to the set and C to the attribute. When the
    // names run out, empty ones are used.
    std::size_t column = 0;
    std::vector<std::vector<double>> numeric;
    std::vector<std::vector<std::vector<std::string>>> sets;
    for (const Obj &o : objs) {
      if (o.kind == 1) {
        const int32_t d = linkSetColumns(t, o.index);
        for (int32_t j = 0; j < d; ++j)
          setNames.push_back(column < columns.size() ? columns[column++] : std::string());
        sets.push_back(setMemberRows(t, o.index));
        setColumns += d;
        continue;
      }
      numericNames.push_back(column < columns.size() ? columns[column++] : std::string());
      std::vector<double> v;
      if (objectValues(t, padded(o.name).c_str(), o.code, v) != 0) {
        endDatabaseLink(t);
        return;
      }
      numeric.push_back(std::move(v));
      ++numericColumns;
    }
    // Turns the columns into row order, as the link calls receive them: two numeric objects over
    // three rows give x1, y1, x2, y2, x3, y3.
    for (int32_t r = 0; r < rows; ++r) {
      for (const auto &v : numeric) table_values.push_back(r < static_cast<int32_t>(v.size()) ? v[static_cast<std::size_t>(r)] : 0.0);
      for (const auto &s : sets)
        for (const std::string &name : s[static_cast<std::size_t>(r)]) setCells.push_back(name);
    }
  }
  const int32_t fileOut = t.opt.FILOUT;
  // Numeric columns go in a call of their own; it is skipped when there are none or when the table
  // has no rows.
  if (numericColumns > 0 && rows >= 1) {
    const std::string names = nulJoined(numericNames);
    const int32_t count = static_cast<int32_t>(table_values.size());
    int32_t got = 0;
    std::memset(t.errorText, ' ', kTextArg);
    ::ODBCPUTD(&t.odbcHandle, table_values.data(), &count, table, tableLength, names.data(), 1, &rows, &got, "", 1,
               "", 1, &fileOut, &status, t.errorText, kTextArg);
    if (status != 0) {
      serverFailed();
      return;
    }
    written += got;
  }
  if (setColumns > 0 && rows >= 1) {
    // Member names follow as a second call with their own column names, made only after the
    // numeric call, if any, has succeeded.
    const std::string names = nulJoined(setNames);
    std::string block;
    for (const std::string &s : setCells) {
      std::string name = s;
      name.resize(kNameLength, ' ');
      block += name;
    }
    const int32_t count = static_cast<int32_t>(setCells.size()), width = kNameLength;
    int32_t got = 0;
    ::ODBCPUTS(&t.odbcHandle, block.data(), &count, &width, table, tableLength, names.data(), 1, &rows, &got, "", 1,
               "", 1, &fileOut, &status, t.errorText, kTextArg);
    if (status != 0) {
      serverFailed();
      return;
    }
    written += got;
  }
  // The link is ended before the report, which needs nothing from it but the count already added
  // up in written.
  endDatabaseLink(t);
  if (rows >= 1 && t.opt.TERSEO == 0) {
    std::vector<std::string> all = numericNames;
    // Numeric columns are listed before set columns, so the report's order can differ from the
    // order in which the caller named them.
    all.insert(all.end(), setNames.begin(), setNames.end());
    // The minimum of 1 keeps the division below valid. The values written are spread over the
    // columns: 12 over 3 columns is reported as a column length of 4.
    const int32_t columnCount = std::max(numericColumns + setColumns, 1);
    ODBCREP(t, source, sourceLength, table, tableLength, columnCount, nulJoined(all).data(), std::max(rows, 1),
            written / columnCount);
  }
}

}  // namespace telvar
