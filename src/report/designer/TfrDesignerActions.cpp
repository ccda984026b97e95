// TfrDesignerForm's command wiring: actions, tool bars, menus, the context menu and object editors.
#include "report/designer/TfrDesignerForm.h"
#include "platform/qt/RecentFilesMenu.h"
#include "report/engine/Session.h"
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
#include "report/engine/BandEngine.h"
#include "db/Field.h"
#include "db/Query.h"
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

// Conversions between std::string and QString, used throughout the form's wiring.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Packs red into the low byte, green into the next and blue into the third. For example,
// (255,128,0) becomes 0x0080FF.
Color FromQColor(const QColor& c)
{
    return static_cast<Color>(c.red()) | (static_cast<Color>(c.green()) << 8) | (static_cast<Color>(c.blue()) << 16);
}

} // namespace

// ---- commands ----

void TfrDesignerForm::BuildActions()
{
    // Edit commands capture the model by reference and call it directly. File, dialog and page
    // commands go through the form's own methods.
    TfrDesignerModel& m = model_;
    // File.
    AddAction("FileBtn1", "新建报表", "新建报表", {}, [this] { NewReport(); });
    AddAction("N23", "新建(&N)...", "", QKeySequence("Ctrl+N"), [this] { NewFromTemplate(); });
    AddAction("N19", "打开(&O)...", "打开报表", QKeySequence("Ctrl+O"), [this] { OpenReport(); });
    AddAction("N20", "保存(&S)", "保存报表", QKeySequence("Ctrl+S"), [this] { SaveReport(); });
    AddAction("N17", "保存(&a)...", "", {}, [this] { SaveReportAs(); });
    AddAction("N28", "数据字典(&D)...", "", {}, [this] {
        TfrDictForm dict(report_, this);
        // The report counts as modified only when the dictionary dialog is accepted.
        if (dict.exec() == QDialog::Accepted) model_.Modified = true;
    });
    AddAction("N8", "报表设置(&R)...", "", {}, [this] { ReportOptions(); });
    AddAction("N25", "页面设置(&P)...", "页选项", {}, [this] {
        // UpdateAll runs whether or not the page options were changed.
        if (PageOptions(model_.Page())) model_.Modified = true;
        UpdateAll();
    });
    AddAction("N39", "预览(&V)", "预览报表", QKeySequence("Ctrl+P"), [this] { PreviewReport(); });
    AddAction("N10", "退出(&x)", "关闭设计器", {}, [this] { close(); });
    // Edit.
    AddAction("N46", "撤消(&U)", "取消最后一次操作", QKeySequence("Ctrl+Z"), [&m] { m.Undo(); });
    AddAction("N48", "重做(&R)", "重做取消的操作", QKeySequence("Ctrl+Y"), [&m] { m.Redo(); });
    AddAction("N11", "剪切(&U)", "剪切", QKeySequence("Ctrl+X"), [&m] { m.Cut(); });
    AddAction("N12", "复制(&C)", "复制", QKeySequence("Ctrl+C"), [&m] { m.Copy(); });
    AddAction("N13", "粘贴(&P)", "粘贴", QKeySequence("Ctrl+V"), [&m] { m.Paste(); });
    AddAction("N27", "删除(&D)", "", QKeySequence(Qt::Key_Delete), [&m] { m.Delete(); });
    AddAction("N5", "全选(&a)", "全选", QKeySequence("Ctrl+A"), [&m] { m.SelectAll(); });
    AddAction("N14", "编辑(&E)...", "", {}, [&m] { m.EditObject(m.CurrentObject()); });
    AddAction("N29", "添加页(&A)", "添加页", {}, [&m] { m.AddPage(); });
    AddAction("N30", "添加对话框(&f)", "添加对话框", {}, [&m] { m.AddDialogPage(); });
    AddAction("N31", "删除页(&R)", "删除页", {}, [&m] { m.DeletePage(); });
    AddAction("N33", "放到最前面(&f)", "放在最前面", {}, [&m] { m.BringToFront(); });
    AddAction("N34", "放到最后面(&b)", "放到最后面", {}, [&m] { m.SendToBack(); });
    // Each grid toggle flips one setting and reapplies the whole settings block.
    QAction* grid = AddAction("GridBtn", "栅格", "栅格", QKeySequence("Ctrl+G"), [this] {
        settings_.GridShow = !settings_.GridShow;
        ApplySettings(settings_);
    });
    grid->setCheckable(true);
    QAction* align = AddAction("GridAlignBtn", "栅格对齐", "栅格对齐", {}, [this] {
        settings_.GridAlign = !settings_.GridAlign;
        ApplySettings(settings_);
    });
    align->setCheckable(true);
    AddAction("FitBtn", "匹配栅格", "匹配栅格", {}, [&m] { m.FitToGrid(); });
    AddAction("N37", "选项(&O)...", "", {}, [this] { DesignerOptions(); });
    // The help entries have no handler.
    AddAction("N36", "帮助内容(&H)", "显示帮助", {}, nullptr);
    AddAction("N38", "帮助工具(&t)", "", {}, nullptr);
    AddAction("N40", "关于(&A)...", "", {}, nullptr);
    // The dialog starts from the current object's Restrictions, and the result is narrowed to a
    // byte and written to every selected object.
    AddAction("N41", "限定(&R)...", "", {}, [this] {
        TfrView* v = model_.CurrentObject();
        if (!v) return;
        int bits = v->Restrictions;
        if (frEditRestrictions(this, bits))
            model_.ChangeSelection([bits](TfrView& o) { o.Restrictions = static_cast<std::uint8_t>(bits); });
    });
    // Object palette.
    auto tool = [this](const char* name, const char* hint, TfrDesignerTool t) {
        // Each palette action passes whether Shift is held at trigger time as SetTool's second
        // argument.
        QAction* a = AddAction(name, hint, hint, {}, [this, t] {
            model_.SetTool(t, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
        a->setCheckable(true);
    };
    tool("OB1", "选择对象", dtSelect);
    tool("OB2", "插入矩形对象", dtText);
    tool("OB3", "插入带区", dtBand);
    tool("OB4", "插入图片", dtPicture);
    tool("OB5", "插入子报表", dtSubReport);
    tool("OB6", "画线", dtLine);
    // Alignment palette.
    static const char* const kAlign[] = {"左边缘对齐", "水平中心对齐", "窗口水平中心对齐", "水平均匀分布", "右边缘对齐",
                                         "顶端对齐", "垂向中心对齐", "窗口垂向中心对齐", "垂向均匀分布", "底端对齐"};
    // Action AlignN passes TfrAlign N-1, so the order of the captions in kAlign must follow the
    // enum's order.
    for (int i = 0; i < 10; ++i)
        AddAction(("Align" + std::to_string(i + 1)).c_str(), kAlign[i], kAlign[i], {},
                  [&m, i] { m.Align(static_cast<TfrAlign>(i)); });
    // Frame toolbar.
    AddAction("FrB1", "顶", "顶框线", {}, [&m] { m.ToggleFrameLine(frftTop); });
    AddAction("FrB2", "左", "左框线", {}, [&m] { m.ToggleFrameLine(frftLeft); });
    AddAction("FrB3", "底", "底框线", {}, [&m] { m.ToggleFrameLine(frftBottom); });
    AddAction("FrB4", "右", "右框线", {}, [&m] { m.ToggleFrameLine(frftRight); });
    // 15 sets all four frame-line bits, and 0 clears them.
    AddAction("FrB5", "全", "有框线", {}, [&m] { m.SetFrameLines(15); });
    AddAction("FrB6", "无", "无框线", {}, [&m] { m.SetFrameLines(0); });
    AddAction("ClB1", "背景", "背景色", {}, [this] {
        // A cancelled colour dialog returns an invalid colour, and nothing changes.
        QColor c = QColorDialog::getColor(Qt::white, this, Q("背景色"));
        if (c.isValid()) model_.SetFillColor(FromQColor(c));
    });
    AddAction("ClB3", "框色", "框线色", {}, [this] {
        QColor c = QColorDialog::getColor(Qt::black, this, Q("框线色"));
        if (c.isValid()) model_.SetFrameColor(FromQColor(c));
    });
    // Text toolbar.
    AddAction("AlB1", "左", "左对齐", {}, [&m] { m.SetHAlign(0); });
    AddAction("AlB2", "右", "右对齐", {}, [&m] { m.SetHAlign(1); });
    AddAction("AlB3", "中", "中间对齐", {}, [&m] { m.SetHAlign(2); });
    AddAction("AlB4", "齐", "宽度对齐", {}, [&m] { m.SetHAlign(3); });
    AddAction("AlB5", "转", "转90度", {}, [&m] { m.ToggleRotate(); });
    AddAction("AlB6", "垂中", "垂向中间对齐", {}, [&m] { m.SetVAlign(8); });
    AddAction("AlB7", "顶", "顶端对齐", {}, [&m] { m.SetVAlign(0); });
    AddAction("AlB8", "底", "底端对齐", {}, [&m] { m.SetVAlign(16); });
    AddAction("FnB1", "B", "粗体", QKeySequence("Ctrl+B"), [&m] { m.ToggleFontStyle(2); });
    AddAction("FnB2", "I", "斜体", QKeySequence("Ctrl+I"), [&m] { m.ToggleFontStyle(1); });
    AddAction("FnB3", "U", "下划线", QKeySequence("Ctrl+U"), [&m] { m.ToggleFontStyle(4); });
    AddAction("ClB2", "色", "字体颜色", {}, [this] {
        QColor c = QColorDialog::getColor(Qt::black, this, Q("字体颜色"));
        if (c.isValid()) model_.SetFontColor(FromQColor(c));
    });
    AddAction("HlB1", "亮", "条件高亮度", {}, [this] {
        // Only selected memo objects without frrfDontModify are edited, and with none the dialog
        // is not shown. With exactly one memo the dialog starts from its highlight; with several
        // it starts from a default TfrHighlight. The result is written to the same filtered set.
        std::vector<TfrMemoView*> memos;
        for (TfrView* v : model_.Selection())
            if (v->TypeCode == gtMemo && !(v->Restrictions & frrfDontModify)) memos.push_back(static_cast<TfrMemoView*>(v));
        if (memos.empty()) return;
        TfrHighlight h;
        if (memos.size() == 1) {
            h.Condition = memos[0]->HighlightCondition;
            h.FontStyle = memos[0]->HighlightFontStyle;
            h.FontColor = memos[0]->HighlightFontColor;
            h.FillColor = memos[0]->HighlightFillColor;
        }
        if (!frEditHighlight(this, h)) return;
        model_.ChangeSelection([&h](TfrView& o) {
            if (o.TypeCode != gtMemo || (o.Restrictions & frrfDontModify)) return;
            auto& m = static_cast<TfrMemoView&>(o);
            m.HighlightCondition = h.Condition;
            m.HighlightFontStyle = h.FontStyle;
            m.HighlightFontColor = h.FontColor;
            m.HighlightFillColor = h.FillColor;
        });
    });
    AddAction("InsDBFieldsBtn", "插入数据库字段...", "插入数据库字段", {}, [this] { InsertDatabaseFields(); });
    // The key toggles the fields window from its current hidden state, and does nothing while
    // insFields_ is null.
    QAction* fields = AddAction("InsFieldsBtn", "插入数据字段", "插入数据字段", QKeySequence(Qt::Key_Insert),
                                [this] { if (insFields_) ShowInsFields(insFields_->isHidden()); });
    fields->setCheckable(true);
    QAction* insp = AddAction("InspBtn", "对象查看器(&I)", "对象查看器", QKeySequence(Qt::Key_F11),
                              [this] { ShowInspector(insp_->isHidden()); });
    insp->setCheckable(true);
    // Keyboard-only commands.
    for (int i = 1; i <= 9; ++i)
        AddAction(("FrameWidth" + std::to_string(i)).c_str(), "", "", QKeySequence(QString("Ctrl+%1").arg(i)),
                  [&m, i] { m.SetFrameWidth(static_cast<float>(i)); });
    AddAction("FrameAllKey", "", "", QKeySequence("Ctrl+F"), [&m] { m.SetFrameLines(15); });
    AddAction("FrameNoneKey", "", "", QKeySequence("Ctrl+D"), [&m] { m.SetFrameLines(0); });
    AddAction("CutKey", "", "", QKeySequence("Shift+Del"), [&m] { m.Cut(); });
    AddAction("CopyKey", "", "", QKeySequence("Ctrl+Ins"), [&m] { m.Copy(); });
    AddAction("PasteKey", "", "", QKeySequence("Shift+Ins"), [&m] { m.Paste(); });
    // In page-edit mode the file, page, report, band and subreport commands are disabled with an
    // explanatory tooltip, and are also hidden when the designer component asks for hidden
    // disabled buttons.
    if (pageEdit_) {
        // Saving would write the one edited page over the report's file.
        for (const char* name : {"FileBtn1", "N23", "N19", "N20", "N17", "N39", "N29", "N30", "N31", "N25", "N8", "N28",
                                 "OB3", "OB5"}) {
            QAction* a = Action(name);
            a->setEnabled(false);
            a->setToolTip(Q("编辑预览页时不可用"));
            if (TfrDesigner::Instance() && TfrDesigner::Instance()->HideDisabledButtons) a->setVisible(false);
        }
    }
}

void TfrDesignerForm::BuildToolbars()
{
    // Every toolbar is registered in toolbars_ under its object name. BuildMenus looks them up by
    // those names, so this must run before it; Action(name) also needs BuildActions to have run
    // first.
    auto bar = [this](const char* name, const char* caption, Qt::ToolBarArea area) {
        auto* t = new QToolBar(Q(caption), this);
        t->setObjectName(name);
        t->setMovable(true);
        t->setFloatable(true);
        addToolBar(area, t);
        toolbars_[name] = t;
        return t;
    };
    auto add = [this](QToolBar* t, std::initializer_list<const char*> names) {
        for (const char* n : names) t->addAction(Action(n));
    };
    QToolBar* standard = bar("Panel2", "标准", Qt::TopToolBarArea);
    add(standard, {"FileBtn1", "N19", "N20", "N39"});
    standard->addSeparator();
    add(standard, {"N11", "N12", "N13", "N46", "N48", "N5"});
    standard->addSeparator();
    add(standard, {"N33", "N34", "N29", "N30", "N31", "N25"});
    standard->addSeparator();
    add(standard, {"GridBtn", "GridAlignBtn", "FitBtn"});
    auto* closeBtn = new QToolButton(standard);
    closeBtn->setObjectName("ExitB");
    closeBtn->setText(Q("关闭"));
    closeBtn->setToolTip(Q("关闭设计器"));
    connect(closeBtn, &QToolButton::clicked, this, [this] { close(); });
    standard->addWidget(closeBtn);
    // The standard bar's first action is FileBtn1, which gets the file icon.
    standard->actions().first()->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    Action("N19")->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Action("N20")->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    // The break starts a new row, so the text and frame bars sit below the standard bar.
    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* text = bar("Panel3", "文本", Qt::TopToolBarArea);
    fontName_ = new TfrFontComboBox(store_.get(), text);
    fontName_->setObjectName("FnCB1");
    fontName_->setToolTip(Q("字体名称"));
    fontName_->setMinimumContentsLength(10);
    connect(fontName_, &QComboBox::textActivated, this, [this](const QString& s) {
        // Activations are ignored while updating_ is set, so refreshing the combo from the
        // selection does not write back into the model.
        if (!updating_) Guard([&] { model_.SetFontName(S(s)); });
    });
    fontSize_ = new QComboBox(text);
    fontSize_->setObjectName("FnCB2");
    fontSize_->setToolTip(Q("字体大小"));
    fontSize_->setEditable(true);
    // The list is editable, so any typed integer is accepted; text that does not parse as an
    // integer is ignored.
    for (int v : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) fontSize_->addItem(QString::number(v));
    connect(fontSize_, &QComboBox::textActivated, this, [this](const QString& s) {
        bool ok = false;
        int v = s.toInt(&ok);
        if (!updating_ && ok) Guard([&] { model_.SetFontSize(v); });
    });
    text->addWidget(fontName_);
    text->addWidget(fontSize_);
    add(text, {"FnB1", "FnB2", "FnB3", "ClB2", "HlB1"});
    text->addSeparator();
    add(text, {"AlB1", "AlB2", "AlB3", "AlB4", "AlB5", "AlB6", "AlB7", "AlB8"});

    QToolBar* frame = bar("Panel1", "矩形", Qt::TopToolBarArea);
    add(frame, {"FrB1", "FrB2", "FrB3", "FrB4", "FrB5", "FrB6", "ClB1", "ClB3"});
    frameWidth_ = new QComboBox(frame);
    frameWidth_->setObjectName("E1");
    frameWidth_->setToolTip(Q("框线宽"));
    frameWidth_->setEditable(true);
    // The widths are listed with a comma as decimal mark. Commas are replaced with dots before
    // parsing, so "0,5" and a typed "0.5" both give 0.5.
    for (const char* w : {"0,1", "0,5", "1", "1,5", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) frameWidth_->addItem(w);
    connect(frameWidth_, &QComboBox::textActivated, this, [this](QString s) {
        bool ok = false;
        double v = s.replace(',', '.').toDouble(&ok);
        if (!updating_ && ok) Guard([&] { model_.SetFrameWidth(static_cast<float>(v)); });
    });
    frame->addWidget(frameWidth_);
    auto* styleBtn = new QToolButton(frame);
    styleBtn->setObjectName("StB1");
    styleBtn->setText(Q("线型"));
    styleBtn->setToolTip(Q("线型"));
    styleBtn->setPopupMode(QToolButton::InstantPopup);
    auto* styles = new QMenu(styleBtn);
    static const char* const kStyles[] = {"实线", "虚线", "点线", "点划线", "双点划线", "双线"};
    // The menu index is passed to SetFrameStyle, so the order of kStyles is the order of the style
    // values.
    for (int i = 0; i < 6; ++i)
        styles->addAction(Q(kStyles[i]), this, [this, i] { Guard([&] { model_.SetFrameStyle(i); }); });
    styleBtn->setMenu(styles);
    frame->addWidget(styleBtn);

    QToolBar* objects = bar("Panel4", "对象", Qt::LeftToolBarArea);
    add(objects, {"OB1", "OB2", "OB3", "OB4", "OB5", "OB6"});
    QToolBar* alignment = bar("Panel5", "对齐方式", Qt::RightToolBarArea);
    for (int i = 1; i <= 10; ++i) alignment->addAction(Action("Align" + std::to_string(i)));
    QToolBar* tools = bar("Panel6", "工具", Qt::LeftToolBarArea);
    // In page-edit mode the tools bar stays empty and is therefore hidden.
    if (!pageEdit_) tools->addAction(Action("InsDBFieldsBtn"));
    // Shown only with at least two controls: the field button and an add-in tool.
    tools->setVisible(tools->actions().size() >= 2);
}

void TfrDesignerForm::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(Q("文件(&F)"));
    file->setObjectName("FileMenu");
    for (const char* n : {"N23", "N19", "N20", "N17"}) file->addAction(Action(n));
    file->addSeparator();
    for (const char* n : {"N28", "N8", "N25", "N39"}) file->addAction(Action(n));
    file->addSeparator();
    // Opening a recent file first lets CheckModified deal with unsaved changes. Errors from
    // opening are shown in a warning box instead of leaving the menu handler.
    AddRecentFilesMenu(file, RecentFiles(), [this](const std::string& path) {
        try {
            if (CheckModified()) OpenFile(path);
        } catch (const std::exception& e) {
            frDesignerAsk(this, e.what(), "错误", abOk);
        }
    });
    file->addSeparator();
    file->addAction(Action("N10"));
    QMenu* edit = menuBar()->addMenu(Q("编辑(&E)"));
    edit->setObjectName("EditMenu");
    for (const char* n : {"N46", "N48"}) edit->addAction(Action(n));
    edit->addSeparator();
    for (const char* n : {"N11", "N12", "N13", "N27", "N5", "N14", "N41"}) edit->addAction(Action(n));
    edit->addSeparator();
    for (const char* n : {"N29", "N30", "N31"}) edit->addAction(Action(n));
    edit->addSeparator();
    for (const char* n : {"N33", "N34"}) edit->addAction(Action(n));
    QMenu* toolsMenu = menuBar()->addMenu(Q("工具(&T)"));
    toolsMenu->setObjectName("ToolMenu");
    QMenu* bars = toolsMenu->addMenu(Q("工具栏(&T)"));
    bars->setObjectName("N21");
    static const std::pair<const char*, const char*> kBars[] = {{"Panel1", "矩形(&R)"}, {"Panel2", "标准(&S)"},
                                                               {"Panel3", "文本(&T)"},  {"Panel4", "对象(&O)"},
                                                               {"Panel5", "对齐工具栏(&A)"}, {"Panel6", "工具箱(&l)"}};
    for (const auto& [name, text] : kBars) {
        // Each toolbar's own toggle action is used, so the check marks follow the toolbars'
        // visibility; the entry must already exist in toolbars_.
        QAction* a = toolbars_[name]->toggleViewAction();
        a->setText(Q(text));
        bars->addAction(a);
    }
    bars->addAction(Action("InspBtn"));
    {
        // A separate menu item is kept in step with the toolbar button: the button's toggled state
        // sets the item's check, and the item's trigger calls ShowInsFields directly.
        QAction* a = bars->addAction(Q("插入数据字段"));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this](bool on) { ShowInsFields(on); });
        connect(Action("InsFieldsBtn"), &QAction::toggled, a, &QAction::setChecked);
    }
    // The tools toolbar shows only with add-in tools; the menu reaches the field insertion always.
    if (!pageEdit_) toolsMenu->addAction(Action("InsDBFieldsBtn"));
    toolsMenu->addAction(Action("N37"));
    QMenu* help = menuBar()->addMenu(Q("帮助(&H)"));
    for (const char* n : {"N36", "N38", "N40"}) help->addAction(Action(n));
    // Tooltips are enabled on every menu, which also shows the page-edit explanations on disabled
    // items.
    for (QMenu* m : {file, edit, toolsMenu, help}) m->setToolTipsVisible(true);
}

void TfrDesignerForm::ShowPopup(const QPoint& global)
{
    QMenu menu(this);
    // Fixed edit commands come first, then the current object's own items.
    for (const char* n : {"N11", "N12", "N13", "N27", "N5", "N14"}) menu.addAction(Action(n));
    TfrView* v = model_.CurrentObject();
    if (v) {
        for (const TfrMenuItem& item : v->MenuItems()) {
            // An item whose caption is "-" becomes a separator.
            if (item.Caption == "-") {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(Q(item.Caption));
            a->setEnabled(item.Enabled);
            // Items without a flag are commands matched by their exact caption. Only three
            // captions have a handler.
            if (!item.Flag) {
                if (item.Caption == "清除内容") {
                    connect(a, &QAction::triggered, this, [this] {
                        Guard([&] {
                            model_.ChangeSelection([](TfrView& o) {
                                if (o.Restrictions & frrfDontEditContents) return;
                                o.Memo.clear();
                                o.Script.clear();
                            });
                        });
                    });
                } else if (item.Caption == "变量格式...") {
                    connect(a, &QAction::triggered, this, [this] { Guard([this] { EditDisplayFormat(); }); });
                } else if (item.Caption == "字体...") {
                    // The font dialog starts from the current object's memo font. A chosen font
                    // with no point size (pointSize() <= 0) keeps the object's old size.
                    connect(a, &QAction::triggered, this, [this, v] {
                        const Font& f = static_cast<TfrMemoView*>(v)->MemoFont;
                        bool ok = false;
                        QFont chosen = QFontDialog::getFont(&ok, QFont(Q(f.name), f.size), this, Q("字体"));
                        if (!ok) return;
                        Guard([&] {
                            model_.SetFontName(S(chosen.family()));
                            model_.SetFontSize(chosen.pointSize() > 0 ? chosen.pointSize() : f.size);
                        });
                    });
                } else {
                    // A command of the object the designer has no handler for is left out of the menu.
                    menu.removeAction(a);
                    delete a;
                }
            } else {
                // The check mark and the target state are fixed when the menu is built. For
                // example, if the current object has bit 4 set and the item's Flag is 4, then on
                // is false, and triggering clears bit 4 on every selected object without
                // frrfDontModify.
                a->setCheckable(true);
                a->setChecked(v->Flags & item.Flag);
                int flag = item.Flag;
                bool on = !(v->Flags & item.Flag);
                connect(a, &QAction::triggered, this, [this, flag, on] {
                    model_.ChangeSelection([flag, on](TfrView& o) {
                        if (o.Restrictions & frrfDontModify) return;
                        o.Flags = static_cast<std::uint16_t>(on ? (o.Flags | flag) : (o.Flags & ~flag));
                    });
                });
            }
        }
    }
    menu.setToolTipsVisible(true);
    // Blocks until an item is chosen or the menu is dismissed.
    menu.exec(global);
}

void TfrDesignerForm::InsertDatabaseFields()
{
    // Field insertion applies only to report pages, never to dialog pages.
    if (model_.Page().PageType == ptDialog) return;
    TfrDataDictionary& dict = report_.Dictionary;
    const TfrComponents& components = ReportSession(&report_).Components;
    TfrDesignContext context(components);
    // A dictionary that has no lookup context borrows a design context over the session's
    // components. Restore puts the previous value, possibly null, back on every exit, including
    // early returns and exceptions.
    TfrLookupContext* saved = dict.Context;
    if (!saved) dict.Context = &context;
    struct Restore {
        TfrDataDictionary& dict;
        TfrLookupContext* saved;
        ~Restore() { dict.Context = saved; }
    } restore{dict, saved};
    // The dialog starts from the last confirmed options, but with an empty field list.
    TfrFieldInsertion choice = lastInsertion_;
    choice.Fields.clear();
    if (!frChooseFieldsToInsert(this, dict.DatasetList(),
                                [&dict](const std::string& ds) { return dict.FieldList(ds); }, choice))
        return;
    // The choice is remembered only when the dialog is confirmed.
    lastInsertion_ = choice;
    // The query behind the shown dataset name: its fields' display widths and labels, and the report
    // data source over it for the data band.
    std::string real = dict.RealDatasetName(choice.Dataset);
    // Only the part after the last dot is kept: "Form1.Query1" becomes "Query1", which is then
    // looked up among the components' queries.
    if (std::size_t dot = real.rfind('.'); dot != std::string::npos) real = real.substr(dot + 1);
    TQuery* query = components.FindQuery(real);
    std::string source;
    // The first report dataset wrapping that query names the data band's source. The name stays
    // empty when the query or a matching dataset is not found.
    for (TfrDataset* d : components.Datasets)
        if (auto* db = dynamic_cast<TfrDBDataSet*>(d); db && query && db->DataSet() == query) {
            source = db->Name;
            break;
        }
    model_.InsertFields(choice,
                        [query](const std::string& field) -> std::optional<TfrFieldLook> {
                            TField* f = query ? query->FindField(field) : nullptr;
                            if (!f) return std::nullopt;
                            return TfrFieldLook{f->DisplayWidth, f->DisplayLabel()};
                        },
                        source);
}

std::vector<std::string> TfrDesignerForm::BandSourceChoices()
{
    // The report data sources by their aliases, and whatever the report's bands already name.
    TfrDataDictionary& dict = report_.Dictionary;
    TfrDesignContext context(ReportSession(&report_).Components);
    TfrLookupContext* saved = dict.Context;
    // The design context is borrowed only for reading the source names and is restored right
    // after.
    if (!saved) dict.Context = &context;
    std::vector<std::string> names = dict.BandSourceNames();
    dict.Context = saved;
    // A name is shown as its non-empty alias from BandSourceList, or as itself.
    auto shown = [&dict](const std::string& name) {
        const Variant* alias = dict.BandSourceList.Find(name);
        return alias && !alias->ToString().empty() ? alias->ToString() : name;
    };
    auto offer = [&](const std::string& name) {
        // Empty names, names starting with a digit, and text containing ';' are skipped. While
        // BandSourceList has entries, names absent from it are dropped too. Duplicates are judged
        // by the shown name.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name.find(';') != std::string::npos) return;
        if (dict.BandSourceList.Count() > 0 && dict.BandSourceList.IndexOf(name) < 0) return;
        if (std::find(names.begin(), names.end(), shown(name)) == names.end()) names.push_back(shown(name));
    };
    if (report_.Dataset) offer(report_.Dataset->Name);
    // Every band on every page contributes its FormatString; a cross-data band contributes the
    // dataset of each of its pairs instead.
    for (const auto& page : report_.Pages)
        for (const auto& o : page->Objects)
            if (o->TypeCode == gtBand) {
                if (static_cast<TfrBandView&>(*o).BandType() == btCrossData)
                    for (const auto& [row, dataset] : CrossSourcePairs(o->FormatString)) offer(dataset);
                else
                    offer(o->FormatString);
            }
    return names;
}

void TfrDesignerForm::EditObject(TfrView& v)
{
    // A band's FormatString holds its data source or, for a group header, its group condition.
    if (v.TypeCode == gtBand) {
        auto& band = static_cast<TfrBandView&>(v);
        int kind = band.BandType();
        std::string text = band.FormatString;
        bool ok = false;
        if (kind == btMasterData || kind == btDetailData || kind == btSubDetailData || kind == btCrossData) {
            // The report data sources by their aliases; the band keeps the real name.
            TfrDataDictionary& dict = report_.Dictionary;
            std::vector<std::string> names = BandSourceChoices();
            auto shown = [&dict](const std::string& name) {
                const Variant* alias = dict.BandSourceList.Find(name);
                return alias && !alias->ToString().empty() ? alias->ToString() : name;
            };
            // Text starting with a digit is a count, not a source name, and passes through without
            // alias mapping.
            auto isCount = [](const std::string& t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; };
            if (kind == btCrossData) {
                // Either one data source for the whole strip, or one for each horizontal band it crosses.
                std::vector<std::pair<std::string, std::string>> pairs = CrossSourcePairs(text);
                // The pairs' datasets are shown as aliases. When pairs exist the single-source
                // text is cleared, so the dialog opens in per-band mode.
                for (auto& [row, dataset] : pairs) dataset = shown(dataset);
                if (!pairs.empty()) text.clear();
                else if (!isCount(text)) text = shown(text);
                // Rows offered for pairs are the page's non-vertical bands whose type lies between
                // btMasterHeader and btChild.
                std::vector<std::string> bands;
                for (const auto& o : model_.Page().Objects)
                    if (o->TypeCode == gtBand) {
                        int k = static_cast<TfrBandView&>(*o).BandType();
                        // A band qualifies only if its type lies in that range and it is not a
                        // vertical band.
                        if (k >= btMasterHeader && k <= btChild && !IsVerticalBand(k)) bands.push_back(o->Name);
                    }
                ok = frEditCrossDataSource(this, text, pairs, bands, names);
                // Aliases picked in the dialog are turned back into real names before the text is
                // stored.
                if (ok && !pairs.empty()) {
                    for (auto& [row, dataset] : pairs) dataset = dict.RealBandSourceName(dataset);
                    text = CrossSourceText(pairs);
                } else if (ok && !isCount(text)) {
                    text = dict.RealBandSourceName(text);
                }
            } else {
                if (!isCount(text)) text = shown(text);
                ok = frEditBandDataSource(this, text, names);
                if (ok && !isCount(text)) text = dict.RealBandSourceName(text);
            }
        } else if (kind == btGroupHeader) {
            ok = frEditGroupCondition(this, text);
        }
        // Nothing is written unless a dialog was confirmed. Selecting only this band first limits
        // ChangeSelection to it.
        if (ok) {
            model_.SelectOnly(&v);
            model_.ChangeSelection([&text](TfrView& o) { o.FormatString = text; });
        }
        return;
    }
    if (v.TypeCode == gtMemo) {
        EditTextAndScript(v);
        return;
    }
    if (v.TypeCode == gtPicture) {
        // Cancelling the file dialog leaves the picture as it was. A file that fails to load
        // raises an Error naming the file.
        QString file = QFileDialog::getOpenFileName(this, Q("图片"), QString(), Q("图片 (*.bmp *.jpg *.jpeg *.ico *.wmf *.emf)"));
        if (file.isEmpty()) return;
        auto* picture = static_cast<TfrPictureView*>(&v);
        TfrPicture loaded;
        if (!loaded.LoadFromFile(S(file))) throw Error("不能装入图片: " + S(file));
        // The loaded picture goes through the model's selection change, and the filter still
        // writes only to this object.
        model_.SelectOnly(&v);
        model_.ChangeSelection([&](TfrView& o) {
            if (&o == picture) picture->Picture = loaded;
        });
    }
}

} // namespace vantaro
