/*
 * Gives a test its own SQLite database as an ODBC data source. create makes a temporary folder,
 * writes the two ini files and points the driver manager at them through the environment. sql and
 * query open the database file directly through SQLite, past the driver manager, and the
 * destructor removes the folder.
 */
#include "odbc_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
const char *driverPath() {
  static const char *const candidates[] = {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                                           "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                                           "/usr/lib/odbc/libsqlite3odbc.so"};
  for (const char *p : candidates)
    if (fs::exists(p)) return p;
  return nullptr;
}
}  // namespace

bool OdbcFiles::create(std::string &reason) {
  const char *driver = driverPath();
  if (driver == nullptr) {
    reason = "the SQLite ODBC driver (libsqliteodbc) is not installed";
    return false;
  }
  // mkdtemp writes the chosen name into pattern, and folder_ is set only once that has succeeded:
  // to the destructor an empty folder_ means there is nothing to remove.
  std::string pattern = (fs::temp_directory_path() / "telvlink-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    reason = "no temporary folder";
    return false;
  }
  folder_ = pattern;
  database_ = folder_ + "/data.db";
  std::ofstream(folder_ + "/odbcinst.ini") << "[SQLite3]\nDriver=" << driver << "\n";
  std::ofstream(folder_ + "/odbc.ini") << "[" << dataSource_ << "]\nDriver=SQLite3\nDatabase=" << database_ << "\n";
  setenv("ODBCSYSINI", folder_.c_str(), 1);
  setenv("ODBCINI", (folder_ + "/odbc.ini").c_str(), 1);
  return true;
}

OdbcFiles::~OdbcFiles() {
  if (!folder_.empty()) fs::remove_all(folder_);
}

// The macro returns from here on a skip or a failure, so haveDriver_ stays false and a derived
// SetUp can tell.
void OdbcSource::SetUp() {
  ODBC_FILES_OR_SKIP(*this);
  haveDriver_ = true;
}

void OdbcFiles::sql(const std::string &statement) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
  char *error = nullptr;
  const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
  // The text is copied and the database closed before the assertion, which returns from this
  // function when it fails.
  const std::string text = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Errors come back as text, so a failing comparison in a test shows them in place of the rows.
std::string OdbcFiles::query(const std::string &statement) {
  sqlite3 *db = nullptr;
  std::string out;
  if (sqlite3_open(database_.c_str(), &db) != SQLITE_OK) return "open failed";
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, statement.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!out.empty()) out += "\n";
      for (int j = 0; j < sqlite3_column_count(st); ++j) {
        if (j) out += "|";
        const unsigned char *v = sqlite3_column_text(st, j);
        out += v != nullptr ? reinterpret_cast<const char *>(v) : "-";
      }
    }
  } else {
    out = std::string("error: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}
