/*
 * Checks that once InstallQtTranslations has run, Qt's standard dialogs show Chinese text: the
 * message box's buttons, the file dialog's labels and buttons, and the colour dialog's OK button.
 * Q turns UTF-8 literals into QString, and ButtonTexts collects the texts a dialog shows so they
 * can be compared as a whole.
 */
#include "AppFixture.h"

#include "app/QtTranslations.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

using namespace vantaro;
using namespace vantaro::test;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Keeps only buttons visible within w that have text, and sorts them so the result does not depend
// on layout order.
QStringList ButtonTexts(QWidget* w)
{
    QStringList texts;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w) && !b->text().isEmpty())
            texts << b->text();
    texts.sort();
    return texts;
}

} // namespace

// Qt's standard dialogs and message box buttons come up in Chinese once the translations are in.
TEST(QtTranslations, StandardDialogsAndButtonsSpeakChinese)
{
    App();
    // The translator is returned as a unique_ptr and lives until the test ends. It is null when
    // the translation files are missing, hence the hint in the assertion.
    const std::unique_ptr<QTranslator> translator = InstallQtTranslations();
    ASSERT_TRUE(translator) << "qt6-translations-l10n is not installed";

    QMessageBox box(QMessageBox::Question, QString(), Q("保存?"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), Q("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), Q("否(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), Q("取消"));

    QFileDialog files(nullptr, Q("打开"));
    // Asks for Qt's own widget dialog, whose labels have the object names looked up below.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    files.resize(640, 420);
    files.show();
    // Lets the events queued by show() run before any text is read.
    QApplication::processEvents();
    EXPECT_EQ(files.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), Q("查找范围："));
    EXPECT_EQ(files.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), Q("文件名称(&N)："));
    EXPECT_EQ(ButtonTexts(files.findChild<QDialogButtonBox*>()), (QStringList{Q("保存(&S)"), Q("取消")}));
    // The picture is only saved to the test's temporary folder to look at by eye; nothing checks
    // it.
    files.grab().save(QString::fromStdString(::testing::TempDir() + "vantaro-file-dialog.png"));
    files.hide();

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_TRUE(ButtonTexts(&colours).contains(Q("确定"))) << ButtonTexts(&colours).join(',').toStdString();
}
