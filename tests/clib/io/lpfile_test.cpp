// Quorv text files: what the reader makes of the format's edge cases (and
// the lines it prints for bad text), the writer's exact lines and refusals,
// and round trips of random models that must come back bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/io/lpwrite.h"
#include "model_file_util.h"
#include "tiny_lp.h"

namespace {

// The library's infinite bound. A column with bounds [0, kInf] needs no bound line in the text,
// and FREE stands for [-kInf, kInf].
constexpr double kInf = 1e30;

// The linear model as the library holds it, for comparisons.
struct Snapshot {
  // 1 for minimize and -1 for maximize. Each entry of `columns` below holds (row, value) pairs in
  // stored order, so a comparison also notices reordered entries.
  int sense = 0;
  std::vector<double> cost, lower, upper, rhs;
  std::string rowTypes, colTypes;
  std::vector<std::vector<std::pair<int, double>>> columns;
  std::vector<std::string> rowNames, colNames;
};

// Arrays the model may lack are replaced by what their absence means, so that a model without them
// compares equal to one that spells out the same data.
Snapshot snapshot(const QuorvModel* m) {
  Snapshot s;
  s.sense = m->objSense;
  const int n = m->numCols;
  s.cost.assign(m->objCoef, m->objCoef + n);
  s.lower.assign(m->lower, m->lower + n);
  s.upper.assign(m->upper, m->upper + n);
  s.rhs.assign(m->rhs, m->rhs + m->numRows);
  s.rowTypes.assign(m->rowTypes, m->rowTypes + m->numRows);
  // Without a type array each column counts as continuous.
  s.colTypes = m->colTypes != nullptr ? std::string(m->colTypes, m->colTypes + n)
                                      : std::string(static_cast<size_t>(n), 'C');
  for (int j = 0; j < n; ++j) {
    std::vector<std::pair<int, double>> col;
    // With colLen the entries of a column may end before the next column starts; without it the
    // next start marks the end.
    const int len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - m->colStart[j];
    for (int p = m->colStart[j]; p < m->colStart[j] + len; ++p)
      col.emplace_back(m->rowIndex[p], m->aValues[p]);
    s.columns.push_back(col);
    s.colNames.push_back(m->colNames != nullptr ? m->colNames[j] : "");
  }
  // A missing name array and an empty name both become "", which the round trip test takes as
  // unnamed.
  for (int i = 0; i < m->numRows; ++i) s.rowNames.push_back(m->rowNames != nullptr ? m->rowNames[i] : "");
  return s;
}

// Stricter than ==: 0.0 and -0.0 differ here, and a NaN equals an identical NaN.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each read_text() call overwrites the same scratch file and reads it into a fresh model, which
// model(), col() and entry() then inspect. Pointers and values taken from an earlier read should
// not be expected to describe the new one.
class LpFileTest : public ::testing::Test {
 protected:
  // Reads the text; the code, with what went to the standard error stream.
  int read_text(const std::string& text, std::string* err = nullptr) {
    const std::string path = dir_.file("model.lp");
    spill(path, text);
    // The capture surrounds the read alone and is ended before anything is checked, so the text
    // compared by a test is the reader's own output.
    testing::internal::CaptureStderr();
    const int rc = QVreadQuorvFile(models_.fresh(), path.c_str());
    const std::string printed = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = printed;
    return rc;
  }
  QuorvModel* model() const { return models_.get(); }
  // Looks a column up by name, so that a test need not depend on the order in which the reader
  // numbers columns. An unknown name gives -1, which is not a valid index for the arrays.
  int col(const std::string& name) const {
    for (int j = 0; j < model()->numCols; ++j)
      if (name == model()->colNames[j]) return j;
    return -1;
  }
  // Returns NAN for a position with no stored entry. As NAN equals nothing, a test expecting 0.0
  // passes only when an explicit zero is stored.
  double entry(int row, int column) const {
    const QuorvModel* m = model();
    for (int p = m->colStart[column]; p < m->colStart[column] + m->colLen[column]; ++p)
      if (m->rowIndex[p] == row) return m->aValues[p];
    return NAN;
  }

  ScratchDir dir_;
  ModelHolder models_;
};

TEST_F(LpFileTest, ReaderEdgeCases) {
  struct Case {
    const char* text;
    int code;
    int rows;
    int cols;
  };
  // Several cases differ by one detail. A row without terms is accepted after a label but not
  // without one; "subject to" takes one blank, not two; a bound line for the unknown column z adds
  // no column, so that case still has two; and "!" hides the rest of its own line but not the
  // next.
  const Case cases[] = {
      {"MAX x ST x <= 4 END", 0, 1, 1},
      {"min 2x+3y st c1) x+y>=1 c2) x-y=0", 0, 2, 2},
      {"MAX x ST x - x + 3 y >= - 2", 0, 1, 2},
      {"Maxi MAXIMUM + INTEGERS s.t. MAXIMUM <= 1 inte INTEGERS", 0, 1, 2},
      {"max x + y st x <= 1 SUB x -5 SUB y +5 SUB z 5", 0, 1, 2},
      {"max x + y + z st x + y + z <= 1 INT 2.9", 0, 1, 3},
      {"max x st c1) >= -5 x <= 1", 0, 2, 1},
      {"max x st >= -5 x <= 1", 2003, 0, 0},
      {"max x st x <= 1 ! ST x >= 7\n y >= 2", 0, 2, 2},
      {"max x st r1) x <= 1 r1) x >= 0", 2003, 0, 0},
      {"max x st x <= 1 QCP", 2029, 0, 0},
      {"max x st 2x) x <= 1", 0, 1, 1},
      {"max 1E5 st E5 <= 1", 0, 1, 1},
      {"max x subject to x <= 1", 0, 1, 1},
      {"max x subject  to x <= 1", 2003, 0, 0},
      {"max x S.T x <= 1", 2003, 0, 0},
      {"TITLE my model ! x\nmax x st x <= 1 $ garbage * ;", 0, 1, 1},
      {"max x st x <= 1 FREE x GIN x GIN 3", 0, 1, 1},
      {"max x st x <= 3 x", 2003, 0, 0},
      {"max x st . x <= .5", 0, 1, 1},
      {"max st x <= 1", 2003, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_text(c.text), c.code);
    // Failed reads are checked too: they must leave the model with no rows and no columns.
    EXPECT_EQ(model()->numRows, c.rows);
    EXPECT_EQ(model()->numCols, c.cols);
  }
}

TEST_F(LpFileTest, ReaderMeanings) {
  ASSERT_EQ(read_text("MAX x ST x <= 4 END"), 0);
  EXPECT_EQ(model()->objSense, -1);
  EXPECT_EQ(model()->rowTypes[0], 'L');
  EXPECT_EQ(model()->rhs[0], 4.0);
  // No row has a label, so the name array itself is absent rather than filled with empty strings.
  EXPECT_EQ(model()->rowNames, nullptr);

  ASSERT_EQ(read_text("min 2x+3y st c1) x+y>=1 c2) x-y=0"), 0);
  EXPECT_EQ(model()->objSense, 1);
  EXPECT_EQ(model()->objCoef[col("x")], 2.0);
  EXPECT_EQ(model()->objCoef[col("y")], 3.0);
  EXPECT_STREQ(model()->rowNames[0], "c1");
  EXPECT_STREQ(model()->rowNames[1], "c2");
  EXPECT_EQ(model()->rowTypes[1], 'E');
  EXPECT_EQ(entry(1, col("y")), -1.0);

  // Repeated columns sum in place of their first occurrence; a sum of 0
  // stays as an explicit entry.
  ASSERT_EQ(read_text("MAX x ST x - x + 3 y >= - 2"), 0);
  // The sign and the digits may be separated by blanks.
  EXPECT_EQ(model()->rhs[0], -2.0);
  // Both mentions of x share one entry, whose value is 1 - 1 = 0. entry() below would give NAN if
  // that zero had been dropped.
  EXPECT_EQ(model()->colLen[col("x")], 1);
  EXPECT_EQ(entry(0, col("x")), 0.0);
  EXPECT_EQ(entry(0, col("y")), 3.0);

  ASSERT_EQ(read_text("Maxi MAXIMUM + INTEGERS s.t. MAXIMUM <= 1 inte INTEGERS"), 0);
  EXPECT_EQ(model()->objSense, -1);
  // "Maxi" and "inte" act as keywords in shortened form, while the longer MAXIMUM and INTEGERS
  // remain column names. INT followed by a name makes the column binary.
  EXPECT_EQ(model()->colTypes[col("INTEGERS")], 'B');

  ASSERT_EQ(read_text("max x + y st x <= 1 SUB x -5 SUB y +5 SUB z 5 SLB y - + - 2"), 0);
  EXPECT_EQ(model()->upper[col("x")], -5.0);
  EXPECT_EQ(model()->upper[col("y")], 5.0);
  // The signs "- + -" are not multiplied together, which would give +2; the bound read is -2.
  EXPECT_EQ(model()->lower[col("y")], -2.0);

  ASSERT_EQ(read_text("max x + y + z st x + y + z <= 1 INT 2.9"), 0);
  // INT followed by a number applies to that many leading columns, with the fraction dropped: 2.9
  // covers x and y and leaves z continuous. The type is 'I' here, not the 'B' that a named column
  // gets.
  EXPECT_EQ(std::string(model()->colTypes, 3), "IIC");

  ASSERT_EQ(read_text("max x st c1) >= -5 x <= 1"), 0);
  EXPECT_EQ(model()->rhs[0], -5.0);
  EXPECT_EQ(model()->rowTypes[0], 'G');
  EXPECT_STREQ(model()->rowNames[0], "c1");
  // One labelled row is enough for the name array to exist; the other row then has an empty name.
  EXPECT_STREQ(model()->rowNames[1], "");
  // The labelled row has no terms, so the single entry of x belongs to the second row.
  EXPECT_EQ(model()->colLen[0], 1);

  ASSERT_EQ(read_text("max x st 2x) x <= 1"), 0);
  EXPECT_STREQ(model()->rowNames[0], "2x");
  ASSERT_EQ(read_text("max 1E5 st E5 <= 1"), 0);
  // Exponents are not part of a number in this format: "1E5" is the coefficient 1 followed by the
  // column E5. The writer therefore has to spell its numbers out in full.
  EXPECT_STREQ(model()->colNames[0], "E5");
  EXPECT_EQ(model()->objCoef[0], 1.0);

  // The one number form with letters: its value is the leading number's.
  ASSERT_EQ(read_text("max x st x <= 5EE]3 x >= ee]-12"), 0);
  // "5EE]3" counts as 5, and "ee]-12", which has no leading digits, as 0.
  EXPECT_EQ(model()->rhs[0], 5.0);
  EXPECT_EQ(model()->rhs[1], 0.0);

  ASSERT_EQ(read_text("max x st x <= 1 FREE x"), 0);
  EXPECT_EQ(model()->lower[0], -kInf);
  EXPECT_EQ(model()->upper[0], kInf);
  // The title is the file's name.
  EXPECT_EQ(std::string(model()->title), dir_.file("model.lp"));

  // An objective-only column has an empty matrix column.
  ASSERT_EQ(read_text("min x + w st x >= 1"), 0);
  // w still gets a column from its mention in the objective, though no row uses it.
  EXPECT_EQ(model()->colLen[col("w")], 0);

  // Names and labels of any length are kept whole.
  const std::string long_name(600, 'n');
  const std::string long_label(500, 'L');
  ASSERT_EQ(read_text("max " + long_name + " st " + long_label + ") " + long_name + " <= 1"), 0);
  EXPECT_EQ(std::string(model()->colNames[0]), long_name);
  EXPECT_EQ(std::string(model()->rowNames[0]), long_label);
}

TEST_F(LpFileTest, ReaderMessagesAndCodes) {
  struct Case {
    const char* text;
    int code;
    const char* printed;  // what goes to the standard error stream
    int line;             // the line QVgetFileError names, 0 none
  };
  // "Constraint" counts rows from 1 and "Term" the terms taken in that row before the failure. In
  // the second case the colon is skipped with a message, leaving "c1 x": c1 is term 1 and the
  // second name is the parse error. Bytes outside the character set are reported one at a time.
  // The last number is too large for a double.
  const Case cases[] = {
      {"max x\n", 2003, "Parsing Error: parse error\nConstraint=1 Term=0\n", 1},
      {"max x st\nc1: x >= 1", 2003,
       "LEX ERROR: :\nParsing Error: parse error\nConstraint=1 Term=1\n", 2},
      {"max x st x <= 1\n\n>= -5", 2003, "Parsing Error: parse error\nConstraint=2 Term=0\n", 3},
      // A skipped character is reported where it stands and the read goes
      // on, but the read fails at its line: a name may have lost a part.
      {"max x st x <= 1\n y * <= 2", 2003, "LEX ERROR: *\n", 2},
      {"max x st\n c\xb9\xab\xcb\xbe + x <= 1\n x <= 2", 2003,
       "LEX ERROR: \xb9\nLEX ERROR: \xab\nLEX ERROR: \xcb\nLEX ERROR: \xbe\n", 2},
      {"max x st\n x <= 1000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       2003, "Parsing Error: parse error\nConstraint=1 Term=1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string printed;
    EXPECT_EQ(read_text(c.text, &printed), c.code);
    EXPECT_EQ(printed, c.printed);
    // Starts at -1, so the line number compared below has to come from the call.
    int line = -1;
    char text[512] = {0};
    EXPECT_EQ(QVgetFileError(model(), &line, text), 0);
    EXPECT_EQ(line, c.line);
  }
  // A model that holds a column, and a file that is not there.
  ASSERT_EQ(read_text("max x st x <= 1"), 0);
  // The file just read is valid, so the refusal comes from the model already holding a column, and
  // that column must survive it.
  const std::string path = dir_.file("model.lp");
  EXPECT_EQ(QVreadQuorvFile(model(), path.c_str()), 2030);
  EXPECT_EQ(model()->numCols, 1);
  EXPECT_EQ(QVreadQuorvFile(models_.fresh(), dir_.file("none.lp").c_str()), 2002);
}

TEST_F(LpFileTest, FileErrorOfALongLineFitsALineRecord) {
  // The recorded line is cut to 255 characters: QVgetFileError writes at
  // most 256 bytes, whatever the length of the line that failed.
  std::string line = " x";
  // 2 + 400 * 4 + 8 = 1610 characters, well beyond the 255 that are kept. The doubled "<=" at the
  // end makes the line fail.
  for (int k = 0; k < 400; ++k) line += " + y";
  line += " <= <= 1";
  ASSERT_GT(line.size(), 1600u);
  EXPECT_EQ(read_text("max x st\n" + line + "\n"), 2003);
  char guarded[2048];
  // Filling the buffer with a known byte shows how far the call writes: 255 characters and the
  // terminator take indices 0 to 255, and from 256 on each byte must still be 'G'.
  std::memset(guarded, 'G', sizeof guarded);
  int at = -1;
  EXPECT_EQ(QVgetFileError(model(), &at, guarded), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(std::strlen(guarded), 255u);
  // The kept part is the beginning of the line, its leading blank included.
  EXPECT_EQ(std::string(guarded, 255), line.substr(0, 255));
  for (size_t k = 256; k < sizeof guarded; ++k) ASSERT_EQ(guarded[k], 'G') << k;
}

TEST_F(LpFileTest, ReaderTakesLargeFiles) {
  // 20000 columns outgrow the name table's first size; 20000 bound lines
  // with signs read too.
  std::string text = "min";
  // The objective names the columns in order, so column j is cj and the checks below can index
  // directly.
  for (int j = 0; j < 20000; ++j) text += " + c" + std::to_string(j);
  text += "\nst\n";
  for (int j = 0; j < 20000; j += 7) text += "c" + std::to_string(j) + " >= 1\n";
  for (int j = 0; j < 20000; ++j) text += "SLB c" + std::to_string(j) + " -" + std::to_string(j) + "\n";
  ASSERT_EQ(read_text(text), 0);
  EXPECT_EQ(model()->numCols, 20000);
  // Rows are written for j = 0, 7, 14, ..., which is 20000 / 7 rounded up, or 2858.
  EXPECT_EQ(model()->numRows, (20000 + 6) / 7);
  EXPECT_STREQ(model()->colNames[19999], "c19999");
  EXPECT_EQ(model()->lower[19999], -19999.0);
}

// The model of the writer's example: min 2x + 3y, c1) x + y >= 1.
TinyLp example() {
  TinyLp lp;
  lp.row('G', 1);
  // The arguments of col() are cost, lower bound, upper bound and (row, value) entries; those of
  // row() are type and right-hand side.
  lp.col(2, 0, kInf, {{0, 1}}).col(3, 0, kInf, {{0, 1}});
  return lp;
}

// Names are taken by value because the loader wants writable char pointers; they point into these
// local strings, which live until the return. An empty list is passed as null and leaves that kind
// unnamed, while an empty string inside a list leaves one row or column unnamed.
void name(QuorvModel* m, std::vector<std::string> rows, std::vector<std::string> cols) {
  std::vector<char*> r, c;
  for (auto& s : rows) r.push_back(s.data());
  for (auto& s : cols) c.push_back(s.data());
  ASSERT_EQ(QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr,
                           r.empty() ? nullptr : r.data(), c.empty() ? nullptr : c.data(), nullptr),
            0);
}

TEST_F(LpFileTest, WriterExactText) {
  QuorvModel* m = models_.fresh();
  ASSERT_EQ(tiny_lp_load(m, example()), 0);
  name(m, {"c1"}, {"x", "y"});
  const std::string path = dir_.file("out.lp");
  ASSERT_EQ(QVwriteQuorvFile(m, path.c_str()), 0);
  EXPECT_EQ(slurp(path),
            "MINIMIZE\n   +2. x\n   +3. y\n\nSUBJECT TO\nc1)   +1. x\n   +1. y\n   > +1. \n\nEND\n");

  // Bound and type lines; an empty row and unnamed rows and columns.
  TinyLp lp;
  // Each column below has a different bound or type, so each kind of line after END is tied to one
  // column. Row 0 gets no entries and must still appear with its label and right-hand side.
  lp.row('L', 10).row('E', 0.25);
  lp.col(0, 0, kInf, {{1, 1}})        // no bound line
      .col(1, -kInf, kInf, {{1, 1}})  // FREE
      .col(1, 2, kInf, {{1, 1}})      // SLB only
      .col(1, 0, 5, {{1, -3}})        // SUB only
      .col(1, 0, 1, {{1, 1}})         // INT (binary)
      .col(1, 0, 1, {{1, 1}})         // INT (integer in [0, 1])
      .col(1, 0, 10, {{1, 1.0 / 3}})  // GIN
      .col(0, -kInf, 4, {});          // in no row: in the objective with +0.
  m = models_.fresh();
  ASSERT_EQ(tiny_lp_load(m, lp), 0);
  // Columns 4 and 5 differ in type, 'B' and 'I', but share the bounds [0, 1] and so both become
  // INT lines; column 6 reaches 10 and becomes a GIN line.
  ASSERT_EQ(QVloadVarType(m, "CCCCBIIC"), 0);
  ASSERT_EQ(QVwriteQuorvFile(m, path.c_str()), 0);
  // Column 7 has an infinite lower bound but a finite upper one, so FREE does not fit. Its lower
  // bound is written out as the exact decimal value of the double 1e30, which reads back as the
  // same number.
  EXPECT_EQ(slurp(path),
            "MINIMIZE\n"
            "   +0. C0000000\n   +1. C0000001\n   +1. C0000002\n   +1. C0000003\n"
            "   +1. C0000004\n   +1. C0000005\n   +1. C0000006\n   +0. C0000007\n"
            "\nSUBJECT TO\n"
            "R0000000)\n   < +10. \n"
            "R0000001)\n   +1. C0000000\n   +1. C0000001\n   +1. C0000002\n   -3. C0000003\n"
            "   +1. C0000004\n   +1. C0000005\n   +0.3333333333333333 C0000006\n   = +0.25 \n"
            "\nEND\n"
            "FREE C0000001\n"
            "SLB   C0000002 +2.\n"
            "SUB   C0000003 +5.\n"
            "SUB   C0000004 +1.\n"
            "SUB   C0000005 +1.\n"
            "SUB   C0000006 +10.\n"
            "SLB   C0000007 -1000000000000000019884624838656.\n"
            "SUB   C0000007 +4.\n"
            "INT  C0000004\nINT  C0000005\nGIN  C0000006\n");

  // A row name with a blank is written with "_"; short names are
  // right-aligned in 8 on bound lines.
  m = models_.fresh();
  TinyLp one;
  one.row('L', 1).col(1, -1, kInf, {{0, 1}});
  ASSERT_EQ(tiny_lp_load(m, one), 0);
  name(m, {"my row"}, {"x"});
  ASSERT_EQ(QVwriteQuorvFile(m, path.c_str()), 0);
  EXPECT_EQ(slurp(path),
            "MINIMIZE\n   +1. x\n\nSUBJECT TO\nmy_row)   +1. x\n   < +1. \n\nEND\n"
            "SLB          x -1.\n");
}

TEST_F(LpFileTest, NumberForm) {
  struct Case {
    double value;
    const char* text;  // null: only the exact read-back counts
  };
  // The last two values are the smallest positive and the largest finite double, the extremes that
  // the written digits must carry.
  const Case cases[] = {{5, "+5."},       {0.25, "+0.25"},
                        {-3, "-3."},      {0, "+0."},
                        {1.0 / 3, "+0.3333333333333333"},
                        {1e-20, "+0.00000000000000000001"},
                        {3e15, "+3000000000000000."},
                        {0.1, "+0.1"},    {123.456, nullptr},
                        {-2.0 / 3, nullptr}, {5e-324, nullptr},
                        {1.7976931348623157e308, nullptr}};
  for (const Case& c : cases) {
    const std::string text = lpwrite_number(c.value);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    // An exponent would be read as the start of a column name, so very small and very large values
    // need all their zeros.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // The reader takes it back bit for bit.
    ASSERT_EQ(read_text("min x st x >= " + text), 0) << text;
    EXPECT_TRUE(same_bits(model()->rhs[0], c.value)) << text;
  }
}

// Small enough to name fully, with two rows and two columns, so that name collisions and a set
// over both columns can be tried on it.
TinyLp two_by_two() {
  TinyLp lp;
  lp.row('L', 1).row('G', 0);
  lp.col(1, 0, kInf, {{0, 1}, {1, 2}}).col(2, 0, kInf, {{0, 1}});
  return lp;
}

TEST_F(LpFileTest, WriterRefusesWhatCannotComeBack) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<std::string> cols;
    int code;
  };
  // Labels are compared as they would be written: "a b" becomes "a_b" and collides with the second
  // row, and an unnamed first row becomes R0000000. Keywords are refused in any case shown and in
  // shortened form, as "Maxim". A period is refused in a label but accepted in a column name, as
  // "x.1" shows.
  const Case cases[] = {
      {"minus in a name", {}, {"x-y", "z"}, 2029},
      {"keyword column", {}, {"st", "z"}, 2029},
      {"keyword in another case", {}, {"Maxim", "z"}, 2029},
      {"digit first", {}, {"1x", "z"}, 2029},
      {"bracket in a label", {"c[1]", "c2"}, {}, 2029},
      {"period in a label", {"c.1", "c2"}, {}, 2029},
      {"two rows, one label", {"a b", "a_b"}, {}, 2029},
      {"generated row label", {"", "R0000000"}, {}, 2029},
      {"generated column name", {}, {"", "C0000000"}, 2029},
      {"two columns, one name", {}, {"x", "x"}, 2029},
      {"fine", {"a b", "c"}, {"x.1", "_y"}, 0},
  };
  const std::string path = dir_.file("refused.lp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* m = models_.fresh();
    ASSERT_EQ(tiny_lp_load(m, two_by_two()), 0);
    name(m, c.rows, c.cols);
    // Removes what an earlier case wrote; otherwise the check that a refused model leaves no file
    // could see the old one.
    std::remove(path.c_str());
    EXPECT_EQ(QVwriteQuorvFile(m, path.c_str()), c.code);
    EXPECT_EQ(exists(path), c.code == 0);
    if (c.code == 2029) {
      int line = -1;
      char text[512] = {0};
      QVgetFileError(m, &line, text);
      // A refusal concerns the model and not a line of text, so the line is 0 while the message
      // must not be empty.
      EXPECT_EQ(line, 0);
      EXPECT_STRNE(text, "");
    }
  }

  // Data the text has no form for, and a free row: refused before the file.
  struct Change {
    const char* what;
    int code;
    // A plain function pointer is enough, as the lambdas below capture nothing. Each changes a
    // freshly loaded two_by_two() model, so the cases do not affect one another.
    void (*apply)(QuorvModel*);
  };
  const Change changes[] = {
      {"objective constant", 2029, [](QuorvModel* m) { QVmodifyObjConstant(m, 1.5); }},
      {"quadratic term", 2029,
       [](QuorvModel* m) {
         int r = -1, a = 0, b = 0;
         double v = 1;
         QVloadQCData(m, 1, &r, &a, &b, &v);
       }},
      {"set", 2029,
       [](QuorvModel* m) {
         char t = 1;
         int s[2] = {0, 2}, c[2] = {0, 1};
         QVloadSETSData(m, 1, &t, nullptr, s, c);
       }},
      {"semicontinuous column", 2029,
       [](QuorvModel* m) {
         int c = 0;
         double l = 1, u = 5;
         QVloadSemiContData(m, 1, &c, &l, &u);
       }},
      {"free row", 2004,
       [](QuorvModel* m) {
         // Changes the second row to type 'N', which is refused with a code of its own, 2004,
         // unlike the other changes.
         int r = 1;
         char t = 'N';
         QVmodifyConstraintType(m, 1, &r, &t);
       }},
      {"not a finite number", 2029, [](QuorvModel* m) { m->aValues[0] = NAN; }},
      {"binary column fixed at 0", 2029,
       [](QuorvModel* m) {
         // The type is loaded first and the bound then set in the array directly, so the model
         // holds a binary column whose upper bound is 0.
         QVloadVarType(m, "BC");
         m->upper[0] = 0;
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    QuorvModel* m = models_.fresh();
    ASSERT_EQ(tiny_lp_load(m, two_by_two()), 0);
    c.apply(m);
    std::remove(path.c_str());
    EXPECT_EQ(QVwriteQuorvFile(m, path.c_str()), c.code);
    EXPECT_FALSE(exists(path));
  }
  EXPECT_EQ(QVwriteQuorvFile(nullptr, path.c_str()), 2010);
  // A model without data is told apart from a null one, by 2031 against 2010.
  EXPECT_EQ(QVwriteQuorvFile(models_.fresh(), path.c_str()), 2031);
}

TEST_F(LpFileTest, ZeroObjectiveStillReads) {
  QuorvModel* m = models_.fresh();
  TinyLp lp;
  lp.row('L', 1).col(0, 0, kInf, {{0, 1}}).col(0, 0, kInf, {{0, 1}});
  ASSERT_EQ(tiny_lp_load(m, lp), 0);
  const std::string path = dir_.file("zero.lp");
  ASSERT_EQ(QVwriteQuorvFile(m, path.c_str()), 0);
  // The first 24 characters are the heading with its line break, 9, and the first term, 15.
  // Writing zero costs keeps the objective from being empty, which the reader rejects as in "max
  // st x <= 1".
  EXPECT_EQ(slurp(path).substr(0, 24), "MINIMIZE\n   +0. C0000000");
  QuorvModel* back = models_.fresh();
  ASSERT_EQ(QVreadQuorvFile(back, path.c_str()), 0);
  EXPECT_EQ(back->numCols, 2);
}

// A small random number generator of the library's form.
class Draw {
 public:
  explicit Draw(uint32_t seed) : state_(seed) {}
  // Advances the state modulo 2^32 and returns 15 of its upper bits modulo n, giving 0 to n - 1
  // for a positive n. With seed 1 the state becomes 2745024, the shift gives 41, and below(2)
  // returns 1.
  int below(int n) {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fff) % n;
  }
  // Draws a magnitude and a sign. The pool mixes fractions that have no finite binary form with
  // very small and large values, so a lost digit shows in the bits; none is zero, and zeros are
  // added by the callers.
  double value() {
    static const double pool[] = {1.0 / 3, 1e-20, 3e15, -2.5, 7, -1.0 / 7, 0.1, 1e-300, 123.456};
    return pool[below(9)] * (below(2) == 0 ? 1 : -1);
  }

 private:
  uint32_t state_;
};

TEST_F(LpFileTest, RandomModelsComeBackBitForBit) {
  const std::string first = dir_.file("first.lp");
  const std::string second = dir_.file("second.lp");
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    Draw d(seed);
    TinyLp lp;
    lp.objSense = d.below(2) == 0 ? 1 : -1;
    const int m = 1 + d.below(6), n = 1 + d.below(8);
    const char types[] = "LEG";
    for (int i = 0; i < m; ++i) lp.row(types[d.below(3)], d.below(3) == 0 ? 0.0 : d.value());
    std::string colTypes;
    for (int j = 0; j < n; ++j) {
      // Each position is filled with a chance of about one half, but position (0, 0) is forced, so
      // the matrix has at least one entry.
      std::vector<std::pair<int, double>> entries;
      for (int i = 0; i < m; ++i)
        if (d.below(2) == 0 || (i == 0 && j == 0)) entries.emplace_back(i, d.value());
      const double a = std::fabs(d.value());
      double lo = 0, up = kInf;
      // The cases cover each shape of bound line: a finite lower, a finite upper, free, upper with
      // infinite lower, and both finite. A draw of 5 keeps the default [0, kInf].
      switch (d.below(6)) {
        case 0: lo = -a; break;
        case 1: up = a; break;
        case 2: lo = -kInf; up = kInf; break;
        case 3: lo = -kInf; up = a; break;
        case 4: lo = -a; up = a; break;
        default: break;
      }
      const int t = d.below(6);
      char type = t < 3 ? 'C' : t < 5 ? 'I' : 'B';
      // Replaces the bounds drawn above, since a binary column must have [0, 1] for the writer to
      // accept it here.
      if (type == 'B') {
        lo = 0;
        up = 1;
      }
      colTypes.push_back(type);
      lp.col(d.below(3) == 0 ? 0.0 : d.value(), lo, up, entries);
    }
    QuorvModel* model = models_.fresh();
    ASSERT_EQ(tiny_lp_load(model, lp), 0);
    ASSERT_EQ(QVloadVarType(model, colTypes.c_str()), 0);
    if (d.below(2) == 0) {
      std::vector<std::string> rows, cols;
      // About a quarter of the names are left empty, mixing generated labels with given ones. The
      // blank in "row 3" makes the writer's change to "row_3" part of the trip.
      for (int i = 0; i < m; ++i) rows.push_back(d.below(4) == 0 ? "" : "row " + std::to_string(i));
      for (int j = 0; j < n; ++j) cols.push_back(d.below(4) == 0 ? "" : "x_" + std::to_string(j));
      name(model, rows, cols);
    }
    // Taken before writing, so a writer that altered the model would show up in the comparison.
    const Snapshot before = snapshot(model);
    ASSERT_EQ(QVwriteQuorvFile(model, first.c_str()), 0);
    QuorvModel* back = models_.fresh();
    testing::internal::CaptureStderr();
    ASSERT_EQ(QVreadQuorvFile(back, first.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const Snapshot after = snapshot(back);
    EXPECT_EQ(after.sense, before.sense);
    // Sizes are asserted first because the loops below index `after` by the sizes of `before`.
    ASSERT_EQ(after.cost.size(), before.cost.size());
    ASSERT_EQ(after.rhs.size(), before.rhs.size());
    EXPECT_EQ(after.rowTypes, before.rowTypes);
    for (size_t j = 0; j < before.cost.size(); ++j) {
      EXPECT_TRUE(same_bits(after.cost[j], before.cost[j])) << j;
      EXPECT_TRUE(same_bits(after.lower[j], before.lower[j])) << j;
      EXPECT_TRUE(same_bits(after.upper[j], before.upper[j])) << j;
      // An integer column in [0, 1] may come back binary.
      const char want = before.colTypes[j] == 'I' && before.lower[j] == 0 && before.upper[j] == 1
                            ? 'B'
                            : before.colTypes[j];
      EXPECT_EQ(after.colTypes[j], want) << j;
      ASSERT_EQ(after.columns[j].size(), before.columns[j].size()) << j;
      for (size_t p = 0; p < before.columns[j].size(); ++p) {
        EXPECT_EQ(after.columns[j][p].first, before.columns[j][p].first);
        EXPECT_TRUE(same_bits(after.columns[j][p].second, before.columns[j][p].second));
      }
      // An unnamed column comes back with its generated name, so names are compared only where one
      // was given.
      if (!before.colNames[j].empty()) {
        EXPECT_EQ(after.colNames[j], before.colNames[j]);
      }
    }
    for (size_t i = 0; i < before.rhs.size(); ++i) {
      EXPECT_TRUE(same_bits(after.rhs[i], before.rhs[i])) << i;
      std::string label = before.rowNames[i];
      // Applies the writer's replacement of blanks to the expected label: "row 3" must come back
      // as "row_3".
      std::replace(label.begin(), label.end(), ' ', '_');
      if (!label.empty()) {
        EXPECT_EQ(after.rowNames[i], label);
      }
    }
    // Written again, the model gives the same text, but that rows without
    // a name came back named by their labels, which now stand on the line
    // of the row's first entry.
    ASSERT_EQ(QVwriteQuorvFile(back, second.c_str()), 0);
    // Deletes the line break after each label, turning "R0000001)\n   +1." into "R0000001)   +1.".
    // The loop ends because each pass removes one such break.
    auto joined = [](std::string text) {
      for (size_t at; (at = text.find(")\n")) != std::string::npos;) text.erase(at + 1, 1);
      return text;
    };
    EXPECT_EQ(joined(slurp(second)), joined(slurp(first)));
  }
}

TEST_F(LpFileTest, DualIsWrittenInTheSenseAsked) {
  // min 2x + 3y, x + y >= 1: the dual is max u, u <= 2, u <= 3, optimum 2.
  struct Case {
    int sense;
    const char* first_line;
    double optimum;
  };
  // The optimum is 2 when written as a maximization. Asked for as a minimization, the same problem
  // has its objective negated, min -u, with optimum -2.
  for (const Case c : {Case{1, "MINIMIZE", -2.0}, Case{-1, "MAXIMIZE", 2.0}}) {
    QuorvModel* m = models_.fresh();
    ASSERT_EQ(tiny_lp_load(m, example()), 0);
    const std::string path = dir_.file("dual.lp");
    ASSERT_EQ(QVwriteDualQuorvFile(m, path.c_str(), c.sense), 0);
    const std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    QuorvModel* back = models_.fresh();
    // Reading the file back and solving it checks the meaning of the dual, whatever names or order
    // the writer chose.
    ASSERT_EQ(QVreadQuorvFile(back, path.c_str()), 0);
    int status = 0;
    ASSERT_EQ(QVoptimize(back, 0, &status), 0);
    double obj = 0;
    ASSERT_EQ(QVgetInfo(back, QV_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, c.optimum, 1e-9);
  }
  QuorvModel* m = models_.fresh();
  ASSERT_EQ(tiny_lp_load(m, example()), 0);
  // A sense of 0 is neither minimize nor maximize and is refused with 2007; a null model gives
  // 2010, as in QVwriteQuorvFile.
  EXPECT_EQ(QVwriteDualQuorvFile(m, dir_.file("d.lp").c_str(), 0), 2007);
  EXPECT_EQ(QVwriteDualQuorvFile(nullptr, dir_.file("d.lp").c_str(), 1), 2010);
}

}  // namespace
