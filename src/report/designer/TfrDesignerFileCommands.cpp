// TfrDesignerForm's file commands: new, from template, open, save, save as, preview and report options.
#include "report/designer/TfrDesignerForm.h"
#include "platform/qt/WrittenNotice.h"

#include "base/Error.h"
#include "platform/UserSettings.h"
#include "platform/qt/QtCanvas.h"
#include "report/designer/DesignerDialogs.h"
#include "report/designer/TfrDictForm.h"
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrFontComboBox.h"
#include "report/designer/TfrInsFieldsForm.h"
#include "report/designer/TfrInspForm.h"
#include "platform/FontSubstitution.h"
#include "report/designer/TfrDesigner.h"
#include "report/engine/Dataset.h"
#include "report/engine/Picture.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "platform/qt/QtDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPixmap>
#include <QHBoxLayout>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Extension(const std::string& file) { return Lower(std::filesystem::path(file).extension().string()); }

} // namespace

// ---- file commands ----

void TfrDesignerForm::NewReport()
{
    // CheckModified returns false when the user cancels or the save they asked for fails, and then
    // the current report is left untouched.
    if (!CheckModified()) return;
    report_.Clear();
    // The report gets one empty page after Clear, so the designer has a sheet to show.
    report_.Pages.Add();
    // SaveReport treats "Untitled" as "no file yet" and goes to SaveReportAs, so the first save of
    // a new report asks for a name.
    report_.FileName = "Untitled";
    model_.ResetDocument();
    UpdateAll();
}

void TfrDesignerForm::NewFromTemplate()
{
    if (!CheckModified()) return;
    TfrDesigner* designer = TfrDesigner::Instance();
    // Without a designer instance, templates are looked for in the application's own directory,
    // with a trailing slash added.
    std::string folder = designer ? designer->TemplateFolder() : QCoreApplication::applicationDirPath().toStdString() + "/";
    QDialog d(this);
    d.setObjectName("TfrTemplForm");
    d.setWindowTitle(Q("新建报表"));
    auto* layout = new QVBoxLayout(&d);
    auto* list = new QListWidget(&d);
    list->setObjectName("LB1");
    auto* memo = new QPlainTextEdit(&d);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    auto* image = new QLabel(&d);
    image->setObjectName("Image1");
    image->setFixedSize(160, 120);
    image->setAlignment(Qt::AlignCenter);
    image->setFrameShape(QFrame::StyledPanel);
    QDir dir(Q(folder));
    // Only *.frt files directly in the folder are listed, sorted by name; each item keeps its
    // absolute path in Qt::UserRole for loading later.
    for (const QFileInfo& f : dir.entryInfoList(QStringList{"*.frt"}, QDir::Files, QDir::Name)) {
        auto* item = new QListWidgetItem(f.completeBaseName(), list);
        item->setData(Qt::UserRole, f.absoluteFilePath());
    }
    // The lambda captures memo and image by reference; that holds because the dialog runs modally
    // inside this function. Each selection loads the template into a throwaway report, so browsing
    // never touches report_. A load error shows its message in the memo.
    connect(list, &QListWidget::currentItemChanged, &d, [&](QListWidgetItem* item) {
        memo->clear();
        image->clear();
        if (!item) return;
        try {
            TfrReport probe;
            std::vector<std::string> description;
            TfrPicture picture;
            probe.LoadTemplate(S(item->data(Qt::UserRole).toString()), &description, &picture);
            QStringList lines;
            for (const auto& l : description) lines << Q(l);
            memo->setPlainText(lines.join('\n'));
            // The picture is shown only when both the picture and its graphic hold data; otherwise
            // the label stays cleared.
            if (!picture.IsEmpty() && !picture.Graphic().IsEmpty())
                image->setPixmap(QPixmap::fromImage(ToQImage(picture.Graphic()))
                                     .scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } catch (const std::exception& e) {
            memo->setPlainText(Q(e.what()));
        }
    });
    // A double click accepts the dialog with the clicked item current.
    connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    layout->addWidget(list);
    auto* below = new QHBoxLayout;
    below->addWidget(memo, 1);
    below->addWidget(image);
    layout->addLayout(below);
    layout->addWidget(OkCancelButtons(&d));
    // OK with no item selected does nothing, the same as Cancel.
    if (d.exec() != QDialog::Accepted || !list->currentItem()) return;
    // Only now is the chosen template loaded into the edited report. The name is reset so the
    // first save asks where to put it instead of overwriting the template.
    report_.LoadTemplate(S(list->currentItem()->data(Qt::UserRole).toString()));
    report_.FileName = "Untitled";
    model_.ResetDocument();
    UpdateAll();
}

void TfrDesignerForm::OpenFile(const std::string& fileName)
{
    // A .frd file is a dictionary: it is merged into the current report rather than replacing it.
    // An uppercase ".FRD" matches too, through Extension.
    if (Extension(fileName) == ".frd") {
        // Only the dictionary changes; name and modified state stay.
        report_.Dictionary.LoadFromFile(fileName);
        UpdateAll();
        return;
    }
    // The address of the first page is kept so the catch block can tell whether LoadFromFile had
    // already replaced the pages before it failed.
    const TfrPage* before = report_.Pages.Count() ? &report_.Pages[0] : nullptr;
    try {
        // A false return becomes an Error, so a missing file and a thrown failure both go through
        // the same catch.
        if (!report_.LoadFromFile(fileName)) throw Error("文件不存在: " + fileName);
    } catch (...) {
        // A report with unknown classes is taken all the same; a refused one is left as it was.
        bool replaced = report_.Pages.Count() == 0 || &report_.Pages[0] != before;
        if (replaced) {
            report_.FileName = fileName;
            model_.ResetDocument();
            UpdateAll();
        }
        throw;
    }
    model_.ResetDocument();
    UpdateAll();
    // The file joins the recent list only after a load that did not throw.
    RecentFiles().Add(fileName);
}

TRecentFiles TfrDesignerForm::RecentFiles() const
{
    const std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    TfrDesigner* designer = TfrDesigner::Instance();
    // Settings come from the designer's SettingsPath when set, else the default path; the key is
    // built from the application title.
    return TRecentFiles(designer && !designer->SettingsPath.empty() ? designer->SettingsPath : UserSettings::DefaultPath(),
                        TfrDesignerSettings::Key(app, "RecentFiles"));
}

void TfrDesignerForm::OpenReport()
{
    if (!CheckModified()) return;
    TfrDesigner* designer = TfrDesigner::Instance();
    // An OnLoadReport hook replaces the file dialog completely. The hook fills name and opened,
    // and nothing changes unless opened is set.
    if (designer && designer->OnLoadReport) {
        std::string name;
        bool opened = false;
        designer->OnLoadReport(report_, name, opened);
        if (opened) {
            report_.FileName = name;
            model_.ResetDocument();
            UpdateAll();
        }
        return;
    }
    QString filter = Q("Tarvo 表单 (*.frf);;Tarvo 字典 (*.frd)");
    // Both filters lead to OpenFile, which decides by the extension whether to load a form or a
    // dictionary.
    QString file = QFileDialog::getOpenFileName(this, Q("打开(&O)..."), designer ? Q(designer->OpenDir) : QString(), filter);
    if (file.isEmpty()) return;
    OpenFile(S(file));
}

bool TfrDesignerForm::SaveReport()
{
    // An empty or "Untitled" name has no file to write, so the save-as path is taken.
    if (report_.FileName == "Untitled" || report_.FileName.empty()) return SaveReportAs();
    TfrDesigner* designer = TfrDesigner::Instance();
    if (designer && designer->OnSaveReport) {
        std::string name = report_.FileName;
        bool saved = false;
        // false tells the hook this is a plain save, not save-as. The name it may change is used
        // only for the notice.
        designer->OnSaveReport(report_, name, false, saved);
        if (!saved) return false;
        ShowWrittenNotice(statusBar(), name);
    } else {
        report_.SaveToFile(report_.FileName);
        ShowWrittenNotice(statusBar(), report_.FileName);
    }
    // Modified is cleared only after the write returns; an exception from SaveToFile passes this
    // by and the report stays modified.
    model_.Modified = false;
    UpdateAll();
    return true;
}

bool TfrDesignerForm::SaveReportAs()
{
    TfrDesigner* designer = TfrDesigner::Instance();
    if (designer && designer->OnSaveReport) {
        std::string name = report_.FileName;
        bool saved = false;
        designer->OnSaveReport(report_, name, true, saved);
        if (!saved) return false;
        report_.FileName = name;
        ShowWrittenNotice(statusBar(), name);
        model_.Modified = false;
        UpdateAll();
        return true;
    }
    const QString frf = Q("Tarvo 表单 (*.frf)"), frt = Q("Tarvo 模版 (*.frt)"), frd = Q("Tarvo 字典 (*.frd)");
    QString selected = frf;
    // The dialog starts at SaveDir plus the current file name. With no SaveDir, just the bare name
    // is offered.
    QString start = designer ? Q(designer->SaveDir) : QString();
    std::string current = std::filesystem::path(report_.FileName).filename().string();
    if (!start.isEmpty()) start += "/";
    QString file = QFileDialog::getSaveFileName(this, Q("保存(&a)..."), start + Q(current), frf + ";;" + frt + ";;" + frd,
                                                &selected);
    if (file.isEmpty()) return false;
    std::filesystem::path path(S(file));
    // The chosen filter, not the typed extension, decides the format: "a.txt" with the form filter
    // becomes "a.frf".
    if (selected == frt) {
        path.replace_extension(".frt");
        // With TemplateDir set, templates go into the template folder whatever folder was picked
        // in the dialog; only the file name is kept.
        if (designer && !designer->TemplateDir.empty()) path = std::filesystem::path(designer->TemplateFolder()) / path.filename();
        std::vector<std::string> description;
        TfrPicture picture;
        if (!AskTemplateDescription(description, picture)) return false;
        // Saving a template or a dictionary leaves FileName and Modified as they were, so the
        // report itself still counts as unsaved.
        report_.SaveTemplate(path.string(), description, picture.IsEmpty() ? nullptr : &picture);
        ShowWrittenNotice(statusBar(), path.string());
        return true;
    }
    if (selected == frd) {
        path.replace_extension(".frd");
        report_.Dictionary.SaveToFile(path.string());
        ShowWrittenNotice(statusBar(), path.string());
        return true;
    }
    // Any other filter saves a form, which becomes the report's file and joins the recent list.
    path.replace_extension(".frf");
    report_.SaveToFile(path.string());
    report_.FileName = path.string();
    RecentFiles().Add(path.string());
    ShowWrittenNotice(statusBar(), path.string());
    model_.Modified = false;
    UpdateAll();
    return true;
}

bool TfrDesignerForm::AskTemplateDescription(std::vector<std::string>& description, TfrPicture& picture)
{
    QDialog d(this);
    d.setObjectName("TfrTemplNewForm");
    d.setWindowTitle(Q("新建报表模板"));
    auto* layout = new QVBoxLayout(&d);
    auto* label = new QLabel(Q("注释(&C)"), &d);
    auto* comment = new QPlainTextEdit(&d);
    comment->setObjectName("Memo1");
    label->setBuddy(comment);
    auto* image = new QLabel(&d);
    image->setObjectName("Image1");
    image->setFixedSize(160, 120);
    image->setAlignment(Qt::AlignCenter);
    image->setFrameShape(QFrame::StyledPanel);
    auto* load = new QPushButton(Q("文件(&F)..."), &d);
    load->setObjectName("Button1");
    auto* row = new QHBoxLayout;
    row->addWidget(image);
    row->addWidget(load, 0, Qt::AlignTop);
    row->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(comment, 1);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(&d));
    // The caller's picture is replaced as soon as a bitmap loads, even if the dialog is cancelled
    // later; description is written only after OK.
    connect(load, &QPushButton::clicked, &d, [&] {
        QString file = QFileDialog::getOpenFileName(&d, Q("文件(&F)..."), QString(), Q("位图文件 (*.bmp)"));
        if (file.isEmpty()) return;
        TfrPicture chosen;
        // A failed load or an empty graphic shows an error and keeps the previous picture.
        if (!chosen.LoadFromFile(S(file)) || chosen.Graphic().IsEmpty()) {
            frDesignerAsk(&d, "不能装入图片: " + S(file), "错误", abOk);
            return;
        }
        picture = chosen;
        image->setPixmap(QPixmap::fromImage(ToQImage(picture.Graphic()))
                             .scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
    if (d.exec() != QDialog::Accepted) return false;
    description.clear();
    const QString text = comment->toPlainText();
    // Empty text gives an empty description. Otherwise each line becomes one entry, and a trailing
    // newline adds an empty last one: "a\nb\n" gives {"a", "b", ""}.
    if (!text.isEmpty())
        for (const QString& l : text.split('\n')) description.push_back(S(l));
    return true;
}

void TfrDesignerForm::PreviewReport()
{
    // A composite report prepares the reports it lists, not the one on the sheet; the command is
    // disabled for it. A report repeated per record (rtMultiple) previews like any other.
    if (dynamic_cast<TfrCompositeReport*>(&report_)) return;
    // The selection is cleared first because preparation replaces the objects it would point at.
    model_.ClearSelection();
    // Preparation restores the design from a copy: the objects come back new, in the same order, and
    // get their identifiers back so the undo entries still find them.
    std::vector<std::vector<int>> ids;
    // Identifiers are collected page by page in object order, the order the restored copies come
    // back in.
    for (const auto& page : report_.Pages) {
        ids.emplace_back();
        for (const auto& o : page->Objects) ids.back().push_back(o->ObjectId);
    }
    const int page = model_.CurPage();
    bool prepared = false;
    try {
        prepared = report_.PrepareReport();
    } catch (...) {
        // On failure the current page is clamped to the last existing page, so a page count that
        // shrank leaves no dangling index: page 3 with two pages left becomes 1.
        model_.SetCurPage(std::min(page, static_cast<int>(report_.Pages.Count()) - 1));
        throw;
    }
    for (std::size_t p = 0; p < report_.Pages.Count() && p < ids.size(); ++p) {
        auto& objects = report_.Pages[p].Objects;
        // A page whose object count changed gets no identifiers back, since position no longer
        // pairs old with new.
        if (objects.size() != ids[p].size()) continue;
        for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->ObjectId = ids[p][i];
    }
    model_.SetCurPage(page);
    // The preview opens only when preparation succeeded and produced at least one page.
    if (prepared && report_.EMFPages.Count() > 0) {
        TfrPreviewForm preview(this);
        preview.AllowPageEditing = false;
        preview.Connect(&report_);
        preview.setModal(true);
        preview.ShowPreviewWindow();
        // ShowPreviewWindow may already have closed the window; exec is entered only while it is
        // still visible.
        if (preview.isVisible()) preview.exec();
        preview.Disconnect();
    }
    UpdateAll();
}

void TfrDesignerForm::ReportOptions()
{
    // Modified is set only when the options dialog returns true.
    if (frEditReportOptions(this, report_)) {
        model_.Modified = true;
        UpdateAll();
    }
}

bool TfrDesignerForm::EditDisplayFormat()
{
    // Only memos without frrfDontModify count; the first one supplies the starting format shown in
    // the dialog.
    std::vector<TfrView*> memos;
    for (TfrView* v : model_.Selection())
        if (v->TypeCode == gtMemo && !(v->Restrictions & frrfDontModify)) memos.push_back(v);
    if (memos.empty()) return false;
    std::int32_t code = memos[0]->Format;
    std::string text = memos[0]->FormatString;
    if (!frEditDisplayFormat(this, code, text)) return false;
    // ChangeSelection visits every selected view, so the memo and restriction test is repeated
    // here to skip the others.
    model_.ChangeSelection([&](TfrView& o) {
        if (o.TypeCode != gtMemo || (o.Restrictions & frrfDontModify)) return;
        o.Format = code;
        o.FormatString = text;
    });
    return true;
}

bool TfrDesignerForm::PageOptions(TfrPage& page)
{
    // The unlimited-height flag goes into the dialog and is stored only on OK; the page view then
    // recomputes its size.
    bool unlimited = settings_.UnlimitedHeight;
    if (!frEditPageOptions(this, page, unlimited)) return false;
    settings_.UnlimitedHeight = unlimited;
    pageView_->updateGeometry();
    return true;
}

void TfrDesignerForm::DesignerOptions()
{
    // The dialog edits a copy, so Cancel leaves settings_ untouched; on OK the copy is applied and
    // the editor fonts are written to the store.
    TfrDesignerSettings s = settings_;
    if (!frEditDesignerOptions(this, s)) return;
    ApplySettings(s);
    std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    settings_.SaveEditorFonts(*store_, app);
}

} // namespace vantaro
