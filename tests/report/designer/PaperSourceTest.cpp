// The page options' paper sources come from the printer: on the private CUPS scheduler's test printer
// (scripts/with-cups.sh) its PPD's input slots are listed, a chosen one is stored with the page and kept
// when the report is opened where that printer is absent.
#include "../../platform/TestPrinter.h"

#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"

#include "platform/qt/QtPrinters.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantaro {
namespace {

// Builds a QString from a UTF-8 literal, so the Chinese captions below compare equal to the menu
// and dialog texts.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Opens 文件 → 页面设置 and runs `act` on the dialog (which it ends).
void PageOptions(TfrDesignerForm& form, std::function<void(QDialog&)> act)
{
    // The handler is registered before the menu item is chosen: the dialog opens modally inside
    // the menu action, so nothing after that call would run until the dialog had already closed.
    // The dialog is found by its object name.
    test::WhenModal<QDialog>(std::move(act), "TfrPgoptForm");
    ASSERT_TRUE(test::ChooseFromMenuBar(form.menuBar(), Q("文件"), Q("页面设置(&P)...")));
}

TEST(PaperSource, ListedFromThePrinterKeptWithoutIt)
{
    test::QtApp<QApplication>();
    test::TestPrinter printer;
    // Skipping rather than failing keeps runs without the scheduler green; everything below needs
    // the named printer.
    if (!printer.Available()) GTEST_SKIP() << "no test printer (run under scripts/with-cups.sh)";
    const test::TempFolder folder("vantaro-paper-source");
    TfrDesigner component;
    component.SettingsPath = (folder.Path() / "designer.ini").string();
    QtPrinterSource source;
    TfrScopedSession session;
    session.Printer.Initialize(&source);
    const std::vector<std::string>& names = session.Printer.Printers;
    const auto at = std::find(names.begin(), names.end(), printer.Name());
    ASSERT_NE(at, names.end());
    // The printer is chosen by its position in Printers; choosing it fills Bins and BinNames,
    // which the dialog and the check below read.
    session.Printer.SetPrinterIndex(static_cast<int>(at - names.begin()));
    // With fewer than two sources the dialog offers no real choice to store, and the round trip
    // would prove nothing.
    ASSERT_GE(session.Printer.Bins.size(), 2u) << "the test printer's PPD has input slots";

    const std::string file = (folder.Path() / "tray.frf").string();
    QString chosen;
    int chosenCode = 0;
    {
        TfrReport report;
        report.FileName = file;
        report.Pages.Add();
        TfrDesignerForm form(report);
        form.resize(1000, 700);
        form.show();
        // Menus and keys are sent only once the window is exposed; before that, input to it can be
        // lost.
        ASSERT_TRUE(test::WaitFor([&] { return form.windowHandle()->isExposed(); }));
        QStringList offered;
        PageOptions(form, [&](QDialog& d) {
            auto* bins = d.findChild<QComboBox*>("ComB2");
            ASSERT_NE(bins, nullptr);
            for (int i = 0; i < bins->count(); ++i) offered << bins->itemText(i);
            // End moves the combo box to its last entry. That entry's text and item data, which is
            // the bin code the page must store, are kept for the checks after the dialog.
            bins->setFocus();
            test::Key(bins, Qt::Key_End);
            chosen = bins->currentText();
            chosenCode = bins->currentData().toInt();
            // A picture is written only when VANTARO_SNAPSHOTS names a folder.
            if (const QString dir = qEnvironmentVariable("VANTARO_SNAPSHOTS"); !dir.isEmpty())
                d.grab().save(QDir(dir).filePath(QStringLiteral("page-options-paper-source.png")));
            test::Click(d.findChild<QPushButton*>("OkBtn"));
        });
        QStringList expected;
        for (const std::string& n : session.Printer.BinNames) expected << QString::fromStdString(n);
        // The combo box must list exactly the printer's bin names, in the same order.
        EXPECT_EQ(offered, expected);
        EXPECT_NE(chosenCode, -1) << chosen.toStdString();
        EXPECT_EQ(report.Pages[0].Bin, chosenCode);
        ASSERT_TRUE(test::Activate(&form));
        // Ctrl+S on the page view saves the report to FileName, the file loaded again below.
        test::Key(form.PageView(), Qt::Key_S, Qt::ControlModifier);
        form.close();
    }

    // Opened where only the virtual printer exists: the stored source is shown and kept.
    session.Printer.Initialize(nullptr);
    TfrReport report;
    ASSERT_TRUE(report.LoadFromFile(file));
    EXPECT_EQ(report.Pages[0].Bin, chosenCode);
    TfrDesignerForm form(report);
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(test::WaitFor([&] { return form.windowHandle()->isExposed(); }));
    QString shown;
    PageOptions(form, [&](QDialog& d) {
        shown = d.findChild<QComboBox*>("ComB2")->currentText();
        test::Click(d.findChild<QPushButton*>("OkBtn"));
    });
    // The shown text need only contain the code's number, since no bin name is known for it any
    // more.
    EXPECT_TRUE(shown.contains(QString::number(chosenCode))) << shown.toStdString();
    EXPECT_EQ(report.Pages[0].Bin, chosenCode);
    // Modified is cleared before closing, so the form is closed on a report it counts as
    // unchanged.
    form.Model().Modified = false;
    form.close();
}

} // namespace
} // namespace vantaro
