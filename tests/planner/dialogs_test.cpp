// The dialogs of the desktop prompter as the user meets them: Qt's message
// boxes and file dialogs with Qt's own texts in Chinese, the program's filters,
// and an open request that the desktop cannot serve.
#include "planner/app/prompter.h"
#include "planner/app/startup.h"

#include "modaldialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace tolk {
namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { qt = InstallQtTranslations(); }
  void TearDown() override {
    if (qt) QCoreApplication::removeTranslator(qt);
    delete qt;
  }
  static QStringList ButtonTexts(QWidget* w) {
    QStringList out;
    // Without the mnemonics: "是(&Y)" reads 是.
    for (QAbstractButton* b : w->findChild<QDialogButtonBox*>()->buttons())
      out << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(u'&');
    out.sort();
    return out;
  }

  QTranslator* qt = nullptr;
  DialogPrompter dialogs;
};

TEST_F(DialogsTest, MessageBoxesNameTheirButtonsInChinese) {
  ASSERT_NE(qt, nullptr) << "Qt's translations (qt6-translations-l10n) are not installed";
  struct Case {
    MsgButtons buttons;
    QStringList texts;
  } cases[] = {{MsgButtons::OkCancel, {"取消", "确定"}}, {MsgButtons::YesNo, {"否", "是"}}};
  for (const Case& c : cases) {
    QStringList seen;
    WhileOpen([&](QWidget* box) { seen = ButtonTexts(box); },
              [&] { dialogs.question("导出提示：", MsgIcon::None, "导出成功，是否打开文件？点确定打开，点取消不打开", c.buttons); });
    QStringList want = c.texts;
    want.sort();
    EXPECT_EQ(seen, want);
  }
  QStringList seen;
  WhileOpen([&](QWidget* box) { seen = ButtonTexts(box); }, [&] { dialogs.message("提示", MsgIcon::Information, "x"); });
  EXPECT_EQ(seen, QStringList{"确定"});
}

TEST_F(DialogsTest, FileDialogsSpeakChineseAndShowEachPatternOnce) {
  ASSERT_NE(qt, nullptr) << "Qt's translations (qt6-translations-l10n) are not installed";
  QTemporaryDir dir;
  QStringList filters;
  QString accept, cancelText;
  auto look = [&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    filters = d->nameFilters();
    accept = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)
                 ? d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->text()
                 : d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text();
    cancelText = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
  };
  WhileOpen(look, [&] { dialogs.file("", "普通格式 .html (*.html)|*.html", dir.filePath("Tolkan软件_x"), true); });
  EXPECT_EQ(filters, QStringList{"普通格式 .html (*.html)"});
  EXPECT_TRUE(accept.startsWith("保存")) << accept.toStdString();
  EXPECT_EQ(cancelText, "取消");
  WhileOpen(look, [&] { dialogs.file("选择还原文件", "备份卡(*.bak)|*.bak", dir.path() + "/", false); });
  EXPECT_EQ(filters, QStringList{"备份卡(*.bak)"});
  EXPECT_TRUE(accept.startsWith("打开")) << accept.toStdString();
  // Descriptions without their patterns get them once, blanks between.
  EXPECT_EQ(DialogFilter("Microsoft Excel .xlsx (*.xlsx)|*.xlsx|HTML|*.html;*.htm"),
            "Microsoft Excel .xlsx (*.xlsx);;HTML (*.html *.htm)");
}

// The offscreen desktop has no program for web pages or files: the open
// request says what it could not open instead of doing nothing.
TEST_F(DialogsTest, OpenThatTheDesktopCannotServeSaysSo) {
  QTemporaryDir dir;
  const QString file = dir.filePath("Tolkan软件_26-01-01-00-00-00");
  struct Case {
    QString address;
    QString text;
  } cases[] = {{"http://www.tolkan.example/help", "无法打开网页：http://www.tolkan.example/help"},
               {file, "无法打开文件：" + file}};
  for (const Case& c : cases) {
    QString title, text;
    WhileOpen(
        [&](QWidget* w) {
          auto* box = qobject_cast<QMessageBox*>(w);
          ASSERT_NE(box, nullptr);
          title = box->windowTitle();
          text = box->text();
        },
        [&] { dialogs.open(c.address); });
    EXPECT_EQ(title, "Tolkan软件");
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace tolk
