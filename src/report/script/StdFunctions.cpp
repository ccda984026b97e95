/*
 * Supplies the standard script functions by number. Fn and kNames list the same names in the same
 * order, so a name's position in List equals the Fn value that CallFunction switches on. Aggregate
 * calls pass their arguments unevaluated to AggregateCall with the session's aggregate state.
 * Every other call evaluates its arguments through Evaluate in the caller's session before
 * converting them. INPUT and MESSAGEBOX use the session's dialogs, else the program's, and fall
 * back to the default text or 0 when neither exists. FormatMaskText is the mask formatter behind
 * FORMATTEXT and is also exported on its own.
 */
#include "report/script/StdFunctions.h"

#include "base/Codec.h"
#include "base/DateTime.h"
#include "base/PictureFormat.h"
#include "base/TextOps.h"
#include "report/script/Aggregates.h"
#include "report/script/ScriptSession.h"

namespace vantaro {

namespace {

// Must stay position for position with kNames; inserting a name in one list and not the other
// shifts every function number after it.
enum Fn {
    fAvg, fCount, fDayOf, fFormatDateTime, fFormatFloat, fFormatText, fInput, fLength, fLowerCase, fMax,
    fMaxNum, fMessageBox, fMin, fMinNum, fMonthOf, fNameCase, fPos, fSum, fTrim, fUpperCase, fYearOf
};

const char* const kNames[] = {"AVG",     "COUNT",  "DAYOF",      "FORMATDATETIME", "FORMATFLOAT", "FORMATTEXT",
                              "INPUT",   "LENGTH", "LOWERCASE",  "MAX",            "MAXNUM",      "MESSAGEBOX",
                              "MIN",     "MINNUM", "MONTHOF",    "NAMECASE",       "POS",         "SUM",
                              "TRIM",    "UPPERCASE", "YEAROF"};

const char* const kAggregates = "求整";
const char* const kDate = "日期/时间";
const char* const kString = "字符串";
const char* const kOther = "其它";
const char* const kMath = "数学";
const char* const kLogic = "逻辑";
const char* const kInterp = "解释器";

// One designer entry: the text carries the call syntax, then a "/", then the explanation.
struct Description {
    const char* name;
    const char* category;
    const char* text;
};

// In the order the designer's list was filled from.
const Description kDescriptions[] = {
    {"AVG", kAggregates, "AVG(<Expression> [,BandName [,1]])/计算给定行的[BandName]上 <Expression>的平均值. 如果用[1]参数,则计算亦包含非可见行."},
    {"COUNT", kAggregates, "COUNT(<BandName>)/返回给定<BandName>上的数据行数. "},
    {"DAYOF", kDate, "DAYOF(<Date>)/返回<Date>的日期数(1..31)."},
    {"FORMATDATETIME", kString, "FORMATDATETIME(<Fmt>, <DateTime>)/按<Fmt>转换 <DateTime> 值为字符串."},
    {"FORMATFLOAT", kString, "FORMATFLOAT(<Fmt>, <Numeric>)/按<Fmt>转换<Numeric>值为字符串."},
    {"FORMATTEXT", kString, "FORMATTEXT(<Mask>, <String>)/以<Mask>格式化给定字符串<String>."},
    {"INPUT", kOther, "INPUT(<Caption> [,Default])/显示带编辑的对话框，标题为 <Caption>. 如设置了[Default],则把该值放入编辑框里. 当用户按[确认]按钮，则返回输入字符串."},
    {"LENGTH", kString, "LENGTH(<String>)/返回<String>的长度."},
    {"LOWERCASE", kString, "LOWERCASE(<String>)/转换<String>为小写."},
    {"MAX", kAggregates, "MAX(<Expression> [,BandName [,1]])/计算[BandName]上<Expression>最大值. 若使用[1]参数,则计算包括非可见行."},
    {"MIN", kAggregates, "MIN(<Expression> [,BandName [,1]])/计算[BandName]上<Expression>最小值. 若使用[1]参数,则计算包括非可见行."},
    {"MONTHOF", kDate, "MONTHOF(<Date>)/返回<Date>月值(1..12)."},
    {"NAMECASE", kString, "NAMECASE(<String>)/转换<String>符号为小写,\"首字符大写."},
    {"STRTODATE", kDate, "STRTODATE(<String>)/转换<String>为日期型."},
    {"STRTOTIME", kDate, "STRTOTIME(<String>)/转换<String>为时间型."},
    {"SUM", kAggregates, "SUM(<Expression> [,BandName [,1]])/计算[BandName]上<Expression>的和. 若使用[1]参数,则计算包括非可见行."},
    {"TRIM", kString, "TRIM(<String>)/返回去掉<String>前后空格的字符串 "},
    {"UPPERCASE", kString, "UPPERCASE(<String>)/转换<String> 为大写."},
    {"YEAROF", kDate, "YEAROF(<Date>)/返回<Date>年部分."},
    {"MAXNUM", kMath, "MAXNUM(<Value1>, <Value2>)/返回最大值."},
    {"MINNUM", kMath, "MINNUM(<Value1>, <Value2>)/返回最小值."},
    {"POS", kString, "POS(<SubString>, <String>)/返回子字符串在给定字符串中的位置."},
    {"MESSAGEBOX", kOther, "MESSAGEBOX(<Text>, <Title>, <Buttons>)/显示以<Text>,<Title>标准对话框,按钮<Buttons>."},
    {"IF", kOther, "IF(<Expression>, <Value1>, <Value2>)/若<Expression>为真则返回<Value1>, 否则返回<Value2>."},
    {"COPY", kString, "COPY(<String>, <From>, <Count>)/返回<string>的子串."},
    {"MOD", kMath, "<Value1> MOD <Value2>/返回模运算."},
    {"STR", kString, "STR(<Value>)/转换数值<Value>为字符串."},
    {"NOT", kLogic, "NOT <Value>/逻辑 'NOT'."},
    {"AND", kLogic, "<Value1> AND <Value2>/逻辑 'AND'."},
    {"OR", kLogic, "<Value1> OR <Value2>/逻辑 'OR'."},
    {"ROUND", kMath, "ROUND(<Value>)/返回 <Value>取整舍入."},
    {"FRAC", kMath, "FRAC(<Value>)/返回<Value>小数部分."},
    {"INT", kMath, "INT(<Value>)/返回<Value>整数部分."},
    {"TRUE", kLogic, "TRUE/逻辑 'TRUE'."},
    {"FALSE", kLogic, "FALSE/逻辑 'FALSE'."},
    {"PAGE#", kOther, "PAGE#/返回当前页数."},
    {"DATE", kDate, "DATE/返回当前日期."},
    {"TIME", kDate, "TIME/返回当前时间."},
    {"LINE#", kOther, "LINE#/返回数据行数(从分组起始位置起)."},
    {"LINETHROUGH#", kOther, "LINETHROUGH#/返回数据行数(从报表起始位置起)."},
    {"COLUMN#", kOther, "COLUMN#/返回当前栏目数."},
    {"TOTALPAGES", kOther, "TOTALPAGES/报表总页数."},
    {"MROK", kInterp, "MROK/对话框常量."},
    {"MRCANCEL", kInterp, "MRCANCEL/对话框常量."},
    {"CURY", kInterp, "CURY/返回当前Band显示的'Y'向(象素)坐标 "},
    {"FREESPACE", kInterp, "FREESPACE/返回剩余页面空象素."},
    {"FINALPASS", kInterp, "FINALPASS/若是最后扫描返回True."},
    {"PAGEHEIGHT", kInterp, "PAGEHEIGHT/页高度象素."},
    {"PAGEWIDTH", kInterp, "PAGEWIDTH/页宽度象素."},
    {"PROGRESS", kInterp, "PROGRESS/显示在进程窗口的进程值."},
    {"MODALRESULT", kInterp, "MODALRESULT/赋非零值导致关闭对话框."},
    {"STOPREPORT", kInterp, "STOPREPORT/停止报表处理."},
    {"NEWPAGE", kInterp, "NEWPAGE/开始新页."},
    {"NEWCOLUMN", kInterp, "NEWCOLUMN/开始新栏目."},
    {"SHOWBAND", kInterp, "SHOWBAND(<BandName>)/显示<BandName>."},
    {"INC", kInterp, "INC(<Value>)/递增 <Value>."},
    {"DEC", kInterp, "DEC(<Value>)/递减 <Value>."},
};

// A value as a date-time number: texts are read as dates (with or without time) before numbers.
double DateNumber(const Variant& v)
{
    if (v.IsString()) {
        DateTime dt = 0;
        if (TryStrToDateTime(v.AsString(), dt))
            return dt;
    }
    return v.ToDouble();
}

// Reads the byte count from the lead byte (below 0x80 gives 1, below 0xE0 gives 2, below 0xF0
// gives 3, otherwise 4), clipped to what is left of s. For example, a lead byte 0xE4 at the last
// position gives 1, not 3.
std::size_t CharLength(std::string_view s, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

} // namespace

// Example: mask "(000)\-00" with text "12345" gives "(123)-45". With text "12" it gives "(12 )-
// ", because placeholders past the end of the text each write one blank.
std::string FormatMaskText(std::string_view mask, std::string_view text)
{
    std::string out;
    std::size_t t = 0;
    int caseMode = 0; // 1 upper, -1 lower
    for (std::size_t m = 0; m < mask.size(); ++m) {
        const char c = mask[m];
        // A backslash that is the last mask character is not an escape; it reaches the default
        // case and is written out.
        if (c == '\\' && m + 1 < mask.size()) {
            out += mask[++m];
            continue;
        }
        if (c == '>' || c == '<') {
            // Only the exact pair "<>" resets the case. A lone "<" switches to lower case, and a
            // following ">" is then read on its own as upper case.
            if (c == '<' && m + 1 < mask.size() && mask[m + 1] == '>') {
                caseMode = 0;
                ++m;
            } else {
                caseMode = c == '>' ? 1 : -1;
            }
            continue;
        }
        if (c == '!')
            continue;
        switch (c) {
        case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
            // A multi-byte character is copied as one unit, so the case change is applied to whole
            // characters.
            if (t < text.size()) {
                std::size_t n = CharLength(text, t);
                std::string ch(text.substr(t, n));
                t += n;
                out += caseMode > 0 ? UpperCase(ch) : caseMode < 0 ? LowerCase(ch) : ch;
            } else {
                out += ' ';
            }
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Names go in kNames order, which sets the function numbers. Descriptions go in their own order
// and may name entries that are not in List.
TfrStdFunctionLibrary::TfrStdFunctionLibrary()
{
    for (const char* n : kNames)
        List.emplace_back(n);
    for (const Description& d : kDescriptions)
        AddDescription(d.name, d.category, d.text);
}

void TfrStdFunctionLibrary::CallFunction(TfrScriptSession& session, int number, const Variant& p1, const Variant& p2,
                                         const Variant& p3, Variant& val)
{
    // Evaluates an argument in the caller's session, never the thread's current one.
    auto eval = [&session](const Variant& argument) { return Evaluate(session, argument); };
    switch (number) {
    // The aggregate branches pass p1..p3 unevaluated, because AggregateCall decides how to read
    // the expression and band name.
    case fAvg: AggregateCall(session.Aggregates, fragg::Avg, p1, p2, p3, val); break;
    case fCount: AggregateCall(session.Aggregates, fragg::Count, p1, p2, p3, val); break;
    case fMax: AggregateCall(session.Aggregates, fragg::Max, p1, p2, p3, val); break;
    case fMin: AggregateCall(session.Aggregates, fragg::Min, p1, p2, p3, val); break;
    case fSum: AggregateCall(session.Aggregates, fragg::Sum, p1, p2, p3, val); break;
    // The argument may be a date value, a number, or a date string; DateNumber turns each into a
    // date-time number before it is decoded.
    case fDayOf: val = Variant(DecodeDate(DateNumber(eval(p1))).Day); break;
    case fMonthOf: val = Variant(DecodeDate(DateNumber(eval(p1))).Month); break;
    case fYearOf: val = Variant(DecodeDate(DateNumber(eval(p1))).Year); break;
    case fFormatDateTime:
        val = Variant(FormatDateTime(eval(p1).ToString(), DateNumber(eval(p2))));
        break;
    case fFormatFloat: val = Variant(FormatFloat(eval(p1).ToString(), eval(p2).ToDouble())); break;
    case fFormatText: val = Variant(FormatMaskText(eval(p1).ToString(), eval(p2).ToString())); break;
    case fInput: {
        const std::string prompt = eval(p1).ToString();
        // The default is tested as written. When the text is blank, nothing is evaluated and the
        // edit box starts empty. A cancelled dialog brings the default back, and with no dialog at
        // all the default is returned.
        const std::string def = Trim(p2.ToString()).empty() ? std::string() : eval(p2).ToString();
        std::string value = def;
        if (TfrScriptDialogs* d = session.Dialogs ? session.Dialogs : ScriptDialogs())
            if (!d->InputQuery("", prompt, value))
                value = def;
        val = Variant(value);
        break;
    }
    case fLength: val = Variant(static_cast<int>(GbLength(eval(p1).ToString()))); break;
    case fLowerCase: val = Variant(LowerCase(eval(p1).ToString())); break;
    case fUpperCase: val = Variant(UpperCase(eval(p1).ToString())); break;
    case fNameCase: {
        // Lower-cases the whole text and then upper-cases only its first byte, so "hELLO wORLD"
        // becomes "Hello world".
        std::string s = LowerCase(eval(p1).ToString());
        if (!s.empty())
            s[0] = UpperCase(s.substr(0, 1))[0];
        val = Variant(s);
        break;
    }
    case fTrim: val = Variant(Trim(eval(p1).ToString())); break;
    case fPos: {
        const std::string sub = eval(p1).ToString();
        const std::string s = eval(p2).ToString();
        // An empty substring, or one that is not found, gives 0. Otherwise the byte offset from
        // find is handed to GbPosition, which produces the returned position.
        std::size_t at = sub.empty() ? std::string::npos : s.find(sub);
        val = Variant(at == std::string::npos ? 0 : static_cast<int>(GbPosition(s, at)));
        break;
    }
    case fMaxNum: {
        Variant a = eval(p1), b = eval(p2);
        // When Compare reports the two as equal, the second argument is returned; MINNUM below
        // does the same.
        val = Variant::Compare(a, b) > 0 ? a : b;
        break;
    }
    case fMinNum: {
        Variant a = eval(p1), b = eval(p2);
        val = Variant::Compare(a, b) < 0 ? a : b;
        break;
    }
    case fMessageBox: {
        const std::string text = eval(p1).ToString();
        const std::string title = eval(p2).ToString();
        // A blank third argument means flags 0 without evaluation. The result is whatever
        // MessageBox returns, or 0 when there is no dialog.
        const int flags = Trim(p3.ToString()).empty() ? 0 : eval(p3).ToInt();
        TfrScriptDialogs* d = session.Dialogs ? session.Dialogs : ScriptDialogs();
        val = Variant(d ? d->MessageBox(text, title, flags) : 0);
        break;
    }
    // An unknown number leaves val as the caller passed it.
    default: break;
    }
}

} // namespace vantaro
