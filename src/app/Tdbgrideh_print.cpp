/*
 * Sets up printing for a grid: four tabs hold eight caption labels with their fonts, four margins
 * in centimetres, three option boxes and a list of named print projects kept under the program
 * folder. Settings and SetSettings convert between these widgets and a TPrintProject, which is
 * what projects save and load. Prepare or Open attaches the grid and title; preview then moves the
 * checked settings into print_ and runs RunPreview. AskText, Confirm, Inform and RunPreview are
 * replaceable functions that the buttons call for every question and message. Closing by any path
 * puts the grid fonts back to size 9 after a typical-size preview set them to 12.
 */
#include "app/Tdbgrideh_print.h"

#include "base/Error.h"
#include "grid/DBGridEh.h"
#include "platform/qt/QtCanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace vantaro {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
} // namespace

Tdbgrideh_print::Tdbgrideh_print(const std::string& programFolder, QWidget* parent)
    : QDialog(parent), folder_(programFolder) {
    setObjectName(QStringLiteral("dbgrideh_print"));
    setWindowTitle(QStringLiteral("打印设置"));
    resize(461, 317);
    print_.PrintFontName = "宋体";
    // The columns as the printed texts need them, not as wide as the window happened to make them.
    print_.Options.Include(pghReadableColWidths);
    print_.PageHeader.Font.name = "MS Sans Serif";
    print_.PageHeader.Font.height = -21;

    // Cancelling gives no value; OK on an empty field gives an empty string, which callers treat
    // separately.
    AskText = [this](const std::string& title, const std::string& prompt, const std::string& text) {
        bool ok = false;
        const QString r = QInputDialog::getText(this, Q(title), Q(prompt), QLineEdit::Normal, Q(text), &ok);
        return ok ? std::optional<std::string>(S(r)) : std::nullopt;
    };
    Confirm = [this](const std::string& text) {
        // Only the Ok button confirms; Cancel or closing the box counts as no.
        return QMessageBox::warning(this, windowTitle(), Q(text), QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    Inform = [this](const std::string& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), Q(text), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("Inform"));
        // Wide enough for the title bar to show the whole title over a short text.
        box.setStyleSheet(QStringLiteral("QLabel { min-width: 220px; }"));
        box.exec();
    };
    RunPreview = [](TPrintDBGridEh& p) { p.Preview(); };

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    // The label index picks the object name, the slot in labels_ and the button name together;
    // capturing it by value makes each button edit its own label.
    auto labelRow = [&](QGridLayout* g, int row, int label, const char* caption) {
        g->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
        auto* l = new QLabel;
        l->setObjectName(QString::fromLatin1(kPrintLabelNames[static_cast<std::size_t>(label)]));
        l->setMinimumWidth(240);
        l->setFrameShape(QFrame::StyledPanel);
        labels_[static_cast<std::size_t>(label)] = l;
        g->addWidget(l, row, 1);
        auto* b = new QPushButton(QStringLiteral("编辑文字"));
        b->setObjectName(QStringLiteral("B_EDIT_") + QString::fromLatin1(kPrintLabelNames[static_cast<std::size_t>(label)]));
        connect(b, &QPushButton::clicked, this, [this, label] { EditText(label); });
        g->addWidget(b, row, 2);
    };
    auto tab = [&](const char* caption) {
        auto* w = new QWidget;
        auto* g = new QGridLayout(w);
        tabs_->addTab(w, QString::fromUtf8(caption));
        return g;
    };
    // The chosen font goes to every listed label; `from` gives the dialog's starting font.
    auto fontButton = [&](QGridLayout* g, int row, const char* caption, std::initializer_list<int> labels, int from) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        std::vector<int> ls(labels);
        connect(b, &QPushButton::clicked, this, [this, ls, from] { ChooseFont(ls, from); });
        g->addWidget(b, row, 0, 1, 3);
    };
    QGridLayout* g = tab("标题");
    labelRow(g, 0, plTitleLeft, "左");
    labelRow(g, 1, plTitleCenter, "中");
    labelRow(g, 2, plTitleRight, "右");
    fontButton(g, 3, "设置标题字体格式", {plTitleCenter, plTitleLeft, plTitleRight}, plTitleLeft);
    g = tab("脚注");
    labelRow(g, 0, plFootsLeft, "左");
    labelRow(g, 1, plFootsCenter, "中");
    labelRow(g, 2, plFootsRight, "右");
    fontButton(g, 3, "设置脚注字体格式", {plFootsCenter, plFootsLeft, plFootsRight}, plFootsLeft);
    g = tab("前后文字");
    labelRow(g, 0, plGridBefore, "网格前文字");
    labelRow(g, 1, plGridAfter, "网格后文字");
    fontButton(g, 2, "设置网格前后字体格式", {plGridBefore, plGridAfter}, plGridBefore);
    g = tab("其它");
    g->addWidget(new QLabel(QStringLiteral("边界")), 0, 0);
    const char* marginCaptions[] = {"左", "右", "上", "下"};
    // Index i of margins_ is index i of the project's Margins, in the caption order left, right,
    // top, bottom.
    for (int i = 0; i < 4; ++i) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(kPrintMarginNames[static_cast<std::size_t>(i)]));
        margins_[static_cast<std::size_t>(i)] = e;
        g->addWidget(new QLabel(QString::fromUtf8(marginCaptions[i])), 1 + i, 0);
        g->addWidget(e, 1 + i, 1);
        g->addWidget(new QLabel(QStringLiteral("厘米")), 1 + i, 2);
    }
    cUseColor_ = new QCheckBox(QStringLiteral("使用颜色"));
    cUseColor_->setObjectName(QStringLiteral("c_usecolor"));
    cFont_ = new QCheckBox(QStringLiteral("典型"));
    cFont_->setObjectName(QStringLiteral("c_font"));
    // Checked by default, so a preview enlarges the grid fonts unless the user clears it.
    cFont_->setChecked(true);
    cLandscape_ = new QCheckBox(QStringLiteral("横向"));
    cLandscape_->setObjectName(QStringLiteral("c_landscape"));
    cLandscape_->setToolTip(QStringLiteral("纸张横放：宽的网格少分几页"));
    g->addWidget(cUseColor_, 1, 3);
    g->addWidget(cFont_, 2, 3);
    g->addWidget(cLandscape_, 3, 3);
    g->addWidget(new QLabel(QStringLiteral("方案：")), 5, 0);
    cProject_ = new QComboBox;
    cProject_->setObjectName(QStringLiteral("C_PROJECT"));
    g->addWidget(cProject_, 5, 1, 1, 2);
    auto* bSave = new QPushButton(QStringLiteral("保存"));
    bSave->setObjectName(QStringLiteral("B_SAVE"));
    bDelete_ = new QPushButton(QStringLiteral("删除"));
    bDelete_->setObjectName(QStringLiteral("B_DELETE"));
    // Delete stays disabled until a non-empty project name is current.
    bDelete_->setEnabled(false);
    g->addWidget(bSave, 6, 1);
    g->addWidget(bDelete_, 6, 2);
    connect(bSave, &QPushButton::clicked, this, [this] { Guard([this] { SaveProject(); }); });
    connect(bDelete_, &QPushButton::clicked, this, [this] { Guard([this] { DeleteProject(); }); });
    connect(cProject_, &QComboBox::currentTextChanged, this, [this](const QString& t) { bDelete_->setEnabled(!t.isEmpty()); });
    // Only a user's choice loads a project; the empty first entry loads nothing.
    connect(cProject_, &QComboBox::activated, this, [this](int index) {
        const QString name = cProject_->itemText(index);
        if (!name.isEmpty()) Guard([this, name] { LoadProject(S(name)); });
    });
    // The dialog opens on "其它", the tab with margins and projects.
    tabs_->setCurrentIndex(3);

    bPreview_ = new QPushButton(QStringLiteral("打印预览"));
    bPreview_->setObjectName(QStringLiteral("B_PREVIEW"));
    auto* bClose = new QPushButton(QStringLiteral("关闭"));
    bClose->setObjectName(QStringLiteral("B_CLOSE"));
    connect(bPreview_, &QPushButton::clicked, this, [this] { Guard([this] { PrintPreview(); }); });
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bPreview_);
    buttons->addWidget(bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    // The defaults fill the widgets before the project list exists, and the list then starts on
    // its empty entry.
    SetSettings(DefaultPrintProject());
    FillProjectList();
}

void Tdbgrideh_print::Guard(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // A failing button action is shown as an error and the dialog stays open; only
        // std::exception types are caught.
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void Tdbgrideh_print::ShowLabel(int i) {
    QLabel* l = labels_[static_cast<std::size_t>(i)];
    QFont f = QtCanvas::ToQFont(fonts_[static_cast<std::size_t>(i)]);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(ResolveColor(fonts_[static_cast<std::size_t>(i)].color)));
    l->setPalette(pal);
}

TPrintProject Tdbgrideh_print::Settings() const {
    TPrintProject p;
    for (std::size_t i = 0; i < 8; ++i) {
        p.Labels[i].Caption = S(labels_[i]->text());
        p.Labels[i].LabelFont = fonts_[i];
    }
    for (std::size_t i = 0; i < 4; ++i) p.Margins[i] = S(margins_[i]->text());
    p.UseColor = cUseColor_->isChecked();
    p.Landscape = cLandscape_->isChecked();
    return p;
}

void Tdbgrideh_print::SetSettings(const TPrintProject& p) {
    for (std::size_t i = 0; i < 8; ++i) {
        // Plain text format keeps a caption that looks like markup from being rendered as rich
        // text.
        labels_[i]->setTextFormat(Qt::PlainText);
        labels_[i]->setText(Q(p.Labels[i].Caption));
        fonts_[i] = p.Labels[i].LabelFont;
        ShowLabel(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < 4; ++i) margins_[i]->setText(Q(p.Margins[i]));
    cUseColor_->setChecked(p.UseColor);
    cLandscape_->setChecked(p.Landscape);
}

bool Tdbgrideh_print::TypicalSize() const { return cFont_->isChecked(); }

void Tdbgrideh_print::Prepare(TDBGridEh* grid, const std::string& queryTitle) {
    grid_ = grid;
    print_.SetDBGridEh(grid);
    // The query title replaces whatever centre title the defaults or a loaded project gave.
    labels_[plTitleCenter]->setText(Q(queryTitle));
    // The table title over the column titles of every page.
    print_.Title = queryTitle;
}

void Tdbgrideh_print::Open(TDBGridEh* grid, const std::string& queryTitle) {
    Prepare(grid, queryTitle);
    exec();
}

void Tdbgrideh_print::showEvent(QShowEvent* e) {
    if (grid_) grid_->OnGetCellParams = nullptr;
    // Preview is offered only once a grid is attached.
    bPreview_->setEnabled(grid_ != nullptr);
    QDialog::showEvent(e);
}

void Tdbgrideh_print::done(int r) {
    if (grid_) {
        // Runs for close, reject and accept alike, undoing the size-12 fonts a typical-size
        // preview set.
        SetGridFontSizes(*grid_, 9);
        if (OnGridFontsChanged) OnGridFontsChanged();
    }
    QDialog::done(r);
}

void Tdbgrideh_print::EditText(int label) {
    QLabel* l = labels_[static_cast<std::size_t>(label)];
    // Cancelling the input leaves the caption unchanged.
    if (auto text = AskText("文字", "输入文字：", S(l->text()))) l->setText(Q(*text));
}

void Tdbgrideh_print::ChooseFont(const std::vector<int>& labels, int from) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, labels_[static_cast<std::size_t>(from)]->font(), this);
    if (!ok) return;
    // Starting from the `from` label's font keeps fields the font dialog does not set, such as its
    // colour.
    Font font = fonts_[static_cast<std::size_t>(from)];
    font.name = S(f.family());
    // A non-positive point size falls back to the rounded fractional size.
    font.size = f.pointSize() > 0 ? f.pointSize() : static_cast<int>(std::lround(f.pointSizeF()));
    font.height = 0;
    font.bold = f.bold();
    font.italic = f.italic();
    font.underline = f.underline();
    font.strikeOut = f.strikeOut();
    for (int l : labels) {
        fonts_[static_cast<std::size_t>(l)] = font;
        ShowLabel(l);
    }
}

void Tdbgrideh_print::FillProjectList() {
    // Signals are blocked while refilling, so the delete button is disabled explicitly afterwards.
    cProject_->blockSignals(true);
    cProject_->clear();
    // The empty first entry stands for no project chosen.
    cProject_->addItem(QString());
    for (const std::string& name : ListPrintProjects(folder_)) cProject_->addItem(Q(name));
    cProject_->setCurrentIndex(0);
    cProject_->blockSignals(false);
    bDelete_->setEnabled(false);
}

void Tdbgrideh_print::SaveProject() {
    const auto name = AskText("保存打印方案", "请输入要保存的方案名称：", "");
    // Cancel or an empty name saves nothing.
    if (!name || name->empty()) return;
    SavePrintProject(PrintProjectPath(folder_, *name), Settings());
    Inform("保存完成!");
    FillProjectList();
}

void Tdbgrideh_print::LoadProject(const std::string& name) {
    if (name.empty()) return;
    const std::string path = PrintProjectPath(folder_, name);
    TPrintProject project = LoadPrintProject(path, Settings());
    // A text longer than any sheet shows would be laid out again on every page: it is cut, and said.
    // Margins that could not print are refused here, naming the file.
    const std::vector<std::string> notices = CheckPrintProject(project, path);
    SetSettings(project);
    const int index = cProject_->findText(Q(name));
    if (index >= 0) cProject_->setCurrentIndex(index);
    std::string said;
    // All notices are joined line by line into one message, for example two notices give two lines
    // in a single box.
    for (const std::string& notice : notices) said += (said.empty() ? "" : "\n") + notice;
    if (!said.empty()) Inform(said);
}

void Tdbgrideh_print::DeleteProject() {
    const std::string name = S(cProject_->currentText());
    if (name.empty()) return;
    if (!Confirm("你真的准备删除该方案吗？")) return;
    const std::string path = PrintProjectPath(folder_, name);
    std::error_code ec;
    // A file already gone returns false without an error code and is not reported; only a real
    // failure throws, which Guard shows.
    if (!std::filesystem::remove(path, ec) && ec) throw Error("不能删除方案文件 " + path + "：" + ec.message());
    FillProjectList();
}

void Tdbgrideh_print::TransferSettings() {
    const TPrintProject settings = Settings();
    // Margins are checked before transfer, so a refused margin stops the preview before anything
    // reaches print_.
    CheckPrintMargins(settings, "打印设置");
    TransferPrintSettings(settings, print_);
    if (grid_ && cFont_->isChecked()) {
        // Typical size enlarges the grid fonts to 12 for the preview; done sets them back to 9.
        SetGridFontSizes(*grid_, 12);
        if (OnGridFontsChanged) OnGridFontsChanged();
    }
}

void Tdbgrideh_print::PrintPreview() {
    // Without an attached grid there is nothing to preview.
    if (!grid_) return;
    TransferSettings();
    RunPreview(print_);
}

} // namespace vantaro
