// The report expression language: TfrParser turns infix text into a compact postfix string (the form
// that group conditions, highlights and scripts keep) and evaluates it. It knows no names of its own:
// variables and functions are answered by its owner through two callbacks.
#pragma once

#include "base/StringCache.h"
#include "base/Variant.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantaro {

// Value callback: the name as asked (bracketed references keep their spelling, bare names arrive in
// upper case); the handler stores the value.
using TDetailEvent = std::function<void(const std::string& name, Variant& value)>;
// Function callback: upper-case name and up to three argument texts, unevaluated, as string variants.
using TFunctionEvent = std::function<void(const std::string& name, const Variant& p1, const Variant& p2,
                                          const Variant& p3, Variant& val)>;

// Operator bytes of the compiled form; the other operators are written as their own characters.
namespace frop {
inline constexpr char GreaterEq = 1;
inline constexpr char LessEq = 2;
inline constexpr char NotEqual = 3;
inline constexpr char Or = 4;
inline constexpr char And = 5;
inline constexpr char Int = 6;
inline constexpr char Frac = 7;
inline constexpr char Negate = 9;
inline constexpr char Plus = 10;
inline constexpr char Str = 11;
inline constexpr char Not = 12;
inline constexpr char Mod = 13;
inline constexpr char Round = 14;
} // namespace frop

// Result of ReadBracketed: the text between the brackets and the positions of both brackets.
struct TfrBracketed {
    std::string inner;
    std::size_t open = 0;
    std::size_t close = 0;
};

// Up to three argument texts of a call and the position just after its ")".
struct TfrArguments {
    std::string p[3];
    std::size_t next = 0;
};

// Scanners shared by the parser, the script interpreter and the aggregate splitter. Positions are
// 0-based byte offsets; every scanner stops at the end of the text.

// From a "[" at start to its matching "]", nested brackets counted, quoted parts skipped. When the text
// at start is not "[", the result is empty with both positions at start. Without a matching "]" the
// close position is the last character and the inner text stops before it.
TfrBracketed ReadBracketed(std::string_view text, std::size_t start);
// Skips codes 0..32, then takes characters up to the first separator outside double quotes. `next`
// receives the position of the separator (or the end).
std::string ReadName(std::string_view text, std::size_t pos, std::size_t* next = nullptr);
// The single-quoted literal at pos, quotes included (a doubled quote does not end it). An
// unterminated literal runs to the end.
std::string ReadQuoted(std::string_view text, std::size_t pos, std::size_t* next = nullptr);
// Argument texts of the call whose "(" is at pos, split at commas of depth 1 (parentheses inside single
// quotes do not count). A call has at most three arguments: the first comma-terminated one fills slot
// 1, later ones overwrite slot 2, the last lands in the slot its count names and is dropped from the
// fourth on. Throws vantaro::Error naming the text when the parentheses do not balance.
TfrArguments ReadArguments(std::string_view text, std::size_t pos);
// The text of a single-quoted literal without its quotes, each doubled quote read as one.
std::string UnquoteLiteral(std::string_view literal);

class TfrParser {
public:
    TDetailEvent OnNameValue;
    TFunctionEvent OnCallFunction;

    // Infix text to the compiled form. Calls no callback; throws only for unbalanced call parentheses.
    std::string ToPostfix(std::string_view text) const;
    // Evaluates a compiled form, calling the callbacks for names and functions.
    Variant EvalPostfix(std::string_view postfix);
    // EvalPostfix(ToPostfix(text)).
    Variant Evaluate(std::string_view text);

    // The compiled form written back with readable operators, for messages and tests.
    static std::string Describe(std::string_view postfix);

    // Deepest nesting of evaluations (function arguments, indexes, names evaluated by the owner) on
    // one thread, across all parser instances, before an error is raised instead of recursing on.
    static constexpr int kMaxDepth = 96;
    // Pending values one evaluation may hold.
    static constexpr int kStackSize = 32;

private:
    Variant Eval(std::string_view postfix, std::string_view source);
    // Compiled forms of the texts evaluated lately: a report evaluates the same few for every row.
    TStringCache<std::string> compiled_{512};
    Variant CallFunction(const std::string& name, const TfrArguments& args);
};

// The report parser of the calling thread's script session (ScriptSession.h), for callers outside the
// engine.
TfrParser& ReportParser();

} // namespace vantaro
