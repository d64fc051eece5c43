/*
 * Drives the settings dialog against a config.ini in a temporary folder and checks both
 * directions: what the dialog shows after loading, and what OK writes. The shovel mode is also
 * kept in gPublic for the whole process, so the fixture clears it before and after each test.
 */
#include "planner/app/frmconfig.h"
#include "planner/app/frmtest.h"
#include "planner/core/gpublic.h"
#include "planner/core/inifunction.h"

#include "plandb.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace tolk {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    gPublic::SetProgramFolder(dir.path());
    gPublic::SetChanMode(false);
  }
  void TearDown() override { gPublic::SetChanMode(false); }
  // Index 0 is the choice that writes chan=1 and index 1 the one that writes chan=0.
  QRadioButton* opt(FrmConfig& d, int i) {
    for (QRadioButton* b : d.findChildren<QRadioButton*>("optChan"))
      if (b->property("Index").toInt() == i) return b;
    return nullptr;
  }
  QCheckBox* hide(FrmConfig& d, const char* key) { return d.findChild<QCheckBox*>(key); }
  // "(none)" marks a file that cannot be opened, which differs from an empty one.
  QString config() {
    QFile f(dir.filePath("config.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(none)");
  }

  QTemporaryDir dir;
};

TEST_F(SettingsTest, WithoutConfigNoIsSelectedAndOkWritesTheNineKeysInOrder) {
  FrmConfig d;
  EXPECT_TRUE(opt(d, 1)->isChecked());
  EXPECT_FALSE(opt(d, 0)->isChecked());
  for (const char* key : iniFunction::kHideKeys) EXPECT_FALSE(hide(d, key)->isChecked()) << key;
  d.show();
  d.findChild<QPushButton*>("btnOk")->click();
  EXPECT_EQ(config(),
            "[config]\r\nchan=0\r\nneishui=0\r\nfenxiji=0\r\nG=0\r\nY=0\r\ngudingtan=0\r\nkemoxing=0\r\n"
            "huirongdian=0\r\nhuishoulv=0\r\n");
  EXPECT_EQ(d.findChild<QLabel*>("lbInfo")->text(), "设置成功");
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(gPublic::ChanMode());
}

TEST_F(SettingsTest, LoadShowsTheFileAndOkChangesShovelModeAtOnce) {
  QFile f(dir.filePath("config.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[config]\r\nchan=1\r\nG=1\r\nY=2\r\nhuishoulv=1\r\nother=x\r\n");
  f.close();
  {
    FrmConfig d;
    EXPECT_TRUE(opt(d, 0)->isChecked());
    EXPECT_TRUE(hide(d, "G")->isChecked());
    EXPECT_FALSE(hide(d, "Y")->isChecked());  // only 1 hides
    EXPECT_TRUE(hide(d, "huishoulv")->isChecked());
    opt(d, 1)->click();
    hide(d, "neishui")->click();
    d.btnOk_Click();
  }
  EXPECT_FALSE(gPublic::ChanMode());
  // Keys already in the file keep their place, absent ones are appended in the usual order, and
  // the unknown key other survives. Y=2 was shown unticked and is therefore written back as 0.
  EXPECT_EQ(config(),
            "[config]\r\nchan=0\r\nG=1\r\nY=0\r\nhuishoulv=1\r\nother=x\r\nneishui=1\r\nfenxiji=0\r\n"
            "gudingtan=0\r\nkemoxing=0\r\nhuirongdian=0\r\n");
  // A new dialog loads the file just written, so it starts with chan=0 and the click switches the
  // mode on.
  FrmConfig d;
  opt(d, 0)->click();
  d.btnOk_Click();
  EXPECT_TRUE(gPublic::ChanMode());
  EXPECT_EQ(iniFunction::ReadIni("config", "chan"), "1");
  // A calculator opened afterwards counts shovels.
  FrmTest calc;
  EXPECT_EQ(calc.findChild<QLabel*>("lbNotice")->text(), "方式：铲数配比");
}

}  // namespace
}  // namespace tolk
