// The database link against a real SQLite file through the driver manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/telvdb3.h"
#include "odbc_fixture.h"

namespace {

// Column names as the engine passes them: NUL-separated, an empty name last.
std::string columns(std::initializer_list<const char *> names) {
  // The NUL is added as a char so that it stays in the string: COST and ID give COST, NUL, ID,
  // NUL, and the last NUL below.
  std::string s;
  for (const char *n : names) s += std::string(n) + '\0';
  return s + '\0';
}

// The message is a fixed field filled up with blanks, not a C string, so exactly n characters are
// taken and the blanks at the end dropped.
std::string trimmed(const char *message, int n = 200) {
  std::string s(message, static_cast<std::size_t>(n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class OdbcLink : public OdbcSource {
 protected:
  void SetUp() override {
    OdbcSource::SetUp();
    // A skip in OdbcSource::SetUp returns from that function alone, so haveDriver_ has to be asked
    // before the link is used.
    if (!haveDriver_) return;
    ODBCINIT(&handle_);
    ASSERT_NE(handle_, nullptr);
  }
  // gtest runs this after a skipped SetUp too, and ODBCEND then gets a null handle. The link is
  // closed here before the OdbcFiles destructor removes the folder.
  void TearDown() override {
    ODBCEND(&handle_);
    EXPECT_EQ(handle_, nullptr);
  }
  int32_t connect(const std::string &dsn, const char *user = "", const char *password = "") {
    // Starts at -1, so that a call which sets no status does not pass for success, which is 0.
    int32_t status = -1;
    std::memset(message_, ' ', sizeof message_);
    ODBCDSRC(&handle_, dsn.c_str(), 1, user, 1, password, 1, &status, message_, 200);
    return status;
  }
  // Reads numeric columns; the status, the values in *out.
  int32_t getd(const std::string &table, const std::string &cols, std::vector<double> &out) {
    // The first call offers room for one value. When available reports more, the second gets
    // exactly that room: the six values of COSTS do not fit at first and arrive in the second
    // round. A failed call ends the loop at once.
    int32_t capacity = 1, rows = 0, count = 0, available = 0, status = -1;
    out.assign(1, 0.0);
    for (int round = 0; round < 2; ++round) {
      ODBCGETD(&handle_, out.data(), &capacity, table.c_str(), 1, cols.data(), 1, &rows, &count, &available,
               &status, message_, 200);
      if (status != 0 || available <= capacity) break;
      capacity = available;
      out.assign(static_cast<std::size_t>(capacity), 0.0);
    }
    out.resize(static_cast<std::size_t>(count));
    return status;
  }
  // values runs row by row: 1 to 8 for columns X and Y with rows 4 make the pairs 1 2, 3 4, 5 6
  // and 7 8. With fileOut 1 the tests expect the listed columns to become NULL in table rows past
  // the last one written; with 0 those rows keep their values.
  int32_t putd(const std::string &table, const std::string &cols, std::vector<double> values, int32_t rows,
               int32_t fileOut = 0) {
    int32_t n = static_cast<int32_t>(values.size()), written = 0, status = -1;
    ODBCPUTD(&handle_, values.data(), &n, table.c_str(), 1, cols.data(), 1, &rows, &written, "", 1, "", 1,
             &fileOut, &status, message_, 200);
    if (status == 0) {
      EXPECT_EQ(written, n);
    }
    return status;
  }

  void *handle_ = nullptr;
  char message_[200];
};

TEST_F(OdbcLink, ReadsColumnsInRowIdentifierOrderGrowingTheBufferOnce) {
  sql("CREATE TABLE COSTS (ID INTEGER PRIMARY KEY, ITEMS TEXT, COST REAL);"
      "INSERT INTO COSTS VALUES (2, 'B', 3), (1, 'A', 2.5), (7, 'C', -1e-3);");
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  std::vector<double> v;
  ASSERT_EQ(getd("COSTS", columns({"COST", "ID"}), v), 0) << trimmed(message_);
  EXPECT_EQ(v, (std::vector<double>{2.5, 1, 3, 2, -1e-3, 7}));

  char names[3 * 32];
  int32_t capacity = 3, width = 32, rows = 0, count = 0, available = 0, status = -1;
  const std::string cols = columns({"ITEMS"});
  ODBCGETS(&handle_, names, &capacity, &width, "COSTS", 1, cols.data(), 1, &rows, &count, &available, &status,
           message_, 200);
  ASSERT_EQ(status, 0) << trimmed(message_);
  EXPECT_EQ(count, 3);
  // The names are blank-filled to width 32 with no NUL between or after them, hence the explicit
  // length 3 * 32 = 96.
  EXPECT_EQ(std::string(names, 96), std::string("A") + std::string(31, ' ') + "B" + std::string(31, ' ') + "C" +
                                        std::string(31, ' '));
}

TEST_F(OdbcLink, RefusesNumericInputThatIsNoNumberNamingThePlace) {
  // The good value 1 is inserted first, so the bad one is row 2, counted from 1. The empty text
  // leaves two blanks in its message, with nothing between them.
  struct Case {
    const char *value;
    const char *says;
  } cases[] = {{"NULL", "NULL value where a number is needed (table T, column X, row 2)."},
               {"'abc'", "Not a number: abc (table T, column X, row 2)."},
               {"''", "Not a number:  (table T, column X, row 2)."}};
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  for (const Case &c : cases) {
    sql(std::string("DROP TABLE IF EXISTS T; CREATE TABLE T (X); INSERT INTO T VALUES (1), (") + c.value + ");");
    std::vector<double> v;
    EXPECT_GT(getd("T", columns({"X"}), v), 0) << c.value;
    EXPECT_EQ(trimmed(message_), c.says);
  }
}

TEST_F(OdbcLink, WritesModelRowsOverTableRowsInsertingAndClearingTheRest) {
  sql("CREATE TABLE RESULTS (ITEMS TEXT, X REAL, Y REAL);"
      "INSERT INTO RESULTS VALUES ('A', NULL, 9), ('B', NULL, 9), ('C', 7, 9);");
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  ASSERT_EQ(putd("RESULTS", columns({"X"}), {1, 4}, 2), 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT ITEMS, X, Y FROM RESULTS ORDER BY rowid"), "A|1.0|9.0\nB|4.0|9.0\nC|7.0|9.0");
  ASSERT_EQ(putd("RESULTS", columns({"X"}), {5, 6}, 2, 1), 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT ITEMS, X, Y FROM RESULTS ORDER BY rowid"), "A|5.0|9.0\nB|6.0|9.0\nC|-|9.0");
  // Four rows go to a table of three, so the fourth is inserted; its ITEMS is not among the
  // columns and stays NULL.
  ASSERT_EQ(putd("RESULTS", columns({"X", "Y"}), {1, 2, 3, 4, 5, 6, 7, 8}, 4), 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT ITEMS, X, Y FROM RESULTS ORDER BY rowid"), "A|1.0|2.0\nB|3.0|4.0\nC|5.0|6.0\n-|7.0|8.0");

  // Two names of 32 characters each; the filling blanks do not reach the table, which then holds
  // plain P and Q.
  const char names[] = "P                               Q                               ";
  int32_t count = 2, width = 32, rows = 2, written = 0, fileOut = 0, status = -1;
  const std::string cols = columns({"ITEMS"});
  ODBCPUTS(&handle_, names, &count, &width, "RESULTS", 1, cols.data(), 1, &rows, &written, "", 1, "", 1, &fileOut,
           &status, message_, 200);
  ASSERT_EQ(status, 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT ITEMS FROM RESULTS ORDER BY rowid"), "P\nQ\nC\n-");
}

TEST_F(OdbcLink, FailedWriteRollsBackTheWholeCall) {
  sql("CREATE TABLE R (X REAL CHECK (X < 3)); INSERT INTO R VALUES (0), (0);");
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  // 1 passes the check X < 3 and 4 breaks it. Both rows must hold 0 afterwards, so the first row's
  // new value is undone as well.
  EXPECT_GT(putd("R", columns({"X"}), {1, 4}, 2), 0);
  EXPECT_NE(trimmed(message_), "");
  EXPECT_EQ(query("SELECT X FROM R ORDER BY rowid"), "0.0\n0.0");
  // The connection stays usable and commits the next write.
  ASSERT_EQ(putd("R", columns({"X"}), {1, 2}, 2), 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT X FROM R ORDER BY rowid"), "1.0\n2.0");
}

TEST_F(OdbcLink, NamesFromModelTextAreOnlyEverIdentifiers) {
  sql("CREATE TABLE \"we\"\"ird\" (\"co\"\"l\" REAL); INSERT INTO \"we\"\"ird\" VALUES (1);"
      "CREATE TABLE U (X REAL); INSERT INTO U VALUES (5);");
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  std::vector<double> v;
  ASSERT_EQ(getd("we\"ird", columns({"co\"l"}), v), 0) << trimmed(message_);
  EXPECT_EQ(v, std::vector<double>{1});
  ASSERT_EQ(putd("we\"ird", columns({"co\"l"}), {2}, 1), 0) << trimmed(message_);
  EXPECT_EQ(query("SELECT * FROM \"we\"\"ird\""), "2.0");

  // Text that looks like SQL must be sought as one odd name and fail. Were the quote in the second
  // name not doubled, it would end the identifier and the rest would run as SQL; U still holding
  // 5.0 shows that it did not.
  EXPECT_GT(getd("T; DROP TABLE U", columns({"X"}), v), 0);
  EXPECT_GT(putd("U", columns({"X\" = 0; DROP TABLE U; --"}), {1}, 1), 0);
  EXPECT_EQ(query("SELECT X FROM U"), "5.0");
}

TEST_F(OdbcLink, ConnectionFailuresReportTheDriverWithoutCredentials) {
  EXPECT_GT(connect("no_such_source", "someone", "s3cret-pw"), 0);
  const std::string m = trimmed(message_);
  EXPECT_NE(m, "");
  EXPECT_EQ(m.find("s3cret-pw"), std::string::npos);
  EXPECT_LE(m.size(), 200u);
  // After the failed connect the handle is still there but has no connection, so a read gives a
  // fixed message of its own.
  std::vector<double> v;
  EXPECT_GT(getd("T", columns({"X"}), v), 0);
  EXPECT_EQ(trimmed(message_), "Not connected to a data source.");
  // A second connection on the same handle works.
  ASSERT_EQ(connect(dataSource_, "someone", "s3cret-pw"), 0) << trimmed(message_);
}

TEST_F(OdbcLink, OutputStatementItemsMixNumbersAndTexts) {
  sql("CREATE TABLE OUT (NAME TEXT, V REAL); INSERT INTO OUT VALUES ('old', 0), ('old', 0), ('old', 0);");
  ASSERT_EQ(connect(dataSource_), 0) << trimmed(message_);
  const double a = 1.5, b = -2;
  // Items run row by row, four of them over two columns making two rows. A text is passed as its
  // own pointer, a number as the address of a double, and kinds tells them apart: 1 for text, 0
  // for a number.
  const void *items[] = {"A", &a, "B", &b};
  const int32_t kinds[] = {1, 0, 1, 0};
  int32_t columnCount = 2, itemCount = 4, fileOut = 1, tableRows = 0, written = 0;
  const std::string cols = columns({"NAME", "V"});
  // A nonzero return is success here, unlike the status of the other calls, where success is 0.
  ASSERT_NE(ODBCPUT(&handle_, "OUT", &columnCount, cols.data(), &itemCount, kinds, items, &fileOut, &tableRows,
                    &written, message_),
            0)
      << trimmed(message_);
  // written counts items, not rows: two rows of two make 4. The table has three rows, and fileOut
  // 1 clears the third.
  EXPECT_EQ(written, 4);
  EXPECT_EQ(tableRows, 3);
  EXPECT_EQ(query("SELECT NAME, V FROM OUT ORDER BY rowid"), "A|1.5\nB|-2.0\n-|-");
}

}  // namespace
