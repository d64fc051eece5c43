// Appending rows of text to one worksheet of an .xlsx workbook in place: the
// package is opened with libzip, the worksheet's XML gets new rows after its
// last used row and an updated dimension, and every other byte of the
// package stays as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;

namespace tolk {

class XlsxSheet {
 public:
  XlsxSheet() = default;
  ~XlsxSheet();
  XlsxSheet(const XlsxSheet&) = delete;
  XlsxSheet& operator=(const XlsxSheet&) = delete;

  // Opens the workbook at path and reads its worksheet named sheetName.
  // False with the reason in *error.
  bool open(const QString& path, const QString& sheetName, QString* error);
  // Appends one row: text k goes into position k, position 0 being the first
  // column of the sheet's used area. Every cell is an inline text.
  void addRow(const QStringList& texts);
  // Writes the rows into the package and closes it; false with the reason.
  bool close(QString* error);
  // Drops the rows and closes the package unchanged.
  void discard();

  // The sheet's used area as read at open (1-based; 0 rows when empty).
  int firstColumn() const { return firstCol_; }
  int lastRow() const { return lastRow_; }

 private:
  zip* archive_ = nullptr;
  QByteArray entry_;      // the worksheet's name in the package
  QByteArray xml_;        // its XML as read
  QByteArray rows_;       // the appended rows
  QByteArray written_;    // the XML handed to libzip; lives until the close
  QByteArray rowPrefix_;  // namespace prefix of the sheet's elements ("" or "x:")
  qsizetype insertAt_ = -1;        // where the rows go
  qsizetype selfClosingLength_ = 0;  // length of an empty "<sheetData/>" at insertAt_
  qsizetype dimensionAt_ = -1, dimensionLength_ = 0;
  int firstCol_ = 1, lastCol_ = 0, firstRow_ = 0, lastRow_ = 0;
  int nextRow_ = 0;
};

// Column letters of a 1-based column ("A", "Z", "AA").
QByteArray XlsxColumnName(int column);
// Text escaped for XML character data and attribute values.
QByteArray XmlEscape(const QString& text);

}  // namespace tolk
