// A data source of its own for each test: a SQLite file in a temporary
// folder, reached through the driver manager with an odbc.ini and an
// odbcinst.ini written beside it (ODBCSYSINI, ODBCINI).
#ifndef TESTS_LINKS_ODBC_FIXTURE_H
#define TESTS_LINKS_ODBC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

class OdbcSource : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs SQL on the database file directly (setting up and checking only).
  void sql(const std::string &statement);
  // The rows of a query, each row's columns joined by '|', NULL as "-".
  std::string query(const std::string &statement);

  std::string folder_;
  std::string dataSource_ = "testdb";
  std::string database_;
  bool haveDriver_ = false;
};

#endif
