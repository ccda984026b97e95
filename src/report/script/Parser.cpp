/*
 * Compiles infix report expressions to a postfix string and evaluates that string on a fixed-size
 * value stack. ToPostfix is an operator-precedence pass. Operands are written out followed by a
 * space. Operators wait on a character stack ordered by OpClass, and multi-character operators and
 * keywords become single frop bytes. Function calls are copied through as their raw text. Evaluate
 * caches each compiled text, then Eval walks the postfix: it pushes literals, numbers and
 * callback-supplied values, and folds operators into the top of the stack. Function arguments are
 * evaluated again as text through Evaluate, so evaluations nest, bounded per thread by one shared
 * depth counter.
 */
#include "report/script/Parser.h"

#include "base/Codec.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vantaro {

namespace {

// Characters that end a bare name. ',' and ';' are not among them, so 1,5 is read as one token
// that Eval later parses as a number.
bool IsNameSeparator(char c)
{
    switch (c) {
    case '\r':
    case ' ':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '[':
        return true;
    default:
        return false;
    }
}

// Operators that Eval applies to the two topmost values, leaving one.
bool IsBinaryOp(char c)
{
    switch (c) {
    case frop::GreaterEq:
    case frop::LessEq:
    case frop::NotEqual:
    case frop::Or:
    case frop::And:
    case frop::Mod:
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

// One-operand operators: Eval applies them to the top value, and ToPostfix pushes them without
// popping anything.
bool IsPrefixOp(char c)
{
    switch (c) {
    case frop::Int:
    case frop::Frac:
    case frop::Negate:
    case frop::Plus:
    case frop::Str:
    case frop::Not:
    case frop::Round:
        return true;
    default:
        return false;
    }
}

// Lower binds tighter. AND/OR share the class of * and /, comparisons are loosest; the parentheses get
// classes no operator reaches, so placement never pops an opening parenthesis.
int OpClass(char c)
{
    switch (c) {
    case frop::GreaterEq:
    case frop::LessEq:
    case frop::NotEqual:
    case '<':
    case '=':
    case '>':
        return 3;
    case frop::Or:
    case frop::And:
    case frop::Not:
    case frop::Mod:
    case '*':
    case '/':
        return 1;
    case frop::Negate:
    case frop::Plus:
    case '+':
    case '-':
        return 2;
    case '(':
        return 5;
    case ')':
        return 4;
    default:
        return 0;
    }
}

// Either decimal mark may begin a number, so ,5 and .5 are both read as numbers.
bool IsNumberStart(char c) { return c == ',' || c == '.' || (c >= '0' && c <= '9'); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

[[noreturn]] void Unbalanced(std::string_view text)
{
    // Never returns; the message quotes the whole expression that was being scanned.
    throw Error("表达式错误: 括号不配对 " + Quoted(text));
}

// Nesting depth of evaluations on this thread. Evaluations re-enter through function arguments and
// through the owners' callbacks (which may hold parsers of their own), so the count is shared.
thread_local int evalDepth = 0;

// Counts one evaluation level for its lifetime. The limit is checked before the increment, so a
// throwing constructor leaves the count unchanged and no destructor runs.
struct DepthGuard {
    explicit DepthGuard(std::string_view text)
    {
        if (evalDepth >= TfrParser::kMaxDepth)
            throw Error("表达式嵌套太深 " + Quoted(text));
        ++evalDepth;
    }
    ~DepthGuard() { --evalDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The evaluation stack: fixed room for kStackSize values, constructed only as they are pushed, so an
// evaluation (and each nested one) costs no more than the values it holds.
struct EvalStack {
    alignas(Variant) unsigned char room[sizeof(Variant) * TfrParser::kStackSize];
    int top = 0;

    EvalStack() = default;
    EvalStack(const EvalStack&) = delete;
    EvalStack& operator=(const EvalStack&) = delete;
    // Destroys whatever an evaluation left behind, also while an exception unwinds.
    ~EvalStack()
    {
        while (top > 0)
            Pop();
    }
    // Valid only for 0 <= i < top; the slots at or above top hold no object.
    Variant& operator[](int i) { return *std::launder(reinterpret_cast<Variant*>(room) + i); }
    // No bound check here: Eval's push lambda refuses a value beyond kStackSize before calling
    // this.
    void Push(Variant&& v) { new (room + sizeof(Variant) * top++) Variant(std::move(v)); }
    void Pop() { (*this)[--top].~Variant(); }
};

// Unlike the parser's own messages, this one names the rejected text; it is used for COPY's
// position and count.
std::int32_t StrToInt(const std::string& s)
{
    std::int32_t r = 0;
    if (!TryStrToInt(s, r))
        throw Error("'" + s + "' is not a valid integer value");
    return r;
}

} // namespace

TfrBracketed ReadBracketed(std::string_view text, std::size_t start)
{
    TfrBracketed r;
    r.open = r.close = start;
    // The callers rely on this: no bracket at start gives an empty result instead of an error.
    if (start >= text.size() || text[start] != '[')
        return r;
    int depth = 0;
    bool dq = false, sq = false;
    std::size_t i = start;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A quote toggles only outside the other kind, so a ']' inside 'a]b' or "x]" does not
        // close. Example: for [A[1]] the depth goes 1, 2, 1, 0, so close is 5 and inner is A[1].
        if (c == '"' && !sq) {
            dq = !dq;
        } else if (c == '\'' && !dq) {
            sq = !sq;
        } else if (!dq && !sq) {
            if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
    }
    if (i < text.size()) {
        r.close = i;
        r.inner = std::string(text.substr(start + 1, i - start - 1));
    } else {
        // For the unterminated [abc, close is 3 and inner is ab; a lone [ or [x leaves inner
        // empty.
        r.close = text.size() - 1;
        if (r.close > start + 1)
            r.inner = std::string(text.substr(start + 1, r.close - start - 1));
    }
    return r;
}

std::string ReadName(std::string_view text, std::size_t pos, std::size_t* next)
{
    std::size_t i = pos;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    std::size_t begin = i;
    // Separators inside double quotes do not end the name, so "a b" stays one name, quotes
    // included.
    bool dq = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            dq = !dq;
        else if (!dq && IsNameSeparator(c))
            break;
    }
    if (next)
        *next = i;
    return std::string(text.substr(begin, i - begin));
}

std::string ReadQuoted(std::string_view text, std::size_t pos, std::size_t* next)
{
    // pos must be at the opening quote. Example: in 'it''s'+1 the pair '' is stepped over and next
    // becomes 7, just past the closing quote.
    std::size_t i = pos + 1;
    while (i < text.size()) {
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        ++i;
    }
    i = std::min(i, text.size());
    if (next)
        *next = i;
    return std::string(text.substr(pos, i - pos));
}

std::string UnquoteLiteral(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size());
    // A leading quote is skipped and the first lone quote ends the text, so 'it''s' gives it's and
    // anything after the closing quote is ignored.
    std::size_t i = literal.empty() || literal[0] != '\'' ? 0 : 1;
    for (; i < literal.size(); ++i) {
        if (literal[i] == '\'') {
            if (i + 1 < literal.size() && literal[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            break; // the closing quote
        }
        out += literal[i];
    }
    return out;
}

TfrArguments ReadArguments(std::string_view text, std::size_t pos)
{
    // So f(a, b, c, d) passes a, " c" and nothing.
    TfrArguments r;
    // The '(' at pos takes depth to 1, so only commas directly inside this call split: f(g(a, b),
    // c) gives g(a, b) and " c", spaces kept.
    int depth = 0;
    int count = 0;
    bool sq = false;
    std::size_t argStart = pos + 1;
    std::size_t i = pos;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A quote toggles the state and is skipped itself, so in f('a,b)') the comma and the
        // parenthesis between the quotes count for nothing.
        if (c == '\'')
            sq = !sq;
        if (sq)
            continue;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == ',' && depth == 1) {
            r.p[++count == 1 ? 0 : 1] = std::string(text.substr(argStart, i - argStart));
            argStart = i + 1;
        }
    }
    if (i >= text.size())
        Unbalanced(text);
    // An empty call f() still fills the first slot, with empty text.
    if (++count <= 3)
        r.p[count - 1] = std::string(text.substr(argStart, i - argStart));
    r.next = i + 1;
    return r;
}

std::string TfrParser::ToPostfix(std::string_view text) const
{
    std::string out;
    std::string stack; // back() is the top
    out.reserve(text.size() + 8);
    // True right after an operand. An operator seen while it is false has no left operand, so -
    // and + become Negate and Plus.
    bool operandWritten = false;

    auto place = [&](char op) {
        // A prefix operator has no left operand to wait for, so it never pops what is pending:
        // 2*-3 and NOT NOT x then compile to well-formed postfix instead of losing an operand.
        if (stack.empty() || IsPrefixOp(op) || OpClass(op) < OpClass(stack.back())) {
            stack += op;
        } else {
            // Pops every waiting operator of the same or a looser class number. Equal classes
            // therefore run left to right, and 8-3-2 subtracts 3 before 2.
            while (!stack.empty() && OpClass(op) >= OpClass(stack.back())) {
                out += stack.back();
                stack.pop_back();
            }
            stack += op;
        }
        operandWritten = false;
    };

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == ' ') {
            ++i;
            continue;
        }
        // A semicolon ends the expression; the rest of the text is ignored.
        if (c == ';')
            break;
        if (c == '(') {
            stack += '(';
            operandWritten = false;
            ++i;
            continue;
        }
        if (c == ')') {
            // Writes the operators stacked since the matching '(' in pop order, then drops that
            // '('. A ')' with no '(' pending is skipped.
            std::size_t open = stack.rfind('(');
            if (open != std::string::npos) {
                for (std::size_t k = stack.size(); k-- > open + 1;)
                    out += stack[k];
                stack.resize(open);
            }
            ++i;
            continue;
        }
        if (c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>') {
            char op = c;
            char d = i + 1 < n ? text[i + 1] : '\0';
            if (c == '<' && d == '>') {
                op = frop::NotEqual;
                ++i;
            } else if (c == '>' && d == '=') {
                op = frop::GreaterEq;
                ++i;
            } else if (c == '<' && d == '=') {
                op = frop::LessEq;
                ++i;
            }
            // Decides unary versus binary: -3 at the start, or after another operator or '(',
            // becomes Negate.
            if (!operandWritten) {
                if (op == '-')
                    op = frop::Negate;
                else if (op == '+')
                    op = frop::Plus;
            }
            ++i;
            place(op);
            continue;
        }

        // An operand.
        const std::size_t start = i;
        std::string operand;
        // A '%' and the character after it become the start of the operand; the rest is then read
        // like any operand.
        if (c == '%') {
            operand = text.substr(i, 2);
            i = std::min(i + 2, n);
        }
        if (i < n && text[i] == '\'') {
            operand += ReadQuoted(text, i, &i);
        } else if (i < n && text[i] == '[') {
            TfrBracketed b = ReadBracketed(text, i);
            operand += '[' + b.inner + ']';
            i = b.close + 1;
        } else {
            operand += ReadName(text, i, &i);
            // A name directly followed by '[' is an array element such as A[i+1], which Eval turns
            // into a GETARRAY call.
            if (i < n && text[i] == '[') {
                TfrBracketed b = ReadBracketed(text, i);
                operand += '[' + b.inner + ']';
                i = b.close + 1;
            }
        }
        // Guarantees progress on a character no reader consumes, such as a stray ',' at the start
        // of an operand.
        if (i == start)
            ++i; // nothing readable here: step over the character

        // Numbers are written as typed; Eval converts the decimal marks.
        if (!operand.empty() && IsNumberStart(operand[0])) {
            out += operand;
            out += ' ';
            operandWritten = true;
            continue;
        }
        static constexpr struct {
            const char* word;
            char op;
        } keywords[] = {{"INT", frop::Int}, {"FRAC", frop::Frac}, {"ROUND", frop::Round}, {"OR", frop::Or},
                        {"AND", frop::And}, {"NOT", frop::Not},   {"STR", frop::Str},     {"MOD", frop::Mod}};
        bool keyword = false;
        // Only operands of up to five characters can be keywords, the length of ROUND.
        if (operand.size() <= 5) {
            for (const auto& k : keywords) {
                if (SameText(operand, k.word)) {
                    place(k.op);
                    keyword = true;
                    break;
                }
            }
        }
        if (keyword)
            continue;
        // The call is copied verbatim from its name to ')' with no trailing space. Eval reads it
        // again with ReadArguments, so its arguments stay text here.
        if (i < n && text[i] == '(') {
            TfrArguments args = ReadArguments(text, i);
            out.append(text.substr(start, args.next - start));
            i = args.next;
            operandWritten = true;
            continue;
        }
        out += operand;
        out += ' ';
        operandWritten = true;
    }

    // An opening parenthesis that is never closed would only surface later as a broken call; say so now.
    if (stack.find('(') != std::string::npos)
        Unbalanced(text);
    // Operators still waiting are written in pop order, top first.
    out.append(stack.rbegin(), stack.rend());
    return out;
}

Variant TfrParser::EvalPostfix(std::string_view postfix) { return Eval(postfix, {}); }

Variant TfrParser::Evaluate(std::string_view text)
{
    // A copy: an evaluation nested in this one may fill the cache and empty it.
    const std::string* kept = compiled_.Find(text);
    const std::string postfix = kept ? *kept : compiled_.Insert(text, ToPostfix(text));
    return Eval(postfix, text);
}

Variant TfrParser::Eval(std::string_view postfix, std::string_view source)
{
    // Every evaluation counts, so a function argument or GETARRAY index that leads to another
    // evaluation stops at kMaxDepth instead of recursing on.
    DepthGuard depth(source.empty() ? postfix : source);

    // Entry 0 is the first value; `top` counts the values held. An expression that leaves nothing
    // (an empty one) yields 0.
    EvalStack st;
    int& top = st.top;

    // Messages quote the source text, or the postfix rendered by Describe when EvalPostfix
    // supplied none.
    auto text = [&]() { return source.empty() ? Describe(postfix) : std::string(source); };
    auto push = [&](Variant v) {
        if (top >= kStackSize)
            throw Error("表达式太复杂 " + Quoted(text()));
        st.Push(std::move(v));
    };
    auto missingOperand = [&]() { throw Error("表达式错误: 缺少运算对象 " + Quoted(text())); };

    const std::size_t n = postfix.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t j = i;
        const char c = postfix[i];
        // Unary plus changes nothing, so it is skipped like a separator.
        if (c == ' ' || c == frop::Plus) {
            ++i;
            continue;
        }
        if (IsBinaryOp(c)) {
            if (top < 2)
                missingOperand();
            // Both are references into the stack. The result overwrites l, then r is popped, so 7
            // 2 - leaves 5 in the slot that held 7.
            Variant& l = st[top - 2];
            const Variant& r = st[top - 1];
            switch (c) {
            case '+': l = l + r; break;
            case '-': l = l - r; break;
            case '*':
            // AND is multiplication, so on 0/1 comparison results 1 AND 0 gives 0.
            case frop::And: l = l * r; break;
            case frop::Mod: l = l % r; break;
            case frop::Or: l = l | r; break;
            // Division by zero yields 0 instead of an error.
            case '/': l = r == Variant(0) ? Variant(0) : l / r; break;
            // Comparisons leave 1 or 0 as a byte-sized integer, which NOT and IF then read as a
            // number.
            case '=': l = Variant(std::uint8_t(l == r)); break;
            case '<': l = Variant(std::uint8_t(Variant::Compare(l, r) < 0)); break;
            case '>': l = Variant(std::uint8_t(Variant::Compare(l, r) > 0)); break;
            case frop::GreaterEq: l = Variant(std::uint8_t(Variant::Compare(l, r) >= 0)); break;
            case frop::LessEq: l = Variant(std::uint8_t(Variant::Compare(l, r) <= 0)); break;
            case frop::NotEqual: l = Variant(std::uint8_t(!(l == r))); break;
            }
            st.Pop();
            ++i;
            continue;
        }
        if (IsPrefixOp(c)) {
            if (top < 1)
                missingOperand();
            Variant& v = st[top - 1];
            switch (c) {
            case frop::Negate: v = -v; break;
            case frop::Not: v = Variant(std::uint8_t(v == Variant(0))); break;
            // Values within 1e-10 of a whole number snap to it; others truncate toward zero. So
            // 2.99999999999 gives 3, 2.7 gives 2 and -2.7 gives -2.
            case frop::Int: {
                double x = v.ToDouble();
                double r = RoundHalfEven(x);
                v = Variant(std::fabs(r - x) < 1e-10 ? r : std::trunc(x));
                break;
            }
            case frop::Frac: {
                double x = v.ToDouble();
                double r = RoundHalfEven(x);
                // The same snapping keeps 4.00000000001 from giving a tiny fraction: it gives 0,
                // while -3.75 gives -0.75.
                if (std::fabs(r - x) < 1e-10)
                    x = r;
                v = Variant(x - std::trunc(x));
                break;
            }
            case frop::Round: {
                // Beyond the 32-bit range the rounded value stays a double rather than wrapping.
                double r = RoundHalfEven(v.ToDouble());
                // For example 7.6 becomes the int 8, while 3e9 stays a double.
                if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
                    v = Variant(static_cast<int>(r));
                else
                    v = Variant(r);
                break;
            }
            // A null value becomes empty text instead of whatever ToString would give.
            case frop::Str: v = v.IsNull() ? Variant(std::string()) : Variant(v.ToString()); break;
            }
            ++i;
            continue;
        }
        if (c == '\'') {
            std::string lit = ReadQuoted(postfix, i, &i);
            push(Variant(UnquoteLiteral(lit)));
            continue;
        }
        if (c == '[') {
            TfrBracketed b = ReadBracketed(postfix, i);
            // The inner text goes to OnNameValue as written. Without a handler, or when the
            // handler leaves it untouched, Null is pushed.
            Variant v = Variant::Null();
            if (OnNameValue)
                OnNameValue(b.inner, v);
            push(std::move(v));
            i = b.close + 1;
            continue;
        }

        std::size_t next = i;
        std::string name = ReadName(postfix, i, &next);
        if (!name.empty() && IsNumberStart(name[0])) {
            // Both marks become the locale's separator before parsing, so 1.5 and 1,5 both give
            // 1.5.
            const char sep = Locale().DecimalSeparator;
            for (char& ch : name)
                if (ch == ',' || ch == '.')
                    ch = sep;
            double d = 0;
            if (!TryStrToFloat(name, d))
                d = Variant(name).ToDouble(); // not a number: raises the usual conversion error
            push(Variant(d));
            i = next;
        } else if (SameText(name, "TRUE")) {
            push(Variant(true));
            i = next;
        } else if (SameText(name, "FALSE")) {
            push(Variant(false));
            i = next;
        } else if (next < n && postfix[next] == '[') {
            TfrBracketed b = ReadBracketed(postfix, next);
            // A[i] is evaluated as GETARRAY(A, i) through Evaluate. The call text is compiled and
            // cached, and it reaches OnCallFunction with the texts A and " i".
            push(Evaluate("GETARRAY(" + name + ", " + b.inner + ")"));
            i = b.close + 1;
        } else if (next < n && postfix[next] == '(') {
            TfrArguments args = ReadArguments(postfix, next);
            // Function names are upper-cased here, so CallFunction's comparisons and the callback
            // see one spelling.
            push(CallFunction(UpperCase(name), args));
            i = args.next;
        } else {
            // Any other name is a variable, asked of OnNameValue in upper case; it is Null when
            // nobody answers.
            Variant v = Variant::Null();
            if (OnNameValue)
                OnNameValue(UpperCase(name), v);
            push(std::move(v));
            i = next;
        }
        // Guarantees progress when nothing above moved past the current character.
        if (i <= j)
            i = j + 1;
    }
    return top > 0 ? std::move(st[0]) : Variant(0);
}

Variant TfrParser::CallFunction(const std::string& name, const TfrArguments& args)
{
    // All three arguments are evaluated. Position and count must then read as integers, or
    // StrToInt throws.
    if (name == "COPY") {
        std::string s = Evaluate(args.p[0]).ToString();
        std::int32_t from = StrToInt(Evaluate(args.p[1]).ToString());
        std::int32_t count = StrToInt(Evaluate(args.p[2]).ToString());
        return Variant(GbCopy(s, from, count));
    }
    if (name == "IF") {
        // The condition goes through its text form, so comparisons (1/0) and any number work.
        std::string c = Evaluate(args.p[0]).ToString();
        double d = 0;
        if (!TryStrToFloat(c, d))
            d = Variant(c).ToDouble();
        // Only the chosen branch is evaluated. A condition of 0.5 truncates to 0 and picks the
        // third argument.
        return std::trunc(d) != 0 ? Evaluate(args.p[1]) : Evaluate(args.p[2]);
    }
    if (name == "STRTODATE")
        return Variant::FromDateTime(StrToDate(Evaluate(args.p[0]).ToString()));
    if (name == "STRTOTIME")
        return Variant::FromDateTime(StrToTime(Evaluate(args.p[0]).ToString()));
    // Any other name goes to OnCallFunction with its argument texts unevaluated; with no handler
    // the result is Null.
    Variant val = Variant::Null();
    if (OnCallFunction)
        OnCallFunction(name, Variant(args.p[0]), Variant(args.p[1]), Variant(args.p[2]), val);
    return val;
}

std::string TfrParser::Describe(std::string_view postfix)
{
    // Each operator byte becomes its word with a space on both sides; other characters are copied,
    // and trailing spaces are dropped. So 1 2 followed by GreaterEq reads 1 2 >=.
    std::string out;
    for (char c : postfix) {
        const char* op = nullptr;
        switch (c) {
        case frop::GreaterEq: op = ">="; break;
        case frop::LessEq: op = "<="; break;
        case frop::NotEqual: op = "<>"; break;
        case frop::Or: op = "OR"; break;
        case frop::And: op = "AND"; break;
        case frop::Int: op = "INT"; break;
        case frop::Frac: op = "FRAC"; break;
        case frop::Negate: op = "NEG"; break;
        case frop::Plus: op = "POS"; break;
        case frop::Str: op = "STR"; break;
        case frop::Not: op = "NOT"; break;
        case frop::Mod: op = "MOD"; break;
        case frop::Round: op = "ROUND"; break;
        default: break;
        }
        if (op) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            out += op;
            out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace vantaro
