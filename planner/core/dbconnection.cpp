#include "planner/core/dbconnection.h"

#include "planner/core/gpublic.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

namespace tolk {
namespace Dbconnection {
namespace {
sqlite3* g_conn = nullptr;
QString g_lastError;
}  // namespace

bool OpenConn() {
  if (g_conn) return true;
  const QByteArray path = gPublic::DatabasePath().toUtf8();
  sqlite3* db = nullptr;
  // The planner never creates its database: a missing coal.dat is an error.
  const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    g_lastError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return false;
  }
  g_conn = db;
  return true;
}

void CloseConn() {
  if (!g_conn) return;
  sqlite3_close_v2(g_conn);
  g_conn = nullptr;
}

bool IsOpen() { return g_conn != nullptr; }
sqlite3* Handle() { return g_conn; }

QString LastError() { return g_lastError; }
void SetLastError(const QString& text) { g_lastError = text; }

QString FailureMessage() {
  return QStringLiteral("数据库操作失败：") + g_lastError;
}

QString TextFromDatabase(const char* bytes, int size) {
  const QByteArrayView raw(bytes, size);
  // Stateless: a sequence cut off at the end is an error, not a wait for
  // more; an initial byte-order mark is part of the text.
  constexpr auto kWhole = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
  QStringDecoder utf8(QStringConverter::Utf8, kWhole);
  QString text = utf8.decode(raw);
  if (!utf8.hasError()) return text;
  QStringDecoder gbk("GB18030", kWhole);
  text = gbk.decode(raw);
  if (gbk.isValid() && !gbk.hasError()) return text;
  // Neither: one character per byte, so that no byte becomes a replacement
  // character that a later save would store in its place.
  return QString::fromLatin1(raw);
}

}  // namespace Dbconnection

DbStatement::DbStatement(const char* sql) {
  sqlite3* db = Dbconnection::Handle();
  if (!db) {
    Dbconnection::SetLastError(QStringLiteral("no open connection"));
    return;
  }
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
}

DbStatement::~DbStatement() { sqlite3_finalize(stmt_); }

void DbStatement::fail() {
  sqlite3* db = Dbconnection::Handle();
  Dbconnection::SetLastError(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no open connection"));
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

void DbStatement::bind(int index, const QString& text) {
  if (!stmt_) return;
  const QByteArray utf8 = text.toUtf8();
  sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void DbStatement::bind(int index, double value) {
  if (stmt_) sqlite3_bind_double(stmt_, index, value);
}

void DbStatement::bindInt(int index, int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
}

void DbStatement::bindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
}

bool DbStatement::next() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) fail();
  return false;
}

bool DbStatement::exec() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  fail();
  return false;
}

int DbStatement::columnIndex(const char* name) const {
  if (!stmt_) return -1;
  const int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i)
    if (strcasecmp(sqlite3_column_name(stmt_, i), name) == 0) return i;
  return -1;
}

Value DbStatement::column(const char* name) const {
  const int i = columnIndex(name);
  if (i < 0) return Value{};
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return Value{sqlite3_column_double(stmt_, i)};
    // A text column's bytes; a program that wrote them as a blob meant the
    // same text.
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      return Value{Dbconnection::TextFromDatabase(bytes, sqlite3_column_bytes(stmt_, i))};
    }
    default:
      return Value{};
  }
}

int64_t DbStatement::columnInt(const char* name) const {
  const int i = columnIndex(name);
  return i < 0 ? 0 : sqlite3_column_int64(stmt_, i);
}

}  // namespace tolk
