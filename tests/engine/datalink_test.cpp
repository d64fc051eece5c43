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
}

}  // namespace
