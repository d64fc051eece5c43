#include "planner/core/commonfunction.h"
#include "planner/core/filefunction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolk {
namespace {

using namespace CommonFunction;

struct FormatCase {
  Value in;
  const char* out;
};

TEST(FormatNumTest, DisplayFormTable) {
  const FormatCase cases[] = {
      {QString(""), ""},          {Value{}, ""},
      {QString("abc"), ""},       {QString("0"), "0"},
      {QString("0.00"), "0"},     {0.0, "0"},
      {QString("0.001"), "0.00"}, {QString("12.345"), "12.35"},
      {QString("2.5"), "2.50"},   {QString("-1.5"), "-1.50"},
      {QString("1234.5"), "1234.50"}, {QString(" 12.3 "), "12.30"},
      {QString("1e3"), "1000.00"},
      // 2.675 is stored just below itself; the 15-digit form rounds it up.
      {QString("2.675"), "2.68"}, {2.675, "2.68"},
      {QString("-2.675"), "-2.68"}, {QString("0.995"), "1.00"},
      {QString("999.995"), "1000.00"}, {QString("-0.001"), "0.00"},
      {QString("+7"), "7.00"},    {QString("1.5E-1"), "0.15"},
      {12.5, "12.50"},            {QString("1,234.5"), ""},
      {QString("0x10"), ""},      {QString("inf"), ""},
      {QString("nan"), ""},       {std::numeric_limits<double>::infinity(), ""},
      {QString("1e999"), ""},     {QString("."), ""},
      {QString("1.2.3"), ""},     {QString("5."), "5.00"},
      {QString(".5"), "0.50"},    {QString("1e"), ""},
  };
  for (const FormatCase& c : cases) {
    const QString shown = std::holds_alternative<QString>(c.in) ? std::get<QString>(c.in)
                          : std::holds_alternative<double>(c.in) ? QString::number(std::get<double>(c.in))
                                                                  : QStringLiteral("<null>");
    EXPECT_EQ(FormatNum(c.in), QString::fromUtf8(c.out)) << "input " << shown.toStdString();
  }
}

TEST(FormatNumTest, ParseIgnoresLocale) {
  // A comma never reads as a decimal separator, whatever the user's locale.
  EXPECT_FALSE(ParseNumber(QStringLiteral("12,5")).has_value());
  EXPECT_EQ(ParseNumber(QStringLiteral("\t-12.5 ")).value(), -12.5);
  EXPECT_EQ(ParseNumber(QStringLiteral("1e-400")).value(), 0.0);
}

TEST(NumToDoubleTest, RoundsToDigits) {
  EXPECT_EQ(NumToDouble(QStringLiteral("12.345"), 0), 12.35);
  EXPECT_EQ(NumToDouble(QStringLiteral("12.3456"), 3), 12.346);
  EXPECT_EQ(NumToDouble(QStringLiteral("12.3456"), 1), 12.35);
  EXPECT_EQ(NumToDouble(QStringLiteral("2.675")), 2.68);
  EXPECT_EQ(NumToDouble(QStringLiteral("abc")), 0.0);
  EXPECT_EQ(NumToDouble(QStringLiteral("")), 0.0);
  EXPECT_EQ(NumToDouble(Value{}), 0.0);
  EXPECT_EQ(NumToDouble(-1.005), -1.01);
}

TEST(NumToLongTest, HalvesToEven) {
  EXPECT_EQ(NumToLong(QStringLiteral("2.5")), 2);
  EXPECT_EQ(NumToLong(QStringLiteral("3.5")), 4);
  EXPECT_EQ(NumToLong(QStringLiteral("-2.5")), -2);
  EXPECT_EQ(NumToLong(QStringLiteral("1000.6")), 1001);
  EXPECT_EQ(NumToLong(QStringLiteral("abc")), 0);
  EXPECT_EQ(NumToLong(1e20), std::numeric_limits<int32_t>::max());
}

TEST(AddWeightedTest, WeightedSumSteps) {
  EXPECT_EQ(AddWeighted("10", "", 3), "30");
  EXPECT_EQ(AddWeighted("10", "30", 2), "50");
  EXPECT_EQ(AddWeighted("", "30", 2), "");
  EXPECT_EQ(AddWeighted("1.5", "", 2), "3");
  // Each step keeps at most 15 significant digits.
  EXPECT_EQ(AddWeighted("0.1", "0.2", 1), "0.3");
  EXPECT_EQ(AddWeighted("1", "", 1.0 / 3.0), "0.333333333333333");
}

TEST(DivFormatTest, MeanInDisplayForm) {
  EXPECT_EQ(DivFormat("50", 5), "10.00");
  EXPECT_EQ(DivFormat("", 5), "");
  EXPECT_EQ(DivFormat("0", 5), "0");
  EXPECT_EQ(DivFormat("50", 0), "");
}

class FileFunctionTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QByteArray bytes(const char* name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

TEST_F(FileFunctionTest, WriteFileEndsWithCrLf) {
  ASSERT_TRUE(FileFunction::WriteFile(QStringLiteral("m.txt"), dir.path(), QStringLiteral("x")));
  EXPECT_EQ(bytes("m.txt"), QByteArray("x\r\n"));
  // Writing again replaces the content.
  ASSERT_TRUE(FileFunction::WriteFilePath(path("m.txt"), QStringLiteral("煤")));
  EXPECT_EQ(bytes("m.txt"), QByteArray("\xe7\x85\xa4\r\n"));
  EXPECT_FALSE(FileFunction::WriteFile(QStringLiteral("m.txt"), path("missing"), QStringLiteral("x")));
}

TEST_F(FileFunctionTest, ReadFileFirstOrAllLines) {
  QFile f(path("t.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("a\r\nb\rc\r\n");
  f.close();
  EXPECT_EQ(FileFunction::ReadFile(path("t.txt"), true), "abc");
  EXPECT_EQ(FileFunction::ReadFile(path("t.txt"), false), "a");
  QFile e(path("empty.txt"));
  ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  e.close();
  EXPECT_EQ(FileFunction::ReadFile(path("empty.txt"), true), "");
}

TEST_F(FileFunctionTest, FileExistsCountsFilesOnly) {
  EXPECT_FALSE(FileFunction::FileExists(QString()));
  QFile hidden(path(".hidden"));
  ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
  hidden.close();
  EXPECT_TRUE(FileFunction::FileExists(path(".hidden")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  EXPECT_FALSE(FileFunction::FileExists(path("sub")));
  EXPECT_FALSE(FileFunction::FileExists(path("nothing")));
}

}  // namespace
}  // namespace tolk
