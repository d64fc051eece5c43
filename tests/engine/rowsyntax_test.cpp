// The row-oriented model syntax: objectives, rows, labels, coefficients,
// relations, declarations, and its errors.
#include "compile_fixture.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;

// Compiles small models in the row-oriented syntax and compares the instruction listing of each
// expression, or the error number, with the expected one. Every test stores its lines with
// setModel, calls compile, and only then reads the results from the model and the context. The
// objective and the rows come first, and declarations after END form further expressions.
class RowSyntax : public CompileTest {};

TEST_F(RowSyntax, SmallModelCompilesToOneExpressionPerRow) {
  setModel(Lines{"TITLE small blend", "MAX 3X + 2Y", "ST", "PROFIT) X + Y <= 4", "END", "INT X"}, 1);
  ASSERT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  ASSERT_EQ(model().expressionCount, 3);
  // The ENDROW operand tells the kind of expression: 2 for MAX, -2 for MIN, 1 for <=, -1 for >=, 0
  // for = and 3 for a declaration. A row's right side is subtracted, so X + Y <= 4 becomes X + Y -
  // 4.
  EXPECT_EQ(code(1), (Lines{"BEGROW", "LINEMARK 1", "LINEMARK 2", "PUSHN 3", "PUSHV 1", "MUL",
                            "PUSHN 2", "PUSHV 2", "MUL", "ADD", "LINEMARK 3", "ENDROW 2"}));
  EXPECT_EQ(code(2), (Lines{"BEGROW", "LINEMARK 4", "ROWNAME 1", "PUSHV 1", "PUSHV 2", "ADD",
                            "PUSHN 4", "SUB", "ENDROW 1"}));
  EXPECT_EQ(code(3), (Lines{"BEGROW", "LINEMARK 5", "LINEMARK 6", "PUSHV 1", "BIN", "ENDROW 3"}));
  telvar::TlvContext &t = ctx();
  // The title keeps the blank after TITLE, which makes 12 characters of "small blend".
  ASSERT_EQ(model().titleLen, 12);
  EXPECT_EQ(std::string(telvar::CharBlock(t.work, t.blocks, model().titleBlock).data(), 12),
            " small blend");
  EXPECT_EQ(model().rowNameCount, 1);
}

struct RowCase {
  Lines text;
  Lines code;  // expression 1, line marks left out
};

TEST_F(RowSyntax, TermsRelationsAndKeywords) {
  // In -X - -Y the first minus becomes NEGATE, while the two before Y fold into one ADD. A strict
  // < compiles like <=.
  const RowCase cases[] = {
      // No exponent: 2E1 is the coefficient 2 of the variable E1.
      {{"MAX 2E1", "ST", "END"}, {"BEGROW", "PUSHN 2", "PUSHV 1", "MUL", "ENDROW 2"}},
      // MAXIMUM is MAX followed by the name IMUM.
      {{"MAXIMUM", "ST", "END"}, {"BEGROW", "PUSHV 1", "ENDROW 2"}},
      {{"maximize x", "st", "end"}, {"BEGROW", "PUSHV 1", "ENDROW 2"}},
      {{"MIN 2.5 X - Y", "ST", "END"},
       {"BEGROW", "PUSHN 2.5", "PUSHV 1", "MUL", "PUSHV 2", "SUB", "ENDROW -2"}},
      {{"MIN -X - -Y", "ST", "END"}, {"BEGROW", "PUSHV 1", "NEGATE", "PUSHV 2", "ADD", "ENDROW -2"}},
      {{"MAX 0 X + Y", "ST", "END"}, {"BEGROW", "PUSHV 1", "ENDROW 2"}},
      {{"X + Y < 3", "END"}, {"BEGROW", "PUSHV 1", "PUSHV 2", "ADD", "PUSHN 3", "SUB", "ENDROW 1"}},
      {{"X > -3", "END"}, {"BEGROW", "PUSHV 1", "PUSHN 3", "NEGATE", "SUB", "ENDROW -1"}},
      {{"7) X = 1", "END"}, {"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW 0"}},
      {{"MAX X ! the profit", "SUBJECT TO", "END"}, {"BEGROW", "PUSHV 1", "ENDROW 2"}},
      {{"MAX X", "S.T.", "END"}, {"BEGROW", "PUSHV 1", "ENDROW 2"}},
  };
  for (const RowCase &c : cases) {
    SCOPED_TRACE(c.text[0]);
    setModel(c.text, 1);
    ASSERT_TRUE(compile());
    EXPECT_EQ(codeNoMarks(1), c.code);
  }
}

TEST_F(RowSyntax, TextEndingAfterEndLeavesABegrowAndItsLineMark) {
  setModel(Lines{"MAX X", "ST", "X <= 1", "END"}, 1);
  ASSERT_TRUE(compile());
  // The third expression was opened after END and never reaches its ENDROW, yet it is counted.
  ASSERT_EQ(model().expressionCount, 3);
  EXPECT_EQ(code(3), (Lines{"BEGROW", "LINEMARK 4"}));
}

TEST_F(RowSyntax, ZeroCoefficientDoesNotEnterTheName) {
  setModel(Lines{"MAX 0 X + Y", "ST", "END"}, 1);
  ASSERT_TRUE(compile());
  // X is dropped with its zero coefficient before it gets a number, so Y is variable 1.
  EXPECT_EQ(ctx().scalarVarCount, 1);
}

TEST_F(RowSyntax, StRightAfterMaxEndsTheObjective) {
  // ST is taken as the keyword that starts the rows, which leaves the objective empty and OCK >= 1
  // as the first row.
  setModel(Lines{"MAX STOCK >= 1", "END"}, 1);
  ASSERT_TRUE(compile());
  EXPECT_EQ(codeNoMarks(1), (Lines{"BEGROW", "ENDROW 2"}));
  EXPECT_EQ(codeNoMarks(2), (Lines{"BEGROW", "PUSHV 1", "PUSHN 1", "SUB", "ENDROW -1"}));
}

TEST_F(RowSyntax, Declarations) {
  setModel(Lines{"MAX X + Y + Z", "ST", "X + Y + Z <= 4", "END", "INTEGER Y", "GIN 2", "FREE Z",
                 "SUB Z 10", "SLB X -2"},
           1);
  ASSERT_TRUE(compile());
  // Expressions 1 and 2 are the objective and the row, so the declarations start at 3, one
  // expression per line.
  EXPECT_EQ(codeNoMarks(3), (Lines{"BEGROW", "PUSHV 2", "BIN", "ENDROW 3"}));
  // A count applies to variables in order of first appearance, and each variable gets its own
  // ENDROW within the one expression.
  EXPECT_EQ(codeNoMarks(4), (Lines{"BEGROW", "PUSHV 1", "GIN", "ENDROW 3", "PUSHV 2", "GIN",
                                   "ENDROW 3"}));
  EXPECT_EQ(codeNoMarks(5), (Lines{"BEGROW", "PUSHV 3", "FREE", "ENDROW 3"}));
  EXPECT_EQ(codeNoMarks(6), (Lines{"BEGROW", "PUSHV 3", "PUSHN 10", "SUBND", "ENDROW 3"}));
  // The bound -2 is a single constant here, whereas a row's right side of -3 compiles to 3 and
  // NEGATE.
  EXPECT_EQ(codeNoMarks(7), (Lines{"BEGROW", "PUSHV 1", "PUSHN -2", "SLBND", "ENDROW 3"}));
}

struct RowError {
  Lines text;
  int32_t message;
};

TEST_F(RowSyntax, ErrorsAndTheirMessages) {
  // Message 37 answers a repeated row name and 22 a relation in the objective. The cases with 11
  // include a count above the number of variables, a second relation and an unknown name.
  const RowError cases[] = {
      {{"MAX X", "ST", "PROFIT) X <= 1", "PROFIT) X >= 0", "END"}, 37},
      {{"MAX X + Y", "ST", "END", "INT 3"}, 11},
      {{"MAX X + Y", "ST", "END", "INT X 3"}, 11},
      {{"MAX X", "ST", "X <= 1 <= 2", "END"}, 11},
      {{"MAX X >= 1", "END"}, 22},
      {{"X + Y <= Z", "END"}, 11},
      {{"MAX X", "ST", "END", "INT W"}, 11},
  };
  for (const RowError &c : cases) {
    SCOPED_TRACE(c.text.back());
    // The host collects errors across compiles, so they are cleared for the exact comparison
    // below: one message per model.
    fakeHost().errors.clear();
    setModel(c.text, 1);
    EXPECT_FALSE(compile());
    EXPECT_EQ(errors(), (std::vector<int32_t>{c.message}));
    EXPECT_EQ(model().NUMINS, 0);
  }
}

TEST_F(RowSyntax, IntWithACountMakesTheFirstVariablesBinary) {
  setModel(Lines{"MAX X + Y + Z", "ST", "END", "INT 2"}, 1);
  ASSERT_TRUE(compile());
  // INT makes the variables BIN where GIN makes them GIN. Z, the third, gets no declaration.
  EXPECT_EQ(codeNoMarks(2), (Lines{"BEGROW", "PUSHV 1", "BIN", "ENDROW 3", "PUSHV 2", "BIN",
                                   "ENDROW 3"}));
}

TEST_F(RowSyntax, ACommentOnlyLineGetsNoLineMark) {
  setModel(Lines{"MAX X", "! a note", "ST", "X <= 2", "END"}, 1);
  ASSERT_TRUE(compile());
  const Lines all = code(0);
  for (const std::string &l : all) EXPECT_NE(l, "LINEMARK 2");
}

}  // namespace
}  // namespace enginetest
