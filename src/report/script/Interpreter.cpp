/*
 * Compiles a Pascal-like report script into a flat list of lines and runs such a list. Compiler
 * makes one recursive-descent pass and emits one line per action: a condition (code 1, two-byte
 * target, expression), a jump (code 2, target), a call (code 3, expression) or an assignment
 * ("name expression"). Forward targets are placeholders patched later. Goto labels are resolved
 * after the pass, and then TfrParser turns every expression into postfix. DoScript walks the list
 * with the interpreter's parser, whose name and function callbacks lead to GetValue and
 * DoFunction.
 */
#include "report/script/Interpreter.h"
#include "report/script/ScriptTail.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/script/FunctionLibrary.h"

#include <cstdint>

namespace vantaro {

namespace {

constexpr char kCond = 1;
constexpr char kJump = 2;
constexpr char kCall = 3;
// Placeholder of an unpatched target: past the end of any list, so a stray jump ends the script.
constexpr char kUnsetLo = '\xFF';
// Together with kUnsetLo this gives the target 0xFFFF when read by TargetOf.
constexpr char kUnsetHi = '\xFF';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as letters, so names written in UTF-8 are read as names.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}
// The dot makes a reference such as Query1.Field one name.
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; }

std::size_t TargetOf(const std::string& line)
{
    // A line too short to carry a target yields the largest size_t, which stops DoScript's loop.
    if (line.size() < 3)
        return static_cast<std::size_t>(-1);
    // Targets are two bytes, low byte first. For example, bytes 0x2C and 0x01 give 300.
    return static_cast<unsigned char>(line[1]) | (static_cast<std::size_t>(static_cast<unsigned char>(line[2])) << 8);
}

void SetTarget(std::string& line, std::size_t target)
{
    if (line.size() < 3)
        line.resize(3);
    line[1] = static_cast<char>(target & 0xFF);
    line[2] = static_cast<char>((target >> 8) & 0xFF);
}

// One compilation: the working text, the comments taken out of it, labels and the first error.
class Compiler {
public:
    Compiler(const std::vector<std::string>& source, std::vector<std::string>& out) : source_(source), out_(out)
    {
        for (const std::string& line : source) {
            // Tabs become blanks, and each source line ends with "\r", one character, so Locate
            // can count each line end as one position.
            for (char c : line)
                buf_ += c == '\t' ? ' ' : c;
            buf_ += '\r';
        }
    }

    // Where text the script would not run starts: after the first statement, past blanks, comments
    // and closing ";" or "." marks. False when the first statement is all there is or does not compile.
    bool TextAfterFirst(std::size_t& line, std::size_t& column)
    {
        // Only one statement is compiled. Whatever follows it is the text this method reports.
        Statement();
        if (failed_)
            return false;
        for (;;) {
            SkipSpace();
            if (Peek() != ';' && Peek() != '.')
                break;
            ++pos_;
        }
        if (AtEnd())
            return false;
        Locate(Original(pos_), line, column);
        return true;
    }

    void Run(std::vector<std::string>& errors)
    {
        Statement();
        ResolveLabels();
        ToPostfix();
        if (failed_) {
            // Only the first failure is kept, because FailAtOriginal ignores later ones. On
            // failure the output is emptied, so a broken script never half-runs.
            errors.push_back("Line " + std::to_string(line_) + "/" + std::to_string(column_) + ": " + message_);
            out_.clear();
        }
    }

private:
    // Deepest nesting of statements and sub-expressions the compiler follows; beyond it the script is
    // refused rather than risking the stack.
    static constexpr int kMaxNesting = 200;

    struct Removal {
        std::size_t at, length;
    };
    struct Label {
        std::string text;
        std::size_t line;
    };

    const std::vector<std::string>& source_;
    std::vector<std::string>& out_;
    // Parallel to out_. It places errors found after the pass (undefined labels, postfix failures)
    // at the compiled line's source position.
    std::vector<std::size_t> where_; // position as written of each compiled line
    std::string buf_;
    std::size_t pos_ = 0;
    std::vector<Removal> removed_;
    std::vector<Label> labels_;
    int nesting_ = 0;
    bool failed_ = false;
    std::string message_;
    std::size_t line_ = 0, column_ = 0;

    bool AtEnd() const { return pos_ >= buf_.size(); }
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < buf_.size() ? buf_[pos_ + ahead] : '\0'; }

    // Position in the text as written: comments removed at or before it are added back, newest first
    // (each removal is recorded in the coordinates of the buffer as it was then).
    std::size_t Original(std::size_t p) const
    {
        // Removals are undone newest first, each in the coordinates of its own time. Example: "a
        // {x} b" loses "{x}" at 2, so buffer position 3 ("b") maps back to 6.
        for (auto it = removed_.rbegin(); it != removed_.rend(); ++it)
            if (p >= it->at)
                p += it->length;
        return p;
    }

    void FailAtOriginal(const std::string& message, std::size_t original)
    {
        if (failed_)
            return;
        failed_ = true;
        message_ = message;
        Locate(original, line_, column_);
    }
    // The 1-based line and column of a position in the text as written.
    void Locate(std::size_t original, std::size_t& line, std::size_t& column) const
    {
        // Walk the lines as joined (each with its line end); columns count characters.
        std::size_t p = original;
        for (std::size_t i = 0; i < source_.size(); ++i) {
            const std::string& s = source_[i];
            if (p <= s.size() || i + 1 == source_.size()) {
                std::size_t chars = 0;
                for (std::size_t k = 0; k < p && k < s.size(); ++k)
                    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80)
                        ++chars;
                line = i + 1;
                column = chars + 1;
                return;
            }
            p -= s.size() + 1;
        }
        line = 1;
        column = 1;
    }
    void Fail(const std::string& message, std::size_t at) { FailAtOriginal(message, Original(at)); }

    void RemoveComment(std::size_t at, std::size_t end)
    {
        removed_.push_back({at, end - at});
        buf_.erase(at, end - at);
    }
    // At a comment start: takes the comment out of the buffer and answers true.
    bool TakeComment()
    {
        if (Peek() == '{') {
            std::size_t close = buf_.find('}', pos_);
            // An unclosed "{" comment runs to the end of the text.
            RemoveComment(pos_, close == std::string::npos ? buf_.size() : close + 1);
            return true;
        }
        if (Peek() == '/' && Peek(1) == '/') {
            std::size_t eol = buf_.find('\r', pos_);
            // The line end itself stays, so statement scanning still sees it as a blank.
            RemoveComment(pos_, eol == std::string::npos ? buf_.size() : eol);
            return true;
        }
        return false;
    }
    void SkipSpace()
    {
        for (;;) {
            while (!AtEnd() && static_cast<unsigned char>(buf_[pos_]) <= 32)
                ++pos_;
            if (!TakeComment())
                return;
        }
    }
    // The keyword at the position (after blanks and comments), not followed by a name character.
    bool AtKeyword(std::string_view word)
    {
        SkipSpace();
        if (buf_.size() - pos_ < word.size() || !SameText(std::string_view(buf_).substr(pos_, word.size()), word))
            return false;
        // The keyword must not run on into a name, so "ENDING" does not match END.
        return !IsNameChar(Peek(word.size()));
    }
    bool Keyword(std::string_view word)
    {
        if (!AtKeyword(word))
            return false;
        pos_ += word.size();
        return true;
    }
    bool AtChar(char c)
    {
        SkipSpace();
        return Peek() == c;
    }

    std::size_t Emit(std::string line, std::size_t at)
    {
        // Past kMaxLines the script is refused, since a target holds only two bytes.
        if (out_.size() >= TfrInterpretator::kMaxLines) {
            Fail("Script too long here", at);
            return static_cast<std::size_t>(-1);
        }
        out_.push_back(std::move(line));
        where_.push_back(Original(at));
        return out_.size() - 1;
    }
    std::string Placeholder(char code) const { return std::string{code, kUnsetLo, kUnsetHi}; }
    void Patch(std::size_t line)
    {
        // Points the forward line at the next line to be emitted. Lines that failed to emit (index
        // -1) are ignored.
        if (line < out_.size())
            SetTarget(out_[line], out_.size());
    }
    std::string Target(std::size_t line) const
    {
        std::string t(2, '\0');
        t[0] = static_cast<char>(line & 0xFF);
        t[1] = static_cast<char>((line >> 8) & 0xFF);
        return t;
    }

    struct Nest {
        Compiler& c;
        explicit Nest(Compiler& compiler) : c(compiler)
        {
            // Fail only marks the error. Callers check failed_ and unwind, and the destructor
            // keeps the count even.
            if (++c.nesting_ > kMaxNesting)
                c.Fail("Script nested too deeply here", c.pos_);
        }
        ~Nest() { --c.nesting_; }
    };

    // ---- expressions: checked here, compiled later by the parser ----

    std::string Expression()
    {
        // The expression is only measured here: its raw text is cut from the buffer and compiled
        // to postfix after the pass.
        SkipSpace();
        std::size_t start = pos_;
        CheckExpression();
        return Trim(std::string_view(buf_).substr(start, pos_ - start));
    }
    void CheckExpression()
    {
        Nest nest(*this);
        if (failed_)
            return;
        Simple();
        if (failed_)
            return;
        SkipSpace();
        char c = Peek(), d = Peek(1);
        // Two-character comparisons are tried before one-character ones, so "<=" is never read as
        // "<" then "=".
        if ((c == '>' && d == '=') || (c == '<' && (d == '=' || d == '>'))) {
            pos_ += 2;
            Simple();
        } else if (c == '<' || c == '=' || c == '>') {
            ++pos_;
            Simple();
        }
    }
    void Simple()
    {
        for (;;) {
            Term();
            if (failed_)
                return;
            SkipSpace();
            if (Peek() == '+' || Peek() == '-') {
                ++pos_;
                continue;
            }
            if (!Keyword("OR"))
                return;
        }
    }
    void Term()
    {
        for (;;) {
            Factor();
            if (failed_)
                return;
            SkipSpace();
            if (Peek() == '*' || Peek() == '/') {
                ++pos_;
                continue;
            }
            if (!Keyword("AND") && !Keyword("MOD"))
                return;
        }
    }
    void Factor()
    {
        Nest nest(*this);
        if (failed_)
            return;
        SkipSpace();
        // An empty operand advances nothing, which lets the enclosing loop stop at any character
        // it does not know.
        if (AtEnd())
            return;
        const char c = Peek();
        if (c == '(') {
            ++pos_;
            CheckExpression();
            if (failed_)
                return;
            if (AtChar(')'))
                ++pos_;
            else
                Fail("Need \")\" here", pos_);
        } else if (c == '[') {
            // A bracketed part is skipped whole, so its contents are never checked here.
            pos_ = ReadBracketed(buf_, pos_).close + 1;
        } else if (c == '+' || c == '-') {
            ++pos_;
            CheckExpression();
        } else if (Keyword("NOT")) {
            CheckExpression();
        } else if (IsLetter(c)) {
            while (IsNameChar(Peek()))
                ++pos_;
            if (Peek() == '[') {
                ++pos_;
                CheckExpression();
                if (failed_)
                    return;
                if (AtChar(']'))
                    ++pos_;
                else
                    Fail("Need \"]\" here", pos_);
            } else if (Peek() == '(') {
                ++pos_;
                if (AtChar(')')) {
                    ++pos_;
                    return;
                }
                for (;;) {
                    CheckExpression();
                    if (failed_)
                        return;
                    SkipSpace();
                    if (Peek() == ',') {
                        ++pos_;
                        continue;
                    }
                    if (Peek() == ')') {
                        ++pos_;
                        return;
                    }
                    Fail("Need \",\" or \")\" here", pos_);
                    return;
                }
            }
        } else if (IsDigit(c)) {
            while (IsDigit(Peek()))
                ++pos_;
            if (Peek() == '.') {
                ++pos_;
                while (IsDigit(Peek()))
                    ++pos_;
            }
        } else if (c == '\'') {
            ReadQuoted(buf_, pos_, &pos_);
        }
    }

    // ---- statements ----

    void Statement()
    {
        Nest nest(*this);
        if (failed_)
            return;
        SkipSpace();
        if (Keyword("BEGIN"))
            Block();
        else if (Keyword("IF"))
            If();
        else if (Keyword("REPEAT"))
            Repeat();
        else if (Keyword("WHILE"))
            While();
        else if (Keyword("FOR"))
            For();
        else if (Keyword("GOTO"))
            Goto();
        else if (AtKeyword("END") || AtKeyword("UNTIL"))
            return; // empty statement
        else
            SimpleStatement();
    }

    void Block()
    {
        for (;;) {
            Statement();
            if (failed_)
                return;
            if (AtChar(';')) {
                ++pos_;
                continue;
            }
            if (!Keyword("END"))
                Fail("Need \";\" or \"end\" here", pos_);
            return;
        }
    }

    void If()
    {
        SkipSpace();
        std::size_t at = pos_;
        std::string condition = Expression();
        if (failed_)
            return;
        // When the condition is 0, control jumps to the else part or past the if. Example: "if x>1
        // then y:=2 else y:=3" gives cond(→3), "y 2", jump(→4), "y 3".
        std::size_t b = Emit(Placeholder(kCond) + condition, at);
        if (!Keyword("THEN")) {
            Fail("Need \"then\" here", pos_);
            return;
        }
        Statement();
        if (failed_)
            return;
        if (Keyword("ELSE")) {
            std::size_t c = Emit(Placeholder(kJump), pos_);
            Patch(b);
            Statement();
            Patch(c);
        } else {
            Patch(b);
        }
    }

    void Repeat()
    {
        const std::size_t a = out_.size();
        for (;;) {
            Statement();
            if (failed_)
                return;
            if (Keyword("UNTIL")) {
                SkipSpace();
                std::size_t at = pos_;
                std::string condition = Expression();
                // The start of the loop is already known, so the target is written directly. When
                // the condition is 0, control goes back to the top.
                Emit(std::string(1, kCond) + Target(a) + condition, at);
                return;
            }
            if (!AtChar(';')) {
                Fail("Need \";\" or \"until\" here", pos_);
                return;
            }
            ++pos_;
        }
    }

    void While()
    {
        const std::size_t a = out_.size();
        SkipSpace();
        std::size_t at = pos_;
        std::string condition = Expression();
        if (failed_)
            return;
        Emit(Placeholder(kCond) + condition, at);
        if (!Keyword("DO")) {
            Fail("Need \"do\" here", pos_);
            return;
        }
        Statement();
        if (failed_)
            return;
        // Patch(a) runs after the back jump is emitted, so a false condition leaves the loop past
        // that jump.
        Emit(std::string(1, kJump) + Target(a), pos_);
        Patch(a);
    }

    void For()
    {
        SkipSpace();
        std::size_t at = pos_;
        std::size_t start = pos_;
        if (IsLetter(Peek()))
            while (IsNameChar(Peek()))
                ++pos_;
        std::string var = buf_.substr(start, pos_ - start);
        SkipSpace();
        if (var.empty() || Peek() != ':' || Peek(1) != '=') {
            Fail("Need \":=\" here", pos_);
            return;
        }
        pos_ += 2;
        std::string initial = Expression();
        if (failed_)
            return;
        // The initial value becomes an ordinary assignment line.
        Emit(var + " " + initial, at);
        bool down = false;
        if (!Keyword("TO")) {
            if (!Keyword("DOWNTO")) {
                Fail("Need \"to\" here", pos_);
                return;
            }
            down = true;
        }
        SkipSpace();
        at = pos_;
        std::string limit = Expression();
        if (failed_)
            return;
        // The limit is part of the condition, so it is evaluated again before every round.
        std::size_t c = Emit(Placeholder(kCond) + var + (down ? ">=" : "<=") + limit, at);
        if (!Keyword("DO")) {
            Fail("Need \"do\" here", pos_);
            return;
        }
        Statement();
        if (failed_)
            return;
        // The step and the back jump carry the limit's source position for error reports.
        Emit(var + " " + var + (down ? "-1" : "+1"), at);
        Emit(std::string(1, kJump) + Target(c), at);
        Patch(c);
    }

    void Goto()
    {
        SkipSpace();
        std::size_t start = pos_;
        while (IsDigit(Peek()))
            ++pos_;
        if (pos_ == start) {
            Fail("\"goto\" label must be a number", start);
            return;
        }
        // The label digits follow the placeholder target until ResolveLabels swaps in the real
        // target.
        Emit(Placeholder(kJump) + buf_.substr(start, pos_ - start), start);
    }

    void SimpleStatement()
    {
        SkipSpace();
        const std::size_t start = pos_;
        std::size_t p = pos_;
        while (p < buf_.size() && IsDigit(buf_[p]))
            ++p;
        // Digits directly followed by ":" form a label. It marks the next line to be emitted, and
        // then the labelled statement is compiled.
        if (p > pos_ && p < buf_.size() && buf_[p] == ':') {
            // A label: the first registration of a text wins.
            std::string text = buf_.substr(pos_, p + 1 - pos_);
            bool known = false;
            for (const Label& l : labels_)
                known = known || l.text == text;
            if (!known)
                labels_.push_back({text, out_.size()});
            pos_ = p + 1;
            Statement();
            return;
        }
        if (IsLetter(Peek())) {
            while (IsNameChar(Peek()))
                ++pos_;
            std::string name = buf_.substr(start, pos_ - start);
            std::string index;
            bool indexed = false;
            if (Peek() == '[') {
                ++pos_;
                index = Expression();
                if (failed_)
                    return;
                if (!AtChar(']')) {
                    Fail("Need \"]\" here", pos_);
                    return;
                }
                ++pos_;
                indexed = true;
            }
            if (Peek() != '(') {
                SkipSpace();
                // The check !AtEnd() keeps a bare name at the end of the text from compiling as a
                // call.
                if (!indexed && !AtEnd() && (Peek() == ';' || AtKeyword("END") || AtKeyword("ELSE"))) {
                    // A procedure without arguments: called with the single argument 0.
                    Emit(std::string(1, kCall) + name + "(0)", start);
                    return;
                }
                if (Peek() == ':' && Peek(1) == '=') {
                    pos_ += 2;
                    std::string value = Expression();
                    if (failed_)
                        return;
                    if (indexed)
                        Emit(std::string(1, kCall) + "SETARRAY(" + name + ", " + index + ", " + value + ")", start);
                    else
                        Emit(name + " " + value, start);
                    return;
                }
                Fail("Need \":=\" here", pos_);
                return;
            }
            // A name followed by "(" is re-read from its start as a whole call expression.
            pos_ = start;
        }
        std::string expression = Expression();
        if (!failed_ && !expression.empty())
            Emit(std::string(1, kCall) + expression, start);
    }

    // ---- after the text ----

    void ResolveLabels()
    {
        for (std::size_t i = 0; i < out_.size(); ++i) {
            std::string& line = out_[i];
            // Only jumps that still carry label text are resolved. Jumps built by if, while and
            // for are exactly three bytes long.
            if (line.size() <= 3 || line[0] != kJump)
                continue;
            // Labels were stored with their colon, so "goto 10" looks up "10:".
            std::string text = line.substr(3) + ":";
            const Label* found = nullptr;
            for (const Label& l : labels_)
                if (l.text == text) {
                    found = &l;
                    break;
                }
            if (found)
                SetTarget(line, found->line);
            else
                FailAtOriginal("Label \"" + line.substr(3) + "\" is not defined", where_[i]);
        }
    }

    void ToPostfix()
    {
        TfrParser parser; // ToPostfix calls no callback
        for (std::size_t i = 0; i < out_.size(); ++i) {
            std::string& line = out_[i];
            if (line.empty())
                continue;
            try {
                switch (line[0]) {
                // The target bytes are kept, and only the expression after them is converted.
                case kCond: line = line.substr(0, 3) + parser.ToPostfix(std::string_view(line).substr(3)); break;
                case kJump: break;
                case kCall: line = line.substr(0, 1) + parser.ToPostfix(std::string_view(line).substr(1)); break;
                default: {
                    std::size_t sp = line.find(' ');
                    if (sp != std::string::npos)
                        line = line.substr(0, sp + 1) + parser.ToPostfix(std::string_view(line).substr(sp + 1));
                    break;
                }
                }
            } catch (const Error& e) {
                // The error is placed at the compiled line's recorded source position, since the
                // buffer position is gone by now.
                FailAtOriginal(e.what(), where_[i]);
            }
        }
    }
};

} // namespace

TfrInterpretator::TfrInterpretator()
{
    // These callbacks lead the parser's name lookups and function calls to the methods below. The
    // ones shown here do nothing, so alone they give no values.
    parser_.OnNameValue = [this](const std::string& name, Variant& value) { GetValue(name, value); };
    parser_.OnCallFunction = [this](const std::string& name, const Variant& p1, const Variant& p2,
                                    const Variant& p3, Variant& value) { DoFunction(name, p1, p2, p3, value); };
}

void TfrInterpretator::GetValue(const std::string&, Variant&) {}
void TfrInterpretator::SetValue(const std::string&, const Variant&) {}
void TfrInterpretator::DoFunction(const std::string&, const Variant&, const Variant&, const Variant&, Variant&) {}

bool frTextAfterFirstStatement(const std::vector<std::string>& source, int& line, int& column)
{
    std::vector<std::string> compiled;
    std::size_t l = 0, c = 0;
    // The compiled lines go to a throwaway list; only the position matters here.
    if (!Compiler(source, compiled).TextAfterFirst(l, c))
        return false;
    line = static_cast<int>(l);
    column = static_cast<int>(c);
    return true;
}

void TfrInterpretator::PrepareScript(const std::vector<std::string>& source, std::vector<std::string>& compiled,
                                     std::vector<std::string>& errors)
{
    const std::vector<std::string> text = source; // source and compiled may be one list
    // Both outputs are emptied first. After a failure, errors holds one message and compiled stays
    // empty.
    compiled.clear();
    errors.clear();
    Compiler(text, compiled).Run(errors);
}

bool TfrInterpretator::DoScript(const std::vector<std::string>& compiled)
{
    const std::size_t n = compiled.size();
    std::size_t i = 0;
    int steps = 0;
    while (i < n) {
        // The cancel callback is asked once every CheckEvery lines. When it answers true, the
        // script stops with false.
        if (OnCheckCancel && ++steps >= CheckEvery) {
            steps = 0;
            if (OnCheckCancel())
                return false;
        }
        const std::string& line = compiled[i];
        if (line.empty()) {
            ++i;
            continue;
        }
        switch (line[0]) {
        case kCond:
            if (line.size() < 3)
                return true;
            // A condition equal to 0 takes the jump, and any other value moves to the next line.
            i = parser_.EvalPostfix(std::string_view(line).substr(3)) == Variant(0) ? TargetOf(line) : i + 1;
            break;
        case kJump:
            i = TargetOf(line);
            break;
        case kCall: {
            std::string_view call = std::string_view(line).substr(1);
            // A call whose text reads EXIT(0), in any letter case, ends the script with true.
            if (SameText(call, "EXIT(0)"))
                return true;
            parser_.EvalPostfix(call);
            ++i;
            break;
        }
        default: {
            std::string_view s = line;
            std::size_t b = 0;
            // The first run of non-blank characters is the variable name. Everything after it is
            // the value's postfix text.
            while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32)
                ++b;
            std::size_t e = b;
            while (e < s.size() && static_cast<unsigned char>(s[e]) > 32)
                ++e;
            Variant value = parser_.EvalPostfix(s.substr(e));
            SetValue(std::string(s.substr(b, e - b)), value);
            ++i;
            break;
        }
        }
    }
    return true;
}

std::vector<std::string> TfrInterpretator::Expressions(const std::vector<std::string>& compiled)
{
    std::vector<std::string> r;
    for (const std::string& line : compiled) {
        if (line.empty())
            continue;
        switch (line[0]) {
        case kCond:
            if (line.size() > 3)
                r.push_back(line.substr(3));
            break;
        case kJump: break;
        case kCall: r.push_back(line.substr(1)); break;
        default: {
            std::size_t sp = line.find(' ');
            // An assignment line without a blank yields an empty expression, so the list still
            // holds one entry per line.
            r.push_back(sp == std::string::npos ? std::string() : line.substr(sp + 1));
            break;
        }
        }
    }
    return r;
}

void SplitExpressions(const std::vector<std::string>& compiled, const std::vector<std::string>& matchNames,
                      const TfrVariables* variables, std::vector<std::string>& result)
{
    // Matched calls from every expression of the script are collected into `result`.
    TfrFunctionSplitter splitter(matchNames, variables, result);
    for (const std::string& e : TfrInterpretator::Expressions(compiled))
        splitter.Split(e);
}

} // namespace vantaro
