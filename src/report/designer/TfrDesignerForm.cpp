// TfrDesignerForm: the designer window's construction, settings, showing and closing, editors and updates.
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
#include "report/engine/ui/TfrPreviewForm.h"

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

// Tooltip given to actions created without a handler.
const char* const kNoHelp = "本程序没有随附帮助内容";

// Only Shift, Control and Alt are mapped; any other modifier is dropped.
TfrKeyMods Mods(Qt::KeyboardModifiers m)
{
    return TfrKeyMods{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0, (m & Qt::AltModifier) != 0};
}

} // namespace

// ---- form ----

TfrDesignerForm::TfrDesignerForm(TfrReport& report, bool pageEdit, QWidget* parent)
    : QMainWindow(parent), report_(report), model_(report), pageEdit_(pageEdit)
{
    setObjectName("TfrDesignerForm");
    // Closing only hides the window. ShowModal's loop ends on that, and the owner is left to
    // destroy the form.
    setAttribute(Qt::WA_DeleteOnClose, false);
    TfrDesigner* designer = TfrDesigner::Instance();
    // The store must exist before ReadSettings, which loads from *store_.
    store_ = std::make_unique<UserSettings>(designer && !designer->SettingsPath.empty() ? designer->SettingsPath
                                                                                        : UserSettings::DefaultPath());
    ReadSettings();

    // These callbacks let the model ask for dialogs and messages without knowing the window;
    // OnChanged makes every model change redraw the whole window.
    model_.ChooseBandKind = [this](const std::vector<bool>& enabled, int& kind) {
        return frChooseBandKind(this, enabled, kind);
    };
    model_.EditPageOptions = [this](TfrPage& page) { return PageOptions(page); };
    model_.Confirm = [this](const std::string& text, const std::string& title) {
        return frDesignerAsk(this, text, title, abYesNo) == anYes;
    };
    model_.ShowMessage = [this](const std::string& text, const std::string& title) {
        frDesignerAsk(this, text, title, abOk);
    };
    model_.ShowEditor = [this](TfrView& v) { EditObject(v); };
    model_.OnChanged = [this] { UpdateAll(); };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(central);
    tabs_->setObjectName("Tab1");
    // Pages can be reordered by dragging only when a whole report is designed, not when a preview
    // page is edited.
    tabs_->setMovable(!pageEdit_);
    // updating_ is set while UpdateTabs sets the index itself, so that echo does not go back to
    // the model. An emptied tab bar reports -1, which is ignored.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (!updating_ && i >= 0) model_.SetCurPage(i);
    });
    connect(tabs_, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (updating_) return;
        // A failed page move is shown as a message instead of escaping the signal handler.
        Guard([&] { model_.MovePage(from, to); });
    });
    scroll_ = new QScrollArea(central);
    scroll_->setObjectName("ScrollBox1");
    scroll_->setWidgetResizable(true);
    pageView_ = new TfrDesignerPage(this, scroll_);
    scroll_->setWidget(pageView_);
    layout->addWidget(tabs_);
    layout->addWidget(scroll_, 1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    // Three status panels; only the third stretches to fill the bar.
    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(bar);
        status_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        bar->addWidget(status_[i], i == 2 ? 1 : 0);
    }
    status_[0]->setMinimumWidth(60);
    status_[1]->setMinimumWidth(220);
    setStatusBar(bar);

    // Actions come first because the toolbars, the inspector and the menus look them up by name,
    // and Action returns null for unknown names. ApplySettings follows so the style reaches the
    // toolbars. Modified is cleared last so the setup itself does not count as an edit.
    BuildActions();
    BuildToolbars();
    BuildInspector();
    BuildMenus();
    ApplySettings(settings_);
    model_.ResetDocument();
    model_.Modified = false;
    UpdateAll();
}

TfrDesignerForm::~TfrDesignerForm()
{
    // BandTitles is engine-wide, so it is switched off again when the designer goes.
    frEngine().BandTitles = false;
    // The toolbar boxes commit their text when they lose the focus; they go before the model and
    // the settings store they write to.
    for (QComboBox* box : {fontName_, fontSize_, frameWidth_})
        if (box) {
            // Signals are blocked so a box losing focus while it is deleted does not write its
            // text back.
            box->blockSignals(true);
            delete box;
        }
    // The tool windows are deleted here, while the model they refer to still exists.
    delete insp_;
    delete insFields_;
}

void TfrDesignerForm::Guard(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        // Only std::exception is caught and shown; any other exception passes on to the caller.
        frDesignerAsk(this, e.what(), "错误", abOk);
    }
}

QAction* TfrDesignerForm::Action(const std::string& name) const
{
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QAction* TfrDesignerForm::AddAction(const char* name, const std::string& text, const std::string& hint,
                                    const QKeySequence& key, std::function<void()> run)
{
    // A repeated name replaces the earlier entry in actions_.
    auto* a = new QAction(Q(text), this);
    a->setObjectName(name);
    if (!hint.empty()) a->setToolTip(Q(hint));
    if (!key.isEmpty()) a->setShortcut(key);
    // run is copied into the lambda, and every trigger goes through Guard. An action without a
    // handler is disabled, and its tooltip is replaced by the no-help text.
    if (run) connect(a, &QAction::triggered, this, [this, run] { Guard(run); });
    else {
        a->setEnabled(false);
        a->setToolTip(Q(kNoHelp));
    }
    // Adding the action to the window makes its shortcut work anywhere in the window.
    addAction(a);
    actions_[name] = a;
    return a;
}

// ---- settings ----

void TfrDesignerForm::ReadSettings()
{
    std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    settings_.Load(*store_, app);
}

void TfrDesignerForm::WriteSettings()
{
    std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    // Maximized is always saved, but the geometry only while not maximized, so the normal size
    // survives a maximized close.
    settings_.Maximized = isMaximized();
    if (insp_) {
        settings_.InspSplitPos = insp_->SplitterPos();
        settings_.InspVisible = !insp_->isHidden();
    }
    if (insFields_) settings_.InsFieldsVisible = !insFields_->isHidden();
    if (!isMaximized()) {
        settings_.X = x();
        settings_.Y = y();
        settings_.Width = width();
        settings_.Height = height();
    }
    // Toolbar areas are stored under dock names; any area not in the map falls back to "frDock1".
    static const std::map<Qt::ToolBarArea, std::string> kDocks = {{Qt::TopToolBarArea, "frDock1"},
                                                                 {Qt::BottomToolBarArea, "frDock2"},
                                                                 {Qt::LeftToolBarArea, "frDock3"},
                                                                 {Qt::RightToolBarArea, "frDock4"}};
    for (const auto& [name, bar] : toolbars_) {
        TfrToolbarPlace p;
        p.IsFloat = bar->isFloating();
        p.IsVisible = !bar->isHidden();
        // A floating toolbar stores its frame geometry, a docked one its geometry inside the
        // window.
        QRect g = bar->isFloating() ? bar->frameGeometry() : bar->geometry();
        p.X = g.x();
        p.Y = g.y();
        p.Width = g.width();
        p.Height = g.height();
        auto it = kDocks.find(toolBarArea(bar));
        p.DockName = it == kDocks.end() ? "frDock1" : it->second;
        settings_.Toolbars[name] = p;
    }
    settings_.Save(*store_, app);
}

void TfrDesignerForm::ApplySettings(const TfrDesignerSettings& s)
{
    // settings_ is replaced as a whole; the fields below are copied into the engine and the model.
    settings_ = s;
    // Band titles take part in hit testing too, so they hold while the window is open.
    frEngine().BandTitles = s.BandTitles;
    model_.GridSize = s.GridSize;
    model_.GridShow = s.GridShow;
    model_.GridAlign = s.GridAlign;
    model_.Units = s.Units;
    model_.EditAfterInsert = s.EditAfterInsert;
    // Grey buttons ("彩色按钮" off): the tool buttons are drawn grey until the pointer is over them.
    for (const auto& [name, bar] : toolbars_)
        bar->setStyleSheet(s.GrayButtons ? QStringLiteral("QToolButton { color: #808080; }"
                                                          "QToolButton:hover { color: palette(window-text); }")
                                         : QString());
    UpdateAll();
}

// ---- showing and closing ----

int TfrDesignerForm::ShowModal()
{
    // Application modality blocks the other windows while the local loop below runs.
    setWindowModality(Qt::ApplicationModal);
    // The stored geometry is used only when both width and height are present, with a missing X or
    // Y taken as 0; otherwise the window opens at 1000×700.
    if (settings_.Width && settings_.Height) setGeometry(settings_.X.value_or(0), settings_.Y.value_or(0),
                                                         *settings_.Width, *settings_.Height);
    else resize(1000, 700);
    static const std::map<std::string, Qt::ToolBarArea> kAreas = {{"frDock1", Qt::TopToolBarArea},
                                                                 {"frDock2", Qt::BottomToolBarArea},
                                                                 {"frDock3", Qt::LeftToolBarArea},
                                                                 {"frDock4", Qt::RightToolBarArea}};
    // Stored names with no matching toolbar are skipped. A toolbar moves only when its dock name
    // is known and differs from where it is now. Panel6 keeps its own visibility.
    for (const auto& [name, p] : settings_.Toolbars) {
        auto bar = toolbars_.find(name);
        if (bar == toolbars_.end()) continue;
        auto area = kAreas.find(p.DockName);
        if (area != kAreas.end() && area->second != toolBarArea(bar->second)) addToolBar(area->second, bar->second);
        if (name != "Panel6") bar->second->setVisible(p.IsVisible);
    }
    if (settings_.Maximized) showMaximized();
    else show();
    QEventLoop loop;
    TfrDesigner* designer = TfrDesigner::Instance();
    if (designer && designer->OnShow) {
        // OnShow is queued so it runs inside the loop, after the window is shown; the hook is
        // checked again in case it was cleared meanwhile.
        QMetaObject::invokeMethod(this, [this, designer] { if (designer->OnShow) designer->OnShow(*this); },
                                  Qt::QueuedConnection);
    }
    while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return modalResult_;
}

void TfrDesignerForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show resets the page and opens the tool windows; later shows keep their
    // state.
    if (!shownOnce_) {
        shownOnce_ = true;
        model_.SetCurPage(0);
        pageView_->setFocus();
        // The tool windows come once the designer itself is on the screen, so they open above it, not
        // under it (the window of this show is mapped after this event).
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The window may already be closed by the time the queued call runs.
                if (!isVisible()) return;
                // The inspector is never opened in page-edit mode; insFields_ exists only outside
                // it.
                if (settings_.InspVisible && !pageEdit_) ShowInspector(true);
                if (settings_.InsFieldsVisible && insFields_) ShowInsFields(true);
            },
            Qt::QueuedConnection);
    }
}

bool TfrDesignerForm::CheckModified()
{
    // Yes saves, and a cancelled or failed save keeps the caller from going on. No returns true
    // and the edits are dropped.
    if (!model_.Modified) return true;
    std::string name = std::filesystem::path(report_.FileName).filename().string();
    int answer = frDesignerAsk(this, "保存变动 到 " + name + "?", "确认", abYesNoCancel);
    if (answer == anCancel) return false;
    if (answer == anYes) return SaveOrTell();
    return true;
}

bool TfrDesignerForm::SaveOrTell()
{
    // A save that fails (a full disk) is told, and the edits stay open for another try.
    bool saved = false;
    // SaveReport also returns false when the user cancels the save-as dialog, which counts the
    // same as a failure.
    Guard([&] { saved = SaveReport(); });
    return saved;
}

void TfrDesignerForm::closeEvent(QCloseEvent* event)
{
    TfrDesigner* designer = TfrDesigner::Instance();
    // 1 is the result unless the user answers No, which gives mrCancel.
    modalResult_ = 1;
    if (pageEdit_) {
        // The page goes back into the prepared report, not into a file.
        pageEditKept_ = false;
        if (model_.Modified) {
            int answer = frDesignerAsk(this, "保存变动?", "确认", abYesNoCancel);
            if (answer == anCancel) {
                event->ignore();
                return;
            }
            pageEditKept_ = answer == anYes;
            if (answer == anNo) modalResult_ = mrCancel;
        }
        WriteSettings();
        event->accept();
        return;
    }
    // With a designer instance, the question is asked only when CloseQuery is set; without one it
    // is always asked.
    if (!designer || designer->CloseQuery) {
        if (model_.Modified) {
            std::string name = std::filesystem::path(report_.FileName).filename().string();
            int answer = frDesignerAsk(this, "保存变动 到 " + name + "?", "确认", abYesNoCancel);
            // Cancel, or a Yes whose save did not succeed, keeps the window open and the edits in
            // place.
            if (answer == anCancel || (answer == anYes && !SaveOrTell())) {
                event->ignore();
                return;
            }
            if (answer == anNo) modalResult_ = mrCancel;
        }
    }
    WriteSettings();
    event->accept();
}

// ---- inspector and editors ----

void TfrDesignerForm::BuildInspector()
{
    if (!pageEdit_) insFields_ = new TfrInsFieldsForm(report_, this);
    insp_ = new TfrInspForm(model_, this);
    insp_->SetSplitterPos(settings_.InspSplitPos);
    insp_->ShowError = [this](const std::string& text) { frDesignerAsk(this, text, "错误", abOk); };
    // Property editors without their own dialog open the current object's editor through the
    // model, with errors shown by Guard.
    auto editCurrent = [this] {
        if (TfrView* v = model_.CurrentObject()) Guard([&] { model_.EditObject(v); });
    };
    insp_->Editors["Font"] = [this] { EditFont(); };
    // These two editors run the same actions as the menu commands, so they share their enabling
    // and handlers.
    insp_->Editors["Restrictions"] = [this] { Action("N41")->trigger(); };
    insp_->Editors["Highlight"] = [this] { Action("HlB1")->trigger(); };
    insp_->Editors["DisplayFormat"] = [this] { Guard([this] { EditDisplayFormat(); }); };
    insp_->Editors["DataSource"] = editCurrent;
    insp_->Editors["Picture"] = editCurrent;
    auto text = [this] {
        if (TfrView* v = model_.CurrentObject()) Guard([&] { EditTextAndScript(*v); });
    };
    insp_->Editors["Memo"] = text;
    insp_->Editors["OnBeforePrint"] = text;
    // F11 and Insert work in the tool windows too: a tool window just shown may hold the focus.
    for (QWidget* tool : {static_cast<QWidget*>(insp_), static_cast<QWidget*>(insFields_)})
        if (tool) tool->addActions({Action("InspBtn"), Action("InsFieldsBtn")});
}

void TfrDesignerForm::ShowInsFields(bool shown)
{
    if (!insFields_) return;
    if (shown) {
        // The "placed" property makes only the first show position the window relative to the
        // designer; after that it reappears where the user left it.
        if (!insFields_->isVisible() && !insFields_->property("placed").toBool()) {
            insFields_->move(geometry().left() + 20, geometry().top() + 160);
            insFields_->setProperty("placed", true);
        }
        insFields_->Refill();
        insFields_->show();
        insFields_->raise();
    } else {
        insFields_->hide();
    }
    // The visibility is recorded in settings_ and mirrored on the toggle action.
    settings_.InsFieldsVisible = shown;
    Action("InsFieldsBtn")->setChecked(shown);
}

void TfrDesignerForm::ShowInspector(bool shown)
{
    if (!insp_) return;
    if (shown) {
        if (!insp_->isVisible() && !insp_->property("placed").toBool()) {
            // The inspector is placed 20 pixels in from the designer's right edge and 120 below
            // its top.
            insp_->move(geometry().right() - insp_->width() - 20, geometry().top() + 120);
            insp_->setProperty("placed", true);
        }
        insp_->Refill();
        insp_->show();
        insp_->raise();
    } else {
        insp_->hide();
    }
    settings_.InspVisible = shown;
    Action("InspBtn")->setChecked(shown);
}

void TfrDesignerForm::EditFont()
{
    // Only the first selected object is read, and only a memo has a font to edit.
    TfrView* v = model_.Selection().empty() ? nullptr : model_.Selection().front();
    if (!v || v->TypeCode != gtMemo) return;
    const Font& f = static_cast<TfrMemoView*>(v)->MemoFont;
    // The dialog knows installed families: the face name is shown through the substitution and kept
    // when the family stays the same.
    QFont start(Q(SubstituteFamily(f.name)), f.size);
    const QString startFamily = QFontInfo(start).family();
    start.setBold(f.bold);
    start.setItalic(f.italic);
    start.setUnderline(f.underline);
    start.setStrikeOut(f.strikeOut);
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, start, this, Q("字体"));
    if (!ok) return;
    Font n = f;
    // The name changes only when the chosen family differs from both the resolved and the
    // substituted family. For example, if stored "X" substitutes to "Y", picking "Y" again keeps
    // "X".
    if (chosen.family() != startFamily && chosen.family() != start.family()) n.name = S(chosen.family());
    // pointSize is -1 for a font sized in pixels; the old size is kept then.
    if (chosen.pointSize() > 0) n.size = chosen.pointSize();
    n.bold = chosen.bold();
    n.italic = chosen.italic();
    n.underline = chosen.underline();
    n.strikeOut = chosen.strikeOut();
    model_.SetProperties({{"Font.Name", n.name}, {"Font.Size", n.size}, {"Font.Style", FontStyleToStored(n)}});
}

bool TfrDesignerForm::EditTextAndScript(TfrView& view)
{
    // Restricted views are refused before any dialog opens.
    if (view.Restrictions & frrfDontModify) return false;
    TfrEditorForm editor(model_, view, settings_, this);
    // A position is restored only when both coordinates were saved, and a size only when both
    // dimensions were.
    if (settings_.EditorX && settings_.EditorY) editor.move(*settings_.EditorX, *settings_.EditorY);
    if (settings_.EditorWidth && settings_.EditorHeight) editor.resize(*settings_.EditorWidth, *settings_.EditorHeight);
    if (settings_.EditorMaximized) editor.setWindowState(editor.windowState() | Qt::WindowMaximized);
    bool ok = editor.exec() == QDialog::Accepted;
    // The placement is saved whether the editor was accepted or cancelled; the size is kept only
    // while not maximized.
    settings_.EditorMaximized = editor.isMaximized();
    if (!editor.isMaximized()) {
        settings_.EditorX = editor.x();
        settings_.EditorY = editor.y();
        settings_.EditorWidth = editor.width();
        settings_.EditorHeight = editor.height();
    }
    std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    settings_.SaveEditorPlacement(*store_, app);
    return ok;
}

// ---- keyboard ----

void TfrDesignerForm::keyPressEvent(QKeyEvent* event)
{
    TfrKeyMods mods = Mods(event->modifiers());
    Guard([&] {
        switch (event->key()) {
        case Qt::Key_Escape: model_.Escape(); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter opens the text editor for the current object; Enter alone edits the first
            // selected object.
            if (mods.Ctrl) {
                TfrView* v = model_.CurrentObject();
                if (v && !(v->Restrictions & frrfDontModify)) EditTextAndScript(*v);
            } else if (model_.SelNum() > 0) {
                model_.EditObject(model_.Selection().front());
            }
            return;
        // Page keys scroll by 200 pixels; the scroll bar clamps the value to its range.
        case Qt::Key_PageUp: scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - 200); return;
        case Qt::Key_PageDown: scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() + 200); return;
        case Qt::Key_Left: model_.ArrowKey(TfrArrow::Left, mods); return;
        case Qt::Key_Right: model_.ArrowKey(TfrArrow::Right, mods); return;
        case Qt::Key_Up: model_.ArrowKey(TfrArrow::Up, mods); return;
        case Qt::Key_Down: model_.ArrowKey(TfrArrow::Down, mods); return;
        // Keys not handled here go to the main window's default handling.
        default: QMainWindow::keyPressEvent(event);
        }
    });
}

// ---- updating ----

void TfrDesignerForm::UpdateAll()
{
    // tabs_ is null until the constructor has built the central widget, so earlier calls do
    // nothing.
    if (!tabs_) return;
    UpdateTitle();
    UpdateTabs();
    UpdateToolbars();
    UpdateStatus();
    // The model is given the current scroll position so it can work out where things are on the
    // page.
    model_.ScrollOffset = Point{scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
    pageView_->updateGeometry();
    // The minimum size follows the size hint, so the resizable scroll area shows scroll bars
    // instead of shrinking the page.
    pageView_->setMinimumSize(pageView_->sizeHint());
    pageView_->update();
    if (insp_) insp_->Refill();
}

void TfrDesignerForm::UpdateTitle()
{
    if (pageEdit_) setWindowTitle(Q("报表设计器 - 编辑预览页"));
    else setWindowTitle(Q("报表设计器 - " + std::filesystem::path(report_.FileName).filename().string()));
}

void TfrDesignerForm::UpdateTabs()
{
    // updating_ keeps the currentChanged handler from passing this refresh back to the model.
    updating_ = true;
    while (tabs_->count() > static_cast<int>(report_.Pages.Count())) tabs_->removeTab(tabs_->count() - 1);
    while (tabs_->count() < static_cast<int>(report_.Pages.Count())) tabs_->addTab(QString());
    // Tabs are always named by position, Page1, Page2, and so on, so they renumber after a move.
    for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabText(i, QString("Page%1").arg(i + 1));
    tabs_->setCurrentIndex(model_.CurPage());
    updating_ = false;
}

void TfrDesignerForm::UpdateToolbars()
{
    updating_ = true;
    // The enabled state follows the model's CanUndo and CanRedo.
    Action("N46")->setEnabled(model_.CanUndo());
    Action("N48")->setEnabled(model_.CanRedo());
    Action("GridBtn")->setChecked(settings_.GridShow);
    Action("GridAlignBtn")->setChecked(settings_.GridAlign);
    static const char* const kTools[] = {"OB1", "OB2", "OB3", "OB4", "OB5", "OB6"};
    // Exactly the action at the model's tool index 0–5 is checked.
    for (int i = 0; i < 6; ++i) Action(kTools[i])->setChecked(model_.Tool() == i);
    bool any = model_.SelNum() > 0;
    // These need at least one selected object; N13 needs a non-empty clipboard, and N14 and N41
    // need exactly one selected object.
    for (const char* n : {"N11", "N12", "N27", "N33", "N34", "FitBtn"}) Action(n)->setEnabled(any);
    Action("N13")->setEnabled(!frClipboard().empty());
    Action("N14")->setEnabled(model_.SelNum() == 1);
    Action("N41")->setEnabled(model_.SelNum() == 1);
    // One selected object shows its state; several show neutral values.
    TfrView* v = model_.CurrentObject();
    // A current memo shows its font, and several objects or none clear the boxes; one selected
    // non-memo leaves the boxes as they were.
    if (v && v->TypeCode == gtMemo) {
        auto* m = static_cast<TfrMemoView*>(v);
        fontName_->setCurrentText(Q(m->MemoFont.name));
        fontSize_->setCurrentText(QString::number(m->MemoFont.size));
    } else if (model_.SelNum() != 1) {
        fontName_->setCurrentText(QString());
        fontSize_->setCurrentText(QString());
    }
    // The frame width is shown with a decimal comma: 1.5 appears as "1,5".
    if (v) frameWidth_->setCurrentText(QString::number(static_cast<double>(v->FrameWidth)).replace('.', ','));
    else frameWidth_->setCurrentText(QString());
    updating_ = false;
}

void TfrDesignerForm::UpdateStatus()
{
    status_[0]->setText(Q(model_.UnitName()));
    std::string pos = model_.StatusPosition(), size = model_.StatusSize();
    // Position and size share the second panel, three spaces apart, and are shown only when a
    // position is reported.
    status_[1]->setText(pos.empty() ? QString() : Q(pos + "   " + size));
    status_[2]->setText(Q(model_.StatusObject()));
}

} // namespace vantaro
