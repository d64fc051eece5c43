#include "planner/core/xlsxsheet.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

namespace tolk {
namespace {

QByteArray LocalName(const char* name, QByteArray* prefix = nullptr) {
  const char* colon = std::strrchr(name, ':');
  if (prefix) *prefix = colon ? QByteArray(name, colon - name + 1) : QByteArray();
  return QByteArray(colon ? colon + 1 : name);
}

const char* Attribute(const char** atts, const char* local) {
  for (int i = 0; atts[i]; i += 2)
    if (LocalName(atts[i]) == local) return atts[i + 1];
  return nullptr;
}

// Reads "B12" into column 2 and row 12; false for anything else.
bool ParseCellRef(const char* ref, int* col, int* row) {
  int c = 0, r = 0;
  const char* p = ref;
  while (*p >= 'A' && *p <= 'Z') c = c * 26 + (*p++ - 'A' + 1);
  if (c == 0) return false;
  while (*p == '$') ++p;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') r = r * 10 + (*p++ - '0');
  if (*p != 0 || r == 0) return false;
  *col = c;
  *row = r;
  return true;
}

bool ReadEntry(zip_t* z, const char* name, QByteArray* out, QString* error) {
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    *error = QStringLiteral("the workbook has no %1").arg(QString::fromUtf8(name));
    return false;
  }
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f) {
    *error = QString::fromUtf8(zip_strerror(z));
    return false;
  }
  out->resize(static_cast<qsizetype>(st.size));
  const zip_int64_t n = zip_fread(f, out->data(), st.size);
  zip_fclose(f);
  if (n != static_cast<zip_int64_t>(st.size)) {
    *error = QStringLiteral("cannot read %1").arg(QString::fromUtf8(name));
    return false;
  }
  return true;
}

// Runs expat over xml with the given start handler; false when the XML is
// not well formed.
template <typename State>
bool Parse(const QByteArray& xml, State* state, XML_StartElementHandler start, XML_EndElementHandler end,
           QString* error) {
  XML_Parser p = XML_ParserCreate(nullptr);
  state->parser = p;
  XML_SetUserData(p, state);
  XML_SetElementHandler(p, start, end);
  const bool ok = XML_Parse(p, xml.constData(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  if (!ok) *error = QStringLiteral("damaged workbook XML: %1").arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p))));
  XML_ParserFree(p);
  return ok;
}

struct WorkbookState {
  XML_Parser parser = nullptr;
  QByteArray wantedName, relId, target, wantedRel;
};

void WorkbookStart(void* data, const char* name, const char** atts) {
  auto* s = static_cast<WorkbookState*>(data);
  const QByteArray local = LocalName(name);
  if (local == "sheet" && s->relId.isEmpty()) {
    const char* n = Attribute(atts, "name");
    if (n && s->wantedName == n)
      if (const char* id = Attribute(atts, "id")) s->relId = id;
  } else if (local == "Relationship" && s->target.isEmpty()) {
    const char* id = Attribute(atts, "Id");
    if (id && s->wantedRel == id)
      if (const char* t = Attribute(atts, "Target")) s->target = t;
  }
}

void NoEnd(void*, const char*) {}

struct SheetState {
  XML_Parser parser = nullptr;
  XlsxSheet* sheet = nullptr;
  qsizetype sheetDataStart = -1, sheetDataStartLength = 0;
  qsizetype insertAt = -1, selfClosing = 0;
  qsizetype dimensionAt = -1, dimensionLength = 0;
  QByteArray prefix;
  int currentRow = 0;
  int minCol = 0, maxCol = 0, minRow = 0, maxRow = 0;
  int dimFirstCol = 0, dimFirstRow = 0, dimLastCol = 0, dimLastRow = 0;
};

void SheetStart(void* data, const char* name, const char** atts) {
  auto* s = static_cast<SheetState*>(data);
  QByteArray prefix;
  const QByteArray local = LocalName(name, &prefix);
  if (local == "sheetData") {
    s->prefix = prefix;
    s->sheetDataStart = XML_GetCurrentByteIndex(s->parser);
    s->sheetDataStartLength = XML_GetCurrentByteCount(s->parser);
  } else if (local == "dimension") {
    s->dimensionAt = XML_GetCurrentByteIndex(s->parser);
    s->dimensionLength = XML_GetCurrentByteCount(s->parser);
    if (const char* ref = Attribute(atts, "ref")) {
      const QList<QByteArray> parts = QByteArray(ref).split(':');
      int c, r;
      if (ParseCellRef(parts[0].constData(), &c, &r)) s->dimFirstCol = c, s->dimFirstRow = r, s->dimLastCol = c, s->dimLastRow = r;
      if (parts.size() > 1 && ParseCellRef(parts[1].constData(), &c, &r)) s->dimLastCol = c, s->dimLastRow = r;
    }
  } else if (local == "row") {
    const char* r = Attribute(atts, "r");
    s->currentRow = r ? std::atoi(r) : s->currentRow + 1;
    s->maxRow = std::max(s->maxRow, s->currentRow);
    if (s->minRow == 0 || s->currentRow < s->minRow) s->minRow = s->currentRow;
  } else if (local == "c") {
    int col = 0, row = 0;
    const char* r = Attribute(atts, "r");
    if (r && ParseCellRef(r, &col, &row)) {
      if (s->minCol == 0 || col < s->minCol) s->minCol = col;
      s->maxCol = std::max(s->maxCol, col);
    }
  }
}

void SheetEnd(void* data, const char* name) {
  auto* s = static_cast<SheetState*>(data);
  if (LocalName(name) != "sheetData") return;
  const qsizetype at = XML_GetCurrentByteIndex(s->parser);
  if (XML_GetCurrentByteCount(s->parser) == 0) {  // "<sheetData/>"
    s->insertAt = s->sheetDataStart;
    s->selfClosing = s->sheetDataStartLength;
  } else {
    s->insertAt = at;
  }
}

}  // namespace

QByteArray XlsxColumnName(int column) {
  QByteArray name;
  while (column > 0) {
    const int rem = (column - 1) % 26;
    name.prepend(static_cast<char>('A' + rem));
    column = (column - 1) / 26;
  }
  return name;
}

QByteArray XmlEscape(const QString& text) {
  QByteArray out;
  const QByteArray utf8 = text.toUtf8();
  out.reserve(utf8.size());
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters have no place in XML text: the workbook's own
        // escape form keeps them.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += "_x00" + QByteArray::number(c, 16).rightJustified(2, '0').toUpper() + "_";
        else out += ch;
    }
  }
  return out;
}

XlsxSheet::~XlsxSheet() { discard(); }

void XlsxSheet::discard() {
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
}

bool XlsxSheet::open(const QString& path, const QString& sheetName, QString* error) {
  discard();
  int code = 0;
  archive_ = zip_open(path.toLocal8Bit().constData(), 0, &code);
  if (!archive_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *error = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return false;
  }
  // The worksheet's part: its relationship id in the workbook, then the
  // relationship's target.
  QByteArray workbook, rels;
  if (!ReadEntry(archive_, "xl/workbook.xml", &workbook, error) ||
      !ReadEntry(archive_, "xl/_rels/workbook.xml.rels", &rels, error)) {
    discard();
    return false;
  }
  WorkbookState wb;
  wb.wantedName = sheetName.toUtf8();
  if (!Parse(workbook, &wb, WorkbookStart, NoEnd, error)) return discard(), false;
  wb.wantedRel = wb.relId;
  if (wb.relId.isEmpty() || !Parse(rels, &wb, WorkbookStart, NoEnd, error) || wb.target.isEmpty()) {
    if (error->isEmpty()) *error = QStringLiteral("the workbook has no sheet %1").arg(sheetName);
    discard();
    return false;
  }
  entry_ = wb.target.startsWith('/') ? wb.target.mid(1) : "xl/" + wb.target;
  if (!ReadEntry(archive_, entry_.constData(), &xml_, error)) return discard(), false;
  SheetState s;
  s.sheet = this;
  if (!Parse(xml_, &s, SheetStart, SheetEnd, error)) return discard(), false;
  if (s.insertAt < 0) {
    *error = QStringLiteral("the sheet %1 has no cell data").arg(sheetName);
    discard();
    return false;
  }
  insertAt_ = s.insertAt;
  selfClosingLength_ = s.selfClosing;
  dimensionAt_ = s.dimensionAt;
  dimensionLength_ = s.dimensionLength;
  rowPrefix_ = s.prefix;
  firstCol_ = s.minCol ? s.minCol : (s.dimFirstCol ? s.dimFirstCol : 1);
  lastCol_ = std::max(s.maxCol, s.dimLastCol);
  lastRow_ = s.maxRow;
  firstRow_ = s.minRow ? s.minRow : s.dimFirstRow;
  nextRow_ = lastRow_ + 1;
  rows_.clear();
  return true;
}

void XlsxSheet::addRow(const QStringList& texts) {
  const QByteArray r = QByteArray::number(nextRow_);
  rows_ += "<" + rowPrefix_ + "row r=\"" + r + "\">";
  for (qsizetype k = 0; k < texts.size(); ++k) {
    const int col = firstCol_ + static_cast<int>(k);
    lastCol_ = std::max(lastCol_, col);
    const QString& t = texts[k];
    const bool keepBlanks = !t.isEmpty() && (t.front().isSpace() || t.back().isSpace());
    rows_ += "<" + rowPrefix_ + "c r=\"" + XlsxColumnName(col) + r + "\" t=\"inlineStr\"><" + rowPrefix_ + "is><" +
             rowPrefix_ + (keepBlanks ? "t xml:space=\"preserve\">" : "t>") + XmlEscape(t) + "</" + rowPrefix_ +
             "t></" + rowPrefix_ + "is></" + rowPrefix_ + "c>";
  }
  rows_ += "</" + rowPrefix_ + "row>";
  if (firstRow_ == 0) firstRow_ = nextRow_;
  ++nextRow_;
}

bool XlsxSheet::close(QString* error) {
  if (!archive_) {
    *error = QStringLiteral("no workbook open");
    return false;
  }
  written_ = xml_;
  // The rows first: the dimension lies before them, so its offset holds.
  if (selfClosingLength_ > 0)
    written_.replace(insertAt_, selfClosingLength_,
                     "<" + rowPrefix_ + "sheetData>" + rows_ + "</" + rowPrefix_ + "sheetData>");
  else
    written_.insert(insertAt_, rows_);
  if (dimensionAt_ >= 0 && dimensionAt_ < insertAt_ && nextRow_ - 1 >= 1 && lastCol_ >= 1) {
    const QByteArray ref = XlsxColumnName(std::min(firstCol_, lastCol_)) + QByteArray::number(firstRow_ ? firstRow_ : 1) +
                           ":" + XlsxColumnName(lastCol_) + QByteArray::number(nextRow_ - 1);
    written_.replace(dimensionAt_, dimensionLength_, "<" + rowPrefix_ + "dimension ref=\"" + ref + "\"/>");
  }
  zip_source_t* src = zip_source_buffer(archive_, written_.constData(), static_cast<zip_uint64_t>(written_.size()), 0);
  const zip_int64_t index = src ? zip_name_locate(archive_, entry_.constData(), 0) : -1;
  if (!src || index < 0 || zip_file_replace(archive_, static_cast<zip_uint64_t>(index), src, 0) != 0) {
    if (src) zip_source_free(src);
    *error = QString::fromUtf8(zip_strerror(archive_));
    discard();
    return false;
  }
  if (zip_close(archive_) != 0) {
    *error = QString::fromUtf8(zip_strerror(archive_));
    discard();
    return false;
  }
  archive_ = nullptr;
  return true;
}

}  // namespace tolk
