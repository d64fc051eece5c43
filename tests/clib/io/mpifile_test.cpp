// Instruction-list (MPI) files: the reader's sections, lines and errors
// (with the line it names), the writer's lines and refusals, and round trips
// of random instruction models compared by evaluating every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "model_file_util.h"

namespace {

// A file of one variable, one objective and one constraint, with room for
// extra lines at the marked places.
std::string small_file(const std::string& vars_extra = "", const std::string& obj_extra = "",
                       const std::string& con_extra = "") {
  return "BEGINMODEL demo\nVARIABLES\n  x1 0 1 10 C\n" + vars_extra +
         "OBJECTIVES\n  OBJ00000 MINIMIZE\n    EP_PUSH_VAR x1\n" + obj_extra +
         "CONSTRAINTS\n  R0000000 G\n    EP_PUSH_VAR X1\n    EP_PUSH_NUM 2\n    EP_MINUS\n" +
         con_extra + "ENDMODEL\n";
}

// gtest builds a new fixture for each test, so tests share neither folder nor model. The error
// helpers ask the model that the last fresh() made, so they must run before another one is
// requested.
class MpiFileTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body. Without a folder, file() would give paths directly
  // under the root.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  // Reads the text into a fresh model that keeps its lists; the code and
  // what went to standard output.
  int read_text(const std::string& text, std::string* printed = nullptr) {
    const std::string path = dir_.file("model.mpi");
    spill(path, text);
    QuorvModel* m = models_.fresh();
    // Must come before the read: a linear model keeps no instruction lists otherwise, and value()
    // and the MPI writer work on those lists.
    QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    testing::internal::CaptureStdout();
    // The code is stored rather than asserted here, so the capture is ended on every path; gtest
    // allows one capture of standard output at a time.
    const int rc = QVreadMPIFile(m, path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    return rc;
  }
  int error_line() const {
    int line = -1;
    char text[1024] = {0};
    QVgetFileError(models_.get(), &line, text);
    return line;
  }
  std::string error_text() const {
    int line = -1;
    char text[1024] = {0};
    QVgetFileError(models_.get(), &line, text);
    return text;
  }
  QuorvModel* model() const { return models_.get(); }
  // The value of constraint row r (or the objective, r = -1) at x.
  double value(QuorvModel* m, int r, const std::vector<double>& x) const {
    // NAN equals nothing, so if the evaluation leaves v alone the caller's comparison fails too.
    // EXPECT is used because ASSERT can't return from a function with a result.
    double v = NAN;
    EXPECT_EQ(QVexecuteInstruct(m, 1, r < 0 ? 0 : 1, r < 0 ? 0 : r, 0, 0, 0, x.data(), nullptr,
                                nullptr, &v, nullptr, nullptr, nullptr),
              0);
    return v;
  }

  ScratchDir dir_;
  ModelHolder models_;
};

// The first read checks what a good file turns into: at x1 = 5 the row is 5 - 2 = 3. The table
// then varies that file one detail at a time.
TEST_F(MpiFileTest, ReaderSections) {
  ASSERT_EQ(read_text(small_file()), 0);
  EXPECT_EQ(model()->numCols, 1);
  EXPECT_EQ(model()->numRows, 1);
  EXPECT_STREQ(model()->colNames[0], "x1");
  EXPECT_STREQ(model()->rowNames[0], "R0000000");
  EXPECT_STREQ(model()->title, "demo");
  EXPECT_EQ(model()->lower[0], 0.0);
  EXPECT_EQ(model()->upper[0], 10.0);
  EXPECT_EQ(value(model(), 0, {5.0}), 3.0);

  struct Case {
    const char* what;
    std::string text;
    int code;
    // Compared just for code 2008; the other rows hold 0 as a filler.
    int line;  // the line QVgetFileError names for 2008
  };
  // Line numbers follow from small_file. substr(16) cuts "BEGINMODEL demo" and its newline, and
  // two lines go in instead, so ENDMODEL moves from 12 to 13; that is where a NUMVARS of 3 with
  // one variable is reported, while 0 is accepted. A missing ENDMODEL is reported on the last
  // line, 11. An extra variable line moves the objective's push from 6 to 7, and an ambiguous name
  // is reported there, where it is used, not where it is declared. Overflowing numbers are
  // refused, but one too small for a double is accepted.
  const Case cases[] = {
      {"no constraint", "BEGINMODEL\nVARIABLES\nx 0 0 1 C\nOBJECTIVES\nO MIN\nEP_PUSH_VAR x\nENDMODEL\n",
       2062, 0},
      {"blank before !", "BEGINMODEL\n !x\n", 2008, 2},
      {"error on line 1", "VARIABLES\n", 2008, 1},
      {"comments counted", "* one\n% two\n\n! four\nBEGINMODEL\nNUMVARS\n", 2008, 6},
      {"lower-case type", small_file().replace(small_file().find(" C\n"), 3, " c\n"), 2008, 3},
      {"six words", small_file().replace(small_file().find(" C\n"), 3, " C extra\n"), 0, 0},
      {"four words", small_file().replace(small_file().find(" 10 C\n"), 6, " 10\n"), 2008, 3},
      {"NUMVARS 0", "BEGINMODEL\nNUMVARS 0\n" + small_file().substr(16), 0, 0},
      {"NUMVARS 3", "BEGINMODEL\nNUMVARS 3\n" + small_file().substr(16), 2008, 13},
      {"LE first", small_file().replace(small_file().find("R0000000 G"), 10, "R0000000 LE"), 0, 0},
      {"two objectives", small_file("", "  OBJ00001 MAXIMIZE\n    EP_PUSH_VAR x1\n"), 2062, 0},
      {"bad number after ENDMODEL", small_file() + "EP_PUSH_NUM\n", 2008, 13},
      {"nan", small_file("", "    EP_PUSH_NUM nan\n    EP_PLUS\n"), 2008, 7},
      {"inf", small_file("", "    EP_PUSH_NUM -inf\n    EP_PLUS\n"), 2008, 7},
      {"beyond a double", small_file("", "    EP_PUSH_NUM 1e400\n    EP_PLUS\n"), 2008, 7},
      {"below the smallest double", small_file("", "    EP_PUSH_NUM 1e-400\n    EP_PLUS\n"), 0, 0},
      {"infinite bound", small_file().replace(small_file().find(" 10 C"), 5, " inf C"), 2008, 3},
      {"no ENDMODEL", small_file().substr(0, small_file().find("ENDMODEL")), 2008, 11},
      {"opcode without its operand", small_file("", "    EP_PUSH_NUM\n"), 2008, 7},
      {"operand to an opcode without one", small_file("", "    EP_MINUS 3\n"), 2008, 7},
      {"unknown variable", small_file("", "    EP_PUSH_VAR y\n    EP_PLUS\n"), 2008, 7},
      {"two variables but for case",
       small_file("  X1 0 0 1 C\n").replace(small_file("  X1 0 0 1 C\n").find("EP_PUSH_VAR x1"),
                                              14, "EP_PUSH_VAR x1"),
       2008, 7},
      {"VLOOKUP mode 2", small_file("", "    EP_VLOOKUP 1 2\n"), 2008, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printed;
    // Each call makes a new model, so no error carries over from the case before.
    EXPECT_EQ(read_text(c.text, &printed), c.code);
    if (c.code == 2008) {
      EXPECT_EQ(error_line(), c.line);
      // Syntax errors are the kind that print, and the message must agree with what QVgetFileError
      // returns. Other codes, such as 2062 for a wrong number of objectives or constraints, must
      // print nothing.
      EXPECT_EQ(printed, "\n\nError in line " + std::to_string(c.line) + ": " + error_text() + "\n");
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST_F(MpiFileTest, FileErrorOfALongLineFitsALineRecord) {
  // 1602 characters, well beyond what the error record holds.
  const std::string line = "  " + std::string(1600, 'Z');
  EXPECT_EQ(read_text("BEGINMODEL\n" + line + "\n"), 2008);
  EXPECT_EQ(error_line(), 2);
  char guarded[2048];
  // Filling the buffer makes stray writes visible: 255 characters and the terminator take bytes 0
  // to 255, so everything from byte 256 on must still be G.
  std::memset(guarded, 'G', sizeof guarded);
  int at = -1;
  EXPECT_EQ(QVgetFileError(model(), &at, guarded), 0);
  EXPECT_EQ(std::strlen(guarded), 255u);
  for (size_t k = 256; k < sizeof guarded; ++k) ASSERT_EQ(guarded[k], 'G') << k;
}

TEST_F(MpiFileTest, HeaderLinesInsideInstructions) {
  // "EP_PUSH_STR L" starts a constraint named EP_PUSH_STR; "EP_PUSH_VAR L"
  // pushes the variable L.
  const std::string text =
      "BEGINMODEL\nVARIABLES\n x 0 0 5 C\n L 0 0 5 C\nOBJECTIVES\n O MIN\n EP_PUSH_VAR x\n"
      "CONSTRAINTS\n c1 G\n EP_PUSH_VAR L\n EP_PUSH_STR L\n EP_PUSH_VAR x\n EP_PUSH_NUM 1\n"
      " EP_MINUS\nENDMODEL\n";
  ASSERT_EQ(read_text(text), 0);
  ASSERT_EQ(model()->numRows, 2);
  EXPECT_STREQ(model()->rowNames[1], "EP_PUSH_STR");
  // Row c1 is just L, the second column, so it gives 4. The row named EP_PUSH_STR is x - 1, which
  // gives 3 - 1 = 2 and shows that the instructions after the header went to the new row.
  EXPECT_EQ(value(model(), 0, {1.0, 4.0}), 4.0);
  EXPECT_EQ(value(model(), 1, {3.0, 4.0}), 2.0);

  // A vector push over a comment line; 2 and 2.0 are one number.
  const std::string vec = small_file(
      "", "", "    EP_PUSH_NUM 2.0\n    EP_PLUS\n    EP_VPUSH_NUM 3\n* a note\n  1\n  2\n  4\n    EP_SUM 3\n    EP_PLUS\n");
  ASSERT_EQ(read_text(vec), 0);
  // 2.0 in the extra lines, 2 in the base file and the 2 of the vector share one entry.
  EXPECT_EQ(model()->instr->numbers.count, 3);  // 1, 2 and 4
  // The base row gives 5 - 2, the scalar push adds 2, and the vector 1, 2, 4 is summed to 7. The
  // note between the values must not count as one of the three.
  EXPECT_EQ(value(model(), 0, {5.0}), 5.0 - 2 + 2 + 7);
}

TEST_F(MpiFileTest, LinesAcrossBlocks) {
  // Comment lines push a variable line across the first block's end; a
  // comment longer than a whole block comes before the objectives.
  std::string text = "BEGINMODEL\nVARIABLES\n";
  // Starts at 2 for the two header lines and must grow with each line added, since the expected
  // error line is computed from it.
  int line = 2;
  while (text.size() < 262144 - 10) {
    text += "* padding padding padding padding padding padding\n";
    ++line;
  }
  text += "  across_the_block_end 0 1 10 C\n";
  text += "*" + std::string(300000, 'c') + "\n";
  text += "OBJECTIVES\n O MIN\n EP_PUSH_VAR across_the_block_end\nCONSTRAINTS\n r G\n"
          " EP_PUSH_VAR across_the_block_end\n EP_PUSH_NUM 1\n EP_MINUS\n EP_BOGUS\n EP_FOO 1\nENDMODEL\n";
  std::string printed;
  EXPECT_EQ(read_text(text, &printed), 2008);
  // After the padding come the variable (+1), the long comment (+2), three objective lines (+3 to
  // +5), CONSTRAINTS and the row header (+6, +7), three instructions (+8 to +10), EP_BOGUS (+11)
  // and EP_FOO 1 (+12). A comment of 300000 characters still counts as one line.
  EXPECT_EQ(error_line(), line + 12);
  // The text keeps its leading blank. The line named is EP_FOO's, not EP_BOGUS's: an unknown word
  // standing alone is passed over, while one with an operand is an error.
  EXPECT_EQ(error_text(), " EP_FOO 1");
  // Without the faulty line the file reads.
  text.erase(text.find(" EP_FOO 1\n"), 10);
  // EP_BOGUS is still in the text here, which confirms that it is accepted.
  ASSERT_EQ(read_text(text), 0);
  EXPECT_STREQ(model()->colNames[0], "across_the_block_end");
}

TEST_F(MpiFileTest, StringsAndLimits) {
  const std::string text = small_file(
      "", "", "    EP_PUSH_STR abc\n    EP_PUSH_STR abc\n    EP_EQUAL\n    EP_PLUS\n");
  ASSERT_EQ(read_text(text), 0);
  // Equal strings share one entry, as equal numbers do.
  EXPECT_EQ(model()->instr->strings.count, 1);
  // A string longer than the model's limit: the loader's code, no message.
  const std::string path = dir_.file("long.mpi");
  spill(path, small_file("", "", "    EP_PUSH_STR " + std::string(300, 's') +
                                     "\n    EP_PUSH_STR t\n    EP_EQUAL\n    EP_PLUS\n"));
  QuorvModel* m = models_.fresh();
  // read_text can't be used for this case, because it makes its own model and would lose the
  // limit. The 300-character string exceeds the limit of 100.
  QVsetModelIntParameter(m, QV_IPARAM_STRING_LENLMT, 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QVreadMPIFile(m, path.c_str()), 2061);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(QVreadMPIFile(models_.fresh(), dir_.file("none.mpi").c_str()), 2002);
}

TEST_F(MpiFileTest, WriterLines) {
  // Objective 0.1 x1, constraint x1 - 0.1 - (-1) >= 0 with the reserved
  // -7 and a word without a name.
  QuorvModel* m = models_.fresh();
  QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
  const int obj_sense = 1;
  const char con_type = 'G';
  // The objective takes the first 5 words and the row the other 9, matching obj_beg, obj_len,
  // con_beg and con_len. An operand after EP_PUSH_NUM is an index into numbers, except that a
  // reserved negative one stands for a fixed constant: -7 is -1.
  const int code[] = {EP_PUSH_NUM, 0, EP_PUSH_VAR, 0, EP_MULTIPLY, EP_PUSH_VAR, 0, EP_PUSH_NUM, 0,
                      EP_MINUS, EP_NO_OP, EP_PUSH_NUM, -7, EP_MINUS};
  const double numbers[] = {0.1};
  const int obj_beg = 0, obj_len = 5, con_beg = 5, con_len = 9;
  const double lb = 0, ub = 10;
  ASSERT_EQ(QVloadNLPCode(m, 1, 1, 1, 1, &obj_sense, &con_type, nullptr, code, 14, nullptr, numbers,
                          nullptr, &obj_beg, &obj_len, &con_beg, &con_len, &lb, &ub),
            0);
  const std::string path = dir_.file("demo.model.mpi");
  ASSERT_EQ(QVwriteMPIFile(m, path.c_str()), 0);
  const std::string text = slurp(path);
  // The model has no title or names, so the title is the file name up to its first dot and the
  // rest are numbered defaults. Padding and trailing blanks are part of what is checked. EP_NO_OP
  // leaves no line, and 0.1 is written differently in the objective and in the constraint.
  EXPECT_EQ(text,
            "BEGINMODEL   demo        \n"
            "! Number of Objective Functions:         1\n"
            "! Number of Constraints        :         1\n"
            "! Number of Variables          :         1\n"
            "VARIABLES\n"
            "!Name                 Lower Bound       Initial Point         Upper Bound    Type\n"
            "X0000000     0  0  10        C\n"
            "OBJECTIVES\n"
            "  OBJ00000    MINIMIZE  \n"
            "    EP_PUSH_NUM       0.1 \n"
            "    EP_PUSH_VAR  X0000000    \n"
            "    EP_MULTIPLY \n"
            "CONSTRAINTS\n"
            "  R0000000      G         \n"
            "    EP_PUSH_VAR  X0000000    \n"
            "    EP_PUSH_NUM       0.10000000000000000555 \n"
            "    EP_MINUS    \n"
            "    EP_PUSH_NUM       -1 \n"
            "    EP_MINUS    \n"
            "ENDMODEL\n");
  // It reads back with the same rows.
  QuorvModel* back = models_.fresh();
  QVsetModelIntParameter(back, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
  ASSERT_EQ(QVreadMPIFile(back, path.c_str()), 0);
  EXPECT_EQ(value(back, -1, {3.0}), 0.1 * 3.0);
  // The row is x1 - 0.1 - (-1), so 3 gives 3 - 0.1 + 1. Exact equality is intended: the longer
  // form of 0.1 must read back as the same double.
  EXPECT_EQ(value(back, 0, {3.0}), 3.0 - 0.1 + 1.0);
}

TEST_F(MpiFileTest, WriterRefusals) {
  struct Case {
    const char* what;
    std::vector<std::string> cols;  // names of x and y
    std::string row;
    const char* str;  // the string the constraint compares
    int code;
  };
  // Most refusals concern text that the reader would take for something else. It ignores case, so
  // x and X would be one variable, and a type after EP_PUSH_STR starts a new constraint, so the
  // string N can't be written. Section words count as prefixes too: OBJECTIVES2 and ENDMODELS are
  // refused. An overlong name has its own code, 2057.
  const Case cases[] = {
      {"fine", {"x", "y"}, "c", "s", 0},
      {"blank in a name", {"x y", "y"}, "c", "s", 2029},
      {"comment-like name", {"*x", "y"}, "c", "s", 2029},
      {"section-like name", {"OBJECTIVES2", "y"}, "c", "s", 2029},
      {"names but for case", {"x", "X"}, "c", "s", 2029},
      {"default clash", {"", "X0000000"}, "c", "s", 2029},
      {"row named EP_PUSH_VAR", {"x", "y"}, "EP_PUSH_VAR", "s", 2029},
      {"row named ENDMODEL", {"x", "y"}, "ENDMODELS", "s", 2029},
      {"sense-like string", {"x", "y"}, "c", "MAXI", 2029},
      {"type-like string", {"x", "y"}, "c", "N", 2029},
      {"string with a blank", {"x", "y"}, "c", "a b", 2029},
      {"long name", {std::string(300, 'x'), "y"}, "c", "s", 2057},
  };
  const std::string path = dir_.file("refused.mpi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* m = models_.fresh();
    QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    char* strs[] = {const_cast<char*>(c.str)};
    ASSERT_EQ(QVloadStringData(m, 1, strs), 0);
    const int obj_sense = 1;
    const char con_type = 'G';
    // The objective is x alone, in 2 words. The row takes the other 11: x + y plus the comparison
    // of the string with itself, so both names and the string have to be written.
    const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_STR, 0,
                        EP_PUSH_STR, 0, EP_EQUAL, EP_PLUS};
    const double numbers[] = {0};
    const int obj_beg = 0, obj_len = 2, con_beg = 2, con_len = 11;
    ASSERT_EQ(QVloadNLPCode(m, 1, 1, 2, 0, &obj_sense, &con_type, nullptr, code, 13, nullptr,
                            numbers, nullptr, &obj_beg, &obj_len, &con_beg, &con_len, nullptr,
                            nullptr),
              0);
    // The name arrays take writable char pointers, and the cases are const, so the names are
    // copied first.
    std::vector<std::string> cols = c.cols;
    std::string row = c.row;
    char* colp[] = {cols[0].data(), cols[1].data()};
    char* rowp[] = {row.data()};
    ASSERT_EQ(QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, rowp, colp, nullptr), 0);
    QVsetModelIntParameter(m, QV_IPARAM_USE_NAMEDATA, 1);
    // All cases share one path. Without this, the file written by the first case would make the
    // later refusals look as if they had left one behind.
    std::remove(path.c_str());
    EXPECT_EQ(QVwriteMPIFile(m, path.c_str()), c.code);
    EXPECT_EQ(exists(path), c.code == 0);
    if (c.code == 0) {
      QuorvModel* back = models_.fresh();
      QVsetModelIntParameter(back, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
      EXPECT_EQ(QVreadMPIFile(back, path.c_str()), 0);
    }
  }
  // A model without lists: a linear load keeps none unless asked to.
  QuorvModel* m = models_.fresh();
  const int obj_sense = 1;
  const char con_type = 'G';
  const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 0};
  const int obj_beg = 0, obj_len = 2, con_beg = 2, con_len = 2;
  const double numbers[] = {0};
  ASSERT_EQ(QVloadNLPCode(m, 1, 1, 1, 0, &obj_sense, &con_type, nullptr, code, 4, nullptr, numbers,
                          nullptr, &obj_beg, &obj_len, &con_beg, &con_len, nullptr, nullptr),
            0);
  // INSTRUCT_LOADTYPE is not set on this model, so there are no lists to write.
  EXPECT_EQ(QVwriteMPIFile(m, path.c_str()), 2009);
  EXPECT_EQ(QVwriteMPIFile(nullptr, path.c_str()), 2010);
}

// Random nonlinear rows over three variables: every row written, read back
// and compared by value at a few points; written again, the text is the
// same.
TEST_F(MpiFileTest, RandomModelsRoundTrip) {
  uint32_t state = 7;
  auto below = [&state](int n) {
    // The unsigned arithmetic wraps by definition, so the sequence is the same on every run. From
    // state 7 the first step gives 4029102; shifted right by 16 that is 61, and below(4) returns
    // 1. Adding, removing or reordering a draw changes every model after it.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff) % n;
  };
  const double pool[] = {1.0 / 3, 1e-20, 3e15, -2.5, 0.1, 7, 1e-300, -1.0 / 7};
  // A second holder is needed because fresh() deletes the holder's previous model, and the
  // original must outlive the read-back for the comparison.
  ModelHolder originals;
  int loaded = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    // Every third model is linear, with integer and binary columns.
    const bool linear = round % 3 == 0;
    const char* types = linear ? "CIB" : "CCC";
    std::vector<int> code;
    std::vector<double> numbers;
    // Appends one push: a pool number, a reserved constant or, in two draws of four, a variable.
    // Repeated pool values get entries of their own in numbers.
    auto term = [&]() {
      switch (below(4)) {
        case 0:
          code.push_back(EP_PUSH_NUM);
          code.push_back(static_cast<int>(numbers.size()));
          numbers.push_back(pool[below(8)]);
          break;
        case 1:
          code.push_back(EP_PUSH_NUM);
          code.push_back(-6 - below(3));
          break;
        default:
          code.push_back(EP_PUSH_VAR);
          code.push_back(below(3));
          break;
      }
    };
    // Appends one postfix row and returns where it starts; the caller takes the length from the
    // growth of code. Every further term is followed at once by an operator, so exactly one value
    // is left at the end.
    auto row = [&]() {
      const int begin = static_cast<int>(code.size());
      term();
      // Runs one to four times: a draw of 2 gives k = 2, 1, 0, so three more terms.
      for (int k = below(4); k >= 0; --k) {
        term();
        const int ops[] = {EP_PLUS, EP_MINUS, EP_MULTIPLY};
        // Linear rounds draw from the first two operators only, so the multiplication can't occur.
        code.push_back(ops[below(linear ? 2 : 3)]);
      }
      if (below(3) == 0) {
        code.push_back(EP_VPUSH_VAR);
        code.push_back(3);
        for (int k = 0; k < 3; ++k) code.push_back(k);
        // Folds the three pushed variables into one value, which EP_PLUS then adds to the row so
        // far.
        code.push_back(EP_SUM);
        code.push_back(3);
        code.push_back(EP_PLUS);
      }
      if (!linear && below(3) == 0) code.push_back(EP_EXP);
      return begin;
    };
    const int obj_beg = row();
    const int obj_len = static_cast<int>(code.size()) - obj_beg;
    std::vector<int> con_beg, con_len;
    std::string con_types;
    // The limit is drawn anew before each pass. Row 0 always passes and row 4 never does, so there
    // are one to four rows. Drawing the limit once beforehand would change the whole sequence.
    for (int r = 0; r < 1 + below(4); ++r) {
      con_beg.push_back(row());
      con_len.push_back(static_cast<int>(code.size()) - con_beg.back());
      con_types.push_back("LEGN"[below(4)]);
    }
    // The third column is binary in linear rounds and gets the bounds 0 and 1 there.
    const double lb[] = {-1, 0, linear ? 0.0 : -1e30}, ub[] = {1, 1e30, linear ? 1.0 : 2.0};
    const int sense = below(2) == 0 ? 1 : -1;
    QuorvModel* m = originals.fresh();
    QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    // data() of an empty vector may be null. The added 0 gives the loader a real array, and the
    // count passed is then 1.
    if (numbers.empty()) numbers.push_back(0);
    // The loader refuses a list whose value it cannot take at the start
    // point (an exponential of 3e15, say); such rounds prove nothing here.
    if (QVloadNLPCode(m, static_cast<int>(con_beg.size()), 1, 3, static_cast<int>(numbers.size()),
                      &sense, con_types.c_str(), types, code.data(), static_cast<int>(code.size()),
                      nullptr, numbers.data(), nullptr, &obj_beg, &obj_len, con_beg.data(),
                      con_len.data(), lb, ub) != 0)
      continue;
    ++loaded;
    const std::string first = dir_.file("first.mpi"), second = dir_.file("second.mpi");
    ASSERT_EQ(QVwriteMPIFile(m, first.c_str()), 0);
    QuorvModel* back = models_.fresh();
    QVsetModelIntParameter(back, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    ASSERT_EQ(QVreadMPIFile(back, first.c_str()), 0);
    ASSERT_EQ(back->numRows, static_cast<int>(con_beg.size()));
    ASSERT_EQ(back->numCols, 3);
    EXPECT_EQ(back->objSense, sense);
    // Without column types the model counts as all continuous. The length is given, so exactly
    // three characters are compared.
    EXPECT_EQ(std::string(back->colTypes != nullptr ? back->colTypes : "CCC", 3), types);
    for (int j = 0; j < 3; ++j) {
      // Bounds must survive the text form exactly, hence no tolerance.
      EXPECT_EQ(back->lower[j], m->lower[j]);
      EXPECT_EQ(back->upper[j], m->upper[j]);
    }
    EXPECT_EQ(std::string(back->rowTypes, back->numRows), con_types);
    ASSERT_EQ(QVwriteMPIFile(back, second.c_str()), 0);
    // Written again it gives the same words (the read-back model has the
    // names that the first file wrote as defaults, unpadded).
    auto words = [](const std::string& text) {
      std::string out;
      for (size_t p = text.find("VARIABLES"); p < text.size(); ++p) {
        const bool blank = text[p] == ' ';
        // Keeps one blank of a run and drops those at the start of a line. With the loop below, "
        // R0000000      G         " becomes "R0000000 G".
        if (!blank || (!out.empty() && out.back() != ' ' && out.back() != '\n')) out += text[p];
      }
      for (size_t at; (at = out.find(" \n")) != std::string::npos;) out.erase(at, 1);
      return out;
    };
    EXPECT_EQ(words(slurp(second)), words(slurp(first)));
    const std::vector<std::vector<double>> points = {{0.5, 0.25, -1}, {-1, 1, 2}, {0.3, 0.7, 0.1}};
    for (const auto& x : points)
      for (int r = -1; r < back->numRows; ++r) {
        double a = NAN, b = NAN;
        const int ra = QVexecuteInstruct(back, 1, r < 0 ? 0 : 1, r < 0 ? 0 : r, 0, 0, 0, x.data(),
                                         nullptr, nullptr, &a, nullptr, nullptr, nullptr);
        const int rb = QVexecuteInstruct(m, 1, r < 0 ? 0 : 1, r < 0 ? 0 : r, 0, 0, 0, x.data(),
                                         nullptr, nullptr, &b, nullptr, nullptr, nullptr);
        // A point where a row can't be evaluated is no failure, provided both models return the
        // same code.
        EXPECT_EQ(ra, rb);
        if (ra == 0 && rb == 0) {
          // NaN differs from itself, so two NaN results need their own test.
          EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << r << ": " << a << " " << b;
        }
      }
  }
  // Rounds the loader refuses are skipped, so without this floor the test could pass having
  // compared hardly anything.
  EXPECT_GE(loaded, 20);
}

// The MPS writer has no section for instruction lists: a model whose
// objective or rows hold nonlinear terms there is refused before a file is
// made, with the reason, while linear lists are written as the matrix.
TEST_F(MpiFileTest, MpsWriterRefusesNonlinearInstructionLists) {
  const int obj_sense = 1;
  const char con_type = 'G';
  const double numbers[] = {1};
  const double lb[] = {0, 0}, ub[] = {10, 10};
  struct Case {
    const char* what;
    std::vector<int> code;  // objective words first, then the row's
    int obj_len;
    int expected;
  };
  const Case cases[] = {
      // x0 * x0 - x1; x0 + x1 >= 1
      {"quadratic objective",
       {EP_PUSH_VAR, 0, EP_PUSH_VAR, 0, EP_MULTIPLY, EP_PUSH_VAR, 1, EP_MINUS, EP_PUSH_VAR, 0,
        EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_NUM, 0, EP_MINUS},
       8, 2029},
      // x1; x0 * x1 >= 1
      {"nonlinear row",
       {EP_PUSH_VAR, 1, EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PUSH_NUM, 0, EP_MINUS},
       2, 2029},
      // x0 + x1; x0 + x1 >= 1
      {"linear lists",
       {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS,
        EP_PUSH_NUM, 0, EP_MINUS},
       5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* m = models_.fresh();
    QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    // The row's words follow the objective's directly, so obj_len is also where the row starts. In
    // the quadratic case that splits 16 words into 8 and 8.
    const int obj_beg = 0, con_beg = c.obj_len;
    const int con_len = static_cast<int>(c.code.size()) - c.obj_len;
    ASSERT_EQ(QVloadNLPCode(m, 1, 1, 2, 1, &obj_sense, &con_type, nullptr, c.code.data(),
                            static_cast<int>(c.code.size()), nullptr, numbers, nullptr, &obj_beg,
                            &c.obj_len, &con_beg, &con_len, lb, ub),
              0);
    const std::string path = dir_.file("nl.mps");
    // The cases share this path too, so a file found afterwards must come from this call.
    std::remove(path.c_str());
    EXPECT_EQ(QVwriteMPSFile(m, path.c_str(), 0), c.expected);
    EXPECT_EQ(exists(path), c.expected == 0);
    if (c.expected != 0) {
      int line = -1;
      char text[1024] = {};
      EXPECT_EQ(QVgetFileError(m, &line, text), 0);
      EXPECT_EQ(line, 0);
      EXPECT_NE(std::string(text).find("instruction lists"), std::string::npos) << text;
    }
  }
}

}  // namespace
