// The text and script editor of an object: its text lines above, its script below in the code
// field with syntax colouring and an error bar; OK compiles the script and stores both through the
// editing model (one undo entry).
#pragma once

#include "report/designer/DesignerModel.h"
#include "report/designer/DesignerSettings.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include <functional>
#include <string>
#include <vector>

class QSplitter;
class QPushButton;

namespace vantaro {

// Whether the lower-case word is a keyword of the script language.
bool frIsScriptKeyword(const std::string& word);
// Colours keywords bold and comments navy italic; a comment opened with "{" or "(*" may run on over
// following lines.
class TfrScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TfrScriptHighlighter(QTextDocument* doc);

protected:
    void highlightBlock(const QString& text) override;
};

// The script field: a code field with a red error bar along its bottom edge while an error is shown;
// moving the cursor or editing clears the bar.
class TSyntaxMemo : public QPlainTextEdit {
public:
    explicit TSyntaxMemo(QWidget* parent);
    void SetError(const std::string& text);
    const std::string& ErrorText() const { return error_; }
    // Places the cursor at a 1-based line and column.
    void SetCursorPos(int line, int column);
    int CursorLine() const;    // 1-based
    int CursorColumn() const;  // 1-based

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string error_;
    bool placing_ = false;
};

// Whether a script counts as empty: nothing but "begin" and "end" once every character of code 32 or
// less is removed (or nothing at all).
bool frScriptIsEmpty(const std::vector<std::string>& lines);
// Reads "Line l/c: message"; false when the text has another form.
bool frParseScriptError(const std::string& error, int& line, int& column);
// An expression as inserted into a text: kept when it is one bracketed expression, else bracketed.
std::string frBracketExpression(const std::string& expression);

class TfrEditorForm : public QDialog {
public:
    TfrEditorForm(TfrDesignerModel& model, TfrView& view, TfrDesignerSettings& settings, QWidget* parent);

    // Compiles the script; with no errors stores text and script (one undo entry) and returns true,
    // otherwise places the cursor at the error, shows it in the bar and returns false.
    bool Apply();
    void accept() override;

    QPlainTextEdit* TextField() const { return text_; }
    TSyntaxMemo* ScriptField() const { return script_; }
    bool ScriptShown() const;
    void SetScriptShown(bool shown);
    // Inserts at the cursor of the field that last had the focus.
    void InsertText(const std::string& text);
    // The insertion buttons' choices; unset they run the expression builder and the field dialog.
    std::function<bool(std::string&)> ChooseExpression;
    std::function<bool(std::string&)> ChooseField;
    void InsertExpression();
    void InsertField();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    TfrDesignerModel& model_;
    TfrView& view_;
    TfrDesignerSettings& settings_;
    QPlainTextEdit* text_ = nullptr;
    TSyntaxMemo* script_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QWidget* lastFocus_ = nullptr;
    bool textPart_ = true;
};

// Lines of a plain-text field and back.
std::vector<std::string> frLinesOf(const QString& text);
QString frJoinLines(const std::vector<std::string>& lines);

} // namespace vantaro
