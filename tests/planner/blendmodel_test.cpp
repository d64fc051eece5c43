/*
 * Compares the optimisation model text for coal blends, character by character, with rows worked
 * out by hand. Coals and a PlanTable of targets go into BuildModelText; ApplyShovelWeights then
 * rewrites that text for blends counted in shovels, and WriteModelFile puts a model on disk with
 * long rows broken. RightHandSide and TypedNumber, which decide how numbers are spelled, are also
 * tested alone. Spelling matters throughout: 300.0 and 300 count as different, and lines end in CR
 * LF.
 */
#include "planner/blend/blendmodel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolk {
namespace {

using namespace BlendModel;

// Figures other than the price are passed as typed texts, and an empty text means that the coal
// has no such figure.
Mei Coal(double price, const char* sulfur, const char* ash, const char* stock, const char* perShovel = "") {
  Mei m;
  m.setJiaGe(price);
  m.Liu = sulfur;
  m.HuiFen = ash;
  m.Kucun = stock;
  m.MeiChan = perShovel;
  return m;
}

// The three coals and targets of the planner's own worked example.
struct WorkedExample {
  std::vector<Mei> coals = {Coal(500, "0.6", "10.5", "300"), Coal(420, "1.2", "14", "500"),
                            Coal(610, "0.45", "8.2", "200")};
  PlanTable input;
  WorkedExample() {
    // Index 1 is the second coal and yields the row X2>1: table rows count from 0, the X names
    // from 1.
    input.setMustUse(1, true);
    input.setTargetMax(5, "0.8");  // sulfur
    input.setTargetMax(6, "11");   // ash
    input.setTons("400");
  }
};

TEST(BlendModelTest, WorkedExampleByteForByte) {
  WorkedExample w;
  // Limits are multiplied by the ratio total: 0.8 * 10 = 8 and 11 * 10 = 110. A stock row
  // 400*X1<300*10 says that the coal's share of 400 t, 400 * X1 / 10, stays within its 300 t.
  const char* expected =
      "model:\r\n"
      "[rObj] min=500.00*X1+420.00*X2+610.00*X3;\r\n"
      "0.60*X1+1.20*X2+0.45*X3<8;\r\n"
      "10.50*X1+14.00*X2+8.20*X3<110;\r\n"
      "X2>1;\r\n"
      "X1+X2+X3=10;\r\n"
      "400*X1<300*10;\r\n"
      "400*X2<500*10;\r\n"
      "400*X3<200*10;\r\n"
      "@gin(X1);\r\n"
      "@gin(X2);\r\n"
      "@gin(X3);\r\n"
      "data:\r\n"
      "@pointer(1)=X1;\r\n"
      "@pointer(2)=X2;\r\n"
      "@pointer(3)=X3;\r\n"
      "@pointer(4)=rObj;\r\n"
      "enddata\r\n"
      "end";
  EXPECT_EQ(BuildModelText(w.coals, 10, w.input).toStdString(), expected);

  // The file ends "end" with CR LF too and carries no other line end.
  QTemporaryDir dir;
  const QString path = WriteModelFile(w.coals, 10, w.input, false, dir.path());
  ASSERT_EQ(path, dir.filePath("vexo.dll"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), std::string(expected) + "\r\n");
}

TEST(BlendModelTest, UnwritableFolderGivesNoPath) {
  WorkedExample w;
  EXPECT_EQ(WriteModelFile(w.coals, 10, w.input, false, "/nonexistent-folder/x"), "");
}

TEST(BlendModelTest, LowerRowBeforeUpperAndYEleventh) {
  std::vector<Mei> coals = {Coal(1, "", "", ""), Coal(2, "", "", "")};
  coals[0].Y = "14";
  coals[1].Y = "20";
  coals[0].G = "80";
  coals[1].G = "0";
  coals[0].huirongdian = coals[1].huirongdian = "1300";
  PlanTable in;
  // The targets are set out of row order, so the text can't owe its order to the calls. With a
  // total of 7 the limits become 75 * 7 = 525, 15 * 7 = 105, 18 * 7 = 126 and 1250 * 7 = 8750.
  in.setTargetMin(10, "15");  // Y
  in.setTargetMax(10, "18");
  in.setTargetMin(9, "75");   // G
  in.setTargetMin(13, "1250");
  const QString text = BuildModelText(coals, 7, in);
  const QStringList lines = text.split("\r\n");
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ(lines[1], "[rObj] min=1.00*X1+2.00*X2;");
  EXPECT_EQ(lines[2], "80.00*X1+0*X2>525;");            // G, index 10
  EXPECT_EQ(lines[3], "14.00*X1+20.00*X2>105;");        // Y lower, index 11
  EXPECT_EQ(lines[4], "14.00*X1+20.00*X2<126;");        // Y upper
  EXPECT_EQ(lines[5], "1300.00*X1+1300.00*X2>8750;");   // ash fusion point after Y
}

TEST(BlendModelTest, NoTargetsGivesObjectiveSumAndDataOnly) {
  const std::vector<Mei> coals = {Coal(0, "", "", ""), Coal(3.5, "", "", "")};
  PlanTable in;
  // A zero price is written 0, not 0.00, and with no tons there are no stock rows.
  EXPECT_EQ(BuildModelText(coals, 2, in).toStdString(),
            "model:\r\n[rObj] min=0*X1+3.50*X2;\r\nX1+X2=2;\r\n@gin(X1);\r\n@gin(X2);\r\ndata:\r\n"
            "@pointer(1)=X1;\r\n@pointer(2)=X2;\r\n@pointer(3)=rObj;\r\nenddata\r\nend");
}

// In doubles 0.1 * 3 is 0.30000000000000004, so the product can't be written out digit for digit
// if 0.3 is to result.
TEST(BlendModelTest, RightHandSideShortestForm) {
  struct Case {
    const char* limit;
    int total;
    const char* rhs;
  } cases[] = {{"0.35", 7, "2.45"}, {"0.8", 10, "8"}, {"2.5", 3, "7.5"}, {"11", 10, "110"},
               {"0.1", 3, "0.3"},   {"-1.5", 2, "-3"}, {"0", 5, "0"}};
  for (const Case& c : cases) EXPECT_EQ(RightHandSide(c.limit, c.total), c.rhs) << c.limit << " x " << c.total;

  std::vector<Mei> coals = {Coal(1, "0.3", "", ""), Coal(1, "0.4", "", "")};
  PlanTable in;
  in.setTargetMin(5, "0.35");
  EXPECT_TRUE(BuildModelText(coals, 7, in).contains("\r\n0.30*X1+0.40*X2>2.45;\r\n"));
}

TEST(BlendModelTest, TypedNumbersKeptOnlyWhenPlainDecimal) {
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"300.0", "300.0"}, {"400", "400"},   {"-2.50", "-2.50"}, {"+7", "+7"},
               {"1e3", "1000"},    {" 300", "300"}, {".5", "0.5"},      {"2.", "2."}};
  for (const Case& c : cases) EXPECT_EQ(TypedNumber(c.typed), c.written) << c.typed;

  WorkedExample w;
  // Both kinds meet in one row: the stock keeps its 300.0, while 4e2 is rewritten as 400.
  w.coals[0].Kucun = "300.0";
  w.input.setTons("4e2");
  const QString text = BuildModelText(w.coals, 10, w.input);
  EXPECT_TRUE(text.contains("\r\n400*X1<300.0*10;\r\n")) << text.toStdString();
}

TEST(BlendModelTest, ShovelWeightsRewriteWholeNamesOnly) {
  std::vector<Mei> coals;
  // Ten coals are needed because X1 is also the start of X10; a plain text replacement of X1 would
  // turn X10 into 2.5*X10.
  for (int i = 1; i <= 10; ++i) coals.push_back(Coal(100 + i, "0.5", "", "1000", "2"));
  coals[0].MeiChan = "2.5";
  coals[9].MeiChan = "3";
  PlanTable in;
  in.setTargetMax(5, "0.8");
  in.setMustUse(0, true);
  in.setTons("100");
  const QString text = ApplyShovelWeights(BuildModelText(coals, 20, in), coals);
  const QStringList lines = text.split("\r\n");
  EXPECT_EQ(lines[1],
            "[rObj] min=101.00*2.5*X1+102.00*2*X2+103.00*2*X3+104.00*2*X4+105.00*2*X5+106.00*2*X6+"
            "107.00*2*X7+108.00*2*X8+109.00*2*X9+110.00*3*X10;");
  EXPECT_TRUE(text.contains("\r\n2.5*X1>1;\r\n"));
  EXPECT_TRUE(text.contains("\r\n2.5*X1+2*X2+2*X3+2*X4+2*X5+2*X6+2*X7+2*X8+2*X9+3*X10=20;\r\n"));
  EXPECT_TRUE(text.contains("\r\n100*2.5*X1<1000*20;\r\n"));
  EXPECT_TRUE(text.contains("\r\n100*3*X10<1000*20;\r\n"));
  // The @gin and @pointer lines keep the bare names; weights go into the objective and the
  // constraint rows.
  EXPECT_TRUE(text.contains("\r\n@gin(X1);\r\n"));
  EXPECT_TRUE(text.contains("\r\n@gin(X10);\r\n"));
  EXPECT_TRUE(text.contains("\r\n@pointer(10)=X10;\r\n"));
  EXPECT_TRUE(text.contains("\r\n@pointer(11)=rObj;\r\n"));
  EXPECT_FALSE(text.contains("2.5*X10"));
  EXPECT_FALSE(text.contains("2.5*2.5"));
}

TEST(BlendModelTest, LongRowsBreakAfterPlus) {
  std::vector<Mei> coals;
  // Each term is at least 22 characters before its plus, so the objective of ten comes to about
  // 240.
  for (int i = 1; i <= 10; ++i) coals.push_back(Coal(123456.78, "", "", "1000", "12.345678"));
  PlanTable in;
  QTemporaryDir dir;
  const QString path = WriteModelFile(coals, 9, in, true, dir.path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QList<QByteArray> lines = bytes.split('\n');
  QByteArray joined;
  for (const QByteArray& l : lines) {
    EXPECT_LE(l.size(), kMaxLineLength + 1) << l.constData();  // + the CR
    EXPECT_TRUE(l.isEmpty() || l.endsWith('\r'));
    joined += l.endsWith('\r') ? l.chopped(1) : l;
    // A trailing plus marks a broken row, so the next piece is joined without a line feed.
    if (l.endsWith("+\r")) continue;
    joined += '\n';
  }
  // Broken rows end in "+" and read back as the whole row.
  EXPECT_TRUE(joined.contains("[rObj] min=123456.78*12.345678*X1+123456.78*12.345678*X2+"));
  EXPECT_TRUE(joined.contains("+123456.78*12.345678*X10;\n"));
}

}  // namespace
}  // namespace tolk
