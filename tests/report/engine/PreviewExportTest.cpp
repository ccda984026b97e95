// The preview's save dialog with the export filters: the entries after "报表文件", each format
// written through Ctrl+S as the operator saves, with the progress window and its Cancel.
#include "report/engine/EMFPages.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/export/ReportExports.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/ui/TfrProgressForm.h"
#include "base/File.h"
#include "support/QtApp.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <qpa/qwindowsysteminterface.h>

#include <filesystem>

using namespace vantaro;

namespace {

class PreviewExport : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureGuiApp();
        InstallReportExportFilters();
        savedShow_ = frEngineHooks().ShowPrepared;
        InstallPreviewHooks();
        control_ = std::make_unique<TfrPreview>();
        control_->SetShowToolbar(true);
        control_->resize(800, 600);
        control_->show();
        report_.Preview = control_.get();
        report_.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit;
        TfrPage& design = report_.Pages.Add();
        for (int i = 0; i < 3; ++i) {
            report_.EMFPages.Add(design);
            TfrMemoView memo;
            memo.SetBounds(60, 60, 400, 30);
            memo.Memo = {"门诊收入日报表 第" + std::to_string(i + 1) + "页"};
            memo.FrameTyp = 15;
            report_.EMFPages.AddObject(static_cast<std::size_t>(i), memo);
        }
        report_.ShowPreparedReport();
        control_->activateWindow();
        control_->setFocus();
        QApplication::processEvents();
        Form().TellDone = [this](const std::string& text) { told_ = text; };
    }
    void TearDown() override {
        control_.reset();
        frEngineHooks().ShowPrepared = savedShow_;
    }
    TfrPreviewForm& Form() { return control_->Window(); }
    // Once the export options window shows: ticks its check box when asked, then OK, by mouse.
    static void AnswerOptions(bool tick) {
        test::WhenModal<QDialog>(
            [tick](QDialog& d) {
                if (tick) test::Click(d.findChild<QCheckBox*>());
                test::Click(d.findChild<QPushButton*>(QStringLiteral("OkBtn")));
            },
            "ExportOptions");
    }
    // Ctrl+S as the keyboard gives it.
    void PressSave() {
        QWindow* w = control_->window()->windowHandle();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyPress, Qt::Key_S,
                                                                                            Qt::ControlModifier);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyRelease, Qt::Key_S,
                                                                                            Qt::ControlModifier);
        QApplication::processEvents();
    }

    // The preview's hooks of one test: gone with it, whatever it left set.
    TfrScopedSession session_;
    TfrReport report_;
    std::unique_ptr<TfrPreview> control_;
    std::string told_;
    test::TempFolder dir_;
    std::function<void(TfrReport&)> savedShow_;
};

TEST_F(PreviewExport, SaveDialogOffersTheFormatsAndWritesEach) {
    EXPECT_EQ(TfrPreviewForm::SaveFilters(),
              "报表文件 (*.frp);;Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv);;网页 (*.html);;文本文件 (*.txt)");
    struct Case {
        const char* typed;   // the name typed in the dialog
        const char* entry;   // the filter entry chosen
        const char* file;    // the file written
        const char* holds;   // what it shows
    };
    for (const Case& c : {Case{"r", "CSV 文件 (*.csv)", "r.csv", "\"门诊收入日报表 第2页\""},
                          Case{"r.html", "网页 (*.html)", "r.html", ">门诊收入日报表 第3页</td>"},
                          Case{"r", "文本文件 (*.txt)", "r.txt", "门诊收入日报表 第1页"},
                          Case{"r", "Excel 工作簿 (*.xlsx)", "r.xlsx", "PK"},
                          Case{"r.xlsx", "报表文件 (*.frp)", "r.frp", "\x18"}}) {
        const std::string typed = dir_ / c.typed, file = dir_ / c.file;
        Form().AskSaveNameAndFilter = [&] { return std::optional<std::pair<std::string, std::string>>({typed, c.entry}); };
        told_.clear();
        // Excel and CSV ask for their options after the file.
        const std::string entry = c.entry;
        if (entry.find("xlsx") != std::string::npos || entry.find("csv") != std::string::npos) AnswerOptions(false);
        PressSave();
        EXPECT_NE(ReadFileBytes(file).find(c.holds), std::string::npos) << c.file;
        if (std::string(c.file) != "r.frp") {
            EXPECT_EQ(told_, "已写入 " + file + "（3 页）");
        }
    }
    // The pages are shown again afterwards.
    EXPECT_EQ(Form().PageCount(), 3u);
}

// Cancel in the progress window while the second page is written: no file and no temporary.
TEST_F(PreviewExport, CancelLeavesNoFile) {
    struct CancelOnSecond : TfrProgressForm {
        void SetLine(const std::string& text) override {
            TfrProgressForm::SetLine(text);
            if (text.find("正在写入页:  2") == 0) findChild<QPushButton*>("Button1")->click();
        }
    };
    frEngineHooks().MakeProgress = [] { return std::make_unique<CancelOnSecond>(); };
    Form().AskSaveNameAndFilter = [&] {
        return std::optional<std::pair<std::string, std::string>>({dir_ / "big", "Excel 工作簿 (*.xlsx)"});
    };
    AnswerOptions(false);
    PressSave();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    EXPECT_EQ(told_, "");
}

// The options window after the file: its check box keeps the page breaks in the workbook and the page
// headers in the CSV; Cancel there writes nothing.
TEST_F(PreviewExport, OptionsWindowDecidesPageBreaksAndPageHeaders) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    // Three pages, each with the same heading over a line of its own.
    report_.EMFPages.Clear();
    for (int i = 0; i < 3; ++i) {
        report_.EMFPages.Add(report_.Pages[0]);
        TfrMemoView head;
        head.SetBounds(60, 40, 400, 30);
        head.Memo = {"门诊收入日报表"};
        report_.EMFPages.AddObject(static_cast<std::size_t>(i), head);
        TfrMemoView line;
        line.SetBounds(60, 100, 400, 30);
        line.Memo = {"金额 " + std::to_string(101 + i)};  // no page number: the rows differ from page to page
        report_.EMFPages.AddObject(static_cast<std::size_t>(i), line);
    }
    report_.ShowPreparedReport();
    QApplication::processEvents();
    auto count = [](const std::string& text, const std::string& piece) {
        std::size_t n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char* entry;
        bool tick;
        const char* file;
        const char* piece;  // what the box decides, and how often it shows
        std::size_t times;
    };
    for (const Case& c : {Case{"Excel 工作簿 (*.xlsx)", false, "o.xlsx", "<brk id=", 0}, Case{"Excel 工作簿 (*.xlsx)", true, "o.xlsx", "<brk id=", 2},
                          Case{"CSV 文件 (*.csv)", false, "o.csv", "门诊收入日报表", 1}, Case{"CSV 文件 (*.csv)", true, "o.csv", "门诊收入日报表", 3}}) {
        SCOPED_TRACE(std::string(c.entry) + (c.tick ? " ticked" : ""));
        const std::string file = dir_ / c.file;
        Form().AskSaveNameAndFilter = [&] { return std::optional<std::pair<std::string, std::string>>({file, c.entry}); };
        AnswerOptions(c.tick);
        PressSave();
        const std::string text = std::string(c.file) == "o.xlsx" ? test::ShellOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml")
                                                                 : ReadFileBytes(file);
        EXPECT_EQ(count(text, c.piece), c.times) << text.substr(0, 400);
        EXPECT_EQ(count(text, "金额 103"), 1u);
    }
    // Cancel in the options window: no file.
    const std::string file = dir_ / "none.csv";
    Form().AskSaveNameAndFilter = [&] { return std::optional<std::pair<std::string, std::string>>({file, "CSV 文件 (*.csv)"}); };
    test::WhenModal<QDialog>([](QDialog& d) { test::Click(d.findChild<QPushButton*>(QStringLiteral("CancelBtn"))); },
                             "ExportOptions");
    PressSave();
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
