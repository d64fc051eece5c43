// Texts as they leave coal.dat: UTF-8 as stored, a catalogue's GBK bytes as
// the names they are, and such a name through every window that shows or
// stores it, with the catalogue left as it was until the user saves the coal.
#include "planner/app/frmkucun.h"
#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/frmselect.h"
#include "planner/app/frmupdate.h"
#include "planner/blend/tv.h"
#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"

#include "plandb.h"
#include "testprompter.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace tolk {
namespace {

// "气肥煤G" as a Chinese Windows system's ANSI code page writes it, and as
// UTF-8.
constexpr char kGbkName[] = "C6F8B7CAC3BA47";
constexpr char kUtf8Name[] = "E6B094E882A5E785A447";

TEST(TextFromDatabaseTest, Utf8AsStoredGbkAsItsNamesAndNoByteReplaced) {
  struct Case {
    const char* hex;
    QString text;
  } cases[] = {
      {kUtf8Name, "气肥煤G"},
      {kGbkName, "气肥煤G"},
      {"", ""},
      {"EFBBBF41", QString(QChar(0xFEFF)) + "A"},  // a leading byte-order mark is part of the text
      {"41C3", "AÃ"},                             // cut off in a character of either: byte by byte
      {"C6F8B7CAC3", "Æø·ÊÃ"},
      {"41FF80", "Aÿ\u0080"},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = QByteArray::fromHex(c.hex);
    const QString text = Dbconnection::TextFromDatabase(bytes.constData(), static_cast<int>(bytes.size()));
    EXPECT_EQ(text, c.text) << c.hex;
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << c.hex;
  }
}

class GbkNameTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    // Coal 1 as an old catalogue holds it, coal 2 written by this program.
    sql((std::string("insert into meitan (Name, Liu, HuiFen, kucun, JiaGe) values (cast(x'") + kGbkName +
         "' as text), '0.5', '10', '3000', 1000)")
            .c_str());
    sql("insert into meitan (Name, Liu, HuiFen, kucun, JiaGe) values ('焦煤A', '0.7', '12', '2000', 1600)");
    SetPrompter(&prompter);
  }
  void TearDown() override {
    delete FrmKucun::Instance();
    if (main && main->Lishi()) delete main->Lishi();
    main.reset();
    SetPrompter(nullptr);
    unsetenv("TOLK_FAKE_TELVD10_VALUES");
    PlanDbTest::TearDown();
  }
  static QStringList Column(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
  }
  QString storedName(int id) { return rows(("select hex(Name) from meitan where id=" + std::to_string(id)).c_str()).value(0); }

  TestPrompter prompter;
  std::unique_ptr<FrmMain> main;
};

TEST_F(GbkNameTest, InventoryAndPickerShowTheNameAndARunStoresItAsUtf8) {
  EXPECT_EQ(Column(FrmKucun::Open()->ListView1(), 1), (QStringList{"气肥煤G", "焦煤A"}));

  main = std::make_unique<FrmMain>();
  FrmSelect picker("frmMain");
  EXPECT_EQ(Column(picker.lsvTop(), 1), (QStringList{"气肥煤G", "焦煤A"}));
  for (int i = 0; i < 2; ++i) picker.lsvTop_ItemClick(picker.lsvTop()->topLevelItem(i));
  picker.TransferChecked();
  EXPECT_EQ(main->cell(0, ColMingcheng), "气肥煤G");

  // One total through the recording stand-in of the engine: the blend 1 : 1.
  static Tv::Library engine(QStringLiteral(TOLK_TEST_FAKE_ENGINE_DIR));
  TelvdRunner runner(engine);
  setenv("TOLK_FAKE_TELVD10_VALUES", "1 1 2600", 1);
  main->SetEngineRunner(&runner);
  main->findChild<QLineEdit*>("txtLiuMax")->setText("0.8");
  main->findChild<QLineEdit*>("txtChanshu")->setText("2");
  main->findChild<QPushButton*>("Command1")->click();
  ASSERT_TRUE(prompter.lines.isEmpty()) << prompter.lines.join('\n').toStdString();
  EXPECT_EQ(rows("select hex(Name) from lishi_meitan order by id"),
            (QStringList{kUtf8Name, QString::fromLatin1(QByteArray("焦煤A").toHex().toUpper())}));
  ASSERT_NE(main->Lishi(), nullptr);
  EXPECT_EQ(Column(main->Lishi()->lsvMid(), 1), (QStringList{"气肥煤G", "焦煤A"}));
  EXPECT_EQ(main->Lishi()->lsvBottom()->headerItem()->text(1), "气肥煤G");
  // Reading is not rewriting: the catalogue keeps the coal's own bytes.
  EXPECT_EQ(storedName(1), kGbkName);
}

TEST_F(GbkNameTest, SavingTheCoalStoresItsNameAsUtf8AndAValidNameByteForByte) {
  struct Case {
    int id;
    const char* before;  // the bytes as stored
    QString after;
  } cases[] = {
      {1, kGbkName, kUtf8Name},
      {2, nullptr, storedName(2)},
      {3, kGbkName, kUtf8Name},  // the same bytes written as a blob
  };
  sql((std::string("insert into meitan (Name, JiaGe) values (x'") + kGbkName + "', 1)").c_str());
  for (const Case& c : cases) {
    if (c.before) {
      EXPECT_EQ(storedName(c.id), c.before);
    }
    FrmUpdate d(c.id);
    EXPECT_EQ(d.box("txtName")->text(), c.id == 2 ? "焦煤A" : "气肥煤G");
    d.btnSubmit_Click();
    EXPECT_EQ(storedName(c.id), c.after) << c.id;
  }
  EXPECT_EQ(prompter.lines, QStringList(3, "Tolkan软件|0|修改成功！"));
}

}  // namespace
}  // namespace tolk
