// A data source of its own for each test: a SQLite file in a temporary
// folder, reached through the driver manager with an odbc.ini and an
// odbcinst.ini written beside it (ODBCSYSINI, ODBCINI).
#ifndef TESTS_LINKS_ODBC_FIXTURE_H
#define TESTS_LINKS_ODBC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

class OdbcFiles {
 public:
  ~OdbcFiles();
  // Makes the folder and the two ini files: false (with the reason) when
  // the SQLite ODBC driver is not installed.
  bool create(std::string &reason);
  // Runs SQL on the database file directly (setting up and checking only).
  void sql(const std::string &statement);
  // The rows of a query, each row's columns joined by '|', NULL as "-".
  std::string query(const std::string &statement);

  std::string folder_;
  std::string dataSource_ = "testdb";
  std::string database_;
};

class OdbcSource : public ::testing::Test, public OdbcFiles {
 protected:
  void SetUp() override;
  bool haveDriver_ = false;
};

// Skips the test (fails it in CI) when the driver is missing.
#define ODBC_FILES_OR_SKIP(files)                                \
  do {                                                           \
    std::string reason_;                                         \
    if (!(files).create(reason_)) {                              \
      if (getenv("CI") != nullptr) FAIL() << reason_;            \
      GTEST_SKIP() << reason_;                                   \
    }                                                            \
  } while (0)

#endif
