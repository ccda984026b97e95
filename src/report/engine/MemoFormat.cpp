/*
 * Turns a value and a packed format code into display text, and parses the short inline format
 * texts written in a memo. MakeFormatCode packs category, type, decimals and decimal separator
 * into one integer. FormatValue unpacks the separator, sets it as the decimal separator for the
 * call, and has Formatted pick the pattern from category and type. ParseInlineFormat builds such a
 * code from a leading letter, starting from the defaults it is given.
 */
#include "report/engine/MemoFormat.h"

#include "base/Error.h"
#include "base/Locale.h"
#include "base/PictureFormat.h"

#include <cctype>

namespace vantaro {

namespace {

const char* const kDatePatterns[] = {"yy.mm.dd", "yyyy.mm.dd", "yyyy'年'mm'月'dd'日'"};
const char* const kTimePatterns[] = {"hh:nn:ss", "h:nn:ss", "hh:nn", "h:nn"};
const char* const kBoolPairs[] = {"0;1", "否;是", "_;x", "假;真"};

// True when every byte is a space or a control byte; bytes above 127 count as text.
bool Blank(const std::string& s) {
    for (unsigned char c : s)
        if (c > ' ') return false;
    return true;
}

std::string Formatted(const Variant& value, std::int32_t code, const std::string& text) {
    const int type = FormatType(code);
    const int decimals = FormatDecimals(code);
    switch (FormatCategory(code)) {
    case fmtNumber: {
        double d = value.ToDouble();
        switch (type) {
        // Type 0 shows up to `decimals` digits after the point, dropping trailing zeros; type 1
        // always shows exactly `decimals`. Types 2 and 3 do the same with thousands grouping.
        case 0: return FormatFloat("##0." + std::string(decimals, '#'), d);
        case 1: return FormatFixed(d, decimals, false, Locale());
        case 2: return FormatFloat("#,##0." + std::string(decimals, '#'), d);
        case 3: return FormatFixed(d, decimals, true, Locale());
        case fmtCustom: return FormatFloat(text, d);
        default: return value.ToString();
        }
    }
    case fmtDate: {
        double d = value.ToDouble();
        if (type < 3) return FormatDateTime(kDatePatterns[type], d, Locale());
        if (type == 3) return FormatDateTime(Locale().LongDateFormat, d, Locale());
        if (type == fmtCustom) return FormatDateTime(text, d, Locale());
        return value.ToString();
    }
    case fmtTime: {
        double d = value.ToDouble();
        if (type < 4) return FormatDateTime(kTimePatterns[type], d, Locale());
        if (type == fmtCustom) return FormatDateTime(text, d, Locale());
        return value.ToString();
    }
    case fmtBoolean: {
        // The pair is "false text;true text". Without a ';', a true value shows nothing and a
        // false one shows the whole pair.
        std::string pair = type < 4 ? kBoolPairs[type] : type == fmtCustom ? text : kBoolPairs[0];
        std::size_t semi = pair.find(';');
        bool truth = value.ToInt64() != 0;
        if (semi == std::string::npos) return truth ? std::string() : pair;
        return truth ? pair.substr(semi + 1) : pair.substr(0, semi);
    }
    default:
        return value.ToString();
    }
}

} // namespace

std::int32_t MakeFormatCode(int category, int type, int decimals, char separator) {
    // Layout from the top: category in 4 bits (higher bits dropped), type and decimals in 8 bits
    // each, separator in the low byte.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(category & 0x0F) << 24) |
                                     (static_cast<std::uint32_t>(type & 0xFF) << 16) |
                                     (static_cast<std::uint32_t>(decimals & 0xFF) << 8) |
                                     static_cast<unsigned char>(separator));
}

std::string FormatValue(const Variant& value, std::int32_t code, const std::string& formatText) {
    // Null, empty and blank strings format to nothing, whatever the code.
    if (value.IsEmptyOrNull()) return {};
    if (value.IsString() && Blank(value.AsString())) return {};
    char sep = FormatSeparator(code);
    // A code without a separator (built by hand, or from an old template) keeps the locale's own.
    LocaleDecimalGuard guard(sep > ' ' ? sep : Locale().DecimalSeparator);
    // A value the pattern cannot take falls back to its plain text instead of raising.
    try {
        return Formatted(value, code, formatText);
    } catch (const Error&) {
        return value.ToString();
    }
}

TfrInlineFormat ParseInlineFormat(const std::string& inline_, const TfrInlineFormat& defaults) {
    TfrInlineFormat r = defaults;
    // An empty inline format keeps the default code and clears the text.
    if (inline_.empty()) {
        r.Text = inline_;
        return r;
    }
    std::string s = inline_;
    // A bare number such as "2.3" is read as "N2.3".
    if (std::isdigit(static_cast<unsigned char>(s[0]))) s.insert(s.begin(), 'N');
    char first = s[0];
    if (first == 'N' || first == 'n') {
        bool fixed = s.size() > 1 && std::isdigit(static_cast<unsigned char>(s[1]));
        std::size_t sepAt = std::string::npos;
        // The last ',', '-' or '.' is the separator. It becomes '.' in the pattern text, and the
        // character written is kept in the code.
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i] == ',' || s[i] == '-' || s[i] == '.') sepAt = i;
        char sep = FormatSeparator(defaults.Code);
        if (sep <= ' ') sep = Locale().DecimalSeparator;
        if (sepAt != std::string::npos) {
            sep = s[sepAt];
            s[sepAt] = '.';
        }
        // "N2.3" has a digit after N, so it is fixed: decimals 3, separator '.', text "2.3".
        // "N#,##0.00" has no digit there and stays a custom pattern with the default decimals.
        if (fixed) {
            int decimals = 0;
            if (sepAt != std::string::npos)
                for (std::size_t i = sepAt + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
                    decimals = std::min(decimals * 10 + (s[i] - '0'), 18);
            r.Code = MakeFormatCode(fmtNumber, 1, decimals, sep);
            r.Text = s.substr(1);
        } else {
            r.Code = MakeFormatCode(fmtNumber, fmtCustom, FormatDecimals(defaults.Code), sep);
            r.Text = s.substr(1);
        }
    } else if (first == 'B' || first == 'b') {
        r.Code = MakeFormatCode(fmtBoolean, fmtCustom, 0, FormatSeparator(defaults.Code));
        r.Text = s.substr(1);
    } else if (first == 'D' || first == 'd' || first == 'T' || first == 't') {
        // 'T' builds a date-category code as well, not a time one.
        r.Code = MakeFormatCode(fmtDate, fmtCustom, 0, FormatSeparator(defaults.Code));
        r.Text = s.substr(1);
    } else {
        // Any other first letter keeps the default code and uses the whole text.
        r.Text = s;
    }
    return r;
}

} // namespace vantaro
