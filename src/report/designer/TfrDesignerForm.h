// The designer window: toolbars, menus, page tabs, the page view over the editing model, the status
// bar, file commands, option dialogs and preview; modal over the application while it is open.
#pragma once

#include "report/designer/DesignerModel.h"
#include "report/designer/DesignerSettings.h"
#include "platform/RecentFiles.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QTabBar;
class QToolBar;

namespace vantaro {

class TfrDesigner;
class TfrDesignerForm;
class TfrInspForm;
class TfrInsFieldsForm;
class UserSettings;

// The sheet of the current page: paints it with its grid, bands, objects and selection, and hands
// mouse input to the model.
class TfrDesignerPage : public QWidget {
public:
    TfrDesignerPage(TfrDesignerForm* form, QWidget* parent);
    QSize sizeHint() const override;
    // Top-left corner of the sheet inside this widget.
    QPoint Origin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The designer's keys, before the scroll area takes the arrows.
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<Rect> dropRect_;
    Point ToPage(const QPoint& p) const;
    TfrDesignerForm* form_;
};

class TfrEMFPages;
class TfrPicture;

// Edits one prepared page in the designer's page-edit mode; true when the changes were kept and written
// into the page. The report's design is put back afterwards.
bool frEditPreparedPage(QWidget* parent, TfrReport& report, TfrEMFPages& pages, std::size_t index);

class TfrDesignerForm : public QMainWindow {
public:
    // pageEdit: the reduced mode used to edit one prepared page.
    explicit TfrDesignerForm(TfrReport& report, bool pageEdit = false, QWidget* parent = nullptr);
    ~TfrDesignerForm() override;

    TfrDesignerModel& Model() { return model_; }
    TfrReport& Report() { return report_; }
    const TfrDesignerSettings& Settings() const { return settings_; }
    // Runs the window modally; the result is 1 (OK) or mrCancel.
    int ShowModal();
    // In page-edit mode: whether the user closed the window keeping the changes ("保存变动?" Yes).
    bool PageEditKept() const { return pageEditKept_; }

    // Commands.
    void NewReport();
    void NewFromTemplate();
    void OpenReport();
    // False when nothing was saved (cancelled or failed).
    bool SaveReport();
    bool SaveReportAs();
    void PreviewReport();
    void ReportOptions();
    bool PageOptions(TfrPage& page);
    void DesignerOptions();
    // Loads a ".frf" report or a ".frd" dictionary; the report stays as it was when loading fails.
    void OpenFile(const std::string& fileName);
    // The unsaved-changes question; false aborts the command.
    bool CheckModified();
    // The reports this user opened or saved here last, for the "文件" menu.
    TRecentFiles RecentFiles() const;
    // SaveReport, with a failure shown to the user: true when the report was saved.
    bool SaveOrTell();
    // Applies options (grid, units ...) to the model and redraws.
    void ApplySettings(const TfrDesignerSettings& s);

    // Refreshes tabs, toolbars, status bar and the page after a change.
    void UpdateAll();
    QAction* Action(const std::string& objectName) const;
    TfrDesignerPage* PageView() const { return pageView_; }
    // The object inspector (F11 shows or hides it).
    TfrInspForm* Inspector() const { return insp_; }
    // The database-field window (Insert shows or hides it).
    TfrInsFieldsForm* InsFields() const { return insFields_; }
    void ShowInsFields(bool shown);
    void ShowInspector(bool shown);
    // Opens the text and script editor of an object; true when it closed with OK.
    bool EditTextAndScript(TfrView& view);
    // The display-format dialog for the selected text objects; false when cancelled or none.
    bool EditDisplayFormat();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TfrDesignerPage;
    void BuildActions();
    void BuildToolbars();
    void BuildMenus();
    void ReadSettings();
    void WriteSettings();
    QAction* AddAction(const char* name, const std::string& text, const std::string& hint, const QKeySequence& key,
                       std::function<void()> run);
    void EditObject(TfrView& view);
    // The data sources a band's dialogs offer, by their shown names.
    std::vector<std::string> BandSourceChoices();
    // The new-template dialog ("新建报表模板"): comment lines and an optional picture; false on cancel.
    bool AskTemplateDescription(std::vector<std::string>& description, TfrPicture& picture);
    // The "插入字段" dialog, then the fields placed on the page.
    void InsertDatabaseFields();
    void ShowPopup(const QPoint& global);
    void UpdateTitle();
    void UpdateTabs();
    void UpdateToolbars();
    void UpdateStatus();
    void Guard(const std::function<void()>& f);

    TfrReport& report_;
    TfrDesignerModel model_;
    TfrDesignerSettings settings_;
    std::unique_ptr<UserSettings> store_;
    bool pageEdit_;
    bool pageEditKept_ = false;
    int modalResult_ = 1;
    bool shownOnce_ = false;

    std::map<std::string, QAction*> actions_;
    std::map<std::string, QToolBar*> toolbars_;
    QTabBar* tabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TfrDesignerPage* pageView_ = nullptr;
    QLabel* status_[3] = {nullptr, nullptr, nullptr};
    QComboBox* fontName_ = nullptr;
    QComboBox* fontSize_ = nullptr;
    QComboBox* frameWidth_ = nullptr;
    TfrInspForm* insp_ = nullptr;
    TfrInsFieldsForm* insFields_ = nullptr;
    void BuildInspector();
    void EditFont();
    bool updating_ = false;
    // The last choices of the "插入字段" dialog, offered again (fields excepted).
    TfrFieldInsertion lastInsertion_;
};

} // namespace vantaro
