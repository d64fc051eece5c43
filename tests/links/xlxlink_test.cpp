// The spreadsheet link on workbooks made here with libxlsxwriter: named
// ranges (workbook and sheet scope), shared strings, a formula, styles and
// a second sheet, read and updated in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/telvxl3.h"
#include "zip_claim.h"

namespace fs = std::filesystem;

namespace {

// A 256-byte blank-padded text as the engine passes it.
struct Text {
  explicit Text(const std::string &s) {
    std::memset(b, ' ', sizeof b);
    std::memcpy(b, s.data(), std::min(s.size(), sizeof b));
  }
  char b[256];
};

std::string trimmed(const char *p, std::size_t n = 256) {
  std::string s(p, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

std::string zipPart(const std::string &file, const std::string &part) {
  int err = 0;
  zip_t *z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return "<no zip>";
  std::string out = "<missing>";
  zip_stat_t st;
  if (zip_stat(z, part.c_str(), 0, &st) == 0) {
    zip_file_t *f = zip_fopen(z, part.c_str(), 0);
    out.assign(st.size, '\0');
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

class XlxLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "telvxl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ + "/book.xlsx";
    lxw_workbook *wb = workbook_new(file_.c_str());
    lxw_worksheet *data = workbook_add_worksheet(wb, "Data");
    lxw_worksheet *other = workbook_add_worksheet(wb, "My Sheet");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(data, 0, 0, "ITEM", bold);
    worksheet_write_string(data, 1, 0, "A", nullptr);
    worksheet_write_string(data, 2, 0, "B", nullptr);
    worksheet_write_number(data, 1, 1, 2, nullptr);
    worksheet_write_number(data, 2, 1, 3, nullptr);
    worksheet_write_number(data, 1, 2, 9, bold);  // X, to be written over
    worksheet_write_formula(data, 0, 3, "=B2+B3", nullptr);
    worksheet_write_string(data, 0, 4, "keep me", bold);
    worksheet_write_string(data, 3, 5, "old", nullptr);  // third cell of NAMES
    worksheet_write_number(other, 0, 0, 42, nullptr);
    worksheet_write_string(other, 0, 1, "text", nullptr);
    workbook_define_name(wb, "ITEMS", "=Data!$A$2:$A$3");
    workbook_define_name(wb, "Cost", "=Data!$B$2:$B$3");
    workbook_define_name(wb, "X", "=Data!$C$2:$C$3");
    workbook_define_name(wb, "TOTAL", "=Data!$D$1");
    workbook_define_name(wb, "NAMES", "=Data!$F$2:$F$4");
    workbook_define_name(wb, "Data!LOCAL", "=Data!$B$3");
    workbook_define_name(wb, "TWO", "=Data!$A$1,Data!$C$1");
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    ASSERT_EQ(XLXINIT(&h_), 1);
    ASSERT_EQ(XLXOPENFILE(&h_, Text(file_).b), 1);
  }
  void TearDown() override {
    XLXEXIT(&h_);
    fs::remove_all(folder_);
  }
  std::vector<double> numbers(const std::string &range, int32_t *result = nullptr) {
    std::vector<double> v(16);
    int32_t capacity = 16, count = 0;
    const int32_t r = XLXRANGEREAD(&h_, Text(range).b, v.data(), &capacity, &count);
    if (result != nullptr) *result = r;
    v.resize(r != 0 ? static_cast<std::size_t>(count) : 0);
    return v;
  }
  std::vector<std::string> members(const std::string &range, int32_t capacity, int32_t *status) {
    std::vector<char> buf(static_cast<std::size_t>(std::max(capacity, 1)) * 32);
    int32_t width = 32, count = 0;
    XLXGETSETMEMBERS(&h_, Text(range).b, buf.data(), &width, &capacity, &count, status);
    std::vector<std::string> out;
    for (int32_t k = 0; *status == 0 && k < count; ++k) out.push_back(trimmed(buf.data() + 32 * k, 32));
    if (*status == 2) out.assign(1, std::to_string(count));
    return out;
  }
  void reopen() {
    ASSERT_EQ(XLXEXIT(&h_), 1);
    ASSERT_EQ(XLXINIT(&h_), 1);
    ASSERT_EQ(XLXOPENFILE(&h_, Text(file_).b), 1);
  }

  std::string folder_, file_;
  void *h_ = nullptr;
};

TEST_F(XlxLink, FindsRangesByNameAndReference) {
  struct Case {
    const char *range;
    int32_t result, row, col, rows, cols;
    const char *sheet;
  } cases[] = {
      {"items", 0, 2, 1, 2, 1, "Data"},          {"COST", 0, 2, 2, 2, 1, "Data"},
      {"LOCAL", 0, 3, 2, 1, 1, "Data"},          {"'My Sheet'!$A$1", 0, 1, 1, 1, 1, "My Sheet"},
      {"Data!B2:C3", 0, 2, 2, 2, 2, "Data"},     {"C3:A1", 0, 1, 1, 3, 3, "Data"},
      {"NOSUCH", 1, 0, 0, 0, 0, ""},             {"Nowhere!A1", 1, 0, 0, 0, 0, ""},
      {"TWO", 1, 0, 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    char sheet[256];
    int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    EXPECT_EQ(XLXGETRANGEINFO(&h_, Text(c.range).b, sheet, &p1, &p2, &p3, &p4), c.result) << c.range;
    if (c.result != 0) continue;
    EXPECT_EQ(trimmed(sheet), c.sheet) << c.range;
    EXPECT_EQ((std::vector<int32_t>{p1, p2, p3, p4}), (std::vector<int32_t>{c.row, c.col, c.rows, c.cols}))
        << c.range;
  }
  // A built reference names the sub-range and is itself a range text.
  char ref[256];
  const int32_t r = 1, c = 2, rows = 3, cols = 2, far = 16384;
  ASSERT_EQ(XLXBUILDRANGE(&h_, Text("My Sheet").b, &r, &c, &rows, &cols, ref), 1);
  EXPECT_EQ(trimmed(ref), "'My Sheet'!$B$1:$C$3");
  int32_t count = 0;
  XLXGETCELLCOUNT(&h_, ref, &count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(XLXBUILDRANGE(&h_, Text("My Sheet").b, &r, &far, &rows, &cols, ref), 0);
  EXPECT_EQ(XLXBUILDRANGE(&h_, Text("Elsewhere").b, &r, &c, &rows, &cols, ref), 0);
  XLXGETCELLCOUNT(&h_, Text("NOSUCH").b, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(XlxLink, ReadsMembersAndNumbers) {
  int32_t status = -1;
  EXPECT_EQ(members("ITEMS", 4, &status), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(status, 0);
  // Too small a buffer: status 2 and the count needed.
  EXPECT_EQ(members("ITEMS", 1, &status), std::vector<std::string>{"2"});
  EXPECT_EQ(status, 2);
  members("NOSUCH", 4, &status);
  EXPECT_EQ(status, 1);
  members("TWO", 4, &status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(numbers("COST"), (std::vector<double>{2, 3}));
  EXPECT_EQ(numbers("'My Sheet'!A1"), std::vector<double>{42});
  // A cell holding text, or nothing, is no number.
  int32_t result = -1;
  numbers("ITEMS", &result);
  EXPECT_EQ(result, 0);
  numbers("Data!G1", &result);
  EXPECT_EQ(result, 0);
}

TEST_F(XlxLink, WritesInPlaceKeepingTheRestOfTheWorkbook) {
  const std::string secondSheet = zipPart(file_, "xl/worksheets/sheet2.xml");
  const std::string styles = zipPart(file_, "xl/styles.xml");
  // X and TOTAL in one call; TOTAL's formula gives way to the value.
  const char names[] = "XTOTAL";
  const int32_t count = 2, ends[] = {1, 6}, starts[] = {1, 3, 4}, keep = 0;
  const double values[] = {1, 4, 0.1 + 0.2};
  int32_t found = 0, mismatches = 0, transferred = 0;
  ASSERT_EQ(XLXPUTNUMERICVALUES(&h_, &count, names, ends, values, starts, &keep, &found, &mismatches, &transferred),
            1);
  EXPECT_EQ((std::vector<int32_t>{found, mismatches, transferred}), (std::vector<int32_t>{2, 0, 3}));
  // Two names into three cells: with FILOUT 1 the third is cleared.
  const char members[] = "A                               B                               ";
  const int32_t n = 2, width = 32, clear = 1;
  int32_t cells = 0, status = -1;
  XLXPUTSETMEMBERS(&h_, Text("NAMES").b, members, &n, &width, &cells, &clear, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cells, 3);
  XLXPUTSETMEMBERS(&h_, Text("NOSUCH").b, members, &n, &width, &cells, &clear, &status);
  EXPECT_EQ(status, 1);
  reopen();

  EXPECT_EQ(numbers("X"), (std::vector<double>{1, 4}));
  EXPECT_EQ(numbers("TOTAL"), std::vector<double>{0.1 + 0.2});
  int32_t st = -1;
  EXPECT_EQ(this->members("NAMES", 4, &st), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(this->members("Data!E1", 1, &st), std::vector<std::string>{"keep me"});
  EXPECT_EQ(numbers("COST"), (std::vector<double>{2, 3}));
  EXPECT_EQ(zipPart(file_, "xl/worksheets/sheet2.xml"), secondSheet);
  EXPECT_EQ(zipPart(file_, "xl/styles.xml"), styles);
  const std::string sheet = zipPart(file_, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"C2\" s=\"1\"><v>1</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>0.30000000000000004</v>"), std::string::npos);
  EXPECT_NE(zipPart(file_, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(XlxLink, OutputStatementItemsAndTheRangeRest) {
  const double v = -2.5;
  const void *items[] = {"label", &v};
  const int32_t kinds[] = {1, 0}, n = 2, keep = 0;
  int32_t cells = 0, written = 0;
  ASSERT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("Data!A2:A4").b, &n, kinds, items, &keep, &cells, &written), 1);
  EXPECT_EQ((std::vector<int32_t>{cells, written}), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("NOSUCH").b, &n, kinds, items, &keep, &cells, &written), 0);
  reopen();
  int32_t status = -1;
  EXPECT_EQ(members("Data!A2:A3", 4, &status), (std::vector<std::string>{"label", "-2.5"}));
}

// Replaces one part of a workbook file.
void replacePart(const std::string &file, const std::string &part, const std::string &bytes) {
  int err = 0;
  zip_t *z = zip_open(file.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  zip_source_t *src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(zip_file_add(z, part.c_str(), src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(XlxLink, SheetsNestedAMillionDeepReadOrFailWithoutCrashing) {
  const std::string sheet = zipPart(file_, "xl/worksheets/sheet1.xml");
  const std::size_t end = sheet.find("</sheetData>");
  ASSERT_NE(end, std::string::npos);
  std::string open, close;
  for (int k = 0; k < 1000000; ++k) {
    open += "<x>";
    close += "</x>";
  }
  // Closed: the rows beside the nest read as before, and the sheet is
  // written back whole.
  ASSERT_EQ(XLXEXIT(&h_), 1);
  replacePart(file_, "xl/worksheets/sheet1.xml",
              sheet.substr(0, end) + open + "deep" + close + sheet.substr(end));
  ASSERT_EQ(XLXINIT(&h_), 1);
  ASSERT_EQ(XLXOPENFILE(&h_, Text(file_).b), 1);
  EXPECT_EQ(numbers("COST"), (std::vector<double>{2, 3}));
  const double v = 5;
  const void *items[] = {&v, &v};
  const int32_t kinds[] = {0, 0}, n = 2, keep = 0;
  int32_t cells = 0, written = 0;
  ASSERT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("X").b, &n, kinds, items, &keep, &cells, &written), 1);
  reopen();
  EXPECT_EQ(numbers("X"), (std::vector<double>{5, 5}));
  EXPECT_NE(zipPart(file_, "xl/worksheets/sheet1.xml").find(open + "deep" + close), std::string::npos);
  // Never closed: the sheet does not parse, so the workbook does not open
  // (the engine says it cannot open the file) and nothing reads from it.
  ASSERT_EQ(XLXEXIT(&h_), 1);
  replacePart(file_, "xl/worksheets/sheet1.xml", sheet.substr(0, end) + open);
  ASSERT_EQ(XLXINIT(&h_), 1);
  EXPECT_EQ(XLXOPENFILE(&h_, Text(file_).b), 0);
  int32_t result = -1;
  EXPECT_TRUE(numbers("COST", &result).empty());
  EXPECT_EQ(result, 0);
}

TEST_F(XlxLink, FailedSaveLeavesTheFileAndNoStrayFile) {
  const double v = 5;
  const void *items[] = {&v};
  const int32_t kinds[] = {0}, n = 1, keep = 0;
  int32_t cells = 0, written = 0;
  ASSERT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("X").b, &n, kinds, items, &keep, &cells, &written), 1);
  // The file under the open workbook is no workbook any more: the save
  // cannot carry its parts over and must not touch it.
  std::ofstream(file_, std::ios::trunc) << "not a workbook";
  EXPECT_EQ(XLXEXIT(&h_), 0);
  EXPECT_EQ(h_, nullptr);
  std::ifstream in(file_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a workbook");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  // No workbook opened: the calls fail rather than write anywhere.
  ASSERT_EQ(XLXINIT(&h_), 1);
  EXPECT_EQ(XLXOPENFILE(&h_, Text(folder_ + "/missing.xlsx").b), 0);
  EXPECT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("X").b, &n, kinds, items, &keep, &cells, &written), 0);
  char name[256] = "x";
  EXPECT_EQ(XLXGETNAMEOFACTIVEWORKBOOK(&h_, name), 0);
  EXPECT_EQ(name[0], 0);
}

// The size of a part as written.
uint32_t partSize(const std::string &file, const std::string &part) {
  return static_cast<uint32_t>(zipPart(file, part).size());
}

// A part's claim that its data cannot hold is refused, not allocated: one
// that the compressed data cannot hold (deflate makes at most about 1032
// bytes of one) before anything is read, one whose data ends early when it
// does. Read at open, the workbook does not open; carried over by a save,
// the save refuses and the file stays as it was.
TEST_F(XlxLink, ClaimsThePartsCannotHoldAreRefused) {
  ASSERT_EQ(XLXEXIT(&h_), 1);
  const std::string sheet = "xl/worksheets/sheet1.xml", styles = "xl/styles.xml";
  const std::string original = fileBytes(file_);
  const struct {
    std::string part;
    uint32_t claim;
    bool opens;
  } cases[] = {
      {sheet, 512u << 20, false},
      {sheet, partSize(file_, sheet) + 1000, false},
      {styles, 512u << 20, true},
      {styles, partSize(file_, styles) + 1000, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part + " " + std::to_string(c.claim));
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << original;
    ASSERT_TRUE(claimSize(file_, c.part, c.claim));
    const std::string claimed = fileBytes(file_);
    ASSERT_EQ(XLXINIT(&h_), 1);
    ASSERT_EQ(XLXOPENFILE(&h_, Text(file_).b), c.opens ? 1 : 0);
    if (c.opens) {
      const double v = 5;
      const void *items[] = {&v};
      const int32_t kinds[] = {0}, n = 1, keep = 0;
      int32_t cells = 0, written = 0;
      ASSERT_EQ(XLXMIXEDRANGEWRITE(&h_, Text("X").b, &n, kinds, items, &keep, &cells, &written), 1);
      EXPECT_EQ(XLXEXIT(&h_), 0);
    } else {
      EXPECT_EQ(XLXEXIT(&h_), 1);
    }
    EXPECT_EQ(fileBytes(file_), claimed);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
  h_ = nullptr;
}

// With FILOUT 1 a range of the whole sheet is written as a small one: the
// values first, then the cells the sheet holds are cleared; the cells it
// does not hold are not visited one by one.
TEST_F(XlxLink, WholeSheetFiloutLeavesTheCellsAsASmallRangeDoes) {
  ASSERT_EQ(XLXEXIT(&h_), 1);
  const std::string small = folder_ + "/small.xlsx";
  fs::copy_file(file_, small);
  const double a = 7, b = 8;
  const void *items[] = {&a, &b};
  const int32_t kinds[] = {0, 0}, n = 2, fill = 1;
  struct Result {
    int32_t cells = 0, written = 0;
  } results[2];
  const std::string books[] = {small, file_};
  const std::string ranges[] = {"Data!A1:C2", "Data!A1:XFD1048576"};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(XLXINIT(&h_), 1);
    ASSERT_EQ(XLXOPENFILE(&h_, Text(books[k]).b), 1);
    ASSERT_EQ(XLXMIXEDRANGEWRITE(&h_, Text(ranges[k]).b, &n, kinds, items, &fill, &results[k].cells,
                                 &results[k].written),
              1);
    ASSERT_EQ(XLXEXIT(&h_), 1);
  }
  EXPECT_EQ(results[0].cells, 6);
  EXPECT_EQ(results[1].cells, 2147483647);
  EXPECT_EQ(results[0].written, 2);
  EXPECT_EQ(results[1].written, 2);
  int32_t status = -1;
  std::vector<std::string> kept[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(XLXINIT(&h_), 1);
    ASSERT_EQ(XLXOPENFILE(&h_, Text(books[k]).b), 1);
    kept[k] = members("Data!A1:C2", 6, &status);
    EXPECT_EQ(status, 0);
    if (k == 1) {
      EXPECT_EQ(members("Data!A1:F4", 24, &status), (std::vector<std::string>{"7", "8"}));
    }
    ASSERT_EQ(XLXEXIT(&h_), 1);
  }
  EXPECT_EQ(kept[0], (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(kept[1], kept[0]);
  ASSERT_EQ(XLXINIT(&h_), 1);
}

// A save puts the workbook in place whole: through a link, the link stays
// and its file is replaced; on a full disk (a file-size limit at half the
// workbook, in a child process) the save fails and the file is as it was.
TEST_F(XlxLink, SavesReplaceTheWorkbookWholeOrNotAtAll) {
  ASSERT_EQ(XLXEXIT(&h_), 1);
  const std::string link = folder_ + "/link.xlsx";
  fs::create_symlink("book.xlsx", link);
  auto writeX = [&](double v) {
    void *h = nullptr;
    const void *items[] = {&v, &v};
    const int32_t kinds[] = {0, 0}, n = 2, keep = 0;
    int32_t cells = 0, written = 0;
    if (XLXINIT(&h) != 1 || XLXOPENFILE(&h, Text(link).b) != 1 ||
        XLXMIXEDRANGEWRITE(&h, Text("X").b, &n, kinds, items, &keep, &cells, &written) != 1) {
      XLXEXIT(&h);
      return -1;
    }
    return static_cast<int>(XLXEXIT(&h));
  };
  ASSERT_EQ(writeX(6), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), "book.xlsx");
  reopen();
  EXPECT_EQ(numbers("X"), (std::vector<double>{6, 6}));
  ASSERT_EQ(XLXEXIT(&h_), 1);

  const std::string before = fileBytes(file_);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = before.size() / 2;
    const struct rlimit cap = {limit, limit};
    const int saved = setrlimit(RLIMIT_FSIZE, &cap) == 0 ? writeX(7) : -2;
    _exit(write(pipeFds[1], &saved, sizeof saved) == sizeof saved ? 0 : 1);
  }
  close(pipeFds[1]);
  int saved = -3;
  EXPECT_EQ(read(pipeFds[0], &saved, sizeof saved), static_cast<ssize_t>(sizeof saved));
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(fileBytes(file_), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  ASSERT_EQ(XLXINIT(&h_), 1);
}

}  // namespace
