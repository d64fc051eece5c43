// The one process-wide connection to coal.dat (SQLite 3). It is opened before
// a group of statements and closed after it, so that between user actions the
// file is free to be copied by backup and restore.
#pragma once

#include "planner/core/commonfunction.h"

#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace tolk {

namespace Dbconnection {

// Opens the connection on gPublic::DatabasePath(); nothing when it is open
// already. False when the file is missing or cannot be opened.
bool OpenConn();
// Closes the connection; nothing when there is none.
void CloseConn();
bool IsOpen();
sqlite3* Handle();

// The reason of the last failure of a connection or statement.
QString LastError();
void SetLastError(const QString& text);
// The one message a window shows for a failed database operation.
QString FailureMessage();

// A text column's bytes as the planner reads them. coal.dat's texts are
// UTF-8, but a catalogue written on a Chinese Windows system may hold its
// ANSI code page, GBK: bytes that are not valid UTF-8 are read as GB18030
// (and bytes that are neither, one character per byte), never as
// replacement characters. Nothing is written back: a coal's bytes change
// only when the user saves it, then as UTF-8; until then a name search,
// which compares the stored bytes, does not find such a name.
QString TextFromDatabase(const char* bytes, int size);

}  // namespace Dbconnection

// A prepared statement on the open connection. Every id, price and typed text
// goes in as a bound parameter.
class DbStatement {
 public:
  explicit DbStatement(const char* sql);
  ~DbStatement();
  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Parameters from 1.
  void bind(int index, const QString& text);
  void bind(int index, double value);
  void bindInt(int index, int64_t value);
  void bindNull(int index);

  // Steps once: true when a row came back; on a failure false and ok() false.
  bool next();
  // Runs a statement without rows; false on failure.
  bool exec();

  // The column of the current row by name, matched without regard to case.
  Value column(const char* name) const;
  int64_t columnInt(const char* name) const;

 private:
  int columnIndex(const char* name) const;
  void fail();
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace tolk
