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

const char* const kNoHelp = "本程序没有随附帮助内容";

TfrKeyMods Mods(Qt::KeyboardModifiers m)
{
    return TfrKeyMods{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0, (m & Qt::AltModifier) != 0};
}

Color FromQColor(const QColor& c)
{
    return static_cast<Color>(c.red()) | (static_cast<Color>(c.green()) << 8) | (static_cast<Color>(c.blue()) << 16);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Extension(const std::string& file) { return Lower(std::filesystem::path(file).extension().string()); }

} // namespace

// ---- page view ----

TfrDesignerPage::TfrDesignerPage(TfrDesignerForm* form, QWidget* parent) : QWidget(parent), form_(form)
{
    setObjectName("PageView");
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setAcceptDrops(true);
}

void TfrDesignerPage::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kFieldMimeType) && form_->model_.Page().PageType != 1) {
        event->acceptProposedAction();
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
    }
}

void TfrDesignerPage::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(kFieldMimeType)) return;
    event->acceptProposedAction();
    dropRect_ = form_->model_.FieldDropRect(ToPage(event->position().toPoint()));
    update();
}

void TfrDesignerPage::dragLeaveEvent(QDragLeaveEvent*)
{
    dropRect_.reset();
    update();
}

void TfrDesignerPage::dropEvent(QDropEvent* event)
{
    dropRect_.reset();
    if (!event->mimeData()->hasFormat(kFieldMimeType)) return;
    std::string ref = event->mimeData()->data(kFieldMimeType).toStdString();
    Point p = ToPage(event->position().toPoint());
    event->acceptProposedAction();
    form_->Guard([&] { form_->model_.InsertField(p, ref); });
    setFocus();
}

QSize TfrDesignerPage::sizeHint() const
{
    const TfrPage& page = form_->model_.Page();
    int h = page.PixelHeight() * (form_->settings_.UnlimitedHeight ? 3 : 1);
    return QSize(page.PixelWidth() + 22, h + 20);
}

QPoint TfrDesignerPage::Origin() const
{
    const TfrPage& page = form_->model_.Page();
    int pw = page.PixelWidth();
    int x = 10;
    if (width() >= pw + 11 && form_->settings_.PagePosition != 3) {
        if (form_->settings_.PagePosition == 4) x = width() - pw - 11;
        else x = (width() - pw) / 2;
    }
    return QPoint(x, 10);
}

Point TfrDesignerPage::ToPage(const QPoint& p) const
{
    QPoint o = Origin();
    return Point{p.x() - o.x(), p.y() - o.y()};
}

void TfrDesignerPage::paintEvent(QPaintEvent*)
{
    TfrDesignerModel& model = form_->model_;
    TfrPage& page = model.Page();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    // While the preview prepares the report the engine works on these very objects (the progress
    // window pumps events): the sheet waits.
    if (frEngine().Preparing) return;
    QPoint o = Origin();
    painter.translate(o);
    int pw = page.PixelWidth();
    int ph = page.PixelHeight() * (form_->settings_.UnlimitedHeight ? 3 : 1);
    painter.fillRect(QRect(0, 0, pw, ph), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(0, 0, pw, ph));
    if (model.GridShow && model.GridSize > 0) {
        painter.setPen(QColor(192, 192, 192));
        int step = model.GridSize < 8 ? model.GridSize * 2 : model.GridSize;
        for (int y = 0; y < ph; y += step)
            for (int x = 0; x < pw; x += step) painter.drawPoint(x, y);
    }
    // Margins.
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    painter.drawRect(QRect(page.LeftEdge(), page.TopEdge(), page.RightEdge() - page.LeftEdge(),
                           page.BottomEdge() - page.TopEdge()));
    {
        // Painting places bands across the page; the design keeps its own numbers.
        std::vector<Rect> saved;
        for (const auto& v : page.Objects) saved.push_back(Rect{v->Left, v->Top, v->Width, v->Height});
        TfrEngineState& engine = frEngine();
        TfrDocMode mode = engine.DocMode;
        bool titles = engine.BandTitles;
        engine.DocMode = TfrDocMode::dmDesigning;
        engine.BandTitles = form_->settings_.BandTitles;
        {
            QtCanvas canvas(&painter);
            page.Draw(canvas);
        }
        engine.DocMode = mode;
        engine.BandTitles = titles;
        for (std::size_t i = 0; i < page.Objects.size() && i < saved.size(); ++i) {
            TfrView& v = *page.Objects[i];
            v.Left = saved[i].left;
            v.Top = saved[i].top;
            v.Width = saved[i].right;
            v.Height = saved[i].bottom;
        }
    }
    // Selection.
    auto sel = model.Selection();
    painter.setPen(Qt::NoPen);
    auto handle = [&](int x, int y, const QColor& c) { painter.fillRect(QRect(x - 2, y - 2, 5, 5), c); };
    for (TfrView* v : sel) {
        int l = v->Left, t = v->Top, r = v->Left + v->Width, b = v->Top + v->Height;
        if (v->TypeCode == gtBand) {
            if (IsVerticalBand(static_cast<TfrBandView*>(v)->BandType())) {
                t = 0;
                b = page.PrintAreaInfo.Pgh;
            } else {
                l = 0;
                r = page.PrintAreaInfo.Pgw;
            }
        }
        QColor c = sel.size() == 1 ? Qt::black : Qt::darkGray;
        handle(l, t, c);
        handle(r, t, c);
        handle(l, b, c);
        handle(r, b, c);
        if (sel.size() == 1 && v->TypeCode != gtBand) {
            handle((l + r) / 2, t, c);
            handle((l + r) / 2, b, c);
            handle(l, (t + b) / 2, c);
            handle(r, (t + b) / 2, c);
        }
    }
    if (dropRect_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(dropRect_->left, dropRect_->top, dropRect_->Width(), dropRect_->Height()));
    }
    if (auto r = model.DragRect()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(r->left, r->top, r->Width(), r->Height()));
    }
}

void TfrDesignerPage::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    form_->Guard([&] {
        Point p = ToPage(event->position().toPoint());
        if (event->button() == Qt::RightButton) {
            TfrView* hit = form_->model_.ObjectAt(p);
            if (hit && !hit->Selected) form_->model_.SelectOnly(hit);
            form_->ShowPopup(event->globalPosition().toPoint());
            return;
        }
        if (event->button() == Qt::LeftButton) form_->model_.MouseDown(p, Mods(event->modifiers()));
    });
}

void TfrDesignerPage::mouseMoveEvent(QMouseEvent* event)
{
    Point p = ToPage(event->position().toPoint());
    TfrDesignerModel& model = form_->model_;
    if (event->buttons() & Qt::LeftButton) {
        form_->Guard([&] { model.MouseMove(p, Mods(event->modifiers())); });
        return;
    }
    static const Qt::CursorShape shapes[] = {Qt::ArrowCursor,     Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeFDiagCursor,
                                             Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    if (model.Tool() != dtSelect) setCursor(Qt::CrossCursor);
    else setCursor(shapes[model.HandleAt(p)]);
}

void TfrDesignerPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    form_->Guard([&] { form_->model_.MouseUp(ToPage(event->position().toPoint()), Mods(event->modifiers())); });
}

void TfrDesignerPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    form_->Guard([&] { form_->model_.EditObject(form_->model_.CurrentObject()); });
}

void TfrDesignerPage::keyPressEvent(QKeyEvent* event) { form_->keyPressEvent(event); }

// ---- form ----

TfrDesignerForm::TfrDesignerForm(TfrReport& report, bool pageEdit, QWidget* parent)
    : QMainWindow(parent), report_(report), model_(report), pageEdit_(pageEdit)
{
    setObjectName("TfrDesignerForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    TfrDesigner* designer = TfrDesigner::Instance();
    store_ = std::make_unique<UserSettings>(designer && !designer->SettingsPath.empty() ? designer->SettingsPath
                                                                                        : UserSettings::DefaultPath());
    ReadSettings();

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
    tabs_->setMovable(!pageEdit_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (!updating_ && i >= 0) model_.SetCurPage(i);
    });
    connect(tabs_, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (updating_) return;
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
    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(bar);
        status_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        bar->addWidget(status_[i], i == 2 ? 1 : 0);
    }
    status_[0]->setMinimumWidth(60);
    status_[1]->setMinimumWidth(220);
    setStatusBar(bar);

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
    frEngine().BandTitles = false;
    // The toolbar boxes commit their text when they lose the focus; they go before the model and
    // the settings store they write to.
    for (QComboBox* box : {fontName_, fontSize_, frameWidth_})
        if (box) {
            box->blockSignals(true);
            delete box;
        }
    delete insp_;
    delete insFields_;
}

void TfrDesignerForm::Guard(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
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
    auto* a = new QAction(Q(text), this);
    a->setObjectName(name);
    if (!hint.empty()) a->setToolTip(Q(hint));
    if (!key.isEmpty()) a->setShortcut(key);
    if (run) connect(a, &QAction::triggered, this, [this, run] { Guard(run); });
    else {
        a->setEnabled(false);
        a->setToolTip(Q(kNoHelp));
    }
    addAction(a);
    actions_[name] = a;
    return a;
}

void TfrDesignerForm::BuildActions()
{
    TfrDesignerModel& m = model_;
    // File.
    AddAction("FileBtn1", "新建报表", "新建报表", {}, [this] { NewReport(); });
    AddAction("N23", "新建(&N)...", "", QKeySequence("Ctrl+N"), [this] { NewFromTemplate(); });
    AddAction("N19", "打开(&O)...", "打开报表", QKeySequence("Ctrl+O"), [this] { OpenReport(); });
    AddAction("N20", "保存(&S)", "保存报表", QKeySequence("Ctrl+S"), [this] { SaveReport(); });
    AddAction("N17", "保存(&a)...", "", {}, [this] { SaveReportAs(); });
    AddAction("N28", "数据字典(&D)...", "", {}, [this] {
        TfrDictForm dict(report_, this);
        if (dict.exec() == QDialog::Accepted) model_.Modified = true;
    });
    AddAction("N8", "报表设置(&R)...", "", {}, [this] { ReportOptions(); });
    AddAction("N25", "页面设置(&P)...", "页选项", {}, [this] {
        if (PageOptions(model_.Page())) model_.Modified = true;
        UpdateAll();
    });
    AddAction("N39", "预览(&V)", "预览报表", QKeySequence("Ctrl+P"), [this] { PreviewReport(); });
    AddAction("N10", "退出(&x)", "关闭设计器", {}, [this] { close(); });
    // Edit.
    AddAction("N46", "取消(&Undo)", "取消最后一次操作", QKeySequence("Ctrl+Z"), [&m] { m.Undo(); });
    AddAction("N48", "重做(&Redo)", "重做取消的操作", QKeySequence("Ctrl+Y"), [&m] { m.Redo(); });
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
    AddAction("N36", "帮助内容(&H)", "显示帮助", {}, nullptr);
    AddAction("N38", "帮助工具(&t)", "", {}, nullptr);
    AddAction("N40", "关于(&A)...", "", {}, nullptr);
    AddAction("N41", "限定(&R)...", "", {}, [this] {
        TfrView* v = model_.CurrentObject();
        if (!v) return;
        int bits = v->Restrictions;
        if (frEditRestrictions(this, bits))
            model_.ChangeSelection([bits](TfrView& o) { o.Restrictions = static_cast<std::uint8_t>(bits); });
    });
    // Object palette.
    auto tool = [this](const char* name, const char* hint, TfrDesignerTool t) {
        QAction* a = AddAction(name, hint, hint, {}, [this, t] {
            model_.SetTool(t, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
        a->setCheckable(true);
    };
    tool("OB1", "选择对象", dtSelect);
    tool("OB2", "插入矩形对象", dtText);
    tool("OB3", "插入 band", dtBand);
    tool("OB4", "插入图片", dtPicture);
    tool("OB5", "插入子报表", dtSubReport);
    tool("OB6", "画线", dtLine);
    // Alignment palette.
    static const char* const kAlign[] = {"左边缘对齐", "水平中心对齐", "窗口水平中心对齐", "水平均匀分布", "右边缘对齐",
                                         "顶端对齐", "垂向中心对齐", "窗口垂向中心对齐", "垂向均匀分布", "底端对齐"};
    for (int i = 0; i < 10; ++i)
        AddAction(("Align" + std::to_string(i + 1)).c_str(), kAlign[i], kAlign[i], {},
                  [&m, i] { m.Align(static_cast<TfrAlign>(i)); });
    // Frame toolbar.
    AddAction("FrB1", "顶", "顶框线", {}, [&m] { m.ToggleFrameLine(frftTop); });
    AddAction("FrB2", "左", "左框线", {}, [&m] { m.ToggleFrameLine(frftLeft); });
    AddAction("FrB3", "底", "底框线", {}, [&m] { m.ToggleFrameLine(frftBottom); });
    AddAction("FrB4", "右", "右框线", {}, [&m] { m.ToggleFrameLine(frftRight); });
    AddAction("FrB5", "全", "有框线", {}, [&m] { m.SetFrameLines(15); });
    AddAction("FrB6", "无", "无框线", {}, [&m] { m.SetFrameLines(0); });
    AddAction("ClB1", "背景", "背景色", {}, [this] {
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
    QAction* fields = AddAction("InsFieldsBtn", "插入数据库字段", "插入数据库字段", QKeySequence(Qt::Key_Insert),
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
    if (pageEdit_) {
        for (const char* name : {"FileBtn1", "N23", "N19", "N39", "N29", "N30", "N31", "N25", "N8", "N28", "OB3", "OB5"}) {
            QAction* a = Action(name);
            a->setEnabled(false);
            a->setToolTip(Q("编辑预览页时不可用"));
            if (TfrDesigner::Instance() && TfrDesigner::Instance()->HideDisabledButtons) a->setVisible(false);
        }
    }
}

void TfrDesignerForm::BuildToolbars()
{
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
    standard->actions().first()->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    Action("N19")->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Action("N20")->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* text = bar("Panel3", "文本", Qt::TopToolBarArea);
    fontName_ = new TfrFontComboBox(store_.get(), text);
    fontName_->setObjectName("FnCB1");
    fontName_->setToolTip(Q("字体名称"));
    fontName_->setMinimumContentsLength(10);
    connect(fontName_, &QComboBox::textActivated, this, [this](const QString& s) {
        if (!updating_) Guard([&] { model_.SetFontName(S(s)); });
    });
    fontSize_ = new QComboBox(text);
    fontSize_->setObjectName("FnCB2");
    fontSize_->setToolTip(Q("字体大小"));
    fontSize_->setEditable(true);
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
    for (int i = 0; i < 6; ++i)
        styles->addAction(Q(kStyles[i]), this, [this, i] { Guard([&] { model_.SetFrameStyle(i); }); });
    styleBtn->setMenu(styles);
    frame->addWidget(styleBtn);

    QToolBar* objects = bar("Panel4", "对象", Qt::LeftToolBarArea);
    add(objects, {"OB1", "OB2", "OB3", "OB4", "OB5", "OB6"});
    QToolBar* alignment = bar("Panel5", "对齐方式", Qt::RightToolBarArea);
    for (int i = 1; i <= 10; ++i) alignment->addAction(Action("Align" + std::to_string(i)));
    QToolBar* tools = bar("Panel6", "工具", Qt::LeftToolBarArea);
    if (!pageEdit_) tools->addAction(Action("InsFieldsBtn"));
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
        QAction* a = toolbars_[name]->toggleViewAction();
        a->setText(Q(text));
        bars->addAction(a);
    }
    bars->addAction(Action("InspBtn"));
    {
        QAction* a = bars->addAction(Q("插入数据字段"));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this](bool on) { ShowInsFields(on); });
        connect(Action("InsFieldsBtn"), &QAction::toggled, a, &QAction::setChecked);
    }
    toolsMenu->addAction(Action("N37"));
    QMenu* help = menuBar()->addMenu(Q("帮助(&H)"));
    for (const char* n : {"N36", "N38", "N40"}) help->addAction(Action(n));
    for (QMenu* m : {file, edit, toolsMenu, help}) m->setToolTipsVisible(true);
}

void TfrDesignerForm::ShowPopup(const QPoint& global)
{
    QMenu menu(this);
    for (const char* n : {"N11", "N12", "N13", "N27", "N5", "N14"}) menu.addAction(Action(n));
    TfrView* v = model_.CurrentObject();
    if (v) {
        for (const TfrMenuItem& item : v->MenuItems()) {
            if (item.Caption == "-") {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(Q(item.Caption));
            a->setEnabled(item.Enabled);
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
    menu.exec(global);
}

void TfrDesignerForm::EditObject(TfrView& v)
{
    if (v.TypeCode == gtBand) {
        auto& band = static_cast<TfrBandView&>(v);
        int kind = band.BandType();
        std::string text = band.FormatString;
        bool ok = false;
        if (kind == btMasterData || kind == btDetailData || kind == btSubDetailData || kind == btCrossData) {
            // The report data sources by their aliases; the band keeps the real name.
            TfrDataDictionary& dict = report_.Dictionary;
            TfrDesignContext context;
            TfrLookupContext* saved = dict.Context;
            if (!saved) dict.Context = &context;
            std::vector<std::string> names = dict.BandSourceNames();
            dict.Context = saved;
            auto shown = [&dict](const std::string& name) {
                const Variant* alias = dict.BandSourceList.Find(name);
                return alias && !alias->ToString().empty() ? alias->ToString() : name;
            };
            auto isCount = [](const std::string& t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; };
            auto offer = [&](const std::string& name) {
                if (name.empty() || isCount(name)) return;
                if (dict.BandSourceList.Count() > 0 && dict.BandSourceList.IndexOf(name) < 0) return;
                if (std::find(names.begin(), names.end(), shown(name)) == names.end()) names.push_back(shown(name));
            };
            if (report_.Dataset) offer(report_.Dataset->Name);
            for (const auto& page : report_.Pages)
                for (const auto& o : page->Objects)
                    if (o->TypeCode == gtBand) offer(o->FormatString);
            if (!isCount(text)) text = shown(text);
            ok = frEditBandDataSource(this, text, names);
            if (ok && !isCount(text)) text = dict.RealBandSourceName(text);
        } else if (kind == btGroupHeader) {
            ok = frEditGroupCondition(this, text);
        }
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
        QString file = QFileDialog::getOpenFileName(this, Q("图片"), QString(), Q("图片 (*.bmp *.jpg *.jpeg *.ico *.wmf *.emf)"));
        if (file.isEmpty()) return;
        auto* picture = static_cast<TfrPictureView*>(&v);
        TfrPicture loaded;
        if (!loaded.LoadFromFile(S(file))) throw Error("不能装入图片: " + S(file));
        model_.SelectOnly(&v);
        model_.ChangeSelection([&](TfrView& o) {
            if (&o == picture) picture->Picture = loaded;
        });
    }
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
    static const std::map<Qt::ToolBarArea, std::string> kDocks = {{Qt::TopToolBarArea, "frDock1"},
                                                                 {Qt::BottomToolBarArea, "frDock2"},
                                                                 {Qt::LeftToolBarArea, "frDock3"},
                                                                 {Qt::RightToolBarArea, "frDock4"}};
    for (const auto& [name, bar] : toolbars_) {
        TfrToolbarPlace p;
        p.IsFloat = bar->isFloating();
        p.IsVisible = !bar->isHidden();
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
    settings_ = s;
    // Band titles take part in hit testing too, so they hold while the window is open.
    frEngine().BandTitles = s.BandTitles;
    model_.GridSize = s.GridSize;
    model_.GridShow = s.GridShow;
    model_.GridAlign = s.GridAlign;
    model_.Units = s.Units;
    model_.EditAfterInsert = s.EditAfterInsert;
    UpdateAll();
}

// ---- showing and closing ----

int TfrDesignerForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    if (settings_.Width && settings_.Height) setGeometry(settings_.X.value_or(0), settings_.Y.value_or(0),
                                                         *settings_.Width, *settings_.Height);
    else resize(1000, 700);
    static const std::map<std::string, Qt::ToolBarArea> kAreas = {{"frDock1", Qt::TopToolBarArea},
                                                                 {"frDock2", Qt::BottomToolBarArea},
                                                                 {"frDock3", Qt::LeftToolBarArea},
                                                                 {"frDock4", Qt::RightToolBarArea}};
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
        QMetaObject::invokeMethod(this, [this, designer] { if (designer->OnShow) designer->OnShow(*this); },
                                  Qt::QueuedConnection);
    }
    while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return modalResult_;
}

void TfrDesignerForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        model_.SetCurPage(0);
        pageView_->setFocus();
        // The tool windows come once the designer itself is on the screen, so they open above it, not
        // under it (the window of this show is mapped after this event).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible()) return;
                if (settings_.InspVisible && !pageEdit_) ShowInspector(true);
                if (settings_.InsFieldsVisible && insFields_) ShowInsFields(true);
            },
            Qt::QueuedConnection);
    }
}

bool TfrDesignerForm::CheckModified()
{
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
    Guard([&] { saved = SaveReport(); });
    return saved;
}

void TfrDesignerForm::closeEvent(QCloseEvent* event)
{
    TfrDesigner* designer = TfrDesigner::Instance();
    modalResult_ = 1;
    if (!designer || designer->CloseQuery) {
        if (model_.Modified) {
            std::string name = std::filesystem::path(report_.FileName).filename().string();
            int answer = frDesignerAsk(this, "保存变动 到 " + name + "?", "确认", abYesNoCancel);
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

// ---- file commands ----

void TfrDesignerForm::NewReport()
{
    if (!CheckModified()) return;
    report_.Clear();
    report_.Pages.Add();
    report_.FileName = "Untitled";
    model_.ResetDocument();
    UpdateAll();
}

void TfrDesignerForm::NewFromTemplate()
{
    if (!CheckModified()) return;
    TfrDesigner* designer = TfrDesigner::Instance();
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
    QDir dir(Q(folder));
    for (const QFileInfo& f : dir.entryInfoList(QStringList{"*.frt"}, QDir::Files, QDir::Name)) {
        auto* item = new QListWidgetItem(f.completeBaseName(), list);
        item->setData(Qt::UserRole, f.absoluteFilePath());
    }
    connect(list, &QListWidget::currentItemChanged, &d, [&](QListWidgetItem* item) {
        memo->clear();
        if (!item) return;
        try {
            TfrReport probe;
            std::vector<std::string> description;
            probe.LoadTemplate(S(item->data(Qt::UserRole).toString()), &description);
            QStringList lines;
            for (const auto& l : description) lines << Q(l);
            memo->setPlainText(lines.join('\n'));
        } catch (const std::exception& e) {
            memo->setPlainText(Q(e.what()));
        }
    });
    connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(list);
    layout->addWidget(memo);
    layout->addWidget(box);
    if (d.exec() != QDialog::Accepted || !list->currentItem()) return;
    report_.LoadTemplate(S(list->currentItem()->data(Qt::UserRole).toString()));
    report_.FileName = "Untitled";
    model_.ResetDocument();
    UpdateAll();
}

void TfrDesignerForm::OpenFile(const std::string& fileName)
{
    if (Extension(fileName) == ".frd") {
        // Only the dictionary changes; name and modified state stay.
        report_.Dictionary.LoadFromFile(fileName);
        UpdateAll();
        return;
    }
    const TfrPage* before = report_.Pages.Count() ? &report_.Pages[0] : nullptr;
    try {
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
}

void TfrDesignerForm::OpenReport()
{
    if (!CheckModified()) return;
    TfrDesigner* designer = TfrDesigner::Instance();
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
    QString file = QFileDialog::getOpenFileName(this, Q("打开(&O)..."), designer ? Q(designer->OpenDir) : QString(), filter);
    if (file.isEmpty()) return;
    OpenFile(S(file));
}

bool TfrDesignerForm::SaveReport()
{
    if (report_.FileName == "Untitled" || report_.FileName.empty()) return SaveReportAs();
    TfrDesigner* designer = TfrDesigner::Instance();
    if (designer && designer->OnSaveReport) {
        std::string name = report_.FileName;
        bool saved = false;
        designer->OnSaveReport(report_, name, false, saved);
        if (!saved) return false;
        ShowWrittenNotice(statusBar(), name);
    } else {
        report_.SaveToFile(report_.FileName);
        ShowWrittenNotice(statusBar(), report_.FileName);
    }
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
    QString start = designer ? Q(designer->SaveDir) : QString();
    std::string current = std::filesystem::path(report_.FileName).filename().string();
    if (!start.isEmpty()) start += "/";
    QString file = QFileDialog::getSaveFileName(this, Q("保存(&a)..."), start + Q(current), frf + ";;" + frt + ";;" + frd,
                                                &selected);
    if (file.isEmpty()) return false;
    std::filesystem::path path(S(file));
    if (selected == frt) {
        path.replace_extension(".frt");
        if (designer && !designer->TemplateDir.empty()) path = std::filesystem::path(designer->TemplateFolder()) / path.filename();
        bool ok = false;
        QString comment = QInputDialog::getMultiLineText(this, Q("新建报表模板"), Q("注释(&C)"), QString(), &ok);
        if (!ok) return false;
        std::vector<std::string> description;
        if (!comment.isEmpty())
            for (const QString& l : comment.split('\n')) description.push_back(S(l));
        report_.SaveTemplate(path.string(), description);
        ShowWrittenNotice(statusBar(), path.string());
        return true;
    }
    if (selected == frd) {
        path.replace_extension(".frd");
        report_.Dictionary.SaveToFile(path.string());
        ShowWrittenNotice(statusBar(), path.string());
        return true;
    }
    path.replace_extension(".frf");
    report_.SaveToFile(path.string());
    report_.FileName = path.string();
    ShowWrittenNotice(statusBar(), path.string());
    model_.Modified = false;
    UpdateAll();
    return true;
}

void TfrDesignerForm::PreviewReport()
{
    if (report_.ReportType == rtMultiple) return;
    model_.ClearSelection();
    // Preparation restores the design from a copy: the objects come back new, in the same order, and
    // get their identifiers back so the undo entries still find them.
    std::vector<std::vector<int>> ids;
    for (const auto& page : report_.Pages) {
        ids.emplace_back();
        for (const auto& o : page->Objects) ids.back().push_back(o->ObjectId);
    }
    const int page = model_.CurPage();
    bool prepared = false;
    try {
        prepared = report_.PrepareReport();
    } catch (...) {
        model_.SetCurPage(std::min(page, static_cast<int>(report_.Pages.Count()) - 1));
        throw;
    }
    for (std::size_t p = 0; p < report_.Pages.Count() && p < ids.size(); ++p) {
        auto& objects = report_.Pages[p].Objects;
        if (objects.size() != ids[p].size()) continue;
        for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->ObjectId = ids[p][i];
    }
    model_.SetCurPage(page);
    if (prepared && report_.EMFPages.Count() > 0) {
        TfrPreviewForm preview(this);
        preview.Connect(&report_);
        preview.setModal(true);
        preview.ShowPreviewWindow();
        if (preview.isVisible()) preview.exec();
        preview.Disconnect();
    }
    UpdateAll();
}

void TfrDesignerForm::ReportOptions()
{
    if (frEditReportOptions(this, report_)) {
        model_.Modified = true;
        UpdateAll();
    }
}

bool TfrDesignerForm::EditDisplayFormat()
{
    std::vector<TfrView*> memos;
    for (TfrView* v : model_.Selection())
        if (v->TypeCode == gtMemo && !(v->Restrictions & frrfDontModify)) memos.push_back(v);
    if (memos.empty()) return false;
    std::int32_t code = memos[0]->Format;
    std::string text = memos[0]->FormatString;
    if (!frEditDisplayFormat(this, code, text)) return false;
    model_.ChangeSelection([&](TfrView& o) {
        if (o.TypeCode != gtMemo || (o.Restrictions & frrfDontModify)) return;
        o.Format = code;
        o.FormatString = text;
    });
    return true;
}

bool TfrDesignerForm::PageOptions(TfrPage& page)
{
    bool unlimited = settings_.UnlimitedHeight;
    if (!frEditPageOptions(this, page, unlimited)) return false;
    settings_.UnlimitedHeight = unlimited;
    pageView_->updateGeometry();
    return true;
}

void TfrDesignerForm::DesignerOptions()
{
    TfrDesignerSettings s = settings_;
    if (!frEditDesignerOptions(this, s)) return;
    ApplySettings(s);
    std::string app = TfrDesigner::Instance() ? TfrDesigner::Instance()->AppTitle : "vantaro";
    settings_.SaveEditorFonts(*store_, app);
}

// ---- inspector and editors ----

void TfrDesignerForm::BuildInspector()
{
    if (!pageEdit_) insFields_ = new TfrInsFieldsForm(report_, this);
    insp_ = new TfrInspForm(model_, this);
    insp_->SetSplitterPos(settings_.InspSplitPos);
    insp_->ShowError = [this](const std::string& text) { frDesignerAsk(this, text, "错误", abOk); };
    auto editCurrent = [this] {
        if (TfrView* v = model_.CurrentObject()) Guard([&] { model_.EditObject(v); });
    };
    insp_->Editors["Font"] = [this] { EditFont(); };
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
    settings_.InsFieldsVisible = shown;
    Action("InsFieldsBtn")->setChecked(shown);
}

void TfrDesignerForm::ShowInspector(bool shown)
{
    if (!insp_) return;
    if (shown) {
        if (!insp_->isVisible() && !insp_->property("placed").toBool()) {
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
    if (chosen.family() != startFamily && chosen.family() != start.family()) n.name = S(chosen.family());
    if (chosen.pointSize() > 0) n.size = chosen.pointSize();
    n.bold = chosen.bold();
    n.italic = chosen.italic();
    n.underline = chosen.underline();
    n.strikeOut = chosen.strikeOut();
    model_.SetProperties({{"Font.Name", n.name}, {"Font.Size", n.size}, {"Font.Style", FontStyleToStored(n)}});
}

bool TfrDesignerForm::EditTextAndScript(TfrView& view)
{
    if (view.Restrictions & frrfDontModify) return false;
    TfrEditorForm editor(model_, view, settings_, this);
    if (settings_.EditorX && settings_.EditorY) editor.move(*settings_.EditorX, *settings_.EditorY);
    if (settings_.EditorWidth && settings_.EditorHeight) editor.resize(*settings_.EditorWidth, *settings_.EditorHeight);
    if (settings_.EditorMaximized) editor.setWindowState(editor.windowState() | Qt::WindowMaximized);
    bool ok = editor.exec() == QDialog::Accepted;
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
            if (mods.Ctrl) {
                TfrView* v = model_.CurrentObject();
                if (v && !(v->Restrictions & frrfDontModify)) EditTextAndScript(*v);
            } else if (model_.SelNum() > 0) {
                model_.EditObject(model_.Selection().front());
            }
            return;
        case Qt::Key_PageUp: scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - 200); return;
        case Qt::Key_PageDown: scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() + 200); return;
        case Qt::Key_Left: model_.ArrowKey(TfrArrow::Left, mods); return;
        case Qt::Key_Right: model_.ArrowKey(TfrArrow::Right, mods); return;
        case Qt::Key_Up: model_.ArrowKey(TfrArrow::Up, mods); return;
        case Qt::Key_Down: model_.ArrowKey(TfrArrow::Down, mods); return;
        default: QMainWindow::keyPressEvent(event);
        }
    });
}

// ---- updating ----

void TfrDesignerForm::UpdateAll()
{
    if (!tabs_) return;
    UpdateTitle();
    UpdateTabs();
    UpdateToolbars();
    UpdateStatus();
    model_.ScrollOffset = Point{scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
    pageView_->updateGeometry();
    pageView_->setMinimumSize(pageView_->sizeHint());
    pageView_->update();
    if (insp_) insp_->Refill();
}

void TfrDesignerForm::UpdateTitle()
{
    setWindowTitle(Q("报表设计器 - " + std::filesystem::path(report_.FileName).filename().string()));
}

void TfrDesignerForm::UpdateTabs()
{
    updating_ = true;
    while (tabs_->count() > static_cast<int>(report_.Pages.Count())) tabs_->removeTab(tabs_->count() - 1);
    while (tabs_->count() < static_cast<int>(report_.Pages.Count())) tabs_->addTab(QString());
    for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabText(i, QString("Page%1").arg(i + 1));
    tabs_->setCurrentIndex(model_.CurPage());
    updating_ = false;
}

void TfrDesignerForm::UpdateToolbars()
{
    updating_ = true;
    Action("N46")->setEnabled(model_.CanUndo());
    Action("N48")->setEnabled(model_.CanRedo());
    Action("GridBtn")->setChecked(settings_.GridShow);
    Action("GridAlignBtn")->setChecked(settings_.GridAlign);
    static const char* const kTools[] = {"OB1", "OB2", "OB3", "OB4", "OB5", "OB6"};
    for (int i = 0; i < 6; ++i) Action(kTools[i])->setChecked(model_.Tool() == i);
    bool any = model_.SelNum() > 0;
    for (const char* n : {"N11", "N12", "N27", "N33", "N34", "FitBtn"}) Action(n)->setEnabled(any);
    Action("N13")->setEnabled(!frClipboard().empty());
    Action("N14")->setEnabled(model_.SelNum() == 1);
    Action("N41")->setEnabled(model_.SelNum() == 1);
    // One selected object shows its state; several show neutral values.
    TfrView* v = model_.CurrentObject();
    if (v && v->TypeCode == gtMemo) {
        auto* m = static_cast<TfrMemoView*>(v);
        fontName_->setCurrentText(Q(m->MemoFont.name));
        fontSize_->setCurrentText(QString::number(m->MemoFont.size));
    } else if (model_.SelNum() != 1) {
        fontName_->setCurrentText(QString());
        fontSize_->setCurrentText(QString());
    }
    if (v) frameWidth_->setCurrentText(QString::number(static_cast<double>(v->FrameWidth)).replace('.', ','));
    else frameWidth_->setCurrentText(QString());
    updating_ = false;
}

void TfrDesignerForm::UpdateStatus()
{
    status_[0]->setText(Q(model_.UnitName()));
    std::string pos = model_.StatusPosition(), size = model_.StatusSize();
    status_[1]->setText(pos.empty() ? QString() : Q(pos + "   " + size));
    status_[2]->setText(Q(model_.StatusObject()));
}

} // namespace vantaro
