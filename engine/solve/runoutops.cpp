// The output operations of the data sections, run after a solve: the
// compiler left one operation per statement in the output-operation
// stream; each is performed here in order with the writers of text files
// and host memory, or by running the statement's compiled code and
// writing its items. A failure that stops the run prints its message and
// " Unable to complete all output operations."; what was written stays.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "data/telvdb3.h"
#include "solve/exportx.h"
#include "solve/writetable.h"
#include "data/dbargs.h"
#include "data/telvxl3.h"
#include "shell/engine.h"
#include "generate/genlayout.h"
#include "solve/solvedrv.h"
#include "shell/telvfd10.h"
#include "analyze/xecute.h"

namespace telvar {

// A negative stream number means that the target could not be opened; the callers here then stop
// the run.
int32_t openOutputTarget(TlvContext &t, const char *fileName, const char *mode);

namespace {

// These values stand in word 1 of an operation and select its destination.
constexpr int32_t kKindClose = 0, kKindText = 1, kKindSheet = 2, kKindDatabase = 3,
                  kKindSheet2 = 4, kKindPointer = 5;
// These marks stand in word 3, where an unmarked operation has its first object number or the
// first character of a text. Being negative, they cannot be mistaken for an object number, which
// counts from 1.
constexpr int32_t kMarkStatement = -2, kMarkTable = -3;
// This code follows the name codes 0 to 12 and is accepted by textObjects alone; there the object
// number is a position in the literal text block.
constexpr int32_t kCodeTextLiteral = 13;

// Thrown when an object code is outside the range its operation accepts. RUNOUTOPS catches it and
// turns it into an InternalError.
struct InternalStop {};

// A reader over the words of one operation.
class OpReader {
 public:
  OpReader(TlvContext &t, int32_t first, int32_t last) : t_(t), pos_(first), last_(last) {}
  // Reads word k of the operation, counted from 1, without moving the cursor. With the operation
  // starting at word 41, word(3) reads word 43.
  int32_t word(int32_t k) const { return at(first() + k - 1); }
  int32_t next() { return at(pos_++); }
  // Sets the cursor for next() and text(), with k counted as in word().
  void seek(int32_t k) { pos_ = first() + k - 1; }
  // A text: one character per word up to a word 0.
  std::string text() {
    // The closing 0 is consumed, so the cursor then stands on whatever follows the text. An
    // immediate 0 or a cursor past the last word gives an empty text, which callers take as the
    // end of a list.
    std::string s;
    while (pos_ <= last_) {
      const int32_t w = next();
      if (w == 0) break;
      s.push_back(static_cast<char>(w & 0xff));
    }
    return s;
  }
  int32_t position() const { return pos_; }

 private:
  int32_t first() const { return first_; }
  int32_t at(int32_t p) const { return layout::intOf(t_, t_.model.outOpWords, p); }
  TlvContext &t_;
  int32_t pos_;
  int32_t last_;
  // Copies the starting cursor, so it must stay declared after pos_: members are initialized in
  // the order of their declaration.
  int32_t first_ = pos_;
};

std::string trimmed(std::string_view v) {
  std::size_t n = v.size();
  while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == 0)) --n;
  return std::string(v.substr(0, n));
}

// The name of object `number` in the name table its code selects.
std::string objectName(TlvContext &t, int32_t number, int32_t code) {
  // Each group of codes shares one name table. An unknown code, an absent table or a number
  // outside the table gives an empty name instead of an error.
  const ModelStore &m = t.model;
  int32_t block = 0;
  if (code >= 0 && code <= 3) block = m.scalarVarNames;
  else if (code >= 4 && code <= 7) block = m.attrNames;
  else if (code >= 8 && code <= 11) block = m.rowNames;
  else if (code == 12) block = m.setName;
  if (block == 0) return {};
  NameBlock names(t.work, t.blocks, block);
  if (number < 1 || number > names.size()) return {};
  return trimmed(names.view(number));
}

// The position counts characters from 1, and the literal runs up to a zero byte or the end of the
// block.
std::string literalText(TlvContext &t, int32_t position) {
  if (t.model.textLiteralBlock <= 0) return {};
  const CharBlock text(t.work, t.blocks, t.model.textLiteralBlock);
  std::string s;
  for (int32_t p = position; p >= 1 && p <= text.size() && text.data()[p - 1] != 0; ++p)
    s.push_back(text.data()[p - 1]);
  return s;
}

// The pointer number of a pointer text; false when it is no whole number.
bool pointerNumber(TlvContext &t, const std::string &text, int32_t &pointer) {
  // The number is parsed out of the shared input line, so whatever that line held before is
  // overwritten.
  std::memset(t.inputLine, ' ', kTextArg);
  std::memcpy(t.inputLine, text.data(), std::min<std::size_t>(text.size(), kTextArg));
  int32_t pos = 0, status = 0;
  double value = 0.0;
  TXT2NM(t, t.inputLine, pos, kTextArg, status, value);
  if (status != 0) return false;
  // Larger values would come close to or exceed the 32-bit range in the cast below, so they are
  // replaced by 0, which then passes as a whole number.
  if (value > 2147483640.0) value = 0.0;
  pointer = static_cast<int32_t>(std::trunc(value));
  // Text such as 12.5 truncates to 12, differs from the parsed value and is refused.
  return double(pointer) == value;
}

// The messages of a statement run's status.
int32_t statementMessage(int32_t status) {
  // A result of -1 tells the caller to print nothing of its own. Status 9, which statement() sets
  // when there is no compiled code, ends there; status 7 maps to message 0, which is printed.
  switch (status) {
    case 1: case 5: return 211;
    case 2: return 70;
    case 3: return 216;
    case 4: return 217;
    case 6: return 221;
    case 7: return 0;
    case 8: return 85;
    case 10: return 212;
    case 11: return 219;
    case 12: return 222;
    case 13: return 140;
    case 14: return 184;
    case 15: return 220;
    case 16: return 236;
    default: return -1;
  }
}

// "-" and the magnitude with 8 significant digits ("%.8g").
std::string numberItem(double v) {
  // The sign is written separately and the digits are taken from the magnitude, so a negative zero
  // prints as 0. For example, -1234567.891 becomes -1234567.9.
  std::string s = v < 0 ? "-" : "";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::general, 8);
  return s + std::string(buf, r.ptr);
}

// Performs the stream for one context. run() cuts it into operations, operation() picks the
// handler by mark and then by kind, and a handler returns false to end the run. Statement handlers
// pass their items through t_.writeRecord, which run() empties before the first operation and
// after the last.
class Runner {
 public:
  explicit Runner(TlvContext &t) : t_(t) {}

  void run() {
    WriteRecord &w = t_.writeRecord;
    // Block numbers left in the record from earlier work must not be taken for items of this run.
    w = WriteRecord{};
    t_.execLine = 0;
    // Messages of the output operations show no model line.
    t_.errorPosValid = 0;
    // Any spreadsheet link left open ends here.
    ::XLXEXIT(&t_.xlxHandle);
    const int32_t count = t_.model.outOpEndCount;
    if (count >= 1) {
      QVBREMV();
      QVBPOST(t_, " Running output operations ...", count);
      if (t_.opt.TERSEO == 0) BLANKL(t_, t_.currentOutput, 1);
      INITFI(t_);
      for (int32_t k = 1; k <= count; ++k) {
        int32_t shown = k;
        QVBUPDT(&shown);
        // The table holds the last word of each operation. With ends 12 and 30, operation 1 covers
        // words 1 to 12 and operation 2 covers words 13 to 30.
        const int32_t first = k == 1 ? 1 : layout::intOf(t_, t_.model.outOpEnds, k - 1) + 1;
        const int32_t last = layout::intOf(t_, t_.model.outOpEnds, k);
        // A failed operation ends the loop but not the function, so the cleanup below still closes
        // files and links and releases the blocks.
        if (!operation(k, first, last)) {
          ERRMSH(t_, 134);
          break;
        }
      }
    }
    // The blocks are released through the numbers kept in the record, so this must come before the
    // record is reset.
    for (int32_t *h : {&w.textBlock, &w.numberBlock, &w.itemKindBlock, &w.itemIndexBlock})
      rlsblk(t_.blocks, *h);
    w = WriteRecord{};
    QVBREMV();
    SHUTFI(t_);
    t_.errorPosValid = 1;
    ::XLXEXIT(&t_.xlxHandle);
    // databaseStatement leaves its link open when it returns; it is ended here, once, after the
    // last operation.
    endDatabaseLink(t_);
  }

 private:
  // One operation; false when the run stops (message printed).
  bool operation(int32_t k, int32_t first, int32_t last) {
    OpReader r(t_, first, last);
    const int32_t kind = r.word(1);
    const int32_t mark = r.word(3);
    // The marks are tested before the kind, because a marked statement also carries a kind in word
    // 1 but has a different word layout.
    if (mark == kMarkStatement) return statement(k, r);
    if (mark == kMarkTable) return tableOutput(r);
    switch (kind) {
      case kKindClose: SHUTFI(t_); return true;
      case kKindText: return textObjects(r);
      case kKindSheet:
      case kKindSheet2: return sheetObjects(r, kind);
      case kKindDatabase: return databaseObjects(r);
      case kKindPointer: return pointerObjects(r);
      default: return true;
    }
  }

  // Objects to spreadsheet ranges: EXPORTX reports its own failures.
  bool sheetObjects(OpReader &r, int32_t kind) {
    // The object numbers occupy words 3 to n + 2, their codes the next n words, and the texts
    // follow from word 2n + 3. With n = 2 the numbers are words 3 and 4, the codes 5 and 6, and
    // the workbook starts at word 7.
    const int32_t n = r.word(2);
    std::string names, ranges;
    std::vector<int32_t> nameEnds, rangeEnds, codes;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t number = r.word(2 + i);
      const int32_t code = r.word(2 + n + i);
      // Names are joined without separators and told apart by their end offsets: COST and X become
      // COSTX with ends 4 and 5. A code outside 0 to 12 is looked up as 0, while the code itself
      // is passed on unchanged.
      names += objectName(t_, number, code < 0 || code > 12 ? 0 : code);
      nameEnds.push_back(static_cast<int32_t>(names.size()));
      codes.push_back(code);
    }
    // A count of -1 means that no objects are listed. The formula would then give word 1, so the
    // maximum moves the cursor to word 3, where the workbook text starts.
    r.seek(std::max(2 * n + 3, 3));
    const std::string workbook = r.text();
    // This kind has one more text after the workbook. It is read to move the cursor past it, and
    // its content is not used.
    if (kind == kKindSheet2) r.text();
    for (;;) {
      const std::string range = r.text();
      if (range.empty()) break;
      ranges += range;
      rangeEnds.push_back(static_cast<int32_t>(ranges.size()));
      // Without listed objects a single range is taken, and no empty closing text is expected.
      if (n == -1) break;
    }
    // A placeholder element keeps data() pointing at a real integer when a list is empty. The
    // range count is taken before its own placeholder is added, so it stays 0.
    if (nameEnds.empty()) nameEnds.push_back(0);
    if (codes.empty()) codes.push_back(0);
    const int32_t rangeCount = static_cast<int32_t>(rangeEnds.size());
    if (rangeEnds.empty()) rangeEnds.push_back(0);
    char book[201] = {};
    std::memcpy(book, workbook.data(), std::min<std::size_t>(workbook.size(), 200));
    EXPORTX(t_, book, n, names.c_str(), rangeCount, ranges.c_str(), nameEnds.data(), rangeEnds.data(), codes.data());
    return true;
  }

  // Objects to database columns: ODBCEXP reports its own failures.
  bool databaseObjects(OpReader &r) {
    const int32_t n = r.word(2);
    std::string names;
    std::vector<int32_t> codes;
    if (n != -1) {
      for (int32_t i = 1; i <= n; ++i) {
        const int32_t code = r.word(2 + n + i);
        // Each name ends in a zero byte and one more zero closes the list, so A and B are passed
        // as A, 0, B, 0, 0. The columns below are packed the same way.
        names += objectName(t_, r.word(2 + i), code < 0 || code > 12 ? 0 : code) + '\0';
        codes.push_back(code);
      }
    }
    names += '\0';
    r.seek(n == -1 ? 3 : 2 * n + 3);
    const std::string source = r.text();
    const std::string table = r.text();
    std::string columns;
    for (;;) {
      const std::string c = r.text();
      if (c.empty()) break;
      columns += c + '\0';
    }
    columns += '\0';
    std::memset(t_.inputLine, ' ', kTextArg);
    // Both lengths include the closing zero byte. Without listed objects the code list is passed
    // as null.
    ODBCEXP(t_, n, source.c_str(), static_cast<int32_t>(source.size()) + 1, table.c_str(),
            static_cast<int32_t>(table.size()) + 1, names.data(), columns.data(), n == -1 ? nullptr : codes.data());
    return true;
  }

  // The items of the statement just run, with their kinds and addresses.
  struct Items {
    std::vector<int32_t> kinds;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    // These point into numbers and texts of the same object. Moving an Items keeps them valid
    // because the vectors keep their storage; a copy would still point into the source.
    std::vector<const void *> at;
  };
  Items statementItems() {
    const WriteRecord &w = t_.writeRecord;
    Items items;
    // The room for all items is reserved first, since a vector that grew during the loop would
    // move its elements and leave the stored addresses dangling. This holds for texts too, as a
    // short string may keep its characters inside the string object.
    items.numbers.reserve(static_cast<std::size_t>(w.itemCount));
    items.texts.reserve(static_cast<std::size_t>(w.itemCount));
    for (int32_t j = 1; j <= w.itemCount; ++j) {
      const int32_t kind = layout::intOf(t_, w.itemKindBlock, j);
      const int32_t index = layout::intOf(t_, w.itemIndexBlock, j);
      items.kinds.push_back(kind);
      // For kind 1 the index is the first character of a text in the text block; for other kinds
      // it is an entry of the number block.
      if (kind == 1) {
        const CharBlock text(t_.work, t_.blocks, w.textBlock);
        std::string s;
        for (int32_t p = index; p >= 1 && p <= text.size() && text.data()[p - 1] != 0; ++p) s.push_back(text.data()[p - 1]);
        items.texts.push_back(s);
        items.at.push_back(items.texts.back().c_str());
      } else {
        items.numbers.push_back(layout::realOf(t_, w.numberBlock, index));
        items.at.push_back(&items.numbers.back());
      }
    }
    return items;
  }

  // An output statement to spreadsheet ranges: range r of several takes
  // value r of every record; a range of one cell grows to the records.
  bool sheetStatement(OpReader &r, const std::string &workbook) {
    const WriteRecord &w = t_.writeRecord;
    const Items items = statementItems();
    char text[256];
    // Fills the shared buffer text with the string padded by blanks. A string of 256 bytes or more
    // is refused and leaves the buffer blank. Each call replaces the previous content, so the
    // workbook must be opened before a range name is loaded.
    auto padded = [&](const std::string &s) {
      std::memset(text, ' ', sizeof text);
      if (s.size() >= sizeof text) return false;
      std::memcpy(text, s.data(), s.size());
      return true;
    };
    ::XLXEXIT(&t_.xlxHandle);
    if (::XLXINIT(&t_.xlxHandle) == 0) {
      ERRMSH(t_, 30);
      return false;
    }
    if (!padded(workbook) || ::XLXOPENFILE(&t_.xlxHandle, text) == 0) {
      setTextArg(t_.messageText, workbook);
      ERRMSH(t_, 48);
      return false;
    }
    // The cursor stands just behind the workbook text here. The count reads ahead without moving
    // it, so the loop below can still read the names.
    const int32_t rangeCount = std::max(NRANGELISTCOUNT(t_, r.position()), 1);
    // With 12 items and 3 ranges each range gets 4 values, and range 2 takes items 2, 5, 8 and 11.
    const int32_t per = w.itemCount / rangeCount;
    const int32_t columns = rangeCount == 1 ? std::max(w.lastWriteCount, 1) : 1;
    for (int32_t k = 1; k <= rangeCount; ++k) {
      const std::string name = r.text();
      setTextArg(t_.errorText, name);
      // A name too long for the buffer leaves the count at 0 and so ends in the same message as a
      // range without cells.
      int32_t cells = 0;
      if (padded(name)) XLXGETCELLCOUNT(&t_.xlxHandle, text, &cells);
      if (cells == 0) {
        ERRMSH(t_, 53);
        return false;
      }
      // A single cell is taken as the corner of the output. With 12 items and 3 per record, one
      // range becomes 4 rows by 3 columns; with several ranges each one is a single column.
      if (cells == 1) {
        char sheet[256];
        int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
        const int32_t found = ::XLXGETRANGEINFO(&t_.xlxHandle, text, sheet, &p1, &p2, &p3, &p4);
        if (found == 1 || found == 2) {
          ERRMSH(t_, found == 1 ? 53 : 30);
          return false;
        }
        int32_t rows = w.itemCount / std::max(w.lastWriteCount, 1), cols = columns;
        if (::XLXBUILDRANGE(&t_.xlxHandle, sheet, &p1, &p2, &rows, &cols, text) == 0) {
          ERRMSH(t_, 223);
          return false;
        }
      }
      std::vector<int32_t> kinds;
      std::vector<const void *> at;
      // The limit drops the items of an incomplete last round. With 13 items and 3 ranges, range 1
      // stops after items 1, 4, 7 and 10, so all ranges get equally many.
      for (int32_t j = k; j <= w.itemCount && static_cast<int32_t>(kinds.size()) < per; j += rangeCount) {
        kinds.push_back(items.kinds[static_cast<std::size_t>(j - 1)]);
        at.push_back(items.at[static_cast<std::size_t>(j - 1)]);
      }
      const int32_t count = static_cast<int32_t>(kinds.size()), fileOut = t_.opt.FILOUT;
      int32_t inRange = 0, written = 0;
      if (::XLXMIXEDRANGEWRITE(&t_.xlxHandle, text, &count, kinds.data(), at.data(), &fileOut, &inRange,
                               &written) == 0) {
        ERRMSH(t_, 30);
        return false;
      }
      // A range that holds fewer cells than values fails the statement; the message gets both
      // counts.
      if (inRange < per) {
        t_.errNum1 = inRange;
        t_.errNum2 = per;
        ERRMSH(t_, 224);
        return false;
      }
      if (t_.opt.TERSEO == 0)
        OLEREP2(t_, workbook.c_str(), name.c_str(), static_cast<int32_t>(name.size()), std::min(cells, inRange),
                written, fileOut != 0 ? std::max(0, inRange - written) : 0);
    }
    // A failure on closing also fails the statement, even though the range writes themselves
    // succeeded.
    if (::XLXEXIT(&t_.xlxHandle) == 0) {
      ERRMSH(t_, 30);
      return false;
    }
    return true;
  }

  // An output statement to database columns.
  bool databaseStatement(OpReader &r, const std::string &source) {
    const WriteRecord &w = t_.writeRecord;
    const Items items = statementItems();
    // Word 2 holds the number of columns here. The cursor is already behind the source text, so
    // the table name and the columns can be read in sequence.
    const int32_t columnCount = r.word(2);
    const std::string table = r.text();
    std::string columns;
    for (int32_t k = 0; k < columnCount; ++k) columns += r.text() + '\0';
    columns += '\0';
    int32_t result = 0;
    INITDBS(t_.work, t_, source.c_str(), static_cast<int32_t>(source.size()), result);
    if (result == 1) {
      ERRMSH(t_, 0);
      return false;
    }
    if (result == 2) {
      ERRMSH(t_, 38);
      return false;
    }
    // The interface takes these settings by address, so they need local variables.
    const int32_t count = w.itemCount, fileOut = t_.opt.FILOUT;
    int32_t tableRows = 0, written = 0;
    std::memset(t_.errorText, ' ', kTextArg);
    if (::ODBCPUT(&t_.odbcHandle, table.c_str(), &columnCount, columns.data(), &count, items.kinds.data(),
                  items.at.data(), &fileOut, &tableRows, &written, t_.errorText) == 0) {
      ERRMSH(t_, 38);
      return false;
    }
    // The written count is in values and is turned into rows for the report: 12 values in 3
    // columns are 4 rows.
    if (t_.opt.TERSEO == 0)
      ODBCREP(t_, source.c_str(), static_cast<int32_t>(source.size()), table.c_str(),
              static_cast<int32_t>(table.size()), columnCount, columns.data(), written / std::max(columnCount, 1),
              tableRows);
    return true;
  }

  // @TABLE: the set, the object shown, the form with its positions and
  // count, then the file. A refused table is reported and the run goes on.
  bool tableOutput(OpReader &r) {
    const int32_t s = r.word(4);
    const int32_t object = r.word(5);
    const int32_t form = r.word(6);
    // The number of components is the distance between two neighbouring starts, so starts 5 and 8
    // give 3. It is never taken below 1.
    const int32_t d = std::max(layout::intOf(t_, t_.model.setCompStart, s + 1) -
                                   layout::intOf(t_, t_.model.setCompStart, s), 1);
    r.seek(7);
    std::vector<int32_t> order(static_cast<std::size_t>(d));
    int32_t across = 1;
    // Forms 3 and 4 store one position per component; the others use the natural order 1 to d.
    // Forms 2 and 4 store the count afterwards. The reads must keep this order, because the file
    // name starts wherever they leave the cursor.
    if (form == 3 || form == 4) {
      for (int32_t &p : order) p = r.next();
    } else {
      for (int32_t j = 0; j < d; ++j) order[static_cast<std::size_t>(j)] = j + 1;
    }
    if (form == 2 || form == 4) across = r.next();
    const std::string file = r.text();
    // The mode is the single word behind the file name's closing 0. Either case of the letter a
    // appends, and anything else starts the file anew.
    const char mode = static_cast<char>(r.next() & 0xff);
    char fileName[256] = {};
    std::memcpy(fileName, file.data(), std::min<std::size_t>(file.size(), 255));
    const int32_t stream = openOutputTarget(t_, fileName, (mode == 'a' || mode == 'A') ? "at" : "wt");
    if (stream < 0) return false;
    int32_t result = 0;
    WRITETABLE(t_.work, t_, s, object, order.data(), across, stream, result);
    if (result == 1) ERRMSH(t_, 238);
    if (result == 2) ERRMSH(t_, 239);
    return true;
  }

  bool textObjects(OpReader &r) {
    const int32_t n = r.word(2);
    std::string names;
    std::vector<int32_t> ends, codes;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t number = r.word(2 + i);
      const int32_t code = r.word(2 + n + i);
      // Checked before any block is created, so the exception leaves nothing to release here.
      if (code < 0 || code > kCodeTextLiteral) throw InternalStop{};
      names += code == kCodeTextLiteral ? literalText(t_, number) : objectName(t_, number, code);
      ends.push_back(static_cast<int32_t>(names.size()));
      codes.push_back(code);
    }
    r.seek(2 * n + 3);
    const std::string file = r.text();
    const char mode = static_cast<char>(r.next() & 0xff);
    int32_t blocks[3] = {0, 0, 0};
    // Creation stops at the first block that fails, and the release loop below then runs for the
    // failed case as well as for a finished export.
    bool ok = makeChars(blocks[0], names) && makeInts(blocks[1], ends) && makeInts(blocks[2], codes);
    int32_t result = 0;
    if (!ok) {
      ERRMSH(t_, 0);
    } else {
      char fileName[201] = {};
      std::memcpy(fileName, file.data(), std::min<std::size_t>(file.size(), 200));
      result = EXPORTF(t_, fileName, n, blocks[0], blocks[1], blocks[2], mode);
    }
    for (int32_t &b : blocks) rlsblk(t_.blocks, b);
    if (!ok) return false;
    if (result > 0) {
      t_.errNum1 = result;
      ERRMSH(t_, 136);
      return false;
    }
    return true;
  }

  // With n of -1 or -2 no objects are listed and the pointer text starts at word 3. Otherwise the
  // values of all listed objects are first gathered in one work block and then written together. A
  // pointer text that is no whole number is reported and the run goes on, while a failed gathering
  // or transfer stops it.
  bool pointerObjects(OpReader &r) {
    const int32_t n = r.word(2);
    if (n == -1 || n == -2) {
      r.seek(3);
      const std::string text = r.text();
      int32_t pointer = 0;
      if (!pointerNumber(t_, text, pointer)) {
        ERRMSH(t_, 144);
        return true;
      }
      char blank[kNameLength + 1];
      std::memset(blank, ' ', kNameLength);
      blank[kNameLength] = 0;
      const int32_t result = PTRPUT(t_, pointer, blank, n);
      if (result > 0) {
        t_.errNum1 = result;
        ERRMSH(t_, 145);
        return false;
      }
      return true;
    }
    int32_t block = 0, capacity = 100, status = 0;
    setblk(kTypeReal, capacity, t_.work, t_.blocks, block, status);
    if (status != 0) {
      ERRMSH(t_, 0);
      return false;
    }
    // Carried from object to object by PTRPUT2; after the loop it is the number of values to
    // write.
    int32_t lastPosition = 0;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t number = r.word(2 + i);
      const int32_t code = r.word(2 + n + i);
      // Codes 12 and 13 are accepted by textObjects but not here. The block is released before the
      // throw because its number is known to this function alone.
      if (code < 0 || code > 11) {
        rlsblk(t_.blocks, block);
        throw InternalStop{};
      }
      char name[kNameLength + 1];
      std::memset(name, ' ', kNameLength);
      name[kNameLength] = 0;
      const std::string s = objectName(t_, number, code);
      std::memcpy(name, s.data(), std::min<std::size_t>(s.size(), kNameLength));
      const int32_t result = PTRPUT2(t_, block, capacity, name, code, i, n, lastPosition);
      if (result > 0) {
        rlsblk(t_.blocks, block);
        t_.errNum1 = result;
        ERRMSH(t_, 145);
        return false;
      }
    }
    r.seek(2 * n + 3);
    int32_t pointer = 0;
    if (!pointerNumber(t_, r.text(), pointer)) {
      rlsblk(t_.blocks, block);
      ERRMSH(t_, 144);
      return true;
    }
    // The values are copied out so that the work block can be released before they are written.
    // The vector has at least one element even when nothing was gathered.
    std::vector<double> values(static_cast<std::size_t>(std::max(lastPosition, 1)), 0.0);
    for (int32_t p = 1; p <= lastPosition; ++p) values[static_cast<std::size_t>(p - 1)] = layout::realOf(t_, block, p);
    rlsblk(t_.blocks, block);
    PUTPOINTERVALUES(t_, pointer, values);
    return true;
  }

  // Runs the compiled code of statement s and then sends the items found in t_.writeRecord to the
  // target named from word 5 on.
  bool statement(int32_t k, OpReader &r) {
    const int32_t kind = r.word(1);
    const int32_t s = r.word(4);
    // The code of a statement ends just before the start of the next one: starts 1 and 25 give
    // words 1 to 24.
    const int32_t start = layout::intOf(t_, t_.model.writeCodeStarts, s);
    const int32_t end = layout::intOf(t_, t_.model.writeCodeStarts, s + 1) - 1;
    int32_t status = 0;
    double aux = 0.0, result = 0.0;
    if (t_.model.writeCodeBlock > 0) {
      XECUTE(t_.work, t_, t_.model.writeCodeBlock, start, end, nullptr, 0, nullptr, status, aux, result);
    } else {
      status = 9;
    }
    if (status != 0) {
      // Message 236, which belongs to this status, gets the number of the operation.
      if (status == 16) t_.errNum1 = k;
      const int32_t m = statementMessage(status);
      if (m >= 0) ERRMSH(t_, m);
      return false;
    }
    r.seek(5);
    const std::string target = r.text();
    // A text target is opened even when the statement produced no items. The spreadsheet and
    // database branches below are skipped in that case, and the operation counts as done.
    if (kind == kKindText) {
      const char mode = static_cast<char>(r.next() & 0xff);
      char fileName[256] = {};
      std::memcpy(fileName, target.data(), std::min<std::size_t>(target.size(), 255));
      const int32_t stream = openOutputTarget(t_, fileName, (mode == 'a' || mode == 'A') ? "a+" : "w+");
      if (stream < 0) return false;
      writeItems(stream);
      return true;
    }
    if (kind == kKindSheet && t_.writeRecord.itemCount > 0) return sheetStatement(r, target);
    if (kind == kKindDatabase && t_.writeRecord.itemCount > 0) return databaseStatement(r, target);
    return true;
  }

  // The statement's items as lines: no separators; a line feed in a text
  // ends a line; a line without one is kept until the last item and then
  // printed in runs of 198 bytes.
  void writeItems(int32_t stream) {
    const WriteRecord &w = t_.writeRecord;
    std::string block;
    for (int32_t j = 1; j <= w.itemCount; ++j) {
      const int32_t kind = layout::intOf(t_, w.itemKindBlock, j);
      const int32_t index = layout::intOf(t_, w.itemIndexBlock, j);
      if (kind == 1) {
        const CharBlock text(t_.work, t_.blocks, w.textBlock);
        for (int32_t p = index; p >= 1 && p <= text.size() && text.data()[p - 1] != 0; ++p)
          block.push_back(text.data()[p - 1]);
      } else {
        block += numberItem(layout::realOf(t_, w.numberBlock, index));
      }
      const bool lastItem = j == w.itemCount;
      // Items collect until the text exceeds 1024 characters or the last item is reached, so a
      // line may be built from many items.
      if (block.size() <= 1024 && !lastItem) continue;
      std::size_t s = 0;
      while (s < block.size()) {
        // A line feed counts when it lies within the next 200 characters. For a last text of ab,
        // line feed, cd, the first run is ab with its line feed and the second is cd without a
        // line end.
        const std::size_t lim = std::min(block.size(), s + 200);
        const std::size_t b = block.find('\n', s);
        if (b != std::string::npos && b < lim) {
          writeRun(stream, block.substr(s, b - s + 1));
          s = b + 1;
          continue;
        }
        if (lastItem) {
          for (; s < block.size(); s += 198) writeRun(stream, block.substr(s, std::min<std::size_t>(198, block.size() - s)));
        }
        break;
      }
      // What was written is removed; an unfinished line stays at the front, and the next item is
      // appended to it.
      block.erase(0, std::min(s, block.size()));
    }
  }

  // Prints one run at a line length of 200, whatever LINLEN the user has set, and then puts that
  // setting back. The line feed is cut from the text and passed as a flag instead, so a run
  // without one leaves the line open for the next.
  void writeRun(int32_t stream, const std::string &text) {
    const int32_t saved = t_.opt.LINLEN;
    t_.opt.LINLEN = 200;
    std::string line = text;
    bool lineEnd = false;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lineEnd = true;
    }
    LPRINTLF(t_, stream, line.data(), static_cast<int32_t>(line.size()), lineEnd);
    t_.opt.LINLEN = saved;
    PRINTB();
  }

  bool makeChars(int32_t &block, const std::string &text) {
    // The room includes one character beyond the text, and the block never has fewer than 8.
    int32_t count = std::max<int32_t>(8, static_cast<int32_t>(text.size()) + 1), status = 0;
    setblk(kTypeChar, count, t_.work, t_.blocks, block, status);
    if (status != 0) return false;
    std::memcpy(CharBlock(t_.work, t_.blocks, block).data(), text.data(), text.size());
    return true;
  }
  bool makeInts(int32_t &block, const std::vector<int32_t> &values) {
    // An empty list still gets a block of one entry. Entries of the block count from 1, those of
    // the vector from 0.
    int32_t count = std::max<int32_t>(1, static_cast<int32_t>(values.size())), status = 0;
    setblk(kTypeInt, count, t_.work, t_.blocks, block, status);
    if (status != 0) return false;
    IntBlock b(t_.work, t_.blocks, block);
    for (std::size_t i = 0; i < values.size(); ++i) b.put(static_cast<int32_t>(i) + 1, values[i]);
    return true;
  }

  TlvContext &t_;
};

}  // namespace

// Counts the texts from the given word up to an empty one, so the list must be closed by an extra
// 0. The inner loop stops on a text's closing 0 and the outer step moves past it: A, 0, B, 0, 0
// gives 2.
int32_t NRANGELISTCOUNT(TlvContext &t, int32_t position) {
  int32_t count = 0;
  for (int32_t p = position;; ++p) {
    if (layout::intOf(t, t.model.outOpWords, p) == 0) return count;
    while (layout::intOf(t, t.model.outOpWords, p) != 0) ++p;
    ++count;
  }
}

// Returns the position of the first line feed between from and to, both included and counted from
// 1. Without one the result is to + 1: a search from 5 to 9 gives 10.
int32_t FINDNEXTBREAK(TlvContext &t, int32_t block, int32_t from, int32_t to) {
  const CharBlock text(t.work, t.blocks, block);
  for (int32_t p = from; p <= to && p <= text.size(); ++p)
    if (text.data()[p - 1] == '\n') return p;
  return to + 1;
}

void RUNOUTOPS(TlvContext &t) {
  Runner runner(t);
  try {
    runner.run();
  } catch (const InternalStop &) {
    // An object code the compiler never writes for its kind.
    SHUTFI(t);
    // The exception skipped the end of run(), where model lines in messages are switched on again,
    // so that is done here before the error is passed on.
    t.errorPosValid = 1;
    throw InternalError("BAD NAME TYPE");
  }
}

}  // namespace telvar
