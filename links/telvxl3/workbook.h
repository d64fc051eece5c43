// An open .xlsx workbook: its sheets, defined names and shared strings,
// cell reads and writes on the sheets' element trees, and the save that
// carries every part not written over unchanged.
#ifndef TELVXL3_WORKBOOK_H
#define TELVXL3_WORKBOOK_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xmltree.h"

namespace xlx {

// A rectangle of cells on one sheet (1-based rows and columns).
struct Area {
  int sheet = 0;  // index into Workbook::sheets
  int row = 0, col = 0, rows = 0, cols = 0;
  long long cells() const { return static_cast<long long>(rows) * cols; }
};

enum class Lookup { kFound, kNotFound, kDiscontiguous };

// What one cell holds.
struct CellValue {
  enum Kind { kEmpty, kNumber, kText, kOther } kind = kEmpty;
  double number = 0.0;
  std::string text;
};

// "A1" column letters <-> numbers; "$A$1"-style references.
std::string columnLetters(int col);
std::string cellName(int row, int col);
// A reference "A1", "$A$1:$B$3" (no sheet part) into rows and columns.
bool parseArea(const std::string &ref, Area &area);
// "Sheet!$A$1:$B$3", the sheet name quoted when it needs it.
std::string reference(const std::string &sheet, const Area &area);

class Workbook {
 public:
  // Opens an existing workbook; false (and *error) when it cannot.
  bool open(const std::string &path, std::string *error);
  const std::string &path() const { return path_; }

  // A defined name (case ignored) or a reference Sheet!A1:B3, 'My Sheet'!$A$1
  // or A1:B3 (first sheet).
  Lookup find(const std::string &range, Area &area) const;
  const std::string &sheetName(int sheet) const { return sheets_[static_cast<std::size_t>(sheet)].name; }
  int sheetCount() const { return static_cast<int>(sheets_.size()); }

  // Cell reads; false when the sheet part cannot be read.
  bool read(int sheet, int row, int col, CellValue &value);
  // Cell writes (styles kept; a formula written over is replaced).
  bool writeNumber(int sheet, int row, int col, double x);
  bool writeText(int sheet, int row, int col, const std::string &text);
  bool clear(int sheet, int row, int col);
  // Empties the cells of the area from position `from` on (row by row, from
  // 0) that the sheet holds: one it does not hold is empty already, so a
  // range of a whole sheet costs what the sheet holds, not what it could.
  bool clearFrom(const Area &area, long long from);

  bool dirty() const { return dirty_; }
  // Writes a changed workbook: a new file in the same folder, renamed over
  // the original; on failure the original stays and no stray file is left.
  bool save(std::string *error);

 private:
  struct Sheet {
    std::string name, part;
    std::unique_ptr<XmlNode> tree;  // loaded on first use
    bool changed = false;
  };
  struct Name {
    std::string name, text;
    int localSheet = -1;
  };
  bool readPart(const std::string &part, std::string &bytes) const;
  enum class SheetLoad { kLoaded, kNoData, kUnreadable };
  // Parses a sheet's part once and keeps its tree; kUnreadable when the part
  // is named but cannot be read or does not parse.
  SheetLoad loadSheet(int sheet);
  XmlNode *sheetData(int sheet);
  XmlNode *cell(int sheet, int row, int col, bool create);
  // Empties one cell element of a sheet (its style stays).
  void clearCell(int sheet, XmlNode *c);

  std::string path_;
  std::vector<Sheet> sheets_;
  std::vector<Name> names_;
  std::vector<std::string> shared_;
  XmlNode workbookTree_;
  std::string workbookPart_;
  bool formulaReplaced_ = false;
  bool dirty_ = false;
};

}  // namespace xlx

#endif
