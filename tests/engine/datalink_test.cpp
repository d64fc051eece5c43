// Models that read and write a real database through @ODBC (the SQLite
// ODBC driver behind the driver manager) and a real workbook through @OLE.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <filesystem>

#include <string>
#include <vector>

#include "engine/data/telvxl3.h"
#include "engine_fixture.h"
#include "odbc_fixture.h"
#include "tests/support/sanitized.h"
#include "zip_claim.h"

namespace {

using namespace enginetest;

// The shop model: ITEMS and COST come in, X goes out.
std::string shopModel(const std::string &input, const std::string &output) {
  // With costs 2 and 3 the optimum is easy to check by hand: B has the higher cost and goes to its
  // bound 4, the sum limit 5 leaves 1 for A, and the objective is 2*1 + 3*4 = 14. The output
  // statements stand in a second DATA section; an empty text leaves that section empty, for tests
  // that look only at the input.
  return "MODEL:\nSETS:\n ITEMS: COST, X;\nENDSETS\nDATA:\n" + input +
         "\nENDDATA\nMAX = @SUM(ITEMS(i): COST(i)*X(i));\n@FOR(ITEMS(i): X(i) <= 4);\n"
         "@SUM(ITEMS(i): X(i)) <= 5;\nDATA:\n" + output + "\nENDDATA\nEND\n";
}

// Gives each test its own database, with COSTS as the input table and RESULTS as the output table.
class DataLinks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ODBC_FILES_OR_SKIP(db_);
    // RESULTS already has a record for each item, with X still NULL, so an export has rows to
    // write over. A test that needs an empty table creates its own.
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
  // The two records are still the only ones: the export filled the existing rows in the order of
  // the set and added none.
  EXPECT_EQ(db_.query("SELECT ITEMS, X FROM RESULTS ORDER BY rowid"), "A|1.0\nB|4.0");
  const int summary = findLine(lines, "    Export Summary Report");
  ASSERT_GE(summary, 0) << ::testing::PrintToString(lines);
  // The block is compared line by line from its heading on, so a change in wording, spacing or
  // order fails here. Both lengths are 2, one for the members A and B and one for the records of
  // the table.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + summary, lines.begin() + summary + 10),
            (std::vector<std::string>{"    Export Summary Report", "    ---------------------",
                                      "    Transfer Method:       ODBC BASED", "    ODBC Data Source:      testdb",
                                      "    Data Table Name:       RESULTS", "    Columns Specified:              1",
                                      "        X", "    TELVAR Column Length:           2",
                                      "    Database Column Length:         2", ""}));
}

TEST_F(DataLinks, OutputStatementsFillColumnsRecordByRecord) {
  // This table starts without records, so the export has to add them, unlike the export into
  // RESULTS.
  db_.sql("CREATE TABLE OUT (X REAL, C REAL);");
  const auto lines = run(shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS', 'ITEMS', 'COST');",
                                   "@ODBC('testdb', 'OUT', 'X', 'C') = @WRITEFOR(ITEMS(i): X(i), COST(i));") +
                         "GO\nQUIT\n");
  // Each pass of @WRITEFOR gives one record, and its values go to the columns in the order they
  // are named: A gives 1 and 2, B gives 4 and 3.
  EXPECT_EQ(db_.query("SELECT X, C FROM OUT ORDER BY rowid"), "1.0|2.0\n4.0|3.0") << ::testing::PrintToString(lines);
  const int summary = findLine(lines, "    Export Summary Report");
  ASSERT_GE(summary, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 5)], "    Columns Specified:              2");
  // The column names are listed under the count, so with two of them this line moves to offset 8;
  // with a single column it stands at 7.
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 8)], "    TELVAR Column Length:           2");
}

TEST_F(DataLinks, QuotedTablesUnknownSourcesAndCredentials) {
  // In SQL a doubled quote inside a quoted name stands for one quote, so the table is called
  // RES"ULTS, just as the model writes it. Its two zeros must be replaced by the solution.
  db_.sql("CREATE TABLE \"RES\"\"ULTS\" (X REAL); INSERT INTO \"RES\"\"ULTS\" VALUES (0), (0);");
  // A table name holding a double quote is just a name.
  auto lines = run("DBUID\nann\nDBPWD\nsecret-pw\n" +
                   shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS', 'ITEMS', 'COST');",
                             "@ODBC('testdb', 'RES\"ULTS', 'X') = X;") +
                   "GO\nQUIT\n");
  EXPECT_EQ(db_.query("SELECT X FROM \"RES\"\"ULTS\" ORDER BY rowid"), "1.0\n4.0");
  // The password was typed as a command line of its own, so this also checks that no echo of the
  // input shows it.
  for (const std::string &line : lines) EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
  // An unknown data source: message 38 with the driver's words.
  lines = run(shopModel("ITEMS, COST = @ODBC('nosuch', 'COSTS', 'ITEMS', 'COST');", "") + "GO\nQUIT\n");
  EXPECT_GE(findLine(lines, " [Error Code:   38]"), 0) << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, "  The ODBC server returned the following error message:"), 0);
  // A table that does not exist, named like a statement, stays a name.
  lines = run(shopModel("ITEMS, COST = @ODBC('testdb', 'COSTS; DROP TABLE RESULTS', 'ITEMS', 'COST');", "") +
              "GO\nQUIT\n");
  // If the text after the semicolon had been run as a statement, RESULTS would be gone and this
  // count would not be 2.
  EXPECT_EQ(db_.query("SELECT COUNT(*) FROM RESULTS"), "2");
}

// Builds a small workbook in a folder of its own for each test. The ranges ITEMS and COST hold the
// input, while X and NAMES point at empty cells for the output.
class WorkbookLinks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // mkdtemp writes the unique ending into the text it is given, so it needs the string's own
    // buffer; the folder name is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "telvwb-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    book_ = folder_ + "/shop.xlsx";
    lxw_workbook *wb = workbook_new(book_.c_str());
    lxw_worksheet *data = workbook_add_worksheet(wb, "Data");
    lxw_worksheet *notes = workbook_add_worksheet(wb, "Notes");
    worksheet_write_string(data, 0, 0, "Item", nullptr);
    worksheet_write_string(data, 1, 0, "A", nullptr);
    worksheet_write_string(data, 2, 0, "B", nullptr);
    worksheet_write_number(data, 1, 1, 2, nullptr);
    worksheet_write_number(data, 2, 1, 3, nullptr);
    // Rows and columns count from zero, so this is cell F1. The library does not calculate: it
    // stores the formula with 0 as its cached result, which is why a later read gives 0 and not 6.
    worksheet_write_formula(data, 0, 5, "=B2*B3", nullptr);
    worksheet_write_string(notes, 0, 0, "keep", nullptr);
    workbook_define_name(wb, "ITEMS", "=Data!$A$2:$A$3");
    workbook_define_name(wb, "COST", "=Data!$B$2:$B$3");
    workbook_define_name(wb, "X", "=Data!$C$2:$C$3");
    workbook_define_name(wb, "NAMES", "=Data!$D$2:$D$3");
    // The workbook is written to disk only here, and the call also frees it, so the sheet pointers
    // must not be used afterwards.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    EngineTest::TearDown();
  }
  // Reads a range back through the link: numbers, or texts when asked.
  std::vector<std::string> cells(const std::string &range) {
    void *h = nullptr;
    XLXINIT(&h);
    char book[256], text[256];
    // The link takes fixed fields of 256 characters padded with blanks, not texts ending in a
    // zero. The path and the range must therefore fit into 256 characters, since memcpy does not
    // check.
    std::memset(book, ' ', 256);
    std::memcpy(book, book_.data(), book_.size());
    std::memset(text, ' ', 256);
    std::memcpy(text, range.data(), range.size());
    std::vector<std::string> out;
    // A result other than 0 means that the file is open. When it cannot be opened the list stays
    // empty, and the comparison in the calling test fails.
    if (XLXOPENFILE(&h, book) != 0) {
      char names[8 * 32];
      int32_t width = 32, capacity = 8, count = 0, status = 0;
      // There is room for eight texts of 32 characters, enough for the largest range read here,
      // Data!A1:B3. Blank cells are left out of the answer: that range has six cells, but B1 is
      // empty and five texts come back.
      XLXGETSETMEMBERS(&h, text, names, &width, &capacity, &count, &status);
      for (int32_t k = 0; status == 0 && k < count; ++k) {
        std::string s(names + 32 * k, 32);
        // For a text of blanks only, the search gives npos, and adding 1 wraps it to 0, so the
        // whole text is erased.
        s.erase(s.find_last_not_of(' ') + 1);
        out.push_back(s);
      }
    }
    XLXEXIT(&h);
    return out;
  }
  std::string folder_, book_;
};

TEST_F(WorkbookLinks, WorkbookInSolveAndOut) {
  // The input and the output use the same file, so the link has to read it and later save over it
  // within one run.
  const std::string in = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  const std::string out = "@OLE('" + book_ + "', 'X', 'NAMES') = X, ITEMS;";
  const auto lines = run(shopModel(in, out) + "GO\nQUIT\n");
  const std::string objective = "  Objective value:" + std::string(30, ' ') + "14.00000";
  EXPECT_GE(findLine(lines, objective), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(cells("X"), (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(cells("NAMES"), (std::vector<std::string>{"A", "B"}));
  // The rest of the workbook: other cells, the formula's place, the second sheet.
  EXPECT_EQ(cells("Data!A1:B3"), (std::vector<std::string>{"Item", "A", "2", "B", "3"}));
  EXPECT_EQ(cells("Notes!A1"), std::vector<std::string>{"keep"});
  EXPECT_EQ(cells("Data!F1"), std::vector<std::string>{"0"});  // the formula with its cached value
  const int summary = findLine(lines, "    Export Summary Report");
  ASSERT_GE(summary, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 2)], "    Transfer Method:       OLE BASED");
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 4)], "    Ranges Specified:               2");
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 7)], "    Ranges Found:                   2");
  // Two values of X and two item names make four.
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 9)], "    Values Transferred:             4");
}

TEST_F(WorkbookLinks, OutputStatementsSplitRecordsAndGrowAnAnchorCell) {
  const std::string in = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  // The first statement names as many ranges as a record has values, the second gives one cell for
  // all of them.
  const std::string out = "@OLE('" + book_ + "', 'X', 'NAMES') = @WRITEFOR(ITEMS(i): X(i), COST(i));\n"
                          "@OLE('" + book_ + "', 'Data!H1') = @WRITEFOR(ITEMS(i): X(i), COST(i));";
  const auto lines = run(shopModel(in, out) + "GO\nQUIT\n");
  // Two ranges: value r of every record goes to range r.
  EXPECT_EQ(cells("X"), (std::vector<std::string>{"1", "4"})) << ::testing::PrintToString(lines);
  // NAMES receives the second value of each record, here the costs.
  EXPECT_EQ(cells("NAMES"), (std::vector<std::string>{"2", "3"}));
  // One cell: grown to the records (rows) and a record's values (columns).
  EXPECT_EQ(cells("Data!H1:I2"), (std::vector<std::string>{"1", "2", "4", "3"}));
  const int summary = findLine(lines, "    Export Summary Report");
  ASSERT_GE(summary, 0);
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 4)], "    Range Name:            X");
  // With @WRITEFOR the summary describes a single range, so offset 4 holds its name where the
  // plain form has the number of ranges.
  EXPECT_EQ(lines[static_cast<std::size_t>(summary + 5)], "    Cells in Range:                 2");
}

TEST_F(WorkbookLinks, UnknownRangeIsReported) {
  // The input is split into two statements so that ITEMS is read without trouble and the message
  // can only concern the second range.
  const std::string in = "ITEMS = @OLE('" + book_ + "', 'ITEMS'); COST = @OLE('" + book_ + "', 'NOSUCH');";
  const auto lines = run(shopModel(in, "") + "GO\nQUIT\n");
  EXPECT_GE(findLine(lines, " [Error Code:   53]"), 0) << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, " Unable to locate range name: NOSUCH"), 0) << ::testing::PrintToString(lines);
  // One range for two objects must have two columns.
  const std::string read = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  // COST is a named range of one column, B2:B3, while two objects are to be written to it. The
  // input is valid here, so the refusal comes from the output.
  const auto split = run(shopModel(read, "@OLE('" + book_ + "', 'COST') = X, COST;") + "GO\nQUIT\n");
  EXPECT_GE(findLine(split, " [Error Code:  227]"), 0) << ::testing::PrintToString(split);
  EXPECT_GE(findLine(split, " The following range: COST"), 0) << ::testing::PrintToString(split);
}

TEST_F(WorkbookLinks, SheetThatDoesNotParseCannotBeOpened) {
  // The first sheet's elements are left open: the part is no XML document.
  int err = 0;
  zip_t *z = zip_open(book_.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  // The text is static because libzip reads the buffer only when the archive is closed; the final
  // 0 of zip_source_buffer tells it not to free the memory. The size less one leaves out the
  // terminating zero.
  static const char kBroken[] = "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><x><x><x>";
  zip_source_t *src = zip_source_buffer(z, kBroken, sizeof kBroken - 1, 0);
  ASSERT_NE(src, nullptr);
  // Replaces the part of the first sheet, Data, under its old name. Once this succeeds the archive
  // owns the source, so it is not freed here.
  ASSERT_GE(zip_file_add(z, "xl/worksheets/sheet1.xml", src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
  const std::string in = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  const auto lines = run(shopModel(in, "") + "GO\nQUIT\n");
  EXPECT_GE(findLine(lines, " [Error Code:   48]"), 0) << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, " Unable to open file:"), 0) << ::testing::PrintToString(lines);
  // findLine gives a negative number when nothing matches: after the failed read there must be no
  // solution.
  EXPECT_LT(findLine(lines, "  Objective value:"), 0) << ::testing::PrintToString(lines);
}

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when missing.
long statusKb(const std::string &key) {
  std::ifstream in("/proc/self/status");
  // The key has to stand at the start of the line. atol then skips the blanks and stops before the
  // unit.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// A workbook of a few kB whose zip directory claims 512 MB for its sheet is
// one that cannot be opened (48), and the claim is never allocated: under a
// 2 GB address-space limit the run grows by less than 100 MB.
TEST_F(WorkbookLinks, AClaimedHugeSheetIsNeitherAllocatedNorRead) {
  ASSERT_TRUE(claimSize(book_, "xl/worksheets/sheet1.xml", 512u << 20));
  const std::string in = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The run happens in a child process, because the address-space limit and the memory peak belong
  // to a whole process and would otherwise affect the tests that follow.
  const pid_t child = fork();
  if (child == 0) {
    // The values stand for failure until the run replaces them, so a limit that cannot be set
    // shows up in the parent as a failed check.
    long answer[2] = {0, -1};
    // The address sanitizer reserves far more than the limit for itself.
    const struct rlimit cap = {rlim_t{2} << 30, rlim_t{2} << 30};
    if (QUORV_ASAN || setrlimit(RLIMIT_AS, &cap) == 0) {
      const long before = statusKb("VmRSS:");
      const auto lines = run(shopModel(in, "") + "GO\nQUIT\n");
      answer[0] = findLine(lines, " [Error Code:   48]") >= 0 && findLine(lines, "  Objective value:") < 0;
      // VmHWM is the peak, so memory that was taken and given back during the run counts too; the
      // current size would miss it.
      answer[1] = statusKb("VmHWM:") - before;
    }
    // _exit leaves at once, without destructors or the fixture's TearDown, so the child does not
    // delete the folder the parent still uses.
    _exit(write(fds[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
  }
  // The parent gives up its own writing end first. Otherwise a child that died without an answer
  // would leave the read below waiting for ever.
  close(fds[1]);
  long answer[2] = {0, -1};
  EXPECT_EQ(read(fds[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(answer[0], 1);
  // The sanitizer's own bookkeeping adds to the process size, so the growth is judged only without
  // it.
  if (!QUORV_ASAN) {
    EXPECT_GE(answer[1], 0);
    // Both figures are in kB, so the limit is 100 MB, well below the 512 MB claimed.
    EXPECT_LT(answer[1], 100 * 1024);
  }
}

// The save carries every part it did not write over, and refuses one whose
// claim its data cannot hold: error 30, and the workbook stays as it was.
TEST_F(WorkbookLinks, ASaveThatCannotCarryAPartLeavesTheWorkbook) {
  ASSERT_TRUE(claimSize(book_, "xl/styles.xml", 512u << 20));
  // Taken after the claim was planted, so the comparison covers just what the run does to the
  // file.
  const std::string before = fileBytes(book_);
  const std::string in = "ITEMS, COST = @OLE('" + book_ + "', 'ITEMS', 'COST');";
  const auto lines = run(shopModel(in, "@OLE('" + book_ + "', 'X') = X;") + "GO\nQUIT\n");
  // The solve still succeeds, because the changed part is the styles and not the sheet with the
  // data; the refusal comes at the save.
  EXPECT_GE(findLine(lines, "  Objective value:" + std::string(30, ' ') + "14.00000"), 0)
      << ::testing::PrintToString(lines);
  EXPECT_GE(findLine(lines, " [Error Code:   30]"), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(fileBytes(book_), before);
  // One entry in the folder means the workbook alone: the abandoned save left no temporary file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

}  // namespace
