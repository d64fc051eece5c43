// The open workbook; see workbook.h.
#include "workbook.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "shell/filerepl.h"

namespace xlx {
namespace {

// Lets find() compare defined names and sheet names without regard to case. The cast to unsigned
// char is required: toupper is undefined for negative values, which plain char can give for
// non-ASCII bytes. Bytes are folded one at a time.
std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The folder part of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string &part) {
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolve(const std::string &folder, const std::string &target) {
  // A leading slash means the target is counted from the package root, so the folder is ignored.
  // Otherwise the joined path is rebuilt fragment by fragment: folder "xl/" with "../docs/a.xml"
  // gives "docs/a.xml". A ".." with nothing left to remove is dropped.
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> parts;
  std::string path = folder + target, fragment;
  // Runs one step past the end so that the last fragment, which has no slash after it, is pushed
  // as well.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (fragment == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!fragment.empty() && fragment != ".") {
        parts.push_back(fragment);
      }
      fragment.clear();
    } else {
      fragment.push_back(path[i]);
    }
  }
  std::string out;
  for (const auto &p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "sheet!ref" (sheet possibly quoted); no sheet part leaves it empty.
bool splitSheet(const std::string &text, std::string &sheet, std::string &ref, bool &hasSheet) {
  hasSheet = false;
  // In the quoted form a doubled apostrophe stands for one, so 'Bob''s'!A1 gives the sheet Bob's
  // and the ref A1. The closing quote must be followed directly by an exclamation mark, or the
  // text is refused.
  if (!text.empty() && text[0] == '\'') {
    std::size_t i = 1;
    sheet.clear();
    for (; i < text.size(); ++i) {
      if (text[i] == '\'') {
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          sheet.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      sheet.push_back(text[i]);
    }
    if (i + 1 >= text.size() || text[i + 1] != '!') return false;
    ref = text.substr(i + 2);
    hasSheet = true;
    return true;
  }
  const auto bang = text.find('!');
  if (bang == std::string::npos) {
    ref = text;
    return true;
  }
  sheet = text.substr(0, bang);
  ref = text.substr(bang + 1);
  hasSheet = true;
  return true;
}

// Accepts a single cell with optional dollar signs, so "$B$7" gives row 7, column 2. The whole
// string has to be used up. On failure row and col may already have been changed, so callers look
// at them only after true.
bool parseCell(const std::string &s, int &row, int &col) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  col = 0;
  const std::size_t letters = i;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) {
    // Letters are base 26 digits running from 1 to 26, with no zero: "AB" is 1 * 26 + 2 = 28. The
    // limit, which is column XFD, is tested inside the loop so that a long run of letters cannot
    // overflow col.
    col = col * 26 + (std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
    if (col > 16384) return false;
    ++i;
  }
  if (i == letters) return false;
  if (i < s.size() && s[i] == '$') ++i;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), row);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && row >= 1 && row <= 1048576;
}

bool needsQuotes(const std::string &sheet) {
  return std::any_of(sheet.begin(), sheet.end(),
                     [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.'; });
}

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale. It writes no terminator, so the string is built from the returned end
// pointer.
std::string shortest(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The new element takes over the namespace prefix of an existing one, so that it lands in the same
// namespace: "x:row" with "c" gives "x:c", and "row" with "c" gives plain "c".
std::unique_ptr<XmlNode> element(const std::string &prefixOf, const std::string &local) {
  auto n = std::make_unique<XmlNode>();
  const auto colon = prefixOf.find(':');
  n->name = (colon == std::string::npos ? std::string() : prefixOf.substr(0, colon + 1)) + local;
  return n;
}

std::unique_ptr<XmlNode> textNode(const std::string &text) {
  auto n = std::make_unique<XmlNode>();
  n->kind = XmlNode::kText;
  // A text node carries its characters in the name field.
  n->name = text;
  return n;
}

// Deflate makes at most about 1032 bytes of one; stored data is its own
// size. A part whose directory entry claims more than its compressed size
// can hold is refused before anything of it is read.
constexpr zip_uint64_t kDeflateRatio = 1032;
// Parts are read in pieces of this size, as their data comes.
constexpr std::size_t kChunk = std::size_t{1} << 16;

bool claimHolds(const zip_stat_t &st) {
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
  if ((st.valid & needed) != needed) return false;
  if (st.comp_method == ZIP_CM_STORE) return st.size == st.comp_size;
  // The division avoids the overflow that multiplying the compressed size could cause, and rounds
  // in the entry's favour: with 10 compressed bytes a claim of 11351 passes (11351 / 1032 = 11351
  // - 10 * 1032 short of 11) and 11352 is refused.
  if (st.comp_method == ZIP_CM_DEFLATE) return st.size / kDeflateRatio <= st.comp_size;
  return false;
}

// Reads a part in pieces as it comes, into *bytes when given: never more
// than its data holds, whatever its entry claims. False when the claim
// cannot hold, the data fails, or it ends before (or runs past) the size
// claimed.
bool readEntry(zip_t *z, zip_uint64_t index, std::string *bytes) {
  zip_stat_t st;
  if (zip_stat_index(z, index, 0, &st) != 0 || !claimHolds(st)) return false;
  zip_file_t *f = zip_fopen_index(z, index, 0);
  if (f == nullptr) return false;
  if (bytes != nullptr) bytes->clear();
  std::vector<char> chunk(kChunk);
  zip_uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    total += static_cast<zip_uint64_t>(n);
    if (total > st.size) {
      ok = false;
      break;
    }
    if (bytes != nullptr) bytes->append(chunk.data(), static_cast<std::size_t>(n));
  }
  zip_fclose(f);
  return ok && total == st.size;
}

}  // namespace

std::string columnLetters(int col) {
  std::string s;
  // Taking 1 off first makes up for the missing zero digit. For 28, 27 % 26 = 1 gives B and 27 /
  // 26 = 1 goes round again to give A, so "AB"; 26 gives Z and stops. Zero or less gives an empty
  // string.
  for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
  return s;
}

std::string cellName(int row, int col) { return columnLetters(col) + std::to_string(row); }

// Leaves area.sheet alone; find() sets it. A single cell becomes a 1 by 1 area.
bool parseArea(const std::string &ref, Area &area) {
  const auto colon = ref.find(':');
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!parseCell(ref.substr(0, colon), r1, c1)) return false;
  if (colon == std::string::npos) {
    r2 = r1;
    c2 = c1;
  } else if (!parseCell(ref.substr(colon + 1), r2, c2)) {
    return false;
  }
  // The corners may come in any order: "C5:A2" gives row 2, column 1, 4 rows and 3 columns.
  area.row = std::min(r1, r2);
  area.col = std::min(c1, c2);
  area.rows = std::abs(r2 - r1) + 1;
  area.cols = std::abs(c2 - c1) + 1;
  return true;
}

std::string reference(const std::string &sheet, const Area &a) {
  std::string s = sheet;
  if (needsQuotes(sheet)) {
    s = "'";
    for (char c : sheet) s += c == '\'' ? std::string("''") : std::string(1, c);
    s += "'";
  }
  s += "!$" + columnLetters(a.col) + "$" + std::to_string(a.row);
  if (a.rows > 1 || a.cols > 1)
    s += ":$" + columnLetters(a.col + a.cols - 1) + "$" + std::to_string(a.row + a.rows - 1);
  return s;
}

// Opens the archive afresh for each part, so no handle on the file stays open between calls. path_
// must be set beforehand.
bool Workbook::readPart(const std::string &part, std::string &bytes) const {
  int err = 0;
  zip_t *z = zip_open(path_.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return false;
  const zip_int64_t index = zip_name_locate(z, part.c_str(), 0);
  const bool ok = index >= 0 && readEntry(z, static_cast<zip_uint64_t>(index), &bytes);
  zip_discard(z);
  return ok;
}

bool Workbook::open(const std::string &path, std::string *error) {
  // Set before anything else because readPart() opens the file by this path.
  path_ = path;
  auto fail = [&](const std::string &why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string bytes;
  XmlNode rels;
  if (!readPart("_rels/.rels", bytes) || !parseXml(bytes, rels, nullptr)) return fail("not a workbook");
  for (XmlNode *root : rels.childrenNamed("Relationships"))
    for (XmlNode *r : root->childrenNamed("Relationship"))
      if (r->attr("Type") && endsWith(*r->attr("Type"), "/officeDocument") && r->attr("Target"))
        workbookPart_ = resolve("", *r->attr("Target"));
  // The package relationships, not a fixed name, say where the workbook part is. Its tree is kept
  // as a member because save() may have to write it back with a changed calcPr.
  if (workbookPart_.empty() || !readPart(workbookPart_, bytes) || !parseXml(bytes, workbookTree_, nullptr))
    return fail("no workbook part");
  const std::string folder = folderOf(workbookPart_);
  // The relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" has
  // "xl/_rels/workbook.xml.rels". save() builds the same name.
  const std::string relsPart = folder + "_rels/" + workbookPart_.substr(folder.size()) + ".rels";
  std::map<std::string, std::string> targets;
  std::string sharedPart;
  // Failing here does not end the opening: the sheets are still listed, but with empty part names,
  // and loadSheet() then reports no data for them.
  if (readPart(relsPart, bytes) && parseXml(bytes, rels, nullptr)) {
    for (XmlNode *root : rels.childrenNamed("Relationships"))
      for (XmlNode *r : root->childrenNamed("Relationship")) {
        if (!r->attr("Id") || !r->attr("Target")) continue;
        const std::string target = resolve(folder, *r->attr("Target"));
        targets[*r->attr("Id")] = target;
        if (r->attr("Type") && endsWith(*r->attr("Type"), "/sharedStrings")) sharedPart = target;
      }
  }
  XmlNode *wb = workbookTree_.child("workbook");
  if (wb == nullptr) return fail("no workbook element");
  if (XmlNode *sheets = wb->child("sheets")) {
    for (XmlNode *s : sheets->childrenNamed("sheet")) {
      std::string id;
      // Matched by local name, since the relationship id carries a namespace prefix that the file
      // is free to choose.
      for (const auto &a : s->attrs)
        if (localName(a.first) == "id" && a.first != "sheetId") id = a.second;
      Sheet sh;
      sh.name = s->attr("name") ? *s->attr("name") : std::string();
      sh.part = targets.count(id) ? targets[id] : std::string();
      // A sheet is known by its position in this list everywhere else, so one without a part is
      // still added to keep the later positions right.
      sheets_.push_back(std::move(sh));
    }
  }
  if (sheets_.empty()) return fail("the workbook has no sheets");
  if (XmlNode *defined = wb->child("definedNames")) {
    for (XmlNode *d : defined->childrenNamed("definedName")) {
      Name n;
      n.name = d->attr("name") ? *d->attr("name") : std::string();
      n.text = d->text();
      if (const std::string *local = d->attr("localSheetId")) n.localSheet = std::atoi(local->c_str());
      names_.push_back(std::move(n));
    }
  }
  if (!sharedPart.empty() && readPart(sharedPart, bytes)) {
    XmlNode sst;
    if (parseXml(bytes, sst, nullptr))
      if (XmlNode *root = sst.child("sst"))
        for (XmlNode *si : root->childrenNamed("si")) {
          // Rich text runs: the texts of the runs, without phonetic hints.
          std::string s;
          for (const auto &c : si->children)
            if (c->kind == XmlNode::kElement && localName(c->name) != "rPh") s += c->text();
          // Added even when the text is empty, because cells refer to shared strings by position;
          // skipping one would shift all that follow.
          shared_.push_back(s);
        }
  }
  // A sheet that does not parse makes the workbook one that cannot be
  // opened, rather than a range that reads as empty later.
  for (std::size_t k = 0; k < sheets_.size(); ++k)
    if (loadSheet(static_cast<int>(k)) == SheetLoad::kUnreadable)
      return fail("sheet " + sheets_[k].name + " cannot be read");
  return true;
}

Lookup Workbook::find(const std::string &range, Area &area) const {
  std::string text = range;
  while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
  while (!text.empty() && text[0] == ' ') text.erase(0, 1);
  if (text.empty()) return Lookup::kNotFound;
  // A defined name: workbook scope before sheet scope.
  const Name *best = nullptr;
  for (const Name &n : names_)
    if (upper(n.name) == upper(text) && (best == nullptr || (best->localSheet >= 0 && n.localSheet < 0))) best = &n;
  // The text of the name takes the place of the range and is parsed like one typed in. A name that
  // holds a formula or constant rather than an area therefore ends as kNotFound.
  if (best != nullptr) {
    text = best->text;
    bool quoted = false;
    for (char c : text) {
      // A doubled apostrophe inside a quoted sheet name flips the flag twice and so leaves it as
      // it was. The comma in 'A,B'!$A$1 is part of the name, while the one in S!$A$1,S!$C$1
      // separates two areas.
      if (c == '\'') quoted = !quoted;
      if (c == ',' && !quoted) return Lookup::kDiscontiguous;
    }
  }
  std::string sheet, ref;
  bool hasSheet = false;
  if (!splitSheet(text, sheet, ref, hasSheet) || !parseArea(ref, area)) return Lookup::kNotFound;
  // A reference without a sheet part means the first sheet.
  area.sheet = 0;
  if (hasSheet) {
    area.sheet = -1;
    for (std::size_t i = 0; i < sheets_.size(); ++i)
      if (upper(sheets_[i].name) == upper(sheet)) area.sheet = static_cast<int>(i);
    if (area.sheet < 0) return Lookup::kNotFound;
  }
  return Lookup::kFound;
}

Workbook::SheetLoad Workbook::loadSheet(int sheet) {
  if (sheet < 0 || sheet >= static_cast<int>(sheets_.size())) return SheetLoad::kNoData;
  Sheet &s = sheets_[static_cast<std::size_t>(sheet)];
  // Once loaded, the tree is the only holder of unsaved edits, so it must not be parsed again from
  // the file.
  if (s.tree) return SheetLoad::kLoaded;
  if (s.part.empty()) return SheetLoad::kNoData;
  std::string bytes;
  auto tree = std::make_unique<XmlNode>();
  if (!readPart(s.part, bytes) || !parseXml(bytes, *tree, nullptr)) return SheetLoad::kUnreadable;
  XmlNode *ws = tree->child("worksheet");
  XmlNode *data = ws != nullptr ? ws->child("sheetData") : nullptr;
  // A part that parses but has no worksheet with sheetData is not an error, so open() goes on;
  // reads and writes on that sheet return false.
  if (data == nullptr) return SheetLoad::kNoData;
  // Rows and cells may leave their position out; it is written in here
  // so that every later lookup can go by reference.
  int row = 0;
  for (XmlNode *r : data->childrenNamed("row")) {
    // A row without a number follows the one before it: after row 5 comes 6. Cells work the same
    // way, so one with no usable reference after D3 becomes E3.
    row = r->attr("r") ? std::atoi(r->attr("r")->c_str()) : row + 1;
    r->setAttr("r", std::to_string(row));
    int col = 0;
    for (XmlNode *c : r->childrenNamed("c")) {
      int rr = 0, cc = 0;
      if (c->attr("r") && parseCell(*c->attr("r"), rr, cc)) {
        col = cc;
      } else {
        ++col;
        c->setAttr("r", cellName(row, col));
      }
    }
  }
  // Stored only now that the positions are filled in. A non-null tree thus promises a worksheet,
  // its sheetData, and an r attribute on each row and cell, which sheetData() and cell() use
  // without checking.
  s.tree = std::move(tree);
  return SheetLoad::kLoaded;
}

XmlNode *Workbook::sheetData(int sheet) {
  if (loadSheet(sheet) != SheetLoad::kLoaded) return nullptr;
  return sheets_[static_cast<std::size_t>(sheet)].tree->child("worksheet")->child("sheetData");
}

// The returned node belongs to the sheet's tree. Creating one does not mark the sheet as changed;
// the callers do that.
XmlNode *Workbook::cell(int sheet, int row, int col, bool create) {
  XmlNode *data = sheetData(sheet);
  if (data == nullptr) return nullptr;
  // The insertion point is the end unless a higher row turns up first. The search stops there, so
  // it relies on rows being in ascending order, and inserting at that point keeps them so. Cells
  // within a row are handled alike.
  std::size_t at = data->children.size();
  XmlNode *rowNode = nullptr;
  for (std::size_t i = 0; i < data->children.size(); ++i) {
    XmlNode *r = data->children[i].get();
    if (r->kind != XmlNode::kElement || localName(r->name) != "row") continue;
    const int n = std::atoi(r->attr("r")->c_str());
    if (n == row) {
      rowNode = r;
      break;
    }
    if (n > row) {
      at = i;
      break;
    }
  }
  if (rowNode == nullptr) {
    if (!create) return nullptr;
    auto r = element(data->name, "row");
    r->setAttr("r", std::to_string(row));
    // The plain pointer is taken before the move, after which r is empty.
    rowNode = r.get();
    data->children.insert(data->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
  }
  const std::string name = cellName(row, col);
  at = rowNode->children.size();
  for (std::size_t i = 0; i < rowNode->children.size(); ++i) {
    XmlNode *c = rowNode->children[i].get();
    if (c->kind != XmlNode::kElement || localName(c->name) != "c") continue;
    int rr = 0, cc = 0;
    parseCell(*c->attr("r"), rr, cc);
    if (cc == col) return c;
    if (cc > col) {
      at = i;
      break;
    }
  }
  if (!create) return nullptr;
  // The row's column span is only a hint; a cell outside it would make it wrong.
  rowNode->removeAttr("spans");
  auto c = element(rowNode->name, "c");
  c->setAttr("r", name);
  XmlNode *raw = c.get();
  rowNode->children.insert(rowNode->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
  return raw;
}

bool Workbook::read(int sheet, int row, int col, CellValue &value) {
  // False is kept for a sheet without data. A cell that is absent or has no value gives true with
  // this default value.
  value = CellValue{};
  if (sheetData(sheet) == nullptr) return false;
  const XmlNode *c = cell(sheet, row, col, false);
  if (c == nullptr) return true;
  const std::string type = c->attr("t") ? *c->attr("t") : std::string("n");
  const XmlNode *v = c->child("v");
  if (type == "inlineStr") {
    if (const XmlNode *is = c->child("is")) {
      value.kind = CellValue::kText;
      for (const auto &k : is->children)
        if (k->kind == XmlNode::kElement && localName(k->name) != "rPh") value.text += k->text();
    }
    return true;
  }
  if (v == nullptr) return true;
  const std::string t = v->text();
  if (type == "s") {
    // A negative index turns into a huge unsigned one, so the single comparison below catches both
    // ends and gives empty text.
    const std::size_t k = static_cast<std::size_t>(std::atol(t.c_str()));
    value.kind = CellValue::kText;
    value.text = k < shared_.size() ? shared_[k] : std::string();
  } else if (type == "str") {
    value.kind = CellValue::kText;
    value.text = t;
  } else if (type == "n") {
    const char *first = t.data();
    const auto r = std::from_chars(first, t.data() + t.size(), value.number);
    // The whole text has to be a number: "12" is one, while "12x" is kOther.
    value.kind = r.ec == std::errc() && r.ptr == t.data() + t.size() ? CellValue::kNumber : CellValue::kOther;
  } else {
    value.kind = CellValue::kOther;
    value.text = t;
  }
  return true;
}

void Workbook::clearCell(int sheet, XmlNode *c) {
  // Has to be looked at before the formula is removed. The flag makes save() ask for a
  // recalculation and drop the calculation chain.
  if (c->child("f") != nullptr) formulaReplaced_ = true;
  // The cell element and its other attributes, such as its style, stay, so a cleared cell keeps
  // its formatting.
  c->removeAttr("t");
  c->removeChildren("f");
  c->removeChildren("v");
  c->removeChildren("is");
  sheets_[static_cast<std::size_t>(sheet)].changed = dirty_ = true;
}

bool Workbook::clear(int sheet, int row, int col) {
  if (sheetData(sheet) == nullptr) return false;
  if (XmlNode *c = cell(sheet, row, col, false)) clearCell(sheet, c);
  return true;
}

bool Workbook::clearFrom(const Area &a, long long from) {
  XmlNode *data = sheetData(a.sheet);
  if (data == nullptr) return false;
  for (XmlNode *r : data->childrenNamed("row")) {
    const int row = std::atoi(r->attr("r")->c_str());
    if (row < a.row || row >= a.row + a.rows) continue;
    for (XmlNode *c : r->childrenNamed("c")) {
      int rr = 0, cc = 0;
      if (!parseCell(*c->attr("r"), rr, cc) || cc < a.col || cc >= a.col + a.cols) continue;
      // Cells are counted row by row from 0. In B2:D4 with from = 4, B3 is 1 * 3 + 0 = 3 and
      // stays, C3 is 4 and is cleared. The wide type is needed because a full sheet has 2^34
      // cells. Only cells present in the tree are visited.
      if (static_cast<long long>(row - a.row) * a.cols + (cc - a.col) >= from) clearCell(a.sheet, c);
    }
  }
  return true;
}

bool Workbook::writeNumber(int sheet, int row, int col, double x) {
  // Clearing first removes the old type, formula and value, so the new value stands alone. It also
  // proves that the sheet has data, so the creating call below cannot return null.
  if (!clear(sheet, row, col)) return false;
  XmlNode *c = cell(sheet, row, col, true);
  auto v = element(c->name, "v");
  v->children.push_back(textNode(shortest(x)));
  c->children.insert(c->children.begin(), std::move(v));
  sheets_[static_cast<std::size_t>(sheet)].changed = dirty_ = true;
  return true;
}

bool Workbook::writeText(int sheet, int row, int col, const std::string &text) {
  if (!clear(sheet, row, col)) return false;
  XmlNode *c = cell(sheet, row, col, true);
  // The text is stored in the cell itself, which leaves the shared string table and the indices of
  // other cells untouched.
  c->setAttr("t", "inlineStr");
  auto is = element(c->name, "is");
  auto t = element(c->name, "t");
  // Without this attribute a reader may drop the blanks at the ends of the text.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) t->setAttr("xml:space", "preserve");
  t->children.push_back(textNode(text));
  is->children.push_back(std::move(t));
  c->children.insert(c->children.begin(), std::move(is));
  sheets_[static_cast<std::size_t>(sheet)].changed = dirty_ = true;
  return true;
}

bool Workbook::save(std::string *error) {
  if (!dirty_) return true;
  std::map<std::string, std::string> replaced;
  std::string dropped;
  for (const Sheet &s : sheets_)
    if (s.changed && s.tree) replaced[s.part] = writeXml(*s.tree);
  if (formulaReplaced_) {
    // Values now stand where formulas were: the workbook recalculates when
    // opened, and the calculation chain that named the old formulas goes.
    XmlNode *wb = workbookTree_.child("workbook");
    XmlNode *calc = wb->child("calcPr");
    if (calc == nullptr) {
      // The schema fixes the order of the workbook's children, so calcPr goes right after the last
      // of the elements listed here that is present.
      std::size_t at = 0;
      for (std::size_t i = 0; i < wb->children.size(); ++i) {
        const std::string n = localName(wb->children[i]->name);
        if (wb->children[i]->kind == XmlNode::kElement &&
            (n == "sheets" || n == "functionGroups" || n == "externalReferences" || n == "definedNames"))
          at = i + 1;
      }
      auto node = element(wb->name, "calcPr");
      calc = node.get();
      wb->children.insert(wb->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    }
    calc->setAttr("fullCalcOnLoad", "1");
    replaced[workbookPart_] = writeXml(workbookTree_);
    const std::string folder = folderOf(workbookPart_);
    const std::string relsPart = folder + "_rels/" + workbookPart_.substr(folder.size()) + ".rels";
    std::string bytes;
    XmlNode rels, types;
    if (readPart(relsPart, bytes) && parseXml(bytes, rels, nullptr) && readPart("[Content_Types].xml", bytes) &&
        parseXml(bytes, types, nullptr)) {
      for (XmlNode *root : rels.childrenNamed("Relationships")) {
        std::erase_if(root->children, [&](const std::unique_ptr<XmlNode> &r) {
          const std::string *type = r->attr("Type");
          if (type == nullptr || !endsWith(*type, "/calcChain") || r->attr("Target") == nullptr) return false;
          // Remembers the chain's part name, which then also leaves the content types and the
          // archive: an entry left in any of the three would point at something gone.
          dropped = resolve(folder, *r->attr("Target"));
          return true;
        });
      }
      if (!dropped.empty()) {
        for (XmlNode *root : types.childrenNamed("Types"))
          std::erase_if(root->children, [&](const std::unique_ptr<XmlNode> &o) {
            const std::string *part = o->attr("PartName");
            return part != nullptr && *part == "/" + dropped;
          });
        replaced[relsPart] = writeXml(rels);
        replaced["[Content_Types].xml"] = writeXml(types);
      }
    }
  }
  auto fail = [&](const std::string &why) {
    if (error != nullptr) *error = why;
    return false;
  };
  int err = 0;
  zip_t *in = zip_open(path_.c_str(), ZIP_RDONLY, &err);
  if (in == nullptr) return fail("cannot read the workbook");
  // The new workbook is made in memory and then written in the old one's
  // place whole, or not at all.
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  zip_t *out = memory != nullptr ? zip_open_from_source(memory, ZIP_TRUNCATE, &zerr) : nullptr;
  zip_error_fini(&zerr);
  if (out == nullptr) {
    if (memory != nullptr) zip_source_free(memory);
    zip_discard(in);
    return fail("cannot write the workbook");
  }
  // The archive owns the source and releases it on closing. This extra reference keeps the
  // finished bytes readable afterwards, and is why each later path frees memory once.
  zip_source_keep(memory);
  bool ok = true;
  const zip_int64_t n = zip_get_num_entries(in, 0);
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    const char *name = zip_get_name(in, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) {
      ok = false;
      break;
    }
    if (dropped == name) continue;
    zip_source_t *src = nullptr;
    auto it = replaced.find(name);
    if (it != replaced.end()) {
      // The source does not copy the text, and libzip reads it only in zip_close(), so replaced
      // must stay unchanged until then. For the same reason in stays open until out is closed, as
      // copied parts are read from it.
      src = zip_source_buffer(out, it->second.data(), it->second.size(), 0);
    } else if (readEntry(in, static_cast<zip_uint64_t>(i), nullptr)) {
      // A part carried over must read whole first: one whose entry claims
      // what its data cannot hold is not passed on.
      src = zip_source_zip(out, in, static_cast<zip_uint64_t>(i), 0, 0, -1);
    }
    if (src == nullptr || zip_file_add(out, name, src, ZIP_FL_ENC_UTF_8) < 0) {
      // A successful add hands the source to the archive; only after a failed one is it still ours
      // to free.
      if (src != nullptr) zip_source_free(src);
      ok = false;
    }
  }
  if (!ok || zip_close(out) != 0) {
    // A failed zip_close() leaves the archive open, so it has to be discarded here as well.
    zip_discard(out);
    zip_discard(in);
    zip_source_free(memory);
    return fail("cannot write the workbook");
  }
  zip_discard(in);
  telvar::ReplacedFile file;
  ok = file.open(path_.c_str()) && zip_source_open(memory) == 0;
  if (ok) {
    std::vector<char> chunk(kChunk);
    // Zero ends the data, and a negative count is a read error that clears ok and ends the loop.
    for (zip_int64_t got; ok && (got = zip_source_read(memory, chunk.data(), chunk.size())) != 0;)
      ok = got > 0 && file.write(chunk.data(), static_cast<std::size_t>(got));
    zip_source_close(memory);
  }
  zip_source_free(memory);
  if (!ok || !file.commit()) return fail("cannot replace the workbook");
  // Reset only after the commit, so after a failure the edits still count as unsaved and save()
  // can be called again.
  for (Sheet &s : sheets_) s.changed = false;
  dirty_ = formulaReplaced_ = false;
  return true;
}

}  // namespace xlx
