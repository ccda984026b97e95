/*
 * Parses saved query files: integer conversion, line-end normalisation, a structural check of
 * "{…}" blocks and their "<…>" placeholders, reading placeholders into the numbered slots, and
 * splitting a cross-tab definition into its fields. CheckQueryBrackets reports faults by line and
 * column through PositionText. ReadPlaceholders pulls each block's fields with Between and FieldOf
 * and leaves style lookup to its caller.
 */
#include "app/QueryReader.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "base/Variant.h"

#include <climits>

namespace vantaro {

// Accepts only an optional sign and decimal digits after trimming. Digits accumulate in a long
// long, stopping once past INT_MAX + 1, so the sum cannot overflow. The limit allows one more when
// negative, so "-2147483648" passes and "2147483648" throws. The message quotes the untrimmed
// text.
std::int32_t StrToInt(const std::string& text)
{
    const std::string t = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    long long value = 0;
    const std::size_t digitsStart = i;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            break;
        value = value * 10 + (t[i] - '0');
        // Breaking early leaves i short of the end, which makes the check below throw.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (i == digitsStart || i != t.size() || value > static_cast<long long>(INT_MAX) + negative)
        throw Error("'" + text + "' is not a valid integer value");
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::string NormalizeQueryText(const std::string& fileText)
{
    // Only CR LF pairs become a blank, so "a\r\nb" becomes "a b". A lone LF or CR is left as it
    // is.
    return ReplaceAll(ReplaceAll(fileText, "\r\n", " "), "\t", " ");
}

namespace {

// "第 3 行第 12 列": lines counted at line feeds, columns in characters, both from 1.
std::string PositionText(const std::string& text, std::size_t pos)
{
    // Columns skip UTF-8 continuation bytes and CRs, so a Chinese character counts once and CR LF
    // files get the same columns as LF files.
    int line = 1, column = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

} // namespace

void CheckQueryBrackets(const std::string& fileText, const std::string& fileName)
{
    const std::string where = "查询文件“" + fileName + "”";
    // A NUL ends the statement where it stands for the database driver: everything after it (the
    // conditions, the grouping) would silently be dropped. Text saved as UTF-16 is full of them.
    if (const std::size_t nul = fileText.find('\0'); nul != std::string::npos)
        throw Error(where + PositionText(fileText, nul) + "有一个空字符（NUL）：查询文件应是 GB2312 或 UTF-8 文本");
    // A "}" outside any block would run the statement with the text around it mangled.
    std::size_t end = 0;
    // For each "{", it looks for a stray "}" between the previous block's end and this "{". It
    // then requires a "}" before the next "{", a "<" inside the block and a ">" after it before
    // the "}". Setting open to close makes the next search start after the block.
    for (std::size_t open = fileText.find('{'); open != std::string::npos; open = fileText.find('{', open + 1)) {
        if (const std::size_t stray = fileText.find('}', end); stray < open)
            throw Error(where + PositionText(fileText, stray) + "的“}”前面没有对应的“{”");
        const std::size_t close = fileText.find('}', open + 1);
        const std::size_t next = fileText.find('{', open + 1);
        if (close == std::string::npos)
            throw Error(where + PositionText(fileText, open) + "的“{”没有对应的“}”");
        if (next < close)
            throw Error(where + PositionText(fileText, open) + "的“{”在下一个“{”（" + PositionText(fileText, next) +
                        "）之前没有对应的“}”");
        const std::size_t lt = fileText.find('<', open + 1);
        // A missing "<" gives npos, which is greater than close, so it is refused here too. The
        // same holds for ">" below.
        if (lt > close)
            throw Error(where + PositionText(fileText, open) + "的“{”块中没有参数“<…>”");
        const std::size_t gt = fileText.find('>', lt + 1);
        if (gt > close)
            throw Error(where + PositionText(fileText, lt) + "的参数“<”在块结束的“}”（" + PositionText(fileText, close) +
                        "）之前没有对应的“>”");
        open = close;
        end = close + 1;
    }
    // Any "}" after the last block has no "{" of its own.
    if (const std::size_t stray = fileText.find('}', end); stray != std::string::npos)
        throw Error(where + PositionText(fileText, stray) + "的“}”前面没有对应的“{”");
}

bool IsCrossTab(const std::string& queryText)
{
    // Matches anywhere, even inside a longer word such as "ACROSS".
    return UpperCase(queryText).find("CROSS") != std::string::npos;
}

// Reads the k-th "{…}" block for k = 1, 2, … until Between returns empty. The index is the text
// between "<" and the first "|". Tip, key and default are "|" fields 2 to 4. Two blocks with the
// same index overwrite one slot and are still counted twice.
int ReadPlaceholders(const std::string& queryText, TSlots& slots, const std::string& queryName,
                     const std::function<void(TQryPack&)>& lookup)
{
    int count = 0;
    for (int k = 1;; ++k) {
        const std::string block = Between(queryText, "{", "}", k);
        if (block.empty())
            break;
        const std::string name = Between(block, "<", ">", 1);
        const std::string indexText = Between(block, "<", "|", 1);
        std::int32_t index = 0;
        // Eight slots exist; an index beyond them must not write past the array.
        if (!TryStrToInt(indexText, index) || index < 0 || index >= kSlotCount)
            throw Error("查询文件“" + queryName + "”的参数 <" + name + "> 的序号“" + indexText +
                        "”不是 0 到 7 之间的整数");
        TQryPack& slot = slots[static_cast<std::size_t>(index)];
        slot.Fragment = block;
        slot.Name = name;
        slot.Index = index;
        slot.Tip = FieldOf(block, "|", 2);
        slot.Key = FieldOf(block, "|", 3);
        // Default and Flag are upper-cased; Tip and Key keep their case. Flag comes from the name
        // after its fourth "|".
        slot.Default = UpperCase(FieldOf(block, "|", 4));
        slot.Flag = UpperCase(AfterNth(name, "|", 4));
        // `lookup` may be empty; Used is set after it has run.
        if (lookup)
            lookup(slot);
        slot.Used = true;
        ++count;
    }
    return count;
}

// Reads up to ten keyword and value pairs separated by blanks, stopping at WHERE. Unknown words
// are skipped with their value, and a repeated keyword overwrites. "CROSS t GROUPBY g CASE c SUM s
// WHERE x=1" gives Table t, GroupField g, CaseField c, SumField s and Condition "x=1".
TCrossDef ReadCrossDefinition(const std::string& text)
{
    TCrossDef def;
    std::string copy = Trim(text);
    for (int round = 0; round < 10; ++round) {
        const std::string word = UpperCase(FieldOf(copy, " ", 1));
        copy = Trim(AfterNth(copy, " ", 1));
        if (word == "WHERE")
            break;
        const std::string value = FieldOf(copy, " ", 1);
        if (word == "CROSS")
            def.Table = value;
        else if (word == "GROUPBY")
            def.GroupField = value;
        else if (word == "CASE")
            def.CaseField = value;
        else if (word == "SUM")
            def.SumField = value;
        copy = Trim(AfterNth(copy, " ", 1));
    }
    const std::string upper = UpperCase(text);
    // The condition is found independently of the loop: it is everything after the first "WHERE"
    // in the whole text, in any case, minus the word itself.
    const std::size_t where = upper.find("WHERE");
    if (where != std::string::npos)
        def.Condition = AfterNth(text.substr(where), " ", 1);
    return def;
}

} // namespace vantaro
