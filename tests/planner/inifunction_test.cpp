#include "planner/core/gpublic.h"
#include "planner/core/inifunction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolk {
namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override { gPublic::SetProgramFolder(dir.path()); }
  void write(const QByteArray& text) {
    QFile f(iniFunction::ConfigPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QByteArray content() {
    QFile f(iniFunction::ConfigPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QTemporaryDir dir;
};

TEST_F(IniTest, MissingFileReadsEmpty) {
  EXPECT_EQ(iniFunction::ConfigPath(), dir.path() + "/config.ini");
  EXPECT_EQ(iniFunction::ReadIni("config", "chan"), "");
  EXPECT_EQ(content(), "<missing>");
}

TEST_F(IniTest, SectionAndKeyIgnoreCase) {
  write("; settings\r\n[Other]\r\nchan=7\r\n[CONFIG]\r\nChan = 2 \r\nG=\"1\"\r\n");
  EXPECT_EQ(iniFunction::ReadIni("config", "chan"), "2");
  EXPECT_EQ(iniFunction::ReadIni("config", "g"), "1");
  EXPECT_EQ(iniFunction::ReadIni("config", "Y"), "");
  EXPECT_EQ(iniFunction::ReadIni("other", "CHAN"), "7");
}

TEST_F(IniTest, LongValueComesBackCut) {
  write("[config]\r\nneishui=" + QByteArray(1100, 'x') + "\r\n");
  EXPECT_EQ(iniFunction::ReadIni("config", "neishui"), QString(1024, 'x'));
}

TEST_F(IniTest, WriteCreatesFileThenKeepsOtherLines) {
  iniFunction::WriteIni("config", "chan", "1");
  EXPECT_EQ(content(), "[config]\r\nchan=1\r\n");
  write("; keep me\r\n[config]\r\nCHAN=1\r\nG=0\r\n\r\n[other]\r\nx=y\r\n");
  iniFunction::WriteIni("Config", "chan", "0");
  iniFunction::WriteIni("config", "Y", "1");
  iniFunction::WriteIni("new", "a", "b");
  EXPECT_EQ(content(),
            "; keep me\r\n[config]\r\nchan=0\r\nG=0\r\nY=1\r\n\r\n[other]\r\nx=y\r\n\r\n[new]\r\na=b\r\n");
  EXPECT_EQ(iniFunction::ReadIni("config", "y"), "1");
}

TEST_F(IniTest, UnwritableFolderIsNotReported) {
  gPublic::SetProgramFolder(dir.filePath("no-such-folder"));
  iniFunction::WriteIni("config", "chan", "1");
  EXPECT_EQ(iniFunction::ReadIni("config", "chan"), "");
}

}  // namespace
}  // namespace tolk

namespace tolk {
namespace {

TEST_F(IniTest, OnlyOneHidesColumns) {
  write("[config]\r\nneishui=1\r\nG=2\r\nY=abc\r\nfenxiji=1.0\r\n");
  EXPECT_TRUE(iniFunction::ReadHideKey("neishui"));
  EXPECT_FALSE(iniFunction::ReadHideKey("G"));
  EXPECT_FALSE(iniFunction::ReadHideKey("Y"));
  EXPECT_TRUE(iniFunction::ReadHideKey("fenxiji"));
  EXPECT_FALSE(iniFunction::ReadHideKey("kemoxing"));
}

}  // namespace
}  // namespace tolk
