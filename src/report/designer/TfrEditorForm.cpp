/*
 * Edits one report view's text and script in a dialog: a plain text part above a script part with
 * Pascal-style highlighting and an error band. The two insert buttons type into whichever part
 * last had focus, which eventFilter records. A band, or a view on a dialog page, shows only the
 * script part, and a band keeps its script in Memo. Apply first checks the script with
 * ReportInterpreter::PrepareScript and then warns about text after the first statement. Only then
 * does it select just this view and write memo and script through the model.
 */
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrDesigner.h"
#include "report/script/ScriptTail.h"

#include "base/TextOps.h"
#include "report/designer/TfrExprForm.h"
#include "report/engine/Page.h"
#include "report/script/ReportInterpreter.h"
#include "platform/qt/QtDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <set>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The script part's toggle is remembered while the program runs.
bool& ScriptToggle()
{
    // Starts shown and lasts for the whole run, so every editor opened later keeps the last choice
    // of the toggle button.
    static bool shown = true;
    return shown;
}

} // namespace

// Empty text gives no lines rather than one empty line; "a\n" gives two lines, "a" and "".
std::vector<std::string> frLinesOf(const QString& text)
{
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split('\n')) lines.push_back(S(line));
    return lines;
}

QString frJoinLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& l : lines) out << Q(l);
    return out.join('\n');
}

bool frIsScriptKeyword(const std::string& word)
{
    // Built once, on first use, from the comma list; the lookup is case-sensitive, so callers pass
    // lowercased words.
    static const std::set<std::string> words = [] {
        std::set<std::string> w;
        std::string list =
            "and,array,as,begin,case,class,const,constructor,destructor,div,do,downto,else,end,except,finally,"
            "for,forward,function,goto,if,is,in,inherited,label,mod,nil,not,object,of,on,or,override,private,"
            "procedure,program,property,protected,public,raise,record,repeat,set,shl,shr,string,then,to,try,"
            "type,until,uses,var,virtual,while,with,xor";
        std::size_t start = 0;
        // The "<=" lets the last word in, which has no comma after it: for "xor" find returns
        // npos, comma becomes list.size(), and start then passes the end.
        while (start <= list.size()) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            w.insert(list.substr(start, comma - start));
            start = comma + 1;
        }
        return w;
    }();
    return words.count(word) > 0;
}

TfrScriptHighlighter::TfrScriptHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}

void TfrScriptHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat keyword;
    keyword.setFontWeight(QFont::Bold);
    QTextCharFormat comment;
    comment.setForeground(QColor(0, 0, 0x80));
    comment.setFontItalic(true);
    // Block state: 0 plain, 1 inside "{ }", 2 inside "(* *)".
    int state = std::max(0, previousBlockState());
    int i = 0;
    const int n = static_cast<int>(text.size());
    // Colours from `from` through the closing mark of the current kind and resets the state; with
    // no closing mark it colours to the end and keeps the state, so the next block continues the
    // comment.
    auto closeComment = [&](int from) {
        int end = state == 1 ? text.indexOf('}', from) : text.indexOf("*)", from);
        if (end < 0) {
            setFormat(from, n - from, comment);
            return n;
        }
        int stop = end + (state == 1 ? 1 : 2);
        setFormat(from, stop - from, comment);
        state = 0;
        return stop;
    };
    // A comment left open by the line above is finished before anything else on this line.
    if (state != 0) i = closeComment(0);
    while (i < n) {
        QChar c = text[i];
        if (c == '{') {
            state = 1;
            i = closeComment(i);
        } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {
            state = 2;
            int start = i;
            // The search starts after "(*", so that "(*)" does not count as opened and closed at
            // once.
            int end = text.indexOf("*)", i + 2);
            if (end < 0) {
                setFormat(start, n - start, comment);
                i = n;
            } else {
                setFormat(start, end + 2 - start, comment);
                state = 0;
                i = end + 2;
            }
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            setFormat(i, n - i, comment);
            i = n;
        } else if (c == '\'') {
            int end = text.indexOf('\'', i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c.isLetter() || c == '_') {
            int start = i;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == '_')) ++i;
            // Words are lowercased first, so "BEGIN" and "Begin" are also bold.
            if (frIsScriptKeyword(S(text.mid(start, i - start).toLower()))) setFormat(start, i - start, keyword);
        } else {
            ++i;
        }
    }
    // Stored so that highlightBlock on the next line starts inside the same comment.
    setCurrentBlockState(state);
}

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName("ScriptField");
    setLineWrapMode(QPlainTextEdit::NoWrap);
    new TfrScriptHighlighter(document());
    // Any edit or cursor move clears a shown error, except moves made by SetCursorPos, which sets
    // placing_ around its own move.
    auto clear = [this] {
        if (!placing_ && !error_.empty()) SetError({});
    };
    connect(this, &QPlainTextEdit::textChanged, this, clear);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, clear);
}

void TSyntaxMemo::SetError(const std::string& text)
{
    error_ = text;
    viewport()->update();
}

void TSyntaxMemo::SetCursorPos(int line, int column)
{
    placing_ = true;
    // Line and column are 1-based; a line past the end lands on the last line.
    QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) block = document()->lastBlock();
    QTextCursor c(block);
    // A block's length counts its line end, so the move stops at the line's end: column 50 on
    // "abc" moves 3 places.
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column - 1, 0, block.length() - 1));
    setTextCursor(c);
    placing_ = false;
}

int TSyntaxMemo::CursorLine() const { return textCursor().blockNumber() + 1; }

int TSyntaxMemo::CursorColumn() const { return textCursor().positionInBlock() + 1; }

void TSyntaxMemo::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (error_.empty()) return;
    // The error is drawn as a red band along the viewport's bottom, over the text, after the
    // normal painting.
    QPainter p(viewport());
    QFont f("Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    p.setFont(f);
    int h = p.fontMetrics().height() + 6;
    QRect band(0, viewport()->height() - h, viewport()->width(), h);
    p.fillRect(band, Qt::red);
    p.setPen(Qt::white);
    p.drawText(band.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Q(error_));
}

bool frScriptIsEmpty(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        for (char c : l)
            if (static_cast<unsigned char>(c) > 32) all += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return all.empty() || all == "beginend";
}

bool frParseScriptError(const std::string& error, int& line, int& column)
{
    if (error.size() < 6 || error.compare(0, 5, "Line ") != 0) return false;
    std::size_t slash = error.find('/', 5);
    if (slash == std::string::npos) return false;
    std::size_t colon = error.find(':', slash + 1);
    if (colon == std::string::npos) return false;
    try {
        line = std::stoi(error.substr(5, slash - 5));
        column = std::stoi(error.substr(slash + 1, colon - slash - 1));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string frBracketExpression(const std::string& e)
{
    // A single bracketed expression stays as it is ("[a]"), while "x" becomes "[x]" and "[a]+[b]"
    // becomes "[[a]+[b]]" because a second '[' follows.
    if (e.size() >= 2 && e.front() == '[' && e.back() == ']' && e.find('[', 1) == std::string::npos) return e;
    return "[" + e + "]";
}

TfrEditorForm::TfrEditorForm(TfrDesignerModel& model, TfrView& view, TfrDesignerSettings& settings, QWidget* parent)
    : QDialog(parent), model_(model), view_(view), settings_(settings)
{
    setObjectName("TfrEditorForm");
    setWindowTitle(Q("编辑器") + " - " + Q(view.Name));
    // Without a text part only the script is shown, and the word-wrap and script toggle buttons
    // are hidden.
    textPart_ = view.TypeCode != gtBand && !(view.ParentPage && view.ParentPage->PageType == ptDialog);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* exprBtn = new QPushButton(Q("插入表达式"), this);
    exprBtn->setObjectName("ExprBtn");
    auto* fieldBtn = new QPushButton(Q("插入数据字段"), this);
    fieldBtn->setObjectName("DBFieldBtn");
    auto* wrap = new QCheckBox(Q("自动折行"), this);
    wrap->setObjectName("WordWrapBtn");
    toggle_ = new QPushButton(Q("显示/隐藏脚本"), this);
    toggle_->setObjectName("ScriptBtn");
    for (QWidget* w : {static_cast<QWidget*>(exprBtn), static_cast<QWidget*>(fieldBtn)}) buttons->addWidget(w);
    if (textPart_) {
        buttons->addWidget(wrap);
        buttons->addWidget(toggle_);
    } else {
        wrap->hide();
        toggle_->hide();
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("Splitter");
    text_ = new QPlainTextEdit(splitter_);
    text_->setObjectName("TextField");
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont textFont = settings.UseDefaultFont && view.TypeCode == gtMemo
                         ? QFont(Q(static_cast<TfrMemoView&>(view).MemoFont.name), 10)
                         : QFont(Q(settings.TextFontName), settings.TextFontSize);
    text_->setFont(textFont);
    text_->setPlainText(frJoinLines(view.Memo));
    text_->setReadOnly(view.Restrictions & frrfDontEditMemo);
    script_ = new TSyntaxMemo(splitter_);
    QFont scriptFont(Q(settings.ScriptFontName), settings.ScriptFontSize);
    scriptFont.setStyleHint(QFont::Monospace);
    script_->setFont(scriptFont);
    // A band's script is its text (run when the band prints).
    const std::vector<std::string>& script = view.TypeCode == gtBand ? view.Memo : view.Script;
    // An empty script opens as a begin/end template, which Apply turns back into no lines when it
    // is left unchanged.
    script_->setPlainText(script.empty() ? QString("begin\n  \nend") : frJoinLines(script));
    script_->setReadOnly(view.Restrictions & frrfDontEditScript);
    splitter_->addWidget(text_);
    splitter_->addWidget(script_);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);
    if (!textPart_) text_->hide();
    else splitter_->setSizes({std::max(20, settings.SplitterPos), 200});
    // Without a text part the script is always visible, whatever the remembered toggle says.
    SetScriptShown(!textPart_ || ScriptToggle());
    lastFocus_ = textPart_ ? static_cast<QWidget*>(text_) : script_;
    text_->installEventFilter(this);
    script_->installEventFilter(this);

    layout->addWidget(OkCancelButtons(this));

    connect(exprBtn, &QPushButton::clicked, this, [this] { InsertExpression(); });
    connect(fieldBtn, &QPushButton::clicked, this, [this] { InsertField(); });
    connect(wrap, &QCheckBox::toggled, this, [this](bool on) {
        text_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(toggle_, &QPushButton::clicked, this, [this] {
        ScriptToggle() = !ScriptShown();
        SetScriptShown(ScriptToggle());
    });
    resize(560, 420);
}

bool TfrEditorForm::ScriptShown() const { return !script_->isHidden(); }

void TfrEditorForm::SetScriptShown(bool shown)
{
    script_->setVisible(shown);
    // Insertions then go to the text part, since the hidden script cannot take them.
    if (!shown && lastFocus_ == script_) lastFocus_ = text_;
}

bool TfrEditorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && (watched == text_ || watched == script_))
        lastFocus_ = static_cast<QWidget*>(watched);
    return QDialog::eventFilter(watched, event);
}

void TfrEditorForm::InsertText(const std::string& text)
{
    // lastFocus_ only ever holds text_ or script_, and both are QPlainTextEdit, so the cast holds.
    auto* field = static_cast<QPlainTextEdit*>(lastFocus_);
    if (field->isReadOnly()) return;
    field->insertPlainText(Q(text));
    field->setFocus();
}

void TfrEditorForm::InsertExpression()
{
    std::string e;
    // A set ChooseExpression hook takes the place of the expression dialog; the script gets the
    // expression bare, the text gets it in brackets.
    bool ok = ChooseExpression ? ChooseExpression(e) : frRunExprForm(this, model_.Report(), e);
    if (ok && !e.empty()) InsertText(lastFocus_ == script_ ? e : frBracketExpression(e));
}

void TfrEditorForm::InsertField()
{
    std::string f;
    bool ok = ChooseField ? ChooseField(f) : frRunFieldsForm(this, model_.Report(), f);
    // A data field is bracketed into either part.
    if (ok && !f.empty()) InsertText("[" + f + "]");
}

bool TfrEditorForm::Apply()
{
    std::vector<std::string> script = frLinesOf(script_->toPlainText());
    std::vector<std::string> compiled, errors;
    ReportInterpreter().PrepareScript(script, compiled, errors);
    if (!errors.empty()) {
        int line = 1, column = 1;
        frParseScriptError(errors.front(), line, column);
        script_->setVisible(true);
        script_->SetCursorPos(line, column);
        script_->setFocus();
        // Set last, after the cursor move, so that the move cannot clear it.
        script_->SetError(errors.front());
        return false;
    }
    int tailLine = 0, tailColumn = 0;
    // Answering Yes saves anyway; any other answer marks the tail's position as an error and keeps
    // the dialog open.
    if (!frScriptIsEmpty(script) && frTextAfterFirstStatement(script, tailLine, tailColumn)) {
        // Only the first statement runs; the rest would be dropped in silence when the report prints.
        const std::string where = "Line " + std::to_string(tailLine) + "/" + std::to_string(tailColumn) + ": ";
        const std::string warning = "第一条语句之后的文字不会执行";
        if (frDesignerAsk(this, where + warning + "\n(把语句放进 begin … end 之间才会都执行)\n仍然保存吗?", "警告",
                          abYesNo) != anYes) {
            script_->setVisible(true);
            script_->SetCursorPos(tailLine, tailColumn);
            script_->setFocus();
            script_->SetError(where + warning);
            return false;
        }
    }
    // An empty or bare begin/end script is stored as no lines at all.
    if (frScriptIsEmpty(script)) script.clear();
    // Without a text part the memo is written back as it was.
    std::vector<std::string> memo = textPart_ ? frLinesOf(text_->toPlainText()) : view_.Memo;
    model_.SelectOnly(&view_);
    bool band = view_.TypeCode == gtBand;
    // Each view's restrictions are checked here; for a band the script goes into Memo and Script
    // is left as it is.
    model_.ChangeSelection([&](TfrView& o) {
        if (band) {
            if (!(o.Restrictions & frrfDontEditScript)) o.Memo = script;
            return;
        }
        if (!(o.Restrictions & frrfDontEditMemo)) o.Memo = memo;
        if (!(o.Restrictions & frrfDontEditScript)) o.Script = script;
    });
    return true;
}

void TfrEditorForm::accept()
{
    if (Apply()) QDialog::accept();
}

void TfrEditorForm::done(int result)
{
    // Saved on OK and on Cancel, but only while both parts are visible, so a hidden part's size of
    // zero is never saved.
    if (textPart_ && text_->isVisible() && script_->isVisible()) settings_.SplitterPos = splitter_->sizes().value(0);
    QDialog::done(result);
}

} // namespace vantaro
