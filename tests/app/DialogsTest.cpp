/*
 * Tests the dictionary editor and the settings dialog that TMain hands out, each run against a
 * program folder prepared by the ProgramFolder fixture. The dictionary tests open, select, add,
 * store and delete lines, then read the saved file's bytes to check its encoding, its line layout
 * and its CRLF ending. The settings tests check the order of keys written to the "system" ini
 * section, that stored values are reread each time the dialog opens, that Esc and 取消 discard edits
 * while the dialog keeps its position, and how the shading colour is chosen and stored. A modal
 * dialog is driven by registering a WhenModal callback before the call that opens it, because that
 * call returns only after the dialog closes.
 */
#include "AppFixture.h"
#include "support/WindowInput.h"

#include "app/TDictEdit.h"
#include "app/TMain.h"
#include "app/TSetDialog.h"
#include "base/IniFile.h"
#include "base/TextOps.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace vantaro;
using namespace vantaro::test;

namespace {
// Converts UTF-8 literals so that Chinese titles and field texts compare equal to the widget
// QStrings.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Adds nothing to ProgramFolder; tests use its folder member and Folder().
class Dialogs : public ProgramFolder {};

// The nineteen keys of the settings, with the totals row and the workbook choice after AutoSaveGrid.
const char* const kKeys[] = {"DateMask", "FloatMask", "DblClickMaxSize", "AutoFitWidth", "AutoSaveGrid",
                             "FooterSums", "ExportXlsx", "BackColoreEnable", "HideZeros", "AutoSetFontSize",
                             "AutoSetDeltailHeigh",
                             "DefaultFontSize", "AutoSetPageColumn", "AutoSetPageOrientation", "Left", "Top",
                             "Right", "Bottom", "Backcolor", "AutoAddSpaceGrid", "AutoUseTemplate"};
} // namespace

TEST_F(Dialogs, DictionaryEditorOpensEditsAndSaves)
{
    // From here on the dictionary is read back and counted under the name Dict.dat.
    std::filesystem::rename(folder / "dict.dat", folder / "Dict.dat");
    TMain main(Folder());
    TDictEdit* editor = main.DictEdit();
    // DictEdit returns the same editor on every call, so edits made through one pointer are seen
    // through the other.
    EXPECT_EQ(editor, main.DictEdit()); // kept
    EXPECT_EQ(editor->windowTitle(), Q("编辑字典"));
    // The editor holds no lines until OpenFile is called.
    EXPECT_EQ(editor->LineCount(), 0);

    editor->OpenFile();
    ASSERT_EQ(editor->LineCount(), 6);
    ASSERT_EQ(editor->List()->rowCount(), 6);
    // Each line splits on ';' into key, style and list query; row 1 of the fixture file is the
    // combo box entry.
    editor->SetCurrentRow(1); // the combo box line
    EXPECT_EQ(editor->KeyEdit()->text(), Q("KS"));
    EXPECT_EQ(editor->StyleBox()->currentData().toString(), Q("esCombobox"));
    EXPECT_EQ(editor->ListEdit()->text(), Q("select 编号,名称 from 科室表 order by 编号"));

    // AddLine appends a row, makes it current and resets the style box to its first entry, esDate.
    editor->AddLine();
    EXPECT_EQ(editor->LineCount(), 7);
    EXPECT_EQ(editor->CurrentRow(), 6);
    EXPECT_EQ(editor->StyleBox()->currentData().toString(), Q("esDate"));
    editor->KeyEdit()->setText(Q("科室"));
    editor->StyleBox()->setCurrentIndex(1); // esString
    // StoreLine writes the key, style and list fields back into the current line with fixed
    // padding.
    editor->StoreLine();
    const std::string line = editor->Line(6);
    // The padded line is kept as built so it can be compared with the saved file below, proving
    // the padding survives saving.
    EXPECT_EQ(line, "科室" + std::string(17, ' ') + ";esString" + std::string(3, ' ') + ";" + std::string(61, ' ') + ";");

    // Deleting row 0 moves the combo box entry to the top and brings the count back from 7 to 6.
    editor->SetCurrentRow(0);
    editor->DeleteLine();
    editor->SaveFile();
    const std::string bytes = ReadBytes(folder / "Dict.dat");
    const DecodedText saved = DecodeText(bytes);
    EXPECT_EQ(saved.encoding, TextEncoding::Gb);
    const auto lines = SplitLines(saved.text);
    ASSERT_EQ(lines.size(), 6u);
    // A line loaded from the file is saved unpadded, exactly as it was read.
    EXPECT_EQ(lines[0], "KS;esCombobox;select 编号,名称 from 科室表 order by 编号;");
    EXPECT_EQ(lines[5], line);
    // The final line also ends with CRLF.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Written through a temporary file beside it: nothing else is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    // Any temporary file left by the save would make this count 5.
    EXPECT_EQ(entries, 4); // vantaro.ini, Dict.dat, 查询库, hospital.db
}

TEST_F(Dialogs, DictionaryEditorErrorsChangeNothing)
{
    TMain main(Folder());
    TDictEdit* editor = main.DictEdit();
    editor->OpenFile();
    // With no current row, StoreLine throws instead of writing anywhere.
    editor->SetCurrentRow(-1);
    EXPECT_THROW(editor->StoreLine(), std::exception);
    std::filesystem::remove(folder / "dict.dat");
    // A failed OpenFile keeps the 6 lines loaded earlier rather than clearing them.
    EXPECT_THROW(editor->OpenFile(), std::exception);
    EXPECT_EQ(editor->LineCount(), 6);
}

TEST_F(Dialogs, SettingsDialogWritesItsKeysInOrder)
{
    // Without the ini file the dialog starts from empty texts and unchecked boxes, so DateMask is
    // saved empty and AutoUseTemplate as 0.
    std::filesystem::remove(folder / "vantaro.ini");
    TMain main(Folder());
    TSetDialog* dialog = main.SetDialog();
    EXPECT_EQ(dialog->windowTitle(), Q("系统设置"));
    // Controls lists the editors in the order their keys are written; each object name equals its
    // key.
    ASSERT_EQ(dialog->Controls().size(), std::size(kKeys));
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        EXPECT_EQ(dialog->Controls()[i]->objectName().toStdString(), kKeys[i]);
    dialog->findChild<QLineEdit*>(QStringLiteral("Left"))->setText(QStringLiteral("20"));
    dialog->findChild<QLineEdit*>(QStringLiteral("Backcolor"))->setText(QStringLiteral("clSilver"));
    dialog->findChild<QCheckBox*>(QStringLiteral("BackColoreEnable"))->setChecked(true);
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("FooterSums"))->isChecked());
    dialog->findChild<QCheckBox*>(QStringLiteral("FooterSums"))->setChecked(true);
    // Save writes the keys and accepts the dialog.
    dialog->Save();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // ReadIniSection returns pairs in file order, which lets the key order be checked.
    const IniPairs pairs = ReadIniSection(main.IniPath(), "system");
    ASSERT_EQ(pairs.size(), std::size(kKeys));
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        EXPECT_EQ(pairs[i].first, kKeys[i]);
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "Left"), "20");
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "Backcolor"), "clSilver");
    // A checked box is stored as "1".
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "BackColoreEnable"), "1");
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "FooterSums"), "1");
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "AutoUseTemplate"), "0");
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "DateMask"), "");
}

TEST_F(Dialogs, SettingsShowWhatIsStoredEachTimeTheDialogOpens)
{
    TMain main(Folder());
    TSetDialog* dialog = main.SetDialog();
    auto* dateMask = dialog->findChild<QLineEdit*>(QStringLiteral("DateMask"));
    // The values shown here are the ones stored in the fixture's ini file.
    EXPECT_EQ(dateMask->text(), QStringLiteral("yyyy-mm-dd"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("DblClickMaxSize"))->isChecked());
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("HideZeros"))->isChecked());
    // The ini is changed behind the dialog; reopening the same dialog object must show the new
    // value.
    WriteIniString(main.IniPath(), "system", "DateMask", "yy/mm/dd");
    EXPECT_EQ(main.SetDialog(), dialog);
    QString shown;
    WhenModal<TSetDialog>([&](TSetDialog& d) {
        shown = dateMask->text();
        // Escape closes the dialog so that OpenSettings can return.
        Key(&d, Qt::Key_Escape);
    });
    main.OpenSettings();
    EXPECT_EQ(shown, QStringLiteral("yy/mm/dd"));
}

TEST_F(Dialogs, SettingsCancelForgetsTheEditsAndTheDialogOpensWhereItWas)
{
    TMain main(Folder());
    // The window is shown and made active so that the clicks on the menu bar reach it.
    main.show();
    QApplication::setActiveWindow(&main);
    QMenuBar* bar = main.menuBar();
    QAction* system = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == Q("系统(&S)"))
            system = a;
    ASSERT_NE(system, nullptr);
    // Opens settings as a user would: the 系统 menu, then its first item.
    auto open = [&] {
        Click(bar, bar->actionGeometry(system).center());
        QMenu* menu = system->menu();
        Click(menu, menu->actionGeometry(menu->actions().front()).center());
    };
    std::vector<QPoint> places;
    std::vector<QString> shown;
    // Typed over, then Esc; typed over, then 取消; then 确定 on what is shown, which is what is stored.
    const std::function<void(TSetDialog&)> leave[] = {
        [](TSetDialog& d) { Key(&d, Qt::Key_Escape); },
        [](TSetDialog& d) {
            auto* cancel = d.findChild<QPushButton*>(QStringLiteral("B_Cancel"));
            Click(cancel, cancel->rect().center());
        },
        [](TSetDialog& d) {
            auto* ok = d.findChild<QPushButton*>(QStringLiteral("B_OK"));
            Click(ok, ok->rect().center());
        }};
    for (const auto& how : leave) {
        // Only the third pass, which closes with 确定, leaves the fields as shown.
        const bool edit = &how != &leave[2];
        WhenModal<TSetDialog>([&](TSetDialog& d) {
            places.push_back(d.pos());
            auto* dateMask = d.findChild<QLineEdit*>(QStringLiteral("DateMask"));
            auto* maximise = d.findChild<QCheckBox*>(QStringLiteral("DblClickMaxSize"));
            shown.push_back(dateMask->text() + (maximise->isChecked() ? "+" : "-"));
            if (edit) {
                Click(dateMask, QPoint(5, 5));
                Key(dateMask, Qt::Key_A, Qt::ControlModifier);
                Type(dateMask, QStringLiteral("dd.mm"));
                // Clicking the box clears it, so the edited state reads "dd.mm-".
                Click(maximise, QPoint(5, maximise->height() / 2));
                EXPECT_EQ(dateMask->text() + (maximise->isChecked() ? "+" : "-"), QStringLiteral("dd.mm-"));
            }
            how(d);
        });
        open();
        // After each close the dialog is hidden and the stored values are unchanged; 确定 on
        // unedited fields writes the same values back.
        ASSERT_FALSE(main.SetDialog()->isVisible());
        EXPECT_EQ(ReadIniString(main.IniPath(), "system", "DateMask"), "yyyy-mm-dd");
        EXPECT_TRUE(ReadIniBool(main.IniPath(), "system", "DblClickMaxSize"));
    }
    ASSERT_EQ(shown.size(), 3u);
    // Every opening shows the stored values, so edits dropped by Esc and 取消 never reappear.
    for (const QString& s : shown)
        EXPECT_EQ(s, QStringLiteral("yyyy-mm-dd+"));
    ASSERT_EQ(places.size(), 3u);
    // The dialog reopens at the position it had the first time.
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
}

TEST_F(Dialogs, SettingsOkRereadsTheShadingFlag)
{
    TMain main(Folder());
    // The fixture's ini has shading enabled.
    ASSERT_TRUE(main.ShadingFlag());
    WhenModal<TSetDialog>([](TSetDialog& shown) {
        auto* shading = shown.findChild<QCheckBox*>(QStringLiteral("BackColoreEnable"));
        ASSERT_TRUE(shading->isChecked());
        shading->setChecked(false);
        // 确定 saves the setting, and main rereads its flag from the ini afterwards.
        Click(shown.findChild<QPushButton*>(QStringLiteral("B_OK")));
    });
    main.OpenSettings();
    EXPECT_FALSE(main.ShadingFlag());
    EXPECT_FALSE(ReadIniBool(main.IniPath(), "system", "BackColoreEnable"));
}

// The colour is shown as a colour, not as its stored name; the colour dialog starts at it, and what
// is chosen there is stored by its name.
TEST_F(Dialogs, ChosenShadingColourIsShownAsAColourAndWrittenByItsName)
{
    TMain main(Folder());
    main.show();
    struct Case {
        QColor colour;
        const char* text;
    } cases[] = {{QColor(0xC0, 0xC0, 0xC0), "clSilver"}, {QColor(0x11, 0x22, 0x33), "$00332211"}};
    std::vector<QColor> starts;
    WhenModal<TSetDialog>([&](TSetDialog& d) {
        auto* backcolor = d.findChild<QLineEdit*>(QStringLiteral("Backcolor"));
        auto* sample = d.findChild<QLabel*>(QStringLiteral("BackcolorSample"));
        ASSERT_NE(sample, nullptr);
        // Switches to the tab holding the sample so that visibility can be checked.
        ClickTabOf(d.findChild<QTabWidget*>(QStringLiteral("PageControl1")), sample);
        EXPECT_TRUE(sample->isVisible());
        // The stored name is hidden; only the colour sample is shown.
        EXPECT_FALSE(backcolor->isVisible());
        for (const Case& c : cases) {
            // Registered before B_Backcolor is clicked, this records the colour the colour dialog
            // starts at, then accepts the case's colour.
            WhenModal<QColorDialog>([&](QColorDialog& colours) {
                starts.push_back(colours.currentColor());
                colours.setCurrentColor(c.colour);
                colours.accept();
            });
            Click(d.findChild<QPushButton*>(QStringLiteral("B_Backcolor")));
            EXPECT_EQ(backcolor->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(sample->palette().color(QPalette::Window), c.colour);
            // The sample carries no text, only its background colour.
            EXPECT_EQ(sample->text(), QString());
        }
        Snapshot(&d, "settings-colour.png");
        Click(d.findChild<QPushButton*>(QStringLiteral("B_OK")));
    });
    main.OpenSettings();
    // No colour stored yet: black; then the one chosen before.
    EXPECT_EQ(starts, (std::vector<QColor>{QColor(Qt::black), cases[0].colour}));
    // Only the last colour chosen is kept when 确定 saves.
    EXPECT_EQ(ReadIniString(main.IniPath(), "system", "Backcolor"), "$00332211");
}
