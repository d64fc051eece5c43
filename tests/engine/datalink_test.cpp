// Models that read and write a real database through @ODBC (the SQLite
// ODBC driver behind the driver manager) and a real workbook through @OLE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "odbc_fixture.h"

namespace {

using namespace enginetest;

// The shop model: ITEMS and COST come in, X goes out.
std::string shopModel(const std::string &input, const std::string &output) {
  return "MODEL:\nSETS:\n ITEMS: COST, X;\nENDSETS\nDATA:\n" + input +
         "\nENDDATA\nMAX = @SUM(ITEMS(i): COST(i)*X(i));\n@FOR(ITEMS(i): X(i) <= 4);\n"
         "@SUM(ITEMS(i): X(i)) <= 5;\nDATA:\n" + output + "\nENDDATA\nEND\n";
}

class DataLinks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ODBC_FILES_OR_SKIP(db_);
    db_.sql("CREATE TABLE COSTS (ITEMS TEXT, COST REAL); INSERT INTO COSTS VALUES ('A', 2), ('B', 3);"
            "CREATE TABLE RESULTS (ITEMS TEXT, X REAL); INSERT INTO RESULTS VALUES ('A', NULL), ('B', NULL);");
  }
  OdbcFiles db_;
};

TEST_F(DataLinks, DatabaseInSolveAndOut) {
  const auto lines = run(shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS', 'ITEMS', 'COST');",
                                   "@ODBC('testdb', 'RESULTS', 'X') = X;") +
                         "GO\nQUIT\n");
  const std::string objective = "  Objective value:" + std::string(30, ' ') + "14.00000";
  EXPECT_GE(findLine(lines, objective), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(db_.query("SELECT ITEMS, X FROM RESULTS ORDER BY rowid"), "A|1.0\nB|4.0");
  const int summary = findLine(lines, "    Export Summary Report");
  ASSERT_GE(summary, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + summary, lines.begin() + summary + 10),
            (std::vector<std::string>{"    Export Summary Report", "    ---------------------",
                                      "    Transfer Method:       ODBC BASED", "    ODBC Data Source:      testdb",
                                      "    Data Table Name:       RESULTS", "    Columns Specified:              1",
                                      "        X", "    TELVAR Column Length:           2",
                                      "    Database Column Length:         2", ""}));
}

TEST_F(DataLinks, QuotedTablesUnknownSourcesAndCredentials) {
  db_.sql("CREATE TABLE \"RES\"\"ULTS\" (X REAL); INSERT INTO \"RES\"\"ULTS\" VALUES (0), (0);");
  // A table name holding a double quote is just a name.
  auto lines = run("DBUID\nann\nDBPWD\nsecret-pw\n" +
                   shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS', 'ITEMS', 'COST');",
                             "@ODBC('testdb', 'RES\"ULTS', 'X') = X;") +
                   "GO\nQUIT\n");
  EXPECT_EQ(db_.query("SELECT X FROM \"RES\"\"ULTS\" ORDER BY rowid"), "1.0\n4.0");
  for (const std::string &line : lines) EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
  // An unknown data source: message 38 with the driver's words.
  lines = run(shopModel("ITEMS, COST = @ODBC('nosuch', 'COSTS', 'ITEMS', 'COST');", "") + "GO\nQUIT\n");
  EXPECT_GE(findLine(lines, " [Error Code:   38]"), 0) << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, "  The ODBC server returned the following error message:"), 0);
  // A table that does not exist, named like a statement, stays a name.
  lines = run(shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS; DROP TABLE RESULTS', 'ITEMS', 'COST');", "") +
              "GO\nQUIT\n");
  EXPECT_EQ(db_.query("SELECT COUNT(*) FROM RESULTS"), "2");
}

}  // namespace
